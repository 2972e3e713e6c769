#pragma once

#include "golden.h"

#include <engine/filter.h>
#include <engine/random.h>

#include <memory>
#include <string>
#include <vector>

namespace module_kit
{
/** One reference setting of a per-voice type: its rows by text, the setting's part of its
    references' names, and a gain on the inputs (for modules that act on loud signals only). */
struct GoldenSetting
{
    const char* type;
    const char* name;
    std::vector<std::string> rows;
    float inputGain = 1.0f;
};

/** Runs each setting on the three reference inputs (stereo, the shared generator reset before
    each run) and checks the outputs against their references "<folder>/<name>_<input>". */
inline void expectGoldenSettings (const std::vector<GoldenSetting>& settings)
{
    ScopedModuleTypes types;

    for (const auto& setting : settings)
    {
        for (const auto& input : goldenInputs)
        {
            SCOPED_TRACE (std::string (setting.type) + "/" + setting.name + "_" + input.name);
            std::unique_ptr<OndrelEngine::Filter> filter (
                dynamic_cast<OndrelEngine::Filter*> (OndrelEngine::Module::create (setting.type, nullptr)));
            ASSERT_NE (filter, nullptr);
            std::string error;
            ASSERT_TRUE (setRows (*filter, setting.rows, error)) << error;
            auto audio = makeInput (input.kind, 2, goldenFrames, goldenRate);

            for (auto& channel : audio)
                for (auto& sample : channel)
                    sample *= setting.inputGain;

            TestContext context (goldenRate);
            OndrelEngine::resetEngineRandom();
            const auto result = runFilter (*filter, context, audio);
            ASSERT_EQ (result.firstNonFinite, -1);
            expectGolden (std::string (setting.type) + "/" + setting.name + "_" + input.name, result.output);
        }
    }
}
} // namespace module_kit
