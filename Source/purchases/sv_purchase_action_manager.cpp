/*
 * Turns requests to buy items or packs, or to look up a pack's price, into actions in one queue
 * and drives the action at the head through its states. The entry points append an action and
 * trigger an asynchronous update, which runs processActionQueue(); that repeats
 * processNextAction() until a step has to wait or the queue is empty. A wait ends when a dialog
 * callback or other code moves the head action's state on and the queue is processed again. The
 * two dialogs are owned here and only lent to the dialog host, so the overlay is taken down before
 * a dialog is destroyed. Since an action is destroyed when it leaves the queue, what listeners
 * need, such as its request id, is copied first.
 */
#include "sv_purchase_action_manager.h"

#include "sv_pack_only_offer.h"

#include <api/product_information_database.h>
#include <api/sv_api.h>
#include <database/cloud_item.h>
#include <database/cloud_item_selections.h>
#include <database/local_sample_database.h>
#include <foundation/sv_notify.h>
#include <foundation/sv_utilities.h>
#include <foundation/z_crash_submitter.h>
#include <sync/server_queue.h>
#include <sync/sv_account_information.h>
#include <ui/sv_layout_holder.h>
#include <zel/zel_data_folders.h>

namespace
{
constexpr const char* managerSource = "Source/sv_purchase_action_manager";

/** Runs a question's answer on a later turn of the message thread, and only while the manager
    still exists: the answer may abandon the whole queue, which must not happen inside the step
    that asked.
*/
SvNotify::ResultCallback deferredAnswer (PurchaseActionManager& manager,
                                         std::function<void (PurchaseActionManager&, int)> answer)
{
    juce::WeakReference<PurchaseActionManager> weak (&manager);

    return [weak, answer] (SvNotify::ButtonResult result)
    {
        // The inner lambda copies the weak reference, the answer and the result, because the
        // notification's own callback may be gone by the time it runs.
        juce::MessageManager::callAsync (
            [weak, answer, result]
            {
                // The weak reference is tested when the answer runs, not when it is posted. The
                // manager may have been destroyed in between, and the answer is then dropped.
                if (auto* alive = weak.get())
                    answer (*alive, (int)result);
            });
    };
}
} // namespace

//==============================================================================
PurchaseActionManager::PurchaseActionManager (const SystemContext& servicesToUse, LayoutHolder* host)
    : services (servicesToUse), dialogHost (host),
      purchaseLog (std::make_unique<SimpleFileLogger> (zel::getEnvironmentDataFolder ("purchase_action.log", {}, true)))
{
    // Made in the constructor's body because it is handed the manager itself: the services, the
    // log and the empty listener list already exist by then.
    packOnlyManager = std::make_unique<PackOnlyItemPurchaseManager> (*this);
}

PurchaseActionManager::~PurchaseActionManager()
{
    // An update still pending would otherwise work the queue while it is being taken apart.
    cancelPendingUpdate();

    if (!queue.empty())
        logError ("not all purchases were completed");

    // Runs while the listeners and the log still exist, so that each unfinished purchase is
    // reported as not bought before anything is torn down.
    cancelAllActions();
    // From here on the weak references held by deferred answers give null, so an answer already
    // posted to the message thread does nothing.
    masterReference.clear();
    packOnlyManager.reset();
    confirmationDialog.reset();
    packProgressDialog.reset();
}

void PurchaseActionManager::addListener (PurchaseActions::Listener* listener)
{
    // Null is refused here, which lets callListeners() dereference what it reads without a check.
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (listenerLock);
    // A listener added twice is kept once, so it hears each event once and a single removal is
    // enough.
    listeners.addIfNotAlreadyThere (listener);
}

void PurchaseActionManager::removeListener (PurchaseActions::Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeAllInstancesOf (listener);
}

template <typename Function> void PurchaseActionManager::callListeners (Function&& function)
{
    // From the last listener to the first, the count read again at each step, so a listener may
    // remove itself during its call.
    for (int i = 0;; ++i)
    {
        PurchaseActions::Listener* listener = nullptr;
        {
            // The lock covers the read of one pointer and is released before the listener is
            // called. A listener may therefore call back into the manager, or take locks of its
            // own, without this one being held.
            const juce::ScopedLock sl (listenerLock);
            const int index = listeners.size() - 1 - i;

            if (index < 0)
                return;

            listener = listeners[index];
        }

        function (*listener);
    }
}

int PurchaseActionManager::getPointsBalance() const
{
    // A source that has been set wins even when there is an account. Without either the balance is
    // 0, so anything with a price above 0 is treated as not covered.
    if (balanceSource)
        return balanceSource();

    return services.accountInformation != nullptr ? services.accountInformation->getPointsBalance() : 0;
}

//==============================================================================
void PurchaseActionManager::purchaseItems (const std::vector<CloudItemLite>& items, const juce::Uuid& requestId)
{
    std::vector<ItemReference> references;

    // Converts to references and hands over to the other overload, so that both kinds of input go
    // through the same filter and the same question.
    for (const auto& item : items)
        references.push_back (ItemReference::fromLite (item));

    purchaseItems (std::move (references), requestId);
}

void PurchaseActionManager::purchaseItems (std::vector<ItemReference> items, const juce::Uuid& requestId)
{
    int packOnlyCount = 0, sum = 0;
    std::vector<ItemReference> kept;

    for (auto& item : items)
    {
        // Negative points mark an item sold only with its pack. It is counted for the action but
        // adds nothing to the sum: items at 10, -1 and 15 points give a sum of 25, two kept items
        // and a pack-only count of 1.
        if (item.points < 0)
        {
            ++packOnlyCount;
            continue;
        }

        sum += item.points;
        kept.push_back (std::move (item));
    }

    if (kept.empty())
        return;

    // A sum of exactly 20 is queued without a question, 21 is not. When the balance is too small
    // there is no point in confirming a spend that cannot happen: the purchase is queued at once,
    // and the queue's own balance check leads to the top-up question.
    if (sum <= confirmationThreshold || getPointsBalance() < sum)
    {
        queueItemPurchase (std::move (kept), requestId, packOnlyCount);
        return;
    }

    // The count is read before the vector is moved from, as the question's text needs it
    // afterwards.
    const auto count = (int)kept.size();
    // A std::function must be copyable, and its copies would each copy a captured vector. Through
    // the shared pointer they all refer to one list, which the answer can move out.
    auto shared = std::make_shared<std::vector<ItemReference>> (std::move (kept));

    SvNotify::getInstance()->askOkCancel (
        0, {}, "Do you want to spend " + juce::String (sum) + " points on " + juce::String (count) + " items?",
        deferredAnswer (*this,
                        [shared, requestId, packOnlyCount] (PurchaseActionManager& manager, int result)
                        {
                            if (result == SvNotify::firstButton)
                            {
                                manager.queueItemPurchase (std::move (*shared), requestId, packOnlyCount);
                                return;
                            }

                            // Declined: the purchase has ended without an order, and whoever
                            // shows its items as being bought must hear so.
                            manager.callListeners ([&requestId] (PurchaseActions::Listener& l)
                                                   { l.purchaseFinished (requestId, false); });
                        }));
}

void PurchaseActionManager::queueItemPurchase (std::vector<ItemReference> items, const juce::Uuid& requestId,
                                               int packOnlyCount)
{
    int price = 0;
    bool folder = false;

    for (const auto& item : items)
    {
        // An item at -1 has no price of its own and must not lower the total.
        if (item.points != -1)
            price += item.points;

        folder = folder || item.directory;
    }

    // The price and the folder flag have to be worked out before this line, because the items are
    // moved into the action here.
    auto action = std::make_unique<ItemPurchaseAction> (*this, services, std::move (items), requestId, price,
                                                        packOnlyCount);

    if (folder)
    {
        logError ("internal unexpected purchase error 2", action.get());
        // Replaces the sum, which cannot be right with a folder among the items, by the mark for
        // an unknown price. The points check in processNextAction() lets no negative price through
        // to the order.
        action->setPointsPrice (-1);
    }

    queue.push_back (std::move (action));
    writeToPurchaseLog ("added items to queue.  Purchasing queue size = " + juce::String ((int)queue.size()));
    // The queue is worked on a later turn of the message thread, not inside the caller. Several
    // triggers before that turn merge into one update, which is enough because processing goes on
    // until it must wait.
    triggerAsyncUpdate();
}

void PurchaseActionManager::purchasePack (int productId, const juce::Uuid& requestId, const PackPriceInfo& price)
{
    queue.push_back (std::make_unique<PackPurchaseAction> (*this, services, productId, requestId, price));
    triggerAsyncUpdate();
}

void PurchaseActionManager::requestPackPrice (const PriceRequest& request)
{
    // A price request stands in the same queue as the purchases, so it is answered after whatever
    // was queued before it.
    queue.push_back (std::make_unique<PackPricePurchaseAction> (*this, services, request));
    writeToPurchaseLog ("added items to queue.  Purchasing queue size = " + juce::String ((int)queue.size()));
    triggerAsyncUpdate();
}

void PurchaseActionManager::queueAction (std::unique_ptr<PurchaseAction> action)
{
    // processNextAction() dereferences the head without a check, so a null action must never enter
    // the queue.
    if (action == nullptr)
        return;

    queue.push_back (std::move (action));
    triggerAsyncUpdate();
}

void PurchaseActionManager::offerWholePack (int productId, bool fromProductPage)
{
    packOnlyManager->offerWholePack (productId, fromProductPage);
}

void PurchaseActionManager::purchasePackOrOpenShopPage (int productId, const PackPriceInfo& price)
{
    // The conditions are tested from left to right: the product is read only when there is a
    // database and the id is not -1. If any of them fails, the shop page is opened instead of a
    // purchase being queued.
    const bool enabled = services.productDatabase != nullptr && productId != -1 &&
                         ProductInfo (productId, *services.productDatabase).getProductInt ("enabled") == 1;

    if (enabled)
    {
        // A default-made juce::Uuid is a new random id, not a null one, so listeners waiting for
        // another request do not take this purchase for theirs.
        purchasePack (productId, juce::Uuid(), price);
        return;
    }

    // The error is reported when the browser fails to open. Without an API client there is no
    // address to open, and nothing happens.
    if (services.apiClient != nullptr && !services.apiClient->getProductShopUrl (productId).launchInDefaultBrowser())
        logAnalyticsEvent (managerSource, __LINE__, Criticality::error,
                           "Sorry, could not open a browser to show you this pack on Sonivault.com");
}

//==============================================================================
void PurchaseActionManager::buyMorePoints()
{
    if (services.apiClient != nullptr)
        services.apiClient->getPointsShopUrl().launchInDefaultBrowser();
}

void PurchaseActionManager::openProductPage (int productId)
{
    if (services.apiClient != nullptr)
        services.apiClient->getProductShopUrl (productId).launchInDefaultBrowser();
}

void PurchaseActionManager::cancelAllActions()
{
    // The queue is tested afresh on each turn, so an action that a listener queues from its
    // callback is abandoned as well.
    while (!queue.empty())
    {
        // The action is taken out of the queue first but stays alive in this local pointer until
        // its thread has been stopped and the listeners told. Transfers are cancelled before the
        // stop, so that the thread is not held up by one still running.
        auto action = std::move (queue.front());
        queue.pop_front();
        action->cancelTransfers();
        stopThreadOrCrash (*action);
        const auto id = action->getRequestId();

        // A price request is not a purchase, so its abandonment is not reported as one.
        if (!action->isPackPriceRequest())
            callListeners ([&id] (PurchaseActions::Listener& l) { l.purchaseFinished (id, false); });
    }

    // An action that ended while being stopped must not work the emptied queue again.
    cancelPendingUpdate();

    // The dialogs belonged to the actions just abandoned.
    if (confirmationDialog != nullptr || packProgressDialog != nullptr)
        hideOverlay();

    confirmationDialog.reset();
    packProgressDialog.reset();
}

//==============================================================================
void PurchaseActionManager::processActionQueue()
{
    writeToPurchaseLog ("PurchaseActionManager::processActionQueue()");

    // A step that answers false has changed the head's state or removed the head, so the next step
    // can follow at once. A step that answers true ends the loop, and the queue then rests until
    // it is processed again.
    while (!queue.empty())
        if (processNextAction())
            break;

    // Still waiting on the head: the closing work below belongs to an empty queue and would be too
    // early here. It also runs when processing is triggered with nothing queued.
    if (!queue.empty())
        return;

    if (services.accountInformation != nullptr)
        services.accountInformation->requestRefresh();

    if (services.serverQueue != nullptr)
        services.serverQueue->wakeInboundProcessor();

    if (services.messageManager != nullptr)
        services.messageManager->post<QueueEmpty>();

    writeToPurchaseLog ("PurchaseActionManager: done - triggered synchronisation");
}

// For example, a pack at 50 points with a balance of 100 gets its dialog and goes to
// pendingConfirmation; the next step finds that state and waits. Once confirmed, it passes the
// points check to requiresOrder, and the step after that starts the thread in pendingOrder and
// waits again. When the state has become complete, the listeners are told and the action is
// removed.
bool PurchaseActionManager::processNextAction()
{
    auto& action = *queue.front();
    // Read once, so that the log line and the chosen case agree even if the state changes
    // meanwhile.
    const auto state = action.getState();

    if (const auto text = PurchaseAction::getStateLogText (state); text.isNotEmpty())
        writeToPurchaseLog (text, &action);

    switch (state)
    {
        case PurchaseAction::requiresConfirmationCheck:
        {
            // Takes down whatever the previous action left on the host, before the assignment
            // below can destroy an earlier confirmation dialog.
            hideOverlay();
            const auto price = action.getPointsPrice();

            // Only packs are asked about here, as purchaseItems() has already put the question for
            // single items. An unknown price of -1 is not above the threshold, so it passes
            // without a dialog and is dealt with by the points check.
            if (getPointsBalance() >= price && price > confirmationThreshold && action.isPackPurchase())
            {
                confirmationDialog = std::make_unique<SvBuyItemDialog> (
                    "Confirmation Dialog", price, action.getConfirmationText(), action.getPackOnlyItemCount());
                confirmationDialog->addListener (this);

                // Without a host the dialog still exists and the action waits for its answer just
                // the same.
                if (dialogHost != nullptr)
                    dialogHost->showOverlay (confirmationDialog.get());

                action.setState (PurchaseAction::pendingConfirmation);
            }
            else
            {
                action.setState (PurchaseAction::requiresMorePointsCheck);
            }

            callListeners ([] (PurchaseActions::Listener& l) { l.purchaseQueueUpdated(); });
            return false;
        }

        case PurchaseAction::requiresMorePointsCheck:
        {
            const auto price = action.getPointsPrice();

            if (price < 0)
            {
                // An unknown price is never ordered. A single pack's price is looked up first
                // (once); anything else, a folder among items for one, cannot be priced.
                const auto products = action.getProductIds();

                // The test for an earlier lookup stops an action whose price stays unknown from
                // being looked up again and again: the second time round it ends in the error
                // state.
                if (action.isPackPurchase() && products.size() == 1 && !action.hasLookedUpUnknownPrice())
                {
                    PriceRequest request;
                    request.productId = *products.begin();
                    request.requestId = juce::Uuid();
                    action.startPriceLookup (request, true);
                    action.setState (PurchaseAction::pendingPackPriceInfo);
                    return true;
                }

                logError ("cannot buy at an unknown price: nothing was ordered", &action);
                action.setState (PurchaseAction::error);
                return false;
            }

            // The balance is read again at this point, because time may have passed since the
            // confirmation. A price equal to the balance is covered: with 30 points, 30 goes on to
            // the order and 31 to the top-up path.
            if (getPointsBalance() < price)
            {
                hideOverlay();
                writeToPurchaseLog ("user probably doesn't have enough points to buy a product costing " +
                                    juce::String (price));
                action.setState (PurchaseAction::requiresPackPriceCheck);
            }
            else
            {
                action.setState (PurchaseAction::requiresOrder);
            }

            return false;
        }

        case PurchaseAction::requiresOrder:
        {
            if (action.isPackPurchase())
            {
                const auto products = action.getProductIds();
                showPackProgress (products.empty() ? -1 : *products.begin());
            }

            const auto id = action.getRequestId();
            // Listeners hear of the start before the thread exists, so for them the start comes
            // before the finish.
            callListeners ([&id] (PurchaseActions::Listener& l) { l.purchaseStarted (id); });
            // Set before the thread starts. The other way round, a state set by a quick thread
            // could be overwritten with pendingOrder, and the queue would wait for good.
            action.setState (PurchaseAction::pendingOrder);
            action.startThread();
            return true;
        }

        case PurchaseAction::complete:
        {
            // The pack's progress dialog stays open to show the completion until it is closed. If
            // it has been closed already, or the action bought single items, any overlay is just
            // removed.
            if (action.isPackPurchase() && packProgressDialog != nullptr)
                packProgressDialog->setComplete();
            else
                hideOverlay();

            // Copied because removeHead() destroys the action, and with it the id it holds.
            const auto id = action.getRequestId();
            callListeners ([&id] (PurchaseActions::Listener& l) { l.purchaseFinished (id, true); });
            removeHead();
            return false;
        }

        case PurchaseAction::cancelled:
        case PurchaseAction::error:
        {
            // A pack that was not bought never shows "PURCHASE COMPLETE": its progress closes,
            // and the action's error has already been shown.
            if (action.isPackPurchase())
                closePackProgress();

            const auto id = action.getRequestId();
            callListeners ([&id] (PurchaseActions::Listener& l) { l.purchaseFinished (id, false); });

            if (state == PurchaseAction::cancelled)
                writeToPurchaseLog ("PurchaseAction::cancelled (listeners called)", &action);

            removeHead();
            hideOverlay();
            return false;
        }

        case PurchaseAction::requiresMorePoints:
            // Moved on before the question is put, so that processing the queue while it is open
            // waits instead of asking a second time.
            action.setState (PurchaseAction::pendingMorePoints);
            askForMorePoints (action);
            return true;

        case PurchaseAction::requiresPackPriceCheck:
        {
            const auto products = action.getProductIds();

            // With a single product and no valid price yet, the price is looked up first, so that
            // the question can name what the pack costs. With several products, or with a price at
            // hand, the question follows directly.
            if (products.size() == 1 && !isValidPrice (action.getPrice()))
            {
                PriceRequest request;
                request.productId = *products.begin();
                request.requestId = juce::Uuid();
                action.startPriceLookup (request, false);
                action.setState (PurchaseAction::pendingPackPriceInfo);
                return true;
            }

            action.setState (PurchaseAction::requiresMorePoints);
            return false;
        }

        case PurchaseAction::requiresPackPriceLookup:
            action.startPriceLookup (action.priceRequest, false);
            action.setState (PurchaseAction::pendingPackPriceInfo);
            writeToPurchaseLog ("PurchaseAction::pendingPackPriceInfo", &action);
            return true;

        case PurchaseAction::packPriceComplete:
        {
            // The price is filled into a copy, so the listeners get the request they made together
            // with its answer while the action's own request stays as it was.
            auto request = action.priceRequest;
            request.price = action.getPrice();
            callListeners ([&request] (PurchaseActions::Listener& l)
            {
                // Only the manager's own listeners hear about pack prices.
                if (auto* packListener = dynamic_cast<Listener*> (&l))
                    packListener->packPriceReceived (request, true);
            });
            removeHead();
            return false;
        }

        default: // waiting: for a dialog, the question, the order or the price
            return true;
    }
}

void PurchaseActionManager::askForMorePoints (PurchaseAction& action)
{
    const auto balance = getPointsBalance();
    const auto cash = action.getCashPrice();
    // Despite its name this is the label of the question's second button, the one that gives
    // result 1. A cash price of -1 means that none is known, and the label then goes without an
    // amount; 9.5 is shown as 9.50.
    juce::String heading = "PURCHASE PACK";

    if (balance < action.getPointsPrice() && cash != -1.0f)
        heading = juce::String::fromUTF8 ("PURCHASE PACK FOR \xc2\xa3") + juce::String (cash, 2);

    const auto products = action.getProductIds();

    if (products.size() == 1)
    {
        const auto productId = *products.begin();
        SvNotify::getInstance()->askWithButtons (
            0, {},
            "This pack costs " + juce::String (action.getPackPointsPrice()) +
                " points. Top up your points or buy the whole pack with cash.",
            "TOP UP", heading, "CANCEL", 400,
            deferredAnswer (*this,
                            [productId] (PurchaseActionManager& manager, int result)
                            {
                                if (result == 0)
                                    manager.buyMorePoints();
                                else if (result == 1)
                                    manager.openProductPage (productId);

                                // Whatever the answer, the whole queue is abandoned, including
                                // purchases waiting behind this one. Topping up happens in the
                                // browser, so the purchase has to be made anew afterwards.
                                manager.cancelAllActions();
                            }),
            1);
        return;
    }

    SvNotify::getInstance()->askWithButtons (
        0, {}, "Not enough points. Top up your points, or select each item separately to buy the packs with cash.",
        "TOP UP", "CANCEL", {}, 400,
        deferredAnswer (*this,
                        [] (PurchaseActionManager& manager, int result)
                        {
                            if (result == 0)
                                manager.buyMorePoints();

                            manager.cancelAllActions();
                        }),
        1);
}

void PurchaseActionManager::removeHead()
{
    if (!queue.empty())
        queue.pop_front();

    // The confirmation belonged to the action that has left.
    if (confirmationDialog != nullptr)
    {
        // The overlay is removed only if it is the confirmation itself. Otherwise a pack's
        // progress dialog that is just showing its completion would vanish with the action.
        if (dialogHost != nullptr && dialogHost->getOverlay() == confirmationDialog.get())
            hideOverlay();

        confirmationDialog.reset();
    }
}

void PurchaseActionManager::hideOverlay()
{
    // Removes any overlay the host shows, whoever put it there, and leaves the dialog object to
    // its owner.
    if (dialogHost != nullptr)
        dialogHost->removeOverlay();
}

void PurchaseActionManager::showPackProgress (int productId)
{
    // Must come before the assignment, which destroys an earlier progress dialog that the host may
    // still be showing.
    hideOverlay();
    packProgressDialog = std::make_unique<SvPackPurchaseInProgressDialog> (&services, productId);
    packProgressDialog->addListener (this);

    if (dialogHost != nullptr)
        dialogHost->showOverlay (packProgressDialog.get());
}

void PurchaseActionManager::closePackProgress()
{
    // Without a progress dialog nothing is touched, so an overlay of another kind stays up.
    if (packProgressDialog != nullptr)
    {
        hideOverlay();
        packProgressDialog.reset();
    }
}

//==============================================================================
void PurchaseActionManager::buyItemDialogCancelled()
{
    if (queue.empty())
    {
        logError ("PurchaseActionManager: unexpected error 1");
        return;
    }

    if (services.messageManager != nullptr)
        services.messageManager->post<ConfirmationCancelled>();

    hideOverlay();
    // The cancelled state is handled by the processing on the next line, which tells the
    // listeners, removes the action and carries on with the one behind it.
    queue.front()->setState (PurchaseAction::cancelled);
    processActionQueue();
}

void PurchaseActionManager::buyItemDialogConfirmed (const juce::String& dialogName)
{
    if (queue.empty())
    {
        logError ("PurchaseActionManager: unexpected error 2");
        return;
    }

    // The name and state must both fit, so a late or repeated confirmation cannot push an action
    // that is already being ordered back to the points check, which would order it again.
    if (confirmationDialog != nullptr && confirmationDialog->getName() == dialogName &&
        queue.front()->getState() == PurchaseAction::pendingConfirmation)
        queue.front()->setState (PurchaseAction::requiresMorePointsCheck);

    processActionQueue();
}

void PurchaseActionManager::packPurchaseDialogCancelled (SvPackPurchaseInProgressDialog*, const juce::String&)
{
    // Closing the dialog leaves the action's state alone: an order under way carries on, and its
    // end is still reported to the listeners.
    closePackProgress();
}

void PurchaseActionManager::packPurchaseDialogClosed (SvPackPurchaseInProgressDialog*, const juce::String&)
{
    closePackProgress();
}

//==============================================================================
void PurchaseActionManager::writeToPurchaseLog (const juce::String& message, const PurchaseAction* action)
{
    if (purchaseLog == nullptr)
        return;

    if (action != nullptr)
        purchaseLog->write (action->getRequestId().toString() + ": " + action->getConfirmationText() + ": " + message);
    else
        purchaseLog->write (message);
}

void PurchaseActionManager::logError (const juce::String& message, const PurchaseAction* action)
{
    // The line number is taken here, so it is the same for all errors logged this way; the message
    // is what tells them apart.
    logAnalyticsEvent (managerSource, __LINE__, Criticality::error, message);
    writeToPurchaseLog (message, action);
}

//==============================================================================
PurchaseSummary PurchaseActionManager::getSelectionPurchaseSummary (
    const std::vector<std::shared_ptr<CloudItem>>& selection)
{
    PurchaseSummary summary;
    summary.pointsBalance = getPointsBalance();

    // Without the local database nothing can be checked against the library, so the summary
    // carries the balance alone and leaves the counts at 0.
    if (services.localDatabase == nullptr)
        return summary;

    std::vector<CloudItem> items;

    // A null pointer becomes a default-made item, so that the steps below can work on values
    // without pointer checks.
    for (const auto& item : selection)
        items.push_back (item != nullptr ? *item : CloudItem());

    // An item inside another selected folder is already counted with that folder's files.
    std::vector<CloudItem> reduced;

    // If folder A holds a and b, and both A and a are selected, a is dropped here and only A is
    // expanded. The result is a and b once each, where a would otherwise be counted and priced
    // twice.
    for (const auto& item : items)
    {
        const bool inSelectedFolder =
            std::any_of (items.begin(), items.end(),
                         [&item] (const CloudItem& other)
                         { return !other.isNull() && other.isDirectory() && other.isAncestorOf (item); });

        if (!inSelectedFolder)
            reduced.push_back (item);
    }

    expandFoldersToFiles (reduced, {});
    items = std::move (reduced);

    for (const auto& item : items)
    {
        // The library is asked first, so a file that is already held counts as held even if it is
        // not for sale. Each file falls into one group: one held, one not for sale and one at 10
        // points give counts of 1 and 1, a total of 10 and a single item to buy.
        if (services.localDatabase->containsItemOrFiles (item))
            ++summary.alreadyInLibraryCount;
        else if (item.isNull() || !item.isPurchasable())
            ++summary.notPurchasableCount;
        else
        {
            summary.totalPoints += item.getAttribute ("points").getIntValue();
            summary.items.push_back (ItemReference::forItem (item));
        }
    }

    return summary;
}
