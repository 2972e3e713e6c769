/*
 * Checks the drive operations of a device object, for the sample drive and the raw drive, against
 * a scripted worker. The fixture lets the device finish its connection check with a chosen list of
 * supported ids and then empties the logs, so that a test sees its own requests only. From there
 * the tests follow a request through its stages: the support test, the fields sent, the status in
 * the reply, the stored value and the posted callback. The last test uses a device that was given
 * no worker.
 */
#include "midi_rpc_test_helpers.h"
#include "sampler_connection_helpers.h"
#include "scripted_worker.h"

#include <elektron/sv_sysex_frame.h>

#include <functional>
#include <map>
#include <optional>

namespace drivetest
{
using elektron::midi_rpc::RpcDevice;
using elektron::midi_rpc::RpcResult;
using midi_rpc_test::Bytes;
using midi_rpc_test::join;
using midi_rpc_test::text;
using midi_rpc_test::u32;

// Text of the exception thrown by an asynchronous call whose id is not supported. The synchronous
// calls report "Connection failed" instead.
constexpr const char* notSupported = "Operation not supported by this device and OS version.";

// Holds a device and a plain pointer to the worker inside it. Each test has to call connect first,
// as both pointers are null until then.
class DriveOperationsTest : public ::testing::Test
{
protected:
    /** A device whose ping lists these ids, after its connection check. */
    void connect (Bytes supportedIds)
    {
        auto owned = std::make_unique<ScriptedWorker>();
        // Taken before ownership moves to the device, because owned is empty afterwards. The
        // pointer is good for as long as the device lives.
        worker = owned.get();
        // The supported ids travel as a count byte followed by the ids and a closing 0. With {48,
        // 49} the bytes from the count on are 2, 48, 49, 0. The count is one byte, so a list may
        // hold at most 255 ids.
        Bytes ping{12, (std::uint8_t)supportedIds.size()};
        ping.insert (ping.end(), supportedIds.begin(), supportedIds.end());
        ping.push_back (0);
        // Both replies have to be scripted before the device is created, since its connection
        // check can ask for them from then on.
        worker->answer (1, ping);
        worker->answer (2, join ({text ("1"), text ("d")}));
        device = std::make_unique<AskingDevice> (std::move (owned));
        // The check needs the message loop to run. Going on before it is over could let its
        // requests mix with those of the test.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !device->isConnectionCheckRunning(); }));
        worker->sent.clear();
        device->asked.clear();
    }

    // For tests that are not about support: with these ids listed, no drive call they make is
    // refused for want of its id.
    static Bytes everyDriveId()
    {
        return {16, 17, 18, 20, 21, 22, 32, 33, 34, 35, 36, 37, 39, 40,
                48, 49, 51, 52, 54, 55, 56, 64, 65, 67, 68, 70, 71};
    }

    // Not owned; the device owns the worker.
    ScriptedWorker* worker = nullptr;
    std::unique_ptr<AskingDevice> device;
};

// Guards the order of the fields, which for several calls is not the order of the arguments. Two
// swapped numbers would still make a request of the right length, so the cases use a different
// value for each number.
TEST_F (DriveOperationsTest, RequestsCarryTheirFieldsInWireOrder)
{
    connect (everyDriveId());
    elektron::MidiRpcReadFileResponse::Data read;
    elektron::MidiRpcWriteFileResponse::Data written;
    elektron::MidiRpcFsSampleOpenFileForWriteResponse::Data opened;
    elektron::MidiRpcFsSampleGetFileInfoFromHashAndSizeResponse::Data found;
    bool ok = false;
    std::vector<elektron::MidiRpcFsSampleReadDirResponse::Entry> entries;

    const std::uint8_t abc[] = {0x61, 0x62, 0x63};

    struct Case
    {
        const char* what;
        std::function<void()> call;
        std::uint8_t type;
        Bytes fields;
    };

    // The read row is called with 5, 1000, 200 and sends 5, 200, 1000. The raw write row is called
    // with 7, 0, the bytes and 3, and sends 7, 3, 0, the checksum and the bytes. The row with the
    // embedded NUL passes a length of 4 to the string, because without it the string itself would
    // already end at the NUL and the call would never see one.
    const Case cases[] = {
        {"read: offset and length swap places", [&] { device->fsSampleReadFileV2 (5, 1000, 200, read); }, 54,
         join ({u32 (5), u32 (200), u32 (1000)})},
        {"raw write: the bytes' checksum before them",
         [&] { device->fsRawWriteFileV2 (7, 0, abc, 3, written); }, 71,
         join ({u32 (7), u32 (3), u32 (0), u32 (Elektron::rpcChecksum (abc, 3)), Bytes (abc, abc + 3)})},
        {"open for writing: the size first", [&] { device->fsSampleOpenFileForWrite ("/a/b", 4096, opened); },
         64, join ({u32 (4096), text ("/a/b")})},
        {"rename: source, then destination", [&] { device->fsRawRenameFile ("/old", "/new", ok); }, 37,
         join ({text ("/old"), text ("/new")})},
        {"an embedded NUL ends the path", [&] { device->fsSampleDeleteFile (std::string ("/x\0y", 4), ok); },
         32, text ("/x")},
        {"an empty path is one 0 byte", [&] { device->fsSampleReadDir ("", entries); }, 16, Bytes{0}},
        {"hash, then size", [&] { device->fsSampleGetFileInfoFromHashAndSize (0x01020304, 9, found); }, 35,
         join ({u32 (0x01020304), u32 (9)})},
    };

    for (const auto& each : cases)
    {
        // Without this the count below would include the requests of earlier cases.
        worker->sent.clear();
        each.call();
        ASSERT_EQ (worker->sent.size(), 1u) << each.what;
        EXPECT_EQ (worker->sent.back()->getType(), each.type) << each.what;
        EXPECT_EQ (worker->lastFields(), each.fields) << each.what;
    }

    // The caller's buffer may go as soon as the call has returned: the request holds a copy.
    std::vector<std::uint8_t> transient = {1, 2, 3};
    // The asynchronous form returns while the request may still be waiting to go out, which is
    // when a kept pointer to the caller's bytes would do harm.
    auto pending = device->fsSampleWriteFileV2Async (1, 0, transient.data(), 3);
    // Overwrites the bytes in place. A request that pointed at this buffer would now show 0, 0, 0
    // in the comparison below.
    transient.assign (3, 0);
    EXPECT_EQ (worker->lastFields(),
               join ({u32 (1), u32 (3), u32 (0), u32 (Elektron::rpcChecksum (Bytes{1, 2, 3}.data(), 3)),
                      Bytes{1, 2, 3}}));
}

TEST_F (DriveOperationsTest, CombinedSupportTestsStopAtTheFirstMissingId)
{
    // Chosen to break each chain at a known place. Reading a sample file asks for 48, then 54, and
    // stops there: 49 is listed but is not asked about. The raw write has all of 67, 71 and 68 and
    // is asked for them in that order.
    connect ({48, 49, 40, 67, 71, 68});

    struct Case
    {
        std::function<bool()> test;
        bool expected;
        // Expected ids in the order of asking, up to and including the first missing one.
        std::vector<int> asked;
    };

    const Case cases[] = {
        {[&] { return device->supportsFsSampleReadFile(); }, false, {48, 54}},
        {[&] { return device->supportsFsRawWriteFile(); }, true, {67, 71, 68}},
        {[&] { return device->supportsFsSampleWriteFile(); }, false, {64}},
        {[&] { return device->supportsFsRawReadFile(); }, false, {51}},
        {[&] { return device->supportsFsSampleGetFileInfoFromPathV2(); }, true, {40}},
        {[&] { return device->supportsFsRawGetFileInfoFromPathV2(); }, false, {56}},
        {[&] { return device->supportsFindSampleFileByContent(); }, false, {35}},
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // Keeps the ids asked in one case out of the next.
        device->asked.clear();
        EXPECT_EQ (cases[i].test(), cases[i].expected) << "case " << i;
        EXPECT_EQ (device->asked, cases[i].asked) << "case " << i;
    }

    // An unsupported request is refused before anything is sent; the synchronous form turns that
    // into a failure and leaves the record alone.
    EXPECT_THROW (
        {
            try
            {
                device->fsRawGetFileInfoFromPathV2Async ("/a");
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_STREQ (error.what(), notSupported);
                // Thrown again after the text was compared, so that the outer macro still sees the
                // exception and can check its type.
                throw;
            }
        },
        std::runtime_error);

    elektron::MidiRpcFsRawGetFileInfoFromPathV2Response::Data info;
    // An arbitrary marker; any write to the record would be likely to change it.
    info.size = 77;
    const auto result = device->fsRawGetFileInfoFromPathV2 ("/a", info);
    EXPECT_EQ (result.errorMessage, "Connection failed");
    EXPECT_EQ (info.size, 77u);

    // Starts as true because a refused call that wrote its flag would set it to false.
    bool ok = true;
    EXPECT_EQ (device->fsSampleDeleteFile ("/a", ok).errorMessage, "Connection failed");
    EXPECT_TRUE (ok) << "untouched";
    // Covers the three refused calls above together, the one that threw and the two that returned
    // a failure.
    EXPECT_TRUE (worker->sent.empty());

    // Opening alone still works where the read is not supported.
    worker->answer (48, join ({Bytes{1}, u32 (3), u32 (10)}));
    // The support test for reading fails here because 54 is missing, yet the open needs only its
    // own id, 48.
    elektron::MidiRpcFsSampleOpenFileForReadResponse::Data opened;
    EXPECT_TRUE (device->fsSampleOpenFileForRead ("/f", opened).success);
    EXPECT_EQ (opened.handle, 3u);
}

// Walks through the replies that make a call fail and those that do not. Deletes, opens and writes
// fail on status 0; closing a reader and the lookups succeed whatever the device reports, so their
// callers have to read the record.
TEST_F (DriveOperationsTest, StatusesAreTestedWhereTheyAreDue)
{
    connect (everyDriveId());

    // A status operation writes its flag in any case and fails on 0; 2 counts as done.
    for (const auto& [status, expectedOk] :
         std::vector<std::pair<std::uint8_t, bool>>{{0, false}, {1, true}, {2, true}})
    {
        worker->answer (18, {status});
        // Starts as the opposite of what is expected, so the check passes only if the call has
        // written the flag, on failure as well.
        bool ok = !expectedOk;
        const auto result = device->fsSampleDeleteDir ("/d", ok);
        EXPECT_EQ (ok, expectedOk) << (int)status;
        EXPECT_EQ (result.success, expectedOk) << (int)status;
        EXPECT_EQ (result.errorMessage, expectedOk ? "" : "Device failed with operation") << (int)status;
    }

    // An open's status 2 is a success here (the transfer tells it apart); 0 fails with the record written.
    elektron::MidiRpcFsRawOpenFileForReadResponse::Data opened;
    worker->answer (51, join ({Bytes{2}, u32 (4), u32 (5)}));
    EXPECT_TRUE (device->fsRawOpenFileForRead ("/f", opened).success);
    EXPECT_EQ (opened.status, 2);
    // The handle differs from the 4 of the reply before, so finding 6 below shows that the failed
    // open filled the record afresh.
    worker->answer (51, join ({Bytes{0}, u32 (6), u32 (0)}));
    EXPECT_EQ (device->fsRawOpenFileForRead ("/f", opened).errorMessage, "Device failed with operation");
    EXPECT_EQ (opened.status, 0);
    EXPECT_EQ (opened.handle, 6u);

    // A refused write leaves its text and retry flag in the record.
    elektron::MidiRpcWriteFileResponse::Data written;
    // The text and the retry flag stand after the first number, and one more number follows them.
    worker->answer (70, join ({Bytes{0}, u32 (0), text ("full"), Bytes{1}, u32 (9)}));
    const std::uint8_t byte = 1;
    EXPECT_EQ (device->fsSampleWriteFileV2 (1, 0, &byte, 1, written).errorMessage,
               "Device failed with operation");
    EXPECT_EQ (written.errorText, "full");
    EXPECT_TRUE (written.retryFlag);

    // The close of a reader and the lookups test nothing.
    elektron::MidiRpcFsSampleCloseFileReaderResponse::Data closed;
    // Even a first value of 0xffffffff does not turn the close into a failure.
    worker->answer (49, join ({u32 (0xffffffff), u32 (0)}));
    EXPECT_TRUE (device->fsSampleCloseFileReader (1, closed).success);

    elektron::MidiRpcFsRawGetFileInfoFromHashAndSizeResponse::Data found;
    worker->answer (39, join ({Bytes{0}, u32 (1), u32 (2), text ("/nowhere")}));
    // Success means here that the device answered. Whether the file exists is told by the flag in
    // the record, which is 0.
    EXPECT_TRUE (device->fsRawGetFileInfoFromHashAndSize (1, 2, found).success);
    EXPECT_EQ (found.ok, 0);
    EXPECT_EQ (found.path, "/nowhere");

    // Looking up by content: not found is still a success, and the path is copied.
    bool isThere = true;
    std::string path;
    worker->answer (35, join ({Bytes{0}, u32 (0), u32 (0), text ("/p")}));
    EXPECT_TRUE (device->findSampleFileByContent ({'a', 'b', 'c'}, isThere, path).success);
    EXPECT_FALSE (isThere);
    EXPECT_EQ (path, "/p");
    // The content itself is not sent. The request holds its hash and its length, which is 3 for
    // the bytes a, b and c.
    EXPECT_EQ (worker->lastFields(), join ({u32 (0x50c5a4bf), u32 (3)}));

    // A listing replaces what the caller's vector held; an empty one empties it.
    std::vector<elektron::MidiRpcFsSampleReadDirResponse::Entry> entries (3);
    // A reply without a single byte is a valid listing of no entries.
    worker->answer (16, {});
    EXPECT_TRUE (device->fsSampleReadDir ("/", entries).success);
    EXPECT_TRUE (entries.empty());

    // A request dropped unanswered breaks its promise.
    worker->scripts.erase (16);
    // Two entries that have to survive, because a call without a reply leaves the caller's vector
    // as it is.
    entries.resize (2);
    EXPECT_EQ (device->fsSampleReadDir ("/", entries).errorMessage, "Connection failed");
    EXPECT_EQ (entries.size(), 2u);
}

// A callback may want the result at once, so the future has to be ready by the time the callback
// runs.
TEST_F (DriveOperationsTest, CallbacksArePostedAfterTheValueIsStored)
{
    connect (everyDriveId());

    int successes = 0, failures = 0;
    // Shared, so that the callback can look at it without using it up, and declared outside the
    // loop because the callback refers to it.
    std::shared_future<elektron::MidiRpcFsSampleCreateDirResponse::Data> created;
    bool readyInCallback = false;

    struct Case
    {
        std::uint8_t status;
        // Running totals, not counts for one round: the counters are not reset between the two
        // rounds, so the second expects 1 and 1.
        int successes;
        int failures;
    };

    for (const auto& each : {Case{2, 1, 0}, Case{0, 1, 1}})
    {
        worker->answer (17, {each.status});
        // The assignment happens after the call has returned, while the success callback looks at
        // this variable. That works because callbacks are posted and run later from the message
        // loop; one run inside the call would find the future of the round before, or none.
        created = device
                      ->fsSampleCreateDirAsync (
                          "/d",
                          [&]
                          {
                              ++successes;
                              readyInCallback =
                                  created.wait_for (std::chrono::seconds (0)) == std::future_status::ready;
                          },
                          [&] { ++failures; })
                      .share();

        bool flushed = false;
        // A marker put in the queue behind the callbacks. Messages are handled in order, so once
        // it has run, the callbacks posted before it have run too, and a missing one will not come
        // later.
        juce::MessageManager::callAsync ([&] { flushed = true; });
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return flushed; }));
        EXPECT_EQ (successes, each.successes);
        EXPECT_EQ (failures, each.failures);
    }

    EXPECT_TRUE (readyInCallback);

    // A delete whose flag is 1 posts nothing; one with 0 posts its onFailure once, also when
    // the future is dropped.
    for (const auto& [status, expected] : std::vector<std::pair<std::uint8_t, int>>{{1, 0}, {0, 1}})
    {
        // Reset in each round here, so the expected numbers are counts for one delete.
        failures = 0;
        worker->answer (22, {status});
        device->fsRawDeleteDirAsync ("/d", [&] { ++failures; });
        bool flushed = false;
        juce::MessageManager::callAsync ([&] { flushed = true; });
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return flushed; }));
        EXPECT_EQ (failures, expected);
    }
}

// The size in an open's reply comes from the device, so it has to be checked before memory is
// reserved for it. The first half expects a close after each such failure, the second half expects
// none.
TEST_F (DriveOperationsTest, ADownloadTrustsNoSizeItCannotHold)
{
    connect (everyDriveId());
    // Lets the close that follows a rejected size get its reply.
    worker->answer (49, join ({u32 (0), u32 (0)}));

    struct Case
    {
        std::uint32_t size;
        juce::String text;
    };

    // Beyond the largest sample file nothing is reserved; a size of 0 fails without a text. Both
    // close the reader the open gave.
    for (const auto& each : {Case{64 + 67108864 + 1, "Maximum file size exceeded"},
                             Case{0xffffffff, "Maximum file size exceeded"}, Case{0, ""}})
    {
        worker->sent.clear();
        // Status 1 and handle 9 make this a good open; only the announced size varies. The first
        // size in the list is 67108929, which is 64 bytes and 64 MiB and one more byte.
        worker->answer (48, join ({Bytes{1}, u32 (9), u32 (each.size)}));
        std::vector<std::uint8_t> bytes;
        const auto result = device->readSampleFile ("/f", bytes, {});
        EXPECT_FALSE (result.success) << each.size;
        EXPECT_EQ (result.errorMessage, each.text) << each.size;
        // Capacity rather than size: a vector that was reserved and then cleared would be empty
        // but would still hold the memory.
        EXPECT_EQ (bytes.capacity(), 0u) << each.size;
        // The open and the close. A third request would mean that a chunk had been asked for in
        // spite of the size.
        ASSERT_EQ (worker->sent.size(), 2u) << each.size;
        EXPECT_EQ (worker->sent.back()->getType(), 49) << each.size;
        EXPECT_EQ (worker->lastFields(), u32 (9)) << each.size;
    }

    // An open refused by the device, or of no such file, has no handle to close.
    for (const auto& [status, text] : std::vector<std::pair<std::uint8_t, juce::String>>{
             {0, "Device failed with operation"}, {2, "Permission denied"}, {3, "File not found"}})
    {
        worker->sent.clear();
        // The size of 10 would be acceptable, so the status alone ends the download.
        worker->answer (48, join ({Bytes{status}, u32 (0), u32 (10)}));
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ (device->readSampleFile ("/f", bytes, {}).errorMessage, text);
        // Only the open was sent, so handle 0 from the refused reply was not passed to a close.
        EXPECT_EQ (worker->sent.size(), 1u);
    }
}

TEST (DriveOperationsWithoutWorker, FailAtOnce)
{
    // Without a worker there is nothing to connect to, and both ways of sending have to return a
    // failure instead of using the null pointer or waiting.
    RpcDevice device (nullptr);
    bool ok = true;
    EXPECT_EQ (device.fsSampleCreateDir ("/d", ok).errorMessage, "Connection failed");
    EXPECT_FALSE (device.sendMidiMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100)));
}
} // namespace drivetest
