#pragma once

#include "sv_browser_layout.h"
#include "sv_browser_startup.h"
#include "sv_menu_bar_model.h"

#include <audition/sv_item_reference.h>
#include <auditionplayer/sv_audition_player.h>
#include <browser/advice_dialog.h>
#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/sv_selection_manager.h>
#include <browser/sv_system_context.h>
#include <browser/sv_view_stack.h>
#include <browser/sv_view_stack_layer.h>
#include <database/cloud_item_notifier.h>
#include <foundation/sv_app_services.h>
#include <foundation/sv_elektron_listener.h>
#include <librarytree/sv_user_library_browser.h>
#include <navigation/sv_navigator.h>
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
    The application's main view, one component filling the main window. It builds the rooms'
    parts, wires them and starts them:

    - the page stack (`ViewStack` of `browser`), the selection and the audition player of
      `auditionplayer`, and the `BrowserLayout` they are shown in: the toolbar, the sidebars of
      `sidebars`, `collections_views` and `elektron_views` beside the pages, the dock above the
      player and the status strip's widgets;
    - the `Navigator` of `navigation`, which follows the internal links (the browser is its Host),
      and the `Workspace` of `workspace`, which saves and restores the tabs and the player;
    - the `BrowserStartup`, which opens the first pages, the welcome windows and the start-up
      target; the advice dialog;
    - the command table: the groups of the rooms they concern joined with the few that work on
      what only the shell holds (sample_browser_commands.cpp, sample_browser_window_commands.cpp);
    - the local API's routes and the message bus handlers.

    The "user interface" start-up agent makes exactly one, once the services it needs run, and
    deletes it when that agent shuts down. Where each part goes is the layout's business (see
    sv_browser_layout.h); the browser paints its background and the tutorial's spotlight.

    Message thread only.
*/
class SampleBrowser : public juce::Component,
                      public ApplicationCommands,
                      public ProductGridOpener,
                      public FirstStepsBrowser,
                      private juce::ChangeListener,
                      private svsdk::SearchQuery::Listener,
                      private zel::AppOptions::Listener,
                      private SelectionManager::SelectionListener,
                      private AuditionPlayer::Listener,
                      private ElektronDeviceListener,
                      private Navigator::Host
{
public:
    // The bus messages it answers (6 it posts once built; 21 it registers for and ignores).
    using InternalLinkMessage = SimpleMessageManager::Message<8, SvURL>;
    using ShowItemInLibrary = Navigator::ShowItemInLibrary;                                           // 20
    using DockComponentMessage = SimpleMessageManager::Message<34, std::shared_ptr<juce::Component>>; // null: the dummy dock
    using ShowSidebarMessage = SimpleMessageManager::Message<55, juce::Identifier>;
    using OpenProductMessage = SimpleMessageManager::Message<59, std::pair<juce::Uuid, int>>; // item uuid, product id
    using RemoveDockMessage = SimpleMessageManager::MessageNoContent<36>;
    using IgnoredMessage = SimpleMessageManager::MessageNoContent<21>;
    using BrowserCreatedMessage = Navigator::BrowserCreatedMessage;

    /** The owner is the main content component; the context is the record of services the
        user-interface agent made for the browser.
    */
    SampleBrowser (MainContentComponent& owner, const SystemContext& context);
    ~SampleBrowser() override;

    /** Called by the agent before the browser goes: the sidebars are shut down, the pages closed. */
    void prepareForShutdown();

    //==============================================================================
    // The parts it assembles, for the main content component, the proof hosts and the tests.
    // The context is completed with the browser's own parts; the app services go to the pages.

    ViewStack& getViewStack() noexcept { return viewStack; }
    AuditionPlayer& getAuditionPlayer() noexcept { return *auditionPlayer; }
    Navigator& getNavigator() const noexcept { return *navigator; }
    Workspace& getWorkspace() const noexcept { return *workspace; }
    LayoutHolder& getLayoutHolder() noexcept { return layoutHolder; } // the overlay slot
    const SystemContext& getSystemContext() const noexcept { return services; }
    const AppServices& getAppServices() const noexcept { return pageEnvironment; }
    svsdk::SearchQuery& getSearchQuery() noexcept { return *searchQuery; } // opens a results tab at each change
    svsdk::TagStateCache& getAvailableTags() noexcept { return tagStateCache; }
    RecentSearchRecorder* getRecentSearches() const noexcept { return recentSearches.get(); }
    SavedSearchStore* getSavedSearches() const noexcept { return savedSearches.get(); }
    ItemFileCommands& getFileCommands() const noexcept { return *fileCommands; }
    StorageCommands& getStorageCommands() const noexcept { return *storageCommands; }
    LibraryItemCommands& getItemCommands() const noexcept { return *itemCommands; }
    TaggingCommands& getTaggingCommands() const noexcept { return *taggingCommands; }
    SelectionExportCommands& getExportCommands() const noexcept { return *exportCommands; }
    ApplicationCommands& getCommands() noexcept { return *this; }
    SvMenuBarModel* getMenuBar() noexcept { return menuBar.get(); } // null until the first pages
    SvItemsBackgroundOperationManager* getItemOperations() const noexcept { return itemOperations.get(); }
    DatabaseStatsReporter* getStatsReporter() noexcept { return statsReporter.get(); } // null without a library
    CollectionsUtils& getCollectionsHelper(); // made on first use
    CollectionsUtils* getCollectionsUtils() { return &getCollectionsHelper(); }
    UserLibraryBrowser* getLibraryPage() const noexcept { return libraryPage; } // null without the first pages
    CloudItemSelectionProvider* getLibrarySelection() const noexcept;
    BrowserLayout& getLayout() noexcept { return *layout; } // the toolbar, sidebars, dock and status strip
    SvAccountInformationWindow* getAccountWindow() noexcept { return accountWindow.get(); } // message 13
    SvAdviceDialog* getAdviceDialog() const noexcept { return adviceDialog.get(); } // null before the target
    SvRenameUserContentFolderDialog* getRenameDialog() const noexcept { return renameDialog.get(); }
    juce::DocumentWindow* getAboutWindow() const noexcept { return aboutWindow.get(); }
    juce::DocumentWindow* getComponentDebugger() const noexcept { return componentDebugger.get(); }
    juce::Component* getPreferencesWindow() const noexcept { return preferencesWindow.get(); }
    juce::Component* getHighlightedComponent() const noexcept { return highlightTarget.getComponent(); }

    /** The sidebar (under its header) of that title ("Tags", "History" and so on); null when none. */
    juce::Component* findSidebar (const juce::String& title) const override { return layout->findSidebar (title); }

    /** The commands registered without an action, waiting for their handlers. */
    std::vector<juce::CommandID> getCommandsWithoutHandlers();

    /** After its own commands: those of the page in front when that page hands on to the audition
        player, otherwise the player directly, so the player's and the loop editor's commands never
        depend on which page shows.
    */
    juce::ApplicationCommandTarget* getNextCommandTarget() override;

    /** The loop editor's track selector that "Previous/Next Track" step through. Not owned;
        clear it before it goes.
    */
    void setEditorTrackSelector (EditorTrackSelector* selector) noexcept;

    //==============================================================================
    /** Shows or hides the audition player (and the dock with it). Shown from a command only while
        the player's toggle is ticked; shown at all only when the page in front allows a player.
    */
    void setPlayerVisible (bool show, bool fromCommand);

    /** The tutorial's spotlight: a child of that name, repainting all; the dimming while a dialog
        is open over the browser.
    */
    void highlightComponent (const juce::String& name, int style) override;
    void setHighlightAlwaysShown (bool shouldAlwaysShow);
    void setDimmed (bool shouldBeDimmed) override;
    bool isDimmed() const noexcept override { return dimmed; }

    /** Depth first, itself before its children: the first whose id or name is exactly the text. */
    static juce::Component* findComponentByNameOrId (juce::Component& root, const juce::String& text);

    //==============================================================================
    // The start-up's steps done here (BrowserStartup runs them), and its windows.

    void createFirstPages();
    void openStartupTarget();
    void createAdviceDialog(); // unless it exists; it then answers the bus messages 39 and 40
    ActionQueue* getStartupQueue() const noexcept;
    void setInitialSyncSource (std::unique_ptr<InitialSyncSource> source);
    InitialProgressDialog* getInitialProgressDialog() const noexcept;
    SvStartupInfoWindow* getStartupInfoWindow() const noexcept;
    FirstSteps* getFirstStepsWindow() const noexcept;
    void showStartupWindow();
    void closeStartupWindows(); // the tutorial and the news use the browser, about to go

    /** When the browser was first painted (high-resolution milliseconds; 0 before), for "--startup-proof". */
    double getFirstPaintTime() const noexcept { return firstPaintTime; }

    //==============================================================================
    // What only the shell holds, done here (see sample_browser_pages.cpp and the command files).

    void applySearchQuery (const juce::ValueTree& state);
    void noteQueryTakenOver() override; // the change notification that follows only clears it
    SvFilterResultsViewContainer* openNewSearchTab(); // null without a tag catalogue
    bool showInUserLibrary (const juce::Uuid& item) override;
    void renameInLibrary();
    void reloadRetimedItems (const std::vector<CloudItem>& items);
    void openProductsById (const std::vector<int>& productIds, const juce::String& title) override;
    void showAboutWindow();
    void showComponentDebugger();
    void showPreferences();

    // What the first-steps tutorial reaches of the browser.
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
    void restoreKeyMappings (bool startFromDefaults); // "shortcuts.dat": see the implementation
    void applySearchSourceOptions();
    juce::String makeSignedInText() const;
    bool openLabelPageForQuery();
    void logSearchTabNavigation(); // the "navigation" event of a new results tab
    void offerAudioFiltersHelp();  // over the "Audio Filters" sidebar, for a new results tab
    void addInstallerToMenuContext (struct ResultsMenuContext& context);
    std::shared_ptr<ResultsViewHooks> makeResultsViewHooks();

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void searchQueryChanged() override;
    void optionsChanged (const juce::Identifier& key) override;
    void selectionChanged (CloudItemSelectionProvider*) override;
    void selectionCleared() override;
    void setMenuSelectionFlag (int flag);
    void auditionPlayerChanged() override;
    void elektronConnectionStarted() override;
    void elektronConnected() override;
    void elektronDisconnected() override {}
    void elektronMidiPortsChanged (bool portPresent, bool connected, bool preferredPortsFound) override;
    void elektronTempoChanged (bool, double) override {}

    // Navigator::Host: what the navigation reaches of the browser.
    void showAuditionPlayer() override;
    void removeDock() override;
    SvLaunchPage* getLaunchPage() const override { return launchPage; }
    void showFirstSteps() override;

    //==============================================================================
    MainContentComponent& owner;
    std::unique_ptr<SavedSearchStore> savedSearches;
    // The overlay slot is made before the layout and goes after it: it lays out only while there is one.
    LayoutHolder layoutHolder{*this, [this] { if (layout != nullptr) layout->layOut(); }};
    SystemContext services; // completed with what the browser owns (recent searches, offered tags)
    std::unique_ptr<svsdk::SearchQuery> searchQuery;
    std::unique_ptr<DatabaseStatsReporter> statsReporter;
    double firstPaintTime = 0.0;
    std::unique_ptr<SvAccountInformationWindow> accountWindow; // shown in layoutHolder
    std::unique_ptr<LocalApiRouteTable> localApiRoutes;         // made last, removed first
    svsdk::TagStateCache tagStateCache;
    std::unique_ptr<AvailableTagsUpdater> availableTagsUpdater; // fills tagStateCache
    std::unique_ptr<SvItemsBackgroundOperationManager> itemOperations; // before the pages using it
    ViewStack viewStack;
    std::unique_ptr<RecentSearchRecorder> recentSearches;
    std::unique_ptr<AuditionPlayer> auditionPlayer;
    AppServices pageEnvironment;
    PageSearchContext ownSearchContext; // the browser's own search, followed while no page has one

    // Made after the player and gone before it: the status strip's widgets and buttons follow
    // the player, the stack and the selection; the frame's container shows the stack.
    std::unique_ptr<BrowserLayout> layout;
    std::unique_ptr<MessageHandlers> messageHandlers;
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
    // workspace are made with the audition player; the start-up after the workspace it waits
    // for (the destructor ends it with the pages, before the overlay slot it shows in goes); the
    // command groups before the commands are registered, after the record they read.
    std::unique_ptr<Navigator> navigator;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<BrowserStartup> startup;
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
