#include "sv_undoable_db_actions.h"

#include "server_queue.h"
#include "server_queue_actions.h"

#include <database/cloud_item_shared_object.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>

#include <unordered_set>

//==============================================================================
namespace
{
CloudItem childNamed (const CloudItem& folder, const juce::String& name)
{
    for (auto& child : folder.getChildren (CloudItem::allChildren))
        if (child.getName() == name)
            return child;

    return {};
}

bool hasChildNamed (const CloudItem& folder, const juce::String& name)
{
    return childNamed (folder, name).isValid();
}

bool rowExists (LocalSampleDatabase* database, const juce::Uuid& uuid)
{
    return !uuid.isNull() && CloudItem::forUuid (database, uuid).isValid();
}
} // namespace

RefindableCloudItem::RefindableCloudItem (CloudItem itemToHold) : item (std::move (itemToHold)) {}

const CloudItem& RefindableCloudItem::resolveAndRecord()
{
    auto* database = item.getDatabase();

    // The handle may be one the caller keeps, so the row is looked up afresh rather than asked
    // of the handle, which knows nothing of a deletion made through another handle.
    if (database != nullptr && !place.empty() && !rowExists (database, place.front().uuid))
    {
        size_t surviving = 1;

        while (surviving < place.size() && !rowExists (database, place[surviving].uuid))
            ++surviving;

        if (surviving < place.size())
        {
            auto found = CloudItem::forUuid (database, place[surviving].uuid);

            for (auto step = surviving; step-- > 0 && found.isValid();)
                found = childNamed (found, place[step].name);

            if (found.isValid())
                item = std::move (found);
        }
    }

    place.clear();

    // Each uuid is visited once, so rows whose parents form a loop end the walk.
    std::unordered_set<juce::Uuid> visited;

    for (auto step = item; step.isValid() && visited.insert (step.getUuid()).second; step = step.getParent())
    {
        place.push_back ({step.getUuid(), step.getName()});

        if (step.isRoot())
            break;
    }

    return item;
}

//==============================================================================
UndoableSetHidden::UndoableSetHidden (CloudItem itemToChange, bool shouldBeHidden, ServerQueue*)
    : item (std::move (itemToChange)), newHidden (shouldBeHidden)
{
}

bool UndoableSetHidden::perform()
{
    const auto& target = item.resolveAndRecord();
    oldHidden = !target.isNull() && target.isHidden();
    return oldHidden == newHidden || apply (newHidden);
}

bool UndoableSetHidden::undoOnUndoThread()
{
    return apply (oldHidden);
}

bool UndoableSetHidden::apply (bool hidden)
{
    const auto& target = item.get();
    auto* object = target.getObject().get();

    if (object == nullptr)
        return true;

    const auto hiddenBit = CloudItemFlags::mask (CloudItemFlags::HIDDEN);

    if (!object->updateFlags (hidden ? 0 : hiddenBit, hidden ? hiddenBit : 0))
        return false;

    const auto mirrored =
        hidden ? target.setAttribute (DatabaseIds::hide, "1") : target.removeAttribute (DatabaseIds::hide);

    // Flag and attribute must agree: without the attribute the flag goes back.
    if (!mirrored)
        object->updateFlags (hidden ? hiddenBit : 0, hidden ? 0 : hiddenBit);

    return mirrored;
}

//==============================================================================
UndoableSetAttribute::UndoableSetAttribute (CloudItem itemToChange, const juce::Identifier& attributeName,
                                            const juce::String& value, ServerQueue* queue)
    : item (std::move (itemToChange)), name (attributeName), newValue (value), serverQueue (queue)
{
}

bool UndoableSetAttribute::perform()
{
    oldValue = item.resolveAndRecord().getAttribute (name);
    return apply (newValue);
}

bool UndoableSetAttribute::undoOnUndoThread()
{
    // The undo of a change made to many items at once stores with the undoing thread's batch.
    const ServerQueue::ScopedStoreBatch::Joining joined (undoingThreadBatch);
    return apply (oldValue);
}

void UndoableSetAttribute::undoStarting()
{
    undoingThreadBatch = ServerQueue::ScopedStoreBatch::getCurrent();
}

bool UndoableSetAttribute::apply (const juce::String& value)
{
    const auto& target = item.get();
    const auto written =
        value.isNotEmpty() ? target.setAttribute (name, value) : target.removeAttribute (name);

    if (!written)
        return false;

    if (serverQueue != nullptr && target.isSynced())
        serverQueue->addAction (
            std::make_unique<ServerQueueActionSetAttribute> (target.getUuid(), name.toString(), value));

    return true;
}

//==============================================================================
UndoableCreateCloudStorageFolder::UndoableCreateCloudStorageFolder (CloudItem parent,
                                                                    const juce::String& folderName,
                                                                    ServerQueue* queue,
                                                                    LocalSampleDatabase* database)
    : parentFolder (std::move (parent)), name (folderName), serverQueue (queue), localDatabase (database)
{
}

bool UndoableCreateCloudStorageFolder::perform()
{
    createdFolder = {};
    const auto& parent = parentFolder.resolveAndRecord();

    if (localDatabase == nullptr || !CloudItem::isPlainName (name) || !parent.isValid() ||
        !parent.isDirectory() || parent.getDatabase() != localDatabase)
        return false;

    // A parent with no place on disk gives an empty path, and a child of that would be made
    // relative to the file-system root.
    const auto parentDirectory = parent.getFile();

    if (parentDirectory == juce::File() || hasChildNamed (parent, name))
        return false;

    const auto target = parentDirectory.getChildFile (name);
    const bool madeDirectory = !target.isDirectory();

    if (target.existsAsFile() || (madeDirectory && target.createDirectory().failed()))
        return false;

    auto folder = CloudItem::createCloudStorageItemFromFile (*localDatabase, target, parent, {});

    if (!folder.isValid())
    {
        if (madeDirectory)
            target.deleteFile(); // still empty: nothing of the user's is lost

        return false;
    }

    if (serverQueue != nullptr)
        folder.addToServer (*serverQueue);

    createdFolder = std::move (folder);
    return true;
}

bool UndoableCreateCloudStorageFolder::undoOnUndoThread()
{
    if (!createdFolder.isValid())
        return true;

    // Refused before anything changes: the transaction around this is committed whatever the
    // answer, and a queued removal cannot be taken back.
    if (createdFolder.hasChildren())
        return false;

    const auto uuid = createdFolder.getUuid();
    auto* database = createdFolder.getDatabase();
    const bool wasOnServer = createdFolder.isSynced();

    // The rows go first, so the service is asked to remove the folder only once they are gone.
    createdFolder.deleteFromDatabase();

    if (createdFolder.isValid())
        return false;

    if (wasOnServer && serverQueue != nullptr)
        serverQueue->addAction (std::make_unique<ServerQueueActionRemoveItem> (uuid, database));

    return true;
}

//==============================================================================
UndoableMoveCloudItem::UndoableMoveCloudItem (CloudItem itemToMove, CloudItem newParentFolder,
                                              ServerQueue* queue)
    : item (std::move (itemToMove)), newParent (std::move (newParentFolder)), serverQueue (queue)
{
}

bool UndoableMoveCloudItem::perform()
{
    const auto& moved = item.resolveAndRecord();
    const auto& target = newParent.resolveAndRecord();
    oldParent = moved.getParent();

    // The root has no place on disk, so nothing there could be moved back by the undo.
    if (oldParent.isRoot() && moved.getFile().exists())
        return false;

    return moveAndQueue (target);
}

bool UndoableMoveCloudItem::undoOnUndoThread()
{
    return moveAndQueue (oldParent);
}

bool UndoableMoveCloudItem::moveAndQueue (const CloudItem& target) const
{
    const auto& moved = item.get();

    if (!moved.moveTo (target))
        return false;

    if (serverQueue != nullptr && moved.isSynced())
        serverQueue->addAction (std::make_unique<ServerQueueActionUpdateItem> (moved));

    return true;
}

//==============================================================================
UndoableRenameCloudItem::UndoableRenameCloudItem (CloudItem itemToRename, const juce::String& name,
                                                  ServerQueue* queue)
    : item (std::move (itemToRename)), newName (name), serverQueue (queue)
{
}

bool UndoableRenameCloudItem::perform()
{
    oldName = item.resolveAndRecord().getName();
    return renameAndQueue (newName);
}

bool UndoableRenameCloudItem::undoOnUndoThread()
{
    return renameAndQueue (oldName);
}

bool UndoableRenameCloudItem::renameAndQueue (const juce::String& name) const
{
    const auto& renamed = item.get();

    if (!renamed.rename (name))
        return false;

    if (serverQueue != nullptr && renamed.isSynced())
        serverQueue->addAction (std::make_unique<ServerQueueActionUpdateItem> (renamed));

    return true;
}

//==============================================================================
UndoableSetOrRemoveTag::UndoableSetOrRemoveTag (ServerQueue* queue, CloudItem itemToTag,
                                                const juce::Uuid& tag, bool shouldSet)
    : serverQueue (queue), item (std::move (itemToTag)), tagUuid (tag), setTag (shouldSet)
{
}

bool UndoableSetOrRemoveTag::perform()
{
    item.resolveAndRecord();
    return apply (setTag);
}

bool UndoableSetOrRemoveTag::undoOnUndoThread()
{
    // The undo of a paste onto many items writes their actions once, when the undoing thread's
    // batch stores, not once an item.
    const ServerQueue::ScopedStoreBatch::Joining joined (undoingThreadBatch);
    return apply (!setTag);
}

void UndoableSetOrRemoveTag::undoStarting()
{
    undoingThreadBatch = ServerQueue::ScopedStoreBatch::getCurrent();
}

bool UndoableSetOrRemoveTag::apply (bool set)
{
    const auto& target = item.get();

    // A deleted item's handle keeps its row id; writing through it would leave an assignment
    // that belongs to no item.
    if (!target.isValid())
        return false;

    if (!(set ? target.assignTag (tagUuid) : target.removeTag (tagUuid)))
        return false;

    // Stored before the edit is seen done, as a bulk edit's is: a process killed right after it
    // must still tell the service. A loop over many items stores once, in a store batch.
    if (serverQueue != nullptr && target.isSynced())
    {
        if (set)
            serverQueue->addActionAndStore (
                std::make_unique<ServerQueueActionSetTagOnItem> (target.getUuid(), tagUuid));
        else
            serverQueue->addActionAndStore (
                std::make_unique<ServerQueueActionRemoveTag> (target.getUuid(), tagUuid));
    }

    return true;
}
