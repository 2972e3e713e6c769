// Where the audition player's parts go for player sizes in both views (the knob hiding, the
// master actions hiding, nothing ever negative), and the "Rendering" badge: its dots' colour
// rotation, its steps and where it draws.

#include <auditionplayer/sv_audition_layout.h>
#include <common/sv_test_support.h>
#include <ui/sv_colour_scheme.h>

#include "../ui/image_checks.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;
} // namespace

// Pins the layout to exact pixels, and the expected rectangles depend on each other. In the wide
// compact case the transport ends at 10 + 250 = 260, the knob's 180 bring the toolbar to 440, and
// its 310 bring the editor body to 750. Heights add up too: in the multi-track case 300 high, 74
// for the bar, 172 for the body and 54 for the track rows fill the player. At 40 high the bar
// takes everything and the other two get 0, not a negative height.
TEST (AuditionPlayerLayout, PartsForPlayerSizesAndViews)
{
    struct Case
    {
        const char* what;
        int width, height;
        bool compact;
        // An empty volumeKnob or trackSelector stands for "not compared": the loop checks those
        // two only when the case shows them. The other four are compared in each case, so
        // masterActions needs real numbers even where the actions hide, as with 18 wide at player
        // width 300.
        Rect transport, masterActions, volumeKnob, toolbar, editorBody, trackSelector;
        bool actionsShown, knobShown;
    };

    // Width 1400: N 1377, T 250, A 220, R 907 from G 260; K = 180 (a quarter is 226).
    // Compact: V = min(727, max(417, 270)) = 417, the toolbar min(727 - 417, 310) = 310 wide.
    const Case cases[] = {
        {"narrow: the knob hides",
         500,
         74,
         true,
         {10, 0, 250, 74},
         {276, 10, 211, 54},
         {},
         {267, 0, 0, 74},
         {267, 8, 0, 58},
         {},
         true,
         false},
        {"wide compact",
         1400,
         74,
         true,
         {10, 0, 250, 74},
         {1176, 10, 211, 54},
         {263, 26, 174, 22},
         {440, 0, 310, 74},
         {750, 8, 407, 58},
         {},
         true,
         true},
        {"wide compact, taller than the bar",
         1400,
         200,
         true,
         {10, 0, 250, 74},
         {1176, 10, 211, 54},
         {263, 26, 174, 22},
         {440, 0, 310, 74},
         {750, 8, 407, 58},
         {},
         true,
         true},
        {"wide multi-track",
         1400,
         300,
         false,
         {10, 0, 250, 74},
         {1176, 10, 211, 54},
         {263, 26, 174, 22},
         {440, 0, 727, 74},
         {0, 74, 1400, 172},
         {0, 246, 1400, 54},
         true,
         true},
        {"multi-track 40 high",
         1400,
         40,
         false,
         {10, 0, 250, 40},
         {1176, 10, 211, 20},
         {263, 26, 174, 0},
         {440, 0, 727, 40},
         {0, 40, 1400, 0},
         {0, 40, 1400, 0},
         true,
         true},
        // N 277: T 250, A 27, so the actions hide; R 0.
        {"actions too narrow",
         300,
         74,
         true,
         {10, 0, 250, 74},
         {269, 10, 18, 54},
         {},
         {260, 0, 0, 74},
         {260, 8, 0, 58},
         {},
         false,
         false},
        {"narrower than the margins",
         20,
         74,
         false,
         {10, 0, 0, 74},
         {19, 10, 0, 54},
         {},
         {10, 0, 0, 74},
         {0, 74, 20, 0},
         {0, 74, 20, 0},
         false,
         false},
        {"empty",
         0,
         0,
         true,
         {10, 0, 0, 0},
         {19, 10, 0, 0},
         {},
         {10, 0, 0, 0},
         {10, 8, 0, 0},
         {},
         false,
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // compute takes plain numbers and returns the rectangles, so no player, window or audio
        // device is needed here.
        const auto layout = AuditionPlayerLayout::compute (c.width, c.height, c.compact);

        EXPECT_EQ (layout.transport, c.transport);
        EXPECT_EQ (layout.masterActions, c.masterActions);
        EXPECT_EQ (layout.masterActionsVisible, c.actionsShown);
        EXPECT_EQ (layout.volumeKnobVisible, c.knobShown);

        if (c.knobShown)
        {
            EXPECT_EQ (layout.volumeKnob, c.volumeKnob);
        }

        EXPECT_EQ (layout.toolbar, c.toolbar);
        EXPECT_EQ (layout.editorBody, c.editorBody);
        // The track rows depend on the view alone: they count as visible in the multi-track view
        // even when their height is 0, as in the case 40 high.
        EXPECT_EQ (layout.trackSelectorVisible, !c.compact);

        if (!c.compact)
        {
            EXPECT_EQ (layout.trackSelector, c.trackSelector);
        }
    }
}

// Sweeps sizes instead of pinning numbers: 229 widths from 0 to 1596, six heights and both views.
// The heights include 74 and 75, on either side of the point where the top bar stops growing. The
// first failure ends the test, because these are ASSERT checks.
TEST (AuditionPlayerLayout, NothingIsEverNegativeAndTheTopBarFitsTheStrip)
{
    for (int width = 0; width <= 1600; width += 7)
        for (const int height : {0, 10, 40, 74, 75, 300})
            for (const bool compact : {true, false})
            {
                const auto layout = AuditionPlayerLayout::compute (width, height, compact);

                // Hidden parts are included, so their rectangles must keep non-negative sizes as
                // well.
                for (const auto& r : {layout.transport, layout.masterActions, layout.volumeKnob,
                                      layout.toolbar, layout.editorBody, layout.trackSelector})
                {
                    ASSERT_GE (r.getWidth(), 0) << width << " x " << height;
                    ASSERT_GE (r.getHeight(), 0) << width << " x " << height;
                }

                // The toolbar never runs into the master actions.
                if (layout.masterActionsVisible)
                {
                    ASSERT_LE (layout.toolbar.getRight(), layout.masterActions.getX()) << width;
                }
            }
}

//==============================================================================
TEST (RenderingIndicator, DotColoursRotateRightwards)
{
    struct Case
    {
        int step;
        // The table follows (step - 1 - dot) modulo 3, wrapped to 0..2. For step 1 and dot 1 that
        // is -1, which wraps to 2. Colour 0 sits on dot 0 at step 1, dot 1 at step 2 and dot 2 at
        // step 3, and step 4 repeats step 1.
        int colours[3];
    };

    const Case cases[] = {
        {1, {0, 2, 1}}, {2, {1, 0, 2}}, {3, {2, 1, 0}}, {4, {0, 2, 1}}, {30, {2, 1, 0}},
    };

    for (const auto& c : cases)
        for (int dot = 0; dot < 3; ++dot)
            EXPECT_EQ (RenderingIndicator::getDotColourIndex (c.step, dot), c.colours[dot])
                << "step " << c.step << " dot " << dot;
}

// Step 0 means idle and is left on the first busy tick; going idle drops straight back to 0 from
// whatever step was reached, so the next run starts at 1 again.
TEST (RenderingIndicator, StepsWhileBusyAndResetsWhenIdle)
{
    EXPECT_EQ (RenderingIndicator::getNextStep (0, true), 1);
    EXPECT_EQ (RenderingIndicator::getNextStep (5, true), 6);
    EXPECT_EQ (RenderingIndicator::getNextStep (5, false), 0);
    EXPECT_EQ (RenderingIndicator::getNextStep (0, false), 0);
}

TEST (RenderingIndicator, BadgeIsCentredOnTheBodyWithItsDots)
{
    // The body's centre is (400, 174). Half of 137, rounded down, is 68, and half of 22 is 11, so
    // the badge starts at (332, 163).
    const Rect body (100, 74, 600, 200);
    const auto badge = RenderingIndicator::getBadgeBounds (body);
    EXPECT_EQ (badge, Rect (332, 163, 137, 22));

    auto image = imagecheck::makeClearImage (800, 300);

    {
        // Each Graphics lives in its own block so that drawing has ended before the image's pixels
        // are read.
        juce::Graphics g (image);
        RenderingIndicator::paint (g, body, 0);
    }

    EXPECT_TRUE (imagecheck::isBlank (image)) << "step 0 shows nothing";

    {
        juce::Graphics g (image);
        RenderingIndicator::paint (g, body, 1);
    }

    // The ink must fill the badge's rectangle exactly, so paint may neither draw outside it nor
    // leave an edge of it empty.
    EXPECT_EQ (imagecheck::getInkBounds (image), badge);

    // Step 1: the dots show Dot1, Dot3, Dot2 (the badge colour lies under them, so compare the
    // dots' centres with the colour composited over the badge).
    const juce::Colour expected[] = {SvColours::auditionPlayerRenderingDot1,
                                     SvColours::auditionPlayerRenderingDot3,
                                     SvColours::auditionPlayerRenderingDot2};
    // Left edges of the dots, measured from the badge's left edge and 13 apart. Adding 4 across
    // and 11 down, half the badge's height, reaches a centre: dot 0 is sampled at 332 + 96 + 4 =
    // 432 and 163 + 11 = 174.
    const int offsets[] = {96, 109, 122};

    for (int dot = 0; dot < 3; ++dot)
    {
        const auto centre = image.getPixelAt (badge.getX() + offsets[dot] + 4, badge.getY() + 11);
        const auto wanted = SvColours::auditionPlayerRenderingBg.overlaidWith (expected[dot]);
        // Only brightness is compared, with 0.02 of slack for rounding when the colours are
        // blended.
        EXPECT_NEAR (centre.getBrightness(), wanted.getBrightness(), 0.02f) << "dot " << dot;
    }
}
