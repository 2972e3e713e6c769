// "Set From Sample": each bit takes one piece of what the bound sample tells of itself, and only
// when the sample knows it.

#include "../containers_test_types.h"

#include <engine/containers/zone.h>
#include <engine/streamed_sample.h>

#include <cmath>
#include <limits>
#include <string>

using namespace containers_test;

namespace
{
/** The zone rows "Set From Sample" may change. */
struct ZoneRows
{
    int32_t rootKey, lowKey, highKey, lowVel, highVel, start, end, startModRange, loop, loopStart, loopEnd;
    double tune, volume, sliceLength, origTempo, zoneParam1;
};

/** A zone before: keys 60..70 around root 62, velocities 1..127, "Start" 500 of a 4000-frame
    "End", a "Start Mod Range" of 20000 (beyond the sample) and a loop of 10..20 switched off. */
constexpr ZoneRows before{62, 60, 70, 1, 127, 500, 4000, 20000, 0, 10, 20, 0.0, 0.0, 0.0, 0.0, 0.5};

void prepareZone (Zone& zone, StreamedSample& sample)
{
    zone.sample = &sample;
    zone.rootKey = before.rootKey;
    zone.lowKey = before.lowKey;
    zone.highKey = before.highKey;
    zone.lowVel = before.lowVel;
    zone.highVel = before.highVel;
    zone.start = before.start;
    zone.end = before.end;
    zone.startModRange = before.startModRange;
    zone.loop = before.loop;
    zone.loopStart = before.loopStart;
    zone.loopEnd = before.loopEnd;
}

ZoneRows rowsOf (const Zone& zone)
{
    return {zone.rootKey, zone.lowKey,        zone.highKey,   zone.lowVel,    zone.highVel, zone.start,
            zone.end,     zone.startModRange, zone.loop,      zone.loopStart, zone.loopEnd, zone.tune,
            zone.volume,  zone.sliceLength,   zone.origTempo, zone.zoneParam1};
}

void expectRows (const ZoneRows& got, const ZoneRows& want)
{
    EXPECT_EQ (got.rootKey, want.rootKey);
    EXPECT_EQ (got.lowKey, want.lowKey);
    EXPECT_EQ (got.highKey, want.highKey);
    EXPECT_EQ (got.lowVel, want.lowVel);
    EXPECT_EQ (got.highVel, want.highVel);
    EXPECT_EQ (got.start, want.start);
    EXPECT_EQ (got.end, want.end);
    EXPECT_EQ (got.startModRange, want.startModRange);
    EXPECT_EQ (got.loop, want.loop);
    EXPECT_EQ (got.loopStart, want.loopStart);
    EXPECT_EQ (got.loopEnd, want.loopEnd);
    EXPECT_DOUBLE_EQ (got.tune, want.tune);
    EXPECT_DOUBLE_EQ (got.volume, want.volume);
    EXPECT_DOUBLE_EQ (got.sliceLength, want.sliceLength);
    EXPECT_NEAR (got.origTempo, want.origTempo, 1e-9);
    EXPECT_DOUBLE_EQ (got.zoneParam1, want.zoneParam1);
}

/** A sample of 8000 frames at 48 kHz that knows all of itself: root 48, keys 40..50, velocities
    10..100, a tune of 0.25, a gain of -6 dB, a start at frame 100, a loop 1000..8001 (one past its
    end), two beats and an extra byte of 5. */
void knowEverything (StreamedSample& sample)
{
    sample.frames = 8000;
    sample.sampleRate = 48000.0f;
    sample.state = StreamedSample::known;
    sample.rootKey = 48;
    sample.lowKey = 40;
    sample.highKey = 50;
    sample.lowVelocity = 10;
    sample.highVelocity = 100;
    sample.tuneSemitones = 0.25;
    sample.gainDecibels = -6.0;
    sample.startFrame = 100;
    sample.loopStart = 1000;
    sample.loopEnd = 8001;
    sample.beats = 2.0;
    sample.extraParameter = 5;
}

ZoneRows with (ZoneRows rows, void (*change) (ZoneRows&))
{
    change (rows);
    return rows;
}
} // namespace

TEST_F (ContainersTest, EachSetFromSampleBitTakesItsPieceOfWhatTheSampleKnows)
{
    struct Case
    {
        int32_t bits;
        ZoneRows expected;
    };

    // Every case also ends "Start Mod Range" within the sample's 8000 frames.
    const auto base = with (before, [] (ZoneRows& r) { r.startModRange = 8000; });
    const Case cases[] = {
        {0, base},
        {0x1, with (base, [] (ZoneRows& r) { r.rootKey = 48; })},
        {0x2, with (base, [] (ZoneRows& r) { r.tune = 0.25; })},
        {0x4, with (base, [] (ZoneRows& r) { r.lowKey = 40, r.highKey = 50; })},
        {0x8, with (base, [] (ZoneRows& r) { r.lowVel = 10, r.highVel = 100; })},
        {0x800, with (base, [] (ZoneRows& r) { r.volume = -6.0; })},
        {0x200, with (base, [] (ZoneRows& r) { r.start = 100; })},
        {0x400, with (base, [] (ZoneRows& r) { r.end = 8000; })},
        {0x20, with (base, [] (ZoneRows& r) { r.start = 100, r.end = 8000; })},
        // The loop end one past the last frame becomes the length; two beats give the tempo.
        {0x10, with (base,
                     [] (ZoneRows& r)
                     {
                         r.loop = 1, r.loopStart = 1000, r.loopEnd = 8000;
                         r.sliceLength = 2.0, r.origTempo = 48000.0 * 2.0 * 60.0 / 8000.0;
                     })},
        {0x80, with (base, [] (ZoneRows& r) { r.lowKey = r.highKey = 62; })},
        {0x1 | 0x80, with (base, [] (ZoneRows& r) { r.rootKey = r.lowKey = r.highKey = 48; })},
        {0x100, with (base, [] (ZoneRows& r) { r.rootKey = 65; })},
        {0x4 | 0x100, with (base, [] (ZoneRows& r) { r.lowKey = 40, r.highKey = 50, r.rootKey = 45; })},
        {0x40, with (base, [] (ZoneRows& r) { r.zoneParam1 = 5 * 0.000001; })},
    };

    StreamedSample sample ("all.wav", nullptr);
    knowEverything (sample);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bits);
        Zone zone (nullptr);
        prepareZone (zone, sample);
        ASSERT_TRUE (setNumber (zone, "Set From Sample", c.bits));
        expectRows (rowsOf (zone), c.expected);
        EXPECT_FLOAT_EQ (zone.tuneOctaves, static_cast<float> (c.expected.tune / 12.0));
        EXPECT_FLOAT_EQ (zone.gain, static_cast<float> (std::pow (10.0, c.expected.volume / 20.0)));
        zone.sample = nullptr;
    }
}

TEST_F (ContainersTest, SetFromSampleLeavesWhatTheSampleDoesNotKnow)
{
    // A sample that knows its length alone: no root, keys, velocities, tune, gain, loop or beats.
    StreamedSample sample ("plain.wav", nullptr);
    sample.frames = 8000;
    sample.sampleRate = 48000.0f;
    sample.state = StreamedSample::known;

    Zone zone (nullptr);
    prepareZone (zone, sample);
    ASSERT_TRUE (setNumber (zone, "Set From Sample", 0x1 | 0x2 | 0x4 | 0x8 | 0x800 | 0x40));
    expectRows (rowsOf (zone), with (before, [] (ZoneRows& r) { r.startModRange = 8000; }));

    // Without a valid loop the zone plays to the end once.
    sample.loopStart = 3000;
    sample.loopEnd = 3000;
    ASSERT_TRUE (setNumber (zone, "Set From Sample", 0x10));
    EXPECT_EQ (zone.loop, 0);
    EXPECT_EQ (zone.loopStart, 0);
    EXPECT_EQ (zone.loopEnd, 8000);
    EXPECT_EQ (zone.end, 8000);
    zone.sample = nullptr;
}

TEST_F (ContainersTest, SetFromSampleHoldsWhatASampleFileTellsToTheKeyboardAndTheSample)
{
    // A sample's information is read from a file: keys, velocities and positions beyond their
    // ranges, a NaN gain and beats of a sample without frames must not reach the zone.
    StreamedSample sample ("odd.wav", nullptr);
    sample.frames = 0;
    sample.sampleRate = 48000.0f;
    sample.state = StreamedSample::known;
    sample.rootKey = 1000;
    sample.lowKey = 300;
    sample.highKey = std::numeric_limits<int32_t>::max();
    sample.lowVelocity = 0;
    sample.highVelocity = 5000;
    sample.gainDecibels = std::numeric_limits<double>::quiet_NaN();
    sample.tuneSemitones = std::numeric_limits<double>::infinity();
    sample.startFrame = -50;
    sample.beats = 4.0;

    Zone zone (nullptr);
    prepareZone (zone, sample);
    ASSERT_TRUE (setNumber (zone, "Set From Sample", 0x1 | 0x2 | 0x4 | 0x8 | 0x800 | 0x20 | 0x10));
    EXPECT_EQ (zone.rootKey, 127);
    EXPECT_EQ (zone.lowKey, 127);
    EXPECT_EQ (zone.highKey, 127);
    EXPECT_EQ (zone.lowVel, 1);
    EXPECT_EQ (zone.highVel, 127);
    EXPECT_DOUBLE_EQ (zone.volume, 0.0);
    EXPECT_DOUBLE_EQ (zone.tune, 0.0);
    EXPECT_EQ (zone.start, 0);
    EXPECT_DOUBLE_EQ (zone.origTempo, 0.0) << "no tempo without frames";
    EXPECT_TRUE (std::isfinite (zone.gain));
    zone.sample = nullptr;

    // The gain law of the volume row: a huge gain is held to +36 dB.
    sample.gainDecibels = 1.0e300;
    Zone loud (nullptr);
    prepareZone (loud, sample);
    ASSERT_TRUE (setNumber (loud, "Set From Sample", 0x800));
    EXPECT_DOUBLE_EQ (loud.volume, 36.0);
    loud.sample = nullptr;
}

TEST_F (ContainersTest, SampleHasTellsWhatTheBoundSampleKnowsAndItsSlicesAreTaken)
{
    StreamedSample plain ("plain.wav", nullptr);
    plain.frames = 8000;
    EXPECT_EQ (Zone::knownSampleInfo (plain), 0x20);

    StreamedSample all ("all.wav", nullptr);
    knowEverything (all);
    all.slices.reset (new int32_t[4]{3, 0, 2000, 5000});
    EXPECT_EQ (Zone::knownSampleInfo (all), 0x20 | 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x40 | 0x800);

    // The zone's slices: their count, each start, then the end of the last one.
    Zone zone (nullptr);
    zone.sample = &all;
    ASSERT_TRUE (setNumber (zone, "Set From Sample", 0));
    const auto& entry = zone.getValueEntries()[Zone::slicesRow];
    ASSERT_EQ (entry.count, 5);
    const int32_t expected[] = {3, 0, 2000, 5000, 8000};

    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ (static_cast<const int32_t*> (entry.values)[i], expected[i]) << i;

    // The zone's own slices stay, unless bit 0x40 asks for the sample's.
    ASSERT_TRUE (setNumber (zone, "Slices", 9, 0));
    ASSERT_TRUE (setNumber (zone, "Set From Sample", 0));
    EXPECT_EQ (static_cast<const int32_t*> (entry.values)[0], 9);
    ASSERT_TRUE (setNumber (zone, "Set From Sample", 0x40));
    EXPECT_EQ (entry.count, 5);
    EXPECT_EQ (static_cast<const int32_t*> (entry.values)[0], 3);

    // A count beyond the slices a zone may hold is held to that bound, never read past.
    StreamedSample huge ("huge.wav", nullptr);
    huge.frames = 8000;
    huge.state = StreamedSample::known;
    huge.slices.reset (new int32_t[3]{-7, 0, 0});
    Zone other (nullptr);
    other.sample = &huge;
    ASSERT_TRUE (setNumber (other, "Set From Sample", 0));
    ASSERT_EQ (other.getValueEntries()[Zone::slicesRow].count, 2);
    EXPECT_EQ (static_cast<const int32_t*> (other.getValueEntries()[Zone::slicesRow].values)[0], 0);

    zone.sample = nullptr;
    other.sample = nullptr;
}
