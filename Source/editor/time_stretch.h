#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

//==============================================================================
/**
    Changes the tempo and the pitch of a block of audio, offline, for the loop editor.

    The output is exactly floor (source frames * sourceTempo / targetTempo) frames long and starts
    where the source starts: a hit on the first sample of the source stays on the first sample of
    the result, with no engine latency in front of it. The pitch moves by 2^(semitones / 12). A
    result whose peak rises above 1 is scaled down so that its peak is 1.

    @param source       the audio to stretch, at sampleRate; null gives "Cannot load file"
    @param sourceTempo  the source's tempo in beats per minute
    @param destination  resized to the source's channel count and the output length, then filled;
                        left untouched when an error is returned
    @param targetTempo  the tempo to reach, in beats per minute
    @param sampleRate   the sample rate of source and destination in Hz
    @param semitones    the transposition
    @returns an empty text on success, else what went wrong: "bpm too extreme" when either tempo
             is 6 or below or above 5000, "Cannot load file" without a source, "sample rate not
             positive", "stretched audio too long" when the output would last more than 900 s
             (nothing is allocated then), or an engine failure.

    Every call makes and destroys its own stretcher, so pool threads may stretch at the same time.
    The call takes several times longer than real time divided by the speed of the engine; run it
    on a background thread.
*/
juce::String stretchAudio (const juce::AudioBuffer<float>* source, double sourceTempo,
                           juce::AudioBuffer<float>& destination, double targetTempo, double sampleRate,
                           double semitones);

/** Told on the stretching thread how many frames from the start of the destination are final. */
using StretchProgress = std::function<void (int numFramesFinal)>;

/**
    The stretch of stretchAudio(), its output made available from the start while the rest is
    still being stretched, and never scaled.

    The destination is sized and cleared before the first report and not reallocated after it, so
    a reader given it at the first report may read the frames reported so far while the call goes
    on: frames below a reported count never change again. The counts strictly rise; the last one
    is the whole length and comes before the call returns. No report comes on an error, nor for an
    empty result.

    Up to the peak scaling the output is the same as stretchAudio()'s, sample for sample: the same
    engine and options, the same blocks in the same order. Scaling the whole result by 1 / peak
    when peak is above 1 gives stretchAudio()'s result; it is not done here, because frames handed
    out early would change under their reader.

    An engine failure leaves the destination at its size (a reader may hold it); its frames are
    then not to be used.

    @param onProgress  may be empty; called on this thread, without locks held, after each block
    @param peak        set to the largest magnitude of the result on success
    @returns the texts of stretchAudio()
*/
juce::String stretchAudioProgressively (const juce::AudioBuffer<float>* source, double sourceTempo,
                                        juce::AudioBuffer<float>& destination, double targetTempo,
                                        double sampleRate, double semitones, const StretchProgress& onProgress,
                                        float& peak);
