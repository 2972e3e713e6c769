/*
    The analysis pool's throughput: 1,000 generated files of 256 KiB each, indexed once into a
    library (every file then awaits its fingerprint), are fed to the application's analysis pool
    as `sonivault-index --analyse` feeds it, until none is left. Each job hashes its file through
    the pool's buffered stream and asks the archive for the content; the archive knows every
    other file, whose archived tags and attributes are then restored. The tagger chain is empty,
    so no audio is decoded. One row runs the pool on every core, the other on one thread.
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
#include <juce_cryptography/juce_cryptography.h>

#include <chrono>
#include <iostream>
#include <memory>

namespace
{
constexpr int fileCount = 1000;
constexpr int filesPerFolder = 100;
constexpr size_t fileBytes = 256 * 1024;

juce::File benchFolder;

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

/** The tree (distinct pseudo-random content per file), its library and an archive that knows
    every other file by its content hash; made once.
*/
void makeTemplate()
{
    if (templateLibrary().existsAsFile())
        return;

    initialiseLibraryDefaults (*zel::getAppOptions(), *zel::getUserOptions());

    juce::Random random (30);
    juce::HeapBlock<char> content (fileBytes);
    std::vector<ArchivedItemData> archived;
    const juce::Uuid archivedTag ("02a70241-d07a-40ad-b4bd-b6b963097e67");

    for (int i = 0; i < fileCount; ++i)
    {
        for (size_t b = 0; b < fileBytes; ++b)
            content[b] = (char)random.nextInt (256);

        const auto file = tree()
                              .getChildFile ("Folder " + juce::String (i / filesPerFolder))
                              .getChildFile ("sound " + juce::String (i) + ".wav");
        file.getParentDirectory().createDirectory();
        file.replaceWithData (content.getData(), fileBytes);

        if (i % 2 == 0)
            archived.emplace_back (
                juce::SHA256 (content.getData(), fileBytes).toHexString(), 1,
                std::set<juce::Uuid>{archivedTag},
                std::map<juce::String, juce::var>{{"audio_analysisVersion", 0.21}, {"bpm", 120}});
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

    for (auto _ : state)
    {
        copyTemplate();
        OpenLibrary open (workLibrary());
        auto run = open.makeRun();
        run->run();

        const auto start = std::chrono::steady_clock::now();
        const auto analysed = run->analyse ({tree()}, workLibrary().getParentDirectory(), cpus);
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        state.SetIterationTime (seconds);
        state.counters["threads"] = cpus;
        state.counters["files"] = analysed;
        state.counters["files_per_s"] = seconds > 0 ? analysed / seconds : 0.0;
        state.counters["MB_per_s"] = seconds > 0 ? analysed * (double)fileBytes / 1.0e6 / seconds : 0.0;

        if (analysed != fileCount)
            state.SkipWithError ("not every file was analysed");
    }
}

BENCHMARK (BM_PoolThroughput)
    ->ArgName ("cpus")
    ->Arg (0)
    ->Arg (1)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations (3);
} // namespace

int main (int argc, char** argv)
{
    return svbench::runInPrivateDataFolder (argc, argv, "sonivault-usercontent-analysis-pool-bench",
                                            benchFolder, [] {});
}
