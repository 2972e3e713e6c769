// The real program with a user folder that holds a named pipe, a socket, a link to a device and
// links that lead nowhere beside real sounds: one of the library's sounds awaiting analysis has
// been replaced by a pipe of its name. Signed in with stored credentials against the stand-in
// service, the program analyses its user content, refuses the pipe with its reason instead of
// waiting on it for ever, and quits in order on SIGTERM.

#include "app_process.h"
#include "app_service_fixture.h"

#include <common/sv_child_program.h>
#include <common/sv_dev_server_log.h>
#include <common/sv_special_files.h>
#include <common/sv_test_authority.h>
#include <common/sv_test_support.h>
#include <devserver/sv_dev_server.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <iostream>

namespace
{
using svtest::AppProcess;

/** The first column of the first row of a query, as an integer; -1 on failure. */
juce::int64 querySpecialFilesLibrary (const juce::File& databaseFile, const juce::String& sql)
{
    sqlite3* handle = nullptr;
    sqlite3_stmt* statement = nullptr;
    juce::int64 value = -1;

    if (sqlite3_open_v2 (databaseFile.getFullPathName().toRawUTF8(), &handle, SQLITE_OPEN_READONLY,
                         nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2 (handle, sql.toRawUTF8(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step (statement) == SQLITE_ROW)
        value = sqlite3_column_int64 (statement, 0);

    sqlite3_finalize (statement);
    sqlite3_close_v2 (handle);
    return value;
}

class SpecialFilesEndToEndTest : public svtest::AppServiceTest
{
protected:
    void SetUp() override
    {
        AppServiceTest::SetUp();

        if (HasFatalFailure())
            return;

        ASSERT_TRUE (startService());

        // The debug logs hold the analysis's lines.
        ASSERT_TRUE (
            data.getChildFile ("app_options.xml")
                .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<state server_selection=\"3\" username=\"alice\" libraryLocation=\"" +
                                  (folder / "library").getFullPathName() +
                                  "\" debug_logging=\"1\" show_first_steps=\"0\"/>\n"));

        // Stored as the run script stores them, so no login window waits for a user.
        ASSERT_TRUE (storeLogin ("alice", password));

        ASSERT_TRUE (tree.isMade());
        ASSERT_TRUE (account.createDirectory());
        ASSERT_NO_FATAL_FAILURE (indexUserFolder());
    }

    void TearDown() override
    {
        // A program stuck on the pipe is let go before it is killed.
        tree.releaseBlockedReaders();

        if (HasFailure())
            std::cout << "----- program output -----\n"
                      << (folder / "output.txt").loadFileAsString() << std::endl;
    }

    /** The user folder as an earlier run of the indexer left it in the account's library: the
        real sounds recorded and awaiting analysis, the special names passed over.
    */
    void indexUserFolder()
    {
        const auto out = folder / "index-out.txt";
        const auto err = folder / "index-err.txt";
        const auto pid = svtest::spawnProgram (
            SV_INDEX_PROGRAM, {"--db", library().getFullPathName(), tree.getFolder().getFullPathName()}, out,
            err, {{"SONIVAULT_ASSETS_DIR", assets.getFullPathName().toStdString()}});
        ASSERT_NE (pid, 0);

        int status = 0;
        ASSERT_TRUE (svtest::endsWithin (
            std::chrono::minutes (4), [&] { ::waitpid (pid, &status, 0); }, [pid] { ::kill (pid, SIGKILL); }))
            << "sonivault-index did not end";
        ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << err.loadFileAsString();
        ASSERT_EQ (out.loadFileAsString().trim(), "indexed=2 folders=1 skipped=7") << err.loadFileAsString();
    }

    juce::File library() const { return account.getChildFile ("local.db"); }

    /** Whether a debug log of the program holds the text. */
    bool anyLogContains (const juce::String& text) const
    {
        for (const auto& log : data.findChildFiles (juce::File::findFiles, true, "*.log"))
            if (log.loadFileAsString().contains (text))
                return true;

        return false;
    }

    juce::File account{data.getChildFile ("alice/local")};
    svtest::SpecialFileTree tree{folder / "My Samples"};
};
} // namespace

TEST_F (SpecialFilesEndToEndTest, AnalysisRefusesAPipeInASoundsPlaceAndTheProgramQuitsInOrder)
{
    // Only names make the folder's listing hash, so the start-up scan leaves the tree alone and
    // the sound's item still awaits analysis, now of a pipe.
    const auto pipe = tree / "snare.wav";
    ASSERT_TRUE (pipe.deleteFile());
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);

    AppProcess app (data, assets, {}, folder / "output.txt");
    ASSERT_TRUE (app.started());

    const auto refusal = "Not analysing " + pipe.getFullPathName() + ": not a regular file (a named pipe)";
    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([&] { return anyLogContains (refusal) || !app.isRunning(); }, 180000))
        << "the analysis never refused the pipe";
    ASSERT_TRUE (app.isRunning()) << app.getOutput();

    app.terminate();
    ASSERT_TRUE (app.waitForExit (60000)) << "the program did not quit";
    EXPECT_EQ (app.getExitCode(), 0);

    // What the indexer passed over is still not in the library.
    for (const auto& special : tree.getSpecials())
        EXPECT_EQ (querySpecialFilesLibrary (library(), "SELECT count(*) FROM CLOUDITEMS WHERE name = '" +
                                                            special.name.replace ("'", "''") + "'"),
                   0)
            << special.name;
}
