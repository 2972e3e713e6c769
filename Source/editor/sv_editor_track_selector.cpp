/*
 * Steps through positions in the display order, not track indices, and returns the track listed
 * there.
 */
#include "sv_editor_track_selector.h"

#include <algorithm>

std::optional<int> EditorTrackSelector::findSteppedTrack (const std::vector<int>& displayOrder,
                                                          int currentTrack, int step)
{
    const auto found = std::find (displayOrder.begin(), displayOrder.end(), currentTrack);

    if (found == displayOrder.end())
        return std::nullopt;

    const auto count = (int)displayOrder.size();
    const auto position = (int)std::distance (displayOrder.begin(), found);
    // The second % lifts a negative remainder: position 0, step -1, count 3 gives -1, then 2.
    const auto stepped = ((position + step) % count + count) % count;
    return displayOrder[(size_t)stepped];
}
