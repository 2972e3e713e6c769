// The search box's suggestion menu: how suggestions are sorted into sections and cut to each
// section's limit, the list that skips section titles with the arrow keys and the mouse, and the
// menu's size and drawing.

#include <common/sv_test_support.h>
#include <searchbox/sv_search_box_menu.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
using svsdk::SearchBoxMenu;
using svsdk::SearchBoxMenuData;
using MenuRow = SearchBoxMenuData::MenuData;

// These uuids are written out again here instead of being read from SearchBoxMenuData, so the
// first test can compare them with the roots the sections really carry. A root that changes in one
// place makes that comparison fail.
const juce::Uuid instrumentRoot ("85f12d84-b241-4f11-91fc-12c9f7935440");
const juce::Uuid genreRoot ("cb9aa318-458b-41b7-a733-0688a46bf347");
const juce::Uuid labelRoot ("754e51e4-9cac-4760-8451-f339a5b32867");
const juce::Uuid contentTypeRoot ("e6bf4b37-d4a7-4438-9d93-62f35e3c61f3");
const juce::Uuid formatRoot ("a60bd27a-6ce5-47bb-bd49-1ea8a34c7ccd");
const juce::Uuid userTagsRoot ("1d98ead0-398b-4b8b-bb36-e183fc45703c");
const juce::Uuid keyRoot ("8d9e6110-3e3a-435e-8ffd-b5144cf3f6f6");

/** A tag uuid made from a small number, so that tests can name many tags. */
juce::Uuid menuTestTag (int n)
{
    // The number fills four hex digits, so 26 gives 0000001a-0000-4000-8000-000000000001. Values
    // from 0 to 65535 give distinct uuids, none of them null because of the fixed digits; a larger
    // number would widen the first group and spoil the format.
    return juce::Uuid (juce::String::formatted ("0000%04x-0000-4000-8000-000000000001", n));
}

/** The texts of the built rows, section titles in brackets. */
juce::StringArray rowTexts (const SearchBoxMenuData& data)
{
    juce::StringArray texts;

    for (int i = 0; i < data.numRows(); ++i)
    {
        const auto row = data.rowAt (i);
        // The brackets let one comparison of string lists check the order of the rows and also
        // which of them are titles.
        texts.add (row.isHeader ? "[" + row.text + "]" : row.text);
    }

    return texts;
}

/** Records the rows and backgrounds it is asked to draw. */
class MenuTestLookAndFeel : public svsdk::SearchBoxMenuLookAndFeelFunctions
{
public:
    void drawSearchBoxMenuItem (juce::Graphics&, const MenuRow& item, juce::Rectangle<int> bounds,
                                bool isSelected) override
    {
        // The list grows with each call and is not emptied between paints, so a test that wants
        // only the latest drawing has to clear it first.
        drawnRows.push_back ({item.text, bounds, isSelected});
    }

    void drawSearchBoxMenuBackground (juce::Graphics&, juce::Rectangle<int> bounds) override
    {
        backgrounds.push_back (bounds);
    }

    // Holds copies of the arguments of one call, so they can still be read after painting has
    // ended.
    struct DrawnRow
    {
        juce::String text;
        juce::Rectangle<int> bounds;
        bool selected;
    };

    std::vector<DrawnRow> drawnRows;
    std::vector<juce::Rectangle<int>> backgrounds;
};

/** Rows: [INSTRUMENT] Kick Snare [GENRE] House [ADVANCED] Files; every suggestion records its
    text when chosen.
*/
class SearchBoxMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The action captures the fixture and writes to its list, so it may run only while the
        // fixture is alive.
        auto record = [this] (const MenuRow& row) { chosen.add (row.text); };
        // Kick scores higher than Snare, so it becomes row 1 and Snare row 2. The tests below rely
        // on these row numbers.
        data.addTagItem (instrumentRoot, menuTestTag (1), "Kick", false, 0.9, record);
        data.addTagItem (instrumentRoot, menuTestTag (2), "Snare", false, 0.5, record);
        data.addTagItem (genreRoot, menuTestTag (3), "House", false, 0.7, record);
        data.addItem (SearchBoxMenuData::advancedSection, "Files", 0, record);
        // The menu takes its height from the rows, so they are built before the data is handed
        // over.
        data.buildRows();

        // The height of 300 lasts only until the next line: setMenuData keeps the position and the
        // width of 260 but sets the height to fit the seven rows.
        menu.setBounds (0, 0, 260, 300);
        menu.setMenuData (data);
    }

    // Gives the key straight to the list box, so no window or keyboard focus is needed. It also
    // expects the key to be taken, so a key that the list should refuse cannot be tested with it.
    void press (int keyCode) { EXPECT_TRUE (menu.getListBox().keyPressed (juce::KeyPress (keyCode))); }

    /** A point in the middle of a row, in the list box's coordinates. */
    static juce::Point<int> middleOfRow (int row) { return {100, row * SearchBoxMenu::rowHeight + 11}; }

    // Declared before the menu, which is constructed with a reference to it; members are destroyed
    // in reverse order, so the menu goes first.
    MenuTestLookAndFeel lookAndFeel;
    SearchBoxMenuData data;
    SearchBoxMenu menu{lookAndFeel};
    // The texts of the chosen suggestions in the order their actions ran; it stays empty as long
    // as no action has run.
    juce::StringArray chosen;
};
} // namespace

TEST (SearchBoxMenuData, HasItsTenSectionsInOrder)
{
    const SearchBoxMenuData data;
    juce::StringArray titles;
    std::vector<int> limits;
    std::vector<juce::Uuid> roots;

    // The sections are visited in the order of their keys, and that order is what the three lists
    // record.
    for (const auto& [key, section] : data.getSections())
    {
        titles.add (section.title);
        limits.push_back (section.limit);
        roots.push_back (section.categoryRoot);
    }

    EXPECT_EQ (titles, juce::StringArray ({"INSTRUMENT", "GENRE", "LABEL", "CONTENT TYPE", "FORMAT",
                                           "ADDITIONAL", "KEY", "PRODUCTS", "BPM", "ADVANCED"}));
    // A limit of -1 means that the section is not cut. Those sections also keep their suggestions
    // in the order added instead of sorting them by score.
    EXPECT_EQ (limits, (std::vector<int>{5, 4, 3, 1, 3, 5, 3, -1, -1, -1}));
    // The last three sections have no category root. A tag suggestion with a null category still
    // finds a place, under PRODUCTS, as a later test shows.
    const auto null = juce::Uuid::null();
    EXPECT_EQ (roots, (std::vector<juce::Uuid>{instrumentRoot, genreRoot, labelRoot, contentTypeRoot,
                                               formatRoot, userTagsRoot, keyRoot, null, null, null}));
    EXPECT_EQ (data.numRows(), 0);
}

TEST (SearchBoxMenuData, LimitedSectionsShowTheirBestSuggestionsUnderOneTitle)
{
    struct Case
    {
        juce::Uuid root;
        const char* title;
        int limit;
    };

    const std::vector<Case> cases{{instrumentRoot, "INSTRUMENT", 5},
                                  {genreRoot, "GENRE", 4},
                                  {labelRoot, "LABEL", 3},
                                  {contentTypeRoot, "CONTENT TYPE", 1},
                                  {formatRoot, "FORMAT", 3},
                                  {userTagsRoot, "ADDITIONAL", 5},
                                  {keyRoot, "KEY", 3}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        SearchBoxMenuData data;

        // One more than the limit, added in an order that is neither best nor worst first; the
        // suggestion scored 0.1 is the one left out.
        const std::vector<double> scores{0.3, 0.9, 0.1, 0.7, 0.5, 0.8};

        for (int i = 0; i <= c.limit; ++i)
            data.addTagItem (c.root, menuTestTag (i), "s" + juce::String (scores[(size_t)i]), false,
                             scores[(size_t)i], {});

        data.buildRows();

        // Works out the expected rows without the class under test: take the scores that were
        // added, sort them from high to low and cut at the limit. For a limit of 3 the scores 0.3,
        // 0.9, 0.1, 0.7 become 0.9, 0.7, 0.3.
        std::vector<double> kept (scores.begin(), scores.begin() + c.limit + 1);
        std::sort (kept.begin(), kept.end(), std::greater<>());
        kept.resize ((size_t)c.limit);

        juce::StringArray expected ("[" + juce::String (c.title) + "]");

        for (auto score : kept)
            expected.add ("s" + juce::String (score));

        EXPECT_EQ (rowTexts (data), expected);
    }
}

// Hi Hat, with its negative score, is the sixth best and falls out; the others come in the order
// 1.0, 0.8, 0.6, 0.4, 0.2.
TEST (SearchBoxMenuData, SixInstrumentSuggestionsGiveOneTitleAndTheFiveBest)
{
    SearchBoxMenuData data;
    const std::vector<std::pair<const char*, double>> suggestions{
        {"Kick", 0.2}, {"Snare", 1.0}, {"Hi Hat", -0.5}, {"Clap", 0.6}, {"Tom", 0.4}, {"Bass", 0.8}};

    for (size_t i = 0; i < suggestions.size(); ++i)
        data.addTagItem (instrumentRoot, menuTestTag ((int)i), suggestions[i].first, false,
                         suggestions[i].second, {});

    data.buildRows();

    EXPECT_EQ (rowTexts (data), juce::StringArray ({"[INSTRUMENT]", "Snare", "Bass", "Clap", "Tom", "Kick"}));

    // Row 0 is the title, so the best suggestion is row 1. Its tag is number 1 because Snare
    // stands at index 1 in the list above, not because of its row.
    const auto first = data.rowAt (1);
    EXPECT_EQ (first.kind, MenuRow::tagKind);
    EXPECT_EQ (first.tagUuid, menuTestTag (1));
    EXPECT_FALSE (first.isHeader);
    EXPECT_TRUE (data.rowAt (0).isHeader);
}

TEST (SearchBoxMenuData, SectionsComeInTheirOrderAndUnlimitedOnesKeepTheOrderAdded)
{
    SearchBoxMenuData data;

    // Added in reverse section order, and with scores that would reorder them if sorted.
    data.addToggleItem ("Auto-complete tags", {}, [] { return true; });
    data.addItem (SearchBoxMenuData::advancedSection, "Files containing \"x\"", 0, {});
    data.addItem (SearchBoxMenuData::bpmSection, "120 bpm exactly", 4, {});
    data.addItem (SearchBoxMenuData::bpmSection, "120 bpm +/- 2", 4, {});
    // A null category puts the tag under PRODUCTS. That section has no limit and is not sorted, so
    // Low with 0.1 stays ahead of High with 0.9.
    data.addTagItem (juce::Uuid::null(), menuTestTag (1), "Low", false, 0.1, {});
    data.addTagItem (juce::Uuid::null(), menuTestTag (2), "High", false, 0.9, {});
    // The true marks the tag as one to exclude, which is read back below from row 3.
    data.addTagItem (keyRoot, menuTestTag (3), "C minor", true, 0.0, {});
    data.addTagItem (genreRoot, menuTestTag (4), "House", false, 0.0, {});
    data.buildRows();

    EXPECT_EQ (rowTexts (data),
               juce::StringArray ({"[GENRE]", "House", "[KEY]", "C minor", "[PRODUCTS]", "Low", "High",
                                   "[BPM]", "120 bpm exactly", "120 bpm +/- 2", "[ADVANCED]",
                                   "Auto-complete tags", "Files containing \"x\""}));

    // Titles count as rows: C minor is row 3 behind [GENRE], House and [KEY]. In the same way row
    // 8 is the first tempo suggestion and rows 11 and 12 are the two under [ADVANCED].
    EXPECT_TRUE (data.rowAt (3).isExclude);
    EXPECT_EQ (data.rowAt (8).kind, MenuRow::bpmKind);
    EXPECT_EQ (data.rowAt (11).kind, MenuRow::toggleKind);
    // The tick comes from the function given to addToggleItem, which returns true here; the plain
    // item in row 12 was given none and reads as not ticked.
    EXPECT_TRUE (data.rowAt (11).isTicked());
    EXPECT_FALSE (data.rowAt (12).isTicked());

    // Building again starts from the suggestions, not from the previous rows.
    data.buildRows();
    // Five titles and eight suggestions make 13 rows; appending to the earlier rows would give 26.
    EXPECT_EQ (data.numRows(), 13);
}

TEST (SearchBoxMenuData, TagSuggestionsGoToTheirCategorysSectionOnlyOnce)
{
    const juce::Uuid unknownCategory ("77777777-0000-4000-8000-000000000000");

    struct Case
    {
        const char* name;
        std::vector<std::pair<juce::Uuid, int>> added; // category, tag number
        juce::StringArray expectedRows;
    };

    // Duplicates are dropped within a section but not across sections, so the same tag may stand
    // under both GENRE and LABEL. A category that belongs to no section gives no row and no title.
    // All scores are equal here, and equal scores keep the order added.
    const std::vector<Case> cases{
        {"a category of no section", {{unknownCategory, 1}}, {}},
        {"no category at all", {{juce::Uuid::null(), 1}}, {"[PRODUCTS]", "t1"}},
        {"the same tag twice", {{genreRoot, 1}, {genreRoot, 1}}, {"[GENRE]", "t1"}},
        {"the same tag in two sections",
         {{genreRoot, 1}, {labelRoot, 1}},
         {"[GENRE]", "t1", "[LABEL]", "t1"}},
        {"two tags of one section", {{formatRoot, 1}, {formatRoot, 2}}, {"[FORMAT]", "t1", "t2"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SearchBoxMenuData data;

        for (const auto& [category, n] : c.added)
            data.addTagItem (category, menuTestTag (n), "t" + juce::String (n), false, 0.0, {});

        data.buildRows();
        EXPECT_EQ (rowTexts (data), c.expectedRows);
    }
}

TEST (SearchBoxMenuData, RowsOutOfRangeAreEmptyAndInvokingRunsTheActionWithTheRow)
{
    SearchBoxMenuData data;
    juce::StringArray invoked;
    data.addItem (SearchBoxMenuData::bpmSection, "120 bpm exactly", 4,
                  [&] (const MenuRow& row) { invoked.add (row.text); });
    data.addItem (SearchBoxMenuData::bpmSection, "no action", 4, {});
    data.buildRows();

    // The title and two suggestions take rows 0 to 2, so 3 is the first index past the end.
    for (int index : {-1, 3, 1000})
    {
        SCOPED_TRACE (index);
        const auto row = data.rowAt (index);
        EXPECT_TRUE (row.text.isEmpty());
        EXPECT_TRUE (row.tagUuid.isNull());
        EXPECT_EQ (row.kind, 0);
        EXPECT_FALSE (row.isHeader);
        EXPECT_EQ (row.score, 0.0);
        EXPECT_FALSE ((bool)row.action);
        EXPECT_FALSE (row.isTicked());
        // Calling an empty std::function would throw, so invoke has to check for an action before
        // running it.
        SearchBoxMenuData::invoke (row); // nothing to run
    }

    SearchBoxMenuData::invoke (data.rowAt (1));
    SearchBoxMenuData::invoke (data.rowAt (2));
    // One entry shows that the first suggestion ran once and that the one without an action was
    // passed over quietly.
    EXPECT_EQ (invoked, juce::StringArray ("120 bpm exactly"));
}

//==============================================================================
TEST_F (SearchBoxMenuTest, TakesTheHeightOfItsRowsAndKeepsPositionAndWidth)
{
    // Seven rows of 22 and 10 pixels of border make 164, in place of the 300 the fixture asked
    // for.
    EXPECT_EQ (menu.getBounds(), juce::Rectangle<int> (0, 0, 260, 7 * 22 + 10));
    // The list is inset by 2 pixels at the sides and 5 at the top and bottom, which leaves 256 of
    // the 260 pixels of width.
    EXPECT_EQ (menu.getListBox().getBounds(), juce::Rectangle<int> (2, 5, 256, 7 * 22));
    EXPECT_EQ (menu.getNumRows(), 7);

    // The height of 10 is replaced as soon as data arrives: one title and one suggestion need 2 x
    // 22 + 10 = 54.
    menu.setBounds (40, 50, 200, 10);
    SearchBoxMenuData two;
    two.addItem (SearchBoxMenuData::productsSection, "Bass Drums", 2, {});
    two.buildRows();
    menu.setMenuData (two);
    EXPECT_EQ (menu.getBounds(), juce::Rectangle<int> (40, 50, 200, 2 * 22 + 10));

    // Without rows only the border of 10 pixels is left; the position and width still stay as they
    // were.
    menu.setMenuData (SearchBoxMenuData());
    EXPECT_EQ (menu.getBounds(), juce::Rectangle<int> (40, 50, 200, 10));
}

TEST_F (SearchBoxMenuTest, StartsAsAnAlwaysOnTopTransparentMenu)
{
    SearchBoxMenu fresh (lookAndFeel);
    EXPECT_EQ (fresh.getBounds(), juce::Rectangle<int> (0, 0, 300, 300));
    EXPECT_TRUE (fresh.isAlwaysOnTop());
    EXPECT_FALSE (fresh.isOpaque());
    EXPECT_EQ (fresh.getListBox().getRowHeight(), 22);
    // The menu is itself the model of its list, so the list asks it for the number of rows and for
    // their drawing.
    EXPECT_EQ (fresh.getListBox().getModel(), &fresh);
    // The list paints no background of its own, so what the menu draws behind it shows through.
    EXPECT_EQ (fresh.getListBox().findColour (juce::ListBox::backgroundColourId),
               juce::Colours::transparentBlack);
}

TEST_F (SearchBoxMenuTest, TheArrowKeysSkipSectionTitlesAndStopAtTheEnds)
{
    struct Step
    {
        int keyCode, expectedRow;
    };

    // Rows: 0 [INSTRUMENT] 1 Kick 2 Snare 3 [GENRE] 4 House 5 [ADVANCED] 6 Files
    const auto up = juce::KeyPress::upKey, down = juce::KeyPress::downKey;
    // Each step starts from the row the one before it reached. Down goes from 2 to 4 over the
    // title in row 3, and from 4 to 6 over row 5. Up from row 1 stays there, since only a title
    // lies above it.
    const std::vector<Step> steps{{down, 1}, {down, 2}, {down, 4}, {down, 6}, {down, 6},
                                  {up, 4},   {up, 2},   {up, 1},   {up, 1}};

    for (size_t i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE ("step " + juce::String ((int)i));
        press (steps[i].keyCode);
        EXPECT_EQ (menu.getListBox().getSelectedRow(), steps[i].expectedRow);
    }

    // Moving the selection must not run any action.
    EXPECT_TRUE (chosen.isEmpty());
}

TEST_F (SearchBoxMenuTest, SelectFirstItemPicksTheFirstSuggestion)
{
    // Starts from a later row, so the test fails if selectFirstItem leaves an existing selection
    // alone.
    menu.getListBox().selectRow (4);
    menu.selectFirstItem();
    EXPECT_EQ (menu.getListBox().getSelectedRow(), 1);

    // An empty menu has nothing to select.
    SearchBoxMenu empty (lookAndFeel);
    empty.selectFirstItem();
    EXPECT_EQ (empty.getListBox().getSelectedRow(), -1);
}

TEST_F (SearchBoxMenuTest, ReturnChoosesTheSelectedSuggestionButNeverATitle)
{
    auto& list = menu.getListBox();

    list.deselectAllRows();
    // The key counts as handled even though nothing is selected, because press expects it to be
    // taken.
    press (juce::KeyPress::returnKey);
    EXPECT_TRUE (chosen.isEmpty());

    // Only code can select a title; Return still does not choose it.
    list.selectRow (3);
    press (juce::KeyPress::returnKey);
    EXPECT_TRUE (chosen.isEmpty());

    list.selectRow (4);
    press (juce::KeyPress::returnKey);
    // The list holds House alone, so neither of the earlier presses of Return left anything
    // behind.
    EXPECT_EQ (chosen, juce::StringArray ("House"));
}

TEST_F (SearchBoxMenuTest, OtherKeysAreLeftForTheEditorThatOwnsTheMenu)
{
    menu.getListBox().selectRow (1);

    // A stock JUCE list box uses Home and End to move its selection, so this list has to refuse
    // them explicitly for the text editor to get them.
    for (const auto& key :
         {juce::KeyPress ('k', {}, 'k'), juce::KeyPress (juce::KeyPress::escapeKey),
          juce::KeyPress (juce::KeyPress::homeKey), juce::KeyPress (juce::KeyPress::endKey)})
    {
        SCOPED_TRACE (key.getTextDescription());
        EXPECT_FALSE (menu.getListBox().keyPressed (key));
        EXPECT_EQ (menu.getListBox().getSelectedRow(), 1);
    }
}

TEST_F (SearchBoxMenuTest, ClicksReachSuggestionsButNotTitlesOrTheSpaceBelowTheRows)
{
    struct Case
    {
        const char* name;
        juce::Point<int> position; // in the list box
        bool expectedHit;
    };

    // Taller than its rows, as while the menu is being resized.
    menu.setSize (260, 300);
    // getComponentAt finds nothing in a component that is not visible, so the check further down
    // needs this.
    menu.setVisible (true);
    auto& list = menu.getListBox();

    // The middle of row 8 is y = 8 x 22 + 11 = 187, which is below the seven rows (154) but still
    // inside the enlarged list. It therefore tests the empty space and not the edge of the
    // component.
    const std::vector<Case> cases{
        {"first title", middleOfRow (0), false},
        {"first suggestion", middleOfRow (1), true},
        {"second title", middleOfRow (3), false},
        {"last suggestion", middleOfRow (6), true},
        {"below the last row", middleOfRow (8), false},
        {"right of the list", {list.getWidth() + 5, middleOfRow (1).y}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (list.hitTest (c.position.x, c.position.y), c.expectedHit);

        // A press where the list is not hit goes to the menu behind it.
        if (list.getLocalBounds().contains (c.position))
        {
            // The case's position is relative to the list, so the list's own position is added to
            // get the menu's coordinates.
            auto* target = menu.getComponentAt (list.getBoundsInParent().getPosition() + c.position);
            EXPECT_EQ (target == &menu, !c.expectedHit);
        }
    }
}

TEST_F (SearchBoxMenuTest, ClickingOrReturnOnARowRunsItsAction)
{
    // The handlers are called directly with a row number, so the event only has to be a valid
    // object; its position is left at zero.
    const auto event =
        juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                          0.0f, &menu, &menu, juce::Time(), {}, juce::Time(), 1, false);

    menu.listBoxItemClicked (0, event); // a title
    menu.listBoxItemClicked (2, event);
    menu.returnKeyPressed (6);
    menu.returnKeyPressed (7); // past the end

    // Of the four calls just two leave a text: the title in row 0 and the index 7, one past the
    // last row, do nothing.
    EXPECT_EQ (chosen, juce::StringArray ({"Snare", "Files"}));
}

TEST_F (SearchBoxMenuTest, AnActionMayDeleteTheMenu)
{
    auto doomed = std::make_unique<SearchBoxMenu> (lookAndFeel);
    SearchBoxMenuData closing;
    juce::String ranWith;
    closing.addItem (SearchBoxMenuData::advancedSection, "Close", 0,
                     [&] (const MenuRow& row)
                     {
                         // The menu is destroyed before the row is read, so the row passed to an
                         // action must not live inside the menu. Swapping these two lines would
                         // hide a dangling reference.
                         doomed.reset();
                         ranWith = row.text;
                     });
    closing.buildRows();
    doomed->setMenuData (closing);

    doomed->getListBox().selectRow (1);
    // The list box handling this key is gone when the action returns, so its code may not touch
    // any member after that and must still report the key as handled.
    EXPECT_TRUE (doomed->getListBox().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));

    EXPECT_EQ (doomed, nullptr);
    EXPECT_EQ (ranWith, "Close");
}

TEST_F (SearchBoxMenuTest, DrawsItsBackgroundAndEachRowThroughTheLookAndFeel)
{
    menu.getListBox().selectRow (2);
    // Paints the menu and its list at once into an image, so the recorded calls are complete when
    // this returns.
    menu.createComponentSnapshot (menu.getLocalBounds());

    ASSERT_FALSE (lookAndFeel.backgrounds.empty());
    EXPECT_EQ (lookAndFeel.backgrounds.back(), menu.getLocalBounds());

    juce::StringArray texts;
    for (const auto& row : lookAndFeel.drawnRows)
    {
        // A row may be drawn more than once, so the texts are gathered without repeats; the order
        // of first drawing is what is compared.
        texts.addIfNotAlreadyThere (row.text);
        // The bounds are relative to the row itself, so each starts at 0, 0 wherever the row lies
        // in the list.
        EXPECT_EQ (row.bounds, juce::Rectangle<int> (0, 0, 256, 22)) << row.text;
        EXPECT_EQ (row.selected, row.text == "Snare") << row.text;
    }

    EXPECT_EQ (texts,
               juce::StringArray ({"INSTRUMENT", "Kick", "Snare", "GENRE", "House", "ADVANCED", "Files"}));

    // Out of range the look-and-feel gets an empty row to draw.
    lookAndFeel.drawnRows.clear();
    // The image serves only to make a Graphics object, since the look-and-feel of this test paints
    // nothing on it.
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (image);
    menu.paintListBoxItem (99, g, 10, 22, false);
    ASSERT_EQ (lookAndFeel.drawnRows.size(), 1u);
    EXPECT_TRUE (lookAndFeel.drawnRows[0].text.isEmpty());
}
