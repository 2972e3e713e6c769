/*
 * Filters one sample at a time, with two integrator states carried from call to call.
 * setCutoffAndResonance() prepares the coefficients that processSample() uses, and both rate
 * fields must be set before it, since they enter the cutoff limit and g. reset() clears the states
 * but keeps the coefficients.
 */
#include "z_filter_svf.h"

#include <cmath>

FilterBase::FilterBase (juce::String filterName) : name (std::move (filterName)) {}

FilterBase::~FilterBase() = default;

juce::String FilterBase::getName() const
{
    return name;
}

//==============================================================================
ZFilter_SVF_TwoPole_TanDrive::ZFilter_SVF_TwoPole_TanDrive (juce::String filterName)
    : FilterBase (std::move (filterName))
{
}

ZFilter_SVF_TwoPole_TanDrive::~ZFilter_SVF_TwoPole_TanDrive() = default;

void ZFilter_SVF_TwoPole_TanDrive::setCutoffAndResonance (float cutoffHz, float resonance) noexcept
{
    // Just below 0.2 in single precision, not 0.2 itself: the responses are tuned to it.
    k = 2.0f * (1.0f / (resonance * 20.0f + 0.19999999f));

    if (sampleRate > 0.0f)
        cutoffHz = juce::jlimit (0.0f, maximumCutoffShare * sampleRate, cutoffHz);

    g = std::tan ((cutoffHz * 3.1415927f) * inverseSampleRate);
    normaliser = 1.0f / ((k + g) * g + 1.0f);
}

float ZFilter_SVF_TwoPole_TanDrive::processSample (float x) noexcept
{
    if (! (sampleRate > 0.0f))
        return x;

    const auto hp = (((x - s1 * k) - s2) - g * s1) * normaliser;
    const auto bp = g * hp + s1;
    // The state becomes twice bp less its old value, so bp must be computed first; s2 follows lp
    // likewise.
    s1 = g * hp + bp;
    const auto lp = g * bp + s2;
    s2 = g * bp + lp;
    const auto mixed = (lp * lowPassGain + bp * bandPassGain) + hp * highPassGain;
    return ceiling * std::tanh (mixed * drive / ceiling);
}

void ZFilter_SVF_TwoPole_TanDrive::reset() noexcept
{
    s1 = 0.0f;
    s2 = 0.0f;
}
