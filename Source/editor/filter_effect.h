#pragma once

#include "editor_effect.h"
#include "effect_value.h"
#include "z_filter_svf.h"

#include <memory>
#include <vector>

//==============================================================================
/**
    The loop editor's multimode filter: a two-pole state-variable filter with tanh drive in
    low-pass, band-pass or high-pass mode. Its cutoff follows automation.

    Drive from 0 to 0.2 lowers the shaper's ceiling from +6 dB to 0 dB at unity input gain;
    from 0.2 to 1 it raises the input gain from 0 dB to +18 dB at a ceiling of 0 dB.

    Threads: built and edited on the message thread; process() runs on the render thread on a
    clone. The per-channel filters are members, grown only when a block has more channels and
    reset at the start of every call, so every region starts from silence; a call after the
    first at the same channel count allocates nothing.
*/
class FilterEffect : public EditorEffect
{
public:
    class Editor;

    /** Builds the effect on the tree (taken over) and its parameter values on the tree's children. */
    FilterEffect (juce::ValueTree&& state, juce::UndoManager* undoManager);
    ~FilterEffect() override;

    /** Filters the block in place; while the region modulates the cutoff, the coefficients
        follow it sample by sample. A block without channels, samples or a positive sample rate
        is left unchanged. The pre-roll count is not used.
    */
    void process (EditorAudio& audio, int preRollSamples, const EditorEffectRegion& region) override;

    bool crossfadesAtRegionEdges() const override;
    juce::String getName() const override;
    juce::Identifier getType() const override;
    juce::Colour getColour() const override;
    std::unique_ptr<EditorEffect> clone (juce::UndoManager* undoManagerToUse) const override;
    juce::String getParameterName (int index) const override;

    /** The filter's input gain for a drive position: 0 dB up to 0.2, then up to +18 dB at 1. */
    static float getDriveGain (float drive);

    /** The shaper's ceiling for a drive position: 2 (+6 dB) at 0, down to 1 (0 dB) from 0.2. */
    static float getDriveCeiling (float drive);

    //==============================================================================
    RangeMappedEffectValue cutoff;
    EffectSelectionValue mode;
    EffectValue drive;
    EffectValue resonance;

private:
    std::vector<std::unique_ptr<ZFilter_SVF_TwoPole_TanDrive>> filters; // render thread; grown, never shrunk

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterEffect)
};
