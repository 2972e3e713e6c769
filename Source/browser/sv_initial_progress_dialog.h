#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/**
    What the first-synchronisation dialog reads from the server queue: how far the inbound
    synchronisation has come and whether the first one has finished. Both are asked on the
    message thread, once a second.
*/
class InitialSyncSource
{
public:
    virtual ~InitialSyncSource() = default;

    /** The progress of the inbound synchronisation, 0 to 1. */
    virtual double getSyncProgress() const = 0;

    /** True once the first inbound synchronisation has completed. */
    virtual bool isInitialSyncComplete() const = 0;
};

//==============================================================================
/**
    The panel shown over the sample browser while the local library is filled from the server
    for the first time: a title, a message that changes every 6 seconds, a progress bar and a
    "CLOSE" button that becomes usable after 8 seconds.

    The dialog never deletes itself. When the synchronisation completes, or the user presses
    "CLOSE", it stops its timer and calls onFinished once; the owner then takes it out of view
    and deletes it (also from inside that call). Message thread only.
*/
class InitialProgressDialog : public juce::Component,
                              public juce::Timer,
                              private juce::Button::Listener
{
public:
    /** The number of messages the dialog cycles through. */
    static constexpr int numMessages = 10;

    /** The tick on which "CLOSE" becomes usable. */
    static constexpr int closeEnabledTick = 8;

    /** The message changes every this many ticks. */
    static constexpr int ticksPerMessage = 6;

    /** Starts the one-second timer at once. The source must outlive the dialog. */
    explicit InitialProgressDialog (const InitialSyncSource& serverQueue);
    ~InitialProgressDialog() override;

    /** Called once, when the synchronisation has completed or "CLOSE" was pressed. The owner
        removes and deletes the dialog here; without it the dialog only hides itself.
    */
    std::function<void()> onFinished;

    //==============================================================================
    /** One tick a second: counts the tick, moves the message on every 6 ticks, enables "CLOSE"
        at the 8th, reads the progress and finishes when the synchronisation has completed.
    */
    void timerCallback() override;

    /** The messages in the order they are shown. */
    static const juce::StringArray& getMessages();

    /** The message shown now. */
    const juce::String& getCurrentMessage() const;

    int getTicks() const noexcept { return ticks; }
    int getMessageIndex() const noexcept { return messageIndex; }
    double getProgress() const noexcept { return progress; }
    bool hasFinished() const noexcept { return finished; }

    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::ProgressBar& getProgressBar() noexcept { return progressBar; }

    //==============================================================================
    /** Where everything goes in a dialog of the given size: a 400 x 200 panel centred, the
        title, message, progress bar and "CLOSE" inside it.
    */
    struct Layout
    {
        juce::Rectangle<int> panel, title, message, progressBar, closeButton;
    };

    static Layout layOut (int width, int height);

    /** The panel, title, message and bar as last laid out. */
    const Layout& getLayout() const noexcept { return layout; }

    //==============================================================================
    /** Dims the browser, then draws the panel, the title and the current message. */
    void paint (juce::Graphics& g) override;

    /** Places the progress bar and "CLOSE" in the panel. */
    void resized() override;

private:
    //==============================================================================
    void buttonClicked (juce::Button* button) override;
    void finish();

    const InitialSyncSource& source;
    double progress = 0.0;
    int ticks = 0;
    int messageIndex = 0;
    bool finished = false;

    juce::ProgressBar progressBar{progress};
    juce::TextButton closeButton{"CLOSE"};
    Layout layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InitialProgressDialog)
};
