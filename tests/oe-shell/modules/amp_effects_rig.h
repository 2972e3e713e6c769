#pragma once

#include "golden.h"
#include "module_test_kit.h"

#include <engine/effect.h>
#include <engine/random.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

/** What the amplifier, grunge, lo-fi, sub-bass, phaser and frequency-shifter tests share: an
    effect made by type name with rows set by text, test signals, a tone's level by correlation,
    and the reference outputs of a few settings. */
namespace amp_rig
{
using Audio = std::vector<std::vector<float>>;

/** Makes a registered effect type with "Row=value" texts applied (a failed row fails the test). */
inline std::unique_ptr<OndrelEngine::Effect> makeEffect (const char* type,
                                                         const std::vector<std::string>& rows = {})
{
    module_kit::ScopedModuleTypes types;
    std::unique_ptr<OndrelEngine::Effect> effect (
        dynamic_cast<OndrelEngine::Effect*> (OndrelEngine::Module::create (type, nullptr)));
    EXPECT_NE (effect, nullptr) << type;

    if (effect != nullptr)
    {
        std::string error;
        EXPECT_TRUE (module_kit::setRows (*effect, rows, error)) << error;
    }

    return effect;
}

/** Stores a numeric row's element by name as its own storage form (a normalised or plain double,
    or an integer). */
inline void setNumber (OndrelEngine::Module& module, const char* row, double value, int32_t slot = 0)
{
    const int32_t index = OndrelEngine::Module::findParameter (module.parameters, row, -1);
    ASSERT_GE (index, 0) << row;

    if (module.parameters[index].type == OndrelEngine::ParameterType::Integer)
    {
        const auto integer = static_cast<int32_t> (value);
        ASSERT_TRUE (module.setParameter (index, {&integer, slot})) << row;
    }
    else
    {
        ASSERT_TRUE (module.setParameter (index, {&value, slot})) << row;
    }
}

/** A sine on every channel. */
inline Audio sine (double frequency, int frames, double rate = 48000.0, float amplitude = 0.5f,
                   int channels = 2)
{
    Audio audio (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (frames)));

    for (auto& channel : audio)
        for (int i = 0; i < frames; ++i)
            channel[static_cast<size_t> (i)] =
                amplitude * static_cast<float> (std::sin (2.0 * M_PI * frequency * i / rate));

    return audio;
}

/** A constant on every channel. */
inline Audio constant (float value, int frames, int channels = 2)
{
    return Audio (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (frames), value));
}

/** The amplitude of the tone at `frequency` in samples [from, to) of a channel. */
inline double toneLevel (const std::vector<float>& samples, double frequency, double rate, size_t from,
                         size_t to)
{
    double re = 0.0, im = 0.0;

    for (size_t i = from; i < to; ++i)
    {
        const double phase = 2.0 * M_PI * frequency * static_cast<double> (i) / rate;
        re += samples[i] * std::cos (phase);
        im += samples[i] * std::sin (phase);
    }

    return 2.0 * std::hypot (re, im) / static_cast<double> (to - from);
}

/** Processes one block of `input` from `offset` on a test bus and returns whether the effect
    touched the bus (it flags what it writes; a bus it leaves alone stays unflagged). */
inline bool processBlock (OndrelEngine::Effect& effect, module_kit::TestBus& bus, const Audio& input,
                          int offset, int frames = 64)
{
    bus.load (input, offset, frames);
    effect.process (bus.bus, frames);
    return bus.bus.usedMask != 0;
}

/** Prepares the effect at `rate`, runs `signal` through it, then counts the silent blocks of 64
    frames it still processes (touches) before it leaves the bus alone, up to `limit`. */
inline int silentBlocksProcessed (OndrelEngine::Effect& effect, double rate, const Audio& signal,
                                  int limit = 100000)
{
    module_kit::TestContext context (rate);
    module_kit::TestBus bus (2);
    effect.prepare (context.context);
    const auto silence = constant (0.0f, 64);

    for (int offset = 0; offset + 64 <= static_cast<int> (signal.front().size()); offset += 64)
        processBlock (effect, bus, signal, offset);

    int touched = 0;

    while (touched < limit && processBlock (effect, bus, silence, 0))
        ++touched;

    return touched;
}

/** One reference setting of an effect type. */
struct GoldenSetting
{
    const char* type;
    const char* name;
    std::vector<std::string> rows;
};

/** Runs each setting on the three reference inputs (stereo, the shared generator reset before each
    run) and compares with "<type>/<name>_<input>". */
inline void expectGoldenSettings (const std::vector<GoldenSetting>& settings)
{
    for (const auto& setting : settings)
    {
        for (const auto& input : module_kit::goldenInputs)
        {
            const std::string name = std::string (setting.type) + "/" + setting.name + "_" + input.name;
            SCOPED_TRACE (name);
            auto effect = makeEffect (setting.type, setting.rows);
            ASSERT_NE (effect, nullptr);
            const auto audio =
                module_kit::makeInput (input.kind, 2, module_kit::goldenFrames, module_kit::goldenRate);
            module_kit::TestContext context (module_kit::goldenRate);
            OndrelEngine::resetEngineRandom();
            const auto result = module_kit::runEffect (*effect, context, audio);
            ASSERT_EQ (result.firstNonFinite, -1);
            module_kit::expectGolden (name, result.output);
        }
    }
}
} // namespace amp_rig
