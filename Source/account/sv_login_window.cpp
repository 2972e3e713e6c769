#include "sv_login_window.h"

#include <api/sv_recent_accounts.h>

#include <api/sv_api.h>
#include <foundation/sv_notify.h>
#include <foundation/sv_utilities.h>
#include <network/sv_url.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>
#include <zel/zel_stored_password.h>

using UpdateTokenResult = HeaderBasedAuthenticator::UpdateTokenResult;

//==============================================================================
SvCredentialsTester::SvCredentialsTester() : juce::Thread (threadName) {}

SvCredentialsTester::~SvCredentialsTester()
{
    stopTimer();
    stopThreadOrCrash (*this);
    cancelPendingUpdate();
}

void SvCredentialsTester::test (const juce::String& userName, const juce::String& passwordToTry)
{
    {
        const juce::ScopedLock sl (lock);
        username = userName;
        password = passwordToTry;
    }

    startTimer (100);
}

void SvCredentialsTester::timerCallback()
{
    // A run still on the thread finishes first; the next one takes the values stored now.
    if (isThreadRunning())
        return;

    startThread();
    stopTimer();
}

void SvCredentialsTester::run()
{
    OAuthAuthenticationToken token (SonivaultApi::getTokenUrlForServerSelection());

    {
        const juce::ScopedLock sl (lock);
        token.setParameter ("sv_client_app_id",
                            zel::getAppOptions()->getValue (SettingsKeys::session).toString());
        token.setParameter ("sv_client_app_version", SonivaultApi::clientVersion);
        token.setCredentials (username, password);
    }

    const auto outcome = token.updateToken();
    result = (int)outcome;

    // Shows the service's notice when the refusal is its "limits exceeded" answer.
    if (outcome == Result::credentialsRejected)
        SonivaultApi::checkLimitsExceeded (token.getLastResponse());

    triggerAsyncUpdate();
}

void SvCredentialsTester::handleAsyncUpdate()
{
    if (onResult != nullptr)
        onResult ((Result)result.load());
}

//==============================================================================
InlineTextButton::InlineTextButton (const juce::String& buttonText) : juce::Button (buttonText) {}

juce::Colour InlineTextButton::getTextColour (bool isMouseOver)
{
    const auto colour = SvColours::accent;

    if (!isMouseOver)
        return colour;

    return colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * 2.0f));
}

void InlineTextButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.setFont (juce::Font (15.0f));
    g.setColour (getTextColour (isOver()));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::left, false);
}

//==============================================================================
SvLoginWindow::SvLoginWindow (SvSessionControl& ownerToUse)
    : juce::TopLevelWindow (windowName, true), appOptions (ownerToUse.getAppOptions()),
      loginHint (juce::String ("Please login below using your registered email address and password.") +
                 "\n\n" + "Your login is the same for Sonivault and " + shopDomain),
      owner (ownerToUse)
{
    setOpaque (false);

    tester.onResult = [this] (UpdateTokenResult result) { handleTestResult (result); };

    usernameEditor.addListener (this);
    passwordEditor.addListener (this);

    for (auto* button : std::initializer_list<juce::Button*>{&quitButton, &loginButton, &forgotPasswordButton,
                                                             &createAccountButton})
        button->addListener (this);

    // Both with notification: the login button follows once the change messages arrive.
    usernameEditor.setText (appOptions.getValue (SettingsKeys::username).toString(), true);
    passwordEditor.setText (zel::decipherStoredPassword (appOptions.getValue (SettingsKeys::key1).toString()),
                            true);

    for (auto* label : {&welcomeLabel, &needAccountLabel})
    {
        label->setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
        label->setFont (juce::Font ("Montserrat", "Bold", 25.0f));
    }

    // This look and feel draws a button without a style as the secondary one: logging in is the
    // window's main action.
    quitButton.getProperties().set ("style", "alternate");
    loginButton.getProperties().set ("style", "primary");

    // Tab goes from the user name to the password and on to logging in, and stays in the window.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    int focusOrder = 0;

    for (auto* component : std::initializer_list<juce::Component*>{
             &usernameEditor, &passwordEditor, &loginButton, &quitButton, &forgotPasswordButton,
             &createAccountButton, &recentAccountsButton})
        component->setExplicitFocusOrder (++focusOrder);

    startTimer (foregroundTimerId, 250);
    setSize (700, 430);

    for (auto* component : std::initializer_list<juce::Component*>{
             &usernameEditor, &passwordEditor, &usernameLabel, &passwordLabel, &quitButton, &loginButton,
             &forgotPasswordButton, &welcomeLabel, &needAccountLabel, &createAccountButton})
        addAndMakeVisible (component);

    loginButton.setEnabled (false);

    // The list is offered only to those who asked for it by creating its file.
    addChildComponent (recentAccountsButton);

    if (owner.getRecentAccounts().isKeptOnDisk())
    {
        recentAccountsButton.setVisible (true);
        recentAccountsButton.addListener (this);
    }
}

SvLoginWindow::~SvLoginWindow()
{
    stopTimer (foregroundTimerId);

    // The tester is the first member, so it goes last and waits for a run still on its thread;
    // a result delivered meanwhile must not reach a window on its way out.
    tester.onResult = nullptr;
}

//==============================================================================
void SvLoginWindow::focusFirstEmptyField()
{
    auto& field = usernameEditor.isEmpty() ? usernameEditor : passwordEditor;

    if (field.isShowing())
        field.grabKeyboardFocus();
}

void SvLoginWindow::showLoginError (const juce::String& message)
{
    loginError = message;
    repaint();
}

void SvLoginWindow::updateLoginButton()
{
    if (usernameEditor.getText().isNotEmpty() && passwordEditor.getText().isNotEmpty())
    {
        loginButton.setEnabled (true);
        loginButton.setButtonText ("LOGIN");
    }
    else
    {
        loginButton.setEnabled (false);
    }
}

void SvLoginWindow::setFieldLabelColour (juce::Colour colour)
{
    usernameLabel.setColour (juce::Label::textColourId, colour);
    passwordLabel.setColour (juce::Label::textColourId, colour);
}

void SvLoginWindow::textEditorTextChanged (juce::TextEditor&)
{
    updateLoginButton();
}

//==============================================================================
void SvLoginWindow::buttonClicked (juce::Button* button)
{
    if (button == &quitButton)
    {
        setVisible (false);

        // The application's own quit: every service stops before the program ends.
        owner.showQuitProgressDialog();
    }
    else if (button == &loginButton)
    {
        setFieldLabelColour (juce::Colour (0xffffffff));
        loginButton.setEnabled (false);
        loginButton.setButtonText ("Checking...");
        tester.test (usernameEditor.getText().trim(), passwordEditor.getText());
        repaint();
    }
    else if (button == &forgotPasswordButton)
    {
        openWebPage (forgotPasswordPath);
    }
    else if (button == &createAccountButton)
    {
        openWebPage (createAccountPath);
    }
    else if (button == &recentAccountsButton)
    {
        showRecentAccountsMenu();
    }
}

void SvLoginWindow::openWebPage (const juce::String& path)
{
    SvURL (juce::String (webSiteAddress) + path).launchInDefaultBrowser();
}

void SvLoginWindow::showRecentAccountsMenu()
{
    juce::PopupMenu menu;
    const auto names = owner.getRecentAccounts().getMenuNames();

    // Item ids start at 1: 0 means the menu was dismissed.
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 1, names[i]);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [safeThis = juce::Component::SafePointer<SvLoginWindow> (this)] (int chosen)
                        {
                            if (safeThis != nullptr && chosen > 0)
                                safeThis->useRecentAccount (chosen - 1);
                        });
}

//==============================================================================
void SvLoginWindow::handleTestResult (UpdateTokenResult result)
{
    // Taken out by the owner (the session restarted without it) and about to be deleted: a late
    // result must not log in again.
    if (getParentComponent() == nullptr)
        return;

    lastResult = result;
    updateLoginButton();

    switch (result)
    {
        case UpdateTokenResult::success:
            completeLogin();
            return; // the window may be gone

        case UpdateTokenResult::serverOrNetworkError:
        case UpdateTokenResult::noResult:
        {
            // Offline work needs a library of this account for the selected service.
            const auto library =
                zel::getEnvironmentDataFolder ("local.db", usernameEditor.getText().trim(), false);

            if (library.existsAsFile())
            {
                completeLogin();
                return;
            }

            setFieldLabelColour (SvColours::dialogTextBody);
            break;
        }

        case UpdateTokenResult::credentialsRejected:
            setFieldLabelColour (juce::Colour (0xffff0000));
            loginError.clear();
            break;

        default:
            setFieldLabelColour (SvColours::dialogTextBody);
            break;
    }

    repaint();
}

void SvLoginWindow::confirmLogin (std::function<void (LoginMode)> onDecided)
{
    if (usernameEditor.getText().trim().isEmpty())
    {
        SvNotify::getInstance()->notify (0, SvNotify::kindInformation, missingUserNameTitle,
                                         missingUserNameText, 0);
        onDecided (LoginMode::none);
        return;
    }

    if (lastResult == UpdateTokenResult::success)
    {
        onDecided (LoginMode::online);
        return;
    }

    if (lastResult == UpdateTokenResult::serverOrNetworkError)
    {
        SvNotify::getInstance()->askWithButtons (
            0, offlineQuestionTitle, offlineQuestionText, "GO BACK", "WORK OFFLINE", {},
            SvNotify::defaultWidth,
            [onDecided] (SvNotify::ButtonResult answer)
            { onDecided (answer == SvNotify::secondButton ? LoginMode::offline : LoginMode::none); },
            0);
        return;
    }

    setFieldLabelColour (juce::Colour (0xffff0000));
    onDecided (LoginMode::none);
}

void SvLoginWindow::completeLogin()
{
    confirmLogin (
        [safeThis = juce::Component::SafePointer<SvLoginWindow> (this)] (LoginMode mode)
        {
            if (safeThis != nullptr && mode != LoginMode::none)
                safeThis->finishLogin (mode);
        });
}

void SvLoginWindow::finishLogin (LoginMode mode)
{
    // Only ever stored enciphered, also for offline work.
    appOptions.setValue (SettingsKeys::key1, zel::encipherStoredPassword (passwordEditor.getText()));
    appOptions.setValue (SettingsKeys::username, usernameEditor.getText().trim());

    RecentAccount account;
    account.name = appOptions.getValue (SettingsKeys::username).toString();
    account.encryptedPassword = appOptions.getValue (SettingsKeys::key1).toString();
    account.server = (int)appOptions.getValue (SettingsKeys::server_selection);
    owner.getRecentAccounts().addAccount (account);

    setVisible (false);
    owner.restartSession (true, mode == LoginMode::offline); // closes this window
}

void SvLoginWindow::useRecentAccount (int index)
{
    auto& recentAccounts = owner.getRecentAccounts();
    const auto account = recentAccounts.getAccount (index);
    recentAccounts.addAccount (account);

    appOptions.setValue (SettingsKeys::server_selection, account.server);
    appOptions.setValue (SettingsKeys::key1, account.encryptedPassword);
    appOptions.setValue (SettingsKeys::username, account.name);

    setVisible (false);
    owner.restartSession (true, false); // closes this window
}

//==============================================================================
void SvLoginWindow::timerCallback (int timerId)
{
    if (timerId != foregroundTimerId)
        return;

    // The "Checking..." note follows the test's thread.
    if (tester.isThreadRunning() != checkingShown)
    {
        checkingShown = !checkingShown;
        repaint();
    }

    const auto isForeground = juce::Process::isForegroundProcess();

    // Coming to the front with the program, with the typing going to the field that needs it.
    if (!wasForeground && isForeground)
    {
        toFront (true);
        focusFirstEmptyField();
    }
    // In front with no field taking the keys: a focus asked for before the window could take it
    // (shown on a busy machine, or before its window had the display's focus) is lost, and the
    // user's typing would go nowhere. The window's own focus counts as none: the display's late
    // word that the window has its focus hands the keys to the window itself, which types
    // nothing. An open menu (the recent accounts) takes the keys itself.
    else if (isForeground && juce::Component::getCurrentlyModalComponent() == nullptr)
    {
        const auto* focused = juce::Component::getCurrentlyFocusedComponent();

        if (focused == nullptr || focused == this)
            focusFirstEmptyField();
    }

    wasForeground = isForeground;
}

void SvLoginWindow::mouseDown (const juce::MouseEvent& event)
{
    dragger.startDraggingComponent (this, event);
}

void SvLoginWindow::mouseDrag (const juce::MouseEvent& event)
{
    dragger.dragComponent (this, event, nullptr);
}

bool SvLoginWindow::keyPressed (const juce::KeyPress& key)
{
    // The fields announce their changes later, on the message loop: a Tab typed right after the
    // password would otherwise skip the still disabled "LOG IN" and land on "QUIT", where the
    // next Return ends the program. Brought up to date first, the focus moves as the fields are.
    if (key.getKeyCode() == juce::KeyPress::tabKey)
        updateLoginButton();

    return false;
}

//==============================================================================
void SvLoginWindow::resized()
{
    recentAccountsButton.setBounds (10, 10, 100, 18);
    welcomeLabel.setBounds (52, 50, 250, 40);
    needAccountLabel.setBounds (528, 50, 220, 40);
    usernameLabel.setBounds (52, 185, 94, 30);
    passwordLabel.setBounds (52, 230, 94, 30);
    forgotPasswordButton.setBounds (157, 262, 110, 20);
    quitButton.setBounds (157, 304, 100, 30);
    loginButton.setBounds (274, 304, 100, 30);
    usernameEditor.setBounds (157, 185, loginButton.getRight() - 157, 30);
    passwordEditor.setBounds (157, 230, loginButton.getRight() - 157, 30);
    createAccountButton.setBounds (533, 127, 200, 20);
}

void SvLoginWindow::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> outline (0.5f, 0.5f, juce::jmax (0.0f, (float)getWidth() - 1.0f),
                                          juce::jmax (0.0f, (float)getHeight() - 1.0f));

    g.setColour (SvColours::dialogBg);
    g.fillRoundedRectangle (outline, 10.0f);
    g.setColour (SvColours::dialogBorder);
    g.drawRoundedRectangle (outline, 10.0f, 1.0f);

    g.setColour (SvColours::dialogTextBody);
    g.setFont (juce::Font (15.0f));

    checkingShown = tester.isThreadRunning();

    if (checkingShown)
        g.drawText ("Checking...", usernameEditor.getBounds().withX (usernameEditor.getRight() + 5),
                    juce::Justification::left, false);

    g.drawMultiLineText (loginHint, 58, 110, 350, juce::Justification::left);
    g.drawMultiLineText (createAccountHint, 533, 110, 220, juce::Justification::left);

    if (loginError.isNotEmpty())
    {
        g.setColour (juce::Colour (0xffff0000));
        g.drawFittedText (loginError, 52, 342, 408, 40, juce::Justification::topLeft, 2, 1.0f);
    }

    g.setColour (SvColours::dialogBorder);
    g.drawLine (477.0f, 50.0f, 477.0f, (float)getHeight() - 50.0f);
}
