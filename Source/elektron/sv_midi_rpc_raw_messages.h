#pragma once

#include "sv_midi_rpc_sample_messages.h"

#include <cstdint>
#include <string>
#include <vector>

/** The messages of the sampler's raw drive (its general file area, whose bodies are those of the
    sample drive), the second-version file reads and writes that both drives share, and the
    operating-system upgrade.
*/
namespace elektron
{
namespace bodies
{
/** Members in the order ok, handle, readValue, errorText, then the results of a successful read. */
struct ReadFileReply
{
    std::uint8_t ok = 0;

    /** Echoed; a whole-file read stops when it differs from the one sent. */
    std::uint32_t handle = 0;
    std::uint32_t readValue = 0;
    std::string errorText;
    std::uint32_t length = 0;
    std::uint32_t offset = 0;
    std::uint32_t checksum = 0;
    std::vector<std::uint8_t> data;

    void read (MidiRpcMessage& message);
    void write (MidiRpcMessage& message) const;
};

struct WriteFileQuery
{
    std::uint32_t handle = 0;
    std::uint32_t length = 0;
    std::uint32_t offset = 0;
    std::uint32_t checksum = 0;
    std::vector<std::uint8_t> data;

    void read (MidiRpcMessage& message);
    void write (MidiRpcMessage& message) const;
};

struct WriteFileReply
{
    std::uint8_t ok = 0;
    std::uint32_t writeValue = 0;
    std::string errorText;

    /** True when the same chunk is to be sent again; false when the write has failed. */
    bool retryFlag = false;
    std::uint32_t errorValue = 0;

    void read (MidiRpcMessage& message);
};

//==============================================================================
struct OsUpgradeStart
{
    std::uint32_t size = 0;
    std::string transport;

    /** When set, the image transfer ends after the last block without the end request. */
    bool upgradeFlag = false;

    void read (MidiRpcMessage& message);
    void write (MidiRpcMessage& message) const;
};

/** status 0: ready (start) or done (end); anything else: refused, with the reason in statusText.
    A reply without its status byte is malformed.
*/
struct OsUpgradeStatus
{
    std::uint8_t status = 0;
    std::string statusText;

    void read (MidiRpcMessage& message);
};

/** The checksum goes first, then the length and the offset. */
struct OsUpgradeBlock
{
    std::uint32_t checksum = 0;
    std::uint32_t length = 0;
    std::uint32_t offset = 0;
    std::vector<std::uint8_t> data;

    void read (MidiRpcMessage& message);
    void write (MidiRpcMessage& message) const;
};

/** status 2: the block's checksum did not match (it is sent again); 3: the device gives up;
    anything else: accepted. A reply too short to hold its status is malformed.
*/
struct OsUpgradeProgress
{
    /** The image bytes accepted so far: where the next block starts. */
    std::uint32_t nextOffset = 0;
    std::uint8_t status = 0;
    std::string statusText;

    void read (MidiRpcMessage& message);
};

struct OsUpgradeEnd
{
    std::uint8_t finish = 0;

    void read (MidiRpcMessage& message);
    void write (MidiRpcMessage& message) const;
};
} // namespace bodies

//==============================================================================
// Raw drive: the bodies of the sample drive's messages under their own types

class MidiRpcFsRawReadDirRequest : public MidiRpcMessage, public bodies::Path
{
public:
    static constexpr std::uint8_t typeId = 20;
    explicit MidiRpcFsRawReadDirRequest (const std::string& pathOnDevice) : MidiRpcMessage (typeId)
    {
        path = pathOnDevice;
        write (*this);
    }
    explicit MidiRpcFsRawReadDirRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsRawReadDirResponse : public MidiRpcMessage, public bodies::DirectoryListing
{
public:
    using Entry = bodies::DirectoryEntry;
    static constexpr std::uint8_t typeId = 148;
    explicit MidiRpcFsRawReadDirResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsRawCreateDirRequest : public MidiRpcMessage, public bodies::Path
{
public:
    static constexpr std::uint8_t typeId = 21;
    explicit MidiRpcFsRawCreateDirRequest (const std::string& pathOnDevice) : MidiRpcMessage (typeId)
    {
        path = pathOnDevice;
        write (*this);
    }
    explicit MidiRpcFsRawCreateDirRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsRawCreateDirResponse : public MidiRpcMessage, public bodies::FlagReply
{
public:
    using Data = bodies::FlagReply;
    static constexpr std::uint8_t typeId = 149;
    explicit MidiRpcFsRawCreateDirResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

class MidiRpcFsRawDeleteDirRequest : public MidiRpcMessage, public bodies::Path
{
public:
    static constexpr std::uint8_t typeId = 22;
    explicit MidiRpcFsRawDeleteDirRequest (const std::string& pathOnDevice) : MidiRpcMessage (typeId)
    {
        path = pathOnDevice;
        write (*this);
    }
    explicit MidiRpcFsRawDeleteDirRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsRawDeleteDirResponse : public MidiRpcMessage, public bodies::FlagReply
{
public:
    using Data = bodies::FlagReply;
    static constexpr std::uint8_t typeId = 150;
    explicit MidiRpcFsRawDeleteDirResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

class MidiRpcFsRawDeleteFileRequest : public MidiRpcMessage, public bodies::Path
{
public:
    static constexpr std::uint8_t typeId = 36;
    explicit MidiRpcFsRawDeleteFileRequest (const std::string& pathOnDevice) : MidiRpcMessage (typeId)
    {
        path = pathOnDevice;
        write (*this);
    }
    explicit MidiRpcFsRawDeleteFileRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsRawDeleteFileResponse : public MidiRpcMessage, public bodies::FlagReply
{
public:
    using Data = bodies::FlagReply;
    static constexpr std::uint8_t typeId = 164;
    explicit MidiRpcFsRawDeleteFileResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

class MidiRpcFsRawRenameFileRequest : public MidiRpcMessage, public bodies::TwoPaths
{
public:
    static constexpr std::uint8_t typeId = 37;
    MidiRpcFsRawRenameFileRequest (const std::string& source, const std::string& destination)
        : MidiRpcMessage (typeId)
    {
        sourcePath = source;
        destinationPath = destination;
        write (*this);
    }
    explicit MidiRpcFsRawRenameFileRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsRawRenameFileResponse : public MidiRpcMessage, public bodies::FlagReply
{
public:
    using Data = bodies::FlagReply;
    static constexpr std::uint8_t typeId = 165;
    explicit MidiRpcFsRawRenameFileResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

/** Read only: on the raw drive the application asks with the second version. */
class MidiRpcFsRawGetFileInfoFromPathV1Request : public MidiRpcMessage, public bodies::Path
{
public:
    static constexpr std::uint8_t typeId = 38;
    explicit MidiRpcFsRawGetFileInfoFromPathV1Request (const MidiRpcMessage& received)
        : MidiRpcMessage (received)
    {
        read (*this);
    }
};

/** Read only. */
class MidiRpcFsRawGetFileInfoFromPathV1Response : public MidiRpcMessage, public bodies::FileInfo
{
public:
    static constexpr std::uint8_t typeId = 166;
    explicit MidiRpcFsRawGetFileInfoFromPathV1Response (const MidiRpcMessage& received)
        : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsRawGetFileInfoFromHashAndSizeRequest : public MidiRpcMessage, public bodies::HashAndSize
{
public:
    static constexpr std::uint8_t typeId = 39;
    MidiRpcFsRawGetFileInfoFromHashAndSizeRequest (std::uint32_t contentHash, std::uint32_t fileSize)
        : MidiRpcMessage (typeId)
    {
        hash = contentHash;
        size = fileSize;
        write (*this);
    }
    explicit MidiRpcFsRawGetFileInfoFromHashAndSizeRequest (const MidiRpcMessage& received)
        : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsRawGetFileInfoFromHashAndSizeResponse : public MidiRpcMessage, public bodies::FileFound
{
public:
    using Data = bodies::FileFound;
    static constexpr std::uint8_t typeId = 167;
    explicit MidiRpcFsRawGetFileInfoFromHashAndSizeResponse (const MidiRpcMessage& received)
        : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

class MidiRpcFsRawOpenFileForReadRequest : public MidiRpcMessage, public bodies::Path
{
public:
    static constexpr std::uint8_t typeId = 51;
    explicit MidiRpcFsRawOpenFileForReadRequest (const std::string& pathOnDevice) : MidiRpcMessage (typeId)
    {
        path = pathOnDevice;
        write (*this);
    }
    explicit MidiRpcFsRawOpenFileForReadRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsRawOpenFileForReadResponse : public MidiRpcMessage, public bodies::OpenForReadReply
{
public:
    using Data = bodies::OpenForReadReply;
    static constexpr std::uint8_t typeId = 179;
    explicit MidiRpcFsRawOpenFileForReadResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

class MidiRpcFsRawCloseFileReaderRequest : public MidiRpcMessage, public bodies::Handle
{
public:
    static constexpr std::uint8_t typeId = 52;
    explicit MidiRpcFsRawCloseFileReaderRequest (std::uint32_t fileHandle) : MidiRpcMessage (typeId)
    {
        handle = fileHandle;
        write (*this);
    }
    explicit MidiRpcFsRawCloseFileReaderRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsRawCloseFileReaderResponse : public MidiRpcMessage, public bodies::CloseReaderReply
{
public:
    using Data = bodies::CloseReaderReply;
    static constexpr std::uint8_t typeId = 180;
    explicit MidiRpcFsRawCloseFileReaderResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

/** Read only. */
class MidiRpcFsRawReadFileV1Request : public MidiRpcMessage, public bodies::ReadFileQuery
{
public:
    static constexpr std::uint8_t typeId = 53;
    explicit MidiRpcFsRawReadFileV1Request (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

/** Read only. */
class MidiRpcFsRawReadFileV1Response : public MidiRpcMessage, public bodies::ReadFileV1Reply
{
public:
    static constexpr std::uint8_t typeId = 181;
    explicit MidiRpcFsRawReadFileV1Response (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsRawGetFileInfoFromPathV2Request : public MidiRpcMessage, public bodies::Path
{
public:
    static constexpr std::uint8_t typeId = 56;
    explicit MidiRpcFsRawGetFileInfoFromPathV2Request (const std::string& pathOnDevice)
        : MidiRpcMessage (typeId)
    {
        path = pathOnDevice;
        write (*this);
    }
    explicit MidiRpcFsRawGetFileInfoFromPathV2Request (const MidiRpcMessage& received)
        : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsRawGetFileInfoFromPathV2Response : public MidiRpcMessage, public bodies::FileInfo
{
public:
    using Data = bodies::FileInfo;
    static constexpr std::uint8_t typeId = 184;
    explicit MidiRpcFsRawGetFileInfoFromPathV2Response (const MidiRpcMessage& received)
        : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

class MidiRpcFsRawOpenFileForWriteRequest : public MidiRpcMessage, public bodies::SizeAndPath
{
public:
    static constexpr std::uint8_t typeId = 67;

    /** The size goes on the wire before the path. */
    MidiRpcFsRawOpenFileForWriteRequest (const std::string& filePath, std::uint32_t fileSize)
        : MidiRpcMessage (typeId)
    {
        size = fileSize;
        path = filePath;
        write (*this);
    }

    explicit MidiRpcFsRawOpenFileForWriteRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsRawOpenFileForWriteResponse : public MidiRpcMessage, public bodies::OpenForWriteReply
{
public:
    using Data = bodies::OpenForWriteReply;
    static constexpr std::uint8_t typeId = 195;
    explicit MidiRpcFsRawOpenFileForWriteResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

class MidiRpcFsRawCloseFileWriterRequest : public MidiRpcMessage, public bodies::HandleAndSize
{
public:
    static constexpr std::uint8_t typeId = 68;
    MidiRpcFsRawCloseFileWriterRequest (std::uint32_t fileHandle, std::uint32_t totalSize)
        : MidiRpcMessage (typeId)
    {
        handle = fileHandle;
        size = totalSize;
        write (*this);
    }
    explicit MidiRpcFsRawCloseFileWriterRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsRawCloseFileWriterResponse : public MidiRpcMessage, public bodies::CloseWriterReply
{
public:
    using Data = bodies::CloseWriterReply;
    static constexpr std::uint8_t typeId = 196;
    explicit MidiRpcFsRawCloseFileWriterResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

/** Read only. */
class MidiRpcFsRawWriteFileV1Request : public MidiRpcMessage, public bodies::WriteFileV1Query
{
public:
    static constexpr std::uint8_t typeId = 69;
    explicit MidiRpcFsRawWriteFileV1Request (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

/** Read only. */
class MidiRpcFsRawWriteFileV1Response : public MidiRpcMessage, public bodies::WriteFileV1Reply
{
public:
    static constexpr std::uint8_t typeId = 197;
    explicit MidiRpcFsRawWriteFileV1Response (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

//==============================================================================
// Reading and writing files, second version: the sample and raw drives share these bodies,
// and their classes differ only in their type.

/** Which bytes of an open file to read. Built or read only as one of its two derived classes. */
class MidiRpcReadFileRequest : public MidiRpcMessage, public bodies::ReadFileQuery
{
public:
    /** The length goes on the wire before the offset. */
    MidiRpcReadFileRequest (std::uint8_t type, std::uint32_t fileHandle, std::uint32_t numBytes,
                            std::uint32_t fileOffset);
    explicit MidiRpcReadFileRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

/** The bytes read, with their checksum, or the device's error text when ok is zero. */
class MidiRpcReadFileResponse : public MidiRpcMessage, public bodies::ReadFileReply
{
public:
    using Data = bodies::ReadFileReply;

    /** Builds a reply of a type (182 or 183) from a record. The checksum it holds and writes is
        always that of the record's data, whatever the record carried.
    */
    MidiRpcReadFileResponse (std::uint8_t type, const Data& record);
    explicit MidiRpcReadFileResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

/** A block to write into an open file, with its checksum. Built or read only as one of its two
    derived classes.
*/
class MidiRpcWriteFileRequest : public MidiRpcMessage, public bodies::WriteFileQuery
{
public:
    /** Copies numBytes bytes and computes their checksum. */
    MidiRpcWriteFileRequest (std::uint8_t type, std::uint32_t fileHandle, std::uint32_t fileOffset,
                             const std::uint8_t* bytes, int numBytes);
    explicit MidiRpcWriteFileRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcWriteFileResponse : public MidiRpcMessage, public bodies::WriteFileReply
{
public:
    using Data = bodies::WriteFileReply;
    explicit MidiRpcWriteFileResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

class MidiRpcFsSampleReadFileV2Request : public MidiRpcReadFileRequest
{
public:
    static constexpr std::uint8_t typeId = 54;
    MidiRpcFsSampleReadFileV2Request (std::uint32_t fileHandle, std::uint32_t numBytes,
                                      std::uint32_t fileOffset)
        : MidiRpcReadFileRequest (typeId, fileHandle, numBytes, fileOffset)
    {
    }
    explicit MidiRpcFsSampleReadFileV2Request (const MidiRpcMessage& received)
        : MidiRpcReadFileRequest (received)
    {
    }
};

class MidiRpcFsSampleReadFileV2Response : public MidiRpcReadFileResponse
{
public:
    static constexpr std::uint8_t typeId = 182;
    explicit MidiRpcFsSampleReadFileV2Response (const Data& record) : MidiRpcReadFileResponse (typeId, record)
    {
    }
    explicit MidiRpcFsSampleReadFileV2Response (const MidiRpcMessage& received)
        : MidiRpcReadFileResponse (received)
    {
    }
};

class MidiRpcFsRawReadFileV2Request : public MidiRpcReadFileRequest
{
public:
    static constexpr std::uint8_t typeId = 55;
    MidiRpcFsRawReadFileV2Request (std::uint32_t fileHandle, std::uint32_t numBytes, std::uint32_t fileOffset)
        : MidiRpcReadFileRequest (typeId, fileHandle, numBytes, fileOffset)
    {
    }
    explicit MidiRpcFsRawReadFileV2Request (const MidiRpcMessage& received)
        : MidiRpcReadFileRequest (received)
    {
    }
};

class MidiRpcFsRawReadFileV2Response : public MidiRpcReadFileResponse
{
public:
    static constexpr std::uint8_t typeId = 183;
    explicit MidiRpcFsRawReadFileV2Response (const Data& record) : MidiRpcReadFileResponse (typeId, record) {}
    explicit MidiRpcFsRawReadFileV2Response (const MidiRpcMessage& received)
        : MidiRpcReadFileResponse (received)
    {
    }
};

class MidiRpcFsSampleWriteFileV2Request : public MidiRpcWriteFileRequest
{
public:
    static constexpr std::uint8_t typeId = 70;
    MidiRpcFsSampleWriteFileV2Request (std::uint32_t fileHandle, std::uint32_t fileOffset,
                                       const std::uint8_t* bytes, int numBytes)
        : MidiRpcWriteFileRequest (typeId, fileHandle, fileOffset, bytes, numBytes)
    {
    }
    explicit MidiRpcFsSampleWriteFileV2Request (const MidiRpcMessage& received)
        : MidiRpcWriteFileRequest (received)
    {
    }
};

class MidiRpcFsSampleWriteFileV2Response : public MidiRpcWriteFileResponse
{
public:
    static constexpr std::uint8_t typeId = 198;
    explicit MidiRpcFsSampleWriteFileV2Response (const MidiRpcMessage& received)
        : MidiRpcWriteFileResponse (received)
    {
    }
};

class MidiRpcFsRawWriteFileV2Request : public MidiRpcWriteFileRequest
{
public:
    static constexpr std::uint8_t typeId = 71;
    MidiRpcFsRawWriteFileV2Request (std::uint32_t fileHandle, std::uint32_t fileOffset,
                                    const std::uint8_t* bytes, int numBytes)
        : MidiRpcWriteFileRequest (typeId, fileHandle, fileOffset, bytes, numBytes)
    {
    }
    explicit MidiRpcFsRawWriteFileV2Request (const MidiRpcMessage& received)
        : MidiRpcWriteFileRequest (received)
    {
    }
};

class MidiRpcFsRawWriteFileV2Response : public MidiRpcWriteFileResponse
{
public:
    static constexpr std::uint8_t typeId = 199;
    explicit MidiRpcFsRawWriteFileV2Response (const MidiRpcMessage& received)
        : MidiRpcWriteFileResponse (received)
    {
    }
};

//==============================================================================
// Operating-system upgrade. Unlike the drives' replies, these report success with a status of 0,
// so a reply without its status is malformed rather than read as success.

class MidiRpcOsUpgradeStartRequest : public MidiRpcMessage, public bodies::OsUpgradeStart
{
public:
    static constexpr std::uint8_t typeId = 80;

    /** imageSize: the whole image in bytes; the operation passes "sysex" as the transport. */
    MidiRpcOsUpgradeStartRequest (std::uint32_t imageSize, const std::string& transportName, bool flag);
    explicit MidiRpcOsUpgradeStartRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcOsUpgradeStartResponse : public MidiRpcMessage, public bodies::OsUpgradeStatus
{
public:
    using Data = bodies::OsUpgradeStatus;
    static constexpr std::uint8_t typeId = 208;
    explicit MidiRpcOsUpgradeStartResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

class MidiRpcOsUpgradeWriteRequest : public MidiRpcMessage, public bodies::OsUpgradeBlock
{
public:
    static constexpr std::uint8_t typeId = 81;

    /** Copies numBytes bytes of the image and computes their checksum. */
    MidiRpcOsUpgradeWriteRequest (std::uint32_t imageOffset, const std::uint8_t* bytes, int numBytes);
    explicit MidiRpcOsUpgradeWriteRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcOsUpgradeWriteResponse : public MidiRpcMessage, public bodies::OsUpgradeProgress
{
public:
    using Data = bodies::OsUpgradeProgress;
    static constexpr std::uint8_t typeId = 209;
    explicit MidiRpcOsUpgradeWriteResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

class MidiRpcOsUpgradeEndRequest : public MidiRpcMessage, public bodies::OsUpgradeEnd
{
public:
    static constexpr std::uint8_t typeId = 82;

    /** 1: apply the complete image; 0: abandon the upgrade. */
    explicit MidiRpcOsUpgradeEndRequest (std::uint8_t finishCode) : MidiRpcMessage (typeId)
    {
        finish = finishCode;
        write (*this);
    }

    explicit MidiRpcOsUpgradeEndRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcOsUpgradeEndResponse : public MidiRpcMessage, public bodies::OsUpgradeStatus
{
public:
    using Data = bodies::OsUpgradeStatus;
    static constexpr std::uint8_t typeId = 210;
    explicit MidiRpcOsUpgradeEndResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};
} // namespace elektron
