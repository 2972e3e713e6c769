#pragma once

#include <database/z_sqlite.h>
#include <foundation/sv_message_manager.h>
#include <foundation/sv_startup_class_interface.h>
#include <foundation/z_file_logger.h>
#include <zel/zel_multi_async_updater.h>

#include "product_field_mapping.h"

#include <juce_events/juce_events.h>

#include <mutex>
#include <set>
#include <vector>

class GenericApi;
class ProductInformationDatabase;

namespace svsdk
{
class SearchQuery;
class TagManager;
} // namespace svsdk

//==============================================================================
/**
    One product of the catalogue, read from the product information database on every call.

    Cheap to copy: it holds the product id and the database. The id -1 names no product; every
    accessor then answers the empty text, 0 or an empty list without touching the database, as it
    does for a product missing from the table or a value stored as NULL.
*/
class ProductInfo
{
public:
    /** A record of a product; the database must outlive it. */
    ProductInfo (int id, ProductInformationDatabase& productDatabase) noexcept
        : productId (id), database (&productDatabase)
    {
    }

    int getProductId() const noexcept { return productId; }

    /** The database the record reads; the catalogue's image components take their options from it. */
    ProductInformationDatabase& getDatabase() const noexcept { return *database; }

    /** The text of one column of the product's row. Only the table's own column names are read
        (see ProductInformationDatabase::isColumnName()); any other name answers the empty text
        without a query, since the name becomes part of the statement.
    */
    juce::String getProductString (const juce::String& column) const;

    /** The integer of one column of the product's row; 0 for a name outside the table's columns. */
    int getProductInt (const juce::String& column) const;

    juce::String getProductTitle() const { return getProductString ("title"); }
    juce::String getDescription() const { return getProductString ("description"); }
    juce::String getLabelName() const { return getProductString ("labelname"); }
    juce::String getMainGenre() const { return getProductString ("maingenre"); }
    juce::String getCoverImageUrl() const { return getProductString ("coverImageUrl"); }
    juce::String getBannerImageUrl() const { return getProductString ("bannerImageUrl"); }
    int getLabelId() const { return getProductInt ("labelid"); }

    /** The release time as milliseconds since 1970, reading the stored ISO 8601 text
        (year-month-dayThh:mm:ss) as local time; 0 when no time is stored.
    */
    juce::int64 getReleaseDate() const;

    /** The texts of the child elements of a list column stored as XML ("genres",
        "contentTypes"), in document order; empty when the value does not parse.
    */
    juce::StringArray getProductStringList (const juce::String& column) const;

private:
    int productId;
    ProductInformationDatabase* database;
};

//==============================================================================
/**
    The local copy of the store catalogue: one row per product in the table PRODUCTS of a
    database file per server selection ("pid.db", "pid_staging.db", "pid_dev.db", "pid_local.db"
    in the user data folder), so that switching services never mixes catalogues.

    Every query may be called from any thread: each runs on the calling thread's own connection
    and sees committed data while an update writes from another thread. The queries never fail
    loudly: a missing database or row gives empty results.
*/
class ProductInformationDatabase : private juce::Thread,
                                   private juce::Timer,
                                   public svsdk::StartupClassInterface
{
public:
    /** Told on the message thread after the catalogue has been updated. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void productInformationUpdated() = 0;
    };

    /** Opens (or creates) the database of the selected server and prepares its table; after a
        successful set-up starts the housekeeping thread and its hourly timer. Both arguments are
        borrowed and must outlive this object.
    */
    ProductInformationDatabase (GenericApi& api, SimpleMessageManager& messageBus);

    /** Stops the housekeeping thread (20 s at most) and closes the database. */
    ~ProductInformationDatabase() override;

    bool isReady() const override { return true; }

    //==============================================================================
    /** The database file's base name for a server selection: "pid", "pid_staging", "pid_dev" or
        "pid_local" for 0 to 3, empty for any other value.
    */
    static juce::String getBaseNameForServerSelection (int serverSelection);

    /** The table's columns in table order. */
    static const juce::StringArray& getColumnNames();

    /** True when the text is exactly one of the table's column names. Queries that place a
        column name into their statement accept only these.
    */
    static bool isColumnName (const juce::String& column);

    /** True when the table was set up; false when the database file could not be opened. */
    bool isOpen() const noexcept { return tableReady; }

    /** The database file in use. */
    juce::File getDatabaseFile() const;

    //==============================================================================
    /** The id of the first enabled product's label of that name (case ignored); -1, with a
        warning record, when there is none.
    */
    int getLabelIdByName (const juce::String& name);

    /** The ids of every enabled product, highest first. */
    std::vector<int> getEnabledProductIds();

    /** Enabled products whose title, or a word of it, begins with the text (ASCII case
        ignored), highest id first, at most maxCount; empty for an empty text.
    */
    std::vector<int> findProductIdsByTitle (const juce::String& text, int maxCount);

    /** The text with "\\", "%" and "_" each preceded by "\\", so that a "like" pattern with
        "escape '\\'" matches them literally.
    */
    static juce::String escapeLikePattern (const juce::String& text);

    /** Enabled products of a genre, highest id first, at most maxCount: with searchGenreList
        those whose genre list holds a genre beginning with the text, else those whose main genre
        begins with it. The text's "%" and "_" match themselves, not as wildcards.
    */
    std::vector<int> getProductIdsByGenre (const juce::String& genre, int maxCount, bool searchGenreList);

    /** Every product, enabled or not, whose main genre equals the name ignoring case as
        juce::String::equalsIgnoreCase() compares, highest id first.
    */
    std::vector<int> getProductIdsWithMainGenre (const juce::String& genre);

    /** Enabled products whose label name begins with the text, highest id first. */
    std::vector<int> getProductIdsByLabel (const juce::String& labelName);

    /** The products that a search of the store shows: with exactly one included tag, the
        products of that label or main genre (by the tag's top-level type "labels" or "genres");
        otherwise the products whose title matches the query's free text. Empty when the query
        has no criteria.
    */
    std::vector<int> getProductIdsForQuery (svsdk::TagManager& tagManager, const svsdk::SearchQuery& query);

    /** Every distinct main genre, in order; a product without one gives the empty text. */
    juce::StringArray getMainGenres();

    //==============================================================================
    /** Adds a listener, once; any thread. */
    void addListener (Listener* listener);

    /** Removes a listener; any thread. */
    void removeListener (Listener* listener);

    //==============================================================================
    /** The SQLite access of the catalogue, for ProductInfo and the catalogue import. */
    SqliteDB& getDatabase() noexcept { return database; }

    //==============================================================================
    // What the catalogue's image components (ProductImages, in the user interface) read.

    /** True when the option "disable_all_images" was on at construction: every image component
        of the catalogue is then an empty component. Fixed for the object's life.
    */
    bool areImagesDisabled() const noexcept { return imagesDisabled; }

    /** The bus given at construction; default covers repaint when its colour messages come. */
    SimpleMessageManager& getMessageBus() noexcept { return messageBus; }

    /** The client given at construction; the collection covers of store records are fetched
        through it.
    */
    GenericApi& getApi() noexcept { return api; }

private:
    //==============================================================================
    void run() override;
    void timerCallback() override;

    bool setUpTable();
    std::vector<int> selectIds (const juce::String& sql, const juce::StringArray& textParameters,
                                int maxCount);

    //==============================================================================
    std::mutex awaitedProductIdsLock;
    std::set<int> awaitedProductIds; // ids others wait for; the catalogue import clears them

    bool imagesDisabled = false;
    juce::String baseName;

    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;

    SqliteDB database;
    SimpleMessageManager& messageBus;
    juce::File cacheFolder;
    SvDebugLogger log{"ProductInformationDatabase"};
    GenericApi& api;
    static constexpr int schemaVersion = 1;
    juce::File updateTimestampFile;
    bool tableReady = false;

    //==============================================================================
    // Keeping the catalogue in step with the web service. The updates run on the caller's
    // thread (the inbound sync's); the database's own thread only cleans temporary files.
public:
    /** Posted by the browser's "Force product database refresh": the next update starts over. */
    using ForgetUpdateTime = SimpleMessageManager::MessageNoContent<38>;

    /** Posted after an archive import when products someone waited for may have arrived. */
    using AwaitedProductsArrived = SimpleMessageManager::MessageNoContent<41>;

    /** The largest product element the archive import reads; a longer one means the archive is
        not what it should be, and it is not imported.
    */
    static constexpr int maxProductElementBytes = 1024 * 1024;

    /** Brings the catalogue up to a server time (seconds; -1 when the service sent none): the
        whole archive when no update has completed yet, then the changes since the stored time,
        at most once per 30 minutes of server time. Listeners hear of every successful update on
        the message thread. Blocks the calling (worker) thread; checks its stop request between
        records.
    */
    void updateDatabaseFromRecordBasedApi (juce::int64 serverTime);

    /** Imports the catalogue archive unless its checksum equals the one of the last import.
        The archive is imported only when its download was complete and, when the service sent
        a checksum, its MD5 matches it. True when the archive was imported or was current.
    */
    bool updateDatabaseFromPidZip();

    /** Asks for the archive's checksum text (empty when none came) and answers whether it
        differs from the stored one; without a stored one the archive counts as changed.
    */
    bool checkPidZipMd5 (juce::String& checksum);

    /** Imports a decompressed archive in one transaction: every "<product>" element is cut out
        and parsed alone, and products the archive lacks are deleted afterwards. An archive that
        ends inside an element, holds an element over maxProductElementBytes or holds no product
        deletes nothing and answers false; the products stored before that stay.
    */
    bool updateDatabaseFromZipStream (juce::InputStream& stream);

    /** Stores one record of a change list, or adds its id to the deletions when it is marked
        deleted. False when the calling thread has been asked to stop.
    */
    bool handleProductRecord (const juce::XmlElement& record, std::set<int>& deletions);

    /** Inserts or replaces the product of one record. Called by one updating thread at a time. */
    void storeProductRecord (const juce::XmlElement& record);

    /** The server time (seconds) of the last completed update; 0 when there was none. */
    juce::int64 readUpdateTimestamp() const;

    /** Replaces the stored update time; 0 makes the next update import the whole archive. */
    void writeUpdateTimestamp (juce::int64 serverTime);

    /** Makes ids waited for: the next archive import posts AwaitedProductsArrived. Any thread. */
    void addAwaitedProductId (int productId);

    /** Creates the cache folder when missing and deletes its files older than 45 days. */
    void prepareCacheFolder();

    /** Deletes the cache folder with its content and prepares it again. */
    void clearCacheFolder();

    /** Deletes the catalogue downloads left in the application's temporary folder (by a crash,
        say). Nothing else there or elsewhere is touched. False, having done nothing, while an
        update uses its download or another cleaning runs, of this database or of any other one
        sharing the folder (in this process or another).
    */
    bool cleanTemporaryFiles();

    /** Where the catalogue archive is downloaded to: the application's own temporary folder. */
    static juce::File getTemporaryFolder();

    /** The file holding the checksum of the last archive imported completely. */
    juce::File getChecksumFile() const;

    juce::File getCacheFolder() const { return cacheFolder; }

private:
    void notifyListenersOfUpdate();

    std::unique_ptr<ProductFieldMapping> fieldMapping; // made by the first record stored
    SimpleHandlerNoContent<ForgetUpdateTime> resetHandler{messageBus, [this] { writeUpdateTimestamp (0); }};
    zel::MultiAsyncUpdater messageThreadCalls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductInformationDatabase)
};
