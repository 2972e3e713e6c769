// The login window, opened by the session cycle as the program opens it, with its credentials
// test going to the stand-in web service on loopback: remembered and typed logins, refused and
// unreachable services, offline work, recent accounts, the web links, the keys and quitting.

#include <shell/shell_test_support.h>

#include <account/sv_login_window.h>
#include <api/api_test_server.h>
#include <common/sv_test_support.h>
#include <shell/sv_main_content_component.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>
#include <zel/zel_stored_password.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using State = MainContentComponent::SessionState;

const juce::ModifierKeys shiftAndAlt (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier);

zel::AppOptions& options()
{
    return *zel::getAppOptions();
}

template <typename ComponentType> ComponentType* findChild (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<ComponentType*> (child))
            if (child->getName() == name)
                return typed;

    return nullptr;
}

/** Records the captions of the questions as well, and answers each with the chosen button. */
class QuestionRecorder : public svtest::RecordingNotify
{
public:
    SvAlertWindowHandle* askWithButtons (int errorCode, const juce::String& title,
                                         const juce::String& message, const juce::String& button1,
                                         const juce::String& button2, const juce::String& button3, int width,
                                         ResultCallback onResult, int layout) override
    {
        captions.add (juce::StringArray{button1, button2, button3}.joinIntoString ("|"));
        return RecordingNotify::askWithButtons (errorCode, title, message, button1, button2, button3, width,
                                                std::move (onResult), layout);
    }

    juce::StringArray captions;
};

//==============================================================================
class LoginWindowTest : public ::testing::Test
{
protected:
    LoginWindowTest()
    {
        options().setValue (SettingsKeys::username, juce::var());
        options().setValue (SettingsKeys::key1, juce::var());
        options().setValue (SettingsKeys::server_selection, 3);
        options().setValue (SettingsKeys::session, "login-window-test-session");

        SvURL::setBrowserLauncherForTests (
            [this] (const juce::String& text)
            {
                opened.add (text);
                return true;
            });
    }

    ~LoginWindowTest() override
    {
        content.reset();
        SvURL::setBrowserLauncherForTests (nullptr);
        options().setValue (SettingsKeys::server_selection, 0);
    }

    void SetUp() override { ASSERT_TRUE (service.started); }

    /** Makes the main content component and runs its session to the login decision, where the
        login window shows when a login is needed; Shift and Alt held ask for it in any case.
    */
    SvLoginWindow* openLoginWindow (juce::ModifierKeys heldKeys = {})
    {
        content = std::make_unique<MainContentComponent> (nullptr);
        content->setSize (1000, 700);
        content->setQuitCallback ([this] { ++numQuitRequests; });
        content->setModifierKeysSource ([heldKeys] { return heldKeys; });

        // The splash fades in by 5% per paint.
        for (int i = 0; i < 21; ++i)
            content->createComponentSnapshot (content->getLocalBounds());

        content->advanceSession();
        content->advanceSession();

        // The fields' change messages set up the login button.
        svtest::deliverPendingMessages();
        return content->getLoginWindow();
    }

    SvLoginWindow* window() const { return content->getLoginWindow(); }

    juce::TextEditor& field (const char* name) { return *findChild<juce::TextEditor> (*window(), name); }
    juce::Button& button (const char* name) { return *findChild<juce::Button> (*window(), name); }
    juce::Label& label (const char* name) { return *findChild<juce::Label> (*window(), name); }

    juce::Colour labelColour (const char* name)
    {
        return label (name).findColour (juce::Label::textColourId);
    }

    /** Types into a field and waits until the window has heard of it. */
    void type (const char* fieldName, const juce::String& text)
    {
        field (fieldName).setText (text);
        svtest::deliverPendingMessages();
    }

    /** Presses "LOG IN" and waits until the test has come back: the window is gone, or its
        button no longer says "Checking...".
    */
    ::testing::AssertionResult logInAndWait()
    {
        auto& loginButton = button ("LOG IN");

        if (!loginButton.isEnabled())
            return ::testing::AssertionFailure() << "LOG IN is disabled";

        loginButton.triggerClick();
        svtest::deliverPendingMessages();

        if (window() != nullptr && loginButton.getButtonText() != "Checking...")
            return ::testing::AssertionFailure() << "the button does not show the test";

        if (!svtest::pumpMessagesUntil (
                [this] { return window() == nullptr || button ("LOG IN").getButtonText() != "Checking..."; },
                60000))
            return ::testing::AssertionFailure() << "the test never came back";

        return ::testing::AssertionSuccess();
    }

    /** Ticks the start-up manager, then the session, until the session reaches the state. */
    bool runUntil (int wantedState)
    {
        for (int i = 0; i < 200 && content->getSessionState() != wantedState; ++i)
        {
            content->getStartupManager().timerCallback();
            content->advanceSession();
            svshelltest::waitForClientAndAccountRecord (*content);
        }

        return content->getSessionState() == wantedState;
    }

    /** Makes the selected service unreachable: nothing listens at its token address. */
    static void makeServiceUnreachable()
    {
        const SvURL nowhere ("https://127.0.0.1:1");
        SonivaultApi::setServiceAddresses (3, {nowhere, nowhere, nowhere});
    }

    /** Puts a library of the account on this computer, for the selected service. */
    static void createLocalLibrary (const juce::String& userName)
    {
        ASSERT_TRUE (zel::getEnvironmentDataFolder ("local.db", userName, true).create().wasOk());
    }

    const juce::String userName = juce::String ("login-") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                  "@example.com";

    // A password that no other test uses, so finding its marker anywhere on disk means this test
    // leaked it (in clear or form-encoded); the signs must reach the service unchanged.
    const juce::String passwordMarker = "pw" + juce::Uuid().toString().substring (0, 12);
    const juce::String password = "typed " + passwordMarker + " & = +";

    svapitest::ApiTestServer service{{{userName.toStdString(), password.toStdString()}}};
    QuestionRecorder notifications;
    juce::StringArray opened;
    std::unique_ptr<MainContentComponent> content;
    int numQuitRequests = 0;
};
} // namespace

//==============================================================================
TEST_F (LoginWindowTest, OpensWithTheRememberedLoginAndEnablesLoginOnlyWithBothFields)
{
    options().setValue (SettingsKeys::username, userName);
    options().setValue (SettingsKeys::key1, zel::encipherStoredPassword (password));

    // Shift and Alt held: the window opens although a login is remembered.
    auto* w = openLoginWindow (shiftAndAlt);

    ASSERT_NE (w, nullptr);
    EXPECT_EQ (w->getName(), "Sonivault Login");

    EXPECT_EQ (field ("username").getText(), userName);
    EXPECT_EQ (field ("password").getText(), password);
    EXPECT_EQ (field ("password").getPasswordCharacter(), (juce::juce_wchar)0x2022);
    EXPECT_TRUE (button ("LOG IN").isEnabled());
    EXPECT_EQ (button ("LOG IN").getButtonText(), "LOGIN");

    struct Step
    {
        const char* field;
        juce::String text;
        bool expectEnabled;
    };

    const Step steps[] = {
        {"username", "", false},  {"username", "a", true}, {"password", "", false}, {"username", "", false},
        {"password", "p", false}, {"username", " ", true}, // a blank is text; the test trims it
    };

    for (auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.field) + " = \"" + step.text + "\"");
        type (step.field, step.text);
        EXPECT_EQ (button ("LOG IN").isEnabled(), step.expectEnabled);
        EXPECT_EQ (button ("LOG IN").getButtonText(), "LOGIN");
    }
}

TEST_F (LoginWindowTest, ACredentialThatCannotBeDecipheredLeavesThePasswordEmpty)
{
    options().setValue (SettingsKeys::username, userName);
    options().setValue (SettingsKeys::key1, "24.notTheTextOfAnyCipher");

    openLoginWindow (shiftAndAlt);
    ASSERT_NE (window(), nullptr);

    EXPECT_EQ (field ("username").getText(), userName);
    EXPECT_EQ (field ("password").getText(), "");
    EXPECT_FALSE (button ("LOG IN").isEnabled());
}

TEST_F (LoginWindowTest, AcceptedLoginStoresOnlyTheEncipheredPasswordAndStartsTheSessionOnline)
{
    ASSERT_NE (openLoginWindow(), nullptr);

    // Blanks around the user name are not part of it; the password is taken as typed.
    type ("username", "  " + userName + " ");
    type ("password", password);
    ASSERT_TRUE (logInAndWait());

    ASSERT_EQ (window(), nullptr) << "the accepted login must close the window";
    EXPECT_EQ (content->getSessionState(), State::logout);
    EXPECT_FALSE (content->isWorkingOffline());
    EXPECT_TRUE (notifications.shown.empty());

    EXPECT_EQ (options().getValue (SettingsKeys::username).toString(), userName);
    const auto stored = options().getValue (SettingsKeys::key1).toString();
    EXPECT_FALSE (stored.contains (password));
    EXPECT_EQ (zel::decipherStoredPassword (stored), password);

    // The login joins the recent accounts (in memory: their file does not exist).
    auto& recent = content->getRecentAccounts();
    ASSERT_EQ (recent.getNumAccounts(), 1);
    EXPECT_EQ (recent.getAccount (0).name, userName);
    EXPECT_EQ (recent.getAccount (0).encryptedPassword, stored);
    EXPECT_EQ (recent.getAccount (0).server, 3);
    EXPECT_FALSE (recent.isKeptOnDisk());

    ASSERT_TRUE (runUntil (State::running));
    EXPECT_EQ (content->getServices().apiClient->getToken().username, userName);

    // Saved readable by the user only, and the typed password is nowhere on disk: not in the
    // options, not in a log.
    ASSERT_TRUE (options().saveToFile().wasOk());
    struct stat info
    {
    };
    ASSERT_EQ (::stat (options().getFile().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0600u);

    for (auto& file : zel::getUserAppDataFolder().findChildFiles (juce::File::findFiles, true))
        EXPECT_FALSE (file.loadFileAsString().contains (passwordMarker)) << file.getFullPathName();
}

TEST_F (LoginWindowTest, RefusedCredentialsTurnTheLabelsRedAndStoreNothing)
{
    options().setValue (SettingsKeys::username, userName);
    ASSERT_NE (openLoginWindow(), nullptr);

    type ("password", "not the password");
    ASSERT_TRUE (logInAndWait());

    ASSERT_NE (window(), nullptr);
    EXPECT_EQ (labelColour ("Username"), juce::Colour (0xffff0000));
    EXPECT_EQ (labelColour ("Password"), juce::Colour (0xffff0000));
    EXPECT_TRUE (button ("LOG IN").isEnabled());
    EXPECT_EQ (button ("LOG IN").getButtonText(), "LOGIN");
    EXPECT_EQ (content->getSessionState(), State::loginDecision);
    EXPECT_TRUE (options().getValue (SettingsKeys::key1).isVoid());
    EXPECT_EQ (content->getRecentAccounts().getNumAccounts(), 0);

    // Typing the right password and trying again logs in; the labels go white meanwhile.
    type ("password", password);
    button ("LOG IN").triggerClick();
    svtest::deliverPendingMessages();

    ASSERT_NE (window(), nullptr) << "the test runs on its thread; the window goes only when it succeeded";
    EXPECT_EQ (labelColour ("Username"), juce::Colour (0xffffffff));

    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return window() == nullptr; }, 60000));
    EXPECT_EQ (zel::decipherStoredPassword (options().getValue (SettingsKeys::key1).toString()), password);
}

TEST_F (LoginWindowTest, ServiceLimitsNoticeIsShownWhenTheRefusalCarriesOne)
{
    options().setValue (SettingsKeys::username, userName);
    ASSERT_NE (openLoginWindow(), nullptr);

    const auto body = juce::JSON::toString (
        juce::JSON::parse (
            R"({"error":"invalid_grant","error_description":"LIMITS EXCEEDED: Too many computers. URL: https://www.example.invalid/limits"})"),
        true);
    service.setFault (R"({"path":"/oauth/token","kind":"status","status":401,"count":1,"body":)" +
                      juce::JSON::toString (body) + "}");

    type ("password", password);
    ASSERT_TRUE (logInAndWait());

    ASSERT_NE (window(), nullptr);
    EXPECT_EQ (labelColour ("Password"), juce::Colour (0xffff0000));

    ASSERT_EQ (notifications.shown.size(), 1u);
    EXPECT_EQ (notifications.shown[0].title, "Message");
    EXPECT_EQ (notifications.shown[0].message, "Too many computers.");
    EXPECT_EQ (opened, juce::StringArray ({"https://www.example.invalid/limits"}));
}

TEST_F (LoginWindowTest, UnreachableServiceOffersOfflineWorkOnlyWithALibraryForThatService)
{
    struct Case
    {
        const char* name;
        bool libraryForSelectedService, libraryForLiveService;
        bool goBack;
        bool expectQuestion, expectOffline;
    };

    const Case cases[] = {
        {"no library", false, false, false, false, false},
        {"library of another service only", false, true, false, false, false},
        {"library, work offline", true, false, false, true, true},
        {"library, go back", true, false, true, true, false},
    };

    for (auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);

        const auto name =
            userName.replace ("@", juce::String ("-") + juce::String ((int)(&testCase - cases)) + "@");
        options().setValue (SettingsKeys::username, juce::var());
        options().setValue (SettingsKeys::key1, juce::var());

        if (testCase.libraryForLiveService)
        {
            options().setValue (SettingsKeys::server_selection, 0);
            createLocalLibrary (name);
            options().setValue (SettingsKeys::server_selection, 3);
        }

        if (testCase.libraryForSelectedService)
            createLocalLibrary (name);

        makeServiceUnreachable();
        notifications.shown.clear();
        notifications.captions.clear();
        notifications.nextAnswer = testCase.goBack;

        ASSERT_NE (openLoginWindow(), nullptr);
        type ("username", " " + name + "  ");
        type ("password", password);
        ASSERT_TRUE (logInAndWait());

        if (testCase.expectQuestion)
        {
            ASSERT_EQ (notifications.shown.size(), 1u);
            EXPECT_EQ (notifications.shown[0].title, SvLoginWindow::offlineQuestionTitle);
            EXPECT_EQ (notifications.shown[0].message, SvLoginWindow::offlineQuestionText);
            EXPECT_EQ (notifications.captions, juce::StringArray ({"GO BACK|WORK OFFLINE|"}));
        }
        else
        {
            EXPECT_TRUE (notifications.shown.empty());
        }

        if (testCase.expectOffline)
        {
            EXPECT_EQ (window(), nullptr);
            EXPECT_TRUE (content->isWorkingOffline());
            EXPECT_EQ (content->getSessionState(), State::logout);

            // Stored for offline work too, and only enciphered.
            EXPECT_EQ (options().getValue (SettingsKeys::username).toString(), name);
            EXPECT_EQ (zel::decipherStoredPassword (options().getValue (SettingsKeys::key1).toString()),
                       password);
        }
        else
        {
            ASSERT_NE (window(), nullptr);
            EXPECT_EQ (field ("username").getText(), " " + name + "  ") << "the fields stay as typed";
            EXPECT_EQ (field ("password").getText(), password);
            // Back to normal, unless the user went back from the offline question: then they
            // stay as the login left them.
            EXPECT_EQ (labelColour ("Password"),
                       testCase.expectQuestion ? juce::Colour (0xffffffff) : SvColours::dialogTextBody);
            EXPECT_TRUE (button ("LOG IN").isEnabled());
            EXPECT_EQ (content->getSessionState(), State::loginDecision);
            EXPECT_TRUE (options().getValue (SettingsKeys::key1).isVoid());
        }

        content.reset();
    }
}

TEST_F (LoginWindowTest, AnErrorStaysWhileTheServiceIsOutOfReachAndGoesWhenTheServiceRefuses)
{
    options().setValue (SettingsKeys::username, userName);
    ASSERT_NE (openLoginWindow(), nullptr);
    window()->showLoginError (MainContentComponent::loginUnreachableText);

    SonivaultApi::ServiceAddresses reachable;
    ASSERT_TRUE (SonivaultApi::getServiceAddresses (3, reachable));
    makeServiceUnreachable();

    // No library of this account here, so no offline question: the retry only fails again.
    type ("password", password);
    ASSERT_TRUE (logInAndWait());
    ASSERT_NE (window(), nullptr);
    EXPECT_TRUE (notifications.shown.empty());
    EXPECT_EQ (window()->getLoginError(), MainContentComponent::loginUnreachableText)
        << "a retry that still cannot reach the service says nothing new";

    // A refusal is told by the red labels instead.
    SonivaultApi::setServiceAddresses (3, reachable);
    type ("password", "not the password");
    ASSERT_TRUE (logInAndWait());
    ASSERT_NE (window(), nullptr);
    EXPECT_TRUE (window()->getLoginError().isEmpty());
    EXPECT_EQ (labelColour ("Password"), juce::Colour (0xffff0000));
}

TEST_F (LoginWindowTest, RecentAccountsSwitchAccountAndServiceWithoutATest)
{
    const auto file = zel::getUserAppDataFolder().getChildFile (RecentAccounts::fileName);
    const auto credential = zel::encipherStoredPassword (password);

    // Without the file there is no menu, however many logins the list holds in memory.
    ASSERT_FALSE (file.exists());
    ASSERT_NE (openLoginWindow(), nullptr);
    content->getRecentAccounts().addAccount ({userName, credential, 0});
    content.reset();
    ASSERT_NE (openLoginWindow(), nullptr);
    EXPECT_FALSE (button ("recent accounts").isVisible());
    content.reset();

    // The file is shared by every test of this program: it goes whatever happens here.
    struct FileRemover
    {
        ~FileRemover()
        {
            content.reset();
            file.deleteFile();
        }
        std::unique_ptr<MainContentComponent>& content;
        juce::File file;
    } remover{content, file};

    // The same account on two services; the one chosen is on the live service.
    ASSERT_TRUE (file.replaceWithText ("<recent_accounts>"
                                       "<account name=\"" +
                                       userName +
                                       "\" encryptedPassword=\"x\" server=\"3\"/>"
                                       "<account name=\"" +
                                       userName + "\" encryptedPassword=\"" + credential +
                                       "\" server=\"0\"/>"
                                       "</recent_accounts>"));

    ASSERT_NE (openLoginWindow(), nullptr);
    EXPECT_TRUE (button ("recent accounts").isVisible());

    // The button opens the menu of the accounts.
    button ("recent accounts").triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); }))
        << "no menu opened";

    const auto requestsBefore = service.countRequests ("/oauth/token");
    window()->useRecentAccount (1);

    EXPECT_EQ (window(), nullptr);
    EXPECT_EQ (content->getSessionState(), State::logout);
    EXPECT_FALSE (content->isWorkingOffline());
    EXPECT_EQ ((int)options().getValue (SettingsKeys::server_selection), 0);
    EXPECT_EQ (options().getValue (SettingsKeys::username).toString(), userName);
    EXPECT_EQ (options().getValue (SettingsKeys::key1).toString(), credential);
    EXPECT_EQ (service.countRequests ("/oauth/token"), requestsBefore)
        << "a recent account is used without a test";

    // The chosen entry moves to the front, on disk as well.
    EXPECT_EQ (RecentAccounts (file).getMenuNames(),
               (juce::StringArray{userName + " production", userName + " local"}));

    // The session starts once, on the chosen service: hearing of the changed options later
    // does not start it all over again.
    ASSERT_TRUE (runUntil (State::running));
    const auto* client = content->getServices().apiClient.get();
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [] { return options().getFile().loadFileAsString().contains ("server_selection=\"0\""); }));
    svtest::pumpMessagesFor (2 * zel::AppOptions::saveDelayMs);
    EXPECT_EQ (content->getSessionState(), State::running);
    EXPECT_EQ (content->getServices().apiClient.get(), client);
}

TEST_F (LoginWindowTest, TheWindowThatRestartsTheSessionIsDeletedOnlyAfterItsCallHasReturned)
{
    ASSERT_NE (openLoginWindow(), nullptr);
    content->getRecentAccounts().addAccount ({userName, zel::encipherStoredPassword (password), 3});

    // Choosing a recent account restarts the session from inside the window's own member
    // function; the window must still exist when that function returns.
    const juce::Component::SafePointer<SvLoginWindow> w (window());
    w->useRecentAccount (0);

    ASSERT_NE (w.getComponent(), nullptr) << "the window was deleted inside its own call";
    EXPECT_EQ (window(), nullptr);
    EXPECT_EQ (w->getParentComponent(), nullptr) << "closed at once";
    EXPECT_FALSE (w->isVisible());
    EXPECT_EQ (content->getSessionState(), State::logout);

    // The owner deletes it on the next turn of the message loop.
    svtest::deliverPendingMessages();
    EXPECT_EQ (w.getComponent(), nullptr);
}

TEST_F (LoginWindowTest, WebLinksOpenTheMakersPages)
{
    ASSERT_NE (openLoginWindow(), nullptr);

    button ("Forgot password").triggerClick();
    button ("create one here").triggerClick();
    svtest::deliverPendingMessages();

    EXPECT_EQ (opened,
               (juce::StringArray{juce::String (SvLoginWindow::webSiteAddress) + "/cloud/passwords",
                                  juce::String (SvLoginWindow::webSiteAddress) + "/cloud/registration"}));
}

TEST_F (LoginWindowTest, QuitHidesTheWindowAndQuitsWithoutStoringAnything)
{
    ASSERT_NE (openLoginWindow(), nullptr);
    auto* w = window();

    type ("username", userName);
    type ("password", password);
    button ("QUIT").triggerClick();
    svtest::deliverPendingMessages();

    EXPECT_FALSE (w->isVisible());
    EXPECT_TRUE (content->isQuitInProgress());
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return numQuitRequests > 0; }));

    EXPECT_TRUE (options().getValue (SettingsKeys::username).isVoid());
    EXPECT_TRUE (options().getValue (SettingsKeys::key1).isVoid());
}

TEST_F (LoginWindowTest, TabLeadsFromThePasswordToLogInAndReturnInAFieldDoesNothing)
{
    options().setValue (SettingsKeys::username, userName);
    ASSERT_NE (openLoginWindow(), nullptr);

    type ("password", password);
    field ("password").keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    field ("username").keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    svtest::deliverPendingMessages();
    EXPECT_EQ (button ("LOG IN").getButtonText(), "LOGIN") << "Return in a field must not start a test";

    // Tab goes from field to field and on to "LOG IN", and comes round within the window.
    auto traverser = field ("password").createKeyboardFocusTraverser();
    ASSERT_NE (traverser, nullptr);
    EXPECT_EQ (traverser->getNextComponent (&field ("username")), &field ("password"));
    EXPECT_EQ (traverser->getNextComponent (&field ("password")), &button ("LOG IN"));

    auto all = traverser->getAllComponents (window());
    ASSERT_FALSE (all.empty());
    EXPECT_EQ (all.front(), &field ("username"));

    for (auto* component : all)
        EXPECT_TRUE (window()->isParentOf (component)) << component->getName();

    // Return on the focused "LOG IN" presses it.
    static_cast<juce::Component&> (button ("LOG IN")).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return window() == nullptr; }, 60000));
    EXPECT_EQ (zel::decipherStoredPassword (options().getValue (SettingsKeys::key1).toString()), password);
}

TEST_F (LoginWindowTest, ATabRightAfterThePasswordLeadsToLogInNotToQuit)
{
    options().setValue (SettingsKeys::username, userName);
    ASSERT_NE (openLoginWindow(), nullptr);
    ASSERT_FALSE (button ("LOG IN").isEnabled());

    // Typed and tabbed away from before the field's change message has been delivered.
    field ("password").setText (password);
    ASSERT_FALSE (button ("LOG IN").isEnabled()) << "the change has not been announced yet";
    EXPECT_FALSE (window()->keyPressed (juce::KeyPress (juce::KeyPress::tabKey))) << "the focus still moves";

    auto traverser = field ("password").createKeyboardFocusTraverser();
    ASSERT_NE (traverser, nullptr);
    EXPECT_EQ (traverser->getNextComponent (&field ("password")), &button ("LOG IN"));
}

// On a busy machine the window can show, and ask for the focus, before its desktop window can
// take it: the user's typing then goes nowhere. In front with nothing holding the keys, the
// window gives them to the field that needs them.
TEST_F (LoginWindowTest, InFrontWithNoFocusAnywhereTheTypingGoesToThePasswordField)
{
    options().setValue (SettingsKeys::username, userName);
    ASSERT_NE (openLoginWindow(), nullptr);

    content->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    content->setVisible (true);
    content->toFront (true);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([] { return juce::Process::isForegroundProcess(); }))
        << "the window never had the display's focus";
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return field ("password").hasKeyboardFocus (false); }))
        << "coming to the front gave the password field no focus";

    // Nothing holds the keys (a focus asked for too early), or the window itself does (the
    // display's late word that the window has its focus): either way typing would go nowhere.
    juce::Component::unfocusAllComponents();
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return field ("password").hasKeyboardFocus (false); }))
        << "the keys still go nowhere";

    window()->grabKeyboardFocus();
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), window());
    EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return field ("password").hasKeyboardFocus (false); }))
        << "the keys stay with the window, which types nothing";
}

//==============================================================================
TEST_F (LoginWindowTest, CredentialsTestRunsOnItsOwnThreadAndTestsAgainAfterARunningOne)
{
    options().setValue (SettingsKeys::server_selection, 3);

    struct Report
    {
        SvCredentialsTester::Result result;
        bool onMessageThread;
    };

    std::vector<Report> reports;
    SvCredentialsTester tester;
    tester.onResult = [&reports] (SvCredentialsTester::Result result) {
        reports.push_back ({result, juce::MessageManager::existsAndIsCurrentThread()});
    };

    // The first grant is held by the service while the message thread goes on.
    service.setFault (R"({"path":"/oauth/token","kind":"stall","ms":3000,"count":1})");
    tester.test (userName, password);

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&tester] { return tester.isThreadRunning(); }));
    EXPECT_EQ (tester.getThreadName(), "sv credentials test");

    // Gives the running test time to take its values and send them; the stall holds it.
    svtest::pumpMessagesFor (1000);

    // A second test asked for meanwhile waits for the first and then runs with its own values.
    tester.test (userName, "wrong password");

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&reports] { return reports.size() == 2; }, 60000));
    EXPECT_EQ (reports[0].result, SvCredentialsTester::Result::success);
    EXPECT_EQ (reports[1].result, SvCredentialsTester::Result::credentialsRejected);
    EXPECT_TRUE (reports[0].onMessageThread && reports[1].onMessageThread);
    EXPECT_EQ (service.countRequests ("/oauth/token"), 2);
}
