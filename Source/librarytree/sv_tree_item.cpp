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

#include <algorithm>
#include <unordered_set>

SvTreeItem::SvTreeItem (const CloudItem& itemToShow, void* contextToPass, SvTreeItemHost& treeToUse)
    : item (itemToShow), context (contextToPass), tree (treeToUse), header (&treeToUse.getTableHeader())
{
    if (item.isDirectory())
        header->addListener (this);

    if (auto* database = item.getDatabase())
        if (auto* notifier = database->getNotifier())
        {
            setItemUuid (item.getUuid());
            notifier->addItemListener (*this);
        }
}

SvTreeItem::~SvTreeItem()
{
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
    refreshSubItems (false);

    if (!isNowOpen)
        return;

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

        const auto file = downloaded.getFile();

        if (file.existsAsFile())
            self->tree.openSessionFile (file);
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

bool SvTreeItem::isRootOfView() const
{
    auto* view = getOwnerView();
    return view != nullptr && view->getRootItem() == this;
}

bool SvTreeItem::isSmallPack (const juce::Uuid& uuid) const
{
    auto* database = item.getDatabase();
    return database != nullptr && database->getChildInfo().getChildCount (uuid) < smallPackFileCount;
}

std::vector<CloudItemRow> SvTreeItem::readChildRows (const CloudItem& folder, bool foldersOnly, bool includeHidden)
{
    std::vector<CloudItemRow> rows;
    auto* database = folder.getDatabase();

    if (database == nullptr || !folder.isDirectory())
        return rows;

    juce::String sql ("SELECT name, bpm, parentuuid, isDirectory, syncFlag, rowid, itemuuid FROM CLOUDITEMS "
                      "WHERE parentuuid=?");

    if (foldersOnly)
        sql << " AND isDirectory=1";

    if (!includeHidden)
        sql << " AND NOT syncflag&" << juce::String ((juce::int64)CloudItemFlags::hiddenMask);

    auto* query = database->getDb().prepare (sql);
    StatementResetter resetter (query);
    query->bindUuid (1, folder.getUuid());

    while (query->step() && !query->done)
    {
        CloudItemRow row;
        row.name = query->getText (0);
        row.bpm = query->getText (1).getDoubleValue(); // old rows may hold the tempo as text
        row.parentUuid = query->getUuid (2);
        row.isDirectory = query->getInt (3) == 1;
        row.syncFlags = (juce::uint64)query->getInt64 (4);
        row.rowId = query->getInt64 (5);
        row.uuid = query->getUuid (6);
        rows.push_back (std::move (row));
    }

    return rows;
}

void SvTreeItem::refreshSubItems (bool recursive)
{
    auto* view = getOwnerView();

    if (!isOpen())
    {
        if (getNumSubItems() > 0)
        {
            clearSubItems();

            if (view != nullptr)
                view->markDirtyAndRepaint();
        }

        return;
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
}

void SvTreeItem::sortSubItems (bool recursive)
{
    TreeItemSorter sorter (tree, sortDirection, sortColumn);
    sorter.readKeysOfChildren (item);
    reorderSubItems ([&sorter] (std::vector<FastTreeViewItem*>& list) { sorter.sortItems (list); });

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
