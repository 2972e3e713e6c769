#pragma once

#include "sv_filter_results_view.h"
#include "sv_suggested_tags_row.h"
#include <store/sv_page_linkable_item.h>

#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/sv_page_search_context.h>
#include <browser/sv_result_count_source.h>
#include <browser/sv_system_context.h>
#include <browser/sv_view_stack_layer.h>
#include <foundation/sv_app_services.h>
#include <searchbox/sv_search_box.h>
#include <store/sv_product_information_provider.h>
#include <store/sv_store_tiles.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>
#include <svsdk/sv_tag_state_holder.h>
#include <ui/sv_grid_view.h>
#include <ui/sv_reel_logo.h>
#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <atomic>
#include <memory>
#include <vector>

class GenericApi;
class SavedSearchStore;
class ViewStack;

//==============================================================================
/**
    A result count source that passes on the counts of another source, which can be changed at
    any time; with no source it reports nothing. Message thread only.
*/
class ForwardingResultCountSource : public ResultCountSource, private ResultCountSource::Listener
{
public:
    ForwardingResultCountSource() = default;
    ~ForwardingResultCountSource() override { setForwardedSource (nullptr); }

    /** Follows the source from now on (null: none) and tells the listeners. The source must
        outlive this object or be replaced first.
    */
    void setForwardedSource (ResultCountSource* newSource);
    ResultCountSource* getForwardedSource() const noexcept { return forwarded; }

    juce::String getResultText() override { return forwarded != nullptr ? forwarded->getResultText() : juce::String(); }
    bool isSearching() override { return forwarded != nullptr && forwarded->isSearching(); }

private:
    void resultCountChanged (ResultCountSource&) override { notifyListeners(); }

    ResultCountSource* forwarded = nullptr;
};

//==============================================================================
/**
    The search tab of the browser: a search box over one of four displays of the same query,
    chosen by a row of sub page buttons: "Store" (a results view of the store), "My Sounds" (a
    results view of the library), "Packs" (tiles of the packs the store search found) and
    "Collections" (tiles of the collections it found, fetched from the web service).

    The page owns its query, so every tab searches on its own. Towards the browser it behaves as
    the results view that shows: it is the selection provider, the command target and the result
    count source of the page and forwards each to the visible sub page.

    The two grids are made when their sub page is first shown. Message thread only, apart from
    the collection grid's fetch thread.
*/
class SvFilterResultsViewContainer : public juce::Component,
                                     public ViewStackLayer,
                                     public zel::AppOptions::Listener,
                                     public CloudItemSelectionProvider,
                                     public CloudItemSelectionProvider::Listener,
                                     public juce::ApplicationCommandTarget,
                                     public svsdk::SearchQuery::Listener,
                                     public ReelLogoBackgroundHelper,
                                     public svsdk::SearchBox::Listener,
                                     public ForwardingResultCountSource,
                                     private svsdk::TagManager::Listener,
                                     private SuggestedTagsRow::Listener
{
public:
    /** The sub pages, in the order of their buttons. */
    enum SubPage
    {
        storePage = 0,
        libraryPage = 1,
        packsPage = 2,
        collectionsPage = 3
    };

    /** The value of "last_search_subpage" for the store and the library. */
    static inline const juce::String storeSubPageName{"store"};
    static inline const juce::String librarySubPageName{"user"};

    /** The type of the saved page element and its properties. */
    static inline const juce::Identifier randomSortSeedProperty{"randomSortSeed"};
    static inline const juce::Identifier verticalPositionStoreProperty{"verticalPositionStore"};
    static inline const juce::Identifier verticalPositionLibraryProperty{"verticalPositionLibrary"};

    /** The collection lookup sends at most this many ids per request. */
    static constexpr int collectionIdsPerRequest = 20;

    /**
        @param services         copied; the tag catalogue, its look and feel and the options store are
                                needed, the web service client for the collection grid
        @param creatorContext   the creator's search record: its database, page kind and collection
                                are taken, and its query is copied
        @param initialHeight    the height of both results views until the page is laid out
        @param randomSortSeed   the seed of the random result order of both views
        @param savedSearches    the browser's saved searches for the search box menu; may be null
    */
    SvFilterResultsViewContainer (const SystemContext& services, const PageSearchContext& creatorContext,
                                  int initialHeight, int randomSortSeed, SavedSearchStore* savedSearches = nullptr);
    ~SvFilterResultsViewContainer() override;

    //==============================================================================
    /** Makes both results views search by themselves and starts their searches, store first. */
    void startSearches();

    /** The target that the lists and grids hand the commands they do not handle to (the audition
        player); not owned, may be null. Grids made later get it too.
    */
    void setNextCommandTarget (juce::ApplicationCommandTarget* target);

    /** Shows one of the four sub pages (a SubPage). */
    void showSubPage (int newSubPage);
    int getSubPage() const noexcept { return subPage; }

    /** The sub page buttons as they are laid out, left to right. */
    const juce::OwnedArray<juce::Button>& getSubPageButtons() const noexcept { return subPageButtons; }

    svsdk::SearchQuery& getQuery() noexcept { return query; }
    const PageSearchContext& getSearchContext() const noexcept { return searchContext; }
    int getRandomSortSeed() const noexcept { return randomSortSeed; }
    SvFilterResultsView& getStoreView() noexcept { return *storeView; }
    SvFilterResultsView& getLibraryView() noexcept { return *libraryView; }
    svsdk::SearchBox& getSearchBox() noexcept { return *searchBox; }
    int getSearchBoxLines() const noexcept { return searchBoxLines; }
    int getSuggestedTagRows() const noexcept { return suggestedTagRows; }

    /** The suggested tags above the results, fed by the store view's suggester. */
    SuggestedTagsRow& getSuggestedTagsRow() noexcept { return *suggestedTags; }

    //==============================================================================
    /** Writes the page as a "SearchPage" element: the seed, both scroll proportions and the
        query as its "SearchQuery" child.
    */
    juce::ValueTree saveState() const;

    /** Builds a page from a saved "SearchPage" element, with both views given their stored
        scroll proportions (clamped to 0..1; a missing one reads 0) and no search started yet.
        Null when the element has no "SearchQuery" child.
    */
    static std::unique_ptr<SvFilterResultsViewContainer>
        createFromState (const SystemContext& services, const juce::ValueTree& state, int initialHeight,
                         SavedSearchStore* savedSearches = nullptr);

    /** Builds a page from a saved element as createFromState() does, adds it to the page stack as
        the current page and starts its searches. Returns the page, or null when the element
        made none or the stack refused it.
    */
    static SvFilterResultsViewContainer* restoreFromState (const SystemContext& services,
                                                           const juce::ValueTree& state, ViewStack& stack,
                                                           int initialHeight,
                                                           SavedSearchStore* savedSearches = nullptr);

    //==============================================================================
    /** Where the header's parts go in a page of the given size (see resized()). */
    struct Layout
    {
        int headerHeight = 0;
        juce::Rectangle<int> searchBox, tagRow, content;
        std::vector<juce::Rectangle<int>> buttons;
    };

    /** The page's layout: the search box takes searchBoxLines x 30 pixels, the tag row
        suggestedTagRows x 25 - 5, the buttons up to 24 at the bottom of the header, each up to
        100 (86 when narrow) wide; the header is at most 150 pixels more than the search box, and
        every part shrinks, in the order buttons, tag row, gap, search box, when the page is low.
    */
    static Layout computeLayout (int width, int height, int searchBoxLines, int suggestedTagRows,
                                 int numButtons, bool narrow);

    //==============================================================================
    /** The collection lookup the collection grid runs on its thread: the ids, and the records
        found; returns 0 on success, as the web service client does.
    */
    using CollectionLookup =
        std::function<int (const std::vector<juce::Uuid>& ids, std::vector<SvPageLinkableItem>& found)>;

    /** What the two grids of tiles share: the grid filling the component, the tile metrics, and
        commands handed on to the next target.
    */
    class SearchTileGrid : public juce::Component,
                           public SvGridViewModel,
                           public juce::ApplicationCommandTarget
    {
    public:
        /** Subclasses attach themselves as the grid's model once constructed, and detach in their
            destructor.
        */
        explicit SearchTileGrid (const juce::String& gridName);
        ~SearchTileGrid() override;

        SvGridView& getGridView() noexcept { return gridView; }

        /** The target that gets the commands (the audition player); not owned, may be null. */
        juce::ApplicationCommandTarget* nextTarget = nullptr;

        int getItemWidth() override { return 238; }
        int getItemHeight() override { return 285; }
        int getItemSpacing() override { return 15; }
        juce::Component* getHeaderComponent() override { return nullptr; }
        int getHeaderHeight() override { return 0; }
        int getNumExtraRows() override { return 1; }

        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nextTarget; }
        void getAllCommands (juce::Array<juce::CommandID>&) override {}
        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
        bool perform (const InvocationInfo&) override { return false; }

        void resized() override;

    private:
        SvGridView gridView;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchTileGrid)
    };

    /** Cover tiles of the packs of the last store search; the first may be a large one. A pack
        known only by its number is filled from the services' catalogue.
    */
    class ProductSearchGrid : public SearchTileGrid
    {
    public:
        /** @param services  copied into the tiles: their clicks go to its message bus */
        explicit ProductSearchGrid (const AppServices& services = {});
        ~ProductSearchGrid() override;

        /** Shows these packs. */
        void setItems (std::vector<SvPageLinkableItem> newItems);
        const std::vector<SvPageLinkableItem>& getItems() const noexcept { return items; }

        int getNumItems() override { return (int)items.size(); }
        std::unique_ptr<juce::Component> createItemComponent (int index, bool isLargeFirstItem) override;

        // Cells of the cover tiles' size and spacing.
        int getItemWidth() override { return ProductCoverTileFactory::tileWidth; }
        int getItemHeight() override { return tileFactory.getTileHeight(); }
        int getItemSpacing() override { return tileFactory.getTileGap(); }

    private:
        const AppServices services;
        ProductCoverTileFactory tileFactory{services};
        std::vector<SvPageLinkableItem> items;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductSearchGrid)
    };

    /** Collection tiles of the collections of the last store search, fetched on the thread
        "collection search" in requests of at most 20 ids; each answer is shown as it arrives.
    */
    class CollectionSearchGrid : public SearchTileGrid, private juce::Thread, private juce::AsyncUpdater
    {
    public:
        /** @param services  copied into the tiles: their clicks go to its message bus */
        explicit CollectionSearchGrid (CollectionLookup lookup, const AppServices& services = {});
        /** Stops the fetch (waiting at most 20000 ms). */
        ~CollectionSearchGrid() override;

        /** Fetches the collections of these ids, replacing what the grid shows. A fetch still
            running gives up its remaining requests and starts again with the new ids, so the grid
            always ends with the collections of the latest ids.
        */
        void fetch (std::vector<juce::Uuid> ids);

        /** The collections fetched so far. Any thread. */
        std::vector<SvPageLinkableItem> getItems() const;
        /** True once a request failed; the collections fetched before it stay. */
        bool hasFetchFailed() const noexcept { return fetchFailed; }
        /** True while a fetch is under way (between fetch() and its last answer). */
        bool isFetching() const;

        int getNumItems() override;
        std::unique_ptr<juce::Component> createItemComponent (int index, bool isLargeFirstItem) override;

        /** The cells of the collection tiles. */
        static constexpr int tileWidth = 260, tileHeight = 310;
        int getItemWidth() override { return tileWidth; }
        int getItemHeight() override { return tileHeight; }

    private:
        void run() override;
        void handleAsyncUpdate() override;

        const AppServices services;
        CollectionLookup lookup;
        mutable juce::CriticalSection lock;
        std::vector<SvPageLinkableItem> items;   // guarded by lock
        std::vector<juce::Uuid> idsToFetch;      // guarded by lock
        bool restartRequested = false;           // guarded by lock
        bool fetchRunning = false;               // guarded by lock
        std::atomic<bool> fetchFailed{false};

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollectionSearchGrid)
    };

    /** The grids, once their sub page has been shown; null before. */
    ProductSearchGrid* getProductGrid() const noexcept { return productGrid.get(); }
    CollectionSearchGrid* getCollectionGrid() const noexcept { return collectionGrid.get(); }

    /** What the store view reports of its store search: the packs and collections it found. */
    void storeItemsArrived (const std::vector<SvPageLinkableItem>& products,
                            const std::vector<juce::Uuid>& collections);

    /** Replaces how the collection grid looks collections up (tests); by default the web service
        client of the services is asked. Takes effect for a grid made afterwards.
    */
    void setCollectionLookup (CollectionLookup newLookup) { collectionLookup = std::move (newLookup); }

    /** The lookup of the web service's bulk collection request over the client. */
    static CollectionLookup makeServiceCollectionLookup (GenericApi* api);

    //==============================================================================
    // ViewStackLayer
    juce::Uuid getContentUuid() override;
    PageSearchContext* getFilterSource() override;
    BetterTagSuggester* getTagSuggester() override;
    PageSearchContext* getAttributeFilterSource() override;
    juce::String getTitle() override;
    juce::Component* getComponent() override { return this; }
    CloudItemSelectionProvider* getSelectionProvider() override { return this; }
    void addToWorkspace (WorkspaceData& workspace) override;
    bool allowsAuditionPlayer() override { return true; }

    // CloudItemSelectionProvider
    double getSelectedBpm() override;
    bool selectItem (const juce::Uuid& uuid, int flags) override;
    std::vector<CloudItem> getSelectedItems (int flags) override;

    // CloudItemSelectionProvider::Listener
    void selectionChanged (CloudItemSelectionProvider* provider, bool isEmpty) override;
    void itemsTriggered (CloudItemSelectionProvider* provider, ItemReference item,
                         std::vector<ItemReference> items) override;

    // juce::ApplicationCommandTarget: the visible sub page gets the commands
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>&) override {}
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
    bool perform (const InvocationInfo&) override { return false; }

    // svsdk::SearchQuery::Listener
    void searchQueryChanged() override;

    // zel::AppOptions::Listener
    void optionsChanged (const juce::Identifier& key) override;

    // svsdk::SearchBox::Listener
    void numberOfLinesChanged (int numberOfLines) override;
    void appLinkEntered (const juce::String& text) override;

    /** A pasted web address: opened in the system's web browser with the campaign "direct url
        paste"; anything but an http or https address is ignored.
    */
    void urlPasted (const juce::String& text);

    /** A new number of rows of the suggested tags; the page is laid out again. */
    void suggestedTagRowsChanged (int rows);

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    class SubPageButton;

    void rebuildSubPageButtons();
    void applySearchBoxColours();
    void tagsChanged() override;
    void suggestedTagsRowLinesChanged (SuggestedTagsRow&, int numLines) override;
    void offerCatalogueTags();
    /** The tags the search box offers: the browser's when it shares them, else the catalogue's. */
    svsdk::TagStateCache& getOfferedTags() noexcept;
    SvFilterResultsView* getVisibleView() const;
    bool isNarrow() const;
    zel::AppOptions& getOptions() const;

    SystemContext services;
    svsdk::SearchQuery query;
    PageSearchContext searchContext;
    int initialHeight;
    bool autoSearch = false;
    bool audioOnlyFilter = true;
    int randomSortSeed;
    std::unique_ptr<SvFilterResultsView> storeView, libraryView;
    juce::OwnedArray<juce::Button> subPageButtons;
    std::unique_ptr<ProductSearchGrid> productGrid;
    std::unique_ptr<CollectionSearchGrid> collectionGrid;
    svsdk::TagStateCache availableTags; // the whole catalogue, offered when the browser shares none
    SvProductInformationProvider productProvider{services}; // the search box's products; outlives it
    std::unique_ptr<svsdk::SearchBox> searchBox;
    std::unique_ptr<SuggestedTagsRow> suggestedTags;
    std::vector<SvPageLinkableItem> productItems;
    std::vector<juce::Uuid> collectionIds;
    CollectionLookup collectionLookup;
    int suggestedTagRows = 1;
    juce::ApplicationCommandTarget* nextCommandTarget = nullptr;
    int searchBoxLines = 1;
    int subPage = storePage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvFilterResultsViewContainer)
};
