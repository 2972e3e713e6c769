#pragma once

#include "sv_content_header.h"

#include <api/product_or_collection_id.h>
#include <api/sv_collection_row.h>
#include <browser/sv_page_search_context.h>
#include <browser/sv_system_context.h>
#include <browser/sv_view_stack_layer.h>
#include <collections/sv_advanced_product_database.h>
#include <database/sv_child_info_cache.h>
#include <foundation/sv_garbage_collector.h>
#include <foundation/sv_lazy_data.h>
#include <foundation/sv_message_manager.h>
#include <results/sv_filter_results_view.h>
#include <results/sv_filter_results_view_container.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_state_holder.h>
#include <ui/sv_reel_logo.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class CloudItemInboundSynchroniser;
class LocalSampleDatabase;
class ProductInformationDatabase;
class ViewStack;

//==============================================================================
/**
    The page of one product (a pack) or one collection: its header on top, the results list of
    its items below and, for a public collection holding items of the user's own, a warning
    banner at the bottom.

    A collection that the user's collections store holds is listed from the store's own database
    of it (source mode 0). Any other collection (source mode 1) and every product (source mode 2)
    are downloaded first, on the page's thread "sv shop updater", into a database of the page's
    own; a spinner turns over the list meanwhile. Once loading has ended the page selects the item
    it was asked to, starts the list's first search and tells the header.

    The page follows the collection messages of the bus for its own collection (48, 49, 51, 53,
    54) and message 9 (the headers' relayout), forwards the list's result counts, and describes
    itself as an internal address, so that the workspace reopens it.

    It owns a thread: hand it to the garbage collector (GarbageCollector::deleteWhenSafe()),
    which asks the download to stop and cancels its transfers first. Everything but the download
    runs on the message thread.
*/
class SvProductContentBrowser : public juce::Thread,
                                public LazyDelete,
                                public juce::AsyncUpdater,
                                public juce::Component,
                                public juce::ApplicationCommandTarget,
                                public ViewStackLayer,
                                private juce::Timer,
                                public SqlChildInfoCache::Listener,
                                public ReelLogoBackgroundHelper,
                                public ForwardingResultCountSource
{
public:
    /** Names the page's content: a collection (its uuid, product id -1) or a product (a null
        uuid and its id).
    */
    struct ContentKey
    {
        juce::Uuid collection = juce::Uuid::null();
        int productId = -1;

        bool isCollection() const noexcept { return productId == -1; }
        bool operator== (const ContentKey& other) const noexcept
        {
            return collection == other.collection && productId == other.productId;
        }
    };

    /** Where the listed items come from. */
    enum SourceMode
    {
        localCollection = 0,      ///< the collections store's database of the collection
        downloadedCollection = 1, ///< a collection the store lacks, downloaded into the page's database
        downloadedProduct = 2     ///< a product, downloaded into the page's database
    };

    /** The message and the criticality of an empty download's error record. */
    static constexpr const char* downloadFailedMessage = "Product download failed";

    static constexpr int compactWindowWidth = 700;
    static constexpr int bannerHeight = 20;
    static constexpr int largeHeaderHeight = 220, smallHeaderHeight = 120;
    /** The least height left beside the banner that still gets the large header, plus one. */
    static constexpr int largeHeaderThreshold = 479;
    static constexpr int spinnerIntervalMs = 75, spinnerRepaintSize = 32;
    /** How long the download waits before asking for a failed page again, unless stopped. */
    static constexpr int retryPauseMs = 5500;

    /** The instrument content tag, included in the query of a product of instrument content. */
    static const juce::Uuid instrumentContentTag;

    /** The text of the banner over a public collection that holds items of the user's own. */
    static constexpr const char* bannerText =
        "Some items in this public collection are only visible to you. Content that cannot be "
        "purchased from Sonivault will be hidden from other users.";

    //==============================================================================
    /**
        Builds the page and starts loading: at once for a collection the store holds, otherwise
        through the download on the page's thread.

        @param services             copied; the bus, the tag catalogue and its painter are needed,
                                    the web service client for a download, the collections store
                                    and the record database where there are
        @param clearAuditionPlayer  called once, so that the audition player offers no item of
                                    another page; may be empty
        @param key                  what the page shows
        @param pageStack            the stack the page lives in; must outlive the page
        @param sortSeed             the seed of the list's random order
    */
    SvProductContentBrowser (const SystemContext& services, std::function<void()> clearAuditionPlayer,
                             const ContentKey& key, ViewStack& pageStack, int sortSeed);
    ~SvProductContentBrowser() override;

    //==============================================================================
    /** Selects the item in the list once loading has ended (at once when it has). */
    void selectItemWhenLoaded (const juce::Uuid& item, int selectionFlags = 0);

    /** Where the list starts scrolled (0 to 1) when its first search completes. */
    void setInitialScrollProportion (double proportion);

    /** The page's address: "sonivault://product/<id>" or "sonivault://collection/<uuid>", then
        "?sortSeed=" and the list's seed and, when the list is scrolled, "&verticalPosition=" and
        the scroll proportion (up to 17 significant digits).
    */
    juce::String describeSource() const;

    /** The same from the figures: the list's content height, visible height and position. */
    static juce::String describeSource (const ContentKey& content, juce::uint32 seed, int contentHeight,
                                        int visibleHeight, int viewY);

    /** What the page shows in the given conditions. */
    struct Layout
    {
        bool headerVisible = false, headerLarge = true, resultsVisible = false, bannerVisible = false;
        juce::Rectangle<int> header, results, banner;
    };

    /** The layout of a page of w by h in a window of that width: compact below 700 pixels
        (no header), the whole page for an expanded header, otherwise the header (220 high and
        large when more than 479 pixels stay beside the banner, else 120) above the list, and the
        banner (when wanted) at the bottom.
    */
    static Layout computeLayout (int width, int height, int windowWidth, bool headerExpanded, bool withBanner);

    /** True when the product is instrument content: its content types name "Sonivault Ravu" or
        "Sonivault Dadi", or its title begins with "sonivault drum" or "sonivault play" (any
        case). Its page then includes instrumentContentTag in the query.
    */
    static bool isInstrumentProduct (ProductInformationDatabase& catalogue, int productId);

    /** True when the database holds an item besides its root. */
    static bool holdsItems (LocalSampleDatabase& database);

    //==============================================================================
    const ContentKey& getKey() const noexcept { return key; }
    int getSortSeed() const noexcept { return sortSeed; }
    /** The item last asked to be selected; null when none was. */
    const juce::Uuid& getItemToSelect() const noexcept { return pendingItem; }
    /** The scroll proportion still to be restored by the list's first search. */
    double getInitialScrollProportion() const noexcept { return resultsView->getSavedScrollProportion(); }
    SourceMode getSourceMode() const noexcept { return sourceMode; }
    bool isLoading() const noexcept { return loading; }
    bool isBannerWanted() const noexcept { return bannerWanted; }
    float getSpinnerAngle() const noexcept { return spinnerAngle; }
    LocalSampleDatabase* getDatabaseInUse() const noexcept { return databaseInUse; }
    svsdk::SearchQuery& getSearchQuery() noexcept { return query; }
    svsdk::TagStateCache& getTagStateCache() noexcept { return tagStateCache; }
    PageSearchContext& getResultsSource() noexcept { return resultsSource; }
    SvFilterResultsView& getResultsView() noexcept { return *resultsView; }
    ContentHeader& getHeader() noexcept { return *header; }
    LazyData<AdvancedProductDatabase::Record>& getRecord() noexcept { return record; }

    /** Where the list's commands go on to: the audition player. */
    void setNextCommandTarget (juce::ApplicationCommandTarget* target);

    //==============================================================================
    /** The banner over a public collection that holds items of the user's own. */
    class CollectionHasUserContentWarning : public juce::Component
    {
    public:
        explicit CollectionHasUserContentWarning (SvProductContentBrowser& owner);

        /** Shows only the user's own items: the page's query cleared, "flags:256" as its text. */
        void seeItems();
        /** Hides the banner until it is found wanted again. */
        void close();

        juce::Button& getSeeItemsButton() noexcept { return seeItemsButton; }
        juce::Button& getCloseButton() noexcept { return closeButton; }
        juce::Component& getMessage() noexcept { return message; }

        /** @internal */
        void paint (juce::Graphics& g) override;
        /** @internal */
        void resized() override;

    private:
        class MessageComponent : public juce::Component
        {
        public:
            MessageComponent();
            void paint (juce::Graphics& g) override;
        };

        class SeeItemsButton : public juce::Button
        {
        public:
            SeeItemsButton();
            void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
        };

        class CloseButton : public juce::Button
        {
        public:
            CloseButton();
            void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
        };

        SvProductContentBrowser& owner;
        MessageComponent message;
        CloseButton closeButton;
        SeeItemsButton seeItemsButton;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollectionHasUserContentWarning)
    };

    CollectionHasUserContentWarning& getBanner() noexcept { return *banner; }

    //==============================================================================
    // ViewStackLayer
    int getItemDisplayMode() override { return key.isCollection() ? 2 : 3; }
    juce::Uuid getContentUuid() override { return key.collection; }
    PageSearchContext* getFilterSource() override { return resultsView->getFilterSource(); }
    BetterTagSuggester* getTagSuggester() override { return resultsView->getTagSuggester(); }
    juce::String getTitle() override;
    juce::Component* getComponent() override { return this; }
    bool getLayoutHint() override { return true; }
    CloudItemSelectionProvider* getSelectionProvider() override { return resultsView.get(); }
    void addToWorkspace (WorkspaceData& workspace) override;
    void setShowing (bool isShowing) override;
    bool allowsAuditionPlayer() override { return true; }

    // juce::ApplicationCommandTarget: nothing of its own
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>&) override {}
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
    bool perform (const InvocationInfo&) override { return false; }

    // LazyDelete
    void prepareForDeletion() override;
    bool canBeDeleted() override { return !isThreadRunning(); }

    /** @internal */
    void resized() override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void paintOverChildren (juce::Graphics& g) override;
    /** @internal */
    void childInfoChanged() override;

private:
    void run() override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    void updateUserContentWarning();
    void collectionRowChanged (const SvCollectionRow& row);
    void selectPendingItem();
    void refreshAvailableTags();
    bool isOwnCollectionMessage (const juce::Uuid& collection) const;
    juce::Rectangle<int> spinnerArea (int size) const;
    int getWindowWidth() const;

    bool selectionPending = false;
    juce::Uuid pendingItem{juce::Uuid::null()};
    int pendingSelectionFlags = 0;

    const SystemContext services;
    SourceMode sourceMode = downloadedProduct;
    LocalSampleDatabase* collectionDatabase = nullptr; // leased from the collections store (mode 0)
    std::unique_ptr<LocalSampleDatabase> pageDatabase;
    LocalSampleDatabase* databaseInUse = nullptr;
    std::unique_ptr<CloudItemInboundSynchroniser> synchroniser;
    std::function<void()> clearAuditionPlayer;
    svsdk::SearchQuery query;
    ViewStack& pageStack;
    svsdk::TagStateCache tagStateCache;
    PageSearchContext resultsSource;
    std::unique_ptr<SvFilterResultsView> resultsView;
    std::unique_ptr<ContentHeader> header;
    std::unique_ptr<CollectionHasUserContentWarning> banner;
    juce::CriticalSection layoutLock;
    const ContentKey key;
    const int sortSeed;
    LazyData<AdvancedProductDatabase::Record> record;
    bool loading = true;
    bool bannerWanted = false;
    float spinnerAngle = 0.0f;
    bool preparedForDeletion = false;

    std::unique_ptr<SimpleHandlerNoContent<ContentHeader::RelayoutMessage>> relayoutHandler;
    std::unique_ptr<SimpleHandler<SimpleMessageManager::Message<51, juce::Uuid>>> deletedHandler;
    std::unique_ptr<SimpleHandler<SimpleMessageManager::Message<53, juce::Uuid>>> followHandler;
    std::unique_ptr<SimpleHandler<SimpleMessageManager::Message<54, SvCollectionRow>>> rowHandler;
    std::unique_ptr<SimpleHandler<SimpleMessageManager::Message<49, juce::Uuid>>> itemsHandler;
    std::unique_ptr<SimpleHandler<SimpleMessageManager::Message<48, SvCollectionRow>>> syncedHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvProductContentBrowser)
};
