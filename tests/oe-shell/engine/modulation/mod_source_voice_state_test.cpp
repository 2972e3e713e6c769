#include "modulation_test_sources.h"

#include <engine/random.h>

#include <cmath>

using namespace modulation_test;

namespace
{
/** Advances a slot by seconds in steps of at most 10 ms (as a voice's updates would). */
void run (ModSourceVoiceState& slot, double seconds)
{
    for (; seconds > 1e-12; seconds -= 0.01)
        slot.advance (std::min (seconds, 0.01), 0.0);
}

TEST (ModSourceVoiceState, RunsAnEnvelopeThroughAttackHoldDecaySustainAndRelease)
{
    TestContext context;
    TestShape envelope;
    envelope.describeEnvelope();

    ModSourceVoiceState slot;
    slot.start (envelope, context);
    EXPECT_EQ (slot.value, 0.0f);
    EXPECT_TRUE (slot.holdsAtSustain());
    EXPECT_TRUE (slot.hasReleaseSection());
    EXPECT_EQ (slot.getReleaseSegment(), 4);

    struct Point
    {
        double time, value, tolerance;
    };

    // Half-way through the decay a curve of 50 % has covered 87 % of the way.
    const Point points[] = {
        {0.05, 0.5, 2e-4},     // attack, straight
        {0.125, 1.0, 1e-6},    // hold
        {0.25, 0.56437, 1e-4}, // decay
        {0.35, 0.5, 1e-6},     // its end
        {3.0, 0.5, 1e-6},      // the sustain holds
    };

    double now = 0.0;

    for (const auto& point : points)
    {
        run (slot, point.time - now);
        now = point.time;
        EXPECT_NEAR (slot.value, point.value, point.tolerance) << point.time;
        EXPECT_FALSE (slot.finished);
    }

    // Release from the value it has: fast first (curve -11), then finished at 0.
    slot.enterSegment (slot.getReleaseSegment(), true);
    EXPECT_NEAR (slot.value, 0.5, 1e-6);
    run (slot, 0.15);
    EXPECT_NEAR (slot.value, 0.00204, 1e-4);
    EXPECT_FALSE (slot.finished);
    run (slot, 0.16);
    EXPECT_TRUE (slot.finished);
    EXPECT_EQ (slot.value, 0.0f);
}

TEST (ModSourceVoiceState, ShapesASegmentByItsCurve)
{
    struct Case
    {
        double curve, halfWay;
    };

    // One segment from 0 to 1 in 1 s, read half-way.
    const Case cases[] = {
        {0.001, 0.49988},  // straight (a coefficient of 0.001)
        {-3.824, 0.87125}, // fast first
        {3.824, 0.12875},  // slow first
        {0.0, 0.0},        // holds its start and jumps at the end
    };

    TestContext context;

    for (const auto& c : cases)
    {
        TestShape shape;
        shape.describe ({{0.0, 1.0, c.curve}, {1.0, 0.0, 0.0}}, 0, 0, false);

        ModSourceVoiceState slot;
        slot.start (shape, context);
        run (slot, 0.5);
        EXPECT_NEAR (slot.value, c.halfWay, 1e-4) << c.curve;

        // Past its last segment without a loop: finished at the final level.
        run (slot, 0.6);
        EXPECT_TRUE (slot.finished) << c.curve;
        EXPECT_EQ (slot.value, 1.0f) << c.curve;
    }
}

TEST (ModSourceVoiceState, LoopsBackToTheSustainSegment)
{
    TestContext context;

    {
        TestShape triangle;
        triangle.describeTriangle();
        ModSourceVoiceState slot;
        slot.start (triangle, context);

        const double expected[] = {0.5, 1.0, 0.5, 0.0, -0.5, -1.0, -0.5, 0.0, 0.5, 1.0, 0.5};

        for (const double value : expected)
        {
            slot.advance (0.125, 0.0);
            EXPECT_NEAR (slot.value, value, 1e-3);
        }

        EXPECT_FALSE (slot.finished);
        EXPECT_FALSE (slot.hasReleaseSection());
    }

    // A loop whose end level differs from its start: a loop jumps back to the start level, a
    // sustain that holds goes on from where it is.
    struct Case
    {
        bool holds;
        double afterWrap;
    };

    for (const auto& c : {Case{false, 0.9}, Case{true, 0.5}})
    {
        TestShape shape;
        shape.describe ({{0.0, 0.5, 0.001}, {1.0, 0.5, 0.001}, {0.5, 0.0, 0.0}}, 1, 2, c.holds);
        ModSourceVoiceState slot;
        slot.start (shape, context);
        run (slot, 0.9);
        EXPECT_NEAR (slot.value, 0.6, 1e-3);
        run (slot, 0.2); // 0.1 s into the second pass of the loop
        EXPECT_NEAR (slot.value, c.afterWrap, 1e-3) << c.holds;
        EXPECT_FALSE (slot.finished);
    }
}

TEST (ModSourceVoiceState, ZeroLengthLoopsStopAtTheirSecondWrap)
{
    TestContext context;
    TestShape shape;
    shape.describe ({{0.25, 0.0, 0.0}, {0.75, 0.0, 0.0}, {0.0, 0.0, 0.0}}, 0, 2, false);

    ModSourceVoiceState slot;
    slot.start (shape, context);
    slot.advance (0.01, 0.0);
    EXPECT_FALSE (slot.finished);

    // Loop points outside the segments: the walk ends as well.
    shape.sustainSegment = 7;
    shape.loopEndSegment = 9;
    ++shape.generation;
    slot.advance (0.01, 0.0);
    EXPECT_FALSE (slot.finished);
}

TEST (ModSourceVoiceState, FreeRunningSlotsFollowTheSongPosition)
{
    struct Case
    {
        const char* what;
        bool beats;
        double beatPosition;
        uint32_t secondsClock;
        double timeScale, startPhase;
        double value, later; // at the start, and a quarter of a unit later
    };

    // A triangle of one time unit that wraps every unit: phase 0.25 is its peak.
    const Case cases[] = {
        {"beats", true, 10.25, 0, 1.0, 0.0, 1.0, 0.5},
        {"beats at twice the speed", true, 0.0625, 0, 2.0, 0.0, 0.5, 1.0},
        {"beats plus a start phase", true, 3.0, 0, 1.0, 0.75, -1.0, -0.5},
        {"seconds since preparation", false, 99.0, 12000, 1.0, 0.0, 1.0, 0.5},
        {"before the song's start", true, -0.75, 0, 1.0, 0.0, 1.0, 0.5},
    };

    for (const auto& c : cases)
    {
        TestContext context;
        context.beatPosition = c.beatPosition;
        context.preparedClock = 1000;
        context.sampleClock = 1000 + c.secondsClock;

        TestShape triangle;
        triangle.describeTriangle();
        triangle.retrigger = 0;
        triangle.cycleLength = 1.0;
        triangle.syncToBeats = c.beats ? 1 : 0;
        triangle.timeScale = c.timeScale;
        triangle.startPhase = c.startPhase;

        ModSourceVoiceState slot;
        slot.start (triangle, context);
        EXPECT_NEAR (slot.value, c.value, 1e-3) << c.what;

        // It runs on in beats (or seconds) from there.
        slot.advance (c.beats ? 0.0 : 0.125, c.beats ? 0.125 / c.timeScale : 0.0);
        EXPECT_NEAR (slot.value, c.later, 1e-3) << c.what;
    }
}

TEST (ModSourceVoiceState, RetriggeringSlotsStartAtSegmentZeroOrTheirStartPhase)
{
    TestContext context;
    context.beatPosition = 10.25; // ignored when retriggering

    TestShape triangle;
    triangle.describeTriangle();
    triangle.cycleLength = 1.0;

    ModSourceVoiceState slot;
    slot.start (triangle, context);
    EXPECT_EQ (slot.value, 0.0f);

    triangle.startPhase = 0.5;
    slot.start (triangle, context);
    EXPECT_NEAR (slot.value, 0.0, 1e-6);
    slot.advance (0.125, 0.0);
    EXPECT_NEAR (slot.value, -0.5, 1e-3);

    // A phase input (input 1) of 0.5 moves the start to 1.5 × 0.5 = 0.75 of the cycle, once the
    // routings have written it and the slot begins again.
    slot.start (triangle, context);
    slot.inputs[1] = 0.5f;
    slot.begin();
    EXPECT_NEAR (slot.value, -1.0, 1e-3);
}

TEST (ModSourceVoiceState, InputsScaleTimesShiftLevelsAndSpeedUp)
{
    struct Case
    {
        const char* what;
        double time;
        float timeInput;
        double duration; // the segment's modulated length
    };

    // Times below 0.01 are spread onto 0.0093..0.01 before the exponential law and mapped back
    // the same way.
    const Case cases[] = {
        {"no input", 1.0, 0.0f, 1.0},
        {"doubled", 1.0, 0.0930119f, 2.0},
        {"short time stays without input", 0.005, 0.0f, 0.005},
        {"short time lengthened", 0.005, 0.1f, 0.0203325},
        {"shortened", 0.1, -0.3f, 0.0106942},
        {"mapped back below 0.01", 0.1, -0.31f, 0.0089301},
        {"below 0.0093 becomes 0", 0.1, -0.5f, 0.0},
    };

    TestContext context;

    for (const auto& c : cases)
    {
        TestShape shape;
        shape.describe ({{0.0, c.time, 0.001}, {1.0, 0.0, 0.0}}, 0, 0, false);
        shape.timeInputs[0] = 2;

        ModSourceVoiceState slot;
        slot.start (shape, context);
        slot.inputs[2] = c.timeInput;
        slot.begin();

        if (c.duration == 0.0)
        {
            EXPECT_TRUE (slot.finished) << c.what;
            EXPECT_EQ (slot.value, 1.0f) << c.what;
            continue;
        }

        slot.advance (c.duration * 0.5, 0.0);
        EXPECT_NEAR (slot.value, 0.5, 2e-3) << c.what;
        EXPECT_EQ (slot.inputs[2], 0.0f) << "an advance clears the inputs";
    }

    // Level inputs add to the start level and to a segment's end level.
    TestShape shape;
    shape.describe ({{0.0, 1.0, 0.001}, {1.0, 0.0, 0.0}}, 0, 0, false);
    shape.levelInputs[0] = 3;
    shape.levelInputs[1] = 4;
    ModSourceVoiceState slot;
    slot.start (shape, context);
    slot.inputs[3] = 0.25f;
    slot.inputs[4] = 0.5f;
    slot.begin();
    EXPECT_NEAR (slot.value, 0.25, 1e-6);
    slot.advance (2.0, 0.0);
    EXPECT_TRUE (slot.finished);
    EXPECT_NEAR (slot.value, 1.5, 1e-6);

    // Input 0 multiplies the speed by 10 to its power, the source's time scale by itself.
    struct Speed
    {
        float input;
        double timeScale, seconds;
    };

    for (const auto& s :
         {Speed{1.0f, 1.0, 0.05}, Speed{-1.0f, 1.0, 5.0}, Speed{0.0f, 0.1, 5.0}, Speed{1.0f, 0.1, 0.5}})
    {
        shape.levelInputs[0] = shape.levelInputs[1] = ModSource::noInput;
        shape.timeScale = s.timeScale;
        slot.start (shape, context);
        slot.inputs[0] = s.input;
        slot.advance (s.seconds, 0.0);
        EXPECT_NEAR (slot.value, 0.5, 1e-3) << s.input << " " << s.timeScale;
    }
}

TEST (ModSourceVoiceState, HoldsRandomLevelsWhileTheSongPositionStays)
{
    TestContext context;
    context.beatPosition = 4.0;
    resetEngineRandom();

    // One held level per cycle of 1 s, each 1 - u × 2 in (-1, 1].
    TestShape shared;
    shared.describe ({{0.0, 1.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}}, 0,
                     4, false);
    shared.randomAmount = -2.0f;

    ModSourceVoiceState first, second;
    first.start (shared, context);
    second.start (shared, context);
    EXPECT_EQ (first.value, second.value) << "voices started at one song position share the level";
    EXPECT_GT (first.value, -1.0f);
    EXPECT_LE (first.value, 1.0f);

    const float held = first.value;
    run (first, 0.5);
    EXPECT_EQ (first.value, held) << "held through the cycle";

    context.beatPosition = 6.0;
    run (first, 0.6);
    EXPECT_NE (first.value, held) << "a new cycle at a new song position draws again";

    // A positive amount draws for every voice.
    TestShape own;
    own.describe ({{0.0, 1.0, 0.0}, {0.0, 0.0, 0.0}}, 0, 1, false);
    own.randomAmount = 1.0f;
    first.start (own, context);
    second.start (own, context);
    EXPECT_NE (first.value, second.value);
    EXPECT_GT (first.value, 0.0f);
    EXPECT_LE (first.value, 1.0f);

    // A shaped segment glides from where it is to the level drawn.
    TestShape drift;
    drift.describe ({{0.0, 1.0, 2.0}, {0.0, 0.0, 0.0}}, 0, 1, false);
    drift.randomAmount = 1.0f;
    first.start (drift, context);
    EXPECT_EQ (first.value, 0.0f);
    run (first, 0.999);
    EXPECT_GT (first.value, 0.0f);
}

TEST (ModSourceVoiceState, ReleaseAndMissingSustainLeadPastTheSustain)
{
    TestContext context;

    // A silent sustain finishes the envelope when it is reached.
    {
        TestShape envelope;
        envelope.describeEnvelope (0.0);
        envelope.stopsAtSustain = true;
        ModSourceVoiceState slot;
        slot.start (envelope, context);
        run (slot, 0.34);
        EXPECT_FALSE (slot.finished);
        run (slot, 0.02);
        EXPECT_TRUE (slot.finished);
        EXPECT_EQ (slot.value, 0.0f);
    }

    struct Case
    {
        const char* what;
        bool released, ignoreSustain;
        double finishedBy; // seconds until the release has ended
    };

    // A release-trigger voice's slot skips the sustain; a note without sustain plays it once.
    const Case cases[] = {
        {"released", true, false, 0.35 + 0.3},
        {"without sustain", false, true, 0.35 + 0.1 + 0.3},
    };

    for (const auto& c : cases)
    {
        TestShape envelope;
        envelope.describeEnvelope();
        ModSourceVoiceState slot;
        slot.start (envelope, context);
        slot.released = c.released;
        slot.ignoreSustain = c.ignoreSustain;
        run (slot, c.finishedBy - 0.02);
        EXPECT_FALSE (slot.finished) << c.what;
        EXPECT_LT (slot.value, 0.01f) << c.what;
        run (slot, 0.04);
        EXPECT_TRUE (slot.finished) << c.what;
        EXPECT_EQ (slot.value, 0.0f) << c.what;
    }

    // Without either it stays at the sustain.
    TestShape envelope;
    envelope.describeEnvelope();
    ModSourceVoiceState slot;
    slot.start (envelope, context);
    run (slot, 5.0);
    EXPECT_FALSE (slot.finished);
    EXPECT_NEAR (slot.value, 0.5, 1e-6);
}

TEST (ModSourceVoiceState, StartsAgainWhenTheDescriptionChanges)
{
    TestContext context;
    TestShape triangle;
    triangle.describeTriangle();

    ModSourceVoiceState slot;
    slot.start (triangle, context);
    slot.advance (0.2, 0.0);
    EXPECT_NEAR (slot.value, 0.8, 1e-3);

    // Now synced to beats: the slot picks it up at its next advance.
    triangle.syncToBeats = 1;
    ++triangle.generation;
    slot.advance (0.2, 0.125);
    EXPECT_NEAR (slot.value, 0.5, 1e-3);

    // A source without segments rests at 0.
    TestShape empty;
    slot.start (empty, context);
    slot.advance (1.0, 1.0);
    EXPECT_EQ (slot.value, 0.0f);
    EXPECT_TRUE (slot.finished);
    slot.enterSegment (2, true);
    EXPECT_EQ (slot.value, 0.0f);
}

TEST (ModSourceVoiceState, RoutingsReachTheValueAndTheInputs)
{
    TestContext context;
    TestShape triangle;
    triangle.describeTriangle();
    ModSourceVoiceState slot;
    slot.start (triangle, context);

    EXPECT_EQ (slot.getDestination (0), &slot.value);
    EXPECT_EQ (slot.getDestination (1), &slot.inputs[0]);
    EXPECT_EQ (slot.getDestination (8), &slot.inputs[7]);
    EXPECT_EQ (slot.getDestination (9), &slot.inputs[8]) << "a drawn curve's \"Time 4\"";
    EXPECT_EQ (slot.getDestination (10), nullptr);
    EXPECT_EQ (slot.getDestination (-1), nullptr);
}
} // namespace
