#pragma once

#include "server_queue.h"

#include <database/cloud_item.h>
#include <database/sv_undoable_action.h>

#include <vector>

//==============================================================================
/**
    An edit's hold on an item that outlives the item's row being made anew.

    Undoing a folder's creation deletes the folder and redoing it makes a new one with a new uuid,
    while the edits recorded after the creation still hold the old folder. Each perform() first
    calls resolveAndRecord(): an item whose row has gone since is found again by the names of its
    folders, down from the nearest one that is still there, as they were at the last perform();
    then the place is recorded afresh for the next redo.
*/
class RefindableCloudItem
{
public:
    explicit RefindableCloudItem (CloudItem itemToHold);

    /** The item as found by the last resolveAndRecord(), or as given. */
    const CloudItem& get() const noexcept { return item; }

    /** Finds the item again when its row has gone (keeping the old handle when nothing is found,
        so that the edit is refused), then records where it hangs now. Returns get().
    */
    const CloudItem& resolveAndRecord();

private:
    struct Step
    {
        juce::Uuid uuid;
        juce::String name;
    };

    CloudItem item;
    std::vector<Step> place; // the item first, the root last

    JUCE_DECLARE_NON_COPYABLE (RefindableCloudItem)
};

//==============================================================================
/**
    Hides or shows one item in the library: flag HIDDEN, mirrored in the attribute "hide" ("1"
    while hidden, absent otherwise).

    The hidden state belongs to this machine: no server action is queued, also for an item on the
    server. The queue is taken only so that every item edit is built the same way.

    perform() on the thread that calls juce::UndoManager::perform(); the undo on the undo thread.
*/
class UndoableSetHidden : public SvUndoableAction
{
public:
    /** @param queue    the sync queue; not used (see the class comment) */
    UndoableSetHidden (CloudItem itemToChange, bool shouldBeHidden, ServerQueue* queue);

    /** Records the item's hidden state and applies the new one. True when the item already had
        it or the new state was written; false when a write failed (the flag is then put back),
        so that no edit is recorded that never happened. An empty item is left alone (true).
    */
    bool perform() override;

    /** Applies the state recorded by perform(); false when a write failed. */
    bool undoOnUndoThread() override;

private:
    bool apply (bool hidden);

    RefindableCloudItem item;
    const bool newHidden;
    bool oldHidden = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoableSetHidden)
};

//==============================================================================
/**
    Sets one named attribute of an item, or removes it when the value is empty, and for an item
    on the server (flag SYNCED) queues a ServerQueueActionSetAttribute that sends the same change
    to the service.

    perform() on the thread that calls juce::UndoManager::perform(); the undo on the undo thread,
    which queues the action carrying the old value from there.
*/
class UndoableSetAttribute : public SvUndoableAction
{
public:
    /** @param queue    the sync queue; null queues nothing (an item of a library without one) */
    UndoableSetAttribute (CloudItem itemToChange, const juce::Identifier& attributeName,
                          const juce::String& value, ServerQueue* queue);

    /** Records the current value (empty when there is none), writes the new one and queues its
        server action. False, with nothing queued, when the write failed.
    */
    bool perform() override;

    /** Writes the recorded value back and queues its server action; false, with nothing queued,
        when the write failed. The action joins the store batch open on the undoing thread.
    */
    bool undoOnUndoThread() override;

    void undoStarting() override;

private:
    bool apply (const juce::String& value);

    RefindableCloudItem item;
    const juce::Identifier name;
    const juce::String newValue;
    juce::String oldValue;
    ServerQueue* const serverQueue;
    ServerQueue::ScopedStoreBatch* undoingThreadBatch = nullptr; // noted as each undo starts

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoableSetAttribute)
};

//==============================================================================
/**
    Makes a new folder in the user's cloud storage: the directory on disk (an existing one is used
    as it is), the folder's row, and, when a queue is given, its creation on the service.

    The undo removes the row and, for a folder that reached the service, queues its removal; the
    directory stays on disk, where the user may have put things of their own. A redo makes a new
    folder item with a new uuid; the edits recorded after this one find it by its place (see
    RefindableCloudItem).

    perform() on the thread that calls juce::UndoManager::perform(); the undo on the undo thread.
*/
class UndoableCreateCloudStorageFolder : public SvUndoableAction
{
public:
    /** @param queue     the sync queue; null makes a folder that stays on this machine
        @param database  the library the folder is made in; null refuses every perform()
    */
    UndoableCreateCloudStorageFolder (CloudItem parentFolder, const juce::String& folderName,
                                      ServerQueue* queue, LocalSampleDatabase* database);

    /** Makes the directory and the folder item and queues its creation. False, with nothing
        made, when the name is not one plain file name (empty, ".", "..", containing "/"), the
        parent is not a valid folder with a place on disk, the parent already holds an item of
        that name, a file (not a directory) lies where the folder would go, or the directory
        cannot be made.
    */
    bool perform() override;

    /** Deletes the folder's rows and, when it was on the service, queues its removal there.
        False, with nothing changed, while the folder holds items added since it was made: they
        would be left without a parent. Nothing to do (true) when the folder is already gone.
    */
    bool undoOnUndoThread() override;

private:
    RefindableCloudItem parentFolder;
    const juce::String name;
    ServerQueue* const serverQueue;
    LocalSampleDatabase* const localDatabase;
    CloudItem createdFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoableCreateCloudStorageFolder)
};

//==============================================================================
/**
    Moves an item, its file or folder on disk with it, into another folder (CloudItem::moveTo())
    and, for an item on the service, queues the new parent there.

    The old parent is taken at each perform(), so a redo after an undo records it afresh.
    perform() on the thread that calls juce::UndoManager::perform(); the undo on the undo thread,
    which queues its server action from there.
*/
class UndoableMoveCloudItem : public SvUndoableAction
{
public:
    /** @param queue    the sync queue; null queues nothing */
    UndoableMoveCloudItem (CloudItem itemToMove, CloudItem newParentFolder, ServerQueue* queue);

    /** Moves the item and queues the change. False, with nothing changed or queued, whenever
        CloudItem::moveTo() refuses: an invalid item or folder, a folder into itself or one of its
        own folders, the root (which has no place on disk), or something else already lying where
        the item would go. Also false for an item on disk directly below the root, which the undo
        could not move back there.
    */
    bool perform() override;

    /** Moves the item back to the recorded parent and queues the change; false, with nothing
        changed or queued, when that move is refused (for example the old folder is gone).
    */
    bool undoOnUndoThread() override;

private:
    bool moveAndQueue (const CloudItem& target) const;

    RefindableCloudItem item, newParent;
    ServerQueue* const serverQueue;
    CloudItem oldParent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoableMoveCloudItem)
};

//==============================================================================
/**
    Renames an item, its file or folder on disk with it (CloudItem::rename()), and for an item on
    the service queues the new name there.

    The old name is taken at each perform(), so a redo after an undo records it afresh.
    perform() on the thread that calls juce::UndoManager::perform(); the undo on the undo thread,
    which queues its server action from there.
*/
class UndoableRenameCloudItem : public SvUndoableAction
{
public:
    /** @param queue    the sync queue; null queues nothing */
    UndoableRenameCloudItem (CloudItem itemToRename, const juce::String& newName, ServerQueue* queue);

    /** Renames the item and queues the change. False, with nothing changed or queued, when the
        name is not one plain file name (empty, ".", "..", containing "/"), something else already
        has that name, or the item is invalid.
    */
    bool perform() override;

    /** Gives the item its recorded name back and queues the change; false, with nothing changed
        or queued, when that rename is refused.
    */
    bool undoOnUndoThread() override;

private:
    bool renameAndQueue (const juce::String& name) const;

    RefindableCloudItem item;
    const juce::String newName;
    ServerQueue* const serverQueue;
    juce::String oldName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoableRenameCloudItem)
};

//==============================================================================
/**
    Adds one tag to an item or takes it off, and for an item on the server (flag SYNCED, read at
    each perform and undo, so an item that reached the server since is undone there too) queues
    the same change for the service: ServerQueueActionSetTagOnItem or ServerQueueActionRemoveTag,
    stored on the disk before perform() or the undo returns (ServerQueue::addActionAndStore(), so
    a loop applying it to many items stores once inside a ServerQueue::ScopedStoreBatch).

    A step that changes no assignment (the tag is there already, or was never there) answers
    false and queues nothing, so juce::UndoManager drops an edit whose first perform changed
    nothing. perform() on the thread that calls juce::UndoManager::perform(); the undo on the
    undo thread, which queues its server action from there.
*/
class UndoableSetOrRemoveTag : public SvUndoableAction
{
public:
    /** @param queue        the sync queue; null queues nothing (a library without one)
        @param itemToTag    the item whose tags change
        @param tag          the tag to add or remove
        @param shouldSet    true adds the tag, false removes it
    */
    UndoableSetOrRemoveTag (ServerQueue* queue, CloudItem itemToTag, const juce::Uuid& tag, bool shouldSet);

    /** Adds (or removes) the tag and queues the change for a synced item. False, with nothing
        queued, when no assignment changed, the write failed or the item is no longer valid.
    */
    bool perform() override;

    /** The reverse change, queued like perform()'s; false, with nothing queued, when no
        assignment changed. Inside a store batch of the undoing thread (the undo of a paste onto
        many items) the action joins that batch, stored when it is.
    */
    bool undoOnUndoThread() override;

    void undoStarting() override;

private:
    bool apply (bool set);

    ServerQueue* const serverQueue;
    RefindableCloudItem item;
    const juce::Uuid tagUuid;
    const bool setTag;
    ServerQueue::ScopedStoreBatch* undoingThreadBatch = nullptr; // noted as each undo starts

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoableSetOrRemoveTag)
};
