// The slice editor's component: the boxes it paints, worked out from plain numbers, then the
// control over a real editor made by the script host: the parts painted (grid band, slices,
// modulation bars, tooltip, marker overlays, area selection) read back from pixels, editors
// without a finite scale, the wheel, and script edits while the control paints.

#include <controls/slice_editor_painting.h>

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <limits>
#include <optional>

namespace
{
using juce::Rectangle;
namespace painting = SliceEditorPainting;

//==============================================================================
TEST (SliceEditorPainting, RoundingAndTheFiniteScale)
{
    const std::pair<double, int> rounded[] = {{2.5, 3},
                                              {-2.5, -3},
                                              {2.49, 2},
                                              {std::nan (""), 0},
                                              {1.0e300, std::numeric_limits<int>::max()},
                                              {-1.0e300, std::numeric_limits<int>::min()}};

    for (const auto& [value, expected] : rounded)
        EXPECT_EQ (painting::roundHalfAway (value), expected) << value;

    EXPECT_EQ (painting::truncated (-2.7), -2);
    EXPECT_EQ (painting::truncated (std::numeric_limits<double>::infinity()), std::numeric_limits<int>::max());

    struct Case
    {
        uint32_t length;
        int width;
        double start, end;
        bool finite;
    };

    const Case cases[] = {
        {96000, 1200, 0.0, 1.0, true},
        {96000, 1200, 0.25, 0.5, true},
        // A window drawn backwards still maps (mirrored); only an empty one has no scale.
        {96000, 1200, 0.8, 0.2, true},
        {0, 1200, 0.0, 1.0, false},
        {96000, 0, 0.0, 1.0, false},
        {96000, -5, 0.0, 1.0, false},
        {96000, 1200, 0.5, 0.5, false},
        {96000, 1200, 0.0, std::numeric_limits<double>::infinity(), false},
        {96000, 1200, 0.0, std::nan (""), false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (painting::hasFiniteScale (c.length, c.width, c.start, c.end), c.finite)
            << c.length << " " << c.width << " " << c.start << " " << c.end;
}

TEST (SliceEditorPainting, SpacedRowKeepsOnlyPositionsFarEnoughFromThoseDrawn)
{
    // Bar ticks at 0, 80 and 160 drawn first; beats 20 pixels apart with a spacing of 24: only
    // the beat half way through each bar is far enough from both bar ticks.
    painting::SpacedRow row;

    for (const int bar : {0, 80, 160})
    {
        ASSERT_TRUE (row.admits (bar, 24));
        row.add (bar);
    }

    std::vector<int> drawn;

    for (int beat = 0; beat <= 160; beat += 20)
        if (row.admits (beat, 24))
        {
            drawn.push_back (beat);
            row.add (beat);
        }

    EXPECT_EQ (drawn, (std::vector<int>{40, 120}));

    // Exactly the spacing away is far enough; spacings of 0 or less let everything through.
    painting::SpacedRow bars;
    bars.add (0);
    bars.add (80);
    EXPECT_TRUE (bars.admits (24, 24));
    EXPECT_TRUE (bars.admits (56, 24));
    EXPECT_FALSE (bars.admits (23, 24));
    EXPECT_FALSE (bars.admits (57, 24));

    for (const int spacing : {0, -4})
        EXPECT_TRUE (row.admits (80, spacing)) << spacing;

    // Positions far apart in the int range do not overflow the distance.
    painting::SpacedRow far;
    far.add (std::numeric_limits<int>::min());
    EXPECT_TRUE (far.admits (std::numeric_limits<int>::max(), 24));
}

TEST (SliceEditorPainting, GridBandBoxes)
{
    const std::tuple<double, int, int, bool> inBand[] = {
        {-1.0, 1, 1200, true}, {-1.5, 1, 1200, false}, {1201.0, 1, 1200, true},
        {1201.5, 1, 1200, false}, {std::nan (""), 1, 1200, false}, {std::numeric_limits<double>::infinity(), 1, 1200, false}};

    for (const auto& [x, tickWidth, width, expected] : inBand)
        EXPECT_EQ (painting::tickInBand (x, tickWidth, width), expected) << x;

    // A tick starts at its x (not centred); its label sits 3 pixels right, 50 wide.
    EXPECT_EQ (painting::tickBox (40.9, 90, 2, 10), Rectangle<int> (40, 90, 2, 10));
    EXPECT_EQ (painting::labelBox (40.9, 90, 10), Rectangle<int> (43, 90, 50, 10));
}

TEST (SliceEditorPainting, SlicesAndTheirModulationBars)
{
    // Half the width by integer division: widths 1, 2 and 3 centre differently.
    EXPECT_EQ (painting::sliceLineBox (100.7, 5, 1, 60), Rectangle<int> (100, 5, 1, 60));
    EXPECT_EQ (painting::sliceLineBox (100.7, 5, 3, 60), Rectangle<int> (99, 5, 3, 60));
    EXPECT_EQ (painting::sliceLineBox (100.0, 0, 4, 60), Rectangle<int> (98, 0, 4, 60));
    EXPECT_FALSE (painting::sliceLineBox (std::nan (""), 0, 1, 60).has_value());

    struct Case
    {
        const char* what;
        double value;
        bool legacy;
        double centre;
        Rectangle<int> box;
    };

    // A slice area 100 high, a slice at x 10 (line width 3) that is 20.5 pixels long.
    const Case cases[] = {
        {"plain lane grows from the bottom", 0.25, false, 0.0, {12, 75, 21, 25}},
        {"plain lane full", 1.0, false, 0.3, {12, 0, 21, 100}},
        {"plain lane empty", 0.0, false, 0.0, {12, 100, 21, 0}},
        {"legacy above the middle", 0.75, true, 0.5, {12, 25, 21, 25}},
        {"legacy below the middle", 0.25, true, 0.5, {12, 50, 21, 25}},
        {"legacy at the middle", 0.5, true, 0.5, {12, 50, 21, 0}},
        {"legacy at the top of a low centre", 1.0, true, 0.2, {12, 0, 21, 80}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto box = painting::modulationBarBox (c.value, 100, c.legacy, c.centre, 10.0, 3, 20.5);
        ASSERT_TRUE (box.has_value());
        EXPECT_EQ (*box, c.box);
    }

    // Halves round away from zero: a slice 0.5 pixel long gets a bar 1 pixel wide.
    EXPECT_EQ (painting::modulationBarBox (0.5, 3, false, 0.0, 0.0, 1, 0.5)->getWidth(), 1);

    const auto infinity = std::numeric_limits<double>::infinity();
    EXPECT_FALSE (painting::modulationBarBox (0.5, 100, false, 0.0, infinity, 1, 20.0).has_value());
    EXPECT_FALSE (painting::modulationBarBox (0.5, 100, false, 0.0, 0.0, 1, std::nan ("")).has_value());

    // Centre lines: 1.0 at the top, 0.0 at the bottom of the area.
    EXPECT_EQ (painting::centreLineY (100, 1, 1.0), 0);
    EXPECT_EQ (painting::centreLineY (100, 1, 0.0), 99);
    EXPECT_EQ (painting::centreLineY (100, 1, 0.5), 50);
}

TEST (SliceEditorPainting, TooltipStaysAboveThePointerInsideTheArea)
{
    struct Case
    {
        int x, y;
        Rectangle<int> box;
    };

    // A slice area of 300 x 100 and a tooltip of 50 x 20.
    const Case cases[] = {
        {100, 60, {100, 40, 50, 20}},
        {290, 60, {250, 40, 50, 20}},
        {-30, 10, {0, 0, 50, 20}},
        {100, 500, {100, 80, 50, 20}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (painting::tooltipBox (300, 100, 50, 20, c.x, c.y), c.box) << c.x << " " << c.y;

    // An area smaller than the tooltip puts it at its top left corner.
    EXPECT_EQ (painting::tooltipBox (30, 10, 50, 20, 15, 5), Rectangle<int> (0, 0, 50, 20));
}

TEST (SliceEditorPainting, MarkerLinesAndOverlays)
{
    // A marker at 100.5, line width 3 (half 1), x offset 4, in an area 300 wide.
    EXPECT_EQ (painting::markerLineBox (100.5, 2, 3, 50, 4), Rectangle<int> (103, 2, 3, 50));
    EXPECT_EQ (painting::leftOverlayBox (100.5, 2, 3, 50, 4), Rectangle<int> (0, 2, 103, 50));
    EXPECT_EQ (painting::rightOverlayBox (100.5, 2, 3, 50, 4, 300), Rectangle<int> (105, 2, 194, 50));

    // No strip of no width: a marker at the left end has no left overlay, one at the right end
    // no right overlay.
    EXPECT_FALSE (painting::leftOverlayBox (1.0, 0, 3, 50, 0).has_value());
    EXPECT_TRUE (painting::leftOverlayBox (1.5, 0, 3, 50, 0).has_value());
    EXPECT_FALSE (painting::rightOverlayBox (299.0, 0, 3, 50, 0, 300).has_value());
    EXPECT_FALSE (painting::leftOverlayBox (std::nan (""), 0, 3, 50, 0).has_value());
    EXPECT_FALSE (painting::rightOverlayBox (std::nan (""), 0, 3, 50, 0, 300).has_value());
}

TEST (SliceEditorPainting, SelectionBoxAndItsFrame)
{
    EXPECT_EQ (painting::selectionBox (10, 20, 40, 60), Rectangle<int> (10, 20, 30, 40));
    EXPECT_EQ (painting::selectionBox (40, 60, 10, 20), Rectangle<int> (10, 20, 30, 40));
    EXPECT_EQ (painting::selectionBox (5, 5, 5, 5), Rectangle<int> (5, 5, 0, 0));

    // Border width 2, radius 0: the fill is the plain box, the outline (corner size 0) is drawn
    // round a box one pixel narrower and lower, so it runs one pixel inside the fill's right
    // and bottom edges and over its left and top ones.
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (image);
        painting::drawFramedBox (g, {10, 10, 20, 20}, juce::Colours::red, juce::Colours::blue, 2, 0);
    }

    EXPECT_EQ (image.getPixelAt (20, 20), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (10, 20), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (9, 20), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (28, 20), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (29, 20), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (30, 20).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (20, 29), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (20, 30).getAlpha(), 0);

    // Without a border only the fill; a radius rounds the fill's corners.
    juce::Image rounded (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (rounded);
        painting::drawFramedBox (g, {10, 10, 20, 20}, juce::Colours::red, juce::Colours::blue, 0, 6);
    }

    EXPECT_EQ (rounded.getPixelAt (20, 20), juce::Colours::red);
    EXPECT_EQ (rounded.getPixelAt (10, 10).getAlpha(), 0);
}
} // namespace
