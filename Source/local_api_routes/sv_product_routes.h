#pragma once

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <local_api/sv_local_api.h>
#include <local_api_routes/sv_local_api_route_services.h>
#include <sync/sv_preview_agent.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <optional>

class CloudItemInboundSynchroniser;
class ContentDownload;

//==============================================================================
/**
    The items of one product, kept in a client's session between the product item requests
    (key "ProductSessionItem", 30 s after its last use): a private in-memory database that the
    constructor fills from the web service.

    Made on a server worker; like every session item it dies on the message thread (a destruction
    anywhere else is recorded with a WARNING).
*/
class ProductSessionItem : public SessionItem
{
public:
    static constexpr juce::int32 lifetimeMs = 30000;
    static inline const juce::String sessionKey{"ProductSessionItem"};

    /** Downloads the product's items, blocking the calling worker; the download ends early once
        the local API stops, and its result is not looked at: the routes answer what arrived.
    */
    ProductSessionItem (int product, const LocalApiRouteServices& services);
    ~ProductSessionItem() override;

    LocalSampleDatabase& getDatabase() const noexcept { return *contentDatabase; }

    juce::String describe() const override;

    const int productId;
    const LocalApiRouteServices services;

private:
    CloudItemNotifier itemNotifier;
    std::unique_ptr<LocalSampleDatabase> contentDatabase;
    std::unique_ptr<ContentDownload> download;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductSessionItem)
};

//==============================================================================
/**
    Waits for one preview download of the agent: registered for the request's wait, it notes on
    the message thread that the download of its fingerprint has ended, however it ended.
*/
class PdaListener : public PreviewDownloadAgent::Listener
{
public:
    explicit PdaListener (const juce::String& fingerprint) : previewName (fingerprint) {}

    void previewDownloadFinished (const PreviewDownloadAgent::DownloadResult& result) override;

    const juce::String previewName;
    std::atomic<bool> finished{false};
};

//==============================================================================
/** A handler of the product routes: its own copy of the services. */
class ProductHandler : public LocalApiUrlHandler
{
public:
    explicit ProductHandler (const LocalApiRouteServices& servicesToUse) : services (servicesToUse) {}

protected:
    const LocalApiRouteServices services;
};

/** "/api/v1/products": the body of every enabled product, highest id first. */
class GetAllProducts : public ProductHandler
{
public:
    using ProductHandler::ProductHandler;
    void handle (LocalApiRequest&, LocalApiResponse&, LocalApiSession*, ApiLogger&) override;
};

/** "/api/v1/products/owned": the body of every product the library holds items of. */
class GetOwnedProducts : public ProductHandler
{
public:
    using ProductHandler::ProductHandler;
    void handle (LocalApiRequest&, LocalApiResponse&, LocalApiSession*, ApiLogger&) override;
};

/** "/api/v1/product/ * /info": the product body with the user's price when the service gave one. */
class GetProductInfo : public ProductHandler
{
public:
    using ProductHandler::ProductHandler;
    void handle (LocalApiRequest&, LocalApiResponse&, LocalApiSession*, ApiLogger&) override;
};

/** "/api/v1/product/ * /image" (the cover as PNG) and ".../imgpath" ({"filepath": path}). */
class GetProductImage : public ProductHandler
{
public:
    GetProductImage (const LocalApiRouteServices& servicesToUse, bool answerWithPathToUse)
        : ProductHandler (servicesToUse), answerWithPath (answerWithPathToUse)
    {
    }

    void handle (LocalApiRequest&, LocalApiResponse&, LocalApiSession*, ApiLogger&) override;

    const bool answerWithPath;
};

/** "/api/v1/product/ * /demoSong": {"demoSongUrl": address}. */
class GetProductDemoSong : public ProductHandler
{
public:
    using ProductHandler::ProductHandler;
    void handle (LocalApiRequest&, LocalApiResponse&, LocalApiSession*, ApiLogger&) override;
};

/** "/api/v1/product/ * /items": the product's file items, streamed. */
class ProductItemListHandler : public ProductHandler
{
public:
    using ProductHandler::ProductHandler;
    void handle (LocalApiRequest&, LocalApiResponse&, LocalApiSession*, ApiLogger&) override;
};

/** "/api/v1/product/ * /item/ * /info": the product item body with its quality. */
class ProductItemDetailHandler : public ProductHandler
{
public:
    using ProductHandler::ProductHandler;
    void handle (LocalApiRequest&, LocalApiResponse&, LocalApiSession*, ApiLogger&) override;
};

/**
    "/api/v1/product/ * /item/ * /content" (the preview file, or WAV with "wav=true") and
    ".../path" ({"filepath": path}). A preview that is not cached is asked for first in the
    agent's local API queue, and waited for: until it is stored or the queue empties (at most
    queueWaitLimitMs), then up to 4 s for the agent's word; every wait ends once the API stops.
*/
class ProductItemPreviewHandler : public ProductHandler
{
public:
    ProductItemPreviewHandler (const LocalApiRouteServices& servicesToUse, bool answerWithPathToUse)
        : ProductHandler (servicesToUse), answerWithPath (answerWithPathToUse)
    {
    }

    void handle (LocalApiRequest&, LocalApiResponse&, LocalApiSession*, ApiLogger&) override;

    const bool answerWithPath;

    /** The longest wait for the preview to arrive or the agent's queue to empty. */
    static constexpr int queueWaitLimitMs = 20000;

    /** The longest wait for the agent's word after that. */
    static constexpr int finishWaitLimitMs = 4000;

private:
    juce::File fetchPreview (const CloudItem& item, const juce::String& fingerprint);
};

/**
    "/api/v1/product/ * /purchase": buys the pack with the user's points at once (asking the
    user is the calling client's part), imports the order into the library, has the purchase
    manager's queue worked through and answers 200 "Purchase completed".
*/
class PurchaseProductHandler : public ProductHandler
{
public:
    using ProductHandler::ProductHandler;
    void handle (LocalApiRequest&, LocalApiResponse&, LocalApiSession*, ApiLogger&) override;

    /** The status and text that answer a failed buy call: its result code and the message of
        the service's reply.
    */
    static std::pair<int, juce::String> failureAnswer (int result, const juce::String& message);

    /** The text of the "message" element of a reply (the root or any element below it); empty
        when the reply is no XML or has none.
    */
    static juce::String replyMessage (const juce::String& replyText);
};

/** "/api/v1/product/ * /purchaseWithCash": opens the shop's page of the product in the default
    browser; 200 "Purchase URL opened" whether or not a browser started.
*/
class PurchaseProductWithCashHandler : public ProductHandler
{
public:
    using ProductHandler::ProductHandler;
    void handle (LocalApiRequest&, LocalApiResponse&, LocalApiSession*, ApiLogger&) override;
};

/** "/api/v1/item/ * /productInfo": the product body of a library item's product. */
class GetItemProductInfo : public ProductHandler
{
public:
    using ProductHandler::ProductHandler;
    void handle (LocalApiRequest&, LocalApiResponse&, LocalApiSession*, ApiLogger&) override;
};

//==============================================================================
/** The product id of the request's first wildcard; nothing after a 400 answer. */
std::optional<int> readRequestProductId (LocalApiRequest& request, LocalApiResponse& response);

/** The request's product items: the session's when it is of the same product, else new ones,
    downloaded and stored in the session (which keeps one product at a time). Null after a 400.
*/
std::shared_ptr<ProductSessionItem> getProductSessionItem (const LocalApiRouteServices& services,
                                                           LocalApiRequest& request,
                                                           LocalApiResponse& response,
                                                           LocalApiSession* session);

/** The item of the second wildcard in the database; the null item after a 400 "Invalid UUID"
    or a 404 "No such item in product specified.".
*/
CloudItem findProductItem (LocalSampleDatabase& database, LocalApiRequest& request,
                           LocalApiResponse& response);

/** Fills the object with the product body from the catalogue (empty texts and "free" "false" for
    a product it does not hold).
*/
void productToJson (nlohmann::json& object, const LocalApiRouteServices& services, int productId);

/** The product item body of the detail route. */
nlohmann::json productItemBody (const LocalApiRouteServices& services, const CloudItem& item,
                                const juce::String& quality);
