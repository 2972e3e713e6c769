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

// Sine and analog oscillators
#include <engine/voice/voice.h>
#include <modules/filter_analog_osc.h>
#include <modules/filter_sine_osc.h>

#include <memory>
#include <vector>

namespace
{
enum OscillatorSetting
{
    sineSetting,
    analogSawSetting,
    analogAllWavesSetting,
    analogSyncSetting
};

void setOscillatorRow (OndrelEngine::Module& module, const char* name, double value)
{
    const int32_t row = OndrelEngine::Module::findParameter (module.parameters, name, -1);

    if (module.parameters[row].type == OndrelEngine::ParameterType::Integer)
    {
        const auto integer = static_cast<int32_t> (value);
        module.setParameter (row, {&integer, 0});
    }
    else
    {
        module.setParameter (row, {&value, 0});
    }
}

std::unique_ptr<OndrelEngine::Filter> makeOscillator (int setting)
{
    if (setting == sineSetting)
        return std::make_unique<OndrelEngine::FilterSineOsc> (nullptr);

    auto analog = std::make_unique<OndrelEngine::FilterAnalogOsc> (nullptr);
    setOscillatorRow (*analog, "Phase Mode", OndrelEngine::FilterAnalogOsc::resetPhase);

    if (setting == analogAllWavesSetting)
        for (const char* level : {"Saw", "Pulse", "Triangle", "Sub", "Noise"})
            setOscillatorRow (*analog, level, 0.5);

    if (setting == analogSyncSetting)
        setOscillatorRow (*analog, "Sync", 0.5);

    return analog;
}

/** One second of `voices` voices (keys 48 to 63) of one oscillator module, each rendered into its
    voice's work buffers block by block as a voice does. */
void BM_SynthOscillator (benchmark::State& state)
{
    const auto setting = static_cast<int> (state.range (0));
    const auto count = static_cast<int> (state.range (1));
    OndrelEngine::EngineContext context;
    context.sampleRate = static_cast<float> (benchSampleRate);
    context.samplePeriod = static_cast<float> (1.0 / benchSampleRate);
    auto oscillator = makeOscillator (setting);
    oscillator->prepare (context, count, count, 1);

    struct BenchVoice
    {
        OndrelEngine::Voice voice;
        std::vector<uint8_t> arena = std::vector<uint8_t> (4096);
        void* state = nullptr;
    };

    std::vector<std::unique_ptr<BenchVoice>> voices;
    auto work = std::make_unique<OndrelEngine::VoiceWorkBuffers>();

    for (int v = 0; v < count; ++v)
    {
        auto voice = std::make_unique<BenchVoice>();
        voice->voice.arena = voice->arena.data();
        voice->voice.arenaCapacity = static_cast<int32_t> (voice->arena.size());
        voice->voice.controls.pitch = static_cast<float> ((v % 16) - 12) / 12.0f;
        oscillator->startVoice (voice->state, voice->voice, context.samplePeriod);
        voices.push_back (std::move (voice));
    }

    const int blocks =
        static_cast<int> (benchSampleRate) * benchSeconds / OndrelEngine::EngineContext::engineBlockSize;

    for (auto _ : state)
    {
        for (int block = 0; block < blocks; ++block)
        {
            for (auto& voice : voices)
            {
                int channels = 2;
                oscillator->processVoice (voice->state, *work, OndrelEngine::EngineContext::engineBlockSize,
                                          channels);
            }
        }

        benchmark::DoNotOptimize (work->channels[0][0]);
        benchmark::ClobberMemory();
    }
}

/** The same voice counts of juce::dsp::Oscillator reading a 1,024-point saw table, each filling
    a 64-sample block of its own. */
void BM_JuceTableOscillator (benchmark::State& state)
{
    const auto count = static_cast<int> (state.range (0));
    std::vector<std::unique_ptr<juce::dsp::Oscillator<float>>> oscillators;

    for (int v = 0; v < count; ++v)
    {
        auto oscillator = std::make_unique<juce::dsp::Oscillator<float>> (
            [] (float x) { return x / juce::MathConstants<float>::pi; }, 1024);
        oscillator->prepare (
            {benchSampleRate, static_cast<juce::uint32> (OndrelEngine::EngineContext::engineBlockSize), 1});
        oscillator->setFrequency (261.63f * std::pow (2.0f, static_cast<float> ((v % 16) - 12) / 12.0f),
                                  true);
        oscillators.push_back (std::move (oscillator));
    }

    juce::AudioBuffer<float> buffer (2, OndrelEngine::EngineContext::engineBlockSize);
    const int blocks =
        static_cast<int> (benchSampleRate) * benchSeconds / OndrelEngine::EngineContext::engineBlockSize;

    for (auto _ : state)
    {
        for (int block = 0; block < blocks; ++block)
        {
            for (auto& oscillator : oscillators)
            {
                juce::dsp::AudioBlock<float> audio (buffer);
                oscillator->process (juce::dsp::ProcessContextReplacing<float> (audio));
            }
        }

        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (BM_SynthOscillator)
    ->ArgsProduct ({{sineSetting, analogSawSetting, analogAllWavesSetting, analogSyncSetting}, {1, 16}})
    ->ArgNames ({"setting", "voices"})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_JuceTableOscillator)->Arg (1)->Arg (16)->ArgNames ({"voices"})->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
