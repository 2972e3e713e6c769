// Region components: where they sit for a view, the colours they draw with, what lies under the
// pointer, fade geometry at clipped edges, the labels, degenerate regions, and the slip strip.

#include <common/sv_test_support.h>

#include "region_lane_test_support.h"
#include <editor/editor_effect_region.h>
#include <editor_views/editor_region_component.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// Checks region components by comparing laid-out bounds, colours, hit zones and sampled pixels
// with values worked out by hand. Most tests build a region through makeRegion(), wrap it in a
// component and call setFullBounds() with the region's unclipped rectangle and the lane. That call
// has to come first, because conversions, hit zones and label positions all depend on the clipping
// it stores. Tests that need snapping, compact mode or painting also build a lane on a
// TestLaneOwner. The fade geometry, gain line and volume text are called directly with numbers,
// and the thumbnail strip is tested without the fixture.
struct RegionComponentFixture : public ::testing::Test
{
    // Length and fades are in beats, so a fade of 1.0 on a length of 4.0 covers a quarter of the
    // region. Volume is a linear gain, where 1.0 is 0 dB.
    std::unique_ptr<AudioRegion> makeRegion (double length, double fadeIn = 0.0, double fadeOut = 0.0,
                                             double volume = 1.0)
    {
        auto region = std::make_unique<AudioRegion> (lanetest::makeRegionTree (0.0, length), &session,
                                                     SessionTimebase{48000.0, 120.0});
        region->setFadeIn (fadeIn);
        region->setFadeOut (fadeOut);
        region->setVolume (volume);
        return region;
    }

    // Its address goes into each region made above. The regions are locals of the tests, so they
    // are destroyed before this member.
    lanetest::QuietRegionSession session;
};

// With the 30-pixel margin on either side, a component placed against this lane can cover x = -30
// to 430 at most.
const juce::Rectangle<int> componentTestLane{0, 0, 400, 100};

/** -30 dB: the gain line in the middle of a 100-pixel component (y = 50). */
const double componentTestMinus30dB = std::pow (10.0, -1.5);
} // namespace

//==============================================================================
TEST_F (RegionComponentFixture, PlacementKeepsToTheViewPlusMargins)
{
    // The region is declared before the component that refers to it, so it is destroyed after it.
    // The other tests keep this order too.
    auto region = makeRegion (4.0);
    RegionComponent component (*region, nullptr, nullptr);

    const struct
    {
        const char* label;
        juce::Rectangle<int> full, bounds;
        // The shares of the full width cut off at each side. For a full rectangle from -100 to
        // 900, the part shown is -30 to 430, so 70 / 1000 = 0.07 is cut on the left and 470 / 1000
        // = 0.47 on the right. A region wholly beside the view gets 0 and 1, whichever side it
        // lies on. Clipping from above or below changes the height only and leaves both at 0.
        double left, right;
    } cases[] = {
        {"inside", {100, 0, 200, 100}, {100, 0, 200, 100}, 0.0, 0.0},
        {"longer than the view", {-100, 0, 1000, 100}, {-30, 0, 460, 100}, 0.07, 0.47},
        {"beside, right", {500, 0, 100, 100}, {500, 0, 0, 100}, 0.0, 1.0},
        {"beside, left", {-300, 0, 100, 100}, {-300, 0, 0, 100}, 0.0, 1.0},
        {"above", {100, -200, 50, 100}, {100, -200, 50, 0}, 0.0, 0.0},
        {"at the margin", {430, 0, 50, 100}, {430, 0, 0, 100}, 0.0, 1.0},
        {"no width", {100, 0, 0, 100}, {100, 0, 0, 100}, 0.0, 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        component.setFullBounds (c.full, componentTestLane);
        EXPECT_EQ (component.getBounds(), c.bounds);
        EXPECT_EQ (component.getFullBounds(), c.full);
        EXPECT_NEAR (component.getLeftClipFraction(), c.left, 1e-12);
        EXPECT_NEAR (component.getRightClipFraction(), c.right, 1e-12);
        // Several cases have no width, and a division by it would give infinity or NaN here.
        EXPECT_TRUE (std::isfinite (component.xToTime (10, false)));
    }

    // Pixels and beats of the part shown, through the full rectangle.
    component.setFullBounds ({-100, 0, 1000, 100}, componentTestLane);
    // Component x = 0 lies at lane x = -30, which is 70 pixels into the full rectangle, so the
    // result is 0.28 beats and not 0.
    EXPECT_DOUBLE_EQ (component.xToTime (0, false), 4.0 * 70.0 / 1000.0);
    // Beat 2 is the middle of the 1000 pixels, at lane x = 400. The component starts at -30, so
    // its own x is 430.
    EXPECT_EQ (component.timeToX (2.0), 500 - 100 + 30);
    // The start of the region is left of the part shown, and the result stays negative instead of
    // being clamped to 0.
    EXPECT_EQ (component.timeToX (0.0), -70);

    component.setFullBounds ({100, 0, 0, 100}, componentTestLane);
    // A full rectangle without width maps any x to the region's start.
    EXPECT_EQ (component.xToTime (5, false), 0.0);

    auto empty = makeRegion (0.0);
    RegionComponent zeroLength (*empty, nullptr, nullptr);
    zeroLength.setFullBounds ({0, 0, 100, 100}, componentTestLane);
    // The opposite division, by a length of 0, has to give 0 as well.
    EXPECT_EQ (zeroLength.timeToX (1.0), 0);
}

TEST_F (RegionComponentFixture, ColourRule)
{
    const auto grey = juce::Colour (0xff808080);
    const auto red = juce::Colour (0xffff0000);

    const struct
    {
        const char* label;
        juce::Colour colour;
        bool dimmed, selected, muted, tint;
        // The alpha is a product of factors: 0.9 for tinted but unselected, 0.2 for muted, 0.3 for
        // dimmed. Muted and tinted gives 0.18 * 255 = 46 (0x2e). Selection drops the 0.9 and
        // brightens the grey to 8b, so muted and selected gives 0.2 * 255 = 51 (0x33). Dimming
        // also removes the saturation but keeps the HSB brightness, which is why pure red turns
        // white.
        juce::uint32 expected;
    } cases[] = {
        {"plain, no tint", grey, false, false, false, false, 0xff808080},
        {"unselected, tinted", grey, false, false, false, true, 0xe6808080},
        {"selected, tinted", grey, false, true, false, true, 0xff8b8b8b},
        {"selected, no tint", grey, false, true, false, false, 0xff808080},
        {"muted, tinted", grey, false, false, true, true, 0x2e808080},
        {"muted, selected", grey, false, true, true, true, 0x338b8b8b},
        {"dimmed", grey, true, false, false, false, 0x4d808080},
        {"dimmed red turns grey", red, true, false, false, false, 0x4dffffff},
        {"dimmed, selected, muted", red, true, true, true, true, 0x0fffffff},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto region = makeRegion (4.0);
        region->setMuted (c.muted);
        region->setColour (c.colour);
        RegionComponent component (*region, nullptr, nullptr);
        component.setDimmed (c.dimmed);
        component.setSelected (c.selected);
        EXPECT_EQ (component.getDisplayColour (c.colour, c.tint).getARGB(), c.expected);

        // getRegionDisplayColour() takes no arguments: it uses the region's own colour with the
        // tint, so only the tinted rows can be compared with it.
        if (c.tint)
        {
            EXPECT_EQ (component.getRegionDisplayColour().getARGB(), c.expected);
        }
    }
}

TEST_F (RegionComponentFixture, AudioRegionHitZonesInOrder)
{
    // Where zones overlap, the expected value shows which one is tested first. At -30 dB the gain
    // line is at y = 50; the area below it is the body and the area above it is empty. The volume
    // label belongs to the line: it covers y = 29 to 43 around the centre, so (100, 32) hits it.
    const struct
    {
        const char* label;
        int width;
        double fadeIn, fadeOut, volume;
        juce::Point<int> at;
        HitZone expected;
    } cases[] = {
        // No fades: the squares still sit in the top corners.
        {"fade-in square without a fade", 200, 0.0, 0.0, 1.0, {5, 5}, HitZone::fadeInHandle},
        {"fade-out square without a fade", 200, 0.0, 0.0, 1.0, {192, 5}, HitZone::fadeOutHandle},
        // Edges are tested before the gain line: 2 px below it at the left edge.
        {"edge before gain line", 200, 0.0, 0.0, componentTestMinus30dB, {2, 52}, HitZone::leftEdge},
        {"right edge", 200, 0.0, 0.0, componentTestMinus30dB, {197, 40}, HitZone::rightEdge},
        {"gain line", 200, 0.0, 0.0, componentTestMinus30dB, {30, 52}, HitZone::volumeLine},
        {"volume label", 200, 0.0, 0.0, componentTestMinus30dB, {100, 32}, HitZone::volumeLine},
        {"body", 200, 0.0, 0.0, componentTestMinus30dB, {30, 80}, HitZone::body},
        {"empty upper part", 200, 0.0, 0.0, componentTestMinus30dB, {30, 20}, HitZone::none},
        // A quarter fade-in ends at x = 50 of the full width: its line answers in the body too.
        {"fade-in line", 200, 1.0, 0.0, componentTestMinus30dB, {52, 80}, HitZone::fadeInHandle},
        {"fade-in square before its end", 200, 1.0, 0.0, componentTestMinus30dB, {42, 5}, HitZone::fadeInHandle},
        {"fade-out line", 200, 0.0, 1.0, componentTestMinus30dB, {148, 80}, HitZone::fadeOutHandle},
        {"beside the fade-in line", 200, 1.0, 0.0, componentTestMinus30dB, {56, 80}, HitZone::body},
        // Silence: the gain line lies on the bottom line.
        {"silent gain line", 200, 0.0, 0.0, 0.0, {30, 98}, HitZone::volumeLine},
        {"narrow region", 15, 0.0, 0.0, 1.0, {7, 80}, HitZone::none},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto region = makeRegion (4.0, c.fadeIn, c.fadeOut, c.volume);
        AudioRegionComponent component (*region, nullptr);
        // No width here exceeds the lane's 400 pixels, so nothing is clipped and the points are
        // also positions in the full region.
        component.setFullBounds ({0, 0, c.width, 100}, componentTestLane);
        EXPECT_EQ (component.getHitZoneAt (c.at), c.expected);
        // The mouse event has to give the same zone as the bare point.
        EXPECT_EQ (component.getHitZone (lanetest::makeMouseEvent (component, c.at.toFloat())), c.expected);
    }
}

TEST_F (RegionComponentFixture, EffectRegionHitZonesAndCompactMode)
{
    EditorEffectRegion effectRegion (juce::ValueTree ("effectregion"), nullptr, nullptr);
    effectRegion.setLength (4.0);
    auto audioRegion = makeRegion (4.0);

    // The lane is built on the owner, view and cursors, so it is declared after them and destroyed
    // first.
    lanetest::TestLaneOwner owner (nullptr);
    zel::DataViewController view;
    zel::DataViewCursors cursors (view);
    RegionSequenceEditor lane (owner, view, cursors);

    auto* effectComponent = lane.makeComponentFor (effectRegion);
    ASSERT_NE (effectComponent, nullptr);
    // The lane picks the component type from the region type. An effect region must not get the
    // audio component, with its fade and gain handles.
    EXPECT_EQ (dynamic_cast<AudioRegionComponent*> (effectComponent), nullptr);
    EXPECT_EQ (lane.makeComponentFor (effectRegion), effectComponent) << "made once, then handed out again";

    auto* audioComponent = dynamic_cast<AudioRegionComponent*> (lane.makeComponentFor (*audioRegion));
    ASSERT_NE (audioComponent, nullptr);
    EXPECT_EQ (lane.makeComponentFor (*audioRegion), audioComponent);

    effectComponent->setFullBounds ({0, 0, 200, 100}, componentTestLane);
    // 15 pixels is the width at which the full editor answers none, as the narrow case of the
    // audio hit zones shows.
    audioComponent->setFullBounds ({0, 0, 15, 100}, componentTestLane);

    // An effect region's body is its lower part: y = 61 is inside and y = 59 is not. Its edges
    // answer over the upper part too, and (3, 5) is an edge because there is no fade square in the
    // corner.
    const struct
    {
        juce::Point<int> at;
        HitZone expected;
    } effectCases[] = {
        {{2, 20}, HitZone::leftEdge}, {{197, 20}, HitZone::rightEdge}, {{100, 61}, HitZone::body},
        {{100, 59}, HitZone::none},   {{3, 5}, HitZone::leftEdge},
    };

    for (const auto& c : effectCases)
        EXPECT_EQ (effectComponent->getHitZoneAt (c.at), c.expected) << c.at.toString();

    // The components ask the owner at each hit test, so the switch works without a new layout.
    // Compact mode makes the whole height body.
    owner.compact = true;
    EXPECT_EQ (effectComponent->getHitZoneAt ({100, 10}), HitZone::body);
    EXPECT_EQ (audioComponent->getHitZoneAt ({7, 10}), HitZone::body) << "even when narrow";

    // xToTime snaps through the lane's owner (which rounds to whole beats here).
    EXPECT_DOUBLE_EQ (effectComponent->xToTime (60, true), 1.0);
    // 60 of 200 pixels over 4 beats is 1.2 beats; the snapped call above rounds that to 1.
    EXPECT_DOUBLE_EQ (effectComponent->xToTime (60, false), 1.2);
}

TEST_F (RegionComponentFixture, FadeGeometryAtClippedEdges)
{
    const struct
    {
        const char* label;
        // The width is that of the visible part, while the clip and fade values are fractions of
        // the whole region. With half cut off on the left, 100 visible pixels mean 200 in full: a
        // fade of 0.75 ends at 150 - 100 = 50, and one of 0.25 at 50 - 100 = -50.
        double width, left, right, fadeIn, fadeOut;
        bool valid;
        double fadeInEnd, fadeOutStart;
        // The fade-in square ends at the fade's end but starts no further left than 0. The
        // fade-out square starts at the fade's start but no further right than width - 10. A value
        // of -1 means that no squares are expected.
        int inSquareX, outSquareX;
    } cases[] = {
        {"whole region, no fades", 198, 0.0, 0.0, 0.0, 0.0, true, 0.0, 198.0, 0, 188},
        {"quarter fades", 200, 0.0, 0.0, 0.25, 0.25, true, 50.0, 150.0, 40, 150},
        // Half of the region is left of the view; a fade over 3/4 of it ends inside.
        {"fade-in begins left of the view", 100, 0.5, 0.0, 0.75, 0.0, true, 50.0, 100.0, 40, 90},
        // The whole fade-in lies left: its square still sits at x = 0.
        {"fade-in wholly left", 100, 0.5, 0.0, 0.25, 0.0, true, -50.0, 100.0, 0, 90},
        {"narrow: no squares", 9, 0.0, 0.0, 0.0, 0.0, true, 0.0, 9.0, -1, -1},
        {"no visible share", 100, 0.5, 0.5, 0.1, 0.1, false, 0.0, 0.0, -1, -1},
        {"less than a pixel", 0.5, 0.0, 0.0, 0.1, 0.1, false, 0.0, 0.0, -1, -1},
        {"fraction not a number", 100, std::nan (""), 0.0, 0.1, 0.1, false, 0.0, 0.0, -1, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const RegionFadeGeometry g (c.width, c.left, c.right, c.fadeIn, c.fadeOut);
        EXPECT_EQ (g.valid, c.valid);

        // For invalid geometry only the flag is checked; the remaining columns of such rows are
        // fillers.
        if (!c.valid)
            continue;

        EXPECT_NEAR (g.fadeInEnd, c.fadeInEnd, 1e-9);
        EXPECT_NEAR (g.fadeOutStart, c.fadeOutStart, 1e-9);

        if (c.inSquareX < 0)
        {
            EXPECT_TRUE (g.fadeInSquare.isEmpty());
            EXPECT_TRUE (g.fadeOutSquare.isEmpty());
        }
        else
        {
            EXPECT_EQ (g.fadeInSquare, juce::Rectangle<int> (c.inSquareX, 0, 10, 10));
            EXPECT_EQ (g.fadeOutSquare, juce::Rectangle<int> (c.outSquareX, 0, 10, 10));
        }
    }
}

TEST_F (RegionComponentFixture, GainLineAndLabels)
{
    // In 100 pixels the line runs from y = 1 at 0 dB to y = 99 at -60 dB or silence, linear in
    // decibels, and volumes outside that range are clamped. The multiplier scales the line's
    // height above the bottom, not the gain: 0.5 at full volume gives 99 - 0.5 * 98 = 50, although
    // half the gain would be only -6 dB. A multiplier that is not a number counts as 1.
    const struct
    {
        double volume, multiplier, y;
    } lines[] = {
        {1.0, 1.0, 1.0},   {0.0, 1.0, 99.0},       {2.0, 1.0, 1.0},  {componentTestMinus30dB, 1.0, 50.0},
        {1.0, 0.5, 50.0},  {1.0, 0.0, 99.0},       {-1.0, 1.0, 99.0}, {1.0, std::nan (""), 1.0},
    };

    for (const auto& c : lines)
        EXPECT_NEAR (AudioRegionComponent::gainLineY (c.volume, c.multiplier, 100), c.y, 1e-9)
            << c.volume << " x " << c.multiplier;

    const struct
    {
        // One decimal and an explicit plus sign, also for zero. At -60 dB and below the text is
        // -INF.
        double decibels;
        const char* text;
    } labels[] = {{3.0, "+3.0 dB"}, {6.02, "+6.0 dB"}, {0.0, "+0.0 dB"}, {-12.54, "-12.5 dB"}, {-60.0, "-INF dB"},
                  {-100.0, "-INF dB"}};

    for (const auto& c : labels)
        EXPECT_EQ (AudioRegionComponent::formatVolume (c.decibels), c.text) << c.decibels;

    // The label sits above a line in the lower half and below one in the upper half, centred
    // on the whole region even when only part of it is shown.
    auto region = makeRegion (4.0);
    AudioRegionComponent component (*region, nullptr);
    component.setFullBounds ({-200, 0, 600, 100}, componentTestLane);
    // The full region is centred on lane x = 100, which is x = 130 in a component that starts at
    // -30, so the 48-pixel label starts at 106. Its bottom is 7 pixels above the line: 80 - 7 - 14
    // = 59.
    EXPECT_EQ (component.getLabelArea (80.0), juce::Rectangle<float> (106.0f, 59.0f, 48.0f, 14.0f));
    // In the upper half the same gap of 7 pixels lies below the line: 20 + 7 = 27.
    EXPECT_EQ (component.getLabelArea (20.0).getY(), 27.0f);
}

TEST_F (RegionComponentFixture, DegenerateRegionsPaintOnlyTheirBackground)
{
    lanetest::TestLaneOwner owner (nullptr);
    zel::DataViewController view;
    zel::DataViewCursors cursors (view);
    RegionSequenceEditor lane (owner, view, cursors);

    auto background = [] (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), false, 1.0f);
    };

    const struct
    {
        const char* label;
        double length;
        juce::Rectangle<int> full;
    } cases[] = {
        {"length 0", 0.0, {0, 0, 100, 60}},
        {"clipped away", 4.0, {-500, 0, 100, 60}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto region = makeRegion (c.length, 1.0, 1.0, 0.5);
        // The reference has the same length but no fades and full volume, so any envelope, handle
        // or label drawn for the other region would show as a difference.
        auto reference = makeRegion (c.length, 0.0, 0.0, 1.0);
        AudioRegionComponent component (*region, &lane);
        AudioRegionComponent plain (*reference, &lane);
        component.setFullBounds (c.full, componentTestLane);
        plain.setFullBounds (c.full, componentTestLane);
        // Only the tested component is hovered, so hovering must add nothing to the picture. Both
        // are selected, because selection changes the fill colour.
        component.setHovered (true);
        component.setSelected (true);
        plain.setSelected (true);

        EXPECT_EQ (component.getHitZoneAt ({2, 30}), HitZone::none);
        owner.compact = true;
        EXPECT_EQ (component.getHitZoneAt ({2, 30}), HitZone::body);
        // Both cases share the owner, and the pictures below are meant for the full mode.
        owner.compact = false;

        // The region that is clipped away has no pixels to take a picture of.
        if (component.getWidth() == 0)
            continue;

        // Nothing but the fill: the same picture as a plain region without fades or gain.
        const auto shot = background (component);
        const auto plainShot = background (plain);

        for (int x = 0; x < shot.getWidth(); x += 7)
            for (int y = 0; y < shot.getHeight(); y += 7)
                ASSERT_EQ (shot.getPixelAt (x, y), plainShot.getPixelAt (x, y)) << x << ", " << y;
    }
}

TEST (SubRegionThumbnail, SectionsAndTheNarrowSelection)
{
    AudioProcessingSpec spec;
    // At 1000 samples a second, the 4000 frames below last 4 s.
    spec.timebase = {1000.0, 0.0};
    auto audio = EditorAudio::create (1, 4000, spec, AudioSourceKind::localFile); // 4 s of silence

    SubRegionThumbnailComponent strip (audio);
    EXPECT_DOUBLE_EQ (strip.getTotalLength(), 4.0);
    // 400 pixels over 4 s is 100 pixels a second, so the selection from 1 to 2 s covers x = 100 to
    // 200. The sampled points lie before, inside and after it.
    strip.setBounds (0, 0, 400, 20);

    strip.setSelection (1.0, 2.0);
    auto shot = strip.createComponentSnapshot (strip.getLocalBounds(), false, 1.0f);
    EXPECT_EQ (shot.getPixelAt (50, 2).getARGB(), SvColours::editorThumbnailBg.getARGB());
    EXPECT_EQ (shot.getPixelAt (150, 2).getARGB(), SvColours::editorThumbnailSelectedBg.getARGB());
    EXPECT_EQ (shot.getPixelAt (350, 2).getARGB(), SvColours::editorThumbnailBg.getARGB());

    // Narrower than a pixel: a one-pixel line in the selected foreground.
    strip.setSelection (1.0, 1.001);
    shot = strip.createComponentSnapshot (strip.getLocalBounds(), false, 1.0f);
    EXPECT_EQ (shot.getPixelAt (100, 2).getARGB(), SvColours::editorThumbnailSelectedFg.getARGB());
    EXPECT_EQ (shot.getPixelAt (101, 2).getARGB(), SvColours::editorThumbnailBg.getARGB());

    // Without audio the strip shows its background only.
    SubRegionThumbnailComponent none (nullptr);
    none.setBounds (0, 0, 10, 10);
    EXPECT_EQ (none.createComponentSnapshot (none.getLocalBounds(), false, 1.0f).getPixelAt (5, 5).getARGB(),
               SvColours::bg.getARGB());
}
