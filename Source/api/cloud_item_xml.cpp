/*
 * Turns one item element of a service answer into an item record and keeps no state between calls.
 * Plain fields come straight from child elements, while both attribute blocks pass through
 * readNamedValues(), which rewrites a favourite time on its way into the map. The fingerprint from
 * the cloud data goes into the same map as the first block, before that block is read.
 */
#include "cloud_item_xml.h"
#include "sv_api_detail.h"

namespace
{
using sv_api_detail::exactChildText;
using sv_api_detail::firstChild;
using sv_api_detail::leadingInteger;

/** The service writes favourite times as "2024-03-01 12:34:56 +0000"; the record keeps
    them as milliseconds since 1970, which is what the library stores.
*/
juce::String normaliseFavouriteTime (const juce::String& text)
{
    // Text without a hyphen is taken as already converted and passes through unchanged.
    if (!text.containsChar ('-'))
        return text;

    // The first space becomes the ISO "T" and the other is dropped, giving
    // "2024-03-01T12:34:56+0000", which ends as "1709296496000".
    const auto space = text.indexOfChar (' ');
    auto iso = space < 0 ? text : text.replaceSection (space, 1, "T");
    iso = iso.removeCharacters (" ");
    return juce::String (juce::Time::fromISO8601 (iso).toMilliseconds());
}

void readNamedValues (const juce::XmlElement* holder, CloudItemAttributeMap& target)
{
    if (holder == nullptr)
        return;

    for (auto* child : holder->getChildIterator())
    {
        const auto key = child->getStringAttribute ("name");

        if (key.isEmpty())
            continue;

        auto value = child->getAllSubText();

        if (key == "favourite_added_date")
            value = normaliseFavouriteTime (value);

        // A repeated name overwrites the earlier value, so an attribute called "fingerprint"
        // replaces the one from cloud_data.
        target[key] = value;
    }
}
} // namespace

CloudItemData readCloudItemXml (const juce::XmlElement* element)
{
    CloudItemData record;

    if (element == nullptr)
        return record;

    const auto& e = *element;

    record.uuid = sv_api_detail::uuidFromText (exactChildText (e, "uuid"));
    record.flags = leadingInteger (exactChildText (e, "flags", "0"));
    record.parentUuid = sv_api_detail::uuidFromText (exactChildText (e, "parent_uuid"));
    record.isDirectory = exactChildText (e, "directory", "false") == "true";
    record.description = exactChildText (e, "description");
    record.bpm = exactChildText (e, "bpm");
    record.name = exactChildText (e, "name");

    // An explicit "deleted" child decides alone, so "false" wins over a "deleted_at"; without it,
    // the mere presence of "deleted_at" marks the item deleted.
    if (auto* deleted = firstChild (e, "deleted"))
        record.deleted = deleted->getAllSubText() == "true" ? 1 : 0;
    else
        record.deleted = firstChild (e, "deleted_at") != nullptr ? 1 : 0;

    if (auto* cloudData = firstChild (e, "cloud_data"))
        record.attributes["fingerprint"] = exactChildText (*cloudData, "fingerprint");

    if (auto* tags = firstChild (e, "tags"))
        for (auto* tag : tags->getChildIterator())
            if (const auto text = exactChildText (*tag, "uuid"); text.isNotEmpty())
                record.tagUuids.push_back (juce::Uuid (text));

    readNamedValues (firstChild (e, "attributes"), record.attributes);
    readNamedValues (firstChild (e, "audio_attributes"), record.audioAttributes);

    return record;
}
