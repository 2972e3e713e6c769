#pragma once

#include <ui/sv_layout_holder.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/**
    The notice the results view shows while a sort has to wait or will take long: it dims the
    whole sample browser and shows a message above an endless progress bar, with one "CANCEL"
    button.

    It shows itself in the browser's overlay slot as soon as it is made. "CANCEL" hides it and
    calls onCancel; it never deletes itself: the results view deletes it when the sort has
    finished or has been cancelled, which also takes it out of the slot. Message thread only.
*/
class SvCancelLargeSortDialog : public juce::Component
{
public:
    /**
        Builds the dialog and shows it at once as the browser's overlay.

        @param browserOverlay  the sample browser's overlay slot; if the browser goes first, the
                               dialog simply has nowhere to hide itself from
        @param message         the text above the progress bar, wrapped at 320 pixels
    */
    SvCancelLargeSortDialog (LayoutHolder& browserOverlay, const juce::String& message);

    /** Takes the dialog out of the overlay slot if it is still the overlay shown there. */
    ~SvCancelLargeSortDialog() override;

    /** Called after "CANCEL" has hidden the dialog; empty at construction. It may delete the
        dialog.
    */
    std::function<void()> onCancel;

    //==============================================================================
    /** The "CANCEL" button. */
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    /** The progress bar; it always shows its endless animation. */
    juce::ProgressBar& getProgressBar() noexcept { return progressBar; }

    /** The panel in the dialog's own coordinates, centred: 350 wide, the message's height + 98
        high.
    */
    juce::Rectangle<float> getPanelBounds() const;

    /** Where the progress bar and "CANCEL" go. */
    struct ControlsLayout
    {
        /** The progress bar's bounds. */
        juce::Rectangle<int> progressBar;

        /** The bounds of "CANCEL". */
        juce::Rectangle<int> cancelButton;
    };

    /** Places the controls for a dialog of the given size around a centred panel of the given
        size: "CANCEL" 100 x 30 at the panel's bottom right, 15 in from its edges; the bar 8 high
        across the panel's inner width, 15 above the button. A panel too small squeezes them.
    */
    static ControlsLayout layOutControls (int width, int height, int panelWidth, int panelHeight);

    //==============================================================================
    /** Dims everything, then draws the panel and the message in the colours of the moment. */
    void paint (juce::Graphics& g) override;

    /** Places the progress bar and "CANCEL" at the bottom of the panel. */
    void resized() override;

private:
    //==============================================================================
    void cancelClicked();

    juce::TextButton cancelButton{"CANCEL"};
    const juce::String message;
    juce::WeakReference<LayoutHolder> overlaySlot;
    juce::TextLayout messageLayout;
    const juce::Font messageFont{15.0f};
    double progressValue = -0.5; // outside 0 to 1: the bar never stops its animation
    juce::ProgressBar progressBar{progressValue};
    const float panelWidth = 350.0f;
    float panelHeight = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvCancelLargeSortDialog)
};
