#pragma once

#include <audition/sv_item_reference.h>

#include <juce_core/juce_core.h>

#include <vector>

//==============================================================================
/**
    The decisions of the audition player that depend on values only: which selected items reach
    the loop editor, how far the track's tempo is doubled or halved to sit near the audition
    tempo, and which pre-download slots the neighbours of a selection take.

    Kept apart from the player so that they can be checked without a session, a render thread
    or an audio device.
*/
namespace AuditionPlayerRules
{
    /** True for a loop editor session file: the text after the last full stop of the name (the
        whole name when it has none) is exactly "svsession", case-sensitive.
    */
    bool isSessionFileName (const juce::String& name);

    /** What the player does with an item offered for playback. */
    struct ItemDecision
    {
        /** The lightweight player (when one exists) is removed before anything else. */
        bool removeLightweightPlayer = false;

        /** The item becomes the source of the current track. */
        bool loadIntoEditor = false;
    };

    /**
        Decides what happens to an item offered for playback.

        Folders, session files and references that name no item never reach the editor and leave a
        lightweight player playing. Any other item removes the lightweight player, and is loaded
        unless it is the item already loaded, so that selecting it again does not restart it.

        @param item                   the item offered
        @param currentItem            the item the current track holds (null uuid for none)
        @param hasLightweightPlayer   whether a lightweight player exists
    */
    ItemDecision decideItem (const ItemReference& item, const ItemReference& currentItem,
                             bool hasLightweightPlayer);

    /**
        The factor by which the track's tempo is multiplied so that an item far from the audition
        tempo plays at double or half speed: 2 when audition / item < 0.625, 0.5 when it is above
        1.6, 1 otherwise, and 1 whenever either tempo is 10 BPM or less.
    */
    double tempoMultiplierFor (double auditionTempo, double itemBpm);

    /**
        Whether the tempo multiplier is chosen for a newly loaded item at all: in a multi-track
        session, or when the audition tempo does not come from the user. A single track played at
        the user's own tempo keeps whatever multiplier it has.
    */
    bool shouldChooseTempoMultiplier (bool isMultiTrackSession, bool tempoSourceIsUser);

    /** The number of pre-download slots for the option's value: clamped to 0…16, 0 when absent. */
    int numberOfPreDownloadSlots (const juce::var& optionValue);

    /** One change of the pre-download slots. */
    struct SlotChange
    {
        /** The slot written. */
        int slot = 0;

        /** The item the slot held before (null uuid for an empty slot): its download is cancelled. */
        ItemReference previous;

        /** The new neighbour stored in the slot: its preview is requested. */
        ItemReference next;
    };

    /**
        Places the neighbours of a selection into the slots.

        A neighbour already held by a slot keeps it (the first such slot in slot order). The others
        go, in their order, into the remaining slots in ascending order; those beyond the number of
        remaining slots are dropped. The slots are updated in place.

        @returns the slots written, in the order they were written
    */
    std::vector<SlotChange> placeNeighbours (std::vector<ItemReference>& slots,
                                             const std::vector<ItemReference>& neighbours);

    /**
        The time to start playing from: 10 ms before the first frame in which a channel's magnitude
        exceeds 0.001, and 0 when that is negative or no frame does.
    */
    double firstAudibleStartSeconds (const float* const* channels, int numChannels, int numFrames,
                                     double sampleRate);

    /** The first frame in which a channel's magnitude, times gain (rounded once, as a mix applies
        it), exceeds 0.001; -1 when no frame does.
    */
    int firstAudibleFrame (const float* const* channels, int numChannels, int numFrames, float gain);

    /** The time to start playing from for a first audible frame (see firstAudibleStartSeconds()). */
    double startSecondsForAudibleFrame (int frame, double sampleRate);
}
