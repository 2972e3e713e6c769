#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

//==============================================================================
/**
    The reverb engine of the loop editor's reverb effect: eight parallel damped comb filters and
    four series all-pass filters per channel, whose wet sum goes through a tone shelf and a fixed
    160 Hz high-pass, with smoothed damping, feedback, dry and wet gains.

    The engine always runs with its 44.1 kHz tunings and filter coefficients, whatever the rate
    of the audio it is given. Its delay lines and smoothers keep their state from one block to the
    next; nothing resets them after construction.

    Everything but the constructor is meant for the render thread: no call takes a lock or
    allocates (the delay lines are made once, by the constructor).
*/
class ReverbProcessor
{
public:
    /** The parameter set the effect writes before every block. Only the smoothers and the input
        gain change what is heard; the set is kept so that the engine's settings can be read back.
    */
    struct Parameters
    {
        float roomSize = 0.5f;
        float damping = 0.5f;
        float wetLevel = 0.33f;
        float dryLevel = 0.4f;
        float width = 1.0f;
        float freezeMode = 0.0f;
        float tone = 0.5f;
    };

    /** Sets the default parameters, makes the delay lines, clears the filters and starts every
        smoother at 0, so the first block fades its gains in over 441 samples.
    */
    ReverbProcessor();

    //==============================================================================
    /** Tunes the delay lines for 44.1 kHz and clears them, gives each smoother 441 steps and lets
        it jump to its target, sets the 160 Hz high-pass and clears the tone filters' state.
        Delay lines are reallocated only when their length changes.
    */
    void prepareFixed44100();

    //==============================================================================
    void setParameters (const Parameters& newParameters) noexcept { parameters = newParameters; }
    const Parameters& getParameters() const noexcept { return parameters; }

    /** The gain applied to the input before the combs. */
    void setInputGain (float newGain) noexcept { gain = newGain; }
    float getInputGain() const noexcept { return gain; }

    /** The targets of the dry gain and of the two wet gains (the second one crosses the wet
        channels over); a changed target ramps over 441 samples.
    */
    void setGains (float dryGain, float wetGain1, float wetGain2) noexcept;

    /** The targets of the comb damping and feedback; a changed target ramps over 441 samples. */
    void setDampingAndFeedback (float damping, float feedback) noexcept;

    /** The tone that the next updateToneFilter() reads: 0.5 is flat, 1 cuts the lows by 12 dB
        below 1 kHz, 0 cuts the highs by 12 dB above 600 Hz.
    */
    void setFilterTone (float newTone) noexcept { filterTone = newTone; }
    float getFilterTone() const noexcept { return filterTone; }

    /** Recomputes both tone shelves from the filter tone; their state values stay as they are. */
    void updateToneFilter() noexcept;

    //==============================================================================
    /** Processes a stereo pair in place: both channels feed the combs, each gets its own wet sum. */
    void processStereo (float* left, float* right, int numSamples) noexcept;

    /** Processes one channel in place with the first channel's delay lines only. */
    void processMono (float* samples, int numSamples) noexcept;

private:
    /** A direct-form-II-transposed biquad without a lock: the render thread is its only user. */
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float z1 = 0.0f, z2 = 0.0f;

        void setCoefficients (const juce::IIRCoefficients& c) noexcept;
        void clearState() noexcept { z1 = z2 = 0.0f; }
        float process (float x) noexcept;
    };

    struct Comb
    {
        std::vector<float> buffer;
        int index = 0;
        float last = 0.0f;
    };

    struct AllPass
    {
        std::vector<float> buffer;
        int index = 0;
    };

    static constexpr int numCombs = 8;
    static constexpr int numAllPasses = 4;
    static constexpr int smoothingSteps = 441;

    float wetOfChannel (int channel, float input, float damping, float feedback) noexcept;

    Parameters parameters;
    float gain = 0.0f;
    std::array<std::array<Comb, numCombs>, 2> combs;
    std::array<std::array<AllPass, numAllPasses>, 2> allPasses;
    std::array<Biquad, 2> toneFilter;
    std::array<Biquad, 2> highPassFilter;
    float sampleRate = 44100.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> dampingSmoother, feedbackSmoother,
        dryGainSmoother, wetGain1Smoother, wetGain2Smoother;
    float filterTone = 0.5f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbProcessor)
};
