#include "sv_undo_manager_thread.h"

#include "local_sample_database.h"
#include "sv_undoable_action.h"

#include <foundation/sv_utilities.h>

namespace
{
// How long the asking thread sleeps before it looks again whether the undo thread still runs;
// an answer wakes it at once, so this only bounds how late a stopped thread is noticed.
constexpr int answerCheckIntervalMs = 100;

// How long the idle thread sleeps between looks at the request state; a request wakes it at once.
constexpr int idleWaitMs = 1000;
} // namespace

//==============================================================================
SvUndoManagerThread::SvUndoManagerThread() : juce::Thread ("SvUndoManagerThread")
{
    startThread();
}

SvUndoManagerThread::~SvUndoManagerThread()
{
    stopThreadOrCrash (*this);
}

//==============================================================================
bool SvUndoManagerThread::runUndo (SvUndoableAction& action)
{
    // Undo work that asks for another undo would wait for itself.
    jassert (juce::Thread::getCurrentThreadId() != getThreadId());

    action.undoStarting();

    // A second caller waits here until the first has its answer: there is one pending action.
    const std::lock_guard<std::mutex> serialised (handOverLock);

    auto outcome = failed;

    if (localDatabase.load() != nullptr)
    {
        answered.reset();
        pendingAction = &action;
        requestState = requested;

        if (!isThreadRunning())
            startThread();

        notify();

        for (;;)
        {
            const auto state = requestState.load();

            if (state == succeeded || state == failed)
            {
                outcome = (RequestState)state;
                break;
            }

            // A thread that ended without taking the request never will: take it back. The
            // exchange fails only when the thread took it meanwhile; its answer then follows.
            if (state == requested && !isThreadRunning())
            {
                auto expected = (int)requested;

                if (requestState.compare_exchange_strong (expected, idle))
                    break;
            }

            answered.wait (answerCheckIntervalMs);
        }

        requestState = idle;
        pendingAction = nullptr;
    }

    action.undoFinished();
    return outcome == succeeded;
}

void SvUndoManagerThread::run()
{
    while (!threadShouldExit())
    {
        auto expected = (int)requested;

        if (!requestState.compare_exchange_strong (expected, taken))
        {
            wait (idleWaitMs);
            continue;
        }

        auto succeededNow = false;

        if (auto* database = localDatabase.load())
        {
            auto& db = database->getDb();

            // The connection lives only for this undo, so the thread never keeps one to a
            // library that is closed while it sleeps.
            const ConnectionRetirer retirer (db);

            // The work runs also when no transaction could be taken. It is committed whatever
            // the work answers: its files, queued server actions and cache operations lie
            // outside the transaction, so rolling back its rows alone would leave them out of
            // step. The work refuses before changing anything instead.
            const ScopedTransaction transaction (db);
            succeededNow = pendingAction->undoOnUndoThread();
        }

        requestState = succeededNow ? succeeded : failed;
        answered.signal();
    }

    answered.signal();
}
