#pragma once

#include "editor_effect_component.h"

#include <editor/panner_effect.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    The panner's big image knob in a component of its own: the knob takes the full width and at
    most 156 pixels of height.

    Message thread only; the value and the undo manager must outlive it.
*/
class PannerSlider : public juce::Component
{
public:
    /**
        The knob: a face and a turned pointer, and while modulated a broad arc from the modulated
        position to the value. A double click centres it (the value's default, 0.5); each gesture
        begins its own undo transaction.
    */
    class StartSlider : public juce::Slider, private juce::Value::Listener
    {
    public:
        StartSlider (EffectValue& value, juce::Colour colour, juce::UndoManager* undoManager);
        ~StartSlider() override;

        /** The angle of a position, clockwise from twelve o'clock: 1.25 pi to 2.75 pi. */
        static float getAngleFor (double position);

        /** The face picture and the pointer picture; null when missing. */
        const juce::Drawable* getKnobImage() const noexcept { return knobImage.get(); }
        const juce::Drawable* getPointerImage() const noexcept { return pointerImage.get(); }

        /** @internal */
        void paint (juce::Graphics&) override;
        /** @internal */
        void mouseDoubleClick (const juce::MouseEvent&) override;
        /** @internal */
        void startedDragging() override;

        bool showModulation = false;
        float modulatedPosition = 0.5f;

    private:
        void valueChanged (juce::Value&) override;

        EffectValue& effectValue;
        juce::UndoManager* undoManager = nullptr;
        juce::Colour colour; // kept for the look; the knob's pictures carry their own colours
        std::unique_ptr<juce::Drawable> knobImage, pointerImage;

        // Refers to the value's property, a listener of its own.
        juce::Value watchedValue;
    };

    PannerSlider (EffectValue& value, juce::Colour colour, juce::UndoManager* undoManager);
    ~PannerSlider() override;

    /** Shows the arc to a position; repaints only when something changed.

        @returns true when it changed what the knob shows
    */
    bool setModulatedValue (float normalisedPosition);

    /** Hides the arc, repainting when it was shown. */
    void clearModulatedValue();

    StartSlider& getSlider() noexcept { return slider; }

    /** @internal */
    void resized() override;

private:
    StartSlider slider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PannerSlider)
};

//==============================================================================
/**
    The panner's skinned panel: one big knob over the background of "editor_effects/panner",
    with an arc to the modulated position while an effect region plays.

    Message thread only; the editor must not outlive its effect.
*/
class PannerEffect::Editor : public EditorEffectComponent
{
public:
    explicit Editor (PannerEffect& effect);
    ~Editor() override;

    /** 288. */
    int getPreferredWidth() const override;

    /** Shows the position the first modulation entry gives; repaints only on a change. */
    void showModulatedValue (double regionLength, double position,
                             const EffectModulationList& modulations) override;

    /** Hides the arc, repainting when it was shown. */
    void clearModulatedValue() override;

    PannerSlider& getPanKnob() noexcept { return panKnob; }

    /** The background picture; null when it is missing. */
    const juce::Drawable* getBackground() const noexcept { return background.get(); }

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    PannerEffect* effect;
    PannerSlider panKnob;
    std::unique_ptr<juce::Drawable> background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
