#pragma once

#include <editor/effect_value.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    A vertical switch between the options of a choice parameter: a rounded track with a thumb
    that steps from option to option, the first option at the bottom, and each option's name in
    capitals beside its thumb position, the selected one in the accent colour.

    The slider runs over 0..1 in steps of 1 / (options − 1) and is bound to the parameter's
    juce::Value, so moving it writes the effect's state. Message thread only; the parameter must
    outlive the slider.
*/
class VerticalSelectionSlider : public juce::Slider
{
public:
    /** @param undoManager  the effect's undo manager, on which each click or drag begins a
                            transaction of its own; nullptr when the choice is not undoable
    */
    VerticalSelectionSlider (EffectSelectionValue& selection, juce::Colour accentColour,
                             juce::UndoManager* undoManager = nullptr);
    ~VerticalSelectionSlider() override;

    /** Where option i's label goes in a control of that size with n options: level with the
        thumb position that selects it, in whole pixels.
    */
    static juce::Rectangle<float> getLabelBox (int width, int height, int numOptions, int option);

    /** The selected option: min (n − 1, floor (n × value)). */
    int getSelectedOption() const;

    juce::Colour getAccentColour() const noexcept { return accent; }

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void startedDragging() override;

private:
    EffectSelectionValue& selection;
    juce::Colour accent;
    juce::UndoManager* undoManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VerticalSelectionSlider)
};
