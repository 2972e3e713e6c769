/*
 * Drives a StreamServer through queued voice requests, preloads and releases, and checks what gets
 * read, in which order, and how much memory stays counted. Most tests build the server without a
 * thread, so work happens only when the test runs a pass and the recorded byte offsets show the
 * exact order of reads. Voice descriptors stay owned by the test, while preload chunks are handed
 * over and freed through the release queue. The last test runs the streaming thread against a
 * voice thread and a thread that moves zones, so it polls for results instead of expecting them at
 * once.
 */
#include "sample_test_content.h"

#include <engine/containers/zone.h>
#include <engine/edition.h>
#include <engine/sample_pool.h>
#include <engine/shared_chunk_cache.h>
#include <engine/stream_server.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace OndrelEngine;

namespace
{
/** Waits for a condition another thread makes true, with a limit far above any real wait. */
template <typename Condition> bool eventually (Condition condition)
{
    // At least 20 seconds of one-millisecond sleeps pass before giving up, so a stuck server fails
    // the test instead of hanging it.
    for (int i = 0; i < 20000; ++i)
    {
        if (condition())
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    // One more look, since the condition may have come true during the last sleep.
    return condition();
}

/** A content sample of 16-bit stereo frames (4 bytes each), not in a pool. */
struct ContentSample
{
    // The adapter points at this content and the sample points at the adapter, so the content is
    // declared first, and a copy of the struct would still point into the original.
    sample_test::MemoryContent content;
    ContentAdapter adapter{&content};
    StreamedSample sample{"Pads/Long.wav", nullptr};

    ContentSample()
    {
        content.blob = sample_test::countingBytes (1 << 20);
        sample.state = StreamedSample::known;
        sample.content = &adapter;
        sample.contentIndex = 0;
        // 200000 frames of 2 channels at 16 bits are 200000 * 4 = 800000 bytes, which fit in the
        // 1048576 bytes of the blob.
        sample.frames = 200000;
        sample.channels = 2;
        sample.format = 16;
        sample.headBytes = 800000;
    }

    /** A list of chunks of the sample, linked as a sample's resident list is. */
    std::vector<StreamChunk*> chunks (std::initializer_list<std::pair<int32_t, int32_t>> ranges)
    {
        // The chunks are plain heap objects that nothing here deletes: a test passes the head to
        // queueRelease, or deletes a chunk itself if it is still held when the server goes.
        std::vector<StreamChunk*> made;
        for (auto& r : ranges)
            made.push_back (new StreamChunk (&sample, r.first, r.second));
        // Written as i + 1 < size because size() - 1 would wrap around for an empty list.
        for (size_t i = 0; i + 1 < made.size(); ++i)
            made[i]->nextInSample = made[i + 1];
        return made;
    }
};
} // namespace

TEST (StreamServer, MemoryIsCountedInKilobytesAndShownInMegabytes)
{
    const struct
    {
        // Kilobytes round to the nearest, halves upwards: 1536 bytes are 1.5 and give 2, 512 give
        // 1, 511 give 0.
        int32_t bytes, kilobytes;
    } chunks[] = {{1536, 2}, {511, 0}, {512, 1}, {1024, 1}, {0, 0}};

    for (const auto& c : chunks)
        EXPECT_EQ (StreamServer::kilobytesOf (c.bytes), c.kilobytes) << c.bytes;

    const struct
    {
        // Megabytes round down but never go below 1: 5000 / 1024 is 4.88 and gives 4, while 900
        // and even 0 give 1.
        int32_t kilobytes, megabytes;
    } totals[] = {{900, 1}, {5000, 4}, {0, 1}, {1024, 1}, {1025, 1}, {2048, 2}};

    for (const auto& c : totals)
        EXPECT_EQ (StreamServer::megabytesOf (c.kilobytes), c.megabytes) << c.kilobytes;
}

TEST (StreamServer, ARequestQueuedWhilePreloadingIsServedBeforeTheNextPreload)
{
    ContentSample source;
    StreamChunk request (&source.sample, 1000, 1256); // a voice's own descriptor outlives the server
    StreamServer server (&source.adapter, nullptr, false);

    // Only the head is queued below; the server reaches the second chunk through its nextInSample
    // link.
    auto preloads = source.chunks ({{0, 256}, {10000, 10256}});
    source.content.onRead = [&] (uint64_t offset, uint32_t)
    {
        // Offset 0 belongs to the first preload alone, so the request is queued exactly once, in
        // the middle of the preload pass.
        if (offset == 0) // while the first preload is read, a voice asks for more
        {
            request.state = StreamChunk::requested;
            server.queueRequest (&request);
        }
    };

    server.queuePreload (preloads[0]);
    // A queued preload does not count as a waiting request.
    EXPECT_FALSE (server.hasRequestWaiting());
    server.runPendingPreloads();

    // At 4 bytes a frame, frame 1000 is offset 4000 and frame 10000 is offset 40000, so the
    // request was read between the two linked preloads.
    EXPECT_EQ (source.content.takeReadOffsets(), (std::vector<uint64_t>{0, 4000, 40000}));
    EXPECT_EQ (request.state.load(), StreamChunk::loaded);
    EXPECT_EQ (preloads[1]->state.load(), StreamChunk::loaded);
    EXPECT_FALSE (server.hasRequestWaiting());

    // An abandoned descriptor is passed without a read.
    StreamChunk abandoned (&source.sample, 2000, 2256);
    abandoned.state = StreamChunk::abandoned;
    server.queueRequest (&abandoned);
    EXPECT_TRUE (server.servicePass());
    EXPECT_TRUE (source.content.takeReadOffsets().empty());

    // Releasing the head frees the linked chunk too. The total reaches 0 although the voice's
    // request was loaded as well, so only preloads are counted.
    server.queueRelease (preloads[0]);
    server.runPendingPreloads();
    EXPECT_EQ (server.getMemoryKilobytes(), 0);
}

TEST (StreamServer, ADescriptorStillQueuedCannotBeQueuedAgainAndTheRequestsBehindItAreServed)
{
    ContentSample source;
    StreamChunk first (&source.sample, 1000, 1256), second (&source.sample, 3000, 3256);
    StreamServer server (&source.adapter, nullptr, false);

    first.state = StreamChunk::requested;
    EXPECT_TRUE (server.queueRequest (&first));
    second.state = StreamChunk::requested;
    EXPECT_TRUE (server.queueRequest (&second));

    // A voice started again before the server came by asks with its first descriptor again.
    EXPECT_TRUE (first.queued.load());
    EXPECT_FALSE (server.queueRequest (&first));
    EXPECT_FALSE (server.queueRequest (&second)) << "the last one queued is in the list too";

    server.runPendingPreloads();
    // Each descriptor was read once, at 1000 * 4 and 3000 * 4: the refused calls neither repeated
    // a read nor cut the second request off.
    EXPECT_EQ (source.content.takeReadOffsets(), (std::vector<uint64_t>{4000, 12000}));
    EXPECT_EQ (first.state.load(), StreamChunk::loaded);
    EXPECT_EQ (second.state.load(), StreamChunk::loaded);

    // The server has moved on from the first: it may go again, and takes the second along.
    EXPECT_FALSE (first.queued.load());
    // The last descriptor served stays marked as queued until the walk moves to a later one. A
    // voice therefore needs a second descriptor to get its first one back.
    EXPECT_TRUE (second.queued.load()) << "the walk still stands on it";
    // The range may change only now that the descriptor has left the queue. Frame 5000 gives the
    // offset 20000 expected below.
    first.start = 5000;
    first.end = 5256;
    first.state = StreamChunk::requested;
    EXPECT_TRUE (server.queueRequest (&first));
    server.runPendingPreloads();
    EXPECT_EQ (source.content.takeReadOffsets(), (std::vector<uint64_t>{20000}));
    EXPECT_EQ (first.state.load(), StreamChunk::loaded);
    EXPECT_FALSE (second.queued.load());
}

TEST (StreamServer, DestructionDoesNotTouchTheRequestsOfVoicesAlreadyGone)
{
    // The engine frees its instrument, and with it the voices' descriptors, before the pool and
    // its server: the server's walk then stands on a descriptor that no longer exists.
    ContentSample source;
    // Held by pointers so that the test can choose the order of destruction, descriptors before
    // server.
    auto server = std::make_unique<StreamServer> (&source.adapter, nullptr, false);
    auto served = std::make_unique<StreamChunk> (&source.sample, 1000, 1256);
    auto waiting = std::make_unique<StreamChunk> (&source.sample, 3000, 3256);
    served->state = StreamChunk::requested;
    server->queueRequest (served.get());
    server->runPendingPreloads();
    ASSERT_EQ (served->state.load(), StreamChunk::loaded);
    waiting->state = StreamChunk::requested;
    server->queueRequest (waiting.get());

    // The preload and its release are both still pending when the server goes, as no pass runs
    // after this.
    auto preloads = source.chunks ({{0, 256}});
    server->queuePreload (preloads[0]);
    server->queueRelease (preloads[0]);

    served.reset();
    waiting.reset();
    server.reset(); // the sanitizer builds see any read of the descriptors
    // Offset 4000 is the served request. Neither the waiting one at 12000 nor the pending preload
    // at 0 was read.
    EXPECT_EQ (source.content.takeReadOffsets(), (std::vector<uint64_t>{4000}))
        << "the waiting request is not served by a server going away";
}

TEST (StreamServer, AReleaseWaitsForItsChunksReferencesAndHoldsBackTheChunksBehindIt)
{
    ContentSample source;
    StreamServer server (&source.adapter, nullptr, false);
    // Each chunk is rounded on its own before it is added: 384 * 4 = 1536 bytes count as 2, so
    // three make 6, though their bytes together are only 4.5 KB.
    auto preloads = source.chunks ({{0, 384}, {50000, 50384}, {90000, 90384}}); // 1536 bytes: 2 KB each
    server.queuePreload (preloads[0]);
    server.runPendingPreloads();
    ASSERT_EQ (server.getMemoryKilobytes(), 6);

    preloads[1]->refCount = 1; // a voice reads the middle chunk
    server.queueRelease (preloads[0]);
    // The release follows the list and stops at the first referenced chunk, so the third stays
    // loaded although nobody reads it. The first must not be touched after this pass.
    server.runPendingPreloads();
    EXPECT_EQ (server.getMemoryKilobytes(), 4) << "only the chunk before the referenced one goes";
    EXPECT_NE (preloads[1]->data, nullptr);
    EXPECT_NE (preloads[2]->data, nullptr);

    preloads[1]->refCount = 0;
    // The stopped release is still pending and goes on in the next pass without being queued
    // again.
    server.runPendingPreloads();
    EXPECT_EQ (server.getMemoryKilobytes(), 0);
    EXPECT_EQ (server.getMemoryMegabytes().load(), 1);
}

TEST (StreamServer, DestructionFreesEverythingQueuedForReleaseAndStopsAtWhatAVoiceHolds)
{
    ContentSample source;
    // A second instance keeps the content cached, so that the cache shows what the first frees.
    StreamServer other (&source.adapter, nullptr, false);
    auto server = std::make_unique<StreamServer> (&source.adapter, nullptr, false);

    auto preloads = source.chunks ({{0, 256}, {50000, 50256}});
    // A list of its own, so that the reference set on it later does not hold back the other
    // preloads.
    auto held = source.chunks ({{90000, 90256}});
    server->queuePreload (preloads[0]);
    server->queuePreload (held[0]);
    server->runPendingPreloads();
    ASSERT_EQ (SharedChunkCache::getNumCachedChunks (source.content.uuid), 3);

    auto waiting = source.chunks ({{120000, 120256}}); // queued, never loaded
    server->queuePreload (waiting[0]);
    server->queueRelease (preloads[0]);
    server->queueRelease (waiting[0]);
    held[0]->refCount = 1;
    // Queued last, so that the lists ahead of it are freed before the release stops at the
    // referenced chunk.
    server->queueRelease (held[0]);
    server.reset();

    EXPECT_EQ (SharedChunkCache::getNumCachedChunks (source.content.uuid), 1) << "only the held chunk stays";
    EXPECT_NE (held[0]->data, nullptr);

    // The voice that held it lets it go.
    SharedChunkCache::releaseSharedChunk (*held[0], source.content.uuid);
    delete held[0];
    EXPECT_EQ (SharedChunkCache::getNumCachedChunks (source.content.uuid), 0);
}

TEST (StreamServer, OfflineTheDrumEditionLoadsWholeSamplesAtOnceAndThePlayEditionQueuesThem)
{
    for (const auto edition : {Edition::drum, Edition::play})
    {
        SCOPED_TRACE (edition == Edition::drum ? "drum" : "play");
        setEdition (edition);
        sample_test::MemoryContent content;
        content.blob = sample_test::countingBytes (1 << 16);
        ContentAdapter adapter (&content);

        {
            // Declared before the pool, which owns the server, so that the descriptor outlives
            // both.
            StreamChunk request;
            SamplePool pool (std::make_unique<StreamServer> (&adapter, nullptr, false));
            auto& server = pool.getServer();
            server.offline = true;

            SampleUser user; // the zone-less user keeps the whole sample resident
            auto* sample = pool.findOrCreateSample ("Loops/Beat.wav", user, false);
            sample->state = StreamedSample::known;
            sample->content = &adapter;
            sample->frames = 4096;
            sample->sampleRate = 44100.0f;
            sample->headBytes = 8192;

            request.sample = sample;
            // Such a request carries no frame range: serving it gives the sample preloads, which a
            // preload pass then reads.
            request.state = StreamChunk::wholeSampleRequest;
            server.queueRequest (&request);

            // The drum edition has served the request inside queueRequest itself; the play edition
            // leaves it for a servicing pass.
            if (edition == Edition::drum)
            {
                EXPECT_FALSE (server.hasRequestWaiting());
                ASSERT_NE (sample->preloads, nullptr);
            }
            else
            {
                EXPECT_TRUE (server.hasRequestWaiting());
                EXPECT_EQ (sample->preloads, nullptr);
                server.offline = false;
                server.servicePass();
                ASSERT_NE (sample->preloads, nullptr);
            }

            // The first preload ends at the sample's frame count, so it reaches to the end of the
            // sample.
            EXPECT_EQ (sample->preloads->end, 4096);
            server.runPendingPreloads();
            EXPECT_EQ (sample->preloads->state.load(), StreamChunk::loaded);
            pool.releaseSampleUser (user);
        }
    }

    // The setting outlives the loop, whose last round would leave the play edition to the tests
    // that follow.
    setEdition (Edition::drum);
}

TEST (StreamServer, OfflineTheRenderingThreadServesTheVoicesRequests)
{
    for (const bool withThread : {false, true})
    {
        SCOPED_TRACE (withThread ? "with a streaming thread" : "without a streaming thread");
        ContentSample source;
        StreamChunk request (&source.sample, 1000, 1256);
        StreamServer server (&source.adapter, nullptr, withThread);
        EXPECT_EQ (server.hasThread(), withThread);

        // Checked only without a thread, since a streaming thread could serve the request before
        // the test sees it waiting.
        if (!withThread)
        {
            // Playing live, the requests are the streaming passes' work, not the renderer's.
            request.state = StreamChunk::requested;
            server.queueRequest (&request);
            server.serveOfflineRequests();
            EXPECT_TRUE (server.hasRequestWaiting());
            server.servicePass();
            EXPECT_EQ (request.state.load(), StreamChunk::loaded);
        }

        server.offline = true;
        StreamChunk next (&source.sample, 5000, 5256);
        next.state = StreamChunk::requested;
        server.queueRequest (&next);
        server.serveOfflineRequests();

        EXPECT_FALSE (server.hasRequestWaiting());
        EXPECT_EQ (next.state.load(), StreamChunk::loaded);
        // The descriptor above is declared after the server and so is destroyed first; the thread
        // is stopped while it still exists.
        server.stop();
    }
}

TEST (StreamServer, StreamingThreadServesRequestsPreloadsAndReleasesWhileZonesChange)
{
    sample_test::MemoryContent content;
    content.blob = sample_test::countingBytes (1 << 20);
    ContentAdapter adapter (&content);
    // The expected load stamp: each chunk the voice receives must carry this value.
    const std::atomic<uint32_t> clock{77};
    // Declared outside the block so that they outlive the pool and its streaming thread.
    StreamChunk descriptors[2];

    {
        SamplePool pool (std::make_unique<StreamServer> (&adapter, &clock, true));
        auto& server = pool.getServer();
        ASSERT_TRUE (server.isRunning());

        constexpr int numSamples = 4;
        Zone zones[numSamples] = {Zone (nullptr), Zone (nullptr), Zone (nullptr), Zone (nullptr)};
        SampleUser users[numSamples];
        StreamedSample* samples[numSamples] = {};

        for (int i = 0; i < numSamples; ++i)
        {
            zones[i].end = 60000;
            users[i].zone = &zones[i];
            samples[i] =
                pool.findOrCreateSample (("Strings/" + std::to_string (i) + ".wav").c_str(), users[i], false);
            samples[i]->state = StreamedSample::known;
            samples[i]->content = &adapter;
            samples[i]->contentIndex = i;
            samples[i]->frames = 60000;
            samples[i]->sampleRate = 8000.0f;
            samples[i]->channels = 1;
            samples[i]->headBytes = 120000;
        }

        // The audio thread's voice alternates its two descriptors, each queued again only once
        // everything queued before was served.
        std::atomic<bool> voiceDone{false};
        std::atomic<int> served{0};
        std::thread voice (
            [&]
            {
                for (int i = 0; i < 200; ++i)
                {
                    // Queuing one descriptor moves the server's walk off the other, which makes
                    // that one free for the next turn.
                    auto& d = descriptors[i % 2];
                    d.sample = samples[i % numSamples];
                    // Starts wrap below 50000, so a range ends at 50255 at the latest, well within
                    // the 60000 frames.
                    d.start = (i * 256) % 50000;
                    d.end = d.start + 256;
                    // The release store comes after the sample and range are written, so a thread
                    // that sees the new state with an acquire load sees them too.
                    d.state.store (StreamChunk::requested, std::memory_order_release);
                    server.queueRequest (&d);

                    // On a timeout the voice gives up, and the count checked after the join falls
                    // short of 200.
                    if (!eventually (
                            [&]
                            { return d.state.load (std::memory_order_acquire) != StreamChunk::requested; }))
                        break;

                    if (d.state.load() == StreamChunk::loaded && d.loadStamp.load() == 77u)
                        ++served;
                }

                voiceDone = true;
            });

        // Meanwhile the loading thread moves the zones' starts and refreshes.
        for (int round = 0; round < 100; ++round)
        {
            for (int i = 0; i < numSamples; ++i)
                zones[i].start = (round * 997 + i * 4001) % 50000;

            pool.refreshPreloads();
        }

        voice.join();
        EXPECT_EQ (served.load(), 200);

        // Pending work is left to finish before the users are released.
        EXPECT_TRUE (eventually ([&] { return !server.isBusy(); }));
        for (int i = 0; i < numSamples; ++i)
            pool.releaseSampleUser (users[i]);

        // The streaming thread frees the regions in its own time, so the total is polled rather
        // than read once.
        EXPECT_TRUE (eventually ([&] { return server.getMemoryKilobytes() == 0; }))
            << "every region freed once its sample went";
    }

    // The pool and its thread are gone by now, so nothing else uses the voice's buffers, which are
    // the test's to free.
    for (auto& d : descriptors)
        d.freeData();
}
