#pragma once

#include <database/cloud_item.h>
#include <database/sv_undoable_action.h>

#include <vector>

class ServerQueue;

//==============================================================================
/**
    Adds one tag to many items, or takes it off them, as one undoable edit, and sends the change
    of the items on the service (flag SYNCED) as one ServerQueueActionBulkSetOrRemoveTag.

    Only the items whose assignment really changed are remembered, sent and undone: an item that
    had the tag already (or, when removing, never had it) is left as it is by the undo too.

    perform() on the thread that calls juce::UndoManager::perform() (or the worker of a
    background operation); the undo on the undo thread, which queues its server action from there.
*/
class UndoableBulkSetOrRemoveTag : public SvUndoableAction
{
public:
    /** @param queue    the sync queue; null queues nothing (a library without one)
        @param items    the items to change
        @param tag      the tag to add or remove
        @param set      true adds the tag, false removes it
    */
    UndoableBulkSetOrRemoveTag (ServerQueue* queue, std::vector<CloudItem> items, const juce::Uuid& tag, bool set);

    /** Changes every item that needs it and queues one server action for those that are synced,
        stored on the disk before it returns (ServerQueue::addActionAndStore()). Always true:
        items that could not be changed simply count as unchanged.
    */
    bool perform() override;

    /** Reverses the change of the items the last perform() changed, and queues (and stores) the
        reverse server action for the synced ones. A later perform() (redo) finds the changed ones
        anew.
    */
    bool undoOnUndoThread() override;

    /** The items the edit was made for, and those its last perform() changed. */
    const std::vector<CloudItem>& getItems() const noexcept { return items; }
    const std::vector<CloudItem>& getChangedItems() const noexcept { return changedItems; }

    const juce::Uuid& getTag() const noexcept { return tag; }
    bool isSet() const noexcept { return set; }

private:
    void queueServerChange (const std::vector<juce::Uuid>& uuids, bool setTag) const;

    ServerQueue* const serverQueue;
    const std::vector<CloudItem> items;
    std::vector<CloudItem> changedItems;
    const juce::Uuid tag;
    const bool set;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoableBulkSetOrRemoveTag)
};
