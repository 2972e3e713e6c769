#pragma once

#include "../application_commands.h"

#include <ui/sv_app_services.h>
#include <ui/sv_history_sidebar.h>
#include <ui/sv_layout_holder.h>
#include <ui/sv_view_stack.h>

#include <juce_gui_basics/juce_gui_basics.h>

class DatabaseStatsReporter;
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
    "LOG OUT"; its pages are shown by the real page stack, beside the real navigation history
    sidebar with the waveform of the item selected there. Its first page lists the library's
    items in place of the library tree, and choosing one item there is a visit, as it will be in
    the tree. It offers the browser's commands, of which "Run diagnostics" (106) and "Find
    duplicates" (107) work, from its buttons or wherever the command manager reaches them.

    A sonivault:// address received before it existed is taken up (and dropped) here. Its overlay
    slot is the real one: an overlay covers the whole browser.
*/
class SampleBrowser : public juce::Component, private CloudItemSelectionProvider::Listener
{
public:
    /** The services it shows must be running: the history, the library and the options. */
    explicit SampleBrowser (MainContentComponent& owner);
    ~SampleBrowser() override;

    /** The browser's overlay slot; it lives as long as the browser. */
    LayoutHolder& getLayoutHolder() noexcept { return layoutHolder; }

    /** Saves the workspace before the browser goes; the stand-in has none to save. */
    void prepareForShutdown() {}

    /** The browser's pages. */
    ViewStack& getViewStack() noexcept { return viewStack; }

    /** The browser's commands, which the main content component hands commands on to. */
    ApplicationCommands& getCommands() noexcept { return *commands; }

    /** The item whose waveform is shown beside the history: the one selected there. */
    CloudItemLite getWaveformItem() const;

    /** The cover shown beside the waveform: the item's product cover, or its own for user
        content; null without history or product database.
    */
    juce::Component* getWaveformCover() const;

    /** The library's usage statistics reporter, which lives as long as the browser; null
        without a library.
    */
    DatabaseStatsReporter* getStatsReporter() noexcept { return statsReporter.get(); }

    /** The history sidebar; null when the application has no history. */
    SvHistory::HistorySidebar* getHistorySidebar() noexcept { return historySidebar.get(); }

    /** The services handed to the browser's pages and sidebars. */
    const AppServices& getAppServices() const noexcept { return appServices; }

    /** Command 106: opens a new database validator page and starts its check. */
    void runDiagnostics();

    /** Command 107: shows the duplicate report, or opens one and starts its search. */
    void findDuplicates();

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void visibilityChanged() override;
    /** @internal */
    void parentHierarchyChanged() override;

private:
    class LibraryPage;
    class WaveformPanel;

    static constexpr int headerHeight = 56, sidebarWidth = 320, sidebarHeadingHeight = 28,
                         waveformHeight = 96;

    void selectionChanged (CloudItemSelectionProvider* provider, bool isEmpty) override;
    void itemActivated (CloudItemSelectionProvider*, const CloudItemLite&,
                        const std::vector<CloudItemLite>&) override
    {
    }

    MainContentComponent& owner;
    AppServices appServices;
    juce::TextButton logOutButton{"Log Out"}, diagnosticsButton{"Run diagnostics"},
        duplicatesButton{"Find duplicates"};
    juce::String signedInText;
    ViewStack viewStack;
    std::unique_ptr<SvHistory::HistorySidebar> historySidebar;
    std::unique_ptr<WaveformPanel> waveformPanel;
    std::unique_ptr<ApplicationCommands> commands;
    std::unique_ptr<DatabaseStatsReporter> statsReporter;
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
