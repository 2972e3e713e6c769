/*
 * Turns the bodies of the device and storage messages into fields and back, and builds the
 * requests that carry them. A building constructor hands its type id to MidiRpcMessage, fills its
 * fields and calls write last, because write sends whatever the fields hold at that moment. The
 * read functions take values in turn from the message's reading position, so their statements
 * cannot be reordered. Storage replies start with a status that decides whether an error text or
 * the results follow.
 */
#include "sv_midi_rpc_device_messages.h"

namespace elektron
{
namespace bodies
{
// The count is a single byte, so up to 255 ids can follow it. With a count of 3, the next three
// bytes are ids and the text starts after them.
void DeviceInfo::read (MidiRpcMessage& message)
{
    deviceType = message.readU8();
    const auto count = message.readU8();
    message.readBytes (supportedIds, count);
    deviceText = message.readString();
}

void SoftwareVersion::read (MidiRpcMessage& message)
{
    versionText = message.readString();
    versionDetail = message.readString();
}

void DeviceUid::read (MidiRpcMessage& message)
{
    uid = message.readU32();
}

void ScreenshotQuery::read (MidiRpcMessage& message)
{
    screenshotParameter = message.readU32();
}

void Screenshot::read (MidiRpcMessage& message)
{
    status = message.readU8();
    imageWidth = message.readU16();
    imageHeight = message.readU16();
    // Emptied first, so that a body without a length leaves no image from an earlier read.
    imageData.clear();

    // The length is unsigned on the wire but signed for readBytes: 0x80000000 is passed on as
    // -2147483648.
    if (message.getBytesLeft() >= 4)
        message.readBytes (imageData, (std::int32_t)message.readU32());
}

void StorageSelector::read (MidiRpcMessage& message)
{
    storageSelector = message.readU8();
}

void StorageSelector::write (MidiRpcMessage& message) const
{
    message.writeU8 (storageSelector);
}

void StorageSpace::read (MidiRpcMessage& message)
{
    ok = message.readU8();
    amount1 = message.readU64();
    amount2 = message.readU64();
}

// Follows the wire, not the declaration order of the record. If the first two tempi arrive as
// 12000 and 14400, tempoA is 12000 (100 beats per minute) and tempoB is 14400 (120).
void TempoReading::read (MidiRpcMessage& message)
{
    tempoSelector = message.readU8();
    tempoA = message.readU32();
    tempoB = message.readU32();
    tempoC = message.readU32();
    tempoD = message.readU32();
    tempoE = message.readU32();
}

void TempoSetting::read (MidiRpcMessage& message)
{
    tempoSelector = message.readU8();
    tempo = message.readU32();
}

void TempoSetting::write (MidiRpcMessage& message) const
{
    message.writeU8 (tempoSelector);
    message.writeU32 (tempo);
}

//==============================================================================
void DataListQuery::read (MidiRpcMessage& message)
{
    path = message.readString();
    listArgument1 = message.readU32();
    listArgument2 = message.readU32();
    listFlag = message.readBool();
}

void DataListQuery::write (MidiRpcMessage& message) const
{
    message.writeString (path);
    message.writeU32 (listArgument1);
    message.writeU32 (listArgument2);
    message.writeBool (listFlag);
}

// Entries vary in length, so the next one starts wherever this one stops. Values that the kind
// leaves out are not reset here; they are 0 or false because DataListing::read fills newly made
// entries.
void DataListEntry::read (MidiRpcMessage& message)
{
    name = message.readString();
    entryFlag = message.readBool();
    entryKind = message.readU8();

    // With an empty name, an entry of kind 0 takes 3 bytes, kind 1 takes 7 and kind 2 takes 15.
    if (entryKind == 1 || entryKind == 2)
        entryValue1 = message.readU32();

    if (entryKind == 2)
    {
        entryValue2 = message.readU32();
        entryValue3 = message.readU16();
        entryFlag2 = message.readBool();
        entryFlag3 = message.readBool();
    }
}

void DataListing::read (MidiRpcMessage& message)
{
    ok = message.readU8();

    if (ok == 0)
    {
        errorText = message.readString();
        return;
    }

    listResult1 = message.readU32();
    listResult2 = message.readU32();
    // The announced count goes through checkCount, with the least size an entry can have, before
    // resize allocates anything. For scale, 30 remaining bytes can hold at most ten entries of 3
    // bytes.
    const auto count = message.checkCount (message.readU32(), DataListEntry::minWireSize);
    entries.resize (count);

    for (auto& entry : entries)
        entry.read (message);
}

void DataReadOpenQuery::read (MidiRpcMessage& message)
{
    path = message.readString();
    openParameter = message.readU32();
    openOption = message.readBool();
}

void DataReadOpenQuery::write (MidiRpcMessage& message) const
{
    message.writeString (path);
    message.writeU32 (openParameter);
    message.writeBool (openOption);
}

// Here every non-zero status is parsed as a success: a status of 2 still fills the handle, size
// and flag.
void DataReadOpenReply::read (MidiRpcMessage& message)
{
    ok = message.readU8();

    if (ok == 0)
    {
        errorText = message.readString();
        return;
    }

    handle = message.readU32();
    size = message.readU32();
    openFlag = message.readBool();
}

void DataChunkQuery::read (MidiRpcMessage& message)
{
    handle = message.readU32();
    chunkIndex = message.readU32();
}

void DataChunkQuery::write (MidiRpcMessage& message) const
{
    message.writeU32 (handle);
    message.writeU32 (chunkIndex);
}

void DataReadPartialReply::read (MidiRpcMessage& message)
{
    ok = message.readU8();

    if (ok == 0)
    {
        errorText = message.readString();
        return;
    }

    handle = message.readU32();
    partialValue1 = message.readU32();
    partialValue2 = message.readU32();
    lastChunk = message.readBool();
    checksum = message.readU32();
    length = message.readU32();
    message.readBytes (data, (std::int32_t)length);
}

void DataReadCloseReply::read (MidiRpcMessage& message)
{
    ok = message.readU8();

    if (ok == 0)
    {
        errorText = message.readString();
        return;
    }

    closeValue = message.readU32();
    size = message.readU32();
}

// One value follows the status, and the status says which. The handle stays 0 after a failure, but
// ok is what tells the two cases apart.
void DataWriteOpenReply::read (MidiRpcMessage& message)
{
    ok = message.readU8();

    if (ok == 0)
        errorText = message.readString();
    else
        handle = message.readU32();
}

void DataChunk::read (MidiRpcMessage& message)
{
    handle = message.readU32();
    chunkIndex = message.readU32();
    checksum = message.readU32();
    message.readBytes (data, (std::int32_t)message.readU32());
}

// The length is taken from data.size(), so it agrees with the bytes that follow it. The checksum
// is written as it stands and has to be set from the same bytes beforehand.
void DataChunk::write (MidiRpcMessage& message) const
{
    message.writeU32 (handle);
    message.writeU32 (chunkIndex);
    message.writeU32 (checksum);
    message.writeU32 ((std::uint32_t)data.size());
    message.writeBytes (data);
}

// The one storage reply whose failure carries more than a text: a flag follows it.
void DataWritePartialReply::read (MidiRpcMessage& message)
{
    ok = message.readU8();

    if (ok == 0)
    {
        errorText = message.readString();
        retryFlag = message.readBool();
        return;
    }

    partialValue1 = message.readU32();
    partialValue2 = message.readU32();
    partialValue3 = message.readU32();
}

void DataWriteCloseReply::read (MidiRpcMessage& message)
{
    ok = message.readU8();

    if (ok == 0)
    {
        errorText = message.readString();
        return;
    }

    closeValue = message.readU32();
    closeValue2 = message.readU32();
}
} // namespace bodies

//==============================================================================
MidiRpcTempoWriteRequest::MidiRpcTempoWriteRequest (std::uint8_t selector, float bpm)
    : MidiRpcMessage (typeId)
{
    tempoSelector = selector;
    // Single precision on purpose: it is the device's own unit conversion, 99.999 giving 11999.
    // Negative, not-a-number and too large tempi have no unsigned value; they are held at the ends.
    const float scaled = bpm * 120.0f;

    // The negated comparison also catches not-a-number, for which every ordered comparison is
    // false. Both limits are tested before the cast, because converting a float outside the
    // unsigned range is undefined in C++. A tempo of -5 gives 0, while 120 reaches the cast and
    // gives 14400.
    if (!(scaled > 0.0f))
        tempo = 0;
    else if (scaled >= 4294967296.0f)
        tempo = 0xffffffffu;
    else
        tempo = (std::uint32_t)scaled;

    write (*this);
}

// The parameters are named apart from the inherited fields, which they would otherwise hide in
// these assignments.
MidiRpcDataListRequest::MidiRpcDataListRequest (const std::string& listPath, std::uint32_t argument1,
                                                std::uint32_t argument2)
    : MidiRpcMessage (typeId)
{
    path = listPath;
    listArgument1 = argument1;
    listArgument2 = argument2;
    listFlag = false;
    write (*this);
}

// Only the path is set. The other two values sent are the initialisers in DataReadOpenQuery, so a
// change there changes this request.
MidiRpcDataReadOpenRequest::MidiRpcDataReadOpenRequest (const std::string& filePath) : MidiRpcMessage (typeId)
{
    path = filePath;
    write (*this);
}

MidiRpcDataReadPartialRequest::MidiRpcDataReadPartialRequest (std::uint32_t fileHandle, std::uint32_t index)
    : MidiRpcMessage (typeId)
{
    handle = fileHandle;
    chunkIndex = index;
    write (*this);
}

MidiRpcDataReadCloseRequest::MidiRpcDataReadCloseRequest (std::uint32_t fileHandle) : MidiRpcMessage (typeId)
{
    handle = fileHandle;
    write (*this);
}

MidiRpcDataWriteOpenRequest::MidiRpcDataWriteOpenRequest (const std::string& filePath, std::uint32_t fileSize)
    : MidiRpcMessage (typeId)
{
    size = fileSize;
    path = filePath;
    write (*this);
}

MidiRpcDataWritePartialRequest::MidiRpcDataWritePartialRequest (std::uint32_t fileHandle, std::uint32_t index,
                                                                const std::uint8_t* bytes, int numBytes)
    : MidiRpcMessage (typeId)
{
    handle = fileHandle;
    chunkIndex = index;

    // A count of zero or less skips the copy, so bytes is not touched and the chunk goes out
    // empty.
    if (numBytes > 0)
        data.assign (bytes, bytes + numBytes);

    // Computed over the copy that is sent, and before write, which puts the checksum ahead of the
    // bytes.
    checksum = rpcChecksum (data.data(), data.size());
    write (*this);
}

MidiRpcDataWriteCloseRequest::MidiRpcDataWriteCloseRequest (std::uint32_t fileHandle, std::uint32_t totalSize)
    : MidiRpcMessage (typeId)
{
    handle = fileHandle;
    size = totalSize;
    write (*this);
}

namespace
{
// Callers pass *this twice, once as the record and once as the message, which works because the
// request derives from both. Move, copy, swap and rename share it, as their bodies are alike and
// only the type id differs.
void writePaths (bodies::TwoPaths& body, MidiRpcMessage& message, const std::string& source,
                 const std::string& destination)
{
    body.sourcePath = source;
    body.destinationPath = destination;
    body.write (message);
}
} // namespace

MidiRpcDataMoveRequest::MidiRpcDataMoveRequest (const std::string& source, const std::string& destination)
    : MidiRpcMessage (typeId)
{
    writePaths (*this, *this, source, destination);
}

MidiRpcDataCopyRequest::MidiRpcDataCopyRequest (const std::string& source, const std::string& destination)
    : MidiRpcMessage (typeId)
{
    writePaths (*this, *this, source, destination);
}

MidiRpcDataSwapRequest::MidiRpcDataSwapRequest (const std::string& source, const std::string& destination)
    : MidiRpcMessage (typeId)
{
    writePaths (*this, *this, source, destination);
}

MidiRpcDataRenameRequest::MidiRpcDataRenameRequest (const std::string& source, const std::string& destination)
    : MidiRpcMessage (typeId)
{
    writePaths (*this, *this, source, destination);
}

MidiRpcDataClearRequest::MidiRpcDataClearRequest (const std::string& clearPath) : MidiRpcMessage (typeId)
{
    path = clearPath;
    write (*this);
}
} // namespace elektron
