#include "bus_effect_rig.h"
#include "edition_rows.h"
#include "effect_rig.h"
#include "golden.h"

#include <engine/containers/effect_bus.h>
#include <engine/random.h>
#include <modules/effect_filter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

using namespace OndrelEngine;
using namespace bus_rig;

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.141592653589793;

/** The normalised Cutoff of a frequency: 20 Hz × e^(7.1309 v). */
double cutoffPosition (double hz)
{
    return std::log (hz / 20.0) / 7.1309;
}

using FilterRig = BusRig<EffectFilter>;

/** The steady level of a sine at `hz` through a stereo filter, on channel 0. */
double responseDb (const std::vector<std::string>& rows, double hz, int channel = 0)
{
    FilterRig rig;
    rig.set (rows);
    rig.prepare();
    const auto out = rig.run (24000, sine (hz, rate), 3u);
    return levelDb (out[static_cast<size_t> (channel)], 4800, 0.5);
}

/** The zero-delay-feedback step is the bilinear image of the analogue state-variable filter:
    the analogue frequency is tan (π f / fs) / tan (π fc / fs). */
std::complex<double> analogueStateVariable (const char* output, double hz, double cutoffHz, double k)
{
    const double w = std::tan (pi * hz / rate) / std::tan (pi * cutoffHz / rate);
    const std::complex<double> s (0.0, w);
    const auto d = s * s + k * s + 1.0;
    const std::string which (output);

    if (which == "low")
        return 1.0 / d;

    if (which == "band")
        return s / d;

    return s * s / d;
}

double db (double gain)
{
    return 20.0 * std::log10 (gain);
}
} // namespace

//==============================================================================
// The two-pole modes follow the bilinear state-variable law at a 1 kHz cutoff (and at 60 %
// resonance, where the damping is 1.95·0.4² + 0.05); LP24 adds its two one-pole stages.
TEST (EffectFilterTest, TwoPoleModesFollowTheStateVariableLaw)
{
    const double cutoffHz = 1000.0;
    const double wc = pi * cutoffHz / rate;
    const double g1 = wc - 0.204081 * wc * wc;

    struct Case
    {
        const char* mode;
        const char* output;
        double resonance; // normalised
        bool fourPole;
    } cases[] = {
        {"LP12", "low", 0.0, false}, {"BP6", "band", 0.0, false},  {"HP12", "high", 0.0, false},
        {"LP12", "low", 0.6, false}, {"HP12", "high", 0.6, false}, {"LP24", "low", 0.0, true},
    };

    for (const auto& c : cases)
    {
        const double k = 1.95 * (1.0 - c.resonance) * (1.0 - c.resonance) + 0.05;

        for (double hz : {100.0, 700.0, 1000.0, 1400.0, 5000.0})
        {
            SCOPED_TRACE (std::string (c.mode) + " resonance " + std::to_string (c.resonance) + " at " +
                          std::to_string (hz) + " Hz");
            double expected = std::abs (analogueStateVariable (c.output, hz, cutoffHz, k));

            if (c.fourPole)
            {
                const std::complex<double> z = std::polar (1.0, -2.0 * pi * hz / rate);
                expected *= std::norm (g1 / (1.0 - (1.0 - g1) * z));
            }

            FilterRig rig;
            rig.set ({std::string ("Mode=") + c.mode});
            rig.setNumber (EffectFilter::cutoffRow, cutoffPosition (cutoffHz));
            rig.setNumber (EffectFilter::resonanceRow, c.resonance);
            rig.prepare();
            const auto out = rig.run (24000, sine (hz, rate), 3u);
            EXPECT_NEAR (levelDb (out[0], 4800, 0.5), db (expected), 0.1);
            EXPECT_NEAR (levelDb (out[1], 4800, 0.5), db (expected), 0.1);
        }
    }
}

// The steep modes are the two halves of an allpass crossover: power complementary everywhere,
// half power at the cutoff, and far steeper than two poles an octave beyond.
TEST (EffectFilterTest, SteepModesArePowerComplementaryAroundTheCutoff)
{
    const double cutoffHz = 2000.0;

    for (double hz : {200.0, 1000.0, 2000.0, 4000.0, 12000.0})
    {
        SCOPED_TRACE (std::to_string (hz) + " Hz");
        const std::string cutoff = "Cutoff=" + std::to_string (cutoffHz);
        const double low = responseDb ({"Mode=LP+", cutoff}, hz);
        const double high = responseDb ({"Mode=HP+", cutoff}, hz);
        EXPECT_NEAR (std::pow (10.0, low / 10.0) + std::pow (10.0, high / 10.0), 1.0, 0.02);

        if (hz == cutoffHz)
        {
            // The transform parameter is a close approximation: the half-power point is near.
            EXPECT_NEAR (low, -3.01, 1.0);
            EXPECT_NEAR (high, -3.01, 1.0);
        }
    }

    EXPECT_LT (responseDb ({"Mode=LP+", "Cutoff=2000"}, 4000.0), -30.0);
    EXPECT_LT (responseDb ({"Mode=HP+", "Cutoff=2000"}, 1000.0), -30.0);
}

// "Wah" is a resonant band: its integrator gain is 2·sin (π f) to first order, so a sweep of
// sines peaks at the cutoff (held to 0.27 of the rate), sharper with more resonance.
TEST (EffectFilterTest, WahPeaksAtItsCutoff)
{
    for (double cutoffHz : {500.0, 900.0, 2000.0})
    {
        SCOPED_TRACE (cutoffHz);
        const std::string cutoff = "Cutoff=" + std::to_string (cutoffHz);
        double bestHz = 0.0, best = -1000.0;

        for (double ratio : {0.5, 0.7, 0.85, 1.0, 1.2, 1.4, 2.0})
        {
            const double level = responseDb ({"Mode=Wah", cutoff, "Resonance=100"}, cutoffHz * ratio);

            if (level > best)
            {
                best = level;
                bestHz = cutoffHz * ratio;
            }
        }

        EXPECT_EQ (bestHz, cutoffHz);
        EXPECT_GT (best - responseDb ({"Mode=Wah", cutoff, "Resonance=100"}, cutoffHz * 2.0), 6.0);
    }
}

//==============================================================================
// The combs: the line is read with cubic weights over four frames at a total delay of 1/fc
// samples, the output adds the input written two samples before, and the feedback is
// r·(0.995 − 0.0025·fc) ("Comb+") or −r·0.995 ("Comb-").
TEST (EffectFilterTest, CombImpulseResponsesFollowTheDelayAndFeedback)
{
    struct Case
    {
        const char* mode;
        double period; // samples: 1 / fc
        double resonance;
        std::vector<std::pair<int, double>> expected; // frame, value
    };

    const double fbPlus = 0.5 * (0.995 - 0.0025 / 100.0);
    const double fbMinus = 0.5 * 0.995;
    const Case cases[] = {
        {"Comb+", 100.0, 0.0, {{2, 0.5}, {100, 0.5}, {102, 0.0}, {200, 0.0}}},
        {"Comb+",
         100.0,
         0.5,
         {{2, 0.5}, {100, 0.5}, {102, 0.5 * fbPlus}, {200, 0.5 * fbPlus}, {202, 0.5 * fbPlus * fbPlus}}},
        {"Comb-",
         100.0,
         0.5,
         {{2, 0.5},
          {100, -0.5},
          {102, -0.5 * fbMinus},
          {200, 0.5 * fbMinus},
          {202, 0.5 * fbMinus * fbMinus}}},
        // Half a sample: the impulse spreads over four frames with the cubic weights.
        {"Comb+",
         100.5,
         0.0,
         {{98, 0.0},
          {99, -0.5 * 0.0625},
          {100, 0.5 * 0.5625},
          {101, 0.5 * 0.5625},
          {102, -0.5 * 0.0625},
          {103, 0.0}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.mode) + " period " + std::to_string (c.period) + " resonance " +
                      std::to_string (c.resonance));
        FilterRig rig;
        rig.set ({std::string ("Mode=") + c.mode});
        rig.setNumber (EffectFilter::cutoffRow, cutoffPosition (rate / c.period));
        rig.setNumber (EffectFilter::resonanceRow, c.resonance);
        rig.prepare();
        const auto out = rig.run (
            256, [] (int, int64_t i) { return i == 0 ? 1.0f : 0.0f; }, 3u);

        for (const auto& [frame, value] : c.expected)
        {
            EXPECT_NEAR (out[0][static_cast<size_t> (frame)], value, 2.0e-4) << "frame " << frame;
            EXPECT_NEAR (out[1][static_cast<size_t> (frame)], value, 2.0e-4) << "frame " << frame;
        }
    }
}

// Whatever the Cutoff row holds (below its range, NaN, infinite), the comb's delay comes from a
// cutoff held to 20 Hz at least, so every read stays in the line: the echo returns after 1/20 s.
TEST (EffectFilterTest, CombDelayStaysWithinTheLineForAnyCutoff)
{
    const double values[] = {0.0, -1.0, -1.0e300, std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::infinity()};

    for (double value : values)
    {
        SCOPED_TRACE (value);
        FilterRig rig;
        rig.set ({"Mode=Comb-", "Resonance=90"});
        rig.setNumber (EffectFilter::cutoffRow, value);
        rig.prepare();
        const auto out = rig.run (
            12000, [] (int, int64_t i) { return i == 0 ? 1.0f : 0.0f; }, 3u);
        EXPECT_NEAR (out[0][2400], -0.5, 1.0e-3);

        for (float y : out[0])
            ASSERT_TRUE (std::isfinite (y));
    }
}

// Leaving a comb mode clears its line progressively (2n samples a block): after enough blocks in
// another mode the comb starts from silence; after only a couple the old echoes remain.
TEST (EffectFilterTest, LeavingACombClearsItsLineOverTheFollowingBlocks)
{
    for (int blocksAway : {2, 40})
    {
        SCOPED_TRACE (blocksAway);
        FilterRig rig;
        rig.set ({"Mode=Comb+", "Cutoff=50", "Resonance=95"});
        rig.prepare();
        rig.run (4096, sine (440.0, rate), 3u);
        rig.set ({"Mode=LP12"});
        rig.run (64 * blocksAway, silence, 3u);
        rig.set ({"Mode=Comb+"});
        const auto out = rig.run (2048, silence, 3u);
        float largest = 0.0f;

        for (float y : out[0])
            largest = std::max (largest, std::abs (y));

        if (blocksAway == 2)
            EXPECT_GT (largest, 1.0e-3f);
        else
            EXPECT_LT (largest, 1.0e-6f);
    }
}

//==============================================================================
// Mode changes: the two-pole modes share one state, so switching among them continues the
// filter exactly; coming back from a comb or a steep mode starts from cleared states, from the
// state-variable core the old states are kept.
TEST (EffectFilterTest, ModeChangesKeepOrClearTheTwoPoleStates)
{
    const auto input = sine (300.0, rate);
    const int blocks = 10;

    const auto compare = [&] (const char* before, const char* via, const char* after, bool startsFresh)
    {
        SCOPED_TRACE (std::string (before) + " → " + via + " → " + after);
        FilterRig switched;
        switched.set ({std::string ("Mode=") + before});
        switched.prepare();
        switched.run (64 * blocks, input, 3u);
        switched.set ({std::string ("Mode=") + via});
        switched.run (64 * blocks, input, 3u);
        switched.set ({std::string ("Mode=") + after});
        const auto got = switched.run (256, input, 3u);

        // The reference: the final mode alone, either from the start or from the switch on.
        FilterRig reference;
        reference.set ({std::string ("Mode=") + after});
        reference.prepare();
        const int64_t skip = 2 * 64 * blocks;

        if (!startsFresh)
            reference.run (skip, input, 3u);

        reference.position = skip;
        const auto expected = reference.run (256, input, 3u);
        float difference = 0.0f;

        for (size_t i = 0; i < got[0].size(); ++i)
            difference = std::max (difference, std::abs (got[0][i] - expected[0][i]));

        return difference;
    };

    EXPECT_EQ (compare ("LP12", "HP12", "BP6", false), 0.0f);
    EXPECT_LT (compare ("LP12", "Comb+", "LP12", true), 1.0e-6f);
    EXPECT_LT (compare ("LP12", "Comb-", "HP12", true), 1.0e-6f);
    EXPECT_LT (compare ("HP12", "LP+", "HP12", true), 1.0e-6f);
    EXPECT_LT (compare ("LP24", "HP+", "LP24", true), 1.0e-6f);
    // The core's block leaves the old states, which differ from fresh ones.
    EXPECT_GT (compare ("LP12", "SVF", "LP12", true), 1.0e-3f);
}

// A four-pair bus: the two-pole modes filter every pair that carried signal since the tail last
// ended (its ringing included); the two-buffer modes touch channels 0 and 1 only.
TEST (EffectFilterTest, ChannelPairsAreRememberedAndTwoBufferModesLeaveOthersAlone)
{
    FilterRig rig (8);
    rig.set ({"Mode=LP12", "Cutoff=500", "Resonance=80"});
    rig.prepare();
    const auto noise = [] (int c, int64_t i)
    { return c == 5 && i < 64 ? std::sin (0.7f * static_cast<float> (i)) : 0.0f; };

    rig.block (64, noise, 1u << 5);
    rig.block (64, noise, 0u);
    EXPECT_NE (rig.testBus.bus.usedMask & (1u << 5), 0u) << "the ringing pair counts as written";
    EXPECT_GT (std::abs (rig.sample (5, 10)), 1.0e-4f);

    for (const char* mode : {"LP+", "HP+", "Comb+", "Comb-", "SVF", "Wah"})
    {
        SCOPED_TRACE (mode);
        rig.set ({std::string ("Mode=") + mode});
        const auto source = [] (int c, int64_t i)
        { return 0.3f * std::sin (0.05f * static_cast<float> (i * (c + 1))); };
        rig.block (64, source, 0xffu);

        for (int c = 2; c < 8; ++c)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (rig.sample (c, i), source (c, rig.position - 64 + i)) << "channel " << c;
    }

    // After the tail has run out (0.1 s) the remembered pairs are forgotten.
    FilterRig fresh (8);
    fresh.prepare();
    fresh.block (
        64, [] (int c, int64_t) { return c == 5 ? 0.5f : 0.0f; }, 1u << 5);

    for (int b = 0; b < 100; ++b)
        fresh.block (64, silence, 0u);

    fresh.block (
        64, [] (int c, int64_t) { return c == 0 ? 0.5f : 0.0f; }, 1u);
    EXPECT_EQ (fresh.testBus.bus.usedMask, 1u);
}

// "SVF" lets its resonance above 0.77 only as far as the block's peak allows: a silent bus never
// starts the core oscillating, while the same row with signal rings on.
TEST (EffectFilterTest, StateVariableModeNeverSelfOscillatesOnSilence)
{
    FilterRig rig;
    rig.set ({"Mode=SVF", "Resonance=100", "Cutoff=1000", "SVF Low/High=0"});
    rig.prepare();
    const auto quiet = rig.run (48000, silence, 3u);
    float largest = 0.0f;

    for (float y : quiet[0])
        largest = std::max (largest, std::abs (y));

    EXPECT_LT (largest, 1.0e-5f);

    rig.run (4800, sine (1000.0, rate), 3u);
    const auto ringing = rig.run (64, silence, 3u);
    EXPECT_GT (std::abs (ringing[0][10]) + std::abs (ringing[0][30]), 1.0e-3f);
}

// The cutoff moves n·s of the way per block, s = 30 / (fs × Smoothing) held to at most 1/64:
// at 0 ms a full block lands on the target, half a block halfway.
TEST (EffectFilterTest, SmoothingMovesTheCutoffAShareOfTheWayPerBlock)
{
    struct Case
    {
        double smoothing; // normalised
        int frames;
        double share;
    } cases[] = {
        {0.0, 64, 1.0},
        {0.0, 32, 0.5},
        {0.25, 64, 64.0 * 30.0 / (rate * 0.25)},
        {1.0, 16, 16.0 * 30.0 / rate},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.smoothing << " over " << c.frames);
        FilterRig rig;
        rig.setNumber (EffectFilter::smoothingRow, c.smoothing);
        rig.setNumber (EffectFilter::cutoffRow, 0.2);
        rig.prepare();
        rig.block (64, sine (100.0, rate), 3u);
        rig.setNumber (EffectFilter::cutoffRow, 0.8);
        rig.block (c.frames, sine (100.0, rate), 3u);
        EXPECT_NEAR (rig.effect.cutoffCurrent, 0.2 + 0.6 * c.share, 1.0e-4);
    }
}

// On an FX bus the filter's own ringing keeps the bus rendering after its input stops; once the
// tail is silent the bus goes idle.
TEST (EffectFilterTest, RingingKeepsTheBusAwakeThenItGoesIdle)
{
    module_kit::TestContext context (rate);
    EffectBus bus (nullptr);
    bus.prepare (context.context);
    Module* filter = new EffectFilter (&bus);
    double resonance = 0.97;
    filter->setParameter (EffectFilter::resonanceRow, {&resonance, 0});
    ASSERT_TRUE (bus.setParameter (EffectBus::effectsRow, {&filter, 0}));
    module_kit::TestBus output (2);

    output.bus.usedMask = 0;
    bus.bus.channelPointers[0][0] = 1.0f;
    bus.bus.usedMask = 1u;
    bus.advance (64, &output.bus, 1.0f);

    int awake = 0;

    for (int b = 0; b < 2000 && !bus.idle; ++b, ++awake)
    {
        output.bus.clear (64);
        bus.advance (64, &output.bus, 1.0f);
    }

    EXPECT_GT (awake, 5);
    EXPECT_TRUE (bus.idle);
}

//==============================================================================
TEST (EffectFilterTest, GoldenOutputs)
{
    effect_rig::expectGoldenSettings ({
        {"EffectFilter", "lp12_default", {}},
        {"EffectFilter", "lp24_reso", {"Mode=LP24", "Cutoff=800", "Resonance=70"}},
        {"EffectFilter", "hp_steep", {"Mode=HP+", "Cutoff=2000"}},
        {"EffectFilter", "comb_plus", {"Mode=Comb+", "Cutoff=300", "Resonance=80"}},
        {"EffectFilter", "svf_band", {"Mode=SVF", "Cutoff=1500", "Resonance=60", "SVF Low/High=0"}},
        {"EffectFilter", "wah", {"Mode=Wah", "Cutoff=900", "Resonance=50"}},
    });
}

// A stored Mode beyond the list is held to it: far above plays "Wah", far below "LP12".
TEST (EffectFilterTest, ModeBeyondTheListIsHeldToItsEnds)
{
    struct Case
    {
        int32_t stored;
        int32_t heldTo;
    } cases[] = {{10, EffectFilter::wah},
                 {INT32_MAX, EffectFilter::wah},
                 {-1, EffectFilter::lowPass12},
                 {INT32_MIN, EffectFilter::lowPass12}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        FilterRig stored, held;
        stored.setInteger (EffectFilter::modeRow, c.stored);
        held.setInteger (EffectFilter::modeRow, c.heldTo);
        stored.prepare();
        held.prepare();
        const auto a = stored.run (1024, sine (700.0, rate), 3u);
        const auto b = held.run (1024, sine (700.0, rate), 3u);
        EXPECT_EQ (a, b);
    }
}

//==============================================================================
// Both editions list the same rows, and their value paths lead to them.
TEST (EffectFilterTest, BothEditionsListTheSameRows)
{
    using edition_rows::Row;
    using PT = ParameterType;
    using PK = ParameterKind;
    const std::vector<Row> rows = {
        {"Module", nullptr, 0, 0, 0, PT::Text, PK::Internal, 0u, "EffectFilter"},
        {"Bypass", nullptr, 0, 1, 0, PT::Integer, PK::Switch, 0u, "Off|On"},
        {"EffectMods", nullptr, 0, 0, 0, PT::ModuleRef, 0, 0xc0000000u, nullptr, 0},
        {"Mode", nullptr, 0, 9, 0, PT::Integer, 0, 0u, "LP12|LP24|LP+|BP6|HP12|HP+|Comb+|Comb-|SVF|Wah"},
        {"Cutoff", "Hz", 20, 25000, 0.549, PT::Normalized, PK::Frequency},
        {"Resonance", "%", 0, 100, 0, PT::Normalized, PK::Decimals0},
        {"SVF Low/High", "%", -100, 100, 0, PT::Normalized, PK::Decimals0},
        {"SVF Notch/Peak", "%", 0, 100, 1, PT::Normalized, PK::Decimals0},
        {"Smoothing", "ms", 0, 20, 0.25, PT::Normalized, PK::Decimals0},
    };

    for (const auto edition : {Edition::drum, Edition::play})
    {
        SCOPED_TRACE (edition == Edition::play ? "play" : "drum");
        const edition_rows::ScopedEdition scoped (edition);
        EffectFilter filter (nullptr);
        edition_rows::expectRows (filter, rows);
        edition_rows::expectPaths (filter, {{"Cutoff", 4}, {"svf_notch_peak", 7}, {"Smoothing", 8}});
    }
}

// The play edition hears only channels 0 and 1 as signal, filters the pairs the bus flags in each
// block (nothing is remembered, so a pair's ringing is not written once its input stops) and
// marks channels 0 and 1 as written after every block it processes.
TEST (EffectFilterTest, PlayEditionFollowsTheFlagsOfEachBlock)
{
    const auto burst = [] (int c, int64_t i)
    { return (c == 0 || c == 5) && i < 64 ? std::sin (0.7f * static_cast<float> (i)) : 0.0f; };
    const auto onlyFive = [] (int c, int64_t) { return c == 5 ? 0.5f : 0.0f; };

    for (const auto edition : {Edition::drum, Edition::play})
    {
        const bool isPlay = edition == Edition::play;
        SCOPED_TRACE (isPlay ? "play" : "drum");
        const edition_rows::ScopedEdition scoped (edition);

        // Idle, with signal on channel 5 alone: the drum edition wakes and filters it.
        FilterRig idle (8);
        idle.set ({"Mode=LP12", "Cutoff=500"});
        idle.prepare();
        idle.block (64, onlyFive, 1u << 5);
        EXPECT_EQ (idle.testBus.bus.usedMask, 1u << 5);
        EXPECT_EQ (idle.sample (5, 10) == 0.5f, isPlay) << "channel 5 untouched only in the play edition";

        // Channels 0 and 5 sound for a block, then only silence is flagged.
        FilterRig rig (8);
        rig.set ({"Mode=LP12", "Cutoff=500", "Resonance=80"});
        rig.prepare();
        rig.block (64, burst, 1u | (1u << 5));
        EXPECT_NE (rig.sample (5, 10), burst (5, 10)) << "a flagged pair is filtered in both editions";
        rig.block (64, burst, 0u);
        const uint32_t flags = rig.testBus.bus.usedMask;
        EXPECT_EQ ((flags & (1u << 5)) != 0, !isPlay);
        EXPECT_EQ (flags & 3u, isPlay ? 3u : 1u) << "the play edition marks channels 0 and 1";

        for (const int c : {0, 5})
            EXPECT_EQ (std::abs (rig.sample (c, 10)) > 1.0e-4f, !isPlay) << "channel " << c << " rings on";
    }
}

// The play edition's references, where its channel rule changes what a stereo input gives.
TEST (EffectFilterTest, PlayEditionGoldenOutputs)
{
    const edition_rows::ScopedEdition play (Edition::play);
    effect_rig::expectGoldenSettings ({
        {"EffectFilter", "play_lp12_default", {}},
        {"EffectFilter", "play_lp24_reso", {"Mode=LP24", "Cutoff=800", "Resonance=70"}},
    });
}
