#pragma once

#include "editor_effect.h"
#include "effect_value.h"
#include "grain_stretch_effect_core.h"

#include <vector>

//==============================================================================
/**
    Slows a region down by granular re-reading (GrainStretcher): stretch sets the slow-down,
    grainFreq the grain rate, grainHard short or long grain fades. Stretch and grain frequency
    follow automation, evaluated for every sample.
*/
class GrainStretchEffect : public EditorEffect
{
public:
    /** The skinned panel (in its own header). */
    class Editor;

    GrainStretchEffect (juce::ValueTree&& state, juce::UndoManager* undoManager);
    ~GrainStretchEffect() override;

    /** Stretches the whole buffer in place, the pre-roll included. */
    void process (EditorAudio& audio, int preRollSamples, const EditorEffectRegion& region) override;

    bool crossfadesAtRegionEdges() const override;
    juce::String getName() const override;
    juce::Identifier getType() const override;
    juce::Colour getColour() const override;
    std::unique_ptr<EditorEffect> clone (juce::UndoManager* undoManagerToUse) const override;
    juce::String getParameterName (int index) const override;

    /** The grainHard switch: fades over a tenth of a grain when on, else over half of it. */
    bool isHard() const noexcept { return grainHard.isOn(); }

    //==============================================================================
    RangeMappedEffectValue stretch;
    RangeMappedEffectValue grainFreq;
    EffectToggleValue grainHard;

private:
    GrainStretcher stretcher;
    std::vector<float> stretchValues, grainFreqValues; // per-sample automation, render thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrainStretchEffect)
};
