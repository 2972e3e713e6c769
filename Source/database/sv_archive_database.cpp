#include "sv_archive_database.h"

#include "library_attribute_values.h"

namespace
{
// The only origin of rows this program writes; rows of other origins are neither read nor written.
constexpr int archiveRowSource = 1;

/** Steps a write once; on success resets the statement for the next row. */
bool stepArchiveWrite (SqliteStatement& statement)
{
    if (!statement.step())
        return false;

    statement.reset();
    return true;
}
} // namespace

//==============================================================================
ArchiveDatabase::ArchiveDatabase (const juce::File& databaseFile)
{
    if (open (databaseFile.getFullPathName(), 1).failed())
        return; // reported by the database layer

    SqliteTableSpec files (*this, "FILES");
    files.addColumn ("hash", "TEXT PRIMARY KEY NOT NULL");
    files.addColumn ("lastTouched", "INTEGER");
    files.setWithoutRowId();
    files.create();

    SqliteTableSpec attributes (*this, "ARCHIVEDATTRIBS");
    attributes.addColumn ("itemHash", "TEXT NOT NULL");
    attributes.addColumn ("attribute", "TEXT NOT NULL");
    attributes.addColumn ("value", "INTEGER");
    attributes.addColumn ("source", "INTEGER NOT NULL");
    attributes.addConstraint ("PRIMARY KEY (itemHash, attribute, source)");
    attributes.addConstraint ("FOREIGN KEY(itemHash) REFERENCES FILES(hash)");
    attributes.setWithoutRowId();
    attributes.create();

    SqliteTableSpec tags (*this, "ARCHIVEDTAGS");
    tags.addColumn ("itemHash", "TEXT NOT NULL");
    tags.addColumn ("taguuid", "BLOB NOT NULL");
    tags.addColumn ("source", "INTEGER NOT NULL");
    tags.addConstraint ("PRIMARY KEY (itemHash, taguuid, source)");
    tags.addConstraint ("FOREIGN KEY(itemHash) REFERENCES FILES(hash)");
    tags.setWithoutRowId();
    tags.create();

    // Speed over durability: everything here can be worked out again by analysing the files. Both
    // are settings of a connection, and the archive is written through the writing thread's own
    // connection, so every connection gets them: set on the management connection alone they
    // would leave the writes with SQLite's small cache, spilling a large batch to the file
    // before its commit, and with synchronous commits.
    setConnectionPragmas ({"PRAGMA cache_size=65536", "PRAGMA synchronous=OFF"});
}

ArchiveDatabase::~ArchiveDatabase() = default;

bool ArchiveDatabase::isUsable() const noexcept
{
    // A database that never opened would report a failed connection on every call.
    return getState() == State::openOnFile || getState() == State::openInMemory;
}

//==============================================================================
ArchivedItemData ArchiveDatabase::getArchivedData (const juce::String& hash)
{
    auto tags = getArchivedTags (hash);
    auto attributes = getArchivedAttributes (hash);

    if (tags.empty() && attributes.empty())
        return ArchivedItemData::getEmptyRecord();

    return ArchivedItemData (hash, 1, std::move (tags), std::move (attributes));
}

std::map<juce::String, juce::var> ArchiveDatabase::getArchivedAttributes (const juce::String& hash)
{
    std::map<juce::String, juce::var> attributes;

    if (!isUsable())
        return attributes;

    auto* statement = prepare ("select attribute, value from ARCHIVEDATTRIBS where itemHash = :itemHash "
                               "and source = :source");
    StatementResetter resetter (statement);
    statement->bindText (1, hash);
    statement->bindInt (2, archiveRowSource);

    while (statement->step() && !statement->done)
        attributes[statement->getText (0)] = readAttributeValue (*statement, 1);

    return attributes;
}

std::set<juce::Uuid> ArchiveDatabase::getArchivedTags (const juce::String& hash)
{
    std::set<juce::Uuid> tags;

    if (!isUsable())
        return tags;

    auto* statement =
        prepare ("SELECT taguuid FROM ARCHIVEDTAGS where itemHash = :itemHash and source = :source");
    StatementResetter resetter (statement);
    statement->bindText (1, hash);
    statement->bindInt (2, archiveRowSource);

    while (statement->step() && !statement->done)
        tags.insert (statement->getUuid (0));

    return tags;
}

//==============================================================================
bool ArchiveDatabase::archiveItems (std::vector<ArchivedItemData>& records)
{
    // The vector is the caller's batch: it is used up whatever happens.
    const auto batch = std::move (records);
    records.clear();

    if (batch.empty())
        return true;

    if (!isUsable())
        return false;

    const auto now = juce::Time::currentTimeMillis();

    {
        auto* insert =
            prepare ("INSERT OR REPLACE INTO FILES (hash, lastTouched) values (:hash, :lastTouched)");
        StatementResetter resetter (insert);

        for (const auto& record : batch)
        {
            insert->bindText (1, record.hash);
            insert->bindInt64 (2, now);

            if (!stepArchiveWrite (*insert))
                return false;
        }
    }

    {
        auto* insert = prepare ("INSERT OR REPLACE INTO ARCHIVEDATTRIBS (itemHash, attribute, value, source)"
                                "values(:hash, :attribute, :value , :source)");
        StatementResetter resetter (insert);
        insert->bindInt (4, archiveRowSource);

        for (const auto& record : batch)
        {
            insert->bindText (1, record.hash);

            for (const auto& [name, value] : record.attributes)
            {
                insert->bindText (2, name);
                bindAttributeValue (*insert, 3, value);

                if (!stepArchiveWrite (*insert))
                    return false;
            }
        }
    }

    {
        auto* insert = prepare ("INSERT OR REPLACE INTO ARCHIVEDTAGS(itemHash, taguuid, source)"
                                "values(:itemHash, :taguuid, :source)");
        StatementResetter resetter (insert);
        insert->bindInt (3, archiveRowSource);

        for (const auto& record : batch)
        {
            insert->bindText (1, record.hash);

            for (const auto& tag : record.tags)
            {
                insert->bindUuid (2, tag);

                if (!stepArchiveWrite (*insert))
                    return false;
            }
        }
    }

    return true;
}
