#pragma once

#include "preview_playback.h"
#include "retired_objects.h"
#include "sample_voices.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

//==============================================================================
/**
    Everything the processor plays: the current preview playback, the older ones
    still fading out, the sampler (synthesiser, voices and sound), the client's
    output gain and the guard that mutes corrupt output.

    Threads:
    - The command functions (setAudio, setClientState, restart, setPosition, stop,
      collectGarbage) are called on the message thread only: there is exactly one
      producer of commands. They allocate what a command needs (a new playback, the
      shared audio, a spare playback for a crossfade) and queue it through a
      fixed-size lock-free FIFO; they never touch what the audio thread renders.
    - process() runs on the audio thread: it applies the queued commands in order,
      then renders. It never allocates, frees, locks a contended lock or posts a
      message; objects it no longer needs are pushed onto a lock-free stack and
      deleted by collectGarbage() on the message thread (call it from a timer).
      The synthesiser's internal lock is only ever taken on the audio thread (and
      in prepare), so it never waits.
    - prepare() runs on the host's thread while no block is being processed, as
      hosts guarantee for prepareToPlay.
    - The getters read atomics and may be called from any thread.

    Client commands are applied at the start of the next block, so a host that
    does not call processBlock leaves them queued; when the FIFO is full a command
    is refused (the function returns false) rather than growing without bound.
*/
class PreviewEngine
{
public:
    /** Voices of the sampler. */
    static constexpr int numVoices = 16;

    /** Playbacks that may fade out at once; beyond this the oldest is cut. */
    static constexpr int maxFadingPlaybacks = 16;

    /** Commands that may wait for the audio thread. */
    static constexpr int commandCapacity = 256;

    /** Client gains are clamped to 0 ... maxClientGain (+12 dB). */
    static constexpr float maxClientGain = 4.0f;

    /** Samples muted after corrupt output (five seconds at 44.1 kHz). */
    static constexpr int corruptMuteSamples = 220500;

    /** Output samples of this magnitude or more count as corrupt. */
    static constexpr float corruptMagnitude = 1000.0f;

    /** Ramp length of gains, fades and crossfades, in seconds. */
    static constexpr double gainRampSeconds = 0.02;

    /** Reported transport states. */
    enum TransportState
    {
        noPlayback = 0,          /**< no preview, or it is stopped */
        previewPaused = 1,       /**< ended, held by a note-on, or waiting for the host transport */
        previewPlayingFree = 2,  /**< playing while the host transport is stopped */
        previewPlayingSynced = 3 /**< playing in step with the running host transport */
    };

    /** What one processed block reports back to the processor. */
    struct BlockReport
    {
        int transportState = noPlayback;

        /** True when a playback position should be sent to the active client:
            the current preview is not stopped, or a sampler voice is sounding.
        */
        bool hasPosition = false;

        /** Sample position in the preview (or in the audio a voice plays). */
        int position = 0;
    };

    PreviewEngine();

    /** Deletes everything, including queued commands. No block may be in progress. */
    ~PreviewEngine();

    //==============================================================================
    /** Host thread, never during process(): takes the host sample rate. The current
        playback (when the rate is not 0) and the sampler take it; the output gain
        ramp becomes 20 ms at this rate.
    */
    void prepare (double sampleRate, int maximumBlockSize);

    //==============================================================================
    /** Message thread: a new preview arrived.

        The present preview fades out (remembering its position). When the
        message's sample rate is above 0 and the audio has at least one channel and
        one sample, a new playback is made: with restartSample false (or while the
        host transport drives playback) it continues from the remembered position
        with a crossfade when the client wants playback, else waits at 0; with
        restartSample true it plays from 0 at full gain at once. The sampler's
        notes are cut and its sound becomes this audio (also when no playback was
        made, so that empty audio leaves notes silent).

        @returns false when the command queue is full and the audio was dropped
    */
    bool setAudio (juce::AudioBuffer<float>&& audio, double messageSampleRate, int midiRootNote,
                   bool restartSample);

    /** Message thread: a client state arrived. Starts (and releases the sampler's
        notes on MIDI channel 1 with tail-off) or stops the preview, sets looping and
        ramps the output gain to gain over 20 ms. A gain that is not finite keeps the
        previous gain; others are clamped to 0 ... maxClientGain.
        @returns false when the command queue is full
    */
    bool setClientState (bool isPlaying, bool isLooping, float gain);

    /** Message thread: plays the preview from sample 0 (at full gain at once when it
        was not playing) and releases the sampler's notes on MIDI channel 1.
        @returns false when the command queue is full
    */
    bool restart();

    /** Message thread: moves the preview to a sample position with a 20 ms
        crossfade. While the host transport drives playback, moves the beat offset
        instead (or resets it to 0 when resetBeatOffset is true). Negative positions
        are taken as 0.
        @returns false when the command queue is full
    */
    bool setPosition (int samplePosition, bool resetBeatOffset);

    /** Message thread: the client that steered playback went away: the preview stops with a fade.
        @returns false when the command queue is full
    */
    bool stop();

    /** Message thread: deletes what the audio thread has retired (old playbacks,
        old audio, spare objects). Call it regularly, e.g. from a timer.
        @returns the number of objects deleted
    */
    int collectGarbage();

    //==============================================================================
    /** Audio thread: applies the queued commands, then adds the sampler (driven by
        midi), the current preview and the fading previews into buffer, applies the
        output gain and the corrupt-output guard. buffer should arrive cleared.
        The first note-on with a non-zero velocity pauses a playing preview.
    */
    BlockReport process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                         const HostTransport& host) noexcept;

    //==============================================================================
    /** The transport state of the last block (see TransportState). Any thread. */
    int getTransportState() const noexcept { return transportState.load (std::memory_order_relaxed); }

    /** Samples still to be muted after corrupt output. Any thread. */
    int getCorruptSamplesLeft() const noexcept { return corruptSamplesLeft.load (std::memory_order_relaxed); }

    /** Playbacks fading out after the last block. Any thread. */
    int getNumFadingPlaybacks() const noexcept { return numFadingPublished.load (std::memory_order_relaxed); }

    /** Commands queued but not yet applied. Any thread. */
    int getNumPendingCommands() const noexcept;

private:
    struct PreviewAudio;
    struct Command;

    enum class CommandType
    {
        setAudio,
        clientState,
        restart,
        position,
        stop
    };

    //==============================================================================
    // Command queue: written by the message thread, read by the audio thread.
    juce::AbstractFifo commandFifo{commandCapacity};
    std::unique_ptr<Command[]> commands;

    // Retired objects: pushed by the audio thread, deleted on the message thread.
    RetiredObjectStack retired;

    // Audio-thread state (also touched by prepare() and the destructor, never concurrently).
    PreviewPlayback* current = nullptr;
    std::array<PreviewPlayback*, maxFadingPlaybacks> fading{};
    int numFading = 0;
    PreviewAudio* loadedAudio = nullptr;
    juce::Synthesiser synth;
    SimpleSampleSound* sound = nullptr;                 // owned by synth
    std::array<SimpleSampleVoice*, numVoices> voices{}; // owned by synth
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> masterGain{1.0f};
    double sampleRate = 44100.0;
    bool clientWantsPlaying = false;
    bool clientWantsLooping = false;
    int lastTransportState = noPlayback;
    int mutedSamplesLeft = 0;

    // Published for other threads.
    std::atomic<int> transportState{noPlayback};
    std::atomic<int> corruptSamplesLeft{0};
    std::atomic<int> numFadingPublished{0};

    bool pushCommand (Command&& command);
    void applyPendingCommands() noexcept;
    void apply (Command& command) noexcept;
    void applySetAudio (Command& command) noexcept;
    void applyClientState (const Command& command) noexcept;
    void applyRestart() noexcept;
    void applyPosition (Command& command) noexcept;
    void crossfadeRestart (PreviewPlayback* spare) noexcept;
    void addFading (PreviewPlayback* playback) noexcept;
    void renderFading (juce::AudioBuffer<float>& buffer, const HostTransport& host) noexcept;
    void releaseChannelOneNotes() noexcept;
    void guardAgainstCorruptOutput (juce::AudioBuffer<float>& buffer) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewEngine)
};
