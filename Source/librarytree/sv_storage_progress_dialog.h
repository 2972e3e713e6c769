#pragma once

#include <ui/sv_full_screen_dialog.h>
#include <ui/sv_layout_holder.h>

#include <usercontent/sv_uc_dialog_host.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    The inside of the cloud storage progress dialog: a thin bar over the message text.
*/
class ProgressDialogContent : public juce::Component
{
public:
    explicit ProgressDialogContent (const juce::String& message);

    /** Moves the bar (0 to 1). */
    void setProgress (double newProgress);
    double getProgress() const noexcept { return progress; }

    juce::ProgressBar& getBar() noexcept { return bar; }
    juce::Label& getLabel() noexcept { return label; }

    /** The colour laid over the dialog's background for the bar's track: light on a dark
        background, dark on a light one.
    */
    static juce::Colour contrastColourFor (juce::Colour background);

    /** @internal */
    void resized() override;

private:
    double progress = 0.0;
    juce::ProgressBar bar{progress};
    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressDialogContent)
};

//==============================================================================
/**
    Shows user content's full-screen dialogs as the overlay of the browser's layout holder.
    Message thread only; the holder must outlive it.
*/
class LayoutHolderDialogHost : public UcDialogHost
{
public:
    explicit LayoutHolderDialogHost (LayoutHolder& holder);
    ~LayoutHolderDialogHost() override;

    void showProgressDialog (const juce::String& title, const juce::String& message,
                             std::function<void()> onCancel) override;
    void setProgressDialogProgress (double progress) override;
    void hideProgressDialog() override;

    /** The dialog shown now, or null. */
    FullScreenDialogWithButtons* getDialog() const noexcept { return dialog.get(); }
    ProgressDialogContent* getContent() const noexcept { return content; }

private:
    LayoutHolder& holder;
    std::unique_ptr<FullScreenDialogWithButtons> dialog;
    ProgressDialogContent* content = nullptr; // owned by the dialog

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutHolderDialogHost)
};
