/*
 * Exercises a view controller that shows part of a data range, the selection reached through it
 * and the cursors attached to it. Calls go in through the controller, the selection or a cursor,
 * and results are read back as ranges and as the names, ids or counts that small recording
 * listeners collect. A cursor's move can come back to the controller and shift the view, which in
 * turn can end a gesture. Larger data ranges are set before the view, because the view is clamped
 * to the data, and listeners are added after that so the setup is not recorded. Snapping also
 * reads the global modifier keys, so the tests that depend on it pin those first.
 */
#include <common/sv_test_support.h>

#include <zel/gui/zel_time_axis.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace time_axis_test
{

using zel::DataViewController;
using zel::DataViewCursors;

/** Counts every notification of a controller, in arrival order. */
struct ControllerEvents : public DataViewController::Listener
{
    void visibleRangeChanged() override { events.push_back ("range"); }
    void regionChanged (double, double) override { events.push_back ("region"); }
    void selectionChanged() override { events.push_back ("selection"); }
    void followingStopped() override { events.push_back ("stopped"); }
    void viewGestureStarted() override { events.push_back ("started"); }

    // Runs inside the controller's own callback, so shownAtEnd is the range in force at that
    // moment, before a scroll that ended the gesture has been applied. With no controller set, an
    // empty range is recorded instead.
    void viewGestureEnded (juce::Range<double> rangeAtStart) override
    {
        events.push_back ("ended");
        endings.push_back ({rangeAtStart, controller != nullptr ? controller->getVisibleRange() : juce::Range<double>()});
    }

    int count (const juce::String& name) const
    {
        return (int)std::count (events.begin(), events.end(), name);
    }

    std::vector<juce::String> events;

    /** Set to see the visible range as each gesture ended. */
    const DataViewController* controller = nullptr;

    struct Ending
    {
        juce::Range<double> atStart, shownAtEnd;
    };

    std::vector<Ending> endings;
};

/** Offers one fixed location, or none. */
struct FixedProvider : public zel::DataViewSnapLocationProvider
{
    explicit FixedProvider (std::optional<double> l) : location (l) {}
    std::optional<double> getSnapLocation (double, int) override { return location; }
    std::optional<double> location;
};

/** Holds the real-time modifier state for the length of a test, as if keys were held. */
struct ScopedModifiers
{
    // The modifier state is a static shared by the whole process. The old value is saved before
    // the body overwrites it and put back by the destructor, so keys set here do not leak into
    // later tests.
    explicit ScopedModifiers (int flags) : saved (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags);
    }
    ~ScopedModifiers() { juce::ModifierKeys::currentModifiers = saved; }
    juce::ModifierKeys saved;
};

// The edges come out of floating-point steps such as 50 - 0.2, so they are compared with a small
// tolerance. These are EXPECTs and report this helper's own location, so loops need a SCOPED_TRACE
// to tell which case failed.
void expectRange (const DataViewController& c, double start, double end)
{
    EXPECT_NEAR (c.getVisibleStart(), start, 1e-9);
    EXPECT_NEAR (c.getVisibleEnd(), end, 1e-9);
}

//==============================================================================
TEST (DataViewController, DefaultsKeepEveryZoomAndScrollAtTheWholeRange)
{
    // A new controller shows [0, 1] of the data [0, 1], and its minimum length is also 1. There is
    // no shorter view to zoom to and no overscroll to move into: setVisibleStart (0.5), for
    // example, is held at 1 - 1 = 0.
    const std::vector<std::pair<const char*, std::function<void (DataViewController&)>>> operations{
        {"zoomIn", [] (auto& c) { c.zoomIn(); }},
        {"zoomOut", [] (auto& c) { c.zoomOut(); }},
        {"setZoom 0", [] (auto& c) { c.setZoom (0.0); }},
        {"setZoom 3", [] (auto& c) { c.setZoom (3.0); }},
        {"scroll back", [] (auto& c) { c.scrollStep (true, false); }},
        {"scroll on", [] (auto& c) { c.scrollStep (false, false); }},
        {"extend back", [] (auto& c) { c.scrollStep (true, true); }},
        {"centreOn 5", [] (auto& c) { c.centreOn (5.0); }},
        {"placePositionAtPixel", [] (auto& c) { c.placePositionAtPixel (100, 50.0, -3.0); }},
        {"setVisibleRange", [] (auto& c) { c.setVisibleRange (0.2, 0.4); }},
        {"setVisibleStart", [] (auto& c) { c.setVisibleStart (0.5); }},
        {"setVisibleEnd", [] (auto& c) { c.setVisibleEnd (0.5); }},
    };

    for (const auto& [name, operation] : operations)
    {
        SCOPED_TRACE (name);
        // A fresh controller for each operation, so that one that did move the view could not hide
        // or cause a failure in the next.
        DataViewController c;
        ControllerEvents events;
        c.addListener (&events);
        operation (c);
        expectRange (c, 0.0, 1.0);
        EXPECT_EQ (events.count ("range"), 0) << "a range that did not change is not reported";
        c.removeListener (&events);
    }
}

TEST (DataViewController, ZoomIsClampedToItsFloorTheMinimumLengthAndTheData)
{
    struct Case
    {
        const char* name;
        double minimumLength, maximumLength, zoom, expectedStart, expectedEnd;
    };

    // The zoom is a fraction of the data length, here 100. Zoom 0 is raised to 0.00001, a length
    // of 0.001, which the minimum then lifts to 0.02; zoom 0.5 asks for 50 and is cut to 30. The
    // 1e300 maximum stands for no limit in practice.
    const Case cases[]{
        {"the 0.00001 floor is raised to the minimum length", 0.02, 1e300, 0.0, 0.0, 0.02},
        {"above 1 without overscroll shows the whole range", 1.0, 1e300, 5.0, 0.0, 100.0},
        {"a maximum length caps the zoom", 1.0, 30.0, 0.5, 0.0, 30.0},
        {"a plain zoom keeps the start", 1.0, 1e300, 0.25, 0.0, 25.0},
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        DataViewController c;
        c.setRangeEnd (100.0);
        c.setMinimumVisibleLength (tc.minimumLength);
        c.setMaximumVisibleLength (tc.maximumLength);
        c.setZoom (tc.zoom);
        expectRange (c, tc.expectedStart, tc.expectedEnd);
    }
}

TEST (DataViewController, SetZoomKeepsTheStartUnlessTheLimitsPushIt)
{
    DataViewController c;
    c.setRangeEnd (100.0);
    c.setVisibleRange (60.0, 70.0);
    ASSERT_DOUBLE_EQ (c.getZoom(), 0.1);

    // The length becomes 0.2 * 100 = 20 and grows at the end only, since [60, 80] still fits the
    // data.
    c.setZoom (0.2);
    expectRange (c, 60.0, 80.0);

    c.setZoom (0.8); // [60, 140] passes the end of the data and is pushed back
    expectRange (c, 20.0, 100.0);
}

TEST (DataViewController, OverscrollBoundsScrolling)
{
    DataViewController c;
    c.setRangeEnd (10.0);
    // Overscroll is a fraction of the data length: 0.2 of 10 lets the view reach 2 beyond either
    // end, so it can travel within [-2, 12].
    c.setOverscrollBefore (0.2);
    c.setOverscrollAfter (0.2);
    c.setVisibleRange (0.0, 4.0);

    // Centring a length of 4 on 11 gives [9, 13]. It is moved back as a whole to [8, 12], keeping
    // its length, rather than cut at 12.
    c.centreOn (11.0);
    expectRange (c, 8.0, 12.0);

    c.centreOn (-50.0);
    expectRange (c, -2.0, 2.0);

    // Far more steps than the way from -2 to 8 needs, so the view spends the rest of the loop
    // against the limit. Its length must still be 4 afterwards: an end that stopped while the
    // start went on would squash it.
    for (int i = 0; i < 1000; ++i)
        c.scrollStep (false, false);
    expectRange (c, 8.0, 12.0);

    // The zoom limit is 1 + 0.2 + 0.2 = 1.4, a length of 14, so only one position is left for the
    // view.
    c.setZoom (100.0); // clamped to 1 + both overscrolls: the whole scrollable span
    expectRange (c, -2.0, 12.0);
}

TEST (DataViewController, ZoomInAndOutStepByTheirFractions)
{
    DataViewController c;
    c.setRangeEnd (10.0);
    c.useFineMinimumLength();

    // Zooming out moves each edge by 30 % of the visible length: 0.3 * 2 = 0.6, from [4, 6] to
    // [3.4, 6.6]. Zooming in uses 15 %, as the last case shows with 0.15 * 2 = 0.3. One step in
    // therefore does not undo one step out.
    c.setVisibleRange (4.0, 6.0);
    c.zoomOut();
    expectRange (c, 3.4, 6.6);

    c.setVisibleRange (4.0, 4.1);
    c.zoomIn(); // a step of 0.015 is not above the minimum length 0.02
    expectRange (c, 4.0, 4.1);

    c.setVisibleRange (2.0, 4.0);
    c.zoomIn();
    expectRange (c, 2.3, 3.7);
}

TEST (DataViewController, ScrollStepMovesOrExtendsOneEdgeAtATime)
{
    DataViewController c;
    c.setRangeEnd (100.0);
    c.setVisibleRange (50.0, 60.0);
    ControllerEvents events;
    c.addListener (&events);

    // A step is 2 % of the visible length, here 0.2. Without the extend flag both edges move by
    // it; with the flag only the edge in the direction of travel does, so the view gets longer.
    c.scrollStep (true, false);
    expectRange (c, 49.8, 59.8);
    EXPECT_EQ (events.count ("range"), 2) << "each edge reports on its own";

    c.scrollStep (false, true);
    expectRange (c, 49.8, 60.0);

    // The end must stay put as well when the start cannot move, or repeated steps at the data
    // start would shrink the view from [0, 10] to [0, 9.8] and on.
    c.setVisibleRange (0.0, 10.0);
    c.scrollStep (true, false); // already at the start: nothing moves
    expectRange (c, 0.0, 10.0);
    c.removeListener (&events);
}

TEST (DataViewController, EdgesKeepTheMinimumLengthAndTheLimits)
{
    DataViewController c;
    c.setRangeEnd (100.0);
    c.setVisibleRange (10.0, 20.0);

    // The minimum length is still the default of 1. The edge being set gives way and the other one
    // stays: 19.5 is too close to 20 and becomes 19, and further down an end of 0.5 becomes 1.
    c.setVisibleStart (19.5);
    expectRange (c, 19.0, 20.0);
    c.setVisibleStart (-5.0);
    expectRange (c, 0.0, 20.0);
    c.setVisibleEnd (0.5);
    expectRange (c, 0.0, 1.0);
    c.setVisibleEnd (500.0);
    expectRange (c, 0.0, 100.0);
}

TEST (DataViewController, EmptyDataRangeSkipsTheLengthClampsAndPinsTheStart)
{
    // A data length of 0 would make the zoom a division by zero, so it reads as 1 and the view
    // keeps its [0, 1]. A range set later keeps its own length, 0.25 here, but its start is pinned
    // to 0.
    DataViewController c;
    c.setRangeEnd (0.0);
    EXPECT_DOUBLE_EQ (c.getZoom(), 1.0);
    expectRange (c, 0.0, 1.0);

    c.setVisibleRange (5.0, 5.25); // shorter than the minimum length, yet kept that short
    expectRange (c, 0.0, 0.25);
}

TEST (DataViewController, NavigationStopsFollowingButZoomingOutDoesNot)
{
    const std::vector<std::pair<const char*, std::function<void (DataViewController&)>>> operations{
        {"centreOn", [] (auto& c) { c.centreOn (50.0); }},
        {"placePositionAtPixel", [] (auto& c) { c.placePositionAtPixel (200, 10.0, 50.0); }},
        {"zoomIn", [] (auto& c) { c.zoomIn(); }},
    };

    for (const auto& [name, operation] : operations)
    {
        SCOPED_TRACE (name);
        DataViewController c;
        c.setRangeEnd (100.0);
        c.setVisibleRange (0.0, 20.0);
        ControllerEvents events;
        c.addListener (&events);
        // The controller only holds the id of the cursor to follow, so no cursor object has to
        // exist for this test.
        c.setFollowedCursorId (1);
        operation (c);
        EXPECT_EQ (c.getFollowedCursorId(), DataViewController::noCursor);
        EXPECT_EQ (events.count ("stopped"), 1);
        // The repeated zoomIn still changes the view, but the id was already reset by the first
        // call, so there is nothing left to stop.
        operation (c);
        EXPECT_EQ (events.count ("stopped"), 1) << "not sent again when nothing is followed";
        c.removeListener (&events);
    }

    DataViewController c;
    c.setRangeEnd (100.0);
    c.setFollowedCursorId (1);
    // Zooming out is the exception among the navigation calls tried here: it leaves the followed
    // id alone.
    c.zoomOut();
    EXPECT_EQ (c.getFollowedCursorId(), 1);
}

TEST (DataViewController, PlacePositionAtPixelPutsThePositionUnderThePixel)
{
    DataViewController c;
    c.setRangeEnd (100.0);
    c.setVisibleRange (0.0, 20.0);
    // The arguments are the width in pixels, the pixel and the position. The length of 20 is kept,
    // so pixel 50 lies 50 * 0.1 = 5 after the start and the start becomes 40 - 5 = 35.
    c.placePositionAtPixel (200, 50.0, 40.0); // 0.1 per pixel: 40 at pixel 50
    expectRange (c, 35.0, 55.0);

    // A width of 0 has no length per pixel to work with, so the call must leave the view as it
    // was.
    c.placePositionAtPixel (0, 50.0, 90.0);
    expectRange (c, 35.0, 55.0);
}

TEST (DataViewController, ListenersAreCalledMostRecentFirstAndMayLeaveDuringACall)
{
    struct Named : public DataViewController::Listener
    {
        Named (std::vector<int>& o, int n) : order (o), name (n) {}
        void visibleRangeChanged() override
        {
            order.push_back (name);
            if (onCall)
                onCall();
        }
        std::vector<int>& order;
        int name;
        std::function<void()> onCall;
    };

    DataViewController c;
    c.setRangeEnd (10.0);
    std::vector<int> order;
    Named first (order, 1), second (order, 2), third (order, 3);
    c.addListener (&first);
    c.addListener (&second);
    // Adding a listener twice or adding null has no effect on the calls that follow.
    c.addListener (&second);
    c.addListener (nullptr);
    c.addListener (&third);
    // The order of calls is third, second, first. The third removes the second before its turn, so
    // the second must be skipped and the first still reached, giving {3, 1}. Iterating over a
    // plain copy of the list would call the removed listener.
    third.onCall = [&] { c.removeListener (&second); };

    c.setVisibleRange (2.0, 5.0);
    EXPECT_EQ (order, (std::vector<int>{3, 1}));

    c.removeListener (&first);
    c.removeListener (&third);
}

//==============================================================================
TEST (DataViewController, SnapTakesTheNearestLocationWithinTheRadius)
{
    // Offers are listed in the order of registration; nullopt is a provider that has nothing to
    // offer.
    struct Case
    {
        const char* name;
        std::vector<std::optional<double>> offered;
        double expected;
    };

    // Visible [0, 100]: radius 5 around the position 50.
    const Case cases[]{
        {"nearest of two", {53.0, 51.0}, 51.0},
        {"equal distance: the first registered wins", {52.0, 48.0}, 52.0},
        {"farther than the radius is ignored", {55.5}, 50.0},
        {"exactly at the radius counts", {45.0}, 45.0},
        {"none offered", {std::nullopt, std::nullopt}, 50.0},
        {"one without a location does not hide the other", {std::nullopt, 47.0}, 47.0},
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        // A Shift key really held down while the tests run would invert snapping, so the state is
        // forced to no keys.
        const ScopedModifiers noKeys (0);
        DataViewController c;
        c.setRangeEnd (100.0);
        c.setVisibleRange (0.0, 100.0);

        // Each provider lives on the heap because the controller is given its address, which must
        // not change when the vector grows.
        std::vector<std::unique_ptr<FixedProvider>> providers;
        for (const auto& location : tc.offered)
        {
            providers.push_back (std::make_unique<FixedProvider> (location));
            c.addSnapLocationProvider (providers.back().get());
        }

        EXPECT_DOUBLE_EQ (c.snap (50.0, 0), tc.expected);
    }
}

TEST (DataViewController, ShiftInvertsSnappingAndDisabledOrDeadProvidersAreSkipped)
{
    // Snapping is active when exactly one of the two holds: it is on by default, or Shift is down.
    // The two blocks below go through the four combinations, with the provider at 52 inside the
    // radius of 5 around 50.
    DataViewController c;
    c.setRangeEnd (100.0);
    c.setVisibleRange (0.0, 100.0);
    FixedProvider provider (52.0);
    c.addSnapLocationProvider (&provider);
    c.addSnapLocationProvider (&provider);
    c.addSnapLocationProvider (nullptr);

    {
        const ScopedModifiers shift (juce::ModifierKeys::shiftModifier);
        EXPECT_FALSE (c.isSnapActive());
        EXPECT_DOUBLE_EQ (c.snap (50.0, 0), 50.0);

        c.setSnapEnabledByDefault (false);
        EXPECT_DOUBLE_EQ (c.snap (50.0, 0), 52.0) << "Shift turns snapping on when it is off by default";
    }

    {
        const ScopedModifiers noKeys (0);
        EXPECT_DOUBLE_EQ (c.snap (50.0, 0), 50.0);
        c.setSnapEnabledByDefault (true);
        EXPECT_DOUBLE_EQ (c.snap (50.0, 0), 52.0);

        provider.snapEnabled = false;
        EXPECT_DOUBLE_EQ (c.snap (50.0, 0), 50.0);
        provider.snapEnabled = true;

        // At 50.5 this provider is nearer than the one at 52, so it wins while it lives. It is
        // then destroyed without being removed, and the controller must notice that and fall back
        // to 52 instead of calling a dead object.
        auto doomed = std::make_unique<FixedProvider> (50.5);
        c.addSnapLocationProvider (doomed.get());
        EXPECT_DOUBLE_EQ (c.snap (50.0, 0), 50.5);
        doomed.reset();
        EXPECT_DOUBLE_EQ (c.snap (50.0, 0), 52.0);

        c.setSnapDistanceFraction (0.0); // no radius: any distance counts
        provider.location = 99.0;
        EXPECT_DOUBLE_EQ (c.snap (50.0, 0), 99.0);
    }
}

/** Data [0, 100] showing [10, 30], with a gesture begun there. */
struct GestureFixture
{
    // The listener is added after the range is set and before the gesture begins, so the recording
    // starts with "started" alone. The controller pointer is filled in first so that an ending can
    // record the range shown.
    GestureFixture()
    {
        c.setRangeEnd (100.0);
        c.setVisibleRange (10.0, 30.0);
        events.controller = &c;
        c.addListener (&events);
        c.beginViewGesture();
    }

    // The body runs before the members are destroyed, so both the controller and its listener
    // still exist when they are parted.
    ~GestureFixture() { c.removeListener (&events); }

    DataViewController c;
    ControllerEvents events;
};

TEST (DataViewController, AGestureLastsUntilItEndsOrTheViewMovesOutsideIt)
{
    {
        GestureFixture f;
        EXPECT_TRUE (f.c.isViewGestureActive());
        EXPECT_EQ (f.events.events, std::vector<juce::String>{"started"});

        {
            // While this object lives, changes to the view count as the gesture's own and do not
            // end it. The first call moves the view to [40, 60], the second shortens it to [40,
            // 50]; the range remembered from the start stays [10, 30].
            const DataViewController::ScopedGestureStep step (f.c);
            f.c.placePositionAtPixel (200, 100.0, 50.0);
            f.c.setZoom (0.1);
        }

        f.c.setRangeEnd (35.0); // only the data range: pushes the view, yet is no scroll
        f.c.setVisibleRange (f.c.getVisibleRange()); // moves nothing
        EXPECT_TRUE (f.c.isViewGestureActive()) << "its own steps and the data range keep it";
        EXPECT_EQ (f.c.getViewGestureStartRange(), juce::Range<double> (10.0, 30.0));

        // Read before the gesture ends, to compare with what the listener saw during the callback.
        const auto shown = f.c.getVisibleRange();
        f.c.endViewGesture();
        f.c.endViewGesture();
        EXPECT_FALSE (f.c.isViewGestureActive());
        EXPECT_EQ (f.events.count ("ended"), 1) << "ending twice tells once";
        ASSERT_EQ (f.events.endings.size(), 1u);
        EXPECT_EQ (f.events.endings[0].atStart, juce::Range<double> (10.0, 30.0));
        EXPECT_EQ (f.events.endings[0].shownAtEnd, shown);
    }

    {
        GestureFixture f;
        f.c.beginViewGesture();
        EXPECT_EQ (f.events.events, (std::vector<juce::String>{"started", "ended", "started"}))
            << "a new gesture ends the one under way";
        EXPECT_TRUE (f.c.isViewGestureActive());
    }
}

TEST (DataViewController, AScrollMadeOutsideTheGestureEndsItBeforeTheChangeIsTold)
{
    // Each entry moves the view away from [12, 32] without a gesture step around it. A call that
    // left the view in place would not end the gesture, so the numbers must be chosen to cause a
    // real change.
    const std::vector<std::pair<const char*, std::function<void (DataViewController&, DataViewCursors&)>>> scrolls{
        {"setVisibleRange", [] (auto& c, auto&) { c.setVisibleRange (40.0, 50.0); }},
        {"setVisibleStart", [] (auto& c, auto&) { c.setVisibleStart (5.0); }},
        {"setVisibleEnd", [] (auto& c, auto&) { c.setVisibleEnd (40.0); }},
        {"setZoom", [] (auto& c, auto&) { c.setZoom (0.5); }},
        {"centreOn", [] (auto& c, auto&) { c.centreOn (60.0); }},
        {"placePositionAtPixel", [] (auto& c, auto&) { c.placePositionAtPixel (200, 0.0, 70.0); }},
        {"zoomIn", [] (auto& c, auto&) { c.zoomIn(); }},
        {"zoomOut", [] (auto& c, auto&) { c.zoomOut(); }},
        {"scrollStep", [] (auto& c, auto&) { c.scrollStep (false, false); }},
        {"a followed cursor's jump",
         [] (auto& c, auto& cursors)
         {
             // Cursor 0 is followed and 80 lies outside the view, so the move makes the controller
             // scroll by itself. That counts as a scroll from outside the gesture too.
             c.setFollowedCursorId (0);
             cursors.getCursor (0).setPosition (80.0);
         }},
    };

    for (const auto& [name, scroll] : scrolls)
    {
        SCOPED_TRACE (name);
        GestureFixture f;
        DataViewCursors cursors (f.c);

        {
            // Moves the view within the gesture first, so that the start range [10, 30] and the
            // range at the end [12, 32] differ and cannot be mistaken for each other in the
            // checks.
            const DataViewController::ScopedGestureStep step (f.c);
            f.c.setVisibleRange (12.0, 32.0);
        }

        // Drops "started" and the reports of the step above, so that indices 0 and 1 below belong
        // to the scroll under test.
        f.events.events.clear();
        scroll (f.c, cursors);

        EXPECT_FALSE (f.c.isViewGestureActive());
        ASSERT_GE (f.events.events.size(), 2u);
        EXPECT_EQ (f.events.events[0], "ended");
        EXPECT_EQ (f.events.events[1], "range");
        ASSERT_EQ (f.events.endings.size(), 1u);
        EXPECT_EQ (f.events.endings[0].atStart, juce::Range<double> (10.0, 30.0));
        EXPECT_EQ (f.events.endings[0].shownAtEnd, juce::Range<double> (12.0, 32.0))
            << "the listeners see where the gesture left the view";
        EXPECT_NE (f.c.getVisibleRange(), juce::Range<double> (12.0, 32.0)) << "and then the scroll applies";
    }
}

//==============================================================================
TEST (DataViewSelection, EndsAreSnappedNormalisedAndReportedOnlyOnChange)
{
    const ScopedModifiers noKeys (0);
    DataViewController c;
    c.setRangeEnd (100.0);
    c.setVisibleRange (0.0, 100.0);
    // One snap location at 20 with a radius of 5 % of the visible 100. The anchor at 60 is out of
    // reach and stays, while the end at 22 is pulled to 20.
    FixedProvider grid (20.0);
    c.addSnapLocationProvider (&grid);
    ControllerEvents events;
    c.addListener (&events);
    auto& s = c.getSelection();

    EXPECT_FALSE (s.isActive());
    s.setAnchor (60.0);
    EXPECT_TRUE (s.isActive());
    EXPECT_EQ (s.getRange(), juce::Range<double> (60.0, 60.0)) << "the first end sets both";
    s.setEnd (22.0); // snapped to 20
    EXPECT_EQ (s.getRange(), juce::Range<double> (20.0, 60.0)) << "anchor after end reads [end, anchor]";
    EXPECT_EQ (events.count ("selection"), 2);

    s.setAnchor (60.0);
    EXPECT_EQ (events.count ("selection"), 2) << "the same anchor sends nothing";

    // Only the first clear changes anything, which brings the count from 2 to 3.
    s.clear();
    s.clear();
    EXPECT_FALSE (s.isActive());
    EXPECT_EQ (events.count ("selection"), 3);
    c.removeListener (&events);
}

TEST (DataViewSelection, SetRangeFiltersWithoutSnappingAndWritesBack)
{
    const ScopedModifiers noKeys (0);
    DataViewController c;
    c.setRangeEnd (100.0);
    c.setVisibleRange (0.0, 100.0);
    // The location 21 is within reach of 20.4, so a range that was snapped by mistake would start
    // at 21 and not at the filtered 20.
    FixedProvider grid (21.0);
    c.addSnapLocationProvider (&grid);
    ControllerEvents events;
    c.addListener (&events);
    auto& s = c.getSelection();
    s.setPositionFilter ([] (double p) { return std::floor (p); });

    juce::Range<double> range (20.4, 30.7);
    // The range is taken by reference and comes back filtered: [20.4, 30.7] is floored to [20,
    // 30]. The caller therefore needs a variable here and must expect it to change.
    s.setRange (range, true);
    EXPECT_EQ (range, juce::Range<double> (20.0, 30.0));
    EXPECT_EQ (s.getRange(), range);
    EXPECT_EQ (events.count ("selection"), 1);

    // Floors to the same [20, 30], so the comparison for a change has to be made after the filter,
    // not on the values passed in.
    juce::Range<double> same (20.9, 30.2);
    s.setRange (same, true);
    EXPECT_EQ (events.count ("selection"), 1) << "the same filtered range and flag send nothing";
    s.setRange (same, false);
    EXPECT_EQ (events.count ("selection"), 2);
    c.removeListener (&events);
}

TEST (DataViewSelection, ActionPerformsAndUndoesThroughAnUndoManager)
{
    DataViewController c;
    c.setRangeEnd (100.0);
    auto& s = c.getSelection();
    juce::Range<double> before (10.0, 20.0);
    s.setRange (before, true);

    // The action takes the selection's present state as both its old and its new state. It must be
    // created before the change, and without setNewState performing it would alter nothing.
    auto action = std::make_unique<zel::DataViewSelectionAction> (s);
    EXPECT_EQ (action->getNewRange(), action->getOldRange());
    EXPECT_EQ (action->getNewActive(), action->getOldActive());
    action->setNewState ({30.0, 40.0}, true);

    juce::UndoManager undo;
    undo.beginNewTransaction ("Change selection");
    // The undo manager takes ownership of the action, hence the release; deleting it here as well
    // would free it twice.
    undo.perform (action.release());
    EXPECT_EQ (s.getRange(), juce::Range<double> (30.0, 40.0));

    undo.undo();
    EXPECT_EQ (s.getRange(), juce::Range<double> (10.0, 20.0));
    EXPECT_TRUE (s.isActive());
}

//==============================================================================
struct CursorEvents : public DataViewCursors::Listener
{
    void cursorMoved (DataViewCursors::Cursor& c) override { moved.push_back (c.getId()); }
    void cursorsChanged() override { ++changed; }
    std::vector<int> moved;
    int changed = 0;
};

TEST (DataViewCursors, CursorsAreMadeOnceByIdAndKeepTheirAddresses)
{
    DataViewController c;
    DataViewCursors cursors (c);
    CursorEvents events;
    cursors.addListener (&events);

    // Asking for an unknown id creates the cursor and reports it once. Asking again returns the
    // same object without a report.
    auto& three = cursors.getCursor (3);
    EXPECT_EQ (events.changed, 1);
    EXPECT_EQ (&cursors.getCursor (3), &three);
    EXPECT_EQ (events.changed, 1);
    EXPECT_FALSE (cursors.hasCursorZero());
    EXPECT_EQ (three.getPosition(), 0.0);
    EXPECT_EQ (three.getColour(), juce::Colours::white);
    EXPECT_TRUE (three.isVisible());

    // Views keep pointers to cursors: making many more must not move the first one.
    for (int id = 100; id < 1100; ++id)
        cursors.getCursor (id);

    EXPECT_EQ (&cursors.getCursor (3), &three);
    EXPECT_EQ (three.getId(), 3);
    EXPECT_TRUE (cursors.hasCursorZero() == false);
    cursors.getCursor (0);
    EXPECT_TRUE (cursors.hasCursorZero());
    cursors.removeListener (&events);
}

TEST (DataViewCursors, FollowedCursorJumpsTheViewWhenItLeaves)
{
    struct Case
    {
        const char* name;
        int followed;
        double from, to, expectedStart, expectedEnd;
        int rangeMessages; // a jump is told at once, and again after the constraint step
    };

    // A cursor that leaves the view is placed at 90 % of its length: for 12 and a length of 10 the
    // start is 12 - 9 = 3. The data limits apply afterwards: 2 would give a start of -7, held at
    // 0, and 99.5 would give [90.5, 100.5], moved back to [90, 100].
    const Case cases[]{
        {"leaving to the right lands at 90 %", 1, 0.0, 12.0, 3.0, 13.0, 2},
        {"inside the view changes nothing", 1, 0.0, 5.0, 0.0, 10.0, 0},
        {"the end edge is outside", 1, 0.0, 10.0, 1.0, 11.0, 2},
        {"leaving to the left stops at the data start", 1, 50.0, 2.0, 0.0, 10.0, 2},
        {"another cursor is not followed", 2, 0.0, 12.0, 0.0, 10.0, 0},
        {"near the end the jump is pulled back", 1, 0.0, 99.5, 90.0, 100.0, 2},
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        DataViewController c;
        c.setRangeEnd (100.0);
        c.setVisibleRange (tc.from, tc.from + 10.0);
        c.setFollowedCursorId (tc.followed);
        DataViewCursors cursors (c);
        ControllerEvents controllerEvents;
        c.addListener (&controllerEvents);
        CursorEvents events;
        cursors.addListener (&events);

        auto& cursor = cursors.getCursor (1);
        cursor.setPosition (tc.to);
        expectRange (c, tc.expectedStart, tc.expectedEnd);
        EXPECT_EQ (controllerEvents.count ("range"), tc.rangeMessages);
        // The move is told to the cursors' listeners whether or not the view follows this cursor.
        EXPECT_EQ (events.moved, std::vector<int>{1});

        cursor.setPosition (tc.to);
        EXPECT_EQ (events.moved.size(), 1u) << "the same position is not a move";

        cursors.removeListener (&events);
        c.removeListener (&controllerEvents);
    }
}

TEST (DataViewCursors, ViewTestsAndPixelColumn)
{
    DataViewController c;
    c.setRangeEnd (100.0);
    c.setVisibleRange (10.0, 20.0);
    DataViewCursors cursors (c);
    auto& cursor = cursors.getCursor (0);

    // The view includes its start and excludes its end, so 10 is inside and 20 is not. This is the
    // same rule that makes a followed cursor jump when it lands exactly on the end.
    const std::map<double, bool> inView{{9.99, false}, {10.0, true}, {19.99, true}, {20.0, false}};
    for (const auto& [position, expected] : inView)
    {
        cursor.setPosition (position);
        EXPECT_EQ (cursor.isInView(), expected) << position;
    }

    cursor.setPosition (12.5);
    // (12.5 - 10) / 10 of 200 pixels is column 50. A width of 0 gives column 0.
    EXPECT_EQ (cursor.getX (200), 50);
    EXPECT_EQ (cursor.getX (0), 0);
    // The position is still inside the range, so only the hidden state can make isInView false.
    cursor.setVisible (false);
    EXPECT_FALSE (cursor.isInView());
}

TEST (DataViewCursors, ShowingHidingAndRecolouringAreToldAndAQuietMoveIsNot)
{
    DataViewController c;
    c.setRangeEnd (100.0);
    c.setVisibleRange (0.0, 10.0);
    c.setFollowedCursorId (1);
    DataViewCursors cursors (c);
    auto& cursor = cursors.getCursor (1);
    CursorEvents events;
    cursors.addListener (&events);

    // The order matters: a new cursor is visible, so "show" is a change only because "hide" ran
    // before it.
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"hide", [&] { cursor.setVisible (false); }},
        {"show", [&] { cursor.setVisible (true); }},
        {"recolour", [&] { cursor.setColour (juce::Colours::red); }},
    };

    for (const auto& [name, change] : changes)
    {
        SCOPED_TRACE (name);
        events.changed = 0;
        change();
        EXPECT_EQ (events.changed, 1);
        change();
        EXPECT_EQ (events.changed, 1) << "the same value again is no change";
    }

    // The position is stored but nobody is told, and the view stays at [0, 10] although the cursor
    // is followed and now outside it.
    cursor.setPosition (50.0, juce::dontSendNotification);
    EXPECT_EQ (cursor.getPosition(), 50.0);
    EXPECT_TRUE (events.moved.empty());
    expectRange (c, 0.0, 10.0); // not followed either

    // Must differ from the quiet 50, since setting the same position again is no move. The view
    // then jumps to a start of 60 - 9 = 51.
    cursor.setPosition (60.0);
    EXPECT_EQ (events.moved, std::vector<int>{1});
    expectRange (c, 51.0, 61.0);
    cursors.removeListener (&events);
}

} // namespace time_axis_test
