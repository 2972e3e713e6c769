#pragma once

#include "product_or_collection_id.h"

#include <database/cloud_item.h>
#include <foundation/sv_startup_class_interface.h>
#include <foundation/sv_status_reporter.h>
#include <foundation/sv_tag_manager_api_interface.h>
#include <foundation/z_simple_file_logger.h>

#include <network/sv_url.h>
#include <svsdk/sv_tag.h>

#include <zel/zel_multi_async_updater.h>

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

struct PreviewLink;
struct SvCollectionRow;
class HeaderBasedAuthenticator;
class LocalSampleDatabase;

//==============================================================================
/** A program version as the service writes it: major.minor.patch. */
struct ClientVersion
{
    int major = 0, minor = 0, patch = 0;

    /** Reads "7.2.5"; missing parts and parts without leading digits read as 0, a part of more
        digits than an int holds as the largest int. */
    static ClientVersion fromString (const juce::String& text);
    juce::String toString() const;

    bool operator<(const ClientVersion& other) const noexcept
    {
        if (major != other.major)
            return major < other.major;
        if (minor != other.minor)
            return minor < other.minor;
        return patch < other.patch;
    }

    bool operator== (const ClientVersion& other) const noexcept
    {
        return major == other.major && minor == other.minor && patch == other.patch;
    }
};

/** The service's answer to the client version check. */
struct ClientVersionInfo
{
    ClientVersion yourVersion, latestVersion, earliestSupportedVersion;
    bool upgrade = false;
    juce::String message;
};

/** What went wrong with a request, for callers that want more than the outcome. */
struct RequestError
{
    int statusCode = 0;
    juce::String responseText;
    juce::String errorText;
};

//==============================================================================
/** The price of a pack for the signed-in user. A negative integer after an answer means the
    service could not price the pack.
*/
struct PackPriceInfo
{
    int originalPrice = -1;
    int priceNowForUser = -1;
    int pointsSpentOnSeparateItems = -1;
    int priceIfItemsBoughtSeparately = -1;
    bool isPartialPurchase = false;
    bool isPurchasedAlready = false;
    float gbpPrice = -1.0f;

    /** "originalPrice 10; priceNowForUser 8; ...; isPurchasedAlready false", for the API log;
        the pound price is left out.
    */
    juce::String toString() const;
};

/** One of the user's favourite products. */
struct FavouriteProduct
{
    int productId = -1;

    /** The service's time of the favouriting, as the answer gives it. */
    juce::int64 favouritedAt = 0;
};

/** What a purchase request that reports the service's errors in detail ends in. */
struct ShopResult
{
    int outcome = 0;
    RequestError error;
};

//==============================================================================
/**
    The client side of the web service: one operation per request the application can make, and
    the state all of them share (the API log, the online state and its listeners, the login state,
    the API's own status-bar item and the authenticator).

    Callers hold the client through this interface, so services can be tested against a fake.
    Every request blocks its calling thread until the answer is in and returns a ServerOutcome
    code; no operation throws.
*/
class GenericApi : public svsdk::StartupClassInterface, public svsdk::TagManagerApiInterface
{
public:
    //==============================================================================
    /** The result of the last token request. */
    enum LoginState : int
    {
        none = 0,     ///< no token asked for yet
        rejected = 1, ///< the service refused the credentials
        loggedIn = 2,
        offline = 3 ///< the service or the network failed: requests are not sent
    };

    //==============================================================================
    /** Told on the message thread whenever the client goes online or offline. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onlineStateChanged (bool online) = 0;
    };

    //==============================================================================
    /**
        Describes one paged list of items that the service hands out page by page; the paged
        download imports it into a library database. The type code chooses the route.
    */
    class DownloadSpecification
    {
    public:
        virtual ~DownloadSpecification() = default;

        /** 100 library, 101 product, 102 search, 103 order, 104 collection. */
        virtual int getTypeCode() const = 0;

        /** What the download is doing, for progress texts and the API log. */
        virtual juce::String getDescription() const = 0;

        /** The number of items asked for per page. */
        virtual int getPageSize() const { return 200; }

        /** Whether pages are asked for with POST rather than GET. */
        virtual bool usePost() const { return false; }
    };

    /** The user's library, changed since a server time. */
    class UserLocalSampleDatabaseSpecification : public DownloadSpecification
    {
    public:
        explicit UserLocalSampleDatabaseSpecification (juce::int64 sinceTime = 0) : since (sinceTime) {}

        int getTypeCode() const override { return 100; }
        juce::String getDescription() const override { return "Updating your library"; }

        juce::int64 since;
    };

    /** The contents of one store product. */
    class ProductSpecification : public DownloadSpecification
    {
    public:
        explicit ProductSpecification (int product = -1) : productId (product) {}

        int getTypeCode() const override { return 101; }
        juce::String getDescription() const override { return "Getting product info"; }
        int getPageSize() const override { return 1500; }

        int productId;
    };

    /** A store search, optionally for items similar to one reference sound. */
    class SearchSpecification : public DownloadSpecification
    {
    public:
        /** How the reference sound is matched. */
        enum MatchKind : int
        {
            noMatch = 0,
            rhythm = 2,
            harmony = 3
        };

        int getTypeCode() const override { return 102; }
        juce::String getDescription() const override { return "Getting search results"; }
        int getPageSize() const override { return 50; }
        bool usePost() const override { return true; }

        juce::String query;
        juce::String seed; // empty: none sent
        std::vector<std::pair<juce::String, juce::String>> extraParameters;
        juce::String matchSha;
        int matchKind = noMatch; // any value but 0 and 2 matches harmony

        /** Filled by each page with the products and collections related to the results. */
        std::vector<ProductOrCollectionId> related;
    };

    /** The contents of one order. */
    class OrderSpecification : public DownloadSpecification
    {
    public:
        explicit OrderSpecification (int order = -1) : orderId (order) {}

        int getTypeCode() const override { return 103; }
        juce::String getDescription() const override { return "Getting order info"; }

        int orderId;
    };

    /** A collection's items, changed since a server time. */
    class SvCollectionLocalSampleDatabaseSpecification : public DownloadSpecification
    {
    public:
        SvCollectionLocalSampleDatabaseSpecification (const juce::Uuid& collection = juce::Uuid::null(),
                                                      juce::int64 sinceTime = 0)
            : collectionUuid (collection), since (sinceTime)
        {
        }

        int getTypeCode() const override { return 104; }
        juce::String getDescription() const override { return "Updating collections"; }

        juce::Uuid collectionUuid;
        juce::int64 since;
    };

    //==============================================================================
    /** Message thread: sets up the API log (api.log in the per-user data folder) and creates the
        API's status item on the status reporter, which must outlive the client. The
        authenticator is not owned and may be null.
    */
    GenericApi (SvStatusReporter& status, HeaderBasedAuthenticator* authenticator);

    /** Stops any listener walk, cancels queued notifications and deletes the status item.
        The authenticator is left alone. Message thread.
    */
    ~GenericApi() override;

    //==============================================================================
    // The requests, in a fixed order that every implementation shares.

    /** One entry of getWaveforms(): the texts exactly as the answer holds them. */
    struct WaveformInfo
    {
        juce::String fingerprint;
        juce::String waveform;
    };

    /** Reads the waveform text of the cloud data with the given hash. The waveform is emptied
        when the service answers 404 (which gives ServerOutcome::failed) and left alone when no
        XML came back; an answer without a cloud_data element gives ServerOutcome::rejected.
        Sends nothing while the client is offline.
    */
    virtual int getWaveform (const juce::String& sha, juce::String& waveform) = 0;

    /** Appends the fingerprint and waveform of every cloud data the service knows among the
        hashes, asking for at most 45 per request. Entries of the batches read before a failing
        one stay appended. A null list, or an offline client, sends nothing.
    */
    virtual int getWaveforms (const juce::StringArray& shas, std::vector<WaveformInfo>* results) = 0;

    /** Writes the product catalogue archive (gzip) to a file that does not exist yet. The file
        appears only once the whole archive has arrived; a transfer that broke off leaves no file
        and answers ServerOutcome::failed. An unwritable target answers ServerOutcome::rejected.
    */
    virtual int downloadProductsArchive (const juce::File& target) = 0;

    /** Replaces the text with the MD5 checksum text of the catalogue archive (empty when no
        answer came). Sends nothing (ServerOutcome::noConnection) for a null text or offline.
    */
    virtual int getProductsArchiveMd5 (juce::String* md5) = 0;

    /** Appends the uuids of the shop's tags. Sends nothing (ServerOutcome::noConnection) for a
        null list.
    */
    virtual int getAllShopTagUuids (std::vector<juce::Uuid>* uuids) = 0;

    /** The signed-in user's account record (/api/me.xml). The holder receives the answer only
        when one came back as XML; it is left alone otherwise. Sends nothing while the client is
        offline.
    */
    virtual int requestUserData (std::unique_ptr<juce::XmlElement>& result) = 0;

    /** A store page's layout. An empty name (or "/") asks for the home page; slashes around the
        name are dropped. The holder receives the parsed answer, or nothing; a null holder sends
        nothing and answers ServerOutcome::noConnection.
    */
    virtual int getLayout (const juce::String& pageName, std::unique_ptr<juce::XmlElement>* result) = 0;

    /** A sidebar's layout, by its name as the layouts give it (an extension included). The holder
        receives the parsed answer, or nothing; a null holder sends nothing.
    */
    virtual int getSidebarLayout (const juce::String& sidebarName,
                                  std::unique_ptr<juce::XmlElement>* result) = 0;

    /** The support sidebar's layout; as getSidebarLayout(). */
    virtual int getSupportSidebarLayout (std::unique_ptr<juce::XmlElement>* result) = 0;
    /** Creates a tag of the user's tag tree on the service. The uuids are sent as given (dashed
        text); the colour is an ARGB value whose alpha is not sent. The answer is not read.
    */
    virtual int createTag (const juce::String& uuid, const juce::String& name, const juce::String& parentUuid,
                           juce::uint32 colour) = 0;

    /** Deletes a tag (uuid as dashed text) on the service. */
    virtual int deleteTag (const juce::String& uuid) = 0;

    /** Sends a tag's new name, colour (its alpha is not sent) and parent, exactly as the record
        holds it (a null parent goes as the null uuid).
    */
    virtual int updateTag (const svsdk::SvTag& tag) = 0;

    /** The shop's description text of a product; empty on any failure. */
    virtual juce::String getProductDescription (int productId) = 0;

    /** The shop's cover image of a product; null on any failure. The cover's address comes from
        the shop's answer, so it is fetched over https only, without the access token, and an
        image larger than a cover can be is refused.
    */
    virtual juce::Image getProductCoverImage (int productId) = 0;

    /** Uploads a file as new cloud data (the service computes the hash itself; the sha is not
        sent). The part is named after the file's own name, never its folders. An empty path or a
        missing file gives ServerOutcome::rejected without sending. Sends nothing while offline.
    */
    virtual int uploadCloudData (const juce::String& sha, const juce::String& filePath) = 0;

    /** The service's clock, as the number it writes; the value is left alone when no answer
        came. Sends nothing while the client is offline.
    */
    virtual int getServerTimestamp (juce::int64& serverTime) = 0;
    /** The values createCloudItemFull() reads: "pinned", "favourite_added_date", "bpm" and
        "format".
    */
    using ItemAttributes = std::map<juce::Identifier, juce::String>;

    /** Creates an item with its details. A folder sends its pinned state (only when the map has
        one); a file also sends its favourite time, tempo and format (empty when the map has
        none) and its cloud data's fingerprint. The answer is not read.
    */
    virtual int createCloudItemFull (const juce::String& uuid, const juce::String& parentUuid,
                                     const juce::String& name, const juce::String& cloudDataFingerprint,
                                     const juce::String& description, bool isDirectory,
                                     ItemAttributes attributes) = 0;

    /** Creates an item from its uuid, parent and name alone. */
    virtual int createCloudItem (const juce::String& uuid, const juce::String& parentUuid,
                                 const juce::String& name) = 0;

    /** Adds tags to an item on the service (uuids as dashed text, in list order). */
    virtual int addTagsToItem (const juce::String& itemUuid, const juce::StringArray& tagUuids) = 0;

    /** Sets one tag on many items (add true) or takes it off them (add false). */
    virtual int massTagItems (const juce::StringArray& itemUuids, const juce::String& tagUuid, bool add) = 0;

    /** Takes tags off an item on the service. */
    virtual int removeTagsFromItem (const juce::String& itemUuid, const juce::StringArray& tagUuids) = 0;

    /** The answer of cloudDataExists(). */
    struct CloudDataExistsResult
    {
        int outcome = 3; // ServerOutcome::noConnection until an answer says otherwise
        bool exists = false;
    };

    /** Asks whether the service already holds cloud data with this hash; exists is only
        meaningful when the outcome is ServerOutcome::success. Sent in every login state.
    */
    virtual CloudDataExistsResult cloudDataExists (const juce::String& sha) = 0;

    /** Reads one item into the record (left alone when no XML came back). A null record gives
        ServerOutcome::noConnection without sending.
    */
    virtual int getCloudItem (const juce::String& uuid, CloudItemData* item) = 0;

    /** Appends the items the service knows among the uuids, asking for at most 45 per request.
        Stops with ServerOutcome::cancelled after an answer when the calling thread (may be null)
        has been asked to exit; items appended before a stop or a failure stay. An empty list
        answers ServerOutcome::success without sending; a null vector ServerOutcome::noConnection.
    */
    virtual int getCloudItems (const juce::StringArray& uuids, std::vector<CloudItemData>* items,
                               juce::Thread* callingThread) = 0;

    /** Appends the items the service finds similar to one item, by rhythm when asked to.
        Gives ServerOutcome::cancelled after the answer when the calling thread (may be null) has
        been asked to exit; a null vector gives ServerOutcome::noConnection without sending.
    */
    virtual int getMatchingCloudItems (const juce::String& uuid, std::vector<CloudItemData>* items,
                                       juce::Thread* callingThread, bool rhythm) = 0;

    /** Sets one field of an item on the service. */
    virtual int setCloudItemField (const juce::String& uuid, const juce::String& fieldName,
                                   const juce::String& value) = 0;

    // The collection requests; SvCollectionRow is the record of api/sv_collection_row.h.

    /** Adds a product to the user's favourites. */
    virtual int favouriteProduct (int productId) = 0;

    /** Removes a product from the user's favourites. */
    virtual int unfavouriteProduct (int productId) = 0;

    /** Appends the user's favourite products. Sends nothing (ServerOutcome::rejected) for a
        null list; an answer of 200 that is not XML succeeds without appending.
    */
    virtual int getFavouriteProducts (std::vector<FavouriteProduct>* products) = 0;

    /** Appends every collection of the user changed since a server time (-1: all of them),
        page by page. Records of pages read before a failure stay appended.
    */
    virtual int getCollectionsSince (std::vector<SvCollectionRow>& rows, juce::int64 since) = 0;

    /** Appends the first page (30) of a collection list: the given address, or the user's
        collections when it is empty. The address is the service's text: only a path "/api/…" of
        the API or an address of the API's origin is asked; any other is refused without sending
        (ServerOutcome::rejected, a WARNING "refused collection list address").
    */
    virtual int getCollectionList (std::vector<SvCollectionRow>& rows, const juce::String& address) = 0;

    /** Creates a collection; a record without a name is refused (2), one without an id gives 4.
        Neither sends anything.
    */
    virtual int createCollection (const SvCollectionRow& row) = 0;

    /** Asks the service to make the user's list of favourite items. */
    virtual int postUserFavourites() = 0;

    /** Sends a collection's fields, and a new cover image when a file path is given. A record
        without a name or without an id is refused (2) without sending.
    */
    virtual int updateCollection (const SvCollectionRow& row, const juce::String& imageFilePath) = 0;

    virtual int deleteCollection (const juce::Uuid& collection) = 0;
    virtual int favouriteCollection (const juce::Uuid& collection) = 0;
    virtual int unfavouriteCollection (const juce::Uuid& collection) = 0;
    virtual int addItemsToCollection (const juce::Uuid& collection, const std::vector<juce::Uuid>& items) = 0;
    virtual int removeItemsFromCollection (const juce::Uuid& collection,
                                           const std::vector<juce::Uuid>& items) = 0;

    /** Appends the records of the given collections, all asked for in one request. */
    virtual int getCollectionsByIds (const std::vector<juce::Uuid>& collections,
                                     std::vector<SvCollectionRow>& rows) = 0;

    /** Asks for a link that shares the collection; the link is left alone when the answer has
        none.
    */
    virtual int shareCollection (const juce::Uuid& collection, juce::String& link) = 0;

    /**
        Appends one page of a search through the collections.

        @param totalCount, pagesCount  set when the answer tells them; either may be null
        @param genre                   the null uuid for every genre
        @param query                   empty for no text
        @param orderField              0 creation time, 1 time of the last change, 2 name
        @param orderDirection          1 descending, anything else ascending
        @param withoutPublic           true to leave out other users' public collections
    */
    virtual int searchCollections (std::vector<SvCollectionRow>& rows, int* totalCount, int* pagesCount,
                                   int page, int pageSize, const juce::String& query, const juce::Uuid& genre,
                                   int orderField, int orderDirection, bool withoutPublic) = 0;

    /**
        Reads a collection's cover from the address the service named for it into memory.

        The address is the service's data, so only https is fetched (the image can then be
        neither read nor changed on the way); the token goes along only to the service's own
        addresses (SonivaultApi::mayCarryToken()), any other address is fetched as it is. A body
        longer than SvProductRequests::maxCoverBytes is refused like the other covers.

        @returns ServerOutcome::success with the whole body in `body`; ServerOutcome::rejected,
                 without sending, for an address that is not https, and for a body too long;
                 ServerOutcome::failed for a body that broke off; otherwise the outcome of the
                 status. Sends nothing while the client is offline.
    */
    virtual int downloadCollectionImage (const juce::String& address, juce::MemoryBlock& body) = 0;

    /** One page of a paged list: appends the page's items and reports the page and item counts
        that the service announces (left alone when it announces none). When a tag set is given
        the tags the page lists are inserted. An answer whose status is not a success is the
        outcome of that status, whatever its body: nothing is appended and the counts stay.
        Any thread.
    */
    virtual int downloadPage (int page, int& pagesCount, int& totalCount, std::vector<CloudItemData>& items,
                              DownloadSpecification& pagedList, std::set<juce::Uuid>* tagUuids) = 0;

    /** Deletes an item on the service; sent in every login state. */
    virtual int deleteCloudItem (const juce::String& uuid) = 0;

    /** The address of an item's preview. Noised is set when the service had only the preview
        with added noise. Both are reset first, so they are empty and false after a failure.
    */
    virtual int getPreviewUrl (const juce::String& uuid, SvURL& previewUrl, bool& noised) = 0;

    /** The preview addresses of many items, all asked for in one request. The list is cleared
        first; answered items without preview data are left out. Gives
        ServerOutcome::noConnection when no XML came back. PreviewLink is the record of
        api/preview_link.h.
    */
    virtual int getPreviewUrls (const juce::StringArray& uuids, std::vector<PreviewLink>& links) = 0;

    /** Reads the fingerprint of an item's cloud data; left alone when the answer has none.
        Sends nothing while the client is offline.
    */
    virtual int getFingerprint (const juce::String& uuid, juce::String& fingerprint) = 0;

    /** The address an item's file is downloaded from (empty when the answer has none; left
        alone when no XML came back). Sends nothing while the client is offline.
    */
    virtual int getDownloadUrl (const juce::String& uuid, juce::String& address) = 0;

    /** Told between the chunks of downloadToFile(): the context given with it, the bytes
        written so far and the length the server announced (-1 when none). Answer false to stop.
    */
    using DownloadProgressCallback = bool (void* context, int bytesWritten, int totalLength);

    /**
        Downloads an address (fetched as it is: no client parameters, no authorization) into a
        file. The body goes to a hidden temporary file beside the target, which replaces the
        target only once the whole announced body has arrived; a failed, broken off or stopped
        transfer leaves the target as it was and no temporary file. Missing folders are created.

        @param error  when not null, gets the HTTP status, the body of a refusal and the text of
                      a local failure
        @returns ServerOutcome::success once the target holds the body; ServerOutcome::rejected
                 for a local failure (folder, file, write, move); ServerOutcome::failed for a
                 transfer that broke off; ServerOutcome::cancelled when the callback stopped it;
                 otherwise the outcome of the status. Sends nothing while the client is offline.
    */
    virtual int downloadToFile (const juce::String& address, const juce::String& targetPath,
                                DownloadProgressCallback* callback, void* callbackContext,
                                RequestError* error) = 0;

    /** Adds a store item's demo to the user's library. Sends nothing while offline. */
    virtual int addDemo (const juce::String& uuid) = 0;

    /** The address of the store page of the product an item belongs to (empty when the answer
        has none; left alone when no XML came back). Sends nothing while offline.
    */
    virtual int getProductUrl (const juce::String& uuid, juce::String& address) = 0;

    /** Appends the ids (above 0) of the products of a shop view. Sends nothing
        (ServerOutcome::failed) for a null list; an answer that is not XML gives
        ServerOutcome::noConnection whatever its status.
    */
    virtual int getProductIdsForView (const juce::String& viewName, std::vector<int>* productIds) = 0;

    /** Buys single items (dashed uuids) with the user's points and appends the bought items. */
    virtual ShopResult buyItems (const juce::StringArray& itemUuids, std::vector<CloudItemData>& items) = 0;

    /** Buys a product without its items; the order id names the order whose items can then be
        fetched. An answer without an order id is a failure (ServerOutcome::failed, id -1); the
        id is left alone when no XML came back.
    */
    virtual ShopResult buyProduct (int productId, int& orderId) = 0;

    /** Buys a product and appends its items. Sends nothing (ServerOutcome::failed) for a null
        list; an answer that is not XML gives ServerOutcome::noConnection whatever its status.
    */
    virtual int buyProductItems (int productId, std::vector<CloudItemData>* items) = 0;

    /** Fills the record with the user's price of a pack (its defaults when no XML came back).
        Sends nothing offline (ServerOutcome::noConnection) or for a null record
        (ServerOutcome::rejected).
    */
    virtual int getPackPriceInfo (int productId, PackPriceInfo* info) = 0;

    /** The first 200 catalogue products changed since a server time, as one XML answer.
        ServerOutcome::success when an XML answer arrived, else ServerOutcome::noConnection.
    */
    virtual int getCloudProductsXml (juce::int64 since, std::unique_ptr<juce::XmlElement>& answer) = 0;

    /** Hands every catalogue product changed since a server time to the callback, page after
        page; a callback answer of false stops the walk (ServerOutcome::cancelled).
    */
    virtual int getCloudProductsSince (juce::int64 since,
                                       std::function<bool (const juce::XmlElement&)> onProduct) = 0;

    /** Records the result of the client version check: whether requests may be sent from now
        on. Answers whether the check had already run before.
    */
    virtual bool setVersionCheckResult (bool enabled) = 0;

    /** True once requests may be sent (the client version check passed). Any thread. */
    virtual bool isApiEnabled() = 0;

    /** Web links that open the shop and the account pages with the user already signed in. */
    virtual SvURL getPointsShopUrl() = 0;
    virtual SvURL getProductShopUrl (int productId) = 0;
    virtual SvURL getMyAccountUrl() = 0;

    /** The news image the web site wants shown. */
    struct NewsImage
    {
        int id = -1;
        juce::String name, url;
        int width = 0, height = 0;

        /** "id 3; name n; url u; width 10; height 20; ", for the API log. */
        juce::String toString() const;
    };

    /** Fills the record from the web site's current news; it keeps its values when no answer
        came. The record is written to the API log either way.
    */
    virtual int getNewsImage (NewsImage& image) = 0;

    /** Tells the web site not to show that news item to this user again. */
    virtual int markNewsItemRead (int newsId) = 0;

    /** Asks the service whether this version of the program may use it. */
    virtual int checkClientVersion (ClientVersionInfo& info) = 0;

    /** The tag catalogue may ask as soon as requests may be sent. */
    bool isTagServiceReady() override { return isApiEnabled(); }

    //==============================================================================
    /** Appends one line to api.log: level 0 is prefixed "ERR: ", 1 "W  : ", 2 "   : ", any other
        level writes the text alone. Any thread.
    */
    void log (int level, const juce::String& text);

    /** The file the API log appends to. */
    const juce::File& getLogFile() const noexcept { return apiLog.getFile(); }

    //==============================================================================
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Any thread: queues telling the listeners, on the message thread, when the state differs
        from the one they were last told. Newest listener first.
    */
    void setOnline (bool shouldBeOnline);

    /** The state last told to the listeners. Written on the message thread; read from any
        thread (the local API's workers ask it), hence atomic.
    */
    bool isOnline() const noexcept { return online.load(); }

    //==============================================================================
    /** The result of the last token request; written by the token renewal only. */
    std::atomic<int> loginState{none};

    /** The API's own status item. Its texts may be set from any thread. */
    SvStatusReporter::Item& getStatusBarItem() noexcept { return *statusBarItem; }

    /** Where the requests report their errors, and where the services built on the client make
        their own status items.
    */
    SvStatusReporter& getAppStatus() noexcept { return appStatus; }
    HeaderBasedAuthenticator* getAuthenticator() const noexcept { return authenticator; }

private:
    void notifyOnlineState (bool newState);

    zel::MultiAsyncUpdater callQueue;
    SimpleFileLogger apiLog;
    SvStatusReporter& appStatus;
    std::unique_ptr<SvStatusReporter::Item> statusBarItem;
    HeaderBasedAuthenticator* const authenticator;
    std::atomic<bool> online{true}; // written on the message thread only

    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenericApi)
};

//==============================================================================
/**
    What every request to the web service ends in, whatever went wrong underneath.

    The server queue decides the fate of an edit by it: success and rejected end the edit, the
    others are tried again later.
*/
struct ServerOutcome
{
    enum Code : int
    {
        success = 0,      ///< HTTP 200
        failed = 1,       ///< any status not listed here, the service's "API disabled" 555 and every 5xx
        rejected = 2,     ///< 400 to 499: sending it again will not help
        noConnection = 3, ///< no answer at all, or nothing sent because the client is offline
        cancelled = 4     ///< the transfer was cancelled (998), or the caller asked to stop
    };

    /** The outcome of a final HTTP status. */
    static int fromStatus (int httpStatus) noexcept;

    /** Imports a paged item list into a library database, page after page, on the calling
        (worker) thread.

        Each page is asked for up to six times; the retry hook runs after every failed attempt.
        The page callback (may be empty) sees each page that brought items with the progress so
        far (0 to 1); answering false stops the download. The change callback runs once at the
        end when the import changed anything. Pages imported before a stop or a failure stay.

        @param updatedRows  receives the number of records that were applied
        @returns 0 when every page was imported; 1 when stopped, refused by the page callback, a
                 page came back empty in the middle of the list or the import failed; otherwise
                 the outcome of the page that kept failing
    */
    static int downloadPages (int& updatedRows, GenericApi::DownloadSpecification& pagedList,
                              const std::function<bool()>& shouldStop, const std::function<void()>& onRetry,
                              GenericApi* api, LocalSampleDatabase* database,
                              const std::function<bool (double, const std::vector<CloudItemData>&)>& onPage,
                              const std::function<void()>& onChanged);

    /** How often one page is asked for before the download gives up. */
    static constexpr int maxPageAttempts = 6;
};
