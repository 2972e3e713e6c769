/*
 * Keeps one sample object per path in a hash table and tracks who uses it, through linked user
 * records or a plain count. Lookups, releases and the preload refresh take the same recursive
 * lock, so the table cannot change while the refresh walks it. A change of the preload time only
 * raises a generation number; refreshPreloads later recomputes the resident regions and marks that
 * generation served. The streaming server is owned here too, and it must be stopped before the
 * samples go and destroyed after them.
 */
#include <engine/sample_pool.h>

#include <engine/engine_text.h>
#include <engine/stream_server.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace OndrelEngine
{
namespace
{
// The rows stand in the order of SamplePool::Row, and the storage array in the constructor follows
// the same order.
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

SharedWorkArea::SharedWorkArea()
{
    constexpr double pi = 3.14159265358979323846;

    // The peak is 0.816. Applied twice, before and after the transform, with frames a quarter
    // window apart, the squares add up to 4 * 1.5 * 0.408 * 0.408, about 0.999, so overlapped
    // frames keep their level.
    for (int n = 0; n < windowSize; ++n)
        window[n] = static_cast<float> (0.408 - 0.408 * std::cos (2.0 * pi * n / windowSize));

    window[0] = 0.0f;

    for (int n = 0; n < quarter; ++n)
    {
        const float q0 = window[n], q1 = window[n + quarter], q2 = window[n + 2 * quarter],
                    q3 = window[n + 3 * quarter];
        // The four quarters add up to 1.632 at every n, and 0.62 brings that to about 1.01. Each
        // of the next three tables leaves out one more leading quarter.
        overlap[0][n] = 0.62f * (q0 + q1 + q2 + q3);
        overlap[1][n] = 0.62f * (q1 + q2 + q3);
        overlap[2][n] = 0.62f * (q2 + q3);
        overlap[3][n] = 0.62f * q3;
        overlap[4][n] = q1 * q1 + q2 * q2 + q3 * q3;
        overlap[5][n] = q2 * q2 + q3 * q3;
        overlap[6][n] = q3 * q3;
        overlap[7][n] = 0.0f;
    }

    std::fill (std::begin (spectrum), std::end (spectrum), 0.0f);
    std::fill (std::begin (scratch), std::end (scratch), 0.0f);
}

static_assert (sizeof (std::atomic<int32_t>) == sizeof (int32_t) && std::atomic<int32_t>::is_always_lock_free,
               "the MB row reads the server's counter in place");

// The server must not be null, since the body reads its counter. The pool passes itself on last,
// once its table, work area and parameters exist.
SamplePool::SamplePool (std::unique_ptr<StreamServer> serverToOwn)
    : Module (nullptr), server (std::move (serverToOwn)), sharedWork (std::make_unique<SharedWorkArea>())
{
    // "MB" shows the server's counter, which the streaming thread keeps up to date.
    auto* megabytes = const_cast<std::atomic<int32_t>*> (&server->getMemoryMegabytes());
    void* const storage[] = {nullptr, &preload, &sampleCount, megabytes};
    setupParameters (samplePoolParams, storage, false);
    readAhead = preload;
    server->setPool (this);
}

SamplePool::~SamplePool()
{
    // The streaming thread may be walking the buckets in a refresh, so it has to end before they
    // are emptied.
    server->stop();

    // Unlink bucket chains one by one: a long chain must not recurse through its destructors.
    for (auto& head : buckets)
        while (head != nullptr)
            head = std::move (head->nextInBucket);

    server.reset();
}

bool SamplePool::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Module::setParameter (row, ref))
        return false;

    if (row == rowPreload)
    {
        requestedGeneration.fetch_add (1, std::memory_order_acq_rel);
        // A Preload of 2 seconds gives a read-ahead of 0.5, while a Preload of 0.1 lowers both to
        // 0.1.
        readAhead = std::min (preload, 0.5);
    }

    return true;
}

int SamplePool::bucketOf (const char* path) noexcept
{
    uint32_t hash = 0;

    // Masking with 31 drops the bit that separates upper from lower case, so "A" and "a" both
    // count as 1 and spellings that differ only in case share a bucket. "ab" gives 1 * 0 xor 2 * 1
    // = 2. The two slashes mask to different values, hence the need for a normalised path.
    for (uint32_t i = 0; path[i] != 0; ++i)
        hash ^= (static_cast<uint32_t> (static_cast<unsigned char> (path[i])) & 31u) * i;

    return static_cast<int> (hash % numBuckets);
}

// The caller must hold tableLock. A sample comes back without any reference added, so the public
// overloads register the user or the count before they let the lock go.
StreamedSample* SamplePool::findOrCreate (const char* path, bool lookupOnly)
{
    if (path == nullptr)
        return nullptr;

    const auto normalised = withForwardSlashes (path);
    auto& head = buckets[bucketOf (normalised.c_str())];

    for (auto* sample = head.get(); sample != nullptr; sample = sample->nextInBucket.get())
        if (samePath (sample->path.c_str(), normalised.c_str()))
            return sample;

    if (lookupOnly)
        return nullptr;

    auto created = std::make_unique<StreamedSample> (normalised.c_str(), this);
    created->nextInBucket = std::move (head);
    head = std::move (created);
    ++sampleCount;
    return head.get();
}

StreamedSample* SamplePool::findOrCreateSample (const char* path, SampleUser& user, bool lookupOnly)
{
    std::lock_guard<std::recursive_mutex> guard (tableLock);
    auto* sample = findOrCreate (path, lookupOnly);
    user.sample = sample;

    if (sample != nullptr)
    {
        // The record must not be linked to a sample already: overwriting next would cut the list
        // it is in.
        user.next = sample->users;
        sample->users = &user;
    }

    return sample;
}

StreamedSample* SamplePool::findOrCreateSample (const char* path, bool lookupOnly)
{
    std::lock_guard<std::recursive_mutex> guard (tableLock);
    auto* sample = findOrCreate (path, lookupOnly);

    if (sample != nullptr)
        ++sample->references;

    return sample;
}

void SamplePool::releaseSample (StreamedSample* sample) noexcept
{
    std::lock_guard<std::recursive_mutex> guard (tableLock);

    // A count of zero stays at zero. Even the last release leaves the sample in the table, as
    // removal happens only in releaseSampleUser.
    if (sample != nullptr && sample->references > 0)
        --sample->references;
}

void SamplePool::releaseSampleUser (SampleUser& user) noexcept
{
    std::lock_guard<std::recursive_mutex> guard (tableLock);
    auto* sample = user.sample;
    user.sample = nullptr;

    if (sample == nullptr)
        return;

    // Walking the links instead of the records lets the head and a later entry be unlinked by the
    // same assignment.
    for (auto** link = &sample->users; *link != nullptr; link = &(*link)->next)
    {
        if (*link == &user)
        {
            *link = user.next;
            break;
        }
    }

    user.next = nullptr;

    // A counted reference keeps the sample even when no user record is left.
    if (sample->users != nullptr || sample->references > 0)
        return;

    for (auto* link = &buckets[bucketOf (sample->path.c_str())]; *link != nullptr;
         link = &(*link)->nextInBucket)
    {
        if (link->get() == sample)
        {
            // Ownership is taken out of the chain before the successor moves up; assigning over
            // the link directly would destroy the sample while it still owns the rest of the
            // chain. On return, removed deletes the sample unless it was released.
            std::unique_ptr<StreamedSample> removed (std::move (*link));
            *link = std::move (removed->nextInBucket);
            --sampleCount;

            // A voice still reading one of its chunks keeps it: the voice lets it go.
            if (sample->hasReferencedChunk())
                (void)removed.release();

            return;
        }
    }
}

bool SamplePool::refreshPreloads() noexcept
{
    std::lock_guard<std::recursive_mutex> guard (tableLock);
    const bool force = forceRefresh;
    forceRefresh = false;
    refreshing.store (true, std::memory_order_release);
    // The generation is read before the walk, so a request that arrives during it stays unserved:
    // with 3 served and 4 requested, isPreloadSettled remains false. The refreshing flag is raised
    // first, so equal numbers alone do not pass for finished work.
    servedGeneration.store (requestedGeneration.load (std::memory_order_acquire), std::memory_order_release);
    bool anyKnown = false;

    // Plain references first, so that whole samples are queued before the zones' regions.
    for (const bool zones : {false, true})
    {
        for (auto& head : buckets)
        {
            for (auto* sample = head.get(); sample != nullptr; sample = sample->nextInBucket.get())
            {
                const bool used = sample->users != nullptr || sample->references > 0;
                // The user at the head of the list decides the pass, and a counted reference
                // always puts the sample in the first one.
                const bool firstIsZone =
                    sample->users != nullptr && sample->users->zone != nullptr && sample->references == 0;

                if (!used || firstIsZone != zones)
                    continue;

                // The state is read before updatePreloads runs, so the result tells what was known
                // when the refresh began.
                anyKnown =
                    anyKnown || sample->state.load (std::memory_order_acquire) != StreamedSample::notFound;
                sample->updatePreloads (force);
            }
        }
    }

    refreshing.store (false, std::memory_order_release);
    return anyKnown;
}

bool SamplePool::isPreloadSettled() const noexcept
{
    // The generations start at 1 and 0, so the pool is unsettled until a first refresh has run.
    return !refreshing.load (std::memory_order_acquire) &&
           servedGeneration.load (std::memory_order_acquire) ==
               requestedGeneration.load (std::memory_order_acquire);
}
} // namespace OndrelEngine
