/*
 * Runs agents and servers against each other over loopback and checks what goes onto the wire,
 * what comes out as callbacks and when a connection ends. RecordingAgent stores its callbacks in
 * vectors, and RecordingServer keeps the agents it creates, so a test can look at both ends.
 * Callbacks arrive on the message thread, so a test sends, pumps messages until the expected count
 * is reached, and only then reads the vectors. RawListener and plain sockets take the place of one
 * end where exact bytes matter. The DawLinkConnection fixture starts its tests with a client and a
 * server agent already joined.
 */
#include <daw_link/sv_connection_server.h>

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<juce::uint8>;

/** Records every callback, on the message thread. */
class RecordingAgent : public SvConnectionAgent
{
public:
    // Disconnects here because the overrides and vectors below belong to this class: by the time
    // the base destructor runs they are gone, and a late callback would have nowhere to go.
    ~RecordingAgent() override { disconnect(); }

    using SvConnectionAgent::messageReceived;

    // One audioReceived() call. The unique_ptr makes it move-only, so tests refer to entries of
    // sounds in place rather than copying them.
    struct Sound
    {
        std::unique_ptr<juce::AudioBuffer<float>> buffer;
        double sampleRate;
        int midiRoot;
        bool restartSample;
    };

    // Level and text of each log line in order of arrival. The vectors have no lock, so read them
    // on the message thread, between pumps.
    std::vector<std::pair<int, juce::String>> logs;
    std::vector<juce::ValueTree> trees;
    std::vector<Sound> sounds;

    int countLogs (const juce::String& text) const
    {
        // Matches the whole text, not a part of it, so a line with a reason appended would not be
        // counted.
        return (int)std::count_if (logs.begin(), logs.end(),
                                   [&] (const auto& l) { return l.second == text; });
    }

    int countErrors() const
    {
        return (int)std::count_if (logs.begin(), logs.end(),
                                   [] (const auto& l) { return l.first == logError; });
    }

    bool isLost() const { return countLogs ("lost connection") > 0; }

protected:
    void logMessage (int level, const juce::String& text) override { logs.emplace_back (level, text); }

    void audioReceived (std::unique_ptr<juce::AudioBuffer<float>> buffer, double sampleRate, int midiRoot,
                        bool restartSample) override
    {
        sounds.push_back ({std::move (buffer), sampleRate, midiRoot, restartSample});
    }

    void valueTreeReceived (const juce::ValueTree& tree) override { trees.push_back (tree); }
};

// Owns the agents made for incoming connections and keeps them after their connection is lost, so
// an index stays valid and a dropped agent's records can still be read.
class RecordingServer : public SvConnectionServer
{
public:
    // Stops the server while lock and agents still exist, since createConnectionObject() uses
    // both.
    ~RecordingServer() override { stop(); }

    // Counts agents ever created, including those whose connection has ended.
    int getNumAgents() const
    {
        const juce::ScopedLock sl (lock);
        return agents.size();
    }

    // Index 0 is the first connection accepted. The index must be below getNumAgents(), as
    // OwnedArray gives a null pointer outside its range. The reference outlives the lock: adding
    // agents may move the array's pointers but not the agents themselves.
    RecordingAgent& agent (int index) const
    {
        const juce::ScopedLock sl (lock);
        return *agents[index];
    }

protected:
    // The array keeps ownership and the caller gets a plain pointer, so the caller must not delete
    // it.
    SvConnectionAgent* createConnectionObject() override
    {
        const juce::ScopedLock sl (lock);
        return agents.add (new RecordingAgent());
    }

private:
    // Guards agents, so that a connection can be added while a test looks one up from another
    // thread.
    juce::CriticalSection lock;
    juce::OwnedArray<RecordingAgent> agents;
};

juce::MemoryBlock toBlock (const Bytes& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

// Puts the header for the payload's length in front of it. A one-byte payload gives 9 bytes: 8 of
// header, then the byte.
Bytes frame (const Bytes& payload)
{
    // The parentheses matter: they make a vector of frameHeaderSize zero bytes for
    // writeFrameHeader() to fill, where braces would make a single element of that value.
    Bytes result (dawlink::frameHeaderSize);
    dawlink::writeFrameHeader ((juce::uint32)payload.size(), result.data());
    result.insert (result.end(), payload.begin(), payload.end());
    return result;
}

// Encodes a tree as an unframed payload whose first byte is the kind, 0x02. Pass it through
// frame() before writing it to a raw socket.
Bytes treePayload (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    dawlink::encodeTreeMessage (tree, block);
    const auto* data = static_cast<const juce::uint8*> (block.getData());
    return Bytes (data, data + block.getSize());
}

// A short write counts as a failure, since the rest of the bytes is not sent again.
bool writeBytes (juce::StreamingSocket& socket, const Bytes& bytes)
{
    return socket.write (bytes.data(), (int)bytes.size()) == (int)bytes.size();
}

/** Reads exactly n bytes from a raw socket; fails rather than hangs when they do not come. */
bool readBytes (juce::StreamingSocket& socket, Bytes& bytes, size_t n)
{
    bytes.assign (n, 0);
    size_t done = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while (done < n && juce::Time::getMillisecondCounter() < deadline)
    {
        // Waits in slices of 50 ms so that the deadline is looked at even when nothing arrives.
        if (socket.waitUntilReady (true, 50) <= 0)
            continue;

        // Takes whatever is there without blocking for the rest. If 28 wanted bytes come as 19 and
        // then 9, done goes from 0 to 19 to 28.
        const auto got = socket.read (bytes.data() + done, (int)(n - done), false);

        // A socket that is ready but yields no bytes has been closed or has failed, so waiting
        // longer is pointless.
        if (got <= 0)
            return false;

        done += (size_t)got;
    }

    return done == n;
}

/** True once the peer has closed the raw socket's connection. */
bool peerCloses (juce::StreamingSocket& socket)
{
    // Pumps messages while polling, so that work the agent has queued for the message thread can
    // run in the meantime.
    return svtest::pumpMessagesUntil (
        [&]
        {
            // Zero means there is nothing to read yet. An error is negative and goes on to the
            // read, which then reports the end.
            if (socket.waitUntilReady (true, 0) == 0)
                return false;

            char scratch[256];
            // Bytes the peer sent before closing are thrown away, one buffer per poll, until the
            // read finds the end of the stream.
            return socket.read (scratch, sizeof (scratch), false) <= 0;
        });
}

/** A raw listener on a free loopback port, standing in for a peer that is not an agent. */
struct RawListener
{
    // Port 0 lets the system choose a free port, so parallel runs do not collide. The check is an
    // EXPECT because ASSERT macros cannot be used in a constructor.
    RawListener() { EXPECT_TRUE (socket.createListener (0, "127.0.0.1")); }

    std::unique_ptr<juce::StreamingSocket> accept()
    {
        // Blocks until a connection is there, so the agent must connect first. That works on one
        // thread because the system completes connections to a listening socket before they are
        // accepted.
        return std::unique_ptr<juce::StreamingSocket> (socket.waitForNextConnection());
    }
    int getPort() const { return socket.getBoundPort(); }

    juce::StreamingSocket socket;
};

//==============================================================================
/** A server agent and a client agent joined over loopback. */
class DawLinkConnection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (server.beginWaitingForSocket (0));
        ASSERT_GT (server.getBoundPort(), 0);
        ASSERT_TRUE (client.connectToSocket ("127.0.0.1", server.getBoundPort(), 5000));
        // Waits for both ends to report the connection, so tests start with nothing of it still
        // queued. The order of the conditions matters: agent (0) may only be asked for once the
        // count is 1.
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [this]
            {
                return client.countLogs ("connected") == 1 && server.getNumAgents() == 1 &&
                       server.agent (0).countLogs ("connected") == 1;
            }));
    }

    RecordingAgent& serverSide() { return server.agent (0); }

    // Declared before the client and so destroyed after it: the client disconnects while the
    // server still exists.
    RecordingServer server;
    RecordingAgent client;
};
} // namespace

//==============================================================================
TEST (DawLinkAgent, DispatchesPayloadsByKind)
{
    struct Case
    {
        const char* name;
        Bytes payload;
        int trees, sounds;
        std::vector<std::pair<int, juce::String>> logs;
    };

    // Two silent samples per channel. With 0 channels it makes a valid message without any sound
    // data, which must still be delivered.
    auto audio = [] (int channels)
    {
        juce::AudioBuffer<float> buffer (channels, 2);
        buffer.clear();
        juce::MemoryBlock block;
        dawlink::encodeAudioMessage (buffer, 48000.0, 62, false, block);
        const auto* data = static_cast<const juce::uint8*> (block.getData());
        return Bytes (data, data + block.getSize());
    };

    // The first byte selects the kind: 0x01 is audio and 0x02 a tree. Payloads of under two bytes
    // and unknown kinds are dropped without a log line, while a tree with an empty type is logged
    // at level 1.
    const Case cases[] = {
        {"empty", {}, 0, 0, {}},
        {"one byte, even a tree kind", {0x02}, 0, 0, {}},
        {"one byte of audio kind", {0x01}, 0, 0, {}},
        {"kind 0", {0x00, 0x00, 0x00, 0x00}, 0, 0, {}},
        {"kind 3", {0x03, 't', 0x00, 0x00, 0x00}, 0, 0, {}},
        {"kind 255", {0xff, 0x01}, 0, 0, {}},
        {"tree", treePayload (dawlink::makeRestartMessage()), 1, 0, {}},
        {"tree with an empty type", {0x02, 0x00, 0x00, 0x00}, 0, 0, {{1, "Invalid tree received"}}},
        {"audio", audio (2), 0, 1, {{0, "audio message rx"}}},
        {"empty audio", audio (0), 0, 1, {{0, "audio message rx"}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new agent for each case, so the records start empty. It is not connected: the payload
        // is handed straight to messageReceived(), and no "connected" line gets into logs.
        RecordingAgent agent;
        agent.messageReceived (toBlock (c.payload));

        EXPECT_EQ ((int)agent.trees.size(), c.trees);
        EXPECT_EQ ((int)agent.sounds.size(), c.sounds);
        EXPECT_EQ (agent.logs, c.logs);
    }
}

TEST (DawLinkAgent, MalformedPayloadIsLoggedAsAnError)
{
    RecordingAgent agent;
    agent.messageReceived (toBlock ({0x02, 't', 0x00, 0x05, 0x01, 0x01, 0x01}));
    agent.messageReceived (toBlock ({0x01, 'a', 0x00, 0x00, 0x00, 0xff}));

    // Nothing half-read may be handed on: a payload that fails to decode produces a log line but
    // no callback.
    EXPECT_TRUE (agent.trees.empty());
    EXPECT_TRUE (agent.sounds.empty());
    EXPECT_EQ (agent.countLogs ("Invalid tree received"), 1);
    EXPECT_EQ (agent.countErrors(), 3); // the tree's two lines and the audio's reason
}

TEST (DawLinkAgent, RefusesHostsOtherThanLoopback)
{
    RecordingServer server;
    // A real listener on the port makes sure the refusals below come from the host name and not
    // from a port nobody listens on.
    ASSERT_TRUE (server.beginWaitingForSocket (0));

    RecordingAgent agent;
    EXPECT_FALSE (agent.connectToSocket ("0.0.0.0", server.getBoundPort(), 1000));
    EXPECT_FALSE (agent.connectToSocket ("example.invalid", server.getBoundPort(), 1000));
    EXPECT_FALSE (agent.isConnected());

    EXPECT_TRUE (agent.connectToSocket ("localhost", server.getBoundPort(), 5000));
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return server.getNumAgents() == 1; }));
}

//==============================================================================
TEST (DawLinkWire, FramesAreHeaderLengthAndPayload)
{
    RawListener listener;
    RecordingAgent agent;
    ASSERT_TRUE (agent.connectToSocket ("127.0.0.1", listener.getPort(), 5000));
    auto peer = listener.accept();
    ASSERT_NE (peer, nullptr);

    ASSERT_TRUE (agent.sendValueTree (dawlink::makeRestartMessage()));
    ASSERT_TRUE (agent.sendMessage (toBlock ({0x07})));

    Bytes received;
    // The restart payload is 11 bytes: the kind, seven letters, a terminating zero and two zero
    // counts. With the 8-byte header that is 19, and the one-byte message makes 9.
    ASSERT_TRUE (readBytes (*peer, received, 19 + 9));
    // Written out as literal bytes instead of built with frame(), so a change to the header that
    // both sides share would still fail here. The length is little-endian: 0b 00 00 00 is 11.
    EXPECT_EQ (received,
               (Bytes{0x2c, 0x9e, 0xb4, 0xf2, 0x0b, 0x00, 0x00, 0x00, 0x02, 'r',  'e',  's',  't',  'a',
                      'r',  't',  0x00, 0x00, 0x00, 0x2c, 0x9e, 0xb4, 0xf2, 0x01, 0x00, 0x00, 0x00, 0x07}));
}

TEST (DawLinkWire, ReassemblesFramesHoweverTheBytesArrive)
{
    RawListener listener;
    RecordingAgent agent;
    ASSERT_TRUE (agent.connectToSocket ("127.0.0.1", listener.getPort(), 5000));
    auto peer = listener.accept();
    ASSERT_NE (peer, nullptr);

    // Two frames in one write, an empty frame, then one frame a byte at a time.
    auto first = frame (treePayload (dawlink::makePluginStartedMessage()));
    const auto second = frame (treePayload (dawlink::makeSeekMessage (42, false)));
    const auto empty = frame ({});
    first.insert (first.end(), second.begin(), second.end());
    first.insert (first.end(), empty.begin(), empty.end());
    ASSERT_TRUE (writeBytes (*peer, first));

    // Splits the header as well as the payload, so the reader has to keep a partial header between
    // reads.
    for (auto byte : frame (treePayload (dawlink::makeRestartMessage())))
        ASSERT_TRUE (writeBytes (*peer, {byte}));

    // Four frames were written but three trees are expected: the empty frame yields no callback
    // and must not end the connection.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return agent.trees.size() == 3; }));
    EXPECT_EQ (agent.trees[0].getType(), dawlink::ids::pluginStarted);
    EXPECT_EQ ((int)agent.trees[1][dawlink::ids::pos], 42);
    EXPECT_EQ (agent.trees[2].getType(), dawlink::ids::restart);
    EXPECT_EQ (agent.countErrors(), 0);
    EXPECT_TRUE (agent.isConnected());
}

//==============================================================================
TEST_F (DawLinkConnection, CarriesEveryMessageBothWays)
{
    dawlink::ClientState clientState;
    clientState.isPlaying = true;
    clientState.gain = 0.5f;

    juce::AudioBuffer<float> sound (2, 1000);

    // Scales the ramp by channel so that swapped channels show: sample 500 is 0.5 in channel 0 and
    // 1.0 in channel 1.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < sound.getNumSamples(); ++i)
            sound.setSample (ch, i, (float)(ch + 1) * (float)i / 1000.0f);

    juce::MemoryBlock audio;
    dawlink::encodeAudioMessage (sound, 44100.0, 64, true, audio);

    ASSERT_TRUE (client.sendMessage (audio));
    ASSERT_TRUE (client.sendValueTree (dawlink::makeClientStateMessage (clientState)));
    ASSERT_TRUE (client.sendValueTree (dawlink::makeRestartMessage()));
    ASSERT_TRUE (client.sendValueTree (dawlink::makeSeekMessage (1234, true)));

    auto& plugin = serverSide();
    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([&] { return plugin.trees.size() == 3 && plugin.sounds.size() == 1; }));

    const auto& received = plugin.sounds[0];
    EXPECT_EQ (received.sampleRate, 44100.0);
    EXPECT_EQ (received.midiRoot, 64);
    EXPECT_TRUE (received.restartSample);
    ASSERT_EQ (received.buffer->getNumChannels(), 2);
    ASSERT_EQ (received.buffer->getNumSamples(), 1000);

    // Steps of 111 reach 999, so the first and the last sample are both compared.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; i += 111)
            EXPECT_EQ (received.buffer->getSample (ch, i), sound.getSample (ch, i));

    EXPECT_EQ (plugin.trees[0].getType(), dawlink::ids::clientState);
    EXPECT_TRUE (dawlink::readClientStateMessage (plugin.trees[0]).isPlaying);
    EXPECT_EQ (dawlink::readClientStateMessage (plugin.trees[0]).gain, 0.5f);
    EXPECT_EQ (plugin.trees[1].getType(), dawlink::ids::restart);
    EXPECT_EQ ((int)plugin.trees[2][dawlink::ids::pos], 1234);
    EXPECT_TRUE ((bool)plugin.trees[2][dawlink::ids::resetBeatOffset]);

    dawlink::ServerState serverState;
    serverState.pluginHostDescription = "Test Host";
    serverState.tempo = 133.0;
    serverState.transportState = 2;

    ASSERT_TRUE (plugin.sendValueTree (dawlink::writeServerState (serverState)));
    ASSERT_TRUE (plugin.sendValueTree (dawlink::makePositionReport (99, 0.75)));
    ASSERT_TRUE (plugin.sendMessage (audio));

    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([&] { return client.trees.size() == 2 && client.sounds.size() == 1; }));

    const auto state = dawlink::readServerState (client.trees[0]);
    EXPECT_EQ (state.pluginHostDescription, "Test Host");
    EXPECT_EQ (state.tempo, 133.0);
    EXPECT_EQ (state.transportState, 2);
    // The test does not set version, so the 2 comes from the state's own default or its encoding.
    EXPECT_EQ (state.version, 2);
    EXPECT_EQ ((int)client.trees[1][dawlink::ids::pos], 99);
    EXPECT_EQ ((double)client.trees[1][dawlink::ids::peak], 0.75);

    EXPECT_EQ (client.countErrors() + plugin.countErrors(), 0);
}

TEST_F (DawLinkConnection, ASoundLargerThanTheSocketBuffersGoesThroughAfterTheLinkHasTalked)
{
    // The application sends its previews once the plug-in's first server state has arrived, so
    // the sender's socket has been read from by then; ten seconds of stereo are several megabytes.
    auto& plugin = serverSide();
    ASSERT_TRUE (plugin.sendValueTree (dawlink::writeServerState ({})));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return client.trees.size() == 1; }));

    juce::AudioBuffer<float> sound (2, 10 * 44100);

    // The pattern differs between channels and along the sound, so lost or shifted data shows. The
    // last sample of channel 1 has i = 440999: 3086994 modulo 1000 is 994, giving 0.994.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < sound.getNumSamples(); ++i)
            sound.setSample (ch, i, (float)((i * 7 + ch) % 1000) / 1000.0f);

    juce::MemoryBlock audio;
    dawlink::encodeAudioMessage (sound, 44100.0, 60, false, audio);
    ASSERT_GT (audio.getSize(), (size_t)3000000);

    // The receiver takes the bytes on the message thread, so the send runs beside it.
    std::atomic<int> sent{-1};
    // The value stays -1 while the send is running, then becomes 1 for success or 0 for failure.
    std::thread sender ([&] { sent = client.sendMessage (audio) ? 1 : 0; });

    const auto arrived = svtest::pumpMessagesUntil ([&] { return plugin.sounds.size() == 1 && sent >= 0; });
    // Joined before the ASSERT below, which may return early: destroying a thread that is still
    // joinable ends the process.
    sender.join();

    ASSERT_TRUE (arrived);
    EXPECT_EQ (sent.load(), 1);
    ASSERT_EQ (plugin.sounds[0].buffer->getNumSamples(), sound.getNumSamples());
    EXPECT_EQ (plugin.sounds[0].buffer->getSample (1, sound.getNumSamples() - 1),
               sound.getSample (1, sound.getNumSamples() - 1));
}

TEST_F (DawLinkConnection, AnnouncementIsOneMessageThenTheConnectionEnds)
{
    ASSERT_TRUE (client.sendValueTree (dawlink::makePluginStartedMessage()));
    // Disconnects straight after the send, without pumping: a message already accepted for sending
    // must still reach the peer, ahead of the loss.
    client.disconnect();

    auto& application = serverSide();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return application.isLost(); }));
    ASSERT_EQ (application.trees.size(), 1u);
    EXPECT_EQ (application.trees[0].getType(), dawlink::ids::pluginStarted);
    EXPECT_FALSE (application.isConnected());

    // The side that disconnected hears nothing more of it.
    svtest::deliverPendingMessages();
    EXPECT_FALSE (client.isLost());
}

TEST_F (DawLinkConnection, NothingIsDeliveredAfterDisconnect)
{
    ASSERT_TRUE (client.sendValueTree (dawlink::makeRestartMessage()));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return serverSide().trees.size() == 1; }));

    ASSERT_TRUE (client.sendValueTree (dawlink::makeRestartMessage()));
    client.disconnect(); // the peer's reply or loss may already be queued: none of it arrives
    serverSide().disconnect();
    // Nothing is expected, so there is no condition to wait for; 200 ms gives a stray callback
    // time to show itself.
    svtest::pumpMessagesFor (200);

    EXPECT_EQ (serverSide().trees.size(), 1u);
    EXPECT_FALSE (serverSide().isLost());
    EXPECT_FALSE (client.isLost());
    EXPECT_FALSE (client.sendValueTree (dawlink::makeRestartMessage()));
}

TEST_F (DawLinkConnection, InvalidTreeKeepsTheConnection)
{
    ASSERT_TRUE (client.sendMessage (toBlock ({0x02, 0x00, 0x00, 0x00})));
    // Sent after the invalid tree on the same connection, so once it arrives the earlier message
    // has been dealt with and its log line can be checked.
    ASSERT_TRUE (client.sendValueTree (dawlink::makeRestartMessage()));

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return serverSide().trees.size() == 1; }));
    EXPECT_EQ (serverSide().countLogs ("Invalid tree received"), 1);
    EXPECT_FALSE (serverSide().isLost());
    EXPECT_TRUE (serverSide().isConnected());
}

TEST_F (DawLinkConnection, ReceiverThatFallsBehindHoldsTheSenderBack)
{
    // While the message thread takes nothing, the reader stops reading once a maximal payload's
    // worth is waiting, so the peer's sends block instead of the receiver's memory growing.
    juce::AudioBuffer<float> sound (2, 3'000'000);
    sound.clear();
    juce::MemoryBlock audio;
    dawlink::encodeAudioMessage (sound, 44100.0, 60, false, audio);

    // The division gives how many whole messages fit in one maximal payload, and four more go
    // beyond what may wait. If the cap were four messages' worth, eight would be sent.
    const int numMessages = (int)(dawlink::limits::maxPayloadSize / audio.getSize()) + 4;
    std::atomic<int> numSent{0};
    std::thread sender (
        [&]
        {
            for (int i = 0; i < numMessages; ++i)
                if (client.sendMessage (audio))
                    ++numSent;
        });

    // Sleeps without pumping. This is the message thread, so the receiver's callbacks stand still
    // for these two seconds.
    juce::Thread::sleep (2000);
    EXPECT_LT (numSent.load(), numMessages);

    // Pumping lets the reader go on, and the blocked sends finish: held back must not mean lost.
    // The limit is a full minute because of the amount of data.
    EXPECT_TRUE (
        svtest::pumpMessagesUntil ([&] { return (int)serverSide().sounds.size() == numMessages; }, 60000));
    sender.join();
    EXPECT_EQ (numSent.load(), numMessages);
}

TEST_F (DawLinkConnection, PeerSendingGarbageIsDroppedWhileOthersCarryOn)
{
    struct Case
    {
        const char* name;
        Bytes stream;
    };

    // Announces size bytes but adds only the few in rest. The agent must therefore refuse on the
    // header and kind byte alone, as the announced payload does not come.
    auto header = [] (juce::uint32 size, std::initializer_list<juce::uint8> rest)
    {
        Bytes bytes (dawlink::frameHeaderSize);
        dawlink::writeFrameHeader (size, bytes.data());
        bytes.insert (bytes.end(), rest.begin(), rest.end());
        return bytes;
    };

    const Case cases[] = {
        {"text instead of frames",
         {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n'}},
        {"length of 4 GB", header (0xffffffffu, {0x01})},
        {"length one past the cap", header (dawlink::limits::maxPayloadSize + 1, {0x01})},
        {"value-tree message past its cap", header (dawlink::limits::maxTreeMessageSize + 1, {0x02})},
        {"broken tree", frame ({0x02, 't', 0x00, 0x04, 0xff, 0xff, 0xff, 0x7f})},
        {"tree nested too deeply",
         []
         {
             Bytes payload{0x02};

             // Each round adds a node named "t" with no properties and one child. The loop runs
             // maxTreeDepth + 1 times, and the leaf after it lies one level deeper still.
             for (int i = 0; i <= dawlink::limits::maxTreeDepth; ++i)
                 payload.insert (payload.end(), {'t', 0x00, 0x00, 0x01, 0x01});

             payload.insert (payload.end(), {'l', 0x00, 0x00, 0x00});
             return frame (payload);
         }()},
        {"audio whose counts exceed its bytes",
         []
         {
             juce::ValueTree tree ("audio");
             tree.setProperty ("channels", 64, nullptr);
             // 64 channels of 2^30 samples are 2^36 samples, which a 32-bit product would wrap to
             // 0 and so accept. The size check needs wider arithmetic or a division.
             tree.setProperty ("samples", 1 << 30, nullptr);
             auto payload = treePayload (tree);
             // Turns the encoded tree into an audio message by changing its kind byte; no sample
             // data follows it.
             payload[0] = 0x01;
             return frame (payload);
         }()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Taken before connecting: agents are not removed, so the current count is the index the
        // next one will get.
        const auto agentIndex = server.getNumAgents();

        juce::StreamingSocket garbage;
        ASSERT_TRUE (garbage.connect ("127.0.0.1", server.getBoundPort(), 5000));
        // Waits for the agent to exist before writing, so that agent (agentIndex) below is valid.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return server.getNumAgents() == agentIndex + 1; }));
        ASSERT_TRUE (writeBytes (garbage, c.stream));

        EXPECT_TRUE (peerCloses (garbage));
        auto& dropped = server.agent (agentIndex);
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return dropped.isLost(); }));
        EXPECT_GE (dropped.countErrors(), 1);
        EXPECT_TRUE (dropped.trees.empty());
        EXPECT_TRUE (dropped.sounds.empty());

        // The well-behaved connection is unaffected.
        const auto before = serverSide().trees.size();
        ASSERT_TRUE (client.sendValueTree (dawlink::makeRestartMessage()));
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return serverSide().trees.size() == before + 1; }));
        EXPECT_FALSE (serverSide().isLost());
    }

    // And the server still takes new connections.
    RecordingAgent late;
    ASSERT_TRUE (late.connectToSocket ("127.0.0.1", server.getBoundPort(), 5000));
    ASSERT_TRUE (late.sendValueTree (dawlink::makePluginStartedMessage()));
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            // The agents are the fixture's client, one for each of the seven cases and the late
            // one: 7 + 2 = 9, so the last index is 8.
            return server.getNumAgents() == (int)std::size (cases) + 2 &&
                   server.agent (server.getNumAgents() - 1).trees.size() == 1;
        }));
}

TEST (DawLinkWire, ClientDropsAServerSendingGarbage)
{
    RawListener listener;
    RecordingAgent agent;
    ASSERT_TRUE (agent.connectToSocket ("127.0.0.1", listener.getPort(), 5000));
    auto peer = listener.accept();
    ASSERT_NE (peer, nullptr);

    // As long as a whole header, but its first four bytes are not those that begin a frame.
    ASSERT_TRUE (writeBytes (*peer, {0xde, 0xad, 0xbe, 0xef, 0xff, 0xff, 0xff, 0x7f}));

    EXPECT_TRUE (peerCloses (*peer));
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return agent.isLost(); }));
    EXPECT_FALSE (agent.isConnected());
    EXPECT_FALSE (agent.sendValueTree (dawlink::makeRestartMessage()));
}

TEST (DawLinkWire, SendingToAClosedPeerFailsInsteadOfEndingTheProcess)
{
    // Once the peer has answered with a reset, a plain send() raises SIGPIPE and ends this test
    // program. Whether a send gets there before the agent's reader notices the close is a race,
    // so the scene is played several times.
    juce::MemoryBlock payload (65536, true);
    // The rest is zeros; the kind byte makes it look like a tree message to the sending side.
    payload[0] = 0x02;

    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE (round);
        RawListener listener;
        RecordingAgent agent;
        ASSERT_TRUE (agent.connectToSocket ("127.0.0.1", listener.getPort(), 5000));
        auto peer = listener.accept();
        ASSERT_NE (peer, nullptr);
        // Closes the peer's socket at once, without reading anything.
        peer.reset();

        bool failed = false;

        // The first sends may succeed, because the system accepts bytes before the peer's answer
        // is back. So it tries up to 200 times, about 13 MB, and stops at the first failure.
        for (int attempt = 0; attempt < 200 && !failed; ++attempt)
            failed = !agent.sendMessage (payload);

        EXPECT_TRUE (failed);
        // The failed send does not replace the loss report: the agent must still log it.
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return agent.isLost(); }));
    }
}
