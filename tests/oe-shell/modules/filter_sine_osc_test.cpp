#include "golden.h"
#include "oscillator_test_voice.h"

#include <engine/random.h>
#include <modules/filter_sine_osc.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace OndrelEngine;
using oscillator_test::TestVoice;

namespace
{
constexpr double rate = 48000.0;

void setRows (Module& module, const std::vector<std::string>& rows)
{
    std::string error;
    ASSERT_TRUE (module_kit::setRows (module, rows, error)) << error;
}

/** One second of the oscillator alone (silent input) on a voice playing `key`. */
std::vector<float> toneAt (const std::vector<std::string>& rows, int key)
{
    module_kit::TestContext context (rate);
    FilterSineOsc sine (nullptr);
    setRows (sine, rows);
    const std::vector<std::vector<float>> silence (1, std::vector<float> (48000, 0.0f));
    return module_kit::runFilter (sine, context, silence, key).output[0];
}

float peakOf (const std::vector<float>& samples)
{
    float peak = 0.0f;

    for (float sample : samples)
        peak = std::max (peak, std::abs (sample));

    return peak;
}
} // namespace

// The default tune is middle C; with Keytrack the sine follows the voice's pitch, without it it
// stays at its own frequency; a frequency past half the sample rate is held there.
TEST (FilterSineOsc, PlaysItsTuneAtTheVoicesPitch)
{
    struct Case
    {
        int key;
        const char* keytrack;
        double hertz;
    };

    const Case cases[] = {
        {60, "On", 261.63}, {72, "On", 523.25}, {48, "On", 130.81}, {72, "Off", 261.63}, {30, "Off", 261.63}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "key " << c.key << " Keytrack " << c.keytrack);
        const auto tone = toneAt ({"Mix=100", std::string ("Keytrack=") + c.keytrack}, c.key);
        EXPECT_NEAR (oscillator_test::measureFrequency (tone, rate), c.hertz, 0.01);
        EXPECT_NEAR (peakOf (tone), 1.0f, 1e-3f);
    }

    // 20 kHz three octaves up is far past 24 kHz: held at half the rate, as is 20 kHz five up.
    EXPECT_EQ (toneAt ({"Mix=100", "Tune=20000"}, 96), toneAt ({"Mix=100", "Tune=20000"}, 120));
}

// The mix gain is the square of the row: 50 % gives a quarter.
TEST (FilterSineOsc, MixGainIsTheSquareOfTheMix)
{
    const std::pair<const char*, float> cases[] = {
        {"Mix=50", 0.25f}, {"Mix=100", 1.0f}, {"Mix=10", 0.01f}, {"Mix=0", 0.0f}};

    for (const auto& [mix, gain] : cases)
        EXPECT_NEAR (peakOf (toneAt ({mix}, 60)), gain, 1e-4f) << mix;
}

// Ring modulation multiplies the audio by (sine + 1 - gain): no change at Mix 0, the plain product
// at Mix 100 %, and with "Hard" a square that flips the audio's sign every half cycle.
TEST (FilterSineOsc, RingModulationMultipliesTheAudio)
{
    module_kit::TestContext context (rate);
    const auto input = module_kit::makeInput (module_kit::InputKind::sine, 2, 4800, rate, 1000.0);
    const auto sine = toneAt ({"Mix=100"}, 60);

    auto ring = [&] (const std::vector<std::string>& rows)
    {
        FilterSineOsc module (nullptr);
        setRows (module, rows);
        return module_kit::runFilter (module, context, input, 60).output;
    };

    const auto untouched = ring ({"Ring Mod=On", "Mix=0"});
    EXPECT_EQ (untouched, input);

    const auto product = ring ({"Ring Mod=On", "Mix=100"});

    for (size_t i = 0; i < 4800; ++i)
    {
        ASSERT_NEAR (product[0][i], input[0][i] * sine[i], 1e-6f) << i;
        ASSERT_EQ (product[1][i], product[0][i]) << "both channels in one pass";
    }

    // A constant input shows the square: ±0.5 between the edges, one flip every half cycle.
    const std::vector<std::vector<float>> constant (1, std::vector<float> (48000, 0.5f));
    FilterSineOsc hard (nullptr);
    setRows (hard, {"Ring Mod=Hard", "Mix=100"});
    const auto square = module_kit::runFilter (hard, context, constant, 60).output[0];
    int flips = 0, plateau = 0;

    for (size_t i = 1; i < square.size(); ++i)
    {
        flips += (square[i] > 0.0f) != (square[i - 1] > 0.0f) ? 1 : 0;
        plateau += std::abs (std::abs (square[i]) - 0.5f) < 1e-5f ? 1 : 0;
    }

    EXPECT_NEAR (flips, 2 * 261.63, 2.0);
    EXPECT_GT (plateau, 46500) << "all but the samples beside each edge";
    EXPECT_LE (peakOf (square), 0.5f * 1.25f);
}

// Frequency and mix ramp across a block from where the last block ended: a change of Mix between
// blocks moves the gain linearly, with no step.
TEST (FilterSineOsc, ChangesRampAcrossTheNextBlock)
{
    module_kit::TestContext context (rate);
    FilterSineOsc sine (nullptr);
    setRows (sine, {"Ring Mod=On", "Mix=0"});
    TestVoice voice (sine, context.context);
    voice.start();

    const std::vector<std::vector<float>> ones (1, std::vector<float> (64, 1.0f));
    int channels = 1;
    EXPECT_EQ (voice.render (ones, channels)[0], ones[0]) << "the first block does not ramp";

    setRows (sine, {"Mix=100"});
    const auto ramp = voice.render (ones, channels)[0];

    // Sample i has gain i/64 and the sine (near its start: a low value) on top.
    EXPECT_FLOAT_EQ (ramp[0], 1.0f);
    EXPECT_NEAR (ramp[32],
                 0.5f + 0.5f * std::sin (2.0f * static_cast<float> (M_PI) * 261.63f * 96.0f / 48000.0f),
                 2e-3f);
    EXPECT_NEAR (voice.render (ones, channels)[0][0],
                 std::sin (2.0f * static_cast<float> (M_PI) * 261.63f * 128.0f / 48000.0f), 2e-3f);
}

TEST (FilterSineOsc, GoldenOutputs)
{
    const std::pair<const char*, std::vector<std::string>> settings[] = {
        {"default", {}},
        {"ring", {"Ring Mod=On", "Mix=100", "Tune=440"}},
        {"hard", {"Ring Mod=Hard", "Mix=80", "Keytrack=Off"}},
    };

    for (const auto& [name, rows] : settings)
    {
        for (const auto& input : module_kit::goldenInputs)
        {
            SCOPED_TRACE (std::string (name) + " " + input.name);
            module_kit::TestContext context (module_kit::goldenRate);
            FilterSineOsc sine (nullptr);
            setRows (sine, rows);
            const auto audio =
                module_kit::makeInput (input.kind, 1, module_kit::goldenFrames, module_kit::goldenRate);
            resetEngineRandom();
            const auto result = module_kit::runFilter (sine, context, audio, 64);
            module_kit::expectGolden (std::string ("FilterSineOsc/") + name + "_" + input.name,
                                      result.output);
        }
    }
}
