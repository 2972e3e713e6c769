#pragma once

#include <api/generic_api.h>
#include <api/sv_collection_row.h>
#include <foundation/sv_message_manager.h>
#include <foundation/sv_status_reporter.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class FavouritesCollectionStore;
class LocalSampleDatabase;
class ScopedLogTimer;
class ServerQueue;

//==============================================================================
/**
    What the inbound sync needs of the collections store: its state, taking the server's rows
    over, and each collection's own item database. The store implements it; tests use a fake.
*/
class InboundCollectionStore
{
public:
    virtual ~InboundCollectionStore() = default;

    /** True when the store's database file was just created, so everything must be fetched. */
    virtual bool wasJustCreated() = 0;

    /** Stores the rows, their covers first: each row whose cover could be stored names it by its
        cache name afterwards, so that the rows the sync announces carry it. Answers the
        collections whose items must be loaded from the start.
    */
    virtual std::vector<juce::Uuid> applyServerCollections (std::vector<SvCollectionRow>& rows) = 0;

    /** The collection's item database with one use counted, or null for a collection the
        store does not hold (or a deleted one). Every non-null answer is released once.
    */
    virtual LocalSampleDatabase* openCollectionDatabase (const juce::Uuid& collection) = 0;
    virtual void releaseCollectionDatabase (const juce::Uuid& collection) = 0;
};

/** What the inbound sync drives of the product catalogue. */
class InboundCatalogue
{
public:
    virtual ~InboundCatalogue() = default;

    /** Given each server time the sync received (-1 when the answer had none); the catalogue
        decides itself whether to update.
    */
    virtual void serverTimeReceived (juce::int64 serverTime) = 0;

    /** Makes the next catalogue update start from the beginning. */
    virtual void resetUpdateTimestamp() = 0;
};

/** What the inbound sync hands the user's favourite packs to. */
class InboundPackFavourites
{
public:
    virtual ~InboundPackFavourites() = default;

    /** The user's favourite products as the service listed them; called on the sync's thread
        only when the list arrived whole.
    */
    virtual void favouritesReceived (const std::vector<FavouriteProduct>& products) = 0;
};

//==============================================================================
/**
    Brings the changes made on the web service into local databases: the user's library and
    collections (syncUserContent), or the contents of one product or collection.

    The library and collection timestamps are the server times of the last complete download;
    each advances only once its download succeeded, so a failed sync is simply repeated from
    the same point. Every operation blocks the calling (worker) thread; none throws.
*/
class CloudItemInboundSynchroniser
{
public:
    /** Everything a synchroniser works with; only the client and the database are required. */
    struct Services
    {
        LocalSampleDatabase* database = nullptr;
        GenericApi* api = nullptr;
        InboundCollectionStore* collections = nullptr; ///< null: collections are not synchronised
        InboundCatalogue* catalogue = nullptr;
        InboundPackFavourites* packFavourites = nullptr; ///< null: favourite packs are not fetched
        SimpleMessageManager* messageBus = nullptr;

        /** Shows each download's progress in an item of the client's status (getAppStatus());
            the item is made and deleted with the synchroniser, so construct and destroy it on
            the message thread when this is set.
        */
        bool showStatus = false;

        /** Where the old favourites go after a complete sync of the collections (see
            FavouritesMigration); the migration runs only with this, the collections and the
            server queue.
        */
        FavouritesCollectionStore* favourites = nullptr;
        ServerQueue* serverQueue = nullptr;

        /** Where inbound_timestamp.dat, inbound_collection_timestamp.dat and the favourites
            migration's status file are kept; empty for the account's data folder.
        */
        juce::File timestampFolder;

        /** Asked between pages: true ends a download. */
        std::function<bool()> shouldStop;

        /** Runs before a failed page is asked for again (the caller's wait). */
        std::function<void()> beforeRetry;

        /** Ends the application after a complete user-content sync; empty when the user did
            not ask for that.
        */
        std::function<void()> quitAfterSync;
    };

    /** Posted after each user-content sync of the server queue that succeeded. */
    using UserContentSynced = SimpleMessageManager::MessageNoContent<33>;

    /** Posted after a download whose pages changed the database. */
    using DatabaseChanged = SimpleMessageManager::MessageNoContent<37>;

    /** Posted for each collection a collection sync received. */
    using CollectionReceived = SimpleMessageManager::Message<48, SvCollectionRow>;

    /** Creates both timestamp files with "0" when they do not exist yet. */
    explicit CloudItemInboundSynchroniser (Services services);
    ~CloudItemInboundSynchroniser();

    //==============================================================================
    /** The whole sync of the user's library and collections: 0 on success, otherwise the failure
        (the timestamps then stay where they were). After the collections came in completely it
        runs the favourites migration, while that is not complete (see Services::favourites).
    */
    int syncUserContent();

    /** Downloads one product's contents into the database and records its id on the root item,
        whatever the download's result. 0 on success, otherwise the download's failure.
    */
    int syncProductContent (int productId);

    /** A product (as syncProductContent()) or, for a product id of -1, a collection's items. */
    int syncProductOrCollectionContent (const ProductOrCollectionId& id);

    /** The collections changed since a server time (-1: all), with the items of each. */
    int syncCollections (juce::int64 since, ScopedLogTimer& timer);

    /** One paged download into a database; the result of ServerOutcome::downloadPages(). */
    int downloadPagedList (GenericApi::DownloadSpecification& list, LocalSampleDatabase& target);

    //==============================================================================
    juce::int64 readLibraryTimestamp() const;
    void writeLibraryTimestamp (juce::int64 value);
    juce::int64 readCollectionTimestamp() const;
    void writeCollectionTimestamp (juce::int64 value);

    const juce::File& getLibraryTimestampFile() const noexcept { return libraryTimestampFile; }
    const juce::File& getCollectionTimestampFile() const noexcept { return collectionTimestampFile; }

    /** The next collection sync asks for everything. Set from any thread; taken by the
        collection sync that reads it, and set again when that sync fails.
    */
    std::atomic<bool> forceFullCollectionSync{false};

    /** The fraction of the running download, 0 to 1; kept only while the status shows. */
    std::atomic<double> progress{0.0};

    /** The status item of the downloads; null unless showStatus was asked for. */
    SvStatusReporter::Item* getStatusTask() const noexcept { return statusTask.get(); }

private:
    void migrateFavouritesIfRequired();

    static juce::int64 readTimestamp (const juce::File& file);
    static void writeTimestamp (const juce::File& file, juce::int64 value);

    Services services;
    const juce::File libraryTimestampFile, collectionTimestampFile;
    std::unique_ptr<SvStatusReporter::Item> statusTask;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloudItemInboundSynchroniser)
};
