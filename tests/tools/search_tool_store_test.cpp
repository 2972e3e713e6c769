// sonivault-search --store, run as a program against the stand-in web service on loopback with
// the stored login of the test account.

#include "api/api_test_server.h"

#include <common/sv_child_program.h>
#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace
{
struct StoreToolRun
{
    // Stays -1 when the program cannot be started.
    int exitCode = -1;
    juce::StringArray lines;
    juce::String errors;
};

StoreToolRun runStoreTool (const svapitest::ApiTestServer& server, const juce::File& folder,
                           const juce::StringArray& args)
{
    const auto out = folder.getNonexistentChildFile ("stdout", ".txt", false);
    const auto err = folder.getNonexistentChildFile ("stderr", ".txt", false);

    StoreToolRun run;
    // The two variables lead the child process to the API and web ports of this test's own server.
    const auto pid = svtest::spawnProgram (
        SV_SEARCH_PROGRAM, args, out, err,
        {{"SONIVAULT_LOCAL_API_PORT", std::to_string (server.server.apiPort())},
         {"SONIVAULT_LOCAL_WEB_PORT", std::to_string (server.server.port())}});

    if (pid == 0)
    {
        ADD_FAILURE() << "cannot start " << SV_SEARCH_PROGRAM;
        return run;
    }

    int status = 0;
    ::waitpid (pid, &status, 0);
    // A child ended by a signal gets 128 plus the signal number, as shells report it: signal 11
    // gives 139, so a crash cannot pass for success.
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    run.lines.addLines (juce::String::fromUTF8 (out.loadFileAsString().toRawUTF8()).trimEnd());
    run.lines.removeEmptyStrings (false);
    run.errors = err.loadFileAsString();
    return run;
}

class StoreSearchToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (server.started);
        svapitest::storeLogin (svapitest::user, svapitest::password);
        // The child process cannot see this process's memory, so the login must be in the options
        // file before the program starts.
        ASSERT_TRUE (zel::getAppOptions()->saveToFile().wasOk());
    }

    svapitest::ApiTestServer server;
    svtest::TempFolder folder;
};

TEST_F (StoreSearchToolTest, PrintsTheNamesThenTheSummary)
{
    struct Case
    {
        juce::StringArray args;
        int names;
        juce::String summary;
    };

    // The last two cases show the limit at work: without --max the program prints 50 of 70 names
    // and reports more=1, while --max 100 lets all 70 through and more drops to 0.
    const Case cases[] = {
        {{"--store", "kick"}, 12, "found=12 total=12 more=0"},
        {{"--store", ""}, 50, "found=50 total=70 more=1"},
        {{"--store", "--max", "100", ""}, 70, "found=70 total=70 more=0"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = runStoreTool (server, folder.get(), c.args);

        ASSERT_EQ (run.exitCode, 0) << run.errors;
        // One line for each name and one for the summary: 12 names make 13 lines. The fatal check
        // also guards the index below.
        ASSERT_EQ (run.lines.size(), c.names + 1);
        EXPECT_EQ (run.lines[run.lines.size() - 1], c.summary);
    }
}

TEST_F (StoreSearchToolTest, TheSeedGivesTheSameOrderEachRun)
{
    const auto first = runStoreTool (server, folder.get(), {"--store", "--seed", "3", "loop"});
    const auto second = runStoreTool (server, folder.get(), {"--store", "--seed", "3", "loop"});
    const auto plain = runStoreTool (server, folder.get(), {"--store", "loop"});

    ASSERT_EQ (first.exitCode, 0) << first.errors;
    EXPECT_EQ (first.lines, second.lines);
    // The seed must change the order but not the number of items, so the line counts are compared
    // as well.
    EXPECT_NE (first.lines, plain.lines);
    EXPECT_EQ (first.lines.size(), plain.lines.size());
}

TEST_F (StoreSearchToolTest, ASearchTheStoreRefusesExitsWithItsMessage)
{
    const auto run = runStoreTool (server, folder.get(), {"--store", "kick OR snare"});

    EXPECT_NE (run.exitCode, 0);
    // The store's own message has to reach the user on stderr; a failing exit code alone would not
    // tell why.
    EXPECT_TRUE (run.errors.contains ("Unsupported search in store.")) << run.errors;
}
} // namespace
