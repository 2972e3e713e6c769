#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

class SvAlertWindowHandle;

/**
    The process-wide way in which any part of the application, on any thread, tells the user
    something or asks a question.

    A call names a title, a message and up to three button captions; the implementation shows a
    modal window on the message thread and returns as soon as it is on screen. The user's choice
    arrives later, on the message thread, as a ButtonResult passed to the caller's callback.

    This header is free of GUI code so that every layer can use it. The user interface installs
    the implementation that shows real windows (SvNotifyWindows) with setInstance() when it starts;
    until then, and in programs without a user interface, messages go to standard error and
    questions are declined. Tests install a recording substitute.
*/
class SvNotify
{
public:
    /** The zero-based index of the button the user chose: 0 for the first button ("OK", "Yes"
        or button 1), 1 for the second ("CANCEL", "No" or button 2), 2 for the third. A window
        closed without any button having been chosen (see SvAlertWindowHandle::dismiss) reports
        noButton, so a caller that only acts on one index never mistakes a dismissal for it.
    */
    enum ButtonResult : std::int32_t
    {
        noButton = -1,
        firstButton = 0,
        secondButton = 1,
        thirdButton = 2
    };

    /** Receives the chosen button, always on the message thread and never inside the call that
        showed the window. A null function is treated as one that does nothing.
    */
    using ResultCallback = std::function<void (ButtonResult)>;

    // The kinds of notification. The window keeps the kind but does not draw it; only kindHidden
    // changes anything: notify() then shows nothing at all.

    /** An error the user should know about. */
    static constexpr int kindError = 0;

    /** Information; also the kind of every question. */
    static constexpr int kindInformation = 1;

    /** Shows nothing. */
    static constexpr int kindHidden = 2;

    /** The width used when notify() is given a width below 1, and by the yes/no questions. */
    static constexpr int defaultWidth = 400;

    /** The width of the two-button message window of askTwoButtons(). */
    static constexpr int messageWindowWidth = 743;

    virtual ~SvNotify() = default;

    //==============================================================================
    /** Tells the user something: one "OK" button, horizontal layout. Any thread.

        From another thread the call blocks until the window is on screen (not until the user
        answers), unless that thread is a juce::Thread that is asked to exit meanwhile: then it
        returns at once and a message not yet shown is dropped.

        @param errorCode  0 for none; any other value adds a support link with its label
        @param kind       kindError or kindInformation; kindHidden shows nothing and returns at once
        @param title      the heading
        @param message    the text; may be empty
        @param width      the window's width in pixels; below 1 means defaultWidth
    */
    virtual void notify (int errorCode, int kind, const juce::String& title, const juce::String& message,
                         int width) = 0;

    /** Asks with the buttons "OK" (0) and "CANCEL" (1), width defaultWidth. Any thread; blocks as
        notify() does. The answer arrives later through onResult.
    */
    virtual void askOkCancel (int errorCode, const juce::String& title, const juce::String& message,
                              ResultCallback onResult) = 0;

    /** Asks with the buttons "Yes" (0) and "No" (1), width defaultWidth. Any thread; blocks as
        notify() does. The answer arrives later through onResult.
    */
    virtual void askYesNo (int errorCode, const juce::String& title, const juce::String& message,
                           ResultCallback onResult) = 0;

    /**
        Asks with up to three buttons. Any thread; blocks as notify() does. Note the argument
        order: the width comes before the callback and the layout comes last.

        Empty captions drop buttons from the right: a non-empty button3 gives three buttons even
        when button2 is empty (the middle one then has no caption); an empty button1 reads "OK".

        @param width   the window's width, used unchanged
        @param layout  0 for the horizontal window, 1 for the vertical one with stacked buttons
        @returns the handle of the window that was created, or nullptr when none was (the calling
                 thread was asked to exit, or there is no user interface). The window deletes
                 itself once it has reported its answer, so use the handle on the message thread
                 only, and only until the callback has run.
    */
    virtual SvAlertWindowHandle* askWithButtons (int errorCode, const juce::String& title,
                                                 const juce::String& message, const juce::String& button1,
                                                 const juce::String& button2, const juce::String& button3,
                                                 int width, ResultCallback onResult, int layout) = 0;

    /** Shows the larger two-button message window (width messageWindowWidth) for an offer the
        user may take up (0) or decline (1). An empty button2 leaves one button; an empty button1
        reads "OK". Any thread; blocks as notify() does.
    */
    virtual void askTwoButtons (const juce::String& title, const juce::String& message,
                                const juce::String& button1, const juce::String& button2,
                                ResultCallback onResult) = 0;

    //==============================================================================
    /** The installed notification interface, or the standard-error fallback. Never null.
        Any thread; the result stays valid while the installed object lives.
    */
    static SvNotify* getInstance();

    /** Installs the implementation; nullptr returns to the fallback. Not owned: remove it (on the
        message thread, when no other thread can be inside one of its calls) before deleting it.
    */
    static void setInstance (SvNotify* newInstance);

    /** Shows a plain message (error code 0, kind 0, default width) from any thread without
        waiting: the call is handed to the message thread and returns at once.
    */
    static void showMessageAsync (const juce::String& title, const juce::String& message);
};

//==============================================================================
/**
    Everything that describes one alert window: built by the caller, normalised, and turned into
    a window on the message thread (see SvNotifyWindows). The window copies what it needs, so a
    request may be discarded once the window exists.
*/
struct NotifyRequest
{
    /** A request with one button "OK" and the default width. */
    NotifyRequest() = default;

    /** A request from all its values; numButtons stays 1 until normalise() and the callback does
        nothing until one is assigned.
    */
    NotifyRequest (int errorCode, int kind, const juce::String& title, const juce::String& message,
                   const juce::String& button1Text, const juce::String& button2Text,
                   const juce::String& button3Text, int width, int layout);

    /** Sets numButtons from the captions (3 when button3Text is set, else 2 when button2Text is
        set, else 1) and fills an empty button1Text with "OK". Call it before making a window:
        without it a request always gets one button.
    */
    void normalise();

    /** Called with the chosen index; does nothing by default. */
    SvNotify::ResultCallback callback = [] (SvNotify::ButtonResult) {};

    /** 0 for none; any other value adds a support link with the code's label. */
    int errorCode = 0;

    /** SvNotify::kindError or kindInformation; kept by the window, not drawn. */
    int kind = SvNotify::kindInformation;

    juce::String title, message;

    /** 1, 2 or 3, set by normalise(). */
    int numButtons = 1;

    juce::String button1Text, button2Text, button3Text;

    /** 0 for the horizontal window, 1 for the vertical one. */
    int layout = 0;

    /** The window's width in pixels. */
    int width = SvNotify::defaultWidth;

private:
    JUCE_LEAK_DETECTOR (NotifyRequest)
};

//==============================================================================
/** Everything that describes one two-button message window (see SvNotify::askTwoButtons()). */
struct MessageWindowRequest
{
    /** Sets numButtons to 2 when button2Text is set, else 1, and fills an empty button1Text with
        "OK". Call it before making the window.
    */
    void normalise();

    /** Called with the chosen index; does nothing by default. */
    SvNotify::ResultCallback callback = [] (SvNotify::ButtonResult) {};

    juce::String title, message;

    /** 1 or 2, set by normalise(). */
    int numButtons = 1;

    juce::String button1Text, button2Text;

    /** The window's width in pixels. */
    int width = SvNotify::messageWindowWidth;

private:
    JUCE_LEAK_DETECTOR (MessageWindowRequest)
};
