/*
 * Checks what SvLookAndFeel paints, by running its drawing methods on small images and testing the
 * ink bounds, single pixels or a reference picture made with plain JUCE calls. Most tests share a
 * fixture that makes the look and feel JUCE's default, so that components and fonts created in a
 * test resolve through it. The tests that need the tick icon run their check in a child process,
 * because the icon registry is shared by the whole program and is filled once. Such a check hands
 * back a text, and a picture it makes travels through a file on disk. The last test puts a page of
 * real controls with an open menu on the desktop and saves it as a PNG.
 */
#include "colour_table_guard.h"
#include "image_checks.h"

#include <common/sv_test_support.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>
#include <ui/sv_fonts.h>
#include <ui/sv_icon_glyphs.h>
#include <ui/sv_look_and_feel.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <functional>

// The drawing operations are called directly on transparent images, so that every pixel a
// test looks at is what the operation drew and nothing else.

namespace lafdrawing
{
using imagecheck::coloursAreClose;
using imagecheck::getInkBounds;
using imagecheck::imagesAreEqual;

// The callback gets a new graphics context in its default state, so it has to set its own font and
// colour. The returned juce::Image shares its pixels by reference count, so handing it back copies
// no pixel data.
juce::Image drawInto (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    auto image = imagecheck::makeClearImage (width, height);
    juce::Graphics g (image);
    paint (g);
    return image;
}

/** The pixel with the most coverage. */
juce::Colour strongestPixel (const juce::Image& image)
{
    // Starts as transparent black, which is also the result for a blank image. The comparison is
    // strict, so among equally strong pixels the first one in reading order wins.
    juce::Colour result;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > result.getAlpha())
                result = image.getPixelAt (x, y);

    return result;
}

int maxAlpha (const juce::Image& image)
{
    // For text or a filled shape this recovers the alpha it was painted with, because pixels well
    // inside a stroke are fully covered. A blank image gives 0.
    int result = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            result = juce::jmax (result, (int)image.getPixelAt (x, y).getAlpha());

    return result;
}

/** Whether some fully covered pixel inside the area has the colour (text is checked by its
    solid pixels rather than by its glyph shapes).
*/
bool hasSolidPixelOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                      int tolerance = 3)
{
    // Clipping first lets callers pass an area that reaches past the image. If nothing is left of
    // it the loops do not run and the answer is false.
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (coloursAreClose (image.getPixelAt (x, y), colour, tolerance))
                return true;

    return false;
}

::testing::AssertionResult pixelNear (const juce::Image& image, int x, int y, juce::Colour expected,
                                      int tolerance = 2)
{
    // Returns an assertion result and not a bool, so that a failed EXPECT_TRUE prints the position
    // and both colours. A tolerance of 0 suits flat fills; blended colours need a little room for
    // rounding.
    const auto actual = image.getPixelAt (x, y);

    if (coloursAreClose (actual, expected, tolerance))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true) << ", expected "
           << expected.toDisplayString (true);
}

/** The embedded face that stands for the default sans-serif font, at a height. */
juce::Font defaultSansAt (float height, bool bold = false)
{
    // The holder is shared by whoever has such a pointer at the time. The font keeps its own
    // counted reference to the typeface, so it stays usable after this local pointer is gone.
    juce::SharedResourcePointer<ArialFontHolder> arial;
    return juce::Font (arial->getTypeface (bold)).withHeight (height);
}

/** A 16-pixel square in the light grey of command icons. */
std::unique_ptr<juce::Drawable> makeGreyIcon()
{
    // The shade matters: the highlight test expects exactly this grey to be swapped for another
    // colour, so changing it here would change what that test covers.
    auto icon = std::make_unique<juce::DrawablePath>();
    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 16.0f, 16.0f);
    icon->setPath (square);
    icon->setFill (juce::Colour (0xffd3d3d3));
    return icon;
}

/** What a menu item shows, drawn into a 200 x 24 item area at the origin. */
struct MenuItem
{
    // Cases fill this by position, so the order of the fields counts: {"Save", "Ctrl+S", true,
    // true} is text, shortcut, active, highlighted. The two pointers are borrowed and must outlive
    // the drawing call; null means that the item has no icon or no colour of its own.
    juce::String text, shortcut;
    bool active = true, highlighted = false, ticked = false, subMenu = false;
    const juce::Drawable* icon = nullptr;
    const juce::Colour* colour = nullptr;
};

// The menu areas below hold for the default 200 x 24 size, so a test that passes another size has
// to work out its own.
juce::Image drawMenuItem (SvLookAndFeel& lookAndFeel, const MenuItem& item, int width = 200, int height = 24)
{
    return drawInto (width, height,
                     [&] (juce::Graphics& g)
                     {
                         // The first false says that this is not a separator.
                         lookAndFeel.drawPopupMenuItem (g, {0, 0, width, height}, false, item.active,
                                                        item.highlighted, item.ticked, item.subMenu,
                                                        item.text, item.shortcut, item.icon, item.colour);
                     });
}

// For a 200 x 24 item: the working area loses 3 pixels left and right and 1 at top and bottom,
// the icon column is 22 * 5 / 4 = 27 wide, the icon area is inset by 3 and the tick by 2 more,
// and the text keeps 3 pixels from the right end.
const juce::Rectangle<int> menuIconArea (6, 4, 21, 16);
// The icon column runs from x 3 to 30. Inset by 3 it gives the icon area, x 6, y 4, 21 x 16; 2
// more on each side give 8, 6 and 17 x 12 here.
const juce::Rectangle<int> menuTickArea (8, 6, 17, 12);
// The text starts where the icon column ends, at 3 + 27 = 30, and stops at 197 - 3 = 194, which
// makes it 164 wide.
const juce::Rectangle<int> menuTextArea (30, 1, 164, 22);

//==============================================================================
class LookAndFeelDrawingTest : public ::testing::Test
{
protected:
    // Components without a look and feel of their own use the default one, and JUCE asks it for
    // typefaces. The cache is emptied so that no typeface found through an earlier look and feel
    // is used again.
    LookAndFeelDrawingTest()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        juce::Typeface::clearTypefaceCache();
    }

    // The body runs before the members are destroyed, so JUCE lets go of lookAndFeel while it
    // still exists. Emptying the cache keeps its typefaces from reaching the next test.
    ~LookAndFeelDrawingTest() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    // Declared ahead of lookAndFeel, so it is built before it and destroyed after it. Keep this
    // order.
    svtest::ColourTableGuard colourGuard;
    SvLookAndFeel lookAndFeel;
};

/**
    Runs the check in a fresh copy of this test program whose asset folder holds the shipped
    tick icon before the shared icon registry is made, so that the registry draws it (the run's
    own registry is made from an empty folder by whichever test asks first). The check returns
    an empty text on success, else what went wrong.
*/
void runWithShippedTick (const std::function<juce::String()>& check)
{
    // In this style gtest starts the test program again and runs just the calling test in it, up
    // to the statement below. Code that stands before the call in a test therefore runs in both
    // processes.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // The block runs in the child alone, so nothing it changes in memory reaches the parent; the
    // exit code carries the result and stderr the reason. The icon file has to be in place before
    // getInstance() is called. A failed copy needs no check of its own, since it shows up as a
    // missing drawable. std::_Exit ends the process without running destructors or exit handlers,
    // so the clean-up has to happen before it.
    EXPECT_EXIT (
        {
            const juce::File assets (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_ASSETS_DIR", {}));
            const auto tick = assets.getChildFile ("icons_v5").getChildFile ("tick.svg");
            tick.getParentDirectory().createDirectory();
            svtest::getRepositoryAssetsFolder()
                .getChildFile ("icons_v5")
                .getChildFile ("tick.svg")
                .copyFileTo (tick);

            auto* icons = SvCustomIcons::getInstance();
            juce::String problem;

            if (icons == nullptr || icons->getDrawable (-927) == nullptr)
                problem = "the tick icon did not load";
            else
                problem = check();

            if (problem.isNotEmpty())
                std::fprintf (stderr, "%s\n", problem.toRawUTF8());

            // The copy's temporary folder, which its own exit would have removed.
            assets.getParentDirectory().deleteRecursively();
            std::_Exit (problem.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}
} // namespace lafdrawing

using namespace lafdrawing;

//==============================================================================
TEST_F (LookAndFeelDrawingTest, PopupMenuWindowHasRoundedCornersOverATransparentWindow)
{
    // The border size is a plain number that the menu snapshot at the end of these tests also
    // relies on: a pixel 4 from the left edge lies inside it.
    EXPECT_EQ (lookAndFeel.getPopupMenuBorderSize(), 10);

    juce::Component window;
    // A new component is not opaque, so without this line the check below would pass even if
    // preparePopupMenuWindow did nothing.
    window.setOpaque (true);
    lookAndFeel.preparePopupMenuWindow (window);
    EXPECT_FALSE (window.isOpaque());

    const auto image =
        drawInto (120, 80, [&] (juce::Graphics& g) { lookAndFeel.drawPopupMenuBackground (g, 120, 80); });
    EXPECT_TRUE (pixelNear (image, 60, 40, SvColours::menuBg, 0));
    // The top row is filled in the middle and clear at the corners, which tells rounded corners
    // from a margin around the whole background.
    EXPECT_TRUE (pixelNear (image, 60, 0, SvColours::menuBg, 0));
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (119, 79).getAlpha(), 0);

    // The menu bar draws no background; its font follows its height.
    juce::MenuBarComponent bar;
    bar.setSize (300, 26);
    EXPECT_TRUE (imagecheck::isBlank (drawInto (
        300, 26, [&] (juce::Graphics& g) { lookAndFeel.drawMenuBarBackground (g, 300, 26, true, bar); })));
    // Half the bar's height is expected: 26 gives 13.
    const auto barFont = lookAndFeel.getMenuBarFont (bar, 0, "File");
    EXPECT_FLOAT_EQ (barFont.getHeight(), 13.0f);
    EXPECT_FALSE (barFont.isBold());
}

TEST_F (LookAndFeelDrawingTest, IdealMenuItemSizesFollowTheStandardHeight)
{
    // Rounds up as a width in whole pixels must, or the last letter would not fit. It measures
    // with the same embedded face that the menu uses.
    const auto widthAt = [] (float height, const char* text)
    { return (int)std::ceil (defaultSansAt (height).getStringWidthFloat (text)); };

    // Without a standard height an item is 17 * 1.3 = 22.1, so 22 high, and half of that, 11, is
    // added to the text width. Height 30 adds 15 and keeps the 17-pixel font. Height 20 adds 10
    // and lowers the font to 20 / 1.3, about 15.4. Separators are half the standard height in
    // whole numbers, so 24 and 25 both give 12, or 10 when there is none.
    const struct
    {
        const char* what;
        const char* text;
        bool separator;
        int standardHeight, width, height;
    } cases[] = {
        {"separator, no standard height", "", true, 0, 50, 10},
        {"separator, standard height 24", "", true, 24, 50, 12},
        {"separator, standard height 25", "", true, 25, 50, 12},
        {"item, no standard height: 17 * 1.3 rounded", "Open Session", false, 0,
         widthAt (17.0f, "Open Session") + 11, 22},
        {"item, tall standard height keeps the font", "Open Session", false, 30,
         widthAt (17.0f, "Open Session") + 15, 30},
        {"item, low standard height lowers the font", "Open Session", false, 20,
         widthAt (20.0f / 1.3f, "Open Session") + 10, 20},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both start at an impossible value, so that a call which leaves an output untouched fails
        // the comparison.
        int width = -1, height = -1;
        lookAndFeel.getIdealPopupMenuItemSize (c.text, c.separator, c.standardHeight, width, height);
        EXPECT_EQ (width, c.width);
        EXPECT_EQ (height, c.height);
    }
}

TEST_F (LookAndFeelDrawingTest, MenuSeparatorIsAFaintLineInsetByTwo)
{
    const auto line =
        drawInto (200, 11,
                  [&] (juce::Graphics& g)
                  {
                      // Highlight, tick, submenu, text and shortcut are all passed along with the
                      // separator flag. The single line expected below shows that the flag
                      // overrides them.
                      lookAndFeel.drawPopupMenuItem (g, {0, 0, 200, 11}, true, true, true, true, true,
                                                     "ignored", "Ctrl+S", nullptr, nullptr);
                  });

    // 200 - 2 * 2 = 196 wide, on row 5, the middle one of 11.
    EXPECT_EQ (getInkBounds (line), juce::Rectangle<int> (2, 5, 196, 1));
    EXPECT_TRUE (pixelNear (line, 100, 5, SvColours::menuFg.withAlpha (0.2f), 3));

    // An area 4 pixels wide or less leaves no room for the line.
    for (int width : {4, 3})
    {
        // Insetting by 2 on both sides leaves 4 - 4 = 0 and 3 - 4 = -1 pixels. The image is wider
        // than the item, so a line drawn backwards or past the end would show as well.
        const auto narrow =
            drawInto (10, 10,
                      [&] (juce::Graphics& g)
                      {
                          lookAndFeel.drawPopupMenuItem (g, {0, 0, width, 10}, true, true, false, false,
                                                         false, {}, {}, nullptr, nullptr);
                      });
        EXPECT_TRUE (imagecheck::isBlank (narrow)) << width;
    }
}

TEST_F (LookAndFeelDrawingTest, MenuItemTextHighlightAndShortcutSitWhereTheyShould)
{
    // Paints the wanted item with plain JUCE calls, so that comparing whole images covers font,
    // position, colour and anti-aliasing in one go. The steps keep the order background, text,
    // shortcut, since later ones are blended over earlier ones.
    const auto drawExpected = [] (juce::Colour textColour, juce::Colour highlight, const juce::String& text,
                                  const juce::String& shortcut)
    {
        return drawInto (
            200, 24,
            [&] (juce::Graphics& g)
            {
                // Transparent black stands for an item that is not highlighted.
                if (!highlight.isTransparent())
                {
                    g.setColour (highlight);
                    // The item less 3 pixels left and right and 1 at top and bottom: 200 - 6 = 194
                    // by 24 - 2 = 22.
                    g.fillRect (3, 1, 194, 22);
                }

                g.setColour (textColour);
                // An item 24 high shows its text at 15 pixels, although the ideal size is worked
                // out with a 17-pixel font.
                g.setFont (defaultSansAt (15.0f));
                g.drawFittedText (text, menuTextArea, juce::Justification::centredLeft, 1);

                if (shortcut.isNotEmpty())
                {
                    // Asking for the system typeface directly goes past the default look and feel,
                    // which would supply the embedded face for the same default font.
                    g.setFont (
                        juce::Font (juce::Font::getDefaultTypefaceForFont (juce::Font())).withHeight (14.0f));
                    // The shortcut takes the item's text colour at 70 %, so it follows the
                    // highlight too.
                    g.setColour (textColour.withAlpha (0.7f));
                    g.drawText (shortcut, menuTextArea, juce::Justification::centredRight, true);
                }
            });
    };

    using namespace SvColours;
    const auto none = juce::Colours::transparentBlack;

    // The expected images are painted while this table is being built, so the fixture's look and
    // feel must already be the default at that point, which its constructor sees to.
    const struct
    {
        const char* what;
        MenuItem item;
        juce::Image expected;
    } cases[] = {
        {"plain", {"Open Session"}, drawExpected (menuFg, none, "Open Session", {})},
        {"highlighted",
         {"Open Session", {}, true, true},
         drawExpected (menuSelectedFg, menuSelectedBg, "Open Session", {})},
        {"shortcut in the system font", {"Save", "Ctrl+S"}, drawExpected (menuFg, none, "Save", "Ctrl+S")},
        {"highlighted shortcut",
         {"Save", "Ctrl+S", true, true},
         drawExpected (menuSelectedFg, menuSelectedBg, "Save", "Ctrl+S")},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_TRUE (imagesAreEqual (drawMenuItem (lookAndFeel, c.item), c.expected));
    }
}

TEST_F (LookAndFeelDrawingTest, InactiveItemsAreDimmedOnlyWithoutAColourOfTheirOwn)
{
    const auto red = juce::Colour (0xffd02020);

    // An alpha of 70 to 80 out of 255 is a strength of about 0.3. The range leaves room for
    // rounding without fixing the exact factor.
    const struct
    {
        const char* what;
        bool active;
        const juce::Colour* colour;
        int minAlpha, maxAlpha;
    } cases[] = {
        {"active", true, nullptr, 255, 255},
        {"inactive", false, nullptr, 70, 80},
        {"inactive with its own colour", false, &red, 255, 255},
        {"active with its own colour", true, &red, 255, 255},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Wide capitals have strokes thick enough to hold fully covered pixels. With thin letters
        // the strongest pixel could stay below the alpha of the text colour and look dimmed.
        MenuItem item{"MMMM WWWW"};
        item.active = c.active;
        item.colour = c.colour;
        const auto image = drawMenuItem (lookAndFeel, item);

        const auto alpha = maxAlpha (image);
        EXPECT_GE (alpha, c.minAlpha);
        EXPECT_LE (alpha, c.maxAlpha);

        const auto expectedColour = c.colour != nullptr ? *c.colour : SvColours::menuFg;
        // The alpha just measured goes into the expected colour, so this checks the hue alone; the
        // strength was checked above.
        EXPECT_TRUE (hasSolidPixelOf (image, menuTextArea, expectedColour.withAlpha ((juce::uint8)alpha), 6));
    }
}

TEST_F (LookAndFeelDrawingTest, MenuIconsDrawUndimmedAndSwapTheirGreyOnTheHighlight)
{
    const auto icon = makeGreyIcon();

    // The second case guards a difference between text and icon: an inactive item dims its text,
    // yet its icon has to keep the original colour.
    const struct
    {
        const char* what;
        bool highlighted, active;
        juce::Colour expected;
    } cases[] = {
        {"plain", false, true, juce::Colour (0xffd3d3d3)},
        {"inactive: the icon keeps full strength", false, false, juce::Colour (0xffd3d3d3)},
        {"highlighted: grey becomes the menu background", true, true, SvColours::menuBg},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Has no text, so the samples below can meet nothing but the icon and the background.
        MenuItem item;
        item.icon = icon.get();
        item.highlighted = c.highlighted;
        item.active = c.active;
        const auto image = drawMenuItem (lookAndFeel, item);

        // Only reduced, never enlarged: 16 x 16 centred in the 21 x 16 icon area.
        EXPECT_TRUE (pixelNear (image, 16, 12, c.expected, 1));
        // Centred, the icon spans x 6 + (21 - 16) / 2 = 8.5 to 24.5 and y 4 to 20. Columns 9 and
        // 23 are the outermost ones that it covers fully, and rows 4 and 19 are its first and
        // last.
        EXPECT_TRUE (pixelNear (image, 9, 4, c.expected, 1));
        EXPECT_TRUE (pixelNear (image, 23, 19, c.expected, 1));
        // Row 21 lies just below the icon. An icon enlarged to fill more of the item would reach
        // it.
        EXPECT_FALSE (pixelNear (image, 16, 21, c.expected, 1));
    }

    // The drawable handed in is not changed by the highlight.
    EXPECT_EQ (dynamic_cast<juce::DrawablePath*> (icon.get())->getFill().colour, juce::Colour (0xffd3d3d3));
}

TEST_F (LookAndFeelDrawingTest, SubMenuArrowPointsRightAtTheEndOfTheItem)
{
    MenuItem item;
    // Without text or shortcut the arrow is the only ink, so its bounds can be read straight from
    // the image.
    item.subMenu = true;
    const auto image = drawMenuItem (lookAndFeel, item);

    // 0.6 of the 17-pixel menu font's ascent, whole pixels taken from the right of the area.
    const auto arrowH = 0.6f * defaultSansAt (17.0f).getAscent();
    // 197 is the right end of the working area, 200 - 3. The cast drops the fraction, so a height
    // of 9.7 would put the arrow at x 188 and not at 187.3.
    const auto x = 197 - (int)arrowH;
    const auto ink = getInkBounds (image);

    EXPECT_EQ (ink.getX(), x);
    // The arrow is 0.6 of its height wide and is centred on y 12, half of the 24-pixel item. One
    // pixel of slack allows for partly covered edges.
    EXPECT_NEAR ((float)ink.getRight(), (float)x + arrowH * 0.6f, 1.0f);
    EXPECT_NEAR ((float)ink.getY(), 12.0f - arrowH * 0.5f, 1.0f);
    EXPECT_NEAR ((float)ink.getBottom(), 12.0f + arrowH * 0.5f, 1.0f);

    // The point is at the right: the left column is the triangle's full height.
    int leftColumn = 0, rightColumn = 0;

    // Counts the pixels more than half covered in the first and the last inked column. A triangle
    // pointing left would give the larger count on the right.
    for (int y = 0; y < 24; ++y)
    {
        leftColumn += image.getPixelAt (ink.getX(), y).getAlpha() > 128 ? 1 : 0;
        rightColumn += image.getPixelAt (ink.getRight() - 1, y).getAlpha() > 128 ? 1 : 0;
    }

    EXPECT_GT (leftColumn, rightColumn);
}

TEST (LookAndFeelDrawing, TickedItemsShowTheRegistryTickOnlyWithoutAnIcon)
{
    // The check runs in the child process, where a failed EXPECT would not reach the parent's
    // result. It returns a text for the first thing that is wrong, and the exit code is made from
    // that.
    runWithShippedTick (
        []() -> juce::String
        {
            // The child builds its own guard and look and feel here, in the same order as the
            // fixture does.
            svtest::ColourTableGuard colourGuard;
            SvLookAndFeel lookAndFeel;
            const auto icon = makeGreyIcon();

            MenuItem ticked;
            ticked.ticked = true;
            // The item has no text, so whatever ink there is comes from the tick.
            const auto tickImage = drawMenuItem (lookAndFeel, ticked);
            const auto ink = getInkBounds (tickImage);

            if (ink.isEmpty() || !menuTickArea.contains (ink))
                return "the tick is not inside the tick area: " + ink.toString();

            // A thin tick may have no fully covered pixel, so alpha is forced to 255 and just the
            // colour is compared. The tolerance takes up the rounding that images with
            // premultiplied alpha bring to translucent pixels.
            if (!coloursAreClose (strongestPixel (tickImage).withAlpha ((juce::uint8)255), SvColours::menuFg,
                                  4))
                return "the tick is not in the text colour";

            // Inactive items are dimmed, but the tick is an icon, drawn at full strength.
            ticked.active = false;

            if (!imagesAreEqual (drawMenuItem (lookAndFeel, ticked), tickImage))
                return "an inactive tick differs";

            // Active again, so that from here on the two highlighted items differ in the tick
            // alone.
            ticked.active = true;
            ticked.highlighted = true;
            MenuItem highlighted;
            highlighted.highlighted = true;
            const auto withTick = drawMenuItem (lookAndFeel, ticked);
            const auto without = drawMenuItem (lookAndFeel, highlighted);

            // Finds the darkest pixel in the tick area, starting from the highlight colour. If no
            // tick is drawn it returns that colour unchanged, and the brightness limit below then
            // reports a failure.
            const auto darkest = [&]
            {
                auto result = SvColours::menuSelectedBg;

                for (int y = menuTickArea.getY(); y < menuTickArea.getBottom(); ++y)
                    for (int x = menuTickArea.getX(); x < menuTickArea.getRight(); ++x)
                        if (withTick.getPixelAt (x, y).getPerceivedBrightness() <
                            result.getPerceivedBrightness())
                            result = withTick.getPixelAt (x, y);

                return result;
            }();

            // menuSelectedFg is darker than the highlight: the tick's strongest pixel is most of
            // the way from the highlight to it.
            if (darkest.getPerceivedBrightness() > SvColours::menuSelectedBg.getPerceivedBrightness() * 0.6f)
                return "a highlighted tick is not in the highlighted text colour";

            // Both images have the same highlight under the tick, so outside the tick area they
            // can be compared exactly, pixel by pixel.
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 200; ++x)
                    if (!menuTickArea.contains (x, y) &&
                        withTick.getPixelAt (x, y) != without.getPixelAt (x, y))
                        return "the tick drew outside its area";

            // With an icon, the icon alone shows.
            MenuItem withIcon, tickedWithIcon;
            // Both items borrow the same drawable, which leaves the ticked flag as the sole
            // difference between them.
            withIcon.icon = tickedWithIcon.icon = icon.get();
            tickedWithIcon.ticked = true;

            if (!imagesAreEqual (drawMenuItem (lookAndFeel, tickedWithIcon),
                                 drawMenuItem (lookAndFeel, withIcon)))
                return "a ticked item with an icon shows the tick";

            return {};
        });
}

//==============================================================================
TEST_F (LookAndFeelDrawingTest, ScrollBarsDrawTheirThumbOnly)
{
    const auto thumb = SvColours::scrollbarFg;
    // Under the mouse or pressed, the thumb's alpha doubles and stops at 255: 60 would become 120,
    // while 200 would become 255. Without the limit the cast to 8 bits would wrap round to a
    // fainter colour.
    const auto brighter = thumb.withAlpha ((juce::uint8)juce::jmin (255, thumb.getAlpha() * 2));

    // A quarter of the bar's thickness is taken off on all sides. A bar 12 wide with a thumb from
    // 20, 40 long, gives 3 off each side: x 3, y 23, 6 x 34. A bar 16 high with a thumb from 10,
    // 50 long, gives 4: x 14, y 4, 42 x 8.
    const struct
    {
        const char* what;
        bool vertical;
        int w, h, start, size;
        bool over, down;
        juce::Rectangle<int> thumbBounds;
        juce::Colour colour;
    } cases[] = {
        {"vertical", true, 12, 100, 20, 40, false, false, {3, 23, 6, 34}, thumb},
        {"vertical, mouse over", true, 12, 100, 20, 40, true, false, {3, 23, 6, 34}, brighter},
        {"horizontal, mouse down", false, 100, 16, 10, 50, false, true, {14, 4, 42, 8}, brighter},
        {"horizontal", false, 100, 16, 10, 50, false, false, {14, 4, 42, 8}, thumb},
        {"no thumb", true, 12, 100, 20, 0, true, true, {}, thumb},
        {"negative thumb size", true, 12, 100, 20, -5, false, false, {}, thumb},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ScrollBar bar (c.vertical);
        bar.setSize (c.w, c.h);

        const auto image = drawInto (c.w, c.h,
                                     [&] (juce::Graphics& g) {
                                         lookAndFeel.drawScrollbar (g, bar, 0, 0, c.w, c.h, c.vertical,
                                                                    c.start, c.size, c.over, c.down);
                                     });

        // No thumb means no ink at all, so this also shows that the bar's track stays unpainted.
        EXPECT_EQ (getInkBounds (image), c.thumbBounds);

        // With an empty thumb there is no centre to sample.
        if (!c.thumbBounds.isEmpty())
        {
            const auto centre = c.thumbBounds.getCentre();
            EXPECT_TRUE (pixelNear (image, centre.x, centre.y, c.colour, 1));

            // Rounded ends: the thumb's corner pixel is only partly covered.
            EXPECT_LT (image.getPixelAt (c.thumbBounds.getX(), c.thumbBounds.getY()).getAlpha(),
                       c.colour.getAlpha());
        }
    }

    // The thumb colour comes from the bar's parents when the bar has none.
    juce::Component parent;
    juce::ScrollBar bar (true);
    // The bar is added without being made visible. That is enough, because the colour lookup goes
    // by parentage and not by what is on screen.
    parent.addChildComponent (bar);
    parent.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff20c040));
    const auto image =
        drawInto (12, 100,
                  [&] (juce::Graphics& g)
                  { lookAndFeel.drawScrollbar (g, bar, 0, 0, 12, 100, true, 20, 40, false, false); });
    // The thumb covers y 23 to 57 here, so row 40 is its middle.
    EXPECT_TRUE (pixelNear (image, 6, 40, juce::Colour (0xff20c040), 0));
}

//==============================================================================
TEST_F (LookAndFeelDrawingTest, HorizontalSliderFillsFromTheLeftOrFromTheMidPoint)
{
    using namespace SvColours;
    // The unfilled part of the track has this fixed grey, and not a colour from the scheme.
    const juce::Colour track (0xff555555);

    // The slider occupies x 10 to 210; its centre is at 110, the track at y 8 to 12.
    const struct
    {
        // A row lists x positions and the colour expected there. With the mid point on and the
        // value at 60 the fill runs from 60 to 110, so 58 is track, 62 and 109 are accent and 112
        // is track again. The samples keep a pixel or two away from the ends, which may be
        // blended.
        const char* what;
        juce::Slider::SliderStyle style;
        juce::var midPoint;
        float sliderPos;
        std::vector<std::pair<int, juce::Colour>> row;
    } cases[] = {
        {"from the left",
         juce::Slider::LinearHorizontal,
         {},
         60.0f,
         {{9, accent}, {30, accent}, {58, accent}, {64, track}, {110, track}, {208, track}}},
        {"mid_point false", juce::Slider::LinearHorizontal, false, 60.0f, {{30, accent}, {100, track}}},
        {"mid_point, value left of centre",
         juce::Slider::LinearHorizontal,
         true,
         60.0f,
         {{30, track}, {58, track}, {62, accent}, {100, accent}, {109, accent}, {112, track}, {180, track}}},
        {"mid_point, value right of centre",
         juce::Slider::LinearHorizontal,
         true,
         160.0f,
         {{60, track}, {108, track}, {111, accent}, {158, accent}, {162, track}}},
        {"mid_point as text", juce::Slider::LinearHorizontal, "true", 160.0f, {{60, track}, {130, accent}}},
        {"three values fill too",
         juce::Slider::ThreeValueHorizontal,
         {},
         60.0f,
         {{30, accent}, {100, track}}},
        {"two values have no fill", juce::Slider::TwoValueHorizontal, {}, 60.0f, {{30, track}, {100, track}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Slider slider (c.style, juce::Slider::NoTextBox);

        // A void value leaves the property unset, so that a slider without the property and one
        // that has it set to false are tested as separate cases. The text "true" counts as true
        // because juce::var converts it.
        if (!c.midPoint.isVoid())
            slider.getProperties().set (SvLookAndFeel::midPointProperty, c.midPoint);

        // The image is 10 pixels longer than the slider at each end, so that a track reaching past
        // the slider is not cut off and can be measured.
        const auto image = drawInto (220, 20,
                                     [&] (juce::Graphics& g) {
                                         lookAndFeel.drawLinearSliderBackground (
                                             g, 10, 0, 200, 20, c.sliderPos, 10.0f, 210.0f, c.style, slider);
                                     });

        for (const auto& [x, colour] : c.row)
        {
            // The track has an even height, so its two middle rows, 9 and 10, are both sampled.
            EXPECT_TRUE (pixelNear (image, x, 9, colour, 1));
            EXPECT_TRUE (pixelNear (image, x, 10, colour, 1));
        }

        // 4 pixels high, 2 beyond each end, with a faint outline at the edges.
        EXPECT_EQ (getInkBounds (image), juce::Rectangle<int> (7, 7, 206, 6));
        // The ink bounds above are the track from 8 to 212 and from 8 to 12, plus 1 pixel of
        // outline all round: x 7, y 7, 206 x 6. Row 5 is clear of both.
        EXPECT_EQ (image.getPixelAt (110, 5).getAlpha(), 0);
    }
}

TEST_F (LookAndFeelDrawingTest, VerticalSliderShowsItsTrackWithoutFill)
{
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    // The mid point is set here to show that it has no effect on a vertical slider, which stays
    // without a fill.
    slider.getProperties().set (SvLookAndFeel::midPointProperty, true);

    const auto image =
        drawInto (20, 120,
                  [&] (juce::Graphics& g)
                  {
                      // For a vertical slider the minimum is at the bottom, hence 110 for the
                      // lowest value and 10 for the highest.
                      lookAndFeel.drawLinearSliderBackground (g, 0, 10, 20, 100, 40.0f, 110.0f, 10.0f,
                                                              juce::Slider::LinearVertical, slider);
                  });

    // The same 4-pixel track turned upright: it is centred on x 10 and runs 2 beyond y 10 and 110,
    // plus the outline, so 7 to 13 by 7 to 113.
    EXPECT_EQ (getInkBounds (image), juce::Rectangle<int> (7, 7, 6, 106));
    EXPECT_FALSE (hasSolidPixelOf (image, image.getBounds(), SvColours::accent, 10));

    // The rows lie on both sides of the value at 40 and include the first and the last row of the
    // slider's area.
    for (int y : {10, 40, 60, 109})
        EXPECT_TRUE (pixelNear (image, 10, y, juce::Colour (0xff555555), 1)) << y;
}

TEST_F (LookAndFeelDrawingTest, SliderThumbsAreAccentCirclesPlacedByStyle)
{
    // The radius reported for layout is 8, although the circles checked below are 12 across and so
    // have a radius of 6. The temporary slider lives until the end of the statement, long enough
    // for the call.
    EXPECT_EQ (lookAndFeel.getSliderThumbRadius (*std::make_unique<juce::Slider>()), 8);

    using juce::Slider;
    using R = juce::Rectangle<int>;

    // The slider occupies (10, 0, 200, 20); positions 50 (minimum), 100 (value), 150 (maximum).
    const struct
    {
        // A circle of 12 around the value 100 starts at 94, and around the centre row 10 at 4. Two
        // circles at 50 and 150 span 44 to 156, so 112. For a vertical slider the centre line is x
        // 10 + 200 / 2 = 110. In the three-value case (100, 7) lies above the connecting line, so
        // only a middle circle can colour it.
        const char* what;
        Slider::SliderStyle style;
        R ink;
        std::vector<juce::Point<int>> accentPixels;
    } cases[] = {
        {"horizontal: a 12-pixel circle on the value",
         Slider::LinearHorizontal,
         {94, 4, 12, 12},
         {{100, 10}}},
        {"vertical: on the centre line", Slider::LinearVertical, {104, 94, 12, 12}, {{110, 100}}},
        {"two values: two circles and a line",
         Slider::TwoValueHorizontal,
         {44, 4, 112, 12},
         {{50, 10}, {150, 10}, {100, 10}, {70, 10}}},
        {"three values add the middle circle",
         Slider::ThreeValueHorizontal,
         {44, 4, 112, 12},
         {{50, 10}, {150, 10}, {100, 7}}},
        {"rotary draws nothing", Slider::Rotary, {}, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Slider slider (c.style, Slider::NoTextBox);
        // The image is much higher than the slider's 20 pixels, because the vertical case puts its
        // circle at y 94.
        const auto image = drawInto (220, 220,
                                     [&] (juce::Graphics& g) {
                                         lookAndFeel.drawLinearSliderThumb (g, 10, 0, 200, 20, 100.0f, 50.0f,
                                                                            150.0f, c.style, slider);
                                     });

        EXPECT_EQ (getInkBounds (image), c.ink);

        // The rotary case has no points to check; its empty ink bounds above are the whole test.
        for (const auto& p : c.accentPixels)
            EXPECT_TRUE (pixelNear (image, p.x, p.y, SvColours::accent, 1)) << p.toString();
    }

    // The two-value line is 2 high: above and below it nothing between the circles.
    Slider twoValues (Slider::TwoValueHorizontal, Slider::NoTextBox);
    // Drawn again on its own, as the bounds checked in the loop span both circles and so cannot
    // show how thin the line between them is.
    const auto image =
        drawInto (220, 20,
                  [&] (juce::Graphics& g)
                  {
                      lookAndFeel.drawLinearSliderThumb (g, 10, 0, 200, 20, 100.0f, 50.0f, 150.0f,
                                                         Slider::TwoValueHorizontal, twoValues);
                  });
    // Rows 6 and 14 are within the circles' height, 4 to 16, but column 100 is midway between
    // them, so a line thicker than wanted would show here.
    EXPECT_EQ (image.getPixelAt (100, 6).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (100, 14).getAlpha(), 0);

    // Vertical two-value sliders use JUCE's glass pointers, beside the centre line.
    for (auto style : {Slider::TwoValueVertical, Slider::ThreeValueVertical})
    {
        Slider slider (style, Slider::NoTextBox);
        // The minimum is at y 150 and the maximum at y 50, the larger value being higher up. The
        // centre line of the 40-pixel width is x 20.
        const auto pointers = drawInto (
            40, 220,
            [&] (juce::Graphics& g)
            { lookAndFeel.drawLinearSliderThumb (g, 0, 10, 40, 200, 100.0f, 150.0f, 50.0f, style, slider); });
        // JUCE draws these shapes itself, so the limits are loose: within 13 pixels of the centre
        // line, and reaching a few pixels past 50 and 150.
        const auto ink = getInkBounds (pointers);
        EXPECT_GE (ink.getX(), 7);
        EXPECT_LE (ink.getRight(), 33);
        EXPECT_NEAR (ink.getY(), 44, 2);
        EXPECT_NEAR (ink.getBottom(), 157, 2);
    }
}

//==============================================================================
TEST_F (LookAndFeelDrawingTest, TabsAreFlatAndTheirToggleStatePicksTheTextColour)
{
    // The colours are far apart, so that a pixel of the wrong kind cannot be taken for a blend of
    // the right one.
    const juce::Colour tabColour (0xff406080), outline (0xff20c040), front (0xffe02020), back (0xff2020e0);

    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.addTab ("ONE", tabColour, -1);
    bar.addTab ("TWO", tabColour, -1);
    bar.setSize (240, 30);
    bar.setCurrentTabIndex (0);
    bar.setColour (juce::TabbedButtonBar::frontTextColourId, front);
    bar.setColour (juce::TabbedButtonBar::tabTextColourId, back);
    // The outline colour is set on the look and feel, while the text colours above are set on the
    // bar itself; both places have to be honoured.
    lookAndFeel.setColour (juce::TabbedButtonBar::tabOutlineColourId, outline);

    // Draws with the mouse neither over the tab nor pressed, so the differences between the cases
    // come from the toggle state alone.
    const auto drawTab = [&] (int index)
    {
        auto* button = bar.getTabButton (index);
        return drawInto (button->getWidth(), button->getHeight(),
                         [&] (juce::Graphics& g) { lookAndFeel.drawTabButton (*button, g, false, false); });
    };

    const auto lighter = tabColour.brighter (0.1f);
    // Checks the expected colour itself before it is used: red 64 becomes 255 - 191 / 1.1 = 81.4,
    // cut to 81.
    ASSERT_EQ (lighter.getRed(), (juce::uint8) (255 - (255 - tabColour.getRed()) / 1.1f));

    // JUCE's current tab (0) is toggled on; tab 1 is then toggled on as well, which JUCE's own
    // drawing would still show as a back tab.
    const struct
    {
        // The third case is the telling one: tab 1 is toggled on while tab 0 is still the bar's
        // current tab, and it has to look like a front tab.
        const char* what;
        int index;
        bool toggleTabOne;
        juce::Colour fill, text, notText;
    } cases[] = {
        {"current tab", 0, false, tabColour, front, back},
        {"other tab, not toggled", 1, false, lighter, back, front},
        {"other tab, toggled", 1, true, tabColour, front, back},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case sets the state anew, so their order does not matter. No notification is sent,
        // which keeps this a change of appearance that the bar does not react to.
        bar.getTabButton (1)->setToggleState (c.toggleTabOne, juce::dontSendNotification);
        const auto image = drawTab (c.index);
        const auto w = image.getWidth();
        const auto h = image.getHeight();
        // The samples below sit 2 to 3 pixels from the edges and need a tab wide enough to keep
        // them apart.
        ASSERT_GT (w, 20);

        // Flat: the same colour near the top and near the bottom, away from the text.
        EXPECT_TRUE (pixelNear (image, 3, 2, c.fill, 0));
        EXPECT_TRUE (pixelNear (image, 3, h - 2, c.fill, 0));
        EXPECT_TRUE (pixelNear (image, w - 3, h / 2, c.fill, 0));

        // Outlines everywhere but towards the content below.
        EXPECT_TRUE (pixelNear (image, w / 2, 0, outline, 0));
        EXPECT_TRUE (pixelNear (image, 0, h / 2, outline, 0));
        EXPECT_TRUE (pixelNear (image, w - 1, h / 2, outline, 0));
        // The bottom row shows the fill and no outline, so that the tab joins the content below
        // it.
        EXPECT_TRUE (pixelNear (image, 3, h - 1, c.fill, 0));

        EXPECT_TRUE (hasSolidPixelOf (image, image.getBounds(), c.text, 2));
        // The tolerance is deliberately much wider than the one above: even a colour roughly like
        // the wrong text colour counts as a failure.
        EXPECT_FALSE (hasSolidPixelOf (image, image.getBounds(), c.notText, 40));
    }

    // Without text colours of its own the text is the contrasting white at 80 %.
    juce::TabbedButtonBar plainBar (juce::TabbedButtonBar::TabsAtTop);
    // This bar gets no text colours, so the fallback is used. Its tab is still a current one,
    // being the only tab.
    plainBar.addTab ("ONE", tabColour, -1);
    plainBar.setSize (120, 30);
    auto* button = plainBar.getTabButton (0);
    const auto image =
        drawInto (button->getWidth(), button->getHeight(),
                  [&] (juce::Graphics& g) { lookAndFeel.drawTabButton (*button, g, false, false); });
    // White at 80 % over the tab colour: red 64 + 0.8 * 191 is about 217.
    EXPECT_TRUE (hasSolidPixelOf (image, image.getBounds(),
                                  tabColour.overlaidWith (juce::Colours::white.withAlpha (0.8f)), 3));
}

//==============================================================================
TEST_F (LookAndFeelDrawingTest, TableHeaderColumnsFollowTheirFlags)
{
    using namespace SvColours;
    using juce::TableHeaderComponent;

    juce::TableHeaderComponent header;
    header.setSize (300, 20);

    const auto background =
        drawInto (300, 20, [&] (juce::Graphics& g) { lookAndFeel.drawTableHeaderBackground (g, header); });
    // Two opposite corners are enough to show that the background covers the whole header.
    EXPECT_TRUE (pixelNear (background, 0, 0, searchRowBg, 0));
    EXPECT_TRUE (pixelNear (background, 299, 19, searchRowBg, 0));

    // The column is drawn without the header's background behind it, so whatever the column does
    // not paint stays transparent.
    const auto drawColumn = [&] (const juce::String& name, bool over, bool down, int flags)
    {
        return drawInto (
            100, 20,
            [&] (juce::Graphics& g)
            { lookAndFeel.drawTableHeaderColumn (g, header, name, 1, 100, 20, over, down, flags); });
    };

    // The title area is (4, 0, 92, 20); a sort arrow takes (86, 0, 10, 20) inset by 2.
    const juce::Rectangle<int> arrowBox (88, 2, 6, 16);
    // The default flags hold no sort direction, so an arrow appears just where a case adds one.
    const int sortable = TableHeaderComponent::defaultFlags;

    const struct
    {
        // The title flag hides the title unless the mouse is over the column or pressing it; the
        // arrow does not depend on it. When both over and down are set the pressed shade wins, 0.2
        // and not 0.1.
        const char* what;
        bool over, down;
        int flags;
        bool title, arrow, centred;
        juce::Colour shade;
    } cases[] = {
        {"plain", false, false, sortable, true, false, false, juce::Colours::transparentBlack},
        {"under the mouse", true, false, sortable, true, false, false, searchRowBg.contrasting (0.1f)},
        {"pressed", true, true, sortable, true, false, false, searchRowBg.contrasting (0.2f)},
        {"sorted forwards", false, false, sortable | TableHeaderComponent::sortedForwards, true, true, false,
         juce::Colours::transparentBlack},
        {"flag 256 hides the title, not the arrow", false, false,
         sortable | TableHeaderComponent::sortedBackwards | SvLookAndFeel::titleOnlyWhenHoveredFlag, false,
         true, false, juce::Colours::transparentBlack},
        {"flag 256 under the mouse", true, false, sortable | SvLookAndFeel::titleOnlyWhenHoveredFlag, true,
         false, false, searchRowBg.contrasting (0.1f)},
        {"flag 256 pressed", false, true, sortable | SvLookAndFeel::titleOnlyWhenHoveredFlag, true, false,
         false, searchRowBg.contrasting (0.2f)},
        {"flag 512 centres", false, false, sortable | SvLookAndFeel::centredTitleFlag, true, false, true,
         juce::Colours::transparentBlack},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto image = drawColumn ("Name", c.over, c.down, c.flags);

        if (!c.shade.isTransparent())
        {
            EXPECT_TRUE (pixelNear (image, 1, 1, c.shade, 0));
        }
        else
        {
            // A column that is neither hovered nor pressed must leave the header background
            // visible, so it paints no shade.
            EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
        }

        // The title, in upper case whatever it was given as.
        const auto titleShown = hasSolidPixelOf (image, {4, 0, 82, 20}, searchHeaderFg, 40);
        // The search stops at x 86, where the arrow's area begins. Otherwise an arrow in the same
        // colour would be taken for a title.
        EXPECT_EQ (titleShown, c.title);

        if (c.title)
        {
            // Drawing "NAME" with the same flags has to give an identical image, which shows the
            // conversion without looking at letter shapes.
            EXPECT_TRUE (imagesAreEqual (image, drawColumn ("NAME", c.over, c.down, c.flags)));
        }

        const auto arrowInk = hasSolidPixelOf (image, arrowBox, searchHeaderFg, 40);
        EXPECT_EQ (arrowInk, c.arrow);

        // A shaded column has ink all over, so the position of the title can be read just from the
        // unshaded ones.
        if (c.title && c.shade.isTransparent())
        {
            const auto ink = getInkBounds (image);

            // Centred means around 4 + 92 / 2 = 50. Otherwise the ink starts about 1 pixel after
            // the area's left edge at 4, because letters have a small margin. A sort arrow does
            // not disturb this, as it lies to the right.
            EXPECT_NEAR (c.centred ? ink.getCentreX() : ink.getX(), c.centred ? 50 : 5, c.centred ? 2 : 1);
        }
    }

    // Forwards points up, backwards down; both inside the arrow box.
    const auto arrowOnly = [&] (int sortFlag)
    {
        // The empty name leaves the arrow as the only ink.
        auto image = drawColumn ({}, false, false, sortable | sortFlag);
        const auto ink = getInkBounds (image);
        EXPECT_TRUE (arrowBox.contains (ink)) << ink.toString();
        const auto widthOfRow = [&] (int y)
        {
            // Counts the well covered pixels of a single row.
            return imagecheck::countPixels (image.getClippedImage ({0, y, 100, 1}),
                                            [] (juce::Colour p) { return p.getAlpha() > 100; });
        };
        // Compares the second row with the last but one, as the outermost rows may be faint. A
        // negative result means narrow at the top, so the arrow points up.
        return widthOfRow (ink.getY() + 1) - widthOfRow (ink.getBottom() - 2);
    };

    EXPECT_LT (arrowOnly (TableHeaderComponent::sortedForwards), 0);
    EXPECT_GT (arrowOnly (TableHeaderComponent::sortedBackwards), 0);
}

//==============================================================================
TEST_F (LookAndFeelDrawingTest, TreeChevronsAndPropertyPanelsUseTheirSchemeColours)
{
    using namespace SvColours;

    // Chevron right closed, down open, fitted into a square 4 pixels larger than the area's.
    const auto drawBox = [&] (bool open)
    {
        return drawInto (40, 40,
                         [&] (juce::Graphics& g) {
                             // Red is passed as the background colour, and the checks below expect
                             // the scheme's text colour all the same.
                             lookAndFeel.drawTreeviewPlusMinusBox (g, {10.0f, 12.0f, 20.0f, 16.0f},
                                                                   juce::Colours::red, open, false);
                         });
    };

    const auto closed = drawBox (false), open = drawBox (true);
    // The area 20 x 16 has a square of 16; 4 more make 20, centred on (20, 20), hence 10 to 30
    // both ways.
    const juce::Rectangle<int> square (10, 10, 20, 20);

    for (const auto* image : {&closed, &open})
    {
        EXPECT_FALSE (imagecheck::isBlank (*image));
        EXPECT_TRUE (square.contains (getInkBounds (*image))) << getInkBounds (*image).toString();
        // 60 % of 255 is 153.
        EXPECT_NEAR (maxAlpha (*image), 153, 2);
        EXPECT_TRUE (hasSolidPixelOf (*image, square, searchRowTextFg.withAlpha (0.6f), 3));
    }

    // A closed chevron points sideways and is taller than wide; an open one points down and is
    // wider than tall.
    EXPECT_GT (getInkBounds (closed).getHeight(), getInkBounds (closed).getWidth());
    EXPECT_GT (getInkBounds (open).getWidth(), getInkBounds (open).getHeight());

    // A section header: the box at h * 0.75 inset, the bold name in the title colour.
    const auto header = drawInto (
        300, 24,
        [&] (juce::Graphics& g) { lookAndFeel.drawPropertyPanelSectionHeader (g, "Audio", true, 300, 24); });
    // The search begins at x 26, to the right of the open-close box, so the box cannot be mistaken
    // for the name.
    EXPECT_TRUE (hasSolidPixelOf (header, {26, 0, 270, 24}, preferencesPropertyTitleText));

    const auto expectedBox =
        drawInto (300, 24,
                  [&] (juce::Graphics& g) {
                      // The box is 24 * 0.75 = 18 wide and high, which leaves (24 - 18) / 2 = 3
                      // pixels around it.
                      lookAndFeel.drawTreeviewPlusMinusBox (g, {3.0f, 3.0f, 18.0f, 18.0f},
                                                            juce::Colours::white, true, false);
                  });
    // Compares just the part left of the name. getClippedImage gives a view into the larger image,
    // and createCopy makes it an image of its own.
    EXPECT_TRUE (imagesAreEqual (header.getClippedImage ({0, 0, 26, 24}).createCopy(),
                                 expectedBox.getClippedImage ({0, 0, 26, 24}).createCopy()));

    // A property row leaves its bottom pixel row as a gap.
    juce::BooleanPropertyComponent row (juce::Value(), "Name", "on");
    row.setColour (juce::PropertyComponent::backgroundColourId, juce::Colour (0xff506070));
    const auto rowImage = drawInto (
        100, 25, [&] (juce::Graphics& g) { lookAndFeel.drawPropertyComponentBackground (g, 100, 25, row); });
    // 24 rows of ink in a row 25 high.
    EXPECT_EQ (getInkBounds (rowImage), juce::Rectangle<int> (0, 0, 100, 24));
    EXPECT_TRUE (pixelNear (rowImage, 50, 23, juce::Colour (0xff506070), 0));
}

TEST_F (LookAndFeelDrawingTest, ConcertinaHeadersShadeAndShowTheArrowUnderTheMouse)
{
    using namespace SvColours;
    juce::ConcertinaPanel panel;
    // The two names differ in case alone, and both must give the same picture: the header shows
    // its title in capitals.
    juce::Component drums ("Drums"), upper ("DRUMS");

    const auto drawHeader = [&] (juce::Component& component, bool over)
    {
        return drawInto (
            200, 30,
            [&] (juce::Graphics& g) {
                lookAndFeel.drawConcertinaPanelHeader (g, {0, 0, 200, 30}, over, false, panel, component);
            });
    };

    for (bool over : {false, true})
    {
        SCOPED_TRACE (over ? "under the mouse" : "not under the mouse");
        // An amount of 0 still goes through contrasting, because the blend works in whole numbers
        // and the comparison below allows no difference.
        const auto fill = propertiesHeadingBg.contrasting (over ? 0.1f : 0.0f);
        const auto image = drawHeader (drums, over);

        EXPECT_TRUE (pixelNear (image, 199, 20, fill, 0));
        // The top row is a line of black at 10 % over the fill, so it is a little darker than the
        // rest of the header.
        EXPECT_TRUE (pixelNear (image, 199, 0, fill.overlaidWith (juce::Colours::black.withAlpha (0.1f)), 1));
        // The search starts below that line and ends at x 84, before the place of the arrow.
        EXPECT_TRUE (hasSolidPixelOf (image, {4, 1, 80, 29}, propertiesHeadingFg, 3));
        EXPECT_TRUE (imagesAreEqual (image, drawHeader (upper, over)));

        // The up-down arrow sits in a 26-pixel square from (87, 2), faint.
        const auto middle = image.getClippedImage ({87, 2, 26, 26}).createCopy();
        // The square is centred in the header: (200 - 26) / 2 = 87 and (30 - 26) / 2 = 2. A pixel
        // that differs from the fill by more than 2 counts as part of the arrow.
        const auto arrowShown = imagecheck::countPixels (middle, [&] (juce::Colour p)
                                                         { return !coloursAreClose (p, fill, 2); }) > 0;
        EXPECT_EQ (arrowShown, over);

        if (over)
        {
            // The header is opaque, so the faint arrow shows up as a blend: the text colour at 30
            // % laid over the fill.
            EXPECT_TRUE (hasSolidPixelOf (middle, middle.getBounds(),
                                          fill.overlaidWith (propertiesHeadingFg.withAlpha (0.3f)), 3));
        }
    }
}

//==============================================================================
TEST_F (LookAndFeelDrawingTest, TooltipTextStopsAtTheFirstBracket)
{
    const auto widthOf = [] (const juce::String& text)
    { return SvLookAndFeel::layoutTooltipText (text, juce::Colours::black).getWidth(); };

    // The text is cut right before the first bracket, so the space ahead of it remains. A leading
    // "[id = ...]" is passed over and the search starts after it, while a leading "[x]" hides the
    // whole text. The strings in the second column hold nothing more to cut, so they can go
    // through the same drawing as a reference.
    const struct
    {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Play the sample [play_button]", "Play the sample "},
        {"Loop [a] and [b]", "Loop "},
        {"No brackets here", "No brackets here"},
        {"[x] everything hidden", ""},
        // The tooltip file's debug prefix stays; the cut applies to what follows it.
        {"[id = browser] Browse [debug]", "[id = browser] Browse "},
        {"[id = browser]", "[id = browser]"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_FLOAT_EQ (widthOf (c.text), widthOf (c.shown));

        // The widths alone could agree by chance, so the drawn tooltips are compared as well.
        const auto shown =
            drawInto (300, 80, [&] (juce::Graphics& g) { lookAndFeel.drawTooltip (g, c.text, 300, 80); });
        const auto expected =
            drawInto (300, 80, [&] (juce::Graphics& g) { lookAndFeel.drawTooltip (g, c.shown, 300, 80); });
        EXPECT_TRUE (imagesAreEqual (shown, expected));
    }

    // Plain, 16 pixels, left-aligned, lines balanced within 400 pixels.
    const auto layout = SvLookAndFeel::layoutTooltipText ("Hello", juce::Colours::black);
    ASSERT_EQ (layout.getNumLines(), 1);
    EXPECT_NEAR (layout.getWidth(), defaultSansAt (16.0f).getStringWidthFloat ("Hello"), 0.5f);
    // A text that is cut away completely gives a layout without lines, and not one empty line.
    EXPECT_EQ (SvLookAndFeel::layoutTooltipText ("[x]", juce::Colours::black).getNumLines(), 0);

    juce::String longText;
    // 40 times "word " is 200 characters, too long for a single line of 400 pixels at this size.
    for (int i = 0; i < 40; ++i)
        longText << "word ";
    const auto wrapped = SvLookAndFeel::layoutTooltipText (longText, juce::Colours::black);
    EXPECT_GT (wrapped.getNumLines(), 1);
    EXPECT_LE (wrapped.getWidth(), 400.0f);
}

TEST_F (LookAndFeelDrawingTest, TooltipBoundsSitBesideTheMouseAwayFromTheCentre)
{
    const auto layout = SvLookAndFeel::layoutTooltipText ("Hello", juce::Colours::black);
    // The casts drop the fraction, and the expected window size has to be worked out from the same
    // truncated numbers.
    const auto tw = (int)layout.getWidth(), th = (int)layout.getHeight();
    // The margins are 18 pixels left and right and 10 above and below, which is also where the
    // text is drawn in the tooltip.
    const auto w = tw + 36, h = th + 20;

    using R = juce::Rectangle<int>;
    const R screen (0, 0, 1000, 800);

    const struct
    {
        // The centre of the screen is (500, 400). In the left half the tooltip starts 18 right of
        // the mouse, otherwise it ends 18 left of it. In the upper half it starts 10 below,
        // otherwise it ends 10 above, since th + 30 is the height plus 10. In the last case (150,
        // 50) gives (168, 60), which is moved to the parent's corner at (200, 100).
        const char* what;
        juce::Point<int> mouse;
        R parent, expected;
    } cases[] = {
        {"upper left: right of and below the mouse", {100, 100}, screen, {118, 110, w, h}},
        {"upper right: left of the mouse", {900, 100}, screen, {900 - w - 18, 110, w, h}},
        {"lower left: above the mouse", {100, 700}, screen, {118, 700 - (th + 30), w, h}},
        {"lower right", {900, 700}, screen, {900 - w - 18, 700 - (th + 30), w, h}},
        {"on the centre counts as left and upper", {500, 400}, screen, {518, 410, w, h}},
        {"kept within the parent", {150, 50}, {200, 100, 600, 400}, {200, 100, w, h}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The bracketed part is never shown, so it must not widen the window: the size expected is
        // that of "Hello".
        EXPECT_EQ (lookAndFeel.getTooltipBounds ("Hello [tip id]", c.mouse, c.parent), c.expected);
    }
}

TEST_F (LookAndFeelDrawingTest, TooltipIsARoundedDialogPanelWithTheTextInsideItsMargins)
{
    using namespace SvColours;
    const auto image =
        drawInto (200, 60, [&] (juce::Graphics& g) { lookAndFeel.drawTooltip (g, "Hello", 200, 60); });

    // Row 55 is below the text and above the bottom edge, so it shows the bare panel.
    EXPECT_TRUE (pixelNear (image, 100, 55, dialogBg.withAlpha (0.9f), 2));
    EXPECT_TRUE (pixelNear (image, 100, 0, dialogBorder, 2));
    EXPECT_TRUE (pixelNear (image, 0, 30, dialogBorder, 2));
    // With square corners this pixel would have the strength of the border.
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 100);

    // The text: left-aligned from x 18, from y 10.
    const auto text = drawInto (200, 60,
                                [&] (juce::Graphics& g) {
                                    // The text area is the window less its margins: 200 - 36 = 164
                                    // by 60 - 20 = 40.
                                    SvLookAndFeel::layoutTooltipText ("Hello", dialogTextBody)
                                        .draw (g, {18.0f, 10.0f, 164.0f, 40.0f});
                                });
    // This reference serves just to find where the text lies; the tooltip is then searched for the
    // text colour inside those bounds.
    const auto textInk = getInkBounds (text);
    EXPECT_TRUE (hasSolidPixelOf (image, textInk, dialogTextBody, 6));
    EXPECT_NEAR (textInk.getX(), 19, 1);

    // Column 17 is the last one before the text area, so text that starts too early would show
    // here. ASSERT stops at the first wrong pixel and does not report a whole column of them.
    for (int y = 3; y < 57; ++y)
        for (int x : {10, 17})
            ASSERT_TRUE (pixelNear (image, x, y, dialogBg.withAlpha (0.9f), 2)) << x << "," << y;

    // A window 1 pixel across draws no panel at all.
    EXPECT_TRUE (imagecheck::isBlank (
        drawInto (4, 4, [&] (juce::Graphics& g) { lookAndFeel.drawTooltip (g, "x", 1, 1); })));
}

//==============================================================================
TEST_F (LookAndFeelDrawingTest, ProgressBarsFillKnownProgressAndStripeTheRest)
{
    // The progress bar keeps a reference to this variable, so it has to be declared first and
    // outlive the bar. The drawing calls below pass their own progress and ignore it.
    double value = 0.0;
    juce::ProgressBar bar (value);
    const auto background = bar.findColour (juce::ProgressBar::backgroundColourId);
    const auto foreground = bar.findColour (juce::ProgressBar::foregroundColourId);
    const auto stripeGap = foreground.contrasting (0.1f);
    // The foreground must come from the scheme, through the default look and feel; otherwise the
    // samples below would compare against the wrong colour.
    ASSERT_EQ (foreground, SvColours::accent);

    // Known progress: a flat bar from x 1 over (w - 2) * progress.
    const struct
    {
        // The fill ends at 1 + 98 * progress: 0.5 gives 50, 0.25 gives 25.5 and 0.999 gives 98.9,
        // each noted here without the fraction.
        double progress;
        int filledTo;
    } known[] = {{0.0, 1}, {0.5, 50}, {0.25, 25}, {0.999, 98}};

    for (const auto& c : known)
    {
        SCOPED_TRACE (c.progress);
        const auto image = drawInto (100, 12,
                                     [&] (juce::Graphics& g)
                                     { lookAndFeel.drawProgressBar (g, bar, 100, 12, c.progress, {}); });
        // The three samples show that a 1-pixel edge of background stays free at the left, the top
        // and the right.
        EXPECT_TRUE (pixelNear (image, 0, 6, background, 0));
        EXPECT_TRUE (pixelNear (image, 50, 0, background, 0));
        EXPECT_TRUE (pixelNear (image, 99, 6, background, 0));

        // At progress 0 there is no filled pixel to look at.
        if (c.filledTo > 2)
        {
            EXPECT_TRUE (pixelNear (image, 1, 6, foreground, 0));
            // Stops 2 pixels short of the end, and the next check starts 1 pixel after it, because
            // the pixel at the end itself can be partly filled.
            EXPECT_TRUE (pixelNear (image, c.filledTo - 2, 10, foreground, 0));
        }

        EXPECT_TRUE (pixelNear (image, c.filledTo + 1, 6, background, 0));
    }

    // Anything else, 1.0 included: stripes at full strength over the contrasted foreground,
    // about half of each row, wherever the clock has moved them.
    for (double progress : {1.0, -1.0, 1.5})
    {
        SCOPED_TRACE (progress);
        const auto image = drawInto (200, 12,
                                     [&] (juce::Graphics& g)
                                     { lookAndFeel.drawProgressBar (g, bar, 200, 12, progress, {}); });

        // A single row from the middle of the bar, without its first and last pixel.
        const auto row = image.getClippedImage ({1, 6, 198, 1});
        const auto stripe = imagecheck::countPixels (row, [&] (juce::Colour p)
                                                     { return coloursAreClose (p, foreground, 1); });
        const auto gap =
            imagecheck::countPixels (row, [&] (juce::Colour p) { return coloursAreClose (p, stripeGap, 1); });

        // Each colour needs more than 66 of the 198 pixels. Half would be 99, but the count shifts
        // with the position of the stripes, which move with time.
        EXPECT_GT (stripe, 198 / 3);
        EXPECT_GT (gap, 198 / 3);
        EXPECT_GT (stripe + gap, 198 - 20); // the rest are the stripes' anti-aliased edges

        // The tile leaves a 1-pixel edge: the top row shows only the contrasted colour.
        EXPECT_EQ (imagecheck::countPixels (image.getClippedImage ({0, 0, 200, 1}), [&] (juce::Colour p)
                                            { return coloursAreClose (p, stripeGap, 1); }),
                   200);
    }

    // A text is centred over the bar in the colour that contrasts with both.
    const auto withText = drawInto (
        200, 20, [&] (juce::Graphics& g) { lookAndFeel.drawProgressBar (g, bar, 200, 20, 0.0, "WWW"); });
    // Draws the same text alone to find the area in which the letters have to appear, with a font
    // of 12 for the bar's height of 20.
    const auto textInk =
        getInkBounds (drawInto (200, 20,
                                [&] (juce::Graphics& g)
                                {
                                    g.setFont (defaultSansAt (12.0f));
                                    g.drawText ("WWW", 0, 0, 200, 20, juce::Justification::centred, false);
                                }));
    EXPECT_TRUE (hasSolidPixelOf (withText, textInk, juce::Colour::contrasting (background, foreground), 3));

    // A bar without height has no stripes to draw, rather than dividing by zero.
    for (double progress : {0.5, 1.0})
    {
        // There is nothing to compare here: the test passes if the calls return. Both progress
        // values are used because the flat fill and the stripes are drawn in different ways, and a
        // zero width is tried as well as a zero height.
        auto image = imagecheck::makeClearImage (10, 10);
        juce::Graphics g (image);
        lookAndFeel.drawProgressBar (g, bar, 100, 0, progress, {});
        lookAndFeel.drawProgressBar (g, bar, 0, 10, progress, "text");
    }
}

//==============================================================================
TEST_F (LookAndFeelDrawingTest, CallOutBoxIsAPlainPanelWithACachedShadow)
{
    // Both have to outlive the box, which shows the one and sits inside the other, so they are
    // declared before it.
    juce::Component parent, content;
    parent.setSize (400, 400);
    content.setSize (120, 80);
    juce::CallOutBox box (content, {150, 20, 20, 20}, &parent);
    // A border of 0 leaves no room around the content for an arrow.
    EXPECT_EQ (lookAndFeel.getCallOutBoxBorderSize (box), 0);

    // Sets the size outright, so that the positions sampled below do not depend on how the box
    // placed itself.
    box.setSize (120, 80);
    juce::Path arrowShape;
    arrowShape.addRectangle (0.0f, 0.0f, 120.0f, 80.0f); // ignored
    juce::Image cache;

    const auto image = drawInto (120, 80,
                                 [&] (juce::Graphics& g)
                                 { lookAndFeel.drawCallOutBoxBackground (box, g, arrowShape, cache); });

    // The cache was passed in as a null image, so the first call has to create it, at the size of
    // the box.
    ASSERT_TRUE (cache.isValid());
    EXPECT_EQ (cache.getBounds(), juce::Rectangle<int> (0, 0, 120, 80));
    EXPECT_TRUE (pixelNear (image, 60, 40, juce::Colour (0xff212121), 0));
    // The panel's upper edge carries a light line, about white at 20 %. The tolerance is wide
    // because the line can be blended with its surroundings.
    EXPECT_TRUE (pixelNear (
        image, 60, 5, juce::Colour (0xff212121).overlaidWith (juce::Colours::white.withAlpha (0.2f)), 12));

    // Outside the panel only the shadow: dark, translucent, stronger below than above.
    const auto below = image.getPixelAt (60, 77), above = image.getPixelAt (60, 2);
    // These limits accept a range of blur strengths and ask just for something dark that is
    // neither absent nor solid.
    EXPECT_GT (below.getAlpha(), 0);
    EXPECT_LT (below.getAlpha(), 200);
    EXPECT_LT (below.getBrightness(), 0.05f);
    // Row 77 is 3 pixels from the bottom and row 2 is 3 pixels from the top, so equal strength
    // would mean a shadow that is not shifted down.
    EXPECT_GT (below.getAlpha(), above.getAlpha());
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);

    // The shadow is drawn once: a cached image is used as it is.
    const auto* pixels = juce::Image::BitmapData (cache, juce::Image::BitmapData::readOnly).data;
    drawInto (120, 80,
              [&] (juce::Graphics& g) { lookAndFeel.drawCallOutBoxBackground (box, g, arrowShape, cache); });
    // The same pixel address after the second call shows that no new image took the place of the
    // cached one.
    EXPECT_EQ (juce::Image::BitmapData (cache, juce::Image::BitmapData::readOnly).data, pixels);
}

TEST_F (LookAndFeelDrawingTest, ResizerBarsLightUpUnderTheMouse)
{
    // The shade depends on the mouse being over the bar and not on dragging, so rows with the same
    // first value expect the same colour.
    const struct
    {
        bool over, dragging;
        juce::Colour expected;
    } cases[] = {
        {false, false, SvColours::dragableBars.contrasting (0.0f)},
        {false, true, SvColours::dragableBars.contrasting (0.0f)},
        {true, false, SvColours::dragableBars.contrasting (0.2f)},
        {true, true, SvColours::dragableBars.contrasting (0.2f)},
    };

    for (const auto& c : cases)
    {
        const auto image =
            drawInto (6, 50,
                      [&] (juce::Graphics& g)
                      { lookAndFeel.drawStretchableLayoutResizerBar (g, 6, 50, true, c.over, c.dragging); });
        // The bar is filled to its edges, without a margin.
        EXPECT_EQ (getInkBounds (image), juce::Rectangle<int> (0, 0, 6, 50));
        EXPECT_TRUE (pixelNear (image, 3, 25, c.expected, 0)) << c.over << c.dragging;
    }
}

//==============================================================================
namespace lafdrawing
{
/** JUCE frames a menu that opens inside a component (rather than as a window of its own, as
    the application's menus do) with the resizable-window frame; the picture leaves it out.
*/
class MenuInsidePageLookAndFeel : public SvLookAndFeel
{
public:
    void drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&) override {}
};

/** A page with an open popup menu and one of each control drawn here, for a person to look at. */
class DrawingShowcase : public juce::Component
{
public:
    DrawingShowcase()
    {
        // Set before the first paint. With a range of -1 to 1 and a value of -0.4 the fill runs
        // from the centre to the left, which sets this slider apart from the plain one below it.
        midPointSlider.getProperties().set (SvLookAndFeel::midPointProperty, true);
        midPointSlider.setRange (-1.0, 1.0);
        midPointSlider.setValue (-0.4, juce::dontSendNotification);
        plainSlider.setValue (7.0, juce::dontSendNotification);
        rangeSlider.setMinAndMaxValues (2.0, 7.0, juce::dontSendNotification);

        for (const auto* name : {"BROWSER", "EDITOR", "STORE"})
            tabs.addTab (name, SvColours::dialogBg, -1);

        // The columns show a sort arrow, a centred title and a title that stays hidden while the
        // mouse is elsewhere. Their widths, 130 + 80 + 90, add up to the header's 300.
        header.addColumn ("Name", 1, 130, 30, -1,
                          juce::TableHeaderComponent::defaultFlags |
                              juce::TableHeaderComponent::sortedForwards);
        header.addColumn ("Bpm", 2, 80, 30, -1,
                          juce::TableHeaderComponent::defaultFlags | SvLookAndFeel::centredTitleFlag);
        header.addColumn ("Key", 3, 90, 30, -1,
                          juce::TableHeaderComponent::defaultFlags | SvLookAndFeel::titleOnlyWhenHoveredFlag);

        // The limits come first, because the current range is kept within them. The thumb then
        // covers 20 to 50 out of 100.
        scrollBar.setRangeLimits (0.0, 100.0);
        scrollBar.setCurrentRange (20.0, 30.0);
        // Keeps the bar in the picture whatever its range is.
        scrollBar.setAutoHide (false);

        for (auto* c : std::initializer_list<juce::Component*>{&fileButton, &midPointSlider, &plainSlider,
                                                               &rangeSlider, &tabs, &header, &knownProgress,
                                                               &unknownProgress, &scrollBar})
            addAndMakeVisible (c);

        // Setting the size calls resized(), so it comes last, when the controls have been set up
        // and added.
        setSize (660, 300);
    }

    void paint (juce::Graphics& g) override { g.fillAll (SvColours::pageBg); }

    void resized() override
    {
        // The controls stay to the right of x 300, apart from the button, so that the menu can
        // open below it without covering them. The strip below y 270 stays empty, and the test
        // samples the page colour there.
        fileButton.setBounds (20, 20, 80, 26);
        midPointSlider.setBounds (300, 30, 300, 24);
        plainSlider.setBounds (300, 65, 300, 24);
        rangeSlider.setBounds (300, 100, 300, 24);
        tabs.setBounds (300, 140, 300, 30);
        header.setBounds (300, 190, 300, 24);
        knownProgress.setBounds (300, 235, 140, 16);
        unknownProgress.setBounds (460, 235, 140, 16);
        scrollBar.setBounds (630, 30, 14, 240);
    }

    // Opens the menu and returns at once. The look and feel is not copied, so the caller has to
    // keep it alive until the menu has closed.
    void showMenu (juce::LookAndFeel& menuLookAndFeel)
    {
        juce::PopupMenu recent;
        // The IDs just have to differ from 0, which JUCE uses for a menu closed without a choice.
        recent.addItem (11, "Drum Loops");
        recent.addItem (12, "Bass Lines");

        juce::PopupMenu menu;
        juce::PopupMenu::Item newSession ("New Session");
        newSession.setID (1);
        newSession.shortcutKeyDescription = "Ctrl+N";
        menu.addItem (newSession);

        juce::PopupMenu::Item openSession ("Open Session...");
        openSession.setID (2);
        openSession.shortcutKeyDescription = "Ctrl+O";
        menu.addItem (openSession);

        menu.addSubMenu ("Recent Sessions", recent);
        menu.addSeparator();
        menu.addItem (juce::PopupMenu::Item ("Show Waveform").setID (3).setTicked (true));
        menu.addItem (juce::PopupMenu::Item ("Sort").setID (4).setImage (
            createIconGlyphDrawable (0xf07d, juce::Colour (0xffd3d3d3))));
        // One of the two disabled items has its own colour and the other does not, so the picture
        // shows a dimmed and an undimmed one next to each other.
        menu.addItem (juce::PopupMenu::Item ("Export").setID (5).setEnabled (false));
        menu.addItem (juce::PopupMenu::Item ("Delete From Library")
                          .setID (6)
                          .setEnabled (false)
                          .setColour (juce::Colour (0xffd02020)));

        menu.setLookAndFeel (&menuLookAndFeel);
        // With this page as the parent the menu becomes one of its child components, and a
        // snapshot of the page includes it. The local menu object may go out of scope, as the open
        // window has its own copy of the items.
        menu.showMenuAsync (
            juce::PopupMenu::Options().withParentComponent (this).withTargetComponent (&fileButton));
    }

private:
    juce::TextButton fileButton{"File"};
    juce::Slider midPointSlider{juce::Slider::LinearHorizontal, juce::Slider::NoTextBox};
    juce::Slider plainSlider{juce::Slider::LinearHorizontal, juce::Slider::NoTextBox};
    juce::Slider rangeSlider{juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox};
    juce::TabbedButtonBar tabs{juce::TabbedButtonBar::TabsAtTop};
    juce::TableHeaderComponent header;
    // Declared before the two bars, which keep references to these values. -1 is outside the known
    // range, so the second bar shows stripes.
    double known = 0.6, unknown = -1.0;
    juce::ProgressBar knownProgress{known}, unknownProgress{unknown};
    juce::ScrollBar scrollBar{true};
};
} // namespace lafdrawing

TEST (LookAndFeelDrawingScreenshot, PopupMenuAndControlsOnTheVirtualDisplay)
{
    const auto file = svtest::getTestOutputFolder().getChildFile ("look_and_feel_menus.png");
    // Runs in the parent and again in the child. An old picture could otherwise pass for a new
    // one, and juce::FileOutputStream would append to it and not replace it.
    file.deleteFile();

    // In a fresh copy of the program, so that the menu's tick shows.
    runWithShippedTick (
        [file]() -> juce::String
        {
            svtest::ColourTableGuard colourGuard;
            SvLookAndFeel lookAndFeel;
            juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
            juce::Typeface::clearTypefaceCache();

            // Declared outside the inner block, because they are examined after the page is gone.
            juce::Image snapshot, menuSnapshot;
            MenuInsidePageLookAndFeel menuLookAndFeel;

            {
                // The inner block destroys the page while the look and feel it uses is still the
                // default one.
                DrawingShowcase showcase;
                showcase.addToDesktop (0);
                showcase.setVisible (true);

                if (!svtest::pumpMessagesUntil ([&] { return showcase.isShowing(); }))
                    return "the page did not show";

                svtest::pumpMessagesFor (200); // the progress bars take up their values on a timer

                // Taken at once: without a window manager no window has the keyboard focus, and
                // JUCE closes a menu soon after it finds none.
                const auto childrenBefore = showcase.getNumChildComponents();
                showcase.showMenu (menuLookAndFeel);

                // The menu must be a single new child. If it had opened as a window of its own,
                // the page's snapshot would lack it.
                if (showcase.getNumChildComponents() != childrenBefore + 1)
                    return "the menu did not open inside the page";

                // The child added last has the index that was the number of children before.
                auto* menuWindow = showcase.getChildComponent (childrenBefore);
                menuSnapshot = menuWindow->createComponentSnapshot (menuWindow->getLocalBounds());
                snapshot = showcase.createComponentSnapshot (showcase.getLocalBounds());

                // Closing is finished by later messages, so they are pumped here, before the page
                // and the menu's look and feel are destroyed.
                juce::PopupMenu::dismissAllActiveMenus();
                svtest::pumpMessagesFor (100);
            }

            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

            // Rounded corners over a transparent window; inside its border the menu background.
            if (menuSnapshot.getPixelAt (0, 0).getAlpha() != 0)
                return "the menu has square corners";

            // x 4 is within the menu's 10-pixel border, so no item can cover the sampled pixel at
            // half the height.
            if (!coloursAreClose (menuSnapshot.getPixelAt (4, menuSnapshot.getHeight() / 2),
                                  SvColours::menuBg, 1))
                return "no menu background at the menu's left border";

            file.getParentDirectory().createDirectory();
            // The stream is closed when the check returns, before the child process ends. That
            // matters because std::_Exit would not run its destructor.
            juce::FileOutputStream out (file);

            if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream (snapshot, out))
                return "could not write " + file.getFullPathName();

            return {};
        });

    // The picture was made in another process, so the file is the only way to see it here. Reading
    // it back also proves that it is a complete PNG.
    const auto decoded = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (decoded.isValid()) << file.getFullPathName();
    EXPECT_EQ (decoded.getBounds(), juce::Rectangle<int> (0, 0, 660, 300));
    // This point lies below the controls, so it shows the plain page. It is compared as an exact
    // value, since PNG loses nothing.
    EXPECT_EQ (decoded.getPixelAt (200, 290).getARGB(), SvColours::pageBg.getARGB());
}
