#pragma once

#include "sv_menu_bar_model.h"

#include <audition/sv_item_reference.h>
#include <auditionplayer/sv_audition_player.h>
#include <browser/advice_dialog.h>
#include <browser/sv_action_queue.h>
#include <browser/sv_browser_status_widgets.h>
#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/sv_initial_progress_dialog.h>
#include <browser/sv_minimal_toolbar.h>
#include <browser/sv_navigation_toolbar.h>
#include <browser/sv_selection_manager.h>
#include <browser/sv_startup_info_window.h>
#include <browser/sv_system_context.h>
#include <browser/sv_view_stack.h>
#include <browser/sv_view_stack_layer.h>
#include <database/cloud_item_notifier.h>
#include <foundation/sv_app_services.h>
#include <foundation/sv_elektron_listener.h>
#include <help/firststeps/sv_first_steps.h>
#include <librarytree/sv_user_library_browser.h>
#include <navigation/sv_navigator.h>
#include <sidebars/properties/sv_properties_viewport.h>
#include <sidebars/sv_account_points_button.h>
#include <sidebars/sv_history_sidebar.h>
#include <sidebars/sv_sidebar_header.h>
#include <sidebars/sv_sidebar_tab_bar.h>
#include <sidebars/tagfilter/sv_tag_filter_sidebar.h>
#include <store/sv_launch_page.h>
#include <store/sv_product_grid_opener.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_state_holder.h>
#include <sync/cloud_item_inbound_synchroniser.h>
#include <ui/application_commands.h>
#include <ui/sv_layout_holder.h>
#include <workspace/sv_workspace.h>

#include <foundation/sv_message_manager.h>
#include <network/sv_url.h>
#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class AccountCommands;
class AuditionPanelCommands;
class AuditionSessionDocument;
class AvailableTagsUpdater;
class DatabaseStatsReporter;
class DummyEffectsDock;
class EditorTrackSelector;
class HelpPageCommands;
class ItemFileCommands;
class LibraryItemCommands;
class LocalApiRouteTable;
class MainContentComponent;
class MaintenanceCommands;
class PageCommands;
class RecentSearchRecorder;
class SavedSearchStore;
class SelectionExportCommands;
class StorageCommands;
class SvAccountInformationWindow;
class SvFilterResultsViewContainer;
class SvItemsBackgroundOperationManager;
class SvRenameUserContentFolderDialog;
class TaggingCommands;

//==============================================================================
/**
    The application's main view, one component filling the main window. It builds the parts of
    the rooms, wires them together and starts them:

    - the page stack (`ViewStack` of `browser`) beside the sidebar area, the selection model, the
      toolbar and the status strip's buttons;
    - the sidebars of `sidebars`, `collections_views` and `elektron_views`, registered with the
      stack's sidebar manager;
    - the audition player of `auditionplayer`, below the pages, and a docked component above it;
    - the `Navigator` of `navigation`, which follows the internal links (it is its Host), and the
      `Workspace` of `workspace`, which saves and restores the open tabs and the player;
    - the first pages (launch, home, library), the advice dialog and the start-up's windows;
    - the command table: the groups of the rooms they concern (`PageCommands`,
      `SelectionExportCommands`, `ItemFileCommands`, `StorageCommands`, `LibraryItemCommands`,
      `TaggingCommands`, `MaintenanceCommands`, `HelpPageCommands`, `AccountCommands`,
      `AuditionPanelCommands`) joined with the few that work on what only the shell holds (undo,
      quit, the option toggles, the player's place in the layout, its own windows);
    - the local API's routes and the message bus handlers of the browser.

    The "user interface" start-up agent makes exactly one, once the services it needs run, and
    deletes it when that agent shuts down. 100 ms after construction a start-up queue opens the
    first pages, waits for the first synchronisation, shows the welcome windows and opens what the
    command line asked for.

    Vertically the browser is the toolbar, the view stack beside the sidebar area, optionally a
    docked component, a resizer bar and the audition player, over the status strip; the view
    stack takes 70 % and the player 30 % until the user moves the bar.

    Message thread only.
*/
class SampleBrowser : public juce::Component,
                      public ApplicationCommands,
                      public ProductGridOpener,
                      public FirstStepsBrowser,
                      private juce::ComponentListener,
                      private juce::MultiTimer,
                      private juce::ChangeListener,
                      private svsdk::SearchQuery::Listener,
                      private zel::AppOptions::Listener,
                      private SelectionManager::SelectionListener,
                      private AuditionPlayer::Listener,
                      private ElektronDeviceListener,
                      private Navigator::Host
{
public:
    /** Bus message 8: an internal link to follow. */
    using InternalLinkMessage = SimpleMessageManager::Message<8, SvURL>;
    /** Bus message 20: shows an item in the library page. */
    using ShowItemInLibrary = Navigator::ShowItemInLibrary;
    /** Bus message 34: docks a component above the audition player (null: the dummy dock). */
    using DockComponentMessage = SimpleMessageManager::Message<34, std::shared_ptr<juce::Component>>;
    /** Bus message 55: shows the sidebar of that name. */
    using ShowSidebarMessage = SimpleMessageManager::Message<55, juce::Identifier>;
    /** Bus message 59: opens the page of a product (the item's uuid and the product id). */
    using OpenProductMessage = SimpleMessageManager::Message<59, std::pair<juce::Uuid, int>>;
    /** Bus message 36: takes the docked component away. */
    using RemoveDockMessage = SimpleMessageManager::MessageNoContent<36>;
    /** Bus message 21: the browser registers for it and ignores it. */
    using IgnoredMessage = SimpleMessageManager::MessageNoContent<21>;
    /** Bus message 6, posted once the browser is built. */
    using BrowserCreatedMessage = Navigator::BrowserCreatedMessage;

    /** Timer ids: the one-shot start-up timer. */
    enum TimerIds
    {
        startupTimerId = 1
    };

    /** The owner is the main content component; the context is the record of services made for
        the browser by the user-interface agent.
    */
    SampleBrowser (MainContentComponent& owner, const SystemContext& context);
    ~SampleBrowser() override;

    /** Called by the agent before the browser goes: the sidebars are shut down, the pages closed. */
    void prepareForShutdown();

    //==============================================================================
    // The parts it assembles.

    ViewStack& getViewStack() noexcept { return viewStack; }
    AuditionPlayer& getAuditionPlayer() noexcept { return *auditionPlayer; }
    Navigator& getNavigator() const noexcept { return *navigator; }
    Workspace& getWorkspace() const noexcept { return *workspace; }

    /** The browser's overlay slot; it lives as long as the browser. */
    LayoutHolder& getLayoutHolder() noexcept { return layoutHolder; }

    /** The services the browser was made with, its own parts added, and those handed to the
        pages and sidebars.
    */
    const SystemContext& getSystemContext() const noexcept { return services; }
    const AppServices& getAppServices() const noexcept { return pageEnvironment; }

    /** The browser's own query, which opens a results tab at each change; the tags its search
        boxes and tag filter offer.
    */
    svsdk::SearchQuery& getSearchQuery() noexcept { return *searchQuery; }
    svsdk::TagStateCache& getAvailableTags() noexcept { return tagStateCache; }
    RecentSearchRecorder* getRecentSearches() const noexcept { return recentSearches.get(); }
    SavedSearchStore* getSavedSearches() const noexcept { return savedSearches.get(); }

    /** The command groups it joins into its table (made with the browser). */
    ItemFileCommands& getFileCommands() const noexcept { return *fileCommands; }
    StorageCommands& getStorageCommands() const noexcept { return *storageCommands; }
    LibraryItemCommands& getItemCommands() const noexcept { return *itemCommands; }
    TaggingCommands& getTaggingCommands() const noexcept { return *taggingCommands; }
    SelectionExportCommands& getExportCommands() const noexcept { return *exportCommands; }

    /** The browser's commands, which the main content component hands commands on to. */
    ApplicationCommands& getCommands() noexcept { return *this; }

    /** The commands registered without an action, waiting for their handlers. */
    std::vector<juce::CommandID> getCommandsWithoutHandlers();

    /** After the browser's own commands come those of the page in front, when that page hands
        on to the audition player; otherwise the audition player directly, so its commands and
        the loop editor's never depend on which page shows.
    */
    juce::ApplicationCommandTarget* getNextCommandTarget() override;

    /** The menu bar shown on the main window; null until the first pages are made. */
    SvMenuBarModel* getMenuBar() noexcept { return menuBar.get(); }

    /** The browser's background operations over items and the library's usage statistics
        reporter; null without a library.
    */
    SvItemsBackgroundOperationManager* getItemOperations() const noexcept { return itemOperations.get(); }
    DatabaseStatsReporter* getStatsReporter() noexcept { return statsReporter.get(); }

    /** The collections helper the collection commands go to; made on first use. */
    CollectionsUtils& getCollectionsHelper();
    CollectionsUtils* getCollectionsUtils() { return &getCollectionsHelper(); }

    /** The library page and its selection; null before the first pages and after they close. */
    UserLibraryBrowser* getLibraryPage() const noexcept { return libraryPage; }
    CloudItemSelectionProvider* getLibrarySelection() const noexcept
    {
        return libraryPage != nullptr ? &libraryPage->getTree() : nullptr;
    }

    /** The sidebar (under its header) of that title ("Tags", "History" and so on); null when none. */
    juce::Component* findSidebar (const juce::String& title) const override;
    SvHistory::HistorySidebar* getHistorySidebar() noexcept { return historySidebar; }
    SvSidebarTabs& getSidebarTabs() noexcept { return *sidebarTabs; }
    AccountPointsSidebarTabsButton& getPointsButton() noexcept { return *pointsButton; }

    /** Registers the Elektron sidebar unless one is registered already. */
    void addElektronSidebar();

    SvMinimalToolbar& getToolbar() noexcept { return *toolbar; }
    SvNavigationToolbar& getNavigationToolbar() noexcept { return *navigationToolbar; }

    /** The sidebar area beside the pages. */
    juce::Component& getViewAndSidebarContainer() noexcept;

    /** The status strip's widgets for the selection size, the audio device and the result count;
        null without a status strip (or, for the device, without a device manager).
    */
    SelectionSizeStatusBarComponent* getSelectionSizeWidget() const noexcept { return selectionSizeWidget.get(); }
    AudioDeviceStatusBarComponent* getAudioDeviceWidget() const noexcept { return audioDeviceWidget.get(); }
    ResultsCountStatusBarComponent* getResultsCountWidget() const noexcept { return resultsCountWidget.get(); }

    /** Adds a button to the right-hand end of the status strip, taking it over: the first added
        sits at the right edge, each later one left of those before. Null is ignored.
    */
    void addStatusBarWidget (std::unique_ptr<juce::Button> widget);
    const std::vector<std::unique_ptr<juce::Button>>& getStatusBarWidgets() const noexcept
    {
        return statusBarButtons;
    }

    /** The account window, which "Account" (message 13) shows in the overlay slot. */
    SvAccountInformationWindow* getAccountWindow() noexcept { return accountWindow.get(); }

    /** The "Suggestions and Advice" dialog; null until the start-up has reached its target. */
    SvAdviceDialog* getAdviceDialog() const noexcept { return adviceDialog.get(); }

    /** Makes the advice dialog unless it exists; it then answers the bus messages 39 and 40. */
    void createAdviceDialog();

    /** The loop editor's track selector that "Previous Track" and "Next Track" step through;
        none until there is a loop editor. Not owned; clear it before it goes.
    */
    void setEditorTrackSelector (EditorTrackSelector* selector) noexcept;

    //==============================================================================
    // The layout.

    /** Rebuilds the vertical layout: the view stack (100 to 5000 pixels), the dock when withDock
        (210 pixels), the resizer bar (2) and the audition player (250 to 400). The current heights
        are kept as the preferred sizes; a browser not yet sized takes 70 % and 30 %.
    */
    void updatePlayerLayout (bool withDock);

    /** The vertical layout, for the tests of its sizes. */
    juce::StretchableLayoutManager& getVerticalLayout() noexcept { return verticalLayout; }

    /** Docks a component above the audition player; null docks nothing. The component's owner
        keeps it: when the owner lets it go and it is deleted, the browser lays itself out
        without it.
    */
    void setDockedComponent (const std::shared_ptr<juce::Component>& component);
    juce::Component* getDockedComponent() const noexcept { return docked.getComponent(); }

    /** Shows or hides the audition player; see the notes in the implementation. */
    void setPlayerVisible (bool show, bool fromCommand);

    /** Finds a child of that name and keeps it as the highlighted component, repainting all. */
    void highlightComponent (const juce::String& name, int style) override;
    void setHighlightAlwaysShown (bool shouldAlwaysShow);
    juce::Component* getHighlightedComponent() const noexcept { return highlightTarget.getComponent(); }

    /** Dims the whole browser (but the highlighted component) while a dialog is open over it. */
    void setDimmed (bool shouldBeDimmed) override;
    bool isDimmed() const noexcept override { return dimmed; }

    /** Depth first from the component, itself before its children, children in order: the first
        whose component id or name is exactly the text; null for an empty text.
    */
    static juce::Component* findComponentByNameOrId (juce::Component& root, const juce::String& text);

    //==============================================================================
    // The start-up, run by the start-up queue.

    void runStartupSequence();
    void createFirstPages();
    void showInitialProgress();
    void showStartupWindow();
    void openStartupTarget();

    /** The queue of the start-up; null before the start-up timer fired. */
    ActionQueue* getStartupQueue() const noexcept { return startupQueue.get(); }

    /** Where the start-up reads the first synchronisation from; tests give their own before the
        start-up timer fires.
    */
    void setInitialSyncSource (std::unique_ptr<InitialSyncSource> source) { initialSyncSource = std::move (source); }

    /** The progress dialog of the first synchronisation, the "Sonivault News" window and the
        "First Steps" window, while they show.
    */
    InitialProgressDialog* getInitialProgressDialog() const noexcept { return initialProgress.get(); }
    SvStartupInfoWindow* getStartupInfoWindow() const noexcept { return startupInfoWindow.get(); }
    FirstSteps* getFirstStepsWindow() const noexcept { return firstSteps.getComponent(); }

    /** Deletes the first-steps and news windows: both use the browser, which is about to go. */
    void closeStartupWindows();

    /** When the browser and its children were first painted, on the high-resolution millisecond
        counter; 0 before. The timed start ("--startup-proof") reports it.
    */
    double getFirstPaintTime() const noexcept { return firstPaintTime; }

    //==============================================================================
    // What only the shell holds, done here.

    /** Makes a stored query the browser's current query. */
    void applySearchQuery (const juce::ValueTree& state);

    /** Called when something other than the query's own listener has opened a results page for
        the query as it is now: the change notification that follows then only clears it.
    */
    void noteQueryTakenOver() override;

    /** Command 5112 ("New search tab"): a new results page as the current tab, with a random sort
        seed, searching at once; null when the application has no tag catalogue to search with.
    */
    SvFilterResultsViewContainer* openNewSearchTab();

    /** Message 20: makes the library page current and selects the item there alone, reading the
        library again when the page does not list it yet. False when the library does not hold it.
    */
    bool showInUserLibrary (const juce::Uuid& item) override;

    /** Command 5204: with exactly one item selected in the current page, opens the rename dialog
        for it, replacing one opened before; with any other selection does nothing.
    */
    void renameInLibrary();
    SvRenameUserContentFolderDialog* getRenameDialog() const noexcept { return renameDialog.get(); }

    /** After a tempo edit of the properties sidebar: the audition player's session reloads the
        items and is saved when it has a file.
    */
    void reloadRetimedItems (const std::vector<CloudItem>& items);

    /** The pages ask for product grids through the browser (ProductGridOpener). */
    void openProductsById (const std::vector<int>& productIds, const juce::String& title) override
    {
        navigator->openProductsById (productIds, title);
    }

    /** The browser's own windows: "About Sonivault" and "Debug ui" make a new window, replacing
        one that is open; "Preferences" shows in the overlay slot unless it shows already.
    */
    void showAboutWindow();
    juce::DocumentWindow* getAboutWindow() const noexcept { return aboutWindow.get(); }
    void showComponentDebugger();
    juce::DocumentWindow* getComponentDebugger() const noexcept { return componentDebugger.get(); }
    void showPreferences();
    juce::Component* getPreferencesWindow() const noexcept { return preferencesWindow.get(); }

    /** What the first-steps tutorial reaches of the browser. */
    juce::Component& getBrowserComponent() override { return *this; }
    SelectionManager& getSelectionManager() override { return viewStack.getSelectionManager(); }
    RemotePreviewPlayerInterface* getRemotePreviewPlayer() override;

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void paintOverChildren (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    class ViewAndSidebarContainer;
    class MessageHandlers;
    class ResultsViewHooks; // gives every results view the browser's item menu hooks

    class AppOptionsCommand; // a toggle command bound to a boolean application option
    void addOptionCommand (const juce::Identifier& optionKey, juce::CommandID commandID, const juce::String& shortName);

    SystemContext withBrowserParts (SystemContext context);
    void buildPageEnvironment();
    void registerCommands();
    void registerBrowserCommands();
    CommandCallbacks makeCommandCallbacks();
    void addWindowCommands (CommandCallbacks& table);
    void keepWindowUntilClosed (std::unique_ptr<juce::DocumentWindow> SampleBrowser::*slot,
                                std::unique_ptr<juce::DocumentWindow> window, std::function<void()>& onClose);
    void toggleAuditionPlayer();
    CloudItemSelectionProvider* getSelectionProvider() const;
    void createSidebars();
    /** Applies the keys saved in "shortcuts.dat": first over the default keys; again, on top
        of those in force, once the first pages have registered their commands.
    */
    void restoreKeyMappings (bool startFromDefaults);
    void applySearchSourceOptions();
    juce::String makeSignedInText() const;
    void layOut();
    bool openLabelPageForQuery();
    void addInstallerToMenuContext (struct ResultsMenuContext& context);
    std::shared_ptr<ResultsViewHooks> makeResultsViewHooks();

    void timerCallback (int timerID) override;
    void componentBeingDeleted (juce::Component& component) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void searchQueryChanged() override;
    void optionsChanged (const juce::Identifier& key) override;
    void selectionChanged (CloudItemSelectionProvider*) override;
    void selectionCleared() override;
    void setMenuSelectionFlag (int flag);
    void activeSourcesChanged (PageSearchContext* source, bool updateAttributeFilters, bool fullSwitch);
    void auditionPlayerChanged() override;
    void elektronConnectionStarted() override { addElektronSidebar(); }
    void elektronConnected() override { addElektronSidebar(); }
    void elektronDisconnected() override {}
    void elektronMidiPortsChanged (bool portPresent, bool connected, bool preferredPortsFound) override;
    void elektronTempoChanged (bool, double) override {}

    // Navigator::Host: what the navigation reaches of the browser.
    void showAuditionPlayer() override { setPlayerVisible (true, false); }
    void removeDock() override { setDockedComponent (nullptr); }
    SvLaunchPage* getLaunchPage() const override { return launchPage; }
    void showFirstSteps() override;

    //==============================================================================
    MainContentComponent& owner;
    int layoutAttempts = 0;
    std::unique_ptr<SavedSearchStore> savedSearches;
    juce::StretchableLayoutManager verticalLayout;
    juce::StretchableLayoutResizerBar resizerBar{&verticalLayout, 1, false};
    ComponentSpacer separator;
    LayoutHolder layoutHolder{*this, [this] { layOut(); }};
    SystemContext services; // completed with what the browser owns (recent searches, offered tags)
    std::unique_ptr<svsdk::SearchQuery> searchQuery;
    std::unique_ptr<DatabaseStatsReporter> statsReporter;
    std::unique_ptr<InitialSyncSource> initialSyncSource;
    std::unique_ptr<InitialProgressDialog> initialProgress;
    juce::Component::SafePointer<FirstSteps> firstSteps; // deletes itself when closed
    std::unique_ptr<ActionQueue> startupQueue;
    double firstPaintTime = 0.0;
    std::unique_ptr<SvStartupInfoWindow> startupInfoWindow;
    std::weak_ptr<juce::Component> dockHolder;
    juce::Component::SafePointer<juce::Component> docked; // what dockHolder points to, while it lives
    std::shared_ptr<DummyEffectsDock> placeholderDock;
    std::unique_ptr<SvAccountInformationWindow> accountWindow; // shown in layoutHolder
    std::unique_ptr<LocalApiRouteTable> localApiRoutes;         // made last, removed first
    svsdk::TagStateCache tagStateCache;
    std::unique_ptr<AvailableTagsUpdater> availableTagsUpdater; // fills tagStateCache
    std::unique_ptr<SvItemsBackgroundOperationManager> itemOperations; // before the pages using it
    ViewStack viewStack;
    std::unique_ptr<RecentSearchRecorder> recentSearches;
    std::unique_ptr<ViewAndSidebarContainer> viewAndSidebarContainer;
    std::unique_ptr<AuditionPlayer> auditionPlayer;
    std::unique_ptr<SelectionSizeStatusBarComponent> selectionSizeWidget; // go before the strip's
    std::unique_ptr<AudioDeviceStatusBarComponent> audioDeviceWidget;     // models they follow
    std::unique_ptr<ResultsCountStatusBarComponent> resultsCountWidget;
    AppServices pageEnvironment;
    PageSearchContext ownSearchContext; // the browser's own search, followed while no page has one
    std::vector<std::unique_ptr<juce::Component>> sidebars;
    TagFilterSidebar* tagFilterSidebar = nullptr; // inside its SidebarWithHeader
    std::unique_ptr<SvSidebarTabs> sidebarTabs;
    std::unique_ptr<AccountPointsSidebarTabsButton> pointsButton;
    SvHistory::HistorySidebar* historySidebar = nullptr; // inside its SidebarWithHeader
    AudioAttributesSidebar* audioFiltersSidebar = nullptr; // inside its SidebarWithHeader
    std::vector<std::unique_ptr<juce::Button>> statusBarButtons;
    std::unique_ptr<MessageHandlers> messageHandlers;
    SvNavigationToolbar* navigationToolbar = nullptr; // inside the toolbar
    std::unique_ptr<SvMinimalToolbar> toolbar;
    bool dimmed = false;
    juce::Component::SafePointer<juce::Component> highlightTarget;
    int highlightStyle = 0;
    bool highlightAlwaysShown = false;
    std::unique_ptr<AuditionSessionDocument> sessionDocument; // what the menu bar reads of the player
    std::unique_ptr<SvMenuBarModel> menuBar;
    juce::OwnedArray<AppOptionsCommand> optionCommands;

    // Pages owned by the view stack.
    UserLibraryBrowser* libraryPage = nullptr;
    SvLaunchPage* launchPage = nullptr;
    std::unique_ptr<SvRenameUserContentFolderDialog> renameDialog;

    // The members below keep the order of their making and going: the navigator and the
    // workspace are made with the audition player; the command groups before the commands are
    // registered, after the record they read.
    std::unique_ptr<Navigator> navigator;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<svsdk::SearchQuery> queryTakenOver; // what the last such page took
    std::unique_ptr<SvAdviceDialog> adviceDialog;
    std::unique_ptr<ItemFileCommands> fileCommands; // before the record names its purchase manager

    // Shared pointers, so that the browser's other files need not see these classes.
    std::shared_ptr<CollectionsUtils> collectionsHelper;
    std::shared_ptr<ResultsViewHooks> resultsViewHooks = makeResultsViewHooks(); // after viewStack

    std::unique_ptr<juce::DocumentWindow> aboutWindow;       // an SvAboutWindow
    std::unique_ptr<juce::DocumentWindow> componentDebugger; // a ComponentDebugger
    std::unique_ptr<juce::Component> preferencesWindow;      // an SvPreferencesWindow, shown in layoutHolder until closed

    std::unique_ptr<PageCommands> pageCommands;
    std::unique_ptr<SelectionExportCommands> exportCommands;
    std::unique_ptr<MaintenanceCommands> maintenanceCommands;
    std::unique_ptr<StorageCommands> storageCommands;
    std::unique_ptr<HelpPageCommands> helpPageCommands;
    std::unique_ptr<LibraryItemCommands> itemCommands;
    std::unique_ptr<TaggingCommands> taggingCommands;
    std::unique_ptr<AccountCommands> accountCommands;
    std::unique_ptr<AuditionPanelCommands> panelCommands; // made with the audition player

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleBrowser)
};
