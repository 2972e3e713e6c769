// The user's tag edits as undoable edits: each changes the catalogue at once and stores the
// matching action in the sync queue (creation, update, deletion), and its undo does the reverse;
// the stored actions read back as the records they were made of.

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
#include <sync/sv_undoable_tag_edits.h>

#include <gtest/gtest.h>

namespace undoabletageditstest
{
/** A client that is switched off: the queue stores its actions and never sends them. */
class OfflineTagApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;
    bool isApiEnabled() override { return false; }
};

class UndoableTagEditsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (db.isReady());
        undoThread->setDatabase (&db);
        queue = svsynctest::makeLibraryQueue (api, db, queueFolder.get());
    }

    void TearDown() override
    {
        queue.reset();
        undoThread->setDatabase (nullptr);
    }

    /** The stored catalogue actions, in order, as "type: record". */
    juce::StringArray storedActions (int expected)
    {
        EXPECT_TRUE (svtest::pumpMessagesUntil (
            [&] { return queue->getDiskQueue().count (ServerQueuePriority::catalogue) >= expected; }));

        juce::StringArray actions;
        auto* select = queue->getDiskQueue().getDb().prepare (
            "select type, change from priorityqueue where priority = 2 order by id");
        StatementResetter resetter (select);

        while (select->step() && !select->done)
        {
            const auto record = svsdk::tagFromTree (juce::ValueTree::fromXml (select->getText (1)));
            actions.add (juce::String (select->getInt (0)) + ": " + record.name + " below "
                         + (record.parentId == parent ? "Instruments"
                            : record.parentId == otherParent ? "Drums" : record.parentId.toDashedString()) + " "
                         + juce::String::toHexString (record.colour.getARGB())
                         + (record.uuid == tag.uuid ? "" : " (another tag)"));
        }

        return actions;
    }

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
    const juce::Uuid otherParent{"85f12d84-b241-4f11-91fc-12c9f7935441"};
    const svsdk::SvTag tag = svtagtest::makeTag (juce::Uuid(), parent, "Kalimba", juce::Colour (0xffffb4a1));
};
} // namespace undoablecreatetagtest

using namespace undoabletageditstest;

TEST_F (UndoableTagEditsTest, PerformUndoAndRedoKeepCatalogueAndQueueInStep)
{
    catalogue.add (parent, SpecialUuids::tagTreeRoot, "Instruments");

    undoManager.beginNewTransaction();
    ASSERT_TRUE (undoManager.perform (new UndoableCreateTag (tag, queue.get(), catalogue.get())));
    EXPECT_TRUE (catalogue.get()->containsTag (tag.uuid));
    EXPECT_EQ (catalogue.get()->getTag (tag.uuid).name, "Kalimba");
    EXPECT_EQ (storedActions (1), juce::StringArray ({"2: Kalimba below Instruments ffffb4a1"}));

    ASSERT_TRUE (undoManager.undo());
    EXPECT_FALSE (catalogue.get()->containsTag (tag.uuid));
    EXPECT_EQ (storedActions (2), juce::StringArray ({"2: Kalimba below Instruments ffffb4a1",
                                                      "4: Kalimba below Instruments ffffb4a1"}));

    ASSERT_TRUE (undoManager.redo());
    EXPECT_TRUE (catalogue.get()->containsTag (tag.uuid));
    EXPECT_EQ (storedActions (3), juce::StringArray ({"2: Kalimba below Instruments ffffb4a1",
                                                      "4: Kalimba below Instruments ffffb4a1",
                                                      "2: Kalimba below Instruments ffffb4a1"}));
}

TEST_F (UndoableTagEditsTest, TheCatalogueTellsItsListenersLaterOnTheMessageThread)
{
    struct Counter : public svsdk::TagManager::Listener
    {
        void tagsChanged() override { ++calls; }
        int calls = 0;
    } counter;

    catalogue.get()->addListener (&counter);
    UndoableCreateTag edit (tag, nullptr, catalogue.get());
    EXPECT_TRUE (edit.perform());
    EXPECT_TRUE (catalogue.get()->containsTag (tag.uuid)) << "stored at once";
    EXPECT_EQ (counter.calls, 0);

    // At least once: the catalogue's own first download, refused in this fixture, may tell them
    // of its end in the same round.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return counter.calls >= 1; }));
    catalogue.get()->removeListener (&counter);
}

TEST_F (UndoableTagEditsTest, AnUpdateAndItsUndoStoreTheNewRecordAndThenTheOldOneWhole)
{
    catalogue.add (parent, SpecialUuids::tagTreeRoot, "Instruments");
    catalogue.add (otherParent, SpecialUuids::tagTreeRoot, "Drums");
    catalogue.get()->addTag (tag, false);

    auto moved = tag;
    moved.parentId = otherParent;
    moved.name = "Thumb Piano";
    moved.colour = juce::Colour (0xff50e3c2);

    undoManager.beginNewTransaction();
    ASSERT_TRUE (undoManager.perform (new UndoableUpdateTag (tag, moved, queue.get(), catalogue.get())));
    EXPECT_EQ (catalogue.get()->getTag (tag.uuid).parentId, otherParent);
    EXPECT_EQ (storedActions (1), juce::StringArray ({"3: Thumb Piano below Drums ff50e3c2"}));

    ASSERT_TRUE (undoManager.undo());
    const auto restored = catalogue.get()->getTag (tag.uuid);
    EXPECT_EQ (restored.parentId, parent) << "the old parent comes back with the rest";
    EXPECT_EQ (restored.name, "Kalimba");
    EXPECT_EQ (restored.colour, tag.colour);
    EXPECT_EQ (storedActions (2), juce::StringArray ({"3: Thumb Piano below Drums ff50e3c2",
                                                      "3: Kalimba below Instruments ffffb4a1"}));
}

TEST_F (UndoableTagEditsTest, ADeletionAndItsUndoRemoveAndRestoreTheTag)
{
    catalogue.add (parent, SpecialUuids::tagTreeRoot, "Instruments");
    catalogue.get()->addTag (tag, false);

    undoManager.beginNewTransaction();
    ASSERT_TRUE (undoManager.perform (new UndoableDeleteTag (tag, queue.get(), catalogue.get())));
    EXPECT_FALSE (catalogue.get()->containsTag (tag.uuid));
    EXPECT_EQ (storedActions (1), juce::StringArray ({"4: Kalimba below Instruments ffffb4a1"}));

    ASSERT_TRUE (undoManager.undo());
    EXPECT_TRUE (catalogue.get()->containsTag (tag.uuid));
    EXPECT_EQ (storedActions (2), juce::StringArray ({"4: Kalimba below Instruments ffffb4a1",
                                                      "2: Kalimba below Instruments ffffb4a1"}));
}

TEST_F (UndoableTagEditsTest, StoredTagActionsReadBackAsTheirRecords)
{
    auto full = tag;
    full.readOnly = true;
    full.hidden = true;
    full.sortOrder = 12;
    full.gridSortOrder = -4;
    auto transparent = tag;
    transparent.colour = juce::Colour (0x00102030);

    const juce::String uuidText = tag.uuid.toDashedString();
    const struct
    {
        const char* what;
        int type;
        juce::String change;
        svsdk::SvTag expected;
    } cases[] = {
        {"every stored field; hidden is never stored", 3, ServerQueueActionUpdateTag (full).serialise().toXmlString(),
         [&] { auto t = full; t.hidden = false; return t; }()},
        {"a colour without alpha is written with fewer digits", 2,
         ServerQueueActionCreateTag (transparent).serialise().toXmlString(), transparent},
        {"a row stored with a decimal colour", 4,
         "<SvTag uuid=\"" + uuidText + "\" parentId=\"" + parent.toDashedString()
             + "\" name=\"Kalimba\" readOnly=\"0\" colour=\"4294948001\" sortOrder=\"0\" gridSortOrder=\"0\" type=\"4\"/>",
         tag},
        {"a tree without a name", 2,
         "<SvTag uuid=\"" + uuidText + "\" parentId=\"" + parent.toDashedString()
             + "\" readOnly=\"0\" colour=\"ffffb4a1\" sortOrder=\"0\" gridSortOrder=\"0\" type=\"2\"/>",
         [&] { auto t = tag; t.name = "uninitialized"; return t; }()},
    };

    EXPECT_TRUE (ServerQueueActionCreateTag (transparent).serialise().toXmlString().contains ("colour=\"102030\""));

    for (const auto& c : cases)
    {
        auto action = queue->getDiskQueue().createAction (c.type, c.change, 1);
        auto* tagAction = dynamic_cast<ServerQueueTagCatalogueAction*> (action.get());
        ASSERT_NE (tagAction, nullptr) << c.what;
        EXPECT_EQ (tagAction->getType(), c.type) << c.what;
        EXPECT_TRUE (tagAction->tag == c.expected) << c.what << ": " << svsdk::tagToTree (tagAction->tag).toXmlString();
    }
}
