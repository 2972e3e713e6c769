// The one-line text entry overlay: the decisions of its buttons and keys, and its panel and
// layout.

#include <common/sv_test_support.h>

#include <ui/sv_colour_scheme.h>
#include <ui/sv_layout_holder.h>
#include <ui/sv_text_entry_dialog.h>

#include <gtest/gtest.h>

#include <cmath>

namespace textentrydialogtest
{
/** A browser-sized component with the overlay slot the dialog shows itself in. */
class TextEntryDialogTest : public ::testing::Test
{
protected:
    void SetUp() override { browser.setSize (1000, 700); }

    // Declared before layoutHolder, which is constructed with it, so the component is still alive
    // when the holder is destroyed.
    juce::Component browser;
    // The callback gives the overlay the browser's whole area. It looks layoutHolder up when it
    // runs, not when it is created, and there may be no overlay at that time, hence the null
    // check.
    LayoutHolder layoutHolder{browser, [this]
                              {
                                  if (auto* overlay = layoutHolder.getOverlay())
                                      overlay->setBounds (browser.getLocalBounds());
                              }};
    std::function<LayoutHolder*()> overlaySlot = [this] { return &layoutHolder; };
};

TEST_F (TextEntryDialogTest, CancelEscapeAndReturnCloseTheOverlayAndCallTheirCallback)
{
    const struct
    {
        const char* what;
        std::function<void (SvTextEntryDialog&)> decide;
        bool confirmed;
    } cases[] = {
        {"OK", [] (SvTextEntryDialog& d) { d.getOkButton().triggerClick(); }, true},
        {"CANCEL", [] (SvTextEntryDialog& d) { d.getCancelButton().triggerClick(); }, false},
        {"Return",
         [] (SvTextEntryDialog& d)
         { d.getTextEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); },
         true},
        {"Escape",
         [] (SvTextEntryDialog& d)
         { d.getTextEditor().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); },
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        int confirmations = 0, cancellations = 0;

        // The dialog comes after the counters its callbacks capture by reference, so it is
        // destroyed before them.
        SvTextEntryDialog dialog (overlaySlot, "NAME", "");
        dialog.onConfirm = [&] { ++confirmations; };
        dialog.onCancel = [&] { ++cancellations; };

        c.decide (dialog);
        // triggerClick posts a message rather than clicking at once, so messages must be pumped.
        // Waiting for the sum lets the wrong callback end the wait too, and the next check then
        // reports it.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return confirmations + cancellations == 1; }));

        EXPECT_EQ (confirmations, c.confirmed ? 1 : 0);
        EXPECT_EQ (layoutHolder.getOverlay(), nullptr);
        EXPECT_FALSE (dialog.isVisible());
    }
}

TEST_F (TextEntryDialogTest, PanelGrowsWithItsTextsAndKeepsItsWidth)
{
    SvTextEntryDialog bare (overlaySlot, "NAME", "");
    SvTextEntryDialog shortTitle (overlaySlot, "RENAME FOLDER", "One line.");
    SvTextEntryDialog longTitle (overlaySlot,
                                 "A TITLE LONG ENOUGH THAT IT HAS TO WRAP ONTO A SECOND LINE WITHIN THE "
                                 "PANEL",
                                 "One line.");

    EXPECT_GT (bare.getPanelHeight(), 183.0f) << "the fixed part and the title";
    EXPECT_GT (shortTitle.getPanelHeight(), bare.getPanelHeight()) << "a message adds its height";
    EXPECT_GT (longTitle.getPanelHeight(), shortTitle.getPanelHeight()) << "a wrapped title adds a line";

    for (auto* dialog : {&bare, &shortTitle, &longTitle})
    {
        EXPECT_EQ (dialog->getPanelWidth(), 600.0f);
        // Equality with its own floor means the height is a whole number of pixels, although text
        // measures are fractional.
        EXPECT_EQ (dialog->getPanelHeight(), std::floor (dialog->getPanelHeight()));
    }

    // A browser narrower than the panel cuts it off at both sides rather than squeezing it.
    browser.setSize (500, 400);
    layoutHolder.showOverlay (&longTitle);
    // The panel stays 600 wide and centred, so its left edge is at (500 - 600) / 2 = -50.
    EXPECT_EQ (longTitle.getPanelBounds().getX(), -50.0f);
    // The editor follows the panel and not the browser: 554 is 46 less than 600, yet wider than
    // the 500 on show.
    EXPECT_EQ (longTitle.getTextEditor().getWidth(), 554);
    EXPECT_EQ (longTitle.getOkButton().getX(), longTitle.getCancelButton().getRight() + 15);
}

TEST_F (TextEntryDialogTest, TheAccentRuleIsDrawnOnlyUnderATitleWithAMessage)
{
    // Counts the rows of the panel's middle column that are painted in the accent colour.
    const auto accentRows = [this] (SvTextEntryDialog& dialog)
    {
        // Wide enough for the whole 600 pixel panel, whose centre then falls at x = 400.
        browser.setSize (800, 500);
        layoutHolder.showOverlay (&dialog);
        juce::Image image (juce::Image::ARGB, dialog.getWidth(), dialog.getHeight(), true);
        {
            // The Graphics object lives in its own scope so that drawing is finished before pixels
            // are read. Calling paint directly leaves out child components, so the editor and
            // buttons cannot add accent pixels.
            juce::Graphics g (image);
            dialog.paint (g);
        }

        const int column = juce::roundToInt (dialog.getPanelBounds().getCentreX());
        int rows = 0;

        // The match is exact, so a row blended with the background would not count.
        for (int y = 0; y < image.getHeight(); ++y)
            rows += image.getPixelAt (column, y) == SvColours::accent ? 1 : 0;

        layoutHolder.removeOverlay();
        return rows;
    };

    // Both dialogs have the same title, so the message alone accounts for the different counts.
    SvTextEntryDialog bare (overlaySlot, "NAME", "");
    SvTextEntryDialog withMessage (overlaySlot, "NAME", "An explanation.");

    EXPECT_EQ (accentRows (bare), 0);
    EXPECT_EQ (accentRows (withMessage), 2) << "a rule two pixels high";
}
} // namespace textentrydialogtest
