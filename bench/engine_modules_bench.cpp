// The engine's module classes rendering one voice or one FX bus for a second of 48 kHz audio,
// beside JUCE's own processors where JUCE has a counterpart. Each module family keeps its
// benchmarks in one block below; figures are in bench/README.md.

#include <benchmark/benchmark.h>

#include <engine/containers/effect_bus.h>
#include <engine/containers/group.h>
#include <engine/containers/mapping.h>
#include <engine/containers/voice_group.h>
#include <engine/containers/zone.h>
#include <engine/effect.h>
#include <engine/engine_context.h>
#include <engine/instrument.h>
#include <engine/script_runtime.h>
#include <engine/stream_chunk.h>
#include <engine/streamed_sample.h>
#include <engine/voice/play_host.h>
#include <engine/voice/voice_pool.h>
#include <modules/filter_sample_osc.h>
#include <engine/containers/container_types.h>
#include <engine/containers/group.h>
#include <engine/containers/mod_routing.h>
#include <engine/containers/zone.h>
#include <engine/engine_context.h>
#include <engine/script_runtime.h>
#include <engine/streamed_sample.h>
#include <engine/voice/voice.h>
#include <modules/module_types.h>
#include <modules/effect_audio_meter.h>
#include <modules/effect_filter.h>

#include <memory>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
constexpr double benchSampleRate = 48000.0;
constexpr int benchSeconds = 1;

/** Stores a number into a row found by name (Integer rows take its integer part); an unknown row
    is left alone. */
void setRow (OndrelEngine::Module& module, const char* rowName, double value)
{
    const int32_t row = OndrelEngine::Module::findParameter (module.parameters, rowName, -1);

    if (row < 0)
        return;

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

/** Stores each (name, value) pair with setRow. */
void setRows (OndrelEngine::Module& module, std::initializer_list<std::pair<const char*, double>> rows)
{
    for (const auto& [name, value] : rows)
        setRow (module, name, value);
}

constexpr int busBlock = OndrelEngine::EngineContext::engineBlockSize;
constexpr int busBlocks = static_cast<int> (benchSampleRate) * benchSeconds / busBlock;

/** Where the bus runners read their stereo input: block `b` of each channel starts `b * stride`
    samples after its pointer, so a stride of 0 feeds the same block every time. */
struct StereoInput
{
    const float* left;
    const float* right;
    size_t stride;

    const float* block (int channel, int b) const
    {
        return (channel == 0 ? left : right) + static_cast<size_t> (b) * stride;
    }
};

/** Seeded noise at half of full scale, one block per channel, fed again before every block. */
StereoInput oneBlockNoise()
{
    static const std::vector<float> noise = []
    {
        std::vector<float> samples (static_cast<size_t> (2 * busBlock));
        uint32_t state = 22222u;

        for (auto& sample : samples)
        {
            state = state * 196314165u + 907633515u;
            sample = 0.5f * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
        }

        return samples;
    }();
    return {noise.data(), noise.data() + busBlock, 0};
}

void setBenchRate (OndrelEngine::EngineContext& context)
{
    context.sampleRate = static_cast<float> (benchSampleRate);
    context.samplePeriod = static_cast<float> (1.0 / benchSampleRate);
}

/** An effect of a registered type with its rows set by name; null (and the benchmark skipped)
    when the type is not an effect. */
std::unique_ptr<OndrelEngine::Module> createEffect (benchmark::State& state, const char* type,
                                                     std::initializer_list<std::pair<const char*, double>> rows)
{
    OndrelEngine::registerModuleTypes();
    std::unique_ptr<OndrelEngine::Module> module (OndrelEngine::Module::create (type, nullptr));

    if (dynamic_cast<OndrelEngine::Effect*> (module.get()) == nullptr)
    {
        state.SkipWithError ("type not registered");
        return nullptr;
    }

    setRows (*module, rows);
    return module;
}

struct NoBlockHook
{
    void operator() () const {}
};

/** Runs a second of `input` through `effect` on a stereo bus in engine blocks per iteration. The
    effect is prepared with `context` once, or before every iteration when `prepareEachIteration`
    is set; `afterBlock` runs after every block (song position, counters). */
template <typename AfterBlock = NoBlockHook>
void runEffectSecond (benchmark::State& state, OndrelEngine::Effect& effect, StereoInput input,
                      OndrelEngine::EngineContext& context, bool prepareEachIteration = false,
                      AfterBlock afterBlock = {})
{
    OndrelEngine::AudioBus bus;
    bus.channels = 2;
    bus.allocate (busBlock);

    if (! prepareEachIteration)
        effect.prepare (context);

    for (auto _ : state)
    {
        if (prepareEachIteration)
            effect.prepare (context);

        for (int b = 0; b < busBlocks; ++b)
        {
            std::copy_n (input.block (0, b), busBlock, bus.channelPointers[0]);
            std::copy_n (input.block (1, b), busBlock, bus.channelPointers[1]);
            bus.usedMask = 3u;
            effect.process (bus, busBlock);
            afterBlock();
        }

        benchmark::DoNotOptimize (bus.channelPointers[0][0]);
    }

    bus.free();
}

/** The same at 48 kHz with nothing else set in the context. */
void runEffectSecond (benchmark::State& state, OndrelEngine::Effect& effect, StereoInput input,
                      bool prepareEachIteration = false)
{
    OndrelEngine::EngineContext context;
    setBenchRate (context);
    runEffectSecond (state, effect, input, context, prepareEachIteration);
}

/** Runs a JUCE processor, prepared for stereo engine blocks at 48 kHz and set up by `setup`, over
    a second of `input` per iteration. */
template <typename Processor, typename Setup>
void runJuceBusSecond (benchmark::State& state, StereoInput input, Setup setup)
{
    Processor processor;
    processor.prepare ({benchSampleRate, static_cast<juce::uint32> (busBlock), 2});
    setup (processor);
    juce::AudioBuffer<float> buffer (2, busBlock);

    for (auto _ : state)
    {
        for (int b = 0; b < busBlocks; ++b)
        {
            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, input.block (channel, b), busBlock);

            juce::dsp::AudioBlock<float> audio (buffer);
            processor.process (juce::dsp::ProcessContextReplacing<float> (audio));
        }

        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }
}
} // namespace

// Sample oscillator: a voice beside JUCE's SamplerVoice, a note-on into 1,000 zones, an FX bus.
namespace sample_osc_bench
{
using namespace OndrelEngine;

constexpr int engineBlock = EngineContext::engineBlockSize;
constexpr int blocksPerRun = static_cast<int> (benchSampleRate) * benchSeconds / engineBlock;
constexpr int sampleRate = 44100;
constexpr int sampleFrames = sampleRate * 3;

/** The rendering thread's processor time, which other load on the machine does not inflate. */
double threadSeconds()
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + static_cast<double> (now.tv_nsec) * 1.0e-9;
}

/** "core_%": the processor time taken per second of audio rendered, in percent of one core. */
void setCorePercent (benchmark::State& state, double seconds, double audioSecondsPerIteration)
{
    const auto iterations = static_cast<double> (std::max<benchmark::IterationCount> (state.iterations(), 1));
    state.counters["core_%"] = 100.0 * seconds / (iterations * audioSecondsPerIteration);
}

/** A stereo sample of a few partials with a slow swell, 3 s at 44.1 kHz, interleaved floats. */
const std::vector<float>& sampleData()
{
    static const std::vector<float> data = []
    {
        std::vector<float> frames (static_cast<size_t> (sampleFrames) * 2);

        for (int f = 0; f < sampleFrames; ++f)
        {
            const double t = f / static_cast<double> (sampleRate);
            const double swell = 0.6 + 0.4 * std::sin (2.0 * M_PI * 0.5 * t);

            for (int c = 0; c < 2; ++c)
            {
                double v = 0.0;

                for (int k = 1; k <= 4; ++k)
                    v += std::sin (2.0 * M_PI * 261.63 * k * (1.0 + 0.002 * c) * t) / (2.0 * k);

                frames[static_cast<size_t> (f) * 2 + static_cast<size_t> (c)] =
                    static_cast<float> (0.5 * swell * v);
            }
        }

        return frames;
    }();
    return data;
}

/** The instrument side of a group: one stereo output, the stand-alone mappings. */
class BenchHost : public PlayHost
{
public:
    BenchHost()
    {
        output.channels = 2;
        output.allocate (engineBlock);
    }

    ~BenchHost() override { output.free(); }

    const int32_t* getConditionState() const noexcept override { return conditionState; }

    Mapping* getMapping (int32_t number) noexcept override
    {
        return number >= 1 && number <= static_cast<int32_t> (mappings.size())
                   ? mappings[static_cast<size_t> (number - 1)]
                   : nullptr;
    }

    AudioBus* findOutputBus (int32_t, bool& isFxBus) noexcept override
    {
        isFxBus = false;
        return &output;
    }

    float getMasterGain() const noexcept override { return 1.0f; }
    float getTuneOctaves() const noexcept override { return 0.0f; }
    int32_t getInstrumentVersion() const noexcept override { return 2 << 24 | 0 << 16 | 4; }
    void eventVoicesEnded (ScriptEvent&, bool) noexcept override {}
    void setControllerValue (int32_t, float) noexcept override {}

    int32_t conditionState[conditionStateSize] = {};
    std::vector<Mapping*> mappings;
    AudioBus output;
};

/** A group playing in a host with a voice pool, its zones over one sample held in memory as a
    single loaded chunk (the sample's first), and a mapping for the oscillator over the same
    sample. */
struct VoiceWorld
{
    EngineContext context;
    BenchHost host;
    StreamedSample sample{"bench.wav", nullptr};
    StreamedSample missing{"missing.wav", nullptr};
    StreamChunk chunk;
    Mapping mapping{nullptr};
    Group group{nullptr};
    ModuleList voiceGroups;
    VoicePool pool;
    ScriptEvent note;

    explicit VoiceWorld (int voices)
    {
        context.sampleRate = static_cast<float> (benchSampleRate);
        context.samplePeriod = static_cast<float> (1.0 / benchSampleRate);
        context.setTempo (120.0);

        sample.frames = sampleFrames;
        sample.channels = 2;
        sample.sampleRate = static_cast<float> (sampleRate);
        sample.encoding = 2;
        sample.format = 32;
        chunk.sample = &sample;
        chunk.start = 0;
        chunk.end = sampleFrames;
        chunk.data = reinterpret_cast<uint8_t*> (const_cast<float*> (sampleData().data()));
        chunk.bytes = static_cast<int32_t> (sampleData().size() * sizeof (float));
        chunk.isFloat = true;
        chunk.borrowed = true;
        chunk.state.store (StreamChunk::loaded);
        sample.preloads = &chunk;
        missing.frames = sampleFrames;
        missing.sampleRate = static_cast<float> (sampleRate);
        host.mappings.push_back (&mapping);

        auto* voiceGroup = new VoiceGroup (nullptr);
        voiceGroup->maxVoices = 999; // the row's limit
        Module* child = voiceGroup;
        Module* removed = nullptr;
        voiceGroups.applyChange ({&child, 0}, removed);
        pool.setVoiceGroups (&voiceGroups);
        pool.grow (voices, Instrument::minimumVoiceArenaBytes);
        note.kind = ScriptEvent::noteOn;
        note.note = 64; // a few semitones above the root: every voice resamples
        note.value = 100;
    }

    ~VoiceWorld()
    {
        pool.freeAll();
        // The chunk is the benchmark's: the sample must not hand it to a server.
        sample.preloads = nullptr;
    }

    static Zone& addZone (Mapping& owner, StreamedSample& played, int32_t row)
    {
        auto* zone = new Zone (&owner);
        Module* child = zone;
        owner.setParameter (row, {&child, owner.zones.size()});
        zone->sample = &played;
        zone->end = played.frames;
        owner.markDirty();
        return *zone;
    }

    void prepare() { group.prepare (context, &host, &pool); }

    /** A second of one note, block by block. */
    void playOneSecond()
    {
        group.handleNote (note, false);

        for (int block = 0; block < blocksPerRun; ++block)
        {
            host.output.clear (engineBlock);
            group.render (0, engineBlock);
        }

        benchmark::DoNotOptimize (host.output.channelPointers[0][0]);
        pool.freeAll();
        note.voices = nullptr;
    }
};

// Args: 0 the voice plays its own zone, 1 the oscillator continuously on a silent zone, 2 in grains.
void BM_SampleOscVoiceSecond (benchmark::State& state)
{
    const auto mode = state.range (0);
    VoiceWorld world (4);

    if (mode == 0)
    {
        VoiceWorld::addZone (world.group, world.sample, Group::zonesRow);
    }
    else
    {
        VoiceWorld::addZone (world.group, world.missing, Group::zonesRow);
        VoiceWorld::addZone (world.mapping, world.sample,
                             Module::findParameter (world.mapping.parameters, "Zones", -1));
        auto* osc = new FilterSampleOsc (&world.group);
        const int32_t grains = mode == 2 ? 1 : 0;
        osc->setParameter (FilterSampleOsc::grainModeRow, {&grains, 0});
        Module* child = osc;
        world.group.setParameter (Group::filtersRow, {&child, 0});
    }

    world.prepare();

    const double started = threadSeconds();

    for (auto _ : state)
        world.playOneSecond();

    setCorePercent (state, threadSeconds() - started, benchSeconds);
}

void BM_JuceSamplerVoiceSecond (benchmark::State& state)
{
    // The same sample as a 16-bit WAVE in memory, read into the SamplerSound.
    juce::MemoryBlock wave;
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (wave, false), sampleRate, 2, 16, {}, 0));
        juce::AudioBuffer<float> buffer (2, sampleFrames);

        for (int f = 0; f < sampleFrames; ++f)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, f, sampleData()[static_cast<size_t> (f) * 2 + static_cast<size_t> (c)]);

        writer->writeFromAudioSampleBuffer (buffer, 0, sampleFrames);
    }

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (wave, false), true));
    juce::BigInteger allKeys;
    allKeys.setRange (0, 128, true);
    juce::Synthesiser synth;
    synth.addVoice (new juce::SamplerVoice());
    synth.addSound (new juce::SamplerSound ("sample", *reader, allKeys, 60, 0.0, 0.1, 4.0));
    synth.setCurrentPlaybackSampleRate (benchSampleRate);
    juce::AudioBuffer<float> buffer (2, engineBlock);
    juce::MidiBuffer midi;
    const double started = threadSeconds();

    for (auto _ : state)
    {
        synth.noteOn (1, 64, 0.8f);

        for (int block = 0; block < blocksPerRun; ++block)
        {
            buffer.clear();
            synth.renderNextBlock (buffer, midi, 0, engineBlock);
        }

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        synth.allNotesOff (1, false);
    }

    setCorePercent (state, threadSeconds() - started, benchSeconds);
}

// One note-on that 1,000 layered zones of a group cover: the voice group's limit of 999 voices
// starts 999 of them and steals one for the last.
void BM_NoteOnThousandZones (benchmark::State& state)
{
    VoiceWorld world (1100);

    for (int z = 0; z < 1000; ++z)
        VoiceWorld::addZone (world.group, world.sample, Group::zonesRow);

    world.prepare();

    for (auto _ : state)
    {
        world.group.handleNote (world.note, false);
        state.PauseTiming();
        world.pool.freeAll();
        world.note.voices = nullptr;
        state.ResumeTiming();
    }

    state.counters["voices"] = 999;
}

/** A small bus effect: a one-pole low-pass on the first two channels. */
class BenchLowPass final : public Effect
{
public:
    explicit BenchLowPass (void* owner) : Effect (owner)
    {
        void* const storage[] = {nullptr, nullptr, nullptr};
        bindParameters (rows, storage);
    }

    void process (AudioBus& bus, int32_t frames) override
    {
        for (int c = 0; c < 2; ++c)
        {
            float* samples = bus.channelPointers[c];
            float y = state[c];

            for (int i = 0; i < frames; ++i)
                samples[i] = y += 0.2f * (samples[i] - y);

            state[c] = y;
        }

        bus.usedMask |= 3u;
    }

    float state[2]{};
    static constexpr Param rows[] = {moduleTypeRow ("EffectBenchLowPass"), effectBypassParam, effectModsParam,
                                     endOfParams};
};

// Args: 0 four effects active, 1 all four crossfading their "Bypass" back and forth, 2 the bus idle.
void BM_FxBusFourEffects (benchmark::State& state)
{
    const auto mode = state.range (0);
    EngineContext context;
    context.sampleRate = static_cast<float> (benchSampleRate);
    context.samplePeriod = static_cast<float> (1.0 / benchSampleRate);
    EffectBus bus (nullptr);
    std::vector<BenchLowPass*> effects;

    for (int e = 0; e < 4; ++e)
    {
        auto* effect = new BenchLowPass (&bus);
        effects.push_back (effect);
        Module* child = effect;
        bus.setParameter (EffectBus::effectsRow, {&child, e});
    }

    bus.prepare (context);
    AudioBus output;
    output.channels = 2;
    output.allocate (engineBlock);
    std::vector<float> input (engineBlock);

    for (int i = 0; i < engineBlock; ++i)
        input[static_cast<size_t> (i)] = static_cast<float> (std::sin (0.05 * i));

    const double started = threadSeconds();

    for (auto _ : state)
    {
        for (int block = 0; block < blocksPerRun; ++block)
        {
            if (mode == 1 && block % 8 == 0)
            {
                // The fade of a bypass change lasts longer than eight blocks: the effects never settle.
                const int32_t bypass = (block / 8) % 2;

                for (auto* effect : effects)
                    effect->setParameter (Effect::bypassRow, {&bypass, 0});
            }

            if (mode != 2)
            {
                std::copy (input.begin(), input.end(), bus.bus.channelPointers[0]);
                std::copy (input.begin(), input.end(), bus.bus.channelPointers[1]);
                bus.bus.usedMask = 3u;
            }

            output.clear (engineBlock);
            bus.advance (engineBlock, &output, 1.0f);
        }

        benchmark::DoNotOptimize (output.channelPointers[0][0]);
    }

    const double seconds = threadSeconds() - started;
    output.free();
    setCorePercent (state, seconds, benchSeconds);
}
} // namespace sample_osc_bench

BENCHMARK (sample_osc_bench::BM_SampleOscVoiceSecond)
    ->DenseRange (0, 2)
    ->ArgNames ({"mode"})
    ->Unit (benchmark::kMillisecond);
BENCHMARK (sample_osc_bench::BM_JuceSamplerVoiceSecond)->Unit (benchmark::kMillisecond);
BENCHMARK (sample_osc_bench::BM_NoteOnThousandZones)->Unit (benchmark::kMicrosecond);
BENCHMARK (sample_osc_bench::BM_FxBusFourEffects)
    ->DenseRange (0, 2)
    ->ArgNames ({"mode"})
    ->Unit (benchmark::kMicrosecond);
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
        setRow (*module, name, value);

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

std::unique_ptr<OndrelEngine::Filter> makeOscillator (int setting)
{
    if (setting == sineSetting)
        return std::make_unique<OndrelEngine::FilterSineOsc> (nullptr);

    auto analog = std::make_unique<OndrelEngine::FilterAnalogOsc> (nullptr);
    setRow (*analog, "Phase Mode", OndrelEngine::FilterAnalogOsc::resetPhase);

    if (setting == analogAllWavesSetting)
        for (const char* level : {"Saw", "Pulse", "Triangle", "Sub", "Noise"})
            setRow (*analog, level, 0.5);

    if (setting == analogSyncSetting)
        setRow (*analog, "Sync", 0.5);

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
        setRow (module, name, value);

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

//==================================================================================================
// Bus dynamics: one stereo FX bus of an instrument through one dynamics effect for a second at
// 48 kHz (750 engine blocks of seeded noise at -6 dB), beside juce::dsp::Compressor and
// juce::dsp::Limiter on the same noise in 64-frame blocks.
#include <engine/containers/container_types.h>
#include <engine/state_text.h>

namespace dynamics_bench
{
using namespace OndrelEngine;

constexpr int block = EngineContext::engineBlockSize;
constexpr int blocks = 48000 / block;

struct DynamicsCase
{
    const char* label;
    const char* effect; ///< the effect's state text
    bool feedNextBus;   ///< the next bus carries signal (for a side input)
};

const DynamicsCase dynamicsCases[] = {
    {"EffectCompressor", "{'Module':'EffectCompressor'}", false},
    {"EffectBusCompressor", "{'Module':'EffectBusCompressor'}", false},
    {"EffectBusCompressor detector filter",
     "{'Module':'EffectBusCompressor', 'Detector LF':0.5, 'Detector HF':0.3, 'Detector Mode':0}", false},
    {"EffectBusCompressor detector filter, next bus",
     "{'Module':'EffectBusCompressor', 'Detector LF':0.5, 'Detector HF':0.3, 'Sidechain':1}", true},
    {"EffectLimiter Soft", "{'Module':'EffectLimiter'}", false},
    {"EffectLimiter Hard", "{'Module':'EffectLimiter', 'Mode':1}", false},
    {"EffectLimiter Clip", "{'Module':'EffectLimiter', 'Mode':2}", false},
    {"EffectLimiter Soft, Maximize", "{'Module':'EffectLimiter', 'Maximize':1, 'Drive':0.3}", false},
    {"EffectLimiter Hard, Maximize", "{'Module':'EffectLimiter', 'Mode':1, 'Maximize':1, 'Drive':0.3}",
     false},
    {"EffectLimiter Clip, Maximize", "{'Module':'EffectLimiter', 'Mode':2, 'Maximize':1, 'Drive':0.3}",
     false},
    {"EffectGate", "{'Module':'EffectGate'}", false},
    {"EffectGate, next bus", "{'Module':'EffectGate', 'Sidechain':2}", true},
    {"EffectTransient", "{'Module':'EffectTransient', 'Attack':0.8}", false},
    {"EffectEnvelopeFollower", "{'Module':'EffectEnvelopeFollower', 'Output CC':20}", false},
};

std::vector<float> benchNoise (int frames)
{
    std::vector<float> noise (static_cast<size_t> (frames));
    uint32_t seed = 22222;

    for (auto& sample : noise)
    {
        seed = seed * 196314165u + 907633515u;
        sample = 0.5f * (static_cast<float> (seed & 0x7fffffff) / 1073741824.0f - 1.0f);
    }

    return noise;
}

/** An instrument read from a state text (the types registered first), prepared at 48 kHz with one
    output (stereo unless told otherwise); null `instrument` when the text was not read. */
struct BusInstrument
{
    explicit BusInstrument (const std::string& text, int outputChannels = 2)
    {
        registerContainerTypes();
        Instrument::registerType();
        registerModuleTypes();
        instrument.reset (static_cast<Instrument*> (readModuleTree (text.c_str(), nullptr)));

        if (instrument == nullptr)
            return;

        context.sampleRate = 48000.0f;
        context.samplePeriod = 1.0f / 48000.0f;
        output.channels = outputChannels;
        output.allocate (block);
        context.outputBuses = &output;
        context.numOutputBuses = 1;
        instrument->prepare (&context);
    }

    ~BusInstrument()
    {
        instrument.reset();
        output.free();
    }

    EffectBus& bus (int index) const
    {
        return *static_cast<EffectBus*> (instrument->getList (Instrument::List::fxBusses)[index]);
    }

    /** Puts one block of `input` into both channels of `target` and flags them. */
    static void feed (EffectBus& target, const float* input)
    {
        for (int channel = 0; channel < 2; ++channel)
            std::copy_n (input, block, target.bus.channelPointers[channel]);

        target.bus.usedMask = 3u;
    }

    EngineContext context;
    AudioBus output;
    std::unique_ptr<Instrument> instrument;
};

// Arg: the row of dynamicsCases.
void BM_DynamicsBusSecond (benchmark::State& state)
{
    const auto& c = dynamicsCases[state.range (0)];
    state.SetLabel (c.label);
    BusInstrument rig (
        std::string ("{'Module':'Instrument', 'FX Busses':[{'Module':'EffectBus', 'Effects':[") + c.effect +
        "]}, {'Module':'EffectBus'}]}");

    if (rig.instrument == nullptr)
    {
        state.SkipWithError ("state text not read");
        return;
    }

    auto& bus = rig.bus (0);
    auto& next = rig.bus (1);
    auto& output = rig.output;
    const auto noise = benchNoise (blocks * block);

    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            const float* input = noise.data() + b * block;
            BusInstrument::feed (bus, input);

            if (c.feedNextBus)
            {
                std::copy_n (input, block, next.bus.channelPointers[0]);
                next.bus.usedMask = 1u;
            }

            output.clear (block);
            bus.advance (block, &output, 1.0f, &next.bus);
            next.bus.clear (block);
        }

        benchmark::DoNotOptimize (output.channelPointers[0][0]);
    }
}

/** A second of the bench noise, the same on both channels. */
StereoInput busNoise()
{
    static const std::vector<float> noise = benchNoise (blocks * block);
    return {noise.data(), noise.data(), static_cast<size_t> (block)};
}

/** Runs a second of the bench noise through the first bus of `rig` per iteration, no side input. */
void runFirstBusSecond (benchmark::State& state, BusInstrument& rig)
{
    auto& bus = rig.bus (0);
    auto& output = rig.output;
    const auto noise = busNoise();

    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            BusInstrument::feed (bus, noise.block (0, b));
            output.clear (block);
            bus.advance (block, &output, 1.0f, nullptr);
        }

        benchmark::DoNotOptimize (output.channelPointers[0][0]);
    }
}

void BM_JuceCompressorBusSecond (benchmark::State& state)
{
    runJuceBusSecond<juce::dsp::Compressor<float>> (state, busNoise(),
                                                    [] (auto& compressor)
                                                    {
                                                        compressor.setThreshold (-30.0f);
                                                        compressor.setRatio (4.0f);
                                                        compressor.setAttack (10.0f);
                                                        compressor.setRelease (100.0f);
                                                    });
}

void BM_JuceLimiterBusSecond (benchmark::State& state)
{
    runJuceBusSecond<juce::dsp::Limiter<float>> (state, busNoise(),
                                                 [] (auto& limiter)
                                                 {
                                                     limiter.setThreshold (-6.0f);
                                                     limiter.setRelease (100.0f);
                                                 });
}

BENCHMARK (BM_DynamicsBusSecond)
    ->DenseRange (0, static_cast<int> (std::size (dynamicsCases)) - 1)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JuceCompressorBusSecond)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JuceLimiterBusSecond)->Unit (benchmark::kMillisecond);
} // namespace dynamics_bench

// FM, super and wavetable oscillators: voices for a second beside juce::dsp::Oscillator, and the
// wavetable build.
#include <engine/containers/wavetable.h>
#include <modules/filter_fm_osc.h>
#include <modules/filter_super_osc.h>
#include <modules/filter_wavetable_osc.h>

namespace synth_osc_bench
{
using namespace OndrelEngine;

constexpr int block = EngineContext::engineBlockSize;
constexpr int blocks = static_cast<int> (benchSampleRate) * benchSeconds / block;

/** The instrument as the oscillators see it: one wavetable of the default four waves. */
class WaveHost final : public PlayHost
{
public:
    WaveHost() { wavetable.build (nullptr); }
    const int32_t* getConditionState() const noexcept override { return conditions; }
    Mapping* getMapping (int32_t) noexcept override { return nullptr; }
    AudioBus* findOutputBus (int32_t, bool& isFxBus) noexcept override
    {
        isFxBus = false;
        return nullptr;
    }
    float getMasterGain() const noexcept override { return 1.0f; }
    float getTuneOctaves() const noexcept override { return 0.0f; }
    int32_t getInstrumentVersion() const noexcept override { return 2 << 24; }
    void eventVoicesEnded (ScriptEvent&, bool) noexcept override {}
    void setControllerValue (int32_t, float) noexcept override {}
    Wavetable* getWavetable (int32_t index) noexcept override { return index == 0 ? &wavetable : nullptr; }

    Wavetable wavetable{nullptr};
    int32_t conditions[conditionStateSize] = {};
};

/** state.range (0) voices of `osc` (a fifth apart, from middle C up) for one second, each adding
    into the same mono work buffer. */
void runVoices (benchmark::State& state, Filter& osc)
{
    const int count = static_cast<int> (state.range (0));
    WaveHost host;
    EngineContext context;
    context.sampleRate = static_cast<float> (benchSampleRate);
    context.samplePeriod = static_cast<float> (1.0 / benchSampleRate);
    Group group{nullptr};
    group.playHost = &host;
    std::vector<std::unique_ptr<Voice>> voices;
    std::vector<std::vector<uint8_t>> arenas (static_cast<size_t> (count), std::vector<uint8_t> (4096));
    std::vector<void*> slots (static_cast<size_t> (count), nullptr);
    auto work = std::make_unique<VoiceWorkBuffers>();
    osc.prepare (context, count, count, 1);

    for (int v = 0; v < count; ++v)
    {
        voices.push_back (std::make_unique<Voice>());
        voices.back()->group = &group;
        voices.back()->arena = arenas[static_cast<size_t> (v)].data();
        voices.back()->arenaCapacity = 4096;
        voices.back()->controls.pitch = static_cast<float> (v % 12) * 7.0f / 12.0f / 2.0f;
    }

    for (auto _ : state)
    {
        for (int v = 0; v < count; ++v)
        {
            voices[static_cast<size_t> (v)]->arenaUsed = 0;
            osc.startVoice (slots[static_cast<size_t> (v)], *voices[static_cast<size_t> (v)],
                            context.samplePeriod);
        }

        for (int b = 0; b < blocks; ++b)
        {
            std::fill_n (work->channels[0], block, 0.0f);

            for (int v = 0; v < count; ++v)
            {
                int channels = 1;
                osc.processVoice (slots[static_cast<size_t> (v)], *work, block, channels);
            }

            context.sampleClock.fetch_add (block, std::memory_order_relaxed);
            benchmark::DoNotOptimize (work->channels[0][block - 1]);
        }

        for (int v = 0; v < count; ++v)
            osc.endVoice (slots[static_cast<size_t> (v)]);
    }
}

/** mode 0: the polynomial operators, a stack of three modulators with feedback; 1: the same on
    the wavetable's waves. */
void BM_FMOscSecond (benchmark::State& state)
{
    FilterFMOsc osc (nullptr);
    setRow (osc, "Op2 Level", 0.6);
    setRow (osc, "Op3 Level", 0.5);
    setRow (osc, "Op4 Level", 0.4);
    setRow (osc, "Op4 Feedback", 30.0);
    setRow (osc, "Wavetable", state.range (1) == 0 ? -1 : 0);
    setRow (osc, "Op2 Wave", 2);
    setRow (osc, "Op4 Wave", 3);
    runVoices (state, osc);
}

void BM_SuperOscSecond (benchmark::State& state)
{
    FilterSuperOsc osc (nullptr);
    setRow (osc, "Oscillators", 7);
    setRow (osc, "Sub", 0.3);
    runVoices (state, osc);
}

/** Each warp mode (0 "-" … 8 "Sync") at Warp 40 %, Smooth on between two waves. */
void BM_WavetableOscSecond (benchmark::State& state)
{
    FilterWavetableOsc osc (nullptr);
    setRow (osc, "Wave", 0.4);
    setRow (osc, "Smooth", 1);
    setRow (osc, "Warp Mode", static_cast<double> (state.range (1)));
    setRow (osc, "Warp", 0.4);
    runVoices (state, osc);
}

/** Wavetable::build of 256 waves of 1,024 harmonics (top length 2,048: 12 levels), rebuilt into
    its own block. */
void BM_WavetableBuild256x1024 (benchmark::State& state)
{
    Wavetable wavetable (nullptr);
    const int32_t harmonics = 1024, waves = 256;
    const int32_t counts[] = {harmonics, waves};
    wavetable.setParameter (Wavetable::wavesRow, {&counts[0], 0});
    wavetable.setParameter (Wavetable::wavesRow, {&counts[1], 1});

    for (int32_t m = 0; m < waves; ++m)
    {
        for (int32_t k = 1; k <= harmonics; ++k)
        {
            const int32_t value = (10457 * (1 + m % 3) / (k * (1 + m % 3))) & 0xffff;
            wavetable.setParameter (Wavetable::wavesRow, {&value, 2 + m * harmonics + k - 1});
        }
    }

    for (auto _ : state)
        benchmark::DoNotOptimize (wavetable.build (nullptr));
}
} // namespace synth_osc_bench

BENCHMARK (synth_osc_bench::BM_FMOscSecond)
    ->ArgNames ({"voices", "waves"})
    ->ArgsProduct ({{1, 16}, {0, 1}})
    ->Unit (benchmark::kMillisecond);
BENCHMARK (synth_osc_bench::BM_SuperOscSecond)
    ->ArgNames ({"voices"})
    ->Arg (1)
    ->Arg (16)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (synth_osc_bench::BM_WavetableOscSecond)
    ->ArgNames ({"voices", "warp"})
    ->ArgsProduct ({{1, 16}, {0, 1, 2, 3, 4, 5, 6, 7, 8}})
    ->Unit (benchmark::kMillisecond);
BENCHMARK (synth_osc_bench::BM_WavetableBuild256x1024)->Unit (benchmark::kMillisecond);

// Equalisers and crossovers: one stereo bus for a second through each effect and slope, beside four
// JUCE IIR filters and a three-band JUCE Linkwitz-Riley split.
#include <engine/state_text.h>
#include <modules/effect_crossover.h>

#include <string>

namespace
{
constexpr int eqBlock = 64;
constexpr int eqBlocks = static_cast<int> (benchSampleRate) * benchSeconds / eqBlock;

/** The shared one-block noise as one vector, the left block then the right. */
std::vector<float> eqNoise()
{
    const auto noise = oneBlockNoise();
    return std::vector<float> (noise.left, noise.left + 2 * eqBlock);
}

/** One stereo bus through an effect type for a second, prepared afresh every iteration. */
void benchEqualiser (benchmark::State& state, const char* type,
                     std::initializer_list<std::pair<const char*, double>> rows)
{
    if (const auto effect = createEffect (state, type, rows))
        runEffectSecond (state, static_cast<OndrelEngine::Effect&> (*effect), oneBlockNoise(), true);
}

void BM_EffectEQFourBands (benchmark::State& state)
{
    benchEqualiser (state, "EffectEQ",
                    {{"Low Gain", 0.7},
                     {"Mid 1 Gain", 0.3},
                     {"Mid 2 Gain", 0.65},
                     {"High Gain", 0.6},
                     {"Low Contour", 0.5},
                     {"High Contour", 0.5}});
}

void BM_EffectIsolatorEQ (benchmark::State& state)
{
    benchEqualiser (state, "EffectIsolatorEQ", {{"Mid", 0.5}});
}

void BM_EffectMultiband (benchmark::State& state)
{
    benchEqualiser (state, "EffectMultiband", {{"Slope", static_cast<double> (state.range (0))}});
}

/** A crossover on the first of three FX buses of an instrument, which render each second: the
    bands reach the other two buses, and all three mix into the output. */
void BM_EffectCrossoverThreeBuses (benchmark::State& state)
{
    using namespace OndrelEngine;
    const std::string text =
        "{'Module':'Instrument', 'FX Busses':[{'Module':'EffectBus', 'Effects':[{'Module':"
        "'EffectCrossover', 'Slope':" +
        std::to_string (state.range (0)) + "}]}, {'Module':'EffectBus'}, {'Module':'EffectBus'}]}";
    dynamics_bench::BusInstrument rig (text);

    if (rig.instrument == nullptr)
    {
        state.SkipWithError ("no instrument");
        return;
    }

    auto& instrument = rig.instrument;
    auto& output = rig.output;
    auto& first = rig.bus (0).bus;
    const auto noise = eqNoise();

    for (auto _ : state)
    {
        for (int b = 0; b < eqBlocks; ++b)
        {
            std::copy_n (noise.data(), eqBlock, first.channelPointers[0]);
            std::copy_n (noise.data() + eqBlock, eqBlock, first.channelPointers[1]);
            first.usedMask |= 3u;
            output.usedMask = 0;
            instrument->advance (eqBlock);
        }

        benchmark::DoNotOptimize (output.channelPointers[0][eqBlock - 1]);
    }
}

/** The same three buses without the crossover, the bus work the crossover's figure includes. */
void BM_ThreeEmptyBuses (benchmark::State& state)
{
    using namespace OndrelEngine;
    dynamics_bench::BusInstrument rig ("{'Module':'Instrument', 'FX Busses':[{'Module':'EffectBus'}, "
                                       "{'Module':'EffectBus'}, {'Module':'EffectBus'}]}");

    if (rig.instrument == nullptr)
    {
        state.SkipWithError ("no instrument");
        return;
    }

    auto& instrument = rig.instrument;
    auto& output = rig.output;
    auto& busList = instrument->getList (Instrument::List::fxBusses);
    const auto noise = eqNoise();

    for (auto _ : state)
    {
        for (int b = 0; b < eqBlocks; ++b)
        {
            for (int k = 0; k < 3; ++k)
            {
                auto& bus = static_cast<EffectBus*> (busList[k])->bus;
                std::copy_n (noise.data(), eqBlock, bus.channelPointers[0]);
                std::copy_n (noise.data() + eqBlock, eqBlock, bus.channelPointers[1]);
                bus.usedMask |= 3u;
            }

            output.usedMask = 0;
            instrument->advance (eqBlock);
        }

        benchmark::DoNotOptimize (output.channelPointers[0][eqBlock - 1]);
    }
}

/** Four JUCE biquads a channel (low shelf, two peaks, high shelf), stereo, in 64-frame blocks. */
void BM_JuceFourIIRFilters (benchmark::State& state)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    juce::dsp::IIR::Filter<float> filters[2][4];
    const Coefficients::Ptr designs[4] = {
        Coefficients::makeLowShelf (benchSampleRate, 100.0f, 0.707f, 2.0f),
        Coefficients::makePeakFilter (benchSampleRate, 800.0f, 1.0f, 0.5f),
        Coefficients::makePeakFilter (benchSampleRate, 2500.0f, 1.0f, 1.5f),
        Coefficients::makeHighShelf (benchSampleRate, 8000.0f, 0.707f, 1.4f)};
    const juce::dsp::ProcessSpec spec{benchSampleRate, static_cast<juce::uint32> (eqBlock), 1};

    for (auto& channel : filters)
        for (int k = 0; k < 4; ++k)
        {
            channel[k].coefficients = designs[k];
            channel[k].prepare (spec);
        }

    juce::AudioBuffer<float> buffer (2, eqBlock);
    const auto noise = eqNoise();

    for (auto _ : state)
    {
        for (auto& channel : filters)
            for (auto& filter : channel)
                filter.reset();

        for (int b = 0; b < eqBlocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
            {
                std::copy_n (noise.data() + c * eqBlock, eqBlock, buffer.getWritePointer (c));
                auto block =
                    juce::dsp::AudioBlock<float> (buffer).getSingleChannelBlock (static_cast<size_t> (c));

                for (auto& filter : filters[c])
                    filter.process (juce::dsp::ProcessContextReplacing<float> (block));
            }
        }

        benchmark::DoNotOptimize (buffer.getReadPointer (0)[eqBlock - 1]);
    }
}

/** A three-band split of two JUCE Linkwitz-Riley filters (200 Hz, then 2 kHz on the upper part),
    stereo, summed back. */
void BM_JuceLinkwitzRileyThreeBands (benchmark::State& state)
{
    juce::dsp::LinkwitzRileyFilter<float> lowSplit, highSplit;
    const juce::dsp::ProcessSpec spec{benchSampleRate, static_cast<juce::uint32> (eqBlock), 2};
    lowSplit.setCutoffFrequency (200.0f);
    highSplit.setCutoffFrequency (2000.0f);
    lowSplit.prepare (spec);
    highSplit.prepare (spec);
    juce::AudioBuffer<float> buffer (2, eqBlock);
    const auto noise = eqNoise();

    for (auto _ : state)
    {
        lowSplit.reset();
        highSplit.reset();

        for (int b = 0; b < eqBlocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
            {
                float* samples = buffer.getWritePointer (c);
                std::copy_n (noise.data() + c * eqBlock, eqBlock, samples);

                for (int i = 0; i < eqBlock; ++i)
                {
                    float low = 0.0f, upper = 0.0f, mid = 0.0f, high = 0.0f;
                    lowSplit.processSample (c, samples[i], low, upper);
                    highSplit.processSample (c, upper, mid, high);
                    samples[i] = low + mid + high;
                }
            }
        }

        benchmark::DoNotOptimize (buffer.getReadPointer (0)[eqBlock - 1]);
    }
}
} // namespace

BENCHMARK (BM_EffectEQFourBands)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EffectIsolatorEQ)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EffectCrossoverThreeBuses)
    ->Arg (0)
    ->Arg (1)
    ->Arg (2)
    ->ArgNames ({"slope"})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ThreeEmptyBuses)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EffectMultiband)
    ->Arg (0)
    ->Arg (1)
    ->Arg (2)
    ->ArgNames ({"slope"})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_JuceFourIIRFilters)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_JuceLinkwitzRileyThreeBands)->Unit (benchmark::kMicrosecond);

//==================================================================================================
// Distortion, multi-band distortion, saturation, shaper and waveshaper: one stereo FX bus or one
// stereo voice for a second at 48 kHz in engine blocks, beside juce::dsp::WaveShaper inside a 4×
// juce::dsp::Oversampling.
#include <modules/effect_distortion.h>
#include <modules/effect_multi_distortion.h>
#include <modules/effect_saturation.h>
#include <modules/filter_shaper.h>

namespace distortion_bench
{
constexpr int block = OndrelEngine::EngineContext::engineBlockSize;
constexpr int blocks = static_cast<int> (benchSampleRate) * benchSeconds / block;

/** A second of two partials and a little noise per channel, at a level the shapers bend. */
const std::vector<float>& busSignal()
{
    static const std::vector<float> signal = []
    {
        std::vector<float> samples (static_cast<size_t> (benchSampleRate) * benchSeconds);
        uint32_t seed = 12345u;

        for (size_t i = 0; i < samples.size(); ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const double t = static_cast<double> (i) / benchSampleRate;
            samples[i] = static_cast<float> (0.4 * std::sin (2.0 * M_PI * 220.0 * t) +
                                             0.2 * std::sin (2.0 * M_PI * 1870.0 * t) +
                                             0.05 * (static_cast<double> (seed >> 8) / 8388608.0 - 1.0));
        }

        return samples;
    }();
    return signal;
}

/** One second of a stereo bus through the effect, the same signal on both channels. */
void renderBus (benchmark::State& state, OndrelEngine::Effect& effect)
{
    const auto& signal = busSignal();
    runEffectSecond (state, effect, {signal.data(), signal.data(), static_cast<size_t> (block)});
}

// Args: mode (0 "Transistor", 1 "Tube", 2 "Curve..."), oversampling (0 off, 1 on).
void BM_Distortion (benchmark::State& state)
{
    OndrelEngine::EffectDistortion distortion (nullptr);
    setRow (distortion, "Mode", static_cast<double> (state.range (0)));
    setRow (distortion, "Oversample", static_cast<double> (state.range (1)));
    renderBus (state, distortion);
}

/** juce::dsp::WaveShaper (a hard clip) inside juce::dsp::Oversampling of 4× (two half-band
    polyphase IIR stages), the same signal and blocks. */
void BM_JuceWaveShaperOversampled4x (benchmark::State& state)
{
    juce::dsp::Oversampling<float> oversampling (
        2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true);
    oversampling.initProcessing (static_cast<size_t> (block));
    juce::dsp::WaveShaper<float, float (*) (float)> shaper{[] (float x)
                                                           { return juce::jlimit (-1.0f, 1.0f, 4.0f * x); }};
    juce::AudioBuffer<float> buffer (2, block);
    const auto& signal = busSignal();

    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                std::copy_n (signal.data() + b * block, block, buffer.getWritePointer (c));

            juce::dsp::AudioBlock<float> audio (buffer);
            auto fast = oversampling.processSamplesUp (audio);
            shaper.process (juce::dsp::ProcessContextReplacing<float> (fast));
            oversampling.processSamplesDown (audio);
        }

        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
        benchmark::ClobberMemory();
    }
}

/** Four bands on, each with its own curve. */
void BM_MultiDistortionFourBands (benchmark::State& state)
{
    OndrelEngine::EffectMultiDistortion distortion (nullptr);
    setRow (distortion, "Band 3", 1);
    setRow (distortion, "Band 4", 1);
    setRow (distortion, "1 Curve", 25);
    setRow (distortion, "2 Curve", -47);
    setRow (distortion, "3 Curve", 83);
    setRow (distortion, "4 Curve", -100);
    renderBus (state, distortion);
}

void BM_Saturation (benchmark::State& state)
{
    OndrelEngine::EffectSaturation saturation (nullptr);
    renderBus (state, saturation);
}

/** One stereo voice-second of a per-voice module, the signal copied into the voice's work buffers
    block by block. */
void renderVoice (benchmark::State& state, OndrelEngine::Filter& filter)
{
    OndrelEngine::EngineContext context;
    setBenchRate (context);
    filter.prepare (context, 1, 1, 1);
    OndrelEngine::Voice voice;
    std::vector<uint8_t> arena (4096);
    voice.arena = arena.data();
    voice.arenaCapacity = static_cast<int32_t> (arena.size());
    void* slot = nullptr;
    filter.startVoice (slot, voice, context.samplePeriod);
    auto work = std::make_unique<OndrelEngine::VoiceWorkBuffers>();
    const auto& signal = busSignal();

    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                std::copy_n (signal.data() + b * block, block, work->channels[c]);

            int channels = 2;
            filter.processVoice (slot, *work, block, channels);
        }

        benchmark::DoNotOptimize (work->channels[0][0]);
        benchmark::ClobberMemory();
    }
}

// Args: 0 direct, 1 at twice the rate.
void BM_ShaperVoice (benchmark::State& state)
{
    OndrelEngine::FilterShaper shaper (nullptr);
    setRow (shaper, "Drive", 0.5);
    setRow (shaper, "Oversample", static_cast<double> (state.range (0)));
    renderVoice (state, shaper);
}

// Args: the mode, "Sine" to "Tine".
void BM_WaveshaperVoice (benchmark::State& state)
{
    OndrelEngine::FilterWaveshaper shaper (nullptr);
    setRow (shaper, "Mode", static_cast<double> (state.range (0)));
    setRow (shaper, "Drive", 0.5);
    renderVoice (state, shaper);
}
} // namespace distortion_bench

BENCHMARK (distortion_bench::BM_Distortion)
    ->ArgsProduct ({{0, 1, 2}, {0, 1}})
    ->ArgNames ({"mode", "oversample"})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (distortion_bench::BM_JuceWaveShaperOversampled4x)->Unit (benchmark::kMicrosecond);
BENCHMARK (distortion_bench::BM_MultiDistortionFourBands)->Unit (benchmark::kMicrosecond);
BENCHMARK (distortion_bench::BM_Saturation)->Unit (benchmark::kMicrosecond);
BENCHMARK (distortion_bench::BM_ShaperVoice)
    ->Arg (0)
    ->Arg (1)
    ->ArgNames ({"oversample"})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (distortion_bench::BM_WaveshaperVoice)
    ->DenseRange (0, 4)
    ->ArgNames ({"mode"})
    ->Unit (benchmark::kMicrosecond);

// Guitar amplifier, grunge, lo-fi, sub-bass, phaser and frequency shifter: one stereo FX bus
// through the effect for one second of 48 kHz seeded noise in engine blocks of 64 frames; the
// phaser beside juce::dsp::Phaser on the same noise.
#include <modules/effect_freq_shifter.h>
#include <modules/effect_grunge_lofi.h>
#include <modules/effect_guitar_amps.h>
#include <modules/effect_phaser.h>

namespace amp_family_bench
{
using namespace OndrelEngine;

constexpr int block = EngineContext::engineBlockSize;
constexpr int blocks = static_cast<int> (benchSampleRate) * benchSeconds / block;

/** The dynamics block's seeded noise at half of full scale, one second for two channels. */
const std::vector<float>& noise()
{
    static const std::vector<float> samples = dynamics_bench::benchNoise (blocks * block * 2);
    return samples;
}

/** The noise as the bus runners read it: a block of the left channel, then one of the right. */
StereoInput noiseInput()
{
    const auto& input = noise();
    return {input.data(), input.data() + block, static_cast<size_t> (2 * block)};
}

// Args: the Model (0 "F", 1 "V", 2 "M", 3 "M HOT"), at four times the rate.
void BM_EffectGuitarAmps (benchmark::State& state)
{
    EffectGuitarAmps effect (nullptr);
    setRow (effect, "Model", static_cast<double> (state.range (0)));
    runEffectSecond (state, effect, noiseInput());
}

// Args: 0 grunge (noise and hum), 1 lo-fi (8 kHz, 8 bits, full path), 2 sub-bass.
void BM_EffectGrungeLoFiSubBass (benchmark::State& state)
{
    std::unique_ptr<Effect> effect;

    switch (state.range (0))
    {
        case 0:
            effect = std::make_unique<EffectGrunge> (nullptr);
            setRow (*effect, "Hum", 0.5);
            break;
        case 1:
            effect = std::make_unique<EffectLoFi> (nullptr);
            setRow (*effect, "Sample Rate", 0.43);
            setRow (*effect, "Bit Depth", 0.43);
            break;
        default:
            effect = std::make_unique<EffectSubBass> (nullptr);
            break;
    }

    runEffectSecond (state, *effect, noiseInput());
}

// Args: the Poles value (0..3: 2, 4, 6, 8 stages; 4 "SS").
void BM_EffectPhaser (benchmark::State& state)
{
    EffectPhaser effect (nullptr);
    setRow (effect, "Poles", static_cast<double> (state.range (0)));
    runEffectSecond (state, effect, noiseInput());
}

void BM_EffectFreqShifter (benchmark::State& state)
{
    EffectFreqShifter effect (nullptr);
    runEffectSecond (state, effect, noiseInput());
}

// JUCE's phaser (six stages) at its defaults but for a 1 Hz rate, 1 kHz centre and 50 % mix.
void BM_JucePhaser (benchmark::State& state)
{
    runJuceBusSecond<juce::dsp::Phaser<float>> (state, noiseInput(),
                                                [] (auto& phaser)
                                                {
                                                    phaser.setRate (1.0f);
                                                    phaser.setCentreFrequency (1000.0f);
                                                    phaser.setMix (0.5f);
                                                });
}
} // namespace amp_family_bench

BENCHMARK (amp_family_bench::BM_EffectGuitarAmps)
    ->DenseRange (0, 3)
    ->ArgNames ({"model"})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (amp_family_bench::BM_EffectGrungeLoFiSubBass)
    ->DenseRange (0, 2)
    ->ArgNames ({"effect"})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (amp_family_bench::BM_EffectPhaser)
    ->DenseRange (0, 4)
    ->ArgNames ({"poles"})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (amp_family_bench::BM_JucePhaser)->Unit (benchmark::kMicrosecond);
BENCHMARK (amp_family_bench::BM_EffectFreqShifter)->Unit (benchmark::kMicrosecond);
// End of the amplifier, grunge, lo-fi, sub-bass, phaser and frequency shifter block.

// Reverb2: one stereo FX bus of an instrument through "EffectReverb2" for a second at 48 kHz (750
// engine blocks of seeded noise at -6 dB), a mode of each network type at the default and the
// largest Size, beside juce::dsp::Reverb on the same noise in 64-frame blocks.
namespace reverb2_bench
{
using namespace OndrelEngine;

struct Reverb2Case
{
    const char* label;
    int mode;
};

// One mode of each network type, in type order.
const Reverb2Case reverb2Cases[] = {
    {"Room (16-line feedback)", 13}, {"Vintage Q (nested combs)", 2},
    {"Plate (three loops)", 10},     {"Vintage 80s (allpass ring)", 6},
    {"Hall (Hadamard)", 19},         {"Gated (rotation lattice)", 8},
    {"Basic (allpass chains)", 0},   {"Legacy OE (allpass feedback)", 1},
};

// Args: the row of reverb2Cases, then 0 the default Size or 1 the largest.
void BM_Reverb2BusSecond (benchmark::State& state)
{
    const auto& c = reverb2Cases[state.range (0)];
    const bool largest = state.range (1) != 0;
    state.SetLabel (std::string (c.label) + (largest ? ", Size 200 %" : ", Size 100 %"));
    dynamics_bench::BusInstrument rig (
        "{'Module':'Instrument', 'FX Busses':[{'Module':'EffectBus', 'Effects':["
        "{'Module':'EffectReverb2', 'Mode':" +
        std::to_string (c.mode) + (largest ? ", 'Size':1.0" : "") + "}]}]}");

    if (rig.instrument == nullptr)
    {
        state.SkipWithError ("state text not read");
        return;
    }

    dynamics_bench::runFirstBusSecond (state, rig);
}

// Arg: 0 JUCE's default room size, 1 the largest.
void BM_JuceReverbBusSecond (benchmark::State& state)
{
    juce::dsp::Reverb::Parameters parameters;
    parameters.roomSize = state.range (0) != 0 ? 1.0f : 0.5f;
    runJuceBusSecond<juce::dsp::Reverb> (state, dynamics_bench::busNoise(),
                                         [&parameters] (auto& reverb) { reverb.setParameters (parameters); });
}

BENCHMARK (BM_Reverb2BusSecond)
    ->ArgsProduct ({benchmark::CreateDenseRange (0, static_cast<int> (std::size (reverb2Cases)) - 1, 1),
                    {0, 1}})
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JuceReverbBusSecond)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace reverb2_bench

// Filter effect, master filter and audio meter: one stereo bus for one second at 48 kHz (750
// engine blocks of 64 frames of seeded noise) per filter mode, the master filter on its low-pass
// side and the spectrum meter, beside juce::dsp::StateVariableTPTFilter on the same noise.
namespace filtfx_bench
{
using namespace OndrelEngine;

constexpr int block = EngineContext::engineBlockSize;
constexpr int frames = static_cast<int> (benchSampleRate) * benchSeconds;

const std::vector<float>& noise()
{
    static const std::vector<float> data = []
    {
        std::vector<float> values (static_cast<size_t> (frames) * 2);
        uint32_t state = 22222u;

        for (auto& v : values)
        {
            state = state * 196314165u + 907633515u;
            v = static_cast<float> (state & 0x7fffffffu) * (1.0f / 1073741824.0f) - 1.0f;
        }

        return values;
    }();
    return data;
}

struct SpectrumDisplay : ModuleMeter
{
    SpectrumDisplay()
    {
        values = storage;
        valueCount = 10;
    }

    void attach (Module*, double, double) override {}
    void update() override {}
    double storage[10]{};
};

/** The noise as the bus runners read it: the left channel's second, then the right's. */
StereoInput noiseInput()
{
    const auto& input = noise();
    return {input.data(), input.data() + frames, static_cast<size_t> (block)};
}

/** Runs one stereo bus of noise through the effect for a second, per iteration. */
void runBus (benchmark::State& state, Effect& effect)
{
    runEffectSecond (state, effect, noiseInput());
}

// Args: the Mode (0 "LP12" … 9 "Wah"), at a 1 kHz cutoff and 50 % resonance.
void BM_EffectFilter (benchmark::State& state)
{
    EffectFilter filter (nullptr);
    const auto mode = static_cast<int32_t> (state.range (0));
    const double cutoff = std::log (1000.0 / 20.0) / 7.1309, resonance = 0.5;
    filter.setParameter (EffectFilter::modeRow, {&mode, 0});
    filter.setParameter (EffectFilter::cutoffRow, {&cutoff, 0});
    filter.setParameter (EffectFilter::resonanceRow, {&resonance, 0});
    runBus (state, filter);
}

void BM_EffectMasterFilter (benchmark::State& state)
{
    EffectMasterFilter filter (nullptr);
    const double knob = 0.25, reso = 0.5, boost = 0.5;
    filter.setParameter (EffectMasterFilter::cutoffRow, {&knob, 0});
    filter.setParameter (EffectMasterFilter::lowResoRow, {&reso, 0});
    filter.setParameter (EffectMasterFilter::lowBoostRow, {&boost, 0});
    filter.setParameter (EffectMasterFilter::highBoostRow, {&boost, 0});
    runBus (state, filter);
}

void BM_EffectAudioMeterSpectrum (benchmark::State& state)
{
    SpectrumDisplay display;
    EffectAudioMeter meter (nullptr);
    const int32_t mode = EffectAudioMeter::spectrum;
    meter.setParameter (EffectAudioMeter::modeRow, {&mode, 0});
    meter.setMeter (&display);
    runBus (state, meter);
    meter.setMeter (nullptr);
}

void BM_JuceStateVariableTPTStereo (benchmark::State& state)
{
    runJuceBusSecond<juce::dsp::StateVariableTPTFilter<float>> (
        state, noiseInput(),
        [] (auto& filter)
        {
            filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
            filter.setCutoffFrequency (1000.0f);
            filter.setResonance (1.0f);
        });
}
} // namespace filtfx_bench

BENCHMARK (filtfx_bench::BM_EffectFilter)->DenseRange (0, 9)->Unit (benchmark::kMicrosecond);
BENCHMARK (filtfx_bench::BM_EffectMasterFilter)->Unit (benchmark::kMicrosecond);
BENCHMARK (filtfx_bench::BM_EffectAudioMeterSpectrum)->Unit (benchmark::kMicrosecond);
BENCHMARK (filtfx_bench::BM_JuceStateVariableTPTStereo)->Unit (benchmark::kMicrosecond);

// Chorus, flanger, rotary speaker, tremolo pan and Rhodes autopan: one stereo FX bus for a second at
// 48 kHz (750 engine blocks of seeded noise), the chorus at one to four voices beside
// juce::dsp::Chorus on the same noise.
namespace chorus_bench
{
/** One stereo bus through an effect type for a second, rows set by name (plain or normalised). */
void runBus (benchmark::State& state, const char* type,
             std::initializer_list<std::pair<const char*, double>> rows)
{
    if (const auto effect = createEffect (state, type, rows))
        runEffectSecond (state, static_cast<OndrelEngine::Effect&> (*effect), oneBlockNoise());
}

// Arg: the voice count.
void BM_Chorus (benchmark::State& state)
{
    runBus (state, "EffectChorus", {{"Voices", static_cast<double> (state.range (0))}});
}

void BM_JuceChorus (benchmark::State& state)
{
    runJuceBusSecond<juce::dsp::Chorus<float>> (state, oneBlockNoise(),
                                                [] (auto& chorus)
                                                {
                                                    chorus.setRate (1.0f);
                                                    chorus.setDepth (0.25f);
                                                    chorus.setCentreDelay (7.0f);
                                                    chorus.setMix (0.5f);
                                                });
}

void BM_Flanger (benchmark::State& state)
{
    runBus (state, "EffectFlanger", {{"Phase", 1.0}});
}

void BM_Rotary (benchmark::State& state)
{
    runBus (state, "EffectRotary", {{"Speed", 2.0}, {"Horn Reflections", 0.5}});
}

void BM_TremoloPan (benchmark::State& state)
{
    runBus (state, "EffectTremoloPan", {{"Sync", 0.0}, {"Spread", 0.5}});
}

void BM_RhodesAutopan (benchmark::State& state)
{
    runBus (state, "EffectRhodesAutopan", {{"Shape", 3.0}});
}
} // namespace chorus_bench

BENCHMARK (chorus_bench::BM_Chorus)->DenseRange (1, 4)->ArgNames ({"voices"})->Unit (benchmark::kMicrosecond);
BENCHMARK (chorus_bench::BM_JuceChorus)->Unit (benchmark::kMicrosecond);
BENCHMARK (chorus_bench::BM_Flanger)->Unit (benchmark::kMicrosecond);
BENCHMARK (chorus_bench::BM_Rotary)->Unit (benchmark::kMicrosecond);
BENCHMARK (chorus_bench::BM_TremoloPan)->Unit (benchmark::kMicrosecond);
BENCHMARK (chorus_bench::BM_RhodesAutopan)->Unit (benchmark::kMicrosecond);
// End of the chorus, flanger, rotary speaker, tremolo pan and Rhodes autopan block.

// Resonators: one stereo FX bus of an instrument through "EffectResonators" for a second at 48
// kHz (750 engine blocks of seeded noise at -6 dB), beside a plain bank of 72 JUCE state-variable
// band-passes at the full rate on the same mono sum, the work the octave blocks save.
namespace resonators_bench
{
using namespace OndrelEngine;

constexpr int block = EngineContext::engineBlockSize;
constexpr int blocks = 48000 / block;

void BM_ResonatorsBusSecond (benchmark::State& state)
{
    dynamics_bench::BusInstrument rig ("{'Module':'Instrument', 'FX Busses':[{'Module':'EffectBus', 'Effects':["
                                       "{'Module':'EffectResonators'}]}]}");

    if (rig.instrument == nullptr)
    {
        state.SkipWithError ("state text not read");
        return;
    }

    dynamics_bench::runFirstBusSecond (state, rig);
}

void BM_JuceBandPassBank72 (benchmark::State& state)
{
    std::vector<juce::dsp::StateVariableTPTFilter<float>> bank (72);

    for (size_t i = 0; i < bank.size(); ++i)
    {
        auto& filter = bank[i];
        filter.setType (juce::dsp::StateVariableTPTFilterType::bandpass);
        filter.prepare ({48000.0, static_cast<juce::uint32> (block), 1});
        filter.setCutoffFrequency (static_cast<float> (4186.01 * std::exp2 (-static_cast<double> (i) / 12.0)));
        filter.setResonance (50.0f);
    }

    const auto noise = dynamics_bench::benchNoise (blocks * block);
    std::vector<float> left (static_cast<size_t> (block)), right (static_cast<size_t> (block));

    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            const float* input = noise.data() + b * block;

            for (int i = 0; i < block; ++i)
            {
                const float x = 2.0f * input[i];
                float sum = 0.0f;

                for (auto& filter : bank)
                    sum += filter.processSample (0, x);

                left[static_cast<size_t> (i)] = input[i] + sum;
                right[static_cast<size_t> (i)] = input[i] + sum;
            }
        }

        benchmark::DoNotOptimize (left[0]);
        benchmark::DoNotOptimize (right[0]);
    }
}

BENCHMARK (BM_ResonatorsBusSecond)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JuceBandPassBank72)->Unit (benchmark::kMillisecond);
} // namespace resonators_bench

// Vocoder: one stereo FX bus through "EffectVocoder" for one second of 48 kHz seeded noise in
// engine blocks of 64 frames ("Right Channel": the two noise channels as carrier and modulator),
// at 4 and 24 bands, the other rows at their defaults.
#include <modules/effect_vocoder.h>

namespace vocoder_bench
{
// Arg: the "Bands" value (0: 4 bands, 5: 24 bands).
void BM_EffectVocoder (benchmark::State& state)
{
    OndrelEngine::EffectVocoder effect (nullptr);
    setRow (effect, "Bands", static_cast<double> (state.range (0)));
    runEffectSecond (state, effect, amp_family_bench::noiseInput());
}
} // namespace vocoder_bench

BENCHMARK (vocoder_bench::BM_EffectVocoder)->Arg (0)->Arg (5)->ArgNames ({"bands"})->Unit (benchmark::kMicrosecond);
// End of the vocoder block.

// Convolution and reverbs: one stereo FX bus for a second at 48 kHz in engine blocks. The
// convolution reverb on 0.5 s and 3 s stereo impulses and a four-channel one beside
// juce::dsp::Convolution on the same impulses, the blocks a run-time load takes; the four-line and
// the gated reverb beside juce::dsp::Reverb.
#include <engine/sample_pool.h>
#include <engine/stream_server.h>
#include <modules/effect_convolution.h>
#include <modules/effect_nonlinear_reverb.h>
#include <modules/effect_reverb.h>

#include <chrono>
#include <random>
#include <thread>

namespace reverb_bench
{
using namespace OndrelEngine;

constexpr int block = EngineContext::engineBlockSize;
constexpr int blocks = static_cast<int> (benchSampleRate) * benchSeconds / block;

std::vector<float> decayingNoise (int frames, int channels, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> values (static_cast<size_t> (frames * channels));

    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            values[static_cast<size_t> (f * channels + c)] =
                distribution (generator) * std::exp (-3.0f * static_cast<float> (f) / static_cast<float> (frames));

    return values;
}

/** An instrument whose pool holds one impulse in memory, an FX bus and a convolution reverb on it. */
struct ConvolutionBench
{
    ConvolutionBench (double seconds, int channels)
    {
        context.sampleRate = static_cast<float> (benchSampleRate);
        context.samplePeriod = static_cast<float> (1.0 / benchSampleRate);
        instrument.attachToPool (&pool);
        bus = std::make_unique<EffectBus> (&instrument);
        const int frames = static_cast<int> (seconds * benchSampleRate);
        impulse = decayingNoise (frames, channels, 7);

        sample = pool.findOrCreateSample ("impulse", false);
        sample->channels = static_cast<uint16_t> (channels);
        sample->frames = frames;
        sample->sampleRate = static_cast<float> (benchSampleRate);
        sample->encoding = 2;
        sample->format = 32;
        chunk.sample = sample;
        chunk.end = frames;
        chunk.data = reinterpret_cast<uint8_t*> (impulse.data());
        chunk.bytes = static_cast<int32_t> (impulse.size() * sizeof (float));
        chunk.isFloat = true;
        chunk.borrowed = true;
        chunk.state.store (StreamChunk::loaded);
        sample->preloads = &chunk;

        effect = std::make_unique<EffectConvolution> (bus.get());
        const char* name = "impulse";
        effect->setParameter (EffectConvolution::impulseRow, {&name, 0});
        effect->prepare (context);

        audio.channels = 2;
        audio.allocate (block);
    }

    ~ConvolutionBench()
    {
        effect.reset();
        sample->preloads = nullptr;
        pool.releaseSample (sample);
        audio.free();
    }

    void renderBlock (const float* left, const float* right)
    {
        std::copy_n (left, block, audio.channelPointers[0]);
        std::copy_n (right, block, audio.channelPointers[1]);
        audio.usedMask = 3u;
        effect->process (audio, block);
        context.sampleClock.fetch_add (block, std::memory_order_relaxed);
    }

    SamplePool pool{std::make_unique<StreamServer> (nullptr, nullptr, false)};
    Instrument instrument{nullptr};
    EngineContext context;
    std::unique_ptr<EffectBus> bus;
    std::vector<float> impulse;
    StreamedSample* sample = nullptr;
    StreamChunk chunk;
    std::unique_ptr<EffectConvolution> effect;
    AudioBus audio;
};

struct ConvolutionCase
{
    double seconds;
    int channels;
};

constexpr ConvolutionCase convolutionCases[] = {{0.5, 2}, {3.0, 2}, {0.5, 4}, {3.0, 4}};

std::vector<float> benchNoise (unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);
    std::vector<float> values (static_cast<size_t> (blocks * block));

    for (auto& v : values)
        v = distribution (generator);

    return values;
}

// Args: the case of convolutionCases.
void BM_ConvolutionBusSecond (benchmark::State& state)
{
    const auto& c = convolutionCases[state.range (0)];
    ConvolutionBench bench (c.seconds, c.channels);
    const auto left = benchNoise (1), right = benchNoise (2);

    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
            bench.renderBlock (left.data() + b * block, right.data() + b * block);

        benchmark::DoNotOptimize (bench.audio.channelPointers[0][block - 1]);
    }

    state.SetLabel (std::to_string (c.seconds).substr (0, 3) + " s, " + std::to_string (c.channels) + " channels");
}

/** juce::dsp::Convolution on the same impulse; the four-channel case as two stereo convolutions,
    one a side (left into left and right, right into left and right). */
void BM_JuceConvolutionSecond (benchmark::State& state)
{
    const auto& c = convolutionCases[state.range (0)];
    const int frames = static_cast<int> (c.seconds * benchSampleRate);
    const auto impulse = decayingNoise (frames, c.channels, 7);
    const int convolutions = c.channels == 4 ? 2 : 1;
    std::vector<std::unique_ptr<juce::dsp::Convolution>> engines;
    const juce::dsp::ProcessSpec spec{benchSampleRate, static_cast<juce::uint32> (block), 2};

    for (int k = 0; k < convolutions; ++k)
    {
        juce::AudioBuffer<float> buffer (2, frames);

        for (int f = 0; f < frames; ++f)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, f, impulse[static_cast<size_t> (f * c.channels + 2 * k + ch)]);

        engines.push_back (std::make_unique<juce::dsp::Convolution>());
        engines.back()->prepare (spec);
        engines.back()->loadImpulseResponse (std::move (buffer), benchSampleRate, juce::dsp::Convolution::Stereo::yes,
                                             juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::yes);
    }

    juce::AudioBuffer<float> io (2, block), side (2, block);

    // the impulse is swapped in by process once the background loader has it ready
    for (auto& engine : engines)
        for (int attempt = 0; attempt < 2000 && engine->getCurrentIRSize() == 0; ++attempt)
        {
            juce::dsp::AudioBlock<float> audioBlock (io);
            engine->process (juce::dsp::ProcessContextReplacing<float> (audioBlock));
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

    const auto left = benchNoise (1), right = benchNoise (2);

    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            if (convolutions == 1)
            {
                io.copyFrom (0, 0, left.data() + b * block, block);
                io.copyFrom (1, 0, right.data() + b * block, block);
                juce::dsp::AudioBlock<float> audioBlock (io);
                engines[0]->process (juce::dsp::ProcessContextReplacing<float> (audioBlock));
            }
            else
            {
                for (int ch = 0; ch < 2; ++ch)
                {
                    io.copyFrom (ch, 0, left.data() + b * block, block);
                    side.copyFrom (ch, 0, right.data() + b * block, block);
                }

                juce::dsp::AudioBlock<float> first (io), second (side);
                engines[0]->process (juce::dsp::ProcessContextReplacing<float> (first));
                engines[1]->process (juce::dsp::ProcessContextReplacing<float> (second));
                io.addFrom (0, 0, side, 0, 0, block);
                io.addFrom (1, 0, side, 1, 0, block);
            }

            benchmark::DoNotOptimize (io.getSample (0, block - 1));
        }
    }

    state.SetLabel (std::to_string (c.seconds).substr (0, 3) + " s, " + std::to_string (c.channels) + " channels");
}

/** A run-time load: the blocks from a Decay change until the impulse is in use, one loading step
    a block; the counter shows how many. */
void BM_ConvolutionRunTimeLoad (benchmark::State& state)
{
    const auto& c = convolutionCases[state.range (0)];
    ConvolutionBench bench (c.seconds, c.channels);
    const auto left = benchNoise (1), right = benchNoise (2);
    int64_t loadBlocks = 0;
    double decay = 0.5;

    for (auto _ : state)
    {
        decay = decay == 0.5 ? 0.45 : 0.5;
        bench.effect->setParameter (EffectConvolution::decayRow, {&decay, 0});
        int b = 0;

        while (bench.effect->isRequestPending() ||
               bench.effect->getLoaderState() == Convolution::loaderCalculating)
        {
            bench.renderBlock (left.data() + (b % blocks) * block, right.data() + (b % blocks) * block);
            ++b;
        }

        loadBlocks = b;
    }

    state.counters["blocks"] = static_cast<double> (loadBlocks);
    state.SetLabel (std::to_string (c.seconds).substr (0, 3) + " s, " + std::to_string (c.channels) + " channels");
}

/** One of the engine's reverbs at its defaults on a stereo bus of noise. */
template <typename ReverbType>
void benchEngineReverb (benchmark::State& state)
{
    ReverbType reverb (nullptr);
    const auto left = benchNoise (1), right = benchNoise (2);
    runEffectSecond (state, reverb, {left.data(), right.data(), static_cast<size_t> (block)});
}

void BM_ReverbBusSecond (benchmark::State& state)
{
    benchEngineReverb<EffectReverb> (state);
}

void BM_NonLinearReverbBusSecond (benchmark::State& state)
{
    benchEngineReverb<EffectNonLinearReverb> (state);
}

void BM_JuceReverbSecond (benchmark::State& state)
{
    const auto left = benchNoise (1), right = benchNoise (2);
    runJuceBusSecond<juce::dsp::Reverb> (state, {left.data(), right.data(), static_cast<size_t> (block)},
                                         [] (auto&) {});
}

BENCHMARK (BM_ConvolutionBusSecond)
    ->DenseRange (0, static_cast<int> (std::size (convolutionCases)) - 1)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JuceConvolutionSecond)
    ->DenseRange (0, static_cast<int> (std::size (convolutionCases)) - 1)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ConvolutionRunTimeLoad)
    ->DenseRange (0, static_cast<int> (std::size (convolutionCases)) - 1)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReverbBusSecond)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_NonLinearReverbBusSecond)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JuceReverbSecond)->Unit (benchmark::kMillisecond);
} // namespace reverb_bench

// Delays, pan, surround pan and width: one stereo bus for a second at 48 kHz (750 engine blocks of
// seeded noise), the surround pan placing channel 0 on a six-channel instrument output.
#include <modules/effect_multitap_delay.h>

#include <tuple>

namespace
{
/** One stereo bus through an effect type (rows by stored value) for a second at 120 bpm. */
void benchDelayOrPan (benchmark::State& state, const char* type,
                      std::initializer_list<std::tuple<int32_t, double, int32_t>> rows)
{
    using namespace OndrelEngine;
    const auto module = createEffect (state, type, {});

    if (module == nullptr)
        return;

    auto& effect = static_cast<Effect&> (*module);

    for (const auto& [row, value, slot] : rows)
    {
        const auto integer = static_cast<int32_t> (value);

        if (effect.parameters[row].type == ParameterType::Integer)
            effect.setParameter (row, {&integer, slot});
        else
            effect.setParameter (row, {&value, slot});
    }

    EngineContext context;
    setBenchRate (context);
    context.setTempo (120.0);
    runEffectSecond (state, effect, oneBlockNoise(), context);
}

void BM_EffectDelayStereo (benchmark::State& state)
{
    benchDelayOrPan (state, "EffectDelay", {{3, 0.3, 0}, {5, 0.6, 0}});
}

void BM_EffectDelayPingPong (benchmark::State& state)
{
    benchDelayOrPan (state, "EffectDelay", {{3, 0.3, 0}, {5, 0.6, 0}, {6, 4.0, 0}});
}

void BM_EffectMultiTapDelay (benchmark::State& state)
{
    // Arg: the number of audible taps (spread over the 16, each with its own band-pass).
    using R = OndrelEngine::EffectMultiTapDelay::Row;
    const auto taps = static_cast<int> (state.range (0));
    if (taps <= 1)
    {
        benchDelayOrPan (state, "EffectMultiTapDelay", {{R::timeRow, 0.3, 0}, {R::chaosRow, 0.3, 0}});
        return;
    }

    benchDelayOrPan (state, "EffectMultiTapDelay",
                     {{R::timeRow, 0.3, 0},
                      {R::chaosRow, 0.3, 0},
                      {R::resonanceRow, 0.3, 0},
                      {R::tapLevelRow, 60.0, 0},
                      {R::tapLevelRow, 60.0, 1},
                      {R::tapLevelRow, 60.0, 2},
                      {R::tapLevelRow, 60.0, 3},
                      {R::tapLevelRow, 60.0, 4},
                      {R::tapLevelRow, 60.0, 5},
                      {R::tapLevelRow, 60.0, 6},
                      {R::tapLevelRow, 60.0, 7},
                      {R::tapLevelRow, 60.0, 8},
                      {R::tapLevelRow, 60.0, 9},
                      {R::tapLevelRow, 60.0, 10},
                      {R::tapLevelRow, 60.0, 11},
                      {R::tapLevelRow, 60.0, 12},
                      {R::tapLevelRow, 60.0, 13},
                      {R::tapLevelRow, 60.0, 14}});
}

void BM_EffectPan (benchmark::State& state)
{
    benchDelayOrPan (state, "EffectPan", {{3, 0.4, 0}, {4, 0.7, 0}});
}

void BM_EffectWidth (benchmark::State& state)
{
    benchDelayOrPan (state, "EffectWidth", {{3, 0.5, 0}, {4, 0.6, 0}});
}

void BM_EffectSurroundPan (benchmark::State& state)
{
    using namespace OndrelEngine;
    dynamics_bench::BusInstrument rig ("{'Module':'Instrument', 'FX Busses':[{'Module':'EffectBus', 'Effects':["
                                       "{'Module':'EffectSurroundPan', 'Output':1, 'Pan':0.3, 'Rear':0.6}]}]}",
                                       6);

    if (rig.instrument == nullptr)
    {
        state.SkipWithError ("no instrument");
        return;
    }

    auto* effect = static_cast<Effect*> (rig.bus (0).effects[0]);
    auto& output = rig.output;
    AudioBus bus;
    bus.channels = 2;
    bus.allocate (busBlock);
    const auto noise = oneBlockNoise();

    for (auto _ : state)
    {
        for (int b = 0; b < busBlocks; ++b)
        {
            output.clear (busBlock);
            std::copy_n (noise.block (0, b), busBlock, bus.channelPointers[0]);
            std::copy_n (noise.block (1, b), busBlock, bus.channelPointers[1]);
            bus.usedMask = 3u;
            effect->process (bus, busBlock);
        }

        benchmark::DoNotOptimize (output.channelPointers[0][0]);
    }

    bus.free();
}
} // namespace

BENCHMARK (BM_EffectDelayStereo)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EffectDelayPingPong)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EffectMultiTapDelay)->Arg (1)->Arg (15)->ArgNames ({"taps"})->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EffectPan)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EffectSurroundPan)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EffectWidth)->Unit (benchmark::kMicrosecond);
// End of the delays, pan, surround pan and width block.

// Pitch shifter: one stereo FX bus through "EffectPitchShifter" for one second of 48 kHz seeded
// noise in engine blocks of 64 frames, a fifth up, at Range 0 (full rate) and 3 (a quarter of the
// rate), without and with correction (Tuning Correction 100 % towards a C major scale).
#include <modules/effect_pitch_shifter.h>

namespace pitch_shifter_bench
{
using namespace OndrelEngine;

// Args: Range (0 or 3), correction (0 off, 1 on).
void BM_EffectPitchShifter (benchmark::State& state)
{
    EffectPitchShifter effect (nullptr);
    setRow (effect, "Shift L", 19.0 / 24.0);
    setRow (effect, "Range", static_cast<double> (state.range (0)));

    if (state.range (1) != 0)
    {
        setRow (effect, "Tuning Correction", 1.0);
        const int32_t allowed[12] = {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1};
        const int32_t row = Module::findParameter (effect.parameters, "Scale Correction", -1);

        for (int32_t i = 0; i < 12; ++i)
            effect.setParameter (row, {&allowed[i], i});
    }

    runEffectSecond (state, effect, amp_family_bench::noiseInput());
}
} // namespace pitch_shifter_bench

BENCHMARK (pitch_shifter_bench::BM_EffectPitchShifter)
    ->ArgsProduct ({{0, 3}, {0, 1}})
    ->ArgNames ({"range", "correction"})
    ->Unit (benchmark::kMicrosecond);
// End of the pitch shifter block.

// Beat cutter: one stereo FX bus through "EffectBeatCutter" for one second of 48 kHz seeded noise
// in engine blocks of 64 frames at 120 bpm, the song position moving with the blocks; beside it
// juce::dsp::DelayLine reading a three-second line back at a fixed distance, the same recorded
// memory without the slicing.
#include <modules/effect_beat_cutter.h>

namespace beat_cutter_bench
{
using namespace OndrelEngine;

constexpr int block = EngineContext::engineBlockSize;
constexpr int blocks = static_cast<int> (benchSampleRate) * benchSeconds / block;

using amp_family_bench::noise;

// Args: 0 the default table (16ths, every step gated, a quarter repeated); 1 every action
// enabled: 32nds, gate, repeat, reverse and repitch each at 50 %, random gate filters.
void BM_EffectBeatCutter (benchmark::State& state)
{
    EffectBeatCutter effect (nullptr);

    if (state.range (0) == 1)
    {
        setRow (effect, "Grid", 8.0);
        setRow (effect, "Can Gate", 0.5);
        setRow (effect, "Can Repeat", 0.5);
        setRow (effect, "Can Reverse", 0.5);
        setRow (effect, "Can Repitch", 0.5);
        setRow (effect, "Filter Random", 1.0);
        setRow (effect, "Gate Filter", 0.3);
    }

    EngineContext context;
    setBenchRate (context);
    context.setTempo (120.0);
    runEffectSecond (state, effect, amp_family_bench::noiseInput(), context, false,
                     [&context] { context.beatPosition += block * context.beatsPerSample; });
}

// A three-second juce::dsp::DelayLine (no interpolation) per channel, written and read back a
// quarter beat behind, sample by sample.
void BM_JuceDelayLineThreeSeconds (benchmark::State& state)
{
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> line (
        3 * static_cast<int> (benchSampleRate));
    line.prepare ({benchSampleRate, static_cast<juce::uint32> (block), 2});
    line.setDelay (6000.0f);
    juce::AudioBuffer<float> buffer (2, block);
    const auto& input = noise();

    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            const float* frames = input.data() + static_cast<size_t> (b) * block * 2;
            buffer.copyFrom (0, 0, frames, block);
            buffer.copyFrom (1, 0, frames + block, block);

            for (int c = 0; c < 2; ++c)
            {
                float* samples = buffer.getWritePointer (c);

                for (int i = 0; i < block; ++i)
                {
                    line.pushSample (c, samples[i]);
                    samples[i] = line.popSample (c);
                }
            }
        }

        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }
}

BENCHMARK (BM_EffectBeatCutter)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JuceDelayLineThreeSeconds)->Unit (benchmark::kMillisecond);
} // namespace beat_cutter_bench

// Grain pitch: one stereo FX bus through "EffectGrainPitch" for one second of 48 kHz seeded noise
// in engine blocks of 64 frames, eight overlapping grains (Density 4) a fifth up, without and with
// De-Glitch. JUCE has no granular pitch shifter; as a yardstick, the same reading work (sixteen
// linearly interpolated reads a sample per channel) from juce::dsp::DelayLine on the same noise.
#include <modules/effect_grain_pitch.h>

namespace grain_pitch_bench
{
using namespace OndrelEngine;

constexpr int block = EngineContext::engineBlockSize;
constexpr int blocks = static_cast<int> (benchSampleRate) * benchSeconds / block;

using amp_family_bench::noise;

// Arg: De-Glitch (0 Off, 1 On).
void BM_EffectGrainPitch (benchmark::State& state)
{
    EffectGrainPitch effect (nullptr);
    setRow (effect, "Density", 1.0);
    setRow (effect, "Pitch", 31.0 / 48.0);
    setRow (effect, "De-Glitch", static_cast<double> (state.range (0)));
    EngineContext context;
    setBenchRate (context);
    context.setTempo (120.0);
    int64_t grainBlocks = 0, sounding = 0;
    runEffectSecond (state, effect, amp_family_bench::noiseInput(), context, false,
                     [&]
                     {
                         sounding += effect.grainCount;
                         ++grainBlocks;
                     });
    state.counters["grains"] = static_cast<double> (sounding) / static_cast<double> (std::max<int64_t> (grainBlocks, 1));
}

// Sixteen reads a sample per channel at delays that drift like grains a fifth up (0.5 samples a
// sample, wrapping over 3,000 samples), each read linearly interpolated, then one push.
void BM_JuceDelayLineReads (benchmark::State& state)
{
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line (8192);
    line.prepare ({benchSampleRate, static_cast<juce::uint32> (block), 2});
    const auto& input = noise();
    float delays[16];

    for (int t = 0; t < 16; ++t)
        delays[t] = 10.0f + 187.5f * static_cast<float> (t);

    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            const float* frames = input.data() + static_cast<size_t> (b) * block * 2;
            float sum = 0.0f;

            for (int i = 0; i < block; ++i)
            {
                for (int channel = 0; channel < 2; ++channel)
                {
                    for (int t = 0; t < 16; ++t)
                        sum += line.popSample (channel, delays[t], false);

                    line.pushSample (channel, frames[channel * block + i]);
                }

                for (auto& d : delays)
                    d = d > 3010.0f ? d - 3000.0f : d + 0.5f;
            }

            benchmark::DoNotOptimize (sum);
        }
    }
}
} // namespace grain_pitch_bench

BENCHMARK (grain_pitch_bench::BM_EffectGrainPitch)
    ->DenseRange (0, 1)
    ->ArgNames ({"deglitch"})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (grain_pitch_bench::BM_JuceDelayLineReads)->Unit (benchmark::kMicrosecond);
// End of the grain pitch block.

BENCHMARK_MAIN();
