// The row of suggested tags: its wrapped lines per group and the packed second layout, the line
// counts its listeners hear (never from inside their own call), clicks on a suggestion and on a
// group's more button, the hint at the first query change, its place in the search page, and a
// picture of it for a person to look at.

#include <common/sv_test_support.h>
#include <ui/image_checks.h>

#include <browser/sv_page_search_context.h>
#include <browser/sv_system_context.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <foundation/sv_message_manager.h>
#include <results/sv_filter_results_view_container.h>
#include <results/sv_suggested_tags_row.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/tag_test_helpers.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_look_and_feel.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace suggestedrowtest
{
using Uuids = std::vector<juce::Uuid>;

/** System categories with palette colours and a few tags below each, as the service lists them. */
class RowCatalogue
{
public:
    // Parents go in before their children: the system location first, then each category, then its
    // tags. "Loose" hangs straight from the tree root, outside every category, so it stands for a
    // tag that is its own root.
    RowCatalogue()
    {
        const auto system = SpecialUuids::tagTreeSystemLocation;
        add (system, SpecialUuids::tagTreeRoot, "System Tags", 0xff808080);

        const struct
        {
            juce::Uuid uuid;
            const char* name;
            juce::uint32 colour;
            std::vector<const char*> children;
        } categories[] = {
            {SpecialUuids::instrumentCategory, "INSTRUMENT", 0xffffb4a1, {"Kick", "Snare", "Bass", "Pad"}},
            {SpecialUuids::genreCategory, "GENRE", 0xfff883ff, {"House", "Techno"}},
            {SpecialUuids::contentTypeCategory, "CONTENT TYPE", 0xff50e3c2, {"Loop", "One Shot"}},
            {SpecialUuids::formatCategory, "FORMAT", 0xff83e8ff, {"WAV"}},
            {SpecialUuids::labelCategory, "LABEL", 0xff21bbef, {"Ravu"}},
            {SpecialUuids::keyCategory, "KEY", 0xff123456, {"C"}}, // not a palette colour
        };

        for (const auto& category : categories)
        {
            add (category.uuid, system, category.name, category.colour);

            for (auto child : category.children)
            {
                // The page's suggester knows the two content types by their fixed uuids.
                const auto name = juce::String (child);
                // A default-made juce::Uuid is a new random one, so every tag except "Loop" and
                // "One Shot" has a different uuid in each catalogue. Tests must look tags up by
                // name and cannot keep uuids from one catalogue to the next.
                const auto uuid = name == "Loop"       ? SpecialUuids::loop
                                  : name == "One Shot" ? SpecialUuids::oneShot
                                                       : juce::Uuid();
                add (uuid, category.uuid, name, category.colour);
            }
        }

        add (juce::Uuid(), SpecialUuids::tagTreeRoot, "Loose", 0xffdee350);
    }

    // An unknown name stops at the assertion in a debug build and otherwise gives the null uuid,
    // so a misspelt name in a test shows up as a missing or wrong tag, not as a crash.
    juce::Uuid tag (const juce::String& name) const
    {
        const auto found = byName.find (name);
        jassert (found != byName.end());
        return found != byName.end() ? found->second : juce::Uuid::null();
    }

    Uuids tags (std::initializer_list<const char*> names) const
    {
        Uuids list;

        for (auto name : names)
            list.push_back (tag (name));

        return list;
    }

    svsdk::TagManager* get() noexcept { return catalogue.get(); }

private:
    // Also keeps the uuid under its name for tag(). Names must stay unique over the whole
    // catalogue, not just within a category: a second tag of the same name would replace the first
    // in the map.
    void add (const juce::Uuid& uuid, const juce::Uuid& parent, const juce::String& name, juce::uint32 colour)
    {
        svsdk::SvTag record;
        record.uuid = uuid;
        record.parentId = parent;
        record.name = name;
        record.colour = juce::Colour (colour);
        catalogue.get()->addTag (record, false);
        byName[name] = uuid;
    }

    svtagtest::HandMadeCatalogue catalogue;
    std::map<juce::String, juce::Uuid> byName;
};

/** Chip widths set by the test, 40 unless told otherwise; names from the catalogue. */
class FixedWidthLookAndFeel : public svsdk::TagLookAndFeel
{
public:
    explicit FixedWidthLookAndFeel (svsdk::TagManager& catalogueToUse) : catalogue (catalogueToUse) {}

    void drawTag (juce::Graphics&, juce::Rectangle<float>, juce::Rectangle<float>, const juce::Uuid&, bool, int,
                  bool, bool) override
    {
    }

    // The number given here becomes the full width of the chip, as the layouts below show (40
    // gives "+40"). It does not depend on the tag's name, so a rename alone moves nothing.
    int getTagTextWidth (const juce::Uuid& tag, int, bool) override
    {
        const auto found = widths.find (tag);
        return found != widths.end() ? found->second : 40;
    }

    juce::String getTagName (const juce::Uuid& tag, bool) override { return catalogue.getTag (tag).name; }
    // Puts no tag before another, so the expected layouts follow the order in which the test lists
    // its suggestions.
    bool isTagBefore (const juce::Uuid&, const juce::Uuid&) override { return false; }
    void drawTagCloseButton (juce::Graphics&, juce::Rectangle<int>, bool, bool) override {}

    // Writing here tells nobody. A row that is already laid out keeps its old widths until
    // something else makes it lay out again.
    std::map<juce::Uuid, int> widths;

private:
    svsdk::TagManager& catalogue;
};

/** Suggests what the test sets; groups whose root is in noMore offer no more button. Refreshing
    tells the listeners, as a real suggester's recomputation does.
*/
class ScriptedSuggester : public TagSuggester
{
public:
    std::vector<juce::Uuid> getSuggestedTags() const override { return suggestions; }

    // Both must agree: the test can take a more button away through noMore, but cannot force one
    // on a group that the base class refuses, such as one already expanded.
    bool canShowMore (const juce::Uuid& root) const override
    {
        return noMore.count (root) == 0 && TagSuggester::canShowMore (root);
    }

    // The suggestions stay as they were. What a test sees after a refresh is the count and
    // whatever the listeners rebuild from the same list.
    void refresh() override
    {
        ++refreshes;
        notifyListeners();
    }

    // The new list is in place before the listeners are told, since they read it back through
    // getSuggestedTags(). Assigning to suggestions directly is the silent way, used to prepare the
    // list before a row is made.
    void suggest (Uuids tags)
    {
        suggestions = std::move (tags);
        notifyListeners();
    }

    Uuids suggestions;
    std::set<juce::Uuid> noMore;
    int refreshes = 0;
};

/** Records the line counts it hears and fails when a call arrives inside another. */
struct LineRecorder : public SuggestedTagsRow::Listener
{
    // The count is stored before onCall runs, and nothing after onCall touches the row, because
    // onCall may resize the row or even delete it. The recorder itself must outlive the call. The
    // check at the top does not end the test, so a nested call is still recorded in heard.
    void suggestedTagsRowLinesChanged (SuggestedTagsRow& row, int numLines) override
    {
        EXPECT_FALSE (inCall) << "told again from inside its own call";
        inCall = true;
        heard.push_back (numLines);

        if (onCall != nullptr)
            onCall (row, numLines);

        inCall = false;
    }

    std::vector<int> heard;
    bool inCall = false;
    std::function<void (SuggestedTagsRow&, int)> onCall;
};

/** The row's children as text, group by group: h for a header, t for a tag, m for a more
    button, each as kind@x,y+width (a height other than 20 is added as :h).
*/
juce::String describeLayout (const SuggestedTagsRow& row)
{
    // For example, a group with one tag and a more button on the first line reads "h@0,0+4
    // t@9,0+40 m@54,0+22". Positions are relative to the row.
    juce::StringArray parts;

    const auto describe = [&parts] (const char* kind, const juce::Component& c)
    {
        auto text = juce::String (kind) + "@" + juce::String (c.getX()) + "," + juce::String (c.getY()) + "+" +
                    juce::String (c.getWidth());

        // Squeezed lines are the ones that show a height: 5 pixels left give ":5", none left gives
        // ":0".
        if (c.getHeight() != SuggestedTagsRow::lineHeight)
            text << ":" << c.getHeight();

        parts.add (text);
    };

    for (const auto& group : row.getGroups())
    {
        describe ("h", *group->header);

        for (const auto& chip : group->tags)
            describe ("t", *chip);

        // A group that offers no more has a null moreButton, so it adds no "m" and no gap for one.
        if (group->moreButton != nullptr)
            describe ("m", *group->moreButton);
    }

    // The single space is also what the table test splits on to count the items. A row without
    // groups gives an empty text.
    return parts.joinIntoString (" ");
}

class SuggestedTagsRowTest : public ::testing::Test
{
protected:
    SuggestedTagsRowTest()
    {
        services.tagManager = tags.get();
        context.services = &services;
        context.query = &query;
    }

    // The row goes first, while the suggester, query and context it was given still exist.
    // Messages still waiting are then delivered here, so that they do not run during a later test.
    ~SuggestedTagsRowTest() override
    {
        row.reset();
        svtest::deliverPendingMessages();
    }

    // The listener and the hint offer are in place before the size is set, because setting the
    // size causes the first layout and its line count must be heard. Calling this again replaces
    // the row, but recorder and hintOffers go on from where they were.
    SuggestedTagsRow& makeRow (int width, int height)
    {
        row = std::make_unique<SuggestedTagsRow> (context, lookAndFeel, suggester);
        row->setHintOffer ([this] (SuggestedTagsRow&) { ++hintOffers; });
        row->addListener (&recorder);
        row->setSize (width, height);
        return *row;
    }

    /** Each named tag starts a group of its own: one suggestion per category. */
    Uuids oneTagPerCategory (int count) const
    {
        // One tag from each of the six categories, in this order, so count may be 0 to 6. A count
        // of 2 gives Kick and House, hence two groups.
        const Uuids all = tags.tags ({"Kick", "House", "Loop", "WAV", "Ravu", "C"});
        return {all.begin(), all.begin() + count};
    }

    // Keeps the 22 pixel buttons out of layouts that are about tags and headers. It covers the six
    // categories but not "Loose", which is a root of its own.
    void noMoreButtons()
    {
        for (auto root : {SpecialUuids::instrumentCategory, SpecialUuids::genreCategory,
                          SpecialUuids::contentTypeCategory, SpecialUuids::formatCategory,
                          SpecialUuids::labelCategory, SpecialUuids::keyCategory})
            suggester.noMore.insert (root);
    }

    // Declaration order matters from here on: lookAndFeel and query are built from the catalogue,
    // so it must come first, and the row comes last because it refers to the members above it.
    RowCatalogue tags;
    FixedWidthLookAndFeel lookAndFeel{*tags.get()};
    ScriptedSuggester suggester;
    SystemContext services;
    svsdk::SearchQuery query{nullptr, tags.get()};
    PageSearchContext context;
    LineRecorder recorder;
    int hintOffers = 0;
    std::unique_ptr<SuggestedTagsRow> row;
};

//==============================================================================
TEST_F (SuggestedTagsRowTest, GroupsStartTheirOwnLinesUntilFiveLinesArePackedTogether)
{
    struct Case
    {
        const char* what;
        int width, height;
        Uuids suggestions;
        // False puts all six categories into the suggester's noMore set before the row is made.
        bool moreButtons;
        int lines;
        const char* layout;
    };

    const auto& t = tags;
    // The numbers follow from a few sizes: a header is 4 wide, 5 lies between items, a tag is 40,
    // a more button 22, and lines start 25 apart (20 high and 5 between). So a first tag is at 4 +
    // 5 = 9 and a second at 9 + 40 + 5 = 54. Packed groups have 15 between them: the first ends at
    // 49, the next header is at 64. The fifth tag would span 265 to 305, which fits a width of 310
    // but wraps at 300.
    const Case cases[] = {
        {"no suggestions: one empty line", 300, 200, {}, true, 1, ""},
        {"three groups, one line each, more buttons after their tags", 300, 200,
         t.tags ({"Kick", "Snare", "House", "Loop"}), true, 3,
         "h@0,0+4 t@9,0+40 t@54,0+40 m@99,0+22 h@0,25+4 t@9,25+40 m@54,25+22 h@0,50+4 t@9,50+40 m@54,50+22"},
        {"suggestions of one root join its group wherever they come", 300, 200,
         t.tags ({"Kick", "House", "Snare"}), false, 2, "h@0,0+4 t@9,0+40 t@54,0+40 h@0,25+4 t@9,25+40"},
        {"four groups keep a line each", 300, 200, oneTagPerCategory (4), false, 4,
         "h@0,0+4 t@9,0+40 h@0,25+4 t@9,25+40 h@0,50+4 t@9,50+40 h@0,75+4 t@9,75+40"},
        {"five groups are packed: 15 between groups", 310, 200, oneTagPerCategory (5), false, 1,
         "h@0,0+4 t@9,0+40 h@64,0+4 t@73,0+40 h@128,0+4 t@137,0+40 h@192,0+4 t@201,0+40 h@256,0+4 t@265,0+40"},
        {"six groups packed into two lines; a tag that does not fit wraps, leaving its header", 300, 200,
         oneTagPerCategory (6), false, 2,
         "h@0,0+4 t@9,0+40 h@64,0+4 t@73,0+40 h@128,0+4 t@137,0+40 h@192,0+4 t@201,0+40 h@256,0+4 "
         "t@0,25+40 h@55,25+4 t@64,25+40"},
        {"a group wider than the row wraps inside itself", 120, 200, t.tags ({"Kick", "Snare", "Bass"}), true, 2,
         "h@0,0+4 t@9,0+40 t@54,0+40 t@0,25+40 m@45,25+22"},
        {"lines below the height left are squeezed, not dropped", 300, 30, oneTagPerCategory (3), false, 3,
         "h@0,0+4 t@9,0+40 h@0,25+4:5 t@9,25+40:5 h@0,30+4:0 t@9,30+40:0"},
        {"a row lower than a line gives every line its height", 300, 12, oneTagPerCategory (2), false, 2,
         "h@0,0+4:12 t@9,0+40:12 h@0,12+4:0 t@9,12+40:0"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // All cases share one suggester, so buttons switched off by one case must not stay off in
        // the next.
        suggester.noMore.clear();

        if (!c.moreButtons)
            noMoreButtons();

        suggester.suggestions = c.suggestions;
        auto& made = makeRow (c.width, c.height);
        // Lines squeezed to no height still count: the row 30 high reports 3 although its third
        // line cannot be seen.
        EXPECT_EQ (made.getNumLines(), c.lines);
        // In the row 30 high the second line starts at 25 and keeps 5 of its 20 pixels. The third
        // would start at 50 but is held at the bottom edge, 30, with height 0.
        EXPECT_EQ (describeLayout (made), juce::String (c.layout));
        // One word of the layout text stands for one component, so this also catches children left
        // over from an earlier layout or items that were never added.
        EXPECT_EQ (made.getNumChildComponents(), juce::StringArray::fromTokens (c.layout, " ", "").size())
            << "every item is a child";
    }
}

TEST_F (SuggestedTagsRowTest, ATagWiderThanTheRowIsCutToItsWidth)
{
    noMoreButtons();
    lookAndFeel.widths[tags.tag ("Bass")] = 500;
    suggester.suggestions = tags.tags ({"Kick", "Bass"});
    auto& made = makeRow (200, 200);

    // Kick ends at 49, so Bass would start at 54 and cannot fit. It moves to the start of the next
    // line, where its 500 is cut to the full 200.
    EXPECT_EQ (describeLayout (made), "h@0,0+4 t@9,0+40 t@0,25+200");
    EXPECT_EQ (made.getNumLines(), 2);
}

TEST_F (SuggestedTagsRowTest, EmptyRowLaysNothingOut)
{
    suggester.suggestions = oneTagPerCategory (3);

    // No width, no height, and a negative width, which JUCE turns into 0. The count stays at its
    // starting value of 0, so there is no change to tell, even though suggestions are waiting.
    for (auto size : {juce::Point<int> (0, 100), juce::Point<int> (300, 0), juce::Point<int> (-5, 20)})
    {
        auto& made = makeRow (size.x, size.y);
        EXPECT_EQ (made.getNumLines(), 0) << size.toString();
        EXPECT_TRUE (recorder.heard.empty()) << size.toString();
    }
}

TEST_F (SuggestedTagsRowTest, HeadersTakeTheirRootsPaletteColour)
{
    suggester.suggestions = tags.tags ({"Kick", "House", "Loop", "C", "Loose"});
    auto& made = makeRow (600, 200);
    const auto& groups = made.getGroups();
    // Must end the test on failure, since the loop below indexes five groups.
    ASSERT_EQ (groups.size(), 5u);

    struct Expected
    {
        juce::Uuid root;
        juce::Colour colour;
    };

    const Expected expected[] = {
        {SpecialUuids::instrumentCategory, SvColours::tagInstrument},
        {SpecialUuids::genreCategory, SvColours::tagGenre},
        {SpecialUuids::contentTypeCategory, SvColours::tagContentType},
        {SpecialUuids::keyCategory, SvColours::tagUnknown}, // its colour is no palette colour
        {tags.tag ("Loose"), SvColours::tagUser0},          // top-level: a group of its own
    };

    // Groups stand in the order in which their roots first appear among the suggestions, so the
    // two lists can be compared by index.
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        EXPECT_EQ (groups[i]->root, expected[i].root) << i;
        EXPECT_EQ (groups[i]->header->getColour(), expected[i].colour) << i;
    }
}

//==============================================================================
TEST_F (SuggestedTagsRowTest, ListenersHearEachNewLineCountOnce)
{
    noMoreButtons();
    suggester.suggestions = oneTagPerCategory (3);
    auto& made = makeRow (300, 200);
    EXPECT_EQ (recorder.heard, (std::vector<int>{3})) << "from 0 at first";

    // Only the height changes, so the row is laid out again and still needs three lines.
    made.setSize (300, 150);
    EXPECT_EQ (recorder.heard, (std::vector<int>{3})) << "the same count is not told again";

    suggester.suggest (oneTagPerCategory (6));
    suggester.suggest ({});
    suggester.suggest ({});
    suggester.suggest (oneTagPerCategory (2));
    // Six groups are packed into 2 lines, an empty list takes 1, the second empty list changes
    // nothing, and two groups take 2. The last 2 is told although 2 was heard before: only the
    // count just before it matters.
    EXPECT_EQ (recorder.heard, (std::vector<int>{3, 2, 1, 2}));

    LineRecorder second;
    made.addListener (&second);
    // Adding a listener twice on purpose: it must be called once for each change, and the single
    // removal below must be enough.
    made.addListener (&second);
    suggester.suggest (oneTagPerCategory (4));
    EXPECT_EQ (second.heard, (std::vector<int>{4})) << "added once";

    made.removeListener (&second);
    suggester.suggest (oneTagPerCategory (1));
    EXPECT_EQ (second.heard, (std::vector<int>{4}));
    EXPECT_EQ (recorder.heard.back(), 1);
}

TEST_F (SuggestedTagsRowTest, AnOwnerThatResizesTheRowFromItsCallIsNotCalledAgain)
{
    noMoreButtons();
    suggester.suggestions = tags.tags ({"Kick", "Snare", "House", "Loop"});

    // The owner gives the row the height of its lines and, here, a width at which the first
    // group wraps: the layout inside the call needs four lines, which nobody is told.
    recorder.onCall = [] (SuggestedTagsRow& r, int lines) { r.setSize (50, lines * 25 - 5); };

    // At a width of 300 the three groups take three lines, whatever the height. The call then sets
    // the size to 50 by 3 * 25 - 5 = 70 while the row is still telling its listeners.
    auto& made = makeRow (300, 20);
    EXPECT_EQ (recorder.heard, (std::vector<int>{3}));
    EXPECT_EQ (made.getHeight(), 70);
    EXPECT_EQ (made.getNumLines(), 4) << "the layout inside the call keeps its own count";
    // At a width of 50 Kick just fits (9 to 49) and Snare wraps to the second line. House takes
    // the third at 50, and Loop's line would start at 75 but is held at the bottom edge, 70, with
    // no height left.
    EXPECT_EQ (describeLayout (made), "h@0,0+4 t@9,0+40 t@0,25+40 h@0,50+4 t@9,50+40 h@0,70+4:0 t@9,70+40:0");

    // A listener that removes another during the call: the other is skipped, nothing breaks.
    recorder.onCall = nullptr;
    LineRecorder remover;
    remover.onCall = [this] (SuggestedTagsRow& r, int) { r.removeListener (&recorder); };
    made.addListener (&remover); // called first: the most recently added is
    // One group needs one line, a change from four, so the listeners are called and the remover
    // acts in the middle of that round.
    suggester.suggest (oneTagPerCategory (1));
    EXPECT_EQ (remover.heard, (std::vector<int>{1}));
    EXPECT_EQ (recorder.heard, (std::vector<int>{3}));
}

TEST_F (SuggestedTagsRowTest, AListenerMayDeleteTheRow)
{
    noMoreButtons();
    suggester.suggestions = oneTagPerCategory (2);
    makeRow (300, 200);
    // Set after makeRow: the first layout already calls the recorder, and deleting the row there
    // would leave makeRow returning a reference to nothing.
    recorder.onCall = [this] (SuggestedTagsRow&, int) { row.reset(); };

    // The row is deleted while both the suggester's notification and the row's own call to its
    // listeners are still running. Neither may touch the row once the recorder returns.
    suggester.suggest (oneTagPerCategory (3));
    EXPECT_EQ (row, nullptr);
    EXPECT_EQ (recorder.heard, (std::vector<int>{2, 3}));
    suggester.suggest ({}); // the suggester no longer knows the row
}

//==============================================================================
TEST_F (SuggestedTagsRowTest, ClickingASuggestionIncludesItsTag)
{
    const auto kick = tags.tag ("Kick"), house = tags.tag ("House");
    // Includes the category first, so the click has an included ancestor to clear when it includes
    // Kick.
    query.setTagState (SpecialUuids::instrumentCategory, 1);
    suggester.suggestions = {kick, house};
    auto& made = makeRow (300, 200);

    // triggerClick only posts a message, so the click happens when the pending messages are
    // delivered.
    made.getGroups()[0]->tags[0]->triggerClick();
    svtest::deliverPendingMessages();

    EXPECT_EQ (query.getTagState (kick), 1);
    EXPECT_EQ (query.getTagState (SpecialUuids::instrumentCategory), 0) << "its ancestor gives way";
    EXPECT_EQ (query.getTagState (house), 0);
}

TEST_F (SuggestedTagsRowTest, MoreExpandsItsGroupUntilTheNextQueryChange)
{
    suggester.noMore.insert (SpecialUuids::genreCategory);
    suggester.suggestions = tags.tags ({"Kick", "House"});
    auto& made = makeRow (300, 200);
    ASSERT_NE (made.getGroups()[0]->moreButton, nullptr);
    EXPECT_EQ (made.getGroups()[1]->moreButton, nullptr) << "the suggester offers no more genres";

    // The click rebuilds the groups and their buttons, so a pointer to a group or button taken
    // before it must not be used afterwards. That is why each check asks getGroups() anew.
    made.getGroups()[0]->moreButton->triggerClick();
    svtest::deliverPendingMessages();

    EXPECT_EQ (suggester.getExpandedRoots(), (std::set<juce::Uuid>{SpecialUuids::instrumentCategory}));
    EXPECT_EQ (suggester.refreshes, 1);
    ASSERT_EQ (made.getGroups().size(), 2u) << "rebuilt from the refreshed suggestions";
    EXPECT_EQ (made.getGroups()[0]->moreButton, nullptr) << "an expanded group offers no more";

    // Any change of the query ends the expansion, even one in another category: Techno is a genre,
    // while the expanded group is the instruments. Clearing it takes one more refresh, which
    // brings the more button back.
    query.setTagState (tags.tag ("Techno"), 1);
    svtest::deliverPendingMessages();
    EXPECT_TRUE (suggester.getExpandedRoots().empty());
    EXPECT_EQ (suggester.refreshes, 2);
    EXPECT_NE (made.getGroups()[0]->moreButton, nullptr);

    query.setTagState (tags.tag ("Techno"), 0);
    svtest::deliverPendingMessages();
    EXPECT_EQ (suggester.refreshes, 2) << "nothing was expanded: no refresh";
}

TEST_F (SuggestedTagsRowTest, TheHintIsOfferedAtTheFirstQueryChangeOnly)
{
    suggester.suggestions = tags.tags ({"Kick"});
    makeRow (300, 200);
    svtest::deliverPendingMessages();
    EXPECT_EQ (hintOffers, 0) << "not for being made";

    // Messages are delivered after each tag so that these count as three separate changes.
    // Delivered together, they might not show that the second and third are ignored.
    for (auto name : {"Kick", "House", "Loop"})
    {
        query.setTagState (tags.tag (name), 1);
        svtest::deliverPendingMessages();
    }

    EXPECT_EQ (hintOffers, 1);

    // A new row offers it again; the context help decides whether it shows.
    makeRow (300, 200);
    // Pad has not been set in this test, so this is a real change of the query, which the new row
    // needs before it offers the hint.
    query.setTagState (tags.tag ("Pad"), 1);
    svtest::deliverPendingMessages();
    EXPECT_EQ (hintOffers, 2);
}

TEST_F (SuggestedTagsRowTest, ACatalogueChangeLaysTheRowOutWithTheNewWidths)
{
    noMoreButtons();
    suggester.suggestions = tags.tags ({"Kick", "Snare"});
    auto& made = makeRow (300, 200);
    ASSERT_EQ (describeLayout (made), "h@0,0+4 t@9,0+40 t@54,0+40");

    // A copy of the record: the catalogue learns of the new name through updateTag, and that is
    // what sets off the new layout.
    auto renamed = tags.get()->getTag (tags.tag ("Kick"));
    renamed.name = "Kick Drum";
    lookAndFeel.widths[renamed.uuid] = 70;
    tags.get()->updateTag (renamed);
    svtest::deliverPendingMessages();

    // Kick now ends at 9 + 70 = 79, so Snare moves from 54 to 84.
    EXPECT_EQ (describeLayout (made), "h@0,0+4 t@9,0+70 t@84,0+40");
}

//==============================================================================
class SuggestedTagsInThePage : public ::testing::Test
{
protected:
    // Everything the page reaches through its contexts is filled in here, before a test makes the
    // page.
    SuggestedTagsInThePage()
    {
        services.tagManager = tags.get();
        services.tagLookAndFeel = &lookAndFeel;
        services.messageManager = &bus;
        services.localDatabase = &db;
        creator.database = &db;
        creator.query = &creatorQuery;
    }

    // The page is deleted before the bus, database, query and look and feel it was given, and
    // waiting messages are delivered while those still exist.
    ~SuggestedTagsInThePage() override
    {
        page.reset();
        svtest::deliverPendingMessages();
    }

    SimpleMessageManager bus;
    RowCatalogue tags;
    SvTagLookAndFeel lookAndFeel{*tags.get(), bus};
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, true, nullptr, nullptr};
    svsdk::SearchQuery creatorQuery{nullptr, tags.get()};
    SystemContext services;
    PageSearchContext creator;
    std::unique_ptr<SvFilterResultsViewContainer> page;
};

TEST_F (SuggestedTagsInThePage, TheRowSitsBelowTheSearchBoxAndTheHeaderGrowsWithItsLines)
{
    page = std::make_unique<SvFilterResultsViewContainer> (services, creator, 300, 7);
    page->setSize (800, 600);
    auto& row = page->getSuggestedTagsRow();
    EXPECT_EQ (row.getParentComponent(), page.get());

    // On an empty search the instrument suggester offers the instrument root's children.
    page->getTagSuggester()->refresh();
    svtest::deliverPendingMessages();
    // An empty row also reports one line, so without this check the rest could pass with nothing
    // in the row.
    ASSERT_FALSE (row.getGroups().empty());

    const auto lines = row.getNumLines();
    EXPECT_EQ (page->getSuggestedTagRows(), lines);
    // The expected bounds come from the page's own layout function and its current counts. This
    // tests that the page passed the row's real line count into its layout, not the pixel values
    // themselves.
    const auto expected = SvFilterResultsViewContainer::computeLayout (
        800, 600, page->getSearchBoxLines(), lines, page->getSubPageButtons().size(), false);
    EXPECT_EQ (row.getBounds(), expected.tagRow);
    EXPECT_LE (row.getBottom(), page->getStoreView().getY()) << "above the results";

    // A narrow page wraps the row onto more lines, and the header makes room for them.
    page->setSize (150, 600);
    // Fails if the page is not narrow enough to wrap the row further, in which case the checks
    // below would show nothing about a growing header.
    EXPECT_GT (row.getNumLines(), lines);
    EXPECT_EQ (page->getSuggestedTagRows(), row.getNumLines());
    EXPECT_EQ (row.getBounds(), SvFilterResultsViewContainer::computeLayout (
                                    150, 600, page->getSearchBoxLines(), row.getNumLines(),
                                    page->getSubPageButtons().size(), true)
                                    .tagRow);
}

TEST_F (SuggestedTagsInThePage, PictureOfTheRow)
{
    SvLookAndFeel appLookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&appLookAndFeel);

    ScriptedSuggester suggester;
    // Leaves the more buttons to instruments and genres, so the picture shows groups with and
    // without one.
    suggester.noMore.insert (SpecialUuids::contentTypeCategory);
    suggester.suggestions = tags.tags ({"Kick", "Snare", "Bass", "House", "Techno", "Loop", "One Shot"});
    svsdk::SearchQuery query{nullptr, tags.get()};
    PageSearchContext context;
    context.services = &services;
    context.query = &query;

    // Declared after the suggester, query and context it refers to, so it is destroyed before
    // them.
    SuggestedTagsRow row (context, lookAndFeel, suggester);
    row.setHintOffer (nullptr);
    // The line count depends on the width, so a first layout at the final width finds it. The
    // height is then fitted: three lines give 3 * 25 - 5 = 70.
    row.setSize (300, 120);
    const auto height = row.getNumLines() * 25 - 5;
    row.setSize (300, height);

    const int margin = 10;
    // With 10 on each side, a row of 300 by 70 gives a picture of 320 by 90.
    juce::Image picture (juce::Image::ARGB, row.getWidth() + 2 * margin, height + 2 * margin, true);
    {
        // The inner block ends the drawing before the picture is written and its pixels are
        // counted.
        juce::Graphics g (picture);
        g.fillAll (SvColours::explorePageReelIconFg);
        g.drawImageAt (row.createComponentSnapshot (row.getLocalBounds()), margin, margin);
    }

    // Must come before the first ASSERT: a failing one leaves the test at once, and JUCE would
    // keep a pointer to a look and feel that no longer exists.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    const auto folder = svtest::getTestOutputFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("suggested_tags_row.png");
    // juce::FileOutputStream continues at the end of an existing file, so a picture left by an
    // earlier run has to go first.
    file.deleteFile();
    {
        // The block closes the stream, so the file is complete on disk before the checks that
        // follow.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }

    EXPECT_EQ (row.getNumLines(), 3);
    const juce::Colour instrument = SvColours::tagInstrument, chip = SvColours::tagSuggestionTagBg;
    // One header is 4 wide and 20 high, 80 pixels of exactly this colour. The match is exact, so
    // blended edge pixels do not count.
    EXPECT_GE (imagecheck::countPixels (picture, [instrument] (juce::Colour p) { return p == instrument; }), 4 * 20)
        << "the instrument bar";
    // Asks for more than 2800 pixels, which is 20 by 20 for each of the seven chips. Names drawn
    // over the background take some pixels away, so this is a lower bound and not the full area.
    EXPECT_GT (imagecheck::countPixels (picture, [chip] (juce::Colour p) { return p == chip; }), 7 * 20 * 20)
        << "seven chips and two more buttons";
    EXPECT_GT (imagecheck::countPixels (picture, [] (juce::Colour p) { return p.getBrightness() > 0.9f; }), 100)
        << "white names and dots";
}
} // namespace suggestedrowtest
