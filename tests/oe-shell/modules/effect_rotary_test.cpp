#include "delay_rig.h"
#include "effect_rig.h"

#include <engine/containers/effect_bus.h>
#include <modules/effect_rotary.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using effect_rig::EffectRig;

namespace
{
double rms (const std::vector<float>& samples, size_t from)
{
    double sum = 0.0;

    for (size_t i = from; i < samples.size(); ++i)
        sum += static_cast<double> (samples[i]) * samples[i];

    return std::sqrt (sum / static_cast<double> (samples.size() - from));
}

/** The cabinet's output level for a steady sine, without any modulation or Doppler. */
double cabinetLevel (double balance, double frequency)
{
    EffectRig rig ("EffectRotary");
    rig.set ("Balance", balance);
    rig.set ("Bass Amp Mod", 0.0);
    rig.set ("Horn Amp Mod", 0.0);
    rig.set ("Horn Freq Mod", 0.0);
    rig.prepare();
    const auto output = rig.run (effect_rig::stereoSine (frequency, 0.5, 48000.0, 24000));
    return rms (output[0], 12000);
}
} // namespace

TEST (EffectRotary, BalanceEndsSilenceOnePath)
{
    module_kit::ScopedModuleTypes types;

    struct Case
    {
        double balance;
        double frequency; // a tone that only the silenced path carries
    };

    for (const Case c : {Case{0.0, 6000.0}, Case{1.0, 40.0}})
    {
        SCOPED_TRACE (c.balance);
        const double level = cabinetLevel (c.balance, c.frequency);
        const double balanced = cabinetLevel (0.5, c.frequency);
        EXPECT_GT (balanced, 0.1);
        EXPECT_LT (level, 0.1 * balanced);
    }
}

TEST (EffectRotary, StopFreezesTheModulation)
{
    module_kit::ScopedModuleTypes types;
    EffectRig rig ("EffectRotary");
    rig.set ("Bass Accel", 100.0);
    rig.set ("Horn Accel", 100.0);
    rig.set ("Speed", 2);
    rig.prepare();
    auto* rotary = dynamic_cast<OndrelEngine::EffectRotary*> (rig.effect);
    ASSERT_NE (rotary, nullptr);
    const auto input = effect_rig::stereoSine (1000.0, 0.5, 48000.0, 48000);

    rig.run (input);
    const float spinning = rotary->horn.phase;
    rig.run (input);
    EXPECT_NE (rotary->horn.phase, spinning);

    // At 10 per second the rotors come to rest well within three seconds.
    rig.set ("Speed", 0);

    for (int second = 0; second < 3; ++second)
        rig.run (input);

    const float bassPhase = rotary->bass.phase, hornPhase = rotary->horn.phase;
    const float leftGain = rotary->leftModulation.current, bassGain = rotary->bassModulation.current;
    const double leftDistance = rotary->leftReader.distance (rotary->line);
    rig.run (input);

    EXPECT_NEAR (rotary->bass.phase, bassPhase, 1.0e-5f);
    EXPECT_NEAR (rotary->horn.phase, hornPhase, 1.0e-5f);
    EXPECT_NEAR (rotary->leftModulation.current, leftGain, 1.0e-5f);
    EXPECT_NEAR (rotary->bassModulation.current, bassGain, 1.0e-5f);
    EXPECT_NEAR (rotary->leftReader.distance (rotary->line), leftDistance, 1.0e-3);
}

TEST (EffectRotary, SpeedChangeKeepsTheRotorsTurningOnASilentBus)
{
    module_kit::ScopedModuleTypes types;
    OndrelEngine::EffectBus owner (nullptr);
    std::unique_ptr<OndrelEngine::Module> module (
        OndrelEngine::Module::create ("EffectRotary", static_cast<OndrelEngine::Module*> (&owner)));
    auto* rotary = dynamic_cast<OndrelEngine::EffectRotary*> (module.get());
    ASSERT_NE (rotary, nullptr);
    module_kit::TestContext context (48000.0);
    module_kit::TestBus bus (2);
    rotary->prepare (context.context);

    const auto runSilent = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            bus.bus.usedMask = 0;
            rotary->process (bus.bus, 64);
        }
    };

    // Prepared awake: five seconds of tail, then the module leaves the silent bus alone.
    runSilent (5 * 750 + 2);
    const float resting = rotary->horn.phase;
    runSilent (100);
    EXPECT_EQ (rotary->horn.phase, resting);

    owner.idle = true;
    const int32_t fast = 2;
    rotary->setParameter (OndrelEngine::EffectRotary::speedRow, {&fast, 0});
    EXPECT_FALSE (owner.idle);
    runSilent (100);
    EXPECT_NE (rotary->horn.phase, resting);
}

TEST (EffectRotary, MixZeroPassesTheInput)
{
    module_kit::ScopedModuleTypes types;
    EffectRig rig ("EffectRotary");
    rig.set ("Mix", 0.0);
    rig.prepare();
    const auto input = module_kit::makeInput (module_kit::InputKind::noise, 2, 4096, 48000.0);
    const auto output = rig.run (input);

    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 4096; ++i)
            ASSERT_EQ (output[c][i], input[c][i]);
}

// The drum edition's prepare sets the mix to its target at once; the play edition's leaves the
// ramp where it was. So a fresh play-edition module fades its processed signal in from the dry
// input, and a prepare right after a Mix change does not cut the change short. Once the ramp has
// settled, both editions sound the same.
TEST (EffectRotary, OnlyTheDrumEditionsPrepareSetsTheMixAtOnce)
{
    using OndrelEngine::Edition;
    module_kit::ScopedModuleTypes types;
    const int frames = 16384, settled = frames - 4096;
    const auto input = module_kit::makeInput (module_kit::InputKind::noise, 2, frames, 48000.0);
    const auto tail = [&] (const std::vector<std::vector<float>>& audio)
    { return std::vector<float> (audio[0].begin() + settled, audio[0].end()); };
    std::vector<std::vector<float>> fresh[2], afterMixChange[2];

    for (const auto edition : {Edition::drum, Edition::play})
    {
        SCOPED_TRACE (delay_rig::editionName (edition));
        std::unique_ptr<EffectRig> rig;
        {
            delay_rig::EditionScope scope (edition);
            rig = std::make_unique<EffectRig> ("EffectRotary");
        }
        const bool play = edition == Edition::play;
        rig->prepare();
        fresh[play] = rig->run (input);
        rig->set ("Mix", 0.0);
        rig->prepare();
        afterMixChange[play] = rig->run (input);
    }

    // A fresh drum-edition module is wet from its first sample; the play edition starts dry.
    EXPECT_NE (fresh[0][0][0], input[0][0]);
    EXPECT_NEAR (fresh[1][0][0], input[0][0], 0.01f * std::abs (fresh[0][0][0] - input[0][0]) + 1.0e-6f);
    EXPECT_EQ (tail (fresh[1]), tail (fresh[0]));

    // Mix 0 then a prepare: the drum edition passes the input from the first sample, the play
    // edition is still wet there and dry once its ramp has settled.
    EXPECT_EQ (afterMixChange[0], input);
    EXPECT_NE (afterMixChange[1][0][0], input[0][0]);
    EXPECT_EQ (tail (afterMixChange[1]), tail (input));
}

// Both editions list the same rows, and every row's value path leads to it.
TEST (EffectRotary, RowsAndValuePathsOfBothEditions)
{
    using edition_rows::Row;
    using OndrelEngine::Edition;
    module_kit::ScopedModuleTypes types;
    // clang-format off
    const std::vector<edition_rows::Row> rows = {
        {"Module", nullptr, 0, 0, 0, 3, 2, 0u, "EffectRotary"},
        {"Bypass", nullptr, 0, 1, 0, 2, 1, 0u, "Off|On"},
        {"EffectMods", nullptr, 0, 0, 0, 4, 0, 0xc0000000u, nullptr, 0},
        {"Speed", nullptr, 0, 2, 1, 2, 0, 0u, "Stop|Slow|Fast"},
        {"Crossover", "Hz", 0, 2000, 0.5, 0, 21},
        {"Balance", "%", 0, 100, 0.5, 0, 21},
        {"Mic Angle", "deg", 0, 180, 0.5, 0, 21},
        {"Bass Accel", "%", 0, 100, 25, 1, 21},
        {"Bass Slow", "Hz", 0.1, 10, 0.5733, 0, 12},
        {"Bass Fast", "Hz", 0.1, 10, 0.9117, 0, 12},
        {"Bass Amp Mod", "%", 0, 100, 0.5, 0, 21},
        {"Horn Accel", "%", 0, 100, 60, 1, 21},
        {"Horn Slow", "Hz", 0.1, 10, 0.4644, 0, 12},
        {"Horn Fast", "Hz", 0.1, 10, 0.9376, 0, 12},
        {"Horn Amp Mod", "%", 0, 100, 0.5, 0, 21},
        {"Horn Freq Mod", "%", 0, 100, 0.5, 0, 21},
        {"Horn Reflections", "%", 0, 100, 0, 0, 21},
        {"Bass Tone", "%", 0, 100, 1, 0, 21},
        {"Mix", "%", 0, 100, 1, 0, 21},
    };
    // clang-format on

    for (const auto edition : {Edition::drum, Edition::play})
    {
        SCOPED_TRACE (delay_rig::editionName (edition));
        delay_rig::EditionScope scope (edition);
        auto effect = delay_rig::makeEffect ("EffectRotary");
        ASSERT_NE (effect, nullptr);
        edition_rows::expectRows (*effect, rows);
    }
}

TEST (EffectRotary, GoldenOutputs)
{
    effect_rig::expectGoldenSettings ({
        {"EffectRotary", "defaults", {}},
        {"EffectRotary", "slow_reflections", {"Speed=Slow", "Horn Reflections=60", "Mic Angle=90", "Mix=70"}},
    });
}

// The play edition's renders differ from the drum edition's over the mix ramp's first blocks.
TEST (EffectRotary, PlayEditionGoldenOutputs)
{
    delay_rig::EditionScope scope (OndrelEngine::Edition::play);
    effect_rig::expectGoldenSettings ({
        {"EffectRotary", "play_defaults", {}},
        {"EffectRotary",
         "play_slow_reflections",
         {"Speed=Slow", "Horn Reflections=60", "Mic Angle=90", "Mix=70"}},
    });
}
