/*
 * Draws a background and a recoloured logo at the left, and gives the width from x = 80 on to an
 * optional child component that it owns. Both the logo and the child may be null, and each is then
 * skipped.
 */
#include "sv_minimal_toolbar.h"

#include <ui/sv_colour_scheme.h>

#include <zel/zel_data_folders.h>

SvMinimalToolbar::SvMinimalToolbar (std::unique_ptr<juce::Component> toolbarToShow)
    : logo (juce::Drawable::createFromImageFile (zel::getAssetFile ("tabs_bar", "reel.svg"))),
      navigationToolbar (std::move (toolbarToShow))
{
    setName ("SvMinimalToolbar");

    if (navigationToolbar != nullptr)
        addAndMakeVisible (*navigationToolbar);
}

SvMinimalToolbar::~SvMinimalToolbar() = default;

void SvMinimalToolbar::setLogo (std::unique_ptr<juce::Drawable> newLogo)
{
    logo = std::move (newLogo);
    repaint();
}

juce::Rectangle<int> SvMinimalToolbar::getLogoArea (int width, int height)
{
    const auto x = juce::jmin (width, 10);
    // At 200 by 40 this gives x 10, y 12, width 60, height 20. Narrow bars shrink the width, down
    // to 0 at 10 or less.
    return {x, 12, juce::jmin (width - x, 60), juce::jmax (height - 20, 0)};
}

void SvMinimalToolbar::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::navigationToolbarBg);

    if (logo == nullptr)
        return;

    // replaceColour() changes the drawing itself, so a copy is recoloured and the stored logo
    // keeps its black.
    auto copy = logo->createCopy();
    copy->replaceColour (juce::Colours::black, SvColours::filterResultsSubPageSelectedFg);
    copy->drawWithin (g, getLogoArea (getWidth(), getHeight()).toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

void SvMinimalToolbar::resized()
{
    if (navigationToolbar != nullptr)
        navigationToolbar->setBounds (80, 0, getWidth() > 80 ? getWidth() - 80 : 0, getHeight());
}
