// The first-steps tutorial driven step by step with the real lessons over a stand-in browser
// and DAW link: where each button leads and what it logs, which buttons show, the waiting steps,
// the spotlight chain, the dimming, closing and its question, and a browser that goes first.

#include <audition/sv_remote_player_interfaces.h>
#include <browser/sv_custom_url_handler.h>
#include <common/sv_message_pump.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <foundation/z_crash_submitter.h>
#include <help/firststeps/sv_first_steps.h>
#include <ui/sv_alert_window.h>
#include <ui/sv_notify_windows.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <atomic>

namespace
{
//==============================================================================
/** A DAW link whose connection the test sets. */
class TutorialTestPlayer : public RemotePreviewPlayerInterface
{
public:
    // Connection and readiness come from the same flag, so the tests have no state of "connected
    // but not ready" to consider.
    bool isConnected() const override { return connected; }
    bool isReadyToPlay() const override { return connected; }
    juce::String getHostDescription() const override { return "Test DAW"; }
    void disconnect() override { connected = false; }
    // Does nothing, so the link is connected only when a test sets the flag itself.
    void connectToPlugin (const RemotePluginInstance&) override {}

    std::atomic<bool> connected{false};
};

/** A selection with one item. */
class TutorialTestSelection : public CloudItemSelectionProvider
{
public:
    TutorialTestSelection() : CloudItemSelectionProvider (nullptr) {}

    double getSelectedBpm() override { return -1.0; }
    bool selectItem (const juce::Uuid&, int) override { return false; }
    // Returns one default item whatever limit is asked for, which is enough for the selection not
    // to be empty.
    std::vector<CloudItem> getSelectedItems (int) override { return {CloudItem()}; }
};

/** The browser as far as the tutorial sees it: a connect button and a tags button inside, the
    spotlight and dimming it is asked for, a selection model and a DAW link.
*/
class TutorialTestBrowser : public juce::Component,
                            public FirstStepsBrowser
{
public:
    TutorialTestBrowser()
    {
        // One button is given only a component ID and the other only a name, so the spotlight test
        // has to recognise a clicked component by either of them.
        connectButton.setComponentID ("status_bar_connect_button");
        tagsButton.setName ("tags_button");
        addAndMakeVisible (connectButton);
        addAndMakeVisible (tagsButton);
    }

    juce::Component& getBrowserComponent() override { return *this; }

    void highlightComponent (const juce::String& name, int kind) override
    {
        // Keeps the latest request only; nothing is drawn. An empty name is recorded like any
        // other, which is how tests see that a step spotlights nothing.
        highlighted = {name, kind};
        ++numHighlights;
    }

    void setDimmed (bool shouldBeDimmed) override { dimmed = shouldBeDimmed; }
    bool isDimmed() const noexcept override { return dimmed; }
    SelectionManager& getSelectionManager() override { return selection; }
    // The link is a member of the browser and dies with it, so a tutorial that outlives its
    // browser must not keep using this pointer.
    RemotePreviewPlayerInterface* getRemotePreviewPlayer() override { return &player; }

    juce::Component connectButton, tagsButton;
    // Starts with a value that no step in these tests asks for. A step without a spotlight asks
    // for an empty name and 0, so the tests can tell that request from none having been made.
    std::pair<juce::String, int> highlighted{"(none)", -1};
    int numHighlights = 0;
    bool dimmed = false;
    SelectionManager selection;
    TutorialTestPlayer player;
};

/** Takes the commands the action rows invoke. */
class TutorialTestCommands : public juce::ApplicationCommandTarget
{
public:
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    // The only command known here is 5203, the one that the ADD SAMPLES row is expected to invoke.
    void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.add (5203); }

    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("Add samples...", {}, "SONIVAULT", 0);
        juce::ignoreUnused (id);
    }

    bool perform (const InvocationInfo& info) override
    {
        invoked.add (info.commandID);
        return true;
    }

    juce::Array<int> invoked;
};

/** Records the answer-less moment of the question: whether the window was still there. */
class TutorialQuestionRecorder : public svtest::RecordingNotify
{
public:
    void askYesNo (int errorCode, const juce::String& title, const juce::String& message,
                   ResultCallback onResult) override
    {
        // The pointer turns null when the window is deleted, so this notes whether it was already
        // gone at the moment of asking. The base class then records the question and deals with
        // the answer.
        windowOpenWhenAsked = window != nullptr;
        svtest::RecordingNotify::askYesNo (errorCode, title, message, std::move (onResult));
    }

    juce::Component::SafePointer<juce::Component> window;
    // Starts as true, so a question that was not asked at all cannot pass for one asked after the
    // window had gone.
    bool windowOpenWhenAsked = true;
};

//==============================================================================
class FirstStepsTest : public ::testing::Test
{
protected:
    // Connects the context to the fixture's bus and commands, then nests the browser in the main
    // content of a visible window, which the tutorial centres itself over.
    FirstStepsTest()
    {
        context.messageManager = &bus;
        context.commandManager = &commands;
        commands.registerAllCommandsForTarget (&commandTarget);
        commands.setFirstCommandTarget (&commandTarget);

        mainWindow.setBounds (100, 80, 1200, 800);
        mainWindow.addToDesktop (0);
        mainWindow.setVisible (true);
        mainWindow.addAndMakeVisible (mainContent);
        mainContent.setBounds (mainWindow.getLocalBounds());
        context.mainContentComponent = &mainContent;
        browser.setBounds (mainContent.getLocalBounds());
        mainContent.addAndMakeVisible (browser);
    }

    ~FirstStepsTest() override
    {
        // Deletes a window that a test left open; after a close the pointer is null and deleting
        // it does nothing. It has to happen here, while the browser, bus and context that the
        // window uses still exist.
        delete window.getComponent();
        // Delivers what the window or its bus has left in the queue while the members are still
        // alive.
        svtest::deliverPendingMessages();
    }

    /** Opens a window with the real lessons (or the given ones). */
    TutorialView& open (std::vector<TutorialLesson> lessons = createFirstStepsLessons())
    {
        // Nothing in the fixture owns the window: closing the tutorial deletes it, and the safe
        // pointer then reads null. The returned view is part of the window and must not be used
        // after a close.
        window = new FirstSteps (context, browser, std::move (lessons));
        return window->getTutorialView();
    }

    // Like nav below, this needs an open window, as the pointer is not checked.
    TutorialView& view() { return window->getTutorialView(); }
    TutorialView::NavigationView& nav() { return view().getNavigationView(); }

    // Lesson and step count from 0, while the log counts from 1: {1, 0} is logged as "Lesson 2/4
    // Page 1".
    std::pair<int, int> position() { return {view().getCurrentLesson(), view().getCurrentStep()}; }

    /** The tutorial's log lines, in order. */
    juce::StringArray logLines() { return svtest::usageLogLinesWith (logFolder.get(), "FIRST STEPS"); }

    // Declared before the analytics manager, so the folder is there when the log is opened and is
    // removed after the manager has gone. A folder for each test keeps its log lines apart from
    // the others'.
    svtest::TempFolder logFolder;
    std::unique_ptr<SvAnalyticsManager> analytics = std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");
    SimpleMessageManager bus;
    juce::ApplicationCommandManager commands;
    TutorialTestCommands commandTarget;
    juce::Component mainWindow, mainContent;
    TutorialTestBrowser browser;
    SystemContext context;
    juce::Component::SafePointer<FirstSteps> window;
};

/** A press of the left button on the component, as JUCE hands it to the component's listeners. */
juce::MouseEvent mouseDownOn (juce::Component& target)
{
    // The target is given both as the component that receives the event and as the one it came
    // from, which lets a listener find out what was clicked. It is a single press, not a drag, at
    // the component's origin.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys::leftButtonModifier,
                             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, {}, now, 1, false);
}

/** A press or release of the left button at a point of a window, handed in as its native
    window hands it to JUCE: through the window's peer, so that JUCE's own mouse state follows.
*/
void sendButtonThroughPeer (juce::Component& window, juce::Point<int> positionInWindow, bool down)
{
    auto* peer = window.getPeer();
    // A fatal assertion in a helper returns from the helper only. The calling test goes on and has
    // to notice by itself that the click had no effect.
    ASSERT_NE (peer, nullptr) << "the window is not on the desktop";
    // Press and release differ only in the modifiers: with the left button's flag set JUCE sees it
    // go down, and with no flag it sees it come up.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, positionInWindow.toFloat(),
                            down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}

enum class Press
{
    next,
    back,
    skip
};
} // namespace

//==============================================================================
TEST_F (FirstStepsTest, TheWindowIsOnTopCentredOverTheMainWindowAndDimsTheBrowser)
{
    open();

    EXPECT_EQ (window->getName(), "First Steps");
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_FALSE (window->isOpaque());
    EXPECT_EQ (window->getWidth(), 710);
    EXPECT_EQ (window->getHeight(), 414);
    EXPECT_EQ (window->getScreenBounds().getCentre(), mainWindow.getScreenBounds().getCentre());
    EXPECT_EQ (view().getBounds(), window->getLocalBounds());
    EXPECT_TRUE (browser.dimmed);
    EXPECT_EQ (browser.highlighted, (std::pair<juce::String, int>{"", 0})) << "the first step spotlights nothing";

    // Moved away, it comes back to the middle with the next step.
    mainWindow.setTopLeftPosition (300, 200);
    view().showNextStep();
    EXPECT_EQ (window->getScreenBounds().getCentre(), mainWindow.getScreenBounds().getCentre());
}

TEST_F (FirstStepsTest, EachButtonMovesAsItsRuleSaysAndLogsThePositionBeforeTheMove)
{
    open();

    // One continuous walk: each row starts where the row before it ended. Next goes to the
    // following page, or to the next lesson after the last one; skip goes to the next lesson. Back
    // from a lesson's first page leads to the first page of the lesson before, not its last, as
    // {1, 0} to {0, 0} shows although that lesson has two pages. At either end the position stays,
    // but the press is still logged.
    const struct
    {
        Press press;
        std::pair<int, int> after;
        const char* logged; // the message, then the position before the move
    } cases[] = {
        {Press::next, {0, 1}, "NEXT at position;; additional_data=Lesson 1/4 Page 1 (Welcome)"},
        {Press::next, {1, 0}, "NEXT at position;; additional_data=Lesson 1/4 Page 2 (Welcome)"},
        {Press::skip, {2, 0}, "SKIP at position;; additional_data=Lesson 2/4 Page 1 (Syncing Sonivault with your DAW)"},
        {Press::back, {1, 0}, "BACK at position;; additional_data=Lesson 3/4 Page 1 (Add your existing samples)"},
        {Press::skip, {2, 0}, "SKIP at position;; additional_data=Lesson 2/4 Page 1 (Syncing Sonivault with your DAW)"},
        {Press::next, {2, 1}, "NEXT at position;; additional_data=Lesson 3/4 Page 1 (Add your existing samples)"},
        {Press::back, {2, 0}, "BACK at position;; additional_data=Lesson 3/4 Page 2 (Add your existing samples)"},
        {Press::skip, {3, 0}, "SKIP at position;; additional_data=Lesson 3/4 Page 1 (Add your existing samples)"},
        {Press::skip, {3, 0}, "SKIP at position;; additional_data=Lesson 4/4 Page 1 (Time to explore)"},
        {Press::next, {3, 0}, "NEXT at position;; additional_data=Lesson 4/4 Page 1 (Time to explore)"},
        {Press::back, {2, 0}, "BACK at position;; additional_data=Lesson 4/4 Page 1 (Time to explore)"},
        {Press::back, {1, 0}, "BACK at position;; additional_data=Lesson 3/4 Page 1 (Add your existing samples)"},
        {Press::back, {0, 0}, "BACK at position;; additional_data=Lesson 2/4 Page 1 (Syncing Sonivault with your DAW)"},
        {Press::back, {0, 0}, "BACK at position;; additional_data=Lesson 1/4 Page 1 (Welcome)"},
    };

    // Calls the view directly and runs no messages in between, so the polling timer gets no chance
    // to move the walk along.
    for (const auto& c : cases)
    {
        switch (c.press)
        {
            case Press::next: view().showNextStep(); break;
            case Press::back: view().showPreviousStep(); break;
            case Press::skip: view().skipLesson(); break;
        }

        EXPECT_EQ (position(), c.after) << c.logged;
    }

    const auto lines = logLines();
    // Fatal, because the loop below uses the line's index to look up its row in the table. Equal
    // counts also show that the presses at both ends were logged.
    ASSERT_EQ (lines.size(), (int)std::size (cases)) << lines.joinIntoString ("\n");

    for (int i = 0; i < lines.size(); ++i)
    {
        EXPECT_TRUE (lines[i].contains ("criticality=INFO")) << lines[i];
        EXPECT_TRUE (lines[i].contains (juce::String ("FIRST STEPS: user pressed ") + cases[i].logged)) << lines[i];
    }
}

TEST_F (FirstStepsTest, TheButtonsShowAsTheStepAllows)
{
    open();

    const struct
    {
        const char* where;
        // Moves on from the row before, so the rows cannot be reordered: {0, 0}, then {1, 0} after
        // two steps, {2, 0} after a skip, the same step with its folder added, and {3, 0} after
        // another skip.
        std::function<void()> reach;
        // Visible and enabled are separate: the connect step hides the next button while it waits,
        // whereas the add-folder step shows it disabled. On the last step it is hidden and yet
        // enabled.
        bool back, next, nextEnabled, skip;
        const char* skipText;
        bool label;
        // Checked even where the label is hidden, because a waiting step already holds the text
        // that it will show once it is complete.
        const char* labelText;
        bool getStarted;
    } cases[] = {
        {"welcome", [] {}, false, true, true, true, "SKIP STEP", false, "", false},
        {"connect step, no plug-in", [this] { view().showNextStep(); view().showNextStep(); },
         true, false, false, true, "CONNECT LATER", false, "CONNECTED", false},
        {"add-folder step, waiting", [this] { view().skipLesson(); }, true, true, false, true,
         "SKIP STEP", false, "SAMPLES LOADED", false},
        {"add-folder step, folder added",
         [this]
         {
             bus.post<FirstStepsEventMessage> (juce::String ("event_added_folder"));
             svtest::deliverPendingMessages();
             // Stands in for a tick of the timer: the event alone is only remembered, and the
             // buttons change when completion is checked again.
             nav().recheckCompletion();
         },
         true, true, true, false, "SKIP STEP", true, "SAMPLES LOADED", false},
        {"last step", [this] { view().skipLesson(); }, true, false, true, false, "SKIP STEP",
         false, "", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        c.reach();
        EXPECT_EQ (nav().getBackButton().isVisible(), c.back);
        EXPECT_EQ (nav().getNextButton().isVisible(), c.next);
        EXPECT_EQ (nav().getNextButton().isEnabled(), c.nextEnabled);
        EXPECT_EQ (nav().getSkipButton().isVisible(), c.skip);
        EXPECT_EQ (nav().getSkipButton().getButtonText(), c.skipText);
        EXPECT_EQ (nav().getCompletedLabel().isVisible(), c.label);
        EXPECT_EQ (nav().getCompletedLabel().getText(), c.labelText);
        EXPECT_EQ (nav().getGetStartedButton().isVisible(), c.getStarted);
        EXPECT_EQ (nav().isTimerRunning(), !nav().isStepComplete()) << "polls only while incomplete";
    }

    // JUCE reports an interval of 0 for a stopped timer. Going back leads to the add-folder step,
    // which waits afresh although a folder was added before, so the polling starts again.
    EXPECT_EQ (nav().getTimerInterval(), 0);
    view().showPreviousStep();
    EXPECT_EQ (nav().getTimerInterval(), TutorialView::NavigationView::pollInterval);
}

TEST_F (FirstStepsTest, TheConnectStepMovesOnByItselfOnlyTheFirstTime)
{
    open();
    view().showNextStep();
    view().showNextStep();
    ASSERT_EQ (position(), (std::pair<int, int>{1, 0}));
    EXPECT_EQ (browser.highlighted, (std::pair<juce::String, int>{"status_bar_connect_button", 0}));

    // Without a plug-in the polling finds nothing.
    nav().recheckCompletion();
    EXPECT_EQ (position(), (std::pair<int, int>{1, 0}));
    EXPECT_EQ (view().getConnectCount(), 0);

    // Changing the flag tells nobody; the step finds out at its next check, which the following
    // line makes by hand.
    browser.player.connected = true;
    nav().recheckCompletion();
    EXPECT_EQ (position(), (std::pair<int, int>{1, 1})) << "the confirming page follows";
    // The count goes up when the step is found connected. From 0 to 1 the tutorial moves on by
    // itself; from 1 to 2, on coming back below, it stays so that the user can read the page.
    EXPECT_EQ (view().getConnectCount(), 1);
    EXPECT_EQ (browser.highlighted, (std::pair<juce::String, int>{"", 0}));

    const auto lines = logLines();
    ASSERT_FALSE (lines.isEmpty());
    // Moving on by itself goes the same way as the button and leaves the same log line, with the
    // position before the move.
    EXPECT_TRUE (lines[lines.size() - 1].endsWith (
        "FIRST STEPS: user pressed NEXT at position;; additional_data=Lesson 2/4 Page 1 (Syncing Sonivault with your DAW)"))
        << lines[lines.size() - 1];

    // Coming back: complete at once, but it waits for the next button now.
    view().showPreviousStep();
    EXPECT_EQ (position(), (std::pair<int, int>{1, 0}));
    EXPECT_EQ (view().getConnectCount(), 2);
    EXPECT_TRUE (nav().getNextButton().isVisible());
    EXPECT_TRUE (nav().getNextButton().isEnabled());
    EXPECT_TRUE (nav().getCompletedLabel().isVisible());
    EXPECT_EQ (nav().getCompletedLabel().getText(), "CONNECTED");
    EXPECT_FALSE (nav().getSkipButton().isVisible());
}

TEST_F (FirstStepsTest, AnAlreadyConnectedPlugInSkipsStraightToTheConfirmation)
{
    browser.player.connected = true;
    open();
    // The second call would normally stop at {1, 0}. With the link already up the connect step
    // completes as it is shown, without a poll, and the confirming page at {1, 1} follows within
    // the same call.
    view().showNextStep();
    view().showNextStep();
    EXPECT_EQ (position(), (std::pair<int, int>{1, 1}));
    EXPECT_EQ (view().getConnectCount(), 1);
    EXPECT_TRUE (nav().getBackButton().isVisible());
    EXPECT_TRUE (nav().getNextButton().isEnabled());
}

TEST_F (FirstStepsTest, EventsCountOnlyForTheStepThatShows)
{
    open();
    const auto added = [this]
    {
        bus.post<FirstStepsEventMessage> (juce::String ("event_added_folder"));
        svtest::deliverPendingMessages();
    };

    added(); // before the step shows: dropped
    // Two skips lead from {0, 0} over {1, 0} to the add-folder step. The event posted beforehand
    // must not have been kept for it.
    view().skipLesson();
    view().skipLesson();
    ASSERT_EQ (position(), (std::pair<int, int>{2, 0}));
    nav().recheckCompletion();
    EXPECT_FALSE (nav().isStepComplete());

    // The event's name has to match exactly: another event, an empty name and the right name with
    // a space at its end all leave the step waiting.
    for (auto* other : {"soundSelected", "", "event_added_folder "})
    {
        bus.post<FirstStepsEventMessage> (juce::String (other));
        svtest::deliverPendingMessages();
        nav().recheckCompletion();
        EXPECT_FALSE (nav().isStepComplete()) << "'" << other << "'";
    }

    added();
    EXPECT_FALSE (nav().isStepComplete()) << "noticed by the polling, not at once";
    nav().recheckCompletion();
    EXPECT_TRUE (nav().isStepComplete());
    EXPECT_EQ (position(), (std::pair<int, int>{2, 0})) << "it does not move on by itself";

    // Shown again, the step waits for a new folder.
    view().showNextStep();
    // Goes to {2, 1} and back. Showing the step again clears both the navigation's completion and
    // the mark on the page's action row.
    view().showPreviousStep();
    ASSERT_EQ (position(), (std::pair<int, int>{2, 0}));
    EXPECT_FALSE (nav().isStepComplete());
    EXPECT_FALSE (view().getPageContent().isActionCompleted());
}

TEST_F (FirstStepsTest, TheAddSamplesButtonInvokesTheCommandLater)
{
    open();
    view().skipLesson();
    view().skipLesson();

    // The first row of this page has to be the kind with a button. For any other kind the cast
    // gives null, and the assertion ends the test before the row is used.
    auto* row = dynamic_cast<PageContentView::ActionBulletpointView*> (view().getPageContent().getRow (0));
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->getButton().getButtonText(), "ADD SAMPLES");
    EXPECT_EQ (row->getButton().getProperties()["style"].toString(), "primary");

    row->getButton().triggerClick();
    svtest::deliverPendingMessages(); // the click
    // The click is posted, and the command is invoked later still, so delivering the click may not
    // be enough and the test waits for the command.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !commandTarget.invoked.isEmpty(); }));
    // This constructor makes an array holding the one value 5203, not 5203 elements, so a command
    // invoked twice would fail here.
    EXPECT_EQ (commandTarget.invoked, juce::Array<int> (5203));
}

TEST_F (FirstStepsTest, TheSpotlightChainFollowsClicksOnTheLastEntry)
{
    TutorialStep step (TutorialPage ("Two places", {}));
    // The list is worked off from its end: the last entry is lit first, and a click on it removes
    // it and lights the one before. The last one remaining stays lit.
    step.highlights = {{"tags_button", 3}, {"status_bar_connect_button", 0}};
    std::vector<TutorialLesson> lessons;
    lessons.push_back (TutorialLesson ("Chain", {step}));
    open (std::move (lessons));

    EXPECT_EQ (browser.highlighted, (std::pair<juce::String, int>{"status_bar_connect_button", 0}));

    const struct
    {
        juce::Component* clicked;
        std::pair<juce::String, int> shown;
        // How many entries remain after the click. It starts at 2, falls to 1 with the click on
        // the connect button, and stays at 1 because a single entry is not removed.
        size_t left;
    } cases[] = {
        {&browser.tagsButton, {"status_bar_connect_button", 0}, 2},    // not the last entry
        {&browser, {"status_bar_connect_button", 0}, 2},               // elsewhere
        {&browser.connectButton, {"tags_button", 3}, 1},               // the last entry, by its id
        {&browser.tagsButton, {"tags_button", 3}, 1},                  // one entry: nothing changes
    };

    // The rows share one tutorial, so the order counts: the tags button is clicked once while it
    // is not the last entry and once when it is the only one.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.clicked->getName() + c.clicked->getComponentID());
        // What the desktop hands its global mouse listeners for a press on the component.
        view().getGlobalClickListener().mouseDown (mouseDownOn (*c.clicked));
        EXPECT_EQ (browser.highlighted, c.shown);
        EXPECT_EQ (view().getHighlights().size(), c.left);
    }
}

TEST_F (FirstStepsTest, AStepMayLeaveTheBrowserBrightAndClosingBrightensIt)
{
    TutorialStep dark (TutorialPage ("Dark", {}));
    TutorialStep bright (TutorialPage ("Bright", {}));
    bright.dimBrowser = false;
    std::vector<TutorialLesson> lessons;
    lessons.push_back (TutorialLesson ("Light", {dark, bright, dark}));
    open (std::move (lessons));

    // The states after the first and second move. The tutorial opens on a dark step, so the
    // sequence is dimmed, bright, dimmed, and a bright step does not affect the one after it.
    const bool expected[] = {false, true};

    for (auto dimmedAfter : expected)
    {
        view().showNextStep();
        EXPECT_EQ (browser.dimmed, dimmedAfter);
    }

    // Called while the third step has the browser dimmed, so the brightness checked below comes
    // from closing. The call deletes the window, after which view() must not be used.
    view().closeCallback();
    EXPECT_EQ (window.getComponent(), nullptr);
    EXPECT_FALSE (browser.dimmed);
}

TEST_F (FirstStepsTest, GetStartedAndTheCloseCrossStoreWhetherToShowItAgain)
{
    const struct
    {
        const char* how;
        bool answerYes;
        bool stored;
        bool asked;
        const char* logged;
    } cases[] = {
        {"get started", false, false, false, "FIRST STEPS: user completed last step!"},
        {"cross, Yes", true, true, true, "FIRST STEPS: user abandoned at position;; additional_data=Lesson 1/4 Page 1 (Welcome)"},
        {"cross, No", false, false, true, "FIRST STEPS: user abandoned at position;; additional_data=Lesson 1/4 Page 1 (Welcome)"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        // Begins with the opposite of the expected value, so a close that stores nothing cannot
        // pass.
        svtest::ScopedAppOption option (SettingsKeys::show_first_steps, !c.stored);
        TutorialQuestionRecorder notify;
        notify.nextAnswer = c.answerYes;
        auto& tutorial = open();
        // Can only be set once the window is open; the recorder checks this pointer when the
        // question comes.
        notify.window = window.getComponent();

        // The row's text chooses the path, so rewording "get started" in the table would send that
        // row to the close cross.
        if (juce::String (c.how) == "get started")
            tutorial.getStarted();
        else
        {
            auto& cross = tutorial.getPageView().getTitleView().getCloseButton();
            // The cross acts on the press itself, so no release is sent. By the next line the
            // window, and the cross with it, has been deleted.
            cross.mouseDown (mouseDownOn (cross));
        }

        EXPECT_EQ (window.getComponent(), nullptr);
        EXPECT_EQ ((bool)zel::getAppOptions()->getValue (SettingsKeys::show_first_steps), c.stored);
        // Fatal, as the first entry is read below. Get started must not ask at all: it stores
        // false directly.
        ASSERT_EQ (notify.shown.size(), c.asked ? 1u : 0u);

        if (c.asked)
        {
            EXPECT_EQ (notify.shown[0].title, "");
            EXPECT_EQ (notify.shown[0].message, "Show tutorial next time you start sonivault?");
            EXPECT_FALSE (notify.windowOpenWhenAsked) << "asked after the window went";
        }

        const auto lines = logLines();
        ASSERT_FALSE (lines.isEmpty());
        // The three rows write to the same log folder, so only the last line belongs to the row
        // being run.
        EXPECT_TRUE (lines[lines.size() - 1].endsWith (c.logged)) << lines[lines.size() - 1];
    }
}

TEST_F (FirstStepsTest, OneClickOnTheQuestionAfterTheCrossAnswersIt)
{
    // The cross deletes its window inside its own press, so the release of that press never
    // arrives anywhere: the question must still take the very next click.
    const struct
    {
        // The second button stands for "do not show again" and stores false; the first stores
        // true.
        int button;
        bool stored;
    } cases[] = {{SvNotify::secondButton, false}, {SvNotify::firstButton, true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        svtest::ScopedAppOption option (SettingsKeys::show_first_steps, !c.stored);
        // Uses the real question window and not the recorder, because the point is how a real
        // click reaches it.
        SvNotifyWindows notify;
        auto& tutorial = open();
        auto& cross = tutorial.getPageView().getTitleView().getCloseButton();
        // Sent through the native window's peer so that JUCE itself registers the button as down;
        // calling mouseDown directly would leave its mouse state untouched. The cross's centre is
        // converted to the window's coordinates, which the helper expects.
        sendButtonThroughPeer (*window, window->getLocalPoint (&cross, cross.getLocalBounds().getCentre()), true);

        ASSERT_EQ (window.getComponent(), nullptr);
        ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1) << "one question";
        // Becomes null when the question is deleted, which is how the wait below sees that it was
        // answered.
        juce::Component::SafePointer<SvAlertWindow> question (
            dynamic_cast<SvAlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0)));
        ASSERT_NE (question.getComponent(), nullptr);
        EXPECT_EQ (question->getName(), "");
        ASSERT_EQ (question->getNumButtons(), 2);
        svtest::deliverPendingMessages();

        // Worked out once before the click, since the question and its buttons may be gone by the
        // time of the release.
        const auto target = question->getButton (c.button)->getBounds().getCentre();
        sendButtonThroughPeer (*question, target, true);
        sendButtonThroughPeer (*question, target, false);

        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return question == nullptr; })) << "one click did not answer";
        EXPECT_EQ ((bool)zel::getAppOptions()->getValue (SettingsKeys::show_first_steps), c.stored);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

        // Reached with a window only if the click failed. Dismissing it keeps a modal question
        // from blocking the next row and the tests after it.
        if (question != nullptr)
            question->dismiss();

        svtest::pumpMessagesUntil ([&] { return question == nullptr; });
    }
}

TEST_F (FirstStepsTest, ASelectionInTheBrowserIsAnnouncedAsSoundSelected)
{
    open();
    juce::StringArray events;
    // Listens on the bus that the tutorial posts to, so it receives the same announcement that the
    // steps would.
    SimpleHandler<FirstStepsEventMessage> recorder (bus, [&events] (const juce::String& e) { events.add (e); });

    TutorialTestSelection selection;
    browser.selection.setSelectionProvider (&selection);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&events] { return !events.isEmpty(); }));
    EXPECT_EQ (events, juce::StringArray ("soundSelected"));
    // The provider is local to this test while the selection model belongs to the fixture and
    // lives longer, so it is detached before it goes out of scope.
    browser.selection.setSelectionProvider (nullptr);
}

TEST_F (FirstStepsTest, ABrowserThatGoesFirstIsLeftAlone)
{
    // Held by a pointer so that the test can destroy it while the tutorial is still open. The
    // window is created directly below because open() would hand it the fixture's browser.
    auto gone = std::make_unique<TutorialTestBrowser>();
    mainContent.addAndMakeVisible (*gone);
    window = new FirstSteps (context, *gone, createFirstStepsLessons());
    auto& tutorial = window->getTutorialView();
    EXPECT_TRUE (gone->dimmed);
    // A JUCE component leaves its parent when it is destroyed, so the main content keeps no
    // reference to it.
    gone.reset();

    EXPECT_EQ (tutorial.getBrowser(), nullptr);
    tutorial.showNextStep(); // spotlight and dimming would reach the deleted browser
    tutorial.showNextStep();
    nav().recheckCompletion(); // the connect step reads the browser's DAW link
    // With no browser there is no link to ask, so the connect step counts as still waiting and not
    // as connected.
    EXPECT_FALSE (nav().isStepComplete());
    // Closing normally brightens the browser again; here it has to manage without one and still
    // delete the window.
    tutorial.closeCallback();
    EXPECT_EQ (window.getComponent(), nullptr);
}
