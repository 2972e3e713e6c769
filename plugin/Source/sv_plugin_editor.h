#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

class SonivaultAudioProcessor;

//==============================================================================
/**
    The window a host shows for one plug-in instance: a background picture, two output level
    meters, the "OPEN APP" button, an on-screen keyboard, and over the keyboard a status panel
    while no client is connected or while corrupt output is being muted. An Alt-click toggles a
    line of debug text.

    The editor only reads the processor (without its lock: a stale value costs one frame); the
    one thing it changes there is the keyboard state, through the on-screen keyboard.
*/
class SonivaultAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    /** Builds the children, sizes the editor to 324 x 203 and starts the 50 ms refresh timer. */
    explicit SonivaultAudioProcessorEditor (SonivaultAudioProcessor&);
    ~SonivaultAudioProcessorEditor() override;

    //==============================================================================
    /** Draws a picture scaled to the component's width, top-aligned; the picture may overhang
        the bottom edge by 25 pixels. Clicks pass through to the editor.
    */
    class BasicImageComponent : public juce::Component
    {
    public:
        /** Loads the drawable from a picture file; a missing or unreadable file draws nothing. */
        explicit BasicImageComponent (const juce::File& pictureFile);

        /** True when a picture was loaded. */
        bool hasPicture() const noexcept { return drawable != nullptr; }

        void paint (juce::Graphics&) override;

    private:
        std::unique_ptr<juce::Drawable> drawable;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasicImageComponent)
    };

    //==============================================================================
    /** A thin level bar: −96 dB empty, −12 dB at three quarters, 0 dB full and red. */
    class HorizontalBasicMeter : public juce::Component
    {
    public:
        HorizontalBasicMeter() = default;

        /** Stores the linear level as decibels (not below −100; 0 or less gives −100) and repaints. */
        void setLevel (float linearLevel);

        /** The stored level in decibels. */
        float getLevelDb() const noexcept { return levelDb; }

        /** The filled part of the width for a level in decibels, 0 to 1. */
        static float levelToFraction (float decibels) noexcept;

        void paint (juce::Graphics&) override;

    private:
        float levelDb = -100.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HorizontalBasicMeter)
    };

    //==============================================================================
    /** The "OPEN APP" button: opens the application's address for this instance. */
    class OpenSonivaultButton : public juce::Button // a Button is already a tooltip client
    {
    public:
        explicit OpenSonivaultButton (SonivaultAudioProcessor&);

        /** The address the button opens: "sonivault://plugin-triggered/" and the instance number. */
        juce::URL getTargetUrl() const;

        void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;
        void clicked() override;
        using juce::Button::clicked;

    private:
        SonivaultAudioProcessor& processor;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpenSonivaultButton)
    };

    //==============================================================================
    /** What the status panel over the keyboard shows. */
    enum class StatusPanel
    {
        none,         /**< a client is connected and the output is clean: the keyboard shows */
        corruptAudio, /**< a client is connected and corrupt output is being muted */
        notConnected  /**< no client is connected */
    };

    /** The panel for the processor's present state. */
    StatusPanel getStatusPanel() const;

    /** The text the debug veil shows. */
    juce::String getDebugText() const;

    /** True while the debug text is shown. */
    bool isShowingDebug() const noexcept { return showDebug; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;

    BasicImageComponent& getBackground() noexcept { return background; }
    OpenSonivaultButton& getOpenButton() noexcept { return openButton; }
    HorizontalBasicMeter& getLeftMeter() noexcept { return *meterLeft; }
    HorizontalBasicMeter& getRightMeter() noexcept { return *meterRight; }
    juce::MidiKeyboardComponent& getKeyboard() noexcept { return *keyboard; }

    /** Refreshes the meters from the processor; the 50 ms timer calls it. */
    void updateMeters();

private:
    void timerCallback() override;

    SonivaultAudioProcessor& processor;
    bool showDebug = false;
    BasicImageComponent background;
    OpenSonivaultButton openButton;
    std::unique_ptr<HorizontalBasicMeter> meterLeft, meterRight;
    std::unique_ptr<juce::MidiKeyboardComponent> keyboard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SonivaultAudioProcessorEditor)
};
