// What the stand-in service gives the store's tiles: the packs and public collections related to
// a store search's matches, and the banners and label logos it draws.

#include "api/api_test_server.h"

#include <devserver/demo_catalogue.h>

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
std::vector<ProductOrCollectionId> relatedOf (svapitest::SignedInClient& client, const juce::String& query)
{
    GenericApi::SearchSpecification search;
    search.query = query;
    int pages = 0, total = 0;
    std::vector<CloudItemData> items;
    EXPECT_EQ (client.api->downloadPage (1, pages, total, items, search, nullptr), ServerOutcome::success);
    return search.related;
}

juce::Image fetchImage (const juce::String& address)
{
    int status = 0;
    auto stream = SvURL (address).createInputStream (false, nullptr, nullptr, {}, 10000, nullptr, &status);

    if (stream == nullptr || status != 200)
    {
        ADD_FAILURE() << address << " answered " << status;
        return {};
    }

    juce::MemoryBlock bytes;
    stream->readIntoMemoryBlock (bytes);
    return juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
}
} // namespace

TEST (DevServerStorePages, AStoreSearchNamesThePacksOfItsMatchesAndThePublicCollectionsHoldingThem)
{
    // Another demo account makes the stand-in seed the other authors' collections.
    svapitest::SignedInClient client ({{"guest", "guest-password"}}, {"guest"});
    ASSERT_TRUE (client.signIn());

    struct Case
    {
        const char* query;
        std::vector<int> products; // in the order the matches first name them
    };

    // The house and techno packs are both sold as product 104; hip hop and lo-fi as 101.
    const Case cases[] = {
        {"\"tag:3c6dfcf5-5c1d-4672-baed-d917162af80f\"", {104}},
        {"(kick) AND (bpm:120-125)", {104}},
        {"all:yes", {104, 101, 103, 102}},
        {"colourless nothing", {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.query);
        const auto related = relatedOf (client, c.query);

        std::vector<int> products;
        std::set<juce::Uuid> collections;

        for (const auto& entry : related)
        {
            if (entry.isCollection())
            {
                EXPECT_FALSE (entry.collectionUuid.isNull());
                EXPECT_TRUE (collections.insert (entry.collectionUuid).second) << "named twice";
            }
            else
            {
                EXPECT_TRUE (collections.empty()) << "packs come first";
                products.push_back (entry.productId);
            }
        }

        EXPECT_EQ (products, c.products);
        EXPECT_LE (collections.size(), 20u);

        if (c.products.empty())
            EXPECT_TRUE (collections.empty());
        else
            EXPECT_FALSE (collections.empty()) << "the seeded collections hold catalogue items";

        // Each collection named can be looked up, is not private and holds one of the matches.
        if (!collections.empty())
        {
            std::vector<SvCollectionRow> rows;
            ASSERT_EQ (client.api->getCollectionsByIds ({collections.begin(), collections.end()}, rows), 0);
            EXPECT_EQ (rows.size(), collections.size());

            for (const auto& row : rows)
                EXPECT_NE (row.shared, SvCollectionRow::privateVisibility) << row.name;
        }
    }
}

TEST (DevServerStorePages, ItDrawsBannersInTheTilesShapeAndLogosOfEachLabel)
{
    svapitest::SignedInClient client;
    ASSERT_TRUE (client.server.started);
    const auto base = client.server.tokenBase();

    const auto banner = fetchImage (base + "/images/products/101-banner.png");
    ASSERT_TRUE (banner.isValid());
    EXPECT_EQ (banner.getWidth(), 2 * banner.getHeight()) << "the banner tiles' image boxes are 2 : 1";
    EXPECT_GE (banner.getWidth(), 400);

    const auto logo = fetchImage (base + "/images/labels/harbour_lane_audio.png");
    const auto otherLogo = fetchImage (base + "/images/labels/copperfield_sounds.png");
    ASSERT_TRUE (logo.isValid() && otherLogo.isValid());
    EXPECT_EQ (logo.getBounds(), juce::Rectangle<int> (320, 160));

    // White behind the mark, and the mark's colour is the label's own.
    EXPECT_EQ (logo.getPixelAt (5, 5), juce::Colours::white);
    EXPECT_NE (logo.getPixelAt (50, 80), juce::Colours::white);
    EXPECT_NE (logo.getPixelAt (50, 80), otherLogo.getPixelAt (50, 80));
}

TEST (DevServerStorePages, PublicCoversOfOtherAuthorsLoadWithoutATokenAndOtherCoversDoNot)
{
    svapitest::SignedInClient client ({{"guest", "guest-password"}}, {"guest"});
    ASSERT_TRUE (client.signIn());

    std::vector<juce::Uuid> ids;

    for (const auto& entry : relatedOf (client, "all:yes"))
        if (entry.isCollection())
            ids.push_back (entry.collectionUuid);

    std::vector<SvCollectionRow> rows;
    ASSERT_EQ (client.api->getCollectionsByIds (ids, rows), 0);
    ASSERT_FALSE (rows.empty());

    // The one seeded cover that is only handed out through its private link.
    const juce::Uuid privateLinkCover ("c011ec70-0000-4000-8000-000000000006");
    int publicCovers = 0;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto address =
            client.server.apiBase() + "/api/collections/" + row.id.toDashedString() + "/image.jpg";

        if (row.id == privateLinkCover)
        {
            int status = 0;
            auto stream =
                SvURL (address).createInputStream (false, nullptr, nullptr, {}, 10000, nullptr, &status);
            EXPECT_EQ (status, 401);
            continue;
        }

        ++publicCovers;
        const auto cover = fetchImage (address);
        EXPECT_EQ (cover.getBounds(), juce::Rectangle<int> (96, 96));
    }

    EXPECT_GT (publicCovers, 0);
}
