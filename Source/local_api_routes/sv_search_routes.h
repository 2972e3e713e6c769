#pragma once

#include "sv_search_readers.h"

#include <local_api/sv_local_api.h>
#include <local_api_routes/sv_local_api_route_services.h>
#include <search/combined_cloud_item_search.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

//==============================================================================
/**
    One client's stored search: the search details that decide whether a later request may read
    it, the combined search, and the pages that search has produced so far.

    A page is one merged batch as the combined search delivered it; pages are appended on the
    message thread and never changed afterwards. Workers read pages and the finished flag under
    the item's lock, several at once.

    The search and the store results database are made, used and destroyed on the message thread
    (the search owns a message-thread timer). While the search runs, its callbacks hold the item;
    once it has finished they are cleared on the message thread, after which the session's
    reference is the lasting one. An item that is let go on another thread hands its search over
    to the message thread to be destroyed there.
*/
class SearchSessionItem : public SessionItem
{
public:
    /** Takes the details of the search; pages empty, not finished, no search yet (see
        setSearch()), lifetime 10000 ms until the session's own is set.
    */
    SearchSessionItem (const juce::String& query, int seed, int hiddenMode, int target,
                       juce::int64 databaseVersion);

    ~SearchSessionItem() override;

    /** "SearchSessionItem " + the query + " seed:" + the seed. */
    juce::String describe() const override;

    /** Message thread: the search is destroyed with its callbacks (which, while it runs, hold
        this item), so that neither it nor its sub-searches' threads outlive the session and the
        services they use; the pages stay. A search not made yet is never made.
    */
    void sessionEnded() override;

    /** Message thread: true once the session that held the item has ended. */
    bool hasEnded() const noexcept { return ended; }

    //==============================================================================
    /** True when a request with these parameters may read this item: the same query ignoring
        case, the same seed, hidden mode and target, and, unless only the store is searched, the
        same library change counter.
    */
    bool matches (const SearchReaders::SearchParameters& parameters,
                  juce::int64 currentDatabaseVersion) const;

    /** The number of pages so far. Any thread. */
    int getPageCount() const;

    /** A copy of the page at the index, or an empty page for an index that does not exist
        (a negative one included). Any thread.
    */
    std::vector<CloudItem> getPage (int index) const;

    /** Appends a page. */
    void appendPage (std::vector<CloudItem> page);

    void setFinished();
    bool isFinished() const;

    /** Waits until the page with this index is there or the search has finished, but no longer
        than the time given; returns true when either is so. Woken by appendPage() and
        setFinished(), so a waiter answers as soon as the search delivers. Any thread.
    */
    bool waitForPageOrEnd (int index, int timeoutMs) const;

    /** Waits until the search has finished, but no longer than the time given; returns
        isFinished(). Any thread.
    */
    bool waitForEnd (int timeoutMs) const;

    //==============================================================================
    /** Message thread: takes the search and the database that holds its store results (null
        when the store is not searched). The search is destroyed before the database.
    */
    void setSearch (std::unique_ptr<CombinedCloudItemSearch> search,
                    std::unique_ptr<LocalSampleDatabase> storeItems);

    /** Message thread: the search, or null while none was set. */
    CombinedCloudItemSearch* getSearch() const noexcept { return search.get(); }

    /** Message thread: clears the search's callbacks, and with them the references they hold to
        this item.
    */
    void clearSearchCallbacks();

    /** Posts clearSearchCallbacks() of the item, if it still exists then, to the message thread. */
    static void clearSearchCallbacksLater (std::weak_ptr<SearchSessionItem> item);

    const juce::String query;
    const int seed, hiddenMode, target;
    const juce::int64 databaseVersion;

private:
    mutable std::mutex lock; // guards pages and finished
    mutable std::condition_variable changed; // a page appended, or the end
    std::vector<std::vector<CloudItem>> pages;
    bool finished = false;

    // Message thread. Declared in this order so that the search, which writes into the store
    // results database, goes first.
    std::unique_ptr<LocalSampleDatabase> storeItems;
    std::unique_ptr<CombinedCloudItemSearch> search;
    bool ended = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchSessionItem)
};

//==============================================================================
/**
    "/api/v1/search": the application's own search over the library and the store, read page by
    page. The first request of a search starts a combined search and stores it in the client's
    session under "SearchItem"; later requests with the same details read further pages of it.

    Page 0 holds at most the combined search's first batch; after the search has finished one
    more page, which is empty, follows, so a client that reads pages until one is empty reads
    every result once.

    The request holds its worker until its search has finished (the connection ends only then),
    but every wait ends at once when the local API stops, and none lasts longer than the bound:
    a page that does not come within it is answered 504. A waiting worker is woken by the page
    or the end it waits for, and answers then.
*/
class SearchUrlHandler : public LocalApiUrlHandler
{
public:
    /** What a search is made of: the combined search to fill, and where to keep the store
        results database when the store is searched. Called on the message thread.
    */
    using SubSearchMaker = std::function<void (CombinedCloudItemSearch& search,
                                               const SearchReaders::SearchParameters& parameters,
                                               std::unique_ptr<LocalSampleDatabase>& storeItems)>;

    struct Options
    {
        /** How often a waiting request looks at the local API's stop and at the session's
            search; pages and the end of the search wake it at once.
        */
        int pollIntervalMs = 100;
        int waitBoundMs = 30000;

        /** Empty: the library search and the store search, from the context's services. */
        SubSearchMaker makeSubSearches;
    };

    /** The context's library, tag catalogue, product catalogue, web API, options and local API
        must outlive every search this handler starts.
    */
    explicit SearchUrlHandler (const LocalApiRouteServices& context);
    SearchUrlHandler (const LocalApiRouteServices& context, Options options);
    ~SearchUrlHandler() override;

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

    /** The key the search is stored under in the session. */
    static constexpr const char* sessionKey = "SearchItem";

    /** The result object of one item, with its product id (CloudItem::getProductId()). */
    static nlohmann::json resultObject (const CloudItem& item, const LocalApiRouteServices& context,
                                        bool includeTags, int productId);

    /** The "addedDate" text: milliseconds since 1970 written as local time with the offset. */
    static juce::String addedDateText (juce::int64 millisecondsSince1970);

    /** The library search and, by target, the store search, as the sample browser makes them. */
    static void makeLibraryAndStoreSearches (const LocalApiRouteServices& context,
                                             CombinedCloudItemSearch& search,
                                             const SearchReaders::SearchParameters& parameters,
                                             std::unique_ptr<LocalSampleDatabase>& storeItems);

private:
    enum class WaitEnd
    {
        done,
        stopping,
        timedOut
    };

    std::shared_ptr<SearchSessionItem> findOrStartSearch (const SearchReaders::SearchParameters& parameters,
                                                          LocalApiSession& session, ApiLogger& logger);
    WaitEnd waitForPage (const SearchSessionItem& item, int page) const;
    void waitUntilFinished (std::shared_ptr<SearchSessionItem> item, LocalApiSession& session) const;
    bool isStopping() const;

    const LocalApiRouteServices context;
    const Options options;
    std::shared_ptr<const SubSearchMaker> subSearchMaker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchUrlHandler)
};
