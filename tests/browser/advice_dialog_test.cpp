// The "Suggestions and Advice" overlay: when a request shows it, which bits of the option keep it
// away for good, what its buttons do, and how it lays out and paints its panel.

#include <browser/advice_dialog.h>
#include <common/sv_test_support.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_look_and_feel.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <ui/colour_table_guard.h>
#include <ui/desktop_snapshot.h>
#include <ui/image_checks.h>

namespace
{
using R = juce::Rectangle<int>;
using Show = SvAdviceDialog::ShowAdviceMessage;
using Dismiss = SvAdviceDialog::DismissAdviceMessage;

// Compared as a whole with the dialog's message, so any change of wording there has to be made
// here too.
const juce::String addSamplesText (
    "You can add your personal sample library to Sonivault. Would you like to add a folder of samples now?");

/** The sample browser as far as its overlay slot goes. */
class AdviceHostBrowser : public juce::Component
{
public:
    // The layout test works out its pixel positions from this size.
    AdviceHostBrowser() { setSize (1200, 800); }

    void paint (juce::Graphics& g) override { g.fillAll (SvColours::pageBg); }

    // Gives the overlay the whole browser area, which is why the dialog centres its panel by
    // itself. With an empty slot there is nothing to place.
    void resized() override
    {
        if (auto* overlay = holder.getOverlay())
            overlay->setBounds (getLocalBounds());
    }

    // Hands the holder the same resized() that a size change triggers, so the overlay is placed by
    // one piece of code in both cases.
    LayoutHolder holder{*this, [this] { resized(); }};
};

class AdviceDialogTest : public ::testing::Test
{
protected:
    // Any id other than that of Show is sent as Dismiss. The cast lets the tables use numbers such
    // as 0 and -1 as types.
    void post (int id, int type)
    {
        if (id == Show::identifier)
            bus.post<Show> ((SvMessage::AdviceDialogType)type);
        else
            bus.post<Dismiss> ((SvMessage::AdviceDialogType)type);

        // Posted messages wait for the message loop, so without this the checks would run before
        // the dialog had heard anything.
        svtest::deliverPendingMessages();
    }

    SystemContext makeContext()
    {
        SystemContext c;
        c.appOptions = &options;
        c.messageManager = &bus;
        return c;
    }

    int dismissedBits() { return (int)options.getValue (SettingsKeys::advice_window_dismissed); }

    // Needs both the slot and the visible flag, as a closed dialog stays a hidden child of the
    // browser. It dereferences dialog, so after dialog.reset() ask the holder instead.
    bool isShown() { return browser.holder.getOverlay() == dialog.get() && dialog->isVisible(); }

    // The order matters: the options file lies in the folder, and the dialog is built from the
    // context and the browser's holder. Being last, the dialog is also destroyed first, while the
    // bus and holder still exist.
    svtest::TempFolder folder;
    zel::AppOptions options{folder / "app_options.xml"};
    SimpleMessageManager bus;
    SystemContext context = makeContext();
    AdviceHostBrowser browser;
    std::unique_ptr<SvAdviceDialog> dialog = std::make_unique<SvAdviceDialog> (context, browser.holder);
};
} // namespace

//==============================================================================
TEST_F (AdviceDialogTest, ARequestShowsOnlyTheFirstSuggestionAndOnlyWhenNeitherDismissedNorCovered)
{
    juce::Component otherOverlay ("Other overlay");

    // A currentType of 0 means the request was not taken up at all. The text "5" must be read as
    // the number, 4 + 1, whose lowest bit belongs to suggestion 1.
    const struct
    {
        const char* label;
        juce::var dismissed;
        int type;
        bool otherOverlayShown;
        bool shown;
        int currentType;
        const char* title;
    } cases[] = {
        {"nothing dismissed", 0, 1, false, true, 1, "Add your own samples"},
        {"its own bit dismissed", 1, 1, false, false, 0, "Suggestions and Advice"},
        {"another bit dismissed", 2, 1, false, true, 1, "Add your own samples"},
        {"bits stored as text", "5", 1, false, false, 0, "Suggestions and Advice"},
        {"a type never shown is remembered", 0, 2, false, false, 2, "Suggestions and Advice"},
        {"another overlay: dropped, not queued", 0, 1, true, false, 0, "Suggestions and Advice"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // The slot is emptied first, so the new dialog never starts behind the one from the
        // previous case.
        browser.holder.removeOverlay();
        dialog = std::make_unique<SvAdviceDialog> (context, browser.holder);
        // Set after the dialog is made, so a value read only in its constructor would fail these
        // cases.
        options.setValue (SettingsKeys::advice_window_dismissed, c.dismissed);

        if (c.otherOverlayShown)
            browser.holder.showOverlay (&otherOverlay);

        post (Show::identifier, c.type);

        EXPECT_EQ (isShown(), c.shown);
        EXPECT_EQ (dialog->getCurrentType(), c.currentType);
        EXPECT_EQ (dialog->getHeader().getTitle(), c.title);
        EXPECT_EQ (dialog->getName(), "Suggestions and Advice");

        if (c.shown)
        {
            EXPECT_EQ (browser.holder.getOverlayName(), "Suggestions and Advice");
            EXPECT_EQ (dialog->getBounds(), browser.getLocalBounds());
            EXPECT_EQ (dialog->getMessage(), addSamplesText);
            EXPECT_EQ (dialog->getAcceptButton().getButtonText(), "SELECT FOLDER TO ADD");
        }
        else
        {
            EXPECT_TRUE (dialog->getMessage().isEmpty());
            // The overlay that was there before must still hold the slot after the request was
            // dropped.
            EXPECT_EQ (browser.holder.getOverlay(), c.otherOverlayShown ? &otherOverlay : nullptr);
        }

        // A second request while the dialog shows changes nothing.
        post (Show::identifier, 2);
        EXPECT_EQ (isShown(), c.shown);
        // A shown dialog keeps type 1, and behind another overlay the type stays 0. In the
        // remaining cases, where the slot is free, the second request is remembered as type 2
        // although nothing appears.
        EXPECT_EQ (dialog->getCurrentType(), c.shown ? 1 : (c.otherOverlayShown ? 0 : 2));
    }

    // The last case leaves otherOverlay in the slot, and it is a local that goes before the
    // browser does.
    browser.holder.removeOverlay();
}

TEST_F (AdviceDialogTest, DoNotShowAgainAddsTheBitClosesAndKeepsTheSuggestionAwayForGood)
{
    // Starts from a foreign bit so that adding differs from overwriting: 4 with bit 1 added is 5,
    // where a plain write would leave 1.
    options.setValue (SettingsKeys::advice_window_dismissed, 4);
    post (Show::identifier, 1);
    ASSERT_TRUE (isShown());

    // triggerClick only queues the click, so the messages have to be delivered before the result
    // can be checked.
    dialog->getDismissButton().triggerClick();
    svtest::deliverPendingMessages();

    EXPECT_EQ (dismissedBits(), 5) << "the bits dismissed before stay";
    EXPECT_FALSE (browser.holder.hasOverlay());
    EXPECT_FALSE (dialog->isVisible());
    EXPECT_EQ (dialog->getParentComponent(), &browser) << "the owner keeps the dialog";

    post (Show::identifier, 1);
    EXPECT_FALSE (isShown());

    // A new dialog, as on the next start, reads the option too.
    dialog = std::make_unique<SvAdviceDialog> (context, browser.holder);
    post (Show::identifier, 1);
    EXPECT_FALSE (isShown());
}

TEST_F (AdviceDialogTest, CancelCloseAndSelectFolderCloseWithoutDismissingAndOnlySelectOffersTheFolderChoice)
{
    int folderChoices = 0;
    dialog->onSelectSampleFolder = [&] { ++folderChoices; };

    const struct
    {
        const char* label;
        // Each lambda names its return type, because a deduced one would be a button by value,
        // which cannot be copied.
        std::function<juce::Button&()> button;
        int folderChoices;
    } cases[] = {
        {"CANCEL", [&]() -> juce::Button& { return dialog->getCancelButton(); }, 0},
        {"header's close button", [&]() -> juce::Button& { return dialog->getHeader().getCloseButton(); }, 0},
        {"SELECT FOLDER TO ADD", [&]() -> juce::Button& { return dialog->getAcceptButton(); }, 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Reset for each case, so the expected number counts the clicks of that case alone.
        folderChoices = 0;
        // Showing the suggestion again in each round also proves that the button before it did not
        // dismiss it.
        post (Show::identifier, 1);
        ASSERT_TRUE (isShown());

        c.button().triggerClick();
        svtest::deliverPendingMessages();

        EXPECT_FALSE (browser.holder.hasOverlay());
        EXPECT_FALSE (dialog->isVisible());
        EXPECT_EQ (folderChoices, c.folderChoices);
        EXPECT_EQ (dismissedBits(), 0);
    }

    // The accept button does nothing for a suggestion that is not shown.
    folderChoices = 0;
    post (Show::identifier, 2);
    // Type 2 is current but not on screen, so the accept button has to check more than that some
    // type is set.
    ASSERT_EQ (dialog->getCurrentType(), 2);
    dialog->getAcceptButton().triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_EQ (folderChoices, 0);
}

TEST_F (AdviceDialogTest, DismissMessagesSetBitsWithoutShowingAndTypesWithoutABitDismissNothing)
{
    // The type itself serves as the mask: 1 with type 6 gives 7, and a bit already set stays set.
    // As a mask, -1 would set all bits and turn 2 into -1, so it has to be turned away, as the
    // last row shows.
    const struct
    {
        int before, type, after;
    } cases[] = {
        {0, 1, 1}, {1, 1, 1}, {2, 1, 3}, {1, 6, 7}, {0, 0, 0}, {2, -1, 2},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("before " + juce::String (c.before) + ", type " + juce::String (c.type));
        options.setValue (SettingsKeys::advice_window_dismissed, c.before);
        post (Dismiss::identifier, c.type);

        EXPECT_EQ (dismissedBits(), c.after);
        EXPECT_FALSE (browser.holder.hasOverlay());
    }
}

TEST_F (AdviceDialogTest, GoingAwayWhileShownEmptiesTheOverlaySlot)
{
    post (Show::identifier, 1);
    ASSERT_TRUE (isShown());

    // The dialog goes while the holder still points to it, so its destructor path has to clear the
    // slot. Otherwise the browser's next resized() would use a deleted component.
    dialog.reset();
    EXPECT_FALSE (browser.holder.hasOverlay());

    // Its handlers went with it.
    post (Show::identifier, 1);
    EXPECT_FALSE (browser.holder.hasOverlay());
}

//==============================================================================
TEST_F (AdviceDialogTest, PanelButtonsHeaderAndMessageAreLaidOutInTheCentredPanel)
{
    post (Show::identifier, 1);
    ASSERT_TRUE (isShown());

    // A 500 x 150 panel in the middle of 1200 x 800; the footer is its bottom 43 pixels.
    EXPECT_EQ (dialog->getContentBounds(), R (350, 325, 500, 150));
    // The footer starts at 475 - 43 = 432, and 7 pixels above and below leave buttons 29 high at y
    // 439. Across, there are 7 pixels at each end and gaps of 9, and the accept button takes the
    // rest: 615 + 228 = 843 = 850 - 7.
    EXPECT_EQ (dialog->getCancelButton().getBounds(), R (357, 439, 110, 29));
    EXPECT_EQ (dialog->getDismissButton().getBounds(), R (476, 439, 130, 29));
    EXPECT_EQ (dialog->getAcceptButton().getBounds(), R (615, 439, 228, 29));
    EXPECT_EQ (dialog->getHeader().getBounds(), R (350, 325, 500, 55));
    // Fills the height between header and footer, 432 - 380 = 52, with 17 pixels left free on each
    // side: 500 - 34 = 466.
    EXPECT_EQ (dialog->getMessageArea(), R (367, 380, 466, 52));
    EXPECT_TRUE (dialog->getHeader().getCloseButton().isVisible());
    EXPECT_EQ (dialog->getAcceptButton().getProperties()["style"].toString(), "primary");
    EXPECT_FALSE (dialog->getCancelButton().getProperties().contains ("style"));

    // It follows the browser.
    browser.setSize (700, 400);
    // The panel keeps its size and only its origin moves: (700 - 500) / 2 = 100 and (400 - 150) /
    // 2 = 125.
    EXPECT_EQ (dialog->getContentBounds(), R (100, 125, 500, 150));
    EXPECT_EQ (dialog->getMessageArea(), R (117, 180, 466, 52));
}

TEST_F (AdviceDialogTest, PaintsTheDimmedWindowThePanelItsFrameAndTheMessageInTheColoursOfTheMoment)
{
    svtest::ColourTableGuard colours;
    post (Show::identifier, 1);
    ASSERT_TRUE (isShown());

    // Changed after the dialog is shown, so the pixels below match only if the colours are looked
    // up when painting.
    SvColours::dialogBg = juce::Colour (0xff102030);
    SvColours::dialogBorder = juce::Colour (0xffc0a080);
    SvColours::dialogTextBody = juce::Colour (0xff00ff00);
    const auto image = dialog->createComponentSnapshot (dialog->getLocalBounds());
    const auto panel = dialog->getContentBounds();

    // The snapshot holds the dialog without the browser behind it, so the dimming keeps its own
    // alpha: 0x4c is 76 of 255.
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colour (0x4c000000)) << "black at 30 percent";
    // Three pixels in from the corner is past the frame and still outside the buttons, which start
    // 7 pixels in.
    EXPECT_EQ (image.getPixelAt (panel.getX() + 3, panel.getBottom() - 3), SvColours::dialogBg);
    EXPECT_EQ (image.getPixelAt (panel.getX(), panel.getCentreY()), SvColours::dialogBorder);
    // getRight() is one past the last column, hence the - 1. Two pixels down lies within the
    // header's bounds, so this also shows that the header does not hide the frame.
    EXPECT_EQ (image.getPixelAt (panel.getRight() - 1, panel.getY() + 2), SvColours::dialogBorder);

    // Accepts nearly solid text pixels and skips the faint edges of the letters. The panel has
    // green 0x20 and the frame has red 0xc0, so neither is taken for text.
    const auto isBody = [] (juce::Colour c) { return c.getGreen() > 200 && c.getRed() < 60; };
    const auto area = dialog->getMessageArea();
    EXPECT_GT (imagecheck::countPixels (image.getClippedImage (area), isBody), 100);

    // The text stays inside its area: nothing of it above, below the footer's top or left of it.
    const auto inkOutside =
        imagecheck::countPixels (image.getClippedImage (panel.withBottom (area.getY())), isBody) +
        imagecheck::countPixels (image.getClippedImage (panel.withTop (area.getBottom())), isBody) +
        imagecheck::countPixels (image.getClippedImage (panel.withRight (area.getX())), isBody);
    // The strips are the panel above y 380, below y 432 and left of x 367, each as wide or as high
    // as the panel itself.
    EXPECT_EQ (inkOutside, 0);
}

TEST_F (AdviceDialogTest, ScreenshotOfTheFirstSuggestionOverTheBrowser)
{
    SvLookAndFeel lookAndFeel;
    // Set before the new dialog is made, so that it is built and painted with this look.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    {
        browser.setSize (800, 450);
        dialog = std::make_unique<SvAdviceDialog> (context, browser.holder);
        post (Show::identifier, 1);
        ASSERT_TRUE (isShown());

        const auto image = svtest::snapshotOnDesktop (browser, "advice_dialog.png");
        ASSERT_TRUE (image.isValid());
        const auto panel = dialog->getContentBounds();
        EXPECT_EQ (image.getPixelAt (panel.getX() + 3, panel.getBottom() - 3), SvColours::dialogBg);
        // The browser is in this picture, so the page colour shows through the dimming. The
        // tolerance of 2 allows for rounding in the blend.
        EXPECT_TRUE (imagecheck::coloursAreClose (
            image.getPixelAt (5, 5), SvColours::pageBg.overlaidWith (juce::Colour (0x4c000000)), 2));
        // The dialog goes while the look and feel it was drawn with still exists.
        dialog.reset();
    }

    // Puts JUCE back on its built-in look before the local one is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
