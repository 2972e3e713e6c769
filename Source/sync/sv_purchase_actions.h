#pragma once

#include <database/cloud_item_lite.h>
#include <foundation/sv_message_manager.h>

#include <juce_core/juce_core.h>

#include <vector>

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
    purchases (PurchaseActionManager); the windows and the loop editor only hand it the items the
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
