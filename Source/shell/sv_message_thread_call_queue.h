#pragma once

#include <juce_events/juce_events.h>

#include <deque>
#include <functional>

/**
    Moves work from any number of threads onto the message thread: calls posted from anywhere
    run on the message thread, one after the other, in the order they were posted.

    A call may post further calls; they run in the same delivery, after it has returned. Calls
    still waiting when the queue is destroyed never run.
*/
class MultiWriterMessageThreadCallQueue : private juce::AsyncUpdater
{
public:
    MultiWriterMessageThreadCallQueue() = default;

    /** Discards the calls that have not run and cancels a pending delivery. */
    ~MultiWriterMessageThreadCallQueue() override;

    /** Queues a call for the message thread. Any thread; an empty function is ignored. */
    void post (std::function<void()> call);

private:
    void handleAsyncUpdate() override;

    juce::CriticalSection lock; // guards calls only; no call runs while it is held
    std::deque<std::function<void()>> calls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiWriterMessageThreadCallQueue)
};
