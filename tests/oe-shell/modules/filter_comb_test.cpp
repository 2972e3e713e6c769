#include "filter_voice_rig.h"
#include "golden.h"

#include <modules/filter_comb.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace OndrelEngine;
using namespace voice_rig;

namespace
{
/** A comb that adds one echo of its input: no feedback, no damping, the whole wet signal. */
void setSingleEcho (FilterComb& comb)
{
    setRow (comb, "Feedback", 0.5);
    setRow (comb, "Damping", 1.0);
    setRow (comb, "Mix", 1.0);
}

// The echo of an impulse lies one period after it: 1.017 × fs/30 samples at Tune 0, shorter by the
// tuning and the voice's pitch. The whole samples, the damping stage and the allpass share it, so
// the echo's centre is the period whatever the damping. At high sample rates a low Tune would need
// more than the line holds: the delay is held to the line (6,400 stereo or 12,800 mono frames plus
// the allpass's part) instead of reading samples just written.
TEST (FilterComb, TheEchoLiesOnePeriodLaterAndTheDelayIsHeldToTheLine)
{
    struct Case
    {
        double rate;
        double tune;
        int keytrack;
        float pitch;
        double damping;
        int channels;
        double period;
    } cases[] = {
        {48000.0, 0.0, 0, 0.0f, 1.0, 2, 1.017 * 1600.0},
        {48000.0, 0.0, 1, 1.0f, 1.0, 2, (0.017 * 0.5 + 1.0) * 0.5 * 1600.0},
        {48000.0, 0.0, 1, -1.0f, 1.0, 1, 1.017 * 1600.0}, // never below 30 Hz
        {44100.0, 0.3728118, 0, 0.0f, 1.0, 2, 0.0},       // 261.6 Hz, computed below
        {44100.0, 0.0, 0, 0.0f, 0.6, 1, 1.017 * 1470.0},
        {96000.0, 0.2, 0, 0.0f, 0.8, 2, 0.0},
        {384000.0, 0.0, 0, 0.0f, 1.0, 2, 6400.62},
        {384000.0, 0.0, 0, 0.0f, 1.0, 1, 12800.62},
        {192000.0, 0.0, 0, 0.0f, 1.0, 2, 6400.62},
        {176400.0, 0.0, 0, 0.0f, 1.0, 2, 1.017 * 5880.0},
    };

    for (const auto& c : cases)
    {
        double period = c.period;

        if (period == 0.0)
        {
            const double g = std::exp (-5.809143 * c.tune);
            period = (0.017 * g + 1.0) * g * (c.rate / 30.0);
        }

        SCOPED_TRACE (std::to_string (c.rate) + " Hz, Tune " + std::to_string (c.tune) + ", pitch " +
                      std::to_string (c.pitch) + ", " + std::to_string (c.channels) + " channels");
        FilterComb comb (nullptr);
        setSingleEcho (comb);
        setRow (comb, "Tune", c.tune);
        setRow (comb, "Keytrack", c.keytrack);
        setRow (comb, "Damping", c.damping);
        VoiceRig rig (comb, c.rate, -1, c.pitch);
        const int frames = static_cast<int> (period) + 4096;
        const auto output = rig.run (impulse (frames, c.channels));

        for (int ch = 0; ch < c.channels; ++ch)
        {
            EXPECT_EQ (output[static_cast<size_t> (ch)][0], 1.0f);
            // Around the echo only: the line's denormal offset adds a constant 1e-8 after it.
            const int from = static_cast<int> (period) - 64;
            const int to = static_cast<int> (period) + 64;
            EXPECT_NEAR (sumOf (output[static_cast<size_t> (ch)], 1, frames), 1.0, 1.0e-3);
            EXPECT_NEAR (sumOf (output[static_cast<size_t> (ch)], from, to), 1.0, 1.0e-5);
            EXPECT_NEAR (centreOf (output[static_cast<size_t> (ch)], from, to), period, 0.01);
        }
    }
}

// The feedback gain is 2 × Feedback − 1 (a little above unity at the ends): each echo is the last
// one times it, negative below 50 % (the comb sounding an octave lower), none at 50 %. The echoes
// pass the allpass once more each time, which keeps their energy; the DC blocker takes their mean.
TEST (FilterComb, EachEchoIsTheLastOneTimesTheFeedbackGain)
{
    const double T = 1.0 / 48000.0;
    const double feedbacks[] = {0.0, 0.25, 0.5, 0.75, 0.9, 1.0};
    const int period = 160; // Tune gives 300 Hz at 48 kHz

    auto echo = [] (const std::vector<float>& signal, int centre)
    {
        double energy = 0.0;

        for (int i = centre - 20; i < centre + 20; ++i)
            energy += static_cast<double> (signal[static_cast<size_t> (i)]) * signal[static_cast<size_t> (i)];

        return std::copysign (std::sqrt (energy), sumOf (signal, centre - 20, centre + 20));
    };

    for (double feedback : feedbacks)
    {
        SCOPED_TRACE ("Feedback " + std::to_string (feedback));
        FilterComb comb (nullptr);
        setSingleEcho (comb);
        setRow (comb, "Tune", std::log (300.0 / 30.0) / std::log (10000.0 / 30.0));
        setRow (comb, "Feedback", feedback);
        VoiceRig rig (comb);
        const auto output = rig.run (impulse (8 * period, 2));
        const double gain = (2.0 * feedback - 1.0) * (1.0 + 10.0 * T);
        const double first = echo (output[0], period);
        EXPECT_NEAR (first, 1.0, 1.0e-3);

        if (feedback == 0.5)
        {
            EXPECT_NEAR (echo (output[0], 2 * period), 0.0, 1.0e-6);
            continue;
        }

        EXPECT_NEAR (echo (output[0], 2 * period) / first, gain, 2.0e-3);
        EXPECT_NEAR (echo (output[0], 3 * period) / first, gain * gain, 3.0e-3);
    }
}

// "Mix" sets the wet gain λ = 4·A·|A| with A = Mix − 0.5; "Post" keeps the dry signal whole,
// "Pre" scales the comb's input and the dry signal by 1 − |λ|.
TEST (FilterComb, MixAndMixModeSetTheDryAndWetGains)
{
    struct Case
    {
        double mix;
        int mode;
        double direct, echo;
    } cases[] = {
        {1.0, 1, 1.0, 1.0},    {0.5, 1, 1.0, 0.0},      {0.0, 1, 1.0, -1.0}, {0.75, 1, 1.0, 0.25},
        {0.25, 1, 1.0, -0.25}, {0.75, 0, 0.75, 0.1875}, {0.5, 0, 1.0, 0.0},  {0.0, 0, 0.0, 0.0},
    };
    const int period = 160;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("Mix " + std::to_string (c.mix) + " mode " + std::to_string (c.mode));
        FilterComb comb (nullptr);
        setSingleEcho (comb);
        setRow (comb, "Tune", std::log (300.0 / 30.0) / std::log (10000.0 / 30.0));
        setRow (comb, "Mix", c.mix);
        setRow (comb, "Mix Mode", c.mode);
        VoiceRig rig (comb);
        const auto output = rig.run (impulse (4 * period, 1));
        EXPECT_NEAR (output[0][0], c.direct, 1.0e-6);
        EXPECT_NEAR (sumOf (output[0], period - 40, period + 40), c.echo, 1.0e-3);
    }

    // At Mix 50 % the comb is silent: the output is the input.
    FilterComb dry (nullptr);
    setRow (dry, "Mix", 0.5);
    setRow (dry, "Feedback", 1.0);
    VoiceRig rig (dry);
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 4096, 48000.0);
    EXPECT_EQ (rig.run (noise), noise);
}

// A Tune change during a note crossfades from the old tap to the new one over 64 samples: on a
// slow ramp the delay the output shows moves step by step, never jumping.
TEST (FilterComb, ATuneChangeCrossfadesOverSixtyFourSamples)
{
    for (int block : {64, 32, 16})
    {
        SCOPED_TRACE ("blocks of " + std::to_string (block));
        FilterComb comb (nullptr);
        setSingleEcho (comb);
        const double shortTune = std::log (400.0 / 30.0) / std::log (10000.0 / 30.0); // 120 samples
        const double longTune = std::log (200.0 / 30.0) / std::log (10000.0 / 30.0);  // 240 samples
        setRow (comb, "Tune", shortTune);
        setRow (comb, "Mix", 0.0); // output = x - y: the ramp's drop over the delay
        VoiceRig rig (comb);
        const int frames = 4096;
        const int change = 2048;
        std::vector<std::vector<float>> ramp (1, std::vector<float> (frames));

        for (int i = 0; i < frames; ++i)
            ramp[0][static_cast<size_t> (i)] = 1.0e-4f * static_cast<float> (i);

        const auto output = rig.run (ramp, block,
                                     [&] (int offset)
                                     {
                                         if (offset == change)
                                             setRow (comb, "Tune", longTune);
                                     });
        auto delayAt = [&] (int i) { return output[0][static_cast<size_t> (i)] / 1.0e-4; };

        // Two changes before one block: the second alone counts.
        FilterComb twice (nullptr);
        setSingleEcho (twice);
        setRow (twice, "Tune", shortTune);
        setRow (twice, "Mix", 0.0);
        VoiceRig twiceRig (twice);
        EXPECT_EQ (twiceRig.run (ramp, block,
                                 [&] (int offset)
                                 {
                                     if (offset == change)
                                     {
                                         setRow (twice, "Tune", 0.9);
                                         setRow (twice, "Tune", longTune);
                                     }
                                 }),
                   output);
        const double before = delayAt (change - 1);
        const double after = delayAt (frames - 1);
        auto period = [] (double g) { return (0.017 * g + 1.0) * g * 1600.0; };
        EXPECT_NEAR (before, period (30.0 / 400.0), 0.5);
        EXPECT_NEAR (after, period (30.0 / 200.0), 0.5);

        // From the change on, the delay grows by about a 64th of the difference a sample until
        // it has arrived, 64 samples (one crossfade) later at most, counting from the block in
        // which the change was taken up.
        int arrived = -1;

        for (int i = change; i < change + 256; ++i)
        {
            const double step = delayAt (i) - delayAt (i - 1);
            ASSERT_LE (std::abs (step), (after - before) / 64.0 + 0.5) << "frame " << i;

            if (arrived < 0 && std::abs (delayAt (i) - after) < 0.5)
                arrived = i;
        }

        EXPECT_GE (arrived, change + 56);
        EXPECT_LE (arrived, change + 64 + 64);
    }
}

// "Stiffness" moves up to half the period into the allpass, tuned so that the fundamental keeps
// its period while the partials above it spread (a stiff string's inharmonicity): on the wet path
// alone, the fundamental comes back in phase whatever the stiffness, the third partial only
// without it.
TEST (FilterComb, StiffnessKeepsTheFundamentalAndSpreadsThePartials)
{
    const double tune = std::log (300.0 / 30.0) / std::log (10000.0 / 30.0);
    const double g = std::exp (-5.809143 * tune);
    const double fundamental = 48000.0 / ((0.017 * g + 1.0) * g * 1600.0);
    double previousThird = -1.0;

    for (double stiffness : {0.0, 10.0, 30.0, 45.0})
    {
        SCOPED_TRACE ("Stiffness " + std::to_string (stiffness));
        auto inPhaseLeft = [&] (double frequency)
        {
            FilterComb comb (nullptr);
            setSingleEcho (comb);
            setRow (comb, "Tune", tune);
            setRow (comb, "Stiffness", stiffness);
            setRow (comb, "Mix", 0.0); // the input minus one echo: nothing left when in phase
            VoiceRig rig (comb);
            const auto output = rig.run (sine (frequency, 48000.0, 48000));
            return amplitudeAt (output[0], frequency, 48000.0, 24000, 24000);
        };

        EXPECT_LT (inPhaseLeft (fundamental), 0.01);
        EXPECT_GT (inPhaseLeft (1.3 * fundamental), 0.3);
        const double third = inPhaseLeft (3.0 * fundamental);

        if (stiffness == 0.0)
            EXPECT_LT (third, 0.02);
        else
            EXPECT_GT (third, previousThird + 0.05);

        previousThird = third;
    }
}

// The delay line is taken from the voice's arena without clearing: whatever it held (here NaN)
// never reaches the output before the reads reach samples of this voice.
TEST (FilterComb, StaleLineContentNeverSounds)
{
    for (int channels : {1, 2})
    {
        FilterComb comb (nullptr);
        setRow (comb, "Feedback", 1.0);
        setRow (comb, "Tune", 0.0);
        VoiceRig rig (comb, 48000.0, -1, 0.0f, 0xff); // every float a NaN
        const auto noise = module_kit::makeInput (module_kit::InputKind::noise, channels, 48000, 48000.0);
        auto result = module_kit::RunResult{rig.run (noise)};
        module_kit::measure (result);
        EXPECT_EQ (result.firstNonFinite, -1) << channels << " channels";
        EXPECT_GT (result.rms, 0.1);
    }
}

// The comb takes part only when it has its line: a voice without room for it, or started while
// the module is bypassed, plays dry for its whole life; Bypass during a voice changes nothing.
TEST (FilterComb, TakesPartOnlyWhenItHasItsLineFromTheStart)
{
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 2048, 48000.0);
    FilterComb reference (nullptr);
    VoiceRig referenceRig (reference);
    const auto wet = referenceRig.run (noise);
    ASSERT_NE (wet, noise);

    {
        FilterComb comb (nullptr);
        VoiceRig rig (comb, 48000.0, comb.getVoiceStateBytes() - 8);
        EXPECT_NE (rig.state, nullptr); // its sums are still there
        EXPECT_EQ (rig.run (noise, 64, [&] (int) { *rig.sum (0) = 0.3f; }), noise);
        EXPECT_EQ (*rig.sum (0), 0.0f);
    }
    {
        FilterComb comb (nullptr);
        setRow (comb, "Bypass", 1);
        VoiceRig rig (comb);
        setRow (comb, "Bypass", 0);
        EXPECT_EQ (rig.run (noise), noise);
    }
    {
        FilterComb comb (nullptr);
        VoiceRig rig (comb);
        setRow (comb, "Bypass", 1);
        EXPECT_EQ (rig.run (noise), wet);
    }
}

// Only the first two channels go through the line; a third stays as it came.
TEST (FilterComb, RunsTheFirstTwoChannelsOfALargerVoice)
{
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 3, 2048, 48000.0);
    FilterComb comb (nullptr);
    VoiceRig rig (comb);
    const auto output = rig.run (noise);
    EXPECT_NE (output[0], noise[0]);
    EXPECT_NE (output[1], noise[1]);
    EXPECT_EQ (output[2], noise[2]);
}

// The routings' sums: Tune, Feedback, Damping and Mix, all added, read for the block and reset
// after it; +0.25 on Mix sounds as Mix at 0.75 would.
TEST (FilterComb, ModulationSumsMoveTheirRowsForOneBlock)
{
    FilterComb modulated (nullptr);
    ASSERT_EQ (modulated.getNumModulatableParameters(), 4);
    const char* targets[] = {"Tune", "Feedback", "Damping", "Mix"};

    for (int32_t t = 0; t < 4; ++t)
        EXPECT_STREQ (modulated.parameters[modulationTargetRow (modulated.parameters, t)].name, targets[t]);

    setRow (modulated, "Mix", 0.5);
    FilterComb stored (nullptr);
    setRow (stored, "Mix", 0.75);
    VoiceRig modulatedRig (modulated);
    VoiceRig storedRig (stored);
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 2048, 48000.0);
    EXPECT_EQ (modulatedRig.run (noise, 64, [&] (int) { *modulatedRig.sum (3) = 0.25f; }),
               storedRig.run (noise));

    for (int32_t t = 0; t < 4; ++t)
        EXPECT_EQ (*modulatedRig.sum (t), 0.0f);
}

// The robustness table's rows at a high sample rate, where the line is shortest against the
// period: extreme and non-finite rows and sums, mono and stereo, never read outside the line (the
// sanitizer run sees that) and never make the output non-finite.
TEST (FilterComb, ExtremeRowsAt384kHzStayInsideTheLine)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.0, 1.0, -1.0, 1.0e300, -1.0e300, nan, inf, -inf};
    const float sums[] = {0.0f, 1.0e30f, -1.0e30f};

    for (int channels : {1, 2})
    {
        for (double value : values)
        {
            for (float sum : sums)
            {
                FilterComb comb (nullptr);

                for (const char* row : {"Tune", "Damping", "Stiffness", "Mix"})
                    setRow (comb, row, value);

                setRow (comb, "Feedback", std::isfinite (value) ? 0.75 : value);
                setRow (comb, "Keytrack", 1);
                setRow (comb, "Mix Mode", value < 0.0 ? 0 : 1);
                VoiceRig rig (comb, 384000.0, -1, static_cast<float> (value));
                const auto noise =
                    module_kit::makeInput (module_kit::InputKind::noise, channels, 16384, 384000.0);
                auto result = module_kit::RunResult{rig.run (noise, 64,
                                                             [&] (int)
                                                             {
                                                                 for (int32_t t = 0; t < 4; ++t)
                                                                     *rig.sum (t) = sum;
                                                             })};
                module_kit::measure (result);
                EXPECT_EQ (result.firstNonFinite, -1)
                    << "value " << value << " sum " << sum << ", " << channels << " channels";
            }
        }
    }
}

TEST (FilterComb, GoldenOutputs)
{
    struct Setting
    {
        const char* name;
        std::vector<std::pair<const char*, double>> rows;
    } settings[] = {
        {"FilterComb_default", {}},
        {"FilterComb_string", {{"Tune", 0.55}, {"Feedback", 0.98}, {"Damping", 0.7}, {"Stiffness", 30.0}}},
        {"FilterComb_negative_pre", {{"Tune", 0.4}, {"Feedback", 0.1}, {"Mix", 0.8}, {"Mix Mode", 0}}},
    };

    for (const auto& setting : settings)
    {
        for (const auto& input : module_kit::goldenInputs)
        {
            SCOPED_TRACE (std::string (setting.name) + " " + input.name);
            FilterComb comb (nullptr);

            for (const auto& [row, value] : setting.rows)
                setRow (comb, row, value);

            module_kit::TestContext context (module_kit::goldenRate);
            const auto audio =
                module_kit::makeInput (input.kind, 1, module_kit::goldenFrames, module_kit::goldenRate);
            const auto result = module_kit::runFilter (comb, context, audio);
            module_kit::expectGolden (std::string (setting.name) + "_" + input.name, result.output);
        }
    }
}
} // namespace
