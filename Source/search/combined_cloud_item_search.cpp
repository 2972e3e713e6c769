/*
 * Runs several searches side by side and merges their results into one list. Each sub-search
 * reports to mergeStep(), which collects its new items, moves some into the merged list and then
 * calls the owner's callbacks. The first batch is taken greedily for speed, and later items in
 * strict turns for a fair mix. One lock guards the shared state but is released before the owner
 * is called. Add the sub-searches before start(); reset() discards them so that the object can be
 * used again.
 */
#include "combined_cloud_item_search.h"

#include <algorithm>

CombinedCloudItemSearch::CombinedCloudItemSearch() = default;

CombinedCloudItemSearch::~CombinedCloudItemSearch()
{
    // The pending update and the weak references go first, so that no callback can reach this
    // object while its sub-searches are being destroyed.
    cancelPendingUpdate();
    masterReference.clear();

    // Last added first, as they were built on one another's results.
    const juce::ScopedLock sl (lock);

    while (!records.empty())
        records.pop_back();
}

//==============================================================================
void CombinedCloudItemSearch::addSearch (std::unique_ptr<BackgroundSearch> search)
{
    if (search == nullptr)
        return;

    const juce::ScopedLock sl (lock);

    // The record lives on the heap, so the pointer held by the callback below stays valid when the
    // vector grows.
    auto record = std::make_unique<SubSearchRecord>();
    auto* recordPointer = record.get();
    record->search = std::move (search);
    record->search->setSeed (seed);

    juce::WeakReference<CombinedCloudItemSearch> self (this);

    // The flag is set before merging, so that this very step can notice that everything has ended.
    // The inner lock is released first because mergeStep() calls the owner.
    record->search->onFinished = [self, recordPointer]
    {
        if (auto* combined = self.get())
        {
            {
                const juce::ScopedLock innerLock (combined->lock);
                recordPointer->finished = true;
            }

            combined->mergeStep();
        }
    };

    record->search->onNewResults = [self]
    {
        if (auto* combined = self.get())
            combined->mergeStep();
    };

    records.push_back (std::move (record));
}

int CombinedCloudItemSearch::getNumSearches() const
{
    const juce::ScopedLock sl (lock);
    return (int)records.size();
}

void CombinedCloudItemSearch::setFirstBatchCount (int count)
{
    const juce::ScopedLock sl (lock);
    // Zero or a negative count becomes 1, so merging starts with at least one greedy take.
    firstBatchCount = juce::jmax (1, count);
}

int CombinedCloudItemSearch::getFirstBatchCount() const
{
    const juce::ScopedLock sl (lock);
    return firstBatchCount;
}

void CombinedCloudItemSearch::setResultsAvailableCallback (std::function<void()> callback)
{
    const juce::ScopedLock sl (lock);
    onNewResults = std::move (callback);
}

void CombinedCloudItemSearch::setFinishedCallback (std::function<void()> callback)
{
    const juce::ScopedLock sl (lock);
    onFinished = std::move (callback);
}

//==============================================================================
void CombinedCloudItemSearch::dropSearches()
{
    // The caller holds the lock. Callbacks are cleared before the records go, since the finish
    // callback points at its record. A search that is not itself a thread is destroyed at the end
    // of its loop pass.
    for (auto& record : records)
    {
        auto search = std::move (record->search);
        search->clearCallbacks();

        // A search thread is not joined here: the caller (usually a new search being typed)
        // would wait for it. It is asked to stop and deleted once it has.
        if (auto* thread = dynamic_cast<juce::Thread*> (search.get()))
            cleanupQueue.add (std::move (search), *thread);
    }

    while (!records.empty())
        records.pop_back();
}

void CombinedCloudItemSearch::reset()
{
    const juce::ScopedLock sl (lock);

    cancelPendingUpdate();
    dropSearches();
    // A merge step that is in the middle of calling the owner compares this number and then knows
    // that its search was replaced. The owner's callbacks, the seed and the first batch count
    // survive a reset.
    ++generation;
    started = false;
    initialTaken = 0;
    currentIndex = 0;
    takenInTurn = 0;
    merged.clear();
    found = 0;
    searched = 0;
}

void CombinedCloudItemSearch::clearCallbacks()
{
    // The lock is re-entrant, so reset() may take it again. This goes beyond the base: the
    // sub-searches are discarded too.
    const juce::ScopedLock sl (lock);
    reset();
    BackgroundSearch::clearCallbacks();
}

std::vector<CloudItem> CombinedCloudItemSearch::takeNewResults()
{
    const juce::ScopedLock sl (lock);
    auto taken = std::move (merged);
    merged.clear();
    return taken;
}

void CombinedCloudItemSearch::fetchMore()
{
    const juce::ScopedLock sl (lock);

    for (auto& record : records)
    {
        if (record->search->canFetchMore())
        {
            // Cleared before the request, so that an end reported from now on is not overwritten
            // and the finished callback can come again after the new page.
            record->finished = false;
            record->search->fetchMore();
        }
    }
}

bool CombinedCloudItemSearch::canFetchMore() const
{
    const juce::ScopedLock sl (lock);

    for (auto& record : records)
        if (record->search->canFetchMore())
            return true;

    return false;
}

int CombinedCloudItemSearch::getResultCount() const
{
    const juce::ScopedLock sl (lock);
    int total = 0;

    // Local searches count 0 until they end, so this total can grow as they finish.
    for (auto& record : records)
        total += record->search->getResultCount();

    return total;
}

void CombinedCloudItemSearch::setSeed (int value)
{
    const juce::ScopedLock sl (lock);
    // Kept as given, so that sub-searches added later receive the same value.
    seed = value;

    for (auto& record : records)
        record->search->setSeed (value);
}

int CombinedCloudItemSearch::getSeed() const
{
    const juce::ScopedLock sl (lock);
    return seed;
}

void CombinedCloudItemSearch::start()
{
    const juce::ScopedLock sl (lock);
    started = true;

    // With nothing to wait for, the owner still has to hear that the search is over; it hears it
    // later on the message thread, as it would from a real sub-search.
    if (records.empty())
    {
        triggerAsyncUpdate();
        return;
    }

    for (auto& record : records)
        record->search->start();
}

bool CombinedCloudItemSearch::isFinished() const
{
    const juce::ScopedLock sl (lock);
    // Also true when there are no sub-searches, even before start().
    return allExhausted();
}

std::vector<RelatedItem> CombinedCloudItemSearch::getRelatedItems()
{
    const juce::ScopedLock sl (lock);
    std::vector<RelatedItem> all;

    for (auto& record : records)
        for (auto& entry : record->search->getRelatedItems())
            all.push_back (entry);

    return all;
}

int CombinedCloudItemSearch::getNumThreadsAwaitingCleanup() const
{
    const juce::ScopedLock sl (lock);
    return cleanupQueue.size();
}

void CombinedCloudItemSearch::handleAsyncUpdate()
{
    std::function<void()> finishedCallback;

    {
        const juce::ScopedLock sl (lock);

        // A reset or an added sub-search since the trigger makes this notice obsolete.
        if (!started || !records.empty())
            return;

        finishedCallback = onFinished;
    }

    if (finishedCallback != nullptr)
        finishedCallback();
}

//==============================================================================
bool CombinedCloudItemSearch::allExhausted() const
{
    // An empty list counts as exhausted, which is why the merge loops test the number of records
    // separately.
    for (auto& record : records)
        if (!record->isExhausted())
            return false;

    return true;
}

void CombinedCloudItemSearch::takeOne (SubSearchRecord& record)
{
    // Moved out: an entry before consumed is never read again.
    merged.push_back (std::move (record.received[(size_t)record.consumed]));
    ++record.consumed;
    // Greedy takes count as well, so the first strict turn moves on from the sub-search that
    // delivered last.
    ++takenInTurn;
}

void CombinedCloudItemSearch::mergeStep()
{
    // Local copies keep the callbacks alive even if calling one destroys this object.
    std::function<void()> resultsCallback, finishedCallback;
    int generationOfStep = 0;

    {
        const juce::ScopedLock sl (lock);
        generationOfStep = generation;

        int foundSum = 0, searchedSum = 0;

        for (auto& record : records)
        {
            // The counters are running totals, so they are summed afresh each time: 40 and 25 give
            // 65, whatever the last step stored.
            foundSum += record->search->found.load();
            searchedSum += record->search->searched.load();

            for (auto& item : record->search->takeNewResults())
                record->received.push_back (std::move (item));
        }

        found.exchange (foundSum);
        searched.exchange (searchedSum);

        const auto numRecords = (int)records.size();

        // With a first batch of 3, A holding a1, a2 and B holding b1, b2, b3, this step merges a1,
        // a2, b1. The next step takes the other branch and gives A the turn.
        if (initialTaken < firstBatchCount)
        {
            // Greedy: stay on one sub-search while it has items, move on only when it has none.
            while (numRecords > 0 && !allExhausted())
            {
                if (!records[(size_t)currentIndex]->hasItems())
                {
                    const auto startIndex = currentIndex;

                    // Goes round at most once: from index 2 of 3 it tries 0, then 1, and stops
                    // back at 2.
                    do
                        currentIndex = (currentIndex + 1) % numRecords;
                    while (!records[(size_t)currentIndex]->hasItems() && currentIndex != startIndex);

                    if (!records[(size_t)currentIndex]->hasItems())
                        break;
                }

                takeOne (*records[(size_t)currentIndex]);

                // The rest waits for the next notification, so the first batch goes out now.
                if (++initialTaken >= firstBatchCount)
                    break;
            }
        }
        else
        {
            // Strict turns, one item each, skipping only sub-searches that are done.
            while (numRecords > 0)
            {
                // A turn ends after one item. If the sub-search had nothing yet, takenInTurn is
                // still 0 and it keeps its turn in the next step.
                if (takenInTurn != 0 || records[(size_t)currentIndex]->isExhausted())
                {
                    const auto startIndex = currentIndex;

                    do
                        currentIndex = (currentIndex + 1) % numRecords;
                    while (records[(size_t)currentIndex]->isExhausted() && currentIndex != startIndex);

                    takenInTurn = 0;
                }

                auto& record = *records[(size_t)currentIndex];

                // An unfinished sub-search without items holds up the others here, so that the
                // order stays a strict alternation.
                if (!record.hasItems())
                    break;

                takeOne (record);
            }
        }

        if (!merged.empty())
            resultsCallback = onNewResults;

        // Tested after merging, so the last results and the end can be reported by the same step,
        // results first.
        if (allExhausted())
            finishedCallback = onFinished;
    }

    // Called without the lock: the base allows a callback to destroy the search.
    juce::WeakReference<CombinedCloudItemSearch> self (this);

    if (resultsCallback != nullptr)
        resultsCallback();

    // The results callback may have started another search over this one: the old search's end
    // must not be reported to it.
    if (finishedCallback != nullptr && self != nullptr)
    {
        bool stillCurrent = false;

        {
            const juce::ScopedLock sl (lock);
            // Differs if the results callback called reset(), even when new sub-searches are
            // already running.
            stillCurrent = generation == generationOfStep;
        }

        if (stillCurrent)
            finishedCallback();
    }
}

//==============================================================================
CombinedCloudItemSearch::ThreadCleanupQueue::~ThreadCleanupQueue()
{
    stopTimer();

    // Searches whose threads are still running are stopped by their own destructors, so this may
    // wait.
    while (!waiting.empty())
        waiting.pop_back();
}

void CombinedCloudItemSearch::ThreadCleanupQueue::add (std::unique_ptr<BackgroundSearch> search,
                                                       juce::Thread& thread)
{
    thread.signalThreadShouldExit();
    // The thread is the search object itself seen through another base, so the pointer stays valid
    // while the entry owns the search.
    waiting.emplace_back (std::move (search), &thread);
    startTimer (threadCleanupIntervalMs);
}

void CombinedCloudItemSearch::ThreadCleanupQueue::timerCallback()
{
    // Erasing an entry deletes its search, which no longer has a running thread to wait for.
    waiting.erase (std::remove_if (waiting.begin(), waiting.end(),
                                   [] (const auto& entry) { return !entry.second->isThreadRunning(); }),
                   waiting.end());

    if (waiting.empty())
        stopTimer();
}
