/*
 * Wraps one news dialog in a desktop window whose visibility follows the dialog's listener calls.
 */
#include "sv_startup_info_window.h"

#include "sv_colour_scheme.h"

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
    // The dialog is a member and so is destroyed before the base window; it is detached first, so
    // that the base is not left pointing at it.
    dialog.removeListener (this);
    clearContentComponent();
}

//==============================================================================
void SvStartupInfoWindow::startupInfoReady()
{
    setVisible (true);

    // The window follows the dialog's new size, as the content is resized to fit.
    dialog.sizeToPage();
}

void SvStartupInfoWindow::startupInfoClosed()
{
    setVisible (false);
}

void SvStartupInfoWindow::closeButtonPressed()
{
    // close() does not tell the listeners, so the window hides itself with the direct call below.
    dialog.close();
    startupInfoClosed();
}
