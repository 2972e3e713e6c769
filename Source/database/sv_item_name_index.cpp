#include "sv_item_name_index.h"

#include <foundation/sv_log_event.h>
#include <foundation/sv_utilities.h>

#include <sqlite3.h>

namespace
{
const char* const nameIndexSourceName = "sv_item_name_index";

// The index's content is CLOUDITEMS, so it keeps only trigrams; "detail=none" leaves out their
// positions, which a LIKE test (checked against the name itself) does not need.
const char* const createTable =
    "CREATE VIRTUAL TABLE IF NOT EXISTS CLOUDITEMS_name_trigrams USING fts5 "
    "(name, content='CLOUDITEMS', content_rowid='rowid', tokenize='trigram', detail='none')";

// An entry is removed with the very values it was made from, which the triggers have at hand.
// Renames only: most updates of a row leave its name alone.
const char* const createTriggers[] = {
    "CREATE TRIGGER IF NOT EXISTS CLOUDITEMS_name_trigrams_insert AFTER INSERT ON CLOUDITEMS BEGIN "
    "INSERT INTO CLOUDITEMS_name_trigrams (rowid, name) VALUES (new.rowid, new.name); END",

    "CREATE TRIGGER IF NOT EXISTS CLOUDITEMS_name_trigrams_delete AFTER DELETE ON CLOUDITEMS BEGIN "
    "INSERT INTO CLOUDITEMS_name_trigrams (CLOUDITEMS_name_trigrams, rowid, name) VALUES ('delete', "
    "old.rowid, old.name); END",

    "CREATE TRIGGER IF NOT EXISTS CLOUDITEMS_name_trigrams_update AFTER UPDATE OF name ON CLOUDITEMS "
    "WHEN old.name IS NOT new.name BEGIN "
    "INSERT INTO CLOUDITEMS_name_trigrams (CLOUDITEMS_name_trigrams, rowid, name) VALUES ('delete', "
    "old.rowid, old.name); "
    "INSERT INTO CLOUDITEMS_name_trigrams (rowid, name) VALUES (new.rowid, new.name); END",
};

// Its condition must read exactly as ItemNameIndex::rowsWithFoldableNames does, or SQLite will
// not use it for that select.
const char* const createFoldableNamesIndex =
    "CREATE INDEX IF NOT EXISTS CLOUDITEMS_foldable_names ON CLOUDITEMS (isDirectory) "
    "WHERE instr (name, char (8490)) > 0 OR instr (name, char (383)) > 0";

const char* const fill = "INSERT INTO CLOUDITEMS_name_trigrams (CLOUDITEMS_name_trigrams) VALUES ('rebuild')";

// The table, its three triggers and the partial index, and one entry (a row of the index's size table) per
// item, the same highest row id included. Both counts come from one read, so a writer cannot come between
// them.
const char* const countParts =
    "SELECT count(*) FROM sqlite_master WHERE (type = 'table' AND name = 'CLOUDITEMS_name_trigrams') "
    "OR (type = 'index' AND name = 'CLOUDITEMS_foldable_names') "
    "OR (type = 'trigger' AND name IN ('CLOUDITEMS_name_trigrams_insert', "
    "'CLOUDITEMS_name_trigrams_delete', 'CLOUDITEMS_name_trigrams_update'))";
constexpr juce::int64 numParts = 5;

const char* const compareEntries =
    "SELECT (SELECT count(*) FROM CLOUDITEMS_name_trigrams_docsize) = (SELECT count(*) FROM CLOUDITEMS) "
    "AND (SELECT max(id) FROM CLOUDITEMS_name_trigrams_docsize) IS (SELECT max(rowid) FROM CLOUDITEMS)";

/** Runs one statement to its end on the calling thread's connection. */
juce::Result runToEnd (SqliteDB& database, const juce::String& sql)
{
    auto* statement = database.prepare (sql);
    StatementResetter resetter (statement);

    while (statement->step() && !statement->done)
    {
    }

    return statement->failed ? juce::Result::fail (statement->errorText) : juce::Result::ok();
}

/** The first column of a one-row query as an integer; -1 when it cannot be read. */
juce::int64 queryInteger (SqliteDB& database, const char* sql)
{
    auto* statement = database.prepare (sql);
    StatementResetter resetter (statement);

    if (statement->step() && !statement->done)
        return statement->getInt64 (0);

    return -1;
}

/** Stops a long fill when the thread running it is asked to exit: SQLite's progress handler. */
int interruptIfExiting (void* thread)
{
    return static_cast<juce::Thread*> (thread)->threadShouldExit() ? 1 : 0;
}
} // namespace

//==============================================================================
class ItemNameIndex::MaintenanceThread : public juce::Thread
{
public:
    explicit MaintenanceThread (ItemNameIndex& indexToKeep)
        : juce::Thread ("sv name index"), index (indexToKeep)
    {
    }

    ~MaintenanceThread() override { stopThreadOrCrash (*this); }

    void run() override
    {
        const ConnectionRetirer retirer (index.database);

        // The connection is this thread's own and closes with it, so the handler goes with it.
        if (auto* connection = index.database.getConnection())
            if (auto* handle = connection->getHandle())
                sqlite3_progress_handler (handle, 10000, &interruptIfExiting, this);

        const auto result = index.bringInStep();

        if (result.failed() && !threadShouldExit())
            LogEvent ({}, Criticality::warning,
                      "the name index could not be brought in step: searches read every row",
                      nameIndexSourceName, __LINE__)
                .withAdditionalData (result.getErrorMessage())
                .post();
    }

private:
    ItemNameIndex& index;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MaintenanceThread)
};

//==============================================================================
ItemNameIndex::ItemNameIndex (SqliteDB& databaseToIndex) : database (databaseToIndex) {}

ItemNameIndex::~ItemNameIndex()
{
    maintenance.reset();
}

bool ItemNameIndex::checkInStep()
{
    const auto inStep =
        queryInteger (database, countParts) == numParts && queryInteger (database, compareEntries) == 1;
    usable = inStep;
    return inStep;
}

juce::Result ItemNameIndex::bringInStep()
{
    if (database.getState() != SqliteDB::State::openOnFile)
        return juce::Result::fail ("the name index is kept for library files only");

    if (checkInStep())
        return juce::Result::ok();

    const auto began = database.beginTransaction();
    auto result = runToEnd (database, createTable);

    for (auto* trigger : createTriggers)
        if (result.wasOk())
            result = runToEnd (database, trigger);

    if (result.wasOk())
        result = runToEnd (database, createFoldableNamesIndex);

    if (result.wasOk())
        result = runToEnd (database, fill);

    if (began)
    {
        const auto ended = database.endTransaction (result.failed());

        if (result.wasOk())
            result = ended;
    }

    if (result.failed())
        return result;

    return checkInStep() ? juce::Result::ok()
                         : juce::Result::fail ("the name index is still out of step after filling it");
}

void ItemNameIndex::startMaintenance()
{
    if (maintenance != nullptr || database.getState() != SqliteDB::State::openOnFile)
        return;

    maintenance = std::make_unique<MaintenanceThread> (*this);
    maintenance->startThread (juce::Thread::Priority::low);
}

bool ItemNameIndex::canFindWord (const juce::String& word)
{
    return word.length() >= 3 && !word.containsAnyOf ("%_\\");
}
