#pragma once

#include <juce_core/juce_core.h>

#include <functional>

//==============================================================================
/**
    The counters of one processResults() call: what the analysis pool finished and did with the
    results since the previous call, and its current rate.
*/
struct UcAnalysisStats
{
    int finished = 0;     ///< jobs that ended with an analyser (a re-run is taken back)
    int applied = 0;      ///< results written to their items
    int deferred = 0;     ///< user-content items whose file was missing, set aside
    int invalidItems = 0; ///< results without an item, and items removed for a broken parent chain
    int failed = 0;       ///< results marked as failed
    int reserved = 0;     ///< always 0
    double rate = 0.0;    ///< items per second since the rate window was last restarted
};

//==============================================================================
/**
    What the user-content worker thread asks of the analysis pool. The worker takes a nullable
    pointer: without a pool, analysis counts as paused and items awaiting analysis simply wait.
    Tests give their own pool.
*/
class UcAnalysisPoolInterface
{
public:
    virtual ~UcAnalysisPoolInterface() = default;

    /** Marks as failed the items whose analysis ended the previous run, then creates the
        analysers. Called once by the worker at start-up, before createTaggers().
    */
    virtual void checkDecodeTrackers() = 0;

    /** Builds each analyser's tagger chain. Called once by the worker, after checkDecodeTrackers(). */
    virtual void createTaggers() = 0;

    /** Queues the item at the back; false when nothing was queued (already queued or finished,
        unknown, or refused). Any thread.
    */
    virtual bool queueItem (const juce::Uuid& uuid) = 0;

    /** Queues the item at the front, for an item the user asked for. Any thread. */
    virtual void queueItemFirst (const juce::Uuid& uuid) = 0;

    /** Writes every finished result to the library in one transaction and returns the counters
        since the previous call. On the worker thread.
    */
    virtual UcAnalysisStats processResults() = 0;

    /** True while fewer jobs are queued or running than the feeding mode allows. */
    virtual bool wantsMoreWork() const = 0;

    /** The feeding mode: full speed, or reduced to a quarter of the processors. */
    virtual bool isFullSpeed() const = 0;

    /** Changes the feeding mode; switching to reduced speed drops the queued jobs. Any change
        restarts the rate window.
    */
    virtual void setFullSpeed (bool shouldRunAtFullSpeed) = 0;

    /** Restarts the items-per-second measurement. */
    virtual void resetRate() = 0;

    /** The number of logical processors the pool was sized for (the reduced-speed fetch size is
        a quarter of it, at least 1).
    */
    virtual int getNumLogicalCpus() const = 0;

    /** True from the first analyser taken until all are idle again. Any thread. */
    virtual bool isBusy() const = 0;

    /** Removes every job, optionally interrupting running ones, waiting at most timeoutMs;
        false when they did not all end in time.
    */
    virtual bool removeAllJobs (bool interruptRunningJobs, int timeoutMs) = 0;

    /** Set by the owner: called (with the pool's lock held, so it must only signal) when the
        pool runs short of work.
    */
    virtual void setWorkWanted (std::function<void()> callback) = 0;
};
