#pragma once

#include "editor_session.h"

#include <database/cloud_item_lite.h>
#include <database/cloud_item_notifier.h>
#include <foundation/sv_app_services.h>
#include <foundation/sv_message_manager.h>
#include <sync/sv_purchase_actions.h>
#include <sync/z_threaded_downloader.h>

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

//==============================================================================
/** What an export produces. */
enum ExportMode : int
{
    currentMix = 1,            ///< "Current Mix": one WAV file of the session's mix
    originalFile = 2,          ///< "Original File": the current item's file, or a copy of it
    processedCurrentTrack = 3, ///< "Processed Current Track": the track playing the current item
    processedSeparateFiles = 4, ///< "Processed Separate Files": one processed file per track
    originalSeparateFiles = 5  ///< "Original Separate Files": one unprocessed file per track
};

//==============================================================================
/** One export as the user asked for it; a plain value. */
struct ExportRequest
{
    /** An ExportMode value. */
    int mode = ExportMode::currentMix;

    /** The current item (Original File and Processed Current Track); null for none. */
    juce::Uuid itemUuid = juce::Uuid::null();

    /** Peak-normalise the audio (Current Mix and the processed exports). */
    bool normalise = false;

    /** The folder to export into; empty for the default export folder. */
    juce::String destinationFolder;

    /** The name chosen by the user, without extension; empty for automatic names. */
    juce::String fileName;
};

//==============================================================================
/**
    Follows one library item for the controls around the loop editor: whether the user owns
    it, can buy it on its own, is buying it, must download it, is downloading it or has its
    file, and starts its purchase or its download.

    Message thread only.
*/
class ItemActionManager : public ZThreadedDownloader::Listener,
                          public PurchaseActions::Listener,
                          public CloudItemListener
{
public:
    enum State : int
    {
        needsPurchase = 0,   ///< not in the library, sold on its own
        packOnly = 1,        ///< held by a library that is not the user's, sold only with its pack
        unknownPackOnly = 2, ///< not in any library, sold only with its pack
        purchasing = 3,      ///< a purchase of it is under way
        needsDownload = 4,   ///< owned, its file is missing and no download is known to run
        downloading = 5,     ///< its file is being downloaded (see getProgress())
        available = 6,       ///< its file is on disk
        noItem = 7           ///< the uuid is null
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The manager's state was worked out again (told also when it did not change after a
            new item record).
        */
        virtual void itemActionStateChanged (ItemActionManager* manager, int state) = 0;

        /** The manager is being destroyed. */
        virtual void itemActionManagerDeleted (ItemActionManager* manager) { juce::ignoreUnused (manager); }
    };

    /** The services must hold the library database and the message bus; the web API is needed
        for downloads. The purchases are those of the services (may be null: nothing can be
        bought then).
    */
    ItemActionManager (const AppServices& services, const CloudItemLite& item);
    ~ItemActionManager() override;

    int getState() const noexcept { return state; }

    /** 1 once available, the fraction done while downloading, else 0. */
    double getProgress() const noexcept;

    CloudItemLite getItemReference() const { return item; }

    /** Stores a different record, works the state out again and tells the listeners. */
    void setItemReference (const CloudItemLite& newItem);

    /** Stores a different state and tells the listeners. */
    void setState (int newState);

    /** The item's file in the library; empty when it has none. */
    juce::String getFile() const;

    /** A REX loop or a file of a supported audio format. */
    bool canBeExported() const;

    /** Queues the item's download when it needs one; nothing otherwise. */
    void download();

    /** Starts the purchase of this item alone; it stays "purchasing" until that purchase ends. */
    void purchase();

    /** Shows the item as being bought until the purchase of that id ends (a purchase that
        another object started for it among other items).
    */
    void holdForPurchase (const juce::Uuid& purchaseId);

    /** Works the state out from the library. */
    void refreshState();

    /** The downloader the manager queues its own downloads on. */
    ZThreadedDownloader* getDownloader() const noexcept { return downloader.get(); }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    //==============================================================================
    void threadedDownloaderStatusChanged (const juce::Uuid& reportedItem, int status, double fraction) override;
    void purchaseStarted (const juce::Uuid& requestId) override;
    void purchaseFinished (const juce::Uuid& requestId, bool success) override;
    void purchaseQueueUpdated() override {}
    void cloudItemChanged (int flags) override;

    bool isDownloadActive() const noexcept { return downloadActive; }
    juce::Uuid getPendingPurchaseId() const noexcept { return pendingPurchaseId; }

private:
    template <typename Function> void callListeners (Function&& function);
    void notifyState();

    const AppServices services;
    CloudItemLite item;
    PurchaseActions* const purchases;
    std::unique_ptr<ZThreadedDownloader> downloader;
    int state = noItem;
    bool downloadActive = false;
    double progress = 0.0;
    juce::Uuid pendingPurchaseId = juce::Uuid::null();

    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners;
    std::unique_ptr<SimpleHandler<SvMessage::PurchaseInformationMessage>> purchaseHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ItemActionManager)
};

//==============================================================================
/**
    What a loop editor session still needs before it can be exported at full quality, and its
    exports.

    It keeps one ItemActionManager for each item the session's tracks and regions use and sums
    them up for the audible tracks: the lowest state, how many items must be bought or
    downloaded. It buys or downloads those items in one step, and exports the mix, the current
    item's file, the current track or every track as WAV files.

    Created by the audio player with the session, which must outlive it. Message thread only;
    exports write synchronously.
*/
class EditorSessionActionManager : public PurchaseActions::Listener,
                                   public EditorSession::Listener,
                                   public ItemActionManager::Listener,
                                   private juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** One of the summary figures changed. */
        virtual void sessionActionStateChanged (int lowestUsedState) = 0;

        /** Item managers were added or removed (told once for a burst of changes). */
        virtual void itemActionManagersChanged() {}
    };

    /** Download this item (message 17). */
    using DownloadItemMessage = SimpleMessageManager::Message<17, juce::Uuid>;

    /** Download these bought items (message 18). */
    using DownloadItemsMessage = SimpleMessageManager::Message<18, std::vector<juce::Uuid>>;

    EditorSessionActionManager (const AppServices& services, EditorSession& session);
    ~EditorSessionActionManager() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    //==============================================================================
    // Exports.

    /** Exports as the request says; empty when nothing was exported. */
    juce::Array<juce::File> exportFileToLocation (const ExportRequest& request);

    /** "Current Mix", "Original File", ...; "Unknown Action" for any other value. */
    static juce::String getExportModeName (int mode);

    /** The request that the options describe: the preferred mode, normalising and the
        destination folder when one is set up and usable.
    */
    static ExportRequest makeDefaultExportRequest();

    /** "_exported" in the library folder (not created here). */
    static juce::File getDefaultExportLocation();

    /** The request's folder, created when missing; the default export folder when the request
        names none, names a file or the folder cannot be created.
    */
    static juce::File resolveExportFolder (const ExportRequest& request);

    /** Makes sure that a folder can be written at the path: a file there is moved aside to its
        first free numbered sibling, a missing folder is created. False (and logged) when
        either fails.
    */
    static bool prepareExportFolder (const juce::File& folder);

    //==============================================================================
    // Item managers.

    /** The manager of the item, made when the session has a record for it; null otherwise. */
    ItemActionManager* getOrCreateItemActionManager (const juce::Uuid& uuid);

    /** The manager of the track's source item; null without one. */
    ItemActionManager* getItemActionManagerForTrack (EditorTrack* track);

    /** The item is the source of an audible track (one of the first eight). */
    bool isItemUsedByAudibleTrack (const CloudItemLite& item) const;

    /** The items of audible tracks that must still be bought, in manager order. */
    std::vector<CloudItemLite> getItemsToPurchase() const;

    /** Buys the items of getItemsToPurchase() in one purchase; returns how many there were. */
    int purchaseUsedItems();

    /** Downloads every item of an audible track that needs a download. */
    void downloadUsedItems();

    struct DownloadProgress
    {
        double progress = 1.0;
        int waiting = 0;
    };

    /** Over the items that are owned: the fraction on disk, and how many wait for a download. */
    DownloadProgress getDownloadProgress() const;

    /** Indices of the tracks whose item is sold only with its pack, ascending. */
    juce::Array<int> getPackOnlyTrackIndices();

    /** Some item can be exported and is not sold only with its pack. */
    bool hasExportableItem() const;

    /** The mix is complete, made of the items' own files, and every audible item is on disk. */
    bool isReadyForMixExport();

    /** The library file of the track's source item when it can be exported; empty otherwise. */
    juce::String getTrackSourceFile (int trackIndex);

    /** Drops the managers of items the session no longer uses, makes those of new ones and
        refreshes the summary.
    */
    void refreshItemActionManagers();

    /** Works the summary out again, telling the listeners when it changed. */
    void updateSummary();

    int getNumItemActionManagers() const noexcept { return managers.size(); }
    ItemActionManager* getItemActionManager (int index) const noexcept { return managers[index]; }

    EditorSession& getSession() const noexcept { return session; }
    ZThreadedDownloader* getDownloader() const noexcept { return downloader.get(); }
    juce::Uuid getLastPurchaseId() const noexcept { return lastPurchaseId; }

    //==============================================================================
    // The summary, read by the controls.
    int lowestUsedState = ItemActionManager::noItem;
    int numToPurchase = 0;
    int numToPurchaseUsed = 0;
    int numToDownload = 0;
    int numToDownloadUsed = 0;

    //==============================================================================
    void sessionContentChanged (EditorSession&) override;
    void mixdownReady (EditorSession&) override;
    void purchaseStarted (const juce::Uuid& requestId) override;
    void purchaseFinished (const juce::Uuid& requestId, bool success) override;
    void purchaseQueueUpdated() override;
    void itemActionStateChanged (ItemActionManager* manager, int state) override;

    /** The output gain the Current Mix export applies when it does not normalise (1 = as
        mixed); the audio player keeps it equal to its volume.
    */
    void setOutputGain (float gain) noexcept { outputGain = gain; }

private:
    void handleAsyncUpdate() override;
    template <typename Function> void callListeners (Function&& function);
    void queueDownloads (const std::vector<juce::Uuid>& uuids);
    std::vector<EditorTrack*> getAudibleTracks() const;
    void removeManager (int index);

    juce::Array<juce::File> exportMix (const ExportRequest& request, const juce::File& folder);
    juce::Array<juce::File> exportOriginalFile (const ExportRequest& request, const juce::File& folder);
    juce::Array<juce::File> exportCurrentTrack (const ExportRequest& request, const juce::File& folder);
    juce::Array<juce::File> exportSeparateFiles (const ExportRequest& request, const juce::File& folder,
                                                 bool processed);

    const AppServices services;
    EditorSession& session;
    juce::OwnedArray<ItemActionManager> managers;
    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners;
    std::unique_ptr<ZThreadedDownloader> downloader;
    std::unique_ptr<SimpleHandler<DownloadItemMessage>> downloadItemHandler;
    std::unique_ptr<SimpleHandler<DownloadItemsMessage>> downloadItemsHandler;
    juce::Uuid lastPurchaseId = juce::Uuid::null();
    bool listeningToPurchases = false;
    float outputGain = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorSessionActionManager)
};
