#pragma once

#include "sv_alert_window.h"

#include <memory>

/**
    The larger, fixed-height modal window for an offer the user may take up or decline: a
    picture on the right, a big heading, a highlighted message and one or two stacked buttons on
    the left. Shown through SvNotify::askTwoButtons() (for example "Top up Storage?").

    Button 1 answers Return; button 2 answers Escape; a single button answers both. Made hidden,
    shown with show(), and deleted by itself once its result callback has run. The picture is the
    asset product_images/reel_cover@2x.png; without it the window opens without a picture.
    Message thread only.
*/
class SvSubscribeMessageWindow : public SvDialogWindow
{
public:
    /** Builds the window, hidden and already on the desktop.

        @param numButtons  1 or 2 (other values are clamped); a second caption beyond it is ignored
        @param width       the window's width in pixels (SvNotify::messageWindowWidth when shown by
                           askTwoButtons())
    */
    SvSubscribeMessageWindow (const juce::String& title, const juce::String& message,
                              const juce::String& button1Text, const juce::String& button2Text,
                              int numButtons, int width);

    /** Do not delete a window that has been shown: it deletes itself. */
    ~SvSubscribeMessageWindow() override;

    //==============================================================================
    /**
        Sizes the window to its width and getDesiredHeight(), centres it and shows it modally;
        returns at once. When the modal state ends, onResult receives the chosen index (-1 when
        none was chosen) on the message thread, and then the window is deleted. The window must
        have been made with new and must not be owned by anyone once this is called.
    */
    void show (SvNotify::ResultCallback onResult);

    /** Lays out the texts that paint() draws and returns the fixed height, 448, whatever the
        texts: a long message is cut off rather than growing the window.
    */
    int getDesiredHeight();

    /** The fixed height of the window. */
    static constexpr int fixedHeight = 448;

    //==============================================================================
    /** Whether the picture could be loaded. */
    bool hasPicture() const noexcept { return picture != nullptr; }

    //==============================================================================
    /** Draws the background, its frame, the picture and the texts laid out by getDesiredHeight(). */
    void paint (juce::Graphics& g) override;

    /** Stacks the buttons from the bottom on the left. */
    void resized() override;

private:
    //==============================================================================
    const juce::String title, message;
    std::unique_ptr<juce::Drawable> picture;
    juce::TextLayout titleLayout, messageLayout;
    juce::Font titleFont, messageFont;
    const int width;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvSubscribeMessageWindow)
};
