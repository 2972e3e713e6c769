/*
 * Carries out the audition player's commands by calling an AuditionCommandHost, so the decisions
 * here stay apart from the player itself. The constructor binds command IDs to the private
 * actions. Stop, Play and the play/stop toggle first ask whether a lightweight player exists and,
 * if so, act on it alone; otherwise they drive the render thread. PlayerCommandHost, at the end,
 * passes these calls on to a real player and copes with a missing session, track or transport.
 */
#include "sv_audition_commands.h"

#include "sv_audition_player.h"

#include <editor/audio_region.h>
#include <ui/sv_icon_glyphs.h>

#include <set>

namespace
{
/** The glyphs of Loop and Solo come from the solid face; the others from FontAwesome 4. */
constexpr juce::juce_wchar auditionLoopGlyph = 0xf363;
constexpr juce::juce_wchar auditionSoloGlyph = 0xf42a;

// Four beats at tempo 120 with multiplier 1 last 4 * 60 / 120 = 2 seconds; with multiplier 2 they
// last 1 second. The test for a positive tempo also keeps the division away from zero.
double auditionBeatsToSeconds (double beats, const AuditionCommandHost::TrackTiming& timing)
{
    const auto effectiveTempo = timing.tempo * timing.tempoMultiplier;
    return effectiveTempo > 0.0 ? beats * 60.0 / effectiveTempo : beats;
}
} // namespace

//==============================================================================
AuditionPlayerCommands::AuditionPlayerCommands (juce::ApplicationCommandManager& managerToUse,
                                                AuditionCommandHost& hostToUse)
    : ApplicationCommands (managerToUse, getDefaultCategory (CommandOwner::auditionPlayer)), host (hostToUse)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const CommandCallbacks actions{
        {reloadAudio, [this] { host.reloadUsedItems(); }},
        {stop, [this] { stopAction(); }},
        {play, [this] { playAction(); }},
        {loop, [this] { loopAction(); }},
        {solo, [this] { soloAction(); }},
        {playStopToggle, [this] { playStopToggleAction(); }},
    };

    addOwnerCommands (*this, CommandOwner::auditionPlayer, actions, makeIcon);

    setTicked (loop, host.isLooping());
    setTicked (solo, host.anyTrackSoloed());
}

AuditionPlayerCommands::AuditionPlayerCommands (juce::ApplicationCommandManager& managerToUse,
                                                std::unique_ptr<AuditionCommandHost> hostToOwn)
    : AuditionPlayerCommands (managerToUse, *hostToOwn)
{
    // The delegated constructor has already bound the host reference to this object. Moving the
    // unique_ptr changes its owner but not its address, so the reference stays valid.
    ownedHost = std::move (hostToOwn);
}

AuditionPlayerCommands::~AuditionPlayerCommands() = default;

bool AuditionPlayerCommands::isTicked (juce::CommandID commandID)
{
    // Asking getCommandInfo() instead of keeping a separate flag means the answer cannot differ
    // from what the command manager is told.
    juce::ApplicationCommandInfo info (commandID);
    getCommandInfo (commandID, info);
    return (info.flags & juce::ApplicationCommandInfo::isTicked) != 0;
}

//==============================================================================
double AuditionPlayerCommands::getPlayStartTime (std::optional<double> cursorSeconds,
                                                 const std::optional<AuditionCommandHost::TrackTiming>& track)
{
    if (!cursorSeconds.has_value() || !track.has_value())
        return 0.0;

    // With the cursor at 1 s and an offset of 4 beats at an effective tempo of 120, this gives 1 -
    // 2 = -1. A loop from beat 0 to 8 lasts 4 s, so the wrap below moves the start to 3 s.
    auto start = *cursorSeconds - auditionBeatsToSeconds (track->offsetBeats, *track);

    if (start < 0.0)
    {
        // Taking the larger of the two ends makes the length 0, not negative, when the loop end
        // lies before its start.
        const auto loopLength =
            juce::jmax (track->loopStartBeats, track->loopEndBeats) - track->loopStartBeats;
        start += auditionBeatsToSeconds (loopLength, *track);
    }

    return start;
}

std::unique_ptr<juce::Drawable> AuditionPlayerCommands::makeIcon (juce::juce_wchar codePoint)
{
    const auto colour = juce::Colour (commandIconLightGrey);

    // The code point is all this function gets, so it alone selects the face. A further command
    // with a solid glyph has to be added to this test.
    if (codePoint == auditionLoopGlyph || codePoint == auditionSoloGlyph)
        return SolidIconFace::createIconGlyphDrawable (codePoint, colour);

    return createIconGlyphDrawable (codePoint, colour);
}

//==============================================================================
void AuditionPlayerCommands::stopAction()
{
    // The early return leaves the render thread and the start cursor untouched while a lightweight
    // player exists.
    if (host.hasLightweightPlayer())
    {
        host.removeLightweightPlayer();
        return;
    }

    // Stopping what is already stopped also forgets the start cursor: the next Play starts at 0.
    if (host.getPlayState() == 0)
        host.hideStartCursor();

    // The stop comes after the play state has been read. In the other order, a thread that was
    // playing could already count as stopped, and the first Stop would lose the start cursor.
    host.stopRenderThread();
}

void AuditionPlayerCommands::playAction()
{
    if (host.hasLightweightPlayer())
    {
        host.playLightweightPlayer();
        return;
    }

    // A paused render thread is not resumed from where it paused: Play computes the start time
    // again and jumps there.
    host.jumpToTime (getPlayStartTime (host.getStartCursorTime(), host.getCurrentTrackTiming()));
}

void AuditionPlayerCommands::loopAction()
{
    // The new state is worked out once and passed on to the host, the transport and the tick. The
    // host only queues the switch, so asking isLooping() again further down could still return the
    // old value.
    const bool shouldLoop = !host.isLooping();
    host.setLooping (shouldLoop);
    host.setTransportLoopToggle (shouldLoop);
    setTicked (loop, shouldLoop);
}

void AuditionPlayerCommands::soloAction()
{
    // Solo on any track counts as on. With track 3 soloed and track 1 current, a press clears the
    // solo; it takes a second press to solo track 1.
    const bool shouldSolo = !host.anyTrackSoloed();

    if (shouldSolo)
        host.soloCurrentTrackExclusively();
    else
        host.clearSolo();

    host.setTransportSoloToggle (shouldSolo);
    setTicked (solo, shouldSolo);
}

void AuditionPlayerCommands::playStopToggleAction()
{
    if (host.hasLightweightPlayer())
    {
        if (host.isLightweightPlayerPlaying())
            host.stopLightweightPlayer();
        else
            host.playLightweightPlayer();

        return;
    }

    // Only state 2 counts as playing. A paused thread (1) goes to playAction() just as a stopped
    // one does.
    if (host.getPlayState() == 2)
        host.stopRenderThread();
    else
        playAction();
}

//==============================================================================
namespace
{
/** The host over a real player. */
class PlayerCommandHost : public AuditionCommandHost
{
public:
    explicit PlayerCommandHost (AuditionPlayer& playerToUse) : player (playerToUse) {}

    bool hasLightweightPlayer() override { return player.getLightweightPlayer() != nullptr; }

    bool isLightweightPlayerPlaying() override
    {
        // The lightweight player is fetched anew on each call and not kept, because it can be
        // removed between two commands.
        auto* lightweight = player.getLightweightPlayer();
        return lightweight != nullptr && lightweight->isPlaying();
    }

    void playLightweightPlayer() override
    {
        if (auto* lightweight = player.getLightweightPlayer())
            lightweight->play();
    }

    void stopLightweightPlayer() override
    {
        if (auto* lightweight = player.getLightweightPlayer())
            lightweight->stop();
    }

    void removeLightweightPlayer() override { player.removeLightweightPlayer(); }

    int getPlayState() override { return player.getRenderThread().getPlayState(); }
    void stopRenderThread() override { player.getRenderThread().stop(); }
    void jumpToTime (double seconds) override { player.jumpToTime (seconds); }
    bool isLooping() override { return player.isLooping(); }
    void setLooping (bool shouldLoop) override { player.getRenderThread().setLooping (shouldLoop); }

    std::optional<double> getStartCursorTime() override { return player.getLoopEditor().getStartCursor(); }
    // An empty optional is how the loop editor is told to hide the cursor. getStartCursorTime()
    // then returns nothing, and getPlayStartTime() falls back to 0.
    void hideStartCursor() override { player.getLoopEditor().setStartCursor (std::nullopt); }

    std::optional<TrackTiming> getCurrentTrackTiming() override
    {
        auto* track = player.getCurrentTrack();

        if (track == nullptr)
            return std::nullopt;

        TrackTiming timing;
        timing.offsetBeats = track->getLoopOffset();
        // The tempo goes in without the multiplier, since auditionBeatsToSeconds() multiplies the
        // two. Passing an already multiplied tempo would apply the multiplier twice.
        timing.tempo = track->getRenderFormat().tempo;
        timing.tempoMultiplier = track->getTempoMultiplier();
        timing.loopStartBeats = track->getLoopStart();
        timing.loopEndBeats = track->getLoopEnd();
        return timing;
    }

    bool anyTrackSoloed() override { return player.anyTrackSoloed(); }

    void soloCurrentTrackExclusively() override
    {
        if (auto* session = player.getEditorSession())
        {
            // soloTrack() is given one track, so the list is emptied first to make that solo
            // exclusive.
            session->clearSolo();
            session->soloTrack (player.getCurrentTrack(), true);
        }
    }

    void clearSolo() override
    {
        if (auto* session = player.getEditorSession())
        {
            session->clearSolo();
            session->restartLoadingTimer();
        }
    }

    void reloadUsedItems() override
    {
        auto* session = player.getEditorSession();

        if (session == nullptr)
            return;

        // The set reduces shared sources to one entry: three regions that use two files cause two
        // reloads. Collecting first also means that no reload runs while the loops are still
        // walking through tracks and regions.
        std::set<juce::Uuid> used;

        for (int t = 0; t < session->getNumTracks(); ++t)
            if (auto* track = session->getTrack (t))
                for (int r = 0; r < track->getSequence().getNumRegions(); ++r)
                    if (auto* region = dynamic_cast<AudioRegion*> (track->getSequence().getRegion (r)))
                        if (!region->getSourceUuid().isNull())
                            used.insert (region->getSourceUuid());

        for (const auto& uuid : used)
            session->reloadItem (uuid);
    }

    void setTransportLoopToggle (bool on) override
    {
        // The transport may be absent. The command's own tick is set separately by the caller and
        // does not depend on it.
        if (auto* transport = player.getTransport())
            transport->setLoopToggle (on);
    }

    void setTransportSoloToggle (bool on) override
    {
        if (auto* transport = player.getTransport())
            transport->setSoloToggle (on);
    }

private:
    AuditionPlayer& player;
};
} // namespace

std::unique_ptr<AuditionCommandHost> makeAuditionCommandHost (AuditionPlayer& player)
{
    // The returned host holds just a reference to the player, so deleting the host leaves the
    // player alone.
    return std::make_unique<PlayerCommandHost> (player);
}
