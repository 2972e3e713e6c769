// Pictures of the two purchase dialogs as the browser shows them, each while the purchase runs and
// once it has moved on, written to the test output folder for a person to look at; the test
// checks the parts each picture must show.

#include "purchases_test_support.h"

#include <api/fake_generic_api.h>
#include <api/product_information_database.h>
#include <browser/sv_system_context.h>
#include <common/sv_recording_status.h>
#include <foundation/sv_message_manager.h>
#include <purchases/sv_purchase_dialogs.h>
#include <ui/image_checks.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_look_and_feel.h>

#include <gtest/gtest.h>

namespace
{
/** Snapshots the dialog, writes it as a PNG to the output folder and reads it back. */
juce::Image saveDialogShot (juce::Component& dialog, const juce::String& fileName)
{
    const auto shot = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, 1.0f);

    const auto folder = svtest::getTestOutputFolder();
    EXPECT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile (fileName);
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, out));
    }

    return juce::ImageFileFormat::loadFrom (file);
}

int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    return imagecheck::countPixels (image.getClippedImage (area), [colour] (juce::Colour p)
                                    { return imagecheck::coloursAreClose (p, colour, 8); });
}

class PurchaseDialogsScreenshot : public ::testing::Test
{
protected:
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    SvLookAndFeel lookAndFeel;
};

TEST_F (PurchaseDialogsScreenshot, TheProgressDialogRunningAndFinished)
{
    svtest::RecordingStatus status;
    FakeGenericApi api{status, nullptr};
    SimpleMessageManager bus;
    ProductInformationDatabase products (api, bus);
    {
        StatementResetter insert (products.getDatabase().prepare (
            "insert or replace into products (id, title, enabled) values (104, ?, 1)"));
        insert->bindText (1, "Deep House Drums");

        while (insert->step() && !insert->done)
        {
        }
    }

    SystemContext services;
    services.productDatabase = &products;

    SvPackPurchaseInProgressDialog dialog (&services, 104);
    dialog.setSize (480, 280);
    dialog.getOkButton().stopTimer();
    const auto panel = dialog.getContentBounds();
    const auto ok = dialog.getOkButton().getBounds();
    const auto show = dialog.getShowInLibraryButton().getBounds();

    const auto running = saveDialogShot (dialog, "pack_purchase_running.png");
    dialog.setComplete();
    const auto finished = saveDialogShot (dialog, "pack_purchase_finished.png");
    ASSERT_TRUE (running.isValid() && finished.isValid());

    for (const auto* shot : {&running, &finished})
    {
        // Nothing but the panel and its shadow: the browser stays visible around it.
        EXPECT_EQ (shot->getPixelAt (2, 2).getAlpha(), 0);
        EXPECT_GT (shot->getPixelAt (panel.getCentreX(), panel.getBottom() + 3).getAlpha(), 0)
            << "the shadow";
        EXPECT_TRUE (imagecheck::coloursAreClose (shot->getPixelAt (panel.getX() + 5, panel.getY() + 5),
                                                  SvColours::dialogBg, 3));

        // The heading in white, the separator above the buttons in the border colour.
        EXPECT_GT (countNear (*shot, {panel.getX(), panel.getY() + 20, panel.getWidth(), 20},
                              SvColours::dialogTextHeading),
                   40);
        EXPECT_TRUE (imagecheck::coloursAreClose (
            shot->getPixelAt (panel.getCentreX(), panel.getBottom() - 93), SvColours::dialogBorder, 3));
        EXPECT_TRUE (imagecheck::coloursAreClose (shot->getPixelAt (ok.getX() + 4, ok.getCentreY()),
                                                  SvColours::buttonPrimaryBg, 3));
    }

    // Running, "PURCHASING" with its ring fills more of OK than "OK" does once finished, and
    // the faded SHOW IN LIBRARY has no text at full white; finished, it has.
    EXPECT_GT (countNear (running, ok, SvColours::buttonPrimaryFg),
               countNear (finished, ok, SvColours::buttonPrimaryFg));
    EXPECT_GT (countNear (finished, {panel.getX(), panel.getY() + 60, panel.getWidth(), 20},
                          SvColours::dialogTextHeading),
               40)
        << "the pack's title";
    EXPECT_EQ (countNear (running, show, SvColours::buttonAlternateFg), 0);
    EXPECT_GT (countNear (finished, show, SvColours::buttonAlternateFg), 20);
    EXPECT_FALSE (imagecheck::imagesAreEqual (
        running.getClippedImage ({panel.getX(), panel.getY() + 20, panel.getWidth(), 20}),
        finished.getClippedImage ({panel.getX(), panel.getY() + 20, panel.getWidth(), 20})))
        << "the heading changes";
}

TEST_F (PurchaseDialogsScreenshot, TheBuyDialogAskingAndPurchasing)
{
    SvBuyItemDialog dialog ("Confirmation Dialog", 150, "this pack?", 0);
    dialog.setSize (400, 260);
    auto& accept = dialog.getAcceptButton();
    accept.stopTimer();
    const auto panel = dialog.getContentBounds();
    const auto acceptArea = accept.getBounds();

    const auto asking = saveDialogShot (dialog, "buy_dialog_asking.png");
    accept.triggerClick();
    svtest::deliverPendingMessages();
    accept.stopTimer();
    ASSERT_TRUE (accept.isBusy());
    const auto purchasing = saveDialogShot (dialog, "buy_dialog_purchasing.png");
    ASSERT_TRUE (asking.isValid() && purchasing.isValid());

    for (const auto* shot : {&asking, &purchasing})
    {
        EXPECT_EQ (shot->getPixelAt (2, 2).getAlpha(), 0);
        EXPECT_TRUE (imagecheck::coloursAreClose (shot->getPixelAt (panel.getX() + 5, panel.getY() + 5),
                                                  SvColours::dialogBg, 3));

        // "Do you want to spend" in the body colour, the price in the heading colour, then the
        // confirmation text.
        EXPECT_GT (countNear (*shot, {panel.getX(), panel.getY() + 25, panel.getWidth(), 20},
                              SvColours::dialogTextBody),
                   30);
        EXPECT_GT (countNear (*shot, {panel.getX(), panel.getY() + 45, panel.getCentreX() - panel.getX(), 20},
                              SvColours::dialogTextHeading),
                   10);
        EXPECT_GT (countNear (*shot, {panel.getX(), panel.getY() + 65, panel.getWidth(), 20},
                              SvColours::dialogTextBody),
                   30);
        EXPECT_TRUE (
            imagecheck::coloursAreClose (shot->getPixelAt (acceptArea.getX() + 4, acceptArea.getCentreY()),
                                         SvColours::buttonPrimaryBg, 3));
    }

    EXPECT_GT (countNear (purchasing, acceptArea, SvColours::buttonPrimaryFg),
               countNear (asking, acceptArea, SvColours::buttonPrimaryFg))
        << "PURCHASING and its ring replace ACCEPT";
}
} // namespace
