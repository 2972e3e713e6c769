/*
 * Gathers from WAVE, AIFF and CAF chunks where a sample's frames lie, how they are coded and how
 * they should be played. handleChunk routes the chunks, whose readers store raw findings in
 * members; readHeader then checks these together and resolvePlayingInfo settles which chunk's
 * answer wins. Format readers answer false when a block cannot be read, while a chunk that is too
 * short is passed over and leaves its facts unset for readHeader to judge. In format the magnitude
 * is the bit width, the sign the byte order (positive little-endian, negative big-endian) and 0 an
 * unsupported coding.
 */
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
    // The top bit of the first byte is the sign, masked off here. The mantissa is an integer with
    // its leading bit explicit, hence the extra 63 below: exponent 16398 with 0xAC44 in the top 16
    // bits scales by 2^-48 and gives 44100.
    const int exponent = ((p[0] & 0x7f) << 8) | p[1];
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = (mantissa << 8) | p[2 + i];

    // Infinity and NaN come out as 0, a rate readHeader refuses.
    if (exponent == 0x7fff || mantissa == 0)
        return 0.0;

    const double value = std::ldexp (static_cast<double> (mantissa), exponent - 16383 - 63);
    return (p[0] & 0x80) != 0 ? -value : value;
}

constexpr uint32_t code (const char (&c)[5]) noexcept
{
    return ChunkFile::fourCC (c);
}

int32_t signedByte (uint8_t b) noexcept
{
    return b < 128 ? b : b - 256;
}

int32_t signedBigWord16 (const uint8_t* p) noexcept
{
    const auto v = static_cast<int32_t> (bigWord (p, 2));
    return v < 32768 ? v : v - 65536;
}

/** A key as a file gives it: 0..127, else not known. */
int32_t keyOrUnknown (int32_t key) noexcept
{
    return key >= 0 && key <= 127 ? key : -1;
}

int32_t velocityOrUnknown (int32_t velocity) noexcept
{
    return velocity >= 1 && velocity <= 127 ? velocity : -1;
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
        // These follow the first 16 bytes: extension size (2), valid bits (2), channel mask (4),
        // then the sub-format, whose first two bytes hold the real tag at offset 8.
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

        // sowt is the same PCM with its bytes swapped, so just the sign changes; the float types
        // fix the width at 32 whatever the bits field holds.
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

    // The rate is a big-endian double; assembling its bits as an integer first makes the copy
    // right on a host of either byte order.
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

// The chunks that tell how to play a sample are a bonus: one that cannot be read leaves what it
// would have told unknown and never makes the frames unplayable.
bool SampleInfo::readWaveInstrument (uint64_t chunkSize)
{
    if (chunkSize < 7)
        return true;

    const auto* p = readBlock (7);

    if (p == nullptr)
        return true;

    // Unshifted note, fine tune (cents) and gain (dB) as signed bytes, then the key and
    // velocity ranges.
    instrument.present = true;
    instrument.rootKey = keyOrUnknown (p[0]);
    instrument.tuneSemitones = std::clamp (signedByte (p[1]), -50, 50) / 100.0;
    instrument.gainDecibels = signedByte (p[2]);
    instrument.lowKey = keyOrUnknown (p[3]);
    instrument.highKey = keyOrUnknown (p[4]);
    instrument.lowVelocity = velocityOrUnknown (p[5]);
    instrument.highVelocity = velocityOrUnknown (p[6]);
    return true;
}

bool SampleInfo::readWaveSampler (uint64_t chunkSize)
{
    if (chunkSize < 36)
        return true;

    // 36 bytes of fixed fields, then 24 for the first loop record; a chunk between the two sizes
    // still gives its key and tuning.
    const bool withLoop = chunkSize >= 60;
    const auto* p = readBlock (withLoop ? 60 : 36);

    if (p == nullptr)
        return true;

    samplerRootKey = keyOrUnknown (static_cast<int32_t> (std::min (littleWord (p + 12, 4), 255u)));

    // The pitch fraction tells how far above its unity note, in 2^-32 semitones, the recording
    // sounds: playing it in tune takes it down by as much.
    if (const auto fraction = littleWord (p + 16, 4); fraction != 0)
        samplerTune = -static_cast<double> (fraction) / 4294967296.0;

    // The first loop only (the engine plays one, forwards); its end names the last frame played.
    if (withLoop && littleWord (p + 28, 4) > 0)
    {
        samplerLoopStart = littleWord (p + 36 + 8, 4);
        // Stored exclusive: a file's 99 becomes 100. The sum is 64-bit, so 0xFFFFFFFF does not
        // wrap to 0.
        samplerLoopEnd = static_cast<int64_t> (littleWord (p + 36 + 12, 4)) + 1;
    }

    return true;
}

bool SampleInfo::readAcid (uint64_t chunkSize)
{
    if (chunkSize < 24)
        return true;

    const auto* p = readBlock (24);

    if (p == nullptr)
        return true;

    const auto flags = littleWord (p, 4);
    constexpr uint32_t oneShot = 0x1, rootNoteSet = 0x2;

    if ((flags & rootNoteSet) != 0)
        acidRootKey = keyOrUnknown (static_cast<int32_t> (littleWord (p + 4, 2)));

    // A one-shot has no musical length to loop over.
    if ((flags & oneShot) == 0)
        beats = littleWord (p + 12, 4);

    return true;
}

bool SampleInfo::readAiffInstrument (uint64_t chunkSize)
{
    if (chunkSize < 20)
        return true;

    const auto* p = readBlock (20);

    if (p == nullptr)
        return true;

    // Base note, detune (cents), key and velocity ranges as signed bytes, the gain (dB), then the
    // sustain loop: its play mode (0 none) and the ids of its begin and end markers.
    instrument.present = true;
    instrument.rootKey = keyOrUnknown (signedByte (p[0]));
    instrument.tuneSemitones = std::clamp (signedByte (p[1]), -50, 50) / 100.0;
    instrument.lowKey = keyOrUnknown (signedByte (p[2]));
    instrument.highKey = keyOrUnknown (signedByte (p[3]));
    instrument.lowVelocity = velocityOrUnknown (signedByte (p[4]));
    instrument.highVelocity = velocityOrUnknown (signedByte (p[5]));
    instrument.gainDecibels = signedBigWord16 (p + 6);

    if (bigWord (p + 8, 2) != 0)
    {
        // Marker ids, not positions: the MARK chunk may come later in the file, so
        // resolvePlayingInfo looks them up once both are in.
        sustainLoopBegin = signedBigWord16 (p + 10);
        sustainLoopEnd = signedBigWord16 (p + 12);
    }

    return true;
}

bool SampleInfo::readAiffMarkers (uint64_t chunkSize)
{
    if (chunkSize < 2)
        return true;

    // Markers past the first few kilobytes name nothing a loop uses in practice.
    const auto size = static_cast<uint32_t> (std::min<uint64_t> (chunkSize, 8192));
    const auto* p = readBlock (size);

    if (p == nullptr)
        return true;

    const uint32_t count = bigWord (p, 2);
    uint32_t at = 2;

    // at + 7 covers an id (2), a position (4) and the name's count byte, the bytes this pass
    // reads.
    for (uint32_t i = 0; i < count && markerCount < maxMarkers && at + 7 <= size; ++i)
    {
        markerIds[markerCount] = signedBigWord16 (p + at);
        markerPositions[markerCount] = bigWord (p + at + 2, 4);
        ++markerCount;

        // The name: a count byte and its characters, padded to an even length.
        const uint32_t nameBytes = 1u + p[at + 6];
        // A 4-letter name takes 5 bytes and 1 of padding, so at moves by 12; a 3-letter one takes
        // 4 and moves it by 10.
        at += 6 + nameBytes + (nameBytes & 1u);
    }

    return true;
}

int64_t SampleInfo::markerPosition (int32_t id) const noexcept
{
    for (int i = 0; i < markerCount; ++i)
        if (markerIds[i] == id)
            return markerPositions[i];

    return -1;
}

void SampleInfo::resolvePlayingInfo() noexcept
{
    rootKey = instrument.rootKey >= 0 ? instrument.rootKey : samplerRootKey >= 0 ? samplerRootKey : acidRootKey;
    // Tuning goes by the chunk's presence, not its key: an instrument chunk with an unknown key
    // and tune 0 still overrides samplerTune.
    tuneSemitones = instrument.present ? instrument.tuneSemitones : samplerTune;
    gainDecibels = instrument.gainDecibels;
    lowKey = instrument.lowKey;
    highKey = instrument.highKey;
    lowVelocity = instrument.lowVelocity;
    highVelocity = instrument.highVelocity;

    int64_t start = samplerLoopStart, end = samplerLoopEnd;

    // One valid id is enough to set the sampler loop aside; if a marker is then not found, its -1
    // leaves no loop at all rather than a mix of the two.
    if (sustainLoopBegin >= 0 || sustainLoopEnd >= 0)
    {
        // AIFF markers lie between frames: the end marker stands after the loop's last frame.
        start = markerPosition (sustainLoopBegin);
        end = markerPosition (sustainLoopEnd);
    }

    // A loop from 100 to 5000 in a sample of 4000 frames becomes 100 to 4000; one starting at 4000
    // or later is dropped. The limit also keeps both values within 32 bits.
    end = std::min<int64_t> (end, frames);

    if (start >= 0 && start < end)
    {
        loopStart = static_cast<int32_t> (start);
        loopEnd = static_cast<int32_t> (end);
    }

    if (!std::isfinite (beats) || beats < 0.0)
        beats = 0.0;
}

bool SampleInfo::handleChunk (uint32_t containerType, uint32_t chunkId, uint64_t chunkSize)
{
    // Ids are case-sensitive: inst belongs to WAVE and INST to AIFF, with different layouts.
    // containerType plays no part until the base gets the chunk.
    if (chunkId == code ("inst"))
        return readWaveInstrument (chunkSize);

    if (chunkId == code ("smpl"))
        return readWaveSampler (chunkSize);

    if (chunkId == code ("acid"))
        return readAcid (chunkSize);

    if (chunkId == code ("INST"))
        return readAiffInstrument (chunkSize);

    if (chunkId == code ("MARK"))
        return readAiffMarkers (chunkSize);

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
        // A chunk may claim more than the file holds: with 1000 bytes and data at 44, a claim of
        // 2000 becomes 956. The inner minimum gives 0, not a wrapped difference, when dataOffset
        // is past the end.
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

        // Bytes to skip before the first frame, counted from the end of the 8 bytes just read; an
        // offset beyond the chunk records no data here.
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
    // The base goes first because the checks below need what the chunk handlers stored.
    if (!ChunkFile::readHeader())
        return false;

    const int width = std::abs (format);
    const bool knownWidth = isFloat ? width == 32 : (width == 8 || width == 16 || width == 24);

    if (!haveFormat || !haveData || !knownWidth || channels < 1 || channels > maxChannels ||
        !std::isfinite (sampleRate) || sampleRate <= 0.0 || sampleRate > 1.0e6)
        return false;

    // knownWidth has already limited width to whole bytes, so this is never 0. Stereo at 24 bits
    // gives 6; 1000 bytes then make 166 frames and the 4 left over are ignored.
    const uint64_t frameBytes = static_cast<uint64_t> (channels) * static_cast<uint64_t> (width / 8);
    uint64_t count = dataBytes / frameBytes;

    // The COMM count can shorten the sample but not lengthen it.
    if (aiffFrames >= 0)
        count = std::min<uint64_t> (count, static_cast<uint64_t> (aiffFrames));

    if (count == 0 || count > static_cast<uint64_t> (std::numeric_limits<int32_t>::max()))
        return false;

    // Must be set before resolvePlayingInfo, which limits the loop to it.
    frames = static_cast<int32_t> (count);
    resolvePlayingInfo();
    return true;
}
} // namespace OndrelEngine
