#include <engine/render_lock.h>

#include <engine/engine_output.h>

#include <chrono>

namespace OndrelEngine
{
bool RenderLock::lock()
{
    if (tryLock())
        return true;

    ++waiters;
    std::unique_lock<std::mutex> wait (waitMutex);

    while (!tryLock())
        released.wait_for (wait, std::chrono::milliseconds (1));

    --waiters;
    return true;
}

void RenderLock::unlock()
{
    held.store (false, std::memory_order_release);

    // The audio thread never makes a system call here; a waiter finds the flag on its next check.
    if (waiters.load (std::memory_order_acquire) > 0 && !EngineOutput::isOnAudioThread())
    {
        std::lock_guard<std::mutex> guard (waitMutex);
        released.notify_all();
    }
}

bool RenderLock::tryLock()
{
    bool expected = false;
    return held.compare_exchange_strong (expected, true, std::memory_order_acquire,
                                         std::memory_order_relaxed);
}
} // namespace OndrelEngine
