/*
 * Drives the MIDI link at the level of bytes, with the device's end played by a recording port or
 * a bare loopback device. The stream tests check how a frame is gathered, padded and sent at a
 * flush. The link tests open a MidiCommunicator on the loopback ports, send raw bytes towards it
 * and read what its listener got, or count what arrives at the device. Since both directions are
 * asynchronous, the tests pump messages until an expected result shows instead of checking at
 * once. The last test covers port lists asked for from a thread other than the message thread.
 */
#include "sampler_connection_helpers.h"

#include <simsampler/sv_loopback_midi_device.h>

#include <thread>

namespace linktest
{
using elektron::midi_rpc::MidiCommunicator;
using elektron::midi_rpc::MidiOutputStream;
using elektron::midi_rpc::MidiRpcException;
using elektron::midi_rpc::RpcCommunicatorIfc;
using sampler_connection::CapturedLog;
using sampler_connection::inputOf;
using sampler_connection::outputOf;
using Bytes = std::vector<juce::uint8>;

/** An output port that keeps every message sent through it. */
class RecordingOutput : public sv::MidiOutputPort
{
public:
    juce::MidiDeviceInfo getDeviceInfo() const override { return {"Recorder", "Recorder"}; }

    void sendMessageNow (const juce::MidiMessage& message) override
    {
        // Copied because the message belongs to the caller and is only lent for this call.
        sent.emplace_back (message.getRawData(), message.getRawData() + message.getRawDataSize());
    }

    // Messages are recorded directly in sendMessageNow(), so there is no background thread to
    // start or stop.
    void startBackgroundThread() override {}
    void stopBackgroundThread() override {}
    bool isBackgroundThreadRunning() const override { return false; }

    std::vector<Bytes> sent;
};

TEST (MidiOutputStreamTest, SendsEachFlushAsOneMessagePaddedToTwentyBytes)
{
    const Bytes pingOfOne{0x00, 0x01, 0x00, 0x00, 0x01};
    // Six bytes of start and header, one byte with the top bits, the five body bytes and 0xf7 make
    // 13. Empty messages of two bytes follow until at least 20 is reached: 13 + 4 × 2 = 21.
    const Bytes pingFrame{0xf0, 0x00, 0x20, 0x3c, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                          0x01, 0xf7, 0xf0, 0xf7, 0xf0, 0xf7, 0xf0, 0xf7, 0xf0, 0xf7};

    // A body of 12 bytes packs to 14: a frame of 21 bytes, which needs no padding.
    const Bytes longerBody{0x00, 0x02, 0x00, 0x00, 0x05, 1, 2, 3, 4, 5, 6, 7};
    Bytes longerFrame;
    Elektron::VectorOutputStream longerWriter (&longerFrame);
    Elektron::writeFrame (longerBody.data(), (int)longerBody.size(), longerWriter);
    // Guards the case itself: with a shorter frame it would no longer test the path without
    // padding.
    ASSERT_GE (longerFrame.size(), 20u);

    const struct
    {
        const char* name;
        Bytes body;
        Bytes expected;
    } cases[] = {
        {"a frame of 13 bytes gets four empty messages behind it", pingOfOne, pingFrame},
        {"a frame of 20 bytes or more goes out unchanged", longerBody, longerFrame},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        RecordingOutput output;
        {
            MidiOutputStream stream (&output);
            Elektron::writeFrame (testCase.body.data(), (int)testCase.body.size(), stream);
            stream.flush();
            EXPECT_TRUE (stream.flush()) << "an empty buffer sends nothing";
        }

        // Counted after the stream has gone, so this also shows that its destructor sends nothing
        // more once everything was flushed.
        ASSERT_EQ (output.sent.size(), 1u);
        EXPECT_EQ (output.sent[0], testCase.expected);
    }
}

TEST (MidiOutputStreamTest, SendsWhatIsLeftWhenItGoes)
{
    RecordingOutput output;
    {
        // No flush is called here; the destructor has to send the two bytes. Nine empty messages
        // behind them make 2 + 9 × 2 = 20.
        MidiOutputStream stream (&output);
        stream.writeByte (0xf0);
        stream.writeByte (0xf7);
    }

    ASSERT_EQ (output.sent.size(), 1u);
    EXPECT_EQ (output.sent[0].size(), 20u);
}

//==============================================================================
/** Keeps the messages the link hands on, for the test to look at on its own thread. */
class RecordingListener : public RpcCommunicatorIfc::Listener
{
public:
    void rpcMessageReceived (elektron::MidiRpcMessage& message) override
    {
        const std::lock_guard<std::mutex> hold (lock);
        // Only the three numbers are kept, since the message is passed by reference and belongs to
        // the link.
        received.push_back ({message.getType(), message.getSeqNr(), message.getResponseToSeqNr()});
    }

    struct Seen
    {
        juce::uint8 type;
        juce::uint16 seqNr;
        juce::uint16 responseTo;
    };

    std::vector<Seen> seen() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return received;
    }

private:
    // Mutable so that the const seen() can lock it. The link may deliver on another thread while
    // the test reads.
    mutable std::mutex lock;
    std::vector<Seen> received;
};

/** The device's end is a bare loopback device here, so the tests send exactly the bytes they mean. */
class LinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        // The device must be listed before a test opens a link to it, so a failed start ends the
        // test here.
        ASSERT_TRUE (device.start (
            folder / "midi", "Dev", [this] (const Bytes&) { ++receivedFrames; }, error))
            << error;
    }

    /** Sends bytes from the device, then a marker (a ping reply numbered 999 that answers a
        number of its own), and waits for the marker.
    */
    void sendFromDevice (const Bytes& bytes)
    {
        // Each call uses a new number, so a marker left from an earlier call cannot be taken for
        // this one. It goes into the frame as a plain data byte and therefore has to stay below
        // 0x80.
        const auto marker = (juce::uint8)++markersSent;
        device.send (bytes);
        // The number 999 is 0x03e7, but data bytes in SysEx have seven bits: 0xe7 is sent as 0x67
        // and its top bit travels in the 0x24 in front, together with that of the type byte.
        device.send ({0xf0, 0x00, 0x20, 0x3c, 0x10, 0x00, 0x24, 0x03, 0x67, 0x00, marker, 0x01, 0xf7});
        // The marker is sent last and arrives last. Once it is seen, whatever the link makes of
        // the bytes before it has been handed on, so a test can also check that nothing came of
        // them without waiting for a timeout.
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [this, marker]
            {
                const auto seen = listener.seen();
                return !seen.empty() && seen.back().seqNr == 999 && seen.back().responseTo == marker;
            }));
    }

    int markersSent = 0;

    // The order matters: the folder exists before the variable names it, and both exist before the
    // device starts. Destruction runs the other way, so the device has gone before its folder is
    // removed.
    svtest::TempFolder folder;
    svtest::ScopedEnvironmentVariable loopbackDir{"SONIVAULT_MIDI_LOOPBACK_DIR",
                                                  (folder / "midi").getFullPathName()};
    CapturedLog log;
    sv::LoopbackMidiDevice device;
    std::atomic<int> receivedFrames{0};
    RecordingListener listener;
};

TEST_F (LinkTest, HandsOnOurFramesTypedAndDropsTheRest)
{
    MidiCommunicator link (inputOf ("Dev"), outputOf ("Dev"));
    link.addListener (&listener);
    // Added a second time on purpose; the count of messages below shows that it is still called
    // once for each.
    link.addListener (&listener);
    EXPECT_TRUE (link.isConnected());

    // What the device sends reaches the connections it has taken by then.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [this] { return device.getNumConnections (sv::LoopbackMidiDevice::Port::input) == 1; }));

    // The counts leave out the marker. Only a frame whose header differs from ours is logged as
    // malformed; other MIDI messages, padding and a frame with less than the five header bytes are
    // dropped without that line.
    const struct
    {
        const char* name;
        Bytes bytes;
        int messagesHandedOn;
        int malformedLines;
    } cases[] = {
        {"a ping reply",
         {0xf0, 0x00, 0x20, 0x3c, 0x10, 0x00, 0x04, 0x00, 0x05, 0x00, 0x01, 0x01, 0xf7},
         1,
         0},
        {"another maker's frame", {0xf0, 0x00, 0x20, 0x3c, 0x10, 0x01, 0x00, 0x00, 0x05, 0x00, 0xf7}, 0, 1},
        {"a note-on", {0x90, 0x3c, 0x64}, 0, 0},
        {"an empty SysEx, as short frames are padded", {0xf0, 0xf7}, 0, 0},
        {"a frame too short for a header",
         {0xf0, 0x00, 0x20, 0x3c, 0x10, 0x00, 0x02, 0x00, 0x05, 0xf7},
         0,
         0},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        const auto before = listener.seen().size();
        const auto malformedBefore = log.count ("Malformed package");
        sendFromDevice (testCase.bytes);

        const auto seen = listener.seen();
        // Every message, the marker included, reaches a listener added twice once.
        ASSERT_EQ (seen.size(), before + (size_t)testCase.messagesHandedOn + 1);
        EXPECT_EQ (log.count ("Malformed package") - malformedBefore, testCase.malformedLines);

        if (testCase.messagesHandedOn > 0)
        {
            // The index is the number of messages seen before this case, so it picks the case's
            // own message and not the marker that follows it.
            const auto& message = seen[before];
            EXPECT_EQ (message.type, elektron::MidiRpcPingResponse::typeId);
            EXPECT_EQ (message.seqNr, 5);
            EXPECT_EQ (message.responseTo, 1);
        }
    }

    link.removeListener (&listener);
}

TEST_F (LinkTest, SendsAQueuedRequestAsOneFrameAndCountsTheSend)
{
    MidiCommunicator link (inputOf ("Dev"), outputOf ("Dev"));
    elektron::midi_rpc::PendingRequest pending;
    pending.request = std::make_shared<elektron::MidiRpcPingRequest>();
    // Starts above zero so that the reset by send() can be seen.
    pending.waitCounter = 300;

    link.send (pending);
    link.send (pending);

    EXPECT_EQ (pending.sendCount, 2);
    // A send starts the wait for the reply afresh, so the counter returns to 0 while sendCount
    // keeps adding up.
    EXPECT_EQ (pending.waitCounter, 0);
    // The device's end counts SysEx messages: each frame and its four empty ones.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return receivedFrames == 10; }));

    link.disconnect();
    link.send (pending);
    EXPECT_EQ (pending.sendCount, 2) << "a closed link counts no send";
    EXPECT_FALSE (link.sendMidiMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100)));
}

TEST_F (LinkTest, ConnectNamesWhatIsMissingOrHeld)
{
    using Port = sv::LoopbackMidiDevice::Port;

    // The second case shows that the identifier alone is not enough: "Dev.in" exists, but the link
    // does not take it under a different name. A port that is not found only throws, while one
    // that cannot be opened is also logged.
    const struct
    {
        const char* name;
        juce::MidiDeviceInfo input;
        juce::MidiDeviceInfo output;
        std::optional<Port> refusing;
        const char* error;
        const char* logLine;
    } cases[] = {
        {"input not listed",
         inputOf ("Other"),
         outputOf ("Dev"),
         {},
         "Cannot find requested MidiInput port.",
         nullptr},
        {"input listed under another name",
         {"Renamed", "Dev.in"},
         outputOf ("Dev"),
         {},
         "Cannot find requested MidiInput port.",
         nullptr},
        {"output not listed",
         inputOf ("Dev"),
         outputOf ("Other"),
         {},
         "Cannot find requested MidiOutput port.",
         nullptr},
        {"input in use", inputOf ("Dev"), outputOf ("Dev"), Port::input,
         "Could not open MIDI input. May be in use by another application.", "Failed to open MIDI input"},
        {"output in use", inputOf ("Dev"), outputOf ("Dev"), Port::output,
         "Could not open MIDI output. May be in use by another application.", "Failed to open MIDI output"},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);

        if (testCase.refusing.has_value())
        {
            device.setRefusing (*testCase.refusing, true);
            // The refusal takes effect at the port with some delay; connecting earlier could still
            // succeed and throw nothing.
            ASSERT_TRUE (sampler_connection::waitUntilRefused (*testCase.refusing == Port::input
                                                                   ? inputOf ("Dev").identifier
                                                                   : outputOf ("Dev").identifier));
        }

        juce::String thrown;

        try
        {
            // The constructor connects, so the failure comes out of it as an exception. If none is
            // thrown, the text stays empty and the comparison below fails.
            MidiCommunicator link (testCase.input, testCase.output);
        }
        catch (const MidiRpcException& error)
        {
            thrown = error.what();
        }

        EXPECT_EQ (thrown, testCase.error);

        if (testCase.logLine != nullptr)
        {
            EXPECT_TRUE (log.contains (testCase.logLine));
        }

        if (testCase.refusing.has_value())
            device.setRefusing (*testCase.refusing, false);
    }
}

TEST_F (LinkTest, NoticesEitherPortGoingWhileStayingOpen)
{
    using Port = sv::LoopbackMidiDevice::Port;

    for (const auto port : {Port::input, Port::output})
    {
        SCOPED_TRACE (port == Port::input ? "input unplugged" : "output unplugged");
        // SetUp() has started the device already, and in the second round one port is still
        // unplugged. Restarting gives each round a device with both ports.
        device.stop();
        juce::String error;
        ASSERT_TRUE (device.start (
            folder / "midi", "Dev", [] (const Bytes&) {}, error))
            << error;

        MidiCommunicator link (inputOf ("Dev"), outputOf ("Dev"));
        ASSERT_TRUE (link.isConnected());
        // The link of the first round logged its closing when it was destroyed, so the second
        // round has to compare with a count taken now.
        const auto closedBefore = log.count ("Closing connection.");

        device.unplug (port);
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !link.isConnected(); }));
        EXPECT_EQ (log.count ("Closing connection."), closedBefore)
            << "losing a port does not close the link";
    }
}

TEST_F (LinkTest, ClosesOnceWhenDisconnectedTwice)
{
    {
        // The scope ends before the counts are taken, so they cover the destructor too: two calls
        // and the destruction close the link once.
        MidiCommunicator link (inputOf ("Dev"), outputOf ("Dev"));
        link.disconnect();
        link.disconnect();
        EXPECT_FALSE (link.isConnected());
    }

    EXPECT_EQ (log.count ("Closing connection."), 1);
    EXPECT_EQ (log.count ("Destroying MidiWorker"), 1);
}

TEST_F (LinkTest, ConnectsAgainAfterThePortCameBack)
{
    MidiCommunicator link (inputOf ("Dev"), outputOf ("Dev"));
    device.unplug (sv::LoopbackMidiDevice::Port::output);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !link.isConnected(); }));

    // Restarting brings the unplugged port back under the same name, which lets the same link
    // object find it again.
    device.stop();
    juce::String error;
    ASSERT_TRUE (device.start (
        folder / "midi", "Dev", [this] (const Bytes&) { ++receivedFrames; }, error))
        << error;

    link.connect();
    EXPECT_TRUE (link.isConnected());
    // Sent directly and not through the output stream, so it is not padded: the device counts one
    // message, not ten.
    EXPECT_TRUE (link.sendMidiMessage (juce::MidiMessage (Bytes{0xf0, 0xf7}.data(), 2)));
    EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return receivedFrames == 1; }));
}

//==============================================================================
TEST (PortListTest, AnotherThreadGetsTheListFromTheMessageThreadOrGivesUp)
{
    svtest::TempFolder folder;
    svtest::ScopedEnvironmentVariable loopbackDir{"SONIVAULT_MIDI_LOOPBACK_DIR",
                                                  (folder / "midi").getFullPathName()};
    CapturedLog log;
    sv::LoopbackMidiDevice device;
    juce::String error;
    ASSERT_TRUE (device.start (
        folder / "midi", "Dev", [] (const Bytes&) {}, error))
        << error;

    // Answered while the message loop runs.
    std::atomic<int> listed{-1};
    std::thread asking (
        [&] {
            listed = MidiCommunicator::getDevicesOnMessageThread (MidiCommunicator::Direction::inputs).size();
        });
    // The request is answered by the message loop, so the pumping has to come before the join.
    // Joining first would block the thread that must answer.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return listed >= 0; }));
    asking.join();
    EXPECT_EQ (listed, 1);

    // The message thread is held up here, so the asking thread gives up with an empty list.
    listed = -1;
    std::thread givingUp (
        [&] {
            listed = MidiCommunicator::getDevicesOnMessageThread (MidiCommunicator::Direction::outputs, 300)
                         .size();
        });
    // Joining without pumping keeps the message thread busy, so the asking thread can only return
    // by giving up. The device does have an output, so the 0 below means no answer and not a list
    // that was read and found empty.
    givingUp.join();
    EXPECT_EQ (listed, 0);
    EXPECT_EQ (log.startingWith ("The message thread did not read the MIDI device list").size(), 1);

    // The reading posted for the thread that gave up still runs, harmlessly, once the loop does.
    svtest::pumpMessagesFor (50);
}
} // namespace linktest
