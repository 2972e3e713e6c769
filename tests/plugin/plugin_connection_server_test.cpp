// The connection server and its agents on their own, with a recording command handler in place
// of the processor: which client each command comes from, what it carries, and when a client is
// released.

#include "plugin_test_support.h"

#include <sv_plugin_command_handler.h>
#include <sv_plugin_connection_server.h>

#include <gtest/gtest.h>

#include <algorithm>

using plugintest::pumpUntil;
using plugintest::RecordingClient;

namespace
{
/** Records every command with the agent it came from. */
class RecordingHandler : public SvPluginCommandHandler
{
public:
    // One call as the handler saw it, reduced to values that can be compared after the call's
    // arguments are gone.
    struct Command
    {
        juce::String name;
        // Used for identity only: the tests compare this pointer and never dereference it, since a
        // record can outlast the agent it names.
        SvServerAgent* agent = nullptr;
        juce::var value; // what the command carried, in a form easy to compare
    };

    dawlink::ServerState getServerState() const override { return state; }

    // The buffer is owned by this call and freed on return, so only its length and first sample
    // are kept. A null buffer is recorded as -1 samples and an empty one as 0, both with a first
    // sample of 0.0.
    void setAudio (std::unique_ptr<juce::AudioBuffer<float>> buffer, SvServerAgent* sender, double sampleRate,
                   int midiRoot, bool restartSample) override
    {
        const auto samples = buffer != nullptr ? buffer->getNumSamples() : -1;
        const auto first = buffer != nullptr && samples > 0 ? (double)buffer->getSample (0, 0) : 0.0;
        record ("setAudio", sender,
                juce::Array<juce::var>{samples, first, sampleRate, midiRoot, restartSample});
    }

    void applyClientState (SvServerAgent* sender, const dawlink::ClientState& clientState) override
    {
        record (
            "applyClientState", sender,
            juce::Array<juce::var>{clientState.isPlaying, clientState.isLooping, (double)clientState.gain});
    }

    void restartPlayback (SvServerAgent* sender) override { record ("restartPlayback", sender, {}); }

    void setPlaybackPosition (SvServerAgent* sender, int position, bool resetBeatOffset) override
    {
        record ("setPlaybackPosition", sender, juce::Array<juce::var>{position, resetBeatOffset});
    }

    void releaseAgent (SvServerAgent* agent) override { record ("releaseAgent", agent, {}); }

    // Returns copies in order of arrival, so a result stays valid while later commands make the
    // vector grow. Tests take a new result whenever they need to see newer commands.
    std::vector<Command> named (const juce::String& name) const
    {
        std::vector<Command> result;

        for (auto& command : commands)
            if (command.name == name)
                result.push_back (command);

        return result;
    }

    dawlink::ServerState state;
    std::vector<Command> commands;

private:
    // The command list has no lock, so every command has to arrive on the message thread, where
    // the tests also read it. The check names the offending command.
    void record (const char* name, SvServerAgent* agent, juce::var value)
    {
        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread()) << name;
        commands.push_back ({name, agent, std::move (value)});
    }
};

class ConnectionServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = std::make_unique<ConnectionServer> (handler);
        ASSERT_TRUE (server->start());
        ASSERT_TRUE (server->isListening());
        ASSERT_GT (server->getBoundPort(), 0);
    }

    void TearDown() override
    {
        // The server goes first: it reports its remaining agents to the handler while it shuts
        // down, and the handler is a fixture member that is still alive at this point.
        server = nullptr;
        clients.clear();
    }

    RecordingClient& connectClient()
    {
        clients.push_back (std::make_unique<RecordingClient>());
        auto& client = *clients.back();
        EXPECT_TRUE (client.connectToSocket ("127.0.0.1", server->getBoundPort(), 2000));
        // The server should hold one agent for each client made so far. This works only while no
        // earlier client has disconnected, because lost clients stay in the vector but not in the
        // server's count.
        const auto expected = (int)clients.size();
        EXPECT_TRUE (pumpUntil ([this, expected] { return server->getNumAgents() == expected; }));
        return client;
    }

    /** Sends audio and returns the agent the handler heard it from. */
    SvServerAgent* sendAudio (RecordingClient& client, float value)
    {
        // The count taken before sending tells the new command from earlier ones. The last entry
        // belongs to this client only if no other client has audio under way, so calls are made
        // one after another. Returns null if the message never arrives.
        const auto before = handler.named ("setAudio").size();
        juce::MemoryBlock block;
        dawlink::encodeAudioMessage (*plugintest::makeConstantAudio (100, value), 48000.0, 64, true, block);
        EXPECT_TRUE (client.sendMessage (block));

        if (!pumpUntil ([&] { return handler.named ("setAudio").size() > before; }))
            return nullptr;

        return handler.named ("setAudio").back().agent;
    }

    // Declared before the server so that it is destroyed after it; the server calls into it until
    // the end.
    RecordingHandler handler;
    std::unique_ptr<ConnectionServer> server;
    std::vector<std::unique_ptr<RecordingClient>> clients;
};
} // namespace

TEST_F (ConnectionServerTest, HandsEveryClientMessageToTheHandlerWithItsSender)
{
    auto& first = connectClient();
    auto& second = connectClient();

    // Each call waits for its own command, so the first client's audio is certain to be recorded
    // ahead of the second's.
    auto* firstAgent = sendAudio (first, 0.5f);
    auto* secondAgent = sendAudio (second, 0.25f);
    ASSERT_NE (firstAgent, nullptr);
    ASSERT_NE (secondAgent, nullptr);
    EXPECT_NE (firstAgent, secondAgent) << "each connection has an agent of its own";
    EXPECT_TRUE (server->contains (firstAgent) && server->contains (secondAgent));

    const auto audio = handler.named ("setAudio");
    ASSERT_EQ (audio.size(), 2u);
    // The sample values 0.5 and 0.25 are exact in binary, so they survive encoding and the
    // widening to double and can be compared for equality.
    EXPECT_TRUE (audio[0].value == juce::var (juce::Array<juce::var>{100, 0.5, 48000.0, 64, true}));
    EXPECT_TRUE (audio[1].value == juce::var (juce::Array<juce::var>{100, 0.25, 48000.0, 64, true}));

    // The handler decides what a sender may do: the server passes on every command as it is.
    // Messages of different connections may arrive in any order.
    dawlink::ClientState state;
    state.isPlaying = true;
    state.isLooping = true;
    state.gain = 0.5f;
    ASSERT_TRUE (second.sendValueTree (dawlink::makeClientStateMessage (state)));
    ASSERT_TRUE (first.sendValueTree (dawlink::makeRestartMessage()));
    ASSERT_TRUE (first.sendValueTree (dawlink::makeSeekMessage (1234, true)));

    // Two audio commands from before plus the three just sent.
    ASSERT_TRUE (pumpUntil ([this] { return handler.commands.size() == 5; }));

    const struct
    {
        const char* name;
        SvServerAgent* agent;
        juce::var value;
    } expected[] = {
        {"applyClientState", secondAgent, juce::Array<juce::var>{true, true, 0.5}},
        {"restartPlayback", firstAgent, {}},
        {"setPlaybackPosition", firstAgent, juce::Array<juce::var>{1234, true}},
    };

    for (auto& command : expected)
    {
        SCOPED_TRACE (command.name);
        const auto received = handler.named (command.name);
        ASSERT_EQ (received.size(), 1u);
        EXPECT_EQ (received[0].agent, command.agent);
        EXPECT_TRUE (received[0].value == command.value) << received[0].value.toString();
    }

    // One connection's messages keep their order.
    EXPECT_LT (std::find_if (handler.commands.begin(), handler.commands.end(),
                             [] (auto& c) { return c.name == "restartPlayback"; }),
               std::find_if (handler.commands.begin(), handler.commands.end(),
                             [] (auto& c) { return c.name == "setPlaybackPosition"; }));

    EXPECT_TRUE (handler.named ("releaseAgent").empty());
}

TEST_F (ConnectionServerTest, EveryClientGetsTheHandlersServerState)
{
    // Filled in before the client connects, so even the first state it receives carries these
    // values.
    handler.state.computerName = "recording handler";
    handler.state.pluginHostDescription = "no host";
    handler.state.tempo = 97.5;
    handler.state.transportState = 3;
    handler.state.version = dawlink::protocolVersion;

    auto& client = connectClient();
    ASSERT_TRUE (pumpUntil ([&] { return client.count (dawlink::ids::serverState) >= 1; }, 10000));

    const auto state = dawlink::readServerState (client.received (dawlink::ids::serverState).back());
    EXPECT_EQ (state.computerName, "recording handler");
    EXPECT_EQ (state.pluginHostDescription, "no host");
    EXPECT_DOUBLE_EQ (state.tempo, 97.5);
    EXPECT_EQ (state.transportState, 3);
    EXPECT_EQ (state.version, dawlink::protocolVersion);
}

TEST_F (ConnectionServerTest, ReleasesALostClientOnceAndTheRestWhenTheServerGoes)
{
    auto& first = connectClient();
    auto& second = connectClient();
    // Sending audio is how the test learns which agent belongs to which client.
    auto* firstAgent = sendAudio (first, 0.5f);
    auto* secondAgent = sendAudio (second, 0.5f);
    ASSERT_NE (firstAgent, nullptr);
    ASSERT_NE (secondAgent, nullptr);

    first.disconnect();
    ASSERT_TRUE (pumpUntil ([this] { return server->getNumAgents() == 1; }));
    ASSERT_TRUE (pumpUntil ([this] { return !handler.named ("releaseAgent").empty(); }));

    // Once the loss has been handled, nothing more is heard of that client.
    plugintest::pumpFor (200);
    // A second report for the same agent would have arrived during the wait and made this list
    // longer.
    auto released = handler.named ("releaseAgent");
    ASSERT_EQ (released.size(), 1u);
    EXPECT_EQ (released[0].agent, firstAgent);
    EXPECT_FALSE (server->contains (firstAgent));
    EXPECT_TRUE (server->contains (secondAgent));

    // The server tells the handler about every client still connected before it goes.
    server = nullptr;
    released = handler.named ("releaseAgent");
    // Two in total, not three: the agent lost earlier must not be reported again when the server
    // shuts down.
    ASSERT_EQ (released.size(), 2u);
    EXPECT_EQ (released[1].agent, secondAgent);

    // Gives anything still queued from the destroyed server a chance to run; none of it may reach
    // the handler.
    plugintest::pumpFor (200);
    EXPECT_EQ (handler.named ("releaseAgent").size(), 2u);
}
