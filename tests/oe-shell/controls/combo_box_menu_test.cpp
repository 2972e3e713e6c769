/*
 * Checks the menu building of ComboBoxMenu and the geometry helpers of ComboBoxLook against tables
 * of hand-worked results, without opening a window. For the menu tests, item strings go through
 * addItemsToMenu into a juce::PopupMenu, and describe turns that menu back into one line of text,
 * so that nesting, identifiers, ticks and enabled state are compared in a single string. The look
 * tests pass plain numbers and compare the returned sizes and rectangles. Apart from the tick
 * test, whose cases share one menu, no case depends on another.
 */
#include <controls/combo_box_look.h>
#include <controls/combo_box_menu.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ComboBoxMenu;

namespace
{
/** The menu written out: "name#id" for an item (with "*" when ticked and "~" when disabled),
    "---" for a separator, "[title]" for a section header, "name#id{...}" for a sub-menu. */
std::string describe (const juce::PopupMenu& menu)
{
    std::string out;

    // The iterator stands before the first item until next() is called, and it stays on this level
    // of the menu; nested levels are reached by the recursion below.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (! out.empty())
            out += " ";

        if (item.isSeparator)
        {
            // Separators and headers leave the loop early, so no identifier or mark is written for
            // them.
            out += "---";
            continue;
        }

        if (item.isSectionHeader)
        {
            out += "[" + item.text.toStdString() + "]";
            continue;
        }

        out += item.text.toStdString() + "#" + std::to_string (item.itemID);

        if (item.isTicked)
            out += "*";

        if (! item.isEnabled)
            out += "~";

        // An empty sub-menu still prints "{}", which tells it apart from a plain item. Each nested
        // call starts with its own empty string, so no space follows the opening brace.
        if (item.subMenu != nullptr)
            out += "{" + describe (*item.subMenu) + "}";
    }

    return out;
}

// Builds a fresh menu for each call, since addItemsToMenu adds to the menu it is given and entries
// of an earlier case would otherwise show up in the next.
std::string menuFor (const std::vector<std::string>& items, char separator)
{
    juce::PopupMenu menu;
    addItemsToMenu (menu, items, separator);
    return describe (menu);
}
} // namespace

TEST (ComboBoxMenu, ItemTextsSplitAsLinesAtTheSeparator)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> parts;
    };

    // Empty parts at the start or in the middle are kept, but one after a final separator is not:
    // "A||b" gives three parts, "x|" only one, and an empty text none at all.
    const Case cases[] = {
        {"Drums|Kick", {"Drums", "Kick"}},
        {"A||b", {"A", "", "b"}},
        {"|x", {"", "x"}},
        {"x|", {"x"}},
        {"", {}},
        {"plain", {"plain"}},
        {"a|b|c", {"a", "b", "c"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (splitItemText (c.text, '|'), c.parts);
    }
}

TEST (ComboBoxMenu, ItemListsBecomeMenusWithTheirIdentifiers)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> items;
        char separator;
        std::string menu;
    };

    // Identifiers count from 1 over the whole list, including entries that become separators or
    // headers or are skipped. In the longest case "A|{{separator}}" is the sixth item, so "A|y"
    // gets 7 although no #6 appears. Sub-menu entries have identifier 0, which is why "A" loses
    // its 1 once "A|x" turns it into a sub-menu. Texts inside a sub-menu start with "sub" and the
    // separator in use, once, whatever their depth.
    const Case cases[] = {
        {"paths nest, every item keeps its list position as identifier",
         {"Drums|Kick", "Drums|Snare", "Bass"},
         '|',
         "Drums#0{sub|Kick#1 sub|Snare#2} Bass#3"},
        {"a leaf that later receives children is no longer choosable", {"A", "A|x"}, '|', "A#0{sub|x#2}"},
        {"equal items stay two entries", {"A|x", "A|x"}, '|', "A#0{sub|x#1 sub|x#2}"},
        {"a leading separator opens an unnamed sub-menu", {"|x"}, '|', "#0{sub|x#1}"},
        {"a trailing separator is no level", {"x|"}, '|', "x#1"},
        {"deeper levels carry one marker", {"A|B|e", "A|d"}, '|', "A#0{sub|B#0{sub|e#1} sub|d#2}"},
        {"separators and section headers at the top, separators in sub-menus",
         {"Bass", "{{separator}}", "{{Kits}}", "{{}}", "A|x", "A|{{separator}}", "A|y"},
         '|',
         "Bass#1 --- [Kits] {{}}#4 A#0{sub|x#5 --- sub|y#7}"},
        {"a header inside a sub-menu stays an ordinary entry", {"A|{{Kits}}"}, '|', "A#0{sub|{{Kits}}#1}"},
        {"a sub-menu of separators alone is disabled", {"A|{{separator}}", "A|{{separator}}"}, '|', "A#0~{}"},
        {"an empty item with a separator set is skipped", {"Kick", "", "Hat"}, '|', "Kick#1 Hat#3"},
        {"an empty list with a separator set adds nothing", {}, '|', ""},
        {"a flat list keeps the gap of an empty item", {"Kick", "", "Hat"}, '\0', "Kick#1 Hat#3"},
        {"a flat list has no special names nor paths",
         {"{{separator}}", "{{Kits}}", "a|b"},
         '\0',
         "{{separator}}#1 {{Kits}}#2 a|b#3"},
        {"another separator character cuts at itself only", {"a/b", "c|d"}, '/', "a#0{sub/b#1} c|d#2"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (menuFor (c.items, c.separator), c.menu);
    }
}

TEST (ComboBoxMenu, TicksFollowThePathToTheChosenItem)
{
    struct Case
    {
        // Identifiers follow the list below: e is 1, d is 2, f is 3 and g is 4. Looking for 0 must
        // fail even though the sub-menu entries A, B and C carry that number themselves.
        int selectedId;
        // True also for g, which lies at the top level and so leaves no sub-menu ticked; the
        // result tells whether the item exists, not whether a tick was set.
        bool found;
        std::string menu;
    };

    // The ticks of the plain items are the toolkit's when it shows the pop-up; the sub-menu
    // entries on the way to the chosen item are ticked here, every other one unticked again.
    const Case cases[] = {
        {1, true, "A#0*{sub|B#0*{sub|e#1} sub|d#2} C#0{sub|f#3} g#4"},
        {2, true, "A#0*{sub|B#0{sub|e#1} sub|d#2} C#0{sub|f#3} g#4"},
        {3, true, "A#0{sub|B#0{sub|e#1} sub|d#2} C#0*{sub|f#3} g#4"},
        {4, true, "A#0{sub|B#0{sub|e#1} sub|d#2} C#0{sub|f#3} g#4"},
        {0, false, "A#0{sub|B#0{sub|e#1} sub|d#2} C#0{sub|f#3} g#4"},
        {9, false, "A#0{sub|B#0{sub|e#1} sub|d#2} C#0{sub|f#3} g#4"},
    };

    juce::PopupMenu menu;
    addItemsToMenu (menu, {"A|B|e", "A|d", "C|f", "g"}, '|');

    // Run the cases one after another on the same menu, so that stale ticks would show.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.selectedId);
        // This call changes the ticks in the menu, so it has to come before describe. Going from
        // item 1 to item 2, for example, must clear B but keep A.
        EXPECT_EQ (tickSubMenuPath (menu, c.selectedId), c.found);
        EXPECT_EQ (describe (menu), c.menu);
    }
}

TEST (ComboBoxMenu, ShownTextDropsThePathOfSubMenuEntries)
{
    struct Case
    {
        juce::String text;
        juce::String marker;
        char separator;
        juce::String shown;
    };

    // The marker decides whether a text is cut at all; a marked text is then reduced to what
    // follows its last separator, so "sub|a|b" becomes "b". With '\0' as separator the text stays
    // whole, even if it starts with the marker.
    const Case cases[] = {
        {"sub|Snare", "sub|", '|', "Snare"},
        {"Bass", "sub|", '|', "Bass"},
        {"a|b", "sub|", '|', "a|b"}, // a flat entry carries no marker
        {"sub|a|b", "", '|', "b"},   // no nested menu built yet: every text counts as marked
        {"Kick", "", '|', "Kick"},
        {"sub|Snare", "sub|", '\0', "sub|Snare"},
        {"sub/x", "sub/", '/', "x"},
        {"", "sub|", '|', ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (displayTextFor (c.text, c.marker, c.separator), c.shown);
    }

    // Ties the "sub|" written by hand in the tables above to the marker the menu code really uses.
    EXPECT_EQ (subItemMarkerFor ('|'), "sub|");
}

TEST (ComboBoxLook, IdealItemSizes)
{
    const juce::Font popupFont (17.0f);
    // Text widths depend on the fonts of the machine, so they are measured here rather than
    // written as numbers, and rounded up to whole pixels.
    const auto measured = [&] (const juce::String& text, float height)
    { return (int)std::ceil (popupFont.withHeight (height).getStringWidthFloat (text)); };

    struct Case
    {
        const char* what;
        juce::String text;
        bool separator;
        int standardHeight;
        int boxWidth;
        juce::Point<int> size;
    };

    // Has to be long enough that the text plus its margin exceeds the box width of 100; otherwise
    // the box width would win and the font size would go unchecked.
    const auto longText = juce::String ("A long entry text that is wider than the box");
    // The 55 is 2.5 times the row height of 22, written out in the case without a standard height.
    // Separators start from a width of 50 that a wider box raises, while a standard height of -1
    // gives 0.8 * 100 = 80 instead and, like 0, a height of 10.
    const Case cases[] = {
        {"a separator is raised to the box width", {}, true, 22, 100, {100, 2}},
        {"a separator in a narrow box", {}, true, 22, 10, {50, 2}},
        {"a separator without a standard height", {}, true, 0, 10, {50, 10}},
        {"a short entry is raised to the box width", "Kick", false, 22, 100, {100, 22}},
        {"a long entry is 55 plus its text in the reduced font", longText, false, 22, 100,
         {55 + measured (longText, 22 * ComboBoxLook::popupFontFactor), 22}},
        {"without a standard height the font is not reduced", longText, false, 0, 10,
         {(int)(22 * 2.5 + measured (longText, 17.0f)), 22}},
        {"a standard height of -1 takes 0.8 of the width", {}, true, -1, 100, {80, 10}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (ComboBoxLook::idealItemSize (c.text, c.separator, c.standardHeight, c.boxWidth, popupFont), c.size);
    }
}

TEST (ComboBoxLook, CheckmarkAndTickPlacement)
{
    constexpr auto left = (int)juce::Justification::left;
    constexpr auto right = (int)juce::Justification::right;
    constexpr auto centred = (int)juce::Justification::centred;

    struct Case
    {
        // Matters only when the checkmark floats right: left and centred then give 150 - 22 = 128,
        // while right gives 12, at the opposite end. With another float, left and right share the
        // same positions.
        int justification;
        bool onRight;
        int imageX;
        int tickX;
    };

    // An item 150 x 22 with checkmark padding (3, 2) and a checkmark image 12 wide: only a
    // checkmark floating right goes to the right edge; any other float takes the padding.
    const Case cases[] = {
        {left, true, 150 - 22, 150 - 22},
        {centred, true, 150 - 22, 150 - 22},
        {right, true, 12, 12},
        {left, false, 3, 13},
        {right, false, 3, 13},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.justification) + (c.onRight ? " right" : " other"));
        EXPECT_EQ (ComboBoxLook::checkmarkImageX (150, 12, c.justification, c.onRight, 3), c.imageX);
        // The tick is a 12 x 12 square around the middle of the row, moved down by the vertical
        // padding: 22 / 2 - 6 + 2 = 7. Without a right float its x is the horizontal padding plus
        // 10, hence 13.
        EXPECT_EQ (ComboBoxLook::tickSquare (150, 22, c.justification, c.onRight, {3, 2}),
                   juce::Rectangle<int> (c.tickX, 22 / 2 - 6 + 2, 12, 12));
    }
}

TEST (ComboBoxLook, SeparatorTextAndArrowAreas)
{
    // The padding of 4 comes off both ends, 100 - 2 * 4 = 92, and the line starts at half the
    // height.
    EXPECT_EQ (ComboBoxLook::separatorLine (100, 10, 4, 2), juce::Rectangle<int> (4, 5, 92, 2));
    // Here 6 - 2 * 4 would be -2; the width stops at 0 instead of turning negative.
    EXPECT_EQ (ComboBoxLook::separatorLine (6, 10, 4, 2), juce::Rectangle<int> (4, 5, 0, 2));
    const juce::BorderSize<int> padding (1, 2, 3, 4); // top, left, bottom, right
    // Besides the padding, 5 more pixels are kept free on each side: x is 2 + 5 = 7 and the width
    // 100 - 2 - 4 - 10 = 84. The height loses only the padding, 22 - 1 - 3 = 18.
    EXPECT_EQ (ComboBoxLook::itemTextArea (100, 22, padding), juce::Rectangle<int> (7, 1, 84, 18));

    struct Case
    {
        int imageWidth;
        // A double resolution image counts with half its width, so 16 here gives the same places
        // as 8 without it.
        bool retina;
        int justification;
        int x;
    };

    // Box 100 x 24: an arrow 8 wide (or 16 at double resolution) sits at 82 for "left" and
    // "center", at 8 for anything else, always stretched into 10 x 6 at y 11.
    const Case cases[] = {
        {8, false, juce::Justification::left, 82},   {16, true, juce::Justification::left, 82},
        {8, false, juce::Justification::centred, 82}, {8, false, juce::Justification::right, 8},
        {16, true, juce::Justification::right, 8},   {8, false, juce::Justification::centredLeft, 8},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.imageWidth) + " " + std::to_string (c.justification));
        // The right-hand position is 100 - 8 - 10 = 82. The justification is matched as a whole
        // value, not by its left flag: centredLeft contains that flag and still puts the arrow at
        // 8.
        EXPECT_EQ (ComboBoxLook::arrowImageArea (100, 24, c.imageWidth, c.retina, c.justification),
                   juce::Rectangle<int> (c.x, 11, 10, 6));
    }
}
