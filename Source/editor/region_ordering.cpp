/*
 * Sorts regions by start and finds insertion places by binary search. The overloads for plain and
 * owning arrays clamp their index or count to the array and then share one helper each, working on
 * raw pointers.
 */
#include "region_ordering.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
void sortRegionPointers (EditorRegion** first, int lastIndex)
{
    if (lastIndex <= 0 || first == nullptr)
        return;

    // std::sort needs a strict weak order, which a NaN start read from a file would break (and
    // with it the bounds of the sort), so such a start sorts after every other.
    const auto sortKey = [] (const EditorRegion* region)
    {
        const auto position = region->getPosition();
        return std::isnan (position) ? std::numeric_limits<double>::infinity() : position;
    };

    // lastIndex is inclusive, hence the + 1 for the end pointer.
    std::sort (first, first + lastIndex + 1,
               [&sortKey] (const EditorRegion* a, const EditorRegion* b) { return sortKey (a) < sortKey (b); });
}

// Expects the first count entries to be sorted. For starts 0, 4, 4, 8 and a new start of 4, mid =
// 2 moves lo to 2, the equal start there ends the search, and the result is 3.
int findInsertIndexAmongPointers (EditorRegion* const* regions, const EditorRegion& newRegion, int count)
{
    int lo = 0;
    int hi = std::max (0, count);

    while (lo < hi)
    {
        if (compareRegionsByPlaybackPosition (newRegion, *regions[lo]) == 0)
            return lo + 1;

        const auto mid = (lo + hi) / 2;

        // mid equals lo once a single candidate is left, so the answer is the slot before or after
        // it. Without this exit, lo = mid would repeat forever.
        if (mid == lo)
            return compareRegionsByPlaybackPosition (newRegion, *regions[mid]) >= 0 ? lo + 1 : lo;

        if (compareRegionsByPlaybackPosition (newRegion, *regions[mid]) >= 0)
            lo = mid;
        else
            hi = mid;
    }

    return lo;
}
} // namespace

// A NaN start fails both tests and so compares as 0 with everything, which is why sorting uses its
// own key.
int compareRegionsByPlaybackPosition (const EditorRegion& a, const EditorRegion& b)
{
    const auto positionA = a.getPosition();
    const auto positionB = b.getPosition();

    if (positionA < positionB)
        return -1;

    return positionA > positionB ? 1 : 0;
}

void sortRegions (juce::Array<EditorRegion*>& regions, int lastIndex)
{
    sortRegionPointers (regions.data(), std::min (lastIndex, regions.size() - 1));
}

void sortRegions (juce::OwnedArray<EditorRegion>& regions, int lastIndex)
{
    sortRegionPointers (regions.data(), std::min (lastIndex, regions.size() - 1));
}

int findRegionInsertIndex (const juce::Array<EditorRegion*>& regions, const EditorRegion& newRegion, int count)
{
    return findInsertIndexAmongPointers (regions.data(), newRegion, std::min (count, regions.size()));
}

int findRegionInsertIndex (const juce::OwnedArray<EditorRegion>& regions, const EditorRegion& newRegion, int count)
{
    return findInsertIndexAmongPointers (regions.data(), newRegion, std::min (count, regions.size()));
}
