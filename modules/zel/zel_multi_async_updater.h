#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace zel
{

//==============================================================================
/**
    Runs functions on the message thread, in the order they were queued, from any thread.

    Unlike juce::MessageManager::callAsync, the queued calls belong to this object: destroying it
    drops every call that has not run yet. An owner that holds its own instance can therefore
    queue calls that capture `this` without outliving it.

    However many functions wait, at most one message-thread callback is pending.
*/
class MultiAsyncUpdater : private juce::AsyncUpdater
{
public:
    MultiAsyncUpdater() = default;

    /** Drops the functions not yet run and cancels the pending update.
        Destroy it on the message thread. Destroying it from inside one of its own functions is
        allowed: that function finishes, and the ones after it in the same update do not run.
    */
    ~MultiAsyncUpdater() override;

    //==============================================================================
    /** Queues a function to run on the message thread. Any thread.

        A function queued while the queued functions run (for example by one of them) waits for
        the next update rather than running in the current one.
    */
    void callOnMessageThread (std::function<void()> function);

    /** Runs every function queued so far, oldest first. Called by the message loop; public so
        that tests can run the queue at a chosen moment. The lock is not held while the functions
        run, so they may queue more. Message thread only.
    */
    void handleAsyncUpdate() override;

private:
    //==============================================================================
    juce::CriticalSection lock;               // guards queue
    std::vector<std::function<void()>> queue; // oldest first

    JUCE_DECLARE_WEAK_REFERENCEABLE (MultiAsyncUpdater)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiAsyncUpdater)
};

} // namespace zel
