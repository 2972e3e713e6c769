#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The notice shown over the whole main content while the services stop, at quit and at logout:
    the window darkens and a centred panel asks the user to wait. Its component name is
    "quitting".

    It only paints; whoever shows it also starts the stopping. While visible it takes every click
    over the content, so the user cannot start anything new while the services go down.
    Message thread only.
*/
class ClosingSonivaultDialog : public juce::Component
{
public:
    /** Creates the dialog hidden; the owner adds it as a child and sizes it to cover itself. */
    ClosingSonivaultDialog();

    ~ClosingSonivaultDialog() override;

    //==============================================================================
    /** The size of the centred panel. */
    static constexpr int panelWidth = 404, panelHeight = 80;

    /** The text in the panel. */
    static constexpr const char* closingText = "Please wait...";

    /** The centred panel for a dialog of the given bounds (cut to them when they are smaller). */
    static juce::Rectangle<int> getPanelBounds (juce::Rectangle<int> dialogBounds);

    //==============================================================================
    /** Darkens everything, then draws the panel with a shadow and the text. */
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClosingSonivaultDialog)
};
