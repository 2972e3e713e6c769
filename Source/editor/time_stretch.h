#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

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
