// The search box: where its buttons, chips and editor go, how the keyboard moves between tag
// chips, when the free text reaches the query, what clearing keeps and the saved-searches menu.

#include <common/sv_test_support.h>
#include <searchbox/sv_recent_searches.h>
#include <searchbox/sv_search_box.h>
#include <searchbox/sv_search_term_chips.h>
#include <svsdk/search_query_test_support.h>
#include <svsdk/sv_similarity_search_position.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <set>

namespace searchboxtest
{
using svsdk::SearchBox;
using svsdk::SearchQuery;
namespace Ids = svsdk::Ids;
namespace Tags = querytest::Tags;

constexpr int peakLevelAttribute = 9;
constexpr int swingAttribute = 20;

/** Draws nothing; every tag chip is tagTextWidth + 18 pixels wide, every text 5 a character. */
class SearchBoxTestPainter : public svsdk::TagLookAndFeel
{
public:
    void drawTag (juce::Graphics&, juce::Rectangle<float>, juce::Rectangle<float>, const juce::Uuid&, bool,
                  int, bool, bool) override
    {
    }

    int getTagTextWidth (const juce::Uuid&, int, bool) override { return tagTextWidth; }
    // A tag without an entry in the map is called "tag", so a test has to name only the tags whose
    // text matters to it.
    juce::String getTagName (const juce::Uuid& tag, bool) override
    {
        const auto found = names.find (tag);
        return found != names.end() ? found->second : juce::String ("tag");
    }

    // Ordering by uuid makes the order of the chips the same in every run, whatever order the tags
    // were set in.
    bool isTagBefore (const juce::Uuid& a, const juce::Uuid& b) override { return a < b; }
    void drawTagCloseButton (juce::Graphics&, juce::Rectangle<int>, bool, bool) override {}
    int getAdditionalTagTextWidth (const juce::String& text, int) override { return 5 * text.length(); }

    int tagTextWidth = 42; // chips of 60
    std::map<juce::Uuid, juce::String> names;
};

// Keeps every call and not just the last value, so a test can tell one notice from several with
// the same content.
struct SearchBoxEvents : public SearchBox::Listener
{
    void numberOfLinesChanged (int lines) override { lineCounts.push_back (lines); }
    void appLinkEntered (const juce::String& text) override { links.add (text); }

    std::vector<int> lineCounts;
    juce::StringArray links;
};

/** A catalogue, a query and a box over them; the box goes first. */
struct SearchBoxFixture
{
    // The box is built last because it is given references to the other members. The listener is
    // added afterwards, so anything announced during construction is not recorded.
    explicit SearchBoxFixture (bool acceptsAppLinks = true, SavedSearchStore* store = nullptr)
    {
        box = std::make_unique<SearchBox> (cache, query, nullptr, painter, *catalogue.get(), "test box",
                                           acceptsAppLinks, store, juce::Value (true), true);
        box->addListener (&events);
    }

    // Runs before any member is destroyed, so the box and the listener both still exist. The box,
    // declared last, is then the first member to go.
    ~SearchBoxFixture() { box->removeListener (&events); }

    /** Lets the query's two-step announcement of tag changes reach the box. */
    static void settle()
    {
        // Handling one message may post the next, so the two steps may need more than one pass;
        // three leave one to spare.
        for (int i = 0; i < 3; ++i)
            svtest::deliverPendingMessages();
    }

    querytest::Catalogue catalogue;
    svsdk::TagStateCache cache;
    SearchBoxTestPainter painter;
    // Takes pointers to the painter and the catalogue, so both have to be declared above it.
    SearchQuery query{&painter, catalogue.get()};
    SearchBoxEvents events;
    std::unique_ptr<SearchBox> box;
};

juce::Rectangle<int> chipBounds (const SearchBox& box, int index)
{
    return box.getTagChips()[index]->getBounds();
}

// Passes the key to the box as if it came from the editor, which is the source the box listens to.
// The result tells whether the box took the key; false leaves it to the editor.
bool pressKey (SearchBox& box, int keyCode, juce::ModifierKeys mods = {})
{
    return box.keyPressed (juce::KeyPress (keyCode, mods, 0), &box.getEditor());
}

// The query holds the origin of a similarity search as XML text, so the position is built as an
// object and written out. Its uuid is a new random one, as only the file name is of interest.
juce::String similarityOriginNamed (const juce::String& fileName)
{
    svsdk::SimilaritySearchPosition position;
    position.uuid = juce::Uuid();
    position.fileName = fileName;
    return position.toXmlText();
}
} // namespace searchboxtest

using namespace searchboxtest;

//==============================================================================
TEST (SearchBox, LayoutOfTheButtonsAndTheEditor)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> menuButton, clearButton, editor;
    };

    // Height 30: margin 7, inner area from y 2, 26 high; the editor row is centred at y 4.
    const std::vector<Case> cases{
        {150, 30, {7, 3, 30, 24}, {128, 10, 10, 10}, {37, 4, 86, 21}}, // no gap after the button
        {151, 30, {7, 3, 30, 24}, {129, 10, 10, 10}, {42, 4, 82, 21}}, // a 5 px gap
        {40, 30, {5, 3, 30, 24}, {28, 10, 10, 10}, {33, 4, 0, 21}},    // button squeezed, no room left
        {300, 60, {15, 18, 30, 24}, {270, 25, 10, 10}, {50, 19, 215, 21}},
    };

    // Each case gets a new box, so no layout carries over from the size before.
    for (const auto& c : cases)
    {
        SearchBoxFixture f;
        f.box->setBounds (0, 0, c.width, c.height);

        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        EXPECT_EQ (f.box->getMenuButton().getBounds(), c.menuButton);
        EXPECT_EQ (f.box->getClearButton().getBounds(), c.clearButton);
        // The editor fills what is left between the two buttons and ends 5 pixels before the clear
        // button: at 150 wide it ends at 37 + 86 = 123 and the button starts at 128. One pixel
        // more brings in the gap after the menu button, so the editor starts at 42 and becomes
        // narrower.
        EXPECT_EQ (f.box->getEditor().getBounds(), c.editor);
        EXPECT_EQ (f.box->getNumberOfLines(), 1);
    }
}

TEST (SearchBox, SixChipsInTwoHundredPixelsTakeTwoRowsAndListenersHearItOnce)
{
    SearchBoxFixture f;
    f.box->setBounds (0, 0, 269, 30); // chips area: x 42, 200 wide
    // Giving the box its size is not a change in the number of lines, so nothing has been
    // announced yet.
    ASSERT_TRUE (f.events.lineCounts.empty());

    for (const auto& tag : {Tags::snare, Tags::kick, Tags::bass, Tags::house, Tags::techno, Tags::mine})
        f.query.setTagState (tag, 1);

    f.settle();
    // A second layout with the same result must stay silent; the list of line counts below would
    // otherwise hold a second entry.
    f.box->resized();

    ASSERT_EQ (f.box->getTagChips().size(), 6);
    EXPECT_EQ (f.events.lineCounts, std::vector<int> ({2}));
    EXPECT_EQ (f.box->getNumberOfLines(), 2);

    // Three chips end at 184 (186 with the gap); a fourth would end at 248.
    const int firstRow = chipBounds (*f.box, 0).getY();
    const std::vector<juce::Point<int>> expected{{42, firstRow},       {104, firstRow},
                                                 {166, firstRow},      {42, firstRow + 25},
                                                 {104, firstRow + 25}, {166, firstRow + 25}};

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (chipBounds (*f.box, i),
                   juce::Rectangle<int> (expected[(size_t)i].x, expected[(size_t)i].y, 60, 20))
            << "chip " << i;

    // The editor follows the last chip on the same row. Three chips with their gaps use 186 of the
    // 200 pixels, which leaves it 14.
    EXPECT_EQ (f.box->getEditor().getBounds(), juce::Rectangle<int> (42 + 186, firstRow + 25, 14, 21));
}

TEST (SearchBox, RowsStayCentredRoundingHalfRowsToEven)
{
    struct Case
    {
        int rows;
        int lift; // (rows - 1) x 12.5, halves to even
    };

    // The lift is half of the extra height at 25 pixels a row. Two rows give 12.5, which rounds to
    // the even 12, and four give 37.5, which rounds to 38; ordinary rounding would give 13 for two
    // rows.
    const std::vector<Case> cases{{1, 0}, {2, 12}, {3, 25}, {4, 38}, {5, 50}};

    for (const auto& c : cases)
    {
        SearchBoxFixture f;
        // Two chips would need 150 + 2 + 150 pixels, more than the 200 there are, so the number of
        // tags equals the number of rows.
        f.painter.tagTextWidth = 132;      // chips of 150 in 200 pixels: one chip a row
        f.box->setBounds (0, 0, 315, 120); // margin 30, chips area x 65, y 2, 200 x 116

        // Each juce::Uuid() is a new random tag, so none replaces an earlier one. These tags are
        // not in the catalogue and still get chips.
        for (int i = 0; i < c.rows; ++i)
            f.query.setTagState (juce::Uuid(), 1);

        f.settle();
        ASSERT_EQ (f.box->getNumberOfLines(), c.rows);

        f.box->resized(); // laid out with the stored number of rows

        SCOPED_TRACE (c.rows);
        // For two rows this is 2 + 47 - 12 = 37; the editor then sits one row lower, at 62, beside
        // the last chip.
        const auto top = 2 + (116 - 21) / 2 - c.lift;
        EXPECT_EQ (chipBounds (*f.box, 0).getY(), top);
        EXPECT_EQ (f.box->getEditor().getBounds(),
                   juce::Rectangle<int> (65 + 152, top + 25 * (c.rows - 1), 48, 21));
    }
}

TEST (SearchBox, ChipsFollowTheQueryInOrderAndSkipHiddenTags)
{
    SearchBoxFixture f;
    f.box->setBounds (0, 0, 1000, 30);
    f.box->setPlaceholderText ("Search");
    // With no chips in the box the placeholder is shown; the same getter is read again below, once
    // there are some.
    EXPECT_EQ (f.box->getEditor().getTextToShowWhenEmpty(), "Search");

    f.query.setProperty (Ids::useBpm, true);
    f.query.setProperty (Ids::useReleasedDate, true);
    f.query.setProperty (Ids::similarityOrigin, similarityOriginNamed ("kick.wav"));
    f.query.setProperty (Ids::jamahookUuid, juce::Uuid().toDashedString());
    f.query.setAttributeFilter (swingAttribute, 0.25f, 0.5f);
    f.query.setAttributeFilter (peakLevelAttribute, 0.25f, 0.5f);
    // Kick is set before snare here, so the order of the tag chips checked below cannot come from
    // the order of these calls.
    f.query.setTagState (Tags::kick, 3);
    f.query.setTagState (Tags::snare, 1);
    f.query.setTagState (Tags::house, 1);
    // The house tag is already in the query when it is hidden; it stays there and only loses its
    // chip.
    f.box->setHiddenTagUuids ({Tags::house});
    f.settle();

    const auto& terms = f.box->getTermChips();
    ASSERT_EQ (terms.size(), 6);
    EXPECT_NE (dynamic_cast<svsdk::BpmButtonWithDeleteOption*> (terms[0]), nullptr);
    EXPECT_NE (dynamic_cast<svsdk::ReleasedDateTagComponent*> (terms[1]), nullptr);
    EXPECT_NE (dynamic_cast<svsdk::SimilaritySearchTagComponent*> (terms[2]), nullptr);
    EXPECT_NE (dynamic_cast<svsdk::JamahookSearchTagComponent*> (terms[3]), nullptr);

    // Swing has the higher number, 20 against 9, and still comes first, so these chips are not
    // sorted by attribute number.
    for (const auto& [index, attribute] :
         std::vector<std::pair<int, int>>{{4, swingAttribute}, {5, peakLevelAttribute}})
    {
        auto* chip = dynamic_cast<svsdk::AudioAttributeRangeWithDeleteOption*> (terms[index]);
        ASSERT_NE (chip, nullptr) << index;
        EXPECT_EQ (chip->getAttributeId(), attribute) << "attribute chips keep the list's order";
    }

    // Only the size is compared, because the position depends on the widths of the chips before
    // it: each is 20 high and as wide as it asks to be.
    for (auto* chip : terms)
        EXPECT_EQ (chip->getBounds().withZeroOrigin(),
                   juce::Rectangle<int> (chip->getPreferredWidth (20), 20));

    // Tags in uuid order (snare before kick), the hidden house without a chip.
    const auto& tags = f.box->getTagChips();
    ASSERT_EQ (tags.size(), 2);
    EXPECT_EQ (tags[0]->getTag(), Tags::snare);
    EXPECT_EQ (tags[0]->getState(), 1);
    EXPECT_EQ (tags[1]->getTag(), Tags::kick);
    EXPECT_EQ (tags[1]->getState(), 3);
    EXPECT_TRUE (f.box->getEditor().getTextToShowWhenEmpty().isEmpty()) << "no placeholder beside chips";

    // The two attribute chips leave at once, without a change in the query and without messages
    // being delivered; the four others stay.
    f.box->setShowAttributeChips (false);
    EXPECT_EQ (f.box->getTermChips().size(), 4);
}

TEST (SearchBox, ClickingAndClosingTagChipsChangesTheQuery)
{
    SearchBoxFixture f;
    f.box->setBounds (0, 0, 400, 30);
    f.query.setTagState (Tags::snare, 1);
    f.query.setTagState (Tags::kick, 3);
    f.settle();

    // The box may replace its chips when it hears of a query change, so these pointers are used
    // only until the next settle and the chips are fetched again after it.
    auto* snare = f.box->getTagChips()[0];
    auto* kick = f.box->getTagChips()[1];

    // A click swaps a tag between included (1) and excluded (3), so snare goes from 1 to 3 and
    // kick from 3 to 1.
    f.box->tagClicked (snare);
    f.box->tagClicked (kick);
    EXPECT_EQ (f.query.getTagState (Tags::snare), 3);
    EXPECT_EQ (f.query.getTagState (Tags::kick), 1);

    // Unlike a click, this sets exactly the state it is given.
    f.box->tagStateChanged (snare, 1);
    EXPECT_EQ (f.query.getTagState (Tags::snare), 1);

    f.box->tagCloseButtonClicked (kick);
    // State 0 means that the tag is no longer part of the query.
    EXPECT_EQ (f.query.getTagState (Tags::kick), 0);

    f.settle();
    ASSERT_EQ (f.box->getTagChips().size(), 1);
    EXPECT_EQ (f.box->getTagChips()[0]->getTag(), Tags::snare);
}

//==============================================================================
TEST (SearchBox, BackspaceHighlightsTheLastTagChipThenRemovesItsTag)
{
    SearchBoxFixture f;
    f.box->setBounds (0, 0, 400, 30);
    f.query.setTagState (Tags::snare, 1);
    f.query.setTagState (Tags::kick, 1);
    f.settle();
    ASSERT_EQ (f.box->getTagChips().size(), 2);
    // Kick is the last chip, as the chips are in uuid order and snare comes before it.
    auto* last = f.box->getTagChips()[1];

    EXPECT_TRUE (pressKey (*f.box, juce::KeyPress::backspaceKey));
    EXPECT_EQ (f.box->getHighlightedChip(), last);
    EXPECT_TRUE (last->isHighlighted());
    // Pressing the key once must not lose a tag, so the query is checked as well as the highlight.
    EXPECT_EQ (f.query.getTagState (Tags::kick), 1) << "the first Backspace only selects";

    EXPECT_TRUE (pressKey (*f.box, juce::KeyPress::backspaceKey));
    EXPECT_EQ (f.query.getTagState (Tags::kick), 0);
    EXPECT_EQ (f.query.getTagState (Tags::snare), 1);

    f.settle();
    ASSERT_EQ (f.box->getTagChips().size(), 1);
    EXPECT_EQ (f.box->getHighlightedChip(), nullptr) << "a new query state starts without a selection";

    // With text before the caret, Backspace is the editor's.
    f.box->getEditor().setText ("ab", false);
    // The caret is placed behind the text, since Backspace reaches the chips only when nothing
    // stands before the caret.
    f.box->getEditor().setCaretPosition (2);
    EXPECT_FALSE (pressKey (*f.box, juce::KeyPress::backspaceKey));
    EXPECT_EQ (f.box->getHighlightedChip(), nullptr);

    // Delete removes the selected chip's tag too; without a selection it is the editor's.
    f.box->getEditor().setText ({}, false);
    // The same key is pressed twice with opposite results: here no chip is selected and the box
    // refuses it, while after the Backspace below it removes snare.
    EXPECT_FALSE (pressKey (*f.box, juce::KeyPress::deleteKey));
    EXPECT_TRUE (pressKey (*f.box, juce::KeyPress::backspaceKey));
    EXPECT_TRUE (pressKey (*f.box, juce::KeyPress::deleteKey));
    EXPECT_EQ (f.query.getTagState (Tags::snare), 0);
}

TEST (SearchBox, ArrowKeysMoveTheSelectionAlongTheTagChips)
{
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const auto left = juce::KeyPress::leftKey;
    const auto right = juce::KeyPress::rightKey;

    struct Step
    {
        int key;
        juce::ModifierKeys mods;
        bool handled;
        int highlighted; // chip index, -1 for none
    };

    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };

    // There are two chips, so index 1 is the last one. A plain Right needs a selection to start
    // from, while Right with shift behaves like Left. The key that moves off the end of the chips
    // still counts as handled.
    const std::vector<Case> cases{
        {"left selects the last chip, then walks to the first and off it",
         {{left, {}, true, 1}, {left, {}, true, 0}, {left, {}, true, -1}}},
        {"from the first chip, right goes to the second",
         {{left, {}, true, 1}, {left, {}, true, 0}, {right, {}, true, 1}}},
        {"right past the last chip gives the caret back", {{left, {}, true, 1}, {right, {}, true, -1}}},
        {"a plain right without a selection is the editor's", {{right, {}, false, -1}}},
        {"right with shift selects the last chip and then moves left",
         {{right, shift, true, 1}, {right, shift, true, 0}, {right, shift, true, -1}}},
    };

    for (const auto& c : cases)
    {
        // The selection carries over from step to step, so each case starts with a new box that
        // has none.
        SearchBoxFixture f;
        f.box->setBounds (0, 0, 400, 30);
        f.query.setTagState (Tags::snare, 1);
        f.query.setTagState (Tags::kick, 1);
        f.settle();

        SCOPED_TRACE (c.what);
        int stepNumber = 0;

        for (const auto& step : c.steps)
        {
            SCOPED_TRACE (stepNumber++);
            EXPECT_EQ (pressKey (*f.box, step.key, step.mods), step.handled);

            // A negative index stands for no selection and must not be used to look up a chip.
            auto* expected = step.highlighted < 0 ? nullptr : f.box->getTagChips()[step.highlighted];
            EXPECT_EQ (f.box->getHighlightedChip(), expected);

            // Looks at every chip, so a highlight left behind on the chip that was selected before
            // is noticed too.
            for (auto* chip : f.box->getTagChips())
                EXPECT_EQ (chip->isHighlighted(), chip == expected);
        }
    }
}

TEST (SearchBox, KeysAwayFromTheStartOfTheTextOrFromOtherComponentsAreNotTaken)
{
    SearchBoxFixture f;
    f.box->setBounds (0, 0, 400, 30);
    f.query.setTagState (Tags::snare, 1);
    f.settle();

    // From the editor this Backspace would select the snare chip; the box refuses it because it
    // comes from another component.
    EXPECT_FALSE (f.box->keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey), f.box.get()));
    EXPECT_FALSE (f.box->keyPressed (juce::KeyPress (juce::KeyPress::leftKey), &f.box->getMenuButton()));

    f.box->getEditor().setText ("kick", false);
    // The caret stands inside the word, so Left has to move it through the text and not jump to
    // the chips.
    f.box->getEditor().setCaretPosition (3);
    EXPECT_FALSE (pressKey (*f.box, juce::KeyPress::leftKey));
    EXPECT_FALSE (pressKey (*f.box, juce::KeyPress::tabKey)) << "no completion to accept";
    EXPECT_FALSE (pressKey (*f.box, juce::KeyPress::escapeKey));
    EXPECT_EQ (f.box->getHighlightedChip(), nullptr);
}

TEST (SearchBox, TypingWithInlineCompletionsAddsTagsAndKeepsTheFreeText)
{
    SearchBoxFixture f;
    // Without these names both tags would be called "tag", and neither typed word would match one.
    f.painter.names = {{Tags::kick, "Kick"}, {Tags::snare, "Snare"}};
    f.cache.setAvailableTags (std::set<juce::Uuid>{Tags::kick, Tags::snare});
    f.box->setBounds (0, 0, 400, 30);
    f.box->addToDesktop (0);
    f.box->setVisible (true);
    f.settle();

    auto& editor = f.box->getEditor();
    // The word list becomes ready some time after the tags are set, and typing before that would
    // find no completions. The assertion ends the test if it does not arrive.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&editor] { return editor.isWordListCurrent(); }));

    // Types one character at a time and delivers messages after each, so that completions and new
    // tags take effect between the keys as they do for a person typing.
    const auto typeText = [&f, &editor] (const juce::String& text)
    {
        for (auto c : text)
        {
            editor.insertTextAtCaret (juce::String::charToString (c));
            f.settle();
        }
    };

    // A completed word followed by a space becomes a tag; the word before it stays.
    typeText ("deep kick ");
    EXPECT_EQ (f.query.getTagState (Tags::kick), 1);
    // The completed word is taken out of the text but a space may stay behind, hence the trim.
    EXPECT_EQ (editor.getText().trim(), "deep");
    ASSERT_EQ (f.box->getTagChips().size(), 1);
    EXPECT_TRUE (f.query.getProperty (Ids::string).toString().isEmpty()) << "free text waits for Return";

    // Backspace first takes back the suggested rest of a name, Tab accepts a completion.
    typeText ("sn");
    ASSERT_TRUE (editor.hasCompletion());
    // Only the suggested part goes: the two typed letters stay, so the text still ends in "sn".
    EXPECT_TRUE (pressKey (*f.box, juce::KeyPress::backspaceKey));
    EXPECT_FALSE (editor.hasCompletion());
    EXPECT_EQ (editor.getText().trim(), "deep sn");
    EXPECT_EQ (f.box->getHighlightedChip(), nullptr) << "the caret is not at the start";

    // One more letter makes "sna", which still fits Snare, so the completion taken back before is
    // offered again.
    typeText ("a");
    ASSERT_TRUE (editor.hasCompletion());
    // Tab is taken here because a completion is showing; without one the box refuses it.
    EXPECT_TRUE (pressKey (*f.box, juce::KeyPress::tabKey));
    EXPECT_EQ (f.query.getTagState (Tags::snare), 1);
    f.settle();

    f.box->textEditorReturnKeyPressed (editor);
    // Only the word that became no tag is sent, since the names of the two tags have already left
    // the text.
    EXPECT_EQ (f.query.getProperty (Ids::string).toString(), "deep");
    f.settle();
    EXPECT_EQ (f.box->getTagChips().size(), 2);

    // Takes away the window opened above before the box is destroyed.
    f.box->removeFromDesktop();
}

//==============================================================================
TEST (SearchBox, ReturnSendsTheTextToTheQueryOrHandsAppLinksToTheListeners)
{
    struct Case
    {
        bool acceptsAppLinks;
        juce::String typed;
        juce::String expectedLink; // empty: no link heard
        juce::String expectedQueryText;
    };

    const std::vector<Case> cases{
        {true, "sonivault://x", "sonivault://x", ""},
        {false, "sonivault://x", "", "sonivault://x"},
        {true, "Sonivault://x", "", "Sonivault://x"}, // the prefix is case-sensitive
        {true, "  deep kick  ", "", "deep kick"},
    };

    for (const auto& c : cases)
    {
        SearchBoxFixture f (c.acceptsAppLinks);
        f.box->setBounds (0, 0, 400, 30);
        SCOPED_TRACE (c.typed + (c.acceptsAppLinks ? " (links accepted)" : ""));

        // The false keeps the editor from announcing the change, so whatever happens next is the
        // work of Return.
        f.box->getEditor().setText (c.typed, false);
        f.box->textEditorReturnKeyPressed (f.box->getEditor());

        // A link that is accepted does not reach the query, so the first case expects an empty
        // text here.
        EXPECT_EQ (f.query.getProperty (Ids::string).toString(), c.expectedQueryText);

        if (c.expectedLink.isEmpty())
        {
            EXPECT_TRUE (f.events.links.isEmpty());
            // Only the query gets the trimmed text; the spaces around "deep kick" stay in the
            // editor.
            EXPECT_EQ (f.box->getEditor().getText(), c.typed);
        }
        else
        {
            EXPECT_EQ (f.events.links, juce::StringArray (c.expectedLink));
            // Once a link is handed over the editor is emptied, so pressing Return again does not
            // send it a second time.
            EXPECT_TRUE (f.box->getEditor().getText().isEmpty());
        }
    }
}

TEST (SearchBox, EmptiedTextReachesTheQueryWhenTheDelayEnds)
{
    // The editor's change messages are handed over directly and no messages are pumped, so the
    // real 500 ms timer cannot run in between: the test drives it by hand.
    SearchBoxFixture f;
    f.box->setBounds (0, 0, 400, 30);
    auto& editor = f.box->getEditor();

    editor.setText ("kick", false);
    // Gives the query a text to lose, without which the later checks for an empty one would prove
    // nothing.
    f.box->textEditorReturnKeyPressed (editor);
    ASSERT_EQ (f.query.getProperty (Ids::string).toString(), "kick");

    editor.setText ("kic", false);
    f.box->textEditorTextChanged (editor);
    EXPECT_FALSE (f.box->isTimerRunning (0)) << "typing does not change the query";
    EXPECT_EQ (f.query.getProperty (Ids::string).toString(), "kick");

    editor.setText ({}, false);
    // Only an emptied editor starts the timer. The query keeps the old text until the timer ends,
    // so for a while the two differ.
    f.box->textEditorTextChanged (editor);
    ASSERT_TRUE (f.box->isTimerRunning (0));
    EXPECT_EQ (f.query.getProperty (Ids::string).toString(), "kick");

    // A query change meanwhile must not bring the old text back into the emptied editor.
    f.box->searchQueryChanged();
    EXPECT_TRUE (editor.getText().isEmpty());

    // Stands for the end of the delay: the callback stops its own timer, so it runs once, and then
    // the empty text is in the query.
    f.box->timerCallback (0);
    EXPECT_FALSE (f.box->isTimerRunning (0));
    EXPECT_TRUE (f.query.getProperty (Ids::string).toString().isEmpty());

    // Once the timer has run, query changes show the query's text again.
    f.query.setProperty (Ids::string, "snare");
    f.box->searchQueryChanged();
    EXPECT_EQ (editor.getText(), "snare");
}

TEST (SearchBox, TheEditorShowsTheQueryTextWhenItChangesAndKeepsTypedWordsOtherwise)
{
    SearchBoxFixture f;
    f.box->setBounds (0, 0, 400, 30);
    auto& editor = f.box->getEditor();

    f.query.setProperty (Ids::string, "snare roll");
    f.settle();
    EXPECT_EQ (editor.getText(), "snare roll");

    // Words typed after it stay when only a tag changes (as when the typeahead adds one).
    editor.setText ("deep ", false);
    // The query's text is still "snare roll" and did not change, so it must not overwrite what is
    // in the editor.
    f.query.setTagState (Tags::kick, 1);
    f.settle();
    EXPECT_EQ (editor.getText(), "deep ");

    // This time the text itself changes, from "snare roll" to nothing, and the editor follows it.
    f.query.setProperty (Ids::string, "");
    f.settle();
    EXPECT_TRUE (editor.getText().isEmpty());

    // Clearing empties typed words even when the query holds no text.
    editor.setText ("pad", false);
    // The query's text is already empty, so no change of text would reach the editor; clearing has
    // to empty it directly.
    f.box->clearSearch();
    f.settle();
    EXPECT_TRUE (editor.getText().isEmpty());
    EXPECT_EQ (f.query.getTagState (Tags::kick), 0);
}

//==============================================================================
TEST (SearchBox, ClearingKeepsIncludedHiddenTagsAndNarrowRangesOnlyWithoutAttributeChips)
{
    for (const bool showAttributeChips : {true, false})
    {
        SCOPED_TRACE (showAttributeChips ? "with attribute chips" : "without attribute chips");
        SearchBoxFixture f;
        f.box->setBounds (0, 0, 400, 30);
        f.box->setShowAttributeChips (showAttributeChips);
        f.box->setHiddenTagUuids ({Tags::house, Tags::techno});

        f.query.setTagState (Tags::house, 1);  // hidden, included: kept
        f.query.setTagState (Tags::techno, 3); // hidden, excluded: cleared
        f.query.setTagState (Tags::snare, 1);
        f.query.setProperty (Ids::string, "loop");
        f.query.setProperty (Ids::useBpm, true);
        f.query.setProperty (Ids::searchStore, false);
        f.query.setAttributeFilter (peakLevelAttribute, 0.25f, 0.5f);
        f.settle();

        f.box->clearSearch();
        f.settle();

        // Of the three tags only house is both hidden and included. Techno is hidden as well, but
        // as an excluded tag it is cleared together with the visible snare.
        EXPECT_EQ (f.query.getIncludedTags(), std::vector<juce::Uuid> ({Tags::house}));
        EXPECT_TRUE (f.query.getExcludedTags().empty());
        EXPECT_TRUE (f.query.getProperty (Ids::string).toString().isEmpty());
        EXPECT_FALSE (f.query.getPropertyAsBool (Ids::useBpm));
        EXPECT_FALSE (f.query.getPropertyAsBool (Ids::searchStore)) << "the places to search survive a clear";
        // The range is cleared when the box shows a chip for it and kept when it does not, so the
        // result is the opposite of the setting.
        EXPECT_EQ (f.query.hasAttributeFilter (peakLevelAttribute), !showAttributeChips);
        EXPECT_TRUE (f.box->getEditor().getText().isEmpty());
        // The house tag is still in the query, but as a hidden tag it has no chip, so the list is
        // empty.
        EXPECT_TRUE (f.box->getTagChips().isEmpty());
    }
}

TEST (SearchBox, TheClearButtonClears)
{
    SearchBoxFixture f;
    f.box->setBounds (0, 0, 400, 30);
    f.query.setTagState (Tags::snare, 1);
    f.settle();

    // triggerClick only posts a message, so the click takes effect while the messages are
    // delivered on the next line.
    f.box->getClearButton().triggerClick();
    f.settle();

    EXPECT_EQ (f.query.getTagState (Tags::snare), 0);
    EXPECT_FALSE (f.box->getClearButton().isVisible()) << "shown only while the mouse is over the box";
}

//==============================================================================
TEST (SearchBox, SavedSearchesMenuOffersTheStoredSearchesAndSavingTheCurrentOne)
{
    struct Row
    {
        int id;
        juce::String text;
        bool enabled;
        bool custom;
        bool separator;
    };

    // Copies the fields of each entry, because the menu passed in is a temporary that is gone
    // after the call. Only whether a custom component exists is kept, not a pointer to it.
    const auto rowsOf = [] (const juce::PopupMenu& menu)
    {
        std::vector<Row> rows;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            rows.push_back (
                {item.itemID, item.text, item.isEnabled, item.customComponent != nullptr, item.isSeparator});
        }

        return rows;
    };

    // The folder is declared before the store and the store before the box, so each outlives what
    // uses it.
    const svtest::TempFolder folder;
    SavedSearchStore store (folder / "saved_searches.xml");
    SearchBoxFixture f (true, &store);
    f.box->setBounds (0, 0, 400, 30);

    auto rows = rowsOf (f.box->createSavedSearchesMenu());
    // The one row is a disabled note; the command for saving is left out as long as the query is
    // empty.
    ASSERT_EQ (rows.size(), 1u) << "no saved search and nothing to save";
    EXPECT_EQ (rows[0].id, 1);
    EXPECT_EQ (rows[0].text, "No saved searches");
    EXPECT_FALSE (rows[0].enabled);

    f.query.setProperty (Ids::string, "snare roll");
    f.query.setTagState (Tags::kick, 1);
    rows = rowsOf (f.box->createSavedSearchesMenu());
    // The note about no saved searches is still there, now followed by a separator and the command
    // to save.
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_TRUE (rows[1].separator);
    EXPECT_EQ (rows[2].id, 3);
    EXPECT_EQ (rows[2].text, "Save current search...");
    EXPECT_TRUE (rows[2].enabled);

    f.box->handleSavedSearchesMenuResult (3);
    ASSERT_EQ (store.getTree().getNumChildren(), 1);
    // Reads the file again from disk, so an entry kept only in memory would not pass.
    EXPECT_EQ (readSearchListFile (store.getFile()).getNumChildren(), 1) << "saving writes the file";

    f.query.setProperty (Ids::string, "pad");
    f.box->handleSavedSearchesMenuResult (3);

    rows = rowsOf (f.box->createSavedSearchesMenu());
    ASSERT_EQ (rows.size(), 4u);
    // Saved searches are numbered from 6 in the order they were saved, so the result 6 means index
    // 0 and 7 means index 1. The command to save keeps the number 3 however many there are.
    EXPECT_EQ (rows[0].id, 6);
    EXPECT_EQ (rows[1].id, 7);
    EXPECT_TRUE (rows[0].custom && rows[1].custom);
    EXPECT_EQ (rows[3].id, 3);

    // Choosing the first saved search brings its text and tag back.
    f.query.setProperty (Ids::string, "other");
    // Both the text and the tag are changed first, so finding them again shows that the saved
    // search restored them.
    f.query.setTagState (Tags::kick, 0);
    f.box->handleSavedSearchesMenuResult (6);
    EXPECT_EQ (f.query.getProperty (Ids::string).toString(), "snare roll");
    EXPECT_EQ (f.query.getTagState (Tags::kick), 1);

    f.settle();
    EXPECT_EQ (f.box->getEditor().getText(), "snare roll");
    EXPECT_EQ (f.box->getTagChips().size(), 1);

    // Takes an index and not a menu number, so 1 is the second search, listed in the menu as 7.
    f.box->loadSavedSearch (1);
    EXPECT_EQ (f.query.getProperty (Ids::string).toString(), "pad");

    // Results that name nothing leave the query and the store alone.
    for (const int result : {0, 1, 2, 4, 5, 8, -1})
    {
        // With two saved searches the numbers 6 and 7 are taken, so 8 is the first one past the
        // end; 0 is what a JUCE menu returns when it is dismissed.
        f.box->handleSavedSearchesMenuResult (result);
        EXPECT_EQ (f.query.getProperty (Ids::string).toString(), "pad") << result;
        EXPECT_EQ (store.getTree().getNumChildren(), 2) << result;
    }
}

TEST (SearchBox, WithoutAStoreTheMenuDoesNothing)
{
    SearchBoxFixture f (true, nullptr);
    f.box->setBounds (0, 0, 400, 30);
    f.query.setProperty (Ids::string, "kick");

    f.box->showSavedSearchesMenu();
    // The call returns true if it closed a menu, so false shows that none was open.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "no menu was opened";

    // Without a store both calls must return without touching anything, even though there is a
    // query text that could be saved.
    f.box->handleSavedSearchesMenuResult (3);
    f.box->loadSavedSearch (0);
    EXPECT_EQ (f.query.getProperty (Ids::string).toString(), "kick");
}

TEST (SearchBox, NamesTheBoxAndItsPartsForTheOwners)
{
    SearchBoxFixture f;

    // Owners find these parts by their IDs and names, so a changed string breaks that lookup
    // without any error from the compiler.
    EXPECT_EQ (f.box->getComponentID(), "search_box");
    EXPECT_EQ (f.box->getEditor().getComponentID(), "sv_search_entry_text_box");
    EXPECT_EQ (f.box->getMenuButton().getName(), "Menu Search");
    EXPECT_TRUE (f.box->getMenuButton().isEnabled());
    // The fixture gives the box no bounds, so this is the width the popup has from the start.
    EXPECT_EQ (f.box->getEditor().getPopupWidth(), 249);
    EXPECT_FALSE (f.box->isOpaque());
}
