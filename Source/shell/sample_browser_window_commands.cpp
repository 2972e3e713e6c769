#include "sample_browser.h"

#include <preferences/sv_preferences_window.h>
#include "sv_main_content_component.h"

#include "sv_about_window.h"
#include <auditionplayer/sv_audition_panel_commands.h>
#include <debug_windows/sv_component_debugger.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>

namespace
{
const char* const windowCommandsLogSource = "sample_browser";
} // namespace

//==============================================================================
void SampleBrowser::addWindowCommands (CommandCallbacks& table)
{
    table[143] = [this] { showAboutWindow(); };
    table[116] = [this]
    {
        logAnalyticsValue (windowCommandsLogSource, __LINE__, "commandManager", "kComponentDebugger");
        showComponentDebugger();
    };
    table[5101] = [this]
    {
        logAnalyticsValue (windowCommandsLogSource, __LINE__, "commandManager", "preferences");
        showPreferences();
    };
}

//==============================================================================
void SampleBrowser::keepWindowUntilClosed (std::unique_ptr<juce::DocumentWindow> SampleBrowser::*slot,
                                           std::unique_ptr<juce::DocumentWindow> window,
                                           std::function<void()>& onClose)
{
    onClose = [browser = juce::Component::SafePointer<SampleBrowser> (this), slot,
               closing = juce::Component::SafePointer<juce::DocumentWindow> (window.get())]
    {
        if (closing != nullptr)
            closing->setVisible (false);

        // The window is inside its own callback here: it is deleted once that has returned.
        juce::MessageManager::callAsync (
            [browser, slot, closing]
            {
                if (browser != nullptr && closing != nullptr &&
                    ((*browser).*slot).get() == closing.getComponent())
                    ((*browser).*slot).reset();
            });
    };

    // One at a time: the window open before goes.
    this->*slot = std::move (window);
}

/** "About Sonivault" and "Debug ui" make a new window, replacing one that is open;
    "Preferences" shows in the overlay slot unless it shows already.
*/
void SampleBrowser::showAboutWindow()
{
    auto window = std::make_unique<SvAboutWindow>();
    auto* about = window.get();
    keepWindowUntilClosed (&SampleBrowser::aboutWindow, std::move (window), about->closeAction);

    about->setAlwaysOnTop (true);
    about->centreAroundComponent (this, about->getWidth(), about->getHeight());
}

void SampleBrowser::showComponentDebugger()
{
    // Closing only hides the debugger; opening it again makes a new one over the current tree.
    componentDebugger = std::make_unique<ComponentDebugger> (*this);
    componentDebugger->setVisible (true);
}

void SampleBrowser::showPreferences()
{
    if (auto* shown = layoutHolder.getOverlay();
        shown != nullptr && dynamic_cast<SvPreferencesWindow*> (shown) != nullptr)
        return;

    if (services.localDatabase == nullptr)
    {
        SV_LOG_EVENT ("An unexpected error occurred. Contact support.", Criticality::error,
                      "The preferences need the library, which is missing")
            .post();
        return;
    }

    // The pages may save the workspace as the user's default; the preferences cannot reach the
    // browser themselves.
    PreferencesPageEnvironment environment;
    environment.saveUserWorkspace = [browser = juce::Component::SafePointer<SampleBrowser> (this)]
    { return browser != nullptr && browser->getWorkspace().save (Workspace::user); };

    auto window = std::make_unique<SvPreferencesWindow> (services, auditionPlayer->getPowerSavingSupervisor(),
                                                         environment);

    // Closing deletes the window: its pages save what they hold as they go.
    window->onClose = [this]
    {
        layoutHolder.removeOverlay();
        preferencesWindow.reset();
    };
    layoutHolder.showOverlay (window.get());
    preferencesWindow = std::move (window);
}

void SampleBrowser::setEditorTrackSelector (EditorTrackSelector* selector) noexcept
{
    panelCommands->setTrackSelector (selector);
}
