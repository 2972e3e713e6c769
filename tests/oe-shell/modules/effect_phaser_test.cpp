#include "amp_effects_rig.h"

#include <modules/effect_phaser.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace OndrelEngine;
using namespace amp_rig;

namespace
{
constexpr double rate = 48000.0;

/** The level of a sine through the phaser in windows of 0.1 s over two seconds (the first 0.1 s
    left out for the chain to settle). */
std::vector<double> windowLevels (const std::vector<std::string>& rows, double frequency)
{
    auto effect = makeEffect ("EffectPhaser", rows);
    module_kit::TestContext context (rate);
    const auto result = module_kit::runEffect (*effect, context, sine (frequency, 96000, rate));
    std::vector<double> levels;

    for (size_t from = 4800; from + 4800 <= 96000; from += 4800)
        levels.push_back (toneLevel (result.output[0], frequency, rate, from, from + 4800) / 0.5);

    return levels;
}
} // namespace

// With no sweep the notches stay where the centre puts them: at the deepest of a set of probe
// frequencies the level stays low in every window of two seconds, while a full sweep moves the
// notch across it.
TEST (EffectPhaser, DepthZeroHoldsItsNotches)
{
    const std::vector<std::string> still = {"Depth=0", "Feedback=0", "Mix=50", "Rate=1"};
    double deepest = 0.0, deepestLevel = 1.0;

    for (double f = 300.0; f < 6000.0; f *= 1.05)
    {
        const auto levels = windowLevels (still, f);
        const double level = *std::max_element (levels.begin(), levels.end());

        if (level < deepestLevel)
        {
            deepestLevel = level;
            deepest = f;
        }
    }

    // A probe within 2.5 % of the notch of a first-order cascade at half mix lies below -20 dB.
    EXPECT_LT (deepestLevel, 0.1) << deepest;
    const auto held = windowLevels (still, deepest);
    EXPECT_LT (*std::max_element (held.begin(), held.end()) - *std::min_element (held.begin(), held.end()),
               0.01);

    const auto swept = windowLevels ({"Depth=100", "Feedback=0", "Mix=50", "Rate=1"}, deepest);
    EXPECT_GT (*std::max_element (swept.begin(), swept.end()), 0.5);
}

// The stages a setting does not use are cleared after every block, so switching to a longer
// chain starts its extra stages from silence; "SS" keeps its smoothers in the fifth stage.
TEST (EffectPhaser, StagesBeyondTheSettingAreCleared)
{
    struct Case
    {
        int32_t poles;
        int firstCleared;
        bool fifthKept;
    } cases[] = {
        {0, 2, false},
        {1, 4, false},
        {2, 6, false},
        {3, 8, false},
        {4, 5, true},
        // Out-of-list values are limited to the list.
        {-7, 2, false},
        {1000, 5, true},
    };
    const auto input = sine (700.0, 64 * 40, rate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.poles);
        auto effect = makeEffect ("EffectPhaser", {"Feedback=80"});
        auto& phaser = static_cast<EffectPhaser&> (*effect);
        module_kit::TestContext context (rate);
        module_kit::TestBus bus (2);
        phaser.prepare (context.context);

        // Fill all eight stages first, then run the setting for a few blocks.
        setNumber (phaser, "Poles", 3);

        for (int b = 0; b < 20; ++b)
            processBlock (phaser, bus, input, b * 64);

        setNumber (phaser, "Poles", c.poles);

        for (int b = 20; b < 40; ++b)
            processBlock (phaser, bus, input, b * 64);

        for (const auto& channel : phaser.channels)
        {
            for (int s = 0; s < 8; ++s)
            {
                const bool zero = channel.stages[s][0] == 0.0f && channel.stages[s][1] == 0.0f;

                if (s == 4 && c.fifthKept)
                    EXPECT_FALSE (zero) << "the smoothers of stage " << s;
                else
                    EXPECT_EQ (zero, s >= c.firstCleared) << "stage " << s;
            }
        }
    }
}

// "SS" is the four-stage chain with another feedback tap and an output emphasis that scales with
// the feedback: without feedback it is the plain four-stage phaser sample for sample, with
// feedback it is not.
TEST (EffectPhaser, SsIsFourStagesWithFeedbackEmphasis)
{
    const auto input = module_kit::makeInput (module_kit::InputKind::noise, 2, 8192, rate);
    auto run = [&] (const char* poles, const char* feedback)
    {
        auto effect = makeEffect ("EffectPhaser", {std::string ("Poles=") + poles,
                                                   std::string ("Feedback=") + feedback, "Spread=40"});
        module_kit::TestContext context (rate);
        return module_kit::runEffect (*effect, context, input).output;
    };

    EXPECT_EQ (run ("SS", "0"), run ("4", "0"));
    EXPECT_NE (run ("SS", "60"), run ("4", "60"));
}

// Mix 0 passes the input (plus the 1e-8 denormal guard); heavy and inverted feedback stays
// bounded in every setting, the emphasised "SS" included.
TEST (EffectPhaser, MixEndsAndFeedbackExtremes)
{
    const auto input = module_kit::makeInput (module_kit::InputKind::noise, 2, 48000, rate);
    {
        auto effect = makeEffect ("EffectPhaser", {"Mix=0", "Feedback=100", "Depth=100", "Rate=10"});
        module_kit::TestContext context (rate);
        const auto result = module_kit::runEffect (*effect, context, input);

        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < input[c].size(); ++i)
                ASSERT_EQ (result.output[c][i], input[c][i] + 1.0e-8f) << i;
    }

    for (const char* poles : {"2", "4", "6", "8", "SS"})
    {
        for (const char* invert : {"Off", "On"})
        {
            SCOPED_TRACE (std::string (poles) + " invert " + invert);
            auto effect =
                makeEffect ("EffectPhaser", {std::string ("Poles=") + poles, "Feedback=100", "Mix=100",
                                             std::string ("Invert Feedback=") + invert, "Center=100"});
            module_kit::TestContext context (rate);
            const auto result = module_kit::runEffect (*effect, context, input);
            EXPECT_EQ (result.firstNonFinite, -1);
            EXPECT_LT (result.peak, 200.0f);
        }
    }
}

// After the input falls silent the phaser keeps running for one second of samples (the
// feedback's ringing is heard), then leaves the bus alone.
TEST (EffectPhaser, RunsOneSecondAfterTheInputStops)
{
    for (const double sampleRate : {44100.0, 48000.0})
    {
        SCOPED_TRACE (sampleRate);
        auto effect = makeEffect ("EffectPhaser");
        const int touched = silentBlocksProcessed (*effect, sampleRate, sine (500.0, 64 * 10, sampleRate));
        EXPECT_GE (touched * 64, static_cast<int> (sampleRate));
        EXPECT_LE (touched * 64, static_cast<int> (sampleRate) + 64);
    }
}

TEST (EffectPhaser, ReferenceOutputs)
{
    expectGoldenSettings ({
        {"EffectPhaser", "default", {}},
        {"EffectPhaser", "ss_wide", {"Poles=SS", "Spread=100", "Feedback=90", "LFO Shape=100", "Rate=4"}},
        {"EffectPhaser",
         "eight_inverted",
         {"Poles=8", "Invert Feedback=On", "Feedback Low Cut=200", "Mix=100"}},
    });
}
