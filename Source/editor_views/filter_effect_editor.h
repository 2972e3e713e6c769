#pragma once

#include "editor_effect_component.h"
#include "film_strip_slider.h"
#include "vertical_selection_slider.h"

#include <editor/filter_effect.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    The filter's big cutoff knob: a film strip knob ("Knob_Analog_2x.png" of
    "editor_effects/filter", square frames stacked from the top, made at twice the size shown)
    inside a margin, with an arc from the cutoff to the value a playing effect region gives it.

    Message thread only; the value and the undo manager must outlive it.
*/
class MainFilterCutSlider : public juce::Component
{
public:
    /** The knob inside: the film strip, and the modulation arc over it. */
    class StartSlider : public FilmStripSlider
    {
    public:
        StartSlider (EffectValue* value, juce::Colour arcColour, juce::UndoManager* undoManager);

        /** The angle of a position, from twelve o'clock clockwise: 1.25 pi to 2.75 pi. */
        static float getAngleFor (double position);

        /** @internal */
        void paint (juce::Graphics&) override;

        bool showModulation = false;
        float modulatedValue = 0.0f;

    private:
        juce::Colour arcColour;
    };

    MainFilterCutSlider (EffectValue* value, juce::Colour arcColour, juce::UndoManager* undoManager);
    ~MainFilterCutSlider() override;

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainFilterCutSlider)
};

//==============================================================================
/**
    A small vector knob: a dark rim, a grey ring and a light cap with a dark pointer, 44 points
    across, above 27 points left free for a label.

    Each gesture begins its own undo transaction; a double click restores the value's default
    position, or 0 when it has none. Message thread only.
*/
class AnalogueStyleKnob : public juce::Component
{
public:
    /** The knob inside. */
    class StartSlider : public juce::Slider
    {
    public:
        StartSlider (EffectValue* value, juce::UndoManager* undoManager);

        /** @internal */
        void paint (juce::Graphics&) override;
        /** @internal */
        void mouseDoubleClick (const juce::MouseEvent&) override;
        /** @internal */
        void startedDragging() override;

    private:
        EffectValue* effectValue;
        juce::UndoManager* undoManager;
    };

    AnalogueStyleKnob (EffectValue* value, juce::Colour colour, juce::UndoManager* undoManager);
    ~AnalogueStyleKnob() override;

    StartSlider& getSlider() noexcept { return slider; }

    /** @internal */
    void resized() override;

private:
    StartSlider slider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalogueStyleKnob)
};

//==============================================================================
/**
    The filter's skinned panel: the big cutoff knob, the mode switch (LPF at the bottom, HPF at
    the top) and the drive and resonance knobs over the background of "editor_effects/filter".

    While an effect region plays, the cutoff knob shows an arc to the modulated cutoff.
    Message thread only; the editor must not outlive its effect.
*/
class FilterEffect::Editor : public EditorEffectComponent
{
public:
    explicit Editor (FilterEffect& effect);
    ~Editor() override;

    /** 388. */
    int getPreferredWidth() const override;

    /** Shows the cutoff that the first modulation entry gives at the position; repaints the
        knob only when that differs from what it shows.
    */
    void showModulatedValue (double regionLength, double position, const EffectModulationList& modulations) override;

    /** Hides the cutoff's arc, repainting when it was shown. */
    void clearModulatedValue() override;

    //==============================================================================
    MainFilterCutSlider& getCutoffKnob() noexcept { return cutoffKnob; }
    VerticalSelectionSlider& getModeSelector() noexcept { return modeSelector; }
    AnalogueStyleKnob& getDriveKnob() noexcept { return driveKnob; }
    AnalogueStyleKnob& getResonanceKnob() noexcept { return resonanceKnob; }

    /** The background picture; null when it is missing. */
    const juce::Drawable* getBackground() const noexcept { return background.get(); }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    FilterEffect* effect;
    juce::Colour editorColour;
    MainFilterCutSlider cutoffKnob;
    VerticalSelectionSlider modeSelector;
    AnalogueStyleKnob driveKnob;
    AnalogueStyleKnob resonanceKnob;
    std::unique_ptr<juce::Drawable> background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
