#include <controls/waveform_geometry.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace WaveformGeometry;

namespace
{
/** An overview of `size` bytes whose pair i (from byte 3 on) is (i mod 256, 255 - i mod 256). */
std::vector<uint8_t> overviewBytes (size_t size)
{
    std::vector<uint8_t> bytes (size, 0);

    for (size_t i = 3; i < size; ++i)
    {
        const auto pair = (i - 3) / 2;
        bytes[i] = (uint8_t)((i - 3) % 2 == 0 ? pair % 256 : 255 - pair % 256);
    }

    return bytes;
}
} // namespace

TEST (WaveformGeometry, ColumnCountFollowsByteCountAndWidth)
{
    struct Case
    {
        size_t bytes;
        int width;
        size_t columns;
    };

    // The byte count (not the pair count) must reach the width before any column is made; then
    // the complete pairs after the header give the columns, at most one per pixel of width.
    const Case cases[] = {
        {403, 200, 200}, {251, 200, 124}, {199, 200, 0}, {200, 200, 98}, {1000, 200, 200},
        {4, 1, 0},       {5, 1, 1},       {5, 0, 0},     {0, 0, 0},      {403, -5, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.bytes) + " bytes at width " + std::to_string (c.width));
        const auto value = overviewBytes (c.bytes);
        const auto columns = deriveColumns (value, c.width);
        ASSERT_EQ (columns.low.size(), c.columns);
        ASSERT_EQ (columns.high.size(), c.columns);

        // Each column takes its own pair, low first.
        for (size_t i = 0; i < c.columns; ++i)
        {
            ASSERT_EQ (columns.low[i], value[3 + 2 * i]);
            ASSERT_EQ (columns.high[i], value[4 + 2 * i]);
        }
    }
}

TEST (WaveformGeometry, SpacingIsRaisedToTheWaveWidth)
{
    struct Case
    {
        int spacing;
        double waveWidth;
        int drawn;
    };

    const Case cases[] = {{0, 1.0, 1}, {2, 3.0, 3}, {4, 3.0, 4}, {3, 3.0, 3},
                          {2, 2.5, 2}, {0, 2.7, 2}, {1, 0.5, 1}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.spacing) + " at width " + std::to_string (c.waveWidth));
        EXPECT_EQ (raisedSpacing (c.spacing, c.waveWidth), c.drawn);
    }
}

TEST (WaveformGeometry, CentreLineAndHalfHeightRoundTowardZero)
{
    EXPECT_EQ (halfHeight (100, 0), 50);
    EXPECT_EQ (halfHeight (101, 10), 40);
    EXPECT_EQ (halfHeight (10, 8), -3);
    EXPECT_DOUBLE_EQ (centreLineY (100, 0), 50.0);
    EXPECT_DOUBLE_EQ (centreLineY (101, 10), 50.0);
    EXPECT_DOUBLE_EQ (centreLineY (10, 8), 5.0);
}

TEST (WaveformGeometry, ColumnRectangles)
{
    struct Case
    {
        const char* what;
        uint8_t low, high;
        bool fitHeight;
        double waveWidth;
        juce::Rectangle<int> expected;
    };

    // Height 100 without padding: half height 50, centre line at 50.
    const Case cases[] = {
        // 127 x (50 x 1/127) lies just below 50, so the top is 49; the bottom is exactly 50.
        {"full scale, fitted", 0, 255, true, 1.0, {7, 1, 1, 99}},
        {"above the centre, one pixel a step", 150, 200, false, 1.0, {7, 50 - 72, 1, 50}},
        {"below the centre", 50, 100, false, 2.9, {7, 50 + 28, 2, 50}},
        {"crossing the centre", 100, 160, false, 3.0, {7, 50 - 32, 3, 60}},
        {"flat at zero", 128, 128, false, 1.0, {7, 50, 1, 0}},
        // High below low: the unfitted height is their distance, the fitted one never negative.
        {"inverted, one pixel a step", 200, 100, false, 1.0, {7, 50 + 28, 1, 100}},
        {"inverted, fitted", 255, 0, true, 1.0, {7, 50 + 50, 1, 0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (columnRectangle (c.low, c.high, 7, 50.0, 50, c.waveWidth, c.fitHeight), c.expected);
    }
}

TEST (WaveformGeometry, GradientFillsBySideOfTheCentre)
{
    // Crossing the centre: the upper part from the end colour at the top to the centre colour
    // at the line, the lower part from the centre colour to the end colour at the bottom.
    const auto crossing = gradientFills (100, 160, 4, 50.0, 2.0);
    ASSERT_EQ (crossing.size(), 2u);
    EXPECT_EQ (crossing[0].area, juce::Rectangle<int> (4, 18, 2, 32));
    EXPECT_EQ (crossing[0].from, juce::Point<float> (4.0f, 18.0f));
    EXPECT_EQ (crossing[0].to, juce::Point<float> (5.0f, 50.0f));
    EXPECT_TRUE (crossing[0].fromEnd);
    EXPECT_EQ (crossing[1].area, juce::Rectangle<int> (4, 50, 2, 28));
    EXPECT_EQ (crossing[1].from, juce::Point<float> (4.0f, 50.0f));
    EXPECT_EQ (crossing[1].to, juce::Point<float> (5.0f, 78.0f));
    EXPECT_FALSE (crossing[1].fromEnd);

    const auto above = gradientFills (150, 200, 4, 50.0, 1.0);
    ASSERT_EQ (above.size(), 1u);
    EXPECT_EQ (above[0].area, juce::Rectangle<int> (4, -22, 1, 50));
    EXPECT_TRUE (above[0].fromEnd);

    const auto below = gradientFills (50, 100, 4, 50.0, 1.0);
    ASSERT_EQ (below.size(), 1u);
    EXPECT_EQ (below[0].area, juce::Rectangle<int> (4, 78, 1, 50));
    EXPECT_FALSE (below[0].fromEnd);

    // High below the centre and low above it: nothing to draw.
    EXPECT_TRUE (gradientFills (200, 100, 4, 50.0, 1.0).empty());
}

TEST (WaveformGeometry, PathPointsScaleOnlyWhenFitted)
{
    const auto plain = pathPoints (0, 255, 3, 50.0, 50, false);
    EXPECT_EQ (plain.first, juce::Point<float> (3.0f, 50.0f - 127.0f));
    EXPECT_EQ (plain.second, juce::Point<float> (3.0f, 50.0f + 128.0f));

    const auto fitted = pathPoints (0, 255, 3, 50.0, 50, true);
    EXPECT_NEAR (fitted.first.y, 0.0f, 1.0e-4f);
    EXPECT_NEAR (fitted.second.y, 50.0f + 128.0f * 50.0f / 127.0f, 1.0e-3f);
}

//==============================================================================
namespace
{
struct DragCase
{
    const char* what;
    RegionEdges edges;
    RegionShape shape;
    juce::Point<int> firstEvent;
    DragState::Mode caught;
    juce::Point<int> secondEvent;
    int distance;
    std::optional<RegionEdges> stored;
};

const RegionShape handles10{10, 20, 10, 20, true, true};
} // namespace

TEST (WaveformGeometry, DragStepsCatchAPartThenMoveItWithinTheControl)
{
    // Control width 300. The first event only decides the part; the second moves it.
    // clang-format off
    const DragCase cases[] = {
        {"left handle follows", {50, 0, 150, 0}, handles10, {55, 5}, DragState::Mode::leftHandle, {70, 5}, 15,
         RegionEdges {70, 0, 150, 0}},
        {"left handle stops before the right one", {50, 0, 150, 0}, handles10, {55, 5},
         DragState::Mode::leftHandle, {200, 5}, 145, RegionEdges {130, 0, 150, 0}},
        {"left handle stops at 0", {50, 0, 150, 0}, handles10, {55, 5}, DragState::Mode::leftHandle, {-40, 5},
         -95, RegionEdges {0, 0, 150, 0}},
        {"right handle follows", {50, 0, 150, 0}, handles10, {145, 5}, DragState::Mode::rightHandle, {180, 5},
         35, RegionEdges {50, 0, 180, 0}},
        {"right handle stops after the left one", {50, 0, 150, 0}, handles10, {145, 5},
         DragState::Mode::rightHandle, {10, 5}, -135, RegionEdges {50, 0, 70, 0}},
        {"right handle stops at the width", {50, 0, 150, 0}, handles10, {145, 5}, DragState::Mode::rightHandle,
         {400, 5}, 255, RegionEdges {50, 0, 300, 0}},
        {"body pans", {50, 0, 150, 0}, handles10, {100, 5}, DragState::Mode::panning, {130, 5}, 30,
         RegionEdges {80, 0, 180, 0}},
        {"pan against the left edge keeps the width", {20, 0, 120, 0}, {0, 20, 0, 20, false, true}, {70, 5},
         DragState::Mode::panning, {0, 5}, -50, RegionEdges {0, 0, 100, 0}},
        {"pan against the right edge keeps the width", {150, 0, 250, 0}, {0, 20, 0, 20, false, true}, {200, 5},
         DragState::Mode::panning, {300, 5}, 100, RegionEdges {200, 0, 300, 0}},
        {"handles need resizing", {50, 0, 150, 0}, {10, 20, 10, 20, false, true}, {55, 5},
         DragState::Mode::idle, {70, 5}, 15, std::nullopt},
        {"the body needs panning", {50, 0, 150, 0}, {10, 20, 10, 20, true, false}, {100, 5},
         DragState::Mode::idle, {130, 5}, 30, std::nullopt},
        {"below the handles catches nothing", {50, 0, 150, 0}, handles10, {55, 25}, DragState::Mode::idle,
         {70, 25}, 15, std::nullopt},
        {"outside the region catches nothing", {50, 0, 150, 0}, handles10, {20, 5}, DragState::Mode::idle,
         {30, 5}, 10, std::nullopt},
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DragState state;
        EXPECT_EQ (dragStep (state, c.edges, c.shape, c.firstEvent, 0, 300), std::nullopt);
        EXPECT_EQ (state.mode, c.caught);
        EXPECT_EQ (dragStep (state, c.edges, c.shape, c.secondEvent, c.distance, 300), c.stored);
    }
}

TEST (WaveformGeometry, OverlappingHandlesCatchTheRightOneFirst)
{
    // A region as narrow as its handles: a press on both of them drags the right one.
    DragState state;
    const RegionEdges edges{40, 0, 50, 0};
    EXPECT_EQ (dragStep (state, edges, handles10, {45, 5}, 0, 300), std::nullopt);
    EXPECT_EQ (state.mode, DragState::Mode::rightHandle);
}

TEST (WaveformGeometry, PanFollowsTheDistanceFromItsStart)
{
    // Each step moves from the edges at the pan's start, not from the last step's.
    DragState state;
    RegionEdges edges{50, 0, 150, 0};
    const RegionShape shape{0, 20, 0, 20, false, true};
    ASSERT_EQ (dragStep (state, edges, shape, {100, 5}, 0, 300), std::nullopt);

    for (const auto distance : {10, 25, 5, -30})
    {
        SCOPED_TRACE (distance);
        const auto stored = dragStep (state, edges, shape, {100 + distance, 5}, distance, 300);
        ASSERT_TRUE (stored.has_value());
        EXPECT_EQ (*stored, (RegionEdges{50 + distance, 0, 150 + distance, 0}));
        edges = *stored;
    }
}

TEST (WaveformGeometry, ValuesFromScriptsAnywhereInRangeGiveWholePixels)
{
    // Wave widths, paddings, edges and handle sizes come from scripts and descriptions
    // unchecked; their sums and conversions stay inside an int.
    constexpr int most = std::numeric_limits<int>::max();
    constexpr int least = std::numeric_limits<int>::min();
    constexpr int limit = 1 << 28;
    const auto infinity = std::numeric_limits<double>::infinity();
    const auto notANumber = std::numeric_limits<double>::quiet_NaN();

    EXPECT_EQ (raisedSpacing (0, 1.0e300), limit);
    EXPECT_EQ (raisedSpacing (0, infinity), limit);
    EXPECT_EQ (raisedSpacing (0, notANumber), 0);
    EXPECT_EQ (raisedSpacing (most, infinity), limit);

    EXPECT_EQ (halfHeight (100, most), (100 - 2 * (int64_t)most) / 2);
    EXPECT_EQ (halfHeight (most, least), most);

    EXPECT_EQ (columnRectangle (0, 255, 0, 0.0, most, infinity, true),
               juce::Rectangle<int> (0, -limit, limit, limit * 2));
    EXPECT_EQ (columnRectangle (0, 255, 0, 1.0e300, 10, notANumber, false).getWidth(), 0);

    struct Case
    {
        const char* what;
        RegionEdges edges;
        RegionShape shape;
        juce::Point<int> first, second;
        RegionEdges stored;
    };

    const Case cases[] = {
        {"right handle of a region at the far right",
         {most - 10, 0, most, 0},
         {most, 10, most, 10, true, false},
         {most, 0},
         {most, 0},
         {most - 10, 0, 300, 0}},
        {"left handle of a region far to the left",
         {least, 0, least + 10, 0},
         {most, 10, 0, 10, true, false},
         {least, 0},
         {5, 0},
         {least, 0, least + 10, 0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DragState state;
        dragStep (state, c.edges, c.shape, c.first, 0, 300);
        ASSERT_NE (state.mode, DragState::Mode::idle);
        const auto stored = dragStep (state, c.edges, c.shape, c.second, 0, 300);
        ASSERT_TRUE (stored.has_value());
        EXPECT_EQ (*stored, c.stored);
    }
}
