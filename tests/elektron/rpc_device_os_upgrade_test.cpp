#include "midi_rpc_test_helpers.h"
#include "scripted_worker.h"

#include <elektron/sv_sysex_frame.h>

#include <functional>

namespace osupgradetest
{
using midi_rpc_test::Bytes;
using midi_rpc_test::join;
using midi_rpc_test::text;
using midi_rpc_test::u32;

using OsUpgradeOperationsTest = drivetest::ScriptedDeviceTest;

TEST_F (OsUpgradeOperationsTest, RequestsCarryTheImageSizeBlocksAndFinish)
{
    connect ({80, 81, 82});
    elektron::MidiRpcOsUpgradeStartResponse::Data started;
    elektron::MidiRpcOsUpgradeWriteResponse::Data written;
    elektron::MidiRpcOsUpgradeEndResponse::Data ended;
    const std::uint8_t block[] = {9, 8, 7, 6};

    struct Case
    {
        const char* what;
        std::function<void()> call;
        std::uint8_t type;
        Bytes fields;
    };

    const Case cases[] = {
        {"start: size, \"sysex\", flag", [&] { device->osUpgradeStart (65536, 1, started); }, 80,
         join ({Bytes{0x00, 0x01, 0x00, 0x00}, text ("sysex"), Bytes{0x01}})},
        {"an empty block: the empty checksum, length 0, the offset", [&] { device->osUpgradeWrite (4096, nullptr, 0, written); },
         81, join ({Bytes{0xff, 0xff, 0xff, 0xff}, u32 (0), u32 (4096)})},
        {"a block: checksum, length, offset, bytes", [&] { device->osUpgradeWrite (2048, block, 4, written); }, 81,
         join ({u32 (Elektron::rpcChecksum (block, 4)), u32 (4), u32 (2048), Bytes (block, block + 4)})},
        {"abandon", [&] { device->osUpgradeEnd (0, ended); }, 82, Bytes{0x00}},
        {"finish", [&] { device->osUpgradeEnd (1, ended); }, 82, Bytes{0x01}},
    };

    for (const auto& each : cases)
    {
        worker->sent.clear();
        each.call();
        ASSERT_EQ (worker->sent.size(), 1u) << each.what;
        EXPECT_EQ (worker->sent.back()->getType(), each.type) << each.what;
        EXPECT_EQ (worker->lastFields(), each.fields) << each.what;
    }
}

TEST_F (OsUpgradeOperationsTest, TheStatusIsTheCallersToRead)
{
    connect ({80, 81, 82});

    worker->answer (80, join ({Bytes{4}, text ("File open failed")}));
    elektron::MidiRpcOsUpgradeStartResponse::Data started;
    EXPECT_TRUE (device->osUpgradeStart (10, 0, started).success);
    EXPECT_EQ (started.status, 4);
    EXPECT_EQ (started.statusText, "File open failed");

    worker->answer (81, join ({u32 (1024), Bytes{2}, text ("checksum")}));
    elektron::MidiRpcOsUpgradeWriteResponse::Data written;
    const std::uint8_t one[] = {1};
    EXPECT_TRUE (device->osUpgradeWrite (0, one, 1, written).success);
    EXPECT_EQ (written.nextOffset, 1024u);
    EXPECT_EQ (written.status, 2);

    worker->answer (82, join ({Bytes{3}, text ("gave up")}));
    elektron::MidiRpcOsUpgradeEndResponse::Data ended;
    EXPECT_TRUE (device->osUpgradeEnd (0, ended).success);
    EXPECT_EQ (ended.status, 3);

    // A reply without its status is malformed, not "accepted".
    worker->answer (81, Bytes{});
    written.nextOffset = 77;
    const auto empty = device->osUpgradeWrite (0, one, 1, written);
    EXPECT_FALSE (empty.success);
    EXPECT_EQ (empty.errorMessage, "Malformed reply from device");
    EXPECT_EQ (written.nextOffset, 77u);
}

TEST_F (OsUpgradeOperationsTest, SupportNeedsAllThreeIds)
{
    struct Case
    {
        Bytes listed;
        bool expected;
    };

    const Case cases[] = {{{80, 81, 82}, true}, {{81, 82}, false}, {{80, 82}, false}, {{80, 81}, false}};

    for (const auto& each : cases)
    {
        connect (each.listed);
        EXPECT_EQ (device->supportsOsUpgrade(), each.expected) << each.listed.size();
    }

    // With 82 missing: the end is refused before anything is sent, and its synchronous form fails.
    EXPECT_THROW (device->osUpgradeEndAsync (0), std::runtime_error);
    EXPECT_TRUE (worker->sent.empty());
    elektron::MidiRpcOsUpgradeEndResponse::Data ended;
    const auto refused = device->osUpgradeEnd (0, ended);
    EXPECT_FALSE (refused.success);
    EXPECT_EQ (refused.errorMessage, "Connection failed");
}
} // namespace osupgradetest
