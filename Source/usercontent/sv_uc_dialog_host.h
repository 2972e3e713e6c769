#pragma once

#include <juce_core/juce_core.h>

#include <functional>

//==============================================================================
/**
    Where user content shows its full-screen dialogs: the sample browser, which lays them over
    its pages. User content has no user interface of its own, so the host builds the dialog from
    what it is given and keeps it until told to hide it.

    Message thread only.
*/
class UcDialogHost
{
public:
    UcDialogHost() = default;
    virtual ~UcDialogHost() = default;

    /** Shows a progress dialog with a title, a message under its bar and a cancel button;
        onCancel is called on the message thread when the user presses it.
    */
    virtual void showProgressDialog (const juce::String& title, const juce::String& message,
                                     std::function<void()> onCancel) = 0;

    /** Moves the shown dialog's bar (0 to 1). */
    virtual void setProgressDialogProgress (double progress) = 0;

    /** Hides and deletes the dialog; nothing when none is shown. */
    virtual void hideProgressDialog() = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (UcDialogHost)
};
