#pragma once

#include "sv_api_request_sender.h"

//==============================================================================
/**
    The tag requests of the cloud API client: the user's tag tree and the tags of items.

    Uuids given as text must be dashed uuids: anything else is refused (ServerOutcome::rejected)
    without sending, since it would end up in the request's path. Every request blocks its
    calling thread; the contracts are those of the GenericApi operations of the same names.
*/
class SvTagRequests
{
public:
    /** The sender must outlive this object. */
    explicit SvTagRequests (SvApiRequestSender& sender);

    //==============================================================================
    /** POSTs a new tag with its name, uuid, colour and parent. */
    int createTag (const juce::String& uuid, const juce::String& name, const juce::String& parentUuid,
                   juce::uint32 colour);

    /** DELETEs a tag; a missing answer is logged as a failure. */
    int deleteTag (const juce::String& uuid);

    /** PATCHes a tag's name, colour and parent. */
    int updateTag (const svsdk::SvTag& tag);

    /** Adds tags to one item. */
    int addTagsToItem (const juce::String& itemUuid, const juce::StringArray& tagUuids);

    /** Sets (add true) or clears one tag on many items. */
    int massTagItems (const juce::StringArray& itemUuids, const juce::String& tagUuid, bool add);

    /** Removes tags from one item. */
    int removeTagsFromItem (const juce::String& itemUuid, const juce::StringArray& tagUuids);

    /** Fetches the whole tag list; sends nothing while offline. A cancelled transfer answers
        ServerOutcome::failed: the tag catalogue knows no cancelled outcome.
    */
    int downloadTags (std::unique_ptr<juce::XmlElement>& answer);

    /** A colour as the service takes it: the lower-case hexadecimal digits of red, green and
        blue without leading zeros ("ff" for opaque blue, "0" for black); alpha is dropped.
    */
    static juce::String colourToWire (juce::uint32 argb);

private:
    SvApiRequestSender& sender;

    /** Whether a text is a dashed uuid that may go into a request's path; when it is not, logs
        the request's name with the start of the text.
    */
    bool acceptDashedUuid (const juce::String& text, const char* requestName);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvTagRequests)
};
