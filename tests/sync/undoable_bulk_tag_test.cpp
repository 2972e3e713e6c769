// One tag added to or taken off many items as one undoable edit on a temporary library: only the
// items whose assignment changed are remembered, undone and sent, and the synced ones among them
// go to the service as one bulk action, read back from server_queue.db.

#include <database/cloud_item.h>
#include <sync/server_disk_queue.h>
#include <sync/server_queue.h>
#include <sync/server_queue_action.h>
#include <sync/sv_undoable_bulk_tag.h>

#include "undoable_edit_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace undoablebulktagtest
{
constexpr juce::uint64 bulkSyncedBit = CloudItemFlags::mask (CloudItemFlags::SYNCED);

class UndoableBulkTagTest : public svsynctest::UndoableEditFixture
{
protected:
    std::vector<CloudItem> addItems (int count, juce::uint64 flags)
    {
        std::vector<CloudItem> items;

        for (int i = 0; i < count; ++i)
            items.push_back (addItem ("item" + juce::String (i) + ".wav", flags));

        return items;
    }

    int countTagged (const std::vector<CloudItem>& items)
    {
        int count = 0;

        for (const auto& item : items)
        {
            const auto tags = reload (item).getTagUuids();
            count += std::find (tags.begin(), tags.end(), tag) != tags.end() ? 1 : 0;
        }

        return count;
    }

    /** How many item uuids of the list a stored action's change names. */
    static int countNamed (const juce::String& change, const std::vector<CloudItem>& items)
    {
        int count = 0;

        for (const auto& item : items)
            count += change.contains (item.getUuid().toDashedString()) ? 1 : 0;

        return count;
    }

    const juce::Uuid tag;
};

//==============================================================================
TEST_F (UndoableBulkTagTest, UndoOfAPartlyAppliedBatchRemovesOnlyWhatItAdded)
{
    auto items = addItems (100, bulkSyncedBit);
    const std::vector<CloudItem> taggedBefore (items.begin(), items.begin() + 3);

    for (const auto& item : taggedBefore)
        ASSERT_TRUE (item.assignTag (tag));

    auto* edit = new UndoableBulkSetOrRemoveTag (queue.get(), items, tag, true);
    ASSERT_TRUE (undoManager.perform (edit));
    EXPECT_EQ (countTagged (items), 100);
    EXPECT_EQ (edit->getChangedItems().size(), 97u);

    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (countTagged (items), 3) << "the three that had the tag keep it";
    EXPECT_EQ (countTagged (taggedBefore), 3);

    ASSERT_TRUE (undoManager.redo());
    EXPECT_EQ (countTagged (items), 100);

    // One bulk action per step, each naming the 97 changed items and not the other three.
    const auto actions = storedActions (3);
    ASSERT_EQ (actions.size(), 3u);

    for (const auto& action : actions)
    {
        EXPECT_EQ (action.type, ServerQueueActionType::bulkSetOrRemoveTag);
        EXPECT_EQ (countNamed (action.change, items), 97);
        EXPECT_EQ (countNamed (action.change, taggedBefore), 0);
        EXPECT_TRUE (action.change.contains (tag.toDashedString()));
    }
}

TEST_F (UndoableBulkTagTest, OnlyChangedSyncedItemsReachTheService)
{
    struct Case
    {
        const char* what;
        int synced, local, alreadyDone;
        int expectedActions;
    };

    const Case cases[] = {
        {"local items only", 0, 5, 0, 0},
        {"synced items that already have it", 4, 0, 4, 0},
        {"a mix", 3, 2, 1, 1},
    };

    int stored = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        for (const bool set : {true, false})
        {
            auto synced = addItems (c.synced, bulkSyncedBit);
            const auto local = addItems (c.local, 0);
            auto all = synced;
            all.insert (all.end(), local.begin(), local.end());

            // "Already done": tagged before adding, untagged (never tagged) before removing.
            for (int i = 0; i < (int)all.size(); ++i)
                if ((i < c.alreadyDone) == set)
                {
                    ASSERT_TRUE (all[(size_t)i].assignTag (tag));
                }

            UndoableBulkSetOrRemoveTag edit (queue.get(), all, tag, set);
            ASSERT_TRUE (edit.perform());
            EXPECT_EQ (countTagged (all), set ? (int)all.size() : 0);
            EXPECT_EQ ((int)edit.getChangedItems().size(), (int)all.size() - c.alreadyDone);

            stored += c.expectedActions;
            const auto actions = storedActions (stored);
            ASSERT_EQ ((int)actions.size(), stored);

            if (c.expectedActions > 0)
            {
                EXPECT_EQ (countNamed (actions.back().change, synced), c.synced - c.alreadyDone);
            }
        }
    }
}

TEST_F (UndoableBulkTagTest, ItemsWithoutARowAreLeftOut)
{
    auto gone = addItem ("gone.wav", bulkSyncedBit);
    gone.deleteFromDatabase();
    const auto kept = addItem ("kept.wav", bulkSyncedBit);

    UndoableBulkSetOrRemoveTag edit (queue.get(), {CloudItem(), gone, kept}, tag, true);
    ASSERT_TRUE (edit.perform());
    ASSERT_EQ (edit.getChangedItems().size(), 1u);
    EXPECT_EQ (edit.getChangedItems().front(), kept);
}
} // namespace undoablebulktagtest
