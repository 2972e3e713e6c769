#pragma once

#include <elektron/sv_midi_rpc_message_types.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace midi_rpc_test
{
using Bytes = std::vector<std::uint8_t>;

/** The characters of a text and its 0 byte, as the wire carries them. */
inline Bytes text (const std::string& characters)
{
    Bytes bytes (characters.begin(), characters.end());
    bytes.push_back (0);
    return bytes;
}

inline Bytes u32 (std::uint32_t value)
{
    return {(std::uint8_t) (value >> 24), (std::uint8_t) (value >> 16), (std::uint8_t) (value >> 8),
            (std::uint8_t)value};
}

inline Bytes u16 (std::uint16_t value)
{
    return {(std::uint8_t) (value >> 8), (std::uint8_t)value};
}

/** Joins the fields of a body, written out field by field. */
inline Bytes join (std::initializer_list<Bytes> fields)
{
    Bytes joined;

    for (const auto& field : fields)
        joined.insert (joined.end(), field.begin(), field.end());

    return joined;
}

inline Bytes fieldsOf (const elektron::MidiRpcMessage& message)
{
    const auto& body = message.getBody();
    return Bytes (body.begin() + elektron::MidiRpcMessage::headerSize, body.end());
}

/** A message of a type as the device would send it, typed by the factory; fails the test when
    the factory gives another class.
*/
template <typename Typed> std::shared_ptr<const Typed> receive (const Bytes& fields)
{
    Bytes body{0x00, 0x09, 0x00, 0x04, Typed::typeId};
    body.insert (body.end(), fields.begin(), fields.end());
    auto typed = elektron::makeTypedMessage (std::make_shared<elektron::MidiRpcMessage> (body));
    auto cast = std::dynamic_pointer_cast<const Typed> (typed);
    EXPECT_NE (cast, nullptr) << "type " << (int)Typed::typeId << " was not typed as expected";
    return cast;
}

/** A request's fields are the bytes written out by hand; read back by the factory and written
    again, they give the same bytes, all of them consumed.
*/
template <typename Request> void expectRequestBody (const Request& built, const Bytes& expectedFields)
{
    EXPECT_EQ (built.getType(), Request::typeId);
    EXPECT_EQ (built.getResponseToSeqNr(), 0);
    EXPECT_EQ (fieldsOf (built), expectedFields);

    const auto readBack = receive<Request> (fieldsOf (built));
    ASSERT_NE (readBack, nullptr);
    EXPECT_EQ (readBack->getBytesLeft(), 0);
    EXPECT_FALSE (readBack->isMalformed());

    elektron::MidiRpcMessage rewritten (Request::typeId);
    readBack->write (rewritten);
    EXPECT_EQ (fieldsOf (rewritten), expectedFields);
}
} // namespace midi_rpc_test
