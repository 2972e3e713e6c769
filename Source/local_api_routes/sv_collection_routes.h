#pragma once

#include <api/sv_collection_row.h>
#include <collections/sv_collections.h>
#include <local_api/sv_local_api.h>
#include <local_api_routes/sv_local_api_route_services.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

class CloudItemInboundSynchroniser;
class LocalSampleDatabase;

class CloudItem;

//==============================================================================
/**
    The items of one collection, kept in a client's session between the items requests
    (key "CollectionSessionItem", 30 s after its last use): a use of the store's own database for
    a collection the store holds, or a private in-memory database filled from the web service
    for any other.

    Made and loaded on a server worker; like every session item it dies on the message thread
    (a destruction anywhere else is recorded with a WARNING).
*/
class CollectionSessionItem : public SessionItem
{
public:
    static constexpr juce::int32 lifetimeMs = 30000;
    static inline const juce::String sessionKey{"CollectionSessionItem"};

    CollectionSessionItem (const juce::Uuid& collection, const LocalApiRouteServices& services);
    ~CollectionSessionItem() override;

    /** Takes the store's database when the store holds the collection, otherwise downloads the
        collection's items into a database of its own. Blocks the calling worker for the
        download, which ends early once the local API stops; its result is not looked at: the
        items route lists what arrived.
    */
    void loadContent();

    /** The database to list: the store's (null for a collection the store marks deleted), or
        the downloaded one.
    */
    LocalSampleDatabase* getDatabase() const;

    juce::String describe() const override;

    const juce::Uuid collectionId;
    const LocalApiRouteServices services;
    bool isLocal = false;

private:
    std::unique_ptr<SvCollections::CollectionDatabaseLease> collectionDatabase;
    std::unique_ptr<LocalSampleDatabase> contentDatabase;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollectionSessionItem)
};

//==============================================================================
/** The base of the collection handlers: finding a collection and writing its body. */
class CollectionsHandler : public LocalApiUrlHandler
{
public:
    explicit CollectionsHandler (const LocalApiRouteServices& servicesToUse) : services (servicesToUse) {}

    struct FoundCollection
    {
        SvCollectionRow row;
        bool isLocal = false;
    };

    /** The store's row (deleted ones too), else the web service's first answer for the uuid;
        nothing when neither has it (a failed request counts as no answer). Blocking.
    */
    std::optional<FoundCollection> findCollection (const juce::Uuid& collection) const;

    /** Fills the object with the collection body of the row. */
    void collectionToJson (nlohmann::json& object, const SvCollectionRow& row) const;

protected:
    const LocalApiRouteServices services;
};

/** "/api/v1/localCollections": every collection of the store not marked deleted. */
class GetAllLocalCollections : public CollectionsHandler
{
public:
    using CollectionsHandler::CollectionsHandler;
    void handle (LocalApiRequest&, LocalApiResponse&, LocalApiSession*, ApiLogger&) override;
};

/** "/api/v1/collection/ * /info": one collection body. */
class GetCollectionInfo : public CollectionsHandler
{
public:
    using CollectionsHandler::CollectionsHandler;
    void handle (LocalApiRequest&, LocalApiResponse&, LocalApiSession*, ApiLogger&) override;
};

/** "/api/v1/collection/ * /items": the collection's file items, streamed. */
class GetCollectionItems : public CollectionsHandler
{
public:
    using CollectionsHandler::CollectionsHandler;
    void handle (LocalApiRequest&, LocalApiResponse&, LocalApiSession*, ApiLogger&) override;
};

/** "/api/v1/collection/ * /image" (the cover as PNG) and ".../imgpath" ({"filepath": path}). */
class GetCollectionImage : public CollectionsHandler
{
public:
    GetCollectionImage (const LocalApiRouteServices& servicesToUse, bool answerWithPathToUse)
        : CollectionsHandler (servicesToUse), answerWithPath (answerWithPathToUse)
    {
    }

    void handle (LocalApiRequest&, LocalApiResponse&, LocalApiSession*, ApiLogger&) override;

    const bool answerWithPath;

private:
    /** The remote image cache's file of a web service cover address, downloaded first when the
        cache has none; a null file when it cannot be had. Blocking.
    */
    juce::File fetchRemoteCover (const juce::String& address) const;
};

//==============================================================================
/** The request's collection items: the session's when it is of the same collection, else a new
    one, loaded and stored in the session (which keeps one collection at a time). Null after a
    400 answer for an id that is not a uuid.
*/
std::shared_ptr<CollectionSessionItem> getCollectionSessionItem (const LocalApiRouteServices& services,
                                                                 LocalApiRequest& request,
                                                                 LocalApiResponse& response,
                                                                 LocalApiSession* session);

/** One entry of the collection and product item lists: "name", "uuid", "ownership" (against the
    library database), "isAudio" and, when wanted, "tags".
*/
nlohmann::json itemListEntry (const LocalApiRouteServices& services, const CloudItem& item, bool withTags);

/** Sends the entry of every file item of the database (none for a null one) and ends the array. */
void sendItemList (const LocalApiRouteServices& services, LocalSampleDatabase* database, bool withTags,
                   LocalApiResponse& response);

/** Posts a WARNING record with the text when the calling thread is not the message thread: the
    session items' destructors tell so.
*/
void warnUnlessMessageThread (const juce::String& text, const char* file, int line);

/** True once the local API of the services is stopping (false without one): every wait of the
    routes ends then.
*/
bool isApiStopping (const LocalApiRouteServices& services);

/** Sleeps up to the time in short steps, ending early once the local API stops. */
void sleepUnlessStopping (const LocalApiRouteServices& services, int milliseconds);

/** Runs a product's or a collection's content download into the database, on this thread: it
    retries a second apart and gives up once the API stops.
*/
class ContentDownload
{
public:
    ContentDownload (const LocalApiRouteServices& services, LocalSampleDatabase& database);
    ~ContentDownload();

    CloudItemInboundSynchroniser& getSynchroniser() noexcept { return *synchroniser; }

private:
    std::unique_ptr<CloudItemInboundSynchroniser> synchroniser;
};
