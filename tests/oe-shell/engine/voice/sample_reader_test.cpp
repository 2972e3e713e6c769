// The reader on a voice: refills from resident chunks, next-chunk requests, chunk switching and a
// late chunk, loop wrap and crossfade, read gains and emphasis, de-glitch and the fixed duration.

#include "voice_test_support.h"

#include <engine/sample_pool.h>
#include <engine/stream_server.h>
#include <engine/voice/phase_vocoder.h>
#include <engine/voice/sample_reader.h>

#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
#include <common/sv_allocation_counter.h>
#endif

#include <cmath>
#include <memory>
#include <vector>

namespace reader_test
{
using namespace OndrelEngine;
using State = SampleReaderState;

/** The voice fixture's world with sample data in memory: float chunks over one interleaved array,
    resident in the sample's chunk list, and a pool whose server takes the voices' requests
    (nothing serves them: a test fills a request in itself when it wants the data to arrive). */
struct ReaderFixture : public voice_test::PlayFixture
{
    SamplePool samplePool{std::make_unique<StreamServer> (nullptr, nullptr, false)};
    std::vector<float> data;
    std::vector<std::unique_ptr<StreamChunk>> chunks;
    VoiceWorkBuffers work;
    bool prepared = false;

    void TearDown() override
    {
        PlayFixture::TearDown();
        // The chunks are the test's: the sample must not hand them to a server.
        sample.preloads = nullptr;
        sample.pool = nullptr;
    }

    /** A sample of frames frames of channels channels, each value made by valueAt (frame, channel). */
    template <typename ValueAt> void makeSample (int32_t frames, int channels, ValueAt&& valueAt)
    {
        sample.frames = frames;
        sample.channels = static_cast<uint16_t> (channels);
        sample.encoding = 2;
        sample.format = 32;
        sample.pool = &samplePool;
        data.assign (static_cast<size_t> (frames) * static_cast<size_t> (channels), 0.0f);

        for (int32_t k = 0; k < frames; ++k)
            for (int c = 0; c < channels; ++c)
                data[static_cast<size_t> (k) * static_cast<size_t> (channels) + static_cast<size_t> (c)] =
                    valueAt (k, c);
    }

    /** Points chunk at the sample's frames [start, end) and marks it loaded. */
    void fillChunk (StreamChunk& chunk, int32_t start, int32_t end)
    {
        chunk.sample = &sample;
        chunk.start = start;
        chunk.end = end;
        chunk.data = reinterpret_cast<uint8_t*> (data.data() + static_cast<size_t> (start) * sample.channels);
        chunk.bytes = (end - start) * sample.channels * 4;
        chunk.isFloat = true;
        chunk.borrowed = true;
        chunk.state.store (StreamChunk::loaded);
    }

    /** A resident chunk, linked at the end of the sample's list. */
    StreamChunk& addChunk (int32_t start, int32_t end)
    {
        chunks.push_back (std::make_unique<StreamChunk>());
        auto& chunk = *chunks.back();
        fillChunk (chunk, start, end);

        StreamChunk** link = &sample.preloads;

        while (*link != nullptr)
            link = &(*link)->nextInSample;

        *link = &chunk;
        return chunk;
    }

    Zone& playingZone (int32_t start, int32_t end)
    {
        if (!prepared)
            prepare();

        prepared = true;
        auto& zone = addZone (group, 0, 127);
        zone.start = start;
        zone.end = end;
        return zone;
    }

    float value (int32_t frame, int channel) const
    {
        return data[static_cast<size_t> (frame) * sample.channels + static_cast<size_t> (channel)];
    }

    /** Reads count raw frames through the reader's direct mode (one call: at most what the current
        chunk holds before its limit). */
    std::vector<float> readDirect (Voice& voice, int count)
    {
        std::vector<float> frames (static_cast<size_t> (count) * sample.channels, -99.0f);
        int delivered = count;
        EXPECT_TRUE (SampleReader::fillInput (voice, frames.data(), delivered));
        frames.resize (static_cast<size_t> (delivered) * sample.channels);
        return frames;
    }
};

/** Frame k, channel c of a test sample: k + c / 10, so every value names its place. */
float frameNumber (int32_t k, int c)
{
    return static_cast<float> (k) + static_cast<float> (c) * 0.1f;
}

//==================================================================================================
TEST_F (ReaderFixture, RefillsReadThirtyTwoFramesOrWhatFitsAndRepeatTheLastFrameFirst)
{
    const struct
    {
        int channels;
        int32_t start, end;
        bool reverse;
        int firstFill, secondFill;
    } cases[] = {
        {1, 0, 4000, false, 32, 32},
        {2, 0, 4000, false, 32, 32},
        // Eight channels: the 128-float buffer holds the history frame and 15 more.
        {8, 0, 4000, false, 15, 15},
        // Near the end a refill takes all that is left when that is at most 64 frames, as far as
        // the buffer holds it.
        {2, 0, 40, false, 40, 0},
        {1, 100, 150, false, 50, 0},
        {2, 0, 4000, true, 32, 32},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.channels << " channels, " << c.start << ".." << c.end
                                         << (c.reverse ? " reverse" : ""));
        makeSample (4000, c.channels, frameNumber);
        addChunk (0, 4000);
        auto& zone = playingZone (c.start, c.end);
        zone.reverse = c.reverse ? 1 : 0;
        auto& voice = startVoice (zone, 60, 0);
        auto& reader = voice.reader;

        ASSERT_NE (reader.chunk, nullptr);
        EXPECT_EQ (reader.chunk->refCount.load(), 1);
        ASSERT_EQ (reader.fill, c.firstFill * c.channels);

        // Frame 0 is the silent history frame; then the zone's frames in playing order.
        const int32_t first = c.reverse ? c.end - 1 : c.start;
        const int step = c.reverse ? -1 : 1;

        for (int ch = 0; ch < c.channels; ++ch)
        {
            EXPECT_EQ (reader.input[ch], 0.0f);
            EXPECT_EQ (reader.input[c.channels + ch], value (first, ch));
            EXPECT_EQ (reader.input[c.firstFill * c.channels + ch],
                       value (first + (c.firstFill - 1) * step, ch));
        }

        int unused = 0;
        const bool more = SampleReader::fillInput (voice, nullptr, unused);
        EXPECT_EQ (more, c.secondFill > 0);

        if (more)
        {
            EXPECT_EQ (reader.fill, c.secondFill * c.channels);

            for (int ch = 0; ch < c.channels; ++ch)
            {
                EXPECT_EQ (reader.input[ch], value (first + (c.firstFill - 1) * step, ch)) << "history frame";
                EXPECT_EQ (reader.input[c.channels + ch], value (first + c.firstFill * step, ch));
            }
        }
        else
        {
            // The zone's end: the voice lets go of its chunk.
            EXPECT_EQ (reader.chunk, nullptr);
            EXPECT_EQ (chunks.back()->refCount.load(), 0);
        }

        pool.freeAll();
        sample.preloads = nullptr;
        chunks.clear();
    }
}

TEST_F (ReaderFixture, NextChunkRequestsReachAheadByTheReadAheadInAlignedRangesWithinTheZone)
{
    // The pool's read-ahead is 0.5 s: 22050 frames at 44.1 kHz.
    const struct
    {
        const char* name;
        int32_t sampleFrames, chunkStart, chunkEnd, zoneStart, zoneEnd;
        bool reverse;
        int32_t from, to; // to == from: nothing to request
        bool none;        // no next chunk at all
    } cases[] = {
        {"forward", 441000, 0, 1000, 0, 441000, false, 1000, 23040 + 256, false},
        {"forward up to the zone's end", 441000, 0, 1000, 0, 5000, false, 1000, 5000, false},
        {"forward up to the sample's end", 3000, 0, 1000, 0, 3000, false, 1000, 3000, false},
        {"forward at the zone's end", 441000, 0, 1000, 0, 1000, false, 0, 0, true},
        {"forward with nothing left in the sample", 1000, 0, 1000, 0, 2000, false, 1000, 1000, false},
        {"reverse", 441000, 30000, 40000, 0, 40000, true, 7936, 30000, false},
        {"reverse down to the zone's start", 441000, 30000, 40000, 20000, 40000, true, 19968, 30000, false},
        {"reverse at the zone's start", 441000, 30000, 40000, 30300, 40000, true, 0, 0, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        makeSample (c.sampleFrames, 1, frameNumber);
        addChunk (c.chunkStart, c.chunkEnd);
        auto& zone = playingZone (c.zoneStart, c.zoneEnd);
        zone.reverse = c.reverse ? 1 : 0;
        auto& voice = startVoice (zone, 60, 0);
        auto& reader = voice.reader;

        // Starting reads the first chunk and asks for the next one at once.
        ASSERT_EQ (reader.chunk, chunks.back().get());
        auto& server = samplePool.getServer();

        if (c.none)
        {
            EXPECT_EQ (reader.nextChunk, nullptr);
            EXPECT_FALSE (server.hasRequestWaiting());
        }
        else if (c.to == c.from)
        {
            ASSERT_NE (reader.nextChunk, nullptr);
            EXPECT_NE (reader.nextChunk->state.load(), StreamChunk::loaded);
            EXPECT_EQ (reader.nextChunk->end - reader.nextChunk->start, 0);
            EXPECT_FALSE (server.hasRequestWaiting());
        }
        else
        {
            // Through the descriptor in turn, the toggle now naming the other one.
            ASSERT_EQ (reader.nextChunk, &reader.descriptors[reader.descriptorToggle ^ 1]);
            EXPECT_EQ (reader.nextChunk->start, c.from);
            EXPECT_EQ (reader.nextChunk->end, c.to);
            EXPECT_EQ (reader.nextChunk->sample, &sample);
            EXPECT_EQ (reader.nextChunk->state.load(), StreamChunk::requested);
            EXPECT_TRUE (server.hasRequestWaiting());
        }

        pool.freeAll();
        server.servicePass(); // passes the request (the sample has no content to read it from)
        sample.preloads = nullptr;
        chunks.clear();
    }
}

TEST_F (ReaderFixture, AVoiceStartedAgainBeforeItsRequestsWereServedLeavesTheQueuedDescriptorAlone)
{
    makeSample (441000, 1, frameNumber);
    addChunk (0, 1000);
    auto& zone = playingZone (0, 441000);
    auto& server = samplePool.getServer();

    // Two quick notes on the same voice: each queues one descriptor, nothing has served them yet.
    auto& voice = startVoice (zone, 60, 0);
    auto* firstRequest = voice.reader.nextChunk;
    ASSERT_NE (firstRequest, nullptr);
    pool.freeAll();
    ASSERT_EQ (&startVoice (zone, 61, 0), &voice) << "the freed voice plays the next note";
    auto* secondRequest = voice.reader.nextChunk;
    ASSERT_NE (secondRequest, nullptr);
    ASSERT_NE (secondRequest, firstRequest);
    pool.freeAll();

    // The third note would take the first descriptor again, which is still in the server's list.
    ASSERT_EQ (&startVoice (zone, 62, 0), &voice);
    EXPECT_EQ (voice.reader.nextChunk, nullptr) << "the data ends with the resident chunk";
    EXPECT_EQ (firstRequest->state.load(), StreamChunk::abandoned) << "the queued descriptor stays as it was";
    EXPECT_TRUE (firstRequest->queued.load());
    pool.freeAll();

    // Once the server has passed it, the next note queues it again.
    server.servicePass();
    ASSERT_EQ (&startVoice (zone, 63, 0), &voice);
    EXPECT_EQ (voice.reader.nextChunk, firstRequest);
    EXPECT_EQ (firstRequest->state.load(), StreamChunk::requested);
    EXPECT_TRUE (server.hasRequestWaiting());

    pool.freeAll();
    server.servicePass();
    sample.preloads = nullptr;
    chunks.clear();
}

TEST_F (ReaderFixture, AChunkArrivingInTimePlaysOnSeamlesslyAndALateOneEndsTheDataAtOnce)
{
    // Two runs over the same start: in the first the requested chunk arrives before the resident
    // one runs out, in the second it never does.
    for (const bool arrives : {true, false})
    {
        SCOPED_TRACE (arrives ? "in time" : "late");
        makeSample (441000, 2,
                    [] (int32_t k, int c)
                    { return std::sin (0.01f * static_cast<float> (k)) * (c == 0 ? 0.5f : -0.25f); });
        auto& resident = addChunk (0, 512);
        group.quality = State::lagrange;
        auto& zone = playingZone (0, 441000);
        auto& voice = startVoice (zone, 60, 0);
        auto& reader = voice.reader;
        ASSERT_TRUE (reader.nextChunk == &reader.descriptors[0] ||
                     reader.nextChunk == &reader.descriptors[1]);
        auto& requested = *reader.nextChunk;
        auto& other = &requested == &reader.descriptors[0] ? reader.descriptors[1] : reader.descriptors[0];

        std::vector<float> left, right;
        left.reserve (2048);
        right.reserve (2048);
        int calls = 0;

        const auto renderCalls = [&] (int count)
        {
            for (int i = 0; i < count; ++i, ++calls)
            {
                const int produced = SampleReader::render (voice, work.pointers(), 64);
                left.insert (left.end(), work.channels[0], work.channels[0] + produced);
                right.insert (right.end(), work.channels[1], work.channels[1] + produced);

                if (produced < 64)
                    return;
            }
        };

        renderCalls (4);

        // The streaming thread's part: the data lands in the descriptor and it is marked loaded.
        if (arrives)
            fillChunk (requested, requested.start, requested.end);

        const auto later = [&] { renderCalls (12); };
#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
        // Switching chunks and posting the next request allocate nothing.
        EXPECT_EQ (svtest_alloc::countAllocationsDuring (later), 0);
#else
        later();
#endif

        if (arrives)
        {
            ASSERT_EQ (left.size(), 16u * 64u);

            // "Lagrange" at ratio 1 copies, one frame late: no step at the chunk boundary.
            for (size_t n = 1; n < left.size(); ++n)
            {
                ASSERT_EQ (left[n], value (static_cast<int32_t> (n - 1), 0)) << n;
                ASSERT_EQ (right[n], value (static_cast<int32_t> (n - 1), 1)) << n;
            }

            EXPECT_EQ (reader.chunk, &requested);
            EXPECT_EQ (requested.refCount.load(), 1);
            EXPECT_EQ (resident.refCount.load(), 0);
            // The next read was asked for through the other descriptor.
            EXPECT_EQ (reader.nextChunk, &other);
            EXPECT_EQ (other.start, requested.end);
        }
        else
        {
            // The voice stops within the call that reaches the resident chunk's end; the frames
            // it did produce are the sample's, and no render after that produces any.
            EXPECT_LT (left.size(), 512u);
            EXPECT_GE (left.size(), 512u - 3u);
            EXPECT_EQ (reader.chunk, nullptr);
            EXPECT_EQ (resident.refCount.load(), 0);
            EXPECT_EQ (SampleReader::render (voice, work.pointers(), 64), 0);
        }

        pool.freeAll();
        samplePool.getServer().servicePass();
        sample.preloads = nullptr;
        chunks.clear();
    }
}

TEST_F (ReaderFixture, LoopCrossfadeMixesTheFramesBeforeLoopStartIntoTheLastOnesBeforeLoopEnd)
{
    // Loop 300..1000 with a 100-frame crossfade over a stereo sample that is silent except for
    // the 100 frames before "Loop Start" (left 1, right 2) and a marker at "Loop Start". Mixed
    // frames then show their weights directly: left = x, right = 2x.
    const int32_t loopStart = 300, loopEnd = 1000;

    // "Crossfade Curve" 0 fades linearly; 100 adds (x − x²) × 0.828427 to both weights.
    for (const double curve : {0.0, 100.0})
    {
        SCOPED_TRACE (curve);
        makeSample (4000, 2,
                    [loopStart] (int32_t k, int ch)
                    {
                        if (k == loopStart)
                            return ch == 0 ? 5.0f : 10.0f;

                        return k >= loopStart - 100 && k < loopStart ? (ch == 0 ? 1.0f : 2.0f) : 0.0f;
                    });
        addChunk (0, 4000);
        auto& zone = playingZone (0, 4000);
        zone.loop = 1;
        zone.loopStart = loopStart;
        zone.loopEnd = loopEnd;
        zone.loopCrossfade = 100;
        zone.crossfadeCurve = curve;
        auto& voice = startVoice (zone, 60, 0);
        ASSERT_EQ (voice.reader.loopChunk, chunks.back().get());
        ASSERT_EQ (voice.reader.position, 32); // the first refill

        // Up to 10 frames before the crossfade zone, then a block that starts there.
        readDirect (voice, 890 - 32);
        const auto block = readDirect (voice, 64);
        ASSERT_EQ (block.size(), 128u);

        for (int i = 0; i < 10; ++i)
        {
            EXPECT_EQ (block[2 * i], 0.0f) << i;
            EXPECT_EQ (block[2 * i + 1], 0.0f) << i;
        }

        // The eleventh frame is the first mixed one, weight 1/101, both channels together.
        EXPECT_NEAR (block[20],
                     1.0f / 101.0f + (curve > 0 ? (1.0f / 101.0f) * (100.0f / 101.0f) * 0.828427f : 0.0f),
                     1.0e-6f);
        EXPECT_FLOAT_EQ (block[21], 2.0f * block[20]);

        // The rest of the zone, up to "Loop End" (the read stops there).
        const auto tail = readDirect (voice, 200);
        ASSERT_EQ (tail.size(), 2u * 46u);
        const float last = tail[tail.size() - 2];
        const float x = 100.0f / 101.0f;
        EXPECT_NEAR (last, x + (x - x * x) * static_cast<float> (curve) * 0.01f * 0.828427f, 1.0e-6f);

        if (curve == 0.0)
        {
            for (int i = 10; i < 64; ++i)
                EXPECT_NEAR (block[2 * i], static_cast<float> (i - 9) / 101.0f, 1.0e-6f) << i;
        }

        // Halfway through (frame 950, weight 51/101 is nearest to one half).
        const float mid = block[2 * 60];
        const float x60 = 51.0f / 101.0f;
        EXPECT_NEAR (mid, x60 + (x60 - x60 * x60) * static_cast<float> (curve) * 0.01f * 0.828427f, 1.0e-6f);

        // Then the loop wraps to "Loop Start" in the same chunk.
        const auto wrapped = readDirect (voice, 4);
        ASSERT_EQ (wrapped.size(), 8u);
        EXPECT_EQ (wrapped[0], 5.0f);
        EXPECT_EQ (wrapped[1], 10.0f);
        EXPECT_EQ (voice.reader.position, loopStart + 4);

        pool.freeAll();
        sample.preloads = nullptr;
        chunks.clear();
    }
}

TEST_F (ReaderFixture, ReadGainAndEmphasisByQuality)
{
    // A sample of 1 everywhere: the first new frame shows the read gain × the emphasis filter's
    // first step (y = gain × coefficient from a resting state), the second its next step.
    const struct
    {
        int quality;
        int key; // 60: ratio 1; 61: a semitone up
        float first, second;
    } cases[] = {
        {State::eco, 60, 1.0f, 1.0f}, // a plain copy: no emphasis
        {State::eco, 61, 1.22f, 1.22f - 0.22f * 1.22f},
        {State::mid, 60, 0.5f * 1.3f, 0.5f * (1.3f - 0.3f * 1.3f)},
        {State::high, 60, 0.25f * 1.26f, 0.25f * (1.26f - 0.26f * 1.26f)},
        {State::lagrange, 61, 1.0f, 1.0f},
        {State::sinc8, 61, 1.0f, 1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "quality " << c.quality << " key " << c.key);
        makeSample (4000, 1, [] (int32_t, int) { return 1.0f; });
        addChunk (0, 4000);
        group.quality = c.quality;
        auto& zone = playingZone (0, 4000);
        auto& voice = startVoice (zone, c.key, 0);
        EXPECT_NEAR (voice.reader.input[1], c.first, 1.0e-6f);
        EXPECT_NEAR (voice.reader.input[2], c.second, 1.0e-6f);

        pool.freeAll();
        sample.preloads = nullptr;
        chunks.clear();
    }
}

TEST_F (ReaderFixture, DeglitchStartRisesFromAboutZeroToTheSample)
{
    // A slow ramp from 1, started in its middle: frame k of the first fill loses (3 − 2h) h² of
    // frame k + 1, h = 1 − k / 32: nearly all of it at first, half at k = 16, none at the last.
    const auto ramp = [] (int32_t k, int) { return 1.0f + 0.01f * static_cast<float> (k - 1000); };

    for (const bool deglitch : {false, true})
    {
        SCOPED_TRACE (deglitch);
        makeSample (4000, 1, ramp);
        addChunk (0, 4000);
        group.deglitchStart = deglitch ? 1 : 0;
        auto& zone = playingZone (1000, 4000);
        auto& voice = startVoice (zone, 60, 0);
        const float* frames = voice.reader.input;
        ASSERT_EQ (voice.reader.fill, 32);

        // Buffer frame k holds sample frame 999 + k.
        const auto original = [&ramp] (int k) { return ramp (999 + k, 0); };

        if (!deglitch)
        {
            for (int k = 1; k <= 32; ++k)
                EXPECT_EQ (frames[k], original (k)) << k;
        }
        else
        {
            EXPECT_LT (std::abs (frames[1]), 0.01f);
            EXPECT_NEAR (frames[16], original (16) - 0.5f * original (17), 1.0e-6f);
            EXPECT_EQ (frames[32], original (32));

            for (int k = 2; k <= 32; ++k)
                EXPECT_GT (frames[k], frames[k - 1]) << k;
        }

        pool.freeAll();
        sample.preloads = nullptr;
        chunks.clear();
    }
}

TEST_F (ReaderFixture, AFixedDurationEndsAfterItsSourceTimeAndFadesOverTheEndFadeOfOutputTime)
{
    // A duration of 1 s of the sample played an octave up (ratio 2) runs out after 0.5 s of
    // output. With an end fade of 0.1 s the voice then dies within about 0.1 s; with a negative
    // one it is released instead.
    for (const float endFade : {0.1f, -1.0f})
    {
        SCOPED_TRACE (endFade);
        makeSample (441000, 1, [] (int32_t, int) { return 0.5f; });
        addChunk (0, 441000);
        group.quality = State::lagrange;
        auto& zone = playingZone (0, 441000);

        context.sampleClock = 0;
        auto& note = makeNote (72);
        note.duration = 1.0f;
        note.endFade = endFade;
        auto* voice = pool.allocate (group, 0, 72, 0);
        ASSERT_NE (voice, nullptr);
        voice->start (note, zone);
        ASSERT_FLOAT_EQ (voice->reader.ratio, 2.0f);

        int outputFrames = 0;

        while (!voice->isDying && voice->state == Voice::playing && outputFrames < 44100)
        {
            ASSERT_TRUE (voice->render (work, host.output, 64));
            outputFrames += 64;
        }

        // Within one call (and one refill) of half a second.
        EXPECT_NEAR (outputFrames, 22050, 64 + 32);
        EXPECT_EQ (voice->reader.durationLeft, 0);

        if (endFade < 0.0f)
        {
            EXPECT_EQ (voice->state, Voice::released);
        }
        else
        {
            ASSERT_TRUE (voice->isDying);
            int fadeFrames = 0;

            while (voice->render (work, host.output, 64) && fadeFrames < 44100)
                fadeFrames += 64;

            EXPECT_NEAR (fadeFrames / 44100.0, 0.1, 0.01);
        }

        pool.freeAll();
        sample.preloads = nullptr;
        chunks.clear();
    }
}

TEST_F (ReaderFixture, AReverseLoopWrapsFromLoopStartToTheFrameBeforeLoopEnd)
{
    makeSample (4000, 1, frameNumber);
    addChunk (0, 4000);
    auto& zone = playingZone (0, 1200);
    zone.reverse = 1;
    zone.loop = 1;
    zone.loopStart = 300;
    zone.loopEnd = 1000;
    auto& voice = startVoice (zone, 60, 0);

    // From the zone's last frame down: the first fill took 1199..1168.
    ASSERT_EQ (voice.reader.input[1], 1199.0f);
    ASSERT_EQ (voice.reader.position, 1167);

    // Down to "Loop Start" (the read stops there)…
    auto frames = readDirect (voice, 2000);
    ASSERT_EQ (frames.size(), 1167u - 300u + 1u);
    EXPECT_EQ (frames.front(), 1167.0f);
    EXPECT_EQ (frames.back(), 300.0f);

    // …then on from "Loop End" − 1.
    frames = readDirect (voice, 3);
    EXPECT_EQ (frames, (std::vector<float>{999.0f, 998.0f, 997.0f}));
}

TEST_F (ReaderFixture, AStretchedVoiceInterpolatesTheStretchOutputInOrder)
{
    makeSample (44100, 1, [] (int32_t k, int) { return 0.5f * std::sin (0.05f * static_cast<float> (k)); });
    auto& zone = playingZone (0, 44100);
    zone.status = 2; // known: the voice asks for the data and waits
    auto& voice = startVoice (zone, 60, 0);
    ASSERT_EQ (voice.reader.chunk, nullptr);

    // The data arrives and a stretch is attached (as a voice-level filter does at the start).
    PhaseVocoder stretch;
    voice.stretch = &stretch;
    voice.reader.chunk = &addChunk (0, 44100);
    voice.reader.startDelay = 0;
    SampleReader::beginReading (voice);
    SampleReader::primeInterpolator (voice);

    ASSERT_NE (voice.stretchOutput, nullptr);
    ASSERT_EQ (voice.stretchFrames, PhaseVocoder::blockFrames - 32);
    ASSERT_EQ (voice.reader.fill, 32);
    const std::vector<float> block (voice.stretchOutput - 32, voice.stretchOutput + voice.stretchFrames);

    std::vector<float> out;

    for (int call = 0; call < 7; ++call)
    {
        ASSERT_EQ (SampleReader::render (voice, work.pointers(), 64), 64);
        out.insert (out.end(), work.channels[0], work.channels[0] + 64);
    }

    // "Lagrange" at ratio 1 copies the stretch's output one frame late, refill after refill.
    for (size_t n = 1; n < out.size(); ++n)
        ASSERT_EQ (out[n], block[n - 1]) << n;

    voice.stretch = nullptr;
}

TEST_F (ReaderFixture, AStretchedVoiceFadesItsRawInputOverTheEndFadeOnceTheDurationRunsOut)
{
    // 0.1 s of duration, an end fade of 0.05 s (2205 frames): the raw frames the stretch reads
    // fall linearly to zero from the frame where the duration ended, then the input ends.
    makeSample (44100, 1, [] (int32_t, int) { return 0.5f; });
    addChunk (0, 44100);
    auto& zone = playingZone (0, 44100);
    context.sampleClock = 0;
    auto& note = makeNote (60);
    note.duration = 0.1f;
    note.endFade = 0.05f;
    auto* voice = pool.allocate (group, 0, 60, 0);
    ASSERT_NE (voice, nullptr);
    voice->start (note, zone);

    // Starting took the first 32 frames into the interpolators' buffer.
    ASSERT_EQ (voice->reader.durationLeft, 4410 - 32);
    PhaseVocoder stretch; // not started: no tail of its own
    voice->stretch = &stretch;

    std::vector<float> raw;
    int calls = 0;

    for (; calls < 40; ++calls)
    {
        std::vector<float> frames (512, -1.0f);
        int count = 512;

        if (!SampleReader::fillInput (*voice, frames.data(), count))
        {
            EXPECT_EQ (count, 0);
            break;
        }

        ASSERT_EQ (count, 512);
        raw.insert (raw.end(), frames.begin(), frames.end());
    }

    // 4378 + 2205 frames need 13 calls; the 14th finds the fade over.
    EXPECT_EQ (calls, 13);
    ASSERT_EQ (raw.size(), 13u * 512u);
    const size_t end = 4410 - 32;

    for (size_t i = 0; i < raw.size(); ++i)
    {
        const double expected =
            i < end ? 0.5 : 0.5 * std::max (0.0, 1.0 - static_cast<double> (i - end) / 2205.0);
        ASSERT_NEAR (raw[i], expected, 1.0e-6) << i;
    }

    // The voice itself was neither released nor set dying: the stretch's fade does the ending.
    EXPECT_EQ (voice->state, Voice::playing);
    EXPECT_FALSE (voice->isDying);
    voice->stretch = nullptr;
}
} // namespace reader_test
