#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace OndrelEngine
{
/** Reader of a content's logical byte sequence (the plug-in shell deciphers the content files).
    May be called from the loading thread and the disk streaming thread at once. */
class IBlobAccess
{
public:
    virtual ~IBlobAccess() = default;

    /** Reads size bytes at offset into destination; false when they cannot be read. */
    virtual bool read (void* destination, uint64_t offset, uint32_t size) = 0;

    /** The bytes in memory, or null when the range is not held in memory (the default). */
    virtual const void* map (uint64_t offset, uint32_t size)
    {
        (void)offset;
        (void)size;
        return nullptr;
    }
};

/** A handle that holds one interface pointer; it never deletes what it points to. */
class PlatformAdapter
{
public:
    virtual ~PlatformAdapter() = default;
};

class BlobAccessAdapter final : public PlatformAdapter
{
public:
    explicit BlobAccessAdapter (IBlobAccess* access) noexcept : blobAccess (access) {}
    ~BlobAccessAdapter() override { blobAccess = nullptr; }

    IBlobAccess* get() const noexcept { return blobAccess; }

private:
    IBlobAccess* blobAccess = nullptr;
};

/** One sample of the content's sample index: where its audio lies and how it is stored. */
struct SampleIndexEntry
{
    uint64_t dataOffset = 0;
    uint64_t tailOffset = 0;
    uint64_t overviewOffset = 0;
    uint32_t headBytes = 0;
    uint32_t tailBytes = 0;
    uint32_t encoding = 0;
    uint32_t overviewBytes = 0;
    int32_t frames = 0;
    float sampleRate = 0.0f;
    uint16_t channels = 0;
    int16_t format = 0;
    /** As stored: either slash may separate folders. */
    std::string path;
};

/** What the engine asks of a content: its instruments' state texts, its sample index and blobs. */
class IContentManager
{
public:
    virtual ~IContentManager() = default;

    virtual void setBlobAccess (BlobAccessAdapter* adapter) = 0;
    virtual int getSampleCount() = 0;
    virtual std::string getUuid() = 0;
    virtual std::vector<std::string> getInstrumentNames() = 0;
    /** The named instrument's state text; empty when the content lists no such instrument. */
    virtual std::string getInstrumentMetadata (const std::string& name) = 0;
    virtual bool readSampleIndex (std::vector<SampleIndexEntry>& entries) = 0;
    virtual bool readBlob (void* destination, uint64_t offset, uint32_t size) = 0;

    virtual const void* mapBlob (uint64_t offset, uint32_t size)
    {
        (void)offset;
        (void)size;
        return nullptr;
    }

    virtual std::string resolveContentPath (const std::string& path) { return path; }
};

class ContentAdapter final : public PlatformAdapter
{
public:
    explicit ContentAdapter (IContentManager* manager) noexcept : contentManager (manager) {}
    ~ContentAdapter() override { contentManager = nullptr; }

    IContentManager* get() const noexcept { return contentManager; }

private:
    IContentManager* contentManager = nullptr;
};

/** The engine's content manager for a connected content. It does not read a content index yet:
    it lists no instrument and has no sample index, so loads through it take state texts only.
*/
class OEContentManager final : public IContentManager
{
public:
    OEContentManager() = default;

    void setBlobAccess (BlobAccessAdapter* adapter) override { blobAdapter = adapter; }
    int getSampleCount() override { return 0; }
    std::string getUuid() override { return {}; }
    std::vector<std::string> getInstrumentNames() override { return {}; }
    std::string getInstrumentMetadata (const std::string&) override { return {}; }
    bool readSampleIndex (std::vector<SampleIndexEntry>&) override { return false; }

    bool readBlob (void* destination, uint64_t offset, uint32_t size) override
    {
        auto* access = blobAdapter != nullptr ? blobAdapter->get() : nullptr;
        return access != nullptr && access->read (destination, offset, size);
    }

private:
    BlobAccessAdapter* blobAdapter = nullptr;
};
} // namespace OndrelEngine
