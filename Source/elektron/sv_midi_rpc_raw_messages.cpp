#include "sv_midi_rpc_raw_messages.h"

namespace elektron
{
namespace bodies
{
void ReadFileReply::read (MidiRpcMessage& message)
{
    ok = message.readU8();
    handle = message.readU32();
    readValue = message.readU32();

    if (ok == 0)
    {
        errorText = message.readString();
        return;
    }

    length = message.readU32();
    offset = message.readU32();
    checksum = message.readU32();
    message.readBytes (data, (std::int32_t)length);
}

void ReadFileReply::write (MidiRpcMessage& message) const
{
    message.writeU8 (ok);
    message.writeU32 (handle);
    message.writeU32 (readValue);

    if (ok == 0)
    {
        message.writeString (errorText);
        return;
    }

    message.writeU32 (length);
    message.writeU32 (offset);
    message.writeU32 (checksum);
    message.writeBytes (data);
}

void WriteFileQuery::read (MidiRpcMessage& message)
{
    handle = message.readU32();
    length = message.readU32();
    offset = message.readU32();
    checksum = message.readU32();
    message.readBytes (data, (std::int32_t)length);
}

void WriteFileQuery::write (MidiRpcMessage& message) const
{
    message.writeU32 (handle);
    message.writeU32 (length);
    message.writeU32 (offset);
    message.writeU32 (checksum);
    message.writeBytes (data);
}

void WriteFileReply::read (MidiRpcMessage& message)
{
    ok = message.readU8();
    writeValue = message.readU32();

    if (ok == 0)
    {
        errorText = message.readString();
        retryFlag = message.readBool();
        errorValue = message.readU32();
    }
}

//==============================================================================
void OsUpgradeStart::read (MidiRpcMessage& message)
{
    size = message.readU32();
    transport = message.readString();
    upgradeFlag = message.readBool();
}

void OsUpgradeStart::write (MidiRpcMessage& message) const
{
    message.writeU32 (size);
    message.writeString (transport);
    message.writeBool (upgradeFlag);
}

void OsUpgradeStatus::read (MidiRpcMessage& message)
{
    // A missing status would read as 0, which here means success.
    if (message.getBytesLeft() < 1)
        message.markMalformed();

    status = message.readU8();
    statusText = message.readString();
}

void OsUpgradeBlock::read (MidiRpcMessage& message)
{
    checksum = message.readU32();
    length = message.readU32();
    offset = message.readU32();
    message.readBytes (data, (std::int32_t)length);
}

void OsUpgradeBlock::write (MidiRpcMessage& message) const
{
    message.writeU32 (checksum);
    message.writeU32 (length);
    message.writeU32 (offset);
    message.writeBytes (data);
}

void OsUpgradeProgress::read (MidiRpcMessage& message)
{
    // The status follows the 32-bit offset; with fewer than 5 bytes it is missing, and the byte
    // reader would take a stray byte of the offset for it.
    if (message.getBytesLeft() < 5)
    {
        message.markMalformed();
        return;
    }

    nextOffset = message.readU32();
    status = message.readU8();
    statusText = message.readString();
}

void OsUpgradeEnd::read (MidiRpcMessage& message)
{
    finish = message.readU8();
}

void OsUpgradeEnd::write (MidiRpcMessage& message) const
{
    message.writeU8 (finish);
}
} // namespace bodies

//==============================================================================
namespace
{
void copyBlock (std::vector<std::uint8_t>& target, const std::uint8_t* bytes, int numBytes)
{
    target.clear();

    if (numBytes > 0)
        target.assign (bytes, bytes + numBytes);
}
} // namespace

MidiRpcReadFileRequest::MidiRpcReadFileRequest (std::uint8_t type, std::uint32_t fileHandle,
                                                std::uint32_t numBytes, std::uint32_t fileOffset)
    : MidiRpcMessage (type)
{
    handle = fileHandle;
    length = numBytes;
    offset = fileOffset;
    write (*this);
}

MidiRpcReadFileResponse::MidiRpcReadFileResponse (std::uint8_t type, const Data& record)
    : MidiRpcMessage (type), bodies::ReadFileReply (record)
{
    if (ok != 0)
        checksum = rpcChecksum (data.data(), data.size());

    write (*this);
}

MidiRpcWriteFileRequest::MidiRpcWriteFileRequest (std::uint8_t type, std::uint32_t fileHandle,
                                                  std::uint32_t fileOffset, const std::uint8_t* bytes,
                                                  int numBytes)
    : MidiRpcMessage (type)
{
    handle = fileHandle;
    offset = fileOffset;
    copyBlock (data, bytes, numBytes);
    length = (std::uint32_t)data.size();
    checksum = rpcChecksum (data.data(), data.size());
    write (*this);
}

MidiRpcOsUpgradeStartRequest::MidiRpcOsUpgradeStartRequest (std::uint32_t imageSize,
                                                            const std::string& transportName, bool flag)
    : MidiRpcMessage (typeId)
{
    size = imageSize;
    transport = transportName;
    upgradeFlag = flag;
    write (*this);
}

MidiRpcOsUpgradeWriteRequest::MidiRpcOsUpgradeWriteRequest (std::uint32_t imageOffset,
                                                            const std::uint8_t* bytes, int numBytes)
    : MidiRpcMessage (typeId)
{
    offset = imageOffset;
    copyBlock (data, bytes, numBytes);
    length = (std::uint32_t)data.size();
    checksum = rpcChecksum (data.data(), data.size());
    write (*this);
}
} // namespace elektron
