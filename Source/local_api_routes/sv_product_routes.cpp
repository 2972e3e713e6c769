/*
 * Serves the product routes: lists and details, covers, the items of a product with their
 * previews, and two ways to buy. The item routes work on an in-memory database that a
 * ProductSessionItem fills for one product, and getProductSessionItem() reuses it for later
 * requests of the session. An item found there is exchanged for its library counterpart if there
 * is one, so that path, ownership and quality describe what the user has. The shared request
 * helpers send the refusal themselves and return an empty result, on which a handler must return
 * without answering again.
 */
#include "sv_product_routes.h"
#include <foundation/sv_safe_image_reading.h>

#include "sv_collection_routes.h"
#include "sv_item_body.h"
#include "sv_product_readers.h"

#include <api/product_information_database.h>
#include <api/sv_api.h>
#include <database/local_sample_database.h>
#include <foundation/sv_bounded_xml_reader.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_scoped_log_timer.h>
#include <network/sv_url.h>
#include <sync/cloud_item_inbound_synchroniser.h>
#include <sync/sv_account_information.h>

//==============================================================================
ProductSessionItem::ProductSessionItem (int product, const LocalApiRouteServices& servicesToUse)
    : SessionItem (lifetimeMs), productId (product), services (servicesToUse)
{
    // An empty file gives a private in-memory database.
    contentDatabase = std::make_unique<LocalSampleDatabase> (juce::File(), juce::File(), nullptr, false,
                                                             services.messageManager, &itemNotifier);

    // Without an API client nothing is downloaded and the database stays empty. The object is
    // still usable: looking up a valid uuid in it ends in 404.
    if (services.apiClient == nullptr)
        return;

    // The download is given the content database by reference, so the database must exist first,
    // and the destructor lets go of the two in the opposite order.
    download = std::make_unique<ContentDownload> (services, *contentDatabase);
    download->getSynchroniser().syncProductContent (productId);
}

ProductSessionItem::~ProductSessionItem()
{
    warnUnlessMessageThread ("~ProductSessionItem not called on message thread during shutdown.", __FILE__,
                             __LINE__);
    download.reset();
    contentDatabase.reset();
}

juce::String ProductSessionItem::describe() const
{
    return "ProductSessionItem " + juce::String (productId);
}

//==============================================================================
void PdaListener::previewDownloadFinished (const PreviewDownloadAgent::DownloadResult& result)
{
    // A report for another fingerprint leaves the flag alone. The flag says that the download
    // ended, not that it worked, so fetchPreview() still has to look in the cache.
    if (result.fingerprint == previewName)
        finished = true;
}

//==============================================================================
std::optional<int> readRequestProductId (LocalApiRequest& request, LocalApiResponse& response)
{
    // Wildcard 0 is the product id in every product pattern. "12a" or "-3" gets its 400 here and
    // the caller sees nullopt; an empty piece passes as product 0.
    const auto id = ProductReaders::readProductId (request.getWildcard (0));

    if (!id.has_value())
        response.sendError (400, {}, "Product ID invalid, should be an integer");

    return id;
}

std::shared_ptr<ProductSessionItem> getProductSessionItem (const LocalApiRouteServices& services,
                                                           LocalApiRequest& request,
                                                           LocalApiResponse& response,
                                                           LocalApiSession* session)
{
    const auto productId = readRequestProductId (request, response);

    if (!productId.has_value())
        return nullptr;

    // The session keeps the item under one key whatever the product, so the stored id has to be
    // compared: a request for product 15 after one for 12 builds a new item instead of serving the
    // content of 12. An entry of another type fails the cast and counts as none.
    if (session != nullptr)
        if (auto stored = std::dynamic_pointer_cast<ProductSessionItem> (
                session->findItem (ProductSessionItem::sessionKey)))
            if (stored->productId == *productId)
                return stored;

    auto item = std::make_shared<ProductSessionItem> (*productId, services);

    // Stored before use in every case, so that the session's garbage, on the message thread, is
    // what lets go of it last.
    if (session != nullptr)
        session->putItem (ProductSessionItem::sessionKey, item, 0.0f);

    return item;
}

CloudItem findProductItem (LocalSampleDatabase& database, LocalApiRequest& request,
                           LocalApiResponse& response)
{
    // Wildcard 0 is the product id, so the item's uuid is wildcard 1. An unreadable uuid gives
    // 400, a readable one unknown to this database 404; both return a default CloudItem, which the
    // callers recognise by isValid().
    const auto uuid = ProductReaders::readItemUuid (request.getWildcard (1));

    if (!uuid.has_value())
    {
        response.sendError (400, {}, "Invalid UUID");
        return {};
    }

    auto item = CloudItem::forUuid (database, *uuid);

    if (!item.isValid())
    {
        response.sendError (404, {}, "No such item in product specified.");
        return {};
    }

    return item;
}

// Adds its keys to the caller's object, into which GetProductInfo later puts the price as well.
// The keys are the same without a product database: the texts are then empty and "free" is
// "false".
void productToJson (nlohmann::json& object, const LocalApiRouteServices& services, int productId)
{
    const auto text = [&] (const char* column) -> std::string
    {
        if (services.productDatabase == nullptr)
            return {};

        return ProductInfo (productId, *services.productDatabase).getProductString (column).toStdString();
    };

    // Only a stored 1 counts as free. The body carries it as the text "true" or "false", not as a
    // JSON boolean.
    const bool free = services.productDatabase != nullptr &&
                      ProductInfo (productId, *services.productDatabase).getProductInt ("free") == 1;

    object["productId"] = productId;
    object["productName"] = text ("title");
    object["description"] = text ("description");
    object["shortDescription"] = text ("shortDescription");
    object["labelName"] = text ("labelname");
    object["mainGenre"] = text ("maingenre");
    object["releasedAt"] = text ("releasedAt");
    object["techSpec"] = text ("techspec");
    object["coverImageUrl"] = text ("coverImageUrl");
    object["bannerImageUrl"] = text ("bannerImageUrl");
    object["demoSongUrl"] = text ("demosong");
    object["free"] = ProductReaders::yesNoText (free);
}

nlohmann::json productItemBody (const LocalApiRouteServices& services, const CloudItem& item,
                                const juce::String& quality)
{
    // One test settles both path and ownership: an item known only from the content database gets
    // an empty path and "NotOwned". A library item whose file is gone also has an empty path but
    // stays "BoughtContent".
    const bool inLibrary = item.isInMainDatabase();
    const auto file = inLibrary ? item.getFile() : juce::File();

    // nlohmann::json turns a brace list into an object only if each element is a pair that starts
    // with a string. One entry of another shape would make the whole record an array.
    nlohmann::json record = {
        {"uuid", ItemBody::dashedUuid (item.getUuid())},
        {"parentuuid", ItemBody::dashedUuid (item.getParentUuid())},
        {"name", item.getName().toStdString()},
        {"path", file.existsAsFile() ? file.getFullPathName().toStdString() : std::string()},
        {"isDirectory", item.isDirectory()},
        {"isUserContent", item.testFlagBit (8)},
        {"ownership", inLibrary ? "BoughtContent" : "NotOwned"},
        {"isPinnedToTop", item.getAttribute ("pinned").isNotEmpty()},
        {"bpm", item.getAttributeDouble ("bpm")},
        {"flags", (std::int64_t)item.getSyncFlag()},
    };

    // isOffline needs both conditions, so an item that is not user content is never reported as
    // offline here, even when it is not shown. The hash lookup goes by isShown() alone.
    return {
        {"isAudio", ProductReaders::hasAudioExtension (item.getName())},
        {"quality", quality.toStdString()},
        {"isOffline", item.isUserContent() && !item.isShown()},
        {"item", record},
        {"attributes", ItemBody::attributesToJson (item)},
        {"tags", ItemBody::itemTagsToJson (services, item)},
    };
}

namespace
{
/** The library item, else the item as the content database has it. */
CloudItem resolveAgainstLibrary (const LocalApiRouteServices& services, const CloudItem& item)
{
    // Done before qualityOf(), whose "master" answer is open only to items of the main database.
    return services.localDatabase != nullptr ? item.resolve (*services.localDatabase) : item;
}

/** The cached preview of the fingerprint: the clean one, else the watermarked one; a null file
    when neither is there.
*/
juce::File cachedPreview (const juce::String& fingerprint)
{
    for (bool noised : {false, true})
    {
        const auto file = PreviewDownloadAgent::getPreviewCacheFile (fingerprint, noised);

        if (file.existsAsFile())
            return file;
    }

    return {};
}

juce::String qualityOf (const CloudItem& item)
{
    // A non-empty "_donorFile" takes the place of the item's own file, even when the test then
    // fails: a relative text such as "packs/kick.wav" becomes a null file, and the answer falls
    // through to the previews without trying getFile(). The text is checked first because
    // juce::File expects an absolute path.
    if (item.isInMainDatabase())
    {
        const auto donor = item.getAttribute ("_donorFile");
        const auto master = donor.isNotEmpty()
                                ? (juce::File::isAbsolutePath (donor) ? juce::File (donor) : juce::File())
                                : item.getFile();

        if (master.existsAsFile())
            return "master";
    }

    const auto fingerprint = item.getAttribute ("fingerprint");

    if (PreviewDownloadAgent::getPreviewCacheFile (fingerprint, false).existsAsFile())
        return "preview";

    if (PreviewDownloadAgent::getPreviewCacheFile (fingerprint, true).existsAsFile())
        return "previewWithNoise";

    return "none";
}
} // namespace

//==============================================================================
namespace
{
void sendProductList (const LocalApiRouteServices& services, const std::vector<int>& productIds,
                      LocalApiRequest& request, LocalApiResponse& response)
{
    const auto contentType = request.getParameter ("contentType");

    for (auto id : productIds)
    {
        const auto types =
            services.productDatabase != nullptr
                ? ProductInfo (id, *services.productDatabase).getProductStringList ("contentTypes")
                : juce::StringArray();

        // Filtering comes before the body is built, so a skipped product costs only the reading of
        // its content types. Without a product database the types are empty, and only an empty
        // filter lets a product pass.
        if (!ProductReaders::matchesContentType (types, contentType))
            continue;

        nlohmann::json body = nlohmann::json::object();
        productToJson (body, services, id);
        response.addJsonArrayElement (body);
    }

    response.endJsonArray();
}
} // namespace

void GetAllProducts::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*,
                             ApiLogger&)
{
    sendProductList (services,
                     services.productDatabase != nullptr ? services.productDatabase->getEnabledProductIds()
                                                         : std::vector<int>(),
                     request, response);
}

void GetOwnedProducts::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*,
                               ApiLogger&)
{
    // The ids come from the library, the texts from the product database. If only the latter is
    // missing, an unfiltered request still lists each owned product, with its id and empty texts.
    sendProductList (services,
                     services.localDatabase != nullptr ? services.localDatabase->getDistinctAttributeValues()
                                                       : std::vector<int>(),
                     request, response);
}

void GetProductInfo::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*,
                             ApiLogger&)
{
    const auto productId = readRequestProductId (request, response);

    if (!productId.has_value())
        return;

    nlohmann::json body = nlohmann::json::object();
    productToJson (body, services, *productId);

    PackPriceInfo price;
    // A missing client is treated like a missing connection. A failed price query does not fail
    // the request: the body is sent without the six price keys, so a client cannot count on them.
    const auto result = services.apiClient != nullptr
                            ? services.apiClient->getPackPriceInfo (*productId, &price)
                            : (int)ServerOutcome::noConnection;

    if (result == ServerOutcome::success)
    {
        // An unknown account counts as a balance of 0. The comparison below includes equality:
        // with 50 points a price of 50 is recommended for points, a price of 51 is not.
        const auto balance =
            services.accountInformation != nullptr ? services.accountInformation->getPointsBalance() : 0;

        body["originalPrice"] = price.originalPrice;
        body["priceNowForUser"] = price.priceNowForUser;
        body["priceNowForUserInPounds"] = price.gbpPrice;
        body["recommendPointPurchase"] = balance >= price.priceNowForUser;
        body["isPurchasedAlready"] = price.isPurchasedAlready;
        body["isPartialPurchase"] = price.isPartialPurchase;
    }
    else
    {
        SV_LOG_EVENT ({}, Criticality::warning, "could not get pack price via local API").post();
    }

    response.sendJson (body);
}

void GetProductImage::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*,
                              ApiLogger&)
{
    const auto productId = readRequestProductId (request, response);

    if (!productId.has_value())
        return;

    const auto file = services.productDatabase != nullptr && services.fetchProductCover
                          ? services.fetchProductCover (*productId)
                          : juce::File();

    if (!file.existsAsFile())
        return response.sendError (404, {}, "No Image For product.");

    // The path is sent without decoding the file. Only the image form of the route can therefore
    // answer 404 for a file that exists but does not give a valid image.
    if (answerWithPath)
        return response.sendJson ({{"filepath", file.getFullPathName().toStdString()}});

    const auto image = readImageSafely (file);

    if (!image.isValid())
        return response.sendError (404, {}, "No Image For product.");

    response.sendImage (image);
}

void GetProductDemoSong::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*,
                                 ApiLogger&)
{
    const auto productId = readRequestProductId (request, response);

    if (!productId.has_value())
        return;

    const auto address =
        services.productDatabase != nullptr
            ? ProductInfo (*productId, *services.productDatabase).getProductString ("demosong")
            : juce::String();
    response.sendJson ({{"demoSongUrl", address.toStdString()}});
}

void ProductItemListHandler::handle (LocalApiRequest& request, LocalApiResponse& response,
                                     LocalApiSession* session, ApiLogger&)
{
    const bool withTags = ProductReaders::isTrueWord (request.getParameter ("tags"));

    // A null item means that the 400 has already been sent. The shared pointer is held while the
    // list is written, which keeps the database alive even if the session lets go of the item
    // meanwhile.
    if (auto item = getProductSessionItem (services, request, response, session))
        sendItemList (services, &item->getDatabase(), withTags, response);
}

void ProductItemDetailHandler::handle (LocalApiRequest& request, LocalApiResponse& response,
                                       LocalApiSession* session, ApiLogger& logger)
{
    const auto product = getProductSessionItem (services, request, response, session);

    if (product == nullptr)
        return;

    const auto found = findProductItem (product->getDatabase(), request, response);

    if (!found.isValid())
        return;

    const auto item = resolveAgainstLibrary (services, found);
    const auto quality = qualityOf (item);
    logger.log ("Getting item info for " + item.getName() + " which is available as " + quality);
    response.sendJson (productItemBody (services, item, quality));
}

// Queues the preview with the agent and blocks the request in two waits: first for the queue to
// empty, then for the listener to hear that the download ended. The result is read from the cache,
// so a time-out, a stop and a failed download all come back as a null file unless a preview is
// there.
juce::File ProductItemPreviewHandler::fetchPreview (const CloudItem& item, const juce::String& fingerprint)
{
    auto* agent = services.previewDownloadAgent;

    if (agent == nullptr || item.isDirectory() || !item.isSynced())
        return {};

    PdaListener listener (fingerprint);

    // The listener lives on this stack: it is removed on every way out, which also waits for a
    // delivery to it that is running on the message thread.
    struct Registration
    {
        PreviewDownloadAgent& agent;
        PdaListener& listener;
        ~Registration() { agent.removeListener (&listener); }
    };

    // Added before the request is queued, so that a download that ends at once is not missed. The
    // guard is declared after the listener, so C++ destroys it first, while the listener still
    // exists.
    agent->addListener (&listener);
    const Registration registration{*agent, listener};
    agent->addRequest (agent->secondaryQueue, item.getUuid(), fingerprint, true);

    constexpr int pollMs = 250, finishStepMs = 100;

    // The limit counts sleeps, not clock time: a limit of 1000 would allow four steps of 250. An
    // empty queue shows that the request has been taken out, though its download may still be
    // running. Any other entry in the same queue keeps this wait going.
    for (int waited = 0; waited < queueWaitLimitMs; waited += pollMs)
    {
        if (isApiStopping (services) || cachedPreview (fingerprint).existsAsFile() ||
            agent->secondaryQueue.getNumEntries() == 0)
            break;

        sleepUnlessStopping (services, pollMs);
    }

    // A file in the cache ends the first wait but not this one, which lasts until the report, the
    // stop or the limit. If the report came during the first wait, the loop is not entered.
    for (int waited = 0; waited < finishWaitLimitMs && !listener.finished && !isApiStopping (services);
         waited += finishStepMs)
        sleepUnlessStopping (services, finishStepMs);

    return cachedPreview (fingerprint);
}

void ProductItemPreviewHandler::handle (LocalApiRequest& request, LocalApiResponse& response,
                                        LocalApiSession* session, ApiLogger&)
{
    const auto product = getProductSessionItem (services, request, response, session);

    if (product == nullptr)
        return;

    const auto found = findProductItem (product->getDatabase(), request, response);

    if (!found.isValid())
        return;

    const auto item = resolveAgainstLibrary (services, found);
    const bool wantsWav = ProductReaders::isTrueWord (request.getParameter ("wav"));

    // Refused before the cache or the agent is asked, so a combination that cannot be served
    // starts no preview download.
    if (answerWithPath && wantsWav)
        return response.sendError (400, {}, "Previews are not stored on disk in wav format");

    const auto fingerprint = item.getAttribute ("fingerprint");
    auto file = cachedPreview (fingerprint);

    if (!file.existsAsFile())
        file = fetchPreview (item, fingerprint);

    // Also the answer for items that fetchPreview() turns away at once: folders, items that are
    // not synced, and any item when there is no agent.
    if (!file.existsAsFile())
        return response.sendError (502, {}, "Could not get preview");

    if (answerWithPath)
        return response.sendJson ({{"filepath", file.getFullPathName().toStdString()}});

    if (wantsWav)
        return response.sendPreviewAsWav (file.getFullPathName());

    response.sendAudioFile (file.getFullPathName());
}

//==============================================================================
std::pair<int, juce::String> PurchaseProductHandler::failureAnswer (int result, const juce::String& message)
{
    // A success that came without an order id also lands in the default case. The server's message
    // is put at the end, so an empty one leaves the fixed text whole. For "rejected" with "Not
    // enough points" the client gets 403 and the two parts with a blank line between them.
    switch (result)
    {
        case ServerOutcome::noConnection:
            return {500, "Error when purchasing pack. " + message};
        case ServerOutcome::failed:
            return {504, "Pack may have already been purchased (on a different computer?) " + message};
        case ServerOutcome::rejected:
            return {403, "Could not complete purchase. \n\n" + message};
        default:
            return {500, "Unknown error in purchase process. " + message};
    }
}

juce::String PurchaseProductHandler::replyMessage (const juce::String& replyText)
{
    // The message is looked for at three depths and the first hit wins: the root element itself, a
    // child of the root, then a grandchild. A reply that cannot be read, or has no such element
    // there, gives an empty text.
    const auto xml = readBoundedXml (replyText);

    if (xml == nullptr)
        return {};

    if (xml->hasTagName ("message"))
        return xml->getAllSubText();

    if (auto* element = xml->getChildByName ("message"))
        return element->getAllSubText();

    for (auto* child : xml->getChildIterator())
        if (auto* element = child->getChildByName ("message"))
            return element->getAllSubText();

    return {};
}

void PurchaseProductHandler::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*,
                                     ApiLogger& logger)
{
    const auto productId = readRequestProductId (request, response);

    if (!productId.has_value())
        return;

    if (services.apiClient == nullptr)
        return response.sendError (500, {}, "Unknown error in purchase process. ");

    int orderId = -1;
    ShopResult bought;

    {
        // Bounded by the network layer's time-outs.
        ScopedLogTimer timer ("purchasingPack", 1000);
        bought = services.apiClient->buyProduct (*productId, orderId);
    }

    // Both signs are needed: the import below asks for the items of this order, so a success that
    // left the id at -1 cannot go on.
    if (bought.outcome != ServerOutcome::success || orderId == -1)
    {
        const auto [status, text] = failureAnswer (bought.outcome, replyMessage (bought.error.responseText));
        logger.log ("PurchaseProductHandler: " + text);
        return response.sendError (status, {}, text);
    }

    // The pack is bought from here on: an import that stops early (the API is stopping) still
    // answers that the purchase went through, and the next sync brings the order's items.
    int changes = 0;
    GenericApi::OrderSpecification order (orderId);
    // The lambdas capture a copy because the one given to callAsync runs later on the message
    // thread, possibly after this call has returned, and must not depend on the handler or its
    // stack.
    const auto context = services;
    if (services.localDatabase != nullptr)
        ServerOutcome::downloadPages (
            changes, order, [context] { return isApiStopping (context); },
            [context] { sleepUnlessStopping (context, 1000); }, services.apiClient, services.localDatabase,
            [] (double, const std::vector<CloudItemData>&) { return true; }, {});
    logger.log ("Total Changes from Sv::downloadPagesAndInsertIntoDatabase: " + juce::String (changes) +
                " for orderId: " + juce::String (orderId));

    // The purchase queue runs on the message thread only.
    juce::MessageManager::callAsync (
        [context]
        {
            if (context.processPurchaseQueue)
                context.processPurchaseQueue();
        });

    response.sendError (200, {}, "Purchase completed");
}

// No purchase takes place in this method: the shop page opens in the default browser of the
// computer the program runs on, and the answer does not wait for what the user does there.
void PurchaseProductWithCashHandler::handle (LocalApiRequest& request, LocalApiResponse& response,
                                             LocalApiSession*, ApiLogger&)
{
    const auto productId = readRequestProductId (request, response);

    if (!productId.has_value())
        return;

    // The address carries the user's token: it is opened, never logged.
    if (services.apiClient != nullptr)
        services.apiClient->getProductShopUrl (*productId).launchInDefaultBrowser();

    response.sendError (200, {}, "Purchase URL opened");
}

void GetItemProductInfo::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*,
                                 ApiLogger& logger)
{
    if (services.localDatabase == nullptr)
        return response.sendError (404, {}, "No such item");

    const auto item = ItemBody::findRequestItem (*services.localDatabase, request, response);

    if (!item.isValid())
        return;

    const auto productId = item.getProductId();

    // Negative means that the item belongs to no product; 0 passes as an id, as it does in
    // readProductId().
    if (productId < 0)
    {
        logger.log ("Item has no product ID.");
        return response.sendError (404, {}, "Item does not have a product ID. Perhaps it is user content?");
    }

    nlohmann::json body = nlohmann::json::object();
    productToJson (body, services, productId);
    response.sendJson (body);
}
