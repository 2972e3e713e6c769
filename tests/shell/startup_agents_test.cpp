// The application's start-up agents run by the real start-up manager: the order in which the
// services start and stop, the files they leave in the account folder, the waiting for a
// database that is not ready and for the account record, the tag shortcut file and the tag
// catalogue's error records.
//
// No web service runs here: the account record comes from the cache a previous run left.

#include "shell_test_support.h"

#include <account/sv_account_information_window.h>
#include <common/sv_test_support.h>
#include <database/z_sqlite.h>
#include <elektron/sv_elektron_device_manager.h>
#include <shell/sample_browser.h>
#include <shell/sv_main_content_component.h>
#include <shell/sv_startup_agents.h>
#include <sync/server_queue.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

namespace
{
zel::AppOptions& options()
{
    return *zel::getAppOptions();
}

/** The launch order when every service is ready as soon as it exists. */
const juce::StringArray expectedLaunchOrder{"network",
                                            "bridgeway api",
                                            "api",
                                            "tag manager",
                                            "account information",
                                            "tag model",
                                            "link cache",
                                            "preview download agent",
                                            "pack favourites",
                                            "product information database",
                                            "RemotePreviewPlayer Manager",
                                            "archive database",
                                            "backup manager",
                                            "database",
                                            "history",
                                            "collections system",
                                            "advanced product database",
                                            "server queue",
                                            "own content",
                                            "integration",
                                            "waveform preview cache",
                                            "user interface"};

class StartupAgentsTest : public ::testing::Test
{
protected:
    StartupAgentsTest()
    {
        options().setValue (SettingsKeys::username, juce::var());
        options().setValue (SettingsKeys::key1, juce::var());
        options().setValue (SettingsKeys::server_selection, 0);

        // Without a web service the catalogue is ready only through the cache of an earlier run.
        svshelltest::storeCachedTagCatalogue();

        content = std::make_unique<MainContentComponent> (nullptr);
        content->setSize (800, 600);
    }

    ~StartupAgentsTest() override
    {
        stopAll();
        content.reset();
        options().setValue (SettingsKeys::server_selection, 0);
    }

    StartupManager& manager() { return content->getStartupManager(); }
    MainContentComponent::Services& services() { return content->getServices(); }

    /** Ticks the manager until it stops launching, or the limit is reached. */
    void tickManager (int ticks)
    {
        for (int i = 0; i < ticks && manager().getState() != StartupManagerBase::allLaunched; ++i)
        {
            manager().timerCallback();
            waitForClientVersionCheck();
        }
    }

    /** The cloud client checks its version on a thread of its own, and the services that need
        it wait for that: waiting after each tick keeps the launches in the order they would have
        with a client that is ready at once. The limit only keeps a broken run from hanging.
    */
    void waitForClientVersionCheck()
    {
        if (auto* api = services().apiClient.get())
            for (int i = 0; i < 20000 && !api->isReady(); ++i)
                juce::Thread::sleep (1);
    }

    /** Besides the cloud client, the library (its migration and folder figures), the collections
        and the tag catalogue get ready on threads or messages of their own, and the agents that
        need them wait for that. Waiting after each tick until every service that exists is ready
        keeps the launches in the order they have when each service is ready as soon as it exists,
        however slowly the machine runs that work. The limit only keeps a broken run from hanging.
    */
    void waitForServicesToGetReady()
    {
        auto& s = services();

        const auto ready = [] (const auto& service) { return service == nullptr || service->isReady(); };

        svtest::pumpMessagesUntil (
            [&]
            {
                return ready (s.apiClient) && ready (s.tagManager) && ready (s.collections) &&
                       ready (s.localDatabase) &&
                       (s.localDatabase == nullptr || s.localDatabase->getChildInfo().isReady());
            });
    }

    /** Ticks the manager until every service has launched; the limit only keeps a broken run
        from hanging.

        In the application the ticks come from a timer on the message loop, which delivers
        between them what the services hand to the message thread (the library's first full
        count of its folders is requested that way): the loop runs between the ticks here too,
        with the manager's own timer stopped, so that no tick comes while a service is still
        getting ready.
    */
    void tickUntilAllLaunched()
    {
        const auto end = juce::Time::getMillisecondCounter() + 20000;
        manager().stopTimer();

        while (manager().getState() != StartupManagerBase::allLaunched &&
               juce::Time::getMillisecondCounter() < end)
        {
            tickManager (1);
            waitForServicesToGetReady();
        }
    }

    /** Starts every service, for an account whose record a previous run has cached. */
    void startAll()
    {
        svshelltest::storeCachedAccountRecord();
        svshelltest::storeCachedTagCatalogue();
        manager().requestRestart();
        tickUntilAllLaunched();
        ASSERT_EQ (manager().getState(), StartupManagerBase::allLaunched);
    }

    /** A new user or server restarts the session when the options store announces the change,
        a second after it was made; the content's own timer then stops the services, decides on
        the login and shows the login window. That cycle must have come to rest before the test
        starts the services itself, or its late stop takes down what the test has just launched.
    */
    void waitForSessionCycleToRest()
    {
        struct AnnouncementListener : zel::AppOptions::Listener
        {
            void optionsChanged (const juce::Identifier&) override { heard = true; }
            bool heard = false;
        } listener;

        options().addListener (&listener);
        const bool announced = svtest::pumpMessagesUntil ([&listener] { return listener.heard; });
        options().removeListener (&listener);
        ASSERT_TRUE (announced);

        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [this]
            {
                return content->getSessionState() == MainContentComponent::loginDecision &&
                       content->getLoginWindow() != nullptr;
            }));
    }

    /** Stops the services as a logout does: the pool's jobs first, since they use them. */
    void stopAll()
    {
        content->getThreadPool().removeAllJobsAndShutdown();
        content->getThreadPool().isShutdown = false;
        manager().requestStop();
        manager().timerCallback();
    }

    std::unique_ptr<MainContentComponent> content;
};
} // namespace

//==============================================================================
TEST_F (StartupAgentsTest, ServicesStartInDependencyOrderAndStopInReverse)
{
    startAll();

    // The cloud client gets ready on a thread of its own, so the services that do not need it
    // may launch before or after those that do: each group keeps its own order.
    const auto launched = manager().getLaunchedAgentNames();
    const juce::StringArray withoutClient{"RemotePreviewPlayer Manager", "archive database",
                                          "backup manager"};

    const auto only = [] (const juce::StringArray& names, const juce::StringArray& group, bool keepGroup)
    {
        juce::StringArray kept;

        for (const auto& name : names)
            if (group.contains (name) == keepGroup)
                kept.add (name);

        return kept.joinIntoString (", ");
    };

    EXPECT_EQ (only (launched, withoutClient, false), only (expectedLaunchOrder, withoutClient, false));
    EXPECT_EQ (only (launched, withoutClient, true), only (expectedLaunchOrder, withoutClient, true));
    EXPECT_EQ (launched.size(), expectedLaunchOrder.size());
    EXPECT_LT (launched.indexOf ("backup manager"), launched.indexOf ("database"));

    auto& s = services();
    EXPECT_EQ (s.localDatabase->getServerQueue(), s.serverQueue.get());
    EXPECT_EQ (content->getUndoThread()->getDatabase(), s.localDatabase.get());
    // The user-content manager ends its pass over the roots on a tick of its timer.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&s] { return s.userContent->isStarted(); }));
    EXPECT_TRUE (s.tagManager->isReady());
    EXPECT_NE (s.tagManager->getTag (SpecialUuids::instrumentCategory).gridSortOrder,
               s.tagManager->getTag (juce::Uuid ("0d7c2f44-5a1e-4f0e-9b9e-1d3f6a2b7c01")).gridSortOrder)
        << "the browser's start switches the sort positions on";
    EXPECT_EQ (s.elektronDeviceManager->getState(), ElektronDevice::kIdle) << "no preferred ports stored";
    EXPECT_TRUE (s.networkManager->isReady());

    // The manager shuts its agents down in the reverse of this order (see the start-up manager's
    // own tests); here every one of them must have gone.
    stopAll();
    EXPECT_TRUE (manager().getLaunchedAgentNames().isEmpty());

    EXPECT_EQ (content->getUndoThread()->getDatabase(), nullptr)
        << "the undo thread must not keep a deleted database";
    EXPECT_EQ (s.sampleBrowser, nullptr);
    EXPECT_EQ (s.networkManager, nullptr);
    EXPECT_FALSE (CurlWorkerThread::exists()) << "the last network manager gives the worker back";
}

TEST_F (StartupAgentsTest, EachServiceKeepsItsFilesInTheAccountFolder)
{
    struct Case
    {
        const char* userName;
        int serverSelection;
        const char* folder; // below the data folder
    };

    const Case cases[] = {
        {"", 0, "_global"},
        {"", 2, "_global/dev"},
        {"agent-bob", 0, "agent-bob"},
        {"agent-bob", 1, "agent-bob/staging"},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.folder);
        const bool sessionRestarts =
            options().getValue (SettingsKeys::username).toString() != testCase.userName ||
            (int)options().getValue (SettingsKeys::server_selection) != testCase.serverSelection;

        options().setValue (SettingsKeys::username, testCase.userName);
        options().setValue (SettingsKeys::server_selection, testCase.serverSelection);

        if (sessionRestarts)
            waitForSessionCycleToRest();

        const auto folder = zel::getUserAppDataFolder().getChildFile (testCase.folder);
        folder.deleteRecursively();

        startAll();
        stopAll();

        for (auto* name :
             {"tags.cache", "local.db", "history51.dat", "localCollections.db", "archive.db",
              "waveformPreviewCache.db", "server_queue.db", "child_info_cache.db"})
            EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;

        EXPECT_TRUE (folder.getChildFile ("backups").isDirectory());
    }

    // The tag shortcuts belong to the user of the computer, not to an account.
    EXPECT_TRUE (zel::getUserAppDataFolder().getChildFile ("keymappings.dat").existsAsFile());
}

TEST_F (StartupAgentsTest, ExistingFilesAreLeftAsTheyAre)
{
    const auto favourites = zel::getEnvironmentDataFolder ("favourite_packs_cache.xml", {}, true);
    ASSERT_TRUE (favourites.replaceWithText ("favourite packs"));

    startAll();
    stopAll();

    EXPECT_EQ (favourites.loadFileAsString(), "favourite packs");
}

TEST_F (StartupAgentsTest, TheHistoryComesBackFromItsFileAndIsSavedAtShutdown)
{
    const auto file = zel::getEnvironmentDataFolder ("history51.dat", {}, true);
    CloudItemLite visited;
    visited.uuid = juce::Uuid();
    visited.name = "Kick 01.wav";

    {
        SvHistory earlierRun (file);
        earlierRun.add (visited);
    }

    startAll();
    ASSERT_NE (services().history, nullptr);
    ASSERT_EQ (services().history->getNumEntries(), 1);
    EXPECT_EQ (services().history->getEntry (0).item, visited);

    services().history->add (visited);
    stopAll();

    SvHistory nextRun (file);
    nextRun.restore();
    EXPECT_EQ (nextRun.getNumEntries(), 2);
}

TEST_F (StartupAgentsTest, NothingThatNeedsTheDatabaseStartsWhileItIsNotReady)
{
    // A library whose upgrade fails (a version 4 file without its attribute table) never
    // becomes ready.
    const auto libraryFile = zel::getEnvironmentDataFolder ("local.db", {}, true);

    const auto removeLibrary = [&libraryFile]
    {
        for (auto* suffix : {"", "-wal", "-shm"})
            juce::File (libraryFile.getFullPathName() + suffix).deleteFile();
    };

    removeLibrary();

    // The item table makes it a library written by an old version: a file without any table is
    // a new one and gets the current layout.
    {
        SqliteDB oldLibrary;
        ASSERT_TRUE (oldLibrary.open (libraryFile.getFullPathName(), 4).wasOk());
        ASSERT_TRUE (oldLibrary
                         .execOnMgmntConnection (
                             "CREATE TABLE CLOUDITEMS (name TEXT, bpm REAL, parentuuid BLOB, itemuuid BLOB "
                             "PRIMARY KEY NOT NULL, isDirectory INTEGER, syncFlag INTEGER)")
                         .wasOk());
    }

    const juce::String expectedText =
        juce::String (LocalSampleDatabase::migrationMessagePrefix) + "Finding existing attributes";

    manager().requestRestart();

    // The upgrade runs on its own thread; its text reaches the start-up screen.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [this, &expectedText]
        {
            tickManager (1);
            return manager().getStatusText() == expectedText;
        }))
        << manager().getStatusText();

    tickManager (50);
    EXPECT_EQ (manager().getState(), StartupManagerBase::starting);
    EXPECT_NE (services().localDatabase, nullptr);
    EXPECT_FALSE (services().localDatabase->isReady());
    EXPECT_EQ (services().history, nullptr);
    EXPECT_EQ (services().serverQueue, nullptr);
    EXPECT_EQ (services().userContent, nullptr);
    EXPECT_EQ (services().sampleBrowser, nullptr);

    // Those that only need it to exist go ahead.
    EXPECT_NE (services().collections, nullptr);
    EXPECT_NE (services().waveformPreviewCache, nullptr);

    stopAll();

    {
        SqliteDB check;
        ASSERT_TRUE (check.open (libraryFile.getFullPathName(), 1).wasOk());
        EXPECT_EQ (check.getUserVersion(), 4) << "an old library is left as it was";
    }

    removeLibrary();
}

TEST_F (StartupAgentsTest, AStopBeforeTheUserInterfaceLeavesNoBrowserBehind)
{
    manager().requestRestart();
    tickManager (6);
    ASSERT_EQ (services().sampleBrowser, nullptr);

    stopAll();

    EXPECT_EQ (manager().getState(), StartupManagerBase::stopped);
    EXPECT_EQ (services().apiClient, nullptr);
    EXPECT_EQ (services().tagManager, nullptr);
}

TEST_F (StartupAgentsTest, TheBrowserAndOwnContentWaitForTheAccountRecord)
{
    const auto lamp = [this]
    {
        for (auto* l : content->getStatusLamps())
            if (l->getName() == "ACCOUNT INFO")
                return l->getCurrentStatus();

        return -1;
    };

    EXPECT_EQ (lamp(), 0) << "no account information yet";

    // A first start without a service: nothing cached, and the download fails.
    svshelltest::removeCachedAccountRecord();
    manager().requestRestart();

    const auto othersLaunched = [this]
    { return manager().getLaunchedAgentNames().size() == expectedLaunchOrder.size() - 2; };
    const auto end = juce::Time::getMillisecondCounter() + 20000;

    while (!othersLaunched() && juce::Time::getMillisecondCounter() < end)
        tickManager (1);

    ASSERT_TRUE (othersLaunched()) << manager().getLaunchedAgentNames().joinIntoString (", ");
    tickManager (50);

    auto& s = services();
    ASSERT_NE (s.accountInformation, nullptr);
    EXPECT_FALSE (s.accountInformation->hasAccountInformation());
    EXPECT_EQ (lamp(), 1);
    EXPECT_EQ (manager().getState(), StartupManagerBase::starting);
    EXPECT_EQ (s.userContent, nullptr);
    EXPECT_EQ (s.sampleBrowser, nullptr);
    EXPECT_NE (s.previewLinkCache, nullptr);
    EXPECT_NE (s.previewDownloadAgent, nullptr);

    stopAll();
    EXPECT_EQ (lamp(), 0);

    // The next start finds the record a good download would have cached.
    startAll();
    EXPECT_TRUE (s.accountInformation->hasAccountInformation());
    EXPECT_EQ (lamp(), 2);
    EXPECT_NE (s.userContent, nullptr);
    EXPECT_NE (s.sampleBrowser, nullptr);
}

TEST_F (StartupAgentsTest, TheBrowsersOverlayCoversTheWholeBrowser)
{
    startAll();
    auto& browser = *services().sampleBrowser;
    browser.setSize (700, 500);

    juce::Component notice ("sort notice");
    browser.getLayoutHolder().showOverlay (&notice);
    EXPECT_TRUE (notice.isVisible());
    EXPECT_EQ (notice.getBounds(), browser.getLocalBounds());

    browser.setSize (900, 650);
    EXPECT_EQ (notice.getBounds(), browser.getLocalBounds()) << "the overlay follows the browser's size";

    browser.getLayoutHolder().removeOverlay();
    EXPECT_FALSE (notice.isVisible());
}

TEST_F (StartupAgentsTest, TagShortcutsAreReadAtStartAndWrittenBackAtStop)
{
    const auto file = zel::getUserAppDataFolder().getChildFile ("keymappings.dat");
    const juce::Uuid tag ("0f8fad5b-d9cb-469f-a165-70867728950e");

    struct Case
    {
        const char* name;
        juce::String fileText; // empty: no file
        size_t expectedEntries;
    };

    const Case cases[] = {
        {"no file", {}, 0},
        {"another root",
         "<keys><mapping keycode=\"65\" mods=\"0\" keychar=\"0\" uuid=\"" + tag.toDashedString() +
             "\"/></keys>",
         0},
        {"malformed", "<shortcuts><mapping", 0},
        {"two entries",
         "<shortcuts><mapping keycode=\"97\" mods=\"2\" keychar=\"0\" uuid=\"" + tag.toDashedString() +
             "\"/><anything keycode=\"66\"/></shortcuts>",
         2},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        file.deleteFile();

        if (testCase.fileText.isNotEmpty())
        {
            ASSERT_TRUE (file.replaceWithText (testCase.fileText));
        }

        startAll();
        EXPECT_EQ (services().tagShortcuts->getShortcuts().size(), testCase.expectedEntries);
        stopAll();

        const auto written = file.loadFileAsString();
        EXPECT_TRUE (written.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<shortcuts"))
            << written;
        EXPECT_FALSE (written.replace ("\r\n", "").containsChar ('\n')) << "line ends are CR LF";
    }

    // The entries keep their order and their attributes come in the file's order.
    const auto written = file.loadFileAsString().replace ("\r\n", " ");
    EXPECT_TRUE (written.contains ("<mapping keycode=\"97\" mods=\"2\" keychar=\"0\" uuid=\"" +
                                   tag.toDashedString() + "\"/>"))
        << written;
    EXPECT_TRUE (written.contains (
        "<mapping keycode=\"66\" mods=\"0\" keychar=\"0\" uuid=\"00000000-0000-0000-0000-000000000000\"/>"))
        << written;
    EXPECT_LT (written.indexOf ("keycode=\"97\""), written.indexOf ("keycode=\"66\""));

    file.deleteFile();
}

TEST (TagManagerErrorRecord, CarriesTheItemOnlyWhenThereIsOne)
{
    const juce::Uuid item ("6ba7b810-9dad-11d1-80b4-00c04fd430c8");

    const auto withItem = makeTagManagerErrorRecord ("tag list damaged", item);
    EXPECT_EQ (withItem.level, Criticality::warning);
    EXPECT_EQ (withItem.message, "tag list damaged");
    EXPECT_EQ (withItem.properties["uuid"], "6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    EXPECT_EQ (withItem.sourceFile, "sv_startup_agents");
    EXPECT_EQ (withItem.line, 439);

    const auto withoutItem = makeTagManagerErrorRecord ("tag list damaged", juce::Uuid::null());
    EXPECT_FALSE (withoutItem.properties.getAllKeys().contains ("uuid"));
    EXPECT_EQ (withoutItem.line, 437);
}

TEST_F (StartupAgentsTest, TheBrowserShowsTheHistoryAndOffersTheMaintenanceCommands)
{
    const auto file = zel::getEnvironmentDataFolder ("history51.dat", {}, true);

    {
        SvHistory earlierRun (file);
        CloudItemLite visited;
        visited.uuid = juce::Uuid();
        visited.name = "Dusty Break 92";
        earlierRun.add (visited);
    }

    startAll();
    auto* browser = services().sampleBrowser.get();
    ASSERT_NE (browser, nullptr);
    EXPECT_NE (browser->getStatsReporter(), nullptr);

    // The commands are reached from the main content component, the manager's first target.
    auto& commandManager = content->getCommandManager();
    auto& pages = browser->getViewStack();
    const auto pagesBefore = pages.getNumLayers();

    for (const juce::CommandID id : {106, 107})
    {
        SCOPED_TRACE (id);
        juce::ApplicationCommandInfo info (0);
        EXPECT_EQ (commandManager.getTargetForCommand (id, info), &browser->getCommands());
        EXPECT_EQ (info.flags & juce::ApplicationCommandInfo::isDisabled, 0);
    }

    // Diagnostics open a new page each time; the duplicate report is opened once and shown again.
    for (const juce::CommandID id : {106, 107, 106, 107})
        EXPECT_TRUE (commandManager.invokeDirectly (id, false));

    juce::StringArray titles;

    for (int i = pagesBefore; i < pages.getNumLayers(); ++i)
        titles.add (pages.getLayer (i)->getTitle());

    EXPECT_EQ (titles.joinIntoString (","), "Database Validator,Duplicate Finder,Database Validator");
    EXPECT_EQ (pages.getCurrentLayer()->getTitle(), "Duplicate Finder");

    auto* sidebar = browser->getLayout().getHistorySidebar();
    ASSERT_NE (sidebar, nullptr);
    EXPECT_EQ (sidebar->getNumRows(), 1);
    EXPECT_EQ (sidebar->getSelectedItem().name, "Dusty Break 92");
    browser->getViewStack().getSidebarManager().showSidebar ("history");
    EXPECT_TRUE (browser->findSidebar ("History")->isVisible());
    EXPECT_TRUE (sidebar->isVisible());
    EXPECT_FALSE (sidebar->getBounds().isEmpty());

    const auto snapshot = content->createComponentSnapshot (content->getLocalBounds());
    const auto folder = svtest::getTestOutputFolder();
    folder.createDirectory();
    juce::FileOutputStream out (folder.getChildFile ("browser_with_history.png"));
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (snapshot, out);
}

TEST_F (StartupAgentsTest, TheAccountCommandShowsTheAccountWindowOverTheBrowser)
{
    startAll();
    auto* browser = services().sampleBrowser.get();
    ASSERT_NE (browser, nullptr);
    ASSERT_NE (browser->getAccountWindow(), nullptr);
    browser->setSize (900, 650);

    auto& commandManager = content->getCommandManager();
    juce::ApplicationCommandInfo info (0);
    EXPECT_EQ (commandManager.getTargetForCommand (5102, info), &browser->getCommands());
    EXPECT_EQ (info.flags & juce::ApplicationCommandInfo::isDisabled, 0);

    // The command only asks; the window shows itself when the message arrives.
    EXPECT_TRUE (commandManager.invokeDirectly (5102, false));
    EXPECT_EQ (browser->getLayoutHolder().getOverlay(), nullptr);
    svtest::deliverPendingMessages();

    EXPECT_EQ (browser->getLayoutHolder().getOverlay(), browser->getAccountWindow());
    EXPECT_EQ (browser->getLayoutHolder().getOverlayName(), "Account Information");
    EXPECT_EQ (browser->getAccountWindow()->getBounds(), browser->getLocalBounds());

    browser->getAccountWindow()->closeWindow();
    EXPECT_EQ (browser->getLayoutHolder().getOverlay(), nullptr);
}
