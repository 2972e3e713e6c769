#include "delay_rig.h"

#include <modules/effect_stereo_delay.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace delay_rig;

namespace
{
using Row = EffectDelay::Row;

/** Only the echo is heard, at unity, without feedback. */
std::vector<std::pair<int32_t, double>> echoOnly (std::vector<std::pair<int32_t, double>> more)
{
    std::vector<std::pair<int32_t, double>> rows = {
        {Row::dryRow, 0.0}, {Row::wetRow, 1.0}, {Row::feedbackRow, 0.0}};
    rows.insert (rows.end(), more.begin(), more.end());
    return rows;
}

struct LengthCase
{
    const char* what;
    std::vector<std::pair<int32_t, double>> rows;
    double tempo;
    int left, right;
};
} // namespace

// Where the first echo of an impulse lands on each side, at 48 kHz (4 s of line: 192000 samples).
TEST (EffectDelay, EchoLengthsFollowTimeSyncAndRatio)
{
    module_kit::ScopedModuleTypes types;
    const LengthCase cases[] = {
        {"Time 0 is the shortest delay", {{Row::timeRow, 0.0}}, 120.0, 10, 10},
        {"Time 1 in seconds is the whole line", {{Row::timeRow, 1.0}}, 120.0, 192000, 192000},
        {"the default is one second", {}, 120.0, 48000, 48000},
        {"Ratio 1 halves the right side", {{Row::ratioRow, 1.0}}, 120.0, 48000, 24000},
        {"Ratio 0 halves the left side", {{Row::ratioRow, 0.0}}, 120.0, 24000, 48000},
        {"beats: the default is one beat", {{Row::syncRow, 1}}, 120.0, 24000, 24000},
        {"beats: 6 s at 40 bpm is halved to 3 s",
         {{Row::syncRow, 1}, {Row::timeRow, 1.0}},
         40.0,
         144000,
         144000},
    };

    for (const auto& c : cases)
    {
        const int frames = std::max (c.left, c.right) + 200;
        const auto result = run ("EffectDelay", echoOnly (c.rows), impulse (frames), 48000.0, c.tempo);
        ASSERT_EQ (result.output.size(), 2u) << c.what;
        EXPECT_EQ (firstAbove (result.output[0], 1.0e-3f), c.left) << c.what;
        EXPECT_EQ (firstAbove (result.output[1], 1.0e-3f), c.right) << c.what;
    }
}

namespace
{
struct Echo
{
    int channel;
    int multiple; ///< of the delay
    float level;  ///< 0: nothing there
};

struct RoutingCase
{
    EffectDelay::FeedbackMode mode;
    std::vector<Echo> echoes;
};
} // namespace

// A left impulse through each feedback routing at a feedback gain of 0.25. At 32 kHz the damping
// filter is fully open, so every echo is a single sample.
TEST (EffectDelay, FeedbackRoutingsSendEchoesToTheirSides)
{
    module_kit::ScopedModuleTypes types;
    const int delay = 1280; // Time 0.1: 1 % of 4 s at 32 kHz
    const RoutingCase cases[] = {
        {EffectDelay::stereo, {{0, 1, 1.0f}, {0, 2, 0.25f}, {1, 1, 0.0f}, {1, 2, 0.0f}}},
        {EffectDelay::cross, {{1, 1, 1.0f}, {0, 1, 0.0f}, {0, 2, 0.25f}, {1, 2, 0.0f}, {1, 3, 0.0625f}}},
        {EffectDelay::leftOnly, {{0, 1, 1.0f}, {1, 1, 0.0f}, {0, 2, 0.25f}, {1, 2, 0.25f}}},
        {EffectDelay::rightOnly, {{0, 1, 1.0f}, {1, 1, 0.0f}, {0, 2, 0.0f}, {1, 2, 0.0f}}},
        // The input is summed at half; each left-and-right cycle applies the feedback gain squared.
        {EffectDelay::pingPong,
         {{0, 1, 0.5f},
          {1, 1, 0.0f},
          {1, 2, 0.5f},
          {0, 2, 0.0f},
          {0, 3, 0.5f * 0.0625f},
          {1, 4, 0.5f * 0.0625f}}},
    };

    for (const auto& c : cases)
    {
        const auto result = run ("EffectDelay",
                                 {{Row::dryRow, 0.0},
                                  {Row::wetRow, 1.0},
                                  {Row::timeRow, 0.1},
                                  {Row::feedbackRow, 0.5},
                                  {Row::feedbackModeRow, c.mode}},
                                 impulse (5 * delay + 100, 1.0f, 0.0f), 32000.0);
        ASSERT_EQ (result.output.size(), 2u);

        for (const auto& echo : c.echoes)
        {
            const auto& channel = result.output[static_cast<size_t> (echo.channel)];
            const int at = echo.multiple * delay;
            EXPECT_NEAR (channel[static_cast<size_t> (at)], echo.level, 1.0e-4)
                << "mode " << c.mode << ", channel " << echo.channel << " at " << echo.multiple << " delays";
        }

        // Nothing between the echoes.
        for (size_t ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < 5 * delay; ++i)
            {
                if (i % delay != 0)
                {
                    ASSERT_LT (std::abs (result.output[ch][static_cast<size_t> (i)]), 1.0e-5f)
                        << "mode " << c.mode << ", channel " << ch << " frame " << i;
                }
            }
        }
    }
}

// Dry and wet gains of Mix: unity for both at the middle, 1.414 on the one path left at the ends.
TEST (EffectDelay, MixGivesUnityInTheMiddleAndBoostsTheRemainingPath)
{
    module_kit::ScopedModuleTypes types;
    const struct
    {
        double mix;
        float dry, wet;
    } cases[] = {{0.0, 1.414f, 0.0f}, {0.5, 1.0f, 1.0f}, {1.0, 0.0f, 1.414f}};

    for (const auto& c : cases)
    {
        const auto result =
            run ("EffectDelay",
                 {{Row::mixRow, c.mix}, {Row::wetRow, 1.0}, {Row::timeRow, 0.1}, {Row::feedbackRow, 0.0}},
                 impulse (2000), 32000.0);
        EXPECT_NEAR (result.output[0][0], c.dry, 1.0e-3) << c.mix;
        EXPECT_NEAR (result.output[0][1280], c.wet, 1.0e-3) << c.mix;
    }
}

// A Time change while a tone echoes moves the readers with a crossfade: the echo never jumps.
TEST (EffectDelay, TimeChangeCrossfadesWithoutAClick)
{
    module_kit::ScopedModuleTypes types;
    auto effect = makeEffect ("EffectDelay");
    setStored (*effect, Row::dryRow, 0.0);
    setStored (*effect, Row::wetRow, 1.0);
    setStored (*effect, Row::feedbackRow, 0.0);
    setStored (*effect, Row::timeRow, 0.1);
    module_kit::TestContext context;
    const auto input = equaliser_rig::tone (0.5f, 200.0, 48000);
    const auto output = runChanging (*effect, context, input, 24000, Row::timeRow, 0.12);

    // A 200 Hz tone of 0.5 moves by at most 0.0131 a sample. The old and the new echo are nearly
    // in opposite phase: a hard switch would jump by up to 1, a fade over one block by 0.016 a
    // sample on top of the tone's own steps, the 50 ms fade by less than 0.0005.
    EXPECT_LT (largestStep (output[0], 3000), 0.0145f);
    EXPECT_LT (largestStep (output[1], 3000), 0.0145f);
    EXPECT_GT (equaliser_rig::rmsFrom (output, 40000), 0.3);
}

// Switching Bypass from On to Off starts from a silent line; without the switch the echo comes. The
// play edition keeps the line, so its echo comes either way.
TEST (EffectDelay, LeavingBypassClearsTheLine)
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
                effect = makeEffect ("EffectDelay");
            }
            setStored (*effect, Row::timeRow, 0.1);
            const auto largest = echoAfterBypass (*effect, EffectDelay::bypassRow, 60, toggle);

            if (toggle && edition == Edition::drum)
                EXPECT_LT (largest, 1.0e-6f);
            else
                EXPECT_GT (largest, 0.1f);
        }
    }
}

// Both editions list the same rows, and every row's value path leads to it.
TEST (EffectDelay, RowsAndValuePathsOfBothEditions)
{
    module_kit::ScopedModuleTypes types;
    // clang-format off
    const std::vector<edition_rows::Row> rows = {
        {"Module", nullptr, 0, 0, 0, 3, 2, 0u, "EffectDelay"},
        {"Bypass", nullptr, 0, 1, 0, 2, 1, 0u, "Off|On"},
        {"EffectMods", nullptr, 0, 0, 0, 4, 0, 0xc0000000u, nullptr, 0},
        {"Time", nullptr, 0, 4, 0.5, 0, 5},
        {"Sync", nullptr, 0, 1, 0, 2, 1, 0u, "sec|beats"},
        {"Feedback", "%", 0, 100, 0.5, 0, 21},
        {"Feedback Mode", nullptr, 0, 4, 0, 2, 0, 0u, "Stereo|Cross|Left|Right|Ping Pong"},
        {"Ratio", nullptr, -50, 50, 0.5, 0, 13},
        {"Dry", "dB", -100, 0, 1, 0, 6},
        {"Wet", "dB", -100, 0, 0.629960525, 0, 6},
        {"Damping", "kHz", 1, 20, 1, 0, 12},
        {"Mix", "%", 0, 100, 0.5, 0, 21},
        {"Input Trim", "dB", -100, 0, 1, 0, 6},
    };
    // clang-format on

    for (const auto edition : {Edition::drum, Edition::play})
    {
        SCOPED_TRACE (editionName (edition));
        EditionScope scope (edition);
        auto effect = makeEffect ("EffectDelay");
        ASSERT_NE (effect, nullptr);
        edition_rows::expectRows (*effect, rows);
    }
}

TEST (EffectDelay, ReferenceOutputs)
{
    expectReferenceOutputs ({
        {"EffectDelay", "short-echo", {{Row::timeRow, 0.07}, {Row::feedbackRow, 0.7}}},
        {"EffectDelay",
         "ping-pong-ratio",
         {{Row::timeRow, 0.06},
          {Row::feedbackModeRow, EffectDelay::pingPong},
          {Row::ratioRow, 0.8},
          {Row::feedbackRow, 0.8},
          {Row::mixRow, 0.7}}},
        {"EffectDelay",
         "cross-damped",
         {{Row::timeRow, 0.05},
          {Row::feedbackModeRow, EffectDelay::cross},
          {Row::dampingRow, 0.2},
          {Row::feedbackRow, 0.9}}},
    });
}
