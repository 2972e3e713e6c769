// The collection search's worker on its real thread against a scripted web service: which pages it
// asks for, where their records land, and what it leaves alone (a search restarted meanwhile,
// failed pages within their back-off, results an answer left empty).

#include "store_test_support.h"

#include <store/sv_collection_search_worker.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

namespace
{
/** Waits (bounded, so a broken test fails instead of hanging) until the condition holds. */
bool waitUntil (const std::function<bool()>& condition, int limitMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)limitMs;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (2);
    }

    return true;
}

/**
    A collections search over numbered records: record k of a search for text T is named
    "T k". Pages can be held back, made to fail or answered short.
*/
class ScriptedSearchApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    struct Call
    {
        int page, pageSize;
        juce::String text;
        bool withoutPublic;
    };

    int searchCollections (std::vector<SvCollectionRow>& rows, int* totalCount, int* pagesCount, int page,
                           int pageSize, const juce::String& query, const juce::Uuid&, int, int,
                           bool withoutPublic) override
    {
        std::unique_lock<std::mutex> lock (mutex);
        calls.push_back ({page, pageSize, query, withoutPublic});
        ++waiting;
        changed.notify_all();
        changed.wait (lock, [this] { return !holding; });
        --waiting;

        if (failuresLeft > 0)
        {
            --failuresLeft;
            return ServerOutcome::noConnection;
        }

        const auto total = totalFor (query);
        auto count = juce::jlimit (0, pageSize, total - (page - 1) * pageSize);

        if (const auto cut = shortAnswers.find ({page, pageSize}); cut != shortAnswers.end())
            count = juce::jmin (count, cut->second);

        for (int k = 0; k < count; ++k)
            rows.push_back (record (query, (page - 1) * pageSize + k));

        for (int k = 0; k < strayRecords; ++k)
            rows.push_back (record ("stray", k));

        if (totalCount != nullptr)
            *totalCount = total;

        if (pagesCount != nullptr)
            *pagesCount = (total + pageSize - 1) / pageSize;

        return ServerOutcome::success;
    }

    static SvCollectionRow record (const juce::String& text, int k)
    {
        SvCollectionRow row;
        row.id = juce::Uuid();
        row.name = text + " " + juce::String (k);
        return row;
    }

    //==============================================================================
    void setTotal (const juce::String& text, int total)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        totals[text] = total;
    }

    /** The answers to (page, page size) hold at most that many records. */
    void answerShort (int page, int pageSize, int records)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        shortAnswers[{page, pageSize}] = records;
    }

    /** Every answer brings that many records more than its page holds. */
    void answerLong (int extraRecords)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        strayRecords = extraRecords;
    }

    void failNext (int count)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        failuresLeft = count;
    }

    void hold()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        holding = true;
    }

    void letGo()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        holding = false;
        changed.notify_all();
    }

    bool isWaitingInARequest()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return waiting > 0;
    }

    std::vector<Call> getCalls()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return calls;
    }

    int countCalls (int page, int pageSize)
    {
        int n = 0;

        for (const auto& call : getCalls())
            n += call.page == page && call.pageSize == pageSize ? 1 : 0;

        return n;
    }

private:
    int totalFor (const juce::String& text) const
    {
        const auto found = totals.find (text);
        return found != totals.end() ? found->second : 0;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Call> calls;
    std::map<juce::String, int> totals;
    std::map<std::pair<int, int>, int> shortAnswers;
    int failuresLeft = 0, waiting = 0, strayRecords = 0;
    bool holding = false;
};

//==============================================================================
class CollectionSearchWorkerTest : public ::testing::Test
{
protected:
    void makeWorker (const juce::String& text = "dusty")
    {
        SvCollectionSearchWorker::Settings settings;
        settings.text = text;
        worker = std::make_unique<SvCollectionSearchWorker> (
            *api, settings, [this] { ++changes; }, [this] { return now.load(); });
        worker->start();
    }

    /** Waits until the worker has nothing left to fetch. */
    ::testing::AssertionResult settled()
    {
        if (waitUntil ([this] { return worker->isIdle() && !api->isWaitingInARequest(); }))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "the worker kept fetching";
    }

    /** The name of the loaded record at the index; empty when it is not loaded (the index is
        then requested, as a placeholder tile would).
    */
    juce::String nameAt (int index)
    {
        const auto row = worker->request (index);
        return row.has_value() ? row->name : juce::String();
    }

    svtest::RecordingStatus status;
    std::unique_ptr<ScriptedSearchApi> api = std::make_unique<ScriptedSearchApi> (status, nullptr);
    std::atomic<juce::int64> now{1000000};
    std::atomic<int> changes{0};
    std::unique_ptr<SvCollectionSearchWorker> worker;
};

//==============================================================================
TEST_F (CollectionSearchWorkerTest, ARestartDuringAFetchDropsItsRowsAndFetchesTheNewFirstPage)
{
    api->setTotal ("dusty", 40);
    api->setTotal ("warm", 15);
    api->hold();
    makeWorker ("dusty");
    ASSERT_TRUE (waitUntil ([this] { return api->isWaitingInARequest(); }));
    EXPECT_TRUE (worker->isSearching());

    auto settings = worker->getSettings();
    settings.text = "warm";
    worker->setSettings (settings);
    worker->restart();
    api->letGo();
    ASSERT_TRUE (waitUntil ([this] { return api->getCalls().size() >= 2; }));
    ASSERT_TRUE (settled());

    const auto calls = api->getCalls();
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[1].text, "warm");
    EXPECT_EQ (calls[1].page, 1);
    EXPECT_EQ (calls[1].pageSize, 10);

    for (const auto& call : calls)
        EXPECT_TRUE (call.withoutPublic) << "the search never asks for other users' public collections";

    EXPECT_FALSE (worker->isSearching());
    EXPECT_EQ (worker->getTotalCount(), 15);

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (nameAt (i), "warm " + juce::String (i)) << "the dropped answer's rows never show";
}

TEST_F (CollectionSearchWorkerTest, EachRequestedResultFetchesItsPageAndShortPagesAreAskedAgainAsPagesOf20)
{
    const struct
    {
        const char* label;
        int total;
        int requested;              // the result a placeholder asks for, after the first page
        int shortPage;              // the page of 10 answered short, 0 none
        int shortRecords;           // how many records that answer holds
        int widePage;               // the page of 20 asked again, 0 none
        int firstLoaded, endLoaded; // the results loaded by the answers to that result's request
    } cases[] = {
        {"result 35 asks page 4", 80, 35, 0, 0, 0, 30, 40},
        {"page 2 short, its 20-page is page 1", 50, 14, 2, 8, 1, 0, 20},
        {"page 4 short, its 20-page is page 2", 50, 35, 4, 8, 2, 20, 40},
        {"page 3 short, its 20-page is page 2", 50, 25, 3, 3, 2, 20, 40},
        {"last page short by the total: no second request", 45, 42, 0, 0, 0, 40, 45},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        worker.reset();
        api = std::make_unique<ScriptedSearchApi> (status, nullptr);
        api->setTotal ("dusty", c.total);

        if (c.shortPage > 0)
            api->answerShort (c.shortPage, 10, c.shortRecords);

        storetest::UsageLogCapture log;
        makeWorker();
        ASSERT_TRUE (settled());
        EXPECT_TRUE (nameAt (c.requested).isEmpty()) << "not loaded before its page came";
        ASSERT_TRUE (waitUntil ([&] { return nameAt (c.requested).isNotEmpty(); }));
        ASSERT_TRUE (settled());

        const auto page = c.requested / 10 + 1;
        EXPECT_EQ (api->countCalls (page, 10), 1);
        EXPECT_EQ (api->countCalls (c.widePage, 20), c.widePage > 0 ? 1 : 0);
        EXPECT_EQ ((int)api->getCalls().size(), (page == 1 ? 1 : 2) + (c.widePage > 0 ? 1 : 0));

        for (int i = c.firstLoaded; i < c.endLoaded; ++i)
            EXPECT_EQ (nameAt (i), "dusty " + juce::String (i)) << "result " << i;

        worker.reset();
        const auto warnings = log.finishAndFind ("SonivaultApi::runCollectionsSearch fetched ");

        if (c.widePage > 0)
        {
            ASSERT_EQ (warnings.size(), 1);
            EXPECT_TRUE (
                warnings[0].contains ("fetched " + juce::String (c.shortRecords) + " items instead of 10"))
                << warnings[0];
            EXPECT_TRUE (warnings[0].contains ("criticality=WARNING")) << warnings[0];
        }
        else
        {
            EXPECT_TRUE (warnings.isEmpty());
        }
    }
}

TEST_F (CollectionSearchWorkerTest, RecordsBeyondTheAskedPageSizeAreNotTakenForTheNextPages)
{
    api->setTotal ("dusty", 30);
    api->answerLong (5);
    makeWorker();
    ASSERT_TRUE (settled());
    EXPECT_EQ (nameAt (9), "dusty 9");
    EXPECT_TRUE (nameAt (10).isEmpty());
    ASSERT_TRUE (waitUntil ([this] { return nameAt (12).isNotEmpty(); }));
    EXPECT_EQ (nameAt (12), "dusty 12");
}

TEST_F (CollectionSearchWorkerTest, AFailedPageIsAskedAgainOnlyAfterItsBackOffWhileOtherPagesGoOn)
{
    api->setTotal ("dusty", 60);
    makeWorker();
    ASSERT_TRUE (settled());
    ASSERT_EQ (worker->getTotalCount(), 60);

    // Page 3 fails; asking for it again and waking the worker do not resend it.
    api->failNext (1);
    EXPECT_TRUE (nameAt (25).isEmpty());
    ASSERT_TRUE (waitUntil ([this] { return api->countCalls (3, 10) == 1 && !api->isWaitingInARequest(); }));
    ASSERT_TRUE (settled());
    EXPECT_FALSE (worker->isSearching()) << "a failure ends the searching state";

    const auto changesAfterFailure = changes.load();
    EXPECT_GE (changesAfterFailure, 2) << "the failure is announced, so the grid can update";

    for (const auto& [advance, label] : {std::pair{0, "at once"}, {4999, "just before the back-off ends"}})
    {
        SCOPED_TRACE (label);
        now += advance;
        worker->release (25);
        EXPECT_TRUE (nameAt (25).isEmpty());
        worker->wake();

        // Another page still goes through, which shows the worker looked and passed page 3 by.
        const auto otherPage = advance == 0 ? 45 : 55;
        ASSERT_TRUE (waitUntil ([&] { return nameAt (otherPage).isNotEmpty(); }));
        ASSERT_TRUE (settled());
        EXPECT_EQ (api->countCalls (3, 10), 1);
    }

    now += 1;
    worker->wake();
    ASSERT_TRUE (waitUntil ([this] { return nameAt (25).isNotEmpty(); }));
    EXPECT_EQ (api->countCalls (3, 10), 2);
    EXPECT_EQ (nameAt (29), "dusty 29");
}

TEST_F (CollectionSearchWorkerTest, AFailedFirstPageIsAskedAgainAfterTheBackOffWithoutAnyPlaceholder)
{
    api->setTotal ("dusty", 5);
    api->failNext (1);
    makeWorker();
    ASSERT_TRUE (waitUntil ([this] { return api->getCalls().size() == 1u; }));
    ASSERT_TRUE (settled());
    EXPECT_EQ (worker->getTotalCount(), 0);

    now += SvCollectionSearchWorker::failureRetryMs;
    worker->wake();
    ASSERT_TRUE (waitUntil ([this] { return worker->getTotalCount() == 5; }));
    EXPECT_EQ (api->countCalls (1, 10), 2);
}

TEST_F (CollectionSearchWorkerTest, ResultsAnAnswerLeftEmptyAreNotAskedForAgainUntilTheNextSearch)
{
    // A first search of 50 results, whose placeholders the grid still shows while the next one,
    // of 23, runs: those past 23 must not be fetched.
    api->setTotal ("dusty", 50);
    api->setTotal ("deep", 23);
    api->answerShort (2, 10, 4);  // results 14 to 19 missing...
    api->answerShort (1, 20, 16); // ...and still missing from the page of 20
    makeWorker();
    ASSERT_TRUE (settled());

    api->hold();
    auto settings = worker->getSettings();
    settings.text = "deep";
    worker->setSettings (settings);
    worker->restart();
    ASSERT_TRUE (waitUntil ([this] { return api->isWaitingInARequest(); }));

    for (int i = 30; i < 50; ++i)
        EXPECT_TRUE (nameAt (i).isEmpty());

    api->letGo();
    ASSERT_TRUE (waitUntil ([this] { return worker->getTotalCount() == 23; }));
    ASSERT_TRUE (settled());

    // The rest of the new search: page 2 short twice, page 3 ends at the total.
    for (const auto index : {12, 22})
        ASSERT_TRUE (waitUntil ([&] { return nameAt (index).isNotEmpty(); })) << index;

    ASSERT_TRUE (settled());
    const auto callsBefore = api->getCalls().size();

    // The grid rebuilds its tiles: every placeholder is given back and asked for again.
    for (const auto index : {16, 19, 23, 29, 35, 49})
    {
        worker->release (index);
        EXPECT_TRUE (nameAt (index).isEmpty()) << index;
    }

    worker->wake();
    ASSERT_TRUE (settled());
    EXPECT_EQ (api->getCalls().size(), callsBefore) << "nothing was asked again";

    for (const auto page : {3, 4, 5})
        EXPECT_EQ (api->countCalls (page, 10), page == 3 ? 1 : 0) << "page " << page;

    // A new search asks again.
    worker->restart();
    ASSERT_TRUE (settled());
    ASSERT_TRUE (waitUntil ([&] { return nameAt (22).isNotEmpty(); }));
    EXPECT_EQ (api->countCalls (3, 10), 2);
}
} // namespace
