// The super oscillator: its detune ratios, the spread of the stack, band-limiting against a naive
// saw, the gain laws, the phase relation a new voice takes over, counts beyond 1..7, bypass, and
// the play edition's random starts, and its reference outputs.

#include "golden.h"
#include "oscillator_voice.h"

#include <engine/edition.h>
#include <engine/random.h>
#include <modules/filter_super_osc.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

using namespace OndrelEngine;
using namespace oscillator_test;

namespace
{
constexpr double twoPi = 6.283185307179586;

/** The energy of bin `bin` of the 1 Hz spectrum of a one-second signal (one-sided: DC and
    Nyquist once, the others twice), by a direct sum at that bin. */
double binEnergy (const std::vector<float>& x, int bin)
{
    const auto n = static_cast<double> (x.size());
    double re = 0.0, im = 0.0;

    for (size_t t = 0; t < x.size(); ++t)
    {
        const double angle = twoPi * bin * static_cast<double> (t) / n;
        re += x[t] * std::cos (angle);
        im -= x[t] * std::sin (angle);
    }

    const bool edge = bin == 0 || 2 * bin == static_cast<int> (x.size());
    return (edge ? 1.0 : 2.0) * (re * re + im * im) / n;
}

/** A periodic signal of period `period` samples at 48 kHz: the energy of its bins that are not
    multiples of `fundamental` Hz (aliases), below `limit` Hz; with no limit, over the whole band
    (the total less the harmonics, which is Parseval's rule). */
double aliasEnergy (const std::vector<float>& x, int period, int fundamental, int limit = 0)
{
    const int spacing = static_cast<int> (x.size()) / period;
    double aliases = 0.0, harmonics = 0.0, total = 0.0;

    for (float v : x)
        total += static_cast<double> (v) * v;

    for (int bin = 0; bin <= static_cast<int> (x.size()) / 2; bin += spacing)
    {
        if (bin % fundamental == 0)
            harmonics += binEnergy (x, bin);
        else if (limit > 0 && bin < limit)
            aliases += binEnergy (x, bin);
    }

    return limit > 0 ? aliases : std::max (0.0, total - harmonics);
}
} // namespace

TEST (FilterSuperOscTest, DetuneRatiosFollowTheCountAndKeepTheRest)
{
    FilterSuperOsc osc (nullptr);
    ASSERT_EQ (countModulationTargets (FilterSuperOsc::table), FilterSuperOsc::numTargets);

    struct Case
    {
        int count;
        std::vector<float> ratios; // all seven after setting the count
    } cases[] = {
        {7, {1.0f, 0.9923f, 1.011f, 1.0f, 0.9941f, 1.0037038f, 1.0f}},
        {3, {0.9935f, 1.0065426f, 1.011f, 1.0f, 0.9941f, 1.0037038f, 1.0f}},
        {5, {0.9923f, 1.011f, 0.9941f, 1.0017203f, 0.9941f, 1.0037038f, 1.0f}},
        {2, {1.0f, 1.011f, 0.9941f, 1.0017203f, 0.9941f, 1.0037038f, 1.0f}},
        // Counts beyond 1..7 set the ratios of the nearest count.
        {0, {1.0f, 1.011f, 0.9941f, 1.0017203f, 0.9941f, 1.0037038f, 1.0f}},
        {INT_MAX, {1.0f, 0.9923f, 1.011f, 1.0f, 0.9941f, 1.0037038f, 1.0f}},
    };

    for (const auto& c : cases)
    {
        setRow (osc, "Oscillators", c.count);
        EXPECT_EQ (std::vector<float> (osc.ratios, osc.ratios + 7), c.ratios) << c.count;
    }
}

TEST (FilterSuperOscTest, TheStackSpreadsAroundThePitchByDetuneAndRatios)
{
    const float f0 = 261.6255653f / 48000.0f;
    const float semitone = 0.9438743f; // 2^(-1/12)

    struct Case
    {
        int count;
        double detune;
        std::vector<float> increments; // relative to the pitch's
    } cases[] = {
        {1, 1.0, {1.0f}},
        {3, 0.0, {1.0f, 0.9935f, 0.9935f * 1.0065426f}},
        {2, 1.0, {1.0f / semitone, semitone}},
        {7,
         1.0,
         {std::pow (semitone, -6.0f), std::pow (semitone, -4.0f), std::pow (semitone, -2.0f) * 0.9923f,
          0.9923f * 1.011f, std::pow (semitone, 2.0f) * 0.9923f * 1.011f,
          std::pow (semitone, 4.0f) * 0.9923f * 1.011f * 0.9941f,
          std::pow (semitone, 6.0f) * 0.9923f * 1.011f * 0.9941f * 1.0037038f}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.count << " saws, detune " << c.detune);
        FilterSuperOsc osc (nullptr);
        setRow (osc, "Oscillators", c.count);
        setRow (osc, "Detune", c.detune);
        OscillatorVoice voice;
        voice.start (osc);
        voice.render (0);
        auto& state = voice.state<FilterSuperOsc::VoiceData>();
        std::vector<float> before (state.phases, state.phases + 7);
        voice.render (1);

        for (size_t i = 0; i < c.increments.size(); ++i)
        {
            const float moved = state.phases[i] - before[i];
            EXPECT_NEAR (moved < 0.0f ? moved + 1.0f : moved, c.increments[i] * f0, 2.0e-6f) << "saw " << i;
        }
    }
}

TEST (FilterSuperOscTest, OneSawIsBandLimitedFarBeyondANaiveSaw)
{
    // 5 kHz at 48 kHz: 5,000 whole cycles in one second, so harmonics fall on multiples of
    // 5 kHz and everything else in the spectrum is aliasing.
    constexpr int rate = 48000;
    constexpr int hertz = 5000;
    FilterSuperOsc osc (nullptr);
    setRow (osc, "Oscillators", 1);
    setRow (osc, "Mix", 1.0);
    OscillatorVoice voice;
    voice.start (osc, pitchFor (hertz));
    const auto limited = voice.render (rate)[0];

    std::vector<float> naive (rate);
    double phase = 0.0;

    for (auto& x : naive)
    {
        x = static_cast<float> (phase - 0.5);
        phase = std::fmod (phase + static_cast<double> (hertz) / rate, 1.0);
    }

    // Both repeat every 48 samples (five cycles), so their spectra lie on multiples of 1 kHz.
    const double decibels[] = {
        10.0 * std::log10 (aliasEnergy (naive, 48, hertz, 15000) / aliasEnergy (limited, 48, hertz, 15000)),
        10.0 * std::log10 (aliasEnergy (naive, 48, hertz) / aliasEnergy (limited, 48, hertz)),
    };
    EXPECT_GE (decibels[0], 20.0) << "aliases below 15 kHz, beneath the naive saw's";
    // The three-sample wrap correction does little for partials just above half the rate, so over
    // the whole band the aliases stay about 11 dB below the naive saw's, no further.
    EXPECT_GE (decibels[1], 10.0) << "aliases over the whole band";
}

TEST (FilterSuperOscTest, MixAndSubAreSquaredAndRampOverSixtyFourSamples)
{
    auto rmsOf = [] (double mix, double sub, int frames, int from)
    {
        FilterSuperOsc osc (nullptr);
        setRow (osc, "Oscillators", 1);
        setRow (osc, "Mix", mix);
        setRow (osc, "Sub", sub);
        OscillatorVoice voice;
        resetEngineRandom();
        voice.start (osc, pitchFor (480.0));
        const auto out = voice.render (frames)[0];
        double sum = 0.0;

        for (int i = from; i < frames; ++i)
            sum += static_cast<double> (out[static_cast<size_t> (i)]) * out[static_cast<size_t> (i)];

        return std::sqrt (sum / (frames - from));
    };

    const double full = rmsOf (1.0, 0.0, 4800, 0);
    EXPECT_NEAR (full, 0.5 / std::sqrt (3.0), 0.01) << "a saw of ±0.5";
    EXPECT_NEAR (rmsOf (0.5, 0.0, 4800, 0) / full, 0.25, 0.005) << "Mix 50 % is a quarter";
    EXPECT_NEAR (rmsOf (0.0, 1.0, 4800, 0), 0.25, 0.01) << "the sub square alone: ±0.25";
    EXPECT_EQ (rmsOf (0.0, 0.0, 4800, 0), 0.0);

    // A change of Mix between blocks ramps: the first sample of the next block keeps the old gain.
    FilterSuperOsc osc (nullptr);
    setRow (osc, "Oscillators", 1);
    setRow (osc, "Mix", 1.0);
    OscillatorVoice voice;
    voice.start (osc, pitchFor (480.0));
    voice.render (64);
    setRow (osc, "Mix", 0.0);
    voice.render (1);
    EXPECT_NEAR (voice.state<FilterSuperOsc::VoiceData>().mixGain, 63.0f / 64.0f, 1.0e-6f);
}

TEST (FilterSuperOscTest, ANewVoiceRepeatsThePhaseRelationOfTheLastRenderedVoice)
{
    FilterSuperOsc osc (nullptr);
    setRow (osc, "Oscillators", 7);
    setRow (osc, "Detune", 0.5);
    OscillatorVoice first, second;
    first.start (osc, 0.3f);
    EXPECT_FLOAT_EQ (osc.relation, 0.33f) << "what prepare starts from";
    first.render (777);
    const float relation = osc.relation;
    auto& a = first.state<FilterSuperOsc::VoiceData>();
    EXPECT_FLOAT_EQ (relation, a.phases[0] - a.phases[1]);

    second.context.sampleRate = first.context.sampleRate;
    second.osc = &osc;
    second.restart (-0.7f);
    second.render (0);
    auto& b = second.state<FilterSuperOsc::VoiceData>();
    const float kept = std::remainder (b.phases[0] - b.phases[1] - relation, 1.0f);
    EXPECT_NEAR (kept, 0.0f, 1.0e-6f);
}

TEST (FilterSuperOscTest, BypassRendersNothingAndKeepsTheGains)
{
    FilterSuperOsc osc (nullptr);
    OscillatorVoice voice;
    voice.start (osc);
    voice.render (64);
    const float gain = voice.state<FilterSuperOsc::VoiceData>().mixGain;
    setRow (osc, "Bypass", 1);
    *osc.getModulationDestination (voice.slot, FilterSuperOsc::mixTarget) = 3.0f;
    *osc.getModulationDestination (voice.slot, FilterSuperOsc::tuneTarget) = 3.0f;
    const std::vector<std::vector<float>> input = {std::vector<float> (64, 0.5f)};
    EXPECT_EQ (voice.render (64, input), input);
    EXPECT_EQ (*osc.getModulationDestination (voice.slot, FilterSuperOsc::mixTarget), 1.0f);
    EXPECT_EQ (*osc.getModulationDestination (voice.slot, FilterSuperOsc::tuneTarget), 0.0f);
    EXPECT_EQ (voice.state<FilterSuperOsc::VoiceData>().mixGain, gain);
}

TEST (FilterSuperOscTest, ReferenceOutputs)
{
    struct Setting
    {
        const char* name;
        std::vector<std::pair<const char*, double>> rows;
        bool play = false; // the play edition
    } settings[] = {
        {"defaults", {}},
        {"seven_wide", {{"Oscillators", 7}, {"Detune", 1.0}, {"Sub", 0.5}, {"Mix", 0.7}}},
        {"play_seven_wide", {{"Oscillators", 7}, {"Detune", 1.0}, {"Sub", 0.5}, {"Mix", 0.7}}, true},
    };

    for (const auto& setting : settings)
    {
        for (const auto& input : module_kit::goldenInputs)
        {
            SCOPED_TRACE (testing::Message() << setting.name << " " << input.name);
            const auto audio =
                module_kit::makeInput (input.kind, 1, module_kit::goldenFrames, module_kit::goldenRate);
            setEdition (setting.play ? Edition::play : Edition::drum);
            FilterSuperOsc osc (nullptr);
            setEdition (Edition::drum);

            for (const auto& row : setting.rows)
                setRow (osc, row.first, row.second);

            OscillatorVoice voice (module_kit::goldenRate);
            resetEngineRandom();
            voice.start (osc);
            module_kit::expectGolden (std::string ("filter_super_osc/") + setting.name + "_" + input.name,
                                      voice.render (module_kit::goldenFrames, audio));
        }
    }
}

// The play edition draws the start phases (saws 1 to 6, then saw 0 without detune) and the sub
// states from the 15-bit generator, a draw of 0..32767 scaled by 1/32767, and leaves the engine's
// generator alone; its rows are the drum edition's.
TEST (FilterSuperOscTest, PlayEditionDrawsItsStartsFromTheFifteenBitGenerator)
{
    resetEngineRandom();
    const uint32_t firstEngineDraw = drawEngineRandom();
    resetEngineRandom();
    int32_t draws[8];

    for (auto& d : draws)
        d = drawRandom15();

    setEdition (Edition::play);
    FilterSuperOsc osc (nullptr);
    setEdition (Edition::drum);
    EXPECT_EQ (osc.parameters, FilterSuperOsc::table);
    setRow (osc, "Oscillators", 7);
    setRow (osc, "Detune", 0.0);
    OscillatorVoice voice;
    resetEngineRandom();
    voice.start (osc);
    voice.render (0);
    const auto& state = voice.state<FilterSuperOsc::VoiceData>();

    for (int i = 1; i < 7; ++i)
        EXPECT_FLOAT_EQ (state.phases[i], static_cast<float> (draws[i - 1]) / 32767.0f - 0.5f) << "saw " << i;

    EXPECT_FLOAT_EQ (state.phases[0], static_cast<float> (draws[6]) / 32767.0f - 0.5f);
    EXPECT_EQ (state.subBits, static_cast<uint32_t> (draws[7]));
    EXPECT_EQ (drawEngineRandom(), firstEngineDraw);
}
