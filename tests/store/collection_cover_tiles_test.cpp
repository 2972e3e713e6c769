// The covers of collections in the store's tiles and content pages, against the stand-in service
// with a signed-in client: a private cover answers only a request with the user's authorization,
// a public one any request, and a cover the service does not have leaves the default cover.

#include <api/api_test_server.h>

#include <api/product_information_database.h>
#include <common/sv_message_pump.h>
#include <store/sv_banner_tiles.h>
#include <store/sv_page_linkable_item.h>
#include <store/sv_product_images.h>
#include <store/sv_store_tiles.h>
#include <ui/sv_remote_image.h>

#include <gtest/gtest.h>

namespace
{
// Demo collections of other authors that the stand-in lists to every signed-in user: the sixth
// hands out its cover only through a link (private_image_url), the first as a public address.
const juce::Uuid privateCoverCollection ("c011ec70-0000-4000-8000-000000000006");
const juce::Uuid publicCoverCollection ("c011ec70-0000-4000-8000-000000000001");

BackgroundLoadingRemoteImage* findRemoteImage (juce::Component& component)
{
    if (auto* image = dynamic_cast<BackgroundLoadingRemoteImage*> (&component))
        return image;

    for (auto* child : component.getChildren())
        if (auto* image = findRemoteImage (*child))
            return image;

    return nullptr;
}

class CollectionCoverTilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (client.signIn());
        services.api = client.api.get();
        services.messageBus = &client.bus;

        std::vector<SvCollectionRow> found;
        int total = 0;
        ASSERT_EQ (client.api->searchCollections (found, &total, nullptr, 1, 100, {}, juce::Uuid::null(), 0,
                                                  0, false),
                   ServerOutcome::success);

        for (const auto& row : found)
            rows[row.id.toDashedString()] = row;

        ASSERT_EQ (rows.count (privateCoverCollection.toDashedString()), 1u);
        ASSERT_EQ (rows.count (publicCoverCollection.toDashedString()), 1u);
    }

    /** The row the search gave for a collection, its cover address checked and not yet cached. */
    SvCollectionRow rowOf (const juce::Uuid& id)
    {
        auto row = rows.at (id.toDashedString());
        const auto address = row.imageUrl.get();
        EXPECT_TRUE (address.startsWith (client.server.apiBase() + "/api/collections/")) << address;
        getCachedImageFileForUrl (SvURL (address)).deleteFile();
        return row;
    }

    /** Pumps messages until the image has finished loading; the file it shows then, if any. */
    static juce::File loaded (BackgroundLoadingRemoteImage& image)
    {
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&image] { return !image.isRefreshing(); }));
        return image.getShownFile();
    }

    /** The cover requests of the collection in the stand-in's log that got this status. */
    int coverRequests (const juce::Uuid& id, int status) const
    {
        const auto path = "/api/collections/" + id.toDashedString() + "/image.jpg";
        return client.server.countRequests (path.toStdString(), status);
    }

    // A demo account makes the stand-in seed the other authors' collections.
    svapitest::SignedInClient client{{}, {svapitest::user}};
    AppServices services;
    std::map<juce::String, SvCollectionRow> rows;
};
} // namespace

//==============================================================================
TEST_F (CollectionCoverTilesTest, EveryCollectionTileShowsItsCoverWhetherPrivateOrPublic)
{
    using MakeTile =
        std::function<std::unique_ptr<juce::Component> (const AppServices&, const SvPageLinkableItem&)>;

    const std::vector<std::pair<const char*, MakeTile>> tiles{
        {"collection search tile", [] (const AppServices& s, const SvPageLinkableItem& item)
         { return std::make_unique<CleanCollectionTile> (s, item, false, [] {}); }},
        {"descriptive collection tile", [] (const AppServices& s, const SvPageLinkableItem& item)
         { return std::make_unique<DescriptiveCollectionTile> (s, item); }},
        {"cover tile", [] (const AppServices& s, const SvPageLinkableItem& item)
         { return std::make_unique<CoverTile> (s, item); }},
    };

    for (const auto& [kind, makeTile] : tiles)
    {
        for (const auto& id : {privateCoverCollection, publicCoverCollection})
        {
            SCOPED_TRACE (juce::String (kind) + " of " + id.toDashedString());
            const auto row = rowOf (id);
            const auto accepted = coverRequests (id, 200);

            auto tile = makeTile (services, SvPageLinkableItem::fromCollection (row));
            auto* image = findRemoteImage (*tile);
            ASSERT_NE (image, nullptr);
            EXPECT_EQ (image->getSourceUrl().toString (true), row.imageUrl.get());

            const auto shown = loaded (*image);
            EXPECT_TRUE (shown.existsAsFile());
            EXPECT_TRUE (juce::ImageFileFormat::loadFrom (shown).isValid());
            EXPECT_EQ (coverRequests (id, 200), accepted + 1);
        }
    }

    // The stand-in refuses a private cover without the user's authorization: none was asked so.
    EXPECT_EQ (coverRequests (privateCoverCollection, 401), 0);
}

TEST_F (CollectionCoverTilesTest, AStoreRecordShowsAPrivateCoverThroughTheCatalogueClient)
{
    ProductInformationDatabase database (*client.api, client.bus);
    const auto row = rowOf (privateCoverCollection);

    AdvancedProductDatabase::Record record;
    record.collectionId = row.id;
    record.imageUrl = row.imageUrl.get();

    auto cover = ProductImages::createCoverImage (record, database);
    auto* image = dynamic_cast<BackgroundLoadingRemoteImage*> (cover.get());
    ASSERT_NE (image, nullptr);
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (loaded (*image)).isValid());
    EXPECT_EQ (coverRequests (privateCoverCollection, 401), 0);
}

TEST_F (CollectionCoverTilesTest, ACoverThatCannotBeFetchedLeavesTheDefaultCoverAndNoFile)
{
    // A cover the service does not have, and an address that is not https: nothing is shown and
    // nothing is cached, whatever the service answers.
    const juce::Uuid unknown ("c011ec70-0000-4000-8000-0000000fffff");

    for (const auto& address :
         {client.server.apiBase() + "/api/collections/" + unknown.toDashedString() + "/image.jpg",
          "http://127.0.0.1:" + juce::String (client.server.server.apiPort()) + "/api/collections/" +
              privateCoverCollection.toDashedString() + "/image.jpg"})
    {
        SCOPED_TRACE (address);
        const SvURL url (address);
        getCachedImageFileForUrl (url).deleteFile();

        SvPageLinkableItem item;
        item.collectionId = unknown;
        item.image = address;

        CleanCollectionTile tile (services, item, false, [] {});
        auto* image = findRemoteImage (tile);
        ASSERT_NE (image, nullptr);

        EXPECT_EQ (loaded (*image), juce::File());
        EXPECT_NE (image->getDefaultCover(), nullptr);
        EXPECT_FALSE (getCachedImageFileForUrl (url).exists());
    }
}
