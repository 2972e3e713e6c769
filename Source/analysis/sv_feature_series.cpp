#include "sv_feature_series.h"

#include <algorithm>
#include <limits>

namespace SvAnalysis
{
namespace
{
// Starting a maximum here rather than at the lowest float keeps a list of zeros or negative values
// from producing a result that later divisions or logarithms would choke on.
constexpr float smallestNormalFloat = std::numeric_limits<float>::min();

/** The last six values fed in, and their median; lives on the stack so smoothing never allocates. */
class RunningMedianOfSix
{
public:
    void feed (float value) noexcept
    {
        window[next] = value;
        next = (next + 1) % window.size();
    }

    float getMedian() const noexcept
    {
        auto sorted = window;
        std::sort (sorted.begin(), sorted.end());
        return (sorted[2] + sorted[3]) * 0.5f;
    }

private:
    std::array<float, 6> window{};
    size_t next = 0;
};
} // namespace

float getSum (const std::vector<float>& values) noexcept
{
    float sum = 0.0f;

    for (auto v : values)
        sum += v;

    return sum;
}

float getMaximum (const std::vector<float>& values) noexcept
{
    auto maximum = smallestNormalFloat;

    for (auto v : values)
        maximum = std::max (maximum, v);

    return maximum;
}

float getMinimumOfTwelve (const std::array<float, 12>& values) noexcept
{
    auto minimum = std::numeric_limits<float>::max();

    for (auto v : values)
        minimum = std::min (minimum, v);

    return minimum;
}

float getMaximumOfTwelve (const std::array<float, 12>& values) noexcept
{
    auto maximum = smallestNormalFloat;

    for (auto v : values)
        maximum = std::max (maximum, v);

    return maximum;
}

float getVarianceOfTwelve (const std::array<float, 12>& values, float mean) noexcept
{
    float sum = 0.0f;

    for (auto v : values)
        sum += (v - mean) * (v - mean);

    return sum / 11.0f;
}

float getPeakMovingAverage (const std::vector<float>& values) noexcept
{
    const auto n = values.size();

    if (n == 0)
        return 0.0f;

    const auto width = std::min (n, (size_t)5);
    float best = 0.0f;

    for (size_t start = 0; start + width <= n; ++start)
    {
        float sum = 0.0f;

        for (size_t k = start; k < start + width; ++k)
            sum += values[k];

        best = std::max (best, sum);
    }

    return best / (float)width;
}

void applyMedianSmoothing (std::vector<float>& values) noexcept
{
    const auto n = values.size();

    if (n == 0)
        return;

    auto valueAt = [&values, n] (size_t i) { return values[std::min (i, n - 1)]; };

    RunningMedianOfSix median;

    for (int i = 0; i < 4; ++i)
        median.feed (values[0]);

    for (size_t i = 0; i < 3; ++i)
        median.feed (valueAt (i));

    // Each step reads index t + 3 before writing index t, so it never reads a value it has replaced.
    for (size_t t = 0; t < n; ++t)
    {
        median.feed (valueAt (t + 3));
        values[t] = median.getMedian();
    }
}

void scaleByReciprocal (std::vector<float>& values, float divisor) noexcept
{
    const auto factor = divisor == 0.0f ? 0.0f : 1.0f / divisor;

    for (auto& v : values)
        v *= factor;
}
} // namespace SvAnalysis
