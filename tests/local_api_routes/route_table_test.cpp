// The route table: the 40 routes in order with their handler classes and modes, the removed
// route's answer, a refused registration in the middle, and the routes-registered flag set after
// the last route and cleared before the first removal, so that an authentication that waits with
// "block=true" is answered only by a complete table, the first or the next one.

#include "local_api_routes_fixture.h"

#include <local_api_routes/sv_collection_routes.h>
#include <local_api_routes/sv_item_file_routes.h>
#include <local_api_routes/sv_item_routes.h>
#include <local_api_routes/sv_local_api_route_table.h>
#include <local_api_routes/sv_lookup_routes.h>
#include <local_api_routes/sv_product_routes.h>
#include <local_api_routes/sv_search_routes.h>
#include <local_api_routes/sv_status_routes.h>
#include <local_api_routes/sv_tag_routes.h>

#include <future>
#include <typeindex>

using namespace routestest;

namespace
{
class RouteTableTest : public LocalApiRoutesFixture
{
protected:
    /** Starts an authentication that waits for the routes; its answer is the token, once it has
        asked for the status with it (so the routes were there when it was let through).
    */
    std::future<int> authenticateWhenTheRoutesAreThere()
    {
        const auto port = ports[0];
        const auto key = localapitest::keyOf (SettingsKeys::local_api_key_elektron);

        return std::async (std::launch::async,
                           [port, key]
                           {
                               const auto answer = localapitest::get (port, "/api/v1/auth?plug=elektron&instance=1&block=true");

                               if (answer.status() != 200)
                                   return -answer.status();

                               const auto challenge = nlohmann::json::parse (answer.body()).value ("randomString", "");
                               const auto authToken = localapitest::tokenFor (challenge, key);
                               return localapitest::get (port, "/api/v1/status?auth=" + authToken).status();
                           });
    }

    bool waitForWaitingAuthentications (int count)
    {
        return svtest::pumpMessagesUntil ([&] { return api->getNumWaitingAuthentications() == count; });
    }
};
} // namespace

TEST_F (RouteTableTest, RegistersTheFortyRoutesInOrderWithTheirHandlersAndRemovesThemAll)
{
    // The handler class of each row, in the order of the patterns.
    const std::vector<std::type_index> classes{
        typeid (SearchUrlHandler),          typeid (SearchByShaUrlHandler),   typeid (FindUuidHandler),
        typeid (GetChildListUrlHandler),    typeid (GetItemInfoUrlHandler),   typeid (GetItemProductPicture),
        typeid (GetItemProductPictureFile), typeid (GetItemProductInfo),      typeid (RemovedHandler),
        typeid (GetFileUrlHandler),         typeid (GetFileUrlHandler),       typeid (BulkPreferchItemUrlHandler),
        typeid (PrefetchItemUrlHandler),    typeid (GetAllProducts),          typeid (GetOwnedProducts),
        typeid (GetProductInfo),            typeid (GetProductImage),         typeid (GetProductImage),
        typeid (GetProductDemoSong),        typeid (ProductItemListHandler),  typeid (ProductItemDetailHandler),
        typeid (ProductItemPreviewHandler), typeid (ProductItemPreviewHandler), typeid (PurchaseProductHandler),
        typeid (PurchaseProductWithCashHandler), typeid (GetAllLocalCollections), typeid (GetCollectionInfo),
        typeid (GetCollectionItems),        typeid (GetCollectionImage),      typeid (GetCollectionImage),
        typeid (GetParentTagsUrlHandler),   typeid (GetAllTagsUrlHandler),    typeid (GetUsedTagsUrlHandler),
        typeid (SuggestTagsUrlHandler),     typeid (TriggerSearchHandler),    typeid (TriggerOpenInLibraryHandler),
        typeid (AddUserContentFolderHandler), typeid (UserAccountInfoHandler), typeid (DbInfoHandler),
        typeid (StatusHandler)};

    const auto patterns = LocalApiRouteTable::getPatterns();
    ASSERT_EQ (patterns.size(), 40);
    ASSERT_EQ ((int)classes.size(), 40);

    {
        const LocalApiRouteTable table (context());
        EXPECT_EQ (api->getRoutePatterns(), patterns);
        EXPECT_TRUE (api->areRoutesRegistered());

        for (int i = 0; i < patterns.size(); ++i)
        {
            SCOPED_TRACE (patterns[i]);
            const auto* handler = api->findRouteHandler (patterns[i]);
            ASSERT_NE (handler, nullptr);
            EXPECT_EQ (std::type_index (typeid (*handler)), classes[(size_t)i]);
        }

        // The modes: the content route sends the master itself, the path route names it.
        const auto uuid = items.storeSample.toDashedString();
        const auto content = get ("/api/v1/item/" + uuid + "/content?quality=any");
        EXPECT_EQ (content.status(), 200);
        EXPECT_EQ (content.body(), "RIFF master");
        const auto path = get ("/api/v1/item/" + uuid + "/path?quality=any");
        EXPECT_EQ (path.status(), 200);
        EXPECT_NE (path.body().find (item (items.storeSample).getFile().getFileName().toStdString()), std::string::npos)
            << path.body();

        // The removed route.
        const auto removed = get ("/api/v1/item/" + uuid + "/addFavorite");
        EXPECT_EQ (removed.status(), 410);
        EXPECT_EQ (text (removed), "Method Removed - Favourites now works via Collections");
    }

    EXPECT_TRUE (api->getRoutePatterns().isEmpty());
    EXPECT_FALSE (api->areRoutesRegistered());
    EXPECT_EQ (get ("/api/v1/status").status(), 404);
}

TEST_F (RouteTableTest, ARefusedRegistrationLeavesItsRouteAsItWasAndTheTableIsBuiltToTheEnd)
{
    auto recorder = std::make_unique<localapitest::RecordingHandler> (
        [] (LocalApiRequest&, LocalApiResponse& response, LocalApiSession*) { response.sendError (200, {}, "mine"); });
    addRoute ("/api/v1/tags$", std::move (recorder));

    {
        const LocalApiRouteTable table (context());
        EXPECT_EQ (api->getRoutePatterns().size(), 40);
        EXPECT_TRUE (api->areRoutesRegistered()) << "set although one registration was refused";
        EXPECT_EQ (text (get ("/api/v1/tags")), "mine");
        EXPECT_EQ (get ("/api/v1/status").status(), 200) << "the rows after the refused one are there";
    }

    EXPECT_EQ (api->getRoutePatterns(), juce::StringArray ("/api/v1/tags$")) << "the table removes only its own";
    EXPECT_EQ (text (get ("/api/v1/tags")), "mine");
}

TEST_F (RouteTableTest, WaitingAuthenticationsAreLetThroughOnlyByACompleteTable)
{
    auto first = authenticateWhenTheRoutesAreThere();
    ASSERT_TRUE (waitForWaitingAuthentications (1));

    auto table = std::make_unique<LocalApiRouteTable> (context());
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return first.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }));
    EXPECT_EQ (first.get(), 200) << "the status route answered the first request after the release";

    // Gone, the table lets nobody through until the next one is complete.
    table.reset();
    auto second = authenticateWhenTheRoutesAreThere();
    ASSERT_TRUE (waitForWaitingAuthentications (1));
    EXPECT_EQ (second.wait_for (std::chrono::milliseconds (0)), std::future_status::timeout);

    table = std::make_unique<LocalApiRouteTable> (context());
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return second.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }));
    EXPECT_EQ (second.get(), 200);
}
