/*
 * Checks the arithmetic behind drawing a knob or slider: where a value lies in its range, which
 * filmstrip frame or rotation shows it, and where a slider's thumb sits. The proportion is the
 * hub: its result goes on into the frame index, the rotation angle or the thumb position. The
 * tests share no state and can run in any order. Where a test loops over a table, a scoped trace
 * names the failing case, because all its cases fail on the same lines.
 */
#include <controls/knob_geometry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace KnobGeometry;

namespace
{
constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<double>::infinity();

// The limits are given in degrees but the angles come back in radians, so results are converted
// before comparing.
float degreesOf (float radians)
{
    return (float)(radians * 180.0 / juce::MathConstants<double>::pi);
}
} // namespace

TEST (KnobGeometryTest, ProportionOfTheRangeWithoutDividingByAnEmptyRange)
{
    struct Case
    {
        double value, min, max;
        bool inverted;
        float expected;
    };

    // Inversion comes after the division: 25 of 0..100 gives 0.25, inverted 1 - 0.25 = 0.75. An
    // empty range counts as 0 instead of dividing by zero, so 5..5 inverted gives 1. A value or
    // bound that is not finite gives 0 as well.
    const Case cases[] = {
        {0.0, 0.0, 100.0, false, 0.0f},      {50.0, 0.0, 100.0, false, 0.5f},
        {100.0, 0.0, 100.0, false, 1.0f},    {25.0, 0.0, 100.0, true, 0.75f},
        {-50.0, 0.0, 100.0, false, -0.5f},   {150.0, 0.0, 100.0, false, 1.5f}, // not clamped
        {15.0, 20.0, 10.0, false, 0.5f},     {5.0, 5.0, 5.0, false, 0.0f},     // empty range
        {7.0, 5.0, 5.0, true, 1.0f},         {notANumber, 0.0, 100.0, false, 0.0f},
        {10.0, 0.0, infinity, false, 0.0f},  {10.0, notANumber, 100.0, false, 0.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value) + " in " + juce::String (c.min) + ".." + juce::String (c.max));
        EXPECT_FLOAT_EQ (proportion (c.value, c.min, c.max, c.inverted), c.expected);
    }
}

TEST (KnobGeometryTest, FrameIndexOfSixtyFourFramesAndValuesOutsideTheRange)
{
    struct Case
    {
        double value;
        int expected;
    };

    // 0..100 on 64 frames; a value below the minimum draws nothing (-1).
    const Case cases[] = {{0.0, 0}, {50.0, 32}, {99.0, 63}, {100.0, 63}, {1.0e12, 63}, {-0.001, -1}, {-1.0e12, -1}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // The proportion times the count is cut to a whole number: 0.99 * 64 = 63.36 gives 63, and
        // the 64 reached at 100 is held at 63. For 1.0e12 the product exceeds an int, so it must
        // be limited before the conversion. For -0.001 the sign must be tested first, since
        // cutting the fraction would give 0.
        EXPECT_EQ (frameIndex (64, proportion (c.value, 0.0, 100.0, false)), c.expected);
    }

    EXPECT_EQ (frameIndex (0, 0.5f), -1);
    EXPECT_EQ (frameIndex (-1, 0.5f), -1);
    EXPECT_EQ (frameIndex (64, std::numeric_limits<float>::quiet_NaN()), -1);
    EXPECT_EQ (frameIndex (64, std::numeric_limits<float>::infinity()), -1);
}

TEST (KnobGeometryTest, FrameAreasStayInsideTheImage)
{
    const juce::Rectangle<int> verticalStrip (0, 0, 40, 5120), horizontalStrip (0, 0, 4096, 64);

    EXPECT_EQ (frameArea (0, true, 40, 40, verticalStrip, false), juce::Rectangle<int> (0, 0, 40, 40));
    // The last of 128 frames starts at 127 * 40 = 5080 and ends exactly at the strip's height of
    // 5120.
    EXPECT_EQ (frameArea (127, true, 40, 40, verticalStrip, false), juce::Rectangle<int> (0, 5080, 40, 40));
    EXPECT_EQ (frameArea (32, false, 64, 64, horizontalStrip, false), juce::Rectangle<int> (2048, 0, 64, 64));

    // A double-resolution image: logical frames of 20 x 20 are 40 x 40 pixels.
    EXPECT_EQ (frameArea (3, true, 20, 20, verticalStrip, true), juce::Rectangle<int> (0, 120, 40, 40));

    // Nothing is cut for a negative index, an unusable frame size or a frame beyond the image.
    EXPECT_FALSE (frameArea (-1, true, 40, 40, verticalStrip, false));
    EXPECT_FALSE (frameArea (0, true, 40, 0, verticalStrip, false));
    EXPECT_FALSE (frameArea (0, false, -1, 64, horizontalStrip, false));
    // Frame 128 would start at 128 * 40 = 5120, the first row below the strip. The next check
    // reaches the same row with frames of 20 doubled to 40.
    EXPECT_FALSE (frameArea (128, true, 40, 40, verticalStrip, false));
    EXPECT_FALSE (frameArea (128, true, 20, 20, verticalStrip, true));
}

TEST (KnobGeometryTest, RotationRunsBetweenTheTwoAngles)
{
    EXPECT_NEAR (degreesOf (rotationAngle (-120.0f, 120.0f, proportion (0.0, 0.0, 100.0, false))), -120.0f, 1.0e-4f);
    // The angle is linear between the limits: -120 + 0.5 * 240 = 0.
    EXPECT_NEAR (degreesOf (rotationAngle (-120.0f, 120.0f, proportion (50.0, 0.0, 100.0, false))), 0.0f, 1.0e-4f);
    EXPECT_NEAR (degreesOf (rotationAngle (-120.0f, 120.0f, proportion (100.0, 0.0, 100.0, false))), 120.0f, 1.0e-4f);
    EXPECT_NEAR (degreesOf (rotationAngle (-120.0f, 120.0f, proportion (100.0, 0.0, 100.0, true))), -120.0f, 1.0e-4f);
    EXPECT_NEAR (degreesOf (rotationAngle (0.0f, 270.0f, 0.5f)), 135.0f, 1.0e-4f);
}

TEST (KnobGeometryTest, ThumbMovesBottomToTopAndLeftToRight)
{
    const juce::Rectangle<int> track (3, 10, 16, 100);
    const juce::Point<double> thumb (16.0, 9.0);

    EXPECT_EQ (thumbPosition (track, thumb, true, 0.0f), juce::Point<int> (3, 106)); // 110 - 4
    EXPECT_EQ (thumbPosition (track, thumb, true, 1.0f), juce::Point<int> (3, 6));
    // The thumb's centre moves up from the track's bottom edge, 10 + 100 = 110. Half of its height
    // of 9 counts as 4, so 0.25 gives 110 - 25 - 4 = 81.
    EXPECT_EQ (thumbPosition (track, thumb, true, 0.25f), juce::Point<int> (3, 81));

    const juce::Rectangle<int> across (10, 2, 200, 20);
    const juce::Point<double> wideThumb (11.0, 20.0);
    EXPECT_EQ (thumbPosition (across, wideThumb, false, 0.0f), juce::Point<int> (5, 2));
    // Sideways the centre starts at the left edge, and half of 11 counts as 5: 10 + 0.5 * 200 - 5
    // = 105.
    EXPECT_EQ (thumbPosition (across, wideThumb, false, 0.5f), juce::Point<int> (105, 2));
    EXPECT_EQ (thumbPosition (across, wideThumb, false, 1.0f), juce::Point<int> (205, 2));

    // Inverted, the thumb starts at the top.
    EXPECT_EQ (thumbPosition (track, thumb, true, proportion (0.0, 0.0, 1.0, true)), juce::Point<int> (3, 6));
}

TEST (KnobGeometryTest, ThumbTrackIsInsetByHalfTheThumb)
{
    const juce::Rectangle<int> defaultArea (2, 0, 36, 140);

    EXPECT_EQ (thumbTrack (defaultArea, 140, 20.0, true), juce::Rectangle<int> (2, 10, 36, 120));
    // The thumb's centre reaches both ends of the track, so the track is shorter than the area by
    // one thumb. An odd size puts the smaller half in front: 15 starts at 7 and leaves 140 - 15 =
    // 125.
    EXPECT_EQ (thumbTrack (defaultArea, 140, 15.0, true), juce::Rectangle<int> (2, 7, 36, 125));
    EXPECT_EQ (thumbTrack ({0, 4, 200, 12}, 200, 30.0, false), juce::Rectangle<int> (15, 4, 170, 12));
}

TEST (KnobGeometryTest, FilmstripSettingsDerivedFromTheImage)
{
    struct Case
    {
        const char* name;
        Filmstrip settings;
        int width, height;
        Filmstrip expected;
        bool drawable;
    };

    // A given count divides the image, as in 5120 / 128 = 40; a missing one comes from the frame
    // size, as in 4096 / 32 = 128, and then the direction text stays empty while the vertical flag
    // follows the shape. 64 / 100 in whole numbers gives a width of 0, which is not drawable.
    const Case cases[] = {
        {"64 frames side by side, direction from the shape", {"", false, 64, -1, -1}, 4096, 64,
         {"horizontal", false, 64, 64, 64}, true},
        {"64 frames stacked, direction from the shape", {"", false, 64, -1, -1}, 64, 4096,
         {"vertical", true, 64, 64, 64}, true},
        {"the built-in knob strip of 128 frames", {"", false, 128, -1, -1}, 40, 5120,
         {"vertical", true, 128, 40, 40}, true},
        {"a given direction wins over the shape", {"horizontal", false, 4, -1, -1}, 40, 400,
         {"horizontal", false, 4, 10, 400}, true},
        {"count from the frame size, stacked", {"", false, -1, 64, 64}, 64, 4096, {"", true, 64, 64, 64}, true},
        {"count from the frame size, side by side", {"", false, 0, 32, 64}, 4096, 64,
         {"", false, 128, 32, 64}, true},
        {"defaults: a negative count, never drawn", {"", false, -1, -1, -1}, 4096, 64,
         {"", false, -4096, -1, -1}, false},
        {"a frame height of 0 leaves the count", {"", false, -1, 64, 0}, 64, 4096, {"", true, -1, 64, 0}, false},
        {"a frame width of 0 leaves the count", {"", false, -1, 0, 64}, 4096, 64, {"", false, -1, 0, 64}, false},
        {"more frames than pixels gives frames of 0", {"", false, 100, -1, -1}, 64, 50,
         {"horizontal", false, 100, 0, 50}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto derived = deriveFilmstrip (c.settings, c.width, c.height);
        EXPECT_EQ (derived.direction, c.expected.direction);
        EXPECT_EQ (derived.vertical, c.expected.vertical);
        EXPECT_EQ (derived.count, c.expected.count);
        EXPECT_EQ (derived.frameWidth, c.expected.frameWidth);
        EXPECT_EQ (derived.frameHeight, c.expected.frameHeight);
        EXPECT_EQ (derived.isDrawable(), c.drawable);
    }
}

TEST (KnobGeometryTest, SizeTakenFromTheFrame)
{
    const Filmstrip frame64 {"horizontal", false, 64, 64, 64};
    const Filmstrip noFrame {"", false, -1, -1, -1};

    // Only a dimension of 0 is taken from the frame. There is no result when both are given
    // already, or when the frame has no positive size for the missing one.
    EXPECT_EQ (sizeFromFrame ({0, 0}, frame64), juce::Point<int> (64, 64));
    EXPECT_EQ (sizeFromFrame ({0, 30}, frame64), juce::Point<int> (64, 30));
    EXPECT_EQ (sizeFromFrame ({50, 0}, frame64), juce::Point<int> (50, 64));
    EXPECT_FALSE (sizeFromFrame ({50, 30}, frame64));
    EXPECT_FALSE (sizeFromFrame ({0, 0}, noFrame));
    EXPECT_FALSE (sizeFromFrame ({0, 30}, Filmstrip {"", true, 1, 0, 10}));
}

TEST (KnobGeometryTest, SliderRangeIsOrderedAndFinite)
{
    struct Case
    {
        double min, max, step;
        bool given;
        SliderRange expected;
    };

    // Reversed ends are swapped and equal ends are kept. A negative or NaN step becomes 0, but an
    // end that is not finite gives no range at all.
    const Case cases[] = {
        {0.0, 100.0, 5.0, true, {0.0, 100.0, 5.0}},   {10.0, 0.0, 0.0, true, {0.0, 10.0, 0.0}},
        {20.0, 20.0, 1.0, true, {20.0, 20.0, 1.0}},   {0.0, 1.0, -0.5, true, {0.0, 1.0, 0.0}},
        {0.0, 1.0, notANumber, true, {0.0, 1.0, 0.0}},       {notANumber, 1.0, 0.0, false, {}},
        {0.0, infinity, 0.0, false, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.min) + ".." + juce::String (c.max) + " step " + juce::String (c.step));
        const auto range = sliderRange (c.min, c.max, c.step);
        ASSERT_EQ (range.has_value(), c.given);

        if (range)
        {
            EXPECT_EQ (range->start, c.expected.start);
            EXPECT_EQ (range->end, c.expected.end);
            EXPECT_EQ (range->interval, c.expected.interval);
        }
    }
}
