#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Reads the pixels of a window from the X server, with what its child windows show: a plug-in's
    view is a native window of its own inside the host's, which a snapshot of the host's
    components would leave black.

    It talks to the server on a connection of its own (the one $DISPLAY names), so it needs no
    part of JUCE's windowing; the window must be mapped and lie wholly on the screen, and the
    display must be a true-colour one (Xvfb's "-screen 0 WxHx24").
*/
class WindowGrab
{
public:
    /** Makes Xlib ready for a program that shows windows: safe for the threads of JUCE and of the
        plug-ins it hosts, and with errors that do not end the program. Xlib's default reaction to
        a failed request is to exit, and JUCE sets up neither outside a JUCEApplication, while a
        plug-in's windows make requests a display without a window manager refuses (an atom that
        is not there). Call it first thing, before anything talks to the X server. */
    static void prepareXlib();

    /** Opens the connection; isOpen() says whether it could. */
    WindowGrab();

    /** Closes the connection. */
    ~WindowGrab();

    /** True when the X server answered. */
    bool isOpen() const noexcept { return display != nullptr; }

    /** The window's pixels, opaque; an invalid image with the reason in error when the server
        could not give them (the window not shown yet, not wholly on the screen, not true colour).
        lasting says whether waiting could help: false while the window is not shown yet. */
    juce::Image grab (unsigned long window, juce::String& error, bool& lasting);

private:
    void* display = nullptr; // an X Display, kept opaque so that Xlib's macros stay in the .cpp

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowGrab)
};
