#pragma once

#include "region_factory.h"

class EditorTrackEffect;

//==============================================================================
/**
    What an effect lane asks of the track it lies on: where a new effect region goes. The
    track implements it; it must outlive the entries it is given to. Message thread only.
*/
class EffectLaneTrack
{
public:
    virtual ~EffectLaneTrack() = default;

    /** The track's loop in session beats (beats taken as seconds without a tempo): a new
        effect region starts at its start and ends at its end.
    */
    virtual juce::Range<double> getEffectRegionSpan() const = 0;
};

//==============================================================================
/**
    Makes the effect regions of one track effect's automation lane. Bound to the entry whose
    effect the regions automate and to the track the lane lies on; owns neither.

    Message thread.
*/
class EffectRegionFactory : public RegionFactory
{
public:
    /** Both may be null: a factory without an entry makes regions without an effect, one
        without a track makes new regions that start at 0 and have no length.
    */
    EffectRegionFactory (EditorTrackEffect* trackEffect, EffectLaneTrack* track);
    ~EffectRegionFactory() override;

    /** An EditorEffectRegion on an "effectregion" tree (null for any other tree), owned by the
        entry, in the effect's colour at half its alpha.
    */
    std::unique_ptr<EditorRegion> createRegion (juce::ValueTree state, juce::UndoManager* undoManager) override;

    /** An EditorEffectRegion on a new "effectregion" tree over the track's loop, owned by the
        entry, in the effect's colour.
    */
    std::unique_ptr<EditorRegion> createNewRegion (juce::UndoManager* undoManager) override;

    EditorTrackEffect* getTrackEffect() const noexcept { return trackEffect; }
    EffectLaneTrack* getTrack() const noexcept { return track; }

private:
    EditorTrackEffect* trackEffect = nullptr;
    EffectLaneTrack* track = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectRegionFactory)
};
