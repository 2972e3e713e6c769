// Upgrading library files written by older versions: every tag and attribute that an old file
// can hold arrives and is counted in the folder figures, a failing step changes nothing, the
// disk-space refusal, messages to the user while the message thread waits for the upgrade, the
// safety copies and their clean-up.

#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_migrations.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_child_info_cache.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace
{
/** Every row of a query, its columns joined with '|', on the management connection. */
juce::StringArray queryRows (SqliteDB& db, const juce::String& sql)
{
    juce::StringArray rows;
    const auto result =
        db.execOnMgmntConnection (sql,
                                  [&rows] (int numColumns, char** values, char**)
                                  {
                                      juce::StringArray columns;

                                      // A null column becomes the text NULL, so a row of 5 and
                                      // null prints as "5|NULL" and keeps its number of columns.
                                      for (int i = 0; i < numColumns; ++i)
                                          columns.add (values[i] != nullptr ? values[i] : "NULL");

                                      rows.add (columns.joinIntoString ("|"));
                                      return true;
                                  });
    // A failing statement is recorded together with its SQL, and the rows gathered so far are
    // still returned, so the caller's own comparison runs as well.
    EXPECT_TRUE (result.wasOk()) << sql << ": " << result.getErrorMessage();
    return rows;
}

juce::StringArray queryFile (const juce::File& file, const juce::String& sql)
{
    // The connection lives for one query and closes on return. The version given to open() does
    // not replace the one stored in an existing file: the failing-step test reads user_version
    // through here and expects 3, not 1.
    SqliteDB db;
    EXPECT_TRUE (db.open (file.getFullPathName(), 1).wasOk());
    return queryRows (db, sql);
}

// Two items and three tags; t1 < t2 < t3 in blob order, which is the order in which the tags are
// first found.
constexpr const char* itemA = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1";
constexpr const char* itemB = "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB2";
// No CLOUDITEMS row has this uuid, so whatever is assigned to it has no item to join and must not
// come through the upgrade.
constexpr const char* orphan = "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC3";
constexpr const char* tag1 = "11111111111111111111111111111111";
constexpr const char* tag2 = "22222222222222222222222222222222";
constexpr const char* tag3 = "33333333333333333333333333333333";

// Makes a SQLite blob literal, X'...'. The digits are pasted in unchecked, so they must be
// hexadecimal and even in number; the 32 digits of each constant above give 16 bytes.
juce::String blob (const char* hex)
{
    return "X'" + juce::String (hex) + "'";
}

/** The tables of an old file, written with plain SQL as the old program left them: duplicate
    rows, null and short uuids, null names, rows of an item that no longer exists.
*/
juce::StringArray oldLibraryStatements (int version)
{
    // CLOUDITEMS has to stay the first statement: the closing-library case below runs element 0
    // alone to get a file with items but no attribute table. Of the nine attribute rows, four can
    // survive: the second rating and _localFile of itemA, and category and format of itemB.
    juce::StringArray sql{
        "CREATE TABLE CLOUDITEMS (name TEXT, bpm REAL, parentuuid BLOB, itemuuid BLOB PRIMARY KEY NOT NULL, "
        "isDirectory INTEGER, syncFlag INTEGER)",
        "INSERT INTO CLOUDITEMS (itemuuid, name, isDirectory, syncFlag) VALUES (" + blob (itemA) +
            ", 'kick.wav', 0, 0), (" + blob (itemB) + ", 'snare.wav', 0, 0)",
        "CREATE TABLE APPLIEDATTRIBS (itemuuid BLOB, attribute TEXT, value)",
        "INSERT INTO APPLIEDATTRIBS VALUES (" + blob (itemA) + ", 'rating', 1), (" + blob (itemB) +
            ", 'category', 'drums'), (" + blob (itemA) +
            ", 'rating', 5), (NULL, 'rating', 2), (X'0011', 'rating', 3), (" + blob (itemA) +
            ", NULL, 'x'), (" + blob (orphan) + ", 'category', 'lost'), (" + blob (itemA) +
            ", '_localFile', 1), (" + blob (itemB) + ", 'format', 'wav')"};

    // Up to version 3 the tags are in a table of their own. Of its eight rows, only itemA with
    // tag1, itemA with tag2 and itemB with tag2 are distinct, complete pairs on an existing item.
    // tag3 occurs on the orphan alone, yet the tests below still expect it to get an id.
    if (version <= 3)
        sql.addArray ({"CREATE TABLE APPLIEDTAGS (itemuuid BLOB, taguuid BLOB)",
                       "INSERT INTO APPLIEDTAGS VALUES (" + blob (itemA) + ", " + blob (tag1) + "), (" +
                           blob (itemA) + ", " + blob (tag1) + "), (" + blob (itemA) + ", " + blob (tag2) +
                           "), (" + blob (itemB) + ", " + blob (tag2) + "), (NULL, " + blob (tag1) + "), (" +
                           blob (itemA) + ", NULL), (" + blob (itemB) + ", X'1111'), (" + blob (orphan) +
                           ", " + blob (tag3) + ")"});

    return sql;
}

class LibraryUpgradeTest : public ::testing::Test
{
protected:
    void writeOldLibrary (int version, const juce::StringArray& extraStatements = {})
    {
        // Closed at the end of the function, so the library that a test opens next is not
        // competing with this connection.
        SqliteDB file;
        // A new file takes the version passed here, which decides the step the upgrade starts
        // from.
        ASSERT_TRUE (file.open (libraryFile.getFullPathName(), version).wasOk());

        for (const auto& statement : oldLibraryStatements (version))
            ASSERT_TRUE (file.execOnMgmntConnection (statement).wasOk()) << statement;

        // The old attribute table gets the new, still empty tables beside it before the library
        // sees the file. Preparing a file that already has tables leaves its version alone, so
        // there is still a step to run.
        if (version == 4)
        {
            ASSERT_TRUE (prepareLocalLibrarySchema (file, currentLocalLibraryVersion).wasOk());
        }

        // These run last because they may refer to the rows written above, as the UPDATE in the
        // folder test does.
        for (const auto& statement : extraStatements)
            ASSERT_TRUE (file.execOnMgmntConnection (statement).wasOk()) << statement;
    }

    // The upgrade is still going on when the constructor returns, so callers pump messages until
    // isReady(). The library is handed pointers to the fixture's bus and notifier, so it must be
    // destroyed before the fixture; tests keep it in a local variable.
    std::unique_ptr<LocalSampleDatabase> openLibrary()
    {
        return std::make_unique<LocalSampleDatabase> (libraryFile, folder / "child_info_cache.db", nullptr,
                                                      true, &bus, &notifier);
    }

    // Searches everything recorded so far. A failed upgrade never makes the library ready, so the
    // failing cases wait on this instead of isReady().
    bool failureWasReported() const
    {
        for (const auto& shown : notifications.shown)
        {
            if (shown.message.startsWith ("Database migration failed."))
                return true;
        }

        return false;
    }

    // Declared first because libraryFile is built from it, and so destroyed after all the other
    // members.
    svtest::TempFolder folder;
    const juce::File libraryFile = folder / "local.db";
    SimpleMessageManager bus;
    CloudItemNotifier notifier;
    svtest::RecordingNotify notifications;
};
} // namespace

//==============================================================================
TEST_F (LibraryUpgradeTest, OldFilesKeepEveryTagAndAttributeTheyCanHold)
{
    // SQLite's hex() answers upper-case digits, and the constants are written the same way, so
    // they can be compared as text.
    const juce::String a (itemA), b (itemB);

    // Version 1 goes through every step, 3 begins with the tags and 4 has only the attribute step
    // left.
    for (const int version : {1, 3, 4})
    {
        SCOPED_TRACE ("version " + juce::String (version));
        // Emptying the whole folder also removes the child info cache and the safety copies of the
        // previous round. That round's library is local to the loop body, so it has closed its
        // files by now.
        libraryFile.getParentDirectory().deleteRecursively();
        libraryFile.getParentDirectory().createDirectory();
        writeOldLibrary (version);

        auto library = openLibrary();
        // Pumping is needed because the upgrade's results reach the library through the message
        // thread; after 60 seconds the waiting message shows how far it got.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return library->isReady(); }, 60000))
            << library->getWaitingMessage();

        auto& db = library->getDb();
        EXPECT_EQ (db.getUserVersion(), currentLocalLibraryVersion);
        EXPECT_TRUE (
            queryRows (db, "SELECT name FROM sqlite_master WHERE name IN ('APPLIEDTAGS', 'APPLIEDATTRIBS')")
                .isEmpty());

        // The last value of a duplicated attribute wins; nameless, valueless, orphaned and
        // malformed rows are left behind, and the steps from 1 drop their obsolete attributes.
        juce::StringArray expectedAttributes{a + "|rating|5", b + "|category|drums"};

        // The step from 1 to 2 deletes _localFile, so only files that start later still have it.
        if (version > 1)
            expectedAttributes.add (a + "|_localFile|1");
        // The format attribute survives only in files that start at version 3 or later.
        if (version > 2)
            expectedAttributes.add (b + "|format|wav");

        // The query sorts by item and then by name, byte by byte, so the appended rows must be put
        // in the same order. An underscore sorts before lower-case letters: itemA's _localFile
        // comes before its rating.
        expectedAttributes.sort (false);
        // Joining through both id tables compares names and uuids, so the numeric ids that the
        // step hands out for attributes do not matter here.
        EXPECT_EQ (
            queryRows (db, "SELECT hex(ci.itemuuid), am.attributeName, aa.value FROM AssignedAttributes aa "
                           "JOIN AttributeIdMap am ON am.attributeId = aa.attributeId JOIN CLOUDITEMS ci ON "
                           "ci.rowid = aa.itemrowId ORDER BY 1, 2"),
            expectedAttributes);

        // The id caches learnt the new rows once the upgrade was done.
        const auto ratingId = library->getAttributeIds().getId ("rating", false);
        EXPECT_GT (ratingId, 0);
        // The way back from id to name has to agree with the way from name to id.
        EXPECT_EQ (library->getAttributeIds().getKey (ratingId), "rating");

        // The version 4 file was written without APPLIEDTAGS, so there are no tags to compare.
        if (version == 4)
            continue;

        // Duplicate assignments collapse; ids are dense, the first tag found gets the highest.
        EXPECT_EQ (queryRows (db, "SELECT tagId, hex(taguuid) FROM TagIdMap ORDER BY tagId"),
                   juce::StringArray ("1|" + juce::String (tag3), "2|" + juce::String (tag2),
                                      "3|" + juce::String (tag1)));
        // Eight old rows end as three. tag3 keeps its id 1 in the map although its only assignment
        // belonged to the orphan and is gone.
        EXPECT_EQ (queryRows (db,
                              "SELECT hex(ci.itemuuid), at.tagId FROM AssignedTags at JOIN CLOUDITEMS ci ON "
                              "ci.rowid = at.itemrowId ORDER BY 1, 2"),
                   juce::StringArray (a + "|2", a + "|3", b + "|2"));

        const auto tag1Uuid = juce::Uuid (juce::String (tag1));
        // Both directions of the tag cache are asked: tag1 was found first and has id 3, tag3 was
        // found last and has id 1.
        EXPECT_EQ (library->getTagIds().getId (tag1Uuid, false), 3);
        EXPECT_EQ (library->getTagIds().getTagUuid (1), juce::Uuid (juce::String (tag3)));
    }
}

TEST_F (LibraryUpgradeTest, TheFolderFiguresCountTheUpgradedTags)
{
    // Both items in one folder below the root. The figures are counted from the new tag tables,
    // so a count made while the upgrade still runs would miss every tag.
    constexpr const char* folderHex = "DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD4";
    // The inner parentheses are needed: without them the line would declare a function instead of
    // a variable.
    const juce::Uuid folderUuid ((juce::String (folderHex)));
    // The folder is inserted as a directory, so the UPDATE on isDirectory = 0 moves the two items
    // into it and does not make the folder its own parent.
    const juce::StringArray inFolder{
        "INSERT INTO CLOUDITEMS (itemuuid, name, isDirectory, syncFlag, parentuuid) VALUES (" +
            blob (folderHex) + ", 'drums', 1, 0, X'" + uuidToBlobLiteralDigits (SpecialUuids::rootItem) +
            "')",
        "UPDATE CLOUDITEMS SET parentuuid = " + blob (folderHex) + " WHERE isDirectory = 0"};

    // itemA carries tag1 twice in the old table and counts once; tag2 is on both items. tag3 must
    // be absent, not present with a count of 0, because the maps are compared whole.
    const std::map<juce::Uuid, int> expectedTags{{juce::Uuid (juce::String (tag1)), 1},
                                                 {juce::Uuid (juce::String (tag2)), 2}};

    // Version 4 is left out because its old file brings no tag rows to count.
    for (const int version : {1, 3})
    {
        SCOPED_TRACE ("version " + juce::String (version));
        libraryFile.getParentDirectory().deleteRecursively();
        libraryFile.getParentDirectory().createDirectory();
        writeOldLibrary (version, inFolder);

        auto library = openLibrary();
        // The figures have a ready state of their own, so the wait below asks for both.
        auto& figures = library->getChildInfo();
        ASSERT_TRUE (
            svtest::pumpMessagesUntil ([&] { return library->isReady() && figures.isReady(); }, 60000))
            << library->getWaitingMessage();

        // The root expects the same figures as the folder: the count goes down through all levels
        // and takes in the two items, but not the folder itself.
        for (const auto& counted : {CloudItem::forUuid (library.get(), folderUuid), library->getRoot()})
        {
            SCOPED_TRACE (counted.getName());
            EXPECT_EQ (figures.getChildCount (counted), 2);
            EXPECT_EQ (figures.getTagCountMapForChildren (counted), expectedTags);
        }
    }
}

TEST_F (LibraryUpgradeTest, AFailingStepLeavesFileAndVersionUntouchedAndCanBeRetried)
{
    struct Case
    {
        const char* name;
        // The sabotage runs on the prepared version 3 file before the upgrade, and the repair
        // undoes exactly that before the second try.
        juce::StringArray sabotage, repair;
    };

    // A key already taken stops a fill half-way; a trigger that swallows rows makes the carried
    // rows fall short of the old ones just before the old table would go.
    const Case cases[]{{"tag id taken",
                        {"INSERT INTO TagIdMap VALUES (2, X'99999999999999999999999999999999')"},
                        {"DELETE FROM TagIdMap"}},
                       {"rows lost",
                        {"CREATE TRIGGER swallow AFTER INSERT ON AssignedTags WHEN new.tagId = 2 BEGIN "
                         "DELETE FROM AssignedTags WHERE tagId = 2; END"},
                        {"DROP TRIGGER swallow"}}};

    // Ids 1 to 3 are handed out, so a row that already holds id 2 breaks the primary key. The
    // trigger removes both assignments of tag2 and leaves one of the expected three.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        libraryFile.getParentDirectory().deleteRecursively();
        libraryFile.getParentDirectory().createDirectory();
        // Without this, the failure recorded in the first case would end the second case's wait at
        // once.
        notifications.shown.clear();

        writeOldLibrary (3);
        {
            // The new tables do not exist yet in a version 3 file, and the sabotage needs TagIdMap
            // and AssignedTags to work on, so they are prepared ahead of the library.
            SqliteDB file;
            ASSERT_TRUE (file.open (libraryFile.getFullPathName(), 3).wasOk());
            ASSERT_TRUE (prepareLocalLibrarySchema (file, currentLocalLibraryVersion).wasOk());

            for (const auto& statement : c.sabotage)
                ASSERT_TRUE (file.execOnMgmntConnection (statement).wasOk()) << statement;
        }

        // Taken after the sabotage, so its traces are part of the expected state: "1|0|8" in the
        // first case and "0|0|8" in the second.
        const auto before =
            queryFile (libraryFile, "SELECT (SELECT count(*) FROM TagIdMap), (SELECT count(*) FROM "
                                    "AssignedTags), (SELECT count(*) FROM APPLIEDTAGS)");
        {
            // The inner block closes the library before the file is read again.
            auto library = openLibrary();
            ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return failureWasReported(); }, 60000));
            EXPECT_FALSE (library->isReady());
        }

        // The version has to stay at 3, or the next opening would skip the step that failed.
        EXPECT_EQ (queryFile (libraryFile, "PRAGMA user_version"), juce::StringArray ("3"));
        EXPECT_EQ (queryFile (libraryFile, "SELECT (SELECT count(*) FROM TagIdMap), (SELECT count(*) FROM "
                                           "AssignedTags), (SELECT count(*) FROM APPLIEDTAGS)"),
                   before);

        // Once the cause is gone the same step runs through.
        {
            SqliteDB file;
            ASSERT_TRUE (file.open (libraryFile.getFullPathName(), 3).wasOk());

            for (const auto& statement : c.repair)
                ASSERT_TRUE (file.execOnMgmntConnection (statement).wasOk()) << statement;
        }

        // The second run has to pass both remaining steps; three assignments show that no part of
        // the first try was left to get in its way.
        auto library = openLibrary();
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return library->isReady(); }, 60000))
            << library->getWaitingMessage();
        EXPECT_EQ (queryRows (library->getDb(), "SELECT count(*) FROM AssignedTags"),
                   juce::StringArray ("3"));
    }
}

//==============================================================================
class TagStepOnItsOwnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The step is called directly, without a library to prepare the file, so the set-up writes
        // the old tables and then adds the empty new ones.
        ASSERT_TRUE (db.open (libraryFile.getFullPathName(), 3).wasOk());

        for (const auto& statement : oldLibraryStatements (3))
            ASSERT_TRUE (db.execOnMgmntConnection (statement).wasOk()) << statement;

        ASSERT_TRUE (prepareLocalLibrarySchema (db, currentLocalLibraryVersion).wasOk());
    }

    // Runs the step on the calling thread and returns its result directly. The given function
    // answers for the disk, so a test picks the free space itself; progress texts collect in the
    // fixture.
    juce::Result runStep (MigrationVersion3To4::FreeSpaceQuery freeSpace)
    {
        MigrationVersion3To4 step (nullptr, std::move (freeSpace));
        step.pauseBeforeCompactingMs = 0;
        return step.migrate (db, [this] (const juce::String& text) { progress.add (text); });
    }

    // The order matters: db is declared after the folder, so it closes the file before the folder
    // goes.
    svtest::TempFolder folder;
    const juce::File libraryFile = folder / "local.db";
    SqliteDB db;
    juce::StringArray progress;
    svtest::RecordingNotify notifications;
};

TEST_F (TagStepOnItsOwnTest, RefusesWithoutSpaceForTheSafetyCopyAndChangesNothing)
{
    // Pairs around each change of unit. The amount is cut off, not rounded: 1048575 bytes are one
    // byte short of 1 MB and read as 1023 KB.
    const std::pair<juce::int64, const char*> cases[]{{1, "1 Bytes"},    {1023, "1023 Bytes"},
                                                      {1024, "1 KB"},    {1048575, "1023 KB"},
                                                      {1048576, "1 MB"}, {11534336, "11 MB"}};

    for (const auto& [missing, description] : cases)
    {
        SCOPED_TRACE (description);
        notifications.shown.clear();

        // The step asks for 1.1 times the file size. A file of 40960 bytes needs 45056, so with
        // 1024 missing this answers 44032. The capture is written as an initialiser because C++17
        // lambdas cannot capture a structured binding by name.
        const auto result = runStep ([missing = missing] (const juce::File& file)
                                     { return (juce::int64) ((double)file.getSize() * 1.1) - missing; });

        // The user is told from the message thread.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !notifications.shown.empty(); }));

        const juce::String text = "You need to free up an additional " + juce::String (description);
        EXPECT_EQ (result.getErrorMessage(), "Insufficient space for upgrade. " + text);
        ASSERT_EQ (notifications.shown.size(), 1u);
        EXPECT_EQ (notifications.shown[0].kind, 0);
        EXPECT_EQ (notifications.shown[0].mode, 0);
        EXPECT_EQ (notifications.shown[0].title, "Insufficient space for upgrade");
        EXPECT_EQ (notifications.shown[0].message, text);
    }

    // The refusal comes before the copy is begun and before any row is moved, so all eight old
    // assignments remain and the id map is still empty.
    EXPECT_FALSE ((folder / "SafetyBackupLocal.db").exists());
    EXPECT_EQ (db.getUserVersion(), 3);
    EXPECT_EQ (queryRows (db, "SELECT (SELECT count(*) FROM APPLIEDTAGS), (SELECT count(*) FROM TagIdMap)"),
               juce::StringArray ("8|0"));
}

TEST_F (TagStepOnItsOwnTest, WritesTheSafetyCopyBesideATakenName)
{
    ASSERT_TRUE ((folder / "SafetyBackupLocal.db").replaceWithText ("an earlier copy"));

    // The largest possible number passes the space check whatever the real disk has left.
    const auto result = runStep ([] (const juce::File&) { return std::numeric_limits<juce::int64>::max(); });
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    // The whole list is compared, so both wording and order are fixed; compacting comes before the
    // copy, and the old data goes only after the tagged items have been carried over.
    EXPECT_EQ (progress, juce::StringArray ({"Compacting DB before backup", "Backing up Database",
                                             "Creating temporary tables", "Finding existing tags",
                                             "Sorting defined tags", "Migrating tagged items",
                                             "Removing old data", "Cleaning up database", "Finalising.."}));
    EXPECT_EQ ((folder / "SafetyBackupLocal.db").loadFileAsString(), "an earlier copy");

    // The copy holds the file as it was before the step.
    EXPECT_EQ (queryFile (folder / "SafetyBackupLocal(2).db", "SELECT count(*) FROM APPLIEDTAGS"),
               juce::StringArray ("8"));
    // The plain name counts as the first: with it and number 2 taken, the next free name has
    // number 3.
    EXPECT_EQ (chooseSafetyBackupFile (libraryFile).getFileName(), "SafetyBackupLocal(3).db");
}

//==============================================================================
/** Shows messages as the real windows do: a call from another thread waits until the message
    thread has put the message up. The wait is bounded, so a message thread that never comes
    round fails the test instead of hanging it.
*/
class WindowLikeNotify : public svtest::RecordingNotify
{
public:
    void notify (int errorCode, int kind, const juce::String& title, const juce::String& message,
                 int width) override
    {
        // On the message thread the call is recorded directly; posting it and then waiting would
        // block the very thread that has to deliver it.
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            RecordingNotify::notify (errorCode, kind, title, message, width);
            return;
        }

        // Shared between the waiting thread and the posted call, so the event still exists if the
        // call runs after the wait has timed out.
        auto shownThere = std::make_shared<juce::WaitableEvent>();
        juce::MessageManager::callAsync (
            [this, errorCode, kind, title, message, width, shownThere]
            {
                RecordingNotify::notify (errorCode, kind, title, message, width);
                shownThere->signal();
            });

        if (!shownThere->wait (10000))
            gaveUpWaiting = true;
    }

    bool wasShown (const juce::String& messageStart) const
    {
        for (const auto& entry : shown)
            if (entry.message.startsWith (messageStart))
                return true;

        return false;
    }

    // Set on the thread that reports and read by the test, hence atomic.
    std::atomic<bool> gaveUpWaiting{false};
};

TEST (UpgradeMessageTest, TheUserIsToldWhileTheMessageThreadWaitsForTheUpgrade)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> blockOnUpgrade; // on the message thread
        const char* expectedMessageStart;
    };

    const Case cases[]{
        {"no space for the safety copy",
         [] (const juce::File& file)
         {
             SqliteDB db;
             ASSERT_TRUE (db.open (file.getFullPathName(), 3).wasOk());

             for (const auto& statement : oldLibraryStatements (3))
                 ASSERT_TRUE (db.execOnMgmntConnection (statement).wasOk()) << statement;

             ASSERT_TRUE (prepareLocalLibrarySchema (db, currentLocalLibraryVersion).wasOk());

             // With no free space at all, the step refuses before it copies anything.
             auto step = std::make_unique<MigrationVersion3To4> (nullptr, [] (const juce::File&)
                                                                 { return (juce::int64)0; });
             // Has to be set before the step is moved into the database, which owns it from then
             // on.
             step->pauseBeforeCompactingMs = 0;
             db.addMigration (std::move (step));

             ASSERT_TRUE (db.startMigration ({}));
             // Blocks the message thread without delivering messages. If the step waited here for
             // its message to be shown, neither side could go on until the ten seconds ran out.
             db.waitForMigrationToEnd();
             EXPECT_EQ (db.getUserVersion(), 3);
         },
         "You need to free up an additional "},
        {"a failing statement while the library closes",
         [] (const juce::File& file)
         {
             {
                 // Only the item table is created, at version 4, so the file still has the
                 // attribute step to run.
                 SqliteDB old;
                 ASSERT_TRUE (old.open (file.getFullPathName(), 4).wasOk());
                 ASSERT_TRUE (old.execOnMgmntConnection (oldLibraryStatements (4)[0]).wasOk());
             }

             // The attribute table is missing, so the step fails while the library is closed.
             CloudItemNotifier notifier;
             auto library = std::make_unique<LocalSampleDatabase> (file, juce::File(), nullptr, false,
                                                                   nullptr, &notifier);
             // Destroying the library waits for the running step on the message thread, the same
             // kind of wait as in the first case.
             library.reset();
         },
         "A problem has occured during database migration"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        svtest::TempFolder folder;
        WindowLikeNotify notifications;

        c.blockOnUpgrade (folder / "local.db");
        // An ASSERT inside the lambda leaves only the lambda, so its failure has to be looked for
        // here.
        ASSERT_FALSE (::testing::Test::HasFatalFailure());

        EXPECT_FALSE (notifications.gaveUpWaiting) << "the upgrade waited for the blocked message thread";
        // The message was only posted while the thread was blocked, so it shows once messages are
        // pumped again.
        EXPECT_TRUE (
            svtest::pumpMessagesUntil ([&] { return notifications.wasShown (c.expectedMessageStart); }));
    }
}

TEST (ItemFlagStepTest, ReportsItsShareEveryFiftyItems)
{
    svtest::TempFolder folder;
    SimpleMessageManager bus;
    CloudItemNotifier notifier;
    LocalSampleDatabase library (juce::File(), folder / "child_info_cache.db", nullptr, false, &bus,
                                 &notifier);
    auto& db = library.getDb();

    // A fresh library has no such table. Two of the rows have names the step removes; rating has
    // to stay.
    ASSERT_TRUE (
        db.execOnMgmntConnection ("CREATE TABLE APPLIEDATTRIBS (itemuuid BLOB, attribute TEXT, value);"
                                  "INSERT INTO APPLIEDATTRIBS VALUES (NULL, '_downloadStatus', 1), "
                                  "(NULL, '_localFile', 1), (NULL, 'rating', 1)")
            .wasOk());

    // The root item alone: no share is reported.
    juce::StringArray progress;
    MigrationVersion1To2 step (&library);
    ASSERT_TRUE (step.migrate (db, [&] (const juce::String& text) { progress.add (text); }).wasOk());
    EXPECT_TRUE (progress.isEmpty());
    EXPECT_EQ (queryRows (db, "SELECT attribute FROM APPLIEDATTRIBS"), juce::StringArray ("rating"));

    // Together with the root item this makes 120 items.
    for (int i = 1; i < 120; ++i)
        ASSERT_TRUE (
            db.execOnMgmntConnection ("INSERT INTO CLOUDITEMS (itemuuid, name, isDirectory, syncFlag) "
                                      "VALUES (randomblob(16), 'item" +
                                      juce::String (i) + "', 0, 0)")
                .wasOk());

    ASSERT_TRUE (step.migrate (db, [&] (const juce::String& text) { progress.add (text); }).wasOk());
    // Reports come after 50 and 100 of 120 items: 50/120 is 41.7% and 100/120 is 83.3%. The last
    // 20 do not fill another fifty, so 100% is never reported.
    EXPECT_EQ (progress, juce::StringArray ("41.7%", "83.3%"));
}

TEST (SafetyBackupCleanupTest, RemovesCopiesOlderThanThirtyDays)
{
    svtest::TempFolder folder;
    SimpleMessageManager bus;
    CloudItemNotifier notifier;
    const auto now = juce::Time::getCurrentTime();

    const auto makeFile = [&] (const char* name, int daysOld)
    {
        auto file = folder / name;
        EXPECT_TRUE (file.replaceWithText ("copy"));
        // Set after the text is written, because writing would renew the time.
        EXPECT_TRUE (file.setLastModificationTime (now - juce::RelativeTime::days (daysOld)));
        return file;
    };

    // 29 and 31 days lie on either side of the limit. The third file is old enough to go but has
    // another name, so it shows that age alone is not enough.
    const auto recent = makeFile ("SafetyBackupLocal.db", 29);
    const auto old = makeFile ("SafetyBackupLocal(2).db", 31);
    const auto unrelated = makeFile ("OtherBackup.db", 31);

    LocalSampleDatabase library (folder / "local.db", folder / "child_info_cache.db", nullptr, false, &bus,
                                 &notifier);
    // Asked without pumping any messages: a new file has nothing to upgrade, so the library is
    // ready straight away.
    ASSERT_TRUE (library.isReady());

    EXPECT_TRUE (recent.exists());
    EXPECT_FALSE (old.exists());
    EXPECT_TRUE (unrelated.exists());
}
