#pragma once

#include "sv_purchase_action.h"
#include "sv_purchase_dialogs.h"

#include <browser/sv_browser_actions.h>
#include <foundation/sv_message_manager.h>
#include <foundation/z_simple_file_logger.h>

#include <deque>
#include <memory>

class CloudItem;
class LayoutHolder;
class PackOnlyItemPurchaseManager;

//==============================================================================
/** What a selection would cost: see PurchaseActionManager::getSelectionPurchaseSummary(). */
struct PurchaseSummary
{
    int pointsBalance = 0;
    int notPurchasableCount = 0;
    int alreadyInLibraryCount = 0;
    int totalPoints = 0;
    std::vector<ItemReference> items;
};

//==============================================================================
/**
    Every points purchase of the application: a first-in-first-out queue of purchase actions,
    worked one at a time on the message thread. Between the steps it asks the user to confirm a
    spend above 20 points, checks the balance (nothing is ordered without a known price that the
    balance covers), offers a top-up, shows a pack's progress and tells its listeners. When the
    queue has run empty it refreshes the account, wakes the inbound synchronisation and posts
    message 16. Everything is written to "purchase_action.log" in the account's data folder.

    The sample browser owns the one manager. Message thread only, unless stated otherwise.
*/
class PurchaseActionManager : public SvBuyItemDialog::Listener,
                              public SvPackPurchaseInProgressDialog::Listener,
                              public juce::AsyncUpdater,
                              public PurchaseActions
{
public:
    /** A purchase listener that also hears the prices of packs. */
    class Listener : public PurchaseActions::Listener
    {
    public:
        virtual void packPriceReceived (const PriceRequest& request, bool success)
        {
            juce::ignoreUnused (request, success);
        }
    };

    /** The user cancelled the confirmation of a purchase. */
    using ConfirmationCancelled = SimpleMessageManager::MessageNoContent<15>;

    /** The queue has run empty. */
    using QueueEmpty = SimpleMessageManager::MessageNoContent<16>;

    /** Download these bought items. */
    using DownloadBoughtItems = SimpleMessageManager::Message<18, std::vector<juce::Uuid>>;

    /** A spend of up to this many points is made without a question. */
    static constexpr int confirmationThreshold = 20;

    /** @param dialogHost  where the dialogs are shown; may be null (then none is shown) */
    PurchaseActionManager (const SystemContext& services, LayoutHolder* dialogHost);
    ~PurchaseActionManager() override;

    void addListener (PurchaseActions::Listener* listener);
    void removeListener (PurchaseActions::Listener* listener);
    void addPurchaseListener (PurchaseActions::Listener* listener) override { addListener (listener); }
    void removePurchaseListener (PurchaseActions::Listener* listener) override { removeListener (listener); }

    //==============================================================================
    /** The buy buttons' entry point: leaves out pack-only items, asks before a spend above 20
        points (when the balance covers it) and queues the rest.
    */
    void purchaseItems (std::vector<ItemReference> items, const juce::Uuid& requestId);
    void purchaseItems (const std::vector<CloudItemLite>& items, const juce::Uuid& requestId) override;
    void buyPoints() override { buyMorePoints(); }

    /** Offers the whole pack for an item sold only with it (see PackOnlyItemPurchaseManager). */
    void offerWholePack (int productId, bool fromProductPage) override;

    /** Triggers the asynchronous update that runs processActionQueue(). */
    void triggerQueueProcessing() override { triggerAsyncUpdate(); }

    void queueItemPurchase (std::vector<ItemReference> items, const juce::Uuid& requestId, int packOnlyCount);
    void purchasePack (int productId, const juce::Uuid& requestId, const PackPriceInfo& price);
    void requestPackPrice (const PriceRequest& request);
    void purchasePackOrOpenShopPage (int productId, const PackPriceInfo& price);

    /** Appends an action made elsewhere to the queue and wakes it. */
    void queueAction (std::unique_ptr<PurchaseAction> action);

    /** What buying the selection would cost. Items inside another selected folder are left out
        and folders stand for the files below them; each of those files is then counted as held
        by the library, not for sale, or bought at its "points".
    */
    PurchaseSummary getSelectionPurchaseSummary (const std::vector<std::shared_ptr<CloudItem>>& selection);

    void buyMorePoints();
    void openProductPage (int productId);
    void cancelAllActions();
    void processActionQueue();

    //==============================================================================
    void buyItemDialogCancelled() override;
    void buyItemDialogConfirmed (const juce::String& dialogName) override;
    void packPurchaseDialogCancelled (SvPackPurchaseInProgressDialog* dialog,
                                      const juce::String& dialogName) override;
    void packPurchaseDialogClosed (SvPackPurchaseInProgressDialog* dialog,
                                   const juce::String& dialogName) override;

    //==============================================================================
    /** Appends a line to the purchase log, prefixed with the action's request id and
        confirmation text when an action is given. Any thread.
    */
    void writeToPurchaseLog (const juce::String& message, const PurchaseAction* action = nullptr);

    /** Posts the error for the user, then writes it to the purchase log. */
    void logError (const juce::String& message, const PurchaseAction* action = nullptr);

    const juce::File& getPurchaseLogFile() const { return purchaseLog->getFile(); }
    size_t getQueueSize() const noexcept { return queue.size(); }
    PurchaseAction* getHeadAction() const { return queue.empty() ? nullptr : queue.front().get(); }
    SvBuyItemDialog* getConfirmationDialog() const noexcept { return confirmationDialog.get(); }
    SvPackPurchaseInProgressDialog* getPackProgressDialog() const noexcept { return packProgressDialog.get(); }
    PackOnlyItemPurchaseManager& getPackOnlyManager() const noexcept { return *packOnlyManager; }
    const SystemContext& getServices() const noexcept { return services; }

    /** The account's points balance now; 0 without an account. Any thread. */
    int getPointsBalance() const;

    /** Where the balance is read from instead of the account (a test's own figure); an empty
        function goes back to the account. Before anything is queued.
    */
    void setBalanceSource (std::function<int()> source) { balanceSource = std::move (source); }

private:
    void handleAsyncUpdate() override { processActionQueue(); }

    /** One step of the head action; answers true when it waits for something. */
    bool processNextAction();
    void askForMorePoints (PurchaseAction& action);
    void removeHead();
    void hideOverlay();
    void showPackProgress (int productId);
    void closePackProgress();

    template <typename Function> void callListeners (Function&& function);

    const SystemContext services;
    LayoutHolder* const dialogHost;
    juce::CriticalSection listenerLock;
    juce::Array<PurchaseActions::Listener*> listeners;
    std::deque<std::unique_ptr<PurchaseAction>> queue;
    std::unique_ptr<SvBuyItemDialog> confirmationDialog;
    std::unique_ptr<SvPackPurchaseInProgressDialog> packProgressDialog;
    std::unique_ptr<SimpleFileLogger> purchaseLog;
    std::function<int()> balanceSource;
    std::unique_ptr<PackOnlyItemPurchaseManager> packOnlyManager; // a listener: made last, goes first

    JUCE_DECLARE_WEAK_REFERENCEABLE (PurchaseActionManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PurchaseActionManager)
};
