/*
 * Runs a store search on its own thread: it asks for page after page, writes the usable records
 * into the results database and passes the items to the message thread. Items wait in pending,
 * which belongs to the run, and move to delivery, which takeNewResults() empties; an async update
 * tells the owner to look. A later fetchMore() raises the limit and enters the same loop again,
 * with the page and item counters where the last run left them.
 */
#include "store_search.h"

#include <database/cloud_item.h>
#include <database/local_sample_database.h>
#include <database/sv_audio_attribute_columns.h>
#include <database/sv_fast_attributes.h>
#include <database/z_sqlite.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_utilities.h>
#include <foundation/z_scoped_log_timer.h>
#include <network/curl_worker_thread.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <limits>

namespace
{
juce::String storeSearchQueryText (const svsdk::SearchQuery& query)
{
    // Stays false when there are no app options to ask.
    bool narrowTags = false;

    if (auto* options = zel::getAppOptions())
        narrowTags = (bool)options->getValue (SettingsKeys::narrow_search2);

    return query.toQueryString (narrowTags);
}
} // namespace

//==============================================================================
StoreBackgroundSearch::StoreBackgroundSearch (GenericApi& apiToUse, const svsdk::TagManager* catalogue,
                                              LocalSampleDatabase& storeItems, const svsdk::SearchQuery& query,
                                              int numberOfResults, bool shouldRandomise,
                                              std::function<void (const juce::String&)> onMessage)
    : juce::Thread ("sv search"),
      text (storeSearchQueryText (query)),
      attributeRanges (query.getAttributeFilters().getAttributes()),
      similarityOrigin (svsdk::SimilaritySearchPosition::fromXmlText (
          query.getProperty (svsdk::Ids::similarityOrigin).toString())),
      messageCallback (std::move (onMessage)),
      tagCatalogue (catalogue),
      queryCopy (query),
      api (apiToUse),
      storeDatabase (storeItems),
      maxResults (juce::jmax (0, numberOfResults)),
      fetchMoreStep (juce::jmax (0, numberOfResults)),
      randomOrder (shouldRandomise)
{
    status = constructed;
}

StoreBackgroundSearch::~StoreBackgroundSearch()
{
    ScopedLogTimer timer ("~StoreBackgroundSearch", 500);
    status = beingDestroyed;

    // The thread may be waiting inside downloadPage(); cancelling first keeps the stop below from
    // waiting for the network.
    if (isThreadRunning())
        cancelTransfers();

    stopThreadOrCrash (*this);
}

void StoreBackgroundSearch::cancelTransfers()
{
    // Requests are found by the id of this thread. Without an id or an existing transfer worker
    // there is nothing to cancel, and no worker is created for it.
    if (const auto id = getThreadId(); id != nullptr)
        if (auto* transfers = CurlWorkerThread::getInstanceWithoutCreating())
            transfers->cancelRequestsFor (id);
}

//==============================================================================
std::vector<CloudItem> StoreBackgroundSearch::takeNewResults()
{
    std::vector<CloudItem> taken;
    const juce::ScopedLock sl (deliveryLock);
    // The swap keeps the lock short and leaves delivery empty, which handOverPending (false)
    // requires before it passes on more.
    taken.swap (delivery);
    return taken;
}

void StoreBackgroundSearch::clearCallbacks()
{
    // Held until the exit flag is set. searchPages() tests that flag right after taking the same
    // lock, so the run stores no further page once this returns.
    const juce::ScopedLock sl (pageLock);

    if (isThreadRunning())
        cancelTransfers();

    BackgroundSearch::clearCallbacks();
    signalThreadShouldExit();
}

void StoreBackgroundSearch::fetchMore()
{
    // The end is announced from inside run(), so an owner that reacts at once may find the thread
    // still on its way out.
    waitForThreadToExit (2500);

    // A run that is still going reads the limit and the mode: changing them under it would
    // mix the next pages into the running one or stop it short.
    if (isThreadRunning())
        return;

    // Added in 64 bits, so a limit near the largest int stops there instead of overflowing. With a
    // step of 50 the limit goes from 50 to 100, while itemsAdded keeps its count.
    maxResults = (int)juce::jmin ((juce::int64)maxResults.load() + fetchMoreStep,
                                  (juce::int64)std::numeric_limits<int>::max());
    // Makes run() skip emptying the database, so the items of earlier pages stay.
    appendMode = true;
    finished = false;
    // Cleared before the thread starts; left true, it would keep handleAsyncUpdate() from telling
    // the end of this run.
    endTold = false;
    startThread();
}

bool StoreBackgroundSearch::canFetchMore() const
{
    return moreAvailable.load() && !queryCopy.isJamahookSearch() && !queryCopy.hasSimilarityOrigin();
}

int StoreBackgroundSearch::getResultCount() const
{
    return totalCount.load();
}

void StoreBackgroundSearch::setSeed (int value)
{
    // Gives a seed of at least 1: 0 becomes 1, and both 5 and -5 become 6. The 64-bit step is
    // needed for the smallest int, whose magnitude does not fit an int; it ends at the cap.
    const auto magnitude = std::abs ((juce::int64)value) + 1;
    seed = (int)juce::jmin (magnitude, (juce::int64)std::numeric_limits<int>::max());
}

int StoreBackgroundSearch::getSeed() const
{
    return seed.load();
}

void StoreBackgroundSearch::start()
{
    finished = false;
    endTold = false;
    status = started;
    startThread();
}

bool StoreBackgroundSearch::isFinished() const
{
    return finished.load();
}

std::vector<RelatedItem> StoreBackgroundSearch::getRelatedItems()
{
    const juce::ScopedLock sl (relatedLock);
    return related;
}

std::set<juce::Uuid> StoreBackgroundSearch::getResultTags() const
{
    const juce::ScopedLock sl (resultTagLock);
    return resultTags;
}

juce::String StoreBackgroundSearch::getRequestText() const
{
    // Built from members fixed at construction, so a run continued by fetchMore() asks with the
    // same query and ranges as the first.
    std::vector<AudioAttributeRange> ranges;

    for (const auto& range : attributeRanges)
        ranges.push_back ({range.attributeId, range.start, range.end});

    return addFastAttributeRangesToQuery (ranges, text);
}

//==============================================================================
void StoreBackgroundSearch::handleAsyncUpdate()
{
    // Each message is passed on once: later updates only carry results.
    juce::String messageToPass;
    bool hasMessage = false;

    {
        const juce::ScopedLock sl (messageLock);
        // Reads the flag and clears it in one step under the lock.
        std::swap (hasMessage, messagePending);
        messageToPass = message;
    }

    if (hasMessage && messageCallback)
        messageCallback (messageToPass);

    // Either callback may destroy the search: nothing of it is read after the last call.
    // A results update handled while the thread ends sees it finished too: the end is told once.
    const auto tellsTheEnd = finished.load() && !endTold;

    if (!tellsTheEnd)
    {
        if (onNewResults)
            onNewResults();

        return;
    }

    // Set before the callbacks. If the last hand-over and the end of run() cause two updates and
    // the first already sees finished, the second only reports results.
    endTold = true;

    // Copied first: onNewResults may destroy the search.
    auto finishedCallback = onFinished;

    // Results go first, so the owner can take the last items before it hears of the end.
    if (onNewResults)
        onNewResults();

    if (finishedCallback)
        finishedCallback();
}

void StoreBackgroundSearch::setMessage (const juce::String& newMessage)
{
    {
        const juce::ScopedLock sl (messageLock);
        // The flag marks a message as new whatever its text. A second message set before the
        // update runs replaces the first.
        messagePending = true;
        message = newMessage;
    }

    triggerAsyncUpdate();
}

// Without waiting, items are passed on only if the lock is free and the owner has taken the
// previous batch; otherwise they stay in pending. With 50 items untaken, the next two pages gather
// 100 there, and the waiting call at the end appends them to make 150.
void StoreBackgroundSearch::handOverPending (bool waitForLock)
{
    if (pending.empty())
        return;

    if (waitForLock)
    {
        // No update is triggered on this path: the callers go on to setMessage() or to the end of
        // run(), which do so.
        const juce::ScopedLock sl (deliveryLock);
        delivery.insert (delivery.end(), pending.begin(), pending.end());
        pending.clear();
        return;
    }

    const juce::ScopedTryLock tl (deliveryLock);

    if (tl.isLocked() && delivery.empty())
    {
        delivery.swap (pending);
        pending.clear();
        triggerAsyncUpdate();
    }
}

//==============================================================================
void StoreBackgroundSearch::run()
{
    finished = false;

    // A search dropped within this pause ends before it touches the database or the network, and
    // finished stays false.
    wait (100);

    if (threadShouldExit())
        return;

    ConnectionRetirer retireStoreConnection (storeDatabase.getDb());

    status = running;
    ScopedLogTimer timer ("search", 250);
    const juce::ScopedLock runScope (runLock);
    status = runLockTaken;

    if (!appendMode.load())
    {
        // The lock is declared before the transaction and so released after it: clearCallbacks()
        // cannot get in while the database is being emptied.
        const juce::ScopedLock sl (pageLock);
        ScopedTransaction transaction (storeDatabase.getDb());
        storeDatabase.deleteAll();
    }

    searchPages();

    // Set before the update is triggered, so that update sees the end. Failed requests also come
    // through here, since searchPages() simply returns.
    finished = true;
    triggerAsyncUpdate();
}

void StoreBackgroundSearch::searchPages()
{
    status = paging;

    GenericApi::SearchSpecification searchRequest;
    searchRequest.query = getRequestText();
    searchRequest.seed = randomOrder ? juce::String (seed.load()) : juce::String();

    if (tagCatalogue != nullptr)
        searchRequest.extraParameters = similarityOrigin.toRequestParameters (*tagCatalogue);

    const auto reference = queryCopy.getJamahookReference();
    searchRequest.matchSha = reference.sha;
    searchRequest.matchKind = reference.mode;

    int pagesCount = 0;
    bool pagesUsedUp = false;

    // The limit is tested between pages, not within one: with 50 items a page, a limit of 60 ends
    // at 100 items.
    while (!threadShouldExit() && itemsAdded.load() < maxResults.load())
    {
        ScopedLogTimer downloadTimer ("search_page_download", 10000);

        // pagesCount is 0 until a page of this run has reported it, so this cannot stop the first
        // request. With 3 pages, the loop ends here once nextPage is 4.
        if (pagesCount >= 1 && nextPage.load() > pagesCount)
        {
            pagesUsedUp = true;
            break;
        }

        int total = -1;
        std::vector<CloudItemData> records;
        std::set<juce::Uuid> pageTags;
        const auto result = api.downloadPage (nextPage.load(), pagesCount, total, records, searchRequest, &pageTags);

        if (result == ServerOutcome::noConnection)
        {
            // What earlier pages stored is still the owner's.
            handOverPending (true);
            setMessage ("Network unavailable for store search.");
            return;
        }

        // A cancelled request is not reported as a failure. After clearCallbacks() it goes on to
        // the page lock and leaves at the exit test behind it.
        if (result != ServerOutcome::success && result != ServerOutcome::cancelled)
        {
            LogEvent ({}, Criticality::warning,
                      "Error searching store\n\nThis can be caused by a server problem or because advanced "
                      "boolean search features are not yet supported by the store",
                      __FILE__, __LINE__)
                .post();
            handOverPending (true);
            setMessage ("Unsupported search in store.");
            return;
        }

        // Still -1 when no total was reported; the last known count then stays.
        if (total >= 0)
            totalCount = total;

        // Failed requests return before this, so a later fetchMore() asks for the same page again.
        ++nextPage;
        status = pageReceived;

        // A page's tags replace the earlier ones rather than joining them, and a page without tags
        // leaves them alone. The related items below follow the same rule.
        if (!pageTags.empty())
        {
            const juce::ScopedLock sl (resultTagLock);
            resultTags = pageTags;
        }

        if (!searchRequest.related.empty())
        {
            const juce::ScopedLock sl (relatedLock);
            related.clear();

            for (const auto& entry : searchRequest.related)
                related.push_back ({entry.collectionUuid, entry.productId});
        }

        // nextPage has already moved on: it is 2 after the first page, which is logged as 1.
        downloadTimer.data.set ("page", juce::String (nextPage.load() - 1));

        const juce::ScopedLock pageScope (pageLock);

        if (threadShouldExit())
            return;

        int addedOnPage = 0;

        {
            ScopedLogTimer localTimer ("search_page_local_work", 1000);
            ScopedTransaction transaction (storeDatabase.getDb());

            for (const auto& record : records)
            {
                // Only a directory may come without a parent. A record that fails is logged and
                // skipped, and the rest of the page is still stored.
                if (record.uuid.isNull() || (!record.isDirectory && record.parentUuid.isNull())
                    || record.name.isEmpty())
                {
                    LogEvent ({}, Criticality::warning, "error: invalid record: " + record.name, __FILE__, __LINE__)
                        .post();
                    continue;
                }

                if (storeDatabase.updateOrAddCloudItemFromServer (record, true))
                {
                    pending.push_back (CloudItem::forUuid (storeDatabase, record.uuid));
                    ++itemsAdded;
                    ++addedOnPage;
                }
            }

            if (addedOnPage > 0)
            {
                found = itemsAdded.load();
                searched = itemsAdded.load();
                // Does not wait, because the page lock and the transaction are still held here.
                handOverPending (false);
            }
        }

        // A page that added nothing ends the search even if more pages are reported; otherwise the
        // loop could go on without getting nearer to the limit.
        if (addedOnPage == 0)
        {
            pagesUsedUp = true;
            break;
        }
    }

    // Reaching the limit on the catalogue's last page leaves nothing to fetch: without this, the
    // page would offer "Get more results" for pages that do not exist.
    if (pagesCount >= 1 && nextPage.load() > pagesCount)
        pagesUsedUp = true;

    // With 3 pages, stopping at the limit after page 1 leaves nextPage at 2 and more to fetch;
    // after page 3 it is 4 and nothing is left. Set before the end is told, so canFetchMore() is
    // right by then.
    moreAvailable = !pagesUsedUp;
    status = pagingEnded;
    // Waits for the lock, since this is the run's last chance to pass on what the earlier attempts
    // left in pending.
    handOverPending (true);
    status = resultsAppended;
}
