// The sample browser in the running application: its start-up opens the launch, home and library
// pages; the vertical layout gives the view stack 70 % and the player 30 %, and a docked component
// a fixed row above the player; the Elektron sidebar is added once; asked on the message bus to
// show an item, it selects it on the library page; "Rename in library" opens the rename dialog for
// the one selected folder; and the library page lists what a sync brought in.

#include "sample_browser_fixture.h"
#include "shell_test_support.h"

#include <api/api_test_server.h>
#include <auditionplayer/sv_status_bar_widgets.h>
#include <browser/sv_navigation_toolbar.h>
#include <browser/sv_view_stack_tab_bar.h>
#include <collections/sv_collections.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <editor_views/effects_dock.h>
#include <elektron_views/sv_elektron_sidebar.h>
#include <librarytree/sv_rename_user_content_folder_dialog.h>
#include <librarytree/sv_tree_item.h>
#include <results/sv_filter_results_view_container.h>
#include <searchbox/sv_recent_searches.h>
#include <shell/sample_browser.h>
#include <shell/sv_main_content_component.h>
#include <svsdk/sv_ids.h>
#include <sync/cloud_item_inbound_synchroniser.h>
#include <sync/server_queue.h>
#include <sync/sv_account_information.h>
#include <sync/sv_preview_agent.h>
#include <sync/sv_preview_link_cache.h>
#include <sync/sv_waveform_preview_cache.h>
#include <ui/application_commands.h>
#include <ui/sv_app_status.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>
#include <zel/zel_stored_password.h>

#include <gtest/gtest.h>

#include <set>

namespace samplebrowsertest
{
//==============================================================================
TEST_F (SampleBrowserTest, ShowItemMessageSelectsTheItemOnTheLibraryPage)
{
    // Made after the page read the library, as a folder just created or synced in is.
    const auto drums = addRootFolder ("Drums", userContent);
    const auto loops = addRootFolder ("Loops", userContent);

    content->getCommandManager().invokeDirectly (106, false); // another page is in front
    ASSERT_NE (browser->getViewStack().getCurrentLayer()->getSelectionProvider(),
               browser->getLibrarySelection());

    for (const auto& folder : {drums, loops})
    {
        content->getMessageBus().post<ShowItemInLibrary> (folder.getUuid());
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&] { return selectedInLibrary() == std::vector<juce::Uuid>{folder.getUuid()}; }))
            << "the item is selected alone, replacing the selection before";
        EXPECT_EQ (browser->getViewStack().getCurrentLayer()->getSelectionProvider(),
                   browser->getLibrarySelection());
    }

    // An item the library does not hold leaves the selection as it is.
    EXPECT_FALSE (browser->showInUserLibrary (juce::Uuid()));
    EXPECT_EQ (selectedInLibrary(), std::vector<juce::Uuid>{loops.getUuid()});
}

TEST_F (SampleBrowserTest, RenameInLibraryOpensTheDialogForTheOneSelectedFolder)
{
    const auto drums = addRootFolder ("Drums", userContent);
    auto& commands = content->getCommandManager();

    // Nothing selected: the command does nothing.
    commands.invokeDirectly (5204, false);
    EXPECT_EQ (browser->getRenameDialog(), nullptr);

    ASSERT_TRUE (browser->showInUserLibrary (drums.getUuid()));

    commands.invokeDirectly (5204, false);
    auto* dialog = browser->getRenameDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (browser->getLayoutHolder().getOverlay(), dialog);
    EXPECT_EQ (dialog->getFolder(), drums);
    EXPECT_EQ (dialog->getText(), "Drums");

    // A second command replaces the first dialog.
    commands.invokeDirectly (5204, false);
    EXPECT_NE (browser->getRenameDialog(), nullptr);
    EXPECT_EQ (browser->getLayoutHolder().getOverlay(), browser->getRenameDialog());

    browser->getRenameDialog()->getTextEditor().setText ("My Drums", false);
    browser->getRenameDialog()->getOkButton().triggerClick();

    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return CloudItem::forUuid (*database, drums.getUuid()).getDisplayName() == "My Drums"; }));
    EXPECT_EQ (browser->getLayoutHolder().getOverlay(), nullptr);
}

TEST_F (SampleBrowserTest, CloudStorageFolderIsTheFirstRootChildMarkedAsStorage)
{
    auto& userContentService = *content->getServices().userContent;
    EXPECT_TRUE (userContentService.getCloudStorageFolder().isNull()) << "a library without storage";

    addRootFolder ("My Folders", userContent);
    const auto storage = addRootFolder ("Cloud Storage", cloudStorage);
    addRootFolder ("Old Storage", cloudStorage);

    EXPECT_EQ (userContentService.getCloudStorageFolder(), storage);
}
TEST_F (SampleBrowserTest, TheLibraryPageShowsWhatASyncBroughtInAndKeepsTheChoice)
{
    // The session's own inbound sync brings the account's demo folder in; the page lists it
    // without being asked to read the library again.
    const juce::Uuid demoItem ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e01");
    auto* page = browser->getLibrarySelection();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return page->selectItem (demoItem, 0); }));
    svtest::deliverPendingMessages();

    auto& history = *content->getServices().history;
    const auto visits = history.getNumEntries();

    // A later sync that changed the library: the tree is read again, the chosen item stays
    // chosen, and that is no new visit.
    const auto added = addRootFolder ("Synced In", 0);

    int delivered = 0;
    SimpleHandlerNoContent<CloudItemInboundSynchroniser::DatabaseChanged> seen (content->getMessageBus(),
                                                                               [&] { ++delivered; });
    content->getMessageBus().post<CloudItemInboundSynchroniser::DatabaseChanged>();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return delivered > 0; }));
    svtest::deliverPendingMessages();

    EXPECT_EQ (selectedInLibrary(), std::vector<juce::Uuid>{demoItem});
    EXPECT_EQ (history.getNumEntries(), visits);

    bool listed = false;
    auto* top = browser->getLibraryPage()->getTree().getRootItem();

    for (int i = 0; i < top->getNumSubItems(); ++i)
        listed = listed || dynamic_cast<SvTreeItem*> (top->getSubItem (i))->getItem().getUuid() == added.getUuid();

    EXPECT_TRUE (listed) << "the new folder is a row of the tree";
}

//==============================================================================
TEST_F (SampleBrowserTest, RegistersTheBrowsersWholeCommandTableWithUnbuiltActionsGreyed)
{
    auto& manager = content->getCommandManager();
    const auto waiting = browser->getCommandsWithoutHandlers();
    const std::set<juce::CommandID> greyed (waiting.begin(), waiting.end());

    for (auto& command : getOwnerCommands (CommandOwner::sampleBrowser))
    {
        SCOPED_TRACE (command.commandID);

        // Only testers have the token command; Undo and Redo wait for something to undo.
        if (command.commandID == 135 || command.commandID == 5301 || command.commandID == 5302)
            continue;

        ASSERT_NE (manager.getCommandForID (command.commandID), nullptr);

        juce::ApplicationCommandInfo info (command.commandID);
        auto* target = manager.getTargetForCommand (command.commandID, info);
        EXPECT_EQ (target, &browser->getCommands());
        EXPECT_EQ ((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0,
                   greyed.count (command.commandID) == 0 && command.category.isEmpty());
        EXPECT_EQ (info.shortName, command.shortName);
    }
}

TEST_F (SampleBrowserTest, OptionTogglesFlipTheirOptionAndTheirTickFollowsIt)
{
    auto& manager = content->getCommandManager();
    auto& options = content->getAppOptions();

    const auto isTicked = [&] (juce::CommandID id)
    {
        juce::ApplicationCommandInfo info (id);
        manager.getTargetForCommand (id, info);
        return (info.flags & juce::ApplicationCommandInfo::isTicked) != 0;
    };

    for (auto [id, key] :
         {std::pair<juce::CommandID, juce::Identifier>{5120, SettingsKeys::show_only_audio_files},
          {5121, SettingsKeys::sonivault_always_on_top},
          {5122, SettingsKeys::sonivault_snaps_to_screen_edges},
          {5123, SettingsKeys::show_hidden_items_in_library}})
    {
        SCOPED_TRACE (id);
        const auto before = (bool)options.getValue (key);
        EXPECT_EQ (isTicked (id), before);

        ASSERT_TRUE (manager.invokeDirectly (id, false));
        EXPECT_EQ ((bool)options.getValue (key), !before);
        EXPECT_EQ (isTicked (id), !before);

        // Changed elsewhere (the preferences), the tick follows once the store tells its listeners.
        options.setValue (key, before);
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return isTicked (id) == before; }));
    }
}

TEST_F (SampleBrowserTest, LinksPostedOnTheBusOpenTheirPagesInOrder)
{
    auto& stack = browser->getViewStack();
    const auto before = stack.getNumLayers();
    content->getMessageBus().post<SampleBrowser::InternalLinkMessage> (SvURL ("sonivault://collections"));
    content->getMessageBus().post<SampleBrowser::InternalLinkMessage> (SvURL ("sonivault://search?text=kick"));

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return stack.getNumLayers() == before + 2; }));
    auto* results = dynamic_cast<SvFilterResultsViewContainer*> (stack.getCurrentLayer());
    ASSERT_NE (results, nullptr) << "the search, posted last, is in front";
    EXPECT_EQ (results->getQuery().getProperty ("string").toString(), "kick");

    // The page has taken the browser's query over, which is empty again once that is noticed.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !browser->getSearchQuery().hasAnyCriteria(); }));
    EXPECT_EQ (stack.getNumLayers(), before + 2);
}

TEST_F (SampleBrowserTest, StatusBarWidgetsStandFromTheRightInTheOrderAdded)
{
    auto& status = content->getAppStatus();

    // The browser's own: the connect button at the right edge, the feedback button left of it,
    // the loop editor's button left of that.
    ASSERT_EQ (browser->getLayout().getStatusBarWidgets().size(), 3u);
    auto* connectButton = browser->getLayout().getStatusBarWidgets()[0].get();
    auto* feedbackButton = browser->getLayout().getStatusBarWidgets()[1].get();
    auto* showEditorButton = browser->getLayout().getStatusBarWidgets()[2].get();
    EXPECT_NE (dynamic_cast<SvStatusBarConnectButton*> (connectButton), nullptr);
    EXPECT_NE (dynamic_cast<SvStatusBarSendFeedbackButton*> (feedbackButton), nullptr);
    EXPECT_NE (dynamic_cast<SvStatusBarShowEditorButton*> (showEditorButton), nullptr);

    auto extra = std::make_unique<juce::TextButton> ("extra");
    extra->setSize (100, 20);
    auto* extraButton = extra.get();
    browser->getLayout().addStatusBarWidget (std::move (extra));
    browser->getLayout().addStatusBarWidget (nullptr);

    EXPECT_EQ (status.getWidgets(),
               (std::vector<juce::Button*>{connectButton, feedbackButton, showEditorButton, extraButton}));
    EXPECT_EQ (connectButton->getParentComponent(), &status);
    EXPECT_EQ (connectButton->getRight(), status.getContentArea().getRight());
    EXPECT_LT (feedbackButton->getRight(), connectButton->getX());
    EXPECT_LT (showEditorButton->getRight(), feedbackButton->getX());
    EXPECT_LT (extraButton->getRight(), showEditorButton->getX());
    EXPECT_EQ (browser->getLayout().getStatusBarWidgets().size(), 4u);
}

TEST_F (SampleBrowserTest, TheServicesRecordIsFilledFromTheSlots)
{
    const auto& c = browser->getSystemContext();
    auto& s = content->getServices();

    const std::vector<std::pair<const void*, const void*>> fields{
        {c.apiClient, s.apiClient.get()},
        {c.tagLookAndFeel, s.tagLookAndFeel.get()},
        {c.tagManager, s.tagManager.get()},
        {c.commandManager, &content->getCommandManager()},
        {c.appStatus, &content->getAppStatus()},
        {c.audioDeviceManager, &content->getAudioDeviceManager()},
        {c.serverQueue, s.serverQueue.get()},
        {c.appOptions, &content->getAppOptions()},
        {c.history, s.history.get()},
        {c.productDatabase, s.productDatabase.get()},
        {c.messageManager, &content->getMessageBus()},
        {c.localDatabase, s.localDatabase.get()},
        {c.accountInformation, s.accountInformation.get()},
        {c.archiveDatabase, s.archiveDatabase.get()},
        {c.previewDownloadAgent, s.previewDownloadAgent.get()},
        {c.previewLinkCache, s.previewLinkCache.get()},
        {c.userContent, s.userContent.get()},
        {c.backupManager, s.backupManager.get()},
        {c.pendingUrl, &content->pendingUrl},
        {c.localApi, s.localApi.get()},
        {c.undoManager, &content->getUndoManager()},
        {c.itemNotifier, s.itemNotifier.get()},
        {c.waveformPreviewCache, s.waveformPreviewCache.get()},
        {c.threadPool, &content->getThreadPool()},
        {c.collections, s.collections.get()},
        {c.advancedProductDatabase, s.advancedProductDatabase.get()},
        {c.packFavourites, s.packFavourites.get()},
        {c.elektronDeviceManager, s.elektronDeviceManager.get()},
        {c.mainContent, content.get()},
        {c.tagShortcuts, s.tagShortcuts.get()},
        {c.remotePreviewPlayerManager, s.remotePreviewPlayerManager.get()},
    };

    for (size_t i = 0; i < fields.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (fields[i].first, fields[i].second);
        EXPECT_NE (fields[i].first, nullptr) << "every service runs when the browser is made";
    }

    // What the browser owns itself, reached only while it exists.
    EXPECT_EQ (c.getSelectionManager(), &browser->getViewStack().getSelectionManager());
    EXPECT_EQ (c.getAuditionPlayer(), &browser->getAuditionPlayer());
    auto withoutBrowser = c;
    withoutBrowser.sampleBrowser = nullptr;
    EXPECT_EQ (withoutBrowser.getSelectionManager(), nullptr);
    EXPECT_EQ (withoutBrowser.getAuditionPlayer(), nullptr);
}

//==============================================================================
TEST_F (SampleBrowserTest, NewSearchTabOpensAResultsPageThatFindsTheDemoLibrary)
{
    auto& stack = browser->getViewStack();
    const auto pagesBefore = stack.getNumLayers();

    // Shift+Ctrl+T.
    ASSERT_TRUE (content->getCommandManager().invokeDirectly (5112, false));
    ASSERT_EQ (stack.getNumLayers(), pagesBefore + 1);
    auto* page = dynamic_cast<SvFilterResultsViewContainer*> (stack.getCurrentLayer());
    ASSERT_NE (page, nullptr) << "a results page is the current tab";

    // Its search offers the tags the browser keeps up to date from the library and the store.
    EXPECT_EQ (page->getSearchContext().availableTags, &browser->getAvailableTags());
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !browser->getAvailableTags().getAvailableTags().empty(); }));

    // A second tab is a page of its own.
    ASSERT_TRUE (content->getCommandManager().invokeDirectly (5112, false));
    EXPECT_NE (stack.getCurrentLayer(), page);
    EXPECT_EQ (stack.getNumLayers(), pagesBefore + 2);
}

TEST_F (SampleBrowserTest, DuplicatingAResultsTabOpensACopyOfItsSearch)
{
    auto& stack = browser->getViewStack();
    ASSERT_TRUE (content->getCommandManager().invokeDirectly (5112, false));
    auto* original = dynamic_cast<SvFilterResultsViewContainer*> (stack.getCurrentLayer());
    ASSERT_NE (original, nullptr);
    original->getQuery().setProperty (svsdk::Ids::string, "kick");
    const auto pagesBefore = stack.getNumLayers();

    // The tabs are rebuilt when the stack's change message arrives.
    auto& bar = browser->getLayout().getNavigationToolbar().getTabBar();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return bar.getNumTabs() == pagesBefore; }));
    auto* tab = bar.getTab (stack.getCurrentIndex());
    ASSERT_NE (tab, nullptr);
    tab->duplicatePage();

    ASSERT_EQ (stack.getNumLayers(), pagesBefore + 1);
    auto* copy = dynamic_cast<SvFilterResultsViewContainer*> (stack.getCurrentLayer());
    ASSERT_NE (copy, nullptr) << "the copy is a results page and the current tab";
    EXPECT_NE (copy, original);
    EXPECT_EQ (copy->getQuery().getProperty (svsdk::Ids::string).toString(), "kick");
}

//==============================================================================
TEST_F (SampleBrowserTest, TheStartUpOpensLaunchHomeAndLibraryWithTheLaunchPageInFront)
{
    auto& stack = browser->getViewStack();
    juce::StringArray names;

    for (int i = 0; i < stack.getNumLayers(); ++i)
        names.add (stack.getLayer (i)->getComponent()->getName());

    EXPECT_EQ (names.joinIntoString (","), "Launch Page,Home Page,UserLibraryBrowser");
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return stack.getCurrentLayer()->getComponent()->getName() == "Launch Page"; }))
        << "the last step shows the launch page";
    ASSERT_NE (browser->getMenuBar(), nullptr);

    // Its condition is an overlay being shown: without one the queue keeps polling that step.
    auto* queue = browser->getStartupQueue();
    ASSERT_NE (queue, nullptr);
    svtest::pumpMessagesFor (600);
    EXPECT_EQ (queue->getNumSteps(), 1);
    EXPECT_TRUE (queue->isPolling());

    juce::Component overlay;
    browser->getLayoutHolder().showOverlay (&overlay);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return queue->getNumSteps() == 0; }));
    EXPECT_FALSE (queue->isPolling());
    browser->getLayoutHolder().removeOverlay();
}

TEST_F (SampleBrowserTest, TheViewStackTakesSeventyPercentUntilSizedAndADockAddsAFixedRow)
{
    showLaunchPage();
    auto& layout = browser->getLayout().getVerticalLayout();
    const auto sizes = [&layout] (int items)
    {
        juce::StringArray text;

        for (int i = 0; i < items; ++i)
        {
            double minimum = 0, maximum = 0, preferred = 0;
            layout.getItemLayout (i, minimum, maximum, preferred);
            text.add (juce::String (minimum) + "/" + juce::String (maximum) + "/" + juce::String (preferred));
        }

        return text.joinIntoString (" ");
    };

    // A browser with no height yet shares out proportions.
    const auto bounds = browser->getBounds();
    browser->setSize (browser->getWidth(), 0);
    browser->getLayout().updatePlayerLayout (false);
    EXPECT_EQ (sizes (3), "100/5000/-0.7 2/2/2 250/400/-0.3");

    // Sized, the current heights stay as they are (the player opened out of its collapsed strip).
    browser->getAuditionPlayer().setMinimised (false);
    browser->setBounds (bounds);
    const auto stackHeight = browser->getViewStack().getParentComponent()->getHeight();
    const auto playerHeight = browser->getAuditionPlayer().getHeight();
    ASSERT_GT (stackHeight, 0);
    ASSERT_GE (playerHeight, 250);
    browser->getLayout().updatePlayerLayout (false);
    EXPECT_EQ (sizes (3), "100/5000/" + juce::String (stackHeight) + " 2/2/2 250/400/" + juce::String (playerHeight));

    // Docking adds 210 pixels above the bar; deleting the docked component takes the row away.
    auto dock = std::make_shared<juce::Component> ("effects");
    content->getMessageBus().post<SampleBrowser::DockComponentMessage> (dock);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return browser->getLayout().getDockedComponent() == dock.get(); }));
    EXPECT_EQ (sizes (4).fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf (" ", false, false),
               "210/210/210 2/2/2");
    EXPECT_EQ (dock->getHeight(), 210);
    EXPECT_EQ (dock->getBottom() + 2, browser->getAuditionPlayer().getY());

    dock.reset(); // its owner lets it go
    EXPECT_EQ (browser->getLayout().getDockedComponent(), nullptr);
    EXPECT_TRUE (sizes (3).contains (" 2/2/2 250/400/"));
}

TEST_F (SampleBrowserTest, TheElektronSidebarIsAddedOnceWhenAskedFor)
{
    auto& sidebars = browser->getViewStack().getSidebarManager();
    EXPECT_FALSE (sidebars.hasSidebar ("elektron")) << "no device and the option off";

    for (auto* name : {"tags", "history", "properties", "audioAttributes", "collections", "support"})
        EXPECT_TRUE (sidebars.hasSidebar (name)) << name;

    int changes = 0;
    struct Counter : ViewStackSidebarManager::Listener
    {
        explicit Counter (int& c) : count (c) {}
        void sidebarsChanged() override { ++count; }
        void sidebarShown (juce::Component*, const juce::Identifier&) override {}
        int& count;
    } counter (changes);
    sidebars.addListener (&counter);

    browser->getLayout().addElektronSidebar();
    browser->getLayout().addElektronSidebar();
    sidebars.removeListener (&counter);

    EXPECT_TRUE (sidebars.hasSidebar ("elektron"));
    EXPECT_EQ (changes, 1) << "the second call adds nothing";
    EXPECT_EQ (sidebars.getSidebars().at ("elektron").commandID, 7020);

    // The dock holds the device sidebar under its "Elektron" header.
    auto* dock = dynamic_cast<SidebarWithHeader<ElektronSidebar, BaseSidebarHeader<ElektronSidebar>>*> (
        browser->findSidebar ("Elektron"));
    ASSERT_NE (dock, nullptr);
    EXPECT_EQ (dock->getSidebar().getSelectedTab(), ElektronSidebar::connectionTab);
}

TEST_F (SampleBrowserTest, ASidebarAskedForOnTheBusIsShownBesideThePages)
{
    content->getMessageBus().post<SampleBrowser::ShowSidebarMessage> (juce::Identifier ("history"));
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return browser->getViewStack().getSidebarManager().getCurrentSidebar() == juce::Identifier ("history"); }));

    auto* sidebar = browser->findSidebar ("History");
    ASSERT_NE (sidebar, nullptr);
    EXPECT_TRUE (sidebar->isShowing() || sidebar->isVisible());

    // Pages, a 2-pixel bar, then the sidebar (220 to 350 pixels); the tab column (39 pixels, 120
    // above 1300) and a spacer at the edge.
    auto& container = browser->getLayout().getViewAndSidebarContainer();
    const auto tabWidth = container.getWidth() <= 1300 ? 39 : 120;
    const auto holder = sidebar->getParentComponent()->getBounds();
    EXPECT_EQ (holder.getRight(), container.getWidth() - tabWidth - 2);
    EXPECT_GE (holder.getWidth(), 220);
    EXPECT_LE (holder.getWidth(), 350);
    EXPECT_EQ (sidebar->getBounds(), holder.withZeroOrigin());
    EXPECT_EQ (browser->getViewStack().getRight() + 2, holder.getX());
}

TEST_F (SampleBrowserTest, ThePlayerIsShownOnlyWhenItsCommandIsTickedAndThePageAllowsIt)
{
    showLaunchPage();
    auto& player = browser->getAuditionPlayer();
    ASSERT_TRUE (player.isVisible());
    EXPECT_TRUE (player.isMinimised());

    browser->setPlayerVisible (false, false);
    EXPECT_FALSE (player.isVisible()) << "a request to hide always hides";
    EXPECT_EQ (browser->getViewStack().getParentComponent()->getBottom(),
               browser->getHeight() - content->getAppStatus().getHeight())
        << "the pages take the player's room";

    // "Enable audition" starts ticked: a request on a page's behalf shows the player.
    browser->setPlayerVisible (true, true);
    EXPECT_TRUE (player.isVisible());

    // Turned off by the user, the player stays hidden when a page asks for it.
    ASSERT_TRUE (content->getCommandManager().invokeDirectly (5404, false));
    ASSERT_FALSE (player.isVisible());
    browser->setPlayerVisible (true, true);
    EXPECT_FALSE (player.isVisible());

    browser->setPlayerVisible (true, false);
    EXPECT_TRUE (player.isVisible());
}

TEST_F (SampleBrowserTest, TheLoopEditorButtonOfTheStatusStripFollowsAndRunsThePlayersCommand)
{
    showLaunchPage();
    auto& player = browser->getAuditionPlayer();
    auto& commands = content->getCommandManager();
    auto* button =
        dynamic_cast<SvStatusBarShowEditorButton*> (browser->getLayout().getStatusBarWidgets()[2].get());
    ASSERT_NE (button, nullptr);
    EXPECT_TRUE (button->isVisible());

    const auto panel = [button]
    {
        const auto image = button->createComponentSnapshot (button->getLocalBounds(), true, 1.0f);
        return image.getPixelAt (image.getWidth() - 3, 3);
    };

    ASSERT_TRUE (player.isVisible());
    EXPECT_TRUE (button->isShowingEditor());
    EXPECT_EQ (panel(), SvColours::statusBarButtonOnBg);

    // Hidden by the command's key (as the menu's "Loop editor" does), the button shows it.
    ASSERT_TRUE (commands.invokeDirectly (5404, false));
    ASSERT_FALSE (player.isVisible());
    EXPECT_FALSE (button->isShowingEditor());
    EXPECT_EQ (panel(), SvColours::statusBarButtonOffBg);

    // A click brings the player back, once the click is over.
    button->triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return player.isVisible(); }));
    EXPECT_TRUE (button->isShowingEditor());

    // The click's flash shows the pressed panel for a moment, then the "on" colours stay.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return panel() == SvColours::statusBarButtonOnBg; }))
        << panel().toDisplayString (true);

    // A page that hides the player disables the command: the button follows and takes no click.
    browser->setPlayerVisible (false, true);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !button->isEnabled(); }));
    button->triggerClick();
    svtest::deliverPendingMessages(); // the click
    svtest::deliverPendingMessages(); // what a click would have invoked
    EXPECT_FALSE (player.isVisible());

    browser->setPlayerVisible (true, true);
    EXPECT_TRUE (player.isVisible());
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return button->isEnabled(); }));
}

TEST_F (SampleBrowserTest, PlaybackRequestsOfTheLibraryPageReachThePlayer)
{
    const auto drums = addRootFolder ("Drums", userContent);
    const juce::Uuid sample;
    svtest::insertLibraryRow (database->getDb(), sample, drums.getUuid(), "kick.wav", false, userContent);
    ASSERT_TRUE (browser->showInUserLibrary (sample));

    auto& player = browser->getAuditionPlayer();
    auto* page = browser->getLibrarySelection();
    ASSERT_NE (page, nullptr);
    page->callItemListeners (ItemReference::forItem (CloudItem::forUuid (*database, sample)), {});
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return player.getCurrentItem().uuid == sample; }));
    EXPECT_EQ (player.getCurrentItem().name, "kick.wav");

    // A folder is not played, and the item loaded already is not loaded again.
    const auto loads = player.getNumItemsLoaded();
    page->callItemListeners (ItemReference::forItem (drums), {});
    page->callItemListeners (ItemReference::forItem (CloudItem::forUuid (*database, sample)), {});
    svtest::pumpMessagesFor (20);
    EXPECT_EQ (player.getNumItemsLoaded(), loads);
    EXPECT_EQ (player.getCurrentItem().uuid, sample);
}

TEST_F (SampleBrowserTest, SavedKeyMappingsAreRestoredAndAFileThatIsNotXmlIsIgnored)
{
    // Made before a browser of its own, as the file is read when the browser is built.
    auto& manager = content->getCommandManager();
    auto* mappings = manager.getKeyMappings();
    mappings->addKeyPress (106, juce::KeyPress ('d', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier, 0));
    auto xml = mappings->createXml (true);
    const auto file = zel::getEnvironmentDataFolder ("shortcuts.dat", {}, false);
    ASSERT_TRUE (xml->writeTo (file));
    mappings->resetToDefaultMappings();

    for (const auto& text : {juce::String ("not xml <"), juce::String()})
    {
        SCOPED_TRACE (text);

        if (text.isNotEmpty())
            ASSERT_TRUE (file.replaceWithText (text));
        else
            ASSERT_TRUE (xml->writeTo (file));

        mappings->resetToDefaultMappings();
        SampleBrowser second (*content, browser->getSystemContext());
        const auto restored = mappings->containsMapping (
            106, juce::KeyPress ('d', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier, 0));
        EXPECT_EQ (restored, text.isEmpty());
    }

    file.deleteFile();
    mappings->resetToDefaultMappings();
}

//==============================================================================
TEST_F (SampleBrowserTest, TheFrameStacksStatusToolbarSeparatorPagesAndPlayerWithoutNegativeSizes)
{
    showLaunchPage();
    auto& player = browser->getAuditionPlayer();
    auto& container = browser->getLayout().getViewAndSidebarContainer();
    auto& status = content->getAppStatus();
    const auto bounds = browser->getBounds();

    struct Case
    {
        const char* name;
        int height;
        bool playerVisible, minimised;
        int toolbar, containerHeight, playerHeight;
    };

    // A strip of 25 pixels: the frame 800 high leaves 733 below toolbar and separator.
    const Case cases[] = {
        {"collapsed player", 800, true, true, 40, 733 - 70, 70},
        {"hidden player", 800, false, true, 40, 733, -1},
        {"tiny frame", 30, true, true, 5, 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        player.setMinimised (c.minimised);
        browser->setPlayerVisible (c.playerVisible, false);
        browser->setBounds (bounds.withHeight (c.height));
        browser->resized();

        const auto statusHeight = juce::jmin (c.height, status.getPreferredHeight());
        EXPECT_EQ (status.getBounds(), juce::Rectangle<int> (0, c.height - statusHeight, browser->getWidth(), statusHeight));
        EXPECT_EQ (browser->getLayout().getToolbar().getHeight(), juce::jmin (c.toolbar, c.height - statusHeight));
        EXPECT_EQ (container.getHeight(), c.containerHeight);
        EXPECT_GE (container.getHeight(), 0);

        if (c.playerHeight >= 0)
        {
            EXPECT_EQ (player.getHeight(), c.playerHeight);
        }
    }

    // EDIT opens the editor: the player leaves its collapsed strip for its share of the frame,
    // and the compact bar goes back to it.
    browser->setPlayerVisible (true, false);
    browser->setBounds (bounds);
    player.setMinimised (true);
    ASSERT_EQ (player.getHeight(), 70);
    player.setEditorOpen (false);
    EXPECT_FALSE (player.isMinimised());
    EXPECT_GE (player.getHeight(), 250);
    player.setEditorOpen (true);
    EXPECT_TRUE (player.isMinimised());
    EXPECT_EQ (player.getHeight(), 70);
}

TEST_F (SampleBrowserTest, TheTabColumnWidensAbove1300PixelsAndANarrowWindowClosesTheSidebar)
{
    auto& container = browser->getLayout().getViewAndSidebarContainer();
    auto& sidebars = browser->getViewStack().getSidebarManager();
    sidebars.showSidebar ("history");
    auto* holder = browser->findSidebar ("History")->getParentComponent();

    for (auto [width, tabWidth] : {std::pair{1300, 39}, {1301, 120}})
    {
        SCOPED_TRACE (width);
        container.setSize (width, 500);
        EXPECT_EQ (holder->getRight(), width - tabWidth - 2);
    }

    // The main window's width decides; without a mouse press a narrow window closes the sidebar.
    auto* window = content->getTopLevelComponent();
    const auto windowBounds = window->getBounds();
    window->setSize (700, windowBounds.getHeight());
    container.setSize (660, 500);
    EXPECT_EQ (sidebars.getCurrentSidebar(), juce::Identifier ("history")) << "700 pixels is wide enough";

    window->setSize (699, windowBounds.getHeight());
    container.setSize (659, 500);
    EXPECT_EQ (sidebars.getCurrentSidebar(), ViewStackSidebarManager::getNoSidebarName());
    window->setBounds (windowBounds);
}

TEST_F (SampleBrowserTest, TheDimOverlayCoversAllButTheHighlightedComponent)
{
    // The hole is made only for a component that is showing: the browser goes on the screen.
    content->setVisible (true);
    content->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    const juce::ScopeGuard offTheScreen{[this] { content->removeFromDesktop(); }};

    browser->setBounds (0, 0, 900, 600);
    auto& toolbar = browser->getLayout().getToolbar();

    // The pixels below the toolbar are read for their brightness: a light page goes under it
    // (the start-up's first pages, "Explore" and the launch page, are dark).
    ASSERT_NE (stack().showLayerNamed ("UserLibraryBrowser"), nullptr);
    browser->setDimmed (true);

    const auto pixelAt = [this] (juce::Point<int> p)
    {
        const auto image = browser->createComponentSnapshot (browser->getLocalBounds());
        return image.getPixelAt (p.x, p.y);
    };

    // Nothing highlighted: every pixel is darkened to 30 % of what it was.
    const juce::Point<int> inside (3, 3); // the toolbar's own background, left of the logo
    EXPECT_LT (pixelAt (inside).getBrightness(), 0.35f);

    // With style 3 the hole is 10 pixels wider on every side than the component.
    browser->highlightComponent ("SvMinimalToolbar", 3);
    ASSERT_EQ (browser->getHighlightedComponent(), &toolbar);
    EXPECT_GT (pixelAt (inside).getBrightness(), 0.5f) << "the highlighted toolbar shows undimmed";
    EXPECT_GT (pixelAt ({400, toolbar.getBottom() + 5}).getBrightness(), 0.5f) << "inside the 10-pixel margin";
    EXPECT_LT (pixelAt ({400, toolbar.getBottom() + 30}).getBrightness(), 0.35f);

    browser->setDimmed (false);
    EXPECT_GT (pixelAt ({400, toolbar.getBottom() + 30}).getBrightness(), 0.35f);
}

TEST_F (SampleBrowserTest, ComponentsAreFoundByIdOrNameDepthFirst)
{
    juce::Component parent ("parent"), child ("child"), grandChild ("grand child");
    child.setComponentID ("sidebar-id");
    grandChild.setComponentID ("child"); // a later component with the name as its id
    parent.addChildComponent (child);
    child.addChildComponent (grandChild);

    EXPECT_EQ (SampleBrowser::findComponentByNameOrId (parent, "sidebar-id"), &child) << "by id, name differing";
    EXPECT_EQ (SampleBrowser::findComponentByNameOrId (parent, "child"), &child) << "the parent before its children";
    EXPECT_EQ (SampleBrowser::findComponentByNameOrId (parent, "parent"), &parent);
    EXPECT_EQ (SampleBrowser::findComponentByNameOrId (parent, "grand child"), &grandChild);
    EXPECT_EQ (SampleBrowser::findComponentByNameOrId (parent, ""), nullptr);
    EXPECT_EQ (SampleBrowser::findComponentByNameOrId (parent, "nobody"), nullptr);
}

TEST_F (SampleBrowserTest, MessageThirtySixTakesTheDockAwayAndTwentyOneDoesNothing)
{
    auto dock = std::make_shared<juce::Component> ("effects");
    content->getMessageBus().post<SampleBrowser::DockComponentMessage> (dock);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return browser->getLayout().getDockedComponent() == dock.get(); }));

    content->getMessageBus().post<SampleBrowser::IgnoredMessage>();
    content->getMessageBus().post<SampleBrowser::RemoveDockMessage>();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return browser->getLayout().getDockedComponent() == nullptr; }));
    EXPECT_EQ (dock->getParentComponent(), nullptr);
}

TEST_F (SampleBrowserTest, TheLoopEditorsDockAndTheDummyDockComeAndGoOverTheBus)
{
    // The loop editor's dock of the selected track, as EDIT shows it.
    ASSERT_TRUE (browser->getAuditionPlayer().getLoopEditor().showEffectsDock());
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return browser->getLayout().getDockedComponent() != nullptr; }));
    auto* shown = dynamic_cast<EffectsDock*> (browser->getLayout().getDockedComponent());
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown, browser->getAuditionPlayer().getLoopEditor().getEffectsDock());
    EXPECT_EQ (shown->getParentComponent(), browser);

    // Its hide button takes it away.
    shown->getHideButton().triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return browser->getLayout().getDockedComponent() == nullptr; }));

    // Message 34 without a component shows the dummy dock; a click on it hides it again.
    content->getMessageBus().post<SampleBrowser::DockComponentMessage> (std::shared_ptr<juce::Component>());
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return browser->getLayout().getDockedComponent() != nullptr; }));
    auto* dummy = browser->getLayout().getDockedComponent();
    EXPECT_EQ (dummy->getName(), "dummyDock");

    const auto now = juce::Time::getCurrentTime();
    dummy->mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                      0.0f, 0.0f, dummy, dummy, now, {}, now, 1, false));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return browser->getLayout().getDockedComponent() == nullptr; }));
}

TEST_F (SampleBrowserTest, UndoRedoAndTheSearchSourcesFollowTheirModels)
{
    const auto isActive = [this] (juce::CommandID id)
    {
        juce::ApplicationCommandInfo info (id);
        content->getCommandManager().getTargetForCommand (id, info);
        return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    };

    struct Step : juce::UndoableAction
    {
        bool perform() override { return true; }
        bool undo() override { return true; }
    };

    auto& undo = content->getUndoManager();
    undo.clearUndoHistory();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !isActive (5301) && !isActive (5302); }));

    undo.beginNewTransaction();
    undo.perform (new Step());
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return isActive (5301) && !isActive (5302); }));
    undo.undo();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !isActive (5301) && isActive (5302); }));

    // The two search-source options are copied into the browser's query as they change.
    auto& options = content->getAppOptions();
    for (const bool on : {false, true})
    {
        options.setValue (SettingsKeys::show_store_results, on);
        options.setValue (SettingsKeys::show_library_results, !on);
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&]
            {
                auto& query = browser->getSearchQuery();
                return (bool)query.getProperty ("searchStore") == on && (bool)query.getProperty ("searchDatabase") == !on;
            }));
    }
}

} // namespace samplebrowsertest
