#pragma once

#include <ui/sv_layout_holder.h>

#include <juce_gui_basics/juce_gui_basics.h>

class MainContentComponent;
class SonivaultApi;
class UserContent;

/*
    Stand-ins for the windows and panels of subsystems that are not built yet; see
    sv_standin_services.h for how stand-ins are replaced.
*/

//==============================================================================
/**
    Stand-in for the sample browser: it says who is signed in, on which service, and offers
    "LOG OUT". A sonivault:// address received before it existed is taken up (and dropped) here.
    Its overlay slot is the real one: an overlay covers the whole browser.
*/
class SampleBrowser : public juce::Component
{
public:
    explicit SampleBrowser (MainContentComponent& owner);
    ~SampleBrowser() override;

    /** The browser's overlay slot; it lives as long as the browser. */
    LayoutHolder& getLayoutHolder() noexcept { return layoutHolder; }

    /** Saves the workspace before the browser goes; the stand-in has none to save. */
    void prepareForShutdown() {}

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void visibilityChanged() override;
    /** @internal */
    void parentHierarchyChanged() override;

private:
    MainContentComponent& owner;
    juce::TextButton logOutButton{"Log Out"};
    juce::String signedInText;
    LayoutHolder layoutHolder{*this, [this] { resized(); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleBrowser)
};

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

/** Stand-in for the status-bar panel of the user content scan. */
class UserContentStatusBarComponent : public juce::Component
{
public:
    explicit UserContentStatusBarComponent (UserContent& userContent);
    JUCE_DECLARE_NON_COPYABLE (UserContentStatusBarComponent)
};
