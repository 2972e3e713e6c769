// The tag tree's questions, name searches, sort positions, hidden flags and count helpers, on a
// small tree; the catalogue keeping sort positions and hidden flags current through its updates;
// and a tree with a parent cycle, which must not hang any of them.

#include "tag_test_helpers.h"

#include <svsdk/sv_key_tag_table.h>
#include <svsdk/sv_tag_tree.h>

#include <gtest/gtest.h>

#include <limits>
#include <set>

using namespace svtagtest;
using svsdk::TagManager;
using svsdk::TagTree;

namespace
{
using Uuids = std::vector<juce::Uuid>;

// Used where the order of a result is not part of the check. A set also drops duplicates, so
// comparing its size with the list's shows whether each tag occurs once.
std::set<juce::Uuid> asSet (const Uuids& list)
{
    return {list.begin(), list.end()};
}

/**
    top root
      System Tags
        CONTENT TYPE: Loop
        INSTRUMENT: Bass (Sub Bass), Zither, Kick
        GENRE: Bass Music, acid
        LABEL: Ravu, Kick Ravu, Kickstart
        hidden branch: Secret (Deeper)
        hidden tag: Visible Child
      ADDITIONAL (user tags): My Tag (My Child)
      Favourites
*/
class TagTreeTest : public ::testing::Test
{
protected:
    // Records are stored without computing anything. Tests that read sort positions or hidden
    // flags must first call computeSortOrders() or markHiddenTags(), and again after adding tags.
    void SetUp() override
    {
        add (system, SpecialUuids::tagTreeRoot, "System Tags");
        add (contentType, system, "CONTENT TYPE");
        add (loop, contentType, "Loop");
        add (instrument, system, "INSTRUMENT");
        add (bass, instrument, "Bass");
        add (subBass, bass, "Sub Bass");
        add (zither, instrument, "Zither");
        add (kick, instrument, "Kick");
        add (genre, system, "GENRE");
        add (bassMusic, genre, "Bass Music");
        add (acid, genre, "acid");
        add (label, system, "LABEL");
        add (ravu, label, "Ravu");
        add (kickRavu, label, "Kick Ravu");
        add (kickstart, label, "Kickstart");
        add (hiddenBranch, system, "Hidden Branch");
        add (secret, hiddenBranch, "Secret");
        add (deeper, secret, "Deeper");
        add (hiddenTag, system, "Hidden Tag");
        add (visibleChild, hiddenTag, "Visible Child");
        // The stored name is "ADDITIONAL", while getRootName() is expected to answer "User Tags",
        // so that answer cannot be the record's own name.
        add (userRoot, SpecialUuids::tagTreeRoot, "ADDITIONAL");
        add (myTag, userRoot, "My Tag");
        add (myChild, myTag, "My Child");
        add (favourites, SpecialUuids::tagTreeRoot, "Favourites");
    }

    void add (const juce::Uuid& uuid, const juce::Uuid& parent, const juce::String& name)
    {
        tree.storeTag (makeTag (uuid, parent, name));
    }

    TagTree tree;

    const juce::Uuid system = SpecialUuids::tagTreeSystemLocation,
                     contentType = SpecialUuids::contentTypeCategory,
                     instrument = SpecialUuids::instrumentCategory, genre = SpecialUuids::genreCategory,
                     label = SpecialUuids::labelCategory, userRoot = SpecialUuids::userTagsParent,
                     hiddenBranch = SpecialUuids::catalogueFlaggedBranch,
                     hiddenTag = svsdk::TagUuids::hiddenTag;
    // A default-constructed juce::Uuid is a new random one, so these differ for every test
    // instance. No test may rely on their byte order or on where they fall in a list sorted by
    // UUID.
    const juce::Uuid loop, bass, subBass, zither, kick, bassMusic, acid, ravu, kickRavu, kickstart, secret,
        deeper, visibleChild, myTag, myChild, favourites;
};
} // namespace

//==============================================================================
TEST_F (TagTreeTest, ParentChainsRunUpToTheTopLevelTag)
{
    // Random UUIDs that are not stored serve as tags the tree lacks. Of these three, just the
    // orphan gets a record, and its parent stays missing.
    const juce::Uuid unknown, orphan, missingParent;
    tree.storeTag (makeTag (orphan, missingParent, "Orphan"));

    struct Case
    {
        const char* name;
        juce::Uuid tag;
        Uuids chain;
    };
    // A chain starts with the tag itself and stops before the top root. Sub Bass gives four
    // entries, up to System Tags. A tag without a record still gives itself, and the orphan's
    // chain includes the missing parent before it ends.
    const Case cases[] = {
        {"deep tag", subBass, {subBass, bass, instrument, system}},
        {"top-level tag", favourites, {favourites}},
        {"top root", SpecialUuids::tagTreeRoot, {}},
        {"missing-tag marker", SpecialUuids::noSuchTag, {}},
        {"unknown tag", unknown, {unknown}},
        {"null uuid", juce::Uuid::null(), {juce::Uuid::null()}},
        {"parent missing from the catalogue", orphan, {orphan, missingParent}},
    };

    for (auto& c : cases)
        EXPECT_EQ (tree.getParentChain (c.tag), c.chain) << c.name;
}

TEST_F (TagTreeTest, RootTagsAndRootNames)
{
    struct Case
    {
        const char* name;
        juce::Uuid tag;
        juce::Uuid root;
        const char* rootName;
    };
    // The root is the type category above a tag, or the tag itself if it is that category: Sub
    // Bass climbs past Bass to INSTRUMENT. Being top-level is not enough, so System Tags and
    // Favourites have neither a root nor a root name.
    const Case cases[] = {
        {"type root", instrument, instrument, "INSTRUMENT"},
        {"tag below a type root", subBass, instrument, "INSTRUMENT"},
        {"user tags root", userRoot, userRoot, "User Tags"},
        {"user tag", myChild, userRoot, "User Tags"},
        {"system tag root", system, juce::Uuid::null(), ""},
        {"other top-level tag", favourites, juce::Uuid::null(), ""},
        {"top root", SpecialUuids::tagTreeRoot, juce::Uuid::null(), ""},
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (tree.getRootTag (c.tag), c.root) << c.name;
        EXPECT_EQ (tree.getRootName (c.tag), c.rootName) << c.name;
    }
}

TEST (TagTreeRecords, UnknownTagsAreReportedWhereverTheirNameIsRead)
{
    std::vector<juce::Uuid> reported;
    // The callback receives the UUID of each unknown tag whose record is asked for, so the list
    // shows which lookups were made and in what order.
    TagTree tree ([&reported] (const juce::Uuid& tag) { reported.push_back (tag); });

    const juce::Uuid orphan, missingParent, unknown;
    tree.storeTag (makeTag (orphan, missingParent, "Orphan"));

    // The substitute name is built from the first eight characters of the UUID, the part before
    // its first dash.
    EXPECT_EQ (tree.getTag (unknown).name, "INVALID " + unknown.toDashedString().substring (0, 8));
    EXPECT_EQ (tree.getTag (juce::Uuid::null()).name, "NULL");
    EXPECT_FALSE (tree.containsTag (unknown));
    EXPECT_EQ (reported, (std::vector<juce::Uuid>{unknown}))
        << "neither the null uuid nor containsTag report";

    reported.clear();
    // The orphan's own name does not match, so the walk goes on to the parent and asks for its
    // record, which does not exist. That lookup is the one report expected.
    EXPECT_FALSE (tree.isTagOrAncestorNamed (orphan, "nowhere"));
    EXPECT_EQ (reported, (std::vector<juce::Uuid>{missingParent}))
        << "the walk read the missing parent's name";
}

TEST_F (TagTreeTest, AncestryByUuidAndByName)
{
    EXPECT_TRUE (tree.isTagOrDescendantOf (subBass, subBass));
    EXPECT_TRUE (tree.isTagOrDescendantOf (subBass, instrument));
    // The top root has no record in this tree, yet it counts as an ancestor of the tags whose
    // chain reaches it.
    EXPECT_TRUE (tree.isTagOrDescendantOf (subBass, SpecialUuids::tagTreeRoot));
    EXPECT_FALSE (tree.isTagOrDescendantOf (instrument, subBass));
    EXPECT_FALSE (tree.isTagOrDescendantOf (bassMusic, instrument));
    // The default-constructed UUID is random and not null, so this asks about a tag the tree
    // lacks.
    EXPECT_FALSE (tree.isTagOrDescendantOf (juce::Uuid(), instrument));

    EXPECT_TRUE (tree.isTagOrAncestorNamed (subBass, "Sub Bass"));
    EXPECT_TRUE (tree.isTagOrAncestorNamed (subBass, "INSTRUMENT"));
    EXPECT_FALSE (tree.isTagOrAncestorNamed (subBass, "instrument")) << "names compare exactly";
    EXPECT_FALSE (tree.isTagOrAncestorNamed (subBass, "GENRE"));
    EXPECT_FALSE (tree.isTagOrAncestorNamed (SpecialUuids::noSuchTag, "INSTRUMENT"));
}

TEST_F (TagTreeTest, ChildrenAndDescendantsByDepth)
{
    EXPECT_EQ (asSet (tree.getChildTags (instrument)), (std::set<juce::Uuid>{bass, zither, kick}));
    EXPECT_TRUE (tree.getChildTags (kick).empty());
    EXPECT_TRUE (tree.hasChildTags (bass));
    EXPECT_FALSE (tree.hasChildTags (zither));

    EXPECT_TRUE (tree.getDescendantTags (instrument, 0).empty());
    EXPECT_TRUE (tree.getDescendantTags (instrument, -1).empty());
    // The vectors are compared directly, so depth 1 must return the children in the same order as
    // getChildTags().
    EXPECT_EQ (tree.getDescendantTags (instrument, 1), tree.getChildTags (instrument));

    // Depth 2 adds Sub Bass to the three children of INSTRUMENT. The size is asserted first
    // because the next lines index up to element 3.
    const auto two = tree.getDescendantTags (instrument, 2);
    ASSERT_EQ (two.size(), 4u);
    EXPECT_EQ (asSet ({two.begin(), two.begin() + 3}), (std::set<juce::Uuid>{bass, zither, kick}));
    EXPECT_EQ (two[3], subBass) << "grandchildren follow all children";

    // The deepest tags, such as Sub Bass, lie four levels below the top root, so depth 10 takes in
    // the whole tree. The top root itself is in neither list.
    EXPECT_EQ (tree.getDescendantTags (SpecialUuids::tagTreeRoot, 10).size(), tree.getAllTags().size());
}

TEST_F (TagTreeTest, TagsWithAncestorsAreUniqueByteOrderedAndWithoutTheSystemRoot)
{
    // All three tags lead to INSTRUMENT, which must appear once. With Bass, the parent of Sub
    // Bass, that makes five; System Tags is left out.
    const auto result = tree.getTagsWithAncestors ({zither, kick, subBass});
    EXPECT_TRUE (std::is_sorted (result.begin(), result.end()));
    EXPECT_EQ (asSet (result), (std::set<juce::Uuid>{zither, kick, subBass, bass, instrument}));
    EXPECT_EQ (result.size(), 5u);

    // Unsigned bytes: 0x80 sorts after 0x7f.
    const juce::Uuid low ("7f000000-0000-4000-8000-000000000000"),
        high ("80000000-0000-4000-8000-000000000000");
    // Both tags go below Favourites, whose UUID is random and may sort anywhere. The result
    // therefore holds three tags, and just the order of these two against each other is checked.
    add (low, favourites, "low");
    add (high, favourites, "high");
    const auto both = tree.getTagsWithAncestors ({high, low});
    ASSERT_EQ (both.size(), 3u);
    // Comparing the iterators compares positions. As a signed byte 0x80 would be negative and
    // would wrongly come first.
    EXPECT_LT (std::find (both.begin(), both.end(), low), std::find (both.begin(), both.end(), high));
}

//==============================================================================
TEST_F (TagTreeTest, FindingTagsByName)
{
    EXPECT_EQ (tree.findTagByName ("Kick"), kick);
    // This search ignores nothing in the spelling and answers a miss with the missing-tag marker.
    // findTagByNameUnder() answers a miss with the null UUID instead, so callers must test for the
    // right one.
    EXPECT_EQ (tree.findTagByName ("kick"), SpecialUuids::noSuchTag);

    EXPECT_EQ (tree.findTagByNameUnder (instrument, "Sub Bass"), subBass);
    EXPECT_TRUE (tree.findTagByNameUnder (genre, "Sub Bass").isNull());
    EXPECT_TRUE (tree.findTagByNameUnder (instrument, "INSTRUMENT").isNull())
        << "the parent itself is not below it";
    EXPECT_EQ (tree.findTagByNameUnder (juce::Uuid::null(), "My Child"), myChild)
        << "null stands for the top root";

    // Whole words of the text, or names that start with it, ignoring case.
    EXPECT_EQ (asSet (tree.findTags ("kick ravu")), (std::set<juce::Uuid>{kick, ravu, kickRavu}));
    // Kickstart matches here because its name starts with the text. It did not match "kick ravu":
    // it is neither a word of that text nor does it start with all of it.
    EXPECT_EQ (asSet (tree.findTags ("KICK")), (std::set<juce::Uuid>{kick, kickRavu, kickstart}));
    // Every name starts with the empty text, so an empty search lists the whole tree.
    EXPECT_EQ (tree.findTags ("").size(), tree.getAllTags().size());

    // The second argument names a tag to leave out of the check. A random UUID leaves out none, so
    // Kick itself makes the name used.
    EXPECT_FALSE (tree.isTagNameUnused ("Kick", juce::Uuid()));
    EXPECT_TRUE (tree.isTagNameUnused ("Kick", kick)) << "the tag being renamed does not count";
    EXPECT_TRUE (tree.isTagNameUnused ("kick", juce::Uuid()));
}

//==============================================================================
TEST_F (TagTreeTest, FindingADescendantByNameIgnoresCaseAndStopsAtDepthTen)
{
    // A chain of eleven levels below Zither: "Level 10" is the deepest a search from INSTRUMENT
    // reaches (Zither is level 1).
    std::vector<juce::Uuid> levels{zither};

    for (int level = 2; level <= 11; ++level)
    {
        // The new entry gets a random UUID, and its parent is the entry before it. On the first
        // pass the list has two entries, so "Level 2" goes below levels[0], which is Zither.
        // "Level 10" ends up in levels[9] and "Level 11" in levels[10].
        levels.emplace_back();
        add (levels.back(), levels[levels.size() - 2], "Level " + juce::String (level));
    }

    // A grandchild spelled like a child: the child is met first.
    const juce::Uuid kickUnderBass;
    // This tag lies at depth 2 from INSTRUMENT and the tag Kick at depth 1, so a search for "kick"
    // from INSTRUMENT shows which depth is tried first.
    add (kickUnderBass, bass, "KICK");

    struct Case
    {
        const char* name;
        juce::String searched;
        juce::Uuid root, expected;
    };
    // Depth is counted from the given root. "Level 11" is at depth 11 from INSTRUMENT and out of
    // reach, but at depth 10 from Zither and found. Each kind of miss gives the null UUID.
    const Case cases[] = {
        {"exact name", "Zither", instrument, zither},
        {"other case", "sUB bASS", instrument, subBass},
        {"children before grandchildren", "kick", instrument, kick},
        {"grandchild under its own branch", "kick", bass, kickUnderBass},
        {"depth 10 reached", "level 10", instrument, levels[9]},
        {"depth 11 not reached", "Level 11", instrument, juce::Uuid::null()},
        {"depth 11 reached from a lower root", "Level 11", zither, levels[10]},
        {"another branch's tag", "Bass Music", instrument, juce::Uuid::null()},
        {"the root itself", "INSTRUMENT", instrument, juce::Uuid::null()},
        {"no such name", "Drums", instrument, juce::Uuid::null()},
        {"empty name", "", instrument, juce::Uuid::null()},
        {"root the tree lacks", "Bass", juce::Uuid(), juce::Uuid::null()},
    };

    for (const auto& c : cases)
        EXPECT_EQ (tree.findDescendantByName (c.searched, c.root), c.expected) << c.name;
}

//==============================================================================
TEST_F (TagTreeTest, SortOrderGroupsByTagTypeThenName)
{
    // Positions are stored in the records, so they must be computed after the last tag is added
    // and before any sorting.
    tree.computeSortOrders();

    // Content type, instrument, genre, then label; within a root by upper-cased name.
    Uuids list{kickRavu, acid, subBass, loop, bassMusic, bass};
    tree.sortBySortOrder (list);
    // Upper-casing matters for the genres: as written, "acid" would sort after "Bass Music",
    // because lower-case letters have higher codes.
    EXPECT_EQ (list, (Uuids{loop, bass, subBass, acid, bassMusic, kickRavu}));

    // Tags the tree lacks go after the known ones, in the order they came; the known ones stay
    // in order however the unknown ones lie among them.
    const juce::Uuid unknown1, unknown2;
    Uuids mixed{unknown1, kickRavu, acid, unknown2, subBass, loop, bassMusic, bass};
    tree.sortBySortOrder (mixed);
    EXPECT_EQ (mixed, (Uuids{loop, bass, subBass, acid, bassMusic, kickRavu, unknown1, unknown2}));

    EXPECT_TRUE (tree.compareSortOrder (loop, kick));
    EXPECT_FALSE (tree.compareSortOrder (kick, loop));
    EXPECT_FALSE (tree.compareSortOrder (juce::Uuid(), loop)) << "unknown tags are never less";
    // An unknown tag is not less than Loop, nor Loop less than it, and the same would hold for
    // Kick, although Loop sorts before Kick. This comparison alone is therefore no valid ordering
    // for a list with unknown tags; sortBySortOrder() gives such lists a defined result.
    EXPECT_FALSE (tree.compareSortOrder (loop, juce::Uuid()));

    // Every tag has its own position.
    std::set<int> positions;

    for (auto& tag : tree.getAllTags())
        positions.insert (tree.getTag (tag).sortOrder);

    // Two tags with the same position would collapse into one entry and make the set smaller than
    // the list of tags.
    EXPECT_EQ (positions.size(), tree.getAllTags().size());
}

TEST_F (TagTreeTest, GridSortOrderFollowsTheTree)
{
    tree.computeSortOrders();
    const auto grid = [this] (const juce::Uuid& tag) { return tree.getTag (tag).gridSortOrder; };

    // By name Bass would come before Zither. It has a child, though, and below INSTRUMENT the tags
    // without children are placed first: Kick, Zither, then Bass with Sub Bass after it.
    EXPECT_LT (grid (zither), grid (bass)) << "instrument leaves come before branches";
    EXPECT_LT (grid (kick), grid (zither));
    EXPECT_LT (grid (acid), grid (bassMusic)) << "upper-cased names elsewhere";
    // By name "ADDITIONAL" would come before both System Tags and Favourites, so its place at the
    // end does not follow from the name.
    EXPECT_LT (grid (system), grid (userRoot)) << "the user tags sort after their siblings";
    EXPECT_LT (grid (favourites), grid (userRoot));
    EXPECT_LT (grid (myTag), grid (myChild));

    // Depth first: every tag comes right after the tags before it in its parent's subtree.
    for (auto& tag : tree.getAllTags())
        for (auto& descendant : tree.getDescendantTags (tag, 10))
            EXPECT_LT (grid (tag), grid (descendant));

    // Positions are consecutive from a parent to its first child. Kick is the first tag without
    // children by name, so it directly follows INSTRUMENT.
    EXPECT_EQ (grid (instrument) + 1, grid (kick));
    EXPECT_EQ (grid (bass) + 1, grid (subBass));
}

TEST_F (TagTreeTest, HiddenFlagsMarkTheHiddenBranchesAndTheHiddenTagAlone)
{
    tree.markHiddenTags();

    // Everything below the hidden branch is hidden with it, down to the grandchild Deeper.
    for (auto& tag : {hiddenBranch, secret, deeper, hiddenTag})
        EXPECT_TRUE (tree.getTag (tag).hidden) << tree.getTag (tag).name;

    // Visible Child sits below the hidden tag and stays visible, because that tag's flag is not
    // passed on to its children.
    for (auto& tag : {visibleChild, system, kick, myChild})
        EXPECT_FALSE (tree.getTag (tag).hidden) << tree.getTag (tag).name;
}

// The catalogue keeps the tree's computed fields current: each update sorts (once sort orders are
// enabled) and marks hidden tags.
TEST_F (TagTreeTest, CatalogueUpdatesKeepSortOrdersAndHiddenFlagsCurrent)
{
    // An empty script answers each download with status 2 and no document, so the catalogue gets
    // its tags from this test alone. The service is declared first because the catalogue uses it
    // and must be destroyed before it.
    ScriptedTagApi refusingApi;
    TagManager catalogue (refusingApi, juce::File(), nullptr, quickTiming());
    // The download thread must have ended before tags are added, so that it cannot interfere with
    // the records or the checks below.
    ASSERT_TRUE (finishDownload (catalogue));

    for (auto& record : tree.getAllRecords())
        catalogue.addTag (record, false);

    catalogue.computeSortOrders();
    // The explicit call just above must leave both positions at their initial 0, so the zeros show
    // that it was ignored.
    EXPECT_EQ (catalogue.getTag (kick).sortOrder, 0) << "nothing is computed before sort orders are enabled";
    EXPECT_EQ (catalogue.getTag (kick).gridSortOrder, 0);

    // No tag is added between this call and the next check, so the new position must come from
    // enabling itself.
    catalogue.enableSortOrders();
    EXPECT_NE (catalogue.getTag (kick).gridSortOrder, 0) << "enabling computes them at once";

    const juce::Uuid accordion;
    catalogue.addTag (makeTag (accordion, instrument, "Accordion"), false);
    // Favourites is added again with its own unchanged record. The new position and the hidden
    // flags are checked after the pending messages have been delivered.
    catalogue.addTag (catalogue.getTag (favourites), true);
    svtest::deliverPendingMessages();

    // Accordion has no children and sorts before Kick, so it takes the first place below
    // INSTRUMENT. Both positions are read after the update, since adding a tag may shift the
    // others.
    EXPECT_EQ (catalogue.getTag (accordion).gridSortOrder, catalogue.getTag (instrument).gridSortOrder + 1);

    // markHiddenTags() was not called on the fixture's tree, so the copied records carried no
    // computed flags; these come from the catalogue.
    for (auto& tag : {hiddenBranch, secret, deeper, hiddenTag})
        EXPECT_TRUE (catalogue.getTag (tag).hidden) << catalogue.getTag (tag).name;

    for (auto& tag : {visibleChild, system, kick, myChild})
        EXPECT_FALSE (catalogue.getTag (tag).hidden) << catalogue.getTag (tag).name;
}

//==============================================================================
TEST_F (TagTreeTest, AnalyticsDescriptionGroupsNamesByRoot)
{
    const auto pairs = tree.describeTagsForAnalytics ({myTag, bass, kick, acid});
    // Each key is a fixed prefix plus the lower-case root name, spaces included. The order of the
    // keys is checked too: it is by name, although the user tag was passed first.
    EXPECT_EQ (pairs.getAllKeys(), juce::StringArray ("selected_tags_genre", "selected_tags_instrument",
                                                      "selected_tags_user tags"));
    // Names are upper-cased and joined by commas without spaces, in the order the tags were
    // passed.
    EXPECT_EQ (pairs["selected_tags_instrument"], "BASS,KICK");
    EXPECT_EQ (pairs["selected_tags_user tags"], "MY TAG");
    EXPECT_EQ (pairs["selected_tags_genre"], "ACID");
}

TEST_F (TagTreeTest, TopGenresAndSelectionStatesFromCounts)
{
    const std::map<juce::Uuid, int> counts{{bassMusic, 5}, {acid, 9}, {kick, 20}, {genre, 1}};
    // Kick has the highest count but lies below INSTRUMENT, so it is left out. With a limit of 2,
    // acid (9) and Bass Music (5) remain.
    EXPECT_EQ (tree.getTopGenreTagsByCount (counts, 2), (Uuids{acid, bassMusic}));
    // A limit above the number of matches returns them all, and the GENRE root itself counts as
    // one.
    EXPECT_EQ (tree.getTopGenreTagsByCount (counts, 10), (Uuids{acid, bassMusic, genre}));

    const auto states = tree.getSelectionTagStates ({{kick, 3}, {acid, 1}, {bass, 0}}, 3);
    // With three selected items, a count of 3 covers them all and gives 1, a count of 1 covers
    // some and gives 2, and a count of 0 gives 0.
    EXPECT_EQ (states, (std::map<juce::Uuid, int>{{kick, 1}, {acid, 2}, {bass, 0}}));
    // With nothing selected, the count 0 equals the total 0, so the answer is 1 and not 0.
    // Swapping the two tests would change this result.
    EXPECT_EQ (tree.getSelectionTagStates ({{kick, 0}}, 0).at (kick), 1) << "equality is tested first";
}

//==============================================================================
// The service should never send a parent cycle; if it does, every walk must still end.
TEST (TagTreeCycle, EveryWalkEndsOnAParentCycle)
{
    const juce::Uuid x ("11111111-0000-4000-8000-000000000000"), y ("22222222-0000-4000-8000-000000000000"),
        z ("33333333-0000-4000-8000-000000000000"), self ("44444444-0000-4000-8000-000000000000"), cSharp;

    TagTree tree;
    // X and Y are each other's parent, Z hangs from X, and Self is its own parent. The instrument,
    // hidden and key categories are placed on the cycle as well, so that the passes starting from
    // them run into it. No chain here reaches the top root.
    tree.replaceTags (
        {makeTag (x, y, "X"), makeTag (y, x, "Y"), makeTag (z, x, "Z"), makeTag (self, self, "Self"),
         makeTag (SpecialUuids::instrumentCategory, x, "INSTRUMENT"),
         makeTag (SpecialUuids::catalogueFlaggedBranch, y, "Hidden"),
         makeTag (SpecialUuids::keyCategory, x, "KEY"), makeTag (cSharp, SpecialUuids::keyCategory, "C#")});
    ASSERT_EQ (tree.getAllTags().size(), 8u);

    // What the catalogue's update runs: sort orders, hidden flags, keys.
    tree.computeSortOrders();
    tree.markHiddenTags();
    svsdk::KeyTagTable keys (tree);
    keys.rebuild();

    // The chain of Z runs Z, X, Y, X, Y and so on, repeating tags until its length limit of 255
    // ends it. Callers must not expect a chain to be free of duplicates in such a tree.
    EXPECT_EQ (tree.getParentChain (z).size(), 255u);
    EXPECT_EQ (tree.getParentChain (self).size(), 255u);
    EXPECT_FALSE (tree.isTagOrDescendantOf (z, SpecialUuids::tagTreeRoot));
    // Y is found on the third step of that chain, so a cycle does not prevent a true answer.
    EXPECT_TRUE (tree.isTagOrDescendantOf (z, y));
    EXPECT_FALSE (tree.isTagOrAncestorNamed (z, "nowhere"));

    // The largest possible depth makes sure that the walk has to end because it meets tags again,
    // and not because it reaches the requested depth.
    const auto below = tree.getDescendantTags (x, std::numeric_limits<int>::max());
    EXPECT_EQ (asSet (below).size(), below.size()) << "each tag once";
    // X is missing from the result although the walk comes back to it through Y. Self is missing
    // because nothing links it to X.
    EXPECT_EQ (asSet (below), (std::set<juce::Uuid>{y, z, SpecialUuids::instrumentCategory,
                                                    SpecialUuids::catalogueFlaggedBranch,
                                                    SpecialUuids::keyCategory, cSharp}));
    EXPECT_EQ (tree.findTagByNameUnder (x, "nowhere"), juce::Uuid::null());

    // Which tag is returned is left open; what matters is that the search ends with some root.
    EXPECT_FALSE (tree.getRootTag (z).isNull());
    // The long, repeating chain of Z must be reduced to its distinct tags.
    EXPECT_EQ (tree.getTagsWithAncestors ({z}).size(), 3u) << "x, y and z, each once";
    EXPECT_TRUE (tree.getTag (SpecialUuids::catalogueFlaggedBranch).hidden);
    EXPECT_EQ (keys.getKeyOfTag (cSharp), 1);

    // The result is not checked: the call just has to return for tags whose chains never reach the
    // top root.
    tree.describeTagsForAnalytics (tree.getAllTags());
}
