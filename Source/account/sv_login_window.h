#pragma once

#include "sv_session_control.h"

#include <network/sv_token_authentication.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

//==============================================================================
/**
    Tries a user name and password against the selected service's token address on a thread of
    its own ("sv credentials test"), and reports the outcome on the message thread.

    The window stores the credentials with test(); the tester's timer then starts the thread as
    soon as no earlier run is still on it, so a second test started meanwhile runs afterwards with
    the values stored last. Each run makes a token of its own, which is discarded at the end: a
    test keeps no token.

    A run sends the client identification (the option "session" and the program's version) with
    the password grant. When the service refuses the credentials, its answer is handed to the
    client's limits check, which shows the service's "limits exceeded" notice when it holds one.

    The password is kept only as long as the tester lives and is never logged.
*/
class SvCredentialsTester : public juce::Thread, private juce::AsyncUpdater, private juce::Timer
{
public:
    using Result = HeaderBasedAuthenticator::UpdateTokenResult;

    SvCredentialsTester();

    /** Stops the thread (the process ends if it will not stop, see stopThreadOrCrash()). */
    ~SvCredentialsTester() override;

    /** Stores the credentials under the lock and starts the test within about 100 ms. Message
        thread.
    */
    void test (const juce::String& userName, const juce::String& passwordToTry);

    /** Receives the result of each run, on the message thread. */
    std::function<void (Result)> onResult;

    /** The thread's name. */
    static constexpr const char* threadName = "sv credentials test";

    /** @internal */
    void run() override;

private:
    juce::CriticalSection lock; // guards username and password
    juce::String username, password;
    std::atomic<int> result{0};

    void timerCallback() override;
    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvCredentialsTester)
};

//==============================================================================
/**
    A button drawn as its text alone, like a link in a web page: in the accent colour, brighter
    while the pointer is over it.
*/
class InlineTextButton : public juce::Button
{
public:
    explicit InlineTextButton (const juce::String& buttonText);

    /** The accent colour, its brightness doubled (at most 1) while the pointer is over it. */
    static juce::Colour getTextColour (bool isMouseOver);

    /** @internal */
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineTextButton)
};

//==============================================================================
/**
    The login window: the account's e-mail address and password, tested against the selected
    service before the session starts.

    The session's owner (SvSessionControl, the main content component) opens it as a child of
    its own when no user name or stored credential is known, and after a logout; it places it and
    shows it. When the window asks for the session to restart, the owner takes it out and deletes
    it once the window's call has returned; a window taken out acts on no further test result.

    The fields start with the stored user name and the deciphered stored password. "LOG IN" tests
    them on a background thread (SvCredentialsTester). When the service accepts them, the
    password is stored enciphered (never in clear), the user name without surrounding blanks, the
    account goes to the front of the recent accounts, and the session restarts online. When the
    service cannot be reached and this account already has a library on this computer for the
    selected service, the user may choose to work offline instead; without such a library nothing
    happens but the labels going back to their normal colour. Refused credentials turn the field
    labels red.

    "QUIT" starts the application's quit without storing anything. "Forgot password" and "create
    one here" open the maker's web site. When the recent-accounts file exists, "recent accounts"
    offers the remembered accounts: choosing one switches to its account and service and logs in
    without a test.

    Return, Escape and leaving a field do nothing; Tab goes from the user name to the password and
    on to "LOG IN". Message thread only.
*/
class SvLoginWindow : public juce::TopLevelWindow,
                      private juce::MultiTimer,
                      private juce::Button::Listener,
                      private juce::TextEditor::Listener
{
public:
    /** Fills the fields from the owner's options. The owner must outlive the window. */
    explicit SvLoginWindow (SvSessionControl& owner);

    /** Waits for a credentials test still running (see SvCredentialsTester). */
    ~SvLoginWindow() override;

    /** How a finished test lets the session go on. */
    enum class LoginMode
    {
        none,   // it does not: the window stays
        online, // the service accepted the credentials
        offline // the service was unreachable and the user chose to work offline
    };

    /** Gives the keyboard focus to the user name field when it is empty, else the password
        field, when the window is showing.
    */
    void focusFirstEmptyField();

    /** Shows why the window is back, in red under the buttons, e.g. that the stored login could
        not reach the service. It stays while tests give the same kind of answer (a retry that
        still cannot reach the service says nothing new) and goes when the service refuses the
        credentials, which the red field labels then tell. An empty text removes it.
    */
    void showLoginError (const juce::String& message);

    /** The error shown now; empty when none. */
    const juce::String& getLoginError() const noexcept { return loginError; }

    /** Logs in with an entry of the recent accounts, as choosing it from the menu does: the
        entry moves to the front, its service, credential and user name become the stored ones,
        and the session restarts online without a test. The owner closes the window, and
        deletes it after this call has returned.
    */
    void useRecentAccount (int index);

    //==============================================================================
    /** The component name. */
    static constexpr const char* windowName = "Sonivault Login";

    /** The maker's web site, where the pages for a forgotten password and a new account are.
        Like the service addresses it is an installation setting; the placeholder sits on the
        reserved ".invalid" domain until the maker's address is filled in.
    */
    static constexpr const char* webSiteAddress = "https://www.quillhaven.invalid";

    /** The domain of the maker's web shop, named in the hint. */
    static constexpr const char* shopDomain = "quillhaven.invalid";

    /** The paths of the two web pages. */
    static constexpr const char* forgotPasswordPath = "/cloud/passwords";
    static constexpr const char* createAccountPath = "/cloud/registration";

    /** The texts of the offline question. */
    static constexpr const char* offlineQuestionTitle = "Work offline?";
    static constexpr const char* offlineQuestionText =
        "You work offline if you have successfully logged in with this account before.  But if you have an "
        "internet connection then you should go back and fix your login credentials so all the online "
        "Sonivault features will work.";

    /** The texts of the alert for a missing user name. */
    static constexpr const char* missingUserNameTitle = "Username is required";
    static constexpr const char* missingUserNameText =
        "You need to provide a username to use the application";

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void mouseDown (const juce::MouseEvent& event) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent& event) override;
    /** @internal */
    bool keyPressed (const juce::KeyPress& key) override;

private:
    //==============================================================================
    SvCredentialsTester tester;
    zel::AppOptions& appOptions;

    juce::TextEditor passwordEditor{"password", (juce::juce_wchar)0x2022};
    juce::Label passwordLabel{"Password", "PASSWORD"};
    juce::TextEditor usernameEditor{"username"};
    juce::Label usernameLabel{"Username", "USER EMAIL"};
    InlineTextButton forgotPasswordButton{"Forgot password"};
    juce::Label welcomeLabel{{}, "Welcome to Sonivault"};
    juce::Label needAccountLabel{{}, "Need an account?"};
    juce::String loginHint;
    juce::String createAccountHint{"If you don't yet have a Sonivault or Quillhaven account you can "};
    InlineTextButton createAccountButton{"create one here"};
    InlineTextButton recentAccountsButton{"recent accounts"};
    juce::TextButton quitButton{"QUIT"};
    juce::TextButton loginButton{"LOG IN"};
    juce::ComponentDragger dragger;
    SvSessionControl& owner;
    HeaderBasedAuthenticator::UpdateTokenResult lastResult =
        HeaderBasedAuthenticator::UpdateTokenResult::noResult;
    bool wasForeground = false;
    bool checkingShown = false; // whether the last paint showed "Checking..."
    juce::String loginError;

    static constexpr int foregroundTimerId = 2;

    //==============================================================================
    void updateLoginButton();
    void setFieldLabelColour (juce::Colour colour);
    void handleTestResult (HeaderBasedAuthenticator::UpdateTokenResult result);

    /** Decides how the session goes on after the last test and passes the decision to the
        function, at once or once the user has answered the offline question.
    */
    void confirmLogin (std::function<void (LoginMode)> onDecided);

    void completeLogin();
    void finishLogin (LoginMode mode);
    void showRecentAccountsMenu();
    void openWebPage (const juce::String& path);

    void buttonClicked (juce::Button* button) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void timerCallback (int timerId) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvLoginWindow)
};
