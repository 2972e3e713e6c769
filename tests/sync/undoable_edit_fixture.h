#pragma once

// A temporary library with the undo thread and a sync queue that stores its actions without
// sending them: what the undoable item edits are performed, undone and redone against.

#include <api/fake_generic_api.h>
#include <common/sv_recording_status.h>
#include <common/sv_test_support.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <sync/server_disk_queue.h>
#include <sync/server_queue.h>

#include "library_queue_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace svsynctest
{
/** A client that is switched off: the queue stores its actions and never sends them. */
class SwitchedOffApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;
    bool isApiEnabled() override { return false; }
};

/** One stored row of the sync queue. */
struct StoredAction
{
    int type;
    juce::String change;
};

class UndoableEditFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (db.isReady());
        undoThread->setDatabase (&db);
        queue = makeLibraryQueue (api, db, folder.get());
    }

    void TearDown() override
    {
        queue.reset();
        undoThread->setDatabase (nullptr);
    }

    /** A file item directly below the library root, with these flags. */
    CloudItem addItem (const juce::String& name, juce::uint64 flags)
    {
        const juce::Uuid uuid;
        auto* insert = db.getDb().prepare (
            "insert into CLOUDITEMS (name, bpm, parentuuid, itemuuid, isDirectory, syncFlag) "
            "values (?, 0, ?, ?, 0, ?)");
        StatementResetter resetter (insert);
        insert->bindText (1, name);
        insert->bindUuid (2, SpecialUuids::rootItem);
        insert->bindUuid (3, uuid);
        insert->bindInt64 (4, (juce::int64)flags);
        EXPECT_TRUE (insert->step());
        return CloudItem::forUuid (db, uuid);
    }

    /** What a fresh load of the row holds, not the handle the edit changed. */
    CloudItem reload (const CloudItem& item) { return CloudItem::forUuid (db, item.getUuid()); }

    /** Waits until the queue has stored that many actions, then reads them back in order. */
    std::vector<StoredAction> storedActions (int expected)
    {
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return queue->getDiskQueue().count (8) >= expected; }));

        std::vector<StoredAction> actions;
        auto* select =
            queue->getDiskQueue().getDb().prepare ("select type, change from priorityqueue order by id");
        StatementResetter resetter (select);

        while (select->step() && !select->done)
            actions.push_back ({select->getInt (0), select->getText (1)});

        return actions;
    }

    svtest::TempFolder folder;
    CloudItemNotifier notifier;
    LocalSampleDatabase db{
        folder / "local.db", folder / "child_info_cache.db", nullptr, false, nullptr, &notifier};
    SvUndoManagerThread::Reference undoThread;
    svtest::RecordingStatus status;
    SwitchedOffApi api{status, nullptr};
    std::unique_ptr<ServerQueue> queue;
    juce::UndoManager undoManager;
};
} // namespace svsynctest
