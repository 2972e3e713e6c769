#include "midi_rpc_test_helpers.h"
#include "sampler_connection_helpers.h"
#include "scripted_worker.h"

#include <functional>

namespace memorytest
{
using elektron::midi_rpc::RpcResult;
using midi_rpc_test::Bytes;
using midi_rpc_test::join;
using midi_rpc_test::text;
using midi_rpc_test::u16;
using midi_rpc_test::u32;

using ListRecord = elektron::MidiRpcFsSampleListRamResponse::Data;
using ClearRecord = elektron::MidiRpcFsSampleClearRamResponse::Data;
using AssignRecord = elektron::MidiRpcFsSampleAssignResponse::Data;
using CompactionRecord = elektron::MidiRpcFsSampleMemoryCompactionResponse::Data;

using SampleMemoryRequestTest = drivetest::ScriptedDeviceTest;

TEST_F (SampleMemoryRequestTest, EveryFormWritesItsFixedValuesAndArguments)
{
    connect ({23, 24, 25, 41});
    ListRecord listed;
    ClearRecord cleared;
    AssignRecord assigned;
    CompactionRecord compacted;

    struct Case
    {
        const char* what;
        std::function<void()> call;
        std::uint8_t type;
        Bytes fields;
    };

    const Case cases[] = {
        {"list all: FFFF twice", [&] { device->fsSampleListRam (listed); }, 23, Bytes{0xff, 0xff, 0xff, 0xff}},
        {"list slot 5 alone: 5, 6", [&] { device->fsSampleListRam (5, 6, listed); }, 23, join ({u16 (5), u16 (6)})},
        {"clear slots 3 and 260", [&] { device->fsSampleClearRam (std::vector<std::uint16_t>{3, 260}, cleared); },
         24, Bytes{0x00, 0x00, 0x02, 0x00, 0x03, 0x01, 0x04}},
        {"clear no slots: count 0", [&] { device->fsSampleClearRam (std::vector<std::uint16_t>{}, cleared); }, 24,
         Bytes{0x00, 0x00, 0x00}},
        {"clear all with its option", [&] { device->fsSampleClearRam ((std::uint8_t)0, cleared); }, 24,
         Bytes{0x01, 0x00}},
        {"assign by path into slot 300, no track",
         [&] { device->fsSampleAssign ("/s.wav", 255, 300, 1, 1, 4, assigned); }, 25,
         join ({Bytes{0}, text ("/s.wav"), Bytes{0xff, 0x01, 0x2c, 1, 1, 4}})},
        {"assign by hash and size onto track 2",
         [&] { device->fsSampleAssign ((std::int32_t)0xdeadbeef, 9, 2, 7, 1, 0, 2, assigned); }, 25,
         join ({Bytes{1}, u32 (0xdeadbeef), u32 (9), Bytes{2, 0x00, 0x07, 1, 0, 2}})},
        {"assign a loaded slot: both flags false", [&] { device->fsSampleAssign (3, 0x1234, 0, assigned); }, 25,
         Bytes{2, 3, 0x12, 0x34, 0, 0, 0}},
        {"status query of job 7", [&] { device->fsSampleAssign (7, assigned); }, 25,
         Bytes{0x03, 0, 0, 0, 7, 0, 0, 0, 0}},
        {"compaction sends the low byte", [&] { device->fsSampleMemoryCompaction (0x1ff, compacted); }, 41,
         Bytes{0xff}},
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

TEST_F (SampleMemoryRequestTest, SynchronousFormsNeverJudgeTheRecord)
{
    connect ({23, 24, 25, 41});

    // A refused clear and a job still running are successes: the caller reads the record.
    worker->answer (24, join ({Bytes{0}, text ("busy")}));
    ClearRecord cleared;
    const auto clearResult = device->fsSampleClearRam (std::vector<std::uint16_t>{1}, cleared);
    EXPECT_TRUE (clearResult.success);
    EXPECT_EQ (cleared.ok, 0);
    EXPECT_EQ (cleared.errorText, "busy");

    worker->answer (25, join ({Bytes{0, 1}, u32 (42)}));
    AssignRecord assigned;
    EXPECT_TRUE (device->fsSampleAssign ("/a", 255, 1, 1, 1, 1, assigned).success);
    EXPECT_EQ (assigned.status, 1);
    EXPECT_EQ (assigned.jobId, 42u);

    worker->answer (41, join ({Bytes{0}, u32 (17)}));
    CompactionRecord compacted;
    EXPECT_TRUE (device->fsSampleMemoryCompaction (0, compacted).success);
    EXPECT_EQ (compacted.compactionValue, 17u);

    // A listing with no entries: two empty vectors and success.
    worker->answer (23, join ({u32 (0), u32 (0)}));
    ListRecord listed;
    listed.ramSlots.resize (3);
    EXPECT_TRUE (device->fsSampleListRam (listed).success);
    EXPECT_TRUE (listed.ramSlots.empty());
    EXPECT_TRUE (listed.tracks.empty());
}

TEST_F (SampleMemoryRequestTest, UnsupportedOrUnansweredRequestsFailWithTheConnectionText)
{
    connect ({23, 25});

    struct Case
    {
        std::function<bool()> test;
        bool expected;
        int asked;
    };

    const Case cases[] = {
        {[&] { return device->supportsFsSampleListRam(); }, true, 23},
        {[&] { return device->supportsFsSampleClearRam(); }, false, 24},
        {[&] { return device->supportsFsSampleAssign(); }, true, 25},
        {[&] { return device->supportsFsSampleMemoryCompaction(); }, false, 41},
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        device->asked.clear();
        EXPECT_EQ (cases[i].test(), cases[i].expected) << "case " << i;
        EXPECT_EQ (device->asked, std::vector<int> ({cases[i].asked})) << "case " << i;
    }

    EXPECT_THROW (device->fsSampleClearRamAsync ((std::uint8_t)0), std::runtime_error);
    EXPECT_TRUE (worker->sent.empty());

    ClearRecord cleared;
    cleared.errorText = "untouched";
    const auto refused = device->fsSampleClearRam ((std::uint8_t)0, cleared);
    EXPECT_FALSE (refused.success);
    EXPECT_EQ (refused.errorMessage, "Connection failed");
    EXPECT_EQ (cleared.errorText, "untouched");

    // Supported but never answered (the worker drops it): a broken promise, the same text.
    AssignRecord assigned;
    assigned.jobId = 99;
    const auto dropped = device->fsSampleAssign (7, assigned);
    EXPECT_FALSE (dropped.success);
    EXPECT_EQ (dropped.errorMessage, "Connection failed");
    EXPECT_EQ (assigned.jobId, 99u);
}

//==============================================================================
/** The sample memory of the simulated sampler, through the whole chain over its ports. */
class SampleMemoryTest : public sampler_connection::SamplerFixture
{
protected:
    void putSample (const juce::String& name, const juce::String& content)
    {
        ASSERT_TRUE (sampler->getDriveFolder (false).getChildFile (name).replaceWithText (content));
    }

    /** Polls the job as the application does, without the pause, until it is no longer running. */
    AssignRecord pollUntilEnded (AssignRecord record, int& polls)
    {
        polls = 0;

        while (record.status == 1 && polls < 50)
        {
            ++polls;
            const auto jobId = (std::int32_t)record.jobId;
            EXPECT_TRUE (device->fsSampleAssign (jobId, record).success);
        }

        return record;
    }
};

TEST_F (SampleMemoryTest, ALoadRunsForItsPollsThenFillsTheSlotAndTheTrack)
{
    options.numRamSlots = 4;
    options.numTracks = 2;
    options.assignPollsRunning = 3;
    startSampler();
    connect();
    putSample ("kick.wav", "kick bytes");
    putSample ("snare.wav", "snare");

    AssignRecord first;
    ASSERT_TRUE (device->fsSampleAssign ("/kick.wav", 1, 2, 1, 1, 2, first).success);
    EXPECT_EQ (first.status, 1);
    int polls = 0;
    EXPECT_EQ (pollUntilEnded (first, polls).status, 2);
    EXPECT_EQ (polls, 4);

    // Into memory only, then onto track 0 from the loaded slot.
    AssignRecord second;
    ASSERT_TRUE (device->fsSampleAssign ("/snare.wav", 255, 4, 1, 1, 1, second).success);
    EXPECT_EQ (pollUntilEnded (second, polls).status, 2);
    AssignRecord third;
    ASSERT_TRUE (device->fsSampleAssign (0, 4, 0, third).success);
    EXPECT_EQ (pollUntilEnded (third, polls).status, 2);

    ListRecord all;
    ASSERT_TRUE (device->fsSampleListRam (all).success);
    ASSERT_EQ (all.ramSlots.size(), 4u);
    ASSERT_EQ (all.tracks.size(), 2u);

    for (size_t i = 0; i < all.ramSlots.size(); ++i)
        EXPECT_EQ (all.ramSlots[i].slotNumber, i + 1);

    EXPECT_TRUE (all.ramSlots[1].slotFlag);
    EXPECT_EQ (all.ramSlots[1].size, 10u);
    EXPECT_NE (all.ramSlots[1].hash, 0u);
    EXPECT_FALSE (all.ramSlots[0].slotFlag);
    EXPECT_EQ (all.tracks[1].ramSlot, 2);
    EXPECT_EQ (all.tracks[1].hash, all.ramSlots[1].hash);
    EXPECT_EQ (all.tracks[0].ramSlot, 4);
    EXPECT_EQ (all.tracks[0].size, 5u);

    // By hash and size finds the same file on the drive.
    AssignRecord byHash;
    ASSERT_TRUE (device->fsSampleAssign ((std::int32_t)all.ramSlots[1].hash, 10, 255, 1, 1, 1, 1, byHash).success);
    EXPECT_EQ (pollUntilEnded (byHash, polls).status, 2);

    // One slot alone is the range h, h + 1.
    ListRecord one;
    ASSERT_TRUE (device->fsSampleListRam (1, 2, one).success);
    ASSERT_EQ (one.ramSlots.size(), 1u);
    EXPECT_EQ (one.ramSlots[0].slotNumber, 1);
    EXPECT_EQ (one.ramSlots[0].hash, all.ramSlots[1].hash);

    // The memory outlives a restart of the sampler.
    device.reset();
    sampler.reset();
    startSampler();
    connect();
    ListRecord again;
    ASSERT_TRUE (device->fsSampleListRam (again).success);
    ASSERT_EQ (again.ramSlots.size(), 4u);
    EXPECT_EQ (again.ramSlots[1].hash, all.ramSlots[1].hash);
    EXPECT_TRUE (again.ramSlots[0].slotFlag);
    EXPECT_EQ (again.tracks[0].ramSlot, 4);
}

TEST_F (SampleMemoryTest, ClearingEmptiesSlotsAndTheTracksThatPlayThem)
{
    options.numRamSlots = 3;
    options.assignPollsRunning = 0;
    startSampler();
    connect();
    putSample ("a.wav", "aaaa");

    for (const int slot : {1, 2, 3})
    {
        AssignRecord loaded;
        int polls = 0;
        ASSERT_TRUE (device->fsSampleAssign ("/a.wav", slot - 1, slot, 1, 1, 2, loaded).success);
        ASSERT_EQ (pollUntilEnded (loaded, polls).status, 2);
    }

    ClearRecord cleared;
    ASSERT_TRUE (device->fsSampleClearRam (std::vector<std::uint16_t>{2}, cleared).success);
    EXPECT_NE (cleared.ok, 0);
    auto slots = sampler->getRamSlots();
    auto tracks = sampler->getTracks();
    EXPECT_TRUE (slots[0].used);
    EXPECT_FALSE (slots[1].used);
    EXPECT_EQ (slots[1].hash, 0u);
    EXPECT_EQ (tracks[0].ramSlot, 1);
    EXPECT_EQ (tracks[1].ramSlot, 0);

    // A slot the memory does not have refuses the whole clear, with the device's text.
    ASSERT_TRUE (device->fsSampleClearRam (std::vector<std::uint16_t>{1, 9}, cleared).success);
    EXPECT_EQ (cleared.ok, 0);
    EXPECT_FALSE (cleared.errorText.empty());
    EXPECT_TRUE (sampler->getRamSlots()[0].used);

    ASSERT_TRUE (device->fsSampleClearRam ((std::uint8_t)0, cleared).success);
    EXPECT_NE (cleared.ok, 0);

    for (const auto& slot : sampler->getRamSlots())
        EXPECT_FALSE (slot.used);

    for (const auto& track : sampler->getTracks())
        EXPECT_EQ (track.ramSlot, 0);
}

TEST_F (SampleMemoryTest, JobsThatFailOrNeverEndAndLoadsThatCannotStart)
{
    options.assignPollsRunning = 1;
    startSampler();
    connect();
    putSample ("a.wav", "aaaa");
    int polls = 0;

    sampler->setFault (sv::SimulatedSampler::Fault::jobFails, true);
    AssignRecord failing;
    ASSERT_TRUE (device->fsSampleAssign ("/a.wav", 255, 1, 1, 1, 1, failing).success);
    const auto failed = pollUntilEnded (failing, polls);
    EXPECT_NE (failed.status, 1);
    EXPECT_NE (failed.status, 2);
    EXPECT_FALSE (sampler->getRamSlots()[0].used);
    sampler->setFault (sv::SimulatedSampler::Fault::jobFails, false);

    sampler->setFault (sv::SimulatedSampler::Fault::jobNeverEnds, true);
    AssignRecord endless;
    ASSERT_TRUE (device->fsSampleAssign ("/a.wav", 255, 1, 1, 1, 1, endless).success);
    EXPECT_EQ (pollUntilEnded (endless, polls).status, 1);
    EXPECT_EQ (polls, 50);
    sampler->setFault (sv::SimulatedSampler::Fault::jobNeverEnds, false);

    struct Case
    {
        const char* what;
        std::function<RpcResult (AssignRecord&)> call;
    };

    const Case cases[] = {
        {"a file not on the drive", [&] (AssignRecord& r) { return device->fsSampleAssign ("/nope.wav", 255, 1, 1, 1, 1, r); }},
        {"a path leaving the drive", [&] (AssignRecord& r) { return device->fsSampleAssign ("/../x", 255, 1, 1, 1, 1, r); }},
        {"slot 0", [&] (AssignRecord& r) { return device->fsSampleAssign ("/a.wav", 255, 0, 1, 1, 1, r); }},
        {"a slot past the memory", [&] (AssignRecord& r) { return device->fsSampleAssign ("/a.wav", 255, 129, 1, 1, 1, r); }},
        {"a track past the tracks", [&] (AssignRecord& r) { return device->fsSampleAssign ("/a.wav", 8, 1, 1, 1, 1, r); }},
        {"an empty slot onto a track", [&] (AssignRecord& r) { return device->fsSampleAssign (0, 2, 0, r); }},
        {"no content of that hash", [&] (AssignRecord& r) { return device->fsSampleAssign (1, 4, 255, 1, 1, 1, 1, r); }},
        {"a job never started", [&] (AssignRecord& r) { return device->fsSampleAssign (12345, r); }},
    };

    for (const auto& each : cases)
    {
        AssignRecord record;
        record.status = 1;
        EXPECT_TRUE (each.call (record).success) << each.what;
        EXPECT_EQ (record.ok, 0) << each.what;
        EXPECT_NE (record.status, 1) << each.what;
        EXPECT_NE (record.status, 2) << each.what;
    }
}
} // namespace memorytest
