// Tempo analysis and the whole tagger chain on generated ten-second stereo 44.1 kHz drum loops,
// reported in multiples of real time per core (one analyser per thread, each on its own copy of the
// file, as the analysis workers run them), against the `aubio tempo` command run as a whole process
// on the same files.

#include "bench_private_folder.h"

#include <analyse/sv_analyse_run.h>
#include <analysis/sv_tempo_analyser.h>
#include <database/sv_archived_item_data.h>
#include <foundation/sv_settings_defaults.h>
#include <index/sv_user_content_index_run.h>
#include <svsdk/sv_tag_manager.h>
#include <toolsupport/sv_library_files.h>
#include <usercontent/sv_bulk_tagger_rules.h>
#include <zel/zel_app_options.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double tempoBenchSeconds = 10.0;
constexpr double tempoBenchRate = 44100.0;

/** A 120 BPM loop: a falling kick on every beat, a snare on the off-beats of two and four and a
    noise hat on every eighth, the hat panned right. */
float tempoBenchSample (int channel, int64_t i, juce::Random& random)
{
    const auto t = (double)i / tempoBenchRate;
    const auto beat = std::fmod (t, 0.5);
    const auto eighth = std::fmod (t, 0.25);
    const auto bar = std::fmod (t, 2.0);
    const auto twoPi = juce::MathConstants<double>::twoPi;

    const auto kickPhase = 50.0 * beat + 100.0 / 30.0 * (1.0 - std::exp (-beat * 30.0));
    const auto kick = std::exp (-beat * 18.0) * std::sin (twoPi * kickPhase);
    const auto noise = random.nextDouble() * 2.0 - 1.0;
    const auto hat = std::exp (-eighth * 60.0) * noise;
    const auto snareTime = std::fmod (bar + 1.5, 1.0); // beats two and four
    const auto snare = bar >= 0.5 ? std::exp (-snareTime * 22.0) * noise : 0.0;

    const auto hatGain = channel == 0 ? 0.1 : 0.3;
    return (float)(0.5 * kick + 0.3 * snare + hatGain * hat);
}

juce::File writeTempoBenchLoop (const juce::File& file)
{
    juce::WavAudioFormat format;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), tempoBenchRate, 2, 24, {}, 0));

    if (writer == nullptr)
        return {};

    stream.release(); // the writer owns it now

    const auto numSamples = (int)(tempoBenchSeconds * tempoBenchRate);
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (7);

    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, tempoBenchSample (c, i, random));

    writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    return file;
}

/** The generated loop, made on first use and deleted when the program ends. The folder's name has no
    digits, so the analysis finds no tempo in the path. */
class TempoBenchFiles
{
public:
    ~TempoBenchFiles() { folder.deleteRecursively(); }

    /** A copy of the loop for one thread. */
    juce::File getCopy (int threadIndex)
    {
        const juce::ScopedLock lock (mutex);

        if (!folder.isDirectory())
        {
            folder =
                juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("sv_tempo_bench");
            folder.deleteRecursively();
            folder.createDirectory();
            loop = writeTempoBenchLoop (folder.getChildFile ("loop.wav"));
        }

        const auto copy = folder.getChildFile (
            "loop_" + juce::String::charToString ((juce::juce_wchar) ('a' + threadIndex)) + ".wav");

        if (!copy.existsAsFile())
            loop.copyFileTo (copy);

        return copy;
    }

private:
    juce::CriticalSection mutex;
    juce::File folder, loop;
};

TempoBenchFiles tempoBenchFiles;

void reportRealTime (benchmark::State& state, double busySeconds)
{
    // Seconds of audio per second spent on this thread, averaged over the threads: with no more
    // threads than free cores, the multiple of real time that one core achieves.
    if (busySeconds > 0.0)
        state.counters["x_realtime_per_core"] = benchmark::Counter (
            tempoBenchSeconds * (double)state.iterations() / busySeconds, benchmark::Counter::kAvgThreads);
}

void tempoAnalysis (benchmark::State& state)
{
    const auto file = tempoBenchFiles.getCopy (state.thread_index());
    TempoAnalyser analyser;
    double busySeconds = 0.0;

    for (auto _ : state)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        auto error = analyser.open (file.getFullPathName());

        if (error.isEmpty())
            error = analyser.analyse (0);

        busySeconds += (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

        if (error.isNotEmpty() || analyser.getResult().valid == 0)
        {
            state.SkipWithError (error.isNotEmpty() ? error.toRawUTF8() : "no tempo found");
            break;
        }

        benchmark::DoNotOptimize (analyser.getResult());
    }

    state.SetLabel ("found " + juce::String (analyser.getResult().tempo).toStdString() + " BPM");
    reportRealTime (state, busySeconds);
}

/** The system tags and the built-in rules, shared by the chains of every thread. */
struct ChainBenchShared
{
    ChainBenchShared()
    {
        initialiseLibraryDefaults (*zel::getAppOptions(), *zel::getUserOptions());
        svtools::addTagsFromDocument (catalogue, svtools::findSystemTagsDocument());
        rules.loadBuiltInRules();
        scratch.createDirectory();
    }

    svtools::OfflineTagService tagService;
    svsdk::TagManager catalogue{tagService, juce::File(), nullptr};
    UcRulesLoader rules{catalogue};
    juce::File scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("sv_chain_bench", {}, false);
};

std::unique_ptr<ChainBenchShared> chainBenchShared;
juce::CriticalSection chainBenchLock;

void chainAnalysis (benchmark::State& state)
{
    std::unique_ptr<svtools::AnalyseRun> run;

    {
        const juce::ScopedLock lock (chainBenchLock);

        if (chainBenchShared == nullptr)
            chainBenchShared = std::make_unique<ChainBenchShared>();

        run = std::make_unique<svtools::AnalyseRun> (chainBenchShared->catalogue, chainBenchShared->rules,
                                                     chainBenchShared->scratch);
    }

    const auto file = tempoBenchFiles.getCopy (state.thread_index());
    double busySeconds = 0.0;
    int numTags = 0;

    for (auto _ : state)
    {
        ArchivedItemData data ("NULL HASH", 2, {}, {});
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto error = run->runChain (file, data);
        busySeconds += (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

        if (error.isNotEmpty())
        {
            state.SkipWithError (error.toRawUTF8());
            break;
        }

        numTags = (int)data.tags.size();
    }

    state.SetLabel (juce::String (run->getNumTaggers()).toStdString() + " taggers, " +
                    juce::String (numTags).toStdString() + " tags");
    reportRealTime (state, busySeconds);
}

juce::String findAubioCommand()
{
    for (const auto& folder : juce::StringArray::fromTokens (
             juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin"), ":", {}))
    {
        const auto candidate =
            juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile ("aubio") : juce::File();

        if (candidate.existsAsFile())
            return candidate.getFullPathName();
    }

    return {};
}

void aubioTempoCommand (benchmark::State& state)
{
    const auto command = findAubioCommand();

    if (command.isEmpty())
    {
        state.SkipWithError ("the aubio command is not installed (package aubio-tools)");
        return;
    }

    const auto file = tempoBenchFiles.getCopy (state.thread_index());
    double busySeconds = 0.0;
    juce::String output;

    for (auto _ : state)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        juce::ChildProcess process;

        if (!process.start (juce::StringArray (command, "tempo", "-i", file.getFullPathName())))
        {
            state.SkipWithError ("aubio did not start");
            break;
        }

        output = process.readAllProcessOutput();
        busySeconds += (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

        if (process.getExitCode() != 0)
        {
            state.SkipWithError (("aubio failed: " + output).toRawUTF8());
            break;
        }
    }

    state.SetLabel ("found " + output.trim().toStdString());
    reportRealTime (state, busySeconds);
}
} // namespace

BENCHMARK (tempoAnalysis)
    ->Name ("tempo/analyser_loop_44k")
    ->Threads (1)
    ->Threads (4)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (chainAnalysis)
    ->Name ("chain/all_taggers_loop_44k")
    ->Threads (1)
    ->Threads (4)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (aubioTempoCommand)
    ->Name ("tempo/aubio_command_loop_44k")
    ->Threads (1)
    ->Threads (4)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // The shipped classifier and rules of this checkout, whatever is installed.
    ::setenv ("SONIVAULT_ASSETS_DIR", SV_REPOSITORY_ASSETS_DIR, 1);

    juce::File folder;
    return svbench::runInPrivateDataFolder (argc, argv, "sv_tempo_bench_data", folder,
                                            []
                                            {
                                                if (chainBenchShared != nullptr)
                                                    chainBenchShared->scratch.deleteRecursively();

                                                chainBenchShared.reset();
                                            });
}
