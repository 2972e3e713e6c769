#include "sv_undoable_bulk_tag.h"

#include "server_queue.h"
#include "server_queue_actions.h"

UndoableBulkSetOrRemoveTag::UndoableBulkSetOrRemoveTag (ServerQueue* queue, std::vector<CloudItem> itemsToChange,
                                                        const juce::Uuid& tagToChange, bool shouldSet)
    : serverQueue (queue), items (std::move (itemsToChange)), tag (tagToChange), set (shouldSet)
{
}

bool UndoableBulkSetOrRemoveTag::perform()
{
    changedItems.clear();
    std::vector<juce::Uuid> synced;

    for (const auto& item : items)
    {
        // A deleted item's handle keeps its row id; writing through it would leave an assignment
        // that belongs to no item.
        if (!item.isValid())
            continue;

        if (!(set ? item.assignTag (tag) : item.removeTag (tag)))
            continue;

        changedItems.push_back (item);

        if (item.isSynced())
            synced.push_back (item.getUuid());
    }

    queueServerChange (synced, set);
    return true;
}

bool UndoableBulkSetOrRemoveTag::undoOnUndoThread()
{
    std::vector<juce::Uuid> synced;

    for (const auto& item : changedItems)
        if (item.isValid() && (set ? item.removeTag (tag) : item.assignTag (tag)) && item.isSynced())
            synced.push_back (item.getUuid());

    queueServerChange (synced, !set);
    return true;
}

void UndoableBulkSetOrRemoveTag::queueServerChange (const std::vector<juce::Uuid>& uuids, bool setTag) const
{
    // Stored before the edit is seen done: a process killed right after it must still tell the
    // service, or the next synchronisation would undo the change in the library.
    if (serverQueue != nullptr && !uuids.empty())
        serverQueue->addActionAndStore (std::make_unique<ServerQueueActionBulkSetOrRemoveTag> (uuids, tag, setTag));
}
