#include "sv_error_timeout.h"

ErrorTimeout::ErrorTimeout (int timeout, std::function<void (State)> callback)
    : timeoutMs (timeout), onChange (std::move (callback))
{
}

void ErrorTimeout::setState (State newState)
{
    if (state == newState)
        return;

    state = newState;

    if (onChange != nullptr)
        onChange (newState);
}

void ErrorTimeout::reportError()
{
    const juce::ScopedLock sl (lock);

    if (state == ok)
    {
        firstErrorTime = now();
        setState (failing);
    }
    else if (state == failing && now() - firstErrorTime > (juce::uint32)timeoutMs)
    {
        setState (timedOut);
    }
}

void ErrorTimeout::reset()
{
    const juce::ScopedLock sl (lock);
    setState (ok);
}

void ErrorTimeout::forceTimedOut()
{
    const juce::ScopedLock sl (lock);
    setState (timedOut);
}

ErrorTimeout::State ErrorTimeout::getState() const
{
    const juce::ScopedLock sl (lock);
    return state;
}
