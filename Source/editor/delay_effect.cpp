#include "delay_effect.h"

#include "effect_factory_support.h"

namespace
{
const EffectIdentity& delayIdentity()
{
    static const auto& identity = requireEffectIdentity ("DELAY");
    return identity;
}
} // namespace

DelayEffect::DelayEffect (juce::ValueTree&& stateToUse, juce::UndoManager* um)
    : EditorEffect (std::move (stateToUse), um, delayIdentity().numAutomatableParameters),
      cutoffLowPass ("cutoffLowPass", "Cutoff LPF", state, undoManager, "Hz", true,
                     {20.0f, 16000.0f, 1.0f, 0.25f}),
      cutoffHighPass ("cutoffHighPass", "Cutoff HPF", state, undoManager, "Hz", true,
                      {20.0f, 16000.0f, 1.0f, 0.25f}),
      delayMode ("delayMode", "Delay Mode", state, undoManager, juce::StringArray{"Stereo", "Ping"}),
      delaySync ("delaySync", "BPM Sync", state, undoManager, juce::StringArray{"Free", "Sync"}),
      time ("time", "Time", state, undoManager, "", true),
      feedback ("feedback", "Feedback", state, undoManager, "", true),
      mix ("mix", "Mix", state, undoManager, "", true)
{
}

DelayEffect::~DelayEffect() = default;

void DelayEffect::process (EditorAudio&, int, const EditorEffectRegion&) {}

bool DelayEffect::crossfadesAtRegionEdges() const
{
    return delayIdentity().crossfadesAtRegionEdges;
}
juce::String DelayEffect::getName() const
{
    return delayIdentity().name;
}
juce::Identifier DelayEffect::getType() const
{
    return delayIdentity().type;
}
juce::Colour DelayEffect::getColour() const
{
    return delayIdentity().getColour();
}
juce::String DelayEffect::getParameterName (int index) const
{
    return delayIdentity().getParameterName (index);
}

std::unique_ptr<EditorEffectComponent> DelayEffect::createEditor()
{
    return std::make_unique<PlainEffectEditor> (409);
}

std::unique_ptr<EditorEffect> DelayEffect::clone (juce::UndoManager* undoManagerToUse) const
{
    return std::make_unique<DelayEffect> (state.createCopy(), undoManagerToUse);
}
