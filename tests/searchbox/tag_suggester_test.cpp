// The tag counts of a page's results and the tags suggested from the query, the counts and the
// recent searches, over a small catalogue with the fixed roots and content-type tags.

#include <browser/sv_page_search_context.h>
#include <browser/sv_system_context.h>
#include <common/sv_test_support.h>
#include <database/cloud_item_shared_object.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <searchbox/sv_recent_searches.h>
#include <searchbox/tag_suggester.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_state_holder.h>
#include <svsdk/tag_test_helpers.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

namespace
{
using Uuids = std::vector<juce::Uuid>;

/** Instruments, genres, content types and formats, each tag named once. */
class SuggesterCatalogue
{
public:
    // Parents are added before their children, because tag() finds a parent through the names
    // recorded so far: "Kick" can go below "Drums" only once "Drums" is in byName.
    SuggesterCatalogue()
    {
        const auto root = SpecialUuids::tagTreeRoot;
        add (SpecialUuids::instrumentCategory, root, "INSTRUMENT");
        add (SpecialUuids::genreCategory, root, "GENRE");
        add (SpecialUuids::contentTypeCategory, root, "CONTENT TYPE");
        add (SpecialUuids::formatCategory, root, "FORMAT");

        // These tags take fixed uuids because the tests and the catalogue refer to them through
        // SpecialUuids. "Construction Kit" and "WAV" are only looked up by name, so they get new
        // uuids.
        add (SpecialUuids::loop, SpecialUuids::contentTypeCategory, "Loop");
        add (SpecialUuids::oneShot, SpecialUuids::contentTypeCategory, "One-shot");
        addNew ("Construction Kit", SpecialUuids::contentTypeCategory);
        add (SpecialUuids::showOnlyAudioFiles, SpecialUuids::formatCategory, "Audio Files");
        addNew ("WAV", SpecialUuids::formatCategory);

        for (auto name : {"Bass", "Drums", "Keys", "Synth", "Guitar"})
            addNew (name, SpecialUuids::instrumentCategory);

        // Percussion is kept out of the loop above because it needs its fixed uuid. It is the
        // parent whose children are cut to a short list until the root is expanded.
        add (SpecialUuids::percussionInstrument, SpecialUuids::instrumentCategory, "Percussion");

        for (auto name : {"Kick", "Snare", "Hats"})
            addNew (name, tag ("Drums"));

        for (auto name : {"808 Kick", "Acoustic Kick"})
            addNew (name, tag ("Kick"));

        // Only exact short-list names count: "shaker" and "Woodblocks" are not on it.
        for (auto name : {"Bell", "Clap", "Cowbell", "shaker", "Woodblocks"})
            addNew (name, SpecialUuids::percussionInstrument);

        for (auto name : {"House", "Techno", "Ambient", "Trap", "Dubstep"})
            addNew (name, SpecialUuids::genreCategory);

        for (auto name : {"Deep House", "Tech House"})
            addNew (name, tag ("House"));

        catalogue.get()->enableSortOrders();
    }

    // An unknown name stops a debug build at the assertion. In a release build it yields the null
    // uuid, so a misspelled name in a table row shows up as a wrong result and not as a crash.
    juce::Uuid tag (const juce::String& name) const
    {
        const auto found = byName.find (name);
        jassert (found != byName.end());
        return found != byName.end() ? found->second : juce::Uuid::null();
    }

    // Keeps the order of the names given, and repeats a uuid if its name is repeated.
    Uuids tags (std::initializer_list<const char*> names) const
    {
        Uuids list;

        for (auto name : names)
            list.push_back (tag (name));

        return list;
    }

    /** The names of the tags, joined with ", "; "?" for a tag the catalogue lacks. */
    juce::String names (const Uuids& list) const
    {
        juce::StringArray text;

        for (const auto& uuid : list)
        {
            // The map is keyed by name, so finding a uuid means walking through its entries. That
            // is cheap enough for a few dozen tags.
            const auto found = std::find_if (byName.begin(), byName.end(),
                                             [&uuid] (const auto& entry) { return entry.second == uuid; });
            text.add (found != byName.end() ? found->first : juce::String ("?"));
        }

        return text.joinIntoString (", ");
    }

    svsdk::TagManager* get() noexcept { return catalogue.get(); }

private:
    void add (const juce::Uuid& uuid, const juce::Uuid& parent, const juce::String& name)
    {
        // A second tag with the same name would replace the first one here, and names() would then
        // print "?" for the first. Names must therefore stay unique across the whole tree, not
        // just among siblings.
        catalogue.add (uuid, parent, name);
        byName[name] = uuid;
    }

    // A default-constructed juce::Uuid is a new random one, unlike juce::Uuid::null(), so each
    // call makes a separate tag.
    void addNew (const juce::String& name, const juce::Uuid& parent) { add (juce::Uuid(), parent, name); }

    svtagtest::HandMadeCatalogue catalogue;
    std::map<juce::String, juce::Uuid> byName;
};

// Gives each test its own catalogue, database, query and context. The suggesters read the query,
// the available tags and the services through provider, so a test changes what they see by
// changing these members.
struct SuggesterFixture : public ::testing::Test
{
    // The context is given the addresses of the fixture's own members, so a suggester built on it
    // must not outlive the fixture.
    SuggesterFixture()
    {
        services.tagManager = tags.get();
        services.recentSearches = &recent;
        provider.services = &services;
        provider.query = &query;
        provider.availableTags = &available;
    }

    // Makes a new file row on each call, even for equal tag lists, and assigns the tags to the
    // object behind it. A test that wants the same item twice has to keep and reuse the returned
    // one.
    CloudItem item (const Uuids& itemTags)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (db.getDb(), uuid, SpecialUuids::rootItem, "item.wav", false);
        auto made = CloudItem::forUuid (db, uuid);

        for (const auto& tag : itemTags)
            made.getObject()->assignTag (tag);

        return made;
    }

    /** Records one recent search per entry, each including the named tags. */
    void recordSearches (RecentSearchRecorder& recorder,
                         const std::vector<std::vector<const char*>>& searches)
    {
        // This query has the catalogue, unlike the fixture's own, and is separate from it, so
        // recording searches leaves the tag states under test alone.
        svsdk::SearchQuery recorded (nullptr, tags.get());
        recorder.setQueryProvider (&recorded);

        for (const auto& names : searches)
        {
            // Without this the tags would pile up from entry to entry: {"Trap"}, {"Techno"} would
            // record a second search for both tags.
            recorded.clear();

            for (auto name : names)
                recorded.setTagState (tags.tag (name), 1);

            recorder.recordCurrentSearch();
        }

        // The recorder lives on after this function but the recorded query does not, so the
        // recorder has to let go of it here.
        recorder.setQueryProvider (nullptr);
    }

    // Counts the notices only, so a test can tell one recomputation from two even when the
    // suggested tags stay the same.
    struct Notices : public TagSuggester::Listener, public SearchSummary::Listener
    {
        void tagSuggestionsChanged() override { ++suggestions; }
        void searchSummaryChanged() override { ++summaries; }
        int suggestions = 0, summaries = 0;
    };

    // Members are constructed in the order of their declaration. The tags must come before the
    // summary, which takes their manager, and the folder before the recorder, which takes a path
    // in it.
    SuggesterCatalogue tags;
    svtest::TempFolder folder;
    RecentSearchRecorder recent{nullptr, folder / "recent_searches.xml"}; // stays empty
    SystemContext services;
    svsdk::SearchQuery query{nullptr, nullptr}; // no catalogue: a tag and its child may both be included
    svsdk::TagStateCache available;
    PageSearchContext provider;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, true, nullptr, nullptr};
    SearchSummary summary{tags.get()};
};

//==============================================================================
TEST_F (SuggesterFixture, SummaryCountsEachItemOnceWithTheAncestorsOfItsTags)
{
    // A random uuid that the catalogue does not know. It has no ancestors there, yet is expected
    // to be counted under its own uuid.
    const juce::Uuid unknown;
    // The first item counts 808 Kick, Acoustic Kick, Kick, Drums and the instrument root once
    // each. The second adds Snare, Drums and the instrument root, plus House and the genre root,
    // which makes Drums 2 and the genre root 1.
    EXPECT_TRUE (summary.addItem (item (tags.tags ({"808 Kick", "Acoustic Kick"}))));
    EXPECT_TRUE (summary.addItem (item (tags.tags ({"Snare", "House"}))));
    EXPECT_TRUE (summary.addItem (item ({unknown})));
    EXPECT_FALSE (summary.addItem (item ({}))) << "an item without tags counts, but gives no tag";

    EXPECT_EQ (summary.getItemCount(), 4);
    EXPECT_EQ (summary.getCount (tags.tag ("Kick")), 1) << "two children of Kick, one item";
    EXPECT_EQ (summary.getCount (tags.tag ("Drums")), 2);
    EXPECT_EQ (summary.getCount (SpecialUuids::instrumentCategory), 2);
    EXPECT_EQ (summary.getCount (SpecialUuids::genreCategory), 1);
    EXPECT_EQ (summary.getCount (unknown), 1);
    EXPECT_EQ (summary.getCount (SpecialUuids::tagTreeRoot), 0) << "the top root is never counted";
}

TEST_F (SuggesterFixture, SummaryStopsCountingAfterFiveThousandItems)
{
    // The summary does not look for repeated items, so one database row can be added again and
    // again to reach the limit.
    const auto kick = item (tags.tags ({"Kick"}));

    for (int i = 0; i < SearchSummary::maxItems; ++i)
        ASSERT_TRUE (summary.addItem (kick));

    // This is a copy, so the comparison below is with the counts as they stood at the limit.
    const auto countsBefore = summary.getTagCounts();
    // The return value is false although the item has a tag: past the limit neither the item nor
    // its tags are counted.
    EXPECT_FALSE (summary.addItem (item (tags.tags ({"House"}))));
    EXPECT_EQ (summary.getItemCount(), SearchSummary::maxItems);
    EXPECT_EQ (summary.getTagCounts(), countsBefore);
    EXPECT_EQ (summary.getCount (tags.tag ("Kick")), SearchSummary::maxItems);
}

/** The fixture as a plain object, so that a table's item makers can use it, with folders and a
    second database.
*/
struct BulkSummaryFixture : public SuggesterFixture
{
    // TestBody() is pure virtual in ::testing::Test, so the fixture can be created as a local
    // variable only with an override. The empty body is never the test itself.
    void TestBody() override {}

    // Differs from item() only in the folder flag of the row, so that the bulk count is checked
    // for folders as well as files.
    CloudItem folderItem (const Uuids& itemTags)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (db.getDb(), uuid, SpecialUuids::rootItem, "folder", true);
        auto made = CloudItem::forUuid (db, uuid);

        for (const auto& tag : itemTags)
            made.getObject()->assignTag (tag);

        return made;
    }

    // The row and its tags live in the second database. An item made here cannot be counted from
    // the tag rows of the first one.
    CloudItem otherDatabaseItem (const Uuids& itemTags)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (other.getDb(), uuid, SpecialUuids::rootItem, "other.wav", false);
        auto made = CloudItem::forUuid (other, uuid);

        for (const auto& tag : itemTags)
            made.getObject()->assignTag (tag);

        return made;
    }

    LocalSampleDatabase other{juce::File(), juce::File(), nullptr, false, nullptr, nullptr};
};

// Each list is counted item by item with addItem() and in bulk with countItems(): the same counts.
TEST (SearchSummaryInBulk, CountsWhatCountingEachItemCounts)
{
    using Maker = std::function<std::vector<CloudItem> (BulkSummaryFixture&)>;
    // Each case is a function and not a finished list, since its items need rows in the databases
    // of a fixture that is created only when the case runs.
    const std::vector<std::pair<const char*, Maker>> cases{
        {"tagged and untagged files, a null item",
         [] (BulkSummaryFixture& f)
         {
             // The null item and the untagged file must be handled alike by both ways of counting.
             // The last file has a random tag that is not in the catalogue.
             return std::vector<CloudItem>{
                 f.item (f.tags.tags ({"808 Kick", "Acoustic Kick"})), f.item ({}), CloudItem(),
                 f.item (f.tags.tags ({"Snare", "Deep House", "Loop"})), f.item ({juce::Uuid()})};
         }},
        {"folders and files of two databases",
         [] (BulkSummaryFixture& f)
         {
             // The databases alternate within the list, and Kick is used in both, so its count of
             // 2 has to be added up across them.
             return std::vector<CloudItem>{f.folderItem (f.tags.tags ({"Drums", "Techno"})),
                                           f.otherDatabaseItem (f.tags.tags ({"Kick", "House"})),
                                           f.item (f.tags.tags ({"Kick"})), f.folderItem ({}),
                                           f.otherDatabaseItem ({})};
         }},
        {"more rows than one statement reads, each item twice",
         [] (BulkSummaryFixture& f)
         {
             // The patterns are dealt out in turn, so each fourth item has no tags. In the last
             // pattern two tags share the parent House, which may be counted only once for the
             // item.
             const std::vector<Uuids> patterns{f.tags.tags ({"Kick", "Snare"}),
                                               f.tags.tags ({"Bass", "Trap"}),
                                               {},
                                               f.tags.tags ({"Tech House", "Deep House", "WAV"})};
             std::vector<CloudItem> items;

             // Two full chunks and three rows more, so the reading has to go on past a chunk
             // boundary and also end with a partly filled chunk.
             for (int i = 0; i < 2 * LibraryItemLookups::tagReadChunkSize + 3; ++i)
                 items.push_back (f.item (patterns[(size_t)i % patterns.size()]));

             // The copy is needed because a vector must not insert a range of its own elements
             // into itself. The repeats follow in reverse order, and as they are exactly half of
             // the list, each item is passed once to either call of countItems() below.
             const auto distinct = items;
             items.insert (items.end(), distinct.rbegin(), distinct.rend());
             return items;
         }},
        {"more items than the summary counts",
         [] (BulkSummaryFixture& f)
         {
             // Three rows are repeated to fill the list, which avoids creating thousands of them.
             // The untagged one uses up the limit like the others.
             const std::vector<CloudItem> few{f.item (f.tags.tags ({"Kick"})),
                                              f.item (f.tags.tags ({"House"})), f.item ({})};
             std::vector<CloudItem> items;

             // With the Ambient item added afterwards, the list is six items longer than the
             // limit. Split in halves, it reaches the limit during the second call, which must
             // remember how many items the first one counted.
             for (int i = 0; i < SearchSummary::maxItems + 5; ++i)
                 items.push_back (few[(size_t)i % few.size()]);

             // The last items would change the counts, were they counted.
             items.push_back (f.item (f.tags.tags ({"Ambient"})));
             return items;
         }},
    };

    for (const auto& [name, makeItems] : cases)
    {
        SCOPED_TRACE (name);
        // A new fixture for each case, so that no rows are left from the one before. It is
        // declared before the items and so outlives them.
        BulkSummaryFixture f;
        const auto items = makeItems (f);

        SearchSummary oneByOne (f.tags.get());
        // addItem() stands on the left of the || below, so it is called for each item. The other
        // way round, the first true result would end the counting.
        bool anyCounted = false;

        for (const auto& item : items)
            anyCounted = oneByOne.addItem (item) || anyCounted;

        // In two calls, so that the second starts where the first stopped.
        SearchSummary inBulk (f.tags.get());
        // Rounded down for an odd length: five items are split into two and three.
        const auto half = items.size() / 2;
        const auto firstCounted = inBulk.countItems ({items.begin(), items.begin() + (std::ptrdiff_t)half});
        const auto secondCounted = inBulk.countItems ({items.begin() + (std::ptrdiff_t)half, items.end()});

        EXPECT_EQ (inBulk.getItemCount(), oneByOne.getItemCount());
        EXPECT_EQ (inBulk.getTagCounts(), oneByOne.getTagCounts());
        // Each bulk call reports only on its own part, so the two results are joined before they
        // are compared with the result of the single calls.
        EXPECT_EQ (firstCounted || secondCounted, anyCounted);
        // Guards against a comparison of two empty summaries, which would be equal without showing
        // anything.
        EXPECT_FALSE (inBulk.getTagCounts().empty());
    }
}

TEST_F (SuggesterFixture, SummaryTellsItsListenersOncePerBatchAndOnlyWhenSomethingChanged)
{
    std::vector<int> order;

    // Writes its own number to the shared list, so the list shows both how often the listeners are
    // called and in which order.
    struct Recording : public SearchSummary::Listener
    {
        Recording (std::vector<int>& o, int i) : order (o), id (i) {}
        void searchSummaryChanged() override { order.push_back (id); }
        std::vector<int>& order;
        int id;
    } one (order, 1), two (order, 2);

    // The second listener is added twice on purpose: the order {2, 1} expected below shows that it
    // is still told only once.
    summary.addListener (&one);
    summary.addListener (&two);
    summary.addListener (&two);

    summary.clear();
    EXPECT_TRUE (order.empty()) << "clearing an empty summary tells no one";

    summary.addItems ({item ({}), item ({})});
    EXPECT_TRUE (order.empty()) << "no tag was counted";

    summary.addItems ({item (tags.tags ({"Kick"})), item (tags.tags ({"Bass"}))});
    EXPECT_EQ (order, (std::vector<int>{2, 1})) << "once per batch, most recently added first";

    summary.clear();
    EXPECT_EQ (summary.getItemCount(), 0);
    EXPECT_TRUE (summary.getTagCounts().empty());
    // Two listeners times two notices, one for the batch with tags and one for clearing a summary
    // that had counts.
    EXPECT_EQ (order.size(), 4u);

    // The summary belongs to the fixture and outlives these local listeners, so they must be
    // removed before the test returns.
    summary.removeListener (&one);
    summary.removeListener (&two);
}

//==============================================================================
struct ChildCase
{
    const char* name;
    juce::Uuid root;
    // Whether the children of the root are offered while the query includes no tag below it. If
    // not, the list is empty in that situation.
    bool suggestRootChildren;
    std::vector<const char*> included;
    bool expandRoot;
    // The names in the exact order of the suggestions, since they are compared as one joined
    // string.
    const char* expected;
};

TEST_F (SuggesterFixture, ChildSuggesterOffersTheChildrenOfTheDeepestIncludedTags)
{
    const auto instrument = SpecialUuids::instrumentCategory;
    const auto genre = SpecialUuids::genreCategory;

    // Only the deepest included tags give suggestions: with Kick, Bass and Percussion, Kick gives
    // its two children, Bass has none, and Percussion gives the short list Bell and Clap. An
    // included leaf such as Hats gives nothing; it does not bring back the children of the root.
    const ChildCase cases[] = {
        {"empty query, root children",
         instrument,
         true,
         {},
         false,
         "Bass, Drums, Guitar, Keys, Percussion, Synth"},
        {"empty query, nothing", genre, false, {}, false, ""},
        {"included tag", instrument, true, {"Drums"}, false, "Hats, Kick, Snare"},
        {"tag and child: the child's children",
         instrument,
         true,
         {"Drums", "Kick"},
         false,
         "808 Kick, Acoustic Kick"},
        {"several deepest tags",
         instrument,
         true,
         {"Kick", "Bass", "Percussion"},
         false,
         "808 Kick, Acoustic Kick, Bell, Clap"},
        {"tags of another root are ignored", genre, false, {"Drums"}, false, ""},
        {"a genre's children", genre, false, {"House", "Kick"}, false, "Deep House, Tech House"},
        {"short list", instrument, true, {"Percussion"}, false, "Bell, Clap"},
        {"short list expanded",
         instrument,
         true,
         {"Percussion"},
         true,
         "Bell, Clap, Cowbell, shaker, Woodblocks"},
        {"included leaf", instrument, true, {"Hats"}, false, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        query.clear();

        for (auto name : c.included)
            query.setTagState (tags.tag (name), 1);

        // Created after the query is filled, so the first list has to match the query without any
        // message being delivered.
        ChildTagSuggester suggester (provider, c.root, c.suggestRootChildren);
        // True for a root that is not expanded, even in the cases where expanding it would reveal
        // no further tag.
        EXPECT_TRUE (suggester.canShowMore (c.root));

        if (c.expandRoot)
        {
            Notices notices;
            // The second expandRoot() finds the root already expanded and still gives a notice.
            // setExpandedRoots() differs: it stays silent when given the same set.
            suggester.addListener (&notices);
            suggester.expandRoot (c.root);
            suggester.expandRoot (c.root);
            EXPECT_EQ (notices.suggestions, 2) << "every refresh tells, changed or not";
            EXPECT_FALSE (suggester.canShowMore (c.root));
            suggester.removeListener (&notices);
        }

        EXPECT_EQ (tags.names (suggester.getSuggestedTags()), juce::String (c.expected));
    }
}

TEST_F (SuggesterFixture, ChildSuggesterFollowsTheQuery)
{
    ChildTagSuggester suggester (provider, SpecialUuids::instrumentCategory, true);
    Notices notices;
    suggester.addListener (&notices);

    query.setTagState (tags.tag ("Drums"), 1);
    // The change of the query reaches the suggester through a message, so the new list can be read
    // only after the pending ones are delivered.
    svtest::deliverPendingMessages();
    EXPECT_EQ (tags.names (suggester.getSuggestedTags()), "Hats, Kick, Snare");
    EXPECT_EQ (notices.suggestions, 1);

    // Passing the same set again changes nothing and recomputes nothing.
    suggester.setExpandedRoots ({});
    EXPECT_EQ (notices.suggestions, 1);
    suggester.setExpandedRoots ({SpecialUuids::instrumentCategory});
    EXPECT_EQ (notices.suggestions, 2);

    // The notices object is declared after the suggester and destroyed before it, so it must not
    // stay registered.
    suggester.removeListener (&notices);
}

//==============================================================================
struct BetterCase
{
    const char* name;
    // Included tags are set to state 1 and excluded ones to state 3. Either state keeps a tag
    // itself out of the counted suggestions.
    std::vector<const char*> included, excluded;
    // One inner list per item, with "?" for a tag unknown to the catalogue. An empty list matters
    // too, as it raises the item count: with {"House"} and {"House", "Techno"}, House is on 2 of 2
    // items and is left out, but with an untagged third item it would be on 2 of 3 and could be
    // offered.
    std::vector<std::vector<const char*>> items;
    std::vector<juce::Uuid> expanded;
    // One inner list per recorded search, oldest first. Trap, Techno and Ambient with two searches
    // each win over Dubstep with one, although Dubstep was searched for last. Kick and Snare are
    // no genres and play no part.
    std::vector<std::vector<const char*>> recentSearches;
    // Children of an included genre are offered only if listed here. For House with items {"Tech
    // House"} and {"House"}, House is on both items, so it hides nothing and Tech House comes last
    // as a counted genre. With {"Tech House"} and {}, House is on one of two, hides Tech House
    // among the counted genres, and Tech House moves up beside Deep House.
    std::vector<const char*> availableTags;
    const char* expected;
    // Whether counted tags were held back for the root. The check below combines this with the
    // expanded roots, as an expanded root never offers to show more.
    bool moreInstruments = false, moreGenres = false;
};

TEST_F (SuggesterFixture, BetterSuggesterCombinesQueryCountsAndRecentGenres)
{
    const auto instrument = SpecialUuids::instrumentCategory;
    const auto genre = SpecialUuids::genreCategory;
    const char* rootChildren = "Bass, Drums, Guitar, Keys, Percussion, Synth";
    // The rows leave out the instrument part when it is just the children of the root. This puts
    // it back in front, without a trailing comma if nothing follows.
    const auto withRootChildren = [rootChildren] (const char* rest) {
        return juce::String (rootChildren) +
               (juce::String (rest).isEmpty() ? "" : ", " + juce::String (rest));
    };

    // In the case with trimmed genres, Ambient is on 4 of 5 items, Dubstep on 3, House on 2 and
    // Techno on 1. The first three are kept, and the untagged item stops Ambient from being on
    // every item. The recent searches then add Trap and bring Techno back, and the genres are
    // expected in alphabetical order, not by count.
    const BetterCase cases[] = {
        {"empty query", {}, {}, {}, {}, {}, {}, "Loop, One-shot"},
        {"included instrument", {"Drums"}, {}, {}, {}, {}, {}, "Hats, Kick, Snare, Loop, One-shot"},
        {"tag and child included",
         {"Drums", "Kick"},
         {},
         {},
         {},
         {},
         {},
         "808 Kick, Acoustic Kick, Loop, One-shot"},
        {"short list", {"Percussion"}, {}, {}, {}, {}, {}, "Bell, Clap, Loop, One-shot"},
        {"short list, instruments expanded",
         {"Percussion"},
         {},
         {},
         {instrument},
         {},
         {},
         "Bell, Clap, Cowbell, shaker, Woodblocks, Loop, One-shot"},
        {"a tag on every item is left out",
         {},
         {},
         {{"House"}, {"House", "Techno"}},
         {},
         {},
         {},
         "Loop, One-shot, Techno"},
        {"a counted ancestor hides its descendants; unknown tags go",
         {},
         {},
         {{"Deep House", "?"}, {"House"}, {"Techno"}},
         {},
         {},
         {},
         "Loop, One-shot, House, Techno"},
        {"tags with a state are left out",
         {},
         {"Techno"},
         {{"Techno"}, {"House"}, {}},
         {},
         {},
         {},
         "Loop, One-shot, House"},
        {"three genres: nothing more to show",
         {},
         {},
         {{"Ambient", "Dubstep", "House"}, {"Ambient"}, {}},
         {},
         {},
         {},
         "Loop, One-shot, Ambient, Dubstep, House"},
        {"genres trimmed to the three most counted, then recent ones",
         {},
         {},
         {{"Ambient", "Dubstep", "House", "Techno"},
          {"Ambient", "Dubstep", "House"},
          {"Ambient", "Dubstep"},
          {"Ambient"},
          {}},
         {},
         {{"Trap"}, {"Techno"}},
         {},
         "Loop, One-shot, Ambient, Dubstep, House, Techno, Trap",
         false,
         true},
        {"the three genres searched for most",
         {},
         {},
         {},
         {},
         {{"Trap"},
          {"Trap", "Kick"},
          {"Techno"},
          {"Techno", "Kick"},
          {"Ambient"},
          {"Ambient", "Snare"},
          {"Dubstep"}},
         {},
         "Loop, One-shot, Ambient, Techno, Trap"},
        {"genres expanded: up to eight",
         {},
         {},
         {{"Ambient", "Dubstep", "House", "Techno"},
          {"Ambient", "Dubstep", "House"},
          {"Ambient", "Dubstep"},
          {"Ambient"},
          {}},
         {genre},
         {},
         {},
         "Loop, One-shot, Ambient, Dubstep, House, Techno"},
        {"counted instruments hidden while not expanded",
         {"Drums"},
         {},
         {{"Kick"}, {"Snare", "Bass"}, {"Synth"}, {}},
         {},
         {},
         {},
         "Hats, Kick, Snare, Loop, One-shot",
         true},
        {"counted instruments shown when expanded",
         {"Drums"},
         {},
         {{"Kick"}, {"Snare", "Bass"}, {"Synth"}, {}},
         {instrument},
         {},
         {},
         "Hats, Kick, Snare, Bass, Synth, Loop, One-shot"},
        {"expanded: the three most counted instruments",
         {"Drums"},
         {},
         {{"Bass", "Synth", "Keys", "Guitar"}, {"Bass", "Synth", "Keys"}, {"Bass"}, {}, {}},
         {instrument},
         {},
         {},
         "Hats, Kick, Snare, Bass, Keys, Synth, Loop, One-shot",
         true},
        {"instrument suggestions hide their counted ancestors",
         {"Kick"},
         {},
         {{"808 Kick"}, {"Drums"}, {"Kick"}, {}},
         {instrument},
         {},
         {},
         "808 Kick, Acoustic Kick, Loop, One-shot"},
        {"counted tags below an instrument suggestion are left out",
         {},
         {},
         {{"Kick"}, {}},
         {instrument},
         {},
         {},
         "Loop, One-shot"},
        {"a format query gets the counted content types",
         {"WAV"},
         {},
         {{"Construction Kit"}, {"Loop"}, {}},
         {},
         {},
         {},
         "Construction Kit, Loop"},
        {"the format root counts as a format query",
         {"FORMAT"},
         {},
         {{"Construction Kit"}, {}},
         {},
         {},
         {},
         "Construction Kit"},
        {"with the audio files tag, loops and one-shots again",
         {"WAV", "Audio Files"},
         {},
         {{"Construction Kit"}, {}},
         {},
         {},
         {},
         "Loop, One-shot"},
        {"a query naming the loop tag gets the counted content types",
         {},
         {"Loop"},
         {{"Construction Kit"}, {"Loop"}, {}},
         {},
         {},
         {},
         "Construction Kit"},
        {"available genre suggestions not counted come after the instruments",
         {"House"},
         {},
         {{"Tech House"}, {"House"}},
         {},
         {},
         {"Deep House", "Tech House"},
         "Deep House, Loop, One-shot, Tech House"},
        {"a counted genre whose counted parent the query includes stays hidden",
         {"House"},
         {},
         {{"Tech House"}, {}},
         {},
         {},
         {"Deep House", "Tech House"},
         "Deep House, Tech House, Loop, One-shot"},
        {"genre suggestions that are not available are left out",
         {"House"},
         {},
         {},
         {},
         {},
         {},
         "Loop, One-shot"},
    };

    int caseIndex = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        query.clear();

        for (auto name : c.included)
            query.setTagState (tags.tag (name), 1);

        for (auto name : c.excluded)
            query.setTagState (tags.tag (name), 3);

        Uuids availableList;

        for (auto name : c.availableTags)
            availableList.push_back (tags.tag (name));

        // Set for each case, even to an empty list, because the cache is shared and would
        // otherwise keep the tags of the case before.
        available.setAvailableTags (availableList);

        // A file name of its own for each case, so that no recorder can load searches that an
        // earlier case has saved.
        RecentSearchRecorder caseRecent (nullptr, folder / ("recent" + juce::String (caseIndex++) + ".xml"));
        recordSearches (caseRecent, c.recentSearches);
        services.recentSearches = &caseRecent;

        // Declared before the suggester that uses it, so it is destroyed after it.
        SearchSummary counts (tags.get());
        BetterTagSuggester suggester (provider, counts);
        EXPECT_TRUE (suggester.getSuggestedTags().empty()) << "nothing is computed before a notice";

        std::vector<CloudItem> items;

        for (const auto& names : c.items)
        {
            Uuids itemTags;

            // Each "?" becomes a new random uuid, so two of them are never the same tag.
            for (auto name : names)
                itemTags.push_back (juce::String (name) == "?" ? juce::Uuid() : tags.tag (name));

            items.push_back (item (itemTags));
        }

        counts.addItems (items);
        suggester.setExpandedRoots ({c.expanded.begin(), c.expanded.end()});
        // A case without items or expanded roots changes nothing that would give a notice, and no
        // messages are delivered in this loop, so the list is computed by an explicit refresh.
        suggester.refresh();

        // The instrument part is the root's children unless the query includes an instrument.
        const bool queryHasInstrument = std::any_of (
            c.included.begin(), c.included.end(),
            [this] (const char* name)
            { return tags.get()->isTagOrDescendantOf (tags.tag (name), SpecialUuids::instrumentCategory); });

        const auto expected = queryHasInstrument ? juce::String (c.expected) : withRootChildren (c.expected);
        EXPECT_EQ (tags.names (suggester.getSuggestedTags()), expected);

        const bool instrumentsExpanded = std::count (c.expanded.begin(), c.expanded.end(), instrument) != 0;
        const bool genresExpanded = std::count (c.expanded.begin(), c.expanded.end(), genre) != 0;
        EXPECT_EQ (suggester.canShowMore (instrument), c.moreInstruments && !instrumentsExpanded);
        EXPECT_EQ (suggester.canShowMore (genre), c.moreGenres && !genresExpanded);
        EXPECT_FALSE (suggester.canShowMore (SpecialUuids::contentTypeCategory));
        // No case expands the format root, so this expects true each time, whereas the content
        // types above never have more to show.
        EXPECT_EQ (suggester.canShowMore (SpecialUuids::formatCategory),
                   std::count (c.expanded.begin(), c.expanded.end(), SpecialUuids::formatCategory) == 0);

        // The recorder of this case is destroyed at the end of the pass, so the services are
        // pointed back to the fixture's own before that.
        services.recentSearches = &recent;
    }
}

TEST_F (SuggesterFixture, BetterSuggesterRecomputesOnEveryNoticeOfItsParts)
{
    BetterTagSuggester suggester (provider, summary);
    Notices notices;
    suggester.addListener (&notices);

    // A query change reaches both inner suggesters, each of which makes it recompute.
    query.setTagState (tags.tag ("Drums"), 1);
    svtest::deliverPendingMessages();
    EXPECT_EQ (tags.names (suggester.getSuggestedTags()), "Hats, Kick, Snare, Loop, One-shot");
    EXPECT_EQ (notices.suggestions, 2);

    // The summary tells the suggester directly, with no message to deliver. The untagged item is
    // needed: without it Techno would be on every counted item and would be left out.
    summary.addItems ({item (tags.tags ({"Techno"})), item ({})});
    EXPECT_EQ (tags.names (suggester.getSuggestedTags()), "Hats, Kick, Snare, Loop, One-shot, Techno");
    EXPECT_EQ (notices.suggestions, 3);

    summary.clear();
    EXPECT_EQ (tags.names (suggester.getSuggestedTags()), "Hats, Kick, Snare, Loop, One-shot");

    // Expanding passes the set on to the instrument suggester.
    query.setTagState (tags.tag ("Drums"), 0);
    query.setTagState (tags.tag ("Percussion"), 1);
    svtest::deliverPendingMessages();
    EXPECT_EQ (tags.names (suggester.getInstrumentSuggester().getSuggestedTags()), "Bell, Clap");
    suggester.expandRoot (SpecialUuids::instrumentCategory);
    EXPECT_EQ (suggester.getInstrumentSuggester().getExpandedRoots(),
               (std::set<juce::Uuid>{SpecialUuids::instrumentCategory}));
    EXPECT_EQ (tags.names (suggester.getSuggestedTags()),
               "Bell, Clap, Cowbell, shaker, Woodblocks, Loop, One-shot");

    suggester.removeListener (&notices);
}

TEST_F (SuggesterFixture, WithoutCatalogueNothingIsSuggested)
{
    // Left without a tag manager, while the items and the query still come from the fixture. The
    // item below therefore has a real tag, and only the catalogue is absent.
    SystemContext bare;
    PageSearchContext bareProvider;
    bareProvider.services = &bare;
    bareProvider.query = &query;

    SearchSummary bareSummary (nullptr);
    EXPECT_FALSE (bareSummary.addItem (item (tags.tags ({"Kick"}))));

    BetterTagSuggester suggester (bareProvider, bareSummary);
    // A new suggester is empty until it computes something, so the refresh is what gives the check
    // below its meaning.
    suggester.refresh();
    EXPECT_TRUE (suggester.getSuggestedTags().empty());
}

} // namespace
