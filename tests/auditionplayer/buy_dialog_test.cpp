// The buy dialog: what it offers for the items the session must buy, where the buttons go, the
// purchases its buttons ask for, and its asynchronous result, including closing itself once
// nothing is left to buy.

#include "export_windows_fixture.h"

#include <auditionplayer/sv_buy_dialog.h>

#include <gtest/gtest.h>

namespace buydialogtest
{
using namespace exportwindowstest;

struct BuyDialogTest : ::testing::Test
{
    // The dialog works on the fixture's session and writes its result into results, so it has to
    // be gone before the fixture is. The tests hold it in a local pointer.
    std::unique_ptr<AuditionActionWindowBuy> makeDialog (const juce::String& note = {})
    {
        return std::make_unique<AuditionActionWindowBuy> (
            AuditionExportOptions (options.store.get()), session, [this] (bool purchased) { results.push_back (purchased); },
            nullptr, note, false);
    }

    /** The current track's item, still to be bought, among the items to buy. */
    void currentItemNeedsBuying (int price)
    {
        // Sets the current item's facts only. The caller fills toPurchase itself, with the same
        // price for that item, and may replace the state afterwards.
        session.currentItem = true;
        session.currentState = ItemActionManager::needsPurchase;
        session.currentPrice = price;
    }

    PrivateOptions options;
    PreparedExportSession session;
    // One entry per report from a dialog: empty means that none has come yet, and the value says
    // whether a purchase was sent.
    std::vector<bool> results;
};

//==============================================================================
TEST_F (BuyDialogTest, OffersWhatTheSessionNeedsInTheRightSlots)
{
    // An allPrice of -1 marks a row without BUY ALL, where the price is not checked.
    struct Case
    {
        const char* what;
        std::vector<int> prices;
        int currentState;
        bool buyAll;
        int allPrice;
        bool buyOne;
        juce::String question;
    };

    const juce::String others = "Purchase other tracks before proceeding?";
    const juce::String current = "Buy the sound on the current track?";

    // BUY ONE depends on the current item's state: it shows for needsPurchase and is hidden for
    // available and purchasing. BUY ALL shows when there is something to buy besides what BUY ONE
    // covers, and its price is the sum of the list, 5 + 7 + 9 = 21 in the first row. The question
    // asks about the current track only when BUY ALL is hidden.
    const Case cases[] = {
        {"the current item and two others", {5, 7, 9}, ItemActionManager::needsPurchase, true, 21, true, others},
        {"only the current item", {5}, ItemActionManager::needsPurchase, false, -1, true, current},
        {"one item on another track", {7}, ItemActionManager::available, true, 7, false, others},
        {"two items, the current one owned", {7, 8}, ItemActionManager::available, true, 15, false, others},
        {"the current item is being bought", {7}, ItemActionManager::purchasing, true, 7, false, others},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        session.toPurchase = PreparedExportSession::itemsCosting (c.prices);
        currentItemNeedsBuying (5);
        // Has to follow the helper, which sets needsPurchase; the price of 5 stays.
        session.currentState = c.currentState;

        // Made after the session is filled, as the checks below read what the dialog took from it
        // on opening.
        auto dialog = makeDialog();
        EXPECT_EQ (dialog->getWidth(), 391);
        EXPECT_EQ (dialog->getHeight(), 221);
        EXPECT_EQ (dialog->getBuyAllButton().isVisible(), c.buyAll);
        EXPECT_EQ (dialog->isBuyAllShown(), c.buyAll);
        EXPECT_EQ (dialog->getBuyOneButton().isVisible(), c.buyOne);
        EXPECT_EQ (dialog->getQuestion(), c.question);
        EXPECT_TRUE (dialog->getCancelButton().isVisible());

        // The margin is 16 and a button 127 x 34, so the lower slot starts at x = 248, y = 171.
        // The upper one starts at y = 120 and ends at 154, which leaves 17 pixels between them.
        const juce::Rectangle<int> lower (391 - 16 - 127, 221 - 16 - 34, 127, 34);
        const juce::Rectangle<int> upper (391 - 16 - 127, 16 + 19 + 12 + 1 + 14 + 36 + 22, 127, 34);
        EXPECT_EQ (dialog->getCancelButton().getBounds(), juce::Rectangle<int> (16, lower.getY(), 110, 34));

        if (c.buyAll)
        {
            EXPECT_EQ (dialog->getBuyAllButton().getPrice(), c.allPrice);
            EXPECT_EQ (dialog->getBuyAllButton().getBounds(), c.buyOne ? upper : lower)
                << "above BUY ONE, else in the lower row";
        }

        if (c.buyOne)
        {
            EXPECT_EQ (dialog->getBuyOneButton().getPrice(), 5);
            EXPECT_EQ (dialog->getBuyOneButton().getBounds(), lower);
        }

        EXPECT_TRUE (results.empty()) << "something to buy: the dialog stays";
    }
}

TEST_F (BuyDialogTest, ANoteMakesTheDialogTallerAndMovesTheUpperSlotBelowIt)
{
    session.toPurchase = PreparedExportSession::itemsCosting ({5, 7});
    currentItemNeedsBuying (5);

    auto dialog = makeDialog (AuditionActionWindowBuy::getPackOnlyNote());
    // The note adds its own 36 pixels and a gap of 22 to the plain height: 221 + 58 = 279.
    EXPECT_EQ (dialog->getHeight(), 279);
    // The note fills the width between the two margins: 391 - 2 * 16 = 359.
    EXPECT_EQ (dialog->getNoteArea(), juce::Rectangle<int> (16, dialog->getQuestionArea().getBottom() + 22, 359, 36));
    EXPECT_EQ (dialog->getBuyAllButton().getY(), dialog->getNoteArea().getBottom() + 22);
    // The lower slot hangs on the bottom edge, so it moves down with the height and keeps its
    // margin of 16.
    EXPECT_EQ (dialog->getBuyOneButton().getBottom(), 279 - 16);
}

//==============================================================================
TEST_F (BuyDialogTest, EachButtonAsksForItsPurchaseAndReportsLater)
{
    struct Case
    {
        const char* what;
        bool currentItemAtClick;
        int trackItems;
        int button; // 0 BUY ALL, 1 BUY ONE, 2 CANCEL
        int currentPurchases, trackPurchases;
        bool purchased, cancelled;
    };

    // The purchase numbers count calls, not items: BUY ALL sends its three items in one call. In
    // the third row the current item is gone by the time of the click, so nothing is sent, and the
    // dialog still closes but reports false.
    const Case cases[] = {
        {"BUY ALL", true, 3, 0, 0, 1, true, false},
        {"BUY ONE", true, 3, 1, 1, 0, true, false},
        {"BUY ONE after the current item went away", false, 3, 1, 0, 0, false, false},
        {"CANCEL", true, 3, 2, 0, 0, false, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The rows share one fixture, so the results and counters of the row before have to be
        // cleared.
        results.clear();
        session.currentPurchases = session.trackPurchases = 0;
        session.toPurchase = PreparedExportSession::itemsCosting ({1, 2, 3});
        currentItemNeedsBuying (1);

        int cancels = 0;
        auto dialog = makeDialog();
        // Fixes the order on cancelling: onCancel runs first, while results is still empty, and
        // the result callback comes after it.
        dialog->onCancel = [&cancels, this]
        {
            EXPECT_TRUE (results.empty()) << "told before the close";
            ++cancels;
        };

        AuditionButton* buttons[] = {&dialog->getBuyAllButton(), &dialog->getBuyOneButton(), &dialog->getCancelButton()};
        session.currentItem = c.currentItemAtClick; // changed without telling the dialog
        buttons[c.button]->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1); // the click is posted
        // Stops as soon as the dialog counts as closed, which comes before its result is reported.
        // The purchase counters are therefore checked independently of the callback.
        svtest::pumpMessagesUntil ([&dialog] { return dialog->isClosed(); });

        EXPECT_EQ (session.currentPurchases, c.currentPurchases);
        EXPECT_EQ (session.trackPurchases, c.trackPurchases);
        EXPECT_TRUE (dialog->isClosed());

        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !results.empty(); }));
        EXPECT_EQ (results, std::vector<bool> ({c.purchased}));
        EXPECT_EQ (cancels, c.cancelled ? 1 : 0);

        // Closed once: later changes and clicks change nothing.
        session.toPurchase.clear();
        // An emptied list would make an open dialog close itself, and the click on CANCEL would
        // close it too. Neither may lead to a second report.
        session.changed();
        dialog->getCancelButton().triggerClick();
        // Delivered twice because handling the click may itself post a message, which the second
        // round then picks up.
        svtest::deliverPendingMessages();
        svtest::deliverPendingMessages();
        EXPECT_EQ (results.size(), 1u);
    }
}

TEST_F (BuyDialogTest, BuyingEverythingEmptyClosesWithoutAPurchase)
{
    session.toPurchase = PreparedExportSession::itemsCosting ({4});
    auto dialog = makeDialog();
    // changed() is not called here, so the dialog still shows BUY ALL and the click meets an empty
    // list.
    session.toPurchase.clear(); // bought elsewhere between the refresh and the click
    dialog->getBuyAllButton().triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !results.empty(); }));
    EXPECT_EQ (results, std::vector<bool> ({false})) << "no item was sent";
}

//==============================================================================
TEST_F (BuyDialogTest, ClosesItselfWhenNothingIsLeftToBuyAndMayBeDeletedFromTheCallback)
{
    session.toPurchase = PreparedExportSession::itemsCosting ({4, 6});
    currentItemNeedsBuying (4);

    // Declared ahead of its creation because the callback captures the pointer by reference and
    // resets it.
    std::unique_ptr<AuditionActionWindowBuy> dialog;
    int closes = 0;
    dialog = std::make_unique<AuditionActionWindowBuy> (
        AuditionExportOptions (options.store.get()), session,
        [&] (bool purchased)
        {
            EXPECT_FALSE (purchased);
            ++closes;
            // Destroys the dialog while its own callback is running, so the dialog must not touch
            // its members after the call. It is the last statement here, so the lambda needs none
            // of its captures afterwards.
            dialog.reset(); // as the owner does
        },
        nullptr, juce::String(), false);

    // One item bought elsewhere: the dialog follows, now offering only the current one.
    session.toPurchase = PreparedExportSession::itemsCosting ({4});
    // The dialog reads the list again only when told. What is left is the current item at 4, which
    // BUY ONE covers, so BUY ALL disappears.
    session.changed();
    EXPECT_FALSE (dialog->getBuyAllButton().isVisible());
    EXPECT_TRUE (dialog->getBuyOneButton().isVisible());

    session.toPurchase.clear();
    session.changed();
    // Closing takes effect inside the change, while the report waits for the message loop.
    // Reporting at once would delete the dialog in the middle of the session's notification.
    EXPECT_TRUE (dialog->isClosed());
    EXPECT_EQ (closes, 0) << "the result comes later, never inside the change";

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return closes == 1; }));
    EXPECT_EQ (dialog, nullptr);
    svtest::deliverPendingMessages();
    // Another round of messages shows that no second report was queued before the dialog was
    // deleted.
    EXPECT_EQ (closes, 1);

    // Opened with nothing to buy: closed at once, reported later.
    auto empty = makeDialog();
    // toPurchase is still empty from above, so the dialog closes during its construction. The late
    // report matters here too: a direct one would reach the owner before it holds the pointer.
    EXPECT_TRUE (empty->isClosed());
    EXPECT_TRUE (results.empty());
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !results.empty(); }));
    EXPECT_EQ (results, std::vector<bool> ({false}));
}
} // namespace buydialogtest
