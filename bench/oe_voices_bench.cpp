// Voices per core: an instrument engine instance at 48 kHz, rendered in host blocks of 512 frames
// (eight engine blocks of 64) while a number of its voices play a streamed stereo sample, per
// "Quality" and without and with a phase vocoder on every voice; beside it JUCE's SamplerVoice
// (a juce::Synthesiser with a SamplerSound) playing the same sample held in memory.
//
// The sample is a 16-bit stereo WAVE file of 20 seconds at 44.1 kHz in the temporary folder,
// written once and read through the engine's file samples (so from the page cache, not the disk);
// every voice plays it from a key of its own, so each resamples at its own ratio. The zone loops
// the whole sample, so the voices stream for as long as a row runs; JUCE's voices, which cannot
// loop, start again where one reaches the end.
//
// The counter "voices_per_core" is the number of such voices one core renders in real time:
// voices × (512 / 48000 s) / the time a host block takes.

#include <engine/engine_context.h>
#include <engine/filter.h>
#include <engine/content.h>
#include <engine/instrument.h>
#include <engine/module_factory.h>
#include <engine/oe_pub.h>
#include <engine/sample_pool.h>
#include <engine/stream_server.h>
#include <engine/voice/phase_vocoder.h>
#include <engine/voice/voice.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using namespace OndrelEngine;
namespace fs = std::filesystem;

constexpr double hostRate = 48000.0;
constexpr int hostBlock = 512;
constexpr int engineBlock = 64;
constexpr int sampleRate = 44100;
constexpr int sampleSeconds = 20;
constexpr int firstKey = 36;

//==============================================================================
/** The sample: a few detuned partials per channel with a slow swell, so that nothing about it is
    silent or constant; removed at exit. */
struct SampleFile
{
    SampleFile()
    {
        path = fs::temp_directory_path() / ("oe-voices-bench-" + std::to_string (::getpid()) + ".wav");
        const int frames = sampleRate * sampleSeconds;
        std::vector<int16_t> pcm (static_cast<size_t> (frames) * 2);

        for (int f = 0; f < frames; ++f)
        {
            const double t = f / static_cast<double> (sampleRate);
            const double swell = 0.6 + 0.4 * std::sin (2.0 * M_PI * 0.25 * t);

            for (int c = 0; c < 2; ++c)
            {
                double v = 0.0;
                for (int k = 1; k <= 4; ++k)
                    v += std::sin (2.0 * M_PI * 261.63 * k * (1.0 + 0.002 * c) * t) / (2.0 * k);
                pcm[static_cast<size_t> (f) * 2 + static_cast<size_t> (c)] =
                    static_cast<int16_t> (std::lround (0.7 * swell * v * 32767.0));
            }
        }

        const auto dataBytes = static_cast<uint32_t> (pcm.size() * sizeof (int16_t));
        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        const auto put32 = [&out] (uint32_t v) { out.write (reinterpret_cast<const char*> (&v), 4); };
        const auto put16 = [&out] (uint16_t v) { out.write (reinterpret_cast<const char*> (&v), 2); };
        out.write ("RIFF", 4);
        put32 (36 + dataBytes);
        out.write ("WAVEfmt ", 8);
        put32 (16);
        put16 (1);
        put16 (2);
        put32 (sampleRate);
        put32 (sampleRate * 4);
        put16 (4);
        put16 (16);
        out.write ("data", 4);
        put32 (dataBytes);
        out.write (reinterpret_cast<const char*> (pcm.data()), static_cast<std::streamsize> (dataBytes));
        numFrames = frames;
    }

    ~SampleFile()
    {
        std::error_code error;
        fs::remove (path, error);
    }

    fs::path path;
    int numFrames = 0;
};

SampleFile& sampleFile()
{
    static SampleFile file;
    return file;
}

//==============================================================================
/** A voice-level module that stretches every voice of its group with a phase vocoder of its own
    at rate 0.8, as a time-stretching module does. The stages are made when the instrument is
    prepared, one for each voice of the pool. */
class BenchStretch : public Filter
{
public:
    explicit BenchStretch (void* owner) : Filter (owner)
    {
        void* storage[] = {nullptr};
        setupParameters (rows, storage, true);
    }

    void prepare (EngineContext&, int poolSize, int, int) noexcept override
    {
        if (poolSize > numStages)
        {
            stages = std::make_unique<PhaseVocoder[]> (static_cast<size_t> (poolSize));
            numStages = poolSize;
        }
    }

    void startVoice (void*&, Voice& voice, float) noexcept override
    {
        if (numStages == 0)
            return;

        auto& stage = stages[static_cast<size_t> (next)];
        next = (next + 1) % numStages;
        stage.rate = 0.8f;
        voice.stretch = &stage;
    }

    static constexpr Param rows[] = {moduleTypeRow ("FilterBenchStretch"), endOfParams};

private:
    std::unique_ptr<PhaseVocoder[]> stages;
    int numStages = 0;
    int next = 0;
};

Module* createBenchStretch (const char*, void* parent)
{
    return new BenchStretch (parent);
}

/** Content that holds nothing. */
class NoContent : public IBlobAccess
{
public:
    bool read (void*, uint64_t, uint32_t) override { return false; }
};

std::string stateText (int quality, bool vocoder, int voices)
{
    const auto sample = "<" + sampleFile().path.string();
    const auto frames = std::to_string (sampleFile().numFrames);
    return "{ 'Module':'Instrument', 'Name':'Voices',"
           " 'Voice Groups':[{ 'Module':'VoiceGroup', 'Max Voices':" + std::to_string (voices) + " }],"
           " 'Groups':[{ 'Module':'Group', 'Name':'Voices', 'Quality':" + std::to_string (quality) +
           (vocoder ? ", 'Filters':[{ 'Module':'FilterBenchStretch' }]" : "") +
           ", 'Zones':[{ 'Module':'Zone', 'Sample':'" + sample + "', 'Root Key':60, 'Low Key':0, 'High Key':127,"
           " 'Loop':'On', 'Loop Start':0, 'Loop End':" + frames + " }] }] }";
}

/** The engine's host block: the transport, then eight engine blocks rendered and advanced. */
void renderHostBlock (OEPub& pub, TransportInfo& transport)
{
    pub.updateTransport (transport);

    for (int offset = 0; offset < hostBlock; offset += engineBlock)
    {
        pub.render (0, engineBlock);
        pub.advance (engineBlock);
    }

    transport.position += hostBlock / hostRate * 2.0;
}

/** Played in real time, a host block leaves the streaming thread about ten milliseconds to load
    the chunks its voices asked for; the benchmark renders blocks back to back, so it gives the
    thread that time outside the timing (bounded: a second at most). */
void letStreamingCatchUp (OEPub& pub)
{
    auto* pool = pub.getSamplePool();

    if (pool == nullptr)
        return;

    auto& server = pool->getServer();

    for (int wait = 0; wait < 20000 && (server.isBusy() || server.hasRequestWaiting()); ++wait)
        std::this_thread::sleep_for (std::chrono::microseconds (50));
}

void setVoicesPerCore (benchmark::State& state, int voices)
{
    state.counters["voices"] = voices;
    state.counters["voices_per_core"] =
        benchmark::Counter (static_cast<double> (voices) * hostBlock / hostRate * static_cast<double> (state.iterations()),
                            benchmark::Counter::kIsRate);
}

// Args: quality (0 "Eco" … 6 "Vintage"), phase vocoder (0, 1), voices.
void BM_EngineVoices (benchmark::State& state)
{
    const auto quality = static_cast<int> (state.range (0));
    const bool vocoder = state.range (1) != 0;
    const auto voices = static_cast<int> (state.range (2));

    registerModuleType ("FilterBenchStretch", &createBenchStretch);
    OEPub pub;
    // A content of nothing: connecting one gives the instance its streaming thread, which serves
    // the file sample as it serves a content's samples.
    pub.setBlobAccess (std::make_unique<NoContent>());

    if (!pub.connectContent())
    {
        state.SkipWithError ("the instance takes no content");
        return;
    }

    pub.setSampleRate (static_cast<float> (hostRate));
    const int channelCounts[] = {2, 0};
    pub.setupOutputBuses (nullptr, channelCounts);

    // A state text of its own, not a content's instrument: its file sample needs no sample index.
    pub.loadInstrumentState (stateText (quality, vocoder, voices).c_str());
    const char* name = pub.getInstrument() != nullptr ? pub.getInstrument()->getText (Instrument::rowName) : nullptr;

    if (name == nullptr || std::string (name) != "Voices")
    {
        state.SkipWithError ("the instrument does not load");
        return;
    }

    pub.prepareAndReleaseLoadLock();
    pub.preloadSamples (true);

    TransportInfo transport;
    renderHostBlock (pub, transport);

    for (int v = 0; v < voices; ++v)
        pub.sendMidiEvent (0x90, firstKey + v % 72, 100, 0.0f);

    // A second of playing first: every voice has started and streams.
    for (int block = 0; block < static_cast<int> (hostRate) / hostBlock; ++block)
    {
        renderHostBlock (pub, transport);
        letStreamingCatchUp (pub);
    }

    if (pub.getVoiceCount() != voices)
    {
        state.SkipWithError (("the engine plays " + std::to_string (pub.getVoiceCount()) + " voices, not " +
                              std::to_string (voices))
                                 .c_str());
        return;
    }

    for (auto _ : state)
    {
        renderHostBlock (pub, transport);
        state.PauseTiming();
        letStreamingCatchUp (pub);
        state.ResumeTiming();
    }

    if (pub.getVoiceCount() != voices)
        state.SkipWithError ("voices ended while the row ran");

    setVoicesPerCore (state, voices);
}

// Args: voices.
void BM_JuceSamplerVoices (benchmark::State& state)
{
    const auto voices = static_cast<int> (state.range (0));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::FileInputStream (juce::File (sampleFile().path.string())), true));

    if (reader == nullptr)
    {
        state.SkipWithError ("JUCE cannot read the sample");
        return;
    }

    juce::BigInteger allKeys;
    allKeys.setRange (0, 128, true);
    juce::Synthesiser synth;

    for (int v = 0; v < voices; ++v)
        synth.addVoice (new juce::SamplerVoice()); // the synthesiser owns its voices and sounds

    synth.addSound (new juce::SamplerSound ("sample", *reader, allKeys, 60, 0.0, 0.1, sampleSeconds + 1.0));
    synth.setCurrentPlaybackSampleRate (hostRate);

    juce::AudioBuffer<float> buffer (2, hostBlock);
    juce::MidiBuffer midi;

    const auto restartEnded = [&]
    {
        for (int v = 0; v < voices; ++v)
            if (!synth.getVoice (v)->isVoiceActive())
                synth.noteOn (1, firstKey + v % 72, 0.8f);
    };

    restartEnded();

    for (auto _ : state)
    {
        buffer.clear();
        synth.renderNextBlock (buffer, midi, 0, hostBlock);
        restartEnded();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    setVoicesPerCore (state, voices);
}

void engineArgs (benchmark::internal::Benchmark* bench)
{
    for (int vocoder = 0; vocoder <= 1; ++vocoder)
        for (int quality = 0; quality <= 6; ++quality)
            bench->Args ({quality, vocoder, 64});
}
} // namespace

BENCHMARK (BM_EngineVoices)->Apply (engineArgs)->ArgNames ({"quality", "vocoder", "voices"})->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_JuceSamplerVoices)->Arg (64)->ArgNames ({"voices"})->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
