// The tag catalogue's tree questions, name searches, sort positions, hidden flags and count
// helpers, on a small tree; and a tree with a parent cycle, which must not hang any of them.

#include "tag_test_helpers.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

using namespace svtagtest;
using svsdk::TagManager;

namespace
{
using Uuids = std::vector<juce::Uuid>;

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
    void SetUp() override
    {
        ASSERT_TRUE (finishDownload (catalogue));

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
        add (userRoot, SpecialUuids::tagTreeRoot, "ADDITIONAL");
        add (myTag, userRoot, "My Tag");
        add (myChild, myTag, "My Child");
        add (favourites, SpecialUuids::tagTreeRoot, "Favourites");
    }

    void add (const juce::Uuid& uuid, const juce::Uuid& parent, const juce::String& name)
    {
        catalogue.addTag (makeTag (uuid, parent, name), false);
    }

    ScriptedTagApi refusingApi;
    TagManager catalogue{refusingApi, juce::File(), nullptr, quickTiming()};

    const juce::Uuid system = SpecialUuids::tagTreeSystemLocation,
                     contentType = SpecialUuids::contentTypeCategory,
                     instrument = SpecialUuids::instrumentCategory, genre = SpecialUuids::genreCategory,
                     label = SpecialUuids::labelCategory, userRoot = SpecialUuids::userTagsParent,
                     hiddenBranch = SpecialUuids::catalogueFlaggedBranch,
                     hiddenTag = svsdk::TagUuids::hiddenTag;
    const juce::Uuid loop, bass, subBass, zither, kick, bassMusic, acid, ravu, kickRavu, kickstart, secret,
        deeper, visibleChild, myTag, myChild, favourites;
};
} // namespace

//==============================================================================
TEST_F (TagTreeTest, ParentChainsRunUpToTheTopLevelTag)
{
    const juce::Uuid unknown, orphan, missingParent;
    catalogue.addTag (makeTag (orphan, missingParent, "Orphan"), false);

    struct Case
    {
        const char* name;
        juce::Uuid tag;
        Uuids chain;
    };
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
        EXPECT_EQ (catalogue.getParentChain (c.tag), c.chain) << c.name;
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
        EXPECT_EQ (catalogue.getRootTag (c.tag), c.root) << c.name;
        EXPECT_EQ (catalogue.getRootName (c.tag), c.rootName) << c.name;
    }
}

TEST_F (TagTreeTest, AncestryByUuidAndByName)
{
    EXPECT_TRUE (catalogue.isTagOrDescendantOf (subBass, subBass));
    EXPECT_TRUE (catalogue.isTagOrDescendantOf (subBass, instrument));
    EXPECT_TRUE (catalogue.isTagOrDescendantOf (subBass, SpecialUuids::tagTreeRoot));
    EXPECT_FALSE (catalogue.isTagOrDescendantOf (instrument, subBass));
    EXPECT_FALSE (catalogue.isTagOrDescendantOf (bassMusic, instrument));
    EXPECT_FALSE (catalogue.isTagOrDescendantOf (juce::Uuid(), instrument));

    EXPECT_TRUE (catalogue.isTagOrAncestorNamed (subBass, "Sub Bass"));
    EXPECT_TRUE (catalogue.isTagOrAncestorNamed (subBass, "INSTRUMENT"));
    EXPECT_FALSE (catalogue.isTagOrAncestorNamed (subBass, "instrument")) << "names compare exactly";
    EXPECT_FALSE (catalogue.isTagOrAncestorNamed (subBass, "GENRE"));
    EXPECT_FALSE (catalogue.isTagOrAncestorNamed (SpecialUuids::noSuchTag, "INSTRUMENT"));
}

TEST_F (TagTreeTest, ChildrenAndDescendantsByDepth)
{
    EXPECT_EQ (asSet (catalogue.getChildTags (instrument)), (std::set<juce::Uuid>{bass, zither, kick}));
    EXPECT_TRUE (catalogue.getChildTags (kick).empty());
    EXPECT_TRUE (catalogue.hasChildTags (bass));
    EXPECT_FALSE (catalogue.hasChildTags (zither));

    EXPECT_TRUE (catalogue.getDescendantTags (instrument, 0).empty());
    EXPECT_TRUE (catalogue.getDescendantTags (instrument, -1).empty());
    EXPECT_EQ (catalogue.getDescendantTags (instrument, 1), catalogue.getChildTags (instrument));

    const auto two = catalogue.getDescendantTags (instrument, 2);
    ASSERT_EQ (two.size(), 4u);
    EXPECT_EQ (asSet ({two.begin(), two.begin() + 3}), (std::set<juce::Uuid>{bass, zither, kick}));
    EXPECT_EQ (two[3], subBass) << "grandchildren follow all children";

    EXPECT_EQ (catalogue.getDescendantTags (SpecialUuids::tagTreeRoot, 10).size(),
               catalogue.getAllTags().size());
}

TEST_F (TagTreeTest, TagsWithAncestorsAreUniqueByteOrderedAndWithoutTheSystemRoot)
{
    const auto result = catalogue.getTagsWithAncestors ({zither, kick, subBass});
    EXPECT_TRUE (std::is_sorted (result.begin(), result.end()));
    EXPECT_EQ (asSet (result), (std::set<juce::Uuid>{zither, kick, subBass, bass, instrument}));
    EXPECT_EQ (result.size(), 5u);

    // Unsigned bytes: 0x80 sorts after 0x7f.
    const juce::Uuid low ("7f000000-0000-4000-8000-000000000000"),
        high ("80000000-0000-4000-8000-000000000000");
    add (low, favourites, "low");
    add (high, favourites, "high");
    const auto both = catalogue.getTagsWithAncestors ({high, low});
    ASSERT_EQ (both.size(), 3u);
    EXPECT_LT (std::find (both.begin(), both.end(), low), std::find (both.begin(), both.end(), high));
}

//==============================================================================
TEST_F (TagTreeTest, FindingTagsByName)
{
    EXPECT_EQ (catalogue.findTagByName ("Kick"), kick);
    EXPECT_EQ (catalogue.findTagByName ("kick"), SpecialUuids::noSuchTag);

    EXPECT_EQ (catalogue.findTagByNameUnder (instrument, "Sub Bass"), subBass);
    EXPECT_TRUE (catalogue.findTagByNameUnder (genre, "Sub Bass").isNull());
    EXPECT_TRUE (catalogue.findTagByNameUnder (instrument, "INSTRUMENT").isNull())
        << "the parent itself is not below it";
    EXPECT_EQ (catalogue.findTagByNameUnder (juce::Uuid::null(), "My Child"), myChild)
        << "null stands for the top root";

    // Whole words of the text, or names that start with it, ignoring case.
    EXPECT_EQ (asSet (catalogue.findTags ("kick ravu")), (std::set<juce::Uuid>{kick, ravu, kickRavu}));
    EXPECT_EQ (asSet (catalogue.findTags ("KICK")), (std::set<juce::Uuid>{kick, kickRavu, kickstart}));
    EXPECT_EQ (catalogue.findTags ("").size(), catalogue.getAllTags().size());

    EXPECT_FALSE (catalogue.isTagNameUnused ("Kick", juce::Uuid()));
    EXPECT_TRUE (catalogue.isTagNameUnused ("Kick", kick)) << "the tag being renamed does not count";
    EXPECT_TRUE (catalogue.isTagNameUnused ("kick", juce::Uuid()));
}

//==============================================================================
TEST_F (TagTreeTest, SortOrderGroupsByTagTypeThenName)
{
    catalogue.computeSortOrders();
    EXPECT_EQ (catalogue.getTag (kick).sortOrder, 0) << "nothing is computed before sort orders are enabled";

    catalogue.enableSortOrders();

    // Content type, instrument, genre, then label; within a root by upper-cased name.
    Uuids list{kickRavu, acid, subBass, loop, bassMusic, bass};
    catalogue.sortBySortOrder (list);
    EXPECT_EQ (list, (Uuids{loop, bass, subBass, acid, bassMusic, kickRavu}));

    EXPECT_TRUE (catalogue.compareSortOrder (loop, kick));
    EXPECT_FALSE (catalogue.compareSortOrder (kick, loop));
    EXPECT_FALSE (catalogue.compareSortOrder (juce::Uuid(), loop)) << "unknown tags are never less";
    EXPECT_FALSE (catalogue.compareSortOrder (loop, juce::Uuid()));

    // Every tag has its own position.
    std::set<int> positions;

    for (auto& tag : catalogue.getAllTags())
        positions.insert (catalogue.getTag (tag).sortOrder);

    EXPECT_EQ (positions.size(), catalogue.getAllTags().size());
}

TEST_F (TagTreeTest, GridSortOrderFollowsTheTree)
{
    catalogue.enableSortOrders();
    const auto grid = [this] (const juce::Uuid& tag) { return catalogue.getTag (tag).gridSortOrder; };

    EXPECT_LT (grid (zither), grid (bass)) << "instrument leaves come before branches";
    EXPECT_LT (grid (kick), grid (zither));
    EXPECT_LT (grid (acid), grid (bassMusic)) << "upper-cased names elsewhere";
    EXPECT_LT (grid (system), grid (userRoot)) << "the user tags sort after their siblings";
    EXPECT_LT (grid (favourites), grid (userRoot));
    EXPECT_LT (grid (myTag), grid (myChild));

    // Depth first: every tag comes right after the tags before it in its parent's subtree.
    for (auto& tag : catalogue.getAllTags())
        for (auto& descendant : catalogue.getDescendantTags (tag, 10))
            EXPECT_LT (grid (tag), grid (descendant));

    EXPECT_EQ (grid (instrument) + 1, grid (kick));
    EXPECT_EQ (grid (bass) + 1, grid (subBass));
}

TEST_F (TagTreeTest, UpdatesKeepSortOrdersAndHiddenFlagsCurrent)
{
    catalogue.enableSortOrders();
    const juce::Uuid accordion;
    add (accordion, instrument, "Accordion");
    catalogue.addTag (catalogue.getTag (favourites), true);
    svtest::deliverPendingMessages();

    EXPECT_EQ (catalogue.getTag (accordion).gridSortOrder, catalogue.getTag (instrument).gridSortOrder + 1);

    for (auto& tag : {hiddenBranch, secret, deeper, hiddenTag})
        EXPECT_TRUE (catalogue.getTag (tag).hidden) << catalogue.getTag (tag).name;

    for (auto& tag : {visibleChild, system, kick, myChild})
        EXPECT_FALSE (catalogue.getTag (tag).hidden) << catalogue.getTag (tag).name;
}

//==============================================================================
TEST_F (TagTreeTest, AnalyticsDescriptionGroupsNamesByRoot)
{
    const auto pairs = catalogue.describeTagsForAnalytics ({myTag, bass, kick, acid});
    EXPECT_EQ (pairs.getAllKeys(), juce::StringArray ("selected_tags_genre", "selected_tags_instrument",
                                                      "selected_tags_user tags"));
    EXPECT_EQ (pairs["selected_tags_instrument"], "BASS,KICK");
    EXPECT_EQ (pairs["selected_tags_user tags"], "MY TAG");
    EXPECT_EQ (pairs["selected_tags_genre"], "ACID");
}

TEST_F (TagTreeTest, TopGenresAndSelectionStatesFromCounts)
{
    const std::map<juce::Uuid, int> counts{{bassMusic, 5}, {acid, 9}, {kick, 20}, {genre, 1}};
    EXPECT_EQ (catalogue.getTopGenreTagsByCount (counts, 2), (Uuids{acid, bassMusic}));
    EXPECT_EQ (catalogue.getTopGenreTagsByCount (counts, 10), (Uuids{acid, bassMusic, genre}));

    const auto states = catalogue.getSelectionTagStates ({{kick, 3}, {acid, 1}, {bass, 0}}, 3);
    EXPECT_EQ (states, (std::map<juce::Uuid, int>{{kick, 1}, {acid, 2}, {bass, 0}}));
    EXPECT_EQ (catalogue.getSelectionTagStates ({{kick, 0}}, 0).at (kick), 1) << "equality is tested first";
}

//==============================================================================
// The service should never send a parent cycle; if it does, every walk must still end.
TEST (TagTreeCycle, EveryWalkEndsOnAParentCycle)
{
    const juce::Uuid x ("11111111-0000-4000-8000-000000000000"), y ("22222222-0000-4000-8000-000000000000"),
        z ("33333333-0000-4000-8000-000000000000"), self ("44444444-0000-4000-8000-000000000000");

    const auto document = "<tags>" + tagElement (x, "X", y) + tagElement (y, "Y", x) +
                          tagElement (z, "Z", x) + tagElement (self, "Self", self) +
                          tagElement (SpecialUuids::instrumentCategory, "INSTRUMENT", x) +
                          tagElement (SpecialUuids::catalogueFlaggedBranch, "Hidden", y) +
                          tagElement (SpecialUuids::keyCategory, "KEY", x) +
                          tagElement (juce::Uuid(), "C#", SpecialUuids::keyCategory) + "</tags>";

    ScriptedTagApi tagApi ({{0, document}});
    TagManager catalogue (tagApi, juce::File(), nullptr, quickTiming());
    catalogue.enableSortOrders();
    ASSERT_TRUE (finishDownload (catalogue)) << "the whole update runs: sort orders, hidden flags, keys";
    ASSERT_EQ (catalogue.getAllTags().size(), 8u);

    EXPECT_EQ (catalogue.getParentChain (z).size(), 255u);
    EXPECT_EQ (catalogue.getParentChain (self).size(), 255u);
    EXPECT_FALSE (catalogue.isTagOrDescendantOf (z, SpecialUuids::tagTreeRoot));
    EXPECT_TRUE (catalogue.isTagOrDescendantOf (z, y));
    EXPECT_FALSE (catalogue.isTagOrAncestorNamed (z, "nowhere"));

    const auto below = catalogue.getDescendantTags (x, std::numeric_limits<int>::max());
    EXPECT_EQ (asSet (below).size(), below.size()) << "each tag once";
    EXPECT_EQ (asSet (below),
               (std::set<juce::Uuid>{y, z, SpecialUuids::instrumentCategory,
                                     SpecialUuids::catalogueFlaggedBranch, SpecialUuids::keyCategory,
                                     catalogue.getChildTags (SpecialUuids::keyCategory).front()}));
    EXPECT_EQ (catalogue.findTagByNameUnder (x, "nowhere"), juce::Uuid::null());

    EXPECT_FALSE (catalogue.getRootTag (z).isNull());
    EXPECT_EQ (catalogue.getTagsWithAncestors ({z}).size(), 3u) << "x, y and z, each once";
    EXPECT_TRUE (catalogue.getTag (SpecialUuids::catalogueFlaggedBranch).hidden);
    EXPECT_EQ (catalogue.getKeyOfTag (catalogue.getChildTags (SpecialUuids::keyCategory).front()), 1);

    catalogue.computeSortOrders();
    catalogue.describeTagsForAnalytics (catalogue.getAllTags());
}
