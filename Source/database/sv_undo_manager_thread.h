#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

class LocalSampleDatabase;
class SvUndoableAction;

//==============================================================================
/**
    The one thread of the process on which every undoable library edit is undone.

    An undo changes rows that other threads read and write; running each undo on this thread,
    inside one transaction of the local library, keeps the rows of one undo together and lets
    the asking thread (normally the message thread, inside juce::UndoManager::undo) simply wait
    for the answer.

    The object is shared: every holder of a Reference keeps it alive, the first reference creates
    and starts the thread, the last one stops it (within stopThreadOrCrash's limit) and deletes
    it. Every SvUndoableAction holds one, and so does the main content component for the life of
    the main window, so the thread lives as long as the window in practice.
*/
class SvUndoManagerThread : private juce::Thread
{
public:
    /** A holder's share of the thread; the first creates it, the last deletes it. */
    using Reference = juce::SharedResourcePointer<SvUndoManagerThread>;

    /** Takes a reference on the shared thread, creating and starting it when none exists. */
    static Reference getInstance() { return Reference(); }

    /** Stops the thread. Only the last Reference going away calls this. */
    ~SvUndoManagerThread() override;

    //==============================================================================
    /** The library inside whose transactions every undo runs. The "database" start-up agent sets
        it right after opening the library and clears it (null) before closing it; until it is
        set every undo fails without running its work.

        Call it while no undo is in progress: the database must outlive any undo that uses it.
    */
    void setDatabase (LocalSampleDatabase* database) noexcept { localDatabase = database; }

    /** The library set with setDatabase(), or null. */
    LocalSampleDatabase* getDatabase() const noexcept { return localDatabase.load(); }

    //==============================================================================
    /** Calls the action's undoStarting() on the calling thread, hands its undo work to this
        thread and blocks until it has answered, then calls the action's undoFinished() on the
        calling thread, whatever the outcome.

        Answers true only when the work ran and succeeded. It answers false at once when no
        database is set, and false when the thread ends without serving the request (it is being
        stopped), so a stopping thread never leaves its caller waiting. A thread that had ended
        before the call is started again first.

        Calls from several threads are served one after another. The undo work must not itself
        call runUndo(): it would wait for itself.
    */
    bool runUndo (SvUndoableAction& action);

    /** True while the thread runs; it restarts by itself on the next runUndo() after ending. */
    bool isRunning() const { return isThreadRunning(); }

    /** Asks the thread to end without waiting for it: the way a shutdown begins. A runUndo() that
        is waiting then fails instead of waiting for an answer that will not come.
    */
    void signalStop() { signalThreadShouldExit(); }

private:
    friend Reference; // the only maker: there is one thread per process
    SvUndoManagerThread();

    void run() override;

    /** States of a request; written by both threads, hence atomic. */
    enum RequestState
    {
        idle = 0,
        requested = 1,
        succeeded = 2,
        failed = 3,
        taken = 4 // the thread has the request and its work is running
    };

    // Written by the asking thread before the state becomes "requested", read by this thread
    // after it has seen "requested"; the state's ordering makes the action visible.
    SvUndoableAction* pendingAction = nullptr;
    std::atomic<int> requestState{idle};
    std::atomic<LocalSampleDatabase*> localDatabase{nullptr};

    // Signalled by this thread whenever it leaves "taken" or ends; the asking thread waits on it.
    juce::WaitableEvent answered;

    // Serialises the hand-overs: there is one pending action at a time.
    std::mutex handOverLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvUndoManagerThread)
};
