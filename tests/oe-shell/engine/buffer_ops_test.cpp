#include <engine/audio/buffer_ops.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace OndrelEngine;

namespace
{
std::vector<float> seededNoise (int count, uint32_t seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> values (static_cast<size_t> (count));

    for (auto& value : values)
        value = distribution (generator);

    return values;
}

bool bitIdentical (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), sizeof (float) * a.size()) == 0;
}
} // namespace

TEST (BufferOps, UnitGainCopiesBitForBitAndZeroGainSilencesEvenNonFiniteInput)
{
    // 37 values: the vector loops and the scalar tail both run.
    auto source = seededNoise (37, 1);
    source[3] = std::numeric_limits<float>::quiet_NaN();
    source[20] = std::numeric_limits<float>::infinity();
    source[5] = 1.0e-40f; // a denormal survives a copy but not a multiply by a rounded 1

    std::vector<float> copy (source.size(), 7.0f);
    EXPECT_EQ (copyWithGain (copy.data(), source.data(), 37, 1.0f, 0.0f), 1.0f);
    EXPECT_TRUE (bitIdentical (copy, source));

    std::vector<float> zeros (source.size(), 7.0f);
    copyWithGain (zeros.data(), source.data(), 37, 0.0f, 0.0f);
    for (float value : zeros)
        EXPECT_EQ (value, 0.0f);

    // In place, as the voices call it.
    auto inPlace = source;
    copyWithGain (inPlace.data(), inPlace.data(), 37, 1.0f, 0.0f);
    EXPECT_TRUE (bitIdentical (inPlace, source));
    copyWithGain (inPlace.data(), inPlace.data(), 37, 0.0f, 0.0f);
    for (float value : inPlace)
        EXPECT_EQ (value, 0.0f);
}

TEST (BufferOps, MixWithFixedGainAddsScaledSourceOrNothing)
{
    const auto source = seededNoise (19, 2);
    const auto base = seededNoise (19, 3);

    struct Case
    {
        float gain;
        float expectedFactor;
    };
    for (const auto& c : {Case{1.0f, 1.0f}, Case{0.0f, 0.0f}, Case{0.25f, 0.25f}, Case{-2.0f, -2.0f}})
    {
        SCOPED_TRACE (c.gain);
        auto mixed = base;
        EXPECT_EQ (mixWithGain (mixed.data(), source.data(), 19, c.gain, 0.0f), c.gain);

        for (size_t i = 0; i < mixed.size(); ++i)
            EXPECT_FLOAT_EQ (mixed[i], base[i] + c.expectedFactor * source[i]);

        if (c.gain == 0.0f)
        {
            EXPECT_TRUE (bitIdentical (mixed, base));
        }
    }
}

TEST (BufferOps, RampedGainGrowsPerSampleAndReturnsTheEndGain)
{
    struct Case
    {
        int count;
        float start;
        float step;
        bool inPlace;
    };
    const Case cases[] = {
        {1, 0.5f, 0.25f, false},         {3, 1.0f, -0.1f, false},      {64, 0.0f, 1.0f / 64.0f, false},
        {64, 1.0f, -1.0f / 64.0f, true}, {1000, 0.2f, 0.0003f, false}, {17, 0.0f, 0.01f, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.count << " from " << c.start << " by " << c.step
                                         << (c.inPlace ? " in place" : ""));
        const auto source = seededNoise (c.count, 4);
        const auto base = seededNoise (c.count, 5);

        auto copied = c.inPlace ? source : base;
        const float copyEnd =
            copyWithGain (copied.data(), c.inPlace ? copied.data() : source.data(), c.count, c.start, c.step);

        auto mixed = base;
        const float mixEnd = mixWithGain (mixed.data(), source.data(), c.count, c.start, c.step);

        EXPECT_FLOAT_EQ (copyEnd, c.start + static_cast<float> (c.count) * c.step);
        EXPECT_FLOAT_EQ (mixEnd, c.start + static_cast<float> (c.count) * c.step);

        for (int i = 0; i < c.count; ++i)
        {
            const double gain = c.start + static_cast<double> (i) * c.step;
            EXPECT_NEAR (copied[static_cast<size_t> (i)], gain * source[static_cast<size_t> (i)], 1.0e-5);
            EXPECT_NEAR (mixed[static_cast<size_t> (i)],
                         base[static_cast<size_t> (i)] + gain * source[static_cast<size_t> (i)], 1.0e-5);
        }
    }
}

TEST (BufferOps, CrossfadeWeightsFollowThePositionAndTheCurve)
{
    struct Case
    {
        float position;
        float curve;
        float sourceWeight;
        float destinationWeight;
    };
    const Case cases[] = {
        {0.5f, 1.0f, 0.707107f, 0.707107f}, // equal power in the middle
        {0.5f, 0.0f, 0.5f, 0.5f},           // linear without a curve
        {0.0f, 1.0f, 0.0f, 1.0f},           // no bump at the ends
        {1.0f, 1.0f, 1.0f, 0.0f},
        {0.25f, 0.5f, 0.25f + 0.1875f * 0.5f * 0.828427f, 0.75f + 0.1875f * 0.5f * 0.828427f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "x " << c.position << " curve " << c.curve);
        std::vector<float> destination (8, 1.0f);
        std::vector<float> source (8, 0.0f);
        std::vector<float> other (8, 0.0f);
        std::vector<float> ones (8, 1.0f);

        // A destination of ones and a silent source show the destination's weight, and the other
        // way round the source's.
        crossfadeBlocks (destination.data(), source.data(), 1, 8, c.position, 0.0f, c.curve);
        crossfadeBlocks (other.data(), ones.data(), 1, 8, c.position, 0.0f, c.curve);

        for (int i = 0; i < 8; ++i)
        {
            EXPECT_NEAR (destination[static_cast<size_t> (i)], c.destinationWeight, 1.0e-6);
            EXPECT_NEAR (other[static_cast<size_t> (i)], c.sourceWeight, 1.0e-6);
        }
    }
}

TEST (BufferOps, CrossfadeMovesThePositionAfterEachBlock)
{
    // Four blocks of three values from 0 by 0.25: each block has its own weight, and both buffers
    // advance block after block.
    std::vector<float> destination (12, 0.0f);
    std::vector<float> source (12);
    for (int i = 0; i < 12; ++i)
        source[static_cast<size_t> (i)] = static_cast<float> (i / 3 + 1);

    EXPECT_FLOAT_EQ (crossfadeBlocks (destination.data(), source.data(), 4, 3, 0.0f, 0.25f, 0.0f), 1.0f);

    for (int i = 0; i < 12; ++i)
    {
        const int block = i / 3;
        EXPECT_FLOAT_EQ (destination[static_cast<size_t> (i)],
                         0.25f * static_cast<float> (block) * static_cast<float> (block + 1))
            << i;
    }
}

TEST (BufferOps, PeakReadsEveryValueAndSparsePeakOnlyZeroAndPowersOfTwo)
{
    struct Case
    {
        int count;
        int loudIndex;
        float expectedPeak;
        float expectedSparse;
    };
    const Case cases[] = {
        {0, -1, 0.0f, 0.0f},  {1, 0, 0.9f, 0.9f},   {64, 32, 0.9f, 0.9f},
        {64, 33, 0.9f, 0.1f}, {64, 63, 0.9f, 0.1f}, {64, 3, 0.9f, 0.1f},
        {64, 16, 0.9f, 0.9f}, {33, 32, 0.9f, 0.9f}, {32, 31, 0.9f, 0.1f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.count << " values, loud at " << c.loudIndex);
        std::vector<float> values (static_cast<size_t> (c.count) + 1, -0.1f);
        values[static_cast<size_t> (c.count)] = 5.0f; // just past the run: never read
        if (c.loudIndex >= 0)
            values[static_cast<size_t> (c.loudIndex)] = -0.9f;

        EXPECT_FLOAT_EQ (peak (values.data(), c.count), c.expectedPeak);
        EXPECT_FLOAT_EQ (sparsePeak (values.data(), c.count), c.count == 0 ? 0.0f : c.expectedSparse);
    }
}
