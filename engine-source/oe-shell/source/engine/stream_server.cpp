#include <engine/stream_server.h>

#include <engine/edition.h>
#include <engine/sample_pool.h>
#include <engine/shared_chunk_cache.h>
#include <engine/streamed_sample.h>

#include <algorithm>
#include <chrono>

namespace OndrelEngine
{
namespace
{
/** Idle passes between two looks at whether the pool asked for a preload refresh. */
constexpr int32_t idlePassesPerRefreshCheck = 100;
} // namespace

StreamServer::StreamServer (ContentAdapter* contentToServe, const std::atomic<uint32_t>* position,
                            bool useThread)
    : content (contentToServe), clock (position)
{
    contentId = SharedChunkCache::registerContent (content);

    if (useThread)
    {
        withThread = true;
        thread = std::thread (
            [this]
            {
                while (running.load (std::memory_order_acquire))
                    if (!servicePass())
                        std::this_thread::sleep_for (std::chrono::milliseconds (1));
            });
    }
}

StreamServer::~StreamServer()
{
    stop();
    offline.store (false, std::memory_order_release);
    preloadCursor.store (&preloadSentinel, std::memory_order_release);

    // The requests are the voices' descriptors, and the voices may be gone by now (the engine
    // frees its instrument before its pool): the walk forgets them instead of serving them.
    requestSentinel.nextRequest.store (nullptr, std::memory_order_relaxed);
    requestTail = &requestSentinel;
    requestCursor.store (&requestSentinel, std::memory_order_release);

    teardownSentinel = new StreamChunk();
    queueRelease (teardownSentinel);

    {
        std::lock_guard<std::mutex> guard (producerLock);

        for (auto* chunk = releaseHead; chunk != nullptr;
             chunk = chunk->nextRelease.load (std::memory_order_acquire))
        {
            auto expected = static_cast<int32_t> (StreamChunk::requested);
            chunk->state.compare_exchange_strong (expected, StreamChunk::empty, std::memory_order_acq_rel);
        }
    }

    while (releaseHead != teardownSentinel && servicePass())
    {
    }

    if (releasedCursor != nullptr && !isOwnRecord (releasedCursor))
        delete releasedCursor;

    // What is left is the head, and behind it only chunks a voice still holds: those stay theirs.
    // The teardown record queued behind them is ours: the last of them lets go of it first.
    for (auto* chunk = releaseHead; chunk != nullptr && chunk != teardownSentinel;)
    {
        auto* next = chunk->nextRelease.load (std::memory_order_acquire);

        if (next == teardownSentinel)
            chunk->nextRelease.store (nullptr, std::memory_order_release);

        chunk = next;
    }

    if (!isOwnRecord (releaseHead))
        delete releaseHead;

    delete teardownSentinel;

    SharedChunkCache::unregisterContent (contentId);
}

void StreamServer::stop() noexcept
{
    running.store (false, std::memory_order_release);

    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}

bool StreamServer::isOwnRecord (const StreamChunk* chunk) const noexcept
{
    return chunk == &preloadSentinel || chunk == &releaseSentinel || chunk == &requestSentinel ||
           chunk == teardownSentinel;
}

//==============================================================================
void StreamServer::queuePreload (StreamChunk* chunks) noexcept
{
    std::lock_guard<std::mutex> guard (producerLock);

    if (!busy.load (std::memory_order_acquire))
    {
        preloadedCount.store (0, std::memory_order_relaxed);
        queuedCount.store (0, std::memory_order_relaxed);
        busy.store (true, std::memory_order_release);
    }

    queuedCount.fetch_add (1, std::memory_order_relaxed);

    for (auto* chunk = chunks; chunk != nullptr; chunk = chunk->nextInSample)
    {
        chunk->state.store (StreamChunk::requested, std::memory_order_relaxed);
        chunk->nextPreload.store (nullptr, std::memory_order_relaxed);
        pendingPreloads.fetch_add (1, std::memory_order_acq_rel);
        preloadTail->nextPreload.store (chunk, std::memory_order_release);
        preloadTail = chunk;
    }
}

void StreamServer::queueRelease (StreamChunk* chunks) noexcept
{
    std::lock_guard<std::mutex> guard (producerLock);

    for (auto* chunk = chunks; chunk != nullptr;)
    {
        auto* next = chunk->nextInSample;
        chunk->nextRelease.store (nullptr, std::memory_order_relaxed);
        releaseTail->nextRelease.store (chunk, std::memory_order_release);
        releaseTail = chunk;
        chunk = next;
    }
}

bool StreamServer::queueRequest (StreamChunk* descriptor) noexcept
{
    if (descriptor == nullptr || descriptor->queued.load (std::memory_order_acquire))
        return false;

    // The play edition leaves whole-sample loads to the server offline too.
    if (offline.load (std::memory_order_acquire) && getEdition() != Edition::play &&
        descriptor->state.load (std::memory_order_acquire) == StreamChunk::wholeSampleRequest)
    {
        if (descriptor->sample != nullptr)
            descriptor->sample->updatePreloads (false);

        return true;
    }

    descriptor->queued.store (true, std::memory_order_relaxed);
    descriptor->nextRequest.store (nullptr, std::memory_order_relaxed);
    requestTail->nextRequest.store (descriptor, std::memory_order_release);
    requestTail = descriptor;
    return true;
}

void StreamServer::detachRequests() noexcept
{
    // The request queue is linked through the voices' own descriptors, and the server keeps the
    // last one it served as its cursor: parking a record of its own behind them moves both ends
    // of the queue off the voices.
    auto* cursor = requestCursor.load (std::memory_order_acquire);

    if (cursor == requestTail &&
        (cursor == &requestSentinel || cursor == &requestParking[0] || cursor == &requestParking[1]))
        return;

    auto& parking = (cursor == &requestParking[0] || requestTail == &requestParking[0]) ? requestParking[1]
                                                                                        : requestParking[0];
    parking.sample = nullptr;
    parking.state.store (StreamChunk::empty, std::memory_order_release);

    if (!queueRequest (&parking))
        return;

    while (requestCursor.load (std::memory_order_acquire) != &parking)
    {
        if (thread.joinable())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        else
            serveRequests();
    }
}

void StreamServer::abandonPreloads (StreamChunk* chunks) noexcept
{
    for (auto* chunk = chunks; chunk != nullptr; chunk = chunk->nextInSample)
        chunk->orphaned.store (true, std::memory_order_seq_cst);

    // The consumer announces a load before it looks at the mark, so once the chunks are marked
    // only a load that is already running can still touch the sample.
    for (auto* chunk = chunks; chunk != nullptr; chunk = chunk->nextInSample)
        while (loading.load (std::memory_order_seq_cst) == chunk)
            std::this_thread::yield();
}

const void* StreamServer::mapData (const void* data, int32_t, const StreamedSample*) noexcept
{
    return data;
}

//==============================================================================
bool StreamServer::isBusy() const noexcept
{
    // Counted rather than looked up at the cursor: the cursor's node may be freed meanwhile.
    return busy.load (std::memory_order_acquire) || pendingPreloads.load (std::memory_order_acquire) > 0;
}

bool StreamServer::hasRequestWaiting() const noexcept
{
    return requestCursor.load (std::memory_order_acquire)->nextRequest.load (std::memory_order_acquire) !=
           nullptr;
}

int StreamServer::getLoadingProgress() const noexcept
{
    if (!isBusy())
        return 100;

    const auto queued = std::max (queuedCount.load (std::memory_order_relaxed), 1);
    return std::min (99, preloadedCount.load (std::memory_order_relaxed) * 100 / queued);
}

void StreamServer::addKilobytes (int32_t kilobytes) noexcept
{
    const auto total = memoryKB.fetch_add (kilobytes, std::memory_order_acq_rel) + kilobytes;
    memoryMB.store (megabytesOf (total), std::memory_order_release);
}

void StreamServer::runPendingPreloads() noexcept
{
    while (servicePass())
    {
    }
}

bool StreamServer::servicePass() noexcept
{
    bool worked = false;

    if (!offline.load (std::memory_order_acquire))
        worked = serveRequests();

    worked = serveReleases() || worked;
    maintain();
    worked = servePreloads() || worked;

    if (!worked)
        busy.store (false, std::memory_order_release);

    return worked;
}

bool StreamServer::serveRequests() noexcept
{
    if (servingRequests.exchange (true, std::memory_order_acquire))
        return false;

    bool worked = false;
    auto* cursor = requestCursor.load (std::memory_order_relaxed);

    while (auto* next = cursor->nextRequest.load (std::memory_order_acquire))
    {
        // The walk goes on from next: the record behind it may be queued again. Released before
        // next is marked loaded, so that a voice that sees its new chunk may post its other
        // descriptor at once.
        cursor->queued.store (false, std::memory_order_release);
        const auto state = next->state.load (std::memory_order_acquire);

        // Stamped before the read marks the chunk loaded: a voice that sees it loaded reads the
        // stamp of this serving, not of the last.
        next->loadStamp.store (clock != nullptr ? clock->load (std::memory_order_acquire) : 0u,
                               std::memory_order_release);

        if (running.load (std::memory_order_acquire) && next->sample != nullptr)
        {
            if (state == StreamChunk::requested)
                next->sample->readRegion (*next);
            else if (state == StreamChunk::wholeSampleRequest)
                next->sample->updatePreloads (false);
        }

        cursor = next;
        requestCursor.store (cursor, std::memory_order_release);
        worked = true;
    }

    servingRequests.store (false, std::memory_order_release);
    return worked;
}

bool StreamServer::serveReleases() noexcept
{
    bool worked = false;

    while (auto* next = releaseHead->nextRelease.load (std::memory_order_acquire))
    {
        if (hasRequestWaiting() || next->state.load (std::memory_order_acquire) == StreamChunk::requested ||
            next->refCount.load (std::memory_order_acquire) > 0)
            break;

        if (next->data != nullptr)
        {
            next->state.store (StreamChunk::empty, std::memory_order_release);
            addKilobytes (-kilobytesOf (next->bytes));
            SharedChunkCache::releaseSharedChunk (*next, contentId);
            worked = true;
        }

        auto* old = releaseHead;

        // The preload walk still stands on the old head: it is deleted once the walk moves on,
        // so that the releases behind it need not wait for the next preload.
        if (old == preloadCursor.load (std::memory_order_relaxed))
            releasedCursor = old;
        else if (!isOwnRecord (old))
            delete old;

        releaseHead = next;
        worked = true;
    }

    return worked;
}

void StreamServer::maintain() noexcept
{
    auto* owner = pool.load (std::memory_order_acquire);

    if (busy.load (std::memory_order_acquire) || owner == nullptr)
        return;

    if (!offline.load (std::memory_order_acquire) &&
        queuedCount.fetch_add (1, std::memory_order_relaxed) + 1 <= idlePassesPerRefreshCheck)
        return;

    queuedCount.store (0, std::memory_order_relaxed);
    const auto served = owner->servedGeneration.load (std::memory_order_acquire);

    // The streaming thread leaves the first refresh to the load that fills the pool. Offline, the
    // renderer waits for the pool to settle and nobody else would refresh it: it does so itself.
    const bool mayRefresh = served != 0 || offline.load (std::memory_order_acquire);

    if (mayRefresh && served != owner->requestedGeneration.load (std::memory_order_acquire))
        owner->refreshPreloads();
}

bool StreamServer::servePreloads() noexcept
{
    bool worked = false;

    while (running.load (std::memory_order_acquire) && !hasRequestWaiting())
    {
        auto* next =
            preloadCursor.load (std::memory_order_relaxed)->nextPreload.load (std::memory_order_acquire);

        if (next == nullptr)
            break;

        auto* passed = preloadCursor.load (std::memory_order_relaxed);
        preloadCursor.store (next, std::memory_order_release);
        worked = true;

        if (passed == releasedCursor)
        {
            delete releasedCursor;
            releasedCursor = nullptr;
        }

        // Announced before the state is checked: see abandonPreloads.
        loading.store (next, std::memory_order_seq_cst);

        if (next->orphaned.load (std::memory_order_seq_cst) || next->sample == nullptr)
        {
            // Still requested until passed, so that a release waits for the cursor to go by.
            next->state.store (StreamChunk::empty, std::memory_order_release);
        }
        else if (next->state.load (std::memory_order_acquire) == StreamChunk::requested &&
                 SharedChunkCache::loadSharedChunk (*next, contentId))
        {
            addKilobytes (kilobytesOf (next->bytes));
            next->sample->state.store (StreamedSample::known, std::memory_order_release);
            preloadedCount.fetch_add (1, std::memory_order_relaxed);
        }

        loading.store (nullptr, std::memory_order_seq_cst);
        pendingPreloads.fetch_sub (1, std::memory_order_acq_rel);
    }

    return worked;
}
} // namespace OndrelEngine
