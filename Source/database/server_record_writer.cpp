#include "server_record_writer.h"

#include "cloud_item.h"
#include "cloud_item_notifier.h"
#include "directory_information_cache.h"
#include "local_sample_database.h"
#include "local_sample_database_schema.h"
#include "sv_audio_attribute_columns.h"
#include "sv_database_ids.h"
#include "sv_fast_attributes.h"

#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>

#include <algorithm>
#include <thread>

namespace
{
constexpr const char* serverRecordsSourceName = "local_sample_database";

/** The records written per transaction: long enough to keep the number of commits down, short
    enough that other threads get the database in between.
*/
constexpr size_t recordsPerTransaction = 100;

/** The flag bits the web service decides (ROFC, PURL, CLAIMABLE, PURCHASABLE, USE_PNAME,
    USER_CONTENT, DISPLAY_NAME, CLOUD_STORAGE). Every other bit is this machine's state.
*/
constexpr juce::uint64 serverSettableFlags =
    CloudItemFlags::mask (CloudItemFlags::ROFC) | CloudItemFlags::mask (CloudItemFlags::PURL) |
    CloudItemFlags::mask (CloudItemFlags::CLAIMABLE) | CloudItemFlags::mask (CloudItemFlags::PURCHASABLE) |
    CloudItemFlags::mask (CloudItemFlags::USE_PNAME) | CloudItemFlags::mask (CloudItemFlags::USER_CONTENT) |
    CloudItemFlags::mask (CloudItemFlags::DISPLAY_NAME) |
    CloudItemFlags::mask (CloudItemFlags::CLOUD_STORAGE);

/** Runs a statement with one row id parameter once. */
bool runForRowId (SqliteDB& db, const char* sql, juce::int64 rowId)
{
    auto* statement = db.prepare (sql);
    StatementResetter resetter (statement);
    statement->bindInt64 (1, rowId);
    return statement->step();
}

/** A file path as the item's attributes hold it, or no file when the text is not an absolute
    path (a relative path would be resolved against whatever folder the process runs in).
*/
juce::File fileFromPathText (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}
} // namespace

//==============================================================================
ServerRecordWriter::ServerRecordWriter (LocalSampleDatabase& owner) : database (owner) {}

//==============================================================================
bool ServerRecordWriter::updateOrAddCloudItemFromServer (const CloudItemData& record, bool flagsAsGiven)
{
    auto& db = database.getDb();
    auto* notifier = database.getNotifier();
    const auto& uuid = record.uuid;

    if (record.deleted != 0)
    {
        if (!database.containsItem (uuid))
            return false;

        const auto item = CloudItem::forUuid (database, uuid);
        database.getLogger().log ("deleting item " + uuid.toDashedString());

        // Only worth a note: the downloaded file stays on disk, the user may still want it.
        if (CloudItem::forUuid (database, item.getParentUuid()).isValid())
        {
            const auto donorFile = item.getAttribute (DatabaseIds::donorFile);
            const auto localFile = donorFile.isNotEmpty() ? fileFromPathText (donorFile)
                                                          : database.getFolderPaths().getFile (item);

            if (localFile != juce::File() && localFile.exists())
                database.getLogger().log (
                    "A local file was defined so this was probably already downloaded to " +
                    localFile.getFullPathName());
        }

        // Only the item's own rows go: a deleted folder's children come with records of their own.
        const auto rowId = item.getRowId();
        runForRowId (db, "delete from AssignedTags where itemrowid=?", rowId);
        runForRowId (db, "delete from AssignedAttributes where itemrowid=?", rowId);

        {
            auto* statement = db.prepare ("delete from clouditems where itemuuid=?");
            StatementResetter resetter (statement);
            statement->bindUuid (1, uuid);
            statement->step();
        }

        runForRowId (db, "delete from audio_attributes where item_row_id=?", rowId);
        return true;
    }

    const auto existing = CloudItem::forUuid (database, uuid);
    const bool exists = existing.isValid() && existing.getRowId() != 0;

    //==============================================================================
    auto flags = (juce::uint64)record.flags;

    if (!flagsAsGiven)
    {
        if ((flags & ~serverSettableFlags) != 0)
            LogEvent ({}, Criticality::warning, "Unexpected flag(s) received from server.",
                      serverRecordsSourceName, __LINE__)
                .withUuid (uuid)
                .withAdditionalData (juce::String (record.flags))
                .withFilename (record.name)
                .post();

        flags &= serverSettableFlags;

        // Local state (the local-file state, hidden, deferred hash, analysis still to do) is
        // never the server's to change.
        if (exists)
            flags |= existing.getSyncFlag() & ~serverSettableFlags;

        flags |= CloudItemFlags::mask (CloudItemFlags::SYNCED);
    }

    //==============================================================================
    const auto bpm = record.bpm.getDoubleValue();
    bool written = false;
    juce::int64 rowId = 0;

    // Both statements take the row's values in the same six places.
    const auto bindRowValues = [&] (SqliteStatement& statement)
    {
        statement.bindText (1, record.name);
        statement.bindDouble (2, bpm);
        statement.bindUuid (3, record.parentUuid);
        statement.bindUuid (4, uuid);
        statement.bindInt (5, record.isDirectory ? 1 : 0);
        statement.bindInt64 (6, (juce::int64)flags);
    };

    if (exists)
    {
        auto* statement = db.prepare ("UPDATE clouditems set name=?, bpm=?, parentuuid=?, itemuuid=?, "
                                      "isDirectory=?, syncflag=? where itemuuid=?");
        StatementResetter resetter (statement);
        bindRowValues (*statement);
        statement->bindUuid (7, uuid);
        written = statement->step();
        rowId = existing.getRowId();
    }
    else
    {
        {
            auto* statement =
                db.prepare ("INSERT INTO clouditems (name, bpm, parentuuid, itemuuid, isDirectory, syncFlag) "
                            "values (:name, :bpm, :parent, :uuid, :dir, :sync)");
            StatementResetter resetter (statement);
            bindRowValues (*statement);
            written = statement->step();
        }

        // When the insert added no row, the connection's last inserted row belongs to some other
        // item, whose tags and attributes must not be overwritten with this record's: the row id
        // is only taken when that row really is this item's.
        if (written)
        {
            const auto lastRowId = db.lastInsertRowId();
            auto* statement = db.prepare ("select itemuuid from clouditems where rowid=?");
            StatementResetter resetter (statement);
            statement->bindInt64 (1, lastRowId);

            if (statement->step() && !statement->done && statement->getUuid (0) == uuid)
                rowId = lastRowId;
            else
                written = false;
        }
    }

    if (!written)
        logAnalyticsEvent (
            serverRecordsSourceName, __LINE__, Criticality::warning,
            "LocalSampleDatabase::updateOrAddCloudItemFromServer INSERT OR REPLACE failed for uuid " +
                uuid.toDashedString());

    if (rowId != 0)
    {
        //==============================================================================
        // Tags: the record's list replaces the item's.
        {
            auto* statement = db.prepare ("delete from AssignedTags where itemrowid=?");
            StatementResetter resetter (statement);
            statement->bindInt64 (1, rowId);
            statement->step();

            if (statement->failed)
                logAnalyticsEvent (serverRecordsSourceName, __LINE__, Criticality::warning,
                                   "delete from assigned tags failed with itemUuid=" + uuid.toDashedString());
        }

        for (const auto& tag : record.tagUuids)
        {
            const auto tagId = database.getTagIds().getTagId (tag, true);

            // The cache has reported why the tag has no id; a row pointing at no tag helps no one.
            if (tagId == -1)
                continue;

            auto* statement = db.prepare ("insert into AssignedTags (itemRowId, tagId) values (?, ?)");
            StatementResetter resetter (statement);
            statement->bindInt64 (1, rowId);
            statement->bindInt64 (2, tagId);
            statement->step();

            if (statement->failed)
                logAnalyticsEvent (serverRecordsSourceName, __LINE__, Criticality::warning,
                                   "insert into AssignedTags failed with itemUuid=" + uuid.toDashedString() +
                                       " and tag=" + tag.toDashedString() + " tagid=" + juce::String (tagId));
        }

        //==============================================================================
        // Attributes: the server's replace the item's, the local ones stay. An attribute sent
        // with an empty value is thereby removed.
        if (exists)
        {
            const auto serverAttributeIds = database.getAttributeIds().getPublicAttributeIds();

            if (!serverAttributeIds.empty())
                database.deleteAttributes (rowId, serverAttributeIds);
        }

        for (const auto& [name, value] : record.attributes)
            if (value.toString().isNotEmpty())
                database.setAttributeValue (rowId, juce::Identifier (name), value);

        //==============================================================================
        // Audio values: a record without them stores zeros, so that old values of the item do
        // not outlive the server's analysis.
        auto values = FastAttributes::ValueSet{};
        const auto& columns = audioAttributeColumns();

        for (const auto& [name, value] : record.audioAttributes)
        {
            const auto column = std::find_if (columns.begin(), columns.end(),
                                              [&name = name] (const AudioAttributeColumn& c)
                                              { return c.snakeCaseName == name; });

            if (column != columns.end())
            {
                values[(size_t)column->index] = (double)value;
            }
            else
            {
                LogEvent (
                    {}, Criticality::warning,
                    "failed to find place to put audio attribute: does this client need upgrading and then "
                    "the user will need to resync to get the new data",
                    serverRecordsSourceName, __LINE__)
                    .withAdditionalData (name)
                    .post();
            }
        }

        if (!FastAttributes::isAbsent (values))
            database.getFastAttributes().write (rowId, values);
    }

    if (notifier != nullptr)
        notifier->itemChanged (uuid, 1);

    return written;
}

//==============================================================================
bool ServerRecordWriter::applyItemRecord (const CloudItemData& record, bool flagsAsGiven)
{
    if (record.uuid.isNull())
        return false;

    auto copy = record;
    copy.deleted = 0;
    return updateOrAddCloudItemFromServer (copy, flagsAsGiven) && database.containsItem (record.uuid);
}

//==============================================================================
bool ServerRecordWriter::updateOrAddCloudItemsFromServer (const std::vector<CloudItemData>& records,
                                                          int* appliedCount, bool* pinnedSeen)
{
    auto& db = database.getDb();
    auto* notifier = database.getNotifier();

    for (size_t batchStart = 0; batchStart < records.size(); batchStart += recordsPerTransaction)
    {
        const auto batchEnd = std::min (records.size(), batchStart + recordsPerTransaction);

        // A caller that holds a transaction already would have the whole import inside it, and
        // its listeners told before anything is committed: refused.
        if (!db.beginTransaction())
            return false;

        for (auto i = batchStart; i < batchEnd; ++i)
        {
            auto record = records[i];
            auto& attributes = record.attributes;

            // This item is pinned by default, but an unpinning made on this machine stands.
            if (record.uuid == SpecialUuids::pinnedKeepingItem)
            {
                const auto local = CloudItem::forUuid (database, record.uuid);
                const bool unpinnedHere =
                    local.isValid() && local.getAttribute (DatabaseIds::pinned).isEmpty();
                attributes[DatabaseIds::pinned.toString()] =
                    unpinnedHere ? juce::String() : juce::String ("1");
            }

            const auto pinned = attributes.find (DatabaseIds::pinned.toString());

            if (pinned != attributes.end())
            {
                if (pinnedSeen != nullptr)
                    *pinnedSeen = true;

                // "0" means unpinned, which is stored as the attribute's absence.
                if (pinned->second.toString() == "0")
                    pinned->second = juce::String();
            }

            const bool valid = !record.uuid.isNull() && (record.isDirectory || !record.parentUuid.isNull()) &&
                               record.name.isNotEmpty();

            if (!valid)
            {
                logAnalyticsEvent (serverRecordsSourceName, __LINE__, Criticality::warning,
                                   "error: invalid record: " + record.name);
                continue;
            }

            if (updateOrAddCloudItemFromServer (record, false) && appliedCount != nullptr)
                ++*appliedCount;
        }

        db.endTransaction();

        // Lets a thread waiting for the database have it before the next batch.
        std::this_thread::yield();

        // After the commit, so that listeners reading the database find the new rows.
        if (notifier != nullptr)
        {
            for (auto i = batchStart; i < batchEnd; ++i)
            {
                notifier->itemChanged (records[i].uuid, 1);
                notifier->itemChanged (records[i].parentUuid, 2);
            }
        }
    }

    return true;
}

//==============================================================================
void ServerRecordWriter::deleteAll()
{
    auto& db = database.getDb();

    for (auto* sql : {"delete from clouditems", "delete from AssignedTags", "delete from TagIdMap",
                      "delete from AssignedAttributes", "delete from audio_attributes"})
    {
        auto* statement = db.prepare (sql);
        StatementResetter resetter (statement);
        statement->step();
    }

    // TagIdMap is emptied with the rest, so ids the cache still holds would point at rows that
    // no longer exist and the tags stored with them would be lost when the database reopens.
    database.getTagIds().forgetAll();
}
