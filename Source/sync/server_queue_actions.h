#pragma once

#include "server_queue_action.h"

#include <api/generic_api.h>
#include <api/sv_collection_row.h>
#include <foundation/sv_message_manager.h>
#include <svsdk/sv_tag.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CloudItem;
class LocalSampleDatabase;
class SvAccountInformation;

//==============================================================================
/** The bus message a finished download posts: the item whose file is now on disk. */
using ServerQueueItemDownloaded = SimpleMessageManager::Message<2, juce::Uuid>;

//==============================================================================
/** The stored form of a collection record (type "SvCollectionRow"), shared by the collection
    kinds. forceRefresh and userFavouritesList are not stored and read back as false.
*/
namespace ServerQueueCollectionTree
{
juce::ValueTree write (const SvCollectionRow& row);
SvCollectionRow read (const juce::ValueTree& tree);
} // namespace ServerQueueCollectionTree

//==============================================================================
/**
    The local download state of an item (bits 9 to 11 of its flag word): 0 none, 1 downloaded,
    2 queued, 3 download failed. The download kinds write it; views show it.
*/
namespace ServerQueueDownloadState
{
enum : int
{
    none = 0,
    downloaded = 1,
    queued = 2,
    failed = 3
};

/** The state read back from the file: downloaded when it exists, none otherwise. */
bool updateFromFile (LocalSampleDatabase& database, const juce::Uuid& item);

/** Where an item's file is downloaded to: CloudItem::getFile() of the item (no file for an
    unknown item or a place outside the library).
*/
juce::File destinationOf (LocalSampleDatabase& database, const juce::Uuid& item);
} // namespace ServerQueueDownloadState

//==============================================================================
/** The base of the kinds that change one tag on one item (types 1 and 5). */
class ServerQueueItemTagAction : public ServerQueueAction
{
public:
    ServerQueueItemTagAction (const juce::Uuid& item, const juce::Uuid& tag) : itemUuid (item), tagUuid (tag)
    {
    }

    /** Type "n": type, itemUuid, tagUuid. */
    juce::ValueTree serialise() const override;
    int getPriority() const override { return ServerQueuePriority::items; }

    const juce::Uuid itemUuid, tagUuid;
};

/** Puts a tag on an item (type 1). */
class ServerQueueActionSetTagOnItem : public ServerQueueItemTagAction
{
public:
    using ServerQueueItemTagAction::ServerQueueItemTagAction;
    static std::unique_ptr<ServerQueueAction> fromTree (const juce::ValueTree& tree);

    int perform (GenericApi& api, SimpleFileLogger* errorLog) override;
    int getType() const override { return ServerQueueActionType::setTagOnItem; }
};

/** Takes a tag off an item (type 5). */
class ServerQueueActionRemoveTag : public ServerQueueItemTagAction
{
public:
    using ServerQueueItemTagAction::ServerQueueItemTagAction;
    static std::unique_ptr<ServerQueueAction> fromTree (const juce::ValueTree& tree);

    int perform (GenericApi& api, SimpleFileLogger* errorLog) override;
    int getType() const override { return ServerQueueActionType::removeTag; }
};

//==============================================================================
/** The base of the tag catalogue kinds (types 2, 3 and 4): a copy of one catalogue record. */
class ServerQueueTagCatalogueAction : public ServerQueueAction
{
public:
    explicit ServerQueueTagCatalogueAction (const svsdk::SvTag& record) : tag (record) {}

    /** The tag's own tree (svsdk::tagToTree) with the type added. */
    juce::ValueTree serialise() const override;
    int getPriority() const override { return ServerQueuePriority::catalogue; }

    const svsdk::SvTag tag;
};

/** Creates a tag (type 2). The service refuses a uuid it already has, so sending it again after a
    crash ends with the same tag.
*/
class ServerQueueActionCreateTag : public ServerQueueTagCatalogueAction
{
public:
    using ServerQueueTagCatalogueAction::ServerQueueTagCatalogueAction;
    int perform (GenericApi& api, SimpleFileLogger* errorLog) override;
    int getType() const override { return ServerQueueActionType::createTag; }
};

/** Sends a tag's name, colour and parent (type 3). */
class ServerQueueActionUpdateTag : public ServerQueueTagCatalogueAction
{
public:
    using ServerQueueTagCatalogueAction::ServerQueueTagCatalogueAction;
    int perform (GenericApi& api, SimpleFileLogger* errorLog) override;
    int getType() const override { return ServerQueueActionType::updateTag; }
};

/** Deletes a tag (type 4). */
class ServerQueueActionDeleteTag : public ServerQueueTagCatalogueAction
{
public:
    using ServerQueueTagCatalogueAction::ServerQueueTagCatalogueAction;
    int perform (GenericApi& api, SimpleFileLogger* errorLog) override;
    int getType() const override { return ServerQueueActionType::deleteTag; }
};

//==============================================================================
/**
    Adds an item of the user's cloud storage to the service (type 6): uploads its file's data
    unless the service has it already, creates the item with its attributes, then adds its tags.
    Performed by the priority-8 processor, after the creation of its parent folder.

    What the service refuses for good (outcome 2: the upload or the creation, or a parent that
    is no longer in the library) removes the local item too, so that the library does not keep
    an item the service will never hold. Every other failure keeps the action for a later try,
    which repeats the whole creation: the service takes a creation of an item it has already
    as an update of its fields.
*/
class ServerQueueActionCreateItem : public ServerQueueAction
{
public:
    /** The values one item is created with. */
    struct Fields
    {
        bool directory = false;
        juce::String fileName;
        juce::String localFile; ///< full path of a file's data; empty for a folder
        juce::Uuid uuid{juce::Uuid::null()}, parentUuid{juce::Uuid::null()};
        juce::String sha256;
        std::map<juce::String, juce::String> attributes; ///< names beginning with "_" are not stored
        std::vector<juce::Uuid> tags;
    };

    ServerQueueActionCreateItem (LocalSampleDatabase* database, const Fields& fields,
                                 SvAccountInformation* accountInformation = nullptr);

    /**
        The creation of an item as the library holds it now, for its own database: a folder or a
        file with its name, parent and tags; a file's data is its "_donorFile" (when that is an
        absolute path) under its "fingerprint". The attributes are the item's own and its fast
        values without this machine's "_" names and without "fingerprint" (sent as the hash),
        with the tempo added unless it is 0. Any thread; reads the database.
    */
    explicit ServerQueueActionCreateItem (const CloudItem& item);

    /** The values the constructor above takes from an item, with these tags (the item's own,
        or those it is given as it is created).
    */
    static Fields fieldsFromItem (const CloudItem& item, const std::vector<juce::Uuid>& tags);

    static std::unique_ptr<ServerQueueAction> fromTree (const juce::ValueTree& tree,
                                                        LocalSampleDatabase* database,
                                                        SvAccountInformation* accountInformation = nullptr);

    /** Type "n": type, directory, fileName, localFile, uuid, parentUuid, sha256; children "attr"
        (one "attrib" key/value each, in key order) and "tags" (one "uuid" value each, in order).
    */
    juce::ValueTree serialise() const override;

    /**
        Sends the item; answers the outcome of the last request made. A missing parent, a refused
        upload or a refused creation deletes the local item (in a transaction of its database)
        and answers 2. After a file's creation its UPLOAD_WHEN_HASHED bit is cleared and the
        account record is asked to refresh its storage figures, whatever the tag request answered.
        Without a database nothing is sent and the action stays queued (3).
    */
    int perform (GenericApi& api, SimpleFileLogger* errorLog) override;
    int getType() const override { return ServerQueueActionType::createItem; }
    int getPriority() const override { return ServerQueuePriority::items; }
    juce::String getStatusText() const override { return "Uploading to storage"; }

    const Fields fields;

private:
    /** Deletes the item's local rows in a transaction; false when there was no item. */
    bool deleteLocalItem (const std::function<void()>& whileInTransaction = {}) const;

    LocalSampleDatabase* const database;
    SvAccountInformation* const account;
};

/** Sends the name and parent of a renamed or moved cloud-storage item (type 7). */
class ServerQueueActionUpdateItem : public ServerQueueAction
{
public:
    ServerQueueActionUpdateItem (const juce::Uuid& item, const juce::Uuid& parent, const juce::String& name)
        : uuid (item), parentUuid (parent), fileName (name)
    {
    }

    /** The item's uuid, parent and name as they are now (after the local move or rename). */
    explicit ServerQueueActionUpdateItem (const CloudItem& item);

    static std::unique_ptr<ServerQueueAction> fromTree (const juce::ValueTree& tree);

    /** Type "n": type, fileName, uuid, parentUuid. */
    juce::ValueTree serialise() const override;

    /** Answers the update's outcome; a refusal is written to the error log (a resync may be
        needed) and changes nothing locally.
    */
    int perform (GenericApi& api, SimpleFileLogger* errorLog) override;
    int getType() const override { return ServerQueueActionType::updateItem; }
    int getPriority() const override { return ServerQueuePriority::items; }

    const juce::Uuid uuid, parentUuid;
    const juce::String fileName;
};

/** Sets one field of an item (type 8). */
class ServerQueueActionSetAttribute : public ServerQueueAction
{
public:
    ServerQueueActionSetAttribute (const juce::Uuid& item, const juce::String& keyName,
                                   const juce::String& newValue)
        : itemUuid (item), key (keyName), value (newValue)
    {
    }

    static std::unique_ptr<ServerQueueAction> fromTree (const juce::ValueTree& tree);

    /** Type "n": key, value, itemUuid; no type. */
    juce::ValueTree serialise() const override;
    int perform (GenericApi& api, SimpleFileLogger* errorLog) override;
    int getType() const override { return ServerQueueActionType::setAttribute; }
    int getPriority() const override { return ServerQueuePriority::items; }

    const juce::Uuid itemUuid;
    const juce::String key, value;
};

/** Removes a cloud-storage item from the service (type 9), then asks the account record for a
    refresh so that the storage figures follow.
*/
class ServerQueueActionRemoveItem : public ServerQueueAction
{
public:
    ServerQueueActionRemoveItem (const juce::Uuid& item, LocalSampleDatabase* database = nullptr,
                                 SvAccountInformation* accountInformation = nullptr)
        : uuid (item), localDatabase (database), account (accountInformation)
    {
    }

    /** The removal of an item: its uuid, and its database, where a refusal looks up the name
        it writes to the error log.
    */
    explicit ServerQueueActionRemoveItem (const CloudItem& item);

    /** Type "n": uuid; no type. */
    juce::ValueTree serialise() const override;
    int perform (GenericApi& api, SimpleFileLogger* errorLog) override;
    int getType() const override { return ServerQueueActionType::removeItem; }
    int getPriority() const override { return ServerQueuePriority::items; }

    const juce::Uuid uuid;

private:
    LocalSampleDatabase* const localDatabase;
    SvAccountInformation* const account;
};

//==============================================================================
/** Downloads one item's file (type 10). Nothing queues new ones; stored rows are still
    performed.
*/
class ServerQueueActionDownloadItem : public ServerQueueAction
{
public:
    ServerQueueActionDownloadItem (const juce::Uuid& item, LocalSampleDatabase* database,
                                   SimpleMessageManager* bus)
        : uuid (item), localDatabase (database), messageBus (bus)
    {
    }

    /** Type "n": uuid; no type. */
    juce::ValueTree serialise() const override;
    bool cancel() override;
    int perform (GenericApi& api, SimpleFileLogger* errorLog) override;
    int getType() const override { return ServerQueueActionType::downloadItem; }
    int getPriority() const override { return ServerQueuePriority::downloads; }
    juce::String getStatusText() const override { return "Downloading"; }

    const juce::Uuid uuid;

private:
    LocalSampleDatabase* const localDatabase;
    SimpleMessageManager* const messageBus;
};

/**
    Downloads the files of many items (type 11), up to 8 at a time on a pool of its own, and
    reports their mean progress every 50 ms. A progress callback answering false cancels the
    downloads and ends the action with outcome 4.

    The pool's threads are started only when the action performs: a large selection becomes
    hundreds of waiting actions, and each must not hold 8 idle threads while it waits.
*/
class ServerQueueActionDownloadMultipleItems : public ServerQueueAction
{
public:
    ServerQueueActionDownloadMultipleItems (LocalSampleDatabase* database,
                                            const std::vector<juce::Uuid>& items, SimpleMessageManager* bus);

    /** Stops and waits for the running downloads (up to 20 s). */
    ~ServerQueueActionDownloadMultipleItems() override;

    /** Type "n" with a child "uuids" holding one "uuid_item" per item; no properties. */
    juce::ValueTree serialise() const override;
    bool cancel() override;
    int perform (GenericApi& api, SimpleFileLogger* errorLog) override;
    int getType() const override { return ServerQueueActionType::downloadMultipleItems; }
    int getPriority() const override { return ServerQueuePriority::downloads; }
    juce::String getStatusText() const override { return "Downloading"; }

    const std::vector<juce::Uuid> uuids;

    /** After perform(): one (uuid, outcome) pair per item, in the order of uuids. When the
        action was cancelled, every item whose download did not succeed reports
        ServerOutcome::cancelled.
        Empty before perform(). Call it on the thread that performed the action.
    */
    std::vector<std::pair<juce::Uuid, int>> getItemOutcomes() const;

    /** One item's download on the action's pool. */
    class DownloadJob : public juce::ThreadPoolJob
    {
    public:
        DownloadJob (LocalSampleDatabase* database, SimpleMessageManager* bus, GenericApi& api,
                     const juce::Uuid& item);
        JobStatus runJob() override;

        std::atomic<int> outcome{0};
        LocalSampleDatabase* const localDatabase;
        SimpleMessageManager* const messageBus;
        GenericApi& api;
        const juce::Uuid uuid;
        std::atomic<double> progress{0.0};
        std::atomic<bool> ended{false}; ///< set once outcome holds the download's result
        std::atomic<juce::Thread::ThreadID> runningOn{nullptr}; ///< the pool thread, once started

    private:
        static bool onProgress (void* context, int bytesWritten, int totalLength);
        int download();
    };

private:
    /** Removes and waits for the running downloads, if the pool was ever made. Their network
        transfers are ended first, so that a stalled one does not hold the stop.
    */
    void stopDownloads();

    static constexpr int numDownloadThreads = 8;

    LocalSampleDatabase* const localDatabase;
    SimpleMessageManager* const messageBus;
    juce::CriticalSection poolLock;
    std::unique_ptr<juce::ThreadPool> pool; // made by perform(), guarded by poolLock
    juce::OwnedArray<DownloadJob> jobs;
    bool wasCancelled = false; // set by perform() when its progress callback stopped it
};

//==============================================================================
/** Sets a tag on many items or takes it off them (type 12). */
class ServerQueueActionBulkSetOrRemoveTag : public ServerQueueAction
{
public:
    ServerQueueActionBulkSetOrRemoveTag (const std::vector<juce::Uuid>& items, const juce::Uuid& tag,
                                         bool setTag)
        : itemUuids (items), tagUuid (tag), setTagFlag (setTag)
    {
    }

    /** Reads every child's uuid, whatever the child's type. */
    static std::unique_ptr<ServerQueueAction> fromTree (const juce::ValueTree& tree);

    /** Type "n": type, tagUuid, setTagFlag; one "item" child (uuid) per item. */
    juce::ValueTree serialise() const override;
    int perform (GenericApi& api, SimpleFileLogger* errorLog) override;
    int getType() const override { return ServerQueueActionType::bulkSetOrRemoveTag; }
    int getPriority() const override { return ServerQueuePriority::items; }

    const std::vector<juce::Uuid> itemUuids;
    const juce::Uuid tagUuid;
    const bool setTagFlag;
};

/** Adds a store item's demo to the library (type 13). Nothing queues new ones; stored rows are
    still performed.
*/
class ServerQueueActionClaimContent : public ServerQueueAction
{
public:
    explicit ServerQueueActionClaimContent (const juce::Uuid& item) : uuid (item) {}

    /** Type "claim_content": item_uuid; no type. */
    juce::ValueTree serialise() const override;
    int perform (GenericApi& api, SimpleFileLogger* errorLog) override;
    int getType() const override { return ServerQueueActionType::claimContent; }
    int getPriority() const override { return ServerQueuePriority::downloads; }
    juce::String getStatusText() const override { return "Claiming content"; }

    const juce::Uuid uuid;
};

//==============================================================================
/** Creates a collection (type 14). */
class ServerQueueActionCreateCollection : public ServerQueueAction
{
public:
    explicit ServerQueueActionCreateCollection (const SvCollectionRow& record) : row (record) {}

    /** The collection's tree with type=14 added. */
    juce::ValueTree serialise() const override;
    int perform (GenericApi& api, SimpleFileLogger* errorLog) override;
    int getType() const override { return ServerQueueActionType::createCollection; }
    int getPriority() const override { return ServerQueuePriority::catalogue; }

    const SvCollectionRow row;
};

/** Sends a collection's fields and, when imageFile is not empty, its new cover (type 15). */
class ServerQueueActionUpdateCollection : public ServerQueueAction
{
public:
    ServerQueueActionUpdateCollection (const SvCollectionRow& record, const juce::String& newImageFile)
        : row (record), imageFile (newImageFile)
    {
    }

    /** The collection's tree with type=15 and imageFile added. */
    juce::ValueTree serialise() const override;
    int perform (GenericApi& api, SimpleFileLogger* errorLog) override;
    int getType() const override { return ServerQueueActionType::updateCollection; }
    int getPriority() const override { return ServerQueuePriority::catalogue; }

    const SvCollectionRow row;
    const juce::String imageFile;
};

/** The base of the kinds that name one collection (types 16, 18 and 19). */
class ServerQueueCollectionUuidAction : public ServerQueueAction
{
public:
    explicit ServerQueueCollectionUuidAction (const juce::Uuid& collection) : uuid (collection) {}

    /** Type "data": uuid, type. */
    juce::ValueTree serialise() const override;
    int getPriority() const override { return ServerQueuePriority::catalogue; }

    const juce::Uuid uuid;
};

/** Deletes a collection (type 16). */
class ServerQueueActionDeleteCollection : public ServerQueueCollectionUuidAction
{
public:
    using ServerQueueCollectionUuidAction::ServerQueueCollectionUuidAction;
    int perform (GenericApi& api, SimpleFileLogger* errorLog) override;
    int getType() const override { return ServerQueueActionType::deleteCollection; }
};

/** Follows another user's collection (type 18). */
class ServerQueueActionFollowCollection : public ServerQueueCollectionUuidAction
{
public:
    using ServerQueueCollectionUuidAction::ServerQueueCollectionUuidAction;
    int perform (GenericApi& api, SimpleFileLogger* errorLog) override;
    int getType() const override { return ServerQueueActionType::followCollection; }
};

/** Stops following a collection (type 19). */
class ServerQueueActionUnfollowCollection : public ServerQueueCollectionUuidAction
{
public:
    using ServerQueueCollectionUuidAction::ServerQueueCollectionUuidAction;
    int perform (GenericApi& api, SimpleFileLogger* errorLog) override;
    int getType() const override { return ServerQueueActionType::unfollowCollection; }
};

/** Adds items to a collection or takes them out of it (type 17). */
class ServerQueueActionAddRemoveCollectionItems : public ServerQueueAction
{
public:
    ServerQueueActionAddRemoveCollectionItems (const juce::Uuid& collection,
                                               const std::vector<juce::Uuid>& items, bool add)
        : itemUuids (items), adding (add), collectionUuid (collection)
    {
    }

    static std::unique_ptr<ServerQueueAction> fromTree (const juce::ValueTree& tree);

    /** Type "ServerQueueActionAddRemoveCollectionItems": type, adding, collectionUuid; child
        "uuids" holding one "uuid_item" per item.
    */
    juce::ValueTree serialise() const override;
    int perform (GenericApi& api, SimpleFileLogger* errorLog) override;
    int getType() const override { return ServerQueueActionType::addRemoveCollectionItems; }
    int getPriority() const override { return ServerQueuePriority::catalogue; }

    const std::vector<juce::Uuid> itemUuids;
    const bool adding;
    const juce::Uuid collectionUuid;
};
