/*
 * Runs a real PurchaseActionManager against actions that only pretend to order, and checks what
 * its listener, the recorded questions and the message bus see. A test queues a fake action or
 * calls a purchase method, pumps messages until the action ends, then compares events, questions
 * and queue size. The balance is a plain field of the fixture which the manager reads through a
 * callback, so a test changes it before queueing. Price limits, short balances, cancelling,
 * destruction and price look-ups are covered.
 */
#include "purchases_test_support.h"

#include <foundation/sv_message_manager.h>

#include <gtest/gtest.h>

namespace
{
using purchasetest::AnsweringNotify;
using purchasetest::RecordingListener;

/** An action that places no order: perform() answers what it was told, or, when told to
    block, waits until its thread is asked to exit.
*/
class FakeAction : public PurchaseAction
{
public:
    // Each action gets a fresh random request id, because juce::Uuid() creates a new one rather
    // than a null one. The listener's events are told apart by that id.
    FakeAction (PurchaseActionManager& owner, const SystemContext& servicesToUse, bool pack, int points,
                std::set<int> products, int result, bool block = false)
        : PurchaseAction ("fake purchase", owner, servicesToUse, juce::Uuid(), points), packAction (pack),
          productIds (std::move (products)), performResult (result), blocks (block)
    {
    }

    // The thread has to end here, while this class's fields and its perform() still exist; a base
    // class destructor would run too late for that. The limit is 20 seconds.
    ~FakeAction() override { stopThread (20000); }

    bool isPackPurchase() const override { return packAction; }
    juce::String getConfirmationText() const override { return packAction ? "this pack?" : "2 items?"; }
    std::set<int> getProductIds() const override { return productIds; }

    int perform() override
    {
        // Counted before the wait below, so a test can take a count above zero as proof that a
        // blocking action is inside perform().
        ++performed;

        // Polls in steps of 10 ms. Once asked to exit it still returns performResult, so a blocked
        // action built with complete returns complete even when it is cancelled.
        while (blocks && !threadShouldExit())
            wait (10);

        return performResult;
    }

    // The const fields are set before the thread starts and can be read from both threads without
    // a lock. The counter changes while the test reads it, hence the atomic.
    const bool packAction;
    const std::set<int> productIds;
    const int performResult;
    const bool blocks;
    std::atomic<int> performed{0};
};

class PurchaseManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bus goes into the context first, since the manager is constructed from that context.
        services.messageManager = &bus;
        manager = std::make_unique<PurchaseActionManager> (services, nullptr);
        manager->setBalanceSource ([this] { return balance; });
        manager->addListener (&listener);
    }

    void TearDown() override
    {
        // A test may already have destroyed the manager. Otherwise the listener is removed first,
        // so it records nothing from the manager's own shutdown.
        if (manager != nullptr)
            manager->removeListener (&listener);

        manager.reset();
    }

    FakeAction& queue (bool pack, int points, std::set<int> products, int result, bool block = false)
    {
        auto action = std::make_unique<FakeAction> (*manager, services, pack, points, std::move (products), result, block);
        // The reference is taken before the move, which leaves the unique_ptr null. From then on
        // the manager owns the action, so tests copy its request id early and use that after the
        // action has ended.
        auto& ref = *action;
        manager->queueAction (std::move (action));
        return ref;
    }

    /** The questions recorded; errors shown to the user are not questions. */
    int questionsAsked() const
    {
        int count = 0;

        for (const auto& shown : notify.shown)
            if (shown.kind == -1)
                ++count;

        return count;
    }

    bool waitUntilFinished (const juce::Uuid& id)
    {
        return svtest::pumpMessagesUntil ([&] { return listener.finished (id); });
    }

    SimpleMessageManager bus;
    SystemContext services;
    AnsweringNotify notify;
    RecordingListener listener;
    int balance = 100;
    // Declared last and therefore destroyed first, before the bus, the listener and the balance
    // that it uses.
    std::unique_ptr<PurchaseActionManager> manager;
};

// The state machine from the first check to the end, for the kinds of action and balance.
TEST_F (PurchaseManagerTest, ActionsGoThroughConfirmationBalanceAndOrder)
{
    struct Case
    {
        const char* name;
        bool pack;
        int points, balance;
        std::set<int> products;
        int performResult;
        bool expectDialog, confirm, expectOrder;
        const char* expectEnd;
        int questions;
    };

    // The balance is tested before the pack confirmation: a pack of 21 points with a balance of
    // 100 opens the dialog, while the same pack with a balance of 10 opens none and shows one
    // question about points. A price of -1 means unknown and ends in failure without any question.
    const Case cases[] = {
        {"items of 30 points need no dialog", false, 30, 100, {1, 2}, PurchaseAction::complete, false, false, true, "finished ok", 0},
        {"a pack of 20 points is taken without a question", true, 20, 100, {7}, PurchaseAction::complete, false, false, true, "finished ok", 0},
        {"a pack of 21 points asks, and is confirmed", true, 21, 100, {7}, PurchaseAction::complete, true, true, true, "finished ok", 0},
        {"a pack of 21 points asks, and is cancelled", true, 21, 100, {7}, PurchaseAction::complete, true, false, false, "finished failed", 0},
        {"an order that fails", false, 10, 100, {1}, PurchaseAction::error, false, false, true, "finished failed", 0},
        {"a short balance asks for points and orders nothing", false, 30, 10, {1, 2}, PurchaseAction::complete, false, false, false, "finished failed", 1},
        {"a short balance for a pack asks too", true, 21, 10, {7}, PurchaseAction::complete, false, false, false, "finished failed", 1},
        {"an unknown item price is never ordered", false, -1, 100, {1}, PurchaseAction::complete, false, false, false, "finished failed", 0},
        {"an unknown pack price that cannot be looked up", true, -1, 100, {7}, PurchaseAction::complete, false, false, false, "finished failed", 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        listener.events.clear();
        notify.shown.clear();
        balance = c.balance;
        int cancelMessages = 0;
        // Lives for one case only, so each row counts its own cancel messages from zero.
        SimpleHandlerNoContent<PurchaseActionManager::ConfirmationCancelled> cancelled (bus, [&] { ++cancelMessages; });

        auto& action = queue (c.pack, c.points, c.products, c.performResult);
        const auto id = action.getRequestId();

        if (c.expectDialog)
        {
            ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return manager->getConfirmationDialog() != nullptr; }));
            EXPECT_EQ (action.getState(), PurchaseAction::pendingConfirmation);
            EXPECT_EQ (manager->getConfirmationDialog()->getName(), "Confirmation Dialog");
            // The literal 21 holds for every row that expects a dialog; a new dialog row with
            // another price would need this check changed.
            EXPECT_EQ (manager->getConfirmationDialog()->getPoints(), 21);
            EXPECT_EQ (manager->getConfirmationDialog()->getConfirmationText(), "this pack?");

            // triggerClick() only posts the click, so its effect comes with the messages pumped
            // below.
            if (c.confirm)
                manager->getConfirmationDialog()->getAcceptButton().triggerClick();
            else
                manager->getConfirmationDialog()->getCancelButton().triggerClick();
        }

        ASSERT_TRUE (waitUntilFinished (id));
        // The finished event may arrive before other messages of the same action; delivering the
        // rest first keeps the counts below from being read too early.
        svtest::deliverPendingMessages();

        EXPECT_EQ (listener.last (id), c.expectEnd);
        EXPECT_EQ (action.performed.load() > 0, c.expectOrder);
        EXPECT_EQ (questionsAsked(), c.questions);
        EXPECT_EQ (cancelMessages, c.expectDialog && !c.confirm ? 1 : 0);
        EXPECT_EQ (manager->getQueueSize(), 0u);
    }
}

TEST_F (PurchaseManagerTest, TheShortBalanceQuestionNamesThePackAndItsCashPrice)
{
    balance = 5;
    PackPriceInfo price;
    price.originalPrice = price.priceNowForUser = 150;
    price.pointsSpentOnSeparateItems = 0;
    price.priceIfItemsBoughtSeparately = 300;
    price.gbpPrice = 24.99f;
    manager->purchasePack (104, juce::Uuid(), price);

    // An empty queue means that the question was answered and the purchase has ended, with 5
    // points against a price of 150.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return manager->getQueueSize() == 0; }));
    // Stops the test here if nothing was recorded, as the lines below index the first entry.
    ASSERT_EQ (notify.buttons.size(), 1u);
    EXPECT_EQ (notify.shown[0].message, "This pack costs 150 points. Top up your points or buy the whole pack with cash.");
    EXPECT_EQ (notify.buttons[0][0], "TOP UP");
    // The literal is split because a hex escape takes in every hex digit that follows, so the 24
    // would become part of it. fromUTF8 is needed since juce::String expects plain ASCII from a
    // bare literal.
    EXPECT_EQ (notify.buttons[0][1], juce::String::fromUTF8 ("PURCHASE PACK FOR \xc2\xa3" "24.99"));
    EXPECT_EQ (notify.buttons[0][2], "CANCEL");
}

TEST_F (PurchaseManagerTest, ItemListsAskOnlyAboveTwentyPointsTheBalanceCovers)
{
    struct Case
    {
        std::vector<int> prices;
        int balance;
        bool asked;
        size_t queued;
    };

    // The limit applies to the sum: 10 + 10 = 20 passes and 10 + 11 = 21 asks. Where 21 exceeds a
    // balance of 15, the spending question is skipped and the list is queued.
    const Case cases[] = {
        {{10, 10}, 100, false, 1},  // 20: a deliberate one-click buy
        {{10, 11}, 100, true, 0},   // 21: asked, and the recorder declines
        {{10, 11}, 15, false, 1},   // 21 the balance does not cover: queued for the points question
        {{-1, -1}, 100, false, 0},  // only pack-only items: nothing at all
    };

    for (const auto& c : cases)
    {
        notify.shown.clear();
        balance = c.balance;
        std::vector<ItemReference> items;

        for (auto points : c.prices)
        {
            ItemReference item;
            item.uuid = juce::Uuid();
            item.points = points;
            // Both items share a product, yet the question checked below speaks of 2 items: it
            // counts items, not products.
            item.productId = 101;
            items.push_back (item);
        }

        manager->purchaseItems (items, juce::Uuid());
        // Checked before any message is pumped, so it shows what purchaseItems() queued during the
        // call itself.
        EXPECT_EQ (manager->getQueueSize(), c.queued) << c.prices[1];
        // Drops the action of the 15 point case before its points question can appear, which is
        // why that row expects no question.
        manager->cancelAllActions();
        svtest::deliverPendingMessages();
        EXPECT_EQ (manager->getQueueSize(), 0u); // a declined question queues nothing later
        ASSERT_EQ (questionsAsked(), c.asked ? 1 : 0);

        if (c.asked)
        {
            EXPECT_EQ (notify.shown[0].message, "Do you want to spend 21 points on 2 items?");
        }
    }
}

TEST_F (PurchaseManagerTest, BackToBackActionsRunInTurnAndEmptyTheQueueOnce)
{
    int emptyMessages = 0;
    SimpleHandlerNoContent<PurchaseActionManager::QueueEmpty> empty (bus, [&] { ++emptyMessages; });

    auto& first = queue (false, 5, {1}, PurchaseAction::complete);
    auto& second = queue (false, 6, {1}, PurchaseAction::complete);
    const auto a = first.getRequestId(), b = second.getRequestId();

    // Waiting for the second action is enough, as the exact event list below also proves that the
    // first one finished before the second started.
    ASSERT_TRUE (waitUntilFinished (b));
    svtest::deliverPendingMessages();

    const std::vector<std::pair<juce::Uuid, juce::String>> expected = {
        {a, "started"}, {a, "finished ok"}, {b, "started"}, {b, "finished ok"}};
    EXPECT_EQ (listener.events, expected);
    // One message for two actions: the queue does not count as empty in the moment between them.
    EXPECT_EQ (emptyMessages, 1);
    EXPECT_TRUE (svtest::readLines (manager->getPurchaseLogFile()).joinIntoString ("\n")
                     .contains ("PurchaseActionManager: done - triggered synchronisation"));
}

TEST_F (PurchaseManagerTest, CancellingAbandonsEveryQueuedActionWithoutEmptyingMessage)
{
    int emptyMessages = 0;
    SimpleHandlerNoContent<PurchaseActionManager::QueueEmpty> empty (bus, [&] { ++emptyMessages; });

    auto& running = queue (false, 5, {1}, PurchaseAction::complete, true);
    auto& waiting = queue (false, 5, {1}, PurchaseAction::complete);
    const auto a = running.getRequestId(), b = waiting.getRequestId();
    // Without this wait the cancel could come before the first action had started, and the test
    // would not cover a running one.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return running.performed.load() > 0; }));

    manager->cancelAllActions();
    svtest::deliverPendingMessages();

    // The fake's perform() returns complete after the exit request, so this failure comes from the
    // cancel and not from the action's result.
    EXPECT_EQ (listener.last (a), "finished failed");
    EXPECT_EQ (listener.last (b), "finished failed");
    EXPECT_EQ (manager->getQueueSize(), 0u);
    EXPECT_EQ (emptyMessages, 0);
}

TEST_F (PurchaseManagerTest, DestroyingTheManagerEndsARunningPurchase)
{
    auto& running = queue (false, 5, {1}, PurchaseAction::complete, true);
    const auto id = running.getRequestId();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return running.performed.load() > 0; }));
    // Fetched now because the manager is gone when the log is read.
    const auto log = manager->getPurchaseLogFile();

    // The listener is still registered here, so it hears how the purchase ended during the
    // destructor.
    manager.reset();

    EXPECT_EQ (listener.last (id), "finished failed");
    EXPECT_TRUE (svtest::readLines (log).joinIntoString ("\n").contains ("not all purchases were completed"));
}

TEST_F (PurchaseManagerTest, APriceRequestAnswersItsListenersOnly)
{
    PriceRequest request;
    request.productId = 104;
    request.requestId = juce::Uuid();
    manager->requestPackPrice (request);

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !listener.prices.empty(); }));
    EXPECT_EQ (listener.prices[0].requestId, request.requestId);
    // A negative price stands for unknown. The request is still answered, so whoever waits for it
    // is not left waiting.
    EXPECT_LT (listener.prices[0].price.priceNowForUser, 0); // no client: nothing found
    // A price look-up is not a purchase: it reports no started or finished event.
    EXPECT_TRUE (listener.events.empty());
}
} // namespace
