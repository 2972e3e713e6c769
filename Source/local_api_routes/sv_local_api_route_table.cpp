/*
 * Builds the local API's route list from two parallel sequences, the patterns and the handlers,
 * and ties each accepted route to an object whose destructor removes it. Each add() call in the
 * constructor takes the next pattern, so position alone decides which handler serves which
 * address. The API hears that its routes are there after the last add(), and the destructor
 * withdraws that before the first removal. The API pointer may be null: the handlers are then
 * built and dropped, and nothing is registered.
 */
#include "sv_local_api_route_table.h"

#include "sv_collection_routes.h"
#include "sv_item_file_routes.h"
#include "sv_item_routes.h"
#include "sv_lookup_routes.h"
#include "sv_product_routes.h"
#include "sv_search_routes.h"
#include "sv_status_routes.h"
#include "sv_tag_routes.h"

#include <local_api/sv_local_api_response.h>

void RemovedHandler::handle (LocalApiRequest&, LocalApiResponse& response, LocalApiSession*, ApiLogger&)
{
    response.sendError (410, {}, "Method Removed - " + reason);
}

//==============================================================================
LocalApiRouteTable::RouteRegistration::RouteRegistration (LocalApi* apiToUse, const juce::String& patternToUse)
    : api (apiToUse), pattern (patternToUse)
{
}

LocalApiRouteTable::RouteRegistration::~RouteRegistration()
{
    // add() makes a registration only after the API has accepted the pattern, so a refused pattern
    // is never removed here. The API has to outlive this object, as the raw pointer is used again
    // at this point.
    if (api != nullptr)
        api->removeRoute (pattern);
}

//==============================================================================
juce::StringArray LocalApiRouteTable::getPatterns()
{
    return {"/api/v1/search$",
            "/api/v1/searchbysha$",
            "/api/v1/finduuid$",
            "/api/v1/item/*/children$",
            "/api/v1/item/*/info$",
            "/api/v1/item/*/image$",
            "/api/v1/item/*/imgpath$",
            "/api/v1/item/*/productInfo$",
            "/api/v1/item/*/addFavorite$",
            "/api/v1/item/*/content$",
            "/api/v1/item/*/path$",
            "/api/v1/bulk/prefetch$",
            "/api/v1/item/*/prefetch$",
            "/api/v1/products$",
            "/api/v1/products/owned$",
            "/api/v1/product/*/info$",
            "/api/v1/product/*/image$",
            "/api/v1/product/*/imgpath$",
            "/api/v1/product/*/demoSong$",
            "/api/v1/product/*/items$",
            "/api/v1/product/*/item/*/info$",
            "/api/v1/product/*/item/*/content$",
            "/api/v1/product/*/item/*/path$",
            "/api/v1/product/*/purchase$",
            "/api/v1/product/*/purchaseWithCash$",
            "/api/v1/localCollections$",
            "/api/v1/collection/*/info$",
            "/api/v1/collection/*/items$",
            "/api/v1/collection/*/image$",
            "/api/v1/collection/*/imgpath$",
            "/api/v1/tag/*/parents$",
            "/api/v1/tags$",
            "/api/v1/tags/used$",
            "/api/v1/tagsuggest$",
            "/api/v1/ui/search$",
            "/api/v1/ui/show$",
            "/api/v1/places/addusercontent$",
            "/api/v1/userinfo$",
            "/api/v1/dbinfo$",
            "/api/v1/status$"};
}

LocalApiRouteTable::LocalApiRouteTable (const LocalApiRouteServices& services) : context (services)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto& c = context;
    const auto patterns = getPatterns();
    int row = 0;
    // Each add() below calls this exactly once, so the order in which C++ evaluates the arguments
    // cannot shift the pairing. The first call returns entry 0, the search pattern, and leaves row
    // at 1.
    const auto next = [&] { return patterns[row++]; };

    add (next(), std::make_unique<SearchUrlHandler> (c));
    add (next(), std::make_unique<SearchByShaUrlHandler> (c));
    add (next(), std::make_unique<FindUuidHandler> (c));
    add (next(), std::make_unique<GetChildListUrlHandler> (c));
    add (next(), std::make_unique<GetItemInfoUrlHandler> (c));
    add (next(), std::make_unique<GetItemProductPicture> (c));
    add (next(), std::make_unique<GetItemProductPictureFile> (c));
    add (next(), std::make_unique<GetItemProductInfo> (c));
    add (next(), std::make_unique<RemovedHandler> ("Favourites now works via Collections"));
    // One class serves two neighbouring patterns: false goes with "content", true with "path". The
    // later pairs follow the same scheme but take the flag after the services.
    add (next(), std::make_unique<GetFileUrlHandler> (false, c));
    add (next(), std::make_unique<GetFileUrlHandler> (true, c));
    add (next(), std::make_unique<BulkPreferchItemUrlHandler> (c));
    add (next(), std::make_unique<PrefetchItemUrlHandler> (c));
    add (next(), std::make_unique<GetAllProducts> (c));
    add (next(), std::make_unique<GetOwnedProducts> (c));
    add (next(), std::make_unique<GetProductInfo> (c));
    add (next(), std::make_unique<GetProductImage> (c, false));
    add (next(), std::make_unique<GetProductImage> (c, true));
    add (next(), std::make_unique<GetProductDemoSong> (c));
    add (next(), std::make_unique<ProductItemListHandler> (c));
    add (next(), std::make_unique<ProductItemDetailHandler> (c));
    add (next(), std::make_unique<ProductItemPreviewHandler> (c, false));
    add (next(), std::make_unique<ProductItemPreviewHandler> (c, true));
    add (next(), std::make_unique<PurchaseProductHandler> (c));
    add (next(), std::make_unique<PurchaseProductWithCashHandler> (c));
    add (next(), std::make_unique<GetAllLocalCollections> (c));
    add (next(), std::make_unique<GetCollectionInfo> (c));
    add (next(), std::make_unique<GetCollectionItems> (c));
    add (next(), std::make_unique<GetCollectionImage> (c, false));
    add (next(), std::make_unique<GetCollectionImage> (c, true));
    add (next(), std::make_unique<GetParentTagsUrlHandler> (c));
    add (next(), std::make_unique<GetAllTagsUrlHandler> (c));
    add (next(), std::make_unique<GetUsedTagsUrlHandler> (c));
    add (next(), std::make_unique<SuggestTagsUrlHandler> (c));
    add (next(), std::make_unique<TriggerSearchHandler> (c));
    add (next(), std::make_unique<TriggerOpenInLibraryHandler> (c));
    add (next(), std::make_unique<AddUserContentFolderHandler> (c));
    add (next(), std::make_unique<UserAccountInfoHandler> (c));
    add (next(), std::make_unique<DbInfoHandler> (c));
    add (next(), std::make_unique<StatusHandler> (c));
    // After 40 calls row is 40 and must equal the size of the list. The check runs in debug builds
    // only and notices a missing or surplus entry, not two that have changed places.
    jassert (row == patterns.size());

    if (auto* api = context.localApi)
    {
        // The line goes first: a client let in by the announcement may read the log at once.
        api->getLogger().log ("Functional Routes: added");
        api->setRoutesRegistered (true);
    }
}

LocalApiRouteTable::~LocalApiRouteTable()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* api = context.localApi)
    {
        api->setRoutesRegistered (false);
        api->getLogger().log ("Functional Routes: removed");
    }

    // The order in which a vector destroys its own elements is not fixed by the language, so the
    // loop takes them from the back, last registered first.
    while (!registrations.empty())
        registrations.pop_back();
}

// The handler is moved on only if there is an API to take it; otherwise the parameter still owns
// it and destroys it on return.
void LocalApiRouteTable::add (const juce::String& pattern, std::unique_ptr<LocalApiUrlHandler> handler)
{
    // A refusal is logged by the API itself; the table is built to the end all the same.
    if (context.localApi != nullptr && context.localApi->addRoute (pattern, std::move (handler)))
        registrations.push_back (std::make_unique<RouteRegistration> (context.localApi, pattern));
}
