#pragma once

#include <api/sv_collection_row.h>
#include <database/cloud_item_lite.h>
#include <foundation/sv_message_manager.h>
#include <sync/sv_purchase_actions.h>

#include <vector>

class CloudItem;

//==============================================================================
/**
    Installs downloaded support files (presets, banks and the like) where the program they belong
    to looks for them. The sample browser owns the one in use.
*/
class ContentFileInstaller
{
public:
    virtual ~ContentFileInstaller() = default;

    /** Installs the item's downloaded file according to its type. Called for each item of an
        install on the operation's worker thread, so it must be safe there.
        @returns the texts of what went wrong; empty when the item was installed
    */
    virtual juce::StringArray installContentFile (const CloudItem& item) = 0;

    /** True when the item is content this installer knows how to install. Any thread. */
    virtual bool isInstallable (const CloudItem& item) const = 0;
};

//==============================================================================
/**
    Adds items to the user's collections. The sample browser owns the one in use; menus of this
    library call it from their actions. Every operation returns at once: the work runs in the
    background and failures are told to the user by the collections code. Message thread.
*/
class CollectionsUtils
{
public:
    virtual ~CollectionsUtils() = default;

    /** Adds the items to the collection in the background. */
    virtual void addCloudItemLiteToCollection (const SvCollectionRow& collection,
                                               const std::vector<CloudItemLite>& items) = 0;

    /** Adds the browser's current selection to the collection.
        @param remember  true to make the collection the one "last added to"
    */
    virtual void addSelectionToCollection (const SvCollectionRow& collection, bool remember) = 0;

    /** Adds the items (the browser's selection when the list is empty) to the collection that
        was last added to; tells the user when that collection no longer exists.
    */
    virtual void addToLastCollection (const std::vector<CloudItemLite>& items) = 0;

    /** Makes a new collection at the first position and adds the items (the browser's selection
        when the list is empty) to it.
    */
    virtual void addToNewCollection (const std::vector<CloudItemLite>& items) = 0;

    /** Adds the items, and the items below them, to the collection in the background, or
        removes them (add false). Only the user's own collections change.
    */
    virtual void addOrRemoveItems (const std::vector<CloudItem>& items, const SvCollectionRow& collection,
                                   bool add) = 0;

    /** Adds the item to the user's favourites collection, or removes it (add false). */
    virtual void setFavourite (const CloudItem& item, bool add) = 0;

    /** Makes a new collection at the first position and returns its id. */
    virtual juce::Uuid createNewCollection() = 0;

    /** Asks the user, then deletes the collection (never the favourites collection). */
    virtual void confirmAndDeleteCollection (const juce::Uuid& collection) = 0;

    /** Follows or unfollows another user's collection, in the background. */
    virtual void setFollowing (const juce::Uuid& collection, bool follow) = 0;

    /** Switches the collection between private and public (a curated one stays curated). */
    virtual void toggleShared (const juce::Uuid& collection) = 0;

    /** Puts the collection's sharing link on the clipboard once the service gives one. */
    virtual void copySharingLink (const juce::Uuid& collection) = 0;

    /** Opens the collection's edit dialog unless it is already open.
        @param mode  0 the name focused and selected, 1 the description focused, 3 at once asks
                     for an image file to upload
    */
    virtual void showEditDialog (const juce::Uuid& collection, int mode) = 0;

    /** Stores what the edit dialog gave, as one undoable update.
        @param imageName  the image library's name of the chosen cover, empty for none
        @param userImage  true when the cover is the user's own picture
    */
    virtual void saveCollectionEdits (const juce::Uuid& collection, const juce::String& name,
                                      const juce::String& description, const juce::Array<juce::Uuid>& tags,
                                      const juce::String& imageName, bool userImage) = 0;

    /** Remakes the collection's automatic cover in the background. */
    virtual void generateCoverImage (const juce::Uuid& collection) = 0;

    /** True when the user's favourites collection holds the item. Unlike the operations above,
        callable from any thread (the results sorter asks it for every item it orders). A helper
        without a favourites collection to look in answers false.
    */
    virtual bool isInUserFavourites (const juce::Uuid& itemUuid) const
    {
        juce::ignoreUnused (itemUuid);
        return false;
    }
};
