#pragma once

#include "golden.h"

#include <engine/effect.h>
#include <engine/module.h>
#include <engine/random.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace effect_rig
{
/** One bus effect of a registered type, prepared at a rate and run on a stereo test bus block by
    block, its rows settable by name in their storage form. */
struct EffectRig
{
    explicit EffectRig (const char* type, double rate = 48000.0) : context (rate), bus (2)
    {
        module.reset (OndrelEngine::Module::create (type, nullptr));
        effect = dynamic_cast<OndrelEngine::Effect*> (module.get());
    }

    /** Sets a numeric row by name: normalised for Normalized rows, plain otherwise. */
    void set (const char* row, double value, int32_t slot = 0)
    {
        const int32_t index = OndrelEngine::Module::findParameter (module->parameters, row, -1);
        ASSERT_GE (index, 0) << row;

        if (module->parameters[index].type == OndrelEngine::ParameterType::Integer)
        {
            const auto integer = static_cast<int32_t> (value);
            module->setParameter (index, {&integer, slot});
        }
        else
        {
            module->setParameter (index, {&value, slot});
        }
    }

    void prepare() { effect->prepare (context.context); }

    /** Runs channel-major stereo audio through in blocks of 64 frames; the bus flags the channels
        that hold any non-zero sample. `beforeBlock` (block index) may change rows first. */
    template <typename BeforeBlock>
    std::vector<std::vector<float>> run (const std::vector<std::vector<float>>& input,
                                         BeforeBlock beforeBlock)
    {
        auto output = input;
        const int frames = static_cast<int> (input.front().size());

        for (int offset = 0, block = 0; offset < frames; offset += 64, ++block)
        {
            const int count = std::min (64, frames - offset);
            beforeBlock (block);
            bus.load (input, offset, count);
            effect->process (bus.bus, count);

            for (size_t c = 0; c < output.size(); ++c)
                std::memcpy (output[c].data() + offset, bus.bus.channelPointers[c],
                             sizeof (float) * static_cast<size_t> (count));
        }

        return output;
    }

    std::vector<std::vector<float>> run (const std::vector<std::vector<float>>& input)
    {
        return run (input, [] (int) {});
    }

    module_kit::TestContext context;
    module_kit::TestBus bus;
    std::unique_ptr<OndrelEngine::Module> module;
    OndrelEngine::Effect* effect = nullptr;
};

/** A sine of the given amplitude on both channels. */
inline std::vector<std::vector<float>> stereoSine (double frequency, double amplitude, double rate,
                                                   int frames)
{
    std::vector<float> samples (static_cast<size_t> (frames));

    for (int i = 0; i < frames; ++i)
        samples[static_cast<size_t> (i)] =
            static_cast<float> (amplitude * std::sin (2.0 * 3.14159265358979323846 * frequency * i / rate));

    return {samples, samples};
}

/** The amplitude of the component at `frequency` over samples from..from + length (a whole
    number of its periods gives the exact value). */
inline double amplitudeAt (const std::vector<float>& samples, double frequency, double rate, size_t from,
                           size_t length)
{
    double re = 0.0, im = 0.0;

    for (size_t i = 0; i < length; ++i)
    {
        const double phase = 2.0 * 3.14159265358979323846 * frequency * static_cast<double> (i) / rate;
        re += samples[from + i] * std::cos (phase);
        im -= samples[from + i] * std::sin (phase);
    }

    return 2.0 * std::sqrt (re * re + im * im) / static_cast<double> (length);
}

/** One reference setting of a bus effect: its rows by text and the setting's part of the
    references' names. */
struct GoldenSetting
{
    const char* type;
    const char* name;
    std::vector<std::string> rows;
    float inputGain = 1.0f;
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
            std::unique_ptr<OndrelEngine::Effect> effect (
                dynamic_cast<OndrelEngine::Effect*> (OndrelEngine::Module::create (setting.type, nullptr)));
            ASSERT_NE (effect, nullptr);
            std::string error;
            ASSERT_TRUE (module_kit::setRows (*effect, setting.rows, error)) << error;
            auto audio =
                module_kit::makeInput (input.kind, 2, module_kit::goldenFrames, module_kit::goldenRate);

            for (auto& channel : audio)
                for (auto& sample : channel)
                    sample *= setting.inputGain;

            module_kit::TestContext context (module_kit::goldenRate);
            OndrelEngine::resetEngineRandom();
            const auto result = module_kit::runEffect (*effect, context, audio);
            ASSERT_EQ (result.firstNonFinite, -1);
            module_kit::expectGolden (std::string (setting.type) + "/" + setting.name + "_" + input.name,
                                      result.output);
        }
    }
}
} // namespace effect_rig
