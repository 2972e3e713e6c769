// The session cycle of the main content component, driven tick by tick: splash, login decision,
// start of every service, running, refused logins, logout, change of server and quit.

#include "shell_test_support.h"

#include <account/sv_login_window.h>
#include <api/api_test_server.h>
#include <common/sv_test_support.h>
#include <shell/sample_browser.h>
#include <shell/sv_main_content_component.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>
#include <zel/zel_stored_password.h>

#include <gtest/gtest.h>

namespace
{
using State = MainContentComponent::SessionState;

// The options live for the whole process, so a value written by one test is still there for the
// next. The fixture therefore writes the login and the server selection again before each test.
zel::AppOptions& options()
{
    return *zel::getAppOptions();
}

// Holds a web service, one component and the option values it starts from. Members are built in
// the order declared, so the service knows the account before the constructor body stores the
// matching login. Tests then step the session by hand with tick() and tickManager(), or deliver
// messages and let the component's own timers do it.
class SessionCycleTest : public ::testing::Test
{
protected:
    SessionCycleTest()
    {
        // Each test signs in as an account of its own, so files from one never count for another.
        options().setValue (SettingsKeys::username, userName);
        // The password must be the one the service member accepts for this user name, otherwise a
        // stored login would end in a refusal instead of a running session.
        options().setValue (SettingsKeys::key1, zel::encipherStoredPassword ("secret"));
        options().setValue (SettingsKeys::server_selection, 0);
    }

    // A fatal assertion cannot stand in a constructor, so the check sits here, where a failure
    // also keeps the test body from running.
    void SetUp() override { ASSERT_TRUE (service.started); }

    ~SessionCycleTest() override
    {
        // The component goes first, while the members its callbacks capture still exist. It also
        // reacts to a changed server selection, so writing the option with the component alive
        // could start another session cycle.
        content.reset();
        options().setValue (SettingsKeys::server_selection, 0);
    }

    // Replaces any earlier component, but the new one is built before the assignment destroys the
    // old one. Tests that make several therefore reset content between them.
    MainContentComponent& make()
    {
        // Stored on each call, so a test that wants no catalogue has to delete it after make() and
        // before the services start.
        svshelltest::storeCachedTagCatalogue();
        content = std::make_unique<MainContentComponent> (nullptr);
        content->setSize (1000, 700);
        // Counting the requests in place of ending the message loop lets a test go on and check
        // how often the quit was asked for.
        content->setQuitCallback ([this] { ++numQuitRequests; });
        // The keys are read from heldKeys at the time of asking, so the state of the real keyboard
        // cannot change the login decision.
        content->setModifierKeysSource ([this] { return heldKeys; });
        return *content;
    }

    /** The splash fades in by 5% per paint; paint until it is complete. */
    void fadeInSplash()
    {
        // Twenty paints of 5% make 100%; the twenty-first is a spare. Taking a snapshot paints the
        // component without a window on the screen.
        for (int i = 0; i < 21; ++i)
            content->createComponentSnapshot (content->getLocalBounds());
    }

    // One step of the session. No messages are delivered here, so between two calls the
    // component's own timer has no chance to move the state.
    void tick() { content->advanceSession(); }
    void tickManager() { content->getStartupManager().timerCallback(); }
    int state() const { return content->getSessionState(); }

    /** Ticks the start-up manager, then the session, until the session reaches the state. */
    bool runUntil (int wantedState, int limit = 200)
    {
        // The state is looked at before each round, so a session already in the wanted state
        // returns at once without a tick. To wait for the same state a second time, the session
        // must have left it first.
        for (int i = 0; i < limit && state() != wantedState; ++i)
        {
            // The manager goes first, so the session tick of the same round already sees what was
            // launched or stopped.
            tickManager();
            tick();
            svshelltest::waitForClientAndAccountRecord (*content);
        }

        // Compared once more, so reaching the state in the very last round still counts as
        // success.
        return state() == wantedState;
    }

    /** From construction to running with the stored login. */
    void startSession()
    {
        fadeInSplash();
        // A failed assertion leaves this helper but not the test that called it, which carries on
        // with its next line.
        ASSERT_TRUE (runUntil (State::running)) << "stuck in state " << state();
    }

    bool allServiceSlotsEmpty() const
    {
        // Lists the slots one by one: a service added to the struct has to be added here too, or
        // the logout and quit tests will not notice when it is left running.
        const auto& s = content->getServices();
        return s.networkManager == nullptr && s.apiClient == nullptr && s.tagManager == nullptr &&
               s.localDatabase == nullptr && s.sampleBrowser == nullptr && s.history == nullptr &&
               s.elektronDeviceManager == nullptr && s.userContent == nullptr;
    }

    /** Makes the client see its stored login refused, as a token renewal does. */
    static void refuseLogin (SonivaultApi& api) { api.loginState = GenericApi::rejected; }

    // Built from the running test, for example "session-QuitWhileTheLoginWindowIsOpenStillQuits".
    // It must stay declared above the service, whose initialiser reads it.
    juce::String userName =
        juce::String ("session-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The web service of every selection, accepting this test's account.
    svapitest::ApiTestServer service{{{userName.toStdString(), "secret"}, {"someone-else", "new password"}}};
    juce::ModifierKeys heldKeys;
    std::unique_ptr<MainContentComponent> content;
    int numQuitRequests = 0;
};
} // namespace

//==============================================================================
TEST_F (SessionCycleTest, StoredLoginGoesFromSplashThroughTheStartToRunning)
{
    auto& c = make();

    tick();
    EXPECT_EQ (state(), State::splash) << "the splash must fade in before anything else";

    fadeInSplash();
    tick();
    EXPECT_EQ (state(), State::loginDecision);

    // With a complete stored login the decision takes a single tick and opens no window.
    tick();
    EXPECT_EQ (state(), State::startServices);
    EXPECT_TRUE (c.isLoginBusy());
    EXPECT_EQ (c.getLoginWindow(), nullptr);

    tick();
    EXPECT_EQ (state(), State::starting);

    // Starting lasts as long as the start-up manager launches.
    for (int i = 0; i < 5; ++i)
    {
        // Five rounds must be too few to launch everything; the session may not leave this state
        // before the manager reports allLaunched.
        tickManager();
        tick();
        EXPECT_EQ (state(), State::starting);
    }

    ASSERT_TRUE (runUntil (State::running));
    EXPECT_FALSE (c.isLoginBusy());
    EXPECT_EQ (c.getStartupManager().getState(), StartupManagerBase::allLaunched);

    auto* browser = c.getServices().sampleBrowser.get();
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getParentComponent(), &c);
    EXPECT_TRUE (browser->isVisible());
    // The token carries the stored user name, which shows that the client signed in with the login
    // from the options.
    EXPECT_EQ (c.getServices().apiClient->getToken().username, userName);

    // Running is a resting state: a further tick must not move the session on.
    tick();
    EXPECT_EQ (state(), State::running);
}

TEST_F (SessionCycleTest, LoginWindowAppearsOnlyWhenTheStoredLoginCannotBeUsed)
{
    // Both keys together force the window in spite of a usable stored login. The last case holds
    // shift alone to show that one of them is not enough.
    const juce::ModifierKeys shiftAndAlt (juce::ModifierKeys::shiftModifier |
                                          juce::ModifierKeys::altModifier);

    struct Case
    {
        const char* name;
        bool clearUserName, clearCredential;
        juce::ModifierKeys keys;
        bool expectLoginWindow;
    };

    const Case cases[] = {
        {"stored login", false, false, {}, false},
        {"no user name", true, false, {}, true},
        {"no credential", false, true, {}, true},
        {"shift and alt held", false, false, shiftAndAlt, true},
        {"shift alone held", false, false, juce::ModifierKeys::shiftModifier, false},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);

        // Both options are written in every pass, so a value cleared for one case does not carry
        // over to the next. A void var stands for an option that is not set.
        options().setValue (SettingsKeys::username,
                            testCase.clearUserName ? juce::var() : juce::var (userName));
        // The service would not accept "pw", but the decision looks at whether a credential is
        // stored, not whether it is right, and the case ends before a client signs in.
        options().setValue (SettingsKeys::key1, testCase.clearCredential
                                                    ? juce::var()
                                                    : juce::var (zel::encipherStoredPassword ("pw")));
        heldKeys = testCase.keys;

        auto& c = make();
        fadeInSplash();
        // The first tick leaves the splash, the second takes the decision.
        tick();
        tick();

        EXPECT_EQ (c.getLoginWindow() != nullptr, testCase.expectLoginWindow);
        EXPECT_EQ (state(), testCase.expectLoginWindow ? State::loginDecision : State::startServices);
        // Busy holds on both paths, whether the window is waiting for the user or the services are
        // about to start.
        EXPECT_TRUE (c.isLoginBusy());

        if (testCase.expectLoginWindow)
        {
            EXPECT_EQ (c.getLoginWindow()->getParentComponent(), &c);
            // In the 1000 by 700 component this puts the window at x = 100, y = 150.
            EXPECT_EQ (c.getLoginWindow()->getBounds(), c.getLocalBounds().withSizeKeepingCentre (800, 400));

            // The login window stopped the cycle: nothing starts until it says so.
            for (int i = 0; i < 10; ++i)
                tickManager();

            EXPECT_EQ (c.getStartupManager().getState(), StartupManagerBase::stopped);
        }

        // Destroyed before the next pass rewrites the options, so a live component never sees
        // those changes.
        content.reset();
    }
}

TEST_F (SessionCycleTest, LoginWindowStoresTheLoginAndStartsTheServices)
{
    options().setValue (SettingsKeys::key1, juce::var());

    auto& c = make();
    fadeInSplash();
    tick();
    tick();

    auto* window = c.getLoginWindow();
    ASSERT_NE (window, nullptr);

    // The fields are found by type and told apart by child order: user name first, password
    // second. Adding a text field to the window or reordering its children breaks the lines below.
    juce::Array<juce::TextEditor*> fields;

    for (auto* child : window->getChildren())
        if (auto* field = dynamic_cast<juce::TextEditor*> (child))
            fields.add (field);

    ASSERT_EQ (fields.size(), 2);
    EXPECT_EQ (fields[0]->getText(), userName) << "the stored user name is offered";

    juce::Button* logInButton = nullptr;

    for (auto* child : window->getChildren())
        if (child->getName() == "LOG IN")
            logInButton = dynamic_cast<juce::Button*> (child);

    // Null either when no child has that name or when the one that has it is not a button.
    ASSERT_NE (logInButton, nullptr);

    // Without a password nothing is stored and the window stays.
    logInButton->triggerClick();
    // triggerClick() only posts the click, so it has to be delivered before the checks mean
    // anything.
    svtest::deliverPendingMessages();
    EXPECT_EQ (c.getLoginWindow(), window);
    EXPECT_EQ (state(), State::loginDecision);

    // This is the second account the service accepts, so the login that gets stored differs from
    // the one the fixture wrote.
    fields[0]->setText ("someone-else");
    fields[1]->setText ("new password");
    svtest::deliverPendingMessages();
    logInButton->triggerClick();

    // The window tests the login against the service on a thread of its own, then goes.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&c] { return c.getLoginWindow() == nullptr; }, 60000));
    EXPECT_EQ (options().getValue (SettingsKeys::username).toString(), "someone-else");

    const auto storedCredential = options().getValue (SettingsKeys::key1).toString();
    EXPECT_NE (storedCredential, "new password") << "the password is stored enciphered";
    EXPECT_EQ (zel::decipherStoredPassword (storedCredential), "new password");

    // Delivering messages has also let the timers run, so the exact state is unknown here; all
    // that is sure is that the decision has been left behind.
    EXPECT_NE (state(), State::loginDecision) << "the session restarts with the new login";
    ASSERT_TRUE (runUntil (State::running));
    EXPECT_EQ (c.getServices().apiClient->getToken().username, "someone-else");
}

TEST_F (SessionCycleTest, RefusedLoginEndsTheStartAndAsksAgain)
{
    auto& c = make();
    fadeInSplash();

    // Stops in the round in which the client appears, so the refusal falls in the middle of the
    // start. runUntil() would not do, as it also waits for the client and its account record.
    for (int i = 0; i < 100 && c.getServices().apiClient == nullptr; ++i)
    {
        tickManager();
        tick();
    }

    ASSERT_NE (c.getServices().apiClient, nullptr);
    refuseLogin (*c.getServices().apiClient);

    tick();
    EXPECT_EQ (state(), State::logout);
    EXPECT_TRUE (c.hasLoginFailed());
    EXPECT_FALSE (c.isLoginBusy());

    tick();
    EXPECT_EQ (state(), State::waitLogoutStop);

    ASSERT_TRUE (runUntil (State::loginDecision));
    EXPECT_TRUE (allServiceSlotsEmpty());

    // Reaching the decision does not yet open the window; the next tick does. The stored login is
    // still complete, so it is the remembered failure that brings the window up.
    tick();
    EXPECT_NE (c.getLoginWindow(), nullptr) << "a refused stored login must be typed again";
    EXPECT_TRUE (c.needsLogin());
}

TEST_F (SessionCycleTest, RefusalSeenInTheSameTickAsTheLastLaunchStillLogsOut)
{
    auto& c = make();
    fadeInSplash();

    ASSERT_TRUE (runUntil (State::starting));

    // Every agent launches before the session looks again, and the refusal arrives meanwhile.
    for (int i = 0; i < 200 && c.getStartupManager().getState() != StartupManagerBase::allLaunched; ++i)
    {
        // Only the manager is ticked. A session tick in this loop would go on to running before
        // the refusal could be placed.
        tickManager();
        svshelltest::waitForClientAndAccountRecord (c);
    }

    ASSERT_EQ (c.getStartupManager().getState(), StartupManagerBase::allLaunched);
    refuseLogin (*c.getServices().apiClient);

    tick();
    EXPECT_EQ (state(), State::logout) << "running on with a refused login would ignore it";
    EXPECT_TRUE (c.hasLoginFailed());

    ASSERT_TRUE (runUntil (State::loginDecision));
    tick();
    EXPECT_NE (c.getLoginWindow(), nullptr);
}

TEST_F (SessionCycleTest, AStoredLoginThatCannotReachTheServiceOpensOfflineOnlyWithWhatAnEarlierSessionCached)
{
    struct Case
    {
        const char* name;
        bool cachedRecord, cachedTags, workOffline;
        bool expectRunning;
    };

    // Offline the browser needs the account record and the tag catalogue an earlier run cached;
    // without either it would wait for ever, so the login window comes back with the error, also
    // when the user chose offline work.
    const Case cases[] = {
        {"record and tags cached", true, true, false, true},
        {"no record", false, true, false, false},
        {"no tag catalogue", true, false, false, false},
        {"no record, working offline", false, true, true, false},
    };

    // The addresses are shared by the whole process, so they are kept here and put back after each
    // case.
    SonivaultApi::ServiceAddresses reachable;
    ASSERT_TRUE (SonivaultApi::getServiceAddresses (0, reachable));

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        // Each case gets an account of its own, "session-unreachable-0" to
        // "session-unreachable-3", so the record cached for one case cannot help a later one.
        userName = juce::String ("session-unreachable-") + juce::String ((int)(&testCase - cases));
        options().setValue (SettingsKeys::username, userName);

        if (testCase.cachedRecord)
            svshelltest::storeCachedAccountRecord();

        // Nothing listens at the token address: the stored login ends in "server or network error".
        const SvURL nowhere ("https://127.0.0.1:1");
        SonivaultApi::setServiceAddresses (0, {nowhere, nowhere, nowhere});

        auto& c = make();

        // The end of the session is a passing state that the waits below would let the
        // component's own timer step past while they deliver messages.
        c.leaveSessionToAdvanceSession();

        if (!testCase.cachedTags)
        {
            // make() has just stored the catalogue, so it is removed here, before any service
            // starts.
            ASSERT_TRUE (zel::getEnvironmentDataFolder ("tags.cache", {}, false).deleteFile());
        }

        fadeInSplash();

        if (testCase.workOffline)
        {
            ASSERT_TRUE (runUntil (State::starting));
            // This puts the session in logout, so the next wait goes through the whole stop and
            // start again instead of returning at once.
            c.restartSession (true, true);
            ASSERT_TRUE (runUntil (State::starting));
        }

        if (testCase.expectRunning)
        {
            ASSERT_TRUE (runUntil (State::running)) << "stuck in state " << state();
            // With both caches present an unreachable service is no failure: the client counts as
            // offline and the session runs.
            EXPECT_EQ (c.getServices().apiClient->loginState.load(), GenericApi::offline);
            EXPECT_FALSE (c.isServiceUnreachable());
        }
        else
        {
            ASSERT_TRUE (runUntil (State::logout)) << "stuck in state " << state();
            EXPECT_TRUE (c.isServiceUnreachable());
            EXPECT_FALSE (c.isLoginBusy());
            EXPECT_EQ (c.getServices().sampleBrowser, nullptr);

            ASSERT_TRUE (runUntil (State::loginDecision));
            EXPECT_TRUE (allServiceSlotsEmpty());
            tick();

            auto* window = c.getLoginWindow();
            ASSERT_NE (window, nullptr) << "the user must be able to retry, choose another account or quit";
            EXPECT_EQ (window->getLoginError(), MainContentComponent::loginUnreachableText);

            // An accepted login clears the failure: the next session starts without the window.
            c.restartSession (true, false);
            EXPECT_FALSE (c.isServiceUnreachable());
            EXPECT_FALSE (c.needsLogin());
        }

        // The component and its client go before the shared addresses change back.
        content.reset();
        SonivaultApi::setServiceAddresses (0, reachable);
    }
}

TEST_F (SessionCycleTest, WorkingOfflineRunsOnDespiteARefusedLogin)
{
    // Offline nothing is downloaded: the account record is the one the last run cached.
    svshelltest::storeCachedAccountRecord();

    auto& c = make();
    fadeInSplash();
    ASSERT_TRUE (runUntil (State::starting));

    c.restartSession (true, true);
    EXPECT_TRUE (c.isWorkingOffline());
    EXPECT_EQ (state(), State::logout);

    ASSERT_TRUE (runUntil (State::starting));

    for (int i = 0; i < 100 && c.getServices().apiClient == nullptr; ++i)
    {
        tickManager();
        tick();
    }

    // This is the client of the new session; the one from before the restart was dropped with the
    // other services during the logout.
    ASSERT_NE (c.getServices().apiClient, nullptr);
    refuseLogin (*c.getServices().apiClient);

    // The same refusal ends the start in RefusedLoginEndsTheStartAndAsksAgain; working offline is
    // what makes the difference.
    ASSERT_TRUE (runUntil (State::running));
    EXPECT_FALSE (c.hasLoginFailed());
}

TEST_F (SessionCycleTest, RestartSwitchesTheOldClientOffAndStopsEverything)
{
    auto& c = make();
    startSession();

    // A plain pointer that is valid only until the services stop, so it is used right after the
    // restart, before any tick.
    auto* oldClient = c.getServices().apiClient.get();
    ASSERT_NE (oldClient, nullptr);

    c.restartSession (false, false);
    EXPECT_FALSE (oldClient->isApiEnabled()) << "the ending session must send nothing more";

    ASSERT_TRUE (runUntil (State::loginDecision));
    EXPECT_TRUE (allServiceSlotsEmpty());

    // The stored login is untouched, so the session passes the decision without a window and gets
    // a new, enabled client.
    ASSERT_TRUE (runUntil (State::running));
    EXPECT_TRUE (c.getServices().apiClient->isApiEnabled());
}

TEST_F (SessionCycleTest, LogoutCommandStopsEveryServiceAndShowsTheLogin)
{
    auto& c = make();
    startSession();

    // Passing false runs the command synchronously, so its effects can be checked on the next
    // lines.
    ASSERT_TRUE (c.getCommandManager().invokeDirectly (101, false));

    EXPECT_TRUE (c.logoutRequested);
    // With the credential gone, the next decision has to open the login window, as in the "no
    // credential" case above.
    EXPECT_TRUE (options().getValue (SettingsKeys::key1).isVoid());
    EXPECT_TRUE (c.getQuitDialog().isVisible());
    EXPECT_EQ (c.getQuitDialog().getName(), "quitting");

    // The options store tells its listeners a little later; the timers take it from there.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&c] { return c.getLoginWindow() != nullptr; }));

    EXPECT_EQ (state(), State::loginDecision);
    EXPECT_TRUE (allServiceSlotsEmpty());
    EXPECT_FALSE (c.logoutRequested);
    // Logout borrows the quit dialog for its progress, so it must be hidden again by the time the
    // login window shows.
    EXPECT_FALSE (c.getQuitDialog().isVisible());
    EXPECT_EQ (numQuitRequests, 0);
}

TEST_F (SessionCycleTest, QuitBlocksTheNetworkStopsEveryServiceAndQuits)
{
    auto& c = make();
    startSession();

    c.showQuitProgressDialog();
    EXPECT_EQ (state(), State::quit);
    EXPECT_TRUE (c.getQuitDialog().isVisible());
    EXPECT_TRUE (c.isQuitInProgress());

    tick();
    EXPECT_EQ (state(), State::waitQuitStop);

    {
        // The reference is held in a block of its own so that it is released before the manager
        // stops the services.
        CurlWorkerThread::ScopedReference network;
        EXPECT_TRUE (network.worker.areNewConnectionsBlocked());
        EXPECT_TRUE (NetworkLog::getLogFile().loadFileAsString().contains (
            "*** Blocking all new network connections ***"));
    }

    // Neither a second request nor a change of login turns the quit back.
    c.showQuitProgressDialog();
    c.restartSession (false, false);
    EXPECT_EQ (state(), State::waitQuitStop);

    // One manager tick empties every slot, while the session waits in waitQuitStop for exactly
    // that.
    tickManager();
    EXPECT_TRUE (allServiceSlotsEmpty());

    {
        // The block outlasts the network agent, so nothing new can connect while quitting.
        CurlWorkerThread::ScopedReference network;
        EXPECT_TRUE (network.worker.areNewConnectionsBlocked());
    }

    // Entering the exit state and asking for the quit are separate steps: this tick makes no
    // request, and the two below make one each.
    tick();
    EXPECT_EQ (state(), State::exit);
    EXPECT_EQ (numQuitRequests, 0);

    tick();
    tick();
    EXPECT_EQ (numQuitRequests, 2) << "the quit is asked for on every tick until the loop stops";
}

TEST_F (SessionCycleTest, QuitWhileTheLoginWindowIsOpenStillQuits)
{
    options().setValue (SettingsKeys::key1, juce::var());

    auto& c = make();
    fadeInSplash();
    tick();
    tick();
    ASSERT_NE (c.getLoginWindow(), nullptr);

    c.showQuitProgressDialog();

    // Driven by its own timers now, since the login window had stopped the session timer.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return numQuitRequests > 0; }));
    EXPECT_EQ (state(), State::exit);
    EXPECT_EQ (c.getStartupManager().getState(), StartupManagerBase::stopped);
}

TEST_F (SessionCycleTest, ServerChangeStartsTheServicesAgainInTheServerFolder)
{
    make();
    startSession();

    const auto accountFolder =
        zel::getUserAppDataFolder().getChildFile (zel::getAccountFolderName (userName));
    // With selection 0 the files lie directly in the account folder. Checking that "local" is
    // absent now proves that the change of server creates it.
    EXPECT_TRUE (accountFolder.getChildFile ("local.db").existsAsFile());
    EXPECT_FALSE (accountFolder.getChildFile ("local").exists());

    // Writing the option is all it takes: the component hears of the change and restarts the
    // session by itself.
    options().setValue (SettingsKeys::server_selection, 3);

    // The session is still running when the option changes, so the wait for it to leave that state
    // comes first; without it the second wait would succeed at once.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return state() != State::running; }));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return state() == State::running; }));

    for (auto* name : {"local.db", "tags.cache", "archive.db", "backups"})
        EXPECT_TRUE (accountFolder.getChildFile ("local").getChildFile (name).exists()) << name;
}

TEST_F (SessionCycleTest, StatusLampsFollowTheServices)
{
    auto& c = make();

    // Joins name and status of every lamp into one text, so a single comparison covers their
    // number, order and values.
    const auto statuses = [&c]
    {
        juce::StringArray texts;

        for (auto* lamp : c.getStatusLamps())
            texts.add (lamp->getName() + "=" + juce::String (lamp->getCurrentStatus()));

        return texts.joinIntoString (" ");
    };

    EXPECT_EQ (statuses(), "API=0 ACCOUNT INFO=0 PRODUCT DB=0 LOGIN=1");

    startSession();
    EXPECT_EQ (statuses(), "API=2 ACCOUNT INFO=2 PRODUCT DB=2 LOGIN=2");

    refuseLogin (*c.getServices().apiClient);
    c.getServices().apiClient->setVersionCheckResult (false);
    // Read without a tick in between: the failed version check takes API from 2 to 1 and the
    // refusal takes LOGIN from 2 to 0, while the other two lamps stay as they were.
    EXPECT_EQ (statuses(), "API=1 ACCOUNT INFO=2 PRODUCT DB=2 LOGIN=0");

    // Hidden during the first seconds unless the pointer is over them.
    EXPECT_FALSE (c.getStatusLamps()[0]->isAlwaysShown());
    // A status outside the 0 to 2 seen above gets a neutral opaque grey.
    EXPECT_EQ (MainContentComponent::StatusLamp::getColourForStatus (7), juce::Colour (0xff808080));
}
