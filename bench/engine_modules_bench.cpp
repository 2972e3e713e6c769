// The engine's module classes rendering one voice or one FX bus for a second of 48 kHz audio,
// beside JUCE's own processors where JUCE has a counterpart. Each module family keeps its
// benchmarks in one block below; figures are in bench/README.md.

#include <benchmark/benchmark.h>

#include <engine/engine_context.h>
#include <modules/module_types.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
constexpr double benchSampleRate = 48000.0;
constexpr int benchSeconds = 1;
} // namespace

// One- and two-pole, multimode, state-variable and ladder filters: one voice for one second in
// engine blocks of 64 frames, mono and stereo, beside juce::dsp::StateVariableTPTFilter and
// juce::dsp::LadderFilter on the same noise.
#include <engine/filter.h>
#include <engine/module.h>
#include <engine/voice/voice.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr int filterBlock = 64;
constexpr int filterBlocks = static_cast<int> (benchSampleRate) * benchSeconds / filterBlock;

/** Seeded noise of one block per channel, copied into the work buffers before every block. */
std::vector<float> filterNoise (int channels)
{
    std::vector<float> noise (static_cast<size_t> (channels * filterBlock));
    uint32_t state = 22222u;

    for (auto& sample : noise)
    {
        state = state * 196314165u + 907633515u;
        sample = static_cast<float> (state >> 8) / 8388608.0f - 1.0f;
    }

    return noise;
}

/** One voice through an engine filter type for a second. */
void benchEngineFilter (benchmark::State& state, const char* type,
                        std::initializer_list<std::pair<const char*, double>> rows)
{
    using namespace OndrelEngine;
    registerModuleTypes();
    const int channels = static_cast<int> (state.range (0));
    std::unique_ptr<Module> module (Module::create (type, nullptr));
    auto* filter = dynamic_cast<Filter*> (module.get());

    if (filter == nullptr)
    {
        state.SkipWithError ("type not registered");
        return;
    }

    for (const auto& [name, value] : rows)
    {
        const int32_t row = Module::findParameter (module->parameters, name, -1);

        if (module->parameters[row].type == ParameterType::Integer)
        {
            const auto integer = static_cast<int32_t> (value);
            module->setParameter (row, {&integer, 0});
        }
        else
        {
            module->setParameter (row, {&value, 0});
        }
    }

    auto voice = std::make_unique<Voice>();
    std::vector<uint8_t> arena (4096);
    voice->arena = arena.data();
    voice->arenaCapacity = static_cast<int32_t> (arena.size());
    auto work = std::make_unique<VoiceWorkBuffers>();
    const auto noise = filterNoise (channels);

    for (auto _ : state)
    {
        void* slot = nullptr;
        voice->arenaUsed = 0;
        filter->startVoice (slot, *voice, static_cast<float> (1.0 / benchSampleRate));

        for (int b = 0; b < filterBlocks; ++b)
        {
            for (int c = 0; c < channels; ++c)
                std::copy_n (noise.data() + c * filterBlock, filterBlock, work->channels[c]);

            int count = channels;
            filter->processVoice (slot, *work, filterBlock, count);
        }

        benchmark::DoNotOptimize (work->channels[0][filterBlock - 1]);
        filter->endVoice (slot);
    }

    state.SetLabel (channels == 1 ? "mono" : "stereo");
}

/** The same second through a JUCE processor prepared for 64-frame blocks. */
template <typename Processor, typename Setup> void benchJuceFilter (benchmark::State& state, Setup setup)
{
    const int channels = static_cast<int> (state.range (0));
    Processor processor;
    setup (processor);
    processor.prepare (
        {benchSampleRate, static_cast<juce::uint32> (filterBlock), static_cast<juce::uint32> (channels)});
    juce::AudioBuffer<float> buffer (channels, filterBlock);
    const auto noise = filterNoise (channels);

    for (auto _ : state)
    {
        processor.reset();

        for (int b = 0; b < filterBlocks; ++b)
        {
            for (int c = 0; c < channels; ++c)
                std::copy_n (noise.data() + c * filterBlock, filterBlock, buffer.getWritePointer (c));

            juce::dsp::AudioBlock<float> block (buffer);
            processor.process (juce::dsp::ProcessContextReplacing<float> (block));
        }

        benchmark::DoNotOptimize (buffer.getReadPointer (0)[filterBlock - 1]);
    }

    state.SetLabel (channels == 1 ? "mono" : "stereo");
}

void BM_FilterLP12 (benchmark::State& state)
{
    benchEngineFilter (state, "FilterLP12", {{"Resonance", 0.5}});
}

void BM_FilterMultiModeLP24 (benchmark::State& state)
{
    benchEngineFilter (state, "FilterMultiMode", {{"Resonance", 0.5}});
}

void BM_FilterMultiModeHPLimited (benchmark::State& state)
{
    benchEngineFilter (state, "FilterMultiMode", {{"Mode", 0}, {"Resonance", 0.5}, {"Peak Limit", 6}});
}

void BM_FilterStateVariable (benchmark::State& state)
{
    benchEngineFilter (state, "FilterStateVariable", {{"Resonance", 0.5}});
}

void BM_JuceStateVariableTPT (benchmark::State& state)
{
    benchJuceFilter<juce::dsp::StateVariableTPTFilter<float>> (
        state,
        [] (auto& filter)
        {
            filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
            filter.setCutoffFrequency (1000.0f);
            filter.setResonance (1.0f);
        });
}

void BM_FilterLadder (benchmark::State& state)
{
    benchEngineFilter (state, "FilterLadder", {{"Resonance", 0.5}});
}

void BM_JuceLadder (benchmark::State& state)
{
    benchJuceFilter<juce::dsp::LadderFilter<float>> (state,
                                                     [] (auto& filter)
                                                     {
                                                         filter.setMode (juce::dsp::LadderFilterMode::LPF24);
                                                         filter.setCutoffFrequencyHz (1000.0f);
                                                         filter.setResonance (0.5f);
                                                     });
}
} // namespace

BENCHMARK (BM_FilterLP12)->Arg (1)->Arg (2);
BENCHMARK (BM_FilterMultiModeLP24)->Arg (1)->Arg (2);
BENCHMARK (BM_FilterMultiModeHPLimited)->Arg (1)->Arg (2);
BENCHMARK (BM_FilterStateVariable)->Arg (1)->Arg (2);
BENCHMARK (BM_JuceStateVariableTPT)->Arg (1)->Arg (2);
BENCHMARK (BM_FilterLadder)->Arg (1)->Arg (2);
BENCHMARK (BM_JuceLadder)->Arg (1)->Arg (2);

BENCHMARK_MAIN();
