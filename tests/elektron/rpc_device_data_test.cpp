/*
 * Drives the data storage calls of a device object against a scripted worker, which keeps the
 * requests it is sent and replies with bytes set per message type. A test first connects with the
 * ids the device is to support, then scripts replies where it needs them, makes its calls and
 * compares the bytes sent, the returned result and the record filled in. Tables of cases hold
 * lambdas, so that calls with different record types can run through one loop. Failure callbacks
 * go through the message queue and can be counted only once that queue has been run.
 */
#include "midi_rpc_test_helpers.h"
#include "sampler_connection_helpers.h"
#include "scripted_worker.h"

#include <elektron/sv_sysex_frame.h>

#include <functional>

namespace datatest
{
using elektron::midi_rpc::RpcResult;
using midi_rpc_test::Bytes;
using midi_rpc_test::join;
using midi_rpc_test::text;
using midi_rpc_test::u32;

using DataStorageTest = drivetest::ScriptedDeviceTest;

// Looks at the bytes on the wire, not at the outcome: the test scripts no replies and ignores the
// results. The records are there because the calls need somewhere to write.
TEST_F (DataStorageTest, RequestsCarryTheirFieldsAndConstants)
{
    // An operation whose id is not listed is refused before anything is sent, so each type in the
    // table below has to be in this list.
    connect ({83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94});
    elektron::MidiRpcDataListResponse::Data listed;
    elektron::MidiRpcDataReadOpenResponse::Data readOpened;
    elektron::MidiRpcDataReadPartialResponse::Data chunk;
    elektron::MidiRpcDataReadCloseResponse::Data readClosed;
    elektron::MidiRpcDataWriteOpenResponse::Data writeOpened;
    elektron::MidiRpcDataWritePartialResponse::Data written;
    elektron::MidiRpcDataWriteCloseResponse::Data writeClosed;
    elektron::MidiRpcDataMoveResponse::Data moved;
    elektron::MidiRpcDataCopyResponse::Data copied;
    elektron::MidiRpcDataSwapResponse::Data swapped;
    elektron::MidiRpcDataClearResponse::Data cleared;
    elektron::MidiRpcDataRenameResponse::Data renamed;
    const std::uint8_t abc[] = {0x61, 0x62, 0x63};

    struct Case
    {
        const char* what;
        std::function<void()> call;
        std::uint8_t type;
        Bytes fields;
    };

    // Numbers go out as four bytes, highest first, and a path as its characters and a closing 0.
    // The write open row spells this out: size 5 is 0, 0, 0, 5 and the path "a" is 0x61, 0. The
    // argument -1 travels as 0xffffffff. The write open row is the one where the number comes
    // before the path.
    const Case cases[] = {
        {"list with a path alone: 0, 0 and the flag false", [&] { device->dataList ("/p", listed); }, 83,
         join ({text ("/p"), u32 (0), u32 (0), Bytes{0}})},
        {"list with its arguments", [&] { device->dataList ("/p", 7, -1, listed); }, 83,
         join ({text ("/p"), u32 (7), u32 (0xffffffff), Bytes{0}})},
        {"read open: 2048 and true after the path", [&] { device->dataReadOpen ("/x", readOpened); }, 84,
         join ({text ("/x"), u32 (2048), Bytes{1}})},
        {"read a chunk by its number", [&] { device->dataReadPartial (9, 2, chunk); }, 85,
         join ({u32 (9), u32 (2)})},
        {"read close", [&] { device->dataReadClose (9, readClosed); }, 86, u32 (9)},
        {"write open: size, then path", [&] { device->dataWriteOpen ("a", 5, writeOpened); }, 87,
         Bytes{0, 0, 0, 5, 0x61, 0}},
        {"write a chunk with its checksum and length", [&] { device->dataWritePartial (4, 1, abc, 3, written); }, 88,
         join ({u32 (4), u32 (1), u32 (Elektron::rpcChecksum (abc, 3)), u32 (3), Bytes (abc, abc + 3)})},
        {"write close with the byte count", [&] { device->dataWriteClose (4, 65536, writeClosed); }, 89,
         join ({u32 (4), u32 (65536)})},
        {"move", [&] { device->dataMove ("/s", "/d", moved); }, 90, join ({text ("/s"), text ("/d")})},
        {"copy", [&] { device->dataCopy ("/s", "/d", copied); }, 91, join ({text ("/s"), text ("/d")})},
        {"clear", [&] { device->dataClear ("/s", cleared); }, 92, text ("/s")},
        {"swap", [&] { device->dataSwap ("/s", "/d", swapped); }, 93, join ({text ("/s"), text ("/d")})},
        {"rename", [&] { device->dataRename ("/s", "/d", renamed); }, 94, join ({text ("/s"), text ("/d")})},
    };

    for (const auto& each : cases)
    {
        // Emptied for each case, so that the count of 1 below speaks of this call alone.
        worker->sent.clear();
        each.call();
        // An assertion that stops the test, because back() on an empty list would be undefined.
        ASSERT_EQ (worker->sent.size(), 1u) << each.what;
        EXPECT_EQ (worker->sent.back()->getType(), each.type) << each.what;
        EXPECT_EQ (worker->lastFields(), each.fields) << each.what;
    }
}

// The same refusal reaches the caller in two ways. For some operations the result itself fails;
// for the list, the reads, swap and clear the result is a success and only the record tells of the
// refusal, so a caller of those has to look at the record.
TEST_F (DataStorageTest, OnlyTheWritesMoveCopyAndRenameTurnARefusalIntoAFailure)
{
    connect ({83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94});

    // The same refusal for every operation: ok 0 with the device's text (and a write's retry flag).
    for (std::uint8_t type = 83; type <= 94; ++type)
        worker->answer (type, join ({Bytes{0}, text ("nope"), Bytes{1}}));

    // One byte is enough for the chunk row, which passes it with a length of 1.
    const std::uint8_t one[] = {1};

    struct Case
    {
        const char* what;
        // Returns the result together with the error text taken from the record, since the
        // record's type differs from row to row and cannot be named here.
        std::function<std::pair<RpcResult, std::string>()> call;
        bool fails;
    };


// Builds one row. The lambda declares a fresh record named r, which the expression argument refers
// to, so each row has to pass r to its call. The text is read after the expression has run;
// reading it earlier would give the record's initial value.
#define DATA_CASE(name, record, expression, fails)                                                            \
    {                                                                                                          \
        name,                                                                                                  \
            [&]                                                                                                \
        {                                                                                                      \
            record r;                                                                                          \
            const auto result = expression;                                                                    \
            return std::make_pair (result, r.errorText);                                                       \
        },                                                                                                     \
            fails                                                                                              \
    }

    const Case cases[] = {
        DATA_CASE ("list", elektron::MidiRpcDataListResponse::Data, device->dataList ("/p", r), false),
        DATA_CASE ("read open", elektron::MidiRpcDataReadOpenResponse::Data, device->dataReadOpen ("/p", r), false),
        DATA_CASE ("read chunk", elektron::MidiRpcDataReadPartialResponse::Data, device->dataReadPartial (1, 0, r),
                   false),
        DATA_CASE ("read close", elektron::MidiRpcDataReadCloseResponse::Data, device->dataReadClose (1, r), false),
        DATA_CASE ("write open", elektron::MidiRpcDataWriteOpenResponse::Data, device->dataWriteOpen ("/p", 1, r),
                   true),
        DATA_CASE ("write chunk", elektron::MidiRpcDataWritePartialResponse::Data,
                   device->dataWritePartial (1, 0, one, 1, r), true),
        DATA_CASE ("write close", elektron::MidiRpcDataWriteCloseResponse::Data, device->dataWriteClose (1, 1, r),
                   true),
        DATA_CASE ("move", elektron::MidiRpcDataMoveResponse::Data, device->dataMove ("/a", "/b", r), true),
        DATA_CASE ("copy", elektron::MidiRpcDataCopyResponse::Data, device->dataCopy ("/a", "/b", r), true),
        DATA_CASE ("swap", elektron::MidiRpcDataSwapResponse::Data, device->dataSwap ("/a", "/b", r), false),
        DATA_CASE ("clear", elektron::MidiRpcDataClearResponse::Data, device->dataClear ("/a", r), false),
        DATA_CASE ("rename", elektron::MidiRpcDataRenameResponse::Data, device->dataRename ("/a", "/b", r), true),
    };
#undef DATA_CASE

    for (const auto& each : cases)
    {
        const auto [result, errorText] = each.call();
        // A row with fails set expects success to be false, and the reverse.
        EXPECT_EQ (result.success, !each.fails) << each.what;
        // The message is a fixed one. The device's own "nope" does not replace it and is found in
        // the record.
        EXPECT_EQ (result.errorMessage, each.fails ? "Device failed with operation" : "") << each.what;
        // The record is filled either way.
        EXPECT_EQ (errorText, "nope") << each.what;
    }
}

// Two renames share one counter: the accepted one has to leave it at 0, the refused one has to
// bring it to 1 and no further.
TEST_F (DataStorageTest, RenamePostsItsFailureCallbackOnceAndOnlyOnARefusal)
{
    connect ({83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94});
    int failures = 0;

    // An accepted rename is answered with the flag alone; no text follows it.
    worker->answer (94, Bytes{1});
    auto accepted = device->dataRenameAsync ("/a", "/b", [&failures] { ++failures; });
    // A wait of zero seconds only asks for the state. The scripted reply has been handled by the
    // time the call returns, so the future is ready without any message loop.
    ASSERT_EQ (accepted.wait_for (std::chrono::seconds (0)), std::future_status::ready);
    EXPECT_NE (accepted.get().ok, 0);
    // Needed before the count is read: a callback wrongly posted for the accepted rename would
    // otherwise still sit in the queue and go unnoticed.
    runPostedCallbacks();
    EXPECT_EQ (failures, 0);

    worker->answer (94, join ({Bytes{0}, text ("taken")}));
    auto refused = device->dataRenameAsync ("/a", "/b", [&failures] { ++failures; });
    EXPECT_EQ (refused.get().errorText, "taken");
    runPostedCallbacks();
    EXPECT_EQ (failures, 1);
    // A second run of the queue would show a callback that had been posted twice or had posted
    // itself again.
    runPostedCallbacks();
    EXPECT_EQ (failures, 1);
}

TEST_F (DataStorageTest, SupportTestsAskForEveryIdOfTheirOperation)
{
    // Left out are 86, 90, 91, 92 and 94. The read operation needs 84, 85 and 86, and as 86 is
    // asked last, all three ids are asked before the answer is false.
    connect ({83, 84, 85, 87, 88, 89, 93});

    struct Case
    {
        std::function<bool()> test;
        bool expected;
        // The ids the device object was asked about, in the order of asking.
        std::vector<int> asked;
    };

    const Case cases[] = {
        {[&] { return device->supportsDataList(); }, true, {83}},
        {[&] { return device->supportsDataRead(); }, false, {84, 85, 86}},
        {[&] { return device->supportsDataWrite(); }, true, {87, 88, 89}},
        {[&] { return device->supportsDataMove(); }, false, {90}},
        {[&] { return device->supportsDataCopy(); }, false, {91}},
        {[&] { return device->supportsDataClear(); }, false, {92}},
        {[&] { return device->supportsDataSwap(); }, true, {93}},
        {[&] { return device->supportsDataRename(); }, false, {94}},
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // The list grows with each support test, so it is emptied to hold the ids of this case
        // alone.
        device->asked.clear();
        EXPECT_EQ (cases[i].test(), cases[i].expected) << "case " << i;
        EXPECT_EQ (device->asked, cases[i].asked) << "case " << i;
    }

    // Unsupported: the asynchronous form throws before sending, the synchronous one fails and
    // leaves the record alone.
    EXPECT_THROW (device->dataMoveAsync ("/a", "/b"), std::runtime_error);
    // Nothing has cleared the sent requests since connect, so this also shows that the support
    // tests above answer without sending.
    EXPECT_TRUE (worker->sent.empty());
    elektron::MidiRpcDataMoveResponse::Data moved;
    // A marker that a filled or reset record would lose.
    moved.errorText = "untouched";
    const auto result = device->dataMove ("/a", "/b", moved);
    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.errorMessage, "Connection failed");
    EXPECT_EQ (moved.errorText, "untouched");
}
} // namespace datatest
