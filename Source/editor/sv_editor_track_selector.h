#pragma once

#include <optional>
#include <vector>

//==============================================================================
/**
    The loop editor's choice of track, as the browser's "Previous Track" and "Next Track" reach
    it: the selected track, the tracks in the order the editor shows them, and a way to select
    one. Tracks are named by their index in the editor session.

    Message thread only.
*/
class EditorTrackSelector
{
public:
    virtual ~EditorTrackSelector() = default;

    /** The session index of the selected track; -1 when no track is selected. */
    virtual int getSelectedTrackIndex() const = 0;

    /** The session indices of the tracks, in display order. */
    virtual std::vector<int> getTrackIndicesInDisplayOrder() const = 0;

    /** Selects the session's track at that index. */
    virtual void selectTrack (int trackIndex) = 0;

    /**
        The track a step away from the current one in the display order, wrapping at both ends:
        step 1 takes the entry after it (the first after the last), step -1 the entry before it
        (the last before the first). Nothing when the current track is not listed, so that no
        selection or a stale one never jumps to an arbitrary track.
    */
    static std::optional<int> findSteppedTrack (const std::vector<int>& displayOrder, int currentTrack,
                                                int step);
};
