#include "amp_effects_rig.h"

#include <modules/effect_guitar_amps.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace OndrelEngine;
using namespace amp_rig;

namespace
{
EffectGuitarAmps& amps (std::unique_ptr<Effect>& effect)
{
    return static_cast<EffectGuitarAmps&> (*effect);
}

/** A sine on the left and noise on the right, so that a channel mix-up shows. */
Audio twoSignals (int frames, double rate)
{
    auto audio = sine (220.0, frames, rate);
    audio[1] = module_kit::makeInput (module_kit::InputKind::noise, 1, frames, rate)[0];
    return audio;
}
} // namespace

// Below 64 kHz the model runs at four times the rate, below 128 kHz at twice, above at the rate
// itself; every model sounds and stays finite at each.
TEST (EffectGuitarAmps, OversamplingFollowsTheRate)
{
    const struct
    {
        double rate;
        int factor;
    } cases[] = {{44100.0, 4}, {48000.0, 4},  {63999.0, 4},  {64000.0, 2}, {88200.0, 2},
                 {96000.0, 2}, {127999.0, 2}, {128000.0, 1}, {192000.0, 1}};

    for (const auto& c : cases)
    {
        for (const char* model : {"F", "V", "M", "M HOT"})
        {
            SCOPED_TRACE (std::to_string (c.rate) + " " + model);
            auto effect = makeEffect ("EffectGuitarAmps", {std::string ("Model=") + model, "Gain=80"});
            module_kit::TestContext context (c.rate);
            const auto result = module_kit::runEffect (*effect, context, sine (440.0, 8192, c.rate));
            ASSERT_NE (amps (effect).getActiveModel(), nullptr);
            EXPECT_FLOAT_EQ (amps (effect).getActiveModel()->getSamplePeriod(),
                             static_cast<float> (1.0 / (c.factor * c.rate)));
            EXPECT_EQ (result.firstNonFinite, -1);
            EXPECT_GT (result.rms, 1.0e-3);
        }
    }
}

// "Left Only" and "Right Only" leave the other channel's samples exactly as they were; "Mono"
// reads the left channel and writes the result to both.
TEST (EffectGuitarAmps, ModeChoosesTheChannels)
{
    constexpr double rate = 48000.0;
    const auto input = twoSignals (4096, rate);
    auto run = [&] (const char* mode)
    {
        auto effect = makeEffect ("EffectGuitarAmps", {std::string ("Mode=") + mode});
        module_kit::TestContext context (rate);
        return module_kit::runEffect (*effect, context, input).output;
    };

    const auto mono = run ("Mono");
    const auto left = run ("Left Only");
    const auto right = run ("Right Only");
    EXPECT_EQ (mono[0], mono[1]);
    EXPECT_EQ (left[0], mono[0]);
    EXPECT_EQ (left[1], input[1]);
    EXPECT_EQ (right[0], input[0]);
    EXPECT_NE (right[1], input[1]);
    EXPECT_NE (right[1], mono[0]);
}

// A Model change waits for the next block and then prepares the new model afresh with all five
// controls, snapped; a control set in between reaches only the selected model.
TEST (EffectGuitarAmps, AModelChangeTakesEffectAtTheNextBlock)
{
    constexpr double rate = 48000.0;
    auto effect = makeEffect ("EffectGuitarAmps", {"Gain=30", "Volume=70"});
    auto& amp = amps (effect);
    module_kit::TestContext context (rate);
    module_kit::TestBus bus (2);
    amp.prepare (context.context);
    const auto input = sine (220.0, 64 * 8, rate);

    for (int b = 0; b < 4; ++b)
        processBlock (amp, bus, input, b * 64);

    auto& fender = amp.getModel (EffectGuitarAmps::fender);
    auto& vox = amp.getModel (EffectGuitarAmps::vox);
    const double fenderGain = fender.getSmoothed (GuitarAmp::Smoothed::gain1).target;

    setNumber (amp, "Model", 1);
    setNumber (amp, "Gain", 0.9);
    EXPECT_EQ (amp.getActiveModel(), &fender);
    EXPECT_EQ (&amp.getSelectedModel(), &vox);
    EXPECT_EQ (fender.getSmoothed (GuitarAmp::Smoothed::gain1).target, fenderGain);

    processBlock (amp, bus, input, 4 * 64);
    EXPECT_EQ (amp.getActiveModel(), &vox);
    EXPECT_FLOAT_EQ (vox.getSamplePeriod(), static_cast<float> (1.0 / (4.0 * rate)));

    // The same model prepared by hand with the same five controls glides from the same values.
    Vox reference;
    reference.reset (static_cast<float> (1.0 / (4.0 * rate)));
    const float values[] = {0.9f, 0.5f, 0.5f, 0.5f, 0.7f};

    for (int i = 0; i < 5; ++i)
        reference.setParameter (i, values[i]);

    reference.snapshot();

    for (const auto which :
         {GuitarAmp::Smoothed::gain1, GuitarAmp::Smoothed::gain2, GuitarAmp::Smoothed::volume})
    {
        EXPECT_DOUBLE_EQ (vox.getSmoothed (which).target, reference.getSmoothed (which).target);
        EXPECT_DOUBLE_EQ (vox.getSmoothed (which).current, reference.getSmoothed (which).current);
    }
}

// The output gain is 0.1 × Output³ after the model: the default (0.63, 0.025) is a quarter of
// Output 1 (0.1) sample for sample. Half a second after the input stops the effect leaves the bus
// alone.
TEST (EffectGuitarAmps, OutputGainAndTail)
{
    constexpr double rate = 48000.0;
    const auto input = sine (330.0, 4096, rate);
    auto quiet = makeEffect ("EffectGuitarAmps");
    auto loud = makeEffect ("EffectGuitarAmps", {"Output=12"});
    module_kit::TestContext context (rate);
    const auto a = module_kit::runEffect (*quiet, context, input);
    const auto b = module_kit::runEffect (*loud, context, input);

    for (size_t i = 0; i < 4096; i += 17)
        ASSERT_NEAR (b.output[0][i], 4.0f * a.output[0][i], 1.0e-6f + 1.0e-5f * std::abs (b.output[0][i]))
            << i;

    const int touched = silentBlocksProcessed (*quiet, rate, input);
    EXPECT_GE (touched * 64, 24000);
    EXPECT_LE (touched * 64, 24064);
}

TEST (EffectGuitarAmps, ReferenceOutputs)
{
    expectGoldenSettings ({
        {"EffectGuitarAmps", "default", {}},
        {"EffectGuitarAmps", "vox_bright", {"Model=V", "Gain=70", "Treble=80", "Bass=30"}},
        {"EffectGuitarAmps", "marshall_left", {"Model=M", "Gain=60", "Mid=70", "Mode=Left Only", "Output=6"}},
        {"EffectGuitarAmps", "hotrod_right", {"Model=M HOT", "Gain=90", "Volume=60", "Mode=Right Only"}},
    });
}
