#pragma once

#include "sv_bulk_tagger_rules.h"
#include "sv_uc_custom_image_cache.h"
#include "sv_uc_dialog_host.h"
#include "sv_uc_storage.h"
#include "sv_uc_analysis_pool.h"
#include "sv_uc_indexing.h"
#include "sv_uc_queue.h"
#include "sv_uc_utils.h"
#include "sv_uc_worker.h"

#include <database/cloud_item.h>
#include <database/sv_user_content_image_cache.h>
#include <database/sv_user_content_interface.h>
#include <foundation/sv_message_manager.h>
#include <foundation/z_file_logger.h>
#include <zel/zel_app_options.h>
#include <zel/zel_sv_file_watcher.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

class ArchiveDatabase;
class LocalSampleDatabase;
class SonivaultApi;
class ServerQueueInterface;
class SvAccountInformation;
class LayoutHolder;
class SvMountedVolumePoller;

namespace svsdk
{
class TagManager;
}

//==============================================================================
/**
    The process-wide manager of the user's own sample folders (the user-content roots).

    It owns the queue, the scanner and the worker thread; keeps one file watcher on every
    available root, attached one root at a time at start-up with a back-off for transient
    failures and one notice for missing folders; follows roots as drives come and go; and offers
    the library the operations on the user's own files.

    Lives on the message thread: create it, call it and destroy it there.
*/
class UserContent : public UserContentInterface,
                    public UserContentImageCache,
                    private zel::SvFileWatcherCallback,
                    private juce::MultiTimer,
                    private zel::AppOptions::Listener,
                    private juce::AsyncUpdater,
                    private UcIndexing::Owner
{
public:
    /** Builds the parts, the analysis pool among them; nothing runs until startUp(). The API,
        the server queue and the account are kept for the cloud-storage work (the pool hands
        fingerprinted cloud-storage items to the server queue); they may be null where there is
        no cloud storage (tests), and must otherwise outlive the manager.
        @param watcher  the file watcher to use; the system's when null (tests give a fake)
    */
    UserContent (LocalSampleDatabase& database, ArchiveDatabase& archiveDatabase, zel::AppOptions& options,
                 SvAccountInformation* account, SimpleMessageManager& messageBus, SonivaultApi* api,
                 ServerQueueInterface* serverQueue,
                 std::unique_ptr<zel::SvFileWatcherBase> watcher = nullptr);

    /** Stops the worker, then the analysis pool's jobs, then the watchers; see the implementation. */
    ~UserContent() override;

    /** Starts the watcher pass over every root and the worker, unless the command line holds
        "--noUserContent".
    */
    void startUp (svsdk::TagManager& tagCatalogue, const juce::StringArray& commandLine);

    /** True once the start-up pass over the roots is complete. Any thread. */
    bool isStarted() const noexcept { return started.load(); }

    /** Re-checks every root against the disk; the volume poller calls it when mounts change. */
    void mountedVolumeListChanged();

    /** Re-checks the root holding this item (e.g. when the user selects it). */
    void checkRootAvailability (const CloudItem& item);

    /** The sample browser's overlay holder, for the dialogs of later operations. */
    void setLayoutHolder (LayoutHolder* holder) noexcept { layoutHolder = holder; }

    /** The cloud storage folder: the first child of the library root flagged CLOUD_STORAGE,
        read on each call; a null item when there is none.
    */
    CloudItem getCloudStorageFolder() const;

    /** The cloud storage folder that items were last moved to with a chosen folder; a null item
        until then. "Move (last folder)", "Quick add to cloud storage" and the item menu's named
        entries use it. Kept for this run only. Message thread.
    */
    CloudItem getLastCloudStorageFolder() const;
    void setLastCloudStorageFolder (const CloudItem& folder);

    /** Operations on the selected items that come later: removing user-content roots from the
        library, deleting items from cloud storage (both after a confirmation), rescanning a
        root, and choosing a new folder of samples to add. Until they exist each logs that it is
        not available and changes nothing. Message thread.
    */
    void removeRootsWithConfirmation (const std::vector<CloudItem>& selection);
    void deleteFromCloudStorageWithConfirmation (const std::vector<CloudItem>& selection);
    void rescanRoot (const std::vector<CloudItem>& selection);
    void selectSampleFolderToAdd();

    // UserContentInterface: the file-adding operations come later; until then drops are logged.
    void addToCloudStorage (const juce::Uuid& folder,
                            const std::vector<CloudItemDropEntry>& entries) override;
    void addDraggedIn (const juce::Uuid& folder, const CloudItemDropEntry& entry) override;

    // UserContentImageCache: the cover pictures of the user's folders. Any thread.
    juce::File getCustomImageFileForItem (const CloudItem& item) override;
    CustomImageCache& getCustomImageCache() noexcept { return *customImages; }

    //==============================================================================
    /** Once per run, when the server sync queue has first run empty: makes sure the cloud
        storage folder can be found, and when it cannot, repairs it on the job pool. Message
        thread; later calls do nothing.
    */
    void checkCloudStorageRoot();

    /** Finds the top-level folder named "Cloud Storage" (any case) and flags it and everything
        below it as cloud storage, in one transaction; answers the folder, or a null item when
        there is none. On the calling thread (the repair job's).
    */
    CloudItem recoverCloudStorageRoot();

    /** The thread that copies into and deletes from cloud storage. */
    UcStorage& getStorage() noexcept { return *storage; }

    /** The sample browser, where the full-screen dialogs of user content and cloud storage are
        shown; none at first. Message thread.
    */
    void setDialogHost (UcDialogHost* host);

    /** The manager's pool of two threads for cloud-storage repair and dragged-in files. */
    juce::ThreadPool& getJobPool() noexcept { return *jobPool; }

    //==============================================================================
    UserContentQueue& getQueue() noexcept { return *queue; }
    UcWorkerThread& getWorker() noexcept { return *worker; }
    user_content::UiStats& getUiStats() noexcept { return uiStats; }
    UcMetrics& getMetrics() noexcept { return metrics; }

    /** The tags AI classification found for items the user only previews. */
    UcPreviewTags& getPreviewTags() noexcept { return previewTags; }
    SvLogger& getLog() noexcept { return log; }

    /** The missing-folder descriptions of the pass in hand; for tests. */
    juce::StringArray getMissingFolders() const { return missingFolders; }

    /** What the attachment timer does on each tick: attaches the watcher of the last pending
        root, or finishes the pass when none is left. Public so that tests can step through a
        pass, back-offs included, without waiting for the timer.
    */
    void attachNextRootWatcher();

    /** The period the attachment timer runs at now (100, 500 or 5000 ms); 0 while it is stopped. */
    int getAttachTimerInterval() const noexcept;

private:
    void fileSystemChanged (int kind, const juce::String& path, const juce::String& newPath) override;
    void timerCallback (int timerId) override;
    void optionsChanged (const juce::Identifier& key) override;
    void handleAsyncUpdate() override;
    void clearCustomImageCache() override;

    void finishWatcherPass();
    void queueRootForAttachment (const juce::Uuid& root);
    juce::File getRootFolder (const CloudItem& root) const;

    LocalSampleDatabase& database;
    ArchiveDatabase& archiveDatabase;
    zel::AppOptions& options;
    SvAccountInformation* account;
    SimpleMessageManager& messageBus;
    SonivaultApi* api;
    ServerQueueInterface* serverQueue;

    SvDebugLogger log{"User Content"};
    juce::CriticalSection changeLock;
    UcMetrics metrics;
    user_content::UiStats uiStats;
    UcPreviewTags previewTags;

    // Declared before the pool and the worker, which read its rule lists, so that it outlives them.
    std::unique_ptr<UcRulesLoader> rulesLoader;
    std::unique_ptr<UcAnalysisPool> analysisPool;
    std::unique_ptr<UserContentQueue> queue;
    std::unique_ptr<UcIndexing> indexer;
    std::unique_ptr<UcWorkerThread> worker;
    std::unique_ptr<zel::SvFileWatcherHolder> watchedFolders;
    std::unique_ptr<SvMountedVolumePoller> volumePoller;
    std::unique_ptr<SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<33>>> syncHandler;
    std::unique_ptr<CustomImageCache> customImages;
    std::unique_ptr<UcStorage> storage;
    std::unique_ptr<juce::ThreadPool> jobPool;
    bool cloudCheckDone = false;

    svsdk::TagManager* tagCatalogue = nullptr;
    LayoutHolder* layoutHolder = nullptr;
    CloudItem lastCloudStorageFolder;
    int watchRetryCount = 0;
    juce::StringArray missingFolders;
    static constexpr int missingFoldersShown = 5;
    juce::CriticalSection pendingRootsLock;
    juce::Array<juce::Uuid> pendingRoots;
    std::atomic<bool> started{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserContent)
};
