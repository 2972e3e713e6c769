#pragma once

#include <audition/lightweight_file_player.h>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <zel/zel_rate_limited_callback.h>

//==============================================================================
/**
    Shows a lightweight player: the sound's waveform with the play cursor over it, "Loading..."
    while the sound is not there yet, and a line saying so when it cannot be read. A click
    seeks to the point clicked and plays from there.

    The view attaches itself as the player's display. When the player lets go of it (the
    player is being deleted), the view drops the waveform and shows only its background; it
    can then be deleted whenever its owner likes.

    Message thread only.
*/
class LightweightPlayerView : public juce::Component,
                              private LightweightPlayer::Display,
                              private juce::ChangeListener,
                              private juce::Timer
{
public:
    /** How often the play cursor is moved, in milliseconds. */
    static constexpr int cursorIntervalMs = 100;

    /** Shown over a sound that no format could read. */
    static constexpr const char* unreadableText = "Could not read this sound";

    /** The player must exist now; it may be deleted before the view. */
    explicit LightweightPlayerView (LightweightPlayer& player);

    ~LightweightPlayerView() override;

    //==============================================================================
    /** The x of a position in the player's samples: position / length × width, truncated; 0
        without a sound or without width.
    */
    int positionToX (juce::int64 position) const;

    /** The position under an x: x / width × length, truncated; 0 without a sound or width. */
    juce::int64 xToPosition (int x) const;

    /** The x at which the cursor was drawn at the last cursor tick. */
    int getCursorX() const noexcept { return cursorX; }

    /** How long the sound is by its waveform, in seconds (0 before a sound), and whether the
        waveform has been read to that end. The waveform is read in the background.
    */
    double getWaveformSeconds() const { return thumbnail.getTotalLength(); }
    bool hasWholeWaveform() const { return thumbnail.isFullyLoaded(); }

    /** The player shown, or null once it has let go of the view. */
    LightweightPlayer* getPlayer() const noexcept { return player; }

    /** The cursor's colour: the scheme's play-cursor colour darkened to 5/7, alpha kept. */
    static juce::Colour cursorColourFor (juce::Colour playCursorColour);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

    /** Moves the cursor, repainting only the strip it crossed. Called every 100 ms while there
        is a sound; public so that tests can move it at a chosen moment.
    */
    void timerCallback() override;

private:
    //==============================================================================
    void soundArrived (std::unique_ptr<juce::InputSource> thumbnailSource) override;
    void playerReleased() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    LightweightPlayer* player;
    juce::AudioFormatManager formatManager; // the view's own: the player may go first
    juce::AudioThumbnailCache thumbnailCache{4};
    juce::AudioThumbnail thumbnail;
    zel::RateLimitedCallback repaintLimiter{[this] { repaint(); }, 100};
    int cursorX = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LightweightPlayerView)
};
