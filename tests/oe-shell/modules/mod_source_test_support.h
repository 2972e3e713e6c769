#pragma once

// Running a modulation source module as one voice would: its slot advanced block by block, and
// the reference outputs of the sources, which are the generated inputs scaled by the source's
// value of each block (as a routing at full depth onto a voice's volume).

#include "golden.h"
#include "module_test_kit.h"

#include <engine/engine_context.h>
#include <engine/modulation/mod_source.h>
#include <engine/module_factory.h>
#include <engine/random.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace mod_source_test
{
using namespace OndrelEngine;

/** A source of the type, with rows set as "Row=value" texts. */
inline std::unique_ptr<ModSource> makeSource (const char* typeName, const std::vector<std::string>& rows = {})
{
    std::unique_ptr<Module> module (Module::create (typeName, nullptr));
    auto* source = dynamic_cast<ModSource*> (module.get());

    if (source == nullptr)
    {
        ADD_FAILURE() << typeName << " is not a modulation source";
        return nullptr;
    }

    module.release();
    std::string error;
    EXPECT_TRUE (module_kit::setRows (*source, rows, error)) << error;
    return std::unique_ptr<ModSource> (source);
}

inline void setValue (Module& module, const char* row, double value, int32_t slot = 0)
{
    const int32_t index = Module::findParameter (module.parameters, row, -1);
    ASSERT_GE (index, 0) << row;

    if (module.parameters[index].type == ParameterType::Integer)
    {
        const auto integer = static_cast<int32_t> (value);
        module.setParameter (index, {&integer, slot});
    }
    else
    {
        module.setParameter (index, {&value, slot});
    }
}

/** One voice's slot of a source in a 48 kHz context at 120 beats per minute. */
struct SourceRun
{
    explicit SourceRun (const ModSource& source, double tempo = 120.0)
    {
        kit.context.setTempo (tempo);
        slot.start (source, kit.context);
    }

    /** Moves on by frames (the song position with it) and returns the value. */
    float advance (int frames)
    {
        const double beats = frames * kit.context.beatsPerSample;
        slot.advance (frames * static_cast<double> (kit.context.samplePeriod), beats);
        kit.context.beatPosition += beats;
        return slot.value;
    }

    /** Moves on by seconds in blocks of 64 frames (the last one shorter). */
    float run (double seconds)
    {
        auto frames = static_cast<int> (seconds * kit.context.sampleRate + 0.5);

        for (; frames > 64; frames -= 64)
            advance (64);

        return advance (frames);
    }

    /** The note-off as the voice gives it: an envelope goes to its release from where it is. */
    void release()
    {
        slot.released = true;

        if (slot.hasReleaseSection())
            slot.enterSegment (slot.getReleaseSegment(), true);
    }

    module_kit::TestContext kit;
    ModSourceVoiceState slot;
};

/** Checks the source against its references `name`-impulse, -sine440 and -noise: each input
    scaled by the source's value of each 64-frame block, the note released at
    releaseFrame (negative: held), the shared generator at its initial state when the source
    starts. */
inline void expectSourceGolden (const std::string& name, const ModSource& source, int releaseFrame = -1,
                                double tempo = 120.0)
{
    for (const auto& input : module_kit::goldenInputs)
    {
        SCOPED_TRACE (input.name);
        auto audio = module_kit::makeInput (input.kind, 1, module_kit::goldenFrames, module_kit::goldenRate);
        resetEngineRandom();
        SourceRun run (source, tempo);

        for (int offset = 0; offset < module_kit::goldenFrames; offset += 64)
        {
            // A voice moves its sources on at the start of each block, then releases them.
            float value = run.advance (64);

            if (offset == releaseFrame)
            {
                run.release();
                value = run.slot.value;
            }

            for (int i = 0; i < 64; ++i)
                audio[0][static_cast<size_t> (offset + i)] *= value;
        }

        module_kit::expectGolden (std::string (source.typeName) + "/" + name + "-" + input.name, audio);
    }
}
} // namespace mod_source_test
