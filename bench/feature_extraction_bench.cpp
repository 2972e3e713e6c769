// Feature extraction of generated ten-second stereo files, reported in multiples of real time per core: one
// analyser per thread, each on its own copy of the file, as the analysis pool runs them.

#include <analysis/sv_feature_analyser.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>

namespace
{
constexpr double fileSeconds = 10.0;

enum class Material
{
    drumLoop,
    silence
};

/** A 120 BPM loop: a falling kick on every beat, a noise hat on every half beat and a held chord,
    the hat panned right and the chord left, so every part of the analysis has work to do. */
float drumLoopSample (int channel, int64_t i, double sampleRate, juce::Random& random)
{
    const auto t = (double)i / sampleRate;
    const auto beat = std::fmod (t, 0.5);
    const auto halfBeat = std::fmod (t, 0.25);
    const auto twoPi = juce::MathConstants<double>::twoPi;

    // The kick falls from 150 Hz to 50 Hz as it decays.
    const auto kickPhase = 50.0 * beat + 100.0 / 30.0 * (1.0 - std::exp (-beat * 30.0));
    const auto kick = std::exp (-beat * 18.0) * std::sin (twoPi * kickPhase);
    const auto hat = std::exp (-halfBeat * 60.0) * (random.nextDouble() * 2.0 - 1.0);
    double chord = 0.0;

    for (const auto hz : {220.0, 277.18, 329.63})
        chord += std::sin (twoPi * hz * t) / 3.0;

    const auto hatGain = channel == 0 ? 0.1 : 0.3;
    const auto chordGain = channel == 0 ? 0.3 : 0.1;
    return (float)(0.5 * kick + hatGain * hat + chordGain * chord);
}

juce::File writeFile (const juce::File& folder, Material material, double sampleRate)
{
    const auto file =
        folder.getChildFile (juce::String (material == Material::drumLoop ? "loop_" : "silence_") +
                             juce::String ((int)sampleRate) + ".wav");
    juce::WavAudioFormat format;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));

    if (writer == nullptr)
        return {};

    stream.release(); // the writer owns it now

    const auto numSamples = (int)(fileSeconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (7);

    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (
                c, i, material == Material::drumLoop ? drumLoopSample (c, i, sampleRate, random) : 0.0f);

    writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    return file;
}

/** The generated files, made on first use and deleted when the program ends. */
class GeneratedFiles
{
public:
    ~GeneratedFiles() { folder.deleteRecursively(); }

    juce::File get (Material material, double sampleRate)
    {
        const juce::ScopedLock lock (mutex);

        if (!folder.isDirectory())
        {
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("sv_feature_bench", {}, false);
            folder.createDirectory();
        }

        auto& file = files[{(int)material, (int)sampleRate}];

        if (file == juce::File())
            file = writeFile (folder, material, sampleRate);

        return file;
    }

private:
    juce::CriticalSection mutex;
    juce::File folder;
    std::map<std::pair<int, int>, juce::File> files;
};

GeneratedFiles generatedFiles;

void analyseGeneratedFile (benchmark::State& state, Material material, double sampleRate)
{
    // Each thread reads its own copy, so the threads share nothing but the disk cache.
    const auto source = generatedFiles.get (material, sampleRate);
    const auto copy = source.getSiblingFile (source.getFileNameWithoutExtension() + "_" +
                                             juce::String (state.thread_index()) + ".wav");

    source.copyFileTo (copy);

    SvAnalysis::FeatureAnalyser analyser;
    double analysingSeconds = 0.0;

    for (auto _ : state)
    {
        SvAnalysis::AnalysisResultMap results;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto error = analyser.analyseFile (copy.getFullPathName(), results);
        analysingSeconds += (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

        if (error.isNotEmpty())
        {
            state.SkipWithError (error.toRawUTF8());
            break;
        }

        benchmark::DoNotOptimize (results);
    }

    // Seconds of audio per second spent analysing on this thread, averaged over the threads: with no
    // more threads than free cores, the multiple of real time that one core achieves.
    if (analysingSeconds > 0.0)
        state.counters["x_realtime_per_core"] = benchmark::Counter (
            fileSeconds * (double)state.iterations() / analysingSeconds, benchmark::Counter::kAvgThreads);
}

void drumLoop44k (benchmark::State& state)
{
    analyseGeneratedFile (state, Material::drumLoop, 44100.0);
}

void drumLoop48k (benchmark::State& state)
{
    analyseGeneratedFile (state, Material::drumLoop, 48000.0);
}

void silence44k (benchmark::State& state)
{
    analyseGeneratedFile (state, Material::silence, 44100.0);
}
} // namespace

BENCHMARK (drumLoop44k)
    ->Name ("features/loop_44k")
    ->Threads (1)
    ->Threads (4)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (drumLoop48k)
    ->Name ("features/loop_48k")
    ->Threads (1)
    ->Threads (4)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (silence44k)
    ->Name ("features/silence_44k")
    ->Threads (1)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
