/*
 * Turns one library item into the JSON that the local API's routes answer with, and finds that
 * item from the request's uuid. A full body is put together from the quality, the record with its
 * ownership, the attributes and the tags, each made by its own function, so a route can also use a
 * single piece. Nothing is kept between calls: the item, the preview cache and the disk are read
 * anew, so two bodies of one item can differ when a file arrives in between. Missing attributes
 * give JSON null, while missing tags give an empty array.
 */
#include "sv_item_body.h"

#include "sv_item_readers.h"

#include <database/local_sample_database.h>
#include <database/sv_audio_attribute_columns.h>
#include <database/sv_fast_attributes.h>
#include <svsdk/sv_tag_manager.h>
#include <sync/sv_preview_agent.h>

namespace ItemBody
{
juce::String qualityName (Quality quality)
{
    switch (quality)
    {
        case Quality::master:
            return "master";
        case Quality::preview:
            return "preview";
        case Quality::previewWithNoise:
            return "previewWithNoise";
        case Quality::none:
            return "none";
        // Leaves the switch for the return below it, which also answers for a value outside the
        // enum.
        case Quality::userContentAndOffline:
            break;
    }

    return "userContentAndOffline";
}

bool existsOnDisk (const juce::File& file)
{
    return file.getFullPathName().isNotEmpty() && file.exists();
}

// The length is tested before a path is built: a fingerprint of 14 characters gives false without
// a look at the disk, one of 15 is looked up.
static bool previewCached (const juce::String& fingerprint, bool noised)
{
    // The cache names its files after the fingerprint; a short one names nothing at all.
    if (fingerprint.length() < minPreviewFingerprintLength)
        return false;

    return PreviewDownloadAgent::getPreviewCacheFile (fingerprint, noised).existsAsFile();
}

Quality getQuality (const CloudItem& item)
{
    if (existsOnDisk (item.getFile()))
        return Quality::master;

    const auto fingerprint = item.getHash();

    if (previewCached (fingerprint, false))
        return Quality::preview;

    if (previewCached (fingerprint, true))
        return Quality::previewWithNoise;

    // With no file and no preview, only the shown state decides: a shown item gives none, any
    // other gives userContentAndOffline, even when it is not user content.
    return item.isShown() ? Quality::none : Quality::userContentAndOffline;
}

//==============================================================================
CloudItem findRequestItem (LocalSampleDatabase& database, LocalApiRequest& request,
                           LocalApiResponse& response, int wildcardIndex)
{
    const auto uuid = ItemReaders::uuidFromWildcard (request.getWildcard (wildcardIndex));

    if (uuid.isNull())
    {
        response.sendError (400, {}, "Invalid UUID");
        return {};
    }

    auto item = CloudItem::forUuid (database, uuid);

    if (!item.isValid())
    {
        response.sendError (404, {}, "No such item");
        return {};
    }

    return item;
}

std::string dashedUuid (const juce::Uuid& uuid)
{
    return uuid.toDashedString().toLowerCase().toStdString();
}

// The item bodies write the hyphenated form and the bulk prefetch results this one, so the two
// cannot be compared as text.
std::string plainUuid (const juce::Uuid& uuid)
{
    return uuid.toString().toLowerCase().toStdString();
}

//==============================================================================
nlohmann::json attributesToJson (const CloudItem& item)
{
    if (item.isNull() || item.getDatabase() == nullptr)
        return nullptr;

    auto attributes = item.getAttributes();

    // The analysis values are always listed, absent ones included: they say something only once
    // the item has been measured.
    const auto measured = item.getDatabase()->getFastAttributes().getValues ({item.getRowId()});

    // An empty result means nothing was measured, so the analysis columns are taken out of the
    // local copy by name. An item that had no other attributes is then empty and gives null.
    if (measured.empty())
        for (auto& column : audioAttributeColumns())
            attributes.erase (column.identifier.toString());

    if (attributes.empty())
        return nullptr;

    auto object = nlohmann::json::object();

    for (auto& [name, value] : attributes)
        object[name.toStdString()] = value.toString().toStdString();

    return object;
}

nlohmann::json tagListToJson (const LocalApiRouteServices& services, const std::vector<juce::Uuid>& tags)
{
    auto list = nlohmann::json::array();

    if (services.tagManager == nullptr)
        return list;

    auto& catalogue = *services.tagManager;

    for (auto& tag : tags)
    {
        const auto record = catalogue.getTag (tag);
        const auto category = catalogue.getRootTag (tag);

        // Each inner pair starts with a string, so the JSON library reads the braces as an object
        // and not as an array of arrays.
        list.push_back ({{"uuid", dashedUuid (tag)},
                         {"name", record.name.toStdString()},
                         {"categoryUuid", dashedUuid (category)},
                         {"categoryName", catalogue.getRootName (tag).toStdString()}});
    }

    return list;
}

nlohmann::json itemTagsToJson (const LocalApiRouteServices& services, const CloudItem& item)
{
    if (item.isNull())
        return nlohmann::json::array();

    return tagListToJson (services, item.getTagUuids());
}

//==============================================================================
void addOwnership (nlohmann::json& record, const CloudItem& item)
{
    // The first test that holds decides: an item that is both user content and synced is written
    // as UserContent with -1, and its product id is left out.
    if (item.isCloudStorage())
    {
        record["ownership"] = "CloudStorage";
        record["productID"] = -1;
    }
    else if (item.isUserContent())
    {
        record["ownership"] = "UserContent";
        record["productID"] = -1;
    }
    else if (item.isSynced())
    {
        record["ownership"] = "BoughtContent";
        record["productID"] = item.getProductId();
    }
    else
    {
        record["ownership"] = "Unclear";
    }
}

nlohmann::json itemRecord (const CloudItem& item)
{
    // Pinned is judged by the attribute having any text at all, not by its value.
    nlohmann::json record = {
        {"uuid", dashedUuid (item.getUuid())},
        {"parentuuid", dashedUuid (item.getParentUuid())},
        {"name", item.getName().toStdString()},
        {"isDirectory", item.isDirectory()},
        {"isUserContent", item.isUserContent()},
        {"isSyncedToSonivaultServer", item.isSynced()},
        {"isPinnedToTop", item.getAttribute ("pinned").isNotEmpty()},
        {"bpm", item.getAttributeDouble ("bpm")},
        {"flags", (std::int64_t)item.getSyncFlag()},
    };

    const auto file = item.getFile();

    if (existsOnDisk (file))
        record["path"] = file.getFullPathName().toStdString();

    addOwnership (record, item);
    return record;
}

nlohmann::json itemBody (const LocalApiRouteServices& services, const CloudItem& item, Quality quality)
{
    // The quality and isOffline are independent: an item that is not shown but has its local file
    // is written as master with isOffline true.
    return {
        {"isAudio", item.isAudioFile (false)},   {"quality", qualityName (quality).toStdString()},
        {"isOffline", !item.isShown()},          {"item", itemRecord (item)},
        {"attributes", attributesToJson (item)}, {"tags", itemTagsToJson (services, item)},
    };
}

nlohmann::json itemBody (const LocalApiRouteServices& services, const CloudItem& item)
{
    // Working out the quality can take three file checks, so a caller that already knows it passes
    // it to the other overload.
    return itemBody (services, item, getQuality (item));
}

nlohmann::json childEntry (const CloudItem& child)
{
    return {
        {"name", child.getName().toStdString()},
        {"uuid", dashedUuid (child.getUuid())},
        {"isDirectory", child.isDirectory()},
        {"isOffline", !child.isShown()},
        {"isSyncedToSonivaultServer", child.isSynced()},
        {"isPinnedToTop", child.getAttribute ("pinned").isNotEmpty()},
        {"isAudio", child.isAudioFile (false)},
    };
}
} // namespace ItemBody
