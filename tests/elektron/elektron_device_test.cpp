// The Elektron device's connection and operation queue against the simulated sampler: the states
// and their log lines, attempts that fail, operations in order with their abort groups, a
// reconnect while an operation runs (one that stops and one that does not), and an operation that
// throws.

#include "elektron_device_fixture.h"

#include <mutex>
#include <thread>

using namespace sampler_connection;

namespace
{
// Operations run on the device's worker while the test thread posts them, so the fixture holds
// what both threads touch: two atomic flags for the blocker and a locked list of the names that
// ran. Tests hold the queue with blocker(), post recorders behind it, open the gate and read the
// order from ranSoFar().
class ElektronDeviceTest : public DeviceFixture
{
protected:
    /** An operation that holds the queue until the gate opens, whatever shouldExit says. */
    ElektronDevice::Operation blocker()
    {
        return [this] (ElektronDevice&, SvDebugLogger&)
        {
            // Set before the wait, so a test can tell that the worker has taken this operation and
            // that whatever it posts next will queue up behind it.
            blockerRunning = true;

            // Only the gate ends this loop. A test that posts the blocker has to open the gate
            // itself, or the worker stays here.
            while (!gateOpen)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
        };
    }

    ElektronDevice::Operation recorder (const juce::String& name)
    {
        // The name is captured by value because the operation runs later on the worker, when the
        // caller's string may be gone.
        return [this, name] (ElektronDevice&, SvDebugLogger&) { record (name); };
    }

    ElektronDevice::GroupOperation groupRecorder (const juce::String& name)
    {
        // The exit check is ignored on purpose: once started, the operation always records its
        // name. A name missing from the list therefore means that the operation was never started,
        // not that it stopped halfway.
        return [this, name] (ElektronDevice&, SvDebugLogger&, const ElektronDevice::ShouldExit&) { record (name); };
    }

    void record (const juce::String& name)
    {
        const std::lock_guard<std::mutex> hold (ranLock);
        ran.add (name);
    }

    juce::StringArray ranSoFar()
    {
        // Returns a copy made under the lock, so the caller can compare it while the worker goes
        // on adding names.
        const std::lock_guard<std::mutex> hold (ranLock);
        return ran;
    }

    bool waitUntilRan (const juce::String& name)
    {
        // Pumps messages instead of blocking, since the test runs on the message thread and
        // listener calls may need it. Operations run in the order they were posted, so once the
        // last name is there, the fate of every earlier one is settled.
        return svtest::pumpMessagesUntil ([&] { return ranSoFar().contains (name); });
    }

    std::atomic<bool> blockerRunning{false}, gateOpen{false};
    std::mutex ranLock;
    juce::StringArray ran;
};

//==============================================================================
TEST_F (ElektronDeviceTest, ConnectsToADigitaktAndDisconnectsThroughTheStatesOfTheTable)
{
    startSampler();
    makeManager();

    elektron().disconnect();
    EXPECT_EQ (elektron().getState(), ElektronDevice::kIdle) << "a disconnect before any connection does nothing";

    connectToSim();
    EXPECT_EQ (listener.calls, juce::StringArray ({"started", "connected"}));
    // The preferred ports are stored by identifier once a connection has been made. The test of
    // failing attempts below checks that a failed one leaves the setting empty.
    EXPECT_EQ (zel::getAppOptions()->getValue (SettingsKeys::elektron_preferred_input).toString(), "Sim.in");
    EXPECT_EQ (zel::getAppOptions()->getValue (SettingsKeys::elektron_preferred_output).toString(), "Sim.out");
    EXPECT_EQ (elektron().getDeviceIdentity().deviceType, ElektronDevice::digitaktProductId);
    ASSERT_NE (elektron().getRpcDevice(), nullptr);
    EXPECT_TRUE (manager->isTimerRunning (ElektronDeviceManager::tempoPollTimer));
    EXPECT_EQ (manager->getTimerInterval (ElektronDeviceManager::tempoPollTimer), 2000);
    // Connecting started this timer. It is stopped here, and in the tests below, so that a tempo
    // poll every two seconds cannot mix with the operations and log lines being checked.
    manager->stopTimer (ElektronDeviceManager::tempoPollTimer);

    elektron().disconnect();
    // disconnect() only requests the end: the state goes through kRequestDisconnect and
    // kDisconnecting before it gets here, so the checks on the link and ports have to wait for
    // kDisconnected.
    ASSERT_TRUE (waitForState (ElektronDevice::kDisconnected));
    EXPECT_EQ (listener.calls, juce::StringArray ({"started", "connected", "disconnected"}));
    EXPECT_EQ (elektron().getRpcDevice(), nullptr);
    EXPECT_TRUE (elektron().getInputPort().identifier.isEmpty());
    // The sampler notices the closed port in its own time, so this is polled rather than checked
    // once.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return sampler->getNumConnections (sv::LoopbackMidiDevice::Port::input) == 0; }))
        << "the link's ports are closed with it";

    EXPECT_TRUE (logHasInOrder ({"ElektronDevice::reconnect",
                                 "ElektronDevice::reconnect continues.",
                                 "ElektronDevice state -> kStarting",
                                 "Notifying listeners - connection started.",
                                 "Notify complete.",
                                 "ElektronDevice::run() started.",
                                 "ElektronDevice::run() pinging the device",
                                 "ElektronDevice::run() re-pinging the device",
                                 "ElektronDevice state -> kConnected",
                                 "ElektronDevice::disconnect",
                                 "ElektronDevice state -> kRequestDisconnect",
                                 "ElektronDevice::run() disconnecting.",
                                 "ElektronDevice state -> kDisconnecting",
                                 "ElektronDevice state -> kDisconnected"}))
        << logLines().joinIntoString ("\n");
    // The device is pinged twice while connecting, and this line would report that the two answers
    // differ.
    EXPECT_EQ (logCount ("device changed, corrupt data?"), 0) << "the same answer every time";
    EXPECT_TRUE (logLines().joinIntoString ("\n").contains (
        "ElektronDevice::reconnect continues.\n Input Device: [ Sim] [Sim.in ]\n Output Device: [ Sim] [Sim.out ]"));
}

TEST_F (ElektronDeviceTest, AttemptsThatFailEndDisconnected)
{
    struct Case
    {
        const char* name;
        juce::uint8 deviceType;
        juce::String portName;
        const char* logLine;
        const char* error; // shown to the user, or nullptr
    };

    // Each case spoils one thing. The first has the right ports but device type 3; the second
    // keeps type 12 and asks for ports that no device offers, so it fails before any ping.
    const Case cases[] = {
        {"a device of another type", 3, "Sim", "ElektronDevice::run() not a Digitakt.", nullptr},
        {"ports that are not there", 12, "Nobody", "Exception Thrown whilst creating RpcDevice.",
         "Could not start Elektron, is the Midi port already in use?"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        options.deviceType = c.deviceType;
        startSampler();
        makeManager();
        // The listener, the shown notifications and the log file are shared by both cases.
        // Clearing the first two and moving logStart to the end of the file makes the counts below
        // cover this attempt alone.
        listener.calls.clear();
        notify.shown.clear();
        logStart = channelFile().getSize();

        manager->connectToPorts (inputOf (c.portName), outputOf (c.portName));
        ASSERT_TRUE (waitForState (ElektronDevice::kDisconnected));
        EXPECT_EQ (listener.calls, juce::StringArray ({"started", "disconnected"}));
        EXPECT_EQ (logCount (c.logLine), 1) << logLines().joinIntoString ("\n");
        EXPECT_EQ (logCount ("re-pinging"), 0);
        // The match is case-sensitive, so the expected kDisconnected line does not count as
        // kConnected.
        EXPECT_EQ (logCount ("kConnected"), 0);

        // Ports that cannot be opened are reported to the user, while a device of the wrong type
        // is only logged.
        if (c.error != nullptr)
            EXPECT_TRUE (errorShown (c.error));
        else
            EXPECT_TRUE (notify.shown.empty());

        EXPECT_FALSE (zel::getAppOptions()->getValue (SettingsKeys::elektron_preferred_input).toString().isNotEmpty());

        // Taken down in order: the listener leaves while the manager still exists, and the manager
        // goes before the sampler it was connected to. The next case then builds both afresh.
        manager->removeListener (&listener);
        manager.reset();
        sampler.reset();
    }
}

TEST_F (ElektronDeviceTest, OperationsRunInOrderAndNewerOnesOfAGroupCancelTheOlder)
{
    startSampler();
    makeManager();
    connectToSim();
    manager->stopTimer (ElektronDeviceManager::tempoPollTimer);

    auto& d = elektron();
    d.addBackgroundOperation (blocker());
    // Without this wait the worker might not have reached the blocker yet, and the cancellations
    // below would no longer all happen while the queue is held.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return blockerRunning.load(); }));

    // Traced through the list: "preview 2" cancels "preview 1", "none group" cancels "plain 1" and
    // "plain 2", and "rename 1" has no newer rival. "last" has no group either but survives,
    // because it is posted after "none group" and only older operations are cancelled.
    d.addBackgroundOperation ("preview", groupRecorder ("preview 1"));
    d.addBackgroundOperation (recorder ("plain 1"));
    d.addBackgroundOperation (ElektronDevice::Operation{}); // an empty one is removed without a call
    d.addBackgroundOperation ("preview", groupRecorder ("preview 2"));
    d.addBackgroundOperation ("rename", groupRecorder ("rename 1"));
    d.addBackgroundOperation (recorder ("plain 2"));
    d.addBackgroundOperation ("none", groupRecorder ("none group")); // cancels those without a group
    d.addBackgroundOperation (recorder ("last"));
    gateOpen = true;

    ASSERT_TRUE (waitUntilRan ("last"));
    EXPECT_EQ (ranSoFar(), juce::StringArray ({"preview 2", "rename 1", "none group", "last"}));
    EXPECT_EQ (logCount ("Background operation with abortGroupId: preview cancelled before start"), 1);
    // The two are "plain 1" and "plain 2".
    EXPECT_EQ (logCount ("Background operation without abortGroupId cancelled, by shouldExit()"), 2);
    // Eight items were posted behind the blocker, and the count takes in the cancelled ones and
    // the empty one.
    EXPECT_EQ (logCount ("ElektronDevice::run() operation started. Queue contains 8 items in total."), 1)
        << logLines().joinIntoString ("\n");
    // An operation that is alone in the queue, as the blocker was, gets no line about the queue's
    // length.
    EXPECT_EQ (logCount ("Queue contains 1 items"), 0);
    EXPECT_EQ (d.getState(), ElektronDevice::kConnected);
}

TEST_F (ElektronDeviceTest, TheRunningOperationOfAGroupSeesShouldExitWhenANewerOneIsPosted)
{
    startSampler();
    makeManager();
    connectToSim();
    manager->stopTimer (ElektronDeviceManager::tempoPollTimer);

    std::atomic<bool> started{false}, sawExit{false};
    // The lambda refers to locals of this test, so it must have ended before the test returns.
    // Waiting for the newer operation ensures that, because the worker runs one at a time.
    elektron().addBackgroundOperation ("preview",
                                       [&] (ElektronDevice&, SvDebugLogger&, const ElektronDevice::ShouldExit& shouldExit)
                                       {
                                           started = true;

                                           while (!shouldExit())
                                               std::this_thread::sleep_for (std::chrono::milliseconds (5));

                                           sawExit = true;
                                       });
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return started.load(); }));
    // Nothing newer has been posted yet, so an exit seen at this point would come from something
    // other than the group rule.
    EXPECT_FALSE (sawExit);

    elektron().addBackgroundOperation ("preview", groupRecorder ("newer preview"));
    EXPECT_TRUE (waitUntilRan ("newer preview"));
    EXPECT_TRUE (sawExit);
}

TEST_F (ElektronDeviceTest, AnExceptionEscapingAnOperationIsReportedAndTheQueueGoesOn)
{
    startSampler();
    makeManager();
    connectToSim();
    manager->stopTimer (ElektronDeviceManager::tempoPollTimer);

    elektron().addBackgroundOperation ([] (ElektronDevice&, SvDebugLogger&) { throw std::runtime_error ("drive on fire"); });
    // An int is not a std::exception and has no text of its own, so this takes the path that
    // reports an unknown exception. The operation before it takes the path that reports what().
    elektron().addBackgroundOperation ("files", [] (ElektronDevice&, SvDebugLogger&, const ElektronDevice::ShouldExit&)
                                       { throw 42; });
    elektron().addBackgroundOperation (recorder ("after"));

    // Reaching the third operation shows that neither exception ended the worker.
    ASSERT_TRUE (waitUntilRan ("after"));
    EXPECT_TRUE (errorShown ("drive on fire"));
    EXPECT_TRUE (errorShown ("unknown exception"));
    EXPECT_EQ (elektron().getState(), ElektronDevice::kConnected);
    EXPECT_EQ (logCount ("threw: drive on fire"), 1);
}

TEST_F (ElektronDeviceTest, AReconnectWhileAnOperationRunsStopsItAndDropsTheQueueBeforeTheNewLink)
{
    startSampler();
    makeManager();
    connectToSim();
    manager->stopTimer (ElektronDeviceManager::tempoPollTimer);

    std::atomic<bool> started{false}, sawExit{false};
    elektron().addBackgroundOperation ("upload",
                                       [&] (ElektronDevice&, SvDebugLogger&, const ElektronDevice::ShouldExit& shouldExit)
                                       {
                                           started = true;

                                           while (!shouldExit())
                                               std::this_thread::sleep_for (std::chrono::milliseconds (5));

                                           sawExit = true;
                                       });
    elektron().addBackgroundOperation (recorder ("queued 1"));
    elektron().addBackgroundOperation ("other", groupRecorder ("queued 2"));
    // The reconnect has to meet an operation that is really running, with two more waiting behind
    // it.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return started.load(); }));

    auto* oldLink = elektron().getRpcDevice();
    listener.calls.clear();
    manager->connectToPorts (inputOf ("Sim"), outputOf ("Sim"));

    // Checked without pumping: connectToPorts() itself must have waited for the worker, otherwise
    // the flag could still be false here.
    EXPECT_TRUE (sawExit) << "the worker is stopped before the reconnect goes on";
    ASSERT_TRUE (waitUntilConnectedAgain (0));
    EXPECT_NE (elektron().getRpcDevice(), oldLink);
    EXPECT_EQ (listener.calls, juce::StringArray ({"started", "connected"}));

    // Posted behind anything that might have survived the reconnect, so if "queued 1" or "queued
    // 2" were still in the queue they would be recorded before "new".
    elektron().addBackgroundOperation (recorder ("new"));
    ASSERT_TRUE (waitUntilRan ("new"));
    EXPECT_EQ (ranSoFar(), juce::StringArray ({"new"})) << "the queued operations were dropped unrun";
    EXPECT_EQ (logCount ("old worker has not stopped"), 0);
}

TEST_F (ElektronDeviceTest, AWorkerThatDoesNotStopKeepsItsLinkWhileTheReconnectGoesOnWithANewOne)
{
    startSampler();
    makeManager();
    connectToSim();
    manager->stopTimer (ElektronDeviceManager::tempoPollTimer);

    std::atomic<bool> started{false}, finished{false}, usedOwnLink{false};
    std::atomic<elektron::midi_rpc::RpcDevice*> seenLink{nullptr};
    elektron().addBackgroundOperation (
        [&] (ElektronDevice& d, SvDebugLogger&)
        {
            seenLink = d.getRpcDevice();
            // Set after seenLink, so the test thread finds the link stored once it sees this flag.
            started = true;

            while (!gateOpen)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));

            // Still the link it started with, and still alive: a call on it answers (it has
            // been shut down by the reconnect, so it fails without waiting).
            auto* link = d.getRpcDevice();
            elektron::MidiRpcPingResponse::DeviceInfo info;
            link->ping (info);
            // By now elektron().getRpcDevice() gives the test thread a different link, yet the
            // worker must still get its old one. It must also see that it was told to stop.
            usedOwnLink = link == seenLink.load() && d.threadShouldExit();
            finished = true;
        });
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return started.load(); }));

    listener.calls.clear();
    manager->connectToPorts (inputOf ("Sim"), outputOf ("Sim"));
    // Already logged when connectToPorts() returns: it waits for the old worker only for a while
    // and then goes on without it.
    EXPECT_EQ (logCount ("old worker has not stopped"), 1);
    ASSERT_TRUE (waitUntilConnectedAgain (0));
    EXPECT_NE (elektron().getRpcDevice(), seenLink.load());

    // The gate opens only once the new connection is up, so the old worker finishes while there is
    // a new state it could disturb.
    gateOpen = true;
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return finished.load(); }));
    EXPECT_TRUE (usedOwnLink);

    // The old worker ends without touching the new connection.
    elektron().addBackgroundOperation (recorder ("on the new link"));
    ASSERT_TRUE (waitUntilRan ("on the new link"));
    EXPECT_EQ (elektron().getState(), ElektronDevice::kConnected);
    EXPECT_EQ (listener.calls, juce::StringArray ({"started", "connected"}));
    // A worker that ends normally goes through kDisconnecting. The old one must skip that, or it
    // would take the new connection down.
    EXPECT_EQ (logCount ("kDisconnecting"), 0);
}
} // namespace
