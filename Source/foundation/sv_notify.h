#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    The process-wide way to tell the user something: a message window with a title, a text and
    one "OK" button.

    This is the interface the services use; the window itself belongs to the user interface,
    which installs its implementation with setInstance() when it starts. Until then, and in
    programs without a user interface, messages go to standard error. Tests install a recording
    substitute.
*/
class SvNotify
{
public:
    virtual ~SvNotify() = default;

    /** Shows a message. Called on the message thread.

        @param kind     the notification kind (0 for a plain message)
        @param mode     2 shows nothing; any other value shows the message
        @param title    the window's title
        @param message  the text
        @param width    the window's width; below 1 means 400
    */
    virtual void notify (int kind, int mode, const juce::String& title, const juce::String& message, int width) = 0;

    /** Asks a question with "Yes" and "No" buttons and returns at once; the answer arrives later
        through onAnswer, on the message thread. Called on the message thread.
    */
    virtual void askYesNo (const juce::String& title, const juce::String& message,
                           std::function<void (bool yes)> onAnswer) = 0;

    //==============================================================================
    /** The installed notification interface, or the standard-error fallback. Never null.
        Message thread only.
    */
    static SvNotify* getInstance();

    /** Installs the implementation; nullptr returns to the fallback. Not owned: remove it before
        deleting it. Message thread only.
    */
    static void setInstance (SvNotify* newInstance);

    /** Shows a plain message (kind 0, mode 0, default width) from any thread: the call is handed
        to the message thread and returns at once.
    */
    static void showMessageAsync (const juce::String& title, const juce::String& message);
};
