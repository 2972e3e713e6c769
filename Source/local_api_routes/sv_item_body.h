#pragma once

#include <database/cloud_item.h>
#include <local_api/sv_local_api.h>
#include <local_api_routes/sv_local_api_route_services.h>

#include <nlohmann/json.hpp>

#include <vector>

class LocalSampleDatabase;

//==============================================================================
/**
    The pieces of the item description that every route group of the local API writes: the item
    lookup with which each item route begins, the item body and its record, the child entry, the
    attribute object and the item tag list.

    Every function reads the library, the tag catalogue and the disk on the calling worker
    thread; none waits for the message thread.
*/
namespace ItemBody
{
/** The best form of an item's audio on this computer, as the "quality" member names it. */
enum class Quality
{
    master,           ///< the local file exists
    preview,          ///< the clean preview is cached
    previewWithNoise, ///< only the watermarked preview is cached
    none,             ///< nothing is here, but the item is available
    userContentAndOffline
};

/** "master", "preview", "previewWithNoise", "none" or "userContentAndOffline". */
juce::String qualityName (Quality quality);

/** A fingerprint shorter than this names no preview file. */
constexpr int minPreviewFingerprintLength = 15;

/** The quality of the item: its local file first, then the clean and the watermarked preview
    of its fingerprint, then whether it is available.
*/
Quality getQuality (const CloudItem& item);

/** True when the path is not empty and a file or folder is there. */
bool existsOnDisk (const juce::File& file);

//==============================================================================
/**
    The item of the request's wildcard (the first by default; the product item routes read the
    second) in the database. An empty or all-zero uuid is answered 400 "Invalid UUID", a uuid
    the database does not hold 404 "No such item"; the null item is then returned and the route
    must answer nothing more.
*/
CloudItem findRequestItem (LocalSampleDatabase& database, LocalApiRequest& request,
                           LocalApiResponse& response, int wildcardIndex = 0);

/** The uuid hyphenated in lower case (8-4-4-4-12). */
std::string dashedUuid (const juce::Uuid& uuid);

/** The uuid as 32 lower-case hexadecimal digits. */
std::string plainUuid (const juce::Uuid& uuid);

//==============================================================================
/** Each attribute of the item under its name with its value as text; JSON null, never an empty
    object, for an item without attributes or the null item. The analysis values count only
    when the item has been measured.
*/
nlohmann::json attributesToJson (const CloudItem& item);

/** One entry ("uuid", "name", "categoryUuid", "categoryName") per tag uuid, in the given order,
    with the catalogue's own names for the null uuid ("NULL") and for uuids it does not know
    ("INVALID " and the first 8 characters). An empty array without catalogue or tags.
*/
nlohmann::json tagListToJson (const LocalApiRouteServices& services, const std::vector<juce::Uuid>& tags);

/** tagListToJson() of the tags assigned to the item; an empty array for the null item. */
nlohmann::json itemTagsToJson (const LocalApiRouteServices& services, const CloudItem& item);

//==============================================================================
/** The ownership of the item and its "productID": "CloudStorage" and -1 (bit 15), "UserContent"
    and -1 (bit 8), "BoughtContent" and the item's product id (bit 0), else "Unclear" with no
    "productID". Writes both members into the object.
*/
void addOwnership (nlohmann::json& record, const CloudItem& item);

/** The item record: uuid, parent, name, "path" only when something exists there, the flags and
    ownership.
*/
nlohmann::json itemRecord (const CloudItem& item);

/** The item body: "isAudio", "quality", "isOffline", "item", "attributes" and "tags". */
nlohmann::json itemBody (const LocalApiRouteServices& services, const CloudItem& item, Quality quality);

/** The same, with the quality worked out here. */
nlohmann::json itemBody (const LocalApiRouteServices& services, const CloudItem& item);

/** One child of a folder as the children route lists it. */
nlohmann::json childEntry (const CloudItem& child);
} // namespace ItemBody
