#include "filter_voice_rig.h"
#include "golden.h"

#include <modules/filter_phase_mod.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace OndrelEngine;
using namespace voice_rig;

namespace
{
/** The Delay value that gives `samples` of delay at `rate`. */
double delayFor (double samples, double rate)
{
    return 1.0 + std::log (samples / (0.02 * rate)) / std::log (200.0);
}

// Delay v reads 0.1 ms × 200^v back, halved for every octave the voice rises with "Keytrack";
// a modulated delay beyond 1.49 × 20 ms is held there. The read is interpolated, so the echo of an
// impulse is centred on the delay. Above about 214 kHz the ring holds less than 29.8 ms: the read
// is held to its 6,393 frames (16.6 ms at 384 kHz) instead of reading before the ring's start.
TEST (FilterPhaseMod, TheEchoLiesAtTheDelayAndLongReadsAreHeldToTheRing)
{
    struct Case
    {
        double rate;
        double delay;
        int keytrack;
        float pitch;
        float delaySum; ///< in "Lin" mode the delay is scaled by 1 + sum
        double expected;
    } cases[] = {
        {44100.0, 0.0, 0, 0.0f, 0.0f, 4.41},                      // 0.1 ms
        {44100.0, 1.0, 0, 0.0f, 0.0f, 882.0},                     // 20 ms
        {48000.0, 0.5, 0, 0.0f, 0.0f, 960.0 / std::sqrt (200.0)}, // 1.414 ms
        {48000.0, 0.5, 1, 1.0f, 0.0f, 480.0 / std::sqrt (200.0)}, // an octave up: half
        {48000.0, 0.5, 1, -1.0f, 0.0f, 1920.0 / std::sqrt (200.0)},
        {48000.0, 0.5, 0, 1.0f, 0.0f, 960.0 / std::sqrt (200.0)}, // no keytrack
        {44100.0, 1.0, 0, 0.0f, 0.25f, 1.25 * 882.0},
        {44100.0, 1.0, 0, 0.0f, 0.5f, 1.49 * 882.0}, // held at 29.8 ms
        {192000.0, 1.0, 0, 0.0f, 0.49f, 1.49 * 3840.0},
        {384000.0, 1.0, 0, 0.0f, 0.0f, 6393.0},
        {384000.0, 1.0, 0, 0.0f, 0.49f, 6393.0},
        {384000.0, delayFor (5000.0, 384000.0), 0, 0.0f, 0.0f, 5000.0},
    };

    for (const auto& c : cases)
    {
        for (int channels : {1, 2})
        {
            SCOPED_TRACE (std::to_string (c.rate) + " Hz, Delay " + std::to_string (c.delay) + ", pitch " +
                          std::to_string (c.pitch) + ", sum " + std::to_string (c.delaySum) + ", " +
                          std::to_string (channels) + " channels");
            FilterPhaseMod phaser (nullptr);
            setRow (phaser, "Delay", c.delay);
            setRow (phaser, "Keytrack", c.keytrack);
            VoiceRig rig (phaser, c.rate, -1, c.pitch);
            const int frames = static_cast<int> (c.expected) + 512;
            const auto output =
                rig.run (impulse (frames, channels), 64, [&] (int) { *rig.sum (0) = c.delaySum; });
            const int from = std::max (1, static_cast<int> (c.expected) - 8);
            const int to = static_cast<int> (c.expected) + 8;

            for (int ch = 0; ch < channels; ++ch)
            {
                EXPECT_NEAR (output[static_cast<size_t> (ch)][0], 0.0f, 1.0e-6); // Mix 100 %: no dry signal
                EXPECT_NEAR (sumOf (output[static_cast<size_t> (ch)], from, to), 1.0, 1.0e-5);
                EXPECT_NEAR (centreOf (output[static_cast<size_t> (ch)], from, to), c.expected, 0.01);
            }
        }
    }
}

// Feedback 100 % feeds back 0.99 of the output, never more; Invert Phase turns every pass round.
TEST (FilterPhaseMod, EchoesRepeatWithTheFeedbackAndTheSign)
{
    struct Case
    {
        double feedback;
        float feedbackSum;
        int invert;
        double ratio; ///< each echo over the last one
    } cases[] = {{1.0, 0.0f, 0, 0.99}, {0.5, 0.0f, 0, 0.495},  {0.0, 0.0f, 0, 0.0}, {0.5, 0.0f, 1, -0.495},
                 {1.0, 0.5f, 0, 0.99}, {0.5, -0.2f, 0, 0.295}, {0.0, -0.5f, 1, 0.0}};
    const double delay = 100.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("Feedback " + std::to_string (c.feedback) + " sum " + std::to_string (c.feedbackSum) +
                      " invert " + std::to_string (c.invert));
        FilterPhaseMod phaser (nullptr);
        setRow (phaser, "Delay", delayFor (delay, 48000.0));
        setRow (phaser, "Feedback", c.feedback);
        setRow (phaser, "Invert Phase", c.invert);
        VoiceRig rig (phaser);
        // The feedback sum is there from the first block, which takes its values without ramps.
        const auto output = rig.run (impulse (1024, 2), 64, [&] (int) { *rig.sum (1) = c.feedbackSum; });
        const double first = sumOf (output[0], 90, 110);
        EXPECT_NEAR (first, c.invert != 0 ? -1.0 : 1.0, 1.0e-4);
        EXPECT_NEAR (sumOf (output[0], 190, 210) / first, c.ratio, 1.0e-4);
        EXPECT_NEAR (sumOf (output[0], 290, 310) / first, c.ratio * c.ratio, 1.0e-4);
    }
}

// Mix 100 % (the default) gives only the delayed signal, Mix 0 leaves the audio unchanged, and the
// Mix sum moves it as a change of the row would.
TEST (FilterPhaseMod, MixBlendsTheDelayedAndTheDrySignal)
{
    struct Case
    {
        double mix;
        float sum;
        double direct, echo;
    } cases[] = {{1.0, 0.0f, 0.0, 1.0},    {0.0, 0.0f, 1.0, 0.0}, {0.25, 0.0f, 0.75, 0.25},
                 {0.25, 0.5f, 0.25, 0.75}, {0.5, 1.0f, 0.0, 1.0}, {0.5, -1.0f, 1.0, 0.0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("Mix " + std::to_string (c.mix) + " sum " + std::to_string (c.sum));
        FilterPhaseMod phaser (nullptr);
        setRow (phaser, "Delay", delayFor (100.0, 48000.0));
        setRow (phaser, "Mix", c.mix);
        VoiceRig rig (phaser);
        const auto output = rig.run (impulse (512, 1), 64, [&] (int) { *rig.sum (2) = c.sum; });
        EXPECT_NEAR (output[0][0], c.direct, 1.0e-6);
        EXPECT_NEAR (sumOf (output[0], 90, 110), c.echo, 1.0e-4);
    }

    FilterPhaseMod dry (nullptr);
    setRow (dry, "Mix", 0.0);
    setRow (dry, "Feedback", 1.0);
    setRow (dry, "Delay Mod", 3);
    VoiceRig rig (dry);
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 4096, 48000.0);
    EXPECT_EQ (rig.run (noise), noise);
}

// The audio modes move the read with the voice's own left input: "Audio^2" reads at the shortest
// delay (0.1 ms) while the input is silent, "Audio" at an input of −1, whatever Delay says.
TEST (FilterPhaseMod, AudioModesReadAtTheShortestDelayAtSilenceAndAtMinusOne)
{
    const double shortest = 4.8; // 0.1 ms at 48 kHz

    {
        FilterPhaseMod phaser (nullptr);
        setRow (phaser, "Delay", 1.0);
        setRow (phaser, "Delay Mod", FilterPhaseMod::audioSquaredMode);
        VoiceRig rig (phaser);
        const auto output = rig.run (impulse (2048, 1, 0.1f));
        EXPECT_NEAR (centreOf (output[0], 1, 64), shortest, 0.01);
        EXPECT_NEAR (sumOf (output[0], 1, 64), 0.1, 1.0e-6);
        EXPECT_NEAR (sumOf (output[0], 64, 2048), 0.0, 1.0e-4); // nothing at 20 ms
    }
    {
        // A constant −1: the output follows the input from the shortest delay on, not from 20 ms.
        FilterPhaseMod phaser (nullptr);
        setRow (phaser, "Delay", 1.0);
        setRow (phaser, "Delay Mod", FilterPhaseMod::audioMode);
        VoiceRig rig (phaser);
        const auto output = rig.run ({std::vector<float> (2048, -1.0f)});
        EXPECT_NEAR (output[0][2], 0.0f, 1.0e-6);
        EXPECT_NEAR (output[0][8], -1.0f, 1.0e-5);
        EXPECT_NEAR (output[0][2000], -1.0f, 1.0e-5);
    }
    {
        // The other modes read at Delay: nothing has come out after 8 samples.
        FilterPhaseMod phaser (nullptr);
        setRow (phaser, "Delay", 1.0);
        setRow (phaser, "Delay Mod", FilterPhaseMod::logMode);
        VoiceRig rig (phaser);
        const auto output = rig.run ({std::vector<float> (2048, -1.0f)});
        EXPECT_NEAR (output[0][8], 0.0f, 1.0e-6);
        EXPECT_NEAR (output[0][2000], -1.0f, 1.0e-5);
    }
}

// A Delay change glides: the delay moves a 64th of its distance each sample, never jumping.
TEST (FilterPhaseMod, ADelayChangeGlides)
{
    FilterPhaseMod phaser (nullptr);
    setRow (phaser, "Delay", delayFor (100.0, 48000.0));
    VoiceRig rig (phaser);
    // On a slow ramp the delayed signal lies below the input by the ramp's rise over the delay.
    const int frames = 4096;
    std::vector<std::vector<float>> ramp (1, std::vector<float> (frames));

    for (int i = 0; i < frames; ++i)
        ramp[0][static_cast<size_t> (i)] = 1.0e-4f * static_cast<float> (i);

    const auto output = rig.run (ramp, 64,
                                 [&] (int offset)
                                 {
                                     if (offset == 2048)
                                         setRow (phaser, "Delay", delayFor (200.0, 48000.0));
                                 });
    auto delayAt = [&] (int i)
    { return (ramp[0][static_cast<size_t> (i)] - output[0][static_cast<size_t> (i)]) / 1.0e-4; };
    EXPECT_NEAR (delayAt (2047), 100.0, 0.05);
    EXPECT_NEAR (delayAt (frames - 1), 200.0, 0.05);

    for (int i = 2048; i < frames; ++i)
        ASSERT_LE (std::abs (delayAt (i) - delayAt (i - 1)), 100.0 / 64.0 + 0.05) << "frame " << i;

    EXPECT_NEAR (delayAt (2048 + 32), 150.0, 1.0); // half way through the glide
}

// The module takes part only when the voice gave it its ring at the start: a voice without room,
// or started while the module is bypassed, stays dry even when Bypass is switched off; Bypass
// during a voice leaves the audio alone while it is on. The sums are reset in every case.
TEST (FilterPhaseMod, PlaysDryWithoutItsRingAndWhileBypassed)
{
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 2048, 48000.0);
    auto setSums = [] (VoiceRig& rig)
    {
        for (int32_t t = 0; t < 3; ++t)
            *rig.sum (t) = 0.2f;
    };
    auto expectSumsReset = [] (VoiceRig& rig)
    {
        for (int32_t t = 0; t < 3; ++t)
            EXPECT_EQ (*rig.sum (t), 0.0f);
    };

    {
        FilterPhaseMod phaser (nullptr);
        VoiceRig rig (phaser, 48000.0, phaser.getVoiceStateBytes() - 8);
        ASSERT_NE (rig.state, nullptr);
        EXPECT_EQ (rig.run (noise, 64, [&] (int) { setSums (rig); }), noise);
        expectSumsReset (rig);
    }
    {
        FilterPhaseMod phaser (nullptr);
        setRow (phaser, "Bypass", 1);
        VoiceRig rig (phaser);
        setRow (phaser, "Bypass", 0);
        EXPECT_EQ (rig.run (noise, 64, [&] (int) { setSums (rig); }), noise);
        expectSumsReset (rig);
    }
    {
        FilterPhaseMod phaser (nullptr);
        VoiceRig rig (phaser);
        EXPECT_NE (rig.run (noise), noise);
        setRow (phaser, "Bypass", 1);
        EXPECT_EQ (rig.run (noise, 64, [&] (int) { setSums (rig); }), noise);
        expectSumsReset (rig);
    }
    {
        FilterPhaseMod phaser (nullptr);
        VoiceRig rig (phaser, 48000.0, 8);
        EXPECT_EQ (rig.state, nullptr);
        EXPECT_EQ (rig.sum (0), nullptr);
        EXPECT_EQ (rig.run (noise), noise);
    }
}

// The robustness table's rows at a high sample rate, where the ring is shortest against 29.8 ms:
// extreme and non-finite rows, sums and pitches, in every mode, mono and stereo, never read
// outside the ring (the sanitizer run sees that) and never make the output non-finite.
TEST (FilterPhaseMod, ExtremeRowsAt384kHzStayInsideTheRing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.0, 1.0, -1.0, 1.0e300, -1.0e300, nan, inf, -inf};
    const float sums[] = {0.0f, 0.49f, 1.0e30f, -1.0e30f};

    for (int channels : {1, 2})
    {
        for (int32_t mode : {0, 1, 2, 3, -7, 1000})
        {
            for (double value : values)
            {
                for (float sum : sums)
                {
                    FilterPhaseMod phaser (nullptr);

                    for (const char* row : {"Delay", "Feedback", "Mix"})
                        setRow (phaser, row, value);

                    const int32_t on = 1;
                    phaser.setParameter (4, {&mode, 0});
                    phaser.setParameter (5, {&on, 0});
                    VoiceRig rig (phaser, 384000.0, -1, static_cast<float> (value), 0xff);
                    const auto noise =
                        module_kit::makeInput (module_kit::InputKind::noise, channels, 16384, 384000.0);
                    auto result = module_kit::RunResult{rig.run (noise, 64,
                                                                 [&] (int)
                                                                 {
                                                                     for (int32_t t = 0; t < 3; ++t)
                                                                         *rig.sum (t) = sum;
                                                                 })};
                    module_kit::measure (result);
                    EXPECT_EQ (result.firstNonFinite, -1) << "mode " << mode << " value " << value << " sum "
                                                          << sum << ", " << channels << " channels";
                }
            }
        }
    }
}

// Below 10 kHz 0.1 ms is less than a frame: the read stays a frame back, so that its window never
// reaches the frame about to be written, which before the ring has wrapped holds whatever the
// voice's memory held (here NaN).
TEST (FilterPhaseMod, AtLowRatesTheReadStaysBehindTheWrite)
{
    for (int32_t mode : {0, 2, 3})
    {
        FilterPhaseMod phaser (nullptr);
        setRow (phaser, "Delay", 0.0);
        setRow (phaser, "Delay Mod", mode);
        VoiceRig rig (phaser, 8000.0, -1, 0.0f, 0xff);
        auto result = module_kit::RunResult{
            rig.run (module_kit::makeInput (module_kit::InputKind::noise, 2, 8000, 8000.0))};
        module_kit::measure (result);
        EXPECT_EQ (result.firstNonFinite, -1) << "mode " << mode;
        EXPECT_GT (result.rms, 0.1);
    }
}

TEST (FilterPhaseMod, GoldenOutputs)
{
    struct Setting
    {
        const char* name;
        std::vector<std::pair<const char*, double>> rows;
    } settings[] = {
        {"FilterPhaseMod_default", {}},
        {"FilterPhaseMod_flange", {{"Delay", 0.3}, {"Feedback", 0.8}, {"Mix", 0.5}, {"Invert Phase", 1}}},
        {"FilterPhaseMod_audio2", {{"Delay", 0.8}, {"Delay Mod", 3}, {"Feedback", 0.3}, {"Mix", 0.6}}},
    };

    for (const auto& setting : settings)
    {
        for (const auto& input : module_kit::goldenInputs)
        {
            SCOPED_TRACE (std::string (setting.name) + " " + input.name);
            FilterPhaseMod phaser (nullptr);

            for (const auto& [row, value] : setting.rows)
                setRow (phaser, row, value);

            module_kit::TestContext context (module_kit::goldenRate);
            const auto audio =
                module_kit::makeInput (input.kind, 1, module_kit::goldenFrames, module_kit::goldenRate);
            const auto result = module_kit::runFilter (phaser, context, audio);
            module_kit::expectGolden (std::string (setting.name) + "_" + input.name, result.output);
        }
    }
}
} // namespace
