// The drive tree against the simulated sampler's demo drive: the listing, targeted refreshes, the
// new-folder placeholder, renaming, deleting and previews.

#include "elektron_views_fixture.h"

#include <elektron_views/sv_elektron_drive_tree.h>

namespace
{
using Item = ElektronDriveTreeView::ElektronDriveTreeItem;
using Placeholder = ElektronDriveTreeView::FakeNewFolderDriveTreeItem;

// Holds the tree under test and the row components made for its items. A test calls connectAndList
// first, because the tree does not exist until then.
class ElektronDriveTreeTest : public elektron_views::ElektronViewsFixture
{
protected:
    void SetUp() override
    {
        ElektronViewsFixture::SetUp();
        // Set once the base fixture is ready and before connectDevice runs in connectAndList.
        options.demo = true;
    }

    void TearDown() override
    {
        // The order runs from user to used: open menus, then the rows made by tree items, then the
        // tree, and last the base fixture, which provides the context and device the tree was
        // built with.
        juce::PopupMenu::dismissAllActiveMenus();
        rows.clear();
        tree.reset();
        ElektronViewsFixture::TearDown();
    }

    void connectAndList()
    {
        // A failed ASSERT in a helper leaves that helper only, so the calls are wrapped to stop
        // here as well instead of going on without a device.
        ASSERT_NO_FATAL_FAILURE (connectDevice());
        tree = std::make_unique<ElektronDriveTreeView> (context, device());
        tree->setRootItemVisible (false);
        tree->refresh();
        ASSERT_NO_FATAL_FAILURE (waitForListing());
    }

    /** Waits until no listing is queued or running anywhere in the tree. */
    void waitForListing()
    {
        // The root is tested first because it can still be null before a listing has arrived, and
        // anyRefreshing needs an item to start from.
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [this] { return tree->getRootItem() != nullptr && !anyRefreshing (tree->getRootItem()); }));
        waitForDevice();
        // Looks once more after waiting for the device, since a listing may have begun meanwhile.
        // If so, the message names the folders still being listed.
        ASSERT_FALSE (anyRefreshing (tree->getRootItem()))
            << refreshingPaths (tree->getRootItem()).joinIntoString (" ");
    }

    static juce::StringArray refreshingPaths (juce::TreeViewItem* item)
    {
        juce::StringArray paths;

        // An item of another type, such as the placeholder, fails the cast and adds no path, but
        // its children are still visited.
        if (auto* driveItem = dynamic_cast<Item*> (item); driveItem != nullptr && driveItem->isRefreshing())
            paths.add (driveItem->getEntry().getPath());

        for (int i = 0; i < item->getNumSubItems(); ++i)
            paths.addArray (refreshingPaths (item->getSubItem (i)));

        return paths;
    }

    /** The item showing the path, or null. */
    Item* find (const juce::String& path) { return findDriveItem (tree->getRootItem(), path); }

    /** The paths of an item's children, in the tree's order. */
    static juce::StringArray childPaths (juce::TreeViewItem* item)
    {
        juce::StringArray paths;

        // A placeholder gets a marker instead of being skipped, so one that was left behind makes
        // a comparison with the device's listing fail.
        for (int i = 0; i < item->getNumSubItems(); ++i)
            if (auto* child = dynamic_cast<Item*> (item->getSubItem (i)))
                paths.add (child->getEntry().getPath());
            else
                paths.add ("(placeholder)");

        return paths;
    }

    /** The device's own listing of a folder. */
    juce::StringArray deviceListing (const juce::String& path)
    {
        juce::StringArray paths;
        // The lambda fills a local by reference, so this relies on onWorker returning after the
        // lambda has run.
        onWorker (
            [&] (ElektronDevice& d)
            {
                for (const auto& e : ElektronDriveEntry (true, path, &d).listChildren())
                    paths.add (e.getPath());
            });
        return paths;
    }

    /** A row component for the item, kept by the test (the tree has no size and makes none). */
    template <typename TreeItem> ElektronDriveTreeViewItemComponent& rowFor (TreeItem& item)
    {
        // The component is stored before its reference is handed out. When the vector grows it
        // moves the pointers and not the components, so references to earlier rows stay valid
        // until rows is cleared.
        rows.push_back (item.createItemComponent());
        auto* row = dynamic_cast<ElektronDriveTreeViewItemComponent*> (rows.back().get());
        row->setSize (240, 20);
        return *row;
    }

    std::unique_ptr<ElektronDriveTreeView> tree;
    std::vector<std::unique_ptr<juce::Component>> rows;
};

TEST_F (ElektronDriveTreeTest, TheListingSpreadsThroughTheDriveInTheDevicesOrder)
{
    ASSERT_NO_FATAL_FAILURE (connectAndList());
    auto* root = tree->getRootItem();
    EXPECT_EQ (childPaths (root), deviceListing ("/"));

    auto* demo = find ("/Demo");
    ASSERT_NE (demo, nullptr);
    EXPECT_EQ (childPaths (demo), deviceListing ("/Demo"));
    // Stops the test here if the folder is missing, because the next line hands the item on to be
    // read.
    ASSERT_NE (find ("/Demo/Drums"), nullptr);
    EXPECT_EQ (childPaths (find ("/Demo/Drums")), deviceListing ("/Demo/Drums"));
    EXPECT_NE (find ("/Demo/Synth/Pluck"), nullptr);
    EXPECT_FALSE (demo->isOpen()) << "listed folders come closed";

    // A rebuild re-lists from the root; a rebuild while disconnected empties the tree.
    putOnDrive ("/Late", 64);
    tree->refresh();
    ASSERT_NO_FATAL_FAILURE (waitForListing());
    EXPECT_NE (find ("/Late"), nullptr);

    manager->getDevice().disconnect();
    // The state changes while messages are pumped, so the refresh has to wait for it; sooner, the
    // tree would still see a connected device.
    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([this] { return manager->getState() != ElektronDevice::kConnected; }));
    tree->refresh();
    // Read straight after the refresh without pumping: while disconnected the tree is emptied
    // within the call.
    EXPECT_EQ (tree->getRootItem(), nullptr);
}

TEST_F (ElektronDriveTreeTest, TheListingTakesOnlyNamesBelowTheFolderAndStopsAtItsBounds)
{
    // The entries carry no device, as the check needs nothing but the two paths.
    const ElektronDriveEntry demo (true, "/Demo", nullptr);
    struct Case
    {
        const char* path;
        bool listable;
    };

    // The refused paths have an empty name, a dot name, a further level, or another parent.
    // Following "." or ".." would list the same folder again or climb out of it.
    for (const auto& c : {Case{"/Demo/Kick", true}, Case{"/Demo/", false}, Case{"/Demo/.", false},
                          Case{"/Demo/..", false}, Case{"/Demo/a/b", false}, Case{"/Other/Kick", false}})
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (ElektronDriveTreeView::isListableChild (demo, ElektronDriveEntry (false, c.path, nullptr)),
                   c.listable);
    }

    // A drive deeper than the bound is listed down to it and no further.
    juce::String deep;

    // Builds /d1/d2/d3 and so on, three levels past the bound, so that a listing which ran too far
    // would show.
    for (int level = 1; level <= ElektronDriveTreeView::maxListingDepth + 3; ++level)
        deep << "/d" << level;

    ASSERT_NO_FATAL_FAILURE (connectAndList());
    // The folders are made directly on the drive, so the tree learns of them through the refresh
    // that follows.
    ASSERT_TRUE (driveFile (deep).createDirectory());
    tree->refresh();
    ASSERT_NO_FATAL_FAILURE (waitForListing());
    juce::String reached = "/d1";
    int depth = 1;

    // Walks down until a level has no item: from /d1 it looks for /d1/d2, then for /d1/d2/d3.
    // Afterwards depth is the last level found.
    while (find (reached + "/d" + juce::String (depth + 1)) != nullptr)
        reached << "/d" << ++depth;

    EXPECT_EQ (depth, ElektronDriveTreeView::maxListingDepth);

    // The bound on entries holds across the whole tree.
    tree->deleteRootItem();
    // Set while the tree is empty, so that the count starts afresh under the new limit. The demo
    // folders and the deep chain hold far more than three entries, so the listing has to be cut
    // off.
    tree->setEntryLimit (3);
    tree->refresh();
    ASSERT_NO_FATAL_FAILURE (waitForListing());
    EXPECT_EQ (tree->getNumListedEntries(), 3);
}

TEST_F (ElektronDriveTreeTest, ANewFolderGetsAPlaceholderFirstAndIsMadeBelowItsFolder)
{
    ASSERT_NO_FATAL_FAILURE (connectAndList());
    putOnDrive ("/Top", 64);
    tree->refresh();
    ASSERT_NO_FATAL_FAILURE (waitForListing());

    // On a top-level sample: first among the top-level rows, made at "/name" (not "//name").
    auto* top = find ("/Top");
    ASSERT_NE (top, nullptr);
    // A sample cannot hold a folder, so the placeholder goes into the folder around it, here the
    // root.
    top->newFolder();
    auto* placeholder = dynamic_cast<Placeholder*> (tree->getRootItem()->getSubItem (0));
    ASSERT_NE (placeholder, nullptr);
    EXPECT_EQ (placeholder->getNewFolderPath ("Fresh"), "/Fresh");

    auto& row = rowFor (*placeholder);
    // The row of a placeholder comes with its editor open and a suggested name in it.
    ASSERT_NE (row.getEditor(), nullptr);
    EXPECT_EQ (row.getEditor()->getText(), "New Folder");

    // The row shows no menu.
    row.showMenu();
    EXPECT_EQ (row.getMenu().getNumItems(), 0);

    // A targeted refresh below the folder stops at the placeholder.
    auto* late = find ("/Demo");
    // Without the placeholder this would re-list a folder on the way to Kick. It must not happen
    // now, because a re-listing replaces the placeholder and with it the name being typed.
    tree->refreshEntry (ElektronDriveEntry (false, "/Demo/Drums/Kick", &device()));
    // The same pointer as before shows that the item was not rebuilt.
    EXPECT_EQ (find ("/Demo"), late);
    EXPECT_FALSE (late->isRefreshing());

    row.getEditor()->setText ("Fresh");
    row.finishEditing (true);
    // The folder is made on the device and shows up with a later listing, so the test waits for
    // its item and not merely for the call to return.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return find ("/Fresh") != nullptr; }));
    ASSERT_NO_FATAL_FAILURE (waitForListing());
    EXPECT_TRUE (driveFile ("/Fresh").isDirectory());
    EXPECT_EQ (dynamic_cast<Placeholder*> (tree->getRootItem()->getSubItem (0)), nullptr)
        << "the re-listing replaced the placeholder";

    // On a folder: first in that folder, below it.
    auto* drums = find ("/Demo/Drums");
    drums->newFolder();
    auto* inner = dynamic_cast<Placeholder*> (drums->getSubItem (0));
    ASSERT_NE (inner, nullptr);
    // Listed folders start closed, and the placeholder would be out of sight in one, so newFolder
    // opens it.
    EXPECT_TRUE (drums->isOpen());
    EXPECT_EQ (inner->getNewFolderPath ("X"), "/Demo/Drums/X");

    // An empty name discards it: the folder is listed again.
    auto& innerRow = rowFor (*inner);
    innerRow.enableEditor();
    innerRow.getEditor()->setText ({});
    innerRow.finishEditing (true);
    ASSERT_NO_FATAL_FAILURE (waitForListing());
    // The folder is looked up again because the re-listing may have replaced the item that drums
    // points to.
    EXPECT_EQ (dynamic_cast<Placeholder*> (find ("/Demo/Drums")->getSubItem (0)), nullptr);
    // Asking the placeholder for the path of X above must not have made anything on the drive.
    EXPECT_FALSE (driveFile ("/Demo/Drums/X").exists());
}

TEST_F (ElektronDriveTreeTest, RenameTakesReturnDiscardsEscapeAndAnUnchangedNameOnFocusLoss)
{
    ASSERT_NO_FATAL_FAILURE (connectAndList());

    // Opens an editor in a new row and puts the text in, but leaves the ending to the caller, who
    // fires Escape, Return or focus loss on the returned row.
    auto edit = [this] (const juce::String& path, const juce::String& text)
    {
        auto& row = rowFor (*find (path));
        row.startEditing (find (path)->getEntry().getName(), true);
        row.getEditor()->setText (text);
        return &row;
    };

    // The item's menu, in this order.
    auto& menuRow = rowFor (*find ("/Demo/Drums/Hat"));
    menuRow.showMenu();
    juce::StringArray entries;

    for (juce::PopupMenu::MenuItemIterator it (menuRow.getMenu()); it.next();)
        entries.add (it.getItem().text);

    EXPECT_EQ (entries, (juce::StringArray{"Rename", "New folder", "Delete"}));
    // Closes the menu before the renaming starts, so that it is not left open over the rest of the
    // test.
    juce::PopupMenu::dismissAllActiveMenus();

    // The text differs from the old name, so if Escape were taken as Return, the file Other would
    // exist further down.
    edit ("/Demo/Drums/Hat", "Other")->getEditor()->onEscapeKey();
    ASSERT_NO_FATAL_FAILURE (waitForListing());
    auto* focusRow = edit ("/Demo/Drums/Hat", "Hat");
    focusRow->getEditor()->onFocusLost();
    EXPECT_NE (focusRow->getEditor(), nullptr) << "an unchanged name on focus loss ends nothing";
    // Gives a rename queued by mistake the time to run before the drive is checked.
    waitForDevice();
    EXPECT_TRUE (driveFile ("/Demo/Drums/Hat").existsAsFile());
    EXPECT_FALSE (driveFile ("/Demo/Drums/Other").exists());

    // Return with an empty name must leave the file as it is.
    edit ("/Demo/Drums/Hat", "")->getEditor()->onReturnKey();
    ASSERT_NO_FATAL_FAILURE (waitForListing());
    EXPECT_TRUE (driveFile ("/Demo/Drums/Hat").existsAsFile());

    edit ("/Demo/Drums/Hat", "HiHat")->getEditor()->onReturnKey();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return find ("/Demo/Drums/HiHat") != nullptr; }));
    ASSERT_NO_FATAL_FAILURE (waitForListing());
    EXPECT_EQ (find ("/Demo/Drums/Hat"), nullptr);
    EXPECT_TRUE (driveFile ("/Demo/Drums/HiHat").existsAsFile());
}

TEST_F (ElektronDriveTreeTest, DeletingASampleInUseAsksWithItsTracksAndRamSlot)
{
    struct Case
    {
        // Tracks count from 0 here and from 1 in the text, so {0, 3} reads "1, 4". RAM slots are
        // shown unchanged: 5 stays 5.
        std::vector<int> ramSlots, tracks;
        const char* text;
    };

    for (const auto& c :
         {Case{{5}, {0, 3}, "Used by tracks: 1, 4\nLoaded to Ram slot: 5"},
          Case{{}, {2}, "Used by track: 3\n"}, Case{{7}, {}, "Loaded to Ram slot: 7"}, Case{{1, 2}, {}, ""}})
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (Item::describeUsage ({c.ramSlots, c.tracks}), c.text);
    }

    ASSERT_NO_FATAL_FAILURE (connectAndList());

    // The demo's kick is in RAM slot 1 and on track 0.
    notify.nextAnswer = false;
    find ("/Demo/Drums/Kick")->deleteItem (true);
    // The question appears after the usage has been looked up, not within deleteItem, so the
    // messages are pumped until it is recorded.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !notify.shown.empty(); }));
    EXPECT_EQ (notify.shown[0].title, "File in use");
    EXPECT_EQ (notify.shown[0].message, "Used by track: 1\nLoaded to Ram slot: 1");
    // With the answer No, nothing may be queued for the device. Waiting first makes sure that a
    // stray deletion would have happened before the file is checked.
    waitForDevice();
    EXPECT_TRUE (driveFile ("/Demo/Drums/Kick").existsAsFile());

    notify.nextAnswer = true;
    // The item is looked up anew and asks a second time; the earlier No is not remembered.
    find ("/Demo/Drums/Kick")->deleteItem (true);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return find ("/Demo/Drums/Kick") == nullptr; }));
    EXPECT_FALSE (driveFile ("/Demo/Drums/Kick").exists());
    EXPECT_EQ (notify.shown.size(), 2u) << "the answer Yes deletes without asking again";

    // A sample nothing uses goes without a question.
    putOnDrive ("/Demo/Spare", 64);
    tree->refresh();
    ASSERT_NO_FATAL_FAILURE (waitForListing());
    find ("/Demo/Spare")->deleteItem (true);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return find ("/Demo/Spare") == nullptr; }));
    // Still the two questions asked about Kick, so Spare went without one.
    EXPECT_EQ (notify.shown.size(), 2u);
}

TEST_F (ElektronDriveTreeTest, ASecondDoubleClickCancelsTheFirstPreviewAndStopsItsDot)
{
    ASSERT_NO_FATAL_FAILURE (connectAndList());
    auto& kickRow = rowFor (*find ("/Demo/Drums/Kick"));
    auto& snareRow = rowFor (*find ("/Demo/Drums/Snare"));
    // A made-up event with a click count of 2. It names the kick's row, but the tests hand it to
    // other items too.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0,
                                  &kickRow, &kickRow, juce::Time(), {}, juce::Time(), 2, false);

    // Both are queued behind a held operation, so the first is skipped before it starts.
    juce::WaitableEvent gate;
    // Keeps the device's queue busy so that both previews are still waiting when the second click
    // comes. The wait ends after 20 seconds at the latest, so a lost signal cannot block the
    // worker for good.
    device().addBackgroundOperation ([&gate] (ElektronDevice&, SvDebugLogger&) { gate.wait (20000); });
    find ("/Demo/Drums/Kick")->itemDoubleClicked (click);
    // The dot starts within the click itself, before any message is pumped or any device work is
    // done.
    EXPECT_TRUE (kickRow.isBusy());
    find ("/Demo/Drums/Snare")->itemDoubleClicked (click);
    // The second click also stops the first row's dot at once, although the cancelled preview is
    // still in the queue.
    EXPECT_FALSE (kickRow.isBusy());
    EXPECT_TRUE (snareRow.isBusy());
    gate.signal();

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !snareRow.isBusy(); }));
    // Remembered so that the next preview can be told apart from this one and its removal checked.
    const auto first = tree->getLastPreviewFile();
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_TRUE (first.getFileName().startsWith ("Elektron"));
    EXPECT_EQ (first.getFileExtension(), ".wav");

    // A new preview removes the one before it; the view removes the last when it goes.
    find ("/Demo/Drums/Hat")->itemDoubleClicked (click);
    // The first click on Hat comes before the item has a row and the second after, so both
    // situations are covered.
    auto& hatRow = rowFor (*find ("/Demo/Drums/Hat"));
    find ("/Demo/Drums/Hat")->itemDoubleClicked (click);
    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([&] { return !hatRow.isBusy() && tree->getLastPreviewFile() != first; }));
    EXPECT_FALSE (first.exists());
    const auto second = tree->getLastPreviewFile();
    EXPECT_TRUE (second.existsAsFile());
    rows.clear();
    // Destroying the view has to remove the last preview file. The rows go first, as in TearDown,
    // which can reset the empty pointer again without harm.
    tree.reset();
    EXPECT_FALSE (second.exists());
}
} // namespace
