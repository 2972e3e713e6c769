#pragma once

#include "results_cell_renderer.h"
#include "results_sorter.h"
#include <searchbox/tag_suggester.h>
#include <store/sv_page_linkable_item.h>

#include "sv_cancel_sort_dialog.h"
#include <api/sv_collection_row.h>
#include <browser/mouse_drag_export_handler.h>
#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/sv_page_search_context.h>
#include <browser/sv_result_count_source.h>
#include <browser/sv_system_context.h>
#include <browser/sv_view_stack_layer.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <foundation/sv_message_manager.h>
#include <foundation/z_file_logger.h>
#include <search/combined_cloud_item_search.h>
#include <search/similarity_distance_cache.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_similarity_search_position.h>
#include <ui/application_commands.h>
#include <zel/zel_app_options.h>
#include <zel/zel_multi_async_updater.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct ResultsMenuContext;

//==============================================================================
/**
    The page on which every search of the browser ends: a table of the items that match the
    page's query, from the local library, the store or both.

    The view follows its query: each change posts the "query changed" bus message and, when the
    view searches by itself (Options::autoSearch), starts a new search unless it equals the last
    one. Results arrive in batches on the message thread and are shown in slices of a fixed
    count (resultsPerSlice), one per turn of the message loop, so that a large batch does not
    hold the message thread; the search counts as running until its last item is shown, and only
    then does it complete (the page message, a pending sort, a silent search's swap). Results that
    the library holds are shown as the library's records. A silent search (a refresh) collects
    its results aside and replaces the list only when the set of items differs, so an unchanged
    page keeps its selection and scroll position; a replaced list keeps the selected items
    selected in their new rows.

    The rows are painted by the view's ResultsCellRenderer under its table header. A sort
    request (a header click, or the automatic sort after a similarity search and on a collection
    page) hands a copy of the list to a ResultsSorter; the ordered copy comes back through the
    view's asynchronous update. A sort asked for while a search runs waits for it to complete.

    Message thread only.
*/
class SvFilterResultsView : public juce::Component,
                            public CloudItemSelectionProvider,
                            public juce::TableListBoxModel,
                            public ViewStackLayer,
                            public svsdk::SearchQuery::Listener,
                            public juce::AsyncUpdater,
                            public zel::AppOptions::Listener,
                            public ResultCountSource,
                            public juce::KeyListener,
                            private juce::MultiTimer
{
public:
    /** Bus message posted on every query change and when the view goes. */
    using QueryChangedMessage = SimpleMessageManager::MessageNoContent<7>;
    /** Bus message posted when a search that is not silent starts; the text is "search_started". */
    using SearchStartedMessage = SimpleMessageManager::Message<45, juce::String>;

    struct Options
    {
        juce::uint32 randomSeed = 0;
        bool audioOnlyFilter = false;
        bool autoSearch = false;
        bool detailedRowsAllowed = false;
    };

    /** A sort to run when the current search completes. */
    struct PendingSort
    {
        bool pending = false;
        int columnId = 0;
        bool isForwards = true;
        int maxResults = -1;
        bool limitPerProduct = false;
    };

    /** The centred page message: an icon code (negative codes are icon-font glyphs) and a text. */
    struct PageMessage
    {
        int iconCode = 0;
        juce::String text;
    };

    /** Column id of the similarity order. */
    static constexpr int similarityColumnId = 17;
    /** Column id of the name column. */
    static constexpr int nameColumnId = 1;
    /** The most delivered items one slice adds to the list. A larger batch is shown in slices
        of this many, one per turn of the message loop (the first of a search at once, the rest
        on the slice timer), with a result-count notice after each; the search runs
        (isSearchRunning()) until its last item is shown.
    */
    static constexpr int resultsPerSlice = 32768;
    /** The same while the tag summary still counts (its first SearchSummary::maxItems items):
        each of those items costs a share of a tag read, so a slice holds fewer.
    */
    static constexpr int countedResultsPerSlice = 512;
    /** The wait before the next slice: the least a timer gives, only so the loop turns between. */
    static constexpr int resultsSliceIntervalMs = 1;

    /**
        @param services         copied; the options store, bus, tag manager and local library are read
        @param searchContext    the page's search record; owned by the creator, must outlive the view
        @param initialHeight    the view's height until it is laid out
        @param options          the view's fixed options
    */
    SvFilterResultsView (const SystemContext& services, PageSearchContext& searchContext, int initialHeight,
                         Options options);
    ~SvFilterResultsView() override;

    //==============================================================================
    /** Starts a search for the query, unless it equals the last search that ran and force is not
        set. keepScrollPosition restores the list's scroll position when the search completes; a
        silent search collects its results aside (see the class comment).
    */
    void runSearch (bool force, bool keepScrollPosition, bool silent);

    /** Makes the view search by itself from now on, and searches for the current query. */
    void startSearching();

    /** A forced, silent search: refreshes the page in place. */
    void runSilentSearch();

    /** 0 library and store as the query asks, 1 library only, 2 store only; used from the next
        search on.
    */
    void setSearchMode (int mode) { searchMode = mode; }
    int getSearchMode() const noexcept { return searchMode; }

    /** What the "Randomize search results" command does: with random order switched on, a new
        seed; then the search runs again.
    */
    void randomizeResults();

    /** The seed of the random order of the combined search. */
    juce::uint32 getRandomSeed() const { return (juce::uint32)combinedSearch->getSeed(); }

    /** The scroll position restored when the next search completes (workspace restore),
        clamped to 0..1: a damaged workspace file cannot scroll past the list.
    */
    void setScrollProportion (double proportion);
    /** The list's vertical scroll position, 0 to 1 (0 when the list does not scroll). */
    double getScrollProportion() const;
    /** The position setScrollProportion() gave, still to be restored. */
    double getSavedScrollProportion() const noexcept { return savedScrollProportion; }

    /** Receives the packs and collections that the store search linked. */
    std::function<void (const std::vector<SvPageLinkableItem>&, const std::vector<juce::Uuid>&)>
        linkableItemsCallback;

    //==============================================================================
    /** The items shown. */
    const std::vector<CloudItem>& getResults() const noexcept { return results; }
    /** For a result shown as the library's record, the item as the search delivered it. */
    CloudItem getDeliveredItem (const juce::Uuid& item) const;
    bool isSearchRunning() const noexcept { return searching; }
    bool areMoreResultsAvailable() const noexcept { return moreResultsAvailable; }
    const PageMessage& getPageMessage() const noexcept { return message; }
    const PendingSort& getPendingSort() const noexcept { return pendingSort; }
    juce::int64 getSearchCount() const noexcept { return searchCount; }
    /** The number of searches actually started (runSearch calls that were not skipped). */
    juce::int64 getNumSearchesStarted() const noexcept { return searchesStarted; }
    /** True when the list shown, or being filled, is that of the query as it is now. False
        before the first search and between a change of the query and the search for it (the
        query tells of its changes a turn later): the rows are then those of the query before.
    */
    bool showsResultsOfCurrentQuery() const
    {
        return hasSearched && searchContext.query != nullptr && *searchContext.query == lastQuery;
    }
    /** The reference of the current similarity search, once the query named one. */
    const std::optional<svsdk::SimilaritySearchPosition>& getSimilarityReference() const noexcept
    {
        return similarityReference;
    }
    SearchSummary& getSearchSummary() noexcept { return searchSummary; }
    CombinedCloudItemSearch& getCombinedSearch() noexcept { return *combinedSearch; }
    juce::TableListBox& getTable() noexcept { return table; }
    /** The uuids of the items of the visible rows whose changes are being watched. */
    std::vector<juce::Uuid> getWatchedItems() const;

    //==============================================================================
    /** Row heights of the two layouts. */
    static constexpr int normalRowHeight = 22;
    static constexpr int detailedRowHeight = 65;

    /** Commands of the view. */
    enum CommandIds
    {
        randomizeCommand = 5402,
        detailedResultsCommand = 5403,
        productResultsCommand = 5405,
        selectNextCommand = 7014,
        selectPreviousCommand = 7015
    };

    /** Timers of the view: leaving fast-scroll mode, the waveform prefetch, and the next slice
        of delivered results.
    */
    enum TimerIds
    {
        fastScrollTimer = 100,
        waveformPrefetchTimer = 101,
        resultsSliceTimer = 102
    };

    /** Scroll events after which only the name, state and waveform cells get components. */
    static constexpr int fastScrollEventCount = 8;
    /** How long after the last scroll event fast-scroll mode ends. */
    static constexpr int fastScrollEndMs = 160;
    /** How long after scrolling or a batch of results the waveforms ahead are prepared. */
    static constexpr int waveformPrefetchDelayMs = 500;
    /** The rows below the visible ones whose waveforms are prepared. */
    static constexpr int waveformPrefetchRows = 50;
    /** From this list size on a sort shows a dialog that can cancel it. */
    static constexpr int largeSortThreshold = 10000;
    /** How far the mouse must move before rows are dragged. */
    static constexpr int dragStartDistance = 4;
    /** How long the mouse must stay outside every window before a drag becomes an export. */
    static constexpr int exportAfterOutsideMs = 350;
    /** Reveal: time between attempts and attempts before it gives up. */
    static constexpr int revealIntervalMs = 500;
    static constexpr int revealMaxAttempts = 60;

    /** The neighbours of the selected row whose previews are fetched ahead. */
    struct PrefetchState
    {
        int rowCount = 0;
        int lastRow = -1;
        int step = 0;
        int count = 0;
    };

    /** Selects the row after the last selected one (row 1 when none is selected), alone, and
        scrolls it into view.
    */
    void selectNextRow();
    /** Selects the row before the last selected one (row 0 when none is selected or the last
        selected is row 0 or 1), alone, and scrolls it into view.
    */
    void selectPreviousRow();
    /** Plays the last selected row again; false when it names no result. */
    bool replayLastSelectedRow();
    /** Removes the selected items from the current page's collection when the user owns it;
        false when the page is no collection of the user's.
    */
    bool removeSelectionFromOwnCollection();

    /** Selects the item now, or keeps trying every 500 ms (60 attempts) until it is listed. */
    void revealItem (const juce::Uuid& uuid);
    /** True while a reveal keeps trying. */
    bool isRevealPending() const noexcept { return revealAction.isTimerRunning(); }

    /** Runs the waveform prefetch now (what its timer does). */
    void prefetchWaveforms();
    /** Ends fast-scroll mode now (what its timer does). */
    void endFastScroll();

    bool isFastScrolling() const noexcept { return fastScroll; }
    int getHoverRow() const noexcept { return hoverRow; }
    int getPrefetchMark() const noexcept { return prefetchMark; }
    const PrefetchState& getPrefetchState() const noexcept { return prefetchState; }
    bool isSelectionBusy() const noexcept { return selectionBusy; }
    bool isDragging() const noexcept { return dragging; }
    bool isExternalDrag() const noexcept { return externalDrag; }
    bool showsProductResults() const noexcept { return productResults; }
    SvCancelLargeSortDialog* getSortDialog() const noexcept { return sortDialog.get(); }
    SvCancelLargeSortDialog* getWaitDialog() const noexcept { return waitDialog.get(); }
    /** The view's commands; null when the services have no command manager. */
    ApplicationCommands* getCommands() const noexcept { return commands.get(); }
    /** The queued calls of the view (tests run them at a chosen moment). */
    zel::MultiAsyncUpdater& getAsyncCalls() noexcept { return asyncCalls; }
    MouseDragExportHandler& getDragExport() noexcept { return dragExport; }

    /** The content uuid of the page stack's current page; the view cannot reach the page stack
        itself. Without it Backspace removes nothing.
    */
    std::function<juce::Uuid()> currentPageContentUuid;
    /** Removes the items from the collection; set by the browser, which owns the collection
        edits. Without it Backspace removes nothing.
    */
    std::function<void (const SvCollectionRow&, const std::vector<CloudItem>&)> removeFromCollection;
    /** Opens a loop-editor session file in the audition player's editor; set by the browser
        (and, for its results pane, by the library tree). Unset, session files are not opened.
    */
    std::function<void (const juce::File&)> openSessionFile;
    /** Adds what the item menu needs from above this library (the content installer, the last
        cloud storage folder) to the context a right-click builds from the services; set by the
        browser. Without it the menu offers no installing and no last folder.
    */
    std::function<void (ResultsMenuContext&)> completeMenuContext;
    /** Where the view's commands fall through to: the browser's audition player. */
    void setNextCommandTarget (juce::ApplicationCommandTarget* target);

    //==============================================================================
    /** The button in the extra last row while the store can deliver more. */
    class GetMoreResultsButton : public juce::Button
    {
    public:
        explicit GetMoreResultsButton (SvFilterResultsView& owner);

        /** Takes the text that fits the owner's query and mode. */
        void updateText();

    private:
        void clicked() override;
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

        SvFilterResultsView& owner;
    };

    /** What the "Get more results" button does: the next store page, or turns the store on. */
    void getMoreResults();

    //==============================================================================
    /** Starts a sorter over the list (the silent results while a silent search runs), replacing
        any sort still running; maxResults -1 keeps every item. The ordered list replaces the
        results when the sorter is done, unless the sort was cancelled.
    */
    virtual void requestSort (int columnId, bool forwards, int maxResults, bool limitPerProduct);
    /** The index of the renderer's attribute column with this name, or -1. */
    virtual int getAttributeColumnIndex (const juce::String& attributeName);
    /** Asks the browser to show one of its sidebars, through showSidebarCallback. */
    void showSidebar (const juce::Identifier& sidebarName);
    /** Builds a new table header for the current layout and query. */
    void refreshTableHeader();
    /** Makes the query's "similarityOrigin" text the reference of the page's similarity
        distances (their cached distances and penalties go).
    */
    void setSimilarityReference (const juce::String& similarityOrigin);
    /** A user-content item of a collection page that the library lacks, for the collections store. */
    virtual void queueForCollection (const CloudItem& item, const juce::String& fingerprint,
                                     const juce::Uuid& collection);

    /** Set by the view's creator when the browser can show sidebars; the view has no other way
        to the page stack's sidebar manager.
    */
    std::function<void (const juce::Identifier&)> showSidebarCallback;

    /** The painter of the rows and the model of the columns. */
    ResultsCellRenderer& getRenderer() noexcept { return *renderer; }
    /** The reference and the scores of a similarity search. */
    SimilarityDistanceCache& getSimilarityDistances() noexcept { return *similarityDistances; }
    /** The sort in progress, or null. */
    ResultsSorter* getCurrentSorter() const noexcept { return currentSorter.get(); }
    /** Whether the header was built in the double-height layout. */
    bool hasDetailedRows() const noexcept { return headerState.detailedRows; }

    //==============================================================================
    // ViewStackLayer
    int getItemDisplayMode() override { return 1; }
    PageSearchContext* getFilterSource() override { return &searchContext; }
    BetterTagSuggester* getTagSuggester() override { return &tagSuggester; }
    juce::String getTitle() override;
    juce::Component* getComponent() override { return this; }
    bool getLayoutHint() override { return true; }
    CloudItemSelectionProvider* getSelectionProvider() override { return this; }
    void addToWorkspace (WorkspaceData&) override {}
    bool allowsAuditionPlayer() override { return true; }

    // CloudItemSelectionProvider
    double getSelectedBpm() override;
    bool selectItem (const juce::Uuid& uuid, int flags) override;
    std::vector<CloudItem> getSelectedItems (int flags) override;

    // juce::TableListBoxModel
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected,
                                              juce::Component* existing) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listWasScrolled() override;
    void cellClicked (int row, int columnId, const juce::MouseEvent&) override;
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent&) override;
    void deleteKeyPressed (int lastRowSelected) override;

    // juce::KeyListener of the table, which sees the keys before the list's own handling
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    // juce::AsyncUpdater: a sorter is done
    void handleAsyncUpdate() override;

    // svsdk::SearchQuery::Listener
    void searchQueryChanged() override;

    // zel::AppOptions::Listener
    void optionsChanged (const juce::Identifier& key) override;

    // ResultCountSource
    juce::String getResultText() override;
    bool isSearching() override { return searching; }

    // juce::Component
    void resized() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** The page message's icon and text areas for a view of the given size; the icon area is
        empty without an icon.
    */
    struct MessageLayout
    {
        juce::Rectangle<int> icon, text;
    };
    static MessageLayout layOutPageMessage (int width, int height, bool hasIcon);

private:
    /** Keeps trying to select an item that has not arrived yet. */
    class DelayedRevealAction : public juce::Timer
    {
    public:
        explicit DelayedRevealAction (SvFilterResultsView& ownerToUse) : owner (ownerToUse) {}
        void start (const juce::Uuid& uuid);
        void timerCallback() override;

    private:
        SvFilterResultsView& owner;
        juce::Uuid target;
        int attempts = 0;
    };

    void timerCallback (int timerId) override;
    void updateHoverRow (const juce::MouseEvent& event);
    /** Shows the item menu for the selected rows (a right-click on a row). */
    void showContextMenu (const juce::MouseEvent& event);
    /** The item menu's context: the services, the page and collection helpers and the browser's part. */
    ResultsMenuContext makeMenuContext() const;
    CloudItem libraryRecordFor (const CloudItem& item) const;
    void selectRowAlone (int row);
    void registerCommands();
    void toggleDetailedRows();
    void toggleProductResults();
    void applyScrollbarStyle();
    bool isOverTableHeader() const;
    static bool isOutsideAllWindows (juce::Point<int> screenPosition);

    //==============================================================================
    struct UuidHash
    {
        size_t operator() (const juce::Uuid& uuid) const noexcept;
    };

    /** Watches the items of the visible rows. */
    struct UpdateNotifier
    {
        struct ListenerImplementation : public CloudItemListener
        {
            explicit ListenerImplementation (UpdateNotifier& ownerToUse) : owner (ownerToUse) {}
            void cloudItemChanged (int) override;
            UpdateNotifier& owner;
        };

        std::function<void (const juce::Uuid& changedItem)> callback;
        std::vector<std::unique_ptr<ListenerImplementation>> listeners;
        CloudItemNotifier* notifier = nullptr; // the one the listeners are registered with
    };

    void resultsAvailableCallback();
    /** Shows the next slice of incoming (see resultsPerSlice) and starts the slice timer for
        the rest, and after the last one for the completion of a search that finished meanwhile.
    */
    void showNextSlice();
    /** Forgets the items not shown yet and a pending completion, and stops the slice timer. */
    void dropQueuedSlices();
    void searchCompleted();
    /** Ends the running search: shows its last state, runs what waited for it (the pending sort,
        a silent search's swap) and replaces its page message when the list is empty. A search
        started from the notices it gives on the way ends that: the rest, which belongs to the
        search that ended, is then left out.
    */
    void completeSearch();
    /** The page message of a list that no search fills: empty, an empty collection. */
    void showEmptyListMessage();
    void passLinkableItems();
    void renewWatchedItems();

    /** Unless the row's item is held by the renderer's cache, has it read the rows on screen, one
        either side, and the row in bulk.
    */
    void prefetchRowsAround (int row);
    /** A watched item's row changed: its rows are read again, and it leaves the list once hidden. */
    void watchedItemChanged (const juce::Uuid& changedItem);
    void removeHiddenResults();
    void refreshRows();
    void postUsageEvent (const juce::String& name);
    juce::StringPairArray describeSearch() const;
    zel::AppOptions& getOptions() const;
    CloudItemNotifier* getItemNotifier() const;
    LocalSampleDatabase* getLibrary() const;
    bool queryHasTagOfType (const juce::Uuid& tagType) const;
    void postBus (std::unique_ptr<SimpleMessageManager::MessageBase> busMessage);
    void clearPendingSort();
    bool wantsDetailedRows() const;
    void applyRowHeight();

    /** The flags the current table header was built with. */
    struct HeaderState
    {
        bool compact = false;
        bool detailedRows = false;
    };

    /** The list, whose rows say they are opaque: paintRowBackground covers a whole row (with what
        lies beneath it first, when the row colour is translucent), so the list's background is
        not painted under the rows as well.
    */
    struct OpaqueRowsTable : public juce::TableListBox
    {
        using juce::TableListBox::TableListBox;

        juce::Component* refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing) override;
    };

    //==============================================================================
    // The header the table owns refers to the renderer, so the renderer is made before the
    // table and outlives it.
    std::shared_ptr<SimilarityDistanceCache> similarityDistances = std::make_shared<SimilarityDistanceCache>();
    std::unique_ptr<ResultsCellRenderer> renderer;
    OpaqueRowsTable table{"results", this};
    HeaderState headerState;
    std::shared_ptr<ResultsSorter> currentSorter;
    ResultsSorter::ItemUuids savedSelection;
    bool applyingSort = false;
    bool moreResultsAvailable = false;
    UpdateNotifier updateNotifier;
    std::unordered_map<juce::Uuid, CloudItem, UuidHash> deliveredItems;
    double savedScrollProportion = 0.0;
    std::optional<svsdk::SimilaritySearchPosition> similarityReference;
    juce::File similarityDebugFile;
    std::unique_ptr<juce::FileLogger> similarityDebugLog;
    PendingSort pendingSort;
    std::vector<CloudItem> results, silentResults;
    // Delivered items still to be shown, oldest first; those before incomingShown are moved out.
    std::vector<CloudItem> incoming;
    size_t incomingShown = 0;
    bool completionPending = false;   // the search finished while items were still to be shown
    juce::uint32 sliceGeneration = 0; // advanced by dropQueuedSlices(): a slice sees a new search
    SystemContext services;
    svsdk::SearchQuery lastQuery;
    bool hasSearched = false;
    bool silentSearch = false;
    std::unique_ptr<LocalSampleDatabase> storeItemDatabase;
    PageSearchContext& searchContext;
    bool autoSearch = false;
    SearchSummary searchSummary;
    BetterTagSuggester tagSuggester;
    SvDebugLogger debugLog{"SvFilterResultsView"};
    bool searching = false;
    bool randomOrder = false;
    bool searchUnused = false;
    juce::StringPairArray searchDescription{true};
    juce::String storeStatusText;
    PageMessage message;
    juce::int64 searchCount = 0, searchesStarted = 0;
    int searchMode = 0;
    const Options options;
    bool audioAttributesSidebarShown = false;
    PrefetchState prefetchState;
    std::unique_ptr<SvCancelLargeSortDialog> sortDialog, waitDialog;
    zel::MultiAsyncUpdater asyncCalls;
    bool selectionBusy = false;
    bool productResults = false;
    int prefetchMark = -1000;
    bool fastScroll = false;
    bool refreshingRows = false;
    juce::Point<int> lastScrollPosition;
    int scrollCount = 0;
    int hoverRow = -1;
    bool dragging = false, externalDrag = false;
    juce::int64 outsideSince = 0;
    MouseDragExportHandler dragExport{services, this};
    DelayedRevealAction revealAction{*this};
    std::unique_ptr<ApplicationCommands> commands;
    std::unique_ptr<CombinedCloudItemSearch> combinedSearch; // after the members its searches use

    JUCE_DECLARE_WEAK_REFERENCEABLE (SvFilterResultsView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvFilterResultsView)
};
