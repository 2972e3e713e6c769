#pragma once

#include "generic_api.h"
#include "sv_api_request_sender.h"

#include <network/sv_token_authentication.h>
#include <network/sv_web_input_stream.h>

#include <map>
#include <mutex>
#include <thread>

class SvAccountRequests;
class SvCloudDataRequests;
class SvCloudItemRequests;
class SvCollectionRequests;
class SvItemPageRequests;
class SvProductRequests;
class SvTagRequests;

//==============================================================================
/**
    The cloud API client: the one implementation of GenericApi.

    It owns the token, one request sender (SvApiRequestSender: every request goes through it)
    and one small class per resource of the service, to which the GenericApi operations are
    handed on; it keeps the client's own life: the choice of service, the client version check
    and the web links that sign the user in.

    Until the client version check (started by the constructor on a thread of its own) has
    enabled the client, every request answers 555 "API disabled" without sending.
*/
class SonivaultApi : public GenericApi
{
public:
    /** The service the option "server_selection" chooses. */
    struct ServiceAddresses
    {
        SvURL tokenAddress, apiAddress, webAddress;
    };

    /** The addresses of a selection (0 live, 1 staging, 2 development, 3 local); false for any
        other value, which leaves the live addresses in place.
    */
    static bool getServiceAddresses (int selection, ServiceAddresses& result);

    /** Replaces the addresses of a selection for this process: the addresses are installation
        settings, and tests and local runs point a selection at a server of their own.
    */
    static void setServiceAddresses (int selection, const ServiceAddresses& addresses);

    /** Goes back to the built-in addresses of every selection. */
    static void resetServiceAddresses();

    /** The product shop host: an installation setting, the same for every selection except the
        local one, whose shop is the stand-in's web site. setProductShopAddress() replaces it for
        this process; an empty address goes back to the built-in one.
    */
    static SvURL getProductShopAddress (int selection);
    static void setProductShopAddress (const SvURL& address);

    /** The token address of the selection stored in the options; empty for an invalid value. */
    static SvURL getTokenUrlForServerSelection();

    /** The version this program reports to the service. */
    static constexpr const char* clientVersion = SvApiRequestSender::clientVersion;

    /** The API version this program understands, sent with every request. */
    static constexpr const char* apiVersionSupport = SvApiRequestSender::apiVersionSupport;

    //==============================================================================
    /** Reads the client identification and the server selection from the options and starts
        the client version check. Message thread.
    */
    explicit SonivaultApi (SvStatusReporter& status);

    /** Waits for the version check to end. */
    ~SonivaultApi() override;

    /** Installs the stored user name and the deciphered stored credential in the token and asks
        for a new token.
    */
    void loginWithStoredCredentials();

    /** Runs a password grant with the token's credentials and applies its result to the login
        state, the online state and the error timeout.
    */
    void renewToken();

    //==============================================================================
    /** The request sender's requests, for the code that still sends through the client: see
        SvApiRequestSender::openRequest(), requestXml(), requestXmlPlain() and requestText().
    */
    std::unique_ptr<SvWebInputStream> openRequest (const SvURL& address, bool usePost, int& status,
                                                   RequestError* error, const juce::String& requestCommand);
    std::unique_ptr<juce::XmlElement> requestXml (const SvURL& address, bool usePost, int& status,
                                                  RequestError* error, const juce::String& requestCommand);
    std::unique_ptr<juce::XmlElement> requestXmlPlain (const SvURL& address, int& status,
                                                       const juce::String& requestCommand);
    juce::String requestText (const SvURL& address, bool usePost, int& status, RequestError* error,
                              const juce::String& requestCommand);

    /** Appends "page" and "per_page". */
    static SvURL addPagingParameters (const SvURL& address, int page, int pageSize);

    /** Walks a paged list from page 0, handing every element but the paging block to the
        handler; a handler answer of false ends the walk with ServerOutcome::cancelled.
    */
    int forEachPagedElement (const SvURL& address,
                             const std::function<bool (const juce::XmlElement&)>& handler);

    /** False when a token answer is the service's "LIMITS EXCEEDED" refusal (whose message is
        shown once per process), true otherwise.
    */
    static bool checkLimitsExceeded (const juce::String& answerText);

    /** True when another error event was posted less than ten seconds ago; every call counts as
        a new event.
    */
    bool isErrorReportThrottled();

    //==============================================================================
    /** True once the client version check has run. */
    bool isReady() const override { return versionChecked.load(); }

    bool setVersionCheckResult (bool enabled) override;
    bool isApiEnabled() override;
    SvURL getPointsShopUrl() override;
    SvURL getProductShopUrl (int productId) override;
    SvURL getMyAccountUrl() override;
    int checkClientVersion (ClientVersionInfo& info) override;

    // Paged item lists (SvItemPageRequests).
    int downloadPage (int page, int& pagesCount, int& totalCount, std::vector<CloudItemData>& items,
                      DownloadSpecification& pagedList, std::set<juce::Uuid>* tagUuids) override;

    /** The address of a paged list without its paging parameters; empty for a null
        description or an unknown type.
    */
    SvURL makeSpecificationUrl (const DownloadSpecification* pagedList) const;

    /** The API path for a route: the API address with its path replaced. */
    SvURL apiUrl (const juce::String& path) const { return sender->apiUrl (path); }

    /** The selected service's API address. */
    const SvURL& getApiBaseUrl() const noexcept { return sender->getApiBaseUrl(); }

    /** The selected service's web site address. */
    const SvURL& getWebBaseUrl() const noexcept { return sender->getWebBaseUrl(); }

    /** The token every request to the service carries. */
    OAuthAuthenticationToken& getToken() noexcept { return token; }

    /** The service's API version from the last "API-VERSION" answer header; 1 before any. */
    int getApiVersion() const noexcept { return sender->getApiVersion(); }

    /** Milliseconds since 1970 of the service's last answer; 0 before the first. */
    juce::int64 getLastServerAnswerTime() const noexcept { return sender->getLastServerAnswerTime(); }

    /** The clock that turns lasting connection failures into the offline state. */
    ErrorTimeout& getErrorTimeout() noexcept { return sender->getErrorTimeout(); }

    /** The sender every request of this client goes through. */
    SvApiRequestSender& getRequestSender() noexcept { return *sender; }

    /** Serialises the creation of download folders. */
    juce::CriticalSection& getFolderLock() noexcept;

    //==============================================================================
    // The operations, each handed on to the class of its resource.

    // Account (SvAccountRequests).
    int requestUserData (std::unique_ptr<juce::XmlElement>& result) override;
    int getLayout (const juce::String& pageName, std::unique_ptr<juce::XmlElement>* result) override;
    int getSidebarLayout (const juce::String& sidebarName,
                          std::unique_ptr<juce::XmlElement>* result) override;
    int getSupportSidebarLayout (std::unique_ptr<juce::XmlElement>* result) override;
    int getServerTimestamp (juce::int64& serverTime) override;
    int getNewsImage (NewsImage& image) override;
    int markNewsItemRead (int newsId) override;

    // Products, prices and the shop (SvProductRequests).
    int downloadProductsArchive (const juce::File& target) override;
    int getProductsArchiveMd5 (juce::String* md5) override;
    int getAllShopTagUuids (std::vector<juce::Uuid>* uuids) override;
    juce::String getProductDescription (int productId) override;
    juce::Image getProductCoverImage (int productId) override;
    int favouriteProduct (int productId) override;
    int unfavouriteProduct (int productId) override;
    int getFavouriteProducts (std::vector<FavouriteProduct>* products) override;
    int getProductIdsForView (const juce::String& viewName, std::vector<int>* productIds) override;
    ShopResult buyItems (const juce::StringArray& itemUuids, std::vector<CloudItemData>& items) override;
    ShopResult buyProduct (int productId, int& orderId) override;
    int buyProductItems (int productId, std::vector<CloudItemData>* items) override;
    int getPackPriceInfo (int productId, PackPriceInfo* info) override;
    int getCloudProductsXml (juce::int64 since, std::unique_ptr<juce::XmlElement>& answer) override;
    int getCloudProductsSince (juce::int64 since,
                               std::function<bool (const juce::XmlElement&)> onProduct) override;

    // Tags (SvTagRequests). Uuids given as text must be dashed uuids: anything else is refused
    // (2) without sending, since it would end up in the request's path.
    int createTag (const juce::String& uuid, const juce::String& name, const juce::String& parentUuid,
                   juce::uint32 colour) override;
    int deleteTag (const juce::String& uuid) override;
    int updateTag (const svsdk::SvTag& tag) override;
    int addTagsToItem (const juce::String& itemUuid, const juce::StringArray& tagUuids) override;
    int massTagItems (const juce::StringArray& itemUuids, const juce::String& tagUuid, bool add) override;
    int removeTagsFromItem (const juce::String& itemUuid, const juce::StringArray& tagUuids) override;
    int downloadTags (std::unique_ptr<juce::XmlElement>& answer) override;

    /** A colour as the service takes it: the lower-case hexadecimal digits of red, green and
        blue without leading zeros ("ff" for opaque blue, "0" for black); alpha is dropped.
    */
    static juce::String colourToWire (juce::uint32 argb);

    // Collections (SvCollectionRequests).
    int getCollectionsSince (std::vector<SvCollectionRow>& rows, juce::int64 since) override;
    int getCollectionList (std::vector<SvCollectionRow>& rows, const juce::String& address) override;
    int createCollection (const SvCollectionRow& row) override;
    int postUserFavourites() override;
    int updateCollection (const SvCollectionRow& row, const juce::String& imageFilePath) override;
    int deleteCollection (const juce::Uuid& collection) override;
    int favouriteCollection (const juce::Uuid& collection) override;
    int unfavouriteCollection (const juce::Uuid& collection) override;
    int addItemsToCollection (const juce::Uuid& collection, const std::vector<juce::Uuid>& items) override;
    int removeItemsFromCollection (const juce::Uuid& collection,
                                   const std::vector<juce::Uuid>& items) override;
    int getCollectionsByIds (const std::vector<juce::Uuid>& collections,
                             std::vector<SvCollectionRow>& rows) override;
    int shareCollection (const juce::Uuid& collection, juce::String& link) override;
    int searchCollections (std::vector<SvCollectionRow>& rows, int* totalCount, int* pagesCount, int page,
                           int pageSize, const juce::String& query, const juce::Uuid& genre, int orderField,
                           int orderDirection, bool withoutPublic) override;
    int downloadCollectionImage (const juce::String& address, juce::MemoryBlock& body) override;

    /** Reads one collection element of an answer. A collection with a private cover image names
        an address of the service that tells the image's address: it is asked for at once, on
        the calling thread.
    */
    SvCollectionRow parseCollectionRow (const juce::XmlElement& element);

    // Cloud data (SvCloudDataRequests).
    int getWaveform (const juce::String& sha, juce::String& waveform) override;
    int getWaveforms (const juce::StringArray& shas, std::vector<WaveformInfo>* results) override;
    int uploadCloudData (const juce::String& sha, const juce::String& filePath) override;
    CloudDataExistsResult cloudDataExists (const juce::String& sha) override;
    int getFingerprint (const juce::String& uuid, juce::String& fingerprint) override;

    // Cloud items (SvCloudItemRequests).
    int createCloudItemFull (const juce::String& uuid, const juce::String& parentUuid,
                             const juce::String& name, const juce::String& cloudDataFingerprint,
                             const juce::String& description, bool isDirectory,
                             ItemAttributes attributes) override;
    int createCloudItem (const juce::String& uuid, const juce::String& parentUuid,
                         const juce::String& name) override;
    int getCloudItem (const juce::String& uuid, CloudItemData* item) override;
    int getCloudItems (const juce::StringArray& uuids, std::vector<CloudItemData>* items,
                       juce::Thread* callingThread) override;
    int getMatchingCloudItems (const juce::String& uuid, std::vector<CloudItemData>* items,
                               juce::Thread* callingThread, bool rhythm) override;
    int setCloudItemField (const juce::String& uuid, const juce::String& fieldName,
                           const juce::String& value) override;
    int deleteCloudItem (const juce::String& uuid) override;
    int getPreviewUrl (const juce::String& uuid, SvURL& previewUrl, bool& noised) override;
    int getPreviewUrls (const juce::StringArray& uuids, std::vector<PreviewLink>& links) override;
    int getDownloadUrl (const juce::String& uuid, juce::String& address) override;
    int downloadToFile (const juce::String& address, const juce::String& targetPath,
                        DownloadProgressCallback* callback, void* callbackContext,
                        RequestError* error) override;
    int addDemo (const juce::String& uuid) override;
    int getProductUrl (const juce::String& uuid, juce::String& address) override;

    /** The most uuids or hashes one lookup request carries. */
    static constexpr int maxUuidsPerRequest = SvApiRequestSender::maxUuidsPerRequest;

    /** Whether a uuid or hash can be placed in a route as it is: one path segment of letters,
        digits, "-" and "_". Anything else could lead the request to another route.
    */
    static bool isPlainRouteSegment (const juce::String& text);

    /** Whether the access token may be sent with a request for this address: only to the
        selected service's own API and web site origins, and only over https.
    */
    bool mayCarryToken (const SvURL& address) const;

    /** Whether the version alert keeps the client enabled after a check (shows the alert when
        the answer asks for one). Exposed for tests.
    */
    bool runVersionAlert (int outcome, const ClientVersionInfo& info);

    /** The largest version check answer read. The answer is a handful of short elements and a
        message for an alert box, a few hundred bytes: a larger one is refused as soon as it is
        seen to be, so that a broken or hostile server costs the start no memory to speak of.
    */
    static constexpr juce::int64 maxVersionAnswerBytes = 64 * 1024;

    /** The version check's connection time-out, and the time its answer may take to arrive
        once it has begun (checked between reads): every request waits for the check, so one
        that trickles in is given up rather than waited for.
    */
    static constexpr int versionCheckTimeoutMs = 6000;

private:
    std::atomic<bool> versionChecked{false};

    // The base holds a pointer to the token, so the token is this class's own and the sender
    // borrows it.
    OAuthAuthenticationToken token;
    const juce::String clientAppId;
    std::unique_ptr<SvApiRequestSender> sender;
    std::unique_ptr<SvAccountRequests> accountRequests;
    std::unique_ptr<SvTagRequests> tagRequests;
    std::unique_ptr<SvCollectionRequests> collectionRequests;
    std::unique_ptr<SvCloudDataRequests> cloudDataRequests;
    std::unique_ptr<SvCloudItemRequests> cloudItemRequests;
    std::unique_ptr<SvItemPageRequests> itemPageRequests;
    std::unique_ptr<SvProductRequests> productRequests;

    std::thread versionCheckTask;

    // The version check's transfer while it runs, so that the client's end (a quit, a logout)
    // cuts it off instead of waiting for its answer; once stopping, no transfer starts.
    std::mutex versionCheckLock;
    SvWebInputStream* versionCheckStream = nullptr; // guarded by versionCheckLock
    bool versionCheckStopping = false;              // guarded by versionCheckLock

    void runVersionCheck();
    bool isVersionCheckStopping();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SonivaultApi)
};
