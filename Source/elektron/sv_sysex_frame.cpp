/*
 * Turns message bodies into SysEx frames and back. writeFrame sends the opening bytes straight to
 * the target and the body through a packing stream, which gathers bytes and hands them to
 * packSevenBit; unpackFramePayload runs unpackSevenBit over what lies between the opening bytes
 * and the last one. Packing moves the top bits of up to seven bytes into a prefix byte ahead of
 * them, so no packed byte exceeds 7F hex.
 */
#include "sv_sysex_frame.h"

#include <algorithm>
#include <array>

namespace Elektron
{
bool AbstractOutputStream::writeBytes (const std::uint8_t* bytes, int length)
{
    for (int i = 0; i < length; ++i)
        if (!writeByte (bytes[i]))
            return false;

    return true;
}

//==============================================================================
bool VectorOutputStream::writeByte (std::uint8_t byte)
{
    target->push_back (byte);
    return true;
}

bool VectorOutputStream::writeBytes (const std::uint8_t* bytes, int length)
{
    // A negative length would otherwise give insert a range whose end lies before its start.
    if (length > 0)
        target->insert (target->end(), bytes, bytes + length);

    return true;
}

//==============================================================================
SevenBitEncoderAdapterStream::SevenBitEncoderAdapterStream (AbstractOutputStream* targetToUse)
    : target (targetToUse)
{
    buffer.reserve ((size_t)chunkSize);
}

bool SevenBitEncoderAdapterStream::writeByte (std::uint8_t byte)
{
    buffer.push_back (byte);

    if ((int)buffer.size() >= chunkSize)
        packBuffer();

    return true;
}

bool SevenBitEncoderAdapterStream::writeBytes (const std::uint8_t* bytes, int length)
{
    while (length > 0)
    {
        // Takes no more than the chunk has room for: with 890 bytes held and 20 arriving, 6
        // complete the chunk and the other 14 start the next.
        const auto portion = std::min (length, chunkSize - (int)buffer.size());
        buffer.insert (buffer.end(), bytes, bytes + portion);
        bytes += portion;
        length -= portion;

        if ((int)buffer.size() >= chunkSize)
            packBuffer();
    }

    return true;
}

// Belongs at the end of a body only. A flush in between can end a group early, and since the
// unpacker counts in groups of eight, it would take later bytes for the wrong ones.
bool SevenBitEncoderAdapterStream::flush()
{
    packBuffer();
    return true;
}

void SevenBitEncoderAdapterStream::packBuffer()
{
    if (!buffer.empty())
        packSevenBit (buffer.data(), *target, (unsigned)buffer.size());

    buffer.clear();
}

//==============================================================================
int packSevenBit (const std::uint8_t* source, AbstractOutputStream& target, unsigned numBytes)
{
    int written = 0;

    for (unsigned groupStart = 0; groupStart < numBytes; groupStart += 7)
    {
        const auto groupSize = std::min (7u, numBytes - groupStart);
        std::uint8_t prefix = 0;

        // The first byte's top bit goes to 0x40, the seventh's to 0x01. For 81 02 FF the prefix is
        // 50 hex, followed by 01 02 7F.
        for (unsigned i = 0; i < groupSize; ++i)
            if ((source[groupStart + i] & 0x80) != 0)
                prefix = (std::uint8_t) (prefix | (0x40 >> i));

        target.writeByte (prefix);

        for (unsigned i = 0; i < groupSize; ++i)
            target.writeByte ((std::uint8_t) (source[groupStart + i] & 0x7f));

        written += (int)groupSize + 1;
    }

    return written;
}

int unpackSevenBit (const std::uint8_t* packed, AbstractOutputStream& target, int numPackedBytes)
{
    int position = 0;

    while (position < numPackedBytes)
    {
        const auto prefix = packed[position++];

        // Shifting by i + 1 brings the top bit of byte i to 0x80: prefix 50 hex turns 01 02 7F
        // back into 81 02 FF.
        for (int i = 0; i < 7 && position < numPackedBytes; ++i)
            target.writeByte ((std::uint8_t) (packed[position++] | ((prefix << (i + 1)) & 0x80)));
    }

    return position;
}

std::uint32_t rpcChecksum (const std::uint8_t* bytes, std::size_t length)
{
    // Built once, on the first call, and shared by later ones.
    static const auto table = []
    {
        std::array<std::uint32_t, 256> entries{};

        for (std::uint32_t i = 0; i < 256; ++i)
        {
            auto value = i;

            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) != 0 ? (value >> 1) ^ 0xedb88320u : value >> 1;

            entries[i] = value;
        }

        return entries;
    }();

    std::uint32_t crc = 0;

    for (std::size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ table[(crc ^ bytes[i]) & 0xff];

    return ~crc;
}

//==============================================================================
bool writeFrame (const std::uint8_t* body, int bodySize, AbstractOutputStream& target)
{
    if (!target.writeBytes (frameHeader, frameHeaderSize))
        return false;

    SevenBitEncoderAdapterStream packer (&target);
    packer.writeBytes (body, bodySize);
    packer.flush();

    return target.writeByte (0xf7);
}

void padForSending (std::vector<std::uint8_t>& bytes)
{
    constexpr size_t minimumSize = 20;

    if (bytes.empty())
        return;

    // Grows by whole two-byte messages, so a short buffer of even size ends at 20 bytes and one of
    // odd size at 21.
    while (bytes.size() < minimumSize)
    {
        bytes.push_back (0xf0);
        bytes.push_back (0xf7);
    }
}

bool isFrame (const std::uint8_t* message, int size)
{
    // The size is tested first, so that a short message is not read past its end.
    return size >= frameHeaderSize && std::equal (frameHeader, frameHeader + frameHeaderSize, message);
}

std::vector<std::uint8_t> unpackFramePayload (const std::uint8_t* message, int size)
{
    std::vector<std::uint8_t> body;
    // The last byte closes the frame and is not payload: a 13-byte frame holds 6 packed bytes,
    // which unpack to 5.
    const auto payloadSize = size - frameHeaderSize - 1;

    // Fewer than 6 packed bytes cannot hold the 5 header bytes of a message.
    if (payloadSize < 6)
        return body;

    VectorOutputStream writer (&body);
    unpackSevenBit (message + frameHeaderSize, writer, payloadSize);
    return body;
}
} // namespace Elektron
