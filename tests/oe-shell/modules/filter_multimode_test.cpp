#include "filter_test_rig.h"

#include <modules/filter_multimode.h>
#include <modules/filter_pole.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace OndrelEngine;
using namespace filter_rig;

namespace
{
using MultiModeTest = FilterTest;

// Each mode's gain at the cutoff and one octave of its slope, with no resonance: the core at k = 2
// alone (HP, BP, LP12: -6 dB at the cutoff), plus one or two one-pole stages (LP18, LP24), and LP6,
// the sum of band and low outputs, an exact one-pole response (-3 dB, 6 dB per octave).
TEST_F (MultiModeTest, EveryModeHasItsResponse)
{
    struct Case
    {
        int mode;
        double atCutoffDb;
        double octaveDb; // from 4 to 8 times the cutoff (from 1/8 to 1/4 for the high-pass)
        double tolerance;
    } cases[] = {
        {FilterMultiMode::highPass, -6.02, 12.0, 0.6},  {FilterMultiMode::bandPass, -6.02, -6.0, 0.6},
        {FilterMultiMode::lowPass6, -3.01, -6.0, 0.3},  {FilterMultiMode::lowPass12, -6.02, -12.0, 0.6},
        {FilterMultiMode::lowPass18, -9.0, -18.0, 1.0}, {FilterMultiMode::lowPass24, -12.0, -24.0, 1.2},
    };

    const double cutoff = 500.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        FilterRig rig ("FilterMultiMode");
        rig.set ("Cutoff", cutoffPosition (cutoff));
        rig.set ("Mode", c.mode);
        EXPECT_NEAR (gainDb (rig, cutoff), c.atCutoffDb, c.tolerance);

        const double lower = c.mode == FilterMultiMode::highPass ? cutoff / 8.0 : cutoff * 4.0;
        EXPECT_NEAR (gainDb (rig, 2.0 * lower) - gainDb (rig, lower), c.octaveDb, 2.0 * c.tolerance);
    }

    // The default is the four-pole low-pass at about 1003 Hz.
    FilterRig defaults ("FilterMultiMode");
    EXPECT_NEAR (gainDb (defaults, 20.0 * std::pow (1250.0, 0.549)), -12.0, 1.2);
    EXPECT_NEAR (gainDb (defaults, 100.0), 0.0, 0.3);
}

// Full resonance without Peak Limit is a high but stable peak (+26 dB in LP12); with Peak Limit the
// core self-oscillates from an impulse and keeps sounding, held by the limiter, more quietly the
// higher the limit, in every mode.
TEST_F (MultiModeTest, PeakLimitHoldsASustainedOscillation)
{
    {
        FilterRig rig ("FilterMultiMode");
        rig.set ("Mode", FilterMultiMode::lowPass12);
        rig.set ("Resonance", 1.0);
        EXPECT_NEAR (gainDb (rig, 20.0 * std::pow (1250.0, 0.549), 2.0), 26.02, 0.1);
    }

    const int frames = 48000 * 10;
    auto impulse = module_kit::makeInput (module_kit::InputKind::impulse, 1, frames, 48000.0);

    for (int mode : {FilterMultiMode::highPass, FilterMultiMode::bandPass, FilterMultiMode::lowPass12,
                     FilterMultiMode::lowPass24})
    {
        double previousRms = 1.0e9;

        for (int limit : {1, 6, 12, 18})
        {
            SCOPED_TRACE (::testing::Message() << "mode " << mode << ", Peak Limit " << limit);
            FilterRig rig ("FilterMultiMode");
            rig.set ("Mode", mode);
            rig.set ("Resonance", 1.0);
            rig.set ("Peak Limit", limit);
            rig.start();
            const auto out = rig.run (impulse).front();
            const auto last = level (out, static_cast<size_t> (frames - 48000), static_cast<size_t> (frames));
            EXPECT_TRUE (level (out, 0, out.size()).finite);
            EXPECT_GT (last.rms, 1.0e-3) << "still oscillating after 10 s";
            EXPECT_LT (level (out, 0, out.size()).peak, 40.0);
            EXPECT_LT (last.rms, previousRms);
            previousRms = last.rms;
        }
    }
}

// A Resonance modulation of exactly 0 uses the stored value as it is, even beyond 0..1 (a stored
// 1.2 gives k = 0.128, about +17.9 dB at the cutoff); any other sum holds the total to 0..1 (k =
// 0.05, +26 dB).
TEST_F (MultiModeTest, ResonanceIsHeldOnlyWhenModulated)
{
    struct Case
    {
        float sum;
        double expectedDb;
    } cases[] = {{0.0f, 20.0 * std::log10 (1.0 / 0.128)}, {1.0e-6f, 26.02}, {-1.5f, -6.02}};

    const double cutoff = 20.0 * std::pow (1250.0, 0.549);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sum);
        FilterRig rig ("FilterMultiMode");
        rig.set ("Mode", FilterMultiMode::lowPass12);
        rig.set ("Resonance", 1.2);
        rig.start();
        const int settle = 96000;
        const int window = static_cast<int> (std::round (250 * 48000.0 / cutoff));
        const auto out =
            rig.run ({sine (cutoff, 48000.0, settle + window)}, 64, [&] (int) { *rig.sum (1) = c.sum; })
                .front();
        double re = 0.0, im = 0.0;

        for (int i = settle; i < settle + window; ++i)
        {
            const double phase = 2.0 * M_PI * cutoff * i / 48000.0;
            re += out[static_cast<size_t> (i)] * std::sin (phase);
            im += out[static_cast<size_t> (i)] * std::cos (phase);
        }

        EXPECT_NEAR (20.0 * std::log10 (4.0 * std::sqrt (re * re + im * im) / window), c.expectedDb, 0.15);
    }
}

// The damping ramp of the high-pass: a mono voice ramps a Resonance change over 64 samples; a
// stereo low-pass voice takes the path without a ramp and leaves the marker alone, so when its Mode
// then changes to HP the first HP block uses the new damping at once.
TEST_F (MultiModeTest, HighPassDampingRampAndTheStereoPath)
{
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 64, 48000.0);
    const float k0 = FilterMultiMode::damping (0.0f, false);
    const float k1 = FilterMultiMode::damping (0.6f, false);

    {
        FilterRig rig ("FilterMultiMode");
        rig.set ("Mode", FilterMultiMode::highPass);
        rig.start();
        auto& state = rig.state<FilterMultiMode::VoiceState>();
        rig.run ({noise[0]}, 64);
        EXPECT_FLOAT_EQ (state.previousDamping, k0);
        rig.set ("Resonance", 0.6);
        rig.run ({std::vector<float> (noise[0].begin(), noise[0].begin() + 32)}, 32);
        EXPECT_NEAR (state.previousDamping, k0 + (k1 - k0) * 0.5f, 1.0e-5f);
        rig.run ({std::vector<float> (noise[0].begin(), noise[0].begin() + 32)}, 32);
        EXPECT_NEAR (state.previousDamping, k0 + (k1 - k0) * 0.75f, 1.0e-5f);
        rig.run ({noise[0]}, 64);
        EXPECT_NEAR (state.previousDamping, k1, 1.0e-5f);
    }

    FilterRig rig ("FilterMultiMode");
    rig.set ("Mode", FilterMultiMode::lowPass12);
    rig.start();
    auto& state = rig.state<FilterMultiMode::VoiceState>();
    rig.run (noise);
    rig.run (noise);
    EXPECT_EQ (state.rampMarker, 0.0f);
    EXPECT_EQ (state.previousDamping, 0.0f);

    rig.set ("Mode", FilterMultiMode::highPass);
    rig.set ("Resonance", 0.6);
    rig.run (noise);
    EXPECT_NE (state.rampMarker, 0.0f);
    EXPECT_FLOAT_EQ (state.previousDamping, k1);
}

// The stereo low-pass path and the general path give the same audio, channel by channel.
TEST_F (MultiModeTest, StereoPathMatchesTheGeneralPath)
{
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 4096, 48000.0);

    for (int mode : {FilterMultiMode::lowPass6, FilterMultiMode::lowPass12, FilterMultiMode::lowPass18,
                     FilterMultiMode::lowPass24})
    {
        for (int limit : {0, 9})
        {
            SCOPED_TRACE (::testing::Message() << "mode " << mode << ", Peak Limit " << limit);
            auto render = [&] (const std::vector<std::vector<float>>& input)
            {
                FilterRig rig ("FilterMultiMode");
                rig.set ("Mode", mode);
                rig.set ("Resonance", 0.9);
                rig.set ("Peak Limit", limit);
                rig.start();
                return rig.run (input);
            };
            const auto stereo = render (noise);

            for (size_t c = 0; c < 2; ++c)
            {
                const auto mono = render ({noise[c]}).front();

                for (size_t i = 0; i < mono.size(); ++i)
                    ASSERT_NEAR (stereo[c][i], mono[i], 1.0e-4f * (1.0f + std::abs (mono[i])))
                        << c << " at " << i;
            }
        }
    }
}

// Changing Mode keeps the running states: the new response continues without a restart.
TEST_F (MultiModeTest, ModeChangeKeepsTheStates)
{
    const auto tone = sine (200.0, 48000.0, 4096);
    FilterRig switched ("FilterMultiMode"), steady ("FilterMultiMode");
    switched.set ("Mode", FilterMultiMode::lowPass12);
    steady.set ("Mode", FilterMultiMode::lowPass24);
    switched.start();
    steady.start();
    const auto a = switched
                       .run ({tone}, 64,
                             [&] (int block)
                             {
                                 if (block == 32)
                                     switched.set ("Mode", FilterMultiMode::lowPass24);
                             })
                       .front();
    const auto b = steady.runMono (tone);

    for (size_t i = 32 * 64; i < a.size(); ++i)
        ASSERT_EQ (a[i], b[i]) << i;
}
} // namespace
