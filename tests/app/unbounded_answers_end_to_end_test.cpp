// The real program, signed in with stored credentials, against a stand-in service whose answers
// are far deeper or larger than any real one, or arrive without end: it refuses them, runs on,
// and quits in order on SIGTERM, also while such an answer is still arriving.

#include "app_process.h"
#include "app_service_fixture.h"

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <iostream>

namespace
{
using svtest::AppProcess;

constexpr const char* answersControlSecret = "control";

class UnboundedAnswersEndToEndTest : public svtest::AppServiceTest
{
protected:
    void SetUp() override
    {
        AppServiceTest::SetUp();

        if (HasFatalFailure())
            return;

        ASSERT_TRUE (startService ([] (auto& options) { options.controlSecret = answersControlSecret; }));

        ASSERT_TRUE (data.getChildFile ("app_options.xml")
                         .replaceWithText (
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<state server_selection=\"3\" username=\"alice\" show_first_steps=\"0\"/>\n"));
        ASSERT_TRUE (storeLogin ("alice", password));
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cout << "----- program output -----\n"
                      << (folder / "output.txt").loadFileAsString() << std::endl;
    }

    /** Queues a fault on the stand-in with the curl program, as a tool outside the program. */
    ::testing::AssertionResult setFault (const juce::String& json) { return postControl ("fault", json); }

    /** Removes every queued fault. */
    ::testing::AssertionResult resetFaults() { return postControl ("reset", "{}"); }

    ::testing::AssertionResult postControl (const juce::String& route, const juce::String& json)
    {
        juce::ChildProcess curl;

        if (!curl.start (juce::StringArray{"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--cacert",
                                           authority.ca.getFullPathName(), "-H",
                                           juce::String ("X-Control-Secret: ") + answersControlSecret, "-H",
                                           "Content-Type: application/json", "--data", json,
                                           "https://127.0.0.1:" + juce::String (service.apiPort()) +
                                               "/_control/" + route}))
            return ::testing::AssertionFailure() << "curl could not be started";

        const auto answer = curl.readAllProcessOutput();
        return answer == "200" ? ::testing::AssertionSuccess()
                               : ::testing::AssertionFailure() << "the fault was refused: " << answer;
    }

    int countServiceLines (const std::string& text) const
    {
        return serviceLog.count ([&text] (const std::string& line)
                                 { return line.find (text) != std::string::npos; });
    }

    /** The lines of the user's usage log that hold text. */
    int countAppLogLines (const juce::String& text) const
    {
        int found = 0;

        for (const auto& line :
             juce::StringArray::fromLines (data.getChildFile ("alice/local/app.log").loadFileAsString()))
            if (line.contains (text))
                ++found;

        return found;
    }
};

TEST_F (UnboundedAnswersEndToEndTest, RefusesATokenAnswerNestedTooDeeplyAndRunsOn)
{
    struct Case
    {
        const char* name;
        const char* piece;
    };

    // Read by recursion, either answer overflows the stack within seconds of the start.
    const Case cases[] = {
        {"arrays 200000 deep", "["},
        {"objects 200000 deep", R"({\"a\":)"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        serviceLog.clear();
        data.getChildFile ("alice/local/app.log").deleteFile();
        ASSERT_TRUE (setFault (
            juce::String (
                R"({"path": "/oauth/token", "kind": "huge", "times": 200000, "count": 1000, "body": ")") +
            c.piece + "\"}"));

        AppProcess app (data, assets, {}, folder / "output.txt");
        ASSERT_TRUE (app.started());
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&] { return countAppLogLines ("answer refused") > 0 || !app.isRunning(); }, 90000))
            << "the program never told of the refused answer";
        EXPECT_TRUE (app.isRunning()) << "the answer ended the program";
        EXPECT_GE (countServiceLines ("POST /oauth/token huge answer begins"), 1);

        app.terminate();
        ASSERT_TRUE (app.waitForExit()) << "the program did not quit on SIGTERM";
        EXPECT_EQ (app.getExitCode(), 0);

        ASSERT_TRUE (resetFaults());
    }
}

TEST_F (UnboundedAnswersEndToEndTest, QuitsInOrderWhileHugeAnswersToEveryRequestAreStillArriving)
{
    // 50 MB to every request: at once, and in pieces of 64 kB a fifth of a second apart, so that
    // an answer is still arriving when the program is asked to quit. With the sign-in's answer
    // huge too the program goes no further than the sign-in, which it makes on the message
    // thread: read whole, that answer kept the quit waiting until all of it had arrived (20 s at
    // once, minutes slowly). With it spared, the program goes on to ask for the account, the tags
    // and the rest.
    struct Case
    {
        const char* name;
        int pauseMs;
        bool signInSpared;
    };

    const Case cases[] = {
        {"at once, the sign-in's answer too", 0, false},
        {"slowly, the sign-in's answer too", 200, false},
        {"at once", 0, true},
        {"slowly", 200, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        serviceLog.clear();
        data.getChildFile ("alice/local/app.log").deleteFile();

        if (c.signInSpared)
        {
            ASSERT_TRUE (setFault (R"({"path": "/oauth/token", "kind": "stall", "ms": 0, "count": 100000})"));
        }

        ASSERT_TRUE (setFault (
            R"({"path": "*", "kind": "huge", "body": "x", "times": 50000000, "count": 100000, "ms": )" +
            juce::String (c.pauseMs) + "}"));

        AppProcess app (data, assets, {}, folder / "output.txt");
        ASSERT_TRUE (app.started());
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&]
            {
                const auto seen = c.signInSpared ? countServiceLines ("GET /api/") > 0 &&
                                                       countServiceLines ("huge answer begins") > 0
                                                 : countAppLogLines ("answer refused") > 0;
                return seen || !app.isRunning();
            },
            90000))
            << "the program asked the service for too little";
        EXPECT_TRUE (app.isRunning()) << "the answers ended the program";

        app.terminate();
        ASSERT_TRUE (app.waitForExit()) << "the program did not quit on SIGTERM";
        EXPECT_EQ (app.getExitCode(), 0);

        ASSERT_TRUE (resetFaults());
    }
}
} // namespace
