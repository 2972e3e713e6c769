#pragma once

#include <api/sv_collection_row.h>
#include <database/cloud_item.h>
#include <database/sv_undoable_action.h>

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <optional>
#include <vector>

class ServerQueue;
class SvCollections;

//==============================================================================
/**
    The user's changes of collections as undoable edits. Each one changes the collections store at
    once and queues the matching server action, so that the web service follows the change; its
    undo changes the store back and queues the opposite action, so that the service follows the
    undo too. The action is in "server_queue.db" before the edit returns
    (ServerQueue::addActionAndStore()): a process killed at any moment after still tells the
    service at its next start.

    The store and the queue are referenced, not owned: both must outlive every edit, which in
    practice means the undo manager must be cleared before either goes.

    juce::UndoManager is not thread-safe, so every edit enters the application's undo manager on
    the message thread, where its redo also runs. None of the edits waits on the network: a follow
    carries the row the caller fetched beforehand (SvCollections::fetchCollectionToFollow(), on a
    pool thread). An item edit may be performed on a worker and handed to the undo manager
    afterwards without being performed again (SvItemsBackgroundOperationManager::performUndoableEdit()).
*/
namespace SvCollectionEdits
{
/** The file a queued update uploads as the row's cover: the cache file of its imageUrl when that
    is a cache name of the collection image library, else the empty text (nothing to upload).
    The text of imageUrl comes from the database and the web service, so it never names any
    other file.
*/
juce::String imageFileToUpload (SvCollections& store, const SvCollectionRow& row);
} // namespace SvCollectionEdits

//==============================================================================
/**
    Replaces a collection's row (name, description, tags, cover, privacy, position, ...).

    Each perform() and undo() writes the row it applies with the stored version plus one, so that
    the service takes it as newer, and queues an update carrying the service's copy of the row
    (SvCollections::tagsToKeywords()) and its cover file. Message thread.
*/
class UndoableUpdateCollection : public juce::UndoableAction
{
public:
    /** @param newRow   the row to write; its id names the collection, its version is replaced */
    UndoableUpdateCollection (const SvCollectionRow& newRow, SvCollections& store, ServerQueue& queue);
    ~UndoableUpdateCollection() override;

    /** Keeps the stored row for the undo and writes the new one. False, with nothing queued,
        when the collection has no row or the write failed.
    */
    bool perform() override;

    /** Writes the row kept by perform() back. False, with nothing queued, when perform() kept
        none, the collection has no row any more or the write failed.
    */
    bool undo() override;

private:
    SvCollectionRow row;
    std::optional<SvCollectionRow> previousRow; // held from perform() to undo()
    SvCollections& collections;
    ServerQueue& serverQueue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoableUpdateCollection)
};

//==============================================================================
/**
    Creates or deletes one of the user's collections.

    A deletion is the store's soft delete: the row stays, marked deleted, so that undoing it
    brings the very row back and tells the service with an update (the service still knows the
    collection), never with a second creation. Message thread.
*/
class UndoableAddRemoveCollection : public juce::UndoableAction
{
public:
    /** @param add            true creates the collection, false deletes it
        @param collectionId   the collection; for a creation, the uuid the new row gets
    */
    UndoableAddRemoveCollection (bool add, const juce::Uuid& collectionId, SvCollections& store,
                                 ServerQueue& queue);
    ~UndoableAddRemoveCollection() override;

    /** Creates or deletes (see add), queuing the creation or the deletion. A creation whose row
        is already there, deleted (its redo after an undo), brings that row back as undoing a
        deletion does. False, with nothing queued, when the row cannot be read afterwards, or a
        creation finds a collection of that uuid that is not deleted.
    */
    bool perform() override;

    /** The opposite of perform(): a deletion, or bringing the deleted row back with its version
        raised and queuing an update. A row purged meanwhile is made again from the copy kept at
        the deletion. False, with nothing queued, when the row cannot be written or read.
    */
    bool undo() override;

private:
    bool create();
    bool remove();
    bool restore();

    const bool adding;
    const juce::Uuid id;
    SvCollections& collections;
    ServerQueue& serverQueue;
    std::optional<SvCollectionRow> savedRow; // from a deletion until a restore finds the row

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoableAddRemoveCollection)
};

//==============================================================================
/**
    Follows or stops following another user's collection.

    Following stores a row the caller fetched from the service beforehand, off the message thread
    (SvCollections::fetchCollectionToFollow()), so that neither perform() nor a redo waits on the
    network; the stored copy asks for a forced refresh, so the next synchronisation replaces it.
    Stopping removes the local row, keeping it for a later follow (the undo or redo), and is
    queued even when the store no longer holds the collection, so the service stops too. Both
    directions always answer true. Message thread.
*/
class UndoableFollowUnfollowCollection : public juce::UndoableAction
{
public:
    /** An edit whose perform() follows the collection of the fetched row. */
    static std::unique_ptr<UndoableFollowUnfollowCollection>
    follow (const SvCollectionRow& fetchedRow, SvCollections& store, ServerQueue& queue);

    /** An edit whose perform() stops following the collection. */
    static std::unique_ptr<UndoableFollowUnfollowCollection>
    unfollow (const juce::Uuid& collectionId, SvCollections& store, ServerQueue& queue);

    ~UndoableFollowUnfollowCollection() override;

    /** Follows or stops following (see follow() and unfollow()). True. */
    bool perform() override;

    /** The opposite of perform(). True. */
    bool undo() override;

private:
    UndoableFollowUnfollowCollection (bool follow, const juce::Uuid& collectionId,
                                      std::optional<SvCollectionRow> row, SvCollections& store,
                                      ServerQueue& queue);

    void startFollowing();
    void stopFollowing();

    const bool following;
    const juce::Uuid id;
    std::optional<SvCollectionRow> rowToFollow; // the fetched row, or the one last removed
    SvCollections& collections;
    ServerQueue& serverQueue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoableFollowUnfollowCollection)
};

//==============================================================================
/**
    Adds items to one of the user's collections or takes them out of it.

    The items are copied into the collection's own database (through a lease) in one transaction,
    each added copy with "added_to_collection_at" set to the time of the addition. Only the items
    that are not the user's own files (flag USER_CONTENT clear) are queued for the service, in one
    action: the user's files stay on this computer. Undoing does the opposite and then has the
    store announce the collection as changed about a second later.

    perform() runs on the calling thread: the message thread, or the worker of an operation over
    items, which hands the performed edit to the undo manager (see the namespace comment); the
    undo on the undo thread. The size of a collection is the caller's to limit.
*/
class UndoableAddRemoveCollectionItems : public SvUndoableAction
{
public:
    /** Takes the items' records as they stand (reading the library on the calling thread).
        @param add   nonzero adds the items, zero removes them
    */
    UndoableAddRemoveCollectionItems (const std::vector<CloudItem>& items, int add, SvCollections& store,
                                      ServerQueue& queue, const juce::Uuid& collectionId);

    /** The same for ready records, such as the web service's records of items this computer does
        not hold.
    */
    UndoableAddRemoveCollectionItems (std::vector<CloudItemData> items, int add, SvCollections& store,
                                      ServerQueue& queue, const juce::Uuid& collectionId);

    ~UndoableAddRemoveCollectionItems() override;

    /** Adds or removes the items (see add). True, also when the collection has no database (an
        unknown or deleted collection): that is logged as the error "Could not open collection"
        and nothing is changed or queued.
    */
    bool perform() override;

    /** The opposite of perform(), then the announcement of the collection. True. */
    bool undoOnUndoThread() override;

private:
    void apply (bool add);

    const std::vector<CloudItemData> records;
    const bool adding;
    SvCollections& collections;
    ServerQueue& serverQueue;
    const juce::Uuid id;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoableAddRemoveCollectionItems)
};
