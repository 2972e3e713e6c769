#include "sample_browser.h"

#include "standins/sv_standin_results_page.h"
#include "sv_main_content_component.h"

#include <database/sv_database_stats_reporter.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>
#include <results/sv_filter_results_view_container.h>
#include <sync/sv_account_information.h>
#include <ui/sv_account_information_window.h>
#include <ui/sv_app_status.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_database_validator.h>
#include <ui/sv_duplicate_report.h>
#include <ui/sv_history_sidebar.h>
#include <ui/sv_items_background_operation.h>
#include <ui/sv_recent_searches.h>
#include <ui/sv_rename_user_content_folder_dialog.h>
#include <ui/sv_status_bar_widgets.h>
#include <usercontent/sv_user_content.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

namespace
{
constexpr int toolbarHeight = 40;
constexpr int sidebarWidth = 320;
constexpr int dockHeight = 210;
constexpr juce::CommandID playerToggleCommand = 5404;
} // namespace

//==============================================================================
/**
    The view stack beside the sidebar area: the sidebar the manager shows sits on the right, the
    pages take the rest.
*/
class SampleBrowser::ViewAndSidebarContainer : public juce::Component, private ViewStackSidebarManager::Listener
{
public:
    explicit ViewAndSidebarContainer (ViewStack& stackToShow) : stack (stackToShow)
    {
        setName ("ViewAndSidebarContainer");
        addAndMakeVisible (stack);
        stack.getSidebarManager().addListener (this);
    }

    ~ViewAndSidebarContainer() override { stack.getSidebarManager().removeListener (this); }

    juce::Component* getShownSidebar() const noexcept { return shown.getComponent(); }

    void resized() override
    {
        auto area = getLocalBounds();

        if (auto* sidebar = shown.getComponent())
            sidebar->setBounds (area.removeFromRight (juce::jmin (sidebarWidth, area.getWidth() / 2)));

        stack.setBounds (area);
    }

private:
    void sidebarsChanged() override {}

    void sidebarShown (juce::Component* component, const juce::Identifier&) override
    {
        if (auto* old = shown.getComponent(); old != nullptr && old != component)
            old->setVisible (false);

        shown = component;

        if (component != nullptr)
        {
            if (component->getParentComponent() != this)
                addChildComponent (component);

            component->setVisible (true);
        }

        resized();
    }

    ViewStack& stack;
    juce::Component::SafePointer<juce::Component> shown;
};

//==============================================================================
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
    // Nothing here follows links yet: an address that arrived early is dropped, not kept forever.
    owner.pendingUrl.clear();

    if (services.localDatabase != nullptr)
        itemOperations = std::make_unique<SvItemsBackgroundOperationManager> (*services.localDatabase, *this,
                                                                              owner.getUndoManager());

    recentSearches = std::make_unique<RecentSearchRecorder> (&viewStack.getSelectionManager());
    buildPageEnvironment();
    setOpaque (true);
    owner.getUndoManager().addChangeListener (this);

    createMessageHandlers();
    placeholderDock = std::make_shared<DummyEffectsDock> (services);
    auditionPlayer = std::make_unique<AuditionPlayer> (services, viewStack);
    auditionPlayer->setMinimised (true);

    // The status strip's buttons, from the right: connect to the DAW, then send feedback.
    addStatusBarWidget (
        std::make_unique<SvStatusBarConnectButton> (remotePlayerStandIns.getServices (owner.getMessageBus())));
    auto feedback = std::make_unique<SvStatusBarSendFeedbackButton> (owner.getCommandManager());
    feedback->setName ("Send Feedback");
    addStatusBarWidget (std::move (feedback));

    viewAndSidebarContainer = std::make_unique<ViewAndSidebarContainer> (viewStack);
    toolbar = std::make_unique<SvMinimalToolbar> (
        owner.getCommandManager(), makeSignedInText(),
        std::vector<SvMinimalToolbar::Button>{{"Launch", 0, [this] { viewStack.showLayer (launchPage); }},
                                              {"Library", 0, [this] { viewStack.showLayer (libraryPage); }},
                                              {"Search", 0, [this] { showSearchPage(); }},
                                              {"New search tab", 5112, {}},
                                              {"Rename in library", 5204, {}},
                                              {"Run diagnostics", 106, {}},
                                              {"Find duplicates", 107, {}},
                                              {"Account", 5102, {}},
                                              {"Log Out", 101, {}}});

    if (auto* status = services.appStatus)
        addAndMakeVisible (*status);

    for (auto* child : std::initializer_list<juce::Component*>{viewAndSidebarContainer.get(), &resizerBar,
                                                               auditionPlayer.get(), &spacer, toolbar.get()})
        addAndMakeVisible (child);

    viewStack.toFront (true);

    // The user content has no selection listener yet; only the browser follows the selection.
    viewStack.getSelectionManager().addListener (this);

    updatePlayerLayout (false);
    registerCommands();
    layoutAttempts = 0;
    layOut();

    startTimer (startupTimerId, 100);

    if (services.localDatabase != nullptr)
        statsReporter = std::make_unique<DatabaseStatsReporter> (services.localDatabase);

    owner.getMessageBus().post<BrowserCreatedMessage>();
    searchQuery->addListener (this);

    createSidebars();

    if (auto* elektron = services.elektronDeviceManager)
    {
        elektron->addListener (this);

        const auto state = elektron->getState();

        if ((bool)owner.getAppOptions().getValue (SettingsKeys::elektron_integration_always_active) || state == 1
            || state == 2)
            addElektronSidebar();
    }

    if (auto* support = findSidebar ("Support"))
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

    restoreKeyMappings();
    applySearchSourceOptions();
    owner.getAppOptions().addListener (this);
    auditionPlayer->addListener (this);
}

SampleBrowser::~SampleBrowser()
{
    auditionPlayer->removeListener (this);
    owner.getAppOptions().removeListener (this);

    if (auto* elektron = services.elektronDeviceManager)
        elektron->removeListener (this);

    owner.getUndoManager().removeChangeListener (this);
    firstSteps.reset();

    auto& sidebarManager = viewStack.getSidebarManager();

    for (auto* name : {"history", "properties", "audioAttributes"})
        if (sidebarManager.hasSidebar (name))
            sidebarManager.removeSidebar (name);

    viewStack.getSelectionManager().removeListener (this);

    if (auto* shown = docked.getComponent())
        shown->removeComponentListener (this);

    renameDialog.reset();
    viewStack.removeAllLayers();
    libraryPage = nullptr;
    launchPage = nullptr;
    searchPage = nullptr;
    initialProgress.reset();
    menuBar.reset();
    highlightTarget = nullptr;

    // The rest goes in the reverse order of declaration; these must go before what they use.
    optionCommands.clear();
    toolbar.reset();
    messageHandlers.clear();
    statusBarButtons.clear();
    sidebars.clear();
    auditionPlayer.reset();
    viewAndSidebarContainer.reset();
    recentSearches.reset();

    // A rename still running goes with its overlay, before the library it writes to.
    itemOperations.reset();

    // Before the library it reads can go: it stops a report in progress.
    statsReporter.reset();
}

void SampleBrowser::prepareForShutdown()
{
    // The sidebar manager chooses no sidebar and drops every sidebar's command while the
    // registry is still whole; then the pages close.
    viewStack.getSidebarManager().removeAllSidebars();
    viewStack.removeAllLayers();
    libraryPage = nullptr;
    launchPage = nullptr;
    searchPage = nullptr;
}

SystemContext SampleBrowser::withBrowserParts (SystemContext context)
{
    // Only addresses are taken here: the members they name are built after the record.
    context.sampleBrowser = this;
    context.layoutHolder = &layoutHolder;
    context.editorRenderThread = &remotePlayerStandIns.renderThread;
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
    pageEnvironment.userContentImages = services.userContent;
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
    addOwnerCommands (*this, CommandOwner::sampleBrowser,
                      {{106, [this] { runDiagnostics(); }},
                       {107, [this] { findDuplicates(); }},
                       {5204, [this] { renameInLibrary(); }},
                       {5102, [this] { showAccount(); }},
                       {5115, [this] { owner.showQuitProgressDialog(); }},
                       {5112, [this] { openNewSearchTab(); }},
                       {5301, [this] { owner.getUndoManager().undo(); }},
                       {5302, [this] { owner.getUndoManager().redo(); }}});

    changeListenerCallback (nullptr); // Undo and Redo start disabled until there is something to undo

    // The four toggles replace the disabled entries of the table with working ones.
    for (auto [id, key] : {std::pair<juce::CommandID, juce::Identifier>{5120, SettingsKeys::show_only_audio_files},
                           {5121, SettingsKeys::sonivault_always_on_top},
                           {5122, SettingsKeys::sonivault_snaps_to_screen_edges},
                           {5123, SettingsKeys::show_hidden_items_in_library}})
    {
        const auto& table = getOwnerCommands (CommandOwner::sampleBrowser);
        const auto entry = std::find_if (table.begin(), table.end(),
                                         [id = id] (const CommandDescription& c) { return c.commandID == id; });
        jassert (entry != table.end());
        optionCommands.add (new AppOptionsCommand (*this, key, id, entry->shortName));
    }
}

void SampleBrowser::createMessageHandlers()
{
    auto& bus = owner.getMessageBus();

    // Nothing here navigates yet: a link is written to the log so that it can be seen to arrive.
    messageHandlers.push_back (std::make_unique<SimpleHandler<InternalLinkMessage>> (
        bus,
        [this] (const SvURL& url)
        {
            const auto text = url.toString (true);
            receivedLinks.add (text);
            SV_LOG_EVENT ({}, Criticality::info, "sample browser cannot follow links yet").withUrl (text).post();
        }));

    messageHandlers.push_back (std::make_unique<SimpleHandler<ShowItemInLibrary>> (
        bus, [this] (const juce::Uuid& item) { showInUserLibrary (item); }));

    messageHandlers.push_back (std::make_unique<SimpleHandler<DockComponentMessage>> (
        bus, [this] (const std::shared_ptr<juce::Component>& component) { setDockedComponent (component); }));

    messageHandlers.push_back (std::make_unique<SimpleHandler<ShowSidebarMessage>> (
        bus, [this] (const juce::Identifier& name) { viewStack.getSidebarManager().showSidebar (name); }));

    messageHandlers.push_back (std::make_unique<SimpleHandler<OpenProductMessage>> (
        bus,
        [] (const std::pair<juce::Uuid, int>& product)
        {
            SV_LOG_EVENT ({}, Criticality::info, "product pages are not available yet")
                .withAdditionalData ("product_id=" + juce::String (product.second))
                .post();
        }));
}

void SampleBrowser::createSidebars()
{
    auto add = [this] (const juce::String& name, std::unique_ptr<juce::Component> content)
    {
        sidebars.push_back (std::make_unique<SidebarWithHeader> (name, std::move (content)));
        return sidebars.back().get();
    };

    add ("Properties Editor", nullptr);

    if (services.history != nullptr)
    {
        auto history = std::make_unique<SvHistory::HistorySidebar> (pageEnvironment);
        historySidebar = history.get();
        add ("History", std::move (history));
        historySidebar->historyChanged(); // the newest visit selected, as after each visit
    }
    else
    {
        add ("History", nullptr);
    }

    add ("Collections", nullptr);
    add ("Elektron", nullptr);
    add ("Audio Filters", nullptr);
    add ("Support", nullptr);
    add ("Tags", nullptr);

    auto& manager = viewStack.getSidebarManager();

    for (auto [name, component, id, flag] : {std::tuple<const char*, const char*, juce::CommandID, int>{
                                                 "tags", "Tags", 7022, 0},
                                             {"history", "History", 5104, 0},
                                             {"properties", "Properties Editor", 5106, 0},
                                             {"audioAttributes", "Audio Filters", 5114, 0},
                                             {"collections", "Collections", 7019, 1}})
        manager.registerSidebar (name, findSidebar (component), id, flag);
}

SidebarWithHeader* SampleBrowser::findSidebar (const juce::String& componentName) const
{
    for (auto& sidebar : sidebars)
        if (sidebar->getName() == componentName)
            return sidebar.get();

    return nullptr;
}

void SampleBrowser::addElektronSidebar()
{
    auto& manager = viewStack.getSidebarManager();

    if (!manager.hasSidebar ("elektron"))
        manager.registerSidebar ("elektron", findSidebar ("Elektron"), 7020, 1);

    viewStack.repaint();
}

void SampleBrowser::deviceCapabilitiesChanged (bool a, bool b, bool c)
{
    if (a || b || c)
        addElektronSidebar();
}

void SampleBrowser::restoreKeyMappings()
{
    const auto file = zel::getEnvironmentDataFolder ("shortcuts.dat", {}, false);

    if (!file.existsAsFile())
        return;

    // A file that is not XML leaves the default keys.
    if (auto xml = juce::parseXML (file))
        if (auto* mappings = owner.getCommandManager().getKeyMappings())
            mappings->restoreFromXml (*xml);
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
}

//==============================================================================
void SampleBrowser::updatePlayerLayout (bool withDock)
{
    const auto sized = getHeight() > 0;
    verticalLayout.clearAllItems();

    int index = 0;
    verticalLayout.setItemLayout (index++, 100, 5000, sized ? viewAndSidebarContainer != nullptr
                                                                  ? viewAndSidebarContainer->getHeight()
                                                                  : viewStack.getHeight()
                                                            : -0.7);

    if (withDock)
        verticalLayout.setItemLayout (index++, dockHeight, dockHeight, dockHeight);

    verticalLayout.setItemLayout (index++, 2, 2, 2);
    verticalLayout.setItemLayout (index, 250, 400,
                                  sized && auditionPlayer != nullptr ? auditionPlayer->getHeight() : -0.3);
}

void SampleBrowser::setDockedComponent (const std::shared_ptr<juce::Component>& component)
{
    if (auto* old = docked.getComponent())
    {
        old->removeComponentListener (this);
        removeChildComponent (old);
    }

    dockHolder = component;
    docked = component.get();

    if (auto* shown = docked.getComponent())
    {
        shown->addComponentListener (this);
        addChildComponent (shown);
        shown->setVisible (auditionPlayer->isVisible());
    }

    updatePlayerLayout (docked != nullptr);
    layoutAttempts = 0;
    layOut();
}

void SampleBrowser::componentBeingDeleted (juce::Component& component)
{
    if (docked == nullptr || docked.getComponent() == &component)
    {
        component.removeComponentListener (this);
        docked = nullptr;
        dockHolder.reset();
        updatePlayerLayout (false);
        layoutAttempts = 0;
        layOut();
    }
}

void SampleBrowser::auditionPlayerChanged()
{
    updatePlayerLayout (docked != nullptr);
    layoutAttempts = 0;
    layOut();
}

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

    auditionPlayer->setVisible (show);

    if (auto* shown = docked.getComponent())
        shown->setVisible (show);

    viewAndSidebarContainer->resized();
    layoutAttempts = 0;
    layOut();
}

void SampleBrowser::highlightComponent (const juce::String& name, int style)
{
    std::function<juce::Component*(juce::Component&)> find = [&] (juce::Component& parent) -> juce::Component*
    {
        for (auto* child : parent.getChildren())
        {
            if (child->getName() == name || child->getComponentID() == name)
                return child;

            if (auto* found = find (*child))
                return found;
        }

        return nullptr;
    };

    highlightTarget = find (*this);
    highlightStyle = style;
    repaint();
}

void SampleBrowser::setHighlightAlwaysShown (bool shouldAlwaysShow)
{
    if (std::exchange (highlightAlwaysShown, shouldAlwaysShow) != shouldAlwaysShow)
        repaint();
}

//==============================================================================
void SampleBrowser::timerCallback (int timerID)
{
    if (timerID == startupTimerId)
    {
        stopTimer (startupTimerId);
        runStartupSequence();
    }
}

void SampleBrowser::runStartupSequence()
{
    startupQueue = std::make_unique<ActionQueue> (500);
    startupQueue->add ([this] { createFirstPages(); });

    // The server queue does not yet tell when its first synchronisation has finished; until it
    // does, the start-up takes it as finished and shows no progress dialog.
    constexpr bool firstSynchronisationFinished = true;

    if (!firstSynchronisationFinished)
        startupQueue->add ([this] { showInitialProgress(); }, [this] { return initialProgress == nullptr; });

    startupQueue->add ([this] { showWelcomeWindows(); });
    startupQueue->add ([this] { openStartupTarget(); }, [this] { return layoutHolder.hasOverlay(); });
    startupQueue->start();
}

void SampleBrowser::createFirstPages()
{
    menuBar = std::make_unique<SvMenuBarModel> (services, nullptr);
    menuBar->setApplicationCommandManagerToWatch (&owner.getCommandManager());

    // The stack owns its pages, also one it refuses, which it deletes at once.
    auto* launch = new SvLaunchPage (makeSignedInText());
    launchPage = viewStack.addLayer (launch, true) ? launch : nullptr;
    viewStack.addLayer (new SvHomePage(), true);

    auto* library = new UserLibraryBrowser (pageEnvironment, itemOperations.get());
    libraryPage = viewStack.addLayer (library, false) ? library : nullptr;

    // The saved workspace is not read yet: every start opens the pages above.
}

void SampleBrowser::showInitialProgress()
{
    // There is no progress dialog yet; the step is never queued (see runStartupSequence()).
}

void SampleBrowser::showWelcomeWindows()
{
    // Neither the first-steps tour nor the start-up information window exists yet: nothing shows.
    SV_LOG_EVENT ({}, Criticality::info, "welcome windows")
        .withAdditionalData ((bool)owner.getAppOptions().getValue (SettingsKeys::show_first_steps)
                                 ? "first steps"
                                 : "start-up information")
        .post();
}

void SampleBrowser::openStartupTarget()
{
    // Addresses and files given on the command line are not opened yet: the launch page shows.
    if (launchPage != nullptr)
        viewStack.showLayer (launchPage);
}

//==============================================================================
void SampleBrowser::addStatusBarWidget (std::unique_ptr<juce::Button> widget)
{
    if (widget == nullptr)
        return;

    owner.getAppStatus().addWidget (widget.get());
    statusBarButtons.push_back (std::move (widget));
}

void SampleBrowser::runDiagnostics()
{
    // A new page each time: each run is a record of the library at that moment.
    auto* page = new SvDatabaseValidator (pageEnvironment, &viewStack);

    // The stack owns its pages, also one it refuses, which it deletes at once.
    if (viewStack.addLayer (page, true))
        page->startThread();
}

void SampleBrowser::findDuplicates()
{
    if (viewStack.showLayerNamed ("Duplicate Report") != nullptr)
        return;

    auto* page = new SvDuplicateReport (pageEnvironment, &viewStack);

    if (viewStack.addLayer (page, true))
        page->startSearch();
}

SvFilterResultsViewContainer* SampleBrowser::openNewSearchTab()
{
    if (services.tagManager == nullptr || services.tagLookAndFeel == nullptr || services.appOptions == nullptr)
        return nullptr;

    SV_LOG_EVENT ({}, Criticality::info, "navigation").withUrl ("sonivault://search").post();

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
    return page;
}

StandinResultsPage* SampleBrowser::showSearchPage()
{
    if (searchPage != nullptr)
    {
        viewStack.showLayer (searchPage);
        return searchPage;
    }

    if (services.tagManager == nullptr || services.tagLookAndFeel == nullptr || services.appOptions == nullptr)
        return nullptr;

    auto* page = new StandinResultsPage (services, *recentSearches, *savedSearches);

    // The stack owns its pages, also one it refuses, which it deletes at once.
    searchPage = viewStack.addLayer (page, true) ? page : nullptr;
    return searchPage;
}

bool SampleBrowser::showInUserLibrary (const juce::Uuid& item)
{
    if (libraryPage == nullptr || item.isNull())
        return false;

    viewStack.showLayer (libraryPage);

    // The page lists what the library held when it was last read; a folder just made or synced
    // in is found after reading it again.
    if (libraryPage->selectItem (item, 0))
        return true;

    libraryPage->reload();
    return libraryPage->selectItem (item, 0);
}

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

void SampleBrowser::showAccount()
{
    owner.getMessageBus().post<SvAccountInformationWindow::ShowAccountWindow>();
}

//==============================================================================
void SampleBrowser::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::pageBg);
}

void SampleBrowser::paintOverChildren (juce::Graphics& g)
{
    // The first-steps tour points at a component with an outline around it.
    if (auto* target = highlightTarget.getComponent(); target != nullptr && (highlightAlwaysShown || highlightStyle != 0))
    {
        g.setColour (SvColours::accent);
        g.drawRect (getLocalArea (target, target->getLocalBounds()).expanded (2), 2);
    }
}

void SampleBrowser::layOut()
{
    // A relayout started from inside one (a child resizing itself in turn) goes no deeper.
    if (++layoutAttempts > 3)
        return;

    resized();
}

void SampleBrowser::resized()
{
    auto area = getLocalBounds();

    if (auto* status = services.appStatus)
        status->setBounds (area.removeFromBottom (juce::jmin (area.getHeight(), status->getPreferredHeight())));

    toolbar->setBounds (area.removeFromTop (juce::jmin (area.getHeight(), toolbarHeight)));
    spacer.setBounds (area.withHeight (0));

    if (auditionPlayer->isVisible())
    {
        std::vector<juce::Component*> column{viewAndSidebarContainer.get()};

        if (auto* shown = docked.getComponent())
            column.push_back (shown);

        column.push_back (&resizerBar);
        column.push_back (auditionPlayer.get());
        verticalLayout.layOutComponents (column.data(), (int)column.size(), area.getX(), area.getY(),
                                         area.getWidth(), area.getHeight(), true, true);
    }
    else
    {
        viewAndSidebarContainer->setBounds (area);
    }

    if (auto* overlay = layoutHolder.getOverlay())
        overlay->setBounds (getLocalBounds());

    layoutAttempts = 0;
}
