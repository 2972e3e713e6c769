/*
 * Carries out purchases made with points and looks up pack prices, away from the message thread.
 * An action's worker thread runs perform(), stores the state it returns and wakes the manager,
 * which moves the action on from there. Price look-ups run on a second thread owned by the action,
 * and their answer comes back on the message thread, where it picks the action's next state.
 * Bought items are announced through posted messages, and refusals end in fail(), which keeps a
 * text for the user. Prices and error texts are shared between the threads, so they are copied in
 * and out under a lock.
 */
#include "sv_purchase_action.h"
#include "sv_purchase_action_manager.h"

#include <api/sv_api.h>
#include <database/cloud_item.h>
#include <database/local_sample_database.h>
#include <database/z_sqlite.h>
#include <foundation/sv_bounded_xml_reader.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <foundation/sv_utilities.h>
#include <foundation/z_crash_submitter.h>
#include <foundation/z_scoped_log_timer.h>
#include <network/curl_worker_thread.h>
#include <svsdk/sv_tag_manager.h>
#include <sync/sv_preview_agent.h>
#include <sync/sv_preview_link_cache.h>
#include <zel/zel_app_options.h>

namespace
{
constexpr const char* purchaseSource = "Source/sv_purchase_action_manager";

// A thread that is not running has no id, so there is nothing to cancel. The worker is fetched
// without creating it, so that destroying an idle action does not start one.
void cancelTransfersOf (juce::Thread& thread)
{
    if (const auto id = thread.getThreadId(); id != nullptr)
        if (auto* transfers = CurlWorkerThread::getInstanceWithoutCreating())
            transfers->cancelRequestsFor (id);
}

// The download-state bits of an item's flag word: "queued" is the middle one alone.
constexpr juce::uint64 downloadStateMask = (1ull << 9) | (1ull << 10) | (1ull << 11);
// Bits 9 to 11 together make the mask 3584, and queued is 1024. The three bits are replaced as a
// group, so no earlier download state survives beside the new one.
constexpr juce::uint64 downloadQueued = 1ull << 10;
} // namespace

bool isValidPrice (const PackPriceInfo& price) noexcept
{
    // Zero is a valid figure, so a pack that costs 0 points passes, while a single -1 among the
    // four makes the whole price invalid.
    return price.originalPrice >= 0 && price.priceNowForUser >= 0 && price.pointsSpentOnSeparateItems >= 0 &&
           price.priceIfItemsBoughtSeparately >= 0;
}

//==============================================================================
PriceInformationManager::PriceInformationManager (GenericApi* apiToUse)
    : juce::Thread ("PriceInformationManager"), api (apiToUse)
{
}

PriceInformationManager::~PriceInformationManager()
{
    cancelPendingUpdate();
    // The transfer is ended before the thread is stopped, so that a look-up still waiting for the
    // server does not hold up the destructor.
    cancelTransfers();
    stopThreadOrCrash (*this);
}

void PriceInformationManager::addListener (Listener* listener)
{
    // A listener added twice is kept once and so hears an answer once; null is ignored.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void PriceInformationManager::removeListener (Listener* listener)
{
    listeners.removeAllInstancesOf (listener);
}

void PriceInformationManager::setRequest (const PriceRequest& newRequest)
{
    const juce::ScopedLock sl (lock);
    // handleAsyncUpdate() pairs whatever request is stored here with the latest result. Replacing
    // the request before the previous answer is delivered would attach the old price to the new
    // product.
    request = newRequest;
}

void PriceInformationManager::cancelTransfers()
{
    cancelTransfersOf (*this);
}

void PriceInformationManager::run()
{
    int productId = -1;
    {
        // Only the id is copied under the lock; holding it during the server call would block
        // setRequest() and the message thread for as long as the call takes.
        const juce::ScopedLock sl (lock);
        productId = request.productId;
    }

    // The look-up fills a record of its own and publishes it whole, so a reader never sees a
    // half-written price.
    PackPriceInfo found;

    // With no client, a negative product id or an early stop, the record keeps its initial figures
    // and later fails isValidPrice(). A failed call resets it too, in case the call had filled in
    // part of it.
    if (api != nullptr && productId >= 0 && !threadShouldExit())
        if (api->getPackPriceInfo (productId, &found) != ServerOutcome::success)
            found = PackPriceInfo();

    // A stop requested during the call discards even a price that did arrive.
    if (threadShouldExit())
        found = PackPriceInfo();

    {
        const juce::ScopedLock sl (lock);
        result = found;
    }

    // Triggered after failures as well, because an action waiting for its price moves on only when
    // it hears an answer.
    triggerAsyncUpdate();
}

void PriceInformationManager::handleAsyncUpdate()
{
    PriceRequest answered;
    {
        // The answer is assembled under the lock but delivered outside it, so a listener may call
        // setRequest() or start other work without holding up the look-up thread.
        const juce::ScopedLock sl (lock);
        answered = request;
        answered.price = result;
    }

    const bool ok = isValidPrice (answered.price);

    // Counting down lets a listener remove itself during its callback without another being
    // skipped. An index that has fallen out of range reads as null, hence the check.
    for (int i = listeners.size(); --i >= 0;)
        if (auto* listener = listeners[i])
            listener->priceInformationReceived (answered, ok);
}

//==============================================================================
juce::String PurchaseAction::getStateLogText (int state)
{
    // The position in the table is the state's number, so the order must follow the State enum: 4
    // gives "PurchaseAction::requiresOrder". States above error are handled separately below.
    static const char* const names[] = {"requiresConfirmationCheck", "pendingConfirmation", "requiresMorePointsCheck",
                                        "pendingMorePoints", "requiresOrder", "pendingOrder", "complete",
                                        "cancelled", "error"};

    if (state >= 0 && state <= error)
        return juce::String ("PurchaseAction::") + names[state];

    if (state == pendingPackPriceInfo)
        return "PurchaseAction::pendingPackPriceInfo";

    if (state == packPriceComplete)
        return "PackPricePurchaseAction::complete";

    return {};
}

PurchaseAction::PurchaseAction (const juce::String& threadNameToUse, PurchaseActionManager& owner,
                                const SystemContext& servicesToUse, const juce::Uuid& id, int points,
                                int initialState)
    : juce::Thread (threadNameToUse), manager (owner), services (servicesToUse), requestId (id),
      state (initialState), pointsPrice (points),
      priceLookup (std::make_unique<PriceInformationManager> (servicesToUse.apiClient))
{
    priceLookup->addListener (this);
}

PurchaseAction::~PurchaseAction()
{
    // The look-up object is released last because cancelTransfers() still uses it. Unsubscribing
    // comes first, so that an answer is not delivered to an action that is being taken down.
    priceLookup->removeListener (this);
    cancelTransfers();
    stopThreadOrCrash (*this);
    priceLookup.reset();
}

PackPriceInfo PurchaseAction::getPrice() const
{
    const juce::ScopedLock sl (priceLock);
    return price;
}

void PurchaseAction::setPrice (const PackPriceInfo& newPrice)
{
    const juce::ScopedLock sl (priceLock);
    price = newPrice;
}

juce::String PurchaseAction::getErrorText() const
{
    const juce::ScopedLock sl (priceLock);
    return errorText;
}

void PurchaseAction::cancelTransfers()
{
    cancelTransfersOf (*this);
    priceLookup->cancelTransfers();
}

void PurchaseAction::startPriceLookup (const PriceRequest& request, bool forUnknownPrice)
{
    // Both flags are set before the thread starts, since the answer is interpreted by them. The
    // first is used up by one answer; the second stays true for the life of the action, recording
    // that the price has already been sought.
    lookupForUnknownPrice = forUnknownPrice;

    if (forUnknownPrice)
        unknownPriceLookedUp = true;

    priceLookup->setRequest (request);
    priceLookup->startThread();
}

void PurchaseAction::priceInformationReceived (const PriceRequest& request, bool ok)
{
    // The price is stored before any state changes, so whoever sees the new state also finds the
    // price. A failed look-up leaves the previous price in place.
    if (ok)
        setPrice (request.price);

    if (isPackPriceRequest())
    {
        // This state is reached with or without a price; a caller has to test the price itself to
        // tell the two apart.
        setState (packPriceComplete);
    }
    else if (lookupForUnknownPrice.exchange (false))
    {
        // Nothing is ordered at a price nobody knows: a found price starts the checks again
        // (the confirmation included), none ends the purchase.
        if (ok)
        {
            // With a found price of 120, the action now costs 120 points and returns to state 0,
            // so the user is asked again with the real figure.
            setPointsPrice (request.price.priceNowForUser);
            setState (requiresConfirmationCheck);
        }
        else
        {
            fail ("Could not get the price of this pack, so nothing was bought. Please try again later.");
            setState (error);
        }
    }
    else
    {
        // A look-up for an action whose points price was already known goes on to the top-up step
        // even if it failed, because the order does not depend on this answer.
        setState (requiresMorePoints);
    }

    manager.triggerAsyncUpdate();
}

void PurchaseAction::run()
{
    std::unique_ptr<ConnectionRetirer> retirer;

    if (services.localDatabase != nullptr)
        retirer = std::make_unique<ConnectionRetirer> (services.localDatabase->getDb());

    // The outcome is written before the manager is woken; in the other order the manager could run
    // and still find the old state.
    setState (perform());
    retirer.reset();
    manager.triggerAsyncUpdate();
}

// Does not change the state itself. Inside perform() the returned value travels through run() into
// setState(); other callers, such as priceInformationReceived(), must set the state themselves.
int PurchaseAction::fail (const juce::String& message)
{
    {
        const juce::ScopedLock sl (priceLock);
        errorText = message;
    }

    logAnalyticsEvent (purchaseSource, __LINE__, Criticality::error, message);
    manager.writeToPurchaseLog (message);
    return error;
}

// Accepts a message element as the root or as a direct child of the root. Anything else, including
// XML without such an element, is returned as the trimmed raw text, which may be empty.
juce::String PurchaseAction::serverMessage (const ShopResult& result)
{
    const auto text = result.error.responseText;

    if (auto xml = readBoundedXml (text))
    {
        if (xml->hasTagName ("message"))
            return xml->getAllSubText().trim();

        if (auto* message = xml->getChildByName ("message"))
            return message->getAllSubText().trim();
    }

    return text.trim();
}

void PurchaseAction::announceItems (const std::vector<CloudItemData>& items, bool autoDownloadRun)
{
    // The links are dropped before the messages go out, so that a receiver reacting to a message
    // does not pick up a link cached before the purchase.
    if (services.previewLinkCache != nullptr)
        services.previewLinkCache->forgetAllLinks();

    if (services.messageManager != nullptr)
        for (const auto& item : items)
            services.messageManager->post<SvMessage::PurchaseInformationMessage> (
                SvMessage::PurchaseInformation{item.uuid, autoDownloadRun});
}

//==============================================================================
ItemPurchaseAction::ItemPurchaseAction (PurchaseActionManager& owner, const SystemContext& servicesToUse,
                                        std::vector<ItemReference> itemsToBuy, const juce::Uuid& id, int points,
                                        int packOnly)
    : PurchaseAction ("sv_item_purchase_action", owner, servicesToUse, id, points), packOnlyCount (packOnly)
{
    const juce::ScopedLock sl (itemLock);
    items = std::move (itemsToBuy);
}

juce::String ItemPurchaseAction::getConfirmationText() const
{
    const juce::ScopedLock sl (itemLock);
    return juce::String ((int)items.size()) + " items?";
}

// Items of the same pack collapse into one entry: products 7, 7 and 9 give the set 7 and 9.
std::set<int> ItemPurchaseAction::getProductIds() const
{
    const juce::ScopedLock sl (itemLock);
    std::set<int> ids;

    for (const auto& item : items)
        ids.insert (item.productId);

    return ids;
}

bool ItemPurchaseAction::isSingleItem() const
{
    const juce::ScopedLock sl (itemLock);
    return items.size() == 1;
}

bool ItemPurchaseAction::containsFolder() const
{
    const juce::ScopedLock sl (itemLock);

    for (const auto& item : items)
        if (item.directory)
            return true;

    return false;
}

int ItemPurchaseAction::perform()
{
    std::vector<ItemReference> toBuy;
    {
        // Works on a copy, so the lock is not held during the order and the message thread can
        // still ask for the confirmation text or the product ids.
        const juce::ScopedLock sl (itemLock);
        toBuy = items;
    }

    if (toBuy.empty())
        return error;

    juce::StringArray uuids;

    for (const auto& item : toBuy)
    {
        // Points of -1 mark an item sold only with its pack. It is reported and left out while the
        // rest are still ordered: of three items with one at -1, two ids are sent.
        if (item.points == -1)
            SvNotify::getInstance()->notify (
                0, SvNotify::kindInformation, "Pack only item",
                "One or more items could not be bought. These are only available as part of a pack.", 0);
        else
            uuids.add (item.uuid.toDashedString());
    }

    // With nothing but pack-only items there is no order to place, and since the user has been
    // told, this ends as complete and not as an error.
    if (uuids.isEmpty())
        return complete;

    if (services.apiClient == nullptr)
        return fail ("Error in purchase process. ");

    std::vector<CloudItemData> bought;
    const auto result = static_cast<GenericApi*> (services.apiClient)->buyItems (uuids, bought);

    if (result.outcome != ServerOutcome::success)
    {
        juce::String prefix;

        switch (result.outcome)
        {
            case 1: prefix = "Item may have already been purchased (on a different computer?) "; break;
            case 2: prefix = "Could not complete purchase. \n\n"; break;
            case 3: prefix = "Error when purchasing " + juce::String (uuids.size()) + " items. "; break;
            default: prefix = "Error in purchase process. "; break;
        }

        return fail (prefix + serverMessage (result));
    }

    // The rows must be in the local database before queueSmallFileDownloads() runs, because it
    // finds the items and their sizes there.
    if (services.localDatabase != nullptr)
    {
        ScopedLogTimer timer ("addPurchasedContentToDatabase", 0);
        int added = 0;

        if (services.localDatabase->updateOrAddCloudItemsFromServer (bought, &added, nullptr))
            manager.writeToPurchaseLog ("injected after purchase: " + juce::String (added));
    }

    for (const auto& item : toBuy)
        if (item.hash.isNotEmpty())
            PreviewDownloadAgent::getPreviewCacheFile (item.hash, true).deleteFile();

    // Runs before the announcement, since the messages carry whether the automatic download ran.
    const bool autoDownloadRun = queueSmallFileDownloads (bought);

    if (toBuy.size() == 1)
    {
        LogEvent event ({}, Criticality::info, "purchase_single_item", purchaseSource, __LINE__);
        event.withUuid (toBuy.front().uuid)
            .withFilename (toBuy.front().name)
            .withAdditionalData ("product_id " + juce::String (toBuy.front().productId));

        // The catalogue's tree may be read from any thread.
        if (services.tagManager != nullptr)
            event.withArrayData (services.tagManager->describeTagsForAnalytics (toBuy.front().tags));

        event.post();
    }
    else
        LogEvent ({}, Criticality::info, "purchase_multiple_items", purchaseSource, __LINE__)
            .withAdditionalData (juce::String ((int)toBuy.size()))
            .post();

    announceItems (bought, autoDownloadRun);
    return complete;
}

// Folders do not count towards the limit: nine files and two folders still qualify, ten files do
// not. Without the user's option or a local database nothing is queued either.
bool ItemPurchaseAction::queueSmallFileDownloads (const std::vector<CloudItemData>& bought)
{
    std::vector<juce::Uuid> files;

    for (const auto& item : bought)
        if (!item.isDirectory)
            files.push_back (item.uuid);

    const bool wanted = services.appOptions != nullptr &&
                        (bool)services.appOptions->getValue ("auto_download_small_files");

    if (!wanted || (int)files.size() >= autoDownloadItemLimit || services.localDatabase == nullptr)
        return false;

    std::vector<juce::Uuid> queued;

    for (const auto& uuid : files)
    {
        const auto item = CloudItem::forUuid (*services.localDatabase, uuid);

        if (!item.isValid() || item.isNull())
            continue;

        const auto size = services.localDatabase->getAttributeValue (item.getRowId(), "file_size");

        // An unknown size counts as too large. A file of 9999999 bytes is queued, one of 10000000
        // is not.
        if (size.isVoid() || (juce::int64)size >= smallFileBytes)
            continue;

        // The flag word is read and written back within one transaction, so that a change made
        // elsewhere in between is not overwritten. Bits outside the mask are kept: a word of 513
        // becomes 1025.
        ScopedTransaction transaction (services.localDatabase->getDb());
        const auto flags = item.getSyncFlag();
        const auto newFlags = (flags & ~downloadStateMask) | downloadQueued;

        if (newFlags != flags)
            item.setSyncFlag (newFlags);

        queued.push_back (uuid);
    }

    // One message carries the whole list, posted after the loop so that the flags have been dealt
    // with before a receiver acts on them.
    if (!queued.empty() && services.messageManager != nullptr)
        services.messageManager->post<PurchaseActionManager::DownloadBoughtItems> (queued);

    // True means the step ran, even if no file was small enough to be queued.
    return true;
}

//==============================================================================
PackPurchaseAction::PackPurchaseAction (PurchaseActionManager& owner, const SystemContext& servicesToUse, int product,
                                        const juce::Uuid& id, const PackPriceInfo& priceToUse)
    : PurchaseAction ("sv pack purchase action", owner, servicesToUse, id, priceToUse.priceNowForUser),
      productId (product)
{
    // The base class received only the points figure; the full price is stored here so that
    // getPrice() also gives the cash price and the other figures.
    setPrice (priceToUse);
}

int PackPurchaseAction::perform()
{
    ScopedLogTimer timer ("purchasingPack", 0);

    if (services.apiClient == nullptr)
        return fail ("Error in purchase process. ");

    auto* api = static_cast<GenericApi*> (services.apiClient);
    int orderId = -1;
    const auto result = api->buyProduct (productId, orderId);

    // Success alone is not enough: without an order id the bought items cannot be fetched, so that
    // case falls through to the error texts below.
    if (result.outcome == ServerOutcome::success && orderId != -1)
    {
        GenericApi::OrderSpecification order (orderId);
        int updated = 0;

        // Runs on the action's thread and checks for a stop request. The pause uses the thread's
        // own wait(), which stopping the thread cuts short, unlike a plain sleep.
        ServerOutcome::downloadPages (
            updated, order, [this] { return threadShouldExit(); }, [this] { wait (pageWaitMs); }, api,
            services.localDatabase,
            [this] (double, const std::vector<CloudItemData>& page)
            {
                // Items are announced as their page arrives, so a large pack shows up gradually.
                // False is passed because packs do not go through the automatic download of small
                // files.
                announceItems (page, false);
                return true;
            },
            {});

        // The order has been placed by this point, so the purchase counts as complete whatever
        // came of fetching its pages.
        return complete;
    }

    juce::String prefix;

    switch (result.outcome)
    {
        case 3: prefix = "Error when purchasing pack. "; break;
        // Status 200 without an order id says nothing about an earlier purchase, so it gets the
        // general text; other cases of outcome 1 suggest the pack may already be owned.
        case 1: prefix = orderId == -1 && result.error.statusCode == 200
                             ? "Error in purchase process. "
                             : "Pack may have already been purchased (on a different computer?) ";
            break;
        case 2: prefix = "Could not complete purchase. \n\n"; break;
        default: prefix = "Error in purchase process. "; break;
    }

    return fail (prefix + serverMessage (result));
}

//==============================================================================
PackPricePurchaseAction::PackPricePurchaseAction (PurchaseActionManager& owner, const SystemContext& servicesToUse,
                                                  const PriceRequest& request)
    : PurchaseAction ("sv pack purchase action", owner, servicesToUse, request.requestId, -1, requiresPackPriceLookup),
      productId (request.productId)
{
    // The whole request is kept, so that its id and its product page flag can go back to the
    // caller with the answer. The price found is stored through setPrice(), not in this record.
    priceRequest = request;
}
