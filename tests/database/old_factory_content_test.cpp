// The one-off removal of old factory content: which rows go (with every row that points at them),
// that the folder figures and the folders' listeners learn of it, and that the marker is written
// only after a committed removal, so that a failed one is tried again at the next start.

#include <common/sv_item_change_recorder.h>
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_child_info_cache.h>
#include <database/sv_old_factory_content.h>

#include <gtest/gtest.h>

namespace
{
// These are single bits that can be joined: a case below carries 4 | 1 = 5 and must still be
// removed, so the removal has to test the bit and not compare the whole value.
constexpr juce::uint64 rofcFlag = 4, syncedFlag = 1;

/** Watches the folders whose children changes the tests look for. */
class FolderChangeRecorder : public svtest::ItemChangeRecorder
{
public:
    FolderChangeRecorder (CloudItemNotifier& itemNotifier, std::initializer_list<juce::Uuid> folders)
        : svtest::ItemChangeRecorder (itemNotifier)
    {
        for (auto& folder : folders)
            watch (folder);
    }

    // Tests one bit, so other changes reported for the same folder don't disturb the answer: flags
    // of 3 give true, flags of 1 give false.
    bool sawChildrenChangeOf (const juce::Uuid& folder) const { return (flagsFor (folder) & 2) != 0; }
};

// GoogleTest builds a new fixture for each test, so the folder, bus, notifier and recorder start
// fresh. The marker file is found through a static function and belongs to no fixture, hence the
// deletion before and after each test.
class OldFactoryContentTest : public ::testing::Test
{
protected:
    void SetUp() override { DeleteOldFactoryContent::getMarkerFile().deleteFile(); }

    void TearDown() override { DeleteOldFactoryContent::getMarkerFile().deleteFile(); }

    /** A library that does not start a removal by itself. */
    std::unique_ptr<LocalSampleDatabase> openLibrary (bool isMain = false)
    {
        // Both database files lie in the fixture's folder, so a second call within one test opens
        // the same rows again. The library is given pointers to the fixture's bus and notifier;
        // the tests keep it in a local variable, which goes before they do.
        return std::make_unique<LocalSampleDatabase> (folder / "local.db", folder / "child_info_cache.db",
                                                      nullptr, isMain, &bus, &notifier);
    }

    /** An item row with one tag, one attribute and one audio attribute row; answers its row id. */
    juce::int64 addItem (LocalSampleDatabase& library, const juce::Uuid& uuid, const juce::Uuid& parent,
                         bool isDirectory, juce::uint64 flags)
    {
        auto& db = library.getDb();
        // The name is the start of the uuid. The product and the pack folder share their first
        // eight characters and so are both called "10000000", but they have different parents.
        svtest::insertLibraryRow (db, uuid, parent,
                                  uuid.toString().substring (0, 8) + (isDirectory ? "" : ".wav"), isDirectory,
                                  flags);
        // Must be read before the inserts below, since a further insert on this connection can
        // change the last row id.
        const auto rowId = db.lastInsertRowId();

        // Each statement has exactly one placeholder, the item's row id, so one binding at index 1
        // serves all three although the column order differs.
        for (const auto* sql :
             {"insert into AssignedTags (tagId, itemrowId) values (7, ?)",
              "insert into AssignedAttributes (itemrowId, attributeId, value) values (?, 3, 1)",
              "insert into audio_attributes (item_row_id) values (?)"})
        {
            auto* insert = db.prepare (sql);
            StatementResetter resetter (insert);
            insert->bindInt64 (1, rowId);
            // An ASSERT can't be used here, because it returns without a value and this method
            // answers a row id.
            EXPECT_TRUE (insert->step()) << sql << ": " << insert->errorText;
        }

        return rowId;
    }

    /** How many rows of each table belong to the row id: clouditems, tags, attributes, audio. */
    std::vector<int> countRows (LocalSampleDatabase& library, juce::int64 rowId)
    {
        // Counting by row id rather than uuid still finds tags or attributes left behind once the
        // item row itself has gone.
        std::vector<int> counts;

        for (const auto* sql : {"select count(*) from clouditems where rowid = ?",
                                "select count(*) from AssignedTags where itemrowId = ?",
                                "select count(*) from AssignedAttributes where itemrowId = ?",
                                "select count(*) from audio_attributes where item_row_id = ?"})
        {
            auto* count = library.getDb().prepare (sql);
            StatementResetter resetter (count);
            count->bindInt64 (1, rowId);
            // A count(*) query yields one row even when nothing matches, so a removed item reads
            // as 0 and not as a missing result.
            count->step();
            counts.push_back (count->getInt (0));
        }

        return counts;
    }

    /** Runs one removal on its own thread to its end. */
    void runRemoval (LocalSampleDatabase& library)
    {
        DeleteOldFactoryContent deleter (library);
        deleter.startThread();
        // The deleter is a local object, so its thread has to end before this method returns. On a
        // timeout the ASSERT leaves only this method; the calling test goes on to its own checks.
        ASSERT_TRUE (deleter.waitForThreadToExit (20000));
    }

    svtest::TempFolder folder;
    SimpleMessageManager bus;
    CloudItemNotifier notifier;
    const juce::Uuid product{"10000000-0000-0000-0000-000000000001"};
    const juce::Uuid packFolder{"10000000-0000-0000-0000-000000000002"};
    // Has to stay below the notifier and packFolder: members are built in the order of their
    // declaration, and this one uses both.
    FolderChangeRecorder recorder{notifier, {packFolder, SpecialUuids::rootItem}};
};

const std::vector<int> allRows{1, 1, 1, 1}, noRows{0, 0, 0, 0};
} // namespace

//==============================================================================
TEST_F (OldFactoryContentTest, RemovesFlaggedItemsBelowProductsWithAllTheirRows)
{
    auto library = openLibrary();

    const struct
    {
        const char* label;
        bool belowRoot;
        juce::uint64 flags;
        bool removed;
    } cases[] = {
        {"old content directly below the root", true, rofcFlag, false},
        {"old content in a product", false, rofcFlag, true},
        {"old synced content in a product", false, rofcFlag | syncedFlag, true},
        {"synced content in a product", false, syncedFlag, false},
        {"plain content in a product", false, 0, false},
    };

    // The product carries the flag too, yet plain and synced files further down must stay. A flag
    // on a folder therefore must not take its contents along.
    addItem (*library, product, SpecialUuids::rootItem, true, rofcFlag);
    addItem (*library, packFolder, product, true, 0);

    std::vector<juce::int64> rowIds;

    // A default juce::Uuid is a new random id, not a null one, so every case gets its own item.
    // The row ids keep the order of the cases.
    for (const auto& c : cases)
        rowIds.push_back (addItem (*library, juce::Uuid(), c.belowRoot ? SpecialUuids::rootItem : packFolder,
                                   false, c.flags));

    runRemoval (*library);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].label);
        EXPECT_EQ (countRows (*library, rowIds[i]), cases[i].removed ? noRows : allRows);
    }

    const auto marker = DeleteOldFactoryContent::getMarkerFile();
    EXPECT_EQ (marker.loadFileAsString(), "done");

    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return recorder.sawChildrenChangeOf (packFolder); }))
        << "the folder that lost its items is reported";
    // Checked after the pack folder's change has come in. The root's flagged file was kept, so the
    // root has no lost child to report.
    EXPECT_FALSE (recorder.sawChildrenChangeOf (SpecialUuids::rootItem));
}

TEST_F (OldFactoryContentTest, FolderFiguresAreCountedAgain)
{
    auto library = openLibrary();
    addItem (*library, product, SpecialUuids::rootItem, true, 0);
    addItem (*library, packFolder, product, true, 0);
    addItem (*library, juce::Uuid(), packFolder, false, rofcFlag);
    addItem (*library, juce::Uuid(), packFolder, false, 0);

    auto& figures = library->getChildInfo();
    figures.requestUpdate (library->getRoot());
    // Waiting for the 2 first matters: the later 1 can then only come from counting again after
    // the removal.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return figures.getChildCount (packFolder) == 2; }));

    runRemoval (*library);

    // Each folder is counted again on its own: the product's figure may come after the pack's.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return figures.getChildCount (packFolder) == 1; }))
        << figures.getChildCount (packFolder);
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return figures.getChildCount (product) == 1; }))
        << figures.getChildCount (product);
}

TEST_F (OldFactoryContentTest, AFailedRemovalChangesNothingAndLeavesNoMarker)
{
    auto library = openLibrary();
    addItem (*library, product, SpecialUuids::rootItem, true, 0);
    addItem (*library, packFolder, product, true, 0);
    const auto oldFile = addItem (*library, juce::Uuid(), packFolder, false, rofcFlag);

    // The item rows refuse to go only after the tags and attributes have gone.
    auto& db = library->getDb();
    // In SQLite, ABORT undoes just the failing statement and leaves the transaction open. Tags
    // deleted earlier would stay deleted, giving a 0 in the second count, unless the removal rolls
    // back everything itself.
    ASSERT_TRUE (db.execOnMgmntConnection ("create trigger refuse before delete on clouditems "
                                           "begin select raise(ABORT, 'refused'); end")
                     .wasOk());

    runRemoval (*library);

    EXPECT_EQ (countRows (*library, oldFile), allRows) << "rolled back whole";
    EXPECT_FALSE (DeleteOldFactoryContent::getMarkerFile().exists());
    // Without this delivery the next check could pass merely because a report was still waiting in
    // the queue.
    svtest::deliverPendingMessages();
    EXPECT_FALSE (recorder.sawChildrenChangeOf (packFolder));

    // The next start tries again, and succeeds.
    ASSERT_TRUE (db.execOnMgmntConnection ("drop trigger refuse").wasOk());
    runRemoval (*library);

    EXPECT_EQ (countRows (*library, oldFile), noRows);
    EXPECT_TRUE (DeleteOldFactoryContent::getMarkerFile().exists());
}

TEST_F (OldFactoryContentTest, TheMainLibraryRemovesOnlyWhileTheMarkerIsMissing)
{
    juce::int64 oldFile = 0;

    {
        // Filled through a library that isn't the main one, so no removal starts while the rows
        // are being written. The block closes it before the files are opened again.
        auto library = openLibrary();
        addItem (*library, product, SpecialUuids::rootItem, true, 0);
        addItem (*library, packFolder, product, true, 0);
        oldFile = addItem (*library, juce::Uuid(), packFolder, false, rofcFlag);
    }

    ASSERT_TRUE (DeleteOldFactoryContent::getMarkerFile().replaceWithText ("done"));

    openLibrary (true).reset();

    {
        auto library = openLibrary();
        // Also read through a library that isn't the main one, so that looking at the rows can't
        // itself set off a removal.
        EXPECT_EQ (countRows (*library, oldFile), allRows) << "the marker keeps the removal from running";
    }

    ASSERT_TRUE (DeleteOldFactoryContent::getMarkerFile().deleteFile());

    // No runRemoval here: opening the main library has to start the removal by itself, and the
    // library must stay open while the messages are pumped.
    auto library = openLibrary (true);
    EXPECT_TRUE (
        svtest::pumpMessagesUntil ([&] { return DeleteOldFactoryContent::getMarkerFile().exists(); }));
    // The marker follows the commit, so once it exists the rows can be counted without a further
    // wait.
    EXPECT_EQ (countRows (*library, oldFile), noRows);
}
