// The browser's small widgets: the count badge's text, the tab title button's text, colour and
// underline, the minimal toolbar's logo and navigation area, the toolbar stack's layout and the
// folder chooser's chevrons.

#include "image_checks.h"

#include <common/sv_test_support.h>

#include <browser/sv_main_toolbar.h>
#include <browser/sv_minimal_toolbar.h>
#include <librarytree/sv_select_folder_dialog.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_look_and_feel.h>
#include <ui/sv_toolbar_stack.h>
#include <ui/sv_underlined_text_button.h>

#include <gtest/gtest.h>

namespace smallwidgetstest
{
// Returns void because the ASSERT macros leave the function with a plain return. A failure here is
// recorded, but the calling test goes on to its own checks.
void saveSmallWidgetPng (const juce::Image& image, const juce::String& name)
{
    const auto folder = svtest::getTestOutputFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    // FileOutputStream appends to a file that already exists, so an image from an earlier run has
    // to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

// Compares with a tolerance of 24, so that slightly blended pixels still count as the colour. The
// pixel counts in these tests rest on it.
bool isColourNear (juce::Colour a, juce::Colour b)
{
    return imagecheck::coloursAreClose (a, b, 24);
}

/** The look and feel that resolves the embedded faces, for the lifetime of a test. */
struct ScopedAppLookAndFeel
{
    // The member is already constructed when this body runs, so the default look and feel points
    // at a complete object.
    ScopedAppLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    // Runs before the member is destroyed. Passing null brings back JUCE's own default, so no
    // component is left with a dangling look and feel.
    ~ScopedAppLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    SvLookAndFeel lookAndFeel;
};

//==============================================================================
TEST (MainToolbarCountBadge, CountsAreAbbreviatedInThousandsAndOnlyANewCountRepaints)
{
    // Below 1000 the number is shown as it is, negatives included. From 1000 one decimal is
    // rounded: 1549 gives "1.5k", 1550 gives "1.6k" and 9999 gives "10.0k". From 10000 whole
    // thousands are cut, not rounded, so 10999 is still "10k". There is no step for millions:
    // 2000000 is "2000k".
    const struct
    {
        int count;
        const char* text;
    } cases[] = {
        {0, "0"},          {999, "999"},       {1000, "1.0k"},   {1549, "1.5k"},
        {1550, "1.6k"},    {9999, "10.0k"},    {10000, "10k"},   {10999, "10k"},
        {123456, "123k"},  {2000000, "2000k"}, {-5, "-5"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.count);
        EXPECT_EQ (MainToolbar::formatCount (c.count), c.text);

        // A new toolbar for each case, so that no earlier count affects the text.
        MainToolbar toolbar;
        toolbar.setCount (c.count);
        EXPECT_EQ (toolbar.getCountText(), c.text);
        EXPECT_EQ (toolbar.getBadge().getText(), c.text);
    }

    // The same count twice changes nothing; each different one repaints the badge once.
    MainToolbar toolbar;
    EXPECT_EQ (toolbar.getCountText(), "") << "no badge before the first count";

    // The repaint totals add up over the steps, as one toolbar is used for all of them. The first
    // 0 counts as a change from having no count. 1549 and 1500 both read "1.5k", yet the total
    // goes from 2 to 3: it is the count that is compared, not the text.
    const struct
    {
        int count;
        int repaints;
    } steps[] = {{0, 1}, {0, 1}, {1549, 2}, {1549, 2}, {1500, 3}, {0, 4}};

    for (const auto& s : steps)
    {
        toolbar.setCount (s.count);
        EXPECT_EQ (toolbar.getBadge().getNumRepaintRequests(), s.repaints) << s.count;
    }
}

TEST (MainToolbarCountBadge, SnapshotShowsTheBadgeAtTheRightEnd)
{
    // Declared before the toolbar, so it is destroyed after it.
    ScopedAppLookAndFeel laf;
    MainToolbar toolbar;
    toolbar.setSize (320, 36);
    toolbar.setCount (1549);

    // Drawn at twice the size: the 320 x 36 toolbar gives an image of 640 x 72 pixels.
    const auto image = toolbar.createComponentSnapshot (toolbar.getLocalBounds(), true, 2.0f);
    saveSmallWidgetPng (image, "main_toolbar_count_badge.png");

    const auto badge = toolbar.getBadge().getBounds();
    EXPECT_GT (badge.getWidth(), 20);
    // The badge ends 6 pixels short of the toolbar's right edge.
    EXPECT_EQ (badge.getRight(), 320 - 6);
    EXPECT_TRUE (toolbar.getLocalBounds().contains (badge));

    // The bounds are in component units and the image has two pixels to each, so position and size
    // are both doubled.
    const auto badgeImage = image.getClippedImage (badge * 2);
    const auto fill = imagecheck::countPixels (badgeImage, [] (juce::Colour c)
                                               { return isColourNear (c, SvColours::searchBadgeBg); });
    // The badge's text is drawn in the toolbar's background colour, so that is the colour to look
    // for inside the badge.
    const auto ink = imagecheck::countPixels (badgeImage, [] (juce::Colour c)
                                              { return isColourNear (c, SvColours::mainToolbarBg); });
    // A third of the area is asked for, which leaves room for the text and for the pill's rounded
    // ends.
    EXPECT_GT (fill, badgeImage.getWidth() * badgeImage.getHeight() / 3) << "the pill is filled";
    EXPECT_GT (ink, 10) << "the text is drawn on it";

    // 400 of the 640 image columns, which are the left 200 units of the toolbar at its full
    // height.
    const auto left = image.getClippedImage ({0, 0, 400, 72});
    EXPECT_EQ (imagecheck::countPixels (left, [] (juce::Colour c)
                                        { return !isColourNear (c, SvColours::mainToolbarBg); }),
               0)
        << "nothing but the background away from the badge";
}

//==============================================================================
TEST (UnderlinedTextButton, HeightsGiveTheTextAndUnderlineTheirRows)
{
    // From the bottom up, the rows are 5 pixels of space, an underline of at most 2, a gap of 2
    // and then the text. A height of 30 puts the underline at 30 - 5 - 2 = 23 and leaves 23 - 2 =
    // 21 for the text. Lower buttons lose the text first: 9 has an underline but no text row, 6
    // has one pixel of underline, and 5 has neither. No value goes below 0.
    const struct
    {
        int height, underlineHeight, underlineY, textHeight;
    } cases[] = {
        {0, 0, 0, 0}, {5, 0, 0, 0}, {6, 1, 0, 0}, {7, 2, 0, 0}, {9, 2, 2, 0}, {10, 2, 3, 1}, {30, 2, 23, 21},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        const auto m = UnderlinedTextButton::getMetrics (c.height);
        EXPECT_EQ (m.underlineHeight, c.underlineHeight);
        EXPECT_EQ (m.underlineY, c.underlineY);
        EXPECT_EQ (m.textHeight, c.textHeight);
    }
}

TEST (UnderlinedTextButton, TextColourAndUnderlineFollowToggleGreyedSizeAndJustification)
{
    ScopedAppLookAndFeel laf;
    const auto centredBottom = juce::Justification (juce::Justification::centredBottom);
    const auto bottomLeft = juce::Justification (juce::Justification::bottomLeft);
    const auto centredLeft = juce::Justification (juce::Justification::centredLeft);
    const auto bottomRight = juce::Justification (juce::Justification::bottomRight);
    const auto centredRight = juce::Justification (juce::Justification::centredRight);
    const auto topLeft = juce::Justification (juce::Justification::topLeft);

    // Which of the expected rectangles below a case is checked against; "none" means an empty one.
    enum class Underline
    {
        none,
        left,
        centre,
        right
    };

    // Each case differs from the "on" case in one respect or two. A button that is off has its
    // text in the colour named Selected, and one that is on in the colour named Unselected. Greyed
    // overrides the text colour in both states but leaves the underline to the toggle state. At a
    // width of 60 the long text gives way to the short one.
    const struct
    {
        const char* what;
        int width, height;
        bool on, greyed;
        juce::Justification justification;
        const char* shown;
        // A pointer to the scheme's entry, so the colour is read when the case is checked and not
        // when the table is built.
        juce::Colour* text;
        Underline underline;
    } cases[] = {
        {"off", 300, 30, false, false, bottomLeft, "My Collections", &SvColours::collectionsSidebarTabTextSelected,
         Underline::none},
        {"on", 300, 30, true, false, bottomLeft, "My Collections", &SvColours::collectionsSidebarTabTextUnselected,
         Underline::left},
        {"60 px wide", 60, 30, true, false, bottomLeft, "Collections", &SvColours::collectionsSidebarTabTextUnselected,
         Underline::left},
        {"5 px high", 300, 5, true, false, bottomLeft, "My Collections",
         &SvColours::collectionsSidebarTabTextUnselected, Underline::none},
        {"greyed, off", 300, 30, false, true, bottomLeft, "My Collections",
         &SvColours::collectionsSidebarTabTextDisabled, Underline::none},
        {"greyed, on", 300, 30, true, true, bottomLeft, "My Collections", &SvColours::collectionsSidebarTabTextDisabled,
         Underline::left},
        {"centred bottom", 300, 30, true, false, centredBottom, "My Collections",
         &SvColours::collectionsSidebarTabTextUnselected, Underline::centre},
        {"centred left", 300, 30, true, false, centredLeft, "My Collections",
         &SvColours::collectionsSidebarTabTextUnselected, Underline::left},
        {"bottom right", 300, 30, true, false, bottomRight, "My Collections",
         &SvColours::collectionsSidebarTabTextUnselected, Underline::right},
        {"centred right", 300, 30, true, false, centredRight, "My Collections",
         &SvColours::collectionsSidebarTabTextUnselected, Underline::right},
        {"top left", 300, 30, true, false, topLeft, "My Collections", &SvColours::collectionsSidebarTabTextUnselected,
         Underline::none},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        UnderlinedTextButton button ("My Collections", "Collections", c.justification);
        // The name stays the long text, also in the case where the short one is shown.
        EXPECT_EQ (button.getName(), "My Collections");
        button.setSize (c.width, c.height);
        // Sets the state without telling listeners, as only the look is under test.
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setGreyed (c.greyed);

        EXPECT_EQ (button.getShownText(), c.shown);
        const auto attributed = button.makeAttributedText (button.getShownText());
        // Has to hold before attribute 0 is read below, hence an ASSERT.
        ASSERT_EQ (attributed.getNumAttributes(), 1);
        EXPECT_EQ (attributed.getAttribute (0).colour, *c.text);
        EXPECT_EQ (attributed.getAttribute (0).font.getHeight(), 16.0f);
        EXPECT_TRUE (attributed.getAttribute (0).font.isBold());

        // A fixed width in place of a measured one, so the expected rectangles don't depend on the
        // font. In a button 300 wide, a centred line starts at (300 - 50) / 2 = 125 and one on the
        // right at 300 - 50 = 250.
        const float textWidth = 50.0f;
        const auto line = button.getUnderlineArea (textWidth);

        switch (c.underline)
        {
            case Underline::none:
                // Reached for three different reasons: the button is off, it is too low to have an
                // underline, or its text is justified to the top.
                EXPECT_TRUE (line.isEmpty()) << line.toString();
                break;
            case Underline::left:
                // The underline sits in row 23 for the vertically centred justifications as well
                // as the bottom ones; only the horizontal part moves it.
                EXPECT_EQ (line, juce::Rectangle<float> (0.0f, 23.0f, textWidth, 2.0f));
                break;
            case Underline::centre:
                EXPECT_EQ (line, juce::Rectangle<float> (125.0f, 23.0f, textWidth, 2.0f));
                break;
            case Underline::right:
                EXPECT_EQ (line, juce::Rectangle<float> (250.0f, 23.0f, textWidth, 2.0f));
                break;
        }

        // What is painted agrees: the underline's row holds the accent only when there is one.
        const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);

        // Row 23 exists only in the cases that are 30 high; the one that is 5 high goes to the
        // blank check instead.
        if (c.height > 5)
        {
            // Limited to the two underline rows on purpose: when the button is off, its text has
            // this same accent colour and would be counted in a larger area.
            const auto row = image.getClippedImage ({0, 23, c.width, 2});
            const auto accent = imagecheck::countPixels (row, [] (juce::Colour p)
                                                         { return isColourNear (p, SvColours::collectionsSidebarTabTextSelected); });
            EXPECT_EQ (accent > 0, c.underline != Underline::none) << accent;

            // The text is drawn in its colour above the underline.
            const auto text = image.getClippedImage ({0, 0, c.width, 21});
            const auto inText = imagecheck::countPixels (text, [&c] (juce::Colour p)
                                                         { return isColourNear (p, *c.text); });
            EXPECT_GT (inText, 5);
        }
        else
        {
            // The image can be entirely blank because the button paints no background of its own.
            EXPECT_TRUE (imagecheck::isBlank (image)) << "no room: neither text nor underline";
        }
    }
}

TEST (UnderlinedTextButton, SnapshotOfATabRowWithTheChosenTabUnderlined)
{
    ScopedAppLookAndFeel laf;
    juce::Component row;
    row.setSize (360, 34);
    UnderlinedTextButton collections ("My Collections", "Collections", juce::Justification::bottomLeft);
    UnderlinedTextButton packs ("Favourite Packs", "Packs", juce::Justification::bottomLeft);
    row.addAndMakeVisible (collections);
    row.addAndMakeVisible (packs);
    collections.setBounds (10, 6, 170, 28);
    packs.setBounds (190, 6, 80, 28); // too narrow for the long text
    collections.setToggleState (true, juce::dontSendNotification);

    // The buttons leave their background clear, so this stands in for the panel behind them and
    // gives the saved image its colour.
    struct Background : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (SvColours::sidebarBgAlt); }
    } background;
    background.setBounds (row.getLocalBounds());
    row.addAndMakeVisible (background);
    // It was added last and would otherwise cover both buttons.
    background.toBack();

    const auto image = row.createComponentSnapshot (row.getLocalBounds(), true, 2.0f);
    saveSmallWidgetPng (image, "underlined_tab_row.png");

    // At 80 pixels the long text doesn't fit, while the other button has 170 and keeps its own.
    EXPECT_EQ (packs.getShownText(), "Packs");
    EXPECT_EQ (collections.getShownText(), "My Collections");

    // Cuts the two underline rows of a button out of the snapshot. The buttons are 28 high, so the
    // underline starts at 28 - 5 - 2 = 21 below their top, and everything is doubled for the
    // image's scale.
    const auto underlineRow = [&image] (const juce::Rectangle<int>& bounds)
    {
        return image.getClippedImage (juce::Rectangle<int> (bounds.getX(), bounds.getY() + 21, bounds.getWidth(), 2) * 2);
    };
    const auto isAccent = [] (juce::Colour p) { return isColourNear (p, SvColours::collectionsSidebarTabTextSelected); };
    EXPECT_GT (imagecheck::countPixels (underlineRow (collections.getBounds()), isAccent), 40);
    // This button is off. Its text has the accent colour too, but lies above the two rows that are
    // counted.
    EXPECT_EQ (imagecheck::countPixels (underlineRow (packs.getBounds()), isAccent), 0);
}

//==============================================================================
TEST (MinimalToolbar, TheLogoAndTheNavigationToolbarShareTheBarByWidth)
{
    // The logo is looked up below the folder named by this environment variable. The test writes
    // and deletes reel.svg there, so the file's presence is in its own hands.
    const auto assets = juce::File (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_ASSETS_DIR", {}));
    const auto reel = assets.getChildFile ("tabs_bar").getChildFile ("reel.svg");

    // The logo starts at x = 10 and is as wide as the bar allows, up to 60: a bar of 60 leaves 60
    // - 10 = 50. The navigation toolbar starts at x = 80 and takes the rest, so a bar of 81 gives
    // it 1 pixel and one of 300 gives it 220. Bars narrower than 80 give it a width of 0, not a
    // negative one. In the smallest bar the logo's area is empty.
    const struct
    {
        const char* what;
        bool logoFile;
        int width, height;
        juce::Rectangle<int> logoArea, navigation;
    } cases[] = {
        {"60 wide, with the logo", true, 60, 40, {10, 12, 50, 20}, {80, 0, 0, 40}},
        {"60 wide, reel.svg missing", false, 60, 40, {10, 12, 50, 20}, {80, 0, 0, 40}},
        {"300 wide", true, 300, 40, {10, 12, 60, 20}, {80, 0, 220, 40}},
        {"81 wide", false, 81, 40, {10, 12, 60, 20}, {80, 0, 1, 40}},
        {"5 wide, 10 high", true, 5, 10, {5, 12, 0, 0}, {80, 0, 0, 10}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.logoFile)
        {
            reel.getParentDirectory().createDirectory();
            // A solid black square, so that any part of the logo left in its own colour shows up
            // in the count of black pixels.
            ASSERT_TRUE (reel.replaceWithText ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\">"
                                               "<rect x=\"0\" y=\"0\" width=\"40\" height=\"40\" fill=\"#000000\"/></svg>"));
        }
        else
        {
            // An earlier case may have left the file, and this case needs it gone before the
            // toolbar is built.
            reel.deleteFile();
        }

        SvMinimalToolbar toolbar (std::make_unique<juce::Component>());
        toolbar.setSize (c.width, c.height);
        // The logo depends on the file alone: the bar that is 5 wide has one too, though it has no
        // area to draw it in.
        EXPECT_EQ (toolbar.getLogo() != nullptr, c.logoFile);
        // Worked out from the size only, so the area is the same whether or not there is a logo.
        EXPECT_EQ (SvMinimalToolbar::getLogoArea (c.width, c.height), c.logoArea);
        EXPECT_EQ (toolbar.getNavigationToolbar()->getBounds(), c.navigation);
        EXPECT_TRUE (toolbar.getNavigationToolbar()->isVisible());

        const auto image = toolbar.createComponentSnapshot (toolbar.getLocalBounds(), true, 1.0f);
        const auto recoloured = imagecheck::countPixels (image, [] (juce::Colour p)
                                                         { return isColourNear (p, SvColours::filterResultsSubPageSelectedFg); });
        const auto black = imagecheck::countPixels (image, [] (juce::Colour p) { return isColourNear (p, juce::Colours::black); });
        // Counts what is neither background nor logo colour, which would catch a logo that was
        // only partly recoloured.
        const auto others = imagecheck::countPixels (image, [] (juce::Colour p)
                                                     {
                                                         return !isColourNear (p, SvColours::navigationToolbarBg) &&
                                                                !isColourNear (p, SvColours::filterResultsSubPageSelectedFg);
                                                     });

        EXPECT_EQ (black, 0) << "the logo's black is always replaced";
        EXPECT_EQ (others, 0) << "only the background and the logo";

        // The bar that is 5 wide has the file but an empty area, so it belongs with the cases
        // where nothing is drawn.
        if (c.logoFile && !c.logoArea.isEmpty())
        {
            EXPECT_GT (recoloured, 0);
            // The logo stays inside its area.
            EXPECT_EQ (imagecheck::countPixels (image.getClippedImage ({0, 0, c.logoArea.getX(), c.height}),
                                                [] (juce::Colour p) { return isColourNear (p, SvColours::filterResultsSubPageSelectedFg); }),
                       0);
        }
        else
        {
            EXPECT_EQ (recoloured, 0) << "nothing but the background";
        }
    }

    // The last case writes the file again, so it is removed here for whatever uses the folder
    // next.
    reel.deleteFile();
}

//==============================================================================
TEST (ToolbarStack, TheStackIsAsHighAsItsVisibleToolbarsAndFollowsTheirChanges)
{
    SvToolbar stack;
    // Only the width is given. The height starts at 0 and is then set by the stack itself from its
    // toolbars.
    stack.setSize (200, 0);
    // Declared after the stack, so they are destroyed before it while still being its children.
    juce::Component first, second, third;
    // The toolbars keep their own heights, but their width of 10 is replaced by the stack's.
    first.setSize (10, 20);
    second.setSize (10, 30);
    third.setSize (10, 40);
    stack.addAndMakeVisible (first);
    stack.addAndMakeVisible (second);
    stack.addAndMakeVisible (third);

    // Expects exactly three rectangles, in the order first, second, third, whatever the order in
    // the stack is.
    const auto expectColumn = [&] (int height, std::vector<juce::Rectangle<int>> bounds)
    {
        EXPECT_EQ (stack.getHeight(), height);
        EXPECT_EQ (first.getBounds(), bounds[0]);
        EXPECT_EQ (second.getBounds(), bounds[1]);
        EXPECT_EQ (third.getBounds(), bounds[2]);
    };

    {
        SCOPED_TRACE ("three toolbars");
        expectColumn (90, {{0, 0, 200, 20}, {0, 20, 200, 30}, {0, 50, 200, 40}});
    }
    {
        SCOPED_TRACE ("the middle one hidden: the stack shrinks by it, the one below moves up");
        second.setVisible (false);
        // 20 + 40 = 60. The hidden toolbar's bounds are not checked, which is why the helper isn't
        // used here.
        EXPECT_EQ (stack.getHeight(), 60);
        EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (0, 0, 200, 20));
        EXPECT_EQ (third.getBounds(), juce::Rectangle<int> (0, 20, 200, 40));
    }
    {
        SCOPED_TRACE ("shown again");
        second.setVisible (true);
        expectColumn (90, {{0, 0, 200, 20}, {0, 20, 200, 30}, {0, 50, 200, 40}});
    }
    {
        SCOPED_TRACE ("the first grows");
        // A toolbar's own change of height is enough to lay the stack out again: 25 + 30 + 40 =
        // 95, and the two below move down by 5.
        first.setSize (200, 25);
        expectColumn (95, {{0, 0, 200, 25}, {0, 25, 200, 30}, {0, 55, 200, 40}});
    }
    {
        SCOPED_TRACE ("one moved away is put back");
        // Only the position changes here, not the size, so the stack has to react to moves as
        // well.
        third.setTopLeftPosition (40, 300);
        expectColumn (95, {{0, 0, 200, 25}, {0, 25, 200, 30}, {0, 55, 200, 40}});
    }
    {
        SCOPED_TRACE ("the stack widens");
        // The height is passed on unchanged; the new width must reach all three toolbars.
        stack.setSize (260, stack.getHeight());
        expectColumn (95, {{0, 0, 260, 25}, {0, 25, 260, 30}, {0, 55, 260, 40}});
    }
    {
        SCOPED_TRACE ("one removed no longer counts, nor is it followed");
        stack.removeChildComponent (&first);
        // 30 + 40 = 70, with the second toolbar moved up to the top.
        EXPECT_EQ (stack.getHeight(), 70);
        EXPECT_EQ (second.getBounds(), juce::Rectangle<int> (0, 0, 260, 30));
        // The removed toolbar still exists and changes its size. If the stack went on listening to
        // it, this would disturb the layout.
        first.setSize (10, 500);
        EXPECT_EQ (stack.getHeight(), 70);
    }
    {
        SCOPED_TRACE ("added again, at the end");
        stack.addAndMakeVisible (first);
        // The toolbar comes back with the height it was given meanwhile, so the stack is 70 + 500
        // = 570 high, and its width is stretched from 10 to 260 again.
        EXPECT_EQ (stack.getHeight(), 570);
        EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (0, 70, 260, 500));
    }
}

TEST (ToolbarStack, AToolbarDeletedWhileStackedLeavesTheStackConsistent)
{
    SvToolbar stack;
    stack.setSize (100, 0);
    juce::Component kept;
    kept.setSize (10, 15);
    stack.addAndMakeVisible (kept);

    {
        // Destroyed at the end of this block while it is still a child of the stack, without being
        // removed first.
        juce::Component passing;
        passing.setSize (10, 25);
        stack.addAndMakeVisible (passing);
        EXPECT_EQ (stack.getHeight(), 40);
    }

    EXPECT_EQ (stack.getHeight(), 15);
    // Hiding the remaining toolbar forces another layout after the deletion, which must work from
    // the remaining child alone. With nothing visible the height is 0.
    kept.setVisible (false);
    EXPECT_EQ (stack.getHeight(), 0);
}

//==============================================================================
TEST (FolderChooserChevron, TheGlyphSquareIsTheCentredSquareWidenedBy2)
{
    // The square's side is the shorter side of the area, and 2 is added on each of its four sides.
    // For the last case the side is 12, centred at y = 4 + (30 - 12) / 2 = 13; widened, it starts
    // at (8, 11) and measures 12 + 4 = 16.
    const struct
    {
        juce::Rectangle<float> area, expected;
    } cases[] = {
        {{0.0f, 0.0f, 16.0f, 16.0f}, {-2.0f, -2.0f, 20.0f, 20.0f}},
        {{0.0f, 0.0f, 24.0f, 16.0f}, {2.0f, -2.0f, 20.0f, 20.0f}},
        {{10.0f, 4.0f, 12.0f, 30.0f}, {8.0f, 11.0f, 16.0f, 16.0f}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (FolderSelectionTreeItem::getChevronArea (c.area), c.expected) << c.area.toString();
}

TEST (FolderChooserChevron, OpenAndClosedFoldersDrawDifferentChevronsInTheDialogTextColour)
{
    // The extra parentheses matter: without them this line would declare a function named item.
    FolderSelectionTreeItem item ((CloudItem()));
    const auto draw = [&item] (bool open)
    {
        // Openness is set on the same item for both drawings, so it is the one thing that differs
        // between the images.
        item.setOpenness (open ? 2 : 1);
        auto image = imagecheck::makeClearImage (24, 24);
        juce::Graphics g (image);
        // The area is widened by 2 on each side for the glyph, giving 2 to 22 in both directions,
        // which still fits the 24 x 24 image. Black is passed as the colour so that it can't be
        // mistaken for the text colour expected below.
        item.paintOpenCloseButton (g, {4.0f, 4.0f, 16.0f, 16.0f}, juce::Colours::black, false);
        return image;
    };

    const auto open = draw (true);
    const auto closed = draw (false);
    // The image starts out clear, so the alpha limit leaves out the faint edge pixels and counts
    // only the solid part of the stroke.
    const auto inText = [] (juce::Colour p) { return p.getAlpha() > 200 && isColourNear (p, SvColours::dialogTextBody); };

    EXPECT_GT (imagecheck::countPixels (open, inText), 4);
    EXPECT_GT (imagecheck::countPixels (closed, inText), 4);
    EXPECT_FALSE (imagecheck::imagesAreEqual (open, closed));

    // The chevron down is wider than high, the one pointing right higher than wide.
    const auto openInk = imagecheck::getInkBounds (open);
    const auto closedInk = imagecheck::getInkBounds (closed);
    EXPECT_GT (openInk.getWidth(), openInk.getHeight());
    EXPECT_GT (closedInk.getHeight(), closedInk.getWidth());
}
} // namespace smallwidgetstest
