#pragma once

#include "editor_effect_component.h"
#include "effect_value_knob.h"

#include <editor/effect_value.h>
#include <editor/vinyl_stop_effect.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    A rotary knob drawn as one picture turned with the value: the indicator drawable, scaled to
    fit the knob and centred, rotated about the knob's middle from the start of the rotary range
    (at 0) to its end (at 1). No knob background, no value arc, no text box.

    The knob edits its effect value's stored position (0..1) through the value's juce::Value.
    Each gesture (a drag, a wheel turn, a double click) begins its own undo transaction, so one
    Undo takes back exactly that gesture; a double click restores the value's default when it has
    one and does nothing otherwise.

    Message thread only. The value and the undo manager must outlive the knob.
*/
class SkinnedSimpleSlider : public EffectValueKnob
{
public:
    /** The look that turns the indicator; draws nothing without one. */
    class RotatedDrawableLaf : public juce::LookAndFeel_V3
    {
    public:
        explicit RotatedDrawableLaf (std::unique_ptr<juce::Drawable> indicator);
        ~RotatedDrawableLaf() override;

        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float startAngle, float endAngle, juce::Slider& slider) override;

        const juce::Drawable* getIndicator() const noexcept { return indicator.get(); }

    private:
        std::unique_ptr<juce::Drawable> indicator;
    };

    /**
        @param value        the value the knob edits
        @param indicator    the picture to turn; may be null (then nothing is drawn)
        @param undoManager  the effect's undo manager, on which each gesture begins a
                            transaction; nullptr when the value is not undoable
    */
    SkinnedSimpleSlider (EffectValue& value, std::unique_ptr<juce::Drawable> indicator,
                         juce::UndoManager* undoManager);
    ~SkinnedSimpleSlider() override;

    RotatedDrawableLaf& getKnobLook() noexcept { return knobLook; }

private:
    RotatedDrawableLaf knobLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SkinnedSimpleSlider)
};

//==============================================================================
/**
    The tape stop's panel: one knob for the brake time over the panel's picture, both from the
    asset folder "editor_effects/vinyl_stop" ("indicator2x.png", "background2x.png"). It shows
    no modulated values (nothing of the tape stop is automated). Message thread only; the effect
    must outlive the editor.
*/
class VinylStopEditor : public EditorEffectComponent
{
public:
    explicit VinylStopEditor (VinylStopEffect& effectToEdit);
    ~VinylStopEditor() override;

    int getPreferredWidth() const override { return 288; }

    SkinnedSimpleSlider& getBrakeTimeKnob() noexcept { return brakeTimeKnob; }

    /** True when the background picture could be loaded. */
    bool hasBackground() const noexcept { return background != nullptr; }

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    SkinnedSimpleSlider brakeTimeKnob;
    std::unique_ptr<juce::Drawable> background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VinylStopEditor)
};
