#pragma once

#include <ui/application_commands.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

class AuditionPlayer;

//==============================================================================
/**
    What the audition player's commands act on: the lightweight player when one plays a URL or a
    temporary file, otherwise the loop editor's render thread, session and start cursor, and the
    transport's toggles. AuditionPlayerCommands calls it on the message thread.
*/
class AuditionCommandHost
{
public:
    virtual ~AuditionCommandHost() = default;

    //==============================================================================
    virtual bool hasLightweightPlayer() = 0;
    virtual bool isLightweightPlayerPlaying() = 0;
    virtual void playLightweightPlayer() = 0;
    virtual void stopLightweightPlayer() = 0;

    /** Stops the lightweight player and lets it delete itself. */
    virtual void removeLightweightPlayer() = 0;

    //==============================================================================
    /** 0 stopped, 1 paused, 2 playing. */
    virtual int getPlayState() = 0;

    /** Queues a stop of the render thread. */
    virtual void stopRenderThread() = 0;

    /** Clears the render thread's pause and queues a jump to the time (seconds), resetting the
        beat offset.
    */
    virtual void jumpToTime (double seconds) = 0;

    virtual bool isLooping() = 0;

    /** Queues the looping switch of the render thread. */
    virtual void setLooping (bool shouldLoop) = 0;

    //==============================================================================
    /** The loop editor's start cursor time in seconds; nothing while it is hidden. */
    virtual std::optional<double> getStartCursorTime() = 0;
    virtual void hideStartCursor() = 0;

    /** The timing of the editor's current track, as the play start needs it. */
    struct TrackTiming
    {
        double offsetBeats = 0.0;
        double tempo = 0.0; // the track's own tempo
        double tempoMultiplier = 1.0;
        double loopStartBeats = 0.0;
        double loopEndBeats = 0.0;
    };

    /** Nothing without a current track. */
    virtual std::optional<TrackTiming> getCurrentTrackTiming() = 0;

    //==============================================================================
    virtual bool anyTrackSoloed() = 0;

    /** Empties the solo list, then solos the editor's current track (none: stays empty). */
    virtual void soloCurrentTrackExclusively() = 0;

    /** Empties the solo list and restarts the session's 20 ms loading watch. */
    virtual void clearSolo() = 0;

    /** Reloads every item a region of the session uses. */
    virtual void reloadUsedItems() = 0;

    //==============================================================================
    /** The transport's loop and solo buttons, set without click notifications. */
    virtual void setTransportLoopToggle (bool on) = 0;
    virtual void setTransportSoloToggle (bool on) = 0;
};

//==============================================================================
/**
    The audition player's keyboard commands in the category "PLAYER": "Debug - Reload Audio"
    (140), "Stop" (5705), "Play" (5702), "Loop" (5706), "Solo" (5707) and "Play/stop toggle"
    (5703), with their default keys and light grey icons. The transport's buttons, menus and keys
    all reach these, so they share one behaviour.

    - Stop stops the lightweight player (and removes it) when one exists; otherwise it stops the
      render thread, and when that was already stopped it first hides the start cursor, so a
      second Stop makes the next Play start from the beginning.
    - Play plays the lightweight player, or jumps the render thread to getPlayStartTime().
    - Loop and Solo flip their state and show it on the command's tick and the transport.
    - Play/stop toggle stops what plays, else plays.

    Message thread only. The host must outlive the registry.
*/
class AuditionPlayerCommands : public ApplicationCommands
{
public:
    static constexpr juce::CommandID reloadAudio = 140;
    static constexpr juce::CommandID play = 5702;
    static constexpr juce::CommandID playStopToggle = 5703;
    static constexpr juce::CommandID stop = 5705;
    static constexpr juce::CommandID loop = 5706;
    static constexpr juce::CommandID solo = 5707;

    /** Registers the commands with the manager and ticks Loop and Solo as the host stands. */
    AuditionPlayerCommands (juce::ApplicationCommandManager& manager, AuditionCommandHost& host);

    /** The same, acting on its own host, which it deletes when it goes. */
    AuditionPlayerCommands (juce::ApplicationCommandManager& manager,
                            std::unique_ptr<AuditionCommandHost> host);

    ~AuditionPlayerCommands() override;

    /** Whether the command is ticked, as getCommandInfo() reports it. */
    bool isTicked (juce::CommandID commandID);

    //==============================================================================
    /**
        Where Play starts the render thread, in seconds: 0, unless the start cursor shows and a
        current track exists; then the cursor's time less the track's play offset in seconds
        (beats times 60 over the tempo times the multiplier; the beats count as seconds when that
        tempo is not positive), plus one loop length converted the same way when that is negative.
    */
    static double getPlayStartTime (std::optional<double> cursorSeconds,
                                    const std::optional<AuditionCommandHost::TrackTiming>& track);

    /** The icon of a command's glyph in light grey: the FontAwesome 4 face, or the solid face
        for the glyphs of Loop and Solo; null when the face has no such glyph.
    */
    static std::unique_ptr<juce::Drawable> makeIcon (juce::juce_wchar codePoint);

private:
    void stopAction();
    void playAction();
    void loopAction();
    void soloAction();
    void playStopToggleAction();

    std::unique_ptr<AuditionCommandHost> ownedHost;
    AuditionCommandHost& host;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionPlayerCommands)
};

/** The host that acts on a real player (its lightweight player, render thread, session, loop
    editor and transport). The player must outlive it.
*/
std::unique_ptr<AuditionCommandHost> makeAuditionCommandHost (AuditionPlayer& player);
