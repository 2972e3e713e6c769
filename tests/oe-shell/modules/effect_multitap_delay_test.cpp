#include "delay_rig.h"

#include <modules/effect_multitap_delay.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace delay_rig;

namespace
{
using Row = EffectMultiTapDelay::Row;

/** A fresh multi-tap delay with the echo alone at unity and no saturation or feedback, and tap 1
    as the one audible tap (the others silent). */
std::unique_ptr<Effect> singleTap (double level = 100.0, double pan = 0.0)
{
    auto effect = makeEffect ("EffectMultiTapDelay");

    for (int k = 0; k < EffectMultiTapDelay::numTaps; ++k)
        setStored (*effect, Row::tapLevelRow, k == 0 ? level : 0.0, k);

    setStored (*effect, Row::tapPanRow, pan, 0);
    setStored (*effect, Row::dryRow, 0.0);
    setStored (*effect, Row::wetRow, 1.0);
    setStored (*effect, Row::feedbackRow, 0.0);
    setStored (*effect, Row::saturationRow, 0.0);
    return effect;
}

double rmsOf (const std::vector<float>& channel, size_t from)
{
    double sum = 0.0;

    for (size_t i = from; i < channel.size(); ++i)
        sum += static_cast<double> (channel[i]) * channel[i];

    return std::sqrt (sum / static_cast<double> (channel.size() - from));
}
} // namespace

// A new module has one audible tap, the last, at the full base time: Time 0.5 is a quarter of the
// 8 s line (96017 samples at 48 kHz), heard one sample period later. Nothing comes before it.
TEST (EffectMultiTapDelay, DefaultsSoundOnlyTheLastTapAtTheBaseTime)
{
    module_kit::ScopedModuleTypes types;
    const auto result = run ("EffectMultiTapDelay", {{Row::dryRow, 0.0}}, impulse (96100));
    ASSERT_EQ (result.output.size(), 2u);
    EXPECT_EQ (firstAbove (result.output[0], 1.0e-3f), 96018);
    EXPECT_EQ (firstAbove (result.output[1], 1.0e-3f), 96018);
}

// A tap at level 100 without filter or resonance: the read's gain of 2 and the pan law's centre
// give unity on both sides; a tap panned to one side gives that side 1.414 and the other nothing.
TEST (EffectMultiTapDelay, TapGainsFollowLevelAndPan)
{
    module_kit::ScopedModuleTypes types;
    const struct
    {
        double level, pan;
        double left, right;
    } cases[] = {{100.0, 0.0, 1.0, 1.0},
                 {100.0, -100.0, 1.414, 0.0},
                 {100.0, 100.0, 0.0, 1.414},
                 {50.0, 0.0, 0.25, 0.25},
                 {1.0e300, 0.0, 1.0, 1.0}};

    for (const auto& c : cases)
    {
        auto effect = singleTap (c.level, c.pan);
        module_kit::TestContext context;
        const auto input = equaliser_rig::tone (0.25f, 1000.0, 24000);
        const auto result = module_kit::runEffect (*effect, context, input);
        const double in = rmsOf (input[0], 12000);
        EXPECT_NEAR (rmsOf (result.output[0], 12000) / in, c.left, 0.01) << c.level << " " << c.pan;
        EXPECT_NEAR (rmsOf (result.output[1], 12000) / in, c.right, 0.01) << c.level << " " << c.pan;
    }
}

// Input Width places the input in the line: 100 % keeps the image, 0 % sums to mono, -100 %
// swaps the sides. A tone on the left input through a centred tap shows where it went.
TEST (EffectMultiTapDelay, InputWidthKeepsSumsOrSwapsTheImage)
{
    module_kit::ScopedModuleTypes types;
    const struct
    {
        double width;
        double left, right;
    } cases[] = {{1.0, 1.0, 0.0}, {0.5, 0.5, 0.5}, {0.0, 0.0, 1.0}, {0.75, 0.75, 0.25}};

    for (const auto& c : cases)
    {
        auto effect = singleTap();
        setStored (*effect, Row::inputWidthRow, c.width);
        module_kit::TestContext context;
        auto input = equaliser_rig::tone (0.25f, 1000.0, 24000);
        std::fill (input[1].begin(), input[1].end(), 0.0f);
        const auto result = module_kit::runEffect (*effect, context, input);
        const double in = rmsOf (input[0], 12000);
        EXPECT_NEAR (rmsOf (result.output[0], 12000) / in, c.left, 0.01) << c.width;
        EXPECT_NEAR (rmsOf (result.output[1], 12000) / in, c.right, 0.01) << c.width;
    }
}

// Tap times come from the base time (Time 1 is the line halved: 1 % is 1920.34 samples), never
// shorter than 10 ms and never longer than the line: a stored 1000 % would read past its end.
TEST (EffectMultiTapDelay, TapTimesStayBetweenTenMillisecondsAndTheLine)
{
    module_kit::ScopedModuleTypes types;
    const struct
    {
        double tapTime;
        int echo;
    } cases[] = {{50.0, 96018},    {0.0, 481},
                 {-5.0, 481},      {std::numeric_limits<double>::quiet_NaN(), 481},
                 {1000.0, 384001}, {std::numeric_limits<double>::infinity(), 384001}};

    for (const auto& c : cases)
    {
        auto effect = singleTap();
        setStored (*effect, Row::timeRow, 1.0);
        setStored (*effect, Row::tapTimeRow, c.tapTime, 0);
        module_kit::TestContext context;
        const auto result = module_kit::runEffect (*effect, context, impulse (c.echo + 100));
        EXPECT_EQ (result.firstNonFinite, -1) << c.tapTime;
        EXPECT_EQ (firstAbove (result.output[0], 1.0e-3f), c.echo) << c.tapTime;
    }
}

// At Time 1 in "sec" the drum edition halves the base (maxDelay, 68 frames past 8 s) to about 4 s;
// the play edition halves only a base beyond its maxDelay (64 frames past 8 s), so its taps reach
// the whole line, and a stored Tap Time beyond 100 % stops there.
TEST (EffectMultiTapDelay, EachEditionHalvesTheLongestTimeByItsOwnRule)
{
    module_kit::ScopedModuleTypes types;
    const struct
    {
        Edition edition;
        double tapTime;
        int echo;
    } cases[] = {{Edition::drum, 100.0, 192035},
                 {Edition::play, 50.0, 192033},
                 {Edition::play, 100.0, 384065},
                 {Edition::play, 1000.0, 384065}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << editionName (c.edition) << " " << c.tapTime);
        std::unique_ptr<Effect> effect;
        {
            EditionScope scope (c.edition);
            effect = singleTap();
        }
        setStored (*effect, Row::timeRow, 1.0);
        setStored (*effect, Row::tapTimeRow, c.tapTime, 0);
        module_kit::TestContext context;
        const auto result = module_kit::runEffect (*effect, context, impulse (c.echo + 100));
        EXPECT_EQ (result.firstNonFinite, -1);
        EXPECT_EQ (firstAbove (result.output[0], 1.0e-3f), c.echo);
        // The whole impulse comes back even from the line's far end (0.91 with the tap's fade-in).
        EXPECT_GT (result.output[0][static_cast<size_t> (c.echo)], 0.85f);
    }
}

// Switching Bypass from On to Off clears the line in the drum edition; the play edition keeps it,
// so the echo written before the bypass still comes.
TEST (EffectMultiTapDelay, OnlyTheDrumEditionClearsTheLineWhenLeavingBypass)
{
    module_kit::ScopedModuleTypes types;

    for (const auto edition : {Edition::drum, Edition::play})
    {
        for (const bool toggle : {false, true})
        {
            SCOPED_TRACE (::testing::Message() << editionName (edition) << (toggle ? " toggled" : ""));
            std::unique_ptr<Effect> effect;
            {
                EditionScope scope (edition);
                effect = singleTap();
            }
            setStored (*effect, Row::timeRow, 0.01); // tap 1 at its shortest, 480 samples
            const auto largest = echoAfterBypass (*effect, EffectMultiTapDelay::bypassRow, 20, toggle);

            if (toggle && edition == Edition::drum)
                EXPECT_LT (largest, 1.0e-6f);
            else
                EXPECT_GT (largest, 0.3f);
        }
    }
}

// Both editions list the same rows, and every row's value path (and an element's of the tap
// arrays) leads to it.
TEST (EffectMultiTapDelay, RowsAndValuePathsOfBothEditions)
{
    module_kit::ScopedModuleTypes types;
    // clang-format off
    const std::vector<edition_rows::Row> rows = {
        {"Module", nullptr, 0, 0, 0, 3, 2, 0u, "EffectMultiTapDelay"},
        {"Bypass", nullptr, 0, 1, 0, 2, 1, 0u, "Off|On"},
        {"EffectMods", nullptr, 0, 0, 0, 4, 0, 0xc0000000u, nullptr, 0},
        {"Time", nullptr, 0, 8, 0.5, 0, 5},
        {"Sync", nullptr, 0, 1, 0, 2, 1, 0u, "sec|beats"},
        {"Input Width", "%", -100, 100, 1, 0, 21},
        {"Feedback", "%", 0, 100, 0.5, 0, 21},
        {"Feedback Tap", nullptr, 1, 16, 16, 2, 0},
        {"Tap Time", "%", 0, 100, 100, 1, 23, 0u, nullptr, 16},
        {"Tap Level", "%", 0, 100, 0, 1, 21, 0u, nullptr, 16},
        {"Tap Pan", "%", -100, 100, 0, 1, 21, 0u, nullptr, 16},
        {"Tap Filter", "%", -100, 100, 0, 1, 21, 0u, nullptr, 16},
        {"Resonance", "%", 0, 100, 0, 0, 21},
        {"Low Cut", "Hz", 20, 2000, 0, 0, 12},
        {"High Cut", "kHz", 1, 25, 1, 0, 12},
        {"Dry", "dB", -100, 0, 1, 0, 6},
        {"Wet", "dB", -100, 0, 0.629960525, 0, 6},
        {"Mix", "%", 0, 100, 0.5, 0, 21},
        {"Saturation", "%", 0, 100, 0.5, 0, 21},
        {"Chaos", "%", 0, 100, 0, 0, 21},
        {"Glide Time", "%", 0, 100, 0.5, 0, 21},
    };
    // clang-format on

    for (const auto edition : {Edition::drum, Edition::play})
    {
        SCOPED_TRACE (editionName (edition));
        EditionScope scope (edition);
        auto effect = makeEffect ("EffectMultiTapDelay");
        ASSERT_NE (effect, nullptr);
        edition_rows::expectRows (*effect, rows);
    }
}

// "Feedback Tap" numbers outside 1..16 feed back through the nearest end tap.
TEST (EffectMultiTapDelay, FeedbackTapOutsideItsRangeTakesTheNearestTap)
{
    module_kit::ScopedModuleTypes types;
    const auto render = [] (int32_t tap)
    {
        auto effect = singleTap();
        setStored (*effect, Row::tapLevelRow, 100.0, 15);
        setStored (*effect, Row::timeRow, 0.1);
        setStored (*effect, Row::feedbackRow, 1.0);
        setStoredInteger (*effect, Row::feedbackTapRow, tap);
        module_kit::TestContext context;
        return module_kit::runEffect (*effect, context, impulse (12000)).output;
    };

    const auto first = render (1);
    const auto last = render (16);
    ASSERT_NE (first, last);

    for (const int32_t tap : {0, -5, INT_MIN})
        EXPECT_EQ (render (tap), first) << tap;

    for (const int32_t tap : {17, INT_MAX})
        EXPECT_EQ (render (tap), last) << tap;
}

// A tap's band-pass: Tap Filter 0 at Resonance 0.5 peaks near 774 Hz with a Q of about 1.
TEST (EffectMultiTapDelay, TapFilterIsABandPass)
{
    module_kit::ScopedModuleTypes types;
    const auto gainAt = [] (double frequency)
    {
        auto effect = singleTap();
        setStored (*effect, Row::resonanceRow, 0.5);
        module_kit::TestContext context;
        const auto input = equaliser_rig::tone (0.25f, frequency, 24000);
        const auto result = module_kit::runEffect (*effect, context, input);
        return rmsOf (result.output[0], 12000) / rmsOf (input[0], 12000);
    };

    const double centre = gainAt (774.0);
    EXPECT_GT (centre, 2.0 * gainAt (100.0));
    EXPECT_GT (centre, 2.0 * gainAt (6000.0));
}

// A Time change glides every tap: the echo bends in pitch but never jumps.
TEST (EffectMultiTapDelay, TimeChangeGlidesWithoutAClick)
{
    module_kit::ScopedModuleTypes types;
    auto effect = singleTap();
    setStored (*effect, Row::timeRow, 0.3);
    module_kit::TestContext context;
    const auto input = equaliser_rig::tone (0.25f, 1000.0, 96000);
    const auto output = runChanging (*effect, context, input, 40000, Row::timeRow, 0.33);

    // A 1 kHz tone of 0.25 moves by at most 0.033 a sample; a jump would be up to 0.5.
    EXPECT_LT (largestStep (output[0], 20000), 0.06f);
    EXPECT_GT (equaliser_rig::rmsFrom (output, 90000), 0.1);
}

// The chaos path returns the taps' sum into the line soft-clipped, so even full feedback and
// chaos on a loud input stay bounded; Chaos 0 adds nothing.
TEST (EffectMultiTapDelay, ChaosStaysBoundedAndZeroChaosAddsNothing)
{
    module_kit::ScopedModuleTypes types;
    const auto input = module_kit::makeInput (module_kit::InputKind::noise, 2, 96000, 48000.0);
    const std::vector<std::pair<int32_t, double>> loud = {{Row::timeRow, 0.1}, {Row::feedbackRow, 1.0}};
    auto withChaos = loud;
    withChaos.push_back ({Row::chaosRow, 1.0});
    auto zeroChaos = loud;
    zeroChaos.push_back ({Row::chaosRow, 0.0});

    const auto chaotic = run ("EffectMultiTapDelay", withChaos, input);
    EXPECT_EQ (chaotic.firstNonFinite, -1);
    EXPECT_LT (chaotic.peak, 20.0f);
    EXPECT_NE (chaotic.output, run ("EffectMultiTapDelay", loud, input).output);
    EXPECT_EQ (run ("EffectMultiTapDelay", zeroChaos, input).output,
               run ("EffectMultiTapDelay", loud, input).output);
}

// The editions differ only near the longest times and on leaving a bypass: at these settings
// the play edition renders the same references.
TEST (EffectMultiTapDelay, ReferenceOutputs)
{
    for (const auto edition : {Edition::drum, Edition::play})
    {
        SCOPED_TRACE (editionName (edition));
        EditionScope scope (edition);
        expectReferenceOutputs ({
            {"EffectMultiTapDelay", "single-short", {{Row::timeRow, 0.08}}},
            {"EffectMultiTapDelay",
             "four-taps-filtered",
             {{Row::timeRow, 0.08},
              {Row::tapLevelRow, 80.0, 3},
              {Row::tapLevelRow, 80.0, 7},
              {Row::tapLevelRow, 80.0, 11},
              {Row::tapPanRow, -60.0, 3},
              {Row::tapPanRow, 60.0, 7},
              {Row::tapFilterRow, -40.0, 3},
              {Row::tapFilterRow, 30.0, 7},
              {Row::tapFilterRow, 10.0, 11},
              {Row::resonanceRow, 0.3},
              {Row::feedbackRow, 0.7},
              {Row::feedbackTapRow, 8}}},
            {"EffectMultiTapDelay",
             "chaos-saturated",
             {{Row::timeRow, 0.06},
              {Row::feedbackRow, 0.9},
              {Row::chaosRow, 0.8},
              {Row::saturationRow, 0.8},
              {Row::highCutRow, 0.5},
              {Row::lowCutRow, 0.3},
              {Row::inputWidthRow, 0.2}}},
        });
    }
}
