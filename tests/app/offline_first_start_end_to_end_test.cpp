// A first start with a stored login while the web service cannot be reached (its port closed:
// connection refused) and nothing of the account on this computer yet. The program cannot work
// offline without the account's record, so rather than "Please wait..." for ever it shows the
// login window with the error; once the service is back, the user retries and gets in.

#include "app_window_driver.h"

#include <shell/sv_main_content_component.h>

#include <gtest/gtest.h>

#include <optional>

namespace
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

class OfflineFirstStartEndToEndTest : public SignedOutAppTest
{
protected:
    /** The service as the fixture started it, on the ports the program was told, so that the
        program finds it again once it is back.
    */
    ::testing::AssertionResult restartService (int port, int apiPort)
    {
        return startService ([&] (auto& options) {
            options.port = port;
            options.apiPort = apiPort;
        });
    }

    /** The middle of the yellow "LOGIN" button in the area of the picture; nothing when it does
        not show there.
    */
    static std::optional<juce::Point<int>> findLoginButton (const juce::Image& picture,
                                                            juce::Rectangle<int> area)
    {
        area = area.getIntersection (picture.getBounds());
        juce::Rectangle<int> found;
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto pixel = picture.getPixelAt (x, y);

                if (pixel.getRed() >= 220 && pixel.getGreen() >= 150 && pixel.getGreen() <= 220 &&
                    pixel.getBlue() <= 80)
                {
                    found = count++ == 0 ? juce::Rectangle<int> (x, y, 1, 1)
                                         : found.getUnion (juce::Rectangle<int> (x, y, 1, 1));
                }
            }

        if (count < 500)
            return {};

        return found.getCentre();
    }

    /** How many pixels of the area are close to pure red, as the login window's error is drawn. */
    static int countRedPixels (const juce::Image& picture, juce::Rectangle<int> area)
    {
        area = area.getIntersection (picture.getBounds());
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto pixel = picture.getPixelAt (x, y);

                if (pixel.getRed() >= 200 && pixel.getGreen() <= 60 && pixel.getBlue() <= 60)
                    ++count;
            }

        return count;
    }
};
} // namespace

TEST_F (OfflineFirstStartEndToEndTest, ShowsTheLoginWindowWithTheErrorAndARetryGetsInOnceTheServiceIsBack)
{
    // Nothing of the account on this computer: no library and no cached account record.
    ASSERT_TRUE (data.getChildFile ("alice").deleteRecursively());

    ASSERT_TRUE (storeLogin ("alice", password));

    const auto port = service.port(), apiPort = service.apiPort();
    service.stop();

    auto app = start();
    ASSERT_TRUE (app->started());

    ASSERT_TRUE (
        waitFor (*app, [&] { return countLines ("MainContentComponent.log", "stored login failed") > 0; }))
        << "the stored login never gave up on the service";

    // The first decision took the stored login; the second, after the failed session, shows the
    // window.
    ASSERT_TRUE (waitFor (*app, [&] { return countLoginWindows() >= 2; })) << "the login window never showed";
    EXPECT_EQ (countStartupsDone(), 0) << "a session came up without the service";

    // The window's error, in red under its buttons, is on the screen. The login window lies in
    // the middle of the main window; the error's lines start beside the buttons' left edge.
    const auto window = svtest::findAppWindow (*app);
    ASSERT_TRUE (window.isNotEmpty());
    const auto mainArea = svtest::getWindowGeometry (window);
    const auto errorArea = juce::Rectangle<int> (800, 400)
                               .withCentre (mainArea.getCentre())
                               .withTrimmedTop (310)
                               .withHeight (130);
    juce::Image picture;
    int redPixels = 0;
    svtest::pumpMessagesUntil (
        [&]
        {
            picture = svtest::captureScreen();
            redPixels = countRedPixels (picture, errorArea);
            return redPixels >= 100 || !app->isRunning();
        },
        30000);
    EXPECT_GE (redPixels, 100) << "no error text under the login window's buttons at "
                               << errorArea.toString();

    const auto output = svtest::getTestOutputFolder();
    ASSERT_TRUE (output.createDirectory());
    const auto pictureFile = output.getChildFile ("offline_first_start_login.png");
    pictureFile.deleteFile();
    juce::FileOutputStream stream (pictureFile);
    ASSERT_TRUE (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, stream));

    // The service is back; the stored login fills the fields, so a click on "LOGIN" retries. A
    // click lost on a busy display is repeated: while the test runs the button is disabled.
    ASSERT_TRUE (restartService (port, apiPort));
    const auto loginArea = juce::Rectangle<int> (800, 400).withCentre (mainArea.getCentre()).expanded (0, 60);
    bool retried = false;

    for (int attempt = 0; attempt < 5 && !retried && app->isRunning(); ++attempt)
    {
        const auto button = findLoginButton (svtest::captureScreen(), loginArea);
        ASSERT_TRUE (button.has_value()) << "no LOGIN button on the screen in " << loginArea.toString();
        svtest::runXdotool (
            {"mousemove", "--sync", juce::String (button->x), juce::String (button->y), "click", "1"});
        retried = svtest::pumpMessagesUntil (
            [&] { return countServiceRequests ("POST /oauth/token") > 0 || !app->isRunning(); }, 10000);
    }

    ASSERT_TRUE (retried) << "the clicks on LOGIN never tested the login";

    ASSERT_TRUE (waitFor (*app, [&] { return countStartupsDone() == 1; })) << "the retry never got in";
    EXPECT_GE (countServiceRequests ("POST /oauth/token 200"), 2)
        << "the retry's test, then the session's login";
    EXPECT_TRUE (data.getChildFile ("alice/local/account_information.xml").existsAsFile())
        << "the account record was not downloaded";

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
    EXPECT_EQ (app->getExitCode(), 0);
}

TEST_F (OfflineFirstStartEndToEndTest, WithTheLibraryOfAnEarlierSessionTheProgramOpensOffline)
{
    ASSERT_TRUE (storeLogin ("alice", password));

    // An earlier session online leaves the library, the account record and the tag catalogue.
    {
        auto first = start();
        ASSERT_TRUE (first->started());
        ASSERT_TRUE (waitFor (*first, [&] { return countStartupsDone() == 1; }))
            << "the first session never came up";
        first->terminate();
        ASSERT_TRUE (first->waitForExit()) << "the program did not quit on SIGTERM";
    }

    service.stop();

    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (waitFor (*app, [&] { return countStartupsDone() == 2; }))
        << "the session never came up offline";
    EXPECT_EQ (countLoginWindows(), 2)
        << "only the first decision of each start, which took the stored login";
    EXPECT_EQ (countLines ("MainContentComponent.log", "stored login failed"), 0);

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
    EXPECT_EQ (app->getExitCode(), 0);
}
