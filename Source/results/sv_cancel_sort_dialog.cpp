/*
 * Covers the browser with a dimmed notice whose panel grows with its message. The constructor
 * wraps the text first, since the panel's height follows from it, and shows the dialog only when
 * everything is ready. resized() and paint() then centre the same panel from that height. The
 * overlay slot is held weakly and is given up by the cancel click or the destructor.
 */
#include "sv_cancel_sort_dialog.h"

#include <ui/sv_alert_window.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_full_screen_dialog.h>

namespace
{
constexpr int sortPanelMargin = 15;
constexpr float sortPanelExtraHeight = 98.0f; // margins, progress bar and button row
} // namespace

//==============================================================================
SvCancelLargeSortDialog::SvCancelLargeSortDialog (LayoutHolder& browserOverlay,
                                                  const juce::String& messageToUse)
    : message (messageToUse), overlaySlot (&browserOverlay)
{
    // The wrap width is 350 less a margin of 15 on either side, which is 320.
    layOutDialogText (messageLayout, message, messageFont, SvColours::dialogTextBody,
                      juce::Justification::topLeft, panelWidth - 2.0f * sortPanelMargin);
    // The 98 are 15 above the text, 15 below it, the bar's 8, a gap of 15, the button's 30 and 15
    // beneath. A text 36.4 high is cut to 36 and gives a panel of 134.
    panelHeight = (float)(int)messageLayout.getHeight() + sortPanelExtraHeight;

    cancelButton.getProperties().set ("button_type", "svDialog");
    setPrimaryButtonStyle (cancelButton);
    cancelButton.onClick = [this] { cancelClicked(); };

    addAndMakeVisible (cancelButton);
    addAndMakeVisible (progressBar);

    // Comes last, because showing the dialog may size and paint it, which needs the panel height
    // and both controls.
    browserOverlay.showOverlay (this);
}

SvCancelLargeSortDialog::~SvCancelLargeSortDialog()
{
    // Another notice may have taken the slot since; that one stays.
    if (overlaySlot != nullptr && overlaySlot->getOverlay() == this)
        overlaySlot->removeOverlay();
}

void SvCancelLargeSortDialog::cancelClicked()
{
    // The slot is freed before onCancel runs, because that function may delete this dialog and
    // nothing of it may be touched afterwards.
    if (overlaySlot != nullptr)
        overlaySlot->removeOverlay();

    if (onCancel != nullptr)
        onCancel();
}

//==============================================================================
juce::Rectangle<float> SvCancelLargeSortDialog::getPanelBounds() const
{
    return {((float)getWidth() - panelWidth) / 2.0f, ((float)getHeight() - panelHeight) / 2.0f, panelWidth,
            panelHeight};
}

// Works upwards from the panel's bottom edge. For 800 x 600 and a panel of 350 x 134 the panel
// starts at (225, 233): the button takes x 460 to 560 and y 322 to 352, the bar x 240 to 560 and y
// 299 to 307.
SvCancelLargeSortDialog::ControlsLayout
SvCancelLargeSortDialog::layOutControls (int width, int height, int panelWidth, int panelHeight)
{
    const int x0 = (width - panelWidth) / 2;
    const int y0 = (height - panelHeight) / 2;

    auto column = juce::Rectangle<int> (x0 + sortPanelMargin, y0,
                                        juce::jmax (0, panelWidth - 2 * sortPanelMargin), panelHeight);
    column.removeFromBottom (juce::jmin (sortPanelMargin, column.getHeight()));
    auto buttonRow = column.removeFromBottom (juce::jmin (30, column.getHeight()));
    column.removeFromBottom (juce::jmin (15, column.getHeight()));

    ControlsLayout layout;
    layout.progressBar = column.removeFromBottom (juce::jmin (8, column.getHeight()));
    layout.cancelButton = buttonRow.removeFromRight (juce::jmin (100, buttonRow.getWidth()));
    return layout;
}

void SvCancelLargeSortDialog::resized()
{
    const auto layout = layOutControls (getWidth(), getHeight(), juce::roundToInt (panelWidth),
                                        juce::roundToInt (panelHeight));
    cancelButton.setBounds (layout.cancelButton);
    progressBar.setBounds (layout.progressBar);
}

void SvCancelLargeSortDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x80000000));

    const auto panel = getPanelBounds();
    g.setColour (SvColours::dialogBg);
    g.fillRect (panel);
    g.setColour (SvColours::dialogBorder);
    g.drawRect (panel, 1.0f);

    const auto top = juce::jmin ((float)sortPanelMargin, panel.getHeight());
    const auto textHeight =
        juce::jmax (0.0f, juce::jmin (panel.getHeight() - top, messageLayout.getHeight()));
    // The text was wrapped once in the constructor; recolouring it at each paint lets a changed
    // colour scheme show without wrapping it again.
    recolourDialogText (messageLayout, SvColours::dialogTextBody);
    messageLayout.draw (g, {panel.getX() + sortPanelMargin, panel.getY() + top,
                            juce::jmax (0.0f, panel.getWidth() - 2.0f * sortPanelMargin), textHeight});
}
