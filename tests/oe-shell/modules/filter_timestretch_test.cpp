#include "filter_test_rig.h"
#include "sample_voice_fixture.h"

#include <engine/containers/group.h>
#include <engine/containers/zone.h>
#include <modules/filter_timestretch.h>

#if OE_MODULES_TESTS_COUNT_ALLOCATIONS
#include <common/sv_allocation_counter.h>
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

using namespace OndrelEngine;
using namespace filter_rig;

namespace
{
/** A time-stretch in a voice of a prepared group (so that it sees the host tempo) playing a zone
    whose root key and tempo the test sets, with an arena the reader state fits in. */
struct StretchRig
{
    StretchRig() : rig ("FilterTimestretch")
    {
        group->prepare (rig.context.context);
        rig.voice.group = group.get();
        rig.voice.zone = &zone;
        rig.arena.assign (static_cast<size_t> (rig.filter->getVoiceStateBytes()), 0xa5);
        rig.voice.arena = rig.arena.data();
        rig.voice.arenaCapacity = static_cast<int32_t> (rig.arena.size());
    }

    ~StretchRig() { rig.voice.stretch = nullptr; }

    /** Starts a voice whose pitch is `pitch` octaves above key 60. */
    void start (float pitch)
    {
        rig.voice.controls.pitch = pitch;
        rig.start();
    }

    void block() { rig.processBlock (64, 1); }

    TimeStretchState& state() { return *rig.state<FilterTimestretch::VoiceState>().reader; }
    PhaseVocoder& reader() { return state().reader; }

    std::unique_ptr<Group> group = std::make_unique<Group> (nullptr);
    Zone zone{nullptr};
    FilterRig rig;
};

using TimestretchTest = FilterTest;

// The reader's rate is the speed through the sample: at "Speed" 100 % with "Keytrack" the
// playback's pitch ratio 2^(pitch − root) is undone (the sample keeps its duration at any key),
// with "Tempo Track" it follows the host tempo against the zone's "Orig Tempo", and it never
// exceeds 16. The first block starts from base × "Speed" alone.
TEST_F (TimestretchTest, RateKeepsTheDurationAndFollowsTheTempo)
{
    struct Case
    {
        const char* what;
        double speed;
        int keytrack;
        int tempoTrack;
        int rootKey;
        float pitch;
        double origTempo;
        double tempo;
        float speedSum;
        float startRate;
        float rate;
    } cases[] = {
        {"an octave above the root", 0.5, 1, 0, 60, 1.0f, 0.0, 120.0, 0.0f, 1.0f, 0.5f},
        {"two octaves below a root of 72", 0.5, 1, 0, 72, -1.0f, 0.0, 120.0, 0.0f, 1.0f, 4.0f},
        {"five octaves below: held at 16", 0.5, 1, 0, 60, -5.0f, 0.0, 120.0, 0.0f, 1.0f, 16.0f},
        {"without keytrack half speed stays", 0.25, 0, 0, 60, 1.0f, 0.0, 120.0, 0.0f, 0.5f, 0.5f},
        {"speed modulated an octave up", 0.5, 0, 0, 60, 0.0f, 0.0, 120.0, 1.0f, 1.0f, 2.0f},
        {"tempo 150 against 100", 0.5, 0, 1, 60, 0.0f, 100.0, 150.0, 0.0f, 1.2f, 1.5f},
        {"tempo track without a zone tempo", 0.5, 0, 1, 60, 0.0f, 0.0, 90.0, 0.0f, 1.0f, 0.75f},
        {"tempo and keytrack", 0.5, 1, 1, 60, 1.0f, 60.0, 120.0, 0.0f, 2.0f, 1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StretchRig s;
        s.rig.set ("Speed", c.speed);
        s.rig.set ("Keytrack", c.keytrack);
        s.rig.set ("Tempo Track", c.tempoTrack);
        s.zone.rootKey = c.rootKey;
        s.zone.origTempo = c.origTempo;
        s.rig.context.context.setTempo (c.tempo);
        s.start (c.pitch);
        ASSERT_NE (s.rig.voice.stretch, nullptr);
        EXPECT_FLOAT_EQ (s.reader().rate, c.startRate);

        *s.rig.sum (FilterTimestretch::speedTarget) = c.speedSum;
        s.block();
        EXPECT_FLOAT_EQ (s.reader().rate, c.rate);
        EXPECT_EQ (*s.rig.sum (FilterTimestretch::speedTarget), 0.0f);
    }
}

// The formant factor is 4^(−f): "Formant Shift" +12 moves the formants an octave (0.5); with
// "Formant Track" 100 % the pitch does not count, at 0 % half the pitch's distance from the root
// does; within 0.001 of no shift the factor is exactly 1, so the reader skips the correction.
TEST_F (TimestretchTest, FormantFactorFollowsShiftAndTracking)
{
    struct Case
    {
        const char* what;
        double shift; // normalised: 0.5 is none
        double track;
        float pitch;
        float shiftSum;
        float factor;
    } cases[] = {
        {"no shift, fully tracked, an octave up", 0.5, 100.0, 1.0f, 0.0f, 1.0f},
        {"untracked an octave up", 0.5, 0.0, 1.0f, 0.0f, 2.0f},
        {"untracked an octave down", 0.5, 0.0, -1.0f, 0.0f, 0.5f},
        {"half tracked an octave up", 0.5, 50.0, 1.0f, 0.0f, std::sqrt (2.0f)},
        {"shift +12", 1.0, 100.0, 0.0f, 0.0f, 0.5f},
        {"shift -12", 0.0, 100.0, 2.0f, 0.0f, 2.0f},
        {"modulated a quarter up", 0.5, 100.0, 0.0f, 0.25f, std::sqrt (0.5f)},
        {"a hair off none", 0.5004, 100.0, 0.0f, 0.0f, 1.0f},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 100.0, 0.0f, 0.0f, 1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StretchRig s;
        s.rig.set ("Formant Shift", c.shift);
        s.rig.set ("Formant Track", c.track);
        s.start (c.pitch);
        *s.rig.sum (FilterTimestretch::formantShiftTarget) = c.shiftSum;
        s.block();
        EXPECT_FLOAT_EQ (s.reader().formantRatio, c.factor);
    }
}

// "End Decay" above 0 at the start lets the reader ring on after the sample's end, with the
// decay and damping (plus their modulation) rewritten every block; at 0 the reader gets no tail
// whatever the modulation does. Smoothing and resolution reach the reader as set.
TEST_F (TimestretchTest, EndDecayAndReaderSettings)
{
    for (const double endDecay : {0.0, 0.6})
    {
        SCOPED_TRACE (endDecay);
        StretchRig s;
        s.rig.set ("End Decay", endDecay);
        s.rig.set ("End Damping", 0.8);
        s.rig.set ("Smoothing", 50.0);
        s.rig.set ("Formant Resolution", 100.0);
        s.start (0.0f);
        EXPECT_EQ (s.reader().tailAllowed, endDecay > 0.0);

        *s.rig.sum (FilterTimestretch::endDecayTarget) = 0.2f;
        *s.rig.sum (FilterTimestretch::endDampingTarget) = 0.5f;
        s.block();

        if (endDecay > 0.0)
        {
            EXPECT_FLOAT_EQ (s.reader().tailDecay, 0.8f);
            EXPECT_FLOAT_EQ (s.reader().tailTilt, 1.0f);
        }
        else
        {
            EXPECT_FLOAT_EQ (s.reader().tailDecay, 0.0f);
        }

        EXPECT_FLOAT_EQ (s.reader().resetThreshold, 51.0f * 50.0f * 0.01f + 0.2f);
        EXPECT_FLOAT_EQ (s.reader().envelopeSmoothing, 0.27f);
    }
}

// The voice reads through the reader only when the module can hold it; otherwise it plays as
// it would without the module. The reader state is aligned to 16 bytes.
TEST_F (TimestretchTest, LeavesTheVoiceAloneWhenItCannotStretchIt)
{
    struct Case
    {
        const char* what;
        int bypass;
        int channels;
        size_t arena; // 0: enough
        bool alreadyStretched;
        bool stretched;
    } cases[] = {
        {"mono", 0, 1, 0, false, true},
        {"stereo", 0, 2, 0, false, true},
        {"three channels", 0, 3, 0, false, false},
        {"bypassed", 1, 1, 0, false, false},
        {"an arena without room", 0, 1, 60000, false, false},
        {"stretched already", 0, 1, 0, true, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StretchRig s;
        s.rig.set ("Bypass", c.bypass);

        if (c.arena != 0)
        {
            s.rig.arena.assign (c.arena, 0);
            s.rig.voice.arena = s.rig.arena.data();
            s.rig.voice.arenaCapacity = static_cast<int32_t> (c.arena);
        }

        PhaseVocoder other;
        s.rig.voice.stretch = c.alreadyStretched ? &other : nullptr;
        s.rig.voice.reader.channels = c.channels;
        s.start (0.0f);

        if (c.stretched)
        {
            ASSERT_NE (s.rig.voice.stretch, nullptr);
            EXPECT_EQ (s.rig.voice.stretch, &s.reader());
            EXPECT_EQ (reinterpret_cast<uintptr_t> (&s.state()) % 16, 0u);
            const auto* arenaEnd = s.rig.arena.data() + s.rig.arena.size();
            EXPECT_LE (reinterpret_cast<const uint8_t*> (&s.state() + 1), arenaEnd);
        }
        else
        {
            EXPECT_EQ (s.rig.voice.stretch, c.alreadyStretched ? &other : nullptr);
        }

        // Blocks run, and the sums go back to 0, in every case.
        *s.rig.sum (FilterTimestretch::speedTarget) = 3.0f;
        s.block();
        EXPECT_EQ (*s.rig.sum (FilterTimestretch::speedTarget), 0.0f);
    }
}

// The reader state is placed in the voice's arena: starting and running voices allocate nothing.
TEST_F (TimestretchTest, VoicesAllocateNothing)
{
    StretchRig s;
    s.rig.set ("End Decay", 0.5);
    s.rig.set ("Tempo Track", 1);
    auto render = [&]
    {
        for (const float pitch : {-2.0f, 0.0f, 1.5f})
        {
            s.rig.voice.stretch = nullptr;
            s.start (pitch);

            for (int block = 0; block < 100; ++block)
                s.block();

            s.rig.filter->endVoice (s.rig.slot);
        }
    };
#if OE_MODULES_TESTS_COUNT_ALLOCATIONS
    EXPECT_EQ (svtest_alloc::countAllocationsDuring (render), 0);
#else
    render();
#endif
    EXPECT_EQ (s.rig.voice.stretch, &s.reader());
}

// Values from a state text that are NaN or infinite reach the reader as values it can run on.
TEST_F (TimestretchTest, ExtremeRowsGiveTheReaderUsableValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    for (const double value : {nan, inf, -inf, 1.0e300, -1.0e300})
    {
        SCOPED_TRACE (value);
        StretchRig s;

        for (const char* row : {"Speed", "Smoothing", "Formant Shift", "Formant Track", "End Decay",
                                "End Damping", "Formant Resolution"})
            s.rig.set (row, value);

        s.zone.origTempo = value;
        s.rig.set ("Tempo Track", 1);
        s.start (static_cast<float> (value));
        s.block();

        const auto& reader = s.reader();

        for (const float setting : {reader.rate, reader.formantRatio, reader.envelopeSmoothing,
                                    reader.resetThreshold, reader.tailDecay, reader.tailTilt})
            EXPECT_TRUE (std::isfinite (setting));

        EXPECT_GE (reader.rate, 0.0f);
        EXPECT_LE (reader.rate, 16.0f);
        EXPECT_GT (reader.formantRatio, 0.0f);
    }
}
} // namespace

//==================================================================================================
namespace
{
using StretchedVoiceTest = sample_voice::SampleVoiceTest;

// "Speed" 100 % with "Keytrack": an octave up the sample sounds an octave higher but lasts as
// long as at its root; at 50 % it lasts twice as long at the same pitch. Bypassed, the octave up
// plays the sample in half the time.
TEST_F (StretchedVoiceTest, KeytrackedSpeedSetsTheDurationWhateverThePitch)
{
    struct Case
    {
        const char* what;
        int bypass;
        double speed;
        int key;
        double seconds;
        double hertz;
    } cases[] = {
        {"at the root", 0, 0.5, 60, 1.0, 440.0},
        {"an octave up", 0, 0.5, 72, 1.0, 880.0},
        {"an octave up at half speed", 0, 0.25, 72, 2.0, 880.0},
        {"bypassed, an octave up", 1, 0.5, 72, 0.5, 880.0},
    };

    auto* stretch = new FilterTimestretch (&group);
    auto& zone = sineZone (stretch);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        containers_test::setNumber (*stretch, "Bypass", c.bypass);
        containers_test::setNumber (*stretch, "Speed", c.speed);
        const auto out = play (zone, c.key);
        const size_t end = soundingLength (out);
        EXPECT_NEAR (static_cast<double> (end) / 44100.0, c.seconds, 0.05 * c.seconds);
        EXPECT_NEAR (frequencyOf (out, end / 4, end * 3 / 4), c.hertz, 0.01 * c.hertz);
        pool.freeAll();
    }
}
} // namespace
