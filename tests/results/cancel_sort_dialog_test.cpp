/*
 * Checks the notice that covers the browser while a large sort runs: its geometry, its cancel
 * button, its painting and its hold on the overlay slot. A small Browser owns the LayoutHolder,
 * and constructing a dialog on that holder is enough to show it. The holder's callback and the
 * browser's own resizing both end in resized(), which stretches the current overlay over the
 * browser. The slot does not own its overlay, so the tests create and delete the dialogs
 * themselves, in differing orders. Expected positions come from a separate measurement of the
 * message and from literal numbers.
 */
#include <common/sv_test_support.h>
#include <results/sv_cancel_sort_dialog.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_look_and_feel.h>

#include <ui/colour_table_guard.h>
#include <ui/desktop_snapshot.h>
#include <ui/image_checks.h>

#include <memory>

namespace
{
using R = juce::Rectangle<int>;

const juce::String gatheringMessage (
    "Sonivault is currently gathering search results. Your sort will run when the search has finished.");

/** The sample browser as far as its overlay slot goes. */
class Browser : public juce::Component
{
public:
    // Calls resized() through setSize, which reads the holder; that works because members are
    // initialised before the constructor body runs.
    Browser() { setSize (1200, 800); }

    void paint (juce::Graphics& g) override { g.fillAll (SvColours::pageBg); }

    void resized() override
    {
        if (auto* overlay = holder.getOverlay())
            overlay->setBounds (getLocalBounds());
    }

    LayoutHolder holder{*this, [this] { resized(); }};
};

/** The height of the message as the dialog lays it out, measured independently. */
int messageHeight (const juce::String& message)
{
    juce::AttributedString text;
    text.append (message, juce::Font (15.0f));
    juce::TextLayout layout;
    // 320 is the panel's 350 less a margin of 15 on both sides. The cast below drops any fraction
    // of the height, and an empty message gives 0, hence the panel of 98.
    layout.createLayout (text, 320.0f);
    return (int)layout.getHeight();
}

// triggerClick only posts a message, so the click has no effect until the pending messages are
// delivered.
void click (juce::Button& button)
{
    button.triggerClick();
    svtest::deliverPendingMessages();
}
} // namespace

//==============================================================================
TEST (CancelLargeSortDialog, ShowsItselfOverTheBrowserWithTheBarAndButtonAtThePanelsBottom)
{
    const struct
    {
        const char* name;
        juce::String message;
        int browserW, browserH;
    } cases[] = {
        {"empty message: a panel 98 high", "", 1200, 800},
        {"one line", "Sorting 120000 items. This may take some time.", 1200, 800},
        {"wrapped", gatheringMessage, 1200, 800},
        {"small browser", gatheringMessage, 300, 100},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Browser browser;
        browser.setSize (c.browserW, c.browserH);
        SvCancelLargeSortDialog dialog (browser.holder, c.message);

        EXPECT_EQ (browser.holder.getOverlay(), &dialog);
        EXPECT_TRUE (dialog.isVisible());
        EXPECT_EQ (dialog.getBounds(), browser.getLocalBounds());

        // The panel is 350 wide and as high as the wrapped message plus 98, centred; the
        // controls are placed for it, and follow the browser's size.
        const int ph = messageHeight (c.message) + 98;
        // A browser smaller than the panel gives a negative origin, not a clamped one: at 300
        // wide, x is (300 - 350) / 2 = -25.
        EXPECT_EQ (dialog.getPanelBounds(),
                   juce::Rectangle<float> ((float)(c.browserW - 350) / 2.0f, (float)(c.browserH - ph) / 2.0f,
                                           350.0f, (float)ph));

        // The first size is the one the browser already has, so it checks the layout made on
        // construction. The second makes the browser lay its overlay out again.
        for (const auto size : {juce::Point<int> (c.browserW, c.browserH), juce::Point<int> (900, 700)})
        {
            browser.setSize (size.x, size.y);
            const auto expected = SvCancelLargeSortDialog::layOutControls (size.x, size.y, 350, ph);
            EXPECT_EQ (dialog.getProgressBar().getBounds(), expected.progressBar);
            EXPECT_EQ (dialog.getCancelButton().getBounds(), expected.cancelButton);
        }
    }

    // The empty message in numbers.
    Browser browser;
    SvCancelLargeSortDialog dialog (browser.holder, {});
    // x is (1200 - 350) / 2 = 425 and y is (800 - 98) / 2 = 351. The button ends 15 above the
    // bottom edge at 449, so it spans 404 to 434, and the bar of 8 ends 15 above the button, at
    // 389.
    EXPECT_EQ (dialog.getPanelBounds(), juce::Rectangle<float> (425.0f, 351.0f, 350.0f, 98.0f));
    EXPECT_EQ (dialog.getProgressBar().getBounds(), R (440, 381, 320, 8));
    EXPECT_EQ (dialog.getCancelButton().getBounds(), R (660, 404, 100, 30));
}

// Space is taken from the bottom up, and sizes stop at 0 instead of going negative. In a panel 40
// high the margin takes 15 and the button gets the remaining 25 of its 30, which leaves the bar
// none.
TEST (CancelLargeSortDialog, ControlsSitAtTheBottomOfTheCentredPanel)
{
    // For the height of 116 the panel spans 342 to 458, so the button takes 413 to 443 and the bar
    // 390 to 398. For the width of 20 the left margin still counts, 590 + 15 = 605, and no width
    // is left.
    const struct
    {
        const char* name;
        int w, h, pw, ph;
        R bar, button;
    } cases[] = {
        {"a one-line message 18 high", 1200, 800, 350, 116, R (440, 390, 320, 8), R (660, 413, 100, 30)},
        {"an empty message", 1200, 800, 350, 98, R (440, 381, 320, 8), R (660, 404, 100, 30)},
        {"a panel of 40: the bar gets no room", 1200, 800, 350, 40, R (440, 380, 320, 0),
         R (660, 380, 100, 25)},
        {"a panel of 10", 1200, 800, 350, 10, R (440, 395, 320, 0), R (660, 395, 100, 0)},
        {"a panel narrower than 30", 1200, 800, 20, 98, R (605, 381, 0, 8), R (605, 404, 0, 30)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto layout = SvCancelLargeSortDialog::layOutControls (c.w, c.h, c.pw, c.ph);
        EXPECT_EQ (layout.progressBar, c.bar);
        EXPECT_EQ (layout.cancelButton, c.button);
    }
}

TEST (CancelLargeSortDialog, TheButtonIsAPrimaryDialogButtonThatHidesTheNoticeThenCancels)
{
    Browser browser;
    // Held by pointer because the cancel callback below deletes the dialog.
    auto dialog = std::make_unique<SvCancelLargeSortDialog> (browser.holder, gatheringMessage);
    auto& button = dialog->getCancelButton();
    EXPECT_EQ (button.getButtonText(), "CANCEL");
    EXPECT_EQ (button.getProperties()["button_type"].toString(), "svDialog");
    EXPECT_EQ (button.getProperties()["style"].toString(), "primary");

    // Without onCancel a click only hides the notice.
    click (button);
    EXPECT_FALSE (dialog->isVisible());
    EXPECT_EQ (browser.holder.getOverlay(), nullptr);

    // The results view cancels the sort and deletes the notice from its callback.
    browser.holder.showOverlay (dialog.get());
    bool wasHiddenFirst = false;
    // The callback destroys the dialog, and with it the button whose click is still being handled,
    // so the dialog must not touch its own members after calling onCancel. The reference to the
    // button is dead from then on too.
    dialog->onCancel = [&]
    {
        // Read before the reset, because deleting the dialog would empty the slot as well and the
        // order could no longer be told.
        wasHiddenFirst = browser.holder.getOverlay() == nullptr;
        dialog.reset();
    };
    click (button);
    EXPECT_TRUE (wasHiddenFirst);
    EXPECT_EQ (dialog, nullptr);
    EXPECT_EQ (browser.getNumChildComponents(), 0);
}

TEST (CancelLargeSortDialog, DeletingItTakesItOutOfTheSlotButLeavesAnotherOverlay)
{
    Browser browser;
    auto dialog = std::make_unique<SvCancelLargeSortDialog> (browser.holder, "Sorting 5 items.");
    dialog.reset();
    EXPECT_EQ (browser.holder.getOverlay(), nullptr);

    juce::Component renameDialog ("rename");
    dialog = std::make_unique<SvCancelLargeSortDialog> (browser.holder, "Sorting 5 items.");
    // Takes the slot from a notice that is still alive, so the notice's destructor has to see that
    // the overlay is no longer its own.
    browser.holder.showOverlay (&renameDialog);
    dialog.reset();
    EXPECT_EQ (browser.holder.getOverlay(), &renameDialog);
    EXPECT_TRUE (renameDialog.isVisible());

    // A browser that goes first leaves the notice nothing to hide from.
    auto shortLived = std::make_unique<Browser>();
    dialog = std::make_unique<SvCancelLargeSortDialog> (shortLived->holder, "Sorting 5 items.");
    // Destroys the holder while the dialog still refers to it. Nothing is asserted afterwards; the
    // test is that the dialog's destructor runs without using the holder.
    shortLived.reset();
    dialog.reset();
}

TEST (CancelLargeSortDialog, DimsTheBrowserAndDrawsPanelAndMessageInTheColoursOfTheMoment)
{
    svtest::ColourTableGuard colours;
    Browser browser;
    SvCancelLargeSortDialog dialog (browser.holder, gatheringMessage);

    // Set after the dialog is built, so the checks pass only if colours are looked up while
    // painting and not kept from construction.
    SvColours::dialogBg = juce::Colour (0xff102030);
    SvColours::dialogBorder = juce::Colour (0xffc0a080);
    SvColours::dialogTextBody = juce::Colour (0xff00ff00);
    const auto image = dialog.createComponentSnapshot (dialog.getLocalBounds());
    const auto panel = dialog.getPanelBounds().toNearestInt();

    // The snapshot holds the dialog alone, without the browser beneath it, so the dimming appears
    // as plain half-transparent black.
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colour (0x80000000));
    EXPECT_EQ (image.getPixelAt (panel.getX() + 5, panel.getBottom() - 5), SvColours::dialogBg);
    EXPECT_EQ (panel.getX(), 425);
    EXPECT_EQ (image.getPixelAt (425, panel.getCentreY()), SvColours::dialogBorder);

    // The body colour is pure green on a dark panel, so the thresholds accept pixels mostly
    // covered by a letter and reject the background and faint edges.
    const auto isBody = [] (juce::Colour c) { return c.getGreen() > 200 && c.getRed() < 60; };
    const R textArea (panel.getX() + 15, panel.getY() + 15, 320, messageHeight (gatheringMessage));
    EXPECT_GT (imagecheck::countPixels (image.getClippedImage (textArea), isBody), 50);
    // The text starts 15 below the panel's top, so the first 14 rows must hold none of it.
    EXPECT_EQ (imagecheck::countPixels (image.getClippedImage (panel.withHeight (14)), isBody), 0);
}

//==============================================================================
TEST (CancelLargeSortDialogScreenshot, NoticeOverTheBrowser)
{
    SvLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    {
        // The browser and dialog live in this inner scope so that they are gone before the look
        // and feel they use is taken down.
        Browser browser;
        browser.setSize (700, 400);
        SvCancelLargeSortDialog dialog (browser.holder, gatheringMessage);

        const auto image = svtest::snapshotOnDesktop (browser, "cancel_sort_dialog.png");
        ASSERT_TRUE (image.isValid());
        const auto panel = dialog.getPanelBounds().toNearestInt();
        EXPECT_EQ (image.getPixelAt (panel.getX() + 5, panel.getBottom() - 5), SvColours::dialogBg);
        // Here the browser is in the picture, so the corner is the page colour under half black;
        // the tolerance of 2 allows for rounding in the blend.
        EXPECT_TRUE (imagecheck::coloursAreClose (
            image.getPixelAt (5, 5), SvColours::pageBg.overlaidWith (juce::Colour (0x80000000)), 2));
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
