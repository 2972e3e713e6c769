#pragma once

#include <foundation/sv_auto_updater.h>
#include <foundation/z_crash_submitter.h>
#include <network/curl_worker_thread.h>
#include <shell/sv_main_window.h>
#include <zel/zel_multi_async_updater.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

class AuditionProof;
class ProgramAuditionProofHost;
class ProgramStartupProofHost;
class StartupProof;
class SvNotifyWindows;
struct AuditionProofRequest;
class ScannerTestSuites;
class TestThread;

namespace sv
{
class QuitSignals;
}

//==============================================================================
/**
    The Sonivault application: the root object JUCE creates at process start.

    initialise() checks the built-in service addresses, then opens the main window, or with
    "--test" runs the built-in tests instead and quits with their result. With "--audition" the
    window runs an unattended audition (AuditionProof) that quits with its result, and with
    "--startup-proof" it reports when the browser first painted and quits (StartupProof); a command line
    whose audition options make no sense ends the run with exit code 2 before any window opens. Only one instance runs
    per data folder: main() hands a later start's command line to the running instance before
    any application object is made, and the running one receives it in anotherInstanceStarted(). It routes
   command lines (a sonivault:// address or a session file) to the content, owns the update-check session, and
   is where every quit request ends: the window's close button, SIGINT and SIGTERM, the system and the update
   library all call requestQuit().

    Everything runs on the message thread except the update library's can-shutdown callback,
    which only queues a quit request and waits for the end of shutdown().
*/
class SonivaultAppApplication : public juce::JUCEApplication
{
public:
    /** The main window type. */
    using MainWindow = ::MainWindow;

    /** Creates the usage-event log (in the account data folder), takes a reference on the
        network worker (which the usage-event log shares for its crash reports) and creates the
        update session. JUCE makes the object on the message thread, after its runtime is up.
    */
    SonivaultAppApplication();

    /** Releases the update session, the network worker reference, the test thread and what
        shutdown() left, in reverse order.
    */
    ~SonivaultAppApplication() override;

    //==============================================================================
    /** "Sonivault". */
    const juce::String getApplicationName() override;
    /** "7.2.5". */
    const juce::String getApplicationVersion() override;
    /** True: JUCE's own instance lock does not forward command lines on this platform, so
        main() does the check itself (sv::SingleInstance).
    */
    bool moreThanOneInstanceAllowed() override;

    /** Starts the application as described in the class comment; see the class comment. */
    void initialise (const juce::String& commandLine) override;
    /** Logs how long the application ran, deletes the main window (and every service) and then
        releases a waiting can-shutdown callback.
    */
    void shutdown() override;
    /** Hands a later start's command line to handleCommandLine(). */
    void anotherInstanceStarted (const juce::String& commandLine) override;
    /** Calls requestQuit(). */
    void systemRequestedQuit() override;
    /** Ignored. */
    void unhandledException (const std::exception*, const juce::String&, int) override;
    /** Ignored. */
    void memoryWarningReceived() override;
    /** False. */
    bool backButtonPressed() override;

    //==============================================================================
    /**
        The single entry of every quit request. Without a main window (test mode, or once
        shutdown has begun) the message loop stops at once; while a save question is open the
        request is ignored; otherwise the content shows its closing notice and stops the
        services, and the application quits when they are down.
    */
    void requestQuit();

    /**
        Routes a command line (without the program name): a sonivault:// address or a session
        file, as parseCommandLine() reads it, becomes the content's pending address or pending
        file until the sample browser takes it up. Options and later words are ignored.
    */
    void handleCommandLine (const juce::String& commandLine);

    /** The main window, or null in test mode, before initialise() and after shutdown(). */
    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

    /** The application's name and version. */
    static constexpr const char* applicationName = "Sonivault";
    static constexpr const char* versionText = "7.2.5";

private:
    //==============================================================================
    SvAnalyticsManager analytics;
    const juce::uint32 startTime;
    std::unique_ptr<MainWindow> mainWindow;
    // Shared with the update library's thread, which may still poll it after this object is gone.
    std::shared_ptr<std::atomic<bool>> closing = std::make_shared<std::atomic<bool>> (false);
    std::unique_ptr<ScannerTestSuites> scannerTests; // made before the thread that runs them
    std::unique_ptr<TestThread> testThread;

    // Only for a run with "--audition"; the proof goes before its host.
    std::unique_ptr<ProgramAuditionProofHost> auditionProofHost;
    std::unique_ptr<AuditionProof> auditionProof;
    // Only for a run with "--startup-proof"; the proof goes before its host.
    std::unique_ptr<ProgramStartupProofHost> startupProofHost;
    std::unique_ptr<StartupProof> startupProof;
    std::unique_ptr<SvNotifyWindows> notifications; // the test double in test mode

    // Held for the application's whole life, so the one worker stays up across sessions.
    std::unique_ptr<CurlWorkerThread::ScopedReference> networkWorker;

    std::unique_ptr<AutoUpdater> updater;
    zel::MultiAsyncUpdater callQueue;
    std::unique_ptr<sv::QuitSignals> quitSignals;

    void startTestMode();
    void startAuditionProof (const AuditionProofRequest& request);
    void endProofs();
    void startStartupProof();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SonivaultAppApplication)
};
