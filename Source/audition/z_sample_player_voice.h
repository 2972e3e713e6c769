#pragma once

#include "z_preview_player.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

class SamplePlayerVoice;

//==============================================================================
/** What a SamplePlayerVoice asks of the player that owns it. Both calls come from the audio
    thread, so they must not wait, allocate or post messages.
*/
class SamplePlayerController
{
public:
    virtual ~SamplePlayerController() = default;

    /** Whether sounds start again from frame 0 when they reach their end. */
    virtual bool isLooping() const noexcept = 0;

    /** The voice's sound reached its end without looping. Does nothing by default. */
    virtual void voiceFinished (SamplePlayerVoice& voice) noexcept;
};

//==============================================================================
/**
    One sound with two play heads that crossfade.

    A jump never cuts the sound: the sounding head fades out while the spare head fades in at the
    new position, and the two swap roles. Every fade lasts fadeLength samples whatever the device
    rate.

    A head never reads a growing sound's frames before they are made: when it comes within
    fadeLength frames of them it fades out and holds its place, and it fades in again there once
    twice fadeLength frames lie ready before it. Playback that catches up with the sound pauses
    without a click rather than play silence or stale samples. A growing sound loops at its full
    length only.

    Control calls (the render thread and the message thread) take the voice's lock; the audio
    thread only tries it, and a voice whose lock is busy stays silent for that block rather than
    keep the device waiting. The lock is a spin lock, so a successful try costs the audio thread
    an atomic exchange and no system call; sounds are never freed while it is held, and never on
    the audio thread.

    Its life: idle (no sound), has a sound, playing, fading out, and idle again once its release
    timer finds it silent. Create and destroy it on the message thread (its release timer runs
    there).
*/
class SamplePlayerVoice : private juce::Timer
{
public:
    /** Length of every fade, in samples: 10 ms at 44.1 kHz. */
    static constexpr int fadeLength = 441;

    /** Period of the release timer that frees a faded-out sound, in milliseconds. */
    static constexpr int releaseTickMs = 20;

    /** Creates an idle voice. The controller must outlive it. */
    explicit SamplePlayerVoice (SamplePlayerController& controller);

    /** Stops the release timer. Message thread; the audio thread must no longer render it. */
    ~SamplePlayerVoice() override;

    //==============================================================================
    /**
        Makes a sound the voice's own and ends a release in progress.

        @param sound       the new sound; null leaves the voice without one
        @param restart     true: the sound starts playing from frame 0 at once (startFromBeginning())
        @param continueAt  when restart is false and this is 0 or more, the voice moves to this
                           frame, wrapped into the new sound's length, so that the new sound
                           carries on where the old one was; it sounds once the voice plays
    */
    void setSound (std::shared_ptr<const PlayerAudio> sound, bool restart, int continueAt = -1);

    /**
        Moves to a sample frame with a crossfade.

        Negative positions count as 0. A position at or past the end fades the voice out when
        the controller does not loop, and means frame 0 when it does. Does nothing without a sound.
    */
    /** Takes a sound holding the current one's frames (times 1 / fromLevel) in place: the
        heads keep their places and fades, and the level goes from fromLevel to 1 over
        fadeLength samples. Without a current sound it is setSound() with restart false.
    */
    void continueWithSound (std::shared_ptr<const PlayerAudio> sound, float fromLevel);

    void jumpTo (int position);

    /** Starts playing from frame 0 at full level at once (crossfading from where it was). */
    void startFromBeginning();

    /** Starts playing again where the sounding head is, fading in; a sound that had played to
        its end starts again from frame 0. Does nothing while the voice already plays.
    */
    void resume();

    /** Fades both heads out; the voice stops playing by itself once they are silent. */
    void stop();

    /** Fades out and then lets go of the sound, checking every releaseTickMs milliseconds
        whether the fade has finished. Does nothing without a sound.
    */
    void fadeOutAndRelease();

    //==============================================================================
    /** The frame of the sounding head. Takes the lock. */
    int getCurrentHeadPosition() const;

    /** Whether the voice holds a sound (also while it fades out before letting go). */
    bool hasSound() const;

    /** Whether the voice plays: cleared when it has faded out or its sound ended. Any thread. */
    bool isPlaying() const noexcept { return playing.load(); }

    /** The sounding head's frame as of the last block the voice played. Any thread, lock-free. */
    int getRenderedPosition() const noexcept { return renderedPosition.load(); }

    //==============================================================================
    /**
        Adds the voice's output to the first two outputs (channel 1 of the sound to output 1, or
        channel 0 again for a mono sound; further channels are not played). Audio thread.
    */
    void render (float* const* outputs, int numOutputs, int numSamples) noexcept;

private:
    //==============================================================================
    /** A linear gain ramp advanced one step per sample. */
    struct GainRamp
    {
        float value = 0.0f, target = 0.0f, step = 0.0f;
        int remaining = 0;

        void advance() noexcept;
        bool isSilent() const noexcept { return remaining == 0 && target == 0.0f; }
        bool hasEndedAtZero() const noexcept { return remaining == 0 && value == 0.0f; }
        void fadeIn() noexcept;
        void fadeOut() noexcept;
        void full() noexcept;
        void silence() noexcept;
        void rampTo (float newTarget) noexcept;
    };

    struct PlayHead
    {
        GainRamp gain;
        int position = 0;
        bool waiting = false; // faded out before the frames a growing sound has not made yet
    };

    //==============================================================================
    // All guarded by lock. The audio thread reads and advances them only while its try
    // succeeded; everything else takes the lock.
    SamplePlayerController& controller;
    mutable juce::SpinLock lock;
    PlayHead heads[2];
    int current = 0, other = 1;
    bool stopping = false;
    GainRamp level; // of the whole voice, 1 but while a scaled copy comes in
    std::shared_ptr<const PlayerAudio> audio;

    // Lock-free: written under the lock or by the audio thread, read anywhere.
    std::atomic<bool> playing{false};
    std::atomic<int> renderedPosition{0};

    bool hasSoundLocked() const noexcept;
    void jumpToLocked (int position);
    void startFromBeginningLocked();
    void fadeOutBothLocked();
    bool bothHeadsSilentLocked() const noexcept;
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePlayerVoice)
};
