// The wavetable oscillator: the length it picks from the pitch, the wave it picks from "Wave",
// changes latched at the wrap, one-wave tables and missing wavetables, the random start, the
// eight warp modes, the output choice, the play edition's form, and its reference outputs.

#include "golden.h"
#include "oscillator_voice.h"

#include <engine/edition.h>
#include <engine/instrument.h>
#include <engine/random.h>
#include <engine/value_path.h>
#include <modules/filter_fm_osc.h>
#include <modules/filter_wavetable_osc.h>

#if OE_MODULES_TESTS_COUNT_ALLOCATIONS
#include <common/sv_allocation_counter.h>
#endif

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace OndrelEngine;
using namespace oscillator_test;

namespace
{
using State = FilterWavetableOsc::VoiceData;

/** 1,024 harmonics of a saw: a top length of 2,048. */
std::vector<std::vector<int32_t>> longSaw()
{
    // Element k - 1 holds harmonic k, so 1,024 entries give twice as many wave samples at the top
    // length.
    std::vector<int32_t> harmonics (1024);

    // Integer division makes the levels fall as 1 / k and keeps even the last one above zero:
    // 10457 / 1024 is 10.
    for (int32_t k = 1; k <= 1024; ++k)
        harmonics[static_cast<size_t> (k - 1)] = 10457 / k;

    // The braces wrap the harmonics as the single wave of the table.
    return {harmonics};
}
} // namespace

// The cases follow one rule: the longest power-of-two length whose frequency × length stays within
// 64,000. 990 Hz × 64 is 63,360 and keeps 64, while 1010 Hz × 64 is 64,640 and drops to 32. The
// output rate plays no part: 31 Hz gives 2,048 at both 44.1 and 96 kHz. 1000 Hz × 64 lands exactly
// on the limit and still expects 64.
TEST (FilterWavetableOscTest, LengthHalvesPerOctaveAboveSixtyFourKilohertzOfWaveSamples)
{
    struct Case
    {
        double rate;
        int harmonics; // 32: the default table; 1024: a top length of 2,048
        // 40,000 Hz shows the lower end: 40,000 × 2 is already 80,000, yet the length stays at 2.
        double hertz;
        int length;
        float step; // wave samples per output sample; 0: f × length / rate
    } cases[] = {
        {48000.0, 32, 100.0, 64, 0.0f},    {48000.0, 32, 990.0, 64, 0.0f},
        {48000.0, 32, 1010.0, 32, 0.0f},   {48000.0, 32, 1990.0, 32, 0.0f},
        {48000.0, 32, 2010.0, 16, 0.0f},   {48000.0, 32, 15000.0, 4, 0.0f},
        {48000.0, 32, 40000.0, 2, 0.9f},   {44100.0, 1024, 31.0, 2048, 0.0f},
        {96000.0, 1024, 31.0, 2048, 0.0f}, {96000.0, 1024, 32.0, 1024, 0.0f},
        {44100.0, 1024, 62.0, 1024, 0.0f}, {44100.0, 1024, 63.0, 512, 0.0f},
        {44100.0, 1024, 64.0, 512, 0.0f},  {192000.0, 1024, 1000.0, 64, 0.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message()
                      << c.hertz << " Hz at " << c.rate << " Hz, " << 2 * c.harmonics << " samples");
        OscillatorVoice voice (c.rate);

        if (c.harmonics == 32)
            voice.host.add();
        else
            voice.host.add (longSaw());

        FilterWavetableOsc osc (nullptr);
        voice.start (osc, pitchFor (c.hertz));
        voice.render (64);
        const auto& state = voice.state<State>();
        EXPECT_EQ (state.length, c.length);
        // For 990 Hz at 48 kHz this is 990 × 64 / 48000 = 1.32. The 40,000 Hz case would give 1.67
        // by the same formula, so it carries its own expected step of 0.9, a ceiling on the step.
        const auto step = c.step > 0.0f ? c.step : static_cast<float> (c.hertz * c.length / c.rate);
        // The tolerance is relative, because the steps range from about 0.9 to 1.5 and come from a
        // pitch that went through float.
        EXPECT_NEAR (state.step, step, 1.0e-4f * step);
    }
}

TEST (FilterWavetableOscTest, WaveRowPicksTheWaveAndItsCrossfade)
{
    struct Case
    {
        double wave;
        int smooth;
        // Zero-based, and at most 2 here: the last wave is expressed as wave 2 fully faded into
        // wave 3, so the neighbour used by the crossfade stays inside the table.
        int chosen;
        float fade;
        // One-based number of the wave reached. Wave 2 with fade 1 is wave 3 counted from zero,
        // hence 4.
        int shown;
    } cases[] = {
        {0.0, 0, 0, 0.0f, 1},  {0.24, 0, 0, 0.0f, 1},    {0.26, 0, 1, 0.0f, 2},  {0.74, 0, 2, 0.0f, 3},
        {0.76, 0, 2, 1.0f, 4}, {1.0, 0, 2, 1.0f, 4},     {0.375, 1, 1, 0.5f, 2}, {0.6, 1, 2, 0.4f, 3},
        {-5.0, 1, 0, 0.0f, 1}, {1.0e300, 1, 2, 1.0f, 4},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "Wave " << c.wave << " Smooth " << c.smooth);
        OscillatorVoice voice;
        voice.host.add(); // four waves
        FilterWavetableOsc osc (nullptr);
        setRow (osc, "Wave", c.wave);
        setRow (osc, "Smooth", c.smooth);
        voice.start (osc);
        voice.render (64);
        const auto& state = voice.state<State>();
        EXPECT_EQ (state.waveIndex, c.chosen);
        EXPECT_NEAR (state.fade, c.fade, 1.0e-5f);
        EXPECT_EQ (osc.index, c.shown) << "the Index row";
        // The meter spreads the four waves over 0 to 1, fade included: Wave 0.6 gives (2 + 0.4) /
        // 3 = 0.8.
        EXPECT_NEAR (osc.meterValue, (c.chosen + c.fade) / 3.0, 1.0e-5);
    }
}

// The blocks are sized around the first wrap at sample 480. The changes arrive at 128, the check
// at 192 is still inside the cycle, and the last block runs to 512, past the wrap.
TEST (FilterWavetableOscTest, PitchAndWaveChangesWaitForTheWrap)
{
    OscillatorVoice voice;
    voice.host.add();
    FilterWavetableOsc osc (nullptr);
    voice.start (osc, pitchFor (100.0)); // 480 samples a cycle
    voice.render (128);
    // A reference into the voice's live state, so each check below sees what the latest block left
    // there.
    auto& state = voice.state<State>();
    setRow (osc, "Wave", 1.0);
    // 1900 Hz × 64 is over 64,000 and 1900 × 32 is 60,800, so the new pitch asks for length 32.
    voice.controls().pitch = pitchFor (1900.0);
    voice.render (64);
    EXPECT_EQ (state.waveIndex, 0) << "inside the cycle the wave stays";
    EXPECT_EQ (state.length, 64);
    // The new length is already worked out but parked here. Switching length in the middle of a
    // cycle would change the wave under a running position.
    EXPECT_EQ (state.nextLength, 32);
    voice.render (320);
    EXPECT_EQ (state.waveIndex, 2);
    EXPECT_EQ (state.fade, 1.0f);
    EXPECT_EQ (state.length, 32) << "the wrap took the new pitch's length";
}

TEST (FilterWavetableOscTest, OneWavePlaysItselfAndAMissingWavetablePlaysNothing)
{
    // A single non-zero harmonic makes the wave a pure sine, whose peak is easy to check.
    const std::vector<int32_t> sine = {13317, 0, 0, 0, 0, 0, 0, 0};
    // Builds a fresh voice and oscillator per call, so that no phase or latched wave carries over
    // and two results can be compared sample for sample.
    auto render = [&] (double wave, double wavetable, int tables)
    {
        OscillatorVoice voice;

        for (int t = 0; t < tables; ++t)
            voice.host.add ({sine});

        FilterWavetableOsc osc (nullptr);
        setRow (osc, "Wave", wave);
        // Smooth is on so that a Wave above zero would ask for a crossfade. With one wave there is
        // no neighbour to fade to.
        setRow (osc, "Smooth", 1);
        setRow (osc, "Mix", 1.0);
        setRow (osc, "Wavetable", wavetable);
        voice.start (osc, 1.0f);
        return voice.render (2048)[0];
    };

    const auto first = render (0.0, 0, 1);
    EXPECT_NEAR (peakOf (first, 1024), 0.41f, 0.02f) << "the sine's level";

    // Exact equality: the wave choice must have no effect at all, even for a value far beyond the
    // row's range.
    for (double wave : {0.5, 1.0, 1.0e300})
        EXPECT_EQ (render (wave, 0, 1), first) << "one wave plays at Wave " << wave;

    const std::vector<float> silence (2048, 0.0f);

    // One table exists, at index 0. The values are the nearest index on either side of it, the
    // lowest int32 and the row's maximum, and each must count as missing rather than be clamped to
    // table 0.
    for (double wavetable : {-1.0, -2147483648.0, 1.0, 999.0})
        EXPECT_EQ (render (0.0, wavetable, 1), silence) << "Wavetable " << wavetable;

    EXPECT_EQ (render (0.0, 0, 0), silence) << "an instrument without wavetables";
}

// The start is bounded by 0.99 × 64 × Random Phase / 100: 31.68 for 50 and 63.36 for 100. The
// factor 0.99 keeps even the largest start short of the wave's end at 64. 1.0e300 is held to the
// bound for 100.
TEST (FilterWavetableOscTest, RandomPhaseStartsWithinTheWave)
{
    for (double spread : {0.0, 50.0, 100.0, 1.0e300})
    {
        SCOPED_TRACE (spread);
        float highest = 0.0f;

        for (int v = 0; v < 40; ++v)
        {
            OscillatorVoice voice;
            voice.host.add();
            FilterWavetableOsc osc (nullptr);
            setRow (osc, "Random Phase", spread);
            voice.start (osc);
            // A render of zero frames lets the start position be read before any output sample has
            // moved it.
            voice.render (0);
            const auto& state = voice.state<State>();
            // The place in the wave is kept as a whole sample index plus a fraction, so both parts
            // are needed.
            const float start = static_cast<float> (state.position) + state.fraction;
            highest = std::max (highest, start);
            EXPECT_LT (start,
                       0.99f * 64.0f * static_cast<float> (std::min (spread, 100.0)) / 100.0f + 1.0e-3f);
        }

        // At spread 0 each start has to be zero within the tolerance, so there is no variation to
        // look for.
        if (spread > 0.0)
        {
            EXPECT_GT (highest, 0.0f) << "voices start apart";
        }
    }
}

TEST (FilterWavetableOscTest, WarpModesBendTheWaveAndZeroWarpLeavesItAlone)
{
    // Renders one mode at one amount from the same starting conditions, so differences between
    // results come from the warp.
    auto render = [] (int mode, double amount)
    {
        OscillatorVoice voice;
        voice.host.add();
        FilterWavetableOsc osc (nullptr);
        setRow (osc, "Mix", 1.0);
        setRow (osc, "Wave", 1.0); // the sine: every sample within ±1
        setRow (osc, "Warp Mode", mode);
        setRow (osc, "Warp", amount);
        // Restarts the engine's random sequence, so renders that draw from it, as the noise warp
        // may, can be compared with one another.
        resetEngineRandom();
        voice.start (osc, pitchFor (150.0));
        return voice.render (4096)[0];
    };

    // Shape, Clip (for samples within ±1), Flip and Noise at Warp 0 read the wave unchanged, with
    // the DC tracker that every mode but "-" runs.
    const auto flat = render (FilterWavetableOsc::flipWarp, 0.0);

    for (int mode :
         {FilterWavetableOsc::shapeWarp, FilterWavetableOsc::clipWarp, FilterWavetableOsc::noiseWarp})
    {
        const auto out = render (mode, 0.0);
        float difference = 0.0f;

        for (size_t i = 0; i < out.size(); ++i)
            difference = std::max (difference, std::abs (out[i] - flat[i]));

        EXPECT_LT (difference, 1.0e-6f) << "mode " << mode;
    }

    // The baseline for the next loop is the \"-\" mode, which has neither warp nor DC tracker.
    const auto plain = render (FilterWavetableOsc::noWarp, 0.0);

    // Steps through the modes by number, so it relies on their constants being consecutive from
    // shapeWarp to syncWarp. A mode added outside that range would go untested.
    for (int mode = FilterWavetableOsc::shapeWarp; mode <= FilterWavetableOsc::syncWarp; ++mode)
    {
        for (double amount : {0.3, 1.0})
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << " warp " << amount);
            const auto out = render (mode, amount);
            EXPECT_NE (out, plain);
            // Warps may overshoot the wave's ±1, so the limit is loose and catches runaway output
            // rather than level changes.
            EXPECT_LT (peakOf (out), 4.0f);
        }
    }
}

// The PWM warp at 0.5 reads position i of the cycle at about 2i. i = 16 reads near 32.0 and i = 32
// near 63.99; from i = 33 on the read lies past 64 and sample zero is held.
TEST (FilterWavetableOscTest, PwmAtHalfPlaysTheWaveInTheFirstHalfAndHoldsSampleZero)
{
    // A wave whose samples are all different: the warp's reads show in the output's steps.
    OscillatorVoice voice;
    auto& table = voice.host.add();
    FilterWavetableOsc osc (nullptr);
    setRow (osc, "Mix", 1.0);
    setRow (osc, "Warp Mode", FilterWavetableOsc::pwmWarp);
    setRow (osc, "Warp", 0.5);
    // 75 Hz at length 64 moves 75 × 64 / 48000 = 0.1 wave samples per output sample.
    voice.start (osc, pitchFor (48000.0 / 640.0)); // 10 output samples per wave sample
    // Two whole cycles of 640 samples pass first, which leaves the start behind and keeps the loop
    // below aligned with the wave samples.
    voice.render (64 * 10 * 2);
    // The same 64-sample wave the voice reads: length 64 at this pitch, and wave 0 because the
    // Wave row keeps its default.
    const float* saw = table.getTables()->table (64, 0);
    auto& state = voice.state<State>();

    // At the end of each wave sample's ten outputs the staircase has settled on what it read.
    for (int k = 0; k < 64 * 10; ++k)
    {
        // One sample per block, so the state can be inspected between output samples.
        voice.render (1);

        if (k % 10 == 9)
        {
            const int i = state.position;
            // The small offsets belong to the expected formula: at i = 1 it gives 1.9998, just
            // under 2, so the read blends samples 1 and 2 almost entirely towards 2.
            const float x = static_cast<float> (i) * 1.0001f / 0.5001f;
            // Linear interpolation between neighbouring samples. The mask wraps the neighbour of
            // sample 63 to sample 0, and the minimum keeps x = 64 exactly inside the array.
            const float expected =
                x > 64.0f ? saw[0]
                          : saw[std::min (static_cast<int> (x), 63)] +
                                (x - std::floor (x)) * (saw[(static_cast<int> (x) + 1) & 63] -
                                                        saw[std::min (static_cast<int> (x), 63)]);
            EXPECT_NEAR (state.last, expected, 1.0e-5f) << "wave sample " << i;
        }
    }
}

// Output 0 keeps the channel count and writes to each channel. Outputs 1 and 2 turn one channel
// into two and write to one side, while the other side carries the input unchanged.
TEST (FilterWavetableOscTest, OutputLeftOrRightMakesAMonoVoiceStereo)
{
    struct Case
    {
        int output;
        int startChannels;
        bool left, right;
    } cases[] = {{0, 1, true, false}, {0, 2, true, true}, {1, 1, true, false}, {2, 1, false, true}};
    // A constant non-zero input, so an untouched side can be recognised by exact equality and told
    // apart from silence.
    const std::vector<float> input (256, 0.125f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "Output " << c.output << " on " << c.startChannels);
        OscillatorVoice voice;
        voice.host.add();
        FilterWavetableOsc osc (nullptr);
        setRow (osc, "Output", c.output);
        voice.start (osc, 2.0f);
        const auto out = voice.render (
            256, std::vector<std::vector<float>> (static_cast<size_t> (c.startChannels), input));
        // Checked with ASSERT because the channel comparisons below depend on this count.
        ASSERT_EQ (voice.lastChannels, c.output == 0 ? c.startChannels : 2);
        EXPECT_EQ (out[0] != input, c.left);

        // A mono result has no right side to compare, so the expected `right` of the first case
        // goes unused.
        if (out.size() > 1)
        {
            EXPECT_EQ (out[1] != input, c.right);
        }
    }
}

TEST (FilterWavetableOscTest, ReferenceOutputs)
{
    struct Setting
    {
        const char* name;
        // Applied by name before the voice starts. A play setting may list just the rows that the
        // play edition's table has.
        std::vector<std::pair<const char*, double>> rows;
        bool play = false; // the play edition
    } settings[] = {
        {"defaults", {}},
        {"smooth_skew", {{"Wave", 0.4}, {"Smooth", 1}, {"Warp Mode", 6}, {"Warp", 0.3}, {"Mix", 0.8}}},
        {"random_sync", {{"Random Phase", 70.0}, {"Warp Mode", 8}, {"Warp", 0.6}, {"Wave", 0.9}}},
        {"play_random_smooth", {{"Random Phase", 70.0}, {"Wave", 0.4}, {"Smooth", 1}, {"Mix", 0.8}}, true},
    };

    for (const auto& setting : settings)
    {
        for (const auto& input : module_kit::goldenInputs)
        {
            SCOPED_TRACE (testing::Message() << setting.name << " " << input.name);
            const auto audio =
                module_kit::makeInput (input.kind, 1, module_kit::goldenFrames, module_kit::goldenRate);
            // The oscillator takes its edition when it is constructed, so the switch surrounds the
            // constructor alone and the rest runs under the drum edition again.
            setEdition (setting.play ? Edition::play : Edition::drum);
            FilterWavetableOsc osc (nullptr);
            setEdition (Edition::drum);

            for (const auto& row : setting.rows)
                setRow (osc, row.first, row.second);

            OscillatorVoice voice (module_kit::goldenRate);
            voice.host.add();
            // Must come right before the start: the random settings draw their start phase there,
            // and the references hold only for the first draws of the sequence.
            resetEngineRandom();
            voice.start (osc);
            // Setting and input names together form the reference's key, so renaming either one
            // points to a different reference.
            module_kit::expectGolden (std::string ("filter_wavetable_osc/") + setting.name + "_" + input.name,
                                      voice.render (module_kit::goldenFrames, audio));
        }
    }
}

namespace
{
// Selects the play edition for a scope, and returns to drum even when an ASSERT leaves the test
// early. It returns to drum rather than to the previous edition, so guards do not nest.
struct PlayEdition
{
    PlayEdition() { setEdition (Edition::play); }
    ~PlayEdition() { setEdition (Edition::drum); }
};

struct Row
{
    const char* name;
    const char* unit;
    double minimum, defaultValue, maximum;
    int32_t type, kind;
    uint32_t flags;
    const char* items;
};

// Null matches null alone, so a missing text differs from an empty one, and strcmp is not handed a
// null pointer.
bool sameText (const char* a, const char* b)
{
    return (a == nullptr || b == nullptr) ? a == b : std::strcmp (a, b) == 0;
}

void expectRows (const Param* table, const std::vector<Row>& rows)
{
    int32_t count = 0;

    // The table has no stored size; an entry with a null name ends it.
    while (table[count].name != nullptr)
        ++count;

    // Has to hold before the loop, which indexes the expected rows by the table's count. On
    // failure it leaves this helper, not the calling test.
    ASSERT_EQ (count, static_cast<int32_t> (rows.size()));

    for (int32_t r = 0; r < count; ++r)
    {
        SCOPED_TRACE (testing::Message() << "row " << r);
        const auto& row = table[r];
        const auto& expected = rows[static_cast<size_t> (r)];
        EXPECT_STREQ (row.name, expected.name);
        EXPECT_TRUE (sameText (row.unit, expected.unit)) << (row.unit != nullptr ? row.unit : "(none)");
        EXPECT_EQ (row.minimum, expected.minimum);
        EXPECT_EQ (row.defaultValue, expected.defaultValue);
        EXPECT_EQ (row.maximum, expected.maximum);
        EXPECT_EQ (row.type, expected.type);
        EXPECT_EQ (row.kind, expected.kind);
        EXPECT_EQ (row.flags, expected.flags);
        EXPECT_TRUE (sameText (row.items, expected.items)) << (row.items != nullptr ? row.items : "(none)");
    }
}
} // namespace

// Both editions' rows: the play edition's table ends after "Mix"; the drum edition adds the output
// choice and the warp. Value paths of either edition lead to the rows its table gives.
TEST (FilterWavetableOscTest, EachEditionListsItsOwnRows)
{
    // clang-format off
    std::vector<Row> rows = {
        {"Module", nullptr, 0, 0, 0, 3, 2, 0u, "FilterWavetableOsc"},
        {"Bypass", nullptr, 0, 0, 1, 2, 1, 0u, "Off|On"},
        {"ModRoutings", nullptr, 0, 0, 0, 4, 0, 0xc0000000u, nullptr},
        {"Tune", nullptr, -36, 0.5, 36, 0, 23, 0u, nullptr},
        {"Wavetable", nullptr, 0, 0, 999, 2, 0, 0u, nullptr},
        {"Wave", "%", 0, 0, 100, 0, 21, 0u, nullptr},
        {"Index", nullptr, 0, 0, 9999, 2, 4, 0u, nullptr},
        {"Smooth", nullptr, 0, 0, 1, 2, 1, 0u, "Off|On"},
        {"Random Phase", "%", 0, 0, 100, 1, 21, 0u, nullptr},
        {"Mix", "%", 0, 0.5, 100, 0, 21, 0x1u, nullptr},
    };
    // Appended after \"Mix\", so the ten shared rows keep indices 0 to 9 in both editions and
    // these three become 10 to 12.
    const std::vector<Row> drumOnly = {
        {"Output", nullptr, 0, 0, 2, 2, 0, 0u, "Mono|Left|Right"},
        {"Warp Mode", nullptr, 0, 0, 8, 2, 0, 0u, "-|Shape|Clip|Flip|Noise|Quantize|Skew|PWM|Sync"},
        {"Warp", "%", 0, 0, 100, 0, 21, 0u, nullptr},
    };
    // clang-format on

    struct Path
    {
        const char* path;
        int32_t drumRow, playRow; // -1: not found
    } paths[] = {{"Tune", 3, 3},     {"Wave", 5, 5},        {"Random Phase", 8, 8}, {"Mix", 9, 9},
                 {"Output", 10, -1}, {"Warp Mode", 11, -1}, {"Warp", 12, -1}};

    {
        SCOPED_TRACE ("play");
        PlayEdition play;
        FilterWavetableOsc osc (nullptr);
        ASSERT_EQ (osc.parameters, FilterWavetableOsc::playTable);
        expectRows (osc.parameters, rows);
        // The modulatable rows are the ones listed with type 0. \"Random Phase\" has type 1 and
        // does not count.
        EXPECT_EQ (osc.getNumModulatableParameters(), 3); // Tune, Wave, Mix

        for (const auto& p : paths)
        {
            const auto target = findValueAtPath (osc, p.path);
            EXPECT_EQ (target.isFound(), p.playRow >= 0) << p.path;
            // A path that is not found is mapped to -1, the value the list uses for rows absent
            // from the play edition.
            EXPECT_EQ (target.isFound() ? target.row : -1, p.playRow) << p.path;
        }
    }

    {
        SCOPED_TRACE ("drum");
        FilterWavetableOsc osc (nullptr);
        ASSERT_EQ (osc.parameters, FilterWavetableOsc::table);
        // Extends the shared list in place, so the play block has to run before this one.
        rows.insert (rows.end(), drumOnly.begin(), drumOnly.end());
        expectRows (osc.parameters, rows);
        EXPECT_EQ (osc.getNumModulatableParameters(), 4); // and Warp

        for (const auto& p : paths)
        {
            const auto target = findValueAtPath (osc, p.path);
            ASSERT_TRUE (target.isFound()) << p.path;
            EXPECT_EQ (target.row, p.drumRow) << p.path;
        }
    }
}

// The play edition renders mono without warp or DC tracker whatever its unlisted fields hold, and
// draws the random start from the 15-bit generator, leaving the engine's generator alone.
TEST (FilterWavetableOscTest, PlayEditionPlaysMonoUnwarpedWithItsOwnRandomStart)
{
    // Renders silence through an oscillator of either edition. The edition is back to drum before
    // the voice starts, so the form has to come from the object itself.
    const auto render =
        [] (bool play, const std::vector<std::pair<const char*, double>>& rows, int startChannels)
    {
        setEdition (play ? Edition::play : Edition::drum);
        FilterWavetableOsc osc (nullptr);
        setEdition (Edition::drum);

        for (const auto& row : rows)
            setRow (osc, row.first, row.second);

        // Written straight to the fields, since the play table has no such rows for setRow to
        // find.
        if (play)
        {
            // Left in the fields: the play edition never reads them.
            osc.output = 2;
            osc.warpMode = FilterWavetableOsc::pwmWarp;
            osc.warp = 0.7;
        }

        OscillatorVoice voice;
        voice.host.add();
        voice.start (osc, pitchFor (150.0));
        const auto out =
            voice.render (2048, std::vector<std::vector<float>> (static_cast<size_t> (startChannels),
                                                                 std::vector<float> (2048, 0.0f)));
        // Output 2 would have widened a mono voice to two channels, so an unchanged count shows
        // that the field had no effect.
        EXPECT_EQ (voice.lastChannels, startChannels);
        return out;
    };

    for (int channels : {1, 2})
    {
        SCOPED_TRACE (testing::Message() << channels << " channels");
        const std::vector<std::pair<const char*, double>> rows = {{"Wave", 0.6}, {"Smooth", 1}, {"Mix", 0.9}};
        const auto play = render (true, rows, channels);
        EXPECT_EQ (play, render (false, rows, channels)) << "as the drum edition's \"-\" in \"Mono\"";
        EXPECT_GT (peakOf (play[0]), 0.1f);
    }

    // The random start: K·Random Phase·0.99 at the largest 15-bit draw, from the 15-bit sequence.
    PlayEdition play;
    // Each reset rewinds both generators. The first value of each is noted, and the last reset
    // lets the voices begin at the start of both sequences.
    resetEngineRandom();
    const uint32_t firstEngineDraw = drawEngineRandom();
    resetEngineRandom();
    const int32_t first = drawRandom15();
    resetEngineRandom();
    float highest = 0.0f;

    for (int v = 0; v < 40; ++v)
    {
        OscillatorVoice voice;
        voice.host.add();
        FilterWavetableOsc osc (nullptr);
        setRow (osc, "Random Phase", 100.0);
        voice.start (osc);
        voice.render (0);
        const auto& state = voice.state<State>();
        const float start = static_cast<float> (state.position) + state.fraction;

        // The first voice alone can be checked against the known first draw. A draw of 16,384
        // would give 63.36 × 16384 / 32767, about 31.68.
        if (v == 0)
        {
            EXPECT_NEAR (start, 0.99f * 64.0f * static_cast<float> (first) / 32767.0f, 1.0e-3f);
        }

        EXPECT_LT (start, 0.99f * 64.0f + 1.0e-3f);
        highest = std::max (highest, start);
    }

    EXPECT_GT (highest, 0.5f * 64.0f) << "voices start apart";
    // Still the engine's first value after forty voice starts, so none of them drew from it. Any
    // engine draw before this line would break the check.
    EXPECT_EQ (drawEngineRandom(), firstEngineDraw);
}

TEST (FilterWavetableOscTest, WaveShowsItsWaveNumberOnceTheInstrumentHoldsTheWavetable)
{
    Instrument instrument (nullptr);
    Module* table = new Wavetable (&instrument);
    ASSERT_TRUE (
        instrument.setParameter (Instrument::getListRow (Instrument::List::wavetables), {&table, 0}));
    Group group (&instrument);
    FilterWavetableOsc osc (&group);

    struct Case
    {
        double wavetable, wave;
        int32_t index;
    } cases[] = {{0, 0.0, 1},  {0, 0.5, 2},     {0, 0.74, 3}, {0, 1.0, 4},
                 {0, -3.0, 1}, {0, 1.0e300, 4}, {1, 0.5, 4}};

    // Without that wavetable (row 1 names none) the Index stays as it was.
    for (const auto& c : cases)
    {
        // The wavetable is set before the wave. In the last case the other order would first show
        // 0.5 in table 0 and lose the 4 left by the case before, so the order of the cases matters
        // too.
        setRow (osc, "Wavetable", c.wavetable);
        setRow (osc, "Wave", c.wave);
        EXPECT_EQ (osc.index, c.index) << "Wavetable " << c.wavetable << " Wave " << c.wave;
    }
}

// The pitches fall on different lengths, such as 64 for 261.63 Hz, 32 for 1500 Hz and 4 for 11,000
// Hz, so a step that did not match its length would be heard as a wrong pitch.
TEST (FilterWavetableOscTest, PlaysAtTheVoicesPitchAtEveryLength)
{
    for (double hertz : {261.63, 523.25, 1500.0, 4000.0, 11000.0})
    {
        SCOPED_TRACE (hertz);
        OscillatorVoice voice;
        voice.host.add();
        FilterWavetableOsc osc (nullptr);
        setRow (osc, "Wave", 1.0); // the sine
        voice.start (osc, pitchFor (hertz));
        // 48,000 samples are one second, so the count of rising crossings is the frequency. The
        // tolerance covers the incomplete cycles at both ends.
        EXPECT_NEAR (risingCrossings (voice.render (48000)[0]), hertz, 1.5);
    }
}

#if OE_MODULES_TESTS_COUNT_ALLOCATIONS
// Voices of the oscillators that read wavetables start, render (also across a rebuild of their
// wavetable) and end without allocating.
TEST (FilterWavetableOscTest, VoicesReadingWavetablesAllocateNothing)
{
    OscillatorVoice wavetableVoice, fmVoice;
    auto& table = wavetableVoice.host.add();
    fmVoice.host.add();
    FilterWavetableOsc wavetableOsc (nullptr);
    setRow (wavetableOsc, "Warp Mode", FilterWavetableOsc::noiseWarp);
    setRow (wavetableOsc, "Random Phase", 50.0);
    FilterFMOsc fmOsc (nullptr);
    setRow (fmOsc, "Wavetable", 0);
    setRow (fmOsc, "Op2 Level", 0.5);
    wavetableVoice.start (wavetableOsc, 1.0f);
    fmVoice.start (fmOsc, 1.0f);
    wavetableVoice.render (64);
    // Changes the table while the voice still holds the waves it started with. The rebuild stays
    // outside the counted part, which covers the voice's change to the new waves.
    WavetableHost::set (table, 0, 64);
    WavetableHost::set (table, 1, 4);
    ASSERT_TRUE (table.build (nullptr));
    // Confirms that the voice's waves are marked as replaced. Otherwise the counted render would
    // not cross a rebuild.
    ASSERT_TRUE (wavetableVoice.state<State>().waves->replaced.load());

    const auto render = [&]
    {
        for (int b = 0; b < 8; ++b)
        {
            // Passed by reference and open to change by a module, so it is set anew for each
            // block.
            int channels = 1;
            wavetableOsc.processVoice (wavetableVoice.slot, wavetableVoice.work, 64, channels);
            fmOsc.processVoice (fmVoice.slot, fmVoice.work, 64, channels);
        }

        wavetableOsc.endVoice (wavetableVoice.slot);
        // Rewinds the arena so the restarted voice reuses the same memory instead of taking more.
        // It follows endVoice because the old state lives in that memory until then.
        wavetableVoice.voice.arenaUsed = 0;
        wavetableOsc.startVoice (wavetableVoice.slot, wavetableVoice.voice,
                                 wavetableVoice.context.samplePeriod);
    };
    EXPECT_EQ (svtest_alloc::countAllocationsDuring (render), 0);
}
#endif
