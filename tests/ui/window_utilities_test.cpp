/*
 * Checks that bounds reaching outside an area are moved into it and keep their size. The first
 * test passes plain rectangles to constrainBoundsToArea() and compares the results with fixed
 * numbers. The second puts a real window through constrainToDisplay() and derives its expected
 * bounds from the primary display, as these differ between machines.
 */
#include <common/sv_test_support.h>
#include <ui/sv_window_utilities.h>

TEST (ConstrainToDisplay, MovesBoundsInsideTheAreaWithoutResizingThem)
{
    const juce::Rectangle<int> area (100, 50, 800, 600); // right 900, bottom 650

    const struct
    {
        const char* what;
        juce::Rectangle<int> bounds;
        // A 300 x 200 rectangle may stand from (100, 50) to (600, 450), the latter being 900 - 300
        // and 650 - 200. At a width of 1000 the right-hand limit would be -100, left of the area,
        // so the left edge at 100 has to win.
        juce::Point<int> expected;
    } cases[] = {
        {"inside", {200, 100, 300, 200}, {200, 100}},
        {"exactly filling", {100, 50, 800, 600}, {100, 50}},
        {"touching the right edge", {600, 100, 300, 200}, {600, 100}},
        {"over the right edge", {700, 100, 300, 200}, {600, 100}},
        {"over the bottom edge", {200, 500, 300, 200}, {200, 450}},
        {"over the right and bottom", {850, 600, 300, 200}, {600, 450}},
        {"before the left edge", {20, 100, 300, 200}, {100, 100}},
        {"above the top edge", {200, -40, 300, 200}, {200, 50}},
        {"far off to the left and top", {-5000, -5000, 300, 200}, {100, 50}},
        {"far off to the right", {5000, 5000, 300, 200}, {600, 450}},
        // Larger than the area: the left and top edges win, the rest hangs over.
        {"wider than the area", {300, 100, 1000, 200}, {100, 100}},
        {"taller than the area", {200, 10, 300, 900}, {200, 50}},
        {"larger, far off to the right", {4000, 3000, 1000, 900}, {100, 50}},
        {"larger, before the left edge", {-300, -300, 1000, 900}, {100, 50}},
        {"empty, outside", {1000, 700, 0, 0}, {900, 650}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto moved = constrainBoundsToArea (c.bounds, area);
        EXPECT_EQ (moved.getPosition(), c.expected);
        EXPECT_EQ (moved.getWidth(), c.bounds.getWidth());
        EXPECT_EQ (moved.getHeight(), c.bounds.getHeight());
    }
}

TEST (ConstrainToDisplay, MovesAWindowIntoTheUserAreaOfItsDisplay)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // Without a display the pointer is null, and the test has to stop before reading the area from
    // it.
    ASSERT_NE (display, nullptr);
    const auto userArea = display->userArea;

    // The false keeps the window off the desktop, so no native window exists whose bounds the
    // system could adjust.
    juce::TopLevelWindow window ("constrained", false);

    // The first window starts 50 pixels before the right edge and is 200 wide, so 150 hang over
    // and it moves left by 150.
    const struct
    {
        const char* what;
        juce::Rectangle<int> bounds;
        juce::Rectangle<int> expected;
    } cases[] = {
        {"hanging off the bottom right",
         {userArea.getRight() - 50, userArea.getBottom() - 30, 200, 100},
         {userArea.getRight() - 200, userArea.getBottom() - 100, 200, 100}},
        {"hanging off the top left",
         {userArea.getX() - 80, userArea.getY() - 10, 200, 100},
         {userArea.getX(), userArea.getY(), 200, 100}},
        {"inside",
         {userArea.getX() + 10, userArea.getY() + 20, 200, 100},
         {userArea.getX() + 10, userArea.getY() + 20, 200, 100}},
        {"larger than the display",
         {userArea.getX() + 30, userArea.getY() + 40, userArea.getWidth() + 100, userArea.getHeight() + 60},
         {userArea.getX(), userArea.getY(), userArea.getWidth() + 100, userArea.getHeight() + 60}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Sets the full bounds for each case, so no case depends on where the one before left the
        // window.
        window.setBounds (c.bounds);
        constrainToDisplay (window);
        EXPECT_EQ (window.getBounds(), c.expected);
    }
}
