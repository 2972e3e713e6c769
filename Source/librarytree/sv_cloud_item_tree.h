#pragma once

#include "sv_tree_drops.h"
#include "sv_tree_item_host.h"
#include "sv_tree_menus.h"

#include <browser/mouse_drag_export_handler.h>
#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/sv_page_search_context.h>
#include <browser/sv_system_context.h>
#include <database/cloud_item.h>
#include <database/sv_child_info_cache.h>
#include <foundation/sv_message_manager.h>
#include <results/results_cell_renderer.h>
#include <results/results_table_header.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>
#include <ui/application_commands.h>
#include <ui/fast_tree_view.h>
#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class BackgroundSearch;
class LocalSampleDatabase;
class SvFilterResultsView;
class SvRenameUserContentFolderDialog;
class SvTreeItem;
class UserContentInterface;

//==============================================================================
/**
    The library tree of the library page: the whole local library (packs and their folders, the
    user's content roots, cloud storage, files) as a tree of SvTreeItem rows in a FastTreeView,
    under the column header of the results cell renderer, whose columns every row shows.

    The tree is a selection source of the browser. Item selection changes are coalesced: a burst
    of them (a shift-click over a range, a reveal) is published once, on the next turn of the
    message loop. A single selected file is recorded in the navigation history, unless the
    selection was made by a reveal given a non-zero reason; a one-row keyboard step also names
    the rows ahead so that their previews can be fetched early.

    Keys: cursor up and down step the selection (commands 7014 and 7015); letters typed on a row
    select the first sibling whose title begins with them (typeahead, forgotten after 1.5 s of
    silence). Other parts of the browser reveal an item by uuid with selectItem().

    In the double-pane layout (option "user_library_dual_view") the tree shows folders only, with
    a results pane beside it listing what the selected folders contain (ResultsColumn); the
    pane's selection is then the tree's selection, and a file asked for with selectItem() is
    selected in the pane once its folder's results are in.

    Message thread only.
*/
class CloudItemTree : public juce::Component,
                      public SvTreeItemHost,
                      public CloudItemSelectionProvider,
                      public ApplicationCommands,
                      private juce::AsyncUpdater,
                      private juce::TableHeaderComponent::Listener,
                      private SqlChildInfoCache::Listener,
                      private zel::AppOptions::Listener,
                      private svsdk::SearchQuery::Listener,
                      private svsdk::TagManager::Listener,
                      private juce::MultiTimer
{
public:
    class ResultsColumn;
    class VerticalResizeBar;
    class TreeSelectionProvider;

    /** Timer ids: the typeahead's silence, and the results pane's refresh. */
    enum TimerIds
    {
        typeaheadTimerId = 1,
        resultsRefreshTimerId = 2
    };

    /** How long typed characters are kept for the typeahead. */
    static constexpr int typeaheadTimeoutMs = 1500;

    /** How many parents a reveal walks up before it gives up. */
    static constexpr int maxRevealDepth = 100;

    /** Row heights. */
    static constexpr int headerHeight = 20;
    static constexpr int toolbarRowHeight = 30;
    static constexpr int leftMargin = 8;

    /** The text filter of the tree: its own query (local database only), the background search
        that finds the matches, and the uuid sets of the matching files and of the folders that
        are or lead to matches. Inactive, it lets every child through.
    */
    struct FilterObjects
    {
        /** @param owner  the tree; its services give the filter query its tag catalogue */
        explicit FilterObjects (CloudItemTree& owner);

        /** Deletes the search (stopping its thread) before the query. */
        virtual ~FilterObjects();

        /** Keeps, in order, only the uuids of the sets; everything while inactive. */
        void apply (std::vector<juce::Uuid>& childUuids) const;

        /** Puts a result into the sets: a folder into folderUuids, a file into fileUuids, then
            every ancestor (looked up in the database) into folderUuids, up to and including the
            null parent of the library root. The walk stops at the first ancestor already there,
            at a missing row, and after maxRevealDepth steps, so a loop of parents ends it. An item
            already in a set changes nothing.
        */
        void addMatch (const CloudItem& item, LocalSampleDatabase* database);

        bool filterActive = false;
        std::set<juce::Uuid> folderUuids, fileUuids;
        std::unique_ptr<BackgroundSearch> search;
        CloudItemTree& owner;
        std::unique_ptr<svsdk::SearchQuery> query;

        JUCE_DECLARE_NON_COPYABLE (FilterObjects)
    };


    /** The rows ahead of a one-row keyboard step, whose previews are fetched early. */
    struct PreDownloadWindow
    {
        int rowCount = 0;
        int currentRow = -1;
        int lastStep = 0;
        int windowSize = 0;

        /** For a step of +1 or -1 onto a valid row, up to windowSize rows starting at the new
            row in the step's direction; none otherwise.
        */
        std::vector<int> getRowsAhead() const;
    };

    /** @param services        copied; the database, options, command manager, history and bus
                               are read from it
        @param browserContext  the sample browser's results display context; may be null
    */
    CloudItemTree (const SystemContext& services, PageSearchContext* browserContext);
    ~CloudItemTree() override;

    //==============================================================================
    /** The root item refreshes its sub-items recursively and sorts them again, then the view is
        marked for refresh and repainted. Bus message 37 and "show_hidden_items_in_library" call it.
    */
    void refreshAll();

    /** Switches between the plain and the double-pane layout: creates or deletes the results
        pane, rebuilds the rows (open folders and the selection are lost) and writes
        "user_library_dual_view".
    */
    void setDoublePaneView (bool shouldShowDoublePane);

    /** The results pane; null in the plain layout. */
    ResultsColumn* getResultsColumn() const noexcept { return resultsColumn.get(); }

    /** Called with the results pane's list each time the double pane makes one, and at once with
        the one there now: lets the page's owner give the list what its rows and menus ask of it
        (downloads, installs, the item menu's commands).
    */
    void setResultsViewPreparer (std::function<void (SvFilterResultsView&)> preparer);

    /** The placeholder shown where the results pane's list is hidden: its title and body. */
    static std::pair<juce::String, juce::String> getPlaceholderTexts (bool filterSearchRunning);

    /** Stores the flag, writes "user_library_hide_small_packs" and refreshes the top level. */
    void setHideSmallPacks (bool shouldHide);

    /** Reveals the item: opens the folders on its path (closing their other open sub-folders),
        selects it alone, scrolls it into view 40 pixels below the top. A non-zero reason keeps
        the selection out of the history. False for an invalid item, the root, a chain longer
        than maxRevealDepth (or a loop), each with a warning.
    */
    bool revealItem (const juce::Uuid& uuid, int reason);

    /** Mark the view for refresh, lay out and repaint: the header's columns changed. */
    void columnsChanged();

    /** Reacts to a changed option. */
    void optionsChanged (const juce::Identifier& key) override;

    //==============================================================================
    /** The filter query changed: starts over. Empties the sets; with criteria, starts a new
        search of the local database (the previous one is deleted, so none of its results arrive
        any more) and keeps the openness of the moment until it finishes; without, lists every
        item again and keeps the folders open that are open now.

        The first change that gives the filter criteria also includes the audio-file tag when
        "show_only_audio_files" is on and no file-format tag is in the query; that change of the
        query comes back here and searches.
    */
    void searchQueryChanged() override;

    /** A batch of filter results: into the sets, then the rows are rebuilt from the root under
        the openness saved when the search started.
    */
    void addFilterResults();

    /** The filter search is done: a last rebuild, the saved openness restored and dropped, and a
        single selected row scrolled into view.
    */
    void finishFilterSearch();

    /** The filter's query, edited by the filter toolbar. */
    svsdk::SearchQuery& getFilterQuery() noexcept { return *filter.query; }

    /** True from the start of a filter search until it finished or was deleted. */
    bool isFilterSearching() const noexcept { return filterSearching; }

    /** The batches of results the last filter search has delivered so far. */
    int getNumFilterBatches() const noexcept { return numFilterBatches; }

    /** The openness saved while a filter search runs; null otherwise. */
    const juce::XmlElement* getSavedOpenness() const noexcept { return savedOpenness.get(); }

    /** The text lines of the filter toolbar's search box (1 to 4); a change lays the tree out. */
    void setToolbarRows (int numRows);
    int getToolbarRows() const noexcept { return toolbarRows; }

    /** The filter toolbar, laid out over the top of the tree; the tree adds it as a child. It
        may be deleted first: the tree keeps only a safe pointer.
    */
    void setFilterToolbar (juce::Component* toolbar);

    /** Timer 1 forgets the typeahead text; timer 2 counts a retry of the results pane and has
        its results view search again, silently (a refresh that keeps the selection). Another
        folder selection reaching the pane cancels timer 2.
    */
    void timerCallback (int timerId) override;

    //==============================================================================
    /** Refuses uuids the database does not hold, else reveals the item. In the double-pane
        layout small packs are shown again, a folder is revealed, and for a file its folder is
        revealed and the file selected in the results pane after the folder selection reached
        the pane.
    */
    bool selectItem (const juce::Uuid& uuid, int reason) override;

    /** The selected rows' items, in tree order; the results pane's selection in the double-pane
        layout.
    */
    std::vector<CloudItem> getSelectedItems (int operationFlags) override;

    /** The "bpm" attribute of the one selected item; -1 for none, several, or no number. The
        results pane answers in the double-pane layout.
    */
    double getSelectedBpm() override;

    /** The results pane's view in the double-pane layout, else the target set from outside
        (the browser's audition player).
    */
    juce::ApplicationCommandTarget* getNextCommandTarget() override;

    /** The item selectItem() last asked for in the double-pane layout. */
    juce::Uuid getPendingRevealUuid() const noexcept { return pendingRevealUuid; }

    //==============================================================================
    const SystemContext& getServices() const override { return services; }
    FastTreeView& getTreeView() override { return view; }
    juce::TableHeaderComponent& getTableHeader() override { return *header; }
    ResultsCellRenderer& getCellRenderer() override { return *cellRenderer; }
    bool isHidingSmallPacks() const override { return hideSmallPacks; }
    bool isFilteringChildren() const override { return filter.filterActive; }
    bool isDoublePaneView() const override { return resultsColumn != nullptr; }
    int getDoublePaneRowHeight() const override { return rowHeight; }
    int getTotalColumnWidth() override;
    void filterChildUuids (std::vector<juce::Uuid>& childUuids) const override;
    void showItemMenu (SvTreeItem& item, const juce::MouseEvent& e) override;
    void treeItemSelectionChanged (SvTreeItem& item, bool isNowSelected) override;
    void startResultsRefreshTimer (int intervalMs) override;
    int getResultsPaneRetryCount() const override { return resultsRetryCount; }
    bool handleTypeaheadKey (const juce::KeyPress& key) override;
    UserContentQueue* getUserContentQueue() const override;

    //==============================================================================
    /** The tree's own display context, handed to the cell renderer. */
    PageSearchContext& getDisplayContext() noexcept { return displayContext; }

    ResultsCellRenderer::HeaderComponent& getHeader() noexcept { return *header; }
    FilterObjects& getFilter() noexcept { return filter; }
    const PreDownloadWindow& getPreDownloadWindow() const noexcept { return preDownloadWindow; }
    const std::vector<ItemReference>& getPreDownloadList() const noexcept { return preDownloadList; }
    const juce::String& getTypeaheadText() const noexcept { return typeaheadText; }
    int getSelectionReason() const noexcept { return selectionReason; }
    bool isPublicationPending() const noexcept { return publicationPending; }

    /** How many times the selection was published. */
    int getNumPublications() const noexcept { return numPublications; }

    /** The root item, or null. */
    SvTreeItem* getRootItem() const;

    /** Runs the pending publication now (what the asynchronous update does). */
    void publishSelectionNow() { handleUpdateNowIfNeeded(); }

    /** Whether a refresh of the results pane is planned (timer 2 runs). */
    bool isResultsRefreshPending() const { return isTimerRunning (resultsRefreshTimerId); }

    //==============================================================================
    // Context menus (sv_tree_menus.cpp)

    /** The double-pane layout's menu for the item's folder, built from
        getTreeFolderMenuEntries(); each entry acts on the tree's own selection. Shown
        asynchronously at the mouse; nothing for no item.
    */
    void showFolderMenu (SvTreeItem* item);

    /** The folder menu for an item, as showFolderMenu() shows it. */
    juce::PopupMenu buildFolderMenu (const CloudItem& item);

    /** Runs one folder menu action for the item (the tree's selection for the commands). */
    void performFolderMenuAction (TreeFolderMenuAction action, const CloudItem& item);

    /** The plain layout's results menu answered: "Expand all" (1291) and "Collapse all" (1292)
        act on the item the menu was opened for; nothing when the tree has gone (null) or the
        item is no longer found.
    */
    static void treeMenuCallback (int result, CloudItemTree* tree);

    /** The identifier path of the item whose results menu was opened last. */
    const juce::String& getMenuItemPath() const noexcept { return menuItemPath; }

    /** The tree's own selected items as a selection provider (the folders, also in the
        double-pane layout).
    */
    TreeSelectionProvider& getTreeSelection();

    /** The "Rename in library" dialog the tree keeps; null when none was opened. */
    SvRenameUserContentFolderDialog* getRenameDialog() const noexcept { return renameDialog.get(); }

    /** The browser's commands behind the folder menu's entries. */
    TreeBrowserActions browserActions;

    /** How "Show in Explorer" starts the file manager; empty members use the real opener. */
    SafeOpenHooks revealHooks;

    //==============================================================================
    // Drops (sv_tree_drops.cpp)

    /** Decides what a drop onto the target does, asks the user and starts the work. */
    void handleDrop (const CloudItem& target, std::vector<CloudItemDropEntry> entries) override;

    /** Counts the entries against the target (library entries are looked up by uuid). */
    DropSummary summariseDrop (const CloudItem& target, const std::vector<CloudItemDropEntry>& entries) const;

    void confirmCopyOrMove (const CloudItem& target, std::vector<CloudItemDropEntry> entries,
                            const DropSummary& summary);
    void askDroppedFolderAction (const CloudItem& target, std::vector<CloudItemDropEntry> entries,
                                 const DropSummary& summary);
    void askAddFoldersAsUserContent (std::vector<CloudItemDropEntry> entries);

    /** Where drops and new roots go; the services' user content unless set (tests set their own). */
    void setDropService (UserContentInterface* service) noexcept { dropService = service; }
    UserContentInterface* getDropService() const;

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    void handleAsyncUpdate() override;
    void tableColumnsChanged (juce::TableHeaderComponent*) override { columnsChanged(); }
    void tableColumnsResized (juce::TableHeaderComponent*) override { columnsChanged(); }
    void tableSortOrderChanged (juce::TableHeaderComponent*) override { columnsChanged(); }
    void childInfoChanged() override;
    bool isFilterSearchRunning() const;
    juce::Rectangle<int> getResultsArea() const;

    void setNewRoot();
    void rebuildSelectedItems();
    LocalSampleDatabase* getDatabase() const noexcept { return services.localDatabase; }
    zel::AppOptions* getOptions() const;
    bool readBoolOption (const juce::Identifier& key) const;
    int readIntOption (const juce::Identifier& key, int fallback) const;

    void tagsChanged() override;
    void startFilterSearch();
    bool shouldAddAudioFileTag() const;

    SystemContext services;
    PageSearchContext* browserContext = nullptr;
    PageSearchContext displayContext;
    FilterObjects filter;
    std::unique_ptr<juce::XmlElement> savedOpenness;
    juce::Component::SafePointer<juce::Component> filterToolbar;
    bool filterWasActive = false;
    bool filterSearching = false;
    int numFilterBatches = 0;
    std::unique_ptr<ResultsCellRenderer> cellRenderer;
    std::unique_ptr<ResultsCellRenderer::HeaderComponent> header;
    FastTreeView view;
    std::unique_ptr<MouseDragExportHandler> dragOutHandler;
    std::unique_ptr<SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<3>>> coloursChangedHandler;

    PreDownloadWindow preDownloadWindow;
    std::vector<ItemReference> preDownloadList;
    std::vector<CloudItem> selectedItems;
    bool selectionListValid = false;
    bool publicationSuppressed = false;
    bool publicationPending = false;
    int selectionReason = 0;
    int numPublications = 0;
    int resultsRetryCount = 0;
    int rowHeight = 20;
    int toolbarRows = 1;
    bool hideSmallPacks = false;
    bool figuresWereReady = false; // the folder figures' state at the last look
    juce::Uuid pendingRevealUuid = juce::Uuid::null();
    std::function<void()> afterSelectionAction;
    std::function<void (SvFilterResultsView&)> resultsViewPreparer;
    std::unique_ptr<ResultsColumn> resultsColumn;

    juce::String typeaheadText;
    juce::WeakReference<FastTreeViewItem> typeaheadMatch;

    std::unique_ptr<TreeSelectionProvider> treeSelection;
    std::unique_ptr<SvRenameUserContentFolderDialog> renameDialog;
    juce::String menuItemPath;
    UserContentInterface* dropService = nullptr;

    void showResultsMenu (SvTreeItem& item, const juce::MouseEvent& e);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloudItemTree)
};
