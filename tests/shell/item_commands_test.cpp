// The browser's commands on library items, against the running application's library: hiding
// and showing items (with their folders), pinning, the "Add folder" and "Rename to" dialogs and
// the names they refuse, and a bulk tag run over a folder written in batches and undone as one.

#include "sample_browser_fixture.h"

#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/sv_items_background_operation.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <foundation/z_crash_submitter.h>
#include <librarytree/sv_library_item_commands.h>
#include <results/sv_tagging_commands.h>
#include <shell/sample_browser.h>
#include <svsdk/sv_tag_manager.h>
#include <ui/sv_full_screen_dialog.h>
#include <usercontent/sv_bulk_tagger_rules.h>

#include <gtest/gtest.h>

namespace itemcommandstest
{
using FixedSelection = samplebrowsertest::FixedSelection;

// Fixture for the item command tests. Each test writes its rows straight into the library
// database, runs a command on a fixed selection, waits for the background operation to end, and
// then reads the rows, the recorded notices or the usage log.
class ItemCommandsTest : public samplebrowsertest::SampleBrowserTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the checks below use the browser and the
        // database. A failed assertion here makes GoogleTest skip the test body, so the tests use
        // both pointers without checking them again.
        SampleBrowserTest::SetUp();
        ASSERT_NE (browser->getItemOperations(), nullptr);
        ASSERT_NE (database->getServerQueue(), nullptr) << "library items count as the user's own";
    }

    // Inserts a row below the parent without going through a command, so building a tree adds no
    // operation to wait for. The parent needs its own row already, which means trees are built
    // from the top down.
    CloudItem addRow (const CloudItem& parent, const juce::String& name, bool isFolder,
                      juce::uint64 flags = userContent)
    {
        // A default-constructed juce::Uuid is a new random one, so rows with equal names remain
        // separate items.
        const juce::Uuid uuid;
        svtest::insertLibraryRow (database->getDb(), uuid, parent.getUuid(), name, isFolder, flags);
        return CloudItem::forUuid (*database, uuid);
    }

    // Looks the item up again by its uuid, so an expectation reads the row as it is now and does
    // not depend on an object fetched before the command ran.
    CloudItem fresh (const CloudItem& item) { return CloudItem::forUuid (*database, item.getUuid()); }
    bool isHidden (const CloudItem& item) { return fresh (item).isHidden(); }

    /** Runs a command on a selection of these items and waits until its operation has ended. */
    template <typename Command> void runOn (std::vector<CloudItem> items, Command command)
    {
        // The command gets a pointer to this local selection. Waiting before the function returns
        // keeps the selection alive until the operation has finished.
        FixedSelection selection (browser->getItemOperations(), std::move (items));
        (browser->getItemCommands().*command) (&selection);
        waitForOperation();
    }

    // Needed after each command that starts an operation and before its result or an undo is
    // checked. It returns void because GoogleTest's ASSERT macros only compile in functions that
    // do; a timeout ends this helper, not the calling test.
    void waitForOperation()
    {
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !browser->getItemOperations()->isRunning(); }));
        // The operation can have stopped while its edits are still queued as messages. Without
        // this second step an undo() right afterwards could come before the undo manager has them.
        svtest::deliverPendingMessages(); // the edits' hand-over to the undo manager
    }

    // Counts exact title matches, so notices with other titles do not disturb the result.
    int countShown (const juce::String& title) const
    {
        int count = 0;

        for (const auto& shown : notifications.shown)
            count += shown.title == title ? 1 : 0;

        return count;
    }

    // Searches the log of the whole test so far. Counts therefore add up over successive commands
    // and are not reset between them.
    juce::StringArray logLinesWith (const juce::String& text)
    {
        return svtest::usageLogLinesWith (logFolder.get(), text);
    }

    // Declared before the analytics manager, which takes this folder in its constructor. Members
    // are destroyed in reverse order, so the manager also goes before the folder does.
    svtest::TempFolder logFolder;
    std::unique_ptr<SvAnalyticsManager> analytics =
        std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");
    // Keeps each notice in the order shown and supplies the answer to a question through
    // nextAnswer. Tests that count notices per step clear the list themselves.
    svtest::RecordingNotify notifications;
};

//==============================================================================
TEST_F (ItemCommandsTest, HidingTheLastVisibleChildHidesItsFolderButNotTheFolderAbove)
{
    // Two folder levels below the root are needed to tell "the direct parent follows" from "all
    // ancestors follow".
    const auto samples = addRootFolder ("Samples", userContent);
    const auto outer = addRow (samples, "Outer", true);
    const auto kit = addRow (outer, "Kit", true);
    const auto kick = addRow (kit, "Kick.wav", false);
    const auto snare = addRow (kit, "Snare.wav", false);

    runOn ({kick}, &LibraryItemCommands::hideItems);
    EXPECT_TRUE (isHidden (kick));
    EXPECT_FALSE (isHidden (kit)) << "the snare is still visible";

    // This leaves Kit without a visible child. Outer then holds only a hidden folder, yet it must
    // not follow.
    runOn ({snare}, &LibraryItemCommands::hideItems);
    EXPECT_TRUE (isHidden (snare));
    EXPECT_TRUE (isHidden (kit));
    EXPECT_FALSE (isHidden (outer)) << "only the direct parent follows";
    EXPECT_FALSE (isHidden (samples));

    // The whole hide is one undo step per command.
    ASSERT_TRUE (content->getUndoManager().undo());
    // The undo takes back the second command alone: the snare and the folder hidden along with it
    // return together, while the kick from the first command stays hidden.
    EXPECT_FALSE (isHidden (snare));
    EXPECT_FALSE (isHidden (kit));
    EXPECT_TRUE (isHidden (kick));
}

TEST_F (ItemCommandsTest, HidingAFolderHidesEverythingBelowIt)
{
    const auto samples = addRootFolder ("Samples", userContent);
    const auto kit = addRow (samples, "Kit", true);
    const auto inner = addRow (kit, "Inner", true);
    // One file directly in the folder and one a level deeper, so hiding only the direct children
    // would fail the test.
    const auto files = std::vector<CloudItem>{addRow (kit, "a.wav", false), addRow (inner, "b.wav", false)};
    // A sibling outside the hidden folder. It shows that the command does not spread sideways.
    const auto other = addRow (samples, "c.wav", false);

    runOn ({kit}, &LibraryItemCommands::hideItems);

    for (const auto& item : {kit, inner, files[0], files[1]})
        EXPECT_TRUE (isHidden (item)) << item.getName();

    EXPECT_FALSE (isHidden (other));
    EXPECT_FALSE (isHidden (samples));
}

TEST_F (ItemCommandsTest, ShowingAnItemShowsEachHiddenFolderUpToTheFirstVisibleOne)
{
    const auto samples = addRootFolder ("Samples", userContent);
    // Top is the visible folder where the upward walk from the loop ends, after Inner and Middle
    // have been shown.
    const auto top = addRow (samples, "Top", true);
    const auto middle = addRow (top, "Middle", true, userContent | CloudItemFlags::hiddenMask);
    const auto inner = addRow (middle, "Inner", true, userContent | CloudItemFlags::hiddenMask);
    const auto loop = addRow (inner, "Loop.wav", false, userContent | CloudItemFlags::hiddenMask);
    const auto sibling = addRow (inner, "Other.wav", false, userContent | CloudItemFlags::hiddenMask);

    // A hidden folder above a visible one stays hidden: the walk stops at the first visible.
    const auto hiddenRoot = addRootFolder ("Hidden Root", userContent | CloudItemFlags::hiddenMask);
    // For the hat the walk ends at its direct parent, which is already visible, so the hidden root
    // above is never reached.
    const auto visibleKit = addRow (hiddenRoot, "Kit", true);
    const auto hat = addRow (visibleKit, "Hat.wav", false, userContent | CloudItemFlags::hiddenMask);

    // Both items go into one command, so the walk has to be made for each item and not just for
    // the first.
    runOn ({loop, hat}, &LibraryItemCommands::showItems);

    for (const auto& item : {loop, inner, middle, hat})
        EXPECT_FALSE (isHidden (item)) << item.getName();

    EXPECT_TRUE (isHidden (sibling)) << "only the ancestors are shown";
    EXPECT_TRUE (isHidden (hiddenRoot));
    EXPECT_FALSE (isHidden (top));
}

TEST_F (ItemCommandsTest, RootFoldersAreNeverHidden)
{
    const auto samples = addRootFolder ("Samples", userContent);
    // The two kinds of root are refused with different log texts, so both are needed here. This
    // one has no children.
    const auto storage = addRootFolder ("Cloud Storage", cloudStorage);
    const auto file = addRow (samples, "Kick.wav", false);

    // The roots stay; what lies below them is hidden as for any folder, and the root is refused
    // again when its last visible file goes.
    runOn ({samples, storage}, &LibraryItemCommands::hideItems);

    EXPECT_FALSE (isHidden (samples));
    EXPECT_FALSE (isHidden (storage));
    EXPECT_TRUE (isHidden (file));
    // Two lines from one command: one for Samples as a selected item, one for Samples as the
    // parent left without a visible child once Kick.wav is hidden. The empty storage root gets
    // only the first kind.
    EXPECT_EQ (logLinesWith ("User tried to hide user content root").size(), 2);
    EXPECT_EQ (logLinesWith ("User tried to hide cloud storage root").size(), 1);

    // Hiding a root folder's only file leaves the root folder visible too.
    const auto other = addRootFolder ("Other", userContent);
    const auto loop = addRow (other, "Loop.wav", false);
    runOn ({loop}, &LibraryItemCommands::hideItems);
    EXPECT_TRUE (isHidden (loop));
    EXPECT_FALSE (isHidden (other));
    // The two earlier lines plus one for Other, which was never selected and is reached only as
    // the parent of the loop.
    EXPECT_EQ (logLinesWith ("User tried to hide user content root").size(), 3);
}

TEST_F (ItemCommandsTest, TheHiddenItemsNoticeShowsOnceAndOnlyWhileFewAreHidden)
{
    const auto samples = addRootFolder ("Samples", userContent);
    std::vector<CloudItem> files;

    // Only the first three are hidden below. The fourth stays visible, so Samples never loses its
    // last visible child and the folder rule stays out of this test.
    for (int i = 0; i < 4; ++i)
        files.push_back (addRow (samples, "file" + juce::String (i) + ".wav", false));

    // 100 hidden items: no notice, and it is not counted as shown.
    std::vector<CloudItem> alreadyHidden;

    // Uses the command's own constant, so the test stays at the limit if that number changes.
    for (int i = 0; i < LibraryItemCommands::hiddenItemsNoticeLimit; ++i)
        alreadyHidden.push_back (addRow (samples, "hidden" + juce::String (i) + ".wav", false,
                                         userContent | CloudItemFlags::hiddenMask));

    runOn ({files[0]}, &LibraryItemCommands::hideItems);
    EXPECT_EQ (countShown ("Hidden Items"), 0);
    // The flag has to stay false when the notice is held back; otherwise it could not appear
    // later, once few items are hidden.
    EXPECT_FALSE (browser->getItemCommands().wasHiddenItemsNoticeShown());

    // Fewer than 100: shown once, then never again for this browser.
    runOn (alreadyHidden, &LibraryItemCommands::showItems);
    // file0.wav is still hidden from the first run, so this makes two hidden items and the next
    // command three. Both are far below the limit, yet only one notice may result.
    runOn ({files[1]}, &LibraryItemCommands::hideItems);
    runOn ({files[2]}, &LibraryItemCommands::hideItems);

    // Has to be fatal: back() on an empty list would be undefined behaviour.
    ASSERT_EQ (countShown ("Hidden Items"), 1);
    const auto& notice = notifications.shown.back();
    EXPECT_EQ (notice.mode, 1);
    EXPECT_EQ (notice.width, 450);
    EXPECT_EQ (notice.message, "These items no longer appear in search results or the Library view.\n\n"
                               "To find these items in future click Show Hidden Items in the View menu.");
    EXPECT_TRUE (browser->getItemCommands().wasHiddenItemsNoticeShown());
}

TEST_F (ItemCommandsTest, PinToTopTogglesTheFirstSelectedItemOnly)
{
    const auto samples = addRootFolder ("Samples", userContent);
    const auto first = addRow (samples, "a.wav", false);
    const auto second = addRow (samples, "b.wav", false);

    // The same command runs twice on the same selection. The first pass sets the attribute to "1",
    // the second brings it back to empty, and the second item reads empty both times.
    for (const auto expected : {"1", ""})
    {
        runOn ({first, second}, &LibraryItemCommands::togglePinned);
        EXPECT_EQ (fresh (first).getAttribute ("pinned"), expected);
        EXPECT_EQ (fresh (second).getAttribute ("pinned"), "");
    }
}

//==============================================================================
TEST_F (ItemCommandsTest, AddFolderRefusesNamesThatAreNotOneNewName)
{
    const auto storage = addRootFolder ("Cloud Storage", cloudStorage);
    addRow (storage, "Drums", true, cloudStorage);

    // One row per refused name. The first field only labels failures, through SCOPED_TRACE.
    struct Case
    {
        const char* what;
        juce::String name;
        juce::String noticeText; // empty: no notice
    };

    const juce::String badName = "A name cannot be \".\" or \"..\" and cannot contain \"/\".";
    const juce::String badCharacter = "A name cannot contain control characters.";
    const juce::String clash = "A file or folder with that name already exists";

    // Delete (0x7f) has its own row because it lies above the printable ASCII characters, where a
    // check for codes below 0x20 would miss it.
    const Case cases[] = {
        {"an empty name does nothing", "", {}},
        {"the folder itself", ".", badName},
        {"the folder above", "..", badName},
        {"a path", "Kicks/Old", badName},
        {"a path upwards", "../Kicks", badName},
        {"a control character", "Kicks" + juce::String::charToString (1), badCharacter},
        {"a tab", "Kicks\tOld", badCharacter},
        {"a line end", "Kicks\nOld", badCharacter},
        {"delete", "Kicks" + juce::String::charToString (0x7f), badCharacter},
        {"a name differing only in case", "DRUMS", clash},
        {"the same name", "Drums", clash},
    };

    // Lives to the end of the test, so it outlasts the dialog opened from it.
    FixedSelection selection (browser->getItemOperations(), {storage});
    browser->getItemCommands().createFolderInCloudStorage (&selection);
    // This pointer is used for all rows of the table. That works only because a refused name
    // leaves the same dialog open, which the loop checks each time.
    auto* dialog = browser->getItemCommands().getItemDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTitle(), "Add folder");
    EXPECT_EQ (browser->getLayoutHolder().getOverlay(), dialog);
    EXPECT_EQ (browser->getItemCommands().getItemDialogEditor()->getName(), "Name");
    EXPECT_EQ (browser->getItemCommands().getItemDialogEditor()->getBounds().getWidth(), 300);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Cleared for each row, so the count of one below means this name alone.
        notifications.shown.clear();
        browser->getItemCommands().getItemDialogEditor()->setText (c.name, false);
        // Confirms that the editor kept the text unchanged. If it dropped the tab or the line end,
        // the row would test the harmless name "KicksOld" instead.
        ASSERT_EQ (browser->getItemCommands().getItemDialogEditor()->getText(), c.name);
        dialog->onResult (FullScreenDialogWithButtons::okResult);

        EXPECT_EQ (browser->getItemCommands().getItemDialog(), dialog) << "the dialog stays open";
        EXPECT_FALSE (browser->getItemOperations()->isRunning());

        if (c.noticeText.isEmpty())
        {
            EXPECT_TRUE (notifications.shown.empty());
        }
        else
        {
            ASSERT_EQ (notifications.shown.size(), 1u);
            EXPECT_EQ (notifications.shown[0].title, "Cannot create folder");
            EXPECT_EQ (notifications.shown[0].message, c.noticeText);
        }
    }

    // Drums is still the only child, so none of the refused names created a row.
    EXPECT_EQ (fresh (storage).getChildren (CloudItem::allChildren).size(), 1u);

    // "CANCEL" closes it.
    dialog->onResult (FullScreenDialogWithButtons::cancelResult);
    EXPECT_EQ (browser->getItemCommands().getItemDialog(), nullptr);
    EXPECT_EQ (browser->getLayoutHolder().getOverlay(), nullptr);
}

TEST_F (ItemCommandsTest, AddFolderMakesTheFolderShowsItAndUndoes)
{
    const auto storage = addRootFolder ("Cloud Storage", cloudStorage);
    const auto file = addRow (storage, "Loop.wav", false, cloudStorage);

    // Only one folder can receive a new folder.
    for (const auto& items : {std::vector<CloudItem>{}, std::vector<CloudItem>{storage, file}, std::vector<CloudItem>{file}})
    {
        FixedSelection selection (browser->getItemOperations(), items);
        browser->getItemCommands().createFolderInCloudStorage (&selection);
        EXPECT_EQ (browser->getItemCommands().getItemDialog(), nullptr);
    }

    // The empty selection and the pair are logged. The single file passes the count check and is
    // turned away without this line.
    EXPECT_EQ (logLinesWith ("Expected exactly one item to be selected").size(), 2);

    FixedSelection selection (browser->getItemOperations(), {storage});
    browser->getItemCommands().createFolderInCloudStorage (&selection);
    ASSERT_NE (browser->getItemCommands().getItemDialog(), nullptr);
    browser->getItemCommands().getItemDialogEditor()->setText ("New Kicks", false);
    browser->getItemCommands().getItemDialog()->onResult (FullScreenDialogWithButtons::okResult);
    // Checked before waiting: the dialog closes when the operation starts, not when it ends.
    EXPECT_EQ (browser->getItemCommands().getItemDialog(), nullptr) << "closed once the folder is being made";
    waitForOperation();

    // The command does not hand back the new item, so it is searched for by name. If no child
    // matches, this stays a default item and the validity check fails.
    CloudItem made;

    for (const auto& child : fresh (storage).getChildren (CloudItem::foldersOnly))
        if (child.getName() == "New Kicks")
            made = child;

    ASSERT_TRUE (made.isValid());
    // The folder has to exist on disk as well as in the database.
    EXPECT_TRUE (made.getFile().isDirectory());
    // Matches the four calls made in this test, three refused and one accepted.
    EXPECT_EQ (logLinesWith ("kCreateFolderInCloudStorage").size(), 4);

    // The new folder is shown in the library (message 20).
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return selectedInLibrary() == std::vector<juce::Uuid>{made.getUuid()}; }));

    ASSERT_TRUE (content->getUndoManager().undo());
    // The uuid no longer leads to a valid item, so the undo removed the row itself and did not
    // merely hide it.
    EXPECT_FALSE (fresh (made).isValid());
}

TEST_F (ItemCommandsTest, RenameRefusesRootsClashesAndBadNames)
{
    const auto storage = addRootFolder ("Cloud Storage", cloudStorage);
    const auto loop = addRow (storage, "Loop.wav", false, cloudStorage);
    // The sibling whose name the first refused rename collides with.
    addRow (storage, "Beat.wav", false, cloudStorage);

    FixedSelection root (browser->getItemOperations(), {storage});
    // The root is refused before any dialog opens, unlike the bad names further down, which are
    // refused on OK.
    browser->getItemCommands().renameCloudStorageItem (&root);
    EXPECT_EQ (browser->getItemCommands().getItemDialog(), nullptr);
    ASSERT_EQ (notifications.shown.size(), 1u);
    EXPECT_EQ (notifications.shown[0].title, "Cannot rename root");
    EXPECT_EQ (notifications.shown[0].message, "You cannot rename the root storage folder.");

    FixedSelection selection (browser->getItemOperations(), {loop});
    browser->getItemCommands().renameCloudStorageItem (&selection);
    auto* dialog = browser->getItemCommands().getItemDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTitle(), "Rename to");
    EXPECT_EQ (browser->getItemCommands().getItemDialogEditor()->getName(), "New name");
    // The editor starts with the current name, extension included.
    EXPECT_EQ (browser->getItemCommands().getItemDialogEditor()->getText(), "Loop.wav");

    const struct
    {
        juce::String name, title;
    } refused[] = {{"Beat.wav", "Name not unique"}, {"..", "Cannot rename"}, {"a/b.wav", "Cannot rename"}};

    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.name);
        notifications.shown.clear();
        browser->getItemCommands().getItemDialogEditor()->setText (c.name, false);
        dialog->onResult (FullScreenDialogWithButtons::okResult);
        EXPECT_EQ (browser->getItemCommands().getItemDialog(), dialog);
        ASSERT_EQ (notifications.shown.size(), 1u);
        EXPECT_EQ (notifications.shown[0].title, c.title);
    }

    // The same dialog still accepts a good name after three refusals. It closes on success, so the
    // pointer is not used after the next line.
    browser->getItemCommands().getItemDialogEditor()->setText ("Groove.wav", false);
    dialog->onResult (FullScreenDialogWithButtons::okResult);
    EXPECT_EQ (browser->getItemCommands().getItemDialog(), nullptr);
    waitForOperation();
    EXPECT_EQ (fresh (loop).getName(), "Groove.wav");
}

//==============================================================================
TEST_F (ItemCommandsTest, ABulkTagRunWritesItsBatchesAndUndoesAsOne)
{
    auto* tags = content->getServices().tagManager.get();
    ASSERT_NE (tags, nullptr);
    const auto kick = tags->findTagByName ("Kick");
    // Stops here if the tag is not in the library; otherwise the counts below would compare
    // against a tag that no file can have.
    ASSERT_TRUE (tags->containsTag (kick));

    const auto samples = addRootFolder ("Samples", userContent);
    const auto folder = addRow (samples, "Kicks", true);
    std::vector<CloudItem> files;

    for (int i = 0; i < 250; ++i)
        files.push_back (addRow (folder, "Kick " + juce::String (i) + ".wav", false));

    // Shares the folder with the tagged files but has no "kick" in its own name.
    const auto other = addRow (folder, "Snare.wav", false);

    // Reads each file again on every call, so the same lambda serves after the run, the undo and
    // the redo.
    auto countTagged = [&]
    {
        int count = 0;

        for (const auto& file : files)
        {
            const auto assigned = fresh (file).getTagUuids();
            count += std::find (assigned.begin(), assigned.end(), kick) != assigned.end() ? 1 : 0;
        }

        return count;
    };

    // A text that does not load changes nothing and says why.
    FixedSelection selection (browser->getItemOperations(), {folder});
    // The part before the comma is looked for in item names and the part after it names the tag.
    // Here the tag is unknown, so the run stops before an operation starts, and the error is both
    // returned and shown.
    EXPECT_EQ (browser->getTaggingCommands().runBulkTaggerRules ("kick,Kik", &selection),
               "Tag Kik not found. Stopping bulk tag. No changes were made.");
    EXPECT_FALSE (browser->getItemOperations()->isRunning());
    ASSERT_EQ (notifications.shown.size(), 1u);
    EXPECT_EQ (notifications.shown[0].message, "Tag Kik not found. Stopping bulk tag. No changes were made.");

    // 251 items ask first.
    notifications.nextAnswer = true;
    // An empty result means the rules loaded without an error. The answer was set beforehand
    // because the question comes up during this call.
    EXPECT_EQ (browser->getTaggingCommands().runBulkTaggerRules ("kick,Kick", &selection), juce::String());
    waitForOperation();

    // The lower-case "kick" matched "Kick 0.wav" to "Kick 249.wav", so case is ignored.
    EXPECT_EQ (countTagged(), 250);
    // The folder is called "Kicks", yet its other file stays untagged: the text is matched against
    // the item's own name, not its parent's.
    EXPECT_TRUE (fresh (other).getTagUuids().empty());
    ASSERT_NE (browser->getTaggingCommands().getBulkTagger(), nullptr);
    // Nothing may be left over for a later batch once the operation has ended.
    EXPECT_FALSE (browser->getTaggingCommands().getBulkTagger()->hasPendingItems());

    ASSERT_TRUE (content->getUndoManager().undo());
    // A single undo reaches zero. If each batch were its own undo step, the files of the earlier
    // batches would still carry the tag.
    EXPECT_EQ (countTagged(), 0);
    ASSERT_TRUE (content->getUndoManager().redo());
    EXPECT_EQ (countTagged(), 250);
}
} // namespace itemcommandstest
