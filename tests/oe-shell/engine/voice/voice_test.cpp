/*
 * Starts single voices on one zone and compares their fields with numbers worked out by hand, from
 * gain, pan and fades to start position, pitch and waiting for sample data. Settings go into the
 * group, the zone or the note; play(), or pool.allocate() followed by start(), turns them into a
 * voice, and updateModulation() or render() moves it on by a given number of frames. Values on the
 * note such as pan, start offset and fade-in have to be set before start(), which is where they
 * take effect. Group, zone, sample and clock are shared by the steps of one test, so table cases
 * set what they need anew and free their voice.
 */
#include "voice_test_support.h"

#include "../modulation/modulation_test_sources.h"

#include <engine/containers/mod_routing.h>

#include <engine/sample_pool.h>
#include <engine/stream_server.h>

#include <cmath>

namespace voice_test
{
namespace
{
// Square root of one half: what each side gets when the pan is in the middle. A voice's crossfade
// gain carries the same factor, so it appears in the expected gains too.
constexpr float centre = 0.70710677f;

// Adds one voice group and one zone over the whole key range to the playing world. The zone
// belongs to the group's zone list; the pointer here only borrows it.
struct VoiceTest : PlayFixture
{
    Zone* zone = nullptr;

    void SetUp() override
    {
        PlayFixture::SetUp();
        // Voice group and zone are in place before prepare(), which fills the pool and connects
        // the group to context, host and pool.
        addVoiceGroup (64);
        zone = &addZone (group, 0, 127);
        // "Mid" primes nothing: the tests stay on the voice's own path.
        ASSERT_TRUE (containers_test::setNumber (group, "Quality", 1));
        prepare();
    }

    // Starts at the present clock value, so it does not move time. The voice stays allocated until
    // pool.free(), pool.freeAll() or TearDown().
    Voice& play (int32_t key, int32_t velocity = 100)
    {
        return startVoice (*zone, key, context.sampleClock.load(), 0, velocity);
    }

    /** Control updates of frames each until the voice is silent; 0 when it is not within limit. */
    int callsUntilSilent (Voice& voice, int frames, int limit = 1000)
    {
        for (int call = 1; call <= limit; ++call)
        {
            voice.updateModulation (frames);

            // Fade level and gain are added so that both have to be down to nothing; a gain of 0
            // alone does not count while the fade is still running.
            if (voice.fadeLevel + voice.controls.gain < 1e-6f)
                return call;
        }

        return 0;
    }
};

// A fade of n steps gives the step at distance d from the edge the factor (d + 1) / (n + 1), so
// the edge itself still sounds: with a low key fade of 2, keys 60, 61 and 62 get 1/3, 2/3 and 1.
// Key and velocity factors multiply, as 1/3 * 2/5 for key 60 at velocity 41. A curve of 100 bends
// x to x * (2 - x), turning 1/3 into 5/9, and -100 bends it to x * x, turning 2/3 into 4/9.
TEST_F (VoiceTest, KeyAndVelocityFadesShapeTheCrossfadeGain)
{
    struct Case
    {
        const char* name;
        int32_t lowKeyFade, highKeyFade, lowVelFade, highVelFade;
        double fadeCurve;
        int32_t key, velocity;
        // The fade factor alone; the centre factor is multiplied in at the comparison.
        float expected;
    };

    // The zone spans keys 60..72 and velocities 40..100.
    const Case cases[] = {
        {"low key edge", 2, 0, 0, 0, 0, 60, 64, 1.0f / 3.0f},
        {"low key inside fade", 2, 0, 0, 0, 0, 61, 64, 2.0f / 3.0f},
        {"low key past fade", 2, 0, 0, 0, 0, 62, 64, 1.0f},
        {"high key edge", 0, 3, 0, 0, 0, 72, 64, 0.25f},
        {"no fades", 0, 0, 0, 0, 0, 60, 40, 1.0f},
        {"low velocity", 0, 0, 4, 0, 0, 66, 40, 0.2f},
        {"high velocity", 0, 0, 0, 1, 0, 66, 100, 0.5f},
        {"key times velocity", 2, 0, 4, 0, 0, 60, 41, 1.0f / 3.0f * 0.4f},
        {"convex curve", 2, 0, 0, 0, 100, 60, 64, 1.0f / 3.0f * (2.0f - 1.0f / 3.0f)},
        {"concave curve", 2, 0, 0, 0, -100, 61, 64, 4.0f / 9.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& z = *zone;
        ASSERT_TRUE (containers_test::setNumber (z, "Low Key", 60));
        ASSERT_TRUE (containers_test::setNumber (z, "High Key", 72));
        ASSERT_TRUE (containers_test::setNumber (z, "Low Vel", 40));
        ASSERT_TRUE (containers_test::setNumber (z, "High Vel", 100));
        ASSERT_TRUE (containers_test::setNumber (z, "Low Key Fade", c.lowKeyFade));
        ASSERT_TRUE (containers_test::setNumber (z, "High Key Fade", c.highKeyFade));
        ASSERT_TRUE (containers_test::setNumber (z, "Low Vel Fade", c.lowVelFade));
        ASSERT_TRUE (containers_test::setNumber (z, "High Vel Fade", c.highVelFade));
        ASSERT_TRUE (containers_test::setNumber (z, "Fade Curve", c.fadeCurve));

        auto& voice = play (c.key, c.velocity);
        EXPECT_NEAR (voice.controls.crossfadeGain, c.expected * centre, 1e-6f);
        pool.free (voice);
    }
}

// The pans combine to group + zone - 0.5 + event, limited to 0..1: 0.5 + 0.5 - 0.5 - 2.0 ends at
// 0, hard left. A hard pan gives its side the full gain, the middle gives both sides 0.7071.
// Opposite pans cancel, as 0.25 + 0.75 - 0.5 = 0.5 in the last case.
TEST_F (VoiceTest, PanSetsTheLeftAndRightTargets)
{
    struct Case
    {
        double groupPan;
        double zonePan;
        float eventPan;
        float left, right;
    };

    // Makes 0.5 + k come to 0.7071, the same value as centre.
    const float k = 0.25f * 0.828427f;
    const Case cases[] = {
        {0.5, 0.5, 0.0f, centre, centre},       {0.0, 0.5, 0.0f, 1.0f, 0.0f},
        {1.0, 0.5, 0.0f, 0.0f, 1.0f},           {0.5, 0.0, 0.0f, 1.0f, 0.0f},
        {0.5, 0.5, 0.5f, 0.0f, 1.0f},           {0.5, 0.5, -2.0f, 1.0f, 0.0f}, // limited to 0..1
        {0.25, 0.75, 0.0f, 0.5f + k, 0.5f + k},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.groupPan << " " << c.zonePan << " " << c.eventPan);
        ASSERT_TRUE (containers_test::setNumber (group, "Pan", c.groupPan));
        ASSERT_TRUE (containers_test::setNumber (*zone, "Pan", c.zonePan));
        // Built by hand instead of through play(), because the pan has to be on the note when
        // start() computes the gains.
        auto& note = makeNote (66);
        note.pan = c.eventPan;
        auto* voice = pool.allocate (group, 0, 66, 0);
        voice->start (note, *zone);

        // Gain is the zone's unit volume times the centre crossfade factor.
        const float gain = voice->controls.gain;
        EXPECT_NEAR (gain, centre, 1e-6f);
        EXPECT_NEAR (voice->leftGain, c.left * gain, 1e-6f);
        EXPECT_NEAR (voice->rightGain, c.right * gain, 1e-6f);
        // The centre channel does not follow the pan and keeps 0.7071 of the gain in all cases.
        EXPECT_NEAR (voice->centreGain, centre * gain, 1e-6f);
        // A starting voice has its gains at once; a step other than 0 would mean a ramp towards
        // them.
        EXPECT_EQ (voice->leftStep, 0.0f);
        pool.free (*voice);
    }
}

// Each call lowers the level by its frames divided by the fade time in frames, and a last partial
// step still costs a call. 10 ms are 441 frames, so calls of 64 need 6.9, hence 7, and calls of 32
// need 13.8, hence 14; 100 ms need 4410 / 64 = 68.9, hence 69. A time of 0 ends the voice in one
// call whatever its length.
TEST_F (VoiceTest, StolenVoicesFadeOverTheVoiceGroupsFadeTime)
{
    struct Case
    {
        int32_t fadeTimeMs;
        int frames;
        int calls;
    };

    // 10 ms at 44.1 kHz lowers the level by 0.145 per 64 frames.
    const Case cases[] = {{10, 64, 7}, {10, 32, 14}, {100, 64, 69}, {0, 64, 1}, {0, 16, 1}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.fadeTimeMs << " ms in calls of " << c.frames);
        auto& voice = play (60);
        // Overrides the voice group's time on the voice itself, so one voice group serves all the
        // cases.
        voice.fadeTimeMs = c.fadeTimeMs;
        voice.kill();
        EXPECT_EQ (voice.state, Voice::dying);
        EXPECT_EQ (callsUntilSilent (voice, c.frames), c.calls);
        EXPECT_EQ (voice.leftTarget, 0.0f);
        pool.free (voice);
    }
}

// A plain voice fades by itself over the voice group's 10 ms, which is 7 calls of 64 frames. With
// an amplitude envelope it must not fade, since the envelope shapes the release: release() only
// leaves a mark, and the next update consumes it.
TEST_F (VoiceTest, ReleaseFadesOutOnlyWithoutAnAmplitudeEnvelope)
{
    auto& plain = play (60);
    plain.release();
    EXPECT_EQ (plain.state, Voice::released);
    EXPECT_TRUE (plain.isDying);
    EXPECT_EQ (callsUntilSilent (plain, 64), 7);

    auto& enveloped = play (61);
    // Having ampEnvelope set is enough to switch the voice to the envelope's way of releasing.
    enveloped.ampEnvelope = &enveloped.modSlots[0];
    enveloped.release();
    EXPECT_EQ (enveloped.state, Voice::released);
    EXPECT_FALSE (enveloped.isDying);
    EXPECT_TRUE (enveloped.releasePending);
    enveloped.updateModulation (64);
    EXPECT_FALSE (enveloped.releasePending);
    EXPECT_EQ (enveloped.fadeLevel, 1.0f);
}

TEST_F (VoiceTest, AFadeInRisesFromSilenceAtTheEventsRate)
{
    auto& note = makeNote (60);
    // Four steps lead from 0 to full level, and the one from -0.25 is spent on the first update; a
    // start at 0 would let the first block sound at 0.25 already.
    note.fadeInStep = 0.25f;
    auto* voice = pool.allocate (group, 0, 60, 0);
    voice->start (note, *zone);

    // Silent from the start (never of inverted polarity): the first block's update lands on 0,
    // then each block rises by the rate.
    EXPECT_EQ (voice->fadeLevel, -0.25f);
    EXPECT_EQ (voice->controls.gain, 0.0f);
    EXPECT_EQ (voice->leftGain, 0.0f);
    const float expected[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f};

    for (float level : expected)
    {
        voice->updateModulation (64);
        EXPECT_FLOAT_EQ (voice->fadeLevel, level);
    }

    // The rate is cleared at full level, so later updates leave the level at 1.
    EXPECT_EQ (voice->fadeRate, 0.0f);
}

TEST_F (VoiceTest, AStartDelayHoldsTheVoiceForWholeCallsThenPlaysFromTheFirstFrame)
{
    auto& note = makeNote (60);
    // Delays end on whole calls: 100 frames lose 64 in the first call, and the 36 left are fewer
    // than the next call has, so the note begins at frame 64.
    note.startDelayFrames = 100;
    auto* voice = pool.allocate (group, 0, 60, 0);
    voice->start (note, *zone);
    auto& bus = context.scratchBuses[0];
    // The scratch bus belongs to the context, so its mask is cleared to make the checks below show
    // what this voice wrote.
    bus.usedMask = 0;

    // First call: waits (100 >= 64), nothing rendered, no update.
    EXPECT_TRUE (voice->render (group.work, bus, 64));
    EXPECT_EQ (voice->controls.age, 0.0f);
    EXPECT_EQ (bus.usedMask, 0u);

    // Second call: the remaining 36 frames are dropped and the whole call renders.
    voice->render (group.work, bus, 64);
    EXPECT_FLOAT_EQ (voice->controls.age, 64.0f / 44100.0f);
    EXPECT_NE (bus.usedMask, 0u);

    // A released voice still waiting for its delay ends.
    auto& delayed = makeNote (61);
    delayed.startDelayFrames = 500;
    auto* waiting = pool.allocate (group, 0, 61, 0);
    waiting->start (delayed, *zone);
    waiting->release();
    EXPECT_FALSE (waiting->render (group.work, bus, 64));
    bus.clear (64);
}

// The value is 1 - held / timer and stops at 0 once the timer has run out: 2 s of 4 s give 0.5,
// while 4 s and 5 s both give 0.
TEST_F (VoiceTest, ReleaseTimerCountsDownOverTheTimeTheNoteWasHeld)
{
    ASSERT_TRUE (containers_test::setNumber (group, "Release Timer", 4.0));

    struct Case
    {
        double heldSeconds;
        float expected;
    };

    const Case cases[] = {{2.0, 0.5f}, {1.0, 0.75f}, {5.0, 0.0f}, {4.0, 0.0f}, {0.0, 1.0f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.heldSeconds);
        // makeNote() stamps the current clock into the note, so the clock stands at 1000 for the
        // note-on and moves only afterwards; a hold of 2 s takes it to 1000 + 88200.
        context.sampleClock = 1000;
        auto& note = makeNote (60);
        context.sampleClock = 1000 + static_cast<uint32_t> (c.heldSeconds * 44100.0);

        // A voice a note-off starts (release trigger) ...
        auto* triggered = pool.allocate (group, 0, 60, 0);
        triggered->start (note, *zone, true);
        EXPECT_NEAR (triggered->controls.releaseTimerValue, c.expected, 1e-6f);

        // ... and a voice released after the same hold.
        auto& held = makeNote (61);
        // This note is made after the clock has moved, so its note-on time is put back to get the
        // same hold.
        held.noteOnClock = 1000;
        auto* voice = pool.allocate (group, 0, 61, 0);
        voice->start (held, *zone);
        // A voice started by a note-on has no hold to count yet; the value arrives with release().
        EXPECT_EQ (voice->controls.releaseTimerValue, 0.0f);
        voice->release();
        EXPECT_NEAR (voice->controls.releaseTimerValue, c.expected, 1e-6f);
        pool.freeAll();
    }
}

// Without loop following, the note's offset is limited to the modulation range on both sides of
// Start, and modulation adds to it: 3000 + 100 + 0.25 * 1000 = 3350. With following on, the shift
// is 0.5 * 4500 = 2250 and the loop end becomes the shift plus the loop length, 3250. The
// quantized mode uses whole loops of 1000 frames, so 2250 becomes 2000, and a shift of 4500 is
// held at the loop start, 3000.
TEST_F (VoiceTest, StartOffsetAndLoopFollowingPlaceTheFirstFrame)
{
    enum
    {
        off,
        on,
        quantized
    };

    struct Case
    {
        const char* name;
        int32_t loopFollowsStart;
        int32_t reverse;
        double sampleStart;
        double offsetFrames;
        // A reversed zone starts on the last frame before End and the offset counts down from
        // there, so 500 frames give 20000 - 500 - 1 = 19499.
        int32_t expectedPosition;
        int32_t expectedLoopEnd;
    };

    // Zone: Start 3000, End 20000, Start Mod Range 1000 (4500 when following the loop), loop
    // 3000..4000.
    const Case cases[] = {
        {"offset clamped below", off, 0, 0.0, -5000, 2000, 4000},
        {"offset clamped above", off, 0, 0.0, 5000, 3000 + 1000, 4000},
        {"offset plus modulation", off, 0, 0.25, 100, 3000 + 100 + 250, 4000},
        {"reverse from the end", off, 1, 0.0, 500, 20000 - 500 - 1, 4000},
        {"follows on", on, 0, 0.5, 0, 3000 + 2250, 2250 + 1000},
        {"quantized to whole loops", quantized, 0, 0.5, 0, 3000 + 2000, 3000},
        {"quantized limited by loop start", quantized, 0, 1.0, 0, 3000 + 3000, 4000},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (containers_test::setNumber (group, "Loop Follows Start", c.loopFollowsStart));
        ASSERT_TRUE (containers_test::setNumber (group, "Sample Start", c.sampleStart));
        zone->start = 3000;
        zone->end = 20000;
        zone->startModRange = c.loopFollowsStart == off ? 1000 : 4500;
        zone->reverse = c.reverse;
        // Looping is off so that the plain start shows; with it on, a start of 5250 behind a loop
        // end of 3250 would be wrapped back into the loop.
        zone->loop = 0;
        zone->loopStart = 3000;
        zone->loopEnd = 4000;

        auto& note = makeNote (60);
        // The note keeps its offset in seconds, so the frames are divided by the sample rate.
        note.startOffset = static_cast<float> (c.offsetFrames / 44100.0);
        auto* voice = pool.allocate (group, 0, 60, 0);
        voice->start (note, *zone);

        EXPECT_EQ (voice->reader.position, c.expectedPosition);
        EXPECT_EQ (voice->reader.loopEnd, c.expectedLoopEnd);
        pool.free (*voice);
    }
}

// The shift of 0.5 * 4500 = 2250 counts as 2 whole loops of 1000 frames, and the random phase adds
// 0 to 999, which gives 2000..2999. Fifty starts are drawn because a single one could be in range
// by luck.
TEST_F (VoiceTest, ARandomLoopPhaseStaysInsideTheLoop)
{
    ASSERT_TRUE (containers_test::setNumber (group, "Loop Follows Start", 3));
    ASSERT_TRUE (containers_test::setNumber (group, "Sample Start", 0.5));
    zone->start = 0;
    zone->startModRange = 4500;
    zone->loopStart = 3000;
    zone->loopEnd = 4000;

    for (int i = 0; i < 50; ++i)
    {
        auto& voice = play (60);
        EXPECT_GE (voice.reader.position, 2000);
        EXPECT_LT (voice.reader.position, 3000);
        pool.free (voice);
    }
}

// 4250 lies 250 frames behind the loop end; taking off the loop length of 1000 gives 3250. With
// the loop off the start stays where it is.
TEST_F (VoiceTest, AStartPastTheLoopEndWrapsIntoTheLoop)
{
    zone->start = 4250;
    zone->loop = 1;
    zone->loopStart = 3000;
    zone->loopEnd = 4000;

    EXPECT_EQ (play (60).reader.position, 3250);

    zone->loop = 0;
    EXPECT_EQ (play (60).reader.position, 4250);
}

// A sample at half the engine's 44.1 kHz halves the increment and an octave doubles it, so key 72
// over root 60 gives 2 * 0.5 = 1. At 50 percent tracking the 24 semitones up to key 84 count as 12
// and give 1 again.
TEST_F (VoiceTest, PitchFollowsKeyTrackingAndTheSampleRate)
{
    sample.sampleRate = 22050.0f;
    zone->rootKey = 60;
    EXPECT_FLOAT_EQ (play (72).controls.baseIncrement, 1.0f);
    EXPECT_FLOAT_EQ (play (60).controls.baseIncrement, 0.5f);

    ASSERT_TRUE (containers_test::setNumber (group, "Tracking", 50.0));
    EXPECT_NEAR (play (84).controls.baseIncrement, 1.0f, 1e-6f);

    // The ratio follows the voice's pitch beyond the key: the group's tune of 12 semitones doubles it.
    ASSERT_TRUE (containers_test::setNumber (group, "Tune", 12.0));
    auto& tuned = play (84);
    EXPECT_NEAR (tuned.reader.ratio, 2.0f, 1e-5f);
}

TEST_F (VoiceTest, AZoneWithoutSampleEndsAtItsFirstRender)
{
    zone->sample = nullptr;
    auto& voice = play (60);
    EXPECT_EQ (voice.controls.gain, 0.0f);
    EXPECT_FALSE (voice.render (group.work, context.scratchBuses[0], 64));
}

// One request per zone is enough, since its voices wait for the same data: the first voice writes
// a descriptor and sets askedForData, the second finds the flag set, leaves its own descriptors
// empty and waits as well.
TEST_F (VoiceTest, MissingSampleDataIsAskedForOncePerZoneAndWaitedForUpToASecond)
{
    SamplePool samplePool{std::make_unique<StreamServer> (nullptr, nullptr, false)};
    sample.pool = &samplePool;
    sample.state = StreamedSample::known; // it has frames, but none is in memory

    auto& first = play (60);
    auto& second = play (60);

    EXPECT_EQ (first.reader.startDelay, -1);
    EXPECT_EQ (second.reader.startDelay, -1);
    EXPECT_TRUE (zone->askedForData);
    // Either descriptor may carry the request, so their states are added up.
    EXPECT_EQ (first.reader.descriptors[0].state.load() + first.reader.descriptors[1].state.load(),
               StreamChunk::wholeSampleRequest);
    EXPECT_EQ (second.reader.descriptors[0].state.load(), StreamChunk::empty);
    EXPECT_EQ (second.reader.descriptors[1].state.load(), StreamChunk::empty);

    // 689 calls of 64 frames stay within one second at 44.1 kHz; the next one gives up.
    int calls = 0;

    // Counts the calls that return true: 689 * 64 = 44096 frames are within 44100, 690 * 64 =
    // 44160 are not. The bound of 10000 ends the loop if the voice never gives up.
    while (second.render (group.work, context.scratchBuses[0], 64) && calls < 10000)
        ++calls;

    EXPECT_EQ (calls, 689);

    // A sample the pool has not found asks for nothing and plays nothing.
    sample.state = StreamedSample::notFound;
    zone->askedForData = false;
    auto& lost = play (60);
    // 0 instead of -1 means that the voice does not wait.
    EXPECT_EQ (lost.reader.startDelay, 0);
    EXPECT_FALSE (zone->askedForData);
    EXPECT_EQ (zone->status, 0);

    // samplePool ends with this scope while sample and voice pool belong to the fixture, so the
    // voices are freed and the pointer is cleared first.
    pool.freeAll();
    sample.pool = nullptr;
}

// A descriptor in the server's list must stay as it is until the server has taken it. Freeing and
// starting again gives the same voice object, so starts 0 and 1 use up its two descriptors and
// start 2 has none left.
TEST_F (VoiceTest, ADescriptorTheServerHasNotPassedIsNotWrittenAgain)
{
    SamplePool samplePool{std::make_unique<StreamServer> (nullptr, nullptr, false)};
    sample.pool = &samplePool;
    sample.state = StreamedSample::known;

    // One voice object started three times before the server comes by: both of its descriptors
    // are in the server's list, so the third start asks for nothing.
    Voice* voice = nullptr;

    for (int start = 0; start < 3; ++start)
    {
        // Cleared for each start, because a flag left set would by itself stop the voice from
        // asking.
        zone->askedForData = false;
        voice = &play (60);
        EXPECT_EQ (zone->askedForData, start < 2) << start;
        EXPECT_EQ (voice->reader.startDelay, -1) << "it waits for the data either way";
        pool.free (*voice);
    }

    // Two requests take the toggle from 0 to 1 and back; the third start asks for nothing and must
    // not flip it.
    EXPECT_EQ (voice->reader.descriptorToggle, 0);

    // Once served, the descriptors take requests again.
    samplePool.getServer().runPendingPreloads();
    zone->askedForData = false;
    EXPECT_EQ (&play (60), voice);
    EXPECT_TRUE (zone->askedForData);

    pool.freeAll();
    sample.pool = nullptr;
}

// Only the first case holds the chunk; each of the others changes one condition: version,
// direction, crossfade length or edition. The loop start of 2000 falls into loopPart, so that is
// the chunk to hold.
TEST_F (VoiceTest, ALoopCrossfadeHoldsTheChunkOfTheLoopStartFromVersion204On)
{
    // Two resident chunks, neither loaded yet: the voice reads nothing, but keeps the loop's.
    StreamChunk head (&sample, 0, 1000);
    StreamChunk loopPart (&sample, 1000, 3000);
    head.nextInSample = &loopPart;
    sample.preloads = &head;
    zone->loop = 1;
    zone->loopStart = 2000;
    zone->loopEnd = 2500;
    zone->loopCrossfade = 100;

    struct Case
    {
        Edition edition;
        int32_t version;
        int32_t reverse;
        int32_t crossfade;
        bool holdsLoopChunk;
    };

    const Case cases[] = {
        {Edition::drum, 2 << 24 | 4, 0, 100, true},  {Edition::drum, 2 << 24 | 3, 0, 100, false},
        {Edition::drum, 2 << 24 | 4, 1, 100, false}, {Edition::drum, 2 << 24 | 4, 0, 0, false},
        {Edition::play, 2 << 24 | 4, 0, 100, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message()
                      << c.version << " reverse " << c.reverse << " crossfade " << c.crossfade);
        setEdition (c.edition);
        host.version = c.version;
        zone->reverse = c.reverse;
        zone->loopCrossfade = c.crossfade;

        auto& voice = play (60);
        EXPECT_EQ (voice.reader.loopChunk, c.holdsLoopChunk ? &loopPart : nullptr);
        // A holding voice adds one reference, and pool.free() gives it back.
        EXPECT_EQ (loopPart.refCount.load(), c.holdsLoopChunk ? 1 : 0);
        EXPECT_EQ (voice.reader.chunk, nullptr);

        pool.free (voice);
        EXPECT_EQ (loopPart.refCount.load(), 0);
    }

    // The last case leaves the edition at play, and the chunks are locals of this test, so both
    // are undone here.
    setEdition (Edition::drum);
    sample.preloads = nullptr;
}

TEST_F (VoiceTest, AnAmplitudeEnvelopeCarriesTheReleaseAndEndsTheVoice)
{
    // An envelope onto the volume (multiplying, full depth), and a tone keeping the voice alive.
    auto* envelope = new modulation_test::TestShape (&group);
    envelope->describeEnvelope();
    ASSERT_TRUE (containers_test::insertChild (group, "ModSources", envelope, 0));
    auto* routing = new ModRouting (&group);
    ASSERT_TRUE (containers_test::insertChild (group, "ModRoutings", routing, 0));
    ASSERT_TRUE (containers_test::setNumber (*routing, "Source", ModRouting::firstModSource));
    ASSERT_TRUE (containers_test::setNumber (*routing, "Dest", ModRouting::volumeDest));
    ASSERT_TRUE (containers_test::setNumber (*routing, "Depth", 1.0));
    ASSERT_TRUE (containers_test::insertChild (group, "Filters", new ToneFilter (&group), 0));
    // SetUp() prepared the group before these modules were in it, so it is prepared again before a
    // voice starts.
    prepare();

    auto& voice = play (60);
    ASSERT_EQ (voice.modSourceCount, 1);
    ASSERT_EQ (voice.ampEnvelope, &voice.modSlots[0]);
    auto& bus = context.scratchBuses[0];

    // Held: the voice plays on at the sustain level (one second of calls).
    for (int call = 0; call < 690; ++call)
        ASSERT_TRUE (voice.render (group.work, bus, 64)) << call;

    // The envelope sustains at one half, and 690 * 64 frames are just over a second, long enough
    // to settle there.
    EXPECT_NEAR (voice.controls.gain, 0.5f * centre, 1e-3f);

    // Released: no fade over "Fade Time", the envelope's release (0.3 s) takes it to silence.
    voice.release();
    EXPECT_FALSE (voice.isDying);
    // Starts at 1 to include the last call, the one that returns false. A release of 0.3 s takes
    // about 0.3 * 44100 / 64 = 207 calls, whereas a 10 ms fade would be over after 7.
    int calls = 1;

    while (voice.render (group.work, bus, 64) && calls < 1000)
        ++calls;

    EXPECT_GT (calls, static_cast<int> (0.25 * 44100 / 64));
    EXPECT_LT (calls, static_cast<int> (0.35 * 44100 / 64));
    bus.clear (64);
}

TEST_F (VoiceTest, VoiceInfoServesModulesOfTheVoice)
{
    auto& note = makeNote (67, 90);
    auto* voice = pool.allocate (group, 0, 67, 0);
    voice->start (note, *zone);

    EXPECT_EQ (voice->getInfo (VoiceInfo::engineContextInfo), reinterpret_cast<intptr_t> (&context));
    EXPECT_EQ (voice->getInfo (VoiceInfo::noteEventInfo), reinterpret_cast<intptr_t> (&note));
    EXPECT_EQ (voice->getInfo (VoiceInfo::keyInfo), 67);
    EXPECT_EQ (voice->getInfo (VoiceInfo::velocityInfo), 90);
    // A kind of information the voice does not know gives 0.
    EXPECT_EQ (voice->getInfo (9), 0);

    // The arena hands out multiples of 8 bytes and refuses what no longer fits (256 bytes).
    auto* a = static_cast<uint8_t*> (voice->allocate (3));
    auto* b = static_cast<uint8_t*> (voice->allocate (200));
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (b - a, 8);
    // 208 bytes are taken by now, 8 and 200. A request for 49 rounds up to 56 and would pass 256,
    // while 48 fills the arena exactly; the refused call uses up nothing.
    EXPECT_EQ (voice->allocate (49), nullptr);
    EXPECT_NE (voice->allocate (48), nullptr);

    // Index -1 - k is event parameter k: the first and the last are reachable, none beyond.
    voice->setValue (-2, 0.5f);
    EXPECT_EQ (note.userValues[1], 0.5f);
    // The integer beside each value is kept in millionths, so 0.5 becomes 500000.
    EXPECT_EQ (note.userIntegers[1], 500000);
    voice->setValue (-1, 0.25f);
    EXPECT_EQ (note.userValues[0], 0.25f);
    voice->setValue (-8, 0.75f);
    EXPECT_EQ (note.userValues[7], 0.75f);
    voice->setValue (-9, 1.0f);
    EXPECT_EQ (note.userValues[7], 0.75f);
    // A positive index is a controller number and goes to the host instead of the note.
    voice->setValue (7, 0.25f);
    EXPECT_EQ (host.lastController, 7);
    EXPECT_EQ (host.lastControllerValue, 0.25f);

    EXPECT_FALSE (voice->generating);
    voice->getControlBlock (0);
    EXPECT_FALSE (voice->generating);
    voice->getControlBlock (2);
    EXPECT_TRUE (voice->generating);
}
} // namespace
} // namespace voice_test
