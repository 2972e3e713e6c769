// The search tab's Packs and Collections sub pages of the real program: after a store search,
// each shows tiles of what the stand-in's search names as related, the packs of its catalogue
// and the public collections holding the found items, with the covers the stand-in serves.
// Pictures of both sub pages are kept (search_tab_packs.png, search_tab_collections.png).

#include "app_window_driver.h"

#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace searchtabtilestest
{
using svtest::SignedOutAppTest;

/** From the window's top-left corner: the search box and the sub page buttons below it (the
    header keeps its height for this query). */
const juce::Point<int> tilesSearchBoxOffset{500, 110};
const juce::Point<int> packsButtonOffset{235, 231};
const juce::Point<int> collectionsButtonOffset{325, 231};

class SearchTabTilesEndToEndTest : public SignedOutAppTest
{
protected:
    void SetUp() override
    {
        SignedOutAppTest::SetUp();

        if (HasFatalFailure())
            return;

        // Another demo account makes the service seed the other authors' public collections.
        service.stop();
        ASSERT_TRUE (startService ([] (auto& options) { options.demoAccounts = {"guest"}; }));
    }

    juce::StringArray clickAt (juce::Point<int> offset) const
    {
        return {"mousemove", "--sync", "--window", window, juce::String (offset.x), juce::String (offset.y),
                "click",     "1"};
    }

    /** Writes the picture to the test output folder. */
    static ::testing::AssertionResult writePicture (const juce::String& name, const juce::Image& picture)
    {
        if (!picture.isValid())
            return ::testing::AssertionFailure() << "no picture of the screen";

        const auto output = svtest::getTestOutputFolder();
        output.createDirectory();
        const auto file = output.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream stream (file);

        if (!stream.openedOk() || !juce::PNGImageFormat().writeImageToStream (picture, stream))
            return ::testing::AssertionFailure() << "could not write " << name;

        return ::testing::AssertionSuccess();
    }

    juce::String window;
};
} // namespace searchtabtilestest

using searchtabtilestest::collectionsButtonOffset;
using searchtabtilestest::packsButtonOffset;
using searchtabtilestest::SearchTabTilesEndToEndTest;
using searchtabtilestest::tilesSearchBoxOffset;

TEST_F (SearchTabTilesEndToEndTest, PacksAndCollectionsSubPagesShowTilesOfTheRelatedPacksAndCollections)
{
    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (signInUntilTheWelcomeWindows (*app));
    svtest::pumpMessagesFor (1000);

    window = svtest::findAppWindow (*app);
    ASSERT_TRUE (window.isNotEmpty());
    const auto geometry = svtest::getWindowGeometry (window);

    const auto answeredSearches = [this]
    { return countServiceRequests ("POST /api/cloud_items/search.xml 200"); };
    const auto before = answeredSearches();
    ASSERT_TRUE (svtest::sendUntil (*app, {{"key", "ctrl+shift+t"}}, [&] { return answeredSearches() > before; }))
        << "no store search";
    const auto beforeQuery = answeredSearches();

    // The click waits for the search box to be drawn; sent again, the query replaces what the
    // box holds.
    ASSERT_TRUE (svtest::waitUntilAreaSettles (
        *app, svtest::screenAreaOfWindow (
                  window, {tilesSearchBoxOffset.x - 100, tilesSearchBoxOffset.y - 25, 400, 50})))
        << "no search box showed";
    ASSERT_TRUE (svtest::sendUntil (
        *app, {clickAt (tilesSearchBoxOffset), {"key", "ctrl+a"}, {"type", "kick"}, {"key", "Return"}},
        [&] { return answeredSearches() > beforeQuery; }))
        << "the query never reached the store";

    // The news window of the start comes up over the page; it goes first.
    ASSERT_TRUE (svtest::closeNewsWindowOnceShown (*app)) << "the news window stayed open";
    const auto subPageButtons = svtest::screenAreaOfWindow (
        window, juce::Rectangle<int> (packsButtonOffset, collectionsButtonOffset).expanded (40, 10));
    ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, subPageButtons))
        << "the sub page buttons were not drawn";

    juce::Image packs, collections;

    // The grid below the sub page buttons: the covers are squares of strong colours (the stand-in
    // draws them) over the page's grey background. The default cover a tile shows until its
    // cover has arrived is strongly coloured too, in the default artwork's colour: that is not
    // counted.
    const auto grid = juce::Rectangle<int> (60, 290, 1000, 560) + geometry.getPosition();
    const auto artwork = SvColours::defaultArtworkFg;
    const auto colouredPixels = [&grid, artwork] (const juce::Image& picture)
    {
        const auto farFromArtwork = [artwork] (juce::Colour c)
        {
            return std::abs (c.getRed() - artwork.getRed()) + std::abs (c.getGreen() - artwork.getGreen()) +
                       std::abs (c.getBlue() - artwork.getBlue()) >
                   90;
        };

        int count = 0;

        for (int y = grid.getY(); y < grid.getBottom(); y += 2)
            for (int x = grid.getX(); x < grid.getRight(); x += 2)
                if (const auto c = picture.getPixelAt (x, y);
                    c.getSaturation() > 0.35f && c.getBrightness() > 0.3f && farFromArtwork (c))
                    ++count;

        return count;
    };

    // The packs are the catalogue's (kicks are in every pack: the shop's four live products),
    // each tile loading its big cover from the service.
    // Each tile's request, as the stand-in logs it once answered: other covers of the page may
    // be asked for in between, so the count of all cover requests says nothing of these four.
    const std::array<const char*, 4> packProducts{"101", "102", "103", "104"};
    const auto bigCoverRequests = [&] (const char* product)
    { return countServiceRequests (std::string ("GET /images/products/") + product + "-big.png 200"); };
    const auto anyBigCover = [&]
    {
        return std::any_of (packProducts.begin(), packProducts.end(),
                            [&] (const char* product) { return bigCoverRequests (product) > 0; });
    };
    EXPECT_TRUE (svtest::sendUntil (*app, {clickAt (packsButtonOffset)}, anyBigCover))
        << "\"Packs\" showed no tiles";
    waitFor (*app, [&]
             {
                 return std::all_of (packProducts.begin(), packProducts.end(),
                                     [&] (const char* product) { return bigCoverRequests (product) > 0; });
             });

    for (const auto* product : packProducts)
        EXPECT_GT (bigCoverRequests (product), 0) << product << ": the pack tile did not load its cover";

    // Until the covers are drawn the grid shows the page's background.
    const auto showsCovers = [&] (juce::Image& picture)
    {
        picture = svtest::captureScreen();
        return colouredPixels (picture) > 20000;
    };

    // The picture is kept either way: when the covers never show it tells what the grid showed.
    const auto packsShown = waitFor (*app, [&] { return showsCovers (packs); });
    ASSERT_TRUE (writePicture ("search_tab_packs.png", packs));
    EXPECT_TRUE (packsShown) << "no covers in the packs grid";

    // The collections the search named are looked up once their sub page shows, and each tile
    // loads its cover from the service.
    const auto coversBefore = countServiceRequests ("GET /api/collections/c011ec70");
    ASSERT_TRUE (svtest::sendUntil (
        *app, {clickAt (collectionsButtonOffset)},
        [&] { return countServiceRequests ("GET /api/collections/bulk_show.xml 200") > 0; }))
        << "the collections were never looked up";
    ASSERT_TRUE (waitFor (
        *app, [&] { return countServiceRequests ("GET /api/collections/c011ec70") >= coversBefore + 8; }))
        << "the tiles did not load their covers";
    const auto collectionsShown = waitFor (*app, [&] { return showsCovers (collections); });
    ASSERT_TRUE (writePicture ("search_tab_collections.png", collections));
    EXPECT_TRUE (collectionsShown) << "no covers in the collections grid";

    EXPECT_GT (
        countServiceRequests ("GET /api/collections/c011ec70-0000-4000-8000-000000000001/image.jpg 200"), 0)
        << "the first collection holding a kick has its cover fetched";

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
    EXPECT_EQ (app->getExitCode(), 0);
}
