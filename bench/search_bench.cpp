// How fast the library search answers, next to one hand-written SQL query per kind of search.
//
// The library is generated once per run (tools/cli/search/generator): 100,000 files by default, or
// as many as --items=N (or the environment variable SONIVAULT_SEARCH_BENCH_ITEMS) asks for; a
// million takes a minute or two to generate.
//
// Each kind of search (one word, two words, tag AND tag, tag OR tag with NOT, a tempo range, an
// extension, a regular expression, one product folder) is one benchmark. An iteration runs the
// application's own search (BackgroundSearchDatabase over a SearchQuery whose free text is the
// search text) from start() until onFinished; its time is the iteration time. Counters:
//   first_batch_ms  from start() until the first results reached the message thread
//   complete_ms     from start() until onFinished
//   statements      SQL statements started per search, on every connection (SQLite's trace)
//   results         items found
//   reference_ms    the hand-written query over the same file, best of three
//   ratio           complete_ms / reference_ms
//
// Before any benchmark runs, every kind is run once and its items compared with the reference
// query's; a difference ends the program with a report (exit status 1).

#include <generator/sv_reference_query.h>
#include <generator/sv_sample_library_generator.h>

#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <search/database_search.h>
#include <search/z_search.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

namespace
{
//==============================================================================
// Statements are counted on every connection, the search thread's own included: each new
// connection gets the trace through SQLite's automatic extension hook.
std::atomic<juce::int64> statementCount{0};

int countStatement (unsigned, void*, void*, void* text)
{
    // Statements run by triggers come as "-- ..." comments: they belong to the one that fired them.
    const auto* sql = static_cast<const char*> (text);

    if (sql == nullptr || sql[0] != '-' || sql[1] != '-')
        ++statementCount;

    return 0;
}

int traceNewConnection (sqlite3* handle, char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2 (handle, SQLITE_TRACE_STMT, &countStatement, nullptr);
    return SQLITE_OK;
}

//==============================================================================
/** The catalogue never downloads here: it keeps what the generated cache file holds. */
class NoTagService : public svsdk::TagManagerApiInterface
{
public:
    bool isTagServiceReady() override { return false; }
    int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
};

/** One kind of search and its reference query. */
struct SearchKind
{
    juce::String label;
    juce::String text;
    juce::String folders;      // the query's "folders" property; empty searches everywhere
    juce::String referenceSql; // selects the uuid and name of the same items; values written in
    bool findsNothing = false; // a word that no name holds: the cost of a search in vain
};

struct SearchOutcome
{
    std::vector<juce::Uuid> items;
    double firstBatchMs = 0.0, completeMs = 0.0;
    juce::int64 statements = 0;
};

//==============================================================================
struct BenchLibrary
{
    juce::File folder;
    svtools::GeneratedLibrary generated;
    std::unique_ptr<LocalSampleDatabase> database;
    NoTagService noService;
    std::unique_ptr<svsdk::TagManager> tags;
    std::vector<SearchKind> kinds;

    juce::File getDatabaseFile() const { return folder.getChildFile ("local.db"); }
    juce::File getTagsFile() const { return folder.getChildFile ("tags.cache"); }
};

std::unique_ptr<BenchLibrary> library;

juce::String selectVisibleFiles (const juce::String& condition)
{
    return "SELECT itemuuid, name FROM CLOUDITEMS WHERE " + juce::String (svtools::visibleFilesCondition) +
           " AND (" + condition + ")";
}

/** The reference condition for a tag term: the file carries the tag or a tag below it. The tag
    ids are the generator's own numbers, so they are written into the text, which the sqlite3
    tool then runs as it is.
*/
juce::String hasTag (const juce::String& tagName)
{
    juce::StringArray ids;

    for (auto id : library->generated.getSubtreeTagIds (tagName))
        ids.add (juce::String (id));

    return "EXISTS (SELECT 1 FROM AssignedTags WHERE AssignedTags.itemrowId = CLOUDITEMS.rowid "
           "AND AssignedTags.tagId IN (" +
           ids.joinIntoString (",") + "))";
}

/** The files below every folder whose name holds a word (what "folder:" finds for a word). */
juce::String inFoldersNamed (const juce::String& word)
{
    return "CLOUDITEMS.parentuuid IN (WITH RECURSIVE scope (uuid) AS (SELECT itemuuid FROM CLOUDITEMS WHERE "
           "isDirectory = 1 AND name LIKE '%" +
           word +
           "%' UNION SELECT CLOUDITEMS.itemuuid FROM CLOUDITEMS "
           "JOIN scope ON CLOUDITEMS.parentuuid = scope.uuid WHERE CLOUDITEMS.isDirectory = 1) SELECT uuid "
           "FROM scope)";
}

std::vector<SearchKind> makeSearchKinds()
{
    std::vector<SearchKind> kinds;

    kinds.push_back ({"one word", "punchy", {}, selectVisibleFiles ("name LIKE '%punchy%'")});
    kinds.push_back ({"word in no name", "dusty", {}, selectVisibleFiles ("name LIKE '%dusty%'"), true});
    kinds.push_back (
        {"two words", "kick punchy", {}, selectVisibleFiles ("name LIKE '%kick%' AND name LIKE '%punchy%'")});
    kinds.push_back ({"phrase", "\"kick punchy\"", {}, selectVisibleFiles ("name LIKE '%kick punchy%'")});
    kinds.push_back ({"tag", "tag:Snare", {}, selectVisibleFiles (hasTag ("Snare"))});
    kinds.push_back ({"tag AND tag",
                      "tag:Kick AND tag:House",
                      {},
                      selectVisibleFiles (hasTag ("Kick") + " AND " + hasTag ("House"))});
    kinds.push_back ({"tag OR tag AND NOT tag",
                      "(tag:Kick OR tag:Snare) AND NOT tag:WAV",
                      {},
                      selectVisibleFiles ("(" + hasTag ("Kick") + " OR " + hasTag ("Snare") + ") AND NOT " +
                                          hasTag ("WAV"))});
    kinds.push_back ({"bpm range", "bpm:120-130", {}, selectVisibleFiles ("bpm >= 120 AND bpm <= 130")});
    kinds.push_back ({"extension", "extension:aif", {}, selectVisibleFiles ("name LIKE '%.aif'")});
    kinds.push_back ({"folder term", "folder:rhodes", {}, selectVisibleFiles (inFoldersNamed ("rhodes"))});

    // A full match of the whole name, case-sensitive: what GLOB does.
    kinds.push_back ({"regex", "regex:Kick.*[.]wav", {}, selectVisibleFiles ("name GLOB 'Kick*.wav'")});
    kinds.push_back ({"NOT",
                      "kick AND NOT punchy",
                      {},
                      selectVisibleFiles ("name LIKE '%kick%' AND name NOT LIKE '%punchy%'")});
    kinds.push_back (
        {"combination",
         "tag:Kick AND bpm:120-130 AND NOT extension:wav",
         {},
         selectVisibleFiles (hasTag ("Kick") + " AND bpm >= 120 AND bpm <= 130 AND name NOT LIKE '%.wav'")});

    {
        const auto product = library->generated.productFolders.front();
        SearchKind kind{"folder scope", "", product.toDashedString(), {}};
        kind.referenceSql =
            "WITH RECURSIVE scope (uuid) AS (VALUES (X'" + product.toString() +
            "') UNION SELECT "
            "CLOUDITEMS.itemuuid FROM CLOUDITEMS JOIN scope ON CLOUDITEMS.parentuuid = scope.uuid "
            "WHERE CLOUDITEMS.isDirectory = 1) " +
            selectVisibleFiles ("CLOUDITEMS.parentuuid IN scope");
        kinds.push_back (kind);
    }

    return kinds;
}

//==============================================================================
/** Runs the application's search for one kind, on the message thread, until it has finished. */
SearchOutcome runSearch (const SearchKind& kind)
{
    svsdk::SearchQuery query (nullptr, library->tags.get());
    query.setProperty (svsdk::Ids::string, kind.text);

    if (kind.folders.isNotEmpty())
        query.setProperty (svsdk::Ids::folders, kind.folders);

    auto expression = ZSearchString::fromSearchQuery (query, library->tags.get(), nullptr);
    auto search = std::make_unique<BackgroundSearchDatabase> (*library->database, std::move (expression),
                                                              false, HiddenItemsMode::excludeHidden, false);
    SearchOutcome outcome;
    bool finished = false;
    const auto start = juce::Time::getMillisecondCounterHiRes();

    search->onNewResults = [&]
    {
        const auto results = search->takeNewResults();

        if (!results.empty() && outcome.items.empty())
            outcome.firstBatchMs = juce::Time::getMillisecondCounterHiRes() - start;

        for (auto& item : results)
            outcome.items.push_back (item.getUuid());
    };

    search->onFinished = [&]
    {
        outcome.completeMs = juce::Time::getMillisecondCounterHiRes() - start;
        finished = true;
    };

    statementCount = 0;
    search->start();

    while (!finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    outcome.statements = statementCount.load();

    if (outcome.items.empty())
        outcome.firstBatchMs = outcome.completeMs;

    search.reset();
    return outcome;
}

/** Runs the reference query; its time in milliseconds, or a negative number on failure. */
double runReference (const SearchKind& kind, std::vector<svtools::ReferenceRow>& rows, juce::String& error)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto result = svtools::runReferenceQuery (library->getDatabaseFile(), kind.referenceSql, {}, rows);

    if (result.failed())
    {
        error = result.getErrorMessage();
        return -1.0;
    }

    return juce::Time::getMillisecondCounterHiRes() - start;
}

//==============================================================================
/** Builds the library, opens it as the application does and checks every kind against its
    reference. Prints what went wrong and answers false on any failure.
*/
bool setUp (int numItems)
{
    library = std::make_unique<BenchLibrary>();
    library->folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("sonivault_search_bench", {}, false);

    svtools::SampleLibrarySettings settings;
    settings.numFiles = numItems;

    std::cerr << "generating a library of " << numItems << " files..." << std::endl;
    const auto generationStart = juce::Time::getMillisecondCounterHiRes();
    const auto tagsFile = library->getTagsFile();
    const auto generated =
        svtools::generateSampleLibrary (library->getDatabaseFile(), tagsFile, settings, library->generated);

    if (generated.failed())
    {
        std::cerr << "cannot generate the library: " << generated.getErrorMessage() << std::endl;
        return false;
    }

    const auto generationSeconds = (juce::Time::getMillisecondCounterHiRes() - generationStart) / 1000.0;
    std::cerr << "generated in " << juce::roundToInt (generationSeconds) << " s" << std::endl;

    library->database = std::make_unique<LocalSampleDatabase> (library->getDatabaseFile(),
                                                               library->folder.getChildFile ("child_info"),
                                                               nullptr, false, nullptr, nullptr);

    if (!library->database->isReady())
    {
        std::cerr << "the generated library cannot be opened" << std::endl;
        return false;
    }

    library->tags = std::make_unique<svsdk::TagManager> (library->noService, tagsFile, nullptr);
    library->kinds = makeSearchKinds();

    bool allMatch = true;

    for (auto& kind : library->kinds)
    {
        auto found = runSearch (kind).items;
        std::vector<svtools::ReferenceRow> rows;
        juce::String error;

        if (runReference (kind, rows, error) < 0.0)
        {
            std::cerr << kind.label << ": " << error << std::endl;
            allMatch = false;
            continue;
        }

        std::vector<juce::Uuid> expected;

        for (auto& row : rows)
            expected.push_back (row.uuid);

        std::sort (found.begin(), found.end());
        std::sort (expected.begin(), expected.end());

        if (expected.empty() && !kind.findsNothing)
        {
            std::cerr << kind.label << ": the reference finds nothing, so the kind measures nothing"
                      << std::endl;
            allMatch = false;
        }
        else if (!expected.empty() && kind.findsNothing)
        {
            std::cerr << kind.label << ": the reference finds items, but the kind is meant to find none"
                      << std::endl;
            allMatch = false;
        }
        else if (found != expected)
        {
            std::vector<juce::Uuid> missing, extra;
            std::set_difference (expected.begin(), expected.end(), found.begin(), found.end(),
                                 std::back_inserter (missing));
            std::set_difference (found.begin(), found.end(), expected.begin(), expected.end(),
                                 std::back_inserter (extra));

            std::cerr << "MISMATCH " << kind.label << " [" << kind.text << "]: the search found "
                      << found.size() << " items, the reference " << expected.size() << "; " << missing.size()
                      << " missing, " << extra.size() << " extra" << std::endl;

            for (size_t i = 0; i < std::min<size_t> (missing.size(), 5); ++i)
                std::cerr << "  missing: " << CloudItem::forUuid (*library->database, missing[i]).getName()
                          << std::endl;

            for (size_t i = 0; i < std::min<size_t> (extra.size(), 5); ++i)
                std::cerr << "  extra: " << CloudItem::forUuid (*library->database, extra[i]).getName()
                          << std::endl;

            allMatch = false;
        }
    }

    return allMatch;
}

void tearDown()
{
    if (library == nullptr)
        return;

    const auto folder = library->folder;
    library->tags.reset();
    library->database.reset();
    library.reset();
    folder.deleteRecursively();
}

//==============================================================================
void searchKind (benchmark::State& state, size_t kindIndex)
{
    const auto& kind = library->kinds[kindIndex];
    double firstBatchMs = 0.0, completeMs = 0.0;
    juce::int64 statements = 0;
    size_t results = 0;

    for (auto _ : state)
    {
        const auto outcome = runSearch (kind);
        state.SetIterationTime (outcome.completeMs / 1000.0);
        firstBatchMs += outcome.firstBatchMs;
        completeMs += outcome.completeMs;
        statements += outcome.statements;
        results = outcome.items.size();
    }

    double referenceMs = -1.0;

    for (int i = 0; i < 3; ++i)
    {
        std::vector<svtools::ReferenceRow> rows;
        juce::String error;
        const auto ms = runReference (kind, rows, error);

        if (ms >= 0.0 && (referenceMs < 0.0 || ms < referenceMs))
            referenceMs = ms;
    }

    const auto iterations = (double)std::max<benchmark::IterationCount> (1, state.iterations());
    state.SetLabel (kind.text.isEmpty() ? "(folder only)" : kind.text.toStdString());
    state.counters["first_batch_ms"] = firstBatchMs / iterations;
    state.counters["complete_ms"] = completeMs / iterations;
    state.counters["statements"] = (double)statements / iterations;
    state.counters["results"] = (double)results;
    state.counters["reference_ms"] = referenceMs;
    state.counters["ratio"] = referenceMs > 0.0 ? (completeMs / iterations) / referenceMs : 0.0;
}

//==============================================================================
// Whole processes, as a user would compare them: sonivault-search against the sqlite3 tool
// running the reference query, each started afresh on the same file (which the runs before
// have brought into the file system's cache).

/** The sqlite3 tool, or a file that does not exist when it is not installed. */
juce::File findSqliteTool()
{
    for (auto& folder :
         juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
    {
        const auto candidate =
            juce::File::getCurrentWorkingDirectory().getChildFile (folder).getChildFile ("sqlite3");

        if (candidate.existsAsFile())
            return candidate;
    }

    return {};
}

/** Runs a program to its end and answers its time in milliseconds, or a negative number when it
    did not start or did not end well; its standard output goes to output.
*/
double runProcess (const juce::StringArray& command, juce::String& output)
{
    juce::ChildProcess process;
    const auto start = juce::Time::getMillisecondCounterHiRes();

    if (!process.start (command, juce::ChildProcess::wantStdOut))
        return -1.0;

    output = process.readAllProcessOutput();

    if (!process.waitForProcessToFinish (600000) || process.getExitCode() != 0)
        return -1.0;

    return juce::Time::getMillisecondCounterHiRes() - start;
}

/** The number of output lines that name an item: every line but the tool's closing counts. */
int countNameLines (const juce::String& output)
{
    int count = 0;

    for (auto& line : juce::StringArray::fromLines (output.trimEnd()))
        if (line.isNotEmpty() && !line.startsWith ("found="))
            ++count;

    return count;
}

/** The program the process rows run: the one built with this benchmark, or another build of it
    named by SONIVAULT_SEARCH_PROGRAM (to time two builds of the program with the same benchmark).
*/
juce::String searchProgram()
{
    const auto chosen = juce::SystemStats::getEnvironmentVariable ("SONIVAULT_SEARCH_PROGRAM", {});
    return chosen.isNotEmpty() ? chosen : juce::String (SV_SEARCH_PROGRAM);
}

void searchProcess (benchmark::State& state, size_t kindIndex)
{
    const auto& kind = library->kinds[kindIndex];
    const auto database = library->getDatabaseFile().getFullPathName();
    const auto sqliteTool = findSqliteTool();
    const juce::StringArray searchCommand{
        searchProgram(), "--db", database, "--tags", library->getTagsFile().getFullPathName(), "--",
        kind.text};
    const juce::StringArray referenceCommand{
        sqliteTool.getFullPathName(), "-readonly", database,
        kind.referenceSql.replace ("SELECT itemuuid, name FROM", "SELECT name FROM")};
    double searchMs = 0.0;
    int found = -1;

    for (auto _ : state)
    {
        juce::String output;
        const auto ms = runProcess (searchCommand, output);

        if (ms < 0.0)
        {
            state.SkipWithError ("sonivault-search failed");
            return;
        }

        state.SetIterationTime (ms / 1000.0);
        searchMs += ms;
        found = countNameLines (output);
    }

    double referenceMs = -1.0;
    int referenceFound = -1;

    for (int i = 0; i < 3; ++i)
    {
        juce::String output;
        const auto ms = runProcess (referenceCommand, output);

        if (ms < 0.0)
        {
            state.SkipWithError ("the sqlite3 tool failed");
            return;
        }

        referenceFound = countNameLines (output);
        referenceMs = referenceMs < 0.0 ? ms : std::min (referenceMs, ms);
    }

    if (found != referenceFound)
    {
        state.SkipWithError ("sonivault-search and the sqlite3 tool found different numbers of items");
        return;
    }

    const auto iterations = (double)std::max<benchmark::IterationCount> (1, state.iterations());
    state.SetLabel (kind.text.toStdString());
    state.counters["complete_ms"] = searchMs / iterations;
    state.counters["results"] = (double)found;
    state.counters["reference_ms"] = referenceMs;
    state.counters["ratio"] = referenceMs > 0.0 ? (searchMs / iterations) / referenceMs : 0.0;
}

//==============================================================================
// The same kinds once the library's name index is in step: built once, on first use, after
// every row without it has run.

bool isWordKind (const SearchKind& kind)
{
    return kind.label.containsWholeWord ("word") || kind.label.contains ("words") || kind.label == "phrase" ||
           kind.label == "NOT";
}

void buildNameIndexOnce()
{
    static bool built = false;

    if (std::exchange (built, true))
        return;

    const auto sizeBefore = library->getDatabaseFile().getSize();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto result = library->database->getNameIndex().bringInStep();
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

    // The write-ahead log holds the new pages until a checkpoint: count both files.
    const auto wal =
        library->getDatabaseFile().getSiblingFile (library->getDatabaseFile().getFileName() + "-wal");
    const auto growth = library->getDatabaseFile().getSize() + wal.getSize() - sizeBefore;

    std::cerr << "name index: "
              << (result.wasOk() ? "built" : "FAILED: " + result.getErrorMessage().toStdString()) << " in "
              << juce::String (seconds, 1) << " s, file grew by " << (growth >> 20) << " MB" << std::endl;
}

void searchKindWithNameIndex (benchmark::State& state, size_t kindIndex)
{
    buildNameIndexOnce();
    searchKind (state, kindIndex);
}

void searchProcessWithNameIndex (benchmark::State& state, size_t kindIndex)
{
    buildNameIndexOnce();
    searchProcess (state, kindIndex);
}

/** --items=N, removed from the arguments; else SONIVAULT_SEARCH_BENCH_ITEMS; else 100,000. */
int takeLibrarySize (int& argc, char** argv)
{
    int items = 100000;

    if (const auto* fromEnvironment = std::getenv ("SONIVAULT_SEARCH_BENCH_ITEMS"))
        items = juce::String (fromEnvironment).getIntValue();

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg.startsWith ("--items="))
        {
            items = arg.fromFirstOccurrenceOf ("=", false, false).getIntValue();
            std::copy (argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    }

    return items;
}
} // namespace

int main (int argc, char** argv)
{
    const auto numItems = takeLibrarySize (argc, argv);

    if (numItems < 1000)
    {
        std::cerr << "the library needs at least 1000 files (--items=N)" << std::endl;
        return 1;
    }

    // The options store lives in a private folder, so the user's own search settings play no part.
    const auto dataFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("sonivault_search_bench_data", {}, false);
    dataFolder.createDirectory();
    ::setenv ("SONIVAULT_DATA_DIR", dataFolder.getFullPathName().toRawUTF8(), 1);

    sqlite3_auto_extension (reinterpret_cast<void (*)()> (&traceNewConnection));

    int result = 0;

    {
        // The search delivers its results through the message thread.
        const juce::ScopedJuceInitialiser_GUI juceRuntime;

        benchmark::Initialize (&argc, argv);

        if (benchmark::ReportUnrecognizedArguments (argc, argv))
        {
            result = 1;
        }
        else if (!setUp (numItems))
        {
            result = 1;
        }
        else
        {
            for (size_t i = 0; i < library->kinds.size(); ++i)
            {
                const auto name = "search/" + library->kinds[i].label.replaceCharacter (' ', '_');
                benchmark::RegisterBenchmark (name.toRawUTF8(), searchKind, i)
                    ->UseManualTime()
                    ->Unit (benchmark::kMillisecond);
            }

            if (findSqliteTool().existsAsFile())
            {
                // The tool searches everywhere: the kinds limited to folders have no command line.
                for (size_t i = 0; i < library->kinds.size(); ++i)
                {
                    if (library->kinds[i].folders.isNotEmpty())
                        continue;

                    const auto name = "process/" + library->kinds[i].label.replaceCharacter (' ', '_');
                    benchmark::RegisterBenchmark (name.toRawUTF8(), searchProcess, i)
                        ->UseManualTime()
                        ->Iterations (3)
                        ->Unit (benchmark::kMillisecond);
                }
            }
            else
            {
                std::cerr << "the sqlite3 tool is not installed: the whole-process comparisons are left out"
                          << std::endl;
            }

            for (size_t i = 0; i < library->kinds.size(); ++i)
            {
                if (!isWordKind (library->kinds[i]))
                    continue;

                const auto label = library->kinds[i].label.replaceCharacter (' ', '_');
                benchmark::RegisterBenchmark (("name_index/search/" + label).toRawUTF8(),
                                              searchKindWithNameIndex, i)
                    ->UseManualTime()
                    ->Unit (benchmark::kMillisecond);

                if (findSqliteTool().existsAsFile())
                    benchmark::RegisterBenchmark (("name_index/process/" + label).toRawUTF8(),
                                                  searchProcessWithNameIndex, i)
                        ->UseManualTime()
                        ->Iterations (3)
                        ->Unit (benchmark::kMillisecond);
            }

            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }

        tearDown();
    }

    sqlite3_reset_auto_extension();
    dataFolder.deleteRecursively();
    return result;
}
