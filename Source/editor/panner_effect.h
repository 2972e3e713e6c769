#pragma once

#include "editor_effect.h"
#include "effect_value.h"

//==============================================================================
/**
    Places a stereo region between left and right with an equal-power law whose centre keeps
    unity gain; the position follows automation.

    A panner built on a tree of another type stands in for an effect this version does not know
    (see createEffect()): it leaves the audio as it is.
*/
class PannerEffect : public EditorEffect
{
public:
    /** The skinned panel (in its own header). */
    class Editor;

    /** Builds the effect on the tree (taken over); "pan" rests at the centre (0.5). */
    PannerEffect (juce::ValueTree&& state, juce::UndoManager* undoManager);
    ~PannerEffect() override;

    /**
        Two-channel audio only, other audio stays as it is: with the position p (per sample while
        automated; 0 full left, 1 full right) left *= sqrt (1 - p) / panNormaliser and right *=
        sqrt (p) / panNormaliser. The pre-roll is treated like the rest.
    */
    void process (EditorAudio& audio, int preRollSamples, const EditorEffectRegion& region) override;

    bool crossfadesAtRegionEdges() const override;
    juce::String getName() const override;
    juce::Identifier getType() const override;
    juce::Colour getColour() const override;
    std::unique_ptr<EditorEffect> clone (juce::UndoManager* undoManagerToUse) const override;
    juce::String getParameterName (int index) const override;

    /** True when the effect stands in for an unknown type and so passes audio through. */
    bool isStandIn() const;

    //==============================================================================
    /** 1 / sqrt (2): the gain of each side at the centre, divided out so the centre is unity. */
    static constexpr float panNormaliser = 0.70710677f;

    RangeMappedEffectValue pan;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PannerEffect)
};
