#pragma once

#include "editor_effect.h"

//==============================================================================
/**
    The stop-and-reverse gesture: the region slows to a stop and plays back in reverse. It has
    no parameters and is the one effect the renderer does not crossfade at region edges.

    Its processing leaves the audio as it is for now; its identity, parameters, copies and
    editor width are final, so sessions and presets that hold it load and save it whole.
*/
class StopAndReverseEffect : public EditorEffect
{
public:
    /** Builds the effect on the tree (taken over) and its parameter values on the tree's children. */
    StopAndReverseEffect (juce::ValueTree&& state, juce::UndoManager* undoManager);
    ~StopAndReverseEffect() override;

    /** Leaves the audio unchanged. */
    void process (EditorAudio& audio, int preRollSamples, const EditorEffectRegion& region) override;

    bool crossfadesAtRegionEdges() const override;
    juce::String getName() const override;
    juce::Identifier getType() const override;
    juce::Colour getColour() const override;
    std::unique_ptr<EditorEffectComponent> createEditor() override;
    std::unique_ptr<EditorEffect> clone (juce::UndoManager* undoManagerToUse) const override;
    juce::String getParameterName (int index) const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StopAndReverseEffect)
};
