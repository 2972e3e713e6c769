#include "local_sample_database.h"

#include "cloud_item.h"
#include "cloud_item_notifier.h"
#include "directory_information_cache.h"
#include "local_sample_database_migrations.h"
#include "local_sample_database_schema.h"
#include "sv_child_info_cache.h"
#include "sv_duplicate_item_cache.h"
#include "sv_old_factory_content.h"
#include "sv_user_library_search_tag_cache.h"

#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <foundation/z_backup_agent.h>
#include <foundation/z_crash_submitter.h>

#include <juce_events/juce_events.h>

#include <sqlite3.h>

#include <mutex>
#include <stdexcept>

namespace
{
constexpr const char* databaseSourceName = "local_sample_database";

/** The bus message that asks for the pending item changes to be delivered. */
using DeliverPendingChanges = SimpleMessageManager::MessageNoContent<16>;

/**
    The library's tables, indexes and root row as a new in-memory database gets them, copied
    page by page into each later one. Many in-memory databases are made at a time (a results view
    keeps one for its store items, and a restored workspace makes one per search tab), and making
    the schema statement by statement was most of their cost: parsing and running every CREATE.
    The schema steps still run on the copy, where they find everything in place.
*/
class InMemorySchemaTemplate
{
public:
    ~InMemorySchemaTemplate()
    {
        if (copy != nullptr)
            sqlite3_close (copy);
    }

    /** Fills a new, empty database with the copy; false while there is none yet. */
    bool fill (sqlite3* target)
    {
        const std::lock_guard<std::mutex> hold (lock);
        return copy != nullptr && transfer (copy, target);
    }

    /** Keeps the schema of a database that has just been prepared, once. */
    void keep (sqlite3* prepared)
    {
        const std::lock_guard<std::mutex> hold (lock);

        if (copy != nullptr)
            return;

        sqlite3* made = nullptr;

        if (sqlite3_open (":memory:", &made) == SQLITE_OK && transfer (prepared, made))
            copy = made;
        else
            sqlite3_close (made);
    }

private:
    static bool transfer (sqlite3* from, sqlite3* to)
    {
        auto* backup = sqlite3_backup_init (to, "main", from, "main");

        if (backup == nullptr)
            return false;

        const auto stepped = sqlite3_backup_step (backup, -1);
        return sqlite3_backup_finish (backup) == SQLITE_OK && stepped == SQLITE_DONE;
    }

    std::mutex lock;
    sqlite3* copy = nullptr;
};

InMemorySchemaTemplate& getInMemorySchemaTemplate()
{
    static InMemorySchemaTemplate schemaTemplate;
    return schemaTemplate;
}
} // namespace

//==============================================================================
/** The handler of message 16. */
class LocalSampleDatabase::MessageHandler
{
public:
    MessageHandler (SimpleMessageManager& bus, CloudItemNotifier* notifierToUse)
        : handler (bus,
                   [notifierToUse]
                   {
                       if (notifierToUse != nullptr)
                           notifierToUse->handlePendingChanges();
                   })
    {
    }

private:
    SimpleHandlerNoContent<DeliverPendingChanges> handler;
};

/** The registrations with the notifier, undone however the database goes, also when its
    constructor gives up half way.
*/
class LocalSampleDatabase::Registrations
{
public:
    Registrations (CloudItemNotifier* notifierToUse, SqliteDB& database, bool isMainLibrary)
        : notifier (notifierToUse), db (database)
    {
        if (notifier == nullptr)
            return;

        notifier->addSource (&db);

        // Only the main library's rows are cached for the search, so only its changes empty the
        // cache. Null while the cache is being made, which the notifier ignores.
        if (isMainLibrary)
        {
            searchTagCache = UserLibrarySearchTagCache::getInstance();
            notifier->addListener (searchTagCache);
        }
    }

    ~Registrations()
    {
        if (notifier == nullptr)
            return;

        // The very listener that was added: asking for the instance here could make a new one
        // after the shutdown has deleted it.
        if (searchTagCache != nullptr)
            notifier->removeListener (searchTagCache);

        notifier->removeSource (&db);
    }

private:
    CloudItemNotifier* notifier;
    SqliteDB& db;
    CloudItemNotifier::Listener* searchTagCache = nullptr;
};

/** The "local" backup, whose dump is written just before each backup. */
class LocalSampleDatabase::BackupItem
{
public:
    BackupItem (LocalSampleDatabase& database, const juce::File& databaseFile, BackupManager& manager)
        : item ({[&database,
                  dump = databaseFile.withFileExtension ("dump")] (const ::BackupItem::ShouldStop& shouldStop)
                 { return database.writeBackupDump (dump, shouldStop); },
                 databaseFile.withFileExtension ("dump"), true, "local"},
                manager)
    {
    }

private:
    ::BackupItem item;
};

//==============================================================================
LocalSampleDatabase::LocalSampleDatabase (const juce::File& databaseFile, const juce::File& childInfoFile,
                                          BackupManager* backupManager, bool isMainLibrary,
                                          SimpleMessageManager* bus, CloudItemNotifier* itemNotifier,
                                          FolderFigures folderFigures)
    : mainLibrary (isMainLibrary), notifier (itemNotifier), messageManager (bus)
{
    folderPaths = std::make_unique<DirectoryInformationCache> (*this);
    duplicates = std::make_unique<SvDuplicateItemCache> (*this);

    if (messageManager != nullptr)
        pendingChangesHandler = std::make_unique<MessageHandler> (*messageManager, notifier);

    childInfo = std::make_unique<SqlChildInfoCache> (childInfoFile, notifier, *this,
                                                     folderFigures == FolderFigures::counted);

    SV_LOG_EVENT ({}, Criticality::info,
                  "LocalSampleDatabase(" + databaseFile.getFullPathName() + ", " +
                      childInfoFile.getFullPathName() + ", " + (backupManager != nullptr ? "true" : "false") +
                      ", " + (isMainLibrary ? "true" : "false") + "...")
        .logTo (logger);

    for (auto& step : createLocalLibraryMigrations (*this))
        db.addMigration (std::move (step));

    registrations = std::make_unique<Registrations> (notifier, db, mainLibrary);

    // Throws when the file is newer than this program; every member made so far, the
    // registrations included, is undone on the way out.
    open (databaseFile);

    // The first full count, when the figures were not restored, waits for the end of the
    // opening (see finishOpening()).
    childInfo->start();

    if (backupManager != nullptr && databaseFile != juce::File())
        backupItem = std::make_unique<BackupItem> (*this, databaseFile, *backupManager);

    fastAttributes = std::make_unique<FastAttributes> (&db);
    nameIndex = std::make_unique<ItemNameIndex> (db);

    if (mainLibrary && !DeleteOldFactoryContent::getMarkerFile().exists())
    {
        oldFactoryContentDeleter = std::make_unique<DeleteOldFactoryContent> (*this);
        oldFactoryContentDeleter->startThread();
    }

    if (db.getState() == SqliteDB::State::openOnFile && db.needsMigration())
    {
        migrationDone = false;

        db.startMigration (
            [this] (const juce::String& message, bool finished)
            {
                if (finished)
                {
                    migrationDone = true;
                    finishOpening();
                    return;
                }

                const juce::ScopedLock sl (waitingMessageLock);
                waitingMessage = migrationMessagePrefix + message;
            });
    }
    else
    {
        finishOpening();
    }
}

LocalSampleDatabase::~LocalSampleDatabase()
{
    // The migration thread finishes the opening on its own thread with the members below.
    db.waitForMigrationToEnd();

    // Before the caches: a removal that has just ended asks the folder figures for a recount.
    oldFactoryContentDeleter.reset();
    nameIndex.reset();

    // First: removing the item waits for a dump that is being written from this database.
    backupItem.reset();
    registrations.reset();
    childInfo.reset();
    pendingChangesHandler.reset();
    duplicates.reset();
    fastAttributes.reset();
    folderPaths.reset();
}

void LocalSampleDatabase::open (const juce::File& databaseFile)
{
    const auto opened = databaseFile == juce::File()
                            ? db.openInMemory (juce::Uuid().toString())
                            : db.open (databaseFile.getFullPathName(), versionForNewFile);

    if (opened.failed())
    {
        const auto path = databaseFile.getFullPathName();
        logAnalyticsEvent (databaseSourceName, __LINE__, Criticality::error,
                           "Error opening database: " + path +
                               (db.isReadOnly() ? "\n is another sonivault instance running?" : ""));
        return;
    }

    const auto version = db.getUserVersion();

    if (version != 1 && db.getLatestMigrationVersion() < version)
    {
        // Not a modal box: this runs inside a start-up agent on the message thread.
        SvNotify::getInstance()->notify (
            0, SvNotify::kindError, "Error",
            "Your Sonivault version is too old for this database, please upgrade.  db-version=" +
                juce::String (version),
            0);
        throw std::runtime_error ("db version too new");
    }

    auto* connection = db.getManagementConnection();
    auto* handle = connection != nullptr ? connection->getHandle() : nullptr;
    const auto fromTemplate = databaseFile == juce::File() && handle != nullptr && version == 0
                              && getInMemorySchemaTemplate().fill (handle);

    const auto prepared = prepareLocalLibrarySchema (db, db.getLatestMigrationVersion());

    if (databaseFile == juce::File() && handle != nullptr && !fromTemplate && prepared.wasOk())
        getInMemorySchemaTemplate().keep (handle);
}

void LocalSampleDatabase::finishOpening()
{
    const auto check = fastAttributes->checkColumns();

    if (check.known.size() == numAudioAttributeColumns && !check.hasExtra)
        audioAttributesOk = true;
    else
        LogEvent ({}, Criticality::error, "the audio attributes table is wrong - please contact support",
                  databaseSourceName, __LINE__)
            .post();

    attributeIds.initCache();
    tagIds.initCache();
    removeOldSafetyBackups (*this);

    // Only now: counted while an upgrade still moves the tags into their new tables, the
    // figures would miss every tag, and being complete they would be saved and restored as
    // they are at every later start.
    if (!childInfo->hasRestoredFromFile())
        childInfo->requestUpdate (getRoot());

    // Only the program's own library is written to here; anyone else opening a library file
    // (a tool, a second library) uses the name index only when it finds it in step.
    if (mainLibrary && audioAttributesOk)
        nameIndex->startMaintenance();
    else if (db.getState() == SqliteDB::State::openOnFile)
        nameIndex->checkInStep();
}

//==============================================================================
bool LocalSampleDatabase::deleteItemData (const juce::Uuid& uuid, juce::int64 rowId)
{
    // The parent is read first: once the row is gone nothing tells where it hung.
    const auto parent = getParentUuid (uuid);

    // No relation between the tables is declared, so each table is cleared by hand, the rows
    // that point at the item before the item itself. All or nothing: an item left without its
    // tags but with its row would look untagged for good.
    const bool ownTransaction = db.beginTransaction();

    const auto runOnce = [this] (const char* sql, auto bind)
    {
        auto* statement = db.prepare (sql);
        StatementResetter resetter (statement);
        bind (*statement);
        return statement->step();
    };

    const auto bindRow = [rowId] (SqliteStatement& s) { s.bindInt64 (1, rowId); };

    bool ok = runOnce ("delete from AssignedTags where itemrowid=?", bindRow) &&
              runOnce ("delete from audio_attributes where item_row_id=?", bindRow) &&
              runOnce ("delete from AssignedAttributes where itemrowid=:uuid", bindRow) &&
              runOnce ("delete from clouditems where itemuuid=:uuid",
                       [&uuid] (SqliteStatement& s) { s.bindUuid (1, uuid); });

    if (ownTransaction)
        ok = db.endTransaction (!ok).wasOk() && ok;

    if (!ok)
        return false;

    if (notifier != nullptr)
        notifier->itemChanged (parent, 2);

    return true;
}

//==============================================================================
juce::var LocalSampleDatabase::getAttributeValue (juce::int64 itemRowId, const juce::Identifier& name)
{
    return attributeStore.getAttributeValue (itemRowId, name);
}

std::unordered_map<juce::int64, std::map<juce::Identifier, juce::var>>
LocalSampleDatabase::getAttributeValuesOfRows (const std::vector<juce::int64>& rowIds,
                                               const std::vector<juce::Identifier>& names)
{
    return attributeStore.getAttributeValuesOfRows (rowIds, names);
}

bool LocalSampleDatabase::hasAttribute (juce::int64 itemRowId, const juce::Identifier& name)
{
    return attributeStore.hasAttribute (itemRowId, name);
}

juce::var LocalSampleDatabase::getLocalUserContentRoot (const juce::Uuid& item)
{
    return attributeStore.getLocalUserContentRoot (item);
}

bool LocalSampleDatabase::setAttributeValue (juce::int64 itemRowId, const juce::Identifier& name,
                                             const juce::var& value)
{
    return attributeStore.setAttributeValue (itemRowId, name, value);
}

bool LocalSampleDatabase::setAttributeValues (
    const std::vector<LibraryAttributeStore::AttributeWrite>& writes)
{
    return attributeStore.setAttributeValues (writes);
}

bool LocalSampleDatabase::deleteAttribute (juce::int64 itemRowId, const juce::Identifier& name,
                                           const juce::Uuid& item)
{
    return attributeStore.deleteAttribute (itemRowId, name, item);
}

void LocalSampleDatabase::deleteAttributes (juce::int64 itemRowId, const std::vector<juce::int64>& ids)
{
    attributeStore.deleteAttributes (itemRowId, ids);
}

std::vector<juce::int64> LocalSampleDatabase::findRowsByAttribute (const juce::Identifier& name,
                                                                   const juce::var& value)
{
    return attributeStore.findRowsByAttribute (name, value);
}

juce::Array<juce::Identifier> LocalSampleDatabase::getAttributeNames()
{
    return attributeStore.getAttributeNames();
}

std::vector<int> LocalSampleDatabase::getDistinctAttributeValues()
{
    return attributeStore.getDistinctAttributeValues();
}

juce::Uuid LocalSampleDatabase::findItemByProductId (int productId)
{
    return attributeStore.findItemByProductId (productId);
}

juce::int64 LocalSampleDatabase::countAttributeValues (const juce::Identifier& name)
{
    return attributeStore.countAttributeValues (name);
}

juce::int64 LocalSampleDatabase::sumFileSizes (juce::int64 flagMask)
{
    return attributeStore.sumFileSizes (flagMask);
}

int LocalSampleDatabase::countLocalFavourites()
{
    return attributeStore.countLocalFavourites();
}

std::vector<juce::int64> LocalSampleDatabase::getLocalFavouriteRows()
{
    return attributeStore.getLocalFavouriteRows();
}

//==============================================================================
bool LocalSampleDatabase::containsItem (const juce::Uuid& uuid)
{
    return itemLookups.containsItem (uuid);
}

std::vector<StoredItemRow> LocalSampleDatabase::getRowsByRowId (const std::vector<juce::int64>& rowIds)
{
    return itemLookups.getRowsByRowId (rowIds);
}

std::unordered_map<juce::int64, std::vector<juce::Uuid>>
LocalSampleDatabase::getTagUuidsOfRows (const std::vector<juce::int64>& rowIds)
{
    return itemLookups.getTagUuidsOfRows (rowIds);
}

juce::int64 LocalSampleDatabase::getItemCount()
{
    return itemLookups.getItemCount();
}

CloudItem LocalSampleDatabase::getRoot()
{
    return itemLookups.getRoot();
}

juce::Uuid LocalSampleDatabase::getParentUuid (const juce::Uuid& uuid)
{
    return itemLookups.getParentUuid (uuid);
}

juce::Uuid LocalSampleDatabase::findChildByName (const juce::Uuid& parent, const juce::String& name)
{
    return itemLookups.findChildByName (parent, name);
}

juce::Uuid LocalSampleDatabase::findItemByPath (const juce::String& path, FolderPrefixCache* cache)
{
    return itemLookups.findItemByPath (path, cache);
}

std::vector<juce::Uuid> LocalSampleDatabase::getUserContentRoots()
{
    return itemLookups.getUserContentRoots();
}

std::vector<juce::Uuid> LocalSampleDatabase::findItemsByNameAndFolder (const juce::String& fileName,
                                                                           const juce::String& folderName)
{
    return itemLookups.findItemsByNameAndFolder (fileName, folderName);
}

std::vector<juce::Uuid> LocalSampleDatabase::getFileItemsBelow()
{
    return itemLookups.getFileItemsBelow();
}

std::vector<std::pair<juce::int64, juce::Uuid>>
LocalSampleDatabase::getTagUuidsOfItems (std::vector<juce::int64> rowIds)
{
    return itemLookups.getTagUuidsOfItems (std::move (rowIds));
}

bool LocalSampleDatabase::containsItemOrFiles (const CloudItem& item)
{
    return itemLookups.containsItemOrFiles (item);
}

CloudItem LocalSampleDatabase::getUserContentTopFolder (const CloudItem& item)
{
    return itemLookups.getUserContentTopFolder (item);
}

juce::Uuid LocalSampleDatabase::getUserContentTopFolderUuid (const CloudItem& item)
{
    return itemLookups.getUserContentTopFolderUuid (item);
}

juce::Uuid LocalSampleDatabase::getUserContentTopFolderUuid (const juce::Uuid& item)
{
    return itemLookups.getUserContentTopFolderUuid (item);
}

bool LocalSampleDatabase::isUserContentRootShown (const CloudItem& item)
{
    return itemLookups.isUserContentRootShown (item);
}

void LocalSampleDatabase::setUserContentRootState (const juce::Uuid& root, int state)
{
    itemLookups.setUserContentRootState (root, state);
}

void LocalSampleDatabase::setShowHidden (bool shouldShowHidden)
{
    itemLookups.setShowHidden (shouldShowHidden);
}

bool LocalSampleDatabase::isShowingHidden() const
{
    return itemLookups.isShowingHidden();
}

int LocalSampleDatabase::getUserContentRootState (const juce::Uuid& root) const
{
    return itemLookups.getUserContentRootState (root);
}

bool LocalSampleDatabase::setUserContentRootAvailable (const juce::Uuid& root, bool available)
{
    return itemLookups.setUserContentRootAvailable (root, available);
}

void LocalSampleDatabase::markUserContentRootPending (const juce::Uuid& root)
{
    itemLookups.markUserContentRootPending (root);
}

bool LocalSampleDatabase::isUserContentRootOnline (const juce::Uuid& root) const
{
    return itemLookups.isUserContentRootOnline (root);
}

//==============================================================================
bool LocalSampleDatabase::updateOrAddCloudItemFromServer (const CloudItemData& record, bool flagsAsGiven)
{
    return serverRecords.updateOrAddCloudItemFromServer (record, flagsAsGiven);
}

bool LocalSampleDatabase::applyItemRecord (const CloudItemData& record, bool flagsAsGiven)
{
    return serverRecords.applyItemRecord (record, flagsAsGiven);
}

bool LocalSampleDatabase::updateOrAddCloudItemsFromServer (const std::vector<CloudItemData>& records,
                                                           int* appliedCount, bool* pinnedSeen)
{
    return serverRecords.updateOrAddCloudItemsFromServer (records, appliedCount, pinnedSeen);
}

void LocalSampleDatabase::deleteAll()
{
    serverRecords.deleteAll();
}

//==============================================================================
bool LocalSampleDatabase::isReady() const
{
    return migrationDone.load() && audioAttributesOk.load();
}

juce::String LocalSampleDatabase::getWaitingMessage() const
{
    const juce::ScopedLock sl (waitingMessageLock);
    return waitingMessage;
}

bool LocalSampleDatabase::writeBackupDump (const juce::File& dump, const std::function<bool()>& shouldStop)
{
    if (dump.getFullPathName().isNotEmpty() && dump.exists())
    {
        const auto removed = dump.deleteFile();
        juce::String text = dump.getFullPathName() + " existed with size " + juce::String (dump.getSize()) +
                            ". Removing old file " + (removed ? "Succeeded" : "Failed");

        const auto leftovers = dump.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                         dump.getFileName() + "-*");
        text << ". " << leftovers.size() << " related left over files found.";

        bool allRemoved = true;

        for (auto& leftover : leftovers)
            allRemoved = leftover.deleteFile() && allRemoved;

        if (!allRemoved)
            text << " Not all related files could be removed.";

        if (removed)
            SV_LOG_EVENT ({}, Criticality::warning, "Previous Local.db backup failed.")
                .withAdditionalData (text)
                .post();
        else
            SV_LOG_EVENT ("Problem cleaning up after backup.", Criticality::error,
                          "Previous Local.db backup failed.")
                .withAdditionalData (text)
                .post();
    }

    return db.backupToDisk (dump.getFullPathName(), shouldStop).wasOk();
}

int LocalSampleDatabase::countUserContentFiles()
{
    auto* statement = db.prepare (
        "select count(itemuuid) from CLOUDITEMS where (syncFlag & :flag) = :flag and isDirectory = 0");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, 256);

    if (statement->step() && !statement->done)
        return statement->getInt (0);

    if (statement->failed)
        logAnalyticsEvent (databaseSourceName, __LINE__, Criticality::warning,
                           "failure in countUserContentFiles " + statement->errorText);

    return 0;
}

void LocalSampleDatabase::quitAfterSyncIfRequested()
{
    if (quitAfterSync)
        quitAfterSync();
}

void LocalSampleDatabase::setQuitAfterSync (std::function<void()> quitApplication)
{
    quitAfterSync = std::move (quitApplication);
}
