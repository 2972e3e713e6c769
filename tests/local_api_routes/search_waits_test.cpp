// How long a search request holds its worker: the wait for a page, the wait after the answer,
// their bound and the local API's stop, and when a stored search lets its item go. The
// sub-searches are driven by hand, so every step happens when the test says.

#include "search_route_fixture.h"

namespace routestest
{
class SearchWaitsTest : public SearchRouteFixture
{
protected:
    /** Runs the message loop until the request's search has been made. */
    void waitForSearch (size_t numHandDriven = 1)
    {
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return handDriven.size() >= numHandDriven; }));
    }

    static juce::String textOf (const localapitest::Answer& answer)
    {
        return juce::String (answer.body()).trimEnd();
    }
};

TEST_F (SearchWaitsTest, APageThatDoesNotComeIsAnsweredAtTheBound)
{
    addSearchRoute (handDrivenOptions (1, 200));

    const auto never = ask ("query=kick");
    EXPECT_EQ (never.status(), 504);
    EXPECT_EQ (textOf (never), "Search timed out waiting for page 0");

    // A later page of a search that delivered one page and still runs.
    handDriven[0]->deliver (kickItems (0, 3));
    EXPECT_EQ (namesOf (page ("query=kick&page=0")).size(), 3u);

    const auto later = ask ("query=kick&page=3");
    EXPECT_EQ (later.status(), 504);
    EXPECT_EQ (textOf (later), "Search timed out waiting for page 3");
}

TEST_F (SearchWaitsTest, RemovingTheRouteEndsAWaitForAPage)
{
    addSearchRoute (handDrivenOptions (1)); // a bound far beyond the test

    StreamingRequest request (ports[0], withAuth ("/api/v1/search?query=kick"));
    waitForSearch();

    // The removal waits for the request, which must not wait for pages the message thread
    // (busy removing) would append.
    EXPECT_TRUE (api->removeRoute ("/api/v1/search$"));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return request.isClosed(); }));
    EXPECT_EQ (request.answer().status(), 500);
    EXPECT_EQ (textOf (request.answer()), "Internal error, local API is shutting down.");
}

TEST_F (SearchWaitsTest, TheConnectionEndsWhenTheSearchHasFinished)
{
    addSearchRoute (handDrivenOptions (1));

    StreamingRequest request (ports[0], withAuth ("/api/v1/search?query=kick"));
    waitForSearch();
    handDriven[0]->deliver (kickItems (0, 3));

    // The answer is whole, but the request holds on until the search is complete.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return request.hasWholeArray(); }));
    EXPECT_FALSE (request.isClosed());

    handDriven[0]->finish();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return request.isClosed(); }));
    EXPECT_EQ (namesOf (json (request.answer())).size(), 3u);

    // Its callbacks are cleared: the session's reference (and this test's) is all that is left.
    const auto stored = storedItem();
    ASSERT_NE (stored, nullptr);
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return stored.use_count() == 2; })) << stored.use_count();
}

TEST_F (SearchWaitsTest, PagesAndTheEndWakeTheirWaitersWithoutAPoll)
{
    // A poll far beyond the test: only the search's own steps can end the waits in time.
    auto options = handDrivenOptions (1);
    options.pollIntervalMs = 60000;
    addSearchRoute (std::move (options));

    StreamingRequest first (ports[0], withAuth ("/api/v1/search?query=kick&page=0"));
    waitForSearch();
    handDriven[0]->deliver (kickItems (0, 3));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return first.hasWholeArray(); }));

    // A later page asked for while the search runs is answered when it is delivered: the second
    // request holds the stored item once it waits for that page.
    const auto holders = storedItem().use_count();
    StreamingRequest second (ports[0], withAuth ("/api/v1/search?query=kick&page=1"));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return storedItem().use_count() > holders; }));
    handDriven[0]->deliver (kickItems (3, 5));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return second.hasWholeArray(); }));
    EXPECT_FALSE (first.isClosed());
    EXPECT_FALSE (second.isClosed());

    handDriven[0]->finish();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return first.isClosed() && second.isClosed(); }));
    EXPECT_EQ (namesOf (json (first.answer())),
               (std::vector<std::string>{"kick 00.wav", "kick 01.wav", "kick 02.wav"}));
    EXPECT_EQ (namesOf (json (second.answer())), (std::vector<std::string>{"kick 03.wav", "kick 04.wav"}));
}

TEST_F (SearchWaitsTest, TheWaitAfterTheAnswerEndsAtTheBoundAndWhenTheApiStops)
{
    {
        SCOPED_TRACE ("bound");
        addSearchRoute (handDrivenOptions (1, 200));
        StreamingRequest request (ports[0], withAuth ("/api/v1/search?query=kick"));
        waitForSearch();
        handDriven[0]->deliver (kickItems (0, 2));

        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return request.isClosed(); }));
        EXPECT_FALSE (handDriven[0]->isFinished());
        EXPECT_EQ (request.answer().status(), 200);
        EXPECT_EQ (namesOf (json (request.answer())).size(), 2u);
        ASSERT_TRUE (api->removeRoute ("/api/v1/search$"));
    }

    {
        SCOPED_TRACE ("stop");
        api->setRoutesRegistered (true);
        addSearchRoute (handDrivenOptions (1));
        StreamingRequest request (ports[0], withAuth ("/api/v1/search?query=snare"));
        waitForSearch (2);
        handDriven[1]->deliver (kickItems (5, 7));
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return request.hasWholeArray(); }));

        EXPECT_TRUE (api->removeRoute ("/api/v1/search$"));
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return request.isClosed(); }));
        EXPECT_EQ (namesOf (json (request.answer())),
                   (std::vector<std::string>{"kick 05.wav", "kick 06.wav"}));
    }
}

TEST_F (SearchWaitsTest, AReplacedSearchLetsItsItemGoOnceItHasFinished)
{
    addSearchRoute (handDrivenOptions (1, 200));

    std::weak_ptr<SearchSessionItem> first;
    {
        StreamingRequest request (ports[0], withAuth ("/api/v1/search?query=kick"));
        waitForSearch();
        handDriven[0]->deliver (kickItems (0, 1));
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return request.isClosed(); }));
        first = storedItem();
    }

    // Another query replaces it while its search still runs; nobody waits for it any more.
    StreamingRequest replacing (ports[0], withAuth ("/api/v1/search?query=snare"));
    waitForSearch (2);
    auto* firstSearch = handDriven[0];
    handDriven[1]->deliver ({});
    handDriven[1]->finish();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return replacing.isClosed(); }));

    // Only its own search holds it now: it lives until that search ends, then goes.
    api->runMaintenance();
    EXPECT_FALSE (first.expired());

    firstSearch->finish();
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            api->runMaintenance();
            return first.expired();
        }));
    EXPECT_TRUE (usageLogLinesWith ("Not on Message Thread").empty());
}

TEST_F (SearchWaitsTest, ClearingTheSessionsEndsASearchNobodyFinished)
{
    addSearchRoute (handDrivenOptions (1));

    std::weak_ptr<SearchSessionItem> item;
    {
        StreamingRequest request (ports[0], withAuth ("/api/v1/search?query=kick"));
        waitForSearch();
        item = storedItem();
        handDriven[0]->deliver (kickItems (0, 2));
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return request.hasWholeArray(); }));

        // As the browser closes: the routes go first, then the sessions.
        EXPECT_TRUE (api->removeRoute ("/api/v1/search$"));
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return request.isClosed(); }));
    }

    // The search never finished; it goes with the sessions, its sub-searches at once (a store
    // search's thread would otherwise run on past the services it uses), and the item after it.
    api->clearSessions();
    EXPECT_TRUE (handDriven.empty());
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return item.expired(); }));
}

TEST_F (SearchWaitsTest, PagesFollowTheMergeOfTheLibraryAndASilentStore)
{
    // The library delivers 20 items at once and finishes; the store says nothing yet.
    addSearchRoute (handDrivenOptions (2, 200));
    StreamingRequest first (ports[0], withAuth ("/api/v1/search?query=kick&target=both"));
    waitForSearch (2);
    auto* library = handDriven[0];
    auto* store = handDriven[1];
    library->deliver (kickItems (0, 20));
    library->finish();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return first.isClosed(); }));

    const auto expectedNames = [this] (int from, int to)
    {
        std::vector<std::string> names;

        for (auto& kick : kickItems (from, to))
            names.push_back (kick.getName().toStdString());

        return names;
    };

    EXPECT_EQ (namesOf (json (first.answer())), expectedNames (0, 8));

    // After the first batch the sources take turns: the store's turn holds the rest back.
    EXPECT_EQ (ask ("query=kick&target=both&page=1").status(), 504);

    // The store finishing empty lets the library's other 12 out in one step, then the end.
    store->finish();
    EXPECT_EQ (namesOf (page ("query=kick&target=both&page=1")), expectedNames (8, 20));
    EXPECT_EQ (ask ("query=kick&target=both&page=2").body(), "[]\r\n");
    EXPECT_EQ (storedItem()->getPageCount(), 3);
}
} // namespace routestest

namespace routestest
{
TEST_F (SearchWaitsTest, AnItemLetGoOnAWorkerHandsItsSearchToTheMessageThread)
{
    auto stored = std::make_shared<SearchSessionItem> ("kick", -1, 0, 0, 0);
    auto search = std::make_unique<CombinedCloudItemSearch>();
    search->addSearch (std::make_unique<HandDrivenSearch> (handDriven));
    stored->setSearch (std::move (search), nullptr);

    std::thread worker ([held = std::move (stored)]() mutable { held.reset(); });
    worker.join();

    EXPECT_EQ (handDriven.size(), 1u) << "the search outlives the item until the message thread takes it";
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return handDriven.empty(); }));
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&] { return !usageLogLinesWith ("Removing search session item - Not on Message Thread").empty(); }));
}

TEST_F (SearchWaitsTest, PagesAreCopiesAndAMissingPageIsEmpty)
{
    SearchSessionItem stored ("Kick", 5, 1, 2, 3);
    EXPECT_EQ (stored.describe(), "SearchSessionItem Kick seed:5");
    stored.appendPage (kickItems (0, 2));
    stored.appendPage ({});
    stored.appendPage (kickItems (2, 3));

    const struct Case
    {
        int index;
        size_t size;
    } cases[] = {{0, 2}, {1, 0}, {2, 1}, {3, 0}, {-1, 0}, {std::numeric_limits<int>::min(), 0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (stored.getPage (c.index).size(), c.size);
    }

    EXPECT_EQ (stored.getPageCount(), 3);
    EXPECT_FALSE (stored.isFinished());
    stored.setFinished();
    EXPECT_TRUE (stored.isFinished());
}
} // namespace routestest
