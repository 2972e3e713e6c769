// CloudItem's new user-content and cloud-storage items, and its state on the web service.

#include "cloud_item.h"

#include "cloud_item_shared_object.h"
#include "directory_information_cache.h"
#include "local_sample_database.h"
#include "sv_child_info_cache.h"
#include "sv_database_ids.h"

#include <foundation/sv_log_event.h>

#include <zel/zel_data_folders.h>

#include <algorithm>

namespace
{
const juce::String storageSourceName ("cloud_item");

/** How far addToServer() climbs through unsynced folders before it takes the chain for a loop. */
constexpr int maxServerChainSteps = 99;

constexpr juce::uint64 storageFlag (int bit)
{
    return CloudItemFlags::mask (bit);
}

/** Tells the count cache about a new item: a file counts for every folder above it, and the
    tags a copy brought along count there too, or the figures would drift from the rows.
*/
void countNewItem (LocalSampleDatabase& database, const CloudItem& item,
                   const std::vector<juce::Uuid>& folders)
{
    auto& counts = database.getChildInfo();

    if (!item.isDirectory())
        counts.fileAdded (item, folders);

    for (const auto& tag : item.getTagUuids())
        counts.tagAddedToItem (item, tag);
}

// Shared path of both copy functions. It returns the null item when the source is null, when its
// analysis flags are still set or when no row could be created, so callers must test the result
// before using it.
CloudItem createCopy (LocalSampleDatabase& database, const CloudItem& source, const CloudItem& parent,
                      const juce::String& name, bool cloudStorage)
{
    // A copy made before the analysis finished would carry half the source's values for good.
    if (source.isNull() || source.matchesFlagSet())
        return {};

    // A user-content copy gets its local file state here, whereas a cloud-storage copy starts
    // without one and has it worked out further down, after the donor file is stored.
    const auto flags = cloudStorage ? storageFlag (CloudItemFlags::CLOUD_STORAGE)
                                    : storageFlag (CloudItemFlags::USER_CONTENT) |
                                          storageFlag (CloudItemFlags::LOCAL_FILE_STATE_0);

    const CloudItem copy (
        CloudItemSharedObject::createFromItem (&database, source, parent.getUuid(), flags, name));

    if (copy.isNull())
        return {};

    if (cloudStorage)
    {
        // The copy stands for the source's file; nothing is copied on disk.
        const auto sourceFile = source.getFile();

        // A source without a place on disk yields an empty File; the attribute is then left unset
        // rather than stored as an empty path.
        if (sourceFile != juce::File())
            copy.getObject()->setAttribute (DatabaseIds::donorFile, sourceFile.getFullPathName());

        // Comes after the donorFile attribute is written, so the attribute is in place when the
        // file state is worked out. Folders have no file state to update.
        if (!copy.isDirectory())
            copy.updateLocalFileFlag();
    }

    // With false, the parts run from the root down to the folder that holds the copy, leaving out
    // the copy itself. For a copied folder only its tags are counted, as countNewItem() uses the
    // list for files alone.
    countNewItem (database, copy, database.getFolderPaths().getFolderPathParts (copy, false));
    return copy;
}
} // namespace

//==============================================================================
bool CloudItem::isSessionDocument() const
{
    return getFileExtension() == "svsession";
}

bool CloudItem::isAudioFile (bool honourRexOption) const
{
    // Only the name is examined, so the answer does not depend on the file being present on disk.
    return object != nullptr && zel::isSupportedAudioFile (getName(), honourRexOption);
}

//==============================================================================
void CloudItem::setNameAndParent (const juce::String& path, const juce::Uuid& parent) const
{
    auto* database = getDatabase();

    if (database == nullptr)
        return;

    // Read from the row: the object's own parent may be stale after an earlier row-only move.
    const auto oldParent = database->getParentUuid (getUuid());
    // The old parent has to be read before this call, because afterwards the row names the new
    // one. The refresh then brings the object in line with the row, so the comparison below sees
    // the stored result.
    object->moveToPath (path, parent);
    object->refresh();

    // A plain rename leaves the parent as it was and so moves no counts. Comparing with the parent
    // after the refresh, not with the argument, also covers a move that did not take place.
    if (isValid() && getParentUuid() != oldParent)
        database->getChildInfo().itemMoved (*this, oldParent);
}

//==============================================================================
CloudItem CloudItem::createUserContentCopy (LocalSampleDatabase& database, const CloudItem& source,
                                            const CloudItem& parent, const juce::String& name)
{
    return createCopy (database, source, parent, name, false);
}

CloudItem CloudItem::createCloudStorageCopy (LocalSampleDatabase& database, const CloudItem& source,
                                             const CloudItem& parent, const juce::String& name)
{
    return createCopy (database, source, parent, name, true);
}

CloudItem CloudItem::createCloudStorageItemFromFile (LocalSampleDatabase& database, const juce::File& file,
                                                     const CloudItem& parent, const juce::String& name)
{
    // UPLOAD_WHEN_HASHED marks the item as waiting: addToServerWhenHashed() clears the flag and
    // queues the item once a hash is stored.
    const auto flags =
        storageFlag (CloudItemFlags::CLOUD_STORAGE) | storageFlag (CloudItemFlags::UPLOAD_WHEN_HASHED);
    const CloudItem item (
        CloudItemSharedObject::createFromFile (&database, file, parent.getUuid(), flags, name));

    if (item.isNull())
        return {};

    if (!file.isDirectory())
    {
        // Remembers where the content lies on disk, as the item itself is filed under a
        // cloud-storage parent and not under the file's own folder.
        item.getObject()->setAttribute (DatabaseIds::donorFile, file.getFullPathName());
        item.setFlagBit (CloudItemFlags::ANALYSE_HASH, true);
    }

    if (!item.isDirectory())
    {
        item.updateLocalFileFlag();
        countNewItem (database, item, database.getFolderPaths().getFolderPathParts (item, false));
    }

    return item;
}

CloudItem CloudItem::createUserContentItemFromFile (LocalSampleDatabase& database, const juce::File& file,
                                                    const CloudItem& parent,
                                                    const std::vector<juce::Uuid>& foldersAbove)
{
    // A folder has no content to hash and no file state, so it gets the user-content flag alone.
    const auto flags = file.isDirectory() ? storageFlag (CloudItemFlags::USER_CONTENT)
                                          : storageFlag (CloudItemFlags::USER_CONTENT) |
                                                storageFlag (CloudItemFlags::LOCAL_FILE_STATE_0) |
                                                storageFlag (CloudItemFlags::ANALYSE_HASH);
    const CloudItem item (
        CloudItemSharedObject::createFromFile (&database, file, parent.getUuid(), flags, {}));

    // The caller supplies foldersAbove, which saves a path look-up per file. The list must name
    // every folder above the item, the direct parent included, or the counts of the folders left
    // out will be too low.
    if (!item.isNull() && !item.isDirectory())
        countNewItem (database, item, foldersAbove);

    return item;
}

std::vector<CloudItem> CloudItem::createUserContentItemsFromFiles (
    LocalSampleDatabase& database, const std::vector<OnDiskFileFacts>& files, const CloudItem& parent,
    const std::vector<juce::Uuid>& foldersAbove)
{
    // These are the flags a single file gets in createUserContentItemFromFile(). The list must
    // therefore hold files only: a folder in it would be marked for hashing and counted as a file.
    const auto flags = storageFlag (CloudItemFlags::USER_CONTENT) |
                       storageFlag (CloudItemFlags::LOCAL_FILE_STATE_0) |
                       storageFlag (CloudItemFlags::ANALYSE_HASH);
    std::vector<CloudItem> items;
    items.reserve (files.size());
    int made = 0;

    for (auto& object : CloudItemSharedObject::createFromFiles (&database, files, parent.getUuid(), flags))
    {
        items.emplace_back (std::move (object));
        // A null item stays in the returned list but is not counted: of 5 objects with 1 null,
        // items holds 5 and made ends at 4.
        made += items.back().isNull() ? 0 : 1;
    }

    // New rows have no tags yet: only the files themselves count, all in one operation.
    database.getChildInfo().filesAdded (foldersAbove, made);
    return items;
}

//==============================================================================
bool CloudItem::isLocalOnly() const
{
    auto* database = getDatabase();
    return database == nullptr || database->getServerQueue() == nullptr;
}

void CloudItem::addToServer (ServerQueueInterface& queue) const
{
    // An item already marked as synced is skipped, so calling this repeatedly does not queue it
    // twice.
    if (!isValid() || getDatabase() == nullptr || isSynced())
        return;

    // The chain of items to create, this one first: every unsynced cloud-storage folder above
    // must exist on the service before what goes into it.
    std::vector<CloudItem> chain{*this};

    // Climbs one parent per round until it meets a synced one. For a file F in B in A, with A and
    // B unsynced and A's parent synced, the chain becomes F, B, A.
    for (;;)
    {
        // This reference points into the vector and is invalid once push_back() below makes it
        // grow, so it must not be used after that.
        const auto& child = chain.back();
        const auto parent = forUuid (getDatabase(), child.getParentUuid());

        if (parent.isSynced())
            break;

        LogEvent ({}, Criticality::error,
                  "Tried to add item to server before parent item was added to server.", storageSourceName,
                  __LINE__)
            .withFilename (parent.getFile().getFullPathName())
            .post();

        const bool alreadyInChain = std::find (chain.begin(), chain.end(), parent) != chain.end();

        // Ending the climb does not cancel the request: what has been collected so far is still
        // queued. As the size is tested before the push, the chain holds at most 100 items, this
        // one included.
        if (!parent.isValid() || !parent.isCloudStorage() || alreadyInChain ||
            (int)chain.size() > maxServerChainSteps)
            break;

        chain.push_back (parent);
    }

    // Walks the chain backwards so that the topmost folder is queued first: F, B, A goes out as A,
    // B, F.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        queue.queueItemCreation (*it, it->getTagUuids());
        // Set as soon as the creation is queued, without waiting for an answer, so that the next
        // item added below the same folder finds it synced and does not queue it again.
        it->setFlagBit (CloudItemFlags::SYNCED, true);
    }
}

void CloudItem::addParentToServer (ServerQueueInterface& queue) const
{
    if (!isValid())
        return;

    const auto parent = getParent();

    // Only the direct parent is looked at here; addToServer() itself climbs to the unsynced
    // folders above it.
    if (parent.isValid() && !parent.isSynced() && parent.isCloudStorage())
        parent.addToServer (queue);
}

void CloudItem::addToServerWhenHashed (ServerQueueInterface& queue) const
{
    // Without a hash nothing changes, and UPLOAD_WHEN_HASHED stays set so that a later call can
    // still do the upload.
    if (getHash().isEmpty())
        return;

    setFlagBit (CloudItemFlags::UPLOAD_WHEN_HASHED, false);
    addToServer (queue);
}

void CloudItem::removeFromServer (ServerQueueInterface& queue) const
{
    if (object == nullptr || !isSynced())
        return;

    // Removes this item alone; items below a folder keep their own SYNCED flag. Once the flag is
    // cleared, addToServer() will queue the item anew.
    queue.queueItemRemoval (getDatabase(), getUuid());
    setFlagBit (CloudItemFlags::SYNCED, false);
}
