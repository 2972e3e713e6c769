#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/**
    The plain data of the slice editor: the slices, markers, modulation lanes and grid measures
    that the editor owns, the looks of its lines and bands, and the store that holds them all
    behind one lock. Nothing here knows of V8 or of JUCE components, so the editing rules, the
    painting and the script objects all build on the same records and the rules can be checked
    without a script host or a window.

    Positions are unsigned 32-bit sample indices into the editor's audio. Pixel positions cached
    in the records are those of the model's width (its bounds), not of the component's current
    size. Colours are kept as the texts the script or the YAML gave; images as asset names.

    Ownership: the store owns every record through unique pointers; script objects and events
    only refer to records. A record is told apart from a later one at the same address by its
    serial number, which the store hands out when the record is made (Records::makeSlice and the
    other make functions); events carry it so that a task that runs after the record has gone
    finds nothing instead of a newcomer.
*/
namespace SliceEditor
{
struct Modulation;

//==============================================================================
/** One visual state of a slice or marker line. */
struct Style
{
    /** Top of the line, in pixels from the top of the control. */
    int y = 0;
    /** Width of the line, centred on the value's pixel x; also its hit width (half of it, rounded
        toward zero, either side of the line). */
    int width = 1;
    int height = 100;
    /** Horizontal shift of the drawing; markers use it, slice lines do not. */
    int xOffset = 0;
    std::string colour;
    /** An image asset drawn for the line when not empty. */
    std::string image;
};

/** The three states of a line: selected (or dragged), hovered, otherwise normal. */
struct StyleSet
{
    Style normal, hover, selected;

    /** The defaults of slice lines and markers: grey, darkgrey and black. */
    StyleSet();
};

/** A border of the selection area or of a modulation's tooltip. */
struct Border
{
    int width = 0;
    int radius = 0;
    std::string colour;
};

/** A font of grid labels and tooltips. */
struct Font
{
    std::string name = "Arial";
    double size = 12.0;
    std::string colour = "white";
    double kerning = 0.0;
};

/** The look of the area the user selects by dragging over empty space. */
struct SelectionAreaStyle
{
    Border border { 0, 0, "red" };
    std::string backgroundColour = "66FF0000";
    /** While false a drag over empty space selects nothing (it may drive drag-to-zoom). */
    bool enabled = true;
};

//==============================================================================
/** A slice point. The store keeps its slices in ascending order of value. */
struct Slice
{
    uint64_t serial = 0;
    uint32_t value = 0;
    /** Samples to the next slice, or to the audio's end for the last one; kept by the sort. */
    uint32_t length = 0;
    /** This slice's value in each modulation lane. A lane added after the slice has no entry
        (the lane's default applies); the store erases a lane's entries when the lane goes, so a
        key always names a live modulation of the same store. */
    std::map<const Modulation*, double> modulationValues;
    double pixelX = 0.0, pixelWidth = 0.0;
    bool hovered = false, selected = false, dragging = false;
};

/** A draggable marker line, optionally bound to a slice that then follows it. */
struct Marker
{
    uint64_t serial = 0;
    uint32_t value = 0;
    double pixelX = 0.0;
    bool hovered = false, dragging = false;
    bool snapToGrid = false;
    /** Kept for the script; the editor does not act on it. */
    bool snapToSlices = false;
    /** Kept for the script; the editor does not act on it. */
    bool fireChangeEventOnlyOnMouseUp = false;
    bool boundToSlice = false;
    /** Markers of a group keep between their neighbours unless canPassPeers is set. */
    std::string group = "default";
    bool canPassPeers = false;
    /** The line of a slice at the marker's value is not drawn. */
    bool hideCoveredSlice = true;
    /** Colours laid over the strip left and right of the marker; empty means none. */
    std::string overlayColourLeft, overlayColourRight;
    StyleSet styles;
    /** The slice this marker is bound to: a slice of the same store, or null. Every removal of a
        slice clears it (Records::forgetSlice), so it never points at a freed slice. */
    Slice* boundSlice = nullptr;
    bool enforceValueOnConstraintViolation = false;
    /** Added, wrapping at 2^32, to the marker's value when its bound slice cannot follow. */
    uint32_t valueOffsetOnConstraintViolation = 0;

    /** True while bound to the given slice. */
    bool isBoundTo (const Slice* slice) const noexcept { return boundToSlice && boundSlice != nullptr && boundSlice == slice; }
};

/** A modulation lane's centre value: what a slice without a value of its own reads. */
struct ModulationCentreValue
{
    double value = 0.0;
    bool visible = false, draggable = false;
    int x = 0, width = 10, height = 10;
    std::string backgroundImage;
    std::string backgroundColour = "darkgrey";
};

/** The line drawn across a lane at the height of its centre value. */
struct ModulationCentreLine
{
    bool visible = true;
    int x = 0, width = 600, height = 1;
    std::string backgroundColour = "77FF0000";
    std::string backgroundImage;
};

/** The box shown while the user drags modulation values. */
struct ModulationTooltip
{
    bool enabled = false;
    int width = 50, height = 20;
    std::string text;
    std::string backgroundImage;
    std::string backgroundColour = "darkgrey";
    Border border { 0, 0, "black" };
    Font font;
};

/** A lane of one value per slice. The values live in the slices (Slice::modulationValues). */
struct Modulation
{
    uint64_t serial = 0;
    std::string colour = "55FF0000";
    /** Step to which values entered with the pointer are rounded. */
    double resolution = 0.1;
    bool visible = false;
    /** Only a visible and active lane takes values from the pointer. */
    bool active = false;
    /** A slice without a value reads 0.5 instead of the centre value. */
    bool legacyCompatibility = false;
    ModulationCentreValue centreValue;
    ModulationCentreLine centreLine;
    ModulationTooltip tooltip;

    /** What a slice without a value of its own reads: 0.5 with legacy compatibility, else the
        centre value. */
    double defaultValue() const noexcept { return legacyCompatibility ? 0.5 : centreValue.value; }

    /** This lane's value in the slice: its own entry, else defaultValue(). */
    double valueIn (const Slice& slice) const;
};

/** One tick of a measure. */
struct Tick
{
    uint32_t position = 0;
    double pixelX = 0.0;
    std::string label;
};

/** One row of grid ticks, every fractionOfBar bars (a bar is four beats). */
struct Measure
{
    uint64_t serial = 0;
    /** Kept for the script; every measure's ticks are drawn while the grid is enabled. */
    bool enabled = false;
    bool showLabels = true;
    int tickWidth = 1, tickHeight = 10;
    std::string tickColour = "white";
    std::string tickImage;
    double fractionOfBar = 1.0;
    Font font;
    /** Built by the tick rule, in ascending position. */
    std::vector<Tick> ticks;
};

/** The ruler band and its measures. */
struct Grid
{
    /** True: the band lies at the top of the control; false: at the bottom. */
    bool atTop = false;
    int height = 10;
    /** While enabled the band is drawn and takes its height from the slice area. */
    bool enabled = false;
    int minTickSpacing = 24;
    int minLabelSpacing = 48;
    std::string backgroundColour = "darkgrey";
    std::string backgroundImage;
    /** Sorted by descending fractionOfBar when a measure is added. */
    std::vector<std::unique_ptr<Measure>> measures;
};

/** The visible window of the audio, as fractions of its length, and the drag-to-zoom gesture. */
struct Zoom
{
    /** Script writes keep start below end; YAML may store any pair. */
    double start = 0.0, end = 1.0;
    /** Dragging over empty space reports scrolls and pinches (while the selection area is off). */
    bool dragToZoomEnabled = false;
    /** Step of the gesture, 0 to 1. */
    double dragToZoomFactor = 0.05;

    bool gestureActive = false;
    int gestureStartX = 0, gestureStartY = 0;
    int gestureLastDx = 0, gestureLastDy = 0;
    double lastScrollStep = 0.0, lastZoomStep = 1.0;
};

//==============================================================================
/** A reference to a record that survives the record: the address to look the record's script
    object up by, and the serial that tells whether that object still belongs to this record. */
template <typename Record>
struct RecordRef
{
    const Record* record = nullptr;
    uint64_t serial = 0;

    static RecordRef of (const Record& r) noexcept { return { &r, r.serial }; }
    bool isNull() const noexcept { return record == nullptr; }
};

/** The kinds of edits the user makes that the script hears of. */
enum class EditEventKind
{
    /** A slice the user added (double click): its script object is made first, then the
        "sliceAdded" callback gets it. */
    sliceAdded,
    /** A slice was dragged (every step and the release): "sliceChanged". */
    sliceChanged,
    /** A marker was dragged, or bound to a slice: "markerChanged". */
    markerChanged,
    /** The Delete key removed slices: "slicesRemoved" with their values, in ascending order;
        sent also when none was removed. */
    slicesRemoved,
    /** A slice's lane value was set with the pointer: "modulationChanged" with the lane, the
        slice and the new value. */
    modulationChanged
};

/** One event for the script, made under the lock and posted after it is released. An event
    whose records have gone by the time it runs on the script thread is dropped, except
    slicesRemoved, which carries numbers only. */
struct EditEvent
{
    EditEventKind kind = EditEventKind::sliceChanged;
    RecordRef<Slice> slice;
    RecordRef<Marker> marker;
    RecordRef<Modulation> modulation;
    /** The new value of a modulationChanged. */
    double value = 0.0;
    /** The values of a slicesRemoved. */
    std::vector<uint32_t> removedValues;

    static EditEvent sliceAdded (const Slice& s);
    static EditEvent sliceChanged (const Slice& s);
    static EditEvent markerChanged (const Marker& m);
    static EditEvent slicesRemoved (std::vector<uint32_t> values);
    static EditEvent modulationChanged (const Modulation& lane, const Slice& s, double newValue);
};

//==============================================================================
/**
    Everything the editor holds of its own, behind `modelLock`.

    Threads: the script thread changes the records through the script objects, the message
    thread through the gestures, and painting reads them there. Each holds `modelLock` for the
    whole change or paint; it is not recursive, so the rules that operate on the records never
    take it themselves: their callers do. Nothing waits for another thread while holding it, and
    events are posted only after it is released.
*/
struct Records
{
    Records() = default;

    /** Guards every field below. */
    mutable std::mutex modelLock;

    /** In ascending order of value (a stable sort: equal values keep their order). List nodes
        keep their addresses across sorts and insertions. */
    std::list<std::unique_ptr<Slice>> slices;
    uint32_t audioLengthInSamples = 0;
    uint32_t audioLengthInBeats = 1;
    bool canChangeSlices = true, canAddSlices = true, canRemoveSlices = true;
    bool snapSlicesToGrid = false;
    Zoom zoom;
    Grid grid;
    StyleSet sliceStyles;
    SelectionAreaStyle selectionAreaStyle;
    /** In ascending order of value after every change made by the rules. */
    std::vector<std::unique_ptr<Marker>> markers;
    /** In order of addition. */
    std::vector<std::unique_ptr<Modulation>> modulations;

    /** Least distance in samples between neighbouring slices (added or moved by the user, or
        moved by a rule) and between neighbouring markers. */
    uint32_t minSliceSpacing = 1, minMarkerSpacing = 1;

    //==============================================================================
    // Gesture state (message thread, under the lock)
    int lastDragX = 0, lastDragY = 0;
    bool modulationDragActive = false;
    /** The slice last given a value by the current modulation drag, or null; cleared when that
        slice goes. */
    Slice* lastModulationSlice = nullptr;
    bool areaSelectionActive = false;
    int areaStartX = 0, areaStartY = 0;

    /** Slices the user removed on the message thread. Their script objects may still be held by
        the script, so they are kept here, out of the list, until a task on the script thread has
        detached those objects and frees them (the model does: see takeRetiredSlices). */
    std::vector<std::unique_ptr<Slice>> retiredSlices;

    //==============================================================================
    /** Makes a slice at the value, with its serial and 0.0 for every lane that exists; the
        caller inserts it into the list. */
    std::unique_ptr<Slice> makeSlice (uint32_t value);
    /** Makes a marker, lane or measure with the defaults and its serial. */
    std::unique_ptr<Marker> makeMarker();
    std::unique_ptr<Modulation> makeModulation();
    std::unique_ptr<Measure> makeMeasure();

    /** Whether the record is one of this store's live elements (in its lists; retired slices
        are not). Elements of another editor, or removed ones, are not. */
    bool contains (const Slice* slice) const noexcept;
    bool contains (const Marker* marker) const noexcept;
    bool contains (const Modulation* lane) const noexcept;
    bool contains (const Measure* measure) const noexcept;

    /** Clears every reference to the slice that other records hold: the markers bound to it are
        unbound, and the modulation drag forgets it. Call before the slice leaves the list. */
    void forgetSlice (const Slice* slice) noexcept;

    /** Takes the slice out of the list and frees it (after forgetSlice). @returns false when the
        slice is not in the list. Script thread: its object must already be detached. */
    bool eraseSlice (const Slice* slice);

    /** Takes the slice out of the list into retiredSlices (after forgetSlice), for removals made
        where script objects cannot be detached at once. @returns false when not in the list. */
    bool retireSlice (const Slice* slice);

    /** Hands the retired slices over to be freed, emptying the list. */
    std::vector<std::unique_ptr<Slice>> takeRetiredSlices();

    /** Takes the lane out and frees it, erasing every slice's value for it first. @returns false
        when the lane is not in this store. */
    bool eraseModulation (const Modulation* lane);
    /** Takes the marker or measure out (the others keep their order) and frees it. */
    bool eraseMarker (const Marker* marker);
    bool eraseMeasure (const Measure* measure);

    /** The lane's value in each slice, in list order (Modulation::valueIn). */
    std::vector<double> valuesOf (const Modulation& lane) const;

private:
    uint64_t lastSerial = 0;

    Records (const Records&) = delete;
    Records& operator= (const Records&) = delete;
};

} // namespace SliceEditor
