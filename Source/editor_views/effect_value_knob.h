#pragma once

#include <editor/effect_value.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    A rotary knob that edits an effect value's stored position (0..1) through the value's
    juce::Value, so the effect's state, presets and undo see every turn. Each gesture begins its
    own undo transaction, so one Undo takes back exactly that gesture.

    The knob's look and text box are the subclass's. Message thread only. The value and the undo
    manager must outlive the knob.
*/
class EffectValueKnob : public juce::Slider
{
public:
    /** @param value        the value the knob edits
        @param undoManager  the effect's undo manager, on which each gesture begins a
                            transaction; nullptr when the value is not undoable
    */
    EffectValueKnob (EffectValue& value, juce::UndoManager* undoManagerToUse)
        : effectValue (value), undoManager (undoManagerToUse)
    {
        setRange (0.0, 1.0, 0.0);
        getValueObject().referTo (effectValue.getValueObject());
        setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    }

    EffectValue& getEffectValue() const noexcept { return effectValue; }

    /** @internal */
    void startedDragging() override
    {
        if (undoManager != nullptr)
            undoManager->beginNewTransaction ("turn knob");
    }

private:
    EffectValue& effectValue;
    juce::UndoManager* undoManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectValueKnob)
};
