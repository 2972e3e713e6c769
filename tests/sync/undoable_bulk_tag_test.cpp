// One tag added to or taken off many items as one undoable edit on a temporary library: only the
// items whose assignment changed are remembered, undone and sent, and the synced ones among them
// go to the service as one bulk action, read back from server_queue.db.

#include <database/cloud_item.h>
#include <sync/server_disk_queue.h>
#include <sync/server_queue.h>
#include <sync/server_queue_action.h>
#include <sync/sv_undoable_bulk_tag.h>
#include <sync/sv_undoable_db_actions.h>
#include <sync/sv_undoable_tag_edits.h>

#include "undoable_edit_fixture.h"

#include <common/sv_killed_runs.h>

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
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

//==============================================================================
// Kills while tag edits are made: a child of this program adds a new tag to every item of a
// library again and again, until it is killed: to most items in one bulk edit, to one item in a
// single edit, and to the last ones in single edits that store together, as a paste does, whose
// undo then takes it off them again, storing together too. Every edit it saw done must be in the
// library and queued for the service when the library next opens.

/** A library with its undo thread and a sync queue that never sends, in a folder that outlives
    the process.
*/
struct LibraryWithQueue
{
    explicit LibraryWithQueue (const juce::File& folder)
        : db{folder.getChildFile ("local.db"), folder.getChildFile ("child_info_cache.db"), nullptr, false, nullptr,
             &notifier}
    {
        undoThread->setDatabase (&db);
        queue = svsynctest::makeLibraryQueue (api, db, folder);
    }

    ~LibraryWithQueue()
    {
        queue.reset();
        undoThread->setDatabase (nullptr);
    }

    CloudItemNotifier notifier;
    LocalSampleDatabase db;
    SvUndoManagerThread::Reference undoThread;
    svtest::RecordingStatus status;
    svsynctest::SwitchedOffApi api{status, nullptr};
    std::unique_ptr<ServerQueue> queue;
};

/** The items the edits are made to: their uuids, one a line, written before the first run. */
juce::File itemListOf (const juce::File& folder)
{
    return folder.getChildFile ("items.txt");
}

/** The last items of the list, which get each tag in single edits. */
constexpr size_t singlyTagged = 3;

juce::Uuid tagOf (int run, int edit)
{
    const auto text = "bulk tag " + juce::String (run) + " " + juce::String (edit);
    return juce::Uuid (juce::MD5 (text.toUTF8()).getChecksumDataArray());
}

TEST (UndoableBulkTagKilledChild, DISABLED_AddsTagsToAllItemsUntilKilled)
{
    const auto folder = svtest::killedRunFolder();

    if (folder == juce::File())
        GTEST_SKIP() << "run by UndoableBulkTagKilled.EveryEditSeenDoneIsInTheLibraryAndQueued";

    LibraryWithQueue library (folder);
    ASSERT_TRUE (library.db.isReady());
    std::vector<CloudItem> items;

    for (auto& line : juce::StringArray::fromLines (itemListOf (folder).loadFileAsString()))
        if (line.isNotEmpty())
            items.push_back (CloudItem::forUuid (library.db, juce::Uuid (line)));

    for (int edit = 0; edit < 10000; ++edit)
    {
        // Each new tag is made in the tag manager, then given to every item.
        const auto tag = tagOf (svtest::killedRunNumber(), edit);
        svsdk::SvTag record;
        record.uuid = tag;
        record.name = "Bulk " + juce::String (edit);
        UndoableCreateTag creation (record, library.queue.get(), nullptr);
        ASSERT_TRUE (creation.perform());
        svtest::markKilledRunStep ("created " + tag.toDashedString());

        const auto bulkItems = std::vector<CloudItem> (items.begin(), items.end() - singlyTagged);
        UndoableBulkSetOrRemoveTag bulk (library.queue.get(), bulkItems, tag, true);
        ASSERT_TRUE (bulk.perform());
        ASSERT_EQ (bulk.getChangedItems().size(), bulkItems.size());
        svtest::markKilledRunStep ("given " + tag.toDashedString());

        UndoableSetOrRemoveTag single (library.queue.get(), items[bulkItems.size()], tag, true);
        ASSERT_TRUE (single.perform());
        svtest::markKilledRunStep ("added " + tag.toDashedString());

        std::vector<std::unique_ptr<UndoableSetOrRemoveTag>> pasted;

        {
            const ServerQueue::ScopedStoreBatch paste;

            for (auto i = bulkItems.size() + 1; i < items.size(); ++i)
            {
                pasted.push_back (std::make_unique<UndoableSetOrRemoveTag> (library.queue.get(), items[i], tag, true));
                ASSERT_TRUE (pasted.back()->perform());
            }
        }

        svtest::markKilledRunStep ("pasted " + tag.toDashedString());

        {
            // As juce::UndoManager undoes one transaction: the last edit first.
            const ServerQueue::ScopedStoreBatch undo;

            for (auto step = pasted.rbegin(); step != pasted.rend(); ++step)
                ASSERT_TRUE ((*step)->undo());
        }

        svtest::markKilledRunStep ("unpasted " + tag.toDashedString());
    }
}

TEST (UndoableBulkTagKilled, EveryEditSeenDoneIsInTheLibraryAndQueued)
{
    svtest::TempFolder folder;
    constexpr int itemCount = 120;

    {
        LibraryWithQueue library (folder.get());
        ASSERT_TRUE (library.db.isReady());
        juce::StringArray uuids;

        for (int i = 0; i < itemCount; ++i)
        {
            const juce::Uuid uuid;
            auto* insert = library.db.getDb().prepare (
                "insert into CLOUDITEMS (name, bpm, parentuuid, itemuuid, isDirectory, syncFlag) "
                "values (?, 0, ?, ?, 0, ?)");
            StatementResetter resetter (insert);
            insert->bindText (1, "item" + juce::String (i) + ".wav");
            insert->bindUuid (2, SpecialUuids::rootItem);
            insert->bindUuid (3, uuid);
            insert->bindInt64 (4, (juce::int64)bulkSyncedBit);
            ASSERT_TRUE (insert->step());
            uuids.add (uuid.toDashedString());
        }

        ASSERT_TRUE (itemListOf (folder.get()).replaceWithText (uuids.joinIntoString ("\n")));
    }

    const auto uuids = juce::StringArray::fromLines (itemListOf (folder.get()).loadFileAsString());
    juce::Random random;
    juce::StringArray seenDone, lastOfRun;

    for (int run = 0; run < 22; ++run)
    {
        SCOPED_TRACE ("run " + juce::String (run));

        // Every other run is killed as soon as an edit is seen done, the others a little later;
        // the runs take turns at which of the five steps of the first tag they wait for, so each
        // step is seen done and has a kill fall right after it.
        const auto killed = svtest::runAndKill ("UndoableBulkTagKilledChild.*", folder.get(), run,
                                                1 + run % 5, 40000, random,
                                                run % 2 == 0 ? [] { return true; } : std::function<bool()>());
        ASSERT_TRUE (killed.killed) << killed.output;
        seenDone.addArray (killed.marks);

        if (!killed.marks.isEmpty())
            lastOfRun.add (killed.marks[killed.marks.size() - 1]);

        for (auto* name : {"local.db", "server_queue.db"})
            EXPECT_EQ (svtest::sqliteIntegrityCheck (folder / name), "ok") << name;

        // What the queue holds, read as another process sees the file the kill left: a row a line.
        juce::ChildProcess sqlite;
        ASSERT_TRUE (sqlite.start (juce::StringArray{"sqlite3", (folder / "server_queue.db").getFullPathName(),
                                                     "select replace (replace (change, char (13), ''), char (10), ' ') from priorityqueue"}));
        const auto queued = sqlite.readAllProcessOutput();
        sqlite.waitForProcessToFinish (20000);

        // The next start opens the library as the kill left it.
        LibraryWithQueue library (folder.get());
        ASSERT_TRUE (library.db.isReady());

        const auto countQueued = [&queued] (const juce::String& text, const juce::String& alsoNamed = {},
                                            const juce::String& andThis = {})
        {
            int count = 0;

            for (auto& line : juce::StringArray::fromLines (queued))
                count += line.contains (text) && line.contains (alsoNamed) && line.contains (andThis) ? 1 : 0;

            return count;
        };

        const auto isTagged = [&library] (const juce::String& item, const juce::Uuid& tag)
        {
            const auto tags = CloudItem::forUuid (library.db, juce::Uuid (item)).getTagUuids();
            return std::find (tags.begin(), tags.end(), tag) != tags.end();
        };

        for (auto& mark : seenDone)
        {
            const auto tagText = mark.fromFirstOccurrenceOf (" ", false, false);

            // The creation and the bulk edit are queued apart, the second naming the items too.
            if (mark.startsWith ("created "))
            {
                EXPECT_GE (countQueued (tagText), 1) << "the creation of " << tagText << " is not queued";
                continue;
            }

            const juce::Uuid tag (tagText);
            constexpr int firstSingle = itemCount - (int)singlyTagged;

            if (mark.startsWith ("given "))
            {
                EXPECT_EQ (countQueued (tagText, uuids[0]), 1) << "the edit giving " << tagText << " is not queued";
                int tagged = 0;

                for (int i = 0; i < firstSingle; ++i)
                    tagged += isTagged (uuids[i], tag) ? 1 : 0;

                EXPECT_EQ (tagged, firstSingle) << "the edit giving " << tagText << " is not in the library";
                continue;
            }

            // A single edit names its item; the bulk edit left these items out.
            const auto single = mark.startsWith ("added ");
            const auto undone = mark.startsWith ("unpasted ");
            const auto first = single ? firstSingle : firstSingle + 1;
            const auto end = single ? firstSingle + 1 : itemCount;

            // The paste's undo came after it, seen done or cut by the kill: its items may have the
            // tag no more.
            const auto mayBeUndone = mark.startsWith ("pasted ") &&
                                     (seenDone.contains ("unpasted " + tagText) || lastOfRun.contains (mark));
            const juce::String kind = undone ? "type=\"5\"" : "type=\"1\"";

            for (int i = first; i < end; ++i)
            {
                EXPECT_EQ (countQueued (tagText, uuids[i], kind), 1)
                    << "the " << mark << " of item " << i << " is not queued";

                if (!mayBeUndone)
                {
                    EXPECT_EQ (isTagged (uuids[i], tag), !undone)
                        << "the " << mark << " of item " << i << " is not in the library";
                }
            }
        }
    }

    EXPECT_GE (seenDone.size(), 22);

    // Every kind of step was seen done at least once before a kill.
    for (auto* step : {"created ", "given ", "added ", "pasted ", "unpasted "})
        EXPECT_TRUE (std::any_of (seenDone.begin(), seenDone.end(),
                                  [step] (const juce::String& mark) { return mark.startsWith (step); }))
            << step;
}
} // namespace undoablebulktagtest
