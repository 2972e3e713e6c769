#include "sv_standin_windows.h"
#include "sv_standin_results_page.h"

#include <results/sv_filter_results_view_container.h>

#include "../sv_main_content_component.h"

#include <database/cloud_item_notifier.h>
#include <database/sv_database_stats_reporter.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>
#include <sync/cloud_item_inbound_synchroniser.h>
#include <sync/sv_account_information.h>
#include <sync/sv_waveform_preview_cache.h>
#include <ui/sv_account_information_window.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_database_validator.h>
#include <ui/sv_duplicate_report.h>
#include <ui/sv_items_background_operation.h>
#include <ui/sv_product_images.h>
#include <ui/sv_recent_searches.h>
#include <ui/sv_rename_user_content_folder_dialog.h>
#include <ui/sv_selection_manager.h>
#include <ui/sv_status_bar_widgets.h>
#include <ui/sv_waveform_component.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

//==============================================================================
/**
    The browser's first page until the library tree exists: the library's items, folders first
    level by level, under the names the library shows for them. Choosing one item on its own is
    a visit, as choosing it in the tree will be.
*/
class SampleBrowser::LibraryPage : public juce::Component,
                                   public ViewStackLayer,
                                   public CloudItemSelectionProvider,
                                   private juce::ListBoxModel,
                                   private CloudItemNotifier::Listener
{
public:
    LibraryPage (const AppServices& servicesToUse, SvItemsBackgroundOperationManager* operationManager)
        : CloudItemSelectionProvider (operationManager), services (servicesToUse)
    {
        setName ("UserLibraryBrowser");
        list.setModel (this);
        list.setRowHeight (26);
        list.setColour (juce::ListBox::backgroundColourId, SvColours::pageBg);
        addAndMakeVisible (list);
        reload();

        if (auto* notifier = getNotifier())
            notifier->addListener (this);

        // What the service's changes brought in shows after the sync that brought it; a sync
        // that changed nothing leaves the list (and its scroll position) alone.
        if (services.messageBus != nullptr)
            librarySynced =
                std::make_unique<SimpleHandlerNoContent<CloudItemInboundSynchroniser::UserContentSynced>> (
                    *services.messageBus,
                    [this]
                    {
                        if (services.database != nullptr &&
                            services.database->getContentVersion() != loadedVersion)
                            reload();
                    });
    }

    ~LibraryPage() override
    {
        if (auto* notifier = getNotifier())
            notifier->removeListener (this);

        list.setModel (nullptr);
    }

    /** Reads the library's items again, breadth first from the top, at most maxItems of them,
        on the message thread: enough to see what the library holds until the library tree exists.
        The item chosen stays chosen when it is still there, without counting as a new visit.
    */
    void reload()
    {
        const auto row = list.getNumSelectedRows() == 1 ? list.getSelectedRow() : -1;
        const auto chosen =
            juce::isPositiveAndBelow (row, getNumItems()) ? items[(size_t)row].uuid : juce::Uuid::null();
        items.clear();
        shownNames.clear();

        if (services.database != nullptr)
            loadedVersion = services.database->getContentVersion();

        if (auto* database = services.database)
        {
            std::vector<CloudItem> level{database->getRoot()};

            while (!level.empty() && (int)items.size() < maxItems)
            {
                std::vector<CloudItem> next;

                for (auto& folder : level)
                    for (auto& child : folder.getChildren (CloudItem::allChildren))
                    {
                        if ((int)items.size() >= maxItems)
                            break;

                        items.push_back (CloudItem::collectInfo (child));
                        shownNames.push_back (child.getDisplayName());

                        if (child.isDirectory())
                            next.push_back (child);
                    }

                level = std::move (next);
            }
        }

        // An empty list would hide the page's own note that the library is empty.
        list.setVisible (!items.empty());
        list.updateContent();

        const juce::ScopedValueSetter<bool> restoring (restoringSelection, true);
        const auto found =
            std::find_if (items.begin(), items.end(),
                          [&chosen] (const CloudItemLite& item) { return item.uuid == chosen; });

        if (!chosen.isNull() && found != items.end())
            list.selectRow ((int)(found - items.begin()), true, true);
        else
            list.deselectAllRows();

        repaint();
    }

    int getNumItems() const noexcept { return (int)items.size(); }

    juce::String getTitle() override { return "LIBRARY"; }
    juce::Component* getComponent() override { return this; }
    bool canBeClosed() override { return false; }
    CloudItemSelectionProvider* getSelectionProvider() override { return this; }
    void addToWorkspace (WorkspaceData&) override {} // always there: nothing to restore
    bool allowsAuditionPlayer() override { return true; }

    double getSelectedBpm() override
    {
        const auto row = list.getSelectedRow();
        return juce::isPositiveAndBelow (row, getNumItems()) ? items[(size_t)row].bpm : -1.0;
    }

    bool selectItem (const juce::Uuid& uuid, int) override
    {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].uuid == uuid)
            {
                list.selectRow ((int)i);
                return true;
            }

        return false;
    }

    std::vector<CloudItem> getSelectedItems (int) override
    {
        std::vector<CloudItem> selected;

        if (auto* database = services.database)
            for (int i = 0; i < list.getNumSelectedRows(); ++i)
                if (const auto row = list.getSelectedRow (i); juce::isPositiveAndBelow (row, getNumItems()))
                    selected.push_back (CloudItem::forUuid (*database, items[(size_t)row].uuid));

        return selected;
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (SvColours::pageBg);

        if (items.empty())
        {
            g.setColour (SvColours::searchRowTextFg);
            g.setFont (16.0f);
            g.drawText ("Your library is empty.", getLocalBounds(), juce::Justification::centred, true);
        }
    }

    void resized() override { list.setBounds (getLocalBounds()); }

private:
    int getNumRows() override { return getNumItems(); }

    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isSelected) override
    {
        if (!juce::isPositiveAndBelow (row, getNumItems()))
            return;

        const auto& item = items[(size_t)row];
        g.fillAll (isSelected ? SvColours::propertiesSelectedRowBg : SvColours::pageBg);
        g.setColour (isSelected ? SvColours::propertiesFg : SvColours::searchRowTextFg);
        g.setFont (15.0f);
        g.drawText ((item.directory ? "[folder]  " : "") + shownNames[(size_t)row], 12, 0, width - 24, height,
                    juce::Justification::centredLeft, true);
    }

    void selectedRowsChanged (int lastRowSelected) override
    {
        const auto single =
            list.getNumSelectedRows() == 1 && juce::isPositiveAndBelow (lastRowSelected, getNumItems());

        if (single && !restoringSelection && services.history != nullptr)
            services.history->add (items[(size_t)lastRowSelected]);

        callListeners (list.getNumSelectedRows() == 0);
    }

    CloudItemNotifier* getNotifier() const
    {
        return services.database != nullptr ? services.database->getNotifier() : nullptr;
    }

    void cloudItemChanged (const juce::Uuid& uuid, int) override
    {
        // A renamed folder shows its new name at once, without reading the whole list again.
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].uuid == uuid)
            {
                shownNames[i] = CloudItem::forUuid (*services.database, uuid).getDisplayName();
                list.repaintRow ((int)i);
            }
    }

    static constexpr int maxItems = 500;

    const AppServices services;
    std::vector<CloudItemLite> items;
    std::vector<juce::String> shownNames; // beside items, in the same order
    juce::ListBox list;
    bool restoringSelection = false;
    juce::int64 loadedVersion = -1; // the library's content version the list was read at
    std::unique_ptr<SimpleHandlerNoContent<CloudItemInboundSynchroniser::UserContentSynced>> librarySynced;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryPage)
};

//==============================================================================
/** The name and waveform of the item selected in the history sidebar. */
class SampleBrowser::WaveformPanel : public juce::Component
{
public:
    /** Either may be null: then only the item's name is shown. */
    WaveformPanel (LocalSampleDatabase* databaseToUse, WaveformPreviewCache* cacheToUse)
        : database (databaseToUse), cache (cacheToUse)
    {
    }

    /** Shows the item's waveform; a null uuid shows the empty placeholder. */
    void showItem (const CloudItemLite& itemToShow)
    {
        if (itemToShow == item && waveform != nullptr)
            return;

        item = itemToShow;

        // A visit may name an item that has since left the library: the cache then gives the
        // placeholder for the invalid item.
        if (cache != nullptr && database != nullptr && !item.uuid.isNull())
            waveform = createWaveformComponent (*cache, CloudItem::forUuid (*database, item.uuid));
        else
            waveform = std::make_unique<WaveformComponent>();

        addAndMakeVisible (*waveform);
        showCover();
        resized();
        repaint();
    }

    /** Shows the cover of each item beside its waveform from now on; a null database shows none.
        The database and services must outlive the panel.
    */
    void setCoverSource (ProductInformationDatabase* productDatabase, const AppServices& servicesToUse)
    {
        products = productDatabase;
        services = servicesToUse;
    }

    /** The cover shown; null before the first item or without a cover source. */
    juce::Component* getCover() const noexcept { return cover.get(); }

    const CloudItemLite& getItem() const noexcept { return item; }

    /** The waveform shown; null before the first item. */
    WaveformComponent* getWaveform() const noexcept { return waveform.get(); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (SvColours::propertiesBg.darker (0.1f));
        g.setColour (SvColours::propertiesFg.withAlpha (0.6f));
        g.setFont (13.0f);
        g.drawText (item.uuid.isNull() ? juce::String ("No item selected") : item.name,
                    getLocalBounds().removeFromTop (nameHeight).reduced (6, 0),
                    juce::Justification::centredLeft, true);
    }

    void resized() override
    {
        auto area = getLocalBounds().withTrimmedTop (nameHeight).reduced (6, 4);

        if (cover != nullptr)
        {
            cover->setBounds (area.removeFromLeft (area.getHeight()));
            area.removeFromLeft (6);
        }

        if (waveform != nullptr)
            waveform->setBounds (area);
    }

private:
    static constexpr int nameHeight = 22;
    static constexpr int coverSizeCode = 9;

    /** Hands the cover shown now back, so an item of the same product keeps its loaded image. */
    void showCover()
    {
        if (products == nullptr)
            return;

        cover = ProductImages::createCoverImageComponent (*products, services, ItemReference::fromLite (item),
                                                          coverSizeCode, std::move (cover));
        addAndMakeVisible (*cover);
    }

    ProductInformationDatabase* products = nullptr;
    AppServices services;
    std::unique_ptr<juce::Component> cover;

    LocalSampleDatabase* const database;
    WaveformPreviewCache* const cache;
    CloudItemLite item;
    std::unique_ptr<WaveformComponent> waveform;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformPanel)
};

//==============================================================================
SampleBrowser::AppOptionsCommand::AppOptionsCommand (SampleBrowser& browserToUse, const juce::Identifier& key,
                                                     juce::CommandID id, const juce::String& shortName)
    : browser (browserToUse), optionKey (key), commandID (id)
{
    browser.owner.getAppOptions().addListener (this);

    browser.commands->addCommand (commandID, shortName, nullptr,
                                  [this]
                                  {
                                      const auto on = !isOptionOn();
                                      browser.commands->setTicked (commandID, on);
                                      browser.owner.getAppOptions().setValue (optionKey, on);
                                  });

    browser.commands->setTicked (commandID, isOptionOn());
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
        browser.commands->setTicked (commandID, isOptionOn());
}

//==============================================================================
SampleBrowser::SampleBrowser (MainContentComponent& ownerToUse, const SystemContext& context)
    : owner (ownerToUse),
      systemContext (withBrowserParts (context)),
      commands (std::make_unique<ApplicationCommands> (ownerToUse.getCommandManager(),
                                                       getDefaultCategory (CommandOwner::sampleBrowser))),
      viewStack (systemContext, layoutHolder, *commands, {}) // no audition player here
{
    setName ("sample browser");
    auto& services = owner.getServices();

    if (auto* api = services.apiClient.get())
        signedInText = "Signed in as " + api->getToken().username;

    if (owner.isWorkingOffline())
        signedInText << " (working offline)";

    const auto server =
        zel::getServerFolderName ((int)owner.getAppOptions().getValue (SettingsKeys::server_selection));

    if (server.isNotEmpty())
        signedInText << " on the " << server << " service";

    // Nothing here follows links yet: an address that arrived early is dropped, not kept forever.
    owner.pendingUrl.clear();

    appServices.api = services.apiClient.get();
    appServices.database = services.localDatabase.get();
    appServices.previewAgent = services.previewDownloadAgent.get();
    appServices.threadPool = &owner.getThreadPool();
    appServices.options = &owner.getAppOptions();
    appServices.history = services.history.get();
    appServices.selectionManager = &viewStack.getSelectionManager();
    appServices.tagManager = services.tagManager.get();
    appServices.messageBus = &owner.getMessageBus();
    appServices.userContentImages = services.userContent.get();

    if (appServices.database != nullptr)
    {
        statsReporter = std::make_unique<DatabaseStatsReporter> (appServices.database);
        itemOperations = std::make_unique<SvItemsBackgroundOperationManager> (*appServices.database, *this,
                                                                              owner.getUndoManager());
    }

    addOwnerCommands (*commands, CommandOwner::sampleBrowser,
                      {{106, [this] { runDiagnostics(); }},
                       {107, [this] { findDuplicates(); }},
                       {5204, [this] { renameInLibrary(); }},
                       {5102, [this] { showAccount(); }},
                       {5115, [this] { owner.showQuitProgressDialog(); }},
                       {5112, [this] { openNewSearchTab(); }}});

    logOutButton.getProperties().set ("style", "primary");
    logOutButton.setWantsKeyboardFocus (true);
    logOutButton.onClick = [this] { owner.getCommandManager().invokeDirectly (101, false); };
    diagnosticsButton.onClick = [this] { owner.getCommandManager().invokeDirectly (106, false); };
    duplicatesButton.onClick = [this] { owner.getCommandManager().invokeDirectly (107, false); };
    renameButton.onClick = [this] { owner.getCommandManager().invokeDirectly (5204, false); };
    accountButton.onClick = [this] { owner.getCommandManager().invokeDirectly (5102, false); };
    searchButton.onClick = [this] { showSearchPage(); };
    libraryButton.onClick = [this]
    {
        if (libraryPage != nullptr)
            viewStack.showLayer (libraryPage);
    };

    recentSearches = std::make_unique<RecentSearchRecorder> (&viewStack.getSelectionManager());
    savedSearches = std::make_unique<SavedSearchStore>();

    // The four toggles replace the disabled entries of the table with working ones.
    for (auto [id, key] :
         {std::pair<juce::CommandID, juce::Identifier>{5120, SettingsKeys::show_only_audio_files},
          {5121, SettingsKeys::sonivault_always_on_top},
          {5122, SettingsKeys::sonivault_snaps_to_screen_edges},
          {5123, SettingsKeys::show_hidden_items_in_library}})
    {
        const auto& table = getOwnerCommands (CommandOwner::sampleBrowser);
        const auto entry =
            std::find_if (table.begin(), table.end(),
                          [id = id] (const CommandDescription& c) { return c.commandID == id; });
        jassert (entry != table.end());
        optionCommands.add (new AppOptionsCommand (*this, key, id, entry->shortName));
    }

    menuBar = std::make_unique<SvMenuBarModel> (systemContext, nullptr);
    menuBar->setApplicationCommandManagerToWatch (&owner.getCommandManager());

    // The status strip's buttons, from the right: connect to the DAW, then send feedback.
    addStatusBarWidget (std::make_unique<SvStatusBarConnectButton> (
        remotePlayerStandIns.getServices (owner.getMessageBus())));
    addStatusBarWidget (std::make_unique<SvStatusBarSendFeedbackButton> (owner.getCommandManager()));

    // Nothing here navigates yet: a link is written to the log so that it can be seen to arrive.
    linkHandler = std::make_unique<SimpleHandler<InternalLinkMessage>> (
        owner.getMessageBus(),
        [this] (const SvURL& url)
        {
            const auto text = url.toString (true);
            receivedLinks.add (text);
            SV_LOG_EVENT ({}, Criticality::info, "sample browser cannot follow links yet")
                .withUrl (text)
                .post();
        });

    for (auto* button : {&logOutButton, &diagnosticsButton, &duplicatesButton, &renameButton, &accountButton,
                         &searchButton, &libraryButton})
        addAndMakeVisible (button);

    addAndMakeVisible (viewStack);
    // The stack owns its pages; the first is never refused.
    libraryPage = new LibraryPage (appServices, itemOperations.get());

    if (!viewStack.addLayer (libraryPage, true))
        libraryPage = nullptr;

    showItemHandler = std::make_unique<SimpleHandler<ShowItemInLibrary>> (
        owner.getMessageBus(), [this] (const juce::Uuid& item) { showInUserLibrary (item); });

    if (appServices.history != nullptr)
    {
        historySidebar = std::make_unique<SvHistory::HistorySidebar> (appServices);
        historySidebar->addListener (this);
        addAndMakeVisible (*historySidebar);
        historySidebar->historyChanged(); // the newest visit selected, as after each visit

        waveformPanel =
            std::make_unique<WaveformPanel> (appServices.database, services.waveformPreviewCache.get());
        waveformPanel->setCoverSource (services.productDatabase.get(), appServices);
        waveformPanel->showItem (historySidebar->getSelectedItem());
        addAndMakeVisible (*waveformPanel);
    }

    if (services.apiClient != nullptr && services.accountInformation != nullptr)
    {
        // Looked up at each click, as the storage folder arrives with a sync after the window is
        // made.
        auto findCloudStorageFolder = [this]
        {
            auto* userContent = owner.getServices().userContent.get();
            return userContent != nullptr ? userContent->getCloudStorageFolder().getUuid()
                                          : juce::Uuid::null();
        };

        accountWindow = std::make_unique<SvAccountInformationWindow> (
            SvAccountInformationWindow::Services{*services.apiClient, *services.accountInformation,
                                                 owner.getMessageBus(), owner.getCommandManager(),
                                                 owner.getAppOptions(), std::move (findCloudStorageFolder)},
            layoutHolder);
    }
}

SampleBrowser::~SampleBrowser()
{
    linkHandler.reset();
    menuBar.reset();
    statusBarWidgets.clear();
    showItemHandler.reset();
    renameDialog.reset();

    // The pages and the sidebar go while the selection model they may be followed by is there.
    if (historySidebar != nullptr)
        historySidebar->removeListener (this);

    historySidebar.reset();
    viewStack.removeAllLayers();
    libraryPage = nullptr;
    searchPage = nullptr;

    // A rename still running goes with its overlay, before the library it writes to.
    itemOperations.reset();

    // Before the library it reads can go: it stops a report in progress.
    statsReporter.reset();
}

void SampleBrowser::addStatusBarWidget (std::unique_ptr<juce::Button> widget)
{
    if (widget == nullptr)
        return;

    owner.getAppStatus().addWidget (widget.get());
    statusBarWidgets.push_back (std::move (widget));
}

//==============================================================================
void SampleBrowser::runDiagnostics()
{
    // A new page each time: each run is a record of the library at that moment.
    auto* page = new SvDatabaseValidator (appServices, &viewStack);

    // The stack owns its pages, also one it refuses, which it deletes at once.
    if (viewStack.addLayer (page, true))
        page->startThread();
}

void SampleBrowser::findDuplicates()
{
    if (viewStack.showLayerNamed ("Duplicate Report") != nullptr)
        return;

    auto* page = new SvDuplicateReport (appServices, &viewStack);

    if (viewStack.addLayer (page, true))
        page->startSearch();
}

SvFilterResultsViewContainer* SampleBrowser::openNewSearchTab()
{
    if (systemContext.tagManager == nullptr || systemContext.tagLookAndFeel == nullptr
        || systemContext.appOptions == nullptr)
        return nullptr;

    SV_LOG_EVENT ({}, Criticality::info, "navigation").withUrl ("sonivault://search").post();

    PageSearchContext context;
    context.database = systemContext.localDatabase;
    context.pageKind = PageSearchContext::searchPage;

    auto* page = new SvFilterResultsViewContainer (systemContext, context, juce::jmax (1, viewStack.getHeight()),
                                                   juce::Random::getSystemRandom().nextInt(), savedSearches.get());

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

    if (systemContext.tagManager == nullptr || systemContext.tagLookAndFeel == nullptr
        || systemContext.appOptions == nullptr)
        return nullptr;

    auto* page = new StandinResultsPage (systemContext, *recentSearches, *savedSearches);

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
    renameDialog = std::make_unique<SvRenameUserContentFolderDialog> (systemContext, *selection);
}

SystemContext SampleBrowser::withBrowserParts (SystemContext context)
{
    // Only addresses are taken here: the members they name are built after the record.
    context.sampleBrowser = this;
    context.layoutHolder = &layoutHolder;
    context.editorRenderThread = &remotePlayerStandIns.renderThread;
    return context;
}

CloudItemSelectionProvider* SampleBrowser::getLibrarySelection() const noexcept
{
    return libraryPage;
}

void SampleBrowser::showAccount()
{
    owner.getMessageBus().post<SvAccountInformationWindow::ShowAccountWindow>();
}

CloudItemLite SampleBrowser::getWaveformItem() const
{
    return waveformPanel != nullptr ? waveformPanel->getItem() : CloudItemLite();
}

juce::Component* SampleBrowser::getWaveformCover() const
{
    return waveformPanel != nullptr ? waveformPanel->getCover() : nullptr;
}

void SampleBrowser::selectionChanged (CloudItemSelectionProvider* provider, bool)
{
    if (historySidebar != nullptr && provider == historySidebar.get() && waveformPanel != nullptr)
        waveformPanel->showItem (historySidebar->getSelectedItem());
}

//==============================================================================
void SampleBrowser::visibilityChanged()
{
    // Return logs out as soon as the browser shows.
    if (isShowing())
        logOutButton.grabKeyboardFocus();
}

void SampleBrowser::parentHierarchyChanged()
{
    visibilityChanged();
}

void SampleBrowser::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::pageBg);

    auto top = getLocalBounds().removeFromTop (headerHeight).reduced (12, 0);
    g.setColour (SvColours::searchRowTextFg);
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    g.drawText (signedInText, top, juce::Justification::centredLeft, true);

    if (historySidebar != nullptr)
    {
        const auto heading =
            historySidebar->getBounds().withY (headerHeight).withHeight (sidebarHeadingHeight);
        g.setColour (SvColours::sidebarHeadingBg);
        g.fillRect (heading);
        g.setColour (SvColours::sidebarHeadingTitle);
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.drawText (historySidebar->getName(), heading.reduced (8, 0), juce::Justification::centredLeft,
                    true);
    }
}

void SampleBrowser::resized()
{
    auto area = getLocalBounds();
    auto header = area.removeFromTop (headerHeight).reduced (12, 10);

    // The main content component places its status strip along the bottom of the browser.
    area.removeFromBottom (juce::jmin (area.getHeight(), owner.getAppStatus().getPreferredHeight()));

    logOutButton.setBounds (header.removeFromRight (110));
    header.removeFromRight (8);
    duplicatesButton.setBounds (header.removeFromRight (140));
    header.removeFromRight (8);
    diagnosticsButton.setBounds (header.removeFromRight (140));
    header.removeFromRight (8);
    renameButton.setBounds (header.removeFromRight (150));
    header.removeFromRight (8);
    accountButton.setBounds (header.removeFromRight (100));
    header.removeFromRight (8);
    searchButton.setBounds (header.removeFromRight (80));
    header.removeFromRight (8);
    libraryButton.setBounds (header.removeFromRight (80));

    if (historySidebar != nullptr)
    {
        auto sidebar = area.removeFromRight (juce::jmin (sidebarWidth, area.getWidth() / 2));
        sidebar.removeFromTop (sidebarHeadingHeight);
        waveformPanel->setBounds (sidebar.removeFromBottom (waveformHeight));
        historySidebar->setBounds (sidebar);
    }

    viewStack.setBounds (area);

    if (auto* overlay = layoutHolder.getOverlay())
        overlay->setBounds (getLocalBounds());
}

//==============================================================================
CopyrightMessageComponent::CopyrightMessageComponent (juce::StringArray linesToShow)
    : lines (std::move (linesToShow))
{
    setInterceptsMouseClicks (false, false);
}

juce::StringArray CopyrightMessageComponent::getStartupLines()
{
    return {juce::String::fromUTF8 ("\xc2\xa9 ") + juce::String (juce::Time::getCurrentTime().getYear()) +
            " Quillhaven. All rights reserved."};
}

void CopyrightMessageComponent::paint (juce::Graphics& g)
{
    g.setColour (SvColours::mainToolbarFg.withAlpha (0.4f));
    g.setFont (12.0f);

    const auto lineHeight = 16;
    auto area = getLocalBounds().withTrimmedTop (juce::jmax (0, getHeight() - lineHeight * lines.size()));

    for (auto& line : lines)
        g.drawText (line, area.removeFromTop (lineHeight), juce::Justification::centred, true);
}

UserContentStatusBarComponent::UserContentStatusBarComponent (UserContent&) {}
