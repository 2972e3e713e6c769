/*
 * Checks two numeric helpers against values worked out by hand: the statistics of a float series,
 * written into a record the caller passes in, and the projection of a vector onto component rows
 * after the mean is subtracted. Bad input is part of the contract: an empty series raises
 * BadDataException, and lengths that do not fit raise std::invalid_argument. The tests share no
 * state.
 */
#include <analysis/sv_analysis_exceptions.h>
#include <analysis/sv_principal_components.h>
#include <analysis/sv_series_statistics.h>

#include <gtest/gtest.h>

#include <stdexcept>

TEST (SeriesStatistics, DescribeASeriesWithPopulationVarianceAndFirstPositions)
{
    SvAnalysis::SeriesStatistics s;
    auto sd = SvAnalysis::computeSeriesStatistics (s, {1.0f, 3.0f, 3.0f, 0.0f});

    EXPECT_FLOAT_EQ (s.mean, 1.75f);
    // The squares average 19 / 4 = 4.75, less 1.75 squared gives 1.6875; dividing by three would
    // give 2.25.
    EXPECT_FLOAT_EQ (s.variance, 1.6875f) << "divided by the count, not the count minus one";
    EXPECT_NEAR (s.standardDeviation, 1.299f, 1e-3f);
    EXPECT_EQ (sd, s.standardDeviation);
    EXPECT_EQ (s.maximum, 3.0f);
    EXPECT_EQ (s.maximumIndex, 1) << "a tie keeps the earlier position";
    EXPECT_EQ (s.minimum, 0.0f);
    EXPECT_EQ (s.minimumIndex, 3);
    EXPECT_EQ (s.range, 3.0f);
}

TEST (SeriesStatistics, HandleSingleValuesNegativeSeriesAndReusedRecords)
{
    SvAnalysis::SeriesStatistics s;
    SvAnalysis::computeSeriesStatistics (s, {-2.5f});
    EXPECT_EQ (s.mean, -2.5f);
    EXPECT_EQ (s.variance, 0.0f);
    EXPECT_EQ (s.maximumIndex, 0);
    EXPECT_EQ (s.minimumIndex, 0);

    // The same record again: earlier sums and positions must not carry over.
    SvAnalysis::computeSeriesStatistics (s, {-4.0f, -1.0f, -7.0f});
    // With every value negative, a maximum that started from 0 would come out wrong.
    EXPECT_FLOAT_EQ (s.mean, -4.0f);
    EXPECT_FLOAT_EQ (s.variance, 6.0f);
    EXPECT_EQ (s.maximum, -1.0f);
    EXPECT_EQ (s.maximumIndex, 1);
    EXPECT_EQ (s.minimum, -7.0f);
    EXPECT_EQ (s.minimumIndex, 2);
}

TEST (SeriesStatistics, AnEmptySeriesIsAFailureNotAResult)
{
    SvAnalysis::SeriesStatistics s;
    EXPECT_THROW (SvAnalysis::computeSeriesStatistics (s, {}), SvAnalysis::BadDataException);
}

TEST (PrincipalComponents, ProjectsCentredInputOntoEachRow)
{
    auto pc = SvAnalysis::PrincipalComponents::create ({1.0f, 1.0f}, {{1.0f, 0.0f}, {1.0f, 1.0f}});
    // Centred, the input is (2, 4), so the rows give 2 and 2 + 4 = 6.
    EXPECT_EQ (pc.project ({3.0f, 5.0f}), (std::vector<float>{2.0f, 6.0f}));
}

TEST (PrincipalComponents, WithoutMeanOrRowsTheInputPassesUnchanged)
{
    const std::vector<float> x{3.0f, 5.0f, 7.0f};
    EXPECT_EQ (SvAnalysis::PrincipalComponents{}.project (x), x);
    // Without rows the mean is not subtracted either, or this would be 2, 4, 6.
    EXPECT_EQ ((SvAnalysis::PrincipalComponents{{1.0f, 1.0f, 1.0f}, {}}.project (x)), x);
}

TEST (PrincipalComponents, MismatchedLengthsAreRefusedRatherThanReadPastTheEnd)
{
    EXPECT_THROW (SvAnalysis::PrincipalComponents::create ({1.0f, 1.0f}, {{1.0f, 0.0f}, {1.0f}}),
                  std::invalid_argument);

    auto pc = SvAnalysis::PrincipalComponents::create ({1.0f, 1.0f}, {{1.0f, 0.0f}});
    EXPECT_THROW (pc.project ({3.0f}), std::invalid_argument);
    EXPECT_THROW (pc.project ({3.0f, 5.0f, 7.0f}), std::invalid_argument);

    // Brace initialisation bypasses create, so project itself must notice the short row.
    SvAnalysis::PrincipalComponents byHand{{1.0f, 1.0f}, {{1.0f}}};
    EXPECT_THROW (byHand.project ({3.0f, 5.0f}), std::invalid_argument);
}
