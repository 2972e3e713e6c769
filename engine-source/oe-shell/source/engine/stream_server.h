#pragma once

#include <engine/content/lossless_block_decoder.h>
#include <engine/stream_chunk.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace OndrelEngine
{
class ContentAdapter;
class SamplePool;

/** The disk streaming server of an engine instance: brings sample chunks into memory on a thread
    of its own, fed by three queues. Requests (ranges a voice needs next) come first, then
    releases (resident chunks to free once no voice references them), then preloads (chunks to
    make resident). The audio thread never waits for it.

    The queues are linked lists walked by the one consuming thread from its cursor; producers link
    at the tail and publish the link last (release order), the consumer follows links with
    acquire loads, so a chunk is seen only once it is written. Preload and release lists may come
    from several threads (the loading thread, the streaming thread's own refresh) and are linked
    under a producer lock the consumer never takes; requests come from the audio thread alone and
    take no lock. A request descriptor may be queued again only once every request queued before
    it was served and it is not the last one queued (a voice alternates its two descriptors).

    Destruction stops the thread, then frees everything queued for release before it, stopping
    early only when nothing progresses (a chunk a voice still references).
*/
class StreamServer : public BlockDataMapper
{
public:
    /** content may be null (no content connected); position is the engine's frame clock. With
        useThread the streaming thread starts here. */
    StreamServer (ContentAdapter* content, const std::atomic<uint32_t>* position, bool useThread);
    ~StreamServer() override;

    //==============================================================================================
    /** Chunks (linked by nextInSample) to load and keep resident; each becomes requested. */
    void queuePreload (StreamChunk* chunks) noexcept;

    /** Chunks (linked by nextInSample) to free once no voice references them; the server deletes
        them. */
    void queueRelease (StreamChunk* chunks) noexcept;

    /** One range for a voice (state requested) or a whole-sample load request. Audio thread.
        Answers false, and queues nothing, for a descriptor still in the list (see
        StreamChunk::queued): check that flag before changing the descriptor's fields. */
    bool queueRequest (StreamChunk* descriptor) noexcept;

    /** The voices whose descriptors were queued are about to be destroyed: waits until the server
        has passed every queued request (passing them itself when no streaming thread runs), after
        which it refers to none of them. Called where requests are queued, while none is. */
    void detachRequests() noexcept;

    /** Marks the chunks of a list orphaned, so that the server passes those still waiting to be
        preloaded, and waits for a load of one of them in progress to end: their sample can go. */
    void abandonPreloads (StreamChunk* chunks) noexcept;

    /** The stored data is read where it lies. */
    const void* mapData (const void* data, int32_t bytes, const StreamedSample* sample) noexcept override;

    /** One pass over the queues; true when it did any work. The streaming thread's body, and the
        offline renderer's way to serve the server on its own thread. */
    bool servicePass() noexcept;

    /** Stops serving; joins the thread when one runs (a call from the streaming thread itself does
        not join). Safe to call twice. */
    void stop() noexcept;

    /** Set once by the pool that owns the server, which the streaming thread may already run. */
    void setPool (SamplePool* owner) noexcept { pool.store (owner, std::memory_order_release); }

    //==============================================================================================
    /** True when the server has a streaming thread of its own. */
    bool hasThread() const noexcept { return withThread; }

    /** True while serving (from construction until stop). */
    bool isRunning() const noexcept { return running.load (std::memory_order_acquire); }

    /** Preload lists are queued and not all loaded. */
    bool isBusy() const noexcept;

    bool hasRequestWaiting() const noexcept;

    /** Offline rendering serves preloads on the rendering thread itself. */
    std::atomic<bool> offline{false};

    /** Offline, the rendering thread serves the voices' requests itself (the streaming thread
        leaves them then); does nothing when not offline. */
    void serveOfflineRequests() noexcept
    {
        if (offline.load (std::memory_order_acquire))
            serveRequests();
    }

    /** Runs passes on the calling thread until one does nothing (offline rendering). */
    void runPendingPreloads() noexcept;

    ContentAdapter* getContent() const noexcept { return content; }

    /** Kilobytes and megabytes of resident data. */
    int32_t getMemoryKilobytes() const noexcept { return memoryKB.load (std::memory_order_acquire); }
    const std::atomic<int32_t>& getMemoryMegabytes() const noexcept { return memoryMB; }

    /** 0 to 99 while preloads are pending, else 100. */
    int getLoadingProgress() const noexcept;

    /** How a chunk of bytes counts in kilobytes, and kilobytes in megabytes (at least 1). */
    static int32_t kilobytesOf (int32_t bytes) noexcept { return (bytes + 512) / 1024; }
    static int32_t megabytesOf (int32_t kilobytes) noexcept
    {
        return kilobytes <= 1024 ? 1 : kilobytes / 1024;
    }

private:
    ContentAdapter* content = nullptr;
    /** What the content is registered under in the process-wide chunk cache (empty: none). */
    std::string contentId;
    const std::atomic<uint32_t>* clock = nullptr;
    std::atomic<SamplePool*> pool{nullptr};

    std::atomic<int32_t> memoryMB{1};
    std::atomic<int32_t> memoryKB{0};
    std::atomic<bool> busy{false};
    std::atomic<int32_t> preloadedCount{0};
    std::atomic<int32_t> queuedCount{0};
    std::atomic<bool> running{true};

    std::mutex producerLock;
    StreamChunk preloadSentinel;
    StreamChunk* preloadTail = &preloadSentinel;               // guarded by producerLock
    std::atomic<StreamChunk*> preloadCursor{&preloadSentinel}; // consumer's
    std::atomic<StreamChunk*> loading{nullptr};
    /** Chunks queued for preloading that the walk has not passed yet. */
    std::atomic<int32_t> pendingPreloads{0};

    StreamChunk releaseSentinel;
    StreamChunk* releaseHead = &releaseSentinel; // consumer's
    StreamChunk* releaseTail = &releaseSentinel; // guarded by producerLock
    StreamChunk* teardownSentinel = nullptr;
    /** A released chunk the preload walk still stands on (consumer's). */
    StreamChunk* releasedCursor = nullptr;

    StreamChunk requestSentinel;
    /** Queued by detachRequests in turn, so that the queue's ends rest on records of the server. */
    StreamChunk requestParking[2];
    StreamChunk* requestTail = &requestSentinel; // the audio thread's
    std::atomic<StreamChunk*> requestCursor{&requestSentinel};

    std::thread thread;
    bool withThread = false;

    // Set while a thread walks the request queue: when the offline flag changes, the streaming
    // thread may still be in a walk that the rendering thread would otherwise start as well.
    std::atomic<bool> servingRequests{false};

    bool serveRequests() noexcept;
    bool serveReleases() noexcept;
    void maintain() noexcept;
    bool servePreloads() noexcept;
    void addKilobytes (int32_t kilobytes) noexcept;
    bool isOwnRecord (const StreamChunk* chunk) const noexcept;

    StreamServer (const StreamServer&) = delete;
    StreamServer& operator= (const StreamServer&) = delete;
};
} // namespace OndrelEngine
