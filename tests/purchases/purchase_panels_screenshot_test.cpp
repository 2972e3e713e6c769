// The buy panels of pack and collection pages in their main states, side by side in a window,
// written to the test output folder for a person to look at. The test checks each button's
// background where the panel placed it.

#include "purchase_panel_fixture.h"

#include "../ui/image_checks.h"

#include <ui/sv_colour_scheme.h>
#include <zel/zel_data_folders.h>

#include <gtest/gtest.h>

namespace
{
using namespace panelstest;

/** The two icons the buttons draw, from the application's own assets, so that the picture
    shows them; without them the buttons draw no icon and the checks below still hold.
*/
void installPanelIcons()
{
    for (const auto* path : {"icons/tick-black.svg", "icons_v5/point.svg"})
    {
        const auto target = zel::getAssetsFolder().getChildFile (path);
        target.getParentDirectory().createDirectory();
        svtest::getRepositoryAssetsFolder().getChildFile (path).copyFileTo (target);
    }
}

/** A dark page behind the panels, as in a page header. */
class PanelGallery : public juce::Component
{
public:
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff20252b)); }
};

class PurchasePanelsScreenshot : public PurchasePanelTest
{
protected:
    static constexpr int panelWidth = 260, panelHeight = 80, columnGap = 20, rowGap = 20;

    void TearDown() override
    {
        api.hold = false;
        products.clear();
        collections.clear();
        PurchasePanelTest::TearDown();
    }

    /** A pack panel in the next place, once its look-up has been delivered (unless held). */
    SvProductPurchaseButtonsPanel& addPack (const PackPriceInfo& price, int points,
                                            std::vector<int> selection, bool waitForPrice = true)
    {
        api.script (price);
        balance = points;
        page.items.clear();

        for (auto p : selection)
            page.items.push_back (storeItem (store, p));

        products.push_back (std::make_unique<SvProductPurchaseButtonsPanel> (services, sellableProduct,
                                                                             selectionManager, &page));
        auto& panel = *products.back();
        place (panel);

        if (waitForPrice)
        {
            EXPECT_TRUE (svtest::pumpMessagesUntil (
                [&] { return !panel.isThreadRunning() && !panel.isUpdatePending(); }));
        }

        panel.selectionChanged (&page);
        return panel;
    }

    SvCollectionPurchaseButtonsPanel& addCollection (LocalSampleDatabase& items, int points,
                                                     std::vector<CloudItem> selection)
    {
        balance = points;
        page.items = std::move (selection);
        collections.push_back (std::make_unique<SvCollectionPurchaseButtonsPanel> (
            services, juce::Uuid(), selectionManager, &page, &items));
        auto& panel = *collections.back();
        place (panel);
        panel.selectionChanged (&page);
        return panel;
    }

    void place (juce::Component& panel)
    {
        const int index = (int)(products.size() + collections.size()) - 1;
        const int column = index % 2, row = index / 2;
        gallery.addAndMakeVisible (panel);
        panel.setBounds (columnGap + column * (panelWidth + columnGap), rowGap + row * (panelHeight + rowGap),
                         panelWidth, panelHeight);
    }

    /** The background colour inside a button, away from its text. */
    static juce::Colour backgroundOf (const juce::Image& shot, const juce::Component& button)
    {
        const auto origin = button.getParentComponent()->getPosition() + button.getPosition();
        return shot.getPixelAt (origin.x + 5, origin.y + button.getHeight() / 2);
    }

    LocalSampleDatabase emptyCollection{juce::File(), juce::File(), nullptr, false, nullptr, nullptr};
    PanelGallery gallery;
    std::vector<std::unique_ptr<SvProductPurchaseButtonsPanel>> products;
    std::vector<std::unique_ptr<SvCollectionPurchaseButtonsPanel>> collections;
};

TEST_F (PurchasePanelsScreenshot, PackAndCollectionPanelsInTheirStates)
{
    installPanelIcons();

    auto& buyPack = addPack (knownPrice (50), 100, {10});
    auto& complete = addPack (knownPrice (30, true), 100, {40, 40});
    auto& owned = addPack (knownPrice (0, false, true), 100, {});
    auto& shortOfPoints = addPack (knownPrice (50, false, false, 12.5f), 20, {});

    storeItem (collection, 10);
    storeItem (collection, 20);
    auto& buyCollection = addCollection (collection, 100, {storeItem (store, 5, false)});
    auto& empty = addCollection (emptyCollection, 100, {});

    api.hold = true;
    auto& gettingPrice = addPack (knownPrice (50), 100, {10}, false);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return api.inLookup.load(); }));
    gettingPrice.updateButtons();
    gettingPrice.getSelectionButton().setBusy (true); // as while a purchase of the page runs

    const int rows = (int)(products.size() + collections.size() + 1) / 2;
    gallery.setSize (columnGap + 2 * (panelWidth + columnGap), rowGap + rows * (panelHeight + rowGap));

    juce::DocumentWindow window ("Purchase panels", SvColours::dialogBg, 0);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (&gallery, true);
    window.setTopLeftPosition (0, 0); // away from the middle of the screen, where the pointer rests
    window.setVisible (true);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return gallery.isShowing(); }));

    const auto shot = gallery.createComponentSnapshot (gallery.getLocalBounds());
    const auto file = svtest::getTestOutputFolder().getChildFile ("purchase_panels.png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    if (auto out = file.createOutputStream())
    {
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, *out));
    }

    const auto active = SvColours::packBuyButtonBgActive, inactive = SvColours::packBuyButtonBgInctive;

    struct Expectation
    {
        const char* what;
        const juce::Component* button;
        juce::Colour background;
    };

    const Expectation expected[] = {
        {"Buy Pack", &buyPack.getPackButton(), active},
        {"Buy Item", &buyPack.getSelectionButton(), active},
        {"Complete Pack", &complete.getPackButton(), active},
        {"In Your Library", &owned.getPackButton(), inactive},
        {"pack for cash", &shortOfPoints.getPackButton(), active},
        {"Top Up Points", &shortOfPoints.getSelectionButton(), active},
        {"Buy collection", &buyCollection.getCollectionButton(), active},
        {"not purchasable selection", &buyCollection.getSelectionButton(), inactive},
        {"Collection is empty", &empty.getCollectionButton(), inactive},
        {"Getting Price", &gettingPrice.getPackButton(), inactive},
    };

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.what);
        EXPECT_TRUE (e.button->isVisible());
        EXPECT_TRUE (imagecheck::coloursAreClose (backgroundOf (shot, *e.button), e.background, 2))
            << backgroundOf (shot, *e.button).toDisplayString (true).toStdString();
    }

    // Where the warning stands in for the selection button, no button is drawn, only its text.
    ASSERT_TRUE (complete.getPackCheaperLabel().isVisible());
    EXPECT_TRUE (imagecheck::coloursAreClose (backgroundOf (shot, complete.getPackCheaperLabel()),
                                              juce::Colour (0xff20252b), 2));
    EXPECT_FALSE (owned.getSelectionButton().isVisible());

    // The busy selection button draws its spinner in its right part and nothing else there.
    const auto& busyButton = gettingPrice.getSelectionButton();
    ASSERT_NE (busyButton.getSpinner(), nullptr);
    const auto spinnerArea =
        busyButton.getSpinner()->getBounds() + busyButton.getPosition() + gettingPrice.getPosition();
    EXPECT_GT (imagecheck::countPixels (shot.getClippedImage (spinnerArea), [&] (juce::Colour c)
                                        { return !imagecheck::coloursAreClose (c, active, 12); }),
               0);

    window.clearContentComponent();
}
} // namespace
