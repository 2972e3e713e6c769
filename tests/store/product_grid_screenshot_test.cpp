// A picture of the pack grid's catalogue form (test-output/product_grid.png): the header bar over
// the cover tiles of a dozen packs whose covers the stand-in service draws, checked at pixels only
// the right part can give.

#include "store_test_support.h"

#include <api/api_test_server.h>

#include <common/sv_dev_server_log.h>
#include <common/sv_message_pump.h>
#include <devserver/sv_dev_server.h>
#include <store/sv_product_grid_view.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_remote_image.h>
#include <zel/zel_data_folders.h>

#include <gtest/gtest.h>

namespace
{
void collectCoverImages (juce::Component& component, std::vector<BackgroundLoadingRemoteImage*>& found)
{
    if (auto* image = dynamic_cast<BackgroundLoadingRemoteImage*> (&component))
        found.push_back (image);

    for (auto* child : component.getChildren())
        collectCoverImages (*child, found);
}
} // namespace

using ProductGridPicture = storetest::CatalogueFixture;

TEST_F (ProductGridPicture, TheCatalogueFormWithTheCoversTheStandInServes)
{
    for (const auto* folder : {"icons", "product_images"})
        if (!zel::getAssetsFolder().getChildFile (folder).isDirectory())
            svtest::getRepositoryAssetsFolder().getChildFile (folder).copyDirectoryTo (
                zel::getAssetsFolder().getChildFile (folder));

    const auto cacheFolder = zel::getUserAppDataFolder().getChildFile ("image_cache");
    cacheFolder.deleteRecursively();

    svtest::DevServerLog serverLog;
    const auto& authority = svapitest::getAuthority();
    ASSERT_TRUE (authority.made);
    auto options = svtest::makeDevServerOptions (authority, serverLog);
    DevServer server;
    std::string error;
    ASSERT_TRUE (server.start (options, error)) << error;
    const auto site = "https://127.0.0.1:" + juce::String (server.port());

    const char* titles[] = {"Velvet Rooftop House",  "Basement Techno Tools", "Sunday Soul Keys",
                            "Tape Saturated Breaks", "Cloud Drift Pads",      "Desert Caravan Percussion",
                            "Modular Acid Lines",    "Brass Section Hits",    "Lo-Fi Study Beats",
                            "Deep Garage Vocals",    "Orchestral Ostinatos",  "Trap Hi-Hat Rolls"};
    const char* labels[] = {"Harbour Lane Audio", "Copperfield Sounds", "Northlight Samples"};

    for (int i = 0; i < 12; ++i)
    {
        const auto id = 106 + i;
        const auto cover = site + "/images/products/" + juce::String (id);
        put ({id, titles[i], cover + ".png", cover + "-big.png", cover + "-banner.png", labels[i % 3],
              7 + i % 3, "2022-0" + juce::String (1 + i % 9) + "-10T12:00:00"});
    }

    ProductGridView page (services, "", juce::Uuid::null(), 1, 0); // by name, A-Z
    auto& grid = page.getGrid();
    grid.setSize (1100, 960);
    ASSERT_EQ (page.getShownItems().front().title, "Basement Techno Tools");

    std::vector<BackgroundLoadingRemoteImage*> images;
    collectCoverImages (grid, images);
    ASSERT_EQ (images.size(), 12u) << "every pack's tile is in view";

    const auto allLoaded = [&images]
    {
        for (auto* image : images)
            if (image->getDrawable() == nullptr)
                return false;

        return true;
    };

    EXPECT_TRUE (svtest::pumpMessagesUntil (allLoaded, 30000)) << "a cover did not arrive";

    // Each tile in the grid's own pixels, the tile area being drawn scaled.
    const auto tileBounds = [&grid] (int index)
    {
        auto* tile = grid.getTiles().at (index).get();
        return grid.getLocalArea (tile, tile->getLocalBounds());
    };

    // A point inside each tile's cover, which shows the served cover once its scaled copy is
    // drawn: a moment after the cover arrived, longer on a busy machine.
    const auto coverPixel = [&tileBounds] (const juce::Image& snapshot, int index)
    {
        const auto cover = tileBounds (index).withHeight (tileBounds (index).getWidth());
        return snapshot.getPixelAt (cover.getX() + 12, cover.getY() + 12);
    };

    // The served covers are saturated gradients, the default cover grey.
    juce::Image picture;
    svtest::pumpMessagesUntil (
        [&]
        {
            picture = grid.createComponentSnapshot (grid.getLocalBounds(), true, 1.0f);

            for (int index = 0; index < 12; ++index)
                if (coverPixel (picture, index).getSaturation() <= 0.3f)
                    return false;

            return true;
        },
        30000);

    const auto outputFolder = svtest::getTestOutputFolder();
    outputFolder.createDirectory();
    const auto file = outputFolder.getChildFile ("product_grid.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }

    for (int index = 0; index < 12; ++index)
    {
        const auto pixel = coverPixel (picture, index);
        EXPECT_GT (pixel.getSaturation(), 0.3f) << "tile " << index << " " << pixel.toDisplayString (true);
    }

    // Five columns, the tiles in the header's shade below the header.
    EXPECT_EQ (grid.getNumColumns(), 5);
    EXPECT_GE (tileBounds (0).getY(), SearchHeaderComponent::headerHeight);
    EXPECT_EQ (tileBounds (5).getX(), tileBounds (0).getX()) << "the sixth pack starts the second row";

    // The search field's rounded box, right of the placeholder, in its own colour.
    auto& field = page.getFilterBar()->getSearchField();
    const auto fieldBounds = grid.getLocalArea (&field, field.getLocalBounds());
    EXPECT_EQ (
        picture.getPixelAt (fieldBounds.getRight() - fieldBounds.getHeight() - 6, fieldBounds.getY() + 4),
        SvColours::collectionSearchBarBg);

    // Titles are drawn under the covers.
    const auto hasInk = [&picture] (juce::Rectangle<int> box, juce::Colour background)
    {
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                if (picture.getPixelAt (x, y) != background)
                    return true;

        return false;
    };

    const auto firstTile = tileBounds (0);
    const auto belowCover = firstTile.withTrimmedTop (firstTile.getWidth() + 2).withHeight (10);
    EXPECT_TRUE (hasInk (belowCover, picture.getPixelAt (belowCover.getX(), belowCover.getBottom() + 30)));

    images.clear();
    grid.clear();
    server.stop();
    cacheFolder.deleteRecursively();
}
