/*
 * Checks the slice editor's rules as plain functions, with no window or script. The first tests
 * run tables of cases through functions that take loose values: the sample-to-pixel mapping,
 * spacing and snapping, hit zones, visibility, modulation values, drag-to-zoom steps and grid
 * ticks. The later ones work on an editor's records through Store and check that order, lengths
 * and cached pixel positions stay in step. A test that writes a record field directly, such as the
 * zoom or the audio length, must call the matching update function before it reads the cached
 * values. The engine's edition is shared state outside the records, so the test that changes it
 * also sets it back.
 */
#include <controls/slice_editor_rules.h>
#include <engine/edition.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace SliceEditorRules;

namespace
{
// Serves as an input only: a NaN compares unequal even to itself, so it could not stand as an
// expected value in EXPECT_EQ.
constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
// The largest 32-bit position. One more sample wraps to 0, which is what the cases near the top of
// the range are about.
constexpr uint32_t maxValue = 4294967295u;

// Labels and positions are compared as two separate lists, so a failure shows whether the placing
// or the counting of the ticks went wrong.
std::vector<std::string> labelsOf (const std::vector<TickMark>& ticks)
{
    std::vector<std::string> labels;

    for (const auto& tick : ticks)
        labels.push_back (tick.label);

    return labels;
}

std::vector<uint32_t> positionsOf (const std::vector<TickMark>& ticks)
{
    std::vector<uint32_t> positions;

    for (const auto& tick : ticks)
        positions.push_back (tick.position);

    return positions;
}
} // namespace

//==============================================================================
TEST (SliceEditorRulesTest, MappingBetweenSamplesAndPixels)
{
    struct Case
    {
        // Width in pixels, length in samples, then the start and end of the zoom window as
        // fractions of the length. The window may begin before the audio: from -0.5 to 0.5, sample
        // 0 lies in the middle, at pixel 500 of 1000.
        Mapping mapping;
        double sample, pixel;
    };

    // 1000 px over 100000 samples: 0.01 px a sample; zoomed to the second half: 0.02.
    const Case cases[] = {
        {{1000, 100000, 0.0, 1.0}, 0.0, 0.0},         {{1000, 100000, 0.0, 1.0}, 50000.0, 500.0},
        {{1000, 100000, 0.0, 1.0}, 100000.0, 1000.0}, {{1000, 100000, 0.5, 1.0}, 50000.0, 0.0},
        {{1000, 100000, 0.5, 1.0}, 75000.0, 500.0},   {{1000, 100000, 0.5, 1.0}, 25000.0, -500.0},
        {{1000, 100000, -0.5, 0.5}, 0.0, 500.0},      {{800, 96000, 0.25, 0.75}, 36000.0, 200.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.mapping.zoomStart) + ".." + std::to_string (c.mapping.zoomEnd) + " at " +
                      std::to_string (c.sample));
        // The scale comes first because a mapping without one answers 0 to everything, which would
        // make the failures below misleading.
        ASSERT_TRUE (c.mapping.hasScale());
        EXPECT_DOUBLE_EQ (c.mapping.pixelForSample (c.sample), c.pixel);
        // Each row is read in both directions. For 800 pixels over samples 24000 to 72000, sample
        // 36000 is 12000 into a window of 48000, hence pixel 200, and pixel 200 must give 36000
        // back. Pixels outside the width count too: -500 maps to sample 25000.
        EXPECT_DOUBLE_EQ (c.mapping.sampleAtPixel (c.pixel), c.sample);
    }

    const Mapping whole {1000, 100000, 0.0, 1.0};
    EXPECT_DOUBLE_EQ (whole.pixelsForLength (2500.0), 25.0);
    EXPECT_DOUBLE_EQ (whole.sampleAtPixel (12.345), 1234.5);

    // A stored position drops the fraction and never goes below 0 or past 32 bits.
    EXPECT_EQ (whole.storedSampleAtPixel (12.345), 1234u);
    // Here a pixel is 50 samples and pixel 0 is sample 50000, so pixel -2000 comes to -50000,
    // which is held at 0.
    EXPECT_EQ ((Mapping {1000, 100000, 0.5, 1.0}.storedSampleAtPixel (-2000.0)), 0u);
    // The single pixel spans four times the longest audio, so its right edge lies far beyond 32
    // bits and is held at the largest value instead of wrapping.
    EXPECT_EQ ((Mapping {1, maxValue, 0.0, 4.0}.storedSampleAtPixel (1.0)), maxValue);
}

TEST (SliceEditorRulesTest, EditorsWithoutAFiniteScaleMapNothing)
{
    const Mapping cases[] = {
        {1000, 0, 0.0, 1.0},       // no audio length yet
        {0, 96000, 0.0, 1.0},      // no width
        {-20, 96000, 0.0, 1.0},    // a negative width
        {1000, 96000, 0.5, 0.5},   // a zoom window of no width
        {1000, 96000, notANumber, 1.0},
    };

    for (const auto& mapping : cases)
    {
        SCOPED_TRACE (std::to_string (mapping.width) + " px, " + std::to_string (mapping.length) + " samples, " +
                      std::to_string (mapping.zoomStart) + ".." + std::to_string (mapping.zoomEnd));
        EXPECT_FALSE (mapping.hasScale());

        for (const auto value : {0.0, 500.0, 96000.0})
        {
            // The results must be exactly 0. A division by the empty length or window would give
            // an infinity or a NaN, and both fail this comparison.
            EXPECT_EQ (mapping.pixelForSample (value), 0.0);
            EXPECT_EQ (mapping.pixelsForLength (value), 0.0);
            EXPECT_EQ (mapping.sampleAtPixel (value), 0.0);
            EXPECT_EQ (mapping.storedSampleAtPixel (value), 0u);
        }
    }
}

//==============================================================================
TEST (SliceEditorRulesTest, SliceSpacingAndGridSnapping)
{
    struct Case
    {
        const char* what;
        // The current value does two jobs: it is the answer when a move is rejected, and slices
        // standing at that value are left out of the spacing check.
        uint32_t requested, current;
        std::vector<uint32_t> slices, ticks;
        SliceSettings settings;
        SliceConstraint expected;
    };

    // Audio length, minimum spacing, then whether slices snap to the grid.
    const SliceSettings spaced {100000, 100, false};
    const SliceSettings snapping {100000, 100, true};
    const std::vector<uint32_t> ticks {0, 24000, 48000, 72000, 96000, 100000};

    // The spacing looks at the target, not at the way there: with a slice at 2000, 1950 is 50 away
    // and rejected, while 2150 lies 150 past it and is accepted. Snapping starts from 0 as its
    // candidate and takes a tick only if it is strictly nearer, so 36000, which is 12000 from both
    // 24000 and 48000, goes to 24000, and with no ticks the target is 0. The spacing is checked
    // after snapping: 30000 becomes 24000, only 50 from the slice at 24050, so the slice stays at
    // 1000.
    const Case cases[] = {
        {"free", 1500, 1000, {1000, 2000}, {}, spaced, {1500, false}},
        {"exactly the spacing away", 1900, 1000, {1000, 2000}, {}, spaced, {1900, false}},
        {"too near the next slice", 1950, 1900, {1900, 2000}, {}, spaced, {1900, true}},
        {"past the next slice", 2150, 1900, {1900, 2000}, {}, spaced, {2150, false}},
        {"a slice at the same value does not count", 1020, 1000, {1000, 1000, 5000}, {}, spaced, {1020, false}},
        {"beyond the audio", 150000, 1000, {1000}, {}, spaced, {100000, false}},
        {"the nearest tick", 30000, 1000, {1000}, ticks, snapping, {24000, false}},
        {"the first of equally near ticks", 36000, 1000, {1000}, ticks, snapping, {24000, false}},
        {"ticks at 0 and at the length are no targets", 99000, 1000, {1000}, ticks, snapping, {96000, false}},
        {"no tick nearer than 0", 1000, 5000, {5000}, {96000}, snapping, {0, false}},
        {"no ticks at all", 50000, 5000, {5000}, {}, snapping, {0, false}},
        {"no ticks and a slice near 0", 50000, 5000, {50, 5000}, {}, snapping, {5000, true}},
        {"a snapped target too near another slice", 30000, 1000, {1000, 24050}, ticks, snapping, {1000, true}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = constrainSlice (c.requested, c.current, c.slices, c.ticks, c.settings);
        EXPECT_EQ (result.value, c.expected.value);
        EXPECT_EQ (result.rejected, c.expected.rejected);
    }
}

TEST (SliceEditorRulesTest, SpacingTakesDifferencesAsSigned32BitNumbers)
{
    EXPECT_EQ (signedDistance (1000, 3000), 2000);
    EXPECT_EQ (signedDistance (3000, 1000), 2000);
    // The difference wraps to -1 as a signed 32-bit number, so the two ends of the range count as
    // neighbours.
    EXPECT_EQ (signedDistance (0, maxValue), 1);
    // This difference is the lowest signed 32-bit number, and its magnitude does not fit that
    // type, so the distance has to be returned in a wider one.
    EXPECT_EQ (signedDistance (0, 0x80000000u), 2147483648);
}

TEST (SliceEditorRulesTest, DoubleClickAddsOnlyInsideTheAudioAndAwayFromOtherSlices)
{
    struct Case
    {
        const char* what;
        double p;
        std::vector<uint32_t> slices;
        SliceSettings settings;
        std::optional<uint32_t> expected;
    };

    const SliceSettings free {96000, 100, false};
    const SliceSettings snapping {96000, 100, true};
    const std::vector<uint32_t> ticks {0, 24000, 48000, 72000, 96000};

    // The audio's bounds apply to the position before its fraction is dropped, since -0.5 would
    // otherwise become a valid 0. The end itself is outside. With snapping, the spacing is
    // measured from the tick: 47000 goes to 48000, which is 10 from the slice at 48010, so nothing
    // is added.
    const Case cases[] = {
        {"anywhere", 1234.9, {}, free, 1234u},
        {"far from a slice", 5000.0, {1000}, free, 5000u},
        {"nearer than the spacing", 1099.5, {1000}, free, std::nullopt},
        {"the spacing away", 1100.0, {1000}, free, 1100u},
        {"before the audio", -0.5, {}, free, std::nullopt},
        {"at the audio's end", 96000.0, {}, free, std::nullopt},
        {"past the audio", 120000.0, {}, free, std::nullopt},
        {"snapped to a tick", 25000.0, {1000}, snapping, 24000u},
        {"snapped next to a slice", 47000.0, {48010}, snapping, std::nullopt},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (sliceForDoubleClick (c.p, c.slices, ticks, c.settings), c.expected);
    }
}

TEST (SliceEditorRulesTest, SliceLengthsRunToTheNextSliceAndTheLastToTheEnd)
{
    // Of two slices at the same value the first gets length 0 and the second runs on to the next
    // value, here 4000 - 1000 = 3000.
    EXPECT_EQ (sliceLengths ({0, 1000, 1000, 4000}, 5000), (std::vector<uint32_t> {1000, 0, 3000, 1000}));
    EXPECT_EQ (sliceLengths ({}, 5000), std::vector<uint32_t> {});

    // A slice past the end (a marker may make one there) wraps as 32-bit unsigned arithmetic does.
    EXPECT_EQ (sliceLengths ({6000}, 5000), std::vector<uint32_t> {maxValue - 999u});
}

//==============================================================================
TEST (SliceEditorRulesTest, MarkerPeersBoundsAndSnapping)
{
    struct Case
    {
        const char* what;
        uint32_t requested, current;
        std::vector<uint32_t> ticks;
        MarkerSettings settings;
        uint32_t expected;
    };

    // Audio length, spacing, whether the peers hold the marker back, the previous and next peer,
    // then snapping. The variants below are copies that change a setting or two.
    const MarkerSettings between {10000, 10, true, 1000u, 3000u, false};
    const MarkerSettings passing {10000, 10, false, 1000u, 3000u, false};
    auto snapping = between;
    snapping.snapToGrid = true;
    auto snappingFree = passing;
    snappingFree.snapToGrid = true;
    auto squeezed = between;
    // The bounds cross here: the lower one is 1995 + 10 = 2005 and the upper one 2005 - 10 = 1995.
    // The expected 1995 shows that the upper bound wins.
    squeezed.previous = 1995u;
    squeezed.next = 2005u;
    auto playEdition = between;
    playEdition.minMarkerSpacing = 1;
    auto nextAtZero = between;
    nextAtZero.previous.reset();
    nextAtZero.next = 0u;
    // Adding the spacing of 10 to this previous peer would run past 32 bits to a small number, and
    // the marker could then drop below its peer. The lower bound has to stop at the largest value.
    auto nearTheTop = MarkerSettings {maxValue, 10, true, maxValue - 5u, std::nullopt, false};

    // Marker snapping differs from slice snapping in its starting candidate, which is the marker's
    // current value and not 0: from 2000, a request for 2100 is 100 away from staying put and 400
    // from the tick at 2500, so the marker stays. Ticks outside the peer bounds drop out: for 3100
    // the tick at 3000 is nearest, but the upper bound is 2990, so 2500 is taken. A tick at the
    // audio's end is a valid target for a marker.
    const Case cases[] = {
        {"kept below the next peer", 5000, 2000, {}, between, 2990},
        {"kept above the previous peer", 0, 2000, {}, between, 1010},
        {"between the peers", 2500, 2000, {}, between, 2500},
        {"passing the peers", 5000, 2000, {}, passing, 5000},
        {"passing down to 0", 0, 2000, {}, passing, 0},
        {"no further than the audio", 20000, 2000, {}, passing, 10000},
        {"squeezed between close peers", 2000, 2000, {}, squeezed, 1995},
        {"the play edition keeps one sample", 5000, 2000, {}, playEdition, 2999},
        {"a next peer at 0 does not wrap", 5000, 0, {}, nextAtZero, 0},
        {"a previous peer near the top does not wrap", 0, maxValue, {}, nearTheTop, maxValue},
        {"snapped to the nearest tick", 2400, 2000, {1000, 2500, 3000}, snapping, 2500},
        {"ticks beyond the peers are shut out", 3100, 2000, {1000, 2500, 3000}, snapping, 2500},
        {"no tick nearer than the current value", 2100, 2000, {2500}, snapping, 2000},
        {"ticks at the open bounds count", 9000, 2000, {0, 10000}, snappingFree, 10000},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (constrainMarker (c.requested, c.current, c.ticks, c.settings), c.expected);
    }
}

//==============================================================================
TEST (SliceEditorRulesTest, HitZonesAreHalfTheLineWidthEitherSide)
{
    struct Case
    {
        double pixelX;
        int width, xOffset;
        std::vector<int> hit, missed;
    };

    // The half width is a whole number and the distance must be strictly less than it. Width 6
    // gives 3, so 98 to 102 hit the line at 100. Width 3 gives 1, the same as width 2, and width 1
    // gives 0, which no distance is below.
    const Case cases[] = {
        {100.0, 1, 0, {}, {99, 100, 101}},             // the default width hits nothing
        {100.0, 2, 0, {100}, {99, 101}},
        {100.0, 3, 0, {100}, {99, 101}},
        {100.0, 6, 0, {98, 99, 100, 101, 102}, {97, 103}},
        {100.5, 2, 0, {100, 101}, {99, 102}},
        {100.0, 4, 5, {104, 105, 106}, {103, 107}}, // markers move their zone with the offset
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("line at " + std::to_string (c.pixelX) + ", width " + std::to_string (c.width));

        for (auto x : c.hit)
            EXPECT_TRUE (hitsLine (c.pixelX, c.width, c.xOffset, x)) << x;

        for (auto x : c.missed)
            EXPECT_FALSE (hitsLine (c.pixelX, c.width, c.xOffset, x)) << x;
    }

    // The body lies right of the line up to the slice's end and needs an active lane.
    EXPECT_TRUE (hitsBody (100.0, 50.0, 4, true, 120));
    EXPECT_FALSE (hitsBody (100.0, 50.0, 4, true, 101)); // on the line
    // The end is exclusive, so neighbouring bodies share no pixel: 100 + 50 = 150 already belongs
    // to the next slice.
    EXPECT_FALSE (hitsBody (100.0, 50.0, 4, true, 150)); // the next slice's start
    EXPECT_FALSE (hitsBody (100.0, 50.0, 4, false, 120));
}

TEST (SliceEditorRulesTest, VisibilityInTheZoomWindow)
{
    const Mapping window {1000, 100000, 0.25, 0.5}; // samples 25000 to 50000

    EXPECT_TRUE (isSliceVisible (20000, 5000, window)); // its end touches the window
    EXPECT_FALSE (isSliceVisible (20000, 4999, window));
    EXPECT_TRUE (isSliceVisible (50000, 1000, window));
    // Both edges of the window count as inside, so a slice starting at 50000 is visible and one
    // starting a sample later is not.
    EXPECT_FALSE (isSliceVisible (50001, 1000, window));

    struct Case
    {
        uint32_t value;
        bool left, right, expected;
    };

    // The flags tell to which side a marker reaches beyond its own line. One at 60000, right of
    // the window, shows if it reaches left, and one at 10000 shows if it reaches right. With both
    // flags the position no longer matters.
    const Case cases[] = {
        {10000, false, false, false}, {30000, false, false, true}, {60000, false, false, false},
        {10000, true, false, false},  {60000, true, false, true},  {10000, false, true, true},
        {60000, false, true, false},  {10000, true, true, true},   {60000, true, true, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.value) + (c.left ? " left" : "") + (c.right ? " right" : ""));
        EXPECT_EQ (isMarkerVisible (c.value, c.left, c.right, window), c.expected);
    }
}

//==============================================================================
TEST (SliceEditorRulesTest, ModulationValuesFromThePointer)
{
    struct Case
    {
        const char* what;
        int y;
        LaneSettings lane;
        double expected;
    };

    // Whether the lane is a legacy one, where its centre line lies, and the resolution values are
    // rounded to.
    const LaneSettings tenths {false, 0.0, 0.1};
    const LaneSettings switchLane {false, 0.0, 1.0};
    const LaneSettings halfSwitch {false, 0.0, 0.5};
    const LaneSettings legacy {true, 0.5, 0.1};
    const LaneSettings legacySwitch {true, 0.5, 1.0};
    const LaneSettings unrounded {false, 0.0, 0.0};

    // A slice area 100 pixels high.
    const Case cases[] = {
        {"top", 0, tenths, 1.0},
        {"bottom", 100, tenths, 0.0},
        {"above the area", -40, tenths, 1.0},
        {"below the area", 250, tenths, 0.0},
        {"tenths", 37, tenths, 0.6},
        {"switch, upper half", 49, switchLane, 1.0},
        {"switch, exactly the middle", 50, switchLane, 0.0},
        {"switch, lower half", 51, switchLane, 0.0},
        {"a resolution of 0.5 is a switch too", 30, halfSwitch, 1.0},
        {"legacy centre line", 50, legacy, 0.5},
        {"legacy above the centre", 20, legacy, 0.8},
        {"legacy below the centre", 80, legacy, 0.2},
        {"legacy switch, high", 10, legacySwitch, 1.0},
        {"legacy switch, just above the centre", 40, legacySwitch, 0.5},
        {"legacy switch, just below the centre", 60, legacySwitch, 0.5},
        {"legacy switch, low", 90, legacySwitch, 0.0},
        {"a resolution of 0 leaves the value as it is", 37, unrounded, 0.63},
        {"a centre line at the top", 0, {true, 1.0, 0.1}, 1.0},
        {"a centre line at the bottom, where the pointer meets it", 100, {true, 0.0, 0.1}, 0.5},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto value = modulationValueFromY (c.y, 100, c.lane);
        ASSERT_TRUE (value.has_value());
        // Multiples of a tenth have no exact binary form, so the values are compared with a small
        // tolerance.
        EXPECT_NEAR (*value, c.expected, 1.0e-12);
    }

    // No height, or a centre that is no number, gives no value at all, so a caller has to check
    // before it writes one to a lane.
    EXPECT_EQ (modulationValueFromY (10, 0, tenths), std::nullopt);
    EXPECT_EQ (modulationValueFromY (0, 0, legacy), std::nullopt);
    EXPECT_EQ (modulationValueFromY (10, 100, {true, notANumber, 0.1}), std::nullopt);
}

//==============================================================================
TEST (SliceEditorRulesTest, DragToZoomReportsScrollsAndPinchesPerStep)
{
    struct Step
    {
        // The pointer's position and its drag distance are separate inputs: the position against
        // the start picks scroll or pinch, and the distance against the last step's gives the
        // direction. Some rows let the two disagree on purpose to show this.
        int x, y, dx, dy;
        bool isScroll;
        double amount;
    };

    struct Case
    {
        const char* what;
        bool playEdition;
        std::vector<Step> steps;
    };

    // The gesture began at (100, 50) with the pointer 2 pixels right of the press.
    const Case cases[] = {
        {"right, then unmoved, then left",
         false,
         {{103, 50, 3, 0, true, 0.05}, {103, 51, 3, 1, true, 0.05}, {98, 51, -2, 1, true, -0.05}}},
        {"down, then unmoved, then up",
         false,
         {{100, 54, 0, 4, false, 0.95}, {101, 54, 1, 4, false, 0.95}, {101, 52, 1, 2, false, 1.05}}},
        {"an unmoved first step repeats the resting step",
         false,
         {{104, 50, 2, 0, true, 0.0}, {100, 55, 2, 0, false, 1.0}}},
        {"the play edition counts an unmoved step as leftwards or upwards",
         true,
         {{103, 50, 3, 0, true, 0.05}, {103, 51, 3, 1, true, -0.05}, {100, 55, 3, 5, false, 0.95},
          {100, 55, 3, 5, false, 1.05}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // One state runs through all steps of a case, because each result depends on the steps
        // before it. A fresh one per step would lose the direction.
        DragToZoomState state;
        state.startX = 100;
        state.startY = 50;
        state.lastDx = 2;

        for (const auto& s : c.steps)
        {
            const auto step = dragToZoomStep (state, s.x, s.y, s.dx, s.dy, 0.05, c.playEdition);
            EXPECT_EQ (step.isScroll, s.isScroll) << s.x << ", " << s.y;
            EXPECT_DOUBLE_EQ (step.amount, s.amount) << s.x << ", " << s.y;
            // Both distances are stored after each step, also the one that did not decide it, so a
            // gesture that turns from scrolling to pinching compares with the latest dy.
            EXPECT_EQ (state.lastDx, s.dx);
            EXPECT_EQ (state.lastDy, s.dy);
        }
    }
}

//==============================================================================
TEST (SliceEditorRulesTest, TicksAndLabelsOfBarsAndBeats)
{
    struct Case
    {
        const char* what;
        uint32_t length, beats;
        std::vector<double> fractions;
        std::vector<uint32_t> positions;
        std::vector<std::string> labels;
    };

    // The ticks are those of the last fraction, and the fractions before it supply the leading
    // parts of the labels. A bar is four beats, and a beat is cut to whole samples first: 100001 /
    // 4 gives 25000, so the second bar starts at 100000. A finer part starts again at 1 within its
    // parent, so in eighths 36000 is bar 1, beat 2, eighth 2. Under a parent of 0.25, a bar at
    // 96000 is the parent's fifth step and its own second, hence 5.2.
    const Case cases[] = {
        {"bars", 96000, 4, {1.0}, {0, 96000}, {"1", "2"}},
        {"beats under bars",
         96000,
         4,
         {1.0, 0.25},
         {0, 24000, 48000, 72000, 96000},
         {"1.1", "1.2", "1.3", "1.4", "2.1"}},
        {"eighths under beats under bars",
         96000,
         4,
         {1.0, 0.25, 0.125},
         {0, 12000, 24000, 36000, 48000, 60000, 72000, 84000, 96000},
         {"1.1.1", "1.1.2", "1.2.1", "1.2.2", "1.3.1", "1.3.2", "1.4.1", "1.4.2", "2.1.1"}},
        {"a length that is no whole number of bars", 100001, 4, {1.0}, {0, 96000 + 4000}, {"1", "2"}},
        {"half bars", 96000, 4, {1.0, 0.5}, {0, 48000, 96000}, {"1.1", "1.2", "2.1"}},
        {"a measure coarser than the one before counts its own steps",
         96000,
         4,
         {0.25, 1.0},
         {0, 96000},
         {"1.1", "5.2"}},
        {"no length", 0, 4, {1.0}, {}, {}},
        {"no beats", 96000, 0, {1.0}, {}, {}},
        {"beats shorter than a sample", 3, 4, {1.0}, {}, {}},
        {"a fraction of 0", 96000, 4, {1.0, 0.0}, {}, {}},
        {"a fraction that is no number", 96000, 4, {notANumber}, {}, {}},
        {"a negative fraction", 96000, 4, {-1.0}, {}, {}},
        {"a level of no size counts 1", 96000, 4, {0.0, 1.0}, {0, 96000}, {"1.1", "1.2"}},
        {"the longest audio, no endless loop", maxValue, 1, {1.0}, {0}, {"1"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto ticks = buildTicks (c.length, c.beats, c.fractions);
        EXPECT_EQ (positionsOf (ticks), c.positions);
        EXPECT_EQ (labelsOf (ticks), c.labels);
    }
}

TEST (SliceEditorRulesTest, AMeasureFinerThanMemoryHoldsKeepsEveryNthTickOnItsGrid)
{
    // One beat over the longest audio with a fraction that rounds to a tick every sample.
    const auto ticks = buildTicks (maxValue, 1, {1.0, 1.0e-12});

    ASSERT_FALSE (ticks.empty());
    // A tick on each sample would mean over four billion entries, so the number kept is capped and
    // the ticks are thinned out evenly.
    EXPECT_LE (ticks.size(), (size_t) maxTicksPerMeasure);
    EXPECT_EQ (ticks.front().position, 0u);
    // The sum is taken in 64 bits, because in 32 it would wrap and the check would fail just when
    // the ticks do reach the end.
    EXPECT_GT ((uint64_t) ticks.back().position + (ticks[1].position - ticks[0].position), (uint64_t) maxValue)
        << "the kept ticks reach the end of the audio";

    // An ordinary fine measure is left whole.
    EXPECT_EQ (buildTicks (96000, 4, {1.0, 1.0 / 960.0}).size(), 961u);
}

//==============================================================================
// The rules over an editor's records: 10000 samples on 1000 pixels.
namespace
{
constexpr int width = 1000;

// Holds one editor's records for a test. Its helpers write values straight into them without
// applying the spacing rules, so a test can set up the exact starting state it needs.
struct Store
{
    SliceEditor::Records records;

    Store() { records.audioLengthInSamples = 10000; }

    SliceEditor::Marker& addMarker (uint32_t value)
    {
        records.markers.push_back (records.makeMarker());
        // The reference is taken before the sort, since afterwards the new marker may no longer be
        // the last. It stays valid because the list holds pointers, and sorting reorders those and
        // not the markers.
        auto& marker = *records.markers.back();
        marker.value = value;
        sortMarkers (records, width);
        return marker;
    }

    // Creates no ticks. They appear once rebuildTicks or audioLengthChanged has run.
    SliceEditor::Measure& addMeasure (double fractionOfBar)
    {
        records.grid.measures.push_back (records.makeMeasure());
        auto& measure = *records.grid.measures.back();
        measure.fractionOfBar = fractionOfBar;
        return measure;
    }

    std::vector<uint32_t> lengths() const
    {
        std::vector<uint32_t> result;

        for (const auto& slice : records.slices)
            result.push_back (slice->length);

        return result;
    }
};
} // namespace

TEST (SliceEditorRulesTest, SlicesStaySortedWithTheirLengthsAndPixels)
{
    Store store;
    auto& records = store.records;
    // Sorting an empty editor must be harmless, as there is no last slice whose length could be
    // run to the end.
    sortSlices (records, width); // nothing to sort

    insertSlice (records, 5000, width);
    auto& early = insertSlice (records, 1000, width);
    auto& late = insertSlice (records, 1000, width);
    insertSlice (records, 3000, width);

    EXPECT_EQ (sliceValuesOf (records), (std::vector<uint32_t> {1000, 1000, 3000, 5000}));
    EXPECT_EQ (store.lengths(), (std::vector<uint32_t> {0, 2000, 2000, 5000}));
    EXPECT_EQ (records.slices.begin()->get(), &early); // equal values keep their order
    EXPECT_EQ (std::next (records.slices.begin())->get(), &late);
    EXPECT_DOUBLE_EQ (late.pixelX, 100.0);
    EXPECT_DOUBLE_EQ (late.pixelWidth, 200.0);

    // A raw move skips the spacing; a ruled one keeps it.
    records.minSliceSpacing = 500;
    // 5100 is only 100 from the slice at 5000 and the spacing is now 500, so the ruled move leaves
    // the slice at 1000. The raw move below takes the same value, and the slice goes from first to
    // last while all lengths are worked out anew.
    setSliceValue (records, early, 5100, false, width);
    EXPECT_EQ (early.value, 1000u);
    setSliceValue (records, early, 5100, true, width);
    EXPECT_EQ (sliceValuesOf (records), (std::vector<uint32_t> {1000, 3000, 5000, 5100}));
    EXPECT_EQ (store.lengths(), (std::vector<uint32_t> {2000, 2000, 100, 4900}));
}

TEST (SliceEditorRulesTest, CachedPositionsFollowTheZoomAndTheAudioLength)
{
    Store store;
    auto& records = store.records;
    records.audioLengthInBeats = 4; // a bar of 10000 samples
    store.addMeasure (1.0);
    auto& beats = store.addMeasure (0.25);
    rebuildTicks (records, width);
    auto& slice = insertSlice (records, 2500, width);
    auto& marker = store.addMarker (7500);

    ASSERT_EQ (beats.ticks.size(), 5u);
    EXPECT_EQ (beats.ticks[1].label, "1.2");
    EXPECT_DOUBLE_EQ (beats.ticks[1].pixelX, 250.0);

    // The second half of the audio fills the width.
    records.zoom.start = 0.5;
    // Writing the zoom does not move the cached positions by itself. A pixel is now 5 samples and
    // pixel 0 is sample 5000, so the slice at 2500 lies at -500 and its 7500 samples are 1500
    // pixels wide.
    updatePixelPositions (records, width);
    EXPECT_DOUBLE_EQ (slice.pixelX, -500.0);
    EXPECT_DOUBLE_EQ (slice.pixelWidth, 1500.0);
    EXPECT_DOUBLE_EQ (beats.ticks[3].pixelX, 500.0);
    EXPECT_DOUBLE_EQ (marker.pixelX, 500.0);

    // Twice the audio: the ticks are rebuilt, the last slice runs to the new end.
    records.zoom.start = 0.0;
    records.audioLengthInSamples = 20000;
    // Has to follow the change of length, as it refreshes ticks, slice lengths and pixels
    // together. A beat grows from 2500 to 5000 samples and so stays at pixel 250, while the slice
    // keeps its sample and moves from pixel 250 to 125.
    audioLengthChanged (records, width);
    EXPECT_EQ (records.grid.measures[0]->ticks.size(), 2u); // 0 and the bar of 20000
    ASSERT_EQ (beats.ticks.size(), 5u);
    EXPECT_EQ (beats.ticks[1].position, 5000u);
    EXPECT_DOUBLE_EQ (beats.ticks[1].pixelX, 250.0);
    EXPECT_EQ (slice.length, 17500u);
    EXPECT_DOUBLE_EQ (slice.pixelX, 125.0);
    EXPECT_DOUBLE_EQ (marker.pixelX, 375.0);

    // A measure the grid does not hold gets no ticks.
    SliceEditor::Measure stray;
    // Starts with a tick so that the check below proves the old ones are cleared and not just that
    // none were added.
    stray.ticks.push_back ({});
    rebuildTicks (records, stray, width);
    EXPECT_TRUE (stray.ticks.empty());
}

TEST (SliceEditorRulesTest, MarkerPeersAreTheNeighboursInTheMarkerOrder)
{
    Store store;
    auto& records = store.records;
    records.minMarkerSpacing = 10;
    store.addMarker (1000);
    auto& middle = store.addMarker (2000);
    store.addMarker (3000);
    middle.group = "its own"; // every marker shares the group test with itself

    // Works out the allowed value without moving the marker, so the next call still starts from
    // 2000 and meets the same neighbours at 1000 and 3000, although the group differs.
    EXPECT_EQ (constrainMarkerValue (records, middle, 5000), 2990u);
    EXPECT_EQ (constrainMarkerValue (records, middle, 0), 1010u);

    {
        // The play edition has no marker spacing: one sample apart.
        OndrelEngine::setEdition (OndrelEngine::Edition::play);
        const auto upper = constrainMarkerValue (records, middle, 5000);
        const auto lower = constrainMarkerValue (records, middle, 0);
        // The edition is not part of the records and would carry over into later checks, so it is
        // set back before the results are compared.
        OndrelEngine::setEdition (OndrelEngine::Edition::drum);
        EXPECT_EQ (upper, 2999u);
        EXPECT_EQ (lower, 1001u);
    }

    middle.canPassPeers = true;
    EXPECT_EQ (constrainMarkerValue (records, middle, 5000), 5000u);

    // A marker that is not among the editor's markers has only the audio's bounds.
    SliceEditor::Marker outside;
    EXPECT_EQ (constrainMarkerValue (records, outside, 2500), 2500u);
    EXPECT_EQ (constrainMarkerValue (records, outside, 50000), 10000u);

    // Moving re-sorts the markers.
    setMarkerValue (records, middle, 5000, width);
    // Passing its peer at 3000 makes this the last marker. Without the new sort, the neighbours
    // used as bounds for the next move would be the wrong ones.
    EXPECT_EQ (records.markers.back().get(), &middle);
    EXPECT_DOUBLE_EQ (middle.pixelX, 500.0);
}

TEST (SliceEditorRulesTest, BindingAMarkerMovesItToItsSliceAndReportsIt)
{
    Store store;
    auto& records = store.records;
    auto& slice = insertSlice (records, 4000, width);
    auto& marker = store.addMarker (1000);

    const auto event = bindMarker (records, marker, slice, width);
    EXPECT_EQ (event.kind, SliceEditor::EditEventKind::markerChanged);
    // The event names the marker by its address, so whoever handles it gets the editor's own
    // record and not a copy.
    EXPECT_EQ (event.marker.record, &marker);
    EXPECT_TRUE (marker.isBoundTo (&slice));
    EXPECT_EQ (marker.value, 4000u);

    // From then on the slice follows the marker.
    setMarkerValue (records, marker, 6000, width);
    // The binding works in this direction through the marker's move, and the slice's length
    // follows as well: 10000 - 6000 leaves 4000.
    EXPECT_EQ (slice.value, 6000u);
    EXPECT_EQ (slice.length, 4000u);
}
