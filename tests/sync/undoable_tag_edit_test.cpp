// Adding and removing one tag of an item through a real juce::UndoManager on a temporary library:
// the assignment rows after perform, undo and redo, the server actions read back from
// server_queue.db, and the steps that change nothing.

#include <api/fake_generic_api.h>
#include <common/sv_recording_status.h>
#include <common/sv_test_support.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <sync/server_disk_queue.h>
#include <sync/server_queue.h>
#include <sync/sv_undoable_db_actions.h>

#include "undoable_edit_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace undoabletagedittest
{
constexpr juce::uint64 syncedBit = CloudItemFlags::mask (CloudItemFlags::SYNCED);
constexpr int setTagType = 1;
constexpr int removeTagType = 5;

class UndoableTagEditTest : public svsynctest::UndoableEditFixture
{
protected:
    /** Whether a fresh load of the item carries the tag. */
    bool hasTag (const CloudItem& item, const juce::Uuid& wanted)
    {
        const auto tags = CloudItem::forUuid (db, item.getUuid()).getTagUuids();
        return std::find (tags.begin(), tags.end(), wanted) != tags.end();
    }

    /** Waits until the queue has stored that many actions, then answers their types in order;
        keeps the last one's change text.
    */
    std::vector<int> storedTypes (int expected)
    {
        std::vector<int> types;

        for (const auto& action : storedActions (expected))
        {
            types.push_back (action.type);
            lastChange = action.change;
        }

        return types;
    }

    /** Lets the memory queue write whatever it was given, then answers how many rows it wrote. */
    int storedCountAfterAWhile()
    {
        svtest::pumpMessagesFor (200);
        return queue->getDiskQueue().count (8);
    }

    const juce::Uuid tag;
    juce::String lastChange;
};

//==============================================================================
TEST_F (UndoableTagEditTest, EachStepOfASyncedItemQueuesTheMatchingServerAction)
{
    struct Case
    {
        const char* what;
        bool set;
        std::vector<int> queuedTypes; // perform, undo, redo
    };

    const Case cases[] = {
        {"add a tag", true, {setTagType, removeTagType, setTagType}},
        {"remove a tag", false, {removeTagType, setTagType, removeTagType}},
    };

    std::vector<int> expectedTypes;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto item = addItem ("loop.wav", syncedBit);
        const bool before = !c.set;

        if (before)
        {
            ASSERT_TRUE (item.assignTag (tag));
        }

        ASSERT_TRUE (undoManager.perform (new UndoableSetOrRemoveTag (queue.get(), item, tag, c.set)));
        EXPECT_EQ (hasTag (item, tag), c.set);

        ASSERT_TRUE (undoManager.undo());
        EXPECT_EQ (hasTag (item, tag), before);

        ASSERT_TRUE (undoManager.redo());
        EXPECT_EQ (hasTag (item, tag), c.set);

        expectedTypes.insert (expectedTypes.end(), c.queuedTypes.begin(), c.queuedTypes.end());
        EXPECT_EQ (storedTypes ((int)expectedTypes.size()), expectedTypes);

        // The last action names this item and this tag.
        EXPECT_TRUE (lastChange.contains (item.getUuid().toDashedString()));
        EXPECT_TRUE (lastChange.contains (tag.toDashedString()));
    }
}

TEST_F (UndoableTagEditTest, EachStepIsStoredBeforeItReturnsAndABatchOfStepsAtItsEnd)
{
    // A memory queue that keeps what it is handed for a minute: only a store writes it now.
    queue.reset();
    queue = svsynctest::makeLibraryQueue (api, db, folder.get(), 60000);
    auto& disk = queue->getDiskQueue();

    const auto lone = addItem ("lone.wav", syncedBit);
    ASSERT_TRUE (undoManager.perform (new UndoableSetOrRemoveTag (queue.get(), lone, tag, true)));
    EXPECT_EQ (disk.count (8), 1) << "perform";
    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (disk.count (8), 2) << "undo";

    // A paste onto several items, each item's steps in a batch of their own inside the paste's.
    std::vector<CloudItem> pasted;

    for (auto* name : {"a.wav", "b.wav", "c.wav"})
        pasted.push_back (addItem (name, syncedBit));

    {
        const ServerQueue::ScopedStoreBatch paste;

        for (const auto& item : pasted)
        {
            const ServerQueue::ScopedStoreBatch steps;
            ASSERT_TRUE (undoManager.perform (new UndoableSetOrRemoveTag (queue.get(), item, tag, true)));
        }
    }

    EXPECT_EQ (disk.count (8), 5) << "paste";
    EXPECT_EQ (queue->getNumPendingInMemory(), 0);

    for (const auto& item : pasted)
        EXPECT_TRUE (hasTag (item, tag));
}

TEST_F (UndoableTagEditTest, UndoAndRedoOfAPasteOntoManyItemsStoreOnceInTheirBatch)
{
    // Only a store writes while the test looks: the memory queue keeps what it is handed.
    queue.reset();
    queue = svsynctest::makeLibraryQueue (api, db, folder.get(), 60000);
    auto& disk = queue->getDiskQueue();
    auto& queueDb = disk.getDb();

    // Transactions are numbered one after another, so a transaction of the test's own tells how
    // many the queue wrote since the last look.
    int lastNumber = 0;
    const auto storesSinceLastLook = [&]
    {
        int number = 0;

        {
            const ScopedTransaction look (queueDb);
            number = queueDb.getOpenTransactionNumber();
        }

        return number - std::exchange (lastNumber, number) - 1;
    };

    const juce::Uuid tempoTag;

    struct Case
    {
        const char* what;
        bool tempo;      // a tempo change: the tempo tag off and the "bpm" attribute set
        int itemActions; // the server actions each item queues per step
    };

    const Case cases[] = {
        {"tags pasted", false, 1},
        {"a tempo change", true, 2},
    };

    constexpr int itemCount = 30;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<CloudItem> items;

        for (int i = 0; i < itemCount; ++i)
        {
            items.push_back (addItem ("paste" + juce::String (i) + ".wav", syncedBit));

            if (c.tempo)
            {
                ASSERT_TRUE (items.back().assignTag (tempoTag));
            }
        }

        const auto hasChanged = [&] (const CloudItem& item)
        { return c.tempo ? !hasTag (item, tempoTag) && reload (item).getAttribute ("bpm") == "128" : hasTag (item, tag); };

        undoManager.beginNewTransaction ("Paste");

        {
            const ServerQueue::ScopedStoreBatch paste;

            for (const auto& item : items)
            {
                if (c.tempo)
                {
                    ASSERT_TRUE (undoManager.perform (new UndoableSetOrRemoveTag (queue.get(), item, tempoTag, false)));
                    ASSERT_TRUE (undoManager.perform (new UndoableSetAttribute (item, "bpm", "128", queue.get())));
                }
                else
                {
                    ASSERT_TRUE (undoManager.perform (new UndoableSetOrRemoveTag (queue.get(), item, tag, true)));
                }
            }
        }

        for (const bool undo : {true, false})
        {
            SCOPED_TRACE (undo ? "undo" : "redo");
            const auto storedBefore = disk.count (8);
            storesSinceLastLook();

            {
                const ServerQueue::ScopedStoreBatch step;
                ASSERT_TRUE (undo ? undoManager.undo() : undoManager.redo());
            }

            // One write, or two when the memory-queue thread's first round (which comes once,
            // whenever its thread starts) falls into the step; never one an item.
            const auto stores = storesSinceLastLook();
            EXPECT_GE (stores, 1);
            EXPECT_LE (stores, 2);
            EXPECT_EQ (queue->getNumPendingInMemory(), 0);
            ASSERT_EQ (disk.count (8), storedBefore + itemCount * c.itemActions);

            // The rows this step stored name every item as often as it has actions.
            const auto actions = storedActions (storedBefore + itemCount * c.itemActions);

            for (const auto& item : items)
            {
                const auto uuid = item.getUuid().toDashedString();
                EXPECT_EQ (std::count_if (actions.begin() + storedBefore, actions.end(),
                                          [&] (const svsynctest::StoredAction& a) { return a.change.contains (uuid); }),
                           c.itemActions);
                EXPECT_EQ (hasChanged (item), !undo);
            }
        }
    }
}

TEST_F (UndoableTagEditTest, AnItemOnlyOnThisMachineChangesLocallyAndQueuesNothing)
{
    const auto item = addItem ("mine.wav", CloudItemFlags::mask (CloudItemFlags::USER_CONTENT));

    ASSERT_TRUE (undoManager.perform (new UndoableSetOrRemoveTag (queue.get(), item, tag, true)));
    EXPECT_TRUE (hasTag (item, tag));
    ASSERT_TRUE (undoManager.undo());
    EXPECT_FALSE (hasTag (item, tag));

    EXPECT_EQ (storedCountAfterAWhile(), 0);
}

TEST_F (UndoableTagEditTest, AStepThatChangesNoAssignmentIsRefusedAndQueuesNothing)
{
    struct Case
    {
        const char* what;
        bool assignedBefore, set;
    };

    for (auto c : {Case{"add a tag the item has", true, true}, Case{"remove a tag it lacks", false, false}})
    {
        SCOPED_TRACE (c.what);
        const auto item = addItem ("loop.wav", syncedBit);

        if (c.assignedBefore)
        {
            ASSERT_TRUE (item.assignTag (tag));
        }

        EXPECT_FALSE (undoManager.perform (new UndoableSetOrRemoveTag (queue.get(), item, tag, c.set)));
        EXPECT_FALSE (undoManager.canUndo());
        EXPECT_EQ (hasTag (item, tag), c.assignedBefore);
    }

    EXPECT_EQ (storedCountAfterAWhile(), 0);
}

TEST_F (UndoableTagEditTest, AnItemWithoutARowIsNeverTaggedNorQueued)
{
    auto deleted = addItem ("gone.wav", syncedBit);
    deleted.deleteFromDatabase();
    ASSERT_FALSE (deleted.isValid());

    for (const auto& item : {CloudItem(), deleted})
    {
        EXPECT_FALSE (undoManager.perform (new UndoableSetOrRemoveTag (queue.get(), item, tag, true)));
        EXPECT_FALSE (undoManager.perform (new UndoableSetOrRemoveTag (queue.get(), item, tag, false)));
    }

    // Nothing was written for the old row id either.
    auto* count = db.getDb().prepare ("select count(*) from AssignedTags");
    StatementResetter resetter (count);
    ASSERT_TRUE (count->step());
    EXPECT_EQ (count->getInt (0), 0);

    EXPECT_EQ (storedCountAfterAWhile(), 0);
}

TEST_F (UndoableTagEditTest, TheServerIsToldOfAnUndoWhenTheItemReachedItAfterThePerform)
{
    const auto item = addItem ("new.wav", 0);

    ASSERT_TRUE (undoManager.perform (new UndoableSetOrRemoveTag (queue.get(), item, tag, true)));
    EXPECT_EQ (storedCountAfterAWhile(), 0);

    item.setFlagBit (CloudItemFlags::SYNCED, true);
    ASSERT_TRUE (undoManager.undo());
    EXPECT_FALSE (hasTag (item, tag));

    EXPECT_EQ (storedTypes (1), std::vector<int> ({removeTagType}));
}

TEST_F (UndoableTagEditTest, AnUndoThatFindsNothingToChangeFailsAndQueuesNothing)
{
    const auto item = addItem ("loop.wav", syncedBit);

    // A failed undo makes juce::UndoManager drop its history, so the edit is tried directly.
    UndoableSetOrRemoveTag addTag (queue.get(), item, tag, true);
    ASSERT_TRUE (addTag.perform());
    ASSERT_EQ (storedTypes (1), std::vector<int> ({setTagType}));

    ASSERT_TRUE (item.removeTag (tag)); // someone else took it off meanwhile
    EXPECT_FALSE (addTag.undo());
    EXPECT_EQ (storedCountAfterAWhile(), 1);
}
} // namespace undoabletagedittest
