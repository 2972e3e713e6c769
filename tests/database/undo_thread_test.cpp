// The shared undo thread and the undoable edit base: undo work runs on the one undo thread inside a
// library transaction, its answer reaches juce::UndoManager, undoFinished() follows every undo, and
// a missing library or a stopping thread makes the undo fail instead of hanging the caller.

#include "library_test_rows.h"

#include <common/sv_test_support.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_undoable_action.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace undothreadtest
{
/** Renames one row with plain SQL in both directions and records where its undo ran. */
class RenameRowAction : public SvUndoableAction
{
public:
    RenameRowAction (LocalSampleDatabase& databaseToUse, juce::Uuid itemToRename, juce::String before,
                     juce::String after, bool undoSucceeds = true)
        : database (databaseToUse), item (itemToRename), oldName (std::move (before)),
          newName (std::move (after)), answer (undoSucceeds)
    {
    }

    bool perform() override { return writeName (newName); }

    bool undoOnUndoThread() override
    {
        ranOnThread = juce::Thread::getCurrentThread() != nullptr
                          ? juce::Thread::getCurrentThread()->getThreadName()
                          : juce::String ("(not a juce thread)");
        insideTransaction = database.getDb().getOpenTransactionNumber() != -1;
        ++undoRuns;
        writeName (oldName); // written before the failure is reported, as a failing undo might
        return answer;
    }

    void undoFinished() override { ++finishedCalls; }

    juce::String ranOnThread;
    bool insideTransaction = false;
    int undoRuns = 0;
    int finishedCalls = 0;

private:
    bool writeName (const juce::String& name)
    {
        auto* statement = database.getDb().prepare ("update CLOUDITEMS set name=? where itemuuid=?");
        StatementResetter resetter (statement);
        statement->bindText (1, name);
        statement->bindUuid (2, item);
        return statement->step();
    }

    LocalSampleDatabase& database;
    const juce::Uuid item;
    const juce::String oldName, newName;
    const bool answer;
};

/** Counts how many undo works run at the same time, to show that hand-overs never overlap. */
class OverlapProbe : public SvUndoableAction
{
public:
    OverlapProbe (std::atomic<int>& runningNow, std::atomic<int>& mostAtOnce, bool undoSucceeds)
        : running (runningNow), most (mostAtOnce), answer (undoSucceeds)
    {
    }

    bool perform() override { return true; }

    bool undoOnUndoThread() override
    {
        const auto now = ++running;
        auto seen = most.load();

        while (now > seen && !most.compare_exchange_weak (seen, now))
        {
        }

        juce::Thread::yield();
        --running;
        return answer;
    }

private:
    std::atomic<int>& running;
    std::atomic<int>& most;
    const bool answer;
};

//==============================================================================
class UndoThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (db.isReady());
        ASSERT_TRUE (svtest::insertLibraryRow (db.getDb(), kick, SpecialUuids::rootItem, "kick.wav", false));
        undoThread->setDatabase (&db);
    }

    void TearDown() override { undoThread->setDatabase (nullptr); }

    juce::String storedName() { return CloudItem::forUuid (db, kick).getName(); }

    /** Waits until the thread has ended; the limit only stops a broken test from hanging. */
    bool waitUntilStopped()
    {
        for (int i = 0; i < 2000 && undoThread->isRunning(); ++i)
            juce::Thread::sleep (5);

        return !undoThread->isRunning();
    }

    svtest::TempFolder folder;
    CloudItemNotifier notifier;
    LocalSampleDatabase db{
        folder / "local.db", folder / "child_info_cache.db", nullptr, false, nullptr, &notifier};
    SvUndoManagerThread::Reference undoThread = SvUndoManagerThread::getInstance();
    const juce::Uuid kick;
};

TEST_F (UndoThreadTest, UndoRunsOnTheUndoThreadInsideATransactionAndRedoPerformsAgain)
{
    juce::UndoManager undoManager;
    auto* action = new RenameRowAction (db, kick, "kick.wav", "Kick.wav"); // the manager owns it

    ASSERT_TRUE (undoManager.perform (action));
    EXPECT_EQ (storedName(), "Kick.wav");

    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (storedName(), "kick.wav");
    EXPECT_EQ (action->ranOnThread, "SvUndoManagerThread");
    EXPECT_TRUE (action->insideTransaction);
    EXPECT_EQ (action->finishedCalls, 1);

    ASSERT_TRUE (undoManager.redo());
    EXPECT_EQ (storedName(), "Kick.wav");
}

TEST_F (UndoThreadTest, UndoWithoutALibraryFailsAtOnceWithoutRunningTheWork)
{
    undoThread->setDatabase (nullptr);
    RenameRowAction action (db, kick, "kick.wav", "Kick.wav");
    ASSERT_TRUE (action.perform());

    EXPECT_FALSE (action.undo());
    EXPECT_EQ (action.undoRuns, 0);
    EXPECT_EQ (action.finishedCalls, 1);
    EXPECT_EQ (storedName(), "Kick.wav");
}

TEST_F (UndoThreadTest, AFailingUndoAnswersFalseAndKeepsWhatItWrote)
{
    RenameRowAction action (db, kick, "kick.wav", "Kick.wav", false);
    ASSERT_TRUE (action.perform());

    EXPECT_FALSE (action.undo());
    EXPECT_EQ (action.finishedCalls, 1);

    // The transaction is committed whatever the work answers: its row change is there, also for
    // a connection of another thread.
    juce::String seenElsewhere;
    std::thread reader (
        [&]
        {
            const ConnectionRetirer retirer (db.getDb());
            seenElsewhere = storedName();
        });
    reader.join();
    EXPECT_EQ (seenElsewhere, "kick.wav");
}

TEST_F (UndoThreadTest, AnUndoAsTheThreadStopsIsAnsweredAndTheNextUndoStartsItAgain)
{
    RenameRowAction action (db, kick, "kick.wav", "Kick.wav");
    ASSERT_TRUE (action.perform());
    ASSERT_TRUE (undoThread->isRunning());

    // Told to stop while idle, the thread ends at its next look. An undo asked for meanwhile gets
    // its answer rather than waiting for ever: false without its work while the thread is still
    // ending (nearly always), or, when the thread ended before the undo looked, the work done by
    // the thread started again. Which of the two is the scheduler's choice.
    undoThread->signalStop();
    const auto undoneWhileStopping = action.undo();
    EXPECT_EQ (action.undoRuns, undoneWhileStopping ? 1 : 0);
    EXPECT_EQ (action.finishedCalls, 1);
    EXPECT_EQ (storedName(), undoneWhileStopping ? "kick.wav" : "Kick.wav");

    if (undoneWhileStopping)
        undoThread->signalStop();

    // Once it has ended, the next undo starts it again.
    ASSERT_TRUE (waitUntilStopped());
    EXPECT_TRUE (action.undo());
    EXPECT_EQ (action.undoRuns, undoneWhileStopping ? 2 : 1);
    EXPECT_EQ (action.finishedCalls, 2);
    EXPECT_TRUE (undoThread->isRunning());
    EXPECT_EQ (storedName(), "kick.wav");
}

TEST_F (UndoThreadTest, HandOversFromSeveralThreadsNeverOverlapAndEachGetsItsOwnAnswer)
{
    std::atomic<int> runningNow{0}, mostAtOnce{0}, wrongAnswers{0};
    std::vector<std::thread> callers;

    for (int t = 0; t < 4; ++t)
        callers.emplace_back (
            [&, t]
            {
                for (int i = 0; i < 25; ++i)
                {
                    const auto expected = (i + t) % 2 == 0;
                    OverlapProbe probe (runningNow, mostAtOnce, expected);

                    if (probe.undo() != expected)
                        ++wrongAnswers;
                }
            });

    for (auto& caller : callers)
        caller.join();

    EXPECT_EQ (mostAtOnce.load(), 1);
    EXPECT_EQ (wrongAnswers.load(), 0);
}

TEST_F (UndoThreadTest, EveryActionSharesTheOneThread)
{
    RenameRowAction first (db, kick, "a", "b"), second (db, kick, "b", "c");
    SvUndoManagerThread::Reference another;

    EXPECT_EQ (&*another, &*undoThread);
    EXPECT_EQ (another.getReferenceCount(), 4); // the fixture, two actions and this one
}
} // namespace undothreadtest
