#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace OndrelEngine
{
/** The lock that keeps the audio thread away from an instrument while its structure changes (a
    load, a module inserted or removed by path). Loaders and structural edits take it blocking;
    the audio thread only ever tries it and skips the block when it is held.
*/
class AudioRenderLock
{
public:
    virtual ~AudioRenderLock() = default;

    /** Blocks until held; true when held. An implementation may refuse (false). */
    virtual bool lock() = 0;

    virtual void unlock() = 0;

    /** Takes the lock only when it is free at once; true when taken. Never waits, so it is the
        only form the audio thread may use. */
    virtual bool tryLock() = 0;
};

/** The engine's own lock. Not recursive: a holder must not lock it again.

    A load takes it on the script host's thread and the host's set-up thread releases it when it
    prepares the instance, so it may be released by a thread other than the one that took it (a
    std::mutex may not). The held state is one atomic flag: the audio thread's try-lock and unlock
    are a compare-exchange and a store, never a system call. A blocked lock() re-checks the flag at
    least every millisecond, so an unlock on the audio thread needs to wake nobody.
*/
class RenderLock final : public AudioRenderLock
{
public:
    RenderLock() = default;

    bool lock() override;
    void unlock() override;
    bool tryLock() override;

    /** True while some thread holds the lock. */
    bool isLocked() const noexcept { return held.load (std::memory_order_acquire); }

private:
    std::atomic<bool> held{false};
    std::atomic<int> waiters{0};
    std::mutex waitMutex;
    std::condition_variable released;

    RenderLock (const RenderLock&) = delete;
    RenderLock& operator= (const RenderLock&) = delete;
};
} // namespace OndrelEngine
