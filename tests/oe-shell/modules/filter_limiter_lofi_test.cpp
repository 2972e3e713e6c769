#include "golden_cases.h"
#include "per_voice_rig.h"

#include <modules/filter_limiter_lofi.h>

#include <engine/random.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace OndrelEngine;
using namespace per_voice_rig;

namespace
{
struct LimiterLoFiTest : ::testing::Test
{
    module_kit::ScopedModuleTypes types;
    Rig rig;
};

TEST_F (LimiterLoFiTest, LimiterLeavesQuietSignalsAndHoldsABurstNearOne)
{
    auto limiter = makeFilter ("FilterLimiter");
    auto input = module_kit::makeInput (module_kit::InputKind::sine, 2, 48000, 48000.0, 440.0);

    // A burst of four times full scale on the second channel from 0.5 s on.
    for (size_t i = 24000; i < input[1].size(); ++i)
        input[1][i] *= 8.0f;

    const auto result = run (*limiter, rig, input);

    for (size_t i = 0; i < 24000; ++i)
        ASSERT_EQ (result.output[0][i], input[0][i]) << i;

    // The burst overshoots for about the attack time (12 ms at the default), then both channels
    // are divided by the envelope: the loud one stays close to the ceiling, the quiet one dips.
    const auto peakOf = [&] (size_t channel, size_t from, size_t to)
    {
        float peak = 0.0f;

        for (size_t i = from; i < to; ++i)
            peak = std::max (peak, std::abs (result.output[channel][i]));

        return peak;
    };

    EXPECT_GT (peakOf (1, 24000, 24200), 1.5f);
    EXPECT_LT (peakOf (1, 30000, 48000), 1.2f) << "the release lets the envelope sag between peaks";
    EXPECT_GT (peakOf (1, 30000, 48000), 0.9f);
    EXPECT_LT (peakOf (0, 30000, 48000), 0.2f);
}

TEST_F (LimiterLoFiTest, LimiterBypassForgetsTheEnvelope)
{
    auto limiter = makeFilter ("FilterLimiter", {"Release=10 s"});
    const int32_t on = 1, off = 0;
    const auto result = run (*limiter, rig, constant ({4.0f}, 64 * 200),
                             [&] (RigVoice&, int offset)
                             {
                                 if (offset == 64 * 150)
                                     limiter->setParameter (1, {&on, 0});
                                 if (offset == 64 * 151)
                                     limiter->setParameter (1, {&off, 0});
                             });

    EXPECT_NEAR (result.output[0][64 * 150 - 1], 1.0f, 1e-4f);
    EXPECT_EQ (result.output[0][64 * 150 + 5], 4.0f) << "bypassed";
    EXPECT_GT (result.output[0][64 * 151], 3.9f) << "the envelope starts again from 0";
}

//==============================================================================
// At the top rate, 16 bits and the slew limit open, nothing is reduced: every sample holds the
// one before it and goes out at once, so the voice hears its input exactly one sample late, on a
// stereo voice and on a mono one (whose output is copied into the second channel).
TEST_F (LimiterLoFiTest, LoFiAtTheTopPassesTheInputOneSampleLate)
{
    for (size_t channels : {2u, 1u})
    {
        SCOPED_TRACE (testing::Message() << channels << " channels");
        auto lofi = makeFilter ("FilterLoFi", {"Sample Rate=25000", "Bit Depth=16", "Slew Rate=100"});
        const auto input = module_kit::makeInput (module_kit::InputKind::noise, channels, 1024, 48000.0);
        const auto result = run (*lofi, rig, input, 96);
        ASSERT_EQ (result.output[0][0], 0.0f) << "nothing held before the voice";

        for (size_t c = 0; c < channels; ++c)
            for (size_t i = 1; i < input[c].size(); ++i)
                ASSERT_EQ (result.output[c][i], input[c][i - 1]) << c << ", " << i;
    }
}

TEST_F (LimiterLoFiTest, LoFiHoldsSamplesAtTheReducedRate)
{
    // Sample Rate 0 is 250 Hz: a new value every 192 samples at 48 kHz; between the steps (and
    // their two-sample correction) the output holds still.
    auto lofi =
        makeFilter ("FilterLoFi", {"Sample Rate=250", "Keytrack=Off", "Bit Depth=16", "Slew Rate=100"});
    const auto input = module_kit::makeInput (module_kit::InputKind::sine, 1, 4096, 48000.0, 50.0);
    const auto result = run (*lofi, rig, input);
    EXPECT_EQ (result.channels, 1);
    EXPECT_EQ (result.output[1], result.output[0]) << "a mono voice's output is also in the second buffer";

    const auto longestHold = [] (const std::vector<float>& samples)
    {
        size_t longest = 0, run = 1;

        for (size_t i = 1; i < samples.size(); ++i)
        {
            run = samples[i] == samples[i - 1] ? run + 1 : 1;
            longest = std::max (longest, run);
        }

        return longest;
    };

    EXPECT_GE (longestHold (result.output[0]), 189u);
    EXPECT_LE (longestHold (result.output[0]), 192u);

    // With key tracking a voice an octave up holds half as long.
    auto tracking = makeFilter ("FilterLoFi", {"Sample Rate=250", "Bit Depth=16", "Slew Rate=100"});
    const auto octaveUp =
        run (*tracking, rig, input, [] (RigVoice& voice, int) { voice.voice->controls.pitch = 1.0f; });
    EXPECT_GE (longestHold (octaveUp.output[0]), 93u);
    EXPECT_LE (longestHold (octaveUp.output[0]), 96u);
}

TEST_F (LimiterLoFiTest, LoFiBitDepthAndBiasSetTheRoundingSteps)
{
    // Two levels a unit at Bit Depth 0: values round to halves; the bias moves the threshold by
    // half a step. A slow ramp from -1 to 1, at the top rate.
    std::vector<std::vector<float>> ramp (1, std::vector<float> (4000));

    for (size_t i = 0; i < ramp[0].size(); ++i)
        ramp[0][i] = -1.0f + 2.0f * static_cast<float> (i) / 4000.0f;

    const struct Case
    {
        const char* bias;
        float input, expected;
    } cases[] = {
        {"0", 0.2f, 0.0f},   {"0", 0.3f, 0.5f},    {"0", -0.3f, -0.5f},
        {"100", 0.3f, 0.0f}, {"100", 0.45f, 0.0f}, {"100", 0.55f, 0.5f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "bias " << c.bias << ", input " << c.input);
        auto lofi = makeFilter ("FilterLoFi",
                                {"Sample Rate=25000", "Bit Depth=2", std::string ("Bit Bias=") + c.bias});
        const auto result = run (*lofi, rig, ramp);
        const auto at = static_cast<size_t> ((c.input + 1.0f) * 2000.0f);
        EXPECT_EQ (result.output[0][at + 2], c.expected);
    }
}

TEST_F (LimiterLoFiTest, LoFiSlewLimitsTheStepsAndJitterStaysRepeatable)
{
    // The slew limit at 0 allows 0.2^4 per held sample; at the top rate the first sample holds
    // the silence before the voice and each later one moves a step further.
    auto slow = makeFilter ("FilterLoFi", {"Sample Rate=25000", "Slew Rate=0"});
    const auto step = run (*slow, rig, constant ({1.0f}, 64));
    EXPECT_NEAR (step.output[0][10], 10.0f * 0.0016f, 1e-6f);

    auto jittery = makeFilter ("FilterLoFi", {"Sample Rate=1000", "Jitter=50"});
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 2048, 48000.0);
    resetEngineRandom();
    const auto first = run (*jittery, rig, noise);
    resetEngineRandom();
    const auto second = run (*jittery, rig, noise);
    EXPECT_EQ (first.output, second.output);
}

//==============================================================================
struct ShifterCase
{
    const char* mode;
    const char* depth;
    double expected0, expected1; ///< the frequencies each channel should hold
};

// A 1 kHz sine shifted by 200 Hz ("Range" r with 0.05 × e^(11.51 r) = 200, no key tracking).
TEST_F (LimiterLoFiTest, FrequencyShifterMovesASineByTheRange)
{
    const double range = std::log (200.0 / 0.05) / 11.512925465;
    const ShifterCase cases[] = {
        {"Up", "100", 1200.0, 1200.0},     {"Up", "-100", 800.0, 800.0}, // Depth 0 shifts down in "Up"
        {"Down", "100", 800.0, 800.0},     {"Up", "0", 1000.0, 1000.0},  // Depth 50 %: no shift
        {"Up/Down", "100", 1200.0, 800.0}, {"Down/Up", "100", 800.0, 1200.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.mode << " depth " << c.depth);
        auto shifter = makeFilter ("FilterFreqShifter", {std::string ("Mode=") + c.mode, "Keytrack=Off",
                                                         std::string ("Depth=") + c.depth});
        shifter->setParameter (4, {&range, 0});
        // A mono voice; the split modes make it stereo.
        const auto input = module_kit::makeInput (module_kit::InputKind::sine, 1, 24000, 48000.0, 1000.0);
        const auto result = run (*shifter, rig, input);
        const bool split = c.expected0 != c.expected1;
        EXPECT_EQ (result.channels, split ? 2 : 1);

        for (int channel = 0; channel < (split ? 2 : 1); ++channel)
        {
            const auto& out = result.output[static_cast<size_t> (channel)];
            const double wanted = channel == 0 ? c.expected0 : c.expected1;
            const double other = wanted == 1000.0 ? 1200.0 : 2000.0 - wanted;
            EXPECT_NEAR (amplitudeAt (out, wanted, 48000.0, 4800, 19200), 0.5, 0.03) << "channel " << channel;
            EXPECT_LT (amplitudeAt (out, other, 48000.0, 4800, 19200), 0.03) << "channel " << channel;
        }
    }
}

TEST_F (LimiterLoFiTest, FrequencyShifterMixesTheDrySignalAndKeepsFeedbackBounded)
{
    auto dry = makeFilter ("FilterFreqShifter", {"Mix=0"});
    const auto input = module_kit::makeInput (module_kit::InputKind::sine, 2, 4096, 48000.0, 1000.0);
    EXPECT_EQ (run (*dry, rig, input).output[0], input[0]) << "Mix 0 passes the input";

    auto feedback = makeFilter ("FilterFreqShifter", {"Feedback=100", "Range=5000"});
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 48000, 48000.0);
    auto result = run (*feedback, rig, noise);
    module_kit::RunResult measured{result.output};
    module_kit::measure (measured);
    EXPECT_EQ (measured.firstNonFinite, -1);
    EXPECT_LT (measured.peak, 4.0f);
}
//==============================================================================
TEST (LimiterLoFiGolden, OutputsMatchTheirReferences)
{
    module_kit::expectGoldenSettings ({
        {"FilterLimiter", "four_times_louder", {}, 4.0f},
        {"FilterLimiter", "fast", {"Attack=0", "Release=0.1 s"}, 4.0f},
        {"FilterLoFi", "default", {}},
        {"FilterLoFi",
         "crushed",
         {"Sample Rate=1000", "Bit Depth=5", "Jitter=30", "Bit Bias=50", "Slew Rate=50"}},
        {"FilterFreqShifter", "default", {}},
        {"FilterFreqShifter",
         "split_feedback",
         {"Mode=Up/Down", "Range=300", "Depth=-40", "Feedback=50", "Mix=70"}},
    });
}

} // namespace
