/*
 * Answers requests about collections, from the local store where it has them and from the server
 * otherwise. findCollection makes that choice for the info and image handlers, while item lists go
 * through getCollectionSessionItem, which reuses the item kept in the client's session or loads
 * and stores a new one. Such an item holds either a lease on the local collection's database or a
 * private in-memory database for downloaded content, and getDatabase hides the difference from
 * sendItemList. Retry pauses end early once the API is stopping.
 */
#include "sv_collection_routes.h"
#include <foundation/sv_safe_image_reading.h>

#include "sv_item_body.h"
#include "sv_product_readers.h"

#include <api/sv_api.h>
#include <collections/sv_collection_image_library.h>
#include <database/cloud_item.h>
#include <database/local_sample_database.h>
#include <foundation/sv_log_event.h>
#include <network/sv_url.h>
#include <sync/cloud_item_inbound_synchroniser.h>

//==============================================================================
bool isApiStopping (const LocalApiRouteServices& services)
{
    // Without a localApi the answer is always false, so nothing is cut short.
    return services.localApi != nullptr && services.localApi->isStopping();
}

void sleepUnlessStopping (const LocalApiRouteServices& services, int milliseconds)
{
    // Short steps let a stop be noticed after about 50 ms instead of after the whole pause. A wait
    // of 120 ms sleeps 50, 50 and 20.
    constexpr int stepMs = 50;

    for (int waited = 0; waited < milliseconds && !isApiStopping (services); waited += stepMs)
        juce::Thread::sleep (juce::jmin (stepMs, milliseconds - waited));
}

ContentDownload::ContentDownload (const LocalApiRouteServices& services, LocalSampleDatabase& database)
{
    CloudItemInboundSynchroniser::Services sync;
    sync.database = &database;
    sync.api = services.apiClient;
    sync.messageBus = services.messageManager;
    // The callbacks capture a copy, because the reference parameter may be gone by the time the
    // synchroniser calls them.
    const auto context = services;
    sync.shouldStop = [context] { return isApiStopping (context); };
    sync.beforeRetry = [context] { sleepUnlessStopping (context, 1000); };
    synchroniser = std::make_unique<CloudItemInboundSynchroniser> (sync);
}

ContentDownload::~ContentDownload() = default;

void warnUnlessMessageThread (const juce::String& text, const char* file, int line)
{
    // This only reports: on a wrong thread the event is posted and the caller carries on.
    if (!juce::MessageManager::existsAndIsCurrentThread())
        LogEvent ({}, Criticality::warning, text, file, line).post();
}

//==============================================================================
CollectionSessionItem::CollectionSessionItem (const juce::Uuid& collection,
                                              const LocalApiRouteServices& servicesToUse)
    : SessionItem (lifetimeMs), collectionId (collection), services (servicesToUse)
{
}

CollectionSessionItem::~CollectionSessionItem()
{
    warnUnlessMessageThread ("~CollectionSessionItem not called on message thread during shutdown.", __FILE__,
                             __LINE__);
    // The explicit resets fix the order of release, whatever order the members are declared in.
    contentDatabase.reset();
    collectionDatabase.reset();
}

// Sets up one of the two database holders. getCollectionSessionItem runs this before it stores the
// item, so a handler that finds the item in the session never sees it half loaded.
void CollectionSessionItem::loadContent()
{
    if (services.collections != nullptr && services.collections->getCollectionRow (collectionId).has_value())
    {
        // A lease of a collection the store marks deleted holds no database: its items answer
        // an empty list.
        isLocal = true;
        collectionDatabase =
            std::make_unique<SvCollections::CollectionDatabaseLease> (*services.collections, collectionId);
        return;
    }

    // An empty file gives a private in-memory database.
    contentDatabase = std::make_unique<LocalSampleDatabase> (juce::File(), juce::File(), nullptr, false,
                                                             services.messageManager, services.itemNotifier);

    // With no client to download from, the new database stays empty and the collection lists no
    // items.
    if (services.apiClient == nullptr)
        return;

    // The download object lives only until the end of this call; the item keeps just the database.
    ContentDownload download (services, *contentDatabase);
    download.getSynchroniser().syncProductOrCollectionContent (ProductOrCollectionId::forCollection (collectionId));
}

LocalSampleDatabase* CollectionSessionItem::getDatabase() const
{
    // A lease decides the answer even when it has no database, so callers must expect null; there
    // is no fallback to contentDatabase.
    if (collectionDatabase != nullptr)
        return collectionDatabase->getDatabase();

    return contentDatabase.get();
}

juce::String CollectionSessionItem::describe() const
{
    return "CollectionSessionItem " + collectionId.toDashedString();
}

//==============================================================================
std::optional<CollectionsHandler::FoundCollection>
CollectionsHandler::findCollection (const juce::Uuid& collection) const
{
    // A local row wins and spares the request to the server. The flag returned with it tells the
    // image handler whether imageUrl names a file of the image library or an address to fetch.
    if (services.collections != nullptr)
        if (auto row = services.collections->getCollectionRow (collection))
            return FoundCollection{*row, true};

    if (services.apiClient == nullptr)
        return std::nullopt;

    std::vector<SvCollectionRow> rows;

    // A failed request and an id unknown to the server both end as nullopt, so the handlers answer
    // 404 in either case.
    if (services.apiClient->getCollectionsByIds ({collection}, rows) == 0 && !rows.empty())
        return FoundCollection{rows.front(), false};

    return std::nullopt;
}

void CollectionsHandler::collectionToJson (nlohmann::json& object, const SvCollectionRow& row) const
{
    using ProductReaders::yesNoText;

    // Written by plainUuid, whereas the entries of an item list use dashedUuid; a client that
    // compares ids as text depends on each form staying as it is.
    object["id"] = ItemBody::plainUuid (row.id);
    object["name"] = row.name.toStdString();
    object["description"] = row.description.toStdString();
    object["versionNumber"] = row.versionNumber;
    object["deleted"] = yesNoText (row.deleted);
    object["author"] = row.author.toStdString();
    object["authorImageUrl"] = row.authorImageUrl.toStdString();
    object["itemsUpdatedAt"] = row.updatedAt;
    object["userOwned"] = yesNoText (row.owned);
    object["favourited"] = yesNoText (row.favourited);
    object["shared"] = row.shared;
    // One text instead of an array: "bass" and "dark" become "bass;dark". A keyword that itself
    // contains ";" can't be told apart from two.
    object["keywords"] = row.keywords.joinIntoString (";").toStdString();
    object["order"] = row.position;
    object["tags"] = ItemBody::tagListToJson (services, row.tags);
}

//==============================================================================
void GetAllLocalCollections::handle (LocalApiRequest&, LocalApiResponse& response, LocalApiSession*,
                                     ApiLogger&)
{
    if (services.collections != nullptr)
    {
        for (const auto& row : services.collections->getAllCollectionRows())
        {
            nlohmann::json body = nlohmann::json::object();
            collectionToJson (body, row);
            response.addJsonArrayElement (body);
        }
    }

    // Reached without a collection store as well, so the client still gets a finished array.
    response.endJsonArray();
}

void GetCollectionInfo::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*,
                                ApiLogger&)
{
    // The id is read leniently, skipping characters that are not hexadecimal digits. Text that
    // names no collection therefore ends in the 404 below, while the item list refuses a malformed
    // id with 400.
    const auto found = findCollection (LocalApiText::uuidFromText (request.getWildcard (0)));

    if (!found.has_value())
        return response.sendError (404, {}, "Could not locate collection locally or remotely");

    nlohmann::json body = nlohmann::json::object();
    collectionToJson (body, found->row);
    response.sendJson (body);
}

void GetCollectionItems::handle (LocalApiRequest& request, LocalApiResponse& response,
                                 LocalApiSession* session, ApiLogger&)
{
    const bool withTags = ProductReaders::isTrueWord (request.getParameter ("tags"));

    // On null the error response has already been sent, so nothing may follow it. The shared
    // pointer keeps the item and its database alive until the list is written, even if another
    // request replaces the item in the session meanwhile.
    if (auto item = getCollectionSessionItem (services, request, response, session))
        sendItemList (services, item->getDatabase(), withTags, response);
}

void GetCollectionImage::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*,
                                 ApiLogger&)
{
    const auto found = findCollection (LocalApiText::uuidFromText (request.getWildcard (0)));

    if (!found.has_value())
        return response.sendError (404, {}, "No collection found in local list or on server.");

    const auto imageUrl = found->row.imageUrl.get();
    juce::File file;

    if (found->isLocal)
    {
        // Only the image library's own names (content digests) name a file: anything else in
        // the row (an address a synced row kept, "../") names none.
        if (services.collections != nullptr)
            file = services.collections->getImageLibrary().getImageFile (imageUrl);
    }
    else if (imageUrl.isNotEmpty())
    {
        file = fetchRemoteCover (imageUrl);
    }

    // The path is sent even when no file was found, as an empty text; only the image answer below
    // turns a missing cover into a 404.
    if (answerWithPath)
        return response.sendJson ({{"filepath", file.getFullPathName().toStdString()}});

    const auto image = readImageSafely (file);

    if (!image.isValid())
        return response.sendError (404, {}, "No Image For product.");

    response.sendImage (image);
}

// Looks in the image cache first and asks the server only on a miss. An empty juce::File means
// there is no cache lookup or the download or writing failed.
juce::File GetCollectionImage::fetchRemoteCover (const juce::String& address) const
{
    if (!services.findCachedImageFile)
        return {};

    const auto file = services.findCachedImageFile (address);

    // Without a client the cache's file is returned although it does not exist, so callers can't
    // take a returned file as proof of a cover.
    if (file.existsAsFile() || services.apiClient == nullptr)
        return file;

    // The client's own cover download: https only, size-capped, with the token for the
    // service's own addresses (a collection's cover needs it). Written whole or not at all.
    juce::MemoryBlock body;

    // An empty body counts as a failure; stored, it would pass the existsAsFile test above on
    // every later request and block a new download.
    if (services.apiClient->downloadCollectionImage (address, body) != ServerOutcome::success ||
        body.isEmpty())
        return {};

    juce::TemporaryFile temporary (file);

    // If either step fails, the target is not reported as a cover, and the TemporaryFile removes
    // its own file when it goes out of scope.
    if (!temporary.getFile().replaceWithData (body.getData(), body.getSize()) ||
        !temporary.overwriteTargetFileWithTemporary())
        return {};

    return file;
}

//==============================================================================
std::shared_ptr<CollectionSessionItem> getCollectionSessionItem (const LocalApiRouteServices& services,
                                                                 LocalApiRequest& request,
                                                                 LocalApiResponse& response,
                                                                 LocalApiSession* session)
{
    const auto idText = request.getWildcard (0);

    // Checked before juce::Uuid reads the text, as its constructor takes more letters than the
    // hexadecimal ones.
    if (!ProductReaders::isUuidText (idText))
    {
        response.sendError (400, {}, "Collection ID invalid, should be a UUID");
        return nullptr;
    }

    const juce::Uuid collectionId (idText);

    // All collections share one session key, so a session keeps one at a time: asking for A, then
    // B, then A again loads A twice. The cast passes over an item of another type under that key,
    // and the id comparison passes over another collection.
    if (session != nullptr)
        if (auto stored = std::dynamic_pointer_cast<CollectionSessionItem> (
                session->findItem (CollectionSessionItem::sessionKey)))
            if (stored->collectionId == collectionId)
                return stored;

    // Loading runs outside the session's lock, so a slow download holds up no other lookup. When
    // two requests load at once, the later put stays in the map and the other item goes to the
    // garbage, still usable by its own request.
    auto item = std::make_shared<CollectionSessionItem> (collectionId, services);
    item->loadContent();

    // Stored before use in every case, so that the session's garbage, on the message thread, is
    // what lets go of it last.
    if (session != nullptr)
        session->putItem (CollectionSessionItem::sessionKey, item, 0.0f);

    // Without a session the caller holds the only reference, and the item is destroyed on
    // whichever thread drops it.
    return item;
}

nlohmann::json itemListEntry (const LocalApiRouteServices& services, const CloudItem& item, bool withTags)
{
    // Ownership is looked up in the user's local sample database, not in the collection's own.
    // Without that database every entry reads "NotOwned".
    const bool owned =
        services.localDatabase != nullptr && services.localDatabase->containsItemOrFiles (item);

    nlohmann::json entry = {{"name", item.getName().toStdString()},
                            {"uuid", ItemBody::dashedUuid (item.getUuid())},
                            {"ownership", owned ? "BoughtContent" : "NotOwned"},
                            {"isAudio", ProductReaders::hasAudioExtension (item.getName())}};

    // When tags were not asked for, the key is absent rather than empty.
    if (withTags)
        entry["tags"] = ItemBody::itemTagsToJson (services, item);

    return entry;
}

void sendItemList (const LocalApiRouteServices& services, LocalSampleDatabase* database, bool withTags,
                   LocalApiResponse& response)
{
    // Null is an expected input here: a lease on a collection marked deleted has no database, and
    // the array is then closed without entries.
    if (database != nullptr)
        for (const auto& uuid : database->getFileItemsBelow())
            response.addJsonArrayElement (
                itemListEntry (services, CloudItem::forUuid (database, uuid), withTags));

    response.endJsonArray();
}
