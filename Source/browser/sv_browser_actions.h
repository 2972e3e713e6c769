#pragma once

#include <api/sv_collection_row.h>
#include <database/cloud_item_lite.h>
#include <foundation/sv_message_manager.h>

#include <vector>

class CloudItem;

namespace SvMessage
{
/** What the bus tells about one item that has just been bought (message 19). */
struct PurchaseInformation
{
    juce::Uuid itemId;

    /** True when the purchase queued the automatic download of the small files it bought. */
    bool autoDownloadRun = false;
};

/** Posted once per bought item, from the purchase's thread. */
using PurchaseInformationMessage = SimpleMessageManager::Message<19, PurchaseInformation>;
} // namespace SvMessage

//==============================================================================
/**
    Starts the purchase of items with points. The sample browser owns the one that runs
    purchases (PurchaseActionManager); the windows of this library only hand it the items the
    user chose to buy.
*/
class PurchaseActions
{
public:
    virtual ~PurchaseActions() = default;

    /** Told on the message thread how the purchases go. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The purchase of that id has been confirmed and is being ordered. */
        virtual void purchaseStarted (const juce::Uuid& requestId) { juce::ignoreUnused (requestId); }

        /** The purchase of that id has ended, bought or not (cancelled, refused or failed). */
        virtual void purchaseFinished (const juce::Uuid& requestId, bool success) = 0;

        /** The queue of waiting purchases changed. */
        virtual void purchaseQueueUpdated() = 0;
    };

    /** Adds a listener once; a manager that runs no purchases tells nobody. Message thread. */
    virtual void addPurchaseListener (Listener* listener) { juce::ignoreUnused (listener); }

    /** Removes a listener; safe during a call to it. Message thread. */
    virtual void removePurchaseListener (Listener* listener) { juce::ignoreUnused (listener); }

    /**
        Starts the points purchase of the items, with the purchase's own confirmation and checks,
        and returns at once. Message thread.

        @param items        the items to buy, each with a price above 0
        @param purchaseId   a new random uuid naming this purchase
    */
    virtual void purchaseItems (const std::vector<CloudItemLite>& items, const juce::Uuid& purchaseId) = 0;

    /** Opens the page where the user buys more points, in the default web browser. A manager
        that sells no points does nothing. Message thread.
    */
    virtual void buyPoints() {}

    /**
        Offers the whole pack for an item that is only sold with it, after looking up the pack's
        price; a manager that sells no packs does nothing. Message thread.

        @param fromProductPage  true when the pack's own page is already shown
    */
    virtual void offerWholePack (int productId, bool fromProductPage)
    {
        juce::ignoreUnused (productId, fromProductPage);
    }

    /** Has the queue of waiting purchases worked through soon (a purchase made elsewhere, such
        as by a client of the local API, has just changed the account), and returns at once. A
        manager that runs no purchases does nothing. Message thread: the callers reach the
        manager through the browser's pointers, which only that thread may read.
    */
    virtual void triggerQueueProcessing() {}
};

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
