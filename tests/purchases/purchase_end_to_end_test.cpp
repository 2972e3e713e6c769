/*
 * Runs purchases through a PurchaseActionManager against a test server, with the account, library
 * and message bus joined up as one system. A test sets a points balance, starts a purchase, pumps
 * messages until it has ended, then checks what reached the library, the bus, the dialogs and the
 * account. Purchases are told apart by a Uuid the test makes up and the listener records results
 * under. The server's balance and the account's copy are separate, so a new balance must be
 * fetched before a purchase relies on it. The manager uses the account and has to be destroyed
 * before it.
 */
#include "purchases_test_support.h"

#include "common/sv_scoped_app_option.h"

#include <api/api_test_server.h>
#include <api/fake_generic_api.h>
#include <api/product_information_database.h>
#include <common/sv_account_refresh.h>
#include <common/sv_recording_status.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <purchases/sv_pack_only_offer.h>
#include <sync/sv_account_information.h>
#include <ui/sv_layout_holder.h>
#include <zel/zel_app_options.h>

#include <gtest/gtest.h>

namespace
{
using purchasetest::AnsweringNotify;
using purchasetest::RecordingListener;

/** The stand-in service's product items, as it names them. */
ItemReference productItem (int productId, int index, int points)
{
    ItemReference item;
    // Product and index fill the last twelve digits, six each: product 101, index 1 ends in
    // 000101000001. The result must equal the Uuid the server gives the item, because the tests
    // look it up in the library by that.
    item.uuid = juce::Uuid (juce::String::formatted ("5e1f0000-0000-4000-8000-%06d%06d", productId, index));
    item.name = "Product " + juce::String (productId) + " item " + juce::String (index) + ".wav";
    item.points = points;
    item.productId = productId;
    return item;
}

class PurchaseEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT leaves SetUp at once and the test body is skipped, but TearDown still
        // runs, with account and manager possibly null.
        ASSERT_TRUE (client.signIn());
        setBalance (100);
        account = std::make_unique<SvAccountInformation> (*client.api, client.bus);
        ASSERT_TRUE (waitForBalance (100));

        services.apiClient = client.api.get();
        services.messageManager = &client.bus;
        services.localDatabase = &library;
        services.accountInformation = account.get();
        services.appOptions = zel::getAppOptions();
        // There is no overlay host here. The manager still creates its dialogs, and tests reach
        // them through its getters.
        manager = std::make_unique<PurchaseActionManager> (services, nullptr);
        manager->addListener (&listener);
    }

    void TearDown() override
    {
        // The manager is null if SetUp stopped early or if the test has already reset it.
        if (manager != nullptr)
            manager->removeListener (&listener);

        manager.reset();
        account.reset();
    }

    // Changes the server's record only; the account shows the old balance until waitForBalance()
    // has fetched the new one.
    void setBalance (int points) { client.server.setPointsBalance (svapitest::user, points); }

    /** Asks the account for a fresh record until it shows the balance. */
    bool waitForBalance (int points)
    {
        return svtest::refreshAccountUntil (*account, [&] { return account->getPointsBalance() == points; });
    }

    bool waitUntilFinished (const juce::Uuid& id)
    {
        return svtest::pumpMessagesUntil ([&] { return listener.finished (id); });
    }

    // Declared first and so destroyed last, because the account, library and manager all use its
    // bus or api.
    svapitest::SignedInClient client;
    std::unique_ptr<SvAccountInformation> account;
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, false, &client.bus, &notifier};
    SystemContext services;
    // Tests set the answers in advance through nextAnswer and buttonAnswer, and read what the user
    // was shown from shown and buttons.
    AnsweringNotify notify;
    RecordingListener listener;
    std::unique_ptr<PurchaseActionManager> manager;
};

TEST_F (PurchaseEndToEndTest, BoughtItemsReachTheLibraryAndThePointsAreSpent)
{
    // Must be in force before the purchase starts: the autoDownloadRun flag and the download
    // message checked below depend on it.
    svtest::ScopedAppOption smallFiles ("auto_download_small_files", true);
    std::vector<SvMessage::PurchaseInformation> bought;
    std::vector<std::vector<juce::Uuid>> downloads;
    SimpleHandler<SvMessage::PurchaseInformationMessage> boughtHandler (
        client.bus, [&] (const SvMessage::PurchaseInformation& info) { bought.push_back (info); });
    SimpleHandler<PurchaseActionManager::DownloadBoughtItems> downloadHandler (
        client.bus, [&] (const std::vector<juce::Uuid>& uuids) { downloads.push_back (uuids); });

    const auto item = productItem (101, 1, 20);
    const juce::Uuid id;
    manager->purchaseItems (std::vector<ItemReference>{item}, id); // 20 points: no question

    ASSERT_TRUE (waitUntilFinished (id));
    // The listener can hear of the end while bus messages are still queued, so these are delivered
    // before bought and downloads are read.
    svtest::deliverPendingMessages();

    EXPECT_EQ (listener.last (id), "finished ok");
    EXPECT_TRUE (library.containsItem (item.uuid));
    ASSERT_EQ (bought.size(), 1u);
    EXPECT_EQ (bought[0].itemId, item.uuid);
    EXPECT_TRUE (bought[0].autoDownloadRun);
    ASSERT_EQ (downloads.size(), 1u);
    EXPECT_EQ (downloads[0], std::vector<juce::Uuid> ({item.uuid}));
    // 100 - 20 = 80, read from a fresh server record, so the charge was made there and not just
    // shown locally.
    EXPECT_TRUE (waitForBalance (80));
}

TEST_F (PurchaseEndToEndTest, APackIsConfirmedBoughtAndItsOrderPagesImported)
{
    // The pack costs 150, more than the 100 points SetUp provides.
    setBalance (200);
    ASSERT_TRUE (waitForBalance (200));

    std::vector<juce::Uuid> bought;
    SimpleHandler<SvMessage::PurchaseInformationMessage> boughtHandler (
        client.bus, [&] (const SvMessage::PurchaseInformation& info) { bought.push_back (info.itemId); });

    const juce::Uuid id;
    manager->purchasePack (104, id, {}); // price unknown: looked up before anything else

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return manager->getConfirmationDialog() != nullptr; }));
    EXPECT_EQ (manager->getConfirmationDialog()->getPoints(), 150);
    // The click is only posted here; the pumping in waitUntilFinished() delivers it.
    manager->getConfirmationDialog()->getAcceptButton().triggerClick();

    ASSERT_TRUE (waitUntilFinished (id));
    svtest::deliverPendingMessages();

    EXPECT_EQ (listener.last (id), "finished ok");
    // The progress dialog outlives the purchase and stays until one of its buttons closes it.
    ASSERT_NE (manager->getPackProgressDialog(), nullptr);
    EXPECT_EQ (manager->getPackProgressDialog()->getHeading(), "PURCHASE COMPLETE");
    EXPECT_TRUE (library.containsItem (productItem (104, 1, 30).uuid));
    EXPECT_TRUE (library.containsItem (productItem (104, 2, 35).uuid));
    EXPECT_EQ (bought.size(), 2u); // one page each
    // The pack price is what counts: 200 - 150 = 50, whatever the single items cost.
    EXPECT_TRUE (waitForBalance (50));
}

TEST_F (PurchaseEndToEndTest, AShortBalanceOrdersNothing)
{
    setBalance (10);
    ASSERT_TRUE (waitForBalance (10));

    const juce::Uuid id;
    manager->purchaseItems (std::vector<ItemReference>{productItem (101, 1, 20)}, id);

    ASSERT_TRUE (waitUntilFinished (id));
    EXPECT_EQ (listener.last (id), "finished failed");
    // An ASSERT, because back() on an empty vector is undefined.
    ASSERT_FALSE (notify.shown.empty());
    EXPECT_TRUE (notify.shown.back().message.startsWith ("This pack costs"));
    // The balance of 10 is compared with the price of 20 before any order goes out, so the server
    // sees no buy request.
    EXPECT_EQ (client.server.countRequests ("/api/shop/buy.xml"), 0);
    EXPECT_FALSE (library.containsItem (productItem (101, 1, 20).uuid));
}

TEST_F (PurchaseEndToEndTest, ARefusedOrLostOrderEndsInErrorAndShowsNoSuccess)
{
    // One order is answered with an error status, the other gets no answer at all. Both must end
    // the same way.
    const char* const faults[] = {
        R"({"path": "/api/shop/buy.xml", "kind": "status", "status": 402, "body": "<error><message>not enough points</message></error>"})",
        R"({"path": "/api/shop/buy.xml", "kind": "drop"})",
    };

    notify.nextAnswer = true; // 25 points: the user agrees to spend them

    for (const auto* fault : faults)
    {
        SCOPED_TRACE (fault);
        client.server.setFault (fault);
        std::vector<juce::Uuid> bought;
        SimpleHandler<SvMessage::PurchaseInformationMessage> boughtHandler (
            client.bus, [&] (const SvMessage::PurchaseInformation& info) { bought.push_back (info.itemId); });

        const juce::Uuid itemsId, packId;
        manager->purchaseItems (std::vector<ItemReference>{productItem (101, 2, 25)}, itemsId);
        ASSERT_TRUE (waitUntilFinished (itemsId));
        EXPECT_EQ (listener.last (itemsId), "finished failed");

        // Set again for the second order, so the test does not rely on the fault lasting beyond
        // the first one.
        client.server.setFault (fault);
        // A filled-in price takes the place of the lookup that an empty one causes. At 20 points
        // the purchase runs to its end without a click on ACCEPT.
        PackPriceInfo price;
        price.originalPrice = price.priceNowForUser = 20;
        price.pointsSpentOnSeparateItems = price.priceIfItemsBoughtSeparately = 0;
        manager->purchasePack (103, packId, price);
        ASSERT_TRUE (waitUntilFinished (packId));
        // Lets any late bought message arrive before the checks that there was none.
        svtest::deliverPendingMessages();

        EXPECT_EQ (listener.last (packId), "finished failed");
        EXPECT_EQ (manager->getPackProgressDialog(), nullptr); // never "PURCHASE COMPLETE"
        EXPECT_TRUE (bought.empty());
        EXPECT_FALSE (library.containsItem (productItem (101, 2, 25).uuid));
    }

    // Four orders failed, two per fault, and none of them may have cost points.
    EXPECT_TRUE (waitForBalance (100));
}

TEST_F (PurchaseEndToEndTest, APackOnlyItemOffersThePackWhichIsConfirmedBoughtAndShownFinished)
{
    setBalance (200);
    ASSERT_TRUE (waitForBalance (200));

    // The pack is for sale in the application; its catalogue row needs no web service.
    svtest::RecordingStatus status;
    FakeGenericApi catalogueApi{status, nullptr};
    ProductInformationDatabase products (catalogueApi, client.bus);
    {
        StatementResetter insert (products.getDatabase().prepare (
            "insert or replace into products (id, title, enabled) values (104, ?, 1)"));
        insert->bindText (1, "Deep House Drums");

        while (insert->step() && !insert->done)
        {
        }
    }

    juce::Component browser;
    browser.setSize (1000, 700);
    // The callback refers to host itself, so it must not run before the constructor has finished.
    // It gives whatever overlay is showing the whole browser area.
    LayoutHolder host (browser,
                       [&]
                       {
                           if (auto* overlay = host.getOverlay())
                               overlay->setBounds (browser.getLocalBounds());
                       });

    // The new manager gets no listener; this test follows the purchase through the dialogs
    // instead. The product database is set before the manager is built from services.
    manager->removeListener (&listener);
    services.productDatabase = &products;
    manager = std::make_unique<PurchaseActionManager> (services, &host);

    notify.buttonAnswer = 0; // "Buy whole pack for 150 points"
    manager->offerWholePack (104, false);

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return manager->getConfirmationDialog() != nullptr; }));
    ASSERT_FALSE (notify.buttons.empty());
    EXPECT_EQ (notify.buttons.back(),
               juce::StringArray ({"Buy whole pack for 150 points", "View Pack", "CANCEL"}));

    auto* confirmation = manager->getConfirmationDialog();
    EXPECT_EQ (host.getOverlay(), confirmation);
    EXPECT_EQ (confirmation->getPoints(), 150);
    EXPECT_EQ (confirmation->getConfirmationText(), "this pack?");
    // Do not use confirmation after this click is delivered: the progress dialog then takes its
    // place in the overlay.
    confirmation->getAcceptButton().triggerClick();

    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            // Null for a while, until the order is under way, and then present but not yet
            // complete, so both are tested on each round.
            auto* progress = manager->getPackProgressDialog();
            return progress != nullptr && progress->isComplete();
        }));

    auto* progress = manager->getPackProgressDialog();
    EXPECT_EQ (host.getOverlay(), progress);
    EXPECT_EQ (progress->getBounds(), browser.getLocalBounds());
    EXPECT_EQ (progress->getName(), "Purchasing Deep House Drums pack");
    EXPECT_EQ (progress->getHeading(), "PURCHASE COMPLETE");
    EXPECT_TRUE (library.containsItem (productItem (104, 1, 30).uuid));

    progress->getOkButton().triggerClick();
    // The manager lets go of the dialog when OK is handled, so progress must not be used from here
    // on.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return manager->getPackProgressDialog() == nullptr; }));
    EXPECT_FALSE (host.hasOverlay());
    EXPECT_TRUE (waitForBalance (50));

    // Locals of the test body are destroyed before TearDown runs, so the reset there would come
    // too late.
    manager.reset(); // before the catalogue and the overlay host go
}
} // namespace
