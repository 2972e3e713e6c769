/*
 * Carries out the changes a user makes to collections: adding and removing items, favourites,
 * creating, deleting, following, sharing, editing and covers. Lists of CloudItem run through a
 * background operation that fills a locked batch, which flushBatch turns into undoable edits;
 * CloudItemLite entries go to a pool job that resolves them first. Both routes report through
 * notifyItemsChanged, which may start a new cover and remembers the collection for the next quick
 * addition. The pool jobs share one shape: run() works on copies, then finished() gets the owner
 * back to apply or report the result. Changes to a collection's row are grouped into named undo
 * steps, and pointers in the service context may be null, so they are tested before use.
 */
#include "sv_collections_utils.h"

#include "sv_cover_images.h"
#include "sv_edit_collection_dialog.h"

#include <api/sv_api.h>
#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/sv_items_background_operation.h>
#include <collections/sv_collections.h>
#include <collections/sv_undoable_collection_edits.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_message_manager.h>
#include <foundation/sv_notify.h>
#include <ui/sv_app_status.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

namespace
{
/** The walk of a background addition: the caller's own flag, and every item counts as the
    user's, since a collection may hold anything the browser shows.
*/
constexpr int addRemoveOperationFlags =
    SvItemsBackgroundOperation::callerFlag | SvItemsBackgroundOperation::skipOwnershipTest;

// Shared by the error log and the status bar, so both quote the same limit as canAddItems
// enforces.
juce::String limitMessage()
{
    return "Cannot add more than " + juce::String (SvCollectionsUtils::maxItemsPerCollection) +
           " items to a collection";
}

void logError (const juce::String& message)
{
    SV_LOG_EVENT ({}, Criticality::error, message).post();
}

/** The items a collection's database holds: its rows less its own root, which is no item. */
juce::int64 countItems (LocalSampleDatabase* database)
{
    // A collection without a database counts as empty, so canAddItems by itself doesn't refuse it;
    // callers that must refuse a missing database test for it separately.
    if (database == nullptr)
        return 0;

    // The root is subtracted when its row is found, not blindly: 11 rows with a root give 10
    // items, while a database that has no root row yet and holds 0 rows gives 0 rather than -1.
    const auto rows = database->getItemCount();
    return CloudItem::forUuid (*database, SpecialUuids::rootItem).isValid() ? rows - 1 : rows;
}

/** A record from the web service that names an item the collection can hold. */
bool isUsableRecord (const CloudItemData& record)
{
    // A directory may stand without a parent, but any other item needs one. So a named file record
    // with a null parent is turned down, and the entry it came from counts as failed.
    return !record.uuid.isNull() && record.name.isNotEmpty() &&
           (record.isDirectory || !record.parentUuid.isNull());
}
} // namespace

const juce::Identifier SvCollectionsUtils::lastCollectionOption =
    SettingsKeys::last_collection_item_was_added_to;

//==============================================================================
/** Makes the automatic cover on a pool thread and stores it in the row on the message thread. */
class SvCollectionsUtils::AutoGenerateCoverImageJob : public SvThreadPool::Job<SvCollectionsUtils>
{
public:
    // The constructor dereferences the thread pool, so the caller must have checked it first, as
    // canStartJobs() does. The same holds for the other jobs here.
    AutoGenerateCoverImageJob (SvCollectionsUtils& utils, const juce::Uuid& collectionToCover)
        : Job (*utils.services.threadPool, &utils, "cover-image-job"), services (utils.services),
          collection (collectionToCover)
    {
    }

    JobStatus run() override
    {
        // Kept in a member rather than applied here, because the row is changed through the undo
        // manager, which belongs to the message thread's side of the job in finished().
        imageName = makeAutomaticCollectionCover (services, collection);
        return jobHasFinished;
    }

    void finished (SvCollectionsUtils& utils) override
    {
        // Nothing made (a missing pack cover, say): the collection keeps the cover it has.
        if (imageName.isNotEmpty())
            utils.applyGeneratedCover (collection, imageName);
    }

private:
    // A copy of the context, taken when the job is built, so run() never has to read the owner's
    // members from the pool thread. The services it points to are still shared.
    const SystemContext services;
    const juce::Uuid collection;
    juce::String imageName;
};

//==============================================================================
/** Asks the web service for the collection's sharing link and puts it on the clipboard. */
class SvCollectionsUtils::GetSharingUrlJob : public SvThreadPool::Job<SvCollectionsUtils>
{
public:
    GetSharingUrlJob (SvCollectionsUtils& utils, const juce::Uuid& collectionToShare)
        : Job (*utils.services.threadPool, &utils, "get collection sharing URL job"),
          services (utils.services), collection (collectionToShare)
    {
    }

    JobStatus run() override
    {
        // With no API client, or a call that fills in nothing, the link stays empty; finished()
        // takes the empty text as the sign of failure, so the outcome of the call isn't needed
        // here.
        if (services.apiClient != nullptr)
            services.apiClient->shareCollection (collection, link);

        return jobHasFinished;
    }

    void finished (SvCollectionsUtils&) override
    {
        // Copying an empty text would wipe what the user had on the clipboard.
        if (link.isEmpty())
        {
            SV_LOG_EVENT ({}, Criticality::warning, "No sharing link came for the collection")
                .withUuid (collection)
                .post();
            return;
        }

        juce::SystemClipboard::copyTextToClipboard (link);
    }

private:
    const SystemContext services;
    const juce::Uuid collection;
    juce::String link;
};

//==============================================================================
/**
    Resolves item entries (the library's item, else the web service's record) and adds them to
    the collection, all on a pool thread; the additions, already performed, enter the undo
    history on the message thread, where the result is reported.
*/
class SvCollectionsUtils::AddItemEntriesJob : public SvThreadPool::Job<SvCollectionsUtils>
{
public:
    // Copies the row and the entries, since the caller's own may be gone by the time the pool runs
    // the job. The row is therefore a snapshot: its name and flags are those at the time of the
    // request.
    AddItemEntriesJob (SvCollectionsUtils& utils, const SvCollectionRow& rowToAddTo,
                       const std::vector<CloudItemLite>& entriesToAdd)
        : Job (*utils.services.threadPool, &utils, "adding cloud item lite to collection"),
          services (utils.services), row (rowToAddTo), entries (entriesToAdd)
    {
    }

    JobStatus run() override
    {
        std::vector<CloudItem> localItems;
        std::vector<CloudItemData> fetchedRecords;

        for (const auto& entry : entries)
        {
            // The local library is asked first, which spares a web request for items it already
            // knows and lets them be added as full items. An entry with a null id skips both
            // lookups and ends as failed.
            if (!entry.uuid.isNull() && services.localDatabase != nullptr)
            {
                if (auto item = CloudItem::forUuid (*services.localDatabase, entry.uuid); item.isValid())
                {
                    localItems.push_back (std::move (item));
                    continue;
                }
            }

            // Declared inside the loop so that each entry starts with a blank record, and nothing
            // from an earlier reply can pass the usability test.
            CloudItemData record;

            // The order of the conditions matters: the record is judged only after the call
            // reported success, because before that it holds nothing meaningful.
            if (!entry.uuid.isNull() && services.apiClient != nullptr &&
                services.apiClient->getCloudItem (entry.uuid.toDashedString(), &record) ==
                    ServerOutcome::success &&
                isUsableRecord (record))
            {
                fetchedRecords.push_back (std::move (record));
                continue;
            }

            // One failure doesn't stop the rest. With three entries, one found locally, one
            // fetched and one unknown to both, two are taken and finished() also logs that
            // something could not be added.
            someFailed = true;
        }

        // The count and the name must be taken before the edits are built below, because the
        // fetched records are moved into their edit and are no longer readable afterwards. A
        // fetched record's name is preferred over a local one, whatever the order of the entries.
        numTaken = (int)(localItems.size() + fetchedRecords.size());
        firstName = !fetchedRecords.empty()
                        ? fetchedRecords.front().name
                        : (!localItems.empty() ? localItems.front().getName() : juce::String());

        if (numTaken == 0 || services.collections == nullptr || services.serverQueue == nullptr)
            return jobHasFinished;

        // The lease is held until run() returns, so it spans the limit check and both edits. The
        // flag beside it is local, since this job makes just one check.
        SvCollections::CollectionDatabaseLease lease (*services.collections, row.id);
        std::atomic<bool> limitWarningLogged{false};

        if (lease.getDatabase() == nullptr)
        {
            noDatabase = true;
            return jobHasFinished;
        }

        // Both kinds are checked as one sum, so the job adds all resolved entries or none. With
        // room for 5, 3 local and 4 fetched items make 7 and the whole request is refused, rather
        // than the first 3 going in.
        if (!canAddItems (lease.getDatabase(), numTaken, true, limitWarningLogged))
        {
            refusedByLimit = true;
            return jobHasFinished;
        }

        auto& store = *services.collections;
        auto& queue = *services.serverQueue;

        // Local items and fetched records are of different types, so each kind gets its own edit;
        // an empty kind gets none. The two share one batch and are handed over together under one
        // name. The 1 asks for an addition, as in flushBatch.
        if (!localItems.empty())
            performed.perform (
                std::make_unique<UndoableAddRemoveCollectionItems> (localItems, 1, store, queue, row.id));

        if (!fetchedRecords.empty())
            performed.perform (std::make_unique<UndoableAddRemoveCollectionItems> (std::move (fetchedRecords),
                                                                                   1, store, queue, row.id));

        return jobHasFinished;
    }

    void finished (SvCollectionsUtils& utils) override
    {
        // Comes ahead of the early returns but is harmless to them: on the paths where run() gave
        // up, no edit was performed and the batch is empty.
        if (utils.editHandOver != nullptr)
            utils.editHandOver->handOver (performed, "Add to Collection");

        if (numTaken == 0)
        {
            logError ("Error while adding items to collection. Are you offline?");
            return;
        }

        // A collection without its database (gone, damaged) took nothing.
        if (noDatabase)
        {
            logError ("Could not open collection");
            return;
        }

        // Doesn't return, unlike its neighbours: the entries that could be resolved still have a
        // result to report below.
        if (someFailed)
            logError ("Could not add one or more items to collection");

        // Nothing was added: saying "were added to" would report a failure as a success.
        if (refusedByLimit)
        {
            utils.showStatusText (limitMessage());
            return;
        }

        utils.notifyItemsChanged (numTaken, firstName, row, true);
    }

private:
    // Const copies that run() reads on the pool thread; they don't change after construction, so
    // they need no lock.
    const SystemContext services;
    const SvCollectionRow row;
    const std::vector<CloudItemLite> entries;

    // Written by run(), read by finished() once run() has returned.
    PerformedEditHandOver::Batch performed;
    int numTaken = 0;
    juce::String firstName;
    bool someFailed = false, refusedByLimit = false, noDatabase = false;
};

//==============================================================================
/**
    Follows or stops following a collection: the service's copy of a collection to follow is
    fetched on a pool thread; the edit, which carries that row, is performed through the undo
    manager on the message thread.
*/
class SvCollectionsUtils::FollowCollectionJob : public SvThreadPool::Job<SvCollectionsUtils>
{
public:
    FollowCollectionJob (SvCollectionsUtils& utils, const juce::Uuid& collectionToFollow, bool shouldFollow)
        : Job (*utils.services.threadPool, &utils, "UndoableFollowUnfollowCollection"),
          services (utils.services), collection (collectionToFollow), follow (shouldFollow)
    {
    }

    JobStatus run() override
    {
        // Only following needs the service's row. Unfollowing works from the id alone, so that job
        // passes through the pool with nothing to do and acts in finished().
        if (follow && services.apiClient != nullptr)
            fetchedRow = SvCollections::fetchCollectionToFollow (*services.apiClient, collection);

        return jobHasFinished;
    }

    void finished (SvCollectionsUtils& utils) override
    {
        if (services.collections == nullptr || services.serverQueue == nullptr)
            return;

        if (!follow)
        {
            utils.performAsNewStep (UndoableFollowUnfollowCollection::unfollow (
                                        collection, *services.collections, *services.serverQueue),
                                    "Unfollow Collection");
            return;
        }

        // Without the service's row there is nothing to build the edit from, so the undo history
        // isn't touched and no empty step is left behind.
        if (!fetchedRow.has_value())
        {
            SV_LOG_EVENT ({}, Criticality::warning, "Could not fetch the collection to follow")
                .withUuid (collection)
                .post();
            return;
        }

        utils.performAsNewStep (UndoableFollowUnfollowCollection::follow (*fetchedRow, *services.collections,
                                                                          *services.serverQueue),
                                "Follow Collection");
    }

private:
    const SystemContext services;
    const juce::Uuid collection;
    const bool follow;
    // Empty when the fetch failed, when there was no API client, and for every unfollow;
    // finished() must therefore deal with unfollowing before it tests this.
    std::optional<SvCollectionRow> fetchedRow;
};

//==============================================================================
SvCollectionsUtils::SvCollectionsUtils (const SystemContext& servicesToUse,
                                        SelectionSource selectionSourceToUse)
    : services (servicesToUse), selectionSource (std::move (selectionSourceToUse))
{
    // Done before anything copies the context, so that the jobs and the edit dialog, which receive
    // copies, can find their way back to this object. The caller's own context isn't changed.
    services.collectionsUtils = this;

    if (services.undoManager != nullptr)
        editHandOver = std::make_unique<PerformedEditHandOver> (*services.undoManager);

    if (services.appStatus != nullptr)
        statusMessage = std::make_unique<AppStatusBarComponent> (*services.appStatus);
}

SvCollectionsUtils::~SvCollectionsUtils()
{
    // Stopped first, so that no callback can arrive while the members it uses are being destroyed.
    stopTimer();

    // Nothing it saves could reach this object any more.
    if (editDialog != nullptr)
        delete editDialog.getComponent();
}

//==============================================================================
bool SvCollectionsUtils::canAddItems (LocalSampleDatabase* collectionDatabase, int count, bool check,
                                      std::atomic<bool>& limitWarningLogged)
{
    // Removals pass check as false and are never refused, even from a full collection. For
    // additions the limit itself is allowed: a collection 2 short of it accepts 2 more items and
    // refuses 3.
    if (!check || countItems (collectionDatabase) + count <= maxItemsPerCollection)
        return true;

    // exchange() sets the flag and returns its old value in one step, so if several batches of one
    // operation hit the limit, perhaps from different threads, a single one logs the message.
    if (!limitWarningLogged.exchange (true))
        logError (limitMessage());

    return false;
}

// Static in effect: it works from its arguments alone, so a worker can call it after the
// SvCollectionsUtils object has gone. It runs when a batch overfills and once more at the end for
// the remainder.
void SvCollectionsUtils::flushBatch (PendingBatch& batch, const SvCollectionRow& row, bool add,
                                     const SystemContext& services)
{
    std::vector<CloudItem> items;

    {
        // Swapping empties the batch while the lock is held, so two flushes can't take the same
        // items. The lock is released before the database work below, so perItem isn't held up
        // adding to the next batch.
        const juce::ScopedLock sl (batch.lock);
        items.swap (batch.items);
    }

    // The final flush often finds nothing left, for instance when the last item had just filled a
    // batch; returning here avoids an empty edit.
    if (items.empty() || services.collections == nullptr || services.serverQueue == nullptr ||
        services.itemOperations == nullptr)
        return;

    SvCollections::CollectionDatabaseLease lease (*services.collections, row.id);

    // The limit is tested again for each batch, now against what the collection holds at this
    // moment, since earlier batches or other edits may have filled it after the check in
    // addOrRemoveItems. A refused batch is dropped whole; its items have already left the pending
    // list.
    if (canAddItems (lease.getDatabase(), (int)items.size(), add, batch.limitWarningLogged))
        services.itemOperations->performUndoableEdit (std::make_unique<UndoableAddRemoveCollectionItems> (
            items, add ? 1 : 0, *services.collections, *services.serverQueue, row.id));
}

// Checks what can be refused at once on the message thread, then leaves the work to a background
// operation. The ownership test covers removals as well as additions. All three callbacks share
// the one batch through a shared pointer, which keeps it alive until the last of them is released.
void SvCollectionsUtils::addOrRemoveItems (const std::vector<CloudItem>& items,
                                           const SvCollectionRow& collection, bool add)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!collection.owned)
    {
        logError ("cannot add items to a collection that belongs to someone else");
        return;
    }

    if (services.collections == nullptr || services.itemOperations == nullptr)
        return;

    // Each operation collects into a batch of its own: a call made while another operation
    // still runs (and is then refused) must not empty that operation's batch. The flag of the
    // limit's message starts clear with it.
    const auto pendingBatch = std::make_shared<PendingBatch>();

    {
        // The inner scope gives the lease back before the operation starts; flushBatch takes a
        // lease of its own for every batch.
        SvCollections::CollectionDatabaseLease lease (*services.collections, collection.id);

        // Without its database (gone, damaged) the collection takes nothing: no change to report.
        if (lease.getDatabase() == nullptr)
        {
            logError ("Could not open collection");
            return;
        }

        if (!canAddItems (lease.getDatabase(), (int)items.size(), add, pendingBatch->limitWarningLogged))
            return;
    }

    SvItemsBackgroundOperation::Callbacks callbacks;

    // The worker holds the batch and the services, never this object, which may go first.
    callbacks.perItem = [batch = pendingBatch, collection, add, context = services] (CloudItem* item)
    {
        bool full = false;

        {
            // The item is copied, as the batch outlives this call. The test is for more than
            // maxPendingItems, so the flush comes with the first item beyond that number, and it
            // happens after the lock is released because flushBatch takes the lock itself.
            const juce::ScopedLock sl (batch->lock);
            batch->items.push_back (*item);
            full = (int)batch->items.size() > maxPendingItems;
        }

        if (full)
            flushBatch (*batch, collection, add, context);
    };

    callbacks.onFinish = [batch = pendingBatch, collection, add, context = services]
    { flushBatch (*batch, collection, add, context); };

    // Taken now, while the list is at hand: the report gives the number of items passed in and the
    // name of the first. An empty list still starts the operation, but the count of 0 keeps
    // onComplete from reporting anything.
    const auto count = (int)items.size();
    const auto firstName = items.empty() ? juce::String() : items.front().getName();

    // Unlike the worker's callbacks, this one needs the object itself, for its status text and
    // cover job, so it holds a weak reference and does nothing if the object has gone.
    callbacks.onComplete =
        [weakThis = juce::WeakReference<SvCollectionsUtils> (this), count, firstName, collection, add]
    {
        if (weakThis != nullptr && count > 0)
            weakThis->notifyItemsChanged (count, firstName, collection, add);
    };

    services.itemOperations->startOperation (std::move (callbacks), addRemoveOperationFlags, items, -1);
}

void SvCollectionsUtils::addSelectionToCollection (const SvCollectionRow& collection, bool add)
{
    // The source is asked on every call instead of keeping the provider, so the selection is that
    // of the provider current at this moment. A missing source or provider ends the request
    // quietly.
    auto* provider = selectionSource != nullptr ? selectionSource() : nullptr;

    if (provider == nullptr)
        return;

    addOrRemoveItems (provider->getSelectedItems (add ? 1 : 0), collection, add);
}

void SvCollectionsUtils::addCloudItemLiteToCollection (const SvCollectionRow& collection,
                                                       const std::vector<CloudItemLite>& items)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (canStartJobs())
        services.threadPool->addJob (std::make_unique<AddItemEntriesJob> (*this, collection, items));
}

// An empty list means "use what is selected in the browser", not "add nothing". Callers that end
// up with no entries by accident will therefore add the selection.
void SvCollectionsUtils::addEntriesOrSelection (const SvCollectionRow& row,
                                                const std::vector<CloudItemLite>& entries)
{
    if (entries.empty())
        addSelectionToCollection (row, true);
    else
        addCloudItemLiteToCollection (row, entries);
}

void SvCollectionsUtils::addToLastCollection (const std::vector<CloudItemLite>& items)
{
    auto* options = zel::getAppOptions();

    if (options == nullptr || services.collections == nullptr)
        return;

    // Reads back what notifyItemsChanged stored, the id as lower-case text. If it gives a null id
    // there is no last collection to use, and the call ends without a notice.
    const auto id = SvCollections::parseUuid (options->getValue (lastCollectionOption).toString());

    if (id.isNull())
        return;

    const auto row = services.collections->getCollectionRow (id);

    // The setting can outlive its collection, and a deleted one may still have a row, marked as
    // deleted; both cases get the same notice.
    if (!row.has_value() || row->deleted)
    {
        SvNotify::getInstance()->notify (0, SvNotify::kindError, "Cannot add to last collection",
                                         "Collection doesn't exist. Perhaps it was deleted? Add items to "
                                         "another collection then retry.",
                                         SvNotify::defaultWidth);
        return;
    }

    addEntriesOrSelection (*row, items);
}

void SvCollectionsUtils::addToNewCollection (const std::vector<CloudItemLite>& items)
{
    if (services.collections == nullptr)
        return;

    const auto id = createNewCollection();

    // The row is read back from the store because the addition needs more than the id: whether the
    // collection is owned, its name and its cover flags.
    if (const auto row = services.collections->getCollectionRow (id))
        addEntriesOrSelection (*row, items);
}

//==============================================================================
void SvCollectionsUtils::setFavourite (const CloudItem& item, bool add)
{
    if (services.collections == nullptr)
        return;

    const auto favourites = services.collections->getUserFavouritesCollectionId();

    if (favourites.isNull())
        return;

    // A favourite is an ordinary item of the favourites collection, so it goes the same way as any
    // other addition or removal, with the same ownership test, item limit and undo.
    if (const auto row = services.collections->getCollectionRow (favourites))
        addOrRemoveItems ({item}, *row, add);
}

bool SvCollectionsUtils::isInUserFavourites (const juce::Uuid& itemUuid) const
{
    if (services.collections == nullptr || itemUuid.isNull())
        return false;

    // The lease must stay in scope until the lookup is done, since the database pointer comes from
    // it.
    const auto lease = services.collections->openUserFavouritesCollection();
    auto* database = lease.getDatabase();
    return database != nullptr && CloudItem::forUuid (*database, itemUuid).isValid();
}

//==============================================================================
juce::Uuid SvCollectionsUtils::createNewCollection()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (services.collections == nullptr || services.serverQueue == nullptr)
        return juce::Uuid::null();

    auto& store = *services.collections;
    auto& queue = *services.serverQueue;
    // Read before the new collection is added, so that the loop below doesn't push the new one
    // down along with the others.
    const auto others = store.getAllCollectionRows();
    // A default-constructed juce::Uuid is a new random id, not a null one; juce::Uuid::null() is
    // what reports failure above.
    const juce::Uuid id;

    // Opens one step for everything performed below, so a single undo takes back the new
    // collection and all the moves. Using performAsNewStep in the loop would split them. With
    // others at 0, 1 and 2, the moves give 1, 2 and 3.
    beginUndoStep ("New Collection");
    perform (std::make_unique<UndoableAddRemoveCollection> (true, id, store, queue));

    // The new collection goes first; every other one moves down by one, each as its own update,
    // so that the service learns every new position.
    for (auto row : others)
    {
        ++row.position;
        perform (std::make_unique<UndoableUpdateCollection> (row, store, queue));
    }

    // The cover arrives later from its job and enters the history as a step of its own, apart from
    // "New Collection".
    generateCoverImage (id);
    return id;
}

void SvCollectionsUtils::confirmAndDeleteCollection (const juce::Uuid& collection)
{
    // The answer may come after this object has gone or the collection has changed, so the
    // callback holds a weak reference and reads the row again instead of trusting the state at the
    // time of the question.
    SvNotify::getInstance()->askOkCancel (
        0, "Are you sure you'd like to delete this collection? ", {},
        [weakThis = juce::WeakReference<SvCollectionsUtils> (this),
         collection] (SvNotify::ButtonResult result)
        {
            auto* self = weakThis.get();

            if (self == nullptr || result != SvNotify::firstButton || self->services.collections == nullptr ||
                self->services.serverQueue == nullptr)
                return;

            auto& store = *self->services.collections;
            const auto row = store.getCollectionRow (collection);

            // The favourites list stays whatever is asked; one that has gone meanwhile is left.
            if (!row.has_value() || row->deleted || row->userFavouritesList ||
                collection == store.getUserFavouritesCollectionId())
                return;

            self->performAsNewStep (std::make_unique<UndoableAddRemoveCollection> (
                                        false, collection, store, *self->services.serverQueue),
                                    "Delete Collection");
        });
}

void SvCollectionsUtils::setFollowing (const juce::Uuid& collection, bool follow)
{
    if (services.threadPool != nullptr)
        services.threadPool->addJob (std::make_unique<FollowCollectionJob> (*this, collection, follow));
}

void SvCollectionsUtils::toggleShared (const juce::Uuid& collection)
{
    if (services.collections == nullptr || services.serverQueue == nullptr)
        return;

    auto row = services.collections->getCollectionRow (collection);

    if (!row.has_value())
        return;

    // A curated collection stays curated; it is still written, so the service gets its copy.
    if (row->shared == SvCollectionRow::privateVisibility)
        row->shared = SvCollectionRow::publicVisibility;
    else if (row->shared == SvCollectionRow::publicVisibility)
        row->shared = SvCollectionRow::privateVisibility;

    performAsNewStep (
        std::make_unique<UndoableUpdateCollection> (*row, *services.collections, *services.serverQueue),
        "Share Collection");
}

void SvCollectionsUtils::copySharingLink (const juce::Uuid& collection)
{
    if (canStartJobs())
        services.threadPool->addJob (std::make_unique<GetSharingUrlJob> (*this, collection));
}

//==============================================================================
void SvCollectionsUtils::showEditDialog (const juce::Uuid& collection, int mode)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (editDialog != nullptr)
        return;

    // It shows itself and deletes itself when closed; the safe pointer then reads null.
    editDialog = new EditCollectionDialog (services, collection, mode);
}

juce::Component* SvCollectionsUtils::getEditDialog() const noexcept
{
    // Null when no dialog has been opened and again once the last one has closed, so callers
    // shouldn't keep the pointer.
    return editDialog.getComponent();
}

void SvCollectionsUtils::saveCollectionEdits (const juce::Uuid& collection, const juce::String& name,
                                              const juce::String& description,
                                              const juce::Array<juce::Uuid>& tags,
                                              const juce::String& imageName, bool userImage)
{
    if (services.collections == nullptr || services.serverQueue == nullptr)
        return;

    auto row = services.collections->getCollectionRow (collection);

    if (!row.has_value())
        return;

    row->name = name;
    row->description = description;
    row->tags.assign (tags.begin(), tags.end());

    // Must be worked out before the row takes the new flag further down. When it is true, the
    // imageName passed in is ignored.
    const bool userImageRemoved = row->userImage && !userImage;

    if (userImageRemoved)
    {
        // The old picture stays until the new automatic cover replaces it.
        generateCoverImage (collection);
    }
    else if (imageName.isNotEmpty() && imageName != row->imageUrl.get())
    {
        // Reached only for a name that is neither empty nor the current one, so an empty imageName
        // means "keep the picture", not "clear it".
        row->imageUrl.set (imageName);
    }

    row->userImage = userImage;
    performAsNewStep (
        std::make_unique<UndoableUpdateCollection> (*row, *services.collections, *services.serverQueue),
        "Edit Collection");
}

//==============================================================================
void SvCollectionsUtils::generateCoverImage (const juce::Uuid& collection)
{
    if (canStartJobs())
        services.threadPool->addJob (std::make_unique<AutoGenerateCoverImageJob> (*this, collection));
}

void SvCollectionsUtils::applyGeneratedCover (const juce::Uuid& collection, const juce::String& imageName)
{
    if (services.collections == nullptr || services.serverQueue == nullptr)
        return;

    // Reads the row afresh, as it may have been edited or removed while the cover was being made.
    // An unchanged name ends here, which avoids an undo step that changes nothing.
    auto row = services.collections->getCollectionRow (collection);

    if (!row.has_value() || row->imageUrl.get() == imageName)
        return;

    row->imageUrl.set (imageName);
    performAsNewStep (
        std::make_unique<UndoableUpdateCollection> (*row, *services.collections, *services.serverQueue),
        "Collection Cover");
}

//==============================================================================
juce::String SvCollectionsUtils::describeChange (int count, const juce::String& firstName,
                                                 const juce::String& collectionName, bool added)
{
    // One item gives "Kick was added to Drums"; three give "Kick and 2 other items were added to
    // Drums", as the first is named and left out of the number.
    const juce::String verb = added ? "added to " : "removed from ";

    if (count <= 1)
        return firstName + " was " + verb + collectionName;

    return firstName + " and " + juce::String (count - 1) + " other items were " + verb + collectionName;
}

// The common end of both ways of changing items. The cover is remade because the content has
// changed, but the favourites list and collections with a picture chosen by the user are left
// alone.
void SvCollectionsUtils::notifyItemsChanged (int count, const juce::String& firstName,
                                             const SvCollectionRow& collection, bool added)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!collection.userFavouritesList && !collection.userImage)
        generateCoverImage (collection.id);

    if (services.messageManager != nullptr)
        services.messageManager->post<SvCollections::CollectionItemsChanged> (collection.id);

    if (auto* options = zel::getAppOptions())
        options->setValue (lastCollectionOption, collection.id.toString().toLowerCase());

    showStatusText (describeChange (count, firstName, collection.name, added));
}

void SvCollectionsUtils::showStatusText (const juce::String& text)
{
    if (statusMessage != nullptr)
        statusMessage->setText (text);

    startTimer (statusMessageMs);
}

void SvCollectionsUtils::timerCallback()
{
    // The timer keeps running: a later report restarts its wait.
    if (statusMessage != nullptr)
        statusMessage->hide();
}

//==============================================================================
bool SvCollectionsUtils::canStartJobs() const
{
    // A pool that is shutting down is treated like a missing one, so the request is dropped
    // without a message.
    return services.threadPool != nullptr && !services.threadPool->isShutdown;
}

void SvCollectionsUtils::beginUndoStep (const juce::String& name)
{
    if (services.undoManager != nullptr)
        services.undoManager->beginNewTransaction (name);
}

// Performs the action inside the current undo step, so beginUndoStep must come first if it is to
// have a step of its own.
void SvCollectionsUtils::perform (std::unique_ptr<juce::UndoableAction> action)
{
    if (action == nullptr)
        return;

    // juce::UndoManager takes ownership of the raw pointer, hence release(). Without a manager the
    // action is still performed, then destroyed on return, so the change happens but can't be
    // undone.
    if (services.undoManager != nullptr)
        services.undoManager->perform (action.release());
    else
        action->perform();
}

void SvCollectionsUtils::performAsNewStep (std::unique_ptr<juce::UndoableAction> action,
                                           const juce::String& name)
{
    beginUndoStep (name);
    perform (std::move (action));
}
