#include "sv_thread_pool.h"

#include "sv_log_event.h"

SvThreadPool::SvThreadPool (int numberOfThreads) : SvThreadPool (numberOfThreads, getDefaultRemovalLimits())
{
}

SvThreadPool::SvThreadPool (int numberOfThreads, RemovalLimits limitsToUse)
    : pool (numberOfThreads, 0, juce::Thread::Priority::normal), limits (limitsToUse)
{
}

SvThreadPool::~SvThreadPool()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The result does not matter: destroying the pool removes the jobs once more and stops the
    // threads, and only then are the listed jobs deleted (the members go in that order).
    pool.removeAllJobs (true, limits.removeAllJobsMs);
}

//==============================================================================
void SvThreadPool::addJob (std::unique_ptr<juce::ThreadPoolJob> job)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (job == nullptr || isShutdown)
        return; // a refused job is deleted here, without running

    pool.addJob (jobs.add (job.release()), false);
}

void SvThreadPool::removeJob (juce::ThreadPoolJob* job)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (job == nullptr)
        return;

    if (!pool.removeJob (job, true, limits.removeJobMs) && pool.contains (job))
    {
        SV_LOG_EVENT ({}, Criticality::error, "unexpected thread pool error").post();

        // A pool thread still runs it, so deleting it now would pull it from under that thread.
        // It stays listed: its own delivery removes it once it has finished, or the pool's
        // destructor deletes it after the threads have stopped.
        return;
    }

    if (jobs.contains (job))
        jobs.removeObject (job, true);
}

void SvThreadPool::removeMatchingJobs (const JobMatcher& isOwnersJob)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A snapshot, because telling a job to stop calls its listeners, which may reach the pool.
    const juce::Array<juce::ThreadPoolJob*> snapshot (jobs.begin(), jobs.size());
    bool reported = false;

    for (auto* job : snapshot)
    {
        if (!isOwnersJob (*job))
            continue;

        if (!pool.removeJob (job, true, limits.removeJobsForOwnerMs) && !reported)
        {
            SV_LOG_EVENT ({}, Criticality::error,
                          "a job could not be removed from the pool.  you may need to restart Sonivault.")
                .post();
            reported = true;
        }
    }
}

void SvThreadPool::signalMatchingJobsShouldExit (const JobMatcher& isOwnersJob)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const juce::Array<juce::ThreadPoolJob*> snapshot (jobs.begin(), jobs.size());

    for (auto* job : snapshot)
        if (isOwnersJob (*job))
            job->signalJobShouldExit();
}

bool SvThreadPool::hasMatchingJobs (const JobMatcher& isOwnersJob) const
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (auto* job : jobs)
        if (isOwnersJob (*job))
            return true;

    return false;
}

void SvThreadPool::removeAllJobsAndShutdown()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!pool.removeAllJobs (true, limits.removeAllJobsMs))
    {
        SV_LOG_EVENT ({}, Criticality::warning,
                      "SvThreadPool::removeAllJobsAndShutdown() possible shutdown issue.")
            .post();
    }

    isShutdown = true;
}

//==============================================================================
SvThreadPool::UndoableActionJob::UndoableActionJob (const juce::String& name,
                                                    juce::UndoManager& undoManagerToUse,
                                                    std::unique_ptr<juce::UndoableAction> actionToPerform)
    : juce::ThreadPoolJob (name), undoManager (undoManagerToUse), action (std::move (actionToPerform))
{
}

juce::ThreadPoolJob::JobStatus SvThreadPool::UndoableActionJob::runJob()
{
    if (shouldExit() || action == nullptr)
        return jobHasFinished; // an unperformed action goes with the job

    undoManager.perform (action.release()); // the undo manager owns it from here on
    return jobHasFinished;
}
