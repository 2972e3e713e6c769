#include "power_limiter.h"

#include <cmath>
#include <limits>

float PowerLimiter::processSample (float x, float threshold) noexcept
{
    if (normaliser <= 0.0f)
        return x;

    const auto d = preFilterOn ? preFilter.processSingleSampleRaw (x) : x;

    // Held at the largest float, so that one overflowing sample cannot leave the sum infinite and
    // the channel silenced for good.
    state = std::fmin ((d * d + state) * k, std::numeric_limits<float>::max());
    level = state / normaliser;

    const auto limit = threshold < 0.0f ? 0.0f : threshold;

    if (level > limit)
        return x * std::sqrt (limit / level);

    return x;
}

void PowerLimiter::setHalfLife (float milliseconds, float sampleRate) noexcept
{
    if (!(std::isfinite (milliseconds) && std::isfinite (sampleRate) && milliseconds > 0.0f &&
          sampleRate > 0.0f))
        return;

    const auto halfLifeSamples = (double)milliseconds * 0.001 * (double)sampleRate;
    const auto newK = (float)std::pow (0.5, 1.0 / halfLifeSamples);

    // The weight must lie strictly between 0 and 1 as a float: 0 would divide by a zero sum of
    // weights, 1 would let the sum grow without bound.
    if (!(newK >= std::numeric_limits<float>::min() && newK < 1.0f))
        return;

    // From the float weight, so that a steady signal of power p settles at a level of exactly p.
    const auto newNormaliser = (float)(1.0 / (1.0 / (double)newK - 1.0));

    if (!(std::isfinite (newNormaliser) && newNormaliser > 0.0f))
        return;

    const auto currentLevel = normaliser > 0.0f ? state / normaliser : state;
    k = newK;
    normaliser = newNormaliser;
    state = std::fmin (normaliser * currentLevel, std::numeric_limits<float>::max());
}

void PowerLimiter::setPreFilter (const juce::IIRCoefficients& coefficients) noexcept
{
    preFilter.setCoefficients (coefficients);
    preFilter.reset();
}
