/*
    The analysis pool's throughput: generated two-second WAV sounds (decaying tones and noise
    bursts at a few pitches and tempi, each file different), indexed once into a library (every
    file then awaits its fingerprint), are fed to the application's analysis pool as
    `sonivault-index --analyse` feeds it, until none is left. Each job hashes its file through the
    pool's buffered stream and asks the archive for the content; the archive knows every other
    file, whose archived tags and attributes are then restored, and the rest go through the
    application's whole tagger chain (rules, key, tempo, features, the instrument classifier).
    The rows run the pool on one thread, on some threads and on every core.
*/

#include "bench_private_folder.h"

#include <sv_user_content_index_run.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/sv_archive_database.h>
#include <foundation/sv_message_manager.h>
#include <foundation/sv_settings_defaults.h>
#include <svsdk/sv_tag_manager.h>
#include <toolsupport/sv_library_files.h>
#include <zel/zel_app_options.h>

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>

#include <sys/resource.h>

namespace
{
constexpr int fileCount = 1200;
constexpr int filesPerFolder = 100;
constexpr double soundSeconds = 2.0;
constexpr double soundRate = 44100.0;

/** The files' total size, for the MB/s counter; summed when the template is made. */
juce::int64 treeBytes = 0;

/** The files/s of the one-thread row, the reference of the others' speed-up. */
double oneThreadFilesPerSecond = 0.0;

juce::File benchFolder;

/** The CPU time of every thread of the process so far, in seconds. */
double processCpuSeconds()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double)t.tv_sec + t.tv_usec / 1.0e6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

juce::File tree()
{
    return benchFolder.getChildFile ("Samples");
}

/** The indexed library every row starts from; copied, never analysed itself. */
juce::File templateLibrary()
{
    return benchFolder.getChildFile ("template").getChildFile ("local.db");
}

juce::File workLibrary()
{
    return benchFolder.getChildFile ("work").getChildFile ("local.db");
}

/** The library, the archive and the tag catalogue as sonivault-index opens them. */
struct OpenLibrary
{
    explicit OpenLibrary (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        library = std::make_unique<LocalSampleDatabase> (file, file.getSiblingFile ("child_info_cache.db"),
                                                         nullptr, true, &bus, &notifier);
        library->getDb().waitForMigrationToEnd();
        archive = std::make_unique<ArchiveDatabase> (file.getSiblingFile ("archive.db"));
        tags = std::make_unique<svsdk::TagManager> (tagService, juce::File(), nullptr);
        svtools::addTagsFromDocument (*tags, svtools::findSystemTagsDocument());
    }

    std::unique_ptr<svtools::UserContentIndexRun> makeRun()
    {
        return std::make_unique<svtools::UserContentIndexRun> (
            *library, *archive, *tags, *zel::getAppOptions(), bus,
            [] (const juce::String& line) { std::cerr << line << std::endl; });
    }

    CloudItemNotifier notifier;
    SimpleMessageManager bus;
    std::unique_ptr<LocalSampleDatabase> library;
    std::unique_ptr<ArchiveDatabase> archive;
    svtools::OfflineTagService tagService;
    std::unique_ptr<svsdk::TagManager> tags;
};

/**
    One generated sound: hits on a tempo grid (the tempo and the pitch vary with the file), each
    a decaying tone with a harmonic, or every other file's off-beats a noise burst; a little
    seeded noise underneath makes every file's content different. Stereo, 16-bit.
*/
bool writeSound (const juce::File& file, int index)
{
    static constexpr double pitches[] = {55.0, 110.0, 220.0, 261.63, 329.63, 440.0, 587.33};
    static constexpr double tempi[] = {90.0, 100.0, 120.0, 128.0, 140.0, 174.0};

    const auto pitch = pitches[index % (int)std::size (pitches)];
    const auto beatSeconds = 60.0 / tempi[(index / 7) % (int)std::size (tempi)];
    const bool withBursts = index % 2 == 1;
    const auto twoPi = juce::MathConstants<double>::twoPi;

    const auto numSamples = (int)(soundSeconds * soundRate);
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (1000 + index);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = (double)i / soundRate;
        const auto beat = (int)(t / beatSeconds);
        const auto sinceHit = t - beat * beatSeconds;
        const auto noise = random.nextDouble() * 2.0 - 1.0;

        double value = 0.0;

        if (withBursts && beat % 2 == 1)
            value = 0.4 * std::exp (-sinceHit * 40.0) * noise;
        else
            value = std::exp (-sinceHit * 8.0) *
                    (0.5 * std::sin (twoPi * pitch * t) + 0.15 * std::sin (twoPi * 2.0 * pitch * t));

        value += 0.002 * noise;

        buffer.setSample (0, i, (float)value);
        buffer.setSample (1, i, (float)(0.8 * value));
    }

    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), soundRate, 2, 16, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
}

juce::File soundFile (int index)
{
    return tree()
        .getChildFile ("Folder " + juce::String (index / filesPerFolder))
        .getChildFile ("sound " + juce::String (index) + ".wav");
}

/** The tree, its library and an archive that knows every other file by its content hash; made
    once.
*/
void makeTemplate()
{
    if (templateLibrary().existsAsFile())
        return;

    initialiseLibraryDefaults (*zel::getAppOptions(), *zel::getUserOptions());

    std::vector<ArchivedItemData> archived;
    const juce::Uuid archivedTag ("02a70241-d07a-40ad-b4bd-b6b963097e67");

    for (int i = 0; i < fileCount; ++i)
    {
        const auto file = soundFile (i);
        file.getParentDirectory().createDirectory();

        if (!writeSound (file, i))
            std::cerr << "cannot write " << file.getFullPathName() << std::endl;

        treeBytes += file.getSize();

        if (i % 2 == 0)
        {
            juce::FileInputStream in (file);
            archived.emplace_back (
                juce::SHA256 (in).toHexString(), 1, std::set<juce::Uuid>{archivedTag},
                std::map<juce::String, juce::var>{{"audio_analysisVersion", 0.21}, {"bpm", 120}});
        }
    }

    OpenLibrary open (templateLibrary());
    auto run = open.makeRun();
    run->addFolder (tree(), 0);
    const auto counts = run->run();
    run.reset();

    if (counts.filesAdded != fileCount || !open.archive->archiveItems (archived))
        std::cerr << "the template library or its archive is incomplete" << std::endl;
}

/** A copy of the template library and its archive, as the feed finds them after indexing. */
void copyTemplate()
{
    workLibrary().getParentDirectory().deleteRecursively();
    workLibrary().getParentDirectory().createDirectory();

    for (auto* name : {"local.db", "archive.db"})
        templateLibrary().getSiblingFile (name).copyFileTo (workLibrary().getSiblingFile (name));
}

/** Analyses the whole tree with the pool sized for the given processors (0: every core). */
void BM_PoolThroughput (benchmark::State& state)
{
    makeTemplate();
    const auto cpus = state.range (0) > 0 ? (int)state.range (0) : juce::SystemStats::getNumCpus();
    double totalSeconds = 0.0, totalCpuSeconds = 0.0;
    int totalAnalysed = 0;

    for (auto _ : state)
    {
        copyTemplate();
        OpenLibrary open (workLibrary());
        auto run = open.makeRun();
        run->run();

        const auto cpuStart = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const auto analysed = run->analyse ({tree()}, workLibrary().getParentDirectory(), cpus);
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        totalCpuSeconds += processCpuSeconds() - cpuStart;

        state.SetIterationTime (seconds);
        totalSeconds += seconds;
        totalAnalysed += analysed;

        if (analysed != fileCount)
            state.SkipWithError ("not every file was analysed");
    }

    const auto filesPerSecond = totalSeconds > 0 ? totalAnalysed / totalSeconds : 0.0;

    if (cpus == 1)
        oneThreadFilesPerSecond = filesPerSecond;

    state.counters["threads"] = cpus;
    state.counters["files"] = state.iterations() > 0 ? totalAnalysed / (double)state.iterations() : 0.0;
    state.counters["files_per_s"] = filesPerSecond;
    state.counters["cores_busy"] = totalSeconds > 0 ? totalCpuSeconds / totalSeconds : 0.0;
    state.counters["MB_per_s"] = filesPerSecond * (double)treeBytes / fileCount / 1.0e6;

    if (oneThreadFilesPerSecond > 0)
        state.counters["x_one_thread"] = filesPerSecond / oneThreadFilesPerSecond;
}

// One thread first (once: it takes the longest), the others report their speed against it.
BENCHMARK (BM_PoolThroughput)
    ->ArgName ("cpus")
    ->Arg (1)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations (1);
BENCHMARK (BM_PoolThroughput)
    ->ArgName ("cpus")
    ->Arg (4)
    ->Arg (8)
    ->Arg (0)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations (3);
} // namespace

int main (int argc, char** argv)
{
    // The shipped classifier and rules of this checkout, whatever is installed.
    ::setenv ("SONIVAULT_ASSETS_DIR", SV_REPOSITORY_ASSETS_DIR, 1);

    return svbench::runInPrivateDataFolder (argc, argv, "sonivault-usercontent-analysis-pool-bench",
                                            benchFolder, [] {});
}
