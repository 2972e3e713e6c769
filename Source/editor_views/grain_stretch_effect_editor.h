#pragma once

#include "editor_effect_component.h"

#include <editor/grain_stretch_effect.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    The grain stretch's big speed knob: a face picture, a 61-segment ring from teal to red up to
    the value, a pointer, and the speed as text: "freeze" at the top of the range, else the
    slow-down factor 32^v with one decimal and "X" ("5.7X" at the middle). While an effect region
    plays, an arc runs from the value to the modulated value.

    Each gesture begins its own undo transaction; a double click restores the value's default, or
    0 when it has none. Message thread only; the value and the undo manager must outlive it.
*/
class GrainStretchSpeedKnob : public juce::Slider, private juce::Value::Listener
{
public:
    GrainStretchSpeedKnob (EffectValue& value, juce::UndoManager* undoManager);
    ~GrainStretchSpeedKnob() override;

    /** The text the knob shows for a position (0..1). */
    static juce::String getSpeedText (double position);

    /** The angle of a position, clockwise from twelve o'clock: 1.25 pi to 2.75 pi. */
    static float getAngleFor (double position);

    /** Shows the arc to a position; does nothing when it shows that position already.

        @returns true when it changed what the knob shows (and so repainted)
    */
    bool setModulatedValue (float normalisedPosition);

    /** Hides the arc, repainting when it was shown. */
    void clearModulatedValue();

    bool isShowingModulation() const noexcept { return showModulation; }
    float getModulatedPosition() const noexcept { return modulatedPosition; }

    /** The face picture; null when it is missing. */
    const juce::Drawable* getKnobImage() const noexcept { return knobImage.get(); }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void mouseDoubleClick (const juce::MouseEvent&) override;
    /** @internal */
    void startedDragging() override;

private:
    void valueChanged (juce::Value&) override;

    std::unique_ptr<juce::Drawable> knobImage;
    EffectValue& effectValue;
    juce::UndoManager* undoManager = nullptr;
    float modulatedPosition = 0.5f;
    bool showModulation = false;
    juce::Colour arcColour{0xffff0000};

    // Refers to the value's property, a listener of its own.
    juce::Value watchedValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrainStretchSpeedKnob)
};

//==============================================================================
/**
    The grain frequency's small image knob, turning over its own range (3.9095375 to 8.6393795
    radians, one degree before the speed knob's start). It borrows the delay's small pointer and
    draws it over the grain stretch's own face; while modulated an arc runs from the value to
    the modulated value.

    Each gesture begins its own undo transaction. Message thread only.
*/
class GrainFreqKnob : public juce::Slider
{
public:
    static constexpr float startAngle = 3.9095375f;
    static constexpr float endAngle = 8.6393795f;

    /** The look: the face, the arc (inset 5) and the pointer (inset 10). */
    class RotatedDrawableLaf : public juce::LookAndFeel_V3
    {
    public:
        explicit RotatedDrawableLaf (juce::Colour arcColour);

        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position,
                               float startAngle, float endAngle, juce::Slider&) override;

        std::unique_ptr<juce::Drawable> knobImage;      ///< null when the picture is missing
        std::unique_ptr<juce::Drawable> indicatorImage; ///< null when the picture is missing
        bool hasSecondPosition = false;
        juce::Colour arcColour;
        float secondPosition = 0.5f;
    };

    GrainFreqKnob (EffectValue& value, juce::Colour arcColour, juce::UndoManager* undoManager);
    ~GrainFreqKnob() override;

    RotatedDrawableLaf& getKnobLook() noexcept { return look; }

    /** @internal */
    void startedDragging() override;

private:
    RotatedDrawableLaf look;
    juce::UndoManager* undoManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrainFreqKnob)
};

//==============================================================================
/**
    The hard/soft switch of the grain fades: "switch-hard.png" when on, "switch-soft.png" when
    off. A click toggles the value as one undo step; a change from elsewhere (undo, a preset)
    moves the switch. Message thread only.
*/
class SmoothButton : public juce::Button, private juce::Value::Listener
{
public:
    SmoothButton (EffectToggleValue& value, juce::UndoManager* undoManager);
    ~SmoothButton() override;

    /** The picture of a state; null when it is missing. */
    const juce::Drawable* getImage (bool on) const noexcept { return on ? hardImage.get() : softImage.get(); }

    /** @internal */
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;
    /** @internal */
    void clicked() override;

private:
    void valueChanged (juce::Value&) override;

    juce::Value boundValue;
    juce::UndoManager* undoManager = nullptr;
    std::unique_ptr<juce::Drawable> hardImage, softImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmoothButton)
};

//==============================================================================
/**
    The grain stretch's skinned panel: the speed knob, the grain frequency knob and the hard/soft
    switch over the background of "editor_effects/grainstretch".

    Message thread only; the editor must not outlive its effect.
*/
class GrainStretchEffect::Editor : public EditorEffectComponent
{
public:
    explicit Editor (GrainStretchEffect& effect);
    ~Editor() override;

    /** 364. */
    int getPreferredWidth() const override;

    /** Shows the stretch of the first modulation entry and the grain frequency of the second. */
    void showModulatedValue (double regionLength, double position,
                             const EffectModulationList& modulations) override;

    /** Hides the speed knob's arc (repainting when shown) and ends the frequency knob's. */
    void clearModulatedValue() override;

    //==============================================================================
    GrainStretchSpeedKnob& getSpeedKnob() noexcept { return speedKnob; }
    GrainFreqKnob& getFrequencyKnob() noexcept { return frequencyKnob; }
    SmoothButton& getHardButton() noexcept { return hardButton; }

    /** The background picture; null when it is missing. */
    const juce::Drawable* getBackground() const noexcept { return background.get(); }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    GrainStretchEffect* effect;
    GrainStretchSpeedKnob speedKnob;
    GrainFreqKnob frequencyKnob;
    SmoothButton hardButton;
    std::unique_ptr<juce::Drawable> background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
