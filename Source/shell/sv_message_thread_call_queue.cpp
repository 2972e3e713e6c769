#include "sv_message_thread_call_queue.h"

MultiWriterMessageThreadCallQueue::~MultiWriterMessageThreadCallQueue()
{
    cancelPendingUpdate();
}

void MultiWriterMessageThreadCallQueue::post (std::function<void()> call)
{
    if (call == nullptr)
        return;

    {
        const juce::ScopedLock sl (lock);
        calls.push_back (std::move (call));
    }

    triggerAsyncUpdate();
}

void MultiWriterMessageThreadCallQueue::handleAsyncUpdate()
{
    for (;;)
    {
        std::function<void()> next;

        {
            const juce::ScopedLock sl (lock);

            if (calls.empty())
                return;

            next = std::move (calls.front());
            calls.pop_front();
        }

        // Run without the lock, so the call may post again or wait on other locks.
        next();
    }
}
