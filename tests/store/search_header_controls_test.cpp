// The search header's geometry (header row, search field, both drop-downs) by size; the clear
// button; the search field taking a new text colour for text typed before the change; and the
// drop-downs' menus: opened on the press or the release, and their choices dropped once the
// button has gone.

#include <common/sv_message_pump.h>
#include <store/sv_search_header_controls.h>
#include <ui/colour_table_guard.h>
#include <ui/image_checks.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;

/** A drop-down with two choices that records what it was asked to do. */
template <typename Base>
class TestDropDown : public Base
{
public:
    // Hands the opening mode on to the base, so one test class can stand for both the press and
    // the release kind of drop-down.
    explicit TestDropDown (SearchHeaderDropDown::Opens opens) : Base ("test drop-down", opens) {}

    // Stays "Newest" whatever is chosen; a choice shows up in chosen instead.
    juce::String getChoiceText() const override { return "Newest"; }

    // chosen is 0 until a menu action runs, then 1 for "Newest" or 2 for "Name", the order in
    // which addChoices adds them.
    int clicks = 0, chosen = 0;
    // Set when a test wants to count clicks without a menu opening, since the base's clicked() is
    // what shows it.
    bool countClicksOnly = false;

    // Counts before forwarding, so the count is right whether or not the menu is then shown.
    void clicked() override
    {
        ++clicks;

        if (!countClicksOnly)
            Base::clicked();
    }

protected:
    void addChoices (juce::PopupMenu& menu) override
    {
        // The this-> is required: addChoice belongs to a base that depends on the template
        // parameter, so the bare name would not be looked up there. The lambda holds a plain
        // pointer to this button, which makes the button's lifetime matter to whoever runs the
        // action later.
        this->addChoice (menu, "Newest", true, [this] { chosen = 1; });
        this->addChoice (menu, "Name", false, [this] { chosen = 2; });
    }
};

struct TestSortDropDown : TestDropDown<SearchHeaderSortDropDown>
{
    using TestDropDown::TestDropDown;
    bool isReversed() const override { return false; }
};

using TestGenreDropDown = TestDropDown<SearchHeaderGenreDropDown>;

// Builds an event for handing straight to a component's mouse handlers, with no real pointer
// involved. Position and press position are both the centre, and both times are the same, so it
// reads as a single click without a drag. For a 184 by 38 button the centre is (92, 19).
juce::MouseEvent mouseEventOn (juce::Component& component)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> centre (component.getWidth() / 2.0f, component.getHeight() / 2.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &component, &component, now, centre, now, 1, false);
}

// Copies the actions out in menu order, so a test can run them without showing the menu and after
// the menu object has gone. Index 0 is the first item added.
std::vector<std::function<void()>> itemActions (const juce::PopupMenu& menu)
{
    std::vector<std::function<void()>> actions;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        actions.push_back (it.getItem().action);

    return actions;
}
} // namespace

//==============================================================================
TEST (SearchHeaderLayout, HeaderRowKeepsItsEightHundredPixelMinimumAndStopsAtThirteenHundred)
{
    // The row is the header width less 39, held between 800 and 1300. The field takes half of it
    // and each drop-down a quarter, all less a 16 pixel gap. At width 1000 the row is 961: half is
    // 480, giving a field of 464 and a genre drop-down at 26 + 480 = 506; a quarter is 240, giving
    // 224 and a sort drop-down at 746.
    const struct
    {
        const char* name;
        int width, height;
        // Title and caption follow the header's own width rather than the row's: at 500 the title
        // is 500 - 29 = 471 wide while the row keeps its 800. Where space runs out, sizes stop at
        // 0 instead of going negative.
        Rect title, caption, field, genre, sort;
    } cases[] = {
        {"839 wide: the row at its 800 minimum", 839, 174, {29, 24, 810, 29}, {34, 80, 805, 18},
         {26, 107, 384, 38}, {426, 107, 184, 38}, {626, 107, 184, 38}},
        {"narrower than 839: the same row, cut off", 500, 174, {29, 24, 471, 29}, {34, 80, 466, 18},
         {26, 107, 384, 38}, {426, 107, 184, 38}, {626, 107, 184, 38}},
        {"odd row width: half and quarter truncated", 1000, 174, {29, 24, 971, 29}, {34, 80, 966, 18},
         {26, 107, 464, 38}, {506, 107, 224, 38}, {746, 107, 224, 38}},
        {"the row at its 1300 maximum", 1339, 174, {29, 24, 1310, 29}, {34, 80, 1305, 18},
         {26, 107, 634, 38}, {676, 107, 309, 38}, {1001, 107, 309, 38}},
        {"wider than the maximum", 2000, 174, {29, 24, 1971, 29}, {34, 80, 1966, 18},
         {26, 107, 634, 38}, {676, 107, 309, 38}, {1001, 107, 309, 38}},
        {"too low for the caption and row", 839, 60, {29, 24, 810, 29}, {34, 60, 805, 0},
         {26, 60, 384, 0}, {426, 60, 184, 0}, {626, 60, 184, 0}},
        {"narrower than the margins", 20, 174, {29, 24, 0, 29}, {34, 80, 0, 18},
         {26, 107, 384, 38}, {426, 107, 184, 38}, {626, 107, 184, 38}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Declared before the header, which is given their addresses, so that the header is
        // destroyed first.
        TestGenreDropDown genre (SearchHeaderDropDown::Opens::onPress);
        TestSortDropDown sort (SearchHeaderDropDown::Opens::onPress);
        SearchHeaderComponent header ("Packs");
        header.setDropDowns (&genre, &sort);
        header.setSize (c.width, c.height);

        EXPECT_EQ (header.getTitleArea(), c.title);
        EXPECT_EQ (header.getCaption().getBounds(), c.caption);
        EXPECT_EQ (header.getSearchField().getBounds(), c.field);
        EXPECT_EQ (genre.getBounds(), c.genre);
        EXPECT_EQ (sort.getBounds(), c.sort);
        // The test itself shows neither drop-down, and a JUCE component starts hidden.
        EXPECT_TRUE (genre.isVisible() && sort.isVisible());
    }
}

TEST (SearchHeaderLayout, SearchFieldBoxesAtBothEndsAndTheEditorBetween)
{
    // The end boxes are as wide as the field is high, and each glyph sits 11 pixels in from its
    // box's edges. At 384 by 38 the editor gets 384 - 2 * 38 = 308 and a glyph 38 - 22 = 16. At
    // width 50 the left box keeps its 38, which leaves 12 for the clear box, too little for a
    // glyph.
    const struct
    {
        const char* name;
        int width, height;
        Rect editor, magnifier, clear;
    } cases[] = {
        {"header field", 384, 38, {38, 0, 308, 38}, {11, 11, 16, 16}, {357, 11, 16, 16}},
        {"exactly two boxes wide: no editor", 76, 38, {38, 0, 0, 38}, {11, 11, 16, 16}, {49, 11, 16, 16}},
        {"under two boxes: the clear box is what is left", 50, 38, {38, 0, 0, 38}, {11, 11, 16, 16},
         {49, 11, 0, 16}},
        {"narrower than high: no clear box", 20, 38, {20, 0, 0, 38}, {11, 11, 0, 16}, {31, 11, 0, 16}},
        {"too low for the glyph boxes", 200, 15, {15, 0, 170, 15}, {11, 11, 0, 0}, {196, 11, 0, 0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NiceTextEditor field;
        field.setSize (c.width, c.height);
        EXPECT_EQ (field.getEditor().getBounds(), c.editor);
        EXPECT_EQ (field.getMagnifier().getBounds(), c.magnifier);
        EXPECT_EQ (field.getClearButton().getBounds(), c.clear);
    }
}

TEST (SearchHeaderLayout, DropDownTextAndGlyphBoxes)
{
    // Text width is the button's width less 44, and at full size the arrow starts 29 from the
    // right edge: 184 gives 140 and 155, 309 gives 265 and 280.
    const struct
    {
        const char* name;
        int width, height;
        Rect text, arrow;
    } genreCases[] = {
        {"header genre drop-down", 184, 38, {15, 6, 140, 26}, {155, 9, 19, 19}},
        {"wide", 309, 38, {15, 6, 265, 26}, {280, 9, 19, 19}},
        {"narrower than its margins", 20, 10, {15, 6, 0, 0}, {10, 1, 10, 10}},
    };

    for (const auto& c : genreCases)
    {
        const auto parts = SearchHeaderLayout::layOutGenreDropDown (c.width, c.height);
        EXPECT_EQ (parts.text, c.text) << c.name;
        EXPECT_EQ (parts.arrowGlyph, c.arrow) << c.name;
    }

    // The text starts 4 pixels after the direction box and ends where the arrow begins: at width
    // 184 that is 10 + 20 + 4 = 34, up to 155, so 121 wide. At width 50 the direction box is cut
    // to 11 and the text has no width left.
    const struct
    {
        const char* name;
        int width, height;
        Rect direction, text, arrow;
    } sortCases[] = {
        {"header sort drop-down", 184, 38, {10, 12, 20, 14}, {34, 6, 121, 26}, {155, 9, 19, 19}},
        {"content narrower than the direction box", 50, 38, {10, 16, 11, 5}, {21, 6, 0, 26}, {21, 9, 19, 19}},
        {"narrower than its margins", 12, 38, {10, 22, 0, 0}, {10, 6, 0, 26}, {5, 14, 10, 10}},
    };

    for (const auto& c : sortCases)
    {
        const auto parts = SearchHeaderLayout::layOutSortDropDown (c.width, c.height);
        EXPECT_EQ (parts.directionGlyph, c.direction) << c.name;
        EXPECT_EQ (parts.text, c.text) << c.name;
        EXPECT_EQ (parts.arrowGlyph, c.arrow) << c.name;
    }
}

//==============================================================================
TEST (NiceTextEditor, ClearButtonEmptiesTheFieldAndCallsOnClearEvenWhenEmpty)
{
    NiceTextEditor field;
    field.setSize (384, 38);
    int cleared = 0;
    // Starts as a non-empty marker, so that an empty string later can come only from the callback
    // having read the editor.
    juce::String textWhenCleared = "unset";
    field.onClear = [&]
    {
        ++cleared;
        textWhenCleared = field.getEditor().getText();
    };

    EXPECT_EQ (field.getClearButton().getName(), "clear text editor");
    field.getEditor().setText ("deep house");
    field.getClearButton().triggerClick();
    // triggerClick() posts the click instead of running it, so messages have to be pumped before
    // the callback can be seen.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return cleared == 1; }));
    EXPECT_EQ (textWhenCleared, "") << "onClear comes after the field is emptied";

    // The field is already empty here, and the callback is still expected to run.
    field.getClearButton().triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return cleared == 2; }));
}

TEST (NiceTextEditor, TextTypedBeforeASchemeChangeTakesTheNewColourAtTheNextPaint)
{
    // The colours are static and outlive the test, so the guard is in place before the first one
    // is changed.
    svtest::ColourTableGuard colours;
    NiceTextEditor field;
    field.setSize (300, 38);
    field.getEditor().setFont (juce::Font (30.0f));

    // Paints the editor's area into an image at once, without the message loop, and counts the
    // pixels near the given colour. The tolerance of 30 allows for slight rounding in the drawing.
    const auto inkOf = [&] (juce::Colour colour)
    {
        const auto picture = field.createComponentSnapshot (field.getEditor().getBounds());
        return imagecheck::countPixels (picture, [colour] (juce::Colour c)
                                        { return imagecheck::coloursAreClose (c, colour, 30); });
    };

    // Black behind the text keeps red and lime out of the background, so a count of either comes
    // from the letters.
    SvColours::collectionSearchBarBg = juce::Colours::black;
    SvColours::collectionSearchBarTextFg = juce::Colours::red;
    field.getEditor().setText ("WWWW");
    EXPECT_GT (inkOf (juce::Colours::red), 20);

    // Just the table entry changes. The text is not set again and the field is not told, so the
    // next paint has to pick the colour up.
    SvColours::collectionSearchBarTextFg = juce::Colours::lime;
    EXPECT_GT (inkOf (juce::Colours::lime), 20);
    EXPECT_EQ (inkOf (juce::Colours::red), 0) << "the old text kept its colour";
    EXPECT_EQ (field.getEditor().getText(), "WWWW");
}

//==============================================================================
TEST (SearchHeaderDropDown, MenuOpensOnThePressOrOnlyOnTheRelease)
{
    const struct
    {
        const char* name;
        SearchHeaderDropDown::Opens opens;
        // Both counts are running totals: 1 and 1 means the release adds no second click to the
        // one made by the press.
        int clicksAfterPress, clicksAfterRelease;
    } cases[] = {
        {"sort and collection genre drop-downs", SearchHeaderDropDown::Opens::onPress, 1, 1},
        {"pack genre drop-down", SearchHeaderDropDown::Opens::onRelease, 0, 1},
    };

    for (const auto& c : cases)
    {
        TestGenreDropDown dropDown (c.opens);
        dropDown.countClicksOnly = true;
        dropDown.setSize (184, 38);
        dropDown.setVisible (true); // a hidden button ignores the pointer

        // JUCE's Button declares its mouse handlers protected while Component has them public; the
        // virtual call still ends up in the drop-down.
        auto& asComponent = static_cast<juce::Component&> (dropDown); // as the peer calls it
        asComponent.mouseDown (mouseEventOn (dropDown));
        EXPECT_EQ (dropDown.clicks, c.clicksAfterPress) << c.name;
        asComponent.mouseUp (mouseEventOn (dropDown));
        EXPECT_EQ (dropDown.clicks, c.clicksAfterRelease) << c.name;
    }
}

TEST (SearchHeaderDropDown, AChoiceMadeAfterTheButtonWentIsDropped)
{
    auto dropDown = std::make_unique<TestSortDropDown> (SearchHeaderDropDown::Opens::onPress);
    // Taken while the button exists and kept past its deletion, which is the situation of a menu
    // still open when its button goes.
    auto actions = itemActions (dropDown->buildMenu());
    ASSERT_EQ (actions.size(), 2u);

    actions[1]();
    EXPECT_EQ (dropDown->chosen, 2) << "each item carries its own action";

    // Also fetched before the deletion, so the same options object can be asked about the button
    // before and after it.
    auto options = dropDown->getMenuOptions();
    EXPECT_FALSE (options.hasWatchedComponentBeenDeleted());
    EXPECT_EQ (options.getTargetComponent(), nullptr) << "the menu opens at the pointer";

    dropDown.reset();
    EXPECT_TRUE (options.hasWatchedComponentBeenDeleted());
    // No expectation can follow, as chosen went with the button; the call simply has to return
    // without touching it.
    actions[0](); // would write into the deleted button
}

TEST (SearchHeaderDropDown, ClickShowsTheMenuWithoutWaitingForIt)
{
    TestGenreDropDown dropDown (SearchHeaderDropDown::Opens::onRelease);
    dropDown.setSize (184, 38);
    // Gives the button a window of its own, as it has no parent component here.
    dropDown.addToDesktop (0);
    dropDown.setVisible (true);

    dropDown.clicked(); // returns at once: the menu is asynchronous
    EXPECT_EQ (dropDown.chosen, 0);
    // dismissAllActiveMenus() returns true if a menu was open, so this both proves that the menu
    // appeared and closes it before the button on the stack is destroyed.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); }));
}
