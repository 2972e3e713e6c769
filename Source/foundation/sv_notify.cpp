/*
 * Gives the program one place to send messages and questions to the user, whether or not a user
 * interface is present. getInstance() returns the installed object, or else a fallback that prints
 * to standard error and answers questions asynchronously with their last button. The request types
 * count their buttons in normalise(), which must run before numButtons is read.
 */
#include "sv_notify.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <iostream>

namespace
{
/** Used until the user interface installs its windows, and in programs without one. Nobody
    can answer here, so every question is declined with its last button (the "No" or
    "CANCEL" of the common questions), never accepted by accident.
*/
class StandardErrorNotify final : public SvNotify
{
public:
    void notify (int, int kind, const juce::String& title, const juce::String& message, int) override
    {
        if (kind != kindHidden)
            std::cerr << title << ": " << message << std::endl;
    }

    void askOkCancel (int, const juce::String& title, const juce::String& message,
                      ResultCallback onResult) override
    {
        decline (title, message, 2, std::move (onResult));
    }

    void askYesNo (int, const juce::String& title, const juce::String& message,
                   ResultCallback onResult) override
    {
        decline (title, message, 2, std::move (onResult));
    }

    SvAlertWindowHandle* askWithButtons (int, const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, int, ResultCallback onResult,
                                         int) override
    {
        // Built only to count the buttons by the common rule: the texts "Yes", "No" and "" give 2,
        // so the answer is 1.
        NotifyRequest request (0, kindInformation, title, message, button1, button2, button3, 0, 0);
        request.normalise();
        decline (title, message, request.numButtons, std::move (onResult));
        // There is no window to hand out, so callers must be ready for null.
        return nullptr;
    }

    void askTwoButtons (const juce::String& title, const juce::String& message, const juce::String& button1,
                        const juce::String& button2, ResultCallback onResult) override
    {
        MessageWindowRequest request;
        request.button1Text = button1;
        request.button2Text = button2;
        request.normalise();
        decline (title, message, request.numButtons, std::move (onResult));
    }

private:
    static void decline (const juce::String& title, const juce::String& message, int numButtons,
                         ResultCallback onResult)
    {
        // The question is printed even when there is no callback to answer. Button results count
        // from 0: three buttons give 2, and a single button gives 0.
        std::cerr << title << ": " << message << " (declined: nobody to ask)" << std::endl;

        // The answer must not arrive inside the call, whoever asks.
        if (onResult != nullptr)
            juce::MessageManager::callAsync ([onResult, numButtons]
                                             { onResult ((ButtonResult)(numButtons - 1)); });
    }
};

// Initialised at compile time, so it already reads as null while other static objects are being
// constructed.
std::atomic<SvNotify*> installed{nullptr};
} // namespace

SvNotify* SvNotify::getInstance()
{
    if (auto* current = installed.load())
        return current;

    // Made on first use, so that code running during static initialisation can already use it.
    static StandardErrorNotify fallback;
    return &fallback;
}

void SvNotify::setInstance (SvNotify* newInstance)
{
    // Only the pointer is stored: the former object is not deleted, and the new one must outlive
    // its use. Null brings the fallback back.
    installed = newInstance;
}

void SvNotify::showMessageAsync (const juce::String& title, const juce::String& message)
{
    // The instance is looked up when the call is delivered, not when it is queued, so a message
    // sent before the windows are installed can still appear in them. The texts are captured by
    // copy because the caller's may be gone by then.
    juce::MessageManager::callAsync ([title, message]
                                     { getInstance()->notify (0, kindError, title, message, 0); });
}

//==============================================================================
NotifyRequest::NotifyRequest (int errorCodeToUse, int kindToUse, const juce::String& titleToUse,
                              const juce::String& messageToUse, const juce::String& button1,
                              const juce::String& button2, const juce::String& button3, int widthToUse,
                              int layoutToUse)
    : errorCode (errorCodeToUse), kind (kindToUse), title (titleToUse), message (messageToUse),
      button1Text (button1), button2Text (button2), button3Text (button3), layout (layoutToUse),
      width (widthToUse)
{
}

void NotifyRequest::normalise()
{
    // The last text that is not empty decides, so a third button counts as 3 even if the second is
    // empty.
    numButtons = button3Text.isNotEmpty() ? 3 : (button2Text.isNotEmpty() ? 2 : 1);

    if (button1Text.isEmpty())
        button1Text = "OK";
}

void MessageWindowRequest::normalise()
{
    // Counted before the default text is filled in; two empty texts give one "OK" button.
    numButtons = button2Text.isNotEmpty() ? 2 : 1;

    if (button1Text.isEmpty())
        button1Text = "OK";
}
