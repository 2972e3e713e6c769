#include "equaliser_rig.h"

#include <modules/allpass_crossover.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace equaliser_rig;

namespace
{
/** The halved low-pass and high-pass impulse responses of a freshly designed record. */
void impulseResponses (float cutoff, std::vector<double>& lowPass, std::vector<double>& highPass,
                       int length = 16384)
{
    AllpassCrossover crossover;
    crossover.setCutoff (cutoff);
    lowPass.assign (static_cast<size_t> (length), 0.0);
    highPass.assign (static_cast<size_t> (length), 0.0);

    for (int i = 0; i < length; ++i)
    {
        lowPass[static_cast<size_t> (i)] = 0.5 * crossover.tick (i == 0 ? 1.0f : 0.0f);
        highPass[static_cast<size_t> (i)] = 0.5 * crossover.highTimesTwo();
    }
}
} // namespace

// |L|² + |H|² = 1 across the whole band, for cutoffs from near the bottom to near the top; the
// low-pass passes DC at unity (tick gives twice it) and the high-pass takes Nyquist.
TEST (AllpassCrossover, LowAndHighArePowerComplementaryAcrossTheBand)
{
    for (const float cutoff : {0.005f, 0.02f, 0.1f, 0.25f, 0.4f, 0.49f})
    {
        SCOPED_TRACE (cutoff);
        std::vector<double> lowPass, highPass;
        impulseResponses (cutoff, lowPass, highPass);

        for (int k = 0; k <= 100; ++k)
        {
            const double fraction = 0.5 * k / 100.0;
            const double power =
                std::norm (responseAt (lowPass, fraction)) + std::norm (responseAt (highPass, fraction));
            EXPECT_NEAR (power, 1.0, 1.0e-3) << "at " << fraction;
        }

        EXPECT_NEAR (std::abs (responseAt (lowPass, 0.0)), 1.0, 1.0e-3);
        EXPECT_NEAR (std::abs (responseAt (highPass, 0.0)), 0.0, 1.0e-3);
        EXPECT_NEAR (std::abs (responseAt (lowPass, 0.5)), 0.0, 1.0e-3);
        EXPECT_NEAR (std::abs (responseAt (highPass, 0.5)), 1.0, 1.0e-3);
    }
}

// The prototype's half-power point is a quarter of the rate; the transform moves it to the
// cutoff within the cubic's approximation (a few percent), and the slopes on both sides are steep.
TEST (AllpassCrossover, HalfPowerNearTheCutoffAndSteepAroundIt)
{
    for (const float cutoff : {0.005f, 0.02f, 0.1f, 0.25f, 0.4f})
    {
        SCOPED_TRACE (cutoff);
        std::vector<double> lowPass, highPass;
        impulseResponses (cutoff, lowPass, highPass, 8192);
        double below = 1.0e-5, above = 0.5;

        for (int step = 0; step < 30; ++step)
        {
            const double middle = 0.5 * (below + above);
            (std::norm (responseAt (lowPass, middle)) > 0.5 ? below : above) = middle;
        }

        EXPECT_NEAR (below / cutoff, 1.0, cutoff == 0.25f ? 1.0e-6 : 0.06);
        EXPECT_LT (decibels (std::abs (responseAt (lowPass, std::min (1.5 * cutoff, 0.5)))), -30.0);
        EXPECT_LT (decibels (std::abs (responseAt (highPass, 0.5 * cutoff))), -40.0);
    }
}

// The transform parameter is held where the poles stay inside the unit circle; designing never
// touches the state.
TEST (AllpassCrossover, CutoffsAreHeldToTheStableRange)
{
    const struct
    {
        float cutoff;
        float parameter;
    } cases[] = {
        {0.25f, 0.0f},
        {0.0f, 0.9992f},
        {1.0e-6f, 0.9992f},
        {0.5f, -0.9f},
        {0.75f, -0.9f},
        {1.0e30f, -0.9f},
        {-1.0f, 0.9992f},
        {std::numeric_limits<float>::quiet_NaN(), 0.9992f},
        {std::numeric_limits<float>::infinity(), -0.9f},
        {-std::numeric_limits<float>::infinity(), 0.9992f},
    };

    for (const auto& c : cases)
    {
        AllpassCrossover crossover;
        crossover.x1 = 0.5f;
        crossover.z = -0.25f;
        crossover.setCutoff (c.cutoff);
        EXPECT_FLOAT_EQ (crossover.f, c.parameter) << c.cutoff;
        EXPECT_TRUE (std::isfinite (crossover.a1) && std::isfinite (crossover.a2) &&
                     std::isfinite (crossover.b1) && std::isfinite (crossover.b2))
            << c.cutoff;
        EXPECT_EQ (crossover.x1, 0.5f);
        EXPECT_EQ (crossover.z, -0.25f);
    }

    // At a quarter of the rate: the prototype's own coefficients.
    AllpassCrossover prototype;
    prototype.setCutoff (0.25f);
    EXPECT_FLOAT_EQ (prototype.a1, 0.0f);
    EXPECT_FLOAT_EQ (prototype.a2, -0.185f);
    EXPECT_FLOAT_EQ (prototype.b2, -0.653f);
}
