#pragma once

#include "slice_editor_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/**
    The arithmetic of the slice editor, on plain values: where a sample position lies on screen
    and back, where a slice or a marker may go (spacing, peers, grid snapping), which line or
    body the pointer is over, what value a modulation lane takes from the pointer, the steps of
    the drag-to-zoom gesture and the grid's ticks and labels.

    None of it touches a component, a script object or a lock; the gesture handler and the
    model's record operations feed it the values they hold under the model's lock.

    The second half applies these rules to the editor's records (SliceEditor::Records): the
    sorted slice list with its lengths and cached pixel positions, the marker value rule with its
    bound slice, the ticks of the measures. Callers hold the records' modelLock around each call;
    the rules never take it. width is the model's width (its bounds), which the cached pixel
    positions are measured in.

    An editor with no finite scale (an audio length of 0, a width of 0 or less, a zoom window of
    no width) maps nothing: its positions are all 0 and its gestures are ignored, so nothing here
    ever divides by zero.
*/
namespace SliceEditorRules
{
//==============================================================================
/**
    The linear mapping of the zoom window [zoomStart x length, zoomEnd x length] samples onto
    the editor's width, k = width / (length x zoomEnd - length x zoomStart) pixels per sample.
*/
struct Mapping
{
    int width = 0;
    uint32_t length = 0;
    double zoomStart = 0.0;
    double zoomEnd = 1.0;

    /** Whether the window maps onto pixels at all: a width above 0, a length above 0 and a scale
        that is a finite number other than 0. Every gesture is ignored while this is false. */
    bool hasScale() const noexcept;

    /** Pixels per sample, or 0 without a scale. */
    double pixelsPerSample() const noexcept;

    /** The pixel x of sample position v: k x (v - length x zoomStart); 0 without a scale. */
    double pixelForSample (double v) const noexcept;

    /** The pixel width of n samples: k x n; 0 without a scale. */
    double pixelsForLength (double n) const noexcept;

    /** The sample position under pixel x, unlimited and with its fraction:
        (length x zoomEnd - length x zoomStart) / width x x + length x zoomStart. 0 without a
        scale. */
    double sampleAtPixel (double x) const noexcept;

    /** The sample position under pixel x as a stored value: the larger of sampleAtPixel and 0,
        its fraction dropped, at most 4294967295. */
    uint32_t storedSampleAtPixel (double x) const noexcept;
};

//==============================================================================
/** The distance between two stored positions as the spacing and nearest-tick tests take it:
    their difference read as a signed 32-bit number, without its sign. */
int64_t signedDistance (uint32_t a, uint32_t b) noexcept;

/** The position a slice may take, and whether the requested one was refused. */
struct SliceConstraint
{
    uint32_t value = 0;
    bool rejected = false;
};

/** What the slice value rule needs to know of its editor. */
struct SliceSettings
{
    uint32_t length = 0;
    uint32_t minSliceSpacing = 1;
    bool snapToGrid = false;
};

/**
    The slice value rule for a slice now at current that is asked to go to requested:

    - with snapping, the candidate is the tick nearest to the request among ticks (the grid's
      tick positions, measures in the grid's order, ticks in order) that are neither 0 nor at
      least the length, starting from 0: a tick replaces the candidate only when it is strictly
      nearer, so the first of equally near ticks wins and no tick nearer than 0 gives 0;
      without snapping the candidate is the request;
    - the first of sliceValues (all slice values in list order, the slice's own included) that
      differs from current and lies less than minSliceSpacing from the candidate refuses it: the
      slice keeps current and rejected is set;
    - the result is at most the length.
*/
SliceConstraint constrainSlice (uint32_t requested, uint32_t current, const std::vector<uint32_t>& sliceValues,
                                const std::vector<uint32_t>& ticks, const SliceSettings& settings);

/** Where a double click at sample position p (unlimited, with its fraction) adds a slice, or
    nothing:
    - nothing when p lies outside 0 up to (not including) the length, which a zoom window
      reaching past the audio allows (a slice there would lie off the audio);
    - nothing when a slice lies nearer than minSliceSpacing (|truncate (p - value)|);
    - with snapping, the slice value rule as for a slice at truncate (p); nothing when it refuses;
    - otherwise truncate (p). */
std::optional<uint32_t> sliceForDoubleClick (double p, const std::vector<uint32_t>& sliceValues,
                                             const std::vector<uint32_t>& ticks, const SliceSettings& settings);

/** The lengths of slices at sorted ascending values: each the next value minus its own, the last
    the audio length minus its own, in 32-bit unsigned arithmetic. */
std::vector<uint32_t> sliceLengths (const std::vector<uint32_t>& sortedValues, uint32_t length);

//==============================================================================
/** What the marker rule needs to know of a marker and its place in the editor. */
struct MarkerSettings
{
    uint32_t length = 0;

    /** The least distance to the neighbouring markers; the play edition has none and keeps 1. */
    uint32_t minMarkerSpacing = 1;

    /** The marker stays between its neighbours: it cannot pass its peers and some marker of the
        editor (the marker itself included) has its group. */
    bool keepsBetweenPeers = false;

    /** The values of the markers before and after it in the editor's marker order, when it has
        such neighbours (a marker that is not in its editor's markers has none). */
    std::optional<uint32_t> previous, next;

    bool snapToGrid = false;
};

/**
    The marker bounds and snapping for a marker now at current asked to go to requested.

    The bounds are 0 and the length; a marker kept between its peers has the next marker's value
    less minMarkerSpacing (less 1 when the next value is below the spacing) as its upper bound
    and the previous marker's value plus minMarkerSpacing (plus 1 for a spacing of 0) as its
    lower one, those sides then being closed.

    Without snapping the result is the smaller of the upper bound and the larger of the lower
    bound and the request (squeezed between peers closer than twice the spacing it takes the
    upper bound). With snapping it starts at current and takes each tick within the bounds
    (open at a closed side) that is strictly nearer to the request.

    The bounds are worked out in 64-bit and the result always lies in 0 to the length, so a
    neighbour at 0 or near 4294967295 cannot wrap a bound around.
*/
uint32_t constrainMarker (uint32_t requested, uint32_t current, const std::vector<uint32_t>& ticks,
                          const MarkerSettings& settings);

//==============================================================================
/** Half of a line's width as the hit zones take it: width / 2, rounded toward zero. */
int halfWidth (int styleWidth) noexcept;

/** Whether pointer x lies strictly inside the hit zone of a line drawn at pixelX with that
    width, shifted by xOffset: pixelX - w/2 + xOffset < x < pixelX + w/2 + xOffset. A width of 1
    (half width 0) is hit nowhere. */
bool hitsLine (double pixelX, int styleWidth, int xOffset, int x) noexcept;

/** Whether pointer x lies inside a slice's body: not on its line, strictly right of its pixel x
    and strictly left of its end, and the slice holds a value of a visible and active lane. */
bool hitsBody (double pixelX, double pixelWidth, int styleWidth, bool hasActiveLane, int x) noexcept;

/** Whether a slice spanning value to value + length lies (partly) in the zoom window. */
bool isSliceVisible (uint32_t value, uint32_t sliceLength, const Mapping& mapping) noexcept;

/** Whether a marker is drawn: with only a left overlay it shows from the window's start on, with
    only a right one up to the window's end, with both always, with neither inside the window. */
bool isMarkerVisible (uint32_t value, bool hasLeftOverlay, bool hasRightOverlay, const Mapping& mapping) noexcept;

//==============================================================================
/** A modulation lane as far as a pointer value is concerned. */
struct LaneSettings
{
    bool legacyCompatibility = false;
    double centreValue = 0.0;
    double resolution = 0.1;
};

/**
    The value a lane takes from pointer y in a slice area areaHeight pixels high: y limited to
    0 to the height, 1.0 at the top and 0.0 at the bottom (measured from the centre line, which
    gives 0.5, for a legacy lane), then rounded to the lane's resolution and limited to 0 to 1.

    A resolution that rounds to 1 makes the lane a switch (0 or 1; 0, 0.5 or 1 for a legacy
    lane); a resolution of 0 or one that is not a number leaves the value unrounded.

    Nothing for a slice area of no height, where no pointer position means a value, and nothing
    for a lane whose settings give no number (a centre value that is not a number).
*/
std::optional<double> modulationValueFromY (int y, int areaHeight, const LaneSettings& lane);

//==============================================================================
/** The state of the drag-to-zoom gesture between two steps. */
struct DragToZoomState
{
    int startX = 0, startY = 0;
    int lastDx = 0, lastDy = 0;
    double lastScrollStep = 0.0;
    double lastZoomStep = 1.0;
};

/** One step of the gesture: a scroll by horizontal delta amount, or a pinch by scale amount. */
struct DragToZoomStep
{
    bool isScroll = false;
    double amount = 0.0;
};

/**
    One step of the drag-to-zoom gesture at pointer (x, y), the offsets from the press being
    (dx, dy) and factor the zoom's drag-to-zoom factor. A drag that has gone mostly sideways
    since the gesture began scrolls by +factor (right) or -factor (left), one that has gone
    mostly up or down pinches by 1 - factor (down) or 1 + factor (up); a step that does not move
    along that axis repeats the last step. The play edition keeps no last steps: an unmoved step
    counts as leftwards or upwards. Updates the state's last offsets and steps.
*/
DragToZoomStep dragToZoomStep (DragToZoomState& state, int x, int y, int dx, int dy, double factor,
                               bool playEdition) noexcept;

//==============================================================================
/** The most ticks one measure is built with. */
constexpr uint64_t maxTicksPerMeasure = 1u << 18;

/** One tick of a measure: its sample position and its label. */
struct TickMark
{
    uint32_t position = 0;
    std::string label;
};

/**
    The ticks of the last measure of fractionsOfBar, the grid's measures from the first up to it
    in the grid's order, over audio of length samples and lengthInBeats beats (four beats a bar).

    A tick every round (samplesPerBar x fraction) samples (at least 1) from 0 up to and including
    the length. Its label has one number per level (measure), joined with ".": the first level
    counts from 1 (floor (t) + 1, t the position in that measure's steps); each later level
    counts within the level before it, ((floor (t + 0.1)) modulo ratio) + 1, ratio being the
    earlier fraction over this one rounded. So 96000 samples of 4 beats with measures of 1.0 and
    0.25 give ticks 1, 2 and 1.1, 1.2, 1.3, 1.4, 2.1.

    A measure that would have more than maxTicksPerMeasure ticks keeps every n-th, the least n
    that brings it within the bound.

    No ticks for a length or beat count of 0, for beats shorter than a sample (a bar of 0
    samples) and for a measure whose fraction is not a number above 0: such ticks would have no
    distance between them. A level that does not divide the level before it
    (a ratio that rounds below 1, left after a script changed a fraction) counts its own steps,
    floor (t + 0.1) + 1, and a level whose fraction is no number above 0 counts 1.
*/
std::vector<TickMark> buildTicks (uint32_t length, uint32_t lengthInBeats, const std::vector<double>& fractionsOfBar);

//==============================================================================
// The rules applied to the editor's records. Every function here expects the caller to hold
// records.modelLock.

/** The mapping of the records' audio length and zoom window onto the model's width. */
Mapping mappingOf (const SliceEditor::Records& records, int width) noexcept;

/** The positions of every tick of every measure, measures in the grid's order, ticks in order:
    the targets of grid snapping. */
std::vector<uint32_t> tickPositionsOf (const SliceEditor::Grid& grid);

/** Sorts the slices by ascending value (stable: equal values keep their order; list nodes keep
    their addresses), then sets every length, pixel width and pixel x. */
void sortSlices (SliceEditor::Records& records, int width);

/** Makes a slice at the value (0.0 for every lane there is), appends it and sorts the list.
    No spacing, range or permission applies: callers check what they must. */
SliceEditor::Slice& insertSlice (SliceEditor::Records& records, uint32_t value, int width);

/** Sorts the markers by ascending value and sets every marker's pixel x. */
void sortMarkers (SliceEditor::Records& records, int width);

/** After a change of the zoom window: the pixel x and width of every slice (from the lengths it
    has), the pixel x of every tick and of every marker. The caller repaints. */
void updatePixelPositions (SliceEditor::Records& records, int width);

/** Builds the ticks of one measure of the grid (see buildTicks; its levels are the measures from
    the first up to this one) with their pixel x. A measure that is not in the grid gets none. */
void rebuildTicks (SliceEditor::Records& records, SliceEditor::Measure& measure, int width);

/** Builds the ticks of every measure, in the grid's order. */
void rebuildTicks (SliceEditor::Records& records, int width);

/** After a change of the audio length in samples or in beats: the ticks are rebuilt, the slices
    re-sorted and measured, and every marker's pixel x set. */
void audioLengthChanged (SliceEditor::Records& records, int width);

/** The values of the slices in list order. */
std::vector<uint32_t> sliceValuesOf (const SliceEditor::Records& records);

/** Where a double click at pointer x adds a slice (sliceForDoubleClick over these records), or
    nothing. Permissions are the caller's. */
std::optional<uint32_t> sliceValueForDoubleClick (const SliceEditor::Records& records, int x, int width);

/** The slice value rule (constrainSlice) for a slice of these records. */
SliceConstraint constrainSliceValue (const SliceEditor::Records& records, const SliceEditor::Slice& slice,
                                     uint32_t requested);

/** Moves a slice: the value unchanged when raw, else through the slice value rule (a refused
    position keeps the slice where it was); then the list is re-sorted. Sends nothing: a caller
    that reports the move posts "sliceChanged" itself. */
void setSliceValue (SliceEditor::Records& records, SliceEditor::Slice& slice, uint32_t value, bool raw, int width);

/** The marker bounds and snapping (constrainMarker) for a marker of these records: its peers are
    its neighbours in the marker order while it cannot pass them; a marker that is not in the
    records' markers has none. In the play edition, which has no marker spacing, the peers keep
    one sample apart whatever minMarkerSpacing holds. */
uint32_t constrainMarkerValue (const SliceEditor::Records& records, const SliceEditor::Marker& marker,
                               uint32_t requested);

/**
    The marker value rule: the marker takes constrainMarkerValue (requested); a bound slice then
    follows it through the slice value rule. When the slice cannot take the marker's value, both
    go to the marker's value plus its valueOffsetOnConstraintViolation (wrapping at 2^32) when
    enforceValueOnConstraintViolation is set, else the marker returns to its old value and the
    slice to the slice value rule's answer for it. The slices and then the markers are re-sorted.
    Sends nothing: a caller that reports the move posts "markerChanged" itself.
*/
void setMarkerValue (SliceEditor::Records& records, SliceEditor::Marker& marker, uint32_t requested, int width);

/** Binds the marker to the slice (replacing a binding it had) and moves it to the slice's value
    through the marker value rule. The slice must be one of these records' slices.
    @returns the "markerChanged" to post once the lock is released. */
SliceEditor::EditEvent bindMarker (SliceEditor::Records& records, SliceEditor::Marker& marker,
                                   SliceEditor::Slice& slice, int width);
} // namespace SliceEditorRules
