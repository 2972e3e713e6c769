#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace zel
{

//==============================================================================
/**
    Tells whether the user has moved the mouse over the application in the last two minutes.

    Every mouse movement over any of the application's components resets an idle count; a
    one-second timer advances it. The monitor turns inactive on the first tick at which
    idleLimit ticks have passed without a movement, and active again on the first tick after
    the next movement, when onActivityResumed is called.

    Services that pace background work by the user's presence (backups, the inbound sync) own
    one and read isActive(). (The class name is spelt so throughout the application.)
*/
class ApplicationActivtyMonitor : private juce::Timer, private juce::MouseListener
{
public:
    /** Starts the one-second timer and listens to every mouse movement over the application's
        components. Create it on the message thread, after the JUCE runtime exists. Starts active.
    */
    ApplicationActivtyMonitor();

    /** Stops listening and stops the timer. Message thread. */
    ~ApplicationActivtyMonitor() override;

    //==============================================================================
    /** True unless idleLimit timer ticks have passed without a mouse movement.
        Any thread: owners on other threads read it as a plain flag for their waits.
    */
    bool isActive() const noexcept { return active.load(); }

    /** Called on the message thread when the user comes back after a pause, at the first tick
        after the movement that ended it. Empty unless the owner sets it; set it on the message
        thread.
    */
    std::function<void()> onActivityResumed;

    //==============================================================================
    /** Advances the idle count. Called by the one-second timer; public so that tests can drive
        the ticks without waiting. Message thread only.
    */
    void timerCallback() override;

    /** Resets the idle count. Called for every mouse movement over the application's
        components; public so that tests can move the mouse without a display. Message thread only.
    */
    void mouseMove (const juce::MouseEvent& event) override;

    /** The number of silent ticks after which the user counts as away: two minutes of ticks. */
    static constexpr int idleLimit = 120;

    /** The time between ticks. */
    static constexpr int tickIntervalMs = 1000;

private:
    //==============================================================================
    std::atomic<bool> active{true}; // written on the message thread, read anywhere
    int idleTicks = 0;              // message thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ApplicationActivtyMonitor)
};

} // namespace zel
