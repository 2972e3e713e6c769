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
    std::fill (destination, destination + static_cast<int64_t> (frames) * channels, 0.0f);

    if (source.words != nullptr)
    {
        if (decoder == nullptr || count < 0 || channels > 2)
            return 0;

        decoder->decode (destination, channels, frames, gain, source.words, source.wordCount, mapper,
                         source.sample);
        return frames;
    }

    const int width = source.isFloat ? 4 : std::abs (source.format) / 8;

    if (source.data == nullptr || (width != 1 && width != 2 && width != 3 && width != 4) || source.bytes <= 0)
        return 0;

    const int64_t frameBytes = static_cast<int64_t> (width) * channels;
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

    for (int k = 0; k < frames; ++k)
    {
        const int64_t local = first + static_cast<int64_t> (k) * step - source.firstFrame;

        if (local < 0 || local >= available)
            continue;

        const auto* frame = bytes + local * frameBytes;
        auto* out = destination + static_cast<int64_t> (k) * channels;

        for (int c = 0; c < channels; ++c)
            out[c] = readOne (frame + c * width, width, bigEndian, source.isFloat, scale);
    }

    return frames;
}
} // namespace OndrelEngine
