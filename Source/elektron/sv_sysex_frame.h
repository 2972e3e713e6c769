#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

/** The byte level of the samplers' remote-call protocol: the streams every message is written
    through, the SysEx frame around one message, the 7-bit packing that makes any byte fit into
    SysEx data bytes, and the block checksum carried by file chunks and OS image blocks.
*/
namespace Elektron
{
/** An empty base that forbids copying and assignment. */
class noncopyable
{
public:
    noncopyable() = default;
    virtual ~noncopyable() = default;
    noncopyable (const noncopyable&) = delete;
    noncopyable& operator= (const noncopyable&) = delete;
};

//==============================================================================
/** A byte sink. Every stream here answers true; only the default writeBytes can answer false,
    when one of its writeByte calls fails.
*/
class AbstractOutputStream
{
public:
    virtual ~AbstractOutputStream() = default;

    /** Writes one byte. */
    virtual bool writeByte (std::uint8_t byte) = 0;

    /** Hands on whatever the stream still holds. */
    virtual bool flush() = 0;

    /** Writes a block; by default one byte at a time, stopping at the first byte that fails.
        A length of 0 or less writes nothing and answers true.
    */
    virtual bool writeBytes (const std::uint8_t* bytes, int length);

    /** Hooks that nothing in the protocol calls; every stream keeps these defaults. */
    virtual void beginMessage() {}
    virtual void endMessage() {}
    virtual bool isBuffering() const { return false; }
    virtual bool isOpen() const { return true; }
};

//==============================================================================
/** Appends to a byte vector that it does not own. */
class VectorOutputStream : public AbstractOutputStream, public noncopyable
{
public:
    /** The vector must outlive the stream. */
    explicit VectorOutputStream (std::vector<std::uint8_t>* targetVector) : target (targetVector) {}

    bool writeByte (std::uint8_t byte) override;
    bool writeBytes (const std::uint8_t* bytes, int length) override;
    bool flush() override { return true; }

private:
    std::vector<std::uint8_t>* target;
};

//==============================================================================
/** Packs what is written through it into 7-bit groups on a target stream that it does not own.

    It packs in chunks of 896 bytes (128 groups of 7), which gives exactly the bytes that packing
    the whole sequence at once would give. The last partial chunk is packed only by flush():
    destroying the stream unflushed drops it, so whoever writes through it flushes it before it
    goes. flush() does not flush the target.
*/
class SevenBitEncoderAdapterStream : public AbstractOutputStream, public noncopyable
{
public:
    static constexpr int chunkSize = 896;

    /** The target must outlive the stream. */
    explicit SevenBitEncoderAdapterStream (AbstractOutputStream* target);

    bool writeByte (std::uint8_t byte) override;
    bool writeBytes (const std::uint8_t* bytes, int length) override;
    bool flush() override;

    /** The bytes written but not packed yet. */
    int getNumBufferedBytes() const { return (int)buffer.size(); }

private:
    void packBuffer();

    AbstractOutputStream* target;
    std::vector<std::uint8_t> buffer;
};

//==============================================================================
/** Writes the packed form of numBytes source bytes to the target, one writeByte at a time, and
    returns the number of bytes written: 8 for each full group of 7, and m + 1 for a last group of
    m bytes.
*/
int packSevenBit (const std::uint8_t* source, AbstractOutputStream& target, unsigned numBytes);

/** Writes the unpacked form of numPackedBytes packed bytes to the target and returns the number
    of packed bytes consumed. A group may end early; a prefix byte with nothing behind it gives
    nothing. Data bytes are not masked.
*/
int unpackSevenBit (const std::uint8_t* packed, AbstractOutputStream& target, int numPackedBytes);

/** The 32-bit block checksum: the reflected CRC-32 table (polynomial EDB88320), with the register
    starting at 0 rather than FFFFFFFF, and inverted at the end. An empty block gives FFFFFFFF.
*/
std::uint32_t rpcChecksum (const std::uint8_t* bytes, std::size_t length);

//==============================================================================
/** The six bytes that open every frame: SysEx start, the maker's three-byte identifier and two
    fixed bytes.
*/
constexpr std::uint8_t frameHeader[] = {0xf0, 0x00, 0x20, 0x3c, 0x10, 0x00};
constexpr int frameHeaderSize = 6;

/** The largest SysEx message taken from a device, F0 and F7 included; the largest real reply is
    about 38 KB. Whoever receives frames drops larger ones.
*/
constexpr int maxReceivedSysExSize = 64 * 1024;

/** The number of bytes that numPackedBytes packed bytes unpack to. */
constexpr int getUnpackedSize (int numPackedBytes)
{
    return numPackedBytes <= 0
               ? 0
               : 7 * (numPackedBytes / 8) + (numPackedBytes % 8 > 1 ? numPackedBytes % 8 - 1 : 0);
}

/** The largest message body that a received frame can carry. Counts and lengths in a reply that
    reach beyond it cannot be true.
*/
constexpr int maxReceivedBodySize = getUnpackedSize (maxReceivedSysExSize - frameHeaderSize - 1);

/** Writes one frame: the six opening bytes, the body packed, then F7. It flushes the packing
    but not the target.
*/
bool writeFrame (const std::uint8_t* body, int bodySize, AbstractOutputStream& target);

/** Appends empty SysEx messages (F0 F7) to what is about to be sent until it holds 20 bytes or
    more; nothing is added to an empty buffer. The link's output stream sends every buffer this
    way, so a ping frame of 13 bytes goes out as one MIDI message of 21.
*/
void padForSending (std::vector<std::uint8_t>& bytes);

/** True when a received MIDI message is one of our frames: F0 followed by the five fixed bytes.
    The last byte is not examined.
*/
bool isFrame (const std::uint8_t* message, int size);

/** The unpacked body of a frame (everything from offset 6 up to its last byte); empty when it
    carries fewer than the 5 header bytes of a message. The caller has checked isFrame.
*/
std::vector<std::uint8_t> unpackFramePayload (const std::uint8_t* message, int size);
} // namespace Elektron
