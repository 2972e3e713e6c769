#pragma once

#include "sv_midi_rpc_body_shapes.h"

#include <cstdint>
#include <string>
#include <vector>

/** The messages of the sampler's sample drive (directories, file information, reading and
    writing files by handle) and of its sample memory (the numbered RAM slots and the tracks that
    play them), with the file enumeration. The raw drive's messages have the same bodies and reuse
    these records.
*/
namespace elektron
{
namespace bodies
{
/** One entry of a directory listing. An entry cut short by the end of the body is still
    delivered, its missing fields zero or empty.
*/
struct DirectoryEntry
{
    std::uint32_t entryValue1 = 0;
    std::uint32_t entryValue2 = 0;
    bool entryFlag = false;

    /** "D" for a directory; anything else is a file. */
    std::uint8_t entryType = 0;
    std::string name;

    bool isDirectory() const { return entryType == 'D'; }

    void read (MidiRpcMessage& message);
};

/** A listing that runs to the end of the body: no status, no count; an empty body lists nothing. */
struct DirectoryListing
{
    std::vector<DirectoryEntry> entries;

    void read (MidiRpcMessage& message);
};

struct EnumerateQuery
{
    std::uint8_t enumerateParameter = 0;

    void read (MidiRpcMessage& message);
};

struct FileRecord
{
    std::uint32_t fileValue1 = 0;
    std::uint32_t fileValue2 = 0;
    std::uint32_t fileValue3 = 0;
    std::uint32_t fileValue4 = 0;
};

/** Records of four values to the end of the body. A record that begins with 4 to 15 bytes left
    is delivered with its missing values 0; 1 to 3 trailing bytes, which no value can take, end
    the list without a record.
*/
struct FileEnumeration
{
    std::vector<FileRecord> files;

    void read (MidiRpcMessage& message);
};

/** All three fields are read whatever the status; size and hash mean something only when ok. */
struct FileInfo
{
    std::uint8_t ok = 0;
    std::uint32_t size = 0;
    std::uint32_t hash = 0;

    void read (MidiRpcMessage& message);
};

struct HashAndSize
{
    std::uint32_t hash = 0;
    std::uint32_t size = 0;

    void read (MidiRpcMessage& message);
    void write (MidiRpcMessage& message) const;
};

/** All four fields are read whatever the status. */
struct FileFound
{
    std::uint8_t ok = 0;
    std::uint32_t fileValue1 = 0;
    std::uint32_t fileValue2 = 0;
    std::string path;

    void read (MidiRpcMessage& message);
};

/** status 0: the open failed; 1: open; 2: access refused; anything else: no such file. All three
    fields are read whatever the status.
*/
struct OpenForReadReply
{
    std::uint8_t status = 0;
    std::uint32_t handle = 0;
    std::uint32_t size = 0;

    void read (MidiRpcMessage& message);
};

/** Two values and no status. */
struct CloseReaderReply
{
    std::uint32_t closeValue = 0;
    std::uint32_t closeValue2 = 0;

    void read (MidiRpcMessage& message);
};

/** Which bytes of an open file to read: the length goes before the offset. */
struct ReadFileQuery
{
    std::uint32_t handle = 0;
    std::uint32_t length = 0;
    std::uint32_t offset = 0;

    void read (MidiRpcMessage& message);
    void write (MidiRpcMessage& message) const;
};

/** The first version's reply: no checksum and no error text; every field read whatever the status. */
struct ReadFileV1Reply
{
    std::uint8_t ok = 0;
    std::uint32_t readValue1 = 0;
    std::uint32_t length = 0;
    std::uint32_t readValue2 = 0;
    std::uint32_t readValue3 = 0;
    std::vector<std::uint8_t> data;

    void read (MidiRpcMessage& message);
};

/** Both fields are read whatever the status. */
struct OpenForWriteReply
{
    std::uint8_t ok = 0;
    std::uint32_t handle = 0;

    void read (MidiRpcMessage& message);
};

/** All three fields are read whatever the status. */
struct CloseWriterReply
{
    std::uint8_t ok = 0;
    std::uint32_t closeValue = 0;
    std::uint32_t closeValue2 = 0;

    void read (MidiRpcMessage& message);
};

struct WriteFileV1Query
{
    std::uint32_t handle = 0;
    std::uint32_t length = 0;
    std::uint32_t offset = 0;
    std::vector<std::uint8_t> data;

    void read (MidiRpcMessage& message);
};

struct WriteFileV1Reply
{
    std::uint8_t ok = 0;
    std::uint32_t writeValue = 0;

    void read (MidiRpcMessage& message);
};

//==============================================================================
struct RamRange
{
    std::uint16_t fromSlot = 0xffff;
    std::uint16_t toSlot = 0xffff;

    void read (MidiRpcMessage& message);
    void write (MidiRpcMessage& message) const;
};

struct RamSlotEntry
{
    /** 0 for an empty slot. */
    std::uint32_t hash = 0;
    std::uint32_t size = 0;

    /** Counting from 1, in slot order. */
    std::uint16_t slotNumber = 0;
    bool slotFlag = false;

    static constexpr int wireSize = 11;
};

/** A track's number is its place in the list, counting from 0. */
struct RamTrackEntry
{
    std::uint32_t hash = 0;
    std::uint32_t size = 0;

    /** The slot the track plays; 0 for none. */
    std::uint16_t ramSlot = 0;

    static constexpr int wireSize = 10;
};

struct RamListing
{
    std::vector<RamSlotEntry> ramSlots;
    std::vector<RamTrackEntry> tracks;

    void read (MidiRpcMessage& message);
};

/** Mode 0 clears the listed slots, mode 1 all of them (with an option byte); other modes carry
    nothing more.
*/
struct RamClear
{
    std::uint8_t clearMode = 0;
    std::vector<std::uint16_t> slots;
    std::uint8_t clearOption = 0;

    void read (MidiRpcMessage& message);
    void write (MidiRpcMessage& message) const;
};

/** Loads a sample into a RAM slot and assigns it to a track (mode 0 by path, 1 by hash and size,
    2 by neither), or asks how far such a job has come (mode 3, by job id). A reader takes every
    mode other than 0, 2 and 3 for mode 1. A mode 3 request keeps the defaults below for the
    fields it does not carry.
*/
struct Assignment
{
    std::uint8_t assignMode = 0;
    std::string path;
    std::uint32_t hash = 0;
    std::uint32_t size = 0;

    /** Counting from 0; -1 (FF on the wire) loads without assigning. */
    int track = -1;

    /** The full 16-bit slot number; -1 only in a mode 3 request. */
    int ramSlot = -1;
    bool assignFlagA = false;
    bool assignFlagB = false;
    std::uint8_t assignOption = 1;
    std::uint32_t jobId = 0;

    void read (MidiRpcMessage& message);
    void write (MidiRpcMessage& message) const;
};

/** status 1: the job still runs (ask again with its jobId); 2: done; anything else: failed. */
struct AssignReply
{
    std::uint8_t ok = 0;
    std::uint8_t status = 0;
    std::uint32_t jobId = 0;

    void read (MidiRpcMessage& message);
};

struct CompactionQuery
{
    std::uint8_t compactionOption = 0;

    void read (MidiRpcMessage& message);
    void write (MidiRpcMessage& message) const;
};

/** Both fields are read whatever the status. */
struct CompactionReply
{
    std::uint8_t ok = 0;
    std::uint32_t compactionValue = 0;

    void read (MidiRpcMessage& message);
};
} // namespace bodies

//==============================================================================
// Directories

class MidiRpcFsSampleReadDirRequest : public MidiRpcMessage, public bodies::Path
{
public:
    static constexpr std::uint8_t typeId = 16;
    explicit MidiRpcFsSampleReadDirRequest (const std::string& pathOnDevice) : MidiRpcMessage (typeId)
    {
        path = pathOnDevice;
        write (*this);
    }
    explicit MidiRpcFsSampleReadDirRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsSampleReadDirResponse : public MidiRpcMessage, public bodies::DirectoryListing
{
public:
    using Entry = bodies::DirectoryEntry;
    static constexpr std::uint8_t typeId = 144;
    explicit MidiRpcFsSampleReadDirResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsSampleCreateDirRequest : public MidiRpcMessage, public bodies::Path
{
public:
    static constexpr std::uint8_t typeId = 17;
    explicit MidiRpcFsSampleCreateDirRequest (const std::string& pathOnDevice) : MidiRpcMessage (typeId)
    {
        path = pathOnDevice;
        write (*this);
    }
    explicit MidiRpcFsSampleCreateDirRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsSampleCreateDirResponse : public MidiRpcMessage, public bodies::FlagReply
{
public:
    using Data = bodies::FlagReply;
    static constexpr std::uint8_t typeId = 145;
    explicit MidiRpcFsSampleCreateDirResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

class MidiRpcFsSampleDeleteDirRequest : public MidiRpcMessage, public bodies::Path
{
public:
    static constexpr std::uint8_t typeId = 18;
    explicit MidiRpcFsSampleDeleteDirRequest (const std::string& pathOnDevice) : MidiRpcMessage (typeId)
    {
        path = pathOnDevice;
        write (*this);
    }
    explicit MidiRpcFsSampleDeleteDirRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsSampleDeleteDirResponse : public MidiRpcMessage, public bodies::FlagReply
{
public:
    using Data = bodies::FlagReply;
    static constexpr std::uint8_t typeId = 146;
    explicit MidiRpcFsSampleDeleteDirResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

/** Read only: the application never sends it. */
class MidiRpcEnumerateFilesRequest : public MidiRpcMessage, public bodies::EnumerateQuery
{
public:
    static constexpr std::uint8_t typeId = 19;
    explicit MidiRpcEnumerateFilesRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

/** Read only. */
class MidiRpcEnumerateFilesResponse : public MidiRpcMessage, public bodies::FileEnumeration
{
public:
    static constexpr std::uint8_t typeId = 147;
    explicit MidiRpcEnumerateFilesResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

//==============================================================================
// Files

class MidiRpcFsSampleDeleteFileRequest : public MidiRpcMessage, public bodies::Path
{
public:
    static constexpr std::uint8_t typeId = 32;
    explicit MidiRpcFsSampleDeleteFileRequest (const std::string& pathOnDevice) : MidiRpcMessage (typeId)
    {
        path = pathOnDevice;
        write (*this);
    }
    explicit MidiRpcFsSampleDeleteFileRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsSampleDeleteFileResponse : public MidiRpcMessage, public bodies::FlagReply
{
public:
    using Data = bodies::FlagReply;
    static constexpr std::uint8_t typeId = 160;
    explicit MidiRpcFsSampleDeleteFileResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

class MidiRpcFsSampleRenameFileRequest : public MidiRpcMessage, public bodies::TwoPaths
{
public:
    static constexpr std::uint8_t typeId = 33;
    MidiRpcFsSampleRenameFileRequest (const std::string& source, const std::string& destination)
        : MidiRpcMessage (typeId)
    {
        sourcePath = source;
        destinationPath = destination;
        write (*this);
    }
    explicit MidiRpcFsSampleRenameFileRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsSampleRenameFileResponse : public MidiRpcMessage, public bodies::FlagReply
{
public:
    using Data = bodies::FlagReply;
    static constexpr std::uint8_t typeId = 161;
    explicit MidiRpcFsSampleRenameFileResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

class MidiRpcFsSampleGetFileInfoFromPathV1Request : public MidiRpcMessage, public bodies::Path
{
public:
    static constexpr std::uint8_t typeId = 34;
    explicit MidiRpcFsSampleGetFileInfoFromPathV1Request (const std::string& pathOnDevice)
        : MidiRpcMessage (typeId)
    {
        path = pathOnDevice;
        write (*this);
    }
    explicit MidiRpcFsSampleGetFileInfoFromPathV1Request (const MidiRpcMessage& received)
        : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsSampleGetFileInfoFromPathV1Response : public MidiRpcMessage, public bodies::FileInfo
{
public:
    using Data = bodies::FileInfo;
    static constexpr std::uint8_t typeId = 162;
    explicit MidiRpcFsSampleGetFileInfoFromPathV1Response (const MidiRpcMessage& received)
        : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

class MidiRpcFsSampleGetFileInfoFromHashAndSizeRequest : public MidiRpcMessage, public bodies::HashAndSize
{
public:
    static constexpr std::uint8_t typeId = 35;
    MidiRpcFsSampleGetFileInfoFromHashAndSizeRequest (std::uint32_t contentHash, std::uint32_t fileSize)
        : MidiRpcMessage (typeId)
    {
        hash = contentHash;
        size = fileSize;
        write (*this);
    }
    explicit MidiRpcFsSampleGetFileInfoFromHashAndSizeRequest (const MidiRpcMessage& received)
        : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsSampleGetFileInfoFromHashAndSizeResponse : public MidiRpcMessage, public bodies::FileFound
{
public:
    using Data = bodies::FileFound;
    static constexpr std::uint8_t typeId = 163;
    explicit MidiRpcFsSampleGetFileInfoFromHashAndSizeResponse (const MidiRpcMessage& received)
        : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

/** The same body as the first version; only the type differs. */
class MidiRpcFsSampleGetFileInfoFromPathV2Request : public MidiRpcMessage, public bodies::Path
{
public:
    static constexpr std::uint8_t typeId = 40;
    explicit MidiRpcFsSampleGetFileInfoFromPathV2Request (const std::string& pathOnDevice)
        : MidiRpcMessage (typeId)
    {
        path = pathOnDevice;
        write (*this);
    }
    explicit MidiRpcFsSampleGetFileInfoFromPathV2Request (const MidiRpcMessage& received)
        : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsSampleGetFileInfoFromPathV2Response : public MidiRpcMessage, public bodies::FileInfo
{
public:
    using Data = bodies::FileInfo;
    static constexpr std::uint8_t typeId = 168;
    explicit MidiRpcFsSampleGetFileInfoFromPathV2Response (const MidiRpcMessage& received)
        : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

//==============================================================================
// Reading files

class MidiRpcFsSampleOpenFileForReadRequest : public MidiRpcMessage, public bodies::Path
{
public:
    static constexpr std::uint8_t typeId = 48;
    explicit MidiRpcFsSampleOpenFileForReadRequest (const std::string& pathOnDevice) : MidiRpcMessage (typeId)
    {
        path = pathOnDevice;
        write (*this);
    }
    explicit MidiRpcFsSampleOpenFileForReadRequest (const MidiRpcMessage& received)
        : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsSampleOpenFileForReadResponse : public MidiRpcMessage, public bodies::OpenForReadReply
{
public:
    using Data = bodies::OpenForReadReply;
    static constexpr std::uint8_t typeId = 176;
    explicit MidiRpcFsSampleOpenFileForReadResponse (const MidiRpcMessage& received)
        : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

class MidiRpcFsSampleCloseFileReaderRequest : public MidiRpcMessage, public bodies::Handle
{
public:
    static constexpr std::uint8_t typeId = 49;
    explicit MidiRpcFsSampleCloseFileReaderRequest (std::uint32_t fileHandle) : MidiRpcMessage (typeId)
    {
        handle = fileHandle;
        write (*this);
    }
    explicit MidiRpcFsSampleCloseFileReaderRequest (const MidiRpcMessage& received)
        : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsSampleCloseFileReaderResponse : public MidiRpcMessage, public bodies::CloseReaderReply
{
public:
    using Data = bodies::CloseReaderReply;
    static constexpr std::uint8_t typeId = 177;
    explicit MidiRpcFsSampleCloseFileReaderResponse (const MidiRpcMessage& received)
        : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

/** Read only: the application reads with the second version. */
class MidiRpcFsSampleReadFileV1Request : public MidiRpcMessage, public bodies::ReadFileQuery
{
public:
    static constexpr std::uint8_t typeId = 50;
    explicit MidiRpcFsSampleReadFileV1Request (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

/** Read only. */
class MidiRpcFsSampleReadFileV1Response : public MidiRpcMessage, public bodies::ReadFileV1Reply
{
public:
    static constexpr std::uint8_t typeId = 178;
    explicit MidiRpcFsSampleReadFileV1Response (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

//==============================================================================
// Writing files

class MidiRpcFsSampleOpenFileForWriteRequest : public MidiRpcMessage, public bodies::SizeAndPath
{
public:
    static constexpr std::uint8_t typeId = 64;

    /** The size goes on the wire before the path. */
    MidiRpcFsSampleOpenFileForWriteRequest (const std::string& filePath, std::uint32_t fileSize)
        : MidiRpcMessage (typeId)
    {
        size = fileSize;
        path = filePath;
        write (*this);
    }

    explicit MidiRpcFsSampleOpenFileForWriteRequest (const MidiRpcMessage& received)
        : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsSampleOpenFileForWriteResponse : public MidiRpcMessage, public bodies::OpenForWriteReply
{
public:
    using Data = bodies::OpenForWriteReply;
    static constexpr std::uint8_t typeId = 192;
    explicit MidiRpcFsSampleOpenFileForWriteResponse (const MidiRpcMessage& received)
        : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

class MidiRpcFsSampleCloseFileWriterRequest : public MidiRpcMessage, public bodies::HandleAndSize
{
public:
    static constexpr std::uint8_t typeId = 65;
    MidiRpcFsSampleCloseFileWriterRequest (std::uint32_t fileHandle, std::uint32_t totalSize)
        : MidiRpcMessage (typeId)
    {
        handle = fileHandle;
        size = totalSize;
        write (*this);
    }
    explicit MidiRpcFsSampleCloseFileWriterRequest (const MidiRpcMessage& received)
        : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsSampleCloseFileWriterResponse : public MidiRpcMessage, public bodies::CloseWriterReply
{
public:
    using Data = bodies::CloseWriterReply;
    static constexpr std::uint8_t typeId = 193;
    explicit MidiRpcFsSampleCloseFileWriterResponse (const MidiRpcMessage& received)
        : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

/** Read only: the application writes with the second version. */
class MidiRpcFsSampleWriteFileV1Request : public MidiRpcMessage, public bodies::WriteFileV1Query
{
public:
    static constexpr std::uint8_t typeId = 66;
    explicit MidiRpcFsSampleWriteFileV1Request (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

/** Read only. */
class MidiRpcFsSampleWriteFileV1Response : public MidiRpcMessage, public bodies::WriteFileV1Reply
{
public:
    static constexpr std::uint8_t typeId = 194;
    explicit MidiRpcFsSampleWriteFileV1Response (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

//==============================================================================
// Sample memory

class MidiRpcFsSampleListRamRequest : public MidiRpcMessage, public bodies::RamRange
{
public:
    static constexpr std::uint8_t typeId = 23;

    /** Asks for every slot (FFFF in both fields). */
    MidiRpcFsSampleListRamRequest() : MidiRpcMessage (typeId) { write (*this); }

    /** Asks for a range; one slot h is the range h, h + 1. */
    MidiRpcFsSampleListRamRequest (std::uint16_t firstSlot, std::uint16_t endSlot) : MidiRpcMessage (typeId)
    {
        fromSlot = firstSlot;
        toSlot = endSlot;
        write (*this);
    }

    explicit MidiRpcFsSampleListRamRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsSampleListRamResponse : public MidiRpcMessage, public bodies::RamListing
{
public:
    using Data = bodies::RamListing;
    static constexpr std::uint8_t typeId = 151;
    explicit MidiRpcFsSampleListRamResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

class MidiRpcFsSampleClearRamRequest : public MidiRpcMessage, public bodies::RamClear
{
public:
    static constexpr std::uint8_t typeId = 24;

    /** Clears the listed slots (mode 0). */
    explicit MidiRpcFsSampleClearRamRequest (const std::vector<std::uint16_t>& slotsToClear)
        : MidiRpcMessage (typeId)
    {
        clearMode = 0;
        slots = slotsToClear;
        write (*this);
    }

    /** Clears every slot (mode 1); the application passes 0. */
    explicit MidiRpcFsSampleClearRamRequest (std::uint8_t option) : MidiRpcMessage (typeId)
    {
        clearMode = 1;
        clearOption = option;
        write (*this);
    }

    explicit MidiRpcFsSampleClearRamRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsSampleClearRamResponse : public MidiRpcMessage, public bodies::StatusOrError
{
public:
    using Data = bodies::StatusOrError;
    static constexpr std::uint8_t typeId = 152;
    explicit MidiRpcFsSampleClearRamResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

class MidiRpcFsSampleAssignRequest : public MidiRpcMessage, public bodies::Assignment
{
public:
    static constexpr std::uint8_t typeId = 25;

    /** By path (mode 0). A track of -1 loads the sample without assigning it. */
    MidiRpcFsSampleAssignRequest (const std::string& samplePath, int toTrack, int slot, bool flagA,
                                  bool flagB, std::uint8_t option);

    /** By content hash and size (mode 1). */
    MidiRpcFsSampleAssignRequest (std::uint32_t contentHash, std::uint32_t sampleSize, int toTrack, int slot,
                                  bool flagA, bool flagB, std::uint8_t option);

    /** By neither (mode 2): both flags false. */
    MidiRpcFsSampleAssignRequest (int toTrack, int slot, std::uint8_t option);

    /** Asks how far a job has come (mode 3). */
    explicit MidiRpcFsSampleAssignRequest (std::uint32_t job);

    explicit MidiRpcFsSampleAssignRequest (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsSampleAssignResponse : public MidiRpcMessage, public bodies::AssignReply
{
public:
    using Data = bodies::AssignReply;
    static constexpr std::uint8_t typeId = 153;
    explicit MidiRpcFsSampleAssignResponse (const MidiRpcMessage& received) : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};

class MidiRpcFsSampleMemoryCompactionRequest : public MidiRpcMessage, public bodies::CompactionQuery
{
public:
    static constexpr std::uint8_t typeId = 41;

    /** Sends the low byte of the option. */
    explicit MidiRpcFsSampleMemoryCompactionRequest (int option) : MidiRpcMessage (typeId)
    {
        compactionOption = (std::uint8_t)option;
        write (*this);
    }

    explicit MidiRpcFsSampleMemoryCompactionRequest (const MidiRpcMessage& received)
        : MidiRpcMessage (received)
    {
        read (*this);
    }
};

class MidiRpcFsSampleMemoryCompactionResponse : public MidiRpcMessage, public bodies::CompactionReply
{
public:
    using Data = bodies::CompactionReply;
    static constexpr std::uint8_t typeId = 169;
    explicit MidiRpcFsSampleMemoryCompactionResponse (const MidiRpcMessage& received)
        : MidiRpcMessage (received)
    {
        read (*this);
    }
    Data getData() const { return *this; }
};
} // namespace elektron
