#include "stop_reverse_effect.h"

#include "effect_factory_support.h"

namespace
{
const EffectIdentity& stopReverseIdentity()
{
    static const auto& identity = requireEffectIdentity ("STOPREVERSE");
    return identity;
}
} // namespace

StopAndReverseEffect::StopAndReverseEffect (juce::ValueTree&& stateToUse, juce::UndoManager* um)
    : EditorEffect (std::move (stateToUse), um, stopReverseIdentity().numAutomatableParameters)
{
}

StopAndReverseEffect::~StopAndReverseEffect() = default;

void StopAndReverseEffect::process (EditorAudio&, int, const EditorEffectRegion&) {}

bool StopAndReverseEffect::crossfadesAtRegionEdges() const
{
    return stopReverseIdentity().crossfadesAtRegionEdges;
}
juce::String StopAndReverseEffect::getName() const
{
    return stopReverseIdentity().name;
}
juce::Identifier StopAndReverseEffect::getType() const
{
    return stopReverseIdentity().type;
}
juce::Colour StopAndReverseEffect::getColour() const
{
    return stopReverseIdentity().getColour();
}
juce::String StopAndReverseEffect::getParameterName (int index) const
{
    return stopReverseIdentity().getParameterName (index);
}

std::unique_ptr<EditorEffectComponent> StopAndReverseEffect::createEditor()
{
    return std::make_unique<PlainEffectEditor> (180);
}

std::unique_ptr<EditorEffect> StopAndReverseEffect::clone (juce::UndoManager* undoManagerToUse) const
{
    return std::make_unique<StopAndReverseEffect> (state.createCopy(), undoManagerToUse);
}
