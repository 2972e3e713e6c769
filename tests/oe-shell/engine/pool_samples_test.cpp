/*
 * Runs a SamplePool over an in-memory content adapter and checks how it names, shares, preloads
 * and frees samples. Two steps drive the preload tests: refreshPreloads decides which regions of a
 * sample belong in memory and queues them, then runPendingPreloads on the pool's server reads
 * them. The tests call both by hand, in that order, so the states in between can be checked.
 * Samples are described by the fixture rather than parsed from a file, and their bytes come from
 * one shared blob.
 */
#include "sample_test_content.h"

#include <engine/containers/zone.h>
#include <engine/sample_pool.h>
#include <engine/stream_server.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

using namespace OndrelEngine;

namespace
{
// The order of the members matters: the adapter points to the content and the pool's server to the
// adapter, so each is built after, and destroyed before, what it points to.
struct PoolTest : ::testing::Test
{
    sample_test::MemoryContent content;
    ContentAdapter adapter{&content};
    SamplePool pool{std::make_unique<StreamServer> (&adapter, nullptr, false)};

    // 1 << 20 bytes hold 262144 frames of 4 bytes, enough for the longest sample described here
    // (100000 frames, 400000 bytes).
    PoolTest() { content.blob = sample_test::countingBytes (1 << 20); }

    /** Describes a pool sample as a content sample of 16-bit stereo frames at 44100 Hz. */
    void describe (StreamedSample& sample, int32_t frames)
    {
        sample.state = StreamedSample::known;
        sample.content = &adapter;
        sample.frames = frames;
        sample.sampleRate = 44100.0f;
        sample.channels = 2;
        sample.format = 16;
        // Two channels of 2 bytes make 4 bytes a frame, so 44100 frames give 176400 bytes.
        sample.headBytes = static_cast<uint32_t> (frames) * 4;
    }

    int countPreloads (const StreamedSample& sample)
    {
        int count = 0;
        for (auto* chunk = sample.preloads; chunk != nullptr; chunk = chunk->nextInSample)
            ++count;
        return count;
    }
};
} // namespace

TEST_F (PoolTest, PathsMatchWhateverTheirSlashesAndCaseAndAreCountedOnce)
{
    SampleUser first, second, third;
    // The stored path gets forward slashes but keeps the letter case of the first request.
    auto* sample = pool.findOrCreateSample ("Drums\\Kick.wav", first, false);
    ASSERT_NE (sample, nullptr);
    EXPECT_EQ (sample->path, "Drums/Kick.wav");
    EXPECT_EQ (pool.findOrCreateSample ("drums/KICK.wav", second, false), sample);
    EXPECT_EQ (second.sample, sample);
    EXPECT_EQ (pool.getNumSamples(), 1);
    EXPECT_EQ (pool.getNumber (SamplePool::rowSamples), 1.0);
    EXPECT_EQ (sample->users, &second) << "the newest user first";

    // With true as the last argument the call only looks up: a miss returns null and leaves the
    // user unattached.
    EXPECT_EQ (pool.findOrCreateSample ("Drums/Snare.wav", third, true), nullptr);
    EXPECT_EQ (third.sample, nullptr);
    EXPECT_EQ (pool.getNumSamples(), 1) << "a lookup creates nothing";

    // The sample goes with its last user.
    pool.releaseSampleUser (first);
    // This overload attaches no user but still takes a reference, so it needs the matching
    // releaseSample; without it the sample would outlive the second user.
    EXPECT_EQ (pool.findOrCreateSample ("Drums/Kick.wav", true), sample);
    pool.releaseSample (sample);
    pool.releaseSampleUser (second);
    EXPECT_EQ (pool.getNumSamples(), 0);
    EXPECT_EQ (pool.findOrCreateSample ("Drums/Kick.wav", true), nullptr);
}

// Each character gives its low five bits times its position, the products are combined by XOR, and
// the result wraps at 2048. "abc" gives 2 ^ 6 = 4, where a sum would give 8. '@' has no low bits
// set, so 128 of them merely move the last character to position 128. Upper and lower case letters
// share their low five bits ('k' and 'K' both give 11), so case does not change the bucket.
TEST_F (PoolTest, BucketsHashTheCharactersByPosition)
{
    const struct
    {
        std::string path;
        int bucket;
    } cases[] = {
        {"", 0},
        {"a", 0},                          // position 0 counts nothing
        {"ab", 2},                         // ('b' & 31) × 1
        {"abc", 2 ^ 6},                    // then ('c' & 31) × 2
        {std::string (128, '@') + "P", 0}, // ('P' & 31) × 128 = 2048
        {std::string (128, '@') + "Q", (17 * 128) % 2048},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (SamplePool::bucketOf (c.path.c_str()), c.bucket);
    }
}

TEST_F (PoolTest, PreloadSetsTheReadAheadToAtMostHalfASecond)
{
    EXPECT_DOUBLE_EQ (pool.getPreloadSeconds(), 0.5);
    EXPECT_DOUBLE_EQ (pool.getReadAheadSeconds(), 0.5);

    const struct
    {
        double preload, readAhead;
    } cases[] = {{2.0, 0.5}, {0.2, 0.2}, {999.0, 0.5}};

    // The preload time is kept as given, even 999, while the read-ahead is the smaller of it and
    // 0.5. Each change raises the requested generation by exactly one, hence the count read before
    // the call.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preload);
        const auto requested = pool.requestedGeneration.load();
        ASSERT_TRUE (pool.setParameter (SamplePool::rowPreload, {&c.preload, 0}));
        EXPECT_DOUBLE_EQ (pool.getPreloadSeconds(), c.preload);
        EXPECT_DOUBLE_EQ (pool.getReadAheadSeconds(), c.readAhead);
        EXPECT_EQ (pool.requestedGeneration.load(), requested + 1);
    }
}

TEST_F (PoolTest, TheSharedWorkAreaHoldsTheScaledWindowAndItsOverlapTables)
{
    const auto& work = pool.getSharedWork();
    constexpr int q = SharedWorkArea::quarter;

    EXPECT_EQ (work.window[0], 0.0f);
    EXPECT_NEAR (work.window[1024], 0.816f, 1e-6f);
    EXPECT_NEAR (work.window[512], 0.408f, 1e-6f);
    EXPECT_EQ (reinterpret_cast<uintptr_t> (work.scratch) % 64, 0u);

    for (int n : {0, 1, 255, 511})
    {
        SCOPED_TRACE (n);
        // Four window values one quarter apart. Tables 0 to 3 sum them from quarter 0, 1, 2 or 3
        // onwards, scaled by 0.62; tables 4 to 7 sum the unscaled squares, starting one quarter
        // later, which leaves table 7 with nothing to add.
        const float q0 = work.window[n], q1 = work.window[n + q], q2 = work.window[n + 2 * q],
                    q3 = work.window[n + 3 * q];
        EXPECT_FLOAT_EQ (work.overlap[0][n], 0.62f * (q0 + q1 + q2 + q3));
        EXPECT_FLOAT_EQ (work.overlap[1][n], 0.62f * (q1 + q2 + q3));
        EXPECT_FLOAT_EQ (work.overlap[3][n], 0.62f * q3);
        EXPECT_FLOAT_EQ (work.overlap[4][n], q1 * q1 + q2 * q2 + q3 * q3);
        EXPECT_FLOAT_EQ (work.overlap[6][n], q3 * q3);
        EXPECT_EQ (work.overlap[7][n], 0.0f);
    }

    // Four quarter-shifted windows add up to a constant: 0.62 × 4 × 0.408.
    EXPECT_NEAR (work.overlap[0][100], 0.62f * 4 * 0.408f, 1e-5f);
}

TEST_F (PoolTest, ARefreshQueuesChangedRegionsOnlyAndTheServerLoadsThem)
{
    Zone zone (nullptr);
    zone.start = 1000;
    zone.end = 100000;
    SampleUser user;
    user.zone = &zone;
    auto* sample = pool.findOrCreateSample ("Keys/C3.wav", user, false);
    describe (*sample, 100000);

    auto& server = pool.getServer();
    EXPECT_TRUE (pool.refreshPreloads()) << "a known sample was visited";
    EXPECT_TRUE (pool.isPreloadSettled());
    ASSERT_EQ (countPreloads (*sample), 1);
    // Region bounds lie on multiples of 256 frames. The start 1000 rounds down to 3 × 256 = 768.
    // Half a second at 44100 Hz is 22050 frames, so the region must reach 23050, which rounds up
    // to 91 × 256 = 23296.
    EXPECT_EQ (sample->preloads->start, 768);
    EXPECT_EQ (sample->preloads->end, 23296);
    EXPECT_FALSE (sample->plainStart);
    // The sample stays in this state from the refresh until the server has loaded its region, then
    // returns to known.
    EXPECT_EQ (sample->state.load(), StreamedSample::computingPreloads);
    EXPECT_TRUE (server.isBusy());
    EXPECT_EQ (server.getLoadingProgress(), 0);

    server.runPendingPreloads();
    EXPECT_EQ (sample->preloads->state.load(), StreamChunk::loaded);
    EXPECT_EQ (sample->state.load(), StreamedSample::known);
    EXPECT_FALSE (server.isBusy());
    EXPECT_EQ (server.getLoadingProgress(), 100);
    // 22528 frames of 4 bytes are 90112 bytes; going through kilobytesOf keeps the test on the
    // server's own rounding.
    EXPECT_EQ (server.getMemoryKilobytes(), StreamServer::kilobytesOf ((23296 - 768) * 4));

    // Nothing changed: nothing is queued again.
    auto* resident = sample->preloads;
    pool.refreshPreloads();
    EXPECT_EQ (sample->preloads, resident);
    EXPECT_FALSE (server.isBusy());
    EXPECT_EQ (sample->state.load(), StreamedSample::known);

    // A new start replaces the region: the new one is loaded, the old one freed.
    zone.start = 50000;
    pool.refreshPreloads();
    // The new region is listed right after the refresh, before it is read. From the next server
    // pass on, the old pointer must not be followed.
    ASSERT_NE (sample->preloads, resident);
    server.runPendingPreloads();
    EXPECT_EQ (sample->preloads->start, 49920);
    EXPECT_EQ (server.getMemoryKilobytes(), StreamServer::kilobytesOf ((sample->preloads->end - 49920) * 4));

    // An inactive mapping's zone keeps nothing resident.
    const int32_t inactive = 0;
    zone.parentActive = &inactive;
    pool.refreshPreloads();
    server.runPendingPreloads();
    EXPECT_EQ (sample->preloads, nullptr);
    EXPECT_EQ (server.getMemoryKilobytes(), 0);
    // The flag is declared after the zone and so destroyed before it; clearing the pointer keeps
    // the zone from referring to a dead variable.
    zone.parentActive = nullptr;

    // The sample links its users by pointer, and this one ends with the test, before the fixture's
    // pool does.
    pool.releaseSampleUser (user);
}

TEST_F (PoolTest, PurgingKeepsOnlyZonesThatAskToBePreloaded)
{
    Zone asked (nullptr), other (nullptr);
    asked.end = other.end = 44100;
    asked.forcePreload = 1;
    SampleUser askedUser, otherUser;
    askedUser.zone = &asked;
    otherUser.zone = &other;
    describe (*pool.findOrCreateSample ("A.wav", askedUser, false), 44100);
    describe (*pool.findOrCreateSample ("B.wav", otherUser, false), 44100);

    // Setting the flag changes nothing resident by itself; the next refresh applies it.
    pool.purged = true;
    pool.refreshPreloads();
    EXPECT_NE (askedUser.sample->preloads, nullptr);
    EXPECT_EQ (otherUser.sample->preloads, nullptr);
    EXPECT_TRUE (pool.purgeNoted);

    // A forced refresh switches "Force Preload" off and, purging, keeps nothing.
    pool.forceRefresh = true;
    pool.refreshPreloads();
    EXPECT_EQ (asked.forcePreload, 0);
    EXPECT_EQ (askedUser.sample->preloads, nullptr);

    // The region queued for A was dropped before any server pass, so the server gets one before
    // the users leave.
    pool.getServer().runPendingPreloads();
    pool.releaseSampleUser (askedUser);
    pool.releaseSampleUser (otherUser);
}

TEST_F (PoolTest, APlainReferenceKeepsTheWholeSampleResident)
{
    auto* sample = pool.findOrCreateSample ("Impulse.wav", false);
    describe (*sample, 3000);
    pool.refreshPreloads();
    ASSERT_NE (sample->preloads, nullptr);
    EXPECT_EQ (sample->preloads->start, 0);
    // No user means no zone to bound the region. The end stops at the sample's length instead of
    // rounding up to 3072.
    EXPECT_EQ (sample->preloads->end, 3000);
    pool.getServer().runPendingPreloads();
    EXPECT_EQ (pool.getNumber (SamplePool::rowMegabytes), 1.0) << "under a megabyte counts as one";
}

TEST_F (PoolTest, ASampleThatGoesBeforeItsRegionsLoadLeavesThemUnreadAndFreed)
{
    Zone zone (nullptr);
    zone.end = 44100;
    SampleUser user;
    user.zone = &zone;
    describe (*pool.findOrCreateSample ("Fx/Riser.wav", user, false), 44100);
    pool.refreshPreloads();
    ASSERT_TRUE (pool.getServer().isBusy());

    pool.releaseSampleUser (user); // the sample goes while its region waits to be read
    EXPECT_EQ (pool.getNumSamples(), 0);

    // Counted after the release, so that a difference can only come from the pass below.
    const auto readsBefore = content.reads.load();
    pool.getServer().runPendingPreloads();
    EXPECT_EQ (content.reads.load(), readsBefore) << "nothing is read for a sample that is gone";
    EXPECT_FALSE (pool.getServer().isBusy());
    EXPECT_EQ (pool.getServer().getMemoryKilobytes(), 0);
}

TEST_F (PoolTest, OfflineTheServerSettlesAPoolThatWasNeverRefreshed)
{
    auto& server = pool.getServer();
    server.runPendingPreloads();
    EXPECT_FALSE (pool.isPreloadSettled()) << "online, the first refresh is the loader's";

    // An offline renderer waits for the pool to settle: its own passes must get it there.
    server.offline = true;
    auto* sample = pool.findOrCreateSample ("Keys/C4.wav", false);
    describe (*sample, 1000);
    // Nothing here calls refreshPreloads: offline, this one call both works out the region and
    // reads it.
    server.runPendingPreloads();
    EXPECT_TRUE (pool.isPreloadSettled());
    EXPECT_EQ (sample->preloads->state.load(), StreamChunk::loaded);
}
