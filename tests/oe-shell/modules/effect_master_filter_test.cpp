#include "bus_effect_rig.h"
#include "effect_rig.h"
#include "golden.h"

#include <engine/random.h>
#include <modules/effect_filter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

using namespace OndrelEngine;
using namespace bus_rig;

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.141592653589793;

using MasterRig = BusRig<EffectMasterFilter>;
} // namespace

// At the centre of the knob both sides are dry: the audio passes bit for bit.
TEST (EffectMasterFilterTest, CentrePassesTheAudioUnchanged)
{
    MasterRig rig;
    rig.prepare();
    const auto source = sine (440.0, rate);
    const auto out = rig.run (4096, source, 3u);

    for (size_t i = 0; i < out[0].size(); ++i)
    {
        ASSERT_EQ (out[0][i], source (0, static_cast<int64_t> (i)));
        ASSERT_EQ (out[1][i], source (1, static_cast<int64_t> (i)));
    }
}

// Away from the centre the knob sweeps a low-pass (left half) or a high-pass (right half) at
// 20 Hz × 1250^a, fully wet beyond 10 % from the centre: channel 0 follows the bilinear
// state-variable law at damping 2.
TEST (EffectMasterFilterTest, EachHalfOfTheKnobIsAStateVariableSide)
{
    struct Case
    {
        double knob;
        bool lowPass;
    } cases[] = {{0.2, true}, {0.35, true}, {0.7, false}, {0.9, false}};

    for (const auto& c : cases)
    {
        const double a = c.lowPass ? 2.0 * c.knob : 2.0 * c.knob - 1.0;
        const double cutoffHz = 20.0 * std::exp (7.1309 * a);

        for (double ratio : {0.1, 0.5, 1.0, 2.0, 10.0})
        {
            if (cutoffHz * ratio > 15000.0)
                continue;

            const double hz = cutoffHz * ratio;
            SCOPED_TRACE (testing::Message() << "knob " << c.knob << " at " << hz << " Hz");
            MasterRig rig;
            rig.setNumber (EffectMasterFilter::cutoffRow, c.knob);
            rig.prepare();
            const auto out = rig.run (48000, sine (hz, rate), 3u);

            const double w =
                std::tan (pi * hz / rate) / std::tan (std::exp (7.1309 * a) * 2.0 * pi * 10.0 / rate);
            const std::complex<double> s (0.0, w);
            const auto response = (c.lowPass ? 1.0 + 0.0 * s : s * s) / (s * s + 2.0 * s + 1.0);
            EXPECT_NEAR (levelDb (out[0], 9600, 0.5), 20.0 * std::log10 (std::abs (response)), 0.15);
        }
    }
}

// Each side's resonance is its amount, tilted by its tracking row along the side's sweep:
// r = reso·(1 − (track − 0.5)·4·(0.5 − a)) within 0..1; at the cutoff either side gains 1/k, with
// the damping k = 1.95·(1 − r)² + 0.05.
TEST (EffectMasterFilterTest, ResonanceFollowsItsAmountAndTracking)
{
    struct Case
    {
        double knob;
        int32_t resoRow;
        double reso, track;
    } cases[] = {
        {0.2, EffectMasterFilter::lowResoRow, 1.0, 0.5},  {0.2, EffectMasterFilter::lowResoRow, 1.0, 1.0},
        {0.2, EffectMasterFilter::lowResoRow, 0.5, 0.0},  {0.8, EffectMasterFilter::highResoRow, 1.0, 1.0},
        {0.8, EffectMasterFilter::highResoRow, 0.5, 0.0}, {0.8, EffectMasterFilter::highResoRow, 0.5, 0.5},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "knob " << c.knob << " reso " << c.reso << " track " << c.track);
        const double a = c.knob <= 0.5 ? 2.0 * c.knob : 2.0 * c.knob - 1.0;
        const double r = std::clamp (c.reso * (1.0 - (c.track - 0.5) * 4.0 * (0.5 - a)), 0.0, 1.0);
        const double k = 1.95 * (1.0 - r) * (1.0 - r) + 0.05;
        MasterRig rig;
        rig.setNumber (EffectMasterFilter::cutoffRow, c.knob);
        rig.setNumber (c.resoRow, c.reso);
        rig.setNumber (c.resoRow + 1, c.track);
        rig.prepare();
        const double cutoffHz = std::exp (7.1309 * a) * 20.0;
        const auto out = rig.run (48000, sine (cutoffHz, rate), 3u);
        EXPECT_NEAR (levelDb (out[0], 9600, 0.5), -20.0 * std::log10 (k), 0.3);
    }
}

// Moving from the low-pass to the high-pass side fades the low-pass out first; only once the
// wet amount is below 0.001 does the filter change sides.
TEST (EffectMasterFilterTest, ChangingSidesFadesOutBeforeSwitching)
{
    MasterRig rig;
    rig.setNumber (EffectMasterFilter::cutoffRow, 0.2);
    rig.prepare();
    rig.run (4800, sine (200.0, rate), 3u);
    ASSERT_EQ (rig.effect.activeSide, EffectMasterFilter::lowPassSide);

    rig.setNumber (EffectMasterFilter::cutoffRow, 0.85);
    float previousWet = rig.effect.wet.current;
    int blocks = 0;

    while (rig.effect.activeSide == EffectMasterFilter::lowPassSide && blocks < 1000)
    {
        rig.block (64, sine (200.0, rate), 3u);
        ++blocks;

        if (rig.effect.activeSide == EffectMasterFilter::lowPassSide)
        {
            EXPECT_LE (rig.effect.wet.current, previousWet);
            previousWet = rig.effect.wet.current;
        }
    }

    EXPECT_EQ (rig.effect.activeSide, EffectMasterFilter::highPassSide);
    EXPECT_LT (previousWet, 0.001f);
    EXPECT_GT (blocks, 10) << "a fade, not a jump";

    // The new side then fades in to its full amount.
    rig.run (9600, sine (200.0, rate), 3u);
    EXPECT_NEAR (rig.effect.wet.current, 1.0f, 1.0e-3f);
}

// The boosts: Low Boost at 100 % is a factor of 8 on its bump (L2 − 0.2·L1, so 1 + 0.8·8 at DC),
// High Boost at 100 % a factor of 2 on its bump (2x − H1 + 0.6·(H2 − H1), so 1 + 2·2 at the
// Nyquist frequency); neither touches the other end.
TEST (EffectMasterFilterTest, BoostsScaleTheirBumps)
{
    struct Case
    {
        double lowBoost, highBoost;
        bool nyquist;
        double gain;
    } cases[] = {
        {1.0, 0.0, false, 7.4}, {0.5, 0.0, false, 1.0 + 0.8 * 4.0 * 1.5 * 0.5},
        {1.0, 0.0, true, 1.0},  {0.0, 1.0, true, 5.0},
        {0.0, 1.0, false, 1.0}, {0.0, 0.5, true, 1.0 + 2.0 * 1.5 * 0.5},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "low " << c.lowBoost << " high " << c.highBoost
                                         << (c.nyquist ? " at Nyquist" : " at DC"));
        MasterRig rig;
        rig.setNumber (EffectMasterFilter::lowBoostRow, c.lowBoost);
        rig.setNumber (EffectMasterFilter::highBoostRow, c.highBoost);
        rig.prepare();
        const bool nyquist = c.nyquist;
        const auto out = rig.run (
            48000, [nyquist] (int, int64_t i) { return nyquist && (i & 1) ? -0.1f : 0.1f; }, 3u);
        EXPECT_NEAR (std::abs (out[0].back()) / 0.1, c.gain, 0.01 * c.gain);
        EXPECT_NEAR (std::abs (out[1].back()) / 0.1, c.gain, 0.01 * c.gain);
    }
}

// At rates below about 25 kHz the top High Freq would take the high boost's one-pole beyond its
// stable range; it is held there, so the output stays bounded.
TEST (EffectMasterFilterTest, HighBoostStaysStableAtLowRates)
{
    for (double lowRate : {8000.0, 22050.0})
    {
        SCOPED_TRACE (lowRate);
        MasterRig rig (2, lowRate);
        rig.set ({"High Boost=12", "High Freq=8000", "Low Boost=12", "Cutoff=-30", "Low Reso=100"});
        rig.prepare();
        const auto out = rig.run (static_cast<int64_t> (lowRate), sine (0.3 * lowRate, lowRate), 3u);
        float largest = 0.0f;

        for (float y : out[0])
            largest = std::max (largest, std::abs (y));

        EXPECT_LT (largest, 50.0f);
    }
}

// Channels beyond 0 and 1 pass unchanged.
TEST (EffectMasterFilterTest, FurtherChannelsPassUnchanged)
{
    MasterRig rig (4);
    rig.set ({"Cutoff=-50", "Low Boost=6", "High Boost=6"});
    rig.prepare();
    const auto source = [] (int c, int64_t i)
    { return 0.2f * std::sin (0.01f * static_cast<float> (i * (c + 3))); };
    const auto out = rig.run (1024, source, 0xfu);

    for (int c = 2; c < 4; ++c)
        for (size_t i = 0; i < out[2].size(); ++i)
            ASSERT_EQ (out[static_cast<size_t> (c)][i], source (c, static_cast<int64_t> (i)));

    EXPECT_NE (out[0][500], source (0, 500));
}

TEST (EffectMasterFilterTest, GoldenOutputs)
{
    effect_rig::expectGoldenSettings ({
        {"EffectMasterFilter", "low_side_reso", {"Cutoff=-40", "Low Reso=60", "Low Reso Track=20"}},
        {"EffectMasterFilter",
         "high_side_boosts",
         {"Cutoff=50", "High Reso=40", "Low Boost=6", "High Boost=4", "High Freq=3"}},
    });
}
