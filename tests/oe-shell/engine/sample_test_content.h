#pragma once

#include <engine/content.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace sample_test
{
/** A content in memory: its logical bytes, an identifier, a count of reads, optionally a mapped
    range and a hook run inside every read (to act while the streaming thread is reading). */
struct MemoryContent : OndrelEngine::IContentManager
{
    std::vector<uint8_t> blob;
    std::string uuid = "5a3c9e1e-0000-4000-8000-000000000117";
    int samples = 4;
    bool mappable = false;
    std::atomic<int> reads{0};
    std::function<void (uint64_t offset, uint32_t size)> onRead;
    std::mutex readsLock;
    std::vector<uint64_t> readOffsets;

    void setBlobAccess (OndrelEngine::BlobAccessAdapter*) override {}
    int getSampleCount() override { return samples; }
    std::string getUuid() override { return uuid; }
    std::vector<std::string> getInstrumentNames() override { return {}; }
    std::string getInstrumentMetadata (const std::string&) override { return {}; }
    bool readSampleIndex (std::vector<OndrelEngine::SampleIndexEntry>&) override { return false; }

    bool readBlob (void* destination, uint64_t offset, uint32_t size) override
    {
        ++reads;
        {
            std::lock_guard<std::mutex> guard (readsLock);
            readOffsets.push_back (offset);
        }

        if (onRead)
            onRead (offset, size);

        if (offset > blob.size() || size > blob.size() - offset)
            return false;

        std::memcpy (destination, blob.data() + offset, size);
        return true;
    }

    const void* mapBlob (uint64_t offset, uint32_t size) override
    {
        if (!mappable || offset > blob.size() || size > blob.size() - offset)
            return nullptr;

        return blob.data() + offset;
    }

    std::vector<uint64_t> takeReadOffsets()
    {
        std::lock_guard<std::mutex> guard (readsLock);
        return std::move (readOffsets);
    }
};

/** Bytes 0, 1, 2, ... (mod 251) so that every read shows where it came from. */
inline std::vector<uint8_t> countingBytes (size_t count)
{
    std::vector<uint8_t> bytes (count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t> (i % 251);
    return bytes;
}
} // namespace sample_test
