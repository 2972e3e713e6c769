#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    An option row that edits a number as a percentage on a linear bar: the bar is bound to the
    option's value, so a drag writes the option at once. The shown percentage is the value times
    the multiplier (1 for an option that holds a percentage, 100 for one that holds a fraction),
    rounded, with "%"; typed text loses its "%" signs and is divided by the multiplier.

    A stored value outside the range, or none, shows the nearest bound, which is written back to
    the option when the row is built. Message thread.
*/
class PercentagePropertyComponent : public juce::PropertyComponent
{
public:
    class CustomSlider : public juce::Slider
    {
    public:
        explicit CustomSlider (double multiplier);

        double getMultiplier() const noexcept { return multiplier; }

        juce::String getTextFromValue (double value) override;
        double getValueFromText (const juce::String& text) override;

    private:
        const double multiplier;
    };

    PercentagePropertyComponent (const juce::Value& value, const juce::String& label, double multiplier,
                                 double minimum, double maximum, double interval);

    CustomSlider& getSlider() noexcept { return slider; }

    /** Shows the slider's own value again, telling nobody. */
    void refresh() override;

private:
    CustomSlider slider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PercentagePropertyComponent)
};
