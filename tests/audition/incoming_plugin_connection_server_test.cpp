/*
 * Drives a plug-in connection server over real loopback sockets and checks how it treats frames,
 * bad bytes and too many clients. The fixture reserves a port, puts it into the environment
 * variable and only then builds the server, which takes its port from there. Clients write raw
 * frames; for a plug-in's start announcement the server posts a message on the bus, where a
 * handler counts it. The tests pump messages while they wait for that count or for the number of
 * open connections. The last tests use no fixture and cover the choice of port and a port already
 * in use.
 */
#include <audition/sv_incoming_plugin_connection_server.h>
#include <common/sv_reserved_ports.h>
#include <common/sv_scoped_environment.h>
#include <common/sv_test_support.h>
#include <daw_link/sv_daw_link_messages.h>

#include <cstdlib>

namespace
{
/** Sets SONIVAULT_ANNOUNCE_PORT for the life of the object, then gives back the test program's
    own port, which the later tests' servers take. */
class ScopedPortVariable
{
public:
    explicit ScopedPortVariable (const juce::String& value)
        : variable (IncomingPluginConnectionServer::portVariableName, value)
    {
    }

private:
    svtest::ScopedEnvironmentVariable variable;
};

juce::MemoryBlock frame (const juce::MemoryBlock& payload)
{
    juce::MemoryBlock bytes (dawlink::frameHeaderSize);
    dawlink::writeFrameHeader ((juce::uint32)payload.getSize(), static_cast<juce::uint8*> (bytes.getData()));
    bytes.append (payload.getData(), payload.getSize());
    return bytes;
}

juce::MemoryBlock treeFrame (const juce::ValueTree& tree)
{
    juce::MemoryBlock payload;
    dawlink::encodeTreeMessage (tree, payload);
    return frame (payload);
}

juce::MemoryBlock announcement()
{
    return treeFrame (dawlink::makePluginStartedMessage());
}

/** A plug-in's side of the announcement, as raw bytes on a socket. */
class TestClient
{
public:
    // Connected only means that the system completed the connection; the server may still refuse
    // it afterwards, which waitUntilClosedByServer() shows.
    explicit TestClient (int port) { connected = socket.connect ("127.0.0.1", port, 5000); }

    bool send (const juce::MemoryBlock& bytes)
    {
        return socket.write (bytes.getData(), (int)bytes.getSize()) == (int)bytes.getSize();
    }

    /** Whether the server closed the connection (within a generous limit). */
    bool waitUntilClosedByServer()
    {
        for (int attempt = 0; attempt < 200; ++attempt)
        {
            // A closed connection also counts as readable, and the read then gives 0, or less on
            // an error. A byte received gives 1, so an answer from the server counts as "not
            // closed".
            if (socket.waitUntilReady (true, 100) == 1)
            {
                char byte;
                return socket.read (&byte, 1, false) <= 0;
            }

            // This is the message thread, so work the server leaves to it can run only during
            // these short turns.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        return false;
    }

    void close() { socket.close(); }

    juce::StreamingSocket socket;
    bool connected = false;
};

class IncomingServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = std::make_unique<IncomingPluginConnectionServer> (bus);
        ASSERT_TRUE (server->isListening());
        ASSERT_EQ (server->getBoundPort(), port);
    }

    void TearDown() override { server.reset(); }

    bool waitForAnnouncements (int count)
    {
        return svtest::pumpMessagesUntil ([&] { return numAnnouncements >= count; });
    }

    bool waitForNoConnections()
    {
        return svtest::pumpMessagesUntil ([&] { return server->getNumConnections() == 0; });
    }

    // Held until the fixture goes, so that no other test run's connection takes it first.
    const svtest::ReservedLoopbackPorts reservedPort{1};
    // Members are built in this order: the port is reserved, then put into the variable, and
    // SetUp() makes the server last. Moving these lines would break that chain.
    const int port = reservedPort.getPorts()[0];
    ScopedPortVariable portVariable{juce::String (port)};
    SimpleMessageManager bus;
    int numAnnouncements = 0;
    SimpleHandlerNoContent<IncomingPluginConnectionServer::PluginStartedMessage> handler{
        bus, [this] { ++numAnnouncements; }};
    std::unique_ptr<IncomingPluginConnectionServer> server;
};
} // namespace

//==============================================================================
TEST_F (IncomingServerTest, EachAnnouncementPostsOneMessage)
{
    {
        TestClient client (port);
        ASSERT_TRUE (client.connected);
        ASSERT_TRUE (client.send (announcement()));
        ASSERT_TRUE (waitForAnnouncements (1));
    }

    // Properties are not read; two in a row count twice.
    {
        TestClient client (port);
        ASSERT_TRUE (client.connected);
        ASSERT_TRUE (
            client.send (treeFrame (juce::ValueTree (dawlink::ids::pluginStarted, {{"instance", 7}}))));
        ASSERT_TRUE (client.send (announcement()));
        ASSERT_TRUE (waitForAnnouncements (3));
    }

    EXPECT_TRUE (waitForNoConnections());
    // Extra time for a surplus announcement to show up; 1 from the first client and 2 from the
    // second make 3.
    svtest::pumpMessagesFor (100);
    EXPECT_EQ (numAnnouncements, 3);
}

TEST_F (IncomingServerTest, OtherMessagesAreIgnoredAndTheConnectionKept)
{
    TestClient client (port);
    ASSERT_TRUE (client.connected);

    juce::MemoryBlock audio;
    juce::AudioBuffer<float> sound (1, 4);
    sound.clear();
    dawlink::encodeAudioMessage (sound, 44100.0, 60, false, audio);

    ASSERT_TRUE (client.send (treeFrame (dawlink::makeRestartMessage())));
    ASSERT_TRUE (client.send (frame (audio)));
    ASSERT_TRUE (client.send (announcement())); // the marker: everything before it was handled

    ASSERT_TRUE (waitForAnnouncements (1));
    svtest::pumpMessagesFor (100);
    EXPECT_EQ (numAnnouncements, 1);
    EXPECT_EQ (server->getNumConnections(), 1);
}

TEST_F (IncomingServerTest, AClientThatSendsNothingLeavesNothingBehind)
{
    {
        TestClient client (port);
        ASSERT_TRUE (client.connected);
        // The server must have counted the connection before the client leaves; otherwise the wait
        // for 0 below could succeed at once and prove nothing.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return server->getNumConnections() == 1; }));
    }

    EXPECT_TRUE (waitForNoConnections());
    EXPECT_EQ (numAnnouncements, 0);
}

TEST_F (IncomingServerTest, MalformedFramesDropTheConnectionAndTheServerKeepsServing)
{
    const auto header = [] (juce::uint32 number, juce::uint32 size)
    {
        // Written by hand, low byte first, so that sizes no real frame has can be sent: 0x12345678
        // becomes 78 56 34 12.
        juce::MemoryBlock bytes (8);
        auto* p = static_cast<juce::uint8*> (bytes.getData());

        for (int i = 0; i < 4; ++i)
        {
            p[i] = (juce::uint8) (number >> (8 * i));
            p[4 + i] = (juce::uint8) (size >> (8 * i));
        }

        return bytes;
    };

    juce::MemoryBlock badTree;
    // One leading byte, 13 letters, their closing zero and the count make 16; the length is given
    // because of the zero inside. The frame around it is valid, so only decoding the tree can
    // fail.
    badTree.append ("\x02"
                    "pluginStarted\0\x05",
                    16); // a property count with no properties

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };

    // The two size cases send a correct header number and no payload, so the size alone must end
    // the connection.
    const Case cases[] = {
        {"wrong header number", header (0x12345678u, 4)},
        {"text instead of a frame", juce::MemoryBlock ("GET / HTTP/1.1\r\n\r\n", 18)},
        {"oversized frame", header (dawlink::headerNumber, 0xfffffff0u)},
        {"frame just over the limit", header (dawlink::headerNumber, dawlink::limits::maxPayloadSize + 1)},
        {"truncated tree", frame (badTree)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        TestClient bad (port);
        ASSERT_TRUE (bad.connected);
        ASSERT_TRUE (bad.send (c.bytes));
        EXPECT_TRUE (bad.waitUntilClosedByServer());
        EXPECT_TRUE (waitForNoConnections());
    }

    EXPECT_EQ (numAnnouncements, 0);

    TestClient good (port);
    ASSERT_TRUE (good.connected);
    ASSERT_TRUE (good.send (announcement()));
    EXPECT_TRUE (waitForAnnouncements (1));
}

TEST_F (IncomingServerTest, ListensOnLoopbackOnly)
{
    for (const auto& address : juce::IPAddress::getAllAddresses (false))
    {
        // On a machine with loopback only, nothing is left to try and the test passes.
        if (address.isNull() || address.toString().startsWith ("127."))
            continue;

        SCOPED_TRACE (address.toString().toStdString());
        juce::StreamingSocket outsider;
        EXPECT_FALSE (outsider.connect (address.toString(), port, 1000));
    }
}

TEST_F (IncomingServerTest, TooManyHeldConnectionsAreRefusedUntilSomeEnd)
{
    std::vector<std::unique_ptr<TestClient>> holders;

    for (int i = 0; i < IncomingPluginConnectionServer::maxConnections; ++i)
    {
        holders.push_back (std::make_unique<TestClient> (port));
        ASSERT_TRUE (holders.back()->connected);
    }

    // All holders must be counted before the next client comes, or it would not be one too many.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return server->getNumConnections() == IncomingPluginConnectionServer::maxConnections; }));

    TestClient refused (port);
    EXPECT_TRUE (refused.waitUntilClosedByServer());

    holders.clear();
    ASSERT_TRUE (waitForNoConnections());

    TestClient later (port);
    ASSERT_TRUE (later.send (announcement()));
    EXPECT_TRUE (waitForAnnouncements (1));
}

//==============================================================================
TEST (IncomingServerPort, ComesFromTheEnvironmentWhenItHoldsAPortNumber)
{
    // 0 and 65536 lie just outside the range 1 to 65535, and "000000080" falls back to 19280
    // although its number would fit.
    const std::pair<const char*, int> cases[] = {
        {"23456", 23456}, {"1", 1},       {"65535", 65535}, {"0", 19280},    {"65536", 19280},
        {"", 19280},      {"abc", 19280}, {"-5", 19280},    {"123x", 19280}, {"000000080", 19280},
    };

    for (const auto& [value, expected] : cases)
    {
        ScopedPortVariable variable (value);
        EXPECT_EQ (IncomingPluginConnectionServer::getAnnouncementPort(), expected) << "\"" << value << "\"";
    }

    // An unset variable is another case than an empty one. The object is there to put the old
    // value back after unsetenv().
    const ScopedPortVariable removed ("");
    ::unsetenv (IncomingPluginConnectionServer::portVariableName);
    EXPECT_EQ (IncomingPluginConnectionServer::getAnnouncementPort(), 19280);
}

TEST (IncomingServerPort, APortHeldElsewhereLeavesTheServerQuietlyNotListening)
{
    juce::StreamingSocket holder;
    // Port 0 lets the system choose a free one, which the holder keeps occupied while the server
    // tries it.
    ASSERT_TRUE (holder.createListener (0, "127.0.0.1"));
    ScopedPortVariable variable (juce::String (holder.getBoundPort()));

    SimpleMessageManager bus;
    IncomingPluginConnectionServer server (bus);
    EXPECT_FALSE (server.isListening());
}
