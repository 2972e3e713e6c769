// Library maintenance against plain SQL through the sqlite3 C library, on one generated library
// (generated_library.h): 100,000 files in 11,110 nested folders, 10 tags and 5 attributes per
// file, and here also a "fingerprint" and a "file_size" per file. 5,000 fingerprints are held by
// two files each (10,000 files); the other 90,000 are unique.
//
// duplicateFinder: one run of SvDuplicateItemCache (the aggregate over the fingerprints, then one
//   join per duplicated fingerprint), from the request to its completion callback.
// duplicateReport: SvDuplicateReport::buildRows over the finder's groups (every item looked up
//   with its size and flags), as the report does after each run.
// plainGroupBy: one GROUP BY over the fingerprints with a join to the items, giving every
//   duplicated fingerprint with its items' uuids.
// validator: one run of the library check page's thread (SvDatabaseValidator) with the tag
//   catalogue of the generated tags.
// validatorBareQueries: the check's statements stepped through to their end on a plain
//   connection, without looking at the rows; the integrity check's share is counted apart.
//
// Before timing, the finder's groups are compared with the GROUP BY's; a difference stops the
// benchmark with an error.

#include "bench_private_folder.h"
#include "generated_library.h"

#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/sv_child_info_cache.h>
#include <database/sv_database_ids.h>
#include <database/sv_duplicate_item_cache.h>
#include <foundation/sv_app_services.h>
#include <foundation/sv_tag_manager_api_interface.h>
#include <maintenance/sv_database_validator.h>
#include <maintenance/sv_duplicate_report.h>
#include <svsdk/sv_tag_manager.h>

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include <sqlite3.h>

#include <iostream>
#include <map>
#include <memory>

namespace
{
constexpr int numDuplicatedFingerprints = 5000;

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

juce::String fingerprintOf (int file)
{
    // Files f and f + 5000 (f below 5000) share one; "fp" keeps every value a text.
    const auto key = file < 2 * numDuplicatedFingerprints ? file % numDuplicatedFingerprints : file;
    return "fp" + juce::String::toHexString ((juce::int64)key * 0x9e3779b97f4a7c15ll).paddedLeft ('0', 16);
}

struct RefusingTagService : public svsdk::TagManagerApiInterface
{
    bool isTagServiceReady() override { return true; }
    int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
};

/** What the benchmarks share: the generated library with fingerprints, open, and its tags. */
struct Fixture
{
    explicit Fixture (const juce::File& folderToUse)
        : folder (folderToUse), generated (folder.getChildFile ("User Content"))
    {
    }

    ~Fixture()
    {
        database.reset();
        tags.reset();
    }

    bool prepare()
    {
        if (database != nullptr || failure.isNotEmpty())
            return database != nullptr;

        const auto start = nowMs();
        const auto written = generated.writeCurrent (file);

        if (written.failed())
            return fail (written.getErrorMessage());

        if (!addFingerprintsAndSizes())
            return false;

        std::cerr << "library written in " << juce::roundToInt (nowMs() - start) << " ms\n";

        database = std::make_unique<LocalSampleDatabase> (file, folder.getChildFile ("child_info"), nullptr,
                                                          false, nullptr, &notifier);
        const auto deadline = nowMs() + 600000.0;

        while ((!database->isReady() || !database->getChildInfo().isReady()) && nowMs() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2000);

        if (!database->isReady())
            return fail ("the library did not open");

        tags = std::make_unique<svsdk::TagManager> (tagService, juce::File(),
                                                    [] (const juce::String&, const juce::Uuid&) {});

        for (const auto& generatedTag : generated.tags)
        {
            svsdk::SvTag tag;
            tag.uuid = generatedTag.uuid;
            tag.parentId = generatedTag.parent >= 0 ? generated.tags[(size_t)generatedTag.parent].uuid
                                                    : svsdk::SvTag().parentId;
            tag.name = generatedTag.name;
            tags->addTag (tag, false);
        }

        services.database = database.get();
        services.tagManager = tags.get();
        return true;
    }

    bool addFingerprintsAndSizes()
    {
        svbench::RawDatabase db (file);
        const auto fingerprintId = svbench::GeneratedLibrary::numAttributeNames + 2;
        const auto sizeId = fingerprintId + 1;

        if (!db.exec ("BEGIN") ||
            !db.exec ("INSERT INTO AttributeIdMap (attributeId, attributeName) VALUES (" +
                      juce::String (fingerprintId) + ", '" + DatabaseIds::fingerprint.toString() + "'), (" +
                      juce::String (sizeId) + ", '" + DatabaseIds::fileSize.toString() + "')"))
            return fail (db.lastError);

        svbench::RawDatabase::Statement rowOf (db, "SELECT rowid FROM CLOUDITEMS WHERE itemuuid = ?");
        svbench::RawDatabase::Statement insert (
            db, "INSERT INTO AssignedAttributes (itemrowid, attributeId, value) VALUES (?, ?, ?)");
        auto ok = true;

        for (int f = 0; f < svbench::GeneratedLibrary::numFiles && ok; ++f)
        {
            rowOf.bindUuid (1, generated.getFile (f).uuid);
            ok = sqlite3_step (rowOf.get()) == SQLITE_ROW;
            const auto rowId = sqlite3_column_int64 (rowOf.get(), 0);
            sqlite3_reset (rowOf.get());

            sqlite3_bind_int64 (insert.get(), 1, rowId);
            sqlite3_bind_int64 (insert.get(), 2, fingerprintId);
            insert.bindText (3, fingerprintOf (f));
            ok = ok && insert.run();

            sqlite3_bind_int64 (insert.get(), 1, rowId);
            sqlite3_bind_int64 (insert.get(), 2, sizeId);
            sqlite3_bind_int64 (insert.get(), 3, 100000 + (f % 7) * 100000);
            ok = ok && insert.run();
        }

        if (!ok || !db.exec ("COMMIT"))
            return fail ("cannot add fingerprints: " + juce::String (sqlite3_errmsg (db.get())));

        return true;
    }

    bool fail (const juce::String& why)
    {
        failure = why;
        return false;
    }

    const juce::File folder;
    const svbench::GeneratedLibrary generated;
    const juce::File file = folder.getChildFile ("library.db");
    CloudItemNotifier notifier;
    RefusingTagService tagService;
    std::unique_ptr<LocalSampleDatabase> database;
    std::unique_ptr<svsdk::TagManager> tags;
    AppServices services;
    juce::String failure;
};

std::unique_ptr<Fixture> fixture;
juce::File benchFolder;

Fixture* getFixture (benchmark::State& state)
{
    if (fixture == nullptr)
        fixture = std::make_unique<Fixture> (benchFolder);

    if (!fixture->prepare())
    {
        state.SkipWithError (fixture->failure.toRawUTF8());
        return nullptr;
    }

    return fixture.get();
}

/** One finder run, from the request until its callback. */
bool runFinder (LocalSampleDatabase& database)
{
    juce::WaitableEvent finished;
    database.getDuplicates().requestDuplicates ([&finished] { finished.signal(); });
    return finished.wait (600000);
}

/** The duplicated fingerprints with their items' uuids, through one GROUP BY with a join. */
std::map<juce::String, int> plainGroups (svbench::RawDatabase& db)
{
    std::map<juce::String, int> groups;
    svbench::RawDatabase::Statement query (
        db,
        "SELECT a.value, count(*), group_concat(hex(c.itemuuid)) FROM AssignedAttributes a "
        "JOIN CLOUDITEMS c ON c.rowid = a.itemrowid "
        "WHERE a.attributeId = (SELECT attributeId FROM AttributeIdMap WHERE attributeName = 'fingerprint') "
        "GROUP BY a.value HAVING count(*) > 1");

    while (sqlite3_step (query.get()) == SQLITE_ROW)
        groups[query.getText (0)] = sqlite3_column_int (query.get(), 1);

    return groups;
}

//==============================================================================
void duplicateFinder (benchmark::State& state)
{
    auto* shared = getFixture (state);

    if (shared == nullptr)
        return;

    auto& database = *shared->database;
    svbench::RawDatabase reference (shared->file);
    const auto expected = plainGroups (reference);

    if (!runFinder (database))
        return state.SkipWithError ("the finder did not finish");

    std::map<juce::String, int> found;

    for (const auto& [fingerprint, group] : database.getDuplicates().getGroups())
        found[fingerprint] = (int)group.items.size();

    if (found != expected || (int)found.size() != numDuplicatedFingerprints)
        return state.SkipWithError ("the finder and the GROUP BY disagree");

    for (auto _ : state)
        runFinder (database);

    state.counters["groups"] = database.getDuplicates().getGroupCount();
    state.counters["items"] = database.getDuplicates().getTotalDuplicateItems();
}

void duplicateReport (benchmark::State& state)
{
    auto* shared = getFixture (state);

    if (shared == nullptr)
        return;

    auto& database = *shared->database;
    runFinder (database);
    size_t rows = 0;

    for (auto _ : state)
    {
        const auto report = SvDuplicateReport::buildRows (database, database.getDuplicates());
        rows = report.size();
        benchmark::DoNotOptimize (rows);
    }

    state.counters["rows"] = (double)rows;
}

void plainGroupBy (benchmark::State& state)
{
    auto* shared = getFixture (state);

    if (shared == nullptr)
        return;

    svbench::RawDatabase db (shared->file);
    size_t groups = 0;

    for (auto _ : state)
        groups = plainGroups (db).size();

    state.counters["groups"] = (double)groups;
}

void validator (benchmark::State& state)
{
    auto* shared = getFixture (state);

    if (shared == nullptr)
        return;

    int lines = 0;

    for (auto _ : state)
    {
        auto page = std::make_unique<SvDatabaseValidator> (shared->services, nullptr);
        const auto start = nowMs();
        page->startThread();

        if (!page->waitForThreadToExit (600000))
            return state.SkipWithError ("the check did not finish");

        state.SetIterationTime ((nowMs() - start) / 1000.0);
        lines = page->getLines().size();
    }

    state.counters["lines"] = lines;
}

void validatorBareQueries (benchmark::State& state)
{
    auto* shared = getFixture (state);

    if (shared == nullptr)
        return;

    svbench::RawDatabase db (shared->file);
    const char* const queries[] = {"PRAGMA integrity_check(100)",
                                   "SELECT count(itemuuid) FROM CLOUDITEMS",
                                   "SELECT itemuuid, parentuuid FROM CLOUDITEMS WHERE isDirectory = 1",
                                   "SELECT itemuuid, parentuuid FROM CLOUDITEMS",
                                   "SELECT name FROM CLOUDITEMS",
                                   "SELECT DISTINCT tagId FROM AssignedTags",
                                   "SELECT tagid, taguuid FROM TagIdMap"};
    juce::int64 rows = 0;
    double integrityMs = 0.0;

    for (auto _ : state)
    {
        rows = 0;

        for (const auto* sql : queries)
        {
            const auto start = nowMs();
            svbench::RawDatabase::Statement query (db, sql);

            while (sqlite3_step (query.get()) == SQLITE_ROW)
                ++rows;

            if (sql == queries[0])
                integrityMs = nowMs() - start;
        }
    }

    state.counters["rows"] = (double)rows;
    state.counters["integrity_ms"] = integrityMs; // of the last pass
}
} // namespace

BENCHMARK (duplicateFinder)->Iterations (5)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (duplicateReport)->Iterations (5)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (plainGroupBy)->Iterations (5)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (validator)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (validatorBareQueries)->Iterations (3)->UseRealTime()->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    return svbench::runInPrivateDataFolder (argc, argv, "sonivault_maintenance_bench", benchFolder,
                                            [] { fixture.reset(); });
}
