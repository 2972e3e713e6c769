#pragma once

#include "editor_region.h"

//==============================================================================
/*
    The order of a lane's regions: by the time at which each starts to play ("playbackPosition",
    0 when absent). Ties keep no particular order when sorting; an insertion goes after every
    region with the same start that the search meets.
*/

/** −1 when a starts before b, 1 when after, 0 when both start together. */
int compareRegionsByPlaybackPosition (const EditorRegion& a, const EditorRegion& b);

/** Sorts entries 0 … lastIndex ascending by start; nothing when lastIndex is 0 or less. */
void sortRegions (juce::Array<EditorRegion*>& regions, int lastIndex);

/** The same for a list that owns its regions. */
void sortRegions (juce::OwnedArray<EditorRegion>& regions, int lastIndex);

/**
    Where a new region goes among the first count entries of an array sorted by start, so
    that the array stays sorted: after the regions that start at the same time.
*/
int findRegionInsertIndex (const juce::Array<EditorRegion*>& regions, const EditorRegion& newRegion, int count);

/** The same for a list that owns its regions. */
int findRegionInsertIndex (const juce::OwnedArray<EditorRegion>& regions, const EditorRegion& newRegion, int count);
