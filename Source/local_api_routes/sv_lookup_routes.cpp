/*
 * Answers two library lookups, from a file path to a uuid and from a content hash to the matching
 * items, and names an item's ownership for such answers. Both handlers check their query parameter
 * first and answer 400 when it is missing, before the library is touched. They differ when nothing
 * is found: the path lookup answers 404, the hash lookup an empty array. A null database counts in
 * both as a library that does not hold the item.
 */
#include "sv_lookup_routes.h"

#include "sv_item_body.h"
#include "sv_search_readers.h"

#include <database/cloud_item.h>
#include <database/local_sample_database.h>

namespace
{
const juce::Identifier fingerprintAttribute ("fingerprint");
} // namespace

//==============================================================================
juce::String LookupResults::ownershipOf (const CloudItem& item, bool fromStoreResults)
{
    const auto flags = item.getSyncFlag();

    // The order of the tests decides when several bits are set: flags 0x8101 have bits 15, 8 and 0
    // and give "CloudStorage", 0x101 give "UserContent", and 0x1 give "StoreContent" or
    // "BoughtContent" depending on fromStoreResults.
    if ((flags >> 15 & 1u) != 0)
        return "CloudStorage";

    if ((flags >> 8 & 1u) != 0)
        return "UserContent";

    if (fromStoreResults)
        return "StoreContent";

    if ((flags & 1u) != 0)
        return "BoughtContent";

    return "Unclear";
}

//==============================================================================
FindUuidHandler::FindUuidHandler (const LocalApiRouteServices& systemContext) : context (systemContext) {}

FindUuidHandler::~FindUuidHandler() = default;

void FindUuidHandler::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*,
                              ApiLogger&)
{
    const auto received = request.getParameter ("path");

    if (received.isEmpty())
    {
        response.sendError (400, {}, "Missing path parameter");
        return;
    }

    const auto path = SearchReaders::readLookupPath (received);
    // The null uuid stands for three cases at once: a path the reader refused, no database, and no
    // match. A non-null uuid therefore proves that the database is there, which the dereference
    // further down relies on.
    const auto uuid = path.has_value() && context.localDatabase != nullptr
                          ? context.localDatabase->findItemByPath (*path, nullptr)
                          : juce::Uuid::null();

    if (uuid.isNull())
    {
        response.sendError (404, {}, "File not in Sonivault database (yet?)");
        return;
    }

    const auto item = CloudItem::forUuid (*context.localDatabase, uuid);
    auto answer = nlohmann::json::object();
    answer["uuid"] = ItemBody::plainUuid (uuid);

    if (item.matchesFlagSet())
        answer["awaitingAnalysis"] = true;

    if (!item.isDirectory())
        answer["sha"] = item.getAttribute (fingerprintAttribute).toStdString();

    response.sendJson (answer);
}

//==============================================================================
SearchByShaUrlHandler::SearchByShaUrlHandler (const LocalApiRouteServices& systemContext)
    : context (systemContext)
{
}

SearchByShaUrlHandler::~SearchByShaUrlHandler() = default;

void SearchByShaUrlHandler::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*,
                                    ApiLogger&)
{
    const auto digest = request.getParameter ("sha");

    if (digest.isEmpty())
    {
        response.sendError (400, {}, "Missing sha parameter");
        return;
    }

    if (!SearchReaders::isWellFormedDigest (digest))
    {
        response.sendError (400, {}, "Malformed SHA. SHA should be 64 characters of hex.");
        return;
    }

    // The first element opens the array (opening it before would write a stray ","), and closing
    // an array never opened writes the empty one.
    if (context.localDatabase != nullptr)
    {
        for (auto row : context.localDatabase->findRowsByAttribute (fingerprintAttribute, digest))
        {
            const auto item = CloudItem::forRow (*context.localDatabase, row);
            const auto flags = item.getSyncFlag();

            auto entry = nlohmann::json::object();
            entry["name"] = item.getName().toStdString();
            entry["uuid"] = ItemBody::dashedUuid (item.getUuid());
            entry["isDirectory"] = item.isDirectory();
            entry["isOffline"] = !item.isShown();
            // These rows come from the library, hence the false: "StoreContent" cannot appear in
            // this answer.
            entry["ownership"] = LookupResults::ownershipOf (item, false).toStdString();
            entry["quality"] = ItemBody::qualityName (ItemBody::getQuality (item)).toStdString();
            // Bit 0 is reported by itself, whatever the ownership says: flags 0x8001 give
            // "CloudStorage" together with true here.
            entry["isSyncedToSonivaultServer"] = (flags & 1u) != 0;
            entry["isAudio"] = item.isAudioFile (false);
            response.addJsonArrayElement (entry);
        }
    }

    response.endJsonArray();
}
