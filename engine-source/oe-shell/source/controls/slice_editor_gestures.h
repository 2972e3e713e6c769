#pragma once

#include "slice_editor_records.h"
#include "slice_editor_rules.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace SliceEditor
{
//==============================================================================
/** The model's geometry as the component sees it at an event: the model's width (its bounds,
    which the cached pixel positions are measured in) and the height of the slice area (the
    model's height less the grid band while the grid is enabled). */
struct GestureGeometry
{
    int width = 0;
    int sliceAreaHeight = 0;
};

/** What an input event came to, for the component to act on once the handler has returned
    (and so released the lock). */
struct GestureOutcome
{
    /** The events to post to the script, in order. */
    std::vector<EditEvent> events;

    /** A drag-to-zoom step to report as a scroll (horizontal delta amount, vertical 0) or a
        pinch (scale amount), with the event's position and modifiers. */
    std::optional<SliceEditorRules::DragToZoomStep> zoomStep;

    /** The slice area should be repainted. */
    bool repaint = false;

    /** A key press was the editor's (it should not be passed on). */
    bool keyUsed = false;
};

//==============================================================================
/**
    Turns the pointer and key input of the slice area into edits of the editor's records: hover,
    click selection, slice and marker drags, modulation values drawn with the pointer, the area
    selection, drag-to-zoom, the double click that adds a slice and the Delete key.

    The component calls one method per input event on the message thread, with positions in the
    slice area's whole pixels and drag offsets from the press rounded to whole pixels. Each
    method takes records.modelLock for its edit and releases it before it returns, so the caller
    must not hold it. The returned events are posted afterwards; a slice added by a double click
    has no script object yet (the model makes it on the script thread before "sliceAdded"), and
    slices removed with Delete are retired into the records rather than freed, for the script
    thread to detach their objects.

    A press begins nothing: a drag grabs what lies under the pointer once it has moved more than
    one pixel from the press, and the release ends whatever the drag began. While the editor has
    no finite scale (no audio length, no width, a zoom window of no width) every event is
    ignored: nothing changes, nothing is sent.
*/
class Gestures
{
public:
    /** Works on the records of one editor, which must outlive the handler. playEdition selects
        the play edition's drag-to-zoom steps (no repeated last step). */
    Gestures (Records& records, bool playEdition);

    //==============================================================================
    /** The pointer moved over the slice area: every slice's hovered flag follows whether its
        line is under x, every marker's whether its line is. */
    GestureOutcome mouseMove (int x, const GestureGeometry& geometry);

    /** The pointer left the slice area: the markers lose their hover; slices keep theirs. */
    GestureOutcome mouseExit (const GestureGeometry& geometry);

    /** A drag event at (x, y), (dx, dy) from the press. Continues the gesture under way, or,
        with none and the pointer more than 1 pixel from the press, begins one: a marker that
        can be grabbed, else a slice line (with canChangeSlices) or the body of a slice with a
        visible and active lane (a modulation drag), else an area selection (when its style is
        enabled), else drag-to-zoom (when enabled). Slice and marker drags post their change at
        every step; the step that grabs does not move. */
    GestureOutcome mouseDrag (int x, int y, int dx, int dy, const GestureGeometry& geometry);

    /** The release at (x, y): ends the gesture under way (a last value for a drag), or, when
        the press began none, selects exactly the slices whose line is under x. An editor that
        has lost its scale during the gesture ends it without moving, selecting or sending
        anything. */
    GestureOutcome mouseUp (int x, int y, const GestureGeometry& geometry);

    /** A double click at x (after its second press and release): adds a slice there when the
        editor lets the user add slices, x lies over the audio, no slice is nearer than the
        least spacing and, with snapping, the grid has a place for it. Posts "sliceAdded". */
    GestureOutcome doubleClick (int x, const GestureGeometry& geometry);

    /** A key press. Delete or Backspace without Shift, Ctrl and Alt is the editor's: when the
        editor lets the user remove slices, the selected slices that no marker is bound to are
        removed and "slicesRemoved" is posted with their values (an empty list when none was).
        Any other key is not used. */
    GestureOutcome keyPressed (const juce::KeyPress& key, const GestureGeometry& geometry);

private:
    Records& records;
    const bool playEdition;

    /** The edits, with the lock held by the public methods. */
    void updateHover (int x);
    void updateAreaSelection (int x);
    void setModulationFromY (Slice& slice, int y, const GestureGeometry& geometry, GestureOutcome& outcome);
    void dragStep (int x, int y, int dx, int dy, const GestureGeometry& geometry, GestureOutcome& outcome);
    void release (int x, int y, const GestureGeometry& geometry, GestureOutcome& outcome);
    void removeSelectedSlices (const GestureGeometry& geometry, GestureOutcome& outcome);
    /** Back to idle: nothing dragged, no modulation drag, area selection or drag-to-zoom. */
    void endGesture() noexcept;

    const Style& currentStyle (const Slice& slice) const noexcept;
    bool hitTestHandle (const Slice& slice, int x) const noexcept;
    bool hitTestBody (const Slice& slice, int x) const noexcept;
    bool hitTest (const Marker& marker, int x) const noexcept;
    bool canGrab (const Marker& marker, int x) const noexcept;
    Slice* firstBodyHit (int x) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Gestures)
};

/** The style a marker's line is drawn and hit-tested with: selected while dragged, hover while
    hovered, else normal. */
const Style& currentStyleOf (const Marker& marker) noexcept;

/** The style a slice's line is drawn and hit-tested with: the editor's selected style while the
    slice is selected or dragged, hover while hovered, else normal. */
const Style& currentStyleOf (const Slice& slice, const StyleSet& sliceStyles) noexcept;
} // namespace SliceEditor
