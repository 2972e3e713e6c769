#include "sv_undoable_db_actions.h"

#include "server_queue.h"
#include "server_queue_actions.h"

#include <database/cloud_item_shared_object.h>
#include <database/sv_database_ids.h>

//==============================================================================
UndoableSetHidden::UndoableSetHidden (CloudItem itemToChange, bool shouldBeHidden, ServerQueue*)
    : item (std::move (itemToChange)), newHidden (shouldBeHidden)
{
}

bool UndoableSetHidden::perform()
{
    oldHidden = !item.isNull() && item.isHidden();
    return oldHidden == newHidden || apply (newHidden);
}

bool UndoableSetHidden::undoOnUndoThread()
{
    return apply (oldHidden);
}

bool UndoableSetHidden::apply (bool hidden)
{
    auto* object = item.getObject().get();

    if (object == nullptr)
        return true;

    const auto hiddenBit = CloudItemFlags::mask (CloudItemFlags::HIDDEN);

    if (!object->updateFlags (hidden ? 0 : hiddenBit, hidden ? hiddenBit : 0))
        return false;

    const auto mirrored =
        hidden ? item.setAttribute (DatabaseIds::hide, "1") : item.removeAttribute (DatabaseIds::hide);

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
    oldValue = item.getAttribute (name);
    return apply (newValue);
}

bool UndoableSetAttribute::undoOnUndoThread()
{
    return apply (oldValue);
}

bool UndoableSetAttribute::apply (const juce::String& value)
{
    const auto written = value.isNotEmpty() ? item.setAttribute (name, value) : item.removeAttribute (name);

    if (!written)
        return false;

    if (serverQueue != nullptr && item.isSynced())
        serverQueue->addAction (
            std::make_unique<ServerQueueActionSetAttribute> (item.getUuid(), name.toString(), value));

    return true;
}

//==============================================================================
namespace
{
/** True for a name that is one component of a path: a folder made under it must stay inside its
    parent, and the name reaches the disk exactly as typed.
*/
bool isPlainCloudFolderName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && !name.containsChar ('/') &&
           !name.containsChar (juce::File::getSeparatorChar()) && !name.containsChar (0);
}

bool hasChildNamed (const CloudItem& folder, const juce::String& name)
{
    for (const auto& child : folder.getChildren (CloudItem::allChildren))
        if (child.getName() == name)
            return true;

    return false;
}
} // namespace

UndoableCreateCloudStorageFolder::UndoableCreateCloudStorageFolder (CloudItem parentFolder,
                                                                    const juce::String& folderName,
                                                                    ServerQueue* queue,
                                                                    LocalSampleDatabase* database)
    : parent (std::move (parentFolder)), name (folderName), serverQueue (queue), localDatabase (database)
{
}

bool UndoableCreateCloudStorageFolder::perform()
{
    createdFolder = {};

    if (localDatabase == nullptr || !isPlainCloudFolderName (name) || !parent.isValid() ||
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
    oldParent = CloudItem::forUuid (item.getDatabase(), item.getParentUuid());
    return moveAndQueue (newParent);
}

bool UndoableMoveCloudItem::undoOnUndoThread()
{
    return moveAndQueue (oldParent);
}

bool UndoableMoveCloudItem::moveAndQueue (const CloudItem& target) const
{
    if (!item.moveTo (target))
        return false;

    if (serverQueue != nullptr && item.isSynced())
        serverQueue->addAction (std::make_unique<ServerQueueActionUpdateItem> (item));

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
    oldName = item.getName();
    return renameAndQueue (newName);
}

bool UndoableRenameCloudItem::undoOnUndoThread()
{
    return renameAndQueue (oldName);
}

bool UndoableRenameCloudItem::renameAndQueue (const juce::String& name) const
{
    if (!item.rename (name))
        return false;

    if (serverQueue != nullptr && item.isSynced())
        serverQueue->addAction (std::make_unique<ServerQueueActionUpdateItem> (item));

    return true;
}
