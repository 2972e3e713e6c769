/*
 * Drives the purchase panels of a product and of a collection and compares their buttons with what
 * price, balance, library and selection call for. Prices come from a scripted api through a
 * background look-up, the balance from a fixture value and the selection from a page object handed
 * to selectionChanged. The panels turn these into numbered button states, and the numbers differ
 * between the two kinds of panel. A click leaves a pending request id in the panel, and only the
 * end of the purchase with that id releases the button. Scripts, balances and items must therefore
 * be set before the panel is built or told of a change.
 */
#include "purchase_panel_fixture.h"

#include <gtest/gtest.h>

namespace panelstest
{
// Builds a summary from bare figures. The items are default-built because only their number
// matters here, and points is the total of the selection, not a price per item: summaryOf (100, 2,
// 30, 0, 0) is two items for 30 points together.
PurchaseSummary summaryOf (int balance, int purchasable, int points, int owned, int packOnly)
{
    PurchaseSummary s;
    s.pointsBalance = balance;
    s.totalPoints = points;
    s.alreadyInLibraryCount = owned;
    s.notPurchasableCount = packOnly;

    for (int i = 0; i < purchasable; ++i)
        s.items.push_back ({});

    return s;
}
} // namespace panelstest

using namespace panelstest;
using Content = SvBuyButtonBase::Content;

//==============================================================================
TEST (PurchasePanelSummary, TheSelectionButtonShowsWhatTheSummaryHolds)
{
    // The tooltip is a key, "buy" or "explain", which the loop swaps for the full text.
    struct Case
    {
        const char* what;
        PurchaseSummary summary;
        int state;
        const char* label;
        bool enabled, visible;
        Content content;
        const char* tooltip;
    };

    const juce::String buy = "Purchase the current selection";
    const juce::String explain =
        "Items marked as Not Purchasable cannot be bought on their own, but are included "
        "if the full pack is purchased.";

    // Purchasable items decide first, then pack-only ones, then owned ones: one pack-only and one
    // owned item give state 2, not 3. "Buy Item" needs a single purchasable item and nothing else,
    // as an owned or pack-only companion makes it "Buy Selection". The last case costs 30 with a
    // balance of 10 and still gives state 1, so showSummary alone does not turn the button into a
    // top-up.
    const Case cases[] = {
        {"nothing selected", summaryOf (100, 0, 0, 0, 0), 0, "Selection", false, false, Content::none, "buy"},
        {"only owned items", summaryOf (100, 0, 0, 2, 0), 3, "In Your Library", false, true, Content::tick,
         "buy"},
        {"only pack-only items", summaryOf (100, 0, 0, 0, 2), 2, "Selection", false, true,
         Content::notPurchasable, "explain"},
        {"pack-only and owned items", summaryOf (100, 0, 0, 1, 1), 2, "Selection", false, true,
         Content::notPurchasable, "explain"},
        {"one purchasable item", summaryOf (100, 1, 15, 0, 0), 1, "Buy Item", true, true, Content::price,
         "buy"},
        {"one purchasable item and an owned one", summaryOf (100, 1, 15, 1, 0), 1, "Buy Selection", true,
         true, Content::price, "buy"},
        {"one purchasable item and a pack-only one", summaryOf (100, 1, 15, 0, 1), 1, "Buy Selection", true,
         true, Content::price, "buy"},
        {"two purchasable items", summaryOf (100, 2, 30, 0, 0), 1, "Buy Selection", true, true,
         Content::price, "buy"},
        {"more than the balance", summaryOf (10, 2, 30, 0, 0), 1, "Buy Selection", true, true, Content::price,
         "buy"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto tooltip = juce::String (c.tooltip) == "buy" ? buy : explain;

        SvCollectionPurchaseButtonsPanel::BuySelectionButton inCollection;
        // A tooltip left from an earlier state must be overwritten by showSummary, not kept.
        inCollection.setTooltip ("left over");
        inCollection.showSummary (c.summary);
        SvProductPurchaseButtonsPanel::BuySelectionButton inProduct;
        inProduct.showSummary (c.summary);

        for (SvBuyButtonBase* b : {(SvBuyButtonBase*)&inCollection, (SvBuyButtonBase*)&inProduct})
        {
            EXPECT_EQ (b->getState(), c.state);
            EXPECT_EQ (b->getLabel(), c.label);
            EXPECT_EQ (b->isEnabled(), c.enabled);
            EXPECT_EQ (b->isVisible(), c.visible);
            EXPECT_EQ (b->getContent(), c.content);
            EXPECT_EQ (b->getTooltip(), tooltip);
            EXPECT_EQ (b->getComponentID(), "buy_button_sidebar");

            if (c.state == 1)
            {
                EXPECT_EQ (b->price, c.summary.totalPoints);
            }
        }

        // Only the product variant works out the points missing for the selection.
        if (c.state == 1)
        {
            // For 30 points and a balance of 10 this is 20. The lower limit of 0 covers selections
            // the balance can pay, such as 15 points out of 100.
            EXPECT_EQ (inProduct.missingPoints,
                       juce::jmax (0, c.summary.totalPoints - c.summary.pointsBalance));
        }
    }

    // The top-up states of both numberings look alike.
    SvCollectionPurchaseButtonsPanel::BuySelectionButton collectionTopUp;
    // The top-up state is 4 in the collection's selection button and 6 in the product's, so a
    // state number means nothing without the kind of button.
    collectionTopUp.setState (4, {});
    SvProductPurchaseButtonsPanel::BuySelectionButton productTopUp;
    productTopUp.setState (6, {});

    for (SvBuyButtonBase* b : {(SvBuyButtonBase*)&collectionTopUp, (SvBuyButtonBase*)&productTopUp})
    {
        EXPECT_EQ (b->getLabel(), "Top Up Points");
        EXPECT_TRUE (b->isEnabled() && b->isVisible());
        EXPECT_EQ (b->getContent(), Content::missingPoints);
        EXPECT_EQ (b->getTooltip(), "Top up your points by buying more at our website");
    }
}

//==============================================================================
TEST_F (PurchasePanelTest, ThePackPanelFollowsPriceBalanceAndSelection)
{
    struct Case
    {
        const char* what;
        PackPriceInfo price;
        int lookupResult;
        int productId;
        int balance;
        int selected, pointsEach; // items sold alone, none owned
        int packState;
        const char* packLabel;
        bool packEnabled, needsMorePoints;
        int selectionState;
        bool selectionVisible, warningShown;
        int missingPoints;
    };

    // Without a selection the shortage is that of the pack: 50 - 30 = 20, shown as a top-up in the
    // selection button. With one it is that of the selection: 2 x 40 - 60 = 20, or 2 x 15 - 20 =
    // 10. A selection of 80 against a pack of 50 brings the warning and hides the button, unless
    // the balance falls short of the selection, when both are shown. A free pack is never short,
    // even with a balance of 0.
    const Case cases[] = {
        {"known price", knownPrice (50), 0, sellableProduct, 100, 0, 0, 1, "Buy Pack", true, false, 0, false,
         false, 0},
        {"partly bought", knownPrice (30, true), 0, sellableProduct, 100, 0, 0, 2, "Complete Pack", true,
         false, 0, false, false, 0},
        {"bought", knownPrice (0, false, true), 0, sellableProduct, 100, 0, 0, 3, "In Your Library", true,
         false, 4, false, false, 0},
        {"failed look-up", knownPrice (50), ServerOutcome::noConnection, sellableProduct, 100, 0, 0, 4,
         "Buy Pack", false, false, 0, false, false, 0},
        {"not for sale", knownPrice (50), 0, unsellableProduct, 100, 0, 0, 5, "Buy Pack", true, false, 0,
         false, false, 0},
        {"short for the pack", knownPrice (50), 0, sellableProduct, 30, 0, 0, 1, "Buy Pack", true, true, 6,
         true, false, 20},
        {"free pack", knownPrice (0), 0, sellableProduct, 0, 0, 0, 1, "Buy Pack", true, false, 0, false,
         false, 0},
        {"one item", knownPrice (50), 0, sellableProduct, 100, 1, 10, 1, "Buy Pack", true, false, 1, true,
         false, 0},
        {"selection dearer than the pack", knownPrice (50), 0, sellableProduct, 100, 2, 40, 1, "Buy Pack",
         true, false, 5, false, true, 0},
        {"selection dearer, only the pack affordable", knownPrice (50), 0, sellableProduct, 60, 2, 40, 1,
         "Buy Pack", true, false, 6, true, true, 20},
        {"selection short, pack too", knownPrice (50), 0, sellableProduct, 20, 2, 15, 1, "Buy Pack", true,
         true, 6, true, false, 10},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Building the panel starts its look-up, so the answer and the balance have to be in place
        // before that.
        api.script (c.price, c.lookupResult);
        balance = c.balance;
        // The page is shared by the cases, so the selection of the previous one must go first.
        page.items.clear();

        for (int i = 0; i < c.selected; ++i)
            page.items.push_back (storeItem (store, c.pointsEach));

        auto& panel = makeProductPanel (c.productId);
        panel.selectionChanged (&page);

        EXPECT_EQ (panel.getPackButton().getState(), c.packState);
        EXPECT_EQ (panel.getPackButton().getLabel(), c.packLabel);
        EXPECT_EQ (panel.getPackButton().isEnabled(), c.packEnabled);
        EXPECT_EQ (panel.getPackButton().needsMorePoints, c.needsMorePoints);
        EXPECT_EQ (panel.getSelectionButton().getState(), c.selectionState);
        EXPECT_EQ (panel.getSelectionButton().isVisible(), c.selectionVisible);
        EXPECT_EQ (panel.getPackCheaperLabel().isVisible(), c.warningShown);

        // Only the top-up state has a shortage to show, so missingPoints is not compared in the
        // others.
        if (c.selectionState == 6)
        {
            EXPECT_EQ (panel.getSelectionButton().missingPoints, c.missingPoints);
        }

        // After a failed look-up there is no price to compare, although the case still names the
        // one that was scripted.
        if (c.lookupResult == 0)
        {
            EXPECT_EQ (panel.getPackButton().price, c.price.priceNowForUser);
            EXPECT_EQ (panel.getPackButton().cashPrice, c.price.gbpPrice);
        }

        // The warning and the selection button share one place under the pack button.
        if (c.selectionVisible)
        {
            EXPECT_EQ (panel.getSelectionButton().getBounds(), juce::Rectangle<int> (0, 45, 260, 35));
        }

        if (c.warningShown)
        {
            EXPECT_EQ (panel.getPackCheaperLabel().getBounds(), juce::Rectangle<int> (0, 45, 260, 35));
        }

        EXPECT_EQ (panel.getPackButton().getBounds(), juce::Rectangle<int> (0, 0, 260, 35));
        // The panel belongs to one product, so the next case needs a new one.
        productPanel.reset();
    }
}

TEST_F (PurchasePanelTest, ABusyLookupNeverHoldsTheButtonsNorShowsAHalfWrittenPrice)
{
    api.script (knownPrice (50));
    // Two items of 40 make 80 points, which lies between the two pack prices of this test, 50 and
    // 100. The warning therefore depends on which price the panel uses.
    page.items = {storeItem (store, 40), storeItem (store, 40)};
    auto& panel = makeProductPanel();
    panel.selectionChanged (&page);
    ASSERT_TRUE (panel.getPackCheaperLabel().isVisible()) << "80 points of selection against a pack of 50";

    // A purchase ends: the price is asked for again, and this time the answer is slow.
    api.hold = true;
    // The hold is already on when the new price is scripted, so the look-up started below stops
    // inside the api.
    api.script (knownPrice (100));
    // The random id belongs to no purchase of this panel, yet a successful end is enough to ask
    // for the price again.
    panel.purchaseFinished (juce::Uuid(), true);
    // The checks below need the look-up to be under way. Before that the lock could still be free
    // and updateButtons could succeed.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return api.inLookup.load(); }));

    EXPECT_FALSE (panel.updateButtons()) << "the lock is busy: the panel must not wait for it";
    EXPECT_EQ (panel.getPackButton().getState(), 0);
    EXPECT_EQ (panel.getPackButton().getLabel(), "Getting Price");
    EXPECT_FALSE (panel.getPackButton().isEnabled());
    // The running timer is what makes the panel try again, since updateButtons gave up instead of
    // waiting.
    EXPECT_TRUE (panel.isTimerRunning());
    EXPECT_EQ (panel.getShownPrice().priceNowForUser, 50)
        << "the last whole record, not the one being written";
    EXPECT_TRUE (panel.getPackCheaperLabel().isVisible());

    // Lets the look-up finish. Nothing calls updateButtons from here on, so the new state must
    // come from the panel itself while messages are pumped.
    api.hold = false;
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return panel.getPackButton().getState() == 1; }));
    EXPECT_EQ (panel.getShownPrice().priceNowForUser, 100);
    EXPECT_FALSE (panel.getPackCheaperLabel().isVisible()) << "80 points are less than the new 100";
    EXPECT_EQ (panel.getSelectionButton().getLabel(), "Buy Selection");
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !panel.isTimerRunning(); }))
        << "its next tick succeeds";
}

TEST_F (PurchasePanelTest, APanelGoesOnlyOnceItsLookupHasStopped)
{
    api.hold = true;
    // Building the panel is enough to start the look-up, and the hold keeps it there while
    // canBeDeleted is asked.
    productPanel =
        std::make_unique<SvProductPurchaseButtonsPanel> (services, sellableProduct, selectionManager, &page);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return api.inLookup.load(); }));

    EXPECT_FALSE (productPanel->canBeDeleted());
    // The hold is not lifted in this test, so the look-up has to end because of this call and not
    // because its answer came in.
    productPanel->prepareForDeletion();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return productPanel->canBeDeleted(); }));

    // A purchase that ends now must not start another look-up on the departing panel.
    productPanel->purchaseFinished (juce::Uuid(), true);
    EXPECT_FALSE (productPanel->isThreadRunning());
    // Destroying the panel is left until canBeDeleted has said yes and no thread is running.
    productPanel.reset();
}

TEST_F (PurchasePanelTest, TheCollectionPanelPricesWhatTheLibraryLacks)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, bool>> items; // points, already in the library
        int balance;
        int state;
        const char* label;
        bool enabled;
        int price, missingPoints;
    };

    // Points of 0 mean a free item and -1 a pack-only one. Neither can be bought with points, so a
    // collection with nothing else left counts as owned. The price adds up only what the library
    // lacks: 10 owned and 20 not gives 20 and state 2. With 30 to pay, a balance of 25 is 5 short
    // and gives state 7, while exactly 30 is enough.
    const Case cases[] = {
        {"no items", {}, 100, 6, "Collection is empty", false, 0, 0},
        {"everything owned", {{10, true}, {20, true}}, 100, 3, "You own this collection", true, 0, 0},
        {"free and pack-only left", {{0, false}, {-1, false}}, 100, 3, "You own this collection", true, 0, 0},
        {"nothing owned", {{10, false}, {20, false}}, 100, 1, "Buy collection", true, 30, 0},
        {"part owned", {{10, true}, {20, false}}, 100, 2, "Buy collection", true, 20, 0},
        {"short of points", {{10, false}, {20, false}}, 25, 7, "Top up points", true, 30, 5},
        {"exactly enough", {{10, false}, {20, false}}, 30, 1, "Buy collection", true, 30, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Removes the items of the previous case but keeps the directories, so that each price is
        // made up of the items of its own case.
        ASSERT_TRUE (collection.getDb()
                         .execOnMgmntConnection ("delete from CLOUDITEMS where isDirectory = 0")
                         .wasOk());

        for (const auto& [points, owned] : c.items)
        {
            const auto item = storeItem (collection, points);

            if (owned)
                this->own (item);
        }

        // Balance and items are both set before the panel is built, because its button is checked
        // right away without pumping messages.
        balance = c.balance;
        auto& panel = makeCollectionPanel();
        const auto& button = panel.getCollectionButton();
        EXPECT_EQ (button.getState(), c.state);
        EXPECT_EQ (button.getLabel(), c.label);
        EXPECT_EQ (button.isEnabled(), c.enabled);
        EXPECT_EQ (button.getComponentID(), "buy_collection_button");

        // An empty collection has no price worth comparing, so state 6 is left out.
        if (c.state != 6)
        {
            EXPECT_EQ (button.price, c.price);
        }

        if (c.state == 7)
        {
            EXPECT_EQ (button.missingPoints, c.missingPoints);
        }

        EXPECT_FALSE (panel.getSelectionButton().isVisible()) << "nothing selected yet";
        collectionPanel.reset();
    }
}

TEST_F (PurchasePanelTest, TheCollectionSelectionTurnsIntoATopUpWhenShort)
{
    storeItem (collection, 10);
    balance = 12;
    auto& panel = makeCollectionPanel();
    // The selection costs 10 + 8 = 18 points and the balance is 12, so 6 are missing. The
    // collection's own item of 10 plays no part in that figure.
    page.items = {storeItem (store, 10), storeItem (store, 8)};
    panel.selectionChanged (&page);

    EXPECT_EQ (panel.getSelectionButton().getState(), 4);
    EXPECT_EQ (panel.getSelectionButton().missingPoints, 6);
    EXPECT_EQ (panel.getSelectionButton().getBounds(), juce::Rectangle<int> (0, 45, 260, 35));

    // Another page's selection is not this panel's business; a cleared one is.
    FixedSelection otherPage;
    otherPage.items = {storeItem (store, 1)};
    // Had the panel taken this one-point selection, the balance of 12 would cover it and state 4
    // would be gone.
    panel.selectionChanged (&otherPage);
    EXPECT_EQ (panel.getSelectionButton().getState(), 4);
    panel.selectionCleared();
    EXPECT_EQ (panel.getSelectionButton().getState(), 0);
    EXPECT_FALSE (panel.getSelectionButton().isVisible());
}

TEST_F (PurchasePanelTest, OnlyASuccessfulPurchaseShowsTheSelectionAsOwned)
{
    for (const bool success : {true, false})
    {
        SCOPED_TRACE (success ? "success" : "failure");
        api.script (knownPrice (50));
        page.items = {storeItem (store, 10)};
        // Both panels exist at once and share the page and the manager, but the loop below takes
        // them through the purchase one after the other.
        auto& product = makeProductPanel();
        auto& collectionSide = makeCollectionPanel();

        for (auto* panel : std::initializer_list<juce::Component*>{&product, &collectionSide})
        {
            // Exactly one of these two casts succeeds. The lambdas below use that to reach
            // functions which both classes have under the same name.
            auto* productSide = dynamic_cast<SvProductPurchaseButtonsPanel*> (panel);
            auto* collectionOnly = dynamic_cast<SvCollectionPurchaseButtonsPanel*> (panel);
            SvBuyButtonBase& selectionButton = productSide != nullptr
                                                   ? (SvBuyButtonBase&)productSide->getSelectionButton()
                                                   : (SvBuyButtonBase&)collectionOnly->getSelectionButton();
            const auto pending = [&]
            {
                return productSide != nullptr ? productSide->getPendingRequestId()
                                              : collectionOnly->getPendingRequestId();
            };
            const auto update = [&]
            {
                if (productSide != nullptr)
                    productSide->updateButtons();
                else
                    collectionOnly->updateButtons();
            };
            auto* listener = productSide != nullptr ? (PurchaseActionManager::Listener*)productSide
                                                    : (PurchaseActionManager::Listener*)collectionOnly;

            // The listener interfaces are reached by a cast across from Component. The result is
            // used unchecked, so a panel that stopped implementing one of them would crash the
            // test here.
            dynamic_cast<SelectionManager::SelectionListener*> (panel)->selectionChanged (&page);
            ASSERT_EQ (selectionButton.getLabel(), "Buy Item");

            // 10 points: bought without a question.
            dynamic_cast<juce::Button::Listener*> (panel)->buttonClicked (&selectionButton);
            const auto id = pending();
            ASSERT_FALSE (id.isNull());
            // A refresh while the purchase is pending must not put the button back to its normal
            // look.
            update();
            EXPECT_TRUE (selectionButton.isBusy());
            EXPECT_NE (selectionButton.getSpinner(), nullptr);

            // Another purchase ending changes nothing here.
            listener->purchaseFinished (juce::Uuid(), true);
            EXPECT_EQ (pending(), id);
            EXPECT_TRUE (selectionButton.isBusy());

            juce::Component dialog;
            // Stands for a dialog left open during the purchase, which has to be closed when the
            // purchase ends, whether it succeeded or not.
            holder.showOverlay (&dialog);
            // Taken before the purchase ends, so that a higher count afterwards can only come from
            // a new look-up.
            const int lookupsBefore = api.lookups;

            if (success)
                listener->purchaseFinished (id, true);
            else
                manager->cancelAllActions(); // reports the purchase as failed

            EXPECT_TRUE (pending().isNull());
            EXPECT_FALSE (holder.hasOverlay());
            EXPECT_FALSE (selectionButton.isBusy());
            EXPECT_EQ (selectionButton.getSpinner(), nullptr);
            // The test does not put the item into the library itself, so the label follows from
            // the successful notice alone. A failure leaves the item for sale as before.
            EXPECT_EQ (selectionButton.getLabel(), success ? "In Your Library" : "Buy Item");
            EXPECT_EQ (selectionButton.getState(), success ? 3 : 1);

            if (productSide != nullptr)
            {
                EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return api.lookups > lookupsBefore; }))
                    << "the price is asked for again after a purchase";
                // The look-up must be over before the next panel has its turn and before the
                // panels are destroyed.
                waitForLookup();
            }

            // On the success path only the panel was told of the end, so the manager may still
            // hold the action. It is dropped before the other panel buys.
            manager->cancelAllActions();
        }

        productPanel.reset();
        collectionPanel.reset();
    }
}

TEST_F (PurchasePanelTest, AnOwnedPackShowsItsLibraryItem)
{
    api.script (knownPrice (0, false, true));
    const juce::Uuid packItem;
    ASSERT_TRUE (
        svtest::insertLibraryRow (library.getDb(), packItem, SpecialUuids::rootItem, "pack item", false));
    // The product id attribute ties this library row to the pack. The row's own id is random, so
    // the panel can find it only through the attribute.
    ASSERT_TRUE (CloudItem::forUuid (library, packItem)
                     .setAttribute (DatabaseIds::productId, juce::String (sellableProduct)));

    std::vector<juce::Uuid> shown;
    SimpleHandler<SimpleMessageManager::Message<20, juce::Uuid>> handler (bus, [&] (const juce::Uuid& uuid)
                                                                          { shown.push_back (uuid); });

    auto& panel = makeProductPanel();
    ASSERT_EQ (panel.getPackButton().getState(), 3);
    panel.buttonClicked (&panel.getPackButton());
    // The click is answered by a message on the bus, so the test waits for the handler instead of
    // checking at once.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !shown.empty(); }));
    EXPECT_EQ (shown.front(), packItem);
}

TEST_F (PurchasePanelTest, TheCollectionButtonBuysOnlyWhatTheLibraryLacks)
{
    // One owned item of 5 and two missing ones of 6 and 7 points: the button asks for 13, not 18,
    // and state 2 marks the collection as partly owned.
    own (storeItem (collection, 5));
    storeItem (collection, 6);
    storeItem (collection, 7);
    auto& panel = makeCollectionPanel();
    ASSERT_EQ (panel.getCollectionButton().getState(), 2);
    ASSERT_EQ (panel.getCollectionButton().price, 13);

    panel.buttonClicked (&panel.getCollectionButton()); // 13 points: no question
    ASSERT_EQ (manager->getQueueSize(), 1u);
    const auto* action = manager->getHeadAction();
    EXPECT_EQ (action->getPointsPrice(), 13);
    // The count leaves out the owned item as well, so the text and the price describe the same two
    // items.
    EXPECT_EQ (action->getConfirmationText(), "2 items?");
    // The panel must hold the id of the queued action, or it could not recognise the end of its
    // own purchase.
    EXPECT_EQ (action->getRequestId(), panel.getPendingRequestId());
    EXPECT_FALSE (panel.getPendingRequestId().isNull());
}
