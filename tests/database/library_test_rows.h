#pragma once

// Library rows written with plain SQL, for tests that need exact rows: broken or looping parent
// chains, chosen uuids and flags, a missing tempo. The program's own insert paths add checks
// and side effects that such tests must not depend on.

#include <database/z_sqlite.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <optional>

namespace svtest
{

/**
    Inserts one row into a library database's CLOUDITEMS table on the calling thread's connection,
    and answers whether it was written. A failed insert is also reported as a test failure, with
    the row's name and SQLite's reason, so callers that ignore the answer still see it.

    @param database     the library's database (LocalSampleDatabase::getDb())
    @param uuid         the item's uuid; it must not be in the table yet
    @param parent       the parent's uuid; nothing checks that the parent exists, so broken and
                        looping chains can be made on purpose
    @param name         the item's name, with its extension for files
    @param isDirectory  whether the row is a folder
    @param syncFlags    the syncFlag column, a mask of CloudItemFlags bits
    @param bpm          the tempo; std::nullopt writes NULL, as for a file whose tempo is unknown

    The row bypasses the database's caches and notifications: load the item afterwards (for
    example with CloudItem::forUuid()) rather than expecting a notice. Inside a ScopedTransaction
    the row joins that transaction.
*/
inline bool insertLibraryRow (SqliteDB& database, const juce::Uuid& uuid, const juce::Uuid& parent,
                              const juce::String& name, bool isDirectory, juce::uint64 syncFlags = 0,
                              std::optional<double> bpm = 0.0)
{
    auto* insert =
        database.prepare ("insert into CLOUDITEMS (name, bpm, parentuuid, itemuuid, isDirectory, syncFlag) "
                          "values (?, ?, ?, ?, ?, ?)");
    StatementResetter resetter (insert);
    insert->bindText (1, name);

    if (bpm.has_value())
        insert->bindDouble (2, *bpm);
    else
        insert->bindNull (2);

    insert->bindUuid (3, parent);
    insert->bindUuid (4, uuid);
    insert->bindInt (5, isDirectory ? 1 : 0);
    insert->bindInt64 (6, (juce::int64)syncFlags);

    while (insert->step() && !insert->done)
    {
    }

    // Read before the resetter runs: resetting clears the failure and its reason.
    if (insert->failed)
    {
        ADD_FAILURE() << "inserting library row \"" << name << "\" failed: " << insert->errorText;
        return false;
    }

    return true;
}

} // namespace svtest
