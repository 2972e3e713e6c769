/*
 * Joins the body records to the message classes that carry them. A class inherits a MidiRpcMessage
 * and, when it has fields, a record; a received message is copied into the first, and the record's
 * read then takes the fields from that copy. A response's type id is its request's plus 128, so 83
 * is answered by 211. A file transfer opens with a path, carries the handle from the open reply in
 * its numbered chunks and ends with a close that gives the same handle.
 */
#pragma once

#include "sv_midi_rpc_body_shapes.h"

#include <cstdint>
#include <string>
#include <vector>

/** The messages of the device itself: ping, software version, identifier, screenshot, storage
    space and tempo; and the messages of its data storage, which moves files in numbered chunks
    through the handle an open reply gives.

    Each class has a reading constructor, from the untyped message that makeTypedMessage hands
    it; the requests that the application sends also have a building constructor, which draws a
    new sequence number and writes the fields.
*/
namespace elektron
{
namespace bodies
{
// What a ping brings back. The wire has a count byte between the type and the ids; it has no
// field, since supportedIds.size() gives the same number.
struct DeviceInfo
{
    std::uint8_t deviceType = 0;

    /** The request type ids the device takes, one a byte. A body cut short still gives as many
        ids as its count said, the missing ones 0 (which no request has).
    */
    std::vector<std::uint8_t> supportedIds;
    std::string deviceText;

    void read (MidiRpcMessage& message);
};

struct SoftwareVersion
{
    std::string versionText;
    std::string versionDetail;

    void read (MidiRpcMessage& message);
};

struct DeviceUid
{
    std::uint32_t uid = 0;

    void read (MidiRpcMessage& message);
};

// There is no write, because no constructor here builds this request from values.
struct ScreenshotQuery
{
    std::uint32_t screenshotParameter = 0;

    void read (MidiRpcMessage& message);
};

// The dimensions are read whatever the status is, unlike the storage replies, where the status
// decides what follows.
struct Screenshot
{
    std::uint8_t status = 0;
    std::uint16_t imageWidth = 0;
    std::uint16_t imageHeight = 0;
    // Its size comes from a length on the wire, not from imageWidth and imageHeight.
    std::vector<std::uint8_t> imageData;

    void read (MidiRpcMessage& message);
};

struct StorageSelector
{
    std::uint8_t storageSelector = 0;

    void read (MidiRpcMessage& message);
    void write (MidiRpcMessage& message) const;
};

// Both 64-bit amounts are read even when ok is 0; no error text takes their place.
struct StorageSpace
{
    /** Non-zero when the two amounts are to be used. */
    std::uint8_t ok = 0;
    std::uint64_t amount1 = 0;
    std::uint64_t amount2 = 0;

    void read (MidiRpcMessage& message);
};

/** The tempi in 1/120 beat per minute. The wire carries tempoA before tempoB; they are held the
    other way round so that the selector 0, 1, 2 picks the first, second and third tempo member.
*/
struct TempoReading
{
    // By declaration order, 0 picks tempoB, 1 picks tempoA and 2 picks tempoC. Moving a tempo
    // member would change what the selector means.
    std::uint8_t tempoSelector = 0;
    std::uint32_t tempoB = 0;
    std::uint32_t tempoA = 0;
    std::uint32_t tempoC = 0;
    std::uint32_t tempoD = 0;
    std::uint32_t tempoE = 0;

    void read (MidiRpcMessage& message);
};

// Uses the same unit as TempoReading, so a tempo of 14400 is 120 beats per minute in both.
struct TempoSetting
{
    std::uint8_t tempoSelector = 0;

    /** Beats per minute × 120, truncated toward zero. */
    std::uint32_t tempo = 0;

    void read (MidiRpcMessage& message);
    void write (MidiRpcMessage& message) const;
};

//==============================================================================
struct DataListQuery
{
    std::string path;
    std::uint32_t listArgument1 = 0;
    std::uint32_t listArgument2 = 0;
    bool listFlag = false;

    void read (MidiRpcMessage& message);
    void write (MidiRpcMessage& message) const;
};

/** One entry of a data listing. Its kind says which values follow on the wire (1: the first;
    2: all); those it does not carry are 0 or false.
*/
struct DataListEntry
{
    std::string name;
    bool entryFlag = false;
    // A kind other than 1 or 2 is read as an entry with no values. If such a kind did carry some,
    // the entries after it would be read from the wrong position.
    std::uint8_t entryKind = 0;
    std::uint32_t entryValue1 = 0;
    std::uint32_t entryValue2 = 0;
    std::uint16_t entryValue3 = 0;
    bool entryFlag2 = false;
    bool entryFlag3 = false;

    void read (MidiRpcMessage& message);

    /** Name terminator, flag and kind. */
    static constexpr int minWireSize = 3;
};

// Either errorText or the results are filled, as ok decides. An empty entries list does not by
// itself mean failure: a successful reply may announce a count of 0.
struct DataListing
{
    std::uint8_t ok = 0;
    std::string errorText;
    std::uint32_t listResult1 = 0;
    std::uint32_t listResult2 = 0;
    std::vector<DataListEntry> entries;

    void read (MidiRpcMessage& message);
};

// The defaults are also what an outgoing request sends, since its constructor sets the path alone.
// Parsing a received request overwrites all three.
struct DataReadOpenQuery
{
    std::string path;
    // The chunk size asked for, in bytes. At 2048, a file of 5000 bytes makes three chunks, of
    // 2048, 2048 and 904.
    std::uint32_t openParameter = 2048;
    bool openOption = true;

    void read (MidiRpcMessage& message);
    void write (MidiRpcMessage& message) const;
};

struct DataReadOpenReply
{
    /** The whole-file read goes on only when this is exactly 1. */
    std::uint8_t ok = 0;
    // Goes into the partial and close requests that follow; it stays 0 when the open fails.
    std::uint32_t handle = 0;
    std::uint32_t size = 0;
    bool openFlag = false;
    std::string errorText;

    void read (MidiRpcMessage& message);
};

// The index travels with the handle, so a query names its chunk without relying on the one before
// it.
struct DataChunkQuery
{
    std::uint32_t handle = 0;
    std::uint32_t chunkIndex = 0;

    void read (MidiRpcMessage& message);
    void write (MidiRpcMessage& message) const;
};

// One chunk of a file being read. After a failure only errorText is filled and lastChunk stays
// false, so a loop that waits for lastChunk must also stop when ok is 0.
struct DataReadPartialReply
{
    std::uint8_t ok = 0;
    std::string errorText;
    std::uint32_t handle = 0;
    std::uint32_t partialValue1 = 0;
    std::uint32_t partialValue2 = 0;
    bool lastChunk = false;
    // Kept as received; read does not compare it with data.
    std::uint32_t checksum = 0;
    // The announced length, kept beside the bytes. It need not equal data.size(): from 2147483648
    // up, it turns negative when read hands it to readBytes.
    std::uint32_t length = 0;
    std::vector<std::uint8_t> data;

    void read (MidiRpcMessage& message);
};

struct DataReadCloseReply
{
    std::uint8_t ok = 0;
    std::string errorText;
    std::uint32_t closeValue = 0;
    std::uint32_t size = 0;

    void read (MidiRpcMessage& message);
};

// The counterpart of DataReadOpenReply for writing, with the handle as its sole result.
struct DataWriteOpenReply
{
    std::uint8_t ok = 0;
    std::string errorText;
    std::uint32_t handle = 0;

    void read (MidiRpcMessage& message);
};

/** A numbered chunk with the checksum of its bytes. */
struct DataChunk
{
    std::uint32_t handle = 0;
    std::uint32_t chunkIndex = 0;
    // Set with rpcChecksum when a request is built; after a read it is the value that came with
    // the message.
    std::uint32_t checksum = 0;
    std::vector<std::uint8_t> data;

    void read (MidiRpcMessage& message);
    void write (MidiRpcMessage& message) const;
};

struct DataWritePartialReply
{
    std::uint8_t ok = 0;
    std::string errorText;
    // Sent only with a failure, so false after a success says nothing.
    bool retryFlag = false;
    std::uint32_t partialValue1 = 0;
    std::uint32_t partialValue2 = 0;
    std::uint32_t partialValue3 = 0;

    void read (MidiRpcMessage& message);
};

// Built like DataReadCloseReply: an error text after a zero status, otherwise two 32-bit values.
struct DataWriteCloseReply
{
    std::uint8_t ok = 0;
    std::string errorText;
    std::uint32_t closeValue = 0;
    std::uint32_t closeValue2 = 0;

    void read (MidiRpcMessage& message);
};
} // namespace bodies

//==============================================================================
// Device information

/** The header alone: asks what the device is and which requests it takes. */
class MidiRpcPingRequest : public MidiRpcMessage
{
public:
    // Static and constexpr, so it can be handed to the base constructor before the rest of the
    // object exists.
    static constexpr std::uint8_t typeId = 1;
    MidiRpcPingRequest() : MidiRpcMessage (typeId) {}
    // The copy is all there is to do, as the request has no fields to parse.
    explicit MidiRpcPingRequest (const MidiRpcMessage& received) : MidiRpcMessage (received) {}
};

class MidiRpcPingResponse : public MidiRpcMessage, public bodies::DeviceInfo
{
public:
    using DeviceInfo = bodies::DeviceInfo;
    static constexpr std::uint8_t typeId = 129;
    // read needs a message it may change and received is const, so the fields come from this
    // object's own copy. Both bases are complete when the body runs: the record already has its
    // defaults, and read then replaces them. The other reading constructors with a record work the
    // same way.
    explicit MidiRpcPingResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    // Returns the record part by value, so the result stays valid after the response is gone.
    DeviceInfo getDeviceInfo() const { return *this; }
};

class MidiRpcSoftwareVersionRequest : public MidiRpcMessage
{
public:
    static constexpr std::uint8_t typeId = 2;
    MidiRpcSoftwareVersionRequest() : MidiRpcMessage (typeId) {}
    explicit MidiRpcSoftwareVersionRequest (const MidiRpcMessage& received) : MidiRpcMessage (received) {}
};

// Both strings are read with no status before them, so the body has no way to report a failure.
class MidiRpcSoftwareVersionResponse : public MidiRpcMessage, public bodies::SoftwareVersion
{
public:
    using Data = bodies::SoftwareVersion;
    static constexpr std::uint8_t typeId = 130;
    explicit MidiRpcSoftwareVersionResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

class MidiRpcDeviceUIDRequest : public MidiRpcMessage
{
public:
    static constexpr std::uint8_t typeId = 3;
    MidiRpcDeviceUIDRequest() : MidiRpcMessage (typeId) {}
    explicit MidiRpcDeviceUIDRequest (const MidiRpcMessage& received) : MidiRpcMessage (received) {}
};

class MidiRpcDeviceUIDResponse : public MidiRpcMessage, public bodies::DeviceUid
{
public:
    using Data = bodies::DeviceUid;
    static constexpr std::uint8_t typeId = 131;
    explicit MidiRpcDeviceUIDResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

/** Read only: the application never asks for a screenshot. */
class MidiRpcScreenshotRequest : public MidiRpcMessage, public bodies::ScreenshotQuery
{
public:
    static constexpr std::uint8_t typeId = 4;
    explicit MidiRpcScreenshotRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

/** Read only. The image is empty when its length is missing or has its top bit set. */
class MidiRpcScreenshotResponse : public MidiRpcMessage, public bodies::Screenshot
{
public:
    static constexpr std::uint8_t typeId = 132;
    // There is no getData here; the image and its dimensions are read as public members of this
    // object.
    explicit MidiRpcScreenshotResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcStorageSpaceRequest : public MidiRpcMessage, public bodies::StorageSelector
{
public:
    static constexpr std::uint8_t typeId = 5;

    /** selector: which storage to report on (the connection check asks for 1). */
    explicit MidiRpcStorageSpaceRequest (std::uint8_t selector) : MidiRpcMessage (typeId)
    {
        // Has to come before write, which would otherwise send the default of 0.
        storageSelector = selector;
        write (*this);
    }

    explicit MidiRpcStorageSpaceRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcStorageSpaceResponse : public MidiRpcMessage, public bodies::StorageSpace
{
public:
    using Data = bodies::StorageSpace;
    static constexpr std::uint8_t typeId = 133;
    explicit MidiRpcStorageSpaceResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

//==============================================================================
// Tempo

class MidiRpcTempoReadRequest : public MidiRpcMessage
{
public:
    static constexpr std::uint8_t typeId = 6;
    MidiRpcTempoReadRequest() : MidiRpcMessage (typeId) {}
    explicit MidiRpcTempoReadRequest (const MidiRpcMessage& received) : MidiRpcMessage (received) {}
};

// Carries a selector and five tempi with no status, so a caller cannot learn of a failure from the
// fields.
class MidiRpcTempoReadResponse : public MidiRpcMessage, public bodies::TempoReading
{
public:
    using Data = bodies::TempoReading;
    static constexpr std::uint8_t typeId = 134;
    explicit MidiRpcTempoReadResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

class MidiRpcTempoWriteRequest : public MidiRpcMessage, public bodies::TempoSetting
{
public:
    static constexpr std::uint8_t typeId = 7;

    /** bpm is multiplied by 120 in single precision and truncated toward zero: 99.999 sends
        11999. The selector is passed through.
    */
    MidiRpcTempoWriteRequest (std::uint8_t selector, float bpm);
    // Takes the tempo in wire units without converting it: 14400 stays 14400, and dividing by 120
    // gives the beats per minute.
    explicit MidiRpcTempoWriteRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

// A flag without an error text, so a refusal comes with no reason.
class MidiRpcTempoWriteResponse : public MidiRpcMessage, public bodies::FlagReply
{
public:
    using Data = bodies::FlagReply;
    static constexpr std::uint8_t typeId = 135;
    explicit MidiRpcTempoWriteResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

//==============================================================================
// Data storage. Every reply is a status, then its results, or the device's error text when the
// status is zero.

class MidiRpcDataListRequest : public MidiRpcMessage, public bodies::DataListQuery
{
public:
    // Storage requests use 83 to 94 without a gap, and their responses 211 to 222 in the same
    // order.
    static constexpr std::uint8_t typeId = 83;

    /** The short form passes 0 for both arguments. The flag is always sent false. */
    explicit MidiRpcDataListRequest (const std::string& path, std::uint32_t argument1 = 0,
                                     std::uint32_t argument2 = 0);
    explicit MidiRpcDataListRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcDataListResponse : public MidiRpcMessage, public bodies::DataListing
{
public:
    using Data = bodies::DataListing;
    using Entry = bodies::DataListEntry;
    static constexpr std::uint8_t typeId = 211;
    explicit MidiRpcDataListResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    // Copies the entries along with their names. For a single look, the inherited entries member
    // avoids that.
    Data getData() const { return *this; }
};

// The first step of a read. The reply's handle is needed before any chunk can be asked for.
class MidiRpcDataReadOpenRequest : public MidiRpcMessage, public bodies::DataReadOpenQuery
{
public:
    static constexpr std::uint8_t typeId = 84;

    /** Asks for chunks of 2048 bytes, with the option set. */
    explicit MidiRpcDataReadOpenRequest (const std::string& path);
    explicit MidiRpcDataReadOpenRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcDataReadOpenResponse : public MidiRpcMessage, public bodies::DataReadOpenReply
{
public:
    using Data = bodies::DataReadOpenReply;
    static constexpr std::uint8_t typeId = 212;
    explicit MidiRpcDataReadOpenResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

// The handle is the one from the open reply, not the path, which is sent only once.
class MidiRpcDataReadPartialRequest : public MidiRpcMessage, public bodies::DataChunkQuery
{
public:
    static constexpr std::uint8_t typeId = 85;
    MidiRpcDataReadPartialRequest (std::uint32_t handle, std::uint32_t chunkIndex);
    explicit MidiRpcDataReadPartialRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcDataReadPartialResponse : public MidiRpcMessage, public bodies::DataReadPartialReply
{
public:
    using Data = bodies::DataReadPartialReply;
    static constexpr std::uint8_t typeId = 213;
    explicit MidiRpcDataReadPartialResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    // The chunk's bytes are copied too, so the result can be kept when the next response arrives.
    Data getData() const { return *this; }
};

// Sends the handle alone, whereas closing a write also sends a size.
class MidiRpcDataReadCloseRequest : public MidiRpcMessage, public bodies::Handle
{
public:
    static constexpr std::uint8_t typeId = 86;
    explicit MidiRpcDataReadCloseRequest (std::uint32_t handle);
    explicit MidiRpcDataReadCloseRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcDataReadCloseResponse : public MidiRpcMessage, public bodies::DataReadCloseReply
{
public:
    using Data = bodies::DataReadCloseReply;
    static constexpr std::uint8_t typeId = 214;
    explicit MidiRpcDataReadCloseResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

// Since the size is part of the open request, it has to be known before the first chunk is sent.
class MidiRpcDataWriteOpenRequest : public MidiRpcMessage, public bodies::SizeAndPath
{
public:
    static constexpr std::uint8_t typeId = 87;

    /** The size goes on the wire before the path. */
    MidiRpcDataWriteOpenRequest (const std::string& path, std::uint32_t size);
    explicit MidiRpcDataWriteOpenRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

// Supplies the handle that the chunks and the close of a write must carry.
class MidiRpcDataWriteOpenResponse : public MidiRpcMessage, public bodies::DataWriteOpenReply
{
public:
    using Data = bodies::DataWriteOpenReply;
    static constexpr std::uint8_t typeId = 215;
    explicit MidiRpcDataWriteOpenResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

// Holds its own copy of the bytes, so the caller may reuse the buffer as soon as the request is
// built.
class MidiRpcDataWritePartialRequest : public MidiRpcMessage, public bodies::DataChunk
{
public:
    static constexpr std::uint8_t typeId = 88;

    /** Copies numBytes bytes and sends them with their checksum. */
    MidiRpcDataWritePartialRequest (std::uint32_t handle, std::uint32_t chunkIndex, const std::uint8_t* bytes,
                                    int numBytes);
    // Keeps the checksum found in the message, where the building constructor computes one.
    explicit MidiRpcDataWritePartialRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcDataWritePartialResponse : public MidiRpcMessage, public bodies::DataWritePartialReply
{
public:
    using Data = bodies::DataWritePartialReply;
    static constexpr std::uint8_t typeId = 216;
    explicit MidiRpcDataWritePartialResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

// The second time a write gives a size: here it follows the handle, while in the open request it
// precedes the path.
class MidiRpcDataWriteCloseRequest : public MidiRpcMessage, public bodies::HandleAndSize
{
public:
    static constexpr std::uint8_t typeId = 89;
    MidiRpcDataWriteCloseRequest (std::uint32_t handle, std::uint32_t size);
    explicit MidiRpcDataWriteCloseRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcDataWriteCloseResponse : public MidiRpcMessage, public bodies::DataWriteCloseReply
{
public:
    using Data = bodies::DataWriteCloseReply;
    static constexpr std::uint8_t typeId = 217;
    explicit MidiRpcDataWriteCloseResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

//==============================================================================
// Data storage path operations: paths in, a status (and an error text) out.

class MidiRpcDataMoveRequest : public MidiRpcMessage, public bodies::TwoPaths
{
public:
    static constexpr std::uint8_t typeId = 90;
    // The source comes first. Both arguments are strings, so swapping them still compiles and
    // reverses the move.
    MidiRpcDataMoveRequest (const std::string& sourcePath, const std::string& destinationPath);
    explicit MidiRpcDataMoveRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

// Move, copy, clear, swap and rename all answer with this same record, so the type id is what
// tells their replies apart.
class MidiRpcDataMoveResponse : public MidiRpcMessage, public bodies::StatusOrError
{
public:
    using Data = bodies::StatusOrError;
    static constexpr std::uint8_t typeId = 218;
    explicit MidiRpcDataMoveResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

// The body has the same layout as a move's; the type id, 91 instead of 90, makes it a copy.
class MidiRpcDataCopyRequest : public MidiRpcMessage, public bodies::TwoPaths
{
public:
    static constexpr std::uint8_t typeId = 91;
    MidiRpcDataCopyRequest (const std::string& sourcePath, const std::string& destinationPath);
    explicit MidiRpcDataCopyRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcDataCopyResponse : public MidiRpcMessage, public bodies::StatusOrError
{
public:
    using Data = bodies::StatusOrError;
    static constexpr std::uint8_t typeId = 219;
    explicit MidiRpcDataCopyResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

// The one path operation that takes a single path.
class MidiRpcDataClearRequest : public MidiRpcMessage, public bodies::Path
{
public:
    static constexpr std::uint8_t typeId = 92;
    explicit MidiRpcDataClearRequest (const std::string& path);
    explicit MidiRpcDataClearRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcDataClearResponse : public MidiRpcMessage, public bodies::StatusOrError
{
public:
    using Data = bodies::StatusOrError;
    static constexpr std::uint8_t typeId = 220;
    explicit MidiRpcDataClearResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

/** Exchanges the two locations. */
class MidiRpcDataSwapRequest : public MidiRpcMessage, public bodies::TwoPaths
{
public:
    // The fields keep the names source and destination from the shared record, though an exchange
    // has no direction.
    static constexpr std::uint8_t typeId = 93;
    MidiRpcDataSwapRequest (const std::string& sourcePath, const std::string& destinationPath);
    explicit MidiRpcDataSwapRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcDataSwapResponse : public MidiRpcMessage, public bodies::StatusOrError
{
public:
    using Data = bodies::StatusOrError;
    static constexpr std::uint8_t typeId = 221;
    explicit MidiRpcDataSwapResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

/** From the current path to the new one. */
class MidiRpcDataRenameRequest : public MidiRpcMessage, public bodies::TwoPaths
{
public:
    static constexpr std::uint8_t typeId = 94;
    MidiRpcDataRenameRequest (const std::string& sourcePath, const std::string& destinationPath);
    explicit MidiRpcDataRenameRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

// A failure may come with an empty errorText, so test ok and not the text.
class MidiRpcDataRenameResponse : public MidiRpcMessage, public bodies::StatusOrError
{
public:
    using Data = bodies::StatusOrError;
    static constexpr std::uint8_t typeId = 222;
    explicit MidiRpcDataRenameResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};
} // namespace elektron
