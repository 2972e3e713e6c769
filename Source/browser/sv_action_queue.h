#pragma once

#include <juce_events/juce_events.h>

#include <deque>
#include <functional>

//==============================================================================
/**
    A queue of steps run one after the other on the message thread, each step waiting for the
    condition of the one before: the browser's start-up uses it to open its first pages, wait for
    the first synchronisation and then show the welcome windows.

    Each step has an action and a condition. start() runs the front step's action at once; a timer
    then polls the front step's condition every intervalMs. When it holds, that step is removed and
    the next step's action runs straight away (its condition is first polled at the next tick).
    Once the last step is removed the timer stops. A condition that never holds keeps the queue
    polling for as long as it exists.

    An action may append further steps or delete nothing; the queue must not be deleted from inside
    one of its own actions or conditions. Message thread only.
*/
class ActionQueue : private juce::Timer
{
public:
    /** Polls every 500 ms unless told otherwise. */
    explicit ActionQueue (int intervalMs = 500);
    ~ActionQueue() override;

    /** Appends a step. A null action does nothing; a step without an isDone test stops the
        polling when it is reached, leaving it and the steps after it waiting.
    */
    void add (std::function<void()> action, std::function<bool()> isDone);

    /** Runs the front step's action and starts polling. An empty queue does nothing. Calling it
        again while the queue runs changes nothing.
    */
    void start();

    /** The steps still waiting, the running one included. */
    int getNumSteps() const noexcept { return (int)steps.size(); }

    /** True while the timer polls a step's condition. */
    bool isPolling() const noexcept { return isTimerRunning(); }

private:
    struct Step
    {
        std::function<void()> action;
        std::function<bool()> condition;
    };

    void timerCallback() override;
    void runFront();

    const int intervalMs;
    std::deque<Step> steps;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActionQueue)
};
