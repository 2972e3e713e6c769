// What follows a run of the real program that did not end in order, and how a run is ended in
// order from outside. After a kill, the next start asks "Recover last workspace?": the question
// stays in sight and takes the keys, and the "First Steps" window waits until it is answered,
// then opens and answers its buttons. A SIGTERM to the virtual display runner that the run
// script uses reaches the program, which quits in order before its display goes. Pictures of the
// question and of the tutorial after it are kept (unclean_exit_*.png).

#include "app_window_driver.h"

#include <common/sv_child_program.h>
#include <common/sv_message_pump.h>
#include <common/sv_scoped_environment.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

namespace uncleanexittest
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

const juce::String questionTitle ("Sonivault exited unexpectedly");

class UncleanExitEndToEndTest : public SignedOutAppTest
{
protected:
    void SetUp() override
    {
        SignedOutAppTest::SetUp();

        if (HasFatalFailure())
            return;

        ASSERT_TRUE (storeLogin ("alice", password));
    }

    // An autosave a second instead of every 15 s, so that a run soon leaves one behind.
    svtest::ScopedEnvironmentVariable quickAutosave{"SONIVAULT_WORKSPACE_AUTOSAVE_MS", "1000"};

    juce::File autoSave() const
    {
        return data.getChildFile ("alice/local/workspaceState").getChildFile ("autoSave.svstate");
    }

    int countWelcomeWindows (const juce::String& kind) const
    {
        return countLines ("alice/local/app.log", "message=welcome windows;; additional_data=" + kind);
    }

    /** The share of the area's pixels that have the colour exactly. */
    static float shareOfColour (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour colour)
    {
        area = area.getIntersection (picture.getBounds());
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += picture.getPixelAt (x, y) == colour ? 1 : 0;

        return area.isEmpty() ? 0.0f : (float)count / (float)(area.getWidth() * area.getHeight());
    }

    /** A first run that leaves an autosave behind and is then killed, as a crash would end it. */
    void runAndKill()
    {
        auto first = start();
        ASSERT_TRUE (first->started());
        ASSERT_TRUE (waitFor (*first, [&] { return autoSave().existsAsFile(); })) << "no autosave was written";
        ::kill (first->getPid(), SIGKILL);
        ASSERT_TRUE (first->waitForExit());
        ASSERT_EQ (first->getExitCode(), 128 + SIGKILL);

        // Its window images live in shared memory that nothing frees once their program is gone.
        EXPECT_TRUE (svtest::sharedMemoryMadeBy (first->getPid()).empty())
            << "the killed program's shared memory was left behind";
    }
};

TEST_F (UncleanExitEndToEndTest, TheRecoveryQuestionStaysInFrontAndTheFirstStepsWaitForItsAnswer)
{
    ASSERT_NO_FATAL_FAILURE (runAndKill());

    // The next start is one with the tutorial on, as for a new user.
    ASSERT_TRUE (setAppOption (SettingsKeys::show_first_steps.toString(), "1"));
    auto app = start();
    ASSERT_TRUE (app->started());
    const auto question = findProgramWindow (*app, questionTitle);
    ASSERT_TRUE (question.isNotEmpty()) << "no recovery question after the kill";

    // While the question is open the start-up goes no further: no welcome window, and nothing
    // covers the question, whose own fill shows over most of it.
    svtest::pumpMessagesFor (3000);
    EXPECT_EQ (countWelcomeWindows ("first steps"), 0) << "the tutorial opened over the question";
    EXPECT_TRUE (findProgramWindow (*app, "First Steps", 0).isEmpty());

    svtest::runXdotool ({"mousemove", "--sync", "0", "0"});
    const auto asked = svtest::keepScreenPicture ("unclean_exit_question.png");
    const auto questionArea = svtest::getWindowGeometry (question);
    ASSERT_FALSE (questionArea.isEmpty());
    EXPECT_GT (shareOfColour (asked, questionArea.reduced (20), SvColours::dialogBg), 0.5f)
        << "the question at " << questionArea.toString() << " is covered";

    // Its first button, "Yes", has the focus: Return answers it, and only then does the
    // tutorial open.
    ASSERT_TRUE (svtest::runXdotool ({"windowfocus", "--sync", question}).exitCode == 0);
    ASSERT_TRUE (svtest::runXdotool ({"key", "Return"}).exitCode == 0);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return findProgramWindow (*app, questionTitle, 0).isEmpty(); }))
        << "Return did not answer the question";

    ASSERT_TRUE (waitFor (*app, [&] { return countWelcomeWindows ("first steps") > 0; }))
        << "the tutorial never opened after the answer";
    const auto tutorial = findProgramWindow (*app, "First Steps");
    ASSERT_TRUE (tutorial.isNotEmpty());

    // Its next button is taken: nothing holds the input any more. The click waits until the
    // window shows the button where it is sent; a click that is lost all the same is sent again,
    // but not one that moved the tutorial on (its back button shows then), so that its log line
    // must come.
    const auto nextPressed = [&]
    { return countLines ("alice/local/app.log", "FIRST STEPS: user pressed NEXT at position") > 0; };
    const auto backButton = [&] { return svtest::screenAreaOfWindow (tutorial, {27, 368, 75, 31}); };
    ASSERT_TRUE (
        svtest::waitUntilAreaSettles (*app, svtest::screenAreaOfWindow (tutorial, {608, 368, 75, 31})))
        << "the tutorial never showed its next button";
    EXPECT_TRUE (svtest::sendUntil (
        *app, {{"mousemove", "--sync", "--window", tutorial, "645", "383", "click", "1"}},
        [&] { return nextPressed() || svtest::showsDetail (svtest::captureScreenArea (backButton())); }))
        << "the tutorial's next button did nothing";
    EXPECT_TRUE (waitFor (*app, nextPressed))
        << "the tutorial moved on without the log line of its next button";
    svtest::runXdotool ({"mousemove", "--sync", "0", "0"});
    svtest::pumpMessagesFor (1000);
    svtest::keepScreenPicture ("unclean_exit_tutorial_after_answer.png");

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
    EXPECT_EQ (app->getExitCode(), 0);
}

TEST_F (UncleanExitEndToEndTest, ASigtermToTheVirtualDisplayRunnerQuitsTheProgramInOrder)
{
    ASSERT_TRUE (svtest::canStartVirtualDisplay());

    // The program on a display of the runner's own, as the run script starts it without one.
    const auto output = folder / "runner_output.txt";
    const auto errors = folder / "runner_errors.txt";
    const auto runner = svtest::spawnProgram (svtest::virtualDisplayRunner(), {SONIVAULT_APP_PATH}, output, errors,
                                              {{"SONIVAULT_DATA_DIR", data.getFullPathName().toStdString()},
                                               {"SONIVAULT_ASSETS_DIR", assets.getFullPathName().toStdString()}});
    ASSERT_GT (runner, 0);

    int status = 0;
    bool ended = false;
    const auto hasEnded = [&]
    {
        ended = ended || ::waitpid (runner, &status, WNOHANG) == runner;
        return ended;
    };

    const auto startedUp = svtest::pumpMessagesUntil ([&] { return countStartupsDone() > 0 || hasEnded(); }, 120000);
    const auto closedInOrder = [&]
    { return countLinesOfLogAnywhere ("app.log", "message=application_closed_after_seconds"); };

    if (!ended)
        ::kill (runner, SIGTERM);

    // The runner waits for the program, which quits in order, and ends with its status.
    const auto quit = svtest::pumpMessagesUntil (hasEnded, 120000);

    if (!quit)
    {
        ::kill (runner, SIGKILL);
        ::waitpid (runner, &status, 0);
    }

    ASSERT_TRUE (startedUp && countStartupsDone() > 0) << errors.loadFileAsString();
    ASSERT_TRUE (quit) << "the runner did not end after SIGTERM";
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0)
        << "status " << status << ": " << errors.loadFileAsString();
    EXPECT_EQ (closedInOrder(), 1) << "the program did not quit in order";
    EXPECT_EQ (countLinesOfLogAnywhere ("app.log", "quit requested by a signal"), 1)
        << "the quit does not say what asked for it";
    EXPECT_FALSE (autoSave().existsAsFile() && !autoSave().getSiblingFile ("onClose.svstate").existsAsFile())
        << "the next start would take this run for a crash";
}
} // namespace uncleanexittest
