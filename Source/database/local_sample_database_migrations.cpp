/*
 * Upgrades an opened library database one version at a time and looks after the safety copies made
 * on the way. The first two steps open a transaction of their own and delete attribute rows; the
 * two table moves hand a list of SQL statements to runInTransaction, which counts the carried rows
 * before it lets the old table go. The new tables must exist beforehand, since the statements only
 * fill them; prepareLocalLibrarySchema creates them. The statements and their temporary tables use
 * the calling thread's connection, while VACUUM goes to the management connection and stays
 * outside the transactions. Failures travel up as a juce::Result, with the open transaction rolled
 * back first.
 */
#include "local_sample_database_migrations.h"
#include "cloud_item.h"
#include "local_sample_database.h"

#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <foundation/z_scoped_log_timer.h>

namespace
{
using Progress = std::function<void (const juce::String&)>;

/** Runs a statement that yields no rows, logging it first and telling the user when it fails. */
bool runMigrationStatement (SqliteStatement& statement, const juce::String& stepName)
{
    // Parameters must be bound before this function is called, so that the expanded text in the
    // log shows their values.
    SV_LOG_EVENT ({}, Criticality::info, "Migration Step: " + statement.getExpandedSql()).post();

    const ScopedLogTimer timer ("Completion of [" + statement.sql + "] during " + stepName + ".", 1000);

    if (statement.step())
        return true;

    SV_LOG_EVENT ("A problem has occured during database migration, if this problem persists please contact "
                  "support. " +
                      statement.errorText,
                  Criticality::error,
                  "DB Migration failure during step() on statement [" + statement.sql + "] with error [" +
                      statement.errorText + "]")
        .post();
    // Only reports the failure: the transaction belongs to the caller, which has to roll it back.
    return false;
}

/** One statement of a step and the failure that it gives. */
struct MigrationStatement
{
    const char* progressText; // null when the previous text still describes it
    // Prepared one at a time, so a statement may name a table that an earlier entry creates.
    const char* sql;
    // Becomes the message of the failed Result; the SQLite error text goes to the log instead.
    const char* failure;
};

/** Reads one row of integers from a query on the calling thread's connection; false on a failure. */
bool readCounts (SqliteDB& db, const char* sql, std::initializer_list<juce::int64*> into)
{
    auto* statement = db.prepare (sql);
    StatementResetter resetter (statement);

    // A query that ends without giving a row counts as a failure too, because the targets would
    // otherwise keep their old values unnoticed.
    if (!statement->step() || statement->done)
    {
        SV_LOG_EVENT ({}, Criticality::warning, "Migration count failed: " + statement->errorText).post();
        return false;
    }

    // Columns are matched to targets by position: with {&carried, &expected}, column 0 goes to
    // carried and column 1 to expected. The query must therefore give at least as many columns as
    // the list has entries.
    int column = 0;

    for (auto* value : into)
        *value = statement->getInt64 (column++);

    return true;
}

/**
    Runs a step's statements in one transaction. Any failure rolls the transaction back, so that
    nothing of a half-done step stays in the file (a retry would otherwise stop at once on the
    keys written by the first attempt).

    Before the old table is dropped, checkCarried() must confirm that every row it held has
    arrived; otherwise the step fails and the old table stays.
*/
juce::Result runInTransaction (SqliteDB& db, const Progress& progress, const juce::String& stepName,
                               const std::vector<MigrationStatement>& statements,
                               const std::function<juce::Result()>& checkCarried)
{
    // Nothing is open yet when this fails, so there is nothing to roll back.
    if (!db.beginTransaction())
        return juce::Result::fail ("Could not begin the transaction of " + stepName);

    for (const auto& entry : statements)
    {
        if (entry.progressText != nullptr)
            progress (entry.progressText);

        // The check hangs on the wording of the SQL: an entry that removes an old table must start
        // with exactly "drop table", in either case and with no space before it, or it runs
        // without the count.
        const bool isDrop = juce::String (entry.sql).startsWithIgnoreCase ("drop table");

        if (isDrop)
        {
            // Counted inside the transaction, where the rows just inserted are already visible and
            // the old table can still be read for comparison.
            const auto carried = checkCarried();

            if (carried.failed())
            {
                db.endTransaction (true);
                return carried;
            }
        }

        // Prepared only when its turn comes: SQLite resolves table names while preparing, so a
        // statement that reads the temporary table cannot be compiled before the entry that
        // creates it has run.
        auto* statement = db.prepare (entry.sql);
        StatementResetter resetter (statement);

        if (!runMigrationStatement (*statement, stepName))
        {
            db.endTransaction (true);
            return juce::Result::fail (entry.failure);
        }
    }

    progress ("Cleaning up database");
    // The commit can fail as well, so its result is the result of the whole step.
    return db.endTransaction();
}

/** Compares the rows that arrived with those that should have; the failure names both. */
juce::Result compareCarried (SqliteDB& db, const char* sql, const juce::String& what)
{
    // The two start values differ, so counts that were never filled in could not pass for a match.
    juce::int64 carried = -1, expected = -2;

    if (!readCounts (db, sql, {&carried, &expected}))
        return juce::Result::fail ("Could not count the " + what + " carried over");

    if (carried != expected)
        return juce::Result::fail ("Not every " + what + " was carried over: " + juce::String (carried) +
                                   " of " + juce::String (expected));

    return juce::Result::ok();
}

// Serves the log only and never stops a step. It must run before the old table is dropped, and it
// stays silent when the count is 0.
void logSkippedRows (SqliteDB& db, const char* sql, const juce::String& what)
{
    juce::int64 skipped = 0;

    if (readCounts (db, sql, {&skipped}) && skipped > 0)
        SV_LOG_EVENT ({}, Criticality::info,
                      "Migration skipped " + juce::String (skipped) + " " + what +
                          " that cannot be carried over")
            .post();
}

// Picks the largest fitting unit and drops the remainder: 1023 gives "1023 Bytes", 1536 gives "1
// KB" and 1048576 gives "1 MB".
juce::String describeMissingBytes (juce::int64 missing)
{
    if (missing <= 1023)
        return juce::String (missing) + " Bytes";

    if (missing <= 1048575)
        return juce::String (missing / 1024) + " KB";

    return juce::String (missing / 1048576) + " MB";
}

// Works inside the caller's transaction and leaves the rollback to the caller. The SQL must have
// one parameter, which takes each name in turn.
juce::Result deleteAttributeRows (SqliteDB& db, const char* sql, std::initializer_list<const char*> names)
{
    auto* statement = db.prepare (sql);

    for (auto* name : names)
    {
        // Lives for one round of the loop, so the statement is reset before the next name is
        // bound; SQLite refuses to bind to a statement that has been stepped and not reset.
        StatementResetter resetter (statement);
        statement->bindText (1, name);

        if (!runMigrationStatement (*statement, "MigrationVersion1To2"))
            return juce::Result::fail ("Could not delete the attribute " + juce::String (name));
    }

    return juce::Result::ok();
}

/** The rows of an old tag table that can be carried: both uuids are 16-byte blobs. */
constexpr const char* usableTagRow = "typeof(at.taguuid) = 'blob' and length(at.taguuid) = 16 "
                                     "and typeof(at.itemuuid) = 'blob' and length(at.itemuuid) = 16";
} // namespace

//==============================================================================
juce::Result MigrationVersion1To2::migrate (SqliteDB& db, std::function<void (const juce::String&)> progress)
{
    // Unlike the two table moves, this step uses the owner without a null check, so it cannot be
    // run without one.
    if (!db.beginTransaction())
        return juce::Result::fail ("Could not begin the transaction of MigrationVersion1To2");

    // Needed only for the percentage; the loop itself goes by the rows the query gives.
    const auto total = database->getItemCount();
    juce::int64 count = 0;

    {
        auto* items = db.prepare ("select itemuuid from clouditems");
        StatementResetter resetter (items);

        while (items->step() && !items->done)
        {
            CloudItem::forUuid (database, items->getUuid (0)).updateLocalFileFlag();

            // With 120 items the reports come after items 50 and 100, as "41.7%" and "83.3%". The
            // test for total keeps an item count of 0 out of the division.
            if (++count % 50 == 0 && total > 0)
                progress (juce::String ((double)count / (double)total * 100.0, 1) + "%");
        }

        // The loop ends both at the last row and on an error; only this flag tells them apart, and
        // a partial pass must not be committed.
        if (items->failed)
        {
            db.endTransaction (true);
            return juce::Result::fail ("Could not read the items: " + items->errorText);
        }
    }

    const auto deleted = deleteAttributeRows (db, "delete from appliedattribs where attribute=?",
                                              {"_downloadStatus", "_localFile"});

    if (deleted.failed())
    {
        db.endTransaction (true);
        return deleted;
    }

    return db.endTransaction();
}

// Having no "format" rows is no failure: a delete that matches nothing still succeeds, and the
// version can move on.
juce::Result MigrationVersion2To3::migrate (SqliteDB& db, std::function<void (const juce::String&)>)
{
    if (!db.beginTransaction())
        return juce::Result::fail ("Could not begin the transaction of MigrationVersion2To3");

    auto* statement = db.prepare ("delete from appliedattribs where attribute = ?");
    StatementResetter resetter (statement);
    statement->bindText (1, "format");

    if (!runMigrationStatement (*statement, "MigrationVersion2To3"))
    {
        db.endTransaction (true);
        return juce::Result::fail ("Could not delete the attribute format");
    }

    return db.endTransaction();
}

//==============================================================================
MigrationVersion3To4::MigrationVersion3To4 (LocalSampleDatabase* owner, FreeSpaceQuery freeSpaceQuery)
    : SqlMigration (3, 4), database (owner), freeSpace (std::move (freeSpaceQuery))
{
    // An amount of 0 makes the step refuse, since any file with content needs more than that.
    if (!freeSpace)
        freeSpace = [] (const juce::File& file)
        { return juce::jmax ((juce::int64)0, file.getBytesFreeOnVolume()); };
}

juce::Result MigrationVersion3To4::migrate (SqliteDB& db, std::function<void (const juce::String&)> progress)
{
    // The step needs a real path for the file size, the free space and the place of the safety
    // copy, which an in-memory database cannot give.
    if (db.getState() != SqliteDB::State::openOnFile)
        return juce::Result::fail ("DB is not in state open_file.");

    progress ("Compacting DB before backup");
    juce::Thread::sleep (pauseBeforeCompactingMs);

    // Comes before the size is read, so the space asked for is that of the compacted file. SQLite
    // rejects VACUUM inside a transaction, so it cannot move into runInTransaction.
    if (db.execOnMgmntConnection ("VACUUM").failed())
    {
        SV_LOG_EVENT ({}, Criticality::warning, "Pre Migration VACUUM failed").post();
        return juce::Result::fail ("Could not compact DB prior to start.");
    }

    const juce::File databaseFile (db.getPath());
    const auto backupFile = chooseSafetyBackupFile (databaseFile);
    // A file of 100000000 bytes needs 110000000. With 90000000 free, 20000000 are missing, which
    // the message gives as "19 MB".
    const auto needed = (juce::int64) ((double)databaseFile.getSize() * 1.1);
    const auto free = freeSpace (databaseFile);

    if (free < needed)
    {
        const auto description = describeMissingBytes (needed - free);
        // Handed to the message thread rather than shown from here: a window shown from this
        // thread would hold it until the message thread has put the window up, and the message
        // thread may be waiting for this very step to end as it closes the database.
        SvNotify::showMessageAsync ("Insufficient space for upgrade",
                                    "You need to free up an additional " + description);
        return juce::Result::fail ("Insufficient space for upgrade. You need to free up an additional " +
                                   description);
    }

    progress ("Backing up Database");

    if (db.backupToDisk (backupFile.getFullPathName()).failed())
    {
        // The name was free when it was chosen, so this removes only what the failed attempt wrote
        // and no earlier copy.
        backupFile.deleteFile();
        return juce::Result::fail ("Database backup failed.");
    }

    SV_LOG_EVENT ({}, Criticality::info, "Local Database backed up to " + backupFile.getFullPathName())
        .post();

    progress ("Creating temporary tables");

    // A null uuid is counted too: typeof() gives the text 'null' for it, so the condition is false
    // rather than unknown.
    logSkippedRows (db,
                    "select count(*) from APPLIEDTAGS at where not (typeof(at.taguuid) = 'blob' and "
                    "length(at.taguuid) = 16 and typeof(at.itemuuid) = 'blob' and length(at.itemuuid) = 16)",
                    "tag rows with a missing or malformed uuid");

    // Rows with a malformed uuid cannot name a tag; duplicate (item, tag) rows become one.
    static const std::vector<MigrationStatement> statements{
        {nullptr, "CREATE TEMP TABLE 'TAGLISTTEMP' ('tagid' integer NOT NULL,'taguuid' BLOB NOT NULL);",
         "Create Temp Table"},
        {"Finding existing tags",
         "Insert into TAGLISTTEMP (taguuid,tagid) select taguuid, min(ROWID) as tagid from APPLIEDTAGS at "
         "where typeof(at.taguuid) = 'blob' and length(at.taguuid) = 16 group by taguuid",
         "Fill TAGLISTTEMP"},
        {"Sorting defined tags",
         "Insert into TagIdMap (tagid,taguuid) select (select count(*) from taglisttemp b where "
         "a.rowID<b.rowID)+1, taguuid from taglisttemp a",
         "Fill TagIdMap"},
        {"Migrating tagged items",
         "insert into AssignedTags (itemrowid, tagid) select distinct ci.ROWID as itemrowid, tl.tagid as "
         "tagid "
         "from appliedtags at inner join TagIdMap tl on tl.taguuid = at.taguuid inner join cloudItems ci on "
         "ci.itemuuid = at.itemuuid",
         "Fill fill AssignedTags"},
        {"Removing old data", "drop table AppliedTags", "Drop AppliedTags"}};

    // The temporary list holds one row per tag, and a tag's id is the number of rows after its own
    // plus one: three tags get the ids 3, 2 and 1. The check compares all of AssignedTags with the
    // distinct pairs of item and tag, so that table must be empty when the step starts. Rows whose
    // item is not in cloudItems are left out on both sides.
    const auto moved = runInTransaction (
        db, progress, "MigrationVersion3To4", statements,
        [&db]
        {
            return compareCarried (
                db,
                "select (select count(*) from AssignedTags), (select count(*) from (select "
                "distinct at.itemuuid, at.taguuid from APPLIEDTAGS at inner join cloudItems ci "
                "on ci.itemuuid = at.itemuuid where typeof(at.taguuid) = 'blob' and "
                "length(at.taguuid) = 16))",
                "tag assignment");
        });

    // The temporary table lives as long as this thread's connection; it is not wanted after the step.
    {
        // Runs after a failure as well. A rollback has then already undone the table's creation,
        // hence IF EXISTS; a table left over would make CREATE TEMP TABLE fail on a later run over
        // this connection.
        StatementResetter drop (db, "DROP TABLE IF EXISTS temp.TAGLISTTEMP");
        drop->step();
    }

    if (moved.failed())
        return moved;

    // TagIdMap has just been given new numbers, so ids remembered from before must go. A failed
    // step returns earlier, as its rollback leaves the map as it was.
    if (database != nullptr)
        database->getTagIds().forgetAll();

    if (db.execOnMgmntConnection ("VACUUM").failed())
        SV_LOG_EVENT ({}, Criticality::warning, "Post Migration4 VACUUM failed").post();

    progress ("Finalising..");
    return juce::Result::ok();
}

// Follows the same course as the tag move, but makes no safety copy and checks no free space.
juce::Result MigrationVersion4To5::migrate (SqliteDB& db, std::function<void (const juce::String&)> progress)
{
    progress ("Creating temporary tables");

    logSkippedRows (
        db,
        "select count(*) from APPLIEDATTRIBS aa where aa.attribute is null or aa.value is null or "
        "typeof(aa.itemuuid) <> 'blob' or length(aa.itemuuid) <> 16",
        "attribute rows with a missing name, value or uuid");

    // Rows without a name or value carry nothing; of several values of one attribute of one item
    // the last one written is the one the item had.
    static const std::vector<MigrationStatement> statements{
        {nullptr,
         "CREATE TEMP TABLE 'AtrributeListTemp' ('attributeId' INTEGER NOT NULL,'attributeName' TEXT NOT "
         "NULL);",
         "Create Temp Table"},
        {"Finding existing attributes",
         "Insert into AtrributeListTemp (attributeId,attributeName) select min(ROWID), attribute from "
         "APPLIEDATTRIBS where attribute is not null and value is not null group by attribute",
         "Fill AtrributeListTemp"},
        {"Sorting defined attributes",
         "Insert into AttributeIdMap (attributeId, attributeName) select (select count(*) from "
         "AtrributeListTemp b "
         "where a.rowID<b.rowID)+1, attributeName from AtrributeListTemp a",
         "Fill AttributeIdMap"},
        {"Migrating item attributes",
         "insert into AssignedAttributes (itemrowid, attributeId, value) select ci.ROWID as itemrowid, "
         "am.attributeId as attributeId, aa.value as value from APPLIEDATTRIBS aa inner join (select "
         "max(ROWID) "
         "as lastRow from APPLIEDATTRIBS where attribute is not null and value is not null group by "
         "itemuuid, "
         "attribute) latest on latest.lastRow = aa.ROWID inner join AttributeIdMap am on am.attributeName = "
         "aa.attribute inner join cloudItems ci on ci.itemuuid = aa.itemuuid",
         "Fill fill AssignedAttributes"},
        {"Removing old data", "drop table APPLIEDATTRIBS", "Drop AppliedAttributes"}};

    // If rows 7 and 12 give the same attribute of one item, only row 12 is carried; a later row 15
    // with a null value is ignored and row 12 still wins. Without this choice the second value
    // would break the primary key (itemrowId, attributeId) and fail the insert. The check counts
    // such a group once, to match.
    const auto moved = runInTransaction (
        db, progress, "MigrationVersion4To5", statements,
        [&db]
        {
            return compareCarried (
                db,
                "select (select count(*) from AssignedAttributes), (select count(*) from (select "
                "distinct aa.itemuuid, aa.attribute from APPLIEDATTRIBS aa inner join cloudItems "
                "ci on ci.itemuuid = aa.itemuuid where aa.attribute is not null and aa.value is "
                "not null))",
                "attribute value");
        });

    {
        StatementResetter drop (db, "DROP TABLE IF EXISTS temp.AtrributeListTemp");
        drop->step();
    }

    if (moved.failed())
        return moved;

    if (database != nullptr)
        database->getAttributeIds().forgetAll();

    if (db.execOnMgmntConnection ("VACUUM").failed())
        SV_LOG_EVENT ({}, Criticality::warning, "Post Migration5 VACUUM failed").post();

    progress ("Finalising..");
    return juce::Result::ok();
}

//==============================================================================
std::vector<std::unique_ptr<SqlMigration>> createLocalLibraryMigrations (LocalSampleDatabase& database)
{
    // The steps form an unbroken chain from 1 to 5, and the last target equals
    // currentLocalLibraryVersion. A step added at the end has to start at 5 and raise that
    // constant with it.
    std::vector<std::unique_ptr<SqlMigration>> steps;
    steps.push_back (std::make_unique<MigrationVersion1To2> (&database));
    steps.push_back (std::make_unique<MigrationVersion2To3> (&database));
    steps.push_back (std::make_unique<MigrationVersion3To4> (&database));
    steps.push_back (std::make_unique<MigrationVersion4To5> (&database));
    return steps;
}

// Only picks a name and creates nothing, so two calls with no file written between them give the
// same answer. Numbers freed by removeOldSafetyBackups are used again, so a higher number does not
// mean a newer copy.
juce::File chooseSafetyBackupFile (const juce::File& databaseFile)
{
    const auto folder = databaseFile.getParentDirectory();
    auto candidate = folder.getChildFile ("SafetyBackupLocal.db");

    for (int n = 2; candidate.exists(); ++n)
        candidate = folder.getChildFile ("SafetyBackupLocal(" + juce::String (n) + ").db");

    return candidate;
}

void removeOldSafetyBackups (LocalSampleDatabase& database)
{
    auto& db = database.getDb();

    // Only a database on a file has a folder to search.
    if (db.getState() != SqliteDB::State::openOnFile)
        return;

    const auto folder = juce::File (db.getPath()).getParentDirectory();
    const auto now = juce::Time::getCurrentTime().toMilliseconds() / 1000;
    constexpr juce::int64 maximumAgeSeconds = 2592000; // 30 days

    // The pattern has to match the names chooseSafetyBackupFile gives, numbered or not. It also
    // takes in any other file beside the library whose name starts the same way; subfolders are
    // not searched.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "SafetyBackupLocal*"))
    {
        const auto modified = file.getLastModificationTime().toMilliseconds() / 1000;

        // A copy exactly 2592000 seconds old stays, and one second more removes it. A time in the
        // future gives a negative age and stays too. A file that cannot be deleted is logged, and
        // the loop goes on to the next.
        if (now - modified > maximumAgeSeconds && !file.deleteFile())
            SV_LOG_EVENT ({}, Criticality::warning, "could not delete old DB file " + file.getFullPathName())
                .post();
    }
}
