#include "zel_slider_base.h"

#include "zel_label_zl.h"

#include <zel/zel_pitch.h>

#include <cmath>

namespace zel
{

namespace
{
// Whole numbers as the slider shows them: add a half and truncate towards zero. Values that no
// integer can hold (infinities, NaN, huge values) are written as doubles instead of being
// converted, which C++ leaves undefined.
juce::String sliderWholeNumber (double x)
{
    const auto whole = std::trunc (x + 0.5);

    if (std::isfinite (whole) && std::abs (whole) < 9.0e15)
        return juce::String ((juce::int64)whole);

    return juce::String (x);
}
} // namespace

//==============================================================================
SliderBase::ValuePopup::ValuePopup()
{
    setInterceptsMouseClicks (false, false);
}

void SliderBase::ValuePopup::show (const juce::String& newText)
{
    setVisible (true);
    toFront (false);
    startTimer (750);

    if (text != newText)
    {
        text = newText;
        repaint();
    }
}

void SliderBase::ValuePopup::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (juce::Colours::black.withAlpha (0.75f));
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (juce::jmin (12.0f, area.getHeight())));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}

void SliderBase::ValuePopup::timerCallback()
{
    stopTimer();
    setVisible (false);
}

//==============================================================================
SliderBase::SliderBase (const juce::String& name) : juce::Slider (name) {}

SliderBase::~SliderBase() = default;

void SliderBase::setDecibelMode (bool shouldUseDecibels)
{
    decibelMode = shouldUseDecibels;
    updateText();
}

void SliderBase::setPercentMode (bool shouldUsePercent)
{
    percentMode = shouldUsePercent;
    updateText();
}

void SliderBase::setNoteMode (bool shouldUseNotes)
{
    noteMode = shouldUseNotes;
    updateText();
}

void SliderBase::setOffAtZero (bool shouldShowOff)
{
    offAtZero = shouldShowOff;
    updateText();
}

void SliderBase::setSuffix (const juce::String& newSuffix)
{
    suffix = newSuffix;
    updateText();
}

void SliderBase::setDecimalPlaces (int newDecimalPlaces)
{
    decimalPlaces = newDecimalPlaces;
    updateText();
}

void SliderBase::setShowsValuePopup (bool shouldShow)
{
    if (!shouldShow)
    {
        valuePopup.reset();
        return;
    }

    if (valuePopup == nullptr)
    {
        valuePopup = std::make_unique<ValuePopup>();
        addChildComponent (*valuePopup);
    }
}

//==============================================================================
double SliderBase::getValueFromText (const juce::String& text)
{
    if (valueFromText)
        return valueFromText (text);

    const auto number = text.getDoubleValue();

    if (percentMode)
    {
        const auto start = getMinimum();
        return start + (getMaximum() - start) * number * 0.01;
    }

    if (decibelMode)
        return text == "-inf" ? 0.0 : std::pow (10.0, number * 0.05);

    if (noteMode && text.containsAnyOf ("abcdefgABCDEFG"))
    {
        auto frequency = getValue();
        noteNameToFrequency (frequency, text);
        return frequency;
    }

    return number;
}

juce::String SliderBase::getTextFromValue (double value)
{
    if (textFromValue)
        return textFromValue (value);

    if (!percentMode && offAtZero && value == 0.0)
        return "OFF";

    if (decibelMode)
    {
        // Zero, negative gains and NaN have no decibel value.
        if (!(value > 0.0))
            return "-inf";

        return juce::String (20.0 * std::log10 (value), 1) + "db";
    }

    if (noteMode)
    {
        const auto exactNote = frequencyToExactNote (value);

        // Frequencies without a note (zero, negative, not finite) show as numbers.
        if (!std::isfinite (exactNote))
            return formatPlainNumber (value);

        const auto cents = std::round ((exactNote - std::round (exactNote)) * 100.0);

        if (cents != 0.0)
            return formatPlainNumber (value);

        // Ties to even, the default rounding mode; a finite note lies well inside int.
        return noteToName ((int)std::nearbyint (exactNote));
    }

    if (!percentMode)
        return formatPlainNumber (value);

    const auto start = getMinimum();
    const auto proportion = (value - start) / (getMaximum() - start);

    if (proportion == 0.0 && offAtZero)
        return "OFF";

    return sliderWholeNumber (proportion * 100.0) + "%";
}

juce::String SliderBase::formatPlainNumber (double value) const
{
    const auto number = decimalPlaces > 0 ? juce::String (value, decimalPlaces) : sliderWholeNumber (value);
    return number + suffix;
}

//==============================================================================
void SliderBase::mouseEnter (const juce::MouseEvent& e)
{
    // juce::Slider closes its value bubble only on exit; its own pop-up would otherwise cover
    // the value pop-up and the highlighted label.
    juce::Slider::mouseExit (e);
    highlightAttachedLabel (true);
}

void SliderBase::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    highlightAttachedLabel (false);
}

void SliderBase::highlightAttachedLabel (bool mouseIsOver)
{
    if (attachedLabel == nullptr)
        return;

    attachedLabel->setMouseIsOver (mouseIsOver);

    if (!attachedLabel->hasFixedColour())
    {
        attachedLabel->setColour (juce::Label::textColourId,
                                  juce::Colour (mouseIsOver ? 0xffffffff : 0xffc0c0c0));
        attachedLabel->repaint();
    }
}

void SliderBase::mouseDrag (const juce::MouseEvent& e)
{
    if (isEnabled())
        juce::Slider::mouseDrag (e);

    if (valuePopup == nullptr)
        return;

    // A band 14 or 15 pixels high centred on the slider inset by 2; on sliders of 12 pixels or
    // less it reaches outside them so that the text stays readable.
    const auto h4 = getHeight() >= 5 ? getHeight() - 4 : 0;
    const auto w4 = getWidth() >= 5 ? getWidth() - 4 : 0;
    const auto c = (h4 - 14) / 2;
    valuePopup->setBounds (2, c + 2, w4, h4 - 2 * c);
    valuePopup->show (getTextFromValue (getValue()));
}

} // namespace zel
