#pragma once

#include "sv_purchase_action_manager.h"

//==============================================================================
/**
    The offer for an item that is only sold with its pack: looks the pack's current price up,
    then offers the whole pack ("Buy whole pack for 120 points"), buys it at once when the
    balance is short (the purchase then asks for a top-up), or opens the pack's page in the web
    shop when the pack is not for sale in the application. No offer is made at a price that is
    not known.

    Created and owned by the purchase action manager, whose listener it is; only the answer to
    its latest request counts. The question may be answered after this object has gone: the
    answer then does nothing. Message thread only.
*/
class PackOnlyItemPurchaseManager : public PurchaseActionManager::Listener
{
public:
    /** Registers with the manager; the destructor unregisters. */
    explicit PackOnlyItemPurchaseManager (PurchaseActionManager& manager);
    ~PackOnlyItemPurchaseManager() override;

    /**
        Asks the manager for the pack's price; the offer follows when it arrives.

        @param fromProductPage  true when the pack's own page is already shown, so the question
                                offers no way to it
    */
    void offerWholePack (int productId, bool fromProductPage);

    /** Offers the pack at the price: see the class description. */
    void showOffer (int productId, const PackPriceInfo& price, bool fromProductPage);

    /** The id of the last price request made; null before the first. */
    const juce::Uuid& getPendingRequestId() const noexcept { return pendingRequestId; }

    //==============================================================================
    void packPriceReceived (const PriceRequest& request, bool success) override;
    void purchaseStarted (const juce::Uuid&) override {}
    void purchaseFinished (const juce::Uuid&, bool) override {}
    void purchaseQueueUpdated() override {}

    /** The source named in the usage log when the question opens the pack's page. */
    static constexpr const char* showPackSource = "pack_only_item purchase_attempt show_pack";

private:
    void answerOffer (int result, int productId, const PackPriceInfo& price, bool fromProductPage);

    PurchaseActionManager& manager;
    juce::Uuid pendingRequestId = juce::Uuid::null();

    JUCE_DECLARE_WEAK_REFERENCEABLE (PackOnlyItemPurchaseManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackOnlyItemPurchaseManager)
};
