/*
 * Shows a number as a percentage on a bar that shares its juce::Value with the option. The slider
 * converts between value and text in both directions, and the constructor brings a missing or
 * out-of-range option into range.
 */
#include "sv_percentage_property_component.h"

#include <ui/sv_colour_scheme.h>

//==============================================================================
PercentagePropertyComponent::CustomSlider::CustomSlider (double multiplierToUse) : multiplier (multiplierToUse)
{
}

juce::String PercentagePropertyComponent::CustomSlider::getTextFromValue (double value)
{
    // With multiplier 100, 0.756 reads "76%"; typing "76%" gives 0.76.
    return juce::String (juce::roundToInt (value * multiplier)) + "%";
}

double PercentagePropertyComponent::CustomSlider::getValueFromText (const juce::String& text)
{
    return text.removeCharacters ("%").trim().getDoubleValue() / multiplier;
}

//==============================================================================
PercentagePropertyComponent::PercentagePropertyComponent (const juce::Value& value, const juce::String& label,
                                                          double multiplier, double minimum, double maximum,
                                                          double interval)
    : juce::PropertyComponent (label, 25), slider (multiplier)
{
    addAndMakeVisible (slider);
    slider.setRange (minimum, maximum, interval);
    slider.setSkewFactor (1.0, false);
    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setColour (juce::Slider::textBoxTextColourId, SvColours::preferencesPropertyEnabledText);

    // Bound before the correction below: from here on, setting the slider's value object sets the
    // option too.
    slider.getValueObject().referTo (value);

    // A stored value out of range, or none, is shown and written back as the nearest bound: the
    // slider would only show it limited and leave the option as it was.
    const auto stored = value.getValue();
    const auto limited = stored.isVoid() ? minimum : juce::jlimit (minimum, maximum, (double)stored);

    // With a range of 50 to 200, a stored 300 is replaced by 200 and a missing value by 50; a
    // value in range is not written.
    if (stored.isVoid() || limited != (double)stored)
        slider.getValueObject().setValue (limited);
}

void PercentagePropertyComponent::refresh()
{
    slider.setValue (slider.getValue(), juce::dontSendNotification);
}
