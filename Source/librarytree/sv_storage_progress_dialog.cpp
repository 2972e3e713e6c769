/*
 * Puts up one progress dialog at a time in the layout holder's overlay slot. showProgressDialog()
 * builds the frame and its content and keeps the frame in a unique_ptr, with a plain pointer to
 * the content inside it. Progress values travel through that pointer until hideProgressDialog()
 * clears both.
 */
#include "sv_storage_progress_dialog.h"

#include <ui/sv_colour_scheme.h>

namespace
{
constexpr int storageDialogContentWidth = 350;
constexpr int storageDialogContentHeight = 100;
} // namespace

ProgressDialogContent::ProgressDialogContent (const juce::String& message)
{
    const auto background = SvColours::dialogBg;
    bar.setColour (juce::ProgressBar::backgroundColourId,
                   background.overlaidWith (contrastColourFor (background).withAlpha ((juce::uint8)26)));
    bar.setColour (juce::ProgressBar::foregroundColourId, SvColours::accent);
    bar.setPercentageDisplay (false);
    addAndMakeVisible (bar);

    label.setText (message, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, SvColours::dialogTextBody);
    label.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (label);
}

juce::Colour ProgressDialogContent::contrastColourFor (juce::Colour background)
{
    const auto r = background.getFloatRed() * 255.0f, g = background.getFloatGreen() * 255.0f,
               b = background.getFloatBlue() * 255.0f;
    // The three weights add up to 1, so a grey keeps its own level: 128 in each channel gives 128
    // / 255, about 0.502, which just counts as bright.
    const auto brightness = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b) / 255.0f;
    return brightness >= 0.5f ? SvColours::dialogPrimaryButtonFg : SvColours::dialogTextHeading;
}

void ProgressDialogContent::setProgress (double newProgress)
{
    // The bar holds a reference to this member, so writing it is enough. The clamp matters because
    // juce::ProgressBar shows a busy animation for values outside 0 to 1.
    progress = juce::jlimit (0.0, 1.0, newProgress);
    bar.repaint();
}

void ProgressDialogContent::resized()
{
    auto area = getLocalBounds().reduced (10);
    bar.setBounds (area.removeFromTop (10));
    area.removeFromTop (10);
    label.setBounds (area);
}

//==============================================================================
LayoutHolderDialogHost::LayoutHolderDialogHost (LayoutHolder& holderToUse) : holder (holderToUse) {}

LayoutHolderDialogHost::~LayoutHolderDialogHost()
{
    hideProgressDialog();
}

void LayoutHolderDialogHost::showProgressDialog (const juce::String& title, const juce::String& message,
                                                 std::function<void()> onCancel)
{
    // A dialog still showing has to leave the holder first; the assignment below would destroy it
    // while the holder points to it.
    hideProgressDialog();

    dialog = std::make_unique<FullScreenDialogWithButtons> (title, 0);
    auto newContent = std::make_unique<ProgressDialogContent> (message);
    newContent->setSize (storageDialogContentWidth, storageDialogContentHeight);
    // Taken before release() passes ownership to the dialog.
    content = newContent.get();
    dialog->setContent (newContent.release(), true);

    // Cancelling only asks the copy to stop; the copy's end hides the dialog.
    dialog->onResult = [onCancel] (int)
    {
        if (onCancel != nullptr)
            onCancel();
    };

    holder.showOverlay (dialog.get());
}

void LayoutHolderDialogHost::setProgressDialogProgress (double progress)
{
    if (content != nullptr)
        content->setProgress (progress);
}

void LayoutHolderDialogHost::hideProgressDialog()
{
    if (dialog == nullptr)
        return;

    // The slot may hold another overlay by now, and that one must stay.
    if (holder.getOverlay() == dialog.get())
        holder.removeOverlay();

    // The content dies with the dialog; a null pointer turns later progress calls into no-ops.
    content = nullptr;
    dialog.reset();
}
