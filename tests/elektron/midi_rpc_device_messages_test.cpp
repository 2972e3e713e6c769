/*
 * Pins down the wire format of the device and storage messages, field by field. Requests are built
 * from their arguments and compared with the expected bytes. Replies go the other way: a body is
 * put together from small byte helpers, received as a typed message and read through its fields.
 * Besides well-formed replies, many cases cut a body short or give it an impossible length. They
 * keep apart what is filled with zeros and what marks a message as malformed.
 */
#include "midi_rpc_test_helpers.h"

#include <cstddef>

namespace midi_rpc_device_messages_test
{
using namespace midi_rpc_test;
using namespace elektron;

TEST (DeviceMessages, RequestsWithoutFieldsAreTheHeaderAlone)
{
    const MidiRpcPingRequest ping;
    const MidiRpcSoftwareVersionRequest version;
    const MidiRpcDeviceUIDRequest uid;
    const MidiRpcTempoReadRequest tempo;

    for (const MidiRpcMessage* request : {(const MidiRpcMessage*)&ping, (const MidiRpcMessage*)&version,
                                          (const MidiRpcMessage*)&uid, (const MidiRpcMessage*)&tempo})
    {
        SCOPED_TRACE ((int)request->getType());
        // The header is five bytes: the sequence number and the number answered, two bytes each,
        // and the type. A request answers nothing, so its second number is 0.
        EXPECT_EQ (request->getBody().size(), 5u);
        EXPECT_EQ (request->getResponseToSeqNr(), 0);
    }

    EXPECT_EQ (ping.getType(), 1);
    EXPECT_EQ (version.getType(), 2);
    EXPECT_EQ (uid.getType(), 3);
    EXPECT_EQ (tempo.getType(), 6);
}

TEST (DeviceMessages, RequestBodiesAreWrittenInWireOrderAndReadBack)
{
    {
        SCOPED_TRACE ("storage space");
        expectRequestBody (MidiRpcStorageSpaceRequest (2), {0x02});
    }

    // Beats per minute × 120 in single precision, truncated toward zero.
    struct TempoCase
    {
        float bpm;
        std::uint32_t sent;
    };

    // 99.999 × 120 = 11999.88 and is sent as 11999, so nothing is rounded up. 0.004 × 120 = 0.48
    // becomes 0. A negative tempo is sent as 0 as well, where a plain conversion to an unsigned
    // value could give a huge number.
    const TempoCase tempi[] = {{120.0f, 14400}, {120.5f, 14460}, {99.999f, 11999},
                               {0.0f, 0},       {0.004f, 0},     {-5.0f, 0}};

    for (const auto& c : tempi)
    {
        SCOPED_TRACE (c.bpm);
        const MidiRpcTempoWriteRequest request (2, c.bpm);
        EXPECT_EQ (request.tempo, c.sent);
        expectRequestBody (request, join ({{0x02}, u32 (c.sent)}));
    }

    {
        SCOPED_TRACE ("data list, short form");
        // The two numbers left out are sent as 0, so the short form has the same layout as the
        // long one.
        expectRequestBody (MidiRpcDataListRequest ("/songs"),
                           join ({text ("/songs"), u32 (0), u32 (0), {0x00}}));
    }
    {
        SCOPED_TRACE ("data list with arguments");
        expectRequestBody (MidiRpcDataListRequest ("/", 5, 0x01020304),
                           join ({text ("/"), u32 (5), u32 (0x01020304), {0x00}}));
    }
    {
        SCOPED_TRACE ("data read open: chunks of 2048 and the option set");
        // The path ends with a zero byte, then come 0x00000800 = 2048 with the highest byte first
        // and the option byte 1.
        expectRequestBody (MidiRpcDataReadOpenRequest ("/p"), {'/', 'p', 0x00, 0x00, 0x00, 0x08, 0x00, 0x01});
    }
    {
        SCOPED_TRACE ("data read partial");
        expectRequestBody (MidiRpcDataReadPartialRequest (7, 2), join ({u32 (7), u32 (2)}));
    }
    {
        SCOPED_TRACE ("data read close");
        expectRequestBody (MidiRpcDataReadCloseRequest (0xdeadbeef), {0xde, 0xad, 0xbe, 0xef});
    }
    {
        SCOPED_TRACE ("data write open: the size before the path");
        // 1000 is 0x000003e8. The order is the reverse of the read request, where the path comes
        // first, so the two cannot share one writer unchanged.
        expectRequestBody (MidiRpcDataWriteOpenRequest ("/p", 1000),
                           {0x00, 0x00, 0x03, 0xe8, '/', 'p', 0x00});
    }
    {
        SCOPED_TRACE ("data write partial");
        const std::uint8_t chunk[] = {1, 2, 3};
        const MidiRpcDataWritePartialRequest request (3, 1, chunk, 3);
        // The checksum and the length both stand before the data they describe, the checksum
        // first.
        expectRequestBody (request, join ({u32 (3), u32 (1), u32 (0x5502a6f0), u32 (3), {1, 2, 3}}));
    }
    {
        SCOPED_TRACE ("data write partial of nothing");
        // A null pointer is accepted when the length is 0. The checksum of no data is 0xffffffff,
        // not 0, so an empty chunk still carries a checksum that is not zero.
        const MidiRpcDataWritePartialRequest request (3, 4, nullptr, 0);
        EXPECT_TRUE (request.data.empty());
        expectRequestBody (request, join ({u32 (3), u32 (4), u32 (0xffffffff), u32 (0)}));
    }
    {
        SCOPED_TRACE ("data write close");
        expectRequestBody (MidiRpcDataWriteCloseRequest (3, 4096), join ({u32 (3), u32 (4096)}));
    }

    // Move, copy, swap and rename share one layout: the source path, then the target, each with
    // its closing zero. Swapping the two would still give a valid message, but one that acts the
    // wrong way round.
    const auto twoPaths = join ({text ("/from"), text ("/to")});
    {
        SCOPED_TRACE ("move");
        expectRequestBody (MidiRpcDataMoveRequest ("/from", "/to"), twoPaths);
    }
    {
        SCOPED_TRACE ("copy");
        expectRequestBody (MidiRpcDataCopyRequest ("/from", "/to"), twoPaths);
    }
    {
        SCOPED_TRACE ("swap");
        expectRequestBody (MidiRpcDataSwapRequest ("/from", "/to"), twoPaths);
    }
    {
        SCOPED_TRACE ("rename");
        expectRequestBody (MidiRpcDataRenameRequest ("/from", "/to"), twoPaths);
    }
    {
        SCOPED_TRACE ("clear");
        expectRequestBody (MidiRpcDataClearRequest ("/old"), text ("/old"));
    }
}

//==============================================================================
TEST (DeviceMessages, PingRepliesListTheSupportedIdsAsTheirCountSays)
{
    const auto full =
        receive<MidiRpcPingResponse> (join ({{0x0c, 0x03, 0x01, 0x06, 0x05}, text ("Sampler")}));
    ASSERT_NE (full, nullptr);
    const auto info = full->getDeviceInfo();
    EXPECT_EQ (info.deviceType, 12);
    EXPECT_EQ (info.supportedIds, (Bytes{1, 6, 5}));
    EXPECT_EQ (info.deviceText, "Sampler");

    const auto none = receive<MidiRpcPingResponse> ({0x0c, 0x00});
    ASSERT_NE (none, nullptr);
    EXPECT_TRUE (none->supportedIds.empty());

    // The count says five but only two ids follow. The list keeps the announced length, the text
    // finds nothing left to read, and the reply still counts as usable.
    const auto cutShort = receive<MidiRpcPingResponse> ({0x0c, 0x05, 0x01, 0x02});
    ASSERT_NE (cutShort, nullptr);
    EXPECT_EQ (cutShort->supportedIds, (Bytes{1, 2, 0, 0, 0})) << "missing ids are 0, which no request has";
    EXPECT_EQ (cutShort->deviceText, "");
    EXPECT_FALSE (cutShort->isMalformed());
}

TEST (DeviceMessages, InformationRepliesReadTheirFieldsAndZeroWhatIsMissing)
{
    const auto version = receive<MidiRpcSoftwareVersionResponse> (join ({text ("1.40"), text ("build 7")}));
    ASSERT_NE (version, nullptr);
    EXPECT_EQ (version->getData().versionText, "1.40");
    EXPECT_EQ (version->getData().versionDetail, "build 7");

    const auto uid = receive<MidiRpcDeviceUIDResponse> ({0x12, 0x34, 0x56, 0x78});
    ASSERT_NE (uid, nullptr);
    EXPECT_EQ (uid->getData().uid, 0x12345678u);

    // One byte and two 8-byte amounts; a byte less loses the second amount.
    const Bytes amounts{0x01, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x00};
    const auto storage = receive<MidiRpcStorageSpaceResponse> (amounts);
    ASSERT_NE (storage, nullptr);
    EXPECT_EQ (storage->ok, 1);
    EXPECT_EQ (storage->amount1, 0x100000000u);
    EXPECT_EQ (storage->amount2, 0x1000u);

    // Seven of the eight bytes of the second amount are left. They are not read as a smaller
    // number: the whole field becomes 0, while the fields before it keep their values.
    const auto shortStorage =
        receive<MidiRpcStorageSpaceResponse> (Bytes (amounts.begin(), amounts.end() - 1));
    ASSERT_NE (shortStorage, nullptr);
    EXPECT_EQ (shortStorage->amount1, 0x100000000u);
    EXPECT_EQ (shortStorage->amount2, 0u);

    // Even a reply with no fields at all gives an object, with a status of 0 that reads as a
    // failure.
    const auto emptyStorage = receive<MidiRpcStorageSpaceResponse> ({});
    ASSERT_NE (emptyStorage, nullptr);
    EXPECT_EQ (emptyStorage->ok, 0);
    EXPECT_EQ (emptyStorage->amount1, 0u);
    EXPECT_EQ (emptyStorage->amount2, 0u);
}

TEST (DeviceMessages, ScreenshotRepliesHaveAnEmptyImageWithoutAUsableLength)
{
    const auto picture =
        receive<MidiRpcScreenshotResponse> (join ({{0x01}, u16 (128), u16 (64), u32 (2), {0xaa, 0xbb}}));
    ASSERT_NE (picture, nullptr);
    EXPECT_EQ (picture->imageWidth, 128);
    EXPECT_EQ (picture->imageHeight, 64);
    EXPECT_EQ (picture->imageData, (Bytes{0xaa, 0xbb}));

    // A length with its top bit set would be negative as a signed number. The image stays empty,
    // although two bytes do follow, and the message is not marked as malformed.
    const auto topBit =
        receive<MidiRpcScreenshotResponse> (join ({{0x01}, u16 (1), u16 (1), u32 (0x80000002), {1, 2}}));
    ASSERT_NE (topBit, nullptr);
    EXPECT_TRUE (topBit->imageData.empty());
    EXPECT_FALSE (topBit->isMalformed());

    // Width and height are complete, but only two of the four length bytes are there, so there is
    // no length to go by.
    const auto noLength = receive<MidiRpcScreenshotResponse> ({0x01, 0x00, 0x10, 0x00, 0x10, 0x00, 0x00});
    ASSERT_NE (noLength, nullptr);
    EXPECT_TRUE (noLength->imageData.empty());
}

TEST (DeviceMessages, TempoRepliesHoldTheFirstTwoTempiSwapped)
{
    // Divided by 120, the first three words are 120, 100 and 150 beats per minute. All five
    // differ, so a mix-up between any two fields would be noticed.
    const auto fields = join ({{0x01}, u32 (14400), u32 (12000), u32 (18000), u32 (4), u32 (5)});
    const auto reply = receive<MidiRpcTempoReadResponse> (fields);
    ASSERT_NE (reply, nullptr);
    const auto tempo = reply->getData();
    EXPECT_EQ (tempo.tempoSelector, 1);
    EXPECT_EQ (tempo.tempoA, 14400u)
        << "the first word on the wire; selector 1 picks it: 120 beats per minute";
    EXPECT_EQ (tempo.tempoB, 12000u);
    EXPECT_EQ (tempo.tempoC, 18000u);
    EXPECT_EQ (tempo.tempoD, 4u);
    EXPECT_EQ (tempo.tempoE, 5u);

    // Selector 0, 1, 2 picks the first, second and third member as declared: B, A, C.
    using Record = MidiRpcTempoReadResponse::Data;
    // The selector counts members in memory, not words on the wire. If the declarations were put
    // in wire order, selector 1 would pick 12000, which is 100 beats per minute, instead of 14400.
    EXPECT_LT (offsetof (Record, tempoB), offsetof (Record, tempoA));
    EXPECT_LT (offsetof (Record, tempoA), offsetof (Record, tempoC));

    const auto written = receive<MidiRpcTempoWriteResponse> ({0x01});
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getData().ok, 1);
}

//==============================================================================
TEST (DataStorageMessages, ListRepliesReadEntriesByTheirKind)
{
    // After the status come two results and the count, then for each entry a name, a flag and a
    // kind. The kind decides what follows: one number for kind 1; two numbers, a short one and two
    // flags for kind 2; nothing for kind 9. Entries carry no length, so reading one byte too many
    // or too few would shift all later ones.
    const auto fields = join ({{0x01},
                               u32 (10),
                               u32 (20),
                               u32 (3),
                               text ("one"),
                               {0x01, 0x01},
                               u32 (5),
                               text ("two"),
                               {0x00, 0x02},
                               u32 (6),
                               u32 (7),
                               u16 (8),
                               {0x01, 0x00},
                               text ("odd"),
                               {0x01, 0x09}});
    const auto reply = receive<MidiRpcDataListResponse> (fields);
    ASSERT_NE (reply, nullptr);
    const auto listing = reply->getData();
    EXPECT_EQ (listing.ok, 1);
    EXPECT_EQ (listing.listResult1, 10u);
    EXPECT_EQ (listing.listResult2, 20u);
    ASSERT_EQ (listing.entries.size(), 3u);

    const auto& one = listing.entries[0];
    EXPECT_EQ (one.name, "one");
    EXPECT_TRUE (one.entryFlag);
    EXPECT_EQ (one.entryKind, 1);
    // The next entry's name begins right after this value; reading a second one here would swallow
    // its first letters.
    EXPECT_EQ (one.entryValue1, 5u) << "kind 1 carries exactly one value";
    EXPECT_EQ (one.entryValue2, 0u);

    const auto& two = listing.entries[1];
    EXPECT_EQ (two.name, "two");
    EXPECT_EQ (two.entryValue1, 6u);
    EXPECT_EQ (two.entryValue2, 7u);
    EXPECT_EQ (two.entryValue3, 8);
    EXPECT_TRUE (two.entryFlag2);
    EXPECT_FALSE (two.entryFlag3);

    const auto& odd = listing.entries[2];
    EXPECT_EQ (odd.name, "odd");
    EXPECT_EQ (odd.entryKind, 9) << "another kind ends after its kind byte";
    // Nothing left over means that every entry was read at exactly its own size.
    EXPECT_EQ (reply->getBytesLeft(), 0);
}

TEST (DataStorageMessages, ListRepliesWithFailureOrShortOrImpossibleCounts)
{
    // A failure with no text behind it is accepted and gives an empty error text.
    const auto bare = receive<MidiRpcDataListResponse> ({0x00});
    ASSERT_NE (bare, nullptr);
    EXPECT_EQ (bare->errorText, "");
    EXPECT_TRUE (bare->entries.empty());

    const auto failed = receive<MidiRpcDataListResponse> (join ({{0x00}, text ("No such dir")}));
    ASSERT_NE (failed, nullptr);
    EXPECT_EQ (failed->errorText, "No such dir");

    // Three entries are announced and one is there. The list still gets three, so a caller has to
    // expect entries with an empty name at the end.
    const auto shortList = receive<MidiRpcDataListResponse> (
        join ({{0x01}, u32 (1), u32 (2), u32 (3), text ("only"), {0x00, 0x00}}));
    ASSERT_NE (shortList, nullptr);
    ASSERT_EQ (shortList->entries.size(), 3u) << "a small shortfall gives zero-filled entries";
    EXPECT_EQ (shortList->entries[0].name, "only");
    EXPECT_EQ (shortList->entries[2].name, "");
    EXPECT_FALSE (shortList->isMalformed());

    // This count could never be met by the bytes of a frame, so it is refused as a whole and the
    // list stays empty instead of being filled up with zeros.
    const auto impossible =
        receive<MidiRpcDataListResponse> (join ({{0x01}, u32 (1), u32 (2), u32 (0xffffffff)}));
    ASSERT_NE (impossible, nullptr);
    EXPECT_TRUE (impossible->isMalformed()) << "four thousand million entries fit into no frame";
    EXPECT_TRUE (impossible->entries.empty());
}

TEST (DataStorageMessages, StatusRepliesReadResultsOnSuccessAndTheTextOtherwise)
{
    const auto opened = receive<MidiRpcDataReadOpenResponse> (join ({{0x01}, u32 (7), u32 (5000), {0x01}}));
    ASSERT_NE (opened, nullptr);
    EXPECT_EQ (opened->handle, 7u);
    EXPECT_EQ (opened->size, 5000u);
    EXPECT_TRUE (opened->openFlag);
    EXPECT_EQ (opened->errorText, "");

    // A number follows the text here, but after a failure it is not taken as the handle, which
    // stays 0.
    const auto refused = receive<MidiRpcDataReadOpenResponse> (join ({{0x00}, text ("busy"), u32 (7)}));
    ASSERT_NE (refused, nullptr);
    EXPECT_EQ (refused->errorText, "busy");
    EXPECT_EQ (refused->handle, 0u);

    const auto chunk = receive<MidiRpcDataReadPartialResponse> (
        join ({{0x01}, u32 (7), u32 (1), u32 (2), {0x01}, u32 (0xbef3dea1), u32 (3), {0xaa, 0xbb, 0xcc}}));
    ASSERT_NE (chunk, nullptr);
    const auto partial = chunk->getData();
    EXPECT_EQ (partial.handle, 7u);
    EXPECT_EQ (partial.partialValue1, 1u);
    EXPECT_EQ (partial.partialValue2, 2u);
    EXPECT_TRUE (partial.lastChunk);
    EXPECT_EQ (partial.checksum, 0xbef3dea1u);
    EXPECT_EQ (partial.data, (Bytes{0xaa, 0xbb, 0xcc}));
    // The checksum covers the data bytes alone, not the numbers before them. Receiving the chunk
    // does not replace the sent value, so a caller can compare the two as done here.
    EXPECT_EQ (partial.checksum, rpcChecksum (partial.data.data(), partial.data.size()));

    // Four bytes are announced and one arrives; the other three are filled with zeros. The data
    // then has the announced size, and a length check alone would not notice the loss.
    const auto cutChunk = receive<MidiRpcDataReadPartialResponse> (
        join ({{0x01}, u32 (7), u32 (1), u32 (2), {0x00}, u32 (0), u32 (4), {0xaa}}));
    ASSERT_NE (cutChunk, nullptr);
    EXPECT_EQ (cutChunk->data, (Bytes{0xaa, 0, 0, 0}));

    // This length is still positive as a signed number, so a check of the sign would let it
    // through. It is refused because no frame could hold that much.
    const auto hugeChunk = receive<MidiRpcDataReadPartialResponse> (
        join ({{0x01}, u32 (7), u32 (1), u32 (2), {0x00}, u32 (0), u32 (0x7fffffff)}));
    ASSERT_NE (hugeChunk, nullptr);
    EXPECT_TRUE (hugeChunk->isMalformed());
    EXPECT_TRUE (hugeChunk->data.empty());

    const auto closed = receive<MidiRpcDataReadCloseResponse> (join ({{0x01}, u32 (9), u32 (5000)}));
    ASSERT_NE (closed, nullptr);
    EXPECT_EQ (closed->closeValue, 9u);
    EXPECT_EQ (closed->size, 5000u);

    const auto created = receive<MidiRpcDataWriteOpenResponse> (join ({{0x01}, u32 (11)}));
    ASSERT_NE (created, nullptr);
    EXPECT_EQ (created->handle, 11u);

    // On success three numbers are read and the retry flag keeps its default. The flag is on the
    // wire only after a failure, as the next reply shows.
    const auto written =
        receive<MidiRpcDataWritePartialResponse> (join ({{0x01}, u32 (1), u32 (2), u32 (3)}));
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->partialValue3, 3u);
    EXPECT_FALSE (written->retryFlag);

    // The flag stands behind the closing zero of the text, so the text has to be read first even
    // by a caller who only wants to know whether to try again.
    const auto retry = receive<MidiRpcDataWritePartialResponse> (join ({{0x00}, text ("again"), {0x01}}));
    ASSERT_NE (retry, nullptr);
    EXPECT_EQ (retry->errorText, "again");
    EXPECT_TRUE (retry->retryFlag) << "one more byte after the error text";
    EXPECT_EQ (retry->getBytesLeft(), 0);

    const auto finished = receive<MidiRpcDataWriteCloseResponse> (join ({{0x01}, u32 (1), u32 (2)}));
    ASSERT_NE (finished, nullptr);
    EXPECT_EQ (finished->closeValue, 1u);
    EXPECT_EQ (finished->closeValue2, 2u);

    // The missing status is read as 0, so the reply takes the failure path and finds no text there
    // either.
    const auto silent = receive<MidiRpcDataWriteCloseResponse> ({});
    ASSERT_NE (silent, nullptr);
    EXPECT_EQ (silent->ok, 0) << "a reply without a status is a failure";
    EXPECT_EQ (silent->errorText, "");
    EXPECT_FALSE (silent->isMalformed());
}

TEST (DataStorageMessages, PathOperationRepliesCarryTheirTextOnlyOnFailure)
{
    const auto failure = join ({{0x00}, text ("exists")});
    // The text behind the status is there to tempt the reader: it would become the error text if
    // the status were not looked at first.
    const auto success = Bytes{0x01, 'x', 0x00};

    // Takes the replies as auto because each message class has its own type. They only need to
    // share getData() with a status and an error text, so one set of checks serves all five
    // operations.
    const auto check = [&] (auto typedFailure, auto typedSuccess)
    {
        ASSERT_NE (typedFailure, nullptr);
        ASSERT_NE (typedSuccess, nullptr);
        EXPECT_EQ (typedFailure->getData().ok, 0);
        EXPECT_EQ (typedFailure->getData().errorText, "exists");
        EXPECT_EQ (typedSuccess->getData().ok, 1);
        EXPECT_EQ (typedSuccess->getData().errorText, "") << "no text is read after a non-zero status";
    };

    check (receive<MidiRpcDataMoveResponse> (failure), receive<MidiRpcDataMoveResponse> (success));
    check (receive<MidiRpcDataCopyResponse> (failure), receive<MidiRpcDataCopyResponse> (success));
    check (receive<MidiRpcDataClearResponse> (failure), receive<MidiRpcDataClearResponse> (success));
    check (receive<MidiRpcDataSwapResponse> (failure), receive<MidiRpcDataSwapResponse> (success));
    check (receive<MidiRpcDataRenameResponse> (failure), receive<MidiRpcDataRenameResponse> (success));
}
} // namespace midi_rpc_device_messages_test
