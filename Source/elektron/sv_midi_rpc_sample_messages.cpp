#include "sv_midi_rpc_sample_messages.h"

namespace elektron
{
namespace bodies
{
void DirectoryEntry::read (MidiRpcMessage& message)
{
    entryValue1 = message.readU32();
    entryValue2 = message.readU32();
    entryFlag = message.readBool();
    entryType = message.readU8();
    name = message.readString();
}

void DirectoryListing::read (MidiRpcMessage& message)
{
    message.readListToEnd (entries, [&message] (DirectoryEntry& entry) { entry.read (message); });
}

void EnumerateQuery::read (MidiRpcMessage& message)
{
    enumerateParameter = message.readU8();
}

void FileEnumeration::read (MidiRpcMessage& message)
{
    message.readListToEnd (files,
                           [&message] (FileRecord& file)
                           {
                               file.fileValue1 = message.readU32();
                               file.fileValue2 = message.readU32();
                               file.fileValue3 = message.readU32();
                               file.fileValue4 = message.readU32();
                           });
}

void FileInfo::read (MidiRpcMessage& message)
{
    ok = message.readU8();
    size = message.readU32();
    hash = message.readU32();
}

void HashAndSize::read (MidiRpcMessage& message)
{
    hash = message.readU32();
    size = message.readU32();
}

void HashAndSize::write (MidiRpcMessage& message) const
{
    message.writeU32 (hash);
    message.writeU32 (size);
}

void FileFound::read (MidiRpcMessage& message)
{
    ok = message.readU8();
    fileValue1 = message.readU32();
    fileValue2 = message.readU32();
    path = message.readString();
}

void OpenForReadReply::read (MidiRpcMessage& message)
{
    status = message.readU8();
    handle = message.readU32();
    size = message.readU32();
}

void CloseReaderReply::read (MidiRpcMessage& message)
{
    closeValue = message.readU32();
    closeValue2 = message.readU32();
}

void ReadFileQuery::read (MidiRpcMessage& message)
{
    handle = message.readU32();
    length = message.readU32();
    offset = message.readU32();
}

void ReadFileQuery::write (MidiRpcMessage& message) const
{
    message.writeU32 (handle);
    message.writeU32 (length);
    message.writeU32 (offset);
}

void ReadFileV1Reply::read (MidiRpcMessage& message)
{
    ok = message.readU8();
    readValue1 = message.readU32();
    length = message.readU32();
    readValue2 = message.readU32();
    readValue3 = message.readU32();
    message.readBytes (data, (std::int32_t)length);
}

void OpenForWriteReply::read (MidiRpcMessage& message)
{
    ok = message.readU8();
    handle = message.readU32();
}

void CloseWriterReply::read (MidiRpcMessage& message)
{
    ok = message.readU8();
    closeValue = message.readU32();
    closeValue2 = message.readU32();
}

void WriteFileV1Query::read (MidiRpcMessage& message)
{
    handle = message.readU32();
    length = message.readU32();
    offset = message.readU32();
    message.readBytes (data, (std::int32_t)length);
}

void WriteFileV1Reply::read (MidiRpcMessage& message)
{
    ok = message.readU8();
    writeValue = message.readU32();
}

//==============================================================================
void RamRange::read (MidiRpcMessage& message)
{
    fromSlot = message.readU16();
    toSlot = message.readU16();
}

void RamRange::write (MidiRpcMessage& message) const
{
    message.writeU16 (fromSlot);
    message.writeU16 (toSlot);
}

void RamListing::read (MidiRpcMessage& message)
{
    ramSlots.resize (message.checkCount (message.readU32(), RamSlotEntry::wireSize));

    for (auto& slot : ramSlots)
    {
        slot.hash = message.readU32();
        slot.size = message.readU32();
        slot.slotNumber = message.readU16();
        slot.slotFlag = message.readBool();
    }

    tracks.resize (message.checkCount (message.readU32(), RamTrackEntry::wireSize));

    for (auto& track : tracks)
    {
        track.hash = message.readU32();
        track.size = message.readU32();
        track.ramSlot = message.readU16();
    }
}

void RamClear::read (MidiRpcMessage& message)
{
    clearMode = message.readU8();

    if (clearMode == 0)
    {
        slots.resize (message.checkCount (message.readU16(), 2));

        for (auto& slot : slots)
            slot = message.readU16();
    }
    else if (clearMode == 1)
    {
        clearOption = message.readU8();
    }
}

void RamClear::write (MidiRpcMessage& message) const
{
    message.writeU8 (clearMode);

    if (clearMode == 0)
    {
        message.writeU16 ((std::uint16_t)slots.size());

        for (const auto slot : slots)
            message.writeU16 (slot);
    }
    else if (clearMode == 1)
    {
        message.writeU8 (clearOption);
    }
}

void Assignment::read (MidiRpcMessage& message)
{
    assignMode = message.readU8();

    if (assignMode == 3)
    {
        jobId = message.readU32();
        message.readU32(); // reserved, skipped only when all four bytes are there
        return;
    }

    if (assignMode == 0)
    {
        path = message.readString();
    }
    else if (assignMode != 2)
    {
        hash = message.readU32();
        size = message.readU32();
    }

    track = (std::int8_t)message.readU8();
    ramSlot = message.readU16();
    assignFlagA = message.readBool();
    assignFlagB = message.readBool();
    assignOption = message.readU8();
}

void Assignment::write (MidiRpcMessage& message) const
{
    message.writeU8 (assignMode);

    if (assignMode == 3)
    {
        message.writeU32 (jobId);
        message.writeU32 (0);
        return;
    }

    if (assignMode == 0)
    {
        message.writeString (path);
    }
    else if (assignMode != 2)
    {
        message.writeU32 (hash);
        message.writeU32 (size);
    }

    message.writeU8 ((std::uint8_t)track);
    message.writeU16 ((std::uint16_t)ramSlot);
    message.writeBool (assignFlagA);
    message.writeBool (assignFlagB);
    message.writeU8 (assignOption);
}

void AssignReply::read (MidiRpcMessage& message)
{
    ok = message.readU8();
    status = message.readU8();
    jobId = message.readU32();
}

void CompactionQuery::read (MidiRpcMessage& message)
{
    compactionOption = message.readU8();
}

void CompactionQuery::write (MidiRpcMessage& message) const
{
    message.writeU8 (compactionOption);
}

void CompactionReply::read (MidiRpcMessage& message)
{
    ok = message.readU8();
    compactionValue = message.readU32();
}
} // namespace bodies

//==============================================================================
MidiRpcFsSampleAssignRequest::MidiRpcFsSampleAssignRequest (const std::string& samplePath, int toTrack,
                                                            int slot, bool flagA, bool flagB,
                                                            std::uint8_t option)
    : MidiRpcMessage (typeId)
{
    assignMode = 0;
    path = samplePath;
    track = toTrack;
    ramSlot = slot;
    assignFlagA = flagA;
    assignFlagB = flagB;
    assignOption = option;
    write (*this);
}

MidiRpcFsSampleAssignRequest::MidiRpcFsSampleAssignRequest (std::uint32_t contentHash,
                                                            std::uint32_t sampleSize, int toTrack, int slot,
                                                            bool flagA, bool flagB, std::uint8_t option)
    : MidiRpcMessage (typeId)
{
    assignMode = 1;
    hash = contentHash;
    size = sampleSize;
    track = toTrack;
    ramSlot = slot;
    assignFlagA = flagA;
    assignFlagB = flagB;
    assignOption = option;
    write (*this);
}

MidiRpcFsSampleAssignRequest::MidiRpcFsSampleAssignRequest (int toTrack, int slot, std::uint8_t option)
    : MidiRpcMessage (typeId)
{
    assignMode = 2;
    track = toTrack;
    ramSlot = slot;
    assignFlagA = false;
    assignFlagB = false;
    assignOption = option;
    write (*this);
}

MidiRpcFsSampleAssignRequest::MidiRpcFsSampleAssignRequest (std::uint32_t job) : MidiRpcMessage (typeId)
{
    assignMode = 3;
    jobId = job;
    write (*this);
}
} // namespace elektron
