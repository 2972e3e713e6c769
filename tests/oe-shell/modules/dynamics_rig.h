#pragma once

#include "effect_rig.h"
#include "golden.h"
#include "module_rig.h"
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
    return module_rig::makeModule<Effect> (type, rows);
}

/** Two channels holding `value` for `frames` frames. */
inline Audio constant (float value, int frames)
{
    return Audio (2, std::vector<float> (static_cast<size_t> (frames), value));
}

/** Two channels of a sine of the given peak. */
inline Audio sine (float peak, double frequency, int frames, double rate = 48000.0)
{
    return module_rig::stereoTone (peak, frequency, frames, rate);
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

using module_rig::decibels;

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
struct BusRig : module_kit::TestInstrument
{
    explicit BusRig (const std::vector<std::string>& busEffects) : TestInstrument (stateText (busEffects)) {}

    static std::string stateText (const std::vector<std::string>& busEffects)
    {
        std::string text = "{'Module':'Instrument', 'FX Busses':[";

        for (size_t i = 0; i < busEffects.size(); ++i)
            text +=
                std::string (i > 0 ? ", " : "") + "{'Module':'EffectBus', 'Effects':[" + busEffects[i] + "]}";

        return text + "]}";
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
};

//==============================================================================
using effect_rig::expectGoldenSettings;
using effect_rig::GoldenSetting;
} // namespace dynamics_rig

namespace dynamics_rig
{
/** Sets a row by its stored value (a normalised value for Normalized rows); the row must take it. */
inline void setValue (Module& module, const char* row, double value)
{
    EXPECT_TRUE (module_rig::setValue (module, row, value)) << row;
}

inline double storedValue (Module& module, const char* row)
{
    return module.getNumber (Module::findParameter (module.parameters, row, -1));
}
} // namespace dynamics_rig
