#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

struct AppServices;

/*
    Stand-ins for the windows and panels of subsystems that are not built yet; see
    sv_standin_services.h for how stand-ins are replaced.
*/

//==============================================================================
/**
    Stand-in for the preferences, shown over the browser: its title, a line saying the settings
    are not available yet, and a "Close" button that runs onClose. Logs once, when made, that the
    preferences are not available.
    Its room: Source/preferences.
*/
class SvPreferencesWindow : public juce::Component
{
public:
    explicit SvPreferencesWindow (const AppServices& services);

    std::function<void()> onClose;

    juce::Button& getCloseButton() noexcept { return closeButton; }

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    juce::TextButton closeButton{"Close"};
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvPreferencesWindow)
};
