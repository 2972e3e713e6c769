#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class EffectModulationList;

//==============================================================================
/**
    The base of every effect editor: a component that can show the values its effect's
    parameters take while an effect region plays, and that tells the dock how wide it wants to
    be. The dock lays editors out side by side at roundToInt (getPreferredWidth() * 0.8) + 4
    pixels each.

    Message thread only.
*/
class EditorEffectComponent : public juce::Component
{
public:
    EditorEffectComponent();
    ~EditorEffectComponent() override;

    /** Shows where the modulated parameters stand at a moment of a playing region; does nothing
        here.

        @param regionLength  the region's length in beats
        @param position      the play position within the region in beats
        @param modulations   the modulation entries in parameter order
    */
    virtual void showModulatedValue (double regionLength, double position, const EffectModulationList& modulations);

    /** Stops showing modulated values; does nothing here. */
    virtual void clearModulatedValue();

    /** The width the editor wants, in pixels. */
    virtual int getPreferredWidth() const = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorEffectComponent)
};
