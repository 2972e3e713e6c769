#pragma once

#include "editor_effect_component.h"
#include "image_knob.h"
#include "vertical_selection_slider.h"

#include <editor/delay_effect.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    The delay's skinned panel: a big time knob with the delay time under it, four small knobs
    (feedback, mix, high-pass and low-pass cutoff) and two vertical switches (tempo sync and
    mode) over the background picture of "editor_effects/delay".

    While an effect region plays, the time, feedback and mix knobs show an arc to the value the
    region's modulation gives them. Message thread only; the editor must not outlive its effect.
*/
class DelayEffect::Editor : public EditorEffectComponent
{
public:
    /** The delay's image knob, on the delay's pictures. */
    class DelaySlider : public ImageKnob
    {
    public:
        DelaySlider (EffectValue* value, bool big, juce::Colour colour, juce::UndoManager* undoManager);
    };

    /** The delay time as text ("250.0ms", "1/4"), following the sync switch and the time. */
    class TimeDisplay : public juce::Component, private juce::Value::Listener
    {
    public:
        explicit TimeDisplay (DelayEffect* effect);
        ~TimeDisplay() override;

        /** What the display shows: the effect's time text. */
        juce::String getText() const;

        /** @internal */
        void paint (juce::Graphics&) override;

    private:
        void valueChanged (juce::Value&) override;

        DelayEffect* effect;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeDisplay)
    };

    explicit Editor (DelayEffect& effect);
    ~Editor() override;

    /** 409. */
    int getPreferredWidth() const override;

    /** Hands each of time, feedback and mix the value its modulation entry gives at the
        position to its knob; a parameter without an entry shows no arc.
    */
    void showModulatedValue (double regionLength, double position, const EffectModulationList& modulations) override;

    /** Hides the arcs of the time, feedback and mix knobs from their next repaint on. */
    void clearModulatedValue() override;

    //==============================================================================
    DelaySlider& getTimeKnob() noexcept { return timeKnob; }
    DelaySlider& getFeedbackKnob() noexcept { return feedbackKnob; }
    DelaySlider& getMixKnob() noexcept { return mixKnob; }
    DelaySlider& getHighPassKnob() noexcept { return highPassKnob; }
    DelaySlider& getLowPassKnob() noexcept { return lowPassKnob; }
    VerticalSelectionSlider& getSyncSelector() noexcept { return syncSelector; }
    VerticalSelectionSlider& getModeSelector() noexcept { return modeSelector; }
    TimeDisplay& getTimeDisplay() noexcept { return timeDisplay; }

    /** The background picture; null when it is missing. */
    const juce::Drawable* getBackground() const noexcept { return background.get(); }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    static constexpr int bigKnobSize = 153;
    static constexpr int smallKnobSize = 54;

    DelayEffect* effect;
    juce::Colour editorColour;
    juce::Colour selectorColour{0xfff59f76};
    VerticalSelectionSlider syncSelector;
    DelaySlider timeKnob;
    DelaySlider feedbackKnob;
    DelaySlider mixKnob;
    DelaySlider highPassKnob;
    DelaySlider lowPassKnob;
    TimeDisplay timeDisplay;
    VerticalSelectionSlider modeSelector;
    std::unique_ptr<juce::Drawable> background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
