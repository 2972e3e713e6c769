/*
 * Paints one notice in layers, back to front: the dimming, a shadow, the panel with its border,
 * then the text, all placed by the rectangle from getPanelBounds().
 */
#include "sv_closing_dialog.h"

#include <ui/sv_colour_scheme.h>

ClosingSonivaultDialog::ClosingSonivaultDialog()
{
    setName ("quitting");
    setInterceptsMouseClicks (true, false);
    setVisible (false);
}

ClosingSonivaultDialog::~ClosingSonivaultDialog() = default;

juce::Rectangle<int> ClosingSonivaultDialog::getPanelBounds (juce::Rectangle<int> dialogBounds)
{
    // In a 300 x 60 dialog the centred panel would start at (-52, -10); the intersection cuts it
    // back to 300 x 60.
    return dialogBounds.withSizeKeepingCentre (panelWidth, panelHeight).getIntersection (dialogBounds);
}

void ClosingSonivaultDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.6f));

    const auto panel = getPanelBounds (getLocalBounds());

    juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 12, {}).drawForRectangle (g, panel);

    g.setColour (SvColours::dialogBg);
    g.fillRect (panel);
    g.setColour (SvColours::dialogBorder);
    g.drawRect (panel);

    g.setColour (SvColours::dialogTextBody);
    g.setFont (18.0f);
    g.drawText (closingText, panel, juce::Justification::centred, true);
}
