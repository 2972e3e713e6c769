#pragma once

#include "application_commands.h"
#include "sv_audio_setup.h"
#include "sv_closing_dialog.h"
#include "sv_startup_manager.h"

#include <foundation/sv_garbage_collector.h>
#include <foundation/sv_message_manager.h>
#include <foundation/sv_thread_pool.h>
#include <foundation/z_file_logger.h>
#include <ui/sv_colour_scheme_loading.h>
#include <ui/sv_look_and_feel.h>
#include <zel/zel_app_options.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class AutoUpdater;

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
    bus, thread pool, look and feel, command and audio device managers, garbage collector, start-up
    manager), writes the option defaults, restores the audio set-up of the account, registers its
    five commands and paints the splash screen: the logo with the start-up status text, or the
    installation message when the logo is missing. Services made by the start-up agents get their
    owning members here as their subsystems arrive; the session cycle (login, agents, logout)
    drives them from timerCallback().

    Quitting goes through showQuitProgressDialog(): it shows the closing notice and stops the
    start-up manager's agents; once every service is down the quit callback runs (by default the
    application is told to quit). The destructor then releases the rest in reverse order.

    Message thread only. Only one may exist at a time: it makes its look and feel the desktop's
    default.
*/
class MainContentComponent  : public juce::Component,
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

    /** Stops listening to the options, then releases everything in reverse order of creation;
        the thread pool's jobs are removed within its time limits. The session cycle should have
        stopped the start-up agents before: the destructor does not wait for them.
    */
    ~MainContentComponent() override;

    //==============================================================================
    /** The smallest content size the main window allows. */
    static constexpr int minimumWidth = 370, minimumHeight = 500;

    /** The text painted instead of the start-up status when the logo file is missing. */
    static constexpr const char* installationProblemText
        = "Installation problem - files are missing - rerun the installer";

    /** The constrainer the main window uses: minimum 370 x 500. */
    juce::ComponentBoundsConstrainer& getConstrainer() noexcept     { return constrainer; }

    //==============================================================================
    /**
        Shows the closing notice in front of everything and stops the services. When they are all
        down, a pending logout only hides the notice again (the session cycle takes it from
        there); otherwise the quit callback runs. Calling it again while stopping changes nothing.
    */
    void showQuitProgressDialog();

    /** True from showQuitProgressDialog() until the services are down. */
    bool isQuitInProgress() const noexcept      { return quitInProgress; }

    /** Replaces what happens when the quit sequence has finished; by default
        juce::JUCEApplicationBase::quit(), which stops the message loop. Tests install their own.
    */
    void setQuitCallback (std::function<void()> callback)   { onQuitFinished = std::move (callback); }

    //==============================================================================
    /**
        The interface scale for the options: scaling_factor_small when the primary display's user
        area is at most 1024 pixels high, else scaling_factor, limited to 0.7 ... 1.5.
        An option with no value reads as 0 and so gives 0.7.
    */
    static float chooseInterfaceScale (const zel::AppOptions& options, int primaryUserAreaHeight);

    /** The scale applied now (1 until an option or the display says otherwise). */
    float getInterfaceScale() const noexcept    { return interfaceScale; }

    //==============================================================================
    /** A sonivault:// address received before the sample browser existed; the browser takes
        it up (and clears it) when it is made. Only the last address is kept.
    */
    juce::String pendingUrl;

    /** A session file received before the sample browser existed. */
    juce::String pendingFile;

    /** Set by the "Logout" command; the session cycle logs out once the services are down. */
    bool logoutRequested = false;

    //==============================================================================
    /** The application's message bus. */
    SimpleMessageManager& getMessageBus() noexcept                  { return messageBus; }

    /** The application's command manager. */
    juce::ApplicationCommandManager& getCommandManager() noexcept   { return commandManager; }

    /** The application's audio device manager, restored from audio.cfg. */
    juce::AudioDeviceManager& getAudioDeviceManager() noexcept      { return audioDeviceManager; }

    /** The application's background job pool (2 threads). */
    SvThreadPool& getThreadPool() noexcept                          { return threadPool; }

    /** The start-up manager (no agents yet). */
    StartupManager& getStartupManager() noexcept                    { return *startupManager; }

    /** The quit progress dialog, a hidden child until showQuitProgressDialog(). */
    ClosingSonivaultDialog& getQuitDialog() noexcept                { return *quitDialog; }

    /** True when the splash logo was found and the session cycle's timer runs. */
    bool hasLogo() const noexcept                                   { return logo != nullptr; }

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
    /** @internal Nothing to bring forward until the login window exists. */
    void mouseUp (const juce::MouseEvent& event) override;
    /** None until the sample browser exists. */
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    /** Never an external file drag: can-move is set false and the answer is false. */
    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& details,
                                               juce::StringArray& files, bool& canMoveFiles) override;

private:
    //==============================================================================
    // Members in the order they are built; the destructor releases them in reverse.
    // The slots of the services that the start-up agents make (network manager, API client,
    // tag manager, databases, ... history), the login window, the sample browser, the
    // application status, the recent accounts, the preset registry, the shared audio device
    // holder and the status lamps join here in their places as their subsystems are built.
    std::unique_ptr<StartupManager> startupManager;
    bool workOffline = false, loginWindowShown = false;
    AutoUpdater* updateSession = nullptr;
    juce::UndoManager undoManager;
    zel::AppOptions* appOptions = nullptr;
    zel::AppOptions* userOptions = nullptr;
    SimpleMessageManager messageBus;
    std::unique_ptr<juce::Drawable> logo, splashBackdrop;
    bool loginBusy = false, loginFailed = false;
    int sessionState = 0;
    std::unique_ptr<ClosingSonivaultDialog> quitDialog;
    juce::String storedUserName, storedCredential;
    juce::Rectangle<int> statusTextArea, logoArea;
    juce::TooltipWindow tooltips;
    SvLookAndFeel lookAndFeel;
    SvDebugLogger logger { "MainContentComponent" };
    SvThreadPool threadPool { 2 };
    juce::AudioDeviceManager audioDeviceManager;
    std::unique_ptr<SvColourSchemeLoader> colourSchemeLoader;
    juce::ComponentBoundsConstrainer constrainer;
    GarbageCollector::SharedReference garbageCollector;
    std::unique_ptr<SvAudioSetup> audioSetup;
    float splashAlpha = 0.0f;
    int serverSelection = 0;
    float interfaceScale = 1.0f;
    bool quitInProgress = false;
    std::function<void()> onQuitFinished;

    //==============================================================================
    void addCommands();
    void applyInterfaceScale();
    void updateLogoForScheme();
    void finishQuitSequence();

    void optionsChangedEarlyCallback (const juce::Identifier& key) override;
    void optionsChanged (const juce::Identifier& key) override;
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
