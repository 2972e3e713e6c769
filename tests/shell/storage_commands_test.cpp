// The browser's cloud storage and collection commands against the running application's library:
// moves into a chosen or the last folder (first item only, storage items only, never into the
// folder they are in), quick add, the chooser behind "Add to Cloud Storage...", adding the
// selection to a new or the last collection, the root commands that reach the user-content
// manager, and the hooks every results view gets from the browser.

#include "sample_browser_fixture.h"

#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/sv_items_background_operation.h>
#include <collections/sv_collections.h>
#include <collections_views/sv_collections_utils.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <foundation/z_crash_submitter.h>
#include <librarytree/sv_select_folder_dialog.h>
#include <librarytree/sv_storage_commands.h>
#include <librarytree/sv_user_library_browser.h>
#include <results/results_context_menu.h>
#include <results/sv_filter_results_view.h>
#include <results/sv_filter_results_view_container.h>
#include <shell/sample_browser.h>
#include <ui/sv_app_status.h>
#include <ui/sv_full_screen_dialog.h>
#include <usercontent/sv_user_content.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace storagecommandstest
{
using StorageSelection = samplebrowsertest::FixedSelection;

class StorageCommandsTest : public samplebrowsertest::SampleBrowserTest
{
protected:
    void SetUp() override
    {
        SampleBrowserTest::SetUp();

        if (HasFatalFailure())
            return;

        // A command of the test must not meet the start's last step, which changes the selection.
        waitForStartUpsLastStep();

        if (HasFatalFailure())
            return;

        ASSERT_NE (browser->getItemOperations(), nullptr);
        userContentService = browser->getSystemContext().userContent;
        ASSERT_NE (userContentService, nullptr);
    }

    void TearDown() override
    {
        stack().getSelectionManager().setSelectionProvider (nullptr);
        SampleBrowserTest::TearDown();
    }

    /** The storage root with two folders, each holding storage files, and a file that is not in
        cloud storage although it lies in one of its folders.
    */
    void makeStorage()
    {
        storage = addRootFolder ("Cloud Storage", cloudStorage);
        folderA = addRow (storage, "A", true);
        folderB = addRow (storage, "B", true);
        a1 = addRow (folderA, "a1.wav", false);
        a2 = addRow (folderA, "a2.wav", false);
        b1 = addRow (folderB, "b1.wav", false);
        notStorage = addRow (folderA, "plain.wav", false, userContent);
    }

    CloudItem addRow (const CloudItem& parent, const juce::String& name, bool isFolder,
                      juce::uint64 flags = cloudStorage)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (database->getDb(), uuid, parent.getUuid(), name, isFolder, flags);
        return CloudItem::forUuid (*database, uuid);
    }

    juce::Uuid parentOf (const CloudItem& item) { return CloudItem::forUuid (*database, item.getUuid()).getParentUuid(); }

    /** Makes the items the browser's selection and runs the command. */
    void runWith (std::vector<CloudItem> items, juce::CommandID command)
    {
        selection = std::make_unique<StorageSelection> (browser->getItemOperations(), std::move (items));
        stack().getSelectionManager().setSelectionProvider (selection.get());
        ASSERT_TRUE (content->getCommandManager().invokeDirectly (command, false)) << command;
        waitForOperation();
    }

    void waitForOperation()
    {
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !browser->getItemOperations()->isRunning(); }));
        svtest::deliverPendingMessages(); // the edits' hand-over to the undo manager
    }

    /** Selects the named folder in the open chooser and presses "OK". */
    void chooseInDialog (const juce::String& folderName)
    {
        auto* dialog = browser->getStorageCommands().getFolderChooser();
        ASSERT_NE (dialog, nullptr);
        ASSERT_EQ (browser->getLayoutHolder().getOverlay(), dialog);

        auto& tree = dialog->getTree();
        FastTreeViewItem* row = nullptr;

        for (int i = 0; i < tree.getNumRowsInTree(); ++i)
            if (auto* folder = dynamic_cast<FolderSelectionTreeItem*> (tree.getItemOnRow (i)))
                if (folder->getFolder().getName() == folderName)
                    row = folder;

        ASSERT_NE (row, nullptr) << folderName;
        row->setSelected (true, true);
        dialog->getButton (1)->triggerClick(); // "OK"
        svtest::deliverPendingMessages();
    }

    juce::StringArray logLinesWith (const juce::String& text)
    {
        return svtest::usageLogLinesWith (logFolder.get(), text);
    }

    svtest::TempFolder logFolder;
    std::unique_ptr<SvAnalyticsManager> analytics =
        std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");
    UserContent* userContentService = nullptr;
    std::unique_ptr<StorageSelection> selection;
    CloudItem storage, folderA, folderB, a1, a2, b1, notStorage;
};

//==============================================================================
TEST_F (StorageCommandsTest, MoveToLastFolderMovesOnlyTheFirstStorageItemNotAlreadyThere)
{
    makeStorage();
    userContentService->setLastCloudStorageFolder (folderB);

    const struct
    {
        const char* what;
        std::vector<CloudItem> selected;
        bool firstMoves;
    } cases[] = {
        {"two storage files: the first alone", {a1, a2}, true},
        {"the first is not in cloud storage: nothing", {notStorage, a2}, false},
        {"the first is in the folder already: nothing", {b1, a2}, false},
        {"a folder moves itself, not what it holds", {folderA, b1}, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::map<juce::Uuid, juce::Uuid> parentsBefore;

        for (const auto& item : {folderA, a1, a2, b1, notStorage})
            parentsBefore[item.getUuid()] = parentOf (item);

        runWith (c.selected, 122);

        for (size_t i = 0; i < c.selected.size(); ++i)
        {
            const auto& item = c.selected[i];
            const auto expected = (i == 0 && c.firstMoves) ? folderB.getUuid() : parentsBefore[item.getUuid()];
            EXPECT_EQ (parentOf (item), expected) << item.getName();
        }

        // What a folder holds goes with it, not anywhere else.
        EXPECT_EQ (parentOf (a2), parentsBefore[a2.getUuid()]);

        // Each move is one undo step; undone, the library is as it was for the next case.
        if (c.firstMoves)
        {
            ASSERT_TRUE (content->getUndoManager().undo());
            EXPECT_EQ (parentOf (c.selected.front()), parentsBefore[c.selected.front().getUuid()]);
        }
    }
}

TEST_F (StorageCommandsTest, MoveToAChosenFolderRemembersItForTheNextMoveAndTheMenu)
{
    makeStorage();
    ASSERT_FALSE (userContentService->getLastCloudStorageFolder().isValid());

    // Without a last folder the quick commands do nothing.
    runWith ({a1}, 122);
    runWith ({a1}, 119);
    EXPECT_EQ (parentOf (a1), folderA.getUuid());
    EXPECT_TRUE (logLinesWith ("message=adding to cloud storage").isEmpty());

    runWith ({a1, a2}, 121);
    chooseInDialog ("B");
    waitForOperation();

    EXPECT_EQ (browser->getLayoutHolder().getOverlay(), nullptr) << "the chooser closes";
    EXPECT_EQ (userContentService->getLastCloudStorageFolder().getUuid(), folderB.getUuid());
    EXPECT_EQ (parentOf (a1), folderB.getUuid());
    EXPECT_EQ (parentOf (a2), folderA.getUuid()) << "only the first selected item moves";

    // The last folder now serves "Move (last folder)".
    runWith ({a2}, 122);
    EXPECT_EQ (parentOf (a2), folderB.getUuid());
}

TEST_F (StorageCommandsTest, AddingToCloudStorageHandsTheChosenOrLastFolderToTheUserContent)
{
    makeStorage();
    const auto addedTo = [this] (const CloudItem& folder)
    { return logLinesWith ("message=adding to cloud storage").joinIntoString ("\n").contains ("uuid=" + folder.getUuid().toString()); };

    // "Add to Cloud Storage..." asks; the chosen folder receives the selection.
    runWith ({notStorage}, 118);
    chooseInDialog ("A");
    EXPECT_TRUE (addedTo (folderA));
    EXPECT_EQ (browser->getLayoutHolder().getOverlay(), nullptr);
    EXPECT_EQ (userContentService->getLastCloudStorageFolder().getUuid(), folderA.getUuid())
        << "the folder that received the copy is the one offered next";

    // "Quick add" goes to the last folder without asking.
    userContentService->setLastCloudStorageFolder (folderB);
    runWith ({notStorage}, 119);
    EXPECT_TRUE (addedTo (folderB));
    EXPECT_EQ (browser->getLayoutHolder().getOverlay(), nullptr);
}

TEST_F (StorageCommandsTest, OfflineTheChosenFolderReceivesNothingAndTheUserIsTold)
{
    makeStorage();
    auto* api = browser->getSystemContext().apiClient;
    ASSERT_NE (api, nullptr);

    // No answer can bring the client back online while the test looks.
    service.server.stop();
    api->setOnline (false);
    svtest::deliverPendingMessages();
    ASSERT_FALSE (api->isOnline());

    svtest::RecordingNotify notices;
    runWith ({notStorage}, 118);
    chooseInDialog ("B");
    svtest::deliverPendingMessages(); // the error reaches the user from the message loop

    EXPECT_EQ (browser->getLayoutHolder().getOverlay(), nullptr) << "the chooser closes";

    const auto namesInB = [this]
    {
        juce::StringArray names;

        for (const auto& child :
             CloudItem::forUuid (*database, folderB.getUuid()).getChildren (CloudItem::allChildren))
            names.add (child.getName());

        return names.joinIntoString (",");
    };

    EXPECT_EQ (namesInB(), "b1.wav");
    EXPECT_FALSE (userContentService->getLastCloudStorageFolder().isValid());

    const auto refusals =
        std::count_if (notices.shown.begin(), notices.shown.end(),
                       [] (const svtest::RecordingNotify::Shown& shown)
                       {
                           return shown.title == "Message" &&
                                  shown.message.startsWith ("Cannot add to cloud storage when offline.");
                       });
    EXPECT_EQ (refusals, 1);

    const auto records = logLinesWith ("message=Cannot add to cloud storage when offline.");
    ASSERT_EQ (records.size(), 1);
    EXPECT_TRUE (records[0].contains ("criticality=ERROR")) << records[0];
}

TEST_F (StorageCommandsTest, WithoutAStorageRootNoChooserOpens)
{
    for (const auto command : {118, 121})
    {
        SCOPED_TRACE (command);
        runWith ({}, command);
        EXPECT_EQ (browser->getStorageCommands().getFolderChooser(), nullptr);
    }

    EXPECT_EQ (logLinesWith ("Cannot find cloud storage root.  Resync your library before trying again.").size(), 2);
}

TEST_F (StorageCommandsTest, TheCollectionCommandsAddTheSelectionToANewOrTheLastCollection)
{
    makeStorage();
    const svtest::ScopedAppOption noLastCollection{SettingsKeys::last_collection_item_was_added_to,
                                                   juce::String::repeatedString ("0", 32)};
    auto* collections = browser->getSystemContext().collections;
    ASSERT_NE (collections, nullptr);
    auto* utils = dynamic_cast<SvCollectionsUtils*> (browser->getCollectionsUtils());
    ASSERT_NE (utils, nullptr);
    const auto numCollections = collections->getAllCollectionRows().size();

    // No collection added to yet: "Add to last collection" has nowhere to go.
    runWith ({a1}, 7024);
    EXPECT_EQ (collections->getAllCollectionRows().size(), numCollections);

    // "Add to New Collection" makes one, first in the list, and adds the selection to it.
    runWith ({a1}, 7025);
    const auto made = SvCollections::parseUuid (
        zel::getAppOptions()->getValue (SettingsKeys::last_collection_item_was_added_to).toString());
    ASSERT_FALSE (made.isNull());
    const auto row = collections->getCollectionRow (made);
    ASSERT_TRUE (row.has_value());
    EXPECT_EQ (row->position, 0);
    EXPECT_TRUE (row->name.startsWith ("New Collection #")) << row->name;
    ASSERT_NE (utils->getStatusMessage(), nullptr);
    EXPECT_EQ (utils->getStatusMessage()->getText(), "a1.wav was added to " + row->name);

    // The last collection then takes the next selection.
    runWith ({b1}, 7024);
    EXPECT_EQ (utils->getStatusMessage()->getText(), "b1.wav was added to " + row->name);

    SvCollections::CollectionDatabaseLease lease (*collections, made);
    ASSERT_NE (lease.getDatabase(), nullptr);

    for (const auto& item : {a1, b1})
        EXPECT_TRUE (CloudItem::forUuid (*lease.getDatabase(), item.getUuid()).isValid()) << item.getName();

    const auto waiting = browser->getCommandsWithoutHandlers();

    for (const auto command : {7024, 7025})
        EXPECT_EQ (std::count (waiting.begin(), waiting.end(), command), 0) << command;
}

TEST_F (StorageCommandsTest, RootCommandsReachTheUserContentManager)
{
    svtest::RecordingNotify notices; // questions are declined at once: nothing is removed
    const auto root = addRow (CloudItem::forUuid (*database, SpecialUuids::rootItem), "Gone Drive", true, userContent);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return userContentService->isStarted(); }));

    int chooserOpened = 0;
    userContentService->setFolderChooser ([&chooserOpened] (std::function<void (const juce::File&)> onChosen)
                                          {
                                              ++chooserOpened;
                                              onChosen ({});
                                          });

    const struct
    {
        juce::CommandID command;
        const char* shownTitle; // nullptr: the folder chooser opens instead
    } cases[] = {
        {117, "Remove user content from Sonivault?"},
        {5205, "Folder missing"},
        {5203, nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.command);
        notices.shown.clear();
        chooserOpened = 0;
        runWith ({root}, c.command);

        if (c.shownTitle == nullptr)
        {
            EXPECT_EQ (chooserOpened, 1);
            EXPECT_TRUE (notices.shown.empty());
            continue;
        }

        ASSERT_EQ (notices.shown.size(), 1u);
        EXPECT_EQ (notices.shown[0].title, c.shownTitle);
        EXPECT_EQ (chooserOpened, 0);
    }

    userContentService->setFolderChooser (nullptr);
}

TEST_F (StorageCommandsTest, RemoveFromStorageAsksFirstByCommandAndByTheLibraryPagesKeys)
{
    svtest::RecordingNotify notices;
    makeStorage();
    const auto a3 = addRow (folderA, "a3.wav", false);

    const auto isGone = [this] (const CloudItem& item) { return !CloudItem::forUuid (*database, item.getUuid()).isValid(); };

    // Declined: nothing changes.
    runWith ({a1, folderB}, 124);
    ASSERT_EQ (notices.shown.size(), 1u);
    EXPECT_EQ (notices.shown[0].title, "Delete from cloud storage");
    EXPECT_EQ (notices.shown[0].message, "Do you want to remove 2 items and all sub-items from cloud storage?");
    svtest::pumpMessagesFor (200);
    EXPECT_FALSE (isGone (a1) || isGone (folderB) || isGone (b1));

    // "OK": the file, the folder and what is inside it go; the rest stays.
    notices.nextAnswer = true;
    runWith ({a1, folderB}, 124);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return isGone (a1) && isGone (folderB) && isGone (b1); }));
    EXPECT_FALSE (isGone (a2) || isGone (a3) || isGone (notStorage) || isGone (storage));

    // Delete and Backspace on the library page act on its tree's selection.
    const struct
    {
        int key;
        CloudItem item;
    } keys[] = {{juce::KeyPress::deleteKey, a2}, {juce::KeyPress::backspaceKey, a3}};

    for (const auto& k : keys)
    {
        SCOPED_TRACE (k.item.getName());
        stack().getSelectionManager().setSelectionProvider (nullptr);
        content->getMessageBus().post<samplebrowsertest::ShowItemInLibrary> (k.item.getUuid());
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&] { return selectedInLibrary() == std::vector<juce::Uuid>{k.item.getUuid()}; }));

        auto* page = currentPage<UserLibraryBrowser>();
        ASSERT_NE (page, nullptr);
        notices.shown.clear();
        EXPECT_TRUE (page->keyPressed (juce::KeyPress (k.key)));
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !notices.shown.empty(); }));
        EXPECT_EQ (notices.shown[0].message, "Do you want to remove 1 items from cloud storage?");
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return isGone (k.item); }));
    }

    EXPECT_FALSE (isGone (notStorage) || isGone (folderA) || isGone (storage));
}

TEST_F (StorageCommandsTest, ANewSearchTabsViewsGetTheBrowsersMenuHooks)
{
    makeStorage();
    auto* page = browser->openNewSearchTab();
    ASSERT_NE (page, nullptr);

    for (auto* view : {&page->getStoreView(), &page->getLibraryView()})
    {
        ASSERT_TRUE (view->currentPageContentUuid != nullptr);
        ASSERT_TRUE (view->removeFromCollection != nullptr);
        ASSERT_TRUE (view->completeMenuContext != nullptr);

        // The content uuid is the current page's: the search page shows no collection.
        EXPECT_EQ (view->currentPageContentUuid(), page->getContentUuid());

        ResultsMenuContext context;
        view->completeMenuContext (context);
        ASSERT_TRUE (context.lastCloudStorageFolder != nullptr);
        EXPECT_FALSE (context.lastCloudStorageFolder().isValid());

        // The menu reads the last folder when it opens, not when the page was made.
        userContentService->setLastCloudStorageFolder (folderB);
        EXPECT_EQ (context.lastCloudStorageFolder().getUuid(), folderB.getUuid());
        userContentService->setLastCloudStorageFolder (CloudItem());
    }

    // "Remove from collection" reaches the browser's collections helper.
    auto* collections = browser->getSystemContext().collections;
    ASSERT_NE (collections, nullptr);
    const juce::Uuid collectionId;
    ASSERT_TRUE (collections->createCollection (collectionId));
    const auto collection = *collections->getCollectionRow (collectionId);
    browser->getCollectionsUtils()->addOrRemoveItems ({a1}, collection, true);
    waitForOperation();

    const auto holdsA1 = [&]
    {
        SvCollections::CollectionDatabaseLease lease (*collections, collectionId);
        return lease.getDatabase() != nullptr &&
               CloudItem::forUuid (*lease.getDatabase(), a1.getUuid()).isValid();
    };

    ASSERT_TRUE (holdsA1());
    page->getStoreView().removeFromCollection (collection, {a1});
    waitForOperation();
    EXPECT_FALSE (holdsA1());
    auto* utils = dynamic_cast<SvCollectionsUtils*> (browser->getCollectionsUtils());
    ASSERT_TRUE (utils != nullptr && utils->getStatusMessage() != nullptr);
    EXPECT_EQ (utils->getStatusMessage()->getText(), "a1.wav was removed from " + collection.name);

    // A second tab is reached as well, while the first keeps its hooks.
    auto* second = browser->openNewSearchTab();
    ASSERT_NE (second, nullptr);
    EXPECT_TRUE (second->getStoreView().completeMenuContext != nullptr);
    EXPECT_TRUE (page->getLibraryView().completeMenuContext != nullptr);
}
} // namespace storagecommandstest
