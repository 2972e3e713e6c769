#pragma once

#include <editor/effect_value.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    A rotary knob of the skinned effect editors drawn from two pictures: a knob face, drawn over
    the whole knob, and a pointer, turned with the knob's position. Behind the face it can draw a
    modulation arc, from the knob's position to the value a playing effect region gives it.

    The pictures come from an asset folder of "editor_effects": "big_knob2x.png" and
    "big_indicator2x.png" for the big variant, "small_knob2x.png" and "small_indicator2x.png" for
    the small one. A missing picture is left out; the knob keeps working.

    The knob edits its effect value's stored position (0..1) through the value's juce::Value, so
    the effect's state, presets and undo see every turn. Each gesture (a drag, a wheel turn, a
    double click) begins its own undo transaction. A double click restores the value's default
    position where it has one.

    Message thread only. The value and the undo manager must outlive the knob.
*/
class ImageKnob : public juce::Slider
{
public:
    /**
        @param value        the value the knob edits; must not be null
        @param big          the big variant (pictures, arc and pointer insets) or the small one
        @param arcColour    the colour of the modulation arc
        @param assetFolder  the folder of the pictures, e.g. "editor_effects/delay"
        @param undoManager  the effect's undo manager, on which each gesture begins a transaction;
                            nullptr when the value is not undoable
    */
    ImageKnob (EffectValue* value, bool big, juce::Colour arcColour, const juce::String& assetFolder,
               juce::UndoManager* undoManager);
    ~ImageKnob() override;

    //==============================================================================
    /** Shows the modulation arc up to a position. Repaints only when the arc was not shown or
        ran elsewhere.

        @returns true when it changed what the knob shows (and so repainted)
    */
    bool setModulatedValue (float normalisedPosition);

    /** Hides the modulation arc from the next repaint on, without repainting now. */
    void clearModulatedValue();

    //==============================================================================
    /** The look that draws the knob: the two pictures and the modulation arc. */
    class RotatedDrawableLaf : public juce::LookAndFeel_V3
    {
    public:
        /** Loads the pictures of the variant from the folder (the pointer first). */
        RotatedDrawableLaf (bool big, juce::Colour arcColour, const juce::String& assetFolder);
        ~RotatedDrawableLaf() override;

        /** Draws the arc, the face and the turned pointer. */
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position,
                               float startAngle, float endAngle, juce::Slider&) override;

        /** The arc's area: the knob's square inset by 19 (big) or 5 (small) on each side. */
        static juce::Rectangle<int> getArcArea (juce::Rectangle<int> knob, bool big);

        /** The pointer's area: the knob's square inset by 30 (big) or 12 (small) on each side. */
        static juce::Rectangle<int> getIndicatorArea (juce::Rectangle<int> knob, bool big);

        /** Draws the arc from arcStart to arcEnd within arcArea, the face over the whole knob and
            the pointer within indicatorArea, turned to angle: the drawing every variant shares.
        */
        void drawArcFaceAndPointer (juce::Graphics&, juce::Rectangle<int> knob, juce::Rectangle<int> arcArea,
                                    juce::Rectangle<int> indicatorArea, float arcStart, float arcEnd,
                                    float angle) const;

        std::unique_ptr<juce::Drawable> knobImage;      ///< null when the picture is missing
        std::unique_ptr<juce::Drawable> indicatorImage; ///< null when the picture is missing
        bool hasSecondPosition = false;                 ///< draw the arc to secondPosition
        bool isBig = false;
        juce::Colour arcColour;
        float secondPosition = 0.5f;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotatedDrawableLaf)
    };

    /** The knob's look, with its modulation state. */
    const RotatedDrawableLaf& getKnobLook() const noexcept { return *look; }

    /** The value given at construction. */
    EffectValue* getEffectValue() const noexcept { return effectValue; }

    //==============================================================================
    /** @internal */
    void mouseDoubleClick (const juce::MouseEvent&) override;
    /** @internal */
    void startedDragging() override;

private:
    std::unique_ptr<RotatedDrawableLaf> look;
    EffectValue* effectValue = nullptr;
    juce::UndoManager* undoManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageKnob)
};
