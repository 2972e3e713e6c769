// The Support dock in the real program, opened by its address (which runs the browser's command
// 7021) as a link handed to a second start would open it: once with the stand-in service
// answering the support layout, which the program keeps in its cache, and once with that route
// switched off, where the program shows what it has. Both pictures are kept.
//
// The first session also shows the store's pages as the stand-in lays them out: the "Explore"
// tab with its carousels, logo grid and sidebar, then the free page and a label's page opened by
// their addresses through second starts, and, with the stand-in stopped, a page that says
// "Offline". A picture of each is kept.

#include "app_window_driver.h"

#include <devserver/dev_server_routes.h>

#include <gtest/gtest.h>

namespace
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

constexpr const char* supportControlSecret = "support-control";

class SupportSidebarEndToEndTest : public SignedOutAppTest
{
protected:
    juce::File cacheFile() const { return data.getChildFile ("alice/local/support_sidebar.xml"); }

    /** Logs in, waits for the browser, then opens the Support dock through a second start. */
    void openSupport (AppProcess& app, const juce::String& runName)
    {
        ASSERT_TRUE (waitFor (app, [&] { return countLoginWindows() > loginWindowsBefore; }))
            << runName << ": the login window never showed";
        ASSERT_TRUE (logIn (app));
        ASSERT_TRUE (waitFor (app, [&] { return countStartupsDone() > startupsBefore; }))
            << runName << ": the browser never came up";

        handOver (app, "sonivault://supportSidebar", runName);
    }

    /** Hands an address to the running program through a second start, and waits until the
        program has followed it.
    */
    void handOver (AppProcess& app, const juce::String& address, const juce::String& runName)
    {
        const auto followedBefore = countLines ("alice/local/app.log", "url=" + address);
        AppProcess second (data, assets, {address}, folder / (runName + "_second.txt"));
        ASSERT_TRUE (second.started());
        EXPECT_TRUE (second.waitForExit (60000));

        ASSERT_TRUE (waitFor (app, [&] {
            return countLines ("alice/local/app.log", "url=" + address) > followedBefore;
        })) << runName << ": the running program never followed " << address;
    }

    /** The store's pages in the running program, the stand-in stopped at the end. */
    void showStorePages (AppProcess& app)
    {
        // Once the start-up has noted its welcome windows, the launch page comes to the front on
        // the next timer tick, well before the news window has fetched its page and shown; that
        // window is put away so that it covers nothing.
        ASSERT_TRUE (waitFor (app, [&] { return countLines ("alice/local/app.log", "message=welcome windows") > 0; }))
            << "the browser's start-up never got to its welcome windows";
        ASSERT_TRUE (waitForTheStartupTarget (app)) << "the launch page never came to the front";
        svtest::closeNewsWindowOnceShown (app);

        // The "Explore" tab follows the launch page.
        ASSERT_GE (countServiceRequests ("GET /api/layouts/home 200"), 1) << "the home page was never asked for";
        ASSERT_TRUE (svtest::sendToAppWindow (app, {{"key", "ctrl+shift+braceright"}}));
        ASSERT_TRUE (waitFor (app, [&] {
            return countServiceRequests ("GET /images/products/") >= 5 &&
                   countServiceRequests ("GET /images/labels/") >= 1;
        })) << "the carousels' covers and the logo grid's logos were never asked for";
        keepSettledPicture (app, "explore");

        handOver (app, "sonivault://page/free", "free");
        ASSERT_TRUE (waitFor (app, [&] { return countServiceRequests ("GET /api/layouts/free 200") >= 1; }));
        keepSettledPicture (app, "page_free");

        // A label's page, as the logo grid's links name it.
        const auto products = liveShopProducts();
        ASSERT_FALSE (products.empty());
        const auto labelPage = "label/" + juce::String (shopLabelId (products.front().label));
        handOver (app, "sonivault://page/" + labelPage, "label");
        ASSERT_TRUE (waitFor (app, [&] {
            return countServiceRequests ("GET /api/layouts/" + labelPage.toStdString() + " 200") >= 1;
        }));
        keepSettledPicture (app, "page_label");

        // Without the service a page keeps trying; once the client has gone offline (after ten
        // seconds of failures) the page says so.
        service.stop();
        handOver (app, "sonivault://page/charts", "charts");
        ASSERT_TRUE (waitFor (app, [&] { return countFailedLayoutRequests ("charts") >= 4; }))
            << "the charts page was not tried again while the service was away";
        keepSettledPicture (app, "page_offline");
    }

    /** Layout requests for the page that got no answer, from the program's request log. */
    int countFailedLayoutRequests (const juce::String& page) const
    {
        int count = 0;

        // Each request's line: its status (0 for none), ": ", the address, the verb.
        for (auto& line : svtest::readLines (data.getChildFile ("api.log")))
            if (line.contains ("/api/layouts/" + page + " GET") &&
                line.upToFirstOccurrenceOf (": http", false, false).fromLastOccurrenceOf (" ", false, false) == "0")
                ++count;

        return count;
    }

    /** Keeps a picture of the display once the program's window stays as it is from one
        picture to the next (a page still laying out or fetching its pictures does not). A page
        that keeps moving (a spinner while the service is away) is taken as it is after a while.
    */
    void keepSettledPicture (AppProcess& app, const juce::String& name)
    {
        svtest::waitUntilAreaSettles (app, svtest::getWindowGeometry (svtest::findAppWindow (app)),
                                      svtest::showsDetail, 10000);
        keepPicture (name);
    }

    /** Keeps a picture of the display in the test's output folder. */
    void keepPicture (const juce::String& name)
    {
        const auto picture = svtest::captureScreen();
        ASSERT_TRUE (picture.isValid());
        EXPECT_TRUE (svtest::showsSomething (picture)) << name << " is blank";

        const auto output = svtest::getTestOutputFolder();
        ASSERT_TRUE (output.createDirectory());
        const auto file = output.getChildFile ("support_sidebar_app_" + name + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, stream));
    }

    void quit (AppProcess& app)
    {
        app.terminate();
        ASSERT_TRUE (app.waitForExit()) << "the program did not quit on SIGTERM";
        loginWindowsBefore = countLoginWindows();
        startupsBefore = countStartupsDone();

        // The next start moves a long usage log aside; without one it starts afresh either way.
        data.getChildFile ("alice/local/app.log").deleteFile();
        data.getChildFile ("alice/local/app_working.log").deleteFile();
    }

    /** Starts the stand-in again with its control routes on, on new ports the program is told. */
    void restartServiceWithControl()
    {
        service.stop();
        ASSERT_TRUE (startService ([] (auto& options) { options.controlSecret = supportControlSecret; }));
    }

    /** Queues a fault on the stand-in with curl, a tool outside the program. */
    ::testing::AssertionResult setFault (const juce::String& json)
    {
        juce::ChildProcess curl;

        if (!curl.start (juce::StringArray{"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--cacert",
                                           authority.ca.getFullPathName(), "-H",
                                           juce::String ("X-Control-Secret: ") + supportControlSecret, "-H",
                                           "Content-Type: application/json", "--data", json,
                                           "https://127.0.0.1:" + juce::String (service.apiPort()) +
                                               "/_control/fault"}))
            return ::testing::AssertionFailure() << "curl could not be started";

        const auto answer = curl.readAllProcessOutput();
        return answer == "200" ? ::testing::AssertionSuccess()
                               : ::testing::AssertionFailure() << "the fault was refused: " << answer;
    }

    int loginWindowsBefore = 0, startupsBefore = 0;
};

TEST_F (SupportSidebarEndToEndTest, SupportShowsTheServicesLayoutAndWithTheServiceOffWhatTheProgramKept)
{
    const auto freshOptions = data.getChildFile ("app_options.xml").loadFileAsString();

    {
        auto app = start();
        ASSERT_TRUE (app->started());
        openSupport (*app, "online");

        ASSERT_TRUE (waitFor (*app, [&] {
            return cacheFile().loadFileAsString().contains ("Help from the local service");
        })) << "the service's layout never reached the cache";
        keepSettledPicture (*app, "online");
        showStorePages (*app);
        quit (*app);
    }

    const auto cached = cacheFile().loadFileAsString();
    EXPECT_GE (countServiceRequests ("GET /api/layouts/sidebar/support.xml 200"), 1);

    // The second start asks for a login again, and the support layout route answers nothing.
    ASSERT_TRUE (data.getChildFile ("app_options.xml").replaceWithText (freshOptions));
    restartServiceWithControl();
    ASSERT_TRUE (setFault (R"({"path": "/api/layouts/sidebar/support.xml", "kind": "status", "status": 503, )"
                           R"("body": "switched off", "count": 100})"));

    {
        auto app = start();
        ASSERT_TRUE (app->started());
        openSupport (*app, "offline");
        ASSERT_TRUE (waitFor (*app, [&] {
            return countServiceRequests ("GET /api/layouts/sidebar/support.xml 503") >= 1;
        })) << "the program never asked for the support layout";
        keepSettledPicture (*app, "offline");
        EXPECT_EQ (cacheFile().loadFileAsString(), cached) << "without a layout the cache is left as it was";
        quit (*app);
    }
}
} // namespace
