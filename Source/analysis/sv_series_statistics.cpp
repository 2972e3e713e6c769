/*
 * Reduces a series of floats to its mean, spread and extremes in two passes: the second adds up
 * squared differences, so it needs the finished mean of the first.
 */
#include "sv_series_statistics.h"

#include "sv_analysis_exceptions.h"

#include <cmath>

namespace SvAnalysis
{
float computeSeriesStatistics (SeriesStatistics& record, const std::vector<float>& values)
{
    if (values.empty())
        throw BadDataException();

    record = {};
    // Starting from the first value instead of 0 keeps the maximum right for an all-negative
    // series and the minimum right for an all-positive one.
    record.maximum = record.minimum = values.front();

    for (size_t i = 0; i < values.size(); ++i)
    {
        auto v = values[i];
        record.mean += v;

        if (v > record.maximum)
        {
            record.maximum = v;
            record.maximumIndex = (int)i;
        }

        if (v < record.minimum)
        {
            record.minimum = v;
            record.minimumIndex = (int)i;
        }
    }

    auto count = (float)values.size();
    record.range = record.maximum - record.minimum;
    record.mean /= count;

    for (auto v : values)
    {
        auto d = v - record.mean;
        record.variance += d * d;
    }

    record.variance /= count;
    record.standardDeviation = std::sqrt (record.variance);
    return record.standardDeviation;
}
} // namespace SvAnalysis
