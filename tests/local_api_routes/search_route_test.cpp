// The search route with the library's own search and the stand-in store: what a client reads,
// page by page, and when a stored search is read again or replaced.

#include "search_route_fixture.h"

#include "common/sv_scoped_environment.h"

#include <time.h>

namespace routestest
{
// Registers the route with its default options, so no sub-search is driven by hand and handDriven
// stays empty. The options below are members because they must be set when the fixture is
// constructed, ahead of SetUp().
class SearchRouteTest : public SearchRouteFixture
{
protected:
    void SetUp() override
    {
        SearchRouteFixture::SetUp();

        // A fatal failure in the base SetUp() only returns from that function, so without this
        // check the route would be added to a fixture that is half built.
        if (HasFatalFailure())
            return;

        addSearchRoute();
    }

    /** The lines the local API's channel has written since the last call. */
    juce::StringArray newLogLines()
    {
        const auto lines = svtest::readLines (SvDebugLogger::getChannelFile ("Local API"));
        juce::StringArray fresh;

        for (int i = linesSeen; i < lines.size(); ++i)
            fresh.add (lines[i]);

        linesSeen = lines.size();
        return fresh;
    }

    // Looks for a part of a line, respecting case, so the tests can leave out what varies, such as
    // use counts.
    static bool anyContains (const juce::StringArray& lines, const juce::String& text)
    {
        for (auto& line : lines)
            if (line.contains (text))
                return true;

        return false;
    }

    // Made before the API in SetUp(), so that its channel writes a file.
    svtest::ScopedAppOption debugLogging{SettingsKeys::debug_logging, true};
    svtest::ScopedAppOption storeResults{SettingsKeys::number_of_store_results_2, 100};
    // Each test has a fixture object of its own, so the first call to newLogLines() returns
    // everything the file holds by then.
    int linesSeen = 0;
};

TEST_F (SearchRouteTest, ParameterFailuresAndTheEmptyQuery)
{
    const auto negative = ask ("query=kick&page=-1");
    EXPECT_EQ (negative.status(), 500);
    EXPECT_EQ (negative.body(), "Page must be 0 or greater\r\n");
    EXPECT_EQ (storedItem(), nullptr) << "no search is started";

    // Without a page parameter page 0 is read, which holds the first 8 of the 20 kicks. The
    // assertion also ends the test before a missing stored item could be dereferenced.
    ASSERT_EQ (namesOf (page ("query=kick")).size(), 8u);
    const auto stored = storedItem();
    const auto pagesBefore = stored->getPageCount();

    // Each of these differs from the stored search in its query, and the last two in target or
    // seed as well, so an empty query that got as far as the lookup would replace the stored item.
    for (auto parameters : {"page=0", "query=&page=2&target=both", "query=&randomSeed=4&tags=true"})
    {
        SCOPED_TRACE (parameters);
        const auto empty = ask (parameters);
        EXPECT_EQ (empty.status(), 200);
        EXPECT_EQ (empty.body(), "[]\r\n");
    }

    EXPECT_EQ (storedItem(), stored) << "the stored search is left as it was";
    EXPECT_EQ (stored->getPageCount(), pagesBefore);
    EXPECT_EQ (stored->describe(), "SearchSessionItem kick seed:-1");
}

TEST_F (SearchRouteTest, TheQueryIsDecodedTwice)
{
    // The one name with both words: the fixture's samples are called "kick 00.wav" and so on, so a
    // search for "kick" alone would give more than this result.
    svtest::insertLibraryRow (database.getDb(), juce::Uuid(), SpecialUuids::rootItem, "kick drum loop.wav",
                              false);

    // kick+drum reaches the route as it is sent; kick%2Bdrum arrives as kick+drum. Both search
    // for the two words.
    for (auto query : {"kick+drum", "kick%2Bdrum"})
    {
        SCOPED_TRACE (query);
        EXPECT_EQ (namesOf (page (juce::String ("query=") + query)),
                   std::vector<std::string>{"kick drum loop.wav"});
        EXPECT_EQ (storedItem()->query, "kick drum");
        // Two spaces stand before "of" because the line carries the page text as received, which
        // is empty here. The second round finds the stored search again, yet the line is written
        // for that request too.
        EXPECT_TRUE (anyContains (newLogLines(), "Search for Page  of: kick drum"));
    }
}

// The steps depend on their order, as each is judged against the search the step before it left
// behind. A search is reused when query, seed, hidden mode and target agree and, unless it is
// store-only, the library's content is unchanged.
TEST_F (SearchRouteTest, StoredSearchesAreReusedOnlyForTheSameDetails)
{
    const struct Step
    {
        const char* parameters;
        bool changeLibraryFirst;
        bool reused;
    } steps[] = {
        {"query=kick", false, false},
        {"query=KICK&page=1", false, true},           // the query ignoring case
        {"query=kick&page=1&tags=true", false, true}, // tags play no part
        {"query=kick&randomSeed=5", false, false},
        {"query=kick&randomSeed=5&page=1", false, true},
        {"query=kick&randomSeed=6", false, false},
        {"query=kick", false, false}, // no seed after a seed
        {"query=kick&hidden=include", false, false},
        {"query=kick&hidden=include", true, false}, // the library changed
        {"query=kick&target=store", false, false},
        {"query=kick&target=store", true, true}, // a store-only search ignores the library
        {"query=kick&target=Both", false, false},
        {"query=kick&target=both", false, true},
        {"query=kick&target=both", true, false},
    };

    // Holding the last item keeps it alive, so a new one cannot be created at the same address and
    // pass for it in the comparisons below.
    std::shared_ptr<SearchSessionItem> previous;
    // Discards the lines written so far, so that the first step sees only its own.
    newLogLines();

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.parameters) + (step.changeLibraryFirst ? " after a change" : ""));

        // The version is raised before the request, so the stored search is already out of date
        // when the route looks at it.
        if (step.changeLibraryFirst)
            database.incrementContentVersion();

        const auto answer = ask (step.parameters);
        EXPECT_EQ (answer.status(), 200) << answer.raw;
        const auto current = storedItem();
        ASSERT_NE (current, nullptr);
        const auto lines = newLogLines();

        if (step.reused)
        {
            EXPECT_EQ (current, previous);
            EXPECT_TRUE (anyContains (lines, "] reusing correct search. use count "))
                << lines.joinIntoString ("\n");
        }
        else
        {
            EXPECT_NE (current, previous);
            EXPECT_TRUE (anyContains (lines, "SearchSessionItem adding new item. ["))
                << lines.joinIntoString ("\n");
            // Only the first step finds nothing stored; each later replacement must also log that
            // the old search was dropped.
            EXPECT_TRUE (anyContains (lines, previous == nullptr
                                                 ? "SearchSessionItem no search stored."
                                                 : "] has wrong details, deleting local. use count:"))
                << lines.joinIntoString ("\n");
        }

        previous = current;
    }

    EXPECT_EQ (previous->describe(), "SearchSessionItem kick seed:-1");
}

TEST_F (SearchRouteTest, ReadingPagesUntilAnEmptyOneGivesEveryResultOnce)
{
    // Padding to two digits makes the order of the text that of the numbers, "kick 02" before
    // "kick 10", so this list is already sorted.
    std::vector<std::string> allKicks;

    for (int i = 0; i < 20; ++i)
        allKicks.push_back ("kick " + juce::String (i).paddedLeft ('0', 2).toStdString() + ".wav");

    // Receives the index of the first empty page, which is the number of pages with results.
    int numPages = 0;
    auto names = readAllPages ("query=kick", &numPages);
    EXPECT_LE (namesOf (page ("query=kick&page=0")).size(), 8u);
    EXPECT_GE (numPages, 2) << "page 0 holds the first batch only";
    // Sorting takes the order out of the comparison but keeps duplicates: a sample delivered twice
    // would make 21 names and fail.
    std::sort (names.begin(), names.end());
    EXPECT_EQ (names, allKicks);

    // A random order is read through with one seed; the same seed gives the same order again.
    const auto shuffled = readAllPages ("query=kick&randomSeed=3");
    // Another seed replaces the stored search, so the next read with seed 3 has to shuffle anew
    // and cannot just return the pages kept from before.
    page ("query=kick&randomSeed=4");
    EXPECT_EQ (readAllPages ("query=kick&randomSeed=3"), shuffled);
    auto sortedShuffle = shuffled;
    std::sort (sortedShuffle.begin(), sortedShuffle.end());
    EXPECT_EQ (sortedShuffle, allKicks);

    // Far beyond the last page, once the search has finished: the empty array.
    EXPECT_EQ (ask ("query=kick&randomSeed=3&page=50").body(), "[]\r\n");
}

TEST_F (SearchRouteTest, HiddenModes)
{
    // Set before the first search, which leaves 19 of the 20 samples visible. The mode that shows
    // only hidden items must then find this one alone.
    item (kicks[4]).setFlagBit (CloudItemFlags::HIDDEN, true);

    const struct Case
    {
        const char* hidden;
        size_t count;
        bool hasHidden;
    } cases[] = {
        {"", 19, false},
        {"&hidden=hide", 19, false},
        {"&hidden=Include", 20, true},
        {"&hidden=ONLY", 1, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hidden);
        const auto names = readAllPages (juce::String ("query=kick") + c.hidden);
        EXPECT_EQ (names.size(), c.count);
        EXPECT_EQ (std::find (names.begin(), names.end(), "kick 04.wav") != names.end(), c.hasHidden);
    }

    const auto only = page ("query=kick&hidden=only");
    // Ends the test before an element of an empty array is read.
    ASSERT_EQ (only.size(), 1u);
    EXPECT_EQ (only[0]["hidden"], true);
}

TEST_F (SearchRouteTest, ResultObjects)
{
    // One hour east of UTC all year.
    const svtest::ScopedEnvironmentVariable zone ("TZ", "XYZ-1");
    // Makes the C library take up the new TZ. POSIX counts the offset westwards, which is why -1
    // lies east of UTC.
    tzset();

    // Milliseconds since the epoch, as text: 1700000000123 is 22:13:20.123 UTC, written below as
    // 23:13:20.123+01:00.
    item (kicks[1]).setAttribute ("added_date", "1700000000123");
    item (kicks[1]).assignTag (items.kickTag);

    const auto results = page ("query=kick+01&tags=TRUE");
    ASSERT_EQ (results.size(), 1u);
    // Comparing the whole object also catches a key too many or too few. The expected tags come
    // from the same helper for the item's tags, so the size check after it makes sure that they
    // are not simply empty on both sides.
    EXPECT_EQ (results[0], (nlohmann::json{{"addedDate", "2023-11-14T23:13:20.123+01:00"},
                                           {"hidden", false},
                                           {"isAudio", true},
                                           {"isCloudStoredItem", false},
                                           {"isDirectory", false},
                                           {"isOffline", false},
                                           {"isSyncedToSonivaultServer", true},
                                           {"isUserContent", false},
                                           {"name", "kick 01.wav"},
                                           {"ownership", "BoughtContent"},
                                           {"productId", -1},
                                           {"tags", ItemBody::itemTagsToJson (context(), item (kicks[1]))},
                                           {"uuid", kicks[1].toDashedString().toStdString()}}));
    EXPECT_EQ (results[0]["tags"].size(), 1u);

    // Without an "added_date" the epoch, in local time; no "tags" unless asked for.
    const auto plain = page ("query=kick+02");
    ASSERT_EQ (plain.size(), 1u);
    EXPECT_EQ (plain[0]["addedDate"], "1970-01-01T01:00:00.000+01:00");
    EXPECT_FALSE (plain[0].contains ("tags"));

    // The library's other kinds of item tell their own ownership.
    const auto user = page ("query=mine");
    ASSERT_EQ (user.size(), 1u);
    EXPECT_EQ (user[0]["ownership"], "UserContent");
    EXPECT_EQ (user[0]["isUserContent"], true);

    const auto cloud = page ("query=cloud");
    ASSERT_EQ (cloud.size(), 1u);
    EXPECT_EQ (cloud[0]["ownership"], "CloudStorage");
    EXPECT_EQ (cloud[0]["isCloudStoredItem"], true);

    ::unsetenv ("TZ");
    // Reads the zone again once the variable is gone, as the C library could otherwise keep the
    // one-hour offset for later tests in this process.
    tzset();
}

// An item's own id comes first, then that of the closest folder above it, and -1 if none has one.
// The pack's 7 has to reach "zap 3.wav" through two folders without ids.
TEST_F (SearchRouteTest, ProductIdsComeFromTheNearestFolderThatHasOne)
{
    // Several results below the same folders, so the folders' ids are read once for the page.
    auto& db = database.getDb();
    // A default-constructed juce::Uuid is random, so these are four different ids.
    const juce::Uuid kits, packKits, loose, deeper;
    svtest::insertLibraryRow (db, kits, items.pack, "Kits", true);
    svtest::insertLibraryRow (db, packKits, kits, "More kits", true);
    svtest::insertLibraryRow (db, loose, SpecialUuids::rootItem, "Loose folder", true);
    svtest::insertLibraryRow (db, deeper, loose, "Deeper", true);

    // "zap 4.wav" and "zap 8.wav" share a folder: the 9 set on the first must not be remembered as
    // the folder's id, or the second would no longer give 7.
    const struct Row
    {
        const char* name;
        juce::Uuid parent;
        const char* ownId;
        int expected;
    } rows[] = {
        {"zap 1.wav", kits, nullptr, 7},
        {"zap 2.wav", kits, nullptr, 7},
        {"zap 3.wav", packKits, nullptr, 7},
        {"zap 4.wav", packKits, "9", 9},
        {"zap 5.wav", loose, nullptr, -1},
        {"zap 6.wav", deeper, nullptr, -1},
        {"zap 7.wav", deeper, nullptr, -1},
        {"zap 8.wav", packKits, nullptr, 7},
        {"zap 9.wav", SpecialUuids::rootItem, nullptr, -1},
    };

    std::map<std::string, int> expected;

    for (const auto& row : rows)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (db, uuid, row.parent, row.name, false);

        if (row.ownId != nullptr)
            item (uuid).setAttribute ("product_id", row.ownId);

        expected[row.name] = row.expected;
        // Checks the item's own answer against the same number, so the route and getProductId()
        // are held to one rule.
        EXPECT_EQ (item (uuid).getProductId(), row.expected) << row.name;
    }

    std::map<std::string, int> answered;

    // Ten pages are enough for nine samples, since each page before the empty one holds at least
    // one.
    for (int index = 0; index < 10; ++index)
    {
        const auto results = page ("query=zap&page=" + juce::String (index));

        if (results.empty())
            break;

        for (auto& result : results)
            answered[result["name"].get<std::string>()] = result["productId"].get<int>();
    }

    // Equal maps need the same names as well as the same ids, so a sample missing from the pages
    // fails here too.
    EXPECT_EQ (answered, expected);
}

TEST_F (SearchRouteTest, StoreResultsAreStoreContent)
{
    const auto store = readAllPages ("query=kick&target=store");
    // With no results the loops over them would check nothing and the test would pass.
    ASSERT_FALSE (store.empty());

    for (auto& name : store)
        EXPECT_TRUE (juce::String (name).containsIgnoreCase ("kick")) << name;

    const auto first = page ("query=kick&target=store&page=0");
    ASSERT_FALSE (first.empty());

    for (auto& result : first)
    {
        EXPECT_EQ (result["ownership"], "StoreContent") << result.dump();
        EXPECT_EQ (result["isUserContent"], false);
    }

    // Both sources: the library's items keep their own ownership beside the store's.
    std::set<std::string> ownerships;

    // Walks the pages itself because readAllPages() returns names only. The limit ends the loop
    // should an empty page never come.
    for (int index = 0; index < 100; ++index)
    {
        const auto results = page ("query=kick&target=both&page=" + juce::String (index));

        if (results.empty())
            break;

        for (auto& result : results)
            ownerships.insert (result["ownership"].get<std::string>());
    }

    // The exact set shows that both sources contributed and that no other ownership slipped in.
    EXPECT_EQ (ownerships, (std::set<std::string>{"BoughtContent", "StoreContent"}));
}
} // namespace routestest
