// The store's synchronisation: the service's rows by version, the conversion of keywords and tags
// between the service and the tag catalogue, the announcements of changed collections, and the
// worker that keeps the collections' copies of the user's items in step with the main library.

#include "sv_collection_database_file.h"
#include "sv_collection_image_library.h"
#include "sv_collections.h"

#include <api/generic_api.h>
#include <database/cloud_item.h>
#include <database/local_sample_database.h>
#include <database/sv_database_ids.h>
#include <database/sv_fast_attributes.h>
#include <database/z_sqlite.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_file_logger.h>
#include <svsdk/sv_tag_manager.h>

#include <algorithm>
#include <set>

namespace
{
constexpr const char* syncEventSource = "sv_collections";

// Written as text, in milliseconds since 1970, both when an item is first added to a collection
// and when relinkByFingerprint() replaces a copy, so a relinked copy counts as added at the moment
// of the relink.
const juce::Identifier addedToCollectionAt ("added_to_collection_at");

/** The row as the log lines name it: the dashed uuid and the name, each followed by a blank. */
juce::String describe (const SvCollectionRow& row)
{
    return row.id.toDashedString() + " " + row.name + " ";
}

/** A tag name as a keyword of the service: its first character in upper case, the rest lower. */
juce::String keywordOfTagName (const juce::String& name)
{
    // "DRUM loop" becomes "Drum loop". An empty name gives an empty keyword, because substring()
    // past the end yields an empty string.
    return name.substring (0, 1).toUpperCase() + name.substring (1).toLowerCase();
}

// Decides in collectionTagUpdateTask() whether an item the library lacks is worth a fingerprint
// lookup; other missing items are left as they are.
bool isUserContent (const CloudItem& item)
{
    return (item.getSyncFlag() & CloudItemFlags::mask (CloudItemFlags::USER_CONTENT)) != 0;
}

// Sorted for two reasons: comparing vectors goes position by position, so the same tags in another
// order would look like a change, and std::set_difference needs both ranges in ascending order.
std::vector<juce::Uuid> sortedTags (const CloudItem& item)
{
    auto tags = item.getTagUuids();
    std::sort (tags.begin(), tags.end());
    return tags;
}
} // namespace

//==============================================================================
bool SvCollections::applyServerChanges (const std::vector<SvCollectionRow>& rows,
                                        std::vector<juce::Uuid>& changedCollections, int& changeCount)
{
    state = applyingServerChanges;

    int failedDeletions = 0;
    int failedUpdates = 0;

    // Each batch has a transaction of its own. With a batch size of 100, for instance, 250 rows
    // would take three: 100, 100 and 50.
    for (size_t batchStart = 0; batchStart < rows.size(); batchStart += (size_t)rowsPerTransaction)
    {
        if (database->getState() != SqliteDB::State::openOnFile || !database->beginTransaction())
        {
            // Batches ended before this point stay applied; false tells the caller that the
            // remaining rows were not reached.
            log->log ("could not begin a transaction for the server's changes");
            return false;
        }

        const auto batchEnd = std::min (rows.size(), batchStart + (size_t)rowsPerTransaction);

        for (auto i = batchStart; i < batchEnd; ++i)
        {
            const auto& row = rows[i];

            // A row that fails does not abort its batch: it is counted, and the loop goes on with
            // the next one.
            if (row.deleted)
            {
                if (applyServerDeletion (row))
                {
                    bus.post<CollectionDeleted> (row.id);
                    ++changeCount;
                }
                else
                {
                    // Not only database errors end up here. applyServerDeletion() also returns
                    // false when it skips a deletion older than the local row, and
                    // applyServerUpdate() does the same for updates, so the logged totals include
                    // skipped rows.
                    ++failedDeletions;
                }
            }
            else if (applyServerUpdate (row, changedCollections))
            {
                bus.post<CollectionRowChanged> (row);
                ++changeCount;
            }
            else
            {
                ++failedUpdates;
            }
        }

        database->endTransaction();
    }

    if (failedDeletions > 0 || failedUpdates > 0)
        log->log ("SvCollections: " + juce::String (failedDeletions) + " deletions failed during update. " +
                  juce::String (failedUpdates) + " updates/inserts failed during update. ");

    state = serverChangesApplied;
    // The updates above have only queued their ids through announce(); the timer is started once,
    // after the last batch, instead of once for each row.
    startTimer (announceTimerId, announceAfterServerChangesMs);
    return true;
}

// Brings one row of the service into the table. False means either a database failure or a row
// skipped as outdated. An id enters changedCollections only when the collection is new here or has
// no database file.
bool SvCollections::applyServerUpdate (const SvCollectionRow& row,
                                       std::vector<juce::Uuid>& changedCollections)
{
    // Only the table gets the converted row. The version check uses the row as received, and so
    // does the event the caller posts, which therefore still carries the service's keywords.
    const auto converted = keywordsToTags (row);
    bool isNew = false;

    {
        auto* existing = database->prepare ("select versionNumber, forceRefresh from Collection where id=?");
        // The surrounding block ends the resetter's life before storeRow() runs, so the select is
        // finished with when the same table is written.
        StatementResetter resetter (existing);
        existing->bindUuid (1, row.id);

        // A false step() means an error. A query that finds no row steps successfully and sets
        // done, which is how an unknown collection is told from a failed look.
        if (!existing->step())
        {
            log->log ("getExistingData.step() failed");
            return false;
        }

        isNew = existing->done;

        if (isNew)
        {
            log->log ("adding previously unknown collection " + describe (row));
        }
        else
        {
            const auto localVersion = existing->getInt64 (0);
            const auto refreshAsked = existing->getInt64 (1) > 0;

            // With local version 7, a row of version 5 is skipped, while another 7 is applied
            // again, since only a strictly newer local row wins. A set forceRefresh lifts the
            // check, so even version 5 would then be stored.
            if (localVersion > row.versionNumber && !refreshAsked)
            {
                log->log ("skipped update for earlier version " + describe (row));
                return false;
            }

            log->log ("updating existing version " + describe (row));
        }
    }

    // A row that did not reach the table is a failed update, not an applied one.
    if (!storeRow (converted))
    {
        log->log ("could not store " + describe (row));
        return false;
    }

    // A known collection whose file exists gets its table row changed and nothing more. The others
    // go both to the caller's list and to the announcement queue.
    if (isNew || !getCollectionDatabaseFile (row.id).existsAsFile())
    {
        changedCollections.push_back (row.id);
        announce (row.id);
    }

    return true;
}

// Deletes a row unless the local version is newer. True also covers a collection that was not
// there to begin with, as the result the service asked for already holds. False means a database
// error or a newer local row.
bool SvCollections::applyServerDeletion (const SvCollectionRow& row)
{
    bool existingWasMissing = false;

    {
        auto* existing = database->prepare ("select versionNumber, deleted from Collection where id=?");
        StatementResetter resetter (existing);
        existing->bindUuid (1, row.id);

        if (!existing->step())
        {
            log->log ("getExistingData.step() failed");
            return false;
        }

        if (existing->done)
        {
            // Not treated as a failure: the delete below then matches nothing, and the flag skips
            // the look that follows it.
            existingWasMissing = true;
            LogEvent ({}, Criticality::warning,
                      "Could not find row corresponding to server deletion of Collection" + row.name +
                          " Uuid: " + row.id.toDashedString(),
                      syncEventSource, __LINE__)
                .post();
        }
        else if (existing->getInt64 (0) > row.versionNumber)
        {
            // With local version 7, a deletion of version 5 is refused; one of version 7 or later
            // goes through.
            log->log ("skipped delete for earlier version " + describe (row));
            return false;
        }
        else
        {
            log->log ("deleting existing version " + describe (row));
        }
    }

    // The version is checked again by the deletion itself: the store's connection is shared, so
    // an edit on another thread (an undone deletion bringing the row back with a newer version)
    // can land between the look above and this statement, and must not be deleted with it.
    auto* remove = database->prepare ("delete from Collection where id=? and versionNumber<=?");
    StatementResetter resetter (remove);
    remove->bindUuid (1, row.id);
    remove->bindInt64 (2, row.versionNumber);

    // A delete that matches no row still steps successfully in SQLite, so passing this test does
    // not yet show that the row is gone. The look below settles that.
    if (!remove->step())
    {
        log->log ("failed to delete " + describe (row));
        return false;
    }

    // If the row is still there, its version rose above the deletion's after the first look, and
    // the statement's own condition spared it.
    if (!existingWasMissing && getCollectionRow (row.id).has_value())
    {
        log->log ("skipped delete for a version changed meanwhile " + describe (row));
        return false;
    }

    log->log ("deleted " + describe (row));
    return true;
}

//==============================================================================
SvCollectionRow SvCollections::keywordsToTags (const SvCollectionRow& row) const
{
    // Matched keywords move to the tags, the rest stay keywords, and tags the row already had are
    // kept. With a writable catalogue tag "Drums", the keywords "drums" and "Foo" become that
    // tag's uuid and the keyword "Foo".
    auto copy = row;

    if (row.keywords.isEmpty())
        return copy;

    // Read once up front, so that the tag records are not looked up again for each keyword.
    std::vector<svsdk::SvTag> catalogue;

    for (const auto& tag : tagCatalogue.getAllTags())
        catalogue.push_back (tagCatalogue.getTag (tag));

    // Each keyword as received counts: two spellings of one tag's name give its uuid twice.
    for (const auto& keyword : row.keywords)
    {
        const auto match = std::find_if (catalogue.begin(), catalogue.end(),
                                         [&keyword] (const svsdk::SvTag& tag)
                                         { return tag.name.equalsIgnoreCase (keyword); });

        // The name of a read-only tag stays a keyword, just as tagsToKeywords() leaves a read-only
        // tag as a uuid instead of sending its name.
        if (match == catalogue.end() || match->readOnly)
            continue;

        copy.tags.push_back (match->uuid);
        // The loop walks the row's own list, so removing from the copy does not disturb it. The
        // removal ignores case and takes out every spelling at once; a second spelling then finds
        // nothing to remove but still adds the uuid.
        copy.keywords.removeString (keyword, true);
    }

    return copy;
}

SvCollectionRow SvCollections::tagsToKeywords (const SvCollectionRow& row) const
{
    // The way back from keywordsToTags(). A writable tag "DRUM LOOPS" is sent as the keyword "Drum
    // loops"; the matching there ignores case, so the changed capitals do not prevent it from
    // being recognised again.
    auto copy = row;
    copy.tags.clear();

    for (const auto& tag : row.tags)
    {
        // A tag the catalogue does not know has no name to send: it stays as it is.
        const auto record = tagCatalogue.containsTag (tag) ? tagCatalogue.getTag (tag) : svsdk::SvTag{};

        if (record.uuid.isNull() || record.name.isEmpty() || record.readOnly)
        {
            copy.tags.push_back (tag);
            continue;
        }

        const auto keyword = keywordOfTagName (record.name);

        // Compared without case, so a tag adds nothing when the row already carries its name in
        // another spelling.
        if (!copy.keywords.contains (keyword, true))
            copy.keywords.add (keyword);
    }

    return copy;
}

//==============================================================================
void SvCollections::announce (const juce::Uuid& collectionId)
{
    // Only queues the id; delivery is up to the caller. Changes from the service and single
    // announcements start the timer, while the worker calls triggerAsyncUpdate(). An id queued
    // twice is announced twice.
    const juce::ScopedLock sl (announceLock);
    announcements.push_back (collectionId);
}

void SvCollections::announceCollectionChanged (const juce::Uuid& collectionId)
{
    // Queued before the timer starts, so the id is already waiting when the timer fires.
    announce (collectionId);
    startTimer (announceTimerId, announceAfterChangeMs);
}

void SvCollections::requestCollectionRefresh (const juce::Uuid& collectionId)
{
    // A refresh is no more than a delayed announcement: nothing is fetched or compared here.
    announceCollectionChanged (collectionId);
}

void SvCollections::handleAsyncUpdate()
{
    std::vector<juce::Uuid> taken;

    {
        const juce::ScopedLock sl (announceLock);
        // Swapped out so that the events are posted without the lock. Other threads can go on
        // announcing while handlers run, and their ids land in the emptied list for the next
        // update.
        taken.swap (announcements);
    }

    for (const auto& collectionId : taken)
        bus.post<CollectionItemsChanged> (collectionId);
}

//==============================================================================
std::optional<SvCollectionRow> SvCollections::fetchCollectionToFollow (GenericApi& client,
                                                                       const juce::Uuid& collectionId)
{
    std::vector<SvCollectionRow> rows;

    // A null id is not sent to the service at all. Like a failed request or an answer without the
    // asked row, it gives nullopt.
    if (collectionId.isNull() || client.getCollectionsByIds ({collectionId}, rows) != ServerOutcome::success)
        return std::nullopt;

    // The answer is the service's: only the row of the asked collection is taken.
    const auto found =
        std::find_if (rows.begin(), rows.end(),
                      [&collectionId] (const SvCollectionRow& row) { return row.id == collectionId; });

    if (found == rows.end())
        return std::nullopt;

    return *found;
}

bool SvCollections::storeFollowedCollection (const SvCollectionRow& fetchedRow)
{
    auto row = fetchedRow;
    // Once stored, this flag makes applyServerUpdate() accept the service's row whatever version
    // the local one has.
    row.forceRefresh = true;
    row.favourited = true;
    row.updatedAt = juce::Time::currentTimeMillis();
    row.position = 0;

    if (!storeRow (row))
        return false;

    bus.post<CollectionFollowed> (row.id);
    return true;
}

bool SvCollections::followCollection (GenericApi& client, const juce::Uuid& collectionId)
{
    // The first step waits for the service, the second only writes the store and posts the event.
    // Nothing is stored when the fetch gives no row.
    const auto fetched = fetchCollectionToFollow (client, collectionId);
    return fetched.has_value() && storeFollowedCollection (*fetched);
}

bool SvCollections::removeFollowedCollection (const SvCollectionRow& row)
{
    // Takes the same version check as a deletion by the service: if the stored row is newer than
    // the one passed in, it stays and no event is posted.
    if (!applyServerDeletion (row))
        return false;

    bus.post<CollectionUnfollowed> (row.id);
    return true;
}

//==============================================================================
std::vector<juce::Uuid> SvCollections::applyServerCollections (std::vector<SvCollectionRow>& rows)
{
    // Covers are fetched before the rows are stored, so that the table receives the cache name and
    // not the remote address. The caller's rows are changed in place.
    for (auto& row : rows)
    {
        const auto address = row.imageUrl.get();

        // A row without a cover, or naming one of the cache already, has nothing to fetch.
        if (address.isEmpty() || SvCollectionImageLibrary::isCacheName (address))
            continue;

        const auto name = imageLibrary->fetchCover (api, address);

        // An empty name means no cover was obtained; the row then keeps its address and is stored
        // all the same.
        if (name.isNotEmpty())
            row.imageUrl.set (name);
    }

    std::vector<juce::Uuid> changed;
    int changeCount = 0;
    applyServerChanges (rows, changed, changeCount);
    // The list alone is returned. If a transaction could not begin, it holds the ids gathered from
    // the batches before it.
    return changed;
}

bool SvCollections::addItemToCollectionDatabase (LocalSampleDatabase& collection, const CloudItem& item)
{
    // Works on a record of its own, so the added time reaches the collection's copy and not the
    // item passed in.
    auto record = item.getRowRecord();
    record.attributes[addedToCollectionAt.toString()] = juce::String (juce::Time::currentTimeMillis());
    return collection.applyItemRecord (record, true);
}

//==============================================================================
void SvCollections::queueFingerprintLookup (const CloudItem& collectionItem, const juce::Uuid& collectionId)
{
    {
        const juce::ScopedLock sl (pendingLock);
        pendingLookups.push_back (
            {collectionItem.getUuid(), collectionItem.getAttribute (DatabaseIds::fingerprint), collectionId});
    }

    // Wakes run() from its idle wait, which can last up to 20 seconds. The lookup is queued first,
    // so the woken thread finds it.
    notify();
}

void SvCollections::processFingerprintLookups()
{
    std::vector<FingerprintLookup> taken;

    {
        const juce::ScopedLock sl (pendingLock);
        // Relinking works on two databases, so the lock is held only for the swap; lookups queued
        // meanwhile wait for the next pass.
        taken.swap (pendingLookups);
    }

    bool anyRelinked = false;

    for (const auto& lookup : taken)
    {
        if (juce::Thread::currentThreadShouldExit())
            break;

        // The call stands left of the || on purpose: the other way round, the first success would
        // keep the remaining lookups from running.
        anyRelinked = relinkByFingerprint (lookup) || anyRelinked;
    }

    // relinkByFingerprint() only queues its announcement; this one update delivers them for the
    // whole pass.
    if (anyRelinked)
        triggerAsyncUpdate();
}

bool SvCollections::relinkByFingerprint (const FingerprintLookup& lookup)
{
    // Without a fingerprint there is nothing the library could be matched by.
    if (lookup.fingerprint.isEmpty())
        return false;

    // Several library rows may share a fingerprint; the first one returned is used.
    const auto rows = library.findRowsByAttribute (DatabaseIds::fingerprint, lookup.fingerprint);

    if (rows.empty())
        return false;

    // The database pointer is used only while the lease lives, here until the function returns.
    CollectionDatabaseLease lease (*this, lookup.collection);
    auto* collection = lease.getDatabase();

    if (collection == nullptr)
        return false;

    auto record = CloudItem::forRow (library, rows.front()).getRowRecord();

    if (record.uuid.isNull())
        return false;

    record.attributes[addedToCollectionAt.toString()] = juce::String (juce::Time::currentTimeMillis());

    {
        ScopedTransaction transaction (collection->getDb());
        // Removing the old copy and storing the library's record form one transaction, so a failed
        // store rolls back and the old copy remains. The new record carries the library's uuid,
        // which lets collectionTagUpdateTask() find the original directly from then on.
        const auto copy = CloudItem::forUuid (*collection, lookup.item);

        if (copy.isValid())
            collection->deleteItemData (lookup.item, copy.getRowId());

        if (!collection->applyItemRecord (record, true))
        {
            transaction.rollback();
            return false;
        }
    }

    // Stands after the inner block, so the transaction is over before the collection is announced.
    announce (lookup.collection);
    return true;
}

//==============================================================================
bool SvCollections::collectionTagUpdateTask (const juce::Uuid& collectionId)
{
    // Gives the copies in one collection the library's tags and fast attributes. The result tells
    // run() what to do with the queue: true takes the collection off it, false means a stop
    // interrupted the work.
    CollectionDatabaseLease lease (*this, collectionId);
    auto* collection = lease.getDatabase();

    // A collection that cannot be opened counts as done; false would keep it at the front of the
    // queue and have run() try it over and over.
    if (collection == nullptr)
        return true;

    const auto row = lease.getRow();
    log->log ("SvCollections::collectionTagUpdateTask for " + (row.has_value() ? row->name : juce::String()));

    // The ids are listed once, before the loop. An item may leave the collection while the loop
    // works, hence the containsItem() check for each.
    const auto items = collection->getFileItemsBelow();
    auto& db = collection->getDb();

    // The thread holds no transaction of its own here, so this fails only on a closed database.
    if (!db.beginTransaction())
        return true;

    int changes = 0;
    int total = 0;

    // Resetting the counter makes the next batch count from zero, while total keeps the sum for
    // the log line.
    const auto announceChanges = [&]
    {
        total += changes;
        changes = 0;
        announce (collectionId);
        triggerAsyncUpdate();
    };

    for (const auto& itemId : items)
    {
        if (juce::Thread::currentThreadShouldExit())
        {
            // What was changed so far is committed. The next run starts from the first item again,
            // but finds those copies equal to the library and passes over them.
            db.endTransaction();
            return false;
        }

        if (!collection->containsItem (itemId))
            continue;

        const auto copy = CloudItem::forUuid (*collection, itemId);

        if (library.containsItem (itemId))
        {
            const auto original = CloudItem::forUuid (library, itemId);
            const auto libraryTags = sortedTags (original);
            const auto copyTags = sortedTags (copy);

            if (libraryTags != copyTags)
            {
                // With library tags A and B and copy tags B and C, A is added, C is removed and B
                // is left alone. However many tags differ, this counts as one change.
                std::set<juce::Uuid> toAdd, toRemove;
                std::set_difference (libraryTags.begin(), libraryTags.end(), copyTags.begin(), copyTags.end(),
                                     std::inserter (toAdd, toAdd.end()));
                std::set_difference (copyTags.begin(), copyTags.end(), libraryTags.begin(), libraryTags.end(),
                                     std::inserter (toRemove, toRemove.end()));
                copy.updateTags (toAdd, toRemove);
                ++changes;
            }

            const auto libraryValues = original.getFastAttributes();

            if (libraryValues != copy.getFastAttributes())
            {
                // The library's values replace the copy's as a whole. This is counted apart from
                // the tags, so one item can add two to the counter.
                copy.setFastAttributes (libraryValues);
                ++changes;
            }
        }
        else if (isUserContent (copy))
        {
            // Only queued: the relink opens its own transaction on the collection, which has to
            // wait until the one held here is over.
            queueFingerprintLookup (copy, collectionId);
        }

        // Committed now and then, so that one long collection neither holds the database nor
        // keeps its views waiting for the whole comparison.
        if (changes > rowsPerTransaction)
        {
            // Committed before the announcement, so views that reload because of it can read the
            // changes.
            db.endTransaction();
            db.beginTransaction();
            announceChanges();
        }
    }

    if (changes > 0)
        announceChanges();

    if (total > 0)
        log->log ("total changes made: " + juce::String (total));

    db.endTransaction();
    return true;
}

//==============================================================================
void SvCollections::run()
{
    // Whatever this thread read leaves with it, in the main library and in the store's table.
    const ConnectionRetirer libraryConnection (library.getDb());
    const ConnectionRetirer storeConnection (*database);

    // Done once for each start of the thread, before any queued work is looked at.
    if (!threadShouldExit())
        imageLibrary->downloadMissingImages (api);

    while (!threadShouldExit())
    {
        // Lookups go first: the queue of tag updates is not even read while some are waiting. The
        // two locks are taken one after the other, never together.
        bool lookupsWaiting = false;

        {
            const juce::ScopedLock sl (pendingLock);
            lookupsWaiting = !pendingLookups.empty();
        }

        std::optional<juce::Uuid> tagUpdate;

        if (!lookupsWaiting)
        {
            const juce::ScopedLock sl (tagUpdateLock);

            if (!tagUpdates.empty())
            {
                log->log ("Collections needing update contains " + juce::String ((int)tagUpdates.size()) +
                          " items.");
                // Copied, not taken out: the id leaves the queue only after the task has finished.
                tagUpdate = tagUpdates.front();
            }
        }

        if (lookupsWaiting)
        {
            // Work resets the idle wait. The following idle rounds wait 1500 ms, 2500 ms and so
            // on, up to 20000.
            waitIntervalMs = 500;
            processFingerprintLookups();
        }
        else if (tagUpdate.has_value())
        {
            waitIntervalMs = 500;

            // Interrupted by a stop, the collection stays queued for the next run.
            if (collectionTagUpdateTask (*tagUpdate))
            {
                const juce::ScopedLock sl (tagUpdateLock);
                // Removed by value, not from the front: the lock was free during the task, so the
                // queue may have changed. Duplicates of the id go with it.
                tagUpdates.erase (std::remove (tagUpdates.begin(), tagUpdates.end(), *tagUpdate),
                                  tagUpdates.end());
            }
        }
        else
        {
            // Idle: look less often the longer nothing comes, until an open or a lookup wakes us.
            waitIntervalMs = juce::jmin (waitIntervalMs + 1000, 20000);
            wait (waitIntervalMs);
        }
    }
}
