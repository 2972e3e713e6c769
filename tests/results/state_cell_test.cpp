// The STATE cell: its content box, which child and which texts each kind of item gets (download
// button, FREE or a points price, BUY PACK, icons and tooltips), the download flow from the
// button to the final state, including downloads that end without recording a state, and the
// purchase button's wait for the purchase manager.

#include "results_test_fixture.h"

#include <browser/sv_browser_actions.h>
#include <common/sv_test_support.h>
#include <results/results_state_cell.h>
#include <ui/sv_spinner.h>

#include <database/sv_database_ids.h>

#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
using Rect = juce::Rectangle<int>;
using CellFlags = CloudItemFlags;

constexpr juce::uint64 bit (int position)
{
    return CellFlags::mask (position);
}

// The cast comes before the shift so that the shift is done in 64 bits. State 3, for instance,
// sets the two bits at localFileStateShift and the one above it.
constexpr juce::uint64 localState (int state)
{
    return (juce::uint64)state << CellFlags::localFileStateShift;
}

TEST (StateCellBox, ContentBoxSizesAndPlaces)
{
    struct Case
    {
        int width, height;
        Rect box;
    };

    // The box is 71 wide and centred, with halves rounded down: for 200x40, x is (200 - 71) / 2 =
    // 64 and y is (40 - 24) / 2 = 8. For 300x65 the same sums give 114 and 20. At 50x20 both
    // differences are negative, so the origin stays at 0 and the size shrinks to the cell.
    const Case cases[] = {
        {200, 40, {64, 8, 71, 24}}, // taller than 30: 24 high
        {100, 30, {14, 4, 71, 22}}, // 30 and lower: 22 high
        {300, 65, {114, 20, 71, 24}}, {71, 22, {0, 0, 71, 22}},
        {50, 20, {0, 0, 50, 20}}, // narrower and lower than the box: clamped at the origin
    };

    for (const auto& c : cases)
        EXPECT_EQ (CloudItemLocationFlagsComponent::computeContentBox (c.width, c.height), c.box)
            << c.width << "x" << c.height;
}

// Stands in for the purchase manager by noting each request and doing nothing else. A purchase
// therefore stays open until the test itself announces its end.
class RecordingPurchases : public PurchaseActions
{
public:
    void purchaseItems (const std::vector<CloudItemLite>& items, const juce::Uuid& purchaseId) override
    {
        // Keeps the number of items and the request id, not the items themselves.
        calls.push_back ({items.size(), purchaseId});
    }

    void offerWholePack (int productId, bool fromProductPage) override
    {
        offers.push_back ({productId, fromProductPage});
    }

    std::vector<std::pair<size_t, juce::Uuid>> calls;
    std::vector<std::pair<int, bool>> offers;
};

// Works with two databases. The services point at mainLibrary, so its rows count as library items,
// while the inherited database plays the store.
class StateCellTest : public resultstest::ResultsFixture
{
protected:
    void SetUp() override
    {
        ResultsFixture::SetUp();
        // Has to follow the base SetUp, which points localDatabase at the inherited database.
        // Without this line the store rows would count as library items.
        services.localDatabase = &mainLibrary;
        services.sampleBrowser = &browser;
        services.purchaseActionManager = &purchases;
        // Created once the services record is filled in, since the cells reach the library, the
        // browser and the purchases through the renderer.
        renderer = std::make_unique<ResultsCellRenderer> (services, nullptr, nullptr);
        // Jobs are collected and not run, so a test can look at the cell between the request and
        // the download, and can count how many downloads were started.
        renderer->cellActions.runInBackground = [this] (std::function<void()> job)
        { jobs.push_back (std::move (job)); };
    }

    CloudItem addLibraryItem (const juce::String& name, bool isFolder, juce::uint64 flags)
    {
        const juce::Uuid uuid;
        EXPECT_TRUE (svtest::insertLibraryRow (mainLibrary.getDb(), uuid, SpecialUuids::rootItem, name,
                                               isFolder, flags));
        return CloudItem::forUuid (mainLibrary, uuid);
    }

    /** A store result: a row of a database other than the library. */
    CloudItem addStoreItem (const juce::String& name, juce::uint64 flags, const juce::String& points)
    {
        // addItem inserts into the inherited database, which is what makes the item a store
        // result.
        auto item = addItem (name, false, flags);

        // Empty points leave the attribute unset, which is different from "0": a purchasable item
        // with "0" is offered as FREE.
        if (points.isNotEmpty())
            item.setAttribute (DatabaseIds::points, points);

        return item;
    }

    // The cell keeps a pointer to the renderer, so it must not outlive it. At 100x22 the content
    // box is 14, 0, 71, 22.
    std::unique_ptr<CloudItemLocationFlagsComponent> makeCell (const CloudItem& item)
    {
        auto cell = std::make_unique<CloudItemLocationFlagsComponent> (item, renderer.get());
        cell->setSize (100, 22);
        return cell;
    }

    // Shares the inherited notifier, which belongs to the base class and so outlives this
    // database.
    LocalSampleDatabase mainLibrary{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    juce::Component browser;
    RecordingPurchases purchases;
    std::unique_ptr<ResultsCellRenderer> renderer;
    // Declared after the renderer and so destroyed before it, along with whatever the stored jobs
    // have captured.
    std::vector<std::function<void()>> jobs;
};

TEST_F (StateCellTest, EachKindOfItemGetsItsChildAndTexts)
{
    enum Child
    {
        none,
        download,
        points,
        pack
    };

    struct Case
    {
        const char* name;
        CloudItem item;
        Child child;
        const char* buttonText;
        const char* buttonTip;
        const char* cellTip;
        int iconId;
    };

    // Must stay alive as long as the table below, whose tooltips are raw pointers into this
    // string's text.
    const juce::String packOnly ("Only available as part of the pack. Right click and choose Show In Pack.");

    // The colour checks at the end of the test pick rows 1 and 3 by index, so new cases belong at
    // the end. A failed download has the same icon as a file in the cloud and is told apart by
    // tooltip and colour. The last row shows that the child and the cell's tooltip are chosen
    // separately: it gets a download button together with the pack-only text.
    const Case cases[] = {
        {"library file in the cloud", addLibraryItem ("a.wav", false, bit (CellFlags::SYNCED)), download, "",
         "", "This file is stored in the cloud.", -965},
        {"downloaded library file", addLibraryItem ("b.wav", false, bit (CellFlags::SYNCED) | localState (1)),
         none, "", "", "You have downloaded this file.", -961},
        {"local file not synced", addLibraryItem ("c.wav", false, localState (1)), none, "", "",
         "This file is stored on your computer.", -929},
        {"failed download", addLibraryItem ("d.wav", false, localState (3)), none, "", "",
         "An error occurred while downloading this file.", -965},
        {"folder", addLibraryItem ("Drums", true, bit (CellFlags::SYNCED)), none, "", "", "", -961},
        {"free store item", addStoreItem ("e.wav", bit (CellFlags::PURCHASABLE), "0"), points, "FREE",
         "Purchase item for 0 points", "", 0},
        {"priced store item", addStoreItem ("f.wav", bit (CellFlags::PURCHASABLE), "15"), points, "15",
         "Purchase item for 15 points", "", 0},
        {"pack-only store item", addStoreItem ("g.wav", 0, "120"), pack, "BUY PACK",
         "Purchase pack for 120 points", packOnly.toRawUTF8(), 0},
        {"user content outside the library", addStoreItem ("h.wav", bit (CellFlags::USER_CONTENT), ""),
         download, "", "", packOnly.toRawUTF8(), 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto cell = makeCell (c.item);

        // The three comparisons together also prove that the other kinds of button are absent, so
        // a cell never passes with two children.
        EXPECT_EQ (cell->getDownloadButton() != nullptr, c.child == download);
        EXPECT_EQ (cell->getPurchaseButton() != nullptr, c.child == points);
        EXPECT_EQ (cell->getPackOnlyButton() != nullptr, c.child == pack);
        EXPECT_EQ (cell->getSpinner(), nullptr);
        EXPECT_EQ (cell->getTooltip(), juce::String (c.cellTip));
        // Items outside the library expect icon 0, since their cells are told apart by a button
        // and not by a location icon.
        EXPECT_EQ (CloudItemLocationFlagsComponent::chooseLocationIcon (c.item).iconId, c.iconId);

        if (auto* button = cell->getPurchaseButton())
        {
            EXPECT_EQ (button->getText(), c.buttonText);
            EXPECT_EQ (button->getTooltip(), c.buttonTip);
            // A price of 0 leaves the button usable; a negative price is what disables it.
            EXPECT_TRUE (button->isEnabled());
            EXPECT_EQ (button->getBounds(), CloudItemLocationFlagsComponent::computeContentBox (100, 22));
        }

        if (auto* button = cell->getPackOnlyButton())
        {
            EXPECT_EQ (button->getText(), c.buttonText);
            EXPECT_EQ (button->getTooltip(), c.buttonTip);
        }

        if (auto* button = cell->getDownloadButton())
        {
            // The download button sits 3 pixels inside the content box on each side: 14, 0, 71, 22
            // becomes 17, 3, 65, 16.
            EXPECT_EQ (button->getBounds(),
                       CloudItemLocationFlagsComponent::computeContentBox (100, 22).reduced (3));
        }
    }

    // A failed download is red; a local file in the accent colour.
    EXPECT_EQ (CloudItemLocationFlagsComponent::chooseLocationIcon (cases[3].item).colour,
               juce::Colour (0xffff0000));
    // Row 1 is the downloaded library file.
    EXPECT_EQ (CloudItemLocationFlagsComponent::chooseLocationIcon (cases[1].item).colour, SvColours::accent);
}

TEST_F (StateCellTest, NegativePriceDisablesThePointsButton)
{
    // The button is still created for a negative price, so the cell keeps its points layout and
    // just cannot be clicked.
    auto cell = makeCell (addStoreItem ("x.wav", bit (CellFlags::PURCHASABLE), "-1"));
    ASSERT_NE (cell->getPurchaseButton(), nullptr);
    EXPECT_FALSE (cell->getPurchaseButton()->isEnabled());
}

TEST_F (StateCellTest, DownloadButtonStartsOneJobAndTheSpinnerShowsUntilTheStateIsFinal)
{
    // Synced but with no local state, which is the combination that gets a download button.
    auto item = addLibraryItem ("k.wav", false, bit (CellFlags::SYNCED));
    auto cell = makeCell (item);
    ASSERT_NE (cell->getDownloadButton(), nullptr);

    cell->getDownloadButton()->triggerClick();
    // triggerClick() posts the click as a message, so nothing has happened until messages are
    // delivered.
    svtest::deliverPendingMessages();

    // The job is queued but has not run, so the spinner and the tooltip below come from the
    // request alone.
    ASSERT_EQ (jobs.size(), 1u);
    EXPECT_EQ (cell->getDownloadButton(), nullptr);
    EXPECT_NE (cell->getSpinner(), nullptr);
    EXPECT_EQ (cell->getTooltip(), "Downloading...");

    // A second request while the first is on its way starts nothing.
    cell->requestDownload();
    // The button is gone by now, so the request is repeated by calling the cell directly. It must
    // be turned away because one is already under way.
    EXPECT_EQ (jobs.size(), 1u);

    renderer->cellActions.downloadFile = [] (const CloudItem& downloading)
    {
        // The item must already be marked as downloading, state 2, when the downloader is called.
        EXPECT_EQ (downloading.getLocalFileState(), 2);
        downloading.setLocalFileState (1);
        return true;
    };
    // Run directly on this thread in place of the queued job, so the final state is settled when
    // the call returns. The empty last argument means that there is no install step.
    CloudItemLocationFlagsComponent::downloadItemJob (item, renderer->cellActions.downloadFile, {});

    // The state was written through the downloader's own reference, so this item is read again
    // before it is checked.
    item.refresh();
    EXPECT_EQ (item.getLocalFileState(), 1);
    cell->refresh();
    EXPECT_EQ (cell->getSpinner(), nullptr);
    // The request has to be cleared as well as the spinner, otherwise the next request would be
    // refused as a repeat.
    EXPECT_FALSE (cell->isDownloadRequested());
    EXPECT_EQ (cell->getTooltip(), "You have downloaded this file.");
}

TEST_F (StateCellTest, DownloadsThatEndWithoutRecordingAStateNeverStayDownloading)
{
    struct Case
    {
        const char* name;
        std::function<bool (const CloudItem&)> download;
        int finalState;
        bool installs;
    };

    // The rule behind the table: a state the downloader recorded is kept, even 0 after a failure.
    // If it recorded none, the job writes 3 for a failure and 1 for a success. A missing
    // downloader and an exception both count as failures, and the exception must not leave the
    // job. The explicit bool return type is needed because a lambda that only throws would
    // otherwise return void.
    const Case cases[] = {
        {"no downloader", nullptr, 3, false},
        {"failed, state not recorded", [] (const CloudItem&) { return false; }, 3, false},
        {"threw", [] (const CloudItem&) -> bool { throw std::runtime_error ("network"); }, 3, false},
        {"failed and recorded 0",
         [] (const CloudItem& i)
         {
             i.setLocalFileState (0);
             return false;
         },
         0, false},
        {"succeeded, recorded",
         [] (const CloudItem& i)
         {
             i.setLocalFileState (1);
             return true;
         },
         1, true},
        {"succeeded, state not recorded", [] (const CloudItem&) { return true; }, 1, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto item = addLibraryItem ("j.wav", false, bit (CellFlags::SYNCED));
        // Shows whether the install step ran, which must happen after a success and not after a
        // failure.
        bool installed = false;

        CloudItemLocationFlagsComponent::downloadItemJob (
            item, c.download, [&installed] (const CloudItem&) { installed = true; });

        // Loaded afresh from the database, so this checks what was stored and not what the item in
        // hand remembers.
        EXPECT_EQ (CloudItem::forUuid (mainLibrary, item.getUuid()).getLocalFileState(), c.finalState);
        EXPECT_EQ (installed, c.installs);

        // The cell of a failed download shows no spinner: the state has left 2.
        auto cell = makeCell (CloudItem::forUuid (mainLibrary, item.getUuid()));
        EXPECT_EQ (cell->getSpinner(), nullptr);
    }
}

TEST_F (StateCellTest, PointsPurchaseWaitsForTheEndOfItsRequest)
{
    auto cell = makeCell (addStoreItem ("p.wav", bit (CellFlags::PURCHASABLE), "5"));
    auto* button = cell->getPurchaseButton();
    ASSERT_NE (button, nullptr);

    // Called directly and not through a click, so no messages need delivering before the checks.
    button->startPurchase();
    ASSERT_EQ (purchases.calls.size(), 1u);
    EXPECT_EQ (purchases.calls[0].first, 1u);
    // The cell remembers the same id that it handed to the purchase manager, which marks the
    // purchase as pending.
    EXPECT_EQ (purchases.calls[0].second, cell->getPendingPurchaseId());
    EXPECT_FALSE (button->isEnabled());
    EXPECT_TRUE (button->isWaiting());

    // A request still running changes nothing; one that ended refreshes whatever its id.
    renderer->cellActions.purchaseNotices.call ([] (auto& l)
                                                { l.purchaseRequestEnded (juce::Uuid(), true); });
    // The notice above carried true, meaning that the request is still running, so the button
    // keeps waiting and the pending id is kept.
    EXPECT_TRUE (button->isWaiting());
    EXPECT_FALSE (cell->getPendingPurchaseId().isNull());

    renderer->cellActions.purchaseNotices.call ([] (auto& l)
                                                { l.purchaseRequestEnded (juce::Uuid(), false); });
    // The refresh must reuse the existing button. The checks below go on using this pointer, and a
    // rebuilt child would leave it dangling.
    EXPECT_EQ (cell->getPurchaseButton(), button);
    EXPECT_FALSE (button->isWaiting());
    EXPECT_TRUE (button->isEnabled());
    // Cleared together with the waiting state, so the cell is ready for a new purchase.
    EXPECT_TRUE (cell->getPendingPurchaseId().isNull());
}

TEST_F (StateCellTest, PurchaseInformationForTheItemRefreshesItsCellOnly)
{
    SimpleMessageManager bus;
    services.messageManager = &bus;
    // Rebuilt so that it is created with the message manager already in the services record. The
    // new renderer has fresh cell actions, without the job queue that SetUp installed.
    renderer = std::make_unique<ResultsCellRenderer> (services, nullptr, nullptr);

    // A store without change reports: only the message can make the cell look again.
    LocalSampleDatabase quietStore{juce::File(), juce::File(), nullptr, false, nullptr, nullptr};
    const juce::Uuid uuid;
    ASSERT_TRUE (svtest::insertLibraryRow (quietStore.getDb(), uuid, SpecialUuids::rootItem, "r.wav", false,
                                           bit (CellFlags::PURCHASABLE)));
    auto item = CloudItem::forUuid (quietStore, uuid);
    item.setAttribute (DatabaseIds::points, "5");
    auto cell = makeCell (item);
    ASSERT_NE (cell->getPurchaseButton(), nullptr);
    // Changed after the cell was built, so the button still shows the old price, 5, until
    // something makes the cell look again.
    item.setAttribute (DatabaseIds::points, "9");

    // Carries a new random id that belongs to no item here, so the cell must ignore it and stay at
    // 5. The second message carries the item's own id and brings up 9.
    bus.post<CloudItemLocationFlagsComponent::PurchaseInformationMessage> (SvMessage::PurchaseInformation{juce::Uuid(), false});
    svtest::deliverPendingMessages();
    EXPECT_EQ (cell->getPurchaseButton()->getText(), "5");

    bus.post<CloudItemLocationFlagsComponent::PurchaseInformationMessage> (SvMessage::PurchaseInformation{item.getUuid(), false});
    svtest::deliverPendingMessages();
    EXPECT_EQ (cell->getPurchaseButton()->getText(), "9");
    cell.reset();
}

TEST_F (StateCellTest, PackButtonAsksForThePackAtItsPrice)
{
    // Starts at a value that differs from the expected price, so an action that was never called
    // is noticed.
    int askedPrice = -2;
    // With this action set, the pack button calls it with the price taken from the item's points,
    // "120" becoming 120, and with a request id of its own.
    renderer->cellActions.purchasePackAtPrice = [&] (int, int price, const juce::Uuid& request, bool inside)
    {
        askedPrice = price;
        EXPECT_FALSE (request.isNull());
        EXPECT_FALSE (inside);
    };

    // No flags at all: an item outside the library that is neither purchasable nor user content is
    // sold through its pack.
    auto cell = makeCell (addStoreItem ("q.wav", 0, "120"));
    ASSERT_NE (cell->getPackOnlyButton(), nullptr);
    cell->getPackOnlyButton()->triggerClick();
    svtest::deliverPendingMessages();

    EXPECT_EQ (askedPrice, 120);
}

TEST_F (StateCellTest, WithoutItsOwnPackActionThePackButtonAsksTheBrowsersPurchasesForTheOffer)
{
    auto item = addStoreItem ("p.wav", 0, "120");
    // Set before the cell is made. The text "104" has to reach the purchase manager as the number
    // 104.
    item.setAttribute (DatabaseIds::productId, "104");
    auto cell = makeCell (item);
    ASSERT_NE (cell->getPackOnlyButton(), nullptr);

    cell->getPackOnlyButton()->triggerClick();
    svtest::deliverPendingMessages();

    // The renderer has no purchasePackAtPrice here, so the click goes to offerWholePack, with
    // false because it does not come from a product page.
    EXPECT_EQ (purchases.offers, (std::vector<std::pair<int, bool>>{{104, false}}));
    // Offering the pack must not also start a purchase of the single item.
    EXPECT_TRUE (purchases.calls.empty());
}
} // namespace
