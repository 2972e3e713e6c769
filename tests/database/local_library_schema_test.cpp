// The library database's format as other programs see it: a file is prepared the way the
// application opens local.db, closed, then read back with the sqlite3 command-line tool.

#include <common/sv_test_support.h>
#include <database/local_sample_database_schema.h>
#include <foundation/z_crash_submitter.h>

#include <memory>
#include <string>

namespace
{
//==============================================================================
/** sqlite_master of a freshly prepared file, in creation order: type, name, table and the
    statement as SQLite keeps it (empty for the index behind CLOUDITEMS's primary key).
*/
struct SchemaObject
{
    const char* type;
    const char* name;
    const char* table;
    // Compared character by character with what SQLite stores, so a change of spacing or letter
    // case in the schema's statements shows up here too.
    const char* sql;
};

// The order is part of the expectation. Only CLOUDITEMS has an automatic index row: in a table
// without rowids the primary key is the table itself and gets no entry in sqlite_master.
const SchemaObject expectedSchema[] = {
    {"table", "CLOUDITEMS", "CLOUDITEMS",
     "CREATE TABLE CLOUDITEMS(name TEXT,bpm REAL,parentuuid BLOB,itemuuid BLOB PRIMARY KEY NOT "
     "NULL,isDirectory INTEGER,syncFlag INTEGER)"},
    {"index", "sqlite_autoindex_CLOUDITEMS_1", "CLOUDITEMS", ""},
    {"index", "CLOUDITEMS_idx_parentuuid", "CLOUDITEMS",
     "CREATE INDEX CLOUDITEMS_idx_parentuuid ON CLOUDITEMS(parentuuid)"},

    {"table", "TagIdMap", "TagIdMap",
     "CREATE TABLE TagIdMap(tagId INTEGER NOT NULL,taguuid BLOB NOT NULL,PRIMARY KEY(tagid)) WITHOUT ROWID"},
    {"index", "TagIdMap_idx_taguuid", "TagIdMap", "CREATE INDEX TagIdMap_idx_taguuid ON TagIdMap(taguuid)"},

    {"table", "AssignedTags", "AssignedTags",
     "CREATE TABLE AssignedTags(tagId INTEGER NOT NULL,itemrowId INTEGER NOT NULL,PRIMARY KEY (itemrowId, "
     "tagId)) WITHOUT ROWID"},
    {"index", "AssignedTags_idx_tagId", "AssignedTags",
     "CREATE INDEX AssignedTags_idx_tagId ON AssignedTags(tagId)"},

    {"table", "AttributeIdMap", "AttributeIdMap",
     "CREATE TABLE AttributeIdMap(attributeId INTEGER NOT NULL,attributeName TEXT NOT NULL,PRIMARY "
     "KEY(attributeId)) WITHOUT ROWID"},
    {"index", "AttributeIdMap_idx_attributeName", "AttributeIdMap",
     "CREATE INDEX AttributeIdMap_idx_attributeName ON AttributeIdMap(attributeName)"},

    {"table", "AssignedAttributes", "AssignedAttributes",
     "CREATE TABLE AssignedAttributes(itemrowId INTEGER NOT NULL,attributeId INTEGER NOT NULL,value INTEGER "
     "NOT NULL,PRIMARY KEY (itemrowId, attributeId)) WITHOUT ROWID"},
    {"index", "AssignedAttributes_idx_itemrowId", "AssignedAttributes",
     "CREATE INDEX AssignedAttributes_idx_itemrowId ON AssignedAttributes(itemrowId)"},
    {"index", "AssignedAttributes_idx_attributeId", "AssignedAttributes",
     "CREATE INDEX AssignedAttributes_idx_attributeId ON AssignedAttributes(attributeId)"},
    {"index", "AssignedAttributes_idx_value", "AssignedAttributes",
     "CREATE INDEX AssignedAttributes_idx_value ON AssignedAttributes(value)"},
};

/** The rows of expectedSchema as the query below prints them, skipping one table's objects. */
juce::StringArray expectedSchemaLines (const juce::String& tableToLeaveOut = {})
{
    juce::StringArray lines;

    // The filter looks at the owning table and not at the object's name, so leaving out CLOUDITEMS
    // also drops its two indexes: 13 lines become 10.
    for (auto& object : expectedSchema)
        if (tableToLeaveOut != object.table)
            lines.add (juce::String (object.type) + "|" + object.name + "|" + object.table + "|" +
                       object.sql);

    return lines;
}

// Rowids in sqlite_master follow the order of creation in a new file. The automatic index has a
// null statement, which ifnull turns into the empty text that the list above holds for it.
const char* const schemaQuery =
    "SELECT type, name, tbl_name, ifnull(sql, '') FROM sqlite_master ORDER BY rowid";

/** "name|1" for a table without rowids, "name|0" otherwise, for the program's own tables. */
const char* const rowidQuery = "SELECT name, wr FROM pragma_table_list WHERE schema = 'main' "
                               "AND name NOT LIKE 'sqlite_%' ORDER BY name";

// The uuid is printed as digits because a raw blob would not survive as text, and the null checks
// print 1 where a null column would print nothing.
const char* const rootRowQuery = "SELECT hex(itemuuid), name, isDirectory, bpm IS NULL, parentuuid IS NULL, "
                                 "syncFlag IS NULL FROM CLOUDITEMS";

// Read from the left: the root's uuid, its name, the directory flag, then three ones for bpm,
// parentuuid and syncFlag being null. A second row would add a line and break the comparison.
const std::string expectedRootRow = "0000000070010000F17E88123CBDB46B|ROOT|1|1|1|1";

//==============================================================================
/** Runs the sqlite3 tool on a closed database file; answers its output, one result row a line,
    without the last line end (as std::string, so that a mismatch prints readably).
*/
std::string runSqliteTool (const juce::File& file, const juce::String& sql)
{
    juce::ChildProcess tool;

    // The arguments go as a list, so spaces and quotes in the SQL need no escaping for a shell.
    // The tool stops at the first error, and its error text is caught along with the normal
    // output.
    if (!tool.start (juce::StringArray{"sqlite3", "-batch", "-bail", file.getFullPathName(), sql},
                     juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        // The ASSERT macros cannot be used in a function that returns a value, so the failure is
        // added and an empty text returned.
        ADD_FAILURE() << "sqlite3 did not start";
        return {};
    }

    // The output is read to its end before the wait; a tool with more to print than the pipe holds
    // would otherwise never finish.
    const auto output = tool.readAllProcessOutput();
    EXPECT_TRUE (tool.waitForProcessToFinish (60000));
    EXPECT_EQ (tool.getExitCode(), 0u) << sql << "\n" << output;

    // Strips every line end at the end of the text, so a query without rows gives an empty string.
    return output.trimCharactersAtEnd ("\r\n").toStdString();
}

/** Lines as runSqliteTool() answers them. */
std::string linesOf (const juce::StringArray& lines)
{
    return lines.joinIntoString ("\n").toStdString();
}

//==============================================================================
/** Stands in for one of the application's schema steps: registered so that the latest version
    and needsMigration() answer as they will in the application. Never started here.
*/
class PlaceholderStep : public SqlMigration
{
public:
    using SqlMigration::SqlMigration;

    juce::Result migrate (SqliteDB&, std::function<void (const juce::String&)>) override
    {
        // Fails on purpose, so a step that was started by mistake could not pass for a successful
        // upgrade.
        return juce::Result::fail ("placeholder step");
    }
};

void registerCurrentSteps (SqliteDB& database)
{
    // One step for each pair of neighbouring versions: with the current version at 5 these are 1
    // to 2, 2 to 3, 3 to 4 and 4 to 5, and the latest version comes out as 5.
    for (int version = 1; version < currentLocalLibraryVersion; ++version)
        database.addMigration (std::make_unique<PlaceholderStep> (version, version + 1));
}

//==============================================================================
class LocalLibrarySchemaFile : public ::testing::Test
{
protected:
    /** Opens the file as the application opens local.db, lets the caller work on it, and closes
        it again before anyone looks at the file.
    */
    void withOpenDatabase (const std::function<void (SqliteDB&)>& work)
    {
        // Opened with version 1 every time. That is only the starting value of a new file; a
        // version already stored stays, as the test with the version 3 file shows.
        auto database = std::make_unique<SqliteDB>();
        ASSERT_TRUE (database->open (file.getFullPathName(), 1).wasOk());
        work (*database);
        // Closes the file before the function returns, so the command-line tool reads what was
        // really written. An ASSERT inside the work leaves only the work, and this line still
        // runs.
        database.reset();
    }

    /** Opens, prepares the schema with the current steps registered, and closes. */
    void openAndPrepare()
    {
        // Each call is a full round of opening, preparing and closing, so two calls stand for two
        // starts of the application.
        withOpenDatabase (
            [] (SqliteDB& database)
            {
                registerCurrentSteps (database);
                const auto prepared =
                    prepareLocalLibrarySchema (database, database.getLatestMigrationVersion());
                EXPECT_TRUE (prepared.wasOk()) << prepared.getErrorMessage();
            });
    }

    svtest::TempFolder folder;
    const juce::File file = folder / "local.db";
};

//==============================================================================
TEST_F (LocalLibrarySchemaFile, NewFileGetsTheCurrentTablesIndexesVersionAndOneRootRow)
{
    withOpenDatabase (
        [] (SqliteDB& database)
        {
            registerCurrentSteps (database);
            // Preparing is given the latest registered version, so the placeholders have to add up
            // to the real one before the result means anything.
            ASSERT_EQ (database.getLatestMigrationVersion(), currentLocalLibraryVersion);

            const auto prepared = prepareLocalLibrarySchema (database, database.getLatestMigrationVersion());
            EXPECT_TRUE (prepared.wasOk()) << prepared.getErrorMessage();

            // The version is written before the tables make the file look old: nothing to migrate.
            EXPECT_EQ (database.getUserVersion(), 5);
            EXPECT_FALSE (database.needsMigration());

            // The literal in the root insert and a bound uuid name the same bytes.
            auto* lookup = database.prepare ("SELECT name, isDirectory FROM CLOUDITEMS WHERE itemuuid = ?");
            // Resets the statement when the scope ends; the pointer from prepare() is not deleted
            // here.
            StatementResetter resetter (lookup);
            // Parameters are counted from 1, while the columns read below are counted from 0.
            lookup->bindUuid (1, SpecialUuids::rootItem);
            ASSERT_TRUE (lookup->step());
            // A successful step() alone does not mean a row: it also succeeds for inserts, which
            // return none. The done flag tells whether the query ended without one.
            ASSERT_FALSE (lookup->done);
            EXPECT_EQ (lookup->getText (0), "ROOT");
            EXPECT_EQ (lookup->getInt (1), 1);
        });

    // The journal mode is stored in the file, so another program sees it too. Cache size,
    // synchronous and foreign keys belong to a connection and have to be checked from inside, as
    // the next test does.
    EXPECT_EQ (runSqliteTool (file, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ (runSqliteTool (file, "PRAGMA user_version"), "5");
    EXPECT_EQ (runSqliteTool (file, schemaQuery), linesOf (expectedSchemaLines()));
    // The four id tables have no rowids, but CLOUDITEMS must keep them: the assignment tables
    // refer to an item by its rowid.
    EXPECT_EQ (runSqliteTool (file, rowidQuery),
               linesOf ({"AssignedAttributes|1", "AssignedTags|1", "AttributeIdMap|1", "CLOUDITEMS|0",
                         "TagIdMap|1"}));
    EXPECT_EQ (runSqliteTool (file, rootRowQuery), expectedRootRow);
    // Counts cannot be negative, so a sum of 0 means that each of the four tables is empty.
    EXPECT_EQ (runSqliteTool (
                   file,
                   "SELECT (SELECT count(*) FROM TagIdMap) + (SELECT count(*) FROM AssignedTags)"
                   " + (SELECT count(*) FROM AttributeIdMap) + (SELECT count(*) FROM AssignedAttributes)"),
               "0");
}

TEST_F (LocalLibrarySchemaFile, EveryThreadsConnectionGetsTheOpeningSettingsButNotTheLargeCache)
{
    withOpenDatabase (
        [] (SqliteDB& database)
        {
            registerCurrentSteps (database);
            ASSERT_TRUE (prepareLocalLibrarySchema (database, database.getLatestMigrationVersion()).wasOk());

            // Written by the worker and read only after the join, so it needs no lock.
            juce::String settings;

            std::thread worker (
                [&]
                {
                    // Declared before the statements, so it is destroyed after each of them has
                    // been reset, as the last thing the thread does with the database.
                    const ConnectionRetirer retirer (database);
                    juce::StringArray values;

                    // The order matters below: the cache size is what stands before the first
                    // comma, and the two other settings are compared together as the rest.
                    for (auto* pragma : {"PRAGMA cache_size", "PRAGMA synchronous", "PRAGMA foreign_keys"})
                    {
                        auto* statement = database.prepare (pragma);
                        StatementResetter resetter (statement);
                        // A failed step puts a word in the list instead of a number, so the
                        // comparison on the other side fails and shows it.
                        values.add (statement->step() ? statement->getText (0) : juce::String ("failed"));
                    }

                    settings = values.joinIntoString (",");
                });

            // Must come before the settings are read, and before the database is closed at the end
            // of the callback.
            worker.join();

            // A thread's connection scans with SQLite's default cache: one of 65536 pages per thread
            // made whole-library searches spend their time growing it.
            EXPECT_NE (settings.upToFirstOccurrenceOf (",", false, false), "65536");
            // With SQLite's usual default the text would be "-2000,1,0", which leaves "1,0" after
            // the first comma.
            EXPECT_EQ (settings.fromFirstOccurrenceOf (",", false, false), "1,0")
                << "synchronous NORMAL, foreign keys off";

            juce::String managementCacheSize;
            database.execOnMgmntConnection ("PRAGMA cache_size",
                                            [&] (int, char** values, char**)
                                            {
                                                managementCacheSize = values[0];
                                                return true;
                                            });
            EXPECT_EQ (managementCacheSize, "65536");
        });
}

TEST_F (LocalLibrarySchemaFile, PreparingAgainAddsNothingAndRestoresOnlyAMissingRootRow)
{
    openAndPrepare();
    openAndPrepare();

    // The second opening finds the tables and the version already there and must not change
    // either.
    EXPECT_EQ (runSqliteTool (file, "PRAGMA user_version"), "5");
    EXPECT_EQ (runSqliteTool (file, schemaQuery), linesOf (expectedSchemaLines()));
    EXPECT_EQ (runSqliteTool (file, rootRowQuery), expectedRootRow);

    // The root row is looked for, not assumed: one that went missing comes back.
    runSqliteTool (file, "DELETE FROM CLOUDITEMS");
    // Now the table exists but is empty, so only a real look for the row can bring it back.
    openAndPrepare();
    EXPECT_EQ (runSqliteTool (file, rootRowQuery), expectedRootRow);
}

TEST_F (LocalLibrarySchemaFile, VersionThreeFileKeepsItsVersionAndOldTablesAndGetsEmptyNewTables)
{
    // The layout of version 3, written with spacing of its own so that a recreated table would
    // show in its stored statement.
    const juce::StringArray oldStatements{
        "CREATE TABLE CLOUDITEMS (name TEXT, bpm REAL, parentuuid BLOB, itemuuid BLOB PRIMARY KEY NOT NULL, "
        "isDirectory INTEGER, syncFlag INTEGER)",
        "CREATE TABLE APPLIEDTAGS (itemuuid BLOB, taguuid BLOB)",
        "CREATE TABLE APPLIEDATTRIBS (itemuuid BLOB, attribute TEXT, value)"};

    withOpenDatabase (
        [&oldStatements] (SqliteDB& database)
        {
            // These statements are kept in a list because the test compares them later with what
            // the file has stored.
            for (auto& statement : oldStatements)
                ASSERT_TRUE (database.execOnMgmntConnection (statement).wasOk()) << statement;

            // One item, one tag and one attribute, so each old table has a row that could go
            // astray.
            ASSERT_TRUE (database
                             .execOnMgmntConnection (
                                 "INSERT INTO CLOUDITEMS (itemuuid, name, isDirectory) VALUES "
                                 "(X'00112233445566778899aabbccddeeff', 'kick.wav', 0);"
                                 "INSERT INTO APPLIEDTAGS VALUES (X'00112233445566778899aabbccddeeff', "
                                 "X'4eb5d41edcc0438cba7c159d5916cbdf');"
                                 "INSERT INTO APPLIEDATTRIBS VALUES (X'00112233445566778899aabbccddeeff', "
                                 "'product_id', 'p-1');")
                             .wasOk());
            // The file was opened as new with version 1, so the version has to be raised before it
            // is closed.
            ASSERT_TRUE (database.setUserVersion (3).wasOk());
        });

    openAndPrepare();

    // The old tables are there, so the file must not be marked as current; otherwise the steps
    // that carry its tags and attributes over would never run.
    EXPECT_EQ (runSqliteTool (file, "PRAGMA user_version"), "3");

    // The stored text has a space after the table name, and the current CLOUDITEMS statement has
    // none, so a table that was dropped and made again would not match.
    EXPECT_EQ (runSqliteTool (file, "SELECT sql FROM sqlite_master WHERE name IN ('CLOUDITEMS', "
                                    "'APPLIEDTAGS', 'APPLIEDATTRIBS') ORDER BY rowid"),
               linesOf (oldStatements));
    // Tags and attributes still have their one row each; the second item is the root row that
    // preparing has added to kick.wav.
    EXPECT_EQ (runSqliteTool (
                   file, "SELECT (SELECT count(*) FROM APPLIEDTAGS), (SELECT count(*) FROM APPLIEDATTRIBS),"
                         " (SELECT count(*) FROM CLOUDITEMS)"),
               "1|1|2");

    // The new tables and indexes exist exactly as in a new file, and are empty.
    EXPECT_EQ (runSqliteTool (
                   file,
                   "SELECT type, name, tbl_name, ifnull(sql, '') FROM sqlite_master "
                   "WHERE tbl_name NOT IN ('CLOUDITEMS', 'APPLIEDTAGS', 'APPLIEDATTRIBS') ORDER BY rowid"),
               linesOf (expectedSchemaLines ("CLOUDITEMS")));
    // Preparing only makes the tables. Moving the old rows into them is left to the upgrade steps,
    // so nothing may have arrived yet.
    EXPECT_EQ (runSqliteTool (
                   file,
                   "SELECT (SELECT count(*) FROM TagIdMap) + (SELECT count(*) FROM AssignedTags)"
                   " + (SELECT count(*) FROM AttributeIdMap) + (SELECT count(*) FROM AssignedAttributes)"),
               "0");
    EXPECT_EQ (
        runSqliteTool (
            file, "SELECT count(*) FROM CLOUDITEMS WHERE itemuuid = X'0000000070010000F17E88123CBDB46B'"),
        "1");
}

TEST_F (LocalLibrarySchemaFile, AFailedRootInsertIsLoggedAndTheOtherTablesAreStillMade)
{
    // Created before the failure is provoked, because it has to be in place when the message
    // arrives.
    svtest::RecordingNotify notifications;
    // Has to exist while the schema is prepared, since the test reads the warning back from the
    // log in this folder.
    auto analytics = std::make_unique<SvAnalyticsManager> (folder.get(), "Sonivault");

    // A CLOUDITEMS from somewhere else, without a name column: the root row cannot go in.
    withOpenDatabase (
        [] (SqliteDB& database)
        {
            // The parentuuid column is there so that its index can still be made; the root insert,
            // which also sets a name, is what fails.
            ASSERT_TRUE (database
                             .execOnMgmntConnection ("CREATE TABLE CLOUDITEMS (itemuuid BLOB PRIMARY KEY NOT "
                                                     "NULL, isDirectory INTEGER, parentuuid BLOB)")
                             .wasOk());

            // The failure has to reach the caller too, although the remaining tables are still
            // created.
            EXPECT_TRUE (prepareLocalLibrarySchema (database, currentLocalLibraryVersion).failed());
        });

    // Entries are written some time after they are logged, so they are flushed before the manager
    // goes and the file is read.
    ASSERT_TRUE (SvAnalyticsManager::flushPendingEntries (20000));
    analytics.reset();

    juce::StringArray warnings;

    // Other entries may be in the log as well, so only lines with this message are counted.
    for (auto& line : svtest::readLines (folder / "app.log"))
        if (line.contains ("root insert failure"))
            warnings.add (line);

    ASSERT_EQ (warnings.size(), 1) << warnings.joinIntoString ("\n");
    EXPECT_TRUE (warnings[0].contains ("criticality=WARNING")) << warnings[0];
    // The message has to be the end of the line: no SQL or error text follows it.
    EXPECT_TRUE (warnings[0].endsWith ("message=root insert failure")) << warnings[0];

    EXPECT_EQ (runSqliteTool (file, "SELECT count(*) FROM CLOUDITEMS"), "0");
    // CLOUDITEMS is the foreign table from above; the four others were made although the root
    // insert failed.
    EXPECT_EQ (runSqliteTool (file, rowidQuery),
               linesOf ({"AssignedAttributes|1", "AssignedTags|1", "AttributeIdMap|1", "CLOUDITEMS|0",
                         "TagIdMap|1"}));

    // The failure is also shown to the user, a moment later: it must reach this test's recorder,
    // not whichever test records notifications next.
    svtest::deliverPendingMessages();
}

//==============================================================================
class LocalLibrarySchemaRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The random part of the name gives each test an in-memory database of its own, so rows
        // cannot leak from one to the next.
        ASSERT_TRUE (database.openInMemory ("schema-rows-" + juce::Uuid().toString()).wasOk());
        const auto prepared = prepareLocalLibrarySchema (database, currentLocalLibraryVersion);
        ASSERT_TRUE (prepared.wasOk()) << prepared.getErrorMessage();
    }

    /** Runs an insert of fixed values; answers step()'s verdict and whether a constraint broke. */
    std::pair<bool, bool> insert (const juce::String& sql)
    {
        auto* statement = database.prepare (sql);
        StatementResetter resetter (statement);
        const bool stepped = statement->step();
        // The constraint is asked about after the step and before the resetter runs, because the
        // returned pair is built before local objects are destroyed. A good insert gives true and
        // false, a duplicate key false and true.
        return {stepped, statement->isConstraintViolation()};
    }

    SqliteDB database;
};

TEST_F (LocalLibrarySchemaRows, AttributeValueKeepsATextPathUnchanged)
{
    // The second path has a letter outside ASCII. Its literal is split after the last byte because
    // a hexadecimal escape takes in every digit that follows, and the next letter, c, would count
    // as one.
    for (auto& path : {juce::String ("/Users/someone/Music/Sonivault/Drums/01 Kick (hard).wav"),
                       juce::String (juce::CharPointer_UTF8 ("C:\\Samples\\Br\xc3\xbc"
                                                             "cke\\808 - 120.wav"))})
    {
        {
            // In a block of its own, so the insert is reset before the value is read. Both paths
            // use the key (1, 3), so the second round replaces the first one's row.
            auto* insertValue = database.prepare (
                "INSERT OR REPLACE INTO AssignedAttributes (itemrowId, attributeId, value) VALUES (?, ?, ?)");
            StatementResetter resetter (insertValue);
            insertValue->bindInt64 (1, 1);
            insertValue->bindInt (2, 3);
            insertValue->bindText (3, path);
            ASSERT_TRUE (insertValue->step()) << insertValue->errorText;
        }

        auto* readValue = database.prepare (
            "SELECT value, typeof(value) FROM AssignedAttributes WHERE itemrowId = ? AND attributeId = ?");
        StatementResetter resetter (readValue);
        readValue->bindInt64 (1, 1);
        readValue->bindInt (2, 3);
        ASSERT_TRUE (readValue->step());
        ASSERT_FALSE (readValue->done);
        EXPECT_EQ (readValue->getText (0), path);
        // The column is declared INTEGER, and SQLite turns text that looks like a number into one:
        // "120" would come back as an integer. A path does not look like a number and stays text.
        EXPECT_EQ (readValue->getText (1), "text");
    }
}

TEST_F (LocalLibrarySchemaRows, EachKeyAdmitsARowOnlyOnce)
{
    struct KeyCase
    {
        const char* table;
        // Has to go in first; the two others are judged against the row it leaves.
        const char* first;
        // Where the table has columns outside the key, one of them differs, so the refusal can
        // only come from the key. AssignedTags has none, and the same row is repeated.
        const char* sameKey;
        // Repeats a value of the first row under another key. For the id maps this shows that the
        // index on uuid or name does not demand unique values: X'01' may stand under tag ids 1 and
        // 2.
        const char* otherKey;
    };

    const KeyCase cases[] = {
        {"AssignedTags", "INSERT INTO AssignedTags (tagId, itemrowId) VALUES (7, 1)",
         "INSERT INTO AssignedTags (tagId, itemrowId) VALUES (7, 1)",
         "INSERT INTO AssignedTags (tagId, itemrowId) VALUES (8, 1)"},
        {"AssignedAttributes",
         "INSERT INTO AssignedAttributes (itemrowId, attributeId, value) VALUES (1, 2, 'a')",
         "INSERT INTO AssignedAttributes (itemrowId, attributeId, value) VALUES (1, 2, 'b')",
         "INSERT INTO AssignedAttributes (itemrowId, attributeId, value) VALUES (2, 2, 'a')"},
        {"TagIdMap", "INSERT INTO TagIdMap (tagId, taguuid) VALUES (1, X'01')",
         "INSERT INTO TagIdMap (tagId, taguuid) VALUES (1, X'02')",
         "INSERT INTO TagIdMap (tagId, taguuid) VALUES (2, X'01')"},
        {"AttributeIdMap", "INSERT INTO AttributeIdMap (attributeId, attributeName) VALUES (1, 'bpm')",
         "INSERT INTO AttributeIdMap (attributeId, attributeName) VALUES (1, 'key')",
         "INSERT INTO AttributeIdMap (attributeId, attributeName) VALUES (2, 'bpm')"},
        {"CLOUDITEMS",
         "INSERT INTO CLOUDITEMS (itemuuid, name) VALUES (X'000102030405060708090a0b0c0d0e0f', 'a')",
         "INSERT INTO CLOUDITEMS (itemuuid, name) VALUES (X'000102030405060708090a0b0c0d0e0f', 'b')",
         "INSERT INTO CLOUDITEMS (itemuuid, name) VALUES (X'0f0e0d0c0b0a09080706050403020100', 'a')"},
    };

    // All cases share one database, but each works on a table of its own, so their order does not
    // matter.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.table);
        EXPECT_EQ (insert (c.first), std::make_pair (true, false));
        // The second value has to be true as well, so that an insert failing for another reason
        // does not count as a duplicate.
        EXPECT_EQ (insert (c.sameKey), std::make_pair (false, true));
        EXPECT_EQ (insert (c.otherKey), std::make_pair (true, false));
    }
}

//==============================================================================
TEST (LocalLibraryUuids, TextsAreReadTwoDigitsAtATimeUpToSixteenBytes)
{
    struct TextCase
    {
        // Upper and lower case and any placing of dashes are allowed; 32 digits make the 16 bytes.
        const char* text;
        const char* bytes; // the expected raw bytes as lower-case hexadecimal
    };

    const TextCase cases[] = {
        {"B7CCA048-DEAD-DEAD-DEAD-BFE819A22F119",
         "b7cca048deaddeaddeadbfe819a22f11"}, // 33 digits: the last one is dropped
        {"B7CCA048-701D-701D-701D-BFE819A22F119", "b7cca048701d701d701dbfe819a22f11"},
        {"00000000-7001-0000-F17E-88123CBDB46B", "0000000070010000f17e88123cbdb46b"},
        {"98c695ca-f0d6-45b2-9022-4183a5487d5f", "98c695caf0d645b290224183a5487d5f"},
        {"98c695caf0d645b290224183a5487d5f", "98c695caf0d645b290224183a5487d5f"},     // no dashes
        {"98-c6-95-ca-f0d645b290224183a5487d5f", "98c695caf0d645b290224183a5487d5f"}, // dashes anywhere
        {"98c695ca-f0d6-45b2-9022-4183a5487d5fab",
         "98c695caf0d645b290224183a5487d5f"}, // a 17th byte is ignored
    };

    for (auto& c : cases)
    {
        const auto uuid = uuidFromText (c.text);
        // A group size of 0 prints the bytes without spaces between them, in lower case like the
        // expected text.
        EXPECT_EQ (juce::String::toHexString (uuid.getRawData(), 16, 0), c.bytes) << c.text;
        // The digits that go into SQL literals must name the same bytes as the uuid itself, or a
        // row written with a literal would not be found by a bound uuid.
        EXPECT_EQ (uuidToBlobLiteralDigits (uuid), c.bytes) << c.text;
    }

    // The three constants match the first three texts above, so the 33-digit spellings end up as
    // ordinary 16-byte uuids.
    EXPECT_EQ (uuidToBlobLiteralDigits (SpecialUuids::noSuchTag), "b7cca048deaddeaddeadbfe819a22f11");
    EXPECT_EQ (uuidToBlobLiteralDigits (SpecialUuids::tagTreeRoot), "b7cca048701d701d701dbfe819a22f11");
    // The same digits as in the expected root row, which has them in upper case because SQLite's
    // hex() prints them so.
    EXPECT_EQ (uuidToBlobLiteralDigits (SpecialUuids::rootItem), "0000000070010000f17e88123cbdb46b");
}
} // namespace
