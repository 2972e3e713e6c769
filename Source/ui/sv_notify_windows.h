#pragma once

#include "sv_alert_window.h"

#include <foundation/sv_notify.h>

#include <functional>
#include <memory>

/**
    The notification interface that shows real windows: SvAlertWindow (or SvAlertWindowVertical)
    for messages and questions, SvSubscribeMessageWindow for askTwoButtons().

    The application makes one at start-up, on the message thread; it installs itself as
    SvNotify's instance and removes itself when deleted. Every call may come from any thread. On
    the message thread the window is made and shown directly. From another thread the work is
    posted to the message thread and the caller waits until the window is on screen (never until
    the user answers) - except that a juce::Thread asked to exit stops waiting: its owner may be
    the message thread itself, blocked in stopThread() on it, and would otherwise never get to
    show the window. A message or question that the message thread had not yet started to show
    is then dropped, and its callback never runs.

    Answers always arrive on the message thread, later, never inside the call that showed the
    window; a caller on another thread must not assume its call has returned before then.
*/
class SvNotifyWindows : public SvNotify
{
public:
    /** Installs this object as SvNotify's instance. Message thread. */
    SvNotifyWindows();

    /** Removes this object as SvNotify's instance (if it still is). Delete it on the message
        thread once no other thread can be inside one of its calls; windows already shown stay.
    */
    ~SvNotifyWindows() override;

    //==============================================================================
    /** Shows one "OK" button, horizontal, width defaultWidth when below 1; kindHidden shows
        nothing. See SvNotify::notify().
    */
    void notify (int errorCode, int kind, const juce::String& title, const juce::String& message,
                 int width) override;

    /** "OK" and "CANCEL", kind 1, horizontal, width defaultWidth. */
    void askOkCancel (int errorCode, const juce::String& title, const juce::String& message,
                      ResultCallback onResult) override;

    /** "Yes" and "No", kind 1, horizontal, width defaultWidth. */
    void askYesNo (int errorCode, const juce::String& title, const juce::String& message,
                   ResultCallback onResult) override;

    /** The given captions (normalised), kind 1, the given width and layout. See
        SvNotify::askWithButtons() for the handle's lifetime.
    */
    SvAlertWindowHandle* askWithButtons (int errorCode, const juce::String& title,
                                         const juce::String& message, const juce::String& button1,
                                         const juce::String& button2, const juce::String& button3, int width,
                                         ResultCallback onResult, int layout) override;

    /** The two-button message window, width messageWindowWidth. */
    void askTwoButtons (const juce::String& title, const juce::String& message, const juce::String& button1,
                        const juce::String& button2, ResultCallback onResult) override;

    //==============================================================================
    /** Makes the window a request describes, hidden: SvAlertWindowVertical for layout 1, else
        SvAlertWindow. Normalise the request first. The caller owns the window until it shows it
        (release it, then call SvAlertWindow::show()). Message thread only.
    */
    static std::unique_ptr<SvAlertWindow> createWindow (const NotifyRequest& request);

    /** Makes the request's window and shows it with a copy of the request's callback; the
        window then owns itself. Message thread only.
        @returns the window, valid until its callback has run.
    */
    static SvAlertWindow* showOnMessageThread (const NotifyRequest& request);

    /**
        Shows the request's window (normalising the request first) and runs a nested modal loop
        until it closes. Message thread only; everything else keeps being delivered meanwhile.
        @returns the chosen index, or -1 when the window was dismissed or this was called from
                 another thread.
    */
    static int runModal (NotifyRequest request);

    /** Makes and shows the two-button message window a (normalised) request describes; the
        window then owns itself. Message thread only.
    */
    static void showMessageWindowOnMessageThread (const MessageWindowRequest& request);

    /**
        Runs work on the message thread and waits for it: at once when called there; otherwise
        posted, with the calling thread waiting until the work has run. A juce::Thread that is
        asked to exit while the work has not started gives up waiting, and the work is then never
        run; once the work has started, the caller waits for it to finish.

        @returns true when the work ran, false when it was abandoned or could not be posted
                 (no message manager, or the message loop has stopped).
    */
    static bool callOnMessageThreadUnlessStopped (std::function<void()> work);

private:
    /** Normalises the request, shows it on the message thread and returns its window's handle. */
    static SvAlertWindowHandle* ask (NotifyRequest request);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvNotifyWindows)
};
