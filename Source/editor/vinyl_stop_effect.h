#pragma once

#include "editor_effect.h"
#include "effect_value.h"

//==============================================================================
/**
    The tape stop ("Tape Stop"): the playback brakes to a standstill over the brake time and
    the rest of the region is silent.

    Its processing leaves the audio as it is for now; its identity, parameters, copies and
    editor width are final, so sessions and presets that hold it load and save it whole.
*/
class VinylStopEffect : public EditorEffect
{
public:
    /** Builds the effect on the tree (taken over) and its parameter values on the tree's children. */
    VinylStopEffect (juce::ValueTree&& state, juce::UndoManager* undoManager);
    ~VinylStopEffect() override;

    /** Leaves the audio unchanged. */
    void process (EditorAudio& audio, int preRollSamples, const EditorEffectRegion& region) override;

    bool crossfadesAtRegionEdges() const override;
    juce::String getName() const override;
    juce::Identifier getType() const override;
    juce::Colour getColour() const override;
    std::unique_ptr<EditorEffectComponent> createEditor() override;
    std::unique_ptr<EditorEffect> clone (juce::UndoManager* undoManagerToUse) const override;
    juce::String getParameterName (int index) const override;

    //==============================================================================
    RangeMappedEffectValue brakeTime;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VinylStopEffect)
};
