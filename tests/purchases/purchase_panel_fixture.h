/*
 * Gives the panel tests a complete purchase environment without a server: databases, a purchase
 * manager, a scripted client and a fixed selection, joined through one SystemContext. A test
 * scripts a price, sets the balance and the selected items, then makes a panel, whose look-up runs
 * on its own thread and is answered by the scripted client. Tests can hold that look-up to see a
 * panel in the middle of it. SetUp fills the context before any panel is made, and TearDown
 * removes the panels before the manager.
 */
#pragma once

// The purchase panels' fixture: a scripted price answer, a fixed page selection, the databases
// and a manager that reads a chosen balance.

#include "purchases_test_support.h"

#include "api/fake_generic_api.h"
#include "common/sv_recording_status.h"
#include "database/library_test_rows.h"

#include <api/product_information_database.h>
#include <api/sv_api.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <purchases/sv_purchase_buttons_panel.h>
#include <ui/sv_layout_holder.h>

#include <gtest/gtest.h>

#include <atomic>

namespace panelstest
{
/** The client with a scripted price answer; a held look-up keeps its thread (and so the panel's
    price lock) until released, after writing part of its record, as a slow answer would.
*/
class ScriptedPriceApi : public SonivaultApi
{
public:
    using SonivaultApi::SonivaultApi;

    int getPackPriceInfo (int, PackPriceInfo* info) override
    {
        ++lookups;

        if (hold)
        {
            // A caller that reads its record too early sees a price of 1 here; the full answer
            // replaces it on release.
            info->priceNowForUser = 1;
            info->originalPrice = 1;
            // Set after the partial write, so a test that sees this flag knows the record is
            // already half filled.
            inLookup = true;

            // Waits in steps of 5 ms, so clearing hold is enough even if release is never
            // signalled. An exit request ends the wait as well, which lets a panel be destroyed
            // during a held look-up.
            while (hold && !juce::Thread::currentThreadShouldExit())
                release.wait (5);

            inLookup = false;
        }

        // Taken only after the hold, so script() can change the answer meanwhile and the released
        // look-up returns the newer one.
        const juce::ScopedLock sl (lock);
        *info = answer;
        return result;
    }

    void script (const PackPriceInfo& price, int outcome = ServerOutcome::success)
    {
        const juce::ScopedLock sl (lock);
        answer = price;
        result = outcome;
    }

    std::atomic<int> lookups{0};
    std::atomic<bool> hold{false}, inLookup{false};
    juce::WaitableEvent release;

private:
    juce::CriticalSection lock;
    PackPriceInfo answer;
    int result = ServerOutcome::success;
};

// A price without discount: knownPrice (50) costs 50 now and originally, and 100 if the items are
// bought separately.
inline PackPriceInfo knownPrice (int points, bool partial = false, bool owned = false, float cash = 9.99f)
{
    PackPriceInfo p;
    p.originalPrice = points;
    p.priceNowForUser = points;
    p.pointsSpentOnSeparateItems = 0;
    p.priceIfItemsBoughtSeparately = points * 2;
    p.isPartialPurchase = partial;
    p.isPurchasedAlready = owned;
    p.gbpPrice = cash;
    return p;
}

/** A page's results view, reduced to the items it has selected. */
class FixedSelection : public CloudItemSelectionProvider
{
public:
    FixedSelection() : CloudItemSelectionProvider (nullptr) {}
    double getSelectedBpm() override { return -1.0; }
    bool selectItem (const juce::Uuid&, int) override { return false; }
    // Ignores its argument and returns whatever the test put in items, in that order.
    std::vector<CloudItem> getSelectedItems (int) override { return items; }

    std::vector<CloudItem> items;
};

constexpr int sellableProduct = 501, unsellableProduct = 502;
// The cast comes before the shift so that the flag is computed in 64 bits.
constexpr auto purchasableFlag = (juce::uint64)1 << CloudItemFlags::PURCHASABLE;

class PurchasePanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        putProduct (sellableProduct, 1);
        putProduct (unsellableProduct, 0);

        services.apiClient = &api;
        services.messageManager = &bus;
        services.localDatabase = &library;
        services.productDatabase = products.get();
        manager = std::make_unique<PurchaseActionManager> (services, &holder);
        manager->setBalanceSource ([this] { return balance.load(); });

        // Filled in after the manager is built, since the context needs its pointer. Panels must
        // be made after this point to find all the services.
        services.sampleBrowser = &browser;
        services.layoutHolder = &holder;
        services.purchaseActionManager = manager.get();
    }

    void TearDown() override
    {
        // Running purchases end first, then the panels go, and the manager last because the panels
        // reach it through the context. A derived fixture with panels of its own must clear them
        // before calling this.
        manager->cancelAllActions();
        productPanel.reset();
        collectionPanel.reset();
        manager.reset();
    }

    void putProduct (int id, int enabled)
    {
        StatementResetter insert (products->getDatabase().prepare (
            "insert or replace into products (id, title, enabled) values (?, 'pack', ?)"));
        insert->bindInt64 (1, id);
        insert->bindInt64 (2, enabled);

        // Steps until the statement is done or a step fails; the insert itself happens in step(),
        // so the body is empty.
        while (insert->step() && !insert->done)
        {
        }
    }

    /** An item of the page's database: sold alone for its points unless pack-only. */
    CloudItem storeItem (LocalSampleDatabase& database, int points, bool purchasable = true)
    {
        const juce::Uuid uuid;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has
        // to return an item.
        EXPECT_TRUE (svtest::insertLibraryRow (database.getDb(), uuid, SpecialUuids::rootItem,
                                               "item " + uuid.toString(), false,
                                               purchasable ? purchasableFlag : 0));
        auto item = CloudItem::forUuid (database, uuid);
        EXPECT_TRUE (item.setAttribute ("points", juce::String (points)));
        return item;
    }

    /** The same item, bought: a library row with its uuid. */
    void own (const CloudItem& item)
    {
        EXPECT_TRUE (svtest::insertLibraryRow (library.getDb(), item.getUuid(), SpecialUuids::rootItem,
                                               item.getName(), false));
    }

    /** A pack panel whose first look-up has been delivered. */
    SvProductPurchaseButtonsPanel& makeProductPanel (int productId = sellableProduct)
    {
        // The new panel is built before the assignment destroys the previous one, so both exist
        // for a moment.
        productPanel =
            std::make_unique<SvProductPurchaseButtonsPanel> (services, productId, selectionManager, &page);
        productPanel->setSize (260, 80);
        waitForLookup();
        return *productPanel;
    }

    void waitForLookup()
    {
        // Both conditions are needed: when the thread has ended, its result may still wait as a
        // pending update. While api.hold is set, this cannot succeed.
        EXPECT_TRUE (svtest::pumpMessagesUntil (
            [this] { return !productPanel->isThreadRunning() && !productPanel->isUpdatePending(); }));
    }

    SvCollectionPurchaseButtonsPanel& makeCollectionPanel()
    {
        collectionPanel = std::make_unique<SvCollectionPurchaseButtonsPanel> (
            services, juce::Uuid(), selectionManager, &page, &collection);
        collectionPanel->setSize (260, 80);
        return *collectionPanel;
    }

    // The order matters: the library takes the bus and the notifier, the clients take the status,
    // the product database takes its client and the bus, and the holder takes the browser. Each
    // must be declared before its user so that it outlives it.
    SimpleMessageManager bus;
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, false, &bus, &notifier};
    LocalSampleDatabase store{juce::File(), juce::File(), nullptr, false, nullptr, nullptr};
    LocalSampleDatabase collection{juce::File(), juce::File(), nullptr, false, nullptr, nullptr};
    svtest::RecordingStatus status;
    ScriptedPriceApi api{status};
    FakeGenericApi catalogueApi{status, nullptr};
    std::unique_ptr<ProductInformationDatabase> products =
        std::make_unique<ProductInformationDatabase> (catalogueApi, bus);
    purchasetest::AnsweringNotify notify;
    juce::Component browser;
    LayoutHolder holder{browser, [] {}};
    SystemContext services;
    std::atomic<int> balance{100};
    std::unique_ptr<PurchaseActionManager> manager;
    SelectionManager selectionManager;
    FixedSelection page;
    std::unique_ptr<SvProductPurchaseButtonsPanel> productPanel;
    std::unique_ptr<SvCollectionPurchaseButtonsPanel> collectionPanel;
};

} // namespace panelstest
