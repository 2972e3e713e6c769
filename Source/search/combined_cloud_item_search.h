#pragma once

#include "background_search.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

//==============================================================================
/**
    Several background searches run as one: typically the library search and the store search of
    a results page. It owns its sub-searches, starts them together, gathers what each delivers
    and merges it into one stream of items.

    The merge: the first items (the first-batch count, 8 unless set) are taken from whichever
    sub-search has items first, so that a first batch can be shown as soon as any source answers;
    after that the sub-searches take turns strictly one item at a time, in the order they were
    added. A sub-search that has finished and has nothing left drops out of the rotation; one that
    is still running but has delivered nothing further holds the rotation until it delivers or
    finishes, so the interleaving never depends on which source happened to be faster.

    Towards its owner it is itself a BackgroundSearch: onNewResults when merged items can be
    taken with takeNewResults(), onFinished once every sub-search has finished and its items have
    all been merged. A combined search without sub-searches finishes as soon as it is started.

    Message thread, apart from takeNewResults(), isFinished() and the callback setters, which take
    the lock and may be called from any thread.
*/
class CombinedCloudItemSearch : public BackgroundSearch, private juce::AsyncUpdater
{
public:
    CombinedCloudItemSearch();

    /** Deletes every sub-search (each stops its own thread). */
    ~CombinedCloudItemSearch() override;

    //==============================================================================
    /** Takes ownership of a sub-search and hands it the seed and the merge callbacks. Call it
        before start(); a null search is ignored.
    */
    void addSearch (std::unique_ptr<BackgroundSearch> search);

    /** The number of sub-searches. */
    int getNumSearches() const;

    /** The number of items merged greedily before the strict turns begin; values below 1 count
        as 1. Takes effect for the next items merged.
    */
    void setFirstBatchCount (int count);
    int getFirstBatchCount() const;

    /** Replace onNewResults / onFinished under the lock; an empty function clears one. */
    void setResultsAvailableCallback (std::function<void()> callback);
    void setFinishedCallback (std::function<void()> callback);

    /** Stops and drops every sub-search and clears the merge, including merged items not yet
        taken, so that nothing of the old searches reaches the owner afterwards. The callbacks and
        the seed stay.
    */
    void reset();

    //==============================================================================
    /** The merged items since the last call, moved out. Any thread. */
    std::vector<CloudItem> takeNewResults() override;

    /** reset(), then clears both callbacks. */
    void clearCallbacks() override;

    /** Asks every sub-search that can deliver another page for it; those sub-searches count as
        running again until they next finish.
    */
    void fetchMore() override;

    /** True when any sub-search can deliver another page. */
    bool canFetchMore() const override;

    /** The sum of the totals the sub-searches report. */
    int getResultCount() const override;

    /** Stores the seed and hands it to every sub-search (each applies its own rule to it). */
    void setSeed (int value) override;
    int getSeed() const override;

    /** Starts every sub-search, in the order added. */
    void start() override;

    /** True when every sub-search has finished and all its items have been merged; also true
        when there are none. Any thread.
    */
    bool isFinished() const override;

    /** The related entries of the sub-searches, one list after the other in the order added. */
    std::vector<RelatedItem> getRelatedItems() override;

    /** How often the queue of stopped sub-search threads is looked at. */
    static constexpr int threadCleanupIntervalMs = 4510;

    /** The number of cancelled sub-search threads not yet deleted. */
    int getNumThreadsAwaitingCleanup() const;

private:
    //==============================================================================
    struct SubSearchRecord
    {
        std::unique_ptr<BackgroundSearch> search;
        std::vector<CloudItem> received; // never shrunk: consumed advances past moved-out entries
        int consumed = 0;
        bool finished = false;

        bool hasItems() const noexcept { return consumed < (int)received.size(); }
        bool isExhausted() const noexcept { return finished && !hasItems(); }
    };

    /** Deletes the threads of cancelled sub-searches once they have stopped, without making the
        caller wait for them.
    */
    class ThreadCleanupQueue : private juce::Timer
    {
    public:
        ~ThreadCleanupQueue() override;

        /** Asks the search's thread to stop and keeps the search until it has. */
        void add (std::unique_ptr<BackgroundSearch> search, juce::Thread& thread);

        int size() const noexcept { return (int)waiting.size(); }

    private:
        void timerCallback() override;

        std::vector<std::pair<std::unique_ptr<BackgroundSearch>, juce::Thread*>> waiting;
    };

    void mergeStep();
    void takeOne (SubSearchRecord& record);
    bool allExhausted() const;
    void dropSearches();
    void handleAsyncUpdate() override;

    mutable juce::CriticalSection lock;
    int seed = 1;
    int firstBatchCount = 8;
    bool started = false;
    std::vector<std::unique_ptr<SubSearchRecord>> records;
    std::vector<CloudItem> merged;
    int initialTaken = 0;
    int currentIndex = 0;
    int takenInTurn = 0;
    int generation = 0; // advanced by reset(), so a step of an old search can tell
    ThreadCleanupQueue cleanupQueue;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CombinedCloudItemSearch)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CombinedCloudItemSearch)
};
