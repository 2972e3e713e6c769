#pragma once

#include <ui/application_commands.h>
#include "../sv_menu_bar_model.h"
#include "../sv_system_context_maker.h"

#include <audition/sv_remote_player_standins.h>
#include <ui/sv_app_services.h>
#include <ui/sv_history_sidebar.h>
#include <ui/sv_layout_holder.h>
#include <ui/sv_view_stack.h>

#include <foundation/sv_message_manager.h>
#include <network/sv_url.h>
#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

class DatabaseStatsReporter;
class MainContentComponent;
class SonivaultApi;
class SvAccountInformationWindow;
class SvItemsBackgroundOperationManager;
class StandinResultsPage;
class SvFilterResultsViewContainer;
class SvRenameUserContentFolderDialog;
class RecentSearchRecorder;
class SavedSearchStore;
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
    the tree. It offers the browser's commands, of which "Run diagnostics" (106), "Find
    duplicates" (107) and "Rename in library" (5204) work, from its buttons or wherever the command
    manager reaches them. Asked on the message bus to show an item (message 20), it shows the
    library page with that item selected.

    A sonivault:// address received before it existed is taken up (and dropped) here, and links
    posted on the bus (message 8) are only logged: it has no pages to go to yet. Its overlay slot
    is the real one: an overlay covers the whole browser.

    It registers the browser's whole command table, those whose actions are not built yet
    disabled (greyed in the menus), with the four option toggles 5120 to 5123 working, and shows
    the application's menu bar (SvMenuBarModel) on the main window.
*/
class SampleBrowser : public juce::Component, private CloudItemSelectionProvider::Listener
{
public:
    /** Bus message 8: an internal link to follow. */
    using InternalLinkMessage = SimpleMessageManager::Message<8, SvURL>;

    /** The services it shows must be running: the history, the library and the options. The
        context is the record of services made for it by the user-interface agent.
    */
    SampleBrowser (MainContentComponent& owner, const SystemContext& context);
    ~SampleBrowser() override;

    /** The browser's overlay slot; it lives as long as the browser. */
    LayoutHolder& getLayoutHolder() noexcept { return layoutHolder; }

    /** Saves the workspace before the browser goes; the stand-in has none to save. */
    void prepareForShutdown() {}

    /** The browser's pages. */
    ViewStack& getViewStack() noexcept { return viewStack; }

    /** The browser's commands, which the main content component hands commands on to. */
    ApplicationCommands& getCommands() noexcept { return *commands; }

    /** The services the browser was made with. */
    const SystemContext& getSystemContext() const noexcept { return systemContext; }

    /** The menu bar shown on the main window while the browser exists. */
    SvMenuBarModel& getMenuBar() noexcept { return *menuBar; }

    /**
        Adds a button to the right-hand end of the status strip, taking it over: the first one
        added sits at the right edge, each later one left of those before (the connect button
        first, then the feedback button). Null is ignored. The buttons go with the browser.
    */
    void addStatusBarWidget (std::unique_ptr<juce::Button> widget);

    /** The buttons added with addStatusBarWidget(), in the order added. */
    const std::vector<std::unique_ptr<juce::Button>>& getStatusBarWidgets() const noexcept
    {
        return statusBarWidgets;
    }

    /** The internal links received on the bus so far, in order; they are logged, not followed. */
    const juce::StringArray& getReceivedLinks() const noexcept { return receivedLinks; }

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

    /** Message 20 with an item's uuid: makes the library page current and selects the item
        there alone, reading the library again when the page does not list it yet. False when
        the library does not hold the item.
    */
    bool showInUserLibrary (const juce::Uuid& item);

    /** Command 5204: with exactly one item selected in the current page, opens the rename
        dialog for it, replacing one opened before; with any other selection does nothing.
    */
    void renameInLibrary();

    /** The rename dialog last opened, which the browser keeps until the next one; null before. */
    SvRenameUserContentFolderDialog* getRenameDialog() const noexcept { return renameDialog.get(); }

    /** The library page's selection; null without a library. */
    CloudItemSelectionProvider* getLibrarySelection() const noexcept;

    /** Command 5102: asks the account window to show itself (message 13). */
    void showAccount();

    /** Shows the search page (the search box over the results), opening it the first time;
        null when the application has no tag catalogue to search with.
    */
    StandinResultsPage* showSearchPage();

    /** Command 5112 ("New search tab"): a new results page as the current tab, with a random sort
        seed, searching at once; null when the application has no tag catalogue to search with.
    */
    SvFilterResultsViewContainer* openNewSearchTab();

    /** The searches recorded from the search page, and the searches the user saved. */
    RecentSearchRecorder* getRecentSearches() const noexcept { return recentSearches.get(); }
    SavedSearchStore* getSavedSearches() const noexcept { return savedSearches.get(); }

    /** The account window, made with the browser; null when the application has no account
        record or no web client.
    */
    SvAccountInformationWindow* getAccountWindow() noexcept { return accountWindow.get(); }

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

    /** A toggle command bound to a boolean application option: invoking it flips the option,
        and its tick follows the option.
    */
    class AppOptionsCommand : private zel::AppOptions::Listener
    {
    public:
        AppOptionsCommand (SampleBrowser& browser, const juce::Identifier& optionKey,
                           juce::CommandID commandID, const juce::String& shortName);
        ~AppOptionsCommand() override;

    private:
        SampleBrowser& browser;
        juce::Identifier optionKey;
        juce::CommandID commandID;

        bool isOptionOn() const;
        void optionsChanged (const juce::Identifier& key) override;

        JUCE_DECLARE_NON_COPYABLE (AppOptionsCommand)
    };

    using ShowItemInLibrary = SimpleMessageManager::Message<20, juce::Uuid>;

    static constexpr int headerHeight = 56, sidebarWidth = 320, sidebarHeadingHeight = 28,
                         waveformHeight = 96;

    void selectionChanged (CloudItemSelectionProvider* provider, bool isEmpty) override;
    void itemsTriggered (CloudItemSelectionProvider*, ItemReference, std::vector<ItemReference>) override {}

    /** The record with the browser's own overlay slot and render thread added. */
    SystemContext withBrowserParts (SystemContext context);

    MainContentComponent& owner;
    const SystemContext systemContext;
    AppServices appServices;
    juce::TextButton logOutButton{"Log Out"}, diagnosticsButton{"Run diagnostics"},
        duplicatesButton{"Find duplicates"}, renameButton{"Rename in library"};
    juce::String signedInText;
    LayoutHolder layoutHolder{*this, [this] { resized(); }};
    std::unique_ptr<ApplicationCommands> commands; // before the page stack, whose sidebars use it
    ViewStack viewStack;
    std::unique_ptr<SvHistory::HistorySidebar> historySidebar;
    std::unique_ptr<WaveformPanel> waveformPanel;
    std::unique_ptr<DatabaseStatsReporter> statsReporter;
    std::unique_ptr<SvItemsBackgroundOperationManager> itemOperations; // before the pages using it
    LibraryPage* libraryPage = nullptr;                                // owned by the view stack
    std::unique_ptr<RecentSearchRecorder> recentSearches;              // outlive the search page
    std::unique_ptr<SavedSearchStore> savedSearches;
    StandinResultsPage* searchPage = nullptr;                // owned by the view stack
    juce::TextButton searchButton{"Search"}, libraryButton{"Library"};
    std::unique_ptr<SvRenameUserContentFolderDialog> renameDialog;
    std::unique_ptr<SimpleHandler<ShowItemInLibrary>> showItemHandler;

    juce::TextButton accountButton{"Account"};
    std::unique_ptr<SvAccountInformationWindow> accountWindow; // shown in layoutHolder

    juce::OwnedArray<AppOptionsCommand> optionCommands;
    std::unique_ptr<SvMenuBarModel> menuBar;
    RemotePlayerStandIns remotePlayerStandIns; // until the DAW link's player and manager exist
    std::vector<std::unique_ptr<juce::Button>> statusBarWidgets; // after the stand-ins they use
    juce::StringArray receivedLinks;
    std::unique_ptr<SimpleHandler<InternalLinkMessage>> linkHandler;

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
