#include "sv_child_info_cache.h"

#include "cloud_item.h"
#include "cloud_item_notifier.h"
#include "local_sample_database.h"

#include <foundation/sv_utilities.h>
#include <foundation/z_crash_submitter.h>
#include <foundation/z_scoped_log_timer.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <unordered_map>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
const char* const childInfoSourceName = "sv_child_info_cache";

/** Parent chains are read from rows written by the web service and by old versions; a loop in
    them must not hang the worker, and no real library is nested this deep.
*/
constexpr int maxChildInfoDepth = 100;

/** A full count looks the parents of this many rows up together. */
constexpr size_t rowsPerLookupBatch = 64;

/** The pointer type under which a full count hands its row reader to its SQL function. */
const char* const rowReaderPointerType = "sv_child_info_row_reader";

/** The batch timings are written once per this many timed batches. */
constexpr int batchesPerTimingPrint = 10;

/** The bounds of the pause between two full counts. */
constexpr int minimumRecountIntervalMs = 2000;
constexpr int maximumRecountIntervalMs = 240000;

/** Ten times the time the last full count took, within the bounds. */
int recountIntervalAfter (juce::int64 elapsedMs)
{
    return (int)juce::jlimit ((juce::int64)minimumRecountIntervalMs, (juce::int64)maximumRecountIntervalMs,
                              elapsedMs * 10);
}

constexpr int tagFiguresChanged = 1;
constexpr int fileFiguresChanged = 2;

/** While one exists, the statements of the calling thread's library connection end early once
    the thread is asked to stop: a full count reads every row of a large library, which the stop
    must not wait for. Operations that write figures from what they read are left to end. A
    library whose threads share one connection is left alone, as other threads use it.
*/
class InterruptWhenStopping
{
public:
    InterruptWhenStopping (SqliteDB& library, juce::Thread& threadToWatch)
    {
        if (library.getState() != SqliteDB::State::openOnFile)
            return;

        if (auto* connection = library.getConnection())
            handle = connection->getHandle();

        if (handle != nullptr)
            sqlite3_progress_handler (handle, 10000, &interruptIfStopping, &threadToWatch);
    }

    ~InterruptWhenStopping()
    {
        if (handle != nullptr)
            sqlite3_progress_handler (handle, 0, nullptr, nullptr);
    }

private:
    static int interruptIfStopping (void* thread)
    {
        return static_cast<juce::Thread*> (thread)->threadShouldExit() ? 1 : 0;
    }

    sqlite3* handle = nullptr;
    JUCE_DECLARE_NON_COPYABLE (InterruptWhenStopping)
};

void runChildInfoStatement (SqliteStatement* statement)
{
    while (statement->step() && !statement->done)
    {
    }
}

/** The folders of one list that are not in the other, in their order. */
std::vector<juce::Uuid> foldersNotIn (const std::vector<juce::Uuid>& folders,
                                      const std::vector<juce::Uuid>& others)
{
    std::vector<juce::Uuid> result;

    for (auto& folder : folders)
        if (std::find (others.begin(), others.end(), folder) == others.end())
            result.push_back (folder);

    return result;
}
} // namespace

//==============================================================================
/** The one use of a figures file: an exclusive lock on a file beside it, held for the cache's
    life, which a second cache on the same file (of this process or another) does not get.
*/
class SqlChildInfoCache::FileHold
{
public:
    explicit FileHold (const juce::File& figuresFile)
    {
        const auto lockFile = figuresFile.getSiblingFile (figuresFile.getFileName() + ".lock");
        descriptor = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);

        if (descriptor >= 0 && ::flock (descriptor, LOCK_EX | LOCK_NB) != 0)
        {
            ::close (descriptor);
            descriptor = -1;
        }
    }

    ~FileHold()
    {
        if (descriptor >= 0)
            ::close (descriptor);
    }

    bool isHeld() const noexcept { return descriptor >= 0; }

private:
    int descriptor = -1;
};

//==============================================================================
SqlChildInfoCache::SqlChildInfoCache (const juce::File& childInfoFile, CloudItemNotifier* notifierToUse,
                                      LocalSampleDatabase& owner, bool countFigures)
    : juce::Thread ("sv child info cache operations"), countsFigures (countFigures), notifier (notifierToUse),
      diskFile (childInfoFile), database (owner)
{
    updateCallback = std::make_unique<zel::RateLimitedCallback> ([this] { runRecountTrigger(); },
                                                                 minimumRecountIntervalMs);
    clock = [] { return juce::Time::currentTimeMillis(); };

    if (notifier != nullptr)
        notifier->addSource (&cacheDb);

    // Without figures the empty tables in memory answer the readers; the file is left alone.
    if (!countsFigures || diskFile == juce::File() || !openFile())
    {
        const auto opened = cacheDb.openInMemory ("SqlChildInfoCache" + juce::Uuid().toString());

        if (opened.failed())
            logAnalyticsEvent (childInfoSourceName, __LINE__, 1, "Fatal error: " + opened.getErrorMessage());

        createTables();
    }

    if (restoredFromDisk)
        ready = true;
}

bool SqlChildInfoCache::openFile()
{
    // Another cache working on the file would find its mark gone and drop the figures in use.
    fileHold = std::make_unique<FileHold> (diskFile);

    if (!fileHold->isHeld())
    {
        fileHold.reset();
        return false;
    }

    auto opened = cacheDb.openShared (diskFile.getFullPathName());

    if (opened.failed())
    {
        // A damaged file is of no use: it goes, and the figures are counted into a new one.
        logAnalyticsEvent (childInfoSourceName, __LINE__, 2, opened.getErrorMessage());

        for (const auto& suffix : {"", "-wal", "-shm"})
            diskFile.getSiblingFile (diskFile.getFileName() + suffix).deleteFile();

        opened = cacheDb.openShared (diskFile.getFullPathName());
    }

    if (opened.wasOk())
    {
        // The figures of a run that did not close in order missed its last edits: only figures
        // marked complete at an orderly close are kept, and the mark goes at once, so that a
        // crash of this run leaves them unmarked.
        restoredFromDisk = holdsCompleteFigures();

        if (!restoredFromDisk)
            opened = cacheDb.execOnMgmntConnection ("DROP TABLE IF EXISTS tagTable; "
                                                    "DROP TABLE IF EXISTS childCountTable;");
    }

    if (opened.wasOk())
        opened = setCleanCloseMark (false);

    // Between the marks the file is written through the page cache only: figures lost with
    // the system are counted again at the next start, since the file is then unmarked.
    if (opened.wasOk())
        opened = cacheDb.execOnMgmntConnection ("PRAGMA synchronous=OFF");

    if (opened.wasOk())
    {
        if (!restoredFromDisk)
            createTables();

        return true;
    }

    // A file that cannot be used (damaged, read-only) leaves the figures to memory, counted
    // afresh as before.
    logAnalyticsEvent (childInfoSourceName, __LINE__, 2, opened.getErrorMessage());
    restoredFromDisk = false;
    return false;
}

bool SqlChildInfoCache::holdsCompleteFigures()
{
    const auto countRows = [this] (const juce::String& sql)
    {
        auto count = 0;
        cacheDb.execOnMgmntConnection (sql,
                                       [&count] (int numColumns, char** values, char**)
                                       {
                                           if (numColumns == 1 && values[0] != nullptr)
                                               count = juce::String (values[0]).getIntValue();

                                           return true;
                                       });
        return count;
    };

    if (countRows ("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                   "name IN ('tagTable', 'childCountTable')") != 2)
        return false;

    // A file without the mark's table is a copy that an earlier version wrote only at an
    // orderly close, and deleted once read back.
    if (countRows ("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'cleanClose'") == 0)
        return true;

    return countRows ("SELECT count(*) FROM cleanClose") > 0;
}

juce::Result SqlChildInfoCache::setCleanCloseMark (bool marked)
{
    // Every change of the mark reaches the disk before the program goes on; the opening sets
    // the file's own mode again afterwards.
    return cacheDb.execOnMgmntConnection (
        juce::String ("PRAGMA synchronous=FULL; CREATE TABLE IF NOT EXISTS cleanClose (closed INTEGER); "
                      "BEGIN; DELETE FROM cleanClose; ") +
        (marked ? "INSERT INTO cleanClose (closed) VALUES (1); " : "") + "COMMIT;");
}

SqlChildInfoCache::~SqlChildInfoCache()
{
    stopThreadOrCrash (*this);
    cancelPendingUpdate();
    updateCallback.reset();

    // Half-counted figures are not marked: the next start counts afresh.
    if (cacheDb.getState() == SqliteDB::State::openOnSharedFile && ready.load())
    {
        const auto marked = setCleanCloseMark (true);

        if (marked.failed())
            logAnalyticsEvent (childInfoSourceName, __LINE__, 2, marked.getErrorMessage());
    }

    if (notifier != nullptr)
        notifier->removeSource (&cacheDb);

    const juce::ScopedLock sl (operationsLock);
    operations.clear();
}

void SqlChildInfoCache::createTables()
{
    // Keyed tables, one B-tree each: a full count writes a row per folder and per folder and tag,
    // and files of earlier versions (a rowid table with two indexes) answer the same statements.
    SqliteTableSpec tags (cacheDb, "tagTable");
    tags.addColumn ("fileuuid", "BLOB", true);
    tags.addColumn ("taguuid", "BLOB", true);
    tags.addColumn ("count", "INTEGER");
    tags.addConstraint ("PRIMARY KEY (fileuuid, taguuid)");
    tags.setWithoutRowId();
    tags.create();

    SqliteTableSpec children (cacheDb, "childCountTable");
    children.addColumn ("fileuuid", "BLOB PRIMARY KEY NOT NULL");
    children.addColumn ("count", "INTEGER");
    children.setWithoutRowId();
    children.create();
}

//==============================================================================
void SqlChildInfoCache::start()
{
    if (!countsFigures)
        return;

    if (!isThreadRunning())
        startThread (juce::Thread::Priority::low);

    // Only figures read back from a file can hold rows that fell to zero.
    if (!restoredFromDisk)
        return;

    queue (
        [this]
        {
            runChildInfoStatement (StatementResetter (cacheDb, "DELETE FROM tagTable WHERE count = 0").get());
            dirty = true;
        });
}

void SqlChildInfoCache::queue (std::function<void()> operation)
{
    // With no worker nothing would ever run it.
    if (!countsFigures)
        return;

    const juce::ScopedLock sl (operationsLock);
    operations.push_back (std::move (operation));
}

void SqlChildInfoCache::run()
{
    ConnectionRetirer retirer (database.getDb());
    // The batch timings go to the library's debug log channel: JUCE's own printing writes to
    // the standard output of every process that opens a library, tools and tests included.
    juce::PerformanceCounter counter ("SqlChildInfoCache run", std::numeric_limits<int>::max());
    int timedSincePrint = 0;
    const auto printTimings = [this, &counter]
    { database.getLogger().log (counter.getStatisticsAndReset().toString()); };

    while (!threadShouldExit())
    {
        bool hasOperations;

        {
            const juce::ScopedLock sl (operationsLock);
            hasOperations = !operations.empty();
        }

        if (hasOperations)
        {
            bool began = false;
            int numRun = 0;

            while (!threadShouldExit())
            {
                std::function<void()> operation;

                if (!began)
                    began = cacheDb.beginTransaction();

                {
                    const juce::ScopedLock sl (operationsLock);

                    if (operations.empty())
                        break;

                    if (numRun == 0)
                        counter.start();

                    operation = std::move (operations.front());
                    operations.pop_front();
                }

                operation();
                ++numRun;
            }

            if (began)
                cacheDb.endTransaction();

            if (numRun > 0)
            {
                counter.stop();

                if (++timedSincePrint == batchesPerTimingPrint)
                {
                    printTimings();
                    timedSincePrint = 0;
                }

                triggerAsyncUpdate();
            }
        }

        if (threadShouldExit())
            break;

        wait (500);
    }

    if (timedSincePrint > 0)
        printTimings();
}

void SqlChildInfoCache::handleAsyncUpdate()
{
    const juce::ScopedLock sl (listenersLock);
    listeners.call ([] (Listener& l) { l.childInfoChanged(); });
}

//==============================================================================
void SqlChildInfoCache::requestUpdate (const CloudItem& item)
{
    if (!countsFigures)
        return;

    {
        const juce::ScopedLock sl (operationsLock);
        pendingItem = std::make_unique<CloudItem> (item);
    }

    // Delivered on the message thread, where the callback's interval timer lives.
    updateCallback->triggerAsyncUpdate();
}

int SqlChildInfoCache::getRecountInterval() const noexcept
{
    return updateCallback->getInterval();
}

void SqlChildInfoCache::setClock (Clock newClock)
{
    const juce::ScopedLock sl (operationsLock);
    clock = std::move (newClock);
}

void SqlChildInfoCache::runRecountTrigger()
{
    const juce::ScopedLock sl (operationsLock);
    operations.clear();

    if (pendingItem == nullptr)
        return;

    operations.push_back ([this, item = *pendingItem, countClock = clock] { recount (item, countClock); });

    // The browser waits for the first count: the worker starts it now rather than at its next
    // look at the queue.
    notify();
}

//==============================================================================
/** The library as a full count needs it, read with one statement per table: the folders below
    every folder (in row order), the files among every folder's direct children and the tags of
    those children. Folders, and the parents that rows name, are numbered as nodes; tags are
    numbered in the order of their uuids' bytes, so that a folder's tag figures come out in the
    order the figures table keeps them.
*/
struct SqlChildInfoCache::LibraryShape
{
    /** Node numbers by uuid, in one flat table: asked once for nearly every row of the library,
        a table of linked entries spent most of the reading waiting for memory.
    */
    class Nodes
    {
    public:
        /** The node of the uuid, or -1. */
        int find (const juce::Uuid& uuid) const noexcept
        {
            if (slots.empty())
                return -1;

            const auto key = keyOf (uuid);

            for (auto i = slotOf (key);; i = (i + 1) & (slots.size() - 1))
                if (slots[i].node < 0 || (slots[i].high == key.first && slots[i].low == key.second))
                    return slots[i].node;
        }

        /** Asks the processor for the uuid's place in the table ahead of a find, so that the
            lookups of a batch of rows wait for memory together rather than one after another.
        */
        void prefetch (const juce::Uuid& uuid) const noexcept
        {
            if (!slots.empty())
                __builtin_prefetch (&slots[slotOf (keyOf (uuid))]);
        }

        /** The node of the uuid; a new one gets the number next. */
        int findOrAdd (const juce::Uuid& uuid, int next)
        {
            if ((used + 1) * 2 > slots.size())
                grow();

            const auto key = keyOf (uuid);
            auto i = slotOf (key);

            for (; slots[i].node >= 0; i = (i + 1) & (slots.size() - 1))
                if (slots[i].high == key.first && slots[i].low == key.second)
                    return slots[i].node;

            slots[i] = {key.first, key.second, next};
            ++used;
            return next;
        }

    private:
        struct Slot
        {
            juce::uint64 high = 0, low = 0;
            int node = -1;
        };

        static std::pair<juce::uint64, juce::uint64> keyOf (const juce::Uuid& uuid) noexcept
        {
            std::pair<juce::uint64, juce::uint64> key;
            std::memcpy (&key.first, uuid.getRawData(), 8);
            std::memcpy (&key.second, uuid.getRawData() + 8, 8);
            return key;
        }

        size_t slotOf (const std::pair<juce::uint64, juce::uint64>& key) const noexcept
        {
            auto mixed = (key.first ^ (key.second * 0x9e3779b97f4a7c15ull)) * 0xff51afd7ed558ccdull;
            return (size_t)(mixed ^ (mixed >> 32)) & (slots.size() - 1);
        }

        void grow()
        {
            std::vector<Slot> old (std::max<size_t> (slots.size() * 2, 1 << 12));
            std::swap (old, slots);

            for (auto& slot : old)
            {
                if (slot.node < 0)
                    continue;

                auto i = slotOf ({slot.high, slot.low});

                while (slots[i].node >= 0)
                    i = (i + 1) & (slots.size() - 1);

                slots[i] = slot;
            }
        }

        std::vector<Slot> slots;
        size_t used = 0;
    };

    Nodes nodes;
    std::vector<juce::Uuid> uuidOf;
    std::vector<int> directFiles;

    // Per node, a range of the arrays below, [start[n], start[n + 1]).
    std::vector<int> subFolderStart, subFolders;
    std::vector<int> tagStart;
    std::vector<std::pair<int, int>> directTags; // tag number, number of direct children with it

    std::vector<juce::Uuid> tagUuids;

    int nodeFor (const juce::Uuid& uuid)
    {
        const auto node = nodes.findOrAdd (uuid, (int)uuidOf.size());

        if (node == (int)uuidOf.size())
            uuidOf.push_back (uuid);

        return node;
    }
};

/** The figures a count gives the folders it reached, one after another. */
struct SqlChildInfoCache::CountedFigures
{
    struct Folder
    {
        juce::Uuid uuid;
        int files = 0;
        size_t tagsBegin = 0, tagsEnd = 0; // in tags
    };

    std::vector<Folder> folders;
    std::vector<std::pair<int, int>> tags; // tag number, count
    const std::vector<juce::Uuid>* tagUuids = nullptr;
};

void SqlChildInfoCache::recount (const CloudItem& item, const Clock& countClock)
{
    const auto started = countClock();

    {
        ScopedLogTimer timer ("recreate cache", 2000);
        LibraryShape shape;
        CountedFigures figures;
        const InterruptWhenStopping interruption (database.getDb(), *this);

        // A folder at a time, the library's statements and the figures' writes were most of a
        // large library's count: the library is read in whole passes instead, summed up in
        // memory and the figures written in order.
        if (readLibraryShape (shape) && countBelow (item, shape, figures))
            writeFigures (figures);
    }

    // Read by the message thread when the rate limiter next starts its interval.
    updateCallback->setInterval (recountIntervalAfter (countClock() - started));

    if (!threadShouldExit())
        ready = true;

    dirty = true;
}

bool SqlChildInfoCache::readLibraryShape (LibraryShape& shape)
{
    auto& library = database.getDb();

    // Tag ids by the uuids' bytes; ids sharing a uuid count as one tag, as grouping by the uuid did.
    std::unordered_map<juce::int64, int> tagOf;

    {
        std::map<juce::Uuid, std::vector<juce::int64>> idsOfTag;
        auto* tags = library.prepare ("SELECT tagId, taguuid FROM TagIdMap");
        StatementResetter resetter (tags);

        while (tags->step() && !tags->done)
            idsOfTag[tags->getUuid (1)].push_back (tags->getInt64 (0));

        for (auto& [uuid, ids] : idsOfTag)
        {
            for (auto id : ids)
                tagOf[id] = (int)shape.tagUuids.size();

            shape.tagUuids.push_back (uuid);
        }
    }

    // Every tag row as (item row, tag number), ascending by row like the rows below.
    std::vector<std::pair<juce::int64, int>> tagsByRow;

    {
        auto* assigned = library.prepare ("SELECT itemrowId, tagId FROM AssignedTags ORDER BY itemrowId");
        StatementResetter resetter (assigned);

        while (assigned->step() && !assigned->done)
            if (const auto tag = tagOf.find (assigned->getInt64 (1)); tag != tagOf.end())
                tagsByRow.emplace_back (assigned->getInt64 (0), tag->second);
    }

    if (threadShouldExit())
        return false;

    std::vector<std::pair<int, int>> folderEdges; // parent node, folder node, in row order
    std::vector<juce::uint64> tagRows;            // parent node and tag number in one number

    /** Takes the library's rows one by one, a batch at a time: the nodes of a batch's parents
        are fetched from memory together, ahead of their lookups.
    */
    struct RowReader
    {
        LibraryShape& shape;
        const std::vector<std::pair<juce::int64, int>>& tagsByRow;
        std::vector<std::pair<int, int>>& folderEdges;
        std::vector<juce::uint64>& tagRows;

        struct Row
        {
            juce::int64 row;
            juce::Uuid parent, uuid;
            int kind;
        };

        std::vector<Row> batch;
        juce::Uuid lastParentUuid;
        int lastParent = -1;
        size_t nextTag = 0;
        juce::int64 lastRow = std::numeric_limits<juce::int64>::min();

        /** kind: 1 a folder, 2 a file, 0 neither; a null parent names no folder. */
        void take (juce::int64 row, const juce::Uuid& parent, int kind, const juce::Uuid& uuid)
        {
            if (parent.isNull())
                return;

            batch.push_back ({row, parent, uuid, kind});
            shape.nodes.prefetch (parent);

            if (batch.size() == rowsPerLookupBatch)
                takeBatch();
        }

        void takeBatch()
        {
            for (auto& row : batch)
            {
                // Siblings often follow each other.
                if (lastParent < 0 || row.parent != lastParentUuid)
                {
                    lastParent = shape.nodeFor (row.parent);
                    lastParentUuid = row.parent;
                }

                const auto parent = lastParent;

                if (row.kind == 1)
                {
                    // A folder without a proper uuid finds no children: a node of its own.
                    int folder = (int)shape.uuidOf.size();

                    if (row.uuid.isNull())
                        shape.uuidOf.push_back (row.uuid);
                    else
                        folder = shape.nodeFor (row.uuid);

                    folderEdges.emplace_back (parent, folder);
                }
                else if (row.kind == 2)
                {
                    if ((int)shape.directFiles.size() <= parent)
                        shape.directFiles.resize ((size_t)parent + 1, 0);

                    ++shape.directFiles[(size_t)parent];
                }

                // The rows come in row order, as the tags do; should they not, the tags are
                // searched for.
                if (row.row < lastRow)
                    nextTag = (size_t)(std::lower_bound (
                                           tagsByRow.begin(), tagsByRow.end(),
                                           std::make_pair (row.row, std::numeric_limits<int>::min())) -
                                       tagsByRow.begin());

                lastRow = row.row;

                while (nextTag < tagsByRow.size() && tagsByRow[nextTag].first < row.row)
                    ++nextTag;

                for (; nextTag < tagsByRow.size() && tagsByRow[nextTag].first == row.row; ++nextTag)
                    tagRows.push_back (((juce::uint64) (juce::uint32)parent << 32) |
                                       (juce::uint32)tagsByRow[nextTag].second);
            }

            batch.clear();
        }

        static juce::Uuid uuidOf (sqlite3_value* value)
        {
            if (sqlite3_value_type (value) != SQLITE_BLOB || sqlite3_value_bytes (value) != 16)
                return juce::Uuid::null();

            return juce::Uuid (static_cast<const juce::uint8*> (sqlite3_value_blob (value)));
        }

        /** The SQL function the pass calls for each row: (reader, rowid, parent, kind, uuid). */
        static void takeRow (sqlite3_context* context, int numArguments, sqlite3_value** arguments)
        {
            if (numArguments == 5)
                if (auto* reader =
                        static_cast<RowReader*> (sqlite3_value_pointer (arguments[0], rowReaderPointerType)))
                    reader->take (sqlite3_value_int64 (arguments[1]), uuidOf (arguments[2]),
                                  sqlite3_value_int (arguments[3]),
                                  sqlite3_value_int (arguments[3]) == 1 ? uuidOf (arguments[4])
                                                                        : juce::Uuid::null());

            sqlite3_result_null (context);
        }
    };

    RowReader reader{shape, tagsByRow, folderEdges, tagRows};
    reader.batch.reserve (rowsPerLookupBatch);

    // A folder is a row with isDirectory 1 and a file one with 0 and an item uuid, as the
    // per-folder queries had them.
    const juce::String kind ("CASE WHEN isDirectory = 1 THEN 1 WHEN isDirectory = 0 AND itemuuid IS NOT NULL "
                             "THEN 2 ELSE 0 END");
    auto* connection = library.getConnection();
    auto* handle = connection != nullptr ? connection->getHandle() : nullptr;

    // The rows are handed to a function inside the one statement rather than stepped through one
    // by one: a million steps and their column reads cost more than the reading itself.
    if (handle != nullptr &&
        sqlite3_create_function_v2 (handle, "sv_child_info_take_row", 5, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                    nullptr, &RowReader::takeRow, nullptr, nullptr, nullptr) == SQLITE_OK)
    {
        auto* pass = library.prepare ("SELECT count(sv_child_info_take_row(?1, rowid, parentuuid, " + kind +
                                      ", itemuuid)) FROM CLOUDITEMS");
        StatementResetter resetter (pass);

        if (auto* statement = pass->getHandle())
            sqlite3_bind_pointer (statement, 1, &reader, rowReaderPointerType, nullptr);

        runChildInfoStatement (pass);
    }
    else
    {
        auto* rows = library.prepare ("SELECT rowid, parentuuid, " + kind +
                                      ", itemuuid FROM CLOUDITEMS ORDER BY rowid");
        StatementResetter resetter (rows);

        while (rows->step() && !rows->done)
            reader.take (rows->getInt64 (0), rows->getUuid (1), rows->getInt (2),
                         rows->getInt (2) == 1 ? rows->getUuid (3) : juce::Uuid::null());
    }

    reader.takeBatch();

    if (threadShouldExit())
        return false;

    const auto numNodes = shape.uuidOf.size();
    shape.directFiles.resize (numNodes, 0);

    // The sub-folders grouped by parent, each group in row order.
    shape.subFolderStart.assign (numNodes + 1, 0);

    for (auto& edge : folderEdges)
        ++shape.subFolderStart[(size_t)edge.first + 1];

    for (size_t i = 0; i < numNodes; ++i)
        shape.subFolderStart[i + 1] += shape.subFolderStart[i];

    shape.subFolders.resize (folderEdges.size());

    {
        auto next = shape.subFolderStart;

        for (auto& edge : folderEdges)
            shape.subFolders[(size_t)next[(size_t)edge.first]++] = edge.second;
    }

    // The direct children's tags grouped by parent and counted.
    std::sort (tagRows.begin(), tagRows.end());
    shape.tagStart.assign (numNodes + 1, 0);

    for (size_t i = 0; i < tagRows.size();)
    {
        size_t end = i + 1;

        while (end < tagRows.size() && tagRows[end] == tagRows[i])
            ++end;

        shape.directTags.emplace_back ((int)(tagRows[i] & 0xffffffffu), (int)(end - i));
        ++shape.tagStart[(size_t)(tagRows[i] >> 32) + 1];
        i = end;
    }

    for (size_t i = 0; i < numNodes; ++i)
        shape.tagStart[i + 1] += shape.tagStart[i];

    return !threadShouldExit();
}

bool SqlChildInfoCache::countBelow (const CloudItem& item, const LibraryShape& shape, CountedFigures& figures)
{
    figures.tagUuids = &shape.tagUuids;

    if (item.isNull())
    {
        figures.folders.push_back ({});
        return true;
    }

    // The folders on the way down; a row that names a folder above it as its child must not
    // send the count round for ever.
    std::vector<int> path;
    std::vector<int> sums (shape.tagUuids.size(), 0);
    std::vector<int> touched;
    bool stopped = false;

    const auto countOne = [&] (auto& self, int node, const juce::Uuid& uuid, bool isDirectory) -> int
    {
        if ((int)path.size() >= maxChildInfoDepth ||
            (node >= 0 && std::find (path.begin(), path.end(), node) != path.end()))
            return -1;

        std::vector<int> counted;

        if (node >= 0 && isDirectory)
        {
            path.push_back (node);

            for (auto i = shape.subFolderStart[(size_t)node]; i < shape.subFolderStart[(size_t)node + 1]; ++i)
            {
                if (threadShouldExit())
                {
                    stopped = true;
                    return -1;
                }

                const auto child = shape.subFolders[(size_t)i];
                const auto figure = self (self, child, shape.uuidOf[(size_t)child], true);

                if (stopped)
                    return -1;

                if (figure >= 0)
                    counted.push_back (figure);
            }

            path.pop_back();
        }

        CountedFigures::Folder folder;
        folder.uuid = uuid;

        const auto add = [&] (int tag, int count)
        {
            if (sums[(size_t)tag] == 0)
                touched.push_back (tag);

            sums[(size_t)tag] += count;
        };

        if (node >= 0)
        {
            if (isDirectory)
                folder.files = shape.directFiles[(size_t)node];

            for (auto i = shape.tagStart[(size_t)node]; i < shape.tagStart[(size_t)node + 1]; ++i)
                add (shape.directTags[(size_t)i].first, shape.directTags[(size_t)i].second);
        }

        for (auto figure : counted)
        {
            const auto& below = figures.folders[(size_t)figure];
            folder.files += below.files;

            for (auto i = below.tagsBegin; i < below.tagsEnd; ++i)
                add (figures.tags[i].first, figures.tags[i].second);
        }

        std::sort (touched.begin(), touched.end());
        folder.tagsBegin = figures.tags.size();

        for (auto tag : touched)
        {
            figures.tags.emplace_back (tag, sums[(size_t)tag]);
            sums[(size_t)tag] = 0;
        }

        touched.clear();
        folder.tagsEnd = figures.tags.size();
        figures.folders.push_back (folder);
        return (int)figures.folders.size() - 1;
    };

    const auto uuid = item.getUuid();
    countOne (countOne, uuid.isNull() ? -1 : shape.nodes.find (uuid), uuid, item.isDirectory());

    return !stopped;
}

bool SqlChildInfoCache::writeFigures (const CountedFigures& figures)
{
    // Folders in the order of their uuids' bytes, and each one's tags in theirs, so that the
    // rows go to the end of the figures table's indexes.
    std::vector<size_t> order (figures.folders.size());

    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;

    std::sort (order.begin(), order.end(),
               [&] (size_t a, size_t b) { return figures.folders[a].uuid < figures.folders[b].uuid; });

    // Figures kept from before (from a count or edits earlier in this run) are replaced folder by
    // folder; a new file has none to remove.
    bool hasTagRows = false;

    {
        auto* any = cacheDb.prepare ("SELECT 1 FROM tagTable LIMIT 1");
        StatementResetter resetter (any);
        hasTagRows = any->step() && !any->done;
    }

    auto* remove = cacheDb.prepare ("DELETE FROM tagTable WHERE fileuuid = :uuid");

    // Many rows to a statement: binding a row costs far less than running a statement.
    constexpr int rowsPerStatement = 100;
    const auto statementFor = [this] (const char* head, const char* row, size_t numRows)
    {
        juce::String text (head);

        for (size_t i = 0; i < numRows; ++i)
            text << (i == 0 ? " " : ", ") << row;

        return cacheDb.prepare (text);
    };

    std::vector<const CountedFigures::Folder*> fileRows;
    std::vector<std::pair<const juce::Uuid*, size_t>> tagRows; // folder, entry of figures.tags

    const auto writeFiles = [&]
    {
        if (fileRows.empty())
            return;

        auto* statement = statementFor ("INSERT OR REPLACE INTO childCountTable (fileuuid, count) VALUES",
                                        "(?, ?)", fileRows.size());
        StatementResetter resetter (statement);
        int column = 1;

        for (auto* folder : fileRows)
        {
            statement->bindUuid (column++, folder->uuid);
            statement->bindInt (column++, folder->files);
        }

        runChildInfoStatement (statement);
        fileRows.clear();
    };

    const auto writeTags = [&]
    {
        if (tagRows.empty())
            return;

        auto* statement = statementFor ("INSERT INTO tagTable (fileuuid, taguuid, count) VALUES", "(?, ?, ?)",
                                        tagRows.size());
        StatementResetter resetter (statement);
        int column = 1;

        for (auto& [folder, entry] : tagRows)
        {
            statement->bindUuid (column++, *folder);
            statement->bindUuid (column++, (*figures.tagUuids)[(size_t)figures.tags[entry].first]);
            statement->bindInt (column++, figures.tags[entry].second);
        }

        runChildInfoStatement (statement);
        tagRows.clear();
    };

    // A long count commits a batch of folders at a time, so that readers and a crash see
    // finished folders; their listeners hear of each batch once it is committed.
    constexpr size_t foldersPerCommit = 2000;
    std::vector<juce::Uuid> written;

    const auto commit = [&]
    {
        writeFiles();
        writeTags();

        reportFolders (written, tagFiguresChanged);
        written.clear();
        cacheDb.endTransaction();
        cacheDb.beginTransaction();
    };

    for (auto index : order)
    {
        if (threadShouldExit())
            return false;

        const auto& folder = figures.folders[index];
        fileRows.push_back (&folder);

        if (fileRows.size() == rowsPerStatement)
            writeFiles();

        // The folder's old tag rows go before its new ones are written.
        if (hasTagRows)
        {
            StatementResetter resetter (remove);
            remove->bindUuid (1, folder.uuid);
            runChildInfoStatement (remove);
        }

        for (auto i = folder.tagsBegin; i < folder.tagsEnd; ++i)
        {
            tagRows.emplace_back (&folder.uuid, i);

            if (tagRows.size() == rowsPerStatement)
                writeTags();
        }

        written.push_back (folder.uuid);

        if (written.size() == foldersPerCommit)
            commit();
    }

    commit();
    dirty = true;
    return true;
}

//==============================================================================
void SqlChildInfoCache::tagAddedToItem (const CloudItem& item, const juce::Uuid& tag)
{
    queue ([this, item, tag] { applyTagChange (item, tag, 1); });

    if (notifier != nullptr && !item.isNull())
        notifier->itemChanged (item.getUuid(), tagFiguresChanged);
}

void SqlChildInfoCache::tagRemovedFromItem (const CloudItem& item, const juce::Uuid& tag)
{
    queue ([this, item, tag] { applyTagChange (item, tag, -1); });

    if (notifier != nullptr && !item.isNull())
        notifier->itemChanged (item.getUuid(), tagFiguresChanged);
}

void SqlChildInfoCache::tagAddedToItems (const std::vector<CloudItem>& items, const juce::Uuid& tag)
{
    std::vector<CloudItem> tagged;
    std::vector<juce::Uuid> uuids;

    for (const auto& item : items)
    {
        if (item.isNull())
            continue;

        tagged.push_back (item);
        uuids.push_back (item.getUuid());
    }

    if (tagged.empty())
        return;

    queue ([this, tagged, tag] { applyTagChanges (tagged, tag, 1); });

    if (notifier != nullptr)
        notifier->itemsChanged (uuids, tagFiguresChanged);
}

void SqlChildInfoCache::applyTagChange (const CloudItem& item, const juce::Uuid& tag, int delta)
{
    if (!item.isNull())
        applyTagChanges ({item}, tag, delta);
}

void SqlChildInfoCache::applyTagChanges (const std::vector<CloudItem>& items, const juce::Uuid& tag,
                                         int delta)
{
    // One statement per folder: a missing row starts from 0, as the stored figure would.
    auto* statement =
        cacheDb.prepare ("INSERT INTO tagTable (fileuuid, taguuid, count) VALUES (:fileuuid, :taguuid, "
                         ":change) ON CONFLICT(fileuuid, taguuid) DO UPDATE SET count = count + :change");

    // Items of one folder come in runs, which share the folders above them and count there at once.
    for (size_t runStart = 0; runStart < items.size();)
    {
        const auto& first = items[runStart];
        const auto parent = first.getParentUuid();
        auto runEnd = runStart + 1;

        while (runEnd < items.size() && items[runEnd].getParentUuid() == parent)
            ++runEnd;

        // Tags are mostly assigned to many files of one folder in a row: one chain serves them all.
        if (lastAncestors.empty() || lastAncestors.back() != parent)
            lastAncestors = getAncestors (first.getUuid());

        for (auto& folder : lastAncestors)
        {
            StatementResetter resetter (statement);
            statement->bindUuid (1, folder);
            statement->bindUuid (2, tag);
            statement->bindInt (3, delta * (int)(runEnd - runStart));
            runChildInfoStatement (statement);
        }

        dirty = true;
        reportFolders (lastAncestors, tagFiguresChanged);
        runStart = runEnd;
    }
}

void SqlChildInfoCache::fileAdded (const CloudItem&, const std::vector<juce::Uuid>& folders)
{
    queue ([this, folders] { addFile (folders); });
}

void SqlChildInfoCache::filesAdded (const std::vector<juce::Uuid>& folders, int numFiles)
{
    if (numFiles > 0)
        queue ([this, folders, numFiles] { addFiles (folders, numFiles); });
}

void SqlChildInfoCache::addFile (const std::vector<juce::Uuid>& folders)
{
    addFiles (folders, 1);
}

void SqlChildInfoCache::addFiles (const std::vector<juce::Uuid>& folders, int numFiles)
{
    changeFigures (folders, numFiles, {}, 1);
    dirty = true;
    reportFolders (folders, fileFiguresChanged);
}

void SqlChildInfoCache::itemRemoved (const CloudItem& item)
{
    if (item.isNull() || !countsFigures)
        return;

    queue ([this, facts = readFacts (item)] { removeItem (facts); });
}

void SqlChildInfoCache::removeItem (const ItemFacts& item)
{
    // The folder's own figures are in this database, not among the deleted rows, and hold every
    // operation queued before this one.
    int files = 1;
    TagCounts tags;
    readItemFigures (item, files, tags);

    changeFigures (item.ancestors, files, tags, -1);
    dirty = true;
    reportFolders (item.ancestors, fileFiguresChanged);
}

void SqlChildInfoCache::itemMoved (const CloudItem& item, const juce::Uuid& oldParent)
{
    if (item.isNull() || !countsFigures)
        return;

    auto facts = readFacts (item);
    auto oldAncestors = getAncestors (oldParent);
    oldAncestors.push_back (oldParent);
    queue ([this, facts, oldAncestors] { moveItem (facts, oldAncestors); });
}

void SqlChildInfoCache::moveItem (const ItemFacts& item, const std::vector<juce::Uuid>& oldAncestors)
{
    int files = 1;
    TagCounts tags;
    readItemFigures (item, files, tags);

    const auto left = foldersNotIn (oldAncestors, item.ancestors);
    const auto joined = foldersNotIn (item.ancestors, oldAncestors);
    changeFigures (left, files, tags, -1);
    changeFigures (joined, files, tags, 1);
    lastAncestors.clear();
    dirty = true;

    reportFolders (left, fileFiguresChanged | tagFiguresChanged);
    reportFolders (joined, fileFiguresChanged | tagFiguresChanged);
}

void SqlChildInfoCache::readItemFigures (const ItemFacts& item, int& files, TagCounts& tags)
{
    files = 1;
    tags.clear();

    if (item.isDirectory)
    {
        files = getChildCount (item.uuid);
        auto* below = cacheDb.prepare ("SELECT taguuid, count FROM tagTable WHERE fileuuid = :fileuuid");
        StatementResetter resetter (below);
        below->bindUuid (1, item.uuid);

        while (below->step() && !below->done)
            if (below->getInt (1) > 0)
                tags[below->getUuid (0)] = below->getInt (1);
    }

    // The item's own tags count for every folder above it.
    for (auto& tag : item.ownTags)
        tags[tag] += 1;
}

void SqlChildInfoCache::changeFigures (const std::vector<juce::Uuid>& folders, int files,
                                       const TagCounts& tags, int sign)
{
    // Adding creates the figure a folder made after the last full count lacks; taking away
    // leaves a missing figure missing, as a folder without one has nothing to lose.
    auto* fileStatement =
        sign > 0
            ? cacheDb.prepare ("INSERT INTO childCountTable (fileuuid, count) VALUES (:fileuuid, :change) "
                               "ON CONFLICT(fileuuid) DO UPDATE SET count = count + :change")
            : cacheDb.prepare (
                  "UPDATE childCountTable SET count = count - :change WHERE fileuuid = :fileuuid");
    auto* tagStatement =
        sign > 0 ? cacheDb.prepare (
                       "INSERT INTO tagTable (fileuuid, taguuid, count) VALUES (:fileuuid, :taguuid, "
                       ":change) ON CONFLICT(fileuuid, taguuid) DO UPDATE SET count = count + :change")
                 : cacheDb.prepare ("UPDATE tagTable SET count = count - :change "
                                    "WHERE fileuuid = :fileuuid AND taguuid = :taguuid");

    for (auto& folder : folders)
    {
        if (files != 0)
        {
            StatementResetter resetter (fileStatement);
            fileStatement->bindUuid (sign > 0 ? 1 : 2, folder);
            fileStatement->bindInt (sign > 0 ? 2 : 1, files);
            runChildInfoStatement (fileStatement);
        }

        for (auto& [tag, count] : tags)
        {
            StatementResetter resetter (tagStatement);

            if (sign > 0)
            {
                tagStatement->bindUuid (1, folder);
                tagStatement->bindUuid (2, tag);
                tagStatement->bindInt (3, count);
            }
            else
            {
                tagStatement->bindInt (1, count);
                tagStatement->bindUuid (2, folder);
                tagStatement->bindUuid (3, tag);
            }

            runChildInfoStatement (tagStatement);
        }
    }
}

//==============================================================================
SqlChildInfoCache::ItemFacts SqlChildInfoCache::readFacts (const CloudItem& item) const
{
    ItemFacts facts;
    facts.uuid = item.getUuid();
    facts.isDirectory = item.isDirectory();
    facts.ancestors = getAncestors (facts.uuid);
    facts.ownTags = item.getTagUuids();
    return facts;
}

std::vector<juce::Uuid> SqlChildInfoCache::getAncestors (const juce::Uuid& item) const
{
    std::vector<juce::Uuid> ancestors;

    for (auto parent = database.getParentUuid (item); !parent.isNull();
         parent = database.getParentUuid (parent))
    {
        if ((int)ancestors.size() >= maxChildInfoDepth ||
            std::find (ancestors.begin(), ancestors.end(), parent) != ancestors.end() || parent == item)
            break;

        ancestors.push_back (parent);
    }

    std::reverse (ancestors.begin(), ancestors.end());
    return ancestors;
}

void SqlChildInfoCache::reportFolders (const std::vector<juce::Uuid>& folders, int changeMask)
{
    if (notifier != nullptr && !folders.empty())
        notifier->itemsChanged (folders, changeMask);
}

//==============================================================================
int SqlChildInfoCache::getChildCount (const juce::Uuid& folder)
{
    auto* statement =
        cacheDb.prepare ("SELECT count FROM childCountTable WHERE fileuuid = :fileuuid LIMIT 1");
    StatementResetter resetter (statement);
    statement->bindUuid (1, folder);
    return statement->step() && !statement->done ? statement->getInt (0) : 0;
}

int SqlChildInfoCache::getChildCount (const CloudItem& folder)
{
    return getChildCount (folder.isNull() ? juce::Uuid::null() : folder.getUuid());
}

std::map<juce::Uuid, int> SqlChildInfoCache::getTagCountMapForChildren (const CloudItem& item)
{
    std::map<juce::Uuid, int> counts;
    auto* statement = cacheDb.prepare ("SELECT taguuid, count FROM tagTable WHERE fileuuid = :fileuuid");
    StatementResetter resetter (statement);
    statement->bindUuid (1, item.isNull() ? juce::Uuid::null() : item.getUuid());

    while (statement->step() && !statement->done)
    {
        const auto count = statement->getInt (1);

        if (count < 0)
            logAnalyticsEvent (childInfoSourceName, __LINE__, 2,
                               "SqlChildInfoCache::getTagCountMapForChildren count was less than 0");

        if (count > 0)
            counts[statement->getUuid (0)] = count;
    }

    return counts;
}

void SqlChildInfoCache::getTagInfoForChildren (const CloudItem& item, std::map<juce::Uuid, int>& states,
                                               std::map<juce::Uuid, int>& counts)
{
    counts = getTagCountMapForChildren (item);
    const auto files = getChildCount (item);
    states.clear();

    for (auto& [tag, count] : counts)
        states[tag] = count == files ? 1 : (count <= 0 ? 0 : 2);
}

std::map<juce::Uuid, int> SqlChildInfoCache::getTagStatesForChildren (const CloudItem& item)
{
    std::map<juce::Uuid, int> states, counts;
    getTagInfoForChildren (item, states, counts);
    return states;
}

//==============================================================================
void SqlChildInfoCache::addListener (Listener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (listenersLock);
    listeners.add (listener);
}

void SqlChildInfoCache::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenersLock);
    listeners.remove (listener);
}
