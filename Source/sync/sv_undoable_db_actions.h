#pragma once

#include <database/cloud_item.h>
#include <database/sv_undoable_action.h>

class ServerQueue;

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

    const CloudItem item;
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
        when the write failed.
    */
    bool undoOnUndoThread() override;

private:
    bool apply (const juce::String& value);

    const CloudItem item;
    const juce::Identifier name;
    const juce::String newValue;
    juce::String oldValue;
    ServerQueue* const serverQueue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoableSetAttribute)
};
