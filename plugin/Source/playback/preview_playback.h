#pragma once

#include "retired_objects.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/** Decoded preview audio, shared between the preview playback and the sampler sound.
    The buffer is never written after it has been handed to the playback code.
*/
using SharedAudioBuffer = std::shared_ptr<const juce::AudioBuffer<float>>;

//==============================================================================
/**
    The host's transport as the playback code needs it, read from the play head
    once per block. Default values are the framework's defaults (120 bpm, 4/4,
    position 0, not playing).
*/
struct HostTransport
{
    double bpm = 120.0;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
    double ppqPosition = 0.0;
    bool isPlaying = false;

    /** True when the tempo and the time signature can lay out a bar grid (finite,
        positive tempo; positive numerator and denominator; finite position).
        Synchronised playback needs this; otherwise the preview plays freely.
    */
    bool hasUsableGrid() const noexcept;
};

//==============================================================================
/**
    One preview loaded into the plug-in: the audio, the position reached in it
    and the gain ramp that makes every start, stop, replacement and jump
    click-free.

    While the host transport is stopped the preview plays from its own position
    (looping or stopping at its end); while it runs, the preview is laid over the
    host's bar grid as a loop of one, two, four or a whole number of four-bar
    groups, and the position follows the host's position in quarter notes. One
    preview sample is played per output sample: nothing is resampled.

    Not thread-safe: after it has been handed to the audio thread, only the audio
    thread touches it (and the host's prepare call, which never overlaps a block).
    render() neither allocates nor locks.
*/
class PreviewPlayback : public RetiredObject
{
public:
    enum State
    {
        stopped = 0, /**< the client stopped it, or it was replaced */
        paused = 1,  /**< reached its end, a note-on took over, or waits for the host transport */
        playing = 2
    };

    /** Level of a mono preview on each of the two outputs (-2 dB). */
    static constexpr float monoLevel = 0.7943282347242815f;

    /** A stopped playback at position 0 with a silent gain ramp. Call setSampleRate() before rendering. */
    explicit PreviewPlayback (SharedAudioBuffer audio);

    /** A copy shares the audio and takes every field, including the ramp (used for crossfades). */
    PreviewPlayback (const PreviewPlayback&) = default;
    PreviewPlayback& operator= (const PreviewPlayback&) = default;

    ~PreviewPlayback() override = default;

    //==============================================================================
    /** Takes the host's sample rate: sets the duration and a 20 ms ramp, and
        finishes at once any fade in progress. A rate of 0 (or not finite, or
        negative) changes nothing.
    */
    void setSampleRate (double newSampleRate) noexcept;

    /** Sets the gain ramp's target to 0. */
    void fadeOut() noexcept;

    /** Sets the gain ramp's target to 1. */
    void fadeIn() noexcept;

    /** Nothing when already playing; otherwise plays, fading in when fade is true
        and jumping to full gain when it is false.
    */
    void start (bool fade) noexcept;

    /** When not stopped: stops and fades out. */
    void stop() noexcept;

    /** When playing: pauses and fades out (a host note-on took over). */
    void pauseWithFade() noexcept;

    /** Records the host transport state. A start resumes a paused playback with a
        fade-in; a stop pauses a playing one with a fade-out.
    */
    void setHostPlaying (bool hostIsPlaying) noexcept;

    /** Adds this playback's next block into the output (free or host-synchronised,
        chosen by host.isPlaying). Only the first two output channels are used.
    */
    void render (juce::AudioBuffer<float>& block, const HostTransport& host) noexcept;

    /** Restarts the gain ramp from 0 towards 1 (the fade-in half of a crossfade):
        over the ramp length, or at once when the ramp length is 0.
    */
    void restartGainRampFromSilence() noexcept;

    /** Moves the beat offset for a requested sample position during synchronised
        playback, in whole four-beat groups so that the beat within the bar stays in
        step with the host. With reset the offset becomes 0.
    */
    void applyBeatOffsetFor (int requestedPosition, bool reset) noexcept;

    /** The loop length in quarter notes for a preview of the given duration:
        one, two or four bars, or the smallest whole number of four-bar groups that
        is longer than the duration plus a tolerance of 1% of a bar.
        Returns 0 for a tempo or time signature that cannot lay out bars.
    */
    static double getLoopLengthInBeats (double durationSeconds, double bpm, int numerator,
                                        int denominator) noexcept;

    //==============================================================================
    State getState() const noexcept { return state; }
    bool isPlaying() const noexcept { return state == playing; }
    bool isStopped() const noexcept { return state == stopped; }

    /** True when the ramp still has steps to take (a fade in progress). */
    bool isRamping() const noexcept { return gain.isSmoothing(); }

    /** True while rendering can add anything: playing, or still fading. */
    bool isSounding() const noexcept { return state == playing || gain.isSmoothing(); }

    /** Index of the next preview sample to play. */
    int getPosition() const noexcept { return position; }

    /** Moves the play position; values outside the preview play nothing until the position wraps. */
    void setPosition (int newPosition) noexcept { position = newPosition; }

    int getBeatOffset() const noexcept { return beatOffset; }
    void setBeatOffset (int newOffset) noexcept { beatOffset = newOffset; }

    bool isLooping() const noexcept { return looping; }
    void setLooping (bool shouldLoop) noexcept { looping = shouldLoop; }

    bool isHostPlaying() const noexcept { return hostPlaying; }
    double getTempo() const noexcept { return tempo; }
    double getDuration() const noexcept { return duration; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumSamples() const noexcept;

    /** The gain the next sample would start from (the ramp's present value). */
    float getCurrentGain() const noexcept { return gain.getCurrentValue(); }
    float getTargetGain() const noexcept { return gain.getTargetValue(); }

    const SharedAudioBuffer& getAudio() const noexcept { return audio; }

private:
    int position = 0;
    int beatOffset = 0;
    SharedAudioBuffer audio;
    double duration = 0.0;
    double sampleRate = 0.0;
    double tempo = 120.0;
    bool looping = true;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain{0.0f};
    State state = stopped;
    bool hostPlaying = false;

    void renderSamples (juce::AudioBuffer<float>& block, int startOffset, int count) noexcept;
    void renderSynchronised (juce::AudioBuffer<float>& block, const HostTransport& host) noexcept;

    JUCE_LEAK_DETECTOR (PreviewPlayback)
};
