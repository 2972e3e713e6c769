/*
 * Bytes collect in a 1200-byte buffer, which update mixes into three 32-bit state words, twelve
 * bytes at a time, once more arrive than it can hold. finalize sends the trailer through the same
 * path, mixes all but the last 1 to 12 bytes and runs a different closing sequence over those. The
 * arithmetic wraps modulo 2^32, and the order of the mixing steps is part of the result.
 */
#include "sv_sample_hash.h"

#include <algorithm>
#include <cstring>

namespace elektron::midi_rpc
{
namespace
{
constexpr std::uint32_t seed = 0x43fa243a;
constexpr std::uint32_t blockSize = 12;
// A multiple of blockSize (100 blocks), so a full buffer is mixed without a remainder.
constexpr std::uint32_t bufferSize = 1200;

inline std::uint32_t rot (std::uint32_t x, int k) noexcept
{
    // k must lie between 1 and 31: with 0 the right shift would be by 32 bits, which is undefined.
    return (x << k) | (x >> (32 - k));
}

inline std::uint32_t bigEndianWord (const std::uint8_t* p) noexcept
{
    return ((std::uint32_t)p[0] << 24) | ((std::uint32_t)p[1] << 16) | ((std::uint32_t)p[2] << 8) | p[3];
}
} // namespace

SampleHash::SampleHash() : s0 (seed), s1 (seed), s2 (seed) {}

SampleHash::SampleHash (const std::vector<std::uint8_t>& bytes) : SampleHash()
{
    if (!bytes.empty())
    {
        update (bytes.data(), bytes.size());
        // update does not count, so the size is set here; for 100 bytes finalize raises it to 116.
        totalBytes = (std::uint32_t)bytes.size();
    }
}

void SampleHash::mixBlock (const std::uint8_t* block)
{
    s0 += bigEndianWord (block);
    s1 += bigEndianWord (block + 4);
    s2 += bigEndianWord (block + 8);

    s0 -= s2;
    s0 ^= rot (s2, 4);
    s2 += s1;
    s1 -= s0;
    s1 ^= rot (s0, 6);
    s0 += s2;
    s2 -= s1;
    s2 ^= rot (s1, 8);
    s1 += s0;
    s0 -= s2;
    s0 ^= rot (s2, 16);
    s2 += s1;
    s1 -= s0;
    s1 ^= rot (s0, 19);
    s0 += s2;
    s2 -= s1;
    s2 ^= rot (s1, 4);
    s1 += s0;
}

void SampleHash::update (const std::uint8_t* data, std::size_t length)
{
    // The buffer is mixed only when more bytes arrive than it can hold, so the last 1 to 1200
    // bytes always wait for finalize, which treats the final block differently.
    while (length > 0)
    {
        if (bufferedBytes + length <= bufferSize)
        {
            std::memcpy (buffer + bufferedBytes, data, length);
            bufferedBytes += (std::uint32_t)length;
            return;
        }

        const auto taken = bufferSize - bufferedBytes;
        std::memcpy (buffer + bufferedBytes, data, taken);
        data += taken;
        length -= taken;

        for (std::uint32_t at = 0; at < bufferSize; at += blockSize)
            mixBlock (buffer + at);

        bufferedBytes = 0;
    }
}

void SampleHash::finalize()
{
    if (finalized)
        return;

    const std::uint8_t trailer[16] = {};
    update (trailer, sizeof (trailer));
    totalBytes += 16;

    std::uint32_t at = 0;

    // Strictly greater, so that a full last block is left for the closing steps. With 116 bytes
    // buffered, nine blocks are mixed here and 8 bytes remain.
    for (; bufferedBytes - at > blockSize; at += blockSize)
        mixBlock (buffer + at);

    // Zero-filled, so a short tail is padded: with 8 bytes left, s2 gets 0 added.
    std::uint8_t last[blockSize] = {};
    std::memcpy (last, buffer + at, bufferedBytes - at);
    s0 += bigEndianWord (last);
    s1 += bigEndianWord (last + 4);
    s2 += bigEndianWord (last + 8);

    s2 ^= s1;
    s2 -= rot (s1, 14);
    s0 ^= s2;
    s0 -= rot (s2, 11);
    s1 ^= s0;
    s1 -= rot (s0, 25);
    s2 ^= s1;
    s2 -= rot (s1, 16);
    s0 ^= s2;
    s0 -= rot (s2, 4);
    s1 ^= s0;
    s1 -= rot (s0, 14);
    s2 ^= s1;
    s2 -= rot (s1, 24);

    hashValue = s2 | 1u;
    finalized = true;
}
} // namespace elektron::midi_rpc
