#pragma once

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

/** The engine's own lock: one non-recursive mutex, so a holder must not lock it again. A failing
    mutex operation is raised as std::system_error to the caller (never on the audio thread, whose
    try-lock cannot fail that way).
*/
class RenderLock final : public AudioRenderLock
{
public:
    RenderLock() = default;

    bool lock() override;
    void unlock() override;
    bool tryLock() override;

private:
    std::mutex mutex;

    RenderLock (const RenderLock&) = delete;
    RenderLock& operator= (const RenderLock&) = delete;
};
} // namespace OndrelEngine
