// Archiving the analysis data of 100,000 user files in one transaction: ArchiveDatabase::archiveItems
// against the same rows written with prepared INSERTs straight through the sqlite3 C library.

#include "bench_private_folder.h"

#include <database/sv_archive_database.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <vector>

namespace
{
// Shared state: main hands it to runInPrivateDataFolder, and freshDatabaseFile() puts each
// iteration's database under it, so it must name a folder before a benchmark body runs.
juce::File benchFolder;

// The three benchmarks report this many items per iteration, so their items-per-second figures can
// be compared directly.
constexpr int numRecords = 100000;

/** What user content indexing archives for a typical file: four attributes (an integer, a real
    and two texts, one of which the library must keep from turning into a number) and two tags.
    Always the same records.
*/
const std::vector<ArchivedItemData>& getRecords()
{
    // Built once, on the first call. The benchmarks make that call while the timer is paused, so
    // generating the records is not measured.
    static const std::vector<ArchivedItemData> records = []
    {
        // The fixed seed repeats the hashes, the attribute values and the choice of tag indexes;
        // the Uuids themselves are created anew in each process.
        juce::Random random (26);
        std::vector<juce::Uuid> tags;

        for (int i = 0; i < 200; ++i)
            tags.push_back (juce::Uuid());

        std::vector<ArchivedItemData> made;
        made.reserve (numRecords);

        for (int i = 0; i < numRecords; ++i)
        {
            // With the index appended, two records whose random parts are equal still differ.
            // Equal hashes would collide on the FILES primary key, and INSERT OR REPLACE would
            // leave one row for both.
            const auto hash = juce::String::toHexString (random.nextInt64()) + juce::String::toHexString (i);
            // Both draws can pick the same tag, and the set then keeps one, so a record has one or
            // two tags.
            std::set<juce::Uuid> recordTags{tags[(size_t)random.nextInt (200)],
                                            tags[(size_t)random.nextInt (200)]};
            // Ranges: bpm is 60 to 179, duration is 0 to just under 30. "%03d" turns 7 into "007",
            // a text that would lose its zeros if it were stored as an integer.
            std::map<juce::String, juce::var> attributes{
                {"bpm", 60 + random.nextInt (120)},
                {"duration", random.nextDouble() * 30.0},
                {"key", juce::StringArray{"C", "C#m", "F", "Gm"}[random.nextInt (4)]},
                {"take", juce::String::formatted ("%03d", random.nextInt (1000))},
            };
            made.emplace_back (hash, 1, std::move (recordTags), std::move (attributes));
        }

        return made;
    }();

    return records;
}

juce::File freshDatabaseFile()
{
    // This only picks an unused name and creates nothing; the file appears when a database is
    // opened on it.
    const auto file = benchFolder.getNonexistentChildFile ("archive", ".db", false);
    return file;
}

void deleteDatabaseFiles (const juce::File& file)
{
    // In WAL mode SQLite keeps "-wal" and "-shm" files beside the database. The search for a free
    // name looks at the ".db" file alone, so leftovers could end up beside a later database of the
    // same name.
    for (const auto* suffix : {"", "-wal", "-shm"})
        juce::File (file.getFullPathName() + suffix).deleteFile();
}

//==============================================================================
void archiveItemsInOneTransaction (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto file = freshDatabaseFile();
        auto archive = std::make_unique<ArchiveDatabase> (file);
        // A deep copy made off the clock: archiveItems() uses up the records it gets, and the
        // shared set must stay whole for the next iteration.
        auto records = getRecords();
        state.ResumeTiming();

        const bool began = archive->beginTransaction();
        const bool written = archive->archiveItems (records);

        // The commit runs inside this condition, so it is timed, and it is skipped when an earlier
        // step failed. SkipWithError does not leave the loop body, so the clean-up below still
        // runs.
        if (!began || !written || archive->endTransaction().failed())
            state.SkipWithError ("archiving failed");

        state.PauseTiming();
        // The database is closed before its files are deleted.
        archive.reset();
        deleteDatabaseFiles (file);
        state.ResumeTiming();
    }

    state.SetItemsProcessed (state.iterations() * numRecords);
}

//==============================================================================
/** The archive's tables and settings, made through the C library. */
sqlite3* openPlainArchive (const juce::File& file)
{
    sqlite3* handle = nullptr;
    sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                     nullptr);
    // With synchronous=OFF SQLite does not wait for the disk to flush, so the time is mostly that
    // of the inserts. The caller owns the returned handle and closes it.
    sqlite3_exec (
        handle,
        "PRAGMA journal_mode=WAL; PRAGMA cache_size=65536; PRAGMA synchronous=OFF;"
        "CREATE TABLE FILES(hash TEXT PRIMARY KEY NOT NULL,lastTouched INTEGER) WITHOUT ROWID;"
        "CREATE TABLE ARCHIVEDATTRIBS(itemHash TEXT NOT NULL,attribute TEXT NOT NULL,value "
        "INTEGER,source INTEGER NOT NULL,PRIMARY KEY (itemHash, attribute, source),FOREIGN "
        "KEY(itemHash) REFERENCES FILES(hash)) WITHOUT ROWID;"
        "CREATE TABLE ARCHIVEDTAGS(itemHash TEXT NOT NULL,taguuid BLOB NOT NULL,source INTEGER NOT "
        "NULL,PRIMARY KEY (itemHash, taguuid, source),FOREIGN KEY(itemHash) REFERENCES FILES(hash)) "
        "WITHOUT ROWID;",
        nullptr, nullptr, nullptr);
    return handle;
}

bool stepAndReset (sqlite3_stmt* statement)
{
    const auto result = sqlite3_step (statement);
    // The reset readies the statement for its next row but keeps its bindings, which lets callers
    // bind a record's hash once and change only the other parameters.
    sqlite3_reset (statement);
    return result == SQLITE_DONE;
}

/** The same rows as archiveItems() writes, each value bound with its plain type. */
bool writePlainRows (sqlite3* handle, const std::vector<ArchivedItemData>& records)
{
    sqlite3_stmt *files = nullptr, *attributes = nullptr, *tags = nullptr;
    sqlite3_prepare_v2 (handle, "INSERT OR REPLACE INTO FILES (hash, lastTouched) values (?, ?)", -1, &files,
                        nullptr);
    sqlite3_prepare_v2 (handle,
                        "INSERT OR REPLACE INTO ARCHIVEDATTRIBS (itemHash, attribute, value, source) "
                        "values (?, ?, ?, 1)",
                        -1, &attributes, nullptr);
    sqlite3_prepare_v2 (handle,
                        "INSERT OR REPLACE INTO ARCHIVEDTAGS (itemHash, taguuid, source) values (?, ?, 1)",
                        -1, &tags, nullptr);

    const auto now = juce::Time::currentTimeMillis();
    // A failed prepare leaves its statement null, so a database that did not open or lacks a table
    // is noticed here and no row is written.
    bool ok = files != nullptr && attributes != nullptr && tags != nullptr;

    // The FILES rows go first because the foreign keys of the other two tables refer to their
    // hashes.
    for (const auto& record : records)
    {
        if (!ok)
            break;

        sqlite3_bind_text (files, 1, record.hash.toRawUTF8(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64 (files, 2, now);
        ok = stepAndReset (files);
    }

    for (const auto& record : records)
    {
        sqlite3_bind_text (attributes, 1, record.hash.toRawUTF8(), -1, SQLITE_TRANSIENT);

        for (const auto& [name, value] : record.attributes)
        {
            // After a failure ok stays false: this leaves only the inner loop, and the remaining
            // records pass without another step.
            if (!ok)
                break;

            sqlite3_bind_text (attributes, 2, name.toRawUTF8(), -1, SQLITE_TRANSIENT);

            // The var's own type picks the binding: 12.5 goes in as a double, 120 as an integer,
            // "C#m" as text. The text comes from a temporary String that is gone before the step,
            // so SQLITE_TRANSIENT must make SQLite copy it.
            if (value.isDouble())
                sqlite3_bind_double (attributes, 3, (double)value);
            else if (value.isInt() || value.isInt64())
                sqlite3_bind_int64 (attributes, 3, (juce::int64)value);
            else
                sqlite3_bind_text (attributes, 3, value.toString().toRawUTF8(), -1, SQLITE_TRANSIENT);

            ok = stepAndReset (attributes);
        }
    }

    for (const auto& record : records)
    {
        sqlite3_bind_text (tags, 1, record.hash.toRawUTF8(), -1, SQLITE_TRANSIENT);

        for (const auto& tag : record.tags)
        {
            if (!ok)
                break;

            // The tag is stored as the Uuid's 16 raw bytes, not as its hex text.
            sqlite3_bind_blob (tags, 2, tag.getRawData(), 16, SQLITE_TRANSIENT);
            ok = stepAndReset (tags);
        }
    }

    // Finalizing a null statement does nothing, so this also works after a failed prepare. It must
    // happen before the caller's sqlite3_close, which refuses to close while statements are open.
    sqlite3_finalize (files);
    sqlite3_finalize (attributes);
    sqlite3_finalize (tags);
    return ok;
}

void plainPreparedInserts (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto file = freshDatabaseFile();
        auto* handle = openPlainArchive (file);
        // A reference is enough here, since writePlainRows() only reads the records.
        const auto& records = getRecords();
        state.ResumeTiming();

        // A failed BEGIN or insert stops the chain before COMMIT; closing the handle then rolls
        // back the open transaction.
        const bool ok = sqlite3_exec (handle, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
                        writePlainRows (handle, records) &&
                        sqlite3_exec (handle, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;

        // The error text belongs to the connection, so it is read before the handle is closed.
        if (!ok)
            state.SkipWithError (sqlite3_errmsg (handle));

        state.PauseTiming();
        sqlite3_close (handle);
        deleteDatabaseFiles (file);
        state.ResumeTiming();
    }

    state.SetItemsProcessed (state.iterations() * numRecords);
}

/** What archiveItems() spends on using up its records: freeing them, with their maps and sets. */
void freeRecords (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        // Held by pointer so that reset() places the destruction inside the timed stretch, while
        // the copying stays outside it.
        auto records = std::make_unique<std::vector<ArchivedItemData>> (getRecords());
        state.ResumeTiming();

        records.reset();
    }

    state.SetItemsProcessed (state.iterations() * numRecords);
}

// Each benchmark has a fixed count of five iterations, so the library does not choose one from the
// measured time.
BENCHMARK (archiveItemsInOneTransaction)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (plainPreparedInserts)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (freeRecords)->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace

int main (int argc, char** argv)
{
    return svbench::runInPrivateDataFolder (argc, argv, "sonivault_archive_bench", benchFolder, [] {});
}
