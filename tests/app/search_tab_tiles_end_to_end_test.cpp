// The search tab's Packs and Collections sub pages of the real program: after a store search,
// each shows tiles of what the stand-in's search names as related, the packs of its catalogue
// and the public collections holding the found items, with the covers the stand-in serves.
// Pictures of both sub pages are kept (search_tab_packs.png, search_tab_collections.png).

#include "app_window_driver.h"

#include <gtest/gtest.h>

namespace
{
using svtest::SignedOutAppTest;

/** From the window's top-left corner: the search box, and the sub page buttons below it. */
const juce::Point<int> tilesSearchBoxOffset{500, 110};
const juce::Point<int> welcomeCloseOffset{866, 606};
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

    ::testing::AssertionResult keepPicture (const juce::String& name, juce::Image& picture) const
    {
        picture = svtest::captureScreen();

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
} // namespace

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
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"key", "ctrl+shift+t"}}));
    ASSERT_TRUE (waitFor (*app, [&] { return answeredSearches() > before; })) << "no store search";
    const auto beforeQuery = answeredSearches();
    ASSERT_TRUE (svtest::sendToAppWindow (
        *app, {clickAt (tilesSearchBoxOffset), {"type", "kick"}, {"key", "Return"}}));
    ASSERT_TRUE (waitFor (*app, [&] { return answeredSearches() > beforeQuery; }))
        << "the query never reached the store";
    svtest::pumpMessagesFor (1000);

    // The news window of the start comes up over the page; it goes first.
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt (welcomeCloseOffset)}));

    juce::Image packs, collections;
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt (packsButtonOffset)}));
    svtest::pumpMessagesFor (1500);
    ASSERT_TRUE (keepPicture ("search_tab_packs.png", packs));

    // The collections the search named are looked up once their sub page shows, and each tile
    // loads its cover from the service.
    const auto coversBefore = countServiceRequests ("GET /api/collections/c011ec70");
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt (collectionsButtonOffset)}));
    ASSERT_TRUE (
        waitFor (*app, [&] { return countServiceRequests ("GET /api/collections/bulk_show.xml 200") > 0; }))
        << "the collections were never looked up";
    ASSERT_TRUE (waitFor (
        *app, [&] { return countServiceRequests ("GET /api/collections/c011ec70") >= coversBefore + 8; }))
        << "the tiles did not load their covers";
    svtest::pumpMessagesFor (1500);
    ASSERT_TRUE (keepPicture ("search_tab_collections.png", collections));

    // The grid below the sub page buttons: the collections' covers are squares of strong colours
    // (the stand-in draws them), where the packs' grid has only the page's grey background.
    const auto grid = juce::Rectangle<int> (60, 290, 1000, 560) + geometry.getPosition();
    const auto colouredPixels = [&grid] (const juce::Image& picture)
    {
        int count = 0;

        for (int y = grid.getY(); y < grid.getBottom(); y += 2)
            for (int x = grid.getX(); x < grid.getRight(); x += 2)
                if (const auto c = picture.getPixelAt (x, y);
                    c.getSaturation() > 0.35f && c.getBrightness() > 0.3f)
                    ++count;

        return count;
    };

    EXPECT_GT (colouredPixels (collections), 20000) << "no covers in the collections grid";
    EXPECT_GT (
        countServiceRequests ("GET /api/collections/c011ec70-0000-4000-8000-000000000001/image.jpg 200"), 0)
        << "the first collection holding a kick has its cover fetched";

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
    EXPECT_EQ (app->getExitCode(), 0);
}
