// The loop marker bar: its three markers in their order, the view laying them out on resize and
// on every change of the visible range (and no longer once the bar is gone), its listeners, and
// the usual view's limits, snapping, drags and face.

#include <common/sv_test_support.h>
#include <editor_views/loop_marker_bar.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
/** Places the markers side by side, 10 pixels wide, and counts the calls. */
struct RecordingMarkerView : public LoopMarkerBar::MarkerView
{
    // The places ignore the axis and the marker positions, so a test learns from `layouts` that
    // the bar asked for a layout, not from where the markers end up. The third marker lands at x
    // 20.
    void layOutMarkers (LoopMarkerBar& bar) override
    {
        ++layouts;
        int x = 0;

        for (auto& marker : bar.getMarkers())
        {
            marker->setBounds (x, 0, 10, bar.getHeight());
            x += 10;
        }
    }

    // Draws nothing. It notes the kinds in the order of the calls, so a test can check the
    // painting order as well as the number of calls.
    void paintMarker (juce::Graphics&, LoopMarkerBar::Marker& marker) override
    {
        painted.add (marker.getKind());
    }

    int layouts = 0;
    juce::Array<int> painted;
};

// Keeps one entry per call, in order, so a marker that is told twice shows up as two entries.
struct MoveRecorder : public LoopMarkerBar::Listener
{
    void markerMoved (LoopMarkerBar&, LoopMarkerBar::Marker& marker) override
    {
        kinds.add (marker.getKind());
    }

    juce::Array<int> kinds;
};
} // namespace

TEST (LoopMarkerBar, MakesStartEndAndOffsetMarkersAsVisibleChildren)
{
    // The bar keeps using the controller and the view after it is built, so both are declared
    // first and outlive it.
    zel::DataViewController controller;
    RecordingMarkerView view;
    LoopMarkerBar bar (controller, view);

    // The order of the children matters: JUCE draws later children on top, so where markers
    // overlap the play offset lies in front.
    const int expectedKinds[] = {LoopMarkerBar::loopStart, LoopMarkerBar::loopEnd, LoopMarkerBar::playOffset};
    ASSERT_EQ (bar.getNumChildComponents(), 3);

    for (int i = 0; i < 3; ++i)
    {
        auto& marker = *bar.getMarkers()[(size_t)i];
        EXPECT_EQ (marker.getKind(), expectedKinds[i]);
        EXPECT_EQ (bar.getChildComponent (i), &marker);
        EXPECT_TRUE (marker.isVisible());
        EXPECT_EQ (marker.getPosition(), 0.0);
        EXPECT_EQ (&marker.getBar(), &bar);
        EXPECT_EQ (&bar.getMarker (expectedKinds[i]), &marker);
    }
}

TEST (LoopMarkerBar, ViewLaysMarkersOutOnResizeAndRangeChangesWhileTheBarLives)
{
    zel::DataViewController controller;
    // Set before the bar exists, so the layouts counted below come from the steps that follow and
    // not from this change.
    controller.setRangeEnd (100.0);
    RecordingMarkerView view;

    {
        LoopMarkerBar bar (controller, view);
        // Building the bar does not ask for a layout; the first one comes with its size.
        EXPECT_EQ (view.layouts, 0);

        bar.setBounds (0, 0, 400, 20);
        EXPECT_EQ (view.layouts, 1);
        EXPECT_EQ (bar.getMarker (LoopMarkerBar::playOffset).getBounds(),
                   juce::Rectangle<int> (20, 0, 10, 20));

        controller.setVisibleRange (10.0, 50.0);
        EXPECT_EQ (view.layouts, 2);

        // A range that does not change tells nobody.
        controller.setVisibleRange (10.0, 50.0);
        EXPECT_EQ (view.layouts, 2);
    }

    // The range differs from the last one, so the controller does have news to send. A bar still
    // registered there would be called after its destruction.
    controller.setVisibleRange (20.0, 60.0);
    EXPECT_EQ (view.layouts, 2) << "the bar stopped following the axis when it went";
}

TEST (LoopMarkerBar, MarkersArePaintedByTheView)
{
    zel::DataViewController controller;
    RecordingMarkerView view;
    LoopMarkerBar bar (controller, view);
    // The markers need a size first, since JUCE does not paint a child that lies outside the clip
    // region or is empty.
    bar.setBounds (0, 0, 100, 20);

    juce::Image image (juce::Image::ARGB, 100, 20, true);
    juce::Graphics g (image);
    // Paints the bar and its children at once, without a window or a message loop. The children
    // are painted in child order, which is the order checked below.
    bar.paintEntireComponent (g, true);

    EXPECT_EQ (view.painted, juce::Array<int> ({LoopMarkerBar::loopStart, LoopMarkerBar::loopEnd,
                                                LoopMarkerBar::playOffset}));
}

TEST (LoopMarkerBar, ListenersHearMovedMarkersOnceEach)
{
    zel::DataViewController controller;
    RecordingMarkerView view;
    LoopMarkerBar bar (controller, view);
    MoveRecorder first, second;

    bar.addListener (&first);
    // Adding the same listener again must not make it hear a move twice: `first` ends with one
    // entry for the loop end.
    bar.addListener (&first);
    bar.addListener (&second);
    bar.sendMarkerMoved (bar.getMarker (LoopMarkerBar::loopEnd));

    bar.removeListener (&second);
    bar.sendMarkerMoved (bar.getMarker (LoopMarkerBar::playOffset));

    EXPECT_EQ (first.kinds, juce::Array<int> ({LoopMarkerBar::loopEnd, LoopMarkerBar::playOffset}));
    EXPECT_EQ (second.kinds, juce::Array<int> ({LoopMarkerBar::loopEnd}));
}

//==============================================================================
// The markers' limits, snapping, drags and face, with the usual view on a bar of 1024 x 20 pixels
// that shows 128 seconds: 8 pixels a beat at 60 BPM.

namespace
{
/** The usual view on a grid of `step` beats; counts the scroll and "Reset to auto" calls. */
struct GridMarkerView : public LoopMarkerBar::StandardMarkerView
{
    double getTempo() const override { return tempo; }

    // A negative direction takes the line below, a positive one the line above, and 0 the nearest.
    // With a step of 1, beat 3.4 gives 3, 4 and 3. The steps used here are 1 and 1/16, which a
    // double holds exactly, so the tests can compare positions with EXPECT_EQ.
    double snapBeat (double beats, int direction) override
    {
        const auto q = beats / step;
        // The `&&` stops early, so `snapCalls` counts only while `nearestOnFirstCall` is set. The
        // first call then rounds to the nearest line, and later calls obey the direction again.
        const auto useDirection = !(nearestOnFirstCall && snapCalls++ == 0);

        if (useDirection && direction < 0)
            return step * std::floor (q);

        if (useDirection && direction > 0)
            return step * std::ceil (q);

        return step * std::round (q);
    }

    void autoScroll (const juce::MouseEvent&) override { ++scrolls; }
    void updateResetToAuto() override { ++resets; }

    double tempo = 60.0;
    double step = 1.0 / 16.0;
    bool nearestOnFirstCall = false; // a grid that takes the nearest line once, whatever the direction
    int snapCalls = 0, scrolls = 0, resets = 0;
};

/** Offers every whole second to the axis's snap. */
struct WholeSeconds : public zel::DataViewSnapLocationProvider
{
    // Gives an answer for whatever position it is asked about and ignores the second argument, so
    // 5.375 becomes 5.
    std::optional<double> getSnapLocation (double position, int) override { return std::round (position); }
};

// Builds a left button event whose two points are relative to `target`, so the handlers can be
// called directly without a real pointer. The press and the event share one time, and the last
// argument stays false even for drags: a handler that asks mouseWasDraggedSinceMouseDown() gets
// false.
juce::MouseEvent makeBarEvent (juce::Component& target, juce::Point<float> position, juce::Point<float> down)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &target, &target, now, down, now, 1, false);
}

// 1024 pixels over 128 seconds are 8 pixels a second, and at 60 BPM a beat lasts one second. Other
// tempos or visible ranges need their own factor.
constexpr int pixelsPerBeat = 8;

struct MarkerBarFixture : public ::testing::Test
{
    MarkerBarFixture()
    {
        // The axis reaches well past beat 1024 at 60 BPM, so a marker that stops there is held by
        // its own limit and not by the end of the axis.
        controller.setRangeEnd (4000.0);
        controller.setVisibleRange (0.0, 128.0);
        bar.setBounds (0, 0, 1024, 20);
        bar.setVisible (true);
        bar.addListener (&moves);
    }

    // Sets the positions first and then lays the markers out, because `dragMarker` reads a
    // marker's x to work out where the pointer is. A new tempo in the view also reaches the layout
    // this way.
    void place (double start, double end, double offset)
    {
        bar.getMarker (LoopMarkerBar::loopStart).setPosition (start);
        bar.getMarker (LoopMarkerBar::loopEnd).setPosition (end);
        bar.getMarker (LoopMarkerBar::playOffset).setPosition (offset);
        bar.resized();
    }

    /** Presses the marker in its middle and drags the pointer to a bar pixel. */
    void dragMarker (int kind, int barX)
    {
        auto& marker = bar.getMarker (kind);
        const auto down = marker.getLocalBounds().getCentre().toFloat();
        marker.mouseDown (makeBarEvent (marker, down, down));
        // The event counts from the marker's left edge, so the marker's x is taken off. A marker
        // at x 32 dragged to bar pixel 0 gets -32. No mouseUp follows, so what the listeners hear
        // comes from the press and the drag.
        const juce::Point<float> to ((float)(barX - marker.getX()), down.y);
        marker.mouseDrag (makeBarEvent (marker, to, down));
    }

    double positionOf (int kind) const { return bar.getMarker (kind).getPosition(); }

    zel::DataViewController controller;
    GridMarkerView view;
    LoopMarkerBar bar{controller, view};
    MoveRecorder moves;
};

// `toBeat` is where the pointer goes, which may lie outside the limits; the expected fields say
// where the markers stop. `told` lists the kinds the listener hears, in order, and is empty when
// nobody is told.
struct MarkerDragCase
{
    const char* name;
    double step;
    bool nearestOnFirstCall;
    double start, end, offset;
    int kind;
    double toBeat;
    double expectedStart, expectedEnd, expectedOffset;
    juce::Array<int> told;
};
} // namespace

TEST_F (MarkerBarFixture, MarkerDragsKeepTheirLimitsSnapAndTellEveryStep)
{
    using B = LoopMarkerBar;
    const auto start = B::loopStart, end = B::loopEnd, offset = B::playOffset;

    // The start stays between 0 and 1/16 before the end, the end between 1/16 after the start and
    // 1024, and the offset inside the loop. A start drag sends the offset to the pointer too,
    // within its own limits: with the end at 4 and the pointer at 10, the start stops at 3.9375
    // but the offset at 4. An end drag moves the offset only if it would lie behind the end, and
    // then tells of the end alone.
    const MarkerDragCase cases[] = {
        {"start past the end stops 1/16 before it",
         1.0 / 16.0,
         false,
         0,
         4,
         2,
         start,
         10,
         3.9375,
         4,
         4,
         {start, offset}},
        {"start past the end snaps inside its limit",
         1.0,
         false,
         0,
         4,
         2,
         start,
         10,
         3,
         4,
         4,
         {start, offset}},
        {"a grid line beyond the limit is snapped again from the limit",
         1.0,
         true,
         0,
         4,
         2,
         start,
         10,
         3,
         4,
         4,
         {start, offset}},
        {"start below 0 stops at 0 and the offset follows",
         1.0,
         false,
         2,
         8,
         5,
         start,
         -5,
         0,
         8,
         0,
         {start, offset}},
        {"start drags the offset along", 1.0, false, 0, 8, 6, start, 3, 3, 8, 3, {start, offset}},
        {"end before the start stops 1/16 after it", 1.0 / 16.0, false, 2, 6, 2, end, 0, 2, 2.0625, 2, {end}},
        {"end before the start snaps inside its limit", 1.0, false, 2, 6, 2, end, 0, 2, 3, 2, {end}},
        {"end cannot pass beat 1024", 1.0, false, 0, 8, 4, end, 2000, 0, 1024, 4, {end}},
        {"end in front of the offset pulls the offset back to it", 1.0, false, 0, 8, 6, end, 4, 0, 4, 4, {end}},
        {"end stopped after the start takes the offset to where it stopped",
         1.0 / 16.0,
         false,
         2,
         6,
         5,
         end,
         0,
         2,
         2.0625,
         2.0625,
         {end}},
        {"end behind the offset leaves it", 1.0, false, 0, 8, 3, end, 5, 0, 5, 3, {end}},
        {"offset before the loop stops at its start", 1.0, false, 2, 6, 4, offset, 0, 2, 6, 2, {offset}},
        {"offset after the loop stops at its end", 1.0, false, 2, 6, 4, offset, 10, 2, 6, 6, {offset}},
        {"a drag onto the current place tells nobody", 1.0, false, 2, 6, 4, offset, 4, 2, 6, 4, {}},
        {"start onto its own place still drags the offset", 1.0, false, 2, 6, 4, start, 2, 2, 6, 2, {offset}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        view.step = c.step;
        view.nearestOnFirstCall = c.nearestOnFirstCall;
        // `snapCalls` must start at 0 in each case, or `nearestOnFirstCall` would have no effect.
        // With the end at 4 and a step of 1, the first snap takes the limit 3.9375 to 4, which is
        // too far; the next one goes down from the limit to 3.
        view.snapCalls = view.scrolls = view.resets = 0;
        place (c.start, c.end, c.offset);
        // Cleared after `place`, so that only the drag is recorded.
        moves.kinds.clear();

        // Beats outside the bar are meant to pass through: beat -5 becomes pixel -40 and beat 2000
        // pixel 16000.
        dragMarker (c.kind, juce::roundToInt (c.toBeat * pixelsPerBeat));

        EXPECT_EQ (positionOf (start), c.expectedStart);
        EXPECT_EQ (positionOf (end), c.expectedEnd);
        EXPECT_EQ (positionOf (offset), c.expectedOffset);
        EXPECT_EQ (moves.kinds, c.told);
        EXPECT_GE (view.scrolls, 1) << "every drag step may scroll the view";
        EXPECT_GE (view.resets, 1) << "every drag step may make \"Reset to auto\" apply";

        // The dragged marker is shown where it went.
        auto& dragged = bar.getMarker (c.kind);
        // The start and the offset have their left edge on their beat, the end its last pixel
        // column. An end at beat 4 with a width of 10 gives 32 + 1 - 10 = 23, so it covers the
        // columns 23 to 32.
        const auto expectedX = juce::roundToInt (dragged.getPosition() * pixelsPerBeat) +
                               (c.kind == end ? 1 - dragged.getWidth() : 0);
        EXPECT_EQ (dragged.getX(), expectedX);
    }
}

TEST_F (MarkerBarFixture, LaysLoopMarkersAboveAndTheOffsetBelowAtTheirBeats)
{
    struct
    {
        double tempo;
        // At 120 BPM a beat lasts half a second, hence 4 pixels. A tempo of 0 gives no length for
        // a beat, so a beat is shown as one second, as at 60 BPM.
        int pixelsPerBeat;
    } tempos[] = {{60.0, 8}, {120.0, 4}, {0.0, 8}}; // 0: beats pass as seconds

    for (const auto& t : tempos)
    {
        SCOPED_TRACE (t.tempo);
        // The tempo has to be set before `place`, whose layout reads it.
        view.tempo = t.tempo;
        place (2, 6, 3);

        EXPECT_EQ (bar.getMarker (LoopMarkerBar::loopStart).getBounds(),
                   juce::Rectangle<int> (2 * t.pixelsPerBeat, 0, 10, 10));
        EXPECT_EQ (bar.getMarker (LoopMarkerBar::loopEnd).getBounds(),
                   juce::Rectangle<int> (6 * t.pixelsPerBeat + 1 - 10, 0, 10, 10))
            << "the end marker's right edge sits on its beat";
        EXPECT_EQ (bar.getMarker (LoopMarkerBar::playOffset).getBounds(),
                   juce::Rectangle<int> (3 * t.pixelsPerBeat, 10, 10, 10));
    }

    // Scrolling the axis moves the markers with it.
    view.tempo = 60.0;
    // No call to `place` here: the change of range alone must lay the markers out. Beat 2 is now
    // one second from the left edge, at pixel 8.
    controller.setVisibleRange (1.0, 129.0);
    EXPECT_EQ (bar.getMarker (LoopMarkerBar::loopStart).getX(), 8);
}

TEST_F (MarkerBarFixture, BarDragShiftsTheWholeLoopBySnappedStepsAndTellsOnceOnRelease)
{
    WholeSeconds seconds;
    controller.addSnapLocationProvider (&seconds);
    place (2, 6, 3);

    const juce::Point<float> press (80.0f, 5.0f); // beat 10, beside the markers
    // The handlers are called directly and would accept any point, so this makes sure that a real
    // press here would reach the bar and not a marker.
    ASSERT_EQ (bar.getComponentAt (press.toInt()), &bar);
    bar.mouseDown (makeBarEvent (bar, press, press));

    // 27 pixels are 3.375 beats; the axis snaps the new start to beat 5.
    bar.mouseDrag (makeBarEvent (bar, press.translated (27.0f, 0.0f), press));
    // The start would go to 2 + 3.375 = 5.375 and snaps to 5. That shift of 3 is then applied to
    // the end and the offset, which are not snapped by themselves.
    EXPECT_EQ (positionOf (LoopMarkerBar::loopStart), 5.0);
    EXPECT_EQ (positionOf (LoopMarkerBar::loopEnd), 9.0);
    EXPECT_EQ (positionOf (LoopMarkerBar::playOffset), 6.0);
    EXPECT_EQ (bar.getMarker (LoopMarkerBar::loopStart).getX(), 40) << "laid out again";
    EXPECT_TRUE (moves.kinds.isEmpty()) << "nobody is told during the drag";

    // Far to the left the start stops at 0, the length and the offset's distance kept.
    bar.mouseDrag (makeBarEvent (bar, press.translated (-200.0f, 0.0f), press));
    // 200 pixels are 25 beats, far more than the 2 there are in front of the loop. The shift is
    // cut to -2 for all three markers, so the end goes from 6 to 4 and the offset from 3 to 1.
    EXPECT_EQ (positionOf (LoopMarkerBar::loopStart), 0.0);
    EXPECT_EQ (positionOf (LoopMarkerBar::loopEnd), 4.0);
    EXPECT_EQ (positionOf (LoopMarkerBar::playOffset), 1.0);

    bar.mouseUp (makeBarEvent (bar, press.translated (-200.0f, 0.0f), press));
    // All three markers moved, but the release sends one message, with the start marker standing
    // for the whole loop.
    EXPECT_EQ (moves.kinds, juce::Array<int> ({LoopMarkerBar::loopStart}));

    // A drag that snaps back onto the start changes nothing and tells nobody.
    moves.kinds.clear();
    bar.mouseDown (makeBarEvent (bar, press, press));
    // One pixel is 0.125 beats, which rounds back to 0.
    bar.mouseDrag (makeBarEvent (bar, press.translated (1.0f, 0.0f), press));
    bar.mouseUp (makeBarEvent (bar, press.translated (1.0f, 0.0f), press));
    EXPECT_EQ (positionOf (LoopMarkerBar::loopStart), 0.0);
    EXPECT_EQ (positionOf (LoopMarkerBar::loopEnd), 4.0);
    EXPECT_TRUE (moves.kinds.isEmpty());

    // The shift of the whole loop does not stop the end at beat 1024.
    place (1022, 1024, 1023);
    bar.mouseDown (makeBarEvent (bar, press, press));
    bar.mouseDrag (makeBarEvent (bar, press.translated (32.0f, 0.0f), press));
    // 32 pixels are 4 beats, so the end goes from 1024 to 1028. The limit of 1024 holds for a drag
    // of the end marker alone.
    EXPECT_EQ (positionOf (LoopMarkerBar::loopStart), 1026.0);
    EXPECT_EQ (positionOf (LoopMarkerBar::loopEnd), 1028.0);
    EXPECT_EQ (positionOf (LoopMarkerBar::playOffset), 1027.0);
}

TEST_F (MarkerBarFixture, PositionsThatAreNoNumberShowAtZeroAndStayUntilDragged)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    place (nan, inf, 3);

    EXPECT_EQ (bar.getMarker (LoopMarkerBar::loopStart).getX(), 0);
    // An endless position is drawn as beat 0 too, and the end marker keeps its last column there,
    // so it starts at -9.
    EXPECT_EQ (bar.getMarker (LoopMarkerBar::loopEnd).getX(), 1 - 10);

    juce::Image image (juce::Image::ARGB, 1024, 20, true);
    juce::Graphics g (image);
    bar.paintEntireComponent (g, true);
    // Forces another layout, to show that neither painting nor laying out writes the 0 back into
    // the markers.
    controller.setVisibleRange (4.0, 132.0);

    EXPECT_TRUE (std::isnan (positionOf (LoopMarkerBar::loopStart))) << "showing it changes nothing";
    EXPECT_TRUE (std::isinf (positionOf (LoopMarkerBar::loopEnd)));
    // Back to a range that starts at 0, since the pixels given to `dragMarker` below count on it.
    controller.setVisibleRange (0.0, 128.0);

    // The others reckon with it as 0: the end cannot go before 1/16, the offset not before 0.
    view.step = 1.0 / 16.0;
    // Pixel -40 is beat -5, so both drags run into their lower limits. A limit worked out from the
    // start's NaN would be NaN as well, hence the 0 in its place.
    dragMarker (LoopMarkerBar::loopEnd, -40);
    EXPECT_EQ (positionOf (LoopMarkerBar::loopEnd), 1.0 / 16.0);
    dragMarker (LoopMarkerBar::playOffset, -40);
    EXPECT_EQ (positionOf (LoopMarkerBar::playOffset), 0.0);
    EXPECT_TRUE (std::isnan (positionOf (LoopMarkerBar::loopStart)));

    // Once the user drags it, it holds a number.
    place (nan, 8, 3);
    dragMarker (LoopMarkerBar::loopStart, 16);
    EXPECT_EQ (positionOf (LoopMarkerBar::loopStart), 2.0);
}

TEST_F (MarkerBarFixture, PaintsTheLoopSpanAndRoundsTheMarkersOnTheirOuterSides)
{
    place (2, 12, 4);
    juce::Image image (juce::Image::ARGB, 1024, 20, true);
    {
        // The inner block ends the graphics context before pixels are read, as some image types
        // finish their drawing only then.
        juce::Graphics g (image);
        bar.paintEntireComponent (g, true);
    }

    // Derived from the scheme in the same way as the bar does it, so a new track background does
    // not break the test.
    const auto span = SvColours::editorTrackBg.contrasting (0.1f);
    // x 60 lies between the start marker (16 to 25) and the end marker (87 to 96), and clear of
    // the offset marker, which starts at x 32.
    EXPECT_EQ (image.getPixelAt (60, 5), span) << "between the loop markers";
    EXPECT_EQ (image.getPixelAt (60, 1), SvColours::editorBg) << "the span leaves two pixels above";
    EXPECT_EQ (image.getPixelAt (200, 5), SvColours::editorBg) << "after the loop";
    EXPECT_EQ (image.getPixelAt (8, 5), SvColours::editorBg) << "before the loop";

    // The loop start (x 16) is square on its left and round on its right; the loop end (x 87) the
    // other way round.
    // (Edges are antialiased: a square corner is within a few steps of the colour.)
    auto near = [] (juce::Colour a, juce::Colour b)
    {
        // The channels are bytes but are subtracted as ints, so a difference can be negative and
        // needs its absolute value before the sum.
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) +
                   std::abs (a.getBlue() - b.getBlue()) <
               12;
    };
    // Each marker is tested at both of its top corners. The square one sits on the marker's beat:
    // 2 * 8 = 16 for the start and 12 * 8 = 96 for the end.
    EXPECT_TRUE (near (image.getPixelAt (16, 0), SvColours::editorMarkerLoopStart));
    EXPECT_FALSE (near (image.getPixelAt (25, 0), SvColours::editorMarkerLoopStart));
    EXPECT_TRUE (near (image.getPixelAt (96, 0), SvColours::editorMarkerLoopEnd));
    EXPECT_FALSE (near (image.getPixelAt (87, 0), SvColours::editorMarkerLoopEnd));

    // The glyph is drawn in black inside each marker.
    auto hasDarkPixel = [&image] (juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() < 0.5f)
                    return true;
        return false;
    };

    for (auto& marker : bar.getMarkers())
    {
        SCOPED_TRACE (marker->getKind());
        // Two pixels are left out on each side, so that background showing at the rounded corners
        // is not taken for the glyph.
        EXPECT_TRUE (hasDarkPixel (marker->getBounds().reduced (2)));
    }
}
