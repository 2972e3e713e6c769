#include <elektron/sv_midi_rpc_message_types.h>

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace midi_rpc_message_test
{
using Bytes = std::vector<std::uint8_t>;
using elektron::MidiRpcMessage;

/** A received message of a type with the given fields behind a header numbered 7, answering 3. */
MidiRpcMessage received (std::uint8_t type, const Bytes& fields = {})
{
    Bytes body{0x00, 0x07, 0x00, 0x03, type};
    body.insert (body.end(), fields.begin(), fields.end());
    return MidiRpcMessage (body);
}

/** Sets the process-wide counter for one test and puts it back afterwards. */
struct ScopedSequenceCounter
{
    explicit ScopedSequenceCounter (std::uint16_t value) : saved (elektron::sequenceCounter.load())
    {
        elektron::sequenceCounter = value;
    }

    ~ScopedSequenceCounter() { elektron::sequenceCounter = saved; }

    std::uint16_t saved;
};

TEST (MidiRpcMessageNumbering, StartsAtOneAndWrapsPastZeroToOne)
{
    {
        ScopedSequenceCounter counter (0);
        MidiRpcMessage first (0x01);
        EXPECT_EQ (first.getSeqNr(), 1);
        EXPECT_EQ (first.getBody(), (Bytes{0x00, 0x01, 0x00, 0x00, 0x01}));
    }

    {
        ScopedSequenceCounter counter (65535);
        MidiRpcMessage last (0x06);
        MidiRpcMessage next (0x06);
        EXPECT_EQ (last.getSeqNr(), 65535);
        EXPECT_EQ (last.getBody(), (Bytes{0xff, 0xff, 0x00, 0x00, 0x06}));
        EXPECT_EQ (next.getSeqNr(), 1) << "0 is never a request's number";
        EXPECT_EQ (next.getResponseToSeqNr(), 0);
        EXPECT_EQ (next.getPayloadSize(), 0);
    }
}

TEST (MidiRpcMessageParsing, ReadsTheHeaderAndStandsBehindIt)
{
    const MidiRpcMessage message (Bytes{0x00, 0x07, 0x00, 0x03, 0x82});
    EXPECT_EQ (message.getSeqNr(), 7);
    EXPECT_EQ (message.getResponseToSeqNr(), 3);
    EXPECT_EQ (message.getType(), 130);
    EXPECT_EQ (message.getReadPosition(), 5);
    EXPECT_EQ (message.getBytesLeft(), 0);

    const MidiRpcMessage big (Bytes{0xab, 0xcd, 0x12, 0x34, 0xff, 0x01});
    EXPECT_EQ (big.getSeqNr(), 0xabcd);
    EXPECT_EQ (big.getResponseToSeqNr(), 0x1234);
    EXPECT_EQ (big.getType(), 255);
    EXPECT_EQ (big.getPayloadSize(), 1);
}

TEST (MidiRpcMessageReaders, ReadBigEndianAndAnswerZeroWithoutMovingWhenShort)
{
    auto message = received (0x80, {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0, 0x11});
    EXPECT_EQ (message.readU64(), 0x123456789abcdef0u);
    EXPECT_EQ (message.readU16(), 0) << "one byte left";
    EXPECT_EQ (message.readU32(), 0u);
    EXPECT_EQ (message.readU64(), 0u);
    EXPECT_EQ (message.readU8(), 0x11);
    EXPECT_EQ (message.readU8(), 0) << "nothing left";

    auto three = received (0x80, {0xaa, 0xbb, 0xcc});
    EXPECT_EQ (three.readU32(), 0u);
    EXPECT_EQ (three.getReadPosition(), 5);
    EXPECT_EQ (three.readU8(), 0xaa) << "the short read left its bytes for the next reader";
    EXPECT_EQ (three.readU16(), 0xbbcc);
}

TEST (MidiRpcMessageReaders, ReadTextsUpToTheirEndKeepingAtMost255Characters)
{
    auto terminated = received (0x80, {0x41, 0x42, 0x00, 0x43});
    EXPECT_EQ (terminated.readString(), "AB");
    EXPECT_EQ (terminated.readU8(), 0x43);

    auto unterminated = received (0x80, {0x41, 0x42});
    EXPECT_EQ (unterminated.readString(), "AB");
    EXPECT_EQ (unterminated.getBytesLeft(), 0);

    auto empty = received (0x80);
    EXPECT_EQ (empty.readString(), "");

    auto longText = received (0x80, Bytes (300, 'x'));
    EXPECT_EQ (longText.readString(), std::string (255, 'x'));
    EXPECT_EQ (longText.getReadPosition(), 5 + 256) << "the 256th character is consumed and dropped";
    EXPECT_EQ (longText.readString(), std::string (44, 'x')) << "the rest is left for the next reader";
}

TEST (MidiRpcMessageReaders, ReadBlocksZeroFilledButRefuseLengthsNoFrameCarries)
{
    struct Case
    {
        const char* what;
        std::int64_t count;
        Bytes expected;
        int consumed;
        bool malformed;
    };

    const Case cases[] = {
        {"all there", 2, {1, 2}, 2, false},
        {"zero", 0, {}, 0, false},
        {"negative", -5, {}, 0, false},
        {"longer than the body", 6, {1, 2, 3, 0, 0, 0}, 3, false},
        {"longer than any frame", 0x7fffffff, {}, 0, true},
        {"just beyond a frame", Elektron::maxReceivedBodySize - 5 + 1, {}, 0, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto message = received (0x80, {1, 2, 3});
        Bytes block{9, 9};
        message.readBytes (block, c.count);
        EXPECT_EQ (block, c.expected);
        EXPECT_EQ (message.getReadPosition(), 5 + c.consumed);
        EXPECT_EQ (message.isMalformed(), c.malformed);
    }

    auto atTheLimit = received (0x80, {1});
    Bytes block;
    atTheLimit.readBytes (block, Elektron::maxReceivedBodySize - 5);
    EXPECT_FALSE (atTheLimit.isMalformed()) << "a block that fits into the largest frame is only zero-filled";
    EXPECT_EQ ((int)block.size(), Elektron::maxReceivedBodySize - 5);
}

TEST (MidiRpcMessageReaders, CountsBeyondAFrameAreMalformedAndGiveNoEntries)
{
    auto fits = received (0x80);
    EXPECT_EQ (fits.checkCount (1000, 11), 1000u);
    EXPECT_FALSE (fits.isMalformed());

    auto beyond = received (0x80);
    EXPECT_EQ (beyond.checkCount (0xffffffffu, 3), 0u);
    EXPECT_TRUE (beyond.isMalformed());
}

TEST (MidiRpcMessageReaders, AListToTheEndStopsAtAnEntryThatTakesNothing)
{
    auto message = received (0x80, {0, 0, 0, 1, 0, 0, 0, 2, 0xee, 0xee});
    std::vector<std::uint32_t> values;
    message.readListToEnd (values, [&message] (std::uint32_t& value) { value = message.readU32(); });
    EXPECT_EQ (values, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ (message.getBytesLeft(), 2) << "two bytes no 32-bit value can take";
}

TEST (MidiRpcMessageWriters, WriteBigEndianAndTextsUpToTheirFirstNul)
{
    ScopedSequenceCounter counter (0x1233);
    MidiRpcMessage message (0x42);
    message.writeU8 (0xfe);
    message.writeU16 (0x0102);
    message.writeU32 (0x03040506);
    EXPECT_TRUE (message.writeString (std::string ("ab\0cd", 5)));
    EXPECT_TRUE (message.writeString (""));
    message.writeBytes ({7, 8});

    EXPECT_EQ (message.getBody(), (Bytes{0x12, 0x33, 0x00, 0x00, 0x42, 0xfe, 0x01, 0x02, 0x03, 0x04, 0x05,
                                         0x06, 'a', 'b', 0x00, 0x00, 7, 8}));
    EXPECT_EQ (message.getPayloadSize(), 13);
}

TEST (MidiRpcMessageCopies, WriteIntoTheirOwnBody)
{
    auto original = received (0x80, {1, 2, 3});
    original.readU8();

    MidiRpcMessage copy (original);
    copy.writeU8 (0x44);

    EXPECT_EQ (original.getBody().size(), 8u);
    EXPECT_EQ (copy.getBody().size(), 9u);
    EXPECT_EQ (copy.getReadPosition(), 6);
    EXPECT_EQ (copy.getSeqNr(), 7);
    EXPECT_EQ (copy.getResponseToSeqNr(), 3);
}

TEST (MidiRpcMessageCopies, WriteTheWholeBodyAndFlushTheStream)
{
    struct Recorder : Elektron::AbstractOutputStream
    {
        Bytes bytes;
        int flushes = 0;
        bool writeByte (std::uint8_t b) override
        {
            bytes.push_back (b);
            return true;
        }
        bool flush() override
        {
            ++flushes;
            return true;
        }
    };

    const auto message = received (0x81, {9});
    Recorder recorder;
    EXPECT_TRUE (message.writeTo (recorder));
    EXPECT_EQ (recorder.bytes, message.getBody());
    EXPECT_EQ (recorder.flushes, 1);
}

//==============================================================================
TEST (ParseFrame, GivesTheMessageOfOurFramesOnly)
{
    const Bytes pingReply{0xf0, 0x00, 0x20, 0x3c, 0x10, 0x00, 0x04, 0x00, 0x05, 0x00, 0x01, 0x01, 0xf7};
    const auto message = elektron::parseFrame (pingReply.data(), (int)pingReply.size());
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getSeqNr(), 5);
    EXPECT_EQ (message->getResponseToSeqNr(), 1);
    EXPECT_EQ (message->getType(), 129);

    const Bytes otherDevice{0xf0, 0x00, 0x20, 0x3c, 0x11, 0x00, 0x04, 0x00, 0x05, 0x00, 0x01, 0x01, 0xf7};
    EXPECT_EQ (elektron::parseFrame (otherDevice.data(), (int)otherDevice.size()), nullptr);

    const Bytes tooShort{0xf0, 0x00, 0x20, 0x3c, 0x10, 0x00, 0x00, 0x00, 0x05, 0x00, 0x01, 0xf7};
    EXPECT_EQ (elektron::parseFrame (tooShort.data(), (int)tooShort.size()), nullptr);
}

TEST (ParseFrame, ReadsBackWhatMakeFrameWrote)
{
    elektron::MidiRpcFsSampleDeleteFileRequest request (
        "/samples/kick with a long name, packed over groups.wav");
    const auto frame = elektron::makeFrame (request);
    const auto message = elektron::parseFrame (frame.data(), (int)frame.size());
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getBody(), request.getBody());
}

//==============================================================================
std::string classNameOf (const MidiRpcMessage& message)
{
    int status = 0;
    char* name = abi::__cxa_demangle (typeid (message).name(), nullptr, nullptr, &status);
    std::string result = status == 0 ? name : typeid (message).name();
    std::free (name);
    return result;
}

struct TypeRow
{
    int requestId;
    const char* request;
    const char* response;
};

// The catalogue, written out by hand: every operation by request id; its response is id + 128.
const TypeRow typeTable[] = {
    {1, "PingRequest", "PingResponse"},
    {2, "SoftwareVersionRequest", "SoftwareVersionResponse"},
    {3, "DeviceUIDRequest", "DeviceUIDResponse"},
    {4, "ScreenshotRequest", "ScreenshotResponse"},
    {5, "StorageSpaceRequest", "StorageSpaceResponse"},
    {6, "TempoReadRequest", "TempoReadResponse"},
    {7, "TempoWriteRequest", "TempoWriteResponse"},
    {16, "FsSampleReadDirRequest", "FsSampleReadDirResponse"},
    {17, "FsSampleCreateDirRequest", "FsSampleCreateDirResponse"},
    {18, "FsSampleDeleteDirRequest", "FsSampleDeleteDirResponse"},
    {19, "EnumerateFilesRequest", "EnumerateFilesResponse"},
    {20, "FsRawReadDirRequest", "FsRawReadDirResponse"},
    {21, "FsRawCreateDirRequest", "FsRawCreateDirResponse"},
    {22, "FsRawDeleteDirRequest", "FsRawDeleteDirResponse"},
    {23, "FsSampleListRamRequest", "FsSampleListRamResponse"},
    {24, "FsSampleClearRamRequest", "FsSampleClearRamResponse"},
    {25, "FsSampleAssignRequest", "FsSampleAssignResponse"},
    {32, "FsSampleDeleteFileRequest", "FsSampleDeleteFileResponse"},
    {33, "FsSampleRenameFileRequest", "FsSampleRenameFileResponse"},
    {34, "FsSampleGetFileInfoFromPathV1Request", "FsSampleGetFileInfoFromPathV1Response"},
    {35, "FsSampleGetFileInfoFromHashAndSizeRequest", "FsSampleGetFileInfoFromHashAndSizeResponse"},
    {36, "FsRawDeleteFileRequest", "FsRawDeleteFileResponse"},
    {37, "FsRawRenameFileRequest", "FsRawRenameFileResponse"},
    {38, "FsRawGetFileInfoFromPathV1Request", "FsRawGetFileInfoFromPathV1Response"},
    {39, "FsRawGetFileInfoFromHashAndSizeRequest", "FsRawGetFileInfoFromHashAndSizeResponse"},
    {40, "FsSampleGetFileInfoFromPathV2Request", "FsSampleGetFileInfoFromPathV2Response"},
    {41, "FsSampleMemoryCompactionRequest", "FsSampleMemoryCompactionResponse"},
    {48, "FsSampleOpenFileForReadRequest", "FsSampleOpenFileForReadResponse"},
    {49, "FsSampleCloseFileReaderRequest", "FsSampleCloseFileReaderResponse"},
    {50, "FsSampleReadFileV1Request", "FsSampleReadFileV1Response"},
    {51, "FsRawOpenFileForReadRequest", "FsRawOpenFileForReadResponse"},
    {52, "FsRawCloseFileReaderRequest", "FsRawCloseFileReaderResponse"},
    {53, "FsRawReadFileV1Request", "FsRawReadFileV1Response"},
    {54, "FsSampleReadFileV2Request", "FsSampleReadFileV2Response"},
    {55, "FsRawReadFileV2Request", "FsRawReadFileV2Response"},
    {56, "FsRawGetFileInfoFromPathV2Request", "FsRawGetFileInfoFromPathV2Response"},
    {64, "FsSampleOpenFileForWriteRequest", "FsSampleOpenFileForWriteResponse"},
    {65, "FsSampleCloseFileWriterRequest", "FsSampleCloseFileWriterResponse"},
    {66, "FsSampleWriteFileV1Request", "FsSampleWriteFileV1Response"},
    {67, "FsRawOpenFileForWriteRequest", "FsRawOpenFileForWriteResponse"},
    {68, "FsRawCloseFileWriterRequest", "FsRawCloseFileWriterResponse"},
    {69, "FsRawWriteFileV1Request", "FsRawWriteFileV1Response"},
    {70, "FsSampleWriteFileV2Request", "FsSampleWriteFileV2Response"},
    {71, "FsRawWriteFileV2Request", "FsRawWriteFileV2Response"},
    {80, "OsUpgradeStartRequest", "OsUpgradeStartResponse"},
    {81, "OsUpgradeWriteRequest", "OsUpgradeWriteResponse"},
    {82, "OsUpgradeEndRequest", "OsUpgradeEndResponse"},
    {83, "DataListRequest", "DataListResponse"},
    {84, "DataReadOpenRequest", "DataReadOpenResponse"},
    {85, "DataReadPartialRequest", "DataReadPartialResponse"},
    {86, "DataReadCloseRequest", "DataReadCloseResponse"},
    {87, "DataWriteOpenRequest", "DataWriteOpenResponse"},
    {88, "DataWritePartialRequest", "DataWritePartialResponse"},
    {89, "DataWriteCloseRequest", "DataWriteCloseResponse"},
    {90, "DataMoveRequest", "DataMoveResponse"},
    {91, "DataCopyRequest", "DataCopyResponse"},
    {92, "DataClearRequest", "DataClearResponse"},
    {93, "DataSwapRequest", "DataSwapResponse"},
    {94, "DataRenameRequest", "DataRenameResponse"},
};

std::string expectedClassFor (int id)
{
    for (const auto& row : typeTable)
    {
        if (row.requestId == id)
            return std::string ("elektron::MidiRpc") + row.request;

        if (row.requestId + 128 == id)
            return std::string ("elektron::MidiRpc") + row.response;
    }

    return "elektron::MidiRpcMessage";
}

TEST (MakeTypedMessage, TypesEveryIdOfTheCatalogueAndPassesOthersOnUntyped)
{
    ASSERT_EQ (std::size (typeTable), 59u);

    for (int id = 0; id < 256; ++id)
    {
        SCOPED_TRACE (id);
        auto generic = std::make_shared<MidiRpcMessage> (received ((std::uint8_t)id));
        const auto* genericAddress = generic.get();

        const auto typed = elektron::makeTypedMessage (std::move (generic));
        ASSERT_NE (typed, nullptr);
        EXPECT_EQ (generic, nullptr) << "the argument is consumed";
        EXPECT_EQ (classNameOf (*typed), expectedClassFor (id));
        EXPECT_EQ (typed->getType(), id);
        EXPECT_EQ (typed->getSeqNr(), 7);
        EXPECT_EQ (typed->getResponseToSeqNr(), 3);

        if (expectedClassFor (id) == "elektron::MidiRpcMessage")
        {
            EXPECT_EQ (typed.get(), genericAddress) << "an unknown id comes back as the same message";
            EXPECT_EQ (typed->getReadPosition(), 5);
        }
    }
}

TEST (MakeTypedMessage, AnEmptyPointerGivesAnEmptyPointer)
{
    EXPECT_EQ (elektron::makeTypedMessage (nullptr), nullptr);
}

TEST (MakeTypedMessage, TheTypedMessageOwnsItsCopyOfTheBody)
{
    auto generic = std::make_shared<MidiRpcMessage> (received (0x83, {0x00, 0x00, 0x30, 0x39}));
    const std::weak_ptr<MidiRpcMessage> watch = generic;
    const auto typed = elektron::makeTypedMessage (std::move (generic));

    EXPECT_TRUE (watch.expired()) << "the generic message is released";
    const auto* uid = dynamic_cast<const elektron::MidiRpcDeviceUIDResponse*> (typed.get());
    ASSERT_NE (uid, nullptr);
    EXPECT_EQ (uid->uid, 12345u);
    EXPECT_EQ (uid->getBody().size(), 9u);
}
} // namespace midi_rpc_message_test
