/*
 * Hands a clicked link to PackLinks::open() with callbacks that pass addresses to
 * launchCustomUrl() over the message bus; without a bus neither callback is set.
 */
#include "sv_page_links.h"

#include "sv_pack_demo_buttons.h"

#include <browser/sv_custom_url_handler.h>

void followPageLink (SimpleMessageManager* messageBus, const juce::String& link, const juce::String& source)
{
    if (link.isEmpty())
        return;

    PackLinks::Opener opener;

    if (messageBus != nullptr)
    {
        opener.followInternal = [messageBus] (const juce::String& address, const juce::String& from)
        { launchCustomUrl (*messageBus, address, from); };

        // This callback is given no source, so it keeps its own copy.
        opener.openWeb = [messageBus, source] (const juce::String& address)
        {
            launchCustomUrl (*messageBus, address, source);
            return true;
        };
    }

    PackLinks::open (link, source, opener);
}
