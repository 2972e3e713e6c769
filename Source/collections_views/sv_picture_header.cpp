#include "sv_picture_header.h"

#include <cstring>
#include <limits>

std::optional<juce::Point<int>> readPictureSize (juce::InputStream& in)
{
    juce::uint8 head[24] = {};
    const auto headBytes = in.read (head, (int)sizeof (head));

    if (headBytes < 10)
        return {};

    const auto bigEndian16 = [] (const juce::uint8* p) { return (p[0] << 8) | p[1]; };
    const auto bigEndian32 = [] (const juce::uint8* p)
    {
        return (juce::int64) (((juce::uint32)p[0] << 24) | ((juce::uint32)p[1] << 16) |
                              ((juce::uint32)p[2] << 8) | p[3]);
    };

    static const juce::uint8 pngSignature[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};

    if (std::memcmp (head, pngSignature, sizeof (pngSignature)) == 0)
    {
        // The first chunk is always IHDR: width and height as 32-bit numbers. A file cut off
        // inside them has no size (the missing bytes would read as zeros).
        if (headBytes < 24 || std::memcmp (head + 12, "IHDR", 4) != 0)
            return {};

        const auto width = bigEndian32 (head + 16), height = bigEndian32 (head + 20);

        if (width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max())
            return juce::Point<int> (std::numeric_limits<int>::max(), std::numeric_limits<int>::max());

        return juce::Point<int> ((int)width, (int)height);
    }

    if (std::memcmp (head, "GIF87a", 6) == 0 || std::memcmp (head, "GIF89a", 6) == 0)
        return juce::Point<int> (head[6] | (head[7] << 8), head[8] | (head[9] << 8));

    if (head[0] != 0xff || head[1] != 0xd8)
        return {};

    // JPEG: walk the segments to the first frame header (SOF0 to SOF15, apart from the DHT, JPG
    // and DAC markers that share the range), which holds the height and then the width.
    if (!in.setPosition (2))
        return {};

    for (;;)
    {
        juce::uint8 marker[2];

        if (in.read (marker, 2) != 2 || marker[0] != 0xff)
            return {};

        while (marker[1] == 0xff) // fill bytes
            if (in.read (marker + 1, 1) != 1)
                return {};

        const auto code = marker[1];

        if (code == 0x01 || (code >= 0xd0 && code <= 0xd8))
            continue; // markers without a length

        if (code == 0xd9 || code == 0xda)
            return {}; // the picture data begins (or ends) before any frame header

        juce::uint8 lengthBytes[2];

        if (in.read (lengthBytes, 2) != 2)
            return {};

        const auto length = bigEndian16 (lengthBytes);

        if (length < 2)
            return {};

        if (code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc)
        {
            juce::uint8 frame[5];

            if (length < 7 || in.read (frame, 5) != 5)
                return {};

            return juce::Point<int> (bigEndian16 (frame + 3), bigEndian16 (frame + 1));
        }

        if (!in.setPosition (in.getPosition() + length - 2))
            return {};
    }
}
