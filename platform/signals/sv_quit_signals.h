#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace sv
{

/**
    Turns SIGINT and SIGTERM into a quit request on the message thread, so that Ctrl+C in a
    terminal or a polite kill shuts the application down in order (services stopped in reverse,
    settings saved) instead of ending it on the spot.

    The signal handler only writes the signal and its sender to a pipe; the message loop watches
    the pipe and calls the callback, with the latest request when several came at once. One object
    at a time; the previous handlers come back when it is destroyed. Create and destroy it on the
    message thread.
*/
class QuitSignals
{
public:
    /** A quit asked for: the signal, and the process that sent it (0 when the kernel did, or
        it is not known), so that a quit nobody expected can be traced to its sender. */
    struct Request
    {
        int signalNumber = 0;
        int senderProcess = 0;
    };

    explicit QuitSignals (std::function<void (Request)> onQuitRequested);
    ~QuitSignals();

private:
    std::function<void (Request)> callback;
    int pipeHandles[2] = {-1, -1};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitSignals)
};

} // namespace sv
