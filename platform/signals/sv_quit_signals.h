#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace sv
{

/**
    Turns SIGINT and SIGTERM into a quit request on the message thread, so that Ctrl+C in a
    terminal or a polite kill shuts the application down in order (services stopped in reverse,
    settings saved) instead of ending it on the spot.

    The signal handler only writes a byte to a pipe; the message loop watches the pipe and calls
    the callback. One object at a time; the previous handlers come back when it is destroyed.
    Create and destroy it on the message thread.
*/
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void()> onQuitRequested);
    ~QuitSignals();

private:
    std::function<void()> callback;
    int pipeHandles[2] = {-1, -1};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitSignals)
};

} // namespace sv
