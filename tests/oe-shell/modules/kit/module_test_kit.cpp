#include "module_test_kit.h"

#include <engine/containers/container_types.h>
#include <engine/instrument.h>
#include <engine/module_factory.h>
#include <engine/random.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace OndrelEngine;

namespace module_kit
{
std::vector<std::vector<float>> makeInput (InputKind kind, int channels, int frames, double sampleRate,
                                           double frequency)
{
    std::vector<std::vector<float>> input (static_cast<size_t> (std::max (channels, 1)),
                                           std::vector<float> (static_cast<size_t> (std::max (frames, 0)), 0.0f));

    if (kind == InputKind::noise)
        resetEngineRandom();

    for (int i = 0; i < frames; ++i)
    {
        for (auto& channel : input)
        {
            float sample = 0.0f;

            switch (kind)
            {
                case InputKind::impulse:
                    sample = i == 0 ? 1.0f : 0.0f;
                    break;
                case InputKind::sine:
                    sample = static_cast<float> (0.5 * std::sin (2.0 * M_PI * frequency * i / sampleRate));
                    break;
                case InputKind::noise:
                    // The top 24 bits, so every value is exact in a float.
                    sample = static_cast<float> (drawEngineRandom() >> 8) / 8388608.0f - 1.0f;
                    break;
            }

            channel[static_cast<size_t> (i)] = sample;
        }
    }

    return input;
}

TestContext::TestContext (double sampleRate)
{
    context.sampleRate = static_cast<float> (sampleRate);
    context.samplePeriod = static_cast<float> (1.0 / sampleRate);
    context.setTempo (120.0);
}

TestBus::TestBus (int channels)
{
    bus.channels = std::clamp (channels, 1, AudioBus::maxChannels);
    bus.allocate (EngineContext::engineBlockSize);
}

TestBus::~TestBus()
{
    bus.free();
}

void TestBus::load (const std::vector<std::vector<float>>& input, int offset, int frames) noexcept
{
    bus.usedMask = 0;

    for (int c = 0; c < bus.channels; ++c)
    {
        const auto& source = input[static_cast<size_t> (c) % input.size()];
        bool any = false;

        for (int i = 0; i < frames; ++i)
        {
            const float sample = source[static_cast<size_t> (offset + i)];
            bus.channelPointers[c][i] = sample;
            any = any || sample != 0.0f;
        }

        if (any)
            bus.usedMask |= 1u << c;
    }
}

void measure (RunResult& result)
{
    result.peak = 0.0f;
    result.firstNonFinite = -1;
    double sum = 0.0;
    size_t count = 0;

    for (const auto& channel : result.output)
    {
        for (size_t i = 0; i < channel.size(); ++i)
        {
            const float sample = channel[i];

            if (!std::isfinite (sample))
            {
                if (result.firstNonFinite < 0 || static_cast<int64_t> (i) < result.firstNonFinite)
                    result.firstNonFinite = static_cast<int64_t> (i);
                continue;
            }

            result.peak = std::max (result.peak, std::abs (sample));
            sum += static_cast<double> (sample) * sample;
            ++count;
        }
    }

    result.rms = count > 0 ? std::sqrt (sum / static_cast<double> (count)) : 0.0;
}

RunResult runEffect (Effect& effect, TestContext& context, const std::vector<std::vector<float>>& input)
{
    const int channels = static_cast<int> (input.size());
    const int frames = static_cast<int> (input.front().size());
    TestBus testBus (channels);
    RunResult result;
    result.output.assign (input.size(), std::vector<float> (static_cast<size_t> (frames), 0.0f));
    effect.prepare (context.context);

    for (int offset = 0; offset < frames; offset += context.context.blockSize)
    {
        const int block = std::min (context.context.blockSize, frames - offset);
        testBus.load (input, offset, block);
        effect.process (testBus.bus, block);

        for (int c = 0; c < channels; ++c)
            std::memcpy (result.output[static_cast<size_t> (c)].data() + offset, testBus.bus.channelPointers[c],
                         sizeof (float) * static_cast<size_t> (block));
    }

    measure (result);
    return result;
}

RunResult runFilter (Filter& filter, TestContext& context, const std::vector<std::vector<float>>& input, int key)
{
    (void)key; // the bare test voice reports no note yet; oscillators that read it come later
    const int inputChannels = static_cast<int> (input.size());
    const int frames = static_cast<int> (input.front().size());
    RunResult result;
    result.output.assign (input.size(), std::vector<float> (static_cast<size_t> (frames), 0.0f));

    auto voice = std::make_unique<Voice>();
    auto work = std::make_unique<VoiceWorkBuffers>();
    void* slotState = nullptr;
    filter.prepare (context.context, 1, 1, 1);
    filter.startVoice (slotState, *voice, context.context.samplePeriod);
    const int blockSize = std::min (context.context.blockSize, VoiceWorkBuffers::maxFrames);

    for (int offset = 0; offset < frames; offset += blockSize)
    {
        const int block = std::min (blockSize, frames - offset);
        int channels = std::min (inputChannels, VoiceWorkBuffers::maxChannels);

        for (int c = 0; c < channels; ++c)
            std::memcpy (work->channels[c], input[static_cast<size_t> (c)].data() + offset,
                         sizeof (float) * static_cast<size_t> (block));

        filter.processVoice (slotState, *work, block, channels);
        channels = std::clamp (channels, 0, VoiceWorkBuffers::maxChannels);

        for (int c = 0; c < inputChannels; ++c)
        {
            const int from = channels > 0 ? std::min (c, channels - 1) : -1;

            if (from >= 0)
                std::memcpy (result.output[static_cast<size_t> (c)].data() + offset, work->channels[from],
                             sizeof (float) * static_cast<size_t> (block));
        }
    }

    filter.endVoice (slotState);
    measure (result);
    return result;
}

bool setRows (Module& module, const std::vector<std::string>& assignments, std::string& error)
{
    for (const auto& assignment : assignments)
    {
        const auto equals = assignment.find ('=');
        const std::string name = assignment.substr (0, equals);
        const int32_t row = equals == std::string::npos
                                ? -1
                                : Module::findParameter (module.parameters, name.c_str(), -1);

        if (row < 0 || module.parameters[row].count != 1 || module.parameters[row].type < 0
            || module.parameters[row].type > ParameterType::Integer)
        {
            error = assignment;
            return false;
        }

        const auto& param = module.parameters[row];
        const double value = Param::parseValue (param, assignment.c_str() + equals + 1);

        if (param.type == ParameterType::Integer)
        {
            const auto integer = static_cast<int32_t> (value);
            module.setParameter (row, {&integer, 0});
        }
        else
        {
            module.setParameter (row, {&value, 0});
        }
    }

    return true;
}

std::string describeRows (Module& module)
{
    std::string text;
    char buffer[256];

    for (int32_t row = 0; row < module.parameterCount; ++row)
    {
        const auto& param = module.parameters[row];
        const auto& entry = module.getValueEntries()[row];
        text += param.name;
        text += " = ";

        if (param.type == ParameterType::Text)
        {
            const char* value = module.getText (row);
            text += value != nullptr ? value : "";
        }
        else if (param.type == ParameterType::ModuleRef)
        {
            text += std::to_string (entry.count) + " modules";
        }
        else if (param.type >= 0 && param.type <= ParameterType::Integer && entry.count > 0)
        {
            Param::formatValue (param, buffer, module.getNumber (row));
            text += buffer;

            if (param.count != 1)
                text += " (" + std::to_string (entry.count) + " values)";
        }

        text += "\n";
    }

    return text;
}

const std::vector<const char*>& allModuleTypes()
{
    static const std::vector<const char*> types = {
        "Zone",       "ModRouting", "Group",    "Mapping",  "EffectBus",          "EffectMod",
        "ConditionAlternate", "ConditionController", "ConditionKeyswitch", "ConditionRandom",
        "VoiceGroup", "Script",     "MidiFile", "DataFile", "Wavetable",          "Instrument",
    };
    return types;
}

ScopedModuleTypes::ScopedModuleTypes()
{
    registerContainerTypes();
    Instrument::registerType();
}

ScopedModuleTypes::~ScopedModuleTypes()
{
    unregisterContainerTypes();
    unregisterModuleType ("Instrument");
}
} // namespace module_kit
