// The FM oscillator: its rows and derived values, the default sine, damping of the modulators
// above the damping note, feedback that does not follow operator 4's level, wave data and the
// waves an operator may read, bypass, and its reference outputs.

#include "golden.h"
#include "oscillator_voice.h"

#include <engine/random.h>
#include <modules/filter_fm_osc.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace OndrelEngine;
using namespace oscillator_test;

namespace
{
/** Renders one second of one voice of `osc` at `pitch`. */
std::vector<float> play (FilterFMOsc& osc, float pitch, int frames = 48000, OscillatorVoice* into = nullptr)
{
    OscillatorVoice own;
    // A caller passes its own voice when the oscillator needs something prepared in it, such as a
    // wavetable in the voice's host. Otherwise a local voice is used, whose host has had no
    // wavetable added. The voice is started again in both cases.
    auto& voice = into != nullptr ? *into : own;
    voice.start (osc, pitch);
    return voice.render (frames)[0];
}
} // namespace

TEST (FilterFMOscTest, RowsTargetsAndDerivedValues)
{
    FilterFMOsc osc (nullptr);
    EXPECT_STREQ (osc.getText (0), "FilterFMOsc");
    // ASSERT is needed because the loop below uses the target number to index both the table and
    // the list of nine names.
    ASSERT_EQ (countModulationTargets (FilterFMOsc::table), FilterFMOsc::numTargets);

    const char* targets[] = {"Tune",      "Op1 Level", "Op2 Ratio", "Op2 Level",  "Op3 Ratio",
                             "Op3 Level", "Op4 Ratio", "Op4 Level", "Start Phase"};

    for (int32_t t = 0; t < FilterFMOsc::numTargets; ++t)
    {
        const auto& row = FilterFMOsc::table[modulationTargetRow (FilterFMOsc::table, t)];
        EXPECT_STREQ (row.name, targets[t]);
        // The flag must be present on the four Level targets and absent from the rest. The bypass
        // test depends on the same split: flagged sums rest at 1, the others at 0.
        EXPECT_EQ ((row.flags & ParameterFlags::Modulated) != 0,
                   std::string (row.name).find ("Level") != std::string::npos)
            << row.name;
    }

    EXPECT_NEAR (osc.dampingRatio, 16.0f, 1.0e-4f) << "note 72 is 16 times 32.703 Hz";
    // The gains follow 223.494 * level³: 0.6935³ is about 0.3335, which gives 74.54. Operator 2
    // starts at 0, so by default it adds nothing.
    EXPECT_NEAR (osc.gain[0], 74.54f, 0.01f) << "0.6935 is about 0 dB";
    EXPECT_EQ (osc.gain[1], 0.0f);

    struct Case
    {
        const char* row;
        double value;
        int op;
        float gain;  // NaN: not checked
        float shape; // NaN: not checked
    };
    // NaN marks a column that a case leaves out. It has to be tested with isnan, since NaN
    // compares unequal even to itself.
    const float unchecked = std::numeric_limits<float>::quiet_NaN();
    // The cases run in order on one oscillator, so a setting stays in force for the next case. Op3
    // = 0 therefore has to silence an operator whose level is still 1. A NaN level gives gain 0
    // and a huge one is held at 1. Waves are held between 1 and 100, so 999 gives the shape of 100
    // and -1000000 that of 1.
    const Case cases[] = {
        {"Op2 Level", 1.0, 1, 223.494f, unchecked},
        {"Op2 Level", std::numeric_limits<double>::quiet_NaN(), 1, 0.0f, unchecked},
        {"Op2 Level", 1.0e300, 1, 223.494f, unchecked},
        {"Op3 Level", 1.0, 2, 223.494f, unchecked},
        {"Op3", 0, 2, 0.0f, unchecked},
        {"Op1 Wave", 1, 0, unchecked, -0.5523688f},
        {"Op1 Wave", 50, 0, unchecked, -0.6773188f},
        {"Op1 Wave", 100, 0, unchecked, -1.0523188f},
        {"Op1 Wave", 999, 0, unchecked, -1.0523188f},
        {"Op1 Wave", -1000000, 0, unchecked, -0.5523688f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.row << " = " << c.value);
        // The derived gain and shape are read straight after the row is set, with no voice
        // started, so they must be updated by the change itself.
        setRow (osc, c.row, c.value);

        if (!std::isnan (c.gain))
        {
            EXPECT_NEAR (osc.gain[c.op], c.gain, 1.0e-3f);
        }

        if (!std::isnan (c.shape))
        {
            EXPECT_NEAR (osc.shape[c.op], c.shape, 1.0e-6f);
        }
    }
}

TEST (FilterFMOscTest, DefaultsPlayASineOfGainOneAtTheVoicesPitchStartingAtZero)
{
    // Pitch counts octaves from 261.63 Hz: 1 doubles it to 523.25 Hz and 3 gives eight times as
    // much, 2093 Hz.
    struct Case
    {
        float pitch;
        double hertz;
    } cases[] = {{0.0f, 261.63}, {1.0f, 523.25}, {3.0f, 2093.0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pitch);
        FilterFMOsc osc (nullptr);
        const auto out = play (osc, c.pitch);
        EXPECT_EQ (out[0], 0.0f);
        // One second is rendered, so the number of rising zero crossings can be compared directly
        // with the frequency. The tolerance of 1 covers a cycle cut off at the end.
        EXPECT_NEAR (risingCrossings (out), c.hertz, 1.0);
    }

    // The peak is the polynomial's, which the 30 Hz DC blocker lifts by at most half its
    // coefficient (0.2 %).
    FilterFMOsc osc (nullptr);
    // The accepted range is 1.0003 to 1.0029. It holds both the bare peak of 1.0006 and the same
    // peak raised by 0.2 %, about 1.0026.
    EXPECT_NEAR (peakOf (play (osc, 3.0f), 4800), 1.0006f + 0.001f, 0.0013f);
}

TEST (FilterFMOscTest, ModulatorsAreDampedAboveTheDampingNoteAndOperatorOneIsNot)
{
    // HF Damping 72 is 523.25 Hz: an octave above it the modulator's gain halves.
    struct Case
    {
        const char* what;
        // When false, the oscillator keeps its defaults and operator 1 is what sounds.
        bool modulator;
        float pitch;
        float peak;
    } cases[] = {
        {"modulator below the note", true, 0.5f, 1.0006f},
        {"modulator at the note", true, 1.0f, 1.0006f},
        {"modulator an octave above", true, 2.0f, 0.5003f},
        {"modulator two octaves above", true, 3.0f, 0.25015f},
        {"operator 1 an octave above", false, 2.0f, 1.0006f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FilterFMOsc osc (nullptr);

        // Silences operator 1 and sends operator 2 straight to the output, so its damped gain can
        // be read from the peak. The level 0.6935 gives an undamped peak of 1.0006, which falls to
        // 0.5003 one octave above the note and 0.25015 two octaves above.
        if (c.modulator)
        {
            setRow (osc, "Op1 Level", 0.0);
            setRow (osc, "Op2 Level", 0.6935);
            setRow (osc, "Op2 Dest", 0);
        }

        EXPECT_NEAR (peakOf (play (osc, c.pitch), 24000), c.peak, 0.01f * c.peak);
    }
}

TEST (FilterFMOscTest, FeedbackDepthDoesNotFollowOperatorFoursLevel)
{
    // Operator 4 is heard alone and directly, at pitch 1, the default damping note, where a
    // modulator is not yet reduced. Dividing by the gain its level produces leaves the bare
    // waveform, so any remaining difference between two levels comes from the feedback.
    auto shapeAt = [] (double level, double feedback)
    {
        FilterFMOsc osc (nullptr);
        setRow (osc, "Op1", 0);
        setRow (osc, "Op4 Dest", 0);
        setRow (osc, "Op4 Level", level);
        setRow (osc, "Op4 Feedback", feedback);
        auto out = play (osc, 1.0f, 4096);
        // This repeats the cubic level law: level 0.3 gives about 6.03 and 0.9 about 162.9, so
        // without the division the two waves would differ by a factor of 27.
        const float gain = 223.494f * static_cast<float> (level * level * level);

        for (auto& x : out)
            x /= gain;

        return out;
    };

    const auto quiet = shapeAt (0.3, 30.0);
    const auto loud = shapeAt (0.9, 30.0);
    const auto plain = shapeAt (0.9, 0.0);
    float sameShape = 0.0f, fromPlain = 0.0f;

    for (size_t i = 0; i < quiet.size(); ++i)
    {
        // Keeps the largest difference at any single sample, so a short local bend counts as much
        // as a long one.
        sameShape = std::max (sameShape, std::abs (quiet[i] - loud[i]));
        fromPlain = std::max (fromPlain, std::abs (plain[i] - loud[i]));
    }

    // The normalised wave peaks at 0.0134; rounding alone separates the two by far less.
    EXPECT_LT (sameShape, 1.0e-3f) << "the same feedback at two levels bends the wave alike";
    // Without this check the one above would also pass if feedback had no effect at all. The bound
    // is more than a third of the normalised peak.
    EXPECT_GT (fromPlain, 5.0e-3f) << "and it does bend it";
}

TEST (FilterFMOscTest, OperatorsReadWavesOfTheSelectedWavetableWithinItsCount)
{
    // The voice's host gets one wavetable, number 0, with four waves. The voice is handed to play,
    // because a local voice there would have no wavetable to read.
    auto render = [] (double wavetable, double op1Wave)
    {
        OscillatorVoice voice;
        voice.host.add(); // saw, square, triangle, sine
        FilterFMOsc osc (nullptr);
        setRow (osc, "Wavetable", wavetable);
        setRow (osc, "Op1 Wave", op1Wave);
        return play (osc, 0.0f, 2048, &voice);
    };

    const auto sine = render (0, 4);
    // A sampled sine of the default table's level (0.4066) at gain 3 × 0.6935³ = 1.0006.
    EXPECT_NEAR (peakOf (sine), 0.4066f * 1.0006f, 0.01f);
    // Wave 1 must sound different from wave 4, otherwise the comparisons below would hold even if
    // the wave row were ignored.
    EXPECT_NE (render (0, 1), sine);

    struct Case
    {
        const char* what;
        double wavetable, wave, sameAsWave;
    } cases[] = {
        {"a wave beyond the count reads the last", 0, 999, 4},
        {"a wave below 1 reads the first", 0, 0, 1},
        {"a very negative wave reads the first", 0, -2000000000.0, 1},
    };

    for (const auto& c : cases)
        EXPECT_EQ (render (c.wavetable, c.wave), render (c.wavetable, c.sameAsWave)) << c.what;

    // Without a wavetable of that number the operators are the polynomials.
    FilterFMOsc polynomial (nullptr);
    // Op1 Wave also shapes the polynomial, so it is set to 4 here to match the renders below.
    setRow (polynomial, "Op1 Wave", 4);
    const auto plain = play (polynomial, 0.0f, 2048);

    // Wavetable 0 is the one that exists, so -1 and 1 are its nearest invalid neighbours, and the
    // other two values lie far outside the range. All must give exactly the polynomial's samples.
    for (double wavetable : {-1.0, 1.0, 999.0, -2000000000.0})
        EXPECT_EQ (render (wavetable, 4), plain) << wavetable;
}

TEST (FilterFMOscTest, AVoiceMovesOnToRebuiltWavesAndFadesItsOperatorsIn)
{
    OscillatorVoice voice;
    auto& wavetable = voice.host.add();
    FilterFMOsc osc (nullptr);
    setRow (osc, "Wavetable", 0);
    voice.start (osc);
    // The voice must have rendered from the first tables before they are replaced, otherwise there
    // would be no change to notice.
    voice.render (64);
    // This is a reference to the voice's live state, so state.waves shows the new pointer after
    // the next render without being fetched again.
    auto& state = voice.state<FilterFMOsc::VoiceData>();
    const auto* first = wavetable.getTables();
    ASSERT_EQ (state.waves, first);

    // Twice the harmonics need a larger block: the old one is marked, the voice moves on.
    WavetableHost::set (wavetable, 0, 64);
    WavetableHost::set (wavetable, 1, 4);
    WavetableHost::set (wavetable, 2, 13317);
    ASSERT_TRUE (wavetable.build (nullptr));
    // The new tables must lie at a new address, since the voice's move is checked by comparing
    // pointers.
    ASSERT_NE (wavetable.getTables(), first);
    const auto out = voice.render (64)[0];
    EXPECT_EQ (state.waves, wavetable.getTables());
    const std::vector<float> firstFour (out.begin(), out.begin() + 4);
    // The first four samples must stay below a quarter of the peak of all 64. Carrying on at full
    // level with the new waves could start with a jump.
    EXPECT_LT (peakOf (firstFour), 0.25f * peakOf (out)) << "the operators fade in again from silence";
}

TEST (FilterFMOscTest, BypassRendersNothingAndPutsTheSumsBack)
{
    OscillatorVoice voice;
    FilterFMOsc osc (nullptr);
    voice.start (osc);
    setRow (osc, "Bypass", 1);

    // 0.7 is neither of the two resting values, so a sum that is not put back shows up whichever
    // kind it is.
    for (int32_t t = 0; t < FilterFMOsc::numTargets; ++t)
        *osc.getModulationDestination (voice.slot, t) = 0.7f;

    const std::vector<std::vector<float>> input = {std::vector<float> (64, 0.25f)};
    // The input is a constant 0.25, so anything the oscillator added or replaced would show as a
    // difference.
    EXPECT_EQ (voice.render (64, input), input);

    for (int32_t t = 0; t < FilterFMOsc::numTargets; ++t)
    {
        const auto& row = FilterFMOsc::table[modulationTargetRow (FilterFMOsc::table, t)];
        // Not all sums go back to 0: those whose row carries the Modulated flag, the four levels,
        // return to 1.
        EXPECT_EQ (*osc.getModulationDestination (voice.slot, t),
                   (row.flags & ParameterFlags::Modulated) != 0 ? 1.0f : 0.0f)
            << row.name;
    }
}

TEST (FilterFMOscTest, ReferenceOutputs)
{
    struct Setting
    {
        const char* name;
        std::vector<std::pair<const char*, double>> rows;
    } settings[] = {
        {"defaults", {}},
        {"stack",
         {{"Op2 Level", 0.8},
          {"Op2 Ratio", 2.0},
          {"Op3 Level", 0.6},
          {"Op3 Dest", 2},
          {"Op4 Level", 0.5},
          {"Op4 Feedback", 40.0},
          {"Start Phase", 0.5}}},
    };

    for (const auto& setting : settings)
    {
        for (const auto& input : module_kit::goldenInputs)
        {
            SCOPED_TRACE (testing::Message() << setting.name << " " << input.name);
            const auto audio =
                module_kit::makeInput (input.kind, 1, module_kit::goldenFrames, module_kit::goldenRate);
            FilterFMOsc osc (nullptr);

            for (const auto& row : setting.rows)
                setRow (osc, row.first, row.second);

            OscillatorVoice voice (module_kit::goldenRate);
            // The engine's random generator is put back before the voice starts, so random values
            // drawn from then on are the same in each run and do not depend on earlier tests or
            // cases.
            resetEngineRandom();
            voice.start (osc);
            module_kit::expectGolden (std::string ("filter_fm_osc/") + setting.name + "_" + input.name,
                                      voice.render (module_kit::goldenFrames, audio));
        }
    }
}
