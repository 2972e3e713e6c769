#pragma once

#include <vector>

namespace SvAnalysis
{
/** Statistics of a series of values, as computeSeriesStatistics() fills them. */
struct SeriesStatistics
{
    float mean = 0.0f;              ///< sum of the values divided by their count
    float variance = 0.0f;          ///< mean squared difference from the mean (divided by the count)
    float standardDeviation = 0.0f; ///< square root of variance
    float maximum = 0.0f;           ///< largest value
    float minimum = 0.0f;           ///< smallest value
    float range = 0.0f;             ///< maximum minus minimum
    int maximumIndex = 0;           ///< position of the first value equal to the maximum
    int minimumIndex = 0;           ///< position of the first value equal to the minimum
};

/**
    Fills record with the statistics of values (single precision; ties keep the earlier position)
    and returns its standard deviation. The record is cleared first, so a reused record cannot
    leak earlier sums into the result.
    @throws BadDataException for an empty series, which has no statistics.
*/
float computeSeriesStatistics (SeriesStatistics& record, const std::vector<float>& values);
} // namespace SvAnalysis
