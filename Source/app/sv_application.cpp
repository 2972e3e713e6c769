#include "sv_application.h"

#include <browser/sv_custom_url_handler.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <network/sv_report_uploader.h>
#include <shell/sample_browser.h>
#include <shell/sv_audition_proof_host.h>
#include <shell/sv_command_line.h>
#include <shell/sv_main_content_component.h>
#include <shell/sv_production_addresses.h>
#include <shell/sv_startup_proof_host.h>
#include <signals/sv_quit_signals.h>
#include <testmode/sv_audition_proof.h>
#include <testmode/sv_audition_proof_request.h>
#include <testmode/sv_scanner_test_suites.h>
#include <testmode/sv_startup_proof.h>
#include <testmode/sv_test_mode.h>
#include <ui/sv_display_description.h>
#include <ui/sv_notify_windows.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <iostream>
#include <thread>

namespace
{
// The display describer must be in place before the usage-event manager is made, which writes
// the system information when it starts; so must the uploader of its crash reports, which sends
// them through the network worker and keeps a reference on it for the manager's life.
juce::File prepareAnalyticsFolder()
{
    SvAnalyticsManager::setDisplayDescriber (describeDisplays);
    SvAnalyticsManager::setReportUploaderFactory ([] { return std::make_unique<SvReportUploader>(); });
    return zel::getEnvironmentDataFolder ({}, {}, true);
}
} // namespace

//==============================================================================
SonivaultAppApplication::SonivaultAppApplication()
    : analytics (prepareAnalyticsFolder(), applicationName), startTime (juce::Time::getMillisecondCounter()),
      networkWorker (std::make_unique<CurlWorkerThread::ScopedReference>())
{
    // The can-shutdown function runs on the update library's own thread before it installs an update: quit on
    // the message thread, and keep the library waiting until shutdown() has released everything, so the
    // installer never finds us running. The flag is shared because the library is not waited
    // for at destruction and may still be polling when this object has gone.
    updater =
        std::make_unique<AutoUpdater> (AutoUpdater::getAppcastUrl(), versionText,
                                       [this, closingFlag = closing]
                                       {
                                           if (!*closingFlag)
                                               callQueue.callOnMessageThread ([this] { requestQuit(); });

                                           while (!*closingFlag)
                                               std::this_thread::sleep_for (std::chrono::milliseconds (100));
                                       });
}

SonivaultAppApplication::~SonivaultAppApplication()
{
    quitSignals.reset();
    updater.reset();
    networkWorker.reset();
    testThread.reset();
    scannerTests.reset();
    endProofs();
    mainWindow.reset();
    notifications.reset();
}

//==============================================================================
const juce::String SonivaultAppApplication::getApplicationName()
{
    return applicationName;
}
const juce::String SonivaultAppApplication::getApplicationVersion()
{
    return versionText;
}
bool SonivaultAppApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void SonivaultAppApplication::initialise (const juce::String& commandLine)
{
    quitSignals = std::make_unique<sv::QuitSignals> (
        [this] (sv::QuitSignals::Request request)
        {
            // A quit that nobody at the keyboard asked for is traced to the process that sent it.
            const auto sender = juce::File ("/proc/" + juce::String (request.senderProcess) + "/comm")
                                    .loadFileAsString()
                                    .trim();
            LogEvent ({}, Criticality::info, "quit requested by a signal", __FILE__, __LINE__)
                .withAdditionalData ("signal " + juce::String (request.signalNumber) + " from process " +
                                     juce::String (request.senderProcess) +
                                     (sender.isNotEmpty() ? " (" + sender + ")" : juce::String()))
                .post();
            systemRequestedQuit();
        });

    // Without a display the windows would open nowhere and the program would run on unseen.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cerr << "Sonivault: there is no display to open its window on (is DISPLAY set to a "
                     "running X server?)"
                  << std::endl;
        setApplicationReturnValue (1);
        quit();
        return;
    }

    const auto parameters = getCommandLineParameterArray();

    if (isTestModeRequested (parameters))
        notifications = std::make_unique<SvNotifyTest>();
    else
        notifications = std::make_unique<SvNotifyWindows>();

    if (!ProductionAddresses::areBuiltInAddressesSecure())
        SvNotify::getInstance()->notify (0, 0, "Error", "Fatal error, please contact Quillhaven", 0);

    const auto audition = parseAuditionProofRequest (parameters);

    if (audition.error.isNotEmpty())
    {
        // Refused before any window opens, so nothing was started that needs stopping.
        std::cerr << "Sonivault: " << audition.error << std::endl;
        setApplicationReturnValue (2);
        quit();
        return;
    }

    if (isTestModeRequested (parameters))
    {
        startTestMode();
    }
    else
    {
        mainWindow = std::make_unique<MainWindow> (applicationName, updater.get(), *this);
        SV_LOG_EVENT ({}, Criticality::info, "application start").post();

        if (audition.requested)
            startAuditionProof (audition);

        if (isStartupProofRequested (parameters))
            startStartupProof();
    }

    handleCommandLine (commandLine);
}

void SonivaultAppApplication::startAuditionProof (const AuditionProofRequest& request)
{
    AuditionProof::Outlet outlet;
    outlet.print = [] (const juce::String& line) { std::cout << line << std::endl; };
    outlet.finish = [this] (int exitCode)
    {
        // The quit goes through the content's closing, which stops the services in order.
        setApplicationReturnValue (exitCode);
        callQueue.callOnMessageThread ([this] { requestQuit(); });
    };

    auditionProofHost = std::make_unique<ProgramAuditionProofHost> (*mainWindow->getContent());
    auditionProof = std::make_unique<AuditionProof> (*auditionProofHost, request, std::move (outlet));
}

void SonivaultAppApplication::endProofs()
{
    auditionProof.reset();
    auditionProofHost.reset();
    startupProof.reset();
    startupProofHost.reset();
}

void SonivaultAppApplication::startStartupProof()
{
    StartupProof::Outlet outlet;
    outlet.print = [] (const juce::String& line) { std::cout << line << std::endl; };
    outlet.finish = [this] (int exitCode)
    {
        // The orderly quit, as the audition proof's: the services stop and save what they keep.
        setApplicationReturnValue (exitCode);
        callQueue.callOnMessageThread ([this] { requestQuit(); });
    };

    startupProofHost = std::make_unique<ProgramStartupProofHost> (*mainWindow->getContent());
    startupProof = std::make_unique<StartupProof> (*startupProofHost, StartupProof::getProcessStartTime(),
                                                   std::move (outlet));
}

void SonivaultAppApplication::startTestMode()
{
    registerBuiltInTests();
    SvNotify::getInstance()->notify (0, 1, "", "begin test mode", 0);

    // The user-content scanner suites join the registry after the built-in tests.
    scannerTests = std::make_unique<ScannerTestSuites>();

    testThread = std::make_unique<TestThread> (
        [this] (int numFailures)
        {
            setApplicationReturnValue (numFailures > 0 ? 1 : 0);
            quit();
        });

    testThread->startThread();
}

void SonivaultAppApplication::shutdown()
{
    const auto elapsed = juce::Time::getMillisecondCounter() - startTime;

    auto record = SV_LOG_EVENT ({}, Criticality::info, "application_closed_after_seconds");
    record.properties.set ("duration_ms", juce::String (elapsed));
    record.post();

    endProofs();
    mainWindow.reset();
    *closing = true;
}

void SonivaultAppApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    handleCommandLine (commandLine);
}

void SonivaultAppApplication::systemRequestedQuit()
{
    requestQuit();
}

void SonivaultAppApplication::unhandledException (const std::exception*, const juce::String&, int) {}

void SonivaultAppApplication::memoryWarningReceived() {}

bool SonivaultAppApplication::backButtonPressed()
{
    return false;
}

//==============================================================================
void SonivaultAppApplication::requestQuit()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (mainWindow == nullptr)
    {
        quit();
        return;
    }

    if (mainWindow->quitQuestionOpen)
        return;

    auto* content = mainWindow->getContent();

    if (auto* browser = content->getServices().sampleBrowser.get();
        browser != nullptr && (bool)content->getAppOptions().getValue (SettingsKeys::show_confirmation_dialog_if_unsaved_session))
    {
        auto mayQuit = true;
        mainWindow->quitQuestionOpen = true;
        browser->getAuditionPlayer().askToSaveSessionBeforeQuit ([&mayQuit] (bool answer) { mayQuit = answer; });

        // The question may have outlived the window (a quit forced meanwhile).
        if (mainWindow == nullptr)
            return;

        mainWindow->quitQuestionOpen = false;

        if (!mayQuit)
            return;
    }

    content->showQuitProgressDialog();
}

void SonivaultAppApplication::handleCommandLine (const juce::String& commandLine)
{
    const auto request = parseCommandLine (commandLine);

    if (request.kind == CommandLineRequest::Kind::nothing || mainWindow == nullptr)
        return;

    // The sample browser takes an address or a session file over directly once it exists, as a
    // link followed or a file opened inside the program; until then the content keeps the latest
    // one for it.
    auto* content = mainWindow->getContent();

    if (request.kind == CommandLineRequest::Kind::address)
    {
        if (content->getServices().sampleBrowser != nullptr)
            launchCustomUrl (content->getMessageBus(), request.argument, "command line");
        else
            content->pendingUrl = request.argument;
    }
    else if (auto* browser = content->getServices().sampleBrowser.get())
    {
        browser->getNavigator().openSessionFile (request.argument);
    }
    else
    {
        content->pendingFile = request.argument;
    }
}
