#include "effect_rig.h"

#include <modules/effect_saturation.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace OndrelEngine;
using effect_rig::EffectRig;

namespace
{
constexpr double rate = 48000.0;
}

// At Density 0.5 the density curve is y = x, so a signal below the clip passes at 100^Drive
// whatever the threshold: the input gain makes up for the output gain, and the post-shelves undo
// the pre-shelves at every frequency, for any Low Drive and High Drive (which alone would scale
// the lows by up to 7.4 and the highs by up to 7.4).
TEST (EffectSaturation, SubClipSignalsPassAtTheDriveGain)
{
    module_kit::ScopedModuleTypes types;

    struct Case
    {
        double drive, thresh, lowDrive, highDrive, frequency;
    } cases[] = {
        {0.0, 0.5, 0.5, 0.5, 100.0},   {0.25, 0.5, 0.5, 0.5, 100.0}, {0.25, 0.0, 0.5, 0.5, 100.0},
        {0.25, 1.0, 0.0, 1.0, 100.0},  {0.0, 0.5, 0.0, 1.0, 3000.0}, {0.0, 0.5, 1.0, 0.0, 9000.0},
        {0.0, 0.2, 0.3, 0.8, 12000.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message()
                      << "Drive " << c.drive << " Thresh " << c.thresh << " Low Drive " << c.lowDrive
                      << " High Drive " << c.highDrive << " at " << c.frequency);
        EffectRig rig ("EffectSaturation");
        rig.set ("Density", 0.5);
        rig.set ("Drive", c.drive);
        rig.set ("Thresh", c.thresh);
        rig.set ("Low Drive", c.lowDrive);
        rig.set ("High Drive", c.highDrive);
        // Everything below 16 kHz goes through the saturator.
        rig.set ("High Bypass", 1.0);
        rig.prepare();
        const double amplitude = 0.002;
        const auto output = rig.run (effect_rig::stereoSine (c.frequency, amplitude, rate, 9600));
        const double gain = effect_rig::amplitudeAt (output[0], c.frequency, rate, 4800, 4800) / amplitude;
        // The digital shelves are inverse to within a few percent up to 12 kHz.
        EXPECT_NEAR (gain, std::pow (100.0, c.drive), 0.04 * std::pow (100.0, c.drive));
    }
}

// The density curve at the clip: Density 1 overshoots to 1.089 (and returns to 1 at full clip),
// Density 0.5 clips flat at 1, Density 0 cubes; the output is the threshold times that.
TEST (EffectSaturation, DensityShapesTheClip)
{
    module_kit::ScopedModuleTypes types;

    struct Case
    {
        double density;
        double amplitude;
        float peak;
    } cases[] = {
        {0.5, 2.0, 1.0f},      // hard clip
        {1.0, 2.0, 1.089f},    // 2x − x³ passes its overshoot on the way to full clip
        {1.0, 0.8165, 1.089f}, // the overshoot, where the slope of 2x − x³ is 0
        {0.0, 0.5, 0.125f},    // x³ shrinks what stays below the clip
    };

    for (const auto& c : cases)
    {
        EffectRig rig ("EffectSaturation");
        rig.set ("Density", c.density);
        rig.set ("Thresh", 1.0); // output gain 1
        rig.set ("Low Drive", 1.0);
        rig.set ("High Drive", 0.0); // shelves at unity
        rig.set ("High Bypass", 1.0);
        rig.prepare();
        // Input gain 0.5, then the clip's 2×: the clip sees the input's own amplitude.
        const double amplitude = c.amplitude;
        const auto output = rig.run (effect_rig::stereoSine (100.0, amplitude, rate, 9600));
        float peak = 0.0f;

        for (size_t i = 4800; i < output[0].size(); ++i)
            peak = std::max (peak, std::abs (output[0][i]));

        EXPECT_NEAR (peak, c.peak, 0.02f) << "Density " << c.density << " at " << amplitude;
    }
}

// Corners at or above half the sample rate (High Bypass at the top at 22.05 kHz, the 8 kHz
// shelves at 16 kHz and below) must not drive the one-poles past their stable range.
TEST (EffectSaturation, CornersAboveHalfTheRateStayStable)
{
    module_kit::ScopedModuleTypes types;

    for (const double lowRate : {22050.0, 16000.0, 8000.0})
    {
        for (const double highDrive : {0.0, 0.5, 1.0})
        {
            EffectRig rig ("EffectSaturation", lowRate);
            rig.set ("High Bypass", 1.0);
            rig.set ("High Drive", highDrive);
            rig.set ("Drive", 0.5);
            rig.prepare();
            auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 16384, lowRate);
            const auto output = rig.run (noise);
            module_kit::RunResult result;
            result.output = output;
            module_kit::measure (result);
            EXPECT_EQ (result.firstNonFinite, -1) << lowRate << " High Drive " << highDrive;
            EXPECT_LT (result.peak, 20.0f) << lowRate << " High Drive " << highDrive;
        }
    }

    // Below half the rate the coefficient follows its law unchanged.
    EXPECT_NEAR (EffectSaturation::coefficient (0.1), 0.1 * (6.2831855 + 14.5 * (0.01 - 0.1)), 1.0e-6);
    EXPECT_NEAR (EffectSaturation::coefficient (0.49), 0.49 * (6.2831855 + 14.5 * (0.2401 - 0.49)), 1.0e-5);
    EXPECT_NEAR (EffectSaturation::coefficient (0.9), EffectSaturation::coefficient (0.5), 1.0e-7);
    EXPECT_NEAR (EffectSaturation::coefficient (0.5), 1.329, 1.0e-3);
}

// With the defaults only content below 800 Hz is saturated: a loud 5 kHz tone passes unchanged
// and without harmonics, while a 60 Hz one of the same level clips and gains a third harmonic.
TEST (EffectSaturation, HighBypassLeavesTheTopAlone)
{
    module_kit::ScopedModuleTypes types;

    double thirds[2] = {};

    for (int k = 0; k < 2; ++k)
    {
        const double frequency = k == 0 ? 5000.0 : 60.0;
        EffectRig rig ("EffectSaturation");
        rig.prepare();
        const auto output = rig.run (effect_rig::stereoSine (frequency, 0.9, rate, 19200));
        thirds[k] = effect_rig::amplitudeAt (output[0], 3.0 * frequency, rate, 9600, 9600);

        if (k == 0)
        {
            EXPECT_NEAR (effect_rig::amplitudeAt (output[0], frequency, rate, 9600, 9600), 0.9, 0.02);
        }
    }

    // The one-pole split lets a little of the 5 kHz tone into the saturator.
    EXPECT_LT (thirds[0], 0.1 * thirds[1]);
}

TEST (EffectSaturation, GoldenOutputs)
{
    effect_rig::expectGoldenSettings ({
        {"EffectSaturation", "defaults", {}},
        {"EffectSaturation",
         "driven_dense",
         {"Drive=18", "Thresh=-6", "Density=100", "Low Drive=6", "High Drive=-6", "High Bypass=4000"}},
        {"EffectSaturation", "cubic", {"Density=-100", "Drive=6", "High Bypass=16000"}},
    });
}
