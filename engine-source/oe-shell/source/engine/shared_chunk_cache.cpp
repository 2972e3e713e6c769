/*
 * Keeps one process-wide map from content identifier to the chunks read from that content, and
 * counts the users of both. An instance registers, loads and releases chunks under the returned
 * identifier, and unregisters last. The map's lock covers finding, adding and removing entries,
 * while each entry has its own lock for its chunk lists, so loading one content does not hold up
 * another.
 */
#include <engine/shared_chunk_cache.h>

#include <engine/content.h>
#include <engine/stream_chunk.h>
#include <engine/streamed_sample.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace OndrelEngine
{
namespace SharedChunkCache
{
namespace
{
// One block of data, identified within its sample by byte offset and size. users counts the
// StreamChunks that point at data, and borrowed marks data that was already not the chunk's own
// when it was read, which the cache must not delete.
struct CachedChunk
{
    int64_t offset = 0;
    int32_t size = 0;
    uint8_t* data = nullptr;
    bool isFloat = false;
    bool borrowed = false;
    int32_t users = 0;
};

// users counts registered instances, not chunks. The outer vector has one list for each sample and
// is sized once at registration, so pointers to its lists stay valid while chunks come and go.
struct Entry
{
    int32_t users = 0;
    std::vector<std::vector<CachedChunk>> chunksBySample;
    std::mutex lock;
};

// Entries are held by pointer, which also lets them contain a mutex that can be neither moved nor
// copied.
struct Cache
{
    std::mutex lock;
    std::map<std::string, std::unique_ptr<Entry>> entries;
};

Cache& cache()
{
    // Created on first use; the language guarantees that concurrent first calls build it once.
    static Cache instance;
    return instance;
}

std::string identifierOf (ContentAdapter* content)
{
    auto* manager = content != nullptr ? content->get() : nullptr;
    return manager != nullptr ? manager->getUuid() : std::string();
}

/** The entry of a registered content; it stays while the caller's instance is registered. */
Entry* findEntry (const std::string& id)
{
    if (id.empty())
        return nullptr;

    // The map lock is released on return, so the pointer stays good only under the caller's own
    // registration.
    auto& c = cache();
    std::lock_guard<std::mutex> guard (c.lock);
    auto found = c.entries.find (id);
    return found != c.entries.end() ? found->second.get() : nullptr;
}

int64_t byteOffsetOf (const StreamChunk& chunk) noexcept
{
    // Widened before multiplying, so offsets in long samples do not overflow 32 bits.
    return static_cast<int64_t> (chunk.sample->bytesPerFrame()) * chunk.start;
}

std::vector<CachedChunk>* listFor (Entry& entry, int32_t index) noexcept
{
    if (index < 0 || static_cast<size_t> (index) >= entry.chunksBySample.size())
        return nullptr;

    return &entry.chunksBySample[static_cast<size_t> (index)];
}
} // namespace

std::string registerContent (ContentAdapter* content)
{
    const auto id = identifierOf (content);

    if (id.empty())
        return id;

    auto& c = cache();
    std::lock_guard<std::mutex> guard (c.lock);
    // Indexing inserts a null pointer for a new identifier, and the test below tells that case
    // from a content already registered.
    auto& entry = c.entries[id];

    if (entry == nullptr)
    {
        entry = std::make_unique<Entry>();
        const int samples = content->get()->getSampleCount();
        entry->chunksBySample.resize (static_cast<size_t> (samples > 0 ? samples : 0));
    }

    ++entry->users;
    return id;
}

void unregisterContent (const std::string& id)
{
    if (id.empty())
        return;

    auto& c = cache();
    std::lock_guard<std::mutex> guard (c.lock);
    auto found = c.entries.find (id);

    if (found == c.entries.end())
        return;

    if (--found->second->users > 0)
        return;

    // Frees data without looking at the chunk users, so streams must have stopped reading borrowed
    // chunks before the last instance unregisters.
    for (auto& list : found->second->chunksBySample)
        for (auto& cached : list)
            if (!cached.borrowed)
                delete[] cached.data;

    c.entries.erase (found);
}

bool loadSharedChunk (StreamChunk& chunk, const std::string& contentId)
{
    if (chunk.sample == nullptr)
        return false;

    const auto slot = chunk.sample->contentIndex;
    auto* entry = findEntry (contentId);
    auto* list = entry != nullptr ? listFor (*entry, slot) : nullptr;

    if (list == nullptr)
        return chunk.sample->readRegion (chunk);

    // Held across the read as well: a second instance wanting the same chunk waits, then finds it
    // in the list instead of reading it again.
    std::lock_guard<std::mutex> guard (entry->lock);
    const auto offset = byteOffsetOf (chunk);
    // The key is the requested region in bytes. At 6 bytes a frame, frames 1000 to 3000 give
    // offset 6000 and size 12000; a region that merely overlaps is a separate chunk.
    const auto size = static_cast<int64_t> (chunk.sample->bytesPerFrame()) * (chunk.end - chunk.start);

    for (auto& cached : *list)
    {
        if (cached.offset == offset && cached.size == size)
        {
            chunk.freeData();
            chunk.data = cached.data;
            chunk.bytes = cached.size;
            chunk.isFloat = cached.isFloat;
            chunk.borrowed = true;
            chunk.cacheSlot = slot;
            ++cached.users;
            // Stored last with release order, so a thread that sees the loaded state through an
            // acquiring read also sees the data fields.
            chunk.state.store (StreamChunk::loaded, std::memory_order_release);
            return true;
        }
    }

    if (!chunk.sample->readRegion (chunk))
        return false;

    CachedChunk added;
    added.offset = offset;
    // Taken from what was read, since releaseSharedChunk compares this size with chunk.bytes.
    added.size = chunk.bytes;
    added.data = chunk.data;
    added.isFloat = chunk.isFloat;
    added.borrowed = chunk.borrowed;
    added.users = 1;
    list->push_back (added);
    // From now on the cache owns the data.
    chunk.borrowed = true;
    // Remembers the sample's list, so that the release can find the record again.
    chunk.cacheSlot = slot;
    return true;
}

void releaseSharedChunk (StreamChunk& chunk, const std::string& contentId)
{
    auto* entry = chunk.cacheSlot >= 0 ? findEntry (contentId) : nullptr;
    auto* list = entry != nullptr ? listFor (*entry, chunk.cacheSlot) : nullptr;

    if (list != nullptr)
    {
        std::lock_guard<std::mutex> guard (entry->lock);

        for (auto it = list->begin(); it != list->end(); ++it)
        {
            // Matched by address, so giving back a private copy with equal contents cannot lower
            // the count of a cached one.
            if (it->data == chunk.data && it->size == chunk.bytes)
            {
                if (--it->users == 0)
                {
                    if (!it->borrowed)
                        delete[] it->data;

                    list->erase (it);
                }

                break;
            }
        }
    }

    // Runs after the count is lowered and relies on the borrowed flag: the chunk just drops its
    // pointer, and the cache has already deleted the data if this was its last user.
    chunk.freeData();
}

int getNumCachedChunks (const std::string& contentId)
{
    auto* entry = findEntry (contentId);

    if (entry == nullptr)
        return 0;

    std::lock_guard<std::mutex> guard (entry->lock);
    int count = 0;

    for (auto& list : entry->chunksBySample)
        count += static_cast<int> (list.size());

    return count;
}
} // namespace SharedChunkCache
} // namespace OndrelEngine
