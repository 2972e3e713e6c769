#include "compressor_two_effect.h"

#include "effect_factory_support.h"

namespace
{
const EffectIdentity& compressorIdentity()
{
    static const auto& identity = requireEffectIdentity ("COMPRESSOR_TWO");
    return identity;
}
} // namespace

CompressorTwoEffect::CompressorTwoEffect (juce::ValueTree&& stateToUse, juce::UndoManager* um)
    : EditorEffect (std::move (stateToUse), um, compressorIdentity().numAutomatableParameters),
      compressionAmount ("compressionAmount", "Compression Amount", state, undoManager, "", true),
      speed ("speed", "Speed", state, undoManager, "ms", true),
      presence ("presence", "Presence", state, undoManager, "", true)
{
}

CompressorTwoEffect::~CompressorTwoEffect() = default;

void CompressorTwoEffect::process (EditorAudio&, int, const EditorEffectRegion&) {}

bool CompressorTwoEffect::crossfadesAtRegionEdges() const
{
    return compressorIdentity().crossfadesAtRegionEdges;
}
juce::String CompressorTwoEffect::getName() const
{
    return compressorIdentity().name;
}
juce::Identifier CompressorTwoEffect::getType() const
{
    return compressorIdentity().type;
}
juce::Colour CompressorTwoEffect::getColour() const
{
    return compressorIdentity().getColour();
}
juce::String CompressorTwoEffect::getParameterName (int index) const
{
    return compressorIdentity().getParameterName (index);
}

std::unique_ptr<EditorEffectComponent> CompressorTwoEffect::createEditor()
{
    return std::make_unique<PlainEffectEditor> (319);
}

std::unique_ptr<EditorEffect> CompressorTwoEffect::clone (juce::UndoManager* undoManagerToUse) const
{
    return std::make_unique<CompressorTwoEffect> (state.createCopy(), undoManagerToUse);
}
