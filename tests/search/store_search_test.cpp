// The store search against the stand-in web service on loopback: paging into the store results
// database, continuing with fetchMore, failures and their messages, and the seed.

#include "api/api_test_helpers.h"

#include "common/sv_message_pump.h"

#include <database/cloud_item.h>
#include <database/local_sample_database.h>
#include <search/store_search.h>
#include <svsdk/sv_ids.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_similarity_search_position.h>

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace
{
using namespace svapitest;

const juce::String storeSearchPath = "/api/cloud_items/search.xml";

/** A store search as the results page drives it, recording what it hands over. */
struct RecordedStoreSearch
{
    // The callbacks capture this, so a record must stay where it was made. With takeWhileRunning
    // off, results are left in the search until it reports that it is finished, which lets a test
    // see what happens to items that nobody has collected.
    RecordedStoreSearch (GenericApi& api, LocalSampleDatabase& database, const svsdk::SearchQuery& query,
                         int maxResults, bool randomOrder = false, bool takeWhileRunning = true)
        : search (api, nullptr, database, query, maxResults, randomOrder,
                  [this] (const juce::String& text) { messages.add (text); })
    {
        search.onNewResults = [this, takeWhileRunning]
        {
            if (takeWhileRunning || search.isFinished())
                for (auto& item : search.takeNewResults())
                    names.add (item.getName());
        };
        search.onFinished = [this] { ++finishedCalls; };
    }

    /** Runs (or continues) the search and waits until it has told its end. */
    bool runToEnd (bool more = false)
    {
        // Fixed before the search is set going, so a second run waits for its own end and is not
        // satisfied by the count left from the first.
        const auto target = finishedCalls + 1;

        if (more)
            search.fetchMore();
        else
            search.start();

        // The callbacks arrive through the message loop, so waiting has to pump messages; a plain
        // sleep on this thread would hold them back.
        return svtest::pumpMessagesUntil ([this, target] { return finishedCalls >= target; });
    }

    StoreBackgroundSearch search;
    juce::StringArray names, messages;
    int finishedCalls = 0;
};

class StoreSearchTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no search is made with a client
    // that is not signed in.
    void SetUp() override { ASSERT_TRUE (client.signIn()); }

    // An empty text matches the whole demo catalogue, as the expected count of 70 in the paging
    // test shows.
    svsdk::SearchQuery queryFor (const juce::String& text)
    {
        svsdk::SearchQuery query (nullptr, nullptr);
        query.setProperty (svsdk::Ids::string, text);
        return query;
    }

    /** How many of the demo catalogue's 70 items the store results database holds. */
    int storedItems()
    {
        // Looks up the catalogue's uuids one by one: pack 3, item 7 is
        // 5e7c0a11-0003-4000-8000-000000000007. Records with other uuids are not counted.
        int count = 0;

        for (int pack = 1; pack <= 7; ++pack)
            for (int item = 1; item <= 10; ++item)
                if (CloudItem::forUuid (storeDatabase,
                                        juce::Uuid (juce::String::formatted ("5e7c0a11-%04d-4000-8000-%012d", pack, item)))
                        .isValid())
                    ++count;

        return count;
    }

    // Comes before the database, which is given the address of the client's message bus and so
    // must be destroyed first.
    SignedInClient client;
    LocalSampleDatabase storeDatabase{juce::File(), juce::File(), nullptr, false, &client.bus, nullptr};
};

//==============================================================================
TEST_F (StoreSearchTest, PagesUntilTheLimitOrTheEndOfTheCatalogue)
{
    // The demo catalogue holds 70 items (2 pages of 50), 12 of them kicks.
    struct Case
    {
        const char* text;
        // The limit decides whether another page is requested; it does not cut a page short. With
        // a limit of 100 the first 50 items are too few, so page 2 brings 70. With 50 the first
        // page is enough and page 2 is left for later. With 5, all 12 kicks of the single page are
        // still delivered.
        int maxResults, requests, delivered;
        bool more;
    };

    // The limit reached on the catalogue's only page leaves nothing more to fetch.
    for (const auto& c : {Case{"", 100, 2, 70, false}, Case{"", 50, 1, 50, true}, Case{"kick", 100, 1, 12, false},
                          Case{"kick", 5, 1, 12, false}})
    {
        SCOPED_TRACE (juce::String (c.text) + " max " + juce::String (c.maxResults));
        // The client is shared by all cases, so the request count has to start from zero for each.
        client.server.forgetRequests();
        RecordedStoreSearch recorded (*client.api, storeDatabase, queryFor (c.text), c.maxResults);

        ASSERT_TRUE (recorded.runToEnd());
        EXPECT_EQ (client.server.countRequests (storeSearchPath.toStdString()), c.requests);
        EXPECT_EQ (recorded.names.size(), c.delivered);
        EXPECT_EQ (recorded.search.canFetchMore(), c.more);
        EXPECT_EQ (recorded.finishedCalls, 1);
        EXPECT_TRUE (recorded.messages.isEmpty());
        // The cases share one database too. After the first has stored 70 items, the second can
        // only leave 50 there if the search cleared them at its start.
        EXPECT_EQ (storedItems(), c.delivered) << "a new search empties the store results first";
    }
}

TEST_F (StoreSearchTest, FetchMoreContinuesFromTheNextPageWithoutEmptying)
{
    // A limit equal to the page size stops the first run after page 1, which leaves exactly one
    // page for the continuation.
    RecordedStoreSearch recorded (*client.api, storeDatabase, queryFor (""), 50);
    ASSERT_TRUE (recorded.runToEnd());
    ASSERT_EQ (recorded.names.size(), 50);
    // This is the total that the service reports for the query, already known after one page, and
    // not the 50 items received so far.
    EXPECT_EQ (recorded.search.getResultCount(), 70);
    EXPECT_FALSE (recorded.search.getResultTags().empty());

    client.server.forgetRequests();
    // Continuing raises the limit by another 50, to 100, and goes on at page 2. One request is
    // enough, because the 20 items there are the last.
    ASSERT_TRUE (recorded.runToEnd (true));

    EXPECT_EQ (client.server.countRequests (storeSearchPath.toStdString()), 1);
    // Page 3 lies past the two pages of the catalogue, which is why nothing more can be fetched
    // below.
    EXPECT_EQ (recorded.search.getNextPage(), 3);
    EXPECT_EQ (recorded.search.getMaxResults(), 100);
    EXPECT_EQ (recorded.names.size(), 70);
    // A set drops repeated names, so it reaches 70 only if all the names differ.
    EXPECT_EQ (std::set<juce::String> (recorded.names.begin(), recorded.names.end()).size(), 70u)
        << "no item is handed over twice";
    // The first 50 are still stored: only start empties the store results, a continuation adds to
    // them.
    EXPECT_EQ (storedItems(), 70);
    EXPECT_FALSE (recorded.search.canFetchMore());
}

TEST_F (StoreSearchTest, APageOfInvalidRecordsEndsTheSearch)
{
    // Each record lacks one thing a stored item needs: the uuid, the parent or the name. The
    // paging data promises 4 pages and 200 items, so the search can't be stopping for want of
    // pages; it stops because the page gave it nothing usable.
    const juce::String page = "<?xml version=\"1.0\"?><cloud_items>"
                              "<cloud_item><uuid></uuid><name>no uuid</name><parent_uuid>"
                              "5e7c0a11-0001-4000-8000-000000000000</parent_uuid></cloud_item>"
                              "<cloud_item><uuid>5e7c0a11-0009-4000-8000-000000000001</uuid><name>no parent</name>"
                              "</cloud_item>"
                              "<cloud_item><uuid>5e7c0a11-0009-4000-8000-000000000002</uuid><name></name><parent_uuid>"
                              "5e7c0a11-0001-4000-8000-000000000000</parent_uuid></cloud_item>"
                              "<paging_meta><pages_count>4</pages_count><total_count>200</total_count></paging_meta>"
                              "</cloud_items>";
    // The fault mechanism also serves hand-made pages: with status 200 the given body is delivered
    // as an ordinary answer.
    client.server.setFault (statusFault (storeSearchPath, 200, page));

    RecordedStoreSearch recorded (*client.api, storeDatabase, queryFor (""), 100);
    ASSERT_TRUE (recorded.runToEnd());

    EXPECT_TRUE (recorded.names.isEmpty());
    EXPECT_FALSE (recorded.search.canFetchMore());
    // Going on after an empty page would show up here as up to three more requests.
    EXPECT_EQ (client.server.countRequests (storeSearchPath.toStdString()), 1);
    EXPECT_EQ (storedItems(), 0);
}

TEST_F (StoreSearchTest, FailuresTellTheirMessageOnceAndStillFinish)
{
    struct Case
    {
        const char* name;
        // Run after the sign-in, which itself needs a working server, and before the search
        // starts.
        std::function<void (SignedInClient&)> arrange;
        const char* text;
        const char* message;
    };

    const Case cases[] = {
        {"stand-in stopped", [] (SignedInClient& c) { c.server.server.stop(); }, "", "Network unavailable for store search."},
        {"422 for a search it cannot read", [] (SignedInClient&) {}, "kick OR snare", "Unsupported search in store."},
        {"server error", [] (SignedInClient& c) { c.server.setFault (statusFault (storeSearchPath, 500)); }, "",
         "Unsupported search in store."},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A client and server for each case, since the first case stops its server for good and
        // would spoil the ones after it.
        SignedInClient own;
        ASSERT_TRUE (own.signIn());
        c.arrange (own);

        RecordedStoreSearch recorded (*own.api, storeDatabase, queryFor (c.text), 50);
        // A failure still has to report the end. An owner that waits for onFinished would
        // otherwise wait until the timeout.
        ASSERT_TRUE (recorded.runToEnd());
        // Compares the whole list, so a message told twice fails as well as a wrong one. Only an
        // unreachable service gives the network text; 422 and 500 share the other.
        EXPECT_EQ (recorded.messages, juce::StringArray (c.message));
        EXPECT_TRUE (recorded.names.isEmpty());
        EXPECT_EQ (recorded.search.getNextPage(), 1) << "the failed page is asked for again";
    }
}

TEST_F (StoreSearchTest, AFailedPageIsAskedForAgainAndTheMessageIsNotRepeated)
{
    // A fault answers one request and is then used up, so the continuation below reaches the real
    // catalogue.
    client.server.setFault (statusFault (storeSearchPath, 500));
    RecordedStoreSearch recorded (*client.api, storeDatabase, queryFor (""), 50);
    ASSERT_TRUE (recorded.runToEnd());
    ASSERT_EQ (recorded.messages.size(), 1);

    // The continuation starts again at page 1 with room for 100: the whole catalogue.
    ASSERT_TRUE (recorded.runToEnd (true));
    // The failed run delivered nothing. The continuation has a limit of 50 + 50 = 100, so it reads
    // page 1 with 50 items and page 2 with 20.
    EXPECT_EQ (recorded.names.size(), 70);
    EXPECT_EQ (recorded.messages.size(), 1) << "later updates carry results only";
}

TEST_F (StoreSearchTest, ItemsOfEarlierPagesAreHandedOverWhenALaterPageFails)
{
    // Three pages of the stand-in's own making; the owner takes nothing until the end, so the
    // second page's items wait in the search when the third fails.
    auto pageOf = [] (int page)
    {
        // The uuid ends in page * 10 + i, padded to four digits: page 2, item 3 gives 0023. With
        // three items to a page the numbers never meet, so no item replaces one from another page.
        juce::String xml = "<?xml version=\"1.0\"?><cloud_items>";

        for (int i = 1; i <= 3; ++i)
            xml << "<cloud_item><uuid>5e7c0a11-0009-4000-8000-00000000" << juce::String (page * 10 + i).paddedLeft ('0', 4)
                << "</uuid><name>page " << page << " item " << i << "</name><parent_uuid>"
                << "5e7c0a11-0009-4000-8000-000000000000</parent_uuid></cloud_item>";

        return xml + "<paging_meta><pages_count>3</pages_count><total_count>9</total_count></paging_meta></cloud_items>";
    };

    // Faults for the same path are used in the order they were set, one per request: two good
    // pages, then the failure.
    client.server.setFault (statusFault (storeSearchPath, 200, pageOf (1)));
    client.server.setFault (statusFault (storeSearchPath, 200, pageOf (2)));
    client.server.setFault (statusFault (storeSearchPath, 503));

    // The limit of 100 is far above the 9 items announced, so paging continues until the third
    // page fails. The last argument keeps the recorder from taking items while the search is
    // running.
    RecordedStoreSearch recorded (*client.api, storeDatabase, queryFor (""), 100, false, false);
    ASSERT_TRUE (recorded.runToEnd());
    // Adds whatever the recorder has not taken by now. Items may have been handed over at the end
    // or still be waiting; the total is the same either way.
    recorded.names.addArray ([&]
                             {
                                 juce::StringArray rest;
                                 for (auto& item : recorded.search.takeNewResults())
                                     rest.add (item.getName());
                                 return rest;
                             }());

    // Three items from each of the two good pages; the failure of the third must not discard them.
    EXPECT_EQ (recorded.names.size(), 6) << recorded.names.joinIntoString (", ");
    EXPECT_EQ (recorded.messages, juce::StringArray ("Unsupported search in store."));
    // The next page moves on only after a success, so it stays at the one that failed.
    EXPECT_EQ (recorded.search.getNextPage(), 3);
}

TEST_F (StoreSearchTest, TheSeedGivesAFixedShuffle)
{
    // Every call runs a complete new search, so equal lists mean that the order can be repeated
    // and is not just remembered by one search object.
    auto namesFor = [this] (bool randomOrder, int seedValue)
    {
        RecordedStoreSearch recorded (*client.api, storeDatabase, queryFor (""), 100, randomOrder);
        // Set before the start, so that the first page is already asked for with it.
        recorded.search.setSeed (seedValue);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns
        // the names.
        EXPECT_TRUE (recorded.runToEnd());
        return recorded.names;
    };

    const auto plain = namesFor (false, 5);
    const auto seeded = namesFor (true, 5);

    EXPECT_EQ (seeded.size(), 70);
    EXPECT_NE (seeded, plain);
    EXPECT_EQ (namesFor (true, 5), seeded);
    EXPECT_EQ (namesFor (true, -5), seeded) << "the seed is |v| + 1";
    EXPECT_NE (namesFor (true, 6), seeded);
    EXPECT_EQ (namesFor (false, 9), plain) << "without random order no seed is sent";
}

TEST_F (StoreSearchTest, FetchMoreLeavesARunningSearchAlone)
{
    // The answer is held back for 8 seconds, so the search is certain to be running when fetchMore
    // is called right after start.
    client.server.setFault (faultJson (storeSearchPath, R"("kind":"stall","ms":8000)"));
    RecordedStoreSearch recorded (*client.api, storeDatabase, queryFor (""), 50);
    recorded.search.start();
    recorded.search.fetchMore();

    // An accepted fetchMore would have raised the limit to 100 at once.
    EXPECT_EQ (recorded.search.getMaxResults(), 50);
    // The search is still waiting for its answer when the test ends. The callbacks write to names
    // and counters that are destroyed before the search itself, so they are dropped first.
    recorded.search.clearCallbacks();
}

//==============================================================================
TEST (StoreSearchSettings, SeedAndFetchMoreWithoutAServer)
{
    svapitest::SignedInClient unused; // only for a client object; nothing is sent
    SimpleMessageManager bus;
    LocalSampleDatabase database (juce::File(), juce::File(), nullptr, false, &bus, nullptr);
    svsdk::SearchQuery plain (nullptr, nullptr);

    svsdk::SearchQuery similar (nullptr, nullptr);
    svsdk::SimilaritySearchPosition origin;
    origin.uuid = juce::Uuid();
    origin.fileName = "kick 01";
    similar.setProperty (svsdk::Ids::similarityOrigin, origin.toXmlText());

    svsdk::SearchQuery match (nullptr, nullptr);
    match.setProperty (svsdk::Ids::jamahookMode, 2);

    ASSERT_TRUE (unused.signIn());

    struct FetchCase
    {
        // Whether more can be fetched is already decided by the query before any start: a
        // similarity origin or the match mode used here rules it out, a plain query allows it.
        const svsdk::SearchQuery* query;
        bool canFetchMore;
    };

    for (const auto& c : {FetchCase{&plain, true}, FetchCase{&similar, false}, FetchCase{&match, false}})
    {
        StoreBackgroundSearch search (*unused.api, nullptr, database, *c.query, 50, true, {});
        EXPECT_EQ (search.canFetchMore(), c.canFetchMore);
    }

    struct SeedCase
    {
        // The seed is |v| + 1, so it is at least 1: -5 gives 6 and 0 gives 1. At both ends of int
        // the sum would not fit, nor would the absolute value of the minimum, and the result is
        // held at the largest int.
        int value, seed;
    };

    for (const auto& c : {SeedCase{-5, 6}, SeedCase{0, 1}, SeedCase{std::numeric_limits<int>::min(), std::numeric_limits<int>::max()},
                          SeedCase{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()}})
    {
        StoreBackgroundSearch search (*unused.api, nullptr, database, plain, 50, true, {});
        search.setSeed (c.value);
        EXPECT_EQ (search.getSeed(), c.seed) << c.value;
    }
}
} // namespace
