#pragma once

#include "z_sqlite.h"

#include <functional>
#include <memory>
#include <vector>

class LocalSampleDatabase;

//==============================================================================
/**
    The upgrade steps of the library file, from the first version to the current one: 1 to 2 and
    2 to 3 drop obsolete attributes, 3 to 4 moves the tags into TagIdMap and AssignedTags, 4 to 5
    the attributes into AttributeIdMap and AssignedAttributes.

    Every step runs in one transaction and rolls it back when any of its statements fails, so a
    failed step leaves the file as it found it and can simply be run again at the next opening.
*/
std::vector<std::unique_ptr<SqlMigration>> createLocalLibraryMigrations (LocalSampleDatabase& database);

/** Deletes the safety copies beside the library file that were last modified more than 30 days
    ago. Does nothing for a database that is not opened on a file.
*/
void removeOldSafetyBackups (LocalSampleDatabase& database);

/** The file that the next safety copy of a library file goes to: "SafetyBackupLocal.db" beside
    it, or the first free "SafetyBackupLocal(n).db" from n = 2 on.
*/
juce::File chooseSafetyBackupFile (const juce::File& databaseFile);

//==============================================================================
/** Records in every item's sync flag whether its file exists, and drops the two attributes that
    used to hold that state.
*/
class MigrationVersion1To2 : public SqlMigration
{
public:
    /** The database is the owner of the steps and outlives them. */
    explicit MigrationVersion1To2 (LocalSampleDatabase* owner) : SqlMigration (1, 2), database (owner) {}

    /** Reports the share of items done every 50 items, as "12.5%". */
    juce::Result migrate (SqliteDB& db, std::function<void (const juce::String&)> progress) override;

private:
    LocalSampleDatabase* database;
};

/** Drops the obsolete "format" attribute. */
class MigrationVersion2To3 : public SqlMigration
{
public:
    /** The database is the owner of the steps and outlives them. */
    explicit MigrationVersion2To3 (LocalSampleDatabase* owner) : SqlMigration (2, 3), database (owner) {}

    juce::Result migrate (SqliteDB& db, std::function<void (const juce::String&)> progress) override;

private:
    LocalSampleDatabase* database;
};

/**
    Moves the tags from APPLIEDTAGS (item uuid, tag uuid) into TagIdMap and AssignedTags.

    Before touching anything it compacts the file and writes a safety copy beside it, and refuses
    (telling the user) when the drive has less than 1.1 times the file's size free.
*/
class MigrationVersion3To4 : public SqlMigration
{
public:
    /** Answers the bytes free to the user on the drive of a file; 0 when unknown. */
    using FreeSpaceQuery = std::function<juce::int64 (const juce::File&)>;

    /** The database is the owner of the steps (may be null when a step is run on its own); a
        null query asks the file system.
    */
    explicit MigrationVersion3To4 (LocalSampleDatabase* owner, FreeSpaceQuery freeSpaceQuery = {});

    juce::Result migrate (SqliteDB& db, std::function<void (const juce::String&)> progress) override;

    /** How long the step waits after announcing the compaction, so that the text is seen. */
    int pauseBeforeCompactingMs = 1000;

private:
    LocalSampleDatabase* database;
    FreeSpaceQuery freeSpace;
};

/** Moves the attributes from APPLIEDATTRIBS (item uuid, name, value) into AttributeIdMap and
    AssignedAttributes.
*/
class MigrationVersion4To5 : public SqlMigration
{
public:
    /** The database is the owner of the steps (may be null when a step is run on its own). */
    explicit MigrationVersion4To5 (LocalSampleDatabase* owner) : SqlMigration (4, 5), database (owner) {}

    juce::Result migrate (SqliteDB& db, std::function<void (const juce::String&)> progress) override;

private:
    LocalSampleDatabase* database;
};
