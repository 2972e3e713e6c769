#pragma once

#include <browser/sv_action_queue.h>
#include <browser/sv_initial_progress_dialog.h>
#include <browser/sv_startup_info_window.h>
#include <browser/sv_system_context.h>
#include <foundation/sv_app_services.h>
#include <help/firststeps/sv_first_steps.h>
#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

class SampleBrowser;

//==============================================================================
/**
    The browser's start-up and the windows it opens. 100 ms after it is made, a queue runs the
    steps, each once the one before has let go of the input: the first pages (held while the
    question whether to recover the last workspace is open), the progress of the first
    synchronisation while it has not finished, the welcome window (the "First Steps" tutorial when
    the user asked for it, else "Sonivault News"), then the start-up target, once the overlay slot
    shows something.

    The browser owns one and keeps it until it goes: the tutorial and the news use the browser.

    Message thread only.
*/
class BrowserStartup : private juce::Timer
{
public:
    /** The browser builds the first pages and opens the target; the services and pages' services
        are those it hands out; the options say whether the tutorial is to show.
    */
    BrowserStartup (SampleBrowser& browser, const SystemContext& services, const AppServices& pageServices,
                    zel::AppOptions& options);
    ~BrowserStartup() override;

    /** The queue of the start-up; null before the start-up timer fired. */
    ActionQueue* getQueue() const noexcept { return queue.get(); }

    /** Where the first synchronisation is read from (by default the server queue, when there is
        one); tests give their own before the start-up timer fires.
    */
    void setInitialSyncSource (std::unique_ptr<InitialSyncSource> source) { syncSource = std::move (source); }

    /** The progress dialog of the first synchronisation, the news window and the tutorial, while
        they show.
    */
    InitialProgressDialog* getInitialProgressDialog() const noexcept { return initialProgress.get(); }
    SvStartupInfoWindow* getStartupInfoWindow() const noexcept { return startupInfoWindow.get(); }
    FirstSteps* getFirstStepsWindow() const noexcept { return firstSteps.getComponent(); }

    /** Opens the tutorial; one window at a time: does nothing while the last one is open. */
    void showFirstSteps();

    /** Shows the progress of the first synchronisation in the browser's overlay slot. */
    void showInitialProgress();

    /** Opens the welcome window the options ask for. */
    void showStartupWindow();

    /** Deletes the tutorial and the news window. */
    void closeWindows();

private:
    void timerCallback() override;
    void runSequence();

    SampleBrowser& browser;
    const SystemContext& services;
    const AppServices& pageServices;
    zel::AppOptions& options;

    // The dialog reads the source: it goes first.
    std::unique_ptr<InitialSyncSource> syncSource;
    std::unique_ptr<InitialProgressDialog> initialProgress;
    juce::Component::SafePointer<FirstSteps> firstSteps; // deletes itself when closed
    std::unique_ptr<SvStartupInfoWindow> startupInfoWindow;
    std::unique_ptr<ActionQueue> queue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserStartup)
};
