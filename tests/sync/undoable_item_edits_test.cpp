// Hiding items and setting their attributes through a real juce::UndoManager on a temporary
// library: rows after perform, undo and redo, the server actions read back from server_queue.db,
// and the refusals (failing writes, no library for the undo thread).

#include <api/fake_generic_api.h>
#include <common/sv_recording_status.h>
#include <common/sv_test_support.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <sync/server_disk_queue.h>
#include <sync/server_queue.h>
#include <sync/sv_undoable_db_actions.h>

#include "undoable_edit_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace undoableedittest
{
using svsynctest::StoredAction;

constexpr juce::uint64 hiddenBit = (juce::uint64)1 << CloudItemFlags::HIDDEN;
constexpr juce::uint64 syncedBit = (juce::uint64)1 << CloudItemFlags::SYNCED;

class UndoableItemEditsTest : public svsynctest::UndoableEditFixture
{
protected:
    /** Makes every write of an item's row or attributes fail, as a full disk would. */
    void refuseWrites()
    {
        ASSERT_TRUE (db.getDb()
                         .execOnMgmntConnection (
                             "CREATE TRIGGER refuse_updates BEFORE UPDATE ON CLOUDITEMS "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                             "CREATE TRIGGER refuse_attributes BEFORE INSERT ON AssignedAttributes "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                             "CREATE TRIGGER refuse_deletes BEFORE DELETE ON AssignedAttributes "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                         .wasOk());
    }
};

//==============================================================================
TEST_F (UndoableItemEditsTest, HidingAndShowingMirrorTheFlagInTheAttributeAndQueueNothing)
{
    struct Case
    {
        const char* what;
        bool hiddenBefore, hide;
    };

    for (auto c : {Case{"hide a shown item", false, true}, Case{"show a hidden item", true, false},
                   Case{"hide a hidden item", true, true}, Case{"show a shown item", false, false}})
    {
        SCOPED_TRACE (c.what);
        // Synced, so that an item on the server is shown to queue nothing either.
        auto item = addItem ("kick.wav", syncedBit | (c.hiddenBefore ? hiddenBit : 0));

        if (c.hiddenBefore)
        {
            ASSERT_TRUE (item.setAttribute (DatabaseIds::hide, "1"));
        }

        ASSERT_TRUE (undoManager.perform (new UndoableSetHidden (item, c.hide, queue.get())));
        EXPECT_EQ (reload (item).isHidden(), c.hide);
        EXPECT_EQ (reload (item).getAttribute (DatabaseIds::hide), c.hide ? "1" : "");

        ASSERT_TRUE (undoManager.undo());
        EXPECT_EQ (reload (item).isHidden(), c.hiddenBefore);
        EXPECT_EQ (reload (item).getAttribute (DatabaseIds::hide), c.hiddenBefore ? "1" : "");

        ASSERT_TRUE (undoManager.redo());
        EXPECT_EQ (reload (item).isHidden(), c.hide);
        EXPECT_EQ (reload (item).getSyncFlag() & ~hiddenBit, syncedBit); // no other bit moved
    }

    // The memory queue writes every round; nothing was handed to it.
    svtest::pumpMessagesFor (200);
    EXPECT_EQ (queue->getDiskQueue().count (8), 0);
}

TEST_F (UndoableItemEditsTest, AttributeEditsOfAnItemOnTheServerQueueTheNewAndThenTheOldValue)
{
    struct Case
    {
        const char* what;
        const char* before; // "" for no attribute
        const char* after;  // "" removes it
    };

    const auto item = addItem ("loop.wav", syncedBit);
    int queued = 0;
    juce::String expectedChanges;

    for (auto c : {Case{"set a new attribute", "", "Funk"}, Case{"replace a value", "Funk", "Soul"},
                   Case{"remove with an empty value", "Soul", ""}})
    {
        SCOPED_TRACE (c.what);
        ASSERT_EQ (reload (item).getAttribute ("genre"), c.before);

        ASSERT_TRUE (undoManager.perform (new UndoableSetAttribute (item, "genre", c.after, queue.get())));
        EXPECT_EQ (reload (item).getAttribute ("genre"), c.after);
        EXPECT_EQ (reload (item).hasStoredAttribute ("genre"), juce::String (c.after).isNotEmpty());

        ASSERT_TRUE (undoManager.undo());
        EXPECT_EQ (reload (item).getAttribute ("genre"), c.before);

        ASSERT_TRUE (undoManager.redo());
        EXPECT_EQ (reload (item).getAttribute ("genre"), c.after);
        queued += 3;

        // perform, undo and redo each send their value, in that order.
        for (auto* value : {c.after, c.before, c.after})
            expectedChanges << "<n key=\"genre\" value=\"" << value << "\" itemUuid=\""
                            << item.getUuid().toDashedString() << "\"/>|";
    }

    juce::String changes;

    for (auto& action : storedActions (queued))
    {
        EXPECT_EQ (action.type, 8);
        changes << action.change.fromFirstOccurrenceOf ("<n ", true, false).trim() << "|";
    }

    EXPECT_EQ (changes, expectedChanges);
}

TEST_F (UndoableItemEditsTest, AttributeEditsOfALocalItemQueueNothing)
{
    const auto item = addItem ("mine.wav", 0);

    ASSERT_TRUE (undoManager.perform (new UndoableSetAttribute (item, "genre", "Funk", queue.get())));
    ASSERT_TRUE (undoManager.undo());
    EXPECT_FALSE (reload (item).hasStoredAttribute ("genre"));

    svtest::pumpMessagesFor (200);
    EXPECT_EQ (queue->getDiskQueue().count (8), 0);
}

TEST_F (UndoableItemEditsTest, AFailingWriteRefusesTheEditSoNothingIsRecordedOrQueued)
{
    const auto item = addItem ("kick.wav", syncedBit);
    refuseWrites();

    EXPECT_FALSE (undoManager.perform (new UndoableSetHidden (item, true, queue.get())));
    EXPECT_FALSE (undoManager.perform (new UndoableSetAttribute (item, "genre", "Funk", queue.get())));
    EXPECT_FALSE (undoManager.canUndo());

    // Neither the row nor the handle claims a change that did not happen.
    EXPECT_FALSE (reload (item).isHidden());
    EXPECT_FALSE (item.isHidden());
    EXPECT_FALSE (reload (item).hasStoredAttribute ("genre"));

    svtest::pumpMessagesFor (200);
    EXPECT_EQ (queue->getDiskQueue().count (8), 0);
}

TEST_F (UndoableItemEditsTest, AnUndoThatCannotWriteOrHasNoLibraryFailsAndKeepsTheEdit)
{
    const auto item = addItem ("kick.wav", 0);

    // A failed undo makes juce::UndoManager drop its history, so the edits are tried directly.
    UndoableSetHidden hide (item, true, queue.get());
    UndoableSetAttribute setGenre (item, "genre", "Funk", queue.get());
    ASSERT_TRUE (hide.perform());
    ASSERT_TRUE (setGenre.perform());

    undoThread->setDatabase (nullptr);
    EXPECT_FALSE (hide.undo());
    EXPECT_FALSE (setGenre.undo());
    EXPECT_TRUE (reload (item).isHidden());

    undoThread->setDatabase (&db);
    refuseWrites();
    EXPECT_FALSE (hide.undo());
    EXPECT_FALSE (setGenre.undo());
    EXPECT_TRUE (reload (item).isHidden());
    EXPECT_EQ (reload (item).getAttribute (DatabaseIds::hide), "1");
    EXPECT_EQ (reload (item).getAttribute ("genre"), "Funk");
}
} // namespace undoableedittest
