#pragma once

#include <api/generic_api.h>
#include <audition/sv_item_reference.h>
#include <browser/sv_system_context.h>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <set>
#include <vector>

class PurchaseActionManager;

//==============================================================================
/** True when none of the four point figures of the price is negative: the service priced it. */
bool isValidPrice (const PackPriceInfo& price) noexcept;

/** A look-up of one pack's price, and what it found. */
struct PriceRequest
{
    int productId = -1;
    juce::Uuid requestId = juce::Uuid::null();

    /** True when the request came from a product page. */
    bool fromProductPage = false;

    /** The price found; every figure -1 until looked up or when the look-up failed. */
    PackPriceInfo price;
};

//==============================================================================
/**
    Looks up the price of one pack on a thread of its own ("PriceInformationManager") and tells
    its listeners on the message thread.

    Write the request with setRequest() and then call startThread(); the listeners hear
    priceInformationReceived() with ok = the price is valid. Destroying it cancels the running
    request and stops the thread.
*/
class PriceInformationManager : public juce::Thread, public juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void priceInformationReceived (const PriceRequest& request, bool ok) = 0;
    };

    /** The client is borrowed; null makes every look-up fail. */
    explicit PriceInformationManager (GenericApi* api);
    ~PriceInformationManager() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Sets the product and ids of the next look-up; not while the thread runs. */
    void setRequest (const PriceRequest& request);

    /** Ends the running request at once; the look-up then fails. Any thread. */
    void cancelTransfers();

private:
    void run() override;
    void handleAsyncUpdate() override;

    GenericApi* const api;
    juce::CriticalSection lock; // guards request and result
    PriceRequest request;
    PackPriceInfo result;
    juce::Array<Listener*, juce::CriticalSection> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PriceInformationManager)
};

//==============================================================================
/**
    One queued unit of buying with points: items, a pack, or the look-up of a pack's price.

    The manager drives the action through its states on the message thread; the action's own
    thread places the order (perform()) and hands back by writing the state and waking the
    manager. The state and the points price are atomic, so either side may read them.
*/
class PurchaseAction : public juce::Thread, public PriceInformationManager::Listener
{
public:
    enum State : int
    {
        requiresConfirmationCheck = 0,
        pendingConfirmation = 1,
        requiresMorePointsCheck = 2,
        pendingMorePoints = 3,
        requiresOrder = 4,
        pendingOrder = 5,
        complete = 6,
        cancelled = 7,
        error = 8,
        requiresMorePoints = 9,
        pendingPackPriceInfo = 10,
        requiresPackPriceCheck = 11,
        requiresPackPriceLookup = 12,
        packPriceComplete = 13
    };

    /** "PurchaseAction::" and the state's name ("PackPricePurchaseAction::complete" for 13);
        empty for the states that log nothing of their own (9, 11, 12).
    */
    static juce::String getStateLogText (int state);

    PurchaseAction (const juce::String& threadNameToUse, PurchaseActionManager& owner,
                    const SystemContext& services, const juce::Uuid& requestId, int pointsPrice,
                    int initialState = requiresConfirmationCheck);

    /** Stops the price look-up and the action's thread, ending their requests first. */
    ~PurchaseAction() override;

    //==============================================================================
    virtual bool isPackPurchase() const { return false; }
    virtual bool isPackPriceRequest() const { return false; }
    virtual juce::String getConfirmationText() const = 0;
    virtual int getPackOnlyItemCount() const { return 0; }
    virtual std::set<int> getProductIds() const = 0;
    virtual float getCashPrice() const { return getPrice().gbpPrice; }
    virtual int getPackPointsPrice() const { return getPrice().priceNowForUser; }
    virtual bool isSingleItem() const { return false; }

    /** True when the action would buy a folder, which has no price of its own. */
    virtual bool containsFolder() const { return false; }

    /** Places the order on the action's thread; answers the next state (complete or error). */
    virtual int perform() = 0;

    //==============================================================================
    int getState() const noexcept { return state.load(); }
    void setState (int newState) noexcept { state.store (newState); }

    const juce::Uuid& getRequestId() const noexcept { return requestId; }

    /** What the action costs in points; -1 while unknown. */
    int getPointsPrice() const noexcept { return pointsPrice.load(); }
    void setPointsPrice (int newPrice) noexcept { pointsPrice.store (newPrice); }

    PackPriceInfo getPrice() const;
    void setPrice (const PackPriceInfo& newPrice);

    /** The request of a price look-up the action was asked to make. */
    PriceRequest priceRequest;

    /** Starts the action's price look-up for the request. With forUnknownPrice the answer
        decides whether the action can be ordered at all: a price makes it start again at the
        confirmation check, no price ends it in error.
    */
    void startPriceLookup (const PriceRequest& request, bool forUnknownPrice);

    /** True once a look-up for an unknown price was started. */
    bool hasLookedUpUnknownPrice() const noexcept { return unknownPriceLookedUp.load(); }

    /** What went wrong, for the user; empty unless the action ended in error. */
    juce::String getErrorText() const;

    /** Ends the running requests of the action's thread. Any thread. */
    void cancelTransfers();

    void priceInformationReceived (const PriceRequest& request, bool ok) override;

protected:
    /** Records the failure: posted for the user, written to the purchase log, kept as the error
        text. Answers the error state.
    */
    int fail (const juce::String& message);

    /** Refreshes the preview links, then posts message 19 for each bought item. */
    void announceItems (const std::vector<CloudItemData>& items, bool autoDownloadRun);

    /** The server's own words in a refused request's answer: its "message" element, else the
        text itself.
    */
    static juce::String serverMessage (const ShopResult& result);

    PurchaseActionManager& manager;
    const SystemContext services;

private:
    void run() override;

    const juce::Uuid requestId;
    std::atomic<int> state;
    std::atomic<int> pointsPrice;
    std::atomic<bool> lookupForUnknownPrice{false}, unknownPriceLookedUp{false};
    mutable juce::CriticalSection priceLock; // guards price and errorText
    PackPriceInfo price;
    juce::String errorText;
    std::unique_ptr<PriceInformationManager> priceLookup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PurchaseAction)
};

//==============================================================================
/** Buys single items ("sv_item_purchase_action"). */
class ItemPurchaseAction : public PurchaseAction
{
public:
    ItemPurchaseAction (PurchaseActionManager& owner, const SystemContext& services, std::vector<ItemReference> items,
                        const juce::Uuid& requestId, int pointsPrice, int packOnlyCount);

    juce::String getConfirmationText() const override;
    int getPackOnlyItemCount() const override { return packOnlyCount; }
    std::set<int> getProductIds() const override;
    bool isSingleItem() const override;
    bool containsFolder() const override;
    int perform() override;

    /** Smaller bought files than this are downloaded at once when the user asked for it. */
    static constexpr juce::int64 smallFileBytes = 10000000;

    /** A purchase of this many files or more downloads none of them at once. */
    static constexpr int autoDownloadItemLimit = 10;

private:
    /** Queues the small bought files for download; answers whether it ran (fewer than ten). */
    bool queueSmallFileDownloads (const std::vector<CloudItemData>& bought);

    mutable juce::CriticalSection itemLock;
    std::vector<ItemReference> items;
    const int packOnlyCount;
};

/** Buys a whole pack and fetches its order's items page by page ("sv pack purchase action"). */
class PackPurchaseAction : public PurchaseAction
{
public:
    PackPurchaseAction (PurchaseActionManager& owner, const SystemContext& services, int productId,
                        const juce::Uuid& requestId, const PackPriceInfo& price);

    bool isPackPurchase() const override { return true; }
    juce::String getConfirmationText() const override { return "this pack?"; }
    std::set<int> getProductIds() const override { return {productId}; }
    int getPackPointsPrice() const override { return getPointsPrice(); }
    int perform() override;

    /** The longest pause between two pages of the order. */
    static constexpr int pageWaitMs = 5500;

    const int productId;
};

/** Looks a pack's price up for a caller; never orders anything. */
class PackPricePurchaseAction : public PurchaseAction
{
public:
    PackPricePurchaseAction (PurchaseActionManager& owner, const SystemContext& services, const PriceRequest& request);

    bool isPackPriceRequest() const override { return true; }
    juce::String getConfirmationText() const override { return "xyz"; }
    std::set<int> getProductIds() const override { return {productId}; }
    float getCashPrice() const override { return -1.0f; }
    int getPackPointsPrice() const override { return -1; }
    int perform() override { return complete; }

    const int productId;
};
