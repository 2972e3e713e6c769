#include "sv_notify_windows.h"

#include "sv_message_window.h"

#include <atomic>

namespace
{
/** How often a waiting caller looks whether its thread has been asked to exit. */
constexpr int exitPollIntervalMs = 20;

/** Work posted to the message thread, and who gets to decide its fate first: the message
    thread starting it, or the caller giving up on it.
*/
struct PendingCall
{
    enum State
    {
        waiting,
        running,
        finished,
        abandoned
    };

    std::atomic<int> state{waiting};
    juce::WaitableEvent done; // the posted message is gone, run or not
};

/** Owned only by the posted message, so that the caller is woken when the message goes,
    whether it ran or was discarded unrun (at shutdown): the caller never waits for ever.
*/
struct CompletionSignal
{
    explicit CompletionSignal (std::shared_ptr<PendingCall> pendingCall) : call (std::move (pendingCall)) {}

    ~CompletionSignal() { call->done.signal(); }

    std::shared_ptr<PendingCall> call;

    JUCE_DECLARE_NON_COPYABLE (CompletionSignal)
};
} // namespace

//==============================================================================
SvNotifyWindows::SvNotifyWindows()
{
    JUCE_ASSERT_MESSAGE_THREAD
    SvNotify::setInstance (this);
}

SvNotifyWindows::~SvNotifyWindows()
{
    if (SvNotify::getInstance() == this)
        SvNotify::setInstance (nullptr);
}

//==============================================================================
void SvNotifyWindows::notify (int errorCode, int kind, const juce::String& title, const juce::String& message,
                              int width)
{
    if (kind == kindHidden)
        return;

    ask ({errorCode, kind, title, message, {}, {}, {}, width < 1 ? defaultWidth : width, 0});
}

void SvNotifyWindows::askOkCancel (int errorCode, const juce::String& title, const juce::String& message,
                                   ResultCallback onResult)
{
    NotifyRequest request (errorCode, kindInformation, title, message, "OK", "CANCEL", {}, defaultWidth, 0);
    request.callback = std::move (onResult);
    ask (std::move (request));
}

void SvNotifyWindows::askYesNo (int errorCode, const juce::String& title, const juce::String& message,
                                ResultCallback onResult)
{
    NotifyRequest request (errorCode, kindInformation, title, message, "Yes", "No", {}, defaultWidth, 0);
    request.callback = std::move (onResult);
    ask (std::move (request));
}

SvAlertWindowHandle*
SvNotifyWindows::askWithButtons (int errorCode, const juce::String& title, const juce::String& message,
                                 const juce::String& button1, const juce::String& button2,
                                 const juce::String& button3, int width, ResultCallback onResult, int layout)
{
    NotifyRequest request (errorCode, kindInformation, title, message, button1, button2, button3, width,
                           layout);
    request.callback = std::move (onResult);
    return ask (std::move (request));
}

void SvNotifyWindows::askTwoButtons (const juce::String& title, const juce::String& message,
                                     const juce::String& button1, const juce::String& button2,
                                     ResultCallback onResult)
{
    MessageWindowRequest request;
    request.callback = std::move (onResult);
    request.title = title;
    request.message = message;
    request.button1Text = button1;
    request.button2Text = button2;
    request.width = messageWindowWidth;
    request.normalise();

    callOnMessageThreadUnlessStopped ([request] { showMessageWindowOnMessageThread (request); });
}

//==============================================================================
std::unique_ptr<SvAlertWindow> SvNotifyWindows::createWindow (const NotifyRequest& request)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (request.layout == 1)
        return std::make_unique<SvAlertWindowVertical> (
            request.errorCode, request.kind, request.title, request.message, request.button1Text,
            request.button2Text, request.button3Text, request.numButtons, request.width);

    return std::make_unique<SvAlertWindow> (request.errorCode, request.kind, request.title, request.message,
                                            request.button1Text, request.button2Text, request.button3Text,
                                            request.numButtons, request.width);
}

SvAlertWindow* SvNotifyWindows::showOnMessageThread (const NotifyRequest& request)
{
    // Once shown, the window belongs to the modal manager, which deletes it after its callback.
    auto* window = createWindow (request).release();
    window->show (request.callback);
    return window;
}

int SvNotifyWindows::runModal (NotifyRequest request)
{
    if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        jassertfalse; // a nested modal loop can only run on the message thread
        return noButton;
    }

    request.normalise();

    // Shared, because an ended message loop (the application quitting) returns from here before
    // the window reports.
    auto chosen = std::make_shared<int> (noButton);
    request.callback = [chosen] (ButtonResult result) { *chosen = result; };

    auto* window = showOnMessageThread (request);
    window->runModalLoop(); // the window has reported and been deleted when this returns

    return *chosen;
}

void SvNotifyWindows::showMessageWindowOnMessageThread (const MessageWindowRequest& request)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* window = new SvSubscribeMessageWindow (request.title, request.message, request.button1Text,
                                                 request.button2Text, request.numButtons, request.width);
    window->show (request.callback); // from here on the window owns itself
}

//==============================================================================
bool SvNotifyWindows::callOnMessageThreadUnlessStopped (std::function<void()> work)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr)
        return false;

    if (messageManager->isThisTheMessageThread())
    {
        work();
        return true;
    }

    auto call = std::make_shared<PendingCall>();

    {
        auto signal = std::make_shared<CompletionSignal> (call);

        const bool posted = juce::MessageManager::callAsync (
            [signal, work = std::move (work)]
            {
                int expected = PendingCall::waiting;

                if (signal->call->state.compare_exchange_strong (expected, PendingCall::running))
                {
                    work();
                    signal->call->state = PendingCall::finished;
                }
            });

        if (!posted)
            return false;
    }

    auto* thread = juce::Thread::getCurrentThread();

    while (!call->done.wait (exitPollIntervalMs))
    {
        if (thread != nullptr && thread->threadShouldExit())
        {
            int expected = PendingCall::waiting;

            if (call->state.compare_exchange_strong (expected, PendingCall::abandoned))
                return false;

            // The message thread is running the work, so it is not blocked on this thread, and
            // showing a window does not wait for anything: keep waiting for it to finish.
        }
    }

    return call->state == PendingCall::finished;
}

SvAlertWindowHandle* SvNotifyWindows::ask (NotifyRequest request)
{
    request.normalise();

    auto shown = std::make_shared<SvAlertWindowHandle*> (nullptr);

    callOnMessageThreadUnlessStopped ([request = std::move (request), shown]
                                      { *shown = showOnMessageThread (request); });

    return *shown;
}
