#include "sv_user_content.h"

#include "sv_uc_analysis.h"
#include "sv_uc_dragged_add.h"

#include <database/local_sample_database.h>
#include <database/sv_child_info_cache.h>
#include <database/sv_database_ids.h>
#include <database/z_sqlite.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <foundation/sv_utilities.h>
#include <api/sv_api.h>
#include <sync/z_threaded_downloader.h>
#include <volumes/sv_mounted_volume_poller.h>
#include <zel/zel_settings_keys.h>

namespace
{
constexpr int attachPeriodMs = 100;
constexpr int attachRecheckPeriodMs = 500;
constexpr int attachBackoffPeriodMs = 5000;
constexpr int watcherEventsPeriodMs = 1000;

// A watch that fails with watchLimitReached gets this many retries before the root counts as
// not watchable; the system may free watches meanwhile (another program ending).
constexpr int maxWatchRetries = 3;

// How long the worker gets to leave its loop by itself before its query is interrupted.
constexpr int managerWorkerExitWaitMs = 1000;
constexpr int managerWorkerStopLimitMs = 20000;

const juce::String noUserContentSwitch ("--noUserContent");
} // namespace

//==============================================================================
UserContent::UserContent (LocalSampleDatabase& databaseToUse, ArchiveDatabase& archiveDatabaseToUse,
                          zel::AppOptions& optionsToUse, SvAccountInformation* accountToUse,
                          SimpleMessageManager& messageBusToUse, SonivaultApi* apiToUse,
                          ServerQueueInterface* serverQueueToUse,
                          std::unique_ptr<zel::SvFileWatcherBase> watcher)
    : database (databaseToUse), archiveDatabase (archiveDatabaseToUse), options (optionsToUse),
      account (accountToUse), messageBus (messageBusToUse), api (apiToUse), serverQueue (serverQueueToUse)
{
    JUCE_ASSERT_MESSAGE_THREAD

    rebuildIgnoreFilter();

    syncHandler = std::make_unique<SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<33>>> (
        messageBus,
        [this]
        {
            log.log ("Server sync queue has run empty");
            checkCloudStorageRoot();
        });

    customImages = std::make_unique<CustomImageCache> (
        database, [this] { return juce::File (options.getValue (SettingsKeys::defaultUcImage).toString()); });
    jobPool = std::make_unique<juce::ThreadPool> (2);

    // The worker does not exist yet when the queue is made; additions before it exists need no
    // wake-up, as the worker looks at the queue when it starts.
    jobPool = std::make_unique<juce::ThreadPool> (2);

    queue = std::make_unique<UserContentQueue> (options, database,
                                                [this]
                                                {
                                                    if (auto* w = worker.get())
                                                        w->wake();
                                                });
    indexer = std::make_unique<UcIndexing> (static_cast<UcIndexing::Owner&> (*this), database, messageBus,
                                            options, *queue, log, metrics, uiStats);

    analysisPool =
        std::make_unique<UcAnalysisPool> (database, archiveDatabase, log, metrics, serverQueue, previewTags);

    worker = std::make_unique<UcWorkerThread> (database, archiveDatabase, options, account, log, *queue,
                                               *indexer, analysisPool.get(), uiStats, metrics);

    storage = std::make_unique<UcStorage> (database, account, serverQueue,
                                           [this]
                                           {
                                               if (auto* w = worker.get())
                                                   w->wake();
                                           });

    if (api != nullptr)
        storage->setDownloader ([this] (const CloudItem& item) { return NonThreadedDownloadTask (*api).download (item); });

    // Called with the pool's lock held, so it only wakes the worker, which then feeds the pool.
    analysisPool->setWorkWanted (
        [this]
        {
            if (auto* w = worker.get())
                w->wake();
        });

    worker->setStatusCallback (
        [this] (user_content::Status, bool changed)
        {
            triggerAsyncUpdate();

            // New or removed files change the counts the library's tree shows on its folders.
            if (changed)
                database.getChildInfo().requestUpdate (database.getRoot());
        });

    watchedFolders = std::make_unique<zel::SvFileWatcherHolder> (std::move (watcher));
    watchedFolders->getWatcher().setCallback (this);
    startTimer (watcherEventsTimer, watcherEventsPeriodMs);
    watchedFolders->getWatcher().processEvents();
    options.addListener (this);
}

UserContent::~UserContent()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The worker goes first: it is the one part that runs on its own and uses all the others.
    worker->signalThreadShouldExit();
    worker->wake();

    if (!worker->waitForThreadToExit (managerWorkerExitWaitMs))
    {
        // A long query keeps the worker from seeing the request; cut it short, then insist.
        database.getDb().interruptConnection (worker->getThreadId());
        stopThreadOrCrash (*worker, managerWorkerStopLimitMs);
    }

    // The worker has dropped the pool's jobs on its way out, unless it was stopped before it
    // fed the pool; whatever still runs must end before the databases can go.
    analysisPool->setWorkWanted (nullptr);
    analysisPool->cleanOut();

    options.removeListener (this);
    syncHandler.reset();

    // Repair and drag-in jobs use the database and the parts below.
    jobPool->removeAllJobs (true, managerWorkerStopLimitMs);

    for (auto id : {rootAttachmentTimer, rootRewatchTimer, rootAddTimer, watcherEventsTimer})
        stopTimer (id);

    volumePoller.reset();
    watchedFolders.reset();
    storage.reset();

    worker.reset();
    analysisPool.reset();
    indexer.reset();
    queue.reset();
    cancelPendingUpdate();
}

//==============================================================================
void UserContent::startUp (svsdk::TagManager& tagCatalogueToUse, const juce::StringArray& commandLine)
{
    JUCE_ASSERT_MESSAGE_THREAD

    tagCatalogue = &tagCatalogueToUse;

    // New files get their format tags while they are indexed.
    indexer->addTagger (std::make_unique<AutoTaggerLocal> (tagCatalogueToUse, database));

    if (commandLine.contains (noUserContentSwitch, false))
    {
        log.log ("skipping User Content due to run option");
        return;
    }

    // The tag rules of automatic tagging (the built-in key rules, then the built-in instrument
    // and format rules with the user's own rule files), and the chain the worker builds for every
    // analyser from them when it starts; without the worker neither is needed.
    rulesLoader = std::make_unique<UcRulesLoader> (tagCatalogueToUse);
    rulesLoader->loadBuiltInRules();
    analysisPool->setTaggerMakers (
        makeDeepTaggerChain (tagCatalogueToUse, *rulesLoader, getInstrumentClassifierFolder()));

    const auto roots = database.getUserContentRoots();
    {
        const juce::ScopedLock sl (pendingRootsLock);
        pendingRoots.clearQuick();

        for (auto& root : roots)
            pendingRoots.add (root);
    }

    log.log ("Starting up. " + juce::String ((int)roots.size()) +
             " folders already exist that may have been modified whilst SV was offline.");

    // Nothing below a root counts as available until its folder has been looked at: the
    // pending state hides it, and going offline tells the views.
    for (auto& root : roots)
    {
        database.markUserContentRootPending (root);
        database.setUserContentRootAvailable (root, false);
    }

    if (!roots.empty())
        messageBus.post<SimpleMessageManager::Message<40, int>> (1);

    // Drives come and go while the application runs; JUCE has no detector for that here.
    volumePoller = std::make_unique<SvMountedVolumePoller> ([this] { mountedVolumeListChanged(); });

    if (!worker->isThreadRunning())
        worker->startThread (juce::Thread::Priority::low);

    startTimer (rootAttachmentTimer, attachPeriodMs);
}

//==============================================================================
void UserContent::attachNextRootWatcher()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto rootUuid = juce::Uuid::null();
    {
        const juce::ScopedLock sl (pendingRootsLock);

        if (!pendingRoots.isEmpty())
            rootUuid = pendingRoots.getLast();
    }

    if (rootUuid.isNull())
    {
        stopTimer (rootAttachmentTimer);
        finishWatcherPass();
        return;
    }

    const auto dropFromPending = [this, &rootUuid]
    {
        // The root taken is the last one with its uuid: availability checks may have queued it
        // again meanwhile, and that request must not be lost.
        const juce::ScopedLock sl (pendingRootsLock);

        for (int i = pendingRoots.size(); --i >= 0;)
        {
            if (pendingRoots.getReference (i) == rootUuid)
            {
                pendingRoots.remove (i);
                break;
            }
        }
    };

    const auto root = CloudItem::forUuid (database, rootUuid);
    const auto folder = getRootFolder (root);
    const auto path = folder.getFullPathName();
    log.log ("Scan required for " + path);

    if (!isUserContentRootFolderAvailable (root, folder))
    {
        log.log ("File " + path + " cannot be found, the drive is probably unplugged.");
        missingFolders.add (path + " - could not access file");
        database.setUserContentRootAvailable (rootUuid, false);

        if (path.isNotEmpty())
            watchedFolders->removeFolder (folder);

        dropFromPending();
        return;
    }

    log.log ("Adding realtime filewatcher to " + path);
    auto result = watchedFolders->addFolder (path);

    if (result == zel::SvFileWatcherBase::watchLimitReached)
    {
        if (watchRetryCount < maxWatchRetries)
        {
            startTimer (rootAttachmentTimer, attachBackoffPeriodMs);
            log.log ("Retry-able condition found when trying to start filewatcher on " + path +
                     ", backing off for 5s.");
            ++watchRetryCount;
            return;
        }

        log.logWarning ("FileWatcher could not get watch after " + juce::String (watchRetryCount) +
                        " retries. Error: " + juce::String (result) + "Item: " + path);
    }

    watchRetryCount = 0;
    dropFromPending();
    startTimer (rootAttachmentTimer, attachPeriodMs);

    if (result != zel::SvFileWatcherBase::watching)
    {
        database.setUserContentRootAvailable (rootUuid, false);
        missingFolders.add (path + " - could not add directory watcher");
        return;
    }

    database.setUserContentRootAvailable (rootUuid, true);
    log.log ("Watcher added ok.");

    const auto scanOnStartup = options.getValue (SettingsKeys::scan_on_startup);

    // The shell sets the default; a store without it behaves as the default, true.
    if (scanOnStartup.isVoid() || (bool)scanOnStartup)
    {
        log.log ("en-queuing scan");
        queue->addScanInstruction (path, 0);
    }
}

int UserContent::getAttachTimerInterval() const noexcept
{
    return isTimerRunning (rootAttachmentTimer) ? getTimerInterval (rootAttachmentTimer) : 0;
}

void UserContent::finishWatcherPass()
{
    log.log ("All rescan instructions issued. ");
    const auto numMissing = missingFolders.size();

    if (numMissing == 1)
    {
        SvNotify::getInstance()->notify (
            6, SvNotify::kindError, "Folder Missing",
            missingFolders[0] +
                "\n\nIf the folder was on an external drive, reconnect it and restart Sonivault.",
            0);
    }
    else if (numMissing > 1)
    {
        auto text = juce::String (numMissing) +
                    " folders cannot be found. If the folders are on an external drive, reconnect it and "
                    "restart Sonivault.\n" +
                    (numMissing > missingFoldersShown ? "The missing folders include: "
                                                      : "The missing folders are: ");

        for (int i = 0; i < juce::jmin (numMissing, missingFoldersShown); ++i)
            text << "\n" << missingFolders[i];

        if (numMissing > missingFoldersShown)
            text << "\n ... and " << (numMissing - missingFoldersShown) << " others.";

        SvNotify::getInstance()->notify (6, SvNotify::kindError, "Folders missing", text, 0);
    }

    missingFolders.clear();
    started = true;
}

//==============================================================================
void UserContent::mountedVolumeListChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (auto& rootUuid : database.getUserContentRoots())
    {
        const auto root = CloudItem::forUuid (database, rootUuid);

        // The pass re-attaches a root that came back and reports one that went.
        if (isUserContentRootFolderAvailable (root, getRootFolder (root)) != root.isShown())
            queueRootForAttachment (rootUuid);
    }
}

void UserContent::checkRootAvailability (const CloudItem& item)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto rootUuid = database.getUserContentTopFolderUuid (item);

    if (rootUuid.isNull())
        return;

    const auto root = CloudItem::forUuid (database, rootUuid);

    if (!root.isValid())
        return;

    if (isUserContentRootFolderAvailable (root, getRootFolder (root)))
    {
        if (!root.isShown())
            queueRootForAttachment (rootUuid);

        return;
    }

    // The folder is gone: only a root the library still shows needs the pass to mark it offline
    // and tell the user.
    if (!root.isUserContent() || database.isShowingHidden() || database.isUserContentRootOnline (rootUuid))
        queueRootForAttachment (rootUuid);
}

void UserContent::focusedItemSelected (const CloudItem& item)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Read afresh: the selection may hold an item from before a sync or a scan changed it.
    const auto known = CloudItem::forUuid (database, item.getUuid());

    if (known.isValid() && known.isUserContent())
        checkRootAvailability (known);
}

void UserContent::queueRootForAttachment (const juce::Uuid& root)
{
    {
        const juce::ScopedLock sl (pendingRootsLock);
        pendingRoots.add (root);
    }

    startTimer (rootAttachmentTimer, attachRecheckPeriodMs);
}

juce::File UserContent::getRootFolder (const CloudItem& root) const
{
    // The donor file when set, else the path recorded for the root, as the library resolves it.
    return root.getFile();
}

//==============================================================================
CloudItem UserContent::getCloudStorageFolder() const
{
    // Not cached: the inbound sync may bring the folder, or take it away, at any time.
    const auto folder = database.findCloudStorageFolder();
    return folder.isNull() ? CloudItem() : CloudItem::forUuid (database, folder);
}

CloudItem UserContent::getLastCloudStorageFolder() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return lastCloudStorageFolder;
}

void UserContent::setLastCloudStorageFolder (const CloudItem& folder)
{
    JUCE_ASSERT_MESSAGE_THREAD
    lastCloudStorageFolder = folder;
}

void UserContent::deleteFromCloudStorageWithConfirmation (const std::vector<CloudItem>& selection)
{
    JUCE_ASSERT_MESSAGE_THREAD

    bool anyInStorage = false, anyFolder = false;

    for (const auto& item : selection)
    {
        if (item.isValid() && item.isCloudStorage())
        {
            anyInStorage = true;
            anyFolder = anyFolder || item.isDirectory();
        }
    }

    if (!anyInStorage)
        return;

    // The count is the whole selection's, as the user sees it selected; the storage thread
    // leaves out what is not in cloud storage.
    const auto text = "Do you want to remove " + juce::String ((int)selection.size()) + " items" +
                      (anyFolder ? " and all sub-items" : "") + " from cloud storage?";

    std::vector<juce::Uuid> uuids;

    for (const auto& item : selection)
        uuids.push_back (item.getUuid());

    SvNotify::getInstance()->askOkCancel (
        0, "Delete from cloud storage", text,
        [weakThis = juce::WeakReference<UserContent> (this), uuids] (SvNotify::ButtonResult result)
        {
            auto* self = weakThis.get();

            if (self == nullptr || result != SvNotify::firstButton)
                return;

            // Read again: the question was open for a while, and the sync may have moved or
            // removed an item meanwhile; one that is gone is left out.
            std::vector<CloudItem> items;

            for (const auto& uuid : uuids)
                if (auto item = CloudItem::forUuid (self->database, uuid); item.isValid())
                    items.push_back (std::move (item));

            SV_LOG_EVENT ({}, Criticality::info, "deleting from cloud storage")
                .withUserActionCount ((int)items.size())
                .post();

            self->storage->deleteFromCloudStorage (items);
        });
}

void UserContent::addToCloudStorage (const juce::Uuid& folder, const std::vector<CloudItemDropEntry>& entries)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The usage record of the request; what the copy does is the storage thread's.
    SV_LOG_EVENT ({}, Criticality::info, "adding to cloud storage")
        .withUuid (folder)
        .withUserActionCount ((int)entries.size())
        .post();

    // Cloud storage is the service's: a copy only starts while the client reaches it, and
    // without a client (tests, tools) there is no cloud storage at all.
    if (api == nullptr || !api->isOnline())
    {
        SV_LOG_EVENT ({}, Criticality::error, "Cannot add to cloud storage when offline.").post();
        return;
    }

    const auto target = CloudItem::forUuid (database, folder);

    // The folder "Quick add to cloud storage" and the item menu's "Add to" entry offer next.
    if (target.isValid())
        lastCloudStorageFolder = target;

    std::vector<UcStorageEntry> storageEntries;

    for (const auto& entry : entries)
        storageEntries.push_back (entry.uuid.isNull() ? UcStorageEntry{juce::Uuid::null(), entry.path}
                                                      : UcStorageEntry{entry.uuid, {}});

    storage->addToCloudStorage (target, storageEntries);
}

void UserContent::setDialogHost (UcDialogHost* host)
{
    JUCE_ASSERT_MESSAGE_THREAD
    storage->setDialogHost (host);
}

void UserContent::addDraggedIn (const juce::Uuid& folder, const CloudItemDropEntry& entry)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jobPool->addJob (new UCDraggedFileAdd (folder, entry.uuid, entry.path, 0, database, &log), true);
}

juce::File UserContent::getCustomImageFileForItem (const CloudItem& item)
{
    // Called from the image loading threads: the cache reads the option, never message-thread state.
    return customImages->getCustomImage (item);
}

//==============================================================================
void UserContent::fileSystemChanged (int kind, const juce::String& path, const juce::String& newPath)
{
    fileChanged (kind, path, newPath);
}

void UserContent::timerCallback (int timerId)
{
    JUCE_ASSERT_MESSAGE_THREAD

    switch (timerId)
    {
        case rootAttachmentTimer:
            attachNextRootWatcher();
            break;

        case rootRewatchTimer:
            rewatchFolders();
            break;

        case rootAddTimer:
            addQueuedRoots();
            break;

        case watcherEventsTimer:
            watchedFolders->getWatcher().processEvents();
            break;

        default:
            stopTimer (timerId);
            break;
    }
}

void UserContent::optionsChanged (const juce::Identifier& key)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (key == SettingsKeys::defaultUcImage)
        clearCustomImageCache();
}

void UserContent::handleAsyncUpdate()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The worker is idle or paused: the time to take up a changed ignore list.
    rebuildIgnoreFilter();
}

void UserContent::clearCustomImageCache()
{
    customImages->clear();
}
