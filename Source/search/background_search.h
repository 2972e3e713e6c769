#pragma once

#include <database/cloud_item.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <set>
#include <vector>

//==============================================================================
/** One related entry that a search reported beside its items: a collection, or a product. */
struct RelatedItem
{
    juce::Uuid collection = juce::Uuid::null(); // null when the entry is a product
    int productId = -1;                         // -1 when the entry is a collection
};

//==============================================================================
/**
    A search that runs on a worker thread of its own and hands its results to the message thread
    in batches, so that a results page can show the first matches while the rest is still being
    looked for.

    The owner sets onNewResults and onFinished, calls start(), and takes the results with
    takeNewResults() whenever onNewResults is called. Everything but the counters is used from
    the message thread only.

    @code
    search->onNewResults = [this] { for (auto& item : search->takeNewResults()) show (item); };
    search->onFinished = [this] { showDone(); };
    search->start();
    @endcode

    To cancel a search, destroy it: the destructor of each implementation stops its thread, and
    no callback runs afterwards.
*/
class BackgroundSearch
{
public:
    BackgroundSearch() = default;

    /** Implementations stop their thread in their own destructor, before this runs. */
    virtual ~BackgroundSearch();

    //==============================================================================
    /** The results found since the last call, in the order they were found; each result is handed
        out once. Message thread.
    */
    virtual std::vector<CloudItem> takeNewResults() = 0;

    /** Drops both callbacks, so that nothing is called any more. Implementations may also ask
        their thread to stop. Message thread.
    */
    virtual void clearCallbacks();

    /** Asks for further results, for searches that deliver pages (does nothing otherwise). */
    virtual void fetchMore() = 0;

    /** True when fetchMore() would find more. */
    virtual bool canFetchMore() const = 0;

    /** The number of results: for a local search the final count, 0 until it has finished. */
    virtual int getResultCount() const = 0;

    /** Sets the seed of the random order: abs (value) + 1, so every value gives a seed of 1 or
        more. Set it before start().
    */
    virtual void setSeed (int value) = 0;

    /** The seed of the random order (1 unless setSeed() was called). */
    virtual int getSeed() const = 0;

    /** Starts the worker. Call it once, after setting the callbacks. */
    virtual void start() = 0;

    /** True once the worker has delivered its last results. Any thread. */
    virtual bool isFinished() const = 0;

    /** Related products and collections that the search reported; empty unless overridden. */
    virtual std::vector<RelatedItem> getRelatedItems();

    //==============================================================================
    /** The number of results so far. Written by the worker, read from any thread for progress. */
    std::atomic<int> found{0};

    /** The number of candidates examined so far. Written by the worker, read from any thread. */
    std::atomic<int> searched{0};

    /** Where the worker is, for diagnostics only (values are each implementation's own). */
    std::atomic<int> status{0};

    /** Called on the message thread whenever results can be taken with takeNewResults(). The
        callback may destroy the search.
    */
    std::function<void()> onNewResults;

    /** Called once on the message thread, after the last delivery. The callback may destroy the
        search.
    */
    std::function<void()> onFinished;

    /** The tags that a server search reported for its results; local searches leave it empty.
        Guarded by the implementation that fills it.
    */
    std::set<juce::Uuid> resultTags;

private:
    JUCE_DECLARE_NON_COPYABLE (BackgroundSearch)
};
