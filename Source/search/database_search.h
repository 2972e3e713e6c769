#pragma once

#include "background_search.h"

#include <foundation/z_file_logger.h>
#include <zel/zel_multi_async_updater.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <set>
#include <vector>

class LocalSampleDatabase;
class ZSearchString;

//==============================================================================
/** Which items a database search returns with respect to the user's hidden flag (bit 17 of the
    item's flag word).
*/
namespace HiddenItemsMode
{
enum : int
{
    excludeHidden = 0, ///< items the user has hidden are left out
    includeHidden = 1, ///< the hidden flag is ignored
    onlyHidden = 2     ///< only items the user has hidden
};
} // namespace HiddenItemsMode

//==============================================================================
/**
    A search of a local library database on a thread of its own ("sv search").

    The worker compiles the expression, loads the tag row sets it needs, runs one statement that
    narrows the candidate rows (hidden items, directories, folders, the rarest required tag
    category, audio attribute ranges, a one-word name prefilter) and tests every candidate with
    the expression; a plain scan of a large library file reads its second half on a helper thread
    meanwhile (see setRowsForTwoHalves()). Matches reach the message thread in batches of growing
    size, in the order the statement reads them, through onNewResults; onFinished follows the
    last batch.

    Destroying the search cancels it: the destructor asks the worker to stop (a running statement
    is interrupted), waits for it, and drops any callback not yet run, so no callback is called
    after the destructor has begun. A worker that cannot be stopped within 20 s ends the process
    (see stopThreadOrCrash()). Calling signalThreadShouldExit() stops the worker just the same
    but keeps the object: what was collected so far stays takeable, and onFinished is not called.

    @code
    auto search = std::make_unique<BackgroundSearchDatabase> (database, std::move (expression), false,
                                                              HiddenItemsMode::excludeHidden, false);
    search->onNewResults = [s = search.get()] { for (auto& item : s->takeNewResults()) show (item); };
    search->onFinished = [] { showDone(); };
    search->start();
    @endcode
*/
class BackgroundSearchDatabase : public juce::Thread, public BackgroundSearch
{
public:
    /** Diagnostic values of BackgroundSearch::status. */
    enum Status : int
    {
        constructed = 1,
        running = 2,
        compiling = 3,
        preparingTags = 4,
        querying = 5,
        readingRows = 50,
        rowsRead = 51,
        resultsAppended = 52,
        queryDone = 6,
        beingDestroyed = 99
    };

    /**
        Creates the search; the thread is not started.

        @param database             the library to search; must outlive the search
        @param expression           the search expression, not yet compiled (the worker compiles
                                    it); ownership moves in. A null expression finds nothing.
        @param randomOrder          true returns the items in the seeded random order (see
                                    setSeed()), false in the order the database reads them
        @param hiddenItemsMode      one of HiddenItemsMode
        @param includeDirectories   true also returns folders
    */
    BackgroundSearchDatabase (LocalSampleDatabase& database, std::unique_ptr<ZSearchString> expression,
                              bool randomOrder, int hiddenItemsMode, bool includeDirectories);

    /** Stops the worker (see the class comment) and drops pending callbacks. Message thread. */
    ~BackgroundSearchDatabase() override;

    //==============================================================================
    /** Swaps out the delivered results under the delivery lock. Message thread. */
    std::vector<CloudItem> takeNewResults() override;

    /** Does nothing: a database search delivers everything it finds by itself. */
    void fetchMore() override {}

    /** False: there are never further pages. */
    bool canFetchMore() const override { return false; }

    /** The number of results, 0 until the statement has been read to its end. */
    int getResultCount() const override { return resultCount.load(); }

    /** Sets the seed to abs (value) + 1 (so -5 gives 6 and 0 gives 1). Set it before start(). */
    void setSeed (int value) override;

    int getSeed() const override { return seed.load(); }

    /** Starts the worker. */
    void start() override;

    /** From this many rows on, a search that reads a library file's whole table in row order
        (no tag, attribute or folder limit, no regular expression, no random order) reads its
        two halves at once, the second on a helper thread; what it delivers, and in which order,
        stays the same. 200,000 unless set; set it before start().
    */
    void setRowsForTwoHalves (juce::int64 rows) noexcept { rowsForTwoHalves = rows; }

    /** True once the worker has appended its last results. */
    bool isFinished() const override { return finished.load(); }

    //==============================================================================
    /** The library searched. */
    LocalSampleDatabase& getDatabase() const noexcept { return database; }

    /** The text of the expression, as given. */
    const juce::String& getText() const noexcept { return text; }

    /** True when the folder lies inside one of the expression's folders (or is one of them),
        following parent links upward. A chain longer than 1000 steps (a loop in the rows) logs
        an error and answers false. Worker thread only: it uses the worker's connection and its
        per-query cache.
    */
    bool isInSelectedFolders (const ZSearchString& expression, const juce::Uuid& folder);

private:
    //==============================================================================
    void run() override;

    /** Builds, runs and reads the statement (worker). */
    void runQuery();

    /** Queues one call of the callbacks on the message thread (worker). */
    void notifyListeners();

    /** Hands pending results over when the owner has taken the previous batch (worker). */
    void tryHandOver();

    //==============================================================================
    std::atomic<int> seed{1};
    const bool includeDirectories;
    std::atomic<int> resultCount{0};
    const juce::String text;

    juce::CriticalSection searchLock; // held by the worker for its whole run

    std::vector<CloudItem> pending; // worker only
    std::atomic<bool> finished{false};

    juce::CriticalSection deliveryLock; // guards delivery
    std::vector<CloudItem> delivery;

    std::unique_ptr<ZSearchString> expression; // worker only, once started
    LocalSampleDatabase& database;

    int folderCheckDepth = 0;              // worker only
    std::set<juce::Uuid> folderCheckCache; // worker only: folders known to lie inside
    std::set<juce::Uuid> selectedFolders;  // worker only: the folders of folderCheckExpression
    const ZSearchString* folderCheckExpression = nullptr;
    bool folderLoopReported = false; // worker only: the loop ERROR was posted in this query

    SvDebugLogger logger{"Search"};
    const bool debugLogging; // whether the channel writes a file

    const int hiddenItemsMode;
    const bool randomOrder;

    int foundRows = 0, searchedRows = 0; // worker only; copied into found and searched
    juce::int64 rowsForTwoHalves = 200000;
    juce::int64 deliveryStep = 32;       // worker only: rows between two handovers
    int foundAtLastHandOver = 0;         // worker only

    // Made at construction, so the worker only ever copies it; the destructor clears it so that a
    // callback that destroyed the search is not followed by another.
    juce::WeakReference<BackgroundSearchDatabase> selfReference;

    zel::MultiAsyncUpdater callQueue; // destroyed with the search: pending calls are dropped

    JUCE_DECLARE_WEAK_REFERENCEABLE (BackgroundSearchDatabase)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundSearchDatabase)
};
