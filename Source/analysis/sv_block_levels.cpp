/*
 * Measures blocks with plain loops that keep no state between calls. getBlockLevels() gathers peak
 * and energy in one pass, compares the first two channels in a second, and then rejects a block
 * whose levels are all unusable; getPeakAbsolute() takes the peak alone and never throws.
 */
#include "sv_block_levels.h"

#include "sv_analysis_exceptions.h"

#include <cmath>
#include <limits>

BlockLevels getBlockLevels (const juce::dsp::AudioBlock<const float>& block)
{
    const auto n = block.getNumSamples();
    const auto ch = block.getNumChannels();

    if (n == 0 || ch == 0)
        return {};

    // A sample that is not a number has no size: it does not count toward the peak, but a block
    // made only of such samples has no peak at all, so that it can be recognised as broken.
    float peak = 0.0f;
    bool anyComparable = false;
    float sumOfSquares = 0.0f;

    for (std::size_t c = 0; c < ch; ++c)
    {
        const auto* x = block.getChannelPointer (c);

        for (std::size_t i = 0; i < n; ++i)
        {
            const auto magnitude = std::abs (x[i]);

            if (!std::isnan (magnitude))
            {
                anyComparable = true;
                peak = juce::jmax (peak, magnitude);
            }

            // Unlike the peak, the sum takes in NaN samples, so a single one makes rms NaN.
            sumOfSquares += x[i] * x[i];
        }
    }

    BlockLevels levels;
    levels.peak = anyComparable ? peak : std::numeric_limits<float>::quiet_NaN();
    levels.rms = std::sqrt (sumOfSquares / (float)(n * ch));

    if (ch >= 2)
    {
        const auto* first = block.getChannelPointer (0);
        const auto* second = block.getChannelPointer (1);
        float sideSum = 0.0f;

        for (std::size_t i = 0; i < n; ++i)
        {
            const auto difference = first[i] - second[i];
            sideSum += difference * difference;
        }

        // Dividing by 2 * n gives the RMS of the difference scaled by 1 / sqrt(2): constant
        // channels of 0.5 and -0.5 measure about 0.707, not 1.
        levels.sideRms = std::sqrt (sideSum / (float)(2 * n));
    }

    // One infinite sample in either of the first two channels makes all three levels non-finite
    // and throws; a lone NaN leaves the peak finite and is returned.
    if (!std::isfinite (levels.peak) && !std::isfinite (levels.rms) && !std::isfinite (levels.sideRms))
        throw SvAnalysis::BadDataException();

    return levels;
}

float getPeakAbsolute (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    auto peak = std::numeric_limits<float>::min();

    for (std::size_t c = 0; c < block.getNumChannels(); ++c)
    {
        const auto* x = block.getChannelPointer (c);

        for (std::size_t i = 0; i < block.getNumSamples(); ++i)
            peak = juce::jmax (peak, std::abs (x[i]));
    }

    return peak;
}
