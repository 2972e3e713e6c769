/*
 * Drives a modal-looking overlay from a one-second timer that polls the sync source, copies its
 * progress into the value the bar displays, and advances the text. Completion seen by the timer
 * and a click on the button both lead to finish(), which lets just the first of them through.
 * Because the owner's callback may delete the dialog there, each caller returns without touching a
 * member afterwards. Geometry is computed on resize and reused when painting.
 */
#include "sv_initial_progress_dialog.h"

#include <ui/sv_alert_window.h>
#include <ui/sv_colour_scheme.h>

#include <cmath>

namespace
{
constexpr int syncPanelWidth = 400;
constexpr int syncPanelHeight = 200;
constexpr int syncPanelInset = 16;
constexpr int syncTickMs = 1000;
} // namespace

//==============================================================================
InitialProgressDialog::InitialProgressDialog (const InitialSyncSource& serverQueue) : source (serverQueue)
{
    progressBar.setColour (juce::ProgressBar::backgroundColourId, SvColours::dialogBg.contrasting (0.1f));
    progressBar.setColour (juce::ProgressBar::foregroundColourId, SvColours::dialogPrimaryButtonBg);
    addAndMakeVisible (progressBar);

    closeButton.setEnabled (false);
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);

    startTimer (syncTickMs);
}

InitialProgressDialog::~InitialProgressDialog()
{
    stopTimer();
    closeButton.removeListener (this);
}

//==============================================================================
const juce::StringArray& InitialProgressDialog::getMessages()
{
    // Built on the first call and kept for the whole run, so references into it stay valid. The
    // order matters, as some entries continue the sentence before them.
    static const juce::StringArray messages{
        "Sonivault is downloading information about your content.",
        "This may take a while if you have lots of samples or a slow internet connection.",
        "We only do this once.  In future the app will start quickly.",
        "We hope Sonivault will become your favourite tool for finding and previewing samples and other content.",
        "If you have any suggestions or issues please get in touch.",
        "The app works both on and offline so we need to download a list of all your files.",
        "That's what's happening now.",
        "You need to let this complete...",
        "...before closing Sonivault",
        "But you can dismiss this dialog and start working with the information downloaded so far."};

    return messages;
}

const juce::String& InitialProgressDialog::getCurrentMessage() const
{
    // The index grows without wrapping, so the remainder picks the entry: index 10, reached at
    // tick 60, shows entry 0 again. The list must hold at least numMessages entries.
    return getMessages().getReference (messageIndex % numMessages);
}

//==============================================================================
void InitialProgressDialog::timerCallback()
{
    if (finished)
        return;

    ++ticks;

    if (ticks % ticksPerMessage == 0)
        ++messageIndex;

    if (ticks >= closeEnabledTick)
        closeButton.setEnabled (true);

    // Outside 0 to 1 the bar would switch to its endless animation, so keep it in range.
    const auto reported = source.getSyncProgress();
    // The finite test comes first because jlimit would pass a NaN through; NaN and infinity both
    // count as 0.
    progress = std::isfinite (reported) ? juce::jlimit (0.0, 1.0, reported) : 0.0;

    if (source.isInitialSyncComplete())
    {
        finish(); // the owner may have deleted the dialog: nothing more here
        return;
    }

    repaint();
}

void InitialProgressDialog::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
        finish(); // the owner may have deleted the dialog
}

void InitialProgressDialog::finish()
{
    if (finished)
        return;

    // Set before the callback runs, so a second call arriving from inside it returns at once.
    finished = true;
    stopTimer();

    if (onFinished == nullptr)
    {
        setVisible (false);
        return;
    }

    // A copy, as the owner deletes the dialog (and with it this member) from inside the call.
    const auto callback = onFinished;
    callback();
}

//==============================================================================
InitialProgressDialog::Layout InitialProgressDialog::layOut (int width, int height)
{
    // In an 800 x 600 dialog the panel starts at 200, 200 and its content at x = 216. A dialog
    // smaller than the panel gives negative offsets, cutting the panel off on opposite sides.
    const auto px = (width - syncPanelWidth) / 2;
    const auto py = (height - syncPanelHeight) / 2;
    const auto x = px + syncPanelInset;

    Layout result;
    result.panel = {px, py, syncPanelWidth, syncPanelHeight};
    result.title = {x, py + 16, 368, 30};
    result.message = {x, py + 46, 368, 70};
    result.progressBar = {x, py + 132, 368, 10};
    // Right-aligned with the 368-wide content, since 258 + 110 = 368, and ends 16 above the
    // panel's bottom edge, since 158 + 26 = 184.
    result.closeButton = {x + 258, py + 158, 110, 26};
    return result;
}

void InitialProgressDialog::resized()
{
    layout = layOut (getWidth(), getHeight());
    progressBar.setBounds (layout.progressBar);
    closeButton.setBounds (layout.closeButton);
}

void InitialProgressDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.4f));

    g.setColour (SvColours::dialogBg);
    g.fillRect (layout.panel);
    g.setColour (SvColours::dialogBorder);
    g.drawRect (layout.panel, 1);

    g.setColour (SvColours::dialogTextHeading);
    g.setFont (createDialogBoldFont (17.0f));
    g.drawText ("Synchronising", layout.title, juce::Justification::left, false);

    g.setColour (SvColours::dialogTextBody);
    g.setFont (juce::Font (18.0f));
    // A minimum horizontal scale of 1.0 makes long messages wrap instead of being squeezed.
    g.drawFittedText (getCurrentMessage(), layout.message, juce::Justification::left, 10, 1.0f);
}
