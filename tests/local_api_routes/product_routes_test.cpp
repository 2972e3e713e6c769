// The product routes over a running local API, against the stand-in web service's catalogue,
// prices, product contents, previews and points ledger: product ids, bodies and lists, prices,
// the item routes of a product's content, previews, the item's product, and the purchases.

#include "local_api_routes_fixture.h"

#include <common/sv_account_refresh.h>
#include <local_api_routes/sv_product_routes.h>

#include <purchases/sv_purchase_action_manager.h>
#include <sync/sv_account_information.h>

#include <future>
#include <thread>

namespace routestest
{
// Runs the product route handlers on a live local API and checks each answer against the web
// service's state, the library database and the usage log. SetUp loads the catalogue, then makes
// the account, the purchase manager and last the handlers, which share them through one services
// context. Tests first put the service into a state (points, faults), then send a request: a plain
// get when nothing has to be delivered on the message thread, getPumping when the handler waits
// for such work. TearDown takes the objects down with the API first, because its handlers use the
// others.
class ProductRoutesTest : public LocalApiRoutesFixture
{
protected:
    void SetUp() override
    {
        LocalApiRoutesFixture::SetUp();

        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the code below would go on with a half-built fixture.
        if (HasFatalFailure())
            return;

        // The catalogue as the stand-in's archive has it (an update never runs on the message thread).
        bool imported = false;
        // Joining at once makes the flag readable here and the catalogue complete before a route
        // can ask for it. The assertion stays outside the thread, where its early return ends
        // SetUp.
        std::thread ([&] { imported = products->updateDatabaseFromPidZip(); }).join();
        ASSERT_TRUE (imported);

        SvAccountInformation::Timing timing;
        // With an interval of 1 ms, a test that changes the points does not have to sit out a long
        // pause before the account shows them.
        timing.refreshIntervalMs = 1;
        account = std::make_unique<SvAccountInformation> (*client.api, bus, timing);

        // The order of the next steps matters: the account must be in the context before the
        // purchase manager is made from it, and the manager must exist before its own pointer can
        // be filled in.
        services = browserServices();
        services.accountInformation = account.get();
        purchases = std::make_unique<PurchaseActionManager> (services, nullptr);
        services.sampleBrowser = &browser;
        services.purchaseActionManager = purchases.get();
        // Made once the account, browser and manager pointers are all set, as every handler below
        // is built from this one object.
        const auto routes = makeLocalApiRouteServices (services);

        const auto add = [this] (const char* pattern, std::unique_ptr<LocalApiUrlHandler> handler)
        { addRoute (pattern, std::move (handler)); };

        add ("/api/v1/products$", std::make_unique<GetAllProducts> (routes));
        add ("/api/v1/products/owned$", std::make_unique<GetOwnedProducts> (routes));
        add ("/api/v1/product/*/info$", std::make_unique<GetProductInfo> (routes));
        // One class serves two routes: with false it sends the picture's bytes, with true it
        // answers with the path of the file on disk. The preview handler further down is split in
        // the same way.
        add ("/api/v1/product/*/image$", std::make_unique<GetProductImage> (routes, false));
        add ("/api/v1/product/*/imgpath$", std::make_unique<GetProductImage> (routes, true));
        add ("/api/v1/product/*/demoSong$", std::make_unique<GetProductDemoSong> (routes));
        add ("/api/v1/product/*/items$", std::make_unique<ProductItemListHandler> (routes));
        add ("/api/v1/product/*/item/*/info$", std::make_unique<ProductItemDetailHandler> (routes));
        add ("/api/v1/product/*/item/*/content$",
             std::make_unique<ProductItemPreviewHandler> (routes, false));
        add ("/api/v1/product/*/item/*/path$", std::make_unique<ProductItemPreviewHandler> (routes, true));
        add ("/api/v1/product/*/purchase$", std::make_unique<PurchaseProductHandler> (routes));
        add ("/api/v1/product/*/purchaseWithCash$",
             std::make_unique<PurchaseProductWithCashHandler> (routes));
        add ("/api/v1/item/*/productInfo$", std::make_unique<GetItemProductInfo> (routes));
    }

    void TearDown() override
    {
        // The API goes first because its handlers reach the account and the purchase manager. Work
        // it leaves for the message thread is delivered next, while both still exist.
        api.reset();
        svtest::deliverPendingMessages();
        // The manager was made from a context that points to the account, so it goes before the
        // account does.
        purchases.reset();
        account.reset();
        // The launcher is static and outlives the test. One test installs a lambda that refers to
        // a local array, which must not be called after that test has ended.
        SvURL::setBrowserLauncherForTests ({});
        LocalApiRoutesFixture::TearDown();
    }

    /** A GET that runs on another thread while this one delivers the message thread's work
        (the preview agent's word, the purchase manager's trigger).
    */
    localapitest::Answer getPumping (const juce::String& target)
    {
        // The request needs its own thread: a blocking get on this one would stop message
        // delivery, and a handler that waits for a message would never see it.
        auto answer = std::async (std::launch::async, [this, target] { return get (target); });
        // The zero-length wait just asks whether the request has finished, so messages keep
        // flowing between two checks.
        svtest::pumpMessagesUntil (
            [&answer] { return answer.wait_for (std::chrono::seconds (0)) == std::future_status::ready; });
        return answer.get();
    }

    /** Sets the user's points on the service and waits until the account shows them. */
    void setPoints (int points)
    {
        // The balance is changed on the service first; the account learns of it through a refresh.
        // Returning before then would let a test compare prices with the old balance.
        client.server.setPointsBalance (svapitest::user, points);
        ASSERT_TRUE (svtest::refreshAccountUntil (*account, [this, points]
                                                  { return account->getPointsBalance() == points; }));
    }

    // Keeps the order of the list, so callers can check sorting as well as content. An entry
    // without a product id throws and so fails the test; an empty list gives an empty vector.
    static std::vector<int> productIdsOf (const nlohmann::json& list)
    {
        std::vector<int> ids;

        for (auto& body : list)
            ids.push_back (body.at ("productId").get<int>());

        return ids;
    }

    /** The first file item of a product's content as the items route lists it. */
    nlohmann::json firstItemOf (int productId)
    {
        const auto list = json (getPumping ("/api/v1/product/" + juce::String (productId) + "/items"));
        // A fatal assertion cannot be used in a function that returns a value. An empty list is
        // therefore recorded as a failure and an empty object returned, so that list[0] is not
        // read from an empty array.
        EXPECT_FALSE (list.empty());
        return list.empty() ? nlohmann::json::object() : list[0];
    }

    std::unique_ptr<SvAccountInformation> account;
    std::unique_ptr<PurchaseActionManager> purchases;
    juce::Component browser;
    // Holds plain pointers to the three members above, so those must stay alive for as long as a
    // handler can use the context.
    SystemContext services;

    /** Product 101's content holds the items of the stand-in's "Dusty Hip Hop" pack. */
    const juce::Uuid dustyItem = uuidOf ("5e7c0a11-0003-4000-8000-000000000001");
};

//==============================================================================
TEST_F (ProductRoutesTest, AProductIdIsDigitsOnlyAndAtMostNineOfThem)
{
    const char* routes[] = {"info", "image", "imgpath", "demoSong", "items", "purchase", "purchaseWithCash"};
    // Two of these are all digits but ten long. 1234567890 would still fit a 32-bit int and is
    // refused for its length; 4294967397 is 2^32 + 101 and would turn into product 101 if it were
    // cut to 32 bits.
    const char* ids[] = {"12a", "-1", "+5", "1234567890", "4294967397", "1e3"};

    for (auto* route : routes)
        for (auto* id : ids)
        {
            SCOPED_TRACE (juce::String (route) + " " + id);
            const auto answer = get ("/api/v1/product/" + juce::String (id) + "/" + route);
            EXPECT_EQ (answer.status(), 400);
            EXPECT_EQ (text (answer), "Product ID invalid, should be an integer");
        }

    // Nine digits are the longest id allowed, and leading zeros count towards that length:
    // 000000101 passes and is read as 101, not as an octal number.
    EXPECT_EQ (json (get ("/api/v1/product/000000101/info")).at ("productId"), 101);
}

TEST_F (ProductRoutesTest, TheBodyComesFromTheCatalogueAndThePriceFromTheService)
{
    setPoints (120); // exactly the price of product 101

    const auto body = json (getPumping ("/api/v1/product/101/info"));
    EXPECT_EQ (body.at ("productId"), 101);
    EXPECT_EQ (body.at ("productName"), "Dusty Tape Drums");
    EXPECT_EQ (body.at ("labelName"), "Harbour Lane Audio");
    EXPECT_EQ (body.at ("mainGenre"), "Hip Hop");
    EXPECT_EQ (body.at ("description"), "Breaks bounced through a worn cassette deck.");
    // The free flag is sent as text, "true" or "false", while the purchase flags below are real
    // booleans. Clients see this difference, so the types are part of what is checked.
    EXPECT_EQ (body.at ("free"), "false");
    EXPECT_EQ (body.at ("originalPrice"), 120);
    EXPECT_EQ (body.at ("priceNowForUser"), 120);
    EXPECT_NEAR (body.at ("priceNowForUserInPounds").get<double>(), 19.99, 0.001);
    EXPECT_EQ (body.at ("recommendPointPurchase"), true);
    EXPECT_EQ (body.at ("isPurchasedAlready"), false);
    EXPECT_EQ (body.at ("isPartialPurchase"), false);

    // One point below the price turns the recommendation off, whereas 120 points for a price of
    // 120 had it on: the balance has to be at least the price.
    setPoints (119);
    EXPECT_EQ (json (get ("/api/v1/product/101/info")).at ("recommendPointPurchase"), false);

    EXPECT_EQ (json (get ("/api/v1/product/103/info")).at ("free"), "true");

    // The demo song address is the catalogue's: the stand-in's web site serves every pack's.
    const auto demoSong = json (get ("/api/v1/product/101/demoSong"));
    EXPECT_EQ (demoSong.size(), 1u);
    EXPECT_TRUE (juce::String (demoSong.value ("demoSongUrl", std::string())).endsWith ("/audio/demo-songs/101.ogg"))
        << demoSong.dump();
}

TEST_F (ProductRoutesTest, AnUnknownProductHasEmptyTextsAndNoPriceKeys)
{
    // The asked-for id is echoed although the catalogue lacks it. Comparing the whole object also
    // proves that no price key is present, which checks of single keys would not show.
    const auto body = json (get ("/api/v1/product/999/info"));
    const nlohmann::json expected = {{"productId", 999},       {"productName", ""}, {"description", ""},
                                     {"shortDescription", ""}, {"labelName", ""},   {"mainGenre", ""},
                                     {"releasedAt", ""},       {"techSpec", ""},    {"coverImageUrl", ""},
                                     {"bannerImageUrl", ""},   {"demoSongUrl", ""}, {"free", "false"}};
    EXPECT_EQ (body, expected);
    EXPECT_FALSE (usageLogLinesWith ("could not get pack price via local API").empty());

    for (auto route : {"image", "imgpath"})
    {
        const auto answer = get ("/api/v1/product/999/" + juce::String (route));
        EXPECT_EQ (answer.status(), 404) << route;
        EXPECT_EQ (text (answer), "No Image For product.");
    }
}

TEST_F (ProductRoutesTest, ListsFilterByTheExactContentType)
{
    const auto all = productIdsOf (json (get ("/api/v1/products")));
    ASSERT_GT (all.size(), 10u);
    // Going through the list backwards must give ascending ids, which means that the list itself
    // descends.
    EXPECT_TRUE (std::is_sorted (all.rbegin(), all.rend())); // highest id first
    EXPECT_EQ (std::count (all.begin(), all.end(), 105), 0); // the withdrawn product

    const auto instrument = std::vector<int>{140};
    EXPECT_EQ (productIdsOf (json (get ("/api/v1/products?contentType=Sonivault%20Ravu"))), instrument);
    // The filter compares case as well: the same name in lower case finds nothing, and gives an
    // empty list instead of an error.
    EXPECT_EQ (productIdsOf (json (get ("/api/v1/products?contentType=sonivault%20ravu"))),
               std::vector<int>());
    // One fewer than the full list: the instrument, product 140, is the one entry that is not of
    // type "loops".
    EXPECT_EQ (productIdsOf (json (get ("/api/v1/products?contentType=loops"))).size(), all.size() - 1);
    EXPECT_EQ (productIdsOf (json (get ("/api/v1/products?contentType=Loops"))), std::vector<int>());

    // The library owns items of product 7 only, which the catalogue does not hold.
    const auto owned = json (get ("/api/v1/products/owned"));
    EXPECT_EQ (productIdsOf (owned), std::vector<int>{7});
    // Owned products are found through the library's items, so one without a catalogue entry is
    // still listed, with empty texts. Having no content type, it drops out as soon as a filter is
    // given, as the last check shows.
    EXPECT_EQ (owned[0].at ("productName"), "");
    EXPECT_EQ (json (get ("/api/v1/products/owned?contentType=loops")), nlohmann::json::array());
}

TEST_F (ProductRoutesTest, TheCoverIsFetchedOnceAndServedAsPng)
{
    const auto path = json (get ("/api/v1/product/101/imgpath")).at ("filepath").get<std::string>();
    EXPECT_TRUE (juce::File (path).existsAsFile()) << path;

    const auto image = get ("/api/v1/product/101/image");
    EXPECT_EQ (image.status(), 200);
    EXPECT_TRUE (image.head().contains ("image/png"));
    const auto bytes = image.body();
    // Decoding the bytes shows that the body is a whole picture, which the content type in the
    // header alone would not prove.
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (bytes.data(), bytes.size()).isValid());
}

TEST_F (ProductRoutesTest, ItemsAndTheirDetailComeFromTheProductsContent)
{
    // A library copy of one of the product's items, with its file on disk.
    svtest::insertLibraryRow (database.getDb(), dustyItem, items.pack, "dusty.wav", false,
                              CloudItemFlags::mask (CloudItemFlags::SYNCED));
    const auto master = item (dustyItem).getFile();
    // The file can be written only once its folder exists. It must be on disk before the requests,
    // as the detail route is expected to report its path and the quality "master".
    ASSERT_TRUE (master.getParentDirectory().createDirectory());
    ASSERT_TRUE (master.replaceWithText ("RIFF master"));

    const auto list = json (getPumping ("/api/v1/product/101/items"));
    ASSERT_GT (list.size(), 1u);
    bool sawLibraryItem = false;

    for (auto& entry : list)
    {
        // Tags are left out of the list unless the request asks for them; the loop further down
        // asks and finds an array in each entry.
        EXPECT_FALSE (entry.contains ("tags"));
        EXPECT_TRUE (entry.at ("isAudio").is_boolean());
        // The list writes uuids with dashes, so the comparison needs the dashed form. The detail
        // request below sends the same uuid without dashes, so both spellings have to be accepted
        // there.
        const bool inLibrary = entry.at ("uuid") == dustyItem.toDashedString().toStdString();
        sawLibraryItem |= inLibrary;
        EXPECT_EQ (entry.at ("ownership"), inLibrary ? "BoughtContent" : "NotOwned");
    }

    // Without this check the ownership test in the loop would also pass if the library's item were
    // missing from the list.
    EXPECT_TRUE (sawLibraryItem);

    for (auto& entry : json (get ("/api/v1/product/101/items?tags=True")))
        EXPECT_TRUE (entry.at ("tags").is_array());

    // The library's item is described, with its master.
    const auto owned = json (get ("/api/v1/product/101/item/" + dustyItem.toString() + "/info"));
    EXPECT_EQ (owned.at ("quality"), "master");
    EXPECT_EQ (owned.at ("item").at ("ownership"), "BoughtContent");
    EXPECT_EQ (owned.at ("item").at ("name"), "dusty.wav");
    EXPECT_EQ (owned.at ("item").at ("path"), master.getFullPathName().toStdString());
    EXPECT_EQ (owned.at ("isOffline"), false);
    EXPECT_EQ (owned.at ("isAudio"), true);
    EXPECT_TRUE (owned.at ("tags").is_array());

    // Another item of the product is the content's own: no path, no preview yet.
    juce::String other;

    // The loop has no break, so the last item not owned is taken. Any of them would do, and the
    // list is known to hold more than one entry.
    for (auto& entry : list)
        if (entry.at ("ownership") == "NotOwned")
            other = entry.at ("uuid").get<std::string>();

    const auto notOwned = json (get ("/api/v1/product/101/item/" + other + "/info"));
    EXPECT_EQ (notOwned.at ("quality"), "none");
    EXPECT_EQ (notOwned.at ("item").at ("ownership"), "NotOwned");
    EXPECT_EQ (notOwned.at ("item").at ("path"), "");

    const struct
    {
        juce::String uuid;
        int status;
        const char* text;
    } failures[] = {
        {"00000000-0000-0000-0000-000000000000", 400, "Invalid UUID"},
        {"", 400, "Invalid UUID"},
        {"zzzz", 400, "Invalid UUID"},
        {items.plain.toString(), 404,
         "No such item in product specified."}, // in the library, not the product
    };

    // An id that is null, empty or unreadable is a bad request (400). A well-formed id that the
    // product's content does not hold is a 404, even when the library knows the item.
    for (const auto& f : failures)
    {
        const auto answer = get ("/api/v1/product/101/item/" + f.uuid + "/info");
        EXPECT_EQ (answer.status(), f.status) << f.uuid;
        EXPECT_EQ (text (answer), f.text);
    }

    // Another product replaces the session's; both die on the message thread, leaving no warning.
    EXPECT_FALSE (json (getPumping ("/api/v1/product/102/items")).empty());
    // The log may be read only after the API is gone and its messages are delivered, since a
    // session item destroyed on the message thread would write its warning there.
    api->runMaintenance();
    api.reset();
    svtest::deliverPendingMessages();
    EXPECT_TRUE (usageLogLinesWith ("~ProductSessionItem").empty());
}

TEST_F (ProductRoutesTest, APreviewIsFetchedWithPriorityAndServedAsFileOrWav)
{
    const auto uuid = juce::String (firstItemOf (102).at ("uuid").get<std::string>());
    const auto base = "/api/v1/product/102/item/" + uuid;

    // The path route never decodes: a WAV request is refused before anything is fetched.
    const auto wavPath = get (base + "/path?wav=true");
    EXPECT_EQ (wavPath.status(), 400);
    EXPECT_EQ (text (wavPath), "Previews are not stored on disk in wav format");
    // The empty queue shows that the refusal came before a download was asked for.
    EXPECT_EQ (previewAgent->secondaryQueue.getNumEntries(), 0);

    const auto file = getPumping (base + "/content");
    ASSERT_EQ (file.status(), 200) << file.raw.substr (0, 300);
    EXPECT_TRUE (file.head().contains ("audio/ogg")) << file.head();

    // A plain get is enough from here on: the request above has already brought the preview to
    // disk, so no message has to be delivered for this answer.
    const auto path = json (get (base + "/path")).at ("filepath").get<std::string>();
    EXPECT_TRUE (juce::File (path).existsAsFile());
    EXPECT_TRUE (juce::File (path).isAChildOf (PreviewDownloadAgent::getPreviewCacheFolder()));
    // The stand-in hands out the watermarked preview of an item the user does not own.
    EXPECT_EQ (json (get (base + "/info")).at ("quality"),
               path.find (".noise.ogg") != std::string::npos ? "previewWithNoise" : "preview");

    // The switch is accepted in capitals too. The body must then start with "RIFF", the first four
    // bytes of a WAV file, so the preview was converted and not merely relabelled.
    const auto wav = get (base + "/content?wav=TRUE");
    EXPECT_EQ (wav.status(), 200);
    EXPECT_TRUE (wav.head().contains ("audio/wav"));
    EXPECT_EQ (wav.body().substr (0, 4), "RIFF");
}

TEST_F (ProductRoutesTest, APreviewThatCannotBeHadAnswers502)
{
    const auto uuid = juce::String (firstItemOf (104).at ("uuid").get<std::string>());
    const auto base = "/api/v1/product/104/item/" + uuid;
    const auto fingerprint =
        juce::String (json (get (base + "/info")).at ("attributes").at ("fingerprint").get<std::string>());

    // Both variants of the preview are made to fail, so the request cannot succeed by way of the
    // other one.
    for (auto kind : {"/preview.ogg", "/noised.ogg"})
        client.server.setFault (svapitest::statusFault ("/files/" + fingerprint + kind, 404, "gone", 20));

    for (auto route : {"/content", "/path"})
    {
        const auto answer = getPumping (base + route);
        ASSERT_EQ (answer.status(), 502) << route;
        EXPECT_EQ (text (answer), "Could not get preview");
    }

    // A failed download must not leave its entry behind, or the queue would grow with each preview
    // that cannot be had.
    EXPECT_EQ (previewAgent->secondaryQueue.getNumEntries(), 0);

    // The listeners of those waits left with their requests: a later download's word reaches
    // only the listener of its own request.
    const auto other = juce::String (firstItemOf (101).at ("uuid").get<std::string>());
    EXPECT_EQ (getPumping ("/api/v1/product/101/item/" + other + "/path").status(), 200);
}

// A library item is traced to its product by walking up its ancestors. A missing item and an item
// without a product both give 404 but differ in text; the null uuid is refused with 400 as
// invalid.
TEST_F (ProductRoutesTest, TheProductOfALibraryItem)
{
    const auto body = json (get ("/api/v1/item/" + items.storeSample.toString() + "/productInfo"));
    EXPECT_EQ (body.at ("productId"), 7); // the pack's, the nearest ancestor with one
    EXPECT_EQ (body.at ("free"), "false");

    const struct
    {
        juce::Uuid uuid;
        int status;
        const char* text;
    } failures[] = {
        {items.userSample, 404, "Item does not have a product ID. Perhaps it is user content?"},
        {uuidOf ("d0000000-0000-4000-8000-000000000099"), 404, "No such item"},
        {juce::Uuid::null(), 400, "Invalid UUID"},
    };

    for (const auto& f : failures)
    {
        const auto answer = get ("/api/v1/item/" + f.uuid.toDashedString() + "/productInfo");
        EXPECT_EQ (answer.status(), f.status) << f.uuid.toDashedString();
        EXPECT_EQ (text (answer), f.text);
    }
}

//==============================================================================
TEST_F (ProductRoutesTest, APurchaseSpendsThePointsImportsTheOrderAndWakesThePurchaseQueue)
{
    setPoints (500);
    int queueRuns = 0;
    // Counts the manager's message that its queue is empty. It is subscribed before the purchase,
    // as that message may already arrive while the request is being pumped.
    SimpleHandlerNoContent<PurchaseActionManager::QueueEmpty> queueEmpty (bus, [&] { ++queueRuns; });

    const auto bought = getPumping ("/api/v1/product/101/purchase");
    EXPECT_EQ (bought.status(), 200);
    EXPECT_EQ (text (bought), "Purchase completed");

    // The order's items are in the library before the answer.
    EXPECT_TRUE (database.containsItem (uuidOf ("5e1f0000-0000-4000-8000-000101000001")));
    EXPECT_TRUE (database.containsItem (uuidOf ("5e1f0000-0000-4000-8000-000101000002")));

    // The manager's queue was worked through on the message thread.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return queueRuns == 1; }));

    // 500 points less the price of 120 leave 380.
    EXPECT_TRUE (
        svtest::refreshAccountUntil (*account, [this] { return account->getPointsBalance() == 380; }));

    // Bought once, it cannot be bought again.
    const auto again = getPumping ("/api/v1/product/101/purchase");
    EXPECT_EQ (again.status(), 403);
    EXPECT_EQ (text (again), "Could not complete purchase. \n\nyou already own this pack");
}

TEST_F (ProductRoutesTest, PurchaseFailuresAnswerWithTheServicesMessage)
{
    setPoints (10);
    int queueRuns = 0;
    SimpleHandlerNoContent<PurchaseActionManager::QueueEmpty> queueEmpty (bus, [&] { ++queueRuns; });

    const auto poor = getPumping ("/api/v1/product/101/purchase");
    EXPECT_EQ (poor.status(), 403);
    EXPECT_EQ (text (poor), "Could not complete purchase. \n\nnot enough points");

    // No answer at all.
    client.server.setFault (svapitest::dropFault ("/api/shop/buy.xml"));
    const auto dropped = getPumping ("/api/v1/product/101/purchase");
    EXPECT_EQ (dropped.status(), 500);
    EXPECT_EQ (text (dropped), "Error when purchasing pack. ");

    // Pending messages are delivered before the counter is read; otherwise a wake-up still waiting
    // in the queue would go unnoticed.
    svtest::deliverPendingMessages();
    EXPECT_EQ (queueRuns, 0);
    EXPECT_FALSE (database.containsItem (uuidOf ("5e1f0000-0000-4000-8000-000101000001")));
}

TEST_F (ProductRoutesTest, TheBuyAnswerTableAndTheReplysMessage)
{
    const struct
    {
        int result, status;
        const char* text;
    } cases[] = {
        {3, 500, "Error when purchasing pack. m"},
        {1, 504, "Pack may have already been purchased (on a different computer?) m"},
        {2, 403, "Could not complete purchase. \n\nm"},
        {4, 500, "Unknown error in purchase process. m"},
        {0, 500, "Unknown error in purchase process. m"}, // a success without an order id
    };

    // Each result picks a status and a fixed opening text, to which the service's message is
    // added: 2 with "m" gives 403 and "Could not complete purchase. \n\nm". Results outside 1 to 3
    // share the unknown-error answer.
    for (const auto& c : cases)
    {
        const auto [status, answer] = PurchaseProductHandler::failureAnswer (c.result, "m");
        EXPECT_EQ (status, c.status) << c.result;
        EXPECT_EQ (answer, c.text);
    }

    // The message is found in a single error and in one nested inside a list of errors. A reply
    // without an error, one that is not XML and an empty one all give an empty text, so callers
    // need no special case.
    EXPECT_EQ (PurchaseProductHandler::replyMessage ("<error><message>not enough points</message></error>"),
               "not enough points");
    EXPECT_EQ (PurchaseProductHandler::replyMessage ("<errors><error><message>x</message></error></errors>"),
               "x");
    EXPECT_EQ (PurchaseProductHandler::replyMessage ("<order><id>4</id></order>"), "");
    EXPECT_EQ (PurchaseProductHandler::replyMessage ("Internal Server Error"), "");
    EXPECT_EQ (PurchaseProductHandler::replyMessage (""), "");
}

TEST_F (ProductRoutesTest, PurchaseWithCashOpensTheShopPageWhetherOrNotABrowserStarts)
{
    // The answer is the same for both values: the launcher's result does not reach the client, and
    // the address is handed over exactly once either way.
    for (bool browserStarts : {true, false})
    {
        juce::StringArray opened;
        SvURL::setBrowserLauncherForTests (
            [&opened, browserStarts] (const juce::String& address)
            {
                opened.add (address);
                return browserStarts;
            });

        const auto answer = get ("/api/v1/product/101/purchaseWithCash");
        EXPECT_EQ (answer.status(), 200);
        EXPECT_EQ (text (answer), "Purchase URL opened");
        ASSERT_EQ (opened.size(), 1);
        // Passing true keeps the query parameters, so the complete address is compared and not
        // just its path.
        EXPECT_EQ (opened[0], client.api->getProductShopUrl (101).toString (true));
        EXPECT_TRUE (opened[0].contains ("cloud/shop/product/101"));
    }
}
} // namespace routestest

//==============================================================================
namespace routestest
{
TEST_F (ProductRoutesTest, APreviewWaitEndsWhenTheApiStops)
{
    const auto uuid = juce::String (firstItemOf (102).at ("uuid").get<std::string>());
    const auto base = "/api/v1/product/102/item/" + uuid;
    const auto fingerprint =
        juce::String (json (get (base + "/info")).at ("attributes").at ("fingerprint").get<std::string>());
    // The fault can be set only now, as its path contains the fingerprint read from the item's
    // detail. The stall of 3000 ms holds the download open long enough for the route to be removed
    // meanwhile.
    client.server.setFault (
        svapitest::faultJson ("/files/" + fingerprint + "/noised.ogg", R"("kind":"stall","ms":3000)"));

    // Started by hand instead of through getPumping, because this thread has to act while the
    // request is still waiting.
    auto answer = std::async (std::launch::async, [this, base] { return get (base + "/content"); });
    // One queue entry means that the handler has asked for the preview. Removing the route earlier
    // could hit the request before its wait had begun.
    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([this] { return previewAgent->secondaryQueue.getNumEntries() == 1; }));

    // Removing the route stops the API's waits: the request answers while the download still runs.
    EXPECT_TRUE (api->removeRoute ("/api/v1/product/*/item/*/content$"));
    const auto result = answer.get();
    // The download is still queued when the answer is there, so the wait was ended by the removal
    // and not by the download finishing or failing.
    EXPECT_EQ (previewAgent->secondaryQueue.getNumEntries(), 1);
    EXPECT_EQ (result.status(), 502);
    EXPECT_EQ (text (result), "Could not get preview");
}

TEST_F (ProductRoutesTest, AnOrderImportCutShortByTheApiStoppingStillAnswersThePurchase)
{
    setPoints (500);
    // Only the order's pages are dropped. The buy request itself goes through, so the points are
    // spent and the import is what fails.
    client.server.setFault (svapitest::faultJson ("/api/shop/order.xml", R"("kind":"drop","count":20)"));

    auto answer = std::async (std::launch::async, [this] { return get ("/api/v1/product/101/purchase"); });
    // A request for the order shows that the buying step is over and the import has begun, which
    // is the moment the removal has to hit.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [this] { return client.server.countRequests ("/api/shop/order.xml") >= 1; }));
    EXPECT_TRUE (api->removeRoute ("/api/v1/product/*/purchase$"));

    const auto result = answer.get();
    EXPECT_EQ (result.status(), 200);
    EXPECT_EQ (text (result), "Purchase completed"); // the pack is bought; the next sync brings its items
    // Fewer requests than the allowed attempts prove that the import was stopped early; had it
    // used them all up, the removal would not have been tested.
    EXPECT_LT (client.server.countRequests ("/api/shop/order.xml"), ServerOutcome::maxPageAttempts);
}
} // namespace routestest

namespace routestest
{
/** The same, with the API's log channel written: the option is read when the API is made. */
class ProductRoutesLogTest : public ProductRoutesTest
{
protected:
    void SetUp() override
    {
        // Deleted before the base SetUp makes the API, so that the file read later holds the lines
        // of this test alone.
        channel.deleteFile();
        ProductRoutesTest::SetUp();
    }

    // As a member it is set during construction, before SetUp runs, and so is in force when the
    // API reads the option. It stays until the fixture is destroyed, after TearDown.
    const svtest::ScopedAppOption debugLogging{SettingsKeys::debug_logging, true};
    const juce::File channel = SvDebugLogger::getChannelFile ("Local API");
};

TEST_F (ProductRoutesLogTest, PurchasesWriteTheirLinesToTheLogButNeverTheShopAddress)
{
    // Takes the place of the real launcher, so the cash purchase below reports success without
    // opening a browser.
    SvURL::setBrowserLauncherForTests ([] (const juce::String&) { return true; });

    setPoints (10);
    EXPECT_EQ (getPumping ("/api/v1/product/101/purchase").status(), 403);
    setPoints (500);
    EXPECT_EQ (getPumping ("/api/v1/product/101/purchase").status(), 200);
    EXPECT_EQ (get ("/api/v1/product/102/purchaseWithCash").status(), 200);

    const auto logText = channel.loadFileAsString();
    EXPECT_TRUE (
        logText.contains ("PurchaseProductHandler: Could not complete purchase. \n\nnot enough points"))
        << logText;
    // The 2 stands for the two items that the order for product 101 adds to the library.
    EXPECT_TRUE (
        logText.contains ("Total Changes from Sv::downloadPagesAndInsertIntoDatabase: 2 for orderId: "))
        << logText;

    const auto shopAddress = client.api->getProductShopUrl (102).toString (true);
    // Cuts out the text after "token=" up to the next "&", or up to the end if none follows:
    // "a=1&token=abc&b=2" gives "abc".
    const auto shopToken = shopAddress.fromFirstOccurrenceOf ("token=", false, false)
                               .upToFirstOccurrenceOf ("&", false, false);
    // An empty token would make the search below meaningless, so the test stops here if the
    // address has none.
    ASSERT_TRUE (shopToken.isNotEmpty());
    EXPECT_FALSE (logText.contains (shopToken));
    EXPECT_FALSE (logText.contains ("cloud/shop/product/102"));
}
} // namespace routestest
