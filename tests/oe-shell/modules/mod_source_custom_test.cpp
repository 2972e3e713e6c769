/*
 * Builds curve sources, plays each as a single voice and compares its segment numbers and levels
 * with worked values or stored references. The fixture's make writes points and header numbers
 * into the one Curve row, from which the module derives its segments, sustain and loop end. A
 * SourceRun then starts a voice slot on the source and moves it on in blocks, so successive run
 * calls add up in time.
 */
#include "mod_source_test_support.h"

#include <engine/containers/mod_routing.h>
#include <modules/mod_source_custom.h>

#include <cmath>

using namespace mod_source_test;

namespace
{
struct CustomTest : ::testing::Test
{
    module_kit::ScopedModuleTypes types;

    /** A curve of the given header and points (level, time, curve, ...). */
    std::unique_ptr<ModSource> make (double count, double loopStart, double loopEnd,
                                     std::initializer_list<double> points = {})
    {
        auto custom = makeSource ("ModSourceCustom");
        int32_t slot = ModSourceCustom::firstPointElement;

        // Each segment takes three numbers and the curve ends on a lone level, so n segments need
        // 3n + 1 numbers, 13 for four. An empty list leaves the module's initial points in place.
        for (double value : points)
            setValue (*custom, "Curve", value, slot++);

        setValue (*custom, "Curve", count, ModSourceCustom::countElement);
        setValue (*custom, "Curve", loopStart, ModSourceCustom::loopStartElement);
        setValue (*custom, "Curve", loopEnd, ModSourceCustom::loopEndElement);
        return custom;
    }
};

TEST_F (CustomTest, TheInitialCurveRisesFallsToItsSustainAndReleases)
{
    auto custom = makeSource ("ModSourceCustom");
    ASSERT_NE (custom, nullptr);
    // The loop runs from 1 to 2 and 1 < 2 < 3, so this is an envelope: segments 0 and 1 play, the
    // level holds, and segment 2 is the release.
    EXPECT_EQ (custom->segmentCount, 3);
    EXPECT_EQ (custom->sustainSegment, 1);
    EXPECT_EQ (custom->loopEndSegment, 2);
    EXPECT_TRUE (custom->sustainHolds);
    EXPECT_EQ (custom->getNumber (ModSourceCustom::curveRow, 5), 0.01) << "the points read back";

    SourceRun run (*custom);
    EXPECT_EQ (run.slot.value, 0.0f);
    // Each run goes on from the last, so the held checks fall at 0.25, 0.75 and 2.75 s.
    EXPECT_NEAR (run.run (0.25), 1.0f, 0.01f) << "the rise";
    EXPECT_NEAR (run.run (0.5), 0.5f, 0.01f) << "the fall";
    EXPECT_NEAR (run.run (2.0), 0.5f, 0.01f) << "held while the note is";
    run.release();
    EXPECT_NEAR (run.run (0.55), 0.0f, 0.01f) << "the release";
    EXPECT_TRUE (run.slot.finished);
}

TEST_F (CustomTest, TheLoopMakesAnEnvelopeOnlyInsideTheCount)
{
    struct Case
    {
        const char* what;
        double count, loopStart, loopEnd;
        int32_t segments, sustain, loopEndSegment;
        bool envelope;
    };

    // Numbers are truncated and limited first, the count to 0..16 and the loop points to 0..count,
    // and only then compared. So 5, 50, 1e300 becomes 5, 5, 5, and with 5 < 5 false there is no
    // envelope.
    const Case cases[] = {
        {"loop start < loop end < count", 4, 1, 3, 4, 1, 3, true},
        {"loop start = loop end", 4, 2, 2, 4, 2, 2, false},
        {"loop start above loop end", 4, 3, 1, 4, 3, 1, false},
        {"loop end at the count", 4, 1, 4, 4, 1, 4, false},
        {"a fraction truncates", 4.9, 1.9, 3.9, 4, 1, 3, true},
        {"a count above 16 is 16", 1000, 1, 2, 16, 1, 2, true},
        {"loop points beyond the count stay within it", 5, 50, 1e300, 5, 5, 5, false},
        {"not a number is 0", std::nan (""), std::nan (""), std::nan (""), 0, 0, 0, false},
        {"negative numbers are 0", -3, -1e300, -2, 0, 0, 0, false},
    };

    for (const auto& c : cases)
    {
        auto custom = make (c.count, c.loopStart, c.loopEnd);
        EXPECT_EQ (custom->segmentCount, c.segments) << c.what;
        EXPECT_EQ (custom->sustainSegment, c.sustain) << c.what;
        EXPECT_EQ (custom->loopEndSegment, c.loopEndSegment) << c.what;
        EXPECT_EQ (custom->sustainHolds, c.envelope) << c.what;

        // Running it, held and released, stays finite and inside the 17 points.
        SourceRun run (*custom);
        for (int block = 0; block < 200; ++block)
        {
            if (block == 100)
                run.release();

            EXPECT_TRUE (std::isfinite (run.advance (64))) << c.what;
        }
    }

    // Without an envelope the curve loops on past the release.
    auto loop = make (2, 0, 2, {0, 0.01, 0.001, 1, 0.01, 0.001, 0});
    // Two segments of 0.01 s make a cycle of 0.02 s. At 0.005 s the first is half way up, and 0.02
    // s later the voice is at the same point again.
    SourceRun run (*loop);
    run.release();
    EXPECT_NEAR (run.run (0.005), 0.5f, 0.01f);
    EXPECT_NEAR (run.run (0.02), 0.5f, 0.01f) << "a cycle later";
    EXPECT_FALSE (run.slot.finished);
}

TEST_F (CustomTest, RoutingsReachItsFourLevelsAndFourTimes)
{
    auto custom = make (4, 0, 4, {0, 0.1, 0.001, 0, 0.1, 0.001, 0, 0.1, 0.001, 0, 0.1, 0.001, 1});
    ModRouting routing (custom.get());
    EXPECT_STREQ (routing.getRows()[ModRouting::destRow].items,
                  "Intensity|Rate|Level 1|Time 1|Level 2|Time 2|Level 3|Time 3|Level 4|Time 4");

    // "Time 4" (entry 9) stretches the fourth segment: with it at 0.0930 (twice the time), the
    // straight last segment is a quarter of the way up at 0.35 s rather than at half.
    SourceRun run (*custom);
    auto* time4 = run.slot.getDestination (9);
    ASSERT_NE (time4, nullptr);
    const float twice = static_cast<float> (std::log (2.0) / 7.45228);

    // 262 blocks of 64 frames are 16768 frames, or 0.349 s. The last segment starts at 0.3 s and
    // now lasts 0.2 s, so the level is 0.049 / 0.2, about 0.25.
    for (int block = 0; block < 262; ++block) // 0.35 s
    {
        *time4 = twice;
        run.advance (64);
    }

    EXPECT_NEAR (run.slot.value, 0.25f, 0.02f);

    // "Level 1" (entry 2) shifts the first point's level.
    auto shifted = make (1, 0, 1, {0, 1, 0, 0});
    SourceRun start (*shifted);
    *start.slot.getDestination (2) = 0.5f;
    // The constructor has already started the slot, so begin must run again to take up the input
    // written since: level 0 plus 0.5.
    start.slot.begin();
    EXPECT_FLOAT_EQ (start.slot.value, 0.5f);
}

TEST_F (CustomTest, PointValuesOfAnySizeStayUsable)
{
    const double huge = 1e300;
    const double nan = std::nan ("");
    auto custom = make (3, 1, 2, {huge, huge, huge, -huge, nan, -huge, nan, 1e-300, nan, 0.5});
    // Levels are limited to 1e9 either way and NaN becomes 0. The output is a float, which cannot
    // hold 1e300 but can hold 1e9.
    EXPECT_EQ (custom->segments[0].level, 1e9);
    EXPECT_EQ (custom->segments[1].level, -1e9);
    EXPECT_EQ (custom->segments[1].time, 0.0);
    EXPECT_EQ (custom->segments[2].level, 0.0);

    SourceRun run (*custom);
    for (int block = 0; block < 100; ++block)
        EXPECT_TRUE (std::isfinite (run.advance (64))) << block;

    // Changing the sync starts the voices again.
    const int32_t generation = custom->generation;
    setValue (*custom, "Sync", 1);
    EXPECT_EQ (custom->syncToBeats, 1);
    EXPECT_NE (custom->generation, generation);
}

TEST_F (CustomTest, MatchesItsReferenceOutputs)
{
    // Up in 10 ms, down to 0.3 in 20 ms (fast first), held, released after 42.7 ms over 20 ms.
    auto custom = make (3, 1, 2, {0, 0.01, 0.001, 1, 0.02, -5, 0.3, 0.02, -5, 0});
    // The release frame must be a multiple of 64, since it is compared with block offsets; at 2050
    // the note would never be released. The hold begins after 30 ms, frame 1440, well before 2048.
    expectSourceGolden ("short-envelope", *custom, 2048);
}
} // namespace
