#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace zel
{

//==============================================================================
/**
    Runs a function on the message thread when triggered, at most once per interval.

    Trigger it with triggerAsyncUpdate() from any thread. If no interval is running, the function
    runs at the next message dispatch and an interval starts. Triggers that arrive while the
    interval runs collapse into one more run when it ends; that run does not start a new
    interval, so a trigger after it runs the function at once again.

    Used wherever a burst of changes should refresh something quickly once and then at a
    bounded rate (change notifiers, caches, status displays).

    @code
    zel::RateLimitedCallback refresher { [this] { repaint(); }, 500 };
    ...
    refresher.triggerAsyncUpdate();   // from any thread
    @endcode
*/
class RateLimitedCallback : private juce::Timer, public juce::AsyncUpdater
{
public:
    /** @param callback    runs on the message thread; must not be empty
        @param intervalMs  the time after a run during which triggers only mark a run as pending
    */
    RateLimitedCallback (std::function<void()> callback, int intervalMs);

    /** Stops the interval and cancels an update not yet delivered: a pending run is dropped.
        Destroy it on the message thread, or the callback may still be running there.
    */
    ~RateLimitedCallback() override;

    //==============================================================================
    /** Changes the interval. It takes effect when the interval next starts; one that is running
        keeps its length. Any thread.
    */
    void setInterval (int newIntervalMs) noexcept { intervalMs = newIntervalMs; }

    /** The interval that the next run starts. Any thread. */
    int getInterval() const noexcept { return intervalMs; }

    //==============================================================================
    /** Delivers the triggers collected since the last dispatch. Called by the message loop
        after triggerAsyncUpdate(); public so that tests can deliver a trigger at a chosen moment.
        Message thread only.
    */
    void handleAsyncUpdate() override;

    /** Ends the interval and runs a pending call. Called by the timer when the interval ends;
        public so that tests can end the interval at a chosen moment. Message thread only.
    */
    void timerCallback() override;

private:
    //==============================================================================
    std::function<void()> callback;
    std::atomic<int> intervalMs; // set by the owner's threads, read on the message thread
    bool pending = false;        // message thread only: a trigger arrived while the interval ran

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RateLimitedCallback)
};

} // namespace zel
