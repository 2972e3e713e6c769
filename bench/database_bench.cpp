// How fast the library database takes in a catalogue and answers item lookups.
//
// insertItemsWithTagsAndAttributes: items with 10 tags and 5 attributes each go into a freshly
// prepared local.db on disk, 1000 items per transaction, the way a catalogue import writes them.
// The counters give items and rows (item, tag and attribute rows together) per second of wall
// time.
//
// lookUpItemsFromFourThreads: four threads, each on its own connection, look items up by uuid in
// a library of the same size; the counter gives lookups per second of wall time, all threads
// together.

#include <database/local_sample_database_schema.h>

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace
{
constexpr int itemsPerTransaction = 1000;
constexpr int tagPoolSize = 200;
constexpr int tagsPerItem = 10;
constexpr int attributeNameCount = 20;
constexpr int attributesPerItem = 5;

//==============================================================================
/** A prepared library database in a file of its own, deleted with the object. */
struct ScratchLibrary
{
    ScratchLibrary()
        : file (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("sonivault_database_bench", ".db", false))
    {
        ok = database->open (file.getFullPathName(), 1).wasOk() &&
             prepareLocalLibrarySchema (*database, currentLocalLibraryVersion).wasOk();
    }

    ~ScratchLibrary()
    {
        database.reset();

        for (auto suffix : {"", "-wal", "-shm"})
            juce::File (file.getFullPathName() + suffix).deleteFile();
    }

    const juce::File file;
    std::unique_ptr<SqliteDB> database = std::make_unique<SqliteDB>();
    bool ok = false;
};

std::vector<juce::Uuid> makeUuids (int count)
{
    std::vector<juce::Uuid> uuids;
    uuids.reserve ((size_t)count);

    for (int i = 0; i < count; ++i)
        uuids.emplace_back();

    return uuids;
}

/** Fills TagIdMap with the tag pool (ids 1 to 200) and AttributeIdMap with the attribute
    names (ids 1 to 20). False when a row did not go in.
*/
bool fillIdMaps (SqliteDB& database)
{
    ScopedTransaction transaction (database);
    bool ok = true;

    for (int tagId = 1; tagId <= tagPoolSize; ++tagId)
    {
        auto* insert = database.prepare ("INSERT INTO TagIdMap (tagId, taguuid) VALUES (?, ?)");
        StatementResetter resetter (insert);
        insert->bindInt (1, tagId);
        insert->bindUuid (2, juce::Uuid());
        ok = insert->step() && ok;
    }

    for (int attributeId = 1; attributeId <= attributeNameCount; ++attributeId)
    {
        auto* insert =
            database.prepare ("INSERT INTO AttributeIdMap (attributeId, attributeName) VALUES (?, ?)");
        StatementResetter resetter (insert);
        insert->bindInt (1, attributeId);
        insert->bindText (2, "bench_attribute_" + juce::String (attributeId));
        ok = insert->step() && ok;
    }

    return ok;
}

/** Inserts one item row; answers its rowid, or -1. */
juce::int64 insertItem (SqliteDB& database, const juce::Uuid& uuid, int index)
{
    auto* insert =
        database.prepare ("INSERT INTO CLOUDITEMS (name, bpm, parentuuid, itemuuid, isDirectory, syncFlag) "
                          "VALUES (?, ?, ?, ?, 0, 0)");
    StatementResetter resetter (insert);
    insert->bindText (1, "bench item " + juce::String (index) + ".wav");
    insert->bindDouble (2, 80.0 + (index % 100));
    insert->bindUuid (3, SpecialUuids::rootItem);
    insert->bindUuid (4, uuid);

    if (!insert->step())
        return -1;

    return database.lastInsertRowId();
}

/** Gives an item its 10 distinct tags from the pool; answers the rows written. */
int tagItem (SqliteDB& database, juce::int64 rowId, int index)
{
    int written = 0;
    const int first = (index * 37) % tagPoolSize;

    for (int k = 0; k < tagsPerItem; ++k)
    {
        auto* insert = database.prepare ("INSERT INTO AssignedTags (tagId, itemrowId) VALUES (?, ?)");
        StatementResetter resetter (insert);
        insert->bindInt (1, (first + k * (tagPoolSize / tagsPerItem)) % tagPoolSize + 1);
        insert->bindInt64 (2, rowId);

        if (insert->step())
            ++written;
    }

    return written;
}

/** Gives an item 5 distinct attributes with text, integer and real values; answers the rows
    written.
*/
int setItemAttributes (SqliteDB& database, juce::int64 rowId, int index)
{
    int written = 0;

    for (int k = 0; k < attributesPerItem; ++k)
    {
        const int attributeId =
            (index + k * (attributeNameCount / attributesPerItem)) % attributeNameCount + 1;

        auto* insert = database.prepare (
            "INSERT INTO AssignedAttributes (itemrowId, attributeId, value) VALUES (?, ?, ?)");
        StatementResetter resetter (insert);
        insert->bindInt64 (1, rowId);
        insert->bindInt (2, attributeId);

        switch (attributeId % 3)
        {
            case 0:
                insert->bindText (3, "/Samples/Bench/Pack " + juce::String (index / 1000) + "/item " +
                                         juce::String (index) + ".wav");
                break;
            case 1:
                insert->bindInt64 (3, 1700000000000LL + index);
                break;
            default:
                insert->bindDouble (3, index * 0.25);
                break;
        }

        if (insert->step())
            ++written;
    }

    return written;
}

/** Inserts the items in transactions of itemsPerTransaction; answers the rows written. */
juce::int64 insertCatalogue (SqliteDB& database, const std::vector<juce::Uuid>& uuids,
                             bool withTagsAndAttributes)
{
    juce::int64 rows = 0;
    const int numItems = (int)uuids.size();

    for (int batchStart = 0; batchStart < numItems; batchStart += itemsPerTransaction)
    {
        ScopedTransaction transaction (database);
        const int batchEnd = juce::jmin (numItems, batchStart + itemsPerTransaction);

        for (int index = batchStart; index < batchEnd; ++index)
        {
            const auto rowId = insertItem (database, uuids[(size_t)index], index);

            if (rowId < 0)
                continue;

            ++rows;

            if (withTagsAndAttributes)
                rows += tagItem (database, rowId, index) + setItemAttributes (database, rowId, index);
        }
    }

    return rows;
}

//==============================================================================
void insertItemsWithTagsAndAttributes (benchmark::State& state)
{
    const int numItems = (int)state.range (0);
    const auto uuids = makeUuids (numItems);
    const juce::int64 expectedRows = (juce::int64)numItems * (1 + tagsPerItem + attributesPerItem);
    juce::int64 rows = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto library = std::make_unique<ScratchLibrary>();

        if (!library->ok || !fillIdMaps (*library->database))
        {
            state.SkipWithError ("the scratch library could not be prepared");
            break;
        }

        state.ResumeTiming();
        const auto written = insertCatalogue (*library->database, uuids, true);
        state.PauseTiming();

        rows += written;
        library.reset();
        state.ResumeTiming();

        if (written != expectedRows)
        {
            state.SkipWithError ("some rows did not go in");
            break;
        }
    }

    state.counters["items/s"] =
        benchmark::Counter ((double)numItems * (double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["rows/s"] = benchmark::Counter ((double)rows, benchmark::Counter::kIsRate);
}

//==============================================================================
// The library the lookup threads share: made once before the threads start, removed after
// they have all finished.
std::unique_ptr<ScratchLibrary> lookupLibrary;
std::vector<juce::Uuid> lookupUuids;

void buildLookupLibrary (const benchmark::State& state)
{
    lookupUuids = makeUuids ((int)state.range (0));
    lookupLibrary = std::make_unique<ScratchLibrary>();

    if (lookupLibrary->ok)
        lookupLibrary->ok =
            insertCatalogue (*lookupLibrary->database, lookupUuids, false) == (juce::int64)lookupUuids.size();
}

void removeLookupLibrary (const benchmark::State&)
{
    lookupLibrary.reset();
    lookupUuids.clear();
}

void lookUpItemsFromFourThreads (benchmark::State& state)
{
    if (lookupLibrary == nullptr || !lookupLibrary->ok)
    {
        state.SkipWithError ("the lookup library could not be built");
        return;
    }

    auto& database = *lookupLibrary->database;
    juce::Random random (state.thread_index() + 1);
    juce::int64 found = 0;

    {
        // This thread's connection is made on its first lookup and closed here.
        ConnectionRetirer retirer (database);

        for (auto _ : state)
        {
            const auto& uuid = lookupUuids[(size_t)random.nextInt ((int)lookupUuids.size())];

            auto* lookup = database.prepare (
                "SELECT rowid, name, bpm, isDirectory, syncFlag FROM CLOUDITEMS WHERE itemuuid = ?");
            StatementResetter resetter (lookup);
            lookup->bindUuid (1, uuid);

            if (lookup->step() && !lookup->done)
            {
                benchmark::DoNotOptimize (lookup->getInt64 (0));
                ++found;
            }
        }
    }

    if (found != (juce::int64)state.iterations())
        state.SkipWithError ("a lookup found nothing");

    state.counters["lookups/s"] =
        benchmark::Counter ((double)state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (insertItemsWithTagsAndAttributes)
    ->Arg (100000)
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK (lookUpItemsFromFourThreads)
    ->Arg (100000)
    ->Setup (buildLookupLibrary)
    ->Teardown (removeLookupLibrary)
    ->Threads (4)
    ->Iterations (100000)
    ->Unit (benchmark::kMicrosecond)
    ->UseRealTime();

int main (int argc, char** argv)
{
    // The database reports failures through the message thread, so the JUCE runtime must exist.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
