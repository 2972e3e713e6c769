/*
 * Applies a tag record to the catalogue in memory and queues the matching server action, for
 * creating, deleting and updating tags. The three helpers hold that pair of steps, and each edit
 * class picks one for perform() and one for its undo: create and delete use the same two helpers
 * in opposite order, while update uses one helper with the new or the old record.
 */
#include "sv_undoable_tag_edits.h"

#include <svsdk/sv_tag_manager.h>
#include <sync/server_queue.h>
#include <sync/server_queue_actions.h>

namespace
{
// The catalogue holds the user's tags in memory only, until the service hands them back: each
// edit is stored in the queue before it is seen done, so that a process killed right after it
// still tells the service.
void addToCatalogue (svsdk::TagManager* catalogue, ServerQueue* queue, const svsdk::SvTag& tag)
{
    // The two halves are independent: a null catalogue still queues the action, and a null queue
    // still changes the catalogue.
    if (catalogue != nullptr)
        catalogue->addTag (tag, true);

    if (queue != nullptr)
        queue->addActionAndStore (std::make_unique<ServerQueueActionCreateTag> (tag));
}

void removeFromCatalogue (svsdk::TagManager* catalogue, ServerQueue* queue, const svsdk::SvTag& tag)
{
    if (catalogue != nullptr)
        catalogue->removeTag (tag.uuid);

    if (queue != nullptr)
        queue->addActionAndStore (std::make_unique<ServerQueueActionDeleteTag> (tag));
}

void writeToCatalogue (svsdk::TagManager* catalogue, ServerQueue* queue, const svsdk::SvTag& tag)
{
    if (catalogue != nullptr)
        catalogue->updateTag (tag);

    if (queue != nullptr)
        queue->addActionAndStore (std::make_unique<ServerQueueActionUpdateTag> (tag));
}
} // namespace

//==============================================================================
UndoableCreateTag::UndoableCreateTag (const svsdk::SvTag& tagToCreate, ServerQueue* serverQueue,
                                      svsdk::TagManager* tagManager)
    : queue (serverQueue), tag (tagToCreate), catalogue (tagManager)
{
}

UndoableCreateTag::~UndoableCreateTag() = default;

bool UndoableCreateTag::perform()
{
    addToCatalogue (catalogue, queue, tag);
    return true;
}

bool UndoableCreateTag::undoOnUndoThread()
{
    // The undo doesn't withdraw the create action queued by perform(); it adds a delete action of
    // its own.
    removeFromCatalogue (catalogue, queue, tag);
    return true;
}

//==============================================================================
UndoableDeleteTag::UndoableDeleteTag (const svsdk::SvTag& tagToDelete, ServerQueue* serverQueue,
                                      svsdk::TagManager* tagManager)
    : queue (serverQueue), tag (tagToDelete), catalogue (tagManager)
{
}

UndoableDeleteTag::~UndoableDeleteTag() = default;

bool UndoableDeleteTag::perform()
{
    removeFromCatalogue (catalogue, queue, tag);
    return true;
}

bool UndoableDeleteTag::undoOnUndoThread()
{
    // The kept copy still has its uuid, so the tag returns under the same identity. Just this one
    // record is put back.
    addToCatalogue (catalogue, queue, tag);
    return true;
}

//==============================================================================
UndoableUpdateTag::UndoableUpdateTag (const svsdk::SvTag& oldRecord, const svsdk::SvTag& newRecord,
                                      ServerQueue* serverQueue, svsdk::TagManager* tagManager)
    : queue (serverQueue), newTag (newRecord), oldTag (oldRecord), catalogue (tagManager)
{
}

UndoableUpdateTag::~UndoableUpdateTag() = default;

bool UndoableUpdateTag::perform()
{
    writeToCatalogue (catalogue, queue, newTag);
    return true;
}

bool UndoableUpdateTag::undoOnUndoThread()
{
    // Fields changed by other means since perform() are overwritten too, as the record goes back
    // whole.
    writeToCatalogue (catalogue, queue, oldTag);
    return true;
}
