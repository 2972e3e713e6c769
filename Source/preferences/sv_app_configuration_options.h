#pragma once

#include "sv_preferences_page_environment.h"
#include "sv_vertical_viewport.h"

#include <browser/sv_system_context.h>
#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** "Reset hidden help tips": writes false to the help dialogs' shown flags. */
class ResetHelpDialogButton : public juce::ButtonPropertyComponent
{
public:
    ResetHelpDialogButton();

    /** The eight flags, in the order they are reset. */
    static juce::Array<juce::Identifier> getHelpFlags();

    juce::String getButtonText() const override { return "Reset"; }
    void buttonClicked() override;
};

//==============================================================================
/**
    "Save current workspace as default": makes the user's saved workspace the one restored at
    start and saves the workspace as it is now; reads "Saved" until 500 ms after the last click.
*/
class RecordCurrentSessionButton : public juce::ButtonPropertyComponent, public juce::Timer
{
public:
    explicit RecordCurrentSessionButton (const PreferencesPageEnvironment& environment);

    juce::String getButtonText() const override { return saved ? "Saved" : "Click to save"; }
    void buttonClicked() override;
    void timerCallback() override;

    bool isShowingSaved() const noexcept { return saved; }

private:
    bool saved = false;
    PreferencesPageEnvironment environment;
};

//==============================================================================
/**
    The "Options" page: the everyday settings in five sections (GENERAL, VIEW, STARTUP, USER
    CONTENT, ADVANCED), each row bound to its option and writing a change at once. Two things are
    decided when the page is built: a desktop whose displays' user areas span at most 1024 px in
    height gets two zoom rows (small displays, normal), others one; an account with beta features
    built with Alt held gets a fourth store result count, 5000.

    While the page exists a change of "sonivault_use_open_gl2" is announced (it takes a restart).
    Message thread.
*/
class AppConfigurationOptions : public juce::Component, private zel::AppOptions::Listener
{
public:
    explicit AppConfigurationOptions (const SystemContext& services, const PreferencesPageEnvironment& environment = {});
    ~AppConfigurationOptions() override;

    VerticalViewport& getViewport() noexcept { return viewport; }

    /** @internal */
    void resized() override;

private:
    void optionsChanged (const juce::Identifier& key) override;

    SystemContext services;
    PreferencesPageEnvironment environment;
    zel::AppOptions* options;
    VerticalViewport viewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppConfigurationOptions)
};
