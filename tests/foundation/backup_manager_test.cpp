// The backup history: what a run writes, how the numbered copies turn over, what it leaves
// alone, how failures keep the history, and how removal and shutdown stop a running backup.

#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <foundation/z_backup_agent.h>

#include <zel/zel_settings_keys.h>

#include <atomic>

namespace
{
// 259,200,000 ms, longer than the two days that must pass between backups outside test mode, so
// one step of this size makes the next backup due.
constexpr juce::int64 threeDaysMs = 3 * 86400 * 1000LL;

/** Unpacks the single entry of an archive: its name, time and text. */
struct ArchiveEntry
{
    // Stays 0 for an archive that is missing or cannot be read, and name and text stay empty. A
    // comparison with the expected text then fails without a crash.
    int numEntries = 0;
    juce::String name, text;
    juce::Time time;
};

ArchiveEntry readArchive (const juce::File& archive)
{
    juce::ZipFile zip (archive);
    ArchiveEntry result;
    result.numEntries = zip.getNumEntries();

    // getEntry gives null when the archive has no entry at that index, so an empty archive skips
    // the block.
    if (auto* entry = zip.getEntry (0))
    {
        result.name = entry->filename;
        result.time = entry->fileTime;

        // createStreamForEntry hands over ownership of the stream, which the unique_ptr deletes
        // before the ZipFile goes.
        if (std::unique_ptr<juce::InputStream> in{zip.createStreamForEntry (0)})
            result.text = in->readEntireStreamAsString();
    }

    return result;
}

/** A backups folder, a source that the pre-backup function writes, and a clock the test moves. */
class BackupManagerTest : public ::testing::Test
{
protected:
    // The log's path does not depend on the fixture, so messages from one test would satisfy the
    // log checks of the next if the file stayed.
    void SetUp() override { channelFile().deleteFile(); }
    void TearDown() override { channelFile().deleteFile(); }

    static juce::File channelFile() { return SvDebugLogger::getChannelFile ("BackupManager"); }

    // The clock and the move function keep a pointer to the fixture, so a manager must be
    // destroyed before the fixture is. Both read the fixture's members at the time of the call, so
    // a test can change the offset or refuseMove after making the manager.
    std::unique_ptr<BackupManager> makeManager (bool testMode = false)
    {
        BackupManager::Options options;
        options.testMode = testMode;
        // The offset is added to the real time, so the clock also runs on by itself between two
        // steps of a test.
        options.clock = [this]
        { return juce::Time (juce::Time::currentTimeMillis() + clockOffsetMs.load()); };
        // A refused move answers false and leaves the file where it was. With refuseMove unset,
        // the files are really moved.
        options.moveFile = [this] (const juce::File& from, const juce::File& to)
        { return !(refuseMove != nullptr && refuseMove (from, to)) && from.moveFileTo (to); };
        return std::make_unique<BackupManager> (backups, options);
    }

    /** Renames for which this answers true fail, as on a full or failing disk. Set between runs. */
    std::function<bool (const juce::File& from, const juce::File& to)> refuseMove;

    /** The "local" item, whose pre-backup function writes the next text into the dump. */
    std::unique_ptr<BackupItem> makeItem (BackupManager& manager)
    {
        // The item is built with a reference to its manager, so tests declare it after the
        // manager, and it is destroyed first.
        BackupItem::Description description;
        description.name = "local";
        description.source = dump;
        description.deleteSourceAfterBackup = true;
        description.preBackupFunction = [this] (const BackupItem::ShouldStop&)
        {
            // Counts before writing, so the first dump reads "backup 1". A run that fails later,
            // while placing its archive, has still used up a number.
            ++preBackupCalls;
            return dump.replaceWithText ("backup " + juce::String (preBackupCalls.load()));
        };

        return std::make_unique<BackupItem> (description, manager);
    }

    // Calls the timer's callback directly instead of waiting out the check interval, then gives
    // the run 20 seconds to end. ASSERT_TRUE leaves this helper but not the test that called it,
    // so after a timeout the test goes on with a failure recorded.
    static void runOnce (BackupManager& manager)
    {
        manager.timerCallback();
        ASSERT_TRUE (manager.waitForRunToEnd (20000));
    }

    // The file gathers the messages of all runs since it was last deleted, so a match may come
    // from an earlier run of the same test.
    static juce::String logText() { return channelFile().loadFileAsString(); }

    // The newest copy carries no number, ".1" is the one before it, and ".4" is the oldest that is
    // kept.
    juce::String historyText (const juce::String& suffix) const
    {
        return readArchive (backups.getChildFile ("local_backup" + suffix)).text;
    }

    // Must stay above backups and dump: members are initialised in the order of declaration, and
    // both paths are built from this folder.
    svtest::TempFolder folder;
    const juce::File backups = folder / "backups";
    const juce::File dump = folder / "local.dump";
    // Atomic, like the counter below, because a run works on another thread while the test's own
    // thread moves the clock or reads the count.
    std::atomic<juce::int64> clockOffsetMs{0};
    std::atomic<int> preBackupCalls{0};
    // Both options are members so that they are set before a test body makes its manager, which
    // looks at perform_backups when it is constructed.
    svtest::ScopedAppOption debugLogging{SettingsKeys::debug_logging, true};
    svtest::ScopedAppOption backupsOn{SettingsKeys::perform_backups, true};
};
} // namespace

//==============================================================================
TEST_F (BackupManagerTest, TheFirstBackupIsOneArchiveOfTheSourceWithItsNameAndTime)
{
    auto manager = makeManager();

    // A long compressible text, and a time whose seconds do not fit ZIP's field unhalved.
    BackupItem::Description description;
    description.name = "local";
    description.source = dump;
    description.deleteSourceAfterBackup = true;
    // juce::Time counts months from 0, so this is 14 March 2026, 10:21:47.
    const juce::Time stamp (2026, 2, 14, 10, 21, 47);
    const auto text = juce::String::repeatedString ("sample row; ", 5000);
    // The time is set after the text, since writing the file would replace it with the current
    // time. The lambda refers to text and stamp, which are declared before the item and so outlive
    // it.
    description.preBackupFunction = [&] (const BackupItem::ShouldStop&)
    { return dump.replaceWithText (text) && dump.setLastModificationTime (stamp); };
    // Constructing the item is enough to register it with the manager, so the variable is not used
    // again.
    BackupItem textItem (description, *manager);

    runOnce (*manager);

    const auto archive = backups.getChildFile ("local_backup");
    ASSERT_TRUE (archive.existsAsFile());
    // The text has 12 * 5000 = 60,000 characters, so the archive must be smaller than 6,000 bytes.
    EXPECT_LT (archive.getSize(), (juce::int64)text.length() / 10) << "deflated";

    const auto entry = readArchive (archive);
    EXPECT_EQ (entry.numEntries, 1);
    EXPECT_EQ (entry.name, "local.dump");
    EXPECT_EQ (entry.text, text);
    // The format stores seconds halved: 47 / 2 gives 23, which reads back as 46.
    EXPECT_EQ (entry.time, juce::Time (2026, 2, 14, 10, 21, 46)) << "ZIP keeps even seconds";

    EXPECT_FALSE (dump.exists()) << "the dump is deleted once compressed";
    // The search includes hidden files, so a leftover .local_backup.incoming would make the count
    // 2.
    EXPECT_EQ (backups.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);

    const auto log = logText();
    EXPECT_TRUE (log.contains ("backup starting: local"));
    EXPECT_TRUE (log.contains ("could not rename backup file " + archive.getFullPathName()))
        << "nothing to move to .1 yet";
    EXPECT_TRUE (log.contains ("backup succeeded: local"));

    // Two days have not passed: the next run leaves it.
    runOnce (*manager);
    EXPECT_TRUE (logText().contains ("local did not require a backup"));
}

// The history holds five archives, the newest and .1 to .4. After five runs "backup 1" stands at
// .4, and the sixth run has to drop it to make room.
TEST_F (BackupManagerTest, TheSixthBackupDropsTheOldestAndShiftsTheRest)
{
    auto manager = makeManager();
    auto item = makeItem (*manager);

    for (int run = 0; run < 6; ++run)
    {
        runOnce (*manager);
        // Without this step the next run would find that no backup is due, and the counter would
        // stay at 1.
        clockOffsetMs += threeDaysMs;
    }

    EXPECT_EQ (preBackupCalls.load(), 6);
    EXPECT_EQ (historyText (""), "backup 6");
    EXPECT_EQ (historyText (".1"), "backup 5");
    EXPECT_EQ (historyText (".2"), "backup 4");
    EXPECT_EQ (historyText (".3"), "backup 3");
    EXPECT_EQ (historyText (".4"), "backup 2");
    EXPECT_FALSE (backups.getChildFile ("local_backup.5").exists());
    // The message names .4 because that is where "backup 1" stood when the sixth run began.
    EXPECT_TRUE (
        logText().contains ("removed file " + backups.getChildFile ("local_backup.4").getFullPathName()));
}

// Placing an archive takes several renames: the newest copy is moved aside, then the new archive
// takes its name. Each case makes one of these fail, and a failed run must leave names and
// contents as they were.
TEST_F (BackupManagerTest, AnArchiveThatCannotBePutInPlaceLeavesEveryCopyAsItWas)
{
    const struct
    {
        const char* description;
        const char* refusedSourceName;
    } cases[] = {
        {"the new archive cannot be renamed into place", ".local_backup.incoming"},
        {"the newest copy cannot be moved aside", "local_backup"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // One fixture serves both cases, so the folder, log, clock and counter are reset by hand.
        // The manager made below creates the folder again.
        backups.deleteRecursively();
        channelFile().deleteFile();
        clockOffsetMs = 0;
        preBackupCalls = 0;
        refuseMove = nullptr;

        auto manager = makeManager();
        auto item = makeItem (*manager);

        // A full history: the newest copy and four numbered ones.
        for (int run = 0; run < 5; ++run)
        {
            runOnce (*manager);
            clockOffsetMs += threeDaysMs;
        }

        ASSERT_EQ (historyText (""), "backup 5");
        ASSERT_EQ (historyText (".4"), "backup 1");

        // The whole file name is compared, so refusing local_backup does not also refuse
        // local_backup.1.
        const juce::String refused (c.refusedSourceName);
        refuseMove = [refused] (const juce::File& from, const juce::File&)
        { return from.getFileName() == refused; };

        // More failing runs than the history is long.
        for (int run = 0; run < 6; ++run)
        {
            runOnce (*manager);
            clockOffsetMs += threeDaysMs;
        }

        EXPECT_TRUE (logText().contains ("backup failed: move failed when backing up local")) << logText();
        EXPECT_EQ (historyText (""), "backup 5");

        // n = 1 expects "backup 4" and n = 4 expects "backup 1". Had each failed run lost one
        // copy, six of them would have emptied the history.
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ (historyText ("." + juce::String (n)), "backup " + juce::String (5 - n));

        EXPECT_EQ (backups.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 5)
            << "no archive left behind";

        // Once renames work again, the next run shifts the history as usual.
        refuseMove = nullptr;
        // Due without a further step, because the last failing run was followed by one.
        runOnce (*manager);
        // Five good and six refused runs have used the numbers 1 to 11, so this dump is the
        // twelfth. "backup 5" moves to .1, and "backup 1" drops off the end.
        EXPECT_EQ (historyText (""), "backup 12");
        EXPECT_EQ (historyText (".1"), "backup 5");
        EXPECT_EQ (historyText (".4"), "backup 2");
    }
}

TEST_F (BackupManagerTest, APlacementInterruptedByACrashLosesNoCopy)
{
    // The newest copy was moved aside and then the process ended: before the new archive
    // arrived, or before the history was shifted.
    const struct
    {
        const char* description;
        bool newArchiveArrived;
    } cases[] = {
        {"before the new archive arrived", false},
        {"before the history was shifted", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // The log is not cleared here as in the other tables, since this test checks files and
        // reads no messages.
        backups.deleteRecursively();
        clockOffsetMs = 0;
        preBackupCalls = 0;

        auto manager = makeManager();
        auto item = makeItem (*manager);

        for (int run = 0; run < 2; ++run)
        {
            runOnce (*manager);
            clockOffsetMs += threeDaysMs;
        }

        // "backup 2" is the newest, "backup 1" is .1.
        const auto newest = backups.getChildFile ("local_backup");
        const auto hidden = backups.getChildFile (".local_backup.previous");
        // Leaves the folder as it is halfway through a placement, with the newest copy under its
        // hidden name and nothing at local_backup.
        ASSERT_TRUE (newest.moveFileTo (hidden));

        if (c.newArchiveArrived)
        {
            // A copy of .1 stands for the archive that had arrived.
            ASSERT_TRUE (backups.getChildFile ("local_backup.1").copyFileTo (newest));
        }

        // This run has two jobs: it takes the hidden copy back into the history, then adds its own
        // archive in front. Going on without the first would lose "backup 2".
        runOnce (*manager);

        EXPECT_FALSE (hidden.exists());
        EXPECT_EQ (historyText (""), "backup 3");

        // With an archive already in place, the hidden copy is older than that archive and newer
        // than .1, so it goes between them. The new backup then pushes all three down by one.
        if (c.newArchiveArrived)
        {
            EXPECT_EQ (historyText (".1"), "backup 1"); // the archive that had arrived
            EXPECT_EQ (historyText (".2"), "backup 2");
            EXPECT_EQ (historyText (".3"), "backup 1");
        }
        else
        {
            EXPECT_EQ (historyText (".1"), "backup 2");
            EXPECT_EQ (historyText (".2"), "backup 1");
        }
    }
}

TEST_F (BackupManagerTest, FilesTheHistoryDoesNotKnowAreLeftAlone)
{
    auto manager = makeManager();
    auto item = makeItem (*manager);

    // One name has no number after the dot, one has the number 0 although copies count from 1, and
    // one is unrelated. other_backup.1 looks like a copy, but of an item this manager does not
    // have.
    const juce::StringArray strangers{"local_backup.txt", "local_backup.0", "notes.txt", "other_backup.1"};

    for (auto& name : strangers)
        ASSERT_TRUE (backups.getChildFile (name).replaceWithText (name));

    // These files are written after the manager was constructed, so it is the run that has to
    // clear them away.
    ASSERT_TRUE (backups.getChildFile ("local_backup.7").replaceWithText ("too old"));
    ASSERT_TRUE (backups.getChildFile (".local_backup.incoming").replaceWithText ("left by a crash"));

    runOnce (*manager);

    for (auto& name : strangers)
        EXPECT_EQ (backups.getChildFile (name).loadFileAsString(), name);

    EXPECT_FALSE (backups.getChildFile ("local_backup.7").exists()) << "beyond the history";
    EXPECT_FALSE (backups.getChildFile (".local_backup.incoming").exists());
    EXPECT_EQ (historyText (""), "backup 1");

    const auto log = logText();
    EXPECT_TRUE (log.contains ("unexpected file in backup folder " +
                               backups.getChildFile ("local_backup.txt").getFullPathName()));
    EXPECT_TRUE (log.contains ("found a backup file with a zero number"));
    // The unfinished archive bears a name the manager uses itself, so it is removed without being
    // reported as unexpected.
    EXPECT_FALSE (log.contains ("incoming"));
}

TEST_F (BackupManagerTest, ABackupThatCannotBeWrittenOrPlacedKeepsTheHistory)
{
    const struct
    {
        const char* description;
        std::function<void (const juce::File& backupsFolder)> arrange;
        bool preBackupResult;
        juce::String expectedFailure;
    } cases[] = {
        {"the pre-backup function refuses", {}, false, "backup aborted by preBackupFunction"},
        {"the source is missing", {}, true, "source does not exist: "},
        {"the archive cannot be written (as on a full disk)",
         [] (const juce::File& backupsFolder)
         {
             // A folder with something in it can neither be opened for writing as a file nor be
             // removed by a plain delete, so it blocks all five runs.
             const auto blocker = backupsFolder.getChildFile (".local_backup.incoming");
             blocker.createDirectory();
             blocker.getChildFile ("keep").replaceWithText ("x");
         },
         true, "compression failed"},
        {"a folder stands where the new archive goes",
         [] (const juce::File& backupsFolder)
         { backupsFolder.getChildFile ("local_backup").createDirectory(); },
         true, "destination was a directory "},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        backups.deleteRecursively();
        // The refusing case writes the dump before it answers false. A dump left from it would
        // spoil the case after it, which needs the source to be missing.
        dump.deleteFile();
        channelFile().deleteFile();

        auto manager = makeManager();
        juce::StringArray history;

        // The copies are plain text and not archives, so they are compared below by loading the
        // files, not through historyText.
        for (int n = 1; n <= 4; ++n)
        {
            const auto file = backups.getChildFile ("local_backup." + juce::String (n));
            ASSERT_TRUE (file.replaceWithText ("copy " + juce::String (n)));
            history.add (file.getFileName());
        }

        BackupItem::Description description;
        description.name = "local";
        description.source = dump;
        description.deleteSourceAfterBackup = true;
        // The missing-source case is recognised by its expected message. Its function then reports
        // success without having written a dump.
        const auto writesDump = !c.expectedFailure.startsWith ("source");
        description.preBackupFunction = [this, &c, writesDump] (const BackupItem::ShouldStop&)
        { return (!writesDump || dump.replaceWithText ("new")) && c.preBackupResult; };

        // Runs once the manager has prepared the folder, so what it puts there is met by the runs
        // and not by the constructor.
        if (c.arrange)
            c.arrange (backups);

        BackupItem item (description, *manager);

        // Five failing runs (more than the history is long) must leave every copy in place.
        for (int run = 0; run < 5; ++run)
        {
            runOnce (*manager);
            clockOffsetMs += threeDaysMs;
        }

        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ (backups.getChildFile ("local_backup." + juce::String (n)).loadFileAsString(),
                       "copy " + juce::String (n));

        // Asks for a file, not for existence, because the last case leaves its own folder under
        // this name.
        EXPECT_FALSE (backups.getChildFile ("local_backup").existsAsFile());
        EXPECT_TRUE (logText().contains ("backup failed: " + c.expectedFailure)) << logText();
        EXPECT_TRUE (logText().contains (" when backing up local"));
    }
}

//==============================================================================
TEST_F (BackupManagerTest, RemovingAnItemStopsItsRunningBackupAndItIsNeverCalledAgain)
{
    auto manager = makeManager();
    juce::WaitableEvent entered;
    std::atomic<bool> sawStop{false};

    BackupItem::Description description;
    description.name = "local";
    description.source = dump;
    // The lambda uses the test's locals by reference. That holds because resetting the item below
    // waits until the function has returned.
    description.preBackupFunction = [&] (const BackupItem::ShouldStop& shouldStop)
    {
        ++preBackupCalls;
        entered.signal();

        // A long dump that gives up when asked, as the library's does.
        for (int step = 0; step < 2000 && !shouldStop(); ++step)
            juce::Thread::sleep (10);

        // The loop lasts at least 20 seconds if nobody asks it to stop. In that case sawStop stays
        // false and the check after the reset fails.
        sawStop = shouldStop();
        return !sawStop.load();
    };

    auto item = std::make_unique<BackupItem> (description, *manager);
    // runOnce would not do here: it waits for the run to end, while the run waits for the stop
    // that comes after it.
    manager->timerCallback();
    ASSERT_TRUE (entered.wait (20000));

    item.reset(); // returns only once the function has
    EXPECT_TRUE (sawStop.load());
    EXPECT_TRUE (manager->getItems().isEmpty());

    // The item is gone by now, but the run that was using it may still have to finish.
    ASSERT_TRUE (manager->waitForRunToEnd (20000));
    // Moves the clock so that a backup would be due again. The count of 1 below then shows that
    // the item was removed, not that it was too early.
    clockOffsetMs += threeDaysMs;
    runOnce (*manager);

    EXPECT_EQ (preBackupCalls.load(), 1);
    EXPECT_FALSE (backups.getChildFile ("local_backup").exists());
    // Removing an item is logged as a failed backup, whereas stopping the whole manager, in the
    // next test, is not.
    EXPECT_TRUE (
        logText().contains ("backup failed: backup aborted by preBackupFunction when backing up local"));
}

TEST_F (BackupManagerTest, StoppingTheManagerAbandonsTheArchiveBeingWritten)
{
    auto manager = makeManager();
    juce::WaitableEvent entered;

    BackupItem::Description description;
    description.name = "local";
    description.source = dump;
    description.preBackupFunction = [&] (const BackupItem::ShouldStop& shouldStop)
    {
        // Lets the test stop the manager at a point where the run is known to be inside this
        // function.
        entered.signal();

        for (int step = 0; step < 2000 && !shouldStop(); ++step)
            juce::Thread::sleep (10);

        // Claims success, so the stop must be noticed by the archive writer.
        return dump.replaceWithText (juce::String().paddedRight ('x', 100000));
    };

    auto item = std::make_unique<BackupItem> (description, *manager);
    manager->timerCallback();
    ASSERT_TRUE (entered.wait (20000));

    manager->stopBackups();
    // A timeout of 0 leaves no time to wait, so this holds only if stopBackups itself returned
    // after the run had ended.
    EXPECT_TRUE (manager->waitForRunToEnd (0));
    // The item goes before the manager it refers to.
    item.reset();
    manager.reset();

    EXPECT_EQ (backups.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 0)
        << "no archive, finished or not";
    EXPECT_FALSE (logText().contains ("backup failed"));
    EXPECT_TRUE (logText().contains ("Backup aborted due to shutdown."));
}

//==============================================================================
TEST_F (BackupManagerTest, ConstructionPreparesTheFolderAndTheChecks)
{
    {
        SCOPED_TRACE ("the application's checks");
        auto manager = makeManager();
        EXPECT_TRUE (backups.isDirectory());
        // 31 minutes, or 1,860,000 ms.
        EXPECT_EQ (manager->getCheckIntervalMs(), 31 * 60000);
        EXPECT_FALSE (logText().contains ("backup test mode"));
    }

    {
        SCOPED_TRACE ("test mode: every minute, copies 55 seconds apart");
        auto manager = makeManager (true);
        auto item = makeItem (*manager);
        EXPECT_EQ (manager->getCheckIntervalMs(), 60000);
        EXPECT_TRUE (logText().contains ("backup test mode"));

        runOnce (*manager);
        // Sets the offset instead of adding to it. The first copy was made at offset 0, so 50
        // seconds is still under the 55 needed and 56 is over. Real time passing in between counts
        // too, which leaves about five seconds of slack.
        clockOffsetMs = 50 * 1000;
        EXPECT_FALSE (manager->needsBackup (*item));
        clockOffsetMs = 56 * 1000;
        EXPECT_TRUE (manager->needsBackup (*item));
        runOnce (*manager);
        EXPECT_EQ (historyText (""), "backup 2");
        EXPECT_EQ (historyText (".1"), "backup 1");
    }

    {
        SCOPED_TRACE ("perform_backups off");
        // Overrides the fixture's option until the end of this block, and has to come before the
        // manager that reads it.
        svtest::ScopedAppOption off (SettingsKeys::perform_backups, false);
        channelFile().deleteFile();
        auto manager = makeManager();
        // An interval of 0 means that no periodic checks are set up.
        EXPECT_EQ (manager->getCheckIntervalMs(), 0);
        EXPECT_TRUE (logText().contains ("backups disabled by user"));
    }

    {
        SCOPED_TRACE ("a file where the folder belongs");
        backups.deleteRecursively();
        ASSERT_TRUE (backups.replaceWithText ("not a folder"));
        auto manager = makeManager();
        EXPECT_TRUE (backups.isDirectory());
        // The search takes files and no folders, so the new backups folder does not match. The one
        // hit is the old file under a changed name, with its text intact.
        const auto movedAside = folder.get().findChildFiles (juce::File::findFiles, false, "backups*");
        ASSERT_EQ (movedAside.size(), 1);
        EXPECT_EQ (movedAside[0].loadFileAsString(), "not a folder");
        EXPECT_EQ (manager->getCheckIntervalMs(), 31 * 60000);
    }
}
