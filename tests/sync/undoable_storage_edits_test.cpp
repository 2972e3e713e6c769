// Making folders in the cloud storage, moving and renaming items through a real juce::UndoManager
// on a temporary main library with its folders on disk: disk, rows and the server actions read
// back from server_queue.db after perform, undo and redo, and every refusal leaving all three
// untouched.

#include <api/fake_generic_api.h>
#include <common/sv_recording_status.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <database/library_test_rows.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <sync/server_disk_queue.h>
#include <sync/server_queue.h>
#include <sync/sv_undoable_db_actions.h>
#include <zel/zel_settings_keys.h>

#include "library_queue_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>
#include <vector>

namespace undoablestoragetest
{
/** A client that is switched off: the queue stores its actions and never sends them. */
class OfflineApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;
    bool isApiEnabled() override { return false; }
};

// The flag constants are bit positions, so they are shifted into a mask before being stored. The
// hat.wav row gets this mask, without the SYNCED bit that makes edits reach the queue.
constexpr juce::uint64 localOnly = (juce::uint64)1 << CloudItemFlags::CLOUD_STORAGE;
constexpr juce::uint64 onServer = localOnly | ((juce::uint64)1 << CloudItemFlags::SYNCED);

/**
    A cloud-storage folder "Storage" on the service, holding "Drums" (with kick.wav and, when asked,
    a local-only hat.wav) and an empty "Loops", each with its directory and file on disk.
*/
class UndoableStorageEditsTest : public ::testing::Test
{
protected:
    // Rows come first, then the directories and files at the paths those rows give, and the queue
    // last, so that building the library queues nothing.
    void SetUp() override
    {
        ASSERT_TRUE (db.isReady());
        undoThread->setDatabase (&db);

        // Parents are listed before their children. These four items count as known to the
        // service, so edits of them are expected to queue actions.
        for (auto [uuid, parent, name, isFolder] :
             {std::tuple{storage, SpecialUuids::rootItem, "Storage", true},
              std::tuple{drums, storage, "Drums", true}, std::tuple{loops, storage, "Loops", true},
              std::tuple{kick, drums, "kick.wav", false}})
            ASSERT_TRUE (svtest::insertLibraryRow (db.getDb(), uuid, parent, name, isFolder, onServer));

        ASSERT_TRUE (svtest::insertLibraryRow (db.getDb(), hat, drums, "hat.wav", false, localOnly));

        // The library location reaches the folder path cache on the message thread.
        ASSERT_TRUE (
            svtest::pumpMessagesUntil ([this] { return fileOf (loops).isAChildOf (libraryFolder.get()); }));
        // createDirectory also makes missing parents, so "Storage" itself appears on disk with
        // this call.
        ASSERT_TRUE (fileOf (loops).createDirectory());
        ASSERT_TRUE (fileOf (drums).createDirectory());
        // The text names the file, so a test can tell a file that was moved from another one lying
        // at the same path.
        ASSERT_TRUE (fileOf (kick).replaceWithText ("kick"));
        ASSERT_TRUE (fileOf (hat).replaceWithText ("hat"));

        // The queue keeps its files in a folder of its own, apart from the library on disk.
        queue = svsynctest::makeLibraryQueue (api, db, queueFolder.get());
        db.setServerQueue (queue.get());
    }

    void TearDown() override
    {
        // The database must let go of the queue before the queue is destroyed, and the queue goes
        // before the undo thread loses its library.
        db.setServerQueue (nullptr);
        queue.reset();
        undoThread->setDatabase (nullptr);
    }

    // Loads the item anew from its uuid, so checks see what the database holds now and not a
    // handle from before an edit.
    CloudItem item (const juce::Uuid& uuid) { return CloudItem::forUuid (db, uuid); }
    // The path follows from the item's present row, so after a move or rename this gives the new
    // place.
    juce::File fileOf (const juce::Uuid& uuid) { return item (uuid).getFile(); }
    juce::File storageFolder() { return fileOf (storage); }

    /** The uuids of the rows below a folder, by name. */
    std::map<juce::String, juce::Uuid> childrenOf (const juce::Uuid& folder)
    {
        // Keyed by name, so tests can find a folder whose uuid they do not know, such as one an
        // edit has just made.
        std::map<juce::String, juce::Uuid> children;

        for (auto& child : item (folder).getChildren (CloudItem::allChildren))
            children[child.getName()] = child.getUuid();

        return children;
    }

    /** Every file and folder below "Storage" on disk, as sorted relative paths. */
    juce::StringArray diskTree()
    {
        juce::StringArray paths;

        for (const auto& entry :
             juce::RangedDirectoryIterator (storageFolder(), true, "*", juce::File::findFilesAndDirectories))
            paths.add (entry.getFile().getRelativePathFrom (storageFolder()));

        // The iterator promises no order, so the paths are sorted, with case taken into account,
        // to compare equal to the lists written in the tests.
        paths.sort (false);
        return paths;
    }

    /** The stored actions, in queue order, as "type change" with every uuid that has a name in
        the table written as that name, so that the trees can be compared whole; the attributes
        of a created item are left out as "...".
    */
    juce::StringArray storedActions (int expected, const std::map<juce::Uuid, juce::String>& names)
    {
        // Waits for at least the expected number; a surplus action is then still read and makes
        // the comparison fail.
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return queue->getDiskQueue().count (8) >= expected; }));

        juce::StringArray actions;
        auto* select =
            queue->getDiskQueue().getDb().prepare ("select type, change from priorityqueue order by id");
        StatementResetter resetter (select);

        while (select->step() && !select->done)
        {
            // Cuts off the XML header and joins the lines: "<n>", "<tags/>" and "</n>" become "<n>
            // <tags/> </n>" and then "<n><tags/></n>", so line breaks and indentation do not
            // matter.
            auto lines =
                juce::StringArray::fromLines (select->getText (1).fromFirstOccurrenceOf ("<n", true, false));
            lines.trim();
            auto change = lines.joinIntoString (" ").replace ("> <", "><").trim();

            // A new item's attributes hold its date and size on disk, which change from run to run.
            if (change.contains ("<attr>"))
                change = change.upToFirstOccurrenceOf ("<attr>", true, false) + "..." +
                         change.fromFirstOccurrenceOf ("</attr>", true, false);

            // Uuids are random in each run; an id missing from the table stays as it is and shows
            // up in the comparison.
            for (auto& [uuid, name] : names)
                change = change.replace (uuid.toDashedString(), name);

            actions.add (juce::String (select->getInt (0)) + " " +
                         change.replace (libraryFolder.get().getFullPathName(), "LIBRARY"));
        }

        return actions;
    }

    // The absence of an action cannot be waited for as a condition, so this gives the queue time
    // to write and then looks.
    void expectNothingQueued()
    {
        svtest::pumpMessagesFor (200); // the memory queue writes every round
        EXPECT_EQ (queue->getDiskQueue().count (8), 0);
    }

    // The library location must be set before db is built, and libraryFolder must exist before its
    // path is read, so these members keep this order.
    svtest::TempFolder libraryFolder, queueFolder;
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, libraryFolder.get().getFullPathName()};
    CloudItemNotifier notifier;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    SvUndoManagerThread::Reference undoThread;
    svtest::RecordingStatus status;
    OfflineApi api{status, nullptr};
    std::unique_ptr<ServerQueue> queue;
    juce::UndoManager undoManager;
    // Default construction gives each a random uuid, so the five differ from one another and from
    // run to run.
    const juce::Uuid storage, drums, loops, kick, hat;
};

//==============================================================================
TEST_F (UndoableStorageEditsTest, EditsUndoneAndRedoneKeepDiskRowsAndServiceInStep)
{
    // Each edit opens its own transaction, so one undo() takes back exactly one edit; without that
    // the five below would be undone together.
    const auto edit = [this] (juce::UndoableAction* action)
    {
        undoManager.beginNewTransaction();
        return undoManager.perform (action);
    };

    // The database is passed in along with the parent, since this edit adds a row and not just
    // changes one.
    ASSERT_TRUE (edit (new UndoableCreateCloudStorageFolder (item (storage), "Fills", queue.get(), &db)));
    const auto fills = childrenOf (storage)["Fills"];
    ASSERT_FALSE (fills.isNull());
    EXPECT_TRUE (item (fills).isDirectory());
    // Given a queue, the edit marks the folder as synced at once, though its creation is merely
    // stored and not sent.
    EXPECT_TRUE (item (fills).isSynced());

    // Handles are loaded anew for each edit, because kick's parent and name change along the way.
    ASSERT_TRUE (edit (new UndoableMoveCloudItem (item (kick), item (loops), queue.get())));
    ASSERT_TRUE (edit (new UndoableRenameCloudItem (item (kick), "snare.wav", queue.get())));
    ASSERT_TRUE (edit (new UndoableSetHidden (item (kick), true, queue.get())));
    ASSERT_TRUE (edit (new UndoableSetAttribute (item (kick), "genre", "Funk", queue.get())));

    const juce::StringArray edited{"Drums", "Drums/hat.wav", "Fills", "Loops", "Loops/snare.wav"};
    // The move and the rename show on disk as one result: Drums/kick.wav has become
    // Loops/snare.wav.
    EXPECT_EQ (diskTree(), edited);
    EXPECT_EQ (item (kick).getParentUuid(), loops);
    EXPECT_EQ (item (kick).getName(), "snare.wav");
    // The content proves that the original file was moved and not replaced by a new one.
    EXPECT_EQ (fileOf (kick).loadFileAsString(), "kick");

    // Five edits, so five undos, running from the attribute back to the folder.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (undoManager.undo()) << i;

    // The folder's row is gone and its removal queued; its directory stays for what the user
    // may have put there.
    EXPECT_EQ (diskTree(), (juce::StringArray{"Drums", "Drums/hat.wav", "Drums/kick.wav", "Fills", "Loops"}));
    EXPECT_FALSE (item (fills).isValid());
    EXPECT_EQ (childrenOf (storage).count ("Fills"), 0u);
    EXPECT_EQ (item (kick).getParentUuid(), drums);
    EXPECT_EQ (item (kick).getName(), "kick.wav");
    EXPECT_FALSE (item (kick).isHidden());
    EXPECT_FALSE (item (kick).hasStoredAttribute ("genre"));

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (undoManager.redo()) << i;

    // The existing directory is taken as it is, by a new folder item.
    const auto fillsAgain = childrenOf (storage)["Fills"];
    EXPECT_FALSE (fillsAgain.isNull());
    EXPECT_NE (fillsAgain, fills);
    // Disk and rows are back where the five edits first left them, although the folder behind
    // "Fills" is another item.
    EXPECT_EQ (diskTree(), edited);
    EXPECT_EQ (item (kick).getParentUuid(), loops);
    EXPECT_EQ (item (kick).getName(), "snare.wav");
    EXPECT_TRUE (item (kick).isHidden());
    EXPECT_EQ (item (kick).getAttribute ("genre"), "Funk");

    // Builds the stored creation in the shape storedActions gives it, with the attributes cut to
    // "..." and uuids as names.
    const auto createFills = [] (const char* uuid)
    {
        return juce::String ("6 <n type=\"6\" directory=\"1\" fileName=\"Fills\" localFile=\"\" uuid=\"") +
               uuid + "\" parentUuid=\"Storage\" sha256=\"\"><attr>...</attr><tags/></n>";
    };
    // Moves and renames share this action: it carries both name and parent, so a move differs from
    // the row before it in parentUuid and a rename in fileName.
    const auto update = [] (const char* parent, const char* name)
    {
        return juce::String ("7 <n type=\"7\" fileName=\"") + name + "\" uuid=\"kick\" parentUuid=\"" +
               parent + "\"/>";
    };
    const auto genre = [] (const char* value)
    { return juce::String ("8 <n key=\"genre\" value=\"") + value + "\" itemUuid=\"kick\"/>"; };

    // Five edits give four actions per pass, as hiding adds none, so perform, undo and redo make
    // twelve. On undo the rename is sent first, while the item is still in Loops, and then the
    // move back to Drums.
    const juce::StringArray expected{
        // perform
        createFills ("Fills"), update ("Loops", "kick.wav"), update ("Loops", "snare.wav"), genre ("Funk"),
        // undo, the last edit first; hiding never reaches the service
        genre (""), update ("Loops", "kick.wav"), update ("Drums", "kick.wav"), "9 <n uuid=\"Fills\"/>",
        // redo
        createFills ("FillsAgain"), update ("Loops", "kick.wav"), update ("Loops", "snare.wav"),
        genre ("Funk")};

    // Both folder uuids are in the table under different names, so a redo that reused the old uuid
    // in its creation would show as a mismatch. Joining the lines makes a failure print the whole
    // sequence.
    EXPECT_EQ (storedActions (expected.size(), {{storage, "Storage"},
                                                {drums, "Drums"},
                                                {loops, "Loops"},
                                                {kick, "kick"},
                                                {fills, "Fills"},
                                                {fillsAgain, "FillsAgain"}})
                   .joinIntoString ("\n"),
               expected.joinIntoString ("\n"));
}

TEST_F (UndoableStorageEditsTest, EditsOfFoldersMadeAgainByARedoReachTheNewFolders)
{
    // Every edit after the first holds a folder that the undo of its creation deletes and the
    // redo makes anew, with another uuid.
    const auto edit = [this] (juce::UndoableAction* action)
    {
        undoManager.beginNewTransaction();
        return undoManager.perform (action);
    };
    // Looks a folder up by its parent and name, because its uuid does not survive an undo and redo
    // of its creation.
    const auto folderIn = [this] (const juce::Uuid& parent, const char* name)
    { return item (childrenOf (parent)[name]); };

    ASSERT_TRUE (edit (new UndoableCreateCloudStorageFolder (item (storage), "Fills", queue.get(), &db)));
    ASSERT_TRUE (
        edit (new UndoableCreateCloudStorageFolder (folderIn (storage, "Fills"), "Inner", queue.get(), &db)));
    // These two handles are loaded once and go into the later edits unchanged, so after a redo
    // those edits hold uuids of folders that no longer exist.
    const auto fills = folderIn (storage, "Fills");
    const auto inner = folderIn (fills.getUuid(), "Inner");
    // From here kick.wav travels with its folders: Fills/Inner/kick.wav, then
    // Loops/Fills/Inner/kick.wav, and after the rename Loops/Fills/Hits/kick.wav.
    ASSERT_TRUE (edit (new UndoableMoveCloudItem (item (kick), inner, queue.get())));
    ASSERT_TRUE (edit (new UndoableMoveCloudItem (fills, item (loops), queue.get())));
    ASSERT_TRUE (edit (new UndoableRenameCloudItem (inner, "Hits", queue.get())));
    ASSERT_TRUE (edit (new UndoableSetAttribute (fills, "genre", "Funk", queue.get())));
    ASSERT_TRUE (edit (new UndoableSetHidden (inner, true, queue.get())));

    const juce::StringArray edited{"Drums",       "Drums/hat.wav",    "Loops",
                                   "Loops/Fills", "Loops/Fills/Hits", "Loops/Fills/Hits/kick.wav"};
    // Fills and Fills/Inner are back in place as empty directories, since undoing a creation
    // removes the row but leaves the directory.
    const juce::StringArray undone{"Drums", "Drums/hat.wav", "Drums/kick.wav",
                                   "Fills", "Fills/Inner",   "Loops"};

    // Walks down from loops by name, so the same checks hold for the first folders and for those a
    // redo made.
    const auto expectEdited = [&]
    {
        EXPECT_EQ (diskTree(), edited);
        const auto fillsNow = folderIn (loops, "Fills");
        const auto hitsNow = folderIn (fillsNow.getUuid(), "Hits");
        EXPECT_EQ (item (kick).getParentUuid(), hitsNow.getUuid());
        EXPECT_EQ (fillsNow.getAttribute ("genre"), "Funk");
        EXPECT_TRUE (hitsNow.isHidden());
        EXPECT_EQ (fileOf (kick).loadFileAsString(), "kick");
    };

    expectEdited();

    // The second round undoes edits that were redone on replaced folders, so both undo and redo
    // have to follow a folder through more than one change of uuid.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);

        for (int i = 0; i < 7; ++i)
            ASSERT_TRUE (undoManager.undo()) << i;

        EXPECT_EQ (diskTree(), undone);
        // Drums and Loops; the directories of Fills on disk no longer have a row.
        EXPECT_EQ (childrenOf (storage).size(), 2u);
        EXPECT_EQ (item (kick).getParentUuid(), drums);

        for (int i = 0; i < 7; ++i)
            ASSERT_TRUE (undoManager.redo()) << i;

        expectEdited();
        // Confirms that the folder really was made anew, without which the round would not test
        // the change of uuid.
        EXPECT_NE (folderIn (loops, "Fills").getUuid(), fills.getUuid());
    }

    // A failed step would have made the manager drop its history.
    EXPECT_TRUE (undoManager.canUndo());
}

TEST_F (UndoableStorageEditsTest, RefusedEditsChangeNothingAndQueueNothing)
{
    // Something of the user's lies in the storage folder where a folder would be made, and in
    // Loops where kick.wav would be moved.
    ASSERT_TRUE (storageFolder().getChildFile ("notes").replaceWithText ("mine"));
    ASSERT_TRUE (fileOf (loops).getChildFile ("kick.wav").replaceWithText ("mine"));
    // A directory without a row, for the rename that is blocked by the disk alone.
    ASSERT_TRUE (storageFolder().getChildFile ("Empty").createDirectory());
    // A second top folder, the target for moving "Storage" away from the root. It has a row but no
    // directory is made for it.
    const juce::Uuid other;
    ASSERT_TRUE (
        svtest::insertLibraryRow (db.getDb(), other, SpecialUuids::rootItem, "Other", true, onServer));
    // Taken after the obstacles are in place, so it includes notes, Empty and Loops/kick.wav.
    const auto before = diskTree();

    // The database is a parameter so that one case can leave it out.
    const auto create = [this] (const juce::Uuid& parent, const char* name, LocalSampleDatabase* database) {
        return std::make_unique<UndoableCreateCloudStorageFolder> (item (parent), name, queue.get(),
                                                                   database);
    };
    const auto rename = [this] (const juce::Uuid& what, const char* name)
    { return std::make_unique<UndoableRenameCloudItem> (item (what), name, queue.get()); };
    const auto move = [this] (const juce::Uuid& what, const juce::Uuid& into)
    { return std::make_unique<UndoableMoveCloudItem> (item (what), item (into), queue.get()); };

    // Cases hold functions rather than finished edits, so an edit is built from the rows as they
    // are when its turn comes. An id from juce::Uuid() is random and has no row, which is how the
    // cases name an item gone from the library.
    const struct
    {
        const char* what;
        std::function<std::unique_ptr<SvUndoableAction>()> make;
    } cases[] = {
        {"folder without a name", [&] { return create (storage, "", &db); }},
        {"folder named .", [&] { return create (storage, ".", &db); }},
        {"folder named ..", [&] { return create (drums, "..", &db); }},
        {"folder name with a slash", [&] { return create (storage, "a/b", &db); }},
        {"folder name climbing out", [&] { return create (storage, "../../Escaped", &db); }},
        {"folder where a file lies", [&] { return create (storage, "notes", &db); }},
        {"folder beside an item of that name", [&] { return create (storage, "Drums", &db); }},
        {"folder in a file", [&] { return create (kick, "Inside", &db); }},
        {"folder in the root, which has no place on disk",
         [&] { return create (SpecialUuids::rootItem, "Top", &db); }},
        {"folder without database", [&] { return create (storage, "Fills", nullptr); }},
        {"folder in a parent gone from the library", [&] { return create (juce::Uuid(), "Fills", &db); }},
        {"move onto another file", [&] { return move (kick, loops); }},
        {"move a folder into itself", [&] { return move (drums, drums); }},
        {"move a folder into its own child", [&] { return move (storage, drums); }},
        {"move into a folder gone from the library", [&] { return move (kick, juce::Uuid()); }},
        {"move into the root, which has no place on disk",
         [&] { return move (drums, SpecialUuids::rootItem); }},
        {"move a top folder, which the undo could not put back", [&] { return move (storage, other); }},
        {"rename to an empty name", [&] { return rename (kick, ""); }},
        {"rename to ..", [&] { return rename (drums, ".."); }},
        {"rename with a slash", [&] { return rename (kick, "../kick.wav"); }},
        {"rename onto a sibling", [&] { return rename (drums, "Loops"); }},
        {"rename onto a sibling on disk only", [&] { return rename (drums, "Empty"); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // release() hands the edit to the undo manager, which deletes it when perform refuses, so
        // the test must not keep it.
        EXPECT_FALSE (undoManager.perform (c.make().release()));
        // No edit in this test succeeds, so the history has to stay empty from the first case to
        // the last.
        EXPECT_FALSE (undoManager.canUndo());
        EXPECT_EQ (diskTree(), before);
        // Drums and Loops are the two rows; notes and Empty exist on disk without one.
        EXPECT_EQ (childrenOf (storage).size(), 2u);
        // Storage and Other.
        EXPECT_EQ (childrenOf (SpecialUuids::rootItem).size(), 2u);
        EXPECT_EQ (item (kick).getParentUuid(), drums);
        EXPECT_EQ (item (kick).getName(), "kick.wav");
        EXPECT_EQ (item (drums).getName(), "Drums");
        EXPECT_EQ (item (storage).getParentUuid(), SpecialUuids::rootItem);
    }

    // diskTree looks below "Storage" alone, so a folder made by "../../Escaped", two levels up and
    // beside the library folder, needs its own check.
    EXPECT_FALSE (libraryFolder.get().getParentDirectory().getChildFile ("Escaped").exists());
    expectNothingQueued();
}

// Two ways to stay off the service are covered: a folder made without a queue, and hat.wav, which
// is not synced although its edits are given one.
TEST_F (UndoableStorageEditsTest, ItemsNotOnTheServiceAreMovedRenamedAndUndoneWithoutServerActions)
{
    // A folder made without a queue stays on this machine; its undo still takes the row away.
    ASSERT_TRUE (
        undoManager.perform (new UndoableCreateCloudStorageFolder (item (storage), "Fills", nullptr, &db)));
    const auto fills = childrenOf (storage)["Fills"];
    ASSERT_FALSE (fills.isNull());
    EXPECT_FALSE (item (fills).isSynced());

    // The creation is already in the first transaction; a new one keeps the move separate, so the
    // three undos below match three edits.
    undoManager.beginNewTransaction();
    ASSERT_TRUE (undoManager.perform (new UndoableMoveCloudItem (item (hat), item (fills), queue.get())));
    undoManager.beginNewTransaction();
    ASSERT_TRUE (undoManager.perform (new UndoableRenameCloudItem (item (hat), "ride.wav", queue.get())));
    // Finding the text "hat" under the new name shows that both edits acted on the same file.
    EXPECT_EQ (fileOf (fills).getChildFile ("ride.wav").loadFileAsString(), "hat");

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (undoManager.undo()) << i;

    // The row goes while the directory stays, just as for a folder known to the service.
    EXPECT_FALSE (item (fills).isValid());
    EXPECT_TRUE (storageFolder().getChildFile ("Fills").isDirectory());
    EXPECT_EQ (item (hat).getParentUuid(), drums);
    EXPECT_EQ (fileOf (hat).loadFileAsString(), "hat");
    expectNothingQueued();
}

// The edits live on the stack and are called directly, so the test decides their order and can
// undo the creation while the later move still stands.
TEST_F (UndoableStorageEditsTest, AFolderUndoThatWouldOrphanItemsAddedSinceIsRefusedBeforeAnythingChanges)
{
    UndoableCreateCloudStorageFolder createFills (item (storage), "Fills", queue.get(), &db);
    ASSERT_TRUE (createFills.perform());
    const auto fills = childrenOf (storage)["Fills"];

    // A failed undo makes juce::UndoManager drop its history, so the edits are undone directly.
    UndoableMoveCloudItem moveIn (item (kick), item (fills), queue.get());
    ASSERT_TRUE (moveIn.perform());

    // kick.wav now has this folder as its parent, so deleting the row would leave it without one;
    // the undo has to refuse.
    EXPECT_FALSE (createFills.undo());
    EXPECT_TRUE (item (fills).isValid());
    // Still synced, so the refusal came before the folder was marked as gone from the service.
    EXPECT_TRUE (item (fills).isSynced());
    EXPECT_EQ (item (kick).getParentUuid(), fills);
    EXPECT_TRUE (fileOf (kick).existsAsFile());

    // Once the item has left, the folder goes, and only now is its removal queued.
    ASSERT_TRUE (moveIn.undo());
    ASSERT_TRUE (createFills.undo());
    EXPECT_FALSE (item (fills).isValid());

    // Creation, the move in and its undo; the refused undo queued nothing.
    const auto actions = storedActions (4, {{fills, "Fills"}});
    // Stops here on a wrong count, because the lines below index into the list.
    ASSERT_EQ (actions.size(), 4);
    EXPECT_TRUE (actions[0].startsWith ("6 "));
    EXPECT_TRUE (actions[1].startsWith ("7 "));
    EXPECT_TRUE (actions[2].startsWith ("7 "));
    EXPECT_EQ (actions[3], "9 <n uuid=\"Fills\"/>");
}

// Two edits are performed once and their undos tried under conditions that must refuse them; when
// the conditions are lifted the same undos must still work.
TEST_F (UndoableStorageEditsTest, UndosWithoutLibraryOrBlockedByTheDiskFailAndKeepTheEdit)
{
    // Leaves Loops/kick.wav and Percussion/hat.wav on disk; Drums is then free as a name, which
    // the second case makes use of.
    UndoableMoveCloudItem moveKick (item (kick), item (loops), queue.get());
    UndoableRenameCloudItem renameDrums (item (drums), "Percussion", queue.get());
    ASSERT_TRUE (moveKick.perform());
    ASSERT_TRUE (renameDrums.perform());
    const auto edited = diskTree();

    // The cases build on each other and must run in this order: the second gives the thread its
    // library back, so that the disk alone blocks the undo.
    const struct
    {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"no library for the undo thread", [this] { undoThread->setDatabase (nullptr); }},
        {"something new where the undo would put the items back",
         [this]
         {
             undoThread->setDatabase (&db);
             // Takes the name the folder rename has to return to.
             ASSERT_TRUE (storageFolder().getChildFile ("Drums").createDirectory());
             // The item drums is now the directory Percussion, so this puts a file at
             // Percussion/kick.wav, where undoing the move would put kick.wav.
             ASSERT_TRUE (fileOf (drums).getChildFile ("kick.wav").replaceWithText ("new"));
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.arrange();
        // Taken after arrange, which itself changes the disk, so the comparison shows what the
        // refused undos did.
        const auto tree = diskTree();
        EXPECT_FALSE (moveKick.undo());
        EXPECT_FALSE (renameDrums.undo());
        EXPECT_EQ (diskTree(), tree);
        // The rows must keep the edited state too, or a later undo would start from a library that
        // disagrees with the disk.
        EXPECT_EQ (item (kick).getParentUuid(), loops);
        EXPECT_EQ (item (drums).getName(), "Percussion");
    }

    // After the thread has ended, the next undo starts it again.
    ASSERT_TRUE (storageFolder().getChildFile ("Drums").deleteRecursively());
    ASSERT_TRUE (fileOf (drums).getChildFile ("kick.wav").deleteFile());
    undoThread->signalStop();
    // Waits for the thread to end, so the next undo meets a stopped thread and not one that is
    // about to stop.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !undoThread->isRunning(); }));
    // The last edit is undone first: the folder becomes Drums again, and kick.wav then returns
    // into it.
    EXPECT_TRUE (renameDrums.undo());
    EXPECT_TRUE (moveKick.undo());
    EXPECT_EQ (diskTree(), (juce::StringArray{"Drums", "Drums/hat.wav", "Drums/kick.wav", "Loops"}));

    // perform's two updates and the two undos that went through.
    EXPECT_EQ (storedActions (4, {}).size(), 4);
}
} // namespace undoablestoragetest
