// The engine's module classes rendering one voice or one FX bus for a second of 48 kHz audio,
// beside JUCE's own processors where JUCE has a counterpart. Each module family keeps its
// benchmarks in one block below; figures are in bench/README.md.

#include <benchmark/benchmark.h>

#include <engine/containers/container_types.h>
#include <engine/containers/group.h>
#include <engine/containers/mod_routing.h>
#include <engine/containers/zone.h>
#include <engine/engine_context.h>
#include <engine/script_runtime.h>
#include <engine/streamed_sample.h>
#include <engine/voice/voice.h>
#include <modules/module_types.h>

#include <memory>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
constexpr double benchSampleRate = 48000.0;
constexpr int benchSeconds = 1;
} // namespace

//==================================================================================================
// Modulation: one voice's sources and routings for a second at 48 kHz (750 engine blocks), from
// the voice's start, with 16 sources (four each of envelope, LFO, step sequencer and drawn curve)
// and 64 routings (each source's intensity and rate, 32 of the group's onto the voice's values),
// against a voice with none.
namespace
{
using namespace OndrelEngine;

bool insertInto (Module& owner, const char* rowName, Module* child)
{
    const int32_t row = Module::findParameter (owner.parameters, rowName, -1);
    return row >= 0 && owner.setParameter (row, {&child, owner.getValueEntries()[row].count});
}

void setRow (Module& module, const char* rowName, double value)
{
    const int32_t row = Module::findParameter (module.parameters, rowName, -1);

    if (row < 0)
        return;

    if (module.parameters[row].type == ParameterType::Integer)
    {
        const auto integer = static_cast<int32_t> (value);
        module.setParameter (row, {&integer, 0});
    }
    else
    {
        module.setParameter (row, {&value, 0});
    }
}

ModRouting* addRouting (Module& owner, int32_t source, int32_t dest, double depth)
{
    auto* routing = new ModRouting (&owner);

    if (!insertInto (owner, "ModRoutings", routing))
    {
        delete routing;
        return nullptr;
    }

    setRow (*routing, "Source", source);
    setRow (*routing, "Depth", depth);
    setRow (*routing, "Dest", dest);
    return routing;
}

/** A group with the sources and routings, a zone whose sample has frames but no data (the
    voice runs its control path only), and a voice of it. */
struct ModulatedVoice
{
    explicit ModulatedVoice (bool modulated)
    {
        registerContainerTypes();
        registerModuleTypes();
        context.sampleRate = static_cast<float> (benchSampleRate);
        context.samplePeriod = static_cast<float> (1.0 / benchSampleRate);
        context.setTempo (120.0);
        sample.frames = 48000 * 20;
        sample.sampleRate = 48000.0f;
        sample.channels = 1;
        sample.state = StreamedSample::notFound;
        zone.sample = &sample;
        zone.end = sample.frames;

        if (modulated)
        {
            const char* types[] = {"ModSourceADSR", "ModSourceLFO", "ModSourceStepSeq", "ModSourceCustom"};

            for (int i = 0; i < Voice::maxModSources; ++i)
            {
                auto* source = Module::create (types[i % 4], &group);

                if (source == nullptr || !insertInto (group, "ModSources", source))
                {
                    delete source;
                    continue;
                }

                addRouting (*source, ModRouting::velocitySource, 0, 0.8);
                addRouting (*source, ModRouting::firstModSource + (i + 1) % Voice::maxModSources, 1, 0.3);
            }

            for (int i = 0; i < 32; ++i)
                addRouting (group, ModRouting::firstModSource + i % Voice::maxModSources, i % 4, 0.2);
        }

        group.prepare (context);
        note.note = 60;
        note.value = 100;
    }

    EngineContext context;
    Group group{nullptr};
    StreamedSample sample{"modulated.wav", nullptr};
    Zone zone{&group};
    ScriptEvent note;
    std::unique_ptr<Voice> voice = std::make_unique<Voice>();
};

void runModulatedVoice (benchmark::State& state, bool modulated)
{
    ModulatedVoice setup (modulated);
    auto& voice = *setup.voice;
    const int blocks = static_cast<int> (benchSampleRate) * benchSeconds / EngineContext::engineBlockSize;

    for (auto _ : state)
    {
        setup.note.voices = nullptr;
        voice.group = &setup.group;
        voice.start (setup.note, setup.zone);

        for (int block = 0; block < blocks; ++block)
            voice.updateModulation (EngineContext::engineBlockSize);

        benchmark::DoNotOptimize (voice.controls);
    }

    state.counters["routings"] = voice.routingCount;
    state.counters["sources"] = voice.modSourceCount;
}

void BM_VoiceModulation_16Sources64Routings (benchmark::State& state)
{
    runModulatedVoice (state, true);
}

void BM_VoiceModulation_None (benchmark::State& state)
{
    runModulatedVoice (state, false);
}

BENCHMARK (BM_VoiceModulation_16Sources64Routings)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_VoiceModulation_None)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
