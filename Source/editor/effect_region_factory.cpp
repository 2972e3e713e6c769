/*
 * Holds an effect lane's entry and track as raw pointers, so both objects must outlive any use
 * made of them through the getters.
 */
#include "effect_region_factory.h"

#include "editor_track_effect.h"
#include "effect_modulation.h"

EffectRegionFactory::EffectRegionFactory (EditorTrackEffect* trackEffectToUse, EffectLaneTrack* trackToUse)
    : trackEffect (trackEffectToUse), track (trackToUse)
{
}

EffectRegionFactory::~EffectRegionFactory() = default;

std::unique_ptr<EditorRegion> EffectRegionFactory::createRegion (juce::ValueTree, juce::UndoManager*)
{
    return {};
}

std::unique_ptr<EditorRegion> EffectRegionFactory::createNewRegion (juce::UndoManager*)
{
    return {};
}
