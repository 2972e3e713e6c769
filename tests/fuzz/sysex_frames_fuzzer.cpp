// The samplers' SysEx protocol as a device's replies reach it: one received MIDI message read as
// the link reads it (frame check, 7-bit unpacking, the typed message of its id, whose fields are
// read by its constructor), and the packing that every frame goes through.

#include "sv_fuzz_input.h"

#include <elektron/sv_midi_rpc_message_types.h>
#include <elektron/sv_sysex_frame.h>

#include <algorithm>
#include <vector>

using fuzzinput::require;

namespace
{
std::vector<std::uint8_t> unpacked (const std::uint8_t* packed, int size)
{
    std::vector<std::uint8_t> bytes;
    Elektron::VectorOutputStream stream (&bytes);
    require (Elektron::unpackSevenBit (packed, stream, size) == std::max (0, size));
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > (size_t)Elektron::maxReceivedSysExSize)
        return 0;

    const auto length = (int)size;

    // Any bytes unpack to the size the frame limits are worked out from, and packing gives them back.
    const auto plain = unpacked (data, length);
    require ((int)plain.size() == Elektron::getUnpackedSize (length));

    std::vector<std::uint8_t> packed;
    Elektron::VectorOutputStream packer (&packed);
    require (Elektron::packSevenBit (data, packer, (unsigned)size) == (int)packed.size());
    require (unpacked (packed.data(), (int)packed.size()) == std::vector<std::uint8_t> (data, data + size));

    Elektron::rpcChecksum (data, size);

    // The message as a received frame, as the link reads it.
    const auto message = elektron::parseFrame (data, length);

    if (message == nullptr)
        return 0;

    require (Elektron::isFrame (data, length));
    require (message->getBody().size() >= (size_t)elektron::MidiRpcMessage::headerSize);

    const auto body = message->getBody();
    const auto type = message->getType();
    const auto typed = elektron::makeTypedMessage (std::shared_ptr<elektron::MidiRpcMessage> (message));

    require (typed != nullptr && typed->getType() == type && typed->getBody() == body);
    require (typed->getReadPosition() >= elektron::MidiRpcMessage::headerSize);
    require (typed->getBytesLeft() >= 0);

    // Framed again, the body comes back as it was read.
    const auto frame = elektron::makeFrame (*typed);
    const auto again = elektron::parseFrame (frame.data(), (int)frame.size());
    require (again != nullptr && again->getBody() == body);
    return 0;
}
