#pragma once

#include "editor_effect.h"
#include "effect_value.h"
#include "reverb_processor.h"

//==============================================================================
/**
    The loop editor's reverb: the ReverbProcessor's combs and all-passes fed in blocks of at most
    128 samples, with size and mix following automation and a crossfading mix (at 0.5 dry and
    wet are both at full level).

    The engine lives as long as the effect and keeps its delay lines and smoothers from one call
    to the next.
*/
class ReverbEffect : public EditorEffect
{
public:
    ReverbEffect (juce::ValueTree&& state, juce::UndoManager* undoManager);
    ~ReverbEffect() override;

    /**
        For each block of at most 128 samples, with the size s and mix t at its first sample: wet
        u = clamp (2 t), dry v = clamp (2 (1 - t))^2; the engine gets the gains v, u^2 and 0, the
        input gain 0.015, the tone (read once per call), damping 0.2 and feedback s * 0.28 + 0.7;
        then the block is processed as stereo for two channels, else as mono on the first.
    */
    void process (EditorAudio& audio, int preRollSamples, const EditorEffectRegion& region) override;

    bool crossfadesAtRegionEdges() const override;
    juce::String getName() const override;
    juce::Identifier getType() const override;
    juce::Colour getColour() const override;
    std::unique_ptr<EditorEffect> clone (juce::UndoManager* undoManagerToUse) const override;
    juce::String getParameterName (int index) const override;

    //==============================================================================
    ReverbProcessor engine;
    RangeMappedEffectValue tone;
    RangeMappedEffectValue size;
    RangeMappedEffectValue mix;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbEffect)
};
