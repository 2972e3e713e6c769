// The Elektron device manager: the port order, the port scan (changes, vanished ports, automatic
// connection to the ports used last) against simulated samplers whose ports come and go as
// socket files, and the tempo poll driven tick by tick through its timer callback.

#include "elektron_device_fixture.h"

using namespace sampler_connection;

namespace
{
// The list comes in by value, so the sort below changes only this copy and the table row keeps its
// reported order for the failure text.
juce::StringArray namesOf (juce::Array<juce::MidiDeviceInfo> ports)
{
    // std::sort needs a strict ordering from elektronPortOrder: a comparison that answers true for
    // two equal names, or true both ways round, is undefined behaviour, not just a wrong order.
    std::sort (ports.begin(), ports.end(), ElektronDeviceManager::elektronPortOrder);
    juce::StringArray names;

    for (const auto& port : ports)
        names.add (port.name);

    return names;
}

// Builds ports whose identifier differs from the name, as "Digitakt" with "Digitakt.in", so the
// checks below work on lists shaped like those a scan returns.
juce::Array<juce::MidiDeviceInfo> portsNamed (const juce::StringArray& names)
{
    juce::Array<juce::MidiDeviceInfo> ports;

    for (const auto& name : names)
        ports.add ({name, name + ".in"});

    return ports;
}

TEST (ElektronPortOrder, InstrumentNamesFirstThenNaturalOrder)
{
    struct Case
    {
        juce::StringArray reported, sorted;
    };

    // The first row needs "Elektron Digitakt" ahead of "Digitakt", which plain alphabetical order
    // would reverse. The second needs digits compared as numbers, since as text "Port 10" comes
    // before "Port 2". The last needs letter case ignored: by character code "ELEKTRON USB 2"
    // would come before "elektron usb".
    const Case cases[] = {
        {{"Other", "Digitakt", "Elektron Digitakt"}, {"Elektron Digitakt", "Digitakt", "Other"}},
        {{"Port 10", "Port 2"}, {"Port 2", "Port 10"}},
        {{"MIDI 10", "Digitakt", "MIDI 2", "Elektron Digitakt"}, {"Elektron Digitakt", "Digitakt", "MIDI 2", "MIDI 10"}},
        {{"Through", "elektron usb", "ELEKTRON USB 2"}, {"elektron usb", "ELEKTRON USB 2", "Through"}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (namesOf (portsNamed (c.reported)), c.sorted) << c.reported.joinIntoString (", ");
}

TEST (ElektronPortPresent, ByNameOrPreferredInput)
{
    struct Case
    {
        juce::StringArray inputs;
        juce::String preferred;
        bool present;
    };

    // An input with an Elektron name counts even when the preferred name is something else.
    // Otherwise the preferred name must be found inside an input's name without regard to case, as
    // "digitakt midi 1" is in "Digitakt MIDI 1 (port)". An empty list is never a match.
    const Case cases[] = {
        {{}, "", false},
        {{"Through"}, "", true},
        {{"Through"}, "Digitakt MIDI 1", false},
        {{"elektron usb"}, "Something else", true},
        {{"Through", "Digitakt MIDI 1 (port)"}, "digitakt midi 1", true},
    };

    for (const auto& c : cases)
        EXPECT_EQ (ElektronDeviceManager::elektronPortPresent (portsNamed (c.inputs), c.preferred), c.present)
            << c.inputs.joinIntoString (", ") << " / " << c.preferred;
}

//==============================================================================
class ElektronDeviceManagerTest : public DeviceFixture
{
protected:
    // The caller owns the sampler and must keep it while its ports are needed. A failed start is
    // reported with EXPECT because the ASSERT macros return without a value and do not compile in
    // a function that returns one.
    std::unique_ptr<sv::SimulatedSampler> startAnother (const juce::String& name)
    {
        auto other = std::make_unique<sv::SimulatedSampler>();
        // A copy, so the new port name and storage folder do not reach the fixture's own options.
        auto otherOptions = options;
        otherOptions.portName = name;
        otherOptions.storageFolder = folder / name;
        juce::String error;
        EXPECT_TRUE (other->start (otherOptions, error)) << error;
        return other;
    }

    /** Connects, then stops the tempo poll's own timer: the tests tick it themselves. */
    void connectWithoutTempoTimer()
    {
        connectToSim();
        // Must follow the connection. A tick from the running timer would add its own polls and
        // listener calls, and the exact counts in the tests would depend on timing.
        manager->stopTimer (ElektronDeviceManager::tempoPollTimer);
    }

    // Call it after a tick: with no poll outstanding the count is already 0 and the wait ends at
    // once, having proved nothing.
    bool waitForTempoAnswer()
    {
        return svtest::pumpMessagesUntil ([this] { return manager->getUnansweredTempoPolls() == 0; });
    }
};

TEST_F (ElektronDeviceManagerTest, ScansTellOnlyOfChangesAndConnectByThemselvesToThePortsUsedLast)
{
    // Both options are set before the manager exists and stay set until the test ends, so the
    // manager and its scans see the same preferred ports throughout.
    const svtest::ScopedAppOption input{SettingsKeys::elektron_preferred_input, "Sim.in"};
    const svtest::ScopedAppOption output{SettingsKeys::elektron_preferred_output, "Sim.out"};
    makeManager();
    EXPECT_EQ (elektron().getState(), ElektronDevice::kIdle) << "the preferred ports are not there yet";

    // The sampler starts after the manager, so its ports are news to the scan that follows.
    startSampler();
    manager->scanMidiPorts();
    // "started" comes first because the scan begins the connection before it tells of the ports.
    // The connection is finished later through the message loop, so the same message still says
    // connected=0.
    EXPECT_EQ (listener.calls, juce::StringArray ({"started", "ports present=0 connected=0 preferred=1"}));
    EXPECT_EQ (manager->getMidiInputs().getFirst().identifier, "Sim.in");
    ASSERT_TRUE (waitUntilConnectedAgain (0));
    // This connection was made by the scan and not by connectWithoutTempoTimer, so the timer is
    // stopped here. A tempo message would spoil the empty call list expected below.
    manager->stopTimer (ElektronDeviceManager::tempoPollTimer);

    listener.calls.clear();
    manager->scanMidiPorts();
    EXPECT_TRUE (listener.calls.isEmpty()) << "the same ports again: nobody hears of it";

    // Another instrument's ports appear; the device stays on its own and nothing reconnects.
    auto other = startAnother ("Elektron Digitakt");
    manager->scanMidiPorts();
    // preferred=0 although the preferred ports are still there: with a device already connected,
    // the scan has no connection to make.
    EXPECT_EQ (listener.calls, juce::StringArray ({"ports present=1 connected=1 preferred=0"}));
    EXPECT_EQ (manager->getMidiInputs().getFirst().name, "Elektron Digitakt") << "sorted by the port order";
    EXPECT_EQ (elektron().getState(), ElektronDevice::kConnected);
    // The one record is from the first scan's connection. A second would mean that the new port
    // had set off a reconnect.
    EXPECT_EQ (logCount ("ElektronDevice::reconnect continues."), 1);
}

TEST_F (ElektronDeviceManagerTest, AConnectedDeviceWhosePortVanishesIsDisconnected)
{
    startSampler();
    makeManager();
    connectWithoutTempoTimer();
    listener.calls.clear();

    // Only the input goes away. Losing one direction is enough for the device to be disconnected.
    sampler->unplug (sv::SimulatedSampler::Ports::input);
    ASSERT_TRUE (sv::MidiPorts::getAvailableInputs().isEmpty());
    manager->scanMidiPorts();

    // The disconnection arrives through the message loop, so it is waited for before the calls are
    // read.
    ASSERT_TRUE (waitForState (ElektronDevice::kDisconnected));
    ASSERT_FALSE (listener.calls.isEmpty());
    // Only the first and last calls are fixed. The scan's message must come first and already say
    // connected=0, and whatever is told in between is left open.
    EXPECT_EQ (listener.calls[0], "ports present=0 connected=0 preferred=0");
    EXPECT_EQ (listener.calls[listener.calls.size() - 1], "disconnected");
    EXPECT_TRUE (manager->getMidiInputs().isEmpty());
}

//==============================================================================
TEST_F (ElektronDeviceManagerTest, TheTempoPollReadsFollowsAndSlowsDown)
{
    startSampler();
    makeManager();
    connectWithoutTempoTimer();
    listener.calls.clear();

    manager->timerCallback (ElektronDeviceManager::tempoPollTimer);
    // Checked before messages are pumped: the answer is only taken in by the message loop, so the
    // count cannot have dropped back yet.
    EXPECT_EQ (manager->getUnansweredTempoPolls(), 1);
    ASSERT_TRUE (waitForTempoAnswer());
    EXPECT_EQ (listener.calls, juce::StringArray ({"tempo supported=1 bpm=120.0"}));
    EXPECT_DOUBLE_EQ (manager->getTempo(), 120.0);
    EXPECT_EQ (manager->getTimerInterval (ElektronDeviceManager::tempoPollTimer), 250) << "soon again after a change";
    // The poll runs its timer again, so it is stopped after each round to keep the next tick the
    // test's own.
    manager->stopTimer (ElektronDeviceManager::tempoPollTimer);

    manager->timerCallback (ElektronDeviceManager::tempoPollTimer);
    ASSERT_TRUE (waitForTempoAnswer());
    EXPECT_EQ (listener.calls.size(), 1) << "the same tempo is not told again";
    // An unchanged tempo slows the poll from 250 ms to 1000 ms.
    EXPECT_EQ (manager->getTimerInterval (ElektronDeviceManager::tempoPollTimer), 1000);
    manager->stopTimer (ElektronDeviceManager::tempoPollTimer);

    elektron().disconnect();
    ASSERT_TRUE (waitForState (ElektronDevice::kDisconnected));
    // Started by hand so that the check below shows the callback stopping a running timer, not one
    // that was stopped all along.
    manager->startTimer (ElektronDeviceManager::tempoPollTimer, 1000);
    manager->timerCallback (ElektronDeviceManager::tempoPollTimer);
    EXPECT_FALSE (manager->isTimerRunning (ElektronDeviceManager::tempoPollTimer)) << "not connected: the poll stops";
}

TEST_F (ElektronDeviceManagerTest, ADeviceWithoutTempoIsToldOnceAndThePollStops)
{
    // Done before startSampler, which starts the sampler with these options. std::remove only
    // moves the kept ids to the front and returns their new end, so erase is needed to cut off the
    // rest.
    options.supportedIds.erase (std::remove (options.supportedIds.begin(), options.supportedIds.end(),
                                             elektron::MidiRpcTempoReadRequest::typeId),
                                options.supportedIds.end());
    startSampler();
    makeManager();
    connectWithoutTempoTimer();
    listener.calls.clear();

    // The timer has to be running for its stop to be seen, and a minute is long enough that it
    // does not tick by itself during the test.
    manager->startTimer (ElektronDeviceManager::tempoPollTimer, 60000);
    manager->timerCallback (ElektronDeviceManager::tempoPollTimer);
    ASSERT_TRUE (waitForTempoAnswer());
    EXPECT_EQ (listener.calls, juce::StringArray ({"tempo supported=0 bpm=9.0"}));
    EXPECT_FALSE (manager->isTimerRunning (ElektronDeviceManager::tempoPollTimer));
    EXPECT_DOUBLE_EQ (manager->getTempo(), ElektronDeviceManager::noTempo);
    EXPECT_EQ (logCount ("Device does not support tempo. Stopping tempo poll timer."), 1);
}

TEST_F (ElektronDeviceManagerTest, UnansweredReadsGiveUpAfterFiftyTicksAndALateAnswerRestartsThePoll)
{
    startSampler();
    makeManager();
    connectWithoutTempoTimer();
    listener.calls.clear();
    // Set only after connecting, because the connection's own requests need answers.
    sampler->setFault (sv::SimulatedSampler::Fault::noReply, true);

    // No messages are pumped between the ticks, so they all fall while the first read is still
    // open.
    for (int tick = 1; tick <= 50; ++tick)
        manager->timerCallback (ElektronDeviceManager::tempoPollTimer);

    EXPECT_TRUE (manager->isTimerRunning (ElektronDeviceManager::tempoPollTimer));
    EXPECT_EQ (manager->getTimerInterval (ElektronDeviceManager::tempoPollTimer), 1000);
    EXPECT_TRUE (notify.shown.empty());

    // The limit is passed by the 51st tick, not the 50th: after 50 the timer still runs and no
    // error is shown, and one more stops it and shows the error.
    manager->timerCallback (ElektronDeviceManager::tempoPollTimer);
    EXPECT_FALSE (manager->isTimerRunning (ElektronDeviceManager::tempoPollTimer));
    EXPECT_TRUE (errorShown ("Could not read tempo from Elektron device, please reconnect."));

    // The one read sent is answered when the link sends it again.
    sampler->setFault (sv::SimulatedSampler::Fault::noReply, false);
    // Giving up does not drop the open read. Its late answer sets the count back to 0, starts the
    // timer again and tells the tempo as usual.
    ASSERT_TRUE (waitForTempoAnswer());
    EXPECT_TRUE (manager->isTimerRunning (ElektronDeviceManager::tempoPollTimer));
    EXPECT_EQ (listener.calls, juce::StringArray ({"tempo supported=1 bpm=120.0"}));
}
} // namespace
