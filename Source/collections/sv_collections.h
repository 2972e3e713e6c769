#pragma once

#include <api/sv_collection_row.h>
#include <foundation/sv_message_manager.h>
#include <foundation/sv_startup_class_interface.h>
#include <sync/cloud_item_inbound_synchroniser.h>
#include <sync/sv_favourite_migration.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class CloudItem;
class CloudItemNotifier;
class GenericApi;
class LocalSampleDatabase;
class SonivaultApi;
class SqliteDB;
class SvAccountInformation;
class SvCollectionImageLibrary;
class SvDebugLogger;

namespace svsdk
{
class TagManager;
}

//==============================================================================
/**
    The user's collections store: one row per collection in the table COLLECTION of
    "localCollections.db", in the per-account data folder, and one library database per
    collection in the folder "collectionDbs" beside it.

    Readers reach a collection's items through a CollectionDatabaseLease, which shares one open
    database per collection among every thread that holds one; a database nobody holds closes at
    the next sweep of the store's timer (every 60 s), so that the views, the synchronisation and
    the worker reuse it instead of opening the file for every request.

    The store also owns the cover cache (SvCollectionImageLibrary) and a worker thread, which
    fetches the covers that are missing once at start, then keeps the collections' copies of the
    user's items in step with the main library (tags and audio values) and re-finds copies of the
    user's own files by their fingerprint.

    It is what the server sync queue brings the service's collections into (InboundCollectionStore)
    and where the old favourites move (FavouritesCollectionStore).

    Created by the start-up agent "collections system" on the message thread and deleted there at
    log-out or quit. Nothing here throws: failures give false, nothing or empty results and are
    logged to the channel "SvCollections" or posted as events.
*/
class SvCollections : public svsdk::StartupClassInterface,
                      public InboundCollectionStore,
                      public FavouritesCollectionStore,
                      private juce::MultiTimer,
                      private juce::Thread,
                      private juce::AsyncUpdater
{
public:
    //==============================================================================
    /** A new collection (its uuid), posted by createCollection(). */
    using CollectionCreated = SimpleMessageManager::Message<50, juce::Uuid>;

    /** A collection was deleted (its uuid), posted by deleteCollection(). */
    using CollectionDeleted = SimpleMessageManager::Message<51, juce::Uuid>;

    /** The items of a collection changed (its uuid). */
    using CollectionItemsChanged = SimpleMessageManager::Message<49, juce::Uuid>;

    /** The user now follows a collection (its uuid). */
    using CollectionFollowed = SimpleMessageManager::Message<52, juce::Uuid>;

    /** A followed collection was removed (its uuid). */
    using CollectionUnfollowed = SimpleMessageManager::Message<53, juce::Uuid>;

    /** A collection's row changed (a copy of the new row), posted by updateCollectionRow(). */
    using CollectionRowChanged = SimpleMessageManager::Message<54, SvCollectionRow>;

    //==============================================================================
    /**
        Prepares the folder of the collection databases, opens (creating when missing) the
        collections database and its table, deletes the collection databases that no row names
        any more, removes unused covers and starts the worker. A database file that cannot be
        opened leaves the store empty: every read then answers nothing. Message thread.

        @param databaseFile   "localCollections.db" of the per-account data folder
        @param startWorker    false leaves the worker stopped, for tests that run its tasks
                              themselves (collectionTagUpdateTask(), processFingerprintLookups())
        The other services must outlive the store.
    */
    SvCollections (const juce::File& databaseFile, SimpleMessageManager& messageBus,
                   svsdk::TagManager& tagManager, LocalSampleDatabase& localDatabase, SonivaultApi& api,
                   SvAccountInformation& accountInformation, bool startWorker = true);

    /** Stops the worker (the process ends when it does not stop within 20 s), then closes the
        collection databases and the collections database. Every lease must be gone. Message
        thread.
    */
    ~SvCollections() override;

    /** True once constructed. */
    bool isReady() const override { return state.load() != 0; }

    //==============================================================================
    /** What the construction found, for the synchronisation: while it is
        tableNewOrRebuilt, the next synchronisation asks the service for every collection.
    */
    enum State : int
    {
        constructing = 0,
        tableKept = 1,
        tableNewOrRebuilt = 2,
        applyingServerChanges = 3,
        serverChangesApplied = 4
    };

    /** One of State. Any thread. */
    int getState() const noexcept { return state.load(); }

    //==============================================================================
    /**
        Every collection that is not deleted, in the table's own order (sort by position when
        the order matters). Empty when the table cannot be read. Any thread; blocking, on the
        calling thread's own connection and under no lock of the store.
    */
    std::vector<SvCollectionRow> getAllCollectionRows() const;

    /** The rows of getAllCollectionRows() that the user owns, in the same order. */
    std::vector<SvCollectionRow> getOwnedCollections() const;

    /** The number of rows getOwnedCollections() gives. */
    int countOwnedCollections() const;

    /**
        The row of a collection, deleted or not; nothing when there is no such row or the table
        cannot be read. Check the deleted flag before offering the collection to the user.
        Any thread; blocking.
    */
    std::optional<SvCollectionRow> getCollectionRow (const juce::Uuid& collectionId) const;

    /**
        The uuid of the signed-in user's favourites list: the first collection marked as a
        user's favourites list whose author is the account's user name. The null uuid when there
        is none or the table cannot be read. Deleted rows count: the service restores such a list
        rather than making a second one. Any thread; blocking.
    */
    juce::Uuid getUserFavouritesCollectionId() const;
    juce::Uuid getUserFavouritesCollectionId() override;

    //==============================================================================
    /**
        Inserts a new collection of the user, named "New Collection #" and the number of owned
        collections plus one, and posts CollectionCreated. False (and nothing posted) when the row
        could not be written, for instance because the uuid is taken. The caller queues the
        service's copy. Message or undo thread.
    */
    bool createCollection (const juce::Uuid& collectionId);

    /**
        Rewrites every stored column of the row's collection (the row's versionNumber as the
        caller set it) and, once the statement ran, posts CollectionRowChanged with a copy of
        the row. False when the statement failed (nothing posted) or changed no row (an error
        event is posted too); a statement that changed several rows gives true and a warning
        event. Any thread.
    */
    bool updateCollectionRow (const SvCollectionRow& row);

    /**
        Marks a collection deleted and counts its version up; its row and item database stay
        until the service's deletion removes the row. Posts CollectionDeleted whenever the
        statement ran, also when the collection was not found or already deleted (then false:
        the other computer of a user may have deleted it first). Any thread.
    */
    bool deleteCollection (const juce::Uuid& collectionId);

    /** Inserts or replaces the whole row; posts nothing. For the synchronisation, which
        announces what it applied itself. False when the statement failed. Any thread.
    */
    bool storeRow (const SvCollectionRow& row);

    //==============================================================================
    // The service's side of the synchronisation: the server sync queue's inbound thread.

    /**
        Applies the service's rows, 50 to a transaction: a deleted row through
        applyServerDeletion() (CollectionDeleted when it went), any other through
        applyServerUpdate() (CollectionRowChanged with the row when it was stored). Each applied
        row adds 1 to changeCount; the failed ones are logged once at the end. The state is
        applyingServerChanges meanwhile, serverChangesApplied afterwards, and the collections whose
        items changed are announced about 250 ms later.

        @param changedCollections   receives the collections whose items must be loaded from the
                                    start (new ones, and ones without an item database)
        @returns false when a transaction could not begin (the rows before it stay applied)
    */
    bool applyServerChanges (const std::vector<SvCollectionRow>& rows,
                             std::vector<juce::Uuid>& changedCollections, int& changeCount);

    /** Stores the service's copy of a collection (its keywords turned into tags) unless the local
        row is of a higher version and does not ask for a refresh. False when skipped or when the
        table could not be read.
    */
    bool applyServerUpdate (const SvCollectionRow& row, std::vector<juce::Uuid>& changedCollections);

    /** Removes the local row unless it is of a higher version. An unknown collection is reported
        and the delete still runs. False when skipped or a statement failed.
    */
    bool applyServerDeletion (const SvCollectionRow& row);

    /** A copy of a row from the service whose keywords that name a user tag (ignoring case)
        are that tag instead; read-only tags and unknown words stay keywords.
    */
    SvCollectionRow keywordsToTags (const SvCollectionRow& row) const;

    // InboundCollectionStore
    bool wasJustCreated() override { return getState() == tableNewOrRebuilt; }
    std::vector<juce::Uuid> applyServerCollections (std::vector<SvCollectionRow>& rows) override;
    LocalSampleDatabase* openCollectionDatabase (const juce::Uuid& collectionId) override;
    void releaseCollectionDatabase (const juce::Uuid& collectionId) override;

    // FavouritesCollectionStore
    bool addItemToCollectionDatabase (LocalSampleDatabase& collection, const CloudItem& item) override;
    void requestCollectionRefresh (const juce::Uuid& collectionId) override;

    /** Has the worker look for a library item with the same fingerprint as a collection's copy of
        one of the user's own files, and put the library's row in place of the copy. Any thread.
    */
    void queueFingerprintLookup (const CloudItem& collectionItem, const juce::Uuid& collectionId);

    /** fetchCollectionToFollow(), then storeFollowedCollection(). Blocking on the network. */
    bool followCollection (GenericApi& client, const juce::Uuid& collectionId);

    //==============================================================================
    // The user's side of the synchronisation: what the undoable edits call.

    /** A copy of the row whose user tags are written as keywords, for the service's copy. */
    SvCollectionRow tagsToKeywords (const SvCollectionRow& row) const;

    /** Announces (with CollectionItemsChanged) that the collection's items changed, about one
        second later; later calls within that second restart the wait. Any thread.
    */
    void announceCollectionChanged (const juce::Uuid& collectionId);

    /** The service's copy of a collection the user is about to follow; nothing when the service
        cannot be asked or does not know it. Blocking on the network: never the message thread.
    */
    static std::optional<SvCollectionRow> fetchCollectionToFollow (GenericApi& api,
                                                                   const juce::Uuid& collectionId);

    /** Stores a fetched collection as followed (favourited, forceRefresh, updated now, first
        place) and posts CollectionFollowed. False when it could not be stored. Any thread.
    */
    bool storeFollowedCollection (const SvCollectionRow& fetchedRow);

    /** Removes the local row of a followed collection as a server deletion would, and posts
        CollectionUnfollowed when it went. Any thread.
    */
    bool removeFollowedCollection (const SvCollectionRow& row);

    //==============================================================================
    /** The collection's shared item database, as CollectionDatabaseLease holds it. */
    class CollectionDatabase
    {
    public:
        CollectionDatabase (SvCollections& owner, const juce::Uuid& collectionId,
                            std::unique_ptr<LocalSampleDatabase> database);
        ~CollectionDatabase();

        LocalSampleDatabase& getDatabase() const noexcept { return *database; }
        const juce::Uuid& getCollectionId() const noexcept { return collectionId; }
        SvCollections& getOwner() const noexcept { return owner; }

    private:
        SvCollections& owner;
        const juce::Uuid collectionId;
        const std::unique_ptr<LocalSampleDatabase> database;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollectionDatabase)
    };

    /**
        A use of one collection's item database, for as long as the lease lives: every reader of
        a collection's items holds one for the duration of its work, on any thread.

        @code
        SvCollections::CollectionDatabaseLease lease (collections, collectionId);

        if (auto* database = lease.getDatabase())
            count = database->getItemCount();
        @endcode

        Making a lease opens the database, or shares the one already open, and queues the
        collection for the worker's comparison with the main library. A lease of an unknown or
        deleted collection, or of a database that cannot be opened (a damaged file, a file of a
        newer program), holds no database: check getDatabase() before every use. Leases move;
        they are never copied. A lease must not outlive the store.
    */
    class CollectionDatabaseLease
    {
    public:
        /** Opens or shares the collection's database. Blocking: a first open reads the file. */
        CollectionDatabaseLease (SvCollections& owner, const juce::Uuid& collectionId);

        /** Gives the use back (see release()). */
        ~CollectionDatabaseLease();

        /** Takes over the other lease's use; the other one then holds none. */
        CollectionDatabaseLease (CollectionDatabaseLease&& other) noexcept;
        CollectionDatabaseLease& operator= (CollectionDatabaseLease&& other) noexcept;

        /** The collection's database, or null when the lease holds none (see the class comment)
            or was released.
        */
        LocalSampleDatabase* getDatabase() const noexcept;

        /** The collection the lease was made for. */
        const juce::Uuid& getCollectionId() const noexcept { return collectionId; }

        /** The collection's row as getCollectionRow() reads it. */
        std::optional<SvCollectionRow> getRow() const;

        /** Gives the use back now; the database stays open for others until the store's next
            sweep. getDatabase() answers null afterwards. Doing it twice changes nothing.
        */
        void release();

    private:
        SvCollections* owner;
        juce::Uuid collectionId;
        CollectionDatabase* database = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollectionDatabaseLease)
    };

    /** A lease on the user's favourites list (see getUserFavouritesCollectionId()); one without
        database when there is none.
    */
    CollectionDatabaseLease openUserFavouritesCollection();

    /** True while the collection's database is open, leased or not yet swept. For
        diagnostics. Any thread.
    */
    bool isCollectionDatabaseOpen (const juce::Uuid& collectionId) const;

    /** The collections waiting for the worker's comparison of their items with the main library,
        oldest first, repeats included. For diagnostics. Any thread.
    */
    std::vector<juce::Uuid> getPendingTagUpdates() const;

    /** The wait of the pending announcement of changed collections in milliseconds; 0 when none
        is pending. For diagnostics.
    */
    int getAnnounceDelayMs() const;

    /** The collections database ("localCollections.db"). For diagnostics. */
    SqliteDB& getCollectionsDatabase() const noexcept { return *database; }

    /**
        Compares the collection's copies of items with the main library and copies the library's
        tags and audio values where they differ, committing and announcing after every 51st
        change. True when done (also when the collection has no database); false when the
        thread was asked to stop part-way. The worker's; tests call it on their own thread.
    */
    bool collectionTagUpdateTask (const juce::Uuid& collectionId);

    /** Runs the queued fingerprint lookups now, as the worker would. For tests. */
    void processFingerprintLookups();

    //==============================================================================
    /** The cover cache. It lives as long as the store. */
    SvCollectionImageLibrary& getImageLibrary() const noexcept { return *imageLibrary; }

    /**
        The uuid written in the text, or the null uuid unless the whole text is one uuid: 32
        hexadecimal digits, or the dashed form 8-4-4-4-12; either case.

        Stricter than juce::Uuid's own parsing, which skips every character that is not a hex
        digit and so makes some uuid of any text ("{...}", a file name, a half-written value).
    */
    static juce::Uuid parseUuid (const juce::String& text);

    /** The collection image library: the folder "collection_images" of the per-user data folder,
        where the covers of collections are kept as "<name>.jpg".
    */
    static juce::File getImageLibraryFolder();

    //==============================================================================
    /** The schema version of the table ("PRAGMA user_version"); an older table is rebuilt. */
    static constexpr int schemaVersion = 6;

    /** The timer that closes the collection databases nobody holds, and its period. */
    static constexpr int sweepTimerId = 0;
    static constexpr int sweepIntervalMs = 60000;

    /** The one-shot timer that announces the changed collections, and its waits. */
    static constexpr int announceTimerId = 1;
    static constexpr int announceAfterServerChangesMs = 250;
    static constexpr int announceAfterChangeMs = 1000;

    /** Server rows applied per transaction; the tag update commits after more changes than this. */
    static constexpr int rowsPerTransaction = 50;

    /** The store's timers (message thread); tests call it to stand in for a tick. */
    void timerCallback (int timerId) override;

private:
    //==============================================================================
    /** One open collection database with the number of leases using it. */
    struct OpenDatabase
    {
        juce::Uuid collectionId;
        std::atomic<juce::int64> useCount{0};
        std::unique_ptr<CollectionDatabase> database;
    };

    enum class RowPresence
    {
        present,
        absent,
        unknown // the table could not be read
    };

    //==============================================================================
    // The cover cache is made first and goes last but one (see the destructor).
    std::unique_ptr<SvCollectionImageLibrary> imageLibrary;
    std::atomic<int> state{constructing};
    std::unique_ptr<CloudItemNotifier> notifier; // shared by every collection database
    std::unique_ptr<SvDebugLogger> log;

    SimpleMessageManager& bus;
    LocalSampleDatabase& library;
    SonivaultApi& api;
    SvAccountInformation& account;
    std::unique_ptr<SqliteDB> database;

    mutable juce::CriticalSection tableLock; // guards openDatabases; held while a database opens
    juce::OwnedArray<OpenDatabase> openDatabases;

    mutable juce::CriticalSection tagUpdateLock; // guards tagUpdates; never held with tableLock
    std::vector<juce::Uuid> tagUpdates;

    juce::CriticalSection announceLock; // guards announcements; never held with another lock
    std::vector<juce::Uuid> announcements;

    struct FingerprintLookup
    {
        juce::Uuid item;
        juce::String fingerprint;
        juce::Uuid collection;
    };

    juce::CriticalSection pendingLock; // guards pendingLookups; never held with another lock
    std::vector<FingerprintLookup> pendingLookups;

    svsdk::TagManager& tagCatalogue;

    int waitIntervalMs = 500; // the worker's own

    //==============================================================================
    void prepareCollectionFolder (const juce::File& folder);
    void prepareTable();
    void removeUnusedCollectionDatabases (const juce::File& folder);
    RowPresence findRow (const juce::Uuid& collectionId) const;
    void closeUnusedDatabases();

    /** The collection's database with one more use, or null (see CollectionDatabaseLease). */
    CollectionDatabase* acquireCollectionDatabase (const juce::Uuid& collectionId);

    void announce (const juce::Uuid& collectionId);
    bool relinkByFingerprint (const FingerprintLookup& lookup);

    void run() override;
    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvCollections)
};
