// An unattended run of the real program with "--quit-after-sync": signed in with stored
// credentials against the stand-in service, it brings the account's library in and ends by
// itself, but only after a sync that completed.

#include "app_process.h"

#include <common/sv_dev_server_log.h>
#include <common/sv_test_authority.h>
#include <common/sv_test_support.h>
#include <devserver/sv_dev_server.h>

#include <gtest/gtest.h>

#include <iostream>
#include <mutex>

namespace
{
using svtest::AppProcess;

constexpr const char* unattendedControlSecret = "control";

class QuitAfterSyncEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        data.createDirectory();

        ASSERT_TRUE (authority.made);
        ASSERT_TRUE (svtest::getRepositoryAssetsFolder().copyDirectoryTo (assets));
        ASSERT_TRUE (assets.getChildFile ("certificates").createDirectory());
        ASSERT_TRUE (authority.ca.copyFileTo (assets.getChildFile ("certificates/cacert.pem")));

        auto options = svtest::makeDevServerOptions (authority, serviceLog);
        options.dataFolder = folder / "service";
        options.users = {{"alice", "secret"}};
        options.controlSecret = unattendedControlSecret;

        std::string error;
        ASSERT_TRUE (service.start (options, error)) << error;
        setenv ("SONIVAULT_LOCAL_WEB_PORT", juce::String (service.port()).toRawUTF8(), 1);
        setenv ("SONIVAULT_LOCAL_API_PORT", juce::String (service.apiPort()).toRawUTF8(), 1);

        ASSERT_TRUE (data.getChildFile ("app_options.xml")
                         .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<state server_selection=\"3\" username=\"alice\" show_first_steps=\"0\"/>\n"));

        // Stored as the run script stores them, so no login window waits for a user.
        juce::ChildProcess tool;
        ASSERT_TRUE (
            tool.start (juce::StringArray{"/usr/bin/env", "SONIVAULT_DATA_DIR=" + data.getFullPathName(),
                                          SV_OPTIONS_PROGRAM, "set-credentials", "alice", "secret"}));
        ASSERT_TRUE (tool.waitForProcessToFinish (30000));
        ASSERT_EQ (tool.getExitCode(), 0u) << tool.readAllProcessOutput();
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cout << "----- program output -----\n"
                      << (folder / "output.txt").loadFileAsString() << std::endl;
    }

    std::unique_ptr<AppProcess> start()
    {
        return std::make_unique<AppProcess> (data, assets, juce::StringArray{"--quit-after-sync"},
                                             folder / "output.txt");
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

    svtest::TempFolder folder;
    juce::File data{folder / "data"}, assets{folder / "assets"};
    svtest::TestAuthority authority{folder / "ca"};
    DevServer service;
    svtest::DevServerLog serviceLog;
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
} // namespace
