#include "edition_rows.h"
#include "filter_test_rig.h"
#include "golden_cases.h"

#include <modules/filter_shaper.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace OndrelEngine;
using filter_rig::FilterRig;
using filter_rig::FilterTest;

namespace
{
constexpr double rate = 48000.0;

std::vector<float> sineOf (double frequency, double amplitude, int frames)
{
    std::vector<float> out (static_cast<size_t> (frames));

    for (int i = 0; i < frames; ++i)
        out[static_cast<size_t> (i)] =
            static_cast<float> (amplitude * std::sin (2.0 * M_PI * frequency * i / rate));

    return out;
}

/** The Drive position of a gain in dB (−20..40 dB). */
double drivePosition (double db)
{
    return (db + 20.0) / 60.0;
}
} // namespace

using CurveShaperTest = FilterTest;

// The default curve is the identity line, clamped to its end points: linear up to ±1 of the
// driven input, flat beyond (the DC blocker tilts the flat tops, the oversampled path rings a
// little at the corners).
TEST_F (CurveShaperTest, IdentityCurveIsLinearThenClips)
{
    struct Case
    {
        double driveDb, amplitude, peak, tolerance;
    } cases[] = {{0.0, 0.5, 0.5, 0.005},
                 {-6.0206, 0.8, 0.4, 0.004},
                 {20.0, 0.05, 0.5, 0.005},
                 {20.0, 0.5, 1.1, 0.1},
                 {40.0, 0.5, 1.1, 0.1}};

    for (const int oversample : {0, 1})
    {
        for (const auto& c : cases)
        {
            FilterRig rig ("FilterShaper");
            rig.set ("Drive", drivePosition (c.driveDb));
            rig.set ("Oversample", oversample);
            rig.start();
            const auto out = rig.runMono (sineOf (500.0, c.amplitude, 9600));
            const auto level = filter_rig::level (out, 4800, 9600);
            EXPECT_NEAR (level.peak, c.peak, c.tolerance)
                << c.driveDb << " dB at " << c.amplitude << (oversample != 0 ? " oversampled" : "");
        }
    }
}

// No rest value is taken off: a curve lifted by 0.5 gives a step that the 25 Hz blocker lets die
// away, and then a silent voice is silent.
TEST_F (CurveShaperTest, LiftedCurveStepDecaysThroughTheDcBlocker)
{
    FilterRig rig ("FilterShaper");

    for (int k = 0; k <= 100; ++k)
    {
        const double value = std::min (k * 0.02 - 1.0 + 0.5, 1.0);
        const int32_t index = Module::findParameter (rig.module->parameters, "Curve", -1);
        rig.module->setParameter (index, {&value, k});
    }

    rig.start();
    const auto out = rig.runMono (std::vector<float> (9600, 0.0f));
    EXPECT_NEAR (out[0], 0.5f, 1.0e-3f);
    EXPECT_GT (out[100], 0.1f);
    EXPECT_LT (filter_rig::level (out, 4800, 9600).peak, 1.0e-5);
}

// The first block runs at its gain; later changes ramp linearly across one block; a modulation sum
// of 1/3 adds 20 dB for its block and is cleared after it.
TEST_F (CurveShaperTest, GainRampsAndModulationLastsOneBlock)
{
    FilterRig rig ("FilterShaper");
    rig.set ("Drive", drivePosition (0.0));
    rig.start();
    const auto input = sineOf (6000.0, 0.001, 64 * 4);
    std::vector<float> gains (input.size());

    auto out = rig.run ({input}, 64,
                        [&] (int block)
                        {
                            if (block == 1)
                                *rig.sum (0) = 1.0f / 3.0f;

                            if (block == 3)
                                rig.set ("Drive", drivePosition (-20.0));
                        })
                   .front();
    EXPECT_EQ (*rig.sum (0), 0.0f);

    // The gain each sample should have had: block 0 at 1, block 1 from 1 up to 10, block 2 from 10
    // back to 1, block 3 from 1 down to 0.1.
    for (int i = 0; i < 256; ++i)
    {
        const float t = static_cast<float> (i % 64) / 64.0f;
        const float from[] = {1.0f, 1.0f, 10.0f, 1.0f};
        const float to[] = {1.0f, 10.0f, 1.0f, 0.1f};
        const int b = i / 64;
        const float g = from[b] + (to[b] - from[b]) * t;
        EXPECT_NEAR (out[static_cast<size_t> (i)], g * input[static_cast<size_t> (i)],
                     0.006f * g * 0.001f + 2.0e-7f)
            << "frame " << i;
    }
}

// Oversampled, each of two channels keeps its own history and decimator; a voice of three or
// more channels runs the direct path. Small signals pass flat to 0.2 of the sample rate.
TEST_F (CurveShaperTest, OversamplingPerChannelAndFlatForSmallSignals)
{
    FilterRig stereo ("FilterShaper");
    stereo.set ("Oversample", 1);
    stereo.start();
    const auto left = sineOf (1000.0, 0.3, 4800);
    const auto out = stereo.run ({left, std::vector<float> (4800, 0.0f)});
    EXPECT_GT (filter_rig::level (out[0], 2400, 4800).peak, 0.29);
    // Only the curve's value at 0 (5e-6, the lookup's lift) reaches the silent channel.
    EXPECT_LT (filter_rig::level (out[1], 0, 4800).peak, 1.0e-5);

    for (const double frequency : {1000.0, 5000.0, 9600.0})
    {
        FilterRig rig ("FilterShaper");
        rig.set ("Oversample", 1);
        EXPECT_NEAR (filter_rig::gainDb (rig, frequency, 0.1), 0.0, 0.25) << frequency;
    }

    std::vector<std::vector<float>> three (3, sineOf (7000.0, 0.9, 1024));
    FilterRig oversampled ("FilterShaper"), direct ("FilterShaper");
    oversampled.set ("Drive", drivePosition (12.0));
    direct.set ("Drive", drivePosition (12.0));
    oversampled.set ("Oversample", 1);
    oversampled.start();
    direct.start();
    EXPECT_EQ (oversampled.run (three), direct.run (three));
}

// Each function at 0 dB drive (gain 1.0005): the first sample of a voice gives F(x) − F(0), the DC
// blocker starting at the bias's own offset.
TEST_F (CurveShaperTest, WaveshaperFunctions)
{
    struct Case
    {
        int mode;
        double bias;
        float x, expected;
    } cases[] = {
        {FilterWaveshaper::sineMode, 0.0, 0.5f, 0.479426f},
        {FilterWaveshaper::sineMode, 0.5, 0.5f, 0.959500f - 0.707107f},
        {FilterWaveshaper::softMode, 0.0, 0.5f, 0.4375f},
        {FilterWaveshaper::softMode, 0.0, 3.0f, 1.0f},
        {FilterWaveshaper::softMode, 0.0, -3.0f, -1.0f},
        {FilterWaveshaper::satMode, 0.0, 0.5f, 0.333333f},
        {FilterWaveshaper::satMode, 1.0, 0.0f, 0.0f},
        {FilterWaveshaper::satMode, 1.0, 1.0f, 2.0f / 3.0f - 0.5f},
        {FilterWaveshaper::clipMode, 0.0, 0.5f, 0.5f},
        {FilterWaveshaper::clipMode, 0.0, -2.0f, -1.0f},
        {FilterWaveshaper::tineMode, 0.0, 0.5f, 0.714286f},
        {FilterWaveshaper::tineMode, 0.0, -0.5f, 0.714286f},
        // Modes beyond the list are held to it.
        {99, 0.0, 0.5f, 0.714286f},
        {-7, 0.0, 0.5f, 0.479426f},
    };

    for (const auto& c : cases)
    {
        FilterRig rig ("FilterWaveshaper");
        rig.set ("Mode", c.mode);
        rig.set ("Drive", drivePosition (0.0));
        rig.set ("Bias", c.bias);
        rig.start();
        const auto out = rig.runMono (std::vector<float> (64, c.x));
        EXPECT_NEAR (out[0], c.expected, 2.0e-3f) << "mode " << c.mode << " bias " << c.bias << " x " << c.x;
    }
}

// Drive and Bias act one block late; Drive is a factor for its routings, Bias an offset; after a
// bypass the first block runs on the modulation alone.
TEST_F (CurveShaperTest, WaveshaperChangesActOneBlockLate)
{
    FilterRig rig ("FilterWaveshaper");
    rig.set ("Mode", FilterWaveshaper::satMode);
    rig.set ("Drive", drivePosition (0.0));
    rig.start();
    const std::vector<float> silence (64 * 3, 0.0f);
    const auto out = rig.run ({silence}, 64,
                              [&] (int block)
                              {
                                  if (block == 1)
                                      rig.set ("Bias", 1.0);
                              })
                         .front();
    EXPECT_EQ (out[64 + 63], 0.0f);
    EXPECT_NEAR (out[128], 0.5f, 1.0e-6f);

    FilterRig modulated ("FilterWaveshaper");
    modulated.set ("Mode", FilterWaveshaper::clipMode);
    modulated.set ("Drive", drivePosition (0.0));
    modulated.start();
    const std::vector<float> small (64 * 3, 0.1f);
    const auto mod = modulated
                         .run ({small}, 64,
                               [&] (int block)
                               {
                                   if (block == 1)
                                   {
                                       *modulated.sum (0) = 4.0f;
                                       *modulated.sum (1) = 0.25f;
                                   }
                               })
                         .front();
    EXPECT_EQ (*modulated.sum (0), 1.0f);
    EXPECT_EQ (*modulated.sum (1), 0.0f);
    // Block 1: 4 × 0.1 + 0.25 = 0.65 against block 0's 0.1 (less the slow DC state).
    EXPECT_NEAR (mod[64] - mod[63], 0.55f, 0.01f);
    EXPECT_NEAR (mod[128] - mod[127], -0.55f, 0.01f);

    FilterRig bypassed ("FilterWaveshaper");
    bypassed.set ("Mode", FilterWaveshaper::clipMode);
    bypassed.start();
    const auto after =
        bypassed.run ({small}, 64, [&] (int block) { bypassed.set ("Bypass", block == 0 ? 1 : 0); }).front();
    EXPECT_EQ (after[0], 0.1f); // untouched while bypassed
    EXPECT_NEAR (after[64], 0.0f, 1.0e-6f);
    EXPECT_GT (after[128], 0.09f);
}

// "Tine" is even: a sine comes out mostly at twice its frequency.
TEST_F (CurveShaperTest, TineDoublesTheFrequency)
{
    FilterRig rig ("FilterWaveshaper");
    rig.set ("Mode", FilterWaveshaper::tineMode);
    rig.start();
    const auto out = rig.runMono (sineOf (1000.0, 0.2, 9600));
    double re1 = 0, im1 = 0, re2 = 0, im2 = 0;

    for (int i = 4800; i < 9600; ++i)
    {
        const double p = 2.0 * M_PI * 1000.0 * i / rate;
        re1 += out[static_cast<size_t> (i)] * std::cos (p);
        im1 += out[static_cast<size_t> (i)] * std::sin (p);
        re2 += out[static_cast<size_t> (i)] * std::cos (2.0 * p);
        im2 += out[static_cast<size_t> (i)] * std::sin (2.0 * p);
    }

    EXPECT_GT (std::hypot (re2, im2), 20.0 * std::hypot (re1, im1));
}

TEST (CurveShaperGolden, GoldenOutputs)
{
    module_kit::expectGoldenSettings ({
        {"FilterShaper", "defaults", {}},
        {"FilterShaper", "driven_oversampled", {"Drive=18", "Oversample=On"}},
        {"FilterWaveshaper", "defaults", {}},
        {"FilterWaveshaper", "soft_biased", {"Mode=Soft", "Drive=12", "Bias=30"}},
        {"FilterWaveshaper", "tine", {"Mode=Tine", "Drive=6"}},
    });
}

// Each edition's waveshaper rows: the play edition's Mode lists two shapes, so the same stored
// value names another shape there, and the value paths find the same rows.
TEST_F (CurveShaperTest, WaveshaperRowsOfEachEdition)
{
    using edition_rows::Row;
    using PT = ParameterType;
    using PK = ParameterKind;
    std::vector<Row> drum = {
        {"Module", nullptr, 0, 0, 0, PT::Text, PK::Internal, 0u, "FilterWaveshaper"},
        {"Bypass", nullptr, 0, 1, 0, PT::Integer, PK::Switch, 0u, "Off|On"},
        {"ModRoutings", nullptr, 0, 0, 0, PT::ModuleRef, 0, 0xc0000000u, nullptr, 0},
        {"Mode", nullptr, 0, 4, 0, PT::Integer, 0, 0u, "Sine|Soft|Sat|Clip|Tine"},
        {"Drive", "dB", -20, 40, 0.3334, PT::Normalized, PK::Decimals2, 0x1u},
        {"Bias", "%", 0, 100, 0, PT::Normalized, PK::Decimals2},
    };
    auto play = drum;
    play[3] = {"Mode", nullptr, 0, 1, 0, PT::Integer, 0, 0u, "Sine|Tine"};

    for (const auto edition : {Edition::drum, Edition::play})
    {
        const bool isPlay = edition == Edition::play;
        SCOPED_TRACE (isPlay ? "play" : "drum");
        const edition_rows::ScopedEdition scoped (edition);
        FilterRig rig ("FilterWaveshaper");
        edition_rows::expectRows (*rig.module, isPlay ? play : drum);
        edition_rows::expectPaths (*rig.module, {{"Mode", 3}, {"Bias", 5}});
        std::string error;
        EXPECT_TRUE (module_kit::setRows (*rig.module, {"Mode=Tine"}, error)) << error;
        EXPECT_EQ (static_cast<FilterWaveshaper&> (*rig.module).mode,
                   isPlay ? 1 : FilterWaveshaper::tineMode);
    }
}

// The play edition's waveshaper: a stored 1 is "Tine", only the first channel is shaped, and the
// bias's own shape at the voice's start is a constant taken off every sample, so a held input's
// output does not decay as the drum edition's DC blocker makes it.
TEST_F (CurveShaperTest, PlayEditionWaveshaperShapesTheFirstChannelLessAConstant)
{
    struct Case
    {
        const char* what;
        int mode;
        double bias;
        float x;
        float first;     ///< the play edition's first sample: F(x) - F(0) of the mode
        float drumFirst; ///< the drum edition's first sample of the same stored values
    } cases[] = {
        {"sine", 0, 0.0, 0.5f, 0.479426f, 0.479426f},
        {"sine biased", 0, 0.5, 0.5f, 0.959500f - 0.707107f, 0.959500f - 0.707107f},
        {"a stored 1 is Tine", 1, 0.0, 0.5f, 0.714286f, 0.4375f},
        {"tine biased", 1, 0.5, 0.5f, 0.194812f, 0.187510f},
        {"modes beyond the list are Tine", 4, 0.0, 0.5f, 0.714286f, 0.714286f},
    };
    const int frames = 48000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        for (const auto edition : {Edition::drum, Edition::play})
        {
            const bool isPlay = edition == Edition::play;
            SCOPED_TRACE (isPlay ? "play" : "drum");
            const edition_rows::ScopedEdition scoped (edition);
            FilterRig rig ("FilterWaveshaper");
            rig.set ("Mode", c.mode);
            rig.set ("Drive", drivePosition (0.0));
            rig.set ("Bias", c.bias);
            rig.start();
            const std::vector<float> held (static_cast<size_t> (frames), c.x);
            const std::vector<float> second (static_cast<size_t> (frames), 0.25f);
            const auto out = rig.run ({held, second}, 64, [] (int) {});

            EXPECT_NEAR (out[0][0], isPlay ? c.first : c.drumFirst, 2.0e-3f);

            // One second on: unchanged without the DC blocker, decayed to almost nothing with it.
            if (isPlay)
                EXPECT_NEAR (out[0].back(), c.first, 2.0e-3f);
            else
                EXPECT_LT (std::abs (out[0].back()), 0.01f * std::abs (c.drumFirst));

            // The second channel passes untouched in the play edition only.
            EXPECT_EQ (out[1].back() == 0.25f, isPlay);
        }
    }
}

TEST (CurveShaperGolden, PlayEditionWaveshaperGoldenOutputs)
{
    const edition_rows::ScopedEdition play (Edition::play);
    module_kit::expectGoldenSettings ({
        {"FilterWaveshaper", "play_defaults", {}},
        {"FilterWaveshaper", "play_tine_biased", {"Mode=Tine", "Drive=6", "Bias=30"}},
    });
}
