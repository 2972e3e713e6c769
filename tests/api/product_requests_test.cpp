#include "api_test_helpers.h"

#include <api/sv_api_products.h>
#include <devserver/demo_catalogue.h>

#include <juce_cryptography/juce_cryptography.h>

using namespace svapitest;

namespace
{
/** The product requests run against the stand-in's own small catalogue: products 101 to 104 are
    in the shop, 105 was deleted; "popular" lists 101, 102 and 104.
*/
class ProductRequestsTest : public SignedInWithEventsTest
{
protected:
    void SetUp() override
    {
        SignedInWithEventsTest::SetUp();
        client.server.setPointsBalance (svapitest::user, 100000); // purchases spend the ledger's points
    }

    juce::File freshTarget (const char* name) const { return files.get().getChildFile (name); }

    static juce::String gunzip (const juce::File& file)
    {
        juce::FileInputStream in (file);
        juce::GZIPDecompressorInputStream unzipped (&in, false,
                                                    juce::GZIPDecompressorInputStream::gzipFormat);
        return unzipped.readEntireStreamAsString();
    }

    static juce::String md5Of (const juce::File& file) { return juce::MD5 (file).toHexString(); }

    std::vector<int> productIdsFrom (const juce::XmlElement& answer)
    {
        std::vector<int> ids;

        for (auto* product : answer.getChildWithTagNameIterator ("product"))
            ids.push_back (product->getChildElementAllSubText ("id", {}).getIntValue());

        return ids;
    }
};

//==============================================================================
TEST_F (ProductRequestsTest, ArchiveArrivesWholeAndMatchesItsChecksum)
{
    const auto target = freshTarget ("products.xml.gz");
    NewLogLines log (api());

    ASSERT_EQ (api().downloadProductsArchive (target), ServerOutcome::success);
    EXPECT_TRUE (log.contains ("   : downloaded product information database"));

    juce::String md5 = "left over";
    EXPECT_EQ (api().getProductsArchiveMd5 (&md5), ServerOutcome::success);
    EXPECT_EQ (md5, md5Of (target));

    // Every pack of the stand-in but the deleted one (105), in its catalogue's order.
    std::vector<int> offered{101, 102, 103, 104};

    for (int id = 106; id <= 145; ++id)
        offered.push_back (id);

    const auto catalogue = juce::parseXML (gunzip (target));
    ASSERT_NE (catalogue, nullptr);
    EXPECT_EQ (productIdsFrom (*catalogue), offered);

    // Nothing but the archive is left beside it.
    EXPECT_EQ (files.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (ProductRequestsTest, ArchiveIsWrittenOnlyAfterACompleteTransfer)
{
    struct Case
    {
        const char* name;
        juce::String fault;
        int outcome;
        bool written;
    };

    const juce::String path = "/cloud/products.xml.gz";
    const Case cases[] = {
        {"cut short", faultJson (path, R"("kind":"truncate","bytes":40)"), ServerOutcome::failed, false},
        {"dropped", dropFault (path), ServerOutcome::noConnection, false},
        {"missing", statusFault (path, 404, "gone"), ServerOutcome::rejected, false},
        {"server error", statusFault (path, 503, "busy"), ServerOutcome::failed, false},
        {"chunked", faultJson (path, R"("kind":"chunked")"), ServerOutcome::success, true},
    };

    juce::String md5;
    ASSERT_EQ (api().getProductsArchiveMd5 (&md5), ServerOutcome::success);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto target =
            freshTarget ((juce::String (c.name).replaceCharacter (' ', '_') + ".gz").toRawUTF8());
        client.server.setFault (c.fault);

        EXPECT_EQ (api().downloadProductsArchive (target), c.outcome);
        EXPECT_EQ (target.existsAsFile(), c.written);

        if (c.written)
        {
            EXPECT_EQ (md5Of (target), md5);
        }
    }

    // No partial or temporary file stays behind from the failed transfers.
    EXPECT_EQ (files.get().getNumberOfChildFiles (
                   juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               1);
    EXPECT_EQ (files.get().getNumberOfChildFiles (juce::File::findFiles, ".*"), 0);
}

TEST_F (ProductRequestsTest, ArchiveFailuresAreLogged)
{
    NewLogLines log (api());
    const juce::String address = client.server.tokenBase() + "/cloud/products.xml.gz";

    client.server.setFault (statusFault ("/cloud/products.xml.gz", 404, "gone"));
    EXPECT_EQ (api().downloadProductsArchive (freshTarget ("a.gz")), ServerOutcome::rejected);
    EXPECT_TRUE (log.contains ("W  : cannot download product information database 404 from " + address));

    // A target that cannot be created is the caller's fault, not the service's.
    EXPECT_EQ (api().downloadProductsArchive (freshTarget ("no such folder").getChildFile ("a.gz")),
               ServerOutcome::rejected);
    EXPECT_TRUE (log.contains ("ERR: cannot save product information database"));

    api().loginState = GenericApi::offline;
    const auto sent = serverRequests();
    EXPECT_EQ (api().downloadProductsArchive (freshTarget ("b.gz")), ServerOutcome::noConnection);
    EXPECT_TRUE (log.contains ("W  : cannot download product information database 0 from " + address));
    EXPECT_EQ (serverRequests(), sent);
}

//==============================================================================
TEST_F (ProductRequestsTest, RequestsTurnEveryFaultIntoItsOutcome)
{
    const juce::String errorXml = "<errors><error>no</error></errors>";

    // The requests that need an XML answer report any answer without one as no connection.
    struct Request
    {
        const char* path;
        std::function<int (SonivaultApi&)> send;
        bool errorsReadAsNoConnection = false;
    };

    const Request requests[] = {
        {"/cloud/products.xml.gz.md5",
         [] (SonivaultApi& a)
         {
             juce::String md5;
             return a.getProductsArchiveMd5 (&md5);
         }},
        {"/api/shop/tags.xml",
         [] (SonivaultApi& a)
         {
             std::vector<juce::Uuid> uuids;
             return a.getAllShopTagUuids (&uuids);
         }},
        {"/api/products/101/favourite.xml", [] (SonivaultApi& a) { return a.favouriteProduct (101); }},
        {"/api/products/101/unfavourite.xml", [] (SonivaultApi& a) { return a.unfavouriteProduct (101); }},
        {"/api/products/favourites.xml",
         [] (SonivaultApi& a)
         {
             std::vector<FavouriteProduct> products;
             return a.getFavouriteProducts (&products);
         }},
        {"/api/products.xml",
         [] (SonivaultApi& a)
         {
             std::vector<int> ids;
             return a.getProductIdsForView ("popular", &ids);
         },
         true},
        {"/api/shop/buy.xml",
         [] (SonivaultApi& a)
         {
             std::vector<CloudItemData> items;
             return a.buyItems ({"5e1f0000-0000-4000-8000-000101000001"}, items).outcome;
         }},
        {"/api/shop/buy.xml",
         [] (SonivaultApi& a)
         {
             std::vector<CloudItemData> items;
             return a.buyProductItems (101, &items);
         },
         true},
        {"/api/products/price.xml",
         [] (SonivaultApi& a)
         {
             PackPriceInfo info;
             return a.getPackPriceInfo (101, &info);
         }},
        {"/api/cloud/products", [] (SonivaultApi& a)
         { return a.getCloudProductsSince (0, [] (const juce::XmlElement&) { return true; }); }},
    };

    struct Fault
    {
        const char* name;
        std::function<juce::String (const juce::String&)> make;
        int outcome;
    };

    const Fault faults[] = {
        {"server error", [&] (const juce::String& p) { return statusFault (p, 500, errorXml); },
         ServerOutcome::failed},
        {"refused", [&] (const juce::String& p) { return statusFault (p, 422, errorXml); },
         ServerOutcome::rejected},
        {"dropped", [] (const juce::String& p) { return dropFault (p); }, ServerOutcome::noConnection},
        {"success", [] (const juce::String&) { return juce::String(); }, ServerOutcome::success},
    };

    for (const auto& request : requests)
    {
        for (const auto& fault : faults)
        {
            SCOPED_TRACE (juce::String (request.path) + ", " + fault.name);
            const auto json = fault.make (request.path);

            if (json.isNotEmpty())
                client.server.setFault (json);

            const bool error =
                fault.outcome == ServerOutcome::failed || fault.outcome == ServerOutcome::rejected;
            EXPECT_EQ (request.send (api()), error && request.errorsReadAsNoConnection
                                                 ? (int)ServerOutcome::noConnection
                                                 : fault.outcome);
        }
    }
}

TEST_F (ProductRequestsTest, AnswersWithoutXmlGiveTheirOwnOutcomes)
{
    std::vector<int> ids{7};
    client.server.setFault (statusFault ("/api/products.xml", 200, "not xml"));
    EXPECT_EQ (api().getProductIdsForView ("popular", &ids), ServerOutcome::noConnection);

    std::vector<CloudItemData> items;
    client.server.setFault (statusFault ("/api/shop/buy.xml", 500, "not xml"));
    EXPECT_EQ (api().buyProductItems (101, &items), ServerOutcome::noConnection);

    std::vector<FavouriteProduct> favourites;
    client.server.setFault (statusFault ("/api/products/favourites.xml", 200, "not xml"));
    EXPECT_EQ (api().getFavouriteProducts (&favourites), ServerOutcome::success);

    EXPECT_EQ (ids, std::vector<int>{7});
    EXPECT_TRUE (items.empty());
    EXPECT_TRUE (favourites.empty());

    // The change list answers only "arrived" or "not".
    std::unique_ptr<juce::XmlElement> answer;
    client.server.setFault (statusFault ("/cloud/products.xml", 500, "<products/>"));
    EXPECT_EQ (api().getCloudProductsXml (0, answer), ServerOutcome::noConnection);
    client.server.setFault (statusFault ("/cloud/products.xml", 404, "<products/>"));
    EXPECT_EQ (api().getCloudProductsXml (0, answer), ServerOutcome::noConnection);
    EXPECT_EQ (answer, nullptr);
}

TEST_F (ProductRequestsTest, NullHoldersAndOfflineSendNothing)
{
    const auto sent = serverRequests();

    EXPECT_EQ (api().getProductsArchiveMd5 (nullptr), ServerOutcome::noConnection);
    EXPECT_EQ (api().getAllShopTagUuids (nullptr), ServerOutcome::noConnection);
    EXPECT_EQ (api().getFavouriteProducts (nullptr), ServerOutcome::rejected);
    EXPECT_EQ (api().getPackPriceInfo (101, nullptr), ServerOutcome::rejected);
    EXPECT_EQ (api().getProductIdsForView ("new", nullptr), ServerOutcome::failed);
    EXPECT_EQ (api().buyProductItems (101, nullptr), ServerOutcome::failed);

    api().loginState = GenericApi::offline;
    juce::String md5;
    PackPriceInfo info;
    std::unique_ptr<juce::XmlElement> answer;
    bool called = false;

    EXPECT_EQ (api().getProductsArchiveMd5 (&md5), ServerOutcome::noConnection);
    EXPECT_EQ (api().getPackPriceInfo (101, &info), ServerOutcome::noConnection);
    EXPECT_EQ (api().getCloudProductsXml (0, answer), ServerOutcome::noConnection);
    EXPECT_EQ (api().getCloudProductsSince (0,
                                            [&called] (const juce::XmlElement&)
                                            {
                                                called = true;
                                                return true;
                                            }),
               ServerOutcome::noConnection);
    EXPECT_EQ (api().getProductDescription (101), juce::String());
    EXPECT_FALSE (api().getProductCoverImage (101).isValid());

    EXPECT_FALSE (called);
    EXPECT_EQ (serverRequests(), sent);
}

//==============================================================================
TEST_F (ProductRequestsTest, ShopTagsAndViewsAreAppended)
{
    const juce::Uuid already;
    std::vector<juce::Uuid> uuids{already};
    EXPECT_EQ (api().getAllShopTagUuids (&uuids), ServerOutcome::success);

    // The store lists the tags of its demo catalogue's items, each once.
    std::vector<juce::Uuid> expected{already};

    for (const auto& tag : DemoCatalogue::tagUuids())
        expected.emplace_back (tag);

    EXPECT_EQ (uuids, expected);
    EXPECT_EQ (uuids.size(), 40u) << "the catalogue's tags, the free and exclusive content tags and the "
                                    "instrument families among them";
    EXPECT_EQ (uuids[1], juce::Uuid ("3c6dfcf5-5c1d-4672-baed-d917162af80f"));

    std::vector<int> ids{1};
    EXPECT_EQ (api().getProductIdsForView ("popular", &ids), ServerOutcome::success);
    EXPECT_EQ (ids, (std::vector<int>{1, 101, 102, 104}));

    // Only ids above 0 count.
    client.server.setFault (statusFault (
        "/api/products.xml", 200,
        "<products><p><id>0</id></p><p><id>-4</id></p><p/><p><id>12</id></p><p><id>x</id></p></products>"));
    ids.clear();
    EXPECT_EQ (api().getProductIdsForView ("popular", &ids), ServerOutcome::success);
    EXPECT_EQ (ids, std::vector<int>{12});

    // An element without a uuid is reported and skipped.
    client.server.setFault (
        statusFault ("/api/shop/tags.xml", 200,
                     "<tags><tag/><tag><uuid>" + juce::Uuid().toDashedString() + "</uuid></tag></tags>"));
    uuids.clear();
    EXPECT_EQ (api().getAllShopTagUuids (&uuids), ServerOutcome::success);
    EXPECT_EQ (uuids.size(), 1u);
    EXPECT_TRUE (events().joinIntoString ("\n").contains ("missing uuid (getAllShopTagUuids)"));
}

TEST_F (ProductRequestsTest, FavouriteProductsFollowTheUsersChanges)
{
    const auto favouriteIds = [this]
    {
        std::vector<FavouriteProduct> products;
        EXPECT_EQ (api().getFavouriteProducts (&products), ServerOutcome::success);
        std::vector<int> ids;

        for (auto& p : products)
        {
            EXPECT_GT (p.favouritedAt, 1600000000);
            ids.push_back (p.productId);
        }

        return ids;
    };

    EXPECT_EQ (api().favouriteProduct (101), ServerOutcome::success);
    EXPECT_EQ (api().favouriteProduct (104), ServerOutcome::success);
    EXPECT_EQ (favouriteIds(), (std::vector<int>{101, 104}));

    EXPECT_EQ (api().unfavouriteProduct (101), ServerOutcome::success);
    EXPECT_EQ (favouriteIds(), std::vector<int>{104});

    EXPECT_EQ (api().favouriteProduct (999), ServerOutcome::rejected);

    // Elements without an id or with a negative one are skipped; a missing time reads 0.
    client.server.setFault (statusFault ("/api/products/favourites.xml", 200,
                                         "<products><product><id>-1</id></product><product/>"
                                         "<product><id>7</id></product></products>"));
    std::vector<FavouriteProduct> products;
    EXPECT_EQ (api().getFavouriteProducts (&products), ServerOutcome::success);
    ASSERT_EQ (products.size(), 1u);
    EXPECT_EQ (products[0].productId, 7);
    EXPECT_EQ (products[0].favouritedAt, 0);
}

TEST_F (ProductRequestsTest, PackPricesAndTheirErrors)
{
    NewLogLines log (api());
    PackPriceInfo info;
    EXPECT_EQ (api().getPackPriceInfo (101, &info), ServerOutcome::success);
    EXPECT_EQ (info.originalPrice, 120);
    EXPECT_EQ (info.priceIfItemsBoughtSeparately, 240);
    EXPECT_FLOAT_EQ (info.gbpPrice, 19.99f);
    EXPECT_TRUE (
        log.contains ("   : originalPrice 120; priceNowForUser 120; pointsSpentOnSeparateItems 0; "
                      "priceIfItemsBoughtSeparately 240; isPartialPurchase false; isPurchasedAlready false"));

    struct Case
    {
        const char* name;
        int status;
        const char* body;
        int outcome;
        int originalPrice;
        float gbpPrice;
        const char* event;
    };

    const Case cases[] = {
        {"no pound price", 200,
         "<p><originalPrice>5</originalPrice><priceNowForUser>4</"
         "priceNowForUser><pointsSpentOnSeparateItems>0"
         "</pointsSpentOnSeparateItems><priceIfItemsBoughtSeparately>9</priceIfItemsBoughtSeparately>"
         "<isPurchasedAlready>true</isPurchasedAlready><prices><price "
         "currency=\"usd\">3</price></prices></p>",
         ServerOutcome::success, 5, -1.0f, nullptr},
        {"no original price", 200, "<p><priceNowForUser>4</priceNowForUser></p>", ServerOutcome::success, -1,
         -1.0f, "pack pricing error for 101"},
        {"not xml", 500, "oops", ServerOutcome::failed, -1, -1.0f, "pack price could not be obtained"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        client.server.setFault (statusFault ("/api/products/price.xml", c.status, c.body));
        info.originalPrice = 77;
        EXPECT_EQ (api().getPackPriceInfo (101, &info), c.outcome);
        EXPECT_EQ (info.originalPrice, c.originalPrice);
        EXPECT_FLOAT_EQ (info.gbpPrice, c.gbpPrice);

        if (c.event != nullptr)
        {
            EXPECT_TRUE (events().joinIntoString ("\n").contains (c.event));
        }
    }

    EXPECT_TRUE (info.toString().endsWith ("isPurchasedAlready false"));
}

TEST_F (ProductRequestsTest, PurchasesAnswerOrdersAndItems)
{
    int orderId = -5;
    auto result = api().buyProduct (101, orderId);
    EXPECT_EQ (result.outcome, ServerOutcome::success);
    EXPECT_EQ (orderId, 7001);
    api().buyProduct (102, orderId);
    EXPECT_EQ (orderId, 7002);

    // An order without an id is a failure however the service answered.
    client.server.setFault (statusFault ("/api/shop/buy.xml", 200, "<order/>"));
    result = api().buyProduct (101, orderId);
    EXPECT_EQ (result.outcome, ServerOutcome::failed);
    EXPECT_EQ (orderId, -1);

    // Without XML the order id stays; the error record tells what the service said.
    orderId = 42;
    client.server.setFault (statusFault ("/api/shop/buy.xml", 402, "not enough points"));
    result = api().buyProduct (101, orderId);
    EXPECT_EQ (result.outcome, ServerOutcome::rejected);
    EXPECT_EQ (orderId, 42);
    EXPECT_EQ (result.error.statusCode, 402);
    EXPECT_EQ (result.error.responseText, "not enough points");

    std::vector<CloudItemData> items;
    EXPECT_EQ (api().buyProductItems (104, &items), ServerOutcome::success);
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].name, "Product 104 item 1.wav");

    const juce::StringArray uuids{"5e1f0000-0000-4000-8000-000101000001",
                                  "5e1f0000-0000-4000-8000-000101000002"};
    result = api().buyItems (uuids, items);
    EXPECT_EQ (result.outcome, ServerOutcome::success);
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[2].uuid, juce::Uuid (uuids[0]));
    EXPECT_EQ (items[3].uuid, juce::Uuid (uuids[1]));
}

TEST_F (ProductRequestsTest, PurchasesSpendTheLedgersPointsAndPricesFollowWhatIsOwned)
{
    client.server.setPointsBalance (svapitest::user, 30);
    PackPriceInfo price;
    ASSERT_EQ (api().getPackPriceInfo (101, &price), ServerOutcome::success);
    EXPECT_EQ (price.priceNowForUser, 120);
    EXPECT_FALSE (price.isPartialPurchase);
    EXPECT_NEAR (price.gbpPrice, 19.99f, 0.001f);

    std::vector<CloudItemData> items;
    EXPECT_EQ (api().buyItems ({"5e1f0000-0000-4000-8000-000101000001"}, items).outcome, ServerOutcome::success);
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].attributes["points"], "20");

    ASSERT_EQ (api().getPackPriceInfo (101, &price), ServerOutcome::success);
    EXPECT_EQ (price.pointsSpentOnSeparateItems, 20);
    EXPECT_EQ (price.priceNowForUser, 100);
    EXPECT_TRUE (price.isPartialPurchase);

    struct Refusal
    {
        const char* uuid;
        int status;
        const char* message;
    };

    // 10 points left: the second item (25) is refused, the pack-only one is never sold alone.
    const Refusal refusals[] = {{"5e1f0000-0000-4000-8000-000101000002", 402, "not enough points"},
                                {"5e1f0000-0000-4000-8000-000102000001", 422, "this item is only sold with its pack"},
                                {"5e1f0000-0000-4000-8000-000999000001", 404, ""}}; // the client reads no 404 text

    for (const auto& r : refusals)
    {
        const auto result = api().buyItems ({r.uuid}, items);
        EXPECT_EQ (result.error.statusCode, r.status) << r.uuid;
        EXPECT_TRUE (result.error.responseText.contains (r.message)) << result.error.responseText;
    }

    int orderId = -1;
    EXPECT_EQ (api().buyProduct (101, orderId).error.statusCode, 402);

    // Nothing refused was taken: 10 points still buy the free pack and nothing more.
    EXPECT_EQ (api().buyProduct (103, orderId).outcome, ServerOutcome::success);
    client.server.setPointsBalance (svapitest::user, 100);
    EXPECT_EQ (api().buyProduct (101, orderId).outcome, ServerOutcome::success);

    ASSERT_EQ (api().getPackPriceInfo (101, &price), ServerOutcome::success);
    EXPECT_TRUE (price.isPurchasedAlready);
    EXPECT_EQ (price.priceNowForUser, 0);
    EXPECT_EQ (api().buyProduct (101, orderId).error.statusCode, 422);
}

//==============================================================================
TEST_F (ProductRequestsTest, ShopPagesGiveDescriptionsAndCovers)
{
    NewLogLines log (api());
    EXPECT_EQ (api().getProductDescription (102), "Bowed wine glasses and struck bottles.");

    const auto cover = api().getProductCoverImage (101);
    ASSERT_TRUE (cover.isValid());
    EXPECT_EQ (cover.getWidth(), 96) << "the stand-in draws product covers as covers";

    EXPECT_EQ (api().getProductDescription (999), juce::String());
    EXPECT_TRUE (
        log.contains ("W  : failed to download xml for " + client.server.tokenBase() + "/products/999.xml"));

    // A cover is fetched over https only: a plain http address or other text is not fetched.
    const auto httpCover =
        "http://127.0.0.1:" + juce::String (client.server.server.port()) + "/images/plain.png";

    for (const auto& text : {httpCover, juce::String ("no address")})
    {
        client.server.setFault (
            statusFault ("/products/103.xml", 200, "<product><cover>" + text + "</cover></product>"));
        EXPECT_FALSE (api().getProductCoverImage (103).isValid());
        EXPECT_TRUE (log.contains ("W  : failed to download image for " + text)) << text;
    }

    EXPECT_EQ (client.server.countRequests ("/images/plain.png"), 0);

    // A cover bigger than a cover can be is refused, not held in memory.
    const auto hugeCover = client.server.tokenBase() + "/images/huge.png";
    client.server.setFault (
        statusFault ("/products/104.xml", 200, "<product><cover>" + hugeCover + "</cover></product>"));
    client.server.setFault (statusFault (
        "/images/huge.png", 200, juce::String::repeatedString ("A", SvProductRequests::maxCoverBytes + 1)));
    EXPECT_FALSE (api().getProductCoverImage (104).isValid());
    EXPECT_TRUE (log.text().contains ("refused a cover image larger than"));
}

TEST_F (ProductRequestsTest, CatalogueChangesSinceAServerTime)
{
    std::unique_ptr<juce::XmlElement> answer;
    ASSERT_EQ (api().getCloudProductsXml (1700000250, answer), ServerOutcome::success);
    ASSERT_NE (answer, nullptr);
    EXPECT_EQ (productIdsFrom (*answer), (std::vector<int>{103, 104, 105}));

    std::vector<int> seen;
    juce::StringArray deleted;
    const auto collect = [&] (const juce::XmlElement& product)
    {
        seen.push_back (product.getChildElementAllSubText ("id", {}).getIntValue());

        if (product.getChildElementAllSubText ("deleted", {}) == "true")
            deleted.add (product.getChildElementAllSubText ("id", {}));

        return true;
    };

    // The stand-in pages two products at a time: both pages are walked.
    EXPECT_EQ (api().getCloudProductsSince (1700000150, collect), ServerOutcome::success);
    EXPECT_EQ (seen, (std::vector<int>{102, 103, 104, 105}));
    EXPECT_EQ (deleted, juce::StringArray{"105"});
    EXPECT_EQ (client.server.countRequests ("/api/cloud/products"), 2);

    seen.clear();
    EXPECT_EQ (api().getCloudProductsSince (0, [&] (const juce::XmlElement& p)
                                            { return collect (p) && seen.size() < 3; }),
               ServerOutcome::cancelled);
    EXPECT_EQ (seen.size(), 3u);
}
} // namespace

namespace
{
TEST (ProductShopAddress, IsAnInstallationSettingThatTheLocalSelectionPointsAtTheStandIn)
{
    SonivaultApi::ServiceAddresses local;
    ASSERT_TRUE (SonivaultApi::getServiceAddresses (3, local));

    // The hosted selections share one shop, which stays off the network until it is filled in.
    for (int selection : {0, 1, 2})
        EXPECT_TRUE (SonivaultApi::getProductShopAddress (selection).toString (false).endsWith (".invalid"))
            << selection;

    EXPECT_EQ (SonivaultApi::getProductShopAddress (3).toString (false), local.webAddress.toString (false));

    SonivaultApi::setProductShopAddress (SvURL ("https://shop.example.test"));
    EXPECT_EQ (SonivaultApi::getProductShopAddress (0).toString (false), "https://shop.example.test");
    EXPECT_EQ (SonivaultApi::getProductShopAddress (3).toString (false), "https://shop.example.test");

    SonivaultApi::setProductShopAddress ({});
    EXPECT_EQ (SonivaultApi::getProductShopAddress (3).toString (false), local.webAddress.toString (false));
}
} // namespace
