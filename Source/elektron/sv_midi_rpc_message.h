#pragma once

#include "sv_sysex_frame.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace elektron
{
using Elektron::rpcChecksum;

/** The one counter that numbers every request of the process, of every device. Requests skip 0,
    so after 65535 the next request is numbered 1.
*/
extern std::atomic<std::uint16_t> sequenceCounter;

//==============================================================================
/** One request or response of the samplers' protocol: a byte body that starts with a 5-byte
    big-endian header (sequence number, the sequence number a response answers, type id) and goes
    on with the fields of its type.

    The typed classes add their fields through the writers, or read them through the readers from
    a received body. A reader that lacks bytes answers 0 and leaves the cursor where it is, so a
    short reply gives a complete record with zero fields at its end. Counts and lengths that reach
    beyond anything a frame can carry mark the message malformed instead (isMalformed()); nothing
    is then allocated for them.

    Messages are handed about as shared pointers. The body and the cursor are not locked: a message
    is built on one thread and read on another only after it has been handed over under a lock.
*/
class MidiRpcMessage
{
public:
    /** Starts a new request of a type: draws the next non-zero sequence number and writes the
        header with a response-to number of 0.
    */
    explicit MidiRpcMessage (std::uint8_t type);

    /** Takes a received body of at least 5 bytes (fewer give no message: parseFrame checks) and
        reads its header; the cursor stands just behind it.
    */
    explicit MidiRpcMessage (std::vector<std::uint8_t> receivedBody);

    /** Copies header, body, cursor and malformed mark; the copy's writer writes into its own body. */
    MidiRpcMessage (const MidiRpcMessage& other);
    MidiRpcMessage& operator= (const MidiRpcMessage&) = delete;

    virtual ~MidiRpcMessage() = default;

    //==============================================================================
    virtual std::uint16_t getSeqNr() const { return sequenceNumber.load(); }
    virtual std::uint16_t getResponseToSeqNr() const { return responseToSequenceNumber; }
    std::uint8_t getType() const { return messageType; }

    /** The whole message as sent or received, header included. */
    const std::vector<std::uint8_t>& getBody() const { return bodyBytes; }
    int getPayloadSize() const { return (int)bodyBytes.size() - headerSize; }
    int getBytesLeft() const { return (int)bodyBytes.size() - readCursor; }
    int getReadPosition() const { return readCursor; }

    /** True when the received body declared a count or length that no frame can carry, or lacks
        a field without which its record would say the opposite of nothing (a missing status that
        would read as success). Its record is then not to be trusted.
    */
    bool isMalformed() const { return malformed; }

    /** Writes the whole body to a stream and flushes it; true only when both succeed. */
    bool writeTo (Elektron::AbstractOutputStream& stream) const;

    //==============================================================================
    void writeU8 (std::uint8_t value);
    void writeU16 (std::uint16_t value);
    void writeU32 (std::uint32_t value);
    void writeBool (bool value) { writeU8 (value ? 1 : 0); }

    /** Writes the characters up to the end or the first NUL, then a 0 byte. */
    bool writeString (const std::string& text);

    void writeBytes (const std::vector<std::uint8_t>& bytes);

    //==============================================================================
    std::uint8_t readU8();
    std::uint16_t readU16();
    std::uint32_t readU32();
    std::uint64_t readU64();
    bool readBool() { return readU8() != 0; }

    /** Reads up to and including a 0 byte, keeping at most 255 characters: a 256th is consumed
        and dropped and ends the text, leaving the rest for the next reader. The end of the body
        also ends the text.
    */
    std::string readString();

    /** Reads a block of a length read before (a 32-bit length taken as signed). 0 or less gives an
        empty block; bytes that the body lacks at its end are 0. A length beyond what a frame can
        carry gives an empty block and marks the message malformed.
    */
    void readBytes (std::vector<std::uint8_t>& target, std::int64_t count);

    /** Checks a list count read from the body against the least number of bytes each entry takes.
        When the entries could not fit into any frame it marks the message malformed and answers
        0, so that nothing is allocated for them; otherwise it answers the count unchanged (a
        short body still gives zero-filled entries).
    */
    std::uint32_t checkCount (std::uint32_t count, int minBytesPerEntry);

    /** Reads entries of a list that runs to the end of the body: readEntry is called while bytes
        are left, and the list ends at an entry that would take no byte (a tail too short for its
        first field), which is then not delivered.
    */
    template <typename Entry, typename ReadEntry>
    void readListToEnd (std::vector<Entry>& entries, ReadEntry&& readEntry)
    {
        while (getBytesLeft() > 0)
        {
            const auto before = readCursor;
            Entry entry;
            readEntry (entry);

            if (readCursor == before)
                break;

            entries.push_back (std::move (entry));
        }
    }

    void markMalformed() { malformed = true; }

    static constexpr int headerSize = 5;

private:
    /** The most bytes a received body can still hold from a position on. */
    static std::int64_t maxReceivedBodySizeFrom (int position);

    std::atomic<std::uint16_t> sequenceNumber{0};
    std::uint16_t responseToSequenceNumber = 0;
    std::uint8_t messageType = 0;
    std::vector<std::uint8_t> bodyBytes;
    Elektron::VectorOutputStream bodyWriter{&bodyBytes};
    int readCursor = 0;
    bool malformed = false;
};

//==============================================================================
/** The untyped message that a received frame carries, or none when it is not one of our frames
    or carries fewer than the 5 header bytes. makeTypedMessage turns it into its typed class.
*/
std::shared_ptr<MidiRpcMessage> parseFrame (const std::uint8_t* message, int size);

/** The frame that carries a message's body. */
std::vector<std::uint8_t> makeFrame (const MidiRpcMessage& message);
} // namespace elektron
