#pragma once

#include "library_attribute_store.h"
#include "library_flag_queries.h"
#include "library_item_lookups.h"
#include "server_record_writer.h"
#include "sv_fast_attributes.h"
#include "sv_id_map_cache.h"
#include "sv_item_name_index.h"
#include "z_sqlite.h"

#include <foundation/sv_message_manager.h>
#include <foundation/sv_startup_class_interface.h>
#include <foundation/z_file_logger.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class BackupManager;
class CloudItem;
class CloudItemNotifier;
struct CloudItemData;
class DirectoryInformationCache;
class SqlChildInfoCache;
class SvDuplicateItemCache;
class DeleteOldFactoryContent;
class ServerQueueInterface;

//==============================================================================
/**
    One library database: the main library (local.db), a collection's database, or a nameless
    in-memory database of a page or a local API request. All have the same schema.

    It owns the SQLite database with its id caches, the fast audio attribute table and the caches
    around it, and is the way the whole program reads and writes library items (CloudItem holds a
    pointer to the database its row belongs to). Its work is split over three classes it owns:
    LibraryItemLookups (the read-only item queries), LibraryAttributeStore (the attribute rows)
    and ServerRecordWriter (the web service's records); it forwards their members under the
    same names.

    Construction opens the file, refuses a file from a newer program (throwing
    std::runtime_error "db version too new" after telling the user, with nothing left registered),
    prepares the schema and starts the migrations; isReady() tells when it may be used.

    Any thread may read and write through it: every statement runs on the calling thread's own
    connection.
*/
class LocalSampleDatabase : public svsdk::StartupClassInterface
{
public:
    /** Whether the folder figures (getChildInfo()) are kept: a program that only reads the
        library and never shows them leaves them out, and with them the full count that a library
        opened without stored figures starts at once, on a thread of its own.
    */
    enum class FolderFigures
    {
        counted,
        leftOut
    };

    /**
        @param databaseFile     the file; an empty file means a new in-memory database
        @param childInfoFile    where the child-count cache keeps its figures
        @param backupManager    the backup manager to register the "local" backup with, or null
        @param isMainLibrary    true only for local.db of the signed-in account
        @param messageManager   the application's message bus (for the delivery of item changes)
        @param notifier         the item change notifier, which must outlive the database
        @param folderFigures    leftOut: the child-count cache keeps no figures and leaves
                                childInfoFile as it is
    */
    LocalSampleDatabase (const juce::File& databaseFile, const juce::File& childInfoFile,
                         BackupManager* backupManager, bool isMainLibrary,
                         SimpleMessageManager* messageManager, CloudItemNotifier* notifier,
                         FolderFigures folderFigures = FolderFigures::counted);

    ~LocalSampleDatabase() override;

    //==============================================================================
    /** True once no migration runs and the audio attribute table matched. */
    bool isReady() const override;

    /** What the database is busy with while not ready ("Updating database, ..."); empty
        otherwise.
    */
    juce::String getWaitingMessage() const;

    /** The same as getWaitingMessage(), for the start-up screen. */
    juce::String getStartupMessage() const override { return getWaitingMessage(); }

    /** The number of files of the user's own folders. */
    int countUserContentFiles();

    /** Called by the server sync when it has brought the user's content in: ends the
        application when the user asked for an unattended run of one synchronisation, by calling
        the function given to setQuitAfterSync(); does nothing otherwise. Any thread.
    */
    void quitAfterSyncIfRequested();

    /** The application hands over how to end itself when the user asked to quit after one
        synchronisation ("--quit-after-sync"); an empty function, the default, means the user
        did not ask. The function is called on the sync's thread. Set it before the sync can
        run (the start-up does so when it makes the library); it is not guarded for later changes.
    */
    void setQuitAfterSync (std::function<void()> quitApplication);

    //==============================================================================
    SqliteDB& getDb() noexcept { return db; }
    TagIdMapCache& getTagIds() noexcept { return tagIds; }
    AttributeIdMapCache& getAttributeIds() noexcept { return attributeIds; }
    CloudItemNotifier* getNotifier() const noexcept { return notifier; }
    FastAttributes& getFastAttributes() noexcept { return *fastAttributes; }
    DirectoryInformationCache& getFolderPaths() noexcept { return *folderPaths; }
    SqlChildInfoCache& getChildInfo() noexcept { return *childInfo; }
    SvDuplicateItemCache& getDuplicates() noexcept { return *duplicates; }

    /** The trigram index of the items' names that searches for words use once it is in step. */
    ItemNameIndex& getNameIndex() noexcept { return *nameIndex; }
    bool isMainLibrary() const noexcept { return mainLibrary; }
    SvLogger& getLogger() noexcept { return logger; }

    /** The server sync queue that edits of this library are queued on; set by the queue's
        start-up agent and cleared before the queue goes. Null for databases without one.
    */
    void setServerQueue (ServerQueueInterface* queue) noexcept { serverQueue = queue; }
    ServerQueueInterface* getServerQueue() const noexcept { return serverQueue.load(); }

    //==============================================================================
    // Item lookups and path resolution: each forwards to the LibraryItemLookups member of the
    // same name, whose comments give the contract.

    bool containsItem (const juce::Uuid& uuid);
    std::vector<StoredItemRow> getRowsByRowId (const std::vector<juce::int64>& rowIds);
    std::unordered_map<juce::int64, std::vector<juce::Uuid>>
    getTagUuidsOfRows (const std::vector<juce::int64>& rowIds);
    juce::int64 getItemCount();
    CloudItem getRoot();
    juce::Uuid getParentUuid (const juce::Uuid& uuid);
    juce::Uuid findChildByName (const juce::Uuid& parent, const juce::String& name);
    juce::Uuid findItemByPath (const juce::String& path, FolderPrefixCache* cache);
    std::vector<juce::Uuid> getUserContentRoots();
    std::vector<juce::Uuid> findItemsByNameAndFolder (const juce::String& fileName,
                                                          const juce::String& folderName);
    std::vector<juce::Uuid> getFileItemsBelow();
    std::vector<std::pair<juce::int64, juce::Uuid>> getTagUuidsOfItems (std::vector<juce::int64> rowIds);
    bool containsItemOrFiles (const CloudItem& item);
    CloudItem getUserContentTopFolder (const CloudItem& item);
    juce::Uuid getUserContentTopFolderUuid (const CloudItem& item);
    juce::Uuid getUserContentTopFolderUuid (const juce::Uuid& item);
    bool isUserContentRootShown (const CloudItem& item);

    juce::int64 getContentVersion() const noexcept { return contentVersion.load(); }
    void incrementContentVersion() noexcept { ++contentVersion; }

    void setUserContentRootState (const juce::Uuid& root, int state);
    void setShowHidden (bool shouldShowHidden);
    bool isShowingHidden() const;
    int getUserContentRootState (const juce::Uuid& root) const;
    bool setUserContentRootAvailable (const juce::Uuid& root, bool available);
    void markUserContentRootPending (const juce::Uuid& root);
    bool isUserContentRootOnline (const juce::Uuid& root) const;

    //==============================================================================
    // Attribute rows: each forwards to the LibraryAttributeStore member of the same name, whose
    // comments give the contract.

    juce::var getAttributeValue (juce::int64 itemRowId, const juce::Identifier& name);
    std::unordered_map<juce::int64, std::map<juce::Identifier, juce::var>>
    getAttributeValuesOfRows (const std::vector<juce::int64>& rowIds,
                              const std::vector<juce::Identifier>& names);
    bool hasAttribute (juce::int64 itemRowId, const juce::Identifier& name);
    juce::var getLocalUserContentRoot (const juce::Uuid& item);
    bool setAttributeValue (juce::int64 itemRowId, const juce::Identifier& name, const juce::var& value);
    bool setAttributeValues (const std::vector<LibraryAttributeStore::AttributeWrite>& writes);
    bool deleteAttribute (juce::int64 itemRowId, const juce::Identifier& name, const juce::Uuid& item);
    void deleteAttributes (juce::int64 itemRowId, const std::vector<juce::int64>& attributeIds);
    std::vector<juce::int64> findRowsByAttribute (const juce::Identifier& name, const juce::var& value);
    juce::Array<juce::Identifier> getAttributeNames();
    std::vector<int> getDistinctAttributeValues();
    juce::Uuid findItemByProductId (int productId);
    juce::int64 countAttributeValues (const juce::Identifier& name);
    juce::int64 sumFileSizes (juce::int64 flagMask);
    int countLocalFavourites();
    std::vector<juce::int64> getLocalFavouriteRows();

    //==============================================================================
    // Flag queries, work lists and tag counts: each forwards to the LibraryFlagQueries member of
    // the same name, whose comments give the contract.

    juce::int64 countItemsWithFlag (juce::int64 mask, int kind);
    juce::int64 countFilesWithoutFlag (juce::int64 mask);
    std::vector<juce::Uuid> getItemsWithFlag (juce::int64 mask, int maximumCount);
    juce::int64 countHiddenItems();
    juce::Uuid findCloudStorageFolder();
    bool hasFilesWithAllFlags (juce::int64 mask);
    void replaceFlagsOnFiles (juce::int64 oldMask, juce::int64 newMask);
    void addAnalysisFlags (const juce::Uuid& item, juce::int64 flags);
    std::vector<juce::Uuid> getUserFilesWithoutFingerprint (juce::Thread* threadToWatch);
    std::vector<juce::Uuid> getUserFilesNeedingAnalysis (const juce::StringArray& extensions,
                                                         juce::Thread* threadToWatch);
    TagCountMap getTagIdsForItems (const TagLineage& tags, bool wavOnly);
    bool isTagUsed (const juce::Uuid& tag);

    //==============================================================================
    /** Deletes an item's rows (tags, fast attributes, attributes, the item) in one transaction
        and tells the parent's listeners that its children changed. Neither children nor files
        are touched. False when a delete failed: the transaction is then rolled back (inside a
        caller's transaction the caller decides) and nobody is told.
    */
    bool deleteItemData (const juce::Uuid& uuid, juce::int64 rowId);

    //==============================================================================
    // Records delivered by the server: each forwards to the ServerRecordWriter member of the same
    // name, whose comments give the contract.

    bool updateOrAddCloudItemFromServer (const CloudItemData& record, bool flagsAsGiven);
    bool applyItemRecord (const CloudItemData& record, bool flagsAsGiven);
    bool updateOrAddCloudItemsFromServer (const std::vector<CloudItemData>& records, int* appliedCount,
                                          bool* pinnedSeen);
    void deleteAll();

    //==============================================================================
    /** The prefix of the text shown while a migration runs. */
    static constexpr const char* migrationMessagePrefix = "Updating database, this may take a few minutes - ";

private:
    //==============================================================================
    class MessageHandler;
    class Registrations;
    class BackupItem;

    const bool mainLibrary;
    SqliteDB db;
    TagIdMapCache tagIds{db};
    AttributeIdMapCache attributeIds{db};
    CloudItemNotifier* notifier;
    LibraryAttributeStore attributeStore{db, attributeIds, notifier};
    LibraryItemLookups itemLookups{*this};
    ServerRecordWriter serverRecords{*this};
    LibraryFlagQueries flagQueries{*this};
    std::unique_ptr<DirectoryInformationCache> folderPaths;
    std::unique_ptr<DeleteOldFactoryContent> oldFactoryContentDeleter;
    std::unique_ptr<FastAttributes> fastAttributes;
    std::unique_ptr<ItemNameIndex> nameIndex;
    mutable juce::CriticalSection waitingMessageLock;
    juce::String waitingMessage;
    std::atomic<bool> migrationDone{true};
    SvDebugLogger logger{"database"};
    const int versionForNewFile = 1;
    std::atomic<bool> audioAttributesOk{false};
    std::unique_ptr<SvDuplicateItemCache> duplicates;
    std::unique_ptr<BackupItem> backupItem;
    SimpleMessageManager* messageManager;
    std::unique_ptr<MessageHandler> pendingChangesHandler;
    std::unique_ptr<SqlChildInfoCache> childInfo;
    std::unique_ptr<Registrations> registrations;
    std::atomic<juce::int64> contentVersion{0};
    std::atomic<ServerQueueInterface*> serverQueue{nullptr};
    std::function<void()> quitAfterSync; // set at start-up, before any sync thread reads it

    void open (const juce::File& databaseFile);
    void finishOpening();
    bool writeBackupDump (const juce::File& dump, const std::function<bool()>& shouldStop);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LocalSampleDatabase)
};
