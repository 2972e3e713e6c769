// The stand-in service's product listings, as a product's content page downloads them into a
// database of its own, the demo account's public collection that holds items of its own, and
// the fault switches on these routes.

#include "api/api_test_server.h"

#include <database/cloud_item.h>
#include <database/cloud_item_lite.h>
#include <database/local_sample_database.h>
#include <devserver/demo_catalogue.h>
#include <httplib.h>
#include <sync/cloud_item_inbound_synchroniser.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace standin_product_content
{
// Compared in its dashed form in the listings test, where the instrument pack's own items must
// carry it and the other listed items must not. The client test looks for it again among the tags
// read back from the database.
const juce::Uuid instrumentTag ("3ad1b8df-d05b-4193-88ff-c5c14722f269");
const juce::Uuid sharedCollection ("c2a95f38-7e16-4b0d-9c43-8f5e21a6d047");
constexpr int instrumentProduct = 140;

/** A stand-in with a demo account ("demo") and extra generated items in every product listing,
    spoken to directly over HTTPS.
*/
class StandInProductContentTest : public ::testing::Test
{
protected:
    // Starts the server before signing in, because signIn() asks the running server for its port.
    // A fatal failure here makes the test framework skip the test body, so no test runs without a
    // server.
    void SetUp() override
    {
        auto options = svtest::makeDevServerOptions (svapitest::getAuthority(), log);
        options.dataFolder = state / "state";
        options.users = {{"demo", "demo-password"}};
        options.demoAccounts = {"demo"};
        options.controlSecret = svapitest::controlSecret;
        // Adds seven items to each listing, so the listings counted below hold 20 + 7 = 27 or 12 +
        // 7 = 19 items.
        options.extraProductItems = extraItems;
        std::string error;
        ASSERT_TRUE (server.start (options, error)) << error;
        token = signIn();
    }

    // Builds a new client per request. The port is a parameter because sign-in and the catalogue
    // use server.port() while the API and control routes use server.apiPort(). Verification stays
    // on and is given the test authority's certificate, so a server certificate that authority did
    // not issue fails the request.
    std::unique_ptr<httplib::SSLClient> client (int port) const
    {
        auto result = std::make_unique<httplib::SSLClient> ("127.0.0.1", port);
        result->set_ca_cert_path (svapitest::getAuthority().ca.getFullPathName().toRawUTF8());
        result->enable_server_certificate_verification (true);
        result->set_connection_timeout (10);
        result->set_read_timeout (20);
        return result;
    }

    // Reports a failure with EXPECT, since ASSERT cannot be used in a function that returns a
    // value. Without an answer the token is empty, and later requests go out with a header that
    // names no token.
    httplib::Headers signIn()
    {
        auto res = client (server.port())
                       ->Post ("/oauth/token", "grant_type=password&username=demo&password=demo-password",
                               "application/x-www-form-urlencoded");
        EXPECT_TRUE (res && res->status == 200);
        const auto access =
            res ? juce::JSON::parse (juce::String (res->body))["access_token"].toString() : juce::String();
        return {{"Authorization", "Token " + access.toStdString()}};
    }

    // A status of 0 means that no HTTP answer came at all; xml stays null then, and also when the
    // body is not well-formed XML.
    struct Answer
    {
        int status = 0;
        std::unique_ptr<juce::XmlElement> xml;
    };

    Answer get (const std::string& path)
    {
        Answer answer;

        if (auto res = client (server.apiPort())->Get (path, token))
        {
            answer.status = res->status;
            answer.xml = juce::parseXML (juce::String::fromUTF8 (res->body.data(), (int)res->body.size()));
        }

        return answer;
    }

    // Control routes are opened by the secret header, not by the user's token. A failed assertion
    // leaves this helper only; the calling test goes on.
    void setFault (const std::string& json)
    {
        auto res = client (server.apiPort())
                       ->Post ("/_control/fault", {{"X-Control-Secret", svapitest::controlSecret}}, json,
                               "application/json");
        ASSERT_TRUE (res && res->status == 200) << json;
    }

    /** Every item of a product's listing over all its pages, in order. */
    std::vector<const juce::XmlElement*> allItems (int productId, int perPage, int& pagesSeen)
    {
        // Points into the page documents moved to kept, so the result is valid for as long as the
        // fixture is.
        std::vector<const juce::XmlElement*> items;
        pagesSeen = 0;

        // Stops after 49 pages at the latest, should the service never report a last one.
        for (int page = 1; page < 50; ++page)
        {
            auto answer = get ("/api/products/" + std::to_string (productId) + ".xml?page=" + std::to_string (page) +
                               "&per_page=" + std::to_string (perPage));

            if (answer.status != 200 || answer.xml == nullptr)
                break;

            ++pagesSeen;
            auto* meta = answer.xml->getChildByName ("paging_meta");
            EXPECT_NE (meta, nullptr);

            for (auto* item : answer.xml->getChildWithTagNameIterator ("cloud_item"))
                items.push_back (item);

            // The page's children are its items plus two others, the paging data and this total: a
            // page of 8 items has 10 children and must report 8.
            EXPECT_EQ (answer.xml->getChildElementAllSubText ("total_items_on_page", {}).getIntValue(),
                       answer.xml->getNumChildElements() - 2);
            // Moving the pointer hands over ownership and leaves the elements where they are, so
            // meta and the collected items stay valid, and meta is read just below.
            kept.push_back (std::move (answer.xml));

            if (meta == nullptr || page >= meta->getChildElementAllSubText ("pages_count", {}).getIntValue())
                break;
        }

        return items;
    }

    /** A form POST on the API port with the user's token. */
    Answer post (const std::string& path, const std::string& form)
    {
        Answer answer;

        if (auto res = client (server.apiPort())->Post (path, token, form, "application/x-www-form-urlencoded"))
        {
            answer.status = res->status;
            answer.xml = juce::parseXML (juce::String::fromUTF8 (res->body.data(), (int)res->body.size()));
        }

        return answer;
    }

    void setPoints (int balance)
    {
        auto res = client (server.apiPort())
                       ->Post ("/_control/points", {{"X-Control-Secret", svapitest::controlSecret}},
                               R"({"user": "demo", "points_balance": )" + std::to_string (balance) + "}",
                               "application/json");
        ASSERT_TRUE (res && res->status == 200);
    }

    /** An item record's attribute of that name, empty when it has none. */
    static juce::String attributeOf (const juce::XmlElement& item, const char* name)
    {
        // Attributes are child elements with a name attribute and the value as text. The first
        // match wins, and a missing list, a missing name and an empty value look the same to the
        // caller.
        if (auto* list = item.getChildByName ("attributes"))
            for (auto* attribute : list->getChildWithTagNameIterator ("attribute"))
                if (attribute->getStringAttribute ("name") == name)
                    return attribute->getAllSubText();

        return {};
    }

    // Collects into a set, so order and repeats in the record do not matter; an item without a tag
    // list gives an empty set.
    static std::set<juce::String> tagsOf (const juce::XmlElement& item)
    {
        std::set<juce::String> tags;

        if (auto* list = item.getChildByName ("tags"))
            for (auto* tag : list->getChildIterator())
                tags.insert (tag->getChildElementAllSubText ("uuid", {}));

        return tags;
    }

    static constexpr int extraItems = 7;
    // Members are destroyed in reverse order, so the server goes before the log and the folder it
    // was given.
    svtest::TempFolder state;
    svtest::DevServerLog log;
    DevServer server;
    httplib::Headers token;
    // Owns the pages that allItems() returned pointers into; nothing is removed before the fixture
    // ends.
    std::vector<std::unique_ptr<juce::XmlElement>> kept;
};

//==============================================================================
TEST_F (StandInProductContentTest, EachProductListsItsPacksItemsPageByPage)
{
    // Product 104 sells two demo catalogue packs; 116 sells none and gets a pack of its own; the
    // instrument pack's items carry the instrument content tag.
    const struct
    {
        int productId;
        int ownItems;
        const char* firstName;
        bool instrument;
    } cases[] = {
        {104, 20, "Harbour House", false},
        {101, 20, "Dusty Hip Hop", false},
        {116, 12, "Orchestral Ostinatos 01", false},
        {instrumentProduct, 12, "Granular Piano 01", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.productId);
        int pages = 0;
        const auto items = allItems (c.productId, 8, pages);
        const int total = c.ownItems + extraItems;
        // Fatal, because the loop below indexes up to total, and front() and back() need an item.
        ASSERT_EQ ((int)items.size(), total);
        // Rounds up for pages of 8; the 7 is one less than the page size and not the number of
        // extra items. 27 items give 34 / 8 = 4 pages, 19 give 26 / 8 = 3.
        EXPECT_EQ (pages, (total + 7) / 8);

        std::set<juce::String> uuids;

        for (int i = 0; i < total; ++i)
        {
            const auto& item = *items[(size_t)i];
            uuids.insert (item.getChildElementAllSubText ("uuid", {}));
            EXPECT_EQ (item.getChildElementAllSubText ("parent_uuid", {}), "00000000-7001-0000-f17e-88123cbdb46b");
            // The extra items follow the pack's own and carry no instrument tag: for product 140,
            // indexes 0 to 11 expect 1 and 12 to 18 expect 0.
            EXPECT_EQ (tagsOf (item).count (instrumentTag.toDashedString()), c.instrument && i < c.ownItems ? 1u : 0u)
                << i;

            // Every item sounds like a catalogue item: its hash names a generated preview.
            const auto sha = item.getChildByName ("cloud_data")->getChildElementAllSubText ("fingerprint", {});
            EXPECT_NE (DemoCatalogue::findBySha (sha), nullptr) << i;
        }

        // An item served on two pages would collapse in the set and make it smaller than total.
        EXPECT_EQ ((int)uuids.size(), total) << "no item twice";
        EXPECT_TRUE (items.front()->getChildElementAllSubText ("name", {}).startsWith (c.firstName));
        EXPECT_TRUE (items.back()->getChildElementAllSubText ("name", {}).contains ("Extra"));
    }

    // The demo catalogue's own items are the first ones, in catalogue order.
    int pages = 0;
    const auto items = allItems (104, 100, pages);
    EXPECT_EQ (pages, 1);
    ASSERT_GE (items.size(), 20u);
    EXPECT_EQ (items[0]->getChildElementAllSubText ("uuid", {}), DemoCatalogue::items()[0].uuid);
    EXPECT_EQ (items[19]->getChildElementAllSubText ("uuid", {}), DemoCatalogue::items()[19].uuid);
}

TEST_F (StandInProductContentTest, ListedLoopsAreSoldAloneAtATenthOfThePacksPriceAndOneShotsOnlyWithIt)
{
    // 104 sells demo catalogue packs, 116 and the instrument pack sell packs of their own, 103
    // is a free pack.
    const struct
    {
        int productId;
        int points, packPoints;
    } cases[] = {{104, 15, 150}, {116, 13, 130}, {instrumentProduct, 10, 100}, {103, 0, 0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.productId);
        int pages = 0;
        const auto items = allItems (c.productId, 100, pages);
        ASSERT_FALSE (items.empty());
        int alone = 0, packOnly = 0;

        for (const auto* item : items)
        {
            // A loop has a tempo; a one-shot has none.
            const auto loop = item->getChildElementAllSubText ("bpm", {}).isNotEmpty();
            const auto flags = item->getChildElementAllSubText ("flags", "0").getLargeIntValue();
            EXPECT_EQ ((flags & 32) != 0, loop) << "purchasable alone";
            EXPECT_EQ (attributeOf (*item, "points"), juce::String (loop ? c.points : c.packPoints));
            EXPECT_EQ (attributeOf (*item, "product_id"), juce::String (c.productId));
            // The conditional picks which counter to raise. Both must end above zero, or one of
            // the two kinds would have gone unchecked for this product.
            ++(loop ? alone : packOnly);
        }

        EXPECT_GT (alone, 0);
        EXPECT_GT (packOnly, 0);
    }
}

TEST_F (StandInProductContentTest, AListedItemIsSoldAloneAndLowersItsPacksPrice)
{
    int pages = 0;
    std::vector<std::string> soldAlone, packOnly;

    // Splits the items by flag 32. The elements belong to kept, so they outlast the temporary
    // vector.
    for (const auto* item : allItems (116, 100, pages))
        ((item->getChildElementAllSubText ("flags", "0").getIntValue() & 32) != 0 ? soldAlone : packOnly)
            .push_back (item->getChildElementAllSubText ("uuid", {}).toStdString());

    ASSERT_GE (soldAlone.size(), 2u);
    ASSERT_FALSE (packOnly.empty());
    const auto first = soldAlone[0], second = soldAlone[1];
    // Asks the service anew at each call, since the price depends on what the user has bought by
    // then. -1 stands for an answer that was not XML and cannot be taken for a price.
    const auto packPrice = [this]
    {
        auto answer = get ("/api/products/price.xml?product_id=116");
        return answer.xml != nullptr ? answer.xml->getChildElementAllSubText ("priceNowForUser", {}).getIntValue()
                                     : -1;
    };
    ASSERT_EQ (packPrice(), 130);

    // 13 points buy one item: the answer names it with its price; a second one is refused.
    setPoints (13);
    // The form key is the percent-encoded cloud_item[uuid][], the array form that takes item
    // uuids. The purchase brings the balance from 13 to 0.
    auto bought = post ("/api/shop/buy.xml", "cloud_item%5Buuid%5D%5B%5D=" + first);
    ASSERT_EQ (bought.status, 200);
    ASSERT_NE (bought.xml, nullptr);
    ASSERT_EQ (bought.xml->getNumChildElements(), 1);
    const auto& record = *bought.xml->getChildElement (0);
    EXPECT_EQ (record.getChildElementAllSubText ("uuid", {}).toStdString(), first);
    EXPECT_EQ (attributeOf (record, "points"), "13");
    EXPECT_NE (record.getChildByName ("cloud_data")->getChildElementAllSubText ("fingerprint", {}), "");

    EXPECT_EQ (post ("/api/shop/buy.xml", "cloud_item%5Buuid%5D%5B%5D=" + second).status, 402);
    EXPECT_EQ (post ("/api/shop/buy.xml", "cloud_item%5Buuid%5D%5B%5D=" + first).status, 200)
        << "an item already owned costs nothing again";
    EXPECT_EQ (packPrice(), 130 - 13) << "what the item cost is taken off the pack";
    EXPECT_EQ (post ("/api/shop/buy.xml", "cloud_item%5Buuid%5D%5B%5D=5e7c0a12-0116-4000-8000-000000009999").status,
               404);

    // An item sold only with its pack is refused, whatever the balance.
    setPoints (1000);
    // 1000 points rule out the balance as the cause, so 422 has to come from the item being sold
    // with its pack only. The refused purchase leaves the pack's price at 117.
    EXPECT_EQ (post ("/api/shop/buy.xml", "cloud_item%5Buuid%5D%5B%5D=" + packOnly[0]).status, 422);
    EXPECT_EQ (packPrice(), 130 - 13);
}

TEST_F (StandInProductContentTest, UnknownAndDeletedProductsAndMissingTokensAreRefused)
{
    EXPECT_EQ (get ("/api/products/999.xml").status, 404);
    EXPECT_EQ (get ("/api/products/105.xml").status, 404) << "withdrawn from the shop";

    auto res = client (server.apiPort())->Get ("/api/products/104.xml");
    ASSERT_TRUE (res);
    EXPECT_EQ (res->status, 401);

    // The fault switches apply: one failed answer, then the listing again.
    setFault (R"({"path": "/api/products/104.xml", "kind": "status", "status": 503, "body": "busy", "count": 1})");
    EXPECT_EQ (get ("/api/products/104.xml").status, 503);
    EXPECT_EQ (get ("/api/products/104.xml").status, 200);
}

TEST_F (StandInProductContentTest, TheInstrumentPackIsMarkedInTheCatalogue)
{
    auto res = client (server.port())->Get ("/cloud/products.xml.gz");
    ASSERT_TRUE (res && res->status == 200);

    // Reads the body in place without copying it, so res has to outlive both streams.
    juce::MemoryInputStream zipped (res->body.data(), res->body.size(), false);
    // Does not take ownership of zipped, which is on the stack. The format argument makes it
    // expect a gzip header rather than a zlib one.
    juce::GZIPDecompressorInputStream unzipped (&zipped, false, juce::GZIPDecompressorInputStream::gzipFormat);
    const auto catalogue = juce::parseXML (unzipped.readEntireStreamAsString());
    ASSERT_NE (catalogue, nullptr);

    std::map<int, juce::String> contentTypes;

    // Products without content types are left out of the map; reading one of them later gives an
    // empty string, which fails the comparison instead of crashing.
    for (auto* product : catalogue->getChildWithTagNameIterator ("product"))
        if (auto* types = product->getChildByName ("content_types"))
            contentTypes[product->getChildElementAllSubText ("id", {}).getIntValue()] = types->getAllSubText();

    EXPECT_EQ (contentTypes[instrumentProduct], "Sonivault Ravu");
    EXPECT_EQ (contentTypes[104], "loops");
}

// Tells the account's own items by flag 256 and counts the others as the store's. The counts cover
// one page of up to 200 items.
TEST_F (StandInProductContentTest, TheDemoAccountsPublicCollectionHoldsItsOwnItems)
{
    auto answer = get ("/api/collections/" + sharedCollection.toDashedString().toStdString() +
                       "/items.xml?since=0&page=1&per_page=200");
    ASSERT_EQ (answer.status, 200);
    ASSERT_NE (answer.xml, nullptr);

    int own = 0, store = 0;

    for (auto* item : answer.xml->getChildWithTagNameIterator ("cloud_item"))
    {
        const auto flags = item->getChildElementAllSubText ("flags", "0").getLargeIntValue();
        ((flags & 256) != 0 ? own : store)++;
    }

    EXPECT_EQ (own, 2);
    EXPECT_GT (store, 0);

    // The collection is shared.
    auto list = get ("/api/collections.xml?since=-1&page=1&per_page=100");
    ASSERT_NE (list.xml, nullptr);
    // The access check sits inside the loop, so without this flag a list lacking the collection
    // would pass.
    bool found = false;

    for (auto* c : list.xml->getChildWithTagNameIterator ("collection"))
        if (c->getChildElementAllSubText ("uuid", {}) == sharedCollection.toDashedString())
        {
            found = true;
            EXPECT_EQ (c->getChildElementAllSubText ("acl", {}), "public");
        }

    EXPECT_TRUE (found);
}

//==============================================================================
/** The listing as the application reads it: the product download of the inbound sync into a
    page's own database.
*/
TEST (StandInProductContentClientTest, AProductDownloadFillsAnEmptyDatabaseWithThePacksItems)
{
    // Uses a signed-in client with its own server instead of the fixture, so the extra items set
    // up there are not in the count below.
    svapitest::SignedInClient client;
    ASSERT_TRUE (client.signIn());

    LocalSampleDatabase database (juce::File(), juce::File(), nullptr, false, nullptr, nullptr);
    ASSERT_EQ (database.getItemCount(), 1) << "its root only";

    CloudItemInboundSynchroniser::Services services;
    services.database = &database;
    services.api = client.api.get();
    services.timestampFolder = client.server.data / "timestamps";
    services.timestampFolder.createDirectory();
    CloudItemInboundSynchroniser sync (services);

    EXPECT_EQ (sync.syncProductOrCollectionContent (ProductOrCollectionId::forProduct (instrumentProduct)), 0);
    // The root plus the pack's 12 items: 13.
    EXPECT_EQ (database.getItemCount(), 1 + 12);
    EXPECT_EQ (database.getRoot().getAttribute ("product_id"), juce::String (instrumentProduct));

    // Each item keeps its tags: the instrument pack's all carry the instrument content tag.
    const auto first = CloudItem::forUuid (database, juce::Uuid ("5e7c0a12-0140-4000-8000-000000000001"));
    ASSERT_TRUE (first.isValid());
    const auto tags = first.getTagUuids();
    EXPECT_NE (std::find (tags.begin(), tags.end(), instrumentTag), tags.end());

    // And its price: a loop, purchasable on its own, at a tenth of the pack's 100 points; the
    // third, a one-shot, is sold only with the pack and has no price of its own.
    EXPECT_TRUE (first.isPurchasable());
    EXPECT_EQ (CloudItem::collectInfo (first).points, 10);
    const auto third = CloudItem::forUuid (database, juce::Uuid ("5e7c0a12-0140-4000-8000-000000000003"));
    ASSERT_TRUE (third.isValid());
    EXPECT_FALSE (third.isPurchasable());
    // -1 stands for no price of its own, although the listed record of such an item names the
    // pack's 100 points.
    EXPECT_EQ (CloudItem::collectInfo (third).points, -1);
}
} // namespace standin_product_content
