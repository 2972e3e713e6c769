#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

//==============================================================================
/**
    Carries undoable edits that a worker thread has already performed to the message thread,
    where they enter an undo manager as one transaction without being performed again.

    juce::UndoManager is not thread-safe and the message thread uses it, so a worker must not call
    its perform(). Instead the worker performs each edit itself (normally inside its own library
    transaction) by collecting it in a Batch, then calls handOver(), which only posts: the worker
    never waits for the message thread, so it may still hold its transaction. On the message
    thread each kept edit is wrapped in an action whose first perform() answers true without
    acting; its later perform() (a redo) and undo() are the edit's own.

    The undo manager must outlive this object. Batches that arrive after it was destroyed are
    deleted unentered: their changes stay made, they just cannot be undone.
*/
class PerformedEditHandOver
{
public:
    //==============================================================================
    /** The edits one worker has performed and not yet handed over. Use it on one thread. */
    class Batch
    {
    public:
        Batch() = default;
        Batch (Batch&&) noexcept = default;
        Batch& operator= (Batch&&) noexcept = default;

        /** Performs the edit now, on the calling thread. An edit whose perform() answered false
            changed nothing: it is deleted at once and never handed over.
            @returns what the edit's perform() answered (false for a null edit)
        */
        bool perform (std::unique_ptr<juce::UndoableAction> edit);

        /** True when no performed edit waits to be handed over. */
        bool isEmpty() const noexcept { return performed.empty(); }

        /** The number of performed edits waiting to be handed over. */
        int getNumEdits() const noexcept { return (int)performed.size(); }

    private:
        friend class PerformedEditHandOver;
        std::vector<std::unique_ptr<juce::UndoableAction>> performed;

        JUCE_DECLARE_NON_COPYABLE (Batch)
    };

    //==============================================================================
    /** @param undoManager  where handed-over edits are entered, on the message thread; not owned,
                            must outlive this object
    */
    explicit PerformedEditHandOver (juce::UndoManager& undoManager);

    /** Later deliveries find no undo manager and delete their edits. Any thread. */
    ~PerformedEditHandOver();

    /** Posts the batch's edits to the message thread and empties the batch; returns at once. There
        they become one undo transaction of that name, in the order performed, and the manager's
        next edit starts a transaction of its own. An empty batch posts nothing. Any thread.
    */
    void handOver (Batch& batch, const juce::String& transactionName);

private:
    struct Target;
    std::shared_ptr<Target> target;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformedEditHandOver)
};
