// Opening and closing a library database: new files, files that need an upgrade, files from a
// newer program, in-memory databases, the backup dump, and the registration of the databases with
// the item change notifier.

#include <common/sv_test_support.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <foundation/z_backup_agent.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// Fixture in which the library is given a bus and a notifier that outlive it: they are members
// here, while the libraries are made inside the test bodies and are gone before the fixture is.
// File names are resolved in a temporary folder, so a test can leave a library file of a chosen
// version behind and then open the same file as a library.
class LibraryFileTest : public ::testing::Test
{
protected:
    // Opens local.db as the main library, with its cache file beside it. Without a backup manager
    // the library registers no backup. A refused file makes the constructor throw, and the
    // exception passes through here to the caller.
    std::unique_ptr<LocalSampleDatabase> openLibrary (BackupManager* backups = nullptr)
    {
        return std::make_unique<LocalSampleDatabase> (libraryFile, folder / "child_info_cache.db", backups,
                                                      true, &bus, &notifier);
    }

    /** Leaves a library file of the given version behind. */
    void makeFileOfVersion (int version)
    {
        // The connection is local, so it is closed again before a test opens the same file as a
        // library. A failing ASSERT in here leaves this helper, not the test that called it.
        SqliteDB file;
        ASSERT_TRUE (file.open (libraryFile.getFullPathName(), version).wasOk());
        ASSERT_TRUE (
            file.execOnMgmntConnection ("create table APPLIEDTAGS(itemuuid blob, taguuid blob)").wasOk());
    }

    svtest::TempFolder folder;
    // Must stay below folder: members are initialised in the order of their declaration, and this
    // one is computed from the folder.
    const juce::File libraryFile = folder / "local.db";
    SimpleMessageManager bus;
    CloudItemNotifier notifier;
    svtest::RecordingNotify notifications;
};
} // namespace

//==============================================================================
TEST_F (LibraryFileTest, NewFileIsCurrentAndReadyAtOnce)
{
    auto library = openLibrary();

    EXPECT_TRUE (library->isReady());
    EXPECT_TRUE (library->getWaitingMessage().isEmpty());
    EXPECT_EQ (library->getDb().getUserVersion(), currentLocalLibraryVersion);
    EXPECT_TRUE (library->getFastAttributes().tableMatches());
    EXPECT_EQ (library->getItemCount(), 1) << "just the root row";
    EXPECT_EQ (notifier.getNumSources(), 2) << "the library and its folder figures";

    // The registrations have to go with the library, or the notifier would keep sources that no
    // longer exist.
    library.reset();
    EXPECT_EQ (notifier.getNumSources(), 0);
}

TEST_F (LibraryFileTest, InMemoryDatabasesAreReadyAndSeparate)
{
    // Without a file the database lives in memory. Both are given the same notifier, so sharing
    // that must not make them share rows.
    LocalSampleDatabase first (juce::File(), juce::File(), nullptr, false, nullptr, &notifier);
    LocalSampleDatabase second (juce::File(), juce::File(), nullptr, false, nullptr, &notifier);

    EXPECT_TRUE (first.isReady());
    EXPECT_EQ (first.getDb().getState(), SqliteDB::State::openInMemory);

    auto* insert =
        first.getDb().prepare ("insert into CLOUDITEMS (name, itemuuid, isDirectory) values ('x', ?, 0)");
    StatementResetter resetter (insert);
    insert->bindUuid (1, juce::Uuid());
    ASSERT_TRUE (insert->step());

    // The root row and the new one make 2 in the first database, while the second still has its
    // root row alone.
    EXPECT_EQ (first.getItemCount(), 2);
    EXPECT_EQ (second.getItemCount(), 1);
}

TEST_F (LibraryFileTest, InMemoryDatabasesGetTheSchemaOfANewDatabaseWhateverCameBefore)
{
    // Later in-memory databases start from a copy of an earlier one's schema: each must hold
    // what preparing an empty database makes (objects in the same order, version, root row),
    // whatever was written to the databases made before it.
    const auto masterOf = [] (SqliteDB& database)
    {
        // One line of text for each schema object, its columns joined by "|". Ordering by rowid
        // makes the comparison cover the order of creation as well as the contents.
        juce::StringArray rows;
        database.execOnMgmntConnection ("select type, name, tbl_name, sql from sqlite_master order by rowid",
                                        [&rows] (int columns, char** values, char**)
                                        {
                                            juce::StringArray row;

                                            // The sql column is null for indexes that SQLite
                                            // creates by itself, so these get a visible mark of
                                            // their own.
                                            for (int i = 0; i < columns; ++i)
                                                row.add (values[i] != nullptr ? values[i] : "<null>");

                                            rows.add (row.joinIntoString ("|"));
                                            return true;
                                        });
        return rows;
    };

    // The reference is prepared directly by the schema function, without a LocalSampleDatabase, so
    // nothing copied from an earlier library can get into it.
    SqliteDB scratch;
    ASSERT_TRUE (scratch.openInMemory (juce::Uuid().toString()).wasOk());
    ASSERT_TRUE (prepareLocalLibrarySchema (scratch, currentLocalLibraryVersion).wasOk());
    const auto expected = masterOf (scratch);
    // Guards the comparison below: with an empty reference, the trimming would empty the other
    // list too and the two would be equal whatever the database held.
    ASSERT_GT (expected.size(), 5);

    // Keeps the earlier databases alive while the later ones are made, so the three exist side by
    // side.
    std::vector<std::unique_ptr<LocalSampleDatabase>> made;

    for (int i = 0; i < 3; ++i)
    {
        made.push_back (
            std::make_unique<LocalSampleDatabase> (juce::File(), juce::File(), nullptr, false, nullptr, &notifier));
        auto& library = *made.back();
        ASSERT_TRUE (library.isReady()) << i;
        EXPECT_EQ (library.getDb().getUserVersion(), scratch.getUserVersion()) << i;
        EXPECT_EQ (library.getItemCount(), 1) << "the root row only: " << i;

        auto rows = masterOf (library.getDb());
        // The second argument is a count and may exceed what is left: with 10 expected rows and 14
        // found, the last 4 go. If fewer rows than expected were found, nothing is removed and the
        // comparison fails.
        rows.removeRange (expected.size(), rows.size()); // the members' own tables follow
        EXPECT_EQ (rows, expected) << i;

        // A row and a new table in this one must not reach the next one.
        auto* insert =
            library.getDb().prepare ("insert into CLOUDITEMS (name, itemuuid, isDirectory) values ('x', ?, 0)");
        StatementResetter resetter (insert);
        insert->bindUuid (1, juce::Uuid());
        ASSERT_TRUE (insert->step());
        // This also checks the pass before it. Had Extra come along into this database, creating
        // it again would fail here, even though the trimmed comparison above might have cut it off
        // unnoticed.
        ASSERT_TRUE (library.getDb().execOnMgmntConnection ("create table Extra (x)").wasOk());
    }
}

TEST_F (LibraryFileTest, QuittingAfterSyncCallsTheApplicationsFunctionOnlyWhenOneWasGiven)
{
    LocalSampleDatabase library (juce::File(), juce::File(), nullptr, true, nullptr, &notifier);
    library.quitAfterSyncIfRequested(); // not asked for: nothing to call, nothing happens

    int quits = 0;
    library.setQuitAfterSync ([&quits] { ++quits; });
    // Joining at once means the counter is written before it is read below, so a plain int is
    // enough.
    std::thread ([&library] { library.quitAfterSyncIfRequested(); }).join(); // as the sync thread calls it
    EXPECT_EQ (quits, 1);

    // An empty function takes the earlier one away, so the next call leaves the count at 1.
    library.setQuitAfterSync ({});
    library.quitAfterSyncIfRequested();
    EXPECT_EQ (quits, 1);
}

TEST_F (LibraryFileTest, AnOldFileWhoseUpgradeFailsWaitsAndKeepsItsVersion)
{
    // A version 4 file without its attribute table: the attribute step cannot read it.
    makeFileOfVersion (4);

    // A failing upgrade does not throw, unlike a file that is too new: the library object exists
    // but stays unready.
    auto library = openLibrary();

    const auto expectedText =
        juce::String (LocalSampleDatabase::migrationMessagePrefix) + "Finding existing attributes";
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return library->getWaitingMessage() == expectedText; }))
        << library->getWaitingMessage();

    // The user is told what failed and that the upgrade stopped; both messages come a moment
    // after the waiting text, and must not be left to reach whatever is listening next.
    const auto shownStartingWith = [this] (const juce::String& start)
    {
        // Only the start of a message is compared, so the test does not depend on the details that
        // may follow it.
        for (const auto& shown : notifications.shown)
            if (shown.message.startsWith (start))
                return true;

        return false;
    };

    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([&] { return shownStartingWith ("Database migration failed."); }));
    EXPECT_TRUE (
        shownStartingWith ("A problem has occured during database migration, if this problem persists "
                           "please contact support. "));
    EXPECT_FALSE (library->isReady());

    // Counted before the library goes, so that a message which a destroyed library still managed
    // to show would raise the number after the pending ones are delivered.
    const auto numShown = notifications.shown.size();
    library.reset();
    svtest::deliverPendingMessages();
    EXPECT_EQ (notifications.shown.size(), numShown);

    SqliteDB file;
    // The version passed to open applies to a new file, while an existing one keeps its own.
    // Reading 4 after passing 1 therefore shows that the failed upgrade did not raise the number.
    ASSERT_TRUE (file.open (libraryFile.getFullPathName(), 1).wasOk());
    EXPECT_EQ (file.getUserVersion(), 4);
}

TEST_F (LibraryFileTest, AFileFromANewerProgramIsRefusedWithNothingLeftRegistered)
{
    // This number has to stay above currentLocalLibraryVersion. Once the current version reaches
    // it, the test needs a higher one.
    makeFileOfVersion (6);

    // A constructor that throws gets no destructor call for its object, so whatever it had
    // registered until then must be undone by the members already built.
    EXPECT_THROW (openLibrary(), std::runtime_error);
    svtest::deliverPendingMessages();

    ASSERT_EQ (notifications.shown.size(), 1u);
    EXPECT_EQ (notifications.shown[0].title, "Error");
    EXPECT_EQ (notifications.shown[0].message,
               "Your Sonivault version is too old for this database, please upgrade.  db-version=6");

    EXPECT_EQ (notifier.getNumSources(), 0);

    // The refused library's handler of the delivery message went with it.
    bus.post<SimpleMessageManager::MessageNoContent<16>>();
    // The bus belongs to the fixture and is still there, so a handler left behind would now be
    // called for an object that is gone.
    svtest::deliverPendingMessages();

    // Version 1 is never refused.
    libraryFile.deleteFile();
    makeFileOfVersion (1);
    EXPECT_NO_THROW (openLibrary());
}

TEST_F (LibraryFileTest, TheBackupDumpReplacesLeftoversOfAFailedBackup)
{
    // Declared before the library, hence destroyed after it, because the library takes its item
    // out of the manager when it goes.
    BackupManager backups (folder / "backups");
    auto library = openLibrary (&backups);

    const auto items = backups.getItems();
    ASSERT_EQ (items.size(), 1);
    // Refers into the registered item, so it is used only up to the library's reset further down.
    const auto& description = items[0]->getDescription();
    EXPECT_EQ (description.name, "local");
    EXPECT_EQ (description.source, folder / "local.dump");
    EXPECT_TRUE (description.deleteSourceAfterBackup);

    ASSERT_TRUE ((folder / "local.dump").replaceWithText ("half a dump"));
    // SQLite looks for a "-wal" file beside a database of the same name, so an old one must not be
    // left next to the new dump.
    ASSERT_TRUE ((folder / "local.dump-wal").replaceWithText ("left over"));

    ASSERT_TRUE (description.preBackupFunction ([] { return false; }));
    EXPECT_FALSE ((folder / "local.dump-wal").exists());

    SqliteDB dump;
    // Passing 1 makes the check below meaningful: a file newly created by this call would be at
    // version 1, not at the library's current one.
    ASSERT_TRUE (dump.open ((folder / "local.dump").getFullPathName(), 1).wasOk());
    EXPECT_EQ (dump.getUserVersion(), currentLocalLibraryVersion) << "a whole copy of the library";

    library.reset();
    EXPECT_TRUE (backups.getItems().isEmpty()) << "the library takes its backup with it";

    // Without a backup manager there is no backup at all.
    auto withoutBackups = openLibrary();
    EXPECT_TRUE (backups.getItems().isEmpty());
}

TEST_F (LibraryFileTest, TheUnpackedBackupOpensAsTheLibrary)
{
    BackupManager backups (folder / "backups");
    auto library = openLibrary (&backups);

    {
        auto* insert = library->getDb().prepare (
            "insert into CLOUDITEMS (name, itemuuid, isDirectory) values ('kick.wav', ?, 0)");
        // The inner block ends the use of this statement before the backup starts to copy the
        // database.
        StatementResetter resetter (insert);
        insert->bindUuid (1, juce::Uuid());
        ASSERT_TRUE (insert->step());
    }

    // Called directly instead of waiting for the timer. The run continues after the call returns,
    // so its end has to be waited for before looking at the files.
    backups.timerCallback();
    ASSERT_TRUE (backups.waitForRunToEnd (20000));
    EXPECT_FALSE ((folder / "local.dump").exists()) << "made for the backup only";

    juce::ZipFile archive ((folder / "backups").getChildFile ("local_backup"));
    ASSERT_EQ (archive.getNumEntries(), 1);
    EXPECT_EQ (archive.getEntry (0)->filename, "local.dump");

    const auto restoredFolder = folder / "restored";
    ASSERT_TRUE (archive.uncompressTo (restoredFolder).wasOk());
    const auto restoredFile = restoredFolder.getChildFile ("local.dump");

    // The dump is opened as it came out of the archive, without being renamed. This library gets
    // no backup manager, bus or notifier, so it stays apart from the one still open.
    LocalSampleDatabase restored (restoredFile, restoredFolder.getChildFile ("child_info_cache.db"), nullptr,
                                  false, nullptr, nullptr);
    ASSERT_TRUE (restored.isReady());
    EXPECT_EQ (restored.getItemCount(), library->getItemCount());
    EXPECT_EQ (restored.getItemCount(), 2) << "the root and the new row";

    library.reset(); // takes its item with it, before the manager goes
}

TEST_F (LibraryFileTest, CountsTheFilesOfTheUsersOwnFolders)
{
    auto library = openLibrary();
    auto& db = library->getDb();

    // Adds a row with the given value in syncFlag; the name is the same each time because the
    // count does not depend on it.
    const auto insert = [&db] (juce::int64 flags, int isDirectory)
    {
        auto* statement = db.prepare (
            "insert into CLOUDITEMS (name, itemuuid, isDirectory, syncFlag) values ('x', ?, ?, ?)");
        StatementResetter resetter (statement);
        statement->bindUuid (1, juce::Uuid());
        statement->bindInt (2, isDirectory);
        statement->bindInt64 (3, flags);
        EXPECT_TRUE (statement->step());
    };

    insert (256, 0);
    // 256 | 1 is 257: the file has to be counted by its one bit, whatever other bits are set. A
    // comparison with 256 itself would miss it and give 1 instead of 2.
    insert (256 | 1, 0);
    insert (256, 1); // a folder
    insert (1, 0);   // a catalogue file

    EXPECT_EQ (library->countUserContentFiles(), 2);
}
