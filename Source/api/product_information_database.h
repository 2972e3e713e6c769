#pragma once

#include <database/z_sqlite.h>
#include <foundation/sv_startup_class_interface.h>
#include <foundation/z_file_logger.h>

#include <juce_events/juce_events.h>

#include <mutex>
#include <set>
#include <vector>

class GenericApi;
class SimpleMessageManager;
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

    /** Enabled products of a genre, highest id first, at most maxCount: with searchGenreList
        those whose genre list holds a genre beginning with the text, else those whose main genre
        begins with it.
    */
    std::vector<int> getProductIdsByGenre (const juce::String& genre, int maxCount, bool searchGenreList);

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductInformationDatabase)
};
