// The local library's upkeep against plain SQL through the sqlite3 C library, on one generated
// library (generated_library.h): 100,000 files in 11,110 nested folders, 10 tags and 5
// attributes per file.
//
// upgradeFromVersion3: the upgrade of the version-3 file (1M APPLIEDTAGS, 500k APPLIEDATTRIBS
//   rows) through the application's upgrade steps, and the same INSERT ... SELECT statements on
//   a plain connection. The row's time is the moving of the rows only; the safety copy (VACUUM
//   and backup) and the commit with the VACUUM after each step are measured apart (counters).
// getFile: CloudItem::getFile for every file, cold (path cache emptied before each pass) and
//   warm, against one recursive CTE computing every file's path.
// recount: a full count of SqlChildInfoCache, in memory (/0) and into a file (/1), against one
//   closure query (recursive CTE) giving every folder's file and tag counts.
// reopenFigures: SqlChildInfoCache opening the figures an orderly close kept in its file, and
//   closing them again, against a plain connection reading one figure of the file.
// getUserFilesNeedingAnalysis, getTagIdsForItems (all items, and only "wav" items): against
//   hand-written SQL.
//
// Statements are counted on every connection of the process: each connection gets SQLite's
// statement trace as it opens (sqlite3_auto_extension). Before timing, each benchmark compares
// the two sides' answers and stops with an error on a difference.

#include "bench_private_folder.h"
#include "generated_library.h"

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/directory_information_cache.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_migrations.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_child_info_cache.h>
#include <database/sv_tag_lineage.h>

#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <iostream>
#include <map>
#include <memory>
#include <unordered_map>

namespace
{
//==============================================================================
// Statement counting on every connection.

std::atomic<juce::int64> statementsStarted{0};

// When armed, the time of the next statement of the folder-count worker: it picks a count up on
// its own poll, so the recount is timed from there.
std::atomic<bool> waitingForWorker{false};
std::atomic<double> workerStartMs{0.0};
const char* const childInfoWorkerName = "sv child info cache operations";

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

int countStatement (unsigned, void*, void*, void* text)
{
    // Statements run by triggers come as "-- ..." comments: they belong to the statement that
    // fired them.
    const auto* sql = static_cast<const char*> (text);

    if (sql != nullptr && sql[0] == '-' && sql[1] == '-')
        return 0;

    ++statementsStarted;

    if (waitingForWorker.load())
        if (auto* thread = juce::Thread::getCurrentThread();
            thread != nullptr && thread->getThreadName() == childInfoWorkerName)
            if (waitingForWorker.exchange (false))
                workerStartMs = nowMs();

    return 0;
}

int traceNewConnection (sqlite3* db, const char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2 (db, SQLITE_TRACE_STMT, &countStatement, nullptr);
    return SQLITE_OK;
}

//==============================================================================
/** Wall-clock time and the CPU time of the whole process, in milliseconds. The machine's load
    stretches the first far more than the second, and work that our code hands to its own
    threads shows in the second too.
*/
struct Clock
{
    double wall = 0, cpu = 0;

    static Clock now()
    {
        timespec cpuTime{};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &cpuTime);
        return {nowMs(), (double)cpuTime.tv_sec * 1000.0 + (double)cpuTime.tv_nsec / 1.0e6};
    }

    static Clock never() { return {1.0e30, 1.0e30}; }

    Clock operator- (const Clock& other) const { return {wall - other.wall, cpu - other.cpu}; }
    Clock& operator+= (const Clock& other) { return *this = {wall + other.wall, cpu + other.cpu}; }

    /** Each time's smaller one. */
    Clock lesser (const Clock& other) const
    {
        return {juce::jmin (wall, other.wall), juce::jmin (cpu, other.cpu)};
    }
};

/** The best of three runs of a reference. */
Clock bestOfThree (const std::function<void()>& run)
{
    auto best = Clock::never();

    for (int i = 0; i < 3; ++i)
    {
        const auto start = Clock::now();
        run();
        best = best.lesser (Clock::now() - start);
    }

    return best;
}

/** An order-independent checksum of a query's rows: the sum of each row's FNV-1a hash. */
struct Checksum
{
    juce::int64 rows = 0;
    juce::uint64 sum = 0;

    bool operator== (const Checksum& other) const { return rows == other.rows && sum == other.sum; }
    bool operator!= (const Checksum& other) const { return !operator== (other); }

    juce::String toString() const
    {
        return juce::String (rows) + " rows, sum " + juce::String::toHexString ((juce::int64)sum);
    }
};

Checksum checksumRows (const juce::File& file, const juce::String& sql)
{
    svbench::RawDatabase db (file);
    svbench::RawDatabase::Statement query (db, sql);
    Checksum checksum;

    while (query.isValid() && sqlite3_step (query.get()) == SQLITE_ROW)
    {
        juce::uint64 hash = 0xcbf29ce484222325ull;
        const auto columns = sqlite3_column_count (query.get());

        for (int c = 0; c < columns; ++c)
        {
            // Blobs as their bytes, everything else in SQLite's text form; a separator between.
            const auto* bytes = sqlite3_column_type (query.get(), c) == SQLITE_BLOB
                                    ? static_cast<const juce::uint8*> (sqlite3_column_blob (query.get(), c))
                                    : static_cast<const juce::uint8*> (sqlite3_column_text (query.get(), c));
            const auto size = sqlite3_column_bytes (query.get(), c);

            for (int i = 0; i < size; ++i)
                hash = (hash ^ bytes[i]) * 0x100000001b3ull;

            hash = (hash ^ 0xff) * 0x100000001b3ull;
        }

        ++checksum.rows;
        checksum.sum += hash;
    }

    return checksum;
}

/** Every tag and attribute of a library in the current layout, by item uuid, tag uuid and
    attribute name: the same for a file written so and for an upgraded version-3 file.
*/
std::pair<Checksum, Checksum> checksumTagsAndAttributes (const juce::File& file)
{
    return {
        checksumRows (
            file, "SELECT ci.itemuuid, m.taguuid FROM AssignedTags a JOIN TagIdMap m ON m.tagId = a.tagId "
                  "JOIN CLOUDITEMS ci ON ci.rowid = a.itemrowId"),
        checksumRows (file,
                      "SELECT ci.itemuuid, m.attributeName, a.value FROM AssignedAttributes a JOIN "
                      "AttributeIdMap m ON m.attributeId = a.attributeId JOIN CLOUDITEMS ci ON ci.rowid = "
                      "a.itemrowId")};
}

//==============================================================================
/** The generated tag tree, as the tag catalogue would answer for it. */
class GeneratedTagLineage : public TagLineage
{
public:
    explicit GeneratedTagLineage (const svbench::GeneratedLibrary& libraryToUse) : library (libraryToUse)
    {
        for (size_t t = 0; t < library.tags.size(); ++t)
            indexOf[library.tags[t].uuid] = (int)t;
    }

    std::vector<juce::Uuid> getParentChain (const juce::Uuid& tag) const override
    {
        std::vector<juce::Uuid> chain;
        const auto found = indexOf.find (tag);

        for (int t = found != indexOf.end() ? found->second : -1; t >= 0; t = library.tags[(size_t)t].parent)
            chain.push_back (library.tags[(size_t)t].uuid);

        return chain;
    }

    juce::Uuid findTagByName (const juce::String& name) const override
    {
        for (const auto& tag : library.tags)
            if (tag.name == name)
                return tag.uuid;

        return SpecialUuids::noSuchTag;
    }

    bool containsTag (const juce::Uuid& tag) const override { return indexOf.count (tag) != 0; }

    bool isTagOrDescendantOf (const juce::Uuid& tag, const juce::Uuid& ancestor) const override
    {
        const auto chain = getParentChain (tag);
        return std::find (chain.begin(), chain.end(), ancestor) != chain.end();
    }

    // The flag queries measured here ask neither sort positions nor keys.
    int getTagSortOrder (const juce::Uuid&) const override { return 0; }
    int getKeyOfTags (const std::vector<juce::Uuid>&) const override { return -1; }

private:
    const svbench::GeneratedLibrary& library;
    std::unordered_map<juce::Uuid, int> indexOf;
};

//==============================================================================
/** What the benchmarks share: the generated library, its files, and the open library. */
struct Fixture
{
    explicit Fixture (const juce::File& folderToUse)
        : folder (folderToUse), generated (folder.getChildFile ("User Content")), lineage (generated)
    {
    }

    ~Fixture() { database.reset(); }

    const juce::File folder;
    const svbench::GeneratedLibrary generated;
    const GeneratedTagLineage lineage;
    const juce::File currentFile = folder.getChildFile ("library.db");
    const juce::File version3File = folder.getChildFile ("library_v3.db");
    const juce::File libraryLocation = folder.getChildFile ("Library");
    CloudItemNotifier notifier;
    std::unique_ptr<LocalSampleDatabase> database;
    juce::String failure;
    std::pair<Checksum, Checksum> expectedTagsAndAttributes;
    bool currentWritten = false, version3Written = false;

    /** Writes the library in the current layout and notes its tags and attributes. */
    bool writeCurrent()
    {
        if (!currentWritten && failure.isEmpty())
        {
            const auto start = nowMs();
            const auto written = generated.writeCurrent (currentFile);

            if (written.failed())
                failure = written.getErrorMessage();
            else
                std::cerr << "library written in " << juce::roundToInt (nowMs() - start) << " ms\n";

            currentWritten = written.wasOk();

            if (currentWritten)
            {
                // Every file's tags and attributes, and the two user-content roots' paths.
                expectedTagsAndAttributes = checksumTagsAndAttributes (currentFile);
                using Library = svbench::GeneratedLibrary;

                if (expectedTagsAndAttributes.first.rows !=
                        (juce::int64)Library::numFiles * Library::tagsPerFile ||
                    expectedTagsAndAttributes.second.rows !=
                        (juce::int64)Library::numFiles * Library::attributesPerFile +
                            Library::numUserContentTopFolders)
                {
                    failure = "the generated library lacks tags or attributes";
                    currentWritten = false;
                }
            }
        }

        return currentWritten;
    }

    /** The library in the current layout, opened as the main library; null after a failure. */
    LocalSampleDatabase* getDatabase()
    {
        if (database != nullptr || failure.isNotEmpty() || !writeCurrent())
            return database.get();

        // The folder path cache reads the location when it is made.
        zel::getAppOptions()->setValue (SettingsKeys::libraryLocation, libraryLocation.getFullPathName());
        database = std::make_unique<LocalSampleDatabase> (currentFile, folder.getChildFile ("child_info"),
                                                          nullptr, true, nullptr, &notifier);

        // The opening counts every folder into the library's own cache and starts the name
        // index's upkeep: the count is waited for and two more seconds given, so that neither
        // runs beside the timed work.
        const auto deadline = nowMs() + 600000.0;

        while ((!database->isReady() || !database->getChildInfo().isReady()) && nowMs() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2000);

        if (!database->isReady() || !database->getChildInfo().isReady())
        {
            failure = "the library did not open";
            database.reset();
        }

        return database.get();
    }

    bool writeVersion3()
    {
        if (!version3Written && failure.isEmpty())
        {
            const auto start = nowMs();
            const auto written = generated.writeVersion3 (version3File);

            if (written.failed())
                failure = written.getErrorMessage();
            else
                std::cerr << "version-3 library written in " << juce::roundToInt (nowMs() - start) << " ms\n";

            version3Written = written.wasOk();
        }

        return version3Written;
    }
};

std::unique_ptr<Fixture> fixture;
juce::File benchFolder;

Fixture& getFixture()
{
    if (fixture == nullptr)
        fixture = std::make_unique<Fixture> (benchFolder);

    return *fixture;
}

/** The counters of a row; the ratios compare our best iteration with the reference's best of
    three, as the machine's load slows single runs by different amounts.
*/
void reportCounters (benchmark::State& state, juce::int64 itemsPerIteration, juce::int64 statements,
                     const Clock& reference, const Clock& oursBest)
{
    const auto items = (double)itemsPerIteration * (double)state.iterations();
    state.counters["items/s"] = benchmark::Counter (items, benchmark::Counter::kIsRate);
    state.counters["statements/item"] = (double)statements / items;
    state.counters["best_ms"] = oursBest.wall;
    state.counters["reference_ms"] = reference.wall;
    state.counters["ratio"] = oursBest.wall / reference.wall;
    state.counters["cpu_ms"] = oursBest.cpu;
    state.counters["reference_cpu_ms"] = reference.cpu;
    state.counters["cpu_ratio"] = oursBest.cpu / reference.cpu;
}

//==============================================================================
// The upgrade from version 3.

/** The statements of the two steps that move rows, exactly as the steps run them. */
const char* const referenceStep4[]{
    "CREATE TEMP TABLE 'TAGLISTTEMP' ('tagid' integer NOT NULL,'taguuid' BLOB NOT NULL);",
    "Insert into TAGLISTTEMP (taguuid,tagid) select taguuid, min(ROWID) as tagid from APPLIEDTAGS at "
    "where typeof(at.taguuid) = 'blob' and length(at.taguuid) = 16 group by taguuid",
    "Insert into TagIdMap (tagid,taguuid) select (select count(*) from taglisttemp b where "
    "a.rowID<b.rowID)+1, taguuid from taglisttemp a",
    "insert into AssignedTags (itemrowid, tagid) select distinct ci.ROWID as itemrowid, tl.tagid as tagid "
    "from appliedtags at inner join TagIdMap tl on tl.taguuid = at.taguuid inner join cloudItems ci on "
    "ci.itemuuid = at.itemuuid",
    "drop table AppliedTags",
    "DROP TABLE IF EXISTS temp.TAGLISTTEMP"};

const char* const referenceStep5[]{
    "CREATE TEMP TABLE 'AtrributeListTemp' ('attributeId' INTEGER NOT NULL,'attributeName' TEXT NOT NULL);",
    "Insert into AtrributeListTemp (attributeId,attributeName) select min(ROWID), attribute from "
    "APPLIEDATTRIBS where attribute is not null and value is not null group by attribute",
    "Insert into AttributeIdMap (attributeId, attributeName) select (select count(*) from "
    "AtrributeListTemp b where a.rowID<b.rowID)+1, attributeName from AtrributeListTemp a",
    "insert into AssignedAttributes (itemrowid, attributeId, value) select ci.ROWID as itemrowid, "
    "am.attributeId as attributeId, aa.value as value from APPLIEDATTRIBS aa inner join (select max(ROWID) "
    "as lastRow from APPLIEDATTRIBS where attribute is not null and value is not null group by itemuuid, "
    "attribute) latest on latest.lastRow = aa.ROWID inner join AttributeIdMap am on am.attributeName = "
    "aa.attribute inner join cloudItems ci on ci.itemuuid = aa.itemuuid",
    "drop table APPLIEDATTRIBS",
    "DROP TABLE IF EXISTS temp.AtrributeListTemp"};

/** The three parts of an upgrade. */
struct UpgradeTimes
{
    Clock safetyCopy, movingRows, commitAndCompact;
    juce::int64 statements = 0;
    juce::String failure;
};

/** A fresh copy of the version-3 file, with the tables of the current schema created empty, as
    the library's opening leaves it before the upgrade steps run.
*/
juce::Result prepareScratchCopy (const juce::File& source, const juce::File& copy)
{
    for (auto suffix : {"", "-wal", "-shm"})
        juce::File (copy.getFullPathName() + suffix).deleteFile();

    copy.getSiblingFile ("SafetyBackupLocal.db").deleteFile();

    if (!source.copyFileTo (copy))
        return juce::Result::fail ("cannot copy " + source.getFullPathName());

    SqliteDB db;
    auto result = db.open (copy.getFullPathName(), 3);
    return result.wasOk() ? prepareLocalLibrarySchema (db, currentLocalLibraryVersion) : result;
}

UpgradeTimes upgradeThroughSteps (const juce::File& file)
{
    UpgradeTimes times;
    SqliteDB db;

    // As the library's opening does: the schema step also gives every connection its settings.
    if (const auto opened = db.open (file.getFullPathName(), 3); opened.failed())
    {
        times.failure = opened.getErrorMessage();
        return times;
    }

    prepareLocalLibrarySchema (db, currentLocalLibraryVersion);

    auto toVersion4 = std::make_unique<MigrationVersion3To4> (nullptr);
    toVersion4->pauseBeforeCompactingMs = 0;
    db.addMigration (std::move (toVersion4));
    db.addMigration (std::make_unique<MigrationVersion4To5> (nullptr));

    // The steps report where they are; the times between the reports split the work.
    std::vector<std::pair<juce::String, Clock>> reports;
    juce::CriticalSection reportsLock;
    const auto statementsBefore = statementsStarted.load();
    const auto start = Clock::now();

    db.startMigration (
        [&] (const juce::String& message, bool)
        {
            const juce::ScopedLock sl (reportsLock);
            reports.emplace_back (message, Clock::now());
        });
    db.waitForMigrationToEnd();

    times.statements = statementsStarted.load() - statementsBefore;

    // 3 to 4: "Compacting DB before backup", "Backing up Database", "Creating temporary tables",
    // ..., "Cleaning up database" (the commit follows), "Finalising.." (after the VACUUM);
    // 4 to 5 the same from "Creating temporary tables" on.
    // Before the second "Creating temporary tables" only the version was written: no part.
    auto previous = start;
    bool copyMeasured = false;

    for (const auto& [message, at] : reports)
    {
        if (message == "Creating temporary tables")
        {
            if (!copyMeasured)
                times.safetyCopy += at - previous;

            copyMeasured = true;
            previous = at;
        }
        else if (message == "Cleaning up database")
        {
            times.movingRows += at - previous;
            previous = at;
        }
        else if (message == "Finalising..")
        {
            times.commitAndCompact += at - previous;
            previous = at;
        }
    }

    if (db.getUserVersion() != currentLocalLibraryVersion)
        times.failure = "the upgrade stopped at version " + juce::String (db.getUserVersion());

    return times;
}

UpgradeTimes upgradeInPlainSql (const juce::File& file)
{
    UpgradeTimes times;
    const auto statementsBefore = statementsStarted.load();
    svbench::RawDatabase db (file);

    const auto runAll = [&] (const auto& statements)
    {
        for (const char* sql : statements)
            if (!db.exec (sql))
                return false;

        return true;
    };

    // The library's own connections write with this setting.
    bool ok = db.exec ("PRAGMA synchronous=NORMAL");

    auto start = Clock::now();
    const auto backupFile = file.getSiblingFile ("SafetyBackupLocal.db");
    ok = ok && db.exec ("VACUUM");

    {
        sqlite3* copy = nullptr;
        ok = ok && sqlite3_open (backupFile.getFullPathName().toRawUTF8(), &copy) == SQLITE_OK;
        auto* backup = ok ? sqlite3_backup_init (copy, "main", db.get(), "main") : nullptr;
        ok = ok && backup != nullptr && sqlite3_backup_step (backup, -1) == SQLITE_DONE;
        sqlite3_backup_finish (backup);
        sqlite3_close (copy);
    }

    times.safetyCopy = Clock::now() - start;

    for (const auto* step : {&referenceStep4, &referenceStep5})
    {
        start = Clock::now();
        ok = ok && db.exec ("BEGIN") && runAll (*step);
        times.movingRows += Clock::now() - start;

        start = Clock::now();
        ok = ok && db.exec ("COMMIT") && db.exec ("VACUUM");
        times.commitAndCompact += Clock::now() - start;
    }

    if (!ok)
        times.failure = db.lastError;

    times.statements = statementsStarted.load() - statementsBefore;
    return times;
}

void upgradeFromVersion3 (benchmark::State& state)
{
    auto& shared = getFixture();

    if (!shared.writeCurrent() || !shared.writeVersion3())
    {
        state.SkipWithError (shared.failure.toRawUTF8());
        return;
    }

    const bool throughSteps = state.range (0) == 0;
    state.SetLabel (throughSteps ? "upgrade steps" : "plain SQL");

    const auto copy = shared.folder.getChildFile ("upgrade").getChildFile ("local.db");
    copy.getParentDirectory().createDirectory();
    UpgradeTimes total;
    auto bestRows = Clock::never();
    bool checked = false;

    for (auto _ : state)
    {
        if (const auto prepared = prepareScratchCopy (shared.version3File, copy); prepared.failed())
        {
            state.SkipWithError (prepared.getErrorMessage().toRawUTF8());
            return;
        }

        const auto times = throughSteps ? upgradeThroughSteps (copy) : upgradeInPlainSql (copy);

        if (times.failure.isNotEmpty())
        {
            state.SkipWithError (times.failure.toRawUTF8());
            return;
        }

        state.SetIterationTime (times.movingRows.wall / 1000.0);
        total.safetyCopy += times.safetyCopy;
        total.movingRows += times.movingRows;
        bestRows = bestRows.lesser (times.movingRows);
        total.commitAndCompact += times.commitAndCompact;
        total.statements += times.statements;

        if (!checked)
        {
            // Both sides must carry every tag and attribute that the generated library has.
            const auto got = checksumTagsAndAttributes (copy);

            if (got != shared.expectedTagsAndAttributes)
            {
                std::cerr << "MISMATCH after the upgrade (" << (throughSteps ? "upgrade steps" : "plain SQL")
                          << "): tags " << got.first.toString() << ", attributes " << got.second.toString()
                          << "; expected " << shared.expectedTagsAndAttributes.first.toString() << ", "
                          << shared.expectedTagsAndAttributes.second.toString() << "\n";
                state.SkipWithError ("the upgraded file differs from the generated library");
                return;
            }

            checked = true;
        }
    }

    // Per upgrade: the parts' means, the best moving of rows, and the whole in CPU time too.
    const auto iterations = (double)state.iterations();
    const auto whole = [&] (double Clock::*time)
    { return (total.safetyCopy.*time + total.movingRows.*time + total.commitAndCompact.*time) / iterations; };

    state.counters["items/s"] = benchmark::Counter ((double)svbench::GeneratedLibrary::numFiles * iterations,
                                                    benchmark::Counter::kIsRate);
    state.counters["statements"] = (double)total.statements / iterations;
    state.counters["rows_ms"] = total.movingRows.wall / iterations;
    state.counters["best_rows_ms"] = bestRows.wall;
    state.counters["best_rows_cpu_ms"] = bestRows.cpu;
    state.counters["safety_copy_ms"] = total.safetyCopy.wall / iterations;
    state.counters["commit_vacuum_ms"] = total.commitAndCompact.wall / iterations;
    state.counters["whole_ms"] = whole (&Clock::wall);
    state.counters["whole_cpu_ms"] = whole (&Clock::cpu);
}

//==============================================================================
// Every file's place on disk.

/** Every file's path in one recursive CTE: a top folder lies below the library location under
    its name and the last 12 digits of its uuid, or at its user-content root; every other folder
    below its parent; a file in its folder, or at its donor file when it has one.
*/
const char* const filePathsSql =
    "WITH RECURSIVE folders (uuid, path) AS ("
    " SELECT ci.itemuuid, CASE WHEN ci.syncFlag & ?1"
    "  THEN (SELECT aa.value FROM AssignedAttributes aa"
    "        JOIN AttributeIdMap am ON am.attributeId = aa.attributeId"
    "        WHERE aa.itemrowId = ci.rowid AND am.attributeName = 'localUserContentRoot')"
    "  ELSE ?2 || '/' || ci.name || ' (' || lower(substr(hex(ci.itemuuid), 21, 12)) || ')' END"
    " FROM CLOUDITEMS ci WHERE ci.parentuuid = ?3 AND ci.isDirectory = 1"
    " UNION ALL"
    " SELECT ci.itemuuid, f.path || '/' || ci.name"
    " FROM CLOUDITEMS ci JOIN folders f ON ci.parentuuid = f.uuid WHERE ci.isDirectory = 1)"
    "SELECT ci.itemuuid,"
    " coalesce((SELECT aa.value FROM AssignedAttributes aa"
    "           JOIN AttributeIdMap am ON am.attributeId = aa.attributeId"
    "           WHERE aa.itemrowId = ci.rowid AND am.attributeName = '_donorFile'),"
    "          f.path || '/' || ci.name)"
    "FROM CLOUDITEMS ci JOIN folders f ON ci.parentuuid = f.uuid WHERE ci.isDirectory = 0";

std::vector<std::pair<juce::Uuid, juce::String>> filePathsInSql (svbench::RawDatabase& db,
                                                                 const juce::String& location)
{
    svbench::RawDatabase::Statement query (db, filePathsSql);
    sqlite3_bind_int64 (query.get(), 1, (juce::int64)CloudItemFlags::mask (CloudItemFlags::USER_CONTENT));
    query.bindText (2, location);
    query.bindUuid (3, SpecialUuids::rootItem);

    std::vector<std::pair<juce::Uuid, juce::String>> paths;
    paths.reserve ((size_t)svbench::GeneratedLibrary::numFiles);

    while (query.isValid() && sqlite3_step (query.get()) == SQLITE_ROW)
        paths.emplace_back (query.getUuid (0), query.getText (1));

    return paths;
}

//==============================================================================
// The file and tag counts of every folder.

/** Every (folder, item below it) pair, then per folder the files and, per tag, the tagged items
    among them.
*/
const char* const folderFiguresSql =
    "WITH RECURSIVE closure (folder, item) AS ("
    " SELECT parentuuid, rowid FROM CLOUDITEMS WHERE parentuuid IS NOT NULL"
    " UNION ALL"
    " SELECT p.parentuuid, c.item FROM closure c JOIN CLOUDITEMS p ON p.itemuuid = c.folder"
    " WHERE p.parentuuid IS NOT NULL)"
    "SELECT c.folder, NULL, count(*)"
    " FROM closure c JOIN CLOUDITEMS i ON i.rowid = c.item WHERE i.isDirectory = 0"
    " GROUP BY c.folder "
    "UNION ALL "
    "SELECT c.folder, m.taguuid, count(*)"
    " FROM closure c JOIN AssignedTags a ON a.itemrowId = c.item JOIN TagIdMap m ON m.tagId = a.tagId"
    " GROUP BY c.folder, m.taguuid";

struct FolderFigures
{
    int files = 0;
    std::map<juce::Uuid, int> tags;
};

std::unordered_map<juce::Uuid, FolderFigures> folderFiguresInSql (svbench::RawDatabase& db)
{
    svbench::RawDatabase::Statement query (db, folderFiguresSql);
    std::unordered_map<juce::Uuid, FolderFigures> figures;

    while (query.isValid() && sqlite3_step (query.get()) == SQLITE_ROW)
    {
        auto& folder = figures[query.getUuid (0)];
        const auto count = sqlite3_column_int (query.get(), 2);

        if (sqlite3_column_type (query.get(), 1) == SQLITE_NULL)
            folder.files = count;
        else
            folder.tags[query.getUuid (1)] = count;
    }

    return figures;
}

//==============================================================================
// The flag queries.

const char* const filesNeedingAnalysisSql =
    "SELECT ci.itemuuid FROM CLOUDITEMS ci"
    " WHERE ci.isDirectory = 0 AND ci.syncFlag & ?1 AND NOT (ci.syncFlag & ?2)"
    " AND (ci.name LIKE '%.wav' OR ci.name LIKE '%.aif')"
    " AND NOT EXISTS (SELECT 1 FROM audio_attributes aa"
    "                 WHERE aa.item_row_id = ci.rowid AND aa.analysisVersion >= ?3)";

const juce::StringArray analysedExtensions{"wav", "aif"};

std::vector<juce::Uuid> filesNeedingAnalysisInSql (svbench::RawDatabase& db)
{
    svbench::RawDatabase::Statement query (db, filesNeedingAnalysisSql);
    sqlite3_bind_int64 (query.get(), 1, (juce::int64)CloudItemFlags::mask (CloudItemFlags::USER_CONTENT));
    sqlite3_bind_int64 (query.get(), 2,
                        (juce::int64) (CloudItemFlags::analysisMask() |
                                       CloudItemFlags::mask (CloudItemFlags::ANALYSIS_READ_ERROR)));
    sqlite3_bind_double (query.get(), 3, LibraryFlagQueries::currentAnalysisVersion);

    std::vector<juce::Uuid> files;

    while (query.isValid() && sqlite3_step (query.get()) == SQLITE_ROW)
        files.push_back (query.getUuid (0));

    return files;
}

/** Per tag of the catalogue (temp.lineage: uuid, parent, name) the items carrying it or a tag
    below it; with the "wav" tag's id bound, only items carrying it, that tag's own rows left out.
*/
juce::String tagCountsSql (bool wavOnly)
{
    const juce::String chain = "WITH RECURSIVE chain (tagId, uuid) AS ("
                               " SELECT m.tagId, m.taguuid FROM TagIdMap m"
                               " JOIN temp.lineage l ON l.uuid = m.taguuid"
                               " UNION"
                               " SELECT c.tagId, l.parent FROM chain c"
                               " JOIN temp.lineage l ON l.uuid = c.uuid WHERE l.parent IS NOT NULL)";
    const juce::String wavItems = " WHERE a.tagId != ?1"
                                  " AND a.itemrowId IN (SELECT itemrowId FROM AssignedTags WHERE tagId = ?1)";

    const juce::String counts = "SELECT c.uuid, count(DISTINCT a.itemrowId)"
                                " FROM AssignedTags a JOIN chain c ON c.tagId = a.tagId";

    return chain + counts + (wavOnly ? wavItems : juce::String()) + " GROUP BY c.uuid";
}

TagCountMap tagCountsInSql (svbench::RawDatabase& db, bool wavOnly)
{
    svbench::RawDatabase::Statement query (db, tagCountsSql (wavOnly));

    if (wavOnly)
    {
        svbench::RawDatabase::Statement wav (db,
                                             "SELECT m.tagId FROM TagIdMap m JOIN temp.lineage l ON l.uuid = "
                                             "m.taguuid WHERE l.name = 'wav'");
        const auto found = wav.isValid() && sqlite3_step (wav.get()) == SQLITE_ROW;
        sqlite3_bind_int64 (query.get(), 1, found ? sqlite3_column_int64 (wav.get(), 0) : -1);
    }

    TagCountMap counts;

    while (query.isValid() && sqlite3_step (query.get()) == SQLITE_ROW)
        counts[query.getUuid (0)] = sqlite3_column_int (query.get(), 1);

    return counts;
}

//==============================================================================
/** The library opened, its files loaded as items, and a plain connection to it for the
    reference queries.
*/
struct OpenLibrary
{
    LocalSampleDatabase* database = nullptr;
    svbench::RawDatabase* reference = nullptr;
    std::vector<CloudItem>* files = nullptr;
};

std::unique_ptr<svbench::RawDatabase> referenceConnection;
std::vector<CloudItem> loadedFiles;

OpenLibrary openLibrary (benchmark::State& state)
{
    auto& shared = getFixture();
    auto* database = shared.getDatabase();

    if (database == nullptr)
    {
        state.SkipWithError (shared.failure.toRawUTF8());
        return {};
    }

    if (referenceConnection == nullptr)
    {
        referenceConnection = std::make_unique<svbench::RawDatabase> (shared.currentFile);

        // The tag catalogue, for the tag counts.
        referenceConnection->exec (
            "CREATE TEMP TABLE lineage (uuid BLOB PRIMARY KEY, parent BLOB, name TEXT)");
        svbench::RawDatabase::Statement insert (
            *referenceConnection, "INSERT INTO temp.lineage (uuid, parent, name) VALUES (?, ?, ?)");

        for (const auto& tag : shared.generated.tags)
        {
            insert.bindUuid (1, tag.uuid);

            if (tag.parent >= 0)
                insert.bindUuid (2, shared.generated.tags[(size_t)tag.parent].uuid);

            insert.bindText (3, tag.name);
            insert.run();
        }

        for (int f = 0; f < svbench::GeneratedLibrary::numFiles; ++f)
            loadedFiles.push_back (CloudItem::forUuid (*database, shared.generated.getFile (f).uuid));
    }

    return {database, referenceConnection.get(), &loadedFiles};
}

void getFile (benchmark::State& state)
{
    const auto library = openLibrary (state);

    if (library.database == nullptr)
        return;

    const bool cold = state.range (0) == 0;
    state.SetLabel (cold ? "cold" : "warm");

    auto& paths = library.database->getFolderPaths();
    const auto location = getFixture().libraryLocation.getFullPathName();

    // Both sides must give every file the same place.
    {
        std::unordered_map<juce::Uuid, juce::String> expected;

        for (auto& [uuid, path] : filePathsInSql (*library.reference, location))
            expected[uuid] = path;

        paths.clearAll();
        int wrong = 0;

        for (const auto& file : *library.files)
        {
            const auto got = file.getFile().getFullPathName();

            if (got != expected[file.getUuid()] && ++wrong <= 3)
                std::cerr << "MISMATCH " << file.getName() << ": " << got << " against "
                          << expected[file.getUuid()] << "\n";
        }

        if (wrong > 0 || expected.size() != library.files->size())
        {
            state.SkipWithError ("getFile and the CTE disagree");
            return;
        }
    }

    const auto referenceTime =
        bestOfThree ([&] { benchmark::DoNotOptimize (filePathsInSql (*library.reference, location)); });

    const auto statementsBefore = statementsStarted.load();
    auto best = Clock::never();
    juce::int64 found = 0;

    for (auto _ : state)
    {
        const auto start = Clock::now();

        if (cold)
            paths.clearAll();

        for (const auto& file : *library.files)
            found += file.getFile() != juce::File() ? 1 : 0;

        best = best.lesser (Clock::now() - start);
    }

    benchmark::DoNotOptimize (found);
    reportCounters (state, svbench::GeneratedLibrary::numFiles, statementsStarted.load() - statementsBefore,
                    referenceTime, best);
}

void recount (benchmark::State& state)
{
    const auto library = openLibrary (state);

    if (library.database == nullptr)
        return;

    auto& database = *library.database;
    const auto expected = folderFiguresInSql (*library.reference);
    const auto referenceTime =
        bestOfThree ([&] { benchmark::DoNotOptimize (folderFiguresInSql (*library.reference)); });
    const auto& generated = getFixture().generated;

    juce::int64 statements = 0;
    auto best = Clock::never();
    bool checked = false;

    for (auto _ : state)
    {
        // A cache without figures to keep counts everything afresh, in memory (/0) or into a new
        // file (/1). Its worker picks the count up on its next poll: the time runs from the
        // worker's first statement.
        const auto file = state.range (0) != 0 ? getFixture().folder.getChildFile ("recounted_child_info.db")
                                               : juce::File();

        for (const auto& suffix : {"", "-wal", "-shm"})
            if (file != juce::File())
                file.getSiblingFile (file.getFileName() + suffix).deleteFile();

        auto cache = std::make_unique<SqlChildInfoCache> (file, &getFixture().notifier, database);
        cache->start();

        const auto statementsBefore = statementsStarted.load();
        waitingForWorker = true;
        const auto requested = Clock::now();
        cache->requestUpdate (database.getRoot());

        while (!cache->isReady() && nowMs() < requested.wall + 600000.0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        const auto end = Clock::now();
        statements += statementsStarted.load() - statementsBefore;

        if (!cache->isReady() || waitingForWorker.load())
        {
            state.SkipWithError ("the count did not finish");
            return;
        }

        state.SetIterationTime ((end.wall - workerStartMs.load()) / 1000.0);
        // Wall time from the worker's first statement; CPU time from the request, as the
        // worker does nothing before it.
        best = best.lesser ({end.wall - workerStartMs.load(), (end - requested).cpu});

        if (!checked)
        {
            int wrong = 0;

            for (int i = -1; i < generated.numFolders; ++i)
            {
                const auto uuid = i < 0 ? SpecialUuids::rootItem : generated.items[(size_t)i].uuid;
                const auto found = expected.find (uuid);
                const auto want = found != expected.end() ? found->second : FolderFigures();
                const auto tags = cache->getTagCountMapForChildren (CloudItem::forUuid (database, uuid));

                if ((cache->getChildCount (uuid) != want.files || tags != want.tags) && ++wrong <= 3)
                    std::cerr << "MISMATCH folder " << uuid.toDashedString() << ": "
                              << cache->getChildCount (uuid) << " files and " << tags.size()
                              << " tags against " << want.files << " and " << want.tags.size() << "\n";
            }

            if (wrong > 0)
            {
                state.SkipWithError ("the count and the closure query disagree");
                return;
            }

            checked = true;
        }
    }

    reportCounters (state, (juce::int64)generated.items.size() + 1, statements, referenceTime, best);
}

/** Opens the folder figures kept in a file by an orderly close, as every later start does, and
    closes them again in order: the constructor is the time the library's start waits for them.
*/
void reopenFigures (benchmark::State& state)
{
    const auto library = openLibrary (state);

    if (library.database == nullptr)
        return;

    auto& database = *library.database;
    auto& notifier = getFixture().notifier;
    const auto& generated = getFixture().generated;
    const auto file = getFixture().folder.getChildFile ("reopened_child_info.db");
    const auto expected = folderFiguresInSql (*library.reference);
    const auto rootFiles = expected.at (SpecialUuids::rootItem).files;

    {
        // One full count into the file, closed in order.
        auto cache = std::make_unique<SqlChildInfoCache> (file, &notifier, database);
        cache->start();
        cache->requestUpdate (database.getRoot());
        const auto deadline = nowMs() + 600000.0;

        while (!cache->isReady() && nowMs() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        if (!cache->isReady())
        {
            state.SkipWithError ("the count did not finish");
            return;
        }
    }

    {
        // Untimed: every folder's figures come back as the closure query gives them.
        SqlChildInfoCache cache (file, &notifier, database);
        int wrong = 0;

        for (int i = -1; i < generated.numFolders; ++i)
        {
            const auto uuid = i < 0 ? SpecialUuids::rootItem : generated.items[(size_t)i].uuid;
            const auto found = expected.find (uuid);
            const auto want = found != expected.end() ? found->second : FolderFigures();

            if (cache.getChildCount (uuid) != want.files ||
                cache.getTagCountMapForChildren (CloudItem::forUuid (database, uuid)) != want.tags)
                ++wrong;
        }

        if (!cache.hasRestoredFromFile() || wrong > 0)
        {
            std::cerr << "MISMATCH " << wrong << " folders after reopening\n";
            state.SkipWithError ("the reopened figures and the closure query disagree");
            return;
        }
    }

    // The reference: a plain connection opening the file and reading one figure.
    const auto referenceTime = bestOfThree (
        [&]
        {
            svbench::RawDatabase raw (file);
            raw.exec ("SELECT count FROM childCountTable LIMIT 1");
        });

    juce::int64 statements = 0;
    auto bestOpen = Clock::never(), bestClose = Clock::never(), best = Clock::never();

    for (auto _ : state)
    {
        const auto statementsBefore = statementsStarted.load();
        const auto start = Clock::now();
        auto cache = std::make_unique<SqlChildInfoCache> (file, &notifier, database);
        const auto opened = Clock::now();

        if (!cache->hasRestoredFromFile() || !cache->isReady() ||
            cache->getChildCount (database.getRoot()) != rootFiles)
        {
            state.SkipWithError ("the figures were not kept");
            return;
        }

        const auto reading = Clock::now();
        cache.reset();
        const auto closed = Clock::now();
        statements += statementsStarted.load() - statementsBefore;

        const auto openTime = opened - start, closeTime = closed - reading;
        state.SetIterationTime ((openTime.wall + closeTime.wall) / 1000.0);
        bestOpen = bestOpen.lesser (openTime);
        bestClose = bestClose.lesser (closeTime);
        best = best.lesser ({openTime.wall + closeTime.wall, openTime.cpu + closeTime.cpu});
    }

    reportCounters (state, generated.numFolders + 1, statements, referenceTime, best);
    state.counters["open_ms"] = bestOpen.wall;
    state.counters["close_ms"] = bestClose.wall;
}

/** Times one of the flag queries against its reference, after comparing their answers. */
template <typename Ours, typename Reference>
void compareWithReference (benchmark::State& state, Ours ours, Reference reference)
{
    const auto library = openLibrary (state);

    if (library.database == nullptr)
        return;

    if (ours (*library.database) != reference (*library.reference))
    {
        state.SkipWithError ("the query and the hand-written SQL disagree");
        return;
    }

    const auto referenceTime =
        bestOfThree ([&] { benchmark::DoNotOptimize (reference (*library.reference)); });
    const auto statementsBefore = statementsStarted.load();
    auto best = Clock::never();

    for (auto _ : state)
    {
        const auto start = Clock::now();
        benchmark::DoNotOptimize (ours (*library.database));
        best = best.lesser (Clock::now() - start);
    }

    reportCounters (state, svbench::GeneratedLibrary::numFiles, statementsStarted.load() - statementsBefore,
                    referenceTime, best);
}

void getUserFilesNeedingAnalysis (benchmark::State& state)
{
    const auto sorted = [] (std::vector<juce::Uuid> uuids)
    {
        std::sort (uuids.begin(), uuids.end());
        return uuids;
    };

    compareWithReference (
        state,
        [&] (LocalSampleDatabase& database)
        { return sorted (database.getUserFilesNeedingAnalysis (analysedExtensions, nullptr)); },
        [&] (svbench::RawDatabase& db) { return sorted (filesNeedingAnalysisInSql (db)); });
}

void getTagIdsForItems (benchmark::State& state)
{
    const bool wavOnly = state.range (0) == 1;
    state.SetLabel (wavOnly ? "wav only" : "all items");
    const auto& lineage = getFixture().lineage;

    compareWithReference (
        state, [&] (LocalSampleDatabase& database) { return database.getTagIdsForItems (lineage, wavOnly); },
        [&] (svbench::RawDatabase& db) { return tagCountsInSql (db, wavOnly); });
}

} // namespace

BENCHMARK (upgradeFromVersion3)
    ->Arg (0)
    ->Arg (1)
    ->Iterations (2)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (getFile)->Arg (0)->Arg (1)->Iterations (5)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (recount)->Arg (0)->Arg (1)->Iterations (2)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (reopenFigures)->Iterations (5)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (getUserFilesNeedingAnalysis)->Iterations (20)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (getTagIdsForItems)
    ->Arg (0)
    ->Arg (1)
    ->Iterations (5)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // Every connection opened from here on counts its statements.
    sqlite3_auto_extension (reinterpret_cast<void (*)()> (&traceNewConnection));

    return svbench::runInPrivateDataFolder (argc, argv, "sonivault_local_library_bench", benchFolder,
                                            []
                                            {
                                                loadedFiles.clear();
                                                referenceConnection.reset();
                                                fixture.reset();
                                            });
}
