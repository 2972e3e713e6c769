/*
 * Draws simple sidebar panels from data that setters push in. Painting reads only what a panel has
 * stored, so new data shows after a repaint. The filename panel leaves that repaint to rebuild(),
 * while the other two repaint as soon as their items or attributes are set. Those two also share
 * paintStandinPanel for their look.
 */
#include "sv_sidebar_inner_standin_views.h"

#include <ui/sv_colour_scheme.h>

namespace
{
// Each removeFromTop call cuts its strip off what is left of the area, so the title must be drawn
// before the text. The two strips take 34 and 40 pixels; the background fills the whole bounds,
// whatever their height.
void paintStandinPanel (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title,
                        const juce::String& text)
{
    g.setColour (SvColours::propertiesSidebarFilenameAndWaveformBg);
    g.fillRoundedRectangle (bounds.toFloat(), 4.0f);
    g.setColour (SvColours::sidebarHeading);
    auto area = bounds.reduced (10, 0);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (title, area.removeFromTop (34), juce::Justification::centredLeft, true);
    g.setFont (juce::Font (14.0f));
    g.drawFittedText (text, area.removeFromTop (40), juce::Justification::topLeft, 2);
}
} // namespace

//==============================================================================
FilanameAndWaveformComponent::FilanameAndWaveformComponent (const SystemContext&, PropertiesSidebar::SidebarInner&) {}

// Has to follow setItems, which neither repaints nor updates itemName; otherwise a newly selected
// single item could be painted under the previous name. With no item or several, the name is left
// empty and paint does not read it.
void FilanameAndWaveformComponent::rebuild()
{
    itemName = items.size() == 1 ? items.front().getName() : juce::String();
    repaint();
}

void FilanameAndWaveformComponent::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::sidebarBg);
    g.setColour (SvColours::propertiesSidebarFilenameAndWaveformBg);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    g.setColour (SvColours::sidebarHeading);
    g.setFont (juce::Font (14.0f, juce::Font::bold));

    if (items.empty())
        g.drawText ("Click on an item to see properties", getLocalBounds(), juce::Justification::centred, true);
    else if (items.size() > 1)
        g.drawText (juce::String ((int)items.size()) + " items selected", getLocalBounds(),
                    juce::Justification::centred, false);
    else
        g.drawFittedText (itemName, getLocalBounds().reduced (10), juce::Justification::topLeft, 3);
}

//==============================================================================
AudioAttributesComponent::AudioAttributesComponent (const SystemContext&) {}

void AudioAttributesComponent::setItems (std::vector<CloudItem> newItems)
{
    items = std::move (newItems);
    repaint();
}

void AudioAttributesComponent::setAttributes (std::vector<AttributeValues> newAttributes)
{
    attributes = std::move (newAttributes);
    repaint();
}

// Adds up the title and text strips that paintStandinPanel cuts, 74 pixels, so the two must change
// together. The width plays no part because the text is fitted into two lines at most.
int AudioAttributesComponent::getHeightForWidth (int)
{
    return 34 + 40;
}

void AudioAttributesComponent::paint (juce::Graphics& g)
{
    // Absent records count towards the total but not as analysed: five records with two absent
    // read "3 of 5 analysed".
    const auto known = std::count_if (attributes.begin(), attributes.end(),
                                      [] (const AttributeValues& v) { return !FastAttributes::isAbsent (v); });
    paintStandinPanel (g, getLocalBounds(), "Audio Attributes",
                       attributes.empty() ? juce::String ("-")
                                          : juce::String ((int)known) + " of " + juce::String ((int)attributes.size())
                                                + " analysed");
}

//==============================================================================
FileInformationComponent::FileInformationComponent (const SystemContext&) {}

void FileInformationComponent::setItems (std::vector<CloudItem> newItems)
{
    items = std::move (newItems);
    repaint();
}

void FileInformationComponent::paint (juce::Graphics& g)
{
    juce::String text = "no item selected";

    if (items.size() == 1)
        text = items.front().getName();
    else if (items.size() > 1)
        text = juce::String ((int)items.size()) + " files";

    paintStandinPanel (g, getLocalBounds(), "File Information", text);
}
