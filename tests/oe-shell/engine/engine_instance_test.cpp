/*
 * Checks how one engine instance turns calls from its host into state: transport, sample rate,
 * output buses, clock, copied settings and preload time. Most tests make a call on OEPub and then
 * read the EngineContext, while the recorder shows which MIDI messages reached the instrument.
 * Tests that run a table of transport or rate cases build a new OEPub for each case, so every case
 * starts from the defaults of 120 beats per minute and 44100 Hz. The edition is shared by the
 * whole process, so the fixture puts drum back after each test.
 */
#include "engine_test_modules.h"
#include "engine_test_recorder.h"

#include <engine/edition.h>
#include <engine/engine_context.h>
#include <engine/instrument.h>
#include <engine/oe_pub.h>
#include <engine/render_lock.h>
#include <engine/sample_pool.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace OndrelEngine;

namespace
{
struct EngineInstanceTest : ::testing::Test
{
    // The recorder is declared after pub, but the body runs once all members exist, so the
    // listener is complete when it is set.
    EngineInstanceTest() { pub.getInstrument()->getScriptRuntime().setListener (&recorder); }
    ~EngineInstanceTest() override { setEdition (Edition::drum); }

    EngineContext& context() { return pub.getEngineContext(); }

    // Must stay ahead of pub: members are built in this order and destroyed in reverse, so the
    // types exist before the engine and outlast it.
    engine_test::ScopedEngineTypes types;
    OEPub pub;
    engine_test::RuntimeRecorder recorder;
};

// Leaves tempo and time signature at the defaults of TransportInfo, so a bar has four quarter
// notes. Positions are in quarter notes too.
TransportInfo transport (double barStart, double position = 0.0, bool playing = false)
{
    TransportInfo t;
    t.barStart = barStart;
    t.position = position;
    t.playing = playing;
    return t;
}
} // namespace

TEST_F (EngineInstanceTest, HostBarStartMovesTheGridOnlyWhenItLeavesTheBarGrid)
{
    struct Case
    {
        const char* name;
        double first, second, expected;
    };

    // The distance between the two starts is compared with whole bars of 4: 16 is four bars and
    // 4.005 misses one bar by 0.005, so the old start stays. 2.5 fits no bar and replaces it.
    // Going from 2.5 back to 1.0 counts as a move without that test.
    const Case cases[] = {
        {"four bars forward stays on the grid", 0.0, 16.0, 0.0},
        {"one bar forward stays on the grid", 0.0, 4.0, 0.0},
        {"2.5 quarter notes forward moves it", 0.0, 2.5, 2.5},
        {"within the tolerance of a bar stays", 0.0, 4.005, 0.0},
        {"an earlier bar start always moves it", 2.5, 1.0, 1.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OEPub instance;
        instance.updateTransport (transport (c.first));
        instance.updateTransport (transport (c.second));
        EXPECT_DOUBLE_EQ (instance.getEngineContext().barStart, c.expected);
    }
}

TEST_F (EngineInstanceTest, PlayingHostSetsTheJumpedFlagOnlyForJumpsOffTheBarGrid)
{
    struct Case
    {
        const char* name;
        Edition edition;
        double jumpTo;
        bool jumped;
    };

    // Nothing is rendered between the two updates, so the whole difference in position counts as a
    // jump. 4.0 and 8.0 are whole bars and leave the flag clear; 1.5 does not fit in either
    // direction.
    const Case cases[] = {
        {"exactly one bar", Edition::drum, 4.0, false},
        {"exactly two bars", Edition::drum, 8.0, false},
        {"1.5 quarter notes", Edition::drum, 1.5, true},
        {"0.04 quarter notes is below the threshold", Edition::drum, 0.04, false},
        {"backwards by 1.5 quarter notes", Edition::drum, -1.5, true},
        {"the play edition never tests", Edition::play, 1.5, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Set before the instance is built. The last case leaves play active, and the fixture's
        // destructor resets it.
        setEdition (c.edition);
        OEPub instance;
        instance.updateTransport (transport (0.0, 0.0, true));
        // Read after the first update, so the change from stopped to playing is not counted.
        const auto changes = instance.getEngineContext().changeCount;

        instance.updateTransport (transport (0.0, c.jumpTo, true));

        EXPECT_EQ (instance.getInstrument()->getScriptRuntime().transportJumped, c.jumped);
        // The position follows the host in every case; the flag and the change count alone depend
        // on the jump.
        EXPECT_DOUBLE_EQ (instance.getEngineContext().beatPosition, c.jumpTo);
        EXPECT_EQ (instance.getEngineContext().changeCount, changes + (c.jumped ? 1 : 0));
    }
}

TEST_F (EngineInstanceTest, TempoThatCannotDivideKeepsTheLastOne)
{
    struct Case
    {
        double tempo, expected;
    };

    // Zero would make samplesPerBeat infinite and infinity would make beatsPerSample infinite, so
    // each refused value leaves 120: 120 / 60 / 44100 beats per sample, or 22050 samples per beat.
    // At 150 a beat takes 17640 samples.
    const Case cases[] = {{0.0, 120.0},
                          {-90.0, 120.0},
                          {std::numeric_limits<double>::quiet_NaN(), 120.0},
                          {std::numeric_limits<double>::infinity(), 120.0},
                          {150.0, 150.0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tempo);
        OEPub instance;
        TransportInfo t;
        t.tempo = c.tempo;
        instance.updateTransport (t);

        const auto& ctx = instance.getEngineContext();
        EXPECT_DOUBLE_EQ (ctx.tempo, c.expected);
        EXPECT_DOUBLE_EQ (ctx.beatsPerSample, c.expected / 60.0 / 44100.0);
        EXPECT_DOUBLE_EQ (ctx.samplesPerBeat, 1.0 / ctx.beatsPerSample);
        EXPECT_TRUE (std::isfinite (ctx.beatsPerSample));
    }
}

// With a numerator of 0 the tempo is still taken, but bar start, position and playing state keep
// their defaults although the update carries new values for all three.
TEST_F (EngineInstanceTest, TimeSignatureWithoutBeatsChangesOnlyTheTempo)
{
    TransportInfo t;
    t.tempo = 90.0;
    t.numerator = 0;
    t.denominator = 4;
    t.barStart = 2.5;
    t.position = 3.0;
    t.playing = true;

    pub.updateTransport (t);

    EXPECT_DOUBLE_EQ (context().tempo, 90.0);
    EXPECT_EQ (context().beatsPerBar, 4);
    EXPECT_DOUBLE_EQ (context().barStart, 0.0);
    EXPECT_DOUBLE_EQ (context().beatPosition, 0.0);
    EXPECT_EQ (context().playing, 0);
    // The playing flag was not taken over either, so there is no start or stop that could send a
    // message.
    EXPECT_TRUE (recorder.midi.empty());
}

TEST_F (EngineInstanceTest, StoppingSendsExactlyOneAllNotesOff)
{
    pub.updateTransport (transport (0.0, 0.0, true));
    // Moves on while playing, to show that an ordinary update sends no message.
    pub.updateTransport (transport (0.0, 1.0, true));
    EXPECT_EQ (recorder.countMidi (176, 123), 0);

    pub.updateTransport (transport (0.0, 1.0, false));
    // The host keeps reporting a stopped transport. Only the change from playing to stopped sends
    // the message, so this second update adds none.
    pub.updateTransport (transport (0.0, 1.0, false));

    ASSERT_EQ (recorder.midi.size(), 1u);
    // Status 176 is a control change on the first MIDI channel, and controller 123 is All Notes
    // Off, whose value is 0.
    EXPECT_EQ (recorder.midi[0].status, 176);
    EXPECT_EQ (recorder.midi[0].data1, 123);
    EXPECT_EQ (recorder.midi[0].data2, 0);
}

TEST_F (EngineInstanceTest, SampleRateIgnoresNonPositiveAndUnchangedRates)
{
    struct Case
    {
        float rate;
        bool changes;
    };

    // 44100 is the rate already set, so it counts as no change, just like the invalid ones. NaN
    // has to be refused too, although it is neither below nor equal to zero.
    const Case cases[] = {
        {0.0f, false},     {-48000.0f, false}, {std::numeric_limits<float>::quiet_NaN(), false},
        {44100.0f, false}, {48000.0f, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        OEPub instance;
        auto& ctx = instance.getEngineContext();
        const auto changes = ctx.changeCount;

        instance.setSampleRate (c.rate);

        EXPECT_EQ (ctx.changeCount, changes + (c.changes ? 1 : 0));
        EXPECT_FLOAT_EQ (ctx.sampleRate, c.changes ? c.rate : 44100.0f);
        EXPECT_FLOAT_EQ (ctx.samplePeriod, 1.0f / ctx.sampleRate);
        // The beat length follows the new rate at once: at 48000 Hz it is 2 / 48000 beats per
        // sample.
        EXPECT_DOUBLE_EQ (ctx.beatsPerSample, 120.0 / 60.0 / ctx.sampleRate);
    }
}

TEST_F (EngineInstanceTest, OutputBusesFollowTheHostsChannelLayout)
{
    float buffers[6][64] = {};
    float* pointers[6] = {buffers[0], buffers[1], buffers[2], buffers[3], buffers[4], buffers[5]};

    // The list gives the channels of each bus and ends at the first zero. The pointers are handed
    // out in order, so the second bus starts at pointers[2].
    const int stereoPairs[] = {2, 2, 0};
    pub.setupOutputBuses (pointers, stereoPairs);

    ASSERT_EQ (context().numOutputBuses, 2);
    EXPECT_EQ (context().outputBuses[1].channelPointers[0], pointers[2]);
    EXPECT_EQ (context().outputBuses[1].channelPointers[1], pointers[3]);
    // One bit per channel: two channels give binary 11, which is 3. The active mask has one bit
    // per bus and also gives 3 here.
    EXPECT_EQ (context().outputBuses[0].usedMask, 3u);
    EXPECT_EQ (pub.getActiveBusMask(), 3);

    // Even a render of no frames starts a block and clears the mask that setupOutputBuses had set.
    pub.render (0, 0);
    EXPECT_EQ (pub.getActiveBusMask(), 0);

    // The zero ends the list, so the last 2 is ignored. Three buses remain, starting at pointers
    // 0, 1 and 4, and the middle one has the mask binary 111 = 7.
    const int mixed[] = {1, 3, 2, 0, 2};
    pub.setupOutputBuses (pointers, mixed);
    ASSERT_EQ (context().numOutputBuses, 3);
    EXPECT_EQ (context().outputBuses[1].channelPointers[2], pointers[3]);
    EXPECT_EQ (context().outputBuses[2].channelPointers[0], pointers[4]);
    EXPECT_EQ (context().outputBuses[1].usedMask, 7u);

    // Without host pointers the channels lie in the engine's own memory, 64 floats apart, and no
    // channel is marked as used.
    const int ownMemory[] = {2, 0};
    pub.setupOutputBuses (nullptr, ownMemory);
    ASSERT_EQ (context().numOutputBuses, 1);
    EXPECT_EQ (context().outputBuses[0].usedMask, 0u);
    ASSERT_NE (context().outputBuses[0].channelPointers[0], nullptr);
    EXPECT_EQ (context().outputBuses[0].channelPointers[1], context().outputBuses[0].channelPointers[0] + 64);

    // Nineteen buses of one channel and the closing zero: more than the engine keeps, so the count
    // stops at maxOutputBuses.
    int tooMany[20];
    std::fill (std::begin (tooMany), std::end (tooMany), 1);
    tooMany[19] = 0;
    pub.setupOutputBuses (nullptr, tooMany);
    EXPECT_EQ (context().numOutputBuses, OEPub::maxOutputBuses);
}

TEST_F (EngineInstanceTest, ClockWrapsAsUnsigned32BitAndBeatsFollowIt)
{
    // Sixteen frames before the wrap: adding 32 gives 2^32 + 16, which leaves 16. The beat
    // position grows by the 32 frames advanced and is not worked out from the wrapped clock.
    context().sampleClock = 0xfffffff0u;
    pub.advance (32);
    EXPECT_EQ (context().sampleClock, 16u);
    EXPECT_DOUBLE_EQ (context().beatPosition, 32 * 120.0 / 60.0 / 44100.0);
}

TEST_F (EngineInstanceTest, ConnectingWithoutBlobAccessFailsAndKeepsTheInstrument)
{
    // A failed connection must leave the very same instrument object in place, so the pointers are
    // compared.
    auto* before = pub.getInstrument();
    EXPECT_FALSE (pub.connectContent());
    EXPECT_EQ (pub.getInstrument(), before);
}

TEST_F (EngineInstanceTest, CopyTakesSettingsButNotContentOrLock)
{
    pub.setSampleRate (48000.0f);
    TransportInfo t;
    t.tempo = 100.0;
    pub.updateTransport (t);
    // Moves the source's bar start off zero, so that the check on the copy can tell a value left
    // at its default from one taken over.
    t.barStart = 2.5;
    pub.updateTransport (t);
    pub.setOffline (true);
    // The text cannot be read as a state, yet the load leaves the lock held. That is the condition
    // needed to show that the copy does not take it over.
    pub.loadInstrument ("not a state");
    ASSERT_TRUE (pub.holdsLoadLock());

    auto copy = OEPub::createWithSettingsOf (pub);

    EXPECT_FLOAT_EQ (copy->getEngineContext().sampleRate, 48000.0f);
    EXPECT_DOUBLE_EQ (copy->getEngineContext().tempo, 100.0);
    EXPECT_DOUBLE_EQ (copy->getEngineContext().barStart, 0.0);
    // Tempo and sample rate both come from the source, and the derived value must agree with the
    // two: 100 / 60 / 48000.
    EXPECT_DOUBLE_EQ (copy->getEngineContext().beatsPerSample, 100.0 / 60.0 / 48000.0);
    EXPECT_TRUE (copy->isOffline());
    EXPECT_FALSE (copy->holdsLoadLock());
    EXPECT_NE (&copy->getRenderLock(), &pub.getRenderLock());
    EXPECT_EQ (copy->getInstrument(), nullptr);

    // The copy has no instrument yet, so rendering and advancing must work with a null one, and
    // the clock still runs.
    copy->render (0, 64);
    copy->advance (64);
    EXPECT_EQ (copy->getEngineContext().sampleClock, 64u);
}

TEST_F (EngineInstanceTest, PreloadTimeHasAFloorAndAsksForARefresh)
{
    auto& pool = *pub.getSamplePool();
    EXPECT_DOUBLE_EQ (pool.getPreloadSeconds(), 0.5);

    const struct
    {
        // Zero, negative values and NaN all end at the floor of one millisecond.
        double seconds, stored;
    } cases[] = {{2.0, 2.0}, {0.0, 0.001}, {-1.0, 0.001}, {std::numeric_limits<double>::quiet_NaN(), 0.001}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        // Every call asks for one more refresh, even when the stored time stays the same, as it
        // does from the second case to the third.
        const auto requested = pool.requestedGeneration.load();
        pub.setPreloadTime (c.seconds);
        EXPECT_DOUBLE_EQ (pool.getPreloadSeconds(), c.stored);
        EXPECT_EQ (pool.requestedGeneration.load(), requested + 1);
    }

    // The pool holds no samples here, so it counts as settled right after the call and the test
    // need not wait.
    pub.preloadSamples (true);
    EXPECT_TRUE (pool.isPreloadSettled());

    // Offline, the first render of a block serves the streaming server on this thread; with
    // nothing to stream it returns at once.
    pub.setOffline (true);
    pub.render (0, 64);
    pub.advance (64);
    EXPECT_EQ (context().sampleClock.load(), 64u);
}
