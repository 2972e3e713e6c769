#pragma once

#include <database/sv_undoable_action.h>
#include <svsdk/sv_tag.h>

class ServerQueue;

namespace svsdk
{
class TagManager;
}

//==============================================================================
/**
    The user's tag edits as undoable local edits: each changes the catalogue at once and then
    queues the matching action for the web service, stored on the disk before the step returns
    (ServerQueue::addActionAndStore()). Neither step checks whether the tag exists,
    has children or is in use; the caller decides whether the edit may be made. The records are
    copies, so later changes of the catalogue do not reach them.

    perform() runs on the caller's thread (the message thread in the tag views), the undo step on
    the undo thread. The catalogue tells its listeners of an added or removed tag later, on the
    message thread, but of an updated one at once on the calling thread: undoing an update tells
    them on the undo thread. The queue and the catalogue are not owned; a null queue leaves the
    service untold (nothing is queued).
*/
class UndoableCreateTag : public SvUndoableAction
{
public:
    UndoableCreateTag (const svsdk::SvTag& tag, ServerQueue* serverQueue, svsdk::TagManager* tagManager);
    ~UndoableCreateTag() override;

    /** Adds the tag to the catalogue, then queues its creation. Always true. */
    bool perform() override;

    /** Removes the tag from the catalogue, then queues its deletion. Always true. */
    bool undoOnUndoThread() override;

    const svsdk::SvTag& getTag() const noexcept { return tag; }

private:
    ServerQueue* const queue;
    const svsdk::SvTag tag;
    svsdk::TagManager* const catalogue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoableCreateTag)
};

//==============================================================================
/** Deleting a user tag: the creation's steps the other way round. */
class UndoableDeleteTag : public SvUndoableAction
{
public:
    UndoableDeleteTag (const svsdk::SvTag& tag, ServerQueue* serverQueue, svsdk::TagManager* tagManager);
    ~UndoableDeleteTag() override;

    /** Removes the tag from the catalogue, then queues its deletion. Always true. */
    bool perform() override;

    /** Adds the tag to the catalogue again, then queues its creation. Always true. */
    bool undoOnUndoThread() override;

    const svsdk::SvTag& getTag() const noexcept { return tag; }

private:
    ServerQueue* const queue;
    const svsdk::SvTag tag;
    svsdk::TagManager* const catalogue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoableDeleteTag)
};

//==============================================================================
/** Changing a user tag's name, colour or parent (a move is an update whose records differ only
    in the parent): undoing applies the old record whole.
*/
class UndoableUpdateTag : public SvUndoableAction
{
public:
    UndoableUpdateTag (const svsdk::SvTag& oldTag, const svsdk::SvTag& newTag, ServerQueue* serverQueue,
                       svsdk::TagManager* tagManager);
    ~UndoableUpdateTag() override;

    /** Writes the new record into the catalogue, then queues its update. Always true. */
    bool perform() override;

    /** Writes the old record back, then queues the update to it. Always true. */
    bool undoOnUndoThread() override;

    const svsdk::SvTag& getOldTag() const noexcept { return oldTag; }
    const svsdk::SvTag& getNewTag() const noexcept { return newTag; }

private:
    ServerQueue* const queue;
    const svsdk::SvTag newTag, oldTag;
    svsdk::TagManager* const catalogue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoableUpdateTag)
};
