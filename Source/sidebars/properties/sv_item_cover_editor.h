#pragma once

#include <database/cloud_item.h>

#include <functional>

//==============================================================================
/**
    What the properties sidebar's "Edit Cover" menu runs: adding or removing the cover picture
    of one of the user's own folders (or of a file's folder).

    The sidebar only knows this interface; the implementation lives in a room above it and is
    handed to the sidebar by whoever builds it (PropertiesSidebar::setCoverEditor()). Message
    thread only; both operations may ask the user and finish later.
*/
class ItemCoverEditor
{
public:
    ItemCoverEditor() = default;
    virtual ~ItemCoverEditor() = default;

    /** Lets the user pick a picture and puts it in place as the item's cover. done runs once a
        picture was picked (not when the user cancels), also when writing it failed.
    */
    virtual void addUserCoverImage (const CloudItem& item, std::function<void()> done) = 0;

    /** Asks, then removes the item's cover or shows its file; done runs after the action (not
        when the user cancels).
    */
    virtual void removeUserCoverImage (const CloudItem& item, std::function<void()> done) = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (ItemCoverEditor)
};
