// A picture of every kind of store tile, with the covers, banners, label logo, collection cover and
// author picture that the stand-in service draws (test-output/store_tiles.png), checked at pixels
// whose colour only the right part can give.

#include <api/api_test_server.h>

#include <common/sv_dev_server_log.h>
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <devserver/sv_dev_server.h>
#include <store/sv_banner_tiles.h>
#include <store/sv_store_tiles.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_remote_image.h>
#include <zel/zel_data_folders.h>

#include <gtest/gtest.h>

namespace
{
/** Every remote image inside the component, recursively. */
void collectRemoteImages (juce::Component& component, std::vector<BackgroundLoadingRemoteImage*>& found)
{
    if (auto* image = dynamic_cast<BackgroundLoadingRemoteImage*> (&component))
        found.push_back (image);

    for (auto* child : component.getChildren())
        collectRemoteImages (*child, found);
}
} // namespace

TEST (StoreTilesPicture, EveryTileKindWithTheImagesTheStandInServes)
{
    const auto icons = zel::getAssetsFolder().getChildFile ("icons");

    if (!icons.isDirectory())
        svtest::getRepositoryAssetsFolder().getChildFile ("icons").copyDirectoryTo (icons);

    const auto cacheFolder = zel::getUserAppDataFolder().getChildFile ("image_cache");
    cacheFolder.deleteRecursively();

    svtest::DevServerLog serverLog;
    const auto& authority = svapitest::getAuthority();
    ASSERT_TRUE (authority.made);
    auto options = svtest::makeDevServerOptions (authority, serverLog);
    options.demoAccounts = {"demo"}; // seeds the other authors' collections, with their covers
    options.users = {{"demo", "demo"}};
    DevServer server;
    std::string error;
    ASSERT_TRUE (server.start (options, error)) << error;

    const auto site = "https://127.0.0.1:" + juce::String (server.port());
    const auto api = "https://127.0.0.1:" + juce::String (server.apiPort());

    SvPageLinkableItem pack;
    pack.productId = 101;
    pack.title = "Dusty Tape Drums";
    pack.subtitle = "Harbour Lane Audio";
    pack.link = "sonivault://product/101";
    pack.secondaryLink = "sonivault://page/label/7";
    pack.demoLink = "https://127.0.0.1/demo/101.mp3";
    pack.coverImage = site + "/images/products/101.png";
    pack.coverImageBig = site + "/images/products/101-big.png";
    pack.bannerImage = site + "/images/products/101-banner.png";

    auto otherPack = pack;
    otherPack.productId = 104;
    otherPack.title = "Low Orbit Bass";
    otherPack.subtitle = "Copperfield Sounds";
    otherPack.coverImageBig = site + "/images/products/104-big.png";
    otherPack.bannerImage = site + "/images/products/104-banner.png";

    SvPageLinkableItem label;
    label.title = "Harbour Lane Audio";
    label.image = site + "/images/labels/harbour_lane_audio.png";

    SvPageLinkableItem collection;
    collection.collectionId = juce::Uuid ("c011ec70-0000-4000-8000-000000000001");
    collection.title = "Dusty House Essentials";
    collection.author = "guest_curator";
    collection.subtitle =
        "Hand-picked House sounds and loops for the first hour of the night, chosen from every "
        "pack of the shop and ordered by tempo. More to come.";
    collection.coverImage = api + "/api/collections/c011ec70-0000-4000-8000-000000000001/image.jpg";
    collection.authorImage = api + "/api/collection_authors/guest_curator/picture.png";

    AppServices services;
    ProductCoverTileFactory covers (services);
    ProductMainBannerTileFactory mainBanners (services);
    ProductMiniBannerTileFactory miniBanners (services);
    DescriptiveCollectionTileFactory cards (services);
    CarouselTileFactory plain;

    struct Placed
    {
        std::unique_ptr<juce::Component> tile;
        juce::Point<int> at;
    };

    std::vector<Placed> tiles;
    tiles.push_back ({covers.createTile (pack), {10, 10}});
    tiles.push_back ({covers.createLargeTile (otherPack), {264, 10}});
    tiles.push_back ({mainBanners.createTile (pack), {576, 10}});
    tiles.push_back ({miniBanners.createTile (otherPack), {576, 336}});
    tiles.push_back ({plain.createTile (label), {892, 336}});
    tiles.push_back ({cards.createTile (collection), {1086, 10}});
    tiles.push_back ({std::make_unique<CleanCollectionTile> (services, collection, false, [] {}), {10, 330}});
    tiles.push_back (
        {std::make_unique<CleanCollectionTile> (services, collection, true, [] {}), {1086, 336}});
    tiles[6].tile->setSize (238, 270);
    tiles[7].tile->setSize (260, 330);

    struct Canvas : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xfff2f2f2)); }
    } canvas;

    canvas.setSize (1356, 676);

    for (auto& placed : tiles)
    {
        canvas.addAndMakeVisible (*placed.tile);
        placed.tile->setTopLeftPosition (placed.at);
    }

    // The demo buttons as the pointer shows them, on the first cover and on the main banner.
    auto& cover = dynamic_cast<CoverTile&> (*tiles[0].tile);
    auto& banner = dynamic_cast<ProductMainBannerTile&> (*tiles[2].tile);
    cover.getDemoButtons().setVisible (true);
    banner.getDemoButtons().setVisible (true);

    std::vector<BackgroundLoadingRemoteImage*> images;
    collectRemoteImages (canvas, images);
    ASSERT_EQ (images.size(), 9u);

    const auto allLoaded = [&images]
    {
        for (auto* image : images)
            if (image->getDrawable() == nullptr)
                return false;

        return true;
    };

    EXPECT_TRUE (svtest::pumpMessagesUntil (allLoaded, 30000)) << "an image did not arrive";
    svtest::pumpMessagesFor (200); // the scaled copies are drawn

    const auto picture = canvas.createComponentSnapshot (canvas.getLocalBounds(), true, 1.0f);
    const auto outputFolder = svtest::getTestOutputFolder();
    outputFolder.createDirectory();
    const auto file = outputFolder.getChildFile ("store_tiles.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }

    const auto at = [&picture] (juce::Point<int> p) { return picture.getPixelAt (p.x, p.y); };
    const auto inTile = [&tiles] (size_t index, int x, int y)
    { return tiles[index].at + juce::Point<int> (x, y); };

    // The served covers and banners are saturated gradients; the default cover is grey.
    for (const auto& [name, point] : {std::pair{"cover", inTile (0, 20, 20)},
                                      {"large cover", inTile (1, 20, 20)},
                                      {"main banner", inTile (2, 20, 20)},
                                      {"mini banner", inTile (3, 20, 20)},
                                      {"collection card cover", inTile (5, 60, 10)},
                                      {"collection tile cover", inTile (6, 20, 20)}})
        EXPECT_GT (at (point).getSaturation(), 0.3f) << name << " " << at (point).toDisplayString (true);

    // The demo button on the banner: its image box 494 x 247 gives 106 x 59; the play square has
    // the badge colour at its square left edge, the information square its own colour.
    ASSERT_EQ (banner.getDemoButtons().getBounds(), juce::Rectangle<int> (194, 94, 106, 59));
    EXPECT_EQ (at (inTile (2, 194 + 59 + 1, 94 + 6 + 23)), SvColours::searchBadgeBg);
    EXPECT_EQ (at (inTile (2, 194 + 8, 94 + 8)), SvColours::demoInfoBg);

    // The plain tile's red outline, with the label's logo (white behind its mark) inside.
    EXPECT_EQ (at (inTile (4, 1, 100)), juce::Colour (0xffff0000));
    EXPECT_EQ (at (inTile (4, 8, 40)), juce::Colours::white);

    // The collection card fills its bottom 260 pixels, below the overhanging cover.
    EXPECT_EQ (at (inTile (5, 4, 300)), SvColours::homePageCollectionBg);
    EXPECT_EQ (at (inTile (5, 4, 40)), juce::Colour (0xfff2f2f2));

    // The author's picture sits on the cover's lower edge, in the author's colour.
    EXPECT_GT (at (inTile (5, 130, 160)).getSaturation(), 0.2f);

    // The texts are drawn: some pixel of each box differs from the background.
    const auto hasInk = [&picture] (juce::Rectangle<int> box)
    {
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                if (picture.getPixelAt (x, y) != juce::Colour (0xfff2f2f2))
                    return true;

        return false;
    };

    EXPECT_TRUE (hasInk (cover.getTitle().getBounds() + tiles[0].at));
    EXPECT_TRUE (hasInk (banner.getTitle().getBounds() + tiles[2].at));
    EXPECT_TRUE (
        hasInk (dynamic_cast<CleanCollectionTile&> (*tiles[7].tile).getLayout().title + tiles[7].at));
    EXPECT_TRUE (
        hasInk (dynamic_cast<CleanCollectionTile&> (*tiles[7].tile).getLayout().description + tiles[7].at));
    EXPECT_FALSE (hasInk ({tiles[1].at.x, tiles[1].at.y + 350, 296, 200})) << "below the large cover's lines";

    tiles.clear();
    server.stop();
    cacheFolder.deleteRecursively();
}
