#include "sv_power_follower.h"

#include <juce_core/juce_core.h>

#include <cmath>

void PowerFollower::setHalfLife (float halfLifeMs, float sampleRate) noexcept
{
    const auto current = scale > 0.0f ? sum / scale : sum;
    const auto halfLifeSamples = halfLifeMs * 0.001f * sampleRate;

    // A zero, negative or endless half-life has no decay in (0, 1): the sum would turn into NaN
    // or grow without bound. The follower then stays silent rather than reading nonsense.
    jassert (halfLifeSamples > 0.0f && std::isfinite (halfLifeSamples));

    if (!(halfLifeSamples > 0.0f && std::isfinite (halfLifeSamples)))
    {
        sum = decay = scale = 0.0f;
        return;
    }

    decay = std::pow (0.5f, 1.0f / halfLifeSamples);

    if (!(decay < 1.0f))
    {
        // So long a half-life that the decay rounds to 1 in single precision: no steady state.
        jassertfalse;
        sum = decay = scale = 0.0f;
        return;
    }

    scale = (float)(1.0 / (1.0 / (double)decay - 1.0));
    sum = scale * current;
}

float PowerFollower::processSample (float x) noexcept
{
    sum = (x * x + sum) * decay;

    const auto power = scale > 0.0f ? sum / scale : 0.0f;

    if (power > peak)
        peak = power;

    return power;
}

void PowerFollower::processBlock (const float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        processSample (samples[i]);
}

float PowerFollower::readPeakDecibels() noexcept
{
    const auto p = peak;
    peak = 0.0f;

    if (p > 0.0f)
        return std::max (20.0f * std::log10 (p), -170.0f) * 0.5f;

    return -170.0f * 0.5f;
}
