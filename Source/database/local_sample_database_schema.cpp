#include "local_sample_database_schema.h"

#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>

namespace
{
const char* const schemaSourceName = "sv_local_sample_database_schema";

/** Keeps the first failure of a run of steps that all go ahead regardless. */
void keepFirstFailure (juce::Result& kept, const juce::Result& latest)
{
    if (kept.wasOk() && latest.failed())
        kept = latest;
}

/** A row callback for a query of one integer: accepts only rows of exactly one column. */
SqliteDB::RowCallback storeSingleInteger (juce::int64& target)
{
    return [&target] (int numColumns, char** values, char**)
    {
        if (numColumns != 1)
            return false;

        target = values[0] != nullptr ? juce::String (values[0]).getLargeIntValue() : 0;
        return true;
    };
}

//==============================================================================
void describeTables (SqliteDB& database, juce::Result& outcome)
{
    {
        SqliteTableSpec items (database, "CLOUDITEMS");
        items.addColumn ("name", "TEXT");
        items.addColumn ("bpm", "REAL");
        items.addColumn ("parentuuid", "BLOB");
        items.addColumn ("itemuuid", "BLOB PRIMARY KEY", true);
        items.addColumn ("isDirectory", "INTEGER");
        items.addColumn ("syncFlag", "INTEGER");
        keepFirstFailure (outcome, items.create());
        items.createIndex ("parentuuid");
    }

    {
        SqliteTableSpec tagIds (database, "TagIdMap");
        tagIds.addColumn ("tagId", "INTEGER", true);
        tagIds.addColumn ("taguuid", "BLOB", true);
        tagIds.addConstraint ("PRIMARY KEY(tagid)");
        tagIds.setWithoutRowId();
        keepFirstFailure (outcome, tagIds.create());
        tagIds.createIndex ("taguuid");
    }

    {
        SqliteTableSpec assignedTags (database, "AssignedTags");
        assignedTags.addColumn ("tagId", "INTEGER", true);
        assignedTags.addColumn ("itemrowId", "INTEGER", true);
        assignedTags.addConstraint ("PRIMARY KEY (itemrowId, tagId)");
        assignedTags.setWithoutRowId();
        keepFirstFailure (outcome, assignedTags.create());
        assignedTags.createIndex ("tagId");
    }

    {
        SqliteTableSpec attributeIds (database, "AttributeIdMap");
        attributeIds.addColumn ("attributeId", "INTEGER", true);
        attributeIds.addColumn ("attributeName", "TEXT", true);
        attributeIds.addConstraint ("PRIMARY KEY(attributeId)");
        attributeIds.setWithoutRowId();
        keepFirstFailure (outcome, attributeIds.create());
        attributeIds.createIndex ("attributeName");
    }

    {
        // The value column is declared INTEGER, but text, real and integer values all live
        // in it, each bound with its own type.
        SqliteTableSpec assignedAttributes (database, "AssignedAttributes");
        assignedAttributes.addColumn ("itemrowId", "INTEGER", true);
        assignedAttributes.addColumn ("attributeId", "INTEGER", true);
        assignedAttributes.addColumn ("value", "INTEGER", true);
        assignedAttributes.addConstraint ("PRIMARY KEY (itemrowId, attributeId)");
        assignedAttributes.setWithoutRowId();
        keepFirstFailure (outcome, assignedAttributes.create());
        assignedAttributes.createIndex ("itemrowId");
        assignedAttributes.createIndex ("attributeId");
        assignedAttributes.createIndex ("value");
    }
}

void setOpeningPragmas (SqliteDB& database)
{
    // The large page cache (up to 256 MB) serves the management connection's schema work,
    // checkpoints and backups. A thread's connection keeps SQLite's small default: a search
    // that scans the whole library through a cache that large spends most of its time
    // growing it, page by page, and every thread would hold one.
    database.execOnMgmntConnection ("PRAGMA cache_size=65536");

    // These are settings of each connection, so every thread's connection gets them, not only
    // the management connection. Each failure is reported; the database works without them.
    // Recursive triggers make a row that an INSERT OR REPLACE pushes out fire its delete
    // trigger, which keeps the name index in step with such writes too.
    database.setConnectionPragmas ({"PRAGMA synchronous=NORMAL", "PRAGMA locking_mode=NORMAL",
                                    "PRAGMA foreign_keys=off", "PRAGMA recursive_triggers=on"});
}

juce::Result ensureRootRow (SqliteDB& database)
{
    // The root uuid is the program's own constant, so it may be written into the text.
    const auto rootBlob = "X'" + uuidToBlobLiteralDigits (SpecialUuids::rootItem) + "'";

    juce::int64 rootRows = 0;
    auto outcome = database.execOnMgmntConnection (
        "Select Count(itemuuid) from CloudItems where itemuuid = " + rootBlob, storeSingleInteger (rootRows));

    if (rootRows < 1)
    {
        const auto inserted = database.execOnMgmntConnection (
            "INSERT INTO CLOUDITEMS (itemuuid, name, isDirectory) VALUES (" + rootBlob + ", 'ROOT', 1)");

        if (inserted.failed())
            logAnalyticsEvent (schemaSourceName, __LINE__, Criticality::warning, "root insert failure");

        keepFirstFailure (outcome, inserted);
    }

    return outcome;
}
} // namespace

//==============================================================================
juce::String uuidToBlobLiteralDigits (const juce::Uuid& uuid)
{
    // toString() is the raw bytes in order, as lower-case hexadecimal without separators.
    return uuid.toString();
}

juce::Uuid uuidFromText (const juce::String& text)
{
    // juce::Uuid's text constructor reads pairs of hexadecimal digits, skips everything that is
    // not a letter or digit, drops an unpaired last digit and keeps the first 16 bytes: exactly
    // the reading the stored uuid texts need, including the two with 33 digits.
    return juce::Uuid (text);
}

juce::Result prepareLocalLibrarySchema (SqliteDB& database, int latestVersion)
{
    auto outcome = juce::Result::ok();

    // A failing count leaves the flag set: an unreadable database is never treated as new.
    juce::int64 numTables = 1;
    keepFirstFailure (
        outcome, database.execOnMgmntConnection ("SELECT count(name) FROM sqlite_master WHERE type='table'",
                                                 storeSingleInteger (numTables)));
    const bool hasTables = numTables > 0;

    // A new database gets the current layout straight away, so no migration ever runs on it.
    if (!hasTables)
        keepFirstFailure (
            outcome, database.execOnMgmntConnection ("PRAGMA user_version=" + juce::String (latestVersion)));

    describeTables (database, outcome);
    setOpeningPragmas (database);
    keepFirstFailure (outcome, ensureRootRow (database));

    return outcome;
}
