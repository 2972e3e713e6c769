#pragma once

#include "editor_audio.h"
#include "editor_effect.h"
#include "effect_region_factory.h"
#include "region_sequence.h"

#include <memory>
#include <vector>

//==============================================================================
/** The value-tree type of a track effect entry. */
namespace TrackEffectIds
{
inline const juce::Identifier sequencedEffect { "sequencedEffect" };
} // namespace TrackEffectIds

//==============================================================================
/**
    One effect of a loop editor track with its automation lane: the entry owns the effect and a
    RegionSequence of effect regions, keeps both trees in one "sequencedEffect" tree (the
    effect's tree first, then the lane's "sequence") inside the track's "effects" tree, and
    renders the effect into the track's audio region by region, blending the processed audio in
    and out over 10 ms at each region's edges.

    Threads: built, edited and deleted on the message thread. render() runs on the render thread
    on an entry cloned without undo, never on the live one: it takes no lock, writes no tree and
    keeps its working buffers between calls, growing them only when the audio gets longer.
*/
class EditorTrackEffect
{
public:
    /** How long the blend at a region's edges lasts, and the pre-roll an effect gets. */
    static constexpr double crossfadeSeconds = 0.01;

    //==============================================================================
    /**
        For an effect the user adds: makes the "sequencedEffect" tree, appends the effect's tree
        and the lane's tree to it through the undo manager and gives the lane one region over
        the track's loop, so a new effect works on the whole track. The track then adds the
        entry's tree to its "effects" tree.

        @param effect       taken over; may be null (an entry that renders nothing)
        @param undoManager  the session's; may be null
        @param track        the track the lane lies on, not owned; may be null
    */
    EditorTrackEffect (std::unique_ptr<EditorEffect> effect, juce::UndoManager* undoManager, EffectLaneTrack* track);

    /**
        For a stored "sequencedEffect" tree (session load, undo, redo): builds the effect from
        the tree's first child that is not "sequence" (an unknown type becomes a stand-in
        panner, none gives an entry without effect) and loads the lane from the "sequence"
        child. A tree without "sequence" gains an empty one, appended through the undo manager.
    */
    EditorTrackEffect (const juce::ValueTree& storedState, juce::UndoManager* undoManager, EffectLaneTrack* track);

    /**
        For a copy: the effect and the lane are taken over, their trees appended to a new
        "sequencedEffect" tree without the undo manager; no region is added. The lane's regions
        are rebuilt through this entry's factory, so they belong to this entry.
    */
    EditorTrackEffect (std::unique_ptr<EditorEffect> effect, std::unique_ptr<RegionSequence> lane,
                       juce::UndoManager* undoManager, EffectLaneTrack* track);

    /** Tells the effect's listeners effectDeleted first, then deletes the lane and the effect. */
    ~EditorTrackEffect();

    //==============================================================================
    /**
        A copy of the entry with copies of the effect and the lane, owned by the caller, whose
        regions refer to the copy. Without undo, the copy and everything in it have no undo
        manager, so editing it never adds to the undo history (the render thread's copies).
    */
    std::unique_ptr<EditorTrackEffect> clone (bool withoutUndo) const;

    /**
        Renders the effect into the track's audio in place: each effect region's span, with up
        to 10 ms of pre-roll, is processed and blended in over the pre-roll and back to the dry
        audio over the 10 ms before the region ends (effects that do not crossfade switch hard
        and get no pre-roll). Leaves the audio untouched when the effect is muted or missing.
        Regions whose position or length is not a number, not positive in length, or far
        outside the audio are cut to the audio or skipped.

        Render thread, on a clone.
    */
    void render (EditorAudio& audio);

    //==============================================================================
    /** The "sequencedEffect" tree. */
    juce::ValueTree getState() const { return state; }

    /** The effect, or null for a stored tree that held none. */
    EditorEffect* getEffect() const noexcept { return effect.get(); }

    /** The automation lane. */
    RegionSequence& getSequence() const noexcept { return *sequence; }

    /** The factory the lane makes its regions with, bound to this entry and its track. */
    EffectRegionFactory& getRegionFactory() noexcept { return regionFactory; }

    /** The session's undo manager, or null for a copy made without undo. */
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

    /** The track the lane lies on, or null. */
    EffectLaneTrack* getTrack() const noexcept { return track; }

private:
    void adoptRegions();

    juce::ValueTree state { TrackEffectIds::sequencedEffect };
    juce::UndoManager* undoManager = nullptr;
    EffectLaneTrack* track = nullptr;
    std::unique_ptr<EditorEffect> effect;
    std::unique_ptr<RegionSequence> sequence;
    EffectRegionFactory regionFactory;

    // Working buffers of render(), kept so that rendering allocates only when audio grows.
    EditorAudio::Ptr mixScratch, sectionScratch;
    std::vector<EditorRegion*> orderScratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorTrackEffect)
};
