#include "zel_rate_limited_callback.h"

namespace zel
{

RateLimitedCallback::RateLimitedCallback (std::function<void()> callbackToUse, int intervalToUseMs)
    : callback (std::move (callbackToUse)), intervalMs (intervalToUseMs)
{
    jassert (callback != nullptr); // a rate-limited nothing is a caller's mistake
}

RateLimitedCallback::~RateLimitedCallback()
{
    stopTimer();
    cancelPendingUpdate();
}

void RateLimitedCallback::handleAsyncUpdate()
{
    if (isTimerRunning())
    {
        pending = true;
        return;
    }

    if (callback != nullptr)
        callback();

    startTimer (intervalMs);
}

void RateLimitedCallback::timerCallback()
{
    stopTimer();

    if (pending)
    {
        // Cleared before the call, so a trigger delivered from inside the callback is not lost.
        pending = false;

        if (callback != nullptr)
            callback();
    }
}

} // namespace zel
