#pragma once

#include <juce_core/juce_core.h>

#include <functional>

//==============================================================================
/**
    Turns lasting connection failures into the offline state: the first failure starts a clock,
    and failures that go on for longer than the time-out end in timedOut. A success resets it.

    The callback hears every change of state, called while the lock is held: it must only queue
    work elsewhere.
*/
class ErrorTimeout
{
public:
    enum State : int
    {
        ok = 0,
        failing = 1,
        timedOut = 2
    };

    /** Starts in the ok state; the callback (may be empty) hears each later change. */
    ErrorTimeout (int timeoutMs, std::function<void (State)> callback);

    /** Counts one failure: the first one starts the clock (failing), one after the time-out has
        passed ends in timedOut. Any thread.
    */
    void reportError();

    /** A success: back to ok. Any thread. */
    void reset();

    /** Goes to timedOut at once, without waiting for the clock. Any thread. */
    void forceTimedOut();

    /** The current state. Any thread. */
    State getState() const;

    /** The clock the time-out is measured with; tests replace it. */
    std::function<juce::uint32()> now = [] { return juce::Time::getMillisecondCounter(); };

private:
    void setState (State newState);

    const int timeoutMs;
    std::function<void (State)> onChange;
    juce::CriticalSection lock;
    juce::uint32 firstErrorTime = 0;
    State state = ok;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ErrorTimeout)
};
