/*
    Indexing the user's own folders: 100,000 small WAV files in about 1,000 nested folders,
    indexed with the application's own queue, scanner and worker (as sonivault-index composes
    them) into a fresh library; then the unchanged tree again (the listing hash skips it) and a
    forced rescan of every file. Each row also times `find <tree> -type f` over the same tree in
    the same row, the floor for walking it, and reports the ratio. A last row runs the program
    itself, as a user does, over 20,000 such files, in turn with `find`.
*/

#include "bench_private_folder.h"

#include <sv_user_content_index_run.h>

#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/sv_archive_database.h>
#include <foundation/sv_message_manager.h>
#include <foundation/sv_settings_defaults.h>
#include <svsdk/sv_tag_manager.h>
#include <toolsupport/sv_library_files.h>
#include <zel/zel_app_options.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int topFolders = 10, middleFolders = 10, leafFolders = 10, filesPerLeaf = 100;
constexpr int fileCount = topFolders * middleFolders * leafFolders * filesPerLeaf;
constexpr int folderCount = 1 + topFolders * (1 + middleFolders * (1 + leafFolders));

// The program's own row: two of the packs.
constexpr int commandTopFolders = 2;
constexpr int commandFileCount = commandTopFolders * middleFolders * leafFolders * filesPerLeaf;

juce::File benchFolder;

juce::File tree()
{
    return benchFolder.getChildFile ("Samples");
}
juce::File commandTree()
{
    return benchFolder.getChildFile ("Samples for the program");
}
juce::File libraryFile()
{
    return benchFolder.getChildFile ("library").getChildFile ("local.db");
}

/** The tree, made once: a 44-byte header and four samples per file, written with plain system
    calls (a temporary file and a rename per file would take longer than the indexing).
*/
void makeTree (const juce::File& root, int packs)
{
    if (root.isDirectory())
        return;

    // The application's option values, the ignored file names among them, as the program has them.
    initialiseLibraryDefaults (*zel::getAppOptions(), *zel::getUserOptions());

    static const unsigned char wav[] = {'R', 'I', 'F',  'F',  44, 0, 0, 0, 'W', 'A', 'V', 'E',  'f',
                                        'm', 't', ' ',  16,   0,  0, 0, 1, 0,   1,   0,   0x44, 0xac,
                                        0,   0,   0x88, 0x58, 1,  0, 2, 0, 16,  0,   'd', 'a',  't',
                                        'a', 8,   0,    0,    0,  1, 0, 2, 0,   3,   0,   4,    0};
    int written = 0;

    for (int t = 0; t < packs; ++t)
        for (int m = 0; m < middleFolders; ++m)
            for (int l = 0; l < leafFolders; ++l)
            {
                const auto leaf = root
                                      .getChildFile ("Pack " + juce::String (t))
                                      .getChildFile ("Kit " + juce::String (m))
                                      .getChildFile ("Sounds " + juce::String (l));
                leaf.createDirectory();

                for (int f = 0; f < filesPerLeaf; ++f)
                {
                    const auto path =
                        leaf.getChildFile ("hit " + juce::String (f) + ".wav").getFullPathName();
                    const auto fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

                    if (fd >= 0 && ::write (fd, wav, sizeof (wav)) == (ssize_t)sizeof (wav))
                        ++written;

                    if (fd >= 0)
                        ::close (fd);
                }
            }

    const auto expected = packs * middleFolders * leafFolders * filesPerLeaf;

    if (written != expected)
        std::cerr << "only " << written << " of " << expected << " files could be written" << std::endl;
}

void makeTree()
{
    makeTree (tree(), topFolders);
}

/** A program run to its end, its output read as it comes; the seconds it took and the lines
    it printed (0 seconds when it could not start). Started with posix_spawn, as a shell starts
    it: a fork of this process would first copy its page tables, and the short `find` would
    pay for that.
*/
double timeProgram (const juce::StringArray& command, juce::int64& lines)
{
    std::vector<std::string> words;

    for (const auto& word : command)
        words.push_back (word.toStdString());

    std::vector<char*> argv;

    for (auto& word : words)
        argv.push_back (word.data());

    argv.push_back (nullptr);
    lines = 0;

    int output[2];

    if (::pipe (output) != 0)
        return 0.0;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose (&actions, output[0]);
    posix_spawn_file_actions_addclose (&actions, output[1]);

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const auto spawned = ::posix_spawnp (&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (output[1]);

    if (spawned != 0)
    {
        ::close (output[0]);
        return 0.0;
    }

    char buffer[65536];

    for (;;)
    {
        const auto n = ::read (output[0], buffer, sizeof (buffer));

        if (n <= 0)
            break;

        lines += std::count (buffer, buffer + n, '\n');
    }

    ::close (output[0]);
    int status = 0;
    ::waitpid (child, &status, 0);
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** `find <root> -type f` to its end; the seconds it took and the lines it printed. */
double timeFind (juce::int64& lines, const juce::File& root = tree())
{
    return timeProgram (juce::StringArray{"find", root.getFullPathName(), "-type", "f"}, lines);
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

/** The library, the archive and the tag catalogue as sonivault-index opens them. */
struct OpenLibrary
{
    OpenLibrary()
    {
        libraryFile().getParentDirectory().createDirectory();
        library = std::make_unique<LocalSampleDatabase> (libraryFile(),
                                                         libraryFile().getSiblingFile ("child_info_cache.db"),
                                                         nullptr, true, &bus, &notifier);
        library->getDb().waitForMigrationToEnd();
        archive = std::make_unique<ArchiveDatabase> (libraryFile().getSiblingFile ("archive.db"));
        tags = std::make_unique<svsdk::TagManager> (tagService, juce::File(), nullptr);
        svtools::addTagsFromDocument (*tags, svtools::findSystemTagsDocument());
    }

    /** One run over the tree with the given force; the seconds it took and what it counted. */
    double index (int force, svtools::UserContentIndexRun::Counts& counts)
    {
        const auto start = std::chrono::steady_clock::now();
        {
            svtools::UserContentIndexRun run (*library, *archive, *tags, *zel::getAppOptions(), bus,
                                              [] (const juce::String& line)
                                              { std::cerr << line << std::endl; });
            run.addFolder (tree(), force);
            counts = run.run();
        }
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    CloudItemNotifier notifier;
    SimpleMessageManager bus;
    std::unique_ptr<LocalSampleDatabase> library;
    std::unique_ptr<ArchiveDatabase> archive;
    svtools::OfflineTagService tagService;
    std::unique_ptr<svsdk::TagManager> tags;
};

void deleteLibrary()
{
    libraryFile().getParentDirectory().deleteRecursively();
}

/** Times one kind of run per iteration against find over the same tree. */
void reportRun (benchmark::State& state, double seconds, const svtools::UserContentIndexRun::Counts& counts,
                juce::int64 filesExamined)
{
    juce::int64 found = 0;
    const auto findSeconds = timeFind (found);

    state.SetIterationTime (seconds);
    state.counters["indexed"] = (double)counts.filesAdded;
    state.counters["folders"] = (double)counts.foldersAdded;
    state.counters["files_per_s"] = seconds > 0 ? (double)filesExamined / seconds : 0.0;
    state.counters["find_ms"] = findSeconds * 1000.0;
    state.counters["find_files"] = (double)found;
    state.counters["ratio"] = findSeconds > 0 ? seconds / findSeconds : 0.0;
}

void BM_FirstIndex (benchmark::State& state)
{
    makeTree();

    for (auto _ : state)
    {
        deleteLibrary();
        OpenLibrary open;
        svtools::UserContentIndexRun::Counts counts;
        const auto seconds = open.index (0, counts);
        reportRun (state, seconds, counts, fileCount);

        if (counts.filesAdded != fileCount || counts.foldersAdded != folderCount)
            state.SkipWithError ("the first index did not add every file and folder");
    }
}

/** A library holding the whole tree, indexed first when an earlier row did not. */
void ensureIndexed()
{
    makeTree();

    if (libraryFile().existsAsFile())
        return;

    OpenLibrary open;
    svtools::UserContentIndexRun::Counts counts;
    open.index (0, counts);
}

void BM_UnchangedRerun (benchmark::State& state)
{
    ensureIndexed();

    for (auto _ : state)
    {
        OpenLibrary open;
        svtools::UserContentIndexRun::Counts counts;
        const auto seconds = open.index (0, counts);
        reportRun (state, seconds, counts, fileCount);

        if (counts.filesAdded != 0 || counts.foldersAdded != 0)
            state.SkipWithError ("the unchanged rerun added items");
    }
}

void BM_ForcedRescan (benchmark::State& state)
{
    ensureIndexed();

    for (auto _ : state)
    {
        OpenLibrary open;
        svtools::UserContentIndexRun::Counts counts;
        const auto seconds = open.index (1, counts);
        reportRun (state, seconds, counts, fileCount);

        if (counts.filesAdded != 0 || counts.foldersAdded != 0)
            state.SkipWithError ("the forced rescan added items");
    }
}

/** The program as a user runs it, from its start to its exit, into a new library each time,
    in turn with `find` so that a drift of the machine's speed falls on both; the medians of
    the rounds, and the median of each round's ratio.
*/
void BM_FirstIndexCommand (benchmark::State& state)
{
    makeTree (commandTree(), commandTopFolders);

    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                             .getSiblingFile ("sonivault-index");
    const auto library = benchFolder.getChildFile ("library for the program");
    constexpr int rounds = 9;

    if (!program.existsAsFile())
    {
        state.SkipWithError ("sonivault-index is not beside the benchmark: build its target");
        return;
    }

    for (auto _ : state)
    {
        std::vector<double> runs, finds, ratios;
        juce::int64 found = 0, printed = 0;

        // One round more than counted: the first warms the page cache and the loader.
        for (int round = 0; round <= rounds; ++round)
        {
            library.deleteRecursively();
            library.createDirectory();

            // find first: just after the program the kernel is still busy with what it wrote,
            // which would slow the short find and flatter the ratio.
            const auto findSeconds = timeFind (found, commandTree());
            const auto seconds = timeProgram (juce::StringArray{program.getFullPathName(), "--db",
                                                                library.getChildFile ("local.db").getFullPathName(),
                                                                commandTree().getFullPathName()},
                                              printed);

            if (round == 0)
                continue;

            runs.push_back (seconds);
            finds.push_back (findSeconds);
            ratios.push_back (findSeconds > 0 ? seconds / findSeconds : 0.0);
        }

        const auto seconds = median (runs);
        state.SetIterationTime (seconds);
        state.counters["files_per_s"] = seconds > 0 ? commandFileCount / seconds : 0.0;
        state.counters["find_ms"] = median (finds) * 1000.0;
        state.counters["find_files"] = (double)found;
        state.counters["ratio"] = median (ratios);
        state.counters["ratio_min"] = *std::min_element (ratios.begin(), ratios.end());
        state.counters["ratio_max"] = *std::max_element (ratios.begin(), ratios.end());

        if (found != commandFileCount || printed != 1)
            state.SkipWithError ("the program or find did not go over the whole tree");
    }
}

BENCHMARK (BM_FirstIndex)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (1);
BENCHMARK (BM_UnchangedRerun)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (3);
BENCHMARK (BM_ForcedRescan)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (2);
BENCHMARK (BM_FirstIndexCommand)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (1);
} // namespace

int main (int argc, char** argv)
{
    return svbench::runInPrivateDataFolder (argc, argv, "sonivault-usercontent-index-bench", benchFolder,
                                            [] {});
}
