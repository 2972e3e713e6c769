/*
 * Checks the painters of the page background and the toolbar buttons by drawing into images and
 * reading pixels back. Small helpers paint one background or one button onto a clear image and
 * return it; the tests then compare its pixels, or the bounds of its ink, with values worked out
 * by hand. The painters take their colours from the static SvColours table, so each test that
 * writes to it creates a ColourTableGuard first. The last test puts the same painters into a
 * component, shows it on the desktop, saves its snapshot as a PNG and samples that, so it needs a
 * desktop and a writable output folder.
 */
#include "colour_table_guard.h"
#include "image_checks.h"

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>
#include <ui/sv_page_painters.h>
#include <zel/zel_data_folders.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
/** Artwork of the given size: black, with a red square in its middle fifth that must keep its
    colour.
*/
std::unique_ptr<juce::Drawable> makeArtwork (float width, float height)
{
    auto artwork = std::make_unique<juce::DrawableComposite>();

    auto black = std::make_unique<juce::DrawableRectangle>();
    black->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (width, height)));
    black->setFill (juce::Colours::black);
    // The composite deletes its children when it is destroyed, so release() hands the rectangle
    // over; keeping the unique_ptr as well would delete it twice.
    artwork->addAndMakeVisible (black.release());

    auto red = std::make_unique<juce::DrawableRectangle>();
    red->setRectangle (juce::Parallelogram<float> (
        juce::Rectangle<float> (width * 0.4f, height * 0.4f, width * 0.2f, height * 0.2f)));
    red->setFill (juce::Colours::red);
    artwork->addAndMakeVisible (red.release());

    // Takes the composite's content area and bounding box from its children. The black rectangle
    // spans the whole size, so the artwork measures exactly width by height, which the expected
    // band positions depend on.
    artwork->resetBoundingBoxToContentArea();
    return artwork;
}

// Only the width reaches the painter; the height just decides how much of the band the image can
// show. The artwork may be null.
juce::Image paintPage (const juce::Drawable* artwork, int width, int height)
{
    auto image = imagecheck::makeClearImage (width, height);
    juce::Graphics g (image);
    paintPageBackground (artwork, g, width);
    return image;
}

/** Colours whose channels differ by at most 1, as rounding in the blend may leave them. */
::testing::AssertionResult coloursMatch (juce::Colour actual, juce::Colour expected)
{
    const auto close = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int)a - (int)b) <= 1; };

    if (close (actual.getAlpha(), expected.getAlpha()) && close (actual.getRed(), expected.getRed()) &&
        close (actual.getGreen(), expected.getGreen()) && close (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    // The strings include the alpha channel, so a mismatch in opacity alone is visible in the
    // message.
    return ::testing::AssertionFailure() << actual.toDisplayString (true).toStdString() << " instead of "
                                         << expected.toDisplayString (true).toStdString();
}

juce::Image paintButton (const juce::String& text, int iconId, juce::Rectangle<int> bounds, bool over,
                         bool down, bool on, bool enabled,
                         juce::Colour base = juce::Colours::transparentBlack)
{
    // Leaves 4 pixels beyond the right and bottom edges: bounds of {2, 2, 80, 24} give an image of
    // 86 x 30. A test can then look outside the button as well as inside it.
    auto image = imagecheck::makeClearImage (bounds.getRight() + 4, bounds.getBottom() + 4);
    juce::Graphics g (image);
    // The base goes under the button, so a translucent button blends with a known colour. The
    // default is transparent and leaves the image clear.
    g.fillAll (base);
    paintToolbarButton (g, over, down, text, iconId, bounds, on, enabled);
    return image;
}

/** The bounds of the pixels that differ from the button's background at its left middle. */
juce::Rectangle<int> getForegroundBounds (const juce::Image& image, juce::Rectangle<int> within)
{
    // The sample must hit plain background, 3 pixels in and halfway down; if ink lay there, the
    // background itself would count as foreground. The comparison is exact, so faint antialiased
    // edge pixels widen the result, and callers allow a pixel or so for them. An area of one
    // colour gives an empty rectangle.
    const auto background = image.getPixelAt (within.getX() + 3, within.getCentreY());
    juce::Rectangle<int> bounds;

    for (int y = within.getY(); y < within.getBottom(); ++y)
        for (int x = within.getX(); x < within.getRight(); ++x)
            if (image.getPixelAt (x, y) != background)
                bounds =
                    bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({x, y, 1, 1});

    return bounds;
}

// Any id other than 0 asks for an icon; 0 means a button without one.
constexpr int doublePaneGlyph = 0xf0db;
} // namespace

//==============================================================================
TEST (PageBackground, CoversABandFromTheArtworksRightEdgeInTheSchemeColour)
{
    svtest::ColourTableGuard colours;
    SvColours::explorePageBg = juce::Colour (0xff204060);

    // The band starts at page width minus artwork width, but not left of 0: 1200 - 500 = 700,
    // while 1200 - 1500 is held at 0. In the first case a scale of 2.4 turns 500 x 833.3 into 1200
    // x 2000, so no gap is left at the sides.
    const struct
    {
        int pageWidth;
        float artworkWidth, artworkHeight;
        int firstCoveredX; // where the band starts
    } cases[] = {
        // The band is as wide as the page and 2000 high: artwork of its shape fills it exactly.
        {1200, 500.0f, 500.0f * 2000.0f / 1200.0f, 700},
        {1200, 600.0f, 1000.0f, 600},
        {900, 450.0f, 1000.0f, 450},
        // Artwork wider than the page starts at the left edge.
        {1200, 1500.0f, 2500.0f, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pageWidth) + " with " + juce::String (c.artworkWidth));
        const auto artwork = makeArtwork (c.artworkWidth, c.artworkHeight);
        // 200 rows are enough. The red square starts at two fifths of the 2000-high band, 800
        // down, so the samples in rows 100 and 150 can only meet the recoloured black.
        const auto page = paintPage (artwork.get(), c.pageWidth, 200);

        // A band that starts at 0 has no uncovered pixel to its left. The samples stay 2 pixels
        // away from the edge on both sides, clear of any blending there.
        if (c.firstCoveredX > 0)
        {
            EXPECT_EQ (page.getPixelAt (c.firstCoveredX - 2, 100).getAlpha(), 0);
        }

        EXPECT_EQ (page.getPixelAt (c.firstCoveredX + 2, 100), SvColours::explorePageBg);
        // The band runs on past the page, from 700 to 1900 in the first case, so the colour has to
        // reach almost to the right edge.
        EXPECT_EQ (page.getPixelAt (c.pageWidth - 10, 150), SvColours::explorePageBg);
    }
}

TEST (PageBackground, KeepsTheArtworksOtherColoursAndTakesTheSchemeAtEachPaint)
{
    svtest::ColourTableGuard colours;

    // 600 x 1000 in a 1200-wide page fills the band (600, 0, 1200, 2000), twice the size: the
    // red square covers (1080, 800) to (1320, 1200).
    const auto artwork = makeArtwork (600.0f, 1000.0f);

    // Both rounds paint the same artwork. If the first paint left its colour in the artwork, the
    // second would find no black to replace and this loop would fail.
    for (const auto scheme : {juce::Colour (0xff1c1f21), juce::Colour (0xfff0e0d0)})
    {
        SvColours::explorePageBg = scheme;
        const auto page = paintPage (artwork.get(), 1200, 1000);
        EXPECT_EQ (page.getPixelAt (700, 100), scheme);
        EXPECT_EQ (page.getPixelAt (1150, 900), juce::Colours::red);
    }

    // Without artwork the painter must leave the page untouched.
    EXPECT_TRUE (imagecheck::getInkBounds (paintPage (nullptr, 300, 100)).isEmpty());
}

//==============================================================================
TEST (ToolbarButton, WidthsFollowTheBoldTwelvePixelText)
{
    // Has to equal the font the buttons measure with, since the expected widths below are computed
    // from it.
    const juce::Font font (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::bold);

    EXPECT_EQ (getToolbarButtonTextWidth ({}), 14);

    for (const juce::String text : {"Add Samples...", "Double Pane View", "i"})
    {
        SCOPED_TRACE (text);
        // The text width is rounded up before the padding of 14 is added, so a text 70.2 wide
        // gives 71 + 14 = 85.
        const auto textWidth = (int)std::ceil (font.getStringWidthFloat (text)) + 14;
        EXPECT_EQ (getToolbarButtonTextWidth (text), textWidth);

        const juce::TextButton button (text);
        EXPECT_EQ (getToolbarButtonIdealWidth (button, 0), textWidth);
        // An icon adds 23: its 20-pixel square and the 3-pixel gap to the text. A negative id
        // counts as an icon too, as the next check shows.
        EXPECT_EQ (getToolbarButtonIdealWidth (button, doublePaneGlyph), textWidth + 23);
        EXPECT_EQ (getToolbarButtonIdealWidth (button, -935), textWidth + 23);
    }

    // With no text, the padding and the icon remain: 14 + 23 = 37.
    EXPECT_EQ (getToolbarButtonIdealWidth (juce::TextButton(), doublePaneGlyph), 37);
}

TEST (ToolbarButton, TheBackgroundFollowsTheToggleThePointerAndTheEnabledState)
{
    svtest::ColourTableGuard colours;
    // The two backgrounds lie on opposite sides of mid grey, so that both directions of the hover
    // and press tint are covered. Pointer over takes the bright one from 240 to about 216,
    // pressing it to about 204.
    SvColours::filterToolbarButtonBg = juce::Colour (0xfff0f0f0);   // bright: contrasts towards black
    SvColours::filterToolbarButtonOnBg = juce::Colour (0xff3d454f); // dark: contrasts towards white
    const auto base = juce::Colour (0xff808080);

    const auto off = SvColours::filterToolbarButtonBg, on = SvColours::filterToolbarButtonOnBg;
    const auto black = juce::Colours::black, white = juce::Colours::white;

    // Pressed replaces the hover tint instead of adding to it: with over and down both set, only
    // 0.15 is expected. A disabled button ignores both flags and is laid over the base at alpha 76
    // of 255, so 240 over the base's 128 comes to about 161.
    const struct
    {
        const char* name;
        bool over, down, toggledOn, enabled;
        juce::Colour expected;
    } cases[] = {
        {"off", false, false, false, true, off},
        {"off, pointer over", true, false, false, true, off.overlaidWith (black.withAlpha (0.1f))},
        {"off, pressed", true, true, false, true, off.overlaidWith (black.withAlpha (0.15f))},
        {"on", false, false, true, true, on},
        {"on, pointer over", true, false, true, true, on.overlaidWith (white.withAlpha (0.1f))},
        {"on, pressed", true, true, true, true, on.overlaidWith (white.withAlpha (0.15f))},
        {"off, disabled, pressed", true, true, false, false,
         base.overlaidWith (off.withAlpha ((juce::uint8)76))},
        {"on, disabled", false, false, true, false, base.overlaidWith (on.withAlpha ((juce::uint8)76))},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image =
            paintButton ("Loops", 0, {2, 2, 80, 24}, c.over, c.down, c.toggledOn, c.enabled, base);
        // The sample is 3 pixels inside the left edge at mid height, clear of the centred text. It
        // may be off by 1 from blending; the pixel outside the bounds must be exactly the base,
        // because nothing should have been drawn there.
        EXPECT_TRUE (coloursMatch (image.getPixelAt (5, 14), c.expected));
        EXPECT_EQ (image.getPixelAt (1, 14), base) << "nothing outside the bounds";
    }
}

TEST (ToolbarButton, TextAndIconTakeTheForegroundOfTheirState)
{
    svtest::ColourTableGuard colours;
    // With transparent backgrounds on a clear image, the text and the icon are the only things
    // that leave pixels.
    SvColours::filterToolbarButtonBg = juce::Colours::transparentBlack;
    SvColours::filterToolbarButtonOnBg = juce::Colours::transparentBlack;
    // Both foregrounds use channels of 0 and 255 only. These survive partial coverage: a
    // half-covered pixel is still pure green with a lower alpha, so setting its alpha to 255 gives
    // back the exact colour for the comparison.
    SvColours::filterToolbarButtonFg = juce::Colour (0xff00ff00);
    SvColours::filterToolbarButtonOnFg = juce::Colour (0xffff00ff);

    for (const bool on : {false, true})
    {
        const auto foreground = on ? SvColours::filterToolbarButtonOnFg : SvColours::filterToolbarButtonFg;
        const auto image = paintButton ("MMMM", doublePaneGlyph, {0, 0, 120, 24}, false, false, on, true);

        // Every inked pixel is the foreground colour at some coverage; the icon's and the
        // text's cores are fully covered.
        EXPECT_EQ (imagecheck::countPixels (
                       image, [&] (juce::Colour c)
                       { return c.getAlpha() > 0 && c.withAlpha ((juce::uint8)255) != foreground; }),
                   0);
        // Also keeps the check above from passing on an empty image, in which no pixel has the
        // wrong colour.
        EXPECT_GT (imagecheck::countPixels (image, [&] (juce::Colour c) { return c == foreground; }), 20);
    }
}

TEST (ToolbarButton, PlacesTheIconLeftOfTheTextOrAloneInTheMiddle)
{
    svtest::ColourTableGuard colours;
    // White on a white base hides the button's own edges and corners, which would otherwise count
    // as foreground.
    SvColours::filterToolbarButtonBg = juce::Colour (0xffffffff);
    SvColours::filterToolbarButtonFg = juce::Colour (0xff000000);

    {
        SCOPED_TRACE ("icon and text");
        const juce::Rectangle<int> bounds (10, 2, 160, 24);
        const auto image = paintButton ("Double Pane View", doublePaneGlyph, bounds, false, false, false,
                                        true, juce::Colours::white);

        // The icon's 20-pixel square starts 7 in, the text follows after a 3-pixel gap.
        const auto icon = getForegroundBounds (image, {bounds.getX(), 2, 7 + 20 + 2, 24});
        EXPECT_GE (icon.getX(), bounds.getX() + 7);
        // The square covers 17 to 37; one more pixel is allowed for an antialiased edge.
        EXPECT_LE (icon.getRight(), bounds.getX() + 7 + 20 + 1);
        EXPECT_NEAR (icon.getCentreY(), bounds.getCentreY(), 1);

        // The text area starts at 7 + 20 + 3 = 30 and keeps 7 free on the right, hence the 37:
        // here it runs from 40 to 163, and the text is centred in it.
        const juce::Rectangle<int> textArea (bounds.getX() + 30, 2, bounds.getWidth() - 37, 24);
        // Searching 2 pixels wider on each side lets text that spills out of its area show up in
        // the check below.
        const auto text = getForegroundBounds (image, textArea.expanded (2, 0));
        EXPECT_GE (text.getX(), textArea.getX());
        EXPECT_NEAR (text.getCentreX(), textArea.getCentreX(), 2);
        // The strip covers only columns 38 and 39, so its background sample, 3 pixels in, is taken
        // at 41 inside the text area. That pixel has to be free of text as well.
        EXPECT_TRUE (getForegroundBounds (image, {bounds.getX() + 28, 2, 2, 24}).isEmpty()) << "the gap";
    }

    {
        SCOPED_TRACE ("icon alone");
        // 37 is the ideal width of a button with an icon and no text.
        const juce::Rectangle<int> bounds (5, 3, 37, 24);
        const auto image =
            paintButton ({}, doublePaneGlyph, bounds, false, false, false, true, juce::Colours::white);
        const auto icon = getForegroundBounds (image, bounds);
        EXPECT_FALSE (icon.isEmpty());
        EXPECT_NEAR (icon.getCentreX(), bounds.getCentreX(), 1);
        EXPECT_NEAR (icon.getCentreY(), bounds.getCentreY(), 1);
        // The 20-pixel square plus one pixel of antialiasing; a larger value would mean the icon
        // was stretched to fill the button.
        EXPECT_LE (icon.getWidth(), 21);
    }

    {
        SCOPED_TRACE ("a text too long for its button");
        const juce::Rectangle<int> bounds (0, 0, 60, 24);
        const auto image =
            paintButton ("Double Pane View", 0, bounds, false, false, false, true, juce::Colours::white);
        const auto text = getForegroundBounds (image, bounds);
        EXPECT_GE (text.getX(), 0);
        EXPECT_LE (text.getRight(), 60);
    }
}

//==============================================================================
namespace
{
/** A library page as the views paint it: its own colour, the background artwork, then a row of
    toolbar buttons.
*/
class ToolbarPage : public juce::Component
{
public:
    ToolbarPage()
    {
        // Our own artwork: two film reels whose black takes the scheme's page colour.
        const char* const reelSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 300 1000">
            <circle cx="150" cy="250" r="140" fill="#000000"/>
            <circle cx="150" cy="250" r="20" fill="#30363d"/>
            <circle cx="150" cy="180" r="30" fill="#30363d"/>
            <circle cx="150" cy="320" r="30" fill="#30363d"/>
            <circle cx="80" cy="250" r="30" fill="#30363d"/>
            <circle cx="220" cy="250" r="30" fill="#30363d"/>
            <circle cx="150" cy="650" r="140" fill="#000000"/>
            <circle cx="150" cy="650" r="20" fill="#30363d"/>
        </svg>)";
        artwork = juce::Drawable::createFromImageData (reelSvg, std::strlen (reelSvg));
    }

    void paint (juce::Graphics& g) override
    {
        // Painted from back to front: the page colour covers the whole component, the artwork its
        // band, and the buttons lie on top of both.
        g.fillAll (SvColours::bg);
        paintPageBackground (artwork.get(), g, getWidth());

        int x = 10;

        // Works out the ideal width from plain data, as there is no button component to ask: 37
        // for an icon alone, otherwise the text width plus 23 where there is an icon. Neighbours
        // are 8 pixels apart.
        for (const auto& b : buttons)
        {
            const auto width =
                b.text.isEmpty() ? 37 : getToolbarButtonTextWidth (b.text) + (b.iconId != 0 ? 23 : 0);
            paintToolbarButton (g, b.over, b.down, b.text, b.iconId, {x, 10, width, 24}, b.on, b.enabled);
            x += width + 8;
        }
    }

    // The state a live button would get from the mouse and its toggle, held as fixed flags so that
    // the picture does not depend on where the pointer is. An empty text means an icon alone.
    struct Button
    {
        juce::String text;
        int iconId;
        bool over, down, on, enabled;
    };

    // Filled while the page is being constructed, which is when the "plus" icon is looked up, so
    // the icon files have to be in place before that.
    const std::vector<Button> buttons{
        {"Add Samples...", SvCustomIcons::getIconIdForName ("plus"), false, false, false, true},
        {"Double Pane View", doublePaneGlyph, true, false, false, true},
        {"Loops", 0, false, false, true, true},
        {"One-shots", 0, false, true, true, true},
        {{}, doublePaneGlyph, false, false, false, true},
        {"Disabled", 0, false, false, false, false},
    };

    std::unique_ptr<juce::Drawable> artwork;
};
} // namespace

TEST (PagePaintersScreenshot, AToolbarRowOverThePageBackground)
{
    // The registry icons come from the installed assets; they stay only for this test.
    const auto icons = zel::getAssetsFolder().getChildFile ("icons_v5");
    // True only if the folder was missing and the copy succeeded, so the clean-up below leaves an
    // installed folder alone. The copy comes before the page, whose construction already looks up
    // an icon.
    const bool copiedIcons =
        !icons.isDirectory() &&
        svtest::getRepositoryAssetsFolder().getChildFile ("icons_v5").copyDirectoryTo (icons);

    ToolbarPage page;
    page.setSize (760, 420);
    page.addToDesktop (0);
    page.setTopLeftPosition (20, 20);
    page.setVisible (true);
    // A component without a parent counts as showing only once it has a visible window, and that
    // may take some messages to happen.
    svtest::pumpMessagesUntil ([&] { return page.isShowing(); });
    svtest::pumpMessagesFor (200);

    const auto snapshot = page.createComponentSnapshot (page.getLocalBounds());
    page.removeFromDesktop();

    // Done before the assertions, because a failed ASSERT returns from the test at once and would
    // leave the copied icons behind.
    if (copiedIcons)
        icons.deleteRecursively();

    const auto file = svtest::getTestOutputFolder().getChildFile ("page_background_and_toolbar_buttons.png");
    // FileOutputStream appends to an existing file, so the picture of an earlier run has to go
    // first.
    file.deleteFile();
    {
        // The inner scope closes the stream, so the file is completely written before it is
        // checked.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (snapshot, out));
    }

    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (snapshot.getPixelAt (5, 400), SvColours::bg) << "left of the artwork: the page's own colour";
    EXPECT_EQ (snapshot.getPixelAt (560, 200), SvColours::explorePageBg) << "the reel, recoloured";
    // The first button starts at (10, 10) and is 24 high, so this is 2 pixels inside its left edge
    // at mid height, in its untoggled state.
    EXPECT_EQ (snapshot.getPixelAt (12, 22), SvColours::filterToolbarButtonBg);
}
