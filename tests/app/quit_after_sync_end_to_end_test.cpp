// An unattended run of the real program with "--quit-after-sync": signed in with stored
// credentials against the stand-in service, it brings the account's library in and ends by
// itself, but only after a sync that completed.

#include "app_process.h"
#include "app_service_fixture.h"

#include <common/sv_dev_server_log.h>
#include <common/sv_test_authority.h>
#include <common/sv_test_support.h>
#include <devserver/sv_dev_server.h>

#include <gtest/gtest.h>

#include <iostream>
#include <mutex>

#include <signal.h>

namespace
{
using svtest::AppProcess;

constexpr const char* unattendedControlSecret = "control";

/** The news page's WebKit process, which the program starts as a child of its own; 0 while
    there is none.
*/
pid_t findNewsPageProcess (pid_t program)
{
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto pid = entry.getFileName().getIntValue();

        if (pid <= 0)
            continue;

        // "pid (name) state ppid ...": the name may hold blanks, so the fields are read after it.
        const auto fields = juce::StringArray::fromTokens (
            entry.getChildFile ("stat").loadFileAsString().fromLastOccurrenceOf (")", false, false).trim(),
            " ", "");

        if (fields.size() < 2 || fields[1].getIntValue() != (int)program)
            continue;

        juce::MemoryBlock arguments;
        entry.getChildFile ("cmdline").loadFileAsData (arguments);
        auto* bytes = static_cast<char*> (arguments.getData());

        for (size_t i = 0; i < arguments.getSize(); ++i)
            if (bytes[i] == 0)
                bytes[i] = ' ';

        if (arguments.toString().contains (" --juce-gtkwebkitfork-child "))
            return (pid_t)pid;
    }

    return 0;
}

/** Whether a SIGTERM sent to the process waits in it (as it does in a stopped one). */
bool hasPendingTermination (pid_t process)
{
    const auto status = juce::File ("/proc/" + juce::String ((int)process) + "/status").loadFileAsString();

    for (const auto& line : juce::StringArray::fromLines (status))
        if (line.startsWith ("ShdPnd:") || line.startsWith ("SigPnd:"))
            if ((line.fromFirstOccurrenceOf (":", false, false).trim().getHexValue64() &
                 (1 << (SIGTERM - 1))) != 0)
                return true;

    return false;
}

class QuitAfterSyncEndToEndTest : public svtest::AppServiceTest
{
protected:
    void SetUp() override
    {
        AppServiceTest::SetUp();

        if (HasFatalFailure())
            return;

        ASSERT_TRUE (startService ([] (auto& options) { options.controlSecret = unattendedControlSecret; }));

        ASSERT_TRUE (data.getChildFile ("app_options.xml")
                         .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<state server_selection=\"3\" username=\"alice\" show_first_steps=\"0\"/>\n"));

        // Stored as the run script stores them, so no login window waits for a user.
        ASSERT_TRUE (storeLogin ("alice", password));
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cout << "----- program output -----\n"
                      << (folder / "output.txt").loadFileAsString() << std::endl;
    }

    std::unique_ptr<AppProcess> start (const juce::StringArray& arguments = {"--quit-after-sync"})
    {
        return std::make_unique<AppProcess> (data, assets, arguments, folder / "output.txt");
    }

    /** Queues a fault on the stand-in with the curl program, as a tool outside the program. */
    ::testing::AssertionResult setFault (const juce::String& json)
    {
        juce::ChildProcess curl;

        if (!curl.start (juce::StringArray{"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--cacert",
                                           authority.ca.getFullPathName(), "-H",
                                           juce::String ("X-Control-Secret: ") + unattendedControlSecret,
                                           "-H", "Content-Type: application/json", "--data", json,
                                           "https://127.0.0.1:" + juce::String (service.apiPort()) +
                                               "/_control/fault"}))
            return ::testing::AssertionFailure() << "curl could not be started";

        const auto answer = curl.readAllProcessOutput();
        return answer == "200" ? ::testing::AssertionSuccess()
                               : ::testing::AssertionFailure() << "the fault was refused: " << answer;
    }

    int countServiceRequests (const std::string& text) const
    {
        return serviceLog.count ([&text] (const std::string& line)
                                 { return line.find (text) != std::string::npos; });
    }

    /** The library timestamp the sync stored in the account's folder; 0 while there is none. */
    juce::int64 storedLibraryTimestamp() const
    {
        for (const auto& file : data.findChildFiles (juce::File::findFiles, true, "inbound_timestamp.dat"))
            return file.loadFileAsString().getLargeIntValue();

        return 0;
    }
};

TEST_F (QuitAfterSyncEndToEndTest, EndsByItselfOnceTheLibraryHasArrived)
{
    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (app->waitForExit (120000)) << "the program did not end after its sync";

    EXPECT_EQ (app->getExitCode(), 0);
    EXPECT_GE (countServiceRequests ("GET /api/cloud_items.xml 200"), 1);
    EXPECT_GT (storedLibraryTimestamp(), 0) << "ended only after the library sync completed";
}

TEST_F (QuitAfterSyncEndToEndTest, KeepsRunningWhenTheSyncFails)
{
    // Every sync fails at its first request, so no sync can complete.
    ASSERT_TRUE (
        setFault (R"({"path": "/api/timestamp.xml", "kind": "status", "status": 500, "count": 1000})"));

    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return countServiceRequests ("GET /api/timestamp.xml 500") >= 1 || !app->isRunning(); },
        90000));

    // The failed sync is followed by its back-off; the program must still be there after it.
    (void)svtest::pumpMessagesUntil ([&] { return !app->isRunning(); }, 3000);
    EXPECT_TRUE (app->isRunning()) << "a failed sync ended the unattended run";
    EXPECT_EQ (storedLibraryTimestamp(), 0);

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
}

TEST_F (QuitAfterSyncEndToEndTest, EndsWhenAskedWhileTheNewsPageProcessDoesNotAnswer)
{
    // An ordinary start runs on until it is asked to quit. (A first sync that fails would keep
    // the synchronising panel up and the news page away.)
    auto app = start ({});
    ASSERT_TRUE (app->started());

    // Once the page has been asked for, its process has handed its window over. From then on it
    // is stopped, as a page process that hangs is: it takes no "quit".
    pid_t page = 0;
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            page = countServiceRequests ("GET /images/news/") >= 1 ? findNewsPageProcess (app->getPid()) : 0;
            return page > 0 || !app->isRunning();
        },
        90000));
    ASSERT_GT (page, 0) << "the program ended before its news page showed";
    ASSERT_EQ (::kill (page, SIGSTOP), 0);

    app->terminate();

    // The program gives up waiting and ends the page's process with SIGTERM, which waits in the
    // stopped process until it runs again.
    const auto ended =
        svtest::pumpMessagesUntil ([&] { return hasPendingTermination (page) || !app->isRunning(); }, 60000);
    ::kill (page, SIGCONT);
    ASSERT_TRUE (ended) << "the program never ended its page's process";

    ASSERT_TRUE (app->waitForExit()) << "the program did not end after its page's process had";
    EXPECT_EQ (app->getExitCode(), 0);
}
} // namespace
