/*
 * Starts and stops the services of the main content component through a list of agents. An agent's
 * canStart() looks at the service slots that other agents fill, launch() creates its own service
 * there, and shutdown() empties the slot again. The slots are the shared state, so the start order
 * follows from these conditions: network, then API client, then tags, account and caches, with the
 * library, collections and server queue leading up to the user's content and the browser. Services
 * hold references to one another, so a service must be gone before those it refers to.
 */
#include "sv_startup_agents.h"

#include "sample_browser.h"
#include "sv_system_context_maker.h"
#include "sv_command_line.h"
#include "sv_main_content_component.h"
#include "sv_offline_status_bar.h"

#include <audition/remote_preview_player_manager.h>
#include <collections/sv_collections.h>
#include <collections/sv_pack_favourites.h>
#include <database/sv_child_info_cache.h>
#include <editor/time_stretch.h>
#include <elektron/sv_elektron_device_manager.h>
#include <foundation/sv_garbage_collector.h>
#include <librarytree/sv_storage_progress_dialog.h>
#include <librarytree/sv_user_content_status.h>
#include <sync/server_queue.h>
#include <sync/sv_account_information.h>
#include <sync/sv_preview_agent.h>
#include <sync/sv_preview_link_cache.h>
#include <sync/sv_waveform_preview_cache.h>
#include <ui/sv_component_deletion_watcher.h>
#include <zel/zel_activity_monitor.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>
#include <zel/zel_stored_password.h>

namespace
{
using Services = MainContentComponent::Services;

/** A file of the signed-in account (and server); missing folders are created. */
juce::File getAccountFile (const juce::String& fileName)
{
    return zel::getEnvironmentDataFolder (fileName, {}, true);
}

juce::File getTagShortcutsFile()
{
    // Built on getUserAppDataFolder() and not on getAccountFile(), so the shortcuts are not filed
    // with the signed-in account's caches.
    return zel::getUserAppDataFolder().getChildFile ("keymappings.dat");
}

template <class ServiceType> bool isReady (const std::unique_ptr<ServiceType>& service)
{
    // A null slot counts as not ready, so conditions can call this without testing the pointer
    // themselves. A bare null test, as some agents use, asks for less: it also accepts a service
    // that exists but is still loading.
    return service != nullptr && service->isReady();
}

/** The browser and the user's own content work from the account record: they wait until it
    holds something, downloaded or read from the cache of the last run.
*/
bool holdsAccountData (const Services& s)
{
    return s.accountInformation != nullptr && s.accountInformation->hasAccountInformation();
}

/** Deletes a service: first takes it out of its slot, so that nothing finds it half-deleted. */
template <class ServiceType> void deleteService (std::unique_ptr<ServiceType>& slot)
{
    // Moving out of a unique_ptr leaves it null, so code that runs during the destructor and looks
    // in the slot finds no service. An empty slot is allowed and nothing happens then, which lets
    // an agent's shutdown() run even if its launch() never did.
    auto service = std::move (slot);
    service.reset();
}

//==============================================================================
/** An agent with a fixed name and same-tick flag. */
class NamedAgent : public StartupAgent
{
public:
    NamedAgent (const char* agentName, bool launchesInSameTick)
        : name (agentName), sameTick (launchesInSameTick)
    {
    }

    juce::String getName() const override { return name; }
    bool launchInSameTick() const override { return sameTick; }

private:
    // The pointer is stored and not the text, so the text must live as long as the agent. The
    // agents below pass string literals.
    const char* name;
    const bool sameTick;
};

//==============================================================================
class CurlWorkerThreadStartupAgent : public NamedAgent
{
public:
    CurlWorkerThreadStartupAgent() : NamedAgent ("network", false) {}

    void launch (MainContentComponent& o) override
    {
        // First link of the chain: the API client's agent waits until this manager reports that it
        // is ready, and most other agents wait for the client in turn.
        o.getServices().networkManager = std::make_unique<CurlManager>();
    }
    void shutdown (MainContentComponent& o) override { deleteService (o.getServices().networkManager); }
};

class LocalApiStartupAgent : public NamedAgent
{
public:
    LocalApiStartupAgent() : NamedAgent ("bridgeway api", false) {}

    void launch (MainContentComponent& o) override
    {
        // A previous server goes first: it holds the ports that the new one listens on.
        deleteService (o.getServices().localApi);
        // Assigning alone would not do, because the right-hand side is evaluated first: the new
        // server would be built while the old one still existed.
        o.getServices().localApi = std::make_unique<LocalApi>();
    }

    void shutdown (MainContentComponent& o) override
    {
        // The sessions are cleared while the server can still be found in its slot, since
        // deleteService() empties the slot before the destructor runs. The null test covers a
        // server that was never launched.
        auto& slot = o.getServices().localApi;

        if (slot != nullptr)
            slot->clearSessions();

        deleteService (slot);
    }
};

class AdvancedProductDatabaseStartupAgent : public NamedAgent
{
public:
    AdvancedProductDatabaseStartupAgent() : NamedAgent ("advanced product database", false) {}

    bool canStart (MainContentComponent& o) override
    {
        // launch() dereferences these three, so they must exist, but they need not be ready. The
        // agent stands near the front of the list and its condition stays false until the later
        // ones have filled the slots.
        auto& s = o.getServices();
        return s.productDatabase != nullptr && s.collections != nullptr && s.apiClient != nullptr;
    }

    void launch (MainContentComponent& o) override
    {
        auto& s = o.getServices();
        auto& pool = o.getThreadPool().getThreadPool();

        s.advancedProductDatabase = std::make_unique<AdvancedProductDatabase> (pool, *s.productDatabase,
                                                                               *s.collections, *s.apiClient);
        // The collection agent is handed over with its ownership, so it needs no slot. It shares
        // the thread pool and the client with the database, and both must outlive the two of them.
        s.advancedProductDatabase->setCollectionApiAgent (
            std::make_unique<AdvancedProductDatabase::CollectionApiAgent> (pool, *s.apiClient));
    }

    void shutdown (MainContentComponent& o) override
    {
        deleteService (o.getServices().advancedProductDatabase);
    }
};

class SonivaultApiStartupAgent : public NamedAgent
{
public:
    SonivaultApiStartupAgent() : NamedAgent ("api", false) {}

    bool canStart (MainContentComponent& o) override { return isReady (o.getServices().networkManager); }

    void launch (MainContentComponent& o) override
    {
        auto& s = o.getServices();

        s.apiClient = std::make_unique<SonivaultApi> (o.getAppStatus());
        s.apiClient->loginWithStoredCredentials();
        // The bar registers itself as a listener of the client, so the client has to exist first.
        // The main content is passed as the session's owner: the bar asks it whether the user
        // works offline, and its "Log In" button asks it for a new session.
        s.offlineStatusBar = std::make_unique<OfflineStatusBarComponent> (o, o.getAppStatus(), *s.apiClient);
    }

    void shutdown (MainContentComponent& o) override
    {
        // The bar's destructor removes itself from the client's listeners and would reach a
        // deleted object if the client went first.
        deleteService (o.getServices().offlineStatusBar);
        deleteService (o.getServices().apiClient);
    }
};

class TagManagerStartupAgent : public NamedAgent
{
public:
    TagManagerStartupAgent() : NamedAgent ("tag manager", false) {}

    bool canStart (MainContentComponent& o) override { return isReady (o.getServices().apiClient); }

    void launch (MainContentComponent& o) override
    {
        auto& s = o.getServices();
        // The callback captures nothing, so it does not depend on the lifetime of this agent or of
        // the main content. Each error becomes a log record through makeTagManagerErrorRecord(),
        // which copes with a null item.
        s.tagManager =
            std::make_unique<svsdk::TagManager> (*s.apiClient, getAccountFile ("tags.cache"),
                                                 [] (const juce::String& message, const juce::Uuid& item)
                                                 { makeTagManagerErrorRecord (message, item).post(); });
    }

    void shutdown (MainContentComponent& o) override { deleteService (o.getServices().tagManager); }
};

class SvAccountInformationAgent : public NamedAgent
{
public:
    SvAccountInformationAgent() : NamedAgent ("account information", false) {}

    bool canStart (MainContentComponent& o) override { return isReady (o.getServices().apiClient); }

    void launch (MainContentComponent& o) override
    {
        auto& s = o.getServices();
        s.accountInformation = std::make_unique<SvAccountInformation> (*s.apiClient, o.getMessageBus());
    }

    void shutdown (MainContentComponent& o) override { deleteService (o.getServices().accountInformation); }
};

class SvTagModelAgent : public NamedAgent
{
public:
    SvTagModelAgent() : NamedAgent ("tag model", true) {}

    bool canStart (MainContentComponent& o) override { return isReady (o.getServices().tagManager); }

    void launch (MainContentComponent& o) override
    {
        // Fills two slots: the look and feel, which refers to the tag manager and is therefore
        // made only once that is ready, and the shortcuts, which are read from their file at once
        // so that the browser finds them loaded.
        auto& s = o.getServices();
        s.tagLookAndFeel = std::make_unique<SvTagLookAndFeel> (*s.tagManager, o.getMessageBus());
        s.tagShortcuts = std::make_unique<TagShortcutMap> (getTagShortcutsFile());
        s.tagShortcuts->loadFromFile (getTagShortcutsFile());
    }

    void shutdown (MainContentComponent& o) override
    {
        // The shortcuts are written back here, so changes made during the run reach the file at an
        // orderly shutdown. If the agent never launched there is no map, and the existing file is
        // left as it is. A failed save is logged and does not stop the shutdown.
        auto& s = o.getServices();

        if (s.tagShortcuts != nullptr && !s.tagShortcuts->saveToFile (getTagShortcutsFile()))
            SV_LOG_EVENT ({}, Criticality::warning, "Could not save the tag shortcuts")
                .withFilename (getTagShortcutsFile().getFullPathName())
                .post();

        deleteService (s.tagShortcuts);
        deleteService (s.tagLookAndFeel);
    }
};

class PreviewDownloadAgentStartupAgent : public NamedAgent
{
public:
    PreviewDownloadAgentStartupAgent() : NamedAgent ("preview download agent", true) {}

    bool canStart (MainContentComponent& o) override
    {
        // The link cache comes from the next agent in the list, so this condition fails until that
        // one has launched. The cache need only exist, whereas the client must be ready.
        auto& s = o.getServices();
        return isReady (s.apiClient) && s.previewLinkCache != nullptr;
    }

    void launch (MainContentComponent& o) override
    {
        auto& s = o.getServices();
        // The agent refers to the link cache as well as to the client, so it must be deleted
        // before either of them.
        s.previewDownloadAgent = std::make_unique<PreviewDownloadAgent> (*s.apiClient, *s.previewLinkCache);
    }

    void shutdown (MainContentComponent& o) override { deleteService (o.getServices().previewDownloadAgent); }
};

class PreviewDownloadLinkCacheAgent : public NamedAgent
{
public:
    PreviewDownloadLinkCacheAgent() : NamedAgent ("link cache", true) {}

    bool canStart (MainContentComponent& o) override { return isReady (o.getServices().apiClient); }

    void launch (MainContentComponent& o) override
    {
        auto& s = o.getServices();
        s.previewLinkCache = std::make_unique<PreviewDownloadLinkCache> (*s.apiClient);
        s.previewLinkCache->setComponentWatcher (std::make_unique<SvComponentDeletionWatcher>());
    }

    void shutdown (MainContentComponent& o) override { deleteService (o.getServices().previewLinkCache); }
};

class SampleBrowserStartupAgent : public NamedAgent
{
public:
    SampleBrowserStartupAgent() : NamedAgent ("user interface", false) {}

    bool canStart (MainContentComponent& o) override
    {
        auto& s = o.getServices();

        // Existence and readiness are asked separately. With every slot filled but the product
        // database still loading, allExist is true and the browser still waits. The collections
        // are not named here, but the server queue's agent waits for them to be ready, so a filled
        // serverQueue slot stands for them too.
        const bool allExist =
            s.apiClient != nullptr && s.previewLinkCache != nullptr && s.previewDownloadAgent != nullptr &&
            s.accountInformation != nullptr && s.tagLookAndFeel != nullptr && s.tagShortcuts != nullptr &&
            s.productDatabase != nullptr && s.backupManager != nullptr && s.localDatabase != nullptr &&
            s.archiveDatabase != nullptr && s.serverQueue != nullptr && s.userContent != nullptr &&
            s.userContentStatusBar != nullptr && s.packFavourites != nullptr && s.history != nullptr &&
            s.waveformPreviewCache != nullptr && s.elektronDeviceManager != nullptr;

        // The folder figures are not waited for: after a run that did not close in order they
        // are counted afresh, which a large library's first screen need not wait for, and the
        // browser shows them when they are in.
        return allExist && isReady (s.tagManager) && isReady (s.apiClient) && holdsAccountData (s) &&
               isReady (s.productDatabase) && isReady (s.localDatabase);
    }

    void launch (MainContentComponent& o) override
    {
        auto& s = o.getServices();

        // From here on every change of the catalogue keeps the sort positions the browser shows.
        s.tagManager->enableSortOrders();

        // When a browser is already there, it leaves the main content before its successor is
        // built. The old object itself lives until the assignment below replaces it, so for a
        // moment two browsers exist, but they are not both children of the main content.
        if (s.sampleBrowser != nullptr)
            o.removeChildComponent (s.sampleBrowser.get());

        s.sampleBrowser = std::make_unique<SampleBrowser> (o, makeSystemContext (o));
        o.addAndMakeVisible (*s.sampleBrowser);

        if (s.userContent != nullptr)
        {
            // User content receives plain pointers here, this one into the browser and the dialog
            // host below into this agent. Neither keeps its target alive, so shutdown() withdraws
            // both before the targets are deleted.
            s.userContent->setLayoutHolder (&s.sampleBrowser->getLayoutHolder());

            // User content's full-screen dialogs (the storage progress) go over the browser.
            userContentDialogs = std::make_unique<LayoutHolderDialogHost> (s.sampleBrowser->getLayoutHolder());
            s.userContent->setDialogHost (userContentDialogs.get());
        }

        o.updateLayout();
    }

    void shutdown (MainContentComponent& o) override
    {
        auto& s = o.getServices();

        // Without a browser there are no tabs to save and no pointers to withdraw, and the rest is
        // skipped, including the emptying of the collector.
        if (s.sampleBrowser == nullptr)
            return;

        // Before any page goes, so that the tabs are in the file.
        s.sampleBrowser->getWorkspace().saveOnClose();
        s.sampleBrowser->prepareForShutdown();

        if (s.userContent != nullptr)
        {
            // User content lives on after the browser, so it must let go of both pointers first.
            // The dialog host is then deleted ahead of the browser, because it was built on the
            // browser's layout holder.
            s.userContent->setDialogHost (nullptr);
            s.userContent->setLayoutHolder (nullptr);
        }

        userContentDialogs.reset();
        o.removeChildComponent (s.sampleBrowser.get());
        deleteService (s.sampleBrowser);

        // Pages closed earlier may still be ending a request to the service on threads of their
        // own; they go now, while the services those threads use are still there.
        GarbageCollector::SharedReference()->deleteAllPending();
        o.repaint();
    }

private:
    // Owned here because user content takes only a plain pointer to it.
    std::unique_ptr<LayoutHolderDialogHost> userContentDialogs;
};

class UserContentStartupAgent : public NamedAgent
{
public:
    UserContentStartupAgent() : NamedAgent ("own content", false) {}

    bool canStart (MainContentComponent& o) override
    {
        // The library and the tag manager must be ready, while the archive database and the server
        // queue need only exist. An account record that is still empty also holds the launch back,
        // even when every slot is filled.
        auto& s = o.getServices();

        return s.apiClient != nullptr && s.tagManager != nullptr && s.accountInformation != nullptr &&
               s.localDatabase != nullptr && s.archiveDatabase != nullptr && s.serverQueue != nullptr &&
               isReady (s.localDatabase) && isReady (s.tagManager) && holdsAccountData (s);
    }

    void launch (MainContentComponent& o) override
    {
        auto& s = o.getServices();

        // The manager borrows its services: they arrive as references and plain pointers, and
        // ownership stays with their slots. It therefore has to be deleted before the library, the
        // archive, the queue and the client.
        s.userContent = std::make_unique<UserContent> (
            *s.localDatabase, *s.archiveDatabase, o.getAppOptions(), s.accountInformation.get(),
            o.getMessageBus(), s.apiClient.get(), s.serverQueue.get());
        s.userContentStatusBar = std::make_unique<UserContentStatusBarComponent> (o.getAppStatus(), *s.userContent);

        // The manager shows no windows itself; adding a folder of samples asks through this.
        s.userContent->setFolderChooser (
            [this] (std::function<void (const juce::File&)> onChosen)
            {
                // launchAsync() returns at once, and the chooser must stay alive until its
                // callback runs, hence the member and not a local variable. A second request
                // replaces the first chooser. After a cancelled dialog getResult() is an empty
                // juce::File, and onChosen is called with that as well.
                folderChooser = std::make_unique<juce::FileChooser> ("Select Folder", juce::File(), "*");
                folderChooser->launchAsync (
                    juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                    [onChosen] (const juce::FileChooser& chooser) { onChosen (chooser.getResult()); });
            });

        // Comes last, so the folder chooser is already in place when the manager starts working.
        // The command line goes along for the manager to evaluate.
        s.userContent->startUp (*s.tagManager, juce::JUCEApplicationBase::getCommandLineParameterArray());
    }

    void shutdown (MainContentComponent& o) override
    {
        // The function captures this agent and uses its folderChooser, so it is withdrawn before
        // the chooser goes. The chooser in turn goes before the manager, as its pending callback
        // holds an onChosen that the manager supplied.
        if (o.getServices().userContent != nullptr)
            o.getServices().userContent->setFolderChooser (nullptr);

        folderChooser.reset();
        // The status bar was built on the manager and refers to it, so it is deleted first.
        deleteService (o.getServices().userContentStatusBar);
        deleteService (o.getServices().userContent);
    }

private:
    std::unique_ptr<juce::FileChooser> folderChooser;
};

class SvHistoryStartupAgent : public NamedAgent
{
public:
    SvHistoryStartupAgent() : NamedAgent ("history", false) {}

    bool canStart (MainContentComponent& o) override
    {
        // None of these services is passed to the history. The wait only settles the order:
        // restore() runs straight from launch(), and by then the tags, their look and feel and the
        // library are there.
        auto& s = o.getServices();
        return s.tagLookAndFeel != nullptr && isReady (s.tagManager) && isReady (s.localDatabase);
    }

    void launch (MainContentComponent& o) override
    {
        auto& s = o.getServices();
        s.history = std::make_unique<SvHistory> (getAccountFile ("history51.dat"));
        s.history->restore();
    }

    void shutdown (MainContentComponent& o) override { deleteService (o.getServices().history); }
};

class SvCollectionsStartupAgent : public NamedAgent
{
public:
    SvCollectionsStartupAgent() : NamedAgent ("collections system", false) {}

    bool canStart (MainContentComponent& o) override
    {
        // The API client is used in launch() but not tested here. The tag manager and the account
        // information are launched only with a ready client, so finding them means that the client
        // has been made. Readiness is left to the users of the collections: the server queue waits
        // for it.
        auto& s = o.getServices();
        return s.tagManager != nullptr && s.localDatabase != nullptr && s.accountInformation != nullptr;
    }

    void launch (MainContentComponent& o) override
    {
        auto& s = o.getServices();
        s.collections = std::make_unique<SvCollections> (getAccountFile ("localCollections.db"),
                                                         o.getMessageBus(), *s.tagManager, *s.localDatabase,
                                                         *s.apiClient, *s.accountInformation);
    }

    void shutdown (MainContentComponent& o) override { deleteService (o.getServices().collections); }
};

class PackFavouritesStartupAgent : public NamedAgent
{
public:
    PackFavouritesStartupAgent() : NamedAgent ("pack favourites", false) {}

    bool canStart (MainContentComponent& o) override { return isReady (o.getServices().apiClient); }

    void launch (MainContentComponent& o) override
    {
        auto& s = o.getServices();
        // The cache file belongs to the account, so another account's favourites are not read from
        // it. Changes from the server arrive later by way of PackFavouritesFromServer.
        s.packFavourites = std::make_unique<SvPackFavourites> (*s.apiClient, o.getThreadPool(),
                                                               getAccountFile ("favourite_packs_cache.xml"));
    }

    void shutdown (MainContentComponent& o) override { deleteService (o.getServices().packFavourites); }
};

/** Hands the favourite packs that the inbound sync fetched to the pack favourites. */
class PackFavouritesFromServer : public InboundPackFavourites
{
public:
    explicit PackFavouritesFromServer (SvPackFavourites& favouritesToUse) : favourites (favouritesToUse) {}

    void favouritesReceived (const std::vector<FavouriteProduct>& products) override
    {
        // Passes the list on unchanged. The adapter owns nothing, so the favourites must live at
        // least as long as the queue that calls it.
        favourites.updateFromServer (products);
    }

private:
    SvPackFavourites& favourites;
};

class ServerQueueStartupAgent : public NamedAgent
{
public:
    ServerQueueStartupAgent() : NamedAgent ("server queue", false) {}

    bool canStart (MainContentComponent& o) override
    {
        // launch() also dereferences the account information, which is not tested here: the
        // collections cannot start without it, so ready collections imply it.
        auto& s = o.getServices();
        return isReady (s.apiClient) && isReady (s.localDatabase) && isReady (s.collections) &&
               isReady (s.packFavourites) && isReady (s.productDatabase);
    }

    void launch (MainContentComponent& o) override
    {
        auto& s = o.getServices();

        // The inbound sync slows down while the user is away and catches up as soon as the
        // user is back. The monitor outlives the queue, whose thread asks it.
        activity = std::make_unique<zel::ApplicationActivtyMonitor>();
        // The queue is looked up at the moment of the call and not captured. The monitor exists
        // before the queue is made and after it is deleted, and in both phases the slot is null
        // and the callback does nothing.
        activity->onActivityResumed = [&o]
        {
            if (auto* queue = o.getServices().serverQueue.get())
                queue->wakeInboundProcessor();
        };

        packFavouritesFromServer = std::make_unique<PackFavouritesFromServer> (*s.packFavourites);
        // The collections are passed three times, once by reference and twice as a pointer,
        // because the queue takes them in separate roles. The monitor is captured as a plain
        // pointer, which holds because this agent deletes it after the queue.
        s.serverQueue = std::make_unique<ServerQueue> (
            *s.apiClient, *s.localDatabase, *s.collections, o.getMessageBus(), *s.accountInformation,
            *s.packFavourites, *s.productDatabase, [monitor = activity.get()] { return monitor->isActive(); },
            packFavouritesFromServer.get(), s.collections.get(), s.collections.get());
        // Queue and library refer to each other. The library exists first, so its half of the link
        // can be set only now, and shutdown() has to undo it before the queue goes.
        s.localDatabase->setServerQueue (s.serverQueue.get());
    }

    void shutdown (MainContentComponent& o) override
    {
        auto& s = o.getServices();

        // The database points back at the queue: it must not find a deleted one.
        if (s.localDatabase != nullptr && s.serverQueue != nullptr)
            s.localDatabase->setServerQueue (nullptr);

        // The queue goes first, because its thread still uses the adapter and the monitor until it
        // has ended.
        deleteService (s.serverQueue);
        packFavouritesFromServer.reset();
        activity.reset();
    }

private:
    std::unique_ptr<zel::ApplicationActivtyMonitor> activity;
    std::unique_ptr<PackFavouritesFromServer> packFavouritesFromServer; // read by the queue's thread
};

class ProductInformationDatabaseStartupAgent : public NamedAgent
{
public:
    ProductInformationDatabaseStartupAgent() : NamedAgent ("product information database", false) {}

    bool canStart (MainContentComponent& o) override { return isReady (o.getServices().apiClient); }

    void launch (MainContentComponent& o) override
    {
        auto& s = o.getServices();
        s.productDatabase = std::make_unique<ProductInformationDatabase> (*s.apiClient, o.getMessageBus());
    }

    void shutdown (MainContentComponent& o) override { deleteService (o.getServices().productDatabase); }
};

class LocalSampleDatabaseStartupAgent : public NamedAgent
{
public:
    LocalSampleDatabaseStartupAgent() : NamedAgent ("database", false) {}

    // The database is given the backup manager's plain pointer, so that must exist. Neither the
    // network nor the client is waited for, so opening the library does not depend on them.
    bool canStart (MainContentComponent& o) override { return o.getServices().backupManager != nullptr; }

    juce::String getWaitingMessage (MainContentComponent& o) override
    {
        // Two cases give an empty message: no database yet, and one that is ready. In between,
        // while it exists but still loads, the database's own text is shown.
        auto& database = o.getServices().localDatabase;

        if (database != nullptr && !database->isReady())
            return database->getWaitingMessage();

        return {};
    }

    void launch (MainContentComponent& o) override
    {
        auto& s = o.getServices();

        deleteService (s.localDatabase); // it refers to the notifier that is replaced next
        s.itemNotifier = std::make_unique<CloudItemNotifier>();

        try
        {
            // If the constructor throws, the assignment is never reached and the slot stays null,
            // having been emptied above. The agents that test localDatabase then keep waiting. The
            // library also gets the notifier as a plain pointer, which is why that was created
            // first.
            s.localDatabase = std::make_unique<LocalSampleDatabase> (
                getAccountFile ("local.db"), getAccountFile ("child_info_cache.db"), s.backupManager.get(),
                true, &o.getMessageBus(), s.itemNotifier.get());
        }
        catch (const std::exception& e)
        {
            // A library from a newer program: the user has been told, and everything that needs
            // the library keeps waiting rather than working on a file it does not understand.
            SV_LOG_EVENT ({}, Criticality::error, "The library could not be opened")
                .withAdditionalData (e.what())
                .post();
            // Leaving here also skips the steps below, which would otherwise dereference the null
            // slot or give the undo thread a null database.
            return;
        }

        // The server sync tells the library when it is through; ending the run is ours to do,
        // the orderly way a quit asked for by the system goes, with the message loop running
        // while the services stop. Stopping the loop at once would leave the windows to be torn
        // down without it: the news page's browser then waits for ever for the loop to take the
        // page's last report, and the program never ends.
        if (isQuitAfterSyncRequested (juce::JUCEApplicationBase::getCommandLineParameterArray()))
            s.localDatabase->setQuitAfterSync (
                []
                {
                    // The request is queued for the message thread, so it does not run inside the
                    // library's own call, whichever thread that comes from. Nothing is captured,
                    // because the library may be gone by the time the request is handled.
                    juce::MessageManager::callAsync (
                        []
                        {
                            // The message may be delivered when the application object no longer
                            // exists, and then there is nothing left to quit.
                            if (auto* application = juce::JUCEApplicationBase::getInstance())
                                application->systemRequestedQuit();
                        });
                });

        // The undo thread keeps a plain pointer and does not own the database. In shutdown() it is
        // cleared again if it still points to this one.
        o.getUndoThread()->setDatabase (s.localDatabase.get());
    }

    void shutdown (MainContentComponent& o) override
    {
        auto& s = o.getServices();

        // The undo thread must not keep the database it is about to lose.
        if (s.localDatabase != nullptr && o.getUndoThread()->getDatabase() == s.localDatabase.get())
            o.getUndoThread()->setDatabase (nullptr);

        // The database was built with a pointer to the notifier, so the notifier has to outlast
        // it.
        deleteService (s.localDatabase);
        deleteService (s.itemNotifier);
    }
};

class RemotePreviewPlayerManagerAgent : public NamedAgent
{
public:
    RemotePreviewPlayerManagerAgent() : NamedAgent ("RemotePreviewPlayer Manager", true) {}

    void launch (MainContentComponent& o) override
    {
        o.getServices().remotePreviewPlayerManager = std::make_unique<RemotePreviewPlayerManager>();
    }

    void shutdown (MainContentComponent& o) override
    {
        deleteService (o.getServices().remotePreviewPlayerManager);
    }
};

class ArchiveDatabaseStartupAgent : public NamedAgent
{
public:
    ArchiveDatabaseStartupAgent() : NamedAgent ("archive database", false) {}

    void launch (MainContentComponent& o) override
    {
        o.getServices().archiveDatabase = std::make_unique<ArchiveDatabase> (getAccountFile ("archive.db"));
    }

    void shutdown (MainContentComponent& o) override { deleteService (o.getServices().archiveDatabase); }
};

class BackupManagerStartupAgent : public NamedAgent
{
public:
    BackupManagerStartupAgent() : NamedAgent ("backup manager", true) {}

    void launch (MainContentComponent& o) override
    {
        // The slot is emptied before the new manager is built, so two managers never work on the
        // same backup folder at once. The library's agent waits for this slot, as it hands the
        // manager on to the database.
        auto& slot = o.getServices().backupManager;
        deleteService (slot);

        BackupManager::Options options;
        options.testMode = isBackupTestRequested (juce::JUCEApplicationBase::getCommandLineParameterArray());
        slot = std::make_unique<BackupManager> (getAccountFile ("backups"), options);
    }

    void shutdown (MainContentComponent& o) override { deleteService (o.getServices().backupManager); }
};

class ElektronStartupAgent : public NamedAgent
{
public:
    ElektronStartupAgent() : NamedAgent ("integration", false) {}

    void launch (MainContentComponent& o) override
    {
        // The audio device manager is lent by the main content and stays its property, so the
        // sampler's device manager must be deleted before it.
        o.getServices().elektronDeviceManager =
            std::make_unique<ElektronDeviceManager> (&o.getAudioDeviceManager());

        // Uploads to the sampler may be stretched to the session tempo: the stretch routine lives
        // with the editor, above the device code.
        o.getServices().elektronDeviceManager->getDevice().setTimeStretch (stretchAudio);
    }

    void shutdown (MainContentComponent& o) override
    {
        deleteService (o.getServices().elektronDeviceManager);
    }
};

class WaveformPreviewCacheStartupAgent : public NamedAgent
{
public:
    WaveformPreviewCacheStartupAgent() : NamedAgent ("waveform preview cache", false) {}

    bool canStart (MainContentComponent& o) override
    {
        // Existence is enough here, so the cache can be made while the library is still loading.
        // It refers to both services and has to be deleted before them.
        auto& s = o.getServices();
        return s.apiClient != nullptr && s.localDatabase != nullptr;
    }

    void launch (MainContentComponent& o) override
    {
        auto& s = o.getServices();
        s.waveformPreviewCache = std::make_unique<WaveformPreviewCache> (
            *s.apiClient, *s.localDatabase, getAccountFile ("waveformPreviewCache.db"));
    }

    void shutdown (MainContentComponent& o) override { deleteService (o.getServices().waveformPreviewCache); }
};
} // namespace

//==============================================================================
std::vector<std::unique_ptr<StartupAgent>> createStartupAgents()
{
    // The order here is not the order of dependence: the advanced product database comes third yet
    // needs the collections, whose agent comes thirteenth. An agent whose canStart() is false must
    // therefore be asked again later. Leaving one out keeps its slot null, and the agents that
    // test this slot would wait without end; without the history, for instance, the browser never
    // starts.
    std::vector<std::unique_ptr<StartupAgent>> agents;

    agents.push_back (std::make_unique<CurlWorkerThreadStartupAgent>());
    agents.push_back (std::make_unique<LocalApiStartupAgent>());
    agents.push_back (std::make_unique<AdvancedProductDatabaseStartupAgent>());
    agents.push_back (std::make_unique<SonivaultApiStartupAgent>());
    agents.push_back (std::make_unique<TagManagerStartupAgent>());
    agents.push_back (std::make_unique<SvAccountInformationAgent>());
    agents.push_back (std::make_unique<SvTagModelAgent>());
    agents.push_back (std::make_unique<PreviewDownloadAgentStartupAgent>());
    agents.push_back (std::make_unique<PreviewDownloadLinkCacheAgent>());
    agents.push_back (std::make_unique<SampleBrowserStartupAgent>());
    agents.push_back (std::make_unique<UserContentStartupAgent>());
    agents.push_back (std::make_unique<SvHistoryStartupAgent>());
    agents.push_back (std::make_unique<SvCollectionsStartupAgent>());
    agents.push_back (std::make_unique<PackFavouritesStartupAgent>());
    agents.push_back (std::make_unique<ServerQueueStartupAgent>());
    agents.push_back (std::make_unique<ProductInformationDatabaseStartupAgent>());
    agents.push_back (std::make_unique<LocalSampleDatabaseStartupAgent>());
    agents.push_back (std::make_unique<RemotePreviewPlayerManagerAgent>());
    agents.push_back (std::make_unique<ArchiveDatabaseStartupAgent>());
    agents.push_back (std::make_unique<BackupManagerStartupAgent>());
    agents.push_back (std::make_unique<ElektronStartupAgent>());
    agents.push_back (std::make_unique<WaveformPreviewCacheStartupAgent>());

    return agents;
}

LogEvent makeTagManagerErrorRecord (const juce::String& message, const juce::Uuid& item)
{
    // Fixed source name and lines, so the usage statistics group these records whatever the build.
    if (item.isNull())
        return LogEvent ({}, Criticality::warning, message, "sv_startup_agents", 437);

    // A record about a particular item carries its ID as the property "uuid" and another line
    // number than one without, so the statistics keep the two kinds apart. The null test above
    // keeps an all-zero ID from being logged as if it named an item.
    LogEvent record ({}, Criticality::warning, message, "sv_startup_agents", 439);
    record.properties.set ("uuid", item.toDashedString());
    return record;
}
