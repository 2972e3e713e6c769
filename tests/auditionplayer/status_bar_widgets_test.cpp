// The status bar's connect, feedback and loop editor buttons and the transport buttons: the
// connect button's states against a fake DAW link, its scans, menu and failure question, what it
// logs of a host, the feedback command, the loop editor button following and running its command,
// and the transport buttons' colours and round hit area.

#include <ui/colour_table_guard.h>
#include <ui/image_checks.h>

#include <audition/sv_remote_player_standins.h>
#include <auditionplayer/sv_status_bar_widgets.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <foundation/z_crash_submitter.h>
#include <network/sv_url.h>
#include <ui/sv_app_status.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>
#include <zel/zel_settings_keys.h>

#include <mutex>
#include <thread>

namespace
{
//==============================================================================
/** A remote player whose state the test sets; it records what it is asked to do. */
class FakeRemotePlayer : public RemotePreviewPlayerInterface
{
public:
    // The two state flags combine here as the button sees them: ready counts for nothing without a
    // link, so a test that sets ready and leaves connected false still has a player that cannot
    // play.
    bool isConnected() const override { return connected; }
    bool isReadyToPlay() const override { return connected && ready; }

    // Returns a copy made under the lock, because a scan calls the button back on another thread
    // while the test thread may be setting the text.
    juce::String getHostDescription() const override
    {
        const std::lock_guard<std::mutex> sl (lock);
        return description;
    }

    // Counts the request and drops the link, but posts nothing on the bus. A test that expects a
    // new button text after a disconnect therefore checks that the button refreshes itself.
    void disconnect() override
    {
        ++numDisconnects;
        connected = false;
    }

    // Records the port and the calling thread and leaves connected as it was, so the link stays in
    // the making until the test sets the flag and announces the change. The lock is needed because
    // a scan calls this from its own thread.
    void connectToPlugin (const RemotePluginInstance& instance) override
    {
        const std::lock_guard<std::mutex> sl (lock);
        connectedPorts.push_back (instance.port);
        connectThreads.push_back (std::this_thread::get_id());
    }

    void setDescription (const juce::String& newDescription)
    {
        const std::lock_guard<std::mutex> sl (lock);
        description = newDescription;
    }

    std::vector<int> getConnectedPorts() const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return connectedPorts;
    }

    // Atomic because the test sets these on its own thread while a scan's callbacks may read them
    // on the scanning thread.
    std::atomic<bool> connected{false}, ready{false};
    int numDisconnects = 0;
    // Written under the lock but read directly by a test. That holds because FakeManager::scan
    // joins its thread before it returns, so the writes are finished and visible by then.
    std::vector<std::thread::id> connectThreads;

private:
    // Mutable so that the const getters can lock it. It is not recursive, so a method holding it
    // must not call another one that locks.
    mutable std::mutex lock;
    juce::String description;
    std::vector<int> connectedPorts;
};

/** A watcher with a list the test sets; a wake-up runs the scan's callbacks on a thread of its
    own, as the real watcher's scanning thread does, and waits for them.
*/
class FakeManager : public RemotePreviewPlayerManagerInterface
{
public:
    // Hands out a copy under the lock. A listener may call this from inside pluginListChanged,
    // when the scanning thread already holds the lock; that works because juce::CriticalSection
    // can be entered again by the thread that owns it.
    std::vector<RemotePluginInstance> getPlugins() const override
    {
        const juce::ScopedLock sl (lock);
        return instances;
    }

    int getNumPlugins() const override
    {
        const juce::ScopedLock sl (lock);
        return (int)instances.size();
    }

    // Adding a listener twice leaves one entry, so getNumListeners counts distinct listeners and
    // not calls.
    void addListener (Listener* listener) override
    {
        const juce::ScopedLock sl (lock);
        listeners.addIfNotAlreadyThere (listener);
    }

    void removeListener (Listener* listener) override
    {
        const juce::ScopedLock sl (lock);
        listeners.removeFirstMatchingValue (listener);
    }

    // Returns after the scan has finished, so a test can look at the ports connected by it
    // straight away, without delivering messages. What a listener posts to the message queue still
    // waits for deliverPendingMessages.
    void wakeUp() override
    {
        ++numWakeUps;
        scan();
    }

    /** A scan of the watcher's own, on its thread. */
    void scan()
    {
        // The join makes the scan synchronous for the caller but keeps the callbacks off its
        // thread. It also sets two conditions: the caller must not hold the lock, and a listener
        // must not wait for the calling thread. Either would leave both threads waiting for ever.
        std::thread scanner (
            [this]
            {
                const juce::ScopedLock sl (lock);

                // Runs backwards so that a listener may remove itself during its callback without
                // another one being skipped.
                for (int i = listeners.size(); --i >= 0;)
                    listeners[i]->pluginListChanged();
            });
        scanner.join();
    }

    void setInstances (std::vector<RemotePluginInstance> newInstances)
    {
        const juce::ScopedLock sl (lock);
        instances = std::move (newInstances);
    }

    int getNumListeners() const
    {
        const juce::ScopedLock sl (lock);
        return listeners.size();
    }

    int numWakeUps = 0;

private:
    juce::CriticalSection lock;
    std::vector<RemotePluginInstance> instances;
    juce::Array<Listener*> listeners;
};

// Records the switches between remote and local playback as pairs in the order they come, so a
// test can check both the arguments and that no switch was made at all.
class FakeRenderThread : public EditorRenderThreadInterface
{
public:
    void setUseRemotePlayer (bool shouldUse, bool second) override { calls.push_back ({shouldUse, second}); }
    void pause() override {}

    std::vector<std::pair<bool, bool>> calls;
};

/** Records the questions and keeps their callbacks, so that a test answers when it likes. */
class QuestionRecorder : public SvNotify
{
public:
    struct Question
    {
        int errorCode;
        juce::String title, message, button1, button2, button3;
        int width, layout;
        // Kept so that a test can answer after the click has been fully handled, as a user would.
        // Nothing calls it by itself.
        ResultCallback onResult;
    };

    // The notifier is one instance for the whole process, so the recorder is in place from its
    // construction until its destruction, and two of them must not overlap. The fixtures hold it
    // as a member, one for each test.
    QuestionRecorder() { SvNotify::setInstance (this); }
    ~QuestionRecorder() override { SvNotify::setInstance (nullptr); }

    // The connect button is expected to ask through askWithButtons. Any of the other kinds of
    // message fails the running test at once instead of passing unseen.
    void notify (int, int, const juce::String&, const juce::String&, int) override { ADD_FAILURE(); }
    void askOkCancel (int, const juce::String&, const juce::String&, ResultCallback) override
    {
        ADD_FAILURE();
    }
    void askYesNo (int, const juce::String&, const juce::String&, ResultCallback) override { ADD_FAILURE(); }
    void askTwoButtons (const juce::String&, const juce::String&, const juce::String&, const juce::String&,
                        ResultCallback) override
    {
        ADD_FAILURE();
    }

    // Stores the arguments as they came and returns no window handle, since no window is opened.
    // The caller has to cope with a null handle.
    SvAlertWindowHandle* askWithButtons (int errorCode, const juce::String& title,
                                         const juce::String& message, const juce::String& button1,
                                         const juce::String& button2, const juce::String& button3, int width,
                                         ResultCallback onResult, int layout) override
    {
        questions.push_back ({errorCode, title, message, button1, button2, button3, width, layout, onResult});
        return nullptr;
    }

    std::vector<Question> questions;
};

/** The connect button with its menu replaced by a record of the items and the callback. */
class TestConnectButton : public SvStatusBarConnectButton
{
public:
    using SvStatusBarConnectButton::SvStatusBarConnectButton;

    // Takes the place of the popup, which would wait for a user. The items are flattened to
    // "id:text", for example "2:Sonivault 2 / Bitwig Studio", so one comparison checks ids, texts
    // and order together. The texts are cleared first, so they describe the latest menu, while
    // numMenus counts them all.
    void showInstanceMenu (juce::PopupMenu menu, std::function<void (int)> onChosen) override
    {
        menuTexts.clear();

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            menuTexts.add (juce::String (it.getItem().itemID) + ":" + it.getItem().text);

        // The callback outlives this call. Tests run it later with an item id, or with 0 for a
        // menu that was dismissed.
        choose = std::move (onChosen);
        ++numMenus;
    }

    juce::StringArray menuTexts;
    std::function<void (int)> choose;
    int numMenus = 0;
};

// Instances made here share the same last field, so they differ by name, port and host alone.
RemotePluginInstance makeInstance (const juce::String& name, int port, const juce::String& host)
{
    return {name, port, host, 1700000000000};
}

//==============================================================================
class ConnectButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Messages left over from an earlier test are delivered before the button exists, so they
        // cannot reach it or change its counts.
        svtest::deliverPendingMessages();
        button =
            std::make_unique<TestConnectButton> (RemotePlayerServices{bus, player, manager, renderThread});
        // The button's width comes from its own text, so it is passed back unchanged and just the
        // height is set. The tests below count on this height of 20.
        button->setSize (button->getWidth(), 20);
    }

    void TearDown() override
    {
        // The button goes first, while the bus, player and manager it was given still exist.
        // Messages it left in the queue are then delivered inside this test, with the button
        // already gone, and not in the next one.
        button.reset();
        svtest::deliverPendingMessages();
    }

    /** What the audition player does when the link changes: bus message 44. */
    void announceConnectionChange()
    {
        // Posting does not update the button by itself; the message has to be delivered before the
        // text can be checked.
        bus.post<RemotePreviewPlayerInterface::ConnectionChangedMessage>();
        svtest::deliverPendingMessages();
    }

    /** A click, and the update that follows the scan it starts. */
    void click()
    {
        // triggerClick posts the click instead of running it. The first delivery runs the click
        // and with it the scan; the second runs the update which that scan put in the queue.
        button->triggerClick();
        svtest::deliverPendingMessages();
        svtest::deliverPendingMessages();
    }

    juce::String text() const { return button->getButtonText(); }

    SimpleMessageManager bus;
    FakeRemotePlayer player;
    FakeManager manager;
    FakeRenderThread renderThread;
    QuestionRecorder questions;
    std::unique_ptr<TestConnectButton> button;
};
} // namespace

//==============================================================================
TEST_F (ConnectButtonTest, StartsDisconnectedListeningAndWaitingASecondForItsFirstScan)
{
    EXPECT_EQ (text(), "Connect to DAW");
    EXPECT_FALSE (button->isShowingConnected());
    EXPECT_EQ (button->getComponentID(), "status_bar_connect_button");
    EXPECT_EQ (manager.getNumListeners(), 1);
    // The first scan is put off by a timer, so building the button does not wake the watcher:
    // numWakeUps is still 0 here.
    EXPECT_TRUE (button->isTimerRunning (SvStatusBarConnectButton::firstScanTimerId));
    EXPECT_EQ (button->getTimerInterval (SvStatusBarConnectButton::firstScanTimerId), 1000);
    EXPECT_EQ (manager.numWakeUps, 0);

    // The manager outlives the button and keeps a plain pointer to its listener, so the destructor
    // has to take the button off the list. A later scan would otherwise call a deleted object.
    button.reset();
    EXPECT_EQ (manager.getNumListeners(), 0);
}

TEST_F (ConnectButtonTest, ShowsThePlayersStateOnEveryConnectionChange)
{
    struct Case
    {
        bool connected, ready;
        const char* description;
        const char* expectedText;
        bool expectConnectedColours;
    };

    // A link that is not ready reads "... off" and keeps the disconnected colours. The host name
    // is shown in capitals, "unknown" in any mix of cases becomes "DAW", and without a link the
    // description is ignored, as the "Bitwig Studio" row with both flags false shows.
    const Case cases[] = {
        {true, true, "Ableton Live 11", "Connected to ABLETON LIVE 11", true},
        {true, false, "Ableton Live 11", "ABLETON LIVE 11 off", false},
        {true, true, "unknown", "Connected to DAW", true},
        {true, true, "UnKnOwN", "Connected to DAW", true},
        {true, false, "Unknown", "DAW off", false},
        {false, false, "Bitwig Studio", "Connect to DAW", false},
        {true, true, "Bitwig Studio", "Connected to BITWIG STUDIO", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expectedText);
        player.connected = c.connected;
        player.ready = c.ready;
        player.setDescription (c.description);

        announceConnectionChange();

        EXPECT_EQ (text(), c.expectedText);
        EXPECT_EQ (button->isShowingConnected(), c.expectConnectedColours);
        EXPECT_TRUE (questions.questions.empty());
    }
}

TEST_F (ConnectButtonTest, WidthFollowsTheTextAndHeightIsKept)
{
    // Taken before the link is made, as the width that goes with the shorter "Connect to DAW".
    const int disconnectedWidth = button->getWidth();

    player.connected = true;
    player.ready = true;
    player.setDescription ("A Host With A Rather Long Name");
    announceConnectionChange();

    EXPECT_GT (button->getWidth(), disconnectedWidth);
    EXPECT_EQ (button->getHeight(), 20);

    const juce::Font font (12.0f, juce::Font::bold);
    // The height of 20, the text and 15 pixels more. This is a lower bound because getStringWidth
    // rounds to a whole number, which can differ by a pixel from a width rounded up.
    EXPECT_GE (button->getWidth(), 20 + font.getStringWidth (text()) + 15);
}

TEST_F (ConnectButtonTest, FirstScanConnectsToASingleInstanceWithoutAClick)
{
    manager.setInstances ({makeInstance ("Sonivault 1", 50001, "Reaper")});

    // Calls the timer's callback directly, so the test does not have to wait out the second.
    button->timerCallback (SvStatusBarConnectButton::firstScanTimerId);

    // The callback stops its own timer, which makes the first scan happen once instead of every
    // second.
    EXPECT_FALSE (button->isTimerRunning (SvStatusBarConnectButton::firstScanTimerId));
    EXPECT_EQ (manager.numWakeUps, 1);
    EXPECT_EQ (player.getConnectedPorts(), std::vector<int> ({50001}));
    ASSERT_EQ (player.connectThreads.size(), 1u);
    EXPECT_NE (player.connectThreads[0], std::this_thread::get_id()) << "connected from the scanning thread";

    svtest::deliverPendingMessages(); // the update after the scan, while the link is being made
    // The request to connect has gone out but the player is not linked yet, so the text must not
    // run ahead of the player's state.
    EXPECT_EQ (text(), "Connect to DAW");
    EXPECT_EQ (button->numMenus, 0);
    EXPECT_TRUE (questions.questions.empty());

    player.connected = true;
    player.ready = true;
    player.setDescription ("Reaper");
    announceConnectionChange();
    EXPECT_EQ (text(), "Connected to REAPER");
}

TEST_F (ConnectButtonTest, ScansWithNoneOrSeveralInstancesConnectNothingAndAskNothingUnlessClicked)
{
    // None and two are the cases on either side of the single instance that a scan connects to by
    // itself. With two there is a choice to make, and without a click nobody has asked to make it.
    for (auto instances :
         {std::vector<RemotePluginInstance>{},
          std::vector<RemotePluginInstance>{makeInstance ("A", 1, "Live"), makeInstance ("B", 2, "Live")}})
    {
        SCOPED_TRACE ((int)instances.size());
        manager.setInstances (instances);
        manager.scan(); // the watcher's own scan
        button->timerCallback (SvStatusBarConnectButton::firstScanTimerId);
        svtest::deliverPendingMessages();

        EXPECT_TRUE (player.getConnectedPorts().empty());
        EXPECT_EQ (button->numMenus, 0);
        EXPECT_TRUE (questions.questions.empty());
        EXPECT_EQ (text(), "Connect to DAW");
    }
}

TEST_F (ConnectButtonTest, FirstScanLeavesALinkMadeMeanwhile)
{
    manager.setInstances ({makeInstance ("Sonivault 1", 50001, "Reaper")});
    // This scan finds one instance and asks the player to connect, which is the one port counted
    // at the end. The first scan's timer then fires with the link already up.
    manager.scan();
    player.connected = true;
    player.ready = true;
    player.setDescription ("Reaper");

    button->timerCallback (SvStatusBarConnectButton::firstScanTimerId);

    EXPECT_EQ (player.numDisconnects, 0);
    EXPECT_TRUE (renderThread.calls.empty());
    // Checked without delivering messages, so the new text has to be in place when the timer's
    // callback returns.
    EXPECT_EQ (text(), "Connected to REAPER");
    EXPECT_EQ (player.getConnectedPorts().size(), 1u) << "a scan does not connect a linked player again";
}

TEST_F (ConnectButtonTest, ClickWithSeveralInstancesOffersThemAndConnectsToTheChosenOne)
{
    // The third instance carries a line break and an escape character. The menu text below shows
    // both removed, while the printable "[2J" that followed the escape stays.
    manager.setInstances ({makeInstance ("Sonivault 1", 50001, "Reaper"),
                           makeInstance ("Sonivault 2", 50002, "Bitwig Studio"),
                           makeInstance ("Evil\nName", 50003, "Host\x1b[2J")});

    click();

    EXPECT_EQ (manager.numWakeUps, 1);
    ASSERT_EQ (button->numMenus, 1);
    EXPECT_EQ (button->menuTexts,
               juce::StringArray ("1:Sonivault 1 / Reaper", "2:Sonivault 2 / Bitwig Studio",
                                  "3:EvilName / Host[2J"));
    EXPECT_TRUE (questions.questions.empty());

    // Item ids start at 1 because a popup menu reports 0 when it is dismissed. So 0 must connect
    // nothing, and 2 means the second instance, port 50002.
    button->choose (0); // dismissed
    EXPECT_TRUE (player.getConnectedPorts().empty());

    button->choose (2);
    EXPECT_EQ (player.getConnectedPorts(), std::vector<int> ({50002}));

    // The menu belongs to that click only: a later update does not offer it again.
    announceConnectionChange();
    EXPECT_EQ (button->numMenus, 1);
}

TEST_F (ConnectButtonTest, FailureTextGivesWayToALinkMadeMeanwhile)
{
    click(); // no instance: the failure
    ASSERT_EQ (text(), "Failed to connect");

    player.connected = true;
    player.ready = true;
    player.setDescription ("Reaper");
    // The two seconds are over, but the text may not simply fall back to "Connect to DAW": the
    // callback has to look at the player again, which has been linked since the failure.
    button->timerCallback (SvStatusBarConnectButton::failedTextTimerId);

    EXPECT_EQ (text(), "Connected to REAPER");
    // Still the one question from the click; the end of the failure text does not ask again.
    EXPECT_EQ (questions.questions.size(), 1u);
}

TEST_F (ConnectButtonTest, ClickWhileConnectedDisconnectsAndReturnsToTheLocalPlayer)
{
    player.connected = true;
    player.ready = true;
    player.setDescription ("Reaper");
    // Lets the button see the link first, so that the click below is a click on a connected
    // button.
    announceConnectionChange();

    click();

    EXPECT_EQ (player.numDisconnects, 1);
    // The pair with false first takes the render thread off the remote player. Without this call
    // playback would still be directed at a plug-in that is no longer linked.
    EXPECT_EQ (renderThread.calls, (std::vector<std::pair<bool, bool>>{{false, false}}));
    // A click that disconnects starts no scan. A scan would find the same instance and connect to
    // it again.
    EXPECT_EQ (manager.numWakeUps, 0);
    EXPECT_EQ (text(), "Connect to DAW");
    EXPECT_FALSE (button->isShowingConnected());
}

//==============================================================================
/** The connect button on the stand-in watcher, which never finds a plug-in. */
class ConnectButtonWithoutPluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        svtest::deliverPendingMessages();
        // Addresses that would open in a browser are collected here. Returning true tells the
        // caller that the launch succeeded.
        SvURL::setBrowserLauncherForTests (
            [this] (const juce::String& address)
            {
                opened.add (address);
                return true;
            });
    }

    void TearDown() override
    {
        button.reset();
        // The launcher is shared by the whole process and captures this fixture, so it has to be
        // cleared before the fixture is destroyed.
        SvURL::setBrowserLauncherForTests (nullptr);
        svtest::deliverPendingMessages();
    }

    // Clicks, lets the scan and its update run, then answers the question. It expects exactly one
    // question on record, so a test that calls it twice has to clear the list in between.
    void clickAndAnswer (SvNotify::ButtonResult answer)
    {
        button->triggerClick();
        svtest::deliverPendingMessages();
        svtest::deliverPendingMessages();

        ASSERT_EQ (questions.questions.size(), 1u);
        questions.questions[0].onResult (answer);
    }

    SimpleMessageManager bus;
    FakeRemotePlayer player;
    FakeManager manager;
    StandInEditorRenderThread renderThread;
    QuestionRecorder questions;
    juce::StringArray opened;
    // Built by its initialiser, before SetUp runs. It has to stay the last member: the services
    // and the recorder it works with are built before it and destroyed after it.
    std::unique_ptr<SvStatusBarConnectButton> button =
        std::make_unique<SvStatusBarConnectButton> (RemotePlayerServices{bus, player, manager, renderThread});
};

TEST_F (ConnectButtonWithoutPluginTest, ClickAsksTheFailureQuestionAndShowsFailedForTwoSeconds)
{
    clickAndAnswer (SvNotify::firstButton);

    EXPECT_EQ (manager.numWakeUps, 1);
    const auto& q = questions.questions[0];
    EXPECT_EQ (q.errorCode, 0);
    EXPECT_EQ (q.title, "Could not connect: do you have the plugin loaded?");
    EXPECT_EQ (q.message,
               "Sonivault can play audio through your music software in time and in key with your "
               "track.\n\nFind the Sonivault plugin in your DAW and insert it on an instrument track");
    // "OK" is the first button and "GET HELP" the second, which is what the answers firstButton
    // and secondButton refer to. The empty third text stands for no third button.
    EXPECT_EQ (q.button1, "OK");
    EXPECT_EQ (q.button2, "GET HELP");
    EXPECT_EQ (q.button3, "");
    EXPECT_EQ (q.width, 500);
    EXPECT_EQ (q.layout, 0);
    EXPECT_TRUE (opened.isEmpty()) << "OK opens nothing";

    EXPECT_EQ (button->getButtonText(), "Failed to connect");
    EXPECT_FALSE (button->isShowingConnected());
    EXPECT_TRUE (button->isTimerRunning (SvStatusBarConnectButton::failedTextTimerId));
    EXPECT_EQ (button->getTimerInterval (SvStatusBarConnectButton::failedTextTimerId), 2000);

    // A refresh meanwhile (the player's state, another scan) leaves the failure showing.
    button->updateState();
    // The failure text holds until its own timer ends it. If a refresh replaced it, the update of
    // a passing scan could wipe it before the user had read it.
    EXPECT_EQ (button->getButtonText(), "Failed to connect");

    // Run by hand in place of waiting two seconds. The callback restores the text that fits the
    // player's state and stops the timer, so it does not fire again.
    button->timerCallback (SvStatusBarConnectButton::failedTextTimerId);
    EXPECT_EQ (button->getButtonText(), "Connect to DAW");
    EXPECT_FALSE (button->isTimerRunning (SvStatusBarConnectButton::failedTextTimerId));
}

TEST_F (ConnectButtonWithoutPluginTest, GetHelpOpensTheInstallationsArticle)
{
    clickAndAnswer (SvNotify::secondButton);
    EXPECT_EQ (opened, juce::StringArray (SvStatusBarConnectButton::defaultHelpAddress));

    {
        // The option takes precedence over the built-in address. Its value has a space at both
        // ends, and the address opened below has none, so it is trimmed before use.
        svtest::ScopedAppOption option (SettingsKeys::support_plugin_setup_url,
                                        " https://help.example.org/daw ");
        questions.questions.clear();
        clickAndAnswer (SvNotify::secondButton);
    }

    // The list keeps the address from the first answer at index 0, so the one from the option is
    // at index 1.
    EXPECT_EQ (opened[1], "https://help.example.org/daw");
}

TEST_F (ConnectButtonWithoutPluginTest, TheFirstScanAsksNothing)
{
    // The same empty result as after a click, but nobody clicked: the user is not told about a
    // failed connection that they did not ask for.
    button->timerCallback (SvStatusBarConnectButton::firstScanTimerId);
    svtest::deliverPendingMessages();

    EXPECT_EQ (manager.numWakeUps, 1);
    EXPECT_TRUE (questions.questions.empty());
    EXPECT_EQ (button->getButtonText(), "Connect to DAW");
}

TEST_F (ConnectButtonWithoutPluginTest, AClickJustBeforeTheFirstScanStillGetsItsAnswer)
{
    // The click's scan has answered, but its update waits in the message queue when the first
    // scan's timer comes round.
    button->clicked();
    // This second scan must not take away the mark that a click is waiting for its answer. If it
    // did, the queued update would find nothing to answer and the click would seem to do nothing.
    button->timerCallback (SvStatusBarConnectButton::firstScanTimerId);
    svtest::deliverPendingMessages();

    EXPECT_EQ (manager.numWakeUps, 2);
    // Two scans have run and one click was made, so there is one question and not two.
    EXPECT_EQ (questions.questions.size(), 1u);
    EXPECT_EQ (button->getButtonText(), "Failed to connect");
}

//==============================================================================
TEST (ConnectButtonHostName, IsStrippedOfControlCharactersAndCutBeforeUse)
{
    struct Case
    {
        juce::String description, expectedSafe, expectedShown;
    };

    // Control characters and the direction override 0x202e are dropped, and the result is at most
    // 64 characters long. "un\tknown" shows that cleaning comes before the comparison with
    // "unknown". The row of 300 line breaks gives an empty name, so the input is cut before it is
    // cleaned; cleaning first would have left "Logic". An empty description stays empty and does
    // not become "DAW".
    const Case cases[] = {
        {"Reaper", "Reaper", "REAPER"},
        {"Live\r\n12", "Live12", "LIVE12"},
        {"\x1b[31mRed\x1b[0m", "[31mRed[0m", "[31MRED[0M"},
        {"un\tknown", "unknown", "DAW"},
        {juce::String ("Tab") + juce::String::charToString (0x202e) + "evil", "Tabevil", "TABEVIL"},
        {juce::String::repeatedString ("x", 5000), juce::String::repeatedString ("x", 64),
         juce::String::repeatedString ("X", 64)},
        {juce::String::repeatedString ("\n", 300) + "Logic", "", ""},
        {"", "", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expectedSafe.toStdString());
        EXPECT_EQ (SvStatusBarConnectButton::sanitiseHostDescription (c.description), c.expectedSafe);
        EXPECT_EQ (SvStatusBarConnectButton::getDisplayHostName (c.description), c.expectedShown);
    }
}

TEST_F (ConnectButtonTest, LogsEachNewHostOnceWithItsSafeDescription)
{
    svtest::TempFolder logFolder;
    auto analytics = std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");

    player.connected = true;
    player.ready = true;

    // Traced through: "Reaper" is logged, its repeat and "REAPER" are the same host, and
    // "Bitwig\r\nStudio" is new. The empty description is neither logged nor remembered, so the
    // Bitwig after it is no change. The last "Reaper" differs from the host before it and is
    // logged again. Three lines result.
    for (auto* description :
         {"Reaper", "Reaper", "REAPER", "Bitwig\r\nStudio", "", "Bitwig\r\nStudio", "Reaper"})
    {
        player.setDescription (description);
        announceConnectionChange();
    }

    // The log is read after the manager has been destroyed, so nothing is still writing to the
    // file.
    analytics.reset();

    juce::StringArray logged;

    for (auto& line : svtest::readLines (logFolder / "app.log"))
        if (line.contains ("client_connected"))
            logged.add (line.fromFirstOccurrenceOf ("message=", false, false));

    EXPECT_EQ (logged,
               juce::StringArray ("client_connected;; value=Reaper", "client_connected;; value=BitwigStudio",
                                  "client_connected;; value=Reaper"));
    // The button keeps the name in the form it shows, in capitals, while the log lines above keep
    // the case that the host reported.
    EXPECT_EQ (button->getHostName(), "REAPER");
}

//==============================================================================
namespace
{
/** Counts how often the feedback command runs. */
class FeedbackTarget : public juce::ApplicationCommandTarget
{
public:
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override { commands.add (7027); }

    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("Send us some feedback", {}, "SONIVAULT", 0);
        // The id is filled in along with the texts because the manager uses this record to
        // register the command and to look it up later.
        info.commandID = id;
    }

    bool perform (const InvocationInfo& info) override
    {
        // The id is recorded, not just a count, so a test sees which command ran as well as how
        // often. Returning true tells the manager that the command was handled.
        performed.add (info.commandID);
        return true;
    }

    juce::Array<juce::CommandID> performed;
};
} // namespace

TEST (SendFeedbackButton, RunsTheFeedbackCommandAfterTheClickNotInsideIt)
{
    FeedbackTarget target;
    juce::ApplicationCommandManager commands;
    // Both calls are needed: registering makes the command known to the manager, and the first
    // target is where it looks for an object to run it.
    commands.registerAllCommandsForTarget (&target);
    commands.setFirstCommandTarget (&target);

    SvStatusBarSendFeedbackButton button (commands);
    EXPECT_EQ (button.getButtonText(), "Send Feedback");

    // Calls the handler directly, without the message queue. An invocation made inside the handler
    // would therefore show up in the next check.
    button.clicked();
    EXPECT_TRUE (target.performed.isEmpty());

    svtest::deliverPendingMessages();
    EXPECT_EQ (target.performed, juce::Array<juce::CommandID> ({7027}));

    commands.setFirstCommandTarget (nullptr);
}

TEST (SendFeedbackButton, KeepsTheWidthOfItsTextAtAnyHeight)
{
    juce::ApplicationCommandManager commands;
    SvStatusBarSendFeedbackButton button (commands);
    const juce::Font font (12.0f, juce::Font::bold);
    // Rounded up, because a fraction of a pixel cut off the width could clip the last letter.
    const int textWidth = (int)std::ceil (font.getStringWidthFloat ("Send Feedback"));

    for (int height : {16, 24})
    {
        // The requested width of 500 is ignored. The button sets its own from the height, the text
        // and 15 more: the text plus 31 at a height of 16, and the text plus 39 at 24.
        button.setSize (500, height);
        EXPECT_EQ (button.getWidth(), height + textWidth + 15);
        EXPECT_EQ (button.getHeight(), height);
    }
}

//==============================================================================
namespace
{
/** The owner of the loop editor's show command: its tick and its enabled state as the test sets
    them, told to the manager as the browser's command registry tells it.
*/
class ShowEditorTarget : public juce::ApplicationCommandTarget
{
public:
    explicit ShowEditorTarget (juce::ApplicationCommandManager& m) : manager (m) {}

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override
    {
        commands.add (SvStatusBarShowEditorButton::showEditorCommandId);
    }

    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("Enable audition", {}, "SONIVAULT", 0);
        info.commandID = id;
        // The manager asks for this record whenever it needs the command's state, so the two flags
        // are read afresh and not remembered from registration.
        info.setTicked (ticked);
        info.setActive (active);
    }

    bool perform (const InvocationInfo& info) override
    {
        performed.add (info.commandID);
        return true;
    }

    // Changes the flags first and tells the manager afterwards, so whoever asks on being told gets
    // the new state. A test that writes a flag directly skips the notice on purpose.
    void set (bool shouldBeTicked, bool shouldBeActive)
    {
        ticked = shouldBeTicked;
        active = shouldBeActive;
        manager.commandStatusChanged();
    }

    juce::ApplicationCommandManager& manager;
    bool ticked = true, active = true;
    juce::Array<juce::CommandID> performed;
};

/** The button's panel colour beside its text, and the pixels of its glyph in the colour. */
struct ShowEditorLook
{
    juce::Colour panel;
    int glyphPixels;
};

// Takes a snapshot at scale 1, so image and component coordinates agree. The glyph is looked for
// in a square at (6, 3) whose side is the height less 6, which is 10 by 10 pixels at a height of
// 16. The panel is sampled near the right edge, beyond the text. Glyph pixels must match exactly,
// so softened edge pixels do not count.
ShowEditorLook lookOf (SvStatusBarShowEditorButton& button, juce::Colour glyphColour)
{
    const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    const auto glyph = image.getClippedImage ({6, 3, button.getHeight() - 6, button.getHeight() - 6});
    return {image.getPixelAt (button.getWidth() - 3, 3),
            imagecheck::countPixels (glyph, [glyphColour] (juce::Colour c) { return c == glyphColour; })};
}
} // namespace

TEST (ShowEditorButton, WearsTheOnColoursWhileItsCommandIsTickedAndTheOffColoursOtherwise)
{
    // The colour table is shared by the whole process, so the guard stands before the first write
    // to it. Fixed, distinct values let the pixel checks tell the four colours apart.
    svtest::ColourTableGuard guard;
    SvColours::statusBarButtonOnBg = juce::Colour (0xff85d6ff);
    SvColours::statusBarButtonOnFg = juce::Colour (0xff272b2d);
    SvColours::statusBarButtonOffBg = juce::Colour (0xff39424d);
    SvColours::statusBarButtonOffFg = juce::Colour (0xffb3c2ca);

    juce::ApplicationCommandManager commands;
    ShowEditorTarget target (commands);
    commands.registerAllCommandsForTarget (&target);
    commands.setFirstCommandTarget (&target);

    SvStatusBarShowEditorButton button (commands);
    button.setSize (10, 16);
    EXPECT_EQ (button.getButtonText(), "Loop Editor");
    EXPECT_FALSE (getIconGlyphOutline (*getIconTypefaceSolid(), SvStatusBarShowEditorButton::glyph).isEmpty())
        << "the icon face has the glyph";

    // The tick chooses the pair of colours and the active flag their strength. In the two disabled
    // rows the glyph colour is a filler that is not checked.
    const struct
    {
        bool ticked, active;
        juce::Colour panel, glyph;
    } cases[] = {
        {true, true, SvColours::statusBarButtonOnBg, SvColours::statusBarButtonOnFg},
        {false, true, SvColours::statusBarButtonOffBg, SvColours::statusBarButtonOffFg},
        // A command that cannot run shows its state at half strength.
        {true, false, SvColours::statusBarButtonOnBg.withMultipliedAlpha (0.5f),
         juce::Colours::transparentBlack},
        {false, false, SvColours::statusBarButtonOffBg.withMultipliedAlpha (0.5f),
         juce::Colours::transparentBlack},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.ticked ? "ticked" : "not ticked") +
                      (c.active ? ", active" : ", disabled"));
        target.set (c.ticked, c.active);

        // The manager tells its listeners of the change asynchronously.
        svtest::deliverPendingMessages();
        EXPECT_EQ (button.isShowingEditor(), c.ticked);
        EXPECT_EQ (button.isEnabled(), c.active);

        const auto look = lookOf (button, c.glyph);
        // The tolerance of 3 leaves room for rounding when a half-transparent colour is stored in
        // the image and read back.
        EXPECT_TRUE (imagecheck::coloursAreClose (look.panel, c.panel, 3))
            << look.panel.toDisplayString (true) << " against " << c.panel.toDisplayString (true);

        if (c.active)
        {
            EXPECT_GT (look.glyphPixels, 3) << "the glyph in the foreground colour";
        }
    }

    // The target is declared after the manager and so is destroyed before it. The manager holds a
    // plain pointer, which has to be cleared while the target still exists.
    commands.setFirstCommandTarget (nullptr);
}

TEST (ShowEditorButton, RunsItsCommandAfterTheClickAndOnlyWhileTheCommandCanRun)
{
    juce::ApplicationCommandManager commands;

    {
        // No owner of the command: nothing to show or run.
        SvStatusBarShowEditorButton button (commands);
        // With no target the manager cannot say whether the command is ticked or active, and the
        // button takes that as disabled and not showing. The direct call to clicked below skips
        // the enabled check of a real click and must still do no harm.
        EXPECT_FALSE (button.isEnabled());
        EXPECT_FALSE (button.isShowingEditor());
        button.clicked();
        svtest::deliverPendingMessages();
    }

    ShowEditorTarget target (commands);
    commands.registerAllCommandsForTarget (&target);
    commands.setFirstCommandTarget (&target);
    SvStatusBarShowEditorButton button (commands);
    // True without delivering messages: the button reads the command's state when it is built and
    // does not wait for the first change.
    EXPECT_TRUE (button.isEnabled());

    button.clicked();
    EXPECT_TRUE (target.performed.isEmpty()) << "not inside the click";
    svtest::deliverPendingMessages();
    EXPECT_EQ (target.performed,
               juce::Array<juce::CommandID> ({SvStatusBarShowEditorButton::showEditorCommandId}));

    // Invoked by another path (its key, the menu), the command leaves the button on its state.
    target.ticked = false;
    // With false the command runs inside this call. The tick was changed without telling the
    // manager, and no messages are delivered before the next check, so the button has to read the
    // new state as part of the invocation.
    ASSERT_TRUE (commands.invokeDirectly (SvStatusBarShowEditorButton::showEditorCommandId, false));
    EXPECT_FALSE (button.isShowingEditor());

    target.set (false, false);
    svtest::deliverPendingMessages();
    button.triggerClick();
    svtest::deliverPendingMessages(); // the click
    svtest::deliverPendingMessages(); // what a click would have invoked
    // The two are the click further up and the direct invocation. The click on the disabled button
    // has added nothing.
    EXPECT_EQ (target.performed.size(), 2) << "a disabled command is not run by a click";

    commands.setFirstCommandTarget (nullptr);
}

TEST (ShowEditorButton, KeepsTheWidthOfItsTextAtAnyHeight)
{
    juce::ApplicationCommandManager commands;
    SvStatusBarShowEditorButton button (commands);
    const juce::Font font (12.0f, juce::Font::bold);
    const int textWidth = (int)std::ceil (font.getStringWidthFloat ("Loop Editor"));

    for (int height : {16, 24})
    {
        // The same rule as for the feedback button, with its own text: height, text and 15 pixels
        // more, whatever width is asked for.
        button.setSize (500, height);
        EXPECT_EQ (button.getWidth(), height + textWidth + 15);
        EXPECT_EQ (button.getHeight(), height);
    }
}

//==============================================================================
TEST (LoopButton, HitsOnlyInsideTheCircleOfRadius25)
{
    LoopButton button;
    button.setSize (61, 61); // centre at 30, 30 (integer halves)

    struct Case
    {
        int x, y;
        bool inside;
    };

    // The distance from the centre is cut to a whole number and has to be below 25. So (54, 30),
    // at 24, is inside and (55, 30), at 25, is outside. On the diagonal, 17 pixels each way give
    // 24 and 18 give 25.
    const Case cases[] = {
        {30, 30, true},  {54, 30, true},  {55, 30, false}, {30, 6, true},
        {30, 5, false},  {47, 47, true}, // 24.04 truncates to 24
        {48, 48, false},                 // 25.46 truncates to 25
        {0, 0, false},   {60, 60, false}, {60, 0, false},  {0, 60, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + "," + juce::String (c.y));
        EXPECT_EQ (button.hitTest (c.x, c.y), c.inside);
    }

    // Clicks in a corner reach whatever lies behind the button.
    juce::Component parent;
    parent.setSize (61, 61);
    // getComponentAt finds nothing in an invisible component, and a component on its own starts
    // out invisible.
    parent.setVisible (true);
    parent.addAndMakeVisible (button);
    button.setTopLeftPosition (0, 0);
    // The point (2, 2) lies in the button's bounds but about 39 pixels from its centre. The
    // button's hitTest refuses it, and the search ends at the parent.
    EXPECT_EQ (parent.getComponentAt (2, 2), &parent);
    EXPECT_EQ (parent.getComponentAt (30, 30), &button);
}

TEST (LoopButton, DrawsTheLoopGlyphAndExplainsItself)
{
    LoopButton button;
    EXPECT_EQ (button.getTooltip(),
               "Play in a loop.  Disable this if you only want to hear each sound once when it is selected.");
    // An outline that is empty would mean that the typeface has no shape for this code, and the
    // button would draw a blank.
    EXPECT_FALSE (
        getIconGlyphOutline (*getIconTypefaceSolid(), (juce::juce_wchar)button.getGlyph()).isEmpty())
        << "the icon face has the loop glyph";

    button.setSize (30, 30);
    const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    // Counts exact matches, so the softened edges of the glyph are left out and the limit of 20 is
    // met by solid pixels.
    EXPECT_GT (imagecheck::countPixels (image, [] (juce::Colour c)
                                        { return c == SvColours::editorTransportButtononFg; }),
               20);
}

TEST (TransportButton, DrawsTheGlyphInTheCrossedColours)
{
    svtest::ColourTableGuard guard;
    // Three pure colours that cannot be mistaken for one another: blue for the panel, red for the
    // glyph while off and green for the glyph while on. The names run the other way round from the
    // states, and the checks below pin that down.
    SvColours::editorTransportButtonoffBg = juce::Colour (0xff0000ff);
    SvColours::editorTransportButtononFg = juce::Colour (0xffff0000);
    SvColours::editorTransportButtonoffFg = juce::Colour (0xff00ff00);

    TransportButton button ("play", TransportButton::playGlyph);
    button.setSize (40, 40);

    auto count = [] (const juce::Image& image, juce::Colour colour)
    { return imagecheck::countPixels (image, [colour] (juce::Colour c) { return c == colour; }); };

    const auto off = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    EXPECT_GT (count (off, juce::Colour (0xffff0000)), 50) << "off: the glyph in editorTransportButtononFg";
    EXPECT_EQ (count (off, juce::Colour (0xff00ff00)), 0);
    // The point is at the middle of the top edge, above the glyph, whose square starts at y 11 in
    // a button of this size at rest.
    EXPECT_EQ (off.getPixelAt (20, 2), juce::Colour (0xff0000ff)) << "the panel";

    // Changes the state without telling listeners, since the test is about the drawing alone.
    button.setToggleState (true, juce::dontSendNotification);
    const auto on = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    EXPECT_GT (count (on, juce::Colour (0xff00ff00)), 50) << "on: the glyph in editorTransportButtonoffFg";
    EXPECT_EQ (count (on, juce::Colour (0xffff0000)), 0);

    svtest::getTestOutputFolder().createDirectory();
    juce::PNGImageFormat png;
    juce::FileOutputStream out (svtest::getTestOutputFolder().getChildFile ("transport_button_on.png"));

    if (out.openedOk())
    {
        // A juce::FileOutputStream opens an existing file at its end. Going back to the start and
        // cutting the file there replaces the picture of an earlier run instead of adding to it.
        out.setPosition (0);
        out.truncate();
        png.writeImageToStream (on, out);
    }
}

TEST (TransportButton, GlyphSquareFollowsTheSmallerSideAndThePress)
{
    // Further to the note on the numbers: at rest the square is drawn in by one pixel on each
    // side, so 20 at (10, 10) becomes 18 at (11, 11). The play glyph also sits 2 pixels further
    // right, at x 13. In the 61 by 20 case the spare 41 pixels are halved to 20, plus 2 of padding
    // and 1 for rest, which gives x 23.
    struct Case
    {
        int width, height, glyph;
        bool down;
        juce::Rectangle<float> expected;
    };

    // m = 40, p = 10: the 20-pixel square at (10, 10), one pixel smaller at rest.
    const Case cases[] = {
        {40, 40, 0xf04c, false, {11.0f, 11.0f, 18.0f, 18.0f}},
        {40, 40, 0xf04c, true, {10.0f, 10.0f, 20.0f, 20.0f}},
        {40, 40, TransportButton::playGlyph, false, {13.0f, 11.0f, 18.0f, 18.0f}},
        {61, 20, 0xf04c, false, {23.0f, 3.0f, 14.0f, 14.0f}}, // m 20, p 2: x 41 / 2 + 2, y 2
        {10, 10, 0xf04c, true, {0.0f, 0.0f, 10.0f, 10.0f}},   // below 15 no padding
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected.toString());
        EXPECT_EQ (TransportButton::getGlyphArea (c.width, c.height, c.glyph, c.down), c.expected);
    }
}

//==============================================================================
TEST (StatusBarButtons, SitInTheStripRightToLeftInTheirColours)
{
    svtest::deliverPendingMessages();
    SimpleMessageManager bus;
    FakeRemotePlayer player;
    FakeManager manager;
    StandInEditorRenderThread renderThread;
    juce::ApplicationCommandManager commands;

    SvAppStatus strip (bus);
    strip.setBounds (0, 0, 400, 25);

    SvStatusBarConnectButton connect (RemotePlayerServices{bus, player, manager, renderThread});
    SvStatusBarSendFeedbackButton feedback (commands);
    SvStatusBarShowEditorButton showEditor (commands);
    // The order of these calls sets the places: the first widget gets the right edge and the next
    // ones follow to its left. The strip is given addresses of local objects and does not own
    // them.
    strip.addWidget (&connect);
    strip.addWidget (&feedback);
    strip.addWidget (&showEditor);

    // The content area is x 6 to 390, y 5, 16 high: the connect button ends at its right edge
    // and the feedback button 9 pixels further left.
    EXPECT_EQ (connect.getRight(), 390);
    EXPECT_EQ (connect.getY(), 5);
    EXPECT_EQ (connect.getHeight(), 16);
    // The gap is measured from the neighbour's left edge, so a change in the connect button's
    // width moves the two buttons to its left.
    EXPECT_EQ (feedback.getRight(), connect.getX() - 9);
    EXPECT_EQ (feedback.getHeight(), 16);
    EXPECT_EQ (showEditor.getRight(), feedback.getX() - 9);
    EXPECT_EQ (showEditor.getHeight(), 16);

    // Both widths fit the text at the strip's height, from the start: the buttons sized
    // themselves before they had a height.
    const juce::Font font (12.0f, juce::Font::bold);
    // The casts give the list a single element type, since the three buttons are of different
    // classes.
    for (auto* button : {(juce::Button*)&connect, (juce::Button*)&feedback, (juce::Button*)&showEditor})
        EXPECT_EQ (button->getWidth(),
                   16 + (int)std::ceil (font.getStringWidthFloat (button->getButtonText())) + 15)
            << button->getButtonText();

    const auto image = strip.createComponentSnapshot (strip.getLocalBounds(), true, 1.0f);
    // Sampled 3 pixels in from the right edge, in the space after the text, so the panel's colour
    // is read and not a letter.
    EXPECT_EQ (image.getPixelAt (connect.getRight() - 3, 7), SvColours::accent)
        << "disconnected: the accent colour";
    EXPECT_EQ (image.getPixelAt (feedback.getRight() - 3, 7), SvColours::statusBarSendFeedbackButtonBg);

    const auto glyphInk = [&] (juce::Rectangle<int> area, juce::Colour colour)
    {
        return imagecheck::countPixels (image.getClippedImage (area),
                                        [colour] (juce::Colour c) { return c == colour; });
    };

    // The square starts 6 pixels into the button and 3 below its top at y 5, and is 10 pixels
    // wide: the same place that lookOf searches in a button 16 high.
    EXPECT_GT (glyphInk ({connect.getX() + 6, 8, 10, 10}, SvColours::statusBarConnectButtonOffFg), 3)
        << "the bolt at the left of the connect button";
    EXPECT_GT (glyphInk ({feedback.getX() + 6, 8, 10, 10}, SvColours::statusBarSendFeedbackButtonFg), 3)
        << "the envelope at the left of the feedback button";

    svtest::getTestOutputFolder().createDirectory();
    juce::FileOutputStream out (svtest::getTestOutputFolder().getChildFile ("status_bar_buttons.png"));

    // The picture is for looking at, not a check: if the file cannot be opened, the test still
    // passes.
    if (out.openedOk())
    {
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
}
