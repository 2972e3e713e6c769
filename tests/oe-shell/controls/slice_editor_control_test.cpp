// The slice editor's component: the boxes it paints, worked out from plain numbers, then the
// control over a real editor made by the script host: the parts painted (grid band, slices,
// modulation bars, tooltip, marker overlays, area selection) read back from pixels, editors
// without a finite scale, the wheel, and script edits while the control paints.

#include "controls_test_support.h"

#include <controls/js_slice_editor_control.h>
#include <controls/js_slice_editor_model.h>
#include <controls/slice_editor_painting.h>
#include <controls/slice_editor_records.h>

#include <ui/ui_assets.h>

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <limits>
#include <optional>

namespace
{
using juce::Rectangle;
namespace painting = SliceEditorPainting;

//==============================================================================
TEST (SliceEditorPainting, RoundingHeldToTheIntRange)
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

//==============================================================================
/** Records painted into pictures: a slice area 300 x 100 over 3000 samples (a tenth of a pixel
    a sample), with assets so that colours resolve. Pixel positions are set as the rules cache
    them. */
class SliceEditorPaint : public ::testing::Test
{
protected:
    static constexpr int width = 300, areaHeight = 100;

    SliceEditor::Slice& addSlice (uint32_t value, uint32_t length)
    {
        records.slices.push_back (records.makeSlice (value));
        auto& slice = *records.slices.back();
        slice.length = length;
        slice.pixelX = value * 0.1;
        slice.pixelWidth = length * 0.1;
        return slice;
    }

    SliceEditor::Marker& addMarker (uint32_t value)
    {
        records.markers.push_back (records.makeMarker());
        auto& marker = *records.markers.back();
        marker.value = value;
        marker.pixelX = value * 0.1;
        return marker;
    }

    juce::Image paintArea()
    {
        juce::Image image (juce::Image::ARGB, width, areaHeight, true);
        juce::Graphics g (image);
        painting::paintSliceArea (g, records, width, areaHeight, look);
        return image;
    }

    juce::Image paintBand (int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        painting::paintGridBand (g, records, width, height, look);
        return image;
    }

    static bool isClear (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;

        return true;
    }

    void SetUp() override
    {
        records.audioLengthInSamples = 3000;
        auto& styles = records.sliceStyles;
        styles.normal.width = 3;
        styles.normal.colour = "FFFF0000";
        styles.selected.width = 3;
        styles.selected.colour = "FF00FFFF";
    }

    void TearDown() override { folder.deleteRecursively(); }

    const juce::File folder = [] {
        auto made = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getNonexistentChildFile ("slice-editor-assets", "", false);
        made.createDirectory();
        return made;
    }();
    UiAssets assets{folder};
    painting::Look look{&assets};
    SliceEditor::Records records;
};

TEST_F (SliceEditorPaint, SlicesBarsCentreLinesAndCoveredSlices)
{
    records.modulations.push_back (records.makeModulation());
    auto& lane = *records.modulations.back();
    lane.visible = true;
    lane.colour = "FF0000FF";

    auto& first = addSlice (1000, 1000);
    auto& second = addSlice (2000, 1000);
    first.modulationValues[&lane] = 0.5;
    second.modulationValues[&lane] = 1.0;
    second.selected = true;

    // A marker on the second slice hides that slice's line, not its bar.
    auto& marker = addMarker (2000);
    marker.styles.normal.colour = "FF00FF00";

    const auto shot = paintArea();
    EXPECT_EQ (shot.getPixelAt (100, 10), juce::Colours::red) << "the first slice's line";
    EXPECT_EQ (shot.getPixelAt (99, 10), juce::Colours::red);
    EXPECT_EQ (shot.getPixelAt (150, 75), juce::Colours::blue) << "its bar, half the area high";
    EXPECT_EQ (shot.getPixelAt (150, 25).getAlpha(), 0) << "above its bar";
    EXPECT_EQ (shot.getPixelAt (250, 5), juce::Colours::blue) << "the second slice's bar, full height";
    EXPECT_EQ (shot.getPixelAt (200, 10), juce::Colours::lime) << "the marker's line";
    EXPECT_EQ (shot.getPixelAt (199, 10).getAlpha(), 0) << "the covered slice draws no line";

    // The lane's centre line (visible by default, 1 high) lies at the bottom for a centre of 0,
    // under the bars, and only while the lane is visible.
    EXPECT_EQ (shot.getPixelAt (20, 99), juce::Colour (0x77ff0000));

    marker.hideCoveredSlice = false;
    EXPECT_EQ (paintArea().getPixelAt (199, 10), juce::Colours::cyan) << "the selected style";

    lane.visible = false;
    const auto hidden = paintArea();
    EXPECT_EQ (hidden.getPixelAt (150, 75).getAlpha(), 0) << "a hidden lane draws no bars";
    EXPECT_EQ (hidden.getPixelAt (20, 99).getAlpha(), 0) << "nor its centre line";
}

TEST_F (SliceEditorPaint, MarkerOverlaysLieUnderEveryMarkerLine)
{
    auto& left = addMarker (1000);
    left.overlayColourLeft = "80000000";
    left.styles.normal = {0, 3, 40, 0, "FF00FF00", ""};
    auto& right = addMarker (500);
    right.overlayColourRight = "FFFFFF00";
    right.styles.normal = {50, 1, 20, 0, "FF00FF00", ""};

    const auto shot = paintArea();
    EXPECT_EQ (shot.getPixelAt (50, 20), juce::Colour (0x80000000)) << "left of the first marker, in its style's band";
    EXPECT_EQ (shot.getPixelAt (20, 45).getAlpha(), 0) << "below its style's band";
    EXPECT_EQ (shot.getPixelAt (150, 20).getAlpha(), 0) << "right of it";
    // The second marker's right overlay covers the first one's band, but not its line.
    EXPECT_EQ (shot.getPixelAt (100, 55), juce::Colours::yellow);
    EXPECT_EQ (shot.getPixelAt (100, 20), juce::Colours::lime);
    EXPECT_EQ (shot.getPixelAt (40, 55).getAlpha(), 0) << "left of the second marker";

    // A marker without overlays is drawn only inside the zoom window; one with a left overlay
    // keeps showing past the window's end.
    records.zoom.start = 0.0;
    records.zoom.end = 0.25;
    left.overlayColourLeft.clear();
    left.pixelX = 400.0;
    EXPECT_EQ (paintArea().getPixelAt (50, 20).getAlpha(), 0);
    right.overlayColourRight.clear();
    right.overlayColourLeft = "FFFFFF00";
    EXPECT_EQ (paintArea().getPixelAt (20, 55), juce::Colours::yellow);
}

TEST_F (SliceEditorPaint, TooltipOnlyWhileAValueIsDraggedAndTheAreaSelection)
{
    records.modulations.push_back (records.makeModulation());
    auto& lane = *records.modulations.back();
    lane.visible = true;
    lane.tooltip.enabled = true;
    lane.tooltip.text = "0.7";
    lane.tooltip.backgroundColour = "FFFFFF00";
    addSlice (0, 3000).modulationValues[&lane] = 0.0;
    records.lastDragX = 120;
    records.lastDragY = 70;

    EXPECT_EQ (paintArea().getPixelAt (121, 51).getAlpha(), 0) << "no drag, no tooltip";

    records.modulationDragActive = true;
    EXPECT_EQ (paintArea().getPixelAt (121, 51), juce::Colours::yellow) << "above the pointer";

    lane.tooltip.text.clear();
    EXPECT_EQ (paintArea().getPixelAt (121, 51).getAlpha(), 0) << "no text, no tooltip";
    records.modulationDragActive = false;

    // The area from where the selection began to the pointer, drawn leftwards and upwards.
    records.selectionAreaStyle.backgroundColour = "FF0000FF";
    records.areaSelectionActive = true;
    records.areaStartX = 200;
    records.areaStartY = 90;
    const auto shot = paintArea();
    EXPECT_EQ (shot.getPixelAt (121, 71), juce::Colours::blue);
    EXPECT_EQ (shot.getPixelAt (199, 89), juce::Colours::blue);
    EXPECT_EQ (shot.getPixelAt (119, 71).getAlpha(), 0);
    EXPECT_EQ (shot.getPixelAt (201, 91).getAlpha(), 0);
}

TEST_F (SliceEditorPaint, DragTooltipsShowAsIfDrawnAfterEveryBar)
{
    // Thirty slices 10 pixels wide and three translucent lanes whose bars cross the tooltips'
    // boxes above the pointer (tooltips of three widths), painted once, against the same slices
    // painted one at a time onto one image: that is the tooltip drawn after each bar of each slice.
    const char* laneColours[] = {"80FF0000", "8000FF00", "800000FF"};
    const int tooltipWidths[] = {80, 50, 30};

    for (int i = 0; i < 3; ++i)
    {
        records.modulations.push_back (records.makeModulation());
        auto& lane = *records.modulations.back();
        lane.visible = true;
        lane.centreLine.visible = false;
        lane.legacyCompatibility = i == 1;
        lane.colour = laneColours[i];
        lane.tooltip.enabled = true;
        lane.tooltip.text = "0.7";
        lane.tooltip.width = tooltipWidths[i];
    }

    for (uint32_t i = 0; i < 30; ++i)
    {
        auto& slice = addSlice (i * 100, 100);
        int index = 0;

        for (const auto& lane : records.modulations)
            slice.modulationValues[lane.get()] = std::fmod (0.31 * i + 0.4 * index++, 1.0);
    }

    records.modulationDragActive = true;
    records.lastDragX = 120;
    records.lastDragY = 70;

    struct Case
    {
        const char* what;
        const char* fill;
        int borderWidth, radius;
        double fontSize;
        float scale;
    };

    const Case cases[] = {{"an opaque square tooltip", "FF404040", 0, 0, 12.0, 1.0f},
                          {"the same at twice the size", "FF404040", 0, 0, 12.0, 2.0f},
                          {"the same at one and a half times", "FF404040", 0, 0, 12.0, 1.5f},
                          {"a translucent fill", "80404040", 0, 0, 12.0, 1.0f},
                          {"rounded corners", "FF404040", 0, 4, 12.0, 1.0f},
                          {"a border", "FF404040", 2, 0, 12.0, 1.0f},
                          {"text taller than the box", "FF404040", 0, 0, 40.0, 1.0f}};

    const auto paintScaled = [this] (float scale, bool oneSliceAtATime)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt (width * scale), juce::roundToInt (areaHeight * scale),
                           true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));

        if (!oneSliceAtATime)
        {
            painting::paintSliceArea (g, records, width, areaHeight, look);
            return image;
        }

        auto all = std::move (records.slices);
        records.slices.clear();

        for (auto& slice : all)
        {
            records.slices.push_back (std::move (slice));
            painting::paintSliceArea (g, records, width, areaHeight, look);
            slice = std::move (records.slices.back());
            records.slices.clear();
        }

        records.slices = std::move (all);
        return image;
    };

    for (const auto& c : cases)
    {
        for (const auto& lane : records.modulations)
        {
            lane->tooltip.backgroundColour = c.fill;
            lane->tooltip.border = {c.borderWidth, c.radius, "FFFFFFFF"};
            lane->tooltip.font.size = c.fontSize;
        }

        const auto painted = paintScaled (c.scale, false);
        const auto expected = paintScaled (c.scale, true);
        int differing = 0;

        for (int y = 0; y < painted.getHeight(); ++y)
            for (int x = 0; x < painted.getWidth(); ++x)
                differing += painted.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;

        EXPECT_EQ (differing, 0) << c.what;
    }
}

TEST_F (SliceEditorPaint, GridBandEarlierMeasuresWinTheirSpacing)
{
    // Bars 80 pixels apart (labels "1", "2" …) and beats 20 apart, as the tick rule builds them.
    auto bars = records.makeMeasure();
    bars->tickColour = "FFFF0000";
    bars->font.colour = "FF0000FF";
    auto beats = records.makeMeasure();
    beats->fractionOfBar = 0.25;
    beats->tickColour = "FF00FF00";
    beats->font.colour = "FF0000FF";

    for (int i = 0; i <= 3; ++i)
        bars->ticks.push_back ({(uint32_t)i * 800, i * 80.0, std::to_string (i + 1)});

    for (int i = 0; i <= 12; ++i)
        beats->ticks.push_back ({(uint32_t)i * 200, i * 20.0, std::to_string (i / 4 + 1) + "." + std::to_string (i % 4 + 1)});

    records.grid.measures.push_back (std::move (bars));
    records.grid.measures.push_back (std::move (beats));
    records.grid.backgroundColour = "FF404040";

    EXPECT_TRUE (isClear (paintBand (60))) << "a disabled grid paints nothing";

    records.grid.enabled = true;
    const auto shot = paintBand (60);
    const juce::Colour band (0xff404040);
    EXPECT_EQ (shot.getPixelAt (1, 45), juce::Colours::transparentBlack) << "above the band at the bottom";

    for (const int bar : {0, 80, 160, 240})
        EXPECT_EQ (shot.getPixelAt (bar, 59), juce::Colours::red) << bar;

    for (const int beat : {40, 120, 200})
        EXPECT_EQ (shot.getPixelAt (beat, 59), juce::Colours::lime) << beat;

    for (const int beat : {20, 60, 100})
        EXPECT_EQ (shot.getPixelAt (beat, 59), band) << beat;

    // A label is text in the font's colour, right of its tick; with the label spacing of 48 the
    // beats get none, with 30 the beats half way through each bar get theirs.
    const auto hasText = [] (const juce::Image& image, int x, int y)
    {
        for (int dy = 0; dy < 10; ++dy)
            for (int dx = 3; dx < 20; ++dx)
                if (const auto pixel = image.getPixelAt (x + dx, y + dy); pixel.getBlue() > pixel.getRed() + 40)
                    return true;

        return false;
    };

    EXPECT_TRUE (hasText (shot, 80, 50));
    EXPECT_FALSE (hasText (shot, 40, 50));
    records.grid.minLabelSpacing = 30;
    EXPECT_TRUE (hasText (paintBand (60), 40, 50));

    // At the top, the band is the control's first rows.
    records.grid.atTop = true;
    const auto top = paintBand (60);
    EXPECT_EQ (top.getPixelAt (0, 0), juce::Colours::red);
    EXPECT_EQ (top.getPixelAt (20, 5), band);
    EXPECT_EQ (top.getPixelAt (20, 15).getAlpha(), 0);

    // Spacings of 0 draw every tick.
    records.grid.minTickSpacing = 0;
    EXPECT_EQ (paintBand (60).getPixelAt (20, 0), juce::Colours::lime);
}

TEST_F (SliceEditorPaint, WithoutAFiniteScaleOnlyTheGridBandIsPainted)
{
    records.modulations.push_back (records.makeModulation());
    records.modulations.back()->visible = true;
    addSlice (1000, 2000);
    addMarker (500).overlayColourLeft = "FF000000";
    records.areaSelectionActive = true;
    records.areaStartX = 10;
    records.areaStartY = 10;
    records.grid.enabled = true;

    struct Case
    {
        const char* what;
        uint32_t length;
        double start, end;
        int paintedWidth;
    };

    const Case cases[] = {
        {"length 0", 0, 0.0, 1.0, width},
        {"width 0", 3000, 0.0, 1.0, 0},
        {"zoom end equal to start", 3000, 0.5, 0.5, width},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        records.audioLengthInSamples = c.length;
        records.zoom.start = c.start;
        records.zoom.end = c.end;
        // What the rules cache without a scale: positions that are not finite, or 0.
        records.slices.front()->pixelX = std::numeric_limits<double>::infinity();
        records.slices.front()->pixelWidth = std::nan ("");

        juce::Image image (juce::Image::ARGB, width, areaHeight, true);
        {
            juce::Graphics g (image);
            painting::paintSliceArea (g, records, c.paintedWidth, areaHeight, look);
        }

        EXPECT_TRUE (isClear (image));

        juce::Image band (juce::Image::ARGB, width, 20, true);
        {
            juce::Graphics g (band);
            painting::paintGridBand (g, records, c.paintedWidth, 20, look);
        }

        EXPECT_EQ (band.getPixelAt (0, 15).getAlpha(), c.paintedWidth > 0 ? 255 : 0);
    }
}

TEST_F (SliceEditorPaint, WithoutAssetsEverythingIsTransparent)
{
    addSlice (1000, 1000);
    records.grid.enabled = true;
    painting::Look bare{nullptr};

    juce::Image image (juce::Image::ARGB, width, areaHeight, true);
    {
        juce::Graphics g (image);
        painting::paintGridBand (g, records, width, areaHeight, bare);
        painting::paintSliceArea (g, records, width, areaHeight, bare);
    }

    EXPECT_TRUE (isClear (image));

    // A text that is no colour paints nothing either, with assets.
    records.sliceStyles.normal.colour = "not a colour";
    EXPECT_TRUE (isClear (paintArea()));
}
//==============================================================================
/** Slice editors made by the script (`box`), shown as controls, painted into pictures and
    driven with synthetic mouse and key events. */
class SliceEditorControl : public oecontrolstest::ButtonScriptTest
{
protected:
    /** The repaints and layout calls the edits posted run before the controls go, so that no
        backlog is left to the suites that follow. */
    void TearDown() override
    {
        deliver();
        ButtonScriptTest::TearDown();
        deliver();
    }

    JSSliceEditorModel* make (const std::string& options)
    {
        if (const auto made = run ("globalThis.box = ui.SliceEditor(" + options + "); 'made'"); made != "made")
        {
            ADD_FAILURE() << made;
            return nullptr;
        }

        return box<JSSliceEditorModel>();
    }

    JSSliceEditorControl* showEditor (const std::string& options)
    {
        auto* model = make (options);
        EXPECT_NE (model, nullptr) << "no model";
        return model != nullptr ? show<JSSliceEditorControl> (*model) : nullptr;
    }

    /** What the script heard is noted by these listeners. */
    void listen()
    {
        ASSERT_EQ (run ("for (const name of ['sliceAdded', 'sliceChanged', 'slicesRemoved', 'markerChanged',"
                        "                    'modulationChanged'])"
                        "    box.on(name, () => note(name));"
                        "box.on('scroll', (e) => note(['scroll', e.dx, e.dy, e.mouseX, e.mouseY].join(' ')));"
                        "box.on('pinch', (e) => note(['pinch', e.scaleFactor, e.mouseX, e.mouseY].join(' ')));"
                        "box.on('mouseDown', () => note('mouseDown')); 'listening'"),
                   "listening");
    }

    /** The control's band and the slice area painted into a picture of the given size, as the
        two paints draw them (the slice area at its place). */
    static juce::Image paintAll (JSSliceEditorControl& control, int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        control.paint (g);
        auto& area = control.getSliceArea();
        g.setOrigin (area.getPosition());
        area.paint (g);
        return image;
    }

    /** A mouse event over the slice area at (x, y), pressed at `down`. */
    static juce::MouseEvent eventAt (juce::Component& area, int x, int y, juce::Point<int> down = {},
                                     juce::ModifierKeys mods = {}, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), juce::Point<float> ((float)x, (float)y),
                                 mods, juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &area,
                                 &area, now, down.toFloat(), now, clicks, false);
    }

    /** Lets the posted repaints and layout calls run on the message thread. */
    static void deliver() { svtest::pumpMessagesUntil ([] { return false; }, 50); }

    static bool isClear (const juce::Image& image, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;

        return true;
    }
};

TEST_F (SliceEditorControl, TheSliceAreaTakesWhatTheGridBandLeaves)
{
    struct Case
    {
        const char* grid;
        juce::Rectangle<int> area;
    };

    const Case cases[] = {
        {"{}", {0, 0, 300, 100}},
        {"{enabled: false, position: 'top', height: 10}", {0, 0, 300, 100}},
        {"{enabled: true, position: 'top', height: 10}", {0, 10, 300, 90}},
        {"{enabled: true, height: 10}", {0, 0, 300, 90}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.grid);
        auto* control =
            showEditor (std::string ("{width: 300, height: 100, audioLengthInSamples: 3000, grid: ") + c.grid + "}");
        ASSERT_NE (control, nullptr);
        EXPECT_EQ (control->getLocalBounds(), juce::Rectangle<int> (0, 0, 300, 100));
        EXPECT_EQ (control->getSliceArea().getBounds(), c.area);
        EXPECT_EQ (control->getNumChildComponents(), 1);
    }

    // A grid the script enables later takes its band from the slice area.
    run ("box.grid.position = 'bottom'; box.grid.height = 20; 'moved'");
    deliver();
    EXPECT_EQ (controls.back()->getChildComponent (0)->getBounds(), juce::Rectangle<int> (0, 0, 300, 80));
}

TEST_F (SliceEditorControl, PaintsTheGridBandSlicesBarsAndMarkers)
{
    auto* control = showEditor ("{width: 300, height: 110, audioLengthInSamples: 3000,"
                                " grid: {enabled: true, height: 10, backgroundColor: 'FF404040'},"
                                " sliceStyles: {normal: {width: 3, height: 100, color: 'FFFF0000'}}}");
    ASSERT_NE (control, nullptr);
    ASSERT_EQ (run ("box.grid.addMeasure({tickColor: 'FFFFFF00', tickWidth: 2});"
                    "box.addSlice(1000); box.addSlice(2000);"
                    "const lane = box.addModulation({visible: true, color: 'FF0000FF', centerLine: {visible: false}});"
                    "lane.setValues(new Float64Array([0.5, 1.0]));"
                    "box.addMarker({value: 1500, overlayColorLeft: '80000000',"
                    "               styles: {normal: {width: 1, height: 20, color: 'FF00FF00'}}}); 'drawn'"),
              "drawn");
    deliver();

    const auto shot = paintAll (*control, 300, 110);
    EXPECT_EQ (shot.getPixelAt (100, 50), juce::Colours::red) << "the first slice's line";
    EXPECT_EQ (shot.getPixelAt (150, 75), juce::Colours::blue) << "its bar, half the area high";
    EXPECT_EQ (shot.getPixelAt (150, 40).getAlpha(), 0) << "above the bar";
    EXPECT_EQ (shot.getPixelAt (250, 2), juce::Colours::blue) << "the second slice's bar, full height";
    EXPECT_EQ (shot.getPixelAt (150, 10), juce::Colours::lime) << "the marker's line";
    EXPECT_EQ (shot.getPixelAt (50, 10), juce::Colour (0x80000000)) << "the marker's left overlay";
    EXPECT_EQ (shot.getPixelAt (100, 10).getAlpha(), 255) << "the overlay over the line";
    EXPECT_EQ (shot.getPixelAt (1, 105), juce::Colours::yellow) << "the bar tick at 0";
    EXPECT_EQ (shot.getPixelAt (40, 105), juce::Colour (0xff404040)) << "the band";
}

TEST_F (SliceEditorControl, WithoutAFiniteScaleOnlyTheBandIsDrawnAndGesturesDoNothing)
{
    struct Case
    {
        const char* what;
        const char* options;
        const char* slices; // the script cannot add slices to audio of no length
    };

    const Case cases[] = {
        {"length 0", "{width: 300, height: 110}", "0"},
        {"width 0", "{width: 0, height: 110, audioLengthInSamples: 3000}", "1"},
        {"zoom end equal to start", "{width: 300, height: 110, audioLengthInSamples: 3000, zoom: {start: 0.5, end: 0.5}}",
         "1"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* model = make (std::string (c.options).insert (1, "grid: {enabled: true, height: 10, backgroundColor: 'FF404040'}, "));
        ASSERT_NE (model, nullptr);
        std::unique_ptr<juce::Component> made (model->createControl());
        auto* control = dynamic_cast<JSSliceEditorControl*> (made.get());
        ASSERT_NE (control, nullptr);
        listen();

        ASSERT_EQ (run ("box.grid.addMeasure({tickColor: 'FFFFFF00'});"
                        "if (box.audioLengthInSamples > 0) box.addSlice(0);"
                        "box.addModulation({visible: true, active: true});"
                        "box.addMarker({value: 0, overlayColorRight: 'FF000000'}); 'added'"),
                   "added");
        deliver();

        // The real width of the control stands in for a model of width 0 in the picture.
        control->setSize (300, 110);
        const auto shot = paintAll (*control, 300, 110);
        EXPECT_TRUE (isClear (shot, {0, 0, 300, 100})) << "the slice area";

        if (model->getModelWidth() > 0)
        {
            EXPECT_EQ (shot.getPixelAt (150, 105), juce::Colour (0xff404040)) << "the band";
        }

        // A double click, a drag and Delete add, move and remove nothing and send no event; the
        // wheel's report behind them shows that nothing came before it.
        auto& area = control->getSliceArea();
        area.mouseDoubleClick (eventAt (area, 150, 50));
        area.mouseDrag (eventAt (area, 150, 50, {100, 50}));
        area.mouseUp (eventAt (area, 150, 50, {100, 50}));
        area.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
        area.mouseWheelMove (eventAt (area, 3, 4), juce::MouseWheelDetails{0.0f, 1.0f, false, false, false});
        EXPECT_EQ (heardAfter (1), "scroll 0 1 3 4");
        EXPECT_EQ (run ("box.slices.length"), c.slices);
    }
}

TEST_F (SliceEditorControl, TheWheelAndPinchAreReportedAndLeaveTheZoomAlone)
{
    auto* control = showEditor ("{width: 300, height: 100, audioLengthInSamples: 3000, zoom: {start: 0.25, end: 0.75}}");
    ASSERT_NE (control, nullptr);
    listen();

    auto& area = control->getSliceArea();
    area.mouseWheelMove (eventAt (area, 40, 30), juce::MouseWheelDetails{0.25f, -0.5f, false, false, false});
    area.mouseMagnify (eventAt (area, 60, 20), 1.5f);
    EXPECT_EQ (heardAfter (2), "scroll 0.25 -0.5 40 30 | pinch 1.5 60 20");
    EXPECT_EQ (run ("[box.zoom.start, box.zoom.end].join()"), "0.25,0.75");
}

TEST_F (SliceEditorControl, APressIsReportedAClickSelectsAndDeleteRemovesTheSelection)
{
    auto* control = showEditor ("{width: 300, height: 100, audioLengthInSamples: 3000, wantsKeyboardFocus: true,"
                                " sliceStyles: {normal: {width: 5}, selected: {width: 5}, hover: {width: 5}}}");
    ASSERT_NE (control, nullptr);
    ASSERT_EQ (run ("box.addSlice(1000); box.addSlice(2000); 'added'"), "added");
    listen();

    auto& area = control->getSliceArea();
    EXPECT_TRUE (area.getWantsKeyboardFocus());

    // A press changes nothing; its release on the first slice's line selects that slice.
    area.mouseDown (eventAt (area, 100, 50, {100, 50}, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (heardAfter (1), "mouseDown");
    area.mouseUp (eventAt (area, 100, 50, {100, 50}));

    // With Ctrl held, Delete is not the editor's: the key goes on.
    EXPECT_FALSE (area.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (area.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (area.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (heardAfter (1), "slicesRemoved");
    EXPECT_EQ (run ("box.slices.map((s) => s.value).join()"), "2000");

    // A double click adds a slice only while the user may add them.
    area.mouseDoubleClick (eventAt (area, 150, 50));
    EXPECT_EQ (heardAfter (1), "sliceAdded");
    run ("box.canAddSlices = false; 'off'");
    area.mouseDoubleClick (eventAt (area, 50, 50));
    area.mouseWheelMove (eventAt (area, 1, 2), juce::MouseWheelDetails{0.0f, 1.0f, false, false, false});
    EXPECT_EQ (heardAfter (1), "scroll 0 1 1 2");
    EXPECT_EQ (run ("box.slices.map((s) => s.value).join()"), "1500,2000");
}

// The paint needs JUCE, which the sanitizer builds of the test runner leave out; under the thread
// sanitizer this runs from a folder of its own (README.md). The script adds, moves and removes
// slices, markers, lanes and measures and changes the length and the zoom while the message
// thread paints without pause; every paint sees whole changes (the lock), and the last one
// matches the script's final state.
TEST_F (SliceEditorControl, ScriptEditsWhilePainting)
{
    auto* control = showEditor ("{width: 300, height: 110, audioLengthInSamples: 3000,"
                                " grid: {enabled: true, height: 10},"
                                " sliceStyles: {normal: {width: 3, height: 100, color: 'FFFF0000'}}}");
    ASSERT_NE (control, nullptr);
    ASSERT_EQ (run ("box.grid.addMeasure({fractionOfBar: 0.25}); 'ready'"), "ready");

    std::atomic<bool> done{false};
    std::string result;
    std::thread script (
        [&]
        {
            result = OndrelEngine::testing::evaluate (
                *container, "for (let i = 0; i < 400; ++i) {"
                            "    const slice = box.addSlice(i % 3000);"
                            "    const lane = box.addModulation({visible: true});"
                            "    const marker = box.addMarker({value: i, overlayColorLeft: '40000000'});"
                            "    box.audioLengthInSamples = 3000 + i;"
                            "    box.zoom.end = 0.5 + (i % 5) / 10;"
                            "    slice.value = (i * 7) % 3000;"
                            "    box.removeModulation(lane);"
                            "    box.removeMarker(marker);"
                            "    if (i % 3 == 0) box.removeSlice(slice);"
                            "    if (i % 50 == 0) box.clearSlices();"
                            "}"
                            "box.clearSlices(); box.audioLengthInSamples = 3000; box.zoom.end = 1;"
                            "box.addSlice(1000); String(box.slices.length)");
            done = true;
        });

    int paints = 0;

    while (!done || paints < 10)
    {
        paintAll (*control, 300, 110);
        ++paints;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    script.join();
    EXPECT_EQ (result, "1");
    EXPECT_EQ (paintAll (*control, 300, 110).getPixelAt (100, 50), juce::Colours::red);
}
} // namespace
