// The collections' own item databases: opened on demand, shared by every lease, closed by the
// store's sweep once no lease uses them.

#include "sv_collection_database_file.h"
#include "sv_collections.h"

#include <database/local_sample_database.h>
#include <foundation/z_file_logger.h>
#include <foundation/z_scoped_log_timer.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace
{
/** The library database on the collection's files, or null when it does not open: a file that
    SQLite cannot read, or one of a newer program (which the library refuses by throwing).
*/
std::unique_ptr<LocalSampleDatabase> openItemDatabase (const juce::Uuid& collectionId,
                                                       SimpleMessageManager& bus, CloudItemNotifier& notifier,
                                                       SvLogger& log)
{
    const auto file = getCollectionDatabaseFile (collectionId);

    try
    {
        auto database = std::make_unique<LocalSampleDatabase> (file, file.withFileExtension ("childinfo"),
                                                               nullptr, false, &bus, &notifier);

        if (database->getDb().getState() == SqliteDB::State::openOnFile)
            return database;

        log.log ("could not open collection database " + file.getFullPathName());
    }
    catch (const std::exception& e)
    {
        log.log ("could not open collection database " + file.getFullPathName() + ": " + e.what());
    }

    return nullptr;
}
} // namespace

//==============================================================================
SvCollections::CollectionDatabase::CollectionDatabase (SvCollections& o, const juce::Uuid& collection,
                                                       std::unique_ptr<LocalSampleDatabase> itemDatabase)
    : owner (o), collectionId (collection), database (std::move (itemDatabase))
{
    jassert (database != nullptr);
}

SvCollections::CollectionDatabase::~CollectionDatabase() = default;

//==============================================================================
SvCollections::CollectionDatabaseLease::CollectionDatabaseLease (SvCollections& o,
                                                                 const juce::Uuid& collection)
    : owner (&o), collectionId (collection), database (o.acquireCollectionDatabase (collection))
{
}

SvCollections::CollectionDatabaseLease::~CollectionDatabaseLease()
{
    release();
}

SvCollections::CollectionDatabaseLease::CollectionDatabaseLease (CollectionDatabaseLease&& other) noexcept
    : owner (other.owner), collectionId (other.collectionId),
      database (std::exchange (other.database, nullptr))
{
}

SvCollections::CollectionDatabaseLease&
SvCollections::CollectionDatabaseLease::operator= (CollectionDatabaseLease&& other) noexcept
{
    if (this != &other)
    {
        release();
        owner = other.owner;
        collectionId = other.collectionId;
        database = std::exchange (other.database, nullptr);
    }

    return *this;
}

LocalSampleDatabase* SvCollections::CollectionDatabaseLease::getDatabase() const noexcept
{
    return database != nullptr ? &database->getDatabase() : nullptr;
}

std::optional<SvCollectionRow> SvCollections::CollectionDatabaseLease::getRow() const
{
    return owner->getCollectionRow (collectionId);
}

void SvCollections::CollectionDatabaseLease::release()
{
    if (database != nullptr)
    {
        owner->releaseCollectionDatabase (collectionId);
        database = nullptr;
    }
}

//==============================================================================
SvCollections::CollectionDatabaseLease SvCollections::openUserFavouritesCollection()
{
    return CollectionDatabaseLease (*this, getUserFavouritesCollectionId());
}

LocalSampleDatabase* SvCollections::openCollectionDatabase (const juce::Uuid& collectionId)
{
    auto* opened = acquireCollectionDatabase (collectionId);
    return opened != nullptr ? &opened->getDatabase() : nullptr;
}

SvCollections::CollectionDatabase* SvCollections::acquireCollectionDatabase (const juce::Uuid& collectionId)
{
    const auto row = getCollectionRow (collectionId);

    if (!row.has_value() || row->deleted)
        return nullptr;

    // Every open asks for a comparison with the main library: the collection is in use, so its
    // copies of the user's items should carry the library's tags.
    {
        const juce::ScopedLock sl (tagUpdateLock);
        tagUpdates.push_back (collectionId);
    }

    notify();

    const juce::ScopedLock sl (tableLock);

    for (auto* entry : openDatabases)
    {
        if (entry->collectionId == collectionId)
        {
            ++entry->useCount;
            return entry->database.get();
        }
    }

    // Opened under the lock, so that two first leases of one collection cannot open its file
    // twice.
    auto itemDatabase = openItemDatabase (collectionId, bus, *notifier, *log);

    if (itemDatabase == nullptr)
        return nullptr;

    auto entry = std::make_unique<OpenDatabase>();
    entry->collectionId = collectionId;
    entry->useCount = 1;
    entry->database = std::make_unique<CollectionDatabase> (*this, collectionId, std::move (itemDatabase));
    return openDatabases.add (entry.release())->database.get();
}

void SvCollections::releaseCollectionDatabase (const juce::Uuid& collectionId)
{
    const juce::ScopedLock sl (tableLock);

    for (auto* entry : openDatabases)
    {
        if (entry->collectionId == collectionId)
        {
            --entry->useCount;
            return;
        }
    }

    jassertfalse; // a lease holds a database only while its entry is in the table
}

bool SvCollections::isCollectionDatabaseOpen (const juce::Uuid& collectionId) const
{
    const juce::ScopedLock sl (tableLock);
    return std::any_of (openDatabases.begin(), openDatabases.end(),
                        [&] (const OpenDatabase* entry) { return entry->collectionId == collectionId; });
}

std::vector<juce::Uuid> SvCollections::getPendingTagUpdates() const
{
    const juce::ScopedLock sl (tagUpdateLock);
    return tagUpdates;
}

//==============================================================================
void SvCollections::timerCallback (int timerId)
{
    const ScopedLogTimer timer ("SvCollections::timerCallback", 200);

    if (timerId == sweepTimerId)
    {
        closeUnusedDatabases();
    }
    else if (timerId == announceTimerId)
    {
        stopTimer (announceTimerId);
        triggerAsyncUpdate();
    }
}

int SvCollections::getAnnounceDelayMs() const
{
    return isTimerRunning (announceTimerId) ? getTimerInterval (announceTimerId) : 0;
}

void SvCollections::closeUnusedDatabases()
{
    const juce::ScopedLock sl (tableLock);

    // Removing shrinks the table's storage once fewer than half of its places are used.
    for (int i = openDatabases.size(); --i >= 0;)
        if (openDatabases.getUnchecked (i)->useCount.load() < 1)
            openDatabases.remove (i);
}
