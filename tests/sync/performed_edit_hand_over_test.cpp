// Library edits performed on a worker thread inside its transaction and handed to the message
// thread, where they enter a juce::UndoManager without being performed again and are undone and
// redone from there.

#include <common/sv_test_support.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_performed_edit_hand_over.h>
#include <sync/sv_undoable_db_actions.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace handovertest
{
/** Counts what is asked of it, so a second perform on entering would show. */
struct EditCounts
{
    // Atomic because the worker performs the edit while undo, redo and the checks run on the
    // message thread.
    std::atomic<int> performs{0}, undos{0}, deletions{0};
};

// Always succeeds and touches no library data, so its counts show only how the batch and the undo
// manager treat an edit.
class CountingEdit : public juce::UndoableAction
{
public:
    explicit CountingEdit (EditCounts& countsToKeep) : counts (countsToKeep) {}
    ~CountingEdit() override { ++counts.deletions; }

    bool perform() override
    {
        ++counts.performs;
        return true;
    }

    bool undo() override
    {
        ++counts.undos;
        return true;
    }

private:
    EditCounts& counts;
};

class PerformedEditHandOverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (db.isReady());
        undoThread->setDatabase (&db);
        // A plain file directly under the root item, with no tags and no stored genre, so whatever
        // the tests find on it later came from their own edits.
        svtest::insertLibraryRow (db.getDb(), itemUuid, SpecialUuids::rootItem, "kick.wav", false,
                                  CloudItemFlags::mask (CloudItemFlags::USER_CONTENT));
    }

    // Takes back the pointer given in SetUp before the members are destroyed, so the undo thread
    // does not keep the address of a database that has gone.
    void TearDown() override { undoThread->setDatabase (nullptr); }

    CloudItem item() { return CloudItem::forUuid (db, itemUuid); }

    bool hasTag (const juce::Uuid& tag)
    {
        const auto tags = item().getTagUuids();
        return std::find (tags.begin(), tags.end(), tag) != tags.end();
    }

    /** Runs the work on a thread of its own inside a library transaction and waits for it. The
        message loop does not run meanwhile, so work that waited for it would never end.
    */
    void runOnWorker (const std::function<void()>& work)
    {
        // The lambda captures by reference, which holds only because the join below keeps this
        // frame alive until the thread has ended.
        std::thread worker (
            [&]
            {
                // Declared before the transaction and so destroyed after it: the transaction ends
                // first, then the retirer runs, both still on the worker and before join()
                // returns.
                const ConnectionRetirer retirer (db.getDb());
                const ScopedTransaction transaction (db.getDb());
                work();
            });
        worker.join();
    }

    // The order of these members matters: the database keeps its files in the folder and is given
    // the notifier's address, so both are made before it and destroyed after it.
    svtest::TempFolder folder;
    CloudItemNotifier notifier;
    LocalSampleDatabase db{
        folder / "local.db", folder / "child_info_cache.db", nullptr, false, nullptr, &notifier};
    SvUndoManagerThread::Reference undoThread;
    juce::UndoManager undoManager;
    // A default-constructed juce::Uuid is random, so these are three different ids, new for each
    // test.
    const juce::Uuid itemUuid, drums, funk;
};

//==============================================================================
TEST_F (PerformedEditHandOverTest, WorkerEditsBecomeOneUndoStepThatUndoesAndRedoesOnTheMessageThread)
{
    EditCounts counts;
    PerformedEditHandOver handOver (undoManager);
    // No batch can report -1, so the check for 4 also fails if the worker never got as far as
    // counting.
    int kept = -1;

    runOnWorker (
        [&]
        {
            PerformedEditHandOver::Batch batch;
            const auto target = item();
            EXPECT_TRUE (
                batch.perform (std::make_unique<UndoableSetOrRemoveTag> (nullptr, target, drums, true)));
            EXPECT_TRUE (
                batch.perform (std::make_unique<UndoableSetOrRemoveTag> (nullptr, target, funk, true)));
            EXPECT_TRUE (
                batch.perform (std::make_unique<UndoableSetAttribute> (target, "genre", "Funk", nullptr)));
            EXPECT_TRUE (batch.perform (std::make_unique<CountingEdit> (counts)));

            // Changes nothing, so it is dropped here and never reaches the undo manager.
            EXPECT_FALSE (
                batch.perform (std::make_unique<UndoableSetOrRemoveTag> (nullptr, target, drums, true)));

            // Two tags, the genre and the counting edit make 4; the refused fifth adds nothing.
            // Read before the hand over, which empties the batch.
            kept = batch.getNumEdits();
            handOver.handOver (batch, "Retag");
            EXPECT_TRUE (batch.isEmpty());
        });

    EXPECT_EQ (kept, 4);

    // Made at once, by the worker; undoable only once the message thread has taken them in.
    EXPECT_TRUE (hasTag (drums));
    EXPECT_EQ (item().getAttribute ("genre"), "Funk");
    // The message thread was blocked in join() until now and has run no messages since, so the
    // batch cannot have been entered yet.
    EXPECT_FALSE (undoManager.canUndo());

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return undoManager.canUndo(); }));
    EXPECT_EQ (undoManager.getUndoDescription(), "Retag");
    EXPECT_EQ (counts.performs, 1); // entered, not performed again

    ASSERT_TRUE (undoManager.undo());
    EXPECT_FALSE (hasTag (drums));
    EXPECT_FALSE (hasTag (funk));
    // The genre was not stored before the edit, so undoing has to remove it; an empty value left
    // behind would fail here.
    EXPECT_FALSE (item().hasStoredAttribute ("genre"));
    EXPECT_EQ (counts.undos, 1);
    EXPECT_FALSE (undoManager.canUndo()); // the whole batch was one step

    ASSERT_TRUE (undoManager.redo());
    EXPECT_TRUE (hasTag (drums));
    EXPECT_TRUE (hasTag (funk));
    EXPECT_EQ (item().getAttribute ("genre"), "Funk");
    // juce::UndoManager redoes an edit by calling perform() again: once on the worker, once here.
    EXPECT_EQ (counts.performs, 2);
}

TEST_F (PerformedEditHandOverTest, TheNextEditOnTheMessageThreadIsAStepOfItsOwn)
{
    PerformedEditHandOver handOver (undoManager);

    runOnWorker (
        [&]
        {
            PerformedEditHandOver::Batch batch;
            batch.perform (std::make_unique<UndoableSetOrRemoveTag> (nullptr, item(), drums, true));
            handOver.handOver (batch, "Worker");
        });

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return undoManager.canUndo(); }));

    // No new transaction is begun here, and juce::UndoManager would add this edit to one still
    // open. That funk and drums are undone separately below therefore depends on the hand over
    // leaving its own step closed.
    ASSERT_TRUE (undoManager.perform (new UndoableSetOrRemoveTag (nullptr, item(), funk, true)));
    ASSERT_TRUE (undoManager.undo());
    EXPECT_FALSE (hasTag (funk));
    EXPECT_TRUE (hasTag (drums));

    ASSERT_TRUE (undoManager.undo());
    EXPECT_FALSE (hasTag (drums));
}

TEST_F (PerformedEditHandOverTest, EditsThatArriveAfterTheHandOverHasGoneStayMadeButAreNotEntered)
{
    EditCounts counts;
    // Held by pointer so that the test can destroy it between the worker's hand over and the next
    // run of the message loop.
    auto handOver = std::make_unique<PerformedEditHandOver> (undoManager);

    runOnWorker (
        [&]
        {
            PerformedEditHandOver::Batch batch;
            batch.perform (std::make_unique<UndoableSetOrRemoveTag> (nullptr, item(), drums, true));
            batch.perform (std::make_unique<CountingEdit> (counts));
            handOver->handOver (batch, "Late");
        });

    handOver.reset();
    // Waits for the edit's destruction as the sign that the batch has been dealt with. Waiting for
    // canUndo() to be false would succeed at once and prove nothing.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return counts.deletions == 1; }));

    EXPECT_FALSE (undoManager.canUndo());
    EXPECT_TRUE (hasTag (drums));
}

TEST_F (PerformedEditHandOverTest, ABatchOfRefusedEditsEntersNothing)
{
    PerformedEditHandOver handOver (undoManager);
    // The tag is there before the worker starts, so assigning it again changes nothing and the
    // batch refuses the edit.
    ASSERT_TRUE (item().assignTag (drums));

    runOnWorker (
        [&]
        {
            PerformedEditHandOver::Batch batch;
            EXPECT_FALSE (
                batch.perform (std::make_unique<UndoableSetOrRemoveTag> (nullptr, item(), drums, true)));
            // A null edit is refused in the same way, which leaves the batch empty when it is
            // handed over.
            EXPECT_FALSE (batch.perform (nullptr));
            handOver.handOver (batch, "Nothing");
        });

    // There is no event to wait for when nothing should happen, so the loop runs for a fixed time
    // in which a step entered by mistake could arrive.
    svtest::pumpMessagesFor (100);
    EXPECT_FALSE (undoManager.canUndo());
}
} // namespace handovertest
