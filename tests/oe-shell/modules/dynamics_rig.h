#pragma once

#include "golden.h"
#include "module_test_kit.h"

#include <engine/audio_bus.h>
#include <engine/containers/effect_bus.h>
#include <engine/effect.h>
#include <engine/instrument.h>
#include <engine/random.h>
#include <engine/state_text.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace dynamics_rig
{
using namespace OndrelEngine;
using Audio = std::vector<std::vector<float>>;

/** An effect of a registered type with rows set by text, made without a bus. */
inline std::unique_ptr<Effect> makeEffect (const char* type, const std::vector<std::string>& rows = {})
{
    std::unique_ptr<Effect> effect (dynamic_cast<Effect*> (Module::create (type, nullptr)));

    if (effect != nullptr)
    {
        std::string error;
        EXPECT_TRUE (module_kit::setRows (*effect, rows, error)) << error;
    }

    return effect;
}

/** Two channels holding `value` for `frames` frames. */
inline Audio constant (float value, int frames)
{
    return Audio (2, std::vector<float> (static_cast<size_t> (frames), value));
}

/** Two channels of a sine of the given peak. */
inline Audio sine (float peak, double frequency, int frames, double rate = 48000.0)
{
    Audio audio (2, std::vector<float> (static_cast<size_t> (frames)));

    for (int i = 0; i < frames; ++i)
        audio[0][static_cast<size_t> (i)] = audio[1][static_cast<size_t> (i)] =
            peak * static_cast<float> (std::sin (2.0 * 3.141592653589793 * frequency * i / rate));

    return audio;
}

/** `first` followed by `second`. */
inline Audio joined (const Audio& first, const Audio& second)
{
    Audio audio = first;

    for (size_t c = 0; c < audio.size(); ++c)
        audio[c].insert (audio[c].end(), second[c].begin(), second[c].end());

    return audio;
}

/** The largest magnitude of channel 0 between two frames. */
inline float peakBetween (const Audio& audio, int from, int to)
{
    float peak = 0.0f;

    for (int i = from; i < to; ++i)
        peak = std::max (peak, std::abs (audio[0][static_cast<size_t> (i)]));

    return peak;
}

inline double decibels (double gain)
{
    return 20.0 * std::log10 (gain);
}

/** A prepared effect on a test bus, block by block (what a bus of an instrument would do with
    it, without the instrument). */
struct BlockRunner
{
    explicit BlockRunner (Effect& e) : effect (e) { effect.prepare (context.context); }

    /** One block of `value` on both channels (0: the block carries no signal). Returns the
        bus's flags after the effect. */
    uint32_t block (float value, int frames = 64)
    {
        testBus.bus.usedMask = 0;

        for (int c = 0; c < 2; ++c)
        {
            std::fill_n (testBus.bus.channelPointers[c], 64, value);

            if (value != 0.0f)
                testBus.bus.usedMask |= 1u << c;
        }

        effect.process (testBus.bus, frames);
        return testBus.bus.usedMask;
    }

    float out (int channel, int frame) const { return testBus.bus.channelPointers[channel][frame]; }

    Effect& effect;
    module_kit::TestContext context;
    module_kit::TestBus testBus{2};
};

//==============================================================================
/** An instrument read from a state text: FX buses whose effects are given as state text lists,
    prepared at 48 kHz with one stereo output. */
struct BusRig
{
    explicit BusRig (const std::vector<std::string>& busEffects)
    {
        std::string text = "{'Module':'Instrument', 'FX Busses':[";

        for (size_t i = 0; i < busEffects.size(); ++i)
            text +=
                std::string (i > 0 ? ", " : "") + "{'Module':'EffectBus', 'Effects':[" + busEffects[i] + "]}";

        text += "]}";
        instrument.reset (static_cast<Instrument*> (readModuleTree (text.c_str(), nullptr)));
        output.channels = 2;
        output.allocate (64);
        context.context.outputBuses = &output;
        context.context.numOutputBuses = 1;

        if (instrument != nullptr)
            instrument->prepare (&context.context);
    }

    ~BusRig()
    {
        instrument.reset();
        output.free();
    }

    EffectBus& bus (int index) const
    {
        return *static_cast<EffectBus*> (instrument->getList (Instrument::List::fxBusses)[index]);
    }

    template <typename Type> Type& effect (int busIndex, int slot) const
    {
        return *static_cast<Type*> (bus (busIndex).effects[slot]);
    }

    /** Puts `value` into both channels of a bus for the coming block (0 leaves it silent). */
    void feed (int busIndex, float value)
    {
        if (value == 0.0f)
            return;

        auto& audio = bus (busIndex).bus;

        for (int c = 0; c < 2; ++c)
            std::fill_n (audio.channelPointers[c], 64, value);

        audio.usedMask |= 3u;
    }

    /** Renders the buses for one block; returns the output's channel 0 at the block's end. */
    float render()
    {
        output.clear (64);
        instrument->advance (64);
        context.context.sampleClock += 64;
        return (output.usedMask & 1u) != 0 ? output.channelPointers[0][63] : 0.0f;
    }

    module_kit::ScopedModuleTypes types;
    module_kit::TestContext context;
    AudioBus output;
    std::unique_ptr<Instrument> instrument;
};

//==============================================================================
/** One reference setting of an effect type: its rows by text and the setting's part of its
    references' names. */
struct GoldenSetting
{
    const char* type;
    const char* name;
    std::vector<std::string> rows;
};

/** Runs each setting on the three reference inputs (stereo, the shared generator reset before
    each run) and checks the outputs against "<type>/<name>_<input>". */
inline void expectGoldenSettings (const std::vector<GoldenSetting>& settings)
{
    module_kit::ScopedModuleTypes types;

    for (const auto& setting : settings)
    {
        for (const auto& input : module_kit::goldenInputs)
        {
            SCOPED_TRACE (std::string (setting.type) + "/" + setting.name + "_" + input.name);
            auto effect = makeEffect (setting.type, setting.rows);
            ASSERT_NE (effect, nullptr);
            const auto audio =
                module_kit::makeInput (input.kind, 2, module_kit::goldenFrames, module_kit::goldenRate);
            module_kit::TestContext context (module_kit::goldenRate);
            resetEngineRandom();
            const auto result = module_kit::runEffect (*effect, context, audio);
            ASSERT_EQ (result.firstNonFinite, -1);
            module_kit::expectGolden (std::string (setting.type) + "/" + setting.name + "_" + input.name,
                                      result.output);
        }
    }
}
} // namespace dynamics_rig

namespace dynamics_rig
{
/** Sets a row by its stored value (a normalised value for Normalized rows). */
inline void setValue (Module& module, const char* row, double value)
{
    const int32_t index = Module::findParameter (module.parameters, row, -1);
    ASSERT_GE (index, 0) << row;

    if (module.parameters[index].type == ParameterType::Integer)
    {
        const auto integer = static_cast<int32_t> (value);
        EXPECT_TRUE (module.setParameter (index, {&integer, 0})) << row;
    }
    else
    {
        EXPECT_TRUE (module.setParameter (index, {&value, 0})) << row;
    }
}

inline double storedValue (Module& module, const char* row)
{
    return module.getNumber (Module::findParameter (module.parameters, row, -1));
}
} // namespace dynamics_rig
