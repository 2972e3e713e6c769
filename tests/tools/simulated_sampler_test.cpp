/*
 * Checks a simulated instrument from the far side of its MIDI ports: a test sends a typed request
 * as a frame and waits for the typed reply that carries the request's sequence number. The fixture
 * points the port lookup at a temporary folder, starts a sampler in this process and then opens
 * the program's end, in that order, since opening needs the sampler's ports. Faults are switched
 * on around single requests or given at start. The last two tests run the sampler as a child
 * process and judge it by its output, exit code and ports.
 */
#include <simsampler/sv_simulated_sampler.h>

#include "common/sv_child_program.h"
#include "common/sv_scoped_environment.h"
#include "common/sv_test_support.h"

#include <elektron/sv_midi_rpc_message_types.h>

#include <mutex>
#include <signal.h>
#include <sys/wait.h>

namespace simsamplertest
{
using Fault = sv::SimulatedSampler::Fault;
using Port = sv::LoopbackMidiDevice::Port;
using Reply = std::shared_ptr<elektron::MidiRpcMessage>;

/** The program's end: opens the sampler's ports as an instrument's would be, sends requests as
    frames and keeps the typed replies.
*/
class ProgramEnd : public juce::MidiInputCallback
{
public:
    // Returns false when either port is missing or busy. A half that did open stays held until
    // this object is destroyed or opened again, and the input is started only once both are there.
    bool open (const juce::String& portName)
    {
        input = sv::MidiPorts::openInput (portName + ".in", this);
        output = sv::MidiPorts::openOutput (portName + ".out");

        if (input == nullptr || output == nullptr)
            return false;

        input->start();
        return true;
    }

    // Needs an earlier successful open(), which sets output. It does not wait, so a test that must
    // know the request has arrived watches the sampler's request count.
    void send (const elektron::MidiRpcMessage& request)
    {
        const auto frame = elektron::makeFrame (request);
        output->sendMessageNow (juce::MidiMessage (frame.data(), (int)frame.size(), 0.0));
    }

    /** Sends the request and waits for the reply that answers it. */
    Reply ask (const elektron::MidiRpcMessage& request)
    {
        send (request);
        return waitForReplyTo (request.getSeqNr());
    }

    // Keeps the message loop running while it looks, and returns null when the pump gives up
    // first. Matching is by sequence number and not by type, which lets the fault tests receive a
    // reply of the wrong class.
    Reply waitForReplyTo (juce::uint16 sequenceNumber)
    {
        Reply found;
        svtest::pumpMessagesUntil (
            [&]
            {
                const std::lock_guard<std::mutex> hold (lock);

                // There is no early exit, so if two replies answer the same number the later one
                // is returned.
                for (const auto& reply : replies)
                    if (reply->getResponseToSeqNr() == sequenceNumber)
                        found = reply;

                return found != nullptr;
            });
        return found;
    }

    /** The sequence numbers that the replies so far answer, in the order they came. */
    std::vector<juce::uint16> answered() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        std::vector<juce::uint16> numbers;

        for (const auto& reply : replies)
            numbers.push_back (reply->getResponseToSeqNr());

        return numbers;
    }

private:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        // A message that gives no typed reply is dropped. It shows up as a missing reply, and the
        // loops over replies never meet a null entry.
        if (auto reply = elektron::makeTypedMessage (
                elektron::parseFrame (message.getRawData(), message.getRawDataSize())))
        {
            const std::lock_guard<std::mutex> hold (lock);
            replies.push_back (std::move (reply));
        }
    }

    std::unique_ptr<sv::MidiInputPort> input;
    std::unique_ptr<sv::MidiOutputPort> output;
    // Guards replies, which the MIDI callback fills while a test waits; mutable so that answered()
    // can be const.
    mutable std::mutex lock;
    std::vector<Reply> replies;
};

// Gives null for a reply of another class and also for a null reply, so one ASSERT_NE covers both
// a wrong and a missing answer. The pointer is valid only while a Reply still holds the message.
template <typename Typed> const Typed* as (const Reply& reply)
{
    return dynamic_cast<const Typed*> (reply.get());
}

// One string comparison then checks both that the expected port is listed and that no other one
// is.
juce::String listed (const juce::Array<juce::MidiDeviceInfo>& ports)
{
    juce::StringArray identifiers;

    for (const auto& port : ports)
        identifiers.add (port.identifier);

    return identifiers.joinIntoString (", ");
}

class SimulatedSamplerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        options.portName = "Sim";
        options.storageFolder = folder / "storage";
        startSampler();
        ASSERT_TRUE (program.open ("Sim"));
    }

    // Builds a new sampler from the current options, so a test can change them and start again on
    // the same storage folder. ASSERT_TRUE needs a function that returns void, hence the result
    // goes into the member.
    void startSampler()
    {
        juce::String error;
        sampler = std::make_unique<sv::SimulatedSampler>();
        ASSERT_TRUE (sampler->start (options, error)) << error;
    }

    // The order matters: the folder has to exist before the variable whose initialiser names a
    // path in it, and as members are destroyed in reverse, program lets go of its ports before the
    // sampler goes.
    svtest::TempFolder folder;
    svtest::ScopedEnvironmentVariable loopbackDir{"SONIVAULT_MIDI_LOOPBACK_DIR",
                                                  (folder / "midi").getFullPathName()};
    sv::SimulatedSampler::Options options;
    std::unique_ptr<sv::SimulatedSampler> sampler;
    ProgramEnd program;
};

TEST_F (SimulatedSamplerTest, AnswersTheDeviceRequestsWithTheirBodies)
{
    const auto ping = program.ask (elektron::MidiRpcPingRequest());
    ASSERT_NE (as<elektron::MidiRpcPingResponse> (ping), nullptr);
    const auto info = as<elektron::MidiRpcPingResponse> (ping)->getDeviceInfo();
    EXPECT_EQ (info.deviceType, 12);
    // The device's own requests, then both drives' and the sample memory's (written out by hand).
    EXPECT_EQ (info.supportedIds,
               (std::vector<std::uint8_t>{1,  2,  3,  5,  6,  7,  16, 17, 18, 32, 33, 34, 35, 40, 48, 49, 54, 64, 65,
                                          70, 20, 21, 22, 36, 37, 39, 56, 51, 52, 55, 67, 68, 71, 23, 24, 25, 41,
                                          80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94}));
    EXPECT_FALSE (info.deviceText.empty());

    const auto version = program.ask (elektron::MidiRpcSoftwareVersionRequest());
    ASSERT_NE (as<elektron::MidiRpcSoftwareVersionResponse> (version), nullptr);
    EXPECT_FALSE (as<elektron::MidiRpcSoftwareVersionResponse> (version)->getData().versionText.empty());

    const auto uid = program.ask (elektron::MidiRpcDeviceUIDRequest());
    ASSERT_NE (as<elektron::MidiRpcDeviceUIDResponse> (uid), nullptr);
    EXPECT_NE (as<elektron::MidiRpcDeviceUIDResponse> (uid)->getData().uid, 0u);

    struct StorageCase
    {
        std::uint8_t selector;
        std::uint8_t ok;
    };

    // Storage 3 is refused, but the refusal has the same 17-byte body with ok at 0, so it cannot
    // be told by its length.
    for (const auto [selector, ok] : {StorageCase{1, 1}, StorageCase{2, 1}, StorageCase{3, 0}})
    {
        SCOPED_TRACE ("storage " + std::to_string (selector));
        const auto storage = program.ask (elektron::MidiRpcStorageSpaceRequest (selector));
        ASSERT_NE (as<elektron::MidiRpcStorageSpaceResponse> (storage), nullptr);
        const auto space = as<elektron::MidiRpcStorageSpaceResponse> (storage)->getData();
        EXPECT_EQ (space.ok, ok);
        EXPECT_EQ (storage->getPayloadSize(), 17);
        // Compares two truths: with ok 1 the amounts must be ordered and above zero, and with ok 0
        // that same condition must fail.
        EXPECT_EQ (space.amount1 > space.amount2 && space.amount2 > 0, ok == 1);
    }

    const auto tempo = program.ask (elektron::MidiRpcTempoReadRequest());
    ASSERT_NE (as<elektron::MidiRpcTempoReadResponse> (tempo), nullptr);
    const auto reading = as<elektron::MidiRpcTempoReadResponse> (tempo)->getData();
    EXPECT_EQ (reading.tempoSelector, 1);
    // Tempo words hold beats per minute times 120, so 14400 stands for 120 BPM.
    EXPECT_EQ (reading.tempoA, 120u * 120u);

    // Unknown requests and replies sent to it are not answered; the next request still is.
    elektron::MidiRpcMessage unknown (8);
    program.send (unknown);
    const auto afterUnknown = program.ask (elektron::MidiRpcPingRequest());
    EXPECT_NE (afterUnknown, nullptr);
    // Seven requests came before the unknown one: ping, version, identifier, three for storage and
    // the tempo. The last ping makes 8 answers, while the sampler counts 9 requests because it
    // includes the one it left unanswered.
    EXPECT_EQ (program.answered().size(), 8u);
    EXPECT_EQ (sampler->getNumRequestsReceived(), 9);
}

TEST_F (SimulatedSamplerTest, KeepsTheTempoWrittenAndItsIdentifierInItsFolder)
{
    const auto uidBefore =
        as<elektron::MidiRpcDeviceUIDResponse> (program.ask (elektron::MidiRpcDeviceUIDRequest()))->uid;

    // The selector picks the tempo word as a reading does, and makes it the one in force.
    const auto written = program.ask (elektron::MidiRpcTempoWriteRequest (0, 99.999f));
    ASSERT_NE (as<elektron::MidiRpcTempoWriteResponse> (written), nullptr);
    EXPECT_EQ (as<elektron::MidiRpcTempoWriteResponse> (written)->ok, 1);
    const auto refused = program.ask (elektron::MidiRpcTempoWriteRequest (5, 60.0f));
    EXPECT_EQ (as<elektron::MidiRpcTempoWriteResponse> (refused)->ok, 0);

    // The first sampler is gone before the second starts, so the written tempo and the identifier
    // can reach the new one only through the storage folder.
    sampler.reset();
    startSampler();
    ProgramEnd again;
    ASSERT_TRUE (again.open ("Sim"));

    const auto tempo = again.ask (elektron::MidiRpcTempoReadRequest());
    ASSERT_NE (as<elektron::MidiRpcTempoReadResponse> (tempo), nullptr);
    const auto reading = as<elektron::MidiRpcTempoReadResponse> (tempo)->getData();
    EXPECT_EQ (reading.tempoSelector, 0);
    // 99.999 times 120 is 11999.88, and the fraction is cut off, not rounded up to 12000. Selector
    // 0 wrote this word alone of the two checked, so tempoA keeps its 14400, and the refused write
    // with selector 5 left no trace.
    EXPECT_EQ (reading.tempoB, 11999u);
    EXPECT_EQ (reading.tempoA, 120u * 120u);
    EXPECT_EQ (as<elektron::MidiRpcDeviceUIDResponse> (again.ask (elektron::MidiRpcDeviceUIDRequest()))->uid,
               uidBefore);
}

TEST_F (SimulatedSamplerTest, PingsAnswerWhatItIsToldToListAndEveryInputHearsThem)
{
    ProgramEnd second;
    ASSERT_TRUE (second.open ("Sim"));
    sampler->setPingAnswer (7, {1, 6});

    const elektron::MidiRpcPingRequest ping;
    const auto reply = program.ask (ping);
    ASSERT_NE (as<elektron::MidiRpcPingResponse> (reply), nullptr);
    EXPECT_EQ (as<elektron::MidiRpcPingResponse> (reply)->deviceType, 7);
    EXPECT_EQ (as<elektron::MidiRpcPingResponse> (reply)->supportedIds, (std::vector<std::uint8_t>{1, 6}));

    // What the device sends goes to every connection of its input.
    EXPECT_NE (second.waitForReplyTo (ping.getSeqNr()), nullptr);
    EXPECT_EQ (sampler->getNumConnections (Port::input), 2);
    EXPECT_EQ (sampler->getNumConnections (Port::output), 2);
}

TEST_F (SimulatedSamplerTest, RepliesWithBrokenBodiesWhileAFaultIsOn)
{
    // The checks are void lambdas, so a failed ASSERT inside one ends that check and the loop
    // still goes on to the next case.
    struct Case
    {
        Fault fault;
        std::function<void (const Reply&)> check;
        std::shared_ptr<elektron::MidiRpcMessage> request;
    };

    // wrongReplyClass is listed twice because the substitute depends on the request: a ping gets a
    // version reply, a tempo reading gets a ping reply.
    const Case cases[] = {
        {Fault::wrongReplyClass,
         [] (const Reply& reply)
         { EXPECT_NE (as<elektron::MidiRpcSoftwareVersionResponse> (reply), nullptr); },
         std::make_shared<elektron::MidiRpcPingRequest>()},
        {Fault::wrongReplyClass,
         [] (const Reply& reply) { EXPECT_NE (as<elektron::MidiRpcPingResponse> (reply), nullptr); },
         std::make_shared<elektron::MidiRpcTempoReadRequest>()},
        {Fault::truncatedBody,
         [] (const Reply& reply)
         {
             // Half of the 21 bytes: the selector, two tempo words and one byte of the third.
             ASSERT_NE (as<elektron::MidiRpcTempoReadResponse> (reply), nullptr);
             // 21 / 2 rounds down to 10, and 1 + 4 + 4 leaves one byte for tempoC. The complete
             // word keeps its value, and the one cut short reads as 0.
             EXPECT_EQ (reply->getPayloadSize(), 10);
             const auto reading = as<elektron::MidiRpcTempoReadResponse> (reply)->getData();
             EXPECT_EQ (reading.tempoA, 120u * 120u);
             EXPECT_EQ (reading.tempoC, 0u);
         },
         std::make_shared<elektron::MidiRpcTempoReadRequest>()},
        {Fault::emptyBody,
         [] (const Reply& reply)
         {
             ASSERT_NE (as<elektron::MidiRpcStorageSpaceResponse> (reply), nullptr);
             EXPECT_EQ (reply->getPayloadSize(), 0);
             // Storage 1 normally answers ok 1, so this 0 comes from the missing body: an absent
             // field reads as zero.
             EXPECT_EQ (as<elektron::MidiRpcStorageSpaceResponse> (reply)->ok, 0);
         },
         std::make_shared<elektron::MidiRpcStorageSpaceRequest> ((std::uint8_t)1)},
        {Fault::countsBeyondBody,
         [] (const Reply& reply)
         {
             ASSERT_NE (as<elektron::MidiRpcPingResponse> (reply), nullptr);
             // The count claims 255 ids where a normal answer has 52. The parsed list takes the
             // claimed size, and its first six entries are still the real ids.
             EXPECT_EQ (reply->getBody()[6], 0xff);
             const auto& ids = as<elektron::MidiRpcPingResponse> (reply)->supportedIds;
             ASSERT_EQ (ids.size(), 255u);
             EXPECT_EQ (std::vector<std::uint8_t> (ids.begin(), ids.begin() + 6),
                        (std::vector<std::uint8_t>{1, 2, 3, 5, 6, 7}));
         },
         std::make_shared<elektron::MidiRpcPingRequest>()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (sv::SimulatedSampler::getFaultName (c.fault));
        // The fault covers one exchange. ask() waits for the reply before the fault is cleared, so
        // the sampler answers while it is set and the next case starts without it.
        sampler->setFault (c.fault, true);
        const auto reply = program.ask (*c.request);
        sampler->setFault (c.fault, false);
        ASSERT_NE (reply, nullptr);
        c.check (reply);
    }

    // Off again, the bodies are whole.
    const auto ping = program.ask (elektron::MidiRpcPingRequest());
    ASSERT_NE (as<elektron::MidiRpcPingResponse> (ping), nullptr);
    EXPECT_EQ (as<elektron::MidiRpcPingResponse> (ping)->supportedIds.size(), 52u);
}

TEST_F (SimulatedSamplerTest, ASilentSamplerAnswersNothingAndALateOneAnswersAfterLaterRequests)
{
    const elektron::MidiRpcPingRequest unanswered, late, onTime, afterSilence;

    sampler->setFault (Fault::noReply, true);
    program.send (unanswered);
    // Waits until the sampler has counted the request. Clearing the fault sooner could let the
    // ping be handled as a normal one and be answered.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return sampler->getNumRequestsReceived() == 1; }));
    sampler->setFault (Fault::noReply, false);

    // Late by far more than any round trip takes, so the order below does not depend on load.
    sampler.reset();
    // 600000 ms is ten minutes. The options are handed over in start(), so a new sampler is needed
    // for the delay to change.
    options.lateReplyMs = 600000;
    startSampler();
    ProgramEnd again;
    ASSERT_TRUE (again.open ("Sim"));

    sampler->setFault (Fault::lateReply, true);
    again.send (late);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return sampler->getNumRequestsReceived() == 1; }));
    sampler->setFault (Fault::lateReply, false);
    ASSERT_NE (again.ask (onTime), nullptr);
    ASSERT_NE (again.ask (afterSilence), nullptr);
    // The late ping was sent first but is absent, and the two after it are in the order they were
    // asked: a pending reply does not hold up those behind it.
    EXPECT_EQ (again.answered(), (std::vector<juce::uint16>{onTime.getSeqNr(), afterSilence.getSeqNr()}));
    EXPECT_TRUE (program.answered().empty());

    // A late reply does come.
    sampler.reset();
    options.lateReplyMs = 50;
    startSampler();
    ProgramEnd third;
    ASSERT_TRUE (third.open ("Sim"));
    sampler->setFault (Fault::lateReply, true);
    const elektron::MidiRpcPingRequest lateButThere;
    EXPECT_NE (third.ask (lateButThere), nullptr);
}

TEST_F (SimulatedSamplerTest, PortsInUseRefuseToOpenUntilTheyAreFree)
{
    for (const auto fault : {Fault::inputInUse, Fault::outputInUse})
    {
        SCOPED_TRACE (sv::SimulatedSampler::getFaultName (fault));
        sampler->setFault (fault, true);
        // A busy port stays in the listing and is refused only on opening, so being listed does
        // not mean that a port can be used.
        EXPECT_EQ (listed (sv::MidiPorts::getAvailableInputs()), "Sim.in");
        EXPECT_EQ (listed (sv::MidiPorts::getAvailableOutputs()), "Sim.out");

        ProgramEnd blocked;
        EXPECT_FALSE (blocked.open ("Sim"));

        // The connections made before it went busy still work.
        EXPECT_NE (program.ask (elektron::MidiRpcPingRequest()), nullptr);

        sampler->setFault (fault, false);
        ProgramEnd free;
        EXPECT_TRUE (free.open ("Sim"));
    }

    // From the start, as a program started with the fault has it.
    sampler.reset();
    // These faults are in force from start(), whereas setFault() changes a sampler that is already
    // running.
    options.faults = {Fault::outputInUse};
    startSampler();
    ProgramEnd blocked;
    EXPECT_FALSE (blocked.open ("Sim"));
}

TEST_F (SimulatedSamplerTest, UnpluggingRemovesThePortsFilesAndClosesTheirConnections)
{
    struct Case
    {
        sv::SimulatedSampler::Ports unplugged;
        const char* inputsLeft;
        const char* outputsLeft;
    };

    const Case cases[] = {
        {sv::SimulatedSampler::Ports::input, "", "Sim.out"},
        {sv::SimulatedSampler::Ports::output, "Sim.in", ""},
        {sv::SimulatedSampler::Ports::both, "", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.inputsLeft + juce::String ("/") + c.outputsLeft);
        // Each case needs its ports back, so the sampler is rebuilt. The fixture's program was
        // connected to an earlier one and is not counted here, which is why a port that is left
        // has 1 connection and not 2.
        sampler.reset();
        startSampler();
        ProgramEnd connected;
        ASSERT_TRUE (connected.open ("Sim"));
        ASSERT_NE (connected.ask (elektron::MidiRpcPingRequest()), nullptr);

        sampler->unplug (c.unplugged);
        EXPECT_EQ (listed (sv::MidiPorts::getAvailableInputs()), c.inputsLeft);
        EXPECT_EQ (listed (sv::MidiPorts::getAvailableOutputs()), c.outputsLeft);
        EXPECT_EQ (sampler->getNumConnections (Port::input), juce::String (c.inputsLeft).isEmpty() ? 0 : 1);
        EXPECT_EQ (sampler->getNumConnections (Port::output), juce::String (c.outputsLeft).isEmpty() ? 0 : 1);
    }
}

//==============================================================================
TEST (SimulatedSamplerProgram, AnswersOverItsPortsFromReadyUntilSigterm)
{
    svtest::TempFolder folder;
    const auto loopback = folder / "midi";
    // Set in this process because ProgramEnd looks the ports up here. The child is given no
    // environment of its own, so it has to find the same folder through this variable.
    const svtest::ScopedEnvironmentVariable loopbackDir ("SONIVAULT_MIDI_LOOPBACK_DIR",
                                                         loopback.getFullPathName());
    const auto outputFile = folder / "out.txt";
    const auto errorFile = folder / "err.txt";
    ASSERT_TRUE (loopback.createDirectory());

    const auto pid = svtest::spawnProgram (SV_SIMSAMPLER_PROGRAM,
                                           {"--port", "Two Proc", "--storage",
                                            (folder / "storage").getFullPathName(), "--device-type", "9",
                                            "--supported-ids", "1,2,6", "--fault", "wrong-reply-class"},
                                           outputFile, errorFile);
    ASSERT_GT (pid, 0);

    // The child's standard output goes to the file, and the word ready in it tells that the ports
    // can be opened. Opening them sooner would race with the child's start.
    const bool ready =
        svtest::pumpMessagesUntil ([&] { return outputFile.loadFileAsString().contains ("ready"); });

    // A failure to get ready is not asserted yet, because ASSERT would return at once and leave
    // the child running. That check waits until the child has been stopped and reaped.
    if (ready)
    {
        ProgramEnd program;
        EXPECT_TRUE (program.open ("Two Proc"));
        const elektron::MidiRpcPingRequest ping;
        const auto reply = program.ask (ping);
        // The fault from its command line: a ping is answered with a version reply.
        EXPECT_NE (as<elektron::MidiRpcSoftwareVersionResponse> (reply), nullptr);
    }

    ::kill (pid, SIGTERM);
    int status = 0;
    bool ended = false;
    // With WNOHANG, waitpid gives 0 while the child runs and its pid once it has ended, so the
    // message loop is not blocked.
    svtest::pumpMessagesUntil ([&] { return ended = ::waitpid (pid, &status, WNOHANG) == pid; });

    if (!ended)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
    }

    ASSERT_TRUE (ready) << errorFile.loadFileAsString();
    ASSERT_TRUE (ended) << "no exit after SIGTERM";
    // A process that dies of the signal itself fails WIFEXITED, so the sampler has to catch
    // SIGTERM and return 0.
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << status;
    EXPECT_EQ (listed (sv::MidiPorts::getAvailableInputs()), "");
    EXPECT_EQ (listed (sv::MidiPorts::getAvailableOutputs()), "");
    EXPECT_FALSE (loopback.getChildFile ("Two Proc.in").exists());
}

TEST (SimulatedSamplerProgram, RefusesABadCommandLine)
{
    svtest::TempFolder folder;
    const auto outputFile = folder / "out.txt";
    const auto errorFile = folder / "err.txt";

    struct Case
    {
        juce::StringArray args;
        const char* message;
    };

    // Request ids are held in a std::uint8_t, which ends at 255, so 300 is refused while the 1
    // before it passes.
    const Case cases[] = {
        {{"--port", "Sim"}, "--port and --storage are required"},
        {{"--port", "Sim", "--storage", "s", "--fault", "on-fire"}, "unknown fault on-fire"},
        {{"--port", "Sim", "--storage", "s", "--supported-ids", "1,300"}, "bad request id 300"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        const auto pid = svtest::spawnProgram (SV_SIMSAMPLER_PROGRAM, c.args, outputFile, errorFile);
        ASSERT_GT (pid, 0);
        // This wait has no limit, since a refused command line is expected to end the program
        // without a signal.
        int status = 0;
        ::waitpid (pid, &status, 0);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 2) << status;
        EXPECT_TRUE (errorFile.loadFileAsString().contains (c.message)) << errorFile.loadFileAsString();
    }
}
} // namespace simsamplertest
