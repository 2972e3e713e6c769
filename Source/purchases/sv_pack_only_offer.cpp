#include "sv_pack_only_offer.h"

#include <api/product_information_database.h>
#include <browser/sv_custom_url_handler.h>
#include <foundation/sv_notify.h>

//==============================================================================
PackOnlyItemPurchaseManager::PackOnlyItemPurchaseManager (PurchaseActionManager& owner) : manager (owner)
{
    manager.addListener (this);
}

PackOnlyItemPurchaseManager::~PackOnlyItemPurchaseManager()
{
    masterReference.clear();
    manager.removeListener (this);
}

void PackOnlyItemPurchaseManager::offerWholePack (int productId, bool fromProductPage)
{
    pendingRequestId = juce::Uuid();

    PriceRequest request;
    request.productId = productId;
    request.requestId = pendingRequestId;
    request.fromProductPage = fromProductPage;
    manager.requestPackPrice (request);
}

void PackOnlyItemPurchaseManager::packPriceReceived (const PriceRequest& request, bool success)
{
    // Only the answer to the latest request of this object counts.
    if (request.requestId.isNull() || request.requestId != pendingRequestId || !success)
        return;

    showOffer (request.productId, request.price, request.fromProductPage);
}

void PackOnlyItemPurchaseManager::showOffer (int productId, const PackPriceInfo& price, bool fromProductPage)
{
    const auto& services = manager.getServices();
    const bool enabled = services.productDatabase != nullptr && productId != -1 &&
                         ProductInfo (productId, *services.productDatabase).getProductInt ("enabled") == 1;

    if (!enabled)
    {
        // Not for sale here: the manager opens the pack's page in the web shop.
        manager.purchasePackOrOpenShopPage (productId, price);
        return;
    }

    // A failed look-up leaves the figures at -1: nothing is offered or bought at a price that
    // is not known.
    if (!isValidPrice (price))
    {
        manager.logError ("Sorry, the price of this pack could not be found, so it cannot be bought now. "
                          "Please try again later.");
        return;
    }

    if (manager.getPointsBalance() < price.priceNowForUser)
    {
        manager.purchasePack (productId, juce::Uuid(), price);
        return;
    }

    const auto buyText = "Buy whole pack for " + juce::String (price.priceNowForUser) + " points";
    const juce::String viewText = fromProductPage ? "CANCEL" : "View Pack";
    const juce::String thirdText = fromProductPage ? "" : "CANCEL";

    // The question may outlive this object (the manager goes with the browser), so its answer
    // holds a weak reference and copies of what it needs.
    juce::WeakReference<PackOnlyItemPurchaseManager> weak (this);

    SvNotify::getInstance()->askWithButtons (
        0, {}, "This item is only available when you purchase the whole pack.", buyText, viewText, thirdText,
        400,
        [weak, productId, price, fromProductPage] (SvNotify::ButtonResult result)
        {
            if (auto* alive = weak.get())
                alive->answerOffer ((int)result, productId, price, fromProductPage);
        },
        1);
}

void PackOnlyItemPurchaseManager::answerOffer (int result, int productId, const PackPriceInfo& price,
                                               bool fromProductPage)
{
    if (result == 0)
    {
        manager.purchasePack (productId, juce::Uuid(), price);
        return;
    }

    if (result == 1 && !fromProductPage)
        if (auto* bus = manager.getServices().messageManager)
            launchCustomUrl (*bus, makeProductLink (productId, juce::Uuid::null()), showPackSource);
}
