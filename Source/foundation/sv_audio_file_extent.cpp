#include "sv_audio_file_extent.h"

#include "sv_rex_audio_format.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace
{
/** What an MPEG audio frame header says about its frame. */
struct MpegFrame
{
    int length = 0;  ///< bytes, header included
    int samples = 0; ///< per channel
    bool mpeg1 = false, mono = false, layer3 = false;
};

/** The frame a 32-bit header starts, or nothing for bytes that are no header (or one of a free
    bit rate, whose frame length only the next header would tell). */
std::optional<MpegFrame> parseMpegHeader (juce::uint32 header)
{
    if ((header >> 21) != 0x7ff)
        return {};

    const auto version = (int)((header >> 19) & 3); // 0 MPEG 2.5, 2 MPEG 2, 3 MPEG 1
    const auto layer = 4 - (int)((header >> 17) & 3);
    const auto bitRateIndex = (int)((header >> 12) & 15);
    const auto rateIndex = (int)((header >> 10) & 3);

    if (version == 1 || layer == 4 || bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3)
        return {};

    static constexpr int mpeg1BitRates[3][14] = {
        {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
    static constexpr int mpeg2BitRates[2][14] = {
        {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
        {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
    static constexpr int mpeg1Rates[3] = {44100, 48000, 32000};

    MpegFrame frame;
    frame.mpeg1 = version == 3;
    frame.layer3 = layer == 3;
    frame.mono = ((header >> 6) & 3) == 3;

    const auto bitRate = 1000 * (frame.mpeg1 ? mpeg1BitRates[layer - 1][bitRateIndex - 1]
                                             : mpeg2BitRates[layer == 1 ? 0 : 1][bitRateIndex - 1]);
    const auto rate = mpeg1Rates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const auto padding = (int)((header >> 9) & 1);

    if (layer == 1)
    {
        frame.length = (12 * bitRate / rate + padding) * 4;
        frame.samples = 384;
    }
    else
    {
        // Layer III outside MPEG 1 has one granule per frame instead of two: half the samples.
        const auto halved = layer == 3 && !frame.mpeg1;
        frame.length = (halved ? 72 : 144) * bitRate / rate + padding;
        frame.samples = halved ? 576 : 1152;
    }

    return frame;
}

std::optional<juce::uint32> readHeaderAt (juce::InputStream& stream, juce::int64 position)
{
    unsigned char bytes[4];

    if (!stream.setPosition (position) || stream.read (bytes, 4) != 4)
        return {};

    return juce::ByteOrder::bigEndianInt (bytes);
}

/** Where the audio starts: after an ID3v2 tag, told as JUCE's MP3 reader tells it, so that both
    begin at the same byte. */
juce::int64 findMpegAudioStart (juce::InputStream& stream)
{
    unsigned char tag[10];

    if (!stream.setPosition (0) || stream.read (tag, 10) != 10 || tag[0] != 'I' || tag[1] != 'D' ||
        tag[2] != '3' || tag[4] == 0xff || ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) != 0)
        return 0;

    return 10 + (((juce::int64)tag[6] << 21) | ((juce::int64)tag[7] << 14) | ((juce::int64)tag[8] << 7) |
                 (juce::int64)tag[9]);
}

/** Whether the frame at position is a Xing or Info tag, and if so whether it gives a frame count. */
std::optional<bool> readTagHasFrameCount (juce::InputStream& stream, juce::int64 position,
                                          const MpegFrame& frame)
{
    if (!frame.layer3)
        return {};

    // The tag follows the side information, whose size depends on the version and channel mode.
    const auto offset = frame.mpeg1 ? (frame.mono ? 21 : 36) : (frame.mono ? 13 : 21);
    char bytes[8];

    if (!stream.setPosition (position + offset) || stream.read (bytes, 8) != 8)
        return {};

    // Compared as bytes: a damaged frame holds anything there, and juce::String takes ASCII only.
    if (std::memcmp (bytes, "Xing", 4) != 0 && std::memcmp (bytes, "Info", 4) != 0)
        return {};

    return (juce::ByteOrder::bigEndianInt (bytes + 4) & 1) != 0;
}
juce::int64 readBigEndianAt (juce::InputStream& stream, juce::int64 position, bool& ok)
{
    unsigned char bytes[4];
    ok = stream.setPosition (position) && stream.read (bytes, 4) == 4;
    return ok ? (juce::int64)juce::ByteOrder::bigEndianInt (bytes) : 0;
}

/** Where the sample data of a WAV file starts (its header holds no frames), or -1 without any. */
juce::int64 findWavDataStart (juce::InputStream& source)
{
    juce::BufferedInputStream stream (source, 4096);
    const auto size = stream.getTotalLength();

    for (juce::int64 position = 12; position + 8 <= size;)
    {
        char chunk[8];

        if (!stream.setPosition (position) || stream.read (chunk, 8) != 8)
            return -1;

        if (std::memcmp (chunk, "data", 4) == 0)
            return position + 8;

        const auto length = (juce::int64)juce::ByteOrder::littleEndianInt (chunk + 4);
        position += 8 + length + (length & 1);
    }

    return -1;
}

/** Where the sound data of an AIFF file starts, or -1 when it has none: its chunks walked as
    JUCE's AIFF reader walks them. That reader keeps no start of its own for a file without a
    sound data chunk and reads wherever its memory happens to point. */
juce::int64 findAiffSoundDataStart (juce::InputStream& source)
{
    juce::BufferedInputStream stream (source, 4096);
    const auto size = stream.getTotalLength();
    bool ok = false;
    const auto formLength = readBigEndianAt (stream, 4, ok);

    if (!ok)
        return -1;

    const auto formEnd = 8 + formLength;

    for (juce::int64 position = 12; position < formEnd && position + 8 <= size;)
    {
        char type[4];

        if (!stream.setPosition (position) || stream.read (type, 4) != 4)
            return -1;

        const auto length = readBigEndianAt (stream, position + 4, ok);
        if (!ok)
            return -1;

        if (std::memcmp (type, "SSND", 4) == 0)
        {
            const auto offset = (juce::int64) (juce::int32)readBigEndianAt (stream, position + 8, ok);
            return ok ? position + 16 + offset : -1;
        }

        if (std::memcmp (type, "FVER", 4) == 0)
        {
            const auto version = readBigEndianAt (stream, position + 8, ok);

            if (!ok || (version != 0 && version != 0xa2805140))
                return -1; // the reader gives up on the file's chunks here
        }

        const auto chunkEnd = position + 8 + length;
        position = chunkEnd + (chunkEnd & 1);
    }

    return -1;
}
} // namespace

//==============================================================================
juce::int64 countMpegAudioSamples (juce::InputStream& source, bool& hasTagWithoutFrameCount)
{
    hasTagWithoutFrameCount = false;
    juce::BufferedInputStream stream (source, 16384);
    const auto size = stream.getTotalLength();
    juce::int64 position = findMpegAudioStart (stream), samples = 0;
    bool first = true, found = false;

    while (position + 4 <= size)
    {
        const auto header = readHeaderAt (stream, position);
        const auto frame = header ? parseMpegHeader (*header) : std::nullopt;

        if (!frame)
        {
            ++position; // damaged bytes: on to the next frame header
            continue;
        }

        if (position + frame->length > size)
            break; // a frame cut off by the end of the file decodes to nothing

        if (first)
        {
            const auto tag = readTagHasFrameCount (stream, position, *frame);
            hasTagWithoutFrameCount = tag.has_value() && !*tag;

            if (!tag)
                samples += frame->samples;
        }
        else
        {
            samples += frame->samples;
        }

        first = false;
        found = true;
        position += frame->length;
    }

    return found ? samples : -1;
}

juce::int64 getLengthTheFileHolds (const juce::AudioFormatReader& reader, juce::InputStream& file)
{
    const auto claimed = std::max<juce::int64> (0, reader.lengthInSamples);
    const auto format = reader.getFormatName();

    if (format == "WAV file" || format == "AIFF file")
    {
        const auto bytesPerFrame = (juce::int64)reader.numChannels * (reader.bitsPerSample / 8);
        const auto size = file.getTotalLength();
        const auto dataStart =
            format == "AIFF file" ? findAiffSoundDataStart (file) : findWavDataStart (file);

        if (dataStart < 0)
            return 0;

        return bytesPerFrame > 0 && size >= 0
                   ? std::min (claimed, std::max<juce::int64> (0, size - dataStart) / bytesPerFrame)
                   : claimed;
    }

    if (format == "MP3 file")
    {
        bool hasTagWithoutFrameCount = false;
        const auto counted = countMpegAudioSamples (file, hasTagWithoutFrameCount);

        if (counted >= 0)
            return hasTagWithoutFrameCount ? counted : std::min (claimed, counted);
    }

    return claimed;
}

bool claimsMoreThanItsFileCanHold (const juce::AudioFormatReader& reader, juce::int64 fileSize)
{
    const auto format = reader.getFormatName();
    juce::int64 framesPerUnit = 0, bytesPerUnit = 1;

    if (format == "FLAC file")
    {
        // The smallest frame: sync, codes, a one-byte number and CRC-8, one constant subframe of
        // a byte or two, CRC-16.
        framesPerUnit = 65535;
        bytesPerUnit = 10;
    }
    else if (format == "Ogg-Vorbis file")
    {
        framesPerUnit = 4096;
    }
    else
    {
        return false;
    }

    const auto units = std::max<juce::int64> (0, fileSize) / bytesPerUnit + 1;
    return reader.lengthInSamples / framesPerUnit > units;
}

bool hasHandedOutAllItsAudio (const juce::AudioFormatReader& reader, juce::int64 position)
{
    if (position >= reader.lengthInSamples)
        return true;

    if (dynamic_cast<const RexLoopReader*> (&reader) != nullptr)
        return false;

    return reader.input != nullptr && reader.input->isExhausted();
}
