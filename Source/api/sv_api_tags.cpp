// The tag requests of the cloud API client: the user's tag tree and the tags of items.

#include "sv_api_tags.h"

namespace
{
/** 8-4-4-4-12 hexadecimal digits joined by "-". A uuid text goes into a request's path, so
    anything else (a "/" or ".." above all) must never reach it.
*/
bool isDashedUuid (const juce::String& text)
{
    if (text.length() != 36)
        return false;

    for (int i = 0; i < 36; ++i)
    {
        const auto c = text[i];

        if (i == 8 || i == 13 || i == 18 || i == 23)
        {
            if (c != '-')
                return false;
        }
        else if (juce::CharacterFunctions::getHexDigitValue (c) < 0)
        {
            return false;
        }
    }

    return true;
}

SvURL withEach (SvURL address, const juce::String& name, const juce::StringArray& values)
{
    for (auto& value : values)
        address.addParameter (name, value);

    return address;
}
} // namespace

//==============================================================================
SvTagRequests::SvTagRequests (SvApiRequestSender& senderToUse) : sender (senderToUse) {}

//==============================================================================
bool SvTagRequests::acceptDashedUuid (const juce::String& text, const char* requestName)
{
    if (isDashedUuid (text))
        return true;

    sender.log (0, juce::String (requestName) + ": not a uuid: " + text.substring (0, 40).quoted());
    return false;
}

juce::String SvTagRequests::colourToWire (juce::uint32 argb)
{
    return juce::String::toHexString ((int)(argb & 0xffffffu));
}

int SvTagRequests::createTag (const juce::String& uuid, const juce::String& name,
                              const juce::String& parentUuid, juce::uint32 colour)
{
    const auto address = sender.apiUrl ("/api/tags.xml")
                             .withParameter ("tag[name]", name)
                             .withParameter ("tag[uuid]", uuid)
                             .withParameter ("tag[colour]", colourToWire (colour))
                             .withParameter ("tag[parent_tag_uuid]", parentUuid);

    return sender.sendForOutcome (address, true, "POST");
}

int SvTagRequests::deleteTag (const juce::String& uuid)
{
    if (!acceptDashedUuid (uuid, "deleteTag"))
        return ServerOutcome::rejected;

    return sender.sendForOutcome (sender.apiUrl ("/api/tags/" + uuid + ".xml"), true, "DELETE",
                                  SvApiRequestSender::MissingAnswerLog::failure);
}

int SvTagRequests::updateTag (const svsdk::SvTag& tag)
{
    const auto address = sender.apiUrl ("/api/tags/" + tag.uuid.toDashedString() + ".xml")
                             .withParameter ("tag[name]", tag.name)
                             .withParameter ("tag[colour]", colourToWire (tag.colour.getARGB()))
                             .withParameter ("tag[parent_tag_uuid]", tag.parentId.toDashedString());

    return sender.sendForOutcome (address, true, "PATCH");
}

int SvTagRequests::addTagsToItem (const juce::String& itemUuid, const juce::StringArray& tagUuids)
{
    if (!acceptDashedUuid (itemUuid, "addTagsToItem"))
        return ServerOutcome::rejected;

    const auto address = withEach (sender.apiUrl ("/api/cloud_items/" + itemUuid + "/add_tag.xml"),
                                   "cloud_item[tag_uuids][]", tagUuids);
    return sender.sendForOutcome (address, true, "PATCH",
                                  SvApiRequestSender::MissingAnswerLog::nullXmlWithStatus);
}

int SvTagRequests::massTagItems (const juce::StringArray& itemUuids, const juce::String& tagUuid, bool add)
{
    if (!acceptDashedUuid (tagUuid, "massTagItems"))
        return ServerOutcome::rejected;

    const auto address =
        withEach (sender.apiUrl ("/api/tags/" + tagUuid + "/mass_" + (add ? "add" : "remove") + ".xml"),
                  "tag[cloud_item_uuids][]", itemUuids);
    return sender.sendForOutcome (address, true, "PATCH",
                                  SvApiRequestSender::MissingAnswerLog::nullXmlWithStatus);
}

int SvTagRequests::removeTagsFromItem (const juce::String& itemUuid, const juce::StringArray& tagUuids)
{
    if (!acceptDashedUuid (itemUuid, "removeTagsFromItem"))
        return ServerOutcome::rejected;

    const auto address = withEach (sender.apiUrl ("/api/cloud_items/" + itemUuid + "/remove_tag.xml"),
                                   "cloud_item[tag_uuids][]", tagUuids);
    return sender.sendForOutcome (address, true, "PATCH");
}

int SvTagRequests::downloadTags (std::unique_ptr<juce::XmlElement>& answer)
{
    if (sender.isOffline())
        return ServerOutcome::noConnection;

    int status = 0;
    answer = sender.requestXml (sender.apiUrl ("/api/tags.xml"), false, status, nullptr, "GET");

    // The tag catalogue knows no cancelled outcome: a cancelled transfer is a failure to retry.
    const auto outcome = ServerOutcome::fromStatus (status);
    return outcome == ServerOutcome::cancelled ? ServerOutcome::failed : outcome;
}
