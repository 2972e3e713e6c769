#include "sv_running_median.h"

#include <algorithm>

namespace SvAnalysis
{
RunningMedian::RunningMedian (int lengthToUse) : length (std::max (1, lengthToUse))
{
    jassert (lengthToUse >= 1);
    window.assign ((size_t)length, 0.0f);
    sorted.assign ((size_t)length, 0.0f);
}

void RunningMedian::feed (float value) noexcept
{
    const auto oldest = window[(size_t)writeIndex];
    window[(size_t)writeIndex] = value;
    writeIndex = writeIndex + 1 == length ? 0 : writeIndex + 1;

    // Any copy of the oldest value will do: equal values are interchangeable in the sorted copy.
    auto pos = (int)(std::lower_bound (sorted.begin(), sorted.end(), oldest) - sorted.begin());
    jassert (pos < length);

    // Slide the neighbours over the gap the oldest value leaves until the new value fits.
    if (value > oldest)
    {
        while (pos + 1 < length && sorted[(size_t)pos + 1] < value)
        {
            sorted[(size_t)pos] = sorted[(size_t)pos + 1];
            ++pos;
        }
    }
    else
    {
        while (pos > 0 && sorted[(size_t)pos - 1] > value)
        {
            sorted[(size_t)pos] = sorted[(size_t)pos - 1];
            --pos;
        }
    }

    sorted[(size_t)pos] = value;
}

float RunningMedian::getMedian() const noexcept
{
    const auto middle = (size_t)(length / 2);

    if ((length & 1) != 0)
        return sorted[middle];

    return (sorted[middle - 1] + sorted[middle]) * 0.5f;
}

void RunningMedian::reset() noexcept
{
    std::fill (window.begin(), window.end(), 0.0f);
    std::fill (sorted.begin(), sorted.end(), 0.0f);
    writeIndex = 0;
}
} // namespace SvAnalysis
