// How fast the library search answers, next to one hand-written SQL query per kind of search.
//
// The library is generated once per run (tools/search/generator): 100,000 files by default, or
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
#include <vector>

namespace
{
//==============================================================================
// Statements are counted on every connection, the search thread's own included: each new
// connection gets the trace through SQLite's automatic extension hook.
std::atomic<juce::int64> statementCount { 0 };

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
class NoTagService  : public svsdk::TagManagerApiInterface
{
public:
    bool isTagServiceReady() override                               { return false; }
    int downloadTags (std::unique_ptr<juce::XmlElement>&) override  { return 2; }
};

/** One kind of search and its reference query. */
struct SearchKind
{
    juce::String label;
    juce::String text;
    juce::String folders;           // the query's "folders" property; empty searches everywhere
    juce::String referenceSql;      // selects the uuid and name of the same items
    juce::Array<juce::var> referenceValues;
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

    juce::File getDatabaseFile() const  { return folder.getChildFile ("local.db"); }
};

std::unique_ptr<BenchLibrary> library;

juce::String selectVisibleFiles (const juce::String& condition)
{
    return "SELECT itemuuid, name FROM CLOUDITEMS WHERE " + juce::String (svtools::visibleFilesCondition) + " AND ("
         + condition + ")";
}

/** The reference condition for a tag term: the file carries the tag or a tag below it. */
juce::String hasTag (const juce::String& tagName, juce::Array<juce::var>& values)
{
    values.add (svtools::toJsonList (library->generated.getSubtreeTagIds (tagName)));
    return "EXISTS (SELECT 1 FROM AssignedTags WHERE AssignedTags.itemrowId = CLOUDITEMS.rowid "
           "AND AssignedTags.tagId IN (SELECT value FROM json_each (?)))";
}

std::vector<SearchKind> makeSearchKinds()
{
    std::vector<SearchKind> kinds;

    kinds.push_back ({ "one word", "punchy", {}, selectVisibleFiles ("name LIKE '%punchy%'"), {} });
    kinds.push_back ({ "two words", "kick punchy", {},
                       selectVisibleFiles ("name LIKE '%kick%' AND name LIKE '%punchy%'"), {} });

    {
        // Each condition is made in a statement of its own: the values must follow the order of
        // the placeholders, and the operands of + are evaluated in no fixed order.
        SearchKind kind { "tag AND tag", "tag:Kick AND tag:House", {}, {}, {} };
        const auto kick = hasTag ("Kick", kind.referenceValues);
        const auto house = hasTag ("House", kind.referenceValues);
        kind.referenceSql = selectVisibleFiles (kick + " AND " + house);
        kinds.push_back (kind);
    }

    {
        SearchKind kind { "tag OR tag AND NOT tag", "(tag:Kick OR tag:Snare) AND NOT tag:WAV", {}, {}, {} };
        const auto kick = hasTag ("Kick", kind.referenceValues);
        const auto snare = hasTag ("Snare", kind.referenceValues);
        const auto wav = hasTag ("WAV", kind.referenceValues);
        kind.referenceSql = selectVisibleFiles ("(" + kick + " OR " + snare + ") AND NOT " + wav);
        kinds.push_back (kind);
    }

    kinds.push_back ({ "bpm range", "bpm:120-130", {}, selectVisibleFiles ("bpm >= 120 AND bpm <= 130"), {} });
    kinds.push_back ({ "extension", "extension:aif", {}, selectVisibleFiles ("name LIKE '%.aif'"), {} });

    // A full match of the whole name, case-sensitive: what GLOB does.
    kinds.push_back ({ "regex", "regex:Kick.*[.]wav", {}, selectVisibleFiles ("name GLOB 'Kick*.wav'"), {} });

    {
        const auto product = library->generated.productFolders.front();
        SearchKind kind { "folder scope", "", product.toDashedString(), {}, {} };
        kind.referenceSql = "WITH RECURSIVE scope (uuid) AS (VALUES (?) UNION SELECT CLOUDITEMS.itemuuid FROM CLOUDITEMS "
                            "JOIN scope ON CLOUDITEMS.parentuuid = scope.uuid WHERE CLOUDITEMS.isDirectory = 1) "
                          + selectVisibleFiles ("CLOUDITEMS.parentuuid IN scope");
        kind.referenceValues.add (juce::MemoryBlock (product.getRawData(), 16));
        kinds.push_back (kind);
    }

    return kinds;
}

//==============================================================================
/** Runs the application's search for one kind, on the message thread, until it has finished. */
SearchOutcome runSearch (const SearchKind& kind)
{
    svsdk::SearchQuery query (nullptr, library->tags.get());
    query.setProperty (svsdk::SearchQueryIds::string, kind.text);

    if (kind.folders.isNotEmpty())
        query.setProperty (svsdk::SearchQueryIds::folders, kind.folders);

    auto expression = ZSearchString::fromSearchQuery (query, library->tags.get(), nullptr);
    auto search = std::make_unique<BackgroundSearchDatabase> (*library->database, std::move (expression), false,
                                                              HiddenItemsMode::excludeHidden, false);
    SearchOutcome outcome;
    bool finished = false;
    const auto start = juce::Time::getMillisecondCounterHiRes();

    search->onNewResults = [&]
    {
        const auto results = search->takeNewResults();

        if (! results.empty() && outcome.items.empty())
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

    while (! finished)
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
    const auto result = svtools::runReferenceQuery (library->getDatabaseFile(), kind.referenceSql, kind.referenceValues,
                                                    rows);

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
    const auto tagsFile = library->folder.getChildFile ("tags.cache");
    const auto generated = svtools::generateSampleLibrary (library->getDatabaseFile(), tagsFile, settings,
                                                           library->generated);

    if (generated.failed())
    {
        std::cerr << "cannot generate the library: " << generated.getErrorMessage() << std::endl;
        return false;
    }

    const auto generationSeconds = (juce::Time::getMillisecondCounterHiRes() - generationStart) / 1000.0;
    std::cerr << "generated in " << juce::roundToInt (generationSeconds) << " s" << std::endl;

    library->database = std::make_unique<LocalSampleDatabase> (library->getDatabaseFile(),
                                                               library->folder.getChildFile ("child_info"), nullptr,
                                                               false, nullptr, nullptr);

    if (! library->database->isReady())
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

        if (expected.empty())
        {
            std::cerr << kind.label << ": the reference finds nothing, so the kind measures nothing" << std::endl;
            allMatch = false;
        }
        else if (found != expected)
        {
            std::vector<juce::Uuid> missing, extra;
            std::set_difference (expected.begin(), expected.end(), found.begin(), found.end(),
                                 std::back_inserter (missing));
            std::set_difference (found.begin(), found.end(), expected.begin(), expected.end(),
                                 std::back_inserter (extra));

            std::cerr << "MISMATCH " << kind.label << " [" << kind.text << "]: the search found " << found.size()
                      << " items, the reference " << expected.size() << "; " << missing.size() << " missing, "
                      << extra.size() << " extra" << std::endl;

            for (size_t i = 0; i < std::min<size_t> (missing.size(), 5); ++i)
                std::cerr << "  missing: " << CloudItem::forUuid (*library->database, missing[i]).getName() << std::endl;

            for (size_t i = 0; i < std::min<size_t> (extra.size(), 5); ++i)
                std::cerr << "  extra: " << CloudItem::forUuid (*library->database, extra[i]).getName() << std::endl;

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

    const auto iterations = (double) std::max<benchmark::IterationCount> (1, state.iterations());
    state.SetLabel (kind.text.isEmpty() ? "(folder only)" : kind.text.toStdString());
    state.counters["first_batch_ms"] = firstBatchMs / iterations;
    state.counters["complete_ms"] = completeMs / iterations;
    state.counters["statements"] = (double) statements / iterations;
    state.counters["results"] = (double) results;
    state.counters["reference_ms"] = referenceMs;
    state.counters["ratio"] = referenceMs > 0.0 ? (completeMs / iterations) / referenceMs : 0.0;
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
        else if (! setUp (numItems))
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

            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }

        tearDown();
    }

    sqlite3_reset_auto_extension();
    dataFolder.deleteRecursively();
    return result;
}
