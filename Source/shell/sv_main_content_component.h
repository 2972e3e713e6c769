#pragma once

#include "sv_audio_setup.h"
#include "sv_closing_dialog.h"
#include "sv_startup_manager.h"
#include <account/sv_session_control.h>
#include <api/product_information_database.h>
#include <api/sv_api.h>
#include <api/sv_recent_accounts.h>
#include <collections/sv_advanced_product_database.h>
#include <collections/sv_collections.h>
#include <ui/application_commands.h>

#include <audition/remote_preview_player_manager.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/sv_archive_database.h>
#include <database/sv_history.h>
#include <database/sv_undo_manager_thread.h>
#include <database/z_sqlite.h>
#include <foundation/z_backup_agent.h>
#include <import_formats/sv_content_install_registry.h>

#include <foundation/sv_garbage_collector.h>
#include <foundation/sv_message_manager.h>
#include <foundation/sv_thread_pool.h>
#include <foundation/z_file_logger.h>
#include <local_api/sv_local_api.h>
#include <network/curl_manager.h>
#include <network/curl_worker_thread.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <svsdk/sv_tag_manager.h>
#include <browser/sv_tag_shortcut_map.h>
#include <ui/sv_app_status.h>
#include <ui/sv_colour_scheme_editor.h>
#include <ui/sv_colour_scheme_loading.h>
#include <ui/sv_look_and_feel.h>
#include <ui/z_tooltip_window.h>
#include <usercontent/sv_user_content.h>
#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class AutoUpdater;
class ElektronDeviceManager;
class PreviewDownloadAgent;
class PreviewDownloadLinkCache;
class SampleBrowser;
class SvPackFavourites;
class ServerQueue;
class SvAccountInformation;
class SvLoginWindow;
class CopyrightMessageComponent;
class OfflineStatusBarComponent;
class UserContentStatusBarComponent;
class WaveformPreviewCache;

namespace MainContentDetail
{
/** Holds the command manager so that it is built before the command registry base, which
    registers with it in its constructor, and destroyed after it.
*/
struct CommandManagerHolder
{
    juce::ApplicationCommandManager commandManager;
};
} // namespace MainContentDetail

//==============================================================================
/**
    The only content of the main window, and the owner of every long-lived service of the
    application.

    It builds the services that exist for the whole run in a fixed order (options stores, message
    bus, status strip, thread pool, look and feel, command and audio device managers, garbage
    collector, start-up manager), writes the option defaults, restores the audio set-up of the
    account, registers its five commands and paints the splash screen: the logo with the start-up
    status text and four status lamps, or the installation message when the logo is missing.

    Its timer runs the session cycle: after the splash it decides whether a login is needed (and
    shows the login window), starts every service through the start-up agents, watches for a
    refused login, and takes the services down again for a logout, a change of account or server
    and the final quit. The agents fill and empty the service slots (getServices()).

    Message thread only. Only one may exist at a time: it makes its look and feel the desktop's
    default.
*/
class MainContentComponent : public juce::Component,
                             public SvSessionControl,
                             private zel::AppOptions::Listener,
                             private MainContentDetail::CommandManagerHolder,
                             public ApplicationCommands,
                             private juce::Timer,
                             public juce::DragAndDropContainer
{
public:
    /** Builds everything described above.
        @param updateSession  the application's update-check session, used by "Check for updates";
                              may be null (then the command does nothing). Not owned.
    */
    explicit MainContentComponent (AutoUpdater* updateSession);

    /** Stops listening to the options, stops any service still running (last launched first),
        then releases everything in reverse order of creation.
    */
    ~MainContentComponent() override;

    //==============================================================================
    /** The smallest content size the main window allows. */
    static constexpr int minimumWidth = 370, minimumHeight = 500;

    /** The text painted instead of the start-up status when the logo file is missing. */
    static constexpr const char* installationProblemText =
        "Installation problem - files are missing - rerun the installer";

    /** The constrainer the main window uses: minimum 370 x 500. */
    juce::ComponentBoundsConstrainer& getConstrainer() noexcept { return constrainer; }

    //==============================================================================
    /** The steps of the session cycle, as getSessionState() reports them. */
    enum SessionState : int
    {
        splash = 0,         // waiting for the splash logo to fade in
        startServices = 2,  // begin starting all services
        starting = 3,       // services are being launched
        running = 4,        // all services launched; the timer is stopped
        loginDecision = 5,  // show the login window or start the services
        logout = 6,         // stop all services, then decide again
        waitLogoutStop = 7, // waiting until all services are stopped
        quit = 8,           // stop networking and all services before quitting
        waitQuitStop = 9,   // waiting until all services are stopped
        exit = 10           // ask the application framework to quit
    };

    int getSessionState() const noexcept { return sessionState; }

    /** Runs one step of the session cycle, as the timer does. For tests that drive the cycle
        tick by tick; the application leaves it to the timer.
    */
    void advanceSession()
    {
        const juce::ScopedValueSetter<bool> advancing (advancingByHand, true);
        timerCallback();
    }

    /** From now on only advanceSession() moves the cycle on, not the component's own timer. For
        tests that wait for a passing state while they deliver messages: the timer would otherwise
        step past it between two looks.
    */
    void leaveSessionToAdvanceSession() noexcept { sessionDrivenByHand = true; }

    /**
        True when the login window must be shown rather than the stored login used: Shift and Alt
        are both held, no user name or credential is stored, the service refused the stored login
        (unless working offline), the session could not open because the service was out of
        reach, or a logout is pending.
    */
    bool needsLogin() const;

    /** Ends the current session and goes back to the login decision once every service is down.
        Called by the login window after a login (clearing the refusal, working offline when the
        user chose so), by the offline indicator's "Log In" and when the stored login or the
        server changes.

        The login window, when open, is taken out at once but deleted on the next turn of the
        message loop: the window itself is usually the caller.
    */
    void restartSession (bool clearLoginFailure, bool shouldWorkOffline) override;

    /** Starts the quit: shows the closing notice, blocks the network, stops every service and
        then asks the application to quit (see setQuitCallback()). Also while the login window is
        open. Calling it again changes nothing.
    */
    void showQuitProgressDialog() override;

    /** True from showQuitProgressDialog() on. */
    bool isQuitInProgress() const noexcept { return sessionState >= quit; }

    /** Replaces what happens at the end of the quit; by default juce::JUCEApplicationBase::quit(),
        which stops the message loop. Called on every tick until the loop stops. Tests install
        their own.
    */
    void setQuitCallback (std::function<void()> callback) { onQuitFinished = std::move (callback); }

    /** Replaces where the Shift and Alt keys are read from; by default the keyboard as it is now.
        For tests.
    */
    void setModifierKeysSource (std::function<juce::ModifierKeys()> source)
    {
        readModifierKeys = std::move (source);
    }

    /** The login window while it is open, else null. */
    SvLoginWindow* getLoginWindow() const noexcept { return loginWindow.get(); }

    /** True while the login is decided or the services start. */
    bool isLoginBusy() const noexcept { return loginBusy; }

    /** True when the service refused the stored login. */
    bool hasLoginFailed() const noexcept { return loginFailed; }

    /** True when the last session could not open because the login got no answer from the
        service ("server or network error") and this computer holds nothing of the account to
        work offline with (no account record or no tag catalogue from an earlier session), as on
        a first start without a connection. The login window then shows loginUnreachableText
        until a login is accepted.
    */
    bool isServiceUnreachable() const noexcept { return serviceUnreachable; }

    /** What the login window shows after a session could not open for want of the service. */
    static constexpr const char* loginUnreachableText =
        "Could not reach the Sonivault service (server or network error). Check your internet "
        "connection, then log in again.";

    /** True when the user chose to work offline at the last login. */
    bool isWorkingOffline() const noexcept override { return workOffline; }

    //==============================================================================
    /**
        The interface scale for the options: scaling_factor_small when the primary display's user
        area is at most 1024 pixels high, else scaling_factor, limited to 0.7 ... 1.5.
        An option with no value reads as 0 and so gives 0.7.
    */
    static float chooseInterfaceScale (const zel::AppOptions& options, int primaryUserAreaHeight);

    /** The scale applied now (1 until an option or the display says otherwise). */
    float getInterfaceScale() const noexcept { return interfaceScale; }

    /** Applies the interface scale again and lays everything out, e.g. once the browser exists. */
    void updateLayout();

    //==============================================================================
    /** A sonivault:// address received before the sample browser existed; the browser takes
        it up (and clears it) when it is made. Only the last address is kept.
    */
    juce::String pendingUrl;

    /** A session file received before the sample browser existed. */
    juce::String pendingFile;

    /** Set by the "Logout" command; the session cycle shows the login window after the
        services are down.
    */
    bool logoutRequested = false;

    //==============================================================================
    /**
        The slots of the services that the start-up agents make. Each agent fills its slots at
        launch and empties them at shutdown; everything else only reads them, and finds a slot
        empty whenever its service is not running.
    */
    struct Services
    {
        Services();
        ~Services();

        std::unique_ptr<CurlManager> networkManager;
        std::unique_ptr<SonivaultApi> apiClient;
        std::unique_ptr<OfflineStatusBarComponent> offlineStatusBar;
        std::unique_ptr<svsdk::TagManager> tagManager;
        std::unique_ptr<PreviewDownloadLinkCache> previewLinkCache;
        std::unique_ptr<PreviewDownloadAgent> previewDownloadAgent;
        std::unique_ptr<SvAccountInformation> accountInformation;
        std::unique_ptr<SvTagLookAndFeel> tagLookAndFeel;
        std::unique_ptr<TagShortcutMap> tagShortcuts;
        std::unique_ptr<ProductInformationDatabase> productDatabase;
        std::unique_ptr<BackupManager> backupManager;
        std::unique_ptr<LocalSampleDatabase> localDatabase;
        std::unique_ptr<CloudItemNotifier> itemNotifier;
        std::unique_ptr<ArchiveDatabase> archiveDatabase;
        std::unique_ptr<SvCollections> collections;
        std::unique_ptr<AdvancedProductDatabase> advancedProductDatabase;
        std::unique_ptr<WaveformPreviewCache> waveformPreviewCache;
        std::unique_ptr<SvPackFavourites> packFavourites;
        std::unique_ptr<ServerQueue> serverQueue;
        std::unique_ptr<UserContent> userContent;
        std::unique_ptr<LocalApi> localApi;
        std::unique_ptr<ElektronDeviceManager> elektronDeviceManager;
        std::unique_ptr<UserContentStatusBarComponent> userContentStatusBar;
        std::unique_ptr<RemotePreviewPlayerManager> remotePreviewPlayerManager;
        std::unique_ptr<SvHistory> history;
        std::unique_ptr<SampleBrowser> sampleBrowser;

        JUCE_DECLARE_NON_COPYABLE (Services)
    };

    Services& getServices() noexcept { return services; }
    const Services& getServices() const noexcept { return services; }

    /** The application options store. */
    zel::AppOptions& getAppOptions() noexcept override { return *appOptions; }

    /** The accounts used to log in, which the login window offers and adds to. */
    RecentAccounts& getRecentAccounts() noexcept override { return recentAccounts; }

    /** The application's message bus. */
    SimpleMessageManager& getMessageBus() noexcept { return messageBus; }

    /** The status strip at the bottom of the sample browser, which lives as long as this
        component; services report errors and add their status components through it.
    */
    SvAppStatus& getAppStatus() noexcept { return appStatus; }

    /** The application's command manager. */
    juce::ApplicationCommandManager& getCommandManager() noexcept { return commandManager; }

    /** Where downloaded presets are installed: the rows of every synthesizer, made once the
        options exist and kept as long as this component.
    */
    ContentInstallRegistry& getContentInstallRegistry() noexcept { return *contentInstallRegistry; }

    /** The application's audio device manager, restored from audio.cfg. */
    juce::AudioDeviceManager& getAudioDeviceManager() noexcept { return audioDeviceManager; }

    /** The application's undo manager (default limits). */
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    /** The application's background job pool (2 threads). */
    SvThreadPool& getThreadPool() noexcept { return threadPool; }

    /** The process-wide undo thread, which the database agent points at the local database. */
    SvUndoManagerThread::Reference& getUndoThread() noexcept { return undoThread; }

    /** The start-up manager, which runs the agents. */
    StartupManager& getStartupManager() noexcept { return *startupManager; }

    /** The quit progress dialog, a hidden child until showQuitProgressDialog() or a logout. */
    ClosingSonivaultDialog& getQuitDialog() noexcept { return *quitDialog; }

    /** How many colour editors are open: "Edit colour scheme" opens another each time, and each
        stays until its close button is pressed or this component goes.
    */
    int getNumColourEditors() const noexcept { return (int)colourEditors.size(); }

    /** True when the splash logo was found and the session cycle's timer runs. */
    bool hasLogo() const noexcept { return logo != nullptr; }

    //==============================================================================
    /**
        A small lamp under the splash that shows the state of one service: red, yellow or green
        from its status function, grey for anything else, with its name beside it.

        For the first 10 seconds it shows only while the pointer is over it, so a quick start
        does not flicker with lamps.
    */
    class StatusLamp : public juce::Component, private juce::Timer
    {
    public:
        enum Status : int
        {
            red = 0,
            yellow = 1,
            green = 2
        };

        StatusLamp (const juce::String& name, std::function<int()> statusFunction);
        ~StatusLamp() override;

        /** What the status function answers now. */
        int getCurrentStatus() const { return getStatus != nullptr ? getStatus() : -1; }

        /** Set 10 seconds after construction: from then on the lamp always shows. */
        bool isAlwaysShown() const noexcept { return alwaysShown; }

        /** The colour a status value is drawn in. */
        static juce::Colour getColourForStatus (int status);

        /** @internal */
        void paint (juce::Graphics& g) override;

    private:
        std::function<int()> getStatus;
        bool alwaysShown = false;

        void timerCallback() override;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusLamp)
    };

    /** The four lamps: "API", "ACCOUNT INFO", "PRODUCT DB" and "LOGIN". */
    const juce::OwnedArray<StatusLamp>& getStatusLamps() const noexcept { return statusLamps; }

    //==============================================================================
    /** Observes the construction and destruction steps, for tests: called with the name of each
        step as it happens, on the message thread. Set it before making a component, and clear it
        (with nullptr) afterwards; there is one for the whole process.
    */
    static void setStepObserver (std::function<void (const juce::String& step)> observer);

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void paintOverChildren (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal Brings the login window, when open, to the front with the keyboard focus. */
    void mouseUp (const juce::MouseEvent& event) override;
    /** The sample browser's commands while the browser exists, else none. */
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    /** Never an external file drag: can-move is set false and the answer is false. */
    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& details,
                                               juce::StringArray& files, bool& canMoveFiles) override;

private:
    //==============================================================================
    // Members in the order they are built; the destructor releases them in reverse.
    std::unique_ptr<StartupManager> startupManager;
    std::unique_ptr<CopyrightMessageComponent> copyrightMessage;
    bool workOffline = false, loginWindowShown = false;
    AutoUpdater* updateSession = nullptr;
    SqlErrorLogger::ScopedReference sqlErrorLog; // before any database opens, so SQLite's log is caught
    juce::UndoManager undoManager;
    zel::AppOptions* appOptions = nullptr;
    zel::AppOptions* userOptions = nullptr;
    RecentAccounts recentAccounts;
    SimpleMessageManager messageBus;
    SvAppStatus appStatus{messageBus};
    SvUndoManagerThread::Reference undoThread;
    std::unique_ptr<juce::Drawable> logo, splashBackdrop;
    Services services;
    std::unique_ptr<SvLoginWindow> loginWindow;
    juce::OwnedArray<SvLoginWindow> closedLoginWindows; // deleted on the next turn of the message loop
    bool loginBusy = false, loginFailed = false;
    bool serviceUnreachable = false; // see isServiceUnreachable()
    int sessionState = splash;
    bool sessionDrivenByHand = false, advancingByHand = false; // see leaveSessionToAdvanceSession()
    std::unique_ptr<ClosingSonivaultDialog> quitDialog;
    juce::String storedUserName, storedCredential;
    juce::Rectangle<int> statusTextArea, logoArea;
    ZTooltipWindowUsingXml tooltips{zel::getAssetFile ("help", "tooltips.xml")};
    SvLookAndFeel lookAndFeel;
    SvDebugLogger logger{"MainContentComponent"};
    SvThreadPool threadPool{2};
    juce::AudioDeviceManager audioDeviceManager;
    std::unique_ptr<SvColourSchemeLoader> colourSchemeLoader;
    juce::ComponentBoundsConstrainer constrainer;
    GarbageCollector::SharedReference garbageCollector;
    std::unique_ptr<ContentInstallRegistry> contentInstallRegistry; // over appOptions, which outlives it
    std::unique_ptr<SvAudioSetup> audioSetup;
    float splashAlpha = 0.0f;
    int serverSelection = 0;
    float interfaceScale = 1.0f;
    juce::OwnedArray<StatusLamp> statusLamps;
    std::function<void()> onQuitFinished;
    std::function<juce::ModifierKeys()> readModifierKeys;
    std::unique_ptr<CurlWorkerThread::ScopedReference> networkDuringQuit; // keeps the block in force

    // The editors post on the bus until they go, so they are deleted first of all.
    std::vector<std::unique_ptr<SvColourEditor>> colourEditors;

    //==============================================================================
    void addCommands();
    void openColourEditorWindow();
    void addStatusLamps();
    void applyInterfaceScale();
    void updateLogoForScheme();
    void showLoginWindow();
    void closeLoginWindow();
    void removeAllJobsFromThreadPool();
    void blockNetworkAndAbortTransfers();
    void stopAllServicesNow();
    bool cannotOpenWithoutTheService() const;

    void optionsChangedEarlyCallback (const juce::Identifier& key) override;
    void optionsChanged (const juce::Identifier& key) override;
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
