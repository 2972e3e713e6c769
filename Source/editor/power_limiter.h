#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

//==============================================================================
/**
    A per-sample power limiter for one channel.

    It follows the signal's mean square with an exponentially weighted average whose weights
    halve after the half-life, and scales any sample whose average power lies above the
    threshold so that the power comes down to the threshold. An optional pre-filter shapes the
    detection only; the gain always applies to the unfiltered sample.

    Until a valid half-life is set the limiter passes samples through unchanged. It allocates
    nothing and takes no lock while processing; configure it from the thread that processes.
*/
class PowerLimiter
{
public:
    PowerLimiter() = default;

    //==============================================================================
    /** Measures one sample and returns it, scaled by sqrt (threshold / level) when the average
        power (the level) lies above the threshold. The threshold is a power (mean-square) value;
        a negative one counts as 0, and a threshold that is not a number limits nothing. For
        finite input the result is always finite.
    */
    float processSample (float x, float threshold) noexcept;

    /** Sets the time after which a sample's weight has halved, keeping the measured level, so
        that a new time does not make the output jump. A time or sample rate that is not
        positive and finite, or a time too short or too long for a usable weight, keeps the
        old one.
    */
    void setHalfLife (float milliseconds, float sampleRate) noexcept;

    //==============================================================================
    /** Sets the pre-filter's coefficients and clears its state; does not switch it on. */
    void setPreFilter (const juce::IIRCoefficients& coefficients) noexcept;

    /** Runs the detection through the pre-filter, or not. */
    void setPreFilterEnabled (bool shouldBeEnabled) noexcept { preFilterOn = shouldBeEnabled; }

    bool isPreFilterEnabled() const noexcept { return preFilterOn; }

    //==============================================================================
    /** The mean square computed by the last processed sample. */
    float getLevel() const noexcept { return level; }

    /** The weight each sample keeps per sample step; 0 until a half-life is set. */
    float getCoefficient() const noexcept { return k; }

private:
    float state = 0.0f;
    float k = 0.0f;
    float normaliser = 0.0f;
    float level = 0.0f;
    bool preFilterOn = false;
    juce::IIRFilter preFilter;

    JUCE_LEAK_DETECTOR (PowerLimiter)
};
