/*
 * Shows a placeholder preferences page with a close button that hands over to onClose. Opening it
 * also leaves one line in the log.
 */
#include "sv_standin_windows.h"

#include <foundation/sv_log_event.h>
#include <ui/sv_colour_scheme.h>

//==============================================================================
SvPreferencesWindow::SvPreferencesWindow (const AppServices&) : juce::Component ("Preferences")
{
    SV_LOG_EVENT ({}, Criticality::info, "The preferences are not available in this build yet").post();

    addAndMakeVisible (closeButton);
    closeButton.onClick = [this]
    {
        // The page never hides or deletes itself; with onClose unset, the button does nothing.
        if (onClose != nullptr)
            onClose();
    };
}

void SvPreferencesWindow::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::bg);
    g.setColour (SvColours::bgBright);
    auto area = getLocalBounds().reduced (40);
    g.setFont (24.0f);
    g.drawText ("Preferences", area.removeFromTop (40), juce::Justification::centredLeft, true);
    g.setFont (14.0f);
    g.drawText ("The preferences are not available in this build yet.", area.removeFromTop (30),
                juce::Justification::centredLeft, true);
}

void SvPreferencesWindow::resized()
{
    // The text above ends at 40 + 40 + 30 = 110, which leaves a gap of 20.
    closeButton.setBounds (40, 130, 100, 28);
}
