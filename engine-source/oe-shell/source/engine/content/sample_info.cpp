#include <engine/content/sample_info.h>

#include <engine/content/file.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace OndrelEngine
{
namespace
{
uint32_t littleWord (const uint8_t* p, int bytes) noexcept
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

uint32_t bigWord (const uint8_t* p, int bytes) noexcept
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

/** An 80-bit IEEE extended value (big-endian), as AIFF stores its rate. */
double extendedToDouble (const uint8_t* p) noexcept
{
    const int exponent = ((p[0] & 0x7f) << 8) | p[1];
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = (mantissa << 8) | p[2 + i];

    if (exponent == 0x7fff || mantissa == 0)
        return 0.0;

    const double value = std::ldexp (static_cast<double> (mantissa), exponent - 16383 - 63);
    return (p[0] & 0x80) != 0 ? -value : value;
}

constexpr uint32_t code (const char (&c)[5]) noexcept
{
    return ChunkFile::fourCC (c);
}
} // namespace

bool SampleInfo::readWaveFormat (uint64_t chunkSize)
{
    if (chunkSize < 16)
        return true;

    const auto* p = readBlock (16);

    if (p == nullptr)
        return false;

    uint32_t tag = littleWord (p, 2);
    channels = static_cast<int32_t> (littleWord (p + 2, 2));
    sampleRate = littleWord (p + 4, 4);
    const int bits = static_cast<int> (littleWord (p + 14, 2));

    // WAVE_FORMAT_EXTENSIBLE names the real format in the first bytes of its sub-format.
    if (tag == 0xfffe && chunkSize >= 26)
    {
        const auto* extension = readBlock (10);

        if (extension == nullptr)
            return false;

        tag = littleWord (extension + 8, 2);
    }

    isFloat = tag == 3;
    format = (tag == 1 || tag == 3) ? bits : 0;
    haveFormat = true;
    return true;
}

bool SampleInfo::readAiffCommon (uint64_t chunkSize)
{
    if (chunkSize < 18)
        return true;

    const bool compressed = chunkSize >= 22;
    const auto* p = readBlock (compressed ? 22 : 18);

    if (p == nullptr)
        return false;

    channels = static_cast<int32_t> (bigWord (p, 2));
    aiffFrames = bigWord (p + 2, 4);
    const int bits = static_cast<int> (bigWord (p + 6, 2));
    sampleRate = extendedToDouble (p + 8);
    format = -bits;

    if (compressed)
    {
        const auto type = bigWord (p + 18, 4);

        if (type == code ("sowt"))
            format = bits;
        else if (type == code ("fl32") || type == code ("FL32"))
            format = -32, isFloat = true;
        else if (type != code ("NONE"))
            format = 0;
    }

    haveFormat = true;
    return true;
}

bool SampleInfo::readCafDescription (uint64_t chunkSize)
{
    if (chunkSize < 32)
        return true;

    const auto* p = readBlock (32);

    if (p == nullptr)
        return false;

    uint64_t rateBits = 0;
    for (int i = 0; i < 8; ++i)
        rateBits = (rateBits << 8) | p[i];

    std::memcpy (&sampleRate, &rateBits, sizeof (double));
    const auto formatId = bigWord (p + 8, 4);
    const auto flags = bigWord (p + 12, 4);
    const auto framesPerPacket = bigWord (p + 20, 4);
    channels = static_cast<int32_t> (bigWord (p + 24, 4));
    const int bits = static_cast<int> (bigWord (p + 28, 4));
    isFloat = (flags & 1u) != 0;
    const bool little = (flags & 2u) != 0;
    format = (formatId == code ("lpcm") && framesPerPacket == 1) ? (little ? bits : -bits) : 0;
    haveFormat = true;
    return true;
}

bool SampleInfo::handleChunk (uint32_t containerType, uint32_t chunkId, uint64_t chunkSize)
{
    if (chunkId == code ("fmt "))
        return readWaveFormat (chunkSize);

    if (chunkId == code ("COMM"))
        return readAiffCommon (chunkSize);

    if (chunkId == code ("desc"))
        return readCafDescription (chunkSize);

    if (chunkId == code ("data"))
    {
        // A CAF data chunk starts with a 4-byte edit count.
        const uint64_t skip = isCafFile() ? 4 : 0;

        if (chunkSize < skip)
            return true;

        dataOffset = file->position() + skip;
        dataBytes = std::min<uint64_t> (chunkSize - skip, file->size() - std::min (file->size(), dataOffset));
        haveData = true;
        return true;
    }

    if (chunkId == code ("SSND"))
    {
        if (chunkSize < 8)
            return true;

        const auto* p = readBlock (8);

        if (p == nullptr)
            return false;

        const uint64_t offset = bigWord (p, 4);

        if (offset > chunkSize - 8)
            return true;

        dataOffset = file->position() + offset;
        dataBytes =
            std::min<uint64_t> (chunkSize - 8 - offset, file->size() - std::min (file->size(), dataOffset));
        haveData = true;
        return true;
    }

    return ChunkFile::handleChunk (containerType, chunkId, chunkSize);
}

bool SampleInfo::readHeader()
{
    if (!ChunkFile::readHeader())
        return false;

    const int width = std::abs (format);
    const bool knownWidth = isFloat ? width == 32 : (width == 8 || width == 16 || width == 24);

    if (!haveFormat || !haveData || !knownWidth || channels < 1 || channels > maxChannels ||
        !std::isfinite (sampleRate) || sampleRate <= 0.0 || sampleRate > 1.0e6)
        return false;

    const uint64_t frameBytes = static_cast<uint64_t> (channels) * static_cast<uint64_t> (width / 8);
    uint64_t count = dataBytes / frameBytes;

    if (aiffFrames >= 0)
        count = std::min<uint64_t> (count, static_cast<uint64_t> (aiffFrames));

    if (count == 0 || count > static_cast<uint64_t> (std::numeric_limits<int32_t>::max()))
        return false;

    frames = static_cast<int32_t> (count);
    return true;
}
} // namespace OndrelEngine
