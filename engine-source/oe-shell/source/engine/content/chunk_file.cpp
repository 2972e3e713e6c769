#include <engine/content/chunk_file.h>

#include <engine/content/file.h>
#include <engine/edition.h>
#include <engine/engine_output.h>

#include <algorithm>
#include <new>

namespace OndrelEngine
{
namespace
{
constexpr uint32_t riffCode = ChunkFile::fourCC ("RIFF");
constexpr uint32_t formCode = ChunkFile::fourCC ("FORM");
constexpr uint32_t cafCode = ChunkFile::fourCC ("caff");
constexpr uint32_t listCode = ChunkFile::fourCC ("LIST");
constexpr uint32_t catCode = ChunkFile::fourCC ("CAT ");
constexpr uint32_t soundDataCode = ChunkFile::fourCC ("SSND");

/** A container shorter than this cannot hold its type and one chunk header. */
constexpr uint64_t smallestContainer = 12;

uint32_t codeOf (const uint8_t* bytes) noexcept
{
    return (static_cast<uint32_t> (bytes[0]) << 24) | (static_cast<uint32_t> (bytes[1]) << 16) |
           (static_cast<uint32_t> (bytes[2]) << 8) | static_cast<uint32_t> (bytes[3]);
}

uint32_t sizeOf (const uint8_t* bytes, bool bigEndian) noexcept
{
    if (bigEndian)
        return codeOf (bytes);

    return static_cast<uint32_t> (bytes[0]) | (static_cast<uint32_t> (bytes[1]) << 8) |
           (static_cast<uint32_t> (bytes[2]) << 16) | (static_cast<uint32_t> (bytes[3]) << 24);
}

bool isAsciiLetter (uint8_t c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isPlayEdition() noexcept
{
    return getEdition() == Edition::play;
}
} // namespace

ChunkFile::ChunkFile (File* fileToRead) noexcept : file (fileToRead) {}

ChunkFile::~ChunkFile() = default;

void ChunkFile::report (const char* message) const
{
    if (!isPlayEdition())
        EngineOutput::printLine (message);
}

bool ChunkFile::readHeader()
{
    uint8_t header[8];

    if (file == nullptr || !file->seek (0) || !file->read (header, sizeof (header)))
        return false;

    const auto signature = codeOf (header);
    uint64_t size = 0;

    if (signature == formCode)
    {
        bigEndian = true;
    }
    else if (signature == cafCode)
    {
        bigEndian = true;
        isCaf = true;
        // The four bytes after the signature are the CAF version and flags, not a size.
        size = file->size() - 8;
    }
    else if (signature != riffCode)
    {
        report ("Audio file header not recognized!");
        return false;
    }

    littleEndian = !bigEndian;

    if (!isCaf)
        size = sizeOf (header + 4, bigEndian);

    readLimit = file->size();
    return readChunks (size);
}

bool ChunkFile::readChunks (uint64_t size)
{
    if (file == nullptr)
        return false;

    uint64_t pos = file->position();
    const uint64_t fileSize = file->size();

    if (size < smallestContainer || pos > fileSize)
        return false;

    // Sizes come from the file: keep the sum from wrapping.
    uint64_t end = size > UINT64_MAX - pos ? UINT64_MAX : pos + size;

    if (end > fileSize)
    {
        if (isPlayEdition())
        {
            if (end - fileSize > 12)
                return false;
        }
        else if (fileSize - pos < 12)
        {
            report ("Audio file ended unexpectedly!");
            return false;
        }

        end = fileSize;
    }

    if (end + 4 >= fileSize)
        end = fileSize;

    if (nesting >= maxNesting)
        return false;

    uint32_t containerType = cafCode;

    if (!isCaf)
    {
        uint8_t type[4];

        if (!file->read (type, sizeof (type)))
            return false;

        containerType = codeOf (type);
        pos += 4;
    }

    const uint64_t outerLimit = readLimit;
    ++nesting;
    bool result = true;

    while (pos + 8 < end)
    {
        uint32_t chunkId = 0;
        uint64_t chunkSize = 0;
        bool sizeUnknown = false;

        if (!readChunkHeader (chunkId, chunkSize, sizeUnknown))
        {
            report ("Audio file ended unexpectedly!");
            break;
        }

        pos += isCaf ? 12 : 8;

        // A CAF data chunk whose writer did not know its size reaches to the end of the file.
        if (sizeUnknown)
            chunkSize = end > pos ? end - pos : 0;

        // A chunk running past its container ends the walk; what was read so far stands. This
        // also catches sizes that cannot be right (negative as signed, or larger than the file),
        // so the walk never moves backwards.
        const uint64_t room = end > pos ? end - pos : 0;

        if (chunkSize > room + 1 || (chunkSize == room + 1 && chunkId != soundDataCode))
        {
            report ("Audio file ended unexpectedly!");
            break;
        }

        readLimit = std::min (pos + chunkSize, fileSize);
        const bool handled = handleChunk (containerType, chunkId, chunkSize);
        readLimit = outerLimit;

        if (!handled)
        {
            report ("Audio file chunk could not be read!");
            result = false;
            break;
        }

        pos += chunkSize;

        if (!file->seek (pos))
            break;

        if (!isCaf && (chunkSize & 1u) != 0 && pos < fileSize && nextIsPadded())
            pos += 1;

        if (!file->seek (pos))
            break;
    }

    --nesting;
    return result;
}

bool ChunkFile::readChunkHeader (uint32_t& chunkId, uint64_t& chunkSize, bool& sizeUnknown)
{
    uint8_t header[12];

    if (!file->read (header, 8))
        return false;

    chunkId = codeOf (header);

    if (!isCaf)
    {
        chunkSize = sizeOf (header + 4, bigEndian);
        return true;
    }

    if (!file->read (header + 8, 4))
        return false;

    const uint64_t high = codeOf (header + 4);
    const uint64_t low = codeOf (header + 8);
    sizeUnknown = high == 0xffffffffu && low == 0xffffffffu;
    chunkSize = (high << 32) | low;
    return true;
}

bool ChunkFile::nextIsPadded()
{
    // The file is at the end of an odd-sized chunk. Writers are meant to add a zero pad byte,
    // but some add none or a non-zero one; the next identifier tells.
    uint8_t pad = 0;

    if (!file->read (&pad, 1))
        return false;

    if (pad == 0)
        return true;

    uint8_t next[7];

    if (!file->read (next, sizeof (next)))
        return false;

    // With a pad byte the next identifier would be next[0..3]; its last character decides.
    const uint8_t last = next[3];

    if (isPlayEdition())
        return last >= 32 && last <= 122;

    return littleEndian && (last == 0x20 || isAsciiLetter (last));
}

bool ChunkFile::handleChunk (uint32_t, uint32_t chunkId, uint64_t chunkSize)
{
    if (chunkId == listCode || chunkId == catCode)
        return readChunks (chunkSize);

    return true;
}

const uint8_t* ChunkFile::readBlock (uint32_t count)
{
    block.reset();

    if (file == nullptr)
        return nullptr;

    const uint64_t limit = std::min (readLimit == 0 ? file->size() : readLimit, file->size());
    const uint64_t pos = file->position();

    if (pos > limit || count > limit - pos)
        return nullptr;

    block.reset (new (std::nothrow) uint8_t[count == 0 ? 1 : count]);

    if (block == nullptr || !file->read (block.get(), count))
        return nullptr;

    return block.get();
}

void ChunkFile::reverseBytes (void* bytes, size_t count) noexcept
{
    auto* data = static_cast<uint8_t*> (bytes);
    std::reverse (data, data + count);
}
} // namespace OndrelEngine
