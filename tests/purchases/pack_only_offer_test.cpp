// The offer of a whole pack for an item sold only with it: which question (if any) follows a
// price, what each answer does, and answers that arrive too late or for someone else.

#include "purchases_test_support.h"

#include <api/fake_generic_api.h>
#include <api/product_information_database.h>
#include <browser/sv_custom_url_handler.h>
#include <common/sv_recording_status.h>
#include <foundation/sv_message_manager.h>
#include <purchases/sv_pack_only_offer.h>

#include <gtest/gtest.h>

namespace
{
/** Records the three-button questions and keeps their answers for the test to give later. */
class DeferringNotify : public svtest::RecordingNotify
{
public:
    // Keeps the result callback instead of calling it, so a test can act between question and
    // answer, even destroy the manager. All three lists get one entry per question, but the tests
    // clear only shown and buttons, so the lists do not stay aligned by index.
    SvAlertWindowHandle* askWithButtons (int, const juce::String& title, const juce::String& message,
                                         const juce::String& b1, const juce::String& b2,
                                         const juce::String& b3, int width, ResultCallback onResult,
                                         int) override
    {
        shown.push_back ({-1, 0, title, message, width});
        buttons.push_back ({b1, b2, b3});
        answers.push_back (std::move (onResult));
        return nullptr;
    }

    // Passes a button index to the newest question. The entry stays in the list, so a second call
    // would answer the same question again. A failed assertion here leaves only this helper, not
    // the test that called it.
    void answer (int result)
    {
        ASSERT_FALSE (answers.empty());
        // The callback is copied first: a question asked from inside it would grow the list and
        // could move the stored function while it runs.
        auto callback = answers.back();
        callback ((ButtonResult)result);
    }

    std::vector<juce::StringArray> buttons;
    std::vector<ResultCallback> answers;
};

// Builds a price without discount or earlier spending. Separate items cost double, so 120 points
// for the pack stand against 240 for its items.
PackPriceInfo offerTestPrice (int points)
{
    PackPriceInfo price;
    price.originalPrice = price.priceNowForUser = points;
    price.pointsSpentOnSeparateItems = 0;
    price.priceIfItemsBoughtSeparately = points * 2;
    return price;
}

class PackOnlyOfferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The two products differ in the enabled flag: 104 can be offered here, 105 cannot.
        putProduct (104, true);
        putProduct (105, false);

        services.messageManager = &bus;
        services.productDatabase = products.get();
        manager = std::make_unique<PurchaseActionManager> (services, nullptr);
        // The lambda reads the member when it is called, so a test can change balance between
        // offers without building a new manager.
        manager->setBalanceSource ([this] { return balance; });
    }

    ~PackOnlyOfferTest() override
    {
        // The manager goes first because services gave it a plain pointer to the database, which
        // must stay valid until the manager is destroyed.
        manager.reset();
        products.reset();
    }

    void putProduct (int id, bool enabled)
    {
        // An id that already exists is replaced, so calling this twice for one product leaves one
        // row with the newer enabled flag.
        StatementResetter insert (products->getDatabase().prepare (
            "insert or replace into products (id, title, enabled) values (?, ?, ?)"));
        insert->bindInt64 (1, id);
        insert->bindText (2, "Pack " + juce::String (id));
        insert->bindInt (3, enabled ? 1 : 0);

        while (insert->step() && !insert->done)
        {
        }
    }

    PackOnlyItemPurchaseManager& offer() { return manager->getPackOnlyManager(); }

    /** Makes an offer and answers its price request as the manager would, with the price. */
    void offerAtPrice (int productId, const PackPriceInfo& price, bool fromProductPage)
    {
        offer().offerWholePack (productId, fromProductPage);
        manager->cancelAllActions(); // the real look-up is not wanted here

        PriceRequest answer;
        answer.productId = productId;
        // The id is read after the cancel, so the helper relies on the offer still waiting for its
        // request once the queued look-up has been dropped. Without the matching id the answer
        // would be ignored.
        answer.requestId = offer().getPendingRequestId();
        answer.fromProductPage = fromProductPage;
        answer.price = price;
        offer().packPriceReceived (answer, true);
    }

    /** The pack purchase queued, as "points for product", or "nothing". */
    juce::String queuedPurchase() const
    {
        // Looks at the head of the queue only, and at the first product of that action. A pack
        // purchase reads "120 for pack 104", another kind "120 for 104".
        auto* head = manager->getHeadAction();

        if (head == nullptr)
            return "nothing";

        return juce::String (head->getPointsPrice()) + (head->isPackPurchase() ? " for pack " : " for ") +
               juce::String (*head->getProductIds().begin());
    }

    svtest::RecordingStatus status;
    FakeGenericApi api{status, nullptr};
    SimpleMessageManager bus;
    std::unique_ptr<ProductInformationDatabase> products =
        std::make_unique<ProductInformationDatabase> (api, bus);
    SystemContext services;
    DeferringNotify notify;
    int balance = 120;
    std::unique_ptr<PurchaseActionManager> manager;
};

TEST_F (PackOnlyOfferTest, ThePriceDecidesBetweenQuestionDirectPurchaseShopPageAndNothing)
{
    struct Case
    {
        const char* name;
        int productId, points, balance;
        bool fromProductPage;
        juce::StringArray question; // empty: none asked
        const char* queued;
    };

    // The balance decides between asking and buying: 120 against a price of 120 asks, 119 queues
    // the purchase without a question. Product 105 queues nothing even with 500 points.
    const Case cases[] = {
        {"a balance that covers the pack asks",
         104,
         120,
         120,
         false,
         {"Buy whole pack for 120 points", "View Pack", "CANCEL"},
         "nothing"},
        {"inside the pack's own page there is no way to it",
         104,
         120,
         120,
         true,
         {"Buy whole pack for 120 points", "CANCEL", ""},
         "nothing"},
        {"one point short buys at once, to meet the top-up question",
         104,
         120,
         119,
         false,
         {},
         "120 for pack 104"},
        {"a pack not for sale here goes to the web shop", 105, 120, 500, false, {}, "nothing"},
        {"an unknown price offers nothing", 104, -1, 500, false, {}, "nothing"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        notify.shown.clear();
        notify.buttons.clear();
        balance = c.balance;

        // Negative points stand for a price that was never found and become a default-built record
        // instead of one from offerTestPrice.
        offerAtPrice (c.productId, c.points < 0 ? PackPriceInfo() : offerTestPrice (c.points),
                      c.fromProductPage);

        if (c.question.isEmpty())
        {
            EXPECT_TRUE (notify.buttons.empty());
        }
        else
        {
            ASSERT_EQ (notify.buttons.size(), 1u);
            // On the pack's own page CANCEL moves up to the second button and the third text is
            // empty, so the same answer index means something else there.
            EXPECT_EQ (notify.buttons[0], c.question);
            EXPECT_EQ (notify.shown[0].message,
                       "This item is only available when you purchase the whole pack.");
            EXPECT_TRUE (notify.shown[0].title.isEmpty());
            EXPECT_EQ (notify.shown[0].width, 400);
        }

        EXPECT_EQ (queuedPurchase(), c.queued);
        // Empties the queue, or the purchase of one case would still be its head in the next.
        manager->cancelAllActions();
    }

    // The unknown price shows the user nothing, so its trace in the log is the only sign of that
    // case that can be checked.
    EXPECT_TRUE (svtest::readLines (manager->getPurchaseLogFile())
                     .joinIntoString ("\n")
                     .contains ("the price of this pack could not be found"));
}

TEST_F (PackOnlyOfferTest, OnlyTheAnswerToItsOwnLatestRequestCounts)
{
    offer().offerWholePack (104, false);
    const auto older = offer().getPendingRequestId();
    offer().offerWholePack (104, false);
    const auto latest = offer().getPendingRequestId();
    // Both ids are noted before the real look-ups are dropped, so only the answers built below
    // reach the offer.
    manager->cancelAllActions();
    ASSERT_NE (older, latest);

    struct Case
    {
        const char* name;
        juce::Uuid id;
        bool success;
        size_t questions;
    };

    // The order matters: the latest id is used twice, first with a failure. The last case still
    // gets its question, so a failed answer must leave the request open. A default-built Uuid is
    // random and matches neither request, while null() is the empty id.
    const Case cases[] = {
        {"another listener's request", juce::Uuid(), true, 0},
        {"an older request of its own", older, true, 0},
        {"a request without an id", juce::Uuid::null(), true, 0},
        {"a failed answer", latest, false, 0},
        {"the latest request", latest, true, 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        notify.buttons.clear();

        PriceRequest answer;
        answer.productId = 104;
        answer.requestId = c.id;
        answer.price = offerTestPrice (120);
        offer().packPriceReceived (answer, c.success);

        EXPECT_EQ (notify.buttons.size(), c.questions);
    }
}

TEST_F (PackOnlyOfferTest, TheAnswersBuyThePackShowItsPageOrDoNothing)
{
    struct Case
    {
        const char* name;
        bool fromProductPage;
        int answer;
        const char* queued;
        const char* link;
    };

    // Answers are button indexes: 0 buys in both layouts, but 1 views the pack in the three-button
    // question and cancels on the pack's own page.
    const Case cases[] = {
        {"buy", false, 0, "120 for pack 104", ""},
        {"buy from the pack's page", true, 0, "120 for pack 104", ""},
        {"view the pack", false, 1, "nothing", "sonivault://product/104"},
        {"cancel", false, 2, "nothing", ""},
        {"cancel on the pack's page", true, 1, "nothing", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray links;
        SimpleHandler<InternalLinkMessage> linkHandler (bus, [&] (const SvURL& url)
                                                        { links.add (url.toString (true)); });

        offerAtPrice (104, offerTestPrice (120), c.fromProductPage);
        notify.answer (c.answer);
        // The link is collected by a handler on the bus, so pending messages are delivered before
        // the checks.
        svtest::deliverPendingMessages();

        EXPECT_EQ (queuedPurchase(), c.queued);
        EXPECT_EQ (links.joinIntoString (" "), c.link);
        manager->cancelAllActions();
    }
}

TEST_F (PackOnlyOfferTest, AnAnswerAfterTheManagerHasGoneDoesNothing)
{
    offerAtPrice (104, offerTestPrice (120), false);
    ASSERT_EQ (notify.answers.size(), 1u);

    // The callback is still held by notify, so it now outlives the manager it was made for.
    manager.reset();

    notify.answer (0); // the question outlived the browser: nothing to buy with
    svtest::deliverPendingMessages();
    // Getting here without a crash is the result. queuedPurchase cannot be used, as it would go
    // through the manager that was just reset.
    SUCCEED();
}

TEST_F (PackOnlyOfferTest, AFailedLookUpOffersNothing)
{
    // Without a web client the look-up finds nothing; the manager still answers, with -1 prices.
    offer().offerWholePack (104, false);

    // Here the queued look-up is left to run, unlike in offerAtPrice. An empty queue shows that it
    // has ended, and the delivery after it lets a late question appear before the check that there
    // was none.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return manager->getQueueSize() == 0; }));
    svtest::deliverPendingMessages();

    EXPECT_TRUE (notify.buttons.empty());
    EXPECT_EQ (queuedPurchase(), "nothing");
}
} // namespace
