#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

struct AppServices;

/*
    Stand-ins for the windows and panels of subsystems that are not built yet; see
    sv_standin_services.h for how stand-ins are replaced.
*/

//==============================================================================
/** Stand-in for the notices shown under the logo while the services start. */
class CopyrightMessageComponent : public juce::Component
{
public:
    explicit CopyrightMessageComponent (juce::StringArray linesToShow);

    /** The lines the main content component shows during start-up. */
    static juce::StringArray getStartupLines();

    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    juce::StringArray lines;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CopyrightMessageComponent)
};

//==============================================================================
/** Stand-in for the about window's content: the program's name and its version. */
class SvAboutContent : public juce::Component
{
public:
    SvAboutContent();

    /** The two lines shown: "Sonivault" and "Version " with the build's version. */
    static juce::StringArray getLines();

    /** @internal */
    void paint (juce::Graphics& g) override;

    JUCE_DECLARE_NON_COPYABLE (SvAboutContent)
};

/**
    The about window: "About Sonivault" on the desktop, the scheme's background, a close button
    only, sized to its content, which it owns. The close button runs onClose and nothing else:
    the window's owner deletes it, but never inside that call.
*/
class SvAboutWindow : public juce::DocumentWindow
{
public:
    SvAboutWindow();

    std::function<void()> onClose;

    /** @internal */
    void closeButtonPressed() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvAboutWindow)
};

/** Stand-in for the component inspector: names the component it would inspect. */
class ComponentInspector : public juce::Component
{
public:
    explicit ComponentInspector (juce::Component& componentToInspect);

    juce::Component* getInspectedComponent() const noexcept { return inspected.getComponent(); }

    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    juce::Component::SafePointer<juce::Component> inspected;
    JUCE_DECLARE_NON_COPYABLE (ComponentInspector)
};

/**
    The component debugger: "Component Debugger" on the desktop, black, all three title-bar
    buttons, 400 by 400, resizable without a corner resizer and always on top, holding an
    inspector of the given component. The close button runs onClose, as the about window's does.
*/
class ComponentDebugger : public juce::DocumentWindow
{
public:
    explicit ComponentDebugger (juce::Component& componentToInspect);
    ~ComponentDebugger() override;

    ComponentInspector& getInspector() noexcept { return inspector; }

    std::function<void()> onClose;

    /** @internal */
    void closeButtonPressed() override;

private:
    ComponentInspector inspector; // the window shows it without owning it
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentDebugger)
};

/**
    Stand-in for the preferences, shown over the browser: its title, a line saying the settings
    are not available yet, and a "Close" button that runs onClose. Logs once, when made, that the
    preferences are not available.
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
