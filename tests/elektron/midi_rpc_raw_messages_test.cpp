#include "midi_rpc_test_helpers.h"

namespace midi_rpc_raw_messages_test
{
using namespace midi_rpc_test;
using namespace elektron;

TEST (RawDriveMessages, RequestsHaveTheSampleDrivesBodiesUnderTheirOwnTypes)
{
    struct Pair
    {
        const char* what;
        std::shared_ptr<MidiRpcMessage> raw, sample;
        int rawType;
    };

    const Pair pairs[] = {
        {"directory read", std::make_shared<MidiRpcFsRawReadDirRequest> ("/r"),
         std::make_shared<MidiRpcFsSampleReadDirRequest> ("/r"), 20},
        {"directory create", std::make_shared<MidiRpcFsRawCreateDirRequest> ("/r"),
         std::make_shared<MidiRpcFsSampleCreateDirRequest> ("/r"), 21},
        {"directory delete", std::make_shared<MidiRpcFsRawDeleteDirRequest> ("/r"),
         std::make_shared<MidiRpcFsSampleDeleteDirRequest> ("/r"), 22},
        {"file delete", std::make_shared<MidiRpcFsRawDeleteFileRequest> ("/r"),
         std::make_shared<MidiRpcFsSampleDeleteFileRequest> ("/r"), 36},
        {"rename", std::make_shared<MidiRpcFsRawRenameFileRequest> ("/a", "/b"),
         std::make_shared<MidiRpcFsSampleRenameFileRequest> ("/a", "/b"), 37},
        {"by hash and size", std::make_shared<MidiRpcFsRawGetFileInfoFromHashAndSizeRequest> (1, 2),
         std::make_shared<MidiRpcFsSampleGetFileInfoFromHashAndSizeRequest> (1, 2), 39},
        {"open for read", std::make_shared<MidiRpcFsRawOpenFileForReadRequest> ("/r"),
         std::make_shared<MidiRpcFsSampleOpenFileForReadRequest> ("/r"), 51},
        {"close reader", std::make_shared<MidiRpcFsRawCloseFileReaderRequest> (4),
         std::make_shared<MidiRpcFsSampleCloseFileReaderRequest> (4), 52},
        {"information by path", std::make_shared<MidiRpcFsRawGetFileInfoFromPathV2Request> ("/r"),
         std::make_shared<MidiRpcFsSampleGetFileInfoFromPathV2Request> ("/r"), 56},
        {"open for write", std::make_shared<MidiRpcFsRawOpenFileForWriteRequest> ("/r", 9),
         std::make_shared<MidiRpcFsSampleOpenFileForWriteRequest> ("/r", 9), 67},
        {"close writer", std::make_shared<MidiRpcFsRawCloseFileWriterRequest> (4, 9),
         std::make_shared<MidiRpcFsSampleCloseFileWriterRequest> (4, 9), 68},
    };

    for (const auto& pair : pairs)
    {
        SCOPED_TRACE (pair.what);
        EXPECT_EQ (pair.raw->getType(), pair.rawType);
        EXPECT_EQ (fieldsOf (*pair.raw), fieldsOf (*pair.sample));
    }

    {
        SCOPED_TRACE ("open for write: the size before the path");
        expectRequestBody (MidiRpcFsRawOpenFileForWriteRequest ("/n", 1000),
                           {0x00, 0x00, 0x03, 0xe8, '/', 'n', 0x00});
    }
    {
        SCOPED_TRACE ("close writer");
        expectRequestBody (MidiRpcFsRawCloseFileWriterRequest (5, 6), join ({u32 (5), u32 (6)}));
    }
    {
        SCOPED_TRACE ("directory read");
        expectRequestBody (MidiRpcFsRawReadDirRequest ("/"), {'/', 0x00});
    }
}

TEST (RawDriveMessages, RepliesReadAsTheSampleDrivesDo)
{
    const auto listing =
        receive<MidiRpcFsRawReadDirResponse> (join ({u32 (1), u32 (2), {0x00, 'D'}, text ("sub")}));
    ASSERT_NE (listing, nullptr);
    ASSERT_EQ (listing->entries.size(), 1u);
    const MidiRpcFsRawReadDirResponse::Entry& entry = listing->entries[0];
    EXPECT_TRUE (entry.isDirectory());
    EXPECT_EQ (entry.name, "sub");

    const auto info =
        receive<MidiRpcFsRawGetFileInfoFromPathV1Response> (join ({{0x01}, u32 (10), u32 (20)}));
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->size, 10u);
    EXPECT_EQ (info->hash, 20u);

    const auto opened = receive<MidiRpcFsRawOpenFileForReadResponse> ({0x03});
    ASSERT_NE (opened, nullptr);
    EXPECT_EQ (opened->getData().status, 3);
    EXPECT_EQ (opened->getData().handle, 0u);

    const auto created = receive<MidiRpcFsRawCreateDirResponse> ({0x01});
    ASSERT_NE (created, nullptr);
    EXPECT_EQ (created->getData().ok, 1);

    const auto pathRequest = receive<MidiRpcFsRawGetFileInfoFromPathV1Request> (text ("/q"));
    ASSERT_NE (pathRequest, nullptr);
    EXPECT_EQ (pathRequest->path, "/q");
}

//==============================================================================
TEST (FileTransferMessages, SecondVersionRequestsPutTheLengthBeforeTheOffset)
{
    {
        SCOPED_TRACE ("read 200 bytes at 1000 of handle 5");
        const auto expected = Bytes{0, 0, 0, 5, 0, 0, 0, 0xc8, 0, 0, 0x03, 0xe8};
        expectRequestBody (MidiRpcFsSampleReadFileV2Request (5, 200, 1000), expected);
        expectRequestBody (MidiRpcFsRawReadFileV2Request (5, 200, 1000), expected);
    }
    {
        SCOPED_TRACE ("write 3 bytes at 32768 of handle 9");
        const std::uint8_t bytes[] = {0xaa, 0xbb, 0xcc};
        const auto expected =
            join ({u32 (9), u32 (3), {0x00, 0x00, 0x80, 0x00}, u32 (0xbef3dea1), {0xaa, 0xbb, 0xcc}});
        expectRequestBody (MidiRpcFsSampleWriteFileV2Request (9, 32768, bytes, 3), expected);
        expectRequestBody (MidiRpcFsRawWriteFileV2Request (9, 32768, bytes, 3), expected);
    }
    {
        SCOPED_TRACE ("write nothing");
        expectRequestBody (MidiRpcFsRawWriteFileV2Request (9, 0, nullptr, 0),
                           join ({u32 (9), u32 (0), u32 (0), u32 (0xffffffff)}));
    }

    EXPECT_EQ (MidiRpcFsSampleReadFileV2Request (1, 2, 3).getType(), 54);
    EXPECT_EQ (MidiRpcFsRawReadFileV2Request (1, 2, 3).getType(), 55);
    EXPECT_EQ (MidiRpcFsSampleWriteFileV2Request (1, 2, nullptr, 0).getType(), 70);
    EXPECT_EQ (MidiRpcFsRawWriteFileV2Request (1, 2, nullptr, 0).getType(), 71);
}

TEST (FileTransferMessages, ReadRepliesCarryDataOnSuccessAndATextOnFailure)
{
    const auto success =
        join ({{0x01}, u32 (5), u32 (6), u32 (3), u32 (1000), u32 (0xbef3dea1), {0xaa, 0xbb, 0xcc}});
    const auto sample = receive<MidiRpcFsSampleReadFileV2Response> (success);
    const auto raw = receive<MidiRpcFsRawReadFileV2Response> (success);
    ASSERT_NE (sample, nullptr);
    ASSERT_NE (raw, nullptr);

    for (const MidiRpcReadFileResponse::Data& read : {sample->getData(), raw->getData()})
    {
        EXPECT_EQ (read.ok, 1);
        EXPECT_EQ (read.handle, 5u);
        EXPECT_EQ (read.readValue, 6u);
        EXPECT_EQ (read.length, 3u);
        EXPECT_EQ (read.offset, 1000u);
        EXPECT_EQ (read.checksum, 0xbef3dea1u);
        EXPECT_EQ (read.data, (Bytes{0xaa, 0xbb, 0xcc}));
        EXPECT_EQ (read.errorText, "");
    }

    const auto failure =
        receive<MidiRpcFsRawReadFileV2Response> (join ({{0x00}, u32 (5), u32 (6), text ("No such file")}));
    ASSERT_NE (failure, nullptr);
    EXPECT_EQ (failure->errorText, "No such file") << "the bytes after readValue are the text";
    EXPECT_EQ (failure->length, 0u);
    EXPECT_TRUE (failure->data.empty());

    const auto cut = receive<MidiRpcFsSampleReadFileV2Response> (
        join ({{0x01}, u32 (5), u32 (6), u32 (5), u32 (0), u32 (0), {1, 2, 3}}));
    ASSERT_NE (cut, nullptr);
    EXPECT_EQ (cut->data, (Bytes{1, 2, 3, 0, 0}));

    const auto impossible = receive<MidiRpcFsSampleReadFileV2Response> (
        join ({{0x01}, u32 (5), u32 (6), u32 (0x7fffffff), u32 (0), u32 (0)}));
    ASSERT_NE (impossible, nullptr);
    EXPECT_TRUE (impossible->isMalformed());
    EXPECT_TRUE (impossible->data.empty());

    const auto empty = receive<MidiRpcFsRawReadFileV2Response> ({});
    ASSERT_NE (empty, nullptr);
    EXPECT_EQ (empty->ok, 0) << "a reply without a body is a failure";
    EXPECT_EQ (empty->errorText, "");
    EXPECT_FALSE (empty->isMalformed());
}

TEST (FileTransferMessages, ABuiltReadReplyCarriesTheChecksumOfItsData)
{
    MidiRpcReadFileResponse::Data record;
    record.ok = 1;
    record.handle = 5;
    record.readValue = 6;
    record.length = 3;
    record.offset = 1000;
    record.checksum = 0x12345678; // wrong on purpose: the reply computes its own
    record.data = {0xaa, 0xbb, 0xcc};

    const MidiRpcFsSampleReadFileV2Response reply (record);
    EXPECT_EQ (reply.getType(), 182);
    EXPECT_EQ (reply.checksum, 0xbef3dea1u);
    EXPECT_EQ (record.checksum, 0x12345678u) << "the record passed in is not changed";
    EXPECT_EQ (fieldsOf (reply),
               join ({{0x01}, u32 (5), u32 (6), u32 (3), u32 (1000), u32 (0xbef3dea1), {0xaa, 0xbb, 0xcc}}));

    MidiRpcReadFileResponse::Data failure;
    failure.ok = 0;
    failure.handle = 5;
    failure.errorText = "gone";
    failure.data = {1};
    const MidiRpcFsRawReadFileV2Response failed (failure);
    EXPECT_EQ (failed.getType(), 183);
    EXPECT_EQ (fieldsOf (failed), join ({{0x00}, u32 (5), u32 (0), text ("gone")}));

    const auto readBack = receive<MidiRpcFsRawReadFileV2Response> (fieldsOf (failed));
    ASSERT_NE (readBack, nullptr);
    EXPECT_EQ (readBack->errorText, "gone");
}

TEST (FileTransferMessages, WriteRepliesReadTheRetryFlagOnlyOnFailure)
{
    const auto accepted = receive<MidiRpcFsSampleWriteFileV2Response> (join ({{0x01}, u32 (3), text ("x")}));
    ASSERT_NE (accepted, nullptr);
    EXPECT_EQ (accepted->getData().writeValue, 3u);
    EXPECT_EQ (accepted->getData().errorText, "");

    const auto retry =
        receive<MidiRpcFsRawWriteFileV2Response> (join ({{0x00}, u32 (3), text ("busy"), {0x01}, u32 (44)}));
    ASSERT_NE (retry, nullptr);
    const MidiRpcWriteFileResponse::Data written = retry->getData();
    EXPECT_EQ (written.errorText, "busy");
    EXPECT_TRUE (written.retryFlag);
    EXPECT_EQ (written.errorValue, 44u);
}

//==============================================================================
TEST (OsUpgradeMessages, RequestBodiesAreWrittenInWireOrderAndReadBack)
{
    {
        SCOPED_TRACE ("start: an image of 1000 bytes without the flag");
        expectRequestBody (MidiRpcOsUpgradeStartRequest (1000, "sysex", false),
                           {0x00, 0x00, 0x03, 0xe8, 's', 'y', 's', 'e', 'x', 0x00, 0x00});
    }
    {
        SCOPED_TRACE ("write: the checksum first, then length and offset");
        const std::uint8_t block[] = {1, 2, 3};
        const MidiRpcOsUpgradeWriteRequest request (2048, block, 3);
        expectRequestBody (request, join ({u32 (0x5502a6f0), u32 (3), u32 (2048), {1, 2, 3}}));
    }
    {
        SCOPED_TRACE ("end: apply");
        expectRequestBody (MidiRpcOsUpgradeEndRequest (1), {0x01});
    }
}

TEST (OsUpgradeMessages, RepliesWithoutTheirStatusAreMalformedNotSuccessful)
{
    const auto ready = receive<MidiRpcOsUpgradeStartResponse> (join ({{0x00}, text ("ready")}));
    ASSERT_NE (ready, nullptr);
    EXPECT_EQ (ready->getData().status, 0);
    EXPECT_EQ (ready->getData().statusText, "ready");
    EXPECT_FALSE (ready->isMalformed());

    const auto doneWithoutText = receive<MidiRpcOsUpgradeEndResponse> ({0x00});
    ASSERT_NE (doneWithoutText, nullptr);
    EXPECT_FALSE (doneWithoutText->isMalformed());

    const auto progress =
        receive<MidiRpcOsUpgradeWriteResponse> (join ({u32 (4096), {0x02}, text ("checksum")}));
    ASSERT_NE (progress, nullptr);
    EXPECT_EQ (progress->nextOffset, 4096u);
    EXPECT_EQ (progress->status, 2);
    EXPECT_EQ (progress->statusText, "checksum");
    EXPECT_FALSE (progress->isMalformed());

    // An empty start or end reply would read as status 0, success; a write reply of four bytes
    // has no status at all.
    const auto emptyStart = receive<MidiRpcOsUpgradeStartResponse> ({});
    const auto emptyEnd = receive<MidiRpcOsUpgradeEndResponse> ({});
    const auto emptyWrite = receive<MidiRpcOsUpgradeWriteResponse> ({});
    const auto offsetOnly = receive<MidiRpcOsUpgradeWriteResponse> (u32 (4096));
    const auto strayByte = receive<MidiRpcOsUpgradeWriteResponse> ({0x00, 0x10});

    for (const MidiRpcMessage* reply :
         {(const MidiRpcMessage*)emptyStart.get(), (const MidiRpcMessage*)emptyEnd.get(),
          (const MidiRpcMessage*)emptyWrite.get(), (const MidiRpcMessage*)offsetOnly.get(),
          (const MidiRpcMessage*)strayByte.get()})
    {
        ASSERT_NE (reply, nullptr);
        SCOPED_TRACE (reply->getPayloadSize());
        EXPECT_TRUE (reply->isMalformed());
    }

    EXPECT_EQ (strayByte->status, 0) << "a byte of the offset is not taken for the status";
}
} // namespace midi_rpc_raw_messages_test
