#pragma once

#include "editor_effect.h"
#include "effect_value.h"

#include <juce_audio_basics/juce_audio_basics.h>

//==============================================================================
/**
    The tape stop ("Tape Stop"): the playback brakes to a standstill over the brake time and
    the rest of the region is silent.

    The braking starts a fifth of the brake time into the region (at most 0.2 s): from there a
    read head slows linearly from full speed to a stop over the rest of the brake time, fading
    out over the last tenth of its speed; after it the region is silent. A region that ends
    before the head has stopped ends still moving.

    Threads: process() runs on the render thread on clones and reads the brake time's cached
    copy; the copy it reads is a member, grown on need, so a pass at a block size seen before
    allocates nothing.
*/
class VinylStopEffect : public EditorEffect
{
public:
    /** Builds the effect on the tree (taken over) and its parameter values on the tree's children. */
    VinylStopEffect (juce::ValueTree&& state, juce::UndoManager* undoManager);
    ~VinylStopEffect() override;

    /** Rewrites the block in place; the pre-roll and the region are not used. A block that ends
        before the braking starts, or a braking shorter than one sample (a rate of 0), is left
        as it is.
    */
    void process (EditorAudio& audio, int preRollSamples, const EditorEffectRegion& region) override;

    bool crossfadesAtRegionEdges() const override;
    juce::String getName() const override;
    juce::Identifier getType() const override;
    juce::Colour getColour() const override;
    std::unique_ptr<EditorEffect> clone (juce::UndoManager* undoManagerToUse) const override;
    juce::String getParameterName (int index) const override;

    //==============================================================================
    RangeMappedEffectValue brakeTime;

private:
    juce::AudioBuffer<float> copy;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VinylStopEffect)
};
