#include "sv_midi_rpc_message.h"

#include <algorithm>

namespace elektron
{
std::atomic<std::uint16_t> sequenceCounter{0};

MidiRpcMessage::MidiRpcMessage (std::uint8_t type) : messageType (type)
{
    std::uint16_t number = 0;

    // The counter wraps through 0, which no request may carry.
    while (number == 0)
        number = sequenceCounter.fetch_add (1);

    sequenceNumber = number;
    bodyBytes.reserve ((size_t)headerSize);
    writeU16 (number);
    writeU16 (0);
    writeU8 (type);
}

MidiRpcMessage::MidiRpcMessage (std::vector<std::uint8_t> receivedBody) : bodyBytes (std::move (receivedBody))
{
    if (bodyBytes.size() < (size_t)headerSize)
        bodyBytes.resize ((size_t)headerSize);

    sequenceNumber = (std::uint16_t) ((bodyBytes[0] << 8) | bodyBytes[1]);
    responseToSequenceNumber = (std::uint16_t) ((bodyBytes[2] << 8) | bodyBytes[3]);
    messageType = bodyBytes[4];
    readCursor = headerSize;
}

MidiRpcMessage::MidiRpcMessage (const MidiRpcMessage& other)
    : sequenceNumber (other.sequenceNumber.load()), responseToSequenceNumber (other.responseToSequenceNumber),
      messageType (other.messageType), bodyBytes (other.bodyBytes), readCursor (other.readCursor),
      malformed (other.malformed)
{
}

bool MidiRpcMessage::writeTo (Elektron::AbstractOutputStream& stream) const
{
    const auto written = stream.writeBytes (bodyBytes.data(), (int)bodyBytes.size());
    const auto flushed = stream.flush();
    return written && flushed;
}

//==============================================================================
void MidiRpcMessage::writeU8 (std::uint8_t value)
{
    bodyWriter.writeByte (value);
}

void MidiRpcMessage::writeU16 (std::uint16_t value)
{
    writeU8 ((std::uint8_t) (value >> 8));
    writeU8 ((std::uint8_t)value);
}

void MidiRpcMessage::writeU32 (std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        writeU8 ((std::uint8_t) (value >> shift));
}

bool MidiRpcMessage::writeString (const std::string& text)
{
    for (const auto c : text)
    {
        if (c == 0)
            break;

        if (!bodyWriter.writeByte ((std::uint8_t)c))
            return false;
    }

    return bodyWriter.writeByte (0);
}

void MidiRpcMessage::writeBytes (const std::vector<std::uint8_t>& bytes)
{
    bodyWriter.writeBytes (bytes.data(), (int)bytes.size());
}

//==============================================================================
std::uint8_t MidiRpcMessage::readU8()
{
    if (getBytesLeft() < 1)
        return 0;

    return bodyBytes[(size_t)readCursor++];
}

std::uint16_t MidiRpcMessage::readU16()
{
    if (getBytesLeft() < 2)
        return 0;

    const auto high = readU8();
    return (std::uint16_t) ((high << 8) | readU8());
}

std::uint32_t MidiRpcMessage::readU32()
{
    if (getBytesLeft() < 4)
        return 0;

    std::uint32_t value = 0;

    for (int i = 0; i < 4; ++i)
        value = (value << 8) | readU8();

    return value;
}

std::uint64_t MidiRpcMessage::readU64()
{
    if (getBytesLeft() < 8)
        return 0;

    std::uint64_t value = 0;

    for (int i = 0; i < 8; ++i)
        value = (value << 8) | readU8();

    return value;
}

std::string MidiRpcMessage::readString()
{
    constexpr size_t maxCharacters = 255;
    std::string text;

    while (getBytesLeft() > 0)
    {
        const auto c = readU8();

        if (c == 0 || text.size() == maxCharacters)
            break;

        text.push_back ((char)c);
    }

    return text;
}

void MidiRpcMessage::readBytes (std::vector<std::uint8_t>& target, std::int64_t count)
{
    target.clear();

    if (count <= 0)
        return;

    if (count > maxReceivedBodySizeFrom (readCursor))
    {
        markMalformed();
        return;
    }

    target.resize ((size_t)count);
    const auto available = (int)std::min<std::int64_t> (count, getBytesLeft());
    std::copy_n (bodyBytes.begin() + readCursor, available, target.begin());
    readCursor += available;
}

std::uint32_t MidiRpcMessage::checkCount (std::uint32_t count, int minBytesPerEntry)
{
    if ((std::int64_t)count * minBytesPerEntry > maxReceivedBodySizeFrom (readCursor))
    {
        markMalformed();
        return 0;
    }

    return count;
}

std::int64_t MidiRpcMessage::maxReceivedBodySizeFrom (int position)
{
    return std::max<std::int64_t> (0, Elektron::maxReceivedBodySize - position);
}

//==============================================================================
std::shared_ptr<MidiRpcMessage> parseFrame (const std::uint8_t* message, int size)
{
    if (!Elektron::isFrame (message, size))
        return {};

    auto body = Elektron::unpackFramePayload (message, size);

    if (body.size() < (size_t)MidiRpcMessage::headerSize)
        return {};

    return std::make_shared<MidiRpcMessage> (std::move (body));
}

std::vector<std::uint8_t> makeFrame (const MidiRpcMessage& message)
{
    std::vector<std::uint8_t> frame;
    Elektron::VectorOutputStream stream (&frame);
    const auto& body = message.getBody();
    Elektron::writeFrame (body.data(), (int)body.size(), stream);
    return frame;
}
} // namespace elektron
