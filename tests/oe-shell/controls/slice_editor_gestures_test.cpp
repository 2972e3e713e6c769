/*
 * Drives the Gestures object with made-up pointer and key input, then checks what it returns and
 * what it leaves in the Records. A test builds an Editor, adds slices, markers or lanes, and calls
 * drag and release or a gesture method directly. No press is ever sent: mouseDrag gets the
 * distance from the press, and the gesture under way is kept in the Records, so several drag calls
 * with one pressX form a single gesture that lasts until the release. Changes come back as a list
 * of events, zoom steps as a separate value that leaves the zoom window as it was.
 */
#include <controls/slice_editor_gestures.h>

#include <gtest/gtest.h>

#include <string>

using namespace SliceEditor;

namespace
{
/** An editor 1000 pixels wide over 10000 samples (10 samples a pixel) with a slice area 100
    pixels high, and slice and marker lines 6 pixels wide, so that the 5 pixels around a line
    hit it. */
struct Editor
{
    // Declared before gestures, which is built from it: members are initialised in the order of
    // their declaration.
    Records records;
    GestureGeometry geometry {1000, 100};
    Gestures gestures {records, false};

    explicit Editor (uint32_t length = 10000)
    {
        records.audioLengthInSamples = length;

        for (auto* style : {&records.sliceStyles.normal, &records.sliceStyles.hover, &records.sliceStyles.selected})
            style->width = 6;
    }

    Slice& addSlice (uint32_t value)
    {
        // The helper takes the lock itself. std::mutex is not recursive, so a caller must not hold
        // it already.
        const std::lock_guard<std::mutex> lock (records.modelLock);
        return SliceEditorRules::insertSlice (records, value, geometry.width);
    }

    Marker& addMarker (uint32_t value)
    {
        const std::lock_guard<std::mutex> lock (records.modelLock);
        records.markers.push_back (records.makeMarker());
        // Refers to the object behind the list's pointer, so it still names this marker after the
        // sort below has moved the pointer to another place.
        auto& marker = *records.markers.back();
        marker.value = value;

        for (auto* style : {&marker.styles.normal, &marker.styles.hover, &marker.styles.selected})
            style->width = 6;

        SliceEditorRules::sortMarkers (records, geometry.width);
        return marker;
    }

    /** A visible and active lane; slices added afterwards hold 0.0 for it. */
    Modulation& addLane (double resolution = 0.1)
    {
        records.modulations.push_back (records.makeModulation());
        auto& lane = *records.modulations.back();
        lane.visible = lane.active = true;
        lane.resolution = resolution;
        return lane;
    }

    /** A drag from a press at pressX through each of the positions, at height y. */
    std::vector<EditEvent> drag (int pressX, std::initializer_list<int> xs, int y = 50, int pressY = 50)
    {
        std::vector<EditEvent> events;

        // mouseDrag gets the position and the distance from the press: with pressX 100 and x 102
        // the distance is 2, enough to begin a gesture, while 1 still counts as a click.
        for (auto x : xs)
            for (auto& event : gestures.mouseDrag (x, y, x - pressX, y - pressY, geometry).events)
                events.push_back (std::move (event));

        return events;
    }

    // Ends the gesture at x. mouseUp is told no distance, so whether this is a click or the end of
    // a drag depends on what earlier drag steps left in the records.
    std::vector<EditEvent> release (int x, int y = 50) { return gestures.mouseUp (x, y, geometry).events; }

    std::vector<uint32_t> sliceValues() const
    {
        std::vector<uint32_t> values;

        for (const auto& slice : records.slices)
            values.push_back (slice->value);

        return values;
    }

    // One flag for each slice in list order, so a test names the chosen slices by their place from
    // left to right.
    std::vector<bool> selection() const
    {
        std::vector<bool> selected;

        for (const auto& slice : records.slices)
            selected.push_back (slice->selected);

        return selected;
    }
};

std::vector<EditEventKind> kindsOf (const std::vector<EditEvent>& events)
{
    std::vector<EditEventKind> kinds;

    for (const auto& event : events)
        kinds.push_back (event.kind);

    return kinds;
}

constexpr auto sliceChanged = EditEventKind::sliceChanged;
constexpr auto markerChanged = EditEventKind::markerChanged;
} // namespace

//==============================================================================
TEST (SliceEditorGesturesTest, AClickSelectsExactlyTheLinesUnderThePointer)
{
    Editor editor;
    editor.addSlice (1000); // pixel 100
    editor.addSlice (1020); // pixel 102: its zone overlaps the first's
    editor.addSlice (3000); // pixel 300
    // Selected beforehand to show that a click replaces the selection: this slice is not under the
    // pointer and must lose it.
    editor.records.slices.back()->selected = true;

    // The pointer never goes more than 1 pixel from the press: nothing is grabbed or sent.
    EXPECT_TRUE (editor.drag (101, {102, 100}).empty());
    // Pixel 101 lies in 98 to 102 around the first line and in 100 to 104 around the second, so
    // the click takes both.
    EXPECT_TRUE (editor.release (101).empty());
    EXPECT_EQ (editor.selection(), (std::vector<bool> {true, true, false}));
    EXPECT_EQ (editor.sliceValues(), (std::vector<uint32_t> {1000, 1020, 3000}));

    for (const auto& slice : editor.records.slices)
        EXPECT_FALSE (slice->dragging);

    EXPECT_TRUE (editor.release (500).empty());
    EXPECT_EQ (editor.selection(), (std::vector<bool> {false, false, false}));

    // With the default line width of 1 no zone is hit, but a click right on a line's pixel
    // still selects it.
    for (auto* style : {&editor.records.sliceStyles.normal, &editor.records.sliceStyles.selected})
        style->width = 1;

    editor.release (300);
    EXPECT_EQ (editor.selection(), (std::vector<bool> {false, false, true}));
    editor.release (301);
    EXPECT_EQ (editor.selection(), (std::vector<bool> {false, false, false}));
}

TEST (SliceEditorGesturesTest, HoverFollowsThePointerAndLeavingClearsOnlyTheMarkers)
{
    Editor editor;
    auto& slice = editor.addSlice (1000); // pixel 100
    auto& near = editor.addMarker (1010);
    auto& far = editor.addMarker (5000);

    // The slice lies at pixel 100 and the near marker at 101; both zones hold pixel 101, so both
    // light up. The far marker is at pixel 500.
    editor.gestures.mouseMove (101, editor.geometry);
    EXPECT_TRUE (slice.hovered);
    EXPECT_TRUE (near.hovered);
    EXPECT_FALSE (far.hovered);

    editor.gestures.mouseMove (501, editor.geometry);
    EXPECT_FALSE (slice.hovered);
    EXPECT_FALSE (near.hovered);
    EXPECT_TRUE (far.hovered);

    editor.gestures.mouseMove (101, editor.geometry);
    // Leaving resets the markers alone; the slice keeps its hover until a later move finds the
    // pointer elsewhere.
    editor.gestures.mouseExit (editor.geometry);
    EXPECT_TRUE (slice.hovered);
    EXPECT_FALSE (near.hovered);
}

TEST (SliceEditorGesturesTest, DraggingASliceKeepsTheSpacingAndReportsEveryStep)
{
    Editor editor;
    editor.records.minSliceSpacing = 100;
    auto& first = editor.addSlice (1000);
    editor.addSlice (2000);

    // The step that grabs the line does not move it.
    EXPECT_TRUE (editor.drag (100, {102}).empty());
    EXPECT_TRUE (first.dragging);
    EXPECT_EQ (first.value, 1000u);

    // Within 100 samples of the second slice the first stays at its last accepted place, but
    // every step is reported.
    const auto events = editor.drag (100, {190, 195, 199});
    // 190 gives 1900, exactly 100 before the second slice and so accepted. 195 and 199 give 1950
    // and 1990, which are refused, and the value stays at 1900.
    EXPECT_EQ (kindsOf (events), (std::vector<EditEventKind> {sliceChanged, sliceChanged, sliceChanged}));
    EXPECT_EQ (events[0].slice.record, &first);
    EXPECT_EQ (first.value, 1900u);

    // Past the second slice it takes its new place in the order.
    editor.drag (100, {215});
    // 215 gives 2150, 150 past the other slice and so accepted; the new order also renews both
    // lengths and the cached pixel.
    EXPECT_EQ (editor.sliceValues(), (std::vector<uint32_t> {2000, 2150}));
    EXPECT_EQ (editor.records.slices.front()->length, 150u);
    EXPECT_EQ (first.length, 10000u - 2150u);
    EXPECT_DOUBLE_EQ (first.pixelX, 215.0);

    const auto released = editor.release (230);
    EXPECT_EQ (kindsOf (released), std::vector<EditEventKind> {sliceChanged});
    EXPECT_FALSE (first.dragging);
    EXPECT_EQ (first.value, 2300u);

    // Without canChangeSlices the line cannot be grabbed.
    editor.records.canChangeSlices = false;
    // Area selection is switched off so that the drag cannot begin one instead.
    editor.records.selectionAreaStyle.enabled = false;
    EXPECT_TRUE (editor.drag (200, {210, 220}).empty());
    editor.release (220);
    EXPECT_EQ (editor.sliceValues(), (std::vector<uint32_t> {2000, 2300}));
}

TEST (SliceEditorGesturesTest, DraggingAMarkerStaysBetweenItsPeersAndReportsEveryStep)
{
    Editor editor;
    editor.records.minMarkerSpacing = 10;
    editor.addMarker (1000);
    auto& middle = editor.addMarker (2000); // pixel 200
    editor.addMarker (3000);

    EXPECT_TRUE (editor.drag (200, {202}).empty());
    EXPECT_TRUE (middle.dragging);

    // 500 asks for 5000 and is held at 2990, 10 short of the right peer; 50 asks for 500 and is
    // held at 1010. A marker is thus brought to the nearest allowed value, where a slice keeps its
    // last accepted one.
    const auto events = editor.drag (200, {500, 50});
    EXPECT_EQ (kindsOf (events), (std::vector<EditEventKind> {markerChanged, markerChanged}));
    EXPECT_EQ (events[0].marker.record, &middle);
    EXPECT_EQ (middle.value, 1010u);

    EXPECT_EQ (kindsOf (editor.release (500)), std::vector<EditEventKind> {markerChanged});
    EXPECT_EQ (middle.value, 2990u);
    EXPECT_FALSE (middle.dragging);
    EXPECT_DOUBLE_EQ (middle.pixelX, 299.0);

    // A marker that may pass its peers goes where the pointer is, and the order follows.
    middle.canPassPeers = true;
    // Pixel 299 lies in the zones of this marker and of the peer at pixel 300; the one at 2990
    // must be taken. The step to 301 takes hold of it, and 400 moves it to 4000.
    editor.drag (299, {301, 400});
    editor.release (400);
    EXPECT_EQ (editor.records.markers.back().get(), &middle);
    EXPECT_EQ (middle.value, 4000u);
}

TEST (SliceEditorGesturesTest, ABoundSliceFollowsItsMarkerOrBothSettle)
{
    struct Case
    {
        const char* what;
        // Decides what happens when the slice may not go to the drop: true puts both there all the
        // same, false leaves both at 2000.
        bool enforce;
        // Added to the drop's value when a refusal is overridden. It is unsigned, so -1 is written
        // as 4294967295 and 4950 wraps round to 4949.
        uint32_t offset;
        // Pixel of the release: 300 gives 3000, well clear of the slice at 5000; 495 gives 4950,
        // which is 50 from it and so refused.
        int dropX;
        uint32_t marker, slice;
    };

    // The marker is bound to the slice at 2000; another slice lies at 5000, 100 samples apart
    // at the least.
    const Case cases[] = {
        {"the slice follows", false, 0, 300, 3000, 3000},
        {"refused: both stay", false, 0, 495, 2000, 2000},
        {"refused, enforced with an offset", true, 5, 495, 4955, 4955},
        {"refused, enforced with an offset of -1", true, 4294967295u, 495, 4949, 4949},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Editor editor;
        editor.records.minSliceSpacing = 100;
        auto& bound = editor.addSlice (2000);
        editor.addSlice (5000);
        auto& marker = editor.addMarker (2000);
        marker.boundToSlice = true;
        marker.boundSlice = &bound;
        marker.enforceValueOnConstraintViolation = c.enforce;
        marker.valueOffsetOnConstraintViolation = c.offset;

        // The step to 202 takes hold and leaves the value at 2000, so the release does the whole
        // move and a refusal ends at 2000.
        editor.drag (200, {202});
        ASSERT_TRUE (marker.dragging);
        editor.release (c.dropX);
        EXPECT_EQ (marker.value, c.marker);
        EXPECT_EQ (bound.value, c.slice);
    }

    // A marker is grabbed also by its slice's line, before the slice itself.
    Editor editor;
    auto& bound = editor.addSlice (2000);
    auto& marker = editor.addMarker (7000);
    marker.boundToSlice = true;
    marker.boundSlice = &bound;
    // The marker's own line is at pixel 700, but the press is at 199, in the zone of the slice's
    // line at 200.
    editor.drag (199, {202});
    EXPECT_TRUE (marker.dragging);
    EXPECT_FALSE (bound.dragging);
}

TEST (SliceEditorGesturesTest, AModulationDragFillsEverySliceItCrosses)
{
    Editor editor;
    auto& lane = editor.addLane();
    editor.addLane().active = false; // takes no value from the pointer
    for (auto value : {1000u, 2000u, 3000u, 4000u})
        editor.addSlice (value);

    // Press in the first slice's body at y 20, then one fast move into the fourth's.
    EXPECT_EQ (kindsOf (editor.drag (150, {152}, 20, 20)), std::vector<EditEventKind> {EditEventKind::modulationChanged});
    // Unlike a slice or marker drag, the starting step already writes a value: y 20 of 100 gives
    // 0.8 for the first slice.
    EXPECT_TRUE (editor.records.modulationDragActive);

    const auto events = editor.drag (150, {450}, 50, 20);
    // One event for each slice from the first, where the drag began, to the fourth. The pointer
    // jumped over the second and third, which would keep 0.0 if the gap were not filled.
    ASSERT_EQ (events.size(), 4u);

    for (const auto& event : events)
    {
        EXPECT_EQ (event.kind, EditEventKind::modulationChanged);
        EXPECT_EQ (event.modulation.record, &lane);
        // The value falls from 1 at the top to 0 at the bottom: 1 - 50 / 100 is 0.5, and the first
        // slice's earlier 0.8 is overwritten as well.
        EXPECT_EQ (event.value, 0.5);
    }

    EXPECT_EQ (editor.records.valuesOf (lane), (std::vector<double> {0.5, 0.5, 0.5, 0.5}));
    EXPECT_EQ (editor.records.valuesOf (*editor.records.modulations[1]), (std::vector<double> {0.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ (editor.records.lastDragX, 450);
    EXPECT_EQ (editor.records.lastDragY, 50);

    // A switch lane released in the upper half of the area gives 1, the lower half 0.
    lane.resolution = 1.0;
    // y 40 gives 0.6, which a resolution of 1.0 rounds to 1. The third slice, under the pointer,
    // takes it and the fourth keeps 0.5.
    editor.release (350, 40);
    EXPECT_EQ (editor.records.valuesOf (lane), (std::vector<double> {0.5, 0.5, 1.0, 0.5}));
    EXPECT_FALSE (editor.records.modulationDragActive);
    EXPECT_EQ (editor.records.lastModulationSlice, nullptr);

    // A drag begun in the second slice's body (the lower half: 0) and released over a line
    // ends without a value there.
    EXPECT_EQ (editor.drag (250, {253}, 80, 80).size(), 1u);
    // Pixel 300 is the third slice's line, not a body, so that slice keeps 1.0. The second got 0
    // from the drag: y 80 gives 0.2, rounded down.
    EXPECT_TRUE (editor.release (300, 80).empty());
    EXPECT_EQ (editor.records.valuesOf (lane), (std::vector<double> {0.5, 0.0, 1.0, 0.5}));
}

TEST (SliceEditorGesturesTest, ASliceAreaWithoutHeightGivesNoModulationValue)
{
    Editor editor;
    // A lane value is the pointer's height as a share of this one; at 0 there is no such share, so
    // neither the drag nor the release may write.
    editor.geometry.sliceAreaHeight = 0;
    auto& lane = editor.addLane();
    editor.addSlice (1000);
    editor.addSlice (2000);

    EXPECT_TRUE (editor.drag (150, {153, 250}, 0, 0).empty());
    EXPECT_TRUE (editor.release (250, 0).empty());
    EXPECT_EQ (editor.records.valuesOf (lane), (std::vector<double> {0.0, 0.0}));
}

TEST (SliceEditorGesturesTest, AreaSelectionReplacesTheSelectionAsThePointerMoves)
{
    Editor editor;
    for (auto value : {1000u, 2000u, 3000u, 4000u})
        editor.addSlice (value);

    // From empty space at 150 rightwards; y does not count.
    EXPECT_TRUE (editor.drag (150, {152}, 90, 50).empty());
    EXPECT_TRUE (editor.records.areaSelectionActive);
    // The area starts at the pointer's place in the step that began it, 152 and 90, not at the
    // press at 150 and 50.
    EXPECT_EQ (editor.records.areaStartX, 152);
    EXPECT_EQ (editor.records.areaStartY, 90);

    editor.drag (150, {350}, 10, 50);
    EXPECT_EQ (editor.selection(), (std::vector<bool> {false, true, true, false}));

    editor.drag (150, {250}, 10, 50); // back: replaced, not extended
    EXPECT_EQ (editor.selection(), (std::vector<bool> {false, true, false, false}));

    // The release selects once more, now leftwards: from 50 to 152 the area holds the line at 100,
    // and the one at 200 drops out.
    EXPECT_TRUE (editor.release (50).empty());
    EXPECT_FALSE (editor.records.areaSelectionActive);
    EXPECT_EQ (editor.selection(), (std::vector<bool> {true, false, false, false}));
}

TEST (SliceEditorGesturesTest, DragToZoomReportsStepsAndLeavesTheWindowAlone)
{
    Editor editor;
    editor.records.selectionAreaStyle.enabled = false;
    auto& zoom = editor.records.zoom;

    // Without drag-to-zoom a drag over empty space does nothing.
    EXPECT_FALSE (editor.gestures.mouseDrag (510, 50, 10, 0, editor.geometry).zoomStep.has_value());
    editor.release (510);

    zoom.dragToZoomEnabled = true;
    const auto begun = editor.gestures.mouseDrag (502, 50, 2, 0, editor.geometry);
    EXPECT_FALSE (begun.zoomStep.has_value());
    EXPECT_TRUE (zoom.gestureActive);

    // One pointer position and the step it must give. The greater total distance from the press
    // chooses between scroll and zoom, and the direction comes from the change along that axis
    // since the step before.
    struct Step
    {
        int x, y;
        bool isScroll;
        // For a scroll a signed shift, for a zoom a factor on either side of 1. Both come from the
        // default drag-to-zoom factor of 0.05, however far the pointer went: 8 pixels and 5 pixels
        // give the same size.
        double amount;
    };

    // Pressed at (500, 50); the gesture began at (502, 50).
    const Step steps[] = {{510, 50, true, 0.05}, {510, 52, true, 0.05}, {505, 52, true, -0.05},
                          {505, 70, false, 0.95}, {506, 70, false, 0.95}, {506, 60, false, 1.05}};

    // At (510, 52) the distances are 10 and 2, so it is a scroll, and as x has not changed the
    // last step of 0.05 is repeated. At (505, 70) they are 5 and 20: y grew, so it zooms by 1 -
    // 0.05. At (506, 60) y shrank, which gives 1 + 0.05.
    for (const auto& s : steps)
    {
        SCOPED_TRACE (std::to_string (s.x) + ", " + std::to_string (s.y));
        const auto outcome = editor.gestures.mouseDrag (s.x, s.y, s.x - 500, s.y - 50, editor.geometry);
        ASSERT_TRUE (outcome.zoomStep.has_value());
        EXPECT_EQ (outcome.zoomStep->isScroll, s.isScroll);
        EXPECT_DOUBLE_EQ (outcome.zoomStep->amount, s.amount);
        EXPECT_TRUE (outcome.events.empty());
    }

    EXPECT_EQ (zoom.start, 0.0);
    EXPECT_EQ (zoom.end, 1.0);

    editor.release (506, 60);
    EXPECT_FALSE (zoom.gestureActive);
    EXPECT_EQ (zoom.gestureLastDx, 0);
    EXPECT_EQ (zoom.gestureLastDy, 0);
    // The remembered steps go back to the values that change nothing: 0 as a shift and 1 as a
    // factor.
    EXPECT_EQ (zoom.lastScrollStep, 0.0);
    EXPECT_EQ (zoom.lastZoomStep, 1.0);
}

TEST (SliceEditorGesturesTest, DoubleClickAddsASliceOverTheAudioOnly)
{
    struct Case
    {
        const char* what;
        int x;
        // The part of the audio shown, as fractions of its length; it may reach outside 0 to 1.
        double zoomStart, zoomEnd;
        bool canAdd;
        std::vector<uint32_t> expected;
    };

    // A slice lies at 1000, 100 samples apart at the least.
    const Case cases[] = {
        {"elsewhere", 555, 0.0, 1.0, true, {1000, 5550}},
        {"nearer than the spacing", 109, 0.0, 1.0, true, {1000}},
        {"the spacing away", 110, 0.0, 1.0, true, {1000, 1100}},
        {"not allowed", 555, 0.0, 1.0, false, {1000}},
        {"past the audio's end", 900, 0.5, 1.5, true, {1000}},
        {"before the audio's start", 100, -0.5, 0.5, true, {1000}},
        {"inside a window reaching outside", 700, -0.5, 0.5, true, {1000, 2000}},
    };

    // The window turns x into samples: 900 of 1000 in 0.5 to 1.5 is 1.4, or 14000, past the end;
    // 100 in -0.5 to 0.5 is -0.4; 700 there is 0.2, or 2000, which is inside. For the spacing, 109
    // gives 1090, 90 away and refused, while 110 gives exactly 100.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Editor editor;
        editor.records.minSliceSpacing = 100;
        editor.records.zoom.start = c.zoomStart;
        editor.records.zoom.end = c.zoomEnd;
        editor.records.canAddSlices = c.canAdd;
        editor.addSlice (1000);

        const auto events = editor.gestures.doubleClick (c.x, editor.geometry).events;
        EXPECT_EQ (editor.sliceValues(), c.expected);

        if (c.expected.size() > 1)
        {
            ASSERT_EQ (kindsOf (events), std::vector<EditEventKind> {EditEventKind::sliceAdded});
            EXPECT_TRUE (editor.records.contains (events[0].slice.record));
            EXPECT_NE (events[0].slice.record, editor.records.slices.front().get());
        }
        else
        {
            EXPECT_TRUE (events.empty());
        }
    }

    // With snapping the slice lands on the grid, or is refused there.
    Editor editor;
    editor.records.snapSlicesToGrid = true;
    editor.records.minSliceSpacing = 100;
    editor.records.audioLengthInBeats = 4;
    editor.records.grid.measures.push_back (editor.records.makeMeasure());
    editor.records.grid.measures.back()->fractionOfBar = 0.25;
    SliceEditorRules::rebuildTicks (editor.records, editor.geometry.width); // a tick every 2500
    editor.addSlice (7550);

    // 300 gives 3000, and the nearest tick, 2500, is free. 700 gives 7000 and goes to 7500, which
    // is 50 from the slice at 7550 and so nearer than the spacing: nothing is added.
    editor.gestures.doubleClick (300, editor.geometry);
    editor.gestures.doubleClick (700, editor.geometry);
    EXPECT_EQ (editor.sliceValues(), (std::vector<uint32_t> {2500, 7550}));
}

TEST (SliceEditorGesturesTest, DeleteRemovesTheSelectedSlicesThatNoMarkerHolds)
{
    Editor editor;
    for (auto value : {1000u, 2000u, 3000u, 4000u})
        editor.addSlice (value);

    auto slice = editor.records.slices.begin();
    auto* first = slice->get();
    (*slice++)->selected = true;
    (*slice++)->selected = true;
    auto* held = slice->get();
    (*slice)->selected = true;
    editor.addMarker (3000).boundToSlice = true;
    // The marker now points at the selected third slice, so Delete must pass over it, or the
    // marker would point at a removed slice.
    editor.records.markers.back()->boundSlice = held;

    const auto outcome = editor.gestures.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey), editor.geometry);
    EXPECT_TRUE (outcome.keyUsed);
    ASSERT_EQ (kindsOf (outcome.events), std::vector<EditEventKind> {EditEventKind::slicesRemoved});
    EXPECT_EQ (outcome.events[0].removedValues, (std::vector<uint32_t> {1000, 2000}));
    EXPECT_EQ (editor.sliceValues(), (std::vector<uint32_t> {3000, 4000}));
    EXPECT_EQ (editor.records.slices.front()->length, 1000u);

    // Kept out of the list until the script thread has detached their objects.
    ASSERT_EQ (editor.records.retiredSlices.size(), 2u);
    // The same object as before the removal: it was moved over, not destroyed, so its address
    // stays good.
    EXPECT_EQ (editor.records.retiredSlices[0].get(), first);

    // Nothing selected: an empty list is still sent; Backspace does the same.
    for (auto& each : editor.records.slices)
        each->selected = false;

    const auto none = editor.gestures.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey), editor.geometry);
    ASSERT_EQ (kindsOf (none.events), std::vector<EditEventKind> {EditEventKind::slicesRemoved});
    EXPECT_TRUE (none.events[0].removedValues.empty());

    // Not with Ctrl, Shift or Alt, not other keys, and nothing while removal is not allowed.
    editor.records.slices.back()->selected = true;

    for (const auto& key : {juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::ctrlModifier, 0),
                            juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::shiftModifier, 0),
                            juce::KeyPress (juce::KeyPress::backspaceKey, juce::ModifierKeys::altModifier, 0),
                            juce::KeyPress ('x')})
    {
        const auto ignored = editor.gestures.keyPressed (key, editor.geometry);
        EXPECT_FALSE (ignored.keyUsed) << key.getTextDescription();
        EXPECT_TRUE (ignored.events.empty());
    }

    editor.records.canRemoveSlices = false;
    const auto refused = editor.gestures.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey), editor.geometry);
    // The key counts as used even though removal is off, but no event is sent, not even the empty
    // list of the case above.
    EXPECT_TRUE (refused.keyUsed);
    EXPECT_TRUE (refused.events.empty());
    EXPECT_EQ (editor.sliceValues(), (std::vector<uint32_t> {3000, 4000}));
}

TEST (SliceEditorGesturesTest, EditorsWithoutAFiniteScaleIgnoreEveryGesture)
{
    struct Case
    {
        const char* what;
        uint32_t length;
        int width;
        double zoomStart, zoomEnd;
    };

    // Each case makes one part of the pixel-to-sample scale zero: the length, the width or the
    // span of the window. Dividing by it would give infinite or undefined positions.
    const Case cases[] = {
        {"no audio length", 0, 1000, 0.0, 1.0},
        {"no width", 10000, 0, 0.0, 1.0},
        {"a zoom window of no width", 10000, 1000, 0.3, 0.3},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Editor editor (c.length);
        editor.geometry.width = c.width;
        editor.records.zoom.start = c.zoomStart;
        editor.records.zoom.end = c.zoomEnd;
        editor.records.zoom.dragToZoomEnabled = true;
        editor.addLane();
        auto& slice = editor.addSlice (0);
        auto& marker = editor.addMarker (0);
        slice.selected = true;

        // The two drags go far enough to begin a gesture and the release follows them, so a
        // gesture that did begin would show in the events or values below.
        std::vector<GestureOutcome> outcomes;
        outcomes.push_back (editor.gestures.mouseMove (0, editor.geometry));
        outcomes.push_back (editor.gestures.mouseDrag (0, 10, 5, 5, editor.geometry));
        outcomes.push_back (editor.gestures.mouseDrag (40, 90, 45, 85, editor.geometry));
        outcomes.push_back (editor.gestures.mouseUp (40, 90, editor.geometry));
        outcomes.push_back (editor.gestures.doubleClick (0, editor.geometry));
        outcomes.push_back (editor.gestures.doubleClick (500, editor.geometry));
        outcomes.push_back (editor.gestures.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey), editor.geometry));

        for (const auto& outcome : outcomes)
        {
            EXPECT_TRUE (outcome.events.empty());
            EXPECT_FALSE (outcome.zoomStep.has_value());
        }

        EXPECT_EQ (editor.records.slices.size(), 1u);
        EXPECT_TRUE (slice.selected);
        EXPECT_FALSE (slice.hovered || slice.dragging || marker.hovered || marker.dragging);
        EXPECT_FALSE (editor.records.areaSelectionActive || editor.records.modulationDragActive ||
                      editor.records.zoom.gestureActive);
        EXPECT_EQ (editor.records.valuesOf (*editor.records.modulations[0]), std::vector<double> {0.0});
    }
}

TEST (SliceEditorGesturesTest, AGestureWhoseEditorLosesItsScaleEndsAtTheRelease)
{
    struct Case
    {
        std::string gesture;
        int pressX, pressY;
        bool selectionArea, dragToZoom;
    };

    // A slice at 2000 (pixel 200) with a lane, a marker at 7000 (pixel 700).
    const Case cases[] = {
        {"slice", 200, 50, true, false},
        {"marker", 700, 50, true, false},
        {"modulation", 250, 20, true, false},
        {"area", 100, 50, true, false},
        {"zoom", 100, 50, false, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gesture);
        Editor editor;
        editor.records.selectionAreaStyle.enabled = c.selectionArea;
        editor.records.zoom.dragToZoomEnabled = c.dragToZoom;
        auto& lane = editor.addLane();
        auto& slice = editor.addSlice (2000);
        auto& marker = editor.addMarker (7000);

        // Names the gesture whose flag is set, or gives an empty string once none is. The slice
        // and the marker carry their own flags; the other three are in the records.
        const auto gestureUnderWay = [&]() -> std::string
        {
            const auto& records = editor.records;
            return slice.dragging                ? "slice"
                   : marker.dragging             ? "marker"
                   : records.modulationDragActive ? "modulation"
                   : records.areaSelectionActive  ? "area"
                   : records.zoom.gestureActive   ? "zoom"
                                                  : "";
        };

        editor.drag (c.pressX, {c.pressX + 2}, c.pressY, c.pressY);
        ASSERT_EQ (gestureUnderWay(), c.gesture);

        // The width goes to 0 before the release; it comes back before the next click.
        editor.geometry.width = 0;
        // Without a scale the position cannot be turned into samples, so the release sends
        // nothing, yet it must still clear the flags.
        EXPECT_TRUE (editor.release (c.pressX + 2, c.pressY).empty());
        editor.geometry.width = 1000;

        EXPECT_EQ (gestureUnderWay(), "");
        EXPECT_EQ (editor.records.lastModulationSlice, nullptr);
        EXPECT_EQ (editor.records.zoom.lastZoomStep, 1.0);

        // A click is a click again: it moves nothing and sends nothing.
        EXPECT_TRUE (editor.release (400).empty());
        EXPECT_EQ (slice.value, 2000u);
        EXPECT_EQ (marker.value, 7000u);
        // The modulation case alone presses at y 20, and its first step already wrote 0.8; in the
        // others the lane keeps 0.0.
        EXPECT_EQ (editor.records.valuesOf (lane), std::vector<double> {c.pressY == 20 ? 0.8 : 0.0});
    }
}

TEST (SliceEditorGesturesTest, ASliceRemovedDuringAGestureIsNeverTouchedAgain)
{
    Editor editor;
    auto& lane = editor.addLane();
    for (auto value : {1000u, 2000u, 3000u})
        editor.addSlice (value);

    // A modulation drag begun in the first slice, which the script then removes.
    editor.drag (150, {153}, 20, 20);
    auto* first = editor.records.slices.front().get();
    // The records keep the address of the slice last written to. Erasing that slice must also drop
    // it, or the next step would use a dead pointer.
    ASSERT_EQ (editor.records.lastModulationSlice, first);
    {
        const std::lock_guard<std::mutex> lock (editor.records.modelLock);
        editor.records.eraseSlice (first);
    }

    // The drag goes on from where it is: only the slice under the pointer takes a value.
    const auto events = editor.drag (150, {350}, 50, 20);
    // The way from 153 to 350 crosses the slice at 2000, but with the starting slice gone there is
    // nothing to fill from, so that one keeps 0.0 and the last takes 0.5.
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].slice.record, editor.records.slices.back().get());
    EXPECT_EQ (editor.records.valuesOf (lane), (std::vector<double> {0.0, 0.5}));
    editor.release (350, 50);

    // A slice drag whose slice goes: the next steps find nothing dragging and report nothing.
    editor.records.selectionAreaStyle.enabled = false;
    editor.drag (200, {202});
    ASSERT_TRUE (editor.records.slices.front()->dragging);
    {
        const std::lock_guard<std::mutex> lock (editor.records.modelLock);
        editor.records.eraseSlice (editor.records.slices.front().get());
    }

    // The press at 200 lies before the remaining slice at pixel 300, in no slice's body, so no
    // modulation drag can begin there either.
    EXPECT_TRUE (editor.drag (200, {250, 260}).empty());
    EXPECT_TRUE (editor.release (260).empty());
    EXPECT_EQ (editor.sliceValues(), std::vector<uint32_t> {3000});
}
