#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    Where library items ask for their catalogue previews to be fetched.

    The preview download agent implements it. The preview services are built on the library, so
    the library cannot name the agent itself; items talk to this instead.
*/
class PreviewRequestInterface
{
public:
    PreviewRequestInterface() = default;
    virtual ~PreviewRequestInterface() = default;

    /**
        Asks for the preview of an item and returns at once. Any thread.

        @param item         the item's uuid
        @param previewName  the name its preview is stored under: the item's content hash
                            (its "fingerprint" attribute)
        @param mode         0 counts one more requester for a request already waiting for the
                            item, or queues one; any other value first drops every waiting
                            request, unless the one at the front is this item's
    */
    virtual void requestPreview (const juce::Uuid& item, const juce::String& previewName, int mode) = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (PreviewRequestInterface)
};
