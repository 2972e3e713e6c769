#include "vinyl_stop_effect.h"

#include "effect_factory_support.h"

namespace
{
const EffectIdentity& vinylStopIdentity()
{
    static const auto& identity = requireEffectIdentity ("TAPESTOP");
    return identity;
}
} // namespace

VinylStopEffect::VinylStopEffect (juce::ValueTree&& stateToUse, juce::UndoManager* um)
    : EditorEffect (std::move (stateToUse), um, vinylStopIdentity().numAutomatableParameters),
      brakeTime ("brakeTime", "Brake Time", state, undoManager, "s", false, {0.1f, 10.0f, 0.05f, 0.25f})
{
}

VinylStopEffect::~VinylStopEffect() = default;

void VinylStopEffect::process (EditorAudio&, int, const EditorEffectRegion&) {}

bool VinylStopEffect::crossfadesAtRegionEdges() const
{
    return vinylStopIdentity().crossfadesAtRegionEdges;
}
juce::String VinylStopEffect::getName() const
{
    return vinylStopIdentity().name;
}
juce::Identifier VinylStopEffect::getType() const
{
    return vinylStopIdentity().type;
}
juce::Colour VinylStopEffect::getColour() const
{
    return vinylStopIdentity().getColour();
}
juce::String VinylStopEffect::getParameterName (int index) const
{
    return vinylStopIdentity().getParameterName (index);
}

std::unique_ptr<EditorEffectComponent> VinylStopEffect::createEditor()
{
    return std::make_unique<PlainEffectEditor> (288);
}

std::unique_ptr<EditorEffect> VinylStopEffect::clone (juce::UndoManager* undoManagerToUse) const
{
    return std::make_unique<VinylStopEffect> (state.createCopy(), undoManagerToUse);
}
