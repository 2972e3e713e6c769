/*
 * Checks how a step sequence turns its stored rate, steps and levels into timing and output.
 * Stored values are compared with the fields the module derives from them, and a voice slot is
 * then run or started at chosen song positions to read the levels. Time is counted in beats, so
 * the seconds used here depend on the tempo, 120 beats a minute unless a test gives another.
 */
#include "mod_source_test_support.h"

#include <engine/containers/mod_routing.h>
#include <modules/mod_source_step_seq.h>

#include <climits>
#include <cmath>

using namespace mod_source_test;

namespace
{
struct StepSeqTest : ::testing::Test
{
    module_kit::ScopedModuleTypes types;

    std::unique_ptr<ModSource> make (std::initializer_list<double> sequence, int32_t steps)
    {
        auto seq = makeSource ("ModSourceStepSeq");
        int32_t slot = 0;

        // Levels fill the slots from 0 whatever the number of steps, so a test can store more
        // levels than it plays.
        for (double step : sequence)
            setValue (*seq, "Sequence", step, slot++);

        setValue (*seq, "Steps", steps);
        return seq;
    }
};

TEST_F (StepSeqTest, RateIsBeatsAStepSnappedToAFraction)
{
    struct Case
    {
        const char* what;
        double rate;
        double beatsPerStep;
    };

    // The rate runs exponentially from 0.125 to 32 beats, a factor of 256, so 0.25 gives 0.125 * 4
    // = 0.5. The snapping case turns 0.33 beats back into a rate of about 0.175.
    const Case cases[] = {
        {"the default is half a beat", 0.25, 0.5},
        {"the bottom is an eighth", 0.0, 0.125},
        {"the top is 32 beats", 1.0, 32.0},
        {"a length between fractions snaps", (std::log (0.33 / 0.125)) / 5.545177, 1.0 / 3.0},
        {"a stored rate beyond the top is the top", 1e300, 32.0},
        {"a rate that is not a number is the bottom", std::nan (""), 0.125},
    };

    for (const auto& c : cases)
    {
        auto seq = makeSource ("ModSourceStepSeq");
        setValue (*seq, "Rate", c.rate);
        // timeScale counts steps per beat, so its inverse is the step's length: 2 for half a beat.
        EXPECT_NEAR (1.0 / seq->timeScale, c.beatsPerStep, 1e-9) << c.what;
        EXPECT_EQ (seq->syncToBeats, 1) << c.what;
    }
}

TEST_F (StepSeqTest, StepsHoldTheirLevelsForHalfABeatAndLoop)
{
    // +12 is a level of 1; at 120 beats a minute half a beat is 0.25 s.
    auto seq = make ({12.0, -12.0, 6.0, 0.0, 3.0}, 4);
    SourceRun run (*seq);
    EXPECT_FLOAT_EQ (run.slot.value, 1.0f);

    // In the middle of each step from the first.
    float value = run.run (0.125);

    // The checks fall at 0.125 s, 0.375 s and so on, away from the step edges. The fifth finds 1
    // again and not 3 / 12, because the fifth stored level lies beyond the 4 steps.
    for (float level : {1.0f, -1.0f, 0.5f, 0.0f, 1.0f, -1.0f})
    {
        EXPECT_FLOAT_EQ (value, level);
        value = run.run (0.25);
    }

    // One step repeats forever.
    auto single = make ({6.0, 12.0}, 1);
    SourceRun repeated (*single);
    EXPECT_FLOAT_EQ (repeated.slot.value, 0.5f);
    EXPECT_FLOAT_EQ (repeated.run (10.0), 0.5f);
    EXPECT_FALSE (repeated.slot.finished);
}

TEST_F (StepSeqTest, AFreeRunningSequenceStartsAtTheSongsStep)
{
    auto seq = make ({1.0, 2.0, 3.0, 4.0}, 4);
    setValue (*seq, "Retrigger", 0);
    module_kit::TestContext context;
    ModSourceVoiceState slot;

    // Half a beat a step over four steps: beat 1.2 is in step 2 (the third), beat 2.1 in the first.
    const std::pair<double, float> cases[] = {{1.2, 3.0f / 12.0f}, {2.1, 1.0f / 12.0f}, {0.0, 1.0f / 12.0f}};

    for (const auto& [beat, level] : cases)
    {
        // The position must be set before start, which picks the step from it: 1.2 / 0.5 = 2.4 is
        // step 2, while 2.1 / 0.5 = 4.2 wraps round the four steps to 0.2, step 0.
        context.context.beatPosition = beat;
        slot.start (*seq, context.context);
        EXPECT_FLOAT_EQ (slot.value, level) << beat;
    }
}

TEST_F (StepSeqTest, StoredStepsAndLevelsStayInsideTheSequence)
{
    struct Case
    {
        int32_t steps;
        int32_t count;
    };

    const Case cases[] = {{0, 1}, {-5, 1}, {INT_MIN, 1}, {32, 32}, {33, 32}, {INT_MAX, 32}};

    for (const auto& c : cases)
    {
        auto seq = make ({}, c.steps);
        // The three fields must agree, and at least one step remains, so the cycle is never empty.
        EXPECT_EQ (seq->segmentCount, c.count) << c.steps;
        EXPECT_EQ (seq->loopEndSegment, c.count) << c.steps;
        EXPECT_EQ (seq->cycleLength, c.count) << c.steps;
        EXPECT_EQ (seq->getValueEntries()[ModSourceStepSeq::stepsRow].count, 1);
    }

    // Slots outside the 32 steps are refused; levels of any size stay -1..1.
    auto seq = makeSource ("ModSourceStepSeq");
    const double level = 5.0;
    const int32_t sequenceRow = ModSourceStepSeq::sequenceRow;
    // setParameter is called directly because setValue drops its result. Slot 32 is the first one
    // outside, as the slots run from 0 to 31.
    for (int32_t slot : {32, 33, -1, INT_MAX})
        EXPECT_FALSE (seq->setParameter (sequenceRow, {&level, slot})) << slot;

    const std::pair<double, double> levels[] = {
        {1e300, 1.0}, {-1e300, -1.0}, {std::nan (""), 0.0}, {-6.0, -0.5}};

    for (const auto& [stored, used] : levels)
    {
        setValue (*seq, "Sequence", stored, 31);
        // The level is the stored number over 12, limited to -1..1, with NaN taken as 0: -6 gives
        // -0.5.
        EXPECT_DOUBLE_EQ (seq->segments[31].level, used) << stored;
    }
}

TEST_F (StepSeqTest, RoutingsReachItsRate)
{
    auto seq = makeSource ("ModSourceStepSeq");
    ModRouting routing (seq.get());
    EXPECT_STREQ (routing.getRows()[ModRouting::destRow].items, "Intensity|Rate");
}

TEST_F (StepSeqTest, MatchesItsReferenceOutputs)
{
    // An eighth of a beat a step at 960 beats a minute: 7.8 ms a step, eleven steps in 4096 frames.
    auto seq = make ({12.0, -6.0, 3.0, -12.0, 0.0, 9.0, -3.0, 6.0}, 8);
    setValue (*seq, "Rate", 0.0);
    // A step is 375 frames, so 4096 frames pass the eighth step and loop back as far as the third.
    // The -1 keeps the note held.
    expectSourceGolden ("eight-steps", *seq, -1, 960.0);
}
} // namespace
