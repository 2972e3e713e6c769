#include "filter_test_rig.h"

#include <modules/filter_pole.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace OndrelEngine;
using namespace filter_rig;

namespace
{
using PoleFilterTest = FilterTest;

// The two-pole core is the bilinear transform of 1 / (s² + ks + 1) prewarped at the cutoff, so
// the low-pass gain at its cutoff is exactly 1/k: -6.02 dB with no resonance (k = 2) and +26.02 dB
// at full resonance (k = 0.05), at both ends of the cutoff range. A wrong exponent, scale, prewarp
// or damping law moves these.
TEST_F (PoleFilterTest, LowPassGainAtItsCutoffIsOneOverTheDamping)
{
    struct Case
    {
        double cutoff; // normalised
        double hertz;
        double rate;
        double resonance;
        float resonanceSum;
        double expectedDb;
    } cases[] = {
        {0.0, 20.0, 48000.0, 0.0, 0.0f, -6.0206},
        {0.0, 20.0, 48000.0, 1.0, 0.0f, 26.0206},
        {0.549, 20.0 * std::pow (1250.0, 0.549), 48000.0, 0.0, 0.0f, -6.0206},
        {0.549, 20.0 * std::pow (1250.0, 0.549), 48000.0, 1.0, 0.0f, 26.0206},
        {1.0, 25000.0, 96000.0, 0.0, 0.0f, -6.0206},
        {1.0, 25000.0, 96000.0, 1.0, 0.0f, 26.0206},
        // A resonance modulation beyond either end holds the damping at that end.
        {0.549, 20.0 * std::pow (1250.0, 0.549), 48000.0, 0.5, 0.9f, 26.0206},
        {0.549, 20.0 * std::pow (1250.0, 0.549), 48000.0, 0.5, -0.9f, -6.0206},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.hertz << " Hz at " << c.rate << ", resonance " << c.resonance
                                           << " + " << c.resonanceSum);
        FilterRig rig ("FilterLP12", c.rate);
        rig.set ("Cutoff", c.cutoff);
        rig.set ("Resonance", c.resonance);
        rig.start();
        // The sum is read once a block and then cleared, so it is written before every block.
        const double settle = c.resonance > 0.5 || c.resonanceSum != 0.0f ? 3.0 : 0.5;
        const int frames = static_cast<int> ((settle + 0.25) * c.rate);
        const auto in = sine (c.hertz, c.rate, frames);
        const auto out = rig.run ({in}, 64, [&] (int) { *rig.sum (1) = c.resonanceSum; }).front();

        const int from = static_cast<int> (settle * c.rate);
        const int periods = static_cast<int> (0.25 * c.hertz) > 0 ? static_cast<int> (0.25 * c.hertz) : 1;
        const int window = static_cast<int> (std::round (periods * c.rate / c.hertz));
        double re = 0.0, im = 0.0;

        for (int i = from; i < from + window && i < frames; ++i)
        {
            const double phase = 2.0 * M_PI * c.hertz * i / c.rate;
            re += out[static_cast<size_t> (i)] * std::sin (phase);
            im += out[static_cast<size_t> (i)] * std::cos (phase);
        }

        const double db = 20.0 * std::log10 (2.0 * std::sqrt (re * re + im * im) / window / 0.5);
        EXPECT_NEAR (db, c.expectedDb, 0.1);
    }
}

// The damping law at its ends and beyond them (a modulation may drive the resonance anywhere).
TEST (PoleFilterDamping, HeldBetweenNoPeakAndFullResonance)
{
    struct Case
    {
        float resonance;
        float k;
    } cases[] = {{0.0f, 2.0f},
                 {1.0f, 0.05f},
                 {0.5f, 0.5375f},
                 {-0.5f, 2.0f},
                 {1.5f, 0.05f},
                 {std::numeric_limits<float>::quiet_NaN(), 0.05f},
                 {std::numeric_limits<float>::infinity(), 0.05f},
                 {-std::numeric_limits<float>::infinity(), 2.0f}};

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (twoPoleDamping (c.resonance), c.k) << c.resonance;
}

// Above about 23.5 kHz at 48 kHz the prewarp argument passes 1.54 and the gain stays at tan 1.54:
// the filter stays finite and passes the audio band almost unchanged at the top of its range, also
// for a cutoff pushed far beyond it by modulation or set to NaN.
TEST_F (PoleFilterTest, CutoffAtAndBeyondTheTopStaysFinite)
{
    const float sums[] = {0.0f, 100.0f, std::numeric_limits<float>::quiet_NaN()};
    const char* filterTypes[] = {"FilterLP12", "FilterHP12", "FilterBP6", "FilterLP24",
                                 "FilterLP6",  "FilterHP6",  "FilterMS12"};

    for (const char* type : filterTypes)
    {
        for (float extra : sums)
        {
            SCOPED_TRACE (::testing::Message() << type << " cutoff 1 + " << extra);
            FilterRig rig (type);
            rig.set ("Cutoff", 1.0);
            rig.start();
            const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 1, 4096, 48000.0);
            const auto out = rig.run (noise, 64, [&] (int) { *rig.sum (0) = extra; }).front();
            EXPECT_TRUE (level (out, 0, out.size()).finite);
        }
    }

    FilterRig rig ("FilterLP12");
    rig.set ("Cutoff", 1.0);
    EXPECT_NEAR (gainDb (rig, 1000.0), 0.0, 0.01);
}

// The high-pass output alone ramps its damping: the first block after a start uses the new value
// at once, a later change moves 1/64 of the way per sample, so a 64-sample block reaches it and a
// shorter block ends part of the way (the next block ramps on from there).
TEST_F (PoleFilterTest, HighPassDampingRampsOverSixtyFourSamples)
{
    struct Case
    {
        int blockLength;
        std::vector<float> fractionAfterBlocks; // of the way from the old damping to the new
    } cases[] = {
        {64, {1.0f, 1.0f}},
        {32, {0.5f, 0.75f, 0.875f}},
        {16, {0.25f, 0.4375f, 0.578125f}},
    };

    const float oldK = twoPoleDamping (0.0f); // 2
    const float newK = twoPoleDamping (0.8f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.blockLength);
        FilterRig rig ("FilterHP12");
        rig.start();
        auto& state = rig.state<FilterTwoPole::VoiceState>();
        const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 1, c.blockLength, 48000.0);
        rig.run (noise, c.blockLength);
        EXPECT_FLOAT_EQ (state.previousDamping, oldK) << "the first block jumps";
        EXPECT_NE (state.rampMarker, 0.0f);

        rig.set ("Resonance", 0.8);

        for (size_t b = 0; b < c.fractionAfterBlocks.size(); ++b)
        {
            rig.run (noise, c.blockLength);
            EXPECT_NEAR (state.previousDamping, oldK + (newK - oldK) * c.fractionAfterBlocks[b], 1.0e-5f)
                << b;
        }
    }

    // The output uses the ramp sample by sample: with identical states, the high-pass minus the
    // input plus the low-pass is -k_i times the band-pass.
    FilterRig high ("FilterHP12"), low ("FilterLP12"), band ("FilterBP6");
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 1, 128, 48000.0);

    for (auto* rig : {&high, &low, &band})
        rig->start();

    std::vector<float> outputs[3];
    int index = 0;

    for (auto* rig : {&high, &low, &band})
    {
        outputs[index++] = rig->run (noise, 64,
                                     [&] (int block)
                                     {
                                         if (block == 1)
                                             rig->set ("Resonance", 0.8);
                                     })
                               .front();
    }

    for (int i = 70; i < 128; i += 7)
    {
        const auto n = static_cast<size_t> (i);
        const float k = (noise[0][n] - outputs[0][n] - outputs[1][n]) / outputs[2][n];
        EXPECT_NEAR (k, oldK + (newK - oldK) * static_cast<float> (i - 64) / 64.0f, 2.0e-3f) << i;
    }
}

// One-pole filters ramp their coefficient across each block from the previous block's value, the
// step dividing by the block's own length; the first block after a start jumps. Read back from a
// step input: a_i = (y_i - y_(i-1)) / (x - y_(i-1)) for the low-pass, and for the high-pass from
// its low state l_i = 2 (x - out_i) - l_(i-1).
TEST_F (PoleFilterTest, OnePoleCoefficientRampsAcrossTheBlock)
{
    struct Case
    {
        const char* type;
        FilterOnePole::Response response;
        int blockLength;
    } cases[] = {
        {"FilterLP6", FilterOnePole::Response::lowPass, 64},
        {"FilterLP6", FilterOnePole::Response::lowPass, 16},
        {"FilterLP6", FilterOnePole::Response::lowPass, 7},
        {"FilterHP6", FilterOnePole::Response::highPass, 64},
        {"FilterHP6", FilterOnePole::Response::highPass, 16},
    };

    const double rate = 48000.0;
    const double oldCutoff = 0.2, newCutoff = 0.3;
    const auto coefficientAt = [&] (FilterOnePole::Response response, double position)
    {
        return FilterOnePole::coefficient (response,
                                           static_cast<float> (20.0 * std::pow (1250.0, position) / rate));
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.type << " in blocks of " << c.blockLength);
        FilterRig rig (c.type, rate);
        rig.set ("Cutoff", oldCutoff);
        rig.start();
        const std::vector<std::vector<float>> step (
            1, std::vector<float> (static_cast<size_t> (2 * c.blockLength), 1.0f));
        const auto out = rig.run (step, c.blockLength,
                                  [&] (int block)
                                  {
                                      if (block == 1)
                                          rig.set ("Cutoff", newCutoff);
                                  })
                             .front();

        const float a0 = coefficientAt (c.response, oldCutoff);
        const float a1 = coefficientAt (c.response, newCutoff);
        float previous = 0.0f;

        for (int i = 0; i < 2 * c.blockLength; ++i)
        {
            const float y = c.response == FilterOnePole::Response::lowPass
                                ? out[static_cast<size_t> (i)]
                                : 2.0f * (1.0f - out[static_cast<size_t> (i)]) - previous;
            const float a = (y - previous) / (1.0f - previous);
            const int j = i - c.blockLength;
            const float expected =
                j < 0 ? a0 : a0 + static_cast<float> (j) * (a1 - a0) / static_cast<float> (c.blockLength);
            EXPECT_NEAR (a, expected, 2.0e-4f) << i;
            previous = y;
        }
    }
}

// The one-pole filters are 6 dB per octave, about -3 dB at their cutoff; the one-pole stages of
// FilterLP24 and its core make four poles (24 dB per octave well above the cutoff).
TEST_F (PoleFilterTest, SlopesOfEachResponse)
{
    struct Case
    {
        const char* type;
        double cutoffHz;
        double atCutoffDb;
        double octaveDb; // gain change from 4 to 8 times the cutoff (or from 1/8 to 1/4 for high-passes)
        double tolerance;
    } cases[] = {
        {"FilterLP6", 500.0, -3.0, -6.0, 0.5},    {"FilterHP6", 500.0, -3.0, 6.0, 0.6},
        {"FilterLP12", 500.0, -6.02, -12.0, 0.6}, {"FilterHP12", 500.0, -6.02, 12.0, 0.6},
        {"FilterBP6", 500.0, -6.02, -6.0, 0.6},   {"FilterLP24", 500.0, -12.0, -24.0, 1.2},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        FilterRig rig (c.type);
        rig.set ("Cutoff", cutoffPosition (c.cutoffHz));
        EXPECT_NEAR (gainDb (rig, c.cutoffHz), c.atCutoffDb, c.tolerance);

        const bool highPass = c.octaveDb > 0.0;
        const double lower = highPass ? c.cutoffHz / 8.0 : c.cutoffHz * 4.0;
        const double slope = gainDb (rig, 2.0 * lower) - gainDb (rig, lower);
        EXPECT_NEAR (slope, c.octaveDb, c.tolerance * 2.0);
    }
}

// States that have decayed to 1e-8 or below are stored as exactly 0 at the end of each block.
TEST_F (PoleFilterTest, DecayedStatesBecomeExactlyZero)
{
    for (const char* type : {"FilterLP12", "FilterHP12", "FilterBP6", "FilterLP24", "FilterLP6", "FilterHP6"})
    {
        SCOPED_TRACE (type);
        FilterRig rig (type);
        rig.set ("Cutoff", 0.8);
        rig.start();
        auto input = module_kit::makeInput (module_kit::InputKind::impulse, 2, 48000, 48000.0);
        rig.run (input);

        const int floats = type == std::string ("FilterLP6") || type == std::string ("FilterHP6") ? 2 : 16;
        const int first = type == std::string ("FilterLP6") || type == std::string ("FilterHP6") ? 2 : 4;
        const auto* words = static_cast<const float*> (rig.slot);

        for (int i = first; i < first + floats; ++i)
            EXPECT_EQ (words[i], 0.0f) << "state float " << i;
    }
}

// FilterMS12 filters every channel of the voice with states of its own (a channel is filtered as
// if it were alone), its Mode picks low-pass or high-pass (any other value the high-pass), and its
// Tweak row changes nothing.
TEST_F (PoleFilterTest, SaturatingFilterChannelsModesAndTweak)
{
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 3, 4096, 48000.0);

    auto render = [&] (const std::vector<std::vector<float>>& input, int mode, double tweak)
    {
        FilterRig rig ("FilterMS12");
        rig.set ("Resonance", 0.7);
        rig.set ("Mode", mode);
        rig.set ("Tweak", tweak);
        rig.start();
        return rig.run (input);
    };

    const auto together = render (noise, 0, 0.0);

    for (size_t c = 0; c < 3; ++c)
    {
        EXPECT_EQ (render ({noise[c]}, 0, 0.0).front(), together[c]) << c;
        EXPECT_NE (together[c], noise[c]) << c;
    }

    EXPECT_EQ (render (noise, 0, 1.0), together);
    EXPECT_EQ (render (noise, 7, 0.0), render (noise, 1, 0.0));

    FilterRig low ("FilterMS12"), high ("FilterMS12");
    high.set ("Mode", 1);
    EXPECT_NEAR (gainDb (low, 50.0), 0.0, 1.0); // the saturator compresses a little at 0.5
    EXPECT_LT (gainDb (low, 16000.0), -20.0);
    EXPECT_LT (gainDb (high, 50.0), -20.0);
    EXPECT_GT (gainDb (high, 16000.0), -1.0);
}

// The saturator is twice the input clipped to ±1, shaped: small inputs pass with unit gain and the
// output never exceeds 0.666 in magnitude, so the feedback path cannot run away.
TEST (PoleFilterSaturator, UnitGainWhenSmallAndBounded)
{
    EXPECT_NEAR (FilterMS12::saturate (0.001f), 0.001f, 1.0e-6f);
    EXPECT_FLOAT_EQ (FilterMS12::saturate (1.0f), 0.666f);
    EXPECT_FLOAT_EQ (FilterMS12::saturate (-1.0e3f), -0.666f);
    EXPECT_FLOAT_EQ (FilterMS12::saturate (0.0f), 0.0f);
}
} // namespace
