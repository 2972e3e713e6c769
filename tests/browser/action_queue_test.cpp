/*
 * Checks a queue that runs actions in order and polls each one's condition before moving to the
 * next. Polling happens only while messages are pumped, so the tests pump until a state is reached
 * or for a fixed time. The lambdas capture locals by reference, so those are declared before the
 * queue and outlive it.
 */
#include <browser/sv_action_queue.h>

#include <common/sv_message_pump.h>

#include <gtest/gtest.h>

namespace
{

TEST (ActionQueueTest, EachStepWaitsForTheConditionOfTheOneBefore)
{
    juce::StringArray ran;
    bool firstDone = false;

    ActionQueue queue (5);
    queue.add ([&] { ran.add ("first"); }, [&] { return firstDone; });
    queue.add ([&] { ran.add ("second"); }, [] { return true; });
    queue.add ([&] { ran.add ("third"); }, [] { return true; });

    EXPECT_TRUE (ran.isEmpty()) << "nothing runs before start()";
    queue.start();
    EXPECT_EQ (ran, juce::StringArray ("first")) << "the first action runs at once";

    svtest::pumpMessagesFor (50);
    EXPECT_EQ (ran, juce::StringArray ("first")) << "the second waits for the first's condition";
    EXPECT_TRUE (queue.isPolling());

    firstDone = true;
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return queue.getNumSteps() == 0; }));
    EXPECT_EQ (ran, juce::StringArray ({"first", "second", "third"}));
    EXPECT_FALSE (queue.isPolling()) << "an empty queue stops its timer";
}

TEST (ActionQueueTest, ALastConditionThatNeverHoldsKeepsPolling)
{
    int polls = 0;
    ActionQueue queue (5);
    // The step has no action. The comma operator counts the poll and then returns false, so the
    // condition never holds.
    queue.add ({}, [&] { return ++polls, false; });
    queue.start();

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return polls >= 3; }));
    // A step stays in the count until its condition holds, even though its turn has come.
    EXPECT_EQ (queue.getNumSteps(), 1);
    EXPECT_TRUE (queue.isPolling());
}

TEST (ActionQueueTest, StepsAppendedByAnActionOrAfterTheQueueRanDryStillRun)
{
    juce::StringArray ran;
    ActionQueue queue (5);
    const auto always = [] { return true; };
    // The new step is added before "first" is recorded yet runs after it, so adding from inside an
    // action does not run the new one at once.
    queue.add ([&] { queue.add ([&] { ran.add ("appended"); }, always); ran.add ("first"); }, always);

    queue.start();
    queue.start(); // a second start changes nothing
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return queue.getNumSteps() == 0; }));
    EXPECT_EQ (ran, juce::StringArray ({"first", "appended"}));

    queue.add ([&] { ran.add ("late"); }, always);
    // Checked without pumping or another start, so the action ran inside add itself.
    EXPECT_EQ (ran.size(), 3) << "a queue that ran dry takes up new work at once";
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return queue.getNumSteps() == 0; }));
}

TEST (ActionQueueTest, AStepWithoutATestStopsThePollingThere)
{
    juce::StringArray ran;
    ActionQueue queue (5);
    queue.add ([&] { ran.add ("first"); }, [] { return true; });
    queue.add ([&] { ran.add ("untested"); }, {});
    queue.add ([&] { ran.add ("never"); }, [] { return true; });
    queue.start();

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !queue.isPolling(); }));
    svtest::pumpMessagesFor (30);
    EXPECT_EQ (ran, juce::StringArray ({"first", "untested"}));
    // The step without a test is never removed, so it and the one behind it remain.
    EXPECT_EQ (queue.getNumSteps(), 2);
}

TEST (ActionQueueTest, AnEmptyQueueNeverStarts)
{
    ActionQueue queue (5);
    queue.start();
    EXPECT_FALSE (queue.isPolling());
    EXPECT_EQ (queue.getNumSteps(), 0);
}

} // namespace
