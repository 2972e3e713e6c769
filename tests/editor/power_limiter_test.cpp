/*
 * Drives a limiter sample by sample with constant signals and single peaks and checks its output
 * and its measured level. processSample takes the sample and a threshold that is a power, not an
 * amplitude, so a limited constant settles at the square root of the threshold. The level is a
 * decaying mean of the squared input and carries over from call to call, which makes the order of
 * the runs within a test matter. setHalfLife has to be given usable values first; until then
 * samples pass through and nothing is measured.
 */
#include <editor/power_limiter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr float limiterTestRate = 48000.0f;
constexpr float limiterNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float limiterInf = std::numeric_limits<float>::infinity();

/** Feeds a constant signal and returns the last output. */
float runConstant (PowerLimiter& limiter, float amplitude, float threshold, int numSamples)
{
    // The limiter keeps its level between calls, so a run continues where the last one ended. With
    // numSamples at 0 or below, the result is this 0.
    float out = 0.0f;

    for (int i = 0; i < numSamples; ++i)
        out = limiter.processSample (amplitude, threshold);

    return out;
}

struct SteadyCase
{
    const char* what;
    // The expected level is the squared amplitude, 0.25 for both 0.5 and -0.5. The expected output
    // has the root of the threshold as its magnitude when limited: 0.04 gives 0.2 and 0.01 gives
    // 0.1.
    float halfLifeMs, threshold, amplitude, expectedOutput, expectedLevel;
};

TEST (PowerLimiter, SteadySignalSettlesAtTheThresholdPower)
{
    const SteadyCase cases[] = {
        {"above the threshold: power comes down to it", 5.0f, 0.04f, 0.5f, 0.2f, 0.25f},
        {"negative amplitude keeps its sign", 5.0f, 0.04f, -0.5f, -0.2f, 0.25f},
        {"threshold above the power passes", 5.0f, 0.5f, 0.5f, 0.5f, 0.25f},
        {"threshold equal to the power passes", 5.0f, 0.25f, 0.5f, 0.5f, 0.25f},
        {"negative threshold counts as 0", 5.0f, -1.0f, 0.5f, 0.0f, 0.25f},
        {"threshold 0 silences", 5.0f, 0.0f, 0.5f, 0.0f, 0.25f},
        {"a threshold that is not a number limits nothing", 5.0f, limiterNaN, 0.5f, 0.5f, 0.25f},
        {"infinite threshold limits nothing", 5.0f, limiterInf, 0.5f, 0.5f, 0.25f},
        {"long half-life", 200.0f, 0.01f, 1.0f, 0.1f, 1.0f},
        {"half-life shorter than a sample", 0.001f, 0.01f, 1.0f, 0.1f, 1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PowerLimiter limiter;
        limiter.setHalfLife (c.halfLifeMs, limiterTestRate);

        // Ten seconds: many half-lives even for the longest case.
        const auto out = runConstant (limiter, c.amplitude, c.threshold, (int)limiterTestRate * 10);
        EXPECT_NEAR (out, c.expectedOutput, 1.0e-3f);
        // The tolerance scales with the level. At 200 ms, ten seconds are 50 half-lives, so what
        // is left of the starting level is far below it.
        EXPECT_NEAR (limiter.getLevel(), c.expectedLevel, c.expectedLevel * 1.0e-3f);
    }
}

TEST (PowerLimiter, WeightHalvesAfterTheHalfLife)
{
    PowerLimiter limiter;
    limiter.setHalfLife (1.0f, limiterTestRate); // 48 samples

    limiter.processSample (1.0f, 1.0f);
    const auto afterImpulse = limiter.getLevel();

    for (int i = 0; i < 48; ++i)
        limiter.processSample (0.0f, 1.0f);

    // The ratio is checked because the level after one sample depends on the coefficient. 48
    // silent samples at 48 per millisecond are exactly one half-life.
    EXPECT_NEAR (limiter.getLevel() / afterImpulse, 0.5f, 1.0e-4f);
}

TEST (PowerLimiter, NeverSetUpPassesSamplesThrough)
{
    PowerLimiter limiter;

    // A threshold of 0 would silence a limiter that is set up, so unchanged samples prove that no
    // limiting takes place.
    for (const auto x : {0.0f, 1.0f, -3.0f, 1.0e20f})
        EXPECT_EQ (limiter.processSample (x, 0.0f), x);

    // The square of 1.0e20 overflows a float, so a level of exactly 0 also shows that nothing was
    // measured.
    EXPECT_EQ (limiter.getLevel(), 0.0f);
}

struct HalfLifeCase
{
    const char* what;
    float milliseconds, sampleRate;
};

TEST (PowerLimiter, UnusableHalfLifeKeepsTheOldCoefficient)
{
    // The last two rows are positive and finite, yet unusable as float weights. 1.0e-9 ms is about
    // 5e-8 samples, so the weight per sample underflows to 0; 1.0e12 ms leaves it too close to 1
    // to differ from it.
    const HalfLifeCase cases[] = {
        {"zero time", 0.0f, limiterTestRate},
        {"negative time", -10.0f, limiterTestRate},
        {"time not a number", limiterNaN, limiterTestRate},
        {"infinite time", limiterInf, limiterTestRate},
        {"zero rate", 10.0f, 0.0f},
        {"negative rate", 10.0f, -44100.0f},
        {"rate not a number", 10.0f, limiterNaN},
        {"infinite rate", 10.0f, limiterInf},
        {"so short that the weight vanishes", 1.0e-9f, limiterTestRate},
        {"so long that the weight rounds to 1", 1.0e12f, limiterTestRate},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        PowerLimiter unset;
        unset.setHalfLife (c.milliseconds, c.sampleRate);
        EXPECT_EQ (unset.getCoefficient(), 0.0f);
        EXPECT_EQ (unset.processSample (0.5f, 0.0f), 0.5f) << "still passes samples through";

        PowerLimiter limiter;
        limiter.setHalfLife (5.0f, limiterTestRate);
        // 4800 samples are 20 half-lives of 5 ms, enough for the level to settle near 0.25 and the
        // output near 0.2. The refused call below must disturb neither.
        runConstant (limiter, 0.5f, 0.04f, 4800);
        const auto k = limiter.getCoefficient();
        const auto level = limiter.getLevel();

        limiter.setHalfLife (c.milliseconds, c.sampleRate);
        EXPECT_EQ (limiter.getCoefficient(), k);

        const auto out = limiter.processSample (0.5f, 0.04f);
        EXPECT_TRUE (std::isfinite (out));
        EXPECT_NEAR (out, 0.2f, 1.0e-4f);
        EXPECT_NEAR (limiter.getLevel(), level, 1.0e-4f);
    }
}

TEST (PowerLimiter, NewHalfLifeKeepsLevelAndOutputContinuous)
{
    PowerLimiter limiter;
    limiter.setHalfLife (2.0f, limiterTestRate);
    const auto before = runConstant (limiter, 0.8f, 0.09f, 48000);
    const auto levelBefore = limiter.getLevel();

    // The level has settled at 0.64, the square of the input, so a mean of the two stays there
    // whatever the new weight is. A reset of the level would let the next sample through above the
    // settled 0.3.
    for (const auto halfLife : {50.0f, 0.5f, 300.0f})
    {
        limiter.setHalfLife (halfLife, limiterTestRate);
        const auto next = limiter.processSample (0.8f, 0.09f);
        EXPECT_NEAR (next, before, 1.0e-4f) << halfLife << " ms";
        EXPECT_NEAR (limiter.getLevel(), levelBefore, 1.0e-4f) << halfLife << " ms";
    }
}

TEST (PowerLimiter, FiniteOutputAfterAnOverflowingSample)
{
    PowerLimiter limiter;
    limiter.setHalfLife (1.0f, limiterTestRate);

    // Its square overflows a float.
    EXPECT_TRUE (std::isfinite (limiter.processSample (1.0e30f, 0.25f)));

    // The measurement recovers: after many half-lives a quiet signal passes again.
    float out = 0.0f;

    for (int i = 0; i < 48000; ++i)
    {
        out = limiter.processSample (0.1f, 0.25f);
        ASSERT_TRUE (std::isfinite (out));
    }

    EXPECT_FLOAT_EQ (out, 0.1f);
}

TEST (PowerLimiter, PreFilterShapesDetectionOnly)
{
    PowerLimiter limiter;
    limiter.setHalfLife (5.0f, limiterTestRate);
    // A constant has a frequency of 0 Hz, far below the cutoff, so the detector sees almost
    // nothing. The unchanged output of 0.5 shows that the filter does not touch the audio itself.
    limiter.setPreFilter (juce::IIRCoefficients::makeHighPass (limiterTestRate, 1000.0));
    limiter.setPreFilterEnabled (true);

    // A constant the high-pass removes: the level stays low and the signal passes unchanged.
    const auto out = runConstant (limiter, 0.5f, 0.01f, 48000);
    EXPECT_FLOAT_EQ (out, 0.5f);
    EXPECT_LT (limiter.getLevel(), 1.0e-6f);

    // Off again, the same signal is limited.
    limiter.setPreFilterEnabled (false);
    EXPECT_NEAR (runConstant (limiter, 0.5f, 0.01f, 48000), 0.1f, 1.0e-3f);
}
} // namespace
