#include "amp_effects_rig.h"

#include <engine/edition.h>
#include <engine/random.h>
#include <modules/effect_grunge_lofi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace OndrelEngine;
using namespace amp_rig;

namespace
{
constexpr double rate = 48000.0;

/** Lengths of the runs of equal consecutive values. */
std::vector<int> runLengths (const std::vector<float>& samples, size_t from)
{
    std::vector<int> runs;
    int run = 1;

    for (size_t i = from + 1; i < samples.size(); ++i)
    {
        if (samples[i] == samples[i - 1])
        {
            ++run;
        }
        else
        {
            runs.push_back (run);
            run = 1;
        }
    }

    return runs;
}

} // namespace

// A new grunge has half the base noise level; on a signal it adds noise within about ±0.1 × 0.25
// (the floor times the level) that changes only at the hold rate (1.5 times the Bandwidth shown,
// 6 to 24 kHz), and hum rides on the same steps: the added signal holds each value for
// 48000 / hold rate samples at 48 kHz.
TEST (EffectGrunge, NoiseAndHumAreSteppedAtTheHoldRate)
{
    {
        auto effect = makeEffect ("EffectGrunge");
        EXPECT_EQ (effect->getNumber (EffectGrunge::noiseRow, 0), 50.0);
        EXPECT_EQ (effect->getNumber (EffectGrunge::noiseRow, 1), 0.0);
    }

    struct Case
    {
        const char* bandwidth;
        const char* hum;
        double holdRate;
    } cases[] = {{"16", "0", 24000.0}, {"16", "100", 24000.0}, {"4", "100", 6000.0}, {"12", "0", 18000.0}};
    const auto input = sine (300.0, 9600, rate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.bandwidth) + " kHz, hum " + c.hum);
        // Without the dry signal the output is what the grunge adds.
        auto effect =
            makeEffect ("EffectGrunge", {std::string ("Bandwidth=") + c.bandwidth,
                                         std::string ("Hum=") + c.hum, "Frequency=100", "Dry=-inf"});
        module_kit::TestContext context (rate);
        const auto added = module_kit::runEffect (*effect, context, input).output[0];
        float largest = 0.0f;

        for (const float sample : added)
            largest = std::max (largest, std::abs (sample));

        const double period = rate / c.holdRate;
        const auto runs = runLengths (added, 0);
        ASSERT_GT (runs.size(), 100u);

        for (size_t r = 1; r + 1 < runs.size(); ++r)
        {
            EXPECT_GE (runs[r], std::floor (period - 0.01)) << "run " << r;
            EXPECT_LE (runs[r], std::ceil (period + 0.01)) << "run " << r;
        }

        EXPECT_NEAR (9600.0 / static_cast<double> (runs.size()), period, 0.01 * period);
        EXPECT_GT (largest, 0.005f);
        EXPECT_LT (largest, std::string (c.hum) == "0" ? 0.0251f : 0.1f);
    }
}

// Harmonics at its centre gives the plain parabolic hum (a near-sine, the third harmonic under
// 5 %); feedback either way bends it into a tone with far more harmonics. The hum level set
// before the first prepare is heard.
TEST (EffectGrunge, HarmonicsFeedBackIntoTheHum)
{
    struct Case
    {
        const char* harmonics;
        bool rich;
    } cases[] = {{"0", false}, {"100", true}, {"-100", true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.harmonics);
        // Noise off and no dry signal: only the floor (0.1) times the hum is heard.
        auto effect = makeEffect (
            "EffectGrunge", {"Hum=0", "Dry=-inf", "Frequency=100", std::string ("Harmonics=") + c.harmonics});
        setNumber (*effect, "Noise", 0.0, 0);
        setNumber (*effect, "Hum", 1.0);
        module_kit::TestContext context (rate);
        const auto result = module_kit::runEffect (*effect, context, constant (0.5f, 48000));
        const double fundamental = toneLevel (result.output[0], 100.0, rate, 0, 48000);
        double overtones = 0.0;

        for (int k = 2; k <= 6; ++k)
            overtones = std::max (overtones, toneLevel (result.output[0], 100.0 * k, rate, 0, 48000));

        EXPECT_GT (fundamental, 0.01);

        if (c.rich)
            EXPECT_GT (overtones, 0.1 * fundamental);
        else
            EXPECT_LT (overtones, 0.05 * fundamental);
    }
}

// After the input stops the noise floor fades by 0.9999 a sample (about 69,000 samples from 0.1
// to 0.0001) before the quarter-second tail begins; with Modulate 100 % the noise follows the
// input, there is no floor, silence stays silent and the tail begins at once.
TEST (EffectGrunge, TheFloorFadesBeforeTheTail)
{
    struct Case
    {
        const char* modulate;
        int fromSamples, toSamples;
    } cases[] = {{"0", 69000 + 12000, 69200 + 12064}, {"100", 12000, 12064}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.modulate);
        auto effect = makeEffect ("EffectGrunge", {std::string ("Modulate=") + c.modulate});
        const int blocks = silentBlocksProcessed (*effect, rate, sine (200.0, 48000, rate), 10000);
        EXPECT_GE (blocks * 64, c.fromSamples);
        EXPECT_LE (blocks * 64, c.toSamples);
    }

    auto following = makeEffect ("EffectGrunge", {"Modulate=100"});
    setNumber (*following, "Noise", 100.0, 0);
    setNumber (*following, "Noise", 100.0, 1);
    module_kit::TestContext context (rate);
    auto input = sine (200.0, 4096, rate);
    std::fill (input[0].begin() + 2048, input[0].end(), 0.0f);
    std::fill (input[1].begin() + 2048, input[1].end(), 0.0f);
    const auto result = module_kit::runEffect (*following, context, input);

    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 2048 + 64; i < 4096; ++i)
            ASSERT_EQ (result.output[c][i], 0.0f) << i;
}

// "Buzz" is kept with the instrument but does not change the sound.
TEST (EffectGrunge, BuzzIsStoredButSilent)
{
    const auto input = module_kit::makeInput (module_kit::InputKind::noise, 2, 4096, rate);
    auto plain = makeEffect ("EffectGrunge", {"Hum=80"});
    auto buzzing = makeEffect ("EffectGrunge", {"Hum=80", "Buzz=0"});
    setNumber (*buzzing, "Buzz", 1.0);
    EXPECT_EQ (buzzing->getNumber (EffectGrunge::buzzRow), 1.0);
    module_kit::TestContext first (rate), second (rate);
    resetEngineRandom();
    const auto a = module_kit::runEffect (*plain, first, input);
    resetEngineRandom();
    const auto b = module_kit::runEffect (*buzzing, second, input);
    EXPECT_EQ (a.output, b.output);
}

//==============================================================================
// Bit Depth 0 leaves two levels per unit: held values take only steps of 0.5, ties rounded up at
// Bit Bias 0 and every value rounded down at Bit Bias 100 %.
TEST (EffectLoFi, BitDepthZeroGivesStepsOfAHalf)
{
    struct Case
    {
        const char* bias;
        double (*expected) (double);
    } cases[] = {
        {"0", [] (double x) { return std::floor (2.0 * x + 0.5) / 2.0; }},
        {"100", [] (double x) { return std::floor (2.0 * x) / 2.0; }},
    };
    // Inputs on and between the steps, within ±1.
    auto input = constant (0.0f, 64);

    for (size_t i = 0; i < 64; ++i)
        input[0][i] = input[1][i] = -1.0f + static_cast<float> (i) / 31.5f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bias);
        auto effect = makeEffect ("EffectLoFi", {"Sample Rate=50", "Bit Depth=2", "Slew Rate=100", "Mix=100",
                                                 std::string ("Bit Bias=") + c.bias});
        setNumber (*effect, "Bit Depth", 0.0);
        module_kit::TestContext context (rate);
        const auto result = module_kit::runEffect (*effect, context, input);

        for (size_t i = 0; i < 64; ++i)
            EXPECT_EQ (result.output[0][i], c.expected (input[0][i])) << input[0][i];
    }
}

// At 16 bits, full slew and the 50 kHz hold rate the held values are the input itself; a slew of
// 0 moves a held value by 0.0016 a hold step, so a full-scale step takes 625 of them.
TEST (EffectLoFi, FastPathPassesAndSlewLimits)
{
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 4096, rate);
    auto clean = makeEffect ("EffectLoFi", {"Sample Rate=50", "Bit Depth=16", "Slew Rate=100", "Mix=100"});
    module_kit::TestContext context (rate);
    EXPECT_EQ (module_kit::runEffect (*clean, context, noise).output, noise);

    auto slow = makeEffect ("EffectLoFi", {"Sample Rate=50", "Bit Depth=16", "Slew Rate=0", "Mix=100"});
    const auto result = module_kit::runEffect (*slow, context, constant (1.0f, 1024));
    EXPECT_NEAR (result.output[0][0], 0.0016f, 1.0e-6f);
    EXPECT_LT (result.output[0][623], 1.0f);
    EXPECT_NEAR (result.output[0][624], 1.0f, 1.0e-4f);
    EXPECT_EQ (result.output[0][700], 1.0f);
}

// The hold rate sets how long a value is held; Jitter shortens each hold increment by a uniformly
// random share of up to a = 0.5 × Jitter², so a hold lasts on average -ln(1 - a) / a times as
// long (2 ln 2 at the maximum).
TEST (EffectLoFi, HoldLengthFollowsRateAndJitter)
{
    struct Case
    {
        const char* sampleRate;
        const char* jitter;
        double meanRun;
        bool play = false; // the play edition, drawing from its 15-bit generator
    } cases[] = {
        {"10", "0", 4.8},
        {"24", "0", 2.0},
        {"10", "50", 4.8 * 2.0 * std::log (2.0)},
        {"10", "25", 4.8 * -std::log (1.0 - 0.125) / 0.125},
        {"10", "50", 4.8 * 2.0 * std::log (2.0), true},
        {"10", "25", 4.8 * -std::log (1.0 - 0.125) / 0.125, true},
    };
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 48000, rate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.sampleRate) + " kHz, jitter " + c.jitter + (c.play ? ", play" : ""));
        setEdition (c.play ? Edition::play : Edition::drum);
        auto effect =
            makeEffect ("EffectLoFi", {std::string ("Sample Rate=") + c.sampleRate, "Bit Depth=16",
                                       "Slew Rate=100", "Mix=100", std::string ("Jitter=") + c.jitter});
        setEdition (Edition::drum);
        module_kit::TestContext context (rate);
        const auto result = module_kit::runEffect (*effect, context, noise);
        const auto runs = runLengths (result.output[0], 0);
        const double mean = 48000.0 / static_cast<double> (runs.size());
        EXPECT_NEAR (mean, c.meanRun, 0.03 * c.meanRun);
    }
}

// No tail: the first block without input leaves the bus alone, and the next signal starts from
// cleared held values.
TEST (EffectLoFi, StopsAtTheFirstSilentBlock)
{
    auto effect = makeEffect ("EffectLoFi", {"Sample Rate=2", "Mix=100"});
    module_kit::TestContext context (rate);
    module_kit::TestBus bus (2);
    effect->prepare (context.context);
    const auto loud = constant (0.75f, 64);
    EXPECT_TRUE (processBlock (*effect, bus, loud, 0));
    EXPECT_FALSE (processBlock (*effect, bus, constant (0.0f, 64), 0));
    processBlock (*effect, bus, constant (-0.25f, 64), 0);
    // The first sample of the new run is held at once from the cleared state.
    EXPECT_EQ (bus.bus.channelPointers[0][0], -0.25f);
}

//==============================================================================
// A sine below Max Freq comes out an octave down: the flip-flop changes sign at every rising
// zero crossing of the low-passed sum, so the wet signal holds the half frequency (and its odd
// multiples) and nothing at the input's own.
TEST (EffectSubBass, TurnsASineIntoItsOctaveBelow)
{
    for (const double f : {100.0, 80.0, 60.0})
    {
        SCOPED_TRACE (f);
        auto effect = makeEffect ("EffectSubBass", {"Dry=-inf"});
        module_kit::TestContext context (rate);
        const auto result = module_kit::runEffect (*effect, context, sine (f, 72000, rate));
        const double sub = toneLevel (result.output[0], f / 2.0, rate, 24000, 72000);
        const double own = toneLevel (result.output[0], f, rate, 24000, 72000);
        EXPECT_GT (sub, 0.1);
        EXPECT_LT (own, 0.05 * sub);
        EXPECT_EQ (result.output[0], result.output[1]);
    }
}

// The even mix law: Mix 0 passes the dry signal at 1.414 with no sub, Mix 100 % leaves no dry
// signal.
TEST (EffectSubBass, MixEnds)
{
    const auto input = sine (100.0, 48000, rate);
    auto dryOnly = makeEffect ("EffectSubBass", {"Mix=0"});
    module_kit::TestContext context (rate);
    const auto dry = module_kit::runEffect (*dryOnly, context, input);

    for (size_t i = 0; i < 48000; i += 37)
        ASSERT_NEAR (dry.output[0][i], 1.414f * input[0][i], 1.0e-5f) << i;

    auto wetOnly = makeEffect ("EffectSubBass", {"Mix=100"});
    const auto wet = module_kit::runEffect (*wetOnly, context, input);
    EXPECT_GT (toneLevel (wet.output[0], 50.0, rate, 24000, 48000), 0.1);
    EXPECT_LT (toneLevel (wet.output[0], 100.0, rate, 24000, 48000), 0.01);
}

// Silence in gives silence out after the half-second tail, which then leaves the bus alone.
TEST (EffectSubBass, TailLastsHalfASecond)
{
    auto effect = makeEffect ("EffectSubBass");
    const int blocks = silentBlocksProcessed (*effect, rate, sine (200.0, 48000, rate), 10000);
    EXPECT_GE (blocks * 64, 24000);
    EXPECT_LE (blocks * 64, 24064);
}

TEST (EffectGrungeLoFiSubBass, ReferenceOutputs)
{
    expectGoldenSettings ({
        {"EffectGrunge", "default", {}},
        {"EffectGrunge",
         "hum_modulated",
         {"Hum=70", "Harmonics=60", "Modulate=50", "Bandwidth=8", "Frequency=120", "Dry=-6"}},
        {"EffectLoFi", "default", {}},
        {"EffectLoFi",
         "crushed",
         {"Sample Rate=8", "Jitter=30", "Bit Depth=6", "Bit Bias=40", "Slew Rate=60", "Mix=80"}},
        {"EffectSubBass", "default", {}},
        {"EffectSubBass", "dark_wet", {"Max Freq=300", "Tone=20", "Mix=80", "Wet=-3"}},
    });

    // The play edition's noise and jitter come from the 15-bit generator.
    setEdition (Edition::play);
    expectGoldenSettings ({
        {"EffectGrunge", "play_default", {}},
        {"EffectLoFi",
         "play_crushed",
         {"Sample Rate=8", "Jitter=30", "Bit Depth=6", "Bit Bias=40", "Slew Rate=60", "Mix=80"}},
    });
    setEdition (Edition::drum);
}

// The play edition maps a 15-bit draw r (0..32767) where the drum edition maps the engine's
// generator: the grunge's noise target is r × 2/32767 - 1, the lo-fi's hold increment shrinks by
// r × 0.5 × Jitter² / 32767. The engine's generator is left alone.
TEST (EffectGrungeLoFiSubBass, PlayEditionDrawsFromTheFifteenBitGenerator)
{
    resetEngineRandom();
    const uint32_t firstEngineDraw = drawEngineRandom();
    resetEngineRandom();
    const auto first = static_cast<float> (drawRandom15());

    setEdition (Edition::play);
    // No dry signal, no hum: the first sample is the floor 0.1 times the held noise 0.99 u at
    // the base level 0.25.
    auto grunge = makeEffect ("EffectGrunge");
    setNumber (*grunge, "Dry", 0.0);
    auto lofi = makeEffect ("EffectLoFi", {"Sample Rate=50", "Jitter=50", "Bit Depth=16", "Slew Rate=100"});
    setEdition (Edition::drum);
    module_kit::TestContext context (rate);

    resetEngineRandom();
    const auto noisy = module_kit::runEffect (*grunge, context, constant (0.5f, 1));
    EXPECT_NEAR (noisy.output[0][0], 0.1f * 0.99f * (first * (2.0f / 32767.0f) - 1.0f) * 0.25f, 1.0e-7f);
    EXPECT_EQ (drawEngineRandom(), firstEngineDraw) << "grunge";

    resetEngineRandom();
    module_kit::runEffect (*lofi, context, constant (0.5f, 1));
    auto& held = dynamic_cast<EffectLoFi&> (*lofi);
    EXPECT_FLOAT_EQ (held.holdIncrement, 1.0f - first * 0.5f / 32767.0f);
    EXPECT_EQ (drawEngineRandom(), firstEngineDraw) << "lo-fi";
}
