#include <engine/sample_pool.h>

#include <engine/stream_server.h>

namespace OndrelEngine
{
SamplePool::SamplePool (std::unique_ptr<StreamServer> serverToOwn) : server (std::move (serverToOwn))
{
    server->setPool (this);
}

SamplePool::~SamplePool()
{
    server->stop();
}

void SamplePool::refreshPreloads() noexcept
{
    // No sample streams yet: a refresh is served as soon as it is asked for.
    const auto generation = requestedGeneration.fetch_add (1, std::memory_order_acq_rel) + 1;
    servedGeneration.store (generation, std::memory_order_release);
}

bool SamplePool::isPreloadSettled() const noexcept
{
    return ! refreshing.load (std::memory_order_acquire)
           && servedGeneration.load (std::memory_order_acquire) == requestedGeneration.load (std::memory_order_acquire);
}
} // namespace OndrelEngine
