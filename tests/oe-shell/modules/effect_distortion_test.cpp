#include "edition_rows.h"
#include "effect_rig.h"

#include <modules/effect_distortion.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

using namespace OndrelEngine;
using effect_rig::EffectRig;

namespace
{
constexpr double rate = 48000.0;

EffectDistortion& distortionOf (EffectRig& rig)
{
    return *dynamic_cast<EffectDistortion*> (rig.effect);
}

/** Runs flagged silence (channels marked as carrying signal, all samples 0) for `blocks` blocks
    and returns the largest output magnitude. */
float runFlaggedSilence (EffectRig& rig, int blocks)
{
    float peak = 0.0f;

    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            std::fill_n (rig.bus.bus.channelPointers[c], 64, 0.0f);

        rig.bus.bus.usedMask = 3u;
        rig.effect->process (rig.bus.bus, 64);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                peak = std::max (peak, std::abs (rig.bus.bus.channelPointers[c][i]));
    }

    return peak;
}

double mean (const std::vector<float>& samples, size_t from, size_t length)
{
    double sum = 0.0;

    for (size_t i = from; i < from + length; ++i)
        sum += samples[i];

    return sum / static_cast<double> (length);
}
} // namespace

// Output = wet gain × shaped + dry gain × input, with the gains from Dry, Wet and Mix: the shaped
// part is measured once at unit wet gain and no dry signal.
TEST (EffectDistortion, DryAndWetGainsFollowMix)
{
    module_kit::ScopedModuleTypes types;
    const auto input = effect_rig::stereoSine (220.0, 0.5, rate, 2048);

    EffectRig unitWet ("EffectDistortion");
    unitWet.set ("Wet", 1.0);
    unitWet.prepare();
    const auto shaped = unitWet.run (input);

    struct Case
    {
        const char* what;
        double mix, dry, wet;
        float wetGain, dryGain;
    } cases[] = {
        {"defaults: the wet path at 0.397, the dry path muted", 0.5, 0.0, 0.629960525, 0.39685, 0.0f},
        {"Mix 1 doubles the wet path", 1.0, 0.0, 0.629960525, 0.7937, 0.0f},
        {"Mix 1 mutes the dry path", 1.0, 1.0, 1.0, 2.0f, 0.0f},
        {"Mix 0 mutes the wet path and doubles the dry one", 0.0, 1.0, 1.0, 0.0f, 2.0f},
        {"full dry beside a muted wet path", 0.5, 1.0, 0.0, 0.0f, 1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EffectRig rig ("EffectDistortion");
        rig.set ("Mix", c.mix);
        rig.set ("Dry", c.dry);
        rig.set ("Wet", c.wet);
        rig.prepare();
        const auto output = rig.run (input);

        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < output[ch].size(); i += 7)
                ASSERT_NEAR (output[ch][i], c.wetGain * shaped[ch][i] + c.dryGain * input[ch][i], 2.0e-4)
                    << "frame " << i;
    }
}

// The drawn curve at its default is a straight line: a small input at no drive comes out at the
// wet gain, directly and oversampled. Lifted off the origin, silence must still come out silent.
TEST (EffectDistortion, CurveIsLinearWhenStraightAndSilentAtRest)
{
    module_kit::ScopedModuleTypes types;
    const auto input = effect_rig::stereoSine (1000.0, 0.01, rate, 9600);

    for (const int oversample : {0, 1})
    {
        SCOPED_TRACE (oversample != 0 ? "oversampled" : "direct");
        EffectRig rig ("EffectDistortion");
        rig.set ("Mode", EffectDistortion::curveMode);
        rig.set ("Drive", 0.0);
        rig.set ("Oversample", oversample);
        rig.prepare();
        const auto output = rig.run (input);
        EXPECT_NEAR (effect_rig::amplitudeAt (output[0], 1000.0, rate, 4800, 4800), 0.39685 * 0.01, 0.0002);

        // Every point lifted by 0.3, so the curve gives 0.3 for an input of 0.
        EffectRig lifted ("EffectDistortion");
        lifted.set ("Mode", EffectDistortion::curveMode);
        lifted.set ("Oversample", oversample);

        for (int k = 0; k <= 100; ++k)
            lifted.set ("Curve", k * 0.02 - 1.0 + 0.3, k);

        lifted.prepare();
        EXPECT_LT (runFlaggedSilence (lifted, 40), 1.0e-6f);
    }
}

// The spline leans on one guard before the first point and three after the last; they follow
// the end points whenever one of those is stored, so flat ends stay flat.
TEST (EffectDistortion, CurveGuardsFollowTheEndPoints)
{
    module_kit::ScopedModuleTypes types;
    EffectRig rig ("EffectDistortion");
    auto& curve = distortionOf (rig).curve;

    for (int k : {0, 1, 2, 98, 99, 100})
        rig.set ("Curve", k < 50 ? -0.5 : 0.5, k);

    EXPECT_FLOAT_EQ (curve.evaluate (0, 0.5f), -0.5f);
    EXPECT_FLOAT_EQ (curve.evaluate (99, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ (curve.lookUp (5.0f), 0.5f);
    EXPECT_FLOAT_EQ (curve.lookUp (-5.0f), -0.5f);

    // A middle point leaves the guards alone.
    const double before = curve.working[102];
    rig.set ("Curve", 0.9, 50);
    EXPECT_EQ (curve.working[102], before);

    // Points beyond the 101 are refused; stored values beyond ±1 or NaN read as their clamp.
    const double value = 0.25;
    EXPECT_FALSE (rig.module->setParameter (EffectDistortion::curveRow, {&value, 101}));
    EXPECT_FALSE (rig.module->setParameter (EffectDistortion::curveRow, {&value, -1}));
    rig.set ("Curve", 7.0, 100);
    EXPECT_NEAR (curve.lookUp (5.0f), 1.0f, 1.0e-3f);
    rig.set ("Curve", std::nan (""), 100);
    EXPECT_NEAR (curve.lookUp (5.0f), 0.0f, 1.0e-3f);
}

// The asymmetric clip leaves a DC offset; the oversampled path blocks it at 10 Hz, the direct one
// has only its low cut ahead of the clip.
TEST (EffectDistortion, OversampledTransistorCarriesNoDc)
{
    module_kit::ScopedModuleTypes types;
    const auto input = effect_rig::stereoSine (100.0, 0.5, rate, 48000);

    struct Case
    {
        int oversample;
        bool dc;
    } cases[] = {{1, false}, {0, true}};

    for (const auto& c : cases)
    {
        EffectRig rig ("EffectDistortion");
        rig.set ("Drive", 1.0);
        rig.set ("Oversample", c.oversample);
        rig.prepare();
        const auto output = rig.run (input);
        const double offset = std::abs (mean (output[0], 24000, 24000));

        if (c.dc)
            EXPECT_GT (offset, 0.02) << "direct";
        else
            EXPECT_LT (offset, 1.0e-3) << "oversampled";
    }
}

// A 5 kHz sine at 0.5 driven by the default 30 dB clips hard: its harmonics above 24 kHz fold back
// onto multiples of 1 kHz that are not multiples of 5 kHz. Oversampled they are at least 20 dB
// weaker against the true harmonics. (The tube path interpolates its second stage on straight
// lines and gains less.)
TEST (EffectDistortion, OversamplingCutsAliasing)
{
    module_kit::ScopedModuleTypes types;
    const auto input = effect_rig::stereoSine (5000.0, 0.5, rate, 19200);

    auto aliasToHarmonics = [&] (int mode, int oversample)
    {
        EffectRig rig ("EffectDistortion");
        rig.set ("Mode", mode);
        rig.set ("Oversample", oversample);
        rig.prepare();
        const auto output = rig.run (input);
        double alias = 0.0, harmonics = 0.0;

        for (int k = 1; k <= 23; ++k)
        {
            const double a = effect_rig::amplitudeAt (output[0], k * 1000.0, rate, 9600, 9600);
            (k % 5 == 0 ? harmonics : alias) += a * a;
        }

        return 10.0 * std::log10 (alias / harmonics);
    };

    for (const int mode : {EffectDistortion::transistorMode, EffectDistortion::curveMode})
    {
        const double direct = aliasToHarmonics (mode, 0);
        const double oversampled = aliasToHarmonics (mode, 1);
        EXPECT_LT (oversampled, direct - 20.0)
            << "mode " << mode << ": " << direct << " dB, oversampled " << oversampled << " dB";
    }
}

// Oversampled, the dry path waits as long as the wet path's filters take; direct it does not wait.
TEST (EffectDistortion, DryPathDelayMatchesThePath)
{
    module_kit::ScopedModuleTypes types;
    std::vector<std::vector<float>> impulse (2, std::vector<float> (256, 0.0f));
    impulse[0][0] = impulse[1][0] = 1.0f;

    struct Case
    {
        int mode, oversample, delay;
    } cases[] = {
        {EffectDistortion::transistorMode, 0, 0}, {EffectDistortion::tubeMode, 0, 0},
        {EffectDistortion::curveMode, 0, 0},      {EffectDistortion::transistorMode, 1, 3},
        {EffectDistortion::tubeMode, 1, 2},       {EffectDistortion::curveMode, 1, 3},
    };

    for (const auto& c : cases)
    {
        EffectRig rig ("EffectDistortion");
        rig.set ("Mode", c.mode);
        rig.set ("Oversample", c.oversample);
        rig.set ("Dry", 1.0);
        rig.set ("Wet", 0.0);
        rig.prepare();
        const auto output = rig.run (impulse);

        for (size_t ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 8; ++i)
                EXPECT_NEAR (output[ch][static_cast<size_t> (i)], i == c.delay ? 1.0f : 0.0f, 1.0e-6f)
                    << "mode " << c.mode << " oversample " << c.oversample << " channel " << ch << " frame "
                    << i;
    }
}

// A mode chosen while playing waits for the wet path to fade to 0.001, then starts from cleared
// states and fades back in; the dry path carries on. After an idle period a new mode starts at
// once, at full wet gain.
TEST (EffectDistortion, ModeChangeFadesAndResets)
{
    module_kit::ScopedModuleTypes types;
    EffectRig rig ("EffectDistortion");
    rig.set ("Dry", 1.0);
    rig.prepare();
    auto& distortion = distortionOf (rig);
    const auto loud = effect_rig::stereoSine (50.0, 0.9, rate, 64 * 40);
    rig.run (loud);
    ASSERT_EQ (distortion.latchedMode, EffectDistortion::transistorMode);
    ASSERT_GT (std::abs (distortion.channels[0].highPass[0]), 1.0e-4f);

    rig.set ("Mode", EffectDistortion::tubeMode);
    const auto input = effect_rig::stereoSine (50.0, 0.9, rate, 64);
    float previousWet = distortion.wetGain.current;
    int fadeBlocks = 0;
    std::vector<std::vector<float>> output;

    // Each block in the old mode ends with a lower wet gain than the one before, down to 0.001.
    while (distortion.wetGain.current > 0.001f && fadeBlocks < 1000)
    {
        output = rig.run (input);
        ASSERT_EQ (distortion.latchedMode, EffectDistortion::transistorMode);
        EXPECT_LT (distortion.wetGain.current, previousWet);
        previousWet = distortion.wetGain.current;
        ++fadeBlocks;
    }

    EXPECT_GT (fadeBlocks, 10);

    // Faded out, what is left is the dry path at its full gain.
    for (size_t i = 0; i < 64; ++i)
        EXPECT_NEAR (output[0][i], input[0][i], 2.5e-3f) << i;

    // The next block switches, clearing every state: silence leaves the tube path at rest.
    ASSERT_GT (std::abs (distortion.channels[0].highPass[0]), 1.0e-3f);
    EXPECT_LT (runFlaggedSilence (rig, 1), 1.0e-6f);
    EXPECT_EQ (distortion.latchedMode, EffectDistortion::tubeMode);
    EXPECT_LT (std::abs (distortion.channels[0].highPass[0]), 1.0e-6f);
    EXPECT_LT (std::abs (distortion.channels[0].lowPass[0]), 1.0e-6f);

    // It fades back in.
    for (int b = 0; b < 200; ++b)
        rig.run (input);

    EXPECT_NEAR (distortion.wetGain.current, 0.39685f, 1.0e-3f);

    // Idle for longer than the tail, then a new mode takes over with the first signal.
    std::vector<std::vector<float>> silence (2, std::vector<float> (64 * 200, 0.0f));
    rig.run (silence);
    rig.set ("Mode", EffectDistortion::curveMode);
    rig.run (input);
    EXPECT_EQ (distortion.latchedMode, EffectDistortion::curveMode);
    EXPECT_NEAR (distortion.wetGain.current, 0.39685f, 1.0e-3f);
}

// An Oversample change goes through the fade even at a restart; a Mode beyond the list is held to it.
TEST (EffectDistortion, OversampleWaitsForTheFadeAndModeIsHeldToItsList)
{
    module_kit::ScopedModuleTypes types;
    EffectRig rig ("EffectDistortion");
    rig.prepare();
    auto& distortion = distortionOf (rig);
    const auto input = effect_rig::stereoSine (200.0, 0.5, rate, 64);
    rig.run (input);
    rig.set ("Oversample", 1);
    rig.run (input);
    EXPECT_FALSE (distortion.latchedOversample);
    EXPECT_LT (distortion.wetGain.target, 1.0e-6f);

    for (int b = 0; b < 300 && !distortion.latchedOversample; ++b)
        rig.run (input);

    EXPECT_TRUE (distortion.latchedOversample);

    for (const int mode : {7, -3, 2147483647})
    {
        rig.set ("Mode", mode);

        for (int b = 0; b < 400; ++b)
            rig.run (input);

        EXPECT_EQ (distortion.latchedMode, mode < 0 ? 0 : 2) << mode;
    }
}

TEST (EffectDistortion, GoldenOutputs)
{
    effect_rig::expectGoldenSettings ({
        {"EffectDistortion", "defaults", {}},
        {"EffectDistortion", "tube_rectified", {"Mode=Tube", "Rectify=60", "Dry=-6", "Low Cut=200"}},
        {"EffectDistortion",
         "curve_oversampled",
         {"Mode=Curve...", "Oversample=On", "Drive=12", "High Cut=8"}},
        {"EffectDistortion", "transistor_oversampled", {"Oversample=On", "Drive=40", "Mix=70"}},
    });
}

// Rows are outside input: every numeric row of each effect of this family at NaN, infinities,
// huge values or the integer extremes still renders finite audio from noise (and from a loud
// sine, which drives every shaper into its clamps).
TEST (DistortionFamily, ExtremeRowsRenderFiniteAudio)
{
    module_kit::ScopedModuleTypes types;
    const double reals[] = {std::nan (""), 1.0e300, -1.0e300, INFINITY, -INFINITY, 0.0, 1.0};
    const int32_t integers[] = {INT32_MIN, INT32_MAX, -1, 1000, 7, 0, 1};
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 4096, rate);
    const auto loud = effect_rig::stereoSine (3000.0, 40.0, rate, 4096);

    for (const char* type : {"EffectDistortion", "EffectMultiDistortion", "EffectSaturation"})
    {
        for (size_t v = 0; v < std::size (reals); ++v)
        {
            EffectRig rig (type);

            for (int32_t row = 3; row < rig.module->parameterCount; ++row)
            {
                const auto& param = rig.module->parameters[row];

                for (int32_t slot = 0; slot < param.count; ++slot)
                {
                    if (param.type == ParameterType::Integer)
                        rig.module->setParameter (row, {&integers[v], slot});
                    else
                        rig.module->setParameter (row, {&reals[v], slot});
                }
            }

            rig.prepare();

            for (const auto* input : {&noise, &loud})
            {
                module_kit::RunResult result;
                result.output = rig.run (*input);
                module_kit::measure (result);
                EXPECT_EQ (result.firstNonFinite, -1)
                    << type << " with rows at " << reals[v] << " / " << integers[v];
            }
        }
    }
}

// After the input stops, the distortion and the saturation keep processing (and marking the bus)
// for a quarter second counted in whole blocks, then leave the bus untouched until the next signal.
TEST (DistortionFamily, QuarterSecondTailThenIdle)
{
    module_kit::ScopedModuleTypes types;

    for (const char* type : {"EffectDistortion", "EffectSaturation"})
    {
        for (const double tailRate : {44100.0, 48000.0})
        {
            EffectRig rig (type, tailRate);
            rig.prepare();
            rig.run (effect_rig::stereoSine (200.0, 0.5, tailRate, 640));
            const std::vector<std::vector<float>> silence (2, std::vector<float> (64, 0.0f));
            int marked = 0;

            for (int b = 0; b < 400; ++b)
            {
                rig.bus.load (silence, 0, 64);
                rig.effect->process (rig.bus.bus, 64);
                marked += rig.bus.bus.usedMask != 0 ? 1 : 0;
            }

            EXPECT_EQ (marked, static_cast<int> (0.25 * tailRate) / 64 + 1) << type << " at " << tailRate;

            // The next signal is processed again.
            const auto output = rig.run (effect_rig::stereoSine (200.0, 0.5, tailRate, 640));
            EXPECT_NE (output[0][300], effect_rig::stereoSine (200.0, 0.5, tailRate, 640)[0][300]) << type;
        }
    }
}

//==============================================================================
// Both editions list the same rows; every row's value path, and one to the curve's last point,
// leads to its row.
TEST (EffectDistortion, BothEditionsListTheSameRows)
{
    using edition_rows::Row;
    using PT = ParameterType;
    using PK = ParameterKind;
    const std::vector<Row> rows = {
        {"Module", nullptr, 0, 0, 0, PT::Text, PK::Internal, 0u, "EffectDistortion"},
        {"Bypass", nullptr, 0, 1, 0, PT::Integer, PK::Switch, 0u, "Off|On"},
        {"EffectMods", nullptr, 0, 0, 0, PT::ModuleRef, 0, 0xc0000000u, nullptr, 0},
        {"Drive", "dB", 0, 60, 0.5, PT::Normalized, PK::Decimals1},
        {"Mode", nullptr, 0, 2, 0, PT::Integer, 0, 0u, "Transistor|Tube|Curve..."},
        {"Low Cut", "Hz", 20, 1000, 0, PT::Normalized, PK::Frequency},
        {"High Cut", "kHz", 1, 25, 1, PT::Normalized, PK::Frequency},
        {"Dry", "dB", -100, 0, 0, PT::Normalized, PK::Fader},
        {"Wet", "dB", -100, 0, 0.629960525, PT::Normalized, PK::Fader},
        {"Rectify", "%", 0, 100, 0, PT::Normalized, PK::Decimals0},
        {"Curve", nullptr, -1, 1, 0, PT::Real, PK::Decimals2, 0u, nullptr, 101},
        {"Mix", "%", 0, 100, 0.5, PT::Normalized, PK::Decimals0},
        {"Oversample", nullptr, 0, 1, 0, PT::Integer, PK::Switch, 0u, "Off|On"},
    };
    module_kit::ScopedModuleTypes types;

    for (const auto edition : {Edition::drum, Edition::play})
    {
        SCOPED_TRACE (edition == Edition::play ? "play" : "drum");
        const edition_rows::ScopedEdition scoped (edition);
        EffectRig rig ("EffectDistortion");
        edition_rows::expectRows (*rig.module, rows);
        const auto point = findValueAtPath (*rig.module, "Curve/100");
        ASSERT_TRUE (point.isFound());
        EXPECT_EQ (point.row, 10);
        EXPECT_EQ (point.index, 100);
    }
}

// The play edition's oversampled paths mix the dry signal undelayed, so an impulse through the
// dry path alone comes out at once in every mode, oversampled or not.
TEST (EffectDistortion, PlayEditionMixesTheDryPathUndelayed)
{
    module_kit::ScopedModuleTypes types;
    const edition_rows::ScopedEdition play (Edition::play);
    std::vector<std::vector<float>> impulse (2, std::vector<float> (256, 0.0f));
    impulse[0][0] = impulse[1][0] = 1.0f;

    for (const int mode :
         {EffectDistortion::transistorMode, EffectDistortion::tubeMode, EffectDistortion::curveMode})
    {
        for (const int oversample : {0, 1})
        {
            EffectRig rig ("EffectDistortion");
            rig.set ("Mode", mode);
            rig.set ("Oversample", oversample);
            rig.set ("Dry", 1.0);
            rig.set ("Wet", 0.0);
            rig.prepare();
            const auto output = rig.run (impulse);
            EXPECT_EQ (distortionOf (rig).latchedOversample, oversample != 0);

            for (size_t ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 8; ++i)
                    EXPECT_NEAR (output[ch][static_cast<size_t> (i)], i == 0 ? 1.0f : 0.0f, 1.0e-6f)
                        << "mode " << mode << " oversample " << oversample << " channel " << ch << " frame "
                        << i;
        }
    }
}

// The play edition's prepare leaves the oversampling it last ran with: Oversample On after a
// prepare waits for the wet path's fade like any change, and a later prepare keeps it latched.
TEST (EffectDistortion, PlayEditionPrepareDoesNotLatchOversampling)
{
    module_kit::ScopedModuleTypes types;
    const auto input = effect_rig::stereoSine (200.0, 0.5, rate, 64);

    for (const auto edition : {Edition::drum, Edition::play})
    {
        const bool isPlay = edition == Edition::play;
        SCOPED_TRACE (isPlay ? "play" : "drum");
        const edition_rows::ScopedEdition scoped (edition);
        EffectRig rig ("EffectDistortion");
        auto& distortion = distortionOf (rig);
        rig.set ("Oversample", 1);
        rig.prepare();
        EXPECT_EQ (distortion.latchedOversample, !isPlay);
        rig.run (input);
        EXPECT_EQ (distortion.latchedOversample, !isPlay);
        EXPECT_EQ (distortion.wetGain.target < 1.0e-6f, isPlay) << "the wet path fades before the switch";

        for (int b = 0; b < 300 && !distortion.latchedOversample; ++b)
            rig.run (input);

        ASSERT_TRUE (distortion.latchedOversample);

        // Prepared again with Oversample Off: the drum edition takes it at once, the play
        // edition still runs oversampled until its pending switch.
        rig.set ("Oversample", 0);
        rig.prepare();
        EXPECT_EQ (distortion.latchedOversample, isPlay);
    }
}

// The play edition's references where its oversampled paths differ.
TEST (EffectDistortion, PlayEditionGoldenOutputs)
{
    const edition_rows::ScopedEdition play (Edition::play);
    effect_rig::expectGoldenSettings ({
        {"EffectDistortion",
         "play_curve_oversampled",
         {"Mode=Curve...", "Oversample=On", "Drive=12", "High Cut=8"}},
        {"EffectDistortion", "play_transistor_oversampled", {"Oversample=On", "Drive=40", "Mix=70"}},
    });
}
