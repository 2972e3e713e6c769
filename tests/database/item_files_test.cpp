// Moving, renaming and deleting items: rows and files on disk must stay in step, and no edit may
// destroy another item's file.

#include "library_test_rows.h"

#include <common/sv_item_change_recorder.h>
#include <common/sv_message_pump.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>

#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace itemfilestest
{
/** The changes told of the watched items. */
struct RecordedChanges : svtest::ItemChangeRecorder
{
    using svtest::ItemChangeRecorder::ItemChangeRecorder;

    /** True when the item was told every bit of the flags. */
    bool contains (const juce::Uuid& item, int flags) const { return (flagsFor (item) & flags) == flags; }
};

/** A pack with two folders on disk, "From" holding kick.wav and "To" empty. */
class ItemFilesTest : public ::testing::Test
{
protected:
    // gtest skips the test body when a fatal assert fails in SetUp, so no test runs against a
    // half-made library. The rows come first because folder() needs the pack's row to find its
    // directory.
    void SetUp() override
    {
        ASSERT_TRUE (db.isReady());
        // Parents go in before their children: pack under the root, From and To under the pack,
        // Sub and kick under From. The last argument is true for the folders and false for
        // kick.wav.
        svtest::insertLibraryRow (db.getDb(), pack, SpecialUuids::rootItem, "Pack", true);
        svtest::insertLibraryRow (db.getDb(), from, pack, "From", true);
        svtest::insertLibraryRow (db.getDb(), to, pack, "To", true);
        svtest::insertLibraryRow (db.getDb(), sub, from, "Sub", true);
        svtest::insertLibraryRow (db.getDb(), kick, from, "kick.wav", false);

        ASSERT_TRUE (folder ("To").createDirectory());
        ASSERT_TRUE (folder ("From").getChildFile ("Sub").createDirectory());
        ASSERT_TRUE (kickFile().replaceWithText ("kick"));

        // Watching starts after the rows and files exist, and before the test makes its edit.
        for (auto& uuid : {pack, from, to, sub, kick})
            recorded.watch (uuid);
    }

    // Looks the item up anew on each call, so checks made through it after an edit don't lean on a
    // handle taken before the edit.
    CloudItem item (const juce::Uuid& uuid) { return CloudItem::forUuid (db, uuid); }

    // Finds a direct child of the pack's directory by name alone. It doesn't ask that child's row,
    // so it still points at the old place after a folder has moved.
    juce::File folder (const juce::String& name)
    {
        return libraryFolder.get().getChildFile (item (pack).getFolderName()).getChildFile (name);
    }

    // The place kick.wav has at the start, whatever its row says later. Checks for "not moved" and
    // "old file gone" both rely on this.
    juce::File kickFile() { return folder ("From").getChildFile ("kick.wav"); }

    // Makes each UPDATE of a CLOUDITEMS row fail from now on, while reads, inserts and deletes go
    // on working. An edit then gets as far as its row write and must leave the file where it was.
    void refuseRowUpdates()
    {
        ASSERT_TRUE (db.getDb()
                         .execOnMgmntConnection ("CREATE TRIGGER refuse_updates BEFORE UPDATE ON CLOUDITEMS "
                                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                         .wasOk());
    }

    /** What a fresh load of the row says. */
    juce::String storedName() { return item (kick).getName(); }
    // Paired with storedName(): a move should change only the parent and a rename only the name,
    // so the tests check both.
    juce::Uuid storedParent() { return item (kick).getParentUuid(); }

    // The order of the members matters. The option must point at the temporary folder before the
    // database is built, and the notifier must exist before the recorder and the database that
    // refer to it. Destruction runs in reverse, so the database goes before the notifier and the
    // folder goes last.
    svtest::TempFolder libraryFolder;
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, libraryFolder.get().getFullPathName()};
    CloudItemNotifier notifier;
    RecordedChanges recorded{notifier};
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    // A default-constructed juce::Uuid is a new random id, so the five differ from each other and
    // from one test to the next.
    const juce::Uuid pack, from, to, sub, kick;
};

//==============================================================================
enum class Setup
{
    // Nothing is put in the way: the edit should succeed.
    plain,
    targetOccupied, // another file lies where kick.wav would go
    fileMissing,
    rowWriteFails
};

struct EditCase
{
    // Names the case in gtest's output through PrintTo.
    const char* what;
    bool isMove; // else a rename
    // Empty for moves, which don't read it.
    const char* newName;
    Setup setup;
    // The result wanted from moveTo or rename. In each case of the table it agrees with
    // rowChanged, so a refused edit must also leave the row alone.
    bool expected;
    const char* fileAfter; // where kick's content lies afterwards, below the pack; "" for nowhere
    bool rowChanged;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// EditCase. Without it a failing case would be printed as raw bytes.
void PrintTo (const EditCase& c, std::ostream* os)
{
    *os << c.what;
}

class MoveAndRenameTest : public ItemFilesTest, public ::testing::WithParamInterface<EditCase>
{
};

TEST_P (MoveAndRenameTest, RowAndFileStayInStep)
{
    const auto& c = GetParam();
    // The path the edit would want for the file: To/kick.wav for a move, From/snare.wav for the
    // rename that meets another file. That rename gives the full extension, so the blocking file
    // lies exactly where the renamed one would go.
    const auto occupied =
        c.isMove ? folder ("To").getChildFile ("kick.wav") : folder ("From").getChildFile (c.newName);

    if (c.setup == Setup::targetOccupied)
        ASSERT_TRUE (occupied.replaceWithText ("another item's file"));
    else if (c.setup == Setup::fileMissing)
        ASSERT_TRUE (kickFile().deleteFile());
    else if (c.setup == Setup::rowWriteFails)
        refuseRowUpdates();

    // Both handles are fetched after the setup step, so the edit starts from the state that step
    // left behind.
    const auto result = c.isMove ? item (kick).moveTo (item (to)) : item (kick).rename (c.newName);
    EXPECT_EQ (result, c.expected);

    if (c.setup == Setup::targetOccupied)
    {
        // A refusal alone isn't enough: the file that was in the way must still have its own
        // content.
        EXPECT_EQ (occupied.loadFileAsString(), "another item's file");
    }

    // Only the cases without a file come here. The edit succeeds on the row alone, and neither the
    // old nor the new place may hold a file afterwards.
    if (juce::String (c.fileAfter).isEmpty())
    {
        EXPECT_FALSE (kickFile().exists());
        EXPECT_FALSE (folder ("To").getChildFile ("kick.wav").exists()) << "nothing made up";
    }
    else
    {
        const auto expectedFile =
            libraryFolder.get().getChildFile (item (pack).getFolderName()).getChildFile (c.fileAfter);
        // Comparing the content, not just the existence, shows that this is kick's own file and
        // not another one of the same name.
        EXPECT_EQ (expectedFile.loadFileAsString(), "kick");

        // In refused cases the expected place is the old one, so there is no second place that has
        // to be empty.
        if (expectedFile != kickFile())
        {
            // The file must have been moved, not copied.
            EXPECT_FALSE (kickFile().exists());
        }
    }

    // With a file on disk the row takes the name the file got.
    auto expectedName = juce::String ("kick.wav");

    // Renaming to "snare.aif" leaves From/snare.aif.wav, so the row should say "snare.aif.wav",
    // the part after the last slash. Without a file nothing adds an extension, and the row takes
    // the new name as given.
    if (c.rowChanged && !c.isMove)
        expectedName = juce::String (c.fileAfter).isEmpty()
                           ? juce::String (c.newName)
                           : juce::String (c.fileAfter).fromLastOccurrenceOf ("/", false, false);

    const auto expectedParent = c.rowChanged && c.isMove ? to : from;
    EXPECT_EQ (storedName(), expectedName);
    EXPECT_EQ (storedParent(), expectedParent);

    if (c.rowChanged)
    {
        EXPECT_EQ (item (kick).getFile().exists(), juce::String (c.fileAfter).isNotEmpty())
            << "the item finds its file after the edit";

        // The child counts are brought up to date on a worker; while its transaction is open
        // the notices are held back, so they are awaited rather than taken at once.
        const auto told = [&]
        {
            // Asks for a delivery on each poll, since one made while the worker's transaction is
            // open would leave the notice waiting.
            notifier.handlePendingChanges();
            // A move must tell both the old and the new parent, as the children of both change.
            // For a rename the mask -1 has all bits set, so contains() holds only if kick was told
            // every flag.
            return c.isMove ? recorded.contains (from, 2) && recorded.contains (to, 2)
                            : recorded.contains (kick, -1);
        };

        EXPECT_TRUE (svtest::pumpMessagesUntil (told));
    }
}

// Four situations for moves and six for renames. The three plain renames fix the extension rule:
// "snare.wav" stays as it is, while "snare" and "snare.aif" get ".wav" added because they don't
// end in it.
INSTANTIATE_TEST_SUITE_P (
    Edits, MoveAndRenameTest,
    ::testing::Values (
        EditCase{"move", true, "", Setup::plain, true, "To/kick.wav", true},
        EditCase{"move onto another file", true, "", Setup::targetOccupied, false, "From/kick.wav", false},
        EditCase{"move without file", true, "", Setup::fileMissing, true, "", true},
        EditCase{"move with a failing row write", true, "", Setup::rowWriteFails, false, "From/kick.wav",
                 false},
        EditCase{"rename", false, "snare.wav", Setup::plain, true, "From/snare.wav", true},
        EditCase{"rename keeps the file's extension", false, "snare", Setup::plain, true, "From/snare.wav",
                 true},
        EditCase{"rename to another extension", false, "snare.aif", Setup::plain, true, "From/snare.aif.wav",
                 true},
        EditCase{"rename onto another file", false, "snare.wav", Setup::targetOccupied, false,
                 "From/kick.wav", false},
        EditCase{"rename without file", false, "snare.wav", Setup::fileMissing, true, "", true},
        EditCase{"rename with a failing row write", false, "snare.wav", Setup::rowWriteFails, false,
                 "From/kick.wav", false}));

//==============================================================================
TEST_F (ItemFilesTest, MovesThatWouldLoopAndNamesThatLeadElsewhereAreRefused)
{
    EXPECT_FALSE (item (from).moveTo (item (from)));
    EXPECT_FALSE (item (from).moveTo (item (sub))) << "a folder below would cut the subtree off in a loop";
    // An empty handle is no destination. The next check uses a fresh random uuid, which names an
    // item that has no row.
    EXPECT_FALSE (item (kick).moveTo (CloudItem()));
    EXPECT_FALSE (item (kick).moveTo (item (juce::Uuid()))) << "no row";
    EXPECT_EQ (item (from).getParentUuid(), pack);
    EXPECT_TRUE (folder ("From").getChildFile ("Sub").isDirectory());

    // Sub and the pack's directory both exist, so "Sub/kick.wav" and "../kick.wav" would be
    // reachable paths. They have to be refused for their form, not because the target is missing.
    for (auto name : {"", ".", "..", "../kick.wav", "Sub/kick.wav", "/tmp/kick.wav"})
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (item (kick).rename (name));
        EXPECT_EQ (storedName(), "kick.wav");
        EXPECT_TRUE (kickFile().existsAsFile());
    }

    EXPECT_FALSE (CloudItem().rename ("snare.wav"));
}

TEST_F (ItemFilesTest, AMoveIntoAFolderThatCannotBeMadeChangesNothing)
{
    // A file where the destination folder should be: the folder cannot be created.
    ASSERT_TRUE (folder ("To").deleteRecursively());
    // Only the disk changes here. The row of To stays valid, so the move can't be turned down for
    // want of a destination item.
    ASSERT_TRUE (folder ("To").replaceWithText ("in the way"));

    EXPECT_FALSE (item (kick).moveTo (item (to)));
    EXPECT_EQ (storedParent(), from);
    EXPECT_EQ (kickFile().loadFileAsString(), "kick");
}

TEST_F (ItemFilesTest, AFolderMovesWithEverythingInIt)
{
    ASSERT_TRUE (item (from).moveTo (item (to)));
    // kick itself isn't edited; its path has to follow from the folder above it. From now lies in
    // To, which makes the path To/From/kick.wav.
    EXPECT_EQ (item (kick).getFile(), folder ("To").getChildFile ("From").getChildFile ("kick.wav"));
    EXPECT_EQ (item (kick).getFile().loadFileAsString(), "kick");
    EXPECT_FALSE (folder ("From").exists());
}

TEST_F (ItemFilesTest, ADonorFileIsFollowedToItsNewPlace)
{
    svtest::TempFolder elsewhere;
    const auto donor = elsewhere.get().getChildFile ("my kick.wav");
    ASSERT_TRUE (donor.replaceWithText ("donated"));
    // From here on kick's file is the donor outside the library, although From/kick.wav still
    // exists as well.
    item (kick).setAttribute (DatabaseIds::donorFile, donor.getFullPathName());

    ASSERT_TRUE (item (kick).rename ("Big Kick"));
    // "Big Kick" takes its extension from the donor "my kick.wav". The file keeps its folder, and
    // getFile() can only find it there if the stored path was changed along with the name.
    const auto renamed = elsewhere.get().getChildFile ("Big Kick.wav");
    EXPECT_EQ (item (kick).getFile(), renamed);
    EXPECT_EQ (renamed.loadFileAsString(), "donated");
}

//==============================================================================
TEST_F (ItemFilesTest, DeletingAnItemIsAllOrNothing)
{
    // An attribute set beforehand shows whether a refused delete takes back everything it had
    // begun.
    item (kick).setAttribute (DatabaseIds::displayName, "Kick");

    ASSERT_TRUE (db.getDb()
                     .execOnMgmntConnection ("CREATE TRIGGER refuse_deletes BEFORE DELETE ON CLOUDITEMS "
                                             "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                     .wasOk());

    // One handle is kept through both attempts. isValid() must follow the row: true after the
    // refused delete, false after the one that works.
    const auto handle = item (kick);
    handle.deleteFromDatabase();
    EXPECT_TRUE (handle.isValid()) << "the row is still there";
    EXPECT_EQ (item (kick).getAttribute (DatabaseIds::displayName), "Kick") << "its attributes too";

    ASSERT_TRUE (db.getDb().execOnMgmntConnection ("DROP TRIGGER refuse_deletes").wasOk());
    handle.deleteFromDatabase();
    EXPECT_FALSE (handle.isValid());
    EXPECT_FALSE (item (kick).isValid());
    // kickFile() depends on the pack's row, not on kick's, so it still gives the path once kick is
    // gone.
    EXPECT_TRUE (kickFile().existsAsFile()) << "files are not the database's to delete";
}
//==============================================================================
struct RecordingUserContent : UserContentInterface
{
    void addToCloudStorage (const juce::Uuid& target, const std::vector<CloudItemDropEntry>& entries) override
    {
        // Copies the entries, because dropItems() empties the caller's list. A later call replaces
        // what an earlier one left.
        cloudTarget = target;
        cloudEntries = entries;
    }

    void addDraggedIn (const juce::Uuid& target, const CloudItemDropEntry& entry) override
    {
        // Adds to the list instead of replacing it, so the test can count one call for each entry.
        draggedIn.emplace_back (target, entry.path);
    }

    juce::Uuid cloudTarget;
    std::vector<CloudItemDropEntry> cloudEntries;
    std::vector<std::pair<juce::Uuid, juce::String>> draggedIn;
};

TEST_F (ItemFilesTest, DropsOntoACloudStorageFolderGoToTheServiceWithoutNoOps)
{
    // The flag bit alone decides that drops onto From go to addToCloudStorage.
    item (from).setFlagBit (CloudItemFlags::CLOUD_STORAGE, true);
    // A path beside the library folder. No file is created there, so the drop is judged by its
    // path alone.
    const auto outside = libraryFolder.get().getSiblingFile ("new.wav").getFullPathName();

    // Six entries, of which the first four would change nothing. An entry with a uuid is known by
    // its item, one with a null uuid only by its path, so both ways of spotting a no-op are
    // covered.
    std::vector<CloudItemDropEntry> entries{
        {from, folder ("From").getFullPathName(), true},               // the folder itself
        {kick, kickFile().getFullPathName(), false},                   // already in it
        {juce::Uuid::null(), kickFile().getFullPathName(), false},     // already in it, from outside
        {juce::Uuid::null(), folder ("From").getFullPathName(), true}, // the folder itself, from outside
        {juce::Uuid::null(), outside, false},                          // new
        {to, folder ("To").getFullPathName(), true},                   // new
    };

    RecordingUserContent userContent;
    EXPECT_TRUE (item (from).dropItems (entries, userContent));
    EXPECT_TRUE (entries.empty());
    EXPECT_EQ (userContent.cloudTarget, from);
    ASSERT_EQ (userContent.cloudEntries.size(), 2u);
    // The two that are left keep their order: the file from outside, then To.
    EXPECT_EQ (userContent.cloudEntries[0].path, outside);
    EXPECT_EQ (userContent.cloudEntries[1].uuid, to);

    // Nothing left to do, or a folder that takes no drops: false, and the list is emptied all the same.
    for (const auto& target : {from, to})
    {
        // The two rounds fail for different reasons. From is the cloud folder, and both entries
        // are itself or already in it. To has neither flag here, so even kick, which would be new
        // to it, isn't taken.
        std::vector<CloudItemDropEntry> onlyItself{{target, {}, true}, {kick, {}, false}};
        EXPECT_FALSE (item (target).dropItems (onlyItself, userContent));
        EXPECT_TRUE (onlyItself.empty());
    }
}

TEST_F (ItemFilesTest, DropsOntoAUserContentFolderNeedItsRootOnline)
{
    item (to).setFlagBit (CloudItemFlags::USER_CONTENT, true);
    const auto outside = libraryFolder.get().getSiblingFile ("new.wav").getFullPathName();
    RecordingUserContent userContent;

    // One entry comes from outside with a path, the other is a library item with no path. Neither
    // lies in To yet, so both count.
    std::vector<CloudItemDropEntry> entries{{juce::Uuid::null(), outside, false}, {kick, {}, false}};
    EXPECT_TRUE (item (to).dropItems (entries, userContent));
    ASSERT_EQ (userContent.draggedIn.size(), 2u) << "one drag-in each";
    EXPECT_EQ (userContent.draggedIn[0], std::make_pair (to, outside));

    db.setShowHidden (false);
    db.setUserContentRootState (to, 1);
    // Checks the precondition: with hidden items switched off, the root state just set must make
    // the folder not shown, or the refusal below would prove nothing.
    ASSERT_FALSE (item (to).isShown());

    // Forgets the two drag-ins of the first drop, so the last check sees only the second.
    userContent.draggedIn.clear();
    entries = {{juce::Uuid::null(), outside, false}};
    EXPECT_FALSE (item (to).dropItems (entries, userContent)) << "offline";
    EXPECT_TRUE (entries.empty());
    EXPECT_TRUE (userContent.draggedIn.empty());
}
} // namespace itemfilestest
