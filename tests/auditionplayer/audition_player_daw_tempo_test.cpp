// The audition player linked to a scripted DAW plug-in that reports its host's tempo only when
// the test says so: whatever the plug-in is sent is rendered in its host's tempo, from the first
// sound on, and a host tempo change reaches the very next sound it is sent.

#include "audition_player_fixture.h"

#include <audition/audition_test_helpers.h>
#include <audition/scripted_plugin_peer.h>
#include <audition/z_local_audition_player.h>
#include <audition/z_remote_preview_player.h>
#include <auditionplayer/sv_audition_player.h>
#include <common/sv_message_pump.h>

#include <vector>

namespace
{
/** Counts the render thread's announcements that its players changed. */
class PlayerChangeCounter : public EditorRenderThread::RenderThreadListener
{
public:
    void playerChanged() override { ++changes; }
    void playStateChanged (int) override {}

    int changes = 0;
};

class AuditionPlayerDawTempoTest : public auditionplayertest::AuditionPlayerFixture
{
protected:
    static constexpr double hostRate = 44100.0;

    void SetUp() override
    {
        MixSessionFixture::SetUp();
        session.reset(); // the player makes its own
        ASSERT_EQ (auditiontest::openNullAudioOutput (deviceManager, 48000.0), juce::String());
        player = std::make_unique<AuditionPlayer> (makePlayerContext(), harness.stack);
        harness.stack.getSelectionManager().setSelectionProvider (&provider);
        player->getRenderThread().addListener (&counter);
    }

    void TearDown() override
    {
        harness.stack.getSelectionManager().setSelectionProvider (nullptr);

        if (player != nullptr)
            player->getRenderThread().removeListener (&counter);

        player.reset();
        deviceManager.closeAudioDevice();
        MixSessionFixture::TearDown();
    }

    /** Nothing is left to render or to load. */
    bool settled() const
    {
        auto& thread = player->getRenderThread();
        return !thread.hasPendingWork() && !thread.isRendering() && !player->getEditorSession()->isLoading();
    }

    /** The lengths of the sounds the plug-in was sent from the index'th audio message on. */
    std::vector<int> soundLengthsFrom (size_t index) const
    {
        std::vector<int> lengths;
        size_t seen = 0;

        for (const auto& r : peer.latest()->received)
            if (r.kind == "audio" && seen++ >= index)
                lengths.push_back (r.samples);

        return lengths;
    }

    /** A state as the plug-in sends it, for a host playing at this tempo. */
    void reportHostTempo (double bpm)
    {
        dawlink::ServerState state;
        state.pluginHostDescription = "Scripted DAW";
        state.tempo = bpm;
        state.sampleRate = hostRate;
        state.canPlayNow = true;
        state.transportState = 3;
        peer.latest()->sendServerState (state, dawlink::protocolVersion);
    }

    /** Four beats of the click loop at this tempo, in frames at the host's rate. */
    static int fourBeatsAt (double bpm) { return juce::roundToInt (4.0 * 60.0 / bpm * hostRate); }

    auditiontest::FakePeer peer;
    PlayerChangeCounter counter;
    std::unique_ptr<AuditionPlayer> player;
};

//==============================================================================
TEST_F (AuditionPlayerDawTempoTest, ThePluginGetsItsHostsTempoFromTheFirstSoundAndEachChangeInTheNextSound)
{
    auto& thread = player->getRenderThread();
    auto* remote = player->getRemotePlayer();
    ASSERT_NE (remote, nullptr);
    svtest::deliverPendingMessages();

    // The link is made, and the player has heard of it; the plug-in has said nothing yet.
    const int before = counter.changes;
    remote->connectTo (peer.getRecord());
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return peer.latest() != nullptr && peer.latest()->count ("clientState") > 0; }));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return counter.changes > before && settled(); }));
    EXPECT_FALSE (thread.isUsingRemotePlayer()) << "nothing goes to a host whose tempo is unknown";
    EXPECT_NE (player->getTempo().getTempoSource(), AuditionPlayerTempo::dawSource);

    // Meanwhile a click plays on the device, at the file's tempo.
    const auto beats = addClickLoop ("Beats.wav");
    provider.callItemListeners (ItemReference::forItem (CloudItem::forUuid (library, beats.uuid)), {});
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            return thread.getPlayState() == EditorRenderThread::playing && settled() &&
                   thread.getLocalPlayer().getAudio() != nullptr;
        }));
    EXPECT_EQ (peer.latest()->count ("audio"), 0);

    // The plug-in reports a host at 100 BPM: the first sound it gets is four beats at 100.
    reportHostTempo (100.0);
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return thread.isUsingRemotePlayer() && settled() && peer.latest()->count ("audio") > 0; }));
    EXPECT_EQ (player->getTempo().getTempoSource(), AuditionPlayerTempo::dawSource);
    EXPECT_DOUBLE_EQ (player->getTempo().getTempo(), 100.0);

    for (auto length : soundLengthsFrom (0))
        EXPECT_EQ (length, fourBeatsAt (100.0)) << "a sound at another tempo than the host's";

    // The host moves to 90 BPM while it plays: the next sound is in the new tempo.
    const auto sent = (size_t)peer.latest()->count ("audio");
    reportHostTempo (90.0);
    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([&] { return (size_t)peer.latest()->count ("audio") > sent && settled(); }));
    EXPECT_DOUBLE_EQ (player->getTempo().getTempo(), 90.0);

    for (auto length : soundLengthsFrom (sent))
        EXPECT_EQ (length, fourBeatsAt (90.0)) << "a sound after the change at another tempo than the host's";
}
} // namespace
