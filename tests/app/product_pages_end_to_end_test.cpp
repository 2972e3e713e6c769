// The product and collection pages of the real program, opened by their addresses as links handed
// to a second start: a pack's page downloaded from the stand-in in its normal, expanded and
// compact forms, its cover's demo button playing the pack's demo song, a tag of its tag bar
// filtering the list, and the demo account's public
// collection with items of its own under the yellow banner. Pictures of each are kept
// (product_page_*.png in the test output folder).

#include "app_window_driver.h"

#include <common/sv_message_pump.h>

#include <gtest/gtest.h>

namespace productpagestest
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

const juce::String sharedCollection ("c2a95f38-7e16-4b0d-9c43-8f5e21a6d047");

class ProductPagesEndToEndTest : public SignedOutAppTest
{
protected:
    void SetUp() override
    {
        SignedOutAppTest::SetUp();

        if (HasFatalFailure())
            return;

        // The demo account: its public collection "Low End" holds two items of its own.
        ASSERT_TRUE (serveTheDemoAccount (true));
    }

    /** Closes the news window that each start shows, so that it covers nothing. */
    void closeNewsWindow (AppProcess& app)
    {
        EXPECT_TRUE (svtest::closeNewsWindowOnceShown (app)) << "the news window stayed open";
    }

    /** An area of the main window (from its top-left corner) on the screen. */
    juce::Rectangle<int> areaOfWindow (juce::Rectangle<int> inWindow) const
    {
        return svtest::screenAreaOfWindow (window, inWindow);
    }

    /** The page below the tab bar, on the screen. */
    juce::Rectangle<int> pageArea() const
    {
        const auto frame = svtest::getWindowGeometry (window);
        return areaOfWindow ({0, 100, frame.getWidth(), juce::jmax (0, frame.getHeight() - 100)});
    }

    /** Waits until the page stays as it is from one picture to the next: a page still laying out
        or loading its pictures does not.
    */
    bool waitForThePageToSettle (AppProcess& app,
                                 const std::function<bool (const juce::Image&)>& shows = svtest::showsDetail)
    {
        return svtest::waitUntilAreaSettles (app, pageArea(), shows);
    }

    /** Hands the address to the running program through a second start. */
    void follow (AppProcess& app, const juce::String& address, const juce::String& runName)
    {
        AppProcess second (data, assets, {address}, folder / (runName + "_second.txt"));
        ASSERT_TRUE (second.started());
        EXPECT_TRUE (second.waitForExit (60000));
        ASSERT_TRUE (waitFor (app, [&] { return countLines ("alice/local/app.log", "url=" + address) > 0; }))
            << runName << ": the running program never followed " << address;
    }

    /** Takes a picture of the display and keeps it in the test output folder under the name. */
    juce::Image keepScreenshot (const juce::String& name)
    {
        const auto picture = svtest::captureScreen();
        EXPECT_TRUE (svtest::showsSomething (picture)) << name << ": the display is blank";
        const auto output = svtest::getTestOutputFolder();
        EXPECT_TRUE (output.createDirectory());
        const auto file = output.getChildFile ("product_page_" + name + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        EXPECT_TRUE (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, stream)) << name;
        return picture;
    }

    /** How many pixels of the picture have exactly the colour. */
    static int countPixels (const juce::Image& picture, juce::Colour colour)
    {
        int count = 0;

        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                if (picture.getPixelAt (x, y).withAlpha (1.0f) == colour)
                    ++count;

        return count;
    }

    /** The banner's yellow. */
    static inline const juce::Colour bannerYellow{0xfffdc12a};

    juce::StringArray clickAt (juce::Point<int> offset) const
    {
        return {"mousemove", "--sync", "--window", window, juce::String (offset.x), juce::String (offset.y),
                "click",     "1"};
    }

    juce::String window;
};
} // namespace productpagestest

using productpagestest::ProductPagesEndToEndTest;
using productpagestest::sharedCollection;

TEST_F (ProductPagesEndToEndTest, APacksAndACollectionsPagesShowTheirHeadersListsTagsAndBanner)
{
    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (waitFor (*app, [&] { return countStartupsDone() > 0; })) << "the browser did not start";
    closeNewsWindow (*app);
    window = svtest::findAppWindow (*app);
    ASSERT_TRUE (window.isNotEmpty());

    // A pack's page: its items come from the stand-in's product listing.
    follow (*app, "sonivault://product/104", "product");
    ASSERT_TRUE (waitFor (*app, [&] { return countServiceRequests ("GET /api/products/104.xml 200") > 0; }))
        << "the page never downloaded the pack";
    ASSERT_TRUE (waitForThePageToSettle (*app)) << "the pack's page showed nothing";
    const auto normal = keepScreenshot ("normal");
    EXPECT_EQ (countPixels (normal, bannerYellow), 0) << "a pack's page has no banner";
    const auto frame = svtest::getWindowGeometry (window);
    ASSERT_FALSE (frame.isEmpty());
    // From the window's top-left corner: the mini search (right of its tags), and "More" left of the
    // buy panel.
    const juce::Point<int> miniSearch{600, 222}, moreButton{frame.getWidth() - 361, 220};
    const juce::Point<int> headerCover{95, 187};

    // Over the pack's cover its demo button shows, alone in its middle; it plays the pack's demo
    // song. The list offers the loops at their price and the one-shots only with the pack.
    const auto auditionPlayed = [this] (const juce::String& notice)
    {
        for (auto& line : svtest::readLines (folder / "output.txt"))
            if (line.startsWith ("audition: ") && line.contains (notice))
                return true;

        return false;
    };
    const auto coverArea = areaOfWindow ({headerCover.x - 50, headerCover.y - 50, 100, 100});
    const auto unhovered = svtest::captureScreenArea (coverArea);
    ASSERT_TRUE (
        svtest::sendToAppWindow (*app, {{"mousemove", "--sync", "--window", window,
                                         juce::String (headerCover.x), juce::String (headerCover.y)}}));
    EXPECT_TRUE (svtest::waitUntilAreaSettles (
        *app, coverArea, [&] (const juce::Image& shown) { return !svtest::samePicture (shown, unhovered); }))
        << "no demo button showed over the cover";
    keepScreenshot ("demo_button");
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt (headerCover)}));
    EXPECT_TRUE (waitFor (*app, [&] { return auditionPlayed ("/audio/demo-songs/104.ogg"); }))
        << "the header's demo button played nothing";
    EXPECT_TRUE (waitFor (*app, [&] { return auditionPlayed ("lightweight player playing"); }))
        << "the demo song never played";
    keepScreenshot ("demo_playing");

    // The mini search filters the page by a tag: "Kick" typed and taken. The click goes in once
    // the field is drawn and stays as it is.
    ASSERT_TRUE (
        svtest::waitUntilAreaSettles (*app, areaOfWindow ({miniSearch.x - 60, miniSearch.y - 12, 120, 24})))
        << "the mini search is not there";
    const auto unfiltered = svtest::captureScreenArea (pageArea());
    ASSERT_TRUE (svtest::sendToAppWindow (
        *app, {clickAt (miniSearch), {"type", "--delay", "60", "Kick"}, {"key", "Return"}}));
    waitForThePageToSettle (*app, [&] (const juce::Image& shown)
                            { return !svtest::samePicture (shown, unfiltered); });
    keepScreenshot ("tag_filtered");

    // A window too low for the tall header: the compact one. Each size is waited for, then the
    // page laid out again at it.
    const auto resizeTo = [&] (int height)
    {
        return svtest::sendToAppWindow (
                   *app, {{"windowsize", window, juce::String (frame.getWidth()), juce::String (height)}}) &&
               waitFor (*app, [&] { return svtest::getWindowGeometry (window).getHeight() == height; }) &&
               waitForThePageToSettle (*app);
    };
    ASSERT_TRUE (resizeTo (560)) << "the window did not take the lower size";
    keepScreenshot ("compact");
    ASSERT_TRUE (resizeTo (frame.getHeight())) << "the window did not take its size back";

    // "More": the expanded header takes the page. The click waits until the button is drawn.
    ASSERT_TRUE (
        svtest::waitUntilAreaSettles (*app, areaOfWindow ({moreButton.x - 30, moreButton.y - 12, 60, 24})))
        << "no \"More\" button";
    const auto collapsed = svtest::captureScreenArea (pageArea());
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt (moreButton)}));
    EXPECT_TRUE (waitForThePageToSettle (*app, [&] (const juce::Image& shown)
                                         { return !svtest::samePicture (shown, collapsed); }))
        << "\"More\" changed nothing";
    keepScreenshot ("expanded");

    // The demo account's public collection with items of its own: the banner.
    follow (*app, "sonivault://collection/" + sharedCollection, "collection");
    waitForThePageToSettle (*app, [&] (const juce::Image& shown)
                            { return countPixels (shown, bannerYellow) > 20 * 500; });
    const auto banner = keepScreenshot ("collection_banner");
    EXPECT_GT (countPixels (banner, bannerYellow), 20 * 500) << "the banner: a 20-pixel band across the page";
    EXPECT_GE (countServiceRequests ("GET /api/collections/" + sharedCollection.toStdString() + "/items.xml"), 1)
        << "the collection's items came from the service";
}
