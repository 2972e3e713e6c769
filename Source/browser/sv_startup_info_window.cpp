#include "sv_startup_info_window.h"

#include <ui/sv_colour_scheme.h>

//==============================================================================
SvStartupInfoWindow::SvStartupInfoWindow (const SystemContext& services, const AppServices& browserServices)
    : juce::DocumentWindow ("Sonivault News", SvColours::bg, juce::DocumentWindow::closeButton, true),
      dialog (services, browserServices)
{
    setSize (initialWidth, initialHeight);
    dialog.setSize (initialWidth, initialHeight);
    dialog.addListener (this);
    setContentNonOwned (&dialog, true);
    setResizable (false, false);
}

SvStartupInfoWindow::~SvStartupInfoWindow()
{
    dialog.removeListener (this);
    clearContentComponent();
}

//==============================================================================
void SvStartupInfoWindow::startupInfoReady()
{
    // The window follows the dialog's new size, as the content is resized to fit, and stands in
    // the middle of the screen the pointer is on. Both are settled before it shows: a window
    // shown first would appear at its old size and place and then jump, and a click aimed at
    // what appeared would miss its buttons.
    dialog.sizeToPage();
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

void SvStartupInfoWindow::visibilityChanged()
{
    // News comes while the user may be typing: the window comes to the front without taking the
    // keyboard away from the main window.
    if (isShowing())
        toFront (false);
}

void SvStartupInfoWindow::startupInfoClosed()
{
    setVisible (false);
}

void SvStartupInfoWindow::closeButtonPressed()
{
    dialog.close();
    startupInfoClosed();
}
