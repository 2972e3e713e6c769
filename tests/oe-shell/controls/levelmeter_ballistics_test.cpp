// The level meter's arithmetic without a window: the scale, the peak marker's fall over paints,
// the filmstrip's frames and their peak hold, and levels that the two channels cannot take.

#include <controls/js_levelmeter_ballistics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
const LevelmeterScale linearUnit{0.0, 1.0, false, 0.989, 0.21714};
const LevelmeterScale logUnit{0.0, 1.0, true, 0.989, 0.21714};

LevelmeterBarSettings bars (LevelmeterScale scale = linearUnit)
{
    LevelmeterBarSettings s;
    s.scale = scale;
    return s;
}

const juce::Point<int> tall{10, 1000};
const juce::Rectangle<int> tallBounds{0, 0, 10, 1000};
} // namespace

TEST (LevelmeterBallistics, ScaleMapsLevelsLinearlyOrLogarithmically)
{
    struct Case
    {
        double level;
        LevelmeterScale scale;
        bool clamp;
        double expected;
    };

    const Case cases[] = {
        {0.5, linearUnit, false, 0.5},
        {1.5, linearUnit, false, 1.5},                  // bars are not held to the range
        {1.5, linearUnit, true, 1.0},                   // a filmstrip is
        {-2.0, linearUnit, true, 0.0},
        {0.0, logUnit, false, 0.0},                     // 1 + ln (0.01) / ln (100)
        {0.5, logUnit, false, 0.85379},
        {0.989, logUnit, false, 1.0},
        {7.0, {-10.0, 10.0, false, 0.989, 0.21714}, false, 0.85},
    };

    for (const auto& c : cases)
        EXPECT_NEAR (mapLevelmeterValue (c.level, c.scale, c.clamp), c.expected, 1.0e-4) << "level " << c.level;

    // An empty range has no fraction to show, whatever the level.
    for (const auto level : {0.0, 0.3, -1.0})
        EXPECT_TRUE (std::isnan (mapLevelmeterValue (level, {0.5, 0.5, true, 0.989, 0.21714}, true)));
}

TEST (LevelmeterBallistics, PeakMarkerFallsWithGrowingStepsAfterARise)
{
    LevelmeterBallistics meter;
    ASSERT_TRUE (meter.poll ({1.0}, true));

    // First paint after the rise: the marker at the level; then 0.999, 0.997, 0.994 of the peak.
    const int expectedTops[] = {0, 1, 3, 6, 10};

    for (const auto top : expectedTops)
    {
        const auto drawing = meter.paintChannel (0, tallBounds, tall, bars());
        ASSERT_TRUE (drawing.marker.has_value());
        EXPECT_EQ (drawing.marker->getY(), top);
        EXPECT_EQ (drawing.marker->getHeight(), 1);
        ASSERT_TRUE (drawing.fill.has_value()) << "the fill is drawn beside the marker";
        EXPECT_TRUE (meter.poll ({1.0}, true)) << "a falling marker repaints at every poll";
    }

    // The step grows by 0.001 a paint up to the maximum speed (0.1 unless told; the default
    // marker is gone before its step gets there).
    auto slow = bars();
    slow.maxRampDownSpeed = 0.02;

    for (int paint = 0; paint < 200 && meter.getChannel (0).phase > 0.0; ++paint)
    {
        meter.paintChannel (0, tallBounds, tall, slow);
        EXPECT_LE (meter.getChannel (0).speed, 0.02 + 1.0e-12);
    }

    EXPECT_NEAR (meter.getChannel (0).speed, 0.02, 1.0e-12);
    EXPECT_EQ (meter.getChannel (0).phase, 0.0);
    EXPECT_FALSE (meter.paintChannel (0, tallBounds, tall, bars()).marker.has_value()) << "gone once fallen";
    EXPECT_FALSE (meter.poll ({1.0}, true)) << "an idle meter at an unchanged level does not repaint";
}

TEST (LevelmeterBallistics, MarkerOutOfPeakHoldFollowsTheLevelOrTheSection)
{
    LevelmeterBallistics meter;
    auto s = bars();
    s.peakHold = false;

    EXPECT_FALSE (meter.paintChannel (0, tallBounds, tall, s).marker.has_value()) << "no rise yet";

    meter.poll ({0.25}, false);
    meter.paintChannel (0, tallBounds, tall, s);
    meter.poll ({0.5}, false);
    const auto marker = meter.paintChannel (0, tallBounds, tall, s).marker;
    ASSERT_TRUE (marker.has_value());
    EXPECT_EQ (marker->getY(), 500) << "the marker stays on the level without peak hold";

    // A horizontal position line within the section 0.25 .. 0.75 of a 200 wide meter.
    s.vertical = false;
    s.positionIndicator = true;
    s.visibleSectionStart = 0.25;
    s.visibleSectionEnd = 0.75;
    const auto line = meter.paintChannel (0, {0, 0, 200, 20}, {200, 20}, s);
    ASSERT_TRUE (line.marker.has_value());
    EXPECT_EQ (line.marker->getX(), 98); // 400 x 0.5 - 0.25 x 400 - 1 - 1
    EXPECT_FALSE (line.fill.has_value()) << "a position line fills nothing";
}

TEST (LevelmeterBallistics, ChannelsWithoutARangeOrPastTheSecondDrawNothing)
{
    LevelmeterBallistics meter;
    meter.poll ({0.5, 0.7, 0.9, 1.0}, true);
    EXPECT_DOUBLE_EQ (meter.getChannel (1).shown, 0.7);

    auto empty = bars ({0.4, 0.4, false, 0.989, 0.21714});
    const auto drawing = meter.paintChannel (0, tallBounds, tall, empty);
    EXPECT_FALSE (drawing.marker.has_value());
    EXPECT_FALSE (drawing.fill.has_value());
    EXPECT_FALSE (meter.paintChannel (2, tallBounds, tall, bars()).fill.has_value());

    // A level far past the range gives a rectangle, not an overflow.
    LevelmeterBallistics loud;
    loud.poll ({1.0e300}, true);
    EXPECT_TRUE (loud.paintChannel (0, tallBounds, tall, bars()).fill.has_value());
    EXPECT_EQ (LevelmeterBallistics().filmstripFrame (10, {1.0, 1.0, true, 0.989, 0.21714}, true, 0.1),
               std::nullopt);
}

TEST (LevelmeterBallistics, StereoSplitsTheComponent)
{
    using R = juce::Rectangle<int>;
    EXPECT_EQ (LevelmeterBallistics::channelBounds ({40, 100}, true, true), (std::vector<R>{{0, 0, 19, 100}, {21, 0, 19, 100}}));
    EXPECT_EQ (LevelmeterBallistics::channelBounds ({100, 40}, true, false), (std::vector<R>{{0, 0, 100, 19}, {0, 21, 100, 19}}));
    EXPECT_EQ (LevelmeterBallistics::channelBounds ({100, 40}, false, true), (std::vector<R>{{0, 0, 100, 40}}));
}

TEST (LevelmeterBallistics, FilmstripLayouts)
{
    struct Case
    {
        int width, height, count, frameWidth, frameHeight;
        bool vertical;
        LevelmeterFilmstripLayout expected;
        bool drawable;
    };

    const Case cases[] = {
        {40, 400, 0, 40, 40, true, {40, 40, 10, true}, true},     // derived: ten frames stacked
        {500, 60, 5, -1, -1, false, {100, 60, 5, false}, true},   // counted side by side
        {500, 60, 5, -1, -1, true, {500, 12, 5, true}, true},
        {300, 50, 0, 50, 50, true, {50, 50, 6, false}, true},     // not as wide: side by side
        {40, 400, 0, 40, 0, true, {40, 0, 0, true}, false},       // no frame height to divide by
        {40, 400, 0, 0, 0, true, {0, 0, 0, false}, false},
        {40, 400, 0, -1, -1, true, {-1, -1, 0, false}, false},    // the defaults give no frames
    };

    for (const auto& c : cases)
    {
        const auto layout = layOutLevelmeterFilmstrip (c.width, c.height, c.count, c.frameWidth, c.frameHeight, c.vertical);
        EXPECT_EQ (layout.frameWidth, c.expected.frameWidth) << c.width << " x " << c.height;
        EXPECT_EQ (layout.frameHeight, c.expected.frameHeight) << c.width << " x " << c.height;
        EXPECT_EQ (layout.count, c.expected.count) << c.width << " x " << c.height;
        EXPECT_EQ (layout.vertical, c.expected.vertical) << c.width << " x " << c.height;
        EXPECT_EQ (layout.isDrawable(), c.drawable) << c.width << " x " << c.height;
    }
}

TEST (LevelmeterBallistics, FilmstripHoldsThePeakFrameForItsHoldTime)
{
    LevelmeterBallistics meter;
    meter.poll ({1.0}, true);
    EXPECT_EQ (meter.filmstripFrame (11, linearUnit, true, 0.1), 10) << "the first paint after the rise";
    meter.poll ({0.5}, true);

    // 20 ms / 0.1 = 200 ms: ten paints of the peak's frame, then the level's.
    for (int paint = 1; paint < 10; ++paint)
        EXPECT_EQ (meter.filmstripFrame (11, linearUnit, true, 0.1), 10) << "paint " << paint;

    EXPECT_EQ (meter.filmstripFrame (11, linearUnit, true, 0.1), 5);

    meter.poll ({0.8}, true);
    EXPECT_EQ (meter.filmstripFrame (11, linearUnit, true, 0.1), 8) << "a rise restarts the hold at its level";
    EXPECT_EQ (meter.filmstripFrame (11, linearUnit, false, 0.1), 8);

    LevelmeterBallistics unheld;
    unheld.poll ({0.3}, false);
    EXPECT_EQ (unheld.filmstripFrame (11, linearUnit, false, 0.1), 3);
}
