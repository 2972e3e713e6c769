// An installed instrument content as its files hand it over: the content's byte sequence (its
// index, instrument state texts and sample index) read from memory, or from the two content files
// through the deciphering reader, the key file's text, the engine's lossless sample blocks and an
// audio file's chunks as the sample info reader walks them. What is read stays inside the bytes.

#include "sv_fuzz_input.h"

#include <engine/content.h>
#include <engine/content/content_location.h>
#include <engine/content/encrypted_blob_file_reader.h>
#include <engine/content/file.h>
#include <engine/content/lossless_block_decoder.h>
#include <engine/content/sample_info.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using fuzzinput::require;
using namespace OndrelEngine;

namespace
{
/** A content's byte sequence held in memory. */
struct MemoryBlob final : IBlobAccess
{
    MemoryBlob (const std::uint8_t* bytes, size_t count) : data (bytes), size (count) {}

    bool read (void* destination, uint64_t offset, uint32_t count) override
    {
        if (offset > size || count > size - offset)
            return false;

        if (count > 0)
            std::memcpy (destination, data + offset, count);

        return true;
    }

    const std::uint8_t* data;
    size_t size;
};

/** An audio file held in memory. */
struct MemoryFile final : File
{
    MemoryFile (const std::uint8_t* bytes, size_t count) : data (bytes), length (count) {}

    uint64_t size() const override { return length; }
    uint64_t position() const override { return at; }

    bool seek (uint64_t newPosition) override
    {
        at = newPosition;
        return true;
    }

    bool read (void* destination, uint32_t count) override
    {
        if (at > length || count > length - at)
            return false;

        if (count > 0)
            std::memcpy (destination, data + at, count);

        at += count;
        return true;
    }

    const std::uint8_t* data;
    uint64_t length;
    uint64_t at = 0;
};

void readContent (IBlobAccess& blob)
{
    OEContentManager content;
    BlobAccessAdapter adapter (&blob);
    content.setBlobAccess (&adapter);

    content.getUuid();

    for (const auto& name : content.getInstrumentNames())
        content.getInstrumentMetadata (name);

    std::vector<SampleIndexEntry> entries;

    if (content.readSampleIndex (entries))
        require (entries.size() <= OEContentManager::maxSampleCount);

    content.getSampleCount();
}

void readSampleInfo (const std::uint8_t* data, size_t size)
{
    MemoryFile file (data, size);
    SampleInfo info (&file);

    if (!info.readHeader())
        return;

    const auto frameBytes = static_cast<uint64_t> (info.channels) * static_cast<uint64_t> (std::abs (info.format) / 8);
    require (info.channels >= 1 && info.channels <= SampleInfo::maxChannels);
    require (info.frames > 0 && info.dataOffset <= size);
    require (static_cast<uint64_t> (info.frames) * frameBytes <= size - info.dataOffset);
    require (info.loopStart == -1 || (info.loopStart >= 0 && info.loopStart < info.loopEnd && info.loopEnd <= info.frames));
}

void decodeBlocks (const std::uint8_t* data, size_t size)
{
    std::vector<uint32_t> words (size / 4);

    if (!words.empty())
        std::memcpy (words.data(), data, words.size() * 4);

    const int channels = 1 + static_cast<int> (size & 1);
    std::array<float, 2 * 512> out{};
    LosslessBlockDecoder decoder;

    for (int request = 0; request < 8; ++request)
        decoder.decode (out.data(), channels, 512, 1.0f, words.data(), static_cast<uint32_t> (words.size()));
}

/** A folder of this process's own for the content files, removed at exit. */
struct ContentFolder
{
    ContentFolder()
    {
        char pattern[] = "/tmp/sv-content-fuzz-XXXXXX";
        require (::mkdtemp (pattern) != nullptr);
        folder = pattern;
        part1 = folder + "/c_part1.blob";
        part2 = folder + "/c_part2.blob";
    }

    ~ContentFolder()
    {
        std::remove (part1.c_str());
        std::remove (part2.c_str());
        std::remove (folder.c_str());
    }

    static void write (const std::string& path, const std::uint8_t* data, size_t size)
    {
        auto* file = std::fopen (path.c_str(), "wb");
        require (file != nullptr);
        require (size == 0 || std::fwrite (data, 1, size, file) == size);
        std::fclose (file);
    }

    std::string folder, part1, part2;
};

/** The 16 bytes are the content key, the rest part 1; part 2 is the whole input. */
void readContentFiles (const std::uint8_t* data, size_t size)
{
    static ContentFolder files;

    if (size < ContentKey::size)
        return;

    std::array<uint8_t, ContentKey::size> keyBytes{};
    std::memcpy (keyBytes.data(), data, keyBytes.size());

    ContentFolder::write (files.part1, data + ContentKey::size, size - ContentKey::size);
    ContentFolder::write (files.part2, data, size);

    // A reader allocates its two 1 MiB buffers when made, which would cost more than the reads;
    // a reader that refused to open stays closed, so it is kept for the next input.
    static auto reader = std::make_unique<EncryptedBlobFileReader>();

    if (reader == nullptr)
        reader = std::make_unique<EncryptedBlobFileReader>();

    if (!reader->open (files.part1, ContentKey (keyBytes)))
        return;

    const auto opened = std::move (reader);

    const auto part1Size = static_cast<uint64_t> (size - ContentKey::size);
    std::vector<uint8_t> bytes (64);

    for (const uint64_t offset : {uint64_t{0}, part1Size / 2, part1Size - std::min<uint64_t> (part1Size, 8), part1Size,
                                  part1Size + size / 2, part1Size + size})
        opened->read (bytes.data(), offset, static_cast<uint32_t> (bytes.size()));

    readContent (*opened);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The content manager reports a damaged index on the standard output.
    std::freopen ("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // An input that starts with "F" is a content's two files (which cost a reader of their own and
    // two file writes each); any other is read from memory by every reader.
    if (size > 0 && data[0] == 'F')
    {
        readContentFiles (data + 1, size - 1);
        return 0;
    }

    MemoryBlob blob (data, size);
    readContent (blob);

    ContentKey key;
    ContentLocation::parseKey (std::string (reinterpret_cast<const char*> (data), size), key);

    readSampleInfo (data, size);
    decodeBlocks (data, size);
    return 0;
}
