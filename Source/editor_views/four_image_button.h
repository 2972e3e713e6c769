#pragma once

#include <editor/effect_value.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    An on/off switch of the effect editors drawn from four pictures: on, on while hovered, off
    and off while hovered, each stretched over the button. A missing hover picture shows the
    plain one; a missing plain picture draws nothing.

    The switch toggles its effect value as a bool through the value's juce::Value. A click
    begins its own undo transaction and writes the inverse of the stored bool; a change of the
    value from anywhere else (undo, a preset) moves the switch without a click notification.
    The pictures are shared like film strips (loadEffectSkinImage()).

    Message thread only. The value and the undo manager must outlive the button (the editor
    owns both through its effect).
*/
class FourImageButton : public juce::Button, private juce::Value::Listener
{
public:
    /**
        @param buttonName     the button's name
        @param value          the value it switches, read and written as a bool
        @param onImagePath, onHoverImagePath, offImagePath, offHoverImagePath
                              absolute paths of the pictures; the hover ones may be empty or
                              missing
        @param undoManager    the effect's undo manager, on which each click begins a
                              transaction; nullptr when the value is not undoable
    */
    FourImageButton (const juce::String& buttonName, EffectValue& value, const juce::String& onImagePath,
                     const juce::String& onHoverImagePath, const juce::String& offImagePath,
                     const juce::String& offHoverImagePath, juce::UndoManager* undoManager);

    ~FourImageButton() override;

    /** The value given at construction. */
    EffectValue& getEffectValue() const noexcept { return effectValue; }

    //==============================================================================
    /** @internal */
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;
    /** @internal */
    void clicked() override;

private:
    void valueChanged (juce::Value& value) override;

    EffectValue& effectValue;
    juce::UndoManager* undoManager = nullptr;

    // Refers to the effect value's property; a listener of its own, so that nothing has to be
    // removed from the effect's Value object.
    juce::Value boundValue;

    juce::Image onImage, onHoverImage, offImage, offHoverImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FourImageButton)
};
