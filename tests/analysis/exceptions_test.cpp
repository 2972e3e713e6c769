#include <analysis/sv_analysis_exceptions.h>

#include <gtest/gtest.h>

#include <string>

// The analysis job reports these descriptions as they are; other programs read them.
TEST (AnalysisExceptions, DescribeThemselvesWithTheirFixedTexts)
{
    EXPECT_EQ (std::string (SvAnalysis::BadDataException().what()), "bad audio data");
    EXPECT_EQ (std::string (SvAnalysis::SpecException().what()), "spectral processing exception");
}
