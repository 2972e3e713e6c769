#include <analysis/sv_feature_series.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

namespace feature_series_test_helpers
{
constexpr float smallestNormal = 1.17549435e-38f;

/** Median of v[t-2] .. v[t+3], with the ends repeated: what smoothing must give, computed plainly. */
std::vector<float> referenceMedianSmoothing (const std::vector<float>& v)
{
    const int n = (int)v.size();
    std::vector<float> result;

    for (int t = 0; t < n; ++t)
    {
        std::vector<float> six;

        for (int i = t - 2; i <= t + 3; ++i)
            six.push_back (v[(size_t)std::clamp (i, 0, n - 1)]);

        std::sort (six.begin(), six.end());
        result.push_back ((six[2] + six[3]) * 0.5f);
    }

    return result;
}
} // namespace feature_series_test_helpers

TEST (FeatureSeries, SumsAndMaximaOfLists)
{
    using feature_series_test_helpers::smallestNormal;

    EXPECT_EQ (SvAnalysis::getSum ({}), 0.0f);
    EXPECT_EQ (SvAnalysis::getSum ({1.5f, -0.5f, 2.0f}), 3.0f);

    EXPECT_EQ (SvAnalysis::getMaximum ({}), smallestNormal);
    EXPECT_EQ (SvAnalysis::getMaximum ({-3.0f, 0.0f, -1.0f}), smallestNormal)
        << "values below the starting point leave it as the result";
    EXPECT_EQ (SvAnalysis::getMaximum ({0.25f, 4.0f, 2.0f}), 4.0f);
}

TEST (FeatureSeries, StatisticsOfTwelve)
{
    using feature_series_test_helpers::smallestNormal;

    std::array<float, 12> equal;
    equal.fill (0.3f);
    EXPECT_EQ (SvAnalysis::getVarianceOfTwelve (equal, 0.3f), 0.0f);

    std::array<float, 12> ramp{};
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float)i - 4.0f; // -4 .. 7, mean 1.5

    // Σ (i - 5.5)² over 0..11 is 143; the divisor is 11, not 12.
    EXPECT_FLOAT_EQ (SvAnalysis::getVarianceOfTwelve (ramp, 1.5f), 13.0f);
    EXPECT_EQ (SvAnalysis::getMinimumOfTwelve (ramp), -4.0f);
    EXPECT_EQ (SvAnalysis::getMaximumOfTwelve (ramp), 7.0f);

    std::array<float, 12> negative;
    negative.fill (-1.0f);
    EXPECT_EQ (SvAnalysis::getMaximumOfTwelve (negative), smallestNormal);

    std::array<float, 12> huge;
    huge.fill (std::numeric_limits<float>::infinity());
    EXPECT_EQ (SvAnalysis::getMinimumOfTwelve (huge), std::numeric_limits<float>::max());
}

TEST (FeatureSeries, PeakMovingAverage)
{
    struct Case
    {
        std::vector<float> values;
        float expected;
    };

    const Case cases[] = {
        {{}, 0.0f},
        {{1.0f, 2.0f, 3.0f}, 2.0f}, // fewer than five: the mean of all
        {{1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.2f},
        {{-1.0f, -2.0f, -3.0f, -4.0f, -5.0f, -6.0f}, 0.0f},
        {{0, 0, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 0, 0}, 3.0f}, // the best window, not the first
        {{0, 0, 0, 0, 5.0f}, 1.0f},                         // exactly five: the last window counts
    };

    for (auto& c : cases)
        EXPECT_FLOAT_EQ (SvAnalysis::getPeakMovingAverage (c.values), c.expected)
            << c.values.size() << " values";
}

TEST (FeatureSeries, MedianSmoothingRemovesSpikesAndKeepsConstants)
{
    std::vector<float> constant (9, 0.7f);
    auto smoothed = constant;
    SvAnalysis::applyMedianSmoothing (smoothed);
    EXPECT_EQ (smoothed, constant);

    // The end values stand in for the values beyond the ends, so only an inner spike is isolated.
    for (size_t spikeAt = 1; spikeAt < 5; ++spikeAt)
    {
        std::vector<float> spiky (6, 1.0f);
        spiky[spikeAt] = 50.0f;
        SvAnalysis::applyMedianSmoothing (spiky);
        EXPECT_EQ (spiky, std::vector<float> (6, 1.0f)) << "spike at " << spikeAt;
    }

    std::vector<float> none;
    SvAnalysis::applyMedianSmoothing (none);
    EXPECT_TRUE (none.empty());
}

TEST (FeatureSeries, MedianSmoothingInPlaceMatchesTheWindowedMedianAtEveryLength)
{
    // Short lists exercise the repeated last value; longer ones show whether the in-place update
    // ever reads a value it has already replaced.
    std::mt19937 random (29);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    for (size_t n = 1; n <= 12; ++n)
    {
        std::vector<float> values (n);
        for (auto& v : values)
            v = dist (random);

        auto expected = feature_series_test_helpers::referenceMedianSmoothing (values);
        SvAnalysis::applyMedianSmoothing (values);
        EXPECT_EQ (values, expected) << n << " values";
    }
}

TEST (FeatureSeries, ScaleByReciprocal)
{
    std::vector<float> values{2.0f, -8.0f};
    SvAnalysis::scaleByReciprocal (values, 4.0f);
    EXPECT_EQ (values, (std::vector<float>{0.5f, -2.0f}));

    SvAnalysis::scaleByReciprocal (values, 0.0f);
    EXPECT_EQ (values, (std::vector<float>{0.0f, -0.0f}));
}
