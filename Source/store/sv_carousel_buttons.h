#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The previous or next button of a carousel's title line: only its icon, in
    "pagesPrevNextButtonsBg" (the light colour of the pair, for the store's dark ground),
    contrasted by 0.1 while the mouse is over it and at alpha 0.3 while it or a parent is
    disabled.
*/
class CarouselPrevNextButton : public juce::Button
{
public:
    /** @param iconId  the icon registry's number of the arrow */
    CarouselPrevNextButton (const juce::String& name, int iconId);

    int getIconId() const noexcept { return iconId; }

    /** @internal */
    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

    static constexpr int previousIconId = -973; // "arrow_left" of the second icon set
    static constexpr int nextIconId = -972;     // "arrow_right" of the second icon set

private:
    const int iconId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CarouselPrevNextButton)
};

//==============================================================================
/**
    The "See All" button of a carousel's title line: its text right-aligned and vertically
    centred in the default font, "explorePageHeaderTextFg" as the carousel's title, contrasted by
    0.1 while the mouse is over it.
    Its component name is "Button".
*/
class CarouselShowAllButton : public juce::Button
{
public:
    CarouselShowAllButton();

    /** @internal */
    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CarouselShowAllButton)
};
