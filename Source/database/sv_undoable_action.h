#pragma once

#include "sv_undo_manager_thread.h"

#include <juce_data_structures/juce_data_structures.h>

//==============================================================================
/**
    Base of every undoable edit of the local library.

    perform() runs on whichever thread calls juce::UndoManager::perform(). undo() does not run
    the undo on the calling thread: it hands undoOnUndoThread() to the shared SvUndoManagerThread,
    which runs it inside a transaction of the local library, and waits for the answer.

    Because that transaction is committed whatever the work answers (the work's files on disk,
    queued server actions and cache operations cannot be rolled back with it), a subclass's
    undoOnUndoThread() must check everything that can refuse before it changes anything.
*/
class SvUndoableAction : public juce::UndoableAction
{
public:
    /** Takes a reference on the shared undo thread, starting it when it is not running. */
    SvUndoableAction();

    /** Releases the reference; the last one stops the thread. */
    ~SvUndoableAction() override;

    //==============================================================================
    /** Hands undoOnUndoThread() to the undo thread and waits for it (SvUndoManagerThread::runUndo);
        false when it failed or could not run, for example before the library is open.
    */
    bool undo() final;

    /** The undo work, on the undo thread inside a library transaction; true on success. Refuse
        before changing anything: what was changed is committed even when this answers false.
    */
    virtual bool undoOnUndoThread() = 0;

    /** Called on the undoing thread before the undo work is handed over (also when it will not
        run): where an edit notes what of the undoing thread its work needs to see. Does nothing
        here.
    */
    virtual void undoStarting() {}

    /** Called on the undoing thread once the undo thread has answered, whatever the answer. Does
        nothing here.
    */
    virtual void undoFinished() {}

private:
    SvUndoManagerThread::Reference undoThread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvUndoableAction)
};
