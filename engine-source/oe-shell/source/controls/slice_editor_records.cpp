/*
 * Builds events that name records by address and serial, and makes, finds and removes the records
 * of one editor's store. A make function stamps a new record with a fresh serial and leaves the
 * insertion to the caller; the erase functions later find it by address, clear what other records
 * keep about it and destroy it. Slices have a second way out, in which retireSlice parks them
 * until takeRetiredSlices hands them over. Nothing here locks modelLock, so callers hold it.
 */
#include "slice_editor_records.h"

#include <algorithm>
#include <utility>

namespace SliceEditor
{
StyleSet::StyleSet()
{
    normal.colour = "grey";
    hover.colour = "darkgrey";
    selected.colour = "black";
}

double Modulation::valueIn (const Slice& slice) const
{
    // A missing entry is not filled in, so the slice goes on following the lane's default when the
    // centre value or the legacy flag changes later.
    const auto found = slice.modulationValues.find (this);
    return found != slice.modulationValues.end() ? found->second : defaultValue();
}

//==============================================================================
EditEvent EditEvent::sliceAdded (const Slice& s)
{
    EditEvent e;
    e.kind = EditEventKind::sliceAdded;
    e.slice = RecordRef<Slice>::of (s);
    return e;
}

EditEvent EditEvent::sliceChanged (const Slice& s)
{
    EditEvent e;
    e.kind = EditEventKind::sliceChanged;
    e.slice = RecordRef<Slice>::of (s);
    return e;
}

EditEvent EditEvent::markerChanged (const Marker& m)
{
    EditEvent e;
    e.kind = EditEventKind::markerChanged;
    e.marker = RecordRef<Marker>::of (m);
    return e;
}

EditEvent EditEvent::slicesRemoved (std::vector<uint32_t> values)
{
    EditEvent e;
    e.kind = EditEventKind::slicesRemoved;
    e.removedValues = std::move (values);
    return e;
}

EditEvent EditEvent::modulationChanged (const Modulation& lane, const Slice& s, double newValue)
{
    EditEvent e;
    e.kind = EditEventKind::modulationChanged;
    e.modulation = RecordRef<Modulation>::of (lane);
    e.slice = RecordRef<Slice>::of (s);
    // The number is copied, so the event reports the value as it was set even if the slice's entry
    // changes before the event runs.
    e.value = newValue;
    return e;
}

//==============================================================================
namespace
{
    // Compares addresses only and never reads the sought record, so a pointer from another store
    // is simply not found.
    template <typename Container, typename Record>
    auto findRecord (Container& records, const Record* record)
    {
        return std::find_if (records.begin(), records.end(),
                             [record] (const auto& owned) { return owned.get() == record; });
    }
} // namespace

std::unique_ptr<Slice> Records::makeSlice (uint32_t value)
{
    auto slice = std::make_unique<Slice>();
    // One counter serves all four kinds of record and is raised before use: the first serial is 1,
    // and 0 is left for records that no make function stamped.
    slice->serial = ++lastSerial;
    slice->value = value;

    // These are explicit entries, so a new slice reads 0.0 even in a lane whose default is 0.5;
    // only slices older than a lane fall back to its default.
    for (const auto& lane : modulations)
        slice->modulationValues[lane.get()] = 0.0;

    return slice;
}

std::unique_ptr<Marker> Records::makeMarker()
{
    auto marker = std::make_unique<Marker>();
    marker->serial = ++lastSerial;
    return marker;
}

std::unique_ptr<Modulation> Records::makeModulation()
{
    auto lane = std::make_unique<Modulation>();
    lane->serial = ++lastSerial;
    return lane;
}

std::unique_ptr<Measure> Records::makeMeasure()
{
    auto measure = std::make_unique<Measure>();
    measure->serial = ++lastSerial;
    return measure;
}

bool Records::contains (const Slice* slice) const noexcept
{
    return slice != nullptr && findRecord (slices, slice) != slices.end();
}

bool Records::contains (const Marker* marker) const noexcept
{
    return marker != nullptr && findRecord (markers, marker) != markers.end();
}

bool Records::contains (const Modulation* lane) const noexcept
{
    return lane != nullptr && findRecord (modulations, lane) != modulations.end();
}

bool Records::contains (const Measure* measure) const noexcept
{
    return measure != nullptr && findRecord (grid.measures, measure) != grid.measures.end();
}

void Records::forgetSlice (const Slice* slice) noexcept
{
    for (auto& marker : markers)
    {
        if (marker->boundSlice == slice)
        {
            marker->boundToSlice = false;
            marker->boundSlice = nullptr;
        }
    }

    if (lastModulationSlice == slice)
        lastModulationSlice = nullptr;
}

bool Records::eraseSlice (const Slice* slice)
{
    const auto found = findRecord (slices, slice);

    if (found == slices.end())
        return false;

    // Runs only once the search has succeeded, so a slice of another store changes nothing, and
    // before the slice is freed, so no marker is left pointing at it.
    forgetSlice (slice);
    slices.erase (found);
    return true;
}

bool Records::retireSlice (const Slice* slice)
{
    const auto found = findRecord (slices, slice);

    if (found == slices.end())
        return false;

    forgetSlice (slice);
    // Only the owning pointer moves: the slice keeps its address and lane values, and the emptied
    // list node is dropped next.
    retiredSlices.push_back (std::move (*found));
    slices.erase (found);
    return true;
}

std::vector<std::unique_ptr<Slice>> Records::takeRetiredSlices()
{
    return std::exchange (retiredSlices, {});
}

bool Records::eraseModulation (const Modulation* lane)
{
    const auto found = findRecord (modulations, lane);

    if (found == modulations.end())
        return false;

    for (auto& slice : slices)
        slice->modulationValues.erase (lane);

    // Retired slices are swept too, because the map key is the lane's address: a new lane
    // allocated there would otherwise read the old lane's values.
    for (auto& slice : retiredSlices)
        slice->modulationValues.erase (lane);

    modulations.erase (found);
    return true;
}

bool Records::eraseMarker (const Marker* marker)
{
    const auto found = findRecord (markers, marker);

    if (found == markers.end())
        return false;

    markers.erase (found);
    return true;
}

bool Records::eraseMeasure (const Measure* measure)
{
    const auto found = findRecord (grid.measures, measure);

    if (found == grid.measures.end())
        return false;

    // Labels of the measures after this one count through its fraction; they stay as built until
    // the ticks are rebuilt.
    grid.measures.erase (found);
    return true;
}

std::vector<double> Records::valuesOf (const Modulation& lane) const
{
    std::vector<double> values;
    values.reserve (slices.size());

    for (const auto& slice : slices)
        values.push_back (lane.valueIn (*slice));

    return values;
}

} // namespace SliceEditor
