#pragma once

#include <atomic>
#include <cstdint>

namespace OndrelEngine
{
class ContentAdapter;
class SamplePool;

/** The disk streaming server of an engine instance: serves voice read requests, releases and
    preloads. No voice streams yet, so it stays idle: it runs no thread, is never busy and has no
    request waiting; the engine instance's waits on it end at once.
*/
class StreamServer
{
public:
    /** content may be null (no content connected); position is the engine's frame clock. */
    StreamServer (ContentAdapter* content, const std::atomic<uint32_t>* position, bool useThread) noexcept;
    ~StreamServer();

    /** Stops serving; joins the thread when one runs. Safe to call twice. */
    void stop() noexcept;

    void setPool (SamplePool* owner) noexcept { pool = owner; }

    /** True while a thread serves requests. */
    bool isRunning() const noexcept { return running.load (std::memory_order_acquire); }
    bool isBusy() const noexcept { return busy.load (std::memory_order_acquire); }
    bool hasRequestWaiting() const noexcept { return false; }

    /** Offline rendering serves preloads on the rendering thread itself. */
    std::atomic<bool> offline{false};

    /** Reads the preloads that wait, on the calling thread (offline rendering). */
    void runPendingPreloads() noexcept {}

    ContentAdapter* getContent() const noexcept { return content; }

private:
    ContentAdapter* content = nullptr;
    const std::atomic<uint32_t>* positionSource = nullptr;
    SamplePool* pool = nullptr;
    std::atomic<bool> running{false};
    std::atomic<bool> busy{false};

    StreamServer (const StreamServer&) = delete;
    StreamServer& operator= (const StreamServer&) = delete;
};
} // namespace OndrelEngine
