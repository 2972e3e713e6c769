/*
 * Shows the progress of the user content worker in a small status bar text and in a larger panel
 * with buttons. The worker's callback enters at handleWorkerProgress(), which turns its status
 * into a display code; update() then passes code and counters to both widgets. The panel's buttons
 * do not talk to the worker: they write options, and the panel listens to the options to keep its
 * buttons in step. The "More" button and the panel take turns, one being visible when the other is
 * not. The widgets are used on the message thread.
 */
#include "sv_user_content_status.h"

#include <ui/sv_colour_scheme.h>

#include <network/sv_url.h>
#include <usercontent/sv_user_content.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

namespace
{
constexpr int moreButtonGap = 4;
constexpr int upToDateHideMs = 4000;
constexpr int panelRepaintIntervalMs = 500;

// Display codes: what the widgets show. The worker's statuses map onto them.
enum UcDisplayCode
{
    // The numeric order matters: update() treats every code below upToDate as work in progress,
    // and isAnalysisCode() expects the three analysis codes to be adjacent.
    checkingAtStartup = 0,
    indexing = 1,
    backingUpTags = 3,
    analysingFast = 4,
    analysingLowCpu = 5,
    analysisPaused = 6,
    upToDate = 8
};

// Speeds are 1 for fast, 2 for low CPU and 3 for paused; an option that was never set counts as 1.
int readAnalysisSpeed()
{
    const auto value = zel::getAppOptions()->getValue (SettingsKeys::analysis_speed);
    return value.isVoid() ? 1 : (int)value;
}

// A missing option counts as true, so the panel is shown until the user hides it.
bool readOptionOrTrue (const juce::Identifier& key)
{
    const auto value = zel::getAppOptions()->getValue (key);
    return value.isVoid() || (bool)value;
}

bool isAnalysisCode (int code) { return code >= analysingFast && code <= analysisPaused; }

// The help article's place below the installation's help site.
const juce::String analysisArticlePath ("/articles/library-rescans-and-analysis");
} // namespace

//==============================================================================
UserContentStatusBarComponent::MoreButton::MoreButton() : juce::TextButton ("More") {}

void UserContentStatusBarComponent::MoreButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour (SvColours::statusBarButtonOffBg);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 2.0f);
    g.setColour (SvColours::statusBarButtonOffFg);
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::bold));
    g.drawText ("More", juce::Rectangle<int> (6, 2, getWidth() - 12, getHeight() - 4), juce::Justification::centred,
                false);
}

//==============================================================================
UserContentStatusBarComponent::UserContentStatusBarComponent (SvAppStatus& appStatusToUse, UserContent& userContentToUse)
    : AppStatusBarComponent (appStatusToUse), appStatus (appStatusToUse), userContent (userContentToUse)
{
    JUCE_ASSERT_MESSAGE_THREAD

    moreButton = std::make_unique<MoreButton>();
    moreButton->addListener (this);
    addAndMakeVisible (*moreButton);

    // The "More" button has to exist before the panel, whose visibilityChanged() reaches it
    // through getMoreButton().
    extendedPanel = std::make_unique<UserContentExtendedStatusComponent> (*this, userContent);
    extendedPanel->setVisible (false);
    appStatus.addBar (extendedPanel.get());

    // Registered last, because a report goes straight to update(), which uses the panel without a
    // null check.
    userContent.getWorker().setUiStatusCallback (
        [this] (user_content::Status status, const user_content::UiStats& stats, const juce::File& folder)
        { handleWorkerProgress (status, stats, folder); });
}

UserContentStatusBarComponent::~UserContentStatusBarComponent()
{
    // The worker outlives the widget: it must not report to a widget that is gone.
    userContent.getWorker().setUiStatusCallback (nullptr);
    // The bar list was given a raw pointer, so the panel is taken out of it before being deleted.
    appStatus.removeBar (extendedPanel.get());
    extendedPanel.reset();
    moreButton.reset();
}

// The speed matters only while the worker analyses: speed 2 gives code 5, and speed 3 gives code
// 6, so the display reads "paused" even if the worker still reports Analysing.
int UserContentStatusBarComponent::displayCodeFor (user_content::Status status, int analysisSpeed)
{
    switch (status)
    {
        case user_content::Idle:
            return upToDate;
        case user_content::Scanning:
        case user_content::Moving:
            return indexing;
        case user_content::Archiving:
            return backingUpTags;
        case user_content::Analysing:
            return analysisSpeed == 3 ? analysisPaused : analysisSpeed == 2 ? analysingLowCpu : analysingFast;
        case user_content::Paused:
            return analysisPaused;
        // -1 tells handleWorkerProgress() to drop the report.
        default:
            return -1;
    }
}

// An empty text means that update() leaves the bar's text and busy state as they are.
juce::String UserContentStatusBarComponent::statusTextFor (int displayCode)
{
    switch (displayCode)
    {
        case checkingAtStartup:
        case indexing:
            return "Indexing files...";
        case backingUpTags:
            return "Backing up tags";
        case analysingFast:
            return "Analysing";
        case analysingLowCpu:
            return "Analysing (low-cpu)";
        case analysisPaused:
            return "Analysing paused";
        default:
            return {};
    }
}

void UserContentStatusBarComponent::handleWorkerProgress (user_content::Status status,
                                                          const user_content::UiStats& stats,
                                                          const juce::File& folder)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto code = displayCodeFor (status, readAnalysisSpeed());

    // A status without a display code leaves both widgets showing the last known state.
    if (code < 0)
        return;

    const auto total = stats.totalFilesKnown.load();
    // Loaded once and used twice, so that the remaining time and the number of finished files come
    // from the same count.
    const auto awaiting = stats.totalFilesAwaitingAnalysis.load();
    const auto rate = stats.analysisRate.load();
    juce::String extra;

    // The lower limit on the rate avoids a division by zero and absurdly long estimates. With 600
    // files waiting at a rate of 2, the estimate is 300 seconds, shown as a description in
    // minutes.
    if ((code == analysingFast || code == analysingLowCpu) && rate > 0.001)
        extra = juce::RelativeTime ((double)awaiting / rate).getDescription() + " remaining";

    // Finished files are derived, not counted: 1000 known files with 250 waiting give 750 done.
    update (code, total, total - awaiting, stats.filesSkipped.load(),
            folder == juce::File() ? juce::String() : folder.getFullPathName(), stats.getStatusText(), extra);
}

void UserContentStatusBarComponent::update (int displayCode, juce::int64 total, juce::int64 done,
                                            juce::int64 skipped, const juce::String& folder,
                                            const juce::String& currentFile, const juce::String& extra)
{
    JUCE_ASSERT_MESSAGE_THREAD

    extendedPanel->setVisible (readOptionOrTrue (SettingsKeys::show_extended_status_bar));

    if (displayCode == upToDate)
    {
        busy = 0;
        appStatus.refresh();
    }
    else if (displayCode < upToDate)
    {
        const auto statusText = statusTextFor (displayCode);

        if (statusText.isNotEmpty())
        {
            // Paused analysis is not busy, although it has a text of its own.
            busy = displayCode == analysisPaused ? 0 : 1;
            setText (statusText);
        }
    }

    // The panel gets each update, even while hidden, so it is current when "More" opens it.
    extendedPanel->update (displayCode, total, done, skipped, folder, currentFile, extra);
}

int UserContentStatusBarComponent::getPreferredWidth (int rowHeight) const
{
    auto width = AppStatusBarComponent::getPreferredWidth (rowHeight);

    // The button takes room only while visible; getTextArea() subtracts the same gap again.
    if (moreButton->isVisible())
        width += moreButton->getBestWidthForHeight (rowHeight) + moreButtonGap;

    return width;
}

juce::Rectangle<int> UserContentStatusBarComponent::getTextArea (int rowHeight) const
{
    auto width = getWidth();

    // Limited to the component's width, so the text area never becomes negative when the bar is
    // narrower than the button.
    if (moreButton->isVisible())
        width -= juce::jmin (getWidth(), moreButton->getBestWidthForHeight (getHeight()) + moreButtonGap);

    // Centres a row that is 2 pixels shorter than asked: at a height of 24 and a row height of 20,
    // the text starts at 3 and is 18 high, leaving 3 pixels below.
    return {0, (getHeight() - rowHeight + 2) / 2, width, rowHeight - 2};
}

void UserContentStatusBarComponent::resized()
{
    const auto width = juce::jmin (getWidth(), moreButton->getBestWidthForHeight (getHeight()));
    moreButton->setBounds (getWidth() - width, 0, width, getHeight());
}

void UserContentStatusBarComponent::buttonClicked (juce::Button* button)
{
    if (button != moreButton.get())
        return;

    // The option has to be stored as well as the panel shown, because update() sets the panel's
    // visibility from the option at each report and would otherwise hide it again.
    zel::getAppOptions()->setValue (SettingsKeys::show_extended_status_bar, true);
    // This also hides the "More" button, through the panel's visibilityChanged().
    extendedPanel->setVisible (true);
    appStatus.refresh();
}

//==============================================================================
UserContentExtendedStatusComponent::FindOutMoreAboutAnalysis::FindOutMoreAboutAnalysis()
    : juce::Button ("find out more")
{
}

juce::String UserContentExtendedStatusComponent::FindOutMoreAboutAnalysis::getArticleAddress()
{
    // Trailing slashes are cut because the article path brings its own leading one. Without a
    // configured site the result is empty and clicked() opens nothing.
    const auto site = zel::getAppOptions()->getValue (SettingsKeys::help_page_url).toString().trimCharactersAtEnd ("/");
    return site.isEmpty() ? juce::String() : site + analysisArticlePath;
}

void UserContentExtendedStatusComponent::FindOutMoreAboutAnalysis::clicked()
{
    const auto address = getArticleAddress();

    if (address.isNotEmpty())
        SvURL (address).launchInDefaultBrowser();
}

void UserContentExtendedStatusComponent::FindOutMoreAboutAnalysis::paintButton (juce::Graphics& g,
                                                                                  bool isMouseOverButton, bool)
{
    // The cast selects the integer overload of withAlpha(), where 128 is about half opaque; the
    // float overload expects 0 to 1.
    g.setColour (isMouseOverButton ? SvColours::statusBarText : SvColours::statusBarText.withAlpha ((juce::uint8)128));
    g.setFont (12.0f);
    g.drawText ("find out more", getLocalBounds(), juce::Justification::centredLeft, false);
}

//==============================================================================
UserContentExtendedStatusComponent::UserContentExtendedStatusComponent (UserContentStatusBarComponent& statusBarToUse,
                                                                        UserContent& userContentToUse)
    : statusBar (statusBarToUse), userContent (userContentToUse),
      repaintLimiter ([this] { repaint(); }, panelRepaintIntervalMs)
{
    setName ("UserContentExtendedStatusComponent");

    hideButton.setTooltip ("Hide");
    hideButton.addListener (this);
    addAndMakeVisible (hideButton);

    for (auto* button : {&disableScansButton, &fastButton, &lowCpuButton, &pauseButton})
    {
        button->addListener (this);
        // Added without being made visible; updateButtons() decides which of them show.
        addChildComponent (*button);
    }

    addAndMakeVisible (findOutMore);

    // Null when the file is missing or cannot be read as an image; paint() then leaves the icon
    // out.
    if (auto drawable = juce::Drawable::createFromImageFile (zel::getAssetFile ("status_bar", "analysis_icon.svg")))
    {
        // Replaces the drawing's own two colours with those of the scheme, so the icon matches the
        // rest of the bar.
        drawable->replaceColour (juce::Colour (0xff21bbef), SvColours::accent);
        drawable->replaceColour (juce::Colours::white, SvColours::searchRowTextFg);
        icon = std::move (drawable);
    }

    // Needed to notice a speed changed elsewhere; the destructor has to undo it, since the options
    // object would otherwise keep a pointer to a deleted panel.
    zel::getAppOptions()->addListener (this);
}

UserContentExtendedStatusComponent::~UserContentExtendedStatusComponent()
{
    zel::getAppOptions()->removeListener (this);
}

juce::String UserContentExtendedStatusComponent::headlineFor (int code)
{
    switch (code)
    {
        case checkingAtStartup:
            return "Checking for changes made whilst Sonivault was closed";
        case indexing:
            return "Sonivault is scanning user content. This may take a few minutes.";
        case backingUpTags:
            return "Sonivault is storing tags for removed content";
        case analysingFast:
        case analysingLowCpu:
            return "Sonivault is analysing your content";
        case analysisPaused:
            return "Sonivault analysis is paused";
        case upToDate:
            return "User content is up to date";
        default:
            return {};
    }
}

// Codes without a hint return an empty string, and paint() then draws neither the hint nor the
// line beside it.
juce::String UserContentExtendedStatusComponent::hintFor (int code)
{
    switch (code)
    {
        case checkingAtStartup:
            return "Disable this if you rarely change your sample folders. Right click on the folder and re-index "
                   "manually instead when needed.";
        case analysingFast:
            return "If your computer is slowing down pick one of the other options to improve performance.";
        case analysingLowCpu:
            return "To speed up analysis or to free up CPU, pick one of the other options.";
        case analysisPaused:
            return "To resume analysis choose one of the other options.";
        default:
            return {};
    }
}

// Keeps the end of a path, where the file name is. Parts are counted from the end until they hold
// 40 characters, then one more is kept. With parts of 12, 10, 15 and 20 at the end of a deeper
// path, 20 + 15 + 10 = 45 stops the count at three, so four are kept after "...". If the sum
// exceeds 57, as with 30 + 30, only the file name stays.
juce::String UserContentExtendedStatusComponent::shortenPath (const juce::String& path)
{
    juce::StringArray parts;
    parts.addTokens (path, "/\\", {});
    const auto n = parts.size();

    int sum = 0, counted = 0;

    for (int i = n; --i >= 0;)
    {
        sum += parts[i].length();
        ++counted;

        if (sum >= 40)
            break;
    }

    // The limit of n covers short paths: "/data/samples/drums/kick.wav" has five parts, the first
    // one empty, and all five are kept, so no dots are added.
    const auto kept = sum > 57 ? 1 : juce::jmin (n, counted + 1);
    juce::String result = kept < n ? "..." : "";

    for (int i = n - kept; i < n; ++i)
        result << (i == 0 ? "" : "/") << parts[i];

    return result;
}

void UserContentExtendedStatusComponent::update (int newCode, juce::int64 newTotal, juce::int64 newDone,
                                                 juce::int64 newSkipped, const juce::String& newFolder,
                                                 const juce::String& currentFile, const juce::String& newExtra)
{
    // The code is stored first because updateButtons() reads it. Repeated reports with the same
    // code skip this, so they do not restart the hide timer.
    if (newCode != displayCode)
    {
        displayCode = newCode;
        updateButtons();
    }

    total = newTotal;
    skipped = newSkipped;
    done = newDone;
    folder = newFolder;
    extra = newExtra;

    // The text is not necessarily a path, so it is tested for being absolute before a juce::File
    // is made of it, and the disk is asked last.
    if (currentFile.isNotEmpty() && juce::File::isAbsolutePath (currentFile) && juce::File (currentFile).exists())
    {
        // Paths differ in case on this system, so a file renamed only in case is a new file.
        if (currentFile != lastFile)
        {
            lastFile = currentFile;
            fileLine = shortenPath (currentFile);
        }
    }
    else
    {
        // An empty line makes paint() draw nothing in the bottom row.
        fileLine = displayCode == indexing ? "Checking for changes" : "";
    }

    // Reports may follow each other quickly, so the repaint is requested through the limiter,
    // which was built with a 500 ms interval, and not directly.
    repaintLimiter.triggerAsyncUpdate();
}

juce::String UserContentExtendedStatusComponent::getProgressLine() const
{
    // Outside analysis only the total is shown, as in "1000 user content files". During analysis
    // the parts add up to something like "750 of 1000 files (skipped 3)", followed by the
    // remaining time if there is one.
    if (!isAnalysisCode (displayCode))
        return juce::String (total) + " user content files";

    juce::String line;
    line << done << " of " << total << " files";

    if (skipped > 0)
        line << " (skipped " << skipped << ")";

    if (extra.isNotEmpty())
        line << " " << extra;

    return line;
}

void UserContentExtendedStatusComponent::updateButtons()
{
    // Everything is hidden first, so each branch below names only what its state needs, and a
    // panel too narrow for buttons shows none.
    for (auto* button : {&disableScansButton, &fastButton, &lowCpuButton, &pauseButton})
        button->setVisible (false);

    findOutMore.setVisible (false);

    if (showButtons)
    {
        separator = true;

        if (displayCode == checkingAtStartup)
        {
            disableScansButton.setVisible (true);
        }
        else if (displayCode == indexing)
        {
            separator = false;
        }
        else if (isAnalysisCode (displayCode))
        {
            for (auto* button : {&fastButton, &lowCpuButton, &pauseButton})
                button->setVisible (true);

            findOutMore.setVisible (true);
        }
        else if (displayCode == upToDate)
        {
            // Starting a running timer begins the 4 seconds anew, so a resize in this state delays
            // the hiding.
            startTimer (upToDateHideMs);
            separator = false;
        }
    }

    // The toggles follow the stored option and not the click, so a change made elsewhere shows
    // too. They are set without notification because this only mirrors a value that is already
    // stored.
    const auto speed = readAnalysisSpeed();
    fastButton.setToggleState (speed == 1, juce::dontSendNotification);
    lowCpuButton.setToggleState (speed == 2, juce::dontSendNotification);
    pauseButton.setToggleState (speed == 3, juce::dontSendNotification);
}

void UserContentExtendedStatusComponent::buttonClicked (juce::Button* button)
{
    auto& options = *zel::getAppOptions();

    if (button == &disableScansButton)
    {
        options.setValue (SettingsKeys::scan_on_startup, false);
        disableScansButton.setButtonText ("FUTURE SCANS DISABLED");
    }
    else if (button == &hideButton)
    {
        // Making the panel invisible brings back the "More" button; storing the option keeps later
        // reports from showing the panel again.
        setVisible (false);
        options.setValue (SettingsKeys::show_extended_status_bar, false);
    }
    else if (button == &fastButton)
    {
        options.setValue (SettingsKeys::analysis_speed, 1);
    }
    else if (button == &lowCpuButton)
    {
        options.setValue (SettingsKeys::analysis_speed, 2);
    }
    else if (button == &pauseButton)
    {
        options.setValue (SettingsKeys::analysis_speed, 3);
    }

    updateButtons();
}

void UserContentExtendedStatusComponent::timerCallback()
{
    // Checked again because new work may have started during the 4 seconds. The option is left
    // alone, so hiding the panel here is not remembered as the user's choice.
    if (displayCode == upToDate)
        setVisible (false);

    // The timer would otherwise keep repeating; it is meant to fire once.
    stopTimer();
}

void UserContentExtendedStatusComponent::optionsChanged (const juce::Identifier& key)
{
    if (key == SettingsKeys::analysis_speed)
        updateButtons();
}

void UserContentExtendedStatusComponent::visibilityChanged()
{
    // Keeps the rule that exactly one of the panel and the "More" button is visible, whatever
    // caused the change.
    statusBar.getMoreButton().setVisible (!isVisible());
    statusBar.getAppStatus().refresh();
}

void UserContentExtendedStatusComponent::resized()
{
    // Leaves a margin of 12 pixels on each side.
    const auto w = juce::jmax (0, getWidth() - 24);
    showButtons = w > 550;
    showHint = w > 800;
    hideButton.setBounds (w + 12 - hideSize, 18, hideSize, hideSize);
    hideButton.setVisible (true);

    // Beyond 1200 pixels the columns stop growing and stay at the left.
    const auto m = juce::jmin (w, 1200);
    // Divides the width in proportion 200 for text, 200 for buttons and 150 for the hint. A panel
    // 1024 wide has w = 1000 and a unit of 1000 / 550, so text and buttons get 364 each and the
    // hint the remaining 272. At w = 600 there is no hint, and two columns of 300 use everything.
    const auto unit = (float)m / (float)((showButtons ? 200 : 0) + (showHint ? 350 : 200));
    const auto t = juce::jmin (m, juce::roundToInt (unit * 200.0f));
    const auto h = juce::jmax (0, getHeight() - 36);

    textArea = {12, 18, t, h};

    if (showButtons)
    {
        const auto b = juce::jmin (m - t, juce::roundToInt (unit * 200.0f));
        buttonArea = {t + 12, 18, b, h};
        // The hint takes what is left over, so rounding never makes the columns exceed m.
        hintArea = {t + b + 12, 18, m - t - b, h};
    }
    else
    {
        buttonArea = {};
        hintArea = {t + 12, 18, m - t, h};
    }

    int speedWidth = 0;

    // The three speed buttons share the width of the widest, which lets them be centred as one
    // group.
    for (auto* button : {&fastButton, &lowCpuButton, &pauseButton})
        speedWidth = juce::jmax (speedWidth, button->getBestWidthForHeight (buttonHeight));

    const auto groupWidth = 3 * speedWidth + 2 * buttonGap;
    auto x = buttonArea.getX() + (buttonArea.getWidth() - groupWidth) / 2;
    const auto y = buttonArea.getY() + (buttonArea.getHeight() - buttonHeight) / 2;

    for (auto* button : {&fastButton, &lowCpuButton, &pauseButton})
    {
        button->setBounds (x, y, speedWidth, buttonHeight);
        x += speedWidth + buttonGap;
    }

    const auto disableWidth = disableScansButton.getBestWidthForHeight (buttonHeight);
    disableScansButton.setBounds (buttonArea.getX() + (buttonArea.getWidth() - disableWidth) / 2, y, disableWidth,
                                  buttonHeight);
    // The link uses the same bottom row as the file line, which is why paint() draws that line
    // only while the link is hidden.
    findOutMore.setBounds (getTextColumn().removeFromBottom (14));

    // The width may have crossed the limit for showing buttons, so their visibility is worked out
    // again.
    updateButtons();
}

juce::Rectangle<int> UserContentExtendedStatusComponent::getTextColumn() const
{
    if (textArea.getWidth() <= 250)
        return textArea;

    // Beside the icon's 60-pixel column and a 5-pixel gap.
    const auto rest = textArea.withTrimmedLeft (65);
    // Insets the text by 10 pixels on both sides: a text area 364 wide at x = 12 leaves 299 beside
    // the icon, and the column is 279 wide from x = 87.
    return rest.withTrimmedLeft (10).withWidth (juce::jmax (0, rest.getWidth() - 20));
}

void UserContentExtendedStatusComponent::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::statusBarBg);

    // The same 250-pixel limit as in getTextColumn(); if the two differed, the icon could be drawn
    // over the text.
    if (textArea.getWidth() > 250 && icon != nullptr)
        icon->drawWithin (g, textArea.withWidth (60).toFloat(), juce::RectanglePlacement::centred, 1.0f);

    auto column = getTextColumn();
    // Taken off before the progress row, so the rows stack from the bottom and the headline gets
    // whatever height remains.
    const auto bottomRow = column.removeFromBottom (14);

    if (!findOutMore.isVisible() && fileLine.isNotEmpty())
    {
        g.setColour (SvColours::statusBarText.withAlpha ((juce::uint8)102));
        g.setFont (12.0f);
        g.drawText (fileLine, bottomRow, juce::Justification::bottomLeft, true);
    }

    // The headline takes the upper part of the column and the progress line the 18 pixels
    // below it, each centred in its part, so that the two never overlap.
    const auto progressRow = column.removeFromBottom (18);
    g.setColour (SvColours::statusBarText.withAlpha ((juce::uint8)178));
    g.setFont (14.0f);
    g.drawFittedText (getProgressLine(), progressRow, juce::Justification::centredLeft, 1, 0.8f);

    g.setColour (SvColours::statusBarText);
    g.setFont (17.0f);
    g.drawFittedText (headlineFor (displayCode), column, juce::Justification::centredLeft, 3);

    const auto hint = hintFor (displayCode);

    if (showHint && hint.isNotEmpty())
    {
        g.setColour (SvColours::statusBarLine);
        g.fillRect (hintArea.getX(), hintArea.getY() + 5, 1, juce::jmax (0, hintArea.getHeight() - 10));
        g.setColour (SvColours::statusBarText);
        g.setFont (16.0f);
        g.drawFittedText (hint, hintArea.withTrimmedLeft (1), juce::Justification::centred, 4);
    }

    // The flag comes from updateButtons(), which clears it for the states that have no buttons to
    // set apart.
    if (showButtons && separator)
    {
        g.setColour (SvColours::statusBarLine);
        g.fillRect (buttonArea.getX(), buttonArea.getY() + 5, 1, juce::jmax (0, buttonArea.getHeight() - 10));
    }
}
