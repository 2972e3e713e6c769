#include "sv_main_content_component.h"

#include <foundation/sv_auto_updater.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_settings_defaults.h>
#include <ui/sv_colour_scheme.h>
#include <update/winsparkle.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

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

    if (! file.existsAsFile())
        return {};

    return juce::Drawable::createFromImageFile (file);
}
} // namespace

//==============================================================================
MainContentComponent::MainContentComponent (AutoUpdater* updateSessionToUse)
    : ApplicationCommands (commandManager, "SONIVAULT"),
      updateSession (updateSessionToUse),
      appOptions (zel::getAppOptions()),
      userOptions (zel::getUserOptions()),
      onQuitFinished ([] { juce::JUCEApplicationBase::quit(); })
{
    JUCE_ASSERT_MESSAGE_THREAD

    reportStep ("members");

    // The colour scheme handler listens to colour_scheme_2 itself and handles message 3.
    colourSchemeLoader = std::make_unique<SvColourSchemeLoader> (*appOptions, messageBus, lookAndFeel, *this);
    reportStep ("colourSchemeHandler");

    constrainer.setMinimumSize (minimumWidth, minimumHeight);

    audioSetup = std::make_unique<SvAudioSetup> (audioDeviceManager, SvAudioSetup::getDefaultConfigFile());
    reportStep ("audioSetup");

    logger.log ("startup_______");

    // No agents yet: the session cycle starts the manager once there are services to start.
    startupManager = std::make_unique<StartupManager> (*this, std::vector<std::unique_ptr<StartupAgent>>());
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
    serverSelection = (int) appOptions->getValue (SettingsKeys::server_selection);

    logo = loadToolbarDrawable ("logo@dark.svg");
    splashBackdrop = loadToolbarDrawable ("splash_backdrop.svg");
    reportStep ("splashImages");

    addCommands();
    commandManager.setFirstCommandTarget (this);
    addKeyListener (commandManager.getKeyMappings());
    reportStep ("commands");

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
        .withAdditionalData ((bool) appOptions->getValue (SettingsKeys::double_height_rows) ? "true" : "false")
        .post();
}

MainContentComponent::~MainContentComponent()
{
    JUCE_ASSERT_MESSAGE_THREAD

    appOptions->removeListener (this);
    stopTimer();
    reportStep ("stopListening");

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

    logo.reset();
    splashBackdrop.reset();

    // The session cycle stops the agents before the window goes; a manager still running here
    // owns nothing, since every slot is empty by now.
    startupManager.reset();
    reportStep ("startupManager");
}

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
        logoutRequested = true;
        appOptions->setValue (SettingsKeys::key1, juce::var());
        showQuitProgressDialog();
        quitDialog->toFront (true);
    };
    // "Edit colour scheme" (112) stays disabled until the colour editor exists.

    addOwnerCommands (*this, CommandOwner::mainContent, actions);
}

void MainContentComponent::showQuitProgressDialog()
{
    JUCE_ASSERT_MESSAGE_THREAD

    quitDialog->setBounds (getLocalBounds());
    quitDialog->setVisible (true);
    quitDialog->toFront (false);

    if (quitInProgress)
        return;

    quitInProgress = true;
    startupManager->requestStop();

    // The session cycle's timer watches for the end of the stopping; it runs without a logo too
    // while quitting, so a broken installation can still be closed.
    if (! isTimerRunning())
        startTimer (40);
}

void MainContentComponent::finishQuitSequence()
{
    quitInProgress = false;

    if (logoutRequested)
    {
        logoutRequested = false;
        quitDialog->setVisible (false);

        if (logo == nullptr)
            stopTimer();

        return;
    }

    stopTimer();

    if (onQuitFinished != nullptr)
        onQuitFinished();
}

void MainContentComponent::timerCallback()
{
    if (quitInProgress && startupManager->getState() == StartupManagerBase::stopped)
    {
        finishQuitSequence();
        return;
    }

    // The splash fades in over the first paints.
    if (splashAlpha < 1.0f)
        repaint();
}

//==============================================================================
float MainContentComponent::chooseInterfaceScale (const zel::AppOptions& options, int primaryUserAreaHeight)
{
    const auto& key = primaryUserAreaHeight <= 1024 ? SettingsKeys::scaling_factor_small
                                                    : SettingsKeys::scaling_factor;

    return juce::jlimit (0.7f, 1.5f, (float) (double) options.getValue (key));
}

void MainContentComponent::applyInterfaceScale()
{
    int primaryHeight = 0;

    if (auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        primaryHeight = primary->userArea.getHeight();

    interfaceScale = chooseInterfaceScale (*appOptions, primaryHeight);

    // The sample browser takes the scale as its transform once it exists.
    resized();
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

        // The session cycle ends the session here when the stored login changed.
        storedUserName = newUserName;
        storedCredential = newCredential;
    }
    else if (key == SettingsKeys::server_selection)
    {
        serverSelection = (int) appOptions->getValue (SettingsKeys::server_selection);
        repaint();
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

    logoArea = { 0, (height - 104) / 2, width, 68 };
    statusTextArea = { 0, (height - 104) / 2 + 80, width, 24 };
}

void MainContentComponent::paint (juce::Graphics& g)
{
    if (logo != nullptr)
        logo->replaceColour (juce::Colour (0xff21bbef), SvColours::accent);

    g.fillAll (SvColours::mainToolbarBg);

    if (splashBackdrop != nullptr)
        splashBackdrop->drawWithin (g, juce::Rectangle<float> (0.0f, -150.0f, (float) getWidth() + 300.0f,
                                                               (float) getHeight() + 300.0f),
                                    juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination,
                                    1.0f);

    g.setColour (SvColours::mainToolbarFg.withAlpha ((juce::uint8) 102));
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

    g.setColour (SvColours::mainToolbarBg.withAlpha ((juce::uint8) 102));
    g.fillRect (badge);

    const char* const names[] = { "", "staging", "dev", "local" };
    const auto name = juce::isPositiveAndBelow (serverSelection, 4) ? names[serverSelection] : "";

    g.setColour (SvColours::mainToolbarFg.withAlpha ((juce::uint8) 179));
    g.setFont (20.0f);
    g.drawText (name, badge, juce::Justification::centred, false);
}

void MainContentComponent::mouseUp (const juce::MouseEvent&)
{
}

juce::ApplicationCommandTarget* MainContentComponent::getNextCommandTarget()
{
    return nullptr;
}

bool MainContentComponent::shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&,
                                                                 juce::StringArray&, bool& canMoveFiles)
{
    canMoveFiles = false;
    return false;
}
