// What buying a selection of store items would cost, on a small catalogue with a pack folder.

#include "purchases_test_support.h"

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
// googletest builds a fresh fixture for each test, so the uuids differ every time and the
// expectations go by file name, price and count instead.
class PurchaseSummaryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        services.localDatabase = &library;
        manager = std::make_unique<PurchaseActionManager> (services, nullptr);
        // A fixed balance that no price adds up to, so an expected 77 shows the summary took it
        // from this source.
        manager->setBalanceSource ([] { return 77; });

        // Pack/{a 10, b 15, Sub/{c 5}}, d not for sale, e for sale but already in the library.
        pack = add (catalogue, "Pack", SpecialUuids::rootItem, true, 0, -1);
        a = add (catalogue, "a.wav", pack.getUuid(), false, forSale, 10);
        b = add (catalogue, "b.wav", pack.getUuid(), false, forSale, 15);
        sub = add (catalogue, "Sub", pack.getUuid(), true, 0, -1);
        c = add (catalogue, "c.wav", sub.getUuid(), false, forSale, 5);
        d = add (catalogue, "d.wav", SpecialUuids::rootItem, false, 0, 40);
        e = add (catalogue, "e.wav", SpecialUuids::rootItem, false, forSale, 50);
        svtest::insertLibraryRow (library.getDb(), e.getUuid(), SpecialUuids::rootItem, "e.wav", false);
    }

    // Stores a row and opens it as an item. Negative points store no attribute at all, which
    // folders use; 0 would be stored as a real price of "0".
    CloudItem add (LocalSampleDatabase& database, const juce::String& name, const juce::Uuid& parent,
                   bool folder, juce::uint64 flags, int points)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (database.getDb(), uuid, parent, name, folder, flags);
        auto item = CloudItem::forUuid (database, uuid);

        if (points >= 0)
        {
            EXPECT_TRUE (item.setAttribute ("points", juce::String (points)));
        }

        return item;
    }

    // Copies the chosen items into the shared pointers the manager takes. A null entry is passed
    // on as null, so a case can put one in the selection.
    PurchaseSummary summarise (std::initializer_list<const CloudItem*> selection)
    {
        std::vector<std::shared_ptr<CloudItem>> items;

        for (const auto* item : selection)
            items.push_back (item != nullptr ? std::make_shared<CloudItem> (*item) : nullptr);

        return manager->getSelectionPurchaseSummary (items);
    }

    // A multiset ignores the order of the purchase but keeps repeats, so a file bought twice would
    // show up as a second name.
    static std::multiset<juce::String> namesOf (const PurchaseSummary& summary)
    {
        std::multiset<juce::String> names;

        for (const auto& item : summary.items)
            names.insert (item.name);

        return names;
    }

    static constexpr juce::uint64 forSale = CloudItemFlags::mask (CloudItemFlags::PURCHASABLE);

    // Declared before both databases because they are given its address; members are destroyed in
    // reverse order, so it outlives them.
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    LocalSampleDatabase catalogue{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    SystemContext services;
    std::unique_ptr<PurchaseActionManager> manager;
    CloudItem pack, a, b, sub, c, d, e;
};

TEST_F (PurchaseSummaryTest, FoldersStandForTheirFilesAndNothingIsCountedTwice)
{
    struct Case
    {
        const char* name;
        std::initializer_list<const CloudItem*> selection;
        int inLibrary, notForSale, points;
        std::multiset<juce::String> bought;
    };

    // In the first case the pack brings a 10, b 15 and, through Sub, c 5, which makes 30; c
    // selected again adds nothing. e is the one already in the library. The two not for sale are
    // d, whose 40 points count for nothing without the flag, and the null entry.
    const Case cases[] = {
        {"a pack folder with a file inside it also selected",
         {&pack, &c, &d, &e, nullptr},
         1,
         2,
         30,
         {"a.wav", "b.wav", "c.wav"}},
        {"a file before the folder holding it", {&c, &sub}, 0, 0, 5, {"c.wav"}},
        {"files only", {&a, &d, &e}, 1, 1, 10, {"a.wav"}},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        const auto summary = summarise (testCase.selection);

        EXPECT_EQ (summary.pointsBalance, 77);
        EXPECT_EQ (summary.alreadyInLibraryCount, testCase.inLibrary);
        EXPECT_EQ (summary.notPurchasableCount, testCase.notForSale);
        EXPECT_EQ (summary.totalPoints, testCase.points);
        EXPECT_EQ (namesOf (summary), testCase.bought);
    }
}
} // namespace
