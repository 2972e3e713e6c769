#include <database/cloud_item_shared_object.h>
#include <results/results_sorter.h>

#include <results/results_column_model.h>
#include <results/results_sort_orders.h>

#include <api/fake_generic_api.h>
#include <api/product_information_database.h>
#include <browser/sv_browser_actions.h>
#include <browser/sv_system_context.h>
#include <common/sv_recording_status.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/sv_database_ids.h>
#include <foundation/sv_message_manager.h>
#include <search/similarity_distance_cache.h>
#include <svsdk/sv_tag_manager.h>
#include <svsdk/tag_test_helpers.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace
{

namespace Orders = ResultsSortOrders;

const juce::Uuid keyC = uuidFromText ("a1000000-0000-4000-8000-000000000001");
const juce::Uuid keyE = uuidFromText ("a2000000-0000-4000-8000-000000000001");
const juce::Uuid keyG = uuidFromText ("a3000000-0000-4000-8000-000000000001");
const juce::Uuid moodGroup = uuidFromText ("b0000000-0000-4000-8000-000000000001");
const juce::Uuid calm = uuidFromText ("b1000000-0000-4000-8000-000000000001");

//==============================================================================
/**
    A catalogue with fixed sort positions (the real one computes them from names), and a hook
    that runs whenever a key asks for a position or an item's key of music, so tests can hold a
    sort inside a pass or make a key fail.
*/
/** Holds the refusing service as a base, so that it is made before the catalogue and goes after
    it: the catalogue's download thread asks it until the catalogue has stopped that thread.
*/
struct SorterTestCatalogueService
{
    svtagtest::RefusingTagService service;
};

class SorterTestCatalogue : private SorterTestCatalogueService, public svsdk::TagManager
{
public:
    // The tags are added in the body because add() writes to positions, which exists only once
    // both bases have been made. The positions have gaps and differ from one another, so a list
    // such as [3, 7] can be placed between [3] and [9].
    SorterTestCatalogue() : svsdk::TagManager (service, juce::File(), [] (const juce::String&, const juce::Uuid&) {})
    {
        add (Orders::getKeyTagGroup(), SpecialUuids::tagTreeRoot, "KEY", 0);
        add (keyC, Orders::getKeyTagGroup(), "C", 3);
        add (keyE, Orders::getKeyTagGroup(), "E", 7);
        add (keyG, Orders::getKeyTagGroup(), "G", 9);
        add (moodGroup, SpecialUuids::tagTreeRoot, "MOOD", 0);
        add (calm, moodGroup, "Calm", 4);
    }

    // The hook runs before the lookup, so a hook that waits or throws does so before the sort has
    // its position. A tag that was never added reads as 0, the same as the two group tags.
    int getTagSortOrder (const juce::Uuid& tag) const override
    {
        if (onSortOrder)
            onSortOrder();

        const auto found = positions.find (tag);
        return found != positions.end() ? found->second : 0;
    }

    // Runs the same hook as getTagSortOrder, then leaves the answer to the real catalogue code.
    // Both overrides need the hook, so that a test can hold or fail a key whichever of the two the
    // sort asks first.
    int getKeyOfTags (const std::vector<juce::Uuid>& tags) const override
    {
        if (onSortOrder)
            onSortOrder();

        return svsdk::TagManager::getKeyOfTags (tags);
    }

    // Empty by default, so ordinary tests sort undisturbed. It runs on the thread that asks, which
    // during a sort is the sorter's. Set it before the sorter is made, since the sorter may ask
    // for its first key straight away.
    std::function<void()> onSortOrder;

private:
    // Enters the tag twice: into the real catalogue, which then knows its parent and name, and
    // into positions, which the override of getTagSortOrder reads. A tag missing from positions
    // would read as 0.
    void add (const juce::Uuid& uuid, const juce::Uuid& parent, const juce::String& name, int position)
    {
        addTag (svtagtest::makeTag (uuid, parent, name), false);
        positions[uuid] = position;
    }

    std::map<juce::Uuid, int> positions;
};

/** The view's part: counts nothing, only shows whether the sorter asked for its update. */
class StandInView : public juce::AsyncUpdater
{
public:
    // Drops an update that a test left pending. The callback is pure virtual in
    // juce::AsyncUpdater, so none may arrive once this class's part of the object is gone.
    ~StandInView() override { cancelPendingUpdate(); }
    void handleAsyncUpdate() override {}
};

// Maps column ids to meanings with fixed rules: 1000 is the mood group, 2000 to 2002 are three
// attributes, and other ids get a null group or the name "undefined". Both answers are counted, so
// a test can tell when the sorter asked.
class FixedColumns : public ResultsColumnModel
{
public:
    juce::Uuid getTagGroupForColumn (int columnId) const override
    {
        ++questions;
        return columnId == 1000 ? moodGroup : juce::Uuid::null();
    }

    // The id minus 2000 is the index into the names: 2001 gives 1 and so "added_to_collection_at",
    // while 2999 gives 999 and falls through to "undefined". The check for a negative index
    // matters for ids below 2000.
    juce::Identifier getAttributeForColumn (int columnId) const override
    {
        ++questions;
        static const juce::Identifier names[] = {"Release Date", "added_to_collection_at", "genre"};
        const auto index = columnId - 2000;
        return index >= 0 && index < 3 ? names[index] : juce::Identifier ("undefined");
    }

    // Mutable because the counting methods are const, and atomic so that a question asked on the
    // sort's thread would be counted properly while the test reads the number.
    mutable std::atomic<int> questions{0};
};

// Answers one question, whether an item is a favourite, from a set the fixture fills. The other
// methods exist to satisfy the interface and change nothing; createNewCollection returns the null
// uuid.
class FavouritesOnly : public CollectionsUtils
{
public:
    void addCloudItemLiteToCollection (const SvCollectionRow&, const std::vector<CloudItemLite>&) override {}
    void addSelectionToCollection (const SvCollectionRow&, bool) override {}
    void addToLastCollection (const std::vector<CloudItemLite>&) override {}
    void addToNewCollection (const std::vector<CloudItemLite>&) override {}
    void addOrRemoveItems (const std::vector<CloudItem>&, const SvCollectionRow&, bool) override {}
    void setFavourite (const CloudItem&, bool) override {}
    juce::Uuid createNewCollection() override { return juce::Uuid::null(); }
    void confirmAndDeleteCollection (const juce::Uuid&) override {}
    void setFollowing (const juce::Uuid&, bool) override {}
    void toggleShared (const juce::Uuid&) override {}
    void copySharingLink (const juce::Uuid&) override {}
    void showEditDialog (const juce::Uuid&, int) override {}
    void saveCollectionEdits (const juce::Uuid&, const juce::String&, const juce::String&,
                              const juce::Array<juce::Uuid>&, const juce::String&, bool) override {}
    void generateCoverImage (const juce::Uuid&) override {}

    bool isInUserFavourites (const juce::Uuid& uuid) const override { return favourites.count (uuid) > 0; }

    std::set<juce::Uuid> favourites;
};

/** Ordered groups of names: within a group the order is open (equal keys). */
using Groups = std::vector<std::vector<juce::String>>;

// Serves both as failure text and as an exact order to compare. The quotes keep an item with an
// empty name, shown as '', apart from a null item, shown as (none).
juce::String describe (const std::vector<CloudItem>& items)
{
    juce::StringArray names;

    for (const auto& item : items)
        names.add (item.isNull() ? "(none)" : "'" + item.getName() + "'");

    return names.joinIntoString (", ");
}

::testing::AssertionResult inGroups (const std::vector<CloudItem>& items, const Groups& groups)
{
    // Walks the list once and takes as many items as each group has names, then compares the two
    // as multisets. With the group {"abc", "ABC"} either order passes, but another item between
    // the two fails. Repeated names count, so {"(none)", "(none)"} needs two null items, and a
    // list that ends early leaves a group short and fails there.
    size_t position = 0;

    for (const auto& group : groups)
    {
        std::multiset<juce::String> seen;

        for (size_t i = 0; i < group.size() && position < items.size(); ++i, ++position)
            seen.insert (items[position].isNull() ? "(none)" : items[position].getName());

        if (seen != std::multiset<juce::String> (group.begin(), group.end()))
            return ::testing::AssertionFailure() << "order " << describe (items);
    }

    // Needed because the loop stops at the last group: without this check, expecting no groups at
    // all would accept a list of any length.
    if (position != items.size())
        return ::testing::AssertionFailure() << "too many items: " << describe (items);

    return ::testing::AssertionSuccess();
}

//==============================================================================
/**
    Five files, two folders:

    Another/   Track 10   bpm 120, size 300, user content, keys C+E, Release Date "  42xyz"
    Pack/      Track 2    bpm 90,  size 100, purchasable,  key C,    Release Date "-5"
               abc        bpm 0,   no size,  synced,       no key,   no date
               ABC        bpm 100, size 200, downloaded,   key G,    Release Date "+7"
               (empty)    bpm 60,  size 50,                key C,    Release Date "x1"
*/
class ResultsSorterTest : public ::testing::Test
{
protected:
    ResultsSorterTest()
    {
        // The context gets the addresses of fixture members and the fixture keeps owning them. The
        // members named here are declared before services, so they are destroyed after it.
        services.tagManager = &catalogue;
        services.localDatabase = &library;
        services.productDatabase = products.get();
        services.collectionsUtils = &favourites;
        services.sampleBrowser = &browser;

        another = addFolder ("Another", SpecialUuids::rootItem);
        pack = addFolder ("Pack", SpecialUuids::rootItem);

        using Flags = CloudItemFlags;
        trackTen = addFile ("Track 10", another, 120.0, Flags::mask (Flags::USER_CONTENT), {keyE, keyC});
        trackTwo = addFile ("Track 2", pack, 90.0, Flags::mask (Flags::PURCHASABLE), {keyC});
        abc = addFile ("abc", pack, 0.0, Flags::mask (Flags::SYNCED), {});
        // The cast makes the shift happen in 64 bits, whatever bit the local file state starts at.
        abcCapitals = addFile ("ABC", pack, 100.0, (juce::uint64)1 << Flags::localFileStateShift, {keyG});
        // The one file with a mood tag, so it alone has a key in column 1000 and comes first
        // there.
        unnamed = addFile ("", pack, 60.0, 0, {keyC, calm});

        // Sizes are stored as text but must compare as numbers: as text, "50" would sort after
        // "300", while the SIZE case expects it before "100". The file abc gets no size.
        trackTen.setAttribute ("file_size", "300");
        trackTwo.setAttribute ("file_size", "100");
        abcCapitals.setAttribute ("file_size", "200");
        unnamed.setAttribute ("file_size", "50");

        // Read as leading integers these give 42, -5, 7 and 0. The file abc has no date and also
        // reads 0, so ascending order is Track 2, then abc and the unnamed file together, then ABC
        // and Track 10.
        trackTen.setAttribute ("Release Date", "  42xyz");
        trackTwo.setAttribute ("Release Date", "-5");
        abcCapitals.setAttribute ("Release Date", "+7");
        unnamed.setAttribute ("Release Date", "x1");

        // The collection page's entries carry the time they were added; the library items do not.
        trackTen.setAttribute ("added_to_collection_at", "9");
        // The 9 on the library item would put Track 10 last if the sorter read it there. The
        // delivered entry says 1, so Track 10 belongs right after the unnamed file, which has no
        // entry and sorts lowest.
        addDelivered (trackTen, "1");
        addDelivered (abc, "2");
        addDelivered (trackTwo, "3");
        addDelivered (abcCapitals, "4");

        setAnalysisValue (trackTen, 0.5);
        setAnalysisValue (trackTwo, 0.9);
        setAnalysisValue (abcCapitals, 0.1);
        setAnalysisValue (unnamed, 0.3);

        favourites.favourites = {trackTwo.getUuid(), abcCapitals.getUuid()};

        all = {trackTen, trackTwo, abc, abcCapitals, unnamed};
    }

    // Releases the product database while the other members still exist; left to itself it would
    // go later, in reverse order of declaration.
    ~ResultsSorterTest() override { products.reset(); }

    // A default constructed juce::Uuid is a new random id, not the null one, so each call makes a
    // separate row even when a name is repeated.
    CloudItem addFolder (const juce::String& name, const juce::Uuid& parent)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (library.getDb(), uuid, parent, name, true);
        return CloudItem::forUuid (library, uuid);
    }

    // Inserts the row with its flags and tempo, takes the item from the library and then assigns
    // the tags one by one through the item's shared object. The returned item refers to the same
    // uuid as the row.
    CloudItem addFile (const juce::String& name, const CloudItem& folder, double bpm, juce::uint64 flags,
                       std::initializer_list<juce::Uuid> tags)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (library.getDb(), uuid, folder.getUuid(), name, false, flags, bpm);
        auto item = CloudItem::forUuid (library, uuid);

        for (const auto& tag : tags)
            item.getObject()->assignTag (tag);

        return item;
    }

    // Makes a second entry with the same uuid in the other database and files it in delivered
    // under that uuid. Its attribute is separate from the library item's, which lets the two carry
    // different times. The uuid is the link between them, so the entry can sit under the root
    // instead of the file's real folder.
    void addDelivered (const CloudItem& item, const juce::String& addedAt)
    {
        svtest::insertLibraryRow (collection.getDb(), item.getUuid(), SpecialUuids::rootItem, item.getName(), false);
        auto entry = CloudItem::forUuid (collection, item.getUuid());
        entry.setAttribute ("added_to_collection_at", addedAt);
        delivered[item.getUuid()] = entry;
    }

    // Only the first value is chosen, the one column 3000 sorts by; the braces set the rest to
    // zero. An item this is never called for has no values at all, which sorts lower than any of
    // the values set here.
    static void setAnalysisValue (const CloudItem& item, double first)
    {
        FastAttributes::ValueSet values{};
        values[0] = first;
        item.setFastAttributes (values);
    }

    // Because of "insert or replace", a second call with the same id changes the title instead of
    // failing on the duplicate.
    void putProduct (int id, const juce::String& title)
    {
        StatementResetter insert (products->getDatabase().prepare (
            "insert or replace into products (id, title, enabled) values (?, ?, 1)"));
        insert->bindInt64 (1, id);
        insert->bindText (2, title);

        // Steps until the statement reports that it is done or a step fails. An insert returns no
        // rows, so there is nothing to do in the body.
        while (insert->step() && !insert->done)
        {
        }
    }

    /** Runs a sort to its end and takes what it delivers. */
    std::vector<CloudItem> sort (const std::vector<CloudItem>& items, int columnId, bool forwards = true,
                                 int maxResults = -1, bool limitPerProduct = false)
    {
        auto sorter = start (items, columnId, forwards, maxResults, limitPerProduct);
        sorter->waitForThreadToExit (-1);
        EXPECT_TRUE (view.isUpdatePending());
        // Clears the flag so that the next sort in the same test has to trigger the update itself;
        // otherwise the check above would pass on the previous sort's trigger.
        view.cancelPendingUpdate();
        return sorter->takeResults();
    }

    // The sorter is already running when this returns, as no separate start call follows. Tests
    // that hold, cancel or release a sort use this instead of sort(), and must then wait for the
    // thread before they take results.
    std::unique_ptr<ResultsSorter> start (const std::vector<CloudItem>& items, int columnId,
                                          bool forwards = true, int maxResults = -1,
                                          bool limitPerProduct = false,
                                          ResultsSorter::ItemUuids toSelect = {})
    {
        return std::make_unique<ResultsSorter> (services, view, items, delivered, columnId, forwards,
                                                maxResults, scores, &columns, limitPerProduct,
                                                std::move (toSelect));
    }

    SorterTestCatalogue catalogue;
    // Declared before the two databases, which take its address and so must be destroyed first.
    // The same holds for status, api and bus, which the product database below is built on.
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    LocalSampleDatabase collection{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};

    svtest::RecordingStatus status;
    FakeGenericApi api{status, nullptr};
    SimpleMessageManager bus;
    std::unique_ptr<ProductInformationDatabase> products = std::make_unique<ProductInformationDatabase> (api, bus);

    FavouritesOnly favourites;
    juce::Component browser;
    SystemContext services;
    FixedColumns columns;
    StandInView view;
    // Shared so that a sorter can keep the cache alive after the fixture has let go of it.
    std::shared_ptr<SimilarityDistanceCache> scores = std::make_shared<SimilarityDistanceCache>();
    ResultsSorter::DeliveredItems delivered;

    CloudItem another, pack, trackTen, trackTwo, abc, abcCapitals, unnamed;
    std::vector<CloudItem> all;
};

//==============================================================================
TEST_F (ResultsSorterTest, EachColumnOrdersByItsKey)
{
    struct Case
    {
        const char* what;
        int columnId;
        bool forwards;
        Groups expected;
    };

    // Each backwards row lists the groups of its forwards row in reverse, so direction flips the
    // whole order, special cases included. In the KEY column Track 2 and the unnamed file give
    // [3], Track 10 with C and E gives [3, 7], and ABC gives [9]; abc has no key tag and moves
    // from last to first. In the NAME column Track 2 precedes Track 10 because digits compare as a
    // number: 2 is below 10, although the character 1 is below 2.
    const Case cases[] = {
        {"NAME: natural, case ignored, empty first", 1, true, {{""}, {"abc", "ABC"}, {"Track 2"}, {"Track 10"}}},
        {"NAME backwards", 1, false, {{"Track 10"}, {"Track 2"}, {"abc", "ABC"}, {""}}},
        {"BPM: no tempo reads 0", 2, true, {{"abc"}, {""}, {"Track 2"}, {"ABC"}, {"Track 10"}}},
        {"SIZE: no size reads 0", 3, true, {{"abc"}, {""}, {"Track 2"}, {"ABC"}, {"Track 10"}}},
        {"STATE: local file, synced, purchasable", 6, true, {{"Track 2"}, {"Track 10", ""}, {"ABC"}, {"abc"}}},
        {"PATH: folder, then name", 8, true, {{"Track 10"}, {""}, {"abc", "ABC"}, {"Track 2"}}},
        {"OWNERSHIP: cloud items before user content", 12, true, {{"Track 2", "abc", "ABC", ""}, {"Track 10"}}},
        {"KEY: [3] before [3, 7], untagged last", 15, true, {{"Track 2", ""}, {"Track 10"}, {"ABC"}, {"abc"}}},
        {"KEY backwards: untagged first", 15, false, {{"abc"}, {"ABC"}, {"Track 10"}, {"Track 2", ""}}},
        {"FAVOURITE: favourites last", 20, true, {{"Track 10", "abc", ""}, {"Track 2", "ABC"}}},
        {"tag group of the column model", 1000, true, {{""}, {"Track 10", "Track 2", "abc", "ABC"}}},
        {"date attribute: leading integer, no digits read 0", 2000, true,
         {{"Track 2"}, {"abc", ""}, {"ABC"}, {"Track 10"}}},
        {"added to collection: the delivered entry's value", 2001, true,
         {{""}, {"Track 10"}, {"abc"}, {"Track 2"}, {"ABC"}}},
        {"analysis value: no row reads lowest", 3000, true, {{"abc"}, {"ABC"}, {""}, {"Track 10"}, {"Track 2"}}},
        {"analysis value backwards", 3000, false, {{"Track 2"}, {"Track 10"}, {""}, {"ABC"}, {"abc"}}},
    };

    for (const auto& c : cases)
        EXPECT_TRUE (inGroups (sort (all, c.columnId, c.forwards), c.expected)) << c.what;
}

TEST_F (ResultsSorterTest, ColumnsWithoutAnOrderKeepTheListAsItWas)
{
    // Sorted by name neither forwards nor backwards, so a column that did order the list by name
    // would be noticed. The comparison is exact, not by groups: equal keys must leave the items
    // where they were.
    const std::vector<CloudItem> shuffled{abc, trackTen, unnamed, abcCapitals, trackTwo};

    // ALL TAGS, ITEM UUID, SIMILARITY NUMBER, a plain attribute column, analysis ids past the last
    // value, and a tag-group column the model has no group for (the null group: nothing matches).
    for (const int columnId : {4, 9, 18, 2002, 2999, 3022, 5000})
    {
        const auto sorted = sort (shuffled, columnId);
        EXPECT_EQ (describe (sorted), describe (shuffled)) << columnId;
    }
}

TEST_F (ResultsSorterTest, ProductTitlesCompareByCodePoints)
{
    // The product id is set on the folders, and the files get their title through them: Track 2
    // from Pack gives "abc", Track 10 from Another gives "ABC". By code point A (65) is below a
    // (97), so Track 10 comes first; with case ignored the two titles would tie.
    pack.setAttribute ("product_id", "7");
    another.setAttribute ("product_id", "8");
    putProduct (7, "abc");
    putProduct (8, "ABC");
    // The parent is a new random uuid without a row, so neither the file nor anything above it
    // names a product. It has no title and sorts before the others.
    const auto stray = addFile ("stray", addFolder ("Loose", juce::Uuid()), 0.0, 0, {});

    EXPECT_TRUE (inGroups (sort ({trackTwo, stray, trackTen}, 13), {{"stray"}, {"Track 10"}, {"Track 2"}}));
}

TEST_F (ResultsSorterTest, ItemsWithoutRecordShareTheirKeys)
{
    // Two null items check that they tie with each other and do not upset the sort. The KEY column
    // is sorted backwards because items without a key come last forwards, so the three calls can
    // expect the same groups.
    const std::vector<CloudItem> withEmpty{trackTwo, CloudItem(), abcCapitals, CloudItem()};

    EXPECT_TRUE (inGroups (sort (withEmpty, 1), {{"(none)", "(none)"}, {"ABC"}, {"Track 2"}}));
    EXPECT_TRUE (inGroups (sort (withEmpty, 3000), {{"(none)", "(none)"}, {"ABC"}, {"Track 2"}}));
    EXPECT_TRUE (inGroups (sort (withEmpty, 15, false), {{"(none)", "(none)"}, {"ABC"}, {"Track 2"}}));
}

TEST_F (ResultsSorterTest, MaximumCountCutsTheNewOrder)
{
    struct Case
    {
        int columnId, maxResults;
        Groups expected;
    };

    // The cut comes after the ordering: by tempo with a maximum of 2, abc (0) and the unnamed file
    // (60) stay, not Track 10 and Track 2, which lead the old list. A maximum of -1 means no
    // limit, 0 leaves nothing, and 9 is more than the five items and changes nothing.
    const Case cases[] = {
        {2, -1, {{"abc"}, {""}, {"Track 2"}, {"ABC"}, {"Track 10"}}},
        {2, 2, {{"abc"}, {""}}},
        {2, 0, {}},
        {2, 9, {{"abc"}, {""}, {"Track 2"}, {"ABC"}, {"Track 10"}}},
        {4, 2, {{"Track 10"}, {"Track 2"}}}, // no order: the old order, still cut
    };

    for (const auto& c : cases)
        EXPECT_TRUE (inGroups (sort (all, c.columnId, true, c.maxResults), c.expected))
            << c.columnId << " " << c.maxResults;
}

TEST_F (ResultsSorterTest, AnEmptyListStillTriggersTheUpdate)
{
    // The trigger itself is checked inside sort(), which expects a pending update for an empty
    // list as for any other.
    EXPECT_TRUE (sort ({}, 1).empty());
}

TEST_F (ResultsSorterTest, TakingTheResultsEmptiesTheSorter)
{
    auto sorter = start (all, 2);
    sorter->waitForThreadToExit (-1);

    EXPECT_EQ (sorter->takeResults().size(), all.size());
    EXPECT_TRUE (sorter->takeResults().empty());
    view.cancelPendingUpdate();
}

TEST_F (ResultsSorterTest, TheRowsOfTheItemsToSelectFollowTheNewOrder)
{
    struct Case
    {
        const char* name;
        bool forwards;
        int maxResults;
    };

    // The name column puts "unnamed" (a row without name) first or last; the cut drops some of
    // the items to select.
    for (const auto& c : {Case{"forwards", true, -1}, Case{"backwards", false, -1}, Case{"cut", true, 3}})
    {
        SCOPED_TRACE (c.name);
        const ResultsSorter::ItemUuids toSelect{trackTen.getUuid(), abc.getUuid(), unnamed.getUuid()};
        auto sorter = start (all, 1, c.forwards, c.maxResults, false, toSelect);
        sorter->waitForThreadToExit (-1);
        view.cancelPendingUpdate();

        const auto sorted = sorter->takeResults();
        // The rows are worked out from the delivered order because abc and ABC tie and may swap.
        // Forwards, the unnamed file is row 0, abc row 1 or 2, and Track 10 row 4; cut to three,
        // Track 10 has no row. Each range is half open, so {i, i + 1} adds just row i.
        juce::SparseSet<int> expected;

        for (size_t i = 0; i < sorted.size(); ++i)
            if (toSelect.count (sorted[i].getUuid()) > 0)
                expected.addRange ({(int)i, (int)i + 1});

        // Guards the comparison below: with nothing expected, a sorter that never selects a row
        // would pass.
        EXPECT_FALSE (expected.isEmpty());
        EXPECT_EQ (sorter->takeSelectedRows(), expected);
        EXPECT_TRUE (sorter->takeSelectedRows().isEmpty()) << "taken once";
    }
}

TEST_F (ResultsSorterTest, TheColumnModelIsAskedOnlyWhenTheSorterIsMade)
{
    auto sorter = start (all, 1000);
    // Column 1000 takes one question, for its tag group. The second reading comes after the thread
    // has ended, so a question asked during the sort would raise the count above 1.
    const auto askedAtStart = columns.questions.load();
    sorter->waitForThreadToExit (-1);

    EXPECT_EQ (askedAtStart, 1);
    EXPECT_EQ (columns.questions.load(), 1);
    view.cancelPendingUpdate();
}

//==============================================================================
/** Holds every key of the KEY column until released. */
struct KeyGate
{
    explicit KeyGate (SorterTestCatalogue& catalogue)
    {
        // The hook keeps this gate's address, so the gate must outlive the sort. The tests declare
        // it before the sorter, and locals are destroyed in reverse order.
        catalogue.onSortOrder = [this]
        {
            entered.signal();
            released.wait (-1);
        };
    }

    // Both are manual-reset events and stay signalled. The hook runs for every key, so one signal
    // has to let them all through; with automatic reset the first key would use it up and the
    // second would wait forever.
    juce::WaitableEvent entered{true}, released{true};
};

TEST_F (ResultsSorterTest, CancelDuringAPassDeliversNothing)
{
    KeyGate gate (catalogue);
    auto sorter = start (all, 15, true, -1, false, {abc.getUuid()});

    // Waiting here makes sure the sort is inside a pass, held at a key, when it is cancelled. The
    // gate must then be opened, or the sort would never get to notice the cancel and the wait for
    // its thread would not end.
    gate.entered.wait (-1);
    sorter->cancel();
    gate.released.signal();
    sorter->waitForThreadToExit (-1);

    EXPECT_TRUE (sorter->isCancelled());
    // A cancelled sort still triggers the update, so whoever handles it has to expect empty
    // results and no selected rows.
    EXPECT_TRUE (view.isUpdatePending());
    EXPECT_TRUE (sorter->takeResults().empty());
    EXPECT_TRUE (sorter->takeSelectedRows().isEmpty());
    view.cancelPendingUpdate();
}

TEST_F (ResultsSorterTest, AKeyThatFailsLeavesEveryItemOnceInTheOldOrder)
{
    // Enough items that the standard sort moves elements around before the failure.
    std::vector<CloudItem> many;

    // Keys alternate between G (9) and C (3), so a finished sort would start with an odd-numbered
    // item. Item 0 in front therefore shows the old order.
    for (int i = 0; i < 60; ++i)
        many.push_back (addFile ("item " + juce::String (i), pack, 0.0, 0, {i % 2 == 0 ? keyG : keyC}));

    std::atomic<int> keysRead{0};
    catalogue.onSortOrder = [&keysRead] { ++keysRead; };
    sort (many, 15);
    EXPECT_EQ (keysRead.load(), (int)many.size()); // each key once, however often it is compared

    // Each of the 60 keys is read once, so 1 fails on the first key and 60 on the last, when all
    // others are known. The failure must stay inside the sort's thread, and the maximum of 50
    // still applies to the old order.
    for (const int failAt : {1, 7, 40, 60})
    {
        // The hook refers to this local, which is fine because sort() returns only after the
        // thread has ended, and the next round installs a new hook before sorting again.
        std::atomic<int> calls{0};
        catalogue.onSortOrder = [&calls, failAt]
        {
            if (++calls == failAt)
                throw std::runtime_error ("catalogue gone");
        };

        const auto sorted = sort (many, 15, true, 50);
        ASSERT_EQ (sorted.size(), (size_t)50) << failAt;

        for (size_t i = 0; i < sorted.size(); ++i)
            EXPECT_EQ (sorted[i], many[i]) << failAt << " at " << i;
    }
}

TEST_F (ResultsSorterTest, ReleasingARunningSorterWaitsForItsSort)
{
    KeyGate gate (catalogue);
    auto sorter = start (all, 15);
    gate.entered.wait (-1);

    std::mutex logLock;
    std::vector<juce::String> log;
    const auto note = [&] (const char* event)
    {
        const std::lock_guard<std::mutex> guard (logLock);
        log.push_back (event);
    };

    catalogue.onSortOrder = nullptr;
    // Releasing the sorter blocks until its sort ends, and the sort is held at the gate. Done on
    // the test's own thread, the signal below would never be reached, so a second thread does it.
    std::thread releaser ([&]
    {
        sorter.reset();
        note ("released");
    });

    // Logged before the signal, so a release that waits for the sort can only be logged after it.
    // The other way round, the two entries could come in either order even with correct waiting.
    note ("sort let go");
    gate.released.signal();
    releaser.join();

    ASSERT_EQ (log.size(), (size_t)2);
    EXPECT_EQ (log[0], "sort let go");
    EXPECT_TRUE (view.isUpdatePending()); // the sort went on to its end: it was not stopped
    view.cancelPendingUpdate();
}

//==============================================================================
class SimilaritySorterTest : public ResultsSorterTest
{
protected:
    // Builds sixteen items that differ in a single analysis value, the even ones in a folder with
    // product 7 and the odd ones in a folder with product 0. The reference is taken from the first
    // item after the loop, once its values are set.
    SimilaritySorterTest()
    {
        auto product = addFolder ("Product", SpecialUuids::rootItem);
        product.setAttribute ("product_id", "7");
        auto free = addFolder ("Free", SpecialUuids::rootItem);
        free.setAttribute ("product_id", "0");

        // Tone (the spectral centroid) rises with the number, so the distance to the reference
        // grows too; product items and others interleave.
        for (int i = 0; i < 16; ++i)
        {
            auto item = addFile ("s" + juce::String (i).paddedLeft ('0', 2), i % 2 == 0 ? product : free, 0.0, 0, {});
            FastAttributes::ValueSet values{};
            // Runs from 100 for s00 to 850 for s15 in equal steps. All other values stay zero, so
            // nothing else separates the items.
            values[15] = 100.0 + 50.0 * i;
            item.setFastAttributes (values);
            candidates.push_back (item);
        }

        scores->setReference (SimilarityDistanceCache::positionOf (candidates[0], catalogue).toXmlText());
    }

    std::vector<CloudItem> candidates;
};

TEST_F (SimilaritySorterTest, MostSimilarFirst)
{
    // Starts with the least similar item in front, so a sorter that left the list alone would
    // fail. The reference was taken from candidates[0], which makes that item the closest.
    std::vector<CloudItem> reversed (candidates.rbegin(), candidates.rend());
    const auto sorted = sort (reversed, 17);

    ASSERT_EQ (sorted.size(), candidates.size());
    EXPECT_EQ (sorted.front(), candidates.front());

    for (size_t i = 1; i < sorted.size(); ++i)
        EXPECT_LE (scores->getDistance (sorted[i - 1], catalogue), scores->getDistance (sorted[i], catalogue));
}

TEST_F (SimilaritySorterTest, ItemsOfOneProductAfterTheSixthAreMovedDown)
{
    // Eight items of product 7 (s00, s02 ... s14) and eight of product 0, which is never counted.
    const auto sorted = sort (candidates, 17, true, -1, true);
    ASSERT_EQ (sorted.size(), candidates.size());

    for (size_t i = 0; i < candidates.size(); ++i)
    {
        const auto& item = candidates[i];
        const auto penalty = scores->getAdjustedDistance (item, catalogue) - scores->getDistance (item, catalogue);
        // Product 7 owns the even numbers, so its first six by distance are s00, s02, s04, s06,
        // s08 and s10; s12 and s14 are over the limit and carry the penalty. The odd items, s13
        // and s15 among them, get none.
        const bool seventhOrEighthOfProduct = i == 12 || i == 14;
        EXPECT_FLOAT_EQ (penalty, seventhOrEighthOfProduct ? SimilarityDistanceCache::penalty : 0.0f) << item.getName();
    }

    for (size_t i = 1; i < sorted.size(); ++i)
        EXPECT_LE (scores->getAdjustedDistance (sorted[i - 1], catalogue),
                   scores->getAdjustedDistance (sorted[i], catalogue));
}

TEST_F (SimilaritySorterTest, TheScoreCacheOutlivesAViewThatLetsGoOfIt)
{
    KeyGate gate (catalogue); // the items' summaries ask the catalogue too
    std::weak_ptr<SimilarityDistanceCache> watch = scores;
    auto sorter = start (candidates, 17);

    gate.entered.wait (-1);
    // Drops the fixture's share while the sort is held in the middle of a pass. The cache must
    // survive through the sorter's own share, and the correct first result further down shows it
    // was still usable.
    scores.reset();
    EXPECT_FALSE (watch.expired());

    catalogue.onSortOrder = nullptr;
    gate.released.signal();
    sorter->waitForThreadToExit (-1);
    EXPECT_EQ (sorter->takeResults().front(), candidates.front());

    // With the sorter gone the last share is gone too. A cache still alive here would mean
    // something else had kept hold of it.
    sorter.reset();
    EXPECT_TRUE (watch.expired());
    view.cancelPendingUpdate();
}

//==============================================================================
TEST (ResultsSortOrders, NumbersOrderNanLowestAndConsistently)
{
    // The values are listed in ascending order with NaN first, so the expected answer is simply i
    // < j. With plain <, NaN would count as equal to every number while those numbers differ from
    // each other, which breaks the strict weak ordering that standard sorts require.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {nan, -1.0e308, -1.0, 0.0, 2.5, std::numeric_limits<double>::infinity()};

    // In the list's own order, each value is below every later one and not below itself.
    for (size_t i = 0; i < std::size (values); ++i)
        for (size_t j = 0; j < std::size (values); ++j)
            EXPECT_EQ (Orders::numberLess (values[i], values[j]), i < j) << i << " " << j;

    EXPECT_FALSE (Orders::numberLess (nan, nan));
}

TEST (ResultsSortOrders, ListsCompareElementByElement)
{
    using List = std::vector<int>;

    struct Case
    {
        List a, b;
        bool less;
    };

    // The first differing element decides, so {3, 7} is below {4} although it is longer; if one
    // list is the start of the other, the shorter is lower. The position that stands for no tag is
    // not below 9, which fits untagged items coming last in the KEY column.
    const Case cases[] = {
        {{3}, {3, 7}, true},      {{3, 7}, {3}, false},  {{3, 7}, {4}, true},
        {{3}, {3}, false},        {{}, {0}, true},       {{Orders::noTagSortOrder}, {9}, false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (Orders::listLess (c.a, c.b), c.less);
}

TEST (ResultsSortOrders, TextsReadAsLeadingIntegers)
{
    struct Case
    {
        const char* text;
        juce::int64 value;
    };

    // Blanks, then at most one sign, then digits are read, and the first other character ends the
    // number: "12.9" gives 12 and "--3" gives 0. Too many digits stop at the nearest limit instead
    // of wrapping round. The lowest value has its own row because its magnitude is one more than
    // the highest value and cannot be held as a positive number first.
    const Case cases[] = {
        {"1700000000000", 1700000000000LL},
        {"  42xyz", 42},
        {"\t-5", -5},
        {"+7", 7},
        {"", 0},
        {"x1", 0},
        {"--3", 0},
        {"12.9", 12},
        {"99999999999999999999", std::numeric_limits<juce::int64>::max()},
        {"-9223372036854775808", std::numeric_limits<juce::int64>::min()},
        {"-99999999999999999999", std::numeric_limits<juce::int64>::min()},
        {"9223372036854775807", std::numeric_limits<juce::int64>::max()},
    };

    for (const auto& c : cases)
        EXPECT_EQ (Orders::readLeadingInteger (c.text), c.value) << c.text;
}

TEST (ResultsSortOrders, AttributeColumnsThatAreOrdered)
{
    using Order = Orders::AttributeOrder;

    // Names match whatever their case, and a space counts like an underscore, so the "Release
    // Date" of the fixture is a date column. The last name is what FixedColumns returns for a
    // column without an attribute, and it must have no order.
    EXPECT_EQ (Orders::getAttributeOrder ("release_date"), Order::date);
    EXPECT_EQ (Orders::getAttributeOrder ("Release DATE"), Order::date);
    EXPECT_EQ (Orders::getAttributeOrder ("Added_To_Collection_At"), Order::addedToCollection);
    EXPECT_EQ (Orders::getAttributeOrder ("genre"), Order::none);
    EXPECT_EQ (Orders::getAttributeOrder ("undefined"), Order::none);
}

} // namespace
