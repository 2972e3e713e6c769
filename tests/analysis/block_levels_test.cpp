/*
 * Checks the peak, RMS and side level that getBlockLevels measures, which blocks it refuses with
 * BadDataException, and the lower bound of getPeakAbsolute. The first two tests run tables of
 * cases, each wrapped in a LevelsFixtureBlock that owns the samples and lends them out as an
 * AudioBlock. The fixture must therefore outlive the block taken from it.
 */
#include <analysis/sv_analysis_exceptions.h>
#include <analysis/sv_block_levels.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace svtest_levels
{
using Channels = std::vector<std::vector<float>>;

/** Keeps the channel pointers alive for as long as the block is used. */
struct LevelsFixtureBlock
{
    // The pointers are taken from the fixture's own copy, so the caller may pass temporary
    // channels. Copying a fixture would copy pointers that still refer to the source's samples.
    explicit LevelsFixtureBlock (const Channels& channelsToUse) : channels (channelsToUse)
    {
        for (auto& c : channels)
            pointers.push_back (c.data());
    }

    // The length comes from the first channel, so no other channel may be shorter. Without
    // channels it is 0, because channels[0] would not exist.
    juce::dsp::AudioBlock<const float> block() const
    {
        return {pointers.data(), pointers.size(), channels.empty() ? 0 : channels[0].size()};
    }

    Channels channels;
    std::vector<const float*> pointers;
};

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinite = std::numeric_limits<float>::infinity();
} // namespace svtest_levels

using namespace svtest_levels;

TEST (BlockLevels, MeasurePeakRmsAndSide)
{
    struct Case
    {
        const char* name;
        Channels channels;
        // The RMS runs over the samples of all channels: {1, -1} with {0, 0} gives sqrt (2 / 4).
        // The side values match (left - right) / sqrt (2), so 0.5 against -0.5 gives 1 / sqrt (2)
        // = sqrt (0.5).
        float peak, rms, sideRms;
    };

    const Case cases[] = {
        {"no channels", {}, 0.0f, 0.0f, 0.0f},
        {"no samples", {{}, {}}, 0.0f, 0.0f, 0.0f},
        {"silence", {std::vector<float> (64, 0.0f), std::vector<float> (64, 0.0f)}, 0.0f, 0.0f, 0.0f},
        {"mono has no side", {{0.5f, -1.0f, 0.5f, -1.0f}}, 1.0f, std::sqrt (0.625f), 0.0f},
        {"equal channels have no side", {{0.5f, -0.25f}, {0.5f, -0.25f}}, 0.5f, std::sqrt (0.15625f), 0.0f},
        {"opposite channels", {{0.5f, 0.5f}, {-0.5f, -0.5f}}, 0.5f, 0.5f, std::sqrt (0.5f)},
        {"one channel silent", {{1.0f, -1.0f}, {0.0f, 0.0f}}, 1.0f, std::sqrt (0.5f), std::sqrt (0.5f)},
        {"side from the first two channels only",
         {{0.1f}, {0.1f}, {-0.9f}},
         0.9f,
         std::sqrt (0.83f / 3.0f),
         0.0f},
    };

    for (const auto& c : cases)
    {
        const LevelsFixtureBlock fixture (c.channels);
        const auto levels = getBlockLevels (fixture.block());
        EXPECT_FLOAT_EQ (levels.peak, c.peak) << c.name;
        EXPECT_FLOAT_EQ (levels.rms, c.rms) << c.name;
        EXPECT_FLOAT_EQ (levels.sideRms, c.sideRms) << c.name;
    }
}

// Only a block in which nothing at all can be measured is rejected; a damaged sample among good
// ones, or a single damaged channel whose side level is 0, still gives levels.
TEST (BlockLevels, RejectBlocksWithoutAnyFiniteLevel)
{
    struct Case
    {
        const char* name;
        Channels channels;
        bool rejected;
    };

    const Case cases[] = {
        {"mono, all not a number", {{notANumber, notANumber, notANumber}}, false},
        {"stereo, all not a number", {{notANumber, notANumber}, {notANumber, notANumber}}, true},
        {"stereo, all infinite", {{infinite, -infinite}, {infinite, -infinite}}, true},
        {"stereo, one bad sample", {{notANumber, 0.5f}, {0.25f, 0.5f}}, false},
        {"stereo, one bad channel", {{notANumber, notANumber}, {0.25f, 0.5f}}, false},
    };

    for (const auto& c : cases)
    {
        const LevelsFixtureBlock fixture (c.channels);

        if (c.rejected)
            EXPECT_THROW (getBlockLevels (fixture.block()), SvAnalysis::BadDataException) << c.name;
        else
            EXPECT_NO_THROW (getBlockLevels (fixture.block())) << c.name;
    }

    // The table shows only that nothing is thrown. Here the peak must also be the magnitude of
    // -0.75, despite the NaN in the other channel.
    const LevelsFixtureBlock oneBad ({{notANumber, 0.5f}, {0.25f, -0.75f}});
    EXPECT_FLOAT_EQ (getBlockLevels (oneBad.block()).peak, 0.75f);
}

TEST (BlockLevels, PeakAbsoluteNeverFallsBelowTheSmallestNormalFloat)
{
    // This floor keeps the result above zero even for an empty or silent block, so it can be used
    // as a divisor.
    const float smallestNormal = 1.17549435e-38f;

    // Each temporary fixture lives until the end of the full expression, so its block is still
    // valid during the call.
    EXPECT_EQ (getPeakAbsolute (LevelsFixtureBlock ({}).block()), smallestNormal);
    EXPECT_EQ (getPeakAbsolute (LevelsFixtureBlock ({{}, {}}).block()), smallestNormal);
    EXPECT_EQ (getPeakAbsolute (LevelsFixtureBlock ({{0.0f, 0.0f}}).block()), smallestNormal);
    EXPECT_EQ (getPeakAbsolute (LevelsFixtureBlock ({{0.25f, -0.5f}, {-0.75f, 0.125f}}).block()), 0.75f);
}
