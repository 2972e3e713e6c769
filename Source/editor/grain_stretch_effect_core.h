#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

//==============================================================================
/**
    Granular time stretching in place: grains of a set rate are copied one after another from a
    copy of the audio while the read position advances at a reduced speed, each cross-faded into
    the audio already written.

    One object per effect; it keeps the copy of the audio between calls so that its storage grows
    only when a longer block arrives. For the render thread: process() neither locks nor
    allocates once the copy is large enough.
*/
class GrainStretcher
{
public:
    GrainStretcher() = default;

    /** The settings of one call. The fixed values start the first grain; the per-sample
        arrays, when given, hold one value per sample (automation) and take over after each
        sample, as the grain clock reads them.
    */
    struct Settings
    {
        double sampleRate = 44100.0;
        float stretch = 0.0f;     ///< 0 to 100; 99.9 and above freezes the read position
        float grainFreq = 100.0f; ///< grains per second
        bool hard = false;        ///< fades over a tenth of a grain, else over half of it
        const float* stretchPerSample = nullptr;
        const float* grainFreqPerSample = nullptr;
    };

    /** Stretches the audio in place; the channel count and length stay. */
    void process (juce::AudioBuffer<float>& audio, const Settings& settings);

    //==============================================================================
    /** The read step per output sample for a stretch: 32^(-stretch / 100), 0 from 99.9. */
    static double readStepFor (float stretch) noexcept;

    /** The sine-quarter fade gain for x in 0..1, interpolated from a 16-entry table of
        sin (k * pi / 30).
    */
    static float fadeGain (float x) noexcept;

private:
    void copyGrain (juce::AudioBuffer<float>& audio, int destination, int sourceStart, int count,
                    int fadeLength) const noexcept;

    juce::AudioBuffer<float> source;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrainStretcher)
};
