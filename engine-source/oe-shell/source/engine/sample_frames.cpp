/*
 * Turns stored sample data into interleaved floats by one of three routes. Lossless words go to
 * the decoder, forward reads of float or little-endian 16-bit data that lie wholly inside the
 * chunk take a short loop, and the rest is decoded value by value through readOne. The routes
 * share one scale, gain / 2^31, and an output cleared beforehand.
 */
#include <engine/sample_frames.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace OndrelEngine
{
namespace
{
float readOne (const uint8_t* p, int width, bool bigEndian, bool isFloat, float scale) noexcept
{
    // Multiplying by 2^31 cancels the division already in scale, so that floats are multiplied by
    // gain alone. Bytes are swapped only for big-endian 32-bit data not marked isFloat, which is
    // native already.
    if (isFloat || width == 4)
    {
        uint8_t b[4];
        for (int i = 0; i < 4; ++i)
            b[i] = bigEndian && !isFloat ? p[3 - i] : p[i];
        float f;
        std::memcpy (&f, b, 4);
        return f * scale * 2147483648.0f;
    }

    uint32_t v = 0;

    // Flipping the top bit turns unsigned 8-bit into signed: 0x80 becomes 0, and 0xFF becomes
    // 0x7F, which scales to 127 / 128 of gain.
    if (width == 1)
        v = bigEndian ? static_cast<uint32_t> (p[0]) << 24 : static_cast<uint32_t> (p[0] ^ 0x80u) << 24;
    else
        for (int i = 0; i < width; ++i)
            v |= static_cast<uint32_t> (bigEndian ? p[i] : p[width - 1 - i]) << (24 - 8 * i);

    return static_cast<float> (static_cast<int32_t> (v)) * scale;
}
} // namespace

int readSampleFrames (const StoredFrames& source, float* destination, int64_t first, int count, float gain,
                      BlockDataMapper* mapper, LosslessBlockDecoder* decoder) noexcept
{
    if (destination == nullptr || count == 0 || source.channels < 1)
        return 0;

    const int channels = source.channels;
    const int frames = std::abs (count);
    // Clearing first lets the loop at the end skip frames outside the data, and leaves silence
    // behind the failure returns below.
    std::fill (destination, destination + static_cast<int64_t> (frames) * channels, 0.0f);

    if (source.words != nullptr)
    {
        if (decoder == nullptr || count < 0 || channels > 2)
            return 0;

        decoder->decode (destination, channels, frames, gain, source.words, source.wordCount, mapper,
                         source.sample);
        return frames;
    }

    // The sign of format carries only the byte order: -24 gives a width of 3.
    const int width = source.isFloat ? 4 : std::abs (source.format) / 8;

    if (source.data == nullptr || (width != 1 && width != 2 && width != 3 && width != 4) || source.bytes <= 0)
        return 0;

    const int64_t frameBytes = static_cast<int64_t> (width) * channels;
    // Counts whole frames only: 10 bytes of 16-bit stereo hold 2 frames, and the last 2 bytes are
    // never read.
    const int64_t available = source.bytes / frameBytes;
    const auto* bytes = static_cast<const uint8_t*> (source.data);

    if (mapper != nullptr)
        bytes = static_cast<const uint8_t*> (mapper->mapData (
            bytes, static_cast<int32_t> (std::min<int64_t> (source.bytes, INT32_MAX)), source.sample));

    if (bytes == nullptr)
        return 0;

    const bool bigEndian = source.format < 0;
    const float scale = gain / 2147483648.0f;
    const int step = count < 0 ? -1 : 1;
    const int64_t firstLocal = first - source.firstFrame;
    const int64_t lastLocal = firstLocal + static_cast<int64_t> (frames - 1) * step;

    // A voice reads a few dozen frames at a time, nearly always forwards, from a little-endian
    // 16-bit or float chunk that holds them all: those reads skip the per-sample decoding. The
    // results are the same bits as the general path's (the 16-bit value placed in the upper bits
    // and scaled is the same product as the value scaled by 2^16 more).
    constexpr bool littleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

    if (step == 1 && firstLocal >= 0 && lastLocal < available &&
        (source.isFloat || (width == 2 && !bigEndian && littleEndianHost)))
    {
        const int64_t values = static_cast<int64_t> (frames) * channels;

        if (source.isFloat)
        {
            // The data may start at any byte address, so values are copied out with memcpy instead
            // of being read through a float pointer.
            const auto* in = bytes + firstLocal * frameBytes;

            for (int64_t i = 0; i < values; ++i)
            {
                float f;
                std::memcpy (&f, in + 4 * i, sizeof (float));
                destination[i] = f * scale * 2147483648.0f;
            }
        }
        else
        {
            const auto* in = bytes + firstLocal * frameBytes;
            // Equals gain / 32768: a stored 16384 comes out as half of gain.
            const float scale16 = scale * 65536.0f;

            for (int64_t i = 0; i < values; ++i)
            {
                int16_t v;
                std::memcpy (&v, in + 2 * i, sizeof (int16_t));
                destination[i] = static_cast<float> (v) * scale16;
            }
        }

        return frames;
    }

    for (int k = 0; k < frames; ++k)
    {
        // With first 10, firstFrame 8 and count -3, this visits local frames 2, 1 and 0, while the
        // output still fills from its start.
        const int64_t local = first + static_cast<int64_t> (k) * step - source.firstFrame;

        if (local < 0 || local >= available)
            continue;

        const auto* frame = bytes + local * frameBytes;
        auto* out = destination + static_cast<int64_t> (k) * channels;

        for (int c = 0; c < channels; ++c)
            out[c] = readOne (frame + c * width, width, bigEndian, source.isFloat, scale);
    }

    // Includes frames left silent, so the result does not tell how many were really stored.
    return frames;
}
} // namespace OndrelEngine
