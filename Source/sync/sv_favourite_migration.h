#pragma once

#include <foundation/z_file_logger.h>

#include <juce_core/juce_core.h>

#include <vector>

class CloudItem;
class GenericApi;
class LocalSampleDatabase;
class ServerQueue;

//==============================================================================
/**
    What the favourites migration needs of the collections store: the user's favourites
    collection and that collection's own item database. The store implements it; tests use a
    fake.

    Every operation is called on the inbound sync's thread.
*/
class FavouritesCollectionStore
{
public:
    virtual ~FavouritesCollectionStore() = default;

    /** The uuid of the signed-in user's collection that the web service marks as the user's
        favourites list; the null uuid when the store holds no such collection.
    */
    virtual juce::Uuid getUserFavouritesCollectionId() = 0;

    /** The collection's item database with one use counted, or null for a collection the store
        does not hold, a deleted one or the null uuid. Every non-null answer must be released
        once with releaseCollectionDatabase().
    */
    virtual LocalSampleDatabase* openCollectionDatabase (const juce::Uuid& collection) = 0;

    /** Drops the use that openCollectionDatabase() counted. */
    virtual void releaseCollectionDatabase (const juce::Uuid& collection) = 0;

    /**
        Writes a copy of the item's row into the collection's database, with the attribute
        "added_to_collection_at" set to the current time in milliseconds since 1970. An item
        the collection already holds is written again.

        Runs on the calling thread's connection, so it joins a transaction the caller holds on
        that database. False when the row could not be written.
    */
    virtual bool addItemToCollectionDatabase (LocalSampleDatabase& collection, const CloudItem& item) = 0;

    /** Has the store read the collection again; its views follow about a second later. */
    virtual void requestCollectionRefresh (const juce::Uuid& collection) = 0;
};

//==============================================================================
/**
    Moves the favourites of the old kind (library items carrying "favourite_added_date") of the
    user's own files and cloud-stored items into the user's favourites collection, once per
    account and server, and queues the web service's copy of the cloud-stored ones.

    The state between runs is the status file alone: "A0" when nothing was tried yet, "B" and the
    number of requests sent to create the missing favourites collection, "C0" once the
    favourites were moved (or there were none). A text beginning with "C" or "c" is complete and
    never runs again; deleting the file starts over.

    Built for one run by the inbound sync after a user-content sync that succeeded, and used on
    that sync's thread only: every operation blocks on the databases and the web service. None
    throws; failures are logged and the migration is simply tried again at the next sync.
*/
class FavouritesMigration
{
public:
    /** The status file's name in the account's data folder. */
    static constexpr const char* statusFileName = "favouriteMigration.status";

    /** Works with the given services, which must outlive it.
        @param statusFile   the status file; an empty path makes every run give up at once
    */
    FavouritesMigration (ServerQueue& serverQueue, LocalSampleDatabase& library,
                         FavouritesCollectionStore& collections, GenericApi& api,
                         const juce::File& statusFile);

    ~FavouritesMigration();

    //==============================================================================
    /** Creates the status file with "A0" when it is missing, then answers whether the migration
        must still run. False when the file could not be created (reported to the user's log)
        or says the migration is complete.
    */
    bool isMigrationRequired();

    /**
        One attempt. With no favourites of the old kind the status becomes complete at once.
        With a favourites collection the favourites are moved into it (migrateIntoCollection()).
        Without one, the web service is asked to create (or restore) it and the status counts
        one more attempt, whatever the answer; the user is alerted at the fifth attempt.
    */
    void migrateFavouritesToCollectionIfRequired();

    /**
        Copies every favourite of the old kind, newest first, into the opened collection database,
        committing both databases every 50 rows, and queues the web service's copy of the
        cloud-stored ones that the collection did not hold yet.

        The status becomes complete only once every row reached the collection and every commit
        succeeded: a commit that fails loses its rows, so the next sync must run the migration
        again. The cloud-stored items of the commits that did succeed are sent either way,
        since the next run finds them in the collection and would not send them again.

        @returns true when the migration is complete
    */
    bool migrateIntoCollection (LocalSampleDatabase& collection, const juce::Uuid& collectionId);

    /** Queues adding the cloud-stored favourites to the collection on the web service; nothing
        when the list is empty. The favourites of the user's own files are never sent: the web
        service has no copy of those files.
    */
    void notifyServerOfCloudStoredFavourites (const juce::Uuid& collectionId,
                                              const std::vector<juce::Uuid>& cloudStored);

    /** The status file's text; empty when it cannot be read. */
    juce::String readStatus() const;

    /** Rows are committed after this many, so that a long migration never holds the library's
        write lock for long, and a failure loses at most this many rows.
    */
    static constexpr int rowsPerCommit = 50;

private:
    //==============================================================================
    SvDebugLogger log{"FavouritesMigration"};
    ServerQueue& serverQueue;
    LocalSampleDatabase& library;
    FavouritesCollectionStore& collections;
    GenericApi& api;
    const juce::File statusFile;

    bool writeStatus (const juce::String& text);
    void requestFavouritesCollection (int attempt);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FavouritesMigration)
};
