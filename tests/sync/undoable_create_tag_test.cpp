// Creating a tag as an undoable edit: the catalogue holds the tag at once, and the sync queue
// stores a creation; undo removes it and stores a deletion of the same record; redo creates it
// again.

#include <api/fake_generic_api.h>
#include <common/sv_message_pump.h>
#include <common/sv_recording_status.h>
#include <common/sv_test_support.h>
#include <svsdk/tag_test_helpers.h>
#include <sync/library_queue_support.h>

#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_undo_manager_thread.h>
#include <database/z_sqlite.h>
#include <sync/server_disk_queue.h>
#include <sync/server_queue.h>
#include <sync/server_queue_actions.h>
#include <sync/sv_undoable_create_tag.h>

#include <gtest/gtest.h>

namespace undoablecreatetagtest
{
/** A client that is switched off: the queue stores its actions and never sends them. */
class OfflineTagApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;
    bool isApiEnabled() override { return false; }
};

// Each test gets a fresh library, queue and catalogue, plus one prepared tag that is in none of
// them until an edit puts it there.
class UndoableCreateTagTest : public ::testing::Test
{
protected:
    // A failed assertion here keeps the test body from running, though TearDown still runs, so
    // TearDown must cope with a queue that was not made yet.
    void SetUp() override
    {
        ASSERT_TRUE (db.isReady());
        undoThread->setDatabase (&db);
        queue = svsynctest::makeLibraryQueue (api, db, queueFolder.get());
    }

    void TearDown() override
    {
        // The queue works on db and api, so it goes first; the thread then lets go of the address
        // of db before that member is destroyed.
        queue.reset();
        undoThread->setDatabase (nullptr);
    }

    /** The stored catalogue actions, in order, as "type: record". */
    juce::StringArray storedActions (int expected)
    {
        // The queue stores its actions while messages are pumped, hence the wait. Comparing with
        // >= lets a surplus action through to the returned list, where the comparison in the test
        // shows it. EXPECT is used because ASSERT cannot return from a function with a result.
        EXPECT_TRUE (svtest::pumpMessagesUntil (
            [&] { return queue->getDiskQueue().count (ServerQueuePriority::catalogue) >= expected; }));

        juce::StringArray actions;
        auto* select = queue->getDiskQueue().getDb().prepare (
            "select type, change from priorityqueue where priority = 2 order by id");
        StatementResetter resetter (select);

        while (select->step() && !select->done)
        {
            // The record is rebuilt from its stored XML, so the test also covers that a change can
            // be read back.
            const auto record = ServerQueueTagRecord::fromValueTree (
                juce::ValueTree::fromXml (select->getText (1)));
            // A row of type 2 for the prepared tag becomes "2: Kalimba below Instruments
            // ffffb4a1". A wrong parent would show as its uuid and a wrong record as "(another
            // tag)", so either breaks the comparison.
            actions.add (juce::String (select->getInt (0)) + ": " + record.name + " below "
                         + (record.parentId == parent ? "Instruments" : record.parentId.toDashedString()) + " "
                         + juce::String::toHexString ((juce::int64) record.colour)
                         + (record.uuid == tag.uuid ? "" : " (another tag)"));
        }

        return actions;
    }

    // Order matters: db is built from folder and notifier, and queue refers to api and db, so
    // members must stay declared after what they use.
    svtest::TempFolder folder, queueFolder;
    CloudItemNotifier notifier;
    LocalSampleDatabase db{folder / "local.db", folder / "child_info_cache.db", nullptr, true, nullptr, &notifier};
    SvUndoManagerThread::Reference undoThread;
    svtest::RecordingStatus status;
    OfflineTagApi api{status, nullptr};
    std::unique_ptr<ServerQueue> queue;
    svtagtest::HandMadeCatalogue catalogue;
    juce::UndoManager undoManager;
    const juce::Uuid parent{"85f12d84-b241-4f11-91fc-12c9f7935440"};
    // juce::Uuid() makes a random id, so the tag is a new one in each run, while its parent has a
    // fixed id.
    const svsdk::SvTag tag = svtagtest::makeTag (juce::Uuid(), parent, "Kalimba", juce::Colour (0xffffb4a1));
};
} // namespace undoablecreatetagtest

using namespace undoablecreatetagtest;

TEST_F (UndoableCreateTagTest, PerformUndoAndRedoKeepCatalogueAndQueueInStep)
{
    // The parent goes straight into the catalogue, not through an edit, which is why the expected
    // queue starts with Kalimba.
    catalogue.add (parent, SpecialUuids::tagTreeRoot, "Instruments");

    undoManager.beginNewTransaction();
    // The undo manager takes ownership of the raw pointer.
    ASSERT_TRUE (undoManager.perform (new UndoableCreateTag (tag, queue.get(), catalogue.get())));
    EXPECT_TRUE (catalogue.get()->containsTag (tag.uuid));
    EXPECT_EQ (catalogue.get()->getTag (tag.uuid).name, "Kalimba");
    EXPECT_EQ (storedActions (1), juce::StringArray ({"2: Kalimba below Instruments ffffb4a1"}));

    ASSERT_TRUE (undoManager.undo());
    EXPECT_FALSE (catalogue.get()->containsTag (tag.uuid));
    // Nothing is sent, so stored rows stay and the list grows by one with each step: the deletion
    // follows the creation instead of cancelling it.
    EXPECT_EQ (storedActions (2), juce::StringArray ({"2: Kalimba below Instruments ffffb4a1",
                                                      "4: Kalimba below Instruments ffffb4a1"}));

    ASSERT_TRUE (undoManager.redo());
    EXPECT_TRUE (catalogue.get()->containsTag (tag.uuid));
    EXPECT_EQ (storedActions (3), juce::StringArray ({"2: Kalimba below Instruments ffffb4a1",
                                                      "4: Kalimba below Instruments ffffb4a1",
                                                      "2: Kalimba below Instruments ffffb4a1"}));
}

TEST_F (UndoableCreateTagTest, TheCatalogueTellsItsListenersLaterOnTheMessageThread)
{
    struct Counter : public svsdk::TagManager::Listener
    {
        void tagsChanged() override { ++calls; }
        int calls = 0;
    } counter;

    catalogue.get()->addListener (&counter);
    // Without a queue the edit changes the catalogue alone.
    UndoableCreateTag edit (tag, nullptr, catalogue.get());
    EXPECT_TRUE (edit.perform());
    EXPECT_TRUE (catalogue.get()->containsTag (tag.uuid)) << "stored at once";
    // No message has been pumped since perform, so a call counted here would mean the listener was
    // told synchronously.
    EXPECT_EQ (counter.calls, 0);
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return counter.calls == 1; }));
    // The counter lives on the stack and ends before the fixture's catalogue, so it must be taken
    // off the list first.
    catalogue.get()->removeListener (&counter);
}
