#include "filter_effect.h"

#include "effect_factory_support.h"

namespace
{
const EffectIdentity& filterIdentity()
{
    static const auto& identity = requireEffectIdentity ("FILTER_SIMPLE");
    return identity;
}
} // namespace

FilterEffect::FilterEffect (juce::ValueTree&& stateToUse, juce::UndoManager* um)
    : EditorEffect (std::move (stateToUse), um, filterIdentity().numAutomatableParameters),
      cutoff ("cutoff", "Cutoff", state, undoManager, "Hz", true, {20.0f, 16000.0f, 1.0f, 0.25f}),
      mode ("mode", "Mode", state, undoManager, juce::StringArray{"LPF", "BPF", "HPF"}),
      drive ("drive", "Drive", state, undoManager, "", true),
      resonance ("resonance", "Resonance", state, undoManager, "", true)
{
}

FilterEffect::~FilterEffect() = default;

void FilterEffect::process (EditorAudio&, int, const EditorEffectRegion&) {}

bool FilterEffect::crossfadesAtRegionEdges() const
{
    return filterIdentity().crossfadesAtRegionEdges;
}
juce::String FilterEffect::getName() const
{
    return filterIdentity().name;
}
juce::Identifier FilterEffect::getType() const
{
    return filterIdentity().type;
}
juce::Colour FilterEffect::getColour() const
{
    return filterIdentity().getColour();
}
juce::String FilterEffect::getParameterName (int index) const
{
    return filterIdentity().getParameterName (index);
}

std::unique_ptr<EditorEffectComponent> FilterEffect::createEditor()
{
    return std::make_unique<PlainEffectEditor> (388);
}

std::unique_ptr<EditorEffect> FilterEffect::clone (juce::UndoManager* undoManagerToUse) const
{
    return std::make_unique<FilterEffect> (state.createCopy(), undoManagerToUse);
}
