#include "sv_carousel_buttons.h"

#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>

//==============================================================================
CarouselPrevNextButton::CarouselPrevNextButton (const juce::String& name, int iconIdToDraw)
    : juce::Button (name), iconId (iconIdToDraw)
{
}

void CarouselPrevNextButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool)
{
    auto* icons = SvCustomIcons::getInstance();

    if (icons == nullptr)
        return;

    // isEnabled() is false also while a parent is disabled.
    const auto enabled = isEnabled();
    // The arrows lie on the store's dark ground, where the dark foreground would vanish: they
    // take the light one of the pair.
    const auto base = SvColours::pagesPrevNextButtonsBg;
    const auto colour = enabled && isMouseOverButton ? base.contrasting (0.1f) : base;
    const juce::Rectangle<float> area (2.0f, 1.5f, (float)juce::jmax (0, getWidth() - 4),
                                       (float)juce::jmax (0, getHeight() - 4));

    // The whole icon fades as one, so its strokes do not darken where they overlap.
    if (!enabled)
        g.beginTransparencyLayer (0.3f);

    icons->drawIcon (g, iconId, area, &colour);

    if (!enabled)
        g.endTransparencyLayer();
}

//==============================================================================
CarouselShowAllButton::CarouselShowAllButton() : juce::Button ("Button") {}

void CarouselShowAllButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool)
{
    // As light as the carousel's title, on the same dark ground.
    const auto base = SvColours::explorePageHeaderTextFg;
    g.setColour (isMouseOverButton ? base.contrasting (0.1f) : base);
    g.setFont (juce::Font());
    g.drawText ("See All", getLocalBounds(), juce::Justification::centredRight, false);
}
