/*
 * Checks transfers made of many requests: OS images, data items and raw files. Scripted devices
 * come first; their replies are computed from each request, so a test can make one step go wrong
 * and count what the transfer does next. The same transfers then run against a simulated sampler
 * that keeps real files, where the stored bytes and the open files can be looked at. Throughout, a
 * transfer has to end with a definite text and release what it opened, except where a test states
 * otherwise.
 */
#include "midi_rpc_test_helpers.h"
#include "sampler_connection_helpers.h"
#include "scripted_worker.h"

#include <elektron/sv_sysex_frame.h>

#include <algorithm>
#include <functional>

namespace filetransfertest
{
using elektron::midi_rpc::RpcResult;
using midi_rpc_test::Bytes;
using midi_rpc_test::join;
using midi_rpc_test::text;
using midi_rpc_test::u32;

// Makes test bytes that differ from chunk to chunk. The term i * 7 alone would repeat after 256
// bytes; adding i / 256 shifts each such run by one. Byte 0 is 0, byte 256 is 1 and byte 32768 is
// 128, so a chunk that is missing, doubled or out of place shows up in a comparison.
Bytes pattern (size_t size)
{
    Bytes bytes (size);

    for (size_t i = 0; i < size; ++i)
        bytes[i] = (std::uint8_t) ((i * 7 + i / 256) & 0xff);

    return bytes;
}

/** A scripted device taking an OS image: each block's reply comes from nextReply. */
class OsImageTransferTest : public drivetest::ScriptedDeviceTest
{
protected:
    // What one write request covered. The comparison operator lets a whole list of blocks be
    // compared with the expected one.
    struct Block
    {
        std::uint32_t offset, length;
        bool operator== (const Block& other) const { return offset == other.offset && length == other.length; }
    };

    void SetUp() override
    {
        // The start, the blocks and the end of an upgrade, in that order.
        connect ({80, 81, 82});
        // In this reply 0 means accepted and anything in the text is for a refusal. The data
        // storage replies further down use 1 for success instead.
        worker->answer (80, join ({Bytes{0}, text ("")}));
        worker->scripts[81] = [this] (const elektron::MidiRpcMessage& request) -> std::optional<Bytes>
        {
            // Casting to a reference throws if the request is of another type, so a wrong message
            // cannot pass as a block.
            const auto& block = dynamic_cast<const elektron::MidiRpcOsUpgradeWriteRequest&> (request);
            // Noted before the reply is made, so blocks that are refused or left unanswered are
            // counted too.
            blocks.push_back ({block.offset, block.length});
            // Holds for the blocks of every test on this fixture. It is an expectation and not an
            // assertion because the assertion macros return without a value, which this lambda
            // does not allow.
            EXPECT_EQ (block.checksum, Elektron::rpcChecksum (block.data.data(), block.data.size()));
            return nextReply (block);
        };
        worker->scripts[82] = [this] (const elektron::MidiRpcMessage& request) -> std::optional<Bytes>
        {
            // Records the flag of the end request: 1 completes the upgrade, 0 abandons it.
            finishes.push_back (dynamic_cast<const elektron::MidiRpcOsUpgradeEndRequest&> (request).finish);
            return join ({Bytes{0}, text ("")});
        };
    }

    // The reply that takes a block: the offset the device wants next, status 0 and no text. The
    // tests below use status 2 for a bad checksum and 3 for a device that gives up.
    static Bytes accepted (std::uint32_t nextOffset) { return join ({u32 (nextOffset), Bytes{0}, text ("")}); }

    // By default the device asks for the byte after the block: offset 2048 with length 904 gives
    // 2952. The script looks this member up for each block, so a test can replace it between two
    // upgrades without scripting the worker again.
    std::function<std::optional<Bytes> (const elektron::MidiRpcOsUpgradeWriteRequest&)> nextReply =
        [] (const elektron::MidiRpcOsUpgradeWriteRequest& block)
    { return accepted (block.offset + block.length); };

    std::vector<Block> blocks;
    std::vector<int> finishes;
};

// The sender has no say in where the next block starts: it goes to the offset in the last reply,
// forwards or backwards, and stops when that offset reaches the end of the image.
TEST_F (OsImageTransferTest, BlocksFollowTheOffsetsTheDeviceGives)
{
    // Not a multiple of the block size of 2048, so the last block is a short one: 5000 - 4096 =
    // 904.
    const auto image = pattern (5000);
    int progressCalls = 0;
    const auto counted = [&progressCalls] (const elektron::midi_rpc::ProgressInfo&, bool&) { ++progressCalls; };

    ASSERT_TRUE (device->writeOsUpgrade (image, counted, false).success);
    EXPECT_EQ (blocks, (std::vector<Block>{{0, 2048}, {2048, 2048}, {4096, 904}}));
    EXPECT_EQ (finishes, std::vector<int>{1});
    // One progress call for each of the three blocks.
    EXPECT_EQ (progressCalls, 3);

    // Taken back to 1024 after the first block: the next block starts there.
    blocks.clear();
    finishes.clear();
    // Limits the step back to a single time; without it a sender that started again at 0 would be
    // sent back over and over.
    bool movedBack = false;
    nextReply = [&movedBack] (const elektron::MidiRpcOsUpgradeWriteRequest& block)
    {
        if (block.offset == 0 && !movedBack)
        {
            movedBack = true;
            return std::optional<Bytes> (accepted (1024));
        }

        return std::optional<Bytes> (accepted (block.offset + block.length));
    };
    ASSERT_TRUE (device->writeOsUpgrade (image, nullptr, false).success);
    // From 1024 a full block reaches 3072, which leaves 5000 - 3072 = 1928 bytes for the last one.
    EXPECT_EQ (blocks, (std::vector<Block>{{0, 2048}, {1024, 2048}, {3072, 1928}}));

    // A device taking the rest from further back than it had reached, once, is followed too.
    blocks.clear();
    // Counts the replies of this upgrade, so that only the second one names offset 0.
    int replies = 0;
    nextReply = [&replies] (const elektron::MidiRpcOsUpgradeWriteRequest& block)
    { return std::optional<Bytes> (accepted (++replies == 2 ? 0u : block.offset + block.length)); };
    ASSERT_TRUE (device->writeOsUpgrade (image, nullptr, false).success);
    // Two blocks take the device to 4096, the second reply sends it back to 0, and the image then
    // goes out once more from its start.
    EXPECT_EQ (blocks, (std::vector<Block>{{0, 2048}, {2048, 2048}, {0, 2048}, {2048, 2048}, {4096, 904}}));

    // With the flag the end request is left out.
    finishes.clear();
    // Puts the plain reply back, since the counting one refers to a local variable and belongs to
    // the upgrade above.
    nextReply = [] (const elektron::MidiRpcOsUpgradeWriteRequest& block)
    { return std::optional<Bytes> (accepted (block.offset + block.length)); };
    ASSERT_TRUE (device->writeOsUpgrade (image, nullptr, true).success);
    EXPECT_TRUE (finishes.empty());
}

// Any of these replies could keep a simple sender busy for ever or leave it without an
// explanation. Each has to end the upgrade after a few blocks with a text that names the cause.
TEST_F (OsImageTransferTest, EveryWayADeviceCanStallEndsTheUpgradeWithItsText)
{
    const auto image = pattern (5000);

    struct Case
    {
        const char* what;
        std::function<std::optional<Bytes> (const elektron::MidiRpcOsUpgradeWriteRequest&)> reply;
        juce::String text;
        // The expected end requests. {0} means that the sender abandoned the upgrade on the
        // device; an empty list means that no end request was sent.
        std::vector<int> finishes;
    };

    // In the first three rows the device still answers properly and the sender gives up, so it
    // says so with a 0. After a malformed reply, no reply or a device that gave up itself, no end
    // request is sent. Offset 5001 is the smallest one past the image of 5000 bytes; 5000 would
    // mean that it is complete.
    const Case cases[] = {
        {"a checksum never accepted", [] (const auto&) { return std::optional<Bytes> (join ({u32 (0), Bytes{2}, text ("")})); },
         "Too many retries: the device reports invalid checksums", {0}},
        {"an offset past the image", [] (const auto&) { return std::optional<Bytes> (accepted (5001)); },
         "Device reported an offset beyond the image: 5001", {0}},
        {"accepted, but the offset never moves", [] (const auto&) { return std::optional<Bytes> (accepted (0)); },
         "The device makes no progress with the image", {0}},
        {"an empty reply", [] (const auto&) { return std::optional<Bytes> (Bytes{}); }, "Malformed reply from device", {}},
        {"no reply at all", [] (const auto&) { return std::optional<Bytes>(); }, "Connection failed", {}},
        {"the device gives up", [] (const auto&) { return std::optional<Bytes> (join ({u32 (0), Bytes{3}, text ("Flash error")})); },
         "Flash error", {}},
    };

    for (const auto& each : cases)
    {
        // Both lists belong to the fixture and would otherwise carry over from the row before.
        blocks.clear();
        finishes.clear();
        nextReply = each.reply;
        const auto result = device->writeOsUpgrade (image, nullptr, false);
        EXPECT_FALSE (result.success) << each.what;
        EXPECT_EQ (result.errorMessage, each.text) << each.what;
        EXPECT_EQ (finishes, each.finishes) << each.what;
        // An upper bound, not an exact count: it limits the retries without fixing how many each
        // fault is given.
        EXPECT_LE (blocks.size(), 4u) << each.what;
    }

    // A cancel abandons the upgrade on the device.
    finishes.clear();
    nextReply = [] (const elektron::MidiRpcOsUpgradeWriteRequest& block)
    { return std::optional<Bytes> (accepted (block.offset + block.length)); };
    // The cancel is set in the first progress call, so the upgrade is under way on the device and
    // has to be ended there with a 0.
    const auto cancelled =
        device->writeOsUpgrade (image, [] (const elektron::midi_rpc::ProgressInfo&, bool& cancel) { cancel = true; }, false);
    EXPECT_FALSE (cancelled.success);
    EXPECT_EQ (cancelled.errorMessage, "OS Upgrade aborted");
    EXPECT_EQ (finishes, std::vector<int>{0});

    // A refused start is the start's own text.
    worker->answer (80, join ({Bytes{1}, text ("busy")}));
    // The 1 refuses the start. The caller gets the fixed text of a failed start, not the "busy"
    // from the reply.
    EXPECT_EQ (device->writeOsUpgrade (image, nullptr, false).errorMessage, "File open failed on device");
}

//==============================================================================
/** A scripted data storage holding one item; what is written is collected by chunk number. */
class DataItemTransferTest : public drivetest::ScriptedDeviceTest
{
protected:
    void SetUp() override
    {
        // Open, chunk and close for reading are 84 to 86, for writing 87 to 89.
        connect ({84, 85, 86, 87, 88, 89});
        worker->answer (87, join ({Bytes{1}, u32 (5)}));
        worker->scripts[88] = [this] (const elektron::MidiRpcMessage& request) -> std::optional<Bytes>
        {
            const auto& chunk = dynamic_cast<const elektron::MidiRpcDataWritePartialRequest&> (request);
            chunkIndices.push_back (chunk.chunkIndex);
            // Appended in the order of arrival, so the result equals the item only if the chunks
            // came in order and none came twice.
            received.insert (received.end(), chunk.data.begin(), chunk.data.end());
            // The refusal ends with a retry flag of 0, which tells the sender not to try the chunk
            // again.
            return refuseWrites ? join ({Bytes{0}, text ("full"), Bytes{0}}) : join ({Bytes{1}, u32 (0), u32 (0), u32 (0)});
        };
        worker->scripts[89] = [this] (const elektron::MidiRpcMessage& request) -> std::optional<Bytes>
        {
            // The size given at the close, from which the device can tell whether the item is
            // complete.
            closedSizes.push_back ((int)dynamic_cast<const elektron::MidiRpcDataWriteCloseRequest&> (request).size);
            return join ({Bytes{1}, u32 (0), u32 (0)});
        };
        // Reads the announced size when the request comes in, so a test may change it after the
        // set-up.
        worker->scripts[84] = [this] (const elektron::MidiRpcMessage&) -> std::optional<Bytes>
        { return join ({Bytes{1}, u32 (9), u32 (announced), Bytes{0}}); };
        worker->scripts[85] = [this] (const elektron::MidiRpcMessage& request) -> std::optional<Bytes>
        {
            const auto index = dynamic_cast<const elektron::MidiRpcDataReadPartialRequest&> (request).chunkIndex;
            ++chunkRequests;
            // Chunk numbers become byte ranges: number 1 is 32768 up to 65536. Both ends are held
            // to the item's size, so a number past the end gives an empty chunk instead of reading
            // beyond the item.
            const auto begin = std::min (item.size(), (size_t)index * 32768);
            const auto end = std::min (item.size(), begin + 32768);
            // Without its last mark, the item goes on for ever.
            const auto data = markLast ? Bytes (item.begin() + (std::ptrdiff_t)begin, item.begin() + (std::ptrdiff_t)end)
                                       : pattern (32768);
            // One added to the right checksum is sure to differ from it, and does so for each
            // repeat of the chunk as well.
            const auto checksum = Elektron::rpcChecksum (data.data(), data.size()) + (corrupt ? 1 : 0);
            // The mark goes on the chunk that reaches the end of the item, here number 1. With
            // markLast off it is never set.
            const bool last = markLast && end == item.size();
            return join ({Bytes{1}, u32 (9), u32 (0), u32 (0), Bytes{(std::uint8_t) (last ? 1 : 0)}, u32 (checksum),
                          u32 ((std::uint32_t)data.size()), data});
        };
        worker->scripts[86] = [this] (const elektron::MidiRpcMessage&) -> std::optional<Bytes>
        {
            ++readCloses;
            // Reports a size of its own, kept apart from the item so that a test can make the two
            // disagree.
            return join ({Bytes{1}, u32 (0), u32 (closeSize)});
        };
    }

    std::vector<std::uint32_t> chunkIndices;
    Bytes received;
    std::vector<int> closedSizes;
    bool refuseWrites = false;

    // Exactly two chunks, so a transfer that asked for one more after a full last chunk would be
    // noticed.
    Bytes item = pattern (65536);
    std::uint32_t announced = 65536;
    std::uint32_t closeSize = 65536;
    bool corrupt = false;
    bool markLast = true;
    int chunkRequests = 0;
    int readCloses = 0;
};

// Covers an item of two full chunks, an empty item and a download whose closing size is wrong.
TEST_F (DataItemTransferTest, ItemsGoAndComeByChunkNumber)
{
    ASSERT_TRUE (device->writeDataFile ("/item", item, nullptr).success);
    EXPECT_EQ (chunkIndices, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ (received, item);
    // One close, with the total number of bytes and not the number of chunks.
    EXPECT_EQ (closedSizes, std::vector<int>{65536});

    chunkIndices.clear();
    closedSizes.clear();
    ASSERT_TRUE (device->writeDataFile ("/empty", {}, nullptr).success);
    // An empty item is still opened and closed, with size 0, but has no chunk to send.
    EXPECT_TRUE (chunkIndices.empty());
    EXPECT_EQ (closedSizes, std::vector<int>{0});

    // A download replaces what the vector held.
    Bytes read{1, 2, 3};
    ASSERT_TRUE (device->readDataFile ("/item", read, 65536, nullptr).success);
    EXPECT_EQ (read, item);
    // The last mark ends the download; no third chunk is asked for to find the end.
    EXPECT_EQ (chunkRequests, 2);

    // One byte short. The chunks and their checksums are all good, so only the comparison with the
    // closing size can find this.
    closeSize = 65535;
    const auto mismatch = device->readDataFile ("/item", read, 65536, nullptr);
    EXPECT_FALSE (mismatch.success);
    EXPECT_EQ (mismatch.errorMessage, "File size not the same");
}

// The upload comes first and is not closed after its refusal, because a close would tell the
// device that the item is complete. A failed download, by contrast, has to close its reader.
TEST_F (DataItemTransferTest, FaultsEndTheTransferWithTheirText)
{
    // A refused chunk ends the upload and leaves the item open, named in the log.
    sampler_connection::CapturedLog log;
    refuseWrites = true;
    const auto refused = device->writeDataFile ("/item", item, nullptr);
    EXPECT_FALSE (refused.success);
    EXPECT_EQ (refused.errorMessage, "Device failed with operation");
    // Only chunk 0 was sent: it was not repeated and chunk 1 did not follow.
    EXPECT_EQ (chunkIndices.size(), 1u);
    EXPECT_TRUE (closedSizes.empty());
    EXPECT_TRUE (log.contains ("Data item left unfinished: /item"));

    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        juce::String text;
        // Upper bound on the chunks asked for before the download gives up.
        int maxChunkRequests;
    };

    // Without a last mark, two chunks of 32768 fill the announced 65536 bytes and the third is too
    // much, hence 3. The item beyond the cap is one byte over 64 MiB and is refused before any
    // chunk is asked for, hence 0.
    const Case cases[] = {
        {"a checksum that never matches", [&] { corrupt = true; }, "Too many retries: the device sends corrupt data", 4},
        {"no last chunk ever", [&] { markLast = false; }, "Device sent more data than announced", 3},
        {"an item beyond the cap", [&] { announced = (64u << 20) + 1; }, "Maximum file size exceeded", 0},
    };

    for (const auto& each : cases)
    {
        // Each row starts from a device without faults, and arrange then brings in its single one.
        corrupt = false;
        markLast = true;
        announced = 65536;
        chunkRequests = 0;
        readCloses = 0;
        each.arrange();
        Bytes read;
        const auto result = device->readDataFile ("/item", read, 65536, nullptr);
        EXPECT_FALSE (result.success) << each.what;
        EXPECT_EQ (result.errorMessage, each.text) << each.what;
        EXPECT_LE (chunkRequests, each.maxChunkRequests) << each.what;
        // One close in each case, also for the item that was refused by its size, because the open
        // had already succeeded.
        EXPECT_EQ (readCloses, 1) << each.what;
    }
}

//==============================================================================
using RawReadScriptTest = drivetest::ScriptedDeviceTest;

// Two ways for a raw download to fail after a good open: the announced size is too large, or the
// device refuses the first chunk.
TEST_F (RawReadScriptTest, AnOversizedFileOrARefusedChunkEndsTheDownloadAndClosesTheReader)
{
    connect ({51, 52, 55});
    int closes = 0;
    // A script of its own instead of a fixed reply, so that the closes can be counted.
    worker->scripts[52] = [&closes] (const elektron::MidiRpcMessage&) -> std::optional<Bytes>
    {
        ++closes;
        return join ({u32 (0), u32 (0)});
    };
    // The refusal has a text, "read error", but the caller is given the fixed failure text
    // instead.
    worker->answer (55, join ({Bytes{0}, u32 (3), u32 (0), text ("read error")}));

    struct Case
    {
        std::uint32_t announced;
        juce::String text;
        // How many chunk requests the download may send: none when the size is refused, one when
        // the chunk is.
        size_t reads;
    };

    const Case cases[] = {
        {(64u << 20) + 1, "Maximum file size exceeded", 0},
        {100, "Device failed with operation", 1},
    };

    for (const auto& each : cases)
    {
        closes = 0;
        // The chunk requests are counted from this list at the end of the round.
        worker->sent.clear();
        worker->answer (51, join ({Bytes{1}, u32 (3), u32 (each.announced)}));
        Bytes read;
        const auto result = device->readRawFile ("/big", read, nullptr);
        EXPECT_EQ (result.errorMessage, each.text) << each.announced;
        EXPECT_TRUE (read.empty()) << each.announced;
        // The vector may have reserved the 100 bytes of the second row, so this does not ask for
        // 0. It only rules out memory on the scale of the announced 64 MiB.
        EXPECT_LT (read.capacity(), 1u << 20) << each.announced;
        EXPECT_EQ (closes, 1) << each.announced;
        // Counts the requests of type 55 and leaves out the open and the close. A count of 1 also
        // shows that a refused chunk is not tried again.
        EXPECT_EQ ((size_t)std::count_if (worker->sent.begin(), worker->sent.end(),
                                          [] (const auto& request) { return request->getType() == 55; }),
                   each.reads)
            << each.announced;
    }
}

//==============================================================================
/** Raw files against the simulated sampler's raw drive. */
class RawFileTransferTest : public sampler_connection::SamplerFixture
{
};

// Writes a file, compares it with what the sampler stored, reads it back and then does the same
// upload with an empty file.
TEST_F (RawFileTransferTest, WholeFilesGoAndComeInChunks)
{
    startSampler();
    connect();
    const auto bytes = pattern (65536);
    std::vector<float> fractions;
    // Collects the progress calls and leaves the cancel flag alone, so the transfer runs to its
    // end.
    const auto noted = [&fractions] (const elektron::midi_rpc::ProgressInfo& info, bool&)
    { fractions.push_back (info.fractionDone); };

    ASSERT_TRUE (device->writeRawFile ("/blob.bin", bytes, noted).success);
    // Four calls for 65536 bytes, which is 16384 bytes a call on average.
    EXPECT_EQ (fractions.size(), 4u);
    juce::MemoryBlock stored;
    // Read straight from the sampler's folder, so that an error made the same way in the upload
    // and the download cannot hide.
    ASSERT_TRUE (sampler->getDriveFolder (true).getChildFile ("blob.bin").loadFileAsData (stored));
    EXPECT_EQ (Bytes ((const std::uint8_t*)stored.getData(), (const std::uint8_t*)stored.getData() + stored.getSize()),
               bytes);

    // A download appends to what the vector held.
    Bytes read{42};
    ASSERT_TRUE (device->readRawFile ("/blob.bin", read, nullptr).success);
    ASSERT_EQ (read.size(), 65537u);
    // Leaves out the marker, which makes up the one byte over 65536.
    EXPECT_EQ (Bytes (read.begin() + 1, read.end()), bytes);

    ASSERT_TRUE (device->writeRawFile ("/empty.bin", {}, nullptr).success);
    EXPECT_TRUE (sampler->getDriveFolder (true).getChildFile ("empty.bin").existsAsFile());
    // Checked once at the end, for both uploads and the download.
    EXPECT_EQ (sampler->getNumOpenFiles(), 0);
}

// An upload that does not finish has to remove its partial file from the drive, and no transfer
// may leave a file open on the sampler.
TEST_F (RawFileTransferTest, FailedOrCancelledTransfersLeaveNothingOpenOrHalfWritten)
{
    startSampler();
    connect();
    const auto bytes = pattern (65536);
    const auto cancelAtOnce = [] (const elektron::midi_rpc::ProgressInfo&, bool& cancel) { cancel = true; };

    const auto cancelled = device->writeRawFile ("/c.bin", bytes, cancelAtOnce);
    EXPECT_EQ (cancelled.errorMessage, "Transfer aborted");
    // The cancel came with the first progress call, when the file already existed on the sampler,
    // so its absence shows that it was deleted.
    EXPECT_FALSE (sampler->getDriveFolder (true).getChildFile ("c.bin").exists());

    sampler->setFault (sv::SimulatedSampler::Fault::writeRefusedAlways, true);
    const auto refused = device->writeRawFile ("/r.bin", bytes, nullptr);
    EXPECT_EQ (refused.errorMessage, "Device failed with operation");
    EXPECT_FALSE (sampler->getDriveFolder (true).getChildFile ("r.bin").exists());
    // Faults stay on until they are turned off; the next upload has to succeed.
    sampler->setFault (sv::SimulatedSampler::Fault::writeRefusedAlways, false);

    // A good file for the two downloads below, stored before the checksum fault is turned on.
    ASSERT_TRUE (device->writeRawFile ("/ok.bin", bytes, nullptr).success);
    sampler->setFault (sv::SimulatedSampler::Fault::badChecksumAlways, true);
    Bytes read;
    const auto corrupt = device->readRawFile ("/ok.bin", read, nullptr);
    EXPECT_EQ (corrupt.errorMessage, "Too many retries: the device sends corrupt data");
    sampler->setFault (sv::SimulatedSampler::Fault::badChecksumAlways, false);

    // One bad chunk is asked for again.
    sampler->setFault (sv::SimulatedSampler::Fault::badChecksumOnce, true);
    // Needed because a raw download appends: bytes left from the failed one would end up in front
    // of the file.
    read.clear();
    EXPECT_TRUE (device->readRawFile ("/ok.bin", read, nullptr).success);
    EXPECT_EQ (read, bytes);

    // Takes in the cancelled, refused and corrupted transfers above as well as the good ones.
    EXPECT_EQ (sampler->getNumOpenFiles(), 0);
}
} // namespace filetransfertest

namespace filetransfertest
{
/** Data items and OS images against the simulated sampler. */
class SimulatedStorageTransferTest : public sampler_connection::SamplerFixture
{
};

// Runs the faults of the scripted tests again with a simulated device behind them, and also checks
// what is left in its storage folder.
TEST_F (SimulatedStorageTransferTest, DataItemsAndImagesEndToEnd)
{
    startSampler();
    connect();
    using Fault = sv::SimulatedSampler::Fault;
    const auto item = pattern (65536);

    ASSERT_TRUE (device->writeDataFile ("/songs/one", item, nullptr).success);
    // The 7 has to be gone after the download, since data items replace what the vector held.
    Bytes read{7};
    ASSERT_TRUE (device->readDataFile ("/songs/one", read, 65536, nullptr).success);
    EXPECT_EQ (read, item);

    ASSERT_TRUE (device->writeDataFile ("/songs/empty", {}, nullptr).success);
    // The expected size of 0 matches the empty item, and the bytes of the item read before have to
    // go.
    ASSERT_TRUE (device->readDataFile ("/songs/empty", read, 0, nullptr).success);
    EXPECT_TRUE (read.empty());

    struct Case
    {
        // One row type serves both tables below, for downloads and for upgrades.
        Fault fault;
        juce::String text;
    };

    // Each of these lets the open succeed and spoils a later step: the closing size, the last mark
    // or the checksums.
    const Case readFaults[] = {
        {Fault::wrongCloseSize, "File size not the same"},
        {Fault::noLastChunk, "Device sent more data than announced"},
        {Fault::badChecksumAlways, "Too many retries: the device sends corrupt data"},
    };

    for (const auto& each : readFaults)
    {
        sampler->setFault (each.fault, true);
        const auto result = device->readDataFile ("/songs/one", read, 65536, nullptr);
        // Turned off before the expectations, so that the fault is gone for the next row whatever
        // they find.
        sampler->setFault (each.fault, false);
        EXPECT_FALSE (result.success) << sv::SimulatedSampler::getFaultName (each.fault);
        EXPECT_EQ (result.errorMessage, each.text) << sv::SimulatedSampler::getFaultName (each.fault);
    }

    // A refused chunk leaves nothing stored: the item is kept only once closed complete.
    sampler->setFault (Fault::writeRefusedAlways, true);
    EXPECT_EQ (device->writeDataFile ("/songs/two", item, nullptr).errorMessage, "Device failed with operation");
    sampler->setFault (Fault::writeRefusedAlways, false);
    // Looks in the storage folder itself, as a failed upload alone would not show whether a part
    // of the item had been kept.
    EXPECT_FALSE (options.storageFolder.getChildFile ("data/songs/two").exists());

    const auto image = pattern (5000);
    ASSERT_TRUE (device->writeOsUpgrade (image, nullptr, false).success);
    juce::MemoryBlock stored;
    // The stored image has to equal the one sent byte for byte, which covers the short last block
    // too.
    ASSERT_TRUE (options.storageFolder.getChildFile ("os-image.bin").loadFileAsData (stored));
    EXPECT_EQ (Bytes ((const std::uint8_t*)stored.getData(), (const std::uint8_t*)stored.getData() + stored.getSize()),
               image);

    // The image has 5000 bytes, so the reported offset of 5001 is one past its end. The empty
    // reply gives the same text as in the scripted test, although it already meets the start
    // request here.
    const Case upgradeFaults[] = {
        {Fault::osChecksumRefused, "Too many retries: the device reports invalid checksums"},
        {Fault::osGivesUp, "Upgrade failed on device"},
        {Fault::osOffsetPastImage, "Device reported an offset beyond the image: 5001"},
        {Fault::emptyBody, "Malformed reply from device"},
    };

    for (const auto& each : upgradeFaults)
    {
        // An empty reply already fails the start; the others fail at the first blocks.
        sampler->setFault (each.fault, true);
        const auto faulty = device->writeOsUpgrade (image, nullptr, false);
        sampler->setFault (each.fault, false);
        EXPECT_FALSE (faulty.success) << sv::SimulatedSampler::getFaultName (each.fault);
        EXPECT_EQ (faulty.errorMessage, each.text) << sv::SimulatedSampler::getFaultName (each.fault);
    }

    // Made after the faults are off, so the abort text can come only from the cancel, which is set
    // in the first progress call.
    const auto cancelled =
        device->writeOsUpgrade (image, [] (const elektron::midi_rpc::ProgressInfo&, bool& cancel) { cancel = true; }, false);
    EXPECT_EQ (cancelled.errorMessage, "OS Upgrade aborted");
}
} // namespace filetransfertest
