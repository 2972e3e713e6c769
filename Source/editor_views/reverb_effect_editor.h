#pragma once

#include "editor_effect_component.h"
#include "image_knob.h"

#include <editor/reverb_effect.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    The reverb's skinned panel: the big size knob between the small tone and mix knobs, over the
    background of "editor_effects/reverb".

    While an effect region plays, the size and mix knobs show an arc from their start to the
    modulated value. Message thread only; the editor must not outlive its effect.
*/
class ReverbEditor : public EditorEffectComponent
{
public:
    //==============================================================================
    /**
        An image knob of the reverb: its arc always starts at the knob's start angle, so it shows
        the value itself, and while modulated the modulated value instead.

        Each gesture begins its own undo transaction. The value and the undo manager must
        outlive the knob.
    */
    class ReverbSlider : public juce::Slider
    {
    public:
        /** The reverb's look: the pictures of "editor_effects/reverb" and an arc in 0xffffc53a. */
        class RotatedDrawableLaf : public ImageKnob::RotatedDrawableLaf
        {
        public:
            explicit RotatedDrawableLaf (bool big);

            /** Draws the arc from the start angle, the face and the turned pointer. */
            void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position,
                                   float startAngle, float endAngle, juce::Slider&) override;

            /** The arc's area: the knob's square inset by 19 (big) or 10 (small) on each side. */
            static juce::Rectangle<int> getArcArea (juce::Rectangle<int> knob, bool big);

            /** The pointer's area: the knob's square inset by 30 (big) or 15 (small) on each side. */
            static juce::Rectangle<int> getIndicatorArea (juce::Rectangle<int> knob, bool big);
        };

        ReverbSlider (EffectValue& value, bool big, juce::UndoManager* undoManager);
        ~ReverbSlider() override;

        /** Shows the arc to a position; does nothing when it shows that position already. */
        void setModulatedValue (float normalisedPosition);

        const RotatedDrawableLaf& getKnobLook() const noexcept { return look; }
        RotatedDrawableLaf& getKnobLook() noexcept { return look; }

        /** @internal */
        void startedDragging() override;

    private:
        RotatedDrawableLaf look;
        juce::UndoManager* undoManager = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbSlider)
    };

    //==============================================================================
    explicit ReverbEditor (ReverbEffect& effect);
    ~ReverbEditor() override;

    /** 338. */
    int getPreferredWidth() const override;

    /** Shows the size of the first modulation entry and the mix of the second at the position. */
    void showModulatedValue (double regionLength, double position,
                             const EffectModulationList& modulations) override;

    /** Ends the size and mix arcs' modulation from their next repaint on. */
    void clearModulatedValue() override;

    //==============================================================================
    ReverbSlider& getToneKnob() noexcept { return toneKnob; }
    ReverbSlider& getSizeKnob() noexcept { return sizeKnob; }
    ReverbSlider& getMixKnob() noexcept { return mixKnob; }

    /** The background picture; null when it is missing. */
    const juce::Drawable* getBackground() const noexcept { return background.get(); }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    ReverbEffect* effect;
    ReverbSlider toneKnob;
    ReverbSlider sizeKnob;
    ReverbSlider mixKnob;
    std::unique_ptr<juce::Drawable> background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbEditor)
};
