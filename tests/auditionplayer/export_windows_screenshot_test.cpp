// Pictures of the export settings window (basic, advanced, busy) and of the buy dialog, written to
// the test output folder for a person to look at; each test checks what its picture must show.

#include "export_windows_fixture.h"

#include <auditionplayer/sv_buy_dialog.h>
#include <auditionplayer/sv_export_settings_window.h>
#include <ui/image_checks.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

namespace exportwindowsscreenshottest
{
using namespace exportwindowstest;

bool exportShotNear (const juce::Image& image, juce::Point<int> p, juce::Colour colour)
{
    return imagecheck::coloursAreClose (image.getPixelAt (p.x, p.y), colour, 3);
}

/** Pixels in the area that are far from the dialog background: text, lines, buttons. */
int exportShotInk (const juce::Image& image, juce::Rectangle<int> area)
{
    return imagecheck::countPixels (image.getClippedImage (area), [] (juce::Colour c)
                                    { return !imagecheck::coloursAreClose (c, SvColours::dialogBg, 24); });
}

struct ExportWindowsScreenshot : ::testing::Test
{
    std::unique_ptr<AuditionExportSettingsWindow> makeWindow()
    {
        return std::make_unique<AuditionExportSettingsWindow> ([] {}, AuditionExportOptions (options.store.get()),
                                                               session, nullptr, false);
    }

    PrivateOptions options;
    PreparedExportSession session;
};

TEST_F (ExportWindowsScreenshot, SettingsWindowBasicAdvancedAndBusy)
{
    session.tracksInUse = 1;
    options.store->setValue (SettingsKeys::export_preferred_setting, 3);
    options.store->setValue (SettingsKeys::export_hide_sv, true);

    struct Case
    {
        const char* file;
        int stage;
        bool advanced;
        juce::Rectangle<int> size;
    };

    const Case cases[] = {
        {"export_settings_basic.png", 0, false, {567, 329}},
        {"export_settings_advanced.png", 0, true, {585, 467}},
        {"export_settings_busy.png", 4, false, {365, 140}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        auto window = makeWindow();

        if (c.advanced)
            window->getAdvancedToggle().triggerClick();

        svtest::deliverPendingMessages();
        window->setStage (c.stage);
        window->updateLayout();

        if (c.stage != 0) // let the bar take its first spinning step, for the picture only
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        const auto shot = saveSnapshot (*window, c.file);
        ASSERT_TRUE (shot.isValid());
        ASSERT_EQ (shot.getBounds(), c.size.withZeroOrigin());

        // The rounded panel: clear corners, the border colour on the edge, the background inside.
        EXPECT_LT (shot.getPixelAt (0, 0).getAlpha(), 40);
        EXPECT_TRUE (exportShotNear (shot, {c.size.getWidth() / 2, 0}, SvColours::dialogBorder));
        EXPECT_TRUE (exportShotNear (shot, {c.size.getWidth() - 8, c.size.getHeight() / 2}, SvColours::dialogBg));

        if (c.stage == 0)
        {
            EXPECT_GT (exportShotInk (shot, window->getTitleArea()), 50) << "Export Preferences";
            EXPECT_TRUE (exportShotNear (shot, {100, 47}, SvColours::dialogBorder)) << "the separator below the title";

            for (int i = 0; i < (c.advanced ? 6 : 3); ++i)
                EXPECT_GT (exportShotInk (shot, window->getProperty (i).getBounds()), 100) << "row " << i;

            const auto exportButton = window->getExportButton().getBounds();
            EXPECT_TRUE (exportShotNear (shot, {exportButton.getCentreX(), exportButton.getY()},
                                         SvColours::dialogButtonAlternateBorder))
                << "EXPORT TO LOCATION is outlined";
            EXPECT_TRUE (exportShotNear (shot, window->getCloseButton().getBounds().getCentre().translated (-50, 0),
                                         SvColours::dialogButtonPrimaryBg));
        }
        else
        {
            EXPECT_GT (exportShotInk (shot, window->getStatusArea()), 50) << "Downloading high quality files";
            EXPECT_GT (exportShotInk (shot, window->getProgressBar().getBounds()), 100) << "the spinning bar";
            EXPECT_EQ (exportShotInk (shot, {16, 86, 333, 34}), 0) << "CANCEL is hidden at first";
        }
    }
}

TEST_F (ExportWindowsScreenshot, BuyDialogWithTwoOffersAndTheNote)
{
    session.toPurchase = PreparedExportSession::itemsCosting ({5, 7, 9});
    session.currentItem = true;
    session.currentState = ItemActionManager::needsPurchase;
    session.currentPrice = 5;

    AuditionActionWindowBuy dialog (AuditionExportOptions (options.store.get()), session, [] (bool) {}, nullptr,
                                    AuditionActionWindowBuy::getPackOnlyNote(), false);
    const auto shot = saveSnapshot (dialog, "buy_dialog.png");
    ASSERT_TRUE (shot.isValid());
    ASSERT_EQ (shot.getBounds(), juce::Rectangle<int> (391, 279));

    EXPECT_LT (shot.getPixelAt (0, 0).getAlpha(), 40);
    EXPECT_GT (exportShotInk (shot, dialog.getTitleArea()), 50) << "Buy Sounds?";
    EXPECT_GT (exportShotInk (shot, dialog.getQuestionArea()), 50);
    EXPECT_GT (exportShotInk (shot, dialog.getNoteArea()), 50);

    const auto fillOf = [&shot] (juce::Component& button)
    { return shot.getPixelAt (button.getX() + 3, button.getBounds().getCentreY()); };
    EXPECT_TRUE (imagecheck::coloursAreClose (fillOf (dialog.getBuyAllButton()), SvColours::dialogButtonSecondaryBg, 3));
    EXPECT_TRUE (imagecheck::coloursAreClose (fillOf (dialog.getBuyOneButton()), SvColours::dialogButtonPrimaryBg, 3));
    const auto cancel = dialog.getCancelButton().getBounds();
    EXPECT_TRUE (imagecheck::coloursAreClose (shot.getPixelAt (cancel.getCentreX(), cancel.getY()),
                                              SvColours::dialogButtonAlternateBorder, 3))
        << "CANCEL is outlined";
}
} // namespace exportwindowsscreenshottest
