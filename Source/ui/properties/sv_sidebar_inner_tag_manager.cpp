/*
 * Lists the names of all tags in alphabetical order. refreshTags copies them from the tag manager
 * into names, and the list's row callbacks read only that copy, so later tag changes show after
 * another refreshTags call.
 */
#include "sv_sidebar_inner_tag_manager.h"

#include <svsdk/sv_tag_manager.h>
#include <ui/sv_colour_scheme.h>

SvTagManagerView::SvTagManagerView (const SystemContext& services) : tagManager (services.tagManager)
{
    list.setRowHeight (22);
    list.setColour (juce::ListBox::backgroundColourId, SvColours::propertiesSidebarFilenameAndWaveformBg);
    addAndMakeVisible (list);
    refreshTags();
}

void SvTagManagerView::refreshTags()
{
    names.clear();

    if (tagManager != nullptr)
        for (const auto& uuid : tagManager->getAllTags())
            names.add (tagManager->getTag (uuid).name);

    // Natural order puts "Kick 2" before "Kick 10".
    names.sortNatural();
    list.updateContent();
    list.repaint();
}

void SvTagManagerView::resized()
{
    list.setBounds (getLocalBounds());
}

int SvTagManagerView::getNumRows()
{
    return names.size();
}

void SvTagManagerView::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    // A ListBox may ask for rows past the last one.
    if (!juce::isPositiveAndBelow (row, names.size()))
        return;

    g.setColour (SvColours::sidebarHeading);
    g.setFont (14.0f);
    g.drawText (names[row], 4, 0, width - 8, height, juce::Justification::centredLeft, true);
}
