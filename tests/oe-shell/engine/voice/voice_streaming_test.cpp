#include "voice_test_support.h"

#include "../engine_test_modules.h"
#include "../sample_test_content.h"

#include <engine/instrument.h>
#include <engine/sample_pool.h>
#include <engine/state_text.h>
#include <engine/stream_server.h>

#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
#include <common/sv_allocation_counter.h>
#endif

#include <cmath>

namespace voice_test
{
namespace
{
/** Voices of a group streaming a looped content sample through the pool's server, served between
    blocks as the streaming thread would. */
struct StreamingVoicesTest : PlayFixture
{
    sample_test::MemoryContent content;
    ContentAdapter adapter{&content};
    SamplePool samplePool{std::make_unique<StreamServer> (&adapter, nullptr, false)};
    static constexpr int32_t frames = 240000;

    void SetUp() override
    {
        PlayFixture::SetUp();
        content.blob = sample_test::countingBytes (static_cast<size_t> (frames) * 4);
    }

    void TearDown() override
    {
        pool.freeAll();
        group.zones.clear();
        PlayFixture::TearDown();
    }

    Zone& addStreamedZone()
    {
        auto& zone = addZone (group, 0, 127);
        const char* name = "Pads/Long.wav";
        EXPECT_TRUE (zone.setParameter (Zone::sampleRow, {&name, 0}));
        zone.bindSample (&samplePool);
        auto& streamed = *zone.sample;
        streamed.state = StreamedSample::known;
        streamed.content = &adapter;
        streamed.frames = frames;
        streamed.sampleRate = 44100.0f;
        streamed.channels = 2;
        streamed.format = 16;
        streamed.headBytes = static_cast<uint32_t> (frames) * 4;
        zone.status = 2;
        zone.start = 0;
        zone.end = frames;
        zone.loop = 1;
        zone.loopStart = 1000;
        zone.loopEnd = 200000;
        samplePool.refreshPreloads();
        samplePool.getServer().runPendingPreloads();
        return zone;
    }

    void serve()
    {
        while (samplePool.getServer().servicePass())
        {
        }
    }
};

TEST_F (StreamingVoicesTest, TwoHundredStreamingVoicesPlayTenThousandBlocksWithoutAllocating)
{
#if defined(__SANITIZE_THREAD__)
    // One thread renders and serves here: the thread sanitizer would take minutes to find nothing.
    GTEST_SKIP() << "single-threaded rendering";
#endif

    addVoiceGroup (256);
    addStreamedZone();
    prepare (256 + 25 + 10);

    for (int i = 0; i < 200; ++i)
    {
        auto& note = makeNote (30 + i % 60, 40 + i % 80);
        group.handleNote (note, false);
    }

    ASSERT_EQ (group.voices, 200);
    long allocations = 0;
    float loudest = 0.0f;

    for (int block = 0; block < 10000; ++block)
    {
        auto renderBlock = [this]
        {
            host.output.clear (64);
            group.render (0, 64);
        };

#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
        allocations += svtest_alloc::countAllocationsDuring (renderBlock);
#else
        renderBlock();
#endif
        loudest = std::max (loudest, host.output.peak (64));
        context.sampleClock += 64;
        serve();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (group.voices, 200);
    EXPECT_GT (loudest, 0.0f);

    // The voices moved on into chunks read for them, past what stays resident.
    int streaming = 0;

    for (auto* voice = group.firstVoice; voice != nullptr; voice = voice->nextInGroup)
    {
        bool resident = false;

        for (auto* chunk = voice->sample->preloads; chunk != nullptr; chunk = chunk->nextInSample)
            resident = resident || chunk == voice->reader.chunk;

        streaming += voice->reader.chunk != nullptr && !resident ? 1 : 0;
    }

    EXPECT_GT (streaming, 100);
}
TEST_F (StreamingVoicesTest, AResidentChunkWaitingAsTheNextOneOutlivesAPreloadRefresh)
{
    addVoiceGroup (4);
    auto& zone = addStreamedZone();
    zone.loopEnd = 30000;
    zone.sample->headBytes = 20000 * 4; // the head holds the loop start; the rest streams
    samplePool.refreshPreloads();
    serve();
    prepare (4 + 25 + 10);

    group.handleNote (makeNote (60, 100), false);
    ASSERT_EQ (group.voices, 1);
    auto& voice = *group.firstVoice;

    // Play up to where the voice waits to go back to the loop start in a resident chunk.
    auto isResident = [&voice] (const StreamChunk* chunk)
    {
        for (auto* c = voice.sample->preloads; c != nullptr; c = c->nextInSample)
            if (c == chunk)
                return true;

        return false;
    };

    int block = 0;

    for (; block < 2000 && !(voice.reader.nextChunk != nullptr && isResident (voice.reader.nextChunk));
         ++block)
    {
        host.output.clear (64);
        group.render (0, 64);
        context.sampleClock += 64;
        serve();
    }

    ASSERT_TRUE (voice.reader.nextChunk != nullptr && isResident (voice.reader.nextChunk));
    const auto* waiting = voice.reader.nextChunk;

    // A new preload time replaces the resident chunks; the old ones are queued for release and the
    // streaming passes free what no voice holds.
    const double seconds = 0.25;
    samplePool.setParameter (SamplePool::rowPreload, {&seconds, 0});
    samplePool.refreshPreloads();
    serve();
    ASSERT_FALSE (isResident (waiting)) << "the refresh made chunks of its own";

    // The voice goes back to the loop start in the chunk it waited for (under the address
    // sanitizer a freed chunk shows here) and keeps sounding.
    float loudest = 0.0f;

    for (int more = 0; more < 600; ++more)
    {
        host.output.clear (64);
        group.render (0, 64);
        context.sampleClock += 64;
        serve();
        loudest = std::max (loudest, host.output.peak (64));
    }

    EXPECT_GT (loudest, 0.0f);
    EXPECT_EQ (group.voices, 1);
}

TEST (LoadedInstrumentPlayback, ANoteOfALoadedInstrumentPlaysItsZonesStreamedSample)
{
    engine_test::ScopedEngineTypes types;
    sample_test::MemoryContent content;
    content.blob = sample_test::countingBytes (100000 * 4);
    ContentAdapter adapter{&content};
    SamplePool samplePool{std::make_unique<StreamServer> (&adapter, nullptr, false)};

    // Read for the pool, as the engine instance reads a content's instrument.
    std::unique_ptr<Instrument> instrument (static_cast<Instrument*> (readModuleTree (
        "{'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}], 'Groups':[{'Module':'Group', "
        "'Zones':[{'Module':'Zone', 'Sample':'Keys/C3.wav', 'Low Key':60, 'High Key':60}]}]}",
        &samplePool)));
    ASSERT_NE (instrument, nullptr);

    // The content describes its sample (the engine instance does it from the sample index).
    auto* sample = samplePool.findOrCreateSample ("Keys/C3.wav", true);
    ASSERT_NE (sample, nullptr) << "the zone made its sample while the text was read";
    sample->state = StreamedSample::known;
    sample->content = &adapter;
    sample->frames = 100000;
    sample->sampleRate = 44100.0f;
    sample->channels = 2;
    sample->format = 16;
    sample->headBytes = 100000 * 4;
    samplePool.releaseSample (sample);
    instrument->attachToPool (&samplePool);

    auto& zone = *static_cast<Zone*> (
        static_cast<Group*> (instrument->getList (Instrument::List::groups)[0])->zones[0]);
    EXPECT_EQ (zone.end, 100000) << "the zone took the length the pool learnt after binding";
    samplePool.refreshPreloads();
    samplePool.getServer().runPendingPreloads();
    ASSERT_NE (sample->preloads, nullptr);

    AudioBus output;
    output.channels = 2;
    output.allocate (64);
    EngineContext context;
    context.outputBuses = &output;
    context.numOutputBuses = 1;
    instrument->prepare (&context);

    instrument->handleMidi (0x90, 61, 100, 0.0f);
    instrument->render (0, 64);
    EXPECT_EQ (output.peak (64), 0.0f) << "no zone holds key 61";

    instrument->handleMidi (0x90, 60, 100, 0.0f);
    float loudest = 0.0f;

    for (int block = 0; block < 20; ++block)
    {
        output.clear (64);
        instrument->render (0, 64);
        instrument->advance (64);
        context.sampleClock += 64;
        loudest = std::max (loudest, output.peak (64));
    }

    EXPECT_GT (loudest, 0.01f);
    EXPECT_EQ (instrument->getVoicePool().getNumActive(), 1);

    instrument.reset();
    output.free();
}

} // namespace
} // namespace voice_test
