#include "sv_tree_item.h"

#include "sv_tree_item_components.h"
#include "sv_tree_item_sorter.h"

#include <api/sv_api.h>
#include <browser/sv_items_background_operation.h>
#include <database/local_sample_database.h>
#include <database/sv_child_info_cache.h>
#include <database/z_sqlite.h>
#include <foundation/sv_thread_pool.h>
#include <sync/z_threaded_downloader.h>
#include <usercontent/sv_uc_queue.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <unordered_set>
#include <utility>

SvTreeItem::SvTreeItem (const CloudItem& itemToShow, void* contextToPass, SvTreeItemHost& treeToUse)
    : item (itemToShow), context (contextToPass), tree (treeToUse), header (&treeToUse.getTableHeader())
{
    if (item.isDirectory())
        header->addListener (this);

    if (auto* database = item.getDatabase())
        if (auto* databaseNotifier = database->getNotifier())
        {
            setItemUuid (item.getUuid());
            databaseNotifier->addItemListener (*this);
        }
}

SvTreeItem::~SvTreeItem()
{
    // A load's first step may still read keys through the tree (product titles): wait for it
    // (it looks at its exit flag every few hundred rows).
    if (loadGeneration > 0)
    {
        cancelBackgroundLoad();

        if (auto* pool = tree.getServices().threadPool)
            pool->removeJobsForOwner<SvTreeItem> (this);
    }

    if (item.isDirectory())
        header->removeListener (this);

    inlineEditor.reset();
    // The notifier registration ends with the CloudItemListener base; the sub-items go with
    // the FastTreeViewItem base.
}

//==============================================================================
bool SvTreeItem::mightContainSubItems()
{
    if (!item.isDirectory())
        return false;

    if (!tree.isDoublePaneView())
        return true;

    if (hasSubFolders >= 0)
        return hasSubFolders == 1;

    auto* database = item.getDatabase();

    if (database == nullptr)
        return false;

    auto* query = database->getDb().prepare ("SELECT rowId FROM CLOUDITEMS WHERE parentuuid=? AND isDirectory=1");
    StatementResetter resetter (query);
    query->bindUuid (1, item.getUuid());
    hasSubFolders = query->step() && !query->done ? 1 : 0;
    return hasSubFolders == 1;
}

juce::String SvTreeItem::getUniqueName() const
{
    const auto uuid = item.isNull() ? juce::Uuid::null() : item.getUuid();
    return juce::String::toHexString (uuid.getRawData(), 16, 0).toLowerCase();
}

int SvTreeItem::getItemWidth() const
{
    return tree.isDoublePaneView() ? -1 : tree.getTotalColumnWidth();
}

int SvTreeItem::getItemHeight() const
{
    return tree.isDoublePaneView() ? tree.getDoublePaneRowHeight() : plainRowHeight;
}

std::unique_ptr<juce::Component> SvTreeItem::createItemComponent()
{
    item.refresh();

    if (tree.isDoublePaneView())
        return std::make_unique<SvTreeItemComponentMinimal> (this, tree, item);

    return std::make_unique<SvTreeItemComponent> (this, tree, item);
}

void SvTreeItem::itemClicked (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        tree.showItemMenu (*this, e);
}

void SvTreeItem::itemSelectionChanged (bool isNowSelected)
{
    tree.treeItemSelectionChanged (*this, isNowSelected);
}

//==============================================================================
void SvTreeItem::itemOpennessChanged (bool isNowOpen)
{
    // A large folder takes the steps of an opening when its last rows are in.
    if (isNowOpen && load == nullptr && getNumSubItems() == 0 && shouldLoadInBackground())
    {
        startBackgroundLoad();
        openedStepsAfterLoad = true;
        return;
    }

    refreshSubItems (false);

    if (isNowOpen)
        openedWithSubItems();
}

void SvTreeItem::openedWithSubItems()
{
    if (getNumSubItems() == 1)
        if (auto* only = dynamic_cast<SvTreeItem*> (getSubItem (0)); only != nullptr && only->mightContainSubItems())
            only->setOpen (true);

    if (item.isUserContent() && item.isShown())
        queueFilesForAnalysis();
}

std::vector<juce::Uuid> SvTreeItem::findFilesAwaitingAnalysis (const CloudItem& folder)
{
    std::vector<juce::Uuid> found;
    auto* database = folder.getDatabase();

    if (database == nullptr || !folder.isDirectory())
        return found;

    auto* query = database->getDb().prepare ("SELECT itemuuid FROM CLOUDITEMS WHERE parentuuid=? AND isDirectory=0"
                                             " AND (syncFlag & ?) != 0");
    StatementResetter resetter (query);
    query->bindUuid (1, folder.getUuid());
    query->bindInt64 (2, (juce::int64)CloudItemFlags::analysisMask());

    while (query->step() && !query->done)
        found.push_back (query->getUuid (0));

    return found;
}

void SvTreeItem::queueFilesForAnalysis()
{
    const auto& services = tree.getServices();

    if (tree.getUserContentQueue() == nullptr || services.threadPool == nullptr)
        return;

    auto folder = item;
    SvTreeItemHost* host = &tree;

    // The query runs on a pool thread; the hand-over waits for the message thread, where the
    // item (and with it the tree and its queue) is known to be alive.
    services.threadPool->addJob (std::make_unique<SvThreadPool::LambdaJob<SvTreeItem, std::vector<juce::Uuid>>> (
        *services.threadPool, this, "tree analysis hand-over",
        [folder] { return findFilesAwaitingAnalysis (folder); },
        [host, folder] (std::vector<juce::Uuid> uuids)
        {
            auto* queue = host->getUserContentQueue();
            auto* database = folder.getDatabase();

            if (queue == nullptr || database == nullptr)
                return;

            for (const auto& uuid : uuids)
                queue->queueForAnalysis (CloudItem::forUuid (database, uuid));
        }));
}

//==============================================================================
void SvTreeItem::itemDoubleClicked (const juce::MouseEvent&)
{
    if (item.getFileExtension() == "svsession")
    {
        openSessionDocument();
        return;
    }

    if (mightContainSubItems())
        setOpen (!isOpen());
}

void SvTreeItem::openSessionDocument()
{
    const auto file = item.getFile();

    if (file != juce::File() && file.existsAsFile())
    {
        if (tree.openSessionFile != nullptr)
            tree.openSessionFile (file);

        return;
    }

    const auto& services = tree.getServices();

    if (services.itemOperations == nullptr || services.apiClient == nullptr)
        return;

    auto* api = services.apiClient;
    SvItemsBackgroundOperation::Callbacks callbacks;
    callbacks.perItem = [api] (CloudItem* entry)
    {
        if (entry != nullptr)
            NonThreadedDownloadTask (*api).download (*entry);
    };

    // The completion runs on the message thread only while the operation's manager (and with
    // it the page and its tree) exists; the item itself may be gone by then.
    juce::WeakReference<SvTreeItem> self (this);
    auto downloaded = item;
    callbacks.onComplete = [self, downloaded]
    {
        if (self == nullptr || self->tree.openSessionFile == nullptr)
            return;

        const auto sessionFile = downloaded.getFile();

        if (sessionFile.existsAsFile())
            self->tree.openSessionFile (sessionFile);
    };

    services.itemOperations->startOperation (std::move (callbacks),
                                             SvItemsBackgroundOperation::callerFlag | SvItemsBackgroundOperation::noTransaction,
                                             {item}, 1);
}

//==============================================================================
void SvTreeItem::cloudItemChanged (int flags)
{
    if ((flags & 2) == 0)
        return;

    hasSubFolders = -1;
    refreshSubItems (false);

    if (isSelected() && tree.isDoublePaneView())
        tree.startResultsRefreshTimer (1000 * tree.getResultsPaneRetryCount() + 2000);
}

//==============================================================================
struct SvTreeItem::LargeFolderLoad
{
    CloudItem folder;
    bool foldersOnly = false, includeHidden = false;
    size_t firstCount = 0;
    int generation = 0;
    std::unique_ptr<TreeItemSorter> sorter;

    // Filled by the pool jobs, one at a time, and read on the message thread after each
    // delivery: the children's rows and entries (one per uuid, in the query's order; the first
    // job makes only the entries that may be on the first screen, the second the rest), and
    // their indexes in the final order, the first firstCount from the first job and the rest
    // appended by the second.
    std::vector<CloudItemRow> rows;
    std::vector<CloudItem> entries;
    std::vector<size_t> order;
    bool interrupted = false;

    // The rows are read in ranges of row ids by the first jobs together, each taking the next
    // range until none is left; the job that reads the last one goes on with the first screen.
    // With one pool thread free, one job reads them all. A tag column's assignments are read as
    // one more piece beside the ranges (nextRange and rangesRead count the pieces).
    static constexpr int numRanges = 4;
    std::once_flag rangesFound;
    std::array<juce::int64, numRanges + 1> rangeStarts{};
    std::array<std::vector<CloudItemRow>, numRanges> rangeRows;
    std::array<std::vector<double>, numRanges> rangeTempos; // the stored tempo of each row read
    std::atomic<int> nextRange{0}, rangesRead{0};
    std::atomic<bool> readingStopped{false};

    // Whether a tag column's assignments are one of the pieces, settled before the jobs start.
    // The reading jobs never look at the sorter to find out: it passes to the job that goes on
    // with the rows and the step after that frees it, and the other reading job may start only
    // then (on a loaded machine, or queued behind other work) and find nothing left to read.
    bool readsTagsWithRows = false;

    size_t appended = 0; // how many of order are sub-items by now; message thread
};

/** A uuid listed twice gets one row, its first (and the tempo beside it, when tempos were read).
    The rows' places go into an open-addressed table by a hash of their uuids: a hundred
    thousand inserts into a node-based set, or one sort of them, cost several times as much.
*/
static void keepFirstOfEachUuid (std::vector<CloudItemRow>& rows, std::vector<double>& tempos)
{
    if (rows.size() < 2)
        return;

    // Both halves of the uuid are mixed: a uuid's bytes need not be random (some sources count
    // in a part of them).
    const auto hashOf = [&rows] (size_t i)
    {
        std::uint64_t halves[2] = {};
        std::memcpy (halves, rows[i].uuid.getRawData(), sizeof (halves));
        auto mixed = (halves[0] ^ (halves[1] * 0xc2b2ae3d27d4eb4full)) * 0x9e3779b97f4a7c15ull;
        return mixed ^ (mixed >> 29);
    };

    // At most half full, so that a probe ends after a few slots.
    size_t numSlots = 16;

    while (numSlots < 2 * rows.size())
        numSlots *= 2;

    constexpr auto empty = std::numeric_limits<size_t>::max();
    std::vector<size_t> slots (numSlots, empty);
    std::vector<bool> repeated (rows.size(), false);
    bool anyRepeated = false;

    for (size_t i = 0; i < rows.size(); ++i)
    {
        for (auto slot = (size_t)hashOf (i) & (numSlots - 1);; slot = (slot + 1) & (numSlots - 1))
        {
            if (slots[slot] == empty)
            {
                slots[slot] = i;
                break;
            }

            if (rows[slots[slot]].uuid == rows[i].uuid)
            {
                repeated[i] = anyRepeated = true;
                break;
            }
        }
    }

    if (!anyRepeated)
        return;

    const auto withTempos = tempos.size() == rows.size();
    size_t kept = 0;

    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (repeated[i])
            continue;

        if (kept != i)
        {
            rows[kept] = std::move (rows[i]);

            if (withTempos)
                tempos[kept] = tempos[i];
        }

        ++kept;
    }

    rows.resize (kept);

    if (withTempos)
        tempos.resize (kept);
}

/** One step of a large folder's load on a pool thread: the first reads the rows and places the
    first screen of them, the second sorts the rest.
*/
class SvTreeItem::LargeFolderJob : public SvThreadPool::Job<SvTreeItem, SvTreeItem>
{
public:
    LargeFolderJob (SvThreadPool& poolToUse, SvTreeItem& item, std::shared_ptr<LargeFolderLoad> loadToFill, bool first)
        : SvThreadPool::Job<SvTreeItem, SvTreeItem> (poolToUse, &item, "tree large folder load"),
          work (std::move (loadToFill)), firstStep (first)
    {
    }

    JobStatus run() override
    {
        auto& l = *work;
        const auto stop = [this] { return shouldExit(); };

        if (firstStep)
        {
            if (!readRanges())
                return jobHasFinished; // another job goes on with the rows

            placesFirstScreen = true;
            std::vector<CloudItemRow> rows;
            std::vector<double> tempos;
            size_t numRows = 0;

            for (const auto& range : l.rangeRows)
                numRows += range.size();

            rows.reserve (numRows);
            tempos.reserve (numRows);

            for (size_t r = 0; r < l.rangeRows.size(); ++r)
            {
                std::move (l.rangeRows[r].begin(), l.rangeRows[r].end(), std::back_inserter (rows));
                tempos.insert (tempos.end(), l.rangeTempos[r].begin(), l.rangeTempos[r].end());
                l.rangeRows[r] = {};
                l.rangeTempos[r] = {};
            }

            l.interrupted = l.interrupted || l.readingStopped.load();
            keepFirstOfEachUuid (rows, tempos);

            // Only the entries that may reach the first screen are made now; the second step
            // makes the others while the first screen shows.
            l.sorter->readKeysOfRows (l.folder, rows, std::move (tempos));
            const auto candidates = l.sorter->findCandidates (rows, l.folder.getUuid(), l.firstCount);
            l.entries.resize (rows.size());

            for (auto index : candidates)
                l.entries[index] = CloudItem::fromRowRecord (l.folder.getDatabase(), rows[index]);

            l.order = l.sorter->placeFirstOf (l.entries, candidates, l.firstCount, stop);
            l.interrupted = l.interrupted || l.order.size() != std::min (l.firstCount, l.entries.size());
            l.rows = std::move (rows);
        }
        else
        {
            for (size_t i = 0; i < l.entries.size() && !shouldExit(); ++i)
                if (l.entries[i].isNull())
                    l.entries[i] = CloudItem::fromRowRecord (l.folder.getDatabase(), l.rows[i]);

            l.rows = {};

            if (!shouldExit())
                l.sorter->placeRest (l.entries, l.order);

            // The records are not needed any more: freeing a hundred thousand of them is work
            // the message thread need not do.
            l.sorter.reset();
            l.interrupted = l.interrupted || l.order.size() != l.entries.size();
        }

        // A step cut short is still delivered while the item lives; it must not show a part. A
        // job told to stop has been dropped by its item, and one whose item has gone stays
        // listed in the pool undelivered, so it lets go of the rows here.
        l.interrupted = l.interrupted || shouldExit();

        if (shouldExit())
        {
            l.entries = {};
            l.rows = {};
            l.order = {};
            l.sorter.reset();
        }

        return jobHasFinished;
    }

    void finished (SvTreeItem& liveItem) override
    {
        if (!firstStep)
            liveItem.remainingRowsArrived (*work);
        else if (placesFirstScreen)
            liveItem.firstRowsArrived (*work);
    }

private:
    /** Reads ranges of the folder's rows until none is left; true for the job that finished
        the last range, which then has them all.
    */
    bool readRanges()
    {
        auto& l = *work;
        const auto stop = [this] { return shouldExit(); };

        // The row ids the folder's rows span, split evenly; the index on the parent answers
        // both ends at once.
        std::call_once (
            l.rangesFound,
            [&]
            {
                juce::int64 first = 0, last = -1;

                if (auto* database = l.folder.getDatabase())
                {
                    auto* query = database->getDb().prepare (
                        "SELECT (SELECT rowid FROM CLOUDITEMS WHERE parentuuid=?1 ORDER BY rowid LIMIT 1),"
                        " (SELECT rowid FROM CLOUDITEMS WHERE parentuuid=?1 ORDER BY rowid DESC LIMIT 1)");
                    StatementResetter resetter (query);
                    query->bindUuid (1, l.folder.getUuid());

                    if (query->step() && !query->done && !query->isNull (0))
                    {
                        first = query->getInt64 (0);
                        last = query->getInt64 (1);
                    }
                }

                const auto span = last - first + 1;

                for (int i = 0; i <= LargeFolderLoad::numRanges; ++i)
                    l.rangeStarts[(size_t)i] = first + (span > 0 ? span / LargeFolderLoad::numRanges * i : 0);

                l.rangeStarts[(size_t)LargeFolderLoad::numRanges] = last + 1;
            });

        // A tag column's assignments of files are one more piece of the reading, first, so that
        // they are read while the rows are.
        const auto withTags = l.readsTagsWithRows;
        const auto numPieces = LargeFolderLoad::numRanges + (withTags ? 1 : 0);

        for (;;)
        {
            const auto piece = l.nextRange.fetch_add (1);

            if (piece >= numPieces)
                return false;

            const auto range = withTags ? piece - 1 : piece;

            if (shouldExit())
                l.readingStopped = true;
            else if (range < 0)
            {
                if (auto* database = l.folder.getDatabase())
                    l.sorter->readTagsOfRowIds (*database, l.rangeStarts.front(), l.rangeStarts.back() - 1);
            }
            else
            {
                l.rangeRows[(size_t)range] = readChildRows (
                    l.folder, l.foldersOnly, l.includeHidden, stop, l.rangeStarts[(size_t)range],
                    l.rangeStarts[(size_t)range + 1], &l.rangeTempos[(size_t)range]);
            }

            if (shouldExit())
                l.readingStopped = true;

            if (l.rangesRead.fetch_add (1) + 1 == numPieces)
                return true;
        }
    }

    const std::shared_ptr<LargeFolderLoad> work;
    const bool firstStep;
    bool placesFirstScreen = false;
};

bool SvTreeItem::shouldLoadInBackground()
{
    auto* database = item.getDatabase();

    // The view's root is opened by the code that builds the tree, which reads its rows at once.
    if (database == nullptr || !item.isDirectory() || tree.getServices().threadPool == nullptr
        || tree.isFilteringChildren() || isRootOfView())
        return false;

    // The count cache's figure (files anywhere below) rules out most folders without a query;
    // only a folder that may be large has its own rows counted, which an index answers.
    const auto threshold = tree.getBackgroundLoadThreshold();

    // While they are being counted the figures say nothing, and the rows are counted.
    if (database->getChildInfo().isReady() && database->getChildInfo().getChildCount (item) < threshold)
        return false;

    if (threshold <= 0)
        return true;

    // Whether a threshold-th row exists: the index is read up to it rather than to the end.
    auto* query = database->getDb().prepare (
        tree.isDoublePaneView()
            ? "SELECT EXISTS (SELECT 1 FROM CLOUDITEMS WHERE parentuuid=? AND isDirectory=1 LIMIT 1 OFFSET ?)"
            : "SELECT EXISTS (SELECT 1 FROM CLOUDITEMS WHERE parentuuid=? LIMIT 1 OFFSET ?)");
    StatementResetter resetter (query);
    query->bindUuid (1, item.getUuid());
    query->bindInt64 (2, (juce::int64)threshold - 1);
    return query->step() && !query->done && query->getInt64 (0) != 0;
}

void SvTreeItem::startBackgroundLoad()
{
    auto* pool = tree.getServices().threadPool;
    bool showHidden = false;

    if (auto* options = tree.getServices().appOptions)
        showHidden = (bool)options->getValue (SettingsKeys::show_hidden_items_in_library);

    // Two screens of rows, so that a scroll right after the first paint still finds rows.
    const auto rowHeight = juce::jmax (1, getItemHeight());
    const auto viewHeight = getOwnerView() != nullptr ? getOwnerView()->getHeight() : 0;

    load = std::make_shared<LargeFolderLoad>();
    load->folder = item;
    load->foldersOnly = tree.isDoublePaneView();
    load->includeHidden = showHidden;
    load->firstCount = (size_t)juce::jmax (200, 2 * (viewHeight / rowHeight + 1));
    load->generation = ++loadGeneration;
    load->sorter = std::make_unique<TreeItemSorter> (tree, sortDirection, sortColumn);
    load->readsTagsWithRows = !load->foldersOnly && load->sorter->readsTagsOfRowIds();
    refreshAfterLoad = recursiveRefreshAfterLoad = sortAfterLoad = false;

    // Two jobs read the rows together when both pool threads are free.
    pool->addJob (std::make_unique<LargeFolderJob> (*pool, *this, load, true));
    pool->addJob (std::make_unique<LargeFolderJob> (*pool, *this, load, true));
}

void SvTreeItem::firstRowsArrived (LargeFolderLoad& arrived)
{
    if (load.get() != &arrived || arrived.generation != loadGeneration)
        return; // a dropped load

    if (arrived.interrupted)
    {
        cancelBackgroundLoad();
        return;
    }

    const auto first = arrived.order.size();
    appendRows (arrived, 0, first);

    if (first == arrived.entries.size())
    {
        finishBackgroundLoad();
        return;
    }

    auto* pool = tree.getServices().threadPool;
    jassert (pool != nullptr);
    pool->addJob (std::make_unique<LargeFolderJob> (*pool, *this, load, false));
}

void SvTreeItem::remainingRowsArrived (LargeFolderLoad& arrived)
{
    if (load.get() != &arrived || arrived.generation != loadGeneration)
        return;

    if (arrived.interrupted)
    {
        cancelBackgroundLoad();
        return;
    }

    appendNextSlice (arrived.generation);
}

void SvTreeItem::appendNextSlice (int generation)
{
    if (load == nullptr || generation != loadGeneration)
        return;

    const auto end = juce::jmin (load->order.size(), load->appended + (size_t)rowsPerSlice);
    appendRows (*load, load->appended, end);

    if (load->appended < load->order.size())
        slices.callOnMessageThread ([this, generation] { appendNextSlice (generation); });
    else
        finishBackgroundLoad();
}

void SvTreeItem::appendRows (const LargeFolderLoad& source, size_t begin, size_t end)
{
    std::vector<FastTreeViewItem*> newItems;
    newItems.reserve (end - begin);

    for (auto i = begin; i < end; ++i)
        newItems.push_back (new SvTreeItem (source.entries[source.order[i]], context, tree));

    load->appended = end;

    // The rows come in their final order and after every row already there.
    mergeSubItems (std::move (newItems), [] (FastTreeViewItem*, FastTreeViewItem*) { return 1; });
}

void SvTreeItem::finishBackgroundLoad()
{
    load.reset();
    const auto refresh = refreshAfterLoad, recursive = recursiveRefreshAfterLoad, sort = sortAfterLoad,
               opened = std::exchange (openedStepsAfterLoad, false);
    refreshAfterLoad = recursiveRefreshAfterLoad = sortAfterLoad = false;

    if (refresh)
        refreshSubItems (recursive);

    if (sort)
        sortSubItems (false);

    if (opened && isOpen())
        openedWithSubItems();

    if (auto* view = getOwnerView())
        view->markDirtyAndRepaint();
}

void SvTreeItem::cancelBackgroundLoad()
{
    if (load == nullptr)
        return;

    // The pool job stops at its next look at shouldExit(); its delivery finds another generation.
    ++loadGeneration;
    load.reset();
    refreshAfterLoad = recursiveRefreshAfterLoad = sortAfterLoad = false;

    if (auto* pool = tree.getServices().threadPool)
        pool->signalJobsForOwnerShouldExit<SvTreeItem> (this);
}

void SvTreeItem::ensureSubItemsLoaded()
{
    if (load == nullptr)
        return;

    // The rows shown are the first of the final order, so the synchronous refresh keeps them
    // where they are and merges the others in after them; it also ends the opening.
    const auto refresh = refreshAfterLoad, sort = sortAfterLoad, recursive = recursiveRefreshAfterLoad;
    cancelBackgroundLoad();
    refreshSubItems (recursive && refresh);

    if (sort)
        sortSubItems (false);
}

bool SvTreeItem::isRootOfView() const
{
    auto* view = getOwnerView();
    return view != nullptr && view->getRootItem() == this;
}

bool SvTreeItem::isSmallPack (const juce::Uuid& uuid) const
{
    // Until the figures are counted every pack would look empty: none is hidden before then.
    auto* database = item.getDatabase();
    return database != nullptr && database->getChildInfo().isReady() &&
           database->getChildInfo().getChildCount (uuid) < smallPackFileCount;
}

std::vector<CloudItemRow> SvTreeItem::readChildRows (const CloudItem& folder, bool foldersOnly,
                                                     bool includeHidden,
                                                     const std::function<bool()>& shouldStop,
                                                     juce::int64 firstRowId, juce::int64 endRowId,
                                                     std::vector<double>* storedTempos)
{
    std::vector<CloudItemRow> rows;
    auto* database = folder.getDatabase();

    if (database == nullptr || !folder.isDirectory())
        return rows;

    // Every row found has the folder's uuid as its parent, so that column is not read back.
    juce::String sql ("SELECT name, bpm, isDirectory, syncFlag, rowid, itemuuid FROM CLOUDITEMS "
                      "WHERE parentuuid=?");

    if (foldersOnly)
        sql << " AND isDirectory=1";

    if (!includeHidden)
        sql << " AND NOT syncflag&" << juce::String ((juce::int64)CloudItemFlags::hiddenMask);

    const auto inRange = firstRowId != std::numeric_limits<juce::int64>::min() ||
                         endRowId != std::numeric_limits<juce::int64>::max();

    if (inRange)
        sql << " AND rowid>=? AND rowid<?";

    auto* query = database->getDb().prepare (sql);
    StatementResetter resetter (query);
    const auto parent = folder.getUuid();
    query->bindUuid (1, parent);

    if (inRange)
    {
        query->bindInt64 (2, firstRowId);
        query->bindInt64 (3, endRowId);
    }
    auto* statement = query->getHandle();

    while (query->step() && !query->done)
    {
        if ((rows.size() & 1023) == 1023 && shouldStop != nullptr && shouldStop())
            break;

        if (rows.size() == rows.capacity())
            rows.reserve (juce::jmax ((size_t)1024, 2 * rows.size()));

        if (storedTempos != nullptr)
            storedTempos->push_back (sqlite3_column_double (statement, 1));

        auto& row = rows.emplace_back();
        row.name = query->getText (0);

        // Old rows may hold the tempo as text: every value is read as its text is, but an
        // integer, a whole number below 10^15 (whose text, of 15 digits at most, reads back as
        // the same number) and an empty value need no text made.
        switch (sqlite3_column_type (statement, 1))
        {
            case SQLITE_INTEGER:
                row.bpm = (double)sqlite3_column_int64 (statement, 1);
                break;
            case SQLITE_NULL:
                row.bpm = 0.0;
                break;
            case SQLITE_FLOAT:
                if (const auto value = sqlite3_column_double (statement, 1);
                    value != 0.0 && std::abs (value) < 1.0e15 && value == std::floor (value))
                {
                    row.bpm = value;
                    break;
                }
                [[fallthrough]];
            default:
            {
                const auto* text = reinterpret_cast<const char*> (sqlite3_column_text (statement, 1));
                row.bpm = text != nullptr
                              ? juce::CharacterFunctions::getDoubleValue (juce::CharPointer_UTF8 (text))
                              : 0.0;
                break;
            }
        }

        row.parentUuid = parent;
        row.isDirectory = query->getInt (2) == 1;
        row.syncFlags = (juce::uint64)query->getInt64 (3);
        row.rowId = query->getInt64 (4);
        row.uuid = query->getUuid (5);
    }

    return rows;
}

void SvTreeItem::refreshSubItems (bool recursive)
{
    auto* view = getOwnerView();

    if (!isOpen())
    {
        cancelBackgroundLoad();
        openedStepsAfterLoad = false;

        if (getNumSubItems() > 0)
        {
            clearSubItems();

            if (view != nullptr)
                view->markDirtyAndRepaint();
        }

        return;
    }

    if (load != nullptr)
    {
        // A filter makes the rows being read the wrong ones; anything else waits for the load,
        // which reads the folder as it is now and then compares it again.
        if (!tree.isFilteringChildren())
        {
            refreshAfterLoad = true;
            recursiveRefreshAfterLoad = recursiveRefreshAfterLoad || recursive;
            return;
        }

        cancelBackgroundLoad();
        clearSubItems();
    }

    bool showHidden = false;

    if (auto* options = tree.getServices().appOptions)
        showHidden = (bool)options->getValue (SettingsKeys::show_hidden_items_in_library);

    // One query gives the rows the new items are built from: loading each child by its uuid
    // would cost a statement per child of a folder that may hold a hundred thousand.
    const auto childRows = readChildRows (item, tree.isDoublePaneView(), showHidden);
    std::vector<juce::Uuid> childUuids;
    childUuids.reserve (childRows.size());

    for (const auto& row : childRows)
        childUuids.push_back (row.uuid);

    tree.filterChildUuids (childUuids);

    // Without a filter the uuids are still those of the rows, one for one; only a list the
    // filter changed needs the rows found by uuid.
    const auto listIsRows = childUuids.size() == childRows.size()
                            && std::equal (childUuids.begin(), childUuids.end(), childRows.begin(),
                                           [] (const juce::Uuid& uuid, const CloudItemRow& row) { return uuid == row.uuid; });
    std::unordered_map<juce::Uuid, size_t, TreeItemSortKeys::UuidKeyHash> rowOf;

    if (!listIsRows)
    {
        rowOf.reserve (childRows.size());

        for (size_t i = 0; i < childRows.size(); ++i)
            rowOf.emplace (childRows[i].uuid, i);
    }

    const auto hideSmallPacks = tree.isHidingSmallPacks() && isRootOfView();
    std::unordered_set<juce::Uuid, TreeItemSortKeys::UuidKeyHash> wanted, kept;

    // A folder just opened has nothing to keep: the set of wanted uuids is only for comparing.
    if (getNumSubItems() > 0)
        wanted.insert (childUuids.begin(), childUuids.end());

    kept.reserve (childUuids.size());

    removeSubItemsIf ([&] (FastTreeViewItem& sub)
    {
        auto* child = dynamic_cast<SvTreeItem*> (&sub);

        if (child == nullptr)
            return true;

        const auto uuid = child->item.getUuid();

        if (wanted.count (uuid) == 0 || (hideSmallPacks && isSmallPack (uuid)) || !kept.insert (uuid).second)
            return true;

        return false;
    });

    std::vector<FastTreeViewItem*> newItems;

    for (size_t i = 0; i < childUuids.size(); ++i)
    {
        const auto& uuid = childUuids[i];

        if (hideSmallPacks && kept.count (uuid) == 0 && isSmallPack (uuid))
            continue;

        if (!kept.insert (uuid).second) // a uuid listed twice gets one row
            continue;

        const CloudItemRow* row = nullptr;

        if (listIsRows)
            row = &childRows[i];
        else if (const auto found = rowOf.find (uuid); found != rowOf.end())
            row = &childRows[found->second];

        const auto child = row != nullptr ? CloudItem::fromRowRecord (item.getDatabase(), *row)
                                          : CloudItem::forUuid (item.getDatabase(), uuid);
        newItems.push_back (new SvTreeItem (child, context, tree));
    }

    if (!newItems.empty())
    {
        // Sorting the new items once and merging them in costs n log n; inserting them one by
        // one would shift the list for each and grow with the square of a large folder.
        TreeItemSorter sorter (tree, sortDirection, sortColumn);
        sorter.readKeysOfChildren (item);
        sorter.sortItems (newItems);
        mergeSubItems (std::move (newItems),
                       [&sorter] (FastTreeViewItem* a, FastTreeViewItem* b) { return sorter.compareElements (a, b); });
    }

    if (recursive)
        for (int i = 0; i < getNumSubItems(); ++i)
            if (auto* child = dynamic_cast<SvTreeItem*> (getSubItem (i)))
                child->refreshSubItems (true);

    if (view != nullptr)
        view->markDirtyAndRepaint();

    // An opening whose background load gave way to this refresh ends here.
    if (std::exchange (openedStepsAfterLoad, false))
        openedWithSubItems();
}

void SvTreeItem::sortSubItems (bool recursive)
{
    // Rows still arriving keep the order they were read in, so shown rows do not move; the sort
    // follows the load.
    if (load != nullptr)
    {
        sortAfterLoad = true;
    }
    else
    {
        TreeItemSorter sorter (tree, sortDirection, sortColumn);
        sorter.readKeysOfChildren (item);
        reorderSubItems ([&sorter] (std::vector<FastTreeViewItem*>& list) { sorter.sortItems (list); });
    }

    if (recursive)
        for (int i = 0; i < getNumSubItems(); ++i)
            if (auto* child = dynamic_cast<SvTreeItem*> (getSubItem (i)); child != nullptr && child->isOpen())
                child->sortSubItems (true);
}

SvTreeItem* SvTreeItem::findChildByTitlePrefix (const juce::String& prefix) const
{
    const auto titles = tree.getProductTitleFunction();

    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* child = dynamic_cast<SvTreeItem*> (getSubItem (i)))
            if (child->item.getTitle (titles).startsWithIgnoreCase (prefix))
                return child;

    return nullptr;
}

void SvTreeItem::openAllRecursively()
{
    setOpen (true);
    ensureSubItemsLoaded();

    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* child = dynamic_cast<SvTreeItem*> (getSubItem (i)))
            child->openAllRecursively();
}

void SvTreeItem::closeAllRecursively()
{
    if (isOpen())
        setOpen (false);

    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* child = dynamic_cast<SvTreeItem*> (getSubItem (i)))
            child->closeAllRecursively();
}

//==============================================================================
void SvTreeItem::tableSortOrderChanged (juce::TableHeaderComponent* changedHeader)
{
    if (changedHeader == nullptr)
        return;

    const auto column = changedHeader->getSortColumnId();
    const auto direction = (column == 0 || changedHeader->isSortedForwards()) ? 1 : -1;

    if (column == sortColumn && direction == sortDirection)
        return;

    sortColumn = column;
    sortDirection = direction;

    // Rows ordered by the old column cannot be continued in the new order: load again.
    if (load != nullptr)
    {
        cancelBackgroundLoad();
        clearSubItems();

        if (shouldLoadInBackground())
            startBackgroundLoad();
        else
            refreshSubItems (false);

        return;
    }

    TreeItemSorter sorter (tree, sortDirection, sortColumn);
    sorter.readKeysOfChildren (item);
    reorderSubItems ([&sorter] (std::vector<FastTreeViewItem*>& list) { sorter.sortItems (list); });
}

void SvTreeItem::textEditorReturnKeyPressed (juce::TextEditor&)
{
    inlineEditor.reset();
}

void SvTreeItem::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    inlineEditor.reset();
}
