#pragma once

#include <array>
#include <vector>

namespace SvAnalysis
{
/**
    Reductions of the per-frame value lists of the feature extraction to the numbers its classifiers
    read. All work in single precision and allocate nothing, so they can run inside the analysis loop.
*/

/** Sum of the values; 0 for an empty list. */
float getSum (const std::vector<float>& values) noexcept;

/**
    Largest value, searched from the smallest positive normal float (1.17549435e-38), which is also
    the result for an empty list or one whose values are all smaller.
*/
float getMaximum (const std::vector<float>& values) noexcept;

/** Smallest of the twelve values, searched from the largest float. */
float getMinimumOfTwelve (const std::array<float, 12>& values) noexcept;

/** Largest of the twelve values, searched from the smallest positive normal float. */
float getMaximumOfTwelve (const std::array<float, 12>& values) noexcept;

/** Sum of the squared differences of the twelve values from mean, divided by 11 (the sample variance). */
float getVarianceOfTwelve (const std::array<float, 12>& values, float mean) noexcept;

/**
    The largest mean of five consecutive values (of all of them when there are fewer than five),
    never below 0; 0 for an empty list.
*/
float getPeakMovingAverage (const std::vector<float>& values) noexcept;

/**
    Replaces each value t by the median of values t-2 .. t+3 (the mean of the middle two of the six),
    the first value standing in before the start and the last after the end. Removes isolated spikes
    while keeping steps in place.
*/
void applyMedianSmoothing (std::vector<float>& values) noexcept;

/** Multiplies every value by 1 / divisor; a divisor of 0 sets every value to 0. */
void scaleByReciprocal (std::vector<float>& values, float divisor) noexcept;
} // namespace SvAnalysis
