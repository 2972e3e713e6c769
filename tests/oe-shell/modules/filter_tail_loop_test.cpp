#include "filter_test_rig.h"
#include "golden.h"
#include "sample_voice_fixture.h"

#include <engine/edition.h>
#include <engine/random.h>
#include <modules/filter_tail_loop.h>

#if OE_MODULES_TESTS_COUNT_ALLOCATIONS
#include <common/sv_allocation_counter.h>
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace OndrelEngine;
using namespace filter_rig;

namespace
{
using TailLoopTest = FilterTest;
using State = FilterTailLoop::VoiceState;

/** Gives the rig's voice an arena of `bytes` (the module needs far more than the rig's 4 KB). */
void giveArena (FilterRig& rig, size_t bytes)
{
    rig.arena.assign (bytes, 0xa5);
    rig.voice.arena = rig.arena.data();
    rig.voice.arenaCapacity = static_cast<int32_t> (rig.arena.size());
}

void giveFullArena (FilterRig& rig)
{
    giveArena (rig, static_cast<size_t> (rig.filter->getVoiceStateBytes()));
}

/** Starts a voice playing `key`, its pitch at the key as the voice would set it. */
void startOnKey (FilterRig& rig, int key)
{
    rig.voice.key = key;
    rig.voice.controls.pitch = static_cast<float> (key - 60) / 12.0f;
    rig.start();
}

/** The frequency of a signal from its rising zero crossings (interpolated) within [from, to). */
double frequencyOf (const std::vector<float>& x, size_t from, size_t to, double rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (size_t i = from + 1; i < to; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double at = static_cast<double> (i - 1) + x[i - 1] / (x[i - 1] - x[i]);

            if (first < 0.0)
                first = at;

            last = at;
            ++crossings;
        }
    }

    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

/** A sine of amplitude 0.5 for `seconds`, then silence, `frames` long. */
std::vector<float> sineThenSilence (double hertz, double rate, int frames, double seconds)
{
    auto out = sine (hertz, rate, frames);
    std::fill (out.begin() + static_cast<long> (seconds * rate), out.end(), 0.0f);
    return out;
}

// The loop is one period of the key's frequency shifted by "Tune": key 69 at 44.1 kHz loops 100.2
// samples (441 Hz would mean a length rounded to 100). Once the input has fallen silent the
// loop alone plays on at that pitch; with the low-pass in the loop its delay is taken off the
// length, so the pitch stays (without that it would sound 0.7 % flat in the heavily damped case).
TEST_F (TailLoopTest, LoopsOnePeriodOfTheKeyShiftedByTune)
{
    struct Case
    {
        int key;
        double tune;
        double rate;
        double slope;   // "Damping Slope"
        double damping; // "Damping" of the key
        double hertz;
    } cases[] = {
        {69, 0.5, 44100.0, 0.0, 1.0, 440.0},
        {81, 0.5, 48000.0, 0.0, 1.0, 880.0},
        {57, 0.5 + 1.0 / 72.0, 44100.0, 0.0, 1.0, 220.0 * std::pow (2.0, 1.0 / 12.0)},
        {60, 0.5 - 1.0 / 3.0, 96000.0, 0.0, 1.0, 261.6256 / 4.0},
        {45, 0.5, 44100.0, 100.0, 0.4, 110.0},
        {57, 0.5, 48000.0, 50.0, 0.6, 220.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "key " << c.key << " tune " << c.tune << " at " << c.rate);
        FilterRig rig ("FilterTailLoop", c.rate);
        giveFullArena (rig);
        rig.set ("Delay", 0.02);
        rig.set ("Tune", c.tune);
        rig.set ("Damping Slope", c.slope);
        const double damping = c.damping;
        rig.module->setParameter (FilterTailLoop::dampingRow, {&damping, c.key});
        startOnKey (rig, c.key);

        const int frames = static_cast<int> (0.5 * c.rate);
        const auto out = rig.runMono (sineThenSilence (c.hertz, c.rate, frames, 0.15));

        const auto from = static_cast<size_t> (0.2 * c.rate);
        EXPECT_NEAR (frequencyOf (out, from, out.size(), c.rate), c.hertz, c.hertz * 0.001);
        EXPECT_GT (level (out, from, out.size()).peak, 1.0e-3);
    }
}

// Until the delay has run out and the ring has filled, the voice is untouched; then the loop
// takes over and the input no longer counts ("Decay" 0 leaves silence once the crossfade is
// done). "Delay" is a multiplying target, read in the first block only; below one sample the
// loop never starts.
TEST_F (TailLoopTest, WaitsForTheDelayThenReplacesTheInput)
{
    struct Case
    {
        const char* what;
        double delay;
        float firstBlockFactor;
        bool loops;
    } cases[] = {
        {"10 ms", 0.01, 1.0f, true},
        {"1 s shortened by a routing to 10 ms", 1.0, 0.01f, true},
        {"no delay", 0.0, 1.0f, false},
        {"a routing below one sample", 0.01, 1.0e-4f, false},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 1.0f, false},
    };

    const double rate = 48000.0;
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 1, 4096, rate).front();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FilterRig rig ("FilterTailLoop", rate);
        giveFullArena (rig);
        rig.set ("Delay", c.delay);
        rig.set ("Damping Slope", 0.0);
        const double silent = 0.0;
        rig.module->setParameter (FilterTailLoop::decayRow, {&silent, 69});
        startOnKey (rig, 69);
        const auto out = rig.run ({noise}, 64,
                                  [&] (int block)
                                  {
                                      if (block == 0)
                                          *rig.sum (FilterTailLoop::delayTarget) *= c.firstBlockFactor;
                                  })
                             .front();

        // The delay ends in the block from frame 448 on; the ring fills for the loop's length
        // (109.1 frames at key 69) plus 8, then the crossfade takes as long again.
        if (!c.loops)
        {
            EXPECT_EQ (out, noise);
            continue;
        }

        EXPECT_TRUE (std::equal (out.begin(), out.begin() + 448 + 117, noise.begin()));
        EXPECT_NE (out[448 + 130], noise[448 + 130]);
        EXPECT_EQ (level (out, 448 + 2 * 118, out.size()).peak, 0.0);
    }
}

// "Decay" 1 sustains the loop: long after the input has gone the level stays that of the
// captured period (the loop passes through the ring's wrap many times).
TEST_F (TailLoopTest, FullDecaySustainsWithoutGrowing)
{
    const double rate = 48000.0;
    FilterRig rig ("FilterTailLoop", rate);
    giveFullArena (rig);
    rig.set ("Delay", 0.01);
    rig.set ("Damping Slope", 0.0);
    startOnKey (rig, 69);
    const auto out = rig.runMono (sineThenSilence (440.0, rate, static_cast<int> (3.0 * rate), 0.05));

    const auto late = level (out, out.size() - 4800, out.size());
    EXPECT_TRUE (late.finite);
    EXPECT_NEAR (late.peak, 0.5, 0.02);
}

// With "Pitch Mod" the voice's pitch relative to its key speeds the countdown and the loop up
// (an octave: twice as fast, twice the frequency); without it the pitch does not count.
TEST_F (TailLoopTest, PitchModFollowsTheVoicesPitch)
{
    const double rate = 48000.0;

    for (const int pitchMod : {0, 1})
    {
        SCOPED_TRACE (pitchMod);
        FilterRig rig ("FilterTailLoop", rate);
        giveFullArena (rig);
        rig.set ("Delay", 0.1);
        rig.set ("Damping Slope", 0.0);
        rig.set ("Pitch Mod", pitchMod);
        startOnKey (rig, 69);
        rig.voice.controls.pitch += 1.0f; // an octave above the key from the start

        // The input sounds at the pitch the loop is set up for: 880 Hz with "Pitch Mod".
        const double hertz = pitchMod != 0 ? 880.0 : 440.0;
        const auto input = sine (hertz, rate, static_cast<int> (0.3 * rate));
        const auto split = static_cast<long> (0.06 * rate);
        rig.runMono (std::vector<float> (input.begin(), input.begin() + split));
        EXPECT_EQ (rig.state<State>().stage != FilterTailLoop::Stage::countingDown, pitchMod != 0);
        rig.runMono (std::vector<float> (input.begin() + split, input.end()));

        // Looping on silence; a further octave doubles the loop's frequency with "Pitch Mod".
        const std::vector<float> silence (static_cast<size_t> (0.2 * rate), 0.0f);
        const auto before = rig.runMono (silence);
        rig.voice.controls.pitch += 1.0f;
        const auto after = rig.runMono (silence);

        EXPECT_NEAR (frequencyOf (before, 0, before.size(), rate), hertz, hertz * 0.001);
        EXPECT_NEAR (frequencyOf (after, 0, after.size(), rate), pitchMod != 0 ? 2.0 * hertz : hertz,
                     hertz * 0.002);
    }
}

// A stereo voice loops both channels in one interleaved ring: the two channels keep their own
// content (here opposite signs) through many wraps of the ring.
TEST_F (TailLoopTest, StereoChannelsLoopSeparately)
{
    const double rate = 48000.0;
    FilterRig rig ("FilterTailLoop", rate);
    giveFullArena (rig);
    rig.set ("Delay", 0.01);
    startOnKey (rig, 45);
    const auto left = sineThenSilence (110.0, rate, static_cast<int> (1.0 * rate), 0.05);
    auto right = left;

    for (auto& x : right)
        x = -x;

    const auto out = rig.run ({left, right});
    const size_t from = out[0].size() - 9600;
    EXPECT_GT (level (out[0], from, out[0].size()).peak, 0.1);

    for (size_t i = from; i < out[0].size(); ++i)
        ASSERT_NEAR (out[1][i], -out[0][i], 1.0e-6f) << i;
}

// Without room for the ring, or bypassed, the voice passes unchanged; the voice is still marked
// as generating, as a tail loop voice is.
TEST_F (TailLoopTest, WithoutItsRingTheVoiceIsLeftAlone)
{
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 1, 4096, 48000.0).front();

    for (const bool bypassed : {false, true})
    {
        SCOPED_TRACE (bypassed);
        FilterRig rig ("FilterTailLoop");
        giveArena (rig, bypassed ? static_cast<size_t> (rig.filter->getVoiceStateBytes()) : 4096);
        rig.set ("Delay", 0.001);
        rig.set ("Bypass", bypassed ? 1 : 0);
        startOnKey (rig, 60);
        EXPECT_TRUE (rig.voice.generating);
        EXPECT_EQ (rig.runMono (noise), noise);
    }
}

// Rows from a state text may hold anything: lengths, cutoffs and gains that come out infinite,
// NaN or far beyond the ring are held before they index it, and the output stays finite.
TEST_F (TailLoopTest, ExtremeRowsKeepTheLoopInsideItsRing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* row;
        double value;
        int key;
    } cases[] = {
        {"Tune", -1.0e300, 0},
        {"Tune", 1.0e300, 127},
        {"Tune", nan, 60},
        {"Tune", -inf, 60},
        {"Damping", -1.0e300, 60},
        {"Damping", 1.0e300, 60},
        {"Damping", nan, 60},
        {"Damping Slope", nan, 60},
        {"Damping Slope", -1.0e300, 60},
        {"Damping Slope", 1.0e300, 60},
        {"Decay", nan, 60},
        {"Decay", 1.0e300, 60},
        {"Decay", -5.0, 60},
    };

    const double rate = 48000.0;
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 24000, rate);

    for (const auto& c : cases)
    {
        for (const int channels : {1, 2})
        {
            SCOPED_TRACE (::testing::Message()
                          << c.row << " = " << c.value << ", " << channels << " channels");
            FilterRig rig ("FilterTailLoop", rate);
            giveFullArena (rig);
            rig.set ("Delay", 0.001);
            rig.set ("Version", 1);
            const int32_t row = Module::findParameter (rig.module->parameters, c.row, -1);
            rig.module->setParameter (row, {&c.value, rig.module->parameters[row].count > 1 ? c.key : 0});
            startOnKey (rig, c.key);

            const std::vector<std::vector<float>> input (noise.begin(), noise.begin() + channels);
            const auto out = rig.run (input);
            const auto& state = rig.state<State>();
            EXPECT_GE (state.readIndex, 0);
            EXPECT_LT (state.readIndex, FilterTailLoop::ringFloats);

            for (const auto& channel : out)
            {
                const auto measured = level (channel, 0, channel.size());
                EXPECT_TRUE (measured.finite);
                EXPECT_LT (measured.peak, 4.0);
            }
        }
    }
}

// Voices take their record and ring from the voice's arena: starting, looping and ending voices
// allocate nothing.
TEST_F (TailLoopTest, VoicesAllocateNothing)
{
    FilterRig rig ("FilterTailLoop");
    giveFullArena (rig);
    rig.set ("Delay", 0.001);
    rig.set ("Pitch Mod", 1);
    auto render = [&]
    {
        for (const int key : {21, 69, 108})
        {
            startOnKey (rig, key);

            for (int block = 0; block < 300; ++block)
                rig.processBlock (64, key == 69 ? 2 : 1);

            rig.filter->endVoice (rig.slot);
        }
    };
#if OE_MODULES_TESTS_COUNT_ALLOCATIONS
    EXPECT_EQ (svtest_alloc::countAllocationsDuring (render), 0);
#else
    render();
#endif
    EXPECT_EQ (rig.state<State>().stage, FilterTailLoop::Stage::looping);
}

// The play edition's loop has no "Decay" row (its rows go on with "Pitch Mod") and always
// sustains at full feedback.
TEST_F (TailLoopTest, PlayEditionLoopHasNoDecayAndSustains)
{
    setEdition (Edition::play);
    FilterRig rig ("FilterTailLoop");
    setEdition (Edition::drum);
    EXPECT_LT (Module::findParameter (rig.module->parameters, "Decay", -1), 0);
    EXPECT_EQ (Module::findParameter (rig.module->parameters, "Pitch Mod", -1), 7);

    giveFullArena (rig);
    rig.set ("Delay", 0.01);
    rig.set ("Damping Slope", 0.0);
    startOnKey (rig, 69);
    const auto out = rig.runMono (sineThenSilence (440.0, 48000.0, 48000, 0.05));
    EXPECT_NEAR (level (out, out.size() - 4800, out.size()).peak, 0.5, 0.02);
}

// Reference outputs: the loop starts within the first 4096 frames at key 60.
TEST_F (TailLoopTest, OutputsMatchTheirReferences)
{
    struct Setting
    {
        const char* name;
        std::vector<std::string> rows;
    } settings[] = {
        {"delay10ms", {"Delay=0.01"}},
        {"damped-tuned", {"Delay=0.005", "Damping Slope=60", "Tune=5"}},
    };

    for (const auto& setting : settings)
    {
        for (const auto& input : module_kit::goldenInputs)
        {
            SCOPED_TRACE (::testing::Message() << setting.name << " " << input.name);
            std::unique_ptr<Module> module (Module::create ("FilterTailLoop", nullptr));
            std::string error;
            ASSERT_TRUE (module_kit::setRows (*module, setting.rows, error)) << error;
            module_kit::TestContext context (module_kit::goldenRate);
            const auto audio =
                module_kit::makeInput (input.kind, 2, module_kit::goldenFrames, module_kit::goldenRate);
            resetEngineRandom();
            const auto result = module_kit::runFilter (*dynamic_cast<Filter*> (module.get()), context, audio);
            EXPECT_EQ (result.firstNonFinite, -1);
            module_kit::expectGolden (std::string ("FilterTailLoop/") + setting.name + "-" + input.name,
                                      result.output);
        }
    }
}
//==================================================================================================
using TailLoopVoiceTest = sample_voice::SampleVoiceTest;

// In a playing voice the loop carries a short sample on at the key's pitch long after the
// sample's end (the voice keeps rendering for it); bypassed, the voice ends with its sample.
TEST_F (TailLoopVoiceTest, CarriesTheVoiceOnPastItsSample)
{
    auto* tail = new FilterTailLoop (&group);
    tail->delay = 0.05;
    auto& zone = sineZone (tail, 0.2);
    zone.rootKey = 69;

    for (const int bypass : {0, 1})
    {
        SCOPED_TRACE (bypass);
        tail->bypass = bypass;
        const auto out = play (zone, 69, static_cast<int> (1.0 * 44100.0 / 64.0));
        const size_t end = soundingLength (out);

        if (bypass != 0)
        {
            EXPECT_NEAR (static_cast<double> (end) / 44100.0, 0.2, 0.01);
        }
        else
        {
            EXPECT_EQ (end, out.size());
            EXPECT_GE (out.size(), static_cast<size_t> (0.99 * 44100.0));
            const size_t from = out.size() / 2;
            EXPECT_NEAR (frequencyOf (out, from, out.size()), 440.0, 0.5);
            EXPECT_GT (level (out, from, out.size()).peak, 0.2);
        }

        pool.freeAll();
    }
}
} // namespace
