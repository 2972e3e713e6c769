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
