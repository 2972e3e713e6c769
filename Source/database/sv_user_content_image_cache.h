#pragma once

#include <juce_core/juce_core.h>

class CloudItem;

//==============================================================================
/**
    Where the covers of the user's own content come from, as the catalogue's image components
    see it.

    The user-content service implements it; it is built above the catalogue and the user
    interface, so they reach its image cache through this.
*/
class UserContentImageCache
{
public:
    UserContentImageCache() = default;
    virtual ~UserContentImageCache() = default;

    /** The cover image file (*.jpg or *.png) kept for a user-content item or found beside it;
        an empty path when there is none. Blocks on the disk: call it from a worker thread.
    */
    virtual juce::File getCustomImageFileForItem (const CloudItem& item) = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (UserContentImageCache)
};
