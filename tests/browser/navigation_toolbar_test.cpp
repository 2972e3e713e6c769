// The browser's strip of page tabs: labels and icons from the pages' tab names, how tabs share
// the width, where a dragged tab lands, what a click, a right click and a drag do, and the menu
// of all tabs.

#include "navigation_toolbar_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace navtoolbartest
{
// Drives the tab strip without a real mouse or window input: tests add pages to the fixture's
// stack, build a toolbar over them, then read the tabs' geometry or call the mouse, drop and menu
// handlers directly. The stack holds the truth about order and current page, and the tabs catch up
// when settle() lets posted messages run, so a tab is looked up again after it. In several tests
// the rows of a case table share one stack and toolbar, so a row may start from what the previous
// one left.
juce::MouseEvent makeTabMouseEvent (juce::Component& target, juce::Point<float> downAt,
                                    juce::Point<float> now, juce::ModifierKeys mods, bool moved)
{
    // Both points are in the target's own coordinates. The moved flag is what the event reports as
    // dragged since the press; it is not worked out from the two points, so callers must keep it
    // in step with them. The press is stamped 1000 ms and the event 2000 ms, with a click count of
    // one.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), now, mods, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &target, &target, juce::Time (2000), downAt, juce::Time (1000), 1,
                             moved);
}

/** Presses on the tab, drags it by dx with the buttons held, and releases. */
void pressDragRelease (juce::Component& target, float dx, int buttons)
{
    const juce::Point<float> downAt (20.0f, 10.0f);
    const auto to = downAt.translated (dx, 0.0f);
    const juce::ModifierKeys held (buttons);

    target.mouseDown (makeTabMouseEvent (target, downAt, downAt, held, false));

    // With dx 0 no drag event is sent at all, which makes the sequence a plain click.
    if (dx != 0.0f)
        target.mouseDrag (makeTabMouseEvent (target, downAt, to, held, true));

    // The release still carries the held buttons, as JUCE's own mouse-up events do, so the handler
    // can tell a left release from a right one.
    target.mouseUp (makeTabMouseEvent (target, downAt, to, held, dx != 0.0f));
}

// googletest makes a new object for each test, so no pages or toolbar carry over. The test bodies
// are subclasses and so reach the fixture's members in spite of the protected base.
class NavigationToolbarTest : public ::testing::Test, protected NavigationToolbarFixture
{
};

//==============================================================================
TEST_F (NavigationToolbarTest, TabNamesGiveTheirLabelsAndIcons)
{
    const struct
    {
        const char* tabName;
        // The icon the page itself offers, 0 for none. It is used when the tab name has no icon of
        // its own: "Collections" turns 0xf004 into -952, while "Collections of mine" is not an
        // exact match and keeps 0xf004.
        int pageIcon;
        // With a recognised prefix the label is what follows the hyphen, leading space included. A
        // bare "Similar" leaves an empty label, but a bare "Search" keeps its word.
        const char* label;
        int icon;
        bool beta;
    } cases[] = {
        {"Search", 0, "Search", -944, false},
        {"Search - kick drums", 0, " kick drums", -944, false},
        {"Similar", 0, "", -916, true},
        {"Similar - Snare 04", 0, " Snare 04", -916, true},
        {"Matching - Rhythmic Matches", 0, " Rhythmic Matches", -915, true},
        {"Matching - Harmonic Matches", 0, " Harmonic Matches", -915, true},
        {"Collections", 0xf004, "Collections", -952, false},
        {"Collections of mine", 0xf004, "Collections of mine", 0xf004, false},
        {"Library", 0xf001, "Library", 0xf001, false},
        {"Preferences", 0, "Preferences", 0, false},
    };

    for (const auto& c : cases)
        addPage (c.tabName, true, c.pageIcon);

    makeToolbar();
    // Stops the test on a wrong count, because the loop below uses the tab index to read the case
    // table.
    ASSERT_EQ (bar().getNumTabs(), (int)std::size (cases));

    for (int i = 0; i < bar().getNumTabs(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.tabName);
        EXPECT_EQ (tab (i).getLabel(), c.label);
        EXPECT_EQ (tab (i).getIconId(), c.icon);
        EXPECT_EQ (tab (i).hasBetaBadge(), c.beta);
    }
}

//==============================================================================
TEST (ViewStackTabBarWidths, ShrinkWidestFirstDownToTheFloor)
{
    const struct
    {
        const char* what;
        std::vector<int> wanted;
        int available;
        // Shrinking takes pixels from the widest tab and stops at the floor even if the tabs still
        // do not fit: three tabs of 130 in 50 pixels end at 40, 40 and 41, a sum of 121.
        std::vector<int> expected;
        // True whenever the wanted widths exceed the space, even if the shrunk ones then fit: 130
        // + 150 is 280, one over 279, and the result 130 + 149 fits exactly but still counts as
        // overflow.
        bool overflow;
    } cases[] = {
        {"fits exactly", {130, 150}, 280, {130, 150}, false},
        {"one pixel short", {130, 150}, 279, {130, 149}, true},
        {"distinct widths: the widest gives way", {130, 150, 200}, 470, {130, 150, 190}, true},
        {"page order is kept", {200, 130, 150}, 470, {190, 130, 150}, true},
        {"equal narrow tabs: the first loses a pixel first", {130, 130, 200}, 459, {129, 130, 200}, true},
        {"then the widest shrinks", {130, 130, 200}, 458, {129, 130, 199}, true},
        {"no tab below 40 pixels", {130, 130, 130}, 50, {40, 40, 41}, true},
        {"no tabs", {}, 0, {}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // fitTabWidths changes the vector in place, so it gets a copy of the constant row; the
        // widths are compared after the call.
        auto widths = c.wanted;
        EXPECT_EQ (ViewStackTabBar::fitTabWidths (widths, c.available), c.overflow);
        EXPECT_EQ (widths, c.expected);
    }
}

TEST_F (NavigationToolbarTest, TabsGetTheirClampedWidthsInPageOrderAndTheBarEndsAfterTheLast)
{
    addPage ("A", false);
    addPage (juce::String::repeatedString ("Long title ", 12));
    makeToolbar (900, 32);

    // 900 wide: 3 px off the right, 23 for the more-tabs button, 3 more before it.
    EXPECT_EQ (toolbar->getViewport().getBounds(), juce::Rectangle<int> (0, 6, 871, 24));
    // The button's 23 pixel slot starts at 871 + 3 = 874, and the 12 pixel button sits in its
    // middle, at 874 + 5 = 879.
    EXPECT_EQ (toolbar->getMoreTabsButton().getBounds(), juce::Rectangle<int> (879, 9, 12, 12));

    // The short name is widened to the minimum of 130 and the long one cut to the maximum of 280.
    // A 3 pixel gap precedes each tab, so the second starts at 3 + 130 + 3 = 136.
    EXPECT_EQ (tab (0).getBounds(), juce::Rectangle<int> (3, 0, 130, 24));
    EXPECT_EQ (tab (1).getBounds(), juce::Rectangle<int> (136, 0, 280, 24));
    // The x position belongs to the viewport's scrolling and is left out of the comparison. The
    // last tab ends at 136 + 280 = 416 and the bar 4 pixels later.
    EXPECT_EQ (bar().getBounds().withX (0), juce::Rectangle<int> (0, 0, 420, 24));
    EXPECT_FALSE (bar().hasOverflow());
    EXPECT_FALSE (toolbar->getMoreTabsButton().isVisible());
}

TEST_F (NavigationToolbarTest, TabsThatDoNotFitShrinkToTheFloorAndShowTheMoreTabsButton)
{
    for (int i = 0; i < 6; ++i)
        addPage ("Page " + juce::String (i));

    makeToolbar (900, 32);
    EXPECT_FALSE (toolbar->getMoreTabsButton().isVisible());

    // Six tabs want 6 * 130 = 780 pixels. At 900 wide there are 871 - 43 = 828 for them, at 400
    // just 371 - 43 = 328, so they must shrink.
    toolbar->setSize (400, 32);
    EXPECT_TRUE (bar().hasOverflow());
    EXPECT_TRUE (toolbar->getMoreTabsButton().isVisible());

    int sum = 0;

    for (int i = 0; i < bar().getNumTabs(); ++i)
    {
        EXPECT_GE (tab (i).getWidth(), ViewStackTabBar::shrinkFloorWidth);
        sum += tab (i).getWidth();
    }

    // The viewport's 371 pixels, less the gaps, the bar's height and one.
    EXPECT_EQ (sum, 371 - (3 * 6 + 24 + 1));

    // Widening again must clear the overflow, which means fitting starts from the wanted widths
    // and not from the shrunk ones.
    toolbar->setSize (900, 32);
    EXPECT_FALSE (toolbar->getMoreTabsButton().isVisible());
}

TEST_F (NavigationToolbarTest, CloseButtonAndLabelAreaFollowTheTabsWidth)
{
    addPage ("Current");
    addPage ("Other");
    addPage ("Fixed", false);
    makeToolbar();

    const struct
    {
        int tabIndex;
        int width;
        bool closeShown;
        // The button is 16 pixels wide and ends 5 before the tab's right edge: 130 - 21 = 109. In
        // a 24 pixel tab that would give 3, and it is centred at 4 instead.
        juce::Rectangle<int> closeBounds;
        // The area starts at 10 and ends 3 pixels before the close button, or 10 before the tab's
        // edge when there is none: 109 - 3 - 10 = 96, and 75 - 20 = 55. It stops at 0 rather than
        // going negative.
        juce::Rectangle<int> labelArea;
    } cases[] = {
        {1, 130, true, {109, 5, 16, 16}, {10, 0, 96, 24}},
        {1, 75, false, {}, {10, 0, 55, 24}},
        {0, 60, true, {39, 5, 16, 16}, {10, 0, 26, 24}}, // the current tab keeps its button
        {1, 24, false, {}, {10, 0, 4, 24}},
        {0, 24, true, {4, 5, 16, 16}, {10, 0, 0, 24}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("tab " + juce::String (c.tabIndex) + " at " + juce::String (c.width));
        auto& button = tab (c.tabIndex);
        // Sizing the tab directly lays out its children at once, so the widths can be tried
        // without the bar's own fitting.
        button.setSize (c.width, 24);
        EXPECT_EQ (button.getCloseButton().isVisible(), c.closeShown);

        if (c.closeShown)
        {
            EXPECT_EQ (button.getCloseButton().getBounds(), c.closeBounds);
        }

        EXPECT_EQ (button.getLabelArea(), c.labelArea);
    }

    // A page that cannot be closed has no close button, whatever its width.
    EXPECT_EQ (tab (2).getCloseButton().getParentComponent(), nullptr);
    // The rows above left this tab at 24 pixels with its button hidden; a hidden button is still a
    // child, unlike that of a page that cannot be closed.
    EXPECT_EQ (tab (1).getCloseButton().getParentComponent(), &tab (1));
}

//==============================================================================
TEST_F (NavigationToolbarTest, InsertionIndexNeverDisplacesTheFirstThreeTabs)
{
    for (int i = 0; i < 5; ++i)
        addPage ("Page " + juce::String (i));

    makeToolbar();

    // Five 130 px tabs from x = 3, 133 apart: their middles are at 68, 201, 334, 467 and 600.
    const struct
    {
        int x;
        // The index is the number of tab middles at or left of x, raised to at least 3: 466 passes
        // three middles and 467 reaches the fourth. At 201 the count is 2, which becomes 3. From
        // the last middle on the result is -1, meaning the end.
        int expected;
    } cases[] = {
        {0, 3}, {67, 3}, {200, 3}, {201, 3}, {466, 3}, {467, 4}, {599, 4}, {600, -1}, {5000, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        EXPECT_EQ (bar().getInsertionIndex (c.x), c.expected);
    }
}

TEST_F (NavigationToolbarTest, DroppingATabMovesItsPageToTheMarkerAndKeepsTheCurrentPage)
{
    const struct
    {
        const char* what;
        int dragged;
        int x;
        // The insertion index is found with the dragged tab still in its place, so a move to the
        // right lands one lower. For D at x = 600 the index is 5, and taking D out of slot 3
        // leaves it at 4. At x = 540 the index is 4, which is D's own slot 3 again.
        const char* expected;
    } cases[] = {
        {"left of tab 1's middle: to 3, never before the first three", 5, 150, "A,B,C,F,D,E,G"},
        {"before tab 5, moving right", 3, 600, "A,B,C,E,D,F,G"},
        {"on its own right edge: stays", 3, 540, "A,B,C,D,E,F,G"},
        {"past the last tab's middle: to the end", 4, 2000, "A,B,C,D,F,G,E"},
        {"the last onto the end: stays", 6, 2000, "A,B,C,D,E,F,G"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Puts the pages back in alphabetical order for the row, since the previous drop moved
        // them.
        stack.removeAllLayers();

        for (auto* name : {"A", "B", "C", "D", "E", "F", "G"})
            addPage (name);

        stack.showLayerAt (4);
        // Wide enough for seven tabs at their full 130 pixels, 133 apart, which the x values in
        // the table rely on.
        makeToolbar (1300);

        bar().itemDragMove (dragOf (&tab (c.dragged), c.x));
        EXPECT_TRUE (bar().isDropHovering());

        bar().itemDropped (dragOf (&tab (c.dragged), c.x));
        EXPECT_EQ (titles(), c.expected);
        EXPECT_EQ (currentTitle(), "E");
        EXPECT_FALSE (bar().isDropHovering());

        // Message 7 rebuilds the tabs in the new order, the current one marked.
        settle();

        for (int i = 0; i < bar().getNumTabs(); ++i)
        {
            EXPECT_EQ (tab (i).getLabel(), stack.getLayer (i)->getTitle());
            // The current index follows the page, not the slot: in the first row E moves from 4 to
            // 5.
            EXPECT_EQ (tab (i).isCurrent(), i == stack.getCurrentIndex());
        }
    }
}

TEST_F (NavigationToolbarTest, DragsFromAnythingButATabAreIgnored)
{
    for (auto* name : {"A", "B", "C", "D", "E"})
        addPage (name);

    makeToolbar();
    juce::Component stranger;

    // Interest depends on the drag's description, not on the component it comes from, so the move
    // and drop handlers have to check the source themselves.
    EXPECT_TRUE (bar().isInterestedInDragSource (dragOf (&stranger, 10)));
    // The reverse case: a real tab as the source, but a description the bar does not take.
    EXPECT_FALSE (bar().isInterestedInDragSource ({"item_drag", &tab (4), {10, 10}}));

    bar().itemDragMove (dragOf (&stranger, 10));
    EXPECT_FALSE (bar().isDropHovering());

    bar().itemDropped (dragOf (&stranger, 10));
    EXPECT_EQ (titles(), "A,B,C,D,E");

    // The marker shows while a tab hovers and goes when it leaves.
    bar().itemDragMove (dragOf (&tab (4), 10));
    EXPECT_TRUE (bar().isDropHovering());
    // x = 10 lies before the first tab's middle, and the index is raised to 3.
    EXPECT_EQ (bar().getDropIndex(), 3);
    bar().itemDragExit (dragOf (&tab (4), 10));
    EXPECT_FALSE (bar().isDropHovering());
}

//==============================================================================
TEST_F (NavigationToolbarTest, OnlyALeftDragOfAtLeast25PixelsStartsATabDrag)
{
    const struct
    {
        const char* what;
        // The distance counts, not the direction, so -60 starts a drag while 24 is still a click.
        float dx;
        int buttons;
        bool drags;
    } cases[] = {
        {"a click", 0.0f, juce::ModifierKeys::leftButtonModifier, false},
        {"24 pixels", 24.0f, juce::ModifierKeys::leftButtonModifier, false},
        {"25 pixels", 25.0f, juce::ModifierKeys::leftButtonModifier, true},
        {"60 pixels back", -60.0f, juce::ModifierKeys::leftButtonModifier, true},
    };

    for (auto* name : {"A", "B", "C", "D"})
        addPage (name);

    makeToolbar();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        stack.showLayerAt (0);
        settle();

        // Looked up after settle(), because a rebuild may have replaced the tabs of the previous
        // row.
        auto& dragged = tab (3);
        const juce::Point<float> downAt (20.0f, 10.0f);
        const juce::ModifierKeys held (c.buttons);

        dragged.mouseDown (makeTabMouseEvent (dragged, downAt, downAt, held, false));

        if (c.dx != 0.0f)
            dragged.mouseDrag (
                makeTabMouseEvent (dragged, downAt, downAt.translated (c.dx, 0.0f), held, true));

        // Has to be read before the mouse-up, which ends the dragging state.
        EXPECT_EQ (dragged.isDragging(), c.drags);

        // A drag swallows its mouse-up; anything shorter is a click that shows the page.
        dragged.mouseUp (
            makeTabMouseEvent (dragged, downAt, downAt.translated (c.dx, 0.0f), held, c.dx != 0.0f));
        EXPECT_FALSE (dragged.isDragging());
        EXPECT_EQ (currentTitle(), c.drags ? "A" : "D");
    }
}

TEST_F (NavigationToolbarTest, ARightButtonDragNeverStartsATabDragNorShowsThePage)
{
    for (auto* name : {"A", "B", "C", "D"})
        addPage (name);

    makeToolbar();
    auto& dragged = tab (3);
    const juce::Point<float> downAt (20.0f, 10.0f);
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);

    dragged.mouseDown (makeTabMouseEvent (dragged, downAt, downAt, right, false));
    // 80 pixels is far beyond the 25 that start a left drag, so the button alone decides here.
    dragged.mouseDrag (makeTabMouseEvent (dragged, downAt, downAt.translated (80.0f, 0.0f), right, true));
    EXPECT_FALSE (dragged.isDragging());

    // The right button's mouse-up opens the tab's menu rather than showing the page.
    dragged.mouseUp (makeTabMouseEvent (dragged, downAt, downAt.translated (80.0f, 0.0f), right, true));
    EXPECT_EQ (currentTitle(), "A");
    // Closes the menu that the mouse-up opened, and settle() lets its dismissal run before the
    // fixture goes.
    juce::PopupMenu::dismissAllActiveMenus();
    settle();
}

TEST_F (NavigationToolbarTest, ADraggedTabOfADragLockedPageOrOutsideAContainerStillSwallowsTheClick)
{
    addPage ("A");
    addPage ("Locked", false, 0, true);
    makeToolbar();

    // 40 pixels is past the drag threshold. The page's lock prevents the drag, yet the release
    // must not count as a click.
    pressDragRelease (tab (1), 40.0f, juce::ModifierKeys::leftButtonModifier);
    EXPECT_FALSE (tab (1).isDragging());
    EXPECT_EQ (currentTitle(), "A");

    // No drag-and-drop container around this one.
    SvNavigationToolbar loose (services, stack);
    loose.setSize (900, 32);
    pressDragRelease (*loose.getTabBar().getTab (1), 40.0f, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (currentTitle(), "A");

    // A plain click on the same tab still shows its page, so the swallowed release left nothing
    // behind.
    pressDragRelease (*loose.getTabBar().getTab (1), 0.0f, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (currentTitle(), "Locked");
}

//==============================================================================
TEST_F (NavigationToolbarTest, TheCloseButtonClosesItsPageAndTheBarFollows)
{
    for (auto* name : {"A", "B", "C"})
        addPage (name);

    makeToolbar();
    // triggerClick posts the click as a message; settle() delivers it and then lets the bar
    // rebuild.
    tab (1).getCloseButton().triggerClick();
    settle();

    EXPECT_EQ (titles(), "A,C");
    ASSERT_EQ (bar().getNumTabs(), 2);
    EXPECT_EQ (tab (1).getLabel(), "C");
}

TEST_F (NavigationToolbarTest, CloseAllLeavesThePagesThatCannotBeClosed)
{
    addPage ("Launch", false);
    addPage ("A");
    addPage ("Library", false);
    addPage ("B");
    addPage ("C");
    makeToolbar();

    const auto menu = tab (3).createPopupMenu();
    juce::StringArray items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.add (it.getItem().text);

    EXPECT_EQ (items.joinIntoString ("|"), "Close all|Duplicate");

    // The handler gets the item id directly, so no menu opens. The tab asked belongs to B, which
    // is closed along with A and C.
    tab (3).popupMenuItemChosen (ViewStackTabBar::ViewStackTabButton::closeAllItemId);
    settle();

    EXPECT_EQ (titles(), "Launch,Library");
    EXPECT_EQ (bar().getNumTabs(), 2);
}

TEST_F (NavigationToolbarTest, DuplicateOpensACopyOfThePageAsANewCurrentPage)
{
    addPage ("Launch", false);
    addPage ("Search - kick");
    makeToolbar();

    tab (1).popupMenuItemChosen (ViewStackTabBar::ViewStackTabButton::duplicateItemId);
    settle();

    EXPECT_EQ (titles(), "Launch,Search - kick,Search - kick (copy)");
    EXPECT_EQ (currentTitle(), "Search - kick (copy)");
    ASSERT_EQ (bar().getNumTabs(), 3);
    EXPECT_TRUE (tab (2).isCurrent());

    // A dismissed menu does nothing.
    tab (1).popupMenuItemChosen (0);
    settle();
    EXPECT_EQ (stack.getNumLayers(), 3);
}

TEST_F (NavigationToolbarTest, ATabWhosePageHasGoneActsOnNothing)
{
    addPage ("A");
    addPage ("B");
    makeToolbar();

    // Closed without the bar having rebuilt yet: the old tab still stands.
    auto& stale = tab (1);
    // The reference stays usable until messages run, so every use of the stale tab comes before
    // settle().
    stack.removeLayer (stack.getLayer (1));

    EXPECT_EQ (stale.getPage(), nullptr);
    stale.duplicatePage();
    stale.getCloseButton().triggerClick();
    pressDragRelease (stale, 0.0f, juce::ModifierKeys::leftButtonModifier);
    settle();

    EXPECT_EQ (titles(), "A");
}

//==============================================================================
TEST_F (NavigationToolbarTest, TheMoreTabsMenuListsEveryPageAndShowsTheOneChosen)
{
    for (auto* name : {"A", "B", "C", "D"})
        addPage (name);

    stack.showLayerAt (2);
    makeToolbar();

    juce::StringArray items;

    const auto menu = toolbar->getMoreTabsButton().createMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Item ids are the page index plus one, which keeps 0 free for a dismissed menu.
        items.add (juce::String (item.itemID) + " " + item.text + (item.isTicked ? " ticked" : "") +
                   (item.isEnabled ? "" : " disabled"));
    }

    EXPECT_EQ (items.joinIntoString ("|"), "1 A|2 B|3 C ticked|4 D");
    EXPECT_EQ (toolbar->getMoreTabsButton().getTooltip(), "Show all tabs");

    const struct
    {
        int result;
        // The rows build on each other: 0 leaves C, and 9, beyond the four pages, leaves D from
        // the row before.
        const char* expected;
    } cases[] = {{0, "C"}, {2, "B"}, {4, "D"}, {9, "D"}, {1, "A"}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.result);
        toolbar->getMoreTabsButton().menuItemChosen (c.result);
        EXPECT_EQ (currentTitle(), c.expected);
    }
}

TEST_F (NavigationToolbarTest, ScrollsTheTabOfTheCurrentPageIntoView)
{
    for (int i = 0; i < 20; ++i)
        addPage ("Page " + juce::String (i));

    makeToolbar (400, 32);
    auto& viewport = toolbar->getViewport();
    // Even at the 40 pixel floor twenty tabs need over 800 pixels, so there is something to
    // scroll.
    ASSERT_GT (bar().getWidth(), viewport.getWidth());

    // Showing a page scrolls its tab into view through the stack's listener call.
    stack.showLayerAt (19);
    // A tab to the right of the view is brought in just far enough for its right edge to meet the
    // view's.
    EXPECT_EQ (viewport.getViewArea().getRight(), tab (19).getRight());

    toolbar->scrollToTab (10);
    // Tab 10 lies to the left of the view, so its left edge is aligned instead.
    EXPECT_EQ (viewport.getViewPositionX(), tab (10).getX());

    // A tab in view already leaves the view where it is.
    toolbar->scrollToTab (11);
    EXPECT_EQ (viewport.getViewPositionX(), tab (10).getX());

    // There is no tab 99, and the view goes back to the start.
    toolbar->scrollToTab (99);
    EXPECT_EQ (viewport.getViewPositionX(), 0);

    // No scroll bars show, yet the wheel scrolls the bar sideways.
    EXPECT_FALSE (viewport.getHorizontalScrollBar().isVisible());
    juce::MouseWheelDetails wheel{};
    // A vertical wheel movement; deltaX stays 0, so the viewport itself has to turn it into a
    // sideways one.
    wheel.deltaY = -1.0f;
    viewport.mouseWheelMove (makeTabMouseEvent (viewport, {10.0f, 10.0f}, {10.0f, 10.0f}, {}, false), wheel);
    EXPECT_GT (viewport.getViewPositionX(), 0);
}

TEST_F (NavigationToolbarTest, MessageSevenRebuildsTheTabsForAPageAddedLater)
{
    addPage ("A");
    makeToolbar (400, 32);
    EXPECT_EQ (bar().getNumTabs(), 1);

    // The pages go straight to the stack, each shown as it is added, so D ends up current.
    for (auto* name : {"B", "C", "D"})
        stack.addLayer (new TabPage (name), true);

    settle();
    ASSERT_EQ (bar().getNumTabs(), 4);
    EXPECT_TRUE (tab (3).isCurrent());
    EXPECT_FALSE (tab (0).isCurrent());
    // Four tabs want 520 pixels and have 371 - (3 * 4 + 24 + 1) = 334, so the rebuild must also
    // update the overflow button.
    EXPECT_TRUE (toolbar->getMoreTabsButton().isVisible());
}
} // namespace navtoolbartest
