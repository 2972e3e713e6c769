#include "sv_local_api_answers.h"

#include <nlohmann/json.hpp>

namespace svsdk
{

namespace
{
/** Calls the visitor for each element of a JSON answer: the elements of an array in order, the
    values of an object in ascending key order, nothing for null, otherwise the value itself.
    A body that does not parse (an empty one included) has no elements.
*/
template <typename Visitor> void forEachLocalApiElement (const std::string& body, Visitor&& visit)
{
    // Not a JUCE string on the way: bytes that are not UTF-8 must fail the parse, not be mended.
    const auto document = nlohmann::json::parse (body, nullptr, false);

    if (document.is_discarded() || document.is_null())
        return;

    if (document.is_array() || document.is_object())
    {
        // The default object type is an ordered map, so this walks the keys in ascending order.
        for (const auto& element : document)
            visit (element);

        return;
    }

    visit (document);
}

bool hasLocalApiString (const nlohmann::json& element, const char* key)
{
    const auto found = element.find (key);
    return found != element.end() && found->is_string();
}

juce::String localApiText (const nlohmann::json& element, const char* key)
{
    const auto& text = element.at (key).get_ref<const std::string&>();
    return juce::String::fromUTF8 (text.data(), (int)text.size());
}
} // namespace

std::vector<LocalApiClient::SearchResultEntry> readLocalApiSearchAnswer (const std::string& body)
{
    std::vector<LocalApiClient::SearchResultEntry> entries;

    try
    {
        forEachLocalApiElement (body,
                                [&entries] (const nlohmann::json& element)
                                {
                                    if (element.is_object() && hasLocalApiString (element, "name") &&
                                        hasLocalApiString (element, "uuid"))
                                        entries.push_back ({localApiText (element, "name"),
                                                            juce::Uuid (localApiText (element, "uuid"))});
                                });
    }
    catch (const std::exception&)
    {
        // Only running out of memory gets here; an answer that cannot be held has no elements.
        entries.clear();
    }

    return entries;
}

std::vector<SvTag> readLocalApiTagsAnswer (const std::string& body)
{
    std::vector<SvTag> tags;

    try
    {
        forEachLocalApiElement (
            body,
            [&tags] (const nlohmann::json& element)
            {
                if (!element.is_object())
                    return;

                const auto readOnly = element.find ("isReadOnly");

                if (readOnly == element.end() || !readOnly->is_boolean())
                    return;

                for (const auto* key : {"svUiColour", "name", "parentUuid", "uuid"})
                    if (!hasLocalApiString (element, key))
                        return;

                SvTag tag;
                tag.uuid = juce::Uuid (localApiText (element, "uuid"));
                tag.parentId = juce::Uuid (localApiText (element, "parentUuid"));
                tag.name = localApiText (element, "name");
                tag.readOnly = readOnly->get<bool>();
                // The server sends AARRGGBB; the catalogue's colours are always opaque.
                tag.colour = juce::Colour (
                    0xff000000u |
                    ((juce::uint32)localApiText (element, "svUiColour").getHexValue32() & 0x00ffffffu));
                tags.push_back (tag);
            });
    }
    catch (const std::exception&)
    {
        tags.clear();
    }

    return tags;
}

} // namespace svsdk
