#include "sv_search_routes.h"

#include "sv_item_body.h"
#include "sv_lookup_routes.h"

#include <api/sv_api.h>
#include <database/local_sample_database.h>
#include <database/sv_database_ids.h>
#include <foundation/sv_log_event.h>
#include <search/database_search.h>
#include <search/store_search.h>
#include <search/z_search.h>
#include <svsdk/sv_ids.h>
#include <svsdk/sv_search_query.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <nlohmann/json.hpp>

#include <map>

namespace
{
const juce::Identifier addedDateAttribute ("added_date");

std::shared_ptr<SearchSessionItem> asSearchItem (std::shared_ptr<SessionItem> item)
{
    return std::dynamic_pointer_cast<SearchSessionItem> (std::move (item));
}

juce::String addressOf (const void* object)
{
    return juce::String ((juce::int64) (juce::pointer_sized_int)object);
}

/**
    The product ids of the results of one page. An item's product id is that of the nearest item
    up its folders that has one, a row and an attribute read a step; the results of a page
    mostly share their upper folders, so each folder's id, once known, is kept for the rest of
    the page. The answers are those of CloudItem::getProductId(); only a chain longer than its
    step limit may end at a folder already known instead of being refused.
*/
class PageProductIds
{
public:
    int productIdOf (const CloudItem& item)
    {
        // Items of other databases may carry ids of their own without their folders.
        if (!item.isInMainDatabase())
            return item.getProductId();

        std::vector<juce::Uuid> walked; // folders whose id is the one the walk finds
        auto current = item;

        for (int step = 0; step < maxSteps; ++step)
        {
            if (const auto id = current.getAttributeInt (DatabaseIds::productId); id > 0)
                return remember (walked, id);

            if (current.isRoot())
                return remember (walked, -1);

            if (!current.isValid())
                break;

            const auto parent = current.getParentUuid();

            if (const auto known = folders.find (parent); known != folders.end())
                return remember (walked, known->second);

            walked.push_back (parent);
            current = CloudItem::forUuid (current.getDatabase(), parent);
        }

        // A chain without root: the item's own lookup reports it.
        return item.getProductId();
    }

private:
    int remember (const std::vector<juce::Uuid>& walked, int id)
    {
        for (auto& folder : walked)
            folders[folder] = id;

        return id;
    }

    static constexpr int maxSteps = 99;
    std::map<juce::Uuid, int> folders;
};

/** Lets a reference go on the message thread, where the item's last owner must be. */
void releaseOnMessageThread (std::shared_ptr<SearchSessionItem> item)
{
    if (item == nullptr || juce::MessageManager::getInstanceWithoutCreating() == nullptr ||
        juce::MessageManager::getInstance()->isThisTheMessageThread())
        return;

    juce::MessageManager::callAsync ([held = std::move (item)]() mutable { held.reset(); });
}
} // namespace

//==============================================================================
SearchSessionItem::SearchSessionItem (const juce::String& queryText, int seedValue, int hidden,
                                      int targetValue, juce::int64 version)
    : SessionItem (10000), query (queryText), seed (seedValue), hiddenMode (hidden), target (targetValue),
      databaseVersion (version)
{
}

SearchSessionItem::~SearchSessionItem()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager != nullptr && !messageManager->isThisTheMessageThread())
    {
        LogEvent ({}, Criticality::info, "Removing search session item - Not on Message Thread",
                  "svapi_search_service", __LINE__)
            .post();

        // The search's timer and its sub-searches belong to the message thread.
        if (search != nullptr || storeItems != nullptr)
            juce::MessageManager::callAsync (
                [doomedSearch = std::shared_ptr<CombinedCloudItemSearch> (std::move (search)),
                 doomedItems = std::shared_ptr<LocalSampleDatabase> (std::move (storeItems))]() mutable
                {
                    doomedSearch.reset();
                    doomedItems.reset();
                });
    }

    search.reset();
    storeItems.reset();
}

juce::String SearchSessionItem::describe() const
{
    return "SearchSessionItem " + query + " seed:" + juce::String (seed);
}

bool SearchSessionItem::matches (const SearchReaders::SearchParameters& parameters,
                                 juce::int64 currentDatabaseVersion) const
{
    return query.equalsIgnoreCase (parameters.query) && seed == parameters.seed &&
           hiddenMode == parameters.hiddenMode && target == parameters.target &&
           (target == SearchReaders::storeOnly || databaseVersion == currentDatabaseVersion);
}

int SearchSessionItem::getPageCount() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return (int)pages.size();
}

std::vector<CloudItem> SearchSessionItem::getPage (int index) const
{
    const std::lock_guard<std::mutex> sl (lock);

    if ((size_t)(unsigned int)index < pages.size())
        return pages[(size_t)index];

    return {};
}

void SearchSessionItem::appendPage (std::vector<CloudItem> page)
{
    {
        const std::lock_guard<std::mutex> sl (lock);
        pages.push_back (std::move (page));
    }

    changed.notify_all();
}

void SearchSessionItem::setFinished()
{
    {
        const std::lock_guard<std::mutex> sl (lock);
        finished = true;
    }

    changed.notify_all();
}

bool SearchSessionItem::isFinished() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return finished;
}

bool SearchSessionItem::waitForPageOrEnd (int index, int timeoutMs) const
{
    std::unique_lock<std::mutex> sl (lock);
    return changed.wait_for (sl, std::chrono::milliseconds (juce::jmax (0, timeoutMs)),
                             [&] { return (int)pages.size() > index || finished; });
}

bool SearchSessionItem::waitForEnd (int timeoutMs) const
{
    std::unique_lock<std::mutex> sl (lock);
    return changed.wait_for (sl, std::chrono::milliseconds (juce::jmax (0, timeoutMs)),
                             [&] { return finished; });
}

void SearchSessionItem::setSearch (std::unique_ptr<CombinedCloudItemSearch> newSearch,
                                   std::unique_ptr<LocalSampleDatabase> newStoreItems)
{
    JUCE_ASSERT_MESSAGE_THREAD
    search = std::move (newSearch);
    storeItems = std::move (newStoreItems);
}

void SearchSessionItem::clearSearchCallbacks()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (search != nullptr)
        search->clearCallbacks();
}

void SearchSessionItem::sessionEnded()
{
    JUCE_ASSERT_MESSAGE_THREAD
    ended = true;

    // No request reads the item any more. Its search goes now, while the services it uses are
    // still there; a running one holds the item through its callbacks and would outlive them.
    if (search != nullptr)
        search->clearCallbacks();

    search.reset();
    storeItems.reset();
}

void SearchSessionItem::clearSearchCallbacksLater (std::weak_ptr<SearchSessionItem> item)
{
    juce::MessageManager::callAsync (
        [item]
        {
            // Held here, so that clearing the callbacks, which drops their references, never
            // destroys the item inside its own search.
            if (auto held = item.lock())
                held->clearSearchCallbacks();
        });
}

//==============================================================================
SearchUrlHandler::SearchUrlHandler (const LocalApiRouteServices& systemContext)
    : SearchUrlHandler (systemContext, Options())
{
}

SearchUrlHandler::SearchUrlHandler (const LocalApiRouteServices& systemContext, Options searchOptions)
    : context (systemContext), options (std::move (searchOptions))
{
    if (options.makeSubSearches)
    {
        subSearchMaker = std::make_shared<const SubSearchMaker> (options.makeSubSearches);
    }
    else
    {
        // A copy of the context: the search is made on the message thread, perhaps after this
        // handler was removed with its route.
        subSearchMaker = std::make_shared<const SubSearchMaker> (
            [services = context] (CombinedCloudItemSearch& search,
                                  const SearchReaders::SearchParameters& parameters,
                                  std::unique_ptr<LocalSampleDatabase>& storeItems)
            { makeLibraryAndStoreSearches (services, search, parameters, storeItems); });
    }
}

SearchUrlHandler::~SearchUrlHandler() = default;

bool SearchUrlHandler::isStopping() const
{
    return context.localApi != nullptr && context.localApi->isStopping();
}

void SearchUrlHandler::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                               ApiLogger& logger)
{
    const auto parameters = SearchReaders::readSearchParameters (request.getParameters());
    logger.log ("Search for Page " + parameters.pageText + " of: " + parameters.query);

    if (parameters.page < 0)
    {
        response.sendError (500, {}, "Page must be 0 or greater");
        return;
    }

    if (parameters.query.isEmpty() || session == nullptr)
    {
        response.endJsonArray();
        return;
    }

    auto item = findOrStartSearch (parameters, *session, logger);

    switch (waitForPage (*item, parameters.page))
    {
        case WaitEnd::stopping:
            response.sendError (500, {}, "Internal error, local API is shutting down.");
            releaseOnMessageThread (std::move (item));
            return;

        case WaitEnd::timedOut:
            response.sendError (504, {},
                                "Search timed out waiting for page " + juce::String (parameters.page));
            releaseOnMessageThread (std::move (item));
            return;

        case WaitEnd::done:
            break;
    }

    // The first element opens the array (opening it before would write a stray ","), and closing
    // an array never opened writes the empty one.
    PageProductIds productIds;

    for (auto& result : item->getPage (parameters.page))
        response.addJsonArrayElement (
            resultObject (result, context, parameters.includeTags, productIds.productIdOf (result)));

    response.endJsonArray();

    waitUntilFinished (std::move (item), *session);
}

std::shared_ptr<SearchSessionItem>
SearchUrlHandler::findOrStartSearch (const SearchReaders::SearchParameters& parameters,
                                     LocalApiSession& session, ApiLogger& logger)
{
    const auto currentVersion =
        context.localDatabase != nullptr ? context.localDatabase->getContentVersion() : 0;

    if (auto stored = asSearchItem (session.findItem (sessionKey)); stored == nullptr)
    {
        logger.log ("SearchSessionItem no search stored.");
    }
    else if (stored->matches (parameters, currentVersion))
    {
        logger.log ("SearchSessionItem [" + addressOf (stored.get()) +
                    "] reusing correct search. use count " + juce::String ((int)stored.use_count()));
        return stored;
    }
    else
    {
        const auto useCount = (int)stored.use_count();
        logger.log ("SearchSessionItem [" + addressOf (stored.get()) +
                    "] has wrong details, deleting local. use count:" + juce::String (useCount));

        if (useCount <= 1)
            LogEvent ({}, Criticality::warning,
                      "SearchSessionItem had use count of " + juce::String (useCount), "svapi_search_service",
                      __LINE__)
                .post();

        releaseOnMessageThread (std::move (stored));
    }

    auto item = std::make_shared<SearchSessionItem> (parameters.query, parameters.seed, parameters.hiddenMode,
                                                     parameters.target, currentVersion);
    logger.log ("SearchSessionItem adding new item. [" + addressOf (item.get()) + "]");
    session.putItem (sessionKey, item, 60.0f);

    // The searches are made, started and merged on the message thread, where their notifications
    // arrive; this worker only waits for the pages.
    juce::MessageManager::callAsync (
        [weakItem = std::weak_ptr<SearchSessionItem> (item), maker = subSearchMaker, parameters]
        {
            auto held = weakItem.lock();

            if (held == nullptr || held->hasEnded())
                return;

            auto search = std::make_unique<CombinedCloudItemSearch>();
            std::unique_ptr<LocalSampleDatabase> storeItems;
            (*maker) (*search, parameters, storeItems);
            search->setSeed (parameters.seed);

            auto* searchPointer = search.get();

            search->setResultsAvailableCallback ([searchPointer, held]
                                                 { held->appendPage (searchPointer->takeNewResults()); });

            search->setFinishedCallback (
                [searchPointer, held]
                {
                    // Later steps of a finished search may report the end again: one last page only.
                    if (held->isFinished())
                        return;

                    held->appendPage (searchPointer->takeNewResults());
                    held->setFinished();

                    // Nobody may be waiting for this item any more (it was replaced, or its
                    // waiter gave up), so its search lets it go by itself, after this step.
                    SearchSessionItem::clearSearchCallbacksLater (held);
                });

            held->setSearch (std::move (search), std::move (storeItems));
            held->getSearch()->start();
        });

    return item;
}

SearchUrlHandler::WaitEnd SearchUrlHandler::waitForPage (const SearchSessionItem& item, int page) const
{
    const auto start = juce::Time::getMillisecondCounter();

    for (;;)
    {
        if (item.getPageCount() > page || item.isFinished())
            return WaitEnd::done;

        if (isStopping())
            return WaitEnd::stopping;

        const auto waited = juce::Time::getMillisecondCounter() - start;

        if (waited >= (juce::uint32)options.waitBoundMs)
            return WaitEnd::timedOut;

        // The stop flag has no notification of its own: it is looked at between slices.
        item.waitForPageOrEnd (page, juce::jmin (options.pollIntervalMs, options.waitBoundMs - (int)waited));
    }
}

void SearchUrlHandler::waitUntilFinished (std::shared_ptr<SearchSessionItem> item,
                                          LocalApiSession& session) const
{
    const auto start = juce::Time::getMillisecondCounter();

    while (item != nullptr && !item->isFinished())
    {
        const auto waited = juce::Time::getMillisecondCounter() - start;

        if (isStopping() || waited >= (juce::uint32)options.waitBoundMs)
            break;

        item->waitForEnd (juce::jmin (options.pollIntervalMs, options.waitBoundMs - (int)waited));

        // A replaced item is not waited for; its replacement is.
        auto current = asSearchItem (session.findItem (sessionKey));
        releaseOnMessageThread (std::exchange (item, std::move (current)));
    }

    if (item != nullptr && item->isFinished())
        SearchSessionItem::clearSearchCallbacksLater (item);

    releaseOnMessageThread (std::move (item));
}

//==============================================================================
juce::String SearchUrlHandler::addedDateText (juce::int64 millisecondsSince1970)
{
    return juce::Time (millisecondsSince1970).toISO8601 (true);
}

nlohmann::json SearchUrlHandler::resultObject (const CloudItem& item, const LocalApiRouteServices& services,
                                               bool includeTags, int productId)
{
    const auto flags = item.getSyncFlag();
    const auto bit = [flags] (int n) { return (flags >> n & 1u) != 0; };
    const bool fromStore = item.getDatabase() != nullptr && item.getDatabase() != services.localDatabase;

    auto result = nlohmann::json::object();
    result["name"] = item.getName().toStdString();
    result["uuid"] = ItemBody::dashedUuid (item.getUuid());
    result["isDirectory"] = item.isDirectory();
    result["isOffline"] = !item.isShown();
    result["isUserContent"] = bit (8);
    result["isCloudStoredItem"] = bit (15);
    result["ownership"] = LookupResults::ownershipOf (item, fromStore).toStdString();
    result["hidden"] = bit (17);
    result["addedDate"] =
        addedDateText (item.getAttribute (addedDateAttribute).getLargeIntValue()).toStdString();
    result["isSyncedToSonivaultServer"] = bit (0);
    result["isAudio"] = item.isAudioFile (false);
    result["productId"] = productId;

    if (includeTags)
        result["tags"] = ItemBody::itemTagsToJson (services, item);

    return result;
}

void SearchUrlHandler::makeLibraryAndStoreSearches (const LocalApiRouteServices& services,
                                                    CombinedCloudItemSearch& search,
                                                    const SearchReaders::SearchParameters& parameters,
                                                    std::unique_ptr<LocalSampleDatabase>& storeItems)
{
    // Made as the sample browser makes its own query. The product catalogue has no part in the
    // expression: as in the browser's results, the expression is made without one.
    svsdk::SearchQuery query (services.tagLookAndFeel, services.tagManager);
    query.setProperty (svsdk::Ids::string, parameters.query);
    const bool randomOrder = parameters.seed >= 0;

    if (parameters.target != SearchReaders::storeOnly && services.localDatabase != nullptr)
        search.addSearch (std::make_unique<BackgroundSearchDatabase> (
            *services.localDatabase, ZSearchString::fromSearchQuery (query, services.tagManager, nullptr),
            randomOrder, parameters.hiddenMode, false));

    if (parameters.target != SearchReaders::localOnly && services.apiClient != nullptr)
    {
        storeItems = std::make_unique<LocalSampleDatabase> (
            juce::File(), juce::File(), nullptr, false, services.messageManager,
            services.localDatabase != nullptr ? services.localDatabase->getNotifier() : nullptr);
        const auto numberOfResults =
            services.appOptions != nullptr
                ? (int)services.appOptions->getValue (SettingsKeys::number_of_store_results_2)
                : 200;

        // A failed store search contributes nothing; its message is not for a client of the API.
        search.addSearch (std::make_unique<StoreBackgroundSearch> (*services.apiClient, services.tagManager,
                                                                   *storeItems, query, numberOfResults,
                                                                   randomOrder, [] (const juce::String&) {}));
    }
}
