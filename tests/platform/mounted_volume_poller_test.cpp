// Mount changes seen by reading a mount table: a table file of the test's own stands for
// /proc/self/mountinfo.

#include <common/sv_test_support.h>
#include <volumes/sv_mounted_volume_poller.h>

namespace
{
const char* const rootMount = "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n";
const char* const driveMount = "97 22 8:17 / /media/me/SAMPLES rw,nosuid shared:51 - exfat /dev/sdb1 rw\n";
} // namespace

TEST (SvMountedVolumePoller, CallsBackOnlyWhenTheTableDiffersFromTheLastReading)
{
    svtest::TempFolder temp;
    const auto table = temp / "mountinfo";
    ASSERT_TRUE (table.replaceWithText (rootMount));

    int changes = 0;
    SvMountedVolumePoller poller ([&] { ++changes; }, table, 60 * 60 * 1000); // only checkNow() reads

    struct Step
    {
        const char* label;
        juce::String contents; // empty: the table is deleted
        int changesAfter;
    };

    const Step steps[] = {
        {"unchanged", rootMount, 0},
        {"a drive plugged in", juce::String (rootMount) + driveMount, 1},
        {"the same table written again", juce::String (rootMount) + driveMount, 1},
        {"the drive unplugged", rootMount, 2},
        {"the table unreadable", {}, 3},
        {"still unreadable", {}, 3},
        {"readable again", rootMount, 4},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.label);

        if (step.contents.isEmpty())
            table.deleteFile();
        else
            ASSERT_TRUE (table.replaceWithText (step.contents));

        poller.checkNow();
        EXPECT_EQ (changes, step.changesAfter);
    }
}

TEST (SvMountedVolumePoller, ItsTimerNoticesAChangeOnTheMessageThread)
{
    svtest::TempFolder temp;
    const auto table = temp / "mountinfo";
    ASSERT_TRUE (table.replaceWithText (rootMount));

    int changes = 0;
    bool onMessageThread = true;
    SvMountedVolumePoller poller (
        [&]
        {
            onMessageThread =
                onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
            ++changes;
        },
        table, 20);

    ASSERT_TRUE (table.replaceWithText (juce::String (rootMount) + driveMount));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return changes == 1; }));
    EXPECT_TRUE (onMessageThread);
}

TEST (SvMountedVolumePoller, ReadsKernelTablesThatAnnounceNoSize)
{
    // Files below /proc give their size as 0. This process's I/O counters count every read,
    // the poller's own included, so each reading differs from the last, but only when the
    // poller reads past the announced size.
    const juce::File counters ("/proc/self/io");

    if (!counters.existsAsFile())
        GTEST_SKIP() << "no I/O accounting in this kernel";

    int changes = 0;
    SvMountedVolumePoller poller ([&] { ++changes; }, counters, 60 * 60 * 1000);
    poller.checkNow();
    EXPECT_EQ (changes, 1);
}
