// The combined search over sub-searches that the test drives by hand: the merge order (a greedy
// first batch, then strict turns), completion, reset, paging, totals, related entries, the
// empty search, and the deferred deletion of sub-search threads.

#include "common/sv_message_pump.h"
#include "common/sv_test_support.h"

#include <database/cloud_item.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <search/combined_cloud_item_search.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace combinedsearchtest
{

/** A sub-search whose deliveries and end the test makes, on the message thread. */
class DrivenSearch : public BackgroundSearch
{
public:
    explicit DrivenSearch (std::shared_ptr<int> destroyedCount = {}) : destroyed (std::move (destroyedCount))
    {
    }

    ~DrivenSearch() override
    {
        if (destroyed != nullptr)
            ++*destroyed;
    }

    void deliver (std::vector<CloudItem> items)
    {
        for (auto& item : items)
            pending.push_back (std::move (item));

        if (onNewResults != nullptr)
            onNewResults();
    }

    void finish()
    {
        done = true;

        if (onFinished != nullptr)
            onFinished();
    }

    std::vector<CloudItem> takeNewResults() override { return std::exchange (pending, {}); }
    void fetchMore() override
    {
        ++fetchCalls;
        done = false;
    }
    bool canFetchMore() const override { return morePages; }
    int getResultCount() const override { return total; }
    void setSeed (int value) override { seed = value; }
    int getSeed() const override { return seed; }
    void start() override { ++startCalls; }
    bool isFinished() const override { return done; }
    std::vector<RelatedItem> getRelatedItems() override { return related; }

    std::vector<CloudItem> pending;
    std::vector<RelatedItem> related;
    bool done = false, morePages = false;
    int total = 0, seed = 0, startCalls = 0, fetchCalls = 0;
    std::shared_ptr<int> destroyed;
};

/** A library with no file holding items named a0..a39 and b0..b39. */
class NamedItems
{
public:
    NamedItems()
    {
        for (auto prefix : {"a", "b"})
            for (int i = 0; i < 40; ++i)
            {
                const juce::Uuid uuid;
                const auto name = prefix + juce::String (i);
                svtest::insertLibraryRow (db.getDb(), uuid, SpecialUuids::rootItem, name, false);
                items[name] = CloudItem::forUuid (db, uuid);
            }
    }

    /** The items prefix + first .. prefix + (first + count - 1). */
    std::vector<CloudItem> range (const juce::String& prefix, int first, int count)
    {
        std::vector<CloudItem> list;

        for (int i = first; i < first + count; ++i)
            list.push_back (items[prefix + juce::String (i)]);

        return list;
    }

    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, true, nullptr, nullptr};
    std::map<juce::String, CloudItem> items;
};

/** Expands "a0-3,b1" into "a0,a1,a2,a3,b1". */
juce::String expandNames (const juce::String& text)
{
    juce::StringArray out;

    for (auto& token : juce::StringArray::fromTokens (text, ",", ""))
    {
        if (token.containsChar ('-'))
        {
            const auto prefix = token.substring (0, 1);
            const auto first = token.substring (1).upToFirstOccurrenceOf ("-", false, false).getIntValue();
            const auto last = token.fromFirstOccurrenceOf ("-", false, false).getIntValue();

            for (int i = first; i <= last; ++i)
                out.add (prefix + juce::String (i));
        }
        else
        {
            out.add (token);
        }
    }

    return out.joinIntoString (",");
}

/** A combined search over two driven sub-searches that logs what its owner hears: each batch of
    names taken in the results callback, and "F" for the finished callback.
*/
struct TwoSources
{
    TwoSources()
    {
        auto first = std::make_unique<DrivenSearch>();
        auto second = std::make_unique<DrivenSearch>();
        a = first.get();
        b = second.get();
        search.addSearch (std::move (first));
        search.addSearch (std::move (second));
        search.setResultsAvailableCallback (
            [this]
            {
                juce::StringArray names;

                for (auto& item : search.takeNewResults())
                    names.add (item.getName());

                log.add (names.joinIntoString (","));
            });
        search.setFinishedCallback ([this] { log.add ("F"); });
        search.start();
    }

    /** Runs one step: "a5" delivers the next five items of a, "a." finishes a. */
    void run (const juce::String& step)
    {
        auto* source = step.startsWith ("a") ? a : b;
        auto& next = step.startsWith ("a") ? nextA : nextB;

        if (step.endsWith ("."))
        {
            source->finish();
            return;
        }

        const auto count = step.substring (1).getIntValue();
        source->deliver (library.range (step.substring (0, 1), next, count));
        next += count;
    }

    NamedItems library;
    CombinedCloudItemSearch search;
    DrivenSearch* a = nullptr;
    DrivenSearch* b = nullptr;
    int nextA = 0, nextB = 0;
    juce::StringArray log;
};

struct MergeCase
{
    const char* name;
    const char* steps;    // space-separated steps for TwoSources::run
    const char* expected; // what the owner heard, "|" between calls
};

class CombinedSearchMerge : public ::testing::TestWithParam<MergeCase>
{
};

TEST_P (CombinedSearchMerge, OwnerHearsTheMergedStreamInOrder)
{
    const auto& c = GetParam();
    TwoSources sources;

    for (auto& step : juce::StringArray::fromTokens (c.steps, " ", ""))
        sources.run (step);

    juce::StringArray expected;

    for (auto& call : juce::StringArray::fromTokens (c.expected, "|", ""))
        expected.add (expandNames (call));

    EXPECT_EQ (sources.log.joinIntoString ("|"), expected.joinIntoString ("|")) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Cases, CombinedSearchMerge,
    ::testing::Values (
        // The first source answers with many items while the second is silent: a first batch of
        // eight, then nothing until the second delivers, then strict turns from the second on.
        MergeCase{"first batch, then the silent source holds the turn", "a20 a. b3 b.",
                  "a0-7|b0,a8,b1,a9,b2,a10|a11-19|F"},
        // The second source ends with nothing: the rest of the first flows in the step of its
        // own end, and the end follows the results.
        MergeCase{"an empty source drops out", "b. a20 a.", "a0-7|a8-19|F"},
        MergeCase{"the first batch fills from whichever source has items", "a2 b10 a3 a. b.",
                  "a0-1|b0-5|a2,b6,a3,b7,a4,b8|b9|F"},
        MergeCase{"a single source keeps its order", "b. a5 a5 a.", "a0-4|a5-7|a8-9|F"},
        MergeCase{"an end without new items only finishes", "a3 a. b.", "a0-2|F"},
        MergeCase{"nothing at all", "a. b.", "F"}),
    [] (const auto& testInfo) { return "case" + std::to_string (testInfo.index); });

//==============================================================================
TEST (CombinedSearch, FirstBatchCountIsSettable)
{
    TwoSources sources;
    sources.search.setFirstBatchCount (20);
    sources.run ("a30");

    EXPECT_EQ (sources.log.joinIntoString ("|"), expandNames ("a0-19"));
    EXPECT_EQ (CombinedCloudItemSearch().getFirstBatchCount(), 8);
}

TEST (CombinedSearch, FinishedOnlyWhenEveryRecordIsExhausted)
{
    TwoSources sources;
    sources.run ("a20");
    sources.run ("a.");
    sources.run ("b.");

    // b's end lets the remaining twelve through; only then is the whole search finished.
    EXPECT_TRUE (sources.search.isFinished());
    EXPECT_EQ (sources.log[sources.log.size() - 1], "F");
    EXPECT_EQ (sources.a->startCalls, 1);
    EXPECT_EQ (sources.b->startCalls, 1);
}

TEST (CombinedSearch, AnEmptySearchFinishesOnTheMessageThreadAfterStart)
{
    CombinedCloudItemSearch search;
    int finishedCalls = 0;
    search.setFinishedCallback ([&] { ++finishedCalls; });

    EXPECT_TRUE (search.isFinished());
    search.start();
    EXPECT_EQ (finishedCalls, 0) << "never from inside start()";

    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return finishedCalls == 1; }));
    svtest::pumpMessagesFor (20);
    EXPECT_EQ (finishedCalls, 1);
}

TEST (CombinedSearch, ResetDropsSubSearchesAndUntakenItemsButKeepsCallbacks)
{
    NamedItems library;
    auto destroyed = std::make_shared<int> (0);
    CombinedCloudItemSearch search;
    auto first = std::make_unique<DrivenSearch> (destroyed);
    auto* driven = first.get();
    search.addSearch (std::move (first));

    int resultsCalls = 0, finishedCalls = 0;
    search.setResultsAvailableCallback ([&] { ++resultsCalls; });
    search.setFinishedCallback ([&] { ++finishedCalls; });
    search.start();
    driven->deliver (library.range ("a", 0, 20));
    ASSERT_EQ (resultsCalls, 1);

    search.reset();
    EXPECT_EQ (*destroyed, 1);
    EXPECT_EQ (search.getNumSearches(), 0);
    EXPECT_TRUE (search.takeNewResults().empty()) << "an old search's items never reach the new list";

    // The merge starts over: a fresh first batch from the new sub-search.
    auto second = std::make_unique<DrivenSearch>();
    auto* next = second.get();
    search.addSearch (std::move (second));
    search.start();
    next->deliver (library.range ("b", 0, 10));
    EXPECT_EQ (resultsCalls, 2);
    EXPECT_EQ ((int)search.takeNewResults().size(), 8);
    next->finish();
    EXPECT_EQ (finishedCalls, 1);

    search.clearCallbacks();
    EXPECT_EQ (search.onNewResults, nullptr);
    EXPECT_EQ (search.onFinished, nullptr);
}

TEST (CombinedSearch, AResultsCallbackThatStartsOverHearsNoEndOfTheOldSearch)
{
    NamedItems library;
    CombinedCloudItemSearch search;
    auto first = std::make_unique<DrivenSearch>();
    auto* driven = first.get();
    search.addSearch (std::move (first));

    int finishedCalls = 0;
    search.setResultsAvailableCallback ([&] { search.reset(); });
    search.setFinishedCallback ([&] { ++finishedCalls; });
    search.start();

    // One step with items and the end: the results callback resets, so the end must not follow.
    driven->done = true;
    driven->pending = library.range ("a", 0, 3);
    driven->onFinished();

    EXPECT_EQ (finishedCalls, 0);
}

TEST (CombinedSearch, FetchMoreReopensOnlySourcesWithFurtherPages)
{
    TwoSources sources;
    sources.a->morePages = false;
    sources.b->morePages = true;
    sources.run ("a.");
    sources.run ("b.");
    ASSERT_TRUE (sources.search.isFinished());
    EXPECT_TRUE (sources.search.canFetchMore());

    sources.search.fetchMore();
    EXPECT_EQ (sources.a->fetchCalls, 0);
    EXPECT_EQ (sources.b->fetchCalls, 1);
    EXPECT_FALSE (sources.search.isFinished()) << "the paged source runs again";

    sources.run ("b2");
    sources.run ("b.");
    EXPECT_TRUE (sources.search.isFinished());

    sources.b->morePages = false;
    EXPECT_FALSE (sources.search.canFetchMore());
}

TEST (CombinedSearch, TotalsSeedsAndRelatedEntriesComeFromTheSubSearchesInOrder)
{
    TwoSources sources;
    sources.a->total = 12;
    sources.b->total = 30;
    EXPECT_EQ (sources.search.getResultCount(), 42);

    const juce::Uuid collection;
    sources.a->related = {{juce::Uuid::null(), 7}};
    sources.b->related = {{collection, -1}, {juce::Uuid::null(), 9}};
    const auto related = sources.search.getRelatedItems();
    ASSERT_EQ (related.size(), 3u);
    EXPECT_EQ (related[0].productId, 7);
    EXPECT_EQ (related[1].collection, collection);
    EXPECT_EQ (related[1].productId, -1);
    EXPECT_EQ (related[2].productId, 9);

    sources.search.setSeed (77);
    EXPECT_EQ (sources.search.getSeed(), 77);
    EXPECT_EQ (sources.a->seed, 77);
    EXPECT_EQ (sources.b->seed, 77);

    // A sub-search added later gets the seed at once.
    auto late = std::make_unique<DrivenSearch>();
    auto* lateSearch = late.get();
    sources.search.addSearch (std::move (late));
    EXPECT_EQ (lateSearch->seed, 77);
}

/** A sub-search on a thread of its own that runs until it is asked to stop. */
class ThreadedSearch : public juce::Thread, public BackgroundSearch
{
public:
    explicit ThreadedSearch (std::shared_ptr<int> destroyedCount)
        : juce::Thread ("test search"), destroyed (std::move (destroyedCount))
    {
    }

    ~ThreadedSearch() override
    {
        stopThread (20000);
        ++*destroyed;
    }

    void run() override
    {
        while (!threadShouldExit())
            wait (5);
    }

    std::vector<CloudItem> takeNewResults() override { return {}; }
    void fetchMore() override {}
    bool canFetchMore() const override { return false; }
    int getResultCount() const override { return 0; }
    void setSeed (int) override {}
    int getSeed() const override { return 1; }
    void start() override { startThread(); }
    bool isFinished() const override { return false; }

    std::shared_ptr<int> destroyed;
};

TEST (CombinedSearch, CancelledSearchThreadsAreDeletedOnceStopped)
{
    auto destroyed = std::make_shared<int> (0);
    CombinedCloudItemSearch search;
    auto threaded = std::make_unique<ThreadedSearch> (destroyed);
    auto* thread = threaded.get();
    search.addSearch (std::move (threaded));
    search.start();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return thread->isThreadRunning(); }));

    search.reset();
    EXPECT_EQ (*destroyed, 0) << "the caller does not wait for the thread";
    EXPECT_EQ (search.getNumThreadsAwaitingCleanup(), 1);

    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return *destroyed == 1; }));
    EXPECT_EQ (search.getNumThreadsAwaitingCleanup(), 0);
}

} // namespace combinedsearchtest
