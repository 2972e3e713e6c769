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

//==============================================================================
// Per-voice comb, EQ, shelf and damping filters and the phase modulator: one voice for one second
// of 48 kHz audio in engine blocks, mono and stereo; the EQ and the shelf beside JUCE's IIR filter
// (a peak band and a low shelf, one filter a channel).
#include <engine/voice/voice.h>
#include <modules/filter_comb.h>
#include <modules/filter_eq_shelf.h>
#include <modules/filter_phase_mod.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
/** One second of seeded noise on two channels. */
const std::vector<std::vector<float>>& combEqNoise()
{
    static const auto noise = []
    {
        std::mt19937 generator (22222);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        std::vector<std::vector<float>> audio (
            2, std::vector<float> (static_cast<size_t> (benchSampleRate) * benchSeconds));

        for (auto& channel : audio)
            for (auto& sample : channel)
                sample = uniform (generator);

        return audio;
    }();
    return noise;
}

template <typename ModuleType>
void benchVoiceModule (benchmark::State& state, std::vector<std::pair<const char*, double>> rows)
{
    using namespace OndrelEngine;
    const int channels = static_cast<int> (state.range (0));
    ModuleType module (nullptr);

    for (const auto& [name, value] : rows)
    {
        const int32_t row = Module::findParameter (module.parameters, name, -1);
        module.setParameter (row, {&value, 0});
    }

    EngineContext context;
    context.sampleRate = static_cast<float> (benchSampleRate);
    context.samplePeriod = static_cast<float> (1.0 / benchSampleRate);
    auto voice = std::make_unique<Voice>();
    std::vector<uint8_t> arena (static_cast<size_t> (std::max (4096, module.getVoiceStateBytes())));
    voice->arena = arena.data();
    voice->arenaCapacity = static_cast<int32_t> (arena.size());
    auto work = std::make_unique<VoiceWorkBuffers>();
    const auto& noise = combEqNoise();
    const int frames = static_cast<int> (noise[0].size());
    module.prepare (context, 1, 1, 1);

    for (auto _ : state)
    {
        voice->arenaUsed = 0;
        void* slot = nullptr;
        module.startVoice (slot, *voice, context.samplePeriod);

        for (int offset = 0; offset < frames; offset += EngineContext::engineBlockSize)
        {
            int used = channels;

            for (int c = 0; c < channels; ++c)
                std::copy_n (noise[static_cast<size_t> (c)].data() + offset, EngineContext::engineBlockSize,
                             work->channels[c]);

            module.processVoice (slot, *work, EngineContext::engineBlockSize, used);
        }

        module.endVoice (slot);
        benchmark::DoNotOptimize (work->channels[0][0]);
    }

    state.SetItemsProcessed (state.iterations() * frames);
}

void BM_FilterComb (benchmark::State& state)
{
    benchVoiceModule<OndrelEngine::FilterComb> (state,
                                                {{"Feedback", 0.95}, {"Damping", 0.8}, {"Stiffness", 20.0}});
}

void BM_FilterEQ (benchmark::State& state)
{
    benchVoiceModule<OndrelEngine::FilterEQ> (state, {{"Gain", 0.8}});
}

void BM_FilterShelf (benchmark::State& state)
{
    benchVoiceModule<OndrelEngine::FilterShelf> (state, {{"Low Gain", 0.7}});
}

void BM_FilterDamping (benchmark::State& state)
{
    benchVoiceModule<OndrelEngine::FilterDamping> (state, {});
}

void BM_FilterPhaseMod (benchmark::State& state)
{
    benchVoiceModule<OndrelEngine::FilterPhaseMod> (state, {{"Feedback", 0.5}, {"Mix", 0.5}});
}

/** JUCE's IIR filter, one a channel, over the same blocks. */
void benchJuceIir (benchmark::State& state, juce::dsp::IIR::Coefficients<float>::Ptr coefficients)
{
    const int channels = static_cast<int> (state.range (0));
    std::vector<juce::dsp::IIR::Filter<float>> filters (static_cast<size_t> (channels));
    juce::dsp::ProcessSpec spec{benchSampleRate, static_cast<juce::uint32> (64), 1};
    auto noise = combEqNoise();
    const int frames = static_cast<int> (noise[0].size());

    for (auto& filter : filters)
    {
        filter.coefficients = coefficients;
        filter.prepare (spec);
    }

    float block[2][64];

    for (auto _ : state)
    {
        for (auto& filter : filters)
            filter.reset();

        for (int offset = 0; offset < frames; offset += 64)
        {
            for (int c = 0; c < channels; ++c)
            {
                std::copy_n (noise[static_cast<size_t> (c)].data() + offset, 64, block[c]);
                float* pointers[] = {block[c]};
                juce::dsp::AudioBlock<float> audio (pointers, 1, 64);
                filters[static_cast<size_t> (c)].process (juce::dsp::ProcessContextReplacing<float> (audio));
            }
        }

        benchmark::DoNotOptimize (block[0][0]);
    }

    state.SetItemsProcessed (state.iterations() * frames);
}

void BM_JuceIirPeak (benchmark::State& state)
{
    benchJuceIir (state,
                  juce::dsp::IIR::Coefficients<float>::makePeakFilter (benchSampleRate, 800.0, 1.4f, 3.0f));
}

void BM_JuceIirLowShelf (benchmark::State& state)
{
    benchJuceIir (state,
                  juce::dsp::IIR::Coefficients<float>::makeLowShelf (benchSampleRate, 800.0, 0.707f, 2.5f));
}
} // namespace

BENCHMARK (BM_FilterComb)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FilterEQ)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_JuceIirPeak)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FilterShelf)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_JuceIirLowShelf)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FilterDamping)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FilterPhaseMod)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
// End of the comb, EQ, shelf, damping and phase modulator block.

BENCHMARK_MAIN();
