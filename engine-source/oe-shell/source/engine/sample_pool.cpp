#include <engine/sample_pool.h>

#include <engine/engine_text.h>
#include <engine/stream_server.h>

#include <algorithm>
#include <string>

namespace OndrelEngine
{
namespace
{
const Param samplePoolParams[] = {
    moduleTypeRow ("SamplePool"),
    {"Preload", "s", 0.01, 0.5, 999.0, 0u, 1, ParameterType::Real, 0, nullptr, nullptr},
    {"Samples", nullptr, 0.0, 0.0, 2147483647.0, 0u, 1, ParameterType::Integer, ParameterKind::Status,
     nullptr, nullptr},
    {"MB", nullptr, 0.0, 0.0, 2147483647.0, 0u, 1, ParameterType::Integer, ParameterKind::Status, nullptr,
     nullptr},
    endOfParams,
};

std::string withForwardSlashes (const char* path)
{
    std::string result (path != nullptr ? path : "");
    std::replace (result.begin(), result.end(), '\\', '/');
    return result;
}
} // namespace

SamplePool::SamplePool (std::unique_ptr<StreamServer> serverToOwn)
    : Module (nullptr), server (std::move (serverToOwn))
{
    void* const storage[] = {nullptr, &preload, &sampleCount, &memoryMegabytes};
    setupParameters (samplePoolParams, storage, false);
    readAhead = preload;
    server->setPool (this);
}

SamplePool::~SamplePool()
{
    server->stop();

    // Unlink bucket chains one by one: a long chain must not recurse through its destructors.
    for (auto& head : buckets)
        while (head != nullptr)
            head = std::move (head->nextInBucket);
}

bool SamplePool::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Module::setParameter (row, ref))
        return false;

    if (row == rowPreload)
    {
        requestedGeneration.fetch_add (1, std::memory_order_acq_rel);
        readAhead = std::min (preload, 0.5);
    }

    return true;
}

int SamplePool::bucketOf (const char* path) noexcept
{
    uint32_t hash = 0;

    for (uint32_t i = 0; path[i] != 0; ++i)
        hash ^= (static_cast<uint32_t> (static_cast<unsigned char> (path[i])) & 31u) * i;

    return static_cast<int> (hash % numBuckets);
}

StreamedSample* SamplePool::findOrCreateSample (const char* path, bool lookupOnly)
{
    if (path == nullptr)
        return nullptr;

    const auto normalised = withForwardSlashes (path);
    auto& head = buckets[bucketOf (normalised.c_str())];

    for (auto* sample = head.get(); sample != nullptr; sample = sample->nextInBucket.get())
    {
        if (samePath (sample->path.c_str(), normalised.c_str()))
        {
            ++sample->users;
            return sample;
        }
    }

    if (lookupOnly)
        return nullptr;

    auto created = std::make_unique<StreamedSample>();
    created->path = normalised;
    created->users = 1;
    created->nextInBucket = std::move (head);
    head = std::move (created);
    ++sampleCount;
    return head.get();
}

void SamplePool::releaseSample (StreamedSample* sample) noexcept
{
    if (sample != nullptr && sample->users > 0)
        --sample->users;
}

void SamplePool::refreshPreloads() noexcept
{
    // No sample streams yet, so a refresh is served as soon as it is asked for.
    refreshing.store (true, std::memory_order_release);
    servedGeneration.store (requestedGeneration.load (std::memory_order_acquire), std::memory_order_release);
    refreshing.store (false, std::memory_order_release);
}

bool SamplePool::isPreloadSettled() const noexcept
{
    return !refreshing.load (std::memory_order_acquire) &&
           servedGeneration.load (std::memory_order_acquire) ==
               requestedGeneration.load (std::memory_order_acquire);
}
} // namespace OndrelEngine
