// The background writing of a database's log during long runs of commits: it follows the log
// file at the database's path as SQLite makes it, deletes it and makes it again, and leaves no
// descriptor open once it ends.

#include "common/sv_test_support.h"

#include <database/sv_wal_writeback.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

namespace
{

/** The targets of this process's open descriptors that are the file, a deleted one marked so. */
juce::StringArray descriptorsOn (const juce::File& file)
{
    juce::StringArray targets;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/fd"), false, "*",
                                                             juce::File::findFilesAndDirectories))
    {
        char target[4096];
        const auto length = ::readlink (entry.getFile().getFullPathName().toRawUTF8(), target, sizeof (target));

        if (length > 0 && juce::String::fromUTF8 (target, (int)length).startsWith (file.getFullPathName()))
            targets.add (juce::String::fromUTF8 (target, (int)length));
    }

    return targets;
}

/** Waits up to ten seconds for the descriptors on the file to be exactly these. */
bool descriptorsBecome (const juce::File& file, const juce::StringArray& expected)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (descriptorsOn (file) != expected)
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return true;
}

TEST (WalWritebackTest, FollowsTheLogAtThePathAndClosesItWhenDone)
{
    const svtest::TempFolder folder;
    const auto database = folder / "local.db";
    const auto log = folder / "local.db-wal";
    const juce::StringArray none, theLog{log.getFullPathName()};

    {
        const WalWriteback writeback (database.getFullPathName());

        // Before the first commit there is no log to open.
        std::this_thread::sleep_for (std::chrono::milliseconds (4 * WalWriteback::intervalMs));
        EXPECT_EQ (descriptorsOn (log), none);

        ASSERT_TRUE (log.replaceWithText ("first log"));
        EXPECT_TRUE (descriptorsBecome (log, theLog)) << descriptorsOn (log).joinIntoString (", ");

        // The last connection's close deletes the log and the next commit makes a new one: the
        // deleted file is let go, and the new one taken up.
        ASSERT_TRUE (log.deleteFile());
        ASSERT_TRUE (log.replaceWithText ("second log"));
        EXPECT_TRUE (descriptorsBecome (log, theLog)) << descriptorsOn (log).joinIntoString (", ");
    }

    EXPECT_EQ (descriptorsOn (log), none);
}

} // namespace
