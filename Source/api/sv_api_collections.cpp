// The collection requests of the cloud API client: listing, searching and changing the user's
// collections, and reading the collection records of the answers.

#include "sv_api_collections.h"
#include "sv_api_detail.h"
#include "sv_api_products.h"
#include "sv_collection_row.h"

#include <foundation/sv_bounded_json_reader.h>
#include <foundation/sv_log_event.h>

namespace
{
// Records of refused collections name the client as their source, like the rest of it.
const char* const eventSource = "sv_api.cpp";

void postError (const juce::String& message, int line)
{
    LogEvent ({}, Criticality::error, message, eventSource, line).post();
}

juce::String collectionRoute (const juce::Uuid& collection, const juce::String& rest)
{
    return "/api/collections/" + collection.toDashedString() + rest;
}

SvURL withEachUuid (SvURL address, const juce::String& name, const std::vector<juce::Uuid>& values)
{
    for (auto& value : values)
        address.addParameter (name, value.toDashedString());

    return address;
}

using sv_api_detail::firstChild;

/** An integer child of a paging block; -1 when it is missing. */
int pagingNumber (const juce::XmlElement& paging, const char* name)
{
    if (auto* child = firstChild (paging, name))
        return child->getAllSubText().getIntValue();

    return -1;
}

juce::String orderWord (int orderField, int orderDirection)
{
    juce::String word;

    switch (orderField)
    {
        case 0:
            word = "created_at";
            break;
        case 1:
            word = "updated_at";
            break;
        case 2:
            word = "name";
            break;
        default:
            break;
    }

    return orderDirection == 1 ? word + " desc" : word;
}
} // namespace

//==============================================================================
SvCollectionRequests::SvCollectionRequests (SvApiRequestSender& senderToUse) : sender (senderToUse) {}

//==============================================================================
SvCollectionRow SvCollectionRequests::parseCollectionRow (const juce::XmlElement& element)
{
    auto row = SvCollectionRow::readXml (element);
    const auto privateAddress = SvCollectionRow::privateImageAddress (element);

    if (privateAddress.isEmpty())
        return row;

    // A private cover is behind an address of the service that answers with a short-lived link
    // to the image. The address comes with the answer: one that is not the service's own would
    // be sent the token, so it is not asked at all.
    const SvURL address (privateAddress);

    if (!sender.mayCarryToken (address))
    {
        sender.log (0, "problem downloading collection image");
        return row;
    }

    int status = 0;
    auto stream = sender.openRequest (address, false, status, nullptr, "GET");
    juce::String text;

    // The answer is an image's address: one far longer is no address, and is not read on.
    if (stream != nullptr && readTextWithinSize (*stream, 64 * 1024, text).failed())
        status = 0;

    if (status == 200)
        row.imageUrl.set (text);
    else
        sender.log (0, "problem downloading collection image");

    return row;
}

//==============================================================================
/** The collection changes share one way of reading the answer: success only with XML and 200;
    an XML error answer goes to the log whole. onSuccess, when given, reads the success answer.
*/
static int runCollectionChange (SvApiRequestSender& api, const SvURL& address, const juce::String& verb,
                                const std::function<void (const juce::XmlElement&)>& onSuccess = {})
{
    int status = 0;
    const auto xml = api.requestXml (address, verb != "GET", status, nullptr, verb);

    if (xml == nullptr)
        return ServerOutcome::fromStatus (status);

    if (status == 200)
    {
        if (onSuccess)
            onSuccess (*xml);

        return ServerOutcome::success;
    }

    api.log (0, xml->toString());
    return ServerOutcome::fromStatus (status);
}

int SvCollectionRequests::getCollectionsSince (std::vector<SvCollectionRow>& rows, juce::int64 since)
{
    int pagesCount = 0;

    for (int page = 1;; ++page)
    {
        const auto address = sender.apiUrl ("/api/collections.xml")
                                 .withParameter ("page", juce::String (page))
                                 .withParameter ("per_page", "50")
                                 .withParameter ("since", juce::String (since));
        int status = 0;
        const auto xml = sender.requestXml (address, false, status, nullptr, "GET");

        if (xml == nullptr)
            return ServerOutcome::fromStatus (status);

        bool pageHadCollections = false;

        for (auto* child : xml->getChildIterator())
        {
            if (child->getTagName() == "paging_meta")
            {
                const auto announced = pagingNumber (*child, "pages_count");

                if (announced >= 0)
                    pagesCount = announced;
            }
            else if (child->getTagName() == "collection")
            {
                rows.push_back (parseCollectionRow (*child));
                pageHadCollections = true;
            }
        }

        // The page count is the service's word: an empty page ends the walk too, so a wrong
        // count cannot keep the sync thread asking for nothing.
        if (page >= pagesCount || !pageHadCollections)
            return ServerOutcome::success;

        if (juce::Thread::currentThreadShouldExit())
            return ServerOutcome::cancelled;
    }
}

int SvCollectionRequests::getCollectionList (std::vector<SvCollectionRow>& rows, const juce::String& address)
{
    // A given address comes from the service's page answers: only its own API is asked.
    SvURL base = sender.apiUrl ("/api/collections.xml");

    if (address.isNotEmpty())
    {
        const auto own = sender.ownApiAddress (address);

        if (own.isEmpty())
        {
            LogEvent ({}, Criticality::warning, "refused collection list address", eventSource, __LINE__)
                .withUrl (address)
                .post();
            return ServerOutcome::rejected;
        }

        base = SvURL (own);
    }

    int status = 0;
    const auto xml = sender.requestXml (SvApiRequestSender::addPagingParameters (base, 1, 30), false, status,
                                        nullptr, "GET");

    if (xml == nullptr)
        return ServerOutcome::fromStatus (status);

    for (auto* child : xml->getChildIterator())
        if (child->getTagName() == "collection")
            rows.push_back (parseCollectionRow (*child));

    return ServerOutcome::success;
}

int SvCollectionRequests::createCollection (const SvCollectionRow& row)
{
    if (row.name.isEmpty())
    {
        postError ("Empty collection name is not valid", __LINE__);
        return ServerOutcome::rejected;
    }

    if (row.id.isNull())
        return ServerOutcome::cancelled;

    auto address = sender.apiUrl ("/api/collections")
                       .withParameter ("collection[uuid]", row.id.toDashedString())
                       .withParameter ("collection[name]", row.name)
                       .withParameter ("collection[position]", juce::String (row.position + 1));

    if (row.description.isNotEmpty())
        address.addParameter ("collection[description]", row.description);

    address.addParameter ("collection[acl]", SvCollectionRow::visibilityToWord (row.shared));

    if (row.userFavouritesList)
        address.addParameter ("collection[user_favourites]", "true");

    return runCollectionChange (sender, address, "POST");
}

int SvCollectionRequests::postUserFavourites()
{
    return runCollectionChange (sender, sender.apiUrl ("/api/collections/user_favourites.xml"), "POST");
}

int SvCollectionRequests::updateCollection (const SvCollectionRow& row, const juce::String& imageFilePath)
{
    if (row.name.isEmpty())
    {
        postError ("Empty collection name is not valid", __LINE__);
        return ServerOutcome::rejected;
    }

    if (row.id.isNull())
    {
        postError ("Null UUID provided to updateCollection", __LINE__);
        return ServerOutcome::rejected;
    }

    // juce::File takes absolute paths only; the cover images live in the collections store's
    // own folder, so anything else is a mistake of the caller.
    if (imageFilePath.isNotEmpty() && !juce::File::isAbsolutePath (imageFilePath))
    {
        sender.log (0, "updateCollection: the image path is not absolute");
        return ServerOutcome::rejected;
    }

    auto address = sender.apiUrl (collectionRoute (row.id, ".xml"))
                       .withParameter ("collection[name]", row.name)
                       .withParameter ("collection[version]", juce::String (row.versionNumber))
                       .withParameter ("collection[description]", row.description)
                       .withParameter ("collection[position]", juce::String (row.position + 1))
                       .withParameter ("collection[acl]", SvCollectionRow::visibilityToWord (row.shared));

    // Only an undeleted record says so: the service keeps a deletion that another client made.
    if (!row.deleted)
        address.addParameter ("collection[deleted]", "false");

    address = withEachUuid (address, "collection[tags][]", row.tags);

    for (auto& keyword : row.keywords)
        address.addParameter ("collection[keywords][]", keyword);

    if (imageFilePath.isNotEmpty())
    {
        address = address.withFileToUpload ("collection[image]", juce::File (imageFilePath), "image/jpeg");
        address.addParameter ("collection[user_image]", row.userImage ? "true" : "false");
    }

    return runCollectionChange (sender, address, "PUT");
}

int SvCollectionRequests::deleteCollection (const juce::Uuid& collection)
{
    return runCollectionChange (sender, sender.apiUrl (collectionRoute (collection, ".xml")), "DELETE");
}

int SvCollectionRequests::favouriteCollection (const juce::Uuid& collection)
{
    return runCollectionChange (sender, sender.apiUrl (collectionRoute (collection, "/favourite.xml")),
                                "POST");
}

int SvCollectionRequests::unfavouriteCollection (const juce::Uuid& collection)
{
    return runCollectionChange (sender, sender.apiUrl (collectionRoute (collection, "/unfavourite.xml")),
                                "POST");
}

int SvCollectionRequests::addItemsToCollection (const juce::Uuid& collection,
                                                const std::vector<juce::Uuid>& items)
{
    return runCollectionChange (
        sender, withEachUuid (sender.apiUrl (collectionRoute (collection, "/mass_add.xml")), "uuid[]", items),
        "POST");
}

int SvCollectionRequests::removeItemsFromCollection (const juce::Uuid& collection,
                                                     const std::vector<juce::Uuid>& items)
{
    return runCollectionChange (
        sender,
        withEachUuid (sender.apiUrl (collectionRoute (collection, "/mass_remove.xml")), "uuid[]", items),
        "POST");
}

int SvCollectionRequests::getCollectionsByIds (const std::vector<juce::Uuid>& collections,
                                               std::vector<SvCollectionRow>& rows)
{
    const auto address =
        withEachUuid (sender.apiUrl ("/api/collections/bulk_show.xml"), "ids[]", collections);

    return runCollectionChange (sender, address, "GET",
                                [this, &rows] (const juce::XmlElement& answer)
                                {
                                    for (auto* child : answer.getChildIterator())
                                        if (child->getTagName() == "collection")
                                            rows.push_back (parseCollectionRow (*child));
                                });
}

int SvCollectionRequests::shareCollection (const juce::Uuid& collection, juce::String& link)
{
    int status = 0;

    if (const auto xml = sender.requestXml (sender.apiUrl (collectionRoute (collection, "/share.xml")), true,
                                            status, nullptr, "POST"))
        if (auto* shareLink = firstChild (*xml, "share_link"))
            if (auto* anchor = firstChild (*shareLink, "a"))
                link = anchor->getStringAttribute ("href");

    sender.log (2, link);
    return ServerOutcome::fromStatus (status);
}

int SvCollectionRequests::searchCollections (std::vector<SvCollectionRow>& rows, int* totalCount,
                                             int* pagesCount, int page, int pageSize,
                                             const juce::String& query, const juce::Uuid& genre,
                                             int orderField, int orderDirection, bool withoutPublic)
{
    auto address = sender.apiUrl ("/api/collections/search.xml");

    if (!genre.isNull())
        address.addParameter ("genre", genre.toDashedString());

    if (query.isNotEmpty())
        address.addParameter ("q", query);

    if (!withoutPublic)
        address.addParameter ("with_public", "true");

    address.addParameter ("order", orderWord (orderField, orderDirection));
    address = SvApiRequestSender::addPagingParameters (address, page, pageSize);

    int status = 0;

    if (const auto xml = sender.requestXml (address, false, status, nullptr, "GET"))
    {
        for (auto* child : xml->getChildIterator())
        {
            if (child->getTagName() == "collection")
            {
                rows.push_back (parseCollectionRow (*child));
            }
            else if (child->getTagName() == "paging_meta")
            {
                const auto pages = pagingNumber (*child, "pages_count");
                const auto total = pagingNumber (*child, "total_count");

                if (pages >= 0 && pagesCount != nullptr)
                    *pagesCount = pages;

                if (total >= 0 && totalCount != nullptr)
                    *totalCount = total;
            }
        }
    }

    return ServerOutcome::fromStatus (status);
}

//==============================================================================
int SvCollectionRequests::downloadCollectionImage (const juce::String& address, juce::MemoryBlock& body)
{
    body.reset();

    if (sender.isOffline())
        return ServerOutcome::noConnection;

    const SvURL url (address);

    if (!url.getScheme().equalsIgnoreCase ("https"))
        return ServerOutcome::rejected;

    int status = 0;
    std::unique_ptr<SvWebInputStream> stream;

    // The service's own addresses go the way of every request (token, renewal on 401). Any
    // other address is a link the service handed out: it gets neither the token nor the
    // client's parameters, which would break a signed link.
    if (sender.mayCarryToken (url))
    {
        stream = sender.openRequest (url, false, status, nullptr, "GET");
    }
    else
    {
        stream = std::make_unique<SvWebInputStream> (url, false);
        stream->withConnectionTimeout (imageTimeoutMs);
        status = stream->connect() ? stream->getStatusCode() : 0;
    }

    if (stream == nullptr || status != 200)
        return ServerOutcome::fromStatus (status);

    switch (sv_api_detail::readCappedBody (*stream, SvProductRequests::maxCoverBytes, body))
    {
        case sv_api_detail::BodyRead::complete:
            return ServerOutcome::success;

        case sv_api_detail::BodyRead::tooLarge:
            sender.log (1, "refused a collection image larger than " +
                               juce::String (SvProductRequests::maxCoverBytes) + " bytes from " +
                               url.toLogString());
            body.reset();
            return ServerOutcome::rejected;

        case sv_api_detail::BodyRead::failed:
        default:
            body.reset();
            return ServerOutcome::failed;
    }
}
