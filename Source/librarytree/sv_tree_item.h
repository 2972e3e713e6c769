#pragma once

#include "sv_tree_item_host.h"

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <ui/fast_tree_view.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <zel/zel_multi_async_updater.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

//==============================================================================
/**
    One entry of the library tree: a folder, pack, user-content root, cloud storage folder or
    file, shown as a row of a FastTreeView.

    An item reads its children from the library when it opens and deletes them when it closes,
    so the tree holds only what it shows. The sub-items follow the tree's header: the first
    sorted column and its direction (TreeItemSorter). When the entry's children change in the
    database (change kind 2), only the difference is applied: vanished sub-items go, the new ones
    are sorted once and merged in, and kept sub-items keep their open state and components.

    Opening a folder whose only child is a folder opens that one too, so a chain of single
    folders opens at once. Opening a shown user-content folder moves its files that still await
    analysis to the front of the user-content queue; they are found with one query on a worker.

    A folder with thousands of children opens in two steps (see refreshSubItems()): its rows are
    read and ordered on the tree's thread pool, the first screen of them is shown first, and the
    rest are appended in order; the steps of an opening above follow the last rows.

    Double-clicking a loop-editor session ("svsession") opens it in the editor through the
    tree's openSessionFile hook, downloading it first when it is not on disk.

    Message thread (a large folder's pool jobs touch only their own copy of what they read).
    Sub-item lists change under the view's node lock, because the view paints
    and hit-tests through them.
*/
class SvTreeItem : public CloudItemListener,
                   public FastTreeViewItem,
                   public juce::TextEditor::Listener,
                   public juce::TableHeaderComponent::Listener
{
public:
    /** Registers with the tree's header (folders only) and with the database's item notifier for
        the entry's uuid.
        @param item     the entry; may be the null item
        @param context  handed unchanged to every child item; not owned
        @param tree     the tree that shows the item; must outlive it
    */
    SvTreeItem (const CloudItem& item, void* context, SvTreeItemHost& tree);
    ~SvTreeItem() override;

    const CloudItem& getItem() const noexcept { return item; }
    void* getContext() const noexcept { return context; }
    SvTreeItemHost& getTree() const noexcept { return tree; }

    /** The header column id and direction (1 or -1) the sub-items are sorted by. */
    int getSortColumn() const noexcept { return sortColumn; }
    int getSortDirection() const noexcept { return sortDirection; }

    //==============================================================================
    /** Plain layout: a folder. Double-pane layout: a folder with at least one sub-folder, looked
        up once (painting asks for every row) and again after the item's children changed.
    */
    bool mightContainSubItems() override;

    /** The entry's uuid as 32 lower-case hexadecimal digits. */
    juce::String getUniqueName() const override;

    /** Reads or drops the children, opens a chain of single folders, queues unanalysed files. */
    void itemOpennessChanged (bool isNowOpen) override;

    /** Completes a load of a large folder that is still arriving: the rows not shown yet are read
        and merged in at once, and what was waiting for the end of the load runs.
    */
    void ensureSubItemsLoaded() override;

    /** True while a large folder's children are still arriving. */
    bool isLoadingSubItems() const noexcept { return load != nullptr; }

    /** -1 (full width) in the double-pane layout, else the header's visible width. */
    int getItemWidth() const override;

    /** The tree's row height in the double-pane layout, else 20. */
    int getItemHeight() const override;

    bool canBeSelected() const override { return true; }

    /** Reloads the entry's row, then makes the row component of the tree's layout. */
    std::unique_ptr<juce::Component> createItemComponent() override;

    /** The row component draws the row. */
    void paintItem (juce::Graphics&, int, int) override {}

    /** The right button asks the tree for the item's menu. */
    void itemClicked (const juce::MouseEvent& e) override;

    /** Opens a session file (downloading it first), otherwise toggles a folder. */
    void itemDoubleClicked (const juce::MouseEvent& e) override;

    void itemSelectionChanged (bool isNowSelected) override;

    //==============================================================================
    // Drag and drop (sv_tree_item_drag.cpp)

    /** The drag description of library entries dragged inside the application. */
    static constexpr const char* dragDescription = "cloudItemSelection";

    /** "cloudItemSelection". */
    juce::var getDragSourceDescription() override;

    /** A writable entry takes drags described "cloudItemSelection"; any item takes a drag
        whose source is a tree view.
    */
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details) override;

    /** Collects the dragged library entries and hands them to the tree with the target. */
    void itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex) override;

    /** Folders from disk anywhere; files only onto cloud storage and shown user-content folders. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;

    /** Hands the existing dropped paths (looked up in the library) to the tree with the target. */
    void filesDropped (const juce::StringArray& files, int insertIndex) override;

    /** The folder a drop onto this item goes into: the entry itself when a folder, else its
        parent folder.
    */
    CloudItem getDropTarget() const;

    /** The entries of the browser's selection that belong to the library, in order; the others
        are left out and logged.
    */
    std::vector<CloudItemDropEntry> getDraggedSelection() const;

    /** The user-content flag (0x100) or the cloud-storage flag (0x8000). */
    static bool isWritable (const CloudItem& entry);

    //==============================================================================
    /** Kind 2 (children changed) refreshes the sub-items, one level. */
    void cloudItemChanged (int flags) override;

    /** Brings the sub-items in line with the database: drops them all when closed; otherwise
        removes the vanished ones, merges the new ones in sorted order, and with recursive does
        the same for every sub-item.

        A folder just opened whose figure in the count cache reaches the tree's background load
        threshold (and that no filter narrows, and that is not a root hiding small packs) is
        loaded in two steps instead: a pool thread reads and orders its children, the first
        screen of them (the first max (200, 2 x visible rows) of the final order) is shown
        first, and the rest are appended in order, in slices of one message each, so rows once
        shown never move. A refresh asked for while that load runs is applied when it ends; a
        close, a new sort order or a filter drops it.
    */
    void refreshSubItems (bool recursive);

    /** Sorts the sub-items by the item's column and direction; with recursive, also those of
        every open sub-item.
    */
    void sortSubItems (bool recursive);

    /** The first sub-item whose display title begins with the text, case ignored; null for none. */
    SvTreeItem* findChildByTitlePrefix (const juce::String& prefix) const;

    /** Opens the item, loading its sub-items, and then every sub-item the same way. */
    void openAllRecursively();

    /** Closes the item when open, then every remaining sub-item the same way. */
    void closeAllRecursively();

    //==============================================================================
    /** Takes the header's first sorted column and direction; sorts one level when they changed. */
    void tableSortOrderChanged (juce::TableHeaderComponent* header) override;
    void tableColumnsChanged (juce::TableHeaderComponent*) override {}
    void tableColumnsResized (juce::TableHeaderComponent*) override {}

    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

    //==============================================================================
    /** Flag bit of entries hidden from the library unless "show_hidden_items_in_library" is on. */
    static constexpr juce::uint64 hiddenFlag = 131072;

    /** Packs below the root with fewer files are left out while the tree hides small packs. */
    static constexpr int smallPackFileCount = 6;

    /** The row height of the plain layout. */
    static constexpr int plainRowHeight = 20;

    /** The uuids of the files below a folder that still await analysis (one query). Any thread. */
    static std::vector<juce::Uuid> findFilesAwaitingAnalysis (const CloudItem& folder);

    /** The rows of a folder's children (only its folders when asked; hidden ones only when
        asked; only those with row ids from firstRowId up to but not including endRowId), read
        with one query, in the query's order. Any thread; shouldStop, when set, is asked now and
        then and ends the reading early (with the rows read so far) when true. storedTempos, when
        given, gets each row's tempo as the number SQLite makes of the stored value (an item's
        own tempo read), one per row, in the same order.
    */
    static std::vector<CloudItemRow>
    readChildRows (const CloudItem& folder, bool foldersOnly, bool includeHidden,
                   const std::function<bool()>& shouldStop = nullptr,
                   juce::int64 firstRowId = std::numeric_limits<juce::int64>::min(),
                   juce::int64 endRowId = std::numeric_limits<juce::int64>::max(),
                   std::vector<double>* storedTempos = nullptr);

    /** How many rows a message appends while a large folder's rows arrive. */
    static constexpr int rowsPerSlice = 5000;

private:
    struct LargeFolderLoad;
    class LargeFolderJob;

    bool shouldLoadInBackground();
    void startBackgroundLoad();
    void firstRowsArrived (LargeFolderLoad& arrived);
    void remainingRowsArrived (LargeFolderLoad& arrived);
    void appendNextSlice (int generation);
    void finishBackgroundLoad();
    void cancelBackgroundLoad();
    void appendRows (const LargeFolderLoad& source, size_t begin, size_t end);
    void openedWithSubItems();
    bool isRootOfView() const;
    bool isSmallPack (const juce::Uuid& uuid) const;
    void queueFilesForAnalysis();
    void openSessionDocument();

    CloudItem item;
    void* const context;
    SvTreeItemHost& tree;
    juce::TableHeaderComponent* const header;
    int sortDirection = 1, sortColumn = 1;
    std::unique_ptr<juce::TextEditor> inlineEditor;
    int hasSubFolders = -1; // -1 not looked up yet

    // A large folder's load: shared with its pool jobs; the generation tells a late delivery of
    // a dropped load from the current one.
    std::shared_ptr<LargeFolderLoad> load;
    int loadGeneration = 0;
    bool refreshAfterLoad = false, recursiveRefreshAfterLoad = false, sortAfterLoad = false, openedStepsAfterLoad = false;
    zel::MultiAsyncUpdater slices; // owned: deleting the item drops the slices not yet appended

    JUCE_DECLARE_WEAK_REFERENCEABLE (SvTreeItem)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvTreeItem)
};
