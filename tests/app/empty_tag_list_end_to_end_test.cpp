// A first start of an account on this computer (no tag cache yet) against a service whose tag
// list brings no tags, or fails: the start-up must not wait for tags that never come. The program
// opens its main window with an empty tag catalogue, ends its start-up and quits in order.

#include "app_window_driver.h"

#include <gtest/gtest.h>

namespace
{
constexpr const char* tagsControlSecret = "control";

class EmptyTagListEndToEndTest : public svtest::SignedOutAppTest
{
protected:
    void SetUp() override
    {
        SignedOutAppTest::SetUp();

        if (HasFatalFailure())
            return;

        // The fixture's service again, with its fault switches on, and a stored login, so that
        // no login window waits for a user.
        service.stop();
        ASSERT_TRUE (startService ([] (auto& options) { options.controlSecret = tagsControlSecret; }));
        ASSERT_TRUE (storeLogin ("alice", password));
    }

    /** Queues a fault on the stand-in with the curl program, as a tool outside the program. */
    ::testing::AssertionResult postControl (const juce::String& route, const juce::String& json)
    {
        juce::ChildProcess curl;

        if (!curl.start (juce::StringArray{
                "curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--cacert",
                authority.ca.getFullPathName(), "-H", juce::String ("X-Control-Secret: ") + tagsControlSecret,
                "-H", "Content-Type: application/json", "--data", json,
                "https://127.0.0.1:" + juce::String (service.apiPort()) + "/_control/" + route}))
            return ::testing::AssertionFailure() << "curl could not be started";

        const auto answer = curl.readAllProcessOutput();
        return answer == "200"
                   ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure() << "the control request was refused: " << answer;
    }
};
} // namespace

TEST_F (EmptyTagListEndToEndTest, TheStartUpEndsAndTheMainWindowOpensWithoutTags)
{
    struct Case
    {
        const char* name;
        const char* fault;
        const char* request; ///< the service's log line of the catalogue's download
    };

    // An empty list is a success, so the catalogue asks once; a failure it asks three times.
    const Case cases[] = {
        {"an empty tag list",
         R"({"path": "/api/tags.xml", "kind": "status", "status": 200, )"
         R"("body": "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tags/>", "count": 1000})",
         "GET /api/tags.xml 200"},
        {"a tag list that fails",
         R"({"path": "/api/tags.xml", "kind": "status", "status": 500, "count": 1000})",
         "GET /api/tags.xml 500"},
    };

    const auto account = data.getChildFile ("alice");

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The account's record only (so that the start waits for nothing else), no tag cache, and
        // each run's own logs.
        const auto record = account.getChildFile ("local/account_information.xml");
        const auto recordText = record.loadFileAsString();
        ASSERT_TRUE (account.deleteRecursively());
        ASSERT_TRUE (record.getParentDirectory().createDirectory());
        ASSERT_TRUE (record.replaceWithText (recordText));
        data.getChildFile ("StartupManager.log").deleteFile();

        ASSERT_TRUE (postControl ("reset", "{}"));
        ASSERT_TRUE (postControl ("fault", c.fault));
        const auto before = countServiceRequests (c.request);

        auto app = start();
        ASSERT_TRUE (app->started());

        ASSERT_TRUE (waitFor (*app, [&] { return countStartupsDone() == 1; }))
            << "the start-up never ended; " << countLines ("StartupManager.log", "agents still waiting")
            << " reports of agents still waiting";
        EXPECT_GE (countServiceRequests (c.request), before + 1) << "the tag list was never asked for";
        EXPECT_EQ (countLines ("StartupManager.log", "agents still waiting"), 0);
        EXPECT_TRUE (svtest::findAppWindow (*app).isNotEmpty()) << "no main window";

        // A picture of the window as the user sees it, kept in the test output.
        EXPECT_TRUE (svtest::pumpMessagesUntil (
            [&] { return svtest::showsSomething (svtest::captureScreen()) || !app->isRunning(); }, 30000));
        svtest::keepScreenPicture (juce::String ("empty_tag_list_") + juce::String ((int)(&c - cases)) +
                                   ".png");

        // What the run kept of the catalogue: no tags.
        const auto cache = juce::parseXML (account.getChildFile ("local/tags.cache"));
        ASSERT_NE (cache, nullptr) << "the catalogue wrote no cache";
        EXPECT_EQ (cache->getNumChildElements(), 0);

        app->terminate();
        ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
        EXPECT_EQ (app->getExitCode(), 0);
    }
}
