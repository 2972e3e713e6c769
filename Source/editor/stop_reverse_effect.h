#pragma once

#include "editor_effect.h"

#include <juce_audio_basics/juce_audio_basics.h>

//==============================================================================
/** The samples' value at a fractional position by linear interpolation between the two samples
    around it. Never reads outside the samples: a position is held inside 0 .. numSamples - 1,
    and the last sample has no next one to lean towards. numSamples must be above 0.
*/
float readInterpolated (const float* samples, int numSamples, double position) noexcept;

//==============================================================================
/**
    The stop-and-reverse gesture: the region slows to a stop and plays back in reverse. It has
    no parameters and is the one effect the renderer does not crossfade at region edges.

    The first tenth of the block stays as it is; over the next eight tenths a read head starts
    at full speed, slows linearly to a stop half-way and runs back at the same rate, to about
    where it started; the last tenth plays the audio backwards from where the head ended.

    Threads: process() runs on the render thread on clones; the copy it reads is a member,
    grown on need, so a pass at a block size seen before allocates nothing.
*/
class StopAndReverseEffect : public EditorEffect
{
public:
    /** Builds the effect on the tree (taken over) and its parameter values on the tree's children. */
    StopAndReverseEffect (juce::ValueTree&& state, juce::UndoManager* undoManager);
    ~StopAndReverseEffect() override;

    /** Rewrites the block in place; the pre-roll and the region are not used. A block too short
        for a gesture of at least one sample is left as it is.
    */
    void process (EditorAudio& audio, int preRollSamples, const EditorEffectRegion& region) override;

    bool crossfadesAtRegionEdges() const override;
    juce::String getName() const override;
    juce::Identifier getType() const override;
    juce::Colour getColour() const override;
    std::unique_ptr<EditorEffect> clone (juce::UndoManager* undoManagerToUse) const override;
    juce::String getParameterName (int index) const override;

    class Editor;

private:
    juce::AudioBuffer<float> copy;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StopAndReverseEffect)
};
