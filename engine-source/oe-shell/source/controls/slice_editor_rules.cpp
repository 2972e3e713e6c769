/*
 * Works out where slices, markers, ticks and pointer positions may lie. The first part takes plain
 * numbers and returns results; the second gathers those numbers from a Records, calls the first
 * part and writes the outcome back. A changed value passes through a constraint and then a sort,
 * which also refreshes slice lengths and cached pixel positions. Snapping reads the ticks stored
 * in the grid, so these must be rebuilt after a change of audio length, beats or fractions before
 * values are constrained again. The functions on Records take no lock and rely on the caller
 * holding modelLock.
 */
#include "slice_editor_rules.h"

#include <engine/edition.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace SliceEditorRules
{
namespace
{
constexpr auto maxStored = (double) std::numeric_limits<uint32_t>::max();

/** Drops the fraction of a finite double and keeps it inside 0 to 4294967295. */
uint32_t toStored (double v) noexcept
{
    // Written as a negated comparison so that NaN also becomes 0; converting NaN or an
    // out-of-range double to an integer is undefined.
    if (!(v > 0.0))
        return 0;

    return v >= maxStored ? std::numeric_limits<uint32_t>::max() : (uint32_t) v;
}

/** Of the ticks that pass the test, the first that lies strictly nearer to requested than start
    (and than every earlier one). */
template <typename Test>
uint32_t nearestTick (uint32_t requested, uint32_t start, const std::vector<uint32_t>& ticks, Test&& accepts)
{
    // The start value is the one to beat and is returned when no tick passes. On a tie the earlier
    // tick stays: for 100 with start 0 and ticks 90 and 110, the result is 90.
    auto result = start;

    for (auto t : ticks)
        if (accepts (t) && signedDistance (requested, t) < signedDistance (requested, result))
            result = t;

    return result;
}
} // namespace

//==============================================================================
bool Mapping::hasScale() const noexcept
{
    if (width <= 0 || length == 0)
        return false;

    const auto samples = (double) length * zoomEnd - (double) length * zoomStart;

    if (samples == 0.0 || !std::isfinite (samples))
        return false;

    // The quotient is tested as well, since a tiny but non-zero window can make it infinite. A
    // zoom start above the end is accepted and gives a negative scale.
    const auto k = (double) width / samples;
    return std::isfinite (k) && k != 0.0;
}

double Mapping::pixelsPerSample() const noexcept
{
    if (!hasScale())
        return 0.0;

    return (double) width / ((double) length * zoomEnd - (double) length * zoomStart);
}

double Mapping::pixelForSample (double v) const noexcept
{
    if (!hasScale())
        return 0.0;

    // With width 600, length 48000 and zoom 0.25 to 0.75, the window spans 24000 samples at 0.025
    // pixels each, so sample 24000 lands at 0.025 * (24000 - 12000) = 300.
    return pixelsPerSample() * (v - (double) length * zoomStart);
}

double Mapping::pixelsForLength (double n) const noexcept
{
    // A length is a difference of two positions, so the window's start is not subtracted; without
    // a scale the result is 0.
    return pixelsPerSample() * n;
}

double Mapping::sampleAtPixel (double x) const noexcept
{
    if (!hasScale())
        return 0.0;

    const auto samples = (double) length * zoomEnd - (double) length * zoomStart;
    // The inverse of pixelForSample. It is not limited to the window or the audio, so an x left of
    // the control can give a negative sample; storedSampleAtPixel does the limiting.
    return samples / (double) width * x + (double) length * zoomStart;
}

uint32_t Mapping::storedSampleAtPixel (double x) const noexcept
{
    return toStored (sampleAtPixel (x));
}

//==============================================================================
int64_t signedDistance (uint32_t a, uint32_t b) noexcept
{
    // The subtraction wraps at 2^32 and is read as signed: 10 and 30 give -20, hence 20. Values
    // more than 2^31 apart are measured the short way round, so 0 and 4294967295 are 1 apart. The
    // 64-bit type lets the lowest 32-bit value be negated.
    const auto difference = (int64_t) (int32_t) (uint32_t) (a - b);
    return difference < 0 ? -difference : difference;
}

SliceConstraint constrainSlice (uint32_t requested, uint32_t current, const std::vector<uint32_t>& sliceValues,
                                const std::vector<uint32_t>& ticks, const SliceSettings& settings)
{
    SliceConstraint result;
    result.value = requested;

    // Sample 0 is the starting candidate, so a slice snaps to 0 when no inner tick is nearer. With
    // ticks at 0 and 4000, a request for 100 becomes 0. The tick at the audio's end is never
    // chosen.
    if (settings.snapToGrid)
        result.value = nearestTick (requested, 0, ticks, [&] (uint32_t t) { return t != 0 && t < settings.length; });

    for (auto value : sliceValues)
    {
        // The slice being moved is recognised by its current value and skipped. The others are
        // measured against the snapped value, not the requested one: with a spacing of 100 and a
        // slice at 1000, 1099 is rejected and 1100 is kept.
        if (value != current && signedDistance (value, result.value) < (int64_t) settings.minSliceSpacing)
        {
            result.rejected = true;
            result.value = current;
            break;
        }
    }

    // This applies to the fallback too, so a rejected slice whose current value lies past the
    // audio's end comes back at the end.
    result.value = std::min (result.value, settings.length);
    return result;
}

std::optional<uint32_t> sliceForDoubleClick (double p, const std::vector<uint32_t>& sliceValues,
                                             const std::vector<uint32_t>& ticks, const SliceSettings& settings)
{
    // The negated test also turns NaN away. Once both tests have passed, p fits a 32-bit position
    // and the cast below is well defined.
    if (!(p >= 0.0) || std::trunc (p) >= (double) settings.length)
        return std::nullopt;

    // Tests the unsnapped pointer position, so a click close to a slice is refused even where
    // snapping would have moved it away. The gap is truncated first: with a spacing of 100 and a
    // slice at 1000, 900.5 gives 99 and is refused, while 900.0 gives 100 and passes.
    for (auto value : sliceValues)
        if (std::abs (std::trunc (p - (double) value)) < (double) settings.minSliceSpacing)
            return std::nullopt;

    const auto at = (uint32_t) p;

    if (!settings.snapToGrid)
        return at;

    // No slice is being moved yet, so the clicked position fills in as the current value. A
    // rejection therefore means no slice at all, not a slice at the fallback value.
    const auto snapped = constrainSlice (at, at, sliceValues, ticks, settings);

    if (snapped.rejected)
        return std::nullopt;

    return snapped.value;
}

std::vector<uint32_t> sliceLengths (const std::vector<uint32_t>& sortedValues, uint32_t length)
{
    std::vector<uint32_t> lengths (sortedValues.size());
    auto end = length;

    // Walks backwards so that each slice ends where the one after it starts: values 0, 1000 and
    // 4000 in 10000 samples give 1000, 3000 and 6000. The values must be ascending and not above
    // the length, or the unsigned subtraction wraps.
    for (auto i = sortedValues.size(); i-- > 0;)
    {
        lengths[i] = (uint32_t) (end - sortedValues[i]);
        end = sortedValues[i];
    }

    return lengths;
}

//==============================================================================
uint32_t constrainMarker (uint32_t requested, uint32_t current, const std::vector<uint32_t>& ticks,
                          const MarkerSettings& settings)
{
    // The limits are signed and 64 bits wide so that subtracting from a small neighbour or adding
    // to a large one cannot wrap.
    int64_t lower = 0, upper = settings.length;
    auto lowerClosed = false, upperClosed = false;

    if (settings.keepsBetweenPeers)
    {
        const auto spacing = (int64_t) settings.minMarkerSpacing;

        if (settings.next.has_value())
        {
            const auto n = (int64_t) *settings.next;
            // When the next marker lies closer to 0 than the spacing, the limit is just one sample
            // before it: with a spacing of 100, a neighbour at 1000 gives 900 but one at 50 gives
            // 49.
            upper = n < spacing ? n - 1 : n - spacing;
            upperClosed = true;
        }

        if (settings.previous.has_value())
        {
            const auto p = (int64_t) *settings.previous;
            lower = spacing == 0 ? p + 1 : p + spacing;
            lowerClosed = true;
        }
    }

    int64_t result;

    if (!settings.snapToGrid)
    {
        // The upper limit is applied last and wins when the two cross, which std::clamp does not
        // allow. With neighbours at 1000 and 1100 and a spacing of 100, lower is 1100 and upper is
        // 1000, so the result is 1000.
        result = std::min (upper, std::max (lower, (int64_t) requested));
    }
    else
    {
        // Starts from the current value, so the marker stays where it is unless an allowed tick
        // lies strictly nearer to the request. Slices differ here: they fall back to 0.
        result = nearestTick (requested, current, ticks,
                              [&] (uint32_t t)
                              {
                                  // A limit set by a neighbour is itself excluded for ticks, while
                                  // the ends of the audio are included. With upper at 900 because
                                  // of a neighbour, a tick at 900 is refused although an unsnapped
                                  // marker may stop there.
                                  const auto above = lowerClosed ? t > lower : t >= lower;
                                  const auto below = upperClosed ? t < upper : t <= upper;
                                  return above && below;
                              });
    }

    // Catches limits outside the audio, such as the upper limit of -1 that a next marker at 0
    // produces.
    return (uint32_t) std::clamp (result, (int64_t) 0, (int64_t) settings.length);
}

//==============================================================================
int halfWidth (int styleWidth) noexcept
{
    return styleWidth / 2;
}

bool hitsLine (double pixelX, int styleWidth, int xOffset, int x) noexcept
{
    const auto half = (double) halfWidth (styleWidth);
    // Both ends are excluded: width 10 at pixel 100 is hit from 96 to 104. A width below 2 has a
    // half width of 0 and hits nothing.
    return (double) x > pixelX - half + xOffset && (double) x < pixelX + half + xOffset;
}

bool hitsBody (double pixelX, double pixelWidth, int styleWidth, bool hasActiveLane, int x) noexcept
{
    // The line takes precedence where it overlaps the body, so one x never counts as both.
    return !hitsLine (pixelX, styleWidth, 0, x) && (double) x > pixelX && (double) x < pixelX + pixelWidth &&
           hasActiveLane;
}

bool isSliceVisible (uint32_t value, uint32_t sliceLength, const Mapping& mapping) noexcept
{
    const auto length = (double) mapping.length;
    // A slice stays visible while any of its span touches the window, even when its line lies to
    // the left of it. The sum is taken in doubles so that it cannot wrap.
    return (double) value + (double) sliceLength >= length * mapping.zoomStart &&
           (double) value <= length * mapping.zoomEnd;
}

bool isMarkerVisible (uint32_t value, bool hasLeftOverlay, bool hasRightOverlay, const Mapping& mapping) noexcept
{
    const auto v = (double) value;
    const auto start = (double) mapping.length * mapping.zoomStart;
    const auto end = (double) mapping.length * mapping.zoomEnd;

    if (hasLeftOverlay && hasRightOverlay)
        return true;

    // The left overlay covers everything before the marker, so it still shows when the marker lies
    // past the window's end; it goes only when the marker is before the start. The right overlay
    // mirrors this.
    if (hasLeftOverlay)
        return v >= start;

    if (hasRightOverlay)
        return v <= end;

    return v >= start && v <= end;
}

//==============================================================================
std::optional<double> modulationValueFromY (int y, int areaHeight, const LaneSettings& lane)
{
    if (areaHeight <= 0)
        return std::nullopt;

    const auto a = (double) areaHeight;
    // A pointer above or below the lane counts as its top or bottom edge, so a drag that leaves
    // the area still reaches 1.0 or 0.0.
    const auto m = (double) std::clamp (y, 0, areaHeight);
    double v;

    if (!lane.legacyCompatibility)
    {
        v = 1.0 - m / a;
    }
    else
    {
        // The centre line always means 0.5, and the parts above and below it are scaled
        // separately. With centre 0.25 and height 100 the line is at 75: y 30 gives 1 - 0.5 * 30 /
        // 75 = 0.8, and y 90 gives 0.5 - 0.5 * 15 / 25 = 0.2.
        const auto yc = (1.0 - lane.centreValue) * a;

        if (!std::isfinite (yc))
            return std::nullopt;

        // As m is at most a, this test also guarantees that a - yc is above zero for the division.
        if (m > yc)
            v = 0.5 - 0.5 * (m - yc) / (a - yc);
        else if (yc > 0.0)
            v = 1.0 - 0.5 * m / yc;
        else
            v = 1.0; // the centre line lies at the top and so does the pointer
    }

    if (!std::isfinite (v))
        return std::nullopt;

    // Any resolution from 0.5 up to, but not including, 1.5 rounds to 1 and makes the lane a
    // switch: 0 or 1, or with legacy compatibility 0, 0.5 or 1. With a legacy centre of 0.25, 0.8
    // becomes 1.0 and 0.2 becomes 0.0.
    if (std::round (lane.resolution) == 1.0)
    {
        if (!lane.legacyCompatibility)
            v = v > 0.5 ? 1.0 : 0.0;
        else if (v > lane.centreValue)
            v = v > 0.75 ? 1.0 : 0.5;
        else
            v = v > 0.25 ? 0.5 : 0.0;
    }
    else if (lane.resolution != 0.0 && std::isfinite (lane.resolution))
    {
        // With a resolution of 0.1, 0.83 becomes 0.8. Rounding can overshoot, which the final
        // clamp catches: at 0.28, 1.0 rounds to four steps, or 1.12.
        v = std::round (v / lane.resolution) * lane.resolution;
    }

    return std::clamp (v, 0.0, 1.0);
}

//==============================================================================
DragToZoomStep dragToZoomStep (DragToZoomState& state, int x, int y, int dx, int dy, double factor,
                               bool playEdition) noexcept
{
    DragToZoomStep step;

    // The axis is chosen by the distance from the gesture's start, not by the latest movement;
    // equal distances count as zoom.
    if (std::abs (x - state.startX) > std::abs (y - state.startY))
    {
        step.isScroll = true;

        // The editions differ when the pointer has not moved along the axis: the play edition
        // treats that as a move left and returns -factor, the other repeats its last step. The
        // zoom branch does the same with 1 + factor.
        if (playEdition)
            step.amount = dx > state.lastDx ? factor : -factor;
        else if (dx == state.lastDx)
            step.amount = state.lastScrollStep;
        else
            step.amount = state.lastScrollStep = dx > state.lastDx ? factor : -factor;
    }
    else
    {
        if (playEdition)
            step.amount = dy > state.lastDy ? 1.0 - factor : 1.0 + factor;
        else if (dy == state.lastDy)
            step.amount = state.lastZoomStep;
        else
            step.amount = state.lastZoomStep = dy > state.lastDy ? 1.0 - factor : 1.0 + factor;
    }

    // Both axes are remembered whichever was used, so a gesture that changes axis compares with
    // the latest position and not an outdated one.
    state.lastDx = dx;
    state.lastDy = dy;
    return step;
}

//==============================================================================
namespace
{
/** floor of a non-negative count of steps, kept where a double still holds whole numbers. */
double wholeSteps (double t) noexcept
{
    // The cap lies just under 2^53 and also keeps the conversion to long long in decimal() in
    // range.
    return std::floor (std::min (t, 9.0e15));
}

std::string decimal (double wholeNumber)
{
    return std::to_string ((long long) wholeNumber);
}
} // namespace

std::vector<TickMark> buildTicks (uint32_t length, uint32_t lengthInBeats, const std::vector<double>& fractionsOfBar)
{
    std::vector<TickMark> ticks;

    if (length == 0 || lengthInBeats == 0 || fractionsOfBar.empty())
        return ticks;

    // In 64 bits: four beats of a long sample do not fit in 32.
    const auto samplesPerBar = (double) ((uint64_t) (length / lengthInBeats) * 4u);
    // The last fraction alone spaces the ticks; those before it only supply the leading parts of
    // each label.
    const auto fraction = fractionsOfBar.back();

    // samplesPerBar is 0 when there are fewer samples than beats, because the division above is an
    // integer one.
    if (samplesPerBar == 0.0 || !(fraction > 0.0) || !std::isfinite (fraction))
        return ticks;

    // At least one sample, because a step of 0 would keep the loop below from ever ending.
    auto step = (uint64_t) std::max (1.0, std::round (samplesPerBar * fraction));

    // A script can ask for a measure so fine that a long sample would get a tick for nearly every
    // sample, more than memory holds: such a measure keeps every n-th of its ticks, so those left
    // stay on its grid and keep their labels.
    if (const auto count = (uint64_t) length / step + 1; count > maxTicksPerMeasure)
        step *= (count + maxTicksPerMeasure - 1) / maxTicksPerMeasure;

    // The 64-bit counter can pass a length near 2^32 without wrapping. The end is included, so a
    // tick can lie exactly at the audio's length.
    for (uint64_t position = 0; position <= length; position += step)
    {
        TickMark tick;
        tick.position = (uint32_t) position;

        for (size_t level = 0; level < fractionsOfBar.size(); ++level)
        {
            const auto own = fractionsOfBar[level];
            const auto size = samplesPerBar * own;
            double number = 1.0;

            if (size > 0.0 && std::isfinite (size))
            {
                const auto t = (double) position / size;

                if (level == 0)
                {
                    number = wholeSteps (t) + 1.0;
                }
                else
                {
                    // How many of this level fit into the level before it, so that the count
                    // restarts there. With fractions 1 and 0.25 and 48000 samples per bar,
                    // position 60000 is 1.25 bars and 5 quarters: the label is 2, then 5 mod 4 + 1
                    // = 2, giving "2.2".
                    const auto ratio = std::round (fractionsOfBar[level - 1] / own);
                    // The 0.1 makes up for steps rounded to whole samples: a third of a
                    // 1000-sample bar is stepped as 333, where t is 0.999 and would otherwise
                    // still count as 0.
                    const auto counted = wholeSteps (t + 0.1);
                    number = (ratio >= 1.0 && std::isfinite (ratio)) ? std::fmod (counted, ratio) + 1.0
                                                                     : counted + 1.0;
                }
            }

            if (level > 0)
                tick.label += '.';

            tick.label += decimal (number);
        }

        ticks.push_back (std::move (tick));
    }

    return ticks;
}

//==============================================================================
using SliceEditor::Marker;
using SliceEditor::Measure;
using SliceEditor::Records;
using SliceEditor::Slice;

namespace
{
void placeSlices (Records& records, const Mapping& mapping)
{
    for (auto& slice : records.slices)
    {
        slice->pixelWidth = mapping.pixelsForLength ((double) slice->length);
        slice->pixelX = mapping.pixelForSample ((double) slice->value);
    }
}

void placeMarkers (Records& records, const Mapping& mapping)
{
    for (auto& marker : records.markers)
        marker->pixelX = mapping.pixelForSample ((double) marker->value);
}
} // namespace

Mapping mappingOf (const Records& records, int width) noexcept
{
    return {width, records.audioLengthInSamples, records.zoom.start, records.zoom.end};
}

std::vector<uint32_t> tickPositionsOf (const SliceEditor::Grid& grid)
{
    std::vector<uint32_t> positions;

    for (const auto& measure : grid.measures)
        for (const auto& tick : measure->ticks)
            positions.push_back (tick.position);

    return positions;
}

void sortSlices (Records& records, int width)
{
    if (records.slices.empty())
        return;

    records.slices.sort ([] (const auto& a, const auto& b) { return a->value < b->value; });

    // Each length is the gap to the following slice, so this must come after the sort; the pixel
    // widths depend on the lengths and so come last.
    auto end = records.audioLengthInSamples;

    for (auto it = records.slices.rbegin(); it != records.slices.rend(); ++it)
    {
        (*it)->length = (uint32_t) (end - (*it)->value);
        end = (*it)->value;
    }

    placeSlices (records, mappingOf (records, width));
}

Slice& insertSlice (Records& records, uint32_t value, int width)
{
    records.slices.push_back (records.makeSlice (value));
    // Taken before the sort, after which the last element may be another slice. The reference
    // stays valid because sorting a list relinks its nodes.
    auto& slice = *records.slices.back();
    sortSlices (records, width);
    return slice;
}

void sortMarkers (Records& records, int width)
{
    // Only the owning pointers change place, so a Marker reference held by a caller, as in
    // setMarkerValue, stays valid.
    std::stable_sort (records.markers.begin(), records.markers.end(),
                      [] (const auto& a, const auto& b) { return a->value < b->value; });
    placeMarkers (records, mappingOf (records, width));
}

void updatePixelPositions (Records& records, int width)
{
    // Values, order, lengths and labels do not depend on width or zoom, so a change of either
    // needs no more than this.
    const auto mapping = mappingOf (records, width);
    placeSlices (records, mapping);

    for (auto& measure : records.grid.measures)
        for (auto& tick : measure->ticks)
            tick.pixelX = mapping.pixelForSample ((double) tick.position);

    placeMarkers (records, mapping);
}

void rebuildTicks (Records& records, Measure& measure, int width)
{
    measure.ticks.clear();

    std::vector<double> fractions;
    auto found = false;

    // Collects the fractions in grid order up to and including this measure, whose own must come
    // last for buildTicks. The third measure therefore gets labels of three parts.
    for (const auto& each : records.grid.measures)
    {
        fractions.push_back (each->fractionOfBar);

        if (each.get() == &measure)
        {
            found = true;
            break;
        }
    }

    // A measure that is not in this grid is left without ticks, since they were cleared above.
    if (!found)
        return;

    const auto mapping = mappingOf (records, width);

    for (auto& mark : buildTicks (records.audioLengthInSamples, records.audioLengthInBeats, fractions))
    {
        SliceEditor::Tick tick;
        tick.position = mark.position;
        tick.pixelX = mapping.pixelForSample ((double) mark.position);
        tick.label = std::move (mark.label);
        measure.ticks.push_back (std::move (tick));
    }
}

void rebuildTicks (Records& records, int width)
{
    for (auto& measure : records.grid.measures)
        rebuildTicks (records, *measure, width);
}

void audioLengthChanged (Records& records, int width)
{
    rebuildTicks (records, width);
    sortSlices (records, width);
    // Marker values do not change with the audio, so their order holds and only the pixels are
    // redone. The call is needed because sortSlices places slices alone.
    placeMarkers (records, mappingOf (records, width));
}

std::vector<uint32_t> sliceValuesOf (const Records& records)
{
    std::vector<uint32_t> values;
    values.reserve (records.slices.size());

    for (const auto& slice : records.slices)
        values.push_back (slice->value);

    return values;
}

namespace
{
SliceSettings sliceSettingsOf (const Records& records) noexcept
{
    return {records.audioLengthInSamples, records.minSliceSpacing, records.snapSlicesToGrid};
}

std::vector<uint32_t> snapTargetsOf (const Records& records, bool snapping)
{
    return snapping ? tickPositionsOf (records.grid) : std::vector<uint32_t> {};
}
} // namespace

std::optional<uint32_t> sliceValueForDoubleClick (const Records& records, int x, int width)
{
    const auto mapping = mappingOf (records, width);

    // Without a scale sampleAtPixel answers 0.0, which would pass for a click on the first sample.
    if (!mapping.hasScale())
        return std::nullopt;

    const auto settings = sliceSettingsOf (records);
    return sliceForDoubleClick (mapping.sampleAtPixel (x), sliceValuesOf (records),
                                snapTargetsOf (records, settings.snapToGrid), settings);
}

SliceConstraint constrainSliceValue (const Records& records, const Slice& slice, uint32_t requested)
{
    const auto settings = sliceSettingsOf (records);
    return constrainSlice (requested, slice.value, sliceValuesOf (records), snapTargetsOf (records, settings.snapToGrid),
                           settings);
}

void setSliceValue (Records& records, Slice& slice, uint32_t value, bool raw, int width)
{
    // A raw value skips snapping, spacing and the length limit. Otherwise a rejected request
    // leaves the slice at its present value, since only the value of the result is used here.
    slice.value = raw ? value : constrainSliceValue (records, slice, value).value;
    sortSlices (records, width);
}

uint32_t constrainMarkerValue (const Records& records, const Marker& marker, uint32_t requested)
{
    MarkerSettings settings;
    settings.length = records.audioLengthInSamples;
    // The play edition's editor has no marker spacing: its peers keep one sample apart.
    settings.minMarkerSpacing = OndrelEngine::getEdition() == OndrelEngine::Edition::play ? 1u : records.minMarkerSpacing;
    settings.snapToGrid = marker.snapToGrid;

    const auto& markers = records.markers;
    // Neighbours are read from the marker's place in the vector, so the markers must be in value
    // order when this runs.
    const auto place = std::find_if (markers.begin(), markers.end(),
                                     [&] (const auto& each) { return each.get() == &marker; });

    const auto sharesGroup = std::any_of (markers.begin(), markers.end(),
                                          [&] (const auto& each) { return each->group == marker.group; });

    if (place != markers.end() && !marker.canPassPeers && sharesGroup)
    {
        settings.keepsBetweenPeers = true;

        if (place != markers.begin())
            settings.previous = (*(place - 1))->value;

        if (place + 1 != markers.end())
            settings.next = (*(place + 1))->value;
    }

    return constrainMarker (requested, marker.value, snapTargetsOf (records, settings.snapToGrid), settings);
}

void setMarkerValue (Records& records, Marker& marker, uint32_t requested, int width)
{
    // Kept for the case where the bound slice cannot follow and the marker has to go back.
    const auto old = marker.value;
    marker.value = constrainMarkerValue (records, marker, requested);

    if (marker.boundToSlice && marker.boundSlice != nullptr)
    {
        auto& slice = *marker.boundSlice;
        slice.value = constrainSliceValue (records, slice, marker.value).value;
        sortSlices (records, width);

        // The slice ends up elsewhere when it was rejected, snapped or limited. Say the pair sits
        // at 1000, another slice at 2000, the spacing is 100, and the marker moves to 1950: the
        // slice stays at 1000. If enforced with an offset of 0, both go to 1950; if not, both
        // return to 1000.
        if (slice.value != marker.value)
        {
            if (marker.enforceValueOnConstraintViolation)
            {
                // The wrap lets the offset act as a negative number: 4294967286 moves 1950 to
                // 1940. The slice then takes this value without a further check.
                marker.value = (uint32_t) (marker.value + marker.valueOffsetOnConstraintViolation);
                slice.value = marker.value;
            }
            else
            {
                marker.value = old;
                slice.value = constrainSliceValue (records, slice, old).value;
            }

            // The slice's value has been written again since the last sort, so order, lengths and
            // pixels are brought up to date once more.
            sortSlices (records, width);
        }
    }

    sortMarkers (records, width);
}

SliceEditor::EditEvent bindMarker (Records& records, Marker& marker, Slice& slice, int width)
{
    marker.boundToSlice = true;
    marker.boundSlice = &slice;
    // The binding must be set first, because setMarkerValue moves a slice only through it. The
    // marker goes to the slice, but if a neighbour or the grid stops it short, the slice is asked
    // to come to the marker instead.
    setMarkerValue (records, marker, slice.value, width);
    return SliceEditor::EditEvent::markerChanged (marker);
}
} // namespace SliceEditorRules
