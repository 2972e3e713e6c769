#pragma once

#include <ui/sv_app_status.h>
#include <ui/sv_full_screen_dialog.h>

#include <usercontent/sv_uc_utils.h>
#include <zel/zel_app_options.h>
#include <zel/zel_rate_limited_callback.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

class UserContent;
class UserContentExtendedStatusComponent;

//==============================================================================
/**
    What the user-content worker is doing, in one line of the status strip ("Analysing") with a
    "More" button that opens the wider panel above the strip.

    The worker's progress reports arrive on the message thread; each is turned into a display
    code, which selects every text of this widget and of the panel. The widget owns the panel.

    Message thread only, apart from isBusy().
*/
class UserContentStatusBarComponent : public AppStatusBarComponent, private juce::Button::Listener
{
public:
    /** The small button that opens the panel. */
    class MoreButton : public juce::TextButton
    {
    public:
        MoreButton();
        void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;
    };

    /** Makes the more button and the hidden panel (handed to the strip as a bar) and installs
        the worker's progress callback; the user content must outlive the widget.
    */
    UserContentStatusBarComponent (SvAppStatus& appStatus, UserContent& userContent);

    /** Takes the progress callback back out of the worker. */
    ~UserContentStatusBarComponent() override;

    /** The display code for a worker status, or -1 for a status that changes nothing. */
    static int displayCodeFor (user_content::Status status, int analysisSpeed);

    /** The status-strip text of a display code; empty for 8 and above, which keep the text. */
    static juce::String statusTextFor (int displayCode);

    /** Turns one progress report into an update(); what the worker calls. */
    void handleWorkerProgress (user_content::Status status, const user_content::UiStats& stats,
                               const juce::File& folder);

    /** Shows or hides the panel by the option, sets the text and busy flag by the display code,
        and passes everything on to the panel.
    */
    void update (int displayCode, juce::int64 total, juce::int64 done, juce::int64 skipped,
                 const juce::String& folder, const juce::String& currentFile, const juce::String& extra);

    MoreButton& getMoreButton() noexcept { return *moreButton; }
    UserContentExtendedStatusComponent& getExtendedPanel() noexcept { return *extendedPanel; }
    SvAppStatus& getAppStatus() noexcept { return appStatus; }

    //==============================================================================
    bool isBusy() const override { return busy.load() != 0; }
    int getPreferredWidth (int rowHeight) const override;
    juce::Rectangle<int> getTextArea (int rowHeight) const override;
    /** @internal */
    void resized() override;

private:
    void buttonClicked (juce::Button* button) override;

    SvAppStatus& appStatus;
    UserContent& userContent;
    std::unique_ptr<MoreButton> moreButton;
    std::unique_ptr<UserContentExtendedStatusComponent> extendedPanel;
    std::atomic<int> busy{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserContentStatusBarComponent)
};

//==============================================================================
/**
    The panel above the status strip: a headline, a progress line, the file in hand, a hint,
    and buttons to choose the analysis speed or stop start-up scans, with a button to hide it.

    Its texts follow the display code of the last update; its layout follows its width (the
    buttons from 575 pixels, the hint from 825). Message thread only.
*/
class UserContentExtendedStatusComponent : public juce::Component,
                                           private juce::Button::Listener,
                                           private zel::AppOptions::Listener,
                                           private juce::Timer
{
public:
    /** "find out more": opens the help article on rescans and analysis. */
    class FindOutMoreAboutAnalysis : public juce::Button
    {
    public:
        FindOutMoreAboutAnalysis();
        void clicked() override;
        void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

        /** The article's address below the installation's help site (option "help_page_url"). */
        static juce::String getArticleAddress();
    };

    UserContentExtendedStatusComponent (UserContentStatusBarComponent& statusBar, UserContent& userContent);
    ~UserContentExtendedStatusComponent() override;

    void update (int displayCode, juce::int64 total, juce::int64 done, juce::int64 skipped,
                 const juce::String& folder, const juce::String& currentFile, const juce::String& extra);

    /** The path cut to its last parts: "..." and the last component when the last parts are long. */
    static juce::String shortenPath (const juce::String& path);

    /** The texts of a display code; empty where the code has none. */
    static juce::String headlineFor (int displayCode);
    static juce::String hintFor (int displayCode);

    //==============================================================================
    int getDisplayCode() const noexcept { return displayCode; }
    juce::String getFileLine() const { return fileLine; }
    juce::String getProgressLine() const;
    bool isShowingButtons() const noexcept { return showButtons; }
    bool isShowingHint() const noexcept { return showHint; }
    bool hasSeparator() const noexcept { return separator; }
    juce::Rectangle<int> getTextArea() const noexcept { return textArea; }
    juce::Rectangle<int> getButtonArea() const noexcept { return buttonArea; }
    juce::Rectangle<int> getHintArea() const noexcept { return hintArea; }

    /** Where the headline, progress line and file line go: the text area, beside the icon when
        it is wider than 250 pixels.
    */
    juce::Rectangle<int> getTextColumn() const;

    juce::TextButton& getDisableScansButton() noexcept { return disableScansButton; }
    juce::TextButton& getFastButton() noexcept { return fastButton; }
    juce::TextButton& getLowCpuButton() noexcept { return lowCpuButton; }
    juce::TextButton& getPauseButton() noexcept { return pauseButton; }
    juce::Button& getHideButton() noexcept { return hideButton; }
    FindOutMoreAboutAnalysis& getFindOutMoreButton() noexcept { return findOutMore; }

    /** Shows the buttons that the display code and layout call for, with the speed toggles. */
    void updateButtons();

    /** The end of the 4000 ms after "up to date": hides the panel when still up to date.
        Public so that tests need not wait.
    */
    void timerCallback() override;

    /** The auto-hide timer's period now; 0 while stopped. */
    int getHideTimerInterval() const { return isTimerRunning() ? getTimerInterval() : 0; }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void visibilityChanged() override;

private:
    void buttonClicked (juce::Button* button) override;
    void optionsChanged (const juce::Identifier& key) override;

    UserContentStatusBarComponent& statusBar;
    UserContent& userContent;
    zel::RateLimitedCallback repaintLimiter;

    int displayCode = 0;
    juce::int64 total = 0, skipped = 0, done = 0;
    juce::String folder, lastFile, fileLine, extra;

    FindOutMoreAboutAnalysis findOutMore;
    static constexpr int buttonHeight = 23, hideSize = 15, buttonGap = 4;
    bool showButtons = true, showHint = false, separator = false;

    MinimizeButton hideButton;
    juce::TextButton disableScansButton{"DISABLE FUTURE SCANS"}, fastButton{"FAST"}, lowCpuButton{"LOW CPU"},
        pauseButton{"PAUSE"};
    std::unique_ptr<juce::Drawable> icon;

    juce::Rectangle<int> textArea, buttonArea, hintArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserContentExtendedStatusComponent)
};
