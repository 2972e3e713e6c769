/*
 * Applies a tag's creation or its reversal to two independent, optional targets, first the
 * catalogue, then the server queue. Both directions work from the one constant tag copied at
 * construction, so creation and deletion carry the same uuid.
 */
#include "sv_undoable_create_tag.h"

#include <svsdk/sv_tag_manager.h>
#include <sync/server_queue.h>
#include <sync/server_queue_actions.h>

UndoableCreateTag::UndoableCreateTag (const svsdk::SvTag& tagToCreate, ServerQueue* serverQueue,
                                      svsdk::TagManager* tagManager)
    : queue (serverQueue), tag (tagToCreate), catalogue (tagManager)
{
}

UndoableCreateTag::~UndoableCreateTag() = default;

ServerQueueTagRecord UndoableCreateTag::toServerRecord (const svsdk::SvTag& tagToSend)
{
    ServerQueueTagRecord record;
    record.uuid = tagToSend.uuid;
    record.parentId = tagToSend.parentId;
    record.name = tagToSend.name;
    record.readOnly = tagToSend.readOnly;
    record.sortOrder = tagToSend.sortOrder;
    record.gridSortOrder = tagToSend.gridSortOrder;
    // The colour travels as one packed number with alpha in the top byte: opaque red becomes
    // 0xffff0000.
    record.colour = tagToSend.colour.getARGB();
    return record;
}

bool UndoableCreateTag::perform()
{
    if (catalogue != nullptr)
        catalogue->addTag (tag, true);

    if (queue != nullptr)
        queue->addAction (std::make_unique<ServerQueueActionCreateTag> (toServerRecord (tag)));

    return true;
}

bool UndoableCreateTag::undoOnUndoThread()
{
    // Only the uuid is passed here, whereas the deletion queued below carries the full record as
    // it was at construction.
    if (catalogue != nullptr)
        catalogue->removeTag (tag.uuid);

    if (queue != nullptr)
        queue->addAction (std::make_unique<ServerQueueActionDeleteTag> (toServerRecord (tag)));

    return true;
}
