// The user-content status widgets: display codes from the worker's statuses, the texts they
// select, the progress line, path shortening, the panel's layout by width and its buttons.

#include "user_content_status_fixture.h"

#include <gtest/gtest.h>

namespace
{
using ucstatus::StatusFixture;

// Sends one report per row and follows it through the display code to the status text, the busy
// flag and the headline. A status alone does not fix the code: Analysing gives 4, 5 or 6 for
// speeds 1, 2 and 3, and Paused shares code 6 with speed 3.
TEST (UserContentStatusTest, WorkerStatusesSelectTextsBusyFlagAndHeadline)
{
    const struct
    {
        user_content::Status status;
        int speed;
        int code;
        const char* statusText;
        bool busy;
        const char* headline;
    } cases[] = {
        {user_content::Scanning, 1, 1, "Indexing files...", true,
         "Sonivault is scanning user content. This may take a few minutes."},
        {user_content::Moving, 1, 1, "Indexing files...", true,
         "Sonivault is scanning user content. This may take a few minutes."},
        {user_content::Archiving, 1, 3, "Backing up tags", true, "Sonivault is storing tags for removed content"},
        {user_content::Analysing, 1, 4, "Analysing", true, "Sonivault is analysing your content"},
        {user_content::Analysing, 2, 5, "Analysing (low-cpu)", true, "Sonivault is analysing your content"},
        {user_content::Analysing, 3, 6, "Analysing paused", false, "Sonivault analysis is paused"},
        {user_content::Paused, 1, 6, "Analysing paused", false, "Sonivault analysis is paused"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.statusText + juce::String (" speed ") + juce::String (c.speed));
        StatusFixture f;
        // Has to come after the fixture, which sets the speed to 1 itself. Declared before it,
        // this value would be overwritten and the rows for speeds 2 and 3 would run at 1.
        const svtest::ScopedAppOption speed (SettingsKeys::analysis_speed, c.speed);

        f.report (c.status, 10, 0, 0, 0.0);
        EXPECT_EQ (f.panel().getDisplayCode(), c.code);
        EXPECT_EQ (f.widget->getText(), c.statusText);
        EXPECT_EQ (f.widget->isBusy(), c.busy);
        EXPECT_EQ (UserContentExtendedStatusComponent::headlineFor (c.code), c.headline);

        // Up to date keeps the text, clears busy; starting changes nothing at all.
        f.report (user_content::Starting, 10, 0, 0, 0.0);
        // Starting has no display code of its own, so the panel keeps the one from the report
        // before.
        EXPECT_EQ (f.panel().getDisplayCode(), c.code);
        f.report (user_content::Idle, 10, 0, 0, 0.0);
        // The code moves on to 8 while the text stays. After the Analysing row at speed 1, for
        // example, the widget still reads "Analysing" but is no longer busy, so the text alone
        // does not tell whether work is going on.
        EXPECT_EQ (f.panel().getDisplayCode(), 8);
        EXPECT_EQ (f.widget->getText(), c.statusText);
        EXPECT_FALSE (f.widget->isBusy());
    }
}

// Before any report the panel holds code 0, which has a headline and a status text of its own. The
// -1 from displayCodeFor means that a status has no code, which is different from code 0.
TEST (UserContentStatusTest, TheFirstCodeStandsUntilAMappedStatusArrives)
{
    StatusFixture f;
    EXPECT_EQ (f.panel().getDisplayCode(), 0);
    EXPECT_EQ (UserContentExtendedStatusComponent::headlineFor (0),
               "Checking for changes made whilst Sonivault was closed");
    EXPECT_EQ (UserContentStatusBarComponent::statusTextFor (0), "Indexing files...");
    EXPECT_EQ (UserContentStatusBarComponent::displayCodeFor (user_content::Starting, 1), -1);
}

// Done files are known minus awaiting, 120 - 20 = 100, and the time left is awaiting divided by
// rate, 20 / 4.0 = 5 seconds. Skipped files are named in brackets but not taken off: with 3
// skipped the line still says 100.
TEST (UserContentStatusTest, TheProgressLineCountsDoneFilesAndTheTimeLeft)
{
    const struct
    {
        user_content::Status status;
        int speed;
        juce::int64 known, awaiting, skipped;
        double rate;
        // At a rate of 0.001 the same 20 files would take 20000 seconds, and the line leaves the
        // time out. Paused, by status or by speed 3, leaves it out as well. Scanning and Idle give
        // just the total, even when files are awaiting or skipped.
        const char* expected;
    } cases[] = {
        {user_content::Analysing, 1, 120, 20, 0, 4.0, "100 of 120 files 5 secs remaining"},
        {user_content::Analysing, 1, 120, 20, 3, 4.0, "100 of 120 files (skipped 3) 5 secs remaining"},
        {user_content::Analysing, 2, 120, 20, 0, 4.0, "100 of 120 files 5 secs remaining"},
        {user_content::Analysing, 1, 120, 20, 0, 0.001, "100 of 120 files"},
        {user_content::Analysing, 3, 120, 20, 0, 4.0, "100 of 120 files"},
        {user_content::Paused, 1, 120, 20, 0, 4.0, "100 of 120 files"},
        {user_content::Scanning, 1, 120, 20, 3, 4.0, "120 user content files"},
        {user_content::Idle, 1, 7, 0, 0, 0.0, "7 user content files"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        StatusFixture f;
        const svtest::ScopedAppOption speed (SettingsKeys::analysis_speed, c.speed);
        f.report (c.status, c.known, c.awaiting, c.skipped, c.rate);
        EXPECT_EQ (f.panel().getProgressLine(), c.expected);
    }
}

// Whole folder names are dropped from the front and "..." takes their place; the file name
// survives in every row. The 44-character path under /x/y comes back as it is, while the
// 48-character one under /a/b/c/d gets the dots.
TEST (UserContentStatusTest, LongPathsKeepOnlyTheirLastParts)
{
    const struct
    {
        const char* path;
        // There is no fixed number of parts to keep: the first row is cut down to its file name,
        // the row with backslashes keeps four parts. That row also shows that a shortened Windows
        // path comes back with forward slashes.
        const char* expected;
    } cases[] = {
        {"D:/x/y/z/very_long_folder_name_number_one/another_very_long_folder_name/kick.wav", ".../kick.wav"},
        {"/home/me/kick.wav", "/home/me/kick.wav"},
        {"/a/b/c/d/samples_of_mine/drums_and_more/kick.wav", ".../a/b/c/d/samples_of_mine/drums_and_more/kick.wav"},
        {"/x/y/samples_of_mine/drums_and_more/kick.wav", "/x/y/samples_of_mine/drums_and_more/kick.wav"},
        {"C:\\Music\\one\\two\\a_folder_with_a_long_name\\another_folder\\snare.wav",
         ".../two/a_folder_with_a_long_name/another_folder/snare.wav"},
        {"kick.wav", "kick.wav"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (UserContentExtendedStatusComponent::shortenPath (c.path), c.expected) << c.path;
}

TEST (UserContentStatusTest, TheFileLineShowsTheFileInHandOrTheScanNotice)
{
    StatusFixture f;
    const auto file = f.folder / "drums/kick.wav";
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("audio");

    f.report (user_content::Analysing, 3, 1, 0, 0.0, file.getFullPathName());
    // The temporary folder's path differs in length between machines, so the expected text is
    // worked out with shortenPath instead of being written down.
    EXPECT_EQ (f.panel().getFileLine(), UserContentExtendedStatusComponent::shortenPath (file.getFullPathName()));

    // This report names a file that was never created, and the notice is shown in place of its
    // path. The Archiving report after it names no file and leaves the line empty.
    f.report (user_content::Scanning, 3, 1, 0, 0.0, (f.folder / "gone.wav").getFullPathName());
    EXPECT_EQ (f.panel().getFileLine(), "Checking for changes");

    f.report (user_content::Archiving, 3, 1, 0, 0.0);
    EXPECT_EQ (f.panel().getFileLine(), "");
}

// Checks the layout as exact rectangles. The margins are 12 at the sides and 18 above and below,
// so a panel 100 high leaves 64 for its parts.
TEST (UserContentStatusTest, ThePanelsPartsFollowItsWidth)
{
    const struct
    {
        int width;
        bool buttons, hint;
        // At 500 the text gets all 500 - 24 = 476 pixels. At 700 text and buttons take half of 676
        // each, 338. From 900 the split is about 4:4:3: 876 * 4 / 11 gives 319 twice and leaves
        // 238 for the hint. At 1500 the three parts add up to 1200 and the rest of the panel stays
        // empty.
        juce::Rectangle<int> text, buttonArea, hintArea;
    } cases[] = {
        {500, false, false, {12, 18, 476, 64}, {}, {488, 18, 0, 64}},
        {700, true, false, {12, 18, 338, 64}, {350, 18, 338, 64}, {688, 18, 0, 64}},
        {900, true, true, {12, 18, 319, 64}, {331, 18, 319, 64}, {650, 18, 238, 64}},
        {1500, true, true, {12, 18, 436, 64}, {448, 18, 436, 64}, {884, 18, 328, 64}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        StatusFixture f;
        f.panel().setSize (c.width, 100);

        EXPECT_EQ (f.panel().isShowingButtons(), c.buttons);
        EXPECT_EQ (f.panel().isShowingHint(), c.hint);
        EXPECT_EQ (f.panel().getTextArea(), c.text);
        EXPECT_EQ (f.panel().getButtonArea(), c.buttonArea);
        EXPECT_EQ (f.panel().getHintArea(), c.hintArea);
        // Sits 12 pixels from the right edge at any of these widths: 12 of margin plus 15 of
        // button make the 27.
        EXPECT_EQ (f.panel().getHideButton().getBounds(), juce::Rectangle<int> (c.width - 27, 18, 15, 15));

        // The speed buttons share one width and sit centred in the button area.
        f.report (user_content::Analysing, 1, 1, 0, 0.0);
        auto& fast = f.panel().getFastButton();
        auto& pause = f.panel().getPauseButton();
        EXPECT_EQ (fast.isVisible(), c.buttons);
        EXPECT_EQ (f.panel().getFindOutMoreButton().isVisible(), c.buttons);

        if (c.buttons)
        {
            EXPECT_EQ (fast.getWidth(), pause.getWidth());
            EXPECT_EQ (f.panel().getLowCpuButton().getX(), fast.getRight() + 4);
            // Compares the space left of the first button with the space right of the last. One
            // pixel of difference is allowed because an odd remainder cannot be halved.
            EXPECT_NEAR (fast.getX() - c.buttonArea.getX(), c.buttonArea.getRight() - pause.getRight(), 1);
            EXPECT_EQ (fast.getHeight(), 23);
        }
    }
}

// The same two reports run at a width without buttons and at one with them. Only the wider panel
// starts the four-second timer; at 500 the interval stays 0 and the panel is left alone.
TEST (UserContentStatusTest, UpToDateHidesThePanelLaterOnlyWhenItShowsButtons)
{
    for (const auto width : {500, 700})
    {
        SCOPED_TRACE (width);
        StatusFixture f;
        f.panel().setSize (width, 100);
        f.report (user_content::Analysing, 1, 1, 0, 0.0);
        ASSERT_TRUE (f.panel().isVisible());

        f.report (user_content::Idle, 1, 0, 0, 0.0);
        EXPECT_EQ (f.panel().getHideTimerInterval(), width == 700 ? 4000 : 0);
        EXPECT_FALSE (f.panel().hasSeparator());

        if (width == 700)
        {
            // Fires the timer by hand, so the test does not have to wait four seconds for it.
            f.panel().timerCallback();
            EXPECT_FALSE (f.panel().isVisible());
            EXPECT_TRUE (f.widget->getMoreButton().isVisible());
        }
    }
}

TEST (UserContentStatusTest, TheButtonsSetTheirOptions)
{
    StatusFixture f;
    f.panel().setSize (700, 100);
    auto& options = *zel::getAppOptions();

    // Start-up check: the scans can be switched off for the next runs.
    f.widget->update (0, 1, 0, 0, {}, {}, {});
    ASSERT_TRUE (f.panel().getDisableScansButton().isVisible());
    // triggerClick posts the click instead of running it, so the option changes only once the
    // pending messages have been delivered. The same pair of calls comes back for the other
    // buttons.
    f.panel().getDisableScansButton().triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_FALSE ((bool)options.getValue (SettingsKeys::scan_on_startup));
    EXPECT_EQ (f.panel().getDisableScansButton().getButtonText(), "FUTURE SCANS DISABLED");

    f.report (user_content::Analysing, 1, 1, 0, 0.0);
    // The fixture starts at speed 1, so "fast" comes last: clicked first, it would find its value
    // already set and the check would pass even if the button did nothing.
    const struct
    {
        juce::Button* button;
        int speed;
    } speeds[] = {{&f.panel().getPauseButton(), 3}, {&f.panel().getLowCpuButton(), 2}, {&f.panel().getFastButton(), 1}};

    for (const auto& s : speeds)
    {
        s.button->triggerClick();
        svtest::deliverPendingMessages();
        EXPECT_EQ ((int)options.getValue (SettingsKeys::analysis_speed), s.speed);
        // One toggle at a time may be on. All three are checked after each click, so a button that
        // stays lit from the click before is caught.
        EXPECT_EQ (f.panel().getFastButton().getToggleState(), s.speed == 1);
        EXPECT_EQ (f.panel().getLowCpuButton().getToggleState(), s.speed == 2);
        EXPECT_EQ (f.panel().getPauseButton().getToggleState(), s.speed == 3);
    }

    // While paused the worker's analysis status reads as paused, not busy.
    // The option set elsewhere (the preferences): the next report shows the pause.
    options.setValue (SettingsKeys::analysis_speed, 3);
    f.report (user_content::Analysing, 1, 1, 0, 0.0);
    EXPECT_EQ (f.widget->getText(), "Analysing paused");
    EXPECT_FALSE (f.widget->isBusy());
    EXPECT_TRUE (f.panel().getPauseButton().getToggleState());
}

// Panel and "more" button stand in for each other, and the choice is kept in the option rather
// than in the widget alone. That is why the report after hiding must not bring the panel back.
TEST (UserContentStatusTest, HideAndMoreSwapThePanelAndTheMoreButton)
{
    StatusFixture f;
    f.panel().setSize (700, 100);
    f.report (user_content::Scanning, 1, 0, 0, 0.0);
    ASSERT_TRUE (f.panel().isVisible());
    EXPECT_FALSE (f.widget->getMoreButton().isVisible());

    f.panel().getHideButton().triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_FALSE (f.panel().isVisible());
    EXPECT_TRUE (f.widget->getMoreButton().isVisible());
    EXPECT_FALSE ((bool)zel::getAppOptions()->getValue (SettingsKeys::show_extended_status_bar));

    // Further reports respect the user's choice.
    f.report (user_content::Scanning, 1, 0, 0, 0.0);
    EXPECT_FALSE (f.panel().isVisible());

    f.widget->getMoreButton().triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_TRUE (f.panel().isVisible());
    EXPECT_FALSE (f.widget->getMoreButton().isVisible());
    EXPECT_TRUE ((bool)zel::getAppOptions()->getValue (SettingsKeys::show_extended_status_bar));
}

TEST (UserContentStatusTest, TheWidgetLeavesRoomForTheMoreButton)
{
    StatusFixture f;
    // Overrides the fixture's value of true, so it has to be set after the fixture is made. With
    // the panel hidden, the "more" button is expected to show once a report comes in.
    const svtest::ScopedAppOption panelHidden (SettingsKeys::show_extended_status_bar, false);
    f.widget->setSize (200, 25);
    // The button's width depends on its text and font, so the expected rectangles are derived from
    // it and hold whatever it measures.
    const auto more = f.widget->getMoreButton().getBestWidthForHeight (25);

    EXPECT_EQ (f.widget->getMoreButton().getBounds(), juce::Rectangle<int> (200 - more, 0, more, 25));
    // The text gives up the button's width and a gap of 4. If the button measured 50, for example,
    // 200 - 50 - 4 = 146 pixels would be left.
    EXPECT_EQ (f.widget->getTextArea (20), juce::Rectangle<int> (0, 3, 200 - more - 4, 18));

    f.report (user_content::Scanning, 1, 0, 0, 0.0);
    ASSERT_TRUE (f.widget->getMoreButton().isVisible());
    const auto withButton = f.widget->getPreferredWidth (20);
    f.widget->getMoreButton().setVisible (false);
    // Hiding the button takes its width and the gap of 4 off the preferred width. The button is
    // measured at 20 here because the preferred width was asked for with 20, not at the widget's
    // height of 25.
    EXPECT_EQ (f.widget->getPreferredWidth (20), withButton - f.widget->getMoreButton().getBestWidthForHeight (20) - 4);
    EXPECT_EQ (f.widget->getTextArea (20).getWidth(), 200);
}
} // namespace
