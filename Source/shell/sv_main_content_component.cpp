#include "sv_main_content_component.h"

#include "sample_browser.h"
#include "sv_offline_status_bar.h"
#include "sv_startup_agents.h"
#include <account/sv_login_window.h>

#include "sv_about_window.h"
#include <collections/sv_pack_favourites.h>
#include <elektron/sv_elektron_device_manager.h>
#include <foundation/sv_auto_updater.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_settings_defaults.h>
#include <librarytree/sv_user_content_status.h>
#include <sync/server_queue.h>
#include <sync/sv_account_information.h>
#include <sync/sv_preview_agent.h>
#include <sync/sv_preview_link_cache.h>
#include <sync/sv_waveform_preview_cache.h>
#include <ui/sv_colour_scheme.h>
#include <update/winsparkle.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>

namespace
{
std::function<void (const juce::String&)>& getStepObserver()
{
    static std::function<void (const juce::String&)> observer;
    return observer;
}

void reportStep (const juce::String& step)
{
    if (auto& observer = getStepObserver())
        observer (step);
}

std::unique_ptr<juce::Drawable> loadToolbarDrawable (const juce::String& fileName)
{
    const auto file = zel::getAssetFile ("main_toolbar", fileName);

    if (!file.existsAsFile())
        return {};

    return juce::Drawable::createFromImageFile (file);
}
} // namespace

//==============================================================================
MainContentComponent::MainContentComponent (AutoUpdater* updateSessionToUse)
    : ApplicationCommands (commandManager, "SONIVAULT"), updateSession (updateSessionToUse),
      appOptions (zel::getAppOptions()), userOptions (zel::getUserOptions()),
      onQuitFinished ([] { juce::JUCEApplicationBase::quit(); }),
      readModifierKeys ([] { return juce::ModifierKeys::getCurrentModifiersRealtime(); })
{
    JUCE_ASSERT_MESSAGE_THREAD

    reportStep ("members");

    // The colour scheme handler listens to colour_scheme_2 itself and handles message 3.
    colourSchemeLoader = std::make_unique<SvColourSchemeLoader> (*appOptions, messageBus, lookAndFeel, *this);
    reportStep ("colourSchemeHandler");

    constrainer.setMinimumSize (minimumWidth, minimumHeight);

    contentInstallRegistry = std::make_unique<ContentInstallRegistry> (*appOptions);

    audioSetup = std::make_unique<SvAudioSetup> (audioDeviceManager, SvAudioSetup::getDefaultConfigFile());
    reportStep ("audioSetup");

    logger.log ("startup_______");

    startupManager = std::make_unique<StartupManager> (*this, createStartupAgents());
    reportStep ("startupManager");

    quitDialog = std::make_unique<ClosingSonivaultDialog>();
    addChildComponent (*quitDialog);
    reportStep ("quitDialog");

    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* window = juce::Desktop::getInstance().getComponent (i))
            window->sendLookAndFeelChange();

    reportStep ("lookAndFeel");

    initialiseLibraryDefaults (*appOptions, *userOptions);
    appOptions->addListener (this);
    reportStep ("optionDefaults");

    storedUserName = appOptions->getValue (SettingsKeys::username).toString();
    storedCredential = appOptions->getValue (SettingsKeys::key1).toString();
    serverSelection = (int)appOptions->getValue (SettingsKeys::server_selection);

    logo = loadToolbarDrawable ("logo@dark.svg");
    splashBackdrop = loadToolbarDrawable ("splash_backdrop.svg");
    reportStep ("splashImages");

    addCommands();
    commandManager.setFirstCommandTarget (this);
    addKeyListener (commandManager.getKeyMappings());
    reportStep ("commands");

    addStatusLamps();
    reportStep ("statusLamps");

    // Without the logo the installation is broken: the session never starts and the splash
    // shows the installation message instead.
    if (logo != nullptr)
        startTimer (40);

    // The defaults above may have reset an unknown scheme name to "Dark": load what they left.
    colourSchemeLoader->loadSelectedScheme();
    optionsChangedEarlyCallback (SettingsKeys::colour_scheme_2);
    optionsChanged (SettingsKeys::colour_scheme_2);
    reportStep ("colourScheme");

    SV_LOG_EVENT ({}, Criticality::info, "option_colour_scheme")
        .withAdditionalData (appOptions->getValue (SettingsKeys::colour_scheme_2).toString())
        .post();
    SV_LOG_EVENT ({}, Criticality::info, "option_double_height_rows")
        .withAdditionalData ((bool)appOptions->getValue (SettingsKeys::double_height_rows) ? "true" : "false")
        .post();
}

MainContentComponent::~MainContentComponent()
{
    JUCE_ASSERT_MESSAGE_THREAD

    appOptions->removeListener (this);
    stopTimer();
    colourEditors.clear();
    reportStep ("stopListening");

    // Normally the session cycle has stopped every service by now; whatever still runs goes
    // down here, in the usual order, while everything it may use still exists. Pool jobs use
    // the services (the API client above all), so they go first, as at logout and quit.
    if (startupManager != nullptr)
        removeAllJobsFromThreadPool();

    stopAllServicesNow();
    reportStep ("services");

    statusLamps.clear();
    removeKeyListener (commandManager.getKeyMappings());
    commandManager.setFirstCommandTarget (nullptr);

    colourSchemeLoader.reset();
    reportStep ("colourSchemeHandler");

    audioSetup.reset();
    audioDeviceManager.closeAudioDevice();
    reportStep ("audioDevice");

    threadPool.removeAllJobsAndShutdown();
    reportStep ("threadPool");

    // Nothing may use the look and feel once it goes: JUCE falls back to its own default.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
    reportStep ("lookAndFeel");

    removeChildComponent (quitDialog.get());
    quitDialog.reset();
    reportStep ("quitDialog");

    loginWindow.reset();
    closedLoginWindows.clear();
    networkDuringQuit.reset();
    logo.reset();
    splashBackdrop.reset();
    copyrightMessage.reset();

    startupManager.reset();
    reportStep ("startupManager");
}

MainContentComponent::Services::Services() = default;
MainContentComponent::Services::~Services() = default;

void MainContentComponent::setStepObserver (std::function<void (const juce::String&)> observer)
{
    getStepObserver() = std::move (observer);
}

//==============================================================================
void MainContentComponent::addCommands()
{
    CommandCallbacks actions;

    actions[133] = [this] { setSize (1366, 768); };
    actions[134] = [this] { setSize (1920, 1200); };
    actions[132] = [this]
    {
        if (updateSession != nullptr)
            win_sparkle_check_update_with_ui();
    };
    actions[101] = [this]
    {
        // Clearing the credential reaches restartSession() through the options listener; the
        // notice covers the browser until the services are down and the login window shows.
        logoutRequested = true;
        appOptions->setValue (SettingsKeys::key1, juce::var());
        quitDialog->setBounds (getLocalBounds());
        quitDialog->setVisible (true);
        quitDialog->toFront (true);
    };
    actions[112] = [this] { openColourEditorWindow(); };

    addOwnerCommands (*this, CommandOwner::mainContent, actions);
}

void MainContentComponent::openColourEditorWindow()
{
    auto editor = openColourEditor (messageBus);
    auto* editorWindow = editor.get();

    editorWindow->onCloseButtonPressed = [this, editorWindow]
    {
        const auto isThisEditor = [editorWindow] (const auto& e) { return e.get() == editorWindow; };
        colourEditors.erase (std::remove_if (colourEditors.begin(), colourEditors.end(), isThisEditor),
                             colourEditors.end());
    };

    colourEditors.push_back (std::move (editor));
}

void MainContentComponent::addStatusLamps()
{
    auto& s = services;

    statusLamps.add (new StatusLamp ("API",
                                     [&s]
                                     {
                                         if (s.apiClient == nullptr)
                                             return (int)StatusLamp::red;

                                         return (int)(s.apiClient->isApiEnabled() ? StatusLamp::green
                                                                                  : StatusLamp::yellow);
                                     }));

    statusLamps.add (new StatusLamp ("ACCOUNT INFO",
                                     [&s]
                                     {
                                         if (s.accountInformation == nullptr)
                                             return (int)StatusLamp::red;

                                         return (int)(s.accountInformation->hasAccountInformation()
                                                          ? StatusLamp::green
                                                          : StatusLamp::yellow);
                                     }));

    statusLamps.add (new StatusLamp ("PRODUCT DB",
                                     [&s]
                                     {
                                         if (s.productDatabase == nullptr)
                                             return (int)StatusLamp::red;

                                         return (int)(s.productDatabase->isReady() ? StatusLamp::green
                                                                                   : StatusLamp::yellow);
                                     }));

    statusLamps.add (new StatusLamp ("LOGIN",
                                     [&s]
                                     {
                                         if (s.apiClient == nullptr)
                                             return (int)StatusLamp::yellow;

                                         switch (s.apiClient->loginState.load())
                                         {
                                             case GenericApi::rejected:
                                                 return (int)StatusLamp::red;
                                             case GenericApi::loggedIn:
                                                 return (int)StatusLamp::green;
                                             default:
                                                 return (int)StatusLamp::yellow;
                                         }
                                     }));

    for (auto* lamp : statusLamps)
        addAndMakeVisible (lamp);
}

//==============================================================================
bool MainContentComponent::needsLogin() const
{
    const auto modifiers = readModifierKeys();

    if (modifiers.isShiftDown() && modifiers.isAltDown())
        return true;

    if (appOptions->getValue (SettingsKeys::username).toString().isEmpty() ||
        appOptions->getValue (SettingsKeys::key1).toString().isEmpty())
        return true;

    return (loginFailed && !workOffline) || serviceUnreachable || logoutRequested;
}

void MainContentComponent::restartSession (bool clearLoginFailure, bool shouldWorkOffline)
{
    JUCE_ASSERT_MESSAGE_THREAD

    closeLoginWindow();

    // Nothing may turn a quit back into a new session.
    if (isQuitInProgress())
        return;

    if (clearLoginFailure)
    {
        loginFailed = false;
        serviceUnreachable = false;
    }

    workOffline = shouldWorkOffline;

    // The strip hears of the offline choice once the new session starts.
    appStatus.setWorkingOffline (false);

    // Switching the client off: it sends nothing more for the session that ends.
    if (services.apiClient != nullptr)
        services.apiClient->setVersionCheckResult (false);

    // The next session runs with the login stored now. Taking it as known here keeps the
    // options listener, which hears of the same change a little later, from restarting again.
    storedUserName = appOptions->getValue (SettingsKeys::username).toString();
    storedCredential = appOptions->getValue (SettingsKeys::key1).toString();
    serverSelection = (int)appOptions->getValue (SettingsKeys::server_selection);
    repaint();

    startTimer (50);
    sessionState = logout;
}

void MainContentComponent::showQuitProgressDialog()
{
    JUCE_ASSERT_MESSAGE_THREAD

    logger.log ("showQuitProgressDialog");

    quitDialog->setBounds (getLocalBounds());
    quitDialog->setVisible (true);
    quitDialog->toFront (false);

    if (isQuitInProgress())
        return;

    // The timer also runs now when there is no logo, so a broken installation can still quit.
    startTimer (20);
    sessionState = quit;
}

void MainContentComponent::showLoginWindow()
{
    if (loginWindow != nullptr)
        removeChildComponent (loginWindow.get());

    appStatus.setWorkingOffline (false);

    loginWindow = std::make_unique<SvLoginWindow> (*this);
    loginWindow->setBounds (getLocalBounds().withSizeKeepingCentre (800, 400));
    addAndMakeVisible (*loginWindow);
    loginWindowShown = true;
    resized();
    loginWindow->focusFirstEmptyField();

    // Retrying, another account or quitting are the ways on; the window says why it is back.
    if (serviceUnreachable)
        loginWindow->showLoginError (loginUnreachableText);
}

void MainContentComponent::closeLoginWindow()
{
    if (loginWindow == nullptr)
        return;

    removeChildComponent (loginWindow.get());

    // The window asks for the restart from inside its own callbacks (a click, the end of its
    // credentials test), which must return to a live object: it goes once they have.
    closedLoginWindows.add (loginWindow.release());

    juce::MessageManager::callAsync (
        [safeThis = juce::Component::SafePointer<MainContentComponent> (this)]
        {
            if (safeThis != nullptr)
                safeThis->closedLoginWindows.clear();
        });
}

void MainContentComponent::removeAllJobsFromThreadPool()
{
    threadPool.removeAllJobsAndShutdown();
}

void MainContentComponent::blockNetworkAndAbortTransfers()
{
    // Held until the end, so that the worker and its block outlast the network agent's shutdown.
    if (networkDuringQuit == nullptr)
        networkDuringQuit = std::make_unique<CurlWorkerThread::ScopedReference>();

    CurlManager::blockAllNewConnections();
}

void MainContentComponent::stopAllServicesNow()
{
    if (startupManager == nullptr)
        return;

    startupManager->requestStop();
    startupManager->timerCallback();
}

bool MainContentComponent::cannotOpenWithoutTheService() const
{
    const auto& s = services;

    if (s.apiClient == nullptr || s.apiClient->loginState.load() != GenericApi::offline)
        return false;

    // While the login has had no answer the client sends nothing, so what the browser needs of
    // the service can only be what an earlier session left on this computer: the account record,
    // read when the account information started, and the tag catalogue, read from its cache
    // before its download gave up. Without the record the browser would wait for ever; without
    // tags it would open with nothing to search or tag by.
    const auto noAccountRecord = s.accountInformation != nullptr && s.accountInformation->isRecordEmpty();
    const auto noTags = s.tagManager != nullptr && !s.tagManager->isDownloading() && !s.tagManager->hasTags();
    return noAccountRecord || noTags;
}

void MainContentComponent::timerCallback()
{
    if (sessionDrivenByHand && !advancingByHand)
        return;

    switch (sessionState)
    {
        case splash:
            if (splashAlpha >= 1.0f)
                sessionState = loginDecision;
            break;

        case startServices:
            if (copyrightMessage != nullptr)
                removeChildComponent (copyrightMessage.get());

            copyrightMessage =
                std::make_unique<CopyrightMessageComponent> (CopyrightMessageComponent::getNoticeLines());
            addAndMakeVisible (*copyrightMessage);
            resized();
            loginFailed = false;
            serviceUnreachable = false;
            appStatus.setWorkingOffline (workOffline);
            startupManager->requestRestart();
            sessionState = starting;
            break;

        case starting:
            if (services.apiClient != nullptr &&
                services.apiClient->loginState.load() == GenericApi::rejected && !workOffline)
            {
                // A refusal seen in the same tick as the last launch still ends the session:
                // running on with a refused login would leave the user signed in to nothing.
                loginBusy = false;
                loginFailed = true;
                sessionState = logout;
                break;
            }

            if (cannotOpenWithoutTheService())
            {
                // Working offline needs them as well, so this holds whether or not the user chose
                // to: the login window comes back with the error rather than "Please wait..." for
                // ever.
                logger.log ("stored login failed: server or network error");
                loginBusy = false;
                serviceUnreachable = true;
                sessionState = logout;
                break;
            }

            if (startupManager->getState() == StartupManagerBase::allLaunched)
            {
                stopTimer();
                sessionState = running;
                loginBusy = false;
            }
            break;

        case loginDecision:
            logger.log ("showLoginWindow");
            loginBusy = true;

            // The notice of a logout has done its job once the services are down.
            quitDialog->setVisible (false);

            if (needsLogin())
            {
                logoutRequested = false;
                showLoginWindow();
                stopTimer(); // the login window goes on through restartSession()
            }
            else
            {
                sessionState = startServices;
            }
            break;

        case logout:
            appStatus.setWorkingOffline (false);
            removeAllJobsFromThreadPool();
            startupManager->requestStop();
            threadPool.isShutdown = false;
            sessionState = waitLogoutStop;
            break;

        case waitLogoutStop:
            if (startupManager->getState() == StartupManagerBase::stopped)
                sessionState = loginDecision;
            break;

        case quit:
            blockNetworkAndAbortTransfers();
            removeAllJobsFromThreadPool();
            startupManager->requestStop();
            threadPool.isShutdown = false;
            sessionState = waitQuitStop;
            break;

        case waitQuitStop:
            if (startupManager->getState() == StartupManagerBase::stopped)
                sessionState = exit;
            break;

        case exit:
            if (onQuitFinished != nullptr)
                onQuitFinished();
            break;

        case running:
        default:
            break;
    }

    repaint();
}

//==============================================================================
float MainContentComponent::chooseInterfaceScale (const zel::AppOptions& options, int primaryUserAreaHeight)
{
    const auto& key =
        primaryUserAreaHeight <= 1024 ? SettingsKeys::scaling_factor_small : SettingsKeys::scaling_factor;

    return juce::jlimit (0.7f, 1.5f, (float)(double)options.getValue (key));
}

void MainContentComponent::applyInterfaceScale()
{
    int primaryHeight = 0;

    if (auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        primaryHeight = primary->userArea.getHeight();

    interfaceScale = chooseInterfaceScale (*appOptions, primaryHeight);

    resized();
}

void MainContentComponent::updateLayout()
{
    applyInterfaceScale();
}

void MainContentComponent::updateLogoForScheme()
{
    const auto fileName = SvColours::pageBg.getBrightness() >= 0.5f ? "logo@light.svg" : "logo@dark.svg";

    if (auto newLogo = loadToolbarDrawable (fileName))
        logo = std::move (newLogo);
}

void MainContentComponent::optionsChangedEarlyCallback (const juce::Identifier& key)
{
    logger.log ("optionsChangedEarlyCallback");

    if (key == SettingsKeys::username || key == SettingsKeys::key1)
    {
        const auto newUserName = appOptions->getValue (SettingsKeys::username).toString();
        const auto newCredential = appOptions->getValue (SettingsKeys::key1).toString();

        // While the login is being decided the change is the login's own doing.
        if ((newUserName != storedUserName || newCredential != storedCredential) && !loginBusy)
            restartSession (false, false);

        storedUserName = newUserName;
        storedCredential = newCredential;
    }
    else if (key == SettingsKeys::server_selection)
    {
        // Each server has its own account folders: the services start again on the new one,
        // unless the session was already restarted with it (a login that chose another server).
        if ((int)appOptions->getValue (SettingsKeys::server_selection) != serverSelection)
            restartSession (false, false);
    }
    // colour_scheme_2 is loaded by the colour scheme handler, which listens itself.
}

void MainContentComponent::optionsChanged (const juce::Identifier& key)
{
    logger.log ("optionsChanged");

    if (key == SettingsKeys::colour_scheme_2)
    {
        updateLogoForScheme();
        resized();
        repaint();
    }
    else if (key == SettingsKeys::scaling_factor || key == SettingsKeys::scaling_factor_small)
    {
        applyInterfaceScale();
    }
}

//==============================================================================
void MainContentComponent::resized()
{
    const auto width = getWidth(), height = getHeight();

    if (quitDialog != nullptr)
        quitDialog->setBounds (getLocalBounds());

    if (auto* browser = services.sampleBrowser.get())
    {
        browser->setBounds (0, 0, juce::roundToInt ((float)width / interfaceScale),
                            juce::roundToInt ((float)height / interfaceScale));
        browser->setTransform (juce::AffineTransform::scale (interfaceScale));
    }

    logoArea = {0, (height - 104) / 2, width, 68};
    statusTextArea = {0, (height - 104) / 2 + 80, width, 24};

    // The lamps sit in a centred row near the bottom edge, the copyright notes above them.
    const auto rowHeight = juce::jmax (0, juce::jmin (14, height - 10));
    const auto rowTop = juce::jmax (0, height - 24);
    const juce::Font lampFont (14.0f);

    int rowWidth = 0;

    for (auto* lamp : statusLamps)
        rowWidth += (int)std::ceil (lampFont.getStringWidthFloat (lamp->getName())) + 20;

    auto x = (width - rowWidth) / 2;

    for (auto* lamp : statusLamps)
    {
        const auto lampWidth = (int)std::ceil (lampFont.getStringWidthFloat (lamp->getName())) + 20;
        const auto visibleWidth = juce::jlimit (0, lampWidth, width - x);
        lamp->setBounds (x, rowTop, visibleWidth, rowHeight);
        x += lampWidth;
    }

    if (copyrightMessage != nullptr)
    {
        const auto top = juce::jmax (0, rowTop - 100);
        copyrightMessage->setBounds (0, top, width, rowTop - top);
    }

    if (loginWindow != nullptr)
        loginWindow->setBounds (getLocalBounds().withSizeKeepingCentre (800, 400));
}

void MainContentComponent::paint (juce::Graphics& g)
{
    if (services.sampleBrowser != nullptr && services.sampleBrowser->isVisible())
        return;

    if (logo != nullptr)
        logo->replaceColour (juce::Colour (0xff21bbef), SvColours::accent);

    g.fillAll (SvColours::mainToolbarBg);

    if (splashBackdrop != nullptr)
        splashBackdrop->drawWithin (
            g,
            juce::Rectangle<float> (0.0f, -150.0f, (float)getWidth() + 300.0f, (float)getHeight() + 300.0f),
            juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination, 1.0f);

    g.setColour (SvColours::mainToolbarFg.withAlpha ((juce::uint8)102));
    g.setFont (20.0f);

    juce::String text;

    if (logo != nullptr)
    {
        logo->drawWithin (g, logoArea.toFloat(), juce::RectanglePlacement::centred, splashAlpha);
        text = startupManager->getStatusText();
    }
    else
    {
        text = installationProblemText;
    }

    splashAlpha = juce::jlimit (0.0f, 1.0f, splashAlpha + 0.05f);

    g.drawText (text, statusTextArea, juce::Justification::centred, false);
}

void MainContentComponent::paintOverChildren (juce::Graphics& g)
{
    if (serverSelection == 0)
        return;

    const juce::Rectangle<int> badge (getWidth() - 110, getHeight() - 40, 100, 30);

    g.setColour (SvColours::mainToolbarBg.withAlpha ((juce::uint8)102));
    g.fillRect (badge);

    const char* const names[] = {"", "staging", "dev", "local"};
    const auto name = juce::isPositiveAndBelow (serverSelection, 4) ? names[serverSelection] : "";

    g.setColour (SvColours::mainToolbarFg.withAlpha ((juce::uint8)179));
    g.setFont (20.0f);
    g.drawText (name, badge, juce::Justification::centred, false);
}

void MainContentComponent::mouseUp (const juce::MouseEvent&)
{
    if (loginWindow != nullptr)
    {
        loginWindow->toFront (true);
        loginWindow->focusFirstEmptyField();
    }
}

//==============================================================================
MainContentComponent::StatusLamp::StatusLamp (const juce::String& name, std::function<int()> statusFunction)
    : getStatus (std::move (statusFunction))
{
    setName (name);
    setInterceptsMouseClicks (true, false);
    startTimer (10000);
}

MainContentComponent::StatusLamp::~StatusLamp() = default;

juce::Colour MainContentComponent::StatusLamp::getColourForStatus (int status)
{
    switch (status)
    {
        case red:
            return juce::Colour (0xffff0000);
        case yellow:
            return juce::Colour (0xffffff00);
        case green:
            return juce::Colour (0xff008000);
        default:
            return juce::Colour (0xff808080);
    }
}

void MainContentComponent::StatusLamp::timerCallback()
{
    alwaysShown = true;
    stopTimer();
    repaint();
}

void MainContentComponent::StatusLamp::paint (juce::Graphics& g)
{
    if (!alwaysShown && !isMouseOver())
        return;

    const auto width = getWidth(), height = getHeight();
    const auto side = juce::jmin (width, height);

    g.setColour (getColourForStatus (getCurrentStatus()));
    g.fillEllipse ((float)(side - 6) / 2.0f, (float)(height - 6) / 2.0f, 6.0f, 6.0f);

    const auto textX = side + juce::jmin (width - side, 2);
    g.setColour (SvColours::mainToolbarFg);
    g.setFont (14.0f);
    g.drawText (getName(), textX, 0, width - textX, height, juce::Justification::centredLeft, false);
}

juce::ApplicationCommandTarget* MainContentComponent::getNextCommandTarget()
{
    // The browser's commands are reached through this component, which is the first target.
    if (auto* browser = services.sampleBrowser.get())
        return &browser->getCommands();

    return nullptr;
}

bool MainContentComponent::shouldDropFilesWhenDraggedExternally (
    const juce::DragAndDropTarget::SourceDetails&, juce::StringArray&, bool& canMoveFiles)
{
    canMoveFiles = false;
    return false;
}
