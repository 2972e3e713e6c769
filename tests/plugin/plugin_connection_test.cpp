/*
 * Runs a complete plug-in processor and checks who may steer its playback, which reports its
 * clients receive and how a new instance announces itself. Clients connect through real loopback
 * sockets, while the test plays the host and calls processBlock by hand, so playback advances only
 * as blocks are processed. Messages need the message loop to run, so most tests alternate between
 * pumping it and processing blocks before they look at the transport state, where 0 is stopped and
 * 2 is playing.
 */
#include "plugin_test_support.h"

#include <common/sv_scoped_environment.h>

#include <sv_plugin_connection_server.h>
#include <sv_plugin_processor.h>
#include <sv_plugin_ready_notification.h>

#include <gtest/gtest.h>

using plugintest::pumpUntil;
using plugintest::RecordingClient;

namespace
{
/** A processor prepared like a host would, with clients connected on loopback. */
struct ConnectedInstance : public ::testing::Test
{
    void SetUp() override
    {
        processor = std::make_unique<SonivaultAudioProcessor>();
        ASSERT_GT (processor->getPort(), 0);
        // The rate matches the one sendAudio encodes and the block size matches processBlock, so
        // the tests can count preview samples in blocks of 512.
        processor->prepareToPlay (44100.0, 512);
    }

    void TearDown() override
    {
        clients.clear();
        processor = nullptr;
    }

    RecordingClient& connectClient()
    {
        clients.push_back (std::make_unique<RecordingClient>());
        auto& client = *clients.back();
        EXPECT_TRUE (client.connectToSocket ("127.0.0.1", processor->getPort(), 2000));
        const auto expected = (int)clients.size();
        EXPECT_TRUE (
            pumpUntil ([this, expected] { return processor->getNumConnectedClients() == expected; }));
        return client;
    }

    // A failed ASSERT here leaves only this helper, not the test that called it; the test goes on
    // with the failure recorded.
    void sendAudio (RecordingClient& client, const juce::AudioBuffer<float>& audio, bool restart)
    {
        juce::MemoryBlock block;
        dawlink::encodeAudioMessage (audio, 44100.0, 60, restart, block);
        ASSERT_TRUE (client.sendMessage (block));
    }

    void sendPlaying (RecordingClient& client, bool playing)
    {
        dawlink::ClientState state;
        state.isPlaying = playing;
        // Looping keeps the one-second previews from ending by themselves, so a stop seen by a
        // test has another cause.
        state.isLooping = true;
        state.gain = 1.0f;
        ASSERT_TRUE (client.sendValueTree (dawlink::makeClientStateMessage (state)));
    }

    /** Processes blocks until the transport state reads as expected. */
    bool processUntilTransport (int expected)
    {
        // Each poll processes one block and then reads the state, because a command takes an
        // unknown number of polls to arrive and take effect. Returns false if the state is not
        // reached before the wait times out.
        return pumpUntil (
            [&]
            {
                processBlock();
                return processor->transportState.load() == expected;
            });
    }

    void processBlock()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        lastBlock.makeCopyOf (buffer);
    }

    std::unique_ptr<SonivaultAudioProcessor> processor;
    std::vector<std::unique_ptr<RecordingClient>> clients;
    juce::AudioBuffer<float> lastBlock;
};
} // namespace

TEST_F (ConnectedInstance, ListensOnLoopbackOnly)
{
    juce::StreamingSocket loopback;
    // Proves the port is open first; without this, the refusals below could simply mean that
    // nothing is listening.
    EXPECT_TRUE (loopback.connect ("127.0.0.1", processor->getPort(), 2000));

    // Every other address of this machine must refuse the port.
    for (auto& address : juce::IPAddress::getAllAddresses (false))
    {
        // Skips addresses in the loopback range, where a connection is allowed. On a machine with
        // no other IPv4 address the loop checks nothing.
        if (address.isNull() || address.toString().startsWith ("127."))
            continue;

        juce::StreamingSocket outside;
        EXPECT_FALSE (outside.connect (address.toString(), processor->getPort(), 1000)) << address.toString();
    }
}

TEST_F (ConnectedInstance, EveryClientGetsServerStatesButNoPositionsWithoutAudio)
{
    auto& first = connectClient();
    auto& second = connectClient();

    // The timer runs every 2000 ms; two states each prove it repeats.
    ASSERT_TRUE (pumpUntil (
        [&] {
            return first.count (dawlink::ids::serverState) >= 2 &&
                   second.count (dawlink::ids::serverState) >= 2;
        },
        10000));

    const auto state = dawlink::readServerState (first.received (dawlink::ids::serverState).back());
    EXPECT_EQ (state.version, 2);
    EXPECT_EQ (state.computerName, processor->computerName);
    EXPECT_EQ (state.pluginHostDescription, processor->hostDescription);
    EXPECT_DOUBLE_EQ (state.sampleRate, 44100.0);
    // No block has been processed in this test, so this is the tempo reported before any host
    // position has been read.
    EXPECT_DOUBLE_EQ (state.tempo, 120.0);
    EXPECT_EQ (state.transportState, 0);

    EXPECT_EQ (first.count (dawlink::ids::position), 0);
    EXPECT_EQ (second.count (dawlink::ids::position), 0);
}

TEST_F (ConnectedInstance, OnlyTheClientThatLastSentAudioSteersPlayback)
{
    auto& owner = connectClient();
    auto& other = connectClient();

    sendAudio (owner, *plugintest::makeConstantAudio (44100, 0.25f), false);
    // Waits until the owner has claimed the preview. Messages of different connections have no
    // fixed order, so the other client's request could otherwise arrive first.
    ASSERT_TRUE (pumpUntil ([&] { return processor->getActiveAgent() != nullptr; }));

    // The other client's wishes are ignored: the preview stays stopped.
    sendPlaying (other, true);
    // There is no event to wait for when a command should be ignored, so the test allows time for
    // delivery and then a few blocks in which a wrong start would show.
    plugintest::pumpFor (200);
    for (int i = 0; i < 5; ++i)
        processBlock();
    EXPECT_EQ (processor->transportState.load(), 0);

    sendPlaying (owner, true);
    ASSERT_TRUE (processUntilTransport (2));

    // Only the active client hears positions.
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            processBlock();
            return owner.count (dawlink::ids::position) > 0;
        }));
    EXPECT_EQ (other.count (dawlink::ids::position), 0);

    // The other client cannot stop it either...
    sendPlaying (other, false);
    plugintest::pumpFor (200);
    for (int i = 0; i < 5; ++i)
        processBlock();
    EXPECT_EQ (processor->transportState.load(), 2);

    // ...until it sends audio itself and takes over.
    sendAudio (other, *plugintest::makeConstantAudio (44100, 0.25f), false);
    // Follows the audio on the same connection, so it is handled after the takeover and comes from
    // the active client.
    sendPlaying (other, false);
    ASSERT_TRUE (processUntilTransport (0));
    sendPlaying (owner, true);
    plugintest::pumpFor (200);
    for (int i = 0; i < 5; ++i)
        processBlock();
    EXPECT_EQ (processor->transportState.load(), 0);
}

TEST_F (ConnectedInstance, APlayingPreviewStopsWhenItsClientDisconnects)
{
    auto& owner = connectClient();
    sendAudio (owner, *plugintest::makeConstantAudio (44100, 0.25f), false);
    // Needs no wait after the audio: one connection's messages keep their order.
    sendPlaying (owner, true);
    ASSERT_TRUE (processUntilTransport (2));

    clients.front()->disconnect();
    ASSERT_TRUE (pumpUntil ([&] { return processor->getNumConnectedClients() == 0; }));
    // Once the client no longer counts as connected, it must not be left behind as the active
    // agent either.
    EXPECT_EQ (processor->getActiveAgent(), nullptr);
    EXPECT_TRUE (processUntilTransport (0));
}

TEST_F (ConnectedInstance, EachPositionReportCarriesThePeakSinceThePreviousOne)
{
    auto& owner = connectClient();

    // Loud first half, quiet second half, stereo so that nothing is attenuated.
    auto audio = plugintest::makeConstantAudio (4096, 0.2f);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (audio->getWritePointer (channel), 0.8f, 2048);

    // The restart flag is what starts this preview; no client state is sent.
    sendAudio (owner, *audio, true);
    ASSERT_TRUE (pumpUntil ([&] { return processor->getActiveAgent() != nullptr; }));

    for (int i = 0; i < 4; ++i) // 2048 samples of the loud half
        processBlock();
    // Called directly so that the report covers exactly the blocks processed so far.
    processor->deliverPendingReports();
    ASSERT_TRUE (pumpUntil ([&] { return owner.count (dawlink::ids::position) >= 1; }));

    // Three blocks cover samples 2048 to 3583, which stays short of the end at 4096, so neither
    // the loud half nor a wrap of the position can enter the second report.
    for (int i = 0; i < 3; ++i) // into the quiet half
        processBlock();
    processor->deliverPendingReports();
    ASSERT_TRUE (pumpUntil ([&] { return owner.count (dawlink::ids::position) >= 2; }));

    const auto reports = owner.received (dawlink::ids::position);
    const auto loud = (double)reports[0][dawlink::ids::peak];
    const auto quiet = (double)reports[1][dawlink::ids::peak];
    EXPECT_GT (loud, 0.7);
    // If the peak were not reset after the first report, this would still read about 0.8.
    EXPECT_LT (quiet, 0.3);
    EXPECT_GT (quiet, 0.1);
    EXPECT_GT ((int)reports[1][dawlink::ids::pos], (int)reports[0][dawlink::ids::pos]);
}

//==============================================================================
TEST (PluginStartupNotice, AnnouncesOnceToThePortFromTheEnvironment)
{
    plugintest::AnnouncementListener listener;
    ASSERT_GT (listener.getBoundPort(), 0);
    // Has to be set before the processor is created and stay in scope while the notice is pending,
    // since the port is looked up from the environment.
    const svtest::ScopedEnvironmentVariable port ("SONIVAULT_ANNOUNCE_PORT",
                                                      juce::String (listener.getBoundPort()));

    EXPECT_EQ (SendPluginReadyNotification::getAnnouncePort(), listener.getBoundPort());

    auto processor = std::make_unique<SonivaultAudioProcessor>();
    ASSERT_NE (processor->getStartupNotice(), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return listener.getNumAnnouncements() == 1; }, 10000));

    // Keeps the loop running after the first announcement so that a repeated one would be counted.
    plugintest::pumpFor (1500);
    EXPECT_EQ (listener.getNumAnnouncements(), 1);
}

TEST (PluginStartupNotice, AnInstanceRemovedWithinASecondStaysSilent)
{
    plugintest::AnnouncementListener listener;
    const svtest::ScopedEnvironmentVariable port ("SONIVAULT_ANNOUNCE_PORT",
                                                      juce::String (listener.getBoundPort()));

    {
        SonivaultAudioProcessor processor;
        plugintest::pumpFor (100);
    }

    // The processor is gone after about 100 ms; this wait runs well past the one-second delay, so
    // a notice that outlived its processor would be heard.
    plugintest::pumpFor (2000);
    EXPECT_EQ (listener.getNumAnnouncements(), 0);
}

TEST (PluginStartupNotice, AnnouncePortFallsBackForUnusableValues)
{
    // Text that is not a number, zero, a negative value and 70000, which is above the highest port
    // 65535, all give 19280; 12345 is in range and is used as it is.
    const std::pair<const char*, int> cases[] = {{"", 19280},      {"abc", 19280}, {"0", 19280},
                                                 {"70000", 19280}, {"-5", 19280},  {"12345", 12345}};

    for (auto [text, expected] : cases)
    {
        const svtest::ScopedEnvironmentVariable port ("SONIVAULT_ANNOUNCE_PORT", text);
        EXPECT_EQ (SendPluginReadyNotification::getAnnouncePort(), expected) << text;
    }
}
