// A new user's first start against a service that brings a large library in slowly: the
// "Synchronising" panel stands over the dimmed browser while the library arrives, and goes by
// itself once the first synchronisation has completed, after which the welcome window follows.
// Pictures of the screen are kept for a person to look at.

#include "app_window_driver.h"

#include <gtest/gtest.h>

namespace
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

/** The panel's fill ("dialogBg"), which nothing else of the browser paints in a large area. */
const juce::Colour syncPanelColour (0xff3d454f);

// 3000 samples come in pages of 200, which the service holds back until the panel has been seen
// on the screen: the sync cannot end before the picture, however slowly the program paints.
constexpr int slowSyncItems = 3000;

class FirstSyncEndToEndTest : public SignedOutAppTest
{
protected:
    void SetUp() override
    {
        SignedOutAppTest::SetUp();

        if (HasFatalFailure())
            return;

        // The same service, but with a large library for the new account that comes only when
        // the test lets it.
        service.stop();
        ASSERT_TRUE (startService ([] (auto& options) {
            options.extraLibraryItems = slowSyncItems;
            options.holdLibraryPages = true;
        }));
    }

    static bool isPanelColour (juce::Colour pixel)
    {
        return std::abs (pixel.getRed() - syncPanelColour.getRed()) <= 6
            && std::abs (pixel.getGreen() - syncPanelColour.getGreen()) <= 6
            && std::abs (pixel.getBlue() - syncPanelColour.getBlue()) <= 6;
    }

    /** How many pixels of an area of the screen have the panel's colour, give or take a little.
        Pixels inside `covered` are left out: the news window's button row has that colour too.
    */
    static int countPanelPixels (const juce::Image& screen, juce::Rectangle<int> window,
                                 juce::Rectangle<int> covered = {})
    {
        const auto area = window.getIntersection (screen.getBounds());
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (!covered.contains (x, y) && isPanelColour (screen.getPixelAt (x, y)))
                    ++count;

        return count;
    }

    /** Where the panel stands: the rows and columns of the window that hold a long run of its
        colour. Once it has gone only that area is looked at, since smaller parts of the browser
        (the player's empty sample box) share its colour. */
    static juce::Rectangle<int> findPanel (const juce::Image& screen, juce::Rectangle<int> window)
    {
        const auto area = window.getIntersection (screen.getBounds());
        constexpr int minimumRun = 150;
        int top = -1, bottom = -1, left = area.getRight(), right = area.getX();

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            int first = -1, last = -1, count = 0;

            for (int x = area.getX(); x < area.getRight(); ++x)
                if (isPanelColour (screen.getPixelAt (x, y)))
                {
                    first = first < 0 ? x : first;
                    last = x;
                    ++count;
                }

            if (count < minimumRun)
                continue;

            top = top < 0 ? y : top;
            bottom = y + 1;
            left = std::min (left, first);
            right = std::max (right, last + 1);
        }

        return top < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
    }

    static void keepPicture (const juce::Image& picture, const juce::String& name)
    {
        const auto output = svtest::getTestOutputFolder();
        ASSERT_TRUE (output.createDirectory());
        const auto file = output.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, stream));
    }

    /** Where the welcome window that follows the panel lies, once it shows; empty before. */
    static juce::Rectangle<int> findNewsWindow (AppProcess& app)
    {
        const auto found = svtest::runXdotool ({"search", "--all", "--onlyvisible", "--pid",
                                                juce::String (app.getPid()), "--name", "^Sonivault News$"});

        if (found.exitCode != 0)
            return {};

        return svtest::getWindowGeometry (found.output.upToFirstOccurrenceOf ("\n", false, false).trim());
    }

    int countLibraryPages() const { return countServiceRequests ("GET /api/cloud_items.xml 200"); }
};
} // namespace

TEST_F (FirstSyncEndToEndTest, ASlowFirstSyncShowsTheProgressPanelUntilTheLibraryHasArrived)
{
    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (waitFor (*app, [&] { return countLoginWindows() > 0; })) << "the login window never showed";
    ASSERT_TRUE (logIn (*app));

    ASSERT_TRUE (waitFor (*app,
                          [&] { return countLines ("alice/local/app.log", "message=initial sync progress shown") > 0; }))
        << "the progress panel never showed";

    const auto window = svtest::findAppWindow (*app);
    ASSERT_TRUE (window.isNotEmpty());
    const auto geometry = svtest::getWindowGeometry (window);

    // The panel (400 x 200, most of it its fill) stands over the browser while pages still come.
    juce::Image shown;
    ASSERT_TRUE (waitFor (*app,
                          [&]
                          {
                              shown = svtest::captureScreen();
                              return countPanelPixels (shown, geometry) > 40000;
                          }))
        << "no panel on the screen; it has " << countPanelPixels (shown, geometry) << " pixels of its colour";
    keepPicture (shown, "first_sync_0_panel.png");
    const auto panel = findPanel (shown, geometry);
    ASSERT_FALSE (panel.isEmpty());
    const auto pagesWhileShown = countLibraryPages();
    EXPECT_LT (pagesWhileShown, slowSyncItems / 200) << "the panel came only after the library had arrived";
    EXPECT_EQ (countLines ("alice/local/app.log", "message=welcome windows"), 0)
        << "the welcome window waits for the panel";

    // Nobody presses CLOSE: the panel goes once every page has arrived, then the welcome follows.
    service.releaseLibraryPages();
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return countLines ("alice/local/app.log", "message=initial sync progress closed") > 0 || !app->isRunning(); },
        180000))
        << "the panel stayed after " << countLibraryPages() << " pages";
    EXPECT_GE (countLibraryPages(), slowSyncItems / 200 + 1) << "it went before the library had arrived";
    ASSERT_TRUE (waitFor (*app, [&] { return countLines ("alice/local/app.log", "message=welcome windows") > 0; }));

    // The welcome window may already stand where the panel stood; what it covers is not counted.
    juce::Image after;
    juce::Rectangle<int> news;
    const auto panelGone = waitFor (*app,
                                    [&]
                                    {
                                        news = findNewsWindow (*app);
                                        after = svtest::captureScreen();
                                        return countPanelPixels (after, panel, news) < 4000;
                                    });
    keepPicture (after, "first_sync_1_after.png"); // kept either way: it shows what covers the window
    ASSERT_TRUE (panelGone) << "the panel is still painted: " << countPanelPixels (after, panel, news)
                            << " pixels outside the welcome window " << news.toString();

    // Shown once: the next start has the library and goes straight to its welcome window. Each run starts the usage log afresh; the first run's is kept aside.
    app->terminate();
    ASSERT_TRUE (app->waitForExit());
    const auto usageLog = data.getChildFile ("alice/local/app.log");
    ASSERT_TRUE (usageLog.moveFileTo (usageLog.getSiblingFile ("app_first_run.log")));

    const auto loginsBefore = countLoginWindows();
    const auto welcomed = [this] { return countLines ("alice/local/app.log", "message=welcome windows") > 0; };

    auto again = start();
    ASSERT_TRUE (again->started());
    ASSERT_TRUE (waitFor (*again, [&] { return welcomed() || countLoginWindows() > loginsBefore; }));

    if (!welcomed())
    {
        ASSERT_TRUE (logIn (*again));
    }

    ASSERT_TRUE (waitFor (*again, welcomed)) << "the second start never got to its welcome windows";
    EXPECT_EQ (countLines ("alice/local/app.log", "message=initial sync progress shown"), 0);
    again->terminate();
    EXPECT_TRUE (again->waitForExit());
}
