// The cloud storage progress dialog as the browser shows it: the bar over the message, the
// cancel button asking the copy to stop, and the dialog gone from the browser when hidden.

#include <ui/image_checks.h>

#include <common/sv_test_support.h>
#include <librarytree/sv_storage_progress_dialog.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

namespace
{
class StorageDialogBrowser : public juce::Component
{
public:
    StorageDialogBrowser() { setSize (900, 600); }

    void resized() override
    {
        if (auto* overlay = holder.getOverlay())
            overlay->setBounds (getLocalBounds());
    }

    LayoutHolder holder{*this, [this] { resized(); }};
};

TEST (StorageProgressDialogTest, TheHostShowsMovesCancelsAndHidesTheDialog)
{
    StorageDialogBrowser browser;
    LayoutHolderDialogHost host (browser.holder);
    int cancels = 0;

    host.showProgressDialog ("Uploading to storage", "Your content is being analysed, tagged and uploaded.",
                             [&cancels] { ++cancels; });

    auto* dialog = host.getDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (browser.holder.getOverlay(), dialog);
    EXPECT_EQ (dialog->getTitle(), "Uploading to storage");
    ASSERT_EQ (dialog->getNumButtons(), 1);

    auto* content = host.getContent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getLabel().getText(), "Your content is being analysed, tagged and uploaded.");
    EXPECT_EQ (content->getWidth(), 350);
    EXPECT_EQ (content->getBar().getBounds(), juce::Rectangle<int> (10, 10, content->getWidth() - 20, 10));
    EXPECT_EQ (content->getLabel().getY(), 30);

    host.setProgressDialogProgress (0.25);
    EXPECT_DOUBLE_EQ (content->getProgress(), 0.25);

    // Cancel asks; the dialog stays until the copy has stopped and hides it.
    dialog->getButton (0)->triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_EQ (cancels, 1);
    EXPECT_EQ (browser.holder.getOverlay(), dialog);

    host.hideProgressDialog();
    EXPECT_EQ (host.getDialog(), nullptr);
    EXPECT_FALSE (browser.holder.hasOverlay());
}

TEST (StorageProgressDialogTest, TheBarsTrackContrastsWithTheBackground)
{
    const struct
    {
        juce::Colour background;
        juce::Colour expected;
    } cases[] = {
        {juce::Colour (0xff3d454f), SvColours::dialogTextHeading},
        {juce::Colours::black, SvColours::dialogTextHeading},
        {juce::Colours::white, SvColours::dialogPrimaryButtonFg},
        // Green weighs most: a pure green of 0xb0 is bright, a pure blue of 0xff is not.
        {juce::Colour (0xff00b000), SvColours::dialogPrimaryButtonFg},
        {juce::Colour (0xff0000ff), SvColours::dialogTextHeading},
    };

    for (const auto& c : cases)
        EXPECT_EQ (ProgressDialogContent::contrastColourFor (c.background), c.expected) << c.background.toString();
}
} // namespace

//==============================================================================
// A picture of the dialog over the browser, written for a person to look at. The checks make
// sure the bar shows the progress: its filled part covers about a third of the track.
TEST (StorageProgressDialogScreenshotTest, TheDialogOverTheBrowserAtAThird)
{
    StorageDialogBrowser browser;
    LayoutHolderDialogHost host (browser.holder);
    host.showProgressDialog ("Uploading to storage", "Your content is being analysed, tagged and uploaded.", [] {});
    host.setProgressDialogProgress (1.0 / 3.0);
    browser.resized();

    // The progress bar repaints on its own timer; the picture is taken once it has caught up.
    svtest::deliverPendingMessages();
    juce::Thread::sleep (120);
    svtest::deliverPendingMessages();

    auto* content = host.getContent();
    ASSERT_NE (content, nullptr);
    ASSERT_TRUE (content->isVisible());

    const auto shot = browser.createComponentSnapshot (browser.getLocalBounds(), true, 1.0f);
    const auto outputFolder = svtest::getTestOutputFolder();
    outputFolder.createDirectory();
    {
        juce::FileOutputStream out (outputFolder.getChildFile ("storage_progress_dialog.png"));
        out.setPosition (0);
        out.truncate();
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, out));
    }

    const auto barArea = content->getBar().getBounds() + browser.getLocalPoint (content, juce::Point<int>());
    const auto bar = shot.getClippedImage (barArea);
    const auto trackColour = bar.getPixelAt (bar.getWidth() - 2, bar.getHeight() / 2);
    int filledColumns = 0;

    for (int x = 0; x < bar.getWidth(); ++x)
        if (bar.getPixelAt (x, bar.getHeight() / 2) != trackColour)
            ++filledColumns;

    EXPECT_NEAR (filledColumns, bar.getWidth() / 3, bar.getWidth() / 10);
    const auto labelArea = content->getLabel().getBounds() + browser.getLocalPoint (content, juce::Point<int>());
    EXPECT_FALSE (imagecheck::isBlank (shot.getClippedImage (labelArea)));
}
