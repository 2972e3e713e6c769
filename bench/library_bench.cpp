// How fast the library database turns paths into items, lists a big folder and reloads items.
//
// The library (made once, in a file of its own, shared by every benchmark) holds 100,000 files:
// a user-content root with 90 folders of 1000 files, and a catalogue product below the library
// root whose folder "Loops" holds 10,000 files.
//
// findItemByPath: every file's path in turn, one path per iteration; argument 0 resolves the
//   user-content paths with one FolderPrefixCache (as the indexer does), 1 the same paths without
//   a cache, 2 the catalogue paths below the library location.
// getChildRowIds / getChildren: the folder with 10,000 children, one listing per iteration.
// reloadItemByUuid: CloudItem::forUuid of a random one of the 100,000 files.
//
// Besides the rate, each benchmark reports "statements/op": the SQL statements the calling
// thread's connection started per iteration, counted with SQLite's statement trace.

#include "bench_private_folder.h"
#include "statement_counter.h"

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>

#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
// Together with catalogueFiles this fixes the total: 90 * 1000 + 10,000 = 100,000 files.
constexpr int userContentFolders = 90;
constexpr int filesPerUserContentFolder = 1000;
constexpr int catalogueFiles = 10000;
// Must divide catalogueFiles evenly, because the inner loop in fill() runs a whole batch without
// checking the total. Now it gives two batches; 3000 would give four and insert 12,000 files, and
// the listing benchmarks would then report a wrong child count.
constexpr int itemsPerTransaction = 5000;

// USER_CONTENT is used as a bit position, not a mask. The cast comes before the shift so that the
// shift is done in 64 bits.
constexpr juce::uint64 userContentFlag = (juce::uint64)1 << CloudItemFlags::USER_CONTENT;

using svbench::StatementCounter;

//==============================================================================
/** The shared library: a database file in the bench's temporary folder, with its paths. */
struct BenchLibrary
{
    // Blocks until the database is ready and filled. Failure is not thrown but left in ok, which
    // must be checked before the paths are used.
    explicit BenchLibrary (const juce::File& folderToUse) : folder (folderToUse)
    {
        database = std::make_unique<LocalSampleDatabase> (folder.getChildFile ("local.db"),
                                                          folder.getChildFile ("child_info"), nullptr, true,
                                                          nullptr, &notifier);

        // Polls every 10 ms for about 60 seconds at most. After a timeout the next line finds the
        // database still not ready, so fill() is not run and ok becomes false.
        for (int waited = 0; !database->isReady() && waited < 60000; waited += 10)
            juce::Thread::sleep (10);

        ok = database->isReady() && fill();
    }

    ~BenchLibrary() { database.reset(); }

    struct PathAndItem
    {
        juce::String path;
        juce::Uuid item;
    };

    const juce::File folder;
    // Declared before database, which receives its address, so that it is constructed earlier and
    // destroyed later.
    CloudItemNotifier notifier;
    std::unique_ptr<LocalSampleDatabase> database;
    std::vector<PathAndItem> userContentPaths, cataloguePaths;
    juce::Uuid bigFolder;
    bool ok = false;

private:
    // Returns the new row id, or -1 if the insert fails, so callers test for > 0. The bind numbers
    // follow the SQL column order, in which the parent comes before the item's own uuid, unlike
    // the parameters. The tempo is a literal NULL and takes no bind number.
    juce::int64 insertItem (const juce::Uuid& uuid, const juce::Uuid& parent, const juce::String& name,
                            bool isDirectory, juce::uint64 flags)
    {
        auto* insert = database->getDb().prepare (
            "insert into CLOUDITEMS (name, bpm, parentuuid, itemuuid, isDirectory, syncFlag) "
            "values (?, NULL, ?, ?, ?, ?)");
        StatementResetter resetter (insert);
        insert->bindText (1, name);
        insert->bindUuid (2, parent);
        insert->bindUuid (3, uuid);
        insert->bindInt (4, isDirectory ? 1 : 0);
        insert->bindInt64 (5, (juce::int64)flags);

        if (!insert->step())
            return -1;

        // SQLite keeps this value per connection, so it has to be read before anything else is
        // inserted on the same one.
        return database->getDb().lastInsertRowId();
    }

    // Writes database rows and path strings only; no audio files are created on disk. The first
    // failed insert clears filled, which ends every loop and becomes the return value.
    bool fill()
    {
        auto& db = database->getDb();
        bool filled = true;

        // User content: <folder>/User Samples/Folder 00/sample 0000.wav
        const auto userRootPath =
            folder.getChildFile ("User Samples").getFullPathName().replaceCharacter ('\\', '/');
        // A default-constructed juce::Uuid is a new random id, not a null one. Each uuid declared
        // this way below is therefore a distinct item.
        const juce::Uuid userRoot;

        {
            ScopedTransaction transaction (db);
            const auto rootRow =
                insertItem (userRoot, SpecialUuids::rootItem, "User Samples", true, userContentFlag);
            const auto attributeId =
                database->getAttributeIds().getAttributeId ("localUserContentRoot", true);

            // Stores the root's disk path on its row. Every path in userContentPaths begins with
            // this same string, with forward slashes on all platforms.
            auto* attribute = db.prepare (
                "insert or replace into AssignedAttributes (itemRowId, attributeId, value) values (?, ?, ?)");
            StatementResetter resetter (attribute);
            attribute->bindInt64 (1, rootRow);
            attribute->bindInt64 (2, attributeId);
            attribute->bindText (3, userRootPath);
            filled = rootRow > 0 && attributeId > 0 && attribute->step();
        }

        for (int f = 0; f < userContentFolders && filled; ++f)
        {
            // One transaction covers a folder and its files, 1001 inserts, instead of one commit
            // for each row.
            ScopedTransaction transaction (db);
            const juce::Uuid folderUuid;
            const auto folderName = "Folder " + juce::String (f).paddedLeft ('0', 2);
            filled = insertItem (folderUuid, userRoot, folderName, true, userContentFlag) > 0;

            for (int i = 0; i < filesPerUserContentFolder && filled; ++i)
            {
                const juce::Uuid file;
                const auto fileName = "sample " + juce::String (i).paddedLeft ('0', 4) + ".wav";
                filled = insertItem (file, folderUuid, fileName, false, userContentFlag) > 0;
                // Folder 7, file 42 gives <root>/Folder 07/sample 0042.wav. Paths are stored
                // folder by folder, so neighbouring lookups share their folder prefix.
                userContentPaths.push_back ({userRootPath + "/" + folderName + "/" + fileName, file});
            }
        }

        // Catalogue: <library location>/Drums (<suffix>)/Loops/loop 00000.wav
        const auto libraryLocation = folder.getChildFile ("Library").getFullPathName();
        zel::getAppOptions()->setValue (SettingsKeys::libraryLocation, libraryLocation);

        const juce::Uuid product;
        bigFolder = juce::Uuid();

        for (int start = 0; start < catalogueFiles && filled; start += itemsPerTransaction)
        {
            ScopedTransaction transaction (db);

            // The product and its folder are inserted in the first batch only (start 0); the
            // second batch, from 5000, adds just files to them.
            if (start == 0)
                filled = insertItem (product, SpecialUuids::rootItem, "Drums", true, 0) > 0 &&
                         insertItem (bigFolder, product, "Loops", true, 0) > 0;

            for (int i = start; i < start + itemsPerTransaction && filled; ++i)
            {
                const juce::Uuid file;
                const auto fileName = "loop " + juce::String (i).paddedLeft ('0', 5) + ".wav";
                filled = insertItem (file, bigFolder, fileName, false, 0) > 0;
                // The path carries a suffix after the product name, while the product's row is
                // called plain "Drums". A lookup has to match the two, or findItemByPath counts a
                // wrong result.
                cataloguePaths.push_back (
                    {libraryLocation + "/Drums (0f1e2d3c4b5a)/Loops/" + fileName, file});
            }
        }

        return filled;
    }
};

std::unique_ptr<BenchLibrary> library;
juce::File benchFolder;

// The first benchmark to call this pays for building the library, before its timed loop starts. A
// failed build is kept and not tried again, so each later benchmark is skipped with the same
// error. Callers must return on nullptr.
BenchLibrary* getLibrary (benchmark::State& state)
{
    if (library == nullptr)
        library = std::make_unique<BenchLibrary> (benchFolder);

    if (!library->ok)
    {
        state.SkipWithError ("the library could not be built");
        return nullptr;
    }

    return library.get();
}

// Call after the timed loop, when the iteration count is final. For example, 200,000 statements
// over 100,000 iterations are reported as 2 statements/op.
void reportRates (benchmark::State& state, const StatementCounter& statements)
{
    state.counters["ops/s"] = benchmark::Counter ((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["statements/op"] =
        benchmark::Counter ((double)statements.count, benchmark::Counter::kAvgIterations);
}

//==============================================================================
void findItemByPath (benchmark::State& state)
{
    auto* lib = getLibrary (state);

    if (lib == nullptr)
        return;

    const auto mode = state.range (0);
    const auto& paths = mode == 2 ? lib->cataloguePaths : lib->userContentPaths;
    state.SetLabel (mode == 0   ? "user content, prefix cache"
                    : mode == 1 ? "user content, no cache"
                                : "catalogue");

    // Lives for the whole run, so it starts empty and carries what it learns from one iteration to
    // the next.
    FolderPrefixCache cache;
    auto* cacheToUse = mode == 0 ? &cache : nullptr;
    auto& database = *lib->database;
    size_t next = 0;
    juce::int64 wrong = 0;

    // Created after the library is built, so that the statements that filled it are not counted.
    StatementCounter statements (database);

    for (auto _ : state)
    {
        const auto& entry = paths[next];
        // Wraps around at the end: 100,000 iterations go through the 90,000 user-content paths
        // once and then 10,000 of them again, and through the 10,000 catalogue paths ten times.
        next = (next + 1) % paths.size();

        // Mismatches are only counted here and reported after the loop, which keeps error handling
        // out of the timing.
        if (database.findItemByPath (entry.path, cacheToUse) != entry.item)
            ++wrong;
    }

    if (wrong > 0)
        state.SkipWithError ("a path resolved to the wrong item");

    reportRates (state, statements);
}

/** Lists the children of the folder with 10k files, the way the given call lists them. */
template <typename ListChildren>
void listChildrenOfTheBigFolder (benchmark::State& state, ListChildren listChildren)
{
    auto* lib = getLibrary (state);

    if (lib == nullptr)
        return;

    // Loaded before the counter exists, so the figures cover the listing alone.
    const auto folder = CloudItem::forUuid (*lib->database, lib->bigFolder);
    juce::int64 children = 0;
    StatementCounter statements (*lib->database);

    for (auto _ : state)
        children += (juce::int64)listChildren (folder).size();

    // Checks the sum over all iterations: 3 iterations must give 30,000 children. A short listing
    // would otherwise look like a fast one.
    if (children != (juce::int64)catalogueFiles * (juce::int64)state.iterations())
        state.SkipWithError ("the folder did not list all its children");

    reportRates (state, statements);
    state.counters["children/s"] = benchmark::Counter ((double)children, benchmark::Counter::kIsRate);
}

void getChildRowIds (benchmark::State& state)
{
    listChildrenOfTheBigFolder (state, [] (const CloudItem& folder)
                                { return folder.getChildRowIds (CloudItem::allChildren); });
}

void getChildren (benchmark::State& state)
{
    listChildrenOfTheBigFolder (state, [] (const CloudItem& folder)
                                { return folder.getChildren (CloudItem::allChildren); });
}

void reloadItemByUuid (benchmark::State& state)
{
    auto* lib = getLibrary (state);

    if (lib == nullptr)
        return;

    // Both path lists are merged before the counter and the timing start, so an iteration costs
    // one random pick and one load.
    std::vector<juce::Uuid> uuids;

    for (auto* list : {&lib->userContentPaths, &lib->cataloguePaths})
        for (auto& entry : *list)
            uuids.push_back (entry.item);

    // The fixed seed makes every run ask for the same items in the same order, so that runs can be
    // compared. An item may come up more than once.
    juce::Random random (42);
    juce::int64 invalid = 0;
    StatementCounter statements (*lib->database);

    for (auto _ : state)
    {
        const auto item =
            CloudItem::forUuid (*lib->database, uuids[(size_t)random.nextInt ((int)uuids.size())]);

        if (!item.isValid())
            ++invalid;
    }

    if (invalid > 0)
        state.SkipWithError ("an item could not be loaded");

    reportRates (state, statements);
}
} // namespace

BENCHMARK (findItemByPath)
    ->Arg (0)
    ->Arg (1)
    ->Arg (2)
    ->Iterations (100000)
    ->Unit (benchmark::kMicrosecond)
    ->UseRealTime();
// No iteration count is set here or for getChildren, so the benchmark library chooses it; the
// child count check therefore multiplies by state.iterations().
BENCHMARK (getChildRowIds)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (getChildren)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (reloadItemByUuid)->Iterations (100000)->Unit (benchmark::kMicrosecond)->UseRealTime();

int main (int argc, char** argv)
{
    // The callback destroys the library explicitly; left to the global's own destructor, the
    // database would stay open until after main returns.
    return svbench::runInPrivateDataFolder (argc, argv, "sonivault_library_bench", benchFolder,
                                            [] { library.reset(); });
}
