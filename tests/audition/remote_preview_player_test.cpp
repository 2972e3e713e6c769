// The player that plays through a DAW plug-in: against a scripted peer and against the plug-in
// running in sonivault-testhost.

#include "audition_test_helpers.h"
#include "scripted_plugin_peer.h"
#include "testhost_process.h"

#include <audition/sv_audition_player_tempo.h>
#include <audition/z_remote_preview_player.h>
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <daw_link/sv_connection_server.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using auditiontest::FakePeer;
using auditiontest::PeerAgent;

//==============================================================================
/** Records the player's notifications. */
class PlayerRecorder : public Player::Listener
{
public:
    void playPositionChanged (int position) override { positions.push_back (position); }
    void playerStateChanged() override { ++numStateChanges; }
    void playStateChanged (int) override {}

    std::vector<int> positions;
    int numStateChanges = 0;
};

/** Writes down each host tempo the player hands on. */
class TempoRecorder : public DawTempoListener
{
public:
    void dawTempoChangeReceived (double bpm) override { tempos.push_back (bpm); }

    std::vector<double> tempos;
};

class RemotePreviewPlayerTest : public ::testing::Test
{
protected:
    RemotePreviewPlayerTest() { player->addListener (&recorder); }

    // The player goes first, and the messages still queued are then delivered while the recorder
    // and the peer exist. Left alone, they would turn up in the next test.
    ~RemotePreviewPlayerTest() override
    {
        player->removeListener (&recorder);
        player.reset();
        svtest::deliverPendingMessages();
    }

    /** Connects to the peer and waits until the player's follow-up has sent the client state. */
    void connectTo (FakePeer& target)
    {
        // Returns before the link is up, so the wait looks at the peer: latest() is null until a
        // connection has arrived, and the client state is the last thing sent on connecting.
        player->connectTo (target.getRecord());
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&] { return target.latest() != nullptr && target.latest()->count ("clientState") > 0; }));
        ASSERT_TRUE (player->isConnected());
    }

    // Declared first, so it is still there when the player and the peer, declared after it, are
    // destroyed.
    svtest::RecordingNotify notifications;
    FakePeer peer;
    PlayerRecorder recorder;
    std::unique_ptr<RemotePreviewPlayer> player = std::make_unique<RemotePreviewPlayer>();
};

//==============================================================================
TEST_F (RemotePreviewPlayerTest, OnConnectionTheSoundGoesWithoutRestartThenTheClientState)
{
    // Both calls are made without a link, so the player has to remember them until it connects.
    player->setAudio (auditiontest::makeRampSound (300), 64, true);
    player->play();

    ASSERT_NO_FATAL_FAILURE (connectTo (peer));
    const auto& got = peer.latest()->received;
    // Exactly two messages, and their order counts: the sound has to be there before the state
    // that says to play it.
    ASSERT_EQ (got.size(), 2u);

    EXPECT_EQ (got[0].kind, "audio");
    EXPECT_EQ (got[0].channels, 2);
    EXPECT_EQ (got[0].samples, 300);
    EXPECT_EQ (got[0].midiRoot, 64);
    // The true given to setAudio above is not passed on.
    EXPECT_FALSE (got[0].restart) << "a reconnection continues the sound";

    EXPECT_EQ (got[1].kind, "clientState");
    const auto wishes = dawlink::readClientStateMessage (got[1].tree);
    EXPECT_TRUE (wishes.isPlaying) << "what was asked while disconnected is kept";
    EXPECT_TRUE (wishes.computerName.isEmpty());

    EXPECT_GE (recorder.numStateChanges, 1);
    EXPECT_TRUE (RemotePreviewPlayer::getLogFile().loadFileAsString().contains ("Remote Preview"));
}

TEST_F (RemotePreviewPlayerTest, EachPlayerOperationIsItsLinkMessage)
{
    ASSERT_NO_FATAL_FAILURE (connectTo (peer));
    // A reference to the peer's live list, which goes on filling while messages are pumped.
    // Clearing it drops what the connection itself sent, so the operations below start at index 0.
    auto& got = peer.latest()->received;
    got.clear();

    player->setLooping (true);
    player->playFromStart();
    player->setPosition (1234, true);
    player->stop();
    player->setAudio (nullptr, 60, false);

    // Five calls make seven messages: playFromStart sends a state and a restart, setAudio without
    // a sound sends a state and an empty audio message, and the other three send one each. Waiting
    // for at least seven and then asking for exactly seven also catches an extra one that has
    // arrived by then.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return got.size() >= 7; }));
    ASSERT_EQ (got.size(), 7u);

    const auto stateAt = [&] (size_t i) { return dawlink::readClientStateMessage (got[i].tree); };

    EXPECT_EQ (got[0].kind, "clientState");
    EXPECT_TRUE (stateAt (0).isLooping);
    // Looping alone does not start the player.
    EXPECT_FALSE (stateAt (0).isPlaying);

    EXPECT_EQ (got[1].kind, "clientState");
    EXPECT_TRUE (stateAt (1).isPlaying);
    EXPECT_EQ (got[2].kind, "restart");

    EXPECT_EQ (got[3].kind, "position");
    EXPECT_EQ ((int)got[3].tree[dawlink::ids::pos], 1234);
    // The second argument of setPosition travels along as this property.
    EXPECT_TRUE ((bool)got[3].tree[dawlink::ids::resetBeatOffset]);

    EXPECT_EQ (got[4].kind, "clientState");
    EXPECT_FALSE (stateAt (4).isPlaying);

    // No sound: a stop, then the empty audio message.
    EXPECT_EQ (got[5].kind, "clientState");
    EXPECT_FALSE (stateAt (5).isPlaying);
    EXPECT_EQ (got[6].kind, "audio");
    EXPECT_EQ (got[6].channels, 0);
    EXPECT_EQ (got[6].samples, 0);
}

TEST_F (RemotePreviewPlayerTest, ServerStatesUpdateOnlyWhenTheyDifferAndAnOldVersionIsWarnedOnce)
{
    ASSERT_NO_FATAL_FAILURE (connectTo (peer));
    // Gives a state time to arrive that should not come: this peer sends none until told to.
    svtest::pumpMessagesFor (50);
    EXPECT_FALSE (player->isAvailable()) << "nothing said it can play yet";

    dawlink::ServerState state;
    state.pluginHostDescription = "Fake DAW";
    state.tempo = 97.5;
    state.sampleRate = 48000.0;
    state.canPlayNow = true;
    state.transportState = 2;

    const int before = recorder.numStateChanges;
    // The 1 is the protocol version the peer claims, an old one, which is what brings the warning
    // counted below.
    peer.latest()->sendServerState (state, 1);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return recorder.numStateChanges > before; }));

    EXPECT_TRUE (player->isAvailable());
    EXPECT_EQ (player->getHostDescription(), "Fake DAW");
    EXPECT_DOUBLE_EQ (player->getServerState().tempo, 97.5);
    // Taken from the message; the state filled in above never set a version.
    EXPECT_EQ (player->getServerState().version, 1);
    EXPECT_DOUBLE_EQ (player->getSampleRate(), 48000.0);

    // The same state again, and states a peer should never send, change nothing.
    const int afterFirst = recorder.numStateChanges;
    // 1000 Hz and 10 MHz both lie outside the sample rates the player accepts, and such a state is
    // ignored as a whole.
    auto badRate = state, tooFast = state;
    badRate.sampleRate = 1000.0;
    tooFast.sampleRate = 10.0e6;

    // The good state comes again after the two bad ones. It passes for unchanged only if neither
    // of them was stored in between.
    for (const auto& s : {state, badRate, tooFast, state})
        peer.latest()->sendServerState (s, 1);

    // A changed tempo gets through; the state sent last marks the end of the batch.
    auto faster = state;
    faster.tempo = 140.0;
    peer.latest()->sendServerState (faster, 1);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return player->getServerState().tempo == 140.0; }));
    // Leaves time for a notification too many to arrive before they are counted.
    svtest::pumpMessagesFor (50);

    // Of the five states sent since the count was taken, the changed tempo alone may notify.
    EXPECT_EQ (recorder.numStateChanges, afterFirst + 1);
    EXPECT_DOUBLE_EQ (player->getServerState().sampleRate, 48000.0);

    int warnings = 0;

    // Six states with the old version have arrived by now. Other notifications may have been shown
    // as well, so only this text is counted.
    for (const auto& shown : notifications.shown)
        warnings += shown.message == RemotePreviewPlayer::versionWarning ? 1 : 0;

    EXPECT_EQ (warnings, 1);
    EXPECT_TRUE (player->isConnected()) << "the link stays in use whatever the version";

    // Another instance is not ready to play until it says so itself.
    FakePeer other;
    // Connecting to a second peer replaces the link to the first; no disconnect() is needed in
    // between.
    ASSERT_NO_FATAL_FAILURE (connectTo (other));
    EXPECT_FALSE (player->isAvailable());
}

TEST_F (RemotePreviewPlayerTest, TempoListenersHearEachNewHostTempoOfAnAcceptedState)
{
    TempoRecorder heard;
    player->addDawTempoListener (&heard);
    player->addDawTempoListener (&heard); // a second add changes nothing
    ASSERT_NO_FATAL_FAILURE (connectTo (peer));

    dawlink::ServerState base;
    base.sampleRate = 44100.0;
    base.canPlayNow = true;

    // One state in the sequence sent below; fields not named here keep the values of base.
    struct Report
    {
        const char* what;
        double tempo, sampleRate;
        int transportState;
    };

    // The link's first state tells its tempo even where it equals the placeholder held before.
    const std::vector<Report> reports = {
        {"the first state, at the placeholder's 120", 120.0, 44100.0, 0},
        {"a new tempo", 97.5, 44100.0, 0},
        {"the plug-in's periodic repeat", 97.5, 44100.0, 0},
        {"the transport starts, the tempo stays", 97.5, 44100.0, 2},
        {"a state that is ignored as a whole", 150.0, 1000.0, 2},
        {"a small drift", 97.7, 44100.0, 2},
        {"a jump", 121.0, 44100.0, 2},
    };

    for (const auto& r : reports)
    {
        auto state = base;
        state.tempo = r.tempo;
        state.sampleRate = r.sampleRate;
        state.transportState = r.transportState;
        // Sent in a row without waiting in between, so each state is judged against the one
        // accepted before it.
        peer.latest()->sendServerState (state, dawlink::protocolVersion);
    }

    // 121 is the tempo of the last row, so once it is there the earlier rows have been dealt with.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return player->getServerState().tempo == 121.0; }))
        << "connected " << player->isConnected() << ", tempo " << player->getServerState().tempo;
    // Seven states, four tempos: 120 is told as the first, 97.5 as new, the repeat and the
    // transport change say nothing, 150 is dropped because of its sample rate of 1000, and 97.7
    // and 121 are new again. Even a drift of 0.2 is handed on; smoothing is not done here.
    EXPECT_EQ (heard.tempos, (std::vector<double>{120.0, 97.5, 97.7, 121.0}));

    player->removeDawTempoListener (&heard);
    auto state = base;
    state.tempo = 130.0;
    peer.latest()->sendServerState (state, dawlink::protocolVersion);
    // The player's own state shows that 130 has arrived, so the unchanged count below means the
    // listener was left out and not that the message is still on its way.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return player->getServerState().tempo == 130.0; }));
    EXPECT_EQ (heard.tempos.size(), 4u) << "a removed listener hears nothing";
}

TEST_F (RemotePreviewPlayerTest, ANewLinkKnowsNothingOfItsHostUntilItsFirstStateWhichAlwaysTellsTheTempo)
{
    TempoRecorder heard;
    player->addDawTempoListener (&heard);
    // Without a connection there is no report either.
    EXPECT_FALSE (player->hasReportedState());

    dawlink::ServerState state;
    state.pluginHostDescription = "First DAW";
    state.tempo = 97.5;
    state.sampleRate = 48000.0;
    state.canPlayNow = true;

    ASSERT_NO_FATAL_FAILURE (connectTo (peer));
    EXPECT_FALSE (player->hasReportedState()) << "connected, but the instance has said nothing yet";
    peer.latest()->sendServerState (state, dawlink::protocolVersion);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return player->hasReportedState(); }));
    EXPECT_EQ (heard.tempos, std::vector<double>{97.5});

    // Another instance: until it reports, nothing of the first one's host stands for its own.
    FakePeer other;
    ASSERT_NO_FATAL_FAILURE (connectTo (other));
    EXPECT_FALSE (player->hasReportedState());
    EXPECT_FALSE (player->isAvailable());
    // Compared with a freshly made state and not with written-out numbers, so the test holds if
    // the placeholder values change.
    EXPECT_DOUBLE_EQ (player->getServerState().tempo, dawlink::ServerState().tempo);
    EXPECT_EQ (player->getServerState().version, dawlink::ServerState().version);
    EXPECT_EQ (player->getHostDescription(), juce::String());

    // Its host runs at the same tempo as the first one's: the first state still tells it.
    state.pluginHostDescription = "Second DAW";
    other.latest()->sendServerState (state, dawlink::protocolVersion);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return player->hasReportedState(); }));
    // The two equal entries are the point: had the first link's tempo been kept for comparison,
    // the second 97.5 would pass for unchanged and go unheard.
    EXPECT_EQ (heard.tempos, (std::vector<double>{97.5, 97.5}));
    EXPECT_EQ (player->getHostDescription(), "Second DAW");
    EXPECT_TRUE (player->isAvailable());

    // The recorder is a local and the player belongs to the fixture, so it has to leave the list
    // before the test ends.
    player->removeDawTempoListener (&heard);
}

TEST_F (RemotePreviewPlayerTest, PositionReportsReachTheListenersAndRaiseTheLevel)
{
    ASSERT_NO_FATAL_FAILURE (connectTo (peer));
    // Empties the level, so what is read below comes from the two reports.
    player->takeLevel();

    // The lower peak comes second on purpose: 0.7 then 0.5 must leave 0.7. In the other order a
    // level that simply took the latest value would pass too.
    for (auto [pos, peak] : {std::pair{100, 0.7}, std::pair{200, 0.5}})
        ASSERT_TRUE (peer.latest()->sendValueTree (dawlink::makePositionReport (pos, peak)));

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return recorder.positions.size() >= 2; }));
    EXPECT_EQ (recorder.positions, (std::vector<int>{100, 200}));
    EXPECT_FLOAT_EQ (player->takeLevel(), 0.7f) << "a lower peak leaves the level";
}

TEST_F (RemotePreviewPlayerTest, AnAttemptSupersededByANewerChoiceNeverTakesTheConnection)
{
    FakePeer other;
    player->connectTo (peer.getRecord());
    // No message is delivered between the two calls, and the second choice alone may end in a
    // connection.
    player->connectTo (other.getRecord());

    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return other.latest() != nullptr && other.latest()->count ("clientState") > 0; }));
    // Leaves the first attempt time to finish late, which must not disturb the link in use.
    svtest::pumpMessagesFor (100);

    EXPECT_TRUE (player->isConnected());

    // The first instance may have seen a socket arrive, but was never talked to.
    if (auto* first = peer.latest())
    {
        // A peer that was reached must have been sent neither a sound nor a client state.
        EXPECT_TRUE (first->received.empty());
    }

    // A disconnect while an attempt runs: that attempt is superseded too.
    player->disconnect();
    FakePeer third;
    player->connectTo (third.getRecord());
    player->disconnect();
    // Long enough for the abandoned attempt to come through if it were going to.
    svtest::pumpMessagesFor (200);

    EXPECT_FALSE (player->isConnected());

    if (auto* late = third.latest())
    {
        EXPECT_TRUE (late->received.empty());
    }
}

TEST_F (RemotePreviewPlayerTest, NothingListeningEndsDisconnectedAndLogsTheFailure)
{
    // The lambda runs on the spot: its socket takes a free port, the number is returned, and the
    // socket closes as it goes out of scope, so nothing listens there when the player tries.
    const PluginRecord gone{"Gone", [] {
                                juce::StreamingSocket s;
                                s.createListener (0, "127.0.0.1");
                                return s.getBoundPort();
                            }(),
                            "", 0};

    const int before = recorder.numStateChanges;
    player->connectTo (gone);
    // A failed attempt is a state change as well, which is how the listeners, and this wait, learn
    // of it.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return recorder.numStateChanges > before; }));

    EXPECT_FALSE (player->isConnected());
    EXPECT_FALSE (player->isAvailable());
    EXPECT_TRUE (RemotePreviewPlayer::getLogFile().loadFileAsString().contains ("connection failed"));
}

TEST_F (RemotePreviewPlayerTest, APeerThatGoesAwayIsNoticedByTheTimer)
{
    ASSERT_NO_FATAL_FAILURE (connectTo (peer));
    // Lets the notifications of the connection arrive before the count is taken, so a later rise
    // can be put down to the loss.
    svtest::pumpMessagesFor (50);
    const int before = recorder.numStateChanges;

    peer.latest()->disconnect();

    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            // Calls the timer's check by hand instead of waiting for it, and repeats it because
            // the peer's close may take a moment to show at this end.
            player->timerCallback();
            return recorder.numStateChanges > before;
        }));
    EXPECT_FALSE (player->isConnected());
}

//==============================================================================
#ifdef SV_TESTHOST_PLUGIN_BUNDLE
TEST (RemotePreviewPlayerWithPlugin, PlaysThroughThePluginFollowsItsTempoAndNoticesItsEnd)
{
    svtest::TempFolder folder;
    // 98.5 differs from the placeholder tempo of 120, so finding it in the player shows that it
    // came from the host.
    auditiontest::PluginInHost host (folder.get(), {"--seconds", "300", "--tempo", "98.5"});
    ASSERT_NO_FATAL_FAILURE (host.waitForPortFile());

    RemotePreviewPlayerManager manager (host.getPortFolder());
    manager.rescan();
    // The scan runs on the manager's own thread; taking the first entry below needs the list to be
    // filled.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return manager.getNumPlugins() == 1; }));

    // Declared before the player, so it outlives it.
    PlayerRecorder recorder;
    RemotePreviewPlayer player;
    player.addListener (&recorder);

    // A quarter of a second of sine, looping, asked for before the link exists: on connection
    // the sound goes first and the state after it, so the plug-in starts playing it.
    player.setAudio (auditiontest::makeSound (2, 11025,
                                              [] (int, int i) {
                                                  // One cycle takes 100 frames, which is 441 Hz at
                                                  // 44100. The peak of 0.5 leaves room above the 0.3
                                                  // that the level is checked against.
                                                  return 0.5f * (float)std::sin (
                                                                    juce::MathConstants<double>::twoPi * i / 100.0);
                                              }),
                     60, true);
    player.setLooping (true);
    player.play();
    player.connectTo (manager.getPlugins().front());

    // Needs more than a link: the plug-in must have reported a state that says it can play. The
    // message carries the log and the host's error output, because the cause may lie in the other
    // process.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return player.isAvailable(); })) << "no usable server state; connected " << player.isConnected() << ", log:\n"
        << RemotePreviewPlayer::getLogFile().loadFileAsString() << "\nhost errors: "
        << (folder / "host-stderr.txt").loadFileAsString();
    EXPECT_DOUBLE_EQ (player.getServerState().tempo, 98.5) << "the host's tempo reaches the player";
    EXPECT_DOUBLE_EQ (player.getServerState().sampleRate, 44100.0);
    EXPECT_EQ (player.getServerState().version, dawlink::protocolVersion);
    EXPECT_TRUE (player.getHostDescription().isNotEmpty());

    // Five reports show that the sound is moving on and was not merely started.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return recorder.positions.size() >= 5; }))
        << "no position reports";
    EXPECT_GT (player.takeLevel(), 0.3f);

    for (auto position : recorder.positions)
    {
        EXPECT_GE (position, 0);
        // The looping sound wraps, so a position equal to its length must not be reported either.
        EXPECT_LT (position, 11025);
    }

    // The plug-in crashes with its host: the link is lost and the listeners hear of it.
    const int before = recorder.numStateChanges;
    // Ends the host without a goodbye on the link. Nothing calls timerCallback by hand in this
    // test, so the player has to notice the loss by itself.
    host.kill();
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return !player.isConnected() && recorder.numStateChanges > before; }));
    EXPECT_FALSE (player.isAvailable());

    player.removeListener (&recorder);
}

TEST (RemotePreviewPlayerWithPlugin, AHostTempoChangeMidRunReachesTheAuditionTempo)
{
    svtest::RecordingNotify notifications;
    svtest::TempFolder folder;
    // --commands goes with the calls to sendCommand below, which change the tempo while the host
    // runs.
    auditiontest::PluginInHost host (folder.get(), {"--seconds", "300", "--tempo", "98.5", "--commands"});
    ASSERT_NO_FATAL_FAILURE (host.waitForPortFile());

    RemotePreviewPlayerManager manager (host.getPortFolder());
    manager.rescan();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return manager.getNumPlugins() == 1; }));

    // The audition tempo as the audition player sets it up, with the plug-in as its active player.
    juce::ValueTree controls (AuditionPlayerUiState::controls);
    // A user tempo unlike the host's 98.5, so the value checked below shows which source is in
    // use.
    controls.setProperty (AuditionPlayerUiState::userTempo, 120.0, nullptr);
    AuditionPlayerTempo tempo (nullptr, controls);
    tempo.setDawConnected (true);

    RemotePreviewPlayer player;
    // Added before connecting, so the tempo of the link's first state is heard too. The tempo
    // object was declared before the player and outlives it.
    player.addDawTempoListener (&tempo);
    player.connectTo (manager.getPlugins().front());

    // Reads the file anew at each call, so a message shows what the host has written up to that
    // moment.
    const auto hostErrors = [&] { return (folder / "host-stderr.txt").loadFileAsString(); };
    const auto waitForHostTempo = [&] (double bpm)
    {
        // An exact comparison works because 98.5, 131 and 131.25 can all be held in a double
        // without rounding.
        return svtest::pumpMessagesUntil ([&] { return player.getServerState().tempo == bpm; });
    };

    ASSERT_TRUE (waitForHostTempo (98.5)) << "no state from the plug-in; host errors: " << hostErrors();
    EXPECT_EQ (tempo.getTempoSource(), AuditionPlayerTempo::dawSource);
    EXPECT_DOUBLE_EQ (tempo.getTempo(), 98.5) << "a jump from the default applies at once";

    // The user of the host changes the song's tempo; the plug-in's next state tells, and the jump
    // applies as the state arrives, with no countdown.
    ASSERT_TRUE (host.sendCommand ("tempo 131"));
    ASSERT_TRUE (waitForHostTempo (131.0)) << "host errors: " << hostErrors();
    // A step of 32.5 from 98.5 counts as a jump.
    EXPECT_DOUBLE_EQ (tempo.getTempo(), 131.0);
    EXPECT_FALSE (tempo.getDawDelay().isTimerRunning());

    // A drift waits for the countdown.
    ASSERT_TRUE (host.sendCommand ("tempo 131.25"));
    ASSERT_TRUE (waitForHostTempo (131.25)) << "host errors: " << hostErrors();
    // The player already holds 131.25, but a step of 0.25 is a drift, so the audition tempo keeps
    // 131 while the countdown runs.
    EXPECT_DOUBLE_EQ (tempo.getTempo(), 131.0);
    ASSERT_TRUE (tempo.getDawDelay().isTimerRunning());
    // Ends the countdown by hand, so the test does not have to wait for it.
    tempo.getDawDelay().timerCallback();
    EXPECT_DOUBLE_EQ (tempo.getTempo(), 131.25);

    EXPECT_TRUE (hostErrors().isEmpty()) << hostErrors();

    // Other notifications are allowed; the version warning is the one that must be absent.
    for (const auto& shown : notifications.shown)
        EXPECT_NE (shown.message, RemotePreviewPlayer::versionWarning) << "the plug-in speaks this version";

    player.removeDawTempoListener (&tempo);
}
#endif
} // namespace
