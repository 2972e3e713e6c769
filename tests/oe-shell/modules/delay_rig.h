#pragma once

#include "edition_rows.h"
#include "effect_blocks.h"
#include "equaliser_rig.h"
#include "golden.h"

#include <engine/edition.h>
#include <engine/random.h>
#include <engine/value_path.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// What the tests of the delays, pans and width share: rows set by their stored value, impulses on
// chosen channels and where a channel's signal begins.
namespace delay_rig
{
using namespace OndrelEngine;
using Audio = std::vector<std::vector<float>>;
using equaliser_rig::makeEffect;

/** Stores a row's value as a state text would, bypassing the row's range. */
inline void setStored (Module& module, int32_t row, double value, int32_t slot = 0)
{
    const auto& param = module.parameters[row];

    if (param.type == ParameterType::Integer)
    {
        const auto integer = static_cast<int32_t> (value);
        EXPECT_TRUE (module.setParameter (row, {&integer, slot})) << param.name;
    }
    else
    {
        EXPECT_TRUE (module.setParameter (row, {&value, slot})) << param.name;
    }
}

inline void setStoredInteger (Module& module, int32_t row, int32_t value)
{
    EXPECT_TRUE (module.setParameter (row, {&value, 0})) << module.parameters[row].name;
}

/** Two channels of silence with a unit impulse at frame 0 on the channels asked for. */
inline Audio impulse (int frames, float left = 1.0f, float right = 1.0f)
{
    Audio audio (2, std::vector<float> (static_cast<size_t> (frames), 0.0f));
    audio[0][0] = left;
    audio[1][0] = right;
    return audio;
}

/** The first frame at or after `from` whose magnitude exceeds `threshold`, or -1. */
inline int firstAbove (const std::vector<float>& channel, float threshold, int from = 0)
{
    for (size_t i = static_cast<size_t> (std::max (from, 0)); i < channel.size(); ++i)
    {
        if (std::abs (channel[i]) > threshold)
            return static_cast<int> (i);
    }

    return -1;
}

/** The largest change between neighbouring frames from `from` on: a click shows as a jump. */
inline float largestStep (const std::vector<float>& channel, int from)
{
    float largest = 0.0f;

    for (size_t i = static_cast<size_t> (std::max (from, 1)); i < channel.size(); ++i)
        largest = std::max (largest, std::abs (channel[i] - channel[i - 1]));

    return largest;
}

/** Runs an effect made fresh with stored values (row, value) over the input. */
inline module_kit::RunResult run (const char* type, const std::vector<std::pair<int32_t, double>>& stored,
                                  const Audio& input, double rate = 48000.0, double tempo = 120.0)
{
    auto effect = makeEffect (type);
    EXPECT_NE (effect, nullptr);

    if (effect == nullptr)
        return {};

    for (const auto& [row, value] : stored)
        setStored (*effect, row, value);

    module_kit::TestContext context (rate);
    context.context.setTempo (tempo);
    return module_kit::runEffect (*effect, context, input);
}
} // namespace delay_rig

namespace delay_rig
{
/** Runs a prepared effect over the input in engine blocks, storing `value` into `row` once the
    block starting at `changeFrame` is reached (a negative frame changes nothing). */
inline Audio runChanging (Effect& effect, module_kit::TestContext& context, const Audio& input,
                          int changeFrame, int32_t row, double value)
{
    const int frames = static_cast<int> (input.front().size());
    const auto changeBefore = [&] (int offset)
    {
        const int end = std::min (offset + EngineContext::engineBlockSize, frames);

        if (changeFrame >= 0 && offset <= changeFrame && changeFrame < end)
            setStored (effect, row, value);
    };

    return effect_blocks::runBlocks (effect, context, input, changeBefore);
}
} // namespace delay_rig

namespace delay_rig
{
/** One stored value of a reference setting: a row, the value and the element of an array row. */
struct Stored
{
    int32_t row;
    double value;
    int32_t slot = 0;
};

struct ReferenceSetting
{
    const char* type;
    const char* name;
    std::vector<Stored> stored;
};

/** Runs each setting on the three reference inputs (stereo, the shared generator reset first)
    and checks the outputs against "<type>/<name>-<input>". */
inline void expectReferenceOutputs (const std::vector<ReferenceSetting>& settings)
{
    module_kit::ScopedModuleTypes types;

    for (const auto& setting : settings)
    {
        for (const auto& input : module_kit::goldenInputs)
        {
            SCOPED_TRACE (::testing::Message() << setting.type << " " << setting.name << " " << input.name);
            auto effect = makeEffect (setting.type);
            ASSERT_NE (effect, nullptr);

            for (const auto& value : setting.stored)
                setStored (*effect, value.row, value.value, value.slot);

            const auto audio =
                module_kit::makeInput (input.kind, 2, module_kit::goldenFrames, module_kit::goldenRate);
            module_kit::TestContext context (module_kit::goldenRate);
            resetEngineRandom();
            const auto result = module_kit::runEffect (*effect, context, audio);
            EXPECT_EQ (result.firstNonFinite, -1);
            module_kit::expectGolden (std::string (setting.type) + "/" + setting.name + "-" + input.name,
                                      result.output);
        }
    }
}
} // namespace delay_rig

namespace delay_rig
{
/** Makes the modules created in its lifetime in one edition; the drum edition again after it. */
using EditionScope = edition_rows::ScopedEdition;

inline const char* editionName (Edition edition)
{
    return edition == Edition::play ? "play" : "drum";
}
} // namespace delay_rig

namespace delay_rig
{
/** The loudest the effect plays over `blocks` silent blocks of 64 frames after an impulse went in,
    with Bypass (row `bypassRow`) switched On and Off again after the impulse when `toggle` is set:
    what comes back of the line written before a bypass. */
inline float echoAfterBypass (Effect& effect, int32_t bypassRow, int blocks, bool toggle)
{
    module_kit::TestContext context;
    module_kit::TestBus bus (2);
    effect.prepare (context.context);
    bus.load (impulse (64), 0, 64);
    effect.process (bus.bus, 64);

    if (toggle)
    {
        setStoredInteger (effect, bypassRow, 1);
        setStoredInteger (effect, bypassRow, 0);
    }

    float largest = 0.0f;

    for (int block = 0; block < blocks; ++block)
    {
        bus.bus.clear (64);
        effect.process (bus.bus, 64);
        largest = std::max (largest, bus.bus.peak (64));
    }

    return largest;
}
} // namespace delay_rig
