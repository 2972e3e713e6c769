#include "effect_region_factory.h"

#include "editor_effect_region.h"
#include "editor_track_effect.h"

EffectRegionFactory::EffectRegionFactory (EditorTrackEffect* trackEffectToUse, EffectLaneTrack* trackToUse)
    : trackEffect (trackEffectToUse), track (trackToUse)
{
}

EffectRegionFactory::~EffectRegionFactory() = default;

std::unique_ptr<EditorRegion> EffectRegionFactory::createRegion (juce::ValueTree state, juce::UndoManager* undoManager)
{
    if (! state.hasType (RegionIds::effectregion))
        return {};

    auto* effect = trackEffect != nullptr ? trackEffect->getEffect() : nullptr;
    auto region = std::make_unique<EditorEffectRegion> (state, undoManager, effect, trackEffect);

    // Stored regions are drawn paler than a new one, in the effect's colour at half its alpha.
    if (effect != nullptr)
    {
        const auto colour = effect->getColour();
        region->setColour (colour.withAlpha (colour.getFloatAlpha() * 0.5f));
    }

    return region;
}

std::unique_ptr<EditorRegion> EffectRegionFactory::createNewRegion (juce::UndoManager* undoManager)
{
    auto* effect = trackEffect != nullptr ? trackEffect->getEffect() : nullptr;
    auto region = std::make_unique<EditorEffectRegion> (juce::ValueTree (RegionIds::effectregion), undoManager,
                                                        effect, trackEffect);

    const auto span = track != nullptr ? track->getEffectRegionSpan() : juce::Range<double>();
    region->setPosition (span.getStart());
    region->setLength (span.getLength());

    if (effect != nullptr)
        region->setColour (effect->getColour());

    return region;
}
