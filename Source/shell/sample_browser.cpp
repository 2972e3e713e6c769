#include "sample_browser.h"

#include "sv_audition_session_document.h"
#include "sv_browser_startup.h"
#include "sv_main_content_component.h"
#include "sv_system_context_maker.h"

#include <account/sv_account_commands.h>
#include <account/sv_account_information_window.h>
#include <audition/z_remote_preview_player.h>
#include <auditionplayer/sv_audition_panel_commands.h>
#include <browser/sv_available_tags_updater.h>
#include <browser/sv_items_background_operation.h>
#include <browser/sv_page_commands.h>
#include <browser/sv_selection_export_commands.h>
#include <database/sv_database_stats_reporter.h>
#include <debug_windows/sv_value_tree_debugger.h>
#include <editor/editor_session.h>
#include <editor_views/sv_loop_editor_commands.h>
#include <editor_views/sv_loop_editor_component.h>
#include <elektron/sv_elektron_device_manager.h>
#include <foundation/sv_bounded_xml_reader.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>
#include <help/sv_help_page_commands.h>
#include <librarytree/sv_library_item_commands.h>
#include <librarytree/sv_rename_user_content_folder_dialog.h>
#include <librarytree/sv_storage_commands.h>
#include <local_api_routes/sv_local_api_route_table.h>
#include <maintenance/sv_maintenance_commands.h>
#include <purchases/sv_item_file_commands.h>
#include <results/sv_filter_results_view_container.h>
#include <results/sv_tagging_commands.h>
#include <searchbox/sv_recent_searches.h>
#include <store/sv_home_page.h>
#include <store/sv_product_grid_view.h>
#include <sync/server_queue.h>
#include <sync/sv_account_information.h>
#include <ui/sv_app_status.h>
#include <ui/sv_colour_scheme.h>
#include <usercontent/sv_user_content.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

namespace
{
constexpr juce::CommandID playerToggleCommand = 5404;
} // namespace

//==============================================================================
/** The browser's handlers of the message bus, registered in this order and gone with it. */
class SampleBrowser::MessageHandlers
{
public:
    explicit MessageHandlers (SampleBrowser& browser)
    {
        auto& bus = browser.owner.getMessageBus();

        add<DockComponentMessage> (bus, [&browser] (const std::shared_ptr<juce::Component>& component)
                                   {
                                       auto& layout = browser.getLayout();
                                       layout.setDockedComponent (component != nullptr ? component
                                                                                       : layout.getPlaceholderDock());
                                   });
        addNoContent<RemoveDockMessage> (bus, [&browser] { browser.getLayout().setDockedComponent (nullptr); });
        add<InternalLinkMessage> (bus, [&browser] (const SvURL& url) { browser.getNavigator().handleInternalUrl (url); });
        add<ShowItemInLibrary> (bus, [&browser] (const juce::Uuid& item) { browser.showInUserLibrary (item); });
        add<OpenProductMessage> (bus, [&browser] (const std::pair<juce::Uuid, int>& item)
                                 { browser.getNavigator().revealItem (item.first, item.second); });
        addNoContent<IgnoredMessage> (bus, [] {});
        add<ShowSidebarMessage> (bus, [&browser] (const juce::Identifier& name)
                                 { browser.viewStack.getSidebarManager().showSidebar (name); });
    }

private:
    template <typename Message, typename Callback> void add (SimpleMessageManager& bus, Callback&& callback)
    {
        handlers.push_back (std::make_unique<SimpleHandler<Message>> (bus, std::forward<Callback> (callback)));
    }

    template <typename Message, typename Callback> void addNoContent (SimpleMessageManager& bus, Callback&& callback)
    {
        handlers.push_back (std::make_unique<SimpleHandlerNoContent<Message>> (bus, std::forward<Callback> (callback)));
    }

    std::vector<std::unique_ptr<SimpleMessageManager::Handler>> handlers;
};

//==============================================================================
/** A toggle command bound to a boolean application option: invoking it flips the option,
    and its tick follows the option.
*/
class SampleBrowser::AppOptionsCommand : private zel::AppOptions::Listener
{
public:
    AppOptionsCommand (SampleBrowser& browser, const juce::Identifier& optionKey, juce::CommandID commandID,
                       const juce::String& shortName);
    ~AppOptionsCommand() override;

private:
    SampleBrowser& browser;
    juce::Identifier optionKey;
    juce::CommandID commandID;

    bool isOptionOn() const;
    void optionsChanged (const juce::Identifier& key) override;

    JUCE_DECLARE_NON_COPYABLE (AppOptionsCommand)
};

SampleBrowser::AppOptionsCommand::AppOptionsCommand (SampleBrowser& browserToUse, const juce::Identifier& key,
                                                     juce::CommandID id, const juce::String& shortName)
    : browser (browserToUse), optionKey (key), commandID (id)
{
    browser.owner.getAppOptions().addListener (this);

    browser.addCommand (commandID, shortName, nullptr,
                        [this]
                        {
                            const auto on = !isOptionOn();
                            browser.setTicked (commandID, on);
                            browser.owner.getAppOptions().setValue (optionKey, on);
                        });

    browser.setTicked (commandID, isOptionOn());
}

SampleBrowser::AppOptionsCommand::~AppOptionsCommand()
{
    browser.owner.getAppOptions().removeListener (this);
}

bool SampleBrowser::AppOptionsCommand::isOptionOn() const
{
    return (bool)browser.owner.getAppOptions().getValue (optionKey);
}

void SampleBrowser::addOptionCommand (const juce::Identifier& optionKey, juce::CommandID commandID,
                                      const juce::String& shortName)
{
    optionCommands.add (new AppOptionsCommand (*this, optionKey, commandID, shortName));
}

void SampleBrowser::AppOptionsCommand::optionsChanged (const juce::Identifier& key)
{
    if (key == optionKey)
        browser.setTicked (commandID, isOptionOn());
}

//==============================================================================
SampleBrowser::SampleBrowser (MainContentComponent& ownerToUse, const SystemContext& context)
    : juce::Component ("SampleBrowser"),
      ApplicationCommands (ownerToUse.getCommandManager(), getDefaultCategory (CommandOwner::sampleBrowser)),
      owner (ownerToUse),
      savedSearches (std::make_unique<SavedSearchStore>()),
      services (withBrowserParts (context)),
      searchQuery (std::make_unique<svsdk::SearchQuery> (services.tagLookAndFeel, services.tagManager)),
      viewStack (services, layoutHolder, *this,
                 [this] (bool allowed, bool) { setPlayerVisible (allowed, false); })
{
    if (services.localDatabase != nullptr)
        itemOperations = std::make_unique<SvItemsBackgroundOperationManager> (*services.localDatabase, *this,
                                                                              owner.getUndoManager());

    // Before any page is made: the results pages take it from the record.
    services.itemOperations = itemOperations.get();
    services.selectionManager = &viewStack.getSelectionManager();

    recentSearches = std::make_unique<RecentSearchRecorder> (&viewStack.getSelectionManager());
    services.recentSearches = recentSearches.get();
    services.availableTags = &tagStateCache;
    services.collectionsUtils = &getCollectionsHelper();

    // The file commands keep the purchase manager the record hands out when it has none.
    fileCommands = std::make_unique<ItemFileCommands> (services);

    if (services.purchaseActionManager == nullptr)
        services.purchaseActionManager = &fileCommands->getPurchaseActions();

    // A tab's "Duplicate" reopens the page from its saved state: a results page or a product grid.
    viewStack.setWorkspacePageRestorers (
        [this] (const juce::ValueTree& pageState)
        {
            if (services.tagManager != nullptr && services.tagLookAndFeel != nullptr && services.appOptions != nullptr)
                SvFilterResultsViewContainer::restoreFromState (services, pageState, viewStack,
                                                                juce::jmax (1, viewStack.getHeight()),
                                                                savedSearches.get());
        },
        [this] (const juce::ValueTree& pageState) -> std::unique_ptr<ViewStackLayer>
        {
            // A copy: the page takes its items out of the tree it is given, and the record
            // (a duplicated tab, the saved workspace) stays as it was.
            return ProductGridView::createFromDescription (pageEnvironment, pageState.createCopy());
        });
    buildPageEnvironment();
    setOpaque (true);
    owner.getUndoManager().addChangeListener (this);

    messageHandlers = std::make_unique<MessageHandlers> (*this);
    createAdviceDialog(); // answers messages 39 and 40 before the start-up target shows advice
    auditionPlayer = std::make_unique<AuditionPlayer> (services, viewStack);
    auditionPlayer->setMinimised (true);
    workspace = std::make_unique<Workspace> (viewStack, *auditionPlayer);
    navigator = std::make_unique<Navigator> (Navigator::Parts{viewStack, services, pageEnvironment, *searchQuery,
                                                              savedSearches.get(), *auditionPlayer,
                                                              owner.getMessageBus(), owner.getCommandManager(), *this},
                                             static_cast<Navigator::Host&> (*this));

    // The editor's "Show debugger" opens the debugger window, which lives up here.
    if (auto* editorCommands = auditionPlayer->getLoopEditor().getCommands())
        editorCommands->makeDebuggerWindow = [] (const juce::ValueTree& tree)
        { return std::unique_ptr<juce::Component> (std::make_unique<ValueTreeDebugger> (tree)); };

    // The player and its loop editor answer the commands the browser does not have: the main
    // window's chain runs through the browser, so the editing tools are reached there too.
    setNextCommandTarget (auditionPlayer.get());
    services.editorRenderThread = &auditionPlayer->getRenderThreadControl();
    services.auditionPlayer = auditionPlayer.get();
    panelCommands = std::make_unique<AuditionPanelCommands> (owner.getMessageBus());
    setEditorTrackSelector (&auditionPlayer->getTrackSelector());

    // The sessions folder the editor makes for its first save holds the user's own work, which
    // the library lists like any other folder of theirs. The player and its session go before
    // the browser does.
    if (auto* session = auditionPlayer->getEditorSession())
        session->onSessionsFolderCreated = [this] (const juce::File& folder)
        {
            if (auto* userContent = services.userContent)
                userContent->addNewUserContentRoot (folder, false);
        };

    // The audition tempo follows a connected device's tempo.
    if (auto* elektron = services.elektronDeviceManager)
        elektron->addListener (&auditionPlayer->getTempo());

    layout = std::make_unique<BrowserLayout> (BrowserLayout::Parts{*this, viewStack, *auditionPlayer, layoutHolder,
                                                                   services, pageEnvironment, *this,
                                                                   owner.getCommandManager(), owner.getMessageBus(),
                                                                   owner.getAppStatus()});

    // The browser follows the selection, and hands the focused item on to the user content
    // (selectionChanged).
    viewStack.getSelectionManager().addListener (this);

    pageCommands = std::make_unique<PageCommands> (viewStack, services, owner.getMessageBus(), owner.getCommandManager());
    exportCommands = std::make_unique<SelectionExportCommands> (viewStack, services);
    maintenanceCommands = std::make_unique<MaintenanceCommands> (services, *this, viewStack, pageEnvironment);
    storageCommands = std::make_unique<StorageCommands> (services);
    helpPageCommands = std::make_unique<HelpPageCommands> (services);
    itemCommands = std::make_unique<LibraryItemCommands> (services);
    taggingCommands = std::make_unique<TaggingCommands> (services, *searchQuery);
    accountCommands = std::make_unique<AccountCommands> (owner.getMessageBus(), services.apiClient,
                                                         services.accountInformation);
    registerCommands();
    layout->layOut();

    startup = std::make_unique<BrowserStartup> (*this, services, pageEnvironment, owner.getAppOptions());

    if (services.localDatabase != nullptr)
        statsReporter = std::make_unique<DatabaseStatsReporter> (services.localDatabase);

    owner.getMessageBus().post<BrowserCreatedMessage>();
    searchQuery->addListener (this);
    layoutHolder.onActiveSourcesChanged = [this] (PageSearchContext* source, bool updateAttributeFilters, bool full)
    { layout->followPageSearch (source, updateAttributeFilters, full); };

    ownSearchContext.database = services.localDatabase;
    ownSearchContext.query = searchQuery.get();
    ownSearchContext.services = &services;
    ownSearchContext.availableTags = &tagStateCache;
    layout->createSidebars (ownSearchContext, tagStateCache,
                            [this] (const std::vector<CloudItem>& items) { reloadRetimedItems (items); });

    if (auto* elektron = services.elektronDeviceManager)
    {
        elektron->addListener (this);

        const auto state = elektron->getState();

        if ((bool)owner.getAppOptions().getValue (SettingsKeys::elektron_integration_always_active) || state == 1
            || state == 2)
            layout->addElektronSidebar();

        // The manager scans from the start of the program and tells only of changes: ports it saw
        // before the browser listened count as seen now.
        const auto preferredInput = owner.getAppOptions().getValue (SettingsKeys::elektron_preferred_input).toString();
        elektronMidiPortsChanged (ElektronDeviceManager::elektronPortPresent (elektron->getMidiInputs(), preferredInput),
                                  state == 2, false);
    }

    if (auto* support = layout->findSidebar ("Support"))
        viewStack.getSidebarManager().registerSidebar ("support", support, 7021, 0);

    viewStack.getSidebarManager().showSidebar (
        juce::Identifier::isValidIdentifier (owner.getAppOptions().getValue (SettingsKeys::selected_sidebar).toString())
            ? juce::Identifier (owner.getAppOptions().getValue (SettingsKeys::selected_sidebar).toString())
            : ViewStackSidebarManager::getNoSidebarName());

    if (services.apiClient != nullptr && services.accountInformation != nullptr)
    {
        // Looked up at each click, as the storage folder arrives with a sync after the window is made.
        auto findCloudStorageFolder = [this]
        {
            auto* userContent = services.userContent;
            return userContent != nullptr ? userContent->getCloudStorageFolder().getUuid() : juce::Uuid::null();
        };

        accountWindow = std::make_unique<SvAccountInformationWindow> (
            SvAccountInformationWindow::Services{*services.apiClient, *services.accountInformation,
                                                 owner.getMessageBus(), owner.getCommandManager(),
                                                 owner.getAppOptions(), std::move (findCloudStorageFolder)},
            layoutHolder);
    }

    restoreKeyMappings (true);
    applySearchSourceOptions();
    owner.getAppOptions().addListener (this);
    auditionPlayer->addListener (this);

    // Last: the local API's routes reach the browser's parts through the services, and the
    // clients that wait for them are let through once every route is there.
    if (services.localApi != nullptr)
        localApiRoutes = std::make_unique<LocalApiRouteTable> (makeLocalApiRouteServices (services));
}

SampleBrowser::~SampleBrowser()
{
    // First: no client request may reach a part that is going. Removing the routes ends their
    // waits and waits for the requests in progress; the sessions, with what they keep, go after.
    localApiRoutes.reset();

    if (services.localApi != nullptr)
        services.localApi->clearSessions();

    // The pages that go below may still announce their searches: nothing is laid out any more.
    layoutHolder.onActiveSourcesChanged = nullptr;

    // The audio filters listen to a page's query, which may go before the sidebars do.
    layout->releasePageSearch();

    auditionPlayer->removeListener (this);
    owner.getAppOptions().removeListener (this);

    if (auto* elektron = services.elektronDeviceManager)
    {
        elektron->removeListener (this);
        elektron->removeListener (&auditionPlayer->getTempo());
    }

    owner.getUndoManager().removeChangeListener (this);
    startup->closeWindows();

    layout->unregisterSidebars(); // and the dock is no longer followed
    viewStack.getSelectionManager().removeListener (this);

    renameDialog.reset();
    adviceDialog.reset();

    // Its tabs save the key mappings as they go, and it leaves the audition player's keeper.
    preferencesWindow.reset();

    // The autosave stops before the pages it reads go.
    workspace.reset();
    viewStack.removeAllLayers();
    libraryPage = nullptr;
    launchPage = nullptr;
    startup.reset(); // with the progress dialog in the overlay slot
    menuBar.reset();
    highlightTarget = nullptr;

    // The rest goes in the reverse order of declaration; these must go before what they use.
    optionCommands.clear();
    messageHandlers.reset();
    layout.reset(); // the toolbar, the status strip's buttons, the sidebars, the widgets, the container
    setNextCommandTarget (nullptr);
    setEditorTrackSelector (nullptr); // the player's, going with it
    navigator.reset();
    auditionPlayer.reset();
    services.recentSearches = nullptr;
    services.availableTags = nullptr;
    recentSearches.reset();

    // A rename still running goes with its overlay, before the library it writes to.
    services.itemOperations = nullptr;
    itemOperations.reset();

    // Before the library it reads can go: it stops a report in progress.
    statsReporter.reset();
}

void SampleBrowser::prepareForShutdown()
{
    // The tutorial and the news use the browser and its services: they go first, at a logout as
    // at a quit.
    startup->closeWindows();

    // The sidebar manager chooses no sidebar and drops every sidebar's command while the
    // registry is still whole; then the pages close.
    viewStack.getSidebarManager().removeAllSidebars();
    viewStack.removeAllLayers();
    libraryPage = nullptr;
    launchPage = nullptr;
}

SystemContext SampleBrowser::withBrowserParts (SystemContext context)
{
    // Only addresses are taken here: the members they name are built after the record.
    context.sampleBrowser = this;
    context.layoutHolder = &layoutHolder;
    return context;
}

void SampleBrowser::buildPageEnvironment()
{
    auto& s = owner.getServices();
    pageEnvironment.api = s.apiClient.get();
    pageEnvironment.database = services.localDatabase;
    pageEnvironment.previewAgent = services.previewDownloadAgent;
    pageEnvironment.threadPool = &owner.getThreadPool();
    pageEnvironment.options = services.appOptions;
    pageEnvironment.history = services.history;
    pageEnvironment.selectionManager = &viewStack.getSelectionManager();
    pageEnvironment.tagManager = services.tagManager;
    pageEnvironment.messageBus = &owner.getMessageBus();
    pageEnvironment.purchases = services.purchaseActionManager;
    pageEnvironment.userContentImages = services.userContent;
    pageEnvironment.products = services.productDatabase;
}

juce::String SampleBrowser::makeSignedInText() const
{
    juce::String text;

    if (auto* api = owner.getServices().apiClient.get())
        text = "Signed in as " + api->getToken().username;

    if (owner.isWorkingOffline())
        text << " (working offline)";

    const auto server = zel::getServerFolderName ((int)owner.getAppOptions().getValue (SettingsKeys::server_selection));

    if (server.isNotEmpty())
        text << " on the " << server << " service";

    return text;
}

void SampleBrowser::registerCommands()
{
    registerBrowserCommands();
}

void SampleBrowser::selectionChanged (CloudItemSelectionProvider* provider)
{
    setMenuSelectionFlag (1);

    // Selecting an item of the user's own folders is when a folder that has gone is noticed
    // (the watchers see nothing when a drive or a parent folder goes away).
    if (services.userContent != nullptr && provider != nullptr)
        if (const auto selected = provider->getSelectedItems (0); !selected.empty())
            services.userContent->focusedItemSelected (selected.front());
}

void SampleBrowser::selectionCleared()
{
    setMenuSelectionFlag (0);
}

void SampleBrowser::setMenuSelectionFlag (int flag)
{
    if (menuBar != nullptr)
    {
        menuBar->setSelectionFlag (flag);
        menuBar->menuItemsChanged();
    }
}

/** After a tempo edit of the properties sidebar: the audition player's session reloads the
    items and is saved when it has a file.
*/
void SampleBrowser::reloadRetimedItems (const std::vector<CloudItem>& items)
{
    // Only a session that exists is brought up to date, and it is written only to the file it
    // already has: a session never saved stays unsaved.
    auto* session = auditionPlayer != nullptr ? auditionPlayer->getEditorSession() : nullptr;

    if (session == nullptr)
        return;

    for (const auto& item : items)
    {
        session->getItemRecords().setItem (CloudItem::collectInfo (item));
        session->reloadItem (item.getUuid());
    }

    if (session->getFile() != juce::File())
        session->save (session->getFile(), false);
}

void SampleBrowser::elektronMidiPortsChanged (bool portPresent, bool connected, bool preferredPortsFound)
{
    if (portPresent || connected || preferredPortsFound)
        layout->addElektronSidebar();
}

/** Applies the keys saved in "shortcuts.dat": first over the default keys; again, on top of
    those in force, once the first pages have registered their commands.
*/
void SampleBrowser::restoreKeyMappings (bool startFromDefaults)
{
    const auto file = zel::getEnvironmentDataFolder ("shortcuts.dat", {}, false);

    if (!file.existsAsFile())
        return;

    // A file that is not XML leaves the default keys.
    auto xml = readBoundedXml (file);
    auto* mappings = owner.getCommandManager().getKeyMappings();

    if (xml == nullptr || mappings == nullptr)
        return;

    if (startFromDefaults)
    {
        mappings->restoreFromXml (*xml);
        addLaterKeys (*mappings);
        return;
    }

    // JUCE drops a saved key for a command it does not know yet, and the pages register theirs
    // after the first restore. Starting from the defaults again would also drop the keys added
    // after registration, so the saved differences go on top of what is in force: for the
    // commands known at the first restore, adding a key they have or removing one they lack
    // changes nothing.
    if (!xml->hasTagName ("KEYMAPPINGS"))
        return;

    for (auto* entry : xml->getChildIterator())
    {
        const auto commandID = (juce::CommandID)entry->getStringAttribute ("commandId").getHexValue32();
        const auto key = juce::KeyPress::createFromDescription (entry->getStringAttribute ("key"));

        if (commandID == 0)
            continue;

        if (entry->hasTagName ("MAPPING"))
        {
            mappings->addKeyPress (commandID, key);
        }
        else if (entry->hasTagName ("UNMAPPING"))
        {
            if (const auto index = mappings->getKeyPressesAssignedToCommand (commandID).indexOf (key);
                index >= 0)
                mappings->removeKeyPress (commandID, index);
        }
    }
}

juce::ApplicationCommandTarget* SampleBrowser::getNextCommandTarget()
{
    auto* player = ApplicationCommands::getNextCommandTarget();

    if (auto* page = dynamic_cast<juce::ApplicationCommandTarget*> (viewStack.getCurrentLayer()))
    {
        // A page whose chain ends before the player would cut the player's commands off.
        auto* target = page;

        for (int depth = 0; depth < 32; ++depth, target = target->getNextCommandTarget())
        {
            if (target == player)
                return page;

            if (target == nullptr)
                break;
        }
    }

    return player;
}

void SampleBrowser::applySearchSourceOptions()
{
    auto& options = owner.getAppOptions();

    for (auto [option, property] : {std::pair<juce::Identifier, juce::Identifier>{SettingsKeys::show_store_results,
                                                                                  "searchStore"},
                                    {SettingsKeys::show_library_results, "searchDatabase"}})
        if (options.getValue (option).isBool() || !options.getValue (option).isVoid())
            searchQuery->setProperty (property, (bool)options.getValue (option));
}

void SampleBrowser::optionsChanged (const juce::Identifier& key)
{
    if (key == SettingsKeys::show_store_results || key == SettingsKeys::show_library_results)
        applySearchSourceOptions();
}

/** Makes a stored query the browser's current query. */
void SampleBrowser::applySearchQuery (const juce::ValueTree& state)
{
    searchQuery->removeListener (this);
    searchQuery = std::make_unique<svsdk::SearchQuery> (services.tagLookAndFeel, services.tagManager, state);
    searchQuery->addListener (this);
}

void SampleBrowser::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto& undo = owner.getUndoManager();
    setActive (5301, undo.canUndo());
    setActive (5302, undo.canRedo());

    if (menuBar != nullptr)
        menuBar->menuItemsChanged();
}

void SampleBrowser::auditionPlayerChanged()
{
    layout->updatePlayerLayout (layout->getDockedComponent() != nullptr);
    layout->layOut();
}

//==============================================================================
void SampleBrowser::setPlayerVisible (bool show, bool fromCommand)
{
    if (show)
    {
        if (fromCommand)
        {
            setActive (playerToggleCommand, true);

            juce::ApplicationCommandInfo info (playerToggleCommand);
            getCommandInfo (playerToggleCommand, info);

            const auto registered = info.shortName.isNotEmpty();

            if (!registered || (info.flags & juce::ApplicationCommandInfo::isTicked) == 0)
                return;
        }

        if (auto* page = viewStack.getCurrentLayer(); page != nullptr && !page->allowsAuditionPlayer())
            return;
    }
    else if (fromCommand)
    {
        setActive (playerToggleCommand, false);
    }

    layout->showPlayer (show);
}

void SampleBrowser::highlightComponent (const juce::String& name, int style)
{
    highlightTarget = findComponentByNameOrId (*this, name);
    highlightStyle = style;
    repaint();
}

void SampleBrowser::setHighlightAlwaysShown (bool shouldAlwaysShow)
{
    if (std::exchange (highlightAlwaysShown, shouldAlwaysShow) != shouldAlwaysShow)
        repaint();
}

//==============================================================================
void SampleBrowser::createFirstPages()
{
    availableTagsUpdater = std::make_unique<AvailableTagsUpdater> (pageEnvironment, tagStateCache);

    sessionDocument = std::make_unique<AuditionSessionDocument> (*auditionPlayer);
    menuBar = std::make_unique<SvMenuBarModel> (services, sessionDocument.get());
    menuBar->setApplicationCommandManagerToWatch (&owner.getCommandManager());

    // The stack owns its pages, also one it refuses, which it deletes at once.
    LaunchPageContext launchContext;
    launchContext.services = services;
    launchContext.browserSearch = &ownSearchContext;
    launchContext.savedSearches = savedSearches.get();
    launchContext.recentSearches = recentSearches.get();
    launchContext.currentSidebar = [this] { return viewStack.getSidebarManager().getCurrentSidebar().toString(); };
    launchContext.nextCommandTarget = auditionPlayer.get();
    auto* launch = new SvLaunchPage (launchContext, owner.getCommandManager());
    launchPage = viewStack.addLayer (launch, true) ? launch : nullptr;
    viewStack.addLayer (new SvHomePage (pageEnvironment, owner.getCommandManager(), auditionPlayer.get()), true);

    auto* library = new UserLibraryBrowser (services, nullptr, &viewStack);
    auto& libraryTree = library->getTree();
    libraryTree.setNextCommandTarget (auditionPlayer.get());

    // The tree's folder menu hands the tree's own selection to the browser's commands; items
    // dragged onto the tree come from the browser's current selection.
    auto& actions = libraryTree.browserActions;
    actions.downloadInBackground = [this] (CloudItemSelectionProvider& s)
    { fileCommands->downloadSelectionInBackground (&s); };
    actions.createFolderInCloudStorage = [this] (CloudItemSelectionProvider& s)
    { itemCommands->createFolderInCloudStorage (&s); };
    actions.renameInCloudStorage = [this] (CloudItemSelectionProvider& s) { itemCommands->renameCloudStorageItem (&s); };
    actions.addToCloudStorage = [this] (CloudItemSelectionProvider& s) { storageCommands->addToCloudStorage (&s); };
    actions.togglePinned = [this] (CloudItemSelectionProvider& s) { itemCommands->togglePinned (&s); };
    actions.hideItems = [this] (CloudItemSelectionProvider& s) { itemCommands->hideItems (&s); };
    actions.showItems = [this] (CloudItemSelectionProvider& s) { itemCommands->showItems (&s); };
    actions.showProduct = [this] (int productId, int randomValue) {
        navigator->showProductContent ({juce::Uuid::null(), productId}, false, juce::Uuid::null(), 0.0, randomValue);
    };
    libraryTree.browserSelection = [this] { return getSelectionProvider(); };
    libraryTree.openSessionFile = [this] (const juce::File& file) { navigator->openSessionFile (file.getFullPathName()); };
    libraryPage = viewStack.addLayer (library, false) ? library : nullptr;
    restoreKeyMappings (false);

    workspace->load();
}

// The start-up goes in the destructor, before the rest of the browser: what polls it then finds none.
ActionQueue* SampleBrowser::getStartupQueue() const noexcept { return startup != nullptr ? startup->getQueue() : nullptr; }

InitialProgressDialog* SampleBrowser::getInitialProgressDialog() const noexcept
{
    return startup != nullptr ? startup->getInitialProgressDialog() : nullptr;
}

SvStartupInfoWindow* SampleBrowser::getStartupInfoWindow() const noexcept
{
    return startup != nullptr ? startup->getStartupInfoWindow() : nullptr;
}

FirstSteps* SampleBrowser::getFirstStepsWindow() const noexcept
{
    return startup != nullptr ? startup->getFirstStepsWindow() : nullptr;
}

void SampleBrowser::setInitialSyncSource (std::unique_ptr<InitialSyncSource> source) { startup->setInitialSyncSource (std::move (source)); }
void SampleBrowser::showStartupWindow() { startup->showStartupWindow(); }
void SampleBrowser::closeStartupWindows() { startup->closeWindows(); }
void SampleBrowser::showFirstSteps() { startup->showFirstSteps(); }

void SampleBrowser::showAuditionPlayer() { setPlayerVisible (true, false); }
void SampleBrowser::removeDock() { layout->setDockedComponent (nullptr); }
void SampleBrowser::elektronConnectionStarted() { layout->addElektronSidebar(); }
void SampleBrowser::elektronConnected() { layout->addElektronSidebar(); }

CloudItemSelectionProvider* SampleBrowser::getLibrarySelection() const noexcept
{
    return libraryPage != nullptr ? &libraryPage->getTree() : nullptr;
}

/** The pages ask for product grids through the browser (ProductGridOpener). */
void SampleBrowser::openProductsById (const std::vector<int>& productIds, const juce::String& title)
{
    navigator->openProductsById (productIds, title);
}

RemotePreviewPlayerInterface* SampleBrowser::getRemotePreviewPlayer()
{
    return auditionPlayer != nullptr ? auditionPlayer->getRemotePlayer() : nullptr;
}

//==============================================================================
/** Command 5112 ("New search tab"): logs the visit of the search page, then opens a new results
    page as the current tab, with a random sort seed, searching at once, offers the audio filters'
    hint over their sidebar and clears the browser's query; null (after the log) when the
    application has no tag catalogue to search with.
*/
SvFilterResultsViewContainer* SampleBrowser::openNewSearchTab()
{
    logSearchTabNavigation();

    if (services.tagManager == nullptr || services.tagLookAndFeel == nullptr || services.appOptions == nullptr)
        return nullptr;

    PageSearchContext context;
    context.database = services.localDatabase;
    context.pageKind = PageSearchContext::searchPage;

    auto* page = new SvFilterResultsViewContainer (services, context, juce::jmax (1, viewStack.getHeight()),
                                                   juce::Random::getSystemRandom().nextInt(), savedSearches.get());
    page->setNextCommandTarget (auditionPlayer.get());

    // The stack owns its pages, also one it refuses, which it deletes at once.
    if (!viewStack.addLayer (page, true))
        return nullptr;

    page->startSearches();
    offerAudioFiltersHelp();

    // As after a tab that took a query over, the browser's query starts from nothing.
    searchQuery->clear();
    return page;
}

/** Message 20: makes the library page current and selects the item there alone, reading the
    library again when the page does not list it yet. False when the library does not hold it.
*/
bool SampleBrowser::showInUserLibrary (const juce::Uuid& item)
{
    if (libraryPage == nullptr || item.isNull())
        return false;

    viewStack.showLayer (libraryPage);

    // The tree reads every folder on the way from the library, so an item just made or synced
    // in is found as well.
    return libraryPage->getTree().selectItem (item, 0);
}

/** Command 5204: with exactly one item selected in the current page, opens the rename dialog
    for it, replacing one opened before; with any other selection does nothing.
*/
void SampleBrowser::renameInLibrary()
{
    logAnalyticsValue ("sample_browser", __LINE__, "commandManager", "kRenameUserContentFolder");

    auto* selection = viewStack.getSelectionManager().getSelectionProvider();

    if (selection == nullptr || selection->getSelectedItems (0).size() != 1)
        return;

    // The previous dialog goes first, so that the overlay slot holds only the new one.
    renameDialog.reset();
    renameDialog = std::make_unique<SvRenameUserContentFolderDialog> (services, *selection);
}

//==============================================================================
void SampleBrowser::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::bg);
}

void SampleBrowser::setDimmed (bool shouldBeDimmed)
{
    if (std::exchange (dimmed, shouldBeDimmed) != shouldBeDimmed)
        repaint();
}

/** Children in order; null for an empty text. */
juce::Component* SampleBrowser::findComponentByNameOrId (juce::Component& root, const juce::String& text)
{
    if (text.isEmpty())
        return nullptr;

    if (root.getComponentID() == text || root.getName() == text)
        return &root;

    for (auto* child : root.getChildren())
        if (auto* found = findComponentByNameOrId (*child, text))
            return found;

    return nullptr;
}

void SampleBrowser::paintOverChildren (juce::Graphics& g)
{
    // Called after the children have painted, also where they cover the browser's own paint.
    if (firstPaintTime == 0.0)
        firstPaintTime = juce::Time::getMillisecondCounterHiRes();

    if (!dimmed)
        return;

    // The highlighted component stays undimmed: a hole in the dark cover, filled even-odd.
    juce::Path cover;
    cover.addRectangle (getLocalBounds().toFloat());
    juce::Rectangle<int> hole;
    auto* target = highlightTarget.getComponent();

    // Visible inside the browser is what counts: the browser may be drawn off screen (a snapshot).
    const auto isVisibleInBrowser = [this] (juce::Component* c)
    {
        for (; c != nullptr && c != this; c = c->getParentComponent())
            if (!c->isVisible())
                return false;

        return c == this;
    };

    if (isVisibleInBrowser (target))
    {
        hole = getLocalArea (target, target->getLocalBounds());

        if (highlightStyle == 3)
            hole = hole.expanded (10).withSize (juce::jmax (0, hole.getWidth() + 20), juce::jmax (0, hole.getHeight() + 20));

        cover.addRectangle (hole.toFloat());
        cover.setUsingNonZeroWinding (false);
    }

    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillPath (cover);

    if (isVisibleInBrowser (target) && highlightStyle != 0)
    {
        auto outline = hole;

        if (highlightStyle == 2)
        {
            const auto inner = getLocalArea (target, target->getLocalBounds());
            outline = {inner.getX() + 1, inner.getY(), juce::jmax (inner.getWidth() - 2, 0), juce::jmax (inner.getHeight(), 0)};
        }

        g.setColour (SvColours::accent);
        g.drawRoundedRectangle (outline.toFloat(), 3.0f, 2.0f);
    }
}

void SampleBrowser::resized()
{
    // The layout goes before the browser does: an overlay that leaves after it (the account
    // window) lays nothing out.
    if (layout != nullptr)
        layout->browserResized();
}
