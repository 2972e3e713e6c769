#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    The base of the loop editor effects' per-sample filters: a name for display and the sample
    rate they run at.

    The owner writes both rate fields directly, before the first coefficient update.
*/
class FilterBase
{
public:
    explicit FilterBase (juce::String filterName);
    virtual ~FilterBase();

    /** Recomputes the coefficients for a cutoff in Hz and a resonance (0..1), keeping the state. */
    virtual void setCutoffAndResonance (float cutoffHz, float resonance) noexcept = 0;

    /** Advances the filter by one sample and returns its output. */
    virtual float processSample (float x) noexcept = 0;

    /** The name given at construction. */
    virtual juce::String getName() const;

    //==============================================================================
    juce::String name;
    float sampleRate = 1.0f;        ///< in Hz; written by the owner
    float inverseSampleRate = 1.0f; ///< 1 / sampleRate; written by the owner with it

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterBase)
};

//==============================================================================
/**
    A two-pole (12 dB per octave) state-variable filter in the trapezoidal, topology-preserving
    form, whose low-pass, band-pass and high-pass outputs are mixed by three gains and then
    soft-saturated: ceiling * tanh (mixed * drive / ceiling). With the defaults (low-pass only,
    drive 1, ceiling 2) the shaper is 2 tanh (v / 2), unity for small signals, so even a quiet
    DC input of 1 settles at 2 tanh (0.5), not at 1.

    Everything runs in single precision, in a fixed order of operations, so that the delay and
    filter effects render the same samples everywhere.

    Two guards keep a block at an unusual rate sound: the cutoff is limited to 0 .. 0.49 times
    the sample rate (at or above half the rate the pre-warped gain turns huge or negative and
    the filter blows up; a 32 kHz block would otherwise hit that at 16 kHz), and a sample rate
    of 0 or below passes samples through unchanged.

    Not thread-safe: one filter belongs to one processing pass on one thread. It allocates
    nothing after construction.
*/
class ZFilter_SVF_TwoPole_TanDrive : public FilterBase
{
public:
    /** A silent low-pass filter with unity drive and a ceiling of 2. */
    explicit ZFilter_SVF_TwoPole_TanDrive (juce::String filterName);
    ~ZFilter_SVF_TwoPole_TanDrive() override;

    /** Sets g, k and the normaliser from the cutoff and resonance: k = 2 / (20 resonance +
        0.19999999), so Q = 10 resonance + 0.1. Leaves the integrator states alone, so it may be
        called between any two samples.
    */
    void setCutoffAndResonance (float cutoffHz, float resonance) noexcept override;

    /** One sample through the filter, the output mix and the tanh shaper. */
    float processSample (float x) noexcept override;

    /** Both integrator states back to 0, as a new filter's. */
    void reset() noexcept;

    //==============================================================================
    float g = 1.0f;          ///< pre-warped integrator gain, tan (pi cutoff / rate)
    float k = 0.0f;          ///< damping, 1 / Q
    float s1 = 0.0f;         ///< first integrator (band-pass) state
    float s2 = 0.0f;         ///< second integrator (low-pass) state
    float normaliser = 1.0f; ///< 1 / (1 + g (g + k))
    float drive = 1.0f;      ///< gain before the shaper
    float ceiling = 2.0f;    ///< level the shaper saturates at
    float lowPassGain = 1.0f;
    float bandPassGain = 0.0f;
    float highPassGain = 0.0f;

    /** The highest cutoff used, as a share of the sample rate. */
    static constexpr float maximumCutoffShare = 0.49f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZFilter_SVF_TwoPole_TanDrive)
};
