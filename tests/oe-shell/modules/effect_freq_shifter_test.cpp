#include "amp_effects_rig.h"

#include <modules/effect_freq_shifter.h>

#include <gtest/gtest.h>

using namespace OndrelEngine;
using namespace amp_rig;

namespace
{
constexpr double rate = 48000.0;
constexpr int frames = 48000;

struct Sidebands
{
    double upper[2], lower[2], carrier[2];
};

/** The levels at 1100, 900 and 1000 Hz of a 1 kHz sine shifted by a 100 Hz Range, per channel,
    over the second half of a second. */
Sidebands shiftKiloHertz (const std::vector<std::string>& rows)
{
    auto all = rows;
    all.push_back ("Range=100");
    auto effect = makeEffect ("EffectFreqShifter", all);
    module_kit::TestContext context (rate);
    const auto result = module_kit::runEffect (*effect, context, sine (1000.0, frames, rate));
    Sidebands s{};

    for (size_t c = 0; c < 2; ++c)
    {
        s.upper[c] = toneLevel (result.output[c], 1100.0, rate, frames / 2, frames);
        s.lower[c] = toneLevel (result.output[c], 900.0, rate, frames / 2, frames);
        s.carrier[c] = toneLevel (result.output[c], 1000.0, rate, frames / 2, frames);
    }

    return s;
}
} // namespace

// Each mode moves each channel to one sideband, at least 30 dB above the other one and above
// what is left of the input; "Up/Down" and "Down/Up" send the two channels opposite ways.
TEST (EffectFreqShifter, ModesShiftEachChannelUpOrDown)
{
    struct Case
    {
        const char* mode;
        bool up[2];
    } cases[] = {
        {"Up", {true, true}},
        {"Down", {false, false}},
        {"Up/Down", {true, false}},
        {"Down/Up", {false, true}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        const auto s = shiftKiloHertz ({std::string ("Mode=") + c.mode});

        for (size_t ch = 0; ch < 2; ++ch)
        {
            const double wanted = c.up[ch] ? s.upper[ch] : s.lower[ch];
            const double other = c.up[ch] ? s.lower[ch] : s.upper[ch];
            EXPECT_GT (wanted, 0.4) << "channel " << ch;
            EXPECT_LT (other, wanted * 0.03) << "channel " << ch;
            EXPECT_LT (s.carrier[ch], wanted * 0.03) << "channel " << ch;
        }
    }
}

// Negative Depth reverses the shift; Balance at its centre keeps both sidebands at one level
// (a ring modulation).
TEST (EffectFreqShifter, DepthSignAndBalanceChooseTheSidebands)
{
    const auto reversed = shiftKiloHertz ({"Depth=-100"});
    EXPECT_GT (reversed.lower[0], 30.0 * reversed.upper[0]);

    const auto both = shiftKiloHertz ({"Balance=0"});
    EXPECT_GT (both.upper[0], 0.1);
    EXPECT_NEAR (both.lower[0] / both.upper[0], 1.0, 0.05);
    EXPECT_LT (both.carrier[0], 0.03 * both.upper[0]);
}

// Depth at its centre stops the oscillator (sine 0, cosine 1): nothing is shifted, and each
// channel's wet signal is chain B's output times (2 Balance - 1), so a full Balance passes the
// tone at its own frequency and level, and a Balance of -50 % at half its level.
TEST (EffectFreqShifter, DepthAtTheCentreDoesNotShift)
{
    const struct
    {
        const char* balance;
        double level;
    } cases[] = {{"100", 0.5}, {"-50", 0.25}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.balance);
        auto effect = makeEffect ("EffectFreqShifter", {"Depth=0", std::string ("Balance=") + c.balance});
        auto& shifter = static_cast<EffectFreqShifter&> (*effect);
        module_kit::TestContext context (rate);
        const auto result = module_kit::runEffect (shifter, context, sine (1000.0, frames, rate));
        EXPECT_EQ (shifter.sine, 0.0);
        EXPECT_EQ (shifter.cosine, 1.0);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            EXPECT_NEAR (toneLevel (result.output[ch], 1000.0, rate, frames / 2, frames), c.level, 0.01);
            EXPECT_LT (toneLevel (result.output[ch], 1100.0, rate, frames / 2, frames), 0.005);
        }
    }
}

// Feedback at its maximum feeds half the output back and stays bounded at every Range; a
// quarter second after the input stops the effect leaves the bus alone.
TEST (EffectFreqShifter, FeedbackStaysBoundedAndTheTailEnds)
{
    for (const char* range : {"0.05", "50", "5000"})
    {
        SCOPED_TRACE (range);
        auto effect = makeEffect ("EffectFreqShifter", {"Feedback=100", std::string ("Range=") + range});
        module_kit::TestContext context (rate);
        const auto result = module_kit::runEffect (
            *effect, context, module_kit::makeInput (module_kit::InputKind::noise, 2, frames, rate));
        EXPECT_EQ (result.firstNonFinite, -1);
        EXPECT_LT (result.peak, 10.0f);
    }

    // At low rates the largest Range asks for a shift beyond half the rate; it is held there, so
    // the oscillator's increment stays below 2 and the recursion stays bounded.
    for (const double lowRate : {4000.0, 8000.0})
    {
        SCOPED_TRACE (lowRate);
        auto fast = makeEffect ("EffectFreqShifter", {"Range=5000", "Mode=Down"});
        module_kit::TestContext lowContext (lowRate);
        const auto result = module_kit::runEffect (*fast, lowContext, sine (300.0, 8000, lowRate));
        EXPECT_EQ (result.firstNonFinite, -1);
        EXPECT_LT (result.peak, 2.0f);
    }

    auto effect = makeEffect ("EffectFreqShifter");
    const int touched = silentBlocksProcessed (*effect, rate, sine (300.0, 640, rate));
    EXPECT_GE (touched * 64, 12000);
    EXPECT_LE (touched * 64, 12064);
}

TEST (EffectFreqShifter, ReferenceOutputs)
{
    expectGoldenSettings ({
        {"EffectFreqShifter", "default", {}},
        {"EffectFreqShifter",
         "updown_feedback",
         {"Mode=Up/Down", "Range=300", "Feedback=60", "Mix=70", "Balance=40"}},
    });
}
