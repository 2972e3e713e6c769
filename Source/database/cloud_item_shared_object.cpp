/*
 * Creates the in-memory objects behind library items and keeps them in step with their database
 * rows, attributes and tags. The factory functions load an existing row, take over one already
 * read, or insert new rows and then write what hangs on the row id, so the insert has to come
 * first. Name, tempo, uuid and parent are guarded by fieldLock, while the directory flag, flag
 * word and row id are atomics. Flag and attribute changes are reported to the database's notifier
 * when it has one; the name, parent and tempo setters report nothing. A null uuid marks an object
 * that has no row.
 */
#include "cloud_item_shared_object.h"

#include "cloud_item_notifier.h"
#include "directory_information_cache.h"
#include "local_sample_database.h"
#include "sv_audio_attribute_columns.h"
#include "sv_database_ids.h"
#include "sv_preview_request_interface.h"

#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <set>

namespace
{
constexpr const char* sharedObjectSourceName = "cloud_item_shared_object";

// Shared by insertRow() and insertRows(), so a failed insert logs the same prefix whether it came
// from one file or from a batch.
constexpr const char* insertErrorText =
    "Database insert or replace error (CloudItemSharedObject::createFromFile): ";

/** The number of rows the statement's last step changed. */
int changedRows (const SqliteStatement& statement)
{
    // SQLite keeps this count per connection, not per statement, so it has to be read straight
    // after the step, before another insert, update or delete runs on the same connection.
    if (auto* handle = statement.getHandle())
        if (auto* connection = sqlite3_db_handle (handle))
            return sqlite3_changes (connection);

    // Callers compare the result with 1, so a statement without a handle or connection reads as
    // having changed nothing.
    return 0;
}

/** The first row of a statement that was bound already: true when a row came back. */
bool stepToRow (SqliteStatement& statement)
{
    // A successful step() is not enough: it also succeeds when the statement has run to its end
    // without a row, which is what done tells apart.
    return statement.step() && !statement.done;
}

/**
    Where the file of an item lies on disk, as far as the rows tell: the path of a cloud-storage
    item's donor file, or for an item of the user's own folders the path of the user-content root
    folder above it followed by the names down to the item. Empty when neither applies.
*/
juce::String findLocalFilePath (const CloudItem& item)
{
    // The raw pointer stays usable because the caller's item keeps its object alive for the whole
    // function.
    auto* object = item.getObject().get();

    if (object == nullptr || object->getDatabase() == nullptr)
        return {};

    // The donor path wins: when it is set, the folders above the item are not looked at.
    auto donor = object->getAttribute (DatabaseIds::donorFile).toString();

    if (donor.isNotEmpty())
        return donor;

    // Names are put in front while the walk climbs. For kick.wav in a folder Kits below a root
    // folder whose attribute is /Music/Mine, the list grows from kick.wav to Kits, kick.wav and
    // ends as /Music/Mine/Kits/kick.wav.
    juce::StringArray names;
    auto current = item;

    // A bounded walk, so that rows that point at each other cannot hang the copy.
    for (int depth = 0; depth < 99 && current.isValid(); ++depth)
    {
        auto root = current.getObject()->getAttribute (DatabaseIds::localUserContentRoot).toString();

        if (root.isNotEmpty())
        {
            // The root's stored path takes the place of its name, so the name of the root item
            // itself does not show up in the result.
            names.insert (0, root);
            return names.joinIntoString ("/");
        }

        names.insert (0, current.getName());
        // A parent that cannot be found gives a handle that is not valid, which ends the loop and
        // leads to the empty result.
        current = CloudItem::forUuid (object->getDatabase(), current.getParentUuid());
    }

    // Reached when the walk left the tree, or climbed 99 levels, without meeting a root path. The
    // names gathered so far are dropped, since without a root they would only form a relative
    // path.
    return {};
}

/** The current time in milliseconds since 1970. */
juce::int64 nowMs()
{
    return juce::Time::currentTimeMillis();
}
} // namespace

//==============================================================================
CloudItemSharedObject::CloudItemSharedObject (ConstructionKey, LocalSampleDatabase* databaseToUse) noexcept
    : database (databaseToUse)
{
}

//==============================================================================
CloudItemSharedObject::Ptr CloudItemSharedObject::createForUuid (LocalSampleDatabase* databaseToUse,
                                                                 const juce::Uuid& itemUuid)
{
    // The result is never a null pointer. If no row has this uuid, refresh() sets the uuid back to
    // null, so callers have to ask isValid().
    auto object = std::make_shared<CloudItemSharedObject> (ConstructionKey(), databaseToUse);
    object->setUuid (itemUuid);

    // A null uuid gives an empty object at once; refresh() would have no key to search with and
    // would log a warning.
    if (!itemUuid.isNull())
        object->refresh();

    return object;
}

// Loads by row id; refresh() prefers that key over the uuid. As with createForUuid(), a missing
// row shows as an object that is not valid, not as a null pointer.
CloudItemSharedObject::Ptr CloudItemSharedObject::createForRowId (LocalSampleDatabase* databaseToUse,
                                                                  juce::int64 itemRowId)
{
    auto object = std::make_shared<CloudItemSharedObject> (ConstructionKey(), databaseToUse);
    object->rowId = itemRowId;
    object->refresh();
    return object;
}

// Reads nothing from the database: the row's values are taken as given, including its row id, on
// which later attribute and tag calls depend.
CloudItemSharedObject::Ptr CloudItemSharedObject::createFromRow (LocalSampleDatabase* databaseToUse,
                                                                 const CloudItemRow& row)
{
    auto object = std::make_shared<CloudItemSharedObject> (ConstructionKey(), databaseToUse);
    object->assignRow (row);
    return object;
}

CloudItemSharedObject::Ptr CloudItemSharedObject::createFromFile (LocalSampleDatabase* databaseToUse,
                                                                  const juce::File& file,
                                                                  const juce::Uuid& parent,
                                                                  juce::uint64 flags,
                                                                  const juce::String& givenName)
{
    // insertRow() uses the database without checking it, so a missing one has to be turned away
    // here. The caller gets a null pointer, as it does when the insert fails.
    if (databaseToUse == nullptr)
        return {};

    auto object = std::make_shared<CloudItemSharedObject> (ConstructionKey(), databaseToUse);

    CloudItemRow row;
    row.name = givenName.isNotEmpty() ? givenName : nameFromPath (file.getFullPathName());
    row.isDirectory = file.isDirectory();
    // A default-constructed juce::Uuid is a new random one, not the null uuid, so this line is
    // what gives the new item its identity.
    row.uuid = juce::Uuid();
    row.parentUuid = parent;
    row.syncFlags = flags;
    row.bpm = 0.0;
    object->assignRow (row);

    if (!object->insertRow())
        return {};

    // Attributes are filed under the row id, which is known only once insertRow() has succeeded.
    // The size is stored as text, the two dates as numbers of milliseconds. Each call also reports
    // the item as changed.
    object->setAttribute (DatabaseIds::fileSize, juce::String (file.getSize()));
    object->setAttribute (DatabaseIds::lastModifiedDate, file.getLastModificationTime().toMilliseconds());
    object->setAttribute (DatabaseIds::addedDate, nowMs());
    return object;
}

// Does for many files what createFromFile() does for one, but with one insert, one attribute write
// and one notification. The result has an entry for each file in the same order; after the
// fallback below, an entry can be null where a file could not be written.
std::vector<CloudItemSharedObject::Ptr>
CloudItemSharedObject::createFromFiles (LocalSampleDatabase* databaseToUse,
                                        const std::vector<OnDiskFileFacts>& files, const juce::Uuid& parent,
                                        juce::uint64 flags)
{
    std::vector<Ptr> objects;

    if (databaseToUse == nullptr || files.empty())
        return objects;

    objects.reserve (files.size());

    for (const auto& facts : files)
    {
        // Size and modification time come from the caller's facts later on, so the normal path
        // does not ask the disk about the file again.
        auto object = std::make_shared<CloudItemSharedObject> (ConstructionKey(), databaseToUse);

        CloudItemRow row;
        // A juce::File holds its path tidied already (or, from a folder listing, made of the
        // folder and an entry name), so its own name is what parsing the path again would give,
        // at a fraction of the cost.
        row.name = facts.file.getFileName();
        row.isDirectory = false;
        row.uuid = juce::Uuid();
        row.parentUuid = parent;
        row.syncFlags = flags;
        row.bpm = 0.0;
        object->assignRow (row);
        objects.push_back (std::move (object));
    }

    // On success this has also filled in the row id of each object, which the attribute writes
    // below need.
    if (!insertRows (*databaseToUse, objects))
    {
        // The statement went back as a whole: each row tries on its own, so that only those
        // that cannot be written are missing, each reported as a single new file's is.
        objects.clear();

        // Null results are pushed as well, so that entry i still belongs to file i. These objects
        // are new ones with new uuids; those of the failed batch are gone.
        for (const auto& facts : files)
            objects.push_back (createFromFile (databaseToUse, facts.file, parent, flags, {}));

        return objects;
    }

    // The attributes in the order a single new file writes them, which also gives new names
    // their ids in that order.
    std::vector<LibraryAttributeStore::AttributeWrite> writes;
    std::vector<juce::Uuid> written;
    // Three attributes are written per file, so ten files make thirty writes.
    writes.reserve (files.size() * 3);
    written.reserve (files.size());

    for (size_t i = 0; i < files.size(); ++i)
    {
        const auto rowId = objects[i]->rowId.load();
        writes.push_back ({rowId, DatabaseIds::fileSize, juce::String (files[i].size)});
        writes.push_back ({rowId, DatabaseIds::lastModifiedDate, juce::var (files[i].modifiedMs)});
        writes.push_back ({rowId, DatabaseIds::addedDate, juce::var (nowMs())});
        written.push_back (objects[i]->getUuid());
    }

    // This goes straight to the database rather than through setAttribute(), which would report
    // each item three times. The single report below takes the place of those calls.
    databaseToUse->setAttributeValues (writes);

    // Reported after the attributes are written, so that a listener reading the items finds them
    // complete. A database without a notifier is allowed.
    if (auto* notifier = databaseToUse->getNotifier())
        notifier->itemsChanged (written, 1);

    return objects;
}

// Copies one item as a new row under parent, possibly into another database. Children of a folder
// are not copied here. The return value is a null pointer when the copy is refused or the insert
// fails.
CloudItemSharedObject::Ptr CloudItemSharedObject::createFromItem (LocalSampleDatabase* databaseToUse,
                                                                  const CloudItem& source,
                                                                  const juce::Uuid& parent,
                                                                  juce::uint64 flags,
                                                                  const juce::String& givenName)
{
    // Checked before anything is written: a folder placed in itself would make a loop that each
    // walk up the parents would have to survive. Only the direct case is caught, not a parent
    // deeper inside the source.
    if (source.getUuid() == parent)
    {
        LogEvent ({}, Criticality::error, "Loop in cloud storage detected. Folder has been added to itself",
                  sharedObjectSourceName, __LINE__)
            .withUuid (parent)
            .withFilename (findLocalFilePath (source))
            .post();

        return {};
    }

    if (databaseToUse == nullptr || source.isNull())
        return {};

    auto& sourceObject = *source.getObject();
    // Read up front because a file whose fingerprint has fewer than 10 characters is refused
    // below; folders are exempt from that test.
    const auto fingerprint = sourceObject.getAttribute (DatabaseIds::fingerprint).toString();
    const bool sourceIsDirectory = source.isDirectory();

    // Store items are never copied into the user's library, and a file can only be stored once
    // its content is known.
    if (source.testFlagBit (CloudItemFlags::PURCHASABLE))
        return {};

    if (!sourceIsDirectory && fingerprint.length() < 10)
        return {};

    // The path test comes before juce::File is built, as that class expects an absolute path. An
    // empty or relative path therefore counts as having no local file.
    const auto localPath = findLocalFilePath (source);
    const bool hasLocalFile =
        localPath.isNotEmpty() && juce::File::isAbsolutePath (localPath) && juce::File (localPath).exists();

    // Without a file on disk the source must at least be valid and be either synced or a folder.
    // An unsynced file that is not on disk is refused, since its content could not be had from
    // anywhere; an unsynced folder passes.
    if (!hasLocalFile && !(source.isValid() && (source.isSynced() || sourceIsDirectory)))
        return {};

    auto object = std::make_shared<CloudItemSharedObject> (ConstructionKey(), databaseToUse);

    CloudItemRow row;
    row.name = givenName.isNotEmpty() ? givenName : source.getName();
    row.isDirectory = sourceIsDirectory;
    row.uuid = juce::Uuid();
    row.parentUuid = parent;
    row.syncFlags = flags;
    // The tempo is read from the source's row rather than from its cached field, and passes
    // through its text form on the way.
    row.bpm = juce::String (sourceObject.readBpm()).getDoubleValue();
    object->assignRow (row);

    if (!object->insertRow())
        return {};

    // These values are copied as text, whatever type the source held. They need the new row id, so
    // they have to follow insertRow().
    for (const auto* copiedName :
         {&DatabaseIds::fingerprint, &DatabaseIds::format, &DatabaseIds::displayName, &DatabaseIds::fileSize})
        object->setAttribute (*copiedName, sourceObject.getAttribute (*copiedName).toString());

    // One reading of the clock serves both dates, so for user files the modification date is
    // exactly 500 ms after the added date: 1000 gives 1500.
    const auto now = nowMs();
    object->setAttribute (DatabaseIds::addedDate, now);

    if ((flags & CloudItemFlags::mask (CloudItemFlags::USER_CONTENT)) != 0 && !sourceIsDirectory)
        object->setAttribute (DatabaseIds::lastModifiedDate, now + 500);

    // Despite its name getTagIds() returns uuids. Numeric tag ids belong to one database, so
    // assignTag() looks each uuid up again in the target.
    for (auto& tag : sourceObject.getTagIds())
        object->assignTag (tag);

    if (auto* sourceDatabase = sourceObject.getDatabase())
    {
        // These values are filed by row id, which differs between the two rows: they are read
        // under the source's id and written under the new one. Absent values are not written.
        auto values = sourceDatabase->getFastAttributes().getValue (sourceObject.getRowId());

        if (!FastAttributes::isAbsent (values))
            databaseToUse->getFastAttributes().write (object->getRowId(), values);
    }

    return object;
}

//==============================================================================
juce::String CloudItemSharedObject::getName() const
{
    // Returns a copy made under the lock, so the caller can keep it while another thread renames
    // the item.
    std::lock_guard<std::mutex> guard (fieldLock);
    return name;
}

double CloudItemSharedObject::getBpm() const
{
    std::lock_guard<std::mutex> guard (fieldLock);
    return bpm;
}

juce::Uuid CloudItemSharedObject::getUuid() const
{
    std::lock_guard<std::mutex> guard (fieldLock);
    return uuid;
}

juce::Uuid CloudItemSharedObject::getParentUuid() const
{
    std::lock_guard<std::mutex> guard (fieldLock);
    return parentUuid;
}

// The uuid is the sole sign of a live item. refresh() clears it when the row is missing and
// deleteItem() once the row is gone; other fields may still hold old values then.
bool CloudItemSharedObject::isValid() const
{
    return !getUuid().isNull();
}

CloudItemRow CloudItemSharedObject::getRow() const
{
    CloudItemRow row;

    {
        // The four guarded fields are copied under one lock, so a name cannot be paired with the
        // parent of a later assignRow(). The atomics after it are read one by one.
        std::lock_guard<std::mutex> guard (fieldLock);
        row.name = name;
        row.bpm = bpm;
        row.uuid = uuid;
        row.parentUuid = parentUuid;
    }

    row.isDirectory = directory.load();
    row.syncFlags = syncFlags.load();
    row.rowId = rowId.load();
    return row;
}

CloudItem CloudItemSharedObject::getItem()
{
    // Needs the object to be owned by a shared_ptr already, which holds for all the factories
    // here, as they use make_shared.
    return CloudItem (shared_from_this());
}

bool CloudItemSharedObject::testFlag (int bit) const
{
    CloudItemFlags::checkPosition (bit);
    return (syncFlags.load() & CloudItemFlags::mask (bit)) != 0;
}

void CloudItemSharedObject::setUuid (const juce::Uuid& newUuid)
{
    // Changes the field alone, not the row. The lock is not recursive, so this must not be called
    // by code that already holds fieldLock.
    std::lock_guard<std::mutex> guard (fieldLock);
    uuid = newUuid;
}

//==============================================================================
void CloudItemSharedObject::refresh()
{
    // Both keys are read once, so that the choice of query, the bound value and the fields filled
    // in below agree even if another thread changes a key meanwhile.
    const auto knownRowId = rowId.load();
    const auto knownUuid = getUuid();

    if (knownRowId == 0 && knownUuid.isNull())
    {
        LogEvent ({}, Criticality::warning, "trying to refresh something without a key",
                  sharedObjectSourceName, __LINE__)
            .post();
        return;
    }

    if (database == nullptr)
        return;

    // The row id is preferred whenever it is known. Both queries list the same columns in the same
    // order, which lets the reading code below use fixed indices: 0 name, 1 bpm, 2 parent, 3
    // directory, 4 flags, 5 row id, 6 uuid.
    auto* statement =
        knownRowId != 0
            ? database->getDb().prepare ("SELECT name, bpm, parentuuid, isDirectory, syncFlag, rowid, "
                                         "itemuuid FROM CLOUDITEMS WHERE rowid = :rowid")
            : database->getDb().prepare ("SELECT name, bpm, parentuuid, isDirectory, syncFlag, rowid, "
                                         "itemuuid FROM CLOUDITEMS WHERE itemuuid = :itemuuid");
    StatementResetter resetter (statement);

    if (knownRowId != 0)
        statement->bindInt64 (1, knownRowId);
    else
        statement->bindUuid (1, knownUuid);

    // No row means the item is gone, or that the query failed. Clearing the uuid makes isValid()
    // false; name, flags and row id are left as they were.
    if (!stepToRow (*statement))
    {
        setUuid (juce::Uuid::null());
        return;
    }

    // The tempo is read through its text: rows written by old versions may hold it as text.
    const auto loadedName = statement->getText (0);
    const auto loadedBpm = statement->getText (1).getDoubleValue();
    const auto loadedParent = statement->getUuid (2);
    const bool loadedDirectory = statement->getInt (3) == 1;
    const auto loadedFlags = (juce::uint64)statement->getInt64 (4);

    {
        std::lock_guard<std::mutex> guard (fieldLock);
        name = loadedName;
        bpm = loadedBpm;
        parentUuid = loadedParent;

        // Whichever key was missing is taken from the row: the uuid here, the row id at the end. A
        // key that was already known is left alone.
        if (knownUuid.isNull())
            uuid = statement->getUuid (6);
    }

    directory = loadedDirectory;
    syncFlags = loadedFlags;

    if (knownRowId == 0)
        rowId = statement->getInt64 (5);
}

// Overwrites all fields, row id included, without touching the database. For a row still to be
// inserted, insertRow() or insertRows() replaces the row id afterwards.
void CloudItemSharedObject::assignRow (const CloudItemRow& row)
{
    {
        std::lock_guard<std::mutex> guard (fieldLock);
        name = row.name;
        bpm = row.bpm;
        uuid = row.uuid;
        parentUuid = row.parentUuid;
    }

    directory = row.isDirectory;
    syncFlags = row.syncFlags;
    rowId = row.rowId;
}

//==============================================================================
bool CloudItemSharedObject::saveSyncFlag()
{
    if (database == nullptr)
        return false;

    // Prepared once and reused by each round of the loop; the inner scope resets it before the
    // next round binds new values.
    auto* statement = database->getDb().prepare ("update clouditems set syncFlag=:syncFlag where rowid=:row");

    // Two threads may change different bits at once, and their writes may reach the database in
    // either order. A writer whose word was overtaken while it wrote writes again, so that the
    // row ends up with the word as it stands after the last change.
    auto saved = true;

    for (int attempt = 0; attempt < 8; ++attempt)
    {
        // The word is remembered so that it can be compared after the write. If this thread writes
        // 1 while another changes the word to 3, the comparison finds 3, and the next round writes
        // 3.
        const auto written = syncFlags.load();

        {
            StatementResetter resetter (statement);
            statement->bindInt64 (1, (juce::int64)written);
            statement->bindInt64 (2, rowId.load());

            if (!statement->step())
            {
                saved = false;
                break;
            }
        }

        if (syncFlags.load() == written)
            break;
    }

    // Sent even when the write failed, because the word in memory has changed and that is what
    // readers of this object see.
    notifyChanged (getUuid(), 1);
    return saved;
}

void CloudItemSharedObject::setSyncFlag (juce::uint64 newFlags)
{
    // exchange() hands back the earlier word, so setting the same flags again causes neither a
    // write nor a notification.
    if (syncFlags.exchange (newFlags) != newFlags)
        saveSyncFlag();
}

// Changes the word in memory only and returns whether this call changed it. Callers save on true,
// so setting a bit that is already set costs no database write.
bool CloudItemSharedObject::changeFlag (int bit, bool shouldBeSet)
{
    CloudItemFlags::checkPosition (bit);
    const auto bitMask = CloudItemFlags::mask (bit);
    auto current = syncFlags.load();

    for (;;)
    {
        // Worked out anew in each round: a failed exchange loads the latest word into current, so
        // bits changed by another thread in between are kept. The weak form may also fail for no
        // reason, which the loop absorbs.
        const auto wanted = shouldBeSet ? (current | bitMask) : (current & ~bitMask);

        if (wanted == current)
            return false;

        if (syncFlags.compare_exchange_weak (current, wanted))
            return true;
    }
}

void CloudItemSharedObject::setFlag (int bit)
{
    if (changeFlag (bit, true))
        saveSyncFlag();
}

void CloudItemSharedObject::clearFlag (int bit)
{
    if (changeFlag (bit, false))
        saveSyncFlag();
}

// Clears and sets several bits in one step. Clearing comes first, so a bit in both masks ends up
// set: with the word 6, toClear 2 and toSet 1 the result is 5. Returns true without writing when
// nothing would change.
bool CloudItemSharedObject::updateFlags (juce::uint64 toClear, juce::uint64 toSet)
{
    auto before = syncFlags.load();
    auto wanted = before;

    do
    {
        wanted = (before & ~toClear) | toSet;

        if (wanted == before)
            return true;
    } while (!syncFlags.compare_exchange_weak (before, wanted));

    if (saveSyncFlag())
        return true;

    // Takes the change back after a failed save, but only while the word is still the one set
    // here. If another thread has changed it since, that thread's word stays.
    syncFlags.compare_exchange_strong (wanted, before);
    return false;
}

void CloudItemSharedObject::setSynced (bool isSynced)
{
    if (isSynced)
        setFlag (CloudItemFlags::SYNCED);
    else
        clearFlag (CloudItemFlags::SYNCED);
}

bool CloudItemSharedObject::isDeferredHash() const
{
    return testFlag (CloudItemFlags::DEFERRED_HASH);
}

// Drops the analysis bits and sets the deferred-hash bit in a single exchange, so that no reader
// sees one without the other. The new word is rebuilt from current whenever the exchange is
// retried.
void CloudItemSharedObject::markForRehash()
{
    auto current = syncFlags.load();

    while (
        !syncFlags.compare_exchange_weak (current, (current & ~CloudItemFlags::analysisMask()) |
                                                       CloudItemFlags::mask (CloudItemFlags::DEFERRED_HASH)))
    {
    }

    // Saves and notifies even when the word was already in this state, unlike setFlag().
    saveSyncFlag();
}

//==============================================================================
bool CloudItemSharedObject::setBpm (double newBpm)
{
    {
        // The lock is confined to this block because getUuid() below takes it again, and a
        // std::mutex locked twice by one thread would hang. The field is set before the write, so
        // it holds the new tempo even without a database.
        std::lock_guard<std::mutex> guard (fieldLock);
        bpm = newBpm;
    }

    if (database == nullptr)
        return false;

    auto* statement = database->getDb().prepare ("update clouditems set bpm=:bpm where itemuuid=:uuid");
    StatementResetter resetter (statement);
    statement->bindDouble (1, newBpm);
    statement->bindUuid (2, getUuid());
    return statement->step();
}

// Asks the row each time, whereas getBpm() returns the cached field. A missing row or database
// gives 0, and the cached field is not updated.
double CloudItemSharedObject::readBpm() const
{
    if (database == nullptr)
        return 0.0;

    auto* statement = database->getDb().prepare ("SELECT bpm FROM CLOUDITEMS WHERE itemuuid = ?");
    StatementResetter resetter (statement);
    statement->bindUuid (1, getUuid());

    return stepToRow (*statement) ? statement->getDouble (0) : 0.0;
}

bool CloudItemSharedObject::setName (const juce::String& newName)
{
    if (database == nullptr)
        return false;

    auto* statement =
        database->getDb().prepare ("update CLOUDITEMS set name = :newname where itemuuid = :uuid");
    StatementResetter resetter (statement);
    statement->bindText (1, newName);
    statement->bindUuid (2, getUuid());

    if (!statement->step())
    {
        LogEvent ({}, Criticality::warning, "could not update clouditem name", sharedObjectSourceName,
                  __LINE__)
            .withFilename (newName)
            .withAdditionalData (statement->errorText)
            .post();

        return false;
    }

    // The field follows only after the row was written, so a failed rename leaves the old name in
    // memory. The lock cannot be taken earlier, as getUuid() needs it above.
    std::lock_guard<std::mutex> guard (fieldLock);
    name = newName;
    return true;
}

bool CloudItemSharedObject::setParent (const juce::Uuid& newParent)
{
    if (database == nullptr)
        return false;

    auto* statement = database->getDb().prepare (
        "update CLOUDITEMS set parentuuid = :newparentuuid where itemuuid = :uuid");
    StatementResetter resetter (statement);
    statement->bindUuid (1, newParent);
    statement->bindUuid (2, getUuid());

    if (!statement->step())
    {
        LogEvent ({}, Criticality::warning, "could not update clouditem parentuuid", sharedObjectSourceName,
                  __LINE__)
            .withUuid (newParent)
            .withAdditionalData (statement->errorText)
            .post();

        return false;
    }

    // As in setName(), memory changes only once the row has.
    std::lock_guard<std::mutex> guard (fieldLock);
    parentUuid = newParent;
    return true;
}

void CloudItemSharedObject::moveToPath (const juce::String& path, const juce::Uuid& newParent)
{
    const auto newName = nameFromPath (path);

    {
        // Scoped for the same reason as in setBpm(): getUuid() locks fieldLock again further down.
        std::lock_guard<std::mutex> guard (fieldLock);
        name = newName;
    }

    if (database == nullptr)
        return;

    {
        auto* statement = database->getDb().prepare (
            "update CLOUDITEMS set name=:name, parentuuid=:puuid where itemuuid=:iuuid");
        StatementResetter resetter (statement);
        statement->bindText (1, newName);
        statement->bindUuid (2, newParent);
        statement->bindUuid (3, getUuid());
        statement->step();
    }

    // A folder's name is part of the path of everything below it, so renaming or moving one item
    // can outdate many cached paths; hence the whole cache is dropped. It comes after the update,
    // so that paths built anew read the new row.
    database->getFolderPaths().clearAll();
}

void CloudItemSharedObject::deleteItem()
{
    if (database == nullptr)
        return;

    // The uuid is cleared only when the deletion succeeded. From then on isValid() is false and
    // notifyChanged() stays silent for this object.
    if (database->deleteItemData (getUuid(), rowId.load()))
        setUuid (juce::Uuid::null());
}

//==============================================================================
bool CloudItemSharedObject::assignTag (const juce::Uuid& tag)
{
    if (database == nullptr)
        return false;

    const auto tagId = database->getTagIds().getTagId (tag, true);

    // A negative number means that there is no id for the tag, so no row is written.
    if (tagId < 0)
        return false;

    auto* statement = database->getDb().prepare (
        "INSERT OR IGNORE INTO AssignedTags (itemrowid, tagid) VALUES (:itemrowid, :tagid)");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, rowId.load());
    statement->bindInt64 (2, tagId);

    // A step that ignored an existing assignment also succeeds, but changes no rows. The result is
    // thus true only when the tag was added by this call.
    return statement->step() && changedRows (*statement) == 1;
}

std::vector<bool> CloudItemSharedObject::assignTagToEach (LocalSampleDatabase& databaseToUse,
                                                          const std::vector<Ptr>& objects,
                                                          const juce::Uuid& tag)
{
    // Entry i answers for object i. Null objects, which createFromFiles() can return, are accepted
    // and stay false.
    std::vector<bool> assigned (objects.size(), false);
    // Counts the objects that get a placeholder group. Of three objects with one null, two groups
    // and four bound values remain; the binding loop has to skip the same nulls.
    const auto numObjects = (size_t)std::count_if (objects.begin(), objects.end(),
                                                   [] (const Ptr& object) { return object != nullptr; });

    if (numObjects == 0)
        return assigned;

    const auto tagId = databaseToUse.getTagIds().getTagId (tag, true);

    if (tagId < 0)
        return assigned;

    // As with the new rows themselves, the text varies only with the number of rows, each text
    // prepared once per connection; the rows written come back by row id.
    juce::String sql ("INSERT OR IGNORE INTO AssignedTags (itemrowid, tagid) VALUES ");

    for (size_t i = 0; i < numObjects; ++i)
        sql << (i == 0 ? "" : ", ") << "(?, ?)";

    // Rows skipped by OR IGNORE are not returned, so what comes back is exactly what was newly
    // assigned.
    sql << " RETURNING itemrowid";

    // Each id is erased when it is first matched. For row ids 7, 7 and 9, where 9 carried the tag
    // before, the set holds just 7, and the results are true, false, false.
    std::set<juce::int64> inserted;
    bool failed = false;

    {
        // The block ends the use of this statement before the fallback below runs others on the
        // connection.
        auto* statement = databaseToUse.getDb().prepare (sql);
        StatementResetter resetter (statement);
        int index = 1;

        for (const auto& object : objects)
        {
            if (object == nullptr)
                continue;

            statement->bindInt64 (index++, object->rowId.load());
            statement->bindInt64 (index++, tagId);
        }

        while (statement->step() && !statement->done)
            inserted.insert (statement->getInt64 (0));

        // The loop above stops both at the last row and on an error, so the error has to be asked
        // for separately.
        failed = statement->failed;
    }

    if (failed)
    {
        // One statement per object, so that a single row that cannot be written does not cost the
        // others their tag.
        for (size_t i = 0; i < objects.size(); ++i)
            assigned[i] = objects[i] != nullptr && objects[i]->assignTag (tag);

        return assigned;
    }

    // An object listed twice got its row once, as two calls one after the other would find.
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i] != nullptr)
            assigned[i] = inserted.erase (objects[i]->rowId.load()) > 0;

    return assigned;
}

bool CloudItemSharedObject::removeTag (const juce::Uuid& tag)
{
    if (database == nullptr)
        return false;

    const auto tagId = database->getTagIds().getTagId (tag, false);

    if (tagId < 0)
        return false;

    auto* statement = database->getDb().prepare (
        "DELETE FROM AssignedTags WHERE itemrowid = :itemrowid AND tagid = :tagid");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, rowId.load());
    statement->bindInt64 (2, tagId);

    // Deleting an assignment that does not exist succeeds too, so the row count decides: true
    // means the item did carry the tag.
    return statement->step() && changedRows (*statement) == 1;
}

std::vector<juce::Uuid> CloudItemSharedObject::getTagIds() const
{
    std::vector<juce::Uuid> tags;

    if (database == nullptr)
        return tags;

    auto* statement = database->getDb().prepare ("SELECT tagid FROM AssignedTags WHERE itemrowid = ?");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, rowId.load());
    // Room for 32 tags in advance; it is not a limit.
    tags.reserve (32);

    while (stepToRow (*statement))
        tags.push_back (database->getTagIds().getTagUuid (statement->getInt64 (0)));

    return tags;
}

// Counts direct children only, folders included, with a query on each call. A folder with two
// subfolders and three files gives 5 here and 3 from getFileChildCount().
juce::int64 CloudItemSharedObject::getChildCount() const
{
    if (!isDirectory() || database == nullptr)
        return 0;

    auto* statement =
        database->getDb().prepare ("SELECT count(itemuuid) FROM CLOUDITEMS WHERE parentuuid = :parentuuid");
    StatementResetter resetter (statement);
    statement->bindUuid (1, getUuid());

    return stepToRow (*statement) ? statement->getInt64 (0) : 0;
}

juce::int64 CloudItemSharedObject::getFileChildCount() const
{
    if (!isDirectory() || database == nullptr)
        return 0;

    auto* statement = database->getDb().prepare (
        "SELECT count(itemuuid) FROM CLOUDITEMS WHERE parentuuid = :parentuuid AND isDirectory = 0");
    StatementResetter resetter (statement);
    statement->bindUuid (1, getUuid());

    return stepToRow (*statement) ? statement->getInt64 (0) : 0;
}

//==============================================================================
juce::var CloudItemSharedObject::getAttribute (const juce::Identifier& attributeName) const
{
    // An empty text rather than a void value, so callers can use toString() without checking for a
    // database.
    if (database == nullptr)
        return juce::String();

    return database->getAttributeValue (rowId.load(), attributeName);
}

bool CloudItemSharedObject::setAttribute (const juce::Identifier& attributeName, const juce::var& value)
{
    if (database == nullptr)
        return false;

    const auto written = database->setAttributeValue (rowId.load(), attributeName, value);
    // Sent whether or not the write succeeded; the result tells the caller which it was.
    notifyChanged (getUuid(), 1);
    return written;
}

bool CloudItemSharedObject::removeAttribute (const juce::Identifier& attributeName)
{
    if (database == nullptr)
        return false;

    auto deleted = false;
    const auto attributeId = database->getAttributeIds().getAttributeId (attributeName.toString(), false);

    {
        // The parameter is called :uuid but takes the row id, the key of this table.
        auto* statement = database->getDb().prepare (
            "delete from AssignedAttributes where itemrowid=:uuid and attributeId=:attribute");
        StatementResetter resetter (statement);
        statement->bindInt64 (1, rowId.load());
        statement->bindInt64 (2, attributeId);
        // True means that the statement ran, not that there was an attribute to remove;
        // removeTag() is stricter and checks the row count.
        deleted = statement->step();
    }

    notifyChanged (getUuid(), 1);
    return deleted;
}

CloudItemAttributeMap CloudItemSharedObject::getAttributes() const
{
    CloudItemAttributeMap attributes;

    if (database == nullptr)
        return attributes;

    const auto itemRowId = rowId.load();

    {
        auto* statement = database->getDb().prepare (
            "select attributeId, value from AssignedAttributes where itemrowId = ?");
        StatementResetter resetter (statement);
        statement->bindInt64 (1, itemRowId);

        while (stepToRow (*statement))
        {
            juce::var value;

            // The type is asked before the value is read, as SQLite leaves it undefined once a
            // read has converted the column. Each value keeps its stored type, so a number comes
            // back as a number.
            switch (sqlite3_column_type (statement->getHandle(), 1))
            {
                case SQLITE_INTEGER:
                    value = statement->getInt64 (1);
                    break;
                case SQLITE_FLOAT:
                    value = statement->getDouble (1);
                    break;
                case SQLITE_TEXT:
                    value = statement->getText (1);
                    break;

                // A text that the column's integer affinity would have changed ("007") is kept
                // as the bytes of its UTF-8 text.
                case SQLITE_BLOB:
                {
                    auto bytes = statement->getBlob (1);
                    value = juce::String::fromUTF8 ((const char*)bytes.getData(), (int)bytes.getSize());
                    break;
                }

                // What remains is SQL NULL, which becomes an empty text, so the name is still
                // present in the map.
                default:
                    value = juce::String();
                    break;
            }

            attributes[database->getAttributeIds().getAttributeName (statement->getInt64 (0))] = value;
        }
    }

    const auto fastValues = database->getFastAttributes().getValue (itemRowId);

    // Runs after the loop above on purpose to be noticed: a column whose identifier equals the
    // name of a stored attribute replaces that entry. Each column is added, whether or not the
    // item has a row of such values.
    for (auto& column : audioAttributeColumns())
        attributes[column.identifier.toString()] = fastValues[(size_t)column.index];

    return attributes;
}

void CloudItemSharedObject::requestPreview (PreviewRequestInterface& previews, int mode) const
{
    // Folders have no sound of their own, so the request is dropped silently.
    if (isDirectory())
        return;

    previews.requestPreview (getUuid(), getAttribute (DatabaseIds::fingerprint).toString(), mode);
}

// Flags are cut to 32 bits and then sign-extended: 0x100000001 becomes 1, and 0x80000000 becomes
// -2147483648. Whoever compares the record's flags with the full word has to allow for both.
CloudItemData CloudItemSharedObject::toData() const
{
    CloudItemData data;
    const auto row = getRow();

    // The record carries the low 32 bits only: the analysis requests above them stay local.
    data.flags = (juce::int64) (juce::int32) (juce::uint32) (row.syncFlags & 0xffffffffu);
    data.uuid = row.uuid;
    data.parentUuid = row.parentUuid;
    data.isDirectory = row.isDirectory;
    data.bpm = juce::String (row.bpm);
    data.name = row.name;
    data.tagUuids = getTagIds();
    data.attributes = getAttributes();

    if (database != nullptr)
    {
        // The same values are in attributes already, filed there under the column identifiers;
        // here they are filed under the snake-case names.
        const auto fastValues = database->getFastAttributes().getValue (row.rowId);

        for (auto& column : audioAttributeColumns())
            data.audioAttributes[column.snakeCaseName] = fastValues[(size_t)column.index];
    }

    return data;
}

//==============================================================================
juce::String CloudItemSharedObject::nameFromPath (const juce::String& path)
{
    if (juce::File::isAbsolutePath (path))
        return juce::File (path).getFileName();

    // Both separators count, and the later one wins: in kits/drums\kick.wav they stand at 4 and
    // 10, so the name starts at 11. Without a separator the index is -1 and the whole text is the
    // name. A trailing separator gives an empty name.
    const auto lastSeparator = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return path.substring (lastSeparator + 1);
}

// Needs a database and the fields filled by assignRow(). On failure it logs, returns false and
// leaves the row id alone.
bool CloudItemSharedObject::insertRow()
{
    const auto row = getRow();
    auto& db = database->getDb();
    auto* statement = db.prepare ("INSERT INTO CLOUDITEMS (name, bpm, parentuuid, itemuuid, isDirectory, "
                                  "syncFlag) VALUES (?, ?, ?, ?, ?, ?)");
    StatementResetter resetter (statement);
    statement->bindText (1, row.name);
    statement->bindDouble (2, row.bpm);
    statement->bindUuid (3, row.parentUuid);
    statement->bindUuid (4, row.uuid);
    statement->bindInt (5, row.isDirectory ? 1 : 0);
    statement->bindInt64 (6, (juce::int64)row.syncFlags);

    if (!statement->step())
    {
        logAnalyticsEvent (sharedObjectSourceName, __LINE__, Criticality::warning,
                           insertErrorText + statement->errorText);
        return false;
    }

    // Has to be read before anything else is inserted on this connection, or the object would
    // point at another row.
    rowId = db.lastInsertRowId();
    return true;
}

// Expects at least one object and no null ones; createFromFiles() returns early for an empty list,
// which would leave the SQL without a value group.
bool CloudItemSharedObject::insertRows (LocalSampleDatabase& databaseToUse, const std::vector<Ptr>& objects)
{
    // One placeholder group per row: the text varies only with the number of rows, and each
    // text is prepared once per connection. The rows come back with the ids SQLite gave them,
    // matched by uuid, since RETURNING promises no order.
    juce::String sql (
        "INSERT INTO CLOUDITEMS (name, bpm, parentuuid, itemuuid, isDirectory, syncFlag) VALUES ");

    for (size_t i = 0; i < objects.size(); ++i)
        sql << (i == 0 ? "" : ", ") << "(?, ?, ?, ?, ?, ?)";

    sql << " RETURNING rowid, itemuuid";

    auto* statement = databaseToUse.getDb().prepare (sql);
    StatementResetter resetter (statement);
    // Parameters count from 1 and run on across the rows, six for each, so the third object starts
    // at 13.
    int index = 1;

    for (const auto& object : objects)
    {
        const auto row = object->getRow();
        statement->bindText (index++, row.name);
        statement->bindDouble (index++, row.bpm);
        statement->bindUuid (index++, row.parentUuid);
        statement->bindUuid (index++, row.uuid);
        statement->bindInt (index++, row.isDirectory ? 1 : 0);
        statement->bindInt64 (index++, (juce::int64)row.syncFlags);
    }

    std::map<juce::Uuid, juce::int64> rowIds;

    while (statement->step() && !statement->done)
        rowIds[statement->getUuid (1)] = statement->getInt64 (0);

    // A row that did not come back counts as a failure as well, since its object would be left
    // without a row id.
    if (statement->failed || rowIds.size() != objects.size())
    {
        logAnalyticsEvent (sharedObjectSourceName, __LINE__, Criticality::warning,
                           insertErrorText + statement->errorText);
        return false;
    }

    // Ids are handed out only after the whole batch succeeded, so a failure leaves the objects as
    // they were.
    for (const auto& object : objects)
        object->rowId = rowIds[object->getUuid()];

    return true;
}

void CloudItemSharedObject::notifyChanged (const juce::Uuid& item, int changeMask) const
{
    // An object whose row is gone has nobody left to tell.
    if (item.isNull())
        return;

    // Both the database and its notifier are optional; without them the change simply goes
    // unreported.
    if (database != nullptr)
        if (auto* notifier = database->getNotifier())
            notifier->itemChanged (item, changeMask);
}

//==============================================================================
void CloudItemSharedObject::setDownloadState (LocalSampleDatabase& databaseToUse, const juce::Uuid& item,
                                              int state)
{
    // The state is set before the report, so that a listener told of the change reads the new
    // state. The caller needs just the uuid, not an object.
    CloudItem::forUuid (databaseToUse, item).setLocalFileState (state);

    if (auto* notifier = databaseToUse.getNotifier())
        notifier->itemChanged (item, 1);
}
