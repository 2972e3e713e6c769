#include <foundation/sv_power_follower.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
PowerFollower makeFollower (float halfLifeMs, float sampleRate)
{
    PowerFollower follower;
    follower.setHalfLife (halfLifeMs, sampleRate);
    return follower;
}

float feedConstant (PowerFollower& follower, float value, int count)
{
    float power = 0.0f;

    for (int i = 0; i < count; ++i)
        power = follower.processSample (value);

    return power;
}
} // namespace

TEST (PowerFollower, ReachesHalfTheSquareAfterOneHalfLifeAndTheSquareInTheLimit)
{
    // 5 ms at 48 kHz is 240 samples.
    auto follower = makeFollower (5.0f, 48000.0f);
    EXPECT_NEAR (feedConstant (follower, 0.5f, 240), 0.125f, 1.0e-5f);
    EXPECT_NEAR (feedConstant (follower, 0.5f, 240), 0.25f * 0.75f, 1.0e-5f) << "three quarters after two";

    const struct
    {
        float amplitude;
        float decibels;
    } steady[] = {{0.5f, -6.0206f}, {1.0f, 0.0f}, {0.1f, -20.0f}, {-1.0f, 0.0f}};

    for (auto& s : steady)
    {
        SCOPED_TRACE (s.amplitude);
        auto longRun = makeFollower (1.0f, 48000.0f);
        feedConstant (longRun, s.amplitude, 48000);
        EXPECT_NEAR (longRun.readPeakDecibels(), s.decibels, 1.0e-3f);
    }
}

TEST (PowerFollower, ReadOutsHandOutThePeakOnceAndSilenceReadsMinus85)
{
    auto follower = makeFollower (2.0f, 1000.0f);
    const std::vector<float> zeros (64, 0.0f);
    follower.processBlock (zeros.data(), (int)zeros.size());
    EXPECT_FLOAT_EQ (follower.readPeakDecibels(), -85.0f);

    // A loud passage, then silence: the power halves every half-life (2 samples here), but the
    // read-out still reports the loud part.
    const auto loud = feedConstant (follower, 1.0f, 200);
    const auto afterOne = feedConstant (follower, 0.0f, 2);
    EXPECT_NEAR (afterOne, loud * 0.5f, 1.0e-5f);
    EXPECT_NEAR (feedConstant (follower, 0.0f, 2), loud * 0.25f, 1.0e-5f);
    EXPECT_NEAR (follower.readPeakDecibels(), 10.0f * std::log10 (loud), 1.0e-4f);

    EXPECT_FLOAT_EQ (follower.readPeakDecibels(), -85.0f) << "nothing came since the last read-out";

    // Very quiet input is floored at -85 rather than going lower.
    feedConstant (follower, 0.0f, 400);
    follower.readPeakDecibels(); // the fading tail of the loud part
    feedConstant (follower, 1.0e-6f, 400);
    EXPECT_FLOAT_EQ (follower.readPeakDecibels(), -85.0f);

    // Blocks of no samples do nothing.
    follower.processBlock (nullptr, 0);
    follower.processBlock (zeros.data(), -3);
    EXPECT_FLOAT_EQ (follower.readPeakDecibels(), -85.0f);
}

TEST (PowerFollower, ANewHalfLifeKeepsTheReadingAndChangesOnlyTheSpeed)
{
    auto slow = makeFollower (10.0f, 1000.0f);
    auto changed = slow;

    const auto before = feedConstant (slow, 0.5f, 7);
    feedConstant (changed, 0.5f, 7);
    changed.setHalfLife (1.0f, 1000.0f);

    // The next sample decays once with either speed from the same normalised power.
    const auto nextSlow = slow.processSample (0.0f);
    const auto nextFast = changed.processSample (0.0f);
    EXPECT_NEAR (nextSlow, before * std::pow (0.5f, 0.1f), 1.0e-5f);
    EXPECT_NEAR (nextFast, before * 0.5f, 1.0e-5f);

    // A steady input of the level already reached stays there at the change.
    auto steady = makeFollower (5.0f, 1000.0f);
    const auto level = feedConstant (steady, 0.5f, 10000);
    steady.setHalfLife (50.0f, 1000.0f);
    EXPECT_NEAR (steady.processSample (0.5f), level, 1.0e-4f);
}

TEST (PowerFollower, AHalfLifeThatIsNotPositiveAndFiniteReadsMinus85WithoutNaN)
{
    const struct
    {
        float halfLifeMs, sampleRate;
    } broken[] = {
        {0.0f, 48000.0f},
        {5.0f, 0.0f},
        {-5.0f, 48000.0f},
        {5.0f, -48000.0f},
        {std::numeric_limits<float>::infinity(), 48000.0f},
        {std::numeric_limits<float>::quiet_NaN(), 48000.0f},
        {1.0e30f, 48000.0f}, // so long that the decay is 1 in single precision
    };

    for (auto& b : broken)
    {
        SCOPED_TRACE (testing::Message() << b.halfLifeMs << " ms at " << b.sampleRate);
        auto follower = makeFollower (b.halfLifeMs, b.sampleRate);

        for (int i = 0; i < 1000; ++i)
        {
            const auto power = follower.processSample (1.0f);
            ASSERT_FALSE (std::isnan (power));
            ASSERT_LE (power, 1.0f) << "readings must not grow";
        }

        EXPECT_FLOAT_EQ (follower.readPeakDecibels(), -85.0f);

        // A proper half-life afterwards works from silence.
        follower.setHalfLife (5.0f, 48000.0f);
        EXPECT_NEAR (feedConstant (follower, 0.5f, 240), 0.125f, 1.0e-5f);
    }
}
