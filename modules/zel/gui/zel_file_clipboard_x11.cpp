// Compiled on its own (not in a batch): Xlib's macros (None, Bool, Status, ...) must not reach
// other files.

#include "zel_file_clipboard_x11.h"

#include <juce_events/juce_events.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

namespace zel
{

namespace
{
using XErrorHandlerFunction = int (*) (Display*, XErrorEvent*);

/** The display connection of the clipboard thread: its errors (a requestor window that went
    away) are ignored; every other connection's go to the handler installed before ours. */
std::atomic<Display*> clipboardDisplay{nullptr};
XErrorHandlerFunction previousErrorHandler = nullptr;

int handleXError (Display* display, XErrorEvent* event)
{
    if (display == clipboardDisplay.load())
        return 0;

    return previousErrorHandler != nullptr ? previousErrorHandler (display, event) : 0;
}

/**
    Owns the CLIPBOARD selection while this process offers files there.

    Everything X11 happens on the owner's own thread over its own connection, so that requests
    are answered while the message thread is busy, and no other thread ever touches that
    connection. The thread stops and gives the selection up when JUCE shuts down.
*/
class X11FileClipboardOwner : private juce::Thread, public juce::DeletedAtShutdown
{
public:
    /** Starts nothing yet: the thread starts with the first offer. */
    X11FileClipboardOwner() : juce::Thread ("zel clipboard owner") {}

    /** Stops the thread, which gives the selection up and closes its connection. */
    ~X11FileClipboardOwner() override
    {
        // The loop looks at the flag at least every pollIntervalMs, so it is waited for however
        // long a starved machine takes to run it: a thread stopped by force ends the program.
        signalThreadShouldExit();
        waitForThreadToExit (-1);
        clearSingletonInstance();
    }

    /** Hands the payload to the thread (starting it when needed) and waits a bounded time for it
        to take the selection. Returns an empty string or what went wrong. */
    juce::String offer (const FileClipboardPayload& payload)
    {
        const juce::ScopedLock sl (lock);

        if (!isThreadRunning())
        {
            startupError.clear();
            started.reset();
            startThread (juce::Thread::Priority::low);

            if (!started.wait (answerTimeoutMs))
                return "The clipboard thread did not start";

            if (startupError.isNotEmpty())
                return startupError;
        }

        offerDone.reset();

        {
            const juce::ScopedLock pl (pendingLock);
            pending = payload;
            hasPending = true;
            offerResult.clear();
        }

        if (!offerDone.wait (answerTimeoutMs))
            return "The clipboard did not answer in time";

        const juce::ScopedLock pl (pendingLock);
        return offerResult;
    }

    JUCE_DECLARE_SINGLETON (X11FileClipboardOwner, false)

private:
    static constexpr int pollIntervalMs = 50;
    static constexpr int answerTimeoutMs = 5000;

    void run() override
    {
        if (!openConnection())
        {
            started.signal();
            return;
        }

        started.signal();

        while (!threadShouldExit())
        {
            takePendingOffer();

            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
                handleEvent (event);
            }

            pollfd fd{ConnectionNumber (display), POLLIN, 0};
            ::poll (&fd, 1, pollIntervalMs);
        }

        closeConnection();
    }

    bool openConnection()
    {
        display = XOpenDisplay (nullptr);

        if (display == nullptr)
        {
            startupError = "Cannot open the X display to reach the clipboard";
            return false;
        }

        clipboardDisplay = display;

        if (!errorHandlerInstalled)
        {
            previousErrorHandler = XSetErrorHandler (handleXError);
            errorHandlerInstalled = true;
        }

        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
        clipboardAtom = XInternAtom (display, "CLIPBOARD", False);
        targetsAtom = XInternAtom (display, "TARGETS", False);
        uriListAtom = XInternAtom (display, "text/uri-list", False);
        utf8Atom = XInternAtom (display, "UTF8_STRING", False);

        // Whole properties only (no incremental transfers): leave room for the request's header.
        const auto maxRequestUnits = XExtendedMaxRequestSize (display) > 0 ? XExtendedMaxRequestSize (display)
                                                                           : XMaxRequestSize (display);
        maxPropertyBytes = (size_t)maxRequestUnits * 4 - 256;
        return true;
    }

    void closeConnection()
    {
        if (XGetSelectionOwner (display, clipboardAtom) == window)
            XSetSelectionOwner (display, clipboardAtom, None, CurrentTime);

        XDestroyWindow (display, window);
        XSync (display, False);
        clipboardDisplay = nullptr;
        XCloseDisplay (display);
        display = nullptr;
    }

    void takePendingOffer()
    {
        const juce::ScopedLock pl (pendingLock);

        if (!hasPending)
            return;

        hasPending = false;

        if (juce::jmax (pending.uriList.size(), pending.plainText.size()) > maxPropertyBytes)
        {
            offerResult = "The file list is too long for the clipboard";
        }
        else
        {
            offered = std::move (pending);
            XSetSelectionOwner (display, clipboardAtom, window, CurrentTime);

            if (XGetSelectionOwner (display, clipboardAtom) != window)
                offerResult = "Another program kept the clipboard";
        }

        pending = {};
        offerDone.signal();
    }

    void handleEvent (const XEvent& event)
    {
        if (event.type == SelectionClear && event.xselectionclear.selection == clipboardAtom)
        {
            // Another program has the clipboard now: nothing of ours is left to answer for.
            const juce::ScopedLock pl (pendingLock);
            offered = {};
        }
        else if (event.type == SelectionRequest)
        {
            answer (event.xselectionrequest);
        }
    }

    void answer (const XSelectionRequestEvent& request)
    {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = request.display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;

        // Clients from before ICCCM 2 give no property: the target names it then.
        const auto property = request.property != None ? request.property : request.target;

        if (request.selection == clipboardAtom && request.owner == window)
        {
            const juce::ScopedLock pl (pendingLock);

            if (request.target == targetsAtom)
            {
                const Atom targets[] = {targetsAtom, uriListAtom, utf8Atom};
                XChangeProperty (display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                 reinterpret_cast<const unsigned char*> (targets), 3);
                reply.property = property;
            }
            else if (request.target == uriListAtom || request.target == utf8Atom)
            {
                const auto& text = request.target == uriListAtom ? offered.uriList : offered.plainText;
                XChangeProperty (display, request.requestor, property, request.target, 8, PropModeReplace,
                                 reinterpret_cast<const unsigned char*> (text.data()), (int)text.size());
                reply.property = property;
            }
        }

        XSendEvent (display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*> (&reply));
        XFlush (display);
    }

    juce::CriticalSection lock, pendingLock;
    juce::WaitableEvent started, offerDone;
    juce::String startupError, offerResult;
    FileClipboardPayload pending, offered;
    bool hasPending = false;

    static inline bool errorHandlerInstalled = false;

    Display* display = nullptr;
    Window window = 0;
    Atom clipboardAtom = 0, targetsAtom = 0, uriListAtom = 0, utf8Atom = 0;
    size_t maxPropertyBytes = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (X11FileClipboardOwner)
};

JUCE_IMPLEMENT_SINGLETON (X11FileClipboardOwner)
} // namespace

juce::String offerOnX11Clipboard (const FileClipboardPayload& payload)
{
    return X11FileClipboardOwner::getInstance()->offer (payload);
}

} // namespace zel
