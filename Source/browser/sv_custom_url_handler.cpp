#include "sv_custom_url_handler.h"

#include <foundation/sv_log_event.h>

#include <atomic>

namespace
{
// Shared by everything that counts a user's navigation: links can be followed from the local
// API's and the DAW link's threads as well as from the message thread.
std::atomic<int> userActionCount{0};

juce::String customUrlPrefix (const char* kind)
{
    return juce::String (CustomUrl::scheme) + "://" + kind + "/";
}

/** The text SvURL makes of the link: the form every other part of the application compares. */
juce::String normalisedCustomUrl (const juce::String& link)
{
    return SvURL (link).toString (true);
}
} // namespace

void launchCustomUrl (SimpleMessageManager& messageBus, const juce::String& link,
                      const juce::String& sourceDescription)
{
    const SvURL url (link);

    LogEvent record ({}, Criticality::info, "navigation", "sv_custom_url_handler", 25);
    record.properties.set ("url", LogEvent::withoutSecrets (link));
    record.properties.set ("url_domain", url.getDomain());
    record.properties.set ("url_sub_path", url.getSubPath());
    record.properties.set ("source_description", sourceDescription);
    record.withUserActionCount (nextUserActionCount()).withAdditionalData ("launchAsync").post();

    messageBus.post<InternalLinkMessage> (url);
}

juce::String makeProductLink (int productNumber, const juce::Uuid& itemId)
{
    auto link = customUrlPrefix (CustomUrl::Kinds::product) + juce::String (productNumber);

    if (!itemId.isNull())
        link << "/" << itemId.toDashedString();

    return link;
}

juce::String makeCollectionLink (const juce::Uuid& collectionId)
{
    return customUrlPrefix (CustomUrl::Kinds::collection) + collectionId.toDashedString();
}

juce::String makePlayPreviewLink (int number)
{
    return normalisedCustomUrl (customUrlPrefix (CustomUrl::Kinds::playPreview) + juce::String (number));
}

juce::String makeLabelPageLink (int labelNumber)
{
    return normalisedCustomUrl (customUrlPrefix (CustomUrl::Kinds::page) + "label/" +
                                juce::String (labelNumber));
}

int nextUserActionCount()
{
    return ++userActionCount;
}

void resetFollowedLinkCountForTests()
{
    userActionCount = 0;
}
