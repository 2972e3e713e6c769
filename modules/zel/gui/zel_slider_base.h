#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zel
{

class LabelZL;

//==============================================================================
/**
    A juce::Slider that shows and reads its value in one of four ways (decibels, a percentage of
    the range, note names, or a plain number with a suffix), highlights an attached label while
    the mouse is over it, and can show the value in a small pop-up while it is dragged.

    Value mapping, dragging, double-click and text editing are juce::Slider's. Message thread
    only.
*/
class SliderBase : public juce::Slider
{
public:
    /** Makes a plain-number slider with whole numbers, no suffix, no label and no pop-up. */
    explicit SliderBase (const juce::String& name = {});

    /** Deletes the value pop-up with the slider. */
    ~SliderBase() override;

    //==============================================================================
    /** When set, it alone turns values into text, whatever the mode. */
    std::function<juce::String (double)> textFromValue;

    /** When set, it alone turns text into values, whatever the mode. */
    std::function<double (const juce::String&)> valueFromText;

    //==============================================================================
    /** Values are linear gains shown in decibels, "-6.0db" for 0.5, "-inf" for 0. Keep the range
        at zero or above: a gain below zero has no decibel value and also shows "-inf".
    */
    void setDecibelMode (bool shouldUseDecibels);

    /** Values are shown as a whole percentage of the range and typed text is read as one. */
    void setPercentMode (bool shouldUsePercent);

    /** Values are frequencies in hertz, shown as note names ("A3", "C#4") when they fall on a
        note and as plain numbers otherwise; typed note names are read relative to the current
        value's octave.
    */
    void setNoteMode (bool shouldUseNotes);

    /** A value of zero (in percent mode: the range start) shows as "OFF". */
    void setOffAtZero (bool shouldShowOff);

    /** Sets the text appended to plain numbers. */
    void setSuffix (const juce::String& newSuffix);

    /** Sets the digits shown after the point of plain numbers; 0 shows whole numbers. */
    void setDecimalPlaces (int newDecimalPlaces);

    /** True when values show in decibels. */
    bool isDecibelMode() const noexcept { return decibelMode; }

    /** True when values show as a percentage of the range. */
    bool isPercentMode() const noexcept { return percentMode; }

    /** True when values are frequencies shown as note names. */
    bool isNoteMode() const noexcept { return noteMode; }

    /** True when zero (in percent mode the range start) shows as "OFF". */
    bool isOffAtZero() const noexcept { return offAtZero; }

    //==============================================================================
    /** Sets the label highlighted while the mouse is over the slider. Not owned: clear it with
        nullptr before the label goes.
    */
    void setAttachedLabel (LabelZL* label) noexcept { attachedLabel = label; }

    /** The attached label, or null. */
    LabelZL* getAttachedLabel() const noexcept { return attachedLabel; }

    //==============================================================================
    /** The band across the slider that shows the value text during a drag and hides itself
        750 ms after the last drag event.
    */
    class ValuePopup : public juce::Component, private juce::Timer
    {
    public:
        /** Makes a hidden pop-up that lets mouse events through to the slider. */
        ValuePopup();

        /** Shows the text and restarts the time after which the pop-up hides itself. */
        void show (const juce::String& newText);

        /** The text shown. */
        const juce::String& getText() const noexcept { return text; }

        /** @internal */
        void paint (juce::Graphics&) override;

    private:
        void timerCallback() override;

        juce::String text;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValuePopup)
    };

    /** Shows or removes the value pop-up. */
    void setShowsValuePopup (bool shouldShow);

    /** The pop-up, or null when the slider has none. */
    ValuePopup* getValuePopup() const noexcept { return valuePopup.get(); }

    //==============================================================================
    /** Turns typed text into a value by the mode; see the mode setters. Text without a number
        gives 0 (in percent mode the range start); an unknown note name keeps the current value.
    */
    double getValueFromText (const juce::String& text) override;

    /** Turns a value into text by the mode; see the mode setters. */
    juce::String getTextFromValue (double value) override;

    /** @internal */
    void mouseEnter (const juce::MouseEvent&) override;
    /** @internal */
    void mouseExit (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent&) override;

private:
    //==============================================================================
    bool decibelMode = false;
    bool percentMode = false;
    bool offAtZero = false;
    bool noteMode = false;
    juce::String suffix;
    int decimalPlaces = 0;
    LabelZL* attachedLabel = nullptr;
    std::unique_ptr<ValuePopup> valuePopup;

    juce::String formatPlainNumber (double value) const;
    void highlightAttachedLabel (bool mouseIsOver);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderBase)
};

} // namespace zel
