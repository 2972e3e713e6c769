#pragma once

#include "sv_startup_info_dialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The "Sonivault News" window: a fixed-size top-level window holding the news dialog. It stays
    hidden until the dialog has news, and only hides again when the user is done with it: the
    owner keeps it for as long as the browser runs, and the dialog goes on offering news every
    12 hours. Message thread only.
*/
class SvStartupInfoWindow : public juce::DocumentWindow,
                            private SvStartupInfoDialog::Listener
{
public:
    /** The window's content size before any news arrived. */
    static constexpr int initialWidth = 630;
    static constexpr int initialHeight = 485;

    /** Builds the window on the desktop (hidden) with its dialog, which starts fetching at once.
        The arguments go to the dialog.
    */
    SvStartupInfoWindow (const SystemContext& services, const AppServices& browserServices);
    ~SvStartupInfoWindow() override;

    /** Closes the dialog (12 hours before the next news) and hides the window; never deletes it. */
    void closeButtonPressed() override;

    SvStartupInfoDialog& getDialog() noexcept { return dialog; }

    /** @internal */
    void visibilityChanged() override;

private:
    //==============================================================================
    void startupInfoReady() override;
    void startupInfoClosed() override;

    SvStartupInfoDialog dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvStartupInfoWindow)
};
