#pragma once

#include <database/sv_undoable_action.h>
#include <svsdk/sv_tag.h>

class ServerQueue;
struct ServerQueueTagRecord;

namespace svsdk
{
class TagManager;
}

//==============================================================================
/**
    Creating a user tag as an undoable edit: the tag goes into the catalogue at once and its
    creation is queued for the web service; undoing removes it from the catalogue and queues its
    deletion. Redoing performs the creation again.

    Neither step checks whether the tag exists or is in use; the caller decides whether the tag
    may be created. The record is a copy, so later changes of the catalogue do not reach it.

    The catalogue tells its listeners of the change later, on the message thread. The queue and
    the catalogue are not owned; a null queue leaves the service untold (nothing is queued).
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

    /** The record the queued actions carry for a catalogue tag. */
    static ServerQueueTagRecord toServerRecord (const svsdk::SvTag& tag);

private:
    ServerQueue* const queue;
    const svsdk::SvTag tag;
    svsdk::TagManager* const catalogue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoableCreateTag)
};
