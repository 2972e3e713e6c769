#include "sv_action_queue.h"

ActionQueue::ActionQueue (int interval) : intervalMs (juce::jmax (1, interval)) {}

ActionQueue::~ActionQueue()
{
    stopTimer();
}

void ActionQueue::add (std::function<void()> action, std::function<bool()> condition)
{
    steps.push_back ({std::move (action), std::move (condition)});

    // A queue that ran dry and is given more work goes on with it.
    if (started && steps.size() == 1)
        runFront();
}

void ActionQueue::start()
{
    if (started || steps.empty())
        return;

    started = true;
    runFront();
}

void ActionQueue::runFront()
{
    if (steps.empty())
    {
        stopTimer();
        return;
    }

    // Copied, so that an action appending steps cannot leave it running from a moved element.
    auto action = steps.front().action;
    startTimer (intervalMs);

    if (action)
        action();
}

void ActionQueue::timerCallback()
{
    // The queue can be found empty here: never look at the front of an empty queue.
    if (steps.empty())
    {
        stopTimer();
        return;
    }

    const auto& isDone = steps.front().condition;

    if (!isDone)
    {
        stopTimer();
        return;
    }

    if (!isDone())
        return;

    steps.pop_front();
    runFront();
}
