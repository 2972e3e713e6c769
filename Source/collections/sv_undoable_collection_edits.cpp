#include "sv_undoable_collection_edits.h"

#include "sv_collection_image_library.h"
#include "sv_collections.h"

#include <database/local_sample_database.h>
#include <database/z_sqlite.h>
#include <foundation/sv_log_event.h>
#include <sync/server_queue.h>
#include <sync/server_queue_actions.h>

namespace
{
/** Where the records of these edits come from. */
constexpr const char* editSourceName = "sv_undoable_db_actions";

const juce::Identifier addedToCollectionAtName ("added_to_collection_at");

/** Queues the service's side of an edit that the store has just made: on the disk before the
    edit returns, so that a process killed at any moment after the user saw the edit done still
    tells the service at its next start. Otherwise a kill before the memory queue's next round
    would leave the change only in the store, where the synchronisation's copy of the same
    version (the service numbers a new collection 1, as the first local edit of one does)
    replaces it.
*/
void storeForService (ServerQueue& queue, std::unique_ptr<ServerQueueAction> action)
{
    queue.addActionAndStore (std::move (action));
}

/** Writes the row and queues the service's copy of it with its cover file; false, with nothing
    queued, when the store did not write it.
*/
bool applyCollectionRow (SvCollections& store, ServerQueue& queue, const SvCollectionRow& row)
{
    if (!store.updateCollectionRow (row))
        return false;

    storeForService (queue,
                     std::make_unique<ServerQueueActionUpdateCollection> (
                         store.tagsToKeywords (row), SvCollectionEdits::imageFileToUpload (store, row)));
    return true;
}
} // namespace

//==============================================================================
juce::String SvCollectionEdits::imageFileToUpload (SvCollections& store, const SvCollectionRow& row)
{
    const auto file = store.getImageLibrary().getImageFile (row.imageUrl.get());
    return file == juce::File() ? juce::String() : file.getFullPathName();
}

//==============================================================================
UndoableUpdateCollection::UndoableUpdateCollection (const SvCollectionRow& newRow, SvCollections& store,
                                                    ServerQueue& queue)
    : row (newRow), collections (store), serverQueue (queue)
{
}

UndoableUpdateCollection::~UndoableUpdateCollection() = default;

bool UndoableUpdateCollection::perform()
{
    const auto stored = collections.getCollectionRow (row.id);

    if (!stored.has_value())
        return false;

    previousRow = stored;
    row.versionNumber = stored->versionNumber + 1;

    if (applyCollectionRow (collections, serverQueue, row))
        return true;

    previousRow.reset();
    return false;
}

bool UndoableUpdateCollection::undo()
{
    if (!previousRow.has_value())
        return false;

    const auto stored = collections.getCollectionRow (previousRow->id);

    if (!stored.has_value())
        return false;

    // The stored version has moved on since (this edit's own write, perhaps a synchronisation):
    // the old fields go back as the newest version, or the service would ignore them.
    auto restored = std::move (*previousRow);
    previousRow.reset();
    restored.versionNumber = stored->versionNumber + 1;
    return applyCollectionRow (collections, serverQueue, restored);
}

//==============================================================================
UndoableAddRemoveCollection::UndoableAddRemoveCollection (bool add, const juce::Uuid& collectionId,
                                                          SvCollections& store, ServerQueue& queue)
    : adding (add), id (collectionId), collections (store), serverQueue (queue)
{
}

UndoableAddRemoveCollection::~UndoableAddRemoveCollection() = default;

bool UndoableAddRemoveCollection::perform()
{
    return adding ? create() : remove();
}

bool UndoableAddRemoveCollection::undo()
{
    return adding ? remove() : restore();
}

bool UndoableAddRemoveCollection::create()
{
    if (!collections.createCollection (id))
    {
        // The redo of a creation that was undone finds its own row, soft-deleted: the service
        // has that collection (deleted), so it comes back as an update, like an undone deletion.
        // A row that is not deleted is another collection's.
        const auto existing = collections.getCollectionRow (id);
        return existing.has_value() && existing->deleted && restore();
    }

    const auto created = collections.getCollectionRow (id);

    if (!created.has_value())
        return false;

    storeForService (serverQueue, std::make_unique<ServerQueueActionCreateCollection> (
                                      collections.tagsToKeywords (*created)));
    return true;
}

bool UndoableAddRemoveCollection::remove()
{
    // The store answers false for a row it found deleted already (another computer of the user
    // may have deleted it first); the service is told all the same, as the row says.
    collections.deleteCollection (id);
    const auto deleted = collections.getCollectionRow (id);

    if (!deleted.has_value())
        return false;

    savedRow = deleted;
    storeForService (serverQueue, std::make_unique<ServerQueueActionDeleteCollection> (id));
    return true;
}

bool UndoableAddRemoveCollection::restore()
{
    if (auto stored = collections.getCollectionRow (id))
    {
        stored->deleted = false;
        stored->versionNumber += 1;

        if (!applyCollectionRow (collections, serverQueue, *stored))
            return false;

        savedRow.reset();
        return true;
    }

    // Purged meanwhile (the service's deletion arrived): the row is made again and given the
    // fields it had when it was deleted.
    if (!savedRow.has_value() || !collections.createCollection (id) || !collections.getCollectionRow (id))
        return false;

    auto restored = *savedRow;
    restored.versionNumber += 1;
    restored.deleted = false;
    return applyCollectionRow (collections, serverQueue, restored);
}

//==============================================================================
std::unique_ptr<UndoableFollowUnfollowCollection>
UndoableFollowUnfollowCollection::follow (const SvCollectionRow& fetchedRow, SvCollections& store,
                                          ServerQueue& queue)
{
    return std::unique_ptr<UndoableFollowUnfollowCollection> (
        new UndoableFollowUnfollowCollection (true, fetchedRow.id, fetchedRow, store, queue));
}

std::unique_ptr<UndoableFollowUnfollowCollection>
UndoableFollowUnfollowCollection::unfollow (const juce::Uuid& collectionId, SvCollections& store,
                                            ServerQueue& queue)
{
    return std::unique_ptr<UndoableFollowUnfollowCollection> (
        new UndoableFollowUnfollowCollection (false, collectionId, std::nullopt, store, queue));
}

UndoableFollowUnfollowCollection::UndoableFollowUnfollowCollection (bool follow,
                                                                    const juce::Uuid& collectionId,
                                                                    std::optional<SvCollectionRow> row,
                                                                    SvCollections& store, ServerQueue& queue)
    : following (follow), id (collectionId), rowToFollow (std::move (row)), collections (store),
      serverQueue (queue)
{
}

UndoableFollowUnfollowCollection::~UndoableFollowUnfollowCollection() = default;

bool UndoableFollowUnfollowCollection::perform()
{
    following ? startFollowing() : stopFollowing();
    return true;
}

bool UndoableFollowUnfollowCollection::undo()
{
    following ? stopFollowing() : startFollowing();
    return true;
}

void UndoableFollowUnfollowCollection::startFollowing()
{
    // Without a row (an unfollow of a collection this computer did not hold, undone) only the
    // service learns of it; its next synchronisation brings the row.
    if (rowToFollow.has_value())
        collections.storeFollowedCollection (*rowToFollow);

    storeForService (serverQueue, std::make_unique<ServerQueueActionFollowCollection> (id));
}

void UndoableFollowUnfollowCollection::stopFollowing()
{
    if (auto stored = collections.getCollectionRow (id))
    {
        collections.removeFollowedCollection (*stored); // posts the removal when the row went
        rowToFollow = std::move (stored);
    }

    storeForService (serverQueue, std::make_unique<ServerQueueActionUnfollowCollection> (id));
}

//==============================================================================
namespace
{
std::vector<CloudItemData> itemRecordsOf (const std::vector<CloudItem>& items)
{
    std::vector<CloudItemData> records;
    records.reserve (items.size());

    for (const auto& item : items)
        records.push_back (item.getRowRecord());

    return records;
}
} // namespace

UndoableAddRemoveCollectionItems::UndoableAddRemoveCollectionItems (const std::vector<CloudItem>& items,
                                                                    int add, SvCollections& store,
                                                                    ServerQueue& queue,
                                                                    const juce::Uuid& collectionId)
    : UndoableAddRemoveCollectionItems (itemRecordsOf (items), add, store, queue, collectionId)
{
}

UndoableAddRemoveCollectionItems::UndoableAddRemoveCollectionItems (std::vector<CloudItemData> items, int add,
                                                                    SvCollections& store, ServerQueue& queue,
                                                                    const juce::Uuid& collectionId)
    : records (std::move (items)), adding (add != 0), collections (store), serverQueue (queue),
      id (collectionId)
{
}

UndoableAddRemoveCollectionItems::~UndoableAddRemoveCollectionItems() = default;

bool UndoableAddRemoveCollectionItems::perform()
{
    apply (adding);
    return true;
}

bool UndoableAddRemoveCollectionItems::undoOnUndoThread()
{
    apply (!adding);
    collections.announceCollectionChanged (id);
    return true;
}

void UndoableAddRemoveCollectionItems::apply (bool add)
{
    SvCollections::CollectionDatabaseLease lease (collections, id);
    auto* database = lease.getDatabase();

    if (database == nullptr)
    {
        LogEvent ({}, Criticality::error, "Could not open collection", editSourceName, __LINE__)
            .withUuid (id)
            .post();
        return;
    }

    const auto userContent = (juce::int64)CloudItemFlags::mask (CloudItemFlags::USER_CONTENT);
    std::vector<juce::Uuid> forService;
    {
        ScopedTransaction transaction (database->getDb());

        for (const auto& record : records)
        {
            if (add)
            {
                // Written as a copy from another library: the item keeps its tags and analysis
                // values, and a record that arrived marked deleted is added all the same.
                auto copy = record;
                copy.attributes[addedToCollectionAtName.toString()] = juce::Time::currentTimeMillis();
                database->applyItemRecord (copy, true);
            }
            else if (database->containsItem (record.uuid))
            {
                database->deleteItemData (record.uuid,
                                          CloudItem::forUuid (*database, record.uuid).getRowId());
            }

            if ((record.flags & userContent) == 0)
                forService.push_back (record.uuid);
        }
    }

    // Queued once the collection's own change is committed (see storeForService()).
    if (!forService.empty())
        storeForService (serverQueue,
                         std::make_unique<ServerQueueActionAddRemoveCollectionItems> (id, forService, add));
}
