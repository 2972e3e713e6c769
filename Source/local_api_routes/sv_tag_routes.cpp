/*
 * Answers the four tag routes by reading request values through TagReaders, asking the catalogue
 * for tags and writing each record through tagBody(). Three of the handlers share tagBodies() for
 * their list; the used-tags handler builds its own array because it adds a count to each body.
 * Unusable input gets a 400, while a missing catalogue gives an empty array, except in the parents
 * route, where it is answered like an unknown tag. The handlers keep no state between requests.
 */
#include "sv_tag_routes.h"
#include "sv_tag_readers.h"

#include <database/cloud_item.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_child_info_cache.h>
#include <svsdk/sv_tag_manager.h>

#include <map>
#include <vector>

namespace
{
std::string dashed (const juce::Uuid& uuid)
{
    return uuid.toDashedString().toLowerCase().toStdString();
}

/** The bodies of the tags, each record read in a locked call of its own. */
nlohmann::json tagBodies (const svsdk::TagManager& catalogue, const std::vector<juce::Uuid>& tags)
{
    // Starts as an explicit array: a default nlohmann value is null, so an empty list would be
    // sent as null instead of [].
    auto array = nlohmann::json::array();

    for (const auto& tag : tags)
        array.push_back (TagRoutes::tagBody (catalogue.getTag (tag)));

    return array;
}
} // namespace

namespace TagRoutes
{
nlohmann::json tagBody (const svsdk::SvTag& tag)
{
    // toHexString() drops leading zeros, so the padding restores the 8 digits: a colour with alpha
    // 0 such as 0x00FF8000 comes out as "ff8000" and ends as "00FF8000".
    const auto argb = juce::String::toHexString ((int)tag.colour.getARGB()).paddedLeft ('0', 8).toUpperCase();

    return {{"uuid", dashed (tag.uuid)},
            {"name", tag.name.toStdString()},
            {"parentUuid", dashed (tag.parentId)},
            {"svUiColour", argb.toStdString()},
            {"isReadOnly", tag.readOnly}};
}
} // namespace TagRoutes

//==============================================================================
GetAllTagsUrlHandler::GetAllTagsUrlHandler (const LocalApiRouteServices& s) : services (s) {}

void GetAllTagsUrlHandler::handle (LocalApiRequest&, LocalApiResponse& response, LocalApiSession*, ApiLogger&)
{
    if (services.tagManager == nullptr)
    {
        response.sendJson (nlohmann::json::array());
        return;
    }

    response.sendJson (tagBodies (*services.tagManager, services.tagManager->getAllTags()));
}

//==============================================================================
GetUsedTagsUrlHandler::GetUsedTagsUrlHandler (const LocalApiRouteServices& s) : services (s) {}

void GetUsedTagsUrlHandler::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*,
                                    ApiLogger&)
{
    const auto populateTree = TagReaders::isTrueAfterDecoding (request.getParameter ("populateTree"));
    auto* catalogue = services.tagManager;
    auto* library = services.localDatabase;

    if (catalogue == nullptr || library == nullptr)
    {
        response.sendJson (nlohmann::json::array());
        return;
    }

    // Ordered by uuid, bytes compared as unsigned numbers: the order of the answer.
    auto counts = library->getChildInfo().getTagCountMapForChildren (
        CloudItem::forUuid (*library, SpecialUuids::rootItem));

    if (populateTree)
    {
        // The keys are copied first because the loop below inserts into counts; walking the map
        // itself could also visit ancestors it had just added.
        std::vector<juce::Uuid> counted;

        for (const auto& entry : counts)
            counted.push_back (entry.first);

        // The chain starts with the tag itself, and emplace() leaves an existing key alone. If A
        // is used 3 times and its parent B is not counted, A stays 3 and B enters with 0; had B a
        // count of 2, it would keep 2.
        for (const auto& tag : counted)
            for (const auto& ancestor : catalogue->getParentChain (tag))
                counts.emplace (ancestor, 0); // a counted tag keeps its count
    }

    auto array = nlohmann::json::array();

    for (const auto& [tag, uses] : counts)
    {
        auto body = TagRoutes::tagBody (catalogue->getTag (tag));
        body["uses"] = uses;
        array.push_back (std::move (body));
    }

    response.sendJson (array);
}

//==============================================================================
SuggestTagsUrlHandler::SuggestTagsUrlHandler (const LocalApiRouteServices& s) : services (s) {}

void SuggestTagsUrlHandler::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*,
                                    ApiLogger&)
{
    const auto query = TagReaders::decodeQueryComponent (request.getParameter ("query"));

    // Tested after decoding and before the catalogue, so an empty query is a 400 even when there
    // is no catalogue to search.
    if (query.isEmpty())
    {
        response.sendError (400, {}, "No query string detected.");
        return;
    }

    if (services.tagManager == nullptr)
    {
        response.sendJson (nlohmann::json::array());
        return;
    }

    response.sendJson (tagBodies (*services.tagManager, services.tagManager->findTags (query)));
}

//==============================================================================
GetParentTagsUrlHandler::GetParentTagsUrlHandler (const LocalApiRouteServices& s) : services (s) {}

void GetParentTagsUrlHandler::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*,
                                      ApiLogger&)
{
    const auto tag = TagReaders::tagUuidFromWildcard (request.getWildcard (0));

    if (tag.isNull())
    {
        response.sendError (400, {}, "Could not identify Tag uuid from request URL");
        return;
    }

    auto* catalogue = services.tagManager;

    if (catalogue == nullptr || !catalogue->containsTag (tag))
    {
        response.sendError (400, {}, "Tag uuid did not identify a known tag");
        return;
    }

    response.sendJson (tagBodies (*catalogue, catalogue->getParentChain (tag)));
}
