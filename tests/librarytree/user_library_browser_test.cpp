/*
 * Runs the library page against a small test library, from its answers to the page stack through
 * its commands and keys to a picture of it on screen. Three fixtures build on one another: the
 * bare page, the page with background operations and undo, and the page with a sync queue as well.
 * Each puts its services into the shared context before the page is made and takes them away after
 * the page is gone. The tests select rows in the page's own tree, invoke a command and pump
 * messages until the work is done, since much of it finishes in a later turn.
 */
#include "library_tree_fixture.h"

#include <common/sv_scoped_environment.h>
#include <common/sv_test_support.h>

#include <browser/sv_items_background_operation.h>
#include <database/sv_undo_manager_thread.h>
#include <librarytree/sv_user_library_browser.h>
#include <ui/sv_colour_scheme.h>

#include <sync/server_queue_actions.h>

#include "../sync/undoable_edit_fixture.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <set>

namespace
{
// The page owns the tree here, while the base fixture's helpers reach it through their own "tree"
// pointer. makeView and destroyView keep the two in step.
class LibraryPage : public svtest::LibraryTreeFixture
{
protected:
    void SetUp() override
    {
        folder ("Drums");
        file ("kick.wav", "Drums");
        folder ("Bass");
        makeView();
    }

    void makeView() override
    {
        page = std::make_unique<UserLibraryBrowser> (context, nullptr, nullptr);
        // Without a size the tree would have no area to lay its rows out in, and the tests that
        // compare bounds or read pixels depend on one.
        page->setSize (1200, 800);
        tree.reset (&page->getTree()); // borrowed: released in destroyView()
    }

    void destroyView() override
    {
        (void)tree.release();
        // The page may go only after the borrowed pointer has been released. Otherwise the tree
        // would be deleted twice, once by the page and once by the fixture.
        page.reset();
    }

    static juce::String selectedOf (CloudItemSelectionProvider& provider)
    {
        juce::StringArray names;

        for (auto& item : provider.getSelectedItems (0))
            names.add (item.getName());

        return names.joinIntoString (",");
    }

    std::unique_ptr<UserLibraryBrowser> page;
};

/** Stands in for the browser's own commands: counts "Remove from storage". */
struct RemoveFromStorageTarget : ApplicationCommands
{
    explicit RemoveFromStorageTarget (juce::ApplicationCommandManager& commandManager)
        : ApplicationCommands (commandManager, "SONIVAULT")
    {
        // Takes the id that the page's delete keys invoke and counts the calls, so no item has to
        // be removed from the library.
        addCommand (124, "Remove from storage", nullptr, [this] { ++runs; });
    }

    int runs = 0;
};

TEST_F (LibraryPage, AnswersThePageStackAsTheLibraryPageOverItsTree)
{
    EXPECT_EQ (page->getTitle(), "Library");
    EXPECT_EQ (page->getTabIcon(), -926);
    EXPECT_EQ (page->getComponent(), page.get());
    EXPECT_EQ (page->getName(), "UserLibraryBrowser");
    EXPECT_FALSE (page->canBeClosed());
    EXPECT_TRUE (page->isTabFixed());
    EXPECT_TRUE (page->allowsAuditionPlayer());
    EXPECT_EQ (page->getSelectionProvider(), &page->getTree());
    EXPECT_EQ (page->getFilterSource(), &page->getTree().getDisplayContext());
    EXPECT_EQ (page->getTreeView().getBounds(), page->getLocalBounds());
    EXPECT_EQ (page->getTree().getBounds(), page->getLocalBounds());

    // Commands go page, tree view, tree.
    EXPECT_EQ (page->getNextCommandTarget(), &page->getTreeView());
    EXPECT_EQ (page->getTreeView().getNextCommandTarget(), &page->getTree());
}

TEST_F (LibraryPage, OffersDownloadAndTagCopyAndPasteAndWithoutBetaFeaturesNoKitConversion)
{
    juce::Array<juce::CommandID> ids;
    page->getAllCommands (ids);
    // The comparison covers order as well as content, so it also proves that command 125, the kit
    // conversion, is not offered here.
    EXPECT_EQ (ids, juce::Array<juce::CommandID> ({5002, 5303, 5304}));

    for (auto id : {5002, 5303, 5304})
        EXPECT_NE (page->getCommandIcon (id), nullptr) << id;

    // Made without the browser's background operations: the commands run and do nothing.
    EXPECT_EQ (page->getTagClipboard(), nullptr);
    // Makes the page the place where commands are looked up, so the test does not depend on
    // keyboard focus. It is cleared again at the end because the manager keeps a plain pointer
    // that would outlive the page.
    commands.setFirstCommandTarget (page.get());
    itemNamed ("Drums")->setOpen (true);
    itemNamed ("kick.wav")->setSelected (true, true);
    // The second argument asks for a direct call instead of a posted one. The result true means
    // that a target handled the command, not that anything was copied.
    EXPECT_TRUE (commands.invokeDirectly (5303, false));
    EXPECT_TRUE (commands.invokeDirectly (5304, false));
    commands.setFirstCommandTarget (nullptr);
}

/** The page as the browser makes it: with its background operations and their undo history. */
class LibraryPageWithOperations : public LibraryPage
{
protected:
    void SetUp() override
    {
        parent.setSize (1200, 800);
        undoThread->setDatabase (&library);
        // Goes into the context before makeView, because the page is built from that context. The
        // base SetUp is not called; this fixture fills the library with its own rows.
        context.itemOperations = &operations;
        folder ("Drums");
        kick = file ("kick.wav", "Drums");
        snare = file ("snare.wav", "Drums");
        makeView();
        itemNamed ("Drums")->setOpen (true);
        commands.setFirstCommandTarget (page.get());
    }

    void TearDown() override
    {
        commands.setFirstCommandTarget (nullptr);
        // A running operation still uses the library and the undo manager, so the page and the
        // database may not be taken down until it has ended.
        svtest::pumpMessagesUntil ([&] { return !operations.isRunning(); });
        LibraryPage::TearDown();
        undoThread->setDatabase (nullptr);
    }

    /** Selects the file's row, runs the command and waits for its operation to end. */
    void runOn (const juce::String& name, juce::CommandID command)
    {
        // Deselects everything else first, so the command works on this one row. An ASSERT that
        // fails here ends the helper, and the calling test carries on.
        itemNamed (name)->setSelected (true, true);
        ASSERT_TRUE (commands.invokeDirectly (command, false));
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !operations.isRunning(); }));
    }

    // Returns a set, so that comparisons do not depend on the order in which the library lists the
    // tags.
    std::set<juce::Uuid> tagsOf (const juce::Uuid& uuid)
    {
        const auto tags = CloudItem::forUuid (library, uuid).getTagUuids();
        return {tags.begin(), tags.end()};
    }

    SvUndoManagerThread::Reference undoThread; // undoes the library edits
    juce::Component parent;
    juce::UndoManager undoManager;
    // Holds references to the library, the parent and the undo manager, so the latter two must be
    // declared before it and are then destroyed after it.
    SvItemsBackgroundOperationManager operations{library, parent, undoManager};
    juce::Uuid kick, snare;
    // A default-made juce::Uuid is a fresh random one, so these are three different tags without
    // further setup.
    const juce::Uuid kept, gone, other; // kick's tags and snare's own one
};

TEST_F (LibraryPageWithOperations, ConvertsTheSelectedGroupFilesIntoKitsOnTheDesktop)
{
    juce::TemporaryFile home;
    // TemporaryFile just picks an unused name; here it is turned into a folder that stands in for
    // the home folder, so the kits do not land on the real desktop.
    ASSERT_TRUE (home.getFile().createDirectory().wasOk());
    const svtest::ScopedEnvironmentVariable homeVariable ("HOME", home.getFile().getFullPathName());
    svtest::RecordingNotify notices;

    folder ("Groups");
    file ("kit one.mxgrp", "Groups");
    file ("kit two.MXGRP", "Groups");
    tree->refreshAll();
    itemNamed ("Groups")->setOpen (true);
    itemNamed ("kit one.mxgrp")->setSelected (true, true);
    // The false keeps the first row selected, so both files go to the converter together.
    itemNamed ("kit two.MXGRP")->setSelected (true, false);
    page->convertSelectedGroups(); // what command 125 runs for an account with beta features

    EXPECT_EQ (page->getKitConverter().getLog().getName(), "SVDK generator");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !notices.shown.empty(); }));
    EXPECT_EQ (notices.shown[0].title, "Processing Complete WITH ISSUES") << "the group was never downloaded";
    EXPECT_EQ (notices.shown[0].message, "Items converted: [1]. Issue count: [1]. See log for details.");
    EXPECT_TRUE (home.getFile().getChildFile ("Desktop/SonivaultDrumkits/kit one.svdk").existsAsFile());
    EXPECT_TRUE (itemNamed ("kit one.mxgrp")->isSelected()) << "the selection stays";
    // The temporary file's own clean-up cannot remove a folder that still has files in it, so the
    // contents are deleted here.
    home.getFile().deleteRecursively();
}

TEST_F (LibraryPageWithOperations, CopiesAndPastesTagsBetweenFilesAsOneUndoStep)
{
    ASSERT_NE (page->getTagClipboard(), nullptr);

    for (const auto& [uuid, tag] : {std::pair{kick, kept}, std::pair{kick, gone}, std::pair{snare, other}})
        ASSERT_TRUE (CloudItem::forUuid (library, uuid).assignTag (tag));

    runOn ("kick.wav", 5303);
    // Counts files, not tags: kick.wav has two tags at this moment and the count is 1.
    EXPECT_EQ (page->getTagClipboard()->getNumCopied(), 1);

    // Tags are read when pasting, not when copying.
    ASSERT_TRUE (CloudItem::forUuid (library, kick).removeTag (gone));
    runOn ("snare.wav", 5304);
    // Pasting replaces the tags and does not add to them: snare had "other" and ends with just
    // "kept". The tag taken off kick after the copy does not come back.
    EXPECT_EQ (tagsOf (snare), (std::set<juce::Uuid>{kept}));
    EXPECT_EQ (tagsOf (kick), (std::set<juce::Uuid>{kept}));

    ASSERT_TRUE (undoManager.undo());
    // The paste removes one tag and adds another, yet a single undo restores snare completely. The
    // tags set up at the start were assigned outside the undo history, so nothing is left to undo.
    EXPECT_FALSE (undoManager.canUndo()) << "the paste is one step";
    EXPECT_EQ (tagsOf (snare), (std::set<juce::Uuid>{other}));

    ASSERT_TRUE (undoManager.redo());
    EXPECT_EQ (tagsOf (snare), (std::set<juce::Uuid>{kept}));
}

/** The page with a sync queue that stores its actions without sending them. */
class LibraryPageWithDownloads : public LibraryPageWithOperations
{
protected:
    void SetUp() override
    {
        // The queue must exist before the base SetUp makes the page from the context. Both the
        // library and the context keep plain pointers to it.
        queue = svsynctest::makeLibraryQueue (api, library, queueFolder.get());
        library.setServerQueue (queue.get());
        context.serverQueue = queue.get();
        LibraryPageWithOperations::SetUp();
    }

    void TearDown() override
    {
        // The reverse of SetUp: the page goes first, then the library lets go of the queue, and
        // the queue is destroyed last, so nobody is left with a dangling pointer.
        LibraryPageWithOperations::TearDown();
        library.setServerQueue (nullptr);
        queue.reset();
    }

    int stateOf (const juce::Uuid& uuid) { return CloudItem::forUuid (library, uuid).getLocalFileState(); }

    svtest::TempFolder queueFolder;
    svtest::RecordingStatus status;
    svsynctest::SwitchedOffApi api{status, nullptr};
    std::unique_ptr<ServerQueue> queue;
};

TEST_F (LibraryPageWithDownloads, DownloadInBackgroundQueuesTheFilesOfTheSelectedFolder)
{
    // Only the folder is selected, yet both files in it change state, so the command works its way
    // down from a folder to its files.
    runOn ("Drums", UserLibraryBrowser::downloadInBackgroundCommand);

    EXPECT_EQ (stateOf (kick), ServerQueueDownloadState::queued);
    EXPECT_EQ (stateOf (snare), ServerQueueDownloadState::queued);
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&] { return queue->getDiskQueue().count (ServerQueuePriority::downloads) == 1; }))
        << "both files in one action";
}

// The keys must report themselves as used at once but run the command later. The counter is
// therefore read twice: unchanged straight after the key press, one higher once messages have been
// delivered. Letter and return keys are refused and never count.
TEST_F (LibraryPage, DeleteAndBackspaceRunRemoveFromStorageInALaterTurn)
{
    RemoveFromStorageTarget browserCommands (commands);
    commands.setFirstCommandTarget (&browserCommands);

    struct Case
    {
        juce::KeyPress key;
        bool used;
    };

    const Case cases[] = {
        {juce::KeyPress (juce::KeyPress::deleteKey), true},
        {juce::KeyPress (juce::KeyPress::backspaceKey), true},
        {juce::KeyPress ('a', 0, 'a'), false},
        {juce::KeyPress (juce::KeyPress::returnKey), false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        const auto before = browserCommands.runs;
        EXPECT_EQ (page->keyPressed (c.key), c.used);
        EXPECT_EQ (browserCommands.runs, before) << "run at once";
        svtest::deliverPendingMessages();
        EXPECT_EQ (browserCommands.runs, before + (c.used ? 1 : 0));
    }

    // The target is a local object, so the manager has to forget it before the test ends.
    commands.setFirstCommandTarget (nullptr);
}

TEST_F (LibraryPage, LibraryChangedMessageRefreshesAndSortsTheWholeTree)
{
    itemNamed ("Drums")->setOpen (true);
    ASSERT_EQ (itemNamed ("Drums")->getNumSubItems(), 1);

    // Rows written behind the tree's back, as a sync writes them, then the bus message.
    file ("clap.wav", "Drums");
    folder ("Ambient");
    // Shows that the tree does not notice the new rows by itself, so the refresh checked below
    // comes from the message.
    EXPECT_EQ (itemNamed ("clap.wav"), nullptr);

    bus.post<UserLibraryBrowser::LibraryChangedMessage>();
    svtest::deliverPendingMessages();

    // The item is looked up again because a refresh may replace tree items, and a pointer from
    // before it could be stale.
    auto* drums = itemNamed ("Drums");
    ASSERT_NE (drums, nullptr);
    ASSERT_EQ (drums->getNumSubItems(), 2);
    EXPECT_EQ (dynamic_cast<SvTreeItem*> (drums->getSubItem (0))->getItem().getName(), "clap.wav");
    auto* root = tree->getRootItem();
    // Ambient, Bass and Drums. The new folder was added last but comes first, which proves the
    // sorting at the top level; clap.wav before kick.wav proves it inside an opened folder.
    ASSERT_EQ (root->getNumSubItems(), 3);
    EXPECT_EQ (dynamic_cast<SvTreeItem*> (root->getSubItem (0))->getItem().getName(), "Ambient");
    EXPECT_TRUE (drums->isOpen());
}

//==============================================================================
/** A page over a small library on screen, saved as a picture. */
TEST_F (LibraryPage, PictureOfThePageShowsTheHeaderAndTheOpenedRows)
{
    for (auto* pack : {"Analog Drums", "Lo-Fi Keys", "Vocal Chops"})
    {
        folder (pack);

        // Builds the file name from the folder name, so "Lo-Fi Keys" gives "lo-fi_keys_1.wav" to
        // "lo-fi_keys_3.wav". The row look-ups in this test rely on that form.
        for (int i = 1; i <= 3; ++i)
            file (juce::String (pack).toLowerCase().replaceCharacter (' ', '_') + "_" + juce::String (i) + ".wav", pack);
    }

    tree->refreshAll();
    itemNamed ("Lo-Fi Keys")->setOpen (true);
    itemNamed ("lo-fi_keys_2.wav")->setSelected (true, true);

    page->setSize (900, 400);
    page->addToDesktop (0);
    page->setVisible (true);
    svtest::pumpMessagesUntil ([&] { return page->isShowing(); });
    svtest::pumpMessagesFor (200);
    const auto picture = page->createComponentSnapshot (page->getLocalBounds());
    page->removeFromDesktop();

    const auto outputFolder = svtest::getTestOutputFolder();
    ASSERT_TRUE (outputFolder.createDirectory().wasOk());
    const auto file = outputFolder.getChildFile ("library_page.png");
    // A JUCE file stream appends to an existing file, so a picture from an earlier run must be
    // deleted first. The inner block then closes the stream before the file is read back.
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }

    const auto read = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (read.isValid());
    EXPECT_EQ (read.getBounds(), juce::Rectangle<int> (0, 0, 900, 400));

    // The filter toolbar over the top; the background outside the rows below it; the selected
    // row stands out from the one below it.
    const auto toolbarBottom = page->getTreeView().getFilterToolbar().getBottom();
    EXPECT_EQ (read.getPixelAt (2, 2), SvColours::filterToolbarBg);
    EXPECT_EQ (read.getPixelAt (2, toolbarBottom + 2), SvColours::searchRowBg);
    // An item's position is relative to the tree view, so the view's own offset is added to reach
    // the row in the picture.
    const auto rowCentre = [&] (const char* name)
    { return tree->getTreeView().getY() + itemNamed (name)->getItemPosition (true).getCentreY(); };
    const auto selectedY = rowCentre ("lo-fi_keys_2.wav"), plainY = rowCentre ("lo-fi_keys_3.wav");
    // Neighbouring rows are 20 pixels apart. If the row height changes, this number has to follow.
    EXPECT_EQ (selectedY + 20, plainY);
    EXPECT_NE (read.getPixelAt (600, selectedY), read.getPixelAt (600, plainY));
    EXPECT_EQ (read.getPixelAt (600, plainY), SvColours::searchRowBg);
}

} // namespace

TEST_F (LibraryPage, TheToolbarsPaneButtonSwitchesThePageBetweenOneAndTwoPanes)
{
    auto& toolbar = page->getTreeView().getFilterToolbar();
    auto& pageTree = page->getTree();
    ASSERT_FALSE (pageTree.isDoublePaneView());

    toolbar.getDoublePaneButton().triggerClick();
    // The click is posted, so the message loop has to run before the pane count can change.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_TRUE (pageTree.isDoublePaneView());
    ASSERT_NE (pageTree.getResultsColumn(), nullptr);

    // The toolbar labels its panes around the split the tree's column has.
    ASSERT_TRUE (toolbar.getPaneSplit);
    EXPECT_GT (toolbar.getPaneSplit(), 0);
    EXPECT_LT (toolbar.getPaneSplit(), pageTree.getWidth());

    toolbar.getDoublePaneButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (pageTree.isDoublePaneView());
    // Going back to one pane leaves no results column, so a pointer to it must not be kept across
    // a switch.
    EXPECT_EQ (pageTree.getResultsColumn(), nullptr);
}
