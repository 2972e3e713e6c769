#include "sv_audio_file_extent.h"

#include "sv_rex_audio_format.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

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
/** What a FLAC stream's information block says about its frames. */
struct FlacStream
{
    juce::int64 framesStart = 0; ///< where the first frame may begin
    int minBlockSize = 0, maxBlockSize = 0, channels = 0, bitsPerSample = 0;
};

/** The stream's information and where its metadata ends, past an ID3v2 tag as libFLAC skips it. */
std::optional<FlacStream> readFlacStream (juce::InputStream& stream)
{
    const auto start = findMpegAudioStart (stream); // an ID3v2 tag is told the same way
    unsigned char bytes[42];

    if (!stream.setPosition (start) || stream.read (bytes, 42) != 42 || std::memcmp (bytes, "fLaC", 4) != 0 ||
        (bytes[4] & 0x7f) != 0)
        return {};

    FlacStream flac;
    const auto* info = bytes + 8;
    flac.minBlockSize = (info[0] << 8) | info[1];
    flac.maxBlockSize = (info[2] << 8) | info[3];
    flac.channels = ((info[12] >> 1) & 7) + 1;
    flac.bitsPerSample = (((info[12] & 1) << 4) | (info[13] >> 4)) + 1;

    auto position = start + 4;
    const auto size = stream.getTotalLength();

    for (bool last = false; !last;)
    {
        unsigned char header[4];

        if (position + 4 > size || !stream.setPosition (position) || stream.read (header, 4) != 4)
            return {};

        last = (header[0] & 0x80) != 0;
        position += 4 + (((juce::int64)header[1] << 16) | ((juce::int64)header[2] << 8) | header[3]);
    }

    flac.framesStart = position;
    return flac;
}

/** A FLAC frame header's place in the stream: its first sample and its length in samples. */
struct FlacFrame
{
    juce::int64 firstSample = 0, length = 0;
};

/** The frame whose header starts at bytes (with available bytes after it), if it is one that
    fits the stream: sync code, valid codes, the stream's channels and sample size, and its CRC-8. */
std::optional<FlacFrame> parseFlacFrameHeader (const juce::uint8* bytes, size_t available, const FlacStream& flac)
{
    if (available < 6 || bytes[0] != 0xff || (bytes[1] & 0xfe) != 0xf8)
        return {};

    const auto variable = (bytes[1] & 1) != 0;
    const auto blockCode = bytes[2] >> 4, rateCode = bytes[2] & 15;
    const auto channelCode = bytes[3] >> 4, sizeCode = (bytes[3] >> 1) & 7;

    if (blockCode == 0 || rateCode == 15 || channelCode > 10 || sizeCode == 3 || (bytes[3] & 1) != 0)
        return {};

    if ((channelCode < 8 ? channelCode + 1 : 2) != flac.channels)
        return {};

    static constexpr int sizes[8] = {0, 8, 12, 0, 16, 20, 24, 32};

    if (sizeCode != 0 && sizes[sizeCode] != flac.bitsPerSample)
        return {};

    // The frame or sample number, coded as UTF-8 is (up to 36 bits in 7 bytes).
    size_t at = 4;
    const auto lead = bytes[at++];
    int extra = 0;
    juce::uint64 number = 0;

    if (lead < 0x80)
        number = lead;
    else if (lead >= 0xc0 && lead < 0xfe)
    {
        for (extra = 1; (lead & (0x40 >> extra)) != 0 && extra < 6; ++extra)
        {
        }

        number = lead & (0x3f >> extra);
    }
    else
        return {};

    if ((!variable && extra > 5) || at + (size_t)extra + 4 > available)
        return {};

    for (int i = 0; i < extra; ++i)
    {
        if ((bytes[at] & 0xc0) != 0x80)
            return {};

        number = (number << 6) | (bytes[at++] & 0x3f);
    }

    juce::int64 length = 0;

    if (blockCode == 1)
        length = 192;
    else if (blockCode <= 5)
        length = 576 << (blockCode - 2);
    else if (blockCode == 6)
        length = bytes[at++] + 1;
    else if (blockCode == 7)
    {
        length = ((bytes[at] << 8) | bytes[at + 1]) + 1;
        at += 2;
    }
    else
        length = 256 << (blockCode - 8);

    at += rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;

    if (at >= available)
        return {};

    juce::uint8 crc = 0;

    for (size_t i = 0; i < at; ++i)
    {
        crc ^= bytes[i];

        for (int bit = 0; bit < 8; ++bit)
            crc = (juce::uint8)((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }

    if (crc != bytes[at])
        return {};

    // A stream of fixed block size numbers its frames; their samples follow from the block size.
    if (!variable && flac.minBlockSize != flac.maxBlockSize)
        return {};

    const auto first = variable ? (juce::int64)number : (juce::int64)number * flac.maxBlockSize;
    return FlacFrame{first, length};
}

/** Where the last frames of a FLAC stream end, in samples, or -1 when that cannot be told from the
    stream's last window bytes. The last frame header taken is the one that follows on from the
    header before it (or the stream's only frame), so that bytes inside a frame that happen to look
    like a header are not taken for one. A frame cut off by the end of the file counts whole: this
    bounds the audio by at most a frame more than the decoder will give. */
juce::int64 findFlacFramesEnd (juce::InputStream& stream, const FlacStream& flac, juce::int64 window)
{
    const auto size = stream.getTotalLength();

    if (size <= flac.framesStart)
        return -1;

    const auto from = std::max (flac.framesStart, size - window);
    std::vector<juce::uint8> tail ((size_t)(size - from));

    if (!stream.setPosition (from) || stream.read (tail.data(), (int)tail.size()) != (int)tail.size())
        return -1;

    // Headers found after the one looked at, the last first; a few, as only a rare false one
    // can come between two real ones.
    std::vector<FlacFrame> later;

    for (auto at = (juce::int64)tail.size() - 2; at >= 0; --at)
    {
        const auto frame = parseFlacFrameHeader (tail.data() + at, tail.size() - (size_t)at, flac);

        if (!frame)
            continue;

        for (const auto& next : later)
            if (frame->firstSample + frame->length == next.firstSample)
                return next.firstSample + next.length;

        // The stream's only frame.
        if (from + at == flac.framesStart)
            return later.empty() && frame->firstSample == 0 ? frame->length : -1;

        if (later.size() < 8)
            later.push_back (*frame);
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

    if (format == "FLAC file")
    {
        // Two frames fit the last 64 kB of most files; frames of many channels of long blocks
        // stored verbatim take more.
        if (const auto flac = readFlacStream (file))
            for (const auto window : {(juce::int64)64 * 1024, (juce::int64)512 * 1024})
                if (const auto end = findFlacFramesEnd (file, *flac, window); end >= 0)
                    return std::min (claimed, end);

        return claimed;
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

juce::String findAudioExtensionByContent (juce::InputStream& stream)
{
    char head[12];

    if (!stream.setPosition (0) || stream.read (head, sizeof (head)) != (int)sizeof (head))
        return {};

    const auto has = [&head] (size_t at, const char* code) { return std::memcmp (head + at, code, 4) == 0; };

    if ((has (0, "RIFF") || has (0, "RF64")) && has (8, "WAVE"))
        return ".wav";

    if (has (0, "FORM") && (has (8, "AIFF") || has (8, "AIFC")))
        return ".aiff";

    if (has (0, "OggS"))
        return ".ogg";

    if (has (0, "fLaC"))
        return ".flac";

    // Past an ID3v2 tag come the frames of an MP3 or, in a few files, a FLAC stream. Without a tag
    // an MP3 begins with a frame header; a second one of the same version, layer and rate where
    // the first frame ends makes stray bytes that merely look like a header very unlikely.
    if (const auto start = findMpegAudioStart (stream); start > 0)
    {
        char afterTag[4];
        const auto isFlac = stream.setPosition (start) && stream.read (afterTag, 4) == 4 &&
                            std::memcmp (afterTag, "fLaC", 4) == 0;
        return isFlac ? ".flac" : ".mp3";
    }

    const auto first = readHeaderAt (stream, 0);
    const auto frame = first ? parseMpegHeader (*first) : std::nullopt;

    if (frame && frame->length > 4)
        if (const auto second = readHeaderAt (stream, frame->length);
            second && parseMpegHeader (*second) && ((*first ^ *second) & 0xfffe0c00) == 0)
            return ".mp3";

    return {};
}
