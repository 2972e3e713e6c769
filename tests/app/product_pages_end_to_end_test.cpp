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


    /** Closes the news window that each start shows, by its "CLOSE" button. */
    void closeNewsWindow (AppProcess& app)
    {
        const auto news = findProgramWindow (app, "Sonivault News", 30000);

        for (int attempt = 0; attempt < 5 && news.isNotEmpty(); ++attempt)
        {
            const auto size = svtest::getWindowGeometry (news);
            svtest::runXdotool ({"mousemove", "--sync", "--window", news, juce::String (size.getWidth() - 45),
                                 juce::String (size.getHeight() - 24), "click", "1"});

            if (svtest::pumpMessagesUntil ([&] { return findProgramWindow (app, "Sonivault News", 0).isEmpty(); },
                                           6000))
                return;
        }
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
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"sleep", "2"}}));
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
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"mousemove", "--sync", "--window", window,
                                                  juce::String (headerCover.x), juce::String (headerCover.y)},
                                                 {"sleep", "0.5"}}));
    keepScreenshot ("demo_button");
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt (headerCover)}));
    EXPECT_TRUE (waitFor (*app, [&] { return auditionPlayed ("/audio/demo-songs/104.ogg"); }))
        << "the header's demo button played nothing";
    EXPECT_TRUE (waitFor (*app, [&] { return auditionPlayed ("lightweight player playing"); }))
        << "the demo song never played";
    keepScreenshot ("demo_playing");

    // The mini search filters the page by a tag: "Kick" typed and taken.
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt (miniSearch), {"type", "--delay", "60", "Kick"},
                                                 {"key", "Return"}, {"sleep", "2"}}));
    keepScreenshot ("tag_filtered");

    // A window too low for the tall header: the compact one.
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"windowsize", window, juce::String (frame.getWidth()), "560"},
                                                 {"sleep", "2"}}));
    keepScreenshot ("compact");
    ASSERT_TRUE (svtest::sendToAppWindow (
        *app, {{"windowsize", window, juce::String (frame.getWidth()), juce::String (frame.getHeight())},
               {"sleep", "1.5"}}));

    // "More": the expanded header takes the page.
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt (moreButton), {"sleep", "1.5"}}));
    keepScreenshot ("expanded");

    // The demo account's public collection with items of its own: the banner.
    follow (*app, "sonivault://collection/" + sharedCollection, "collection");
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"sleep", "2"}}));
    const auto banner = keepScreenshot ("collection_banner");
    EXPECT_GT (countPixels (banner, bannerYellow), 20 * 500) << "the banner: a 20-pixel band across the page";
    EXPECT_GE (countServiceRequests ("GET /api/collections/" + sharedCollection.toStdString() + "/items.xml"), 1)
        << "the collection's items came from the service";
}
