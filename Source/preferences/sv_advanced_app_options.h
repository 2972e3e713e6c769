#pragma once

#include "sv_preferences_page_environment.h"
#include "sv_vertical_viewport.h"

#include <browser/sv_system_context.h>
#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The "Internal" page: diagnostic and support settings in four sections (GENERAL, VIEW, USER
    CONTENT, ADVANCED), each row bound to its option and writing a change at once, except the
    server choice, which is written once, when the page goes (the program then signs in to the
    chosen service). "Scrollbar style" is offered only when Alt is held as the page is built.
    Message thread.
*/
class AdvancedAppOptions : public juce::Component, private zel::AppOptions::Listener
{
public:
    explicit AdvancedAppOptions (const SystemContext& services, const PreferencesPageEnvironment& environment = {});

    /** Writes the server choice to "server_selection" (unchanged values tell nobody). */
    ~AdvancedAppOptions() override;

    VerticalViewport& getViewport() noexcept { return viewport; }
    juce::Value& getServerChoice() noexcept { return serverChoice; }

    /** @internal */
    void resized() override;

private:
    void optionsChanged (const juce::Identifier&) override {}

    zel::AppOptions* options;
    VerticalViewport viewport;
    juce::Value serverChoice;
    SystemContext services;
    PreferencesPageEnvironment environment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdvancedAppOptions)
};
