#include "sv_child_info_cache.h"

#include "cloud_item.h"
#include "cloud_item_notifier.h"
#include "local_sample_database.h"

#include <foundation/sv_utilities.h>
#include <foundation/z_crash_submitter.h>
#include <foundation/z_scoped_log_timer.h>

#include <algorithm>
#include <limits>
#include <set>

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
                                      LocalSampleDatabase& owner)
    : juce::Thread ("sv child info cache operations"), notifier (notifierToUse), diskFile (childInfoFile),
      database (owner)
{
    updateCallback = std::make_unique<zel::RateLimitedCallback> ([this] { runRecountTrigger(); },
                                                                 minimumRecountIntervalMs);
    clock = [] { return juce::Time::currentTimeMillis(); };

    if (notifier != nullptr)
        notifier->addSource (&cacheDb);

    if (diskFile == juce::File() || !openFile())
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
    SqliteTableSpec tags (cacheDb, "tagTable");
    tags.addColumn ("fileuuid", "BLOB");
    tags.addColumn ("taguuid", "BLOB");
    tags.addColumn ("count", "INTEGER");
    tags.addConstraint ("UNIQUE(fileuuid, taguuid)");
    tags.create();
    tags.createIndex ("fileuuid");

    SqliteTableSpec children (cacheDb, "childCountTable");
    children.addColumn ("fileuuid", "BLOB PRIMARY KEY NOT NULL");
    children.addColumn ("count", "INTEGER");
    children.create();
}

//==============================================================================
void SqlChildInfoCache::start()
{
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
}

void SqlChildInfoCache::recount (const CloudItem& item, const Clock& countClock)
{
    const auto started = countClock();

    {
        ScopedLogTimer timer ("recreate cache", 2000);
        TagCounts tags;
        int files = 0;
        recountBelow (item, tags, files);
    }

    // Read by the message thread when the rate limiter next starts its interval.
    updateCallback->setInterval (recountIntervalAfter (countClock() - started));

    if (!threadShouldExit())
        ready = true;

    dirty = true;
}

bool SqlChildInfoCache::recountBelow (const CloudItem& item, TagCounts& tags, int& files)
{
    // The folders on the way down; a row that names a folder above it as its child must not
    // send the count round for ever.
    thread_local std::vector<juce::Uuid> path;

    const auto uuid = item.isNull() ? juce::Uuid::null() : item.getUuid();

    if ((int)path.size() >= maxChildInfoDepth || std::find (path.begin(), path.end(), uuid) != path.end())
        return true;

    path.push_back (uuid);
    const auto children =
        item.isNull() ? std::vector<CloudItem>() : item.getChildren (CloudItem::foldersOnly);
    bool complete = true;

    if (!children.empty())
    {
        // A long count commits folder by folder, so that readers and a crash see finished folders.
        cacheDb.endTransaction();
        cacheDb.beginTransaction();
    }

    for (auto& child : children)
    {
        if (threadShouldExit())
        {
            complete = false;
            break;
        }

        TagCounts childTags;
        int childFiles = 0;

        if (!recountBelow (child, childTags, childFiles))
        {
            complete = false;
            break;
        }

        for (auto& [tag, count] : childTags)
            tags[tag] += count;

        files += childFiles;
    }

    path.pop_back();

    if (!complete)
        return false;

    if (!item.isNull())
    {
        auto* direct =
            database.getDb().prepare ("SELECT TagIdMap.taguuid, count(*) FROM CLOUDITEMS "
                                      "JOIN AssignedTags ON AssignedTags.itemrowId = CLOUDITEMS.rowid "
                                      "JOIN TagIdMap ON TagIdMap.tagId = AssignedTags.tagId "
                                      "WHERE CLOUDITEMS.parentuuid = :parentuuid GROUP BY TagIdMap.taguuid");
        StatementResetter resetter (direct);
        direct->bindUuid (1, uuid);

        while (direct->step() && !direct->done)
            tags[direct->getUuid (0)] += direct->getInt (1);

        if (item.isDirectory())
            files += (int)item.getFileCount();
    }

    setChildCount (uuid, files);
    setTagCounts (uuid, tags);

    if (notifier != nullptr)
        notifier->itemChanged (uuid, tagFiguresChanged);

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
    if (item.isNull())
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
    if (item.isNull())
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
void SqlChildInfoCache::setChildCount (const juce::Uuid& folder, int count)
{
    auto* statement = cacheDb.prepare (
        "INSERT OR REPLACE INTO childCountTable (fileuuid, count) VALUES (:fileuuid, :count)");
    StatementResetter resetter (statement);
    statement->bindUuid (1, folder);
    statement->bindInt (2, count);
    runChildInfoStatement (statement);
    dirty = true;
}

void SqlChildInfoCache::setTagCounts (const juce::Uuid& folder, const TagCounts& counts)
{
    {
        auto* remove = cacheDb.prepare ("DELETE FROM tagTable WHERE fileuuid = :uuid");
        StatementResetter resetter (remove);
        remove->bindUuid (1, folder);
        runChildInfoStatement (remove);
    }

    auto* insert = cacheDb.prepare ("INSERT INTO tagTable (fileuuid, taguuid, count) VALUES (?, ?, ?)");

    for (auto& [tag, count] : counts)
    {
        StatementResetter resetter (insert);
        insert->bindUuid (1, folder);
        insert->bindUuid (2, tag);
        insert->bindInt (3, count);
        runChildInfoStatement (insert);
    }

    dirty = true;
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
