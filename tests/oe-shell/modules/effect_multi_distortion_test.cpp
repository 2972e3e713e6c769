#include "edition_rows.h"
#include "effect_rig.h"

#include <modules/effect_multi_distortion.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

using namespace OndrelEngine;
using effect_rig::EffectRig;

namespace
{
constexpr double rate = 48000.0;

float peakOf (const std::vector<float>& samples, size_t from = 0)
{
    float peak = 0.0f;

    for (size_t i = from; i < samples.size(); ++i)
        peak = std::max (peak, std::abs (samples[i]));

    return peak;
}
} // namespace

// The shapes at 0, 8, 16 and 32 steps above the centre (and, negated, below it): worked out from
// each curve's description, not from the code.
TEST (MultiDistortionCurveBank, ShapesAtTheirSteps)
{
    const auto& bank = MultiDistortionCurveBank::get();

    struct Case
    {
        int curve;
        double above[4]; ///< g at m = 0, 8, 16, 32
        double below[4]; ///< h at the same steps
    } cases[] = {
        {0, {0, 1, 1, 1}, {0, 1, 1, 1}},
        {1, {0, 0.75, 1, 1}, {0, 0.75, 1, 1}},
        {2, {0, 0.851852, 1, 1}, {0, 0.851852, 1, 1}},
        {3, {0, 0.761594, 0.964028, 0.999329}, {0, 0.761594, 0.964028, 0.999329}},
        {4, {0, 0.761594, 0.964028, 0.999329}, {0, 1, 1, 0.5}},
        {5, {0, 1, 1, 0.5}, {0, 1, 1, 0.5}},
        {6, {0, 0.5, 1, 1}, {0, 0.5, 1, 1}},
        {7, {0, 0.875, 1, 1}, {0, 0.875, 1, 1}},
        {8, {0, 0.5, 1, 1}, {0, 0.5, 1, 1}},
        {9, {0, 0.25, 0.5, 1}, {0, 0.25, 0.5, 1}},
        {10, {0, 0.382683, 0.707107, 1}, {0, 0.382683, 0.707107, 1}},
    };
    const int steps[] = {0, 8, 16, 32};

    for (const auto& c : cases)
    {
        const float* t = bank.curves[c.curve];

        for (int j = 0; j < 4; ++j)
        {
            const int m = steps[j];
            EXPECT_NEAR (t[m], c.above[j], 1.0e-5) << "curve " << c.curve << " +" << m;
            EXPECT_NEAR (t[(128 - m) & 127], -c.below[j], 1.0e-5) << "curve " << c.curve << " -" << m;
            // Each half is symmetric about its middle.
            EXPECT_EQ (t[64 - m], t[m]) << "curve " << c.curve;
        }

        EXPECT_EQ (t[64], 0.0f);
        // The notched clip: down to 0.5 by 28 steps, held there.
        EXPECT_NEAR (bank.curves[5][28], 0.5, 1.0e-6);
    }
}

// Within each group of ten the bias sweeps up and down alternately; both sides of a group
// boundary share their offset. Values beyond ±100 are held to it.
TEST (EffectMultiDistortion, CurveSelectsCurveAndBias)
{
    struct Case
    {
        int32_t value, curve, offset;
    } cases[] = {
        {0, 0, 0},    {1, 0, 1},     {5, 0, 12},       {9, 0, 31},       {10, 1, 31}, {15, 1, 8},
        {19, 1, 0},   {20, 2, 0},    {99, 9, 0},       {100, 10, 0},     {-5, 0, 12}, {-100, 10, 0},
        {101, 10, 0}, {-250, 10, 0}, {INT_MAX, 10, 0}, {INT_MIN, 10, 0},
    };

    for (const auto& c : cases)
    {
        int32_t curve = -1, offset = -1;
        EffectMultiDistortion::selectCurve (c.value, curve, offset);
        EXPECT_EQ (curve, c.curve) << c.value;
        EXPECT_EQ (offset, c.offset) << c.value;
    }
}

// Near 131072 a float holds 1/64 of a step: "Dirty" fractions move in 1/64 steps, "Clean" ones
// keep the value's own fraction; on whole steps both agree.
TEST (EffectMultiDistortion, DirtyFractionsAreSixtyFourthsAndAgreeWithCleanOnWholeSteps)
{
    const float offset = 131072.0f + 12.0f;
    const int32_t low = 131072 - 32, high = 131072 + 32;

    for (const float v : {-20.0f, -3.0f, 0.0f, 1.0f, 7.0f, 19.0f})
    {
        int32_t dirtyIndex = 0, cleanIndex = 0;
        const float dirty = EffectMultiDistortion::stepPosition (false, v, offset, low, high, dirtyIndex);
        const float clean = EffectMultiDistortion::stepPosition (true, v, offset, low, high, cleanIndex);
        EXPECT_EQ (dirtyIndex, cleanIndex) << v;
        EXPECT_EQ (dirty, clean) << v;
        EXPECT_EQ (dirty, 0.0f) << v;
    }

    for (const float v : {0.3f, 2.71f, -5.1f + 10.0f, 15.99f})
    {
        int32_t dirtyIndex = 0, cleanIndex = 0;
        const float dirty = EffectMultiDistortion::stepPosition (false, v, offset, low, high, dirtyIndex);
        const float clean = EffectMultiDistortion::stepPosition (true, v, offset, low, high, cleanIndex);
        EXPECT_EQ (dirty * 64.0f, std::floor (dirty * 64.0f)) << v;
        EXPECT_NEAR (clean, v - std::floor (v), 1.0e-5f) << v;
        EXPECT_NEAR (dirty, clean, 1.0f / 64.0f) << v;
    }

    // Held at a bound, the fraction is the unheld one; a NaN takes the low bound.
    int32_t index = 0;
    EXPECT_NEAR (EffectMultiDistortion::stepPosition (true, 40.25f, 131072.0f, low, high, index), 0.25f,
                 1.0e-6f);
    EXPECT_EQ (index, high);
    EffectMultiDistortion::stepPosition (false, std::nanf (""), 131072.0f, low, high, index);
    EXPECT_EQ (index, low);
}

// With the default pans band 1 works on the left channel only and band 2 on the right only; a
// band's bias is taken back off, so silence stays silent whatever the Curve; Mix 0 passes the input.
TEST (EffectMultiDistortion, BandsPansRestAndMix)
{
    module_kit::ScopedModuleTypes types;
    auto input = effect_rig::stereoSine (300.0, 0.5, rate, 4800);
    std::fill (input[1].begin(), input[1].end(), 0.0f);

    {
        EffectRig rig ("EffectMultiDistortion");
        rig.prepare();
        const auto output = rig.run (input);
        EXPECT_GT (peakOf (output[0]), 0.3f);
        EXPECT_LT (peakOf (output[1]), 1.0e-5f);
    }

    for (const int curve : {5, 37, -64, 100})
    {
        EffectRig rig ("EffectMultiDistortion");
        rig.set ("1 Curve", curve);
        rig.set ("2 Curve", curve);
        rig.set ("Band 3", 1);
        rig.set ("3 Curve", -curve);
        rig.set ("Mix", 1.0);
        rig.prepare();
        std::vector<std::vector<float>> silence (2, std::vector<float> (64, 0.0f));
        float peak = 0.0f;

        for (int b = 0; b < 100; ++b)
        {
            std::fill_n (rig.bus.bus.channelPointers[0], 64, 0.0f);
            std::fill_n (rig.bus.bus.channelPointers[1], 64, 0.0f);
            rig.bus.bus.usedMask = 3u;
            rig.effect->process (rig.bus.bus, 64);
            peak = std::max (
                {peak, peakOf ({rig.bus.bus.channelPointers[0], rig.bus.bus.channelPointers[0] + 64}),
                 peakOf ({rig.bus.bus.channelPointers[1], rig.bus.bus.channelPointers[1] + 64})});
        }

        EXPECT_LT (peak, 1.0e-5f) << "Curve " << curve;
    }

    {
        EffectRig rig ("EffectMultiDistortion");
        rig.set ("Mix", 0.0);
        rig.prepare();
        const auto output = rig.run (input);

        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < input[c].size(); ++i)
                ASSERT_NEAR (output[c][i], input[c][i], 1.0e-6f) << i;
    }
}

// Negative Curve values run on through the periodic curve: huge inputs reach positions far below
// the centre and below 0, which read through a true modulo of the period. Positive values stop at
// 32 steps from the centre. Either way the output stays finite and bounded by the band gains.
TEST (EffectMultiDistortion, FarPositionsFoldOrHold)
{
    module_kit::ScopedModuleTypes types;

    for (const int curve : {-100, -37, -1, 0, 55, 100})
    {
        for (const double amplitude : {1.0, 1.0e4, 1.0e9})
        {
            EffectRig rig ("EffectMultiDistortion");

            for (const char* row : {"1 Curve", "2 Curve"})
                rig.set (row, curve);

            rig.set ("1 Drive", 1.0);
            rig.set ("2 Drive", 1.0);
            rig.set ("Mix", 1.0);
            rig.prepare();
            const auto output = rig.run (effect_rig::stereoSine (200.0, amplitude, rate, 4800));
            module_kit::RunResult result;
            result.output = output;
            module_kit::measure (result);
            EXPECT_EQ (result.firstNonFinite, -1) << curve << " at " << amplitude;
        }
    }

    // A sine through curve −100 keeps folding through full periods: far more zero crossings than
    // the held curve 100, which stops at its peak.
    auto crossings = [] (int curve)
    {
        EffectRig rig ("EffectMultiDistortion");
        rig.set ("1 Curve", curve);
        rig.set ("1 Drive", 0.6);
        rig.set ("Mix", 1.0);
        rig.prepare();
        const auto output = rig.run (effect_rig::stereoSine (100.0, 0.9, rate, 9600));
        int count = 0;

        for (size_t i = 4801; i < output[0].size(); ++i)
            count += (output[0][i - 1] < 0.0f) != (output[0][i] < 0.0f) ? 1 : 0;

        return count;
    };

    EXPECT_GT (crossings (-100), 2 * crossings (100));
}

// After the input stops, the effect keeps rendering while its output is heard (the resonant band
// rings, the low bypass corner at 45 Hz lets go of what it holds), then goes idle and leaves the
// bus alone; at a low sample rate the band filters stay stable at the top cutoff.
TEST (EffectMultiDistortion, TailEndsAndLowRatesStayStable)
{
    module_kit::ScopedModuleTypes types;
    EffectRig rig ("EffectMultiDistortion");
    rig.set ("1 Resonance", 1.0);
    rig.set ("Low Bypass", 0.5);
    rig.prepare();
    rig.run (effect_rig::stereoSine (200.0, 0.5, rate, 4800));
    std::vector<std::vector<float>> silence (2, std::vector<float> (48000, 0.0f));
    rig.run (silence);
    auto* effect = dynamic_cast<EffectMultiDistortion*> (rig.effect);
    EXPECT_LT (effect->tail.counter, 0);
    rig.bus.load (silence, 0, 64);
    rig.effect->process (rig.bus.bus, 64);
    EXPECT_EQ (rig.bus.bus.usedMask, 0u);

    for (const double lowRate : {8000.0, 22050.0})
    {
        EffectRig slow ("EffectMultiDistortion", lowRate);

        for (const char* row : {"1 Cutoff", "2 Cutoff"})
            slow.set (row, 1.0);

        for (const char* row : {"1 Resonance", "2 Resonance"})
            slow.set (row, 0.0);

        slow.prepare();
        const auto output = slow.run (effect_rig::stereoSine (1000.0, 0.5, lowRate, 8000));
        const auto& band = dynamic_cast<EffectMultiDistortion*> (slow.effect)->bands[0];
        EXPECT_TRUE (std::isfinite (band.lowPass) && std::isfinite (band.bandPass)) << lowRate;
        EXPECT_LT (std::abs (band.lowPass), 10.0f) << lowRate;
        EXPECT_GT (effect_rig::amplitudeAt (output[0], 1000.0, lowRate, 4000,
                                            static_cast<size_t> (lowRate / 1000.0 * 180.0)),
                   0.05)
            << lowRate;
    }
}

TEST (EffectMultiDistortion, GoldenOutputs)
{
    effect_rig::expectGoldenSettings ({
        {"EffectMultiDistortion", "defaults", {}},
        {"EffectMultiDistortion",
         "four_bands_clean",
         {"Band 3=On", "Band 4=On", "1 Curve=25", "2 Curve=-47", "3 Curve=83", "4 Curve=-100", "3 Tilt=60",
          "4 Resonance=70", "Mode=Clean", "Mix=80"}},
        {"EffectMultiDistortion",
         "narrow_region",
         {"Low Bypass=1000", "High Bypass=1", "1 Curve=5", "2 Curve=9"}},
    });
}

// Each edition's rows: the play edition's table ends after "Mix" (38 rows, no "Mode" path), and it
// plays what the drum edition plays as "Dirty", which differs from "Clean" on a busy setting.
TEST (EffectMultiDistortion, EachEditionListsItsRowsAndThePlayEditionIsAlwaysDirty)
{
    using edition_rows::Row;
    using PT = ParameterType;
    using PK = ParameterKind;
    std::vector<Row> play = {
        {"Module", nullptr, 0, 0, 0, PT::Text, PK::Internal, 0u, "EffectMultiDistortion"},
        {"Bypass", nullptr, 0, 1, 0, PT::Integer, PK::Switch, 0u, "Off|On"},
        {"EffectMods", nullptr, 0, 0, 0, PT::ModuleRef, 0, 0xc0000000u, nullptr, 0},
    };

    std::vector<std::string> names; // the band rows' names, never moved once the table points at them
    names.reserve (32);

    for (int b = 1; b <= 4; ++b)
    {
        const std::string n = std::to_string (b);
        const auto name = [&] (const char* what) { return names.emplace_back (n + what).c_str(); };
        names.emplace_back ("Band " + n);
        play.push_back (
            {names.back().c_str(), nullptr, 0, 1, b <= 2 ? 1.0 : 0.0, PT::Integer, PK::Switch, 0u, "Off|On"});
        play.push_back ({name (" Curve"), nullptr, -100, 100, 0, PT::Integer, PK::Decimals2});
        play.push_back ({name (" Cutoff"), "Hz", 31.25, 8000, 0.5, PT::Normalized, PK::Frequency});
        play.push_back ({name (" Resonance"), "%", -12.4, 100, 0.1104, PT::Normalized,
                         b == 4 ? PK::Decimals1 : PK::Decimals0});
        play.push_back ({name (" Tilt"), "%", -100, 100, 0.5, PT::Normalized, b == 4 ? 0 : PK::Decimals1});
        play.push_back ({name (" Drive"), "dB", -20, 60, 0.25, PT::Normalized, PK::Decimals1});
        play.push_back ({name (" Level"), "dB", -100, 0, 0.629960525, PT::Normalized, PK::Fader});
        play.push_back ({name (" Pan"), nullptr, -100, 100, b % 2 == 0 ? 1.0 : 0.0, PT::Normalized, PK::Pan});
    }

    play.push_back ({"Low Bypass", "Hz", 10, 1000, 0, PT::Normalized, PK::Frequency});
    play.push_back ({"High Bypass", "kHz", 1, 25, 1, PT::Normalized, PK::Frequency});
    play.push_back ({"Mix", "%", 0, 100, 0.5, PT::Normalized, PK::Decimals0});
    auto drum = play;
    drum.push_back ({"Mode", nullptr, 0, 1, 0, PT::Integer, PK::Switch, 0u, "Dirty|Clean"});

    const std::vector<std::string> busy = {"Band 3=On",  "Band 4=On",    "1 Curve=25",  "2 Curve=-47",
                                           "3 Curve=83", "4 Curve=-100", "1 Drive=0.3", "Mix=80"};
    const auto input = effect_rig::stereoSine (211.0, 0.6, rate, 4800);

    const auto render = [&] (Edition edition, const char* mode)
    {
        const edition_rows::ScopedEdition scoped (edition);
        EffectRig rig ("EffectMultiDistortion");
        auto rows = busy;

        if (mode != nullptr)
            rows.push_back (mode);

        std::string error;
        EXPECT_TRUE (module_kit::setRows (*rig.module, rows, error)) << error;
        rig.prepare();
        return rig.run (input);
    };

    module_kit::ScopedModuleTypes types;

    for (const auto edition : {Edition::drum, Edition::play})
    {
        const bool isPlay = edition == Edition::play;
        SCOPED_TRACE (isPlay ? "play" : "drum");
        const edition_rows::ScopedEdition scoped (edition);
        EffectRig rig ("EffectMultiDistortion");
        edition_rows::expectRows (*rig.module, isPlay ? play : drum);
        edition_rows::expectPaths (*rig.module, {{"Mix", 37}, {"4 Pan", 34}, {"Mode", isPlay ? -1 : 38}});
    }

    const auto dirty = render (Edition::drum, "Mode=Dirty");
    const auto clean = render (Edition::drum, "Mode=Clean");
    const auto played = render (Edition::play, nullptr);
    EXPECT_EQ (played, dirty);
    EXPECT_NE (played, clean);
}
