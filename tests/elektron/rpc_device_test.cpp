/*
 * Drives a device object through its synchronous and asynchronous calls, mostly against a
 * simulated sampler whose faults and ping answers the tests set. A connection check starts when
 * the device is made. Its ping tells which requests are supported, and later calls depend on that.
 * The port watch needs the message loop, so tests pump messages while they wait, and a blocking
 * call that depends on the watch runs on a thread of its own. Tests of malformed replies replace
 * the sampler with a worker that answers inside the enqueue call.
 */
#include "sampler_connection_helpers.h"

#include <map>
#include <thread>

namespace devicetest
{
using elektron::midi_rpc::RpcDevice;
using elektron::midi_rpc::RpcResult;
using Fault = sv::SimulatedSampler::Fault;
using sampler_connection::quickTiming;

// The asynchronous calls throw this text when a request is unsupported. The synchronous ones never
// show it here: they report "Connection failed" for the same refusal.
constexpr const char* notSupported = "Operation not supported by this device and OS version.";

/** Runs a synchronous operation on a thread of its own while the message loop runs here, as the
    port watch needs, and gives its result.
*/
RpcResult runWhilePumping (const std::function<RpcResult()>& operation)
{
    // Written by the caller thread and read here only after the join, so it needs no lock.
    RpcResult result;
    std::atomic<bool> done{false};
    std::thread caller (
        [&]
        {
            result = operation();
            // Set after the result is stored. If the operation threw, this line would not be
            // reached and the exception would end the process.
            done = true;
        });
    const bool ended = svtest::pumpMessagesUntil ([&] { return done.load(); }, 60000);
    // Joined even when the 60 s wait ran out, because destroying a joinable thread terminates the
    // program. An operation that never returns therefore still blocks here.
    caller.join();
    EXPECT_TRUE (ended);
    return result;
}

// Starts every test with a running sampler but no device. A test that needs other options changes
// them, resets the sampler and calls startSampler again.
class DeviceTest : public sampler_connection::SamplerFixture
{
protected:
    void SetUp() override
    {
        SamplerFixture::SetUp();
        startSampler();
    }
};

TEST_F (DeviceTest, TheConnectionCheckLearnsWhatTheSamplerIs)
{
    connect();

    const auto info = device->getCachedDeviceInfo();
    EXPECT_EQ (info.deviceType, 12);
    EXPECT_EQ (info.supportedIds, sv::SimulatedSampler::answeredRequestIds);
    EXPECT_EQ (info.deviceText, "Simulated sampler");
    EXPECT_EQ (device->getCachedSoftwareVersion().versionText, "1.50");

    const auto storage = device->getCachedStorageSpace();
    EXPECT_EQ (storage.ok, 1);
    // 64 << 20 is 67108864; the shift is done in 64 bits to match the width such amounts need, as
    // with 1 << 30 for the drive below.
    EXPECT_EQ (storage.amount1, 64ull << 20);
    EXPECT_EQ (storage.amount2, 16ull << 20);

    EXPECT_FALSE (device->isDisconnected());
    EXPECT_FALSE (log.contains ("Could not ping device!"));

    // Disconnecting forgets the cached records but not what the device supports.
    device->disconnect();
    EXPECT_EQ (device->getCachedStorageSpace().amount1, 0u);
    // The cached record loses its ids while supportsStorageSpace still holds, so support must be
    // kept apart from that record.
    EXPECT_TRUE (device->getCachedDeviceInfo().supportedIds.empty());
    EXPECT_TRUE (device->supportsStorageSpace());
    // Polled with the loop running, because the disconnected state may be reached only after
    // disconnect has returned.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return device->isDisconnected(); }));
}

TEST_F (DeviceTest, TheOperationsCarryTheSamplersAnswers)
{
    connect();

    elektron::MidiRpcDeviceUIDResponse::Data uid;
    ASSERT_TRUE (device->deviceUID (uid).success);
    elektron::MidiRpcDeviceUIDResponse::Data uidAgain;
    ASSERT_TRUE (device->deviceUID (uidAgain).success);
    EXPECT_EQ (uid.uid, uidAgain.uid);

    elektron::MidiRpcStorageSpaceResponse::Data drive;
    EXPECT_TRUE (device->storageSpace (2, drive).success);
    EXPECT_EQ (drive.amount1, 1ull << 30);

    // A storage the sampler does not have is still a successful call: the record says so.
    elektron::MidiRpcStorageSpaceResponse::Data missing;
    // A value the reply must overwrite: without it, the zero expected below could simply be the
    // record's initial state.
    missing.amount1 = 77;
    EXPECT_TRUE (device->storageSpace (9, missing).success);
    EXPECT_EQ (missing.ok, 0);
    EXPECT_EQ (missing.amount1, 0u);

    elektron::MidiRpcTempoWriteResponse::Data written;
    const auto result = device->tempoWrite (1, 120.5f, written);
    EXPECT_TRUE (result.success);
    EXPECT_TRUE (result.errorMessage.isEmpty());
    EXPECT_EQ (written.ok, 1);

    elektron::MidiRpcTempoReadResponse::Data tempo;
    ASSERT_TRUE (device->tempoRead (tempo).success);
    EXPECT_EQ (tempo.tempoSelector, 1);
    EXPECT_EQ (tempo.tempoA, 14460u) << "120.5 BPM × 120";

    // Synchronous forms wait in turn; the asynchronous ones queue in the order called.
    auto first = device->tempoReadAsync();
    auto second = device->softwareVersionAsync();
    // The later future is collected first on purpose: neither result depends on the order in which
    // the futures are read.
    EXPECT_EQ (second.get().versionText, "1.50");
    EXPECT_EQ (first.get().tempoA, 14460u);
}

TEST_F (DeviceTest, ASecondPingWithdrawsSupport)
{
    connect();
    ASSERT_TRUE (device->supportsTempoRead());

    // The list names 3 twice and leaves out 1. The record keeps the duplicate as sent, while
    // support treats the list as a set.
    sampler->setPingAnswer (12, {2, 3, 3});
    elektron::MidiRpcPingResponse::DeviceInfo info;
    ASSERT_TRUE (device->ping (info).success);

    EXPECT_EQ (info.supportedIds, (std::vector<std::uint8_t>{2, 3, 3}));
    EXPECT_EQ (device->getCachedDeviceInfo().supportedIds, info.supportedIds);

    // Id 1, the ping itself, stays supported although the list lacks it; otherwise a device could
    // never be asked again. The counter is an int because an 8-bit one would wrap from 255 to 0
    // and never end the loop.
    for (int id = 0; id < 256; ++id)
        EXPECT_EQ (device->supportsRequest ((std::uint8_t)id), id == 1 || id == 2 || id == 3) << id;

    EXPECT_TRUE (device->supportsDeviceUID());
    EXPECT_FALSE (device->supportsStorageSpace());
    EXPECT_FALSE (device->supportsTempoWrite());

    // The asynchronous form refuses and sends nothing; the synchronous one fails.
    const auto received = sampler->getNumRequestsReceived();
    EXPECT_THROW (
        {
            try
            {
                device->tempoReadAsync();
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_STREQ (error.what(), notSupported);
                // Thrown again so that the surrounding EXPECT_THROW still sees the exception after
                // its text has been checked.
                throw;
            }
        },
        std::runtime_error);

    elektron::MidiRpcTempoReadResponse::Data tempo;
    tempo.tempoA = 5;
    const auto result = device->tempoRead (tempo);
    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.errorMessage, "Connection failed");
    EXPECT_EQ (tempo.tempoA, 5u) << "a failed call leaves the record alone";
    EXPECT_EQ (sampler->getNumRequestsReceived(), received);

    // An empty list leaves only the ping.
    sampler->setPingAnswer (12, {});
    ASSERT_TRUE (device->ping (info).success);
    EXPECT_FALSE (device->supportsDeviceUID());
    elektron::MidiRpcSoftwareVersionResponse::Data version;
    EXPECT_EQ (device->softwareVersion (version).errorMessage, "Connection failed");
}

TEST_F (DeviceTest, ADeviceWithoutAWorkerFailsAtOnce)
{
    // With no worker there is nothing to run a check or carry a request. The two errors below tell
    // how far a call gets: the ping passes the support check and fails at the missing worker,
    // while the version request is already stopped by the support check.
    RpcDevice lonely (nullptr);

    EXPECT_FALSE (lonely.isConnectionCheckRunning());
    EXPECT_TRUE (lonely.isDisconnected());
    EXPECT_FALSE (lonely.reconnect());

    elektron::MidiRpcPingResponse::DeviceInfo info;
    EXPECT_EQ (lonely.ping (info).errorMessage, "Aborted due to thread exit");
    elektron::MidiRpcSoftwareVersionResponse::Data version;
    EXPECT_EQ (lonely.softwareVersion (version).errorMessage, "Connection failed")
        << "not supported before a ping";

    // Making the call does not throw. The promise is dropped unanswered, so the failure appears
    // only when the future is read.
    auto future = lonely.pingAsync();
    EXPECT_THROW (future.get(), std::future_error);
}

TEST_F (DeviceTest, ASilentSamplerIsAskedFourTimesAndTheCallFails)
{
    // Short timing lets all the resends run out quickly; the fault comes after connecting so that
    // the version request is already known to be supported.
    connect (quickTiming);
    sampler->setFault (Fault::noReply, true);
    // The connection check has sent requests of its own, so only the difference from this count
    // belongs to the call.
    const auto before = sampler->getNumRequestsReceived();

    elektron::MidiRpcSoftwareVersionResponse::Data version;
    const auto result = device->softwareVersion (version);

    EXPECT_EQ (result.errorMessage, "Connection failed");
    EXPECT_EQ (log.startingWith ("RPC RESEND #").joinIntoString ("|"),
               "RPC RESEND #1|RPC RESEND #2|RPC RESEND #3");
    EXPECT_EQ (log.count ("Discarding RPC"), 1);
    // One first send and three resends make 4. The total is awaited, since the sampler may count
    // the last request after the call has given up.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return sampler->getNumRequestsReceived() - before == 4; }));

    // The device answers again once it speaks.
    sampler->setFault (Fault::noReply, false);
    EXPECT_TRUE (device->softwareVersion (version).success);
}

TEST_F (DeviceTest, EachFaultEndsInAClearAnswer)
{
    // Each row names a fault and the outcome a ping should have under it. Faults that leave no
    // matching reply fail the call; those that only shorten the reply do not.
    const struct
    {
        const char* name;
        Fault fault;
        bool succeeds;
        const char* error;
    } cases[] = {
        {"no reply", Fault::noReply, false, "Connection failed"},
        {"a reply later than the last resend waits", Fault::lateReply, false, "Connection failed"},
        {"the reply of another request", Fault::wrongReplyClass, false, "Connection failed"},
        // Short replies read as zeros where fields are missing: the call itself succeeds. The
        // ping's count is one byte, which any frame can carry, so overstating it is a short reply.
        {"counts beyond the body", Fault::countsBeyondBody, true, ""},
        {"truncated body", Fault::truncatedBody, true, ""},
        {"empty body", Fault::emptyBody, true, ""},
    };

    // Has to be set before the sampler is started again, which is why the one from SetUp is
    // dropped first.
    options.lateReplyMs = 2000;
    sampler.reset();
    startSampler();
    connect (quickTiming);
    // The full list from the healthy connection, used after each case to prove that support has
    // been restored.
    const auto supportedBefore = device->getCachedDeviceInfo().supportedIds;

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        sampler->setFault (testCase.fault, true);

        elektron::MidiRpcPingResponse::DeviceInfo info;
        // A successful but shortened ping can also shrink support: an empty body reads as a count
        // of zero and so names no ids.
        const auto result = device->ping (info);
        EXPECT_EQ (result.success, testCase.succeeds);
        EXPECT_EQ (result.errorMessage, testCase.error);

        // Cleared before the next ping, which has to bring the complete list back.
        sampler->setFault (testCase.fault, false);

        // Back to a full answer, so the next case starts from the same support.
        ASSERT_TRUE (device->ping (info).success);
        EXPECT_EQ (info.supportedIds, supportedBefore);
    }

    EXPECT_FALSE (device->isDisconnected());
}

/** A worker that answers every request at once with the reply the test gives for its type,
    marked malformed while the test says so (the sampler's replies here have no count that could
    overrun a frame).
*/
class AnsweringWorker : public elektron::midi_rpc::CommunicationWorkerIfc
{
public:
    // Calls the handler before returning, on the thread that asked, so a reply is already there
    // when the device starts to wait. A type without a stored reply is accepted too, but its
    // handler is never called.
    bool enqueue (std::shared_ptr<elektron::MidiRpcMessage> request,
                  elektron::midi_rpc::ResponseHandler callback) override
    {
        const auto reply = replies.find (request->getType());

        if (reply != replies.end())
        {
            // A copy, so the stored reply can serve many requests. It must have at least four
            // bytes, because the next two lines write into it without checking.
            auto answer = reply->second;
            // Bytes 2 and 3 carry the number being answered, high byte first: request 0x0102 gives
            // 1 and then 2.
            answer[2] = (std::uint8_t) (request->getSeqNr() >> 8);
            answer[3] = (std::uint8_t)request->getSeqNr();
            auto typed = elektron::makeTypedMessage (std::make_shared<elektron::MidiRpcMessage> (answer));

            if (malformed)
                typed->markMalformed();

            callback (*typed);
        }

        return true;
    }

    void stop() override {}
    void restart() override {}
    bool sendMidiMessage (const juce::MidiMessage&) override { return false; }
    // Stays true even after stop, which does nothing here, so a failure in these tests cannot come
    // from an ended worker.
    bool isRunning() override { return true; }

    /** Reply bodies by request type; the number they answer is filled in. */
    std::map<std::uint8_t, std::vector<std::uint8_t>> replies;
    std::atomic<bool> malformed{false};
};

TEST (DeviceRepliesTest, AMalformedReplyFailsAndChangesNothing)
{
    auto owned = std::make_unique<AnsweringWorker>();
    // The device takes ownership below; this pointer is kept to change the replies later and is
    // valid only while the device lives.
    auto* worker = owned.get();
    // The bytes are the reply's own number (0, 1), the number answered (filled in later), the type
    // 129, which is request type 1 plus 128, and then the body. The replies must be in place
    // before the device is made, since its check asks for them at once.
    worker->replies[1] = {0, 1, 0, 0, 129, 12, 2, 2, 6, 0}; // type 12, ids 2 and 6, no text
    worker->replies[2] = {0, 2, 0, 0, 130, 'v', 0, 'd', 0};
    RpcDevice device (std::move (owned));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !device.isConnectionCheckRunning(); }));
    ASSERT_TRUE (device.supportsTempoRead());
    ASSERT_EQ (device.getCachedSoftwareVersion().versionText, "v");

    worker->malformed = true;
    // Names no ids at all, so tempo reading would lose its support if this reply were applied in
    // spite of its mark.
    worker->replies[1] = {0, 3, 0, 0, 129, 12, 0, 0};
    worker->replies[2] = {0, 4, 0, 0, 130, 'w', 0, 'd', 0};

    elektron::MidiRpcPingResponse::DeviceInfo info;
    // Differs from the 12 in both replies, so any write to the caller's record would show.
    info.deviceType = 99;
    const auto ping = device.ping (info);
    EXPECT_FALSE (ping.success);
    EXPECT_EQ (ping.errorMessage, "Malformed reply from device");
    EXPECT_EQ (info.deviceType, 99) << "the caller's record stays as it was";
    EXPECT_TRUE (device.supportsTempoRead()) << "support stays as the last good ping gave it";

    elektron::MidiRpcSoftwareVersionResponse::Data version;
    EXPECT_EQ (device.softwareVersion (version).errorMessage, "Malformed reply from device");
    EXPECT_EQ (device.getCachedSoftwareVersion().versionText, "v");

    // The asynchronous form hands the error on in its future.
    auto future = device.softwareVersionAsync();
    EXPECT_THROW (future.get(), elektron::midi_rpc::MalformedReplyError);

    // A reply of another class leaves the handler's promise alone.
    auto promise = std::make_shared<std::promise<elektron::MidiRpcSoftwareVersionResponse::Data>>();
    auto pending = promise->get_future();
    auto handler =
        elektron::midi_rpc::makeResponseHandler<elektron::MidiRpcSoftwareVersionResponse> (promise);
    // Leaves the handler as the only owner of the promise, so that clearing the handler below
    // destroys it.
    promise.reset();
    elektron::MidiRpcPingResponse otherClass (
        elektron::MidiRpcMessage (std::vector<std::uint8_t>{0, 5, 0, 0, 129}));
    handler (otherClass);
    // A wait of zero seconds only looks: timeout means that neither a value nor an exception has
    // been set.
    EXPECT_EQ (pending.wait_for (std::chrono::seconds (0)), std::future_status::timeout);
    handler = nullptr;
    EXPECT_THROW (pending.get(), std::future_error) << "dropped unanswered, the promise breaks";
}

TEST_F (DeviceTest, AVanishedPortEndsTheWorkerAndTheWaitingCall)
{
    using Ports = sv::SimulatedSampler::Ports;

    // Losing either port alone must have the same effect as losing both, so each round runs the
    // same checks.
    for (const auto ports : {Ports::input, Ports::output, Ports::both})
    {
        SCOPED_TRACE (ports == Ports::input    ? "input unplugged"
                      : ports == Ports::output ? "output unplugged"
                                               : "both unplugged");
        // An unplugged sampler is of no use to the next round, so each one starts a new sampler.
        sampler.reset();
        startSampler();
        workerStops = 0;
        connect();
        // Set only after connecting: the check must first learn that tempo reading is supported,
        // or the call would be refused and the unplugger would wait forever for a request.
        sampler->setFault (Fault::noReply, true);

        // The call waits for a reply that never comes (resends are 5 s apart) until the port goes.
        const auto before = sampler->getNumRequestsReceived();
        // The call blocks its thread until the port watch notices the loss, and the watch needs
        // this thread's message loop, so the two must run side by side.
        const auto result = runWhilePumping (
            [&]
            {
                // Waits until the request has arrived before pulling the port, so the loss meets a
                // call that is already waiting and not one still to be sent.
                std::thread unplugger (
                    [&]
                    {
                        while (sampler->getNumRequestsReceived() == before)
                            juce::Thread::sleep (1);

                        sampler->unplug (ports);
                    });
                elektron::MidiRpcTempoReadResponse::Data tempo;
                const auto answer = device->tempoRead (tempo);
                // Joined before the lambda returns, since the thread uses its captured variables
                // by reference.
                unplugger.join();
                return answer;
            });

        EXPECT_EQ (result.errorMessage, "Connection failed");
        EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return device->isDisconnected(); }));
        EXPECT_TRUE (log.contains ("About to stop..."));
        EXPECT_GE (workerStops, 1);
        EXPECT_EQ (log.count ("Discarding RPC"), 0) << "the port's loss ended the call, not the resends";

        // Called after the worker's thread has ended, an operation neither hangs nor sends.
        elektron::MidiRpcTempoReadResponse::Data tempo;
        // Support is remembered after the loss, so the call passes that check and fails at the
        // ended worker. That is why the error differs from that of the interrupted call above.
        EXPECT_EQ (device->tempoRead (tempo).errorMessage, "Aborted due to thread exit");
        elektron::MidiRpcPingResponse::DeviceInfo info;
        EXPECT_EQ (device->ping (info).errorMessage, "Aborted due to thread exit");
        // Deleted while its sampler still exists, before the next round replaces it.
        device.reset();
    }
}

TEST_F (DeviceTest, APortInUseKeepsTheDeviceFromBeingMade)
{
    const struct
    {
        Fault fault;
        const char* identifier;
        const char* error;
    } cases[] = {
        {Fault::inputInUse, "Sim.in", "Could not open MIDI input. May be in use by another application."},
        {Fault::outputInUse, "Sim.out", "Could not open MIDI output. May be in use by another application."},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.error);
        sampler->setFault (testCase.fault, true);
        // Making the device too early could still find the port free, so the test first waits
        // until opening it is really refused.
        ASSERT_TRUE (sampler_connection::waitUntilRefused (testCase.identifier));

        juce::String thrown;

        try
        {
            // When this throws, the assignment does not happen and the member stays null, as
            // checked below.
            device = makeDevice();
        }
        catch (const elektron::midi_rpc::MidiRpcException& error)
        {
            thrown = error.what();
        }

        EXPECT_EQ (thrown, testCase.error);
        EXPECT_EQ (device, nullptr);

        // Once the port is free again the same chain connects.
        sampler->setFault (testCase.fault, false);
        connect();
        EXPECT_EQ (device->getCachedSoftwareVersion().versionText, "1.50");
        // Frees the ports and empties the member; otherwise the next case would find this device
        // and fail its null check.
        device.reset();
    }
}

TEST_F (DeviceTest, AnotherThreadMakesUsesAndDeletesTheDevice)
{
    // As the application's device thread does: the link, connecting there, gets the port lists from
    // the message thread while holding its lock, and the port watch there must not wait for that lock.
    std::atomic<bool> done{false};
    RpcResult version, tempo;
    juce::String thrown;

    std::thread owner (
        [&]
        {
            try
            {
                // Lives inside the try block, so it is deleted on this thread before the flag
                // below is set, while the main thread still pumps messages.
                auto own = makeDevice();

                // The check's ping has to have told the supported requests first.
                while (own->isConnectionCheckRunning())
                    juce::Thread::sleep (1);

                elektron::MidiRpcSoftwareVersionResponse::Data versionRecord;
                version = own->softwareVersion (versionRecord);
                elektron::MidiRpcTempoReadResponse::Data tempoRecord;
                tempo = own->tempoRead (tempoRecord);
                own->disconnect();
            }
            catch (const std::exception& error)
            {
                // An exception leaving a thread's function would terminate the program, so its
                // text is carried to the main thread instead.
                thrown = error.what();
            }

            // Outside the try block, so it is set after a failure as well and the main thread does
            // not wait for the full 60 s.
            done = true;
        });

    const bool ended = svtest::pumpMessagesUntil ([&] { return done.load(); }, 60000);
    // Comes before the assertion, which returns from the test when it fails and would then destroy
    // a thread still joinable.
    owner.join();

    ASSERT_TRUE (ended);
    EXPECT_EQ (thrown, "");
    EXPECT_TRUE (version.success) << version.errorMessage;
    EXPECT_TRUE (tempo.success) << tempo.errorMessage;
}

TEST_F (DeviceTest, DisconnectEndsACheckThatWaitsForItsPing)
{
    // Set before the device is made, so that the very first ping of the check goes unanswered.
    sampler->setFault (Fault::noReply, true);
    device = makeDevice();
    // One request means that the ping has arrived and the check is now waiting for its reply, the
    // moment at which disconnect has to cut in.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return sampler->getNumRequestsReceived() == 1; }));

    device->disconnect();

    EXPECT_FALSE (device->isConnectionCheckRunning()) << "disconnect waits for the check";
    EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return device->isDisconnected(); }));
    EXPECT_TRUE (log.contains ("Could not ping device!"));
    // The check goes on to the version step after its ping has failed, and reports that failure
    // too.
    EXPECT_TRUE (log.contains ("Could not aquire Software Version!"));
    EXPECT_EQ (device->getCachedStorageSpace().amount1, 0u);
}

TEST_F (DeviceTest, ReconnectChecksAgainOverNewPorts)
{
    connect();
    device->disconnect();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return device->isDisconnected(); }));
    // Only messages added by the second check matter, so the count is compared and not expected to
    // be zero.
    const auto pingsBefore = log.count ("Could not ping device!");

    // The list leaves out id 6, which tempo reading needs. Losing that support after the reconnect
    // proves that a new ping was made and applied.
    sampler->setPingAnswer (12, {2, 5});
    ASSERT_TRUE (device->reconnect());
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !device->isConnectionCheckRunning(); }));

    EXPECT_EQ (log.count ("Could not ping device!"), pingsBefore);
    EXPECT_EQ (device->getCachedStorageSpace().ok, 1);
    EXPECT_FALSE (device->supportsTempoRead());
}
} // namespace devicetest
