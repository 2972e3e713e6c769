#pragma once

#include "editor_effect.h"

#include <memory>

//==============================================================================
/**
    Builds the effect that a stored effect tree (from a session, a preset or a copied track)
    stands for, by the tree's type:

    "REVERB1" ReverbEffect, "DELAY" DelayEffect, "Eq" EqEffect, "FILTER_SIMPLE" FilterEffect,
    "TAPESTOP" VinylStopEffect, "STOPREVERSE" StopAndReverseEffect, "GRAINSTRETCH"
    GrainStretchEffect, "COMPRESSOR_TWO" CompressorTwoEffect, "PANNER" PannerEffect,
    "Convolution" ConvolutionEffect.

    A non-empty preset name is written to "_presetname" and a non-empty preset file to
    "_presetfile" first, both without the undo manager.

    A type outside the table (a session or preset from a newer version) is logged as an error
    and gets a stand-in PannerEffect built on a copy of the tree: the stand-in passes audio
    through and the stored tree stays exactly as it was, so saving the session again keeps the
    unknown effect for the version that knows it.

    @param tree        the effect's tree, taken over
    @returns the new effect, owned by the caller; nullptr for an invalid tree (a preset file that
             did not parse)

    Message thread.
*/
std::unique_ptr<EditorEffect> createEffect (juce::ValueTree tree, juce::UndoManager* undoManager,
                                            const juce::String& presetName, const juce::String& presetFile);
