#pragma once

// Driving the real program's window from outside, as a user would: keys and clicks through
// xdotool, and a picture of the display taken with Xlib. The fixture below gives each test a
// stand-in web service and a data folder whose stored user still has to log in.

#include "app_process.h"
#include "app_service_fixture.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace svtest
{
/** Where an executable program of that name is on the search path, or an empty file when it is
    not installed.
*/
juce::File findProgram (const juce::String& name);

/** Where xdotool is on the search path, or an empty file when it is not installed. */
juce::File findXdotool();

/** What one xdotool run gave: finished is false when it could not start or had to be killed. */
struct XdotoolResult
{
    bool finished = false;
    int exitCode = -1;
    juce::String output;
};

/** Runs xdotool with the test's environment, so it talks to the test's display. Every call
    the tests make returns at once or after a short wait for the X server; the limit only keeps a
    broken display from hanging the test.
*/
XdotoolResult runXdotool (const juce::StringArray& arguments);

/** The id of the program's visible top-level window, once it exists; empty when none showed
    within a minute or the program ended first (what the screen showed then is kept, as
    keepFailureEvidence does).
*/
juce::String findAppWindow (AppProcess& app);

/** Where the window lies on the screen, as `xdotool getwindowgeometry` gives it; empty when
    xdotool could not tell.
*/
juce::Rectangle<int> getWindowGeometry (const juce::String& window);

/** Keeps what the display shows at a failed step, for a person to read after the run: a picture
    of the whole screen and the list of top-level windows (their names, processes, places and
    whether they show), in the test output folder, each file named after the running test, the
    step's place in it and the step. Gives a sentence that names both files, for the failure's
    message.
*/
juce::String keepFailureEvidence (const juce::String& step);

/** Gives the program's window the keyboard focus and runs the xdotool commands one after the
    other. It first lets the window settle for half a second, as it may just have changed what
    it shows.
*/
::testing::AssertionResult sendToAppWindow (AppProcess& app,
                                            std::initializer_list<juce::StringArray> commands);
::testing::AssertionResult sendToAppWindow (AppProcess& app, const std::vector<juce::StringArray>& commands);

/** Closes the news window that the start shows, so that it covers nothing: its "CLOSE" button
    lies at the right end of the button row at its bottom. Each click waits until the button row
    is drawn and stays as it is; clicks again, for a minute at the most, while the window stays
    (its page may still be loading); returns once none is visible.
*/
void closeNewsWindow();

/** Waits until the program shows its news window (at most showLimitMs), then closes it as
    closeNewsWindow() does; false when it showed and stayed open.
*/
bool closeNewsWindowOnceShown (AppProcess& app, int showLimitMs = 30000);

/** A visible window of the program with exactly this title, waited for at most limitMs (less once
    the program has ended); empty when none shows. A search that waited longer than a few seconds
    in vain keeps what the screen showed (keepFailureEvidence); a shorter one only asks.
*/
juce::String findProgramWindow (AppProcess& app, const juce::String& title, int limitMs = 60000);

/** The program's open menu (a window titled "menu"), once it shows and its picture stays as it
    is: keys sent while it is still being made go to the window under it. Waited for at most
    limitMs; empty when none shows.
*/
juce::String waitForMenuWindow (AppProcess& app, int limitMs = 20000);

/** What the whole display shows now, read from the X server named by $DISPLAY; an invalid
    image when there is no display or it uses a pixel format other than true colour.
*/
juce::Image captureScreen();

/** Takes a picture of the display, expects it to show something, and keeps it in the test output
    folder as a PNG file of that name (as writeTestPicture does); gives the picture taken.
*/
juce::Image keepScreenPicture (const juce::String& fileName);

/** Whether a picture of the display holds anything: one that shows nothing, or only a flat
    fill, has fewer than 16 colours.
*/
bool showsSomething (const juce::Image& picture);

/** What one area of the display (in screen coordinates) shows now; an invalid image when there
    is no display or the area lies off it.
*/
juce::Image captureScreenArea (juce::Rectangle<int> area);

/** The area of the display that lies at an offset from a window's top-left corner; empty when
    xdotool cannot tell where the window is.
*/
juce::Rectangle<int> screenAreaOfWindow (const juce::String& window, juce::Rectangle<int> areaInWindow);

/** Whether a picture holds more than a flat fill: at least a few dozen of its pixels differ from
    its commonest colour, as text, an icon or a row's waveform do.
*/
bool showsDetail (const juce::Image& picture);

/** Whether two pictures are of one size and alike in every pixel. */
bool samePicture (const juce::Image& a, const juce::Image& b);

/** Waits until an area of the display (in screen coordinates) shows what is asked of it and
    stays the same from one picture to the next, a moment later: a view that is still being filled
    (rows arriving, a page laying out, a window fading in) does neither. A click or key sent before
    that may land on nothing, or on what the place held a moment before, and be lost. Gives up
    after limitMs, or once the program has ended; false then.
*/
::testing::AssertionResult waitUntilAreaSettles (AppProcess& app, juce::Rectangle<int> area,
                                                 const std::function<bool (const juce::Image&)>& shows = showsDetail,
                                                 int limitMs = 60000);

/** One attempt's xdotool commands, built from what the display shows at the moment they are
    sent: a button found in a picture taken before a wait, or before an earlier attempt, may have
    moved since (a panel that shows or hides moves what lies below it), and a click aimed at its
    old place lands on whatever is there now. Nothing while the target does not show.
*/
using AimedCommands = std::function<std::optional<std::vector<juce::StringArray>>()>;

/** Sends the xdotool commands to the program's window (as sendToAppWindow does), then waits for
    their effect. A click or key that did nothing is sent again, as a user would click again on a
    button that did not respond, at most attempts times in all, each waited for attemptLimitMs; the
    effect's check is asked once a turn and must hold for the command to count.

    Each attempt asks aim for its commands afresh, waiting (within the attempt's time) until it
    finds its target, so that every click goes where the target is at that moment.
*/
::testing::AssertionResult sendUntil (AppProcess& app, const AimedCommands& aim, const std::function<bool()>& effect,
                                      int attempts = 3, int attemptLimitMs = 20000);

/** sendUntil with the same commands on every attempt: keys, and clicks at places that cannot
    move (a window's own title bar, a fixed tab of a window that keeps its size).
*/
::testing::AssertionResult sendUntil (AppProcess& app, std::initializer_list<juce::StringArray> commands,
                                      const std::function<bool()>& effect, int attempts = 3,
                                      int attemptLimitMs = 20000);

/** The advice dialog's panel ("Suggestions and Advice") at full scale: its size and its fill. */
constexpr int advicePanelWidth = 500;
constexpr int advicePanelHeight = 150;

/** The advice panel on the display, found by its fill: the rows that cross it hold one run of
    the panel's colour, as wide as the panel less its frame, wherever no text or button interrupts
    it. The browser may be drawn at a reduced scale, so the runs are taken at any width from four
    fifths of the panel's up, and the rows they cover must keep the panel's proportions. Nothing
    when no panel shows.
*/
std::optional<juce::Rectangle<int>> findAdvicePanel (const juce::Image& picture);

/** Where a point of the panel, given as the dialog lays it out at full scale from the panel's
    top-left corner, lies on the display.
*/
juce::Point<int> advicePanelPoint (juce::Rectangle<int> panel, juce::Point<float> atFullScale);

/** A click on a point of the advice panel (as advicePanelPoint takes it) where the panel shows at
    the moment of the click: it sits in the middle of the page, which moves as the status panel at
    the window's foot comes and goes. The panel must show at one place in two pictures in a row.
*/
AimedCommands clickOnTheAdvicePanel (juce::Point<float> atFullScale);

//==============================================================================
/**
    A test of the real program against the local stand-in of the web service, on free ports that
    the program finds in its environment, with a certificate from an authority that the
    program's bundle trusts. The data folder holds the user name "alice" without a stored
    password, so the program asks for a login (logIn() answers it), debug logging on, and the
    account record an earlier run cached. On failure, the program's output and debug logs are
    printed.
*/
class SignedOutAppTest : public AppServiceTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Starts the program on the test's folders; its output goes to output.txt. */
    std::unique_ptr<AppProcess> start();

    /** Waits at most a minute for a state, but gives up early when the program has ended; a
        failure keeps what the screen showed then (keepFailureEvidence).
    */
    ::testing::AssertionResult waitFor (AppProcess& app, const std::function<bool()>& condition);

    /** The password goes into the field that has the focus; Return does nothing in a field, so
        Tab moves on to "LOG IN", and Return presses it. Done once the sign-in has reached the
        service; until then the password is typed again, after a click into its field, up to five
        times in all.
    */
    ::testing::AssertionResult logIn (AppProcess& app);

    /** Waits for the login window, answers it, and waits until the browser's start-up has noted
        its welcome windows and, a timer tick (half a second) later, brought its first page (the
        launch page) to the front: a tab opened before that would be covered.
    */
    ::testing::AssertionResult signInUntilTheWelcomeWindows (AppProcess& app);

    /** Waits until the browser's start-up has brought its first page to the front (the launch
        page, or the address or session file it was started with); false when it never did.
    */
    ::testing::AssertionResult waitForTheStartupTarget (AppProcess& app);

    /** How many lines of one of the program's debug logs (in the data folder) hold the text. */
    int countLines (const juce::String& logName, const juce::String& text) const;

    /** How many lines of the log files of that name, anywhere in the data folder, hold the text. */
    int countLinesOfLogAnywhere (const juce::String& fileName, const juce::String& text) const;

    int countLoginWindows() const { return countLines ("MainContentComponent.log", "showLoginWindow"); }
    int countStartupsDone() const
    {
        return countLines ("StartupManager.log", "StartupManager:: startup took");
    }

    /** How many of the service's log lines begin with the text. */
    int countServiceRequests (const std::string& start) const;

    /** Starts the stand-in again with the demo account "alice" (her collections, favourites and a
        library of catalogue items); with signIn her login is stored too, so that every start
        signs in without the login window.
    */
    ::testing::AssertionResult serveTheDemoAccount (bool signIn);

};
} // namespace svtest
