/*
 * Checks the bytes of the sample drive's and sample memory's messages, with no device or
 * connection. Requests built by their constructors go to expectRequestBody, which compares them
 * with bytes written by hand, has the factory read them back and writes them once more. Replies,
 * and requests whose reading has cases of its own, start as bytes given to receive, which puts the
 * message's first five bytes before them and returns the typed message, or null after a failed
 * expectation. Numbers are written high byte first and texts end with a 0 byte. The tests share no
 * state, so their order doesn't matter.
 */
#include "midi_rpc_test_helpers.h"

namespace midi_rpc_sample_messages_test
{
using namespace midi_rpc_test;
using namespace elektron;

// Each request stands in its own block so that its trace ends with it. A fatal assertion inside
// expectRequestBody leaves only that helper, so the blocks after a failing one still run.
TEST (SampleDriveMessages, RequestBodiesAreWrittenInWireOrderAndReadBack)
{
    // The requests that carry nothing but a path share this expectation: 15 characters and the 0
    // byte, 16 bytes in all.
    const auto path = text ("/kits/snare.wav");

    {
        // The expectations are inside a shared helper, so a failure is reported at the helper's
        // line; the trace tells which request it was.
        SCOPED_TRACE ("directory read");
        expectRequestBody (MidiRpcFsSampleReadDirRequest ("/kits/snare.wav"), path);
    }
    {
        SCOPED_TRACE ("directory create");
        expectRequestBody (MidiRpcFsSampleCreateDirRequest ("/kits/snare.wav"), path);
    }
    {
        SCOPED_TRACE ("directory delete");
        expectRequestBody (MidiRpcFsSampleDeleteDirRequest ("/kits/snare.wav"), path);
    }
    {
        SCOPED_TRACE ("file delete");
        expectRequestBody (MidiRpcFsSampleDeleteFileRequest ("/kits/snare.wav"), path);
    }
    {
        SCOPED_TRACE ("rename: current path first");
        // Two texts follow each other with only their 0 bytes to part them. Swapped paths would be
        // read back just as well, so it is the comparison with the written-out bytes that fixes
        // the order.
        expectRequestBody (MidiRpcFsSampleRenameFileRequest ("/a", "/b"), {'/', 'a', 0x00, '/', 'b', 0x00});
    }
    {
        SCOPED_TRACE ("information by path, first version");
        expectRequestBody (MidiRpcFsSampleGetFileInfoFromPathV1Request ("/kits/snare.wav"), path);
    }
    {
        SCOPED_TRACE ("information by path, second version");
        expectRequestBody (MidiRpcFsSampleGetFileInfoFromPathV2Request ("/kits/snare.wav"), path);
    }
    {
        SCOPED_TRACE ("information by hash and size");
        // The hash comes first, then the size: 96064 is 0x00017740, sent as 00 01 77 40.
        expectRequestBody (MidiRpcFsSampleGetFileInfoFromHashAndSizeRequest (0xcafef00d, 96064),
                           {0xca, 0xfe, 0xf0, 0x0d, 0x00, 0x01, 0x77, 0x40});
    }
    {
        SCOPED_TRACE ("open for read");
        expectRequestBody (MidiRpcFsSampleOpenFileForReadRequest ("/kits/snare.wav"), path);
    }
    {
        SCOPED_TRACE ("close reader");
        expectRequestBody (MidiRpcFsSampleCloseFileReaderRequest (5), u32 (5));
    }
    {
        SCOPED_TRACE ("open for write: the size before the path");
        // The constructor takes the path first, but the wire has the size first: 1000 is 0x3e8,
        // sent as 00 00 03 e8.
        expectRequestBody (MidiRpcFsSampleOpenFileForWriteRequest ("/n", 1000),
                           {0x00, 0x00, 0x03, 0xe8, '/', 'n', 0x00});
    }
    {
        SCOPED_TRACE ("close writer");
        expectRequestBody (MidiRpcFsSampleCloseFileWriterRequest (5, 96064), join ({u32 (5), u32 (96064)}));
    }
    {
        SCOPED_TRACE ("memory compaction: the option's low byte");
        // The argument is wider than its field: of 0x1234 only 0x34 is sent, and the 0x12 is lost
        // without an error.
        expectRequestBody (MidiRpcFsSampleMemoryCompactionRequest (0x1234), {0x34});
    }
}

TEST (SampleMemoryMessages, RequestBodiesAreWrittenInWireOrderAndReadBack)
{
    {
        SCOPED_TRACE ("every slot");
        // Without arguments both 16-bit slot numbers are 0xffff, which asks for all slots instead
        // of a range.
        expectRequestBody (MidiRpcFsSampleListRamRequest(), {0xff, 0xff, 0xff, 0xff});
    }
    {
        SCOPED_TRACE ("one slot");
        // 300 is 0x012c and 301 is 0x012d, each sent in two bytes.
        expectRequestBody (MidiRpcFsSampleListRamRequest (300, 301), {0x01, 0x2c, 0x01, 0x2d});
    }
    {
        SCOPED_TRACE ("clear slots 3 and 10");
        // Mode 0 carries a 16-bit count and then that many 16-bit slots: 00, then 00 02, then 00
        // 03 and 00 0a. The vector's type is spelled out to choose the constructor that takes a
        // list.
        expectRequestBody (MidiRpcFsSampleClearRamRequest (std::vector<std::uint16_t>{3, 10}),
                           {0x00, 0x00, 0x02, 0x00, 0x03, 0x00, 0x0a});
    }
    {
        SCOPED_TRACE ("purge");
        // The cast chooses the one-byte constructor; its argument follows mode byte 1, and no
        // count or slot list is sent.
        expectRequestBody (MidiRpcFsSampleClearRamRequest ((std::uint8_t)0), {0x01, 0x00});
    }
    {
        SCOPED_TRACE ("assign by path");
        // Mode 0 puts the path before the fields shared with modes 1 and 2: track 2 in one byte,
        // slot 300 as 01 2c, the two flags and the option.
        expectRequestBody (MidiRpcFsSampleAssignRequest ("/k.wav", 2, 300, true, true, 2),
                           {0x00, '/', 'k', '.', 'w', 'a', 'v', 0x00, 0x02, 0x01, 0x2c, 0x01, 0x01, 0x02});
    }
    {
        SCOPED_TRACE ("assign by hash and size, loading only");
        // Mode 1 replaces the path by hash and size. Track -1 becomes the single byte ff, and slot
        // 65535 the next two, so the three ff bytes belong to two fields. The flags differ here,
        // which shows their order.
        expectRequestBody (MidiRpcFsSampleAssignRequest (0x01020304, 0x0a0b0c0d, -1, 65535, false, true, 4),
                           {0x01, 1, 2, 3, 4, 0x0a, 0x0b, 0x0c, 0x0d, 0xff, 0xff, 0xff, 0x00, 0x01, 0x04});
    }
    {
        SCOPED_TRACE ("assign by neither");
        // Mode 2 names no sample: the track follows the mode byte at once. The flags aren't given
        // and are sent as 0.
        expectRequestBody (MidiRpcFsSampleAssignRequest (3, 4, 0),
                           {0x02, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00});
    }
    {
        SCOPED_TRACE ("state query of job 7");
        // The cast selects the constructor for a job number. Mode 3 sends the number and four more
        // zero bytes, and none of the track, slot, flag or option fields.
        expectRequestBody (MidiRpcFsSampleAssignRequest ((std::uint32_t)7), {0x03, 0, 0, 0, 7, 0, 0, 0, 0});
    }
}

// The mode byte decides which fields follow, so a reader that picked the wrong branch would take
// every later field from the wrong place.
TEST (SampleMemoryMessages, AssignmentRequestsReadTheirModesFields)
{
    // This body ends after the job number, without the four zero bytes that the request itself
    // writes, and is still accepted. The fields that mode 3 doesn't carry keep their defaults: -1
    // for track and slot, false for the flags, 1 for the option.
    const auto stateQuery = receive<MidiRpcFsSampleAssignRequest> ({0x03, 0, 0, 0, 9});
    ASSERT_NE (stateQuery, nullptr);
    EXPECT_EQ (stateQuery->jobId, 9u);
    EXPECT_EQ (stateQuery->track, -1);
    EXPECT_EQ (stateQuery->ramSlot, -1);
    EXPECT_FALSE (stateQuery->assignFlagA);
    EXPECT_FALSE (stateQuery->assignFlagB);
    EXPECT_EQ (stateQuery->assignOption, 1);

    // After the path come ff for the track, 00 07 for the slot, 01 and 00 for the flags and 01 for
    // the option. The track byte is read as signed, or at least turned into -1, while the slot
    // keeps its plain value.
    const auto loadOnly = receive<MidiRpcFsSampleAssignRequest> (
        join ({{0x00}, text ("/x"), {0xff, 0x00, 0x07, 0x01, 0x00, 0x01}}));
    ASSERT_NE (loadOnly, nullptr);
    EXPECT_EQ (loadOnly->path, "/x");
    EXPECT_EQ (loadOnly->track, -1) << "FF is no track";
    EXPECT_EQ (loadOnly->ramSlot, 7);
    EXPECT_TRUE (loadOnly->assignFlagA);
    EXPECT_FALSE (loadOnly->assignFlagB);

    // Modes other than 0, 2 and 3 carry a hash and a size, as mode 1 does.
    const auto otherMode = receive<MidiRpcFsSampleAssignRequest> (
        join ({{0x05}, u32 (11), u32 (22), {0x01, 0x00, 0x02, 0x00, 0x00, 0x02}}));
    ASSERT_NE (otherMode, nullptr);
    EXPECT_EQ (otherMode->hash, 11u);
    EXPECT_EQ (otherMode->size, 22u);
    EXPECT_EQ (otherMode->track, 1);
    EXPECT_EQ (otherMode->assignOption, 2);
    // The mode byte, eight bytes of hash and size and six bytes of common fields make 15; nothing
    // left over shows that mode 5 was read with exactly that layout.
    EXPECT_EQ (otherMode->getBytesLeft(), 0);
}

//==============================================================================
TEST (SampleDriveMessages, DirectoryListingsRunToTheEndOfTheBody)
{
    // No count comes first: a record is two 32-bit values, a flag byte, a type byte and a name,
    // repeated until the bytes run out.
    const auto listing = receive<MidiRpcFsSampleReadDirResponse> (
        join ({u32 (1), u32 (2), {0x00, 'D'}, text ("kits"), u32 (3), u32 (4), {0x01, 'F'}, text ("a.wav")}));
    ASSERT_NE (listing, nullptr);
    ASSERT_EQ (listing->entries.size(), 2u);
    EXPECT_EQ (listing->entries[0].name, "kits");
    // The directory has flag 0 and type 'D', the file flag 1 and type 'F', so a directory test
    // that looked at the flag instead of the type would fail on both.
    EXPECT_TRUE (listing->entries[0].isDirectory());
    EXPECT_EQ (listing->entries[0].entryValue1, 1u);
    EXPECT_EQ (listing->entries[0].entryValue2, 2u);
    EXPECT_EQ (listing->entries[1].name, "a.wav");
    EXPECT_FALSE (listing->entries[1].isDirectory());
    EXPECT_TRUE (listing->entries[1].entryFlag);

    // An empty body is a valid listing without entries, not a null message or one blank entry.
    const auto empty = receive<MidiRpcFsSampleReadDirResponse> ({});
    ASSERT_NE (empty, nullptr);
    EXPECT_TRUE (empty->entries.empty());

    // One byte: the two values cannot be read, the flag takes it.
    const auto oneByte = receive<MidiRpcFsSampleReadDirResponse> ({0x01});
    ASSERT_NE (oneByte, nullptr);
    ASSERT_EQ (oneByte->entries.size(), 1u);
    const MidiRpcFsSampleReadDirResponse::Entry& only = oneByte->entries[0];
    EXPECT_EQ (only.entryValue1, 0u);
    EXPECT_EQ (only.entryValue2, 0u);
    EXPECT_TRUE (only.entryFlag);
    EXPECT_EQ (only.entryType, 0);
    EXPECT_EQ (only.name, "");
}

TEST (SampleDriveMessages, EnumerationsEndWhereNoValueCanBeRead)
{
    // Unlike a directory listing, where a single byte is enough for an entry, a record starts here
    // only when its first 32-bit value is there in full.
    struct Case
    {
        const char* what;
        Bytes fields;
        std::vector<std::uint32_t> firstValues;
    };

    // A full record has four 32-bit values, 16 bytes. In the fourth case 22 bytes give one such
    // record, then the value 5 and two bytes too few for another value, so there are two records.
    // In the fifth only two bytes follow the first record, so no second one begins.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"three stray bytes", {1, 2, 3}, {}},
        {"one record", join ({u32 (1), u32 (2), u32 (3), u32 (4)}), {1}},
        {"a record and a short one",
         join ({u32 (1), u32 (2), u32 (3), u32 (4), u32 (5), {0xee, 0xee}}),
         {1, 5}},
        {"a record and two stray bytes", join ({u32 (1), u32 (2), u32 (3), u32 (4), {0xee, 0xee}}), {1}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto reply = receive<MidiRpcEnumerateFilesResponse> (c.fields);
        ASSERT_NE (reply, nullptr);
        // This has to be fatal: the loop below indexes the files by the expected count.
        ASSERT_EQ (reply->files.size(), c.firstValues.size());

        for (size_t i = 0; i < c.firstValues.size(); ++i)
            EXPECT_EQ (reply->files[i].fileValue1, c.firstValues[i]);
    }

    const auto withShortRecord = receive<MidiRpcEnumerateFilesResponse> (
        join ({u32 (1), u32 (2), u32 (3), u32 (4), u32 (5), {0xee, 0xee}}));
    ASSERT_NE (withShortRecord, nullptr);
    ASSERT_EQ (withShortRecord->files.size(), 2u);
    EXPECT_EQ (withShortRecord->files[1].fileValue2, 0u) << "missing values of a short record are 0";
    EXPECT_EQ (withShortRecord->files[0].fileValue4, 4u);

    const auto request = receive<MidiRpcEnumerateFilesRequest> ({0x07});
    ASSERT_NE (request, nullptr);
    EXPECT_EQ (request->enumerateParameter, 7);
}

TEST (SampleDriveMessages, FileRepliesReadEveryFieldWhateverTheStatus)
{
    // Both versions answer with the same fields, so they are checked through their common base,
    // which also lets one list hold both. A null from receive stays null through the cast and is
    // caught by the first assertion.
    for (const auto& reply :
         {std::static_pointer_cast<const bodies::FileInfo> (
              receive<MidiRpcFsSampleGetFileInfoFromPathV1Response> (join ({{0x00}, u32 (10), u32 (20)}))),
          std::static_pointer_cast<const bodies::FileInfo> (
              receive<MidiRpcFsSampleGetFileInfoFromPathV2Response> (join ({{0x00}, u32 (10), u32 (20)})))})
    {
        ASSERT_NE (reply, nullptr);
        // Status 0 doesn't stop the reading. The size, 10, comes before the hash, 20, the reverse
        // of the order in the request by hash and size.
        EXPECT_EQ (reply->ok, 0);
        EXPECT_EQ (reply->size, 10u);
        EXPECT_EQ (reply->hash, 20u);
    }

    const auto found = receive<MidiRpcFsSampleGetFileInfoFromHashAndSizeResponse> (
        join ({{0x01}, u32 (1), u32 (2), text ("/x.wav")}));
    ASSERT_NE (found, nullptr);
    EXPECT_EQ (found->getData().path, "/x.wav");
    EXPECT_EQ (found->getData().fileValue2, 2u);

    // The body ends after the status; the missing handle and size are left 0 and the message is
    // still typed.
    const auto refused = receive<MidiRpcFsSampleOpenFileForReadResponse> ({0x02});
    ASSERT_NE (refused, nullptr);
    EXPECT_EQ (refused->status, 2);
    EXPECT_EQ (refused->handle, 0u);
    EXPECT_EQ (refused->size, 0u);

    const auto opened =
        receive<MidiRpcFsSampleOpenFileForReadResponse> (join ({{0x01}, u32 (5), u32 (96064)}));
    ASSERT_NE (opened, nullptr);
    EXPECT_EQ (opened->handle, 5u);
    EXPECT_EQ (opened->size, 96064u);

    const auto readerClosed = receive<MidiRpcFsSampleCloseFileReaderResponse> (join ({u32 (1), u32 (2)}));
    ASSERT_NE (readerClosed, nullptr);
    EXPECT_EQ (readerClosed->closeValue, 1u) << "no status byte comes first";
    EXPECT_EQ (readerClosed->closeValue2, 2u);

    // The handle is read although the status is 0, so callers must look at the status before they
    // use it.
    const auto forWrite = receive<MidiRpcFsSampleOpenFileForWriteResponse> (join ({{0x00}, u32 (8)}));
    ASSERT_NE (forWrite, nullptr);
    EXPECT_EQ (forWrite->handle, 8u);

    const auto writerClosed =
        receive<MidiRpcFsSampleCloseFileWriterResponse> (join ({{0x00}, u32 (1), u32 (2)}));
    ASSERT_NE (writerClosed, nullptr);
    EXPECT_EQ (writerClosed->closeValue2, 2u);
}

TEST (SampleDriveMessages, FirstVersionTransfersReadTheirBlocksByTheirLength)
{
    // The length comes before the offset, so 200 is the number of bytes wanted and 1000 the place
    // to start.
    const auto readRequest =
        receive<MidiRpcFsSampleReadFileV1Request> (join ({u32 (5), u32 (200), u32 (1000)}));
    ASSERT_NE (readRequest, nullptr);
    EXPECT_EQ (readRequest->length, 200u);
    EXPECT_EQ (readRequest->offset, 1000u);

    // The second number after the status, 3, is the block's length, yet only two bytes follow the
    // last number. The block keeps its stated length and its missing byte is 0, giving 1, 2, 0.
    const auto readReply = receive<MidiRpcFsSampleReadFileV1Response> (
        join ({{0x01}, u32 (9), u32 (3), u32 (7), u32 (8), {1, 2}}));
    ASSERT_NE (readReply, nullptr);
    EXPECT_EQ (readReply->readValue1, 9u);
    EXPECT_EQ (readReply->readValue3, 8u);
    EXPECT_EQ (readReply->data, (Bytes{1, 2, 0}));

    // The block's length, 2, is separated from the block by the offset, 64.
    const auto writeRequest =
        receive<MidiRpcFsSampleWriteFileV1Request> (join ({u32 (5), u32 (2), u32 (64), {0xaa, 0xbb}}));
    ASSERT_NE (writeRequest, nullptr);
    EXPECT_EQ (writeRequest->offset, 64u);
    EXPECT_EQ (writeRequest->data, (Bytes{0xaa, 0xbb}));

    const auto writeReply = receive<MidiRpcFsSampleWriteFileV1Response> (join ({{0x01}, u32 (2)}));
    ASSERT_NE (writeReply, nullptr);
    EXPECT_EQ (writeReply->writeValue, 2u);
}

TEST (SampleMemoryMessages, RamListingsReadBothCountedLists)
{
    // Each list has its own 32-bit count. A slot takes 11 bytes: hash, size, slot number and flag.
    // A track takes 10, as it has no flag; reading one there would break the end of the body,
    // which the check for no bytes left would show.
    const auto listing = receive<MidiRpcFsSampleListRamResponse> (join ({u32 (2),
                                                                         u32 (0xaaaa),
                                                                         u32 (100),
                                                                         u16 (1),
                                                                         {0x01},
                                                                         u32 (0),
                                                                         u32 (0),
                                                                         u16 (2),
                                                                         {0x00},
                                                                         u32 (1),
                                                                         u32 (0xaaaa),
                                                                         u32 (100),
                                                                         u16 (1)}));
    ASSERT_NE (listing, nullptr);
    const auto memory = listing->getData();
    ASSERT_EQ (memory.ramSlots.size(), 2u);
    EXPECT_EQ (memory.ramSlots[0].hash, 0xaaaau);
    EXPECT_EQ (memory.ramSlots[0].size, 100u);
    EXPECT_EQ (memory.ramSlots[0].slotNumber, 1);
    EXPECT_TRUE (memory.ramSlots[0].slotFlag);
    EXPECT_EQ (memory.ramSlots[1].slotNumber, 2);
    ASSERT_EQ (memory.tracks.size(), 1u);
    EXPECT_EQ (memory.tracks[0].ramSlot, 1);
    EXPECT_EQ (listing->getBytesLeft(), 0);

    // Three slots need 33 bytes and only 4 are there. The first hash is read, the rest is 0, and
    // the track count, which can't be read either, gives an empty list.
    const auto shortList = receive<MidiRpcFsSampleListRamResponse> (join ({u32 (3), u32 (0xbbbb)}));
    ASSERT_NE (shortList, nullptr);
    ASSERT_EQ (shortList->ramSlots.size(), 3u) << "zero-filled entries for a small shortfall";
    EXPECT_EQ (shortList->ramSlots[0].hash, 0xbbbbu);
    EXPECT_EQ (shortList->ramSlots[2].hash, 0u);
    EXPECT_TRUE (shortList->tracks.empty());
    EXPECT_FALSE (shortList->isMalformed());

    // Ten slots of 11 bytes use up the 110 zeros, so the slot list is complete and the fault lies
    // in the track count alone. 0x10000000 is over 268 million entries; the reader marks the
    // message malformed and makes none of them.
    const auto impossible =
        receive<MidiRpcFsSampleListRamResponse> (join ({u32 (10), Bytes (110, 0), u32 (0x10000000)}));
    ASSERT_NE (impossible, nullptr);
    EXPECT_TRUE (impossible->isMalformed());
    EXPECT_TRUE (impossible->tracks.empty());

    // 65535 slot numbers of 2 bytes each are more than a frame holds; 100 are only zero-filled.
    const auto impossibleClear = receive<MidiRpcFsSampleClearRamRequest> ({0x00, 0xff, 0xff});
    ASSERT_NE (impossibleClear, nullptr);
    EXPECT_TRUE (impossibleClear->isMalformed());
    EXPECT_TRUE (impossibleClear->slots.empty());

    // 0x0064 is a count of 100, but only one slot number follows. Slot 3 is read and the other 99
    // entries are 0, without the message being marked malformed.
    const auto shortClear = receive<MidiRpcFsSampleClearRamRequest> ({0x00, 0x00, 0x64, 0x00, 0x03});
    ASSERT_NE (shortClear, nullptr);
    EXPECT_FALSE (shortClear->isMalformed());
    ASSERT_EQ (shortClear->slots.size(), 100u);
    EXPECT_EQ (shortClear->slots[0], 3);
    EXPECT_EQ (shortClear->slots[99], 0);
}

TEST (SampleMemoryMessages, ClearAssignAndCompactionRepliesReadTheirFields)
{
    const auto cleared = receive<MidiRpcFsSampleClearRamResponse> (join ({{0x00}, text ("locked")}));
    ASSERT_NE (cleared, nullptr);
    EXPECT_EQ (cleared->getData().errorText, "locked");

    const auto assigned = receive<MidiRpcFsSampleAssignResponse> (join ({{0x01, 0x01}, u32 (77)}));
    ASSERT_NE (assigned, nullptr);
    EXPECT_EQ (assigned->status, 1);
    EXPECT_EQ (assigned->jobId, 77u);

    const auto compacted = receive<MidiRpcFsSampleMemoryCompactionResponse> (join ({{0x00}, u32 (3)}));
    ASSERT_NE (compacted, nullptr);
    EXPECT_EQ (compacted->compactionValue, 3u);

    // Only the mode byte is taken, so the 05 is left unread; the leftover byte is no reason to
    // refuse the message.
    const auto modeTwoClear = receive<MidiRpcFsSampleClearRamRequest> ({0x02, 0x05});
    ASSERT_NE (modeTwoClear, nullptr);
    EXPECT_EQ (modeTwoClear->getBytesLeft(), 1) << "a mode other than 0 and 1 has no further fields";
}
} // namespace midi_rpc_sample_messages_test
