// The Support dock in the real program, opened by its address (which runs the browser's command
// 7021) as a link handed to a second start would open it: once with the stand-in service
// answering the support layout, which the program keeps in its cache, and once with that route
// switched off, where the program shows what it has. Both pictures are kept.

#include "app_window_driver.h"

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

        AppProcess second (data, assets, {"sonivault://supportSidebar"}, folder / (runName + "_second.txt"));
        ASSERT_TRUE (second.started());
        EXPECT_TRUE (second.waitForExit (60000));

        ASSERT_TRUE (waitFor (app, [&] {
            return countLines ("alice/local/app.log", "url=sonivault://supportSidebar") > 0;
        })) << runName << ": the running program never followed the address";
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
        ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"sleep", "1"}}));
        keepPicture ("online");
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
        ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"sleep", "1.5"}}));
        keepPicture ("offline");
        EXPECT_EQ (cacheFile().loadFileAsString(), cached) << "without a layout the cache is left as it was";
        quit (*app);
    }
}
} // namespace
