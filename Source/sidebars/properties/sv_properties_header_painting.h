#pragma once

#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>

#include <juce_gui_basics/juce_gui_basics.h>

/** Drawing shared by the panels of the properties sidebar. */
namespace PropertiesPainting
{
/** The heading face in a style ("Semibold", "Bold") at a height, resolved to the embedded face
    so that it draws the same whichever look and feel is installed.
*/
inline juce::Font headingFont (const juce::String& style, float height)
{
    if (auto face = findEmbeddedTypeface (juce::Font ("Montserrat", style, height)))
        return juce::Font (face).withHeight (height);

    return juce::Font ("Montserrat", style, height);
}

/** Fills the component with the back colour, then its bounds with the panel colour as a rounded
    rectangle of corner size 4.
*/
inline void fillRoundedPanel (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour back,
                              juce::Colour panel)
{
    g.fillAll (back);
    g.setColour (panel);
    g.fillRoundedRectangle (bounds.toFloat(), 4.0f);
}

/** A panel's title in the header band: x margin, width - 2 margin, height min (height, band). */
inline void drawPanelTitle (juce::Graphics& g, const juce::String& title, int width, int height, int margin,
                            int bandHeight)
{
    g.setFont (headingFont ("Bold", 15.0f));
    g.setColour (SvColours::sidebarHeading);
    g.drawText (title, margin, 0, juce::jmax (width - 2 * margin, 0), juce::jmin (juce::jmax (height, 0), bandHeight),
                juce::Justification::centredLeft, true);
}

/** A row's label in the left half and its value in the right half, over the given height. */
inline void drawLabelAndValue (juce::Graphics& g, const juce::String& label, const juce::String& value,
                               int width, int height)
{
    g.setFont (headingFont ("Semibold", 14.0f));
    g.setColour (SvColours::propertiesSidebarItemText);
    g.drawText (label, 7, 0, juce::jmax (width / 2 - 7, 0), height, juce::Justification::centredLeft, true);
    g.drawText (value, width / 2, 0, juce::jmax (width - width / 2 - 7, 0), height,
                juce::Justification::centredRight, true);
}
} // namespace PropertiesPainting
