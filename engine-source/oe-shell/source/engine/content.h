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

/** The engine's content manager: reads the content index at the start of the content's byte
    sequence (the magic, the index text's length L, the JSON index text, then the data area from
    L + 8, the data base, where every offset of the index counts from).

    The content is outside input: the index length, every offset and size of the index and every
    sample index entry are checked against what the content holds before anything is allocated
    for them. A content whose index fails the checks gives empty answers; a malformed sample
    index entry is left empty (no path), so that its sample stays not found, and is reported once.

    The index is read lazily by the first call that needs it once a blob access is set; a failed
    read leaves it unread, so the next call tries again. Takes no lock: the index is read by its
    first caller, later reads go through the blob access, which allows concurrent reads.
*/
class OEContentManager : public IContentManager
{
public:
    /** Bytes of one entry of the stored sample index. */
    static constexpr uint32_t sampleEntryBytes = 304;
    /** Longest index text and instrument state text taken. */
    static constexpr uint32_t maxIndexBytes = 16u << 20;
    static constexpr uint32_t maxStateTextBytes = 64u << 20;
    /** Most samples one content may list. */
    static constexpr uint32_t maxSampleCount = 1u << 20;
    /** The largest stored overview: 4000 points of a minimum and a maximum after a 4-byte header. */
    static constexpr uint32_t maxOverviewBytes = 2 * 4000 + 4;

    struct InstrumentEntry
    {
        std::string name;
        uint64_t offset = 0;
        int32_t size = 0;
    };

    OEContentManager() = default;

    void setBlobAccess (BlobAccessAdapter* adapter) override { blobAdapter = adapter; }
    int getSampleCount() override;
    std::string getUuid() override;
    std::vector<std::string> getInstrumentNames() override;
    std::string getInstrumentMetadata (const std::string& name) override;
    bool readSampleIndex (std::vector<SampleIndexEntry>& entries) override;
    bool readBlob (void* destination, uint64_t offset, uint32_t size) override;
    const void* mapBlob (uint64_t offset, uint32_t size) override;

    /** True once the index has been read and accepted. */
    bool isIndexLoaded() const noexcept { return indexLoaded; }

    /** Parses an index text read with the given data base; false when it is invalid. Only a
        successful parse changes the manager. */
    bool parseIndex (const std::string& text, uint32_t dataBase);

    /** Whether a content of this index version is taken: major, minor and patch each at least
        1, 1 and 0 on its own (so 2.0.0 is refused). */
    static bool isVersionAccepted (uint8_t major, uint8_t minor, uint8_t patch) noexcept;

    /** Whether text has the uuid form: 36 characters, "-" at 8, 13, 18 and 23, hexadecimal
        digits elsewhere. */
    static bool isUuid (const std::string& text) noexcept;

protected:
    BlobAccessAdapter* blobAdapter = nullptr;

private:
    bool indexLoaded = false;
    std::string uuid;
    uint8_t versionMajor = 0;
    uint8_t versionMinor = 0;
    uint8_t versionPatch = 0;
    uint32_t dataBase = 0;
    std::vector<InstrumentEntry> instruments;
    int32_t sampleStartsMsec = 0;
    uint64_t sampleIndexOffset = 0;
    int32_t sampleIndexSize = 0;
    uint64_t encryptedMetadataOffset = 0;
    int32_t encryptedMetadataSize = 0;
    uint64_t plainMetadataOffset = 0;
    int32_t plainMetadataSize = 0;
    /** Sample index entries refused and already reported. */
    std::vector<bool> reportedEntries;

    bool ensureIndex();
    bool loadIndex();
    /** Whether the byte range lies within the content (its last byte can be read). */
    bool isInContent (uint64_t offset, uint64_t size);
};
} // namespace OndrelEngine
