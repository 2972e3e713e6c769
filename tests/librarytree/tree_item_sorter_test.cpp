/*
 * Checks the order TreeItemSorter gives for each kind of column, and that its faster routes give
 * the same order. Cases describe items as SortEntry values, makeItems stores them in a folder of
 * their own, and the result of sorting is compared by name or through compareItems. The later
 * tests take a plain std::sort over compareItems as the reference for the stepwise route: read the
 * keys in bulk, place the first screen, then place the rest. The route from rows adds a step in
 * front that picks candidates, so that few items are made before the first screen. Random data
 * comes from fixed seeds, so a failing run can be repeated.
 */
#include "library_tree_test_fixture.h"

#include <database/fake_tag_lineage.h>
#include <database/sv_fast_attributes.h>
#include <librarytree/sv_tree_item.h>
#include <librarytree/sv_tree_item_sorter.h>
#include <results/results_column_model.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using librarytreetest::LibraryFixture;

/** Names the attribute columns the cases sort by. */
class SortTestColumns : public ResultsColumnModel
{
public:
    // Column 1001 alone has a tag group; 1002 gets the null uuid, which a case below uses as a tag
    // column the model does not know.
    juce::Uuid getTagGroupForColumn (int columnId) const override
    {
        return columnId == 1001 ? genreGroup : juce::Uuid::null();
    }

    juce::Identifier getAttributeForColumn (int columnId) const override
    {
        switch (columnId)
        {
            case 2000: return "added_date";
            case 2001: return "sample_rate";
            case 2002: return "rhythmic_density";
            default: return juce::Identifier::null;
        }
    }

    // Random for each object, so the catalogue and the sorters of a test must take the group from
    // the same columns object.
    const juce::Uuid genreGroup;
};

// These are masks, not bit positions, so they can be combined with | in an entry's flags.
constexpr juce::uint64 userContentFlag = (juce::uint64)1 << CloudItemFlags::USER_CONTENT;
constexpr juce::uint64 onDiskFlag = (juce::uint64)1 << 9;
constexpr juce::uint64 syncedFlag = 1;

// Describes one item to create. The defaults let a case name only what matters to it. Names and
// tags are plain pointers, so text built at run time must stay alive and in place until makeItems
// has read it.
struct SortEntry
{
    const char* name;
    bool folder = false;
    juce::uint64 flags = 0;
    double bpm = 0.0;
    std::vector<std::pair<const char*, const char*>> attributes = {};
    // 0.0 means that no analysis values are stored at all, so an entry cannot ask for a stored
    // zero.
    double audioValue = 0.0; // analysis value 1
    std::vector<const char*> tags = {}; // names of tags of the fixture's catalogue
};

// A direction of 1 is ascending and -1 descending. The expected names are the complete result, so
// a case must leave no tie undecided.
struct SortCase
{
    const char* description;
    int column, direction;
    std::vector<SortEntry> entries;
    std::vector<juce::String> expected;
};

class TreeItemSorterOrder : public LibraryFixture
{
protected:
    // Returns the items in the order of the entries, all under one new folder. The folder of its
    // own keeps cases apart and lets the bulk reads by parent find exactly these items. Tags must
    // be in the catalogue before the call.
    std::vector<CloudItem> makeItems (const std::vector<SortEntry>& entries)
    {
        auto parent = addFolder ("case " + juce::String (++caseCount));
        std::vector<CloudItem> items;

        for (const auto& entry : entries)
        {
            auto item = addItem (entry.name, entry.folder, parent.getUuid(), entry.flags, entry.bpm);

            for (const auto& [name, value] : entry.attributes)
                EXPECT_TRUE (item.setAttribute (juce::Identifier (name), value)) << entry.name << " " << name;

            for (auto* tag : entry.tags)
                EXPECT_TRUE (item.assignTag (tagNamed (tag))) << entry.name << " " << tag;

            if (entry.audioValue != 0.0)
            {
                // Taken for its length: the fill replaces all the absent values, so the item has
                // an analysis with value 1 set and the others at zero.
                auto values = FastAttributes::absentValues();
                std::fill (values.begin(), values.end(), 0.0);
                values[1] = entry.audioValue;
                item.setFastAttributes (values);
            }

            items.push_back (item);
        }

        return items;
    }

    // Takes the items by value, so the caller's order stays as it was.
    static std::vector<juce::String> sortedNames (std::vector<CloudItem> items, TreeItemSorter& sorter)
    {
        // std::sort does not keep the order of equal items, so the names are predictable only
        // where compareItems decides each pair.
        std::sort (items.begin(), items.end(),
                   [&] (const CloudItem& a, const CloudItem& b) { return sorter.compareItems (a, b) < 0; });
        std::vector<juce::String> names;

        for (const auto& item : items)
            names.push_back (item.getName());

        return names;
    }

    // An unknown name is reported here but still returned, because ASSERT macros cannot be used in
    // a function that returns a value.
    juce::Uuid tagNamed (const char* name) const
    {
        const auto tag = catalogue.findTagByName (name);
        EXPECT_TRUE (catalogue.containsTag (tag)) << name;
        return tag;
    }

    SortTestColumns columns;
    svtest::FakeTagLineage catalogue;
    int caseCount = 0;
};

TEST_F (TreeItemSorterOrder, SortsByColumnDirectionAndTieBreaks)
{
    // Direction turns around the place of folders and pinned items too, so they come last when
    // descending. Tempo runs against the usual sense: ascending puts 128 before 90. Several names
    // are chosen so that the title cannot explain the result: "aaa.wav" goes last as a favourite,
    // and "z.wav" goes first as user content. Equal keys fall back to the natural order of titles,
    // as with the two files of size 100, where track2 comes before track10 and the file of size
    // 200 follows.
    const SortCase cases[] = {
        {"a folder goes first ascending", 1, 1, {{"a.wav"}, {"Z", true}}, {"Z", "a.wav"}},
        {"a folder goes last descending", 1, -1, {{"a.wav"}, {"Z", true}}, {"a.wav", "Z"}},
        {"folders first whatever the column", 2, 1, {{"a.wav", false, 0, 200.0}, {"Z", true}}, {"Z", "a.wav"}},
        {"pinned before the rest ascending", 1, 1,
         {{"a.wav"}, {"b.wav", false, 0, 0.0, {{"pinned", "1"}}}, {"c.wav"}}, {"b.wav", "a.wav", "c.wav"}},
        {"pinned after the rest descending", 1, -1,
         {{"a.wav"}, {"b.wav", false, 0, 0.0, {{"pinned", "1"}}}, {"c.wav"}}, {"c.wav", "a.wav", "b.wav"}},
        {"names in natural order", 1, 1, {{"track10.wav"}, {"Track2.wav"}, {"track1.wav"}},
         {"track1.wav", "Track2.wav", "track10.wav"}},
        {"user content before catalogue entries by name", 1, 1, {{"a.wav"}, {"z.wav", false, userContentFlag}},
         {"z.wav", "a.wav"}},
        {"faster first ascending", 2, 1, {{"slow.wav", false, 0, 90.0}, {"fast.wav", false, 0, 128.0}},
         {"fast.wav", "slow.wav"}},
        {"slower first descending", 2, -1, {{"slow.wav", false, 0, 90.0}, {"fast.wav", false, 0, 128.0}},
         {"slow.wav", "fast.wav"}},
        {"equal tempo falls back to titles", 2, 1,
         {{"track10.wav", false, 0, 120.0}, {"track2.wav", false, 0, 120.0}}, {"track2.wav", "track10.wav"}},
        {"equal sizes fall back to natural titles", 3, 1,
         {{"big.wav", false, 0, 0.0, {{"file_size", "200"}}},
          {"track10.wav", false, 0, 0.0, {{"file_size", "100"}}},
          {"track2.wav", false, 0, 0.0, {{"file_size", "100"}}}},
         {"track2.wav", "track10.wav", "big.wav"}},
        {"state ascending", 6, 1, {{"on-disk.wav", false, onDiskFlag}, {"synced.wav", false, syncedFlag}, {"none.wav"}},
         {"none.wav", "synced.wav", "on-disk.wav"}},
        {"state descending is the exact reverse", 6, -1,
         {{"on-disk.wav", false, onDiskFlag}, {"synced.wav", false, syncedFlag}, {"none.wav"}},
         {"on-disk.wav", "synced.wav", "none.wav"}},
        {"favourites last ascending", 7, 1,
         {{"aaa.wav", false, 0, 0.0, {{"favourite_added_date", "1700000000000"}}}, {"zzz.wav"}},
         {"zzz.wav", "aaa.wav"}},
        {"ownership puts user content first", 12, 1, {{"a.wav"}, {"own.wav", false, userContentFlag}},
         {"own.wav", "a.wav"}},
        // 1690000000000 fits 32 bits as a positive number, 1700000000000 as a negative one.
        {"dates compare as 64-bit numbers", 2000, 1,
         {{"new.wav", false, 0, 0.0, {{"added_date", "1700000000000"}}},
          {"old.wav", false, 0, 0.0, {{"added_date", "1690000000000"}}}},
         {"old.wav", "new.wav"}},
        {"dates descending", 2000, -1,
         {{"new.wav", false, 0, 0.0, {{"added_date", "1700000000000"}}},
          {"old.wav", false, 0, 0.0, {{"added_date", "1690000000000"}}}},
         {"new.wav", "old.wav"}},
        {"an integer attribute ascending", 2001, 1,
         {{"a48.wav", false, 0, 0.0, {{"sample_rate", "48000"}}}, {"b44.wav", false, 0, 0.0, {{"sample_rate", "44100"}}}},
         {"b44.wav", "a48.wav"}},
        {"a real attribute ascending", 2002, 1,
         {{"dense.wav", false, 0, 0.0, {{"rhythmic_density", "0.75"}}},
          {"sparse.wav", false, 0, 0.0, {{"rhythmic_density", "0.25"}}}},
         {"sparse.wav", "dense.wav"}},
        {"an audio attribute ascending", 3001, 1, {{"high.wav", false, 0, 0.0, {}, 0.8}, {"low.wav", false, 0, 0.0, {}, 0.2}},
         {"low.wav", "high.wav"}},
        {"an audio attribute descending", 3001, -1, {{"low.wav", false, 0, 0.0, {}, 0.2}, {"high.wav", false, 0, 0.0, {}, 0.8}},
         {"high.wav", "low.wav"}},
        {"columns without a key order by title", 4, -1, {{"track2.wav"}, {"track10.wav"}}, {"track10.wav", "track2.wav"}},
    };

    for (const auto& c : cases)
    {
        // No catalogue is passed, as none of these columns orders by tags.
        TreeItemSorter sorter (&columns, {}, nullptr, c.direction, c.column);
        EXPECT_EQ (sortedNames (makeItems (c.entries), sorter), c.expected) << c.description;
    }
}

TEST_F (TreeItemSorterOrder, TagColumnsOrderByTheSortPositionsOfTheGroupsTags)
{
    // Positions in the catalogue: the lists of the tags of the column's group are compared
    // element by element, a shorter list that begins the longer one first, and an item without
    // such a tag last. The direction reverses only the titles of equal lists.
    const auto key = TreeItemSorter::getKeyCategory();
    // The KEY category has a fixed uuid that the sorter looks for, so it is entered under that
    // uuid and not under a new one.
    catalogue.addWithUuid (key, "KEY");
    catalogue.add ("A minor", key, 10);
    catalogue.add ("C major", key, 20);
    catalogue.add ("F major", key, 30);
    catalogue.addWithUuid (columns.genreGroup, "Genre");
    // Kept so that "Deep House" can be placed below it, one level deeper than the group's direct
    // tags.
    const auto house = catalogue.add ("House", columns.genreGroup, 3);
    catalogue.add ("Deep House", house, 4); // below a tag of the group: still the group's
    catalogue.add ("Techno", columns.genreGroup, 7);
    catalogue.add ("Vinyl", {}, 1); // in no group the cases sort by

    // "af.wav" is given F major before A minor, yet its list is [10, 30]: positions are put in
    // ascending order whatever the order of assignment. It therefore follows "a.wav" with [10] and
    // precedes the three files with [20]. "vinyl.wav" has a tag, but none of this group, and ties
    // with "bare.wav" at the end.
    const std::vector<SortEntry> keyed = {
        {"f.wav", false, 0, 0.0, {}, 0.0, {"F major"}},
        {"c.wav", false, 0, 0.0, {}, 0.0, {"C major"}},
        {"af.wav", false, 0, 0.0, {}, 0.0, {"F major", "A minor"}},
        {"a.wav", false, 0, 0.0, {}, 0.0, {"A minor"}},
        {"c10.wav", false, 0, 0.0, {}, 0.0, {"C major"}},
        {"c2.wav", false, 0, 0.0, {}, 0.0, {"C major"}},
        {"vinyl.wav", false, 0, 0.0, {}, 0.0, {"Vinyl"}},
        {"bare.wav"},
    };

    // In the genre group the lists are [3] for house, [3, 7] for both, [4] for deep and [7] for
    // techno. The A minor tags do not count here, so "keyed.wav" has an empty list and goes behind
    // the other files.
    const std::vector<SortEntry> genres = {
        {"techno.wav", false, 0, 0.0, {}, 0.0, {"Techno"}},
        {"deep.wav", false, 0, 0.0, {}, 0.0, {"Deep House", "A minor"}},
        {"house.wav", false, 0, 0.0, {}, 0.0, {"House"}},
        {"both.wav", false, 0, 0.0, {}, 0.0, {"Techno", "House"}},
        {"keyed.wav", false, 0, 0.0, {}, 0.0, {"A minor"}},
        {"loose", true},
    };

    // Descending leaves the lists in ascending order and turns around two things: titles within
    // equal lists, so that c, c2, c10 becomes c10, c2, c, and the side on which folders stand.
    const SortCase cases[] = {
        {"KEY ascending", 15, 1, keyed,
         {"a.wav", "af.wav", "c.wav", "c2.wav", "c10.wav", "f.wav", "bare.wav", "vinyl.wav"}},
        {"KEY descending keeps the key order, reverses equal keys", 15, -1, keyed,
         {"a.wav", "af.wav", "c10.wav", "c2.wav", "c.wav", "f.wav", "vinyl.wav", "bare.wav"}},
        {"tag group ascending, folders first", 1001, 1, genres,
         {"loose", "house.wav", "both.wav", "deep.wav", "techno.wav", "keyed.wav"}},
        {"tag group descending, folders last", 1001, -1, genres,
         {"house.wav", "both.wav", "deep.wav", "techno.wav", "keyed.wav", "loose"}},
        {"a tag column the model does not know orders by title", 1002, 1, genres,
         {"loose", "both.wav", "deep.wav", "house.wav", "keyed.wav", "techno.wav"}},
    };

    for (const auto& c : cases)
    {
        TreeItemSorter sorter (&columns, {}, &catalogue, c.direction, c.column);
        EXPECT_EQ (sortedNames (makeItems (c.entries), sorter), c.expected) << c.description;
    }
}

// With the plain < operator NaN would seem equal to each number, so 1 and 2 would both tie with
// NaN while 1 is less than 2. Such a relation is no valid ordering for std::sort, hence the fixed
// place below even minus infinity.
TEST (TreeItemSorterValues, NaNEqualsNaNAndSortsBelowNumbers)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        double a, b;
        int expected;
    };

    const Case cases[] = {{nan, nan, 0}, {nan, 1.0, -1}, {1.0, nan, 1}, {nan, -inf, -1},
                          {-inf, nan, 1}, {1.0, 2.0, -1}, {2.0, 2.0, 0}, {3.0, 2.0, 1}};

    for (const auto& c : cases)
        EXPECT_EQ (TreeItemSorter::compareValues (c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

//==============================================================================
int orderSign (int value)
{
    // Only the sign of a comparison has a meaning. Reducing it to -1, 0 or 1 lets the test demand
    // that swapping two items gives the exact negative.
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// std::sort has undefined behaviour if its comparison is not a strict weak ordering, so the rules
// are checked for each pair and triple of 40 random items. Few distinct titles, tempos, sizes and
// dates are used on purpose: ties and near ties are where a chain of tie-breaks can contradict
// itself.
TEST_F (TreeItemSorterOrder, EveryColumnIsAStrictWeakOrdering)
{
    juce::Random random (51);
    const auto key = TreeItemSorter::getKeyCategory();
    catalogue.add ("A minor", key, 10);
    catalogue.add ("C major", key, 20);
    catalogue.add ("House", columns.genreGroup, 3);
    catalogue.add ("Techno", columns.genreGroup, 7);
    const char* tagNames[] = {"A minor", "C major", "House", "Techno"};
    const char* titles[] = {"kick", "Kick", "snare 2", "snare 10", "hat", "pad"};
    const char* tempos[] = {"90", "120", "128"};
    std::vector<SortEntry> entries;
    std::vector<std::string> names; // kept alive for the entries' pointers
    // Without the reserve a growing vector would move its strings, and a short string keeps its
    // characters inside the object, so pointers taken earlier would dangle.
    names.reserve (40);

    for (int i = 0; i < 40; ++i)
    {
        SortEntry entry;
        names.push_back (std::string (titles[random.nextInt (6)]) + (random.nextBool() ? ".wav" : ""));
        entry.name = names.back().c_str();
        entry.folder = random.nextInt (5) == 0;
        entry.flags = (random.nextBool() ? userContentFlag : 0) | (random.nextBool() ? onDiskFlag : 0)
                      | (random.nextBool() ? syncedFlag : 0);
        entry.bpm = juce::String (tempos[random.nextInt (3)]).getDoubleValue();

        if (random.nextInt (4) == 0)
            entry.attributes.push_back ({"pinned", "1"});

        entry.attributes.push_back ({"file_size", random.nextBool() ? "100" : "200"});
        entry.attributes.push_back ({"added_date", random.nextBool() ? "1700000000000" : "1690000000000"});

        if (random.nextBool())
            entry.attributes.push_back ({"favourite_added_date", "1"});

        entry.audioValue = random.nextBool() ? 0.25 : 0.5;

        // Each tag is drawn separately, so an item can have none, one or both tags of the key and
        // genre groups.
        for (auto* tag : tagNames)
            if (random.nextBool())
                entry.tags.push_back (tag);

        entries.push_back (entry);
    }

    const auto items = makeItems (entries);
    // No entry sets a sample rate, so column 2001 tests the case where the key is equal throughout
    // and the tie-breaks must decide.
    const int columnIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 15, 1001, 2000, 2001, 3001};

    for (auto column : columnIds)
    {
        for (auto direction : {1, -1})
        {
            TreeItemSorter sorter (&columns, {}, &catalogue, direction, column);
            const auto n = items.size();
            // The 1,600 results are computed once per sorter; the 64,000 triples below then only
            // look them up.
            std::vector<int> order (n * n);

            for (size_t a = 0; a < n; ++a)
                for (size_t b = 0; b < n; ++b)
                    order[a * n + b] = orderSign (sorter.compareItems (items[a], items[b]));

            auto at = [&] (size_t a, size_t b) { return order[a * n + b]; };
            int faults = 0;

            // Stops after the first item with a violation, so the count tells that the ordering is
            // broken, not how often.
            for (size_t a = 0; a < n && faults == 0; ++a)
            {
                if (at (a, a) != 0)
                    ++faults; // irreflexive

                for (size_t b = 0; b < n; ++b)
                {
                    if (at (a, b) != -at (b, a))
                        ++faults; // asymmetric

                    for (size_t c = 0; c < n; ++c)
                    {
                        if (at (a, b) < 0 && at (b, c) < 0 && at (a, c) >= 0)
                            ++faults; // transitive

                        if (at (a, b) == 0 && at (b, c) == 0 && at (a, c) != 0)
                            ++faults; // incomparability is transitive
                    }
                }
            }

            EXPECT_EQ (faults, 0) << "column " << column << " direction " << direction;
        }
    }
}
} // namespace

namespace
{
// Runs the two-step route over a list of finished items. placeFirst returns the indices of all
// items with the first places settled, and sortRest then settles the others in the same vector.
TEST_F (TreeItemSorterOrder, TwoStepsGiveTheSortsOrderWithTheFirstPlacesInFront)
{
    juce::Random random (78);
    const auto key = TreeItemSorter::getKeyCategory();
    catalogue.add ("A minor", key, 10);
    catalogue.add ("C major", key, 20);
    catalogue.add ("F major", key, 30);
    const char* keyNames[] = {"A minor", "C major", "F major"};
    std::vector<SortEntry> entries;
    std::vector<std::string> names;
    names.reserve (60);

    for (int i = 0; i < 60; ++i)
    {
        SortEntry entry;
        // The trailing index makes each title unique, which gives the columns that end in a title
        // comparison one possible order.
        names.push_back ("take " + std::to_string (random.nextInt (1000)) + "-" + std::to_string (i));
        entry.name = names.back().c_str();
        entry.folder = random.nextInt (6) == 0;
        entry.flags = (random.nextBool() ? userContentFlag : 0) | (random.nextBool() ? onDiskFlag : 0);
        entry.bpm = 90.0 + 10.0 * random.nextInt (3); // many equal tempos: the titles decide

        if (random.nextInt (5) == 0)
            entry.attributes.push_back ({"pinned", "1"});

        // About a third of the items have no analysis values, so the audio column has to place
        // absent values among 0.25, 0.5 and 0.75.
        if (random.nextInt (3) != 0)
            entry.audioValue = 0.25 * (1 + random.nextInt (3));

        if (random.nextInt (3) != 0)
            entry.tags.push_back (keyNames[random.nextInt (3)]);

        entries.push_back (entry);
    }

    const auto items = makeItems (entries);
    const auto folder = CloudItem::forUuid (library, items.front().getParentUuid());
    const auto n = items.size();

    // NAME, BPM, KEY and an audio attribute have a strict order here (unique titles); STATE has
    // ties, where any member of the tie may take the place.
    for (auto column : {1, 2, 15, 3001, 6})
    {
        for (auto direction : {1, -1})
        {
            // The reference reads every key per item; the two steps read them in bulk first.
            TreeItemSorter reference (&columns, {}, &catalogue, direction, column);
            auto expected = items;
            std::sort (expected.begin(), expected.end(),
                       [&] (const CloudItem& a, const CloudItem& b) { return reference.compareItems (a, b) < 0; });

            // Covers an empty first screen, one that leaves a single item over, and one larger
            // than the folder: with 60 items the counts are 0, 1, 10, 59, 60 and 63.
            for (size_t count : {(size_t)0, (size_t)1, (size_t)10, n - 1, n, n + 3})
            {
                // A new sorter for each count, so that no keys read for an earlier count can help
                // this one.
                TreeItemSorter twoSteps (&columns, {}, &catalogue, direction, column);
                twoSteps.readKeysOfChildren (folder);
                // The null callback means that nothing can stop the pass. The result holds
                // positions in items, not the items themselves.
                auto order = twoSteps.placeFirst (items, count, nullptr);
                ASSERT_EQ (order.size(), n);
                // A count beyond the number of items is cut to it, so 63 checks 60 places.
                const auto front = std::min (count, n);

                for (size_t i = 0; i < front; ++i)
                    EXPECT_EQ (reference.compareItems (items[order[i]], expected[i]), 0)
                        << "column " << column << " direction " << direction << " first " << count << " place " << i;

                // Takes the same count as placeFirst, as it tells where the settled front ends.
                twoSteps.sortRest (order, count);

                for (size_t i = 0; i < n; ++i)
                    EXPECT_EQ (reference.compareItems (items[order[i]], expected[i]), 0)
                        << "column " << column << " direction " << direction << " first " << count << " place " << i;

                // The comparisons above accept any member of a tie, so one item listed twice and
                // another left out could pass them. Sorted indices that run from 0 to n - 1 rule
                // that out.
                auto sortedOnce = order;
                std::sort (sortedOnce.begin(), sortedOnce.end());

                for (size_t i = 0; i < n; ++i)
                    ASSERT_EQ (sortedOnce[i], i) << "every entry once";
            }
        }
    }

    // A callback that returns true abandons the pass. The empty result can be told from a finished
    // one, which has an index for each of the 60 items even when the count is 0.
    TreeItemSorter stopped (&columns, {}, &catalogue, 1, 1);
    EXPECT_TRUE (stopped.placeFirst (items, 10, [] { return true; }).empty());
}
} // namespace

namespace
{
// Runs the route that starts from database rows. findCandidates picks the rows that may reach the
// first screen, placeFirstOf orders those, and placeRest adds the others once their items are
// made. The outcome is compared with the reference for each column, each source of keys, both
// directions and each length of the first screen.
TEST_F (TreeItemSorterOrder, RowsOfAFolderGiveTheSortsOrderFromTheFirstScreensCandidatesOn)
{
    // Titles that share long beginnings, differ in case, whitespace, punctuation and numbers,
    // or go beyond ASCII, and some shown under a display name of their own; tempos and audio
    // values with many ties, so that the titles decide among them.
    juce::Random random (91);
    const auto key = TreeItemSorter::getKeyCategory();
    catalogue.add ("A minor", key, 10);
    catalogue.add ("C major", key, 20);
    catalogue.add ("F major", key, 30);
    catalogue.add ("Loud", juce::Uuid(), 5); // of another category: no place in the KEY order
    // The literals with bytes beyond ASCII are split because a hex escape takes in all hex digits
    // that follow: the c of "cho" would otherwise become part of the escape.
    const char* const beginnings[] = {"Kick ",
                                      "kick",
                                      "KICK-",
                                      " Snare ",
                                      "snare",
                                      "Hat",
                                      "_fx ",
                                      "",
                                      "10 ",
                                      "9",
                                      "\xc3\xa9"
                                      "cho ",
                                      "\xc3\x89"
                                      "CHO",
                                      "Z",
                                      "a b",
                                      "ab"};
    std::vector<SortEntry> entries;
    std::vector<std::string> names;
    // Entries point into these strings, so the vector must not reallocate while it is filled.
    names.reserve (120);

    for (int i = 0; i < 120; ++i)
    {
        SortEntry entry;
        names.push_back (std::string (beginnings[random.nextInt ((int)std::size (beginnings))]) +
                         std::to_string (random.nextInt (30)) + (random.nextBool() ? " take" : "") + "-" +
                         std::to_string (i));
        entry.name = names.back().c_str();
        entry.folder = random.nextInt (8) == 0;
        entry.flags = (random.nextInt (4) == 0 ? userContentFlag : 0) | (random.nextBool() ? onDiskFlag : 0);
        entry.bpm = 90.0 + 10.0 * random.nextInt (3);

        if (random.nextInt (6) == 0)
            entry.attributes.push_back ({"pinned", "1"});

        if (random.nextInt (3) != 0)
            entry.audioValue = 0.25 * (1 + random.nextInt (3));

        if (random.nextInt (3) != 0)
            entry.tags.push_back (random.nextBool() ? "A minor" : "C major");

        // Some files with two keys (lists of two positions that share their first or not) and
        // some with a tag of another category beside theirs.
        if (i % 3 == 0 && !entry.tags.empty())
            entry.tags.push_back (
                i % 2 == 0 ? "F major"
                           : (std::string (entry.tags.front()) == "A minor" ? "C major" : "A minor"));

        // Added whether or not the entry has a key, so an item can carry "Loud" alone and must
        // then sort like one without any key.
        if (i % 5 == 0)
            entry.tags.push_back ("Loud");

        entries.push_back (entry);
    }

    auto items = makeItems (entries);

    // Each ninth item gets a number that falls as its index rises, from "Shown 120" at index 0 to
    // "Shown 3" at index 117. This is done before the rows are read, because the items made from
    // the rows are compared with these.
    for (size_t i = 0; i < items.size(); i += 9)
        items[i].setDisplayName ("Shown " + juce::String ((int)(items.size() - i)));

    const auto folder = CloudItem::forUuid (library, items.front().getParentUuid());
    std::vector<double> storedTempos;
    // The widest 64-bit limits leave no row out by range. The tempos come back in a separate
    // vector that runs parallel to the rows, so an index is valid for both.
    const auto rows =
        SvTreeItem::readChildRows (folder, false, true, nullptr, std::numeric_limits<juce::int64>::min(),
                                   std::numeric_limits<juce::int64>::max(), &storedTempos);
    ASSERT_EQ (rows.size(), items.size());
    ASSERT_EQ (storedTempos.size(), rows.size());
    const auto n = rows.size();
    // Starts at the number of rows, so it can only fall as first screens are tried.
    size_t fewestCandidates = n;

    // The keys read by uuid for the folder, or kept by the rows' places from the rows themselves.
    for (auto column : {1, 2, 3001, 15, 6})
    {
        for (auto keysFromRows : {false, true})
        {
            for (auto direction : {1, -1})
            {
                TreeItemSorter reference (&columns, {}, &catalogue, direction, column);
                auto expected = items;
                std::sort (expected.begin(), expected.end(),
                           [&] (const CloudItem& a, const CloudItem& b)
                           { return reference.compareItems (a, b) < 0; });

                // Every length of a first screen, so that its last place falls into every run of equal
                // leads.
                for (size_t count = 0; count <= n + 3; ++count)
                {
                    SCOPED_TRACE ("column " + std::to_string (column) + " direction " +
                                  std::to_string (direction) + " first " + std::to_string (count) +
                                  (keysFromRows ? " keys from the rows" : " keys by uuid"));
                    TreeItemSorter twoSteps (&columns, {}, &catalogue, direction, column);

                    // Both sources of keys must lead to the same order. The first uses the rows
                    // and tempos already in memory and depends on their positions; the second is
                    // asked for the folder alone.
                    if (keysFromRows)
                        twoSteps.readKeysOfRows (folder, rows, storedTempos);
                    else
                        twoSteps.readKeysOfChildren (folder);

                    // Returns positions in rows. More candidates than places are allowed, but a
                    // row that belongs on the first screen must be among them, since placeFirstOf
                    // sees no others.
                    const auto candidates = twoSteps.findCandidates (rows, folder.getUuid(), count);

                    // A screen of no places needs no candidates and would make the final check
                    // meaningless, and one that holds the whole folder can leave nothing out.
                    // Neither says anything about the selection.
                    if (count > 0 && count < n)
                        fewestCandidates = std::min (fewestCandidates, candidates.size());

                    // Only the candidates are made before the first screen.
                    std::vector<CloudItem> made (n);

                    // The other places of made keep null items, so it stays parallel to rows and
                    // one index serves both.
                    for (auto index : candidates)
                        made[index] = CloudItem::fromRowRecord (&library, rows[index]);

                    // Unlike placeFirst, this returns just the settled places: min(count, n)
                    // indices, not all n.
                    auto order = twoSteps.placeFirstOf (made, candidates, count, nullptr);
                    ASSERT_EQ (order.size(), std::min (count, n));

                    for (size_t i = 0; i < order.size(); ++i)
                        EXPECT_EQ (reference.compareItems (made[order[i]], expected[i]), 0) << "place " << i;

                    // placeRest compares the remaining items, so each place still null has to be
                    // filled first. Items made for the first screen are kept.
                    for (size_t i = 0; i < n; ++i)
                        if (made[i].isNull())
                            made[i] = CloudItem::fromRowRecord (&library, rows[i]);

                    // Extends order in place: the indices already in it are the front, and the
                    // rest follow until all n are present.
                    twoSteps.placeRest (made, order);
                    ASSERT_EQ (order.size(), n);

                    for (size_t i = 0; i < n; ++i)
                        EXPECT_EQ (reference.compareItems (made[order[i]], expected[i]), 0) << "place " << i;

                    // Checks for a permutation again, since a tied item listed twice would satisfy
                    // the comparisons above.
                    auto sortedOnce = order;
                    std::sort (sortedOnce.begin(), sortedOnce.end());

                    for (size_t i = 0; i < n; ++i)
                        ASSERT_EQ (sortedOnce[i], i) << "every entry once";
                }
            }
        }
    }

    // Returning all rows as candidates would pass each check of the order. With 120 rows this
    // demands that at least one first screen was served by fewer than 30 candidates.
    EXPECT_LT (fewestCandidates, n / 4) << "the rows' leads leave most rows out of a first screen";
}

TEST_F (TreeItemSorterOrder, FirstScreensByKeyPlaceListsOfTwoKeysByTheirSecond)
{
    // Files only, all judged from their rows: the lists [10, 30] have the lower titles, the lists
    // [10, 20] come first all the same, and a first screen that ends among them must hold the
    // latter.
    const auto key = TreeItemSorter::getKeyCategory();
    catalogue.add ("A minor", key, 10);
    catalogue.add ("C major", key, 20);
    catalogue.add ("F major", key, 30);
    catalogue.add ("Loud", juce::Uuid(), 5);
    std::vector<std::string> names;
    std::vector<SortEntry> entries;

    // The letters run c, a, b, d in blocks of six, giving "c 0" to "c 5", then "a 0" and so on.
    // All names exist before an entry points to one, so no later growth can move them.
    for (int i = 0; i < 24; ++i)
        names.push_back (std::string (1, "cabd"[i / 6]) + " " + std::to_string (i % 6));

    for (int i = 0; i < 24; ++i)
    {
        SortEntry entry;
        entry.name = names[(size_t)i].c_str();

        // The blocks get these lists: c has [10], since "Loud" does not count, a has [10, 30], b
        // has [10, 20] and d has none. The order by key is therefore c, b, a, d, which neither the
        // titles nor the first positions alone would give.
        switch (i / 6)
        {
            case 0:
                entry.tags = {"A minor", "Loud"};
                break;
            case 1:
                entry.tags = {"F major", "A minor"};
                break;
            case 2:
                entry.tags = {"A minor", "C major"};
                break;
            default:
                entry.tags = {"Loud"};
                break;
        }

        entries.push_back (entry);
    }

    const auto items = makeItems (entries);
    const auto folder = CloudItem::forUuid (library, items.front().getParentUuid());
    std::vector<double> storedTempos;
    const auto rows =
        SvTreeItem::readChildRows (folder, false, true, nullptr, std::numeric_limits<juce::int64>::min(),
                                   std::numeric_limits<juce::int64>::max(), &storedTempos);
    ASSERT_EQ (rows.size(), items.size());

    for (auto direction : {1, -1})
    {
        TreeItemSorter reference (&columns, {}, &catalogue, direction, 15);
        const auto expected = sortedNames (items, reference);
        // The six c files fill places 0 to 5, so place 6 is the first b. Descending turns around
        // the titles within a block but not the blocks, hence "b 5" in place of "b 0".
        ASSERT_EQ (expected[6], direction > 0 ? "b 0" : "b 5") << "the lists of two keys by their second";

        // The screen ends at each place within and between the blocks. Counts 7 to 11 end among
        // the b files, where choosing by the first position and the title would bring in the a
        // files.
        for (size_t count = 1; count < rows.size(); ++count)
        {
            SCOPED_TRACE ("direction " + std::to_string (direction) + " first " + std::to_string (count));
            TreeItemSorter twoSteps (&columns, {}, &catalogue, direction, 15);
            twoSteps.readKeysOfRows (folder, rows, storedTempos);
            const auto candidates = twoSteps.findCandidates (rows, folder.getUuid(), count);
            // Rows that are not candidates stay null, so a file wrongly left out cannot reach its
            // place below.
            std::vector<CloudItem> made (rows.size());

            for (auto index : candidates)
                made[index] = CloudItem::fromRowRecord (&library, rows[index]);

            const auto order = twoSteps.placeFirstOf (made, candidates, count, nullptr);
            ASSERT_EQ (order.size(), count);

            // Names are unique here, so they can be compared directly, which is stricter than
            // accepting any item that ties.
            for (size_t i = 0; i < count; ++i)
                EXPECT_EQ (made[order[i]].getName(), expected[i]) << "place " << i;
        }
    }
}
} // namespace
