#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <zel/zel_multi_async_updater.h>

#include <functional>
#include <memory>
#include <type_traits>

namespace juce
{
class Component;
}

//==============================================================================
/**
    Runs background work for the user interface and the services, and brings each job's result
    back to the message thread, to the object that asked for it, and only while that object
    still exists.

    An owner-bound job (a Job subclass, or a LambdaJob) is made by its owner's code, handed to
    addJob(), run on a pool thread (again and again while run() asks for it), and delivered on the
    message thread: finished() with the live owner, then the job is removed and deleted. A job
    whose owner has gone by then delivers nothing and stays listed until the pool is destroyed,
    as does a job removed before it ran.

    Plain juce::ThreadPoolJob objects (such as UndoableActionJob) go straight to getThreadPool():
    they are not listed, not delivered and not refused after a shutdown.

    Every member function, and the destructor, belongs to the message thread. The removal
    functions block it while they wait for running jobs to stop.

    @code
    auto job = makeLambdaJob (pool, this, "Collections Carousel Loader",
                              [query] { return loadItems (query); },            // pool thread
                              [this] (Items items) { showItems (items); });     // message thread
    pool.removeJobsForOwner (this);    // an older load still running is told to stop first
    pool.addJob (std::move (job));
    @endcode
*/
class SvThreadPool
{
public:
    /** The longest waits of the removal functions for a running job. */
    struct RemovalLimits
    {
        int removeJobMs;          // removeJob()
        int removeJobsForOwnerMs; // removeJobsForOwner(), for each job
        int removeAllJobsMs;      // removeAllJobsAndShutdown() and the destructor
    };

    /** The limits the application uses: 15 s, 20 s and 20 s. */
    static RemovalLimits getDefaultRemovalLimits() noexcept { return {15000, 20000, 20000}; }

    /** Starts a pool with that many threads (JUCE names them "Pool"), the default stack size
        and normal priority. Message thread.
    */
    explicit SvThreadPool (int numberOfThreads);

    /** The same with other removal limits; tests shorten them to reach the failure paths. */
    SvThreadPool (int numberOfThreads, RemovalLimits limits);

    /** Removes every job, interrupting the running ones (waiting at most the removeAllJobs
        limit), stops the threads, then deletes the jobs still listed, the last first.
        Message thread.
    */
    ~SvThreadPool();

    //==============================================================================
    template <class OwnerType, class ReceiverType = OwnerType> class Job;

    template <class OwnerType, class ResultType> class LambdaJob;

    class UndoableActionJob;

    //==============================================================================
    /**
        Takes ownership of an owner-bound job (a Job or LambdaJob) and queues it.

        After removeAllJobsAndShutdown(), until the owner clears isShutdown, the job is deleted
        without running. Plain jobs must not be given here: they would never be delivered, and
        so would stay until the pool is destroyed.
    */
    void addJob (std::unique_ptr<juce::ThreadPoolJob> job);

    /**
        Removes a job from the pool and deletes it if it is listed. Called by a job's delivery
        after finished().

        A running job is told to stop and waited for (at most the removeJob limit). When the wait
        fails and the pool still runs the job, an ERROR record "unexpected thread pool error" is
        logged and the job is not deleted: it stays listed until its delivery removes it again or
        the pool is destroyed. A job that is not listed is never deleted here.
    */
    void removeJob (juce::ThreadPoolJob* job);

    /**
        Removes from the pool every listed job of that owner, telling running ones to stop and
        waiting for each (at most the removeJobsForOwner limit). The jobs stay listed; those
        that never get delivered are deleted with the pool. Call it from the owner's
        destructor, and before starting a job that replaces a running one.

        Trap: a running job that stops early and returns jobHasFinished is still delivered while
        its owner lives, so its run() should remember that it was cut short.

        The first job of a call that cannot be removed in time logs one ERROR record "a job could
        not be removed from the pool.  you may need to restart Sonivault."; later ones in the same
        call log nothing.

        The owner type selects which jobs are looked at: Job<OwnerType, OwnerType> and the
        LambdaJob objects built on it. It is juce::Component unless named, so a component may
        pass `this`; other owners name their own type: `pool.removeJobsForOwner<MyOwner> (this)`.
        A null owner matches nothing. (std::common_type only keeps the owner type from being
        deduced from the argument.)
    */
    template <class OwnerType = juce::Component>
    void removeJobsForOwner (const typename std::common_type<OwnerType>::type* owner);

    /** Sets the should-exit flag of every listed job of that owner (which also tells the jobs'
        listeners), without waiting. The owner type works as in removeJobsForOwner().
    */
    template <class OwnerType = juce::Component>
    void signalJobsForOwnerShouldExit (const typename std::common_type<OwnerType>::type* owner);

    /** True when any listed job belongs to that owner, including jobs that have run and wait to
        be delivered, and jobs kept after their owner's removal. The owner type works as in
        removeJobsForOwner().
    */
    template <class OwnerType = juce::Component>
    bool hasJobsForOwner (const typename std::common_type<OwnerType>::type* owner) const;

    /**
        Removes every job from the pool, interrupting the running ones and waiting at most the
        removeAllJobs limit, then sets isShutdown so that addJob() accepts nothing. A wait that
        fails logs a WARNING record "SvThreadPool::removeAllJobsAndShutdown() possible shutdown
        issue.". Listed jobs are not deleted here.

        Called at logout and at quit; the owner clears isShutdown right afterwards so that the
        pool accepts jobs again after the next login.
    */
    void removeAllJobsAndShutdown();

    /** The underlying pool, for plain jobs (UndoableActionJob): add them with delete-when-
        finished on. Never add owner-bound jobs here, nor remove listed jobs through it.
    */
    juce::ThreadPool& getThreadPool() noexcept { return pool; }

    /** While true, addJob() deletes every job it is given. Set by removeAllJobsAndShutdown();
        cleared by the pool's owner. Message thread only.
    */
    bool isShutdown = false;

private:
    //==============================================================================
    juce::OwnedArray<juce::ThreadPoolJob> jobs; // message thread only; accepted and not yet delivered
    juce::ThreadPool pool;                      // destroyed before the listed jobs
    const RemovalLimits limits;

    using JobMatcher = std::function<bool (juce::ThreadPoolJob&)>;

    template <class OwnerType> static JobMatcher matchJobsOf (const OwnerType* owner);

    void removeMatchingJobs (const JobMatcher& isOwnersJob);
    void signalMatchingJobsShouldExit (const JobMatcher& isOwnersJob);
    bool hasMatchingJobs (const JobMatcher& isOwnersJob) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvThreadPool)
};

//==============================================================================
/**
    A job bound to an owner: background work in run(), the result handed to the owner in
    finished(), on the message thread, only while the owner exists.

    Subclasses keep their inputs and results as their own fields: run() writes the result,
    finished() reads it. finished() is only called after run() has returned, so the two need no
    lock unless the subclass touches the result elsewhere.

    Both type arguments are the owner's class in every use (juce::Component for the views); the
    per-owner functions of the pool find the jobs of Job<OwnerType, OwnerType>.

    run() must not touch the owner: it may be gone, and only the message thread may ask. Long
    work should test shouldExit() so that removal can interrupt it.
*/
template <class OwnerType, class ReceiverType> class SvThreadPool::Job : public juce::ThreadPoolJob
{
public:
    /** Binds the job to a pool and, weakly, to an owner; a null owner means that nothing will
        be delivered. Message thread (the weak reference is made here).
    */
    Job (SvThreadPool& poolToUse, OwnerType* ownerToUse, const juce::String& name)
        : juce::ThreadPoolJob (name), owner (ownerToUse), pool (poolToUse)
    {
    }

    /** Deleting the job cancels a delivery that has not run yet. */
    ~Job() override = default;

    /** Runs run(); when it has finished, queues the delivery. Pool thread; not for overriding. */
    JobStatus runJob() final
    {
        const auto status = run();

        if (status != jobHasFinished)
            return status; // JUCE runs the job again later; nothing is delivered this time

        completionQueue.callOnMessageThread ([this] { deliver(); });
        return jobHasFinished;
    }

    /** The background work, on a pool thread. Return jobNeedsRunningAgain to be run again
        later, jobHasFinished to have the result delivered.
    */
    virtual JobStatus run() = 0;

    /** Hands the result to the live owner, on the message thread. The job is removed and
        deleted right after it returns.
    */
    virtual void finished (ReceiverType& liveOwner) = 0;

    /** The owner, or null when it has gone or there never was one. Message thread only. */
    OwnerType* getOwner() const noexcept { return owner.get(); }

private:
    //==============================================================================
    zel::MultiAsyncUpdater completionQueue; // owned, so that deleting the job cancels the delivery
    juce::WeakReference<OwnerType> owner;   // read on the message thread only
    SvThreadPool& pool;

    void deliver()
    {
        // The owner's lifetime is decided on the message thread, right before the hand-over.
        if (auto* liveOwner = owner.get())
        {
            finished (*liveOwner);
            pool.removeJob (this); // deletes this job
        }
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Job)
};

//==============================================================================
/**
    An owner-bound job made of two functions: work() on a pool thread, its result handed to
    completion() on the message thread while the owner exists. Build it with makeLambdaJob().
*/
template <class OwnerType, class ResultType>
class SvThreadPool::LambdaJob : public SvThreadPool::Job<OwnerType, OwnerType>
{
public:
    /** Both functions must be set. completion() receives a copy of work()'s result. */
    LambdaJob (SvThreadPool& poolToUse, OwnerType* ownerToUse, const juce::String& name,
               std::function<ResultType()> workToRun, std::function<void (ResultType)> completionToCall)
        : SvThreadPool::Job<OwnerType, OwnerType> (poolToUse, ownerToUse, name), work (std::move (workToRun)),
          completion (std::move (completionToCall))
    {
        jassert (work != nullptr && completion != nullptr); // both halves are required
    }

    /** Stores work()'s result. Pool thread. */
    juce::ThreadPoolJob::JobStatus run() override
    {
        if (work != nullptr)
            result = work();

        return juce::ThreadPoolJob::jobHasFinished;
    }

    /** Hands a copy of the result to completion(). Message thread, live owner only. */
    void finished (OwnerType&) override
    {
        if (completion != nullptr)
            completion (result);
    }

private:
    ResultType result{};
    std::function<ResultType()> work;
    std::function<void (ResultType)> completion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LambdaJob)
};

/**
    Builds an owner-bound job for a component from two functions; hand it to addJob().

    @param work        runs on a pool thread and returns the result; it must not touch the owner
    @param completion  receives a copy of the result on the message thread, only while the owner
                       exists
*/
template <class WorkFunction, class CompletionFunction>
auto makeLambdaJob (SvThreadPool& pool, juce::Component* owner, const juce::String& name, WorkFunction&& work,
                    CompletionFunction&& completion)
{
    using ResultType = std::decay_t<std::invoke_result_t<WorkFunction&>>;

    return std::make_unique<SvThreadPool::LambdaJob<juce::Component, ResultType>> (
        pool, owner, name, std::function<ResultType()> (std::forward<WorkFunction> (work)),
        std::function<void (ResultType)> (std::forward<CompletionFunction> (completion)));
}

//==============================================================================
/**
    Performs an undoable edit through an undo manager on a pool thread. Not owner-bound: add it
    to SvThreadPool::getThreadPool() with delete-when-finished on.

    The undo manager is not owned and must outlive the job; it takes the action over when the job
    runs (and deletes it if it cannot be performed). A job told to exit before it runs deletes
    the action unperformed.
*/
class SvThreadPool::UndoableActionJob : public juce::ThreadPoolJob
{
public:
    /** @param name              the job's name (the collections use "UndoableFollowUnfollowCollection")
        @param undoManagerToUse  performs the action; not owned
        @param actionToPerform   owned by the job until it is handed to the undo manager
    */
    UndoableActionJob (const juce::String& name, juce::UndoManager& undoManagerToUse,
                       std::unique_ptr<juce::UndoableAction> actionToPerform);

    /** Performs the action through the undo manager, unless the job has been told to exit.
        Pool thread; the undo manager must tolerate being used from it.
    */
    JobStatus runJob() override;

private:
    juce::UndoManager& undoManager;
    std::unique_ptr<juce::UndoableAction> action;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoableActionJob)
};

//==============================================================================
template <class OwnerType> SvThreadPool::JobMatcher SvThreadPool::matchJobsOf (const OwnerType* owner)
{
    return [owner] (juce::ThreadPoolJob& job)
    {
        auto* ownerBound = dynamic_cast<Job<OwnerType, OwnerType>*> (&job);
        return owner != nullptr && ownerBound != nullptr && ownerBound->getOwner() == owner;
    };
}

template <class OwnerType>
void SvThreadPool::removeJobsForOwner (const typename std::common_type<OwnerType>::type* owner)
{
    removeMatchingJobs (matchJobsOf<OwnerType> (owner));
}

template <class OwnerType>
void SvThreadPool::signalJobsForOwnerShouldExit (const typename std::common_type<OwnerType>::type* owner)
{
    signalMatchingJobsShouldExit (matchJobsOf<OwnerType> (owner));
}

template <class OwnerType>
bool SvThreadPool::hasJobsForOwner (const typename std::common_type<OwnerType>::type* owner) const
{
    return hasMatchingJobs (matchJobsOf<OwnerType> (owner));
}
