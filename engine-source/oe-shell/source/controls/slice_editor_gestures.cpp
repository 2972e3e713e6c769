/*
 * Turns mouse and key input into changes of the shared Records and reports them in a
 * GestureOutcome: the edit events, the zoom step, and whether to repaint or the key was used. The
 * input handlers take records.modelLock and edit no slice or marker value while the mapping has no
 * scale. Their helpers run with that lock already held and must not take it again, since a
 * std::mutex is not recursive. The first large enough drag step picks one gesture and stores it as
 * flags in the records; later steps carry it on, and the release clears it. Hover flags left by
 * the last mouse move help to decide what a drag grabs.
 */
#include "slice_editor_gestures.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace SliceEditor
{
using namespace SliceEditorRules;

// Dragging wins over hovering, so a marker keeps its selected style while the pointer runs ahead
// of it. Hit tests use the width and offset of this same style, so a marker's state also changes
// where it can be hit.
const Style& currentStyleOf (const Marker& marker) noexcept
{
    if (marker.dragging)
        return marker.styles.selected;

    return marker.hovered ? marker.styles.hover : marker.styles.normal;
}

const Style& currentStyleOf (const Slice& slice, const StyleSet& sliceStyles) noexcept
{
    if (slice.selected || slice.dragging)
        return sliceStyles.selected;

    return slice.hovered ? sliceStyles.hover : sliceStyles.normal;
}

//==============================================================================
Gestures::Gestures (Records& r, bool isPlayEdition) : records (r), playEdition (isPlayEdition) {}

GestureOutcome Gestures::mouseMove (int x, const GestureGeometry& geometry)
{
    GestureOutcome outcome;
    const std::lock_guard<std::mutex> lock (records.modelLock);

    // Without a scale the hover flags stay as they were and no repaint is asked for.
    if (!mappingOf (records, geometry.width).hasScale())
        return outcome;

    updateHover (x);
    outcome.repaint = true;
    return outcome;
}

GestureOutcome Gestures::mouseExit (const GestureGeometry& geometry)
{
    GestureOutcome outcome;
    const std::lock_guard<std::mutex> lock (records.modelLock);

    if (!mappingOf (records, geometry.width).hasScale())
        return outcome;

    for (auto& marker : records.markers)
        marker->hovered = false;

    outcome.repaint = true;
    return outcome;
}

GestureOutcome Gestures::mouseDrag (int x, int y, int dx, int dy, const GestureGeometry& geometry)
{
    GestureOutcome outcome;
    const std::lock_guard<std::mutex> lock (records.modelLock);

    if (!mappingOf (records, geometry.width).hasScale())
        return outcome;

    dragStep (x, y, dx, dy, geometry, outcome);
    outcome.repaint = true;
    return outcome;
}

GestureOutcome Gestures::mouseUp (int x, int y, const GestureGeometry& geometry)
{
    GestureOutcome outcome;
    const std::lock_guard<std::mutex> lock (records.modelLock);

    if (!mappingOf (records, geometry.width).hasScale())
    {
        // The scale went during the gesture (the width was set to 0): it still ends here, or
        // the next press would carry on with it and move what it held to wherever that is.
        endGesture();
        return outcome;
    }

    release (x, y, geometry, outcome);
    outcome.repaint = true;
    return outcome;
}

GestureOutcome Gestures::doubleClick (int x, const GestureGeometry& geometry)
{
    GestureOutcome outcome;
    const std::lock_guard<std::mutex> lock (records.modelLock);
    if (!mappingOf (records, geometry.width).hasScale())
        return outcome;

    outcome.repaint = true;

    // The repaint is asked for even when adding is not allowed; only the insertion depends on the
    // permission and on a value being found for x.
    if (!records.canAddSlices)
        return outcome;

    if (const auto value = sliceValueForDoubleClick (records, x, geometry.width))
        outcome.events.push_back (EditEvent::sliceAdded (insertSlice (records, *value, geometry.width)));

    return outcome;
}

// Handles delete and backspace without shift, ctrl or alt; any other key leaves keyUsed unset. An
// accepted key counts as used even when removal is not allowed or there is no scale, so the answer
// does not depend on the model's state.
GestureOutcome Gestures::keyPressed (const juce::KeyPress& key, const GestureGeometry& geometry)
{
    GestureOutcome outcome;
    const auto modifiers = key.getModifiers();

    if ((key.getKeyCode() != juce::KeyPress::deleteKey && key.getKeyCode() != juce::KeyPress::backspaceKey) ||
        modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return outcome;

    outcome.keyUsed = true;
    outcome.repaint = true;

    const std::lock_guard<std::mutex> lock (records.modelLock);

    if (mappingOf (records, geometry.width).hasScale() && records.canRemoveSlices)
        removeSelectedSlices (geometry, outcome);

    return outcome;
}

//==============================================================================
const Style& Gestures::currentStyle (const Slice& slice) const noexcept
{
    return currentStyleOf (slice, records.sliceStyles);
}

bool Gestures::hitTestHandle (const Slice& slice, int x) const noexcept
{
    return hitsLine (slice.pixelX, currentStyle (slice).width, 0, x);
}

// The rule also needs to know whether the slice has a value entry for at least one lane that is
// both visible and active. Those are the lanes setModulationFromY would write.
bool Gestures::hitTestBody (const Slice& slice, int x) const noexcept
{
    const auto hasActiveLane = std::any_of (slice.modulationValues.begin(), slice.modulationValues.end(),
                                            [] (const auto& entry)
                                            { return entry.first->visible && entry.first->active; });

    return hitsBody (slice.pixelX, slice.pixelWidth, currentStyle (slice).width, hasActiveLane, x);
}

bool Gestures::hitTest (const Marker& marker, int x) const noexcept
{
    const auto& style = currentStyleOf (marker);
    return hitsLine (marker.pixelX, style.width, style.xOffset, x);
}

// A drag starts only after the pointer has moved by more than a pixel, so it may already have left
// a thin line. The hovered flag from the last mouse move still lets the marker be grabbed then. A
// marker bound to a slice can also be taken by that slice's handle, but only while slices may be
// changed.
bool Gestures::canGrab (const Marker& marker, int x) const noexcept
{
    if (hitTest (marker, x) || marker.hovered)
        return true;

    return marker.boundToSlice && marker.boundSlice != nullptr && records.canChangeSlices &&
           (hitTestHandle (*marker.boundSlice, x) || marker.boundSlice->hovered);
}

// Where bodies overlap, the slice that comes first in records.slices wins.
Slice* Gestures::firstBodyHit (int x) const noexcept
{
    for (const auto& slice : records.slices)
        if (hitTestBody (*slice, x))
            return slice.get();

    return nullptr;
}

//==============================================================================
void Gestures::updateHover (int x)
{
    for (auto& slice : records.slices)
        slice->hovered = hitTestHandle (*slice, x);

    for (auto& marker : records.markers)
        marker->hovered = hitTest (*marker, x);
}

// Recomputed from the start position on each call, so slices are deselected again when the area
// shrinks. Either direction works: from a start at 100 to x = 40, slices with pixelX from 40 to
// 100 are selected, both ends included.
void Gestures::updateAreaSelection (int x)
{
    const auto from = std::min (records.areaStartX, x);
    const auto to = std::max (records.areaStartX, x);

    for (auto& slice : records.slices)
        slice->selected = (slice->pixelX >= from && slice->pixelX <= to) || hitTestHandle (*slice, x);
}

// Writes one height to each visible, active lane for which the slice already has an entry, with
// one event per value written. Missing entries are not created, and a lane for which y gives no
// value keeps its old one.
void Gestures::setModulationFromY (Slice& slice, int y, const GestureGeometry& geometry, GestureOutcome& outcome)
{
    for (const auto& lane : records.modulations)
    {
        const auto entry = slice.modulationValues.find (lane.get());

        if (entry == slice.modulationValues.end() || !lane->visible || !lane->active)
            continue;

        const LaneSettings settings {lane->legacyCompatibility, lane->centreValue.value, lane->resolution};

        if (const auto value = modulationValueFromY (y, geometry.sliceAreaHeight, settings))
        {
            entry->second = *value;
            outcome.events.push_back (EditEvent::modulationChanged (*lane, slice, *value));
        }
    }
}

// Carries on the running gesture, or starts one if there is none. The branches for running
// gestures come first and return, so what lies under the pointer later cannot switch the gesture.
void Gestures::dragStep (int x, int y, int dx, int dy, const GestureGeometry& geometry, GestureOutcome& outcome)
{
    const auto mapping = mappingOf (records, geometry.width);
    records.lastDragX = x;
    records.lastDragY = y;

    if (records.modulationDragActive)
    {
        auto* found = firstBodyHit (x);

        // Off all bodies the last slice is kept, so the next hit also fills the gap.
        if (found == nullptr)
            return;

        // Every slice between the last one given a value and this one, so that a fast drag
        // leaves no slice it crossed behind.
        auto first = records.slices.end(), last = records.slices.end();

        // Works in both directions, as first and last follow the list's order: with slices A, B,
        // C, D, going from D to B gives B, C and D the value. If the last slice is not in the
        // list, both iterators end on the found one and the loop below runs once. The found slice
        // comes from this list, so last is never end() there.
        for (auto it = records.slices.begin(); it != records.slices.end(); ++it)
        {
            if (it->get() == found || it->get() == records.lastModulationSlice)
            {
                if (first == records.slices.end())
                    first = it;

                last = it;
            }
        }

        for (auto it = first; it != std::next (last); ++it)
            setModulationFromY (**it, y, geometry, outcome);

        records.lastModulationSlice = found;
        return;
    }

    if (records.areaSelectionActive)
    {
        updateAreaSelection (x);
        return;
    }

    auto& zoom = records.zoom;

    if (zoom.gestureActive)
    {
        // The step works on a copy of the gesture's state; the four values that change from step
        // to step are written back for the next one.
        DragToZoomState state {zoom.gestureStartX, zoom.gestureStartY, zoom.gestureLastDx,
                               zoom.gestureLastDy, zoom.lastScrollStep, zoom.lastZoomStep};
        outcome.zoomStep = dragToZoomStep (state, x, y, dx, dy, zoom.dragToZoomFactor, playEdition);
        zoom.gestureLastDx = state.lastDx;
        zoom.gestureLastDy = state.lastDy;
        zoom.lastScrollStep = state.lastScrollStep;
        zoom.lastZoomStep = state.lastZoomStep;
        return;
    }

    for (auto& slice : records.slices)
    {
        if (slice->dragging)
        {
            setSliceValue (records, *slice, mapping.storedSampleAtPixel (x), false, geometry.width);
            outcome.events.push_back (EditEvent::sliceChanged (*slice));
            return;
        }
    }

    for (auto& marker : records.markers)
    {
        if (marker->dragging)
        {
            auto& moved = *marker; // the sort below may move the owning pointer
            setMarkerValue (records, moved, mapping.storedSampleAtPixel (x), geometry.width);
            outcome.events.push_back (EditEvent::markerChanged (moved));
            return;
        }
    }

    // With no gesture running, movement of at most one pixel on both axes starts nothing, so a
    // slightly shaky click still reaches the selection in release. For example, (1, -1) is ignored
    // and (2, 0) starts a gesture.
    if (std::abs (dx) <= 1 && std::abs (dy) <= 1)
        return;

    // Markers are tried before slices, so a marker lying on a slice's handle is the one taken.
    // Grabbing only sets the flag; the value moves from the next drag step or the release.
    for (auto& marker : records.markers)
    {
        if (canGrab (*marker, x))
        {
            marker->dragging = true;
            return;
        }
    }

    for (auto& slice : records.slices)
    {
        if (records.canChangeSlices && (hitTestHandle (*slice, x) || slice->hovered))
        {
            slice->dragging = true;
            return;
        }

        // Unlike a grabbed handle, a body gets its value in this same step. The slice is
        // remembered as the starting point for filling crossed slices.
        if (hitTestBody (*slice, x))
        {
            records.modulationDragActive = true;
            records.lastModulationSlice = slice.get();
            setModulationFromY (*slice, y, geometry, outcome);
            return;
        }
    }

    if (records.selectionAreaStyle.enabled)
    {
        records.areaSelectionActive = true;
        records.areaStartX = x;
        records.areaStartY = y;
        return;
    }

    // Reached only when nothing was grabbed and area selection is off. The last scroll and zoom
    // steps are not set here: they rely on endGesture having reset them after the previous zoom.
    if (zoom.dragToZoomEnabled)
    {
        zoom.gestureActive = true;
        zoom.gestureStartX = x;
        zoom.gestureStartY = y;
        zoom.gestureLastDx = dx;
        zoom.gestureLastDy = dy;
    }
}

void Gestures::endGesture() noexcept
{
    for (auto& slice : records.slices)
        slice->dragging = false;

    for (auto& marker : records.markers)
        marker->dragging = false;

    records.modulationDragActive = false;
    records.lastModulationSlice = nullptr;
    records.areaSelectionActive = false;

    auto& zoom = records.zoom;
    zoom.gestureActive = false;
    zoom.gestureStartX = zoom.gestureStartY = 0;
    zoom.gestureLastDx = zoom.gestureLastDy = 0;
    zoom.lastScrollStep = 0.0;
    zoom.lastZoomStep = 1.0;
}

// Applies the final position and ends the gesture. At most one gesture runs at a time, so the
// first matching branch is the whole work.
void Gestures::release (int x, int y, const GestureGeometry& geometry, GestureOutcome& outcome)
{
    const auto mapping = mappingOf (records, geometry.width);

    if (records.modulationDragActive)
    {
        if (auto* slice = firstBodyHit (x))
            setModulationFromY (*slice, y, geometry, outcome);

        records.modulationDragActive = false;
        records.lastModulationSlice = nullptr;
        return;
    }

    for (auto& slice : records.slices)
    {
        if (slice->dragging)
        {
            slice->dragging = false;
            setSliceValue (records, *slice, mapping.storedSampleAtPixel (x), false, geometry.width);
            outcome.events.push_back (EditEvent::sliceChanged (*slice));
            return;
        }
    }

    for (auto& marker : records.markers)
    {
        if (marker->dragging)
        {
            auto& moved = *marker;
            moved.dragging = false;
            setMarkerValue (records, moved, mapping.storedSampleAtPixel (x), geometry.width);
            outcome.events.push_back (EditEvent::markerChanged (moved));
            return;
        }
    }

    if (records.areaSelectionActive)
    {
        records.areaSelectionActive = false;
        updateAreaSelection (x);
        return;
    }

    auto& zoom = records.zoom;

    if (zoom.gestureActive)
    {
        endGesture();
        return;
    }

    // No gesture ran, so this was a plain click: it selects the slices at x and deselects all
    // others.
    for (auto& slice : records.slices)
        slice->selected = slice->pixelX == (double) x || hitTestHandle (*slice, x);
}

// Selected slices to which a marker is bound stay. The event carries the removed values, not
// pointers, and is added even when no slice qualified, with an empty list.
void Gestures::removeSelectedSlices (const GestureGeometry& geometry, GestureOutcome& outcome)
{
    std::vector<const Slice*> removed;
    std::vector<uint32_t> values;

    for (const auto& slice : records.slices)
    {
        const auto bound = std::any_of (records.markers.begin(), records.markers.end(),
                                        [&] (const auto& marker) { return marker->isBoundTo (slice.get()); });

        if (slice->selected && !bound)
        {
            removed.push_back (slice.get());
            values.push_back (slice->value);
        }
    }

    // Retiring waits until the search is done, so records.slices is not being iterated meanwhile.
    for (const auto* slice : removed)
        records.retireSlice (slice);

    sortSlices (records, geometry.width);
    outcome.events.push_back (EditEvent::slicesRemoved (std::move (values)));
}
} // namespace SliceEditor
