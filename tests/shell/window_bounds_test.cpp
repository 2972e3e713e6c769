/*
 * Pins down the window geometry arithmetic in WindowBounds with plain integer rectangles, so no
 * real window or monitor takes part. The calls follow a window's life: a default size, stored text
 * read back, the choice between stored bounds and a fallback, the fit into the user area, and
 * snapping at a screen edge. Screens are passed in as arguments, and several of them start away
 * from 0, 0, which shows up arithmetic that forgets the origin of the area.
 */
#include <common/sv_test_support.h>
#include <shell/sv_window_bounds.h>

using juce::Rectangle;

TEST (WindowBounds, TheDefaultIsNinetyFivePercentOfThePrimaryWorkAreaCentred)
{
    // 95 % of 1920 x 1040 is 1824 x 988, and half of what remains, 96 and 52, gives the margins 48
    // and 26.
    EXPECT_EQ (WindowBounds::getDefault ({0, 0, 1920, 1040}), Rectangle<int> (48, 26, 1824, 988));
    // 95 % of 994 is 944.3 and becomes 944. The margins 32 and 25 are added to the area's own
    // origin: 1920 + 32 = 1952 and 30 + 25 = 55.
    EXPECT_EQ (WindowBounds::getDefault ({1920, 30, 1280, 994}), Rectangle<int> (1952, 55, 1216, 944));
}

TEST (WindowBounds, StoredTextsAreReadLeniently)
{
    struct Case
    {
        const char* text;
        Rectangle<int> expected;
    };

    // Spaces, commas, semicolons and tabs all separate numbers. Numbers that are absent read as 0,
    // so text without any gives the empty rectangle instead of an error.
    const Case cases[] = {
        {"10 20 800 600", {10, 20, 800, 600}},
        {"10,20;800\t600", {10, 20, 800, 600}},
        {"-1200 5 800 600", {-1200, 5, 800, 600}},
        {"10 20", {10, 20, 0, 0}},
        {"", {}},
        {"wide and tall", {}},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (WindowBounds::parse (c.text), c.expected);
    }
}

TEST (WindowBounds, SavedBoundsAreUsedOnlyWhenOnAScreenAndLargeEnough)
{
    // The top left corner of the saved bounds decides, tested against each screen less 30 pixels
    // at its right and bottom. The first screen thus takes x up to 1889 and y up to 1009, the
    // second x up to 3169. Overlap does not count: the window at -500 would still show 300 pixels,
    // yet the fallback is used.
    const juce::Array<Rectangle<int>> screens{Rectangle<int> (0, 0, 1920, 1040),
                                              Rectangle<int> (1920, 0, 1280, 1024)};
    const Rectangle<int> fallback (48, 26, 1824, 988);

    struct Case
    {
        const char* name;
        Rectangle<int> saved;
        bool used;
    };

    const Case cases[] = {
        {"on the first screen", {100, 100, 800, 600}, true},
        {"on the second screen", {2000, 100, 800, 600}, true},
        {"in the last 30 pixels at the right of every screen", {3171, 100, 800, 600}, false},
        {"in the last 30 pixels at the bottom", {100, 1011, 800, 600}, false},
        {"just inside the trimmed area", {1889, 1009, 800, 600}, true},
        {"off every screen", {-500, 100, 800, 600}, false},
        {"200 wide is too narrow", {100, 100, 200, 800}, false},
        {"201 by 201 is enough", {100, 100, 201, 201}, true},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (WindowBounds::chooseStartBounds (c.saved, fallback, screens), c.used ? c.saved : fallback);
    }
}

TEST (WindowBounds, AWindowIsMovedAndIfNeedBeShrunkIntoTheUserArea)
{
    const Rectangle<int> area (0, 0, 1600, 1000);

    struct Case
    {
        const char* name;
        Rectangle<int> window, expected;
    };

    // The default content of 1520 x 950 at (40, 25), with a title bar of 26 and a border of 2, 2,
    // 4 and 2, makes a window whose lower edge would end 7 pixels below the screen.
    const Case cases[] = {
        {"inside stays where it is", {40, 25, 1000, 800}, {40, 25, 1000, 800}},
        {"the default window moves up", {40, 25, 1524, 982}, {40, 18, 1524, 982}},
        {"off the right edge moves left", {900, 100, 800, 600}, {800, 100, 800, 600}},
        {"above and left of the area moves in", {-50, -20, 800, 600}, {0, 0, 800, 600}},
        {"taller than the area shrinks to its height", {100, 50, 800, 1200}, {100, 0, 800, 1000}},
        {"larger in both directions fills the area", {10, 10, 1700, 1100}, {0, 0, 1600, 1000}},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (WindowBounds::fitIntoUserArea (c.window, area), c.expected);
    }

    // The limits are the area's edges, not 0: x 1900 lies left of 1920 and moves there, while y 60
    // already fits and stays.
    EXPECT_EQ (WindowBounds::fitIntoUserArea ({1900, 60, 800, 600}, {1920, 30, 1280, 994}),
               Rectangle<int> (1920, 60, 800, 600));
    // An empty area leaves the window alone; fitting it literally would shrink the window to
    // nothing.
    EXPECT_EQ (WindowBounds::fitIntoUserArea ({40, 25, 1524, 982}, {}), Rectangle<int> (40, 25, 1524, 982));
}

TEST (WindowBounds, WindowsSnapToTheOuterTwoPercentOfAScreen)
{
    const juce::Array<Rectangle<int>> screens{Rectangle<int> (0, 0, 1000, 800),
                                              Rectangle<int> (1000, 0, 2000, 1000)};

    struct Case
    {
        juce::Point<int> mouse;
        WindowBounds::SnapSide side;
        int display;
    };

    using Side = WindowBounds::SnapSide;
    // On the first screen the left zone is 2 % of 1000, so x 0 to 19. The right zone is 2 % of the
    // remaining 980, cut to 19 pixels from 981, and growing it makes 980 to 1000. On the second
    // screen 39 pixels from 2961 grow to 2960 to 3000.
    const Case cases[] = {
        {{0, 400}, Side::left, 0},
        {{19, 400}, Side::left, 0},
        {{20, 400}, Side::none, -1},
        {{500, 400}, Side::none, -1},
        {{979, 400}, Side::none, -1}, // the right zone is 2 % of the rest (19
                                      // pixels),
        {{980, 400}, Side::right, 0}, // grown by a pixel on every side
        {{999, -1}, Side::right, 0},  // one pixel beyond the area still counts
        {{1000, 400}, Side::left, 1}, // the later screen's left zone wins
        {{2960, 500}, Side::right, 1},
        {{3000, 500}, Side::right, 1},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.mouse.toString());
        // Neither a screen index nor the -1 for no screen, so the check below proves that the call
        // writes the display even when nothing snaps.
        int display = -2;
        EXPECT_EQ (WindowBounds::getSnapSide (c.mouse, screens, display), c.side);
        EXPECT_EQ (display, c.display);
    }
}

TEST (WindowBounds, SnappedWindowsAreFullHeightAndAtLeastTheMinimumWide)
{
    // The first argument is a percentage of the second and 370 is the least width: 25 % of 1920 is
    // 480, but 10 % is 192 and is raised to 370.
    EXPECT_EQ (WindowBounds::getSnapWidth (0, 1920), 370);
    EXPECT_EQ (WindowBounds::getSnapWidth (25, 1920), 480);
    EXPECT_EQ (WindowBounds::getSnapWidth (10, 1920), 370);

    const Rectangle<int> area (1920, 30, 1280, 994);
    EXPECT_EQ (WindowBounds::getSnappedBounds (WindowBounds::SnapSide::left, area, 370),
               Rectangle<int> (1920, 30, 370, 994));
    // The right edge is kept: 1920 + 1280 - 370 = 2830.
    EXPECT_EQ (WindowBounds::getSnappedBounds (WindowBounds::SnapSide::right, area, 370),
               Rectangle<int> (2830, 30, 370, 994));
}
