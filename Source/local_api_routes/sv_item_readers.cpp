#include "sv_item_readers.h"

namespace ItemReaders
{
juce::Uuid uuidFromWildcard (const juce::String& wildcard)
{
    if (wildcard.isEmpty())
        return juce::Uuid::null();

    return juce::Uuid (wildcard);
}

bool isTrue (const juce::String& value)
{
    return value.equalsIgnoreCase ("true");
}

bool asksForMaster (const juce::String& quality)
{
    return quality.equalsIgnoreCase ("master");
}

bool asksForPreview (const juce::String& quality)
{
    return quality.equalsIgnoreCase ("preview");
}

//==============================================================================
static const char* const tooManyUuids = "Too many uuids, at most 500 per request";

UuidList readUuidParameters (const juce::StringArray& values)
{
    UuidList list;

    if (values.isEmpty())
        list.error = "No uuid url params received for GET request.";
    else if (values.size() > maxBulkUuids)
        list.error = tooManyUuids;
    else
        for (auto& value : values)
            list.uuids.push_back (juce::Uuid (value));

    return list;
}

bool isJsonContentType (const juce::String& contentType)
{
    return contentType.equalsIgnoreCase ("application/json");
}

UuidList readUuidJsonBody (const juce::String& body)
{
    UuidList list;

    if (body.isEmpty())
    {
        list.error = "No json content received.";
        return list;
    }

    const auto document = nlohmann::json::parse (body.toStdString(), nullptr, false);

    if (document.is_discarded())
    {
        list.error = "Malformed json content received.";
        return list;
    }

    if (!document.is_object() || !document.contains ("uuids") || !document["uuids"].is_array())
    {
        list.error = "json did not contain an array called 'uuids'";
        return list;
    }

    const auto& uuids = document["uuids"];

    if (uuids.empty())
        list.error = "json array did not contain any 'uuids'";
    else if (uuids.size() > (size_t)maxBulkUuids)
        list.error = tooManyUuids;

    if (!list.isValid())
        return list;

    for (const auto& element : uuids)
    {
        if (!element.is_string())
        {
            list.uuids.clear();
            list.error = "json array 'uuids' must hold uuid strings";
            return list;
        }

        list.uuids.push_back (juce::Uuid (juce::String::fromUTF8 (element.get_ref<const std::string&>().c_str())));
    }

    return list;
}
} // namespace ItemReaders
