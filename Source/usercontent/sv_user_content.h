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
#include <functional>
#include <memory>
#include <set>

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

    /** The browser's selection changed, with this item in focus: when it is a user-content item
        the library knows, its root is re-checked (checkRootAvailability()), so that selecting
        something whose folder has gone reports the folder missing and takes the root offline,
        and a folder that came back is watched again. Other items change nothing. Message thread.
    */
    void focusedItemSelected (const CloudItem& item);

    /** The sample browser's overlay holder, for the dialogs of later operations. */
    void setLayoutHolder (LayoutHolder* holder) noexcept { layoutHolder = holder; }

    /** The cloud storage folder: the first child of the library root flagged CLOUD_STORAGE,
        read on each call; a null item when there is none.
    */
    CloudItem getCloudStorageFolder() const;

    /** The cloud storage folder that last received a copy (addToCloudStorage()) or that items
        were last moved to with a chosen folder; a null item until then. "Move (last folder)",
        "Quick add to cloud storage" and the item menu's named entries use it. Kept for this run
        only. Message thread.
    */
    CloudItem getLastCloudStorageFolder() const;
    void setLastCloudStorageFolder (const CloudItem& folder);

    //==============================================================================
    /** Lets the user pick a folder and hands the answer back, later, on the message thread: the
        chosen folder, or a null File when the user cancelled. The user interface provides it.
    */
    using FolderChooser = std::function<void (std::function<void (const juce::File&)> onChosen)>;

    /** Installs the folder chooser of selectSampleFolderToAdd(). Message thread. */
    void setFolderChooser (FolderChooser chooser) { folderChooser = std::move (chooser); }

    /** Lets the user choose a folder and adds it as a root (addNewUserContentRoot()). Without a
        folder chooser nothing happens. Message thread.
    */
    void selectSampleFolderToAdd();

    /** Checks a folder against the library folder and the existing roots and, when nothing
        clashes, queues it as a new root and watches it; a clash or a missing folder changes
        nothing and is told to the user, or with tellUser false (a folder the program adds by
        itself, such as the loop editor's sessions folder) only written to the log. Links and
        "." or ".." in the path are resolved first, so the root recorded is the real folder.
        Message thread.
    */
    void addNewUserContentRoot (const juce::File& folder, bool tellUser);

    /** addNewUserContentRoot() for a folder the user chose or dropped: refusals are told. */
    void addNewUserContentRoot (const juce::File& folder) override { addNewUserContentRoot (folder, true); }

    /** For other threads (the local API): accepts an absolute path that resolves to an existing
        folder other than "/" and anything below /proc, /sys or /dev, and has the message thread
        add the resolved folder with addNewUserContentRoot() shortly after.
        @returns false, with nothing queued, for a path refused here
    */
    bool addRootLater (const juce::String& folderPath);

    /** How a folder relates to the roots; see classifyPath(). */
    enum PathClass
    {
        pathRefused = -1,     ///< not an absolute path of an acceptable existing folder (see addRootLater())
        pathUnrelated = 0,    ///< under no root and holding none
        pathIsRoot = 1,       ///< the folder of a root
        pathInsideRoot = 2,   ///< a folder below a root
        pathContainsRoot = 3  ///< a folder holding a root
    };

    /** A PathClass for the folder, after resolving it as addRootLater() does; roots are visited
        in the library's order and the first that matches decides. Any thread.
    */
    int classifyPath (const juce::String& folderPath);

    /** How a folder that need not exist yet (a library folder the user chooses) relates to the
        roots: pathIsRoot, pathInsideRoot or pathContainsRoot for the first root that matches, in
        the library's order, else pathUnrelated (also for a path that is not absolute). Compared
        on folder boundaries, resolved where the path exists. Any thread.
    */
    int findRootOverlap (const juce::String& folderPath);

    /** Rescans the selected user-content folders (a forced scan each), stopping with a notice at
        the first one missing from disk, which is then marked offline. Refused with a notice
        until the start-up pass is complete. Message thread.
    */
    void rescanRoot (const std::vector<CloudItem>& selection);

    /** Rescans one user-content folder, watching its root afresh; for a root that is offline,
        asks the watcher pass to try the root again. Message thread.
    */
    void rescanRootItem (const CloudItem& item);

    /** Asks whether to remove the selected roots (other items are left out) and removes them on
        "OK". Message thread.
    */
    void removeRootsWithConfirmation (const std::vector<CloudItem>& selection);

    /** Stops watching a root and queues its removal; the worker archives its items. Message thread. */
    void removeRoot (const CloudItem& root);

    /** Asks whether to delete the selection from cloud storage ("Delete from cloud storage",
        naming the number of selected items and, when a cloud-storage folder is among them, its
        sub-items) and on "OK" hands the selection to the storage thread, which deletes the
        cloud-storage items among it (everything inside a folder too) here and on the service.
        A selection without a cloud-storage item asks nothing. Message thread.
    */
    void deleteFromCloudStorageWithConfirmation (const std::vector<CloudItem>& selection);

    //==============================================================================
    /**
        Turns one change the file watcher reports into work for the queue: a forced scan, a move,
        a removal question for a root that vanished, or nothing for names on the ignore list
        (option "ignoredFiles"). Actions: 1 added (the path in second), 2 deleted, 3 modified,
        4 renamed (first old, second new), 5 unspecified; others are dropped. Each step is
        written to the "User Content" log. Message thread, normally from inside the watcher's
        delivery.
    */
    void fileChanged (int action, const juce::String& firstPath, const juce::String& secondPath);

    /** What a deletion does: rescans the parent folder of an ordinary path; for a root folder,
        asks the user, once per root and after the delivery in hand, whether to remove it. */
    void handleDeletedPath (const juce::String& path);

    // UserContentInterface. Entries added to cloud storage go to the storage thread, which
    // copies them, and the folder becomes the last cloud storage folder; while the web client is
    // offline (or there is none) nothing is copied, and the error "Cannot add to cloud storage
    // when offline." is logged and shown. A dragged-in entry becomes one job on the job pool
    // (UCDraggedFileAdd).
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
    // The manager's timers: attaching the roots' watchers, re-watching rescanned roots, adding
    // roots handed in from other threads, and the watcher's event delivery.
    enum ManagerTimerId
    {
        rootAttachmentTimer = 0,
        rootRewatchTimer = 1,
        rootAddTimer = 2,
        watcherEventsTimer = 3
    };

    void fileSystemChanged (int kind, const juce::String& path, const juce::String& newPath) override;
    void timerCallback (int timerId) override;
    void optionsChanged (const juce::Identifier& key) override;
    void handleAsyncUpdate() override;
    void clearCustomImageCache() override;

    void finishWatcherPass();
    void queueRootForAttachment (const juce::Uuid& root);
    juce::File getRootFolder (const CloudItem& root) const;
    int classifyAgainstRoots (const juce::File& resolvedFolder);

    void rebuildIgnoreFilter();
    bool isIgnoredPath (const juce::File& file);
    void queueForcedScan (const juce::File& folder);
    void askAboutVanishedRoot (const juce::Uuid& root, const juce::String& path);
    void answerAboutVanishedRoot (const juce::Uuid& root, const juce::String& path, int button);
    void rewatchFolders();
    void addQueuedRoots();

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

    std::unique_ptr<juce::WildcardFileFilter> ignoreFilter;
    std::set<juce::Uuid> rootsBeingAsked;
    juce::CriticalSection rewatchLock;
    juce::StringArray rewatchPaths;
    juce::CriticalSection rootAddLock;
    juce::Array<juce::File> rootsToAdd;
    FolderChooser folderChooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UserContent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserContent)
};
