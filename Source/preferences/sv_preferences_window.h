#pragma once

#include "sv_preferences_page_environment.h"

#include <browser/sv_system_context.h>
#include <browser/sv_view_stack_layer.h>
#include <foundation/sv_message_manager.h>
#include <zel/zel_app_options.h>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AudioDevicePowerSavingSupervisor;
class SvPreferencesLAF;

//==============================================================================
/**
    A tab that shows one options page inside the preferences: filled in preferencesBg, with the
    page inset by 20 pixels.
*/
template <typename Page> class SvPreferencesMainTab : public juce::Component
{
public:
    SvPreferencesMainTab (const SystemContext& services, const PreferencesPageEnvironment& environment)
        : page (services, environment)
    {
        addAndMakeVisible (page);
    }

    Page& getPage() noexcept { return page; }

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override { page.setBounds (getLocalBounds().reduced (20)); }

private:
    Page page;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvPreferencesMainTab)
};

//==============================================================================
/**
    The "Audio" tab: JUCE's device selector over the application's device manager, for output
    only (up to two channels, as stereo pairs), without MIDI, with the advanced settings shown.
*/
class AudioPreferences : public juce::Component
{
public:
    /** The services' audio device manager must exist and outlive the tab. */
    explicit AudioPreferences (const SystemContext& services);

    juce::AudioDeviceSelectorComponent& getSelector() noexcept { return selector; }

    /** @internal */
    void resized() override;

private:
    SystemContext services;
    juce::AudioDeviceSelectorComponent selector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPreferences)
};

//==============================================================================
/**
    The preferences, shown over the sample browser as a page-like panel: the tabs "Options",
    "Install directories", "Audio", "Keyboard shortcuts" and, while the option
    "internal_features" is on, "Internal", with a CLOSE button and the version line below.

    Its look and feel is its own SvPreferencesLAF (label column 350), recoloured on each colour
    scheme change (message 3), so an open window follows the scheme. A change of
    "internal_features" rebuilds every tab from the current options, without closing.

    While it exists it is a user of the audio device keeper, so that the device stays open for
    the "Audio" tab. CLOSE or Escape runs onClose; the window never deletes itself, so its
    owner deletes it there.

    Message thread only.
*/
class SvPreferencesWindow : public juce::Component,
                            public juce::Button::Listener,
                            public ViewStackLayer,
                            private zel::AppOptions::Listener
{
public:
    /**
        Builds the tabs and posts message 7 (the browser's pages changed), then queues the window
        as a user of the keeper and listens to the application options.

        @param services     copied; its message bus, command manager and audio device manager
                            must exist and outlive the window, as must its install registry
                            (without one the "Install directories" tab stays empty)
        @param keeper       the audio device keeper the window is a user of; null for none
        @param environment  handed to the option pages
    */
    SvPreferencesWindow (const SystemContext& services, AudioDevicePowerSavingSupervisor* keeper,
                         const PreferencesPageEnvironment& environment = {});

    /** Queues the window's removal from the keeper's users (by address only) and stops
        listening, then deletes the tabs and, last, the look and feel.
    */
    ~SvPreferencesWindow() override;

    //==============================================================================
    /** The panel's widest and highest size, borders included. */
    static constexpr int maximumPanelWidth = 750;
    static constexpr int maximumPanelHeight = 800;

    /** The button under the tabs that closes the window: a filled rounded box saying "CLOSE". */
    class CloseButton : public juce::Button
    {
    public:
        CloseButton();

        /** @internal */
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    };

    /** Called when CLOSE was clicked or Escape pressed, once the click has finished (later, on
        the message thread): the owner deletes the window here.
    */
    std::function<void()> onClose;

    //==============================================================================
    /** Deletes every tab with its page and builds them again from the current options. */
    void rebuildTabs();

    juce::TabbedComponent& getTabs() noexcept { return tabs; }
    CloseButton& getCloseButton() noexcept { return closeButton; }
    SvPreferencesLAF& getPreferencesLookAndFeel() noexcept { return *lookAndFeel; }

    /** "Sonivault version " + this build's version + " (" + its build tag + ")". */
    static juce::String getVersionLine();

    //==============================================================================
    /** @internal */
    void buttonClicked (juce::Button* button) override;
    /** Escape clicks CLOSE (later, on the message thread) and is consumed; other keys are not. */
    bool keyPressed (const juce::KeyPress& key) override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** Takes the keyboard focus once the window is on screen. */
    void parentHierarchyChanged() override;

    //==============================================================================
    /** "Preferences". */
    juce::String getTitle() override { return "Preferences"; }
    juce::Component* getComponent() override { return this; }
    /** Adds "preferences". */
    void addToWorkspace (WorkspaceData& workspace) override;
    bool allowsAuditionPlayer() override { return true; }

private:
    //==============================================================================
    void optionsChanged (const juce::Identifier& key) override;

    std::unique_ptr<SvPreferencesLAF> lookAndFeel; // first: it outlives every child
    juce::TabbedComponent tabs{juce::TabbedButtonBar::TabsAtTop};
    CloseButton closeButton;
    SystemContext services;
    AudioDevicePowerSavingSupervisor* keeper;
    PreferencesPageEnvironment environment;
    std::unique_ptr<SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<3>>>
        coloursChangedHandler; // colour scheme changed

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvPreferencesWindow)
};
