#pragma once

#include "background_search.h"

#include <api/generic_api.h>
#include <svsdk/sv_audio_attribute_filter.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_similarity_search_position.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <vector>

class LocalSampleDatabase;

//==============================================================================
/**
    Searches the store's catalogue through the web API on a worker thread named "sv search".

    The results arrive page by page (50 items a page); each page is written into the store
    results database (a database of the results page, separate from the user's library) in one
    transaction, and the page's items are handed to the owner as CloudItems of that database
    through the BackgroundSearch interface. A new search empties the database first; fetchMore()
    continues a finished search from the next page without emptying it.

    A failed request ends the run with a message for the message callback: "Network unavailable
    for store search." when no answer came, "Unsupported search in store." for any other failure.
    The callback hears each message once; the owner learns of the end through onFinished either
    way. Items stored before the failure are still handed over.

    Construct and use it on the message thread; the API, the tag catalogue and the store results
    database must outlive it.
*/
class StoreBackgroundSearch : public juce::Thread, public juce::AsyncUpdater, public BackgroundSearch
{
public:
    /** Status values, for diagnostics. */
    enum StatusValue : int
    {
        constructed = 100,
        started = 101,
        running = 200,
        runLockTaken = 201,
        paging = 300,
        pageReceived = 301,
        pagingEnded = 302,
        resultsAppended = 303,
        beingDestroyed = 401
    };

    /**
        @param api              the web API the pages are requested from
        @param tagCatalogue     places the similarity reference's key among the tags; may be null
                                when the query has no similarity origin
        @param storeItems       the store results database the items are written into
        @param query            copied; its text form, attribute ranges and similarity references
                                make the request
        @param numberOfResults  how many items a run stops after; fetchMore() adds as many again
        @param randomOrder      sends the seed, so the store shuffles its answer
        @param messageCallback  told on the message thread when a search fails (may be empty)
    */
    StoreBackgroundSearch (GenericApi& api, const svsdk::TagManager* tagCatalogue, LocalSampleDatabase& storeItems,
                           const svsdk::SearchQuery& query, int numberOfResults, bool randomOrder,
                           std::function<void (const juce::String&)> messageCallback);

    /** Cancels the thread's transfers and stops the thread; no callback runs afterwards. */
    ~StoreBackgroundSearch() override;

    //==============================================================================
    std::vector<CloudItem> takeNewResults() override;

    /** Cancels the search: aborts its transfers, drops the callbacks and asks the thread to end. */
    void clearCallbacks() override;

    /** Continues a finished search from the next page, with room for as many results again.
        Does nothing while a run is still going after a short wait.
    */
    void fetchMore() override;

    /** False once the store's pages are used up, and always for similarity and match searches. */
    bool canFetchMore() const override;

    /** The total the store reported (0 until a page arrived). */
    int getResultCount() const override;

    void setSeed (int value) override;
    int getSeed() const override;
    void start() override;
    bool isFinished() const override;
    std::vector<RelatedItem> getRelatedItems() override;

    //==============================================================================
    /** The text the next page is asked for with (query text and attribute ranges). */
    juce::String getRequestText() const;

    /** The page the next request asks for (from 1). */
    int getNextPage() const noexcept { return nextPage.load(); }

    /** How many results a run stops after. */
    int getMaxResults() const noexcept { return maxResults.load(); }

    /** The tags the store listed for the results, copied under their lock. */
    std::set<juce::Uuid> getResultTags() const;

private:
    void run() override;
    void handleAsyncUpdate() override;

    void searchPages();
    void setMessage (const juce::String& newMessage);
    void handOverPending (bool waitForLock);
    void cancelTransfers();

    const juce::String text;
    const std::vector<svsdk::AudioAttributeFilter::Attrib> attributeRanges;
    std::atomic<bool> appendMode{false};
    const svsdk::SimilaritySearchPosition similarityOrigin;
    std::atomic<int> itemsAdded{0};
    std::atomic<int> nextPage{1};
    std::atomic<int> seed{1};
    std::atomic<bool> moreAvailable{true};
    std::function<void (const juce::String&)> messageCallback;
    const svsdk::TagManager* const tagCatalogue;
    const svsdk::SearchQuery queryCopy;

    juce::CriticalSection messageLock;
    bool messagePending = false;
    juce::String message;

    std::atomic<int> totalCount{0};

    mutable juce::CriticalSection relatedLock;
    std::vector<RelatedItem> related;

    juce::CriticalSection pageLock;
    GenericApi& api;
    juce::CriticalSection runLock;
    mutable juce::CriticalSection resultTagLock;

    std::vector<CloudItem> pending;
    std::atomic<bool> finished{false};
    bool endTold = false; // the message thread's own: whether this run's end was told

    juce::CriticalSection deliveryLock;
    std::vector<CloudItem> delivery;

    LocalSampleDatabase& storeDatabase;

    std::atomic<int> maxResults;
    const int fetchMoreStep;
    const bool randomOrder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StoreBackgroundSearch)
};
