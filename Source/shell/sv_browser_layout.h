#pragma once

#include <auditionplayer/sv_audition_player.h>
#include <browser/sv_browser_status_widgets.h>
#include <browser/sv_minimal_toolbar.h>
#include <browser/sv_navigation_toolbar.h>
#include <browser/sv_page_search_context.h>
#include <browser/sv_system_context.h>
#include <browser/sv_view_stack.h>
#include <database/cloud_item.h>
#include <foundation/sv_app_services.h>
#include <foundation/sv_message_manager.h>
#include <sidebars/sv_account_points_button.h>
#include <sidebars/sv_history_sidebar.h>
#include <sidebars/sv_sidebar_header.h>
#include <sidebars/sv_sidebar_tab_bar.h>
#include <svsdk/sv_tag_state_holder.h>
#include <ui/application_commands.h>
#include <ui/sv_app_status.h>
#include <ui/sv_layout_holder.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class AudioAttributesSidebar;
class DummyEffectsDock;
class TagFilterSidebar;

//==============================================================================
/**
    The frame of the sample browser: what stands around the page stack and the audition player,
    and where each goes. It owns the toolbar, the view stack's container beside the sidebar area
    (the sidebars, their tab strip and the points button), the separator under the toolbar, the
    resizer bar above the player, the dock and its placeholder, and the status strip's widgets and
    buttons; it makes them children of the browser component and lays them out there.

    Vertically: the toolbar, the view stack beside the sidebar area, optionally a docked component,
    a resizer bar and the audition player, over the status strip; the stack takes 70 % and the
    player 30 % until the user moves the bar. The overlay slot's component covers it all.

    The browser owns the view stack, the audition player and the overlay slot; it makes one frame
    after the player and deletes it before the player, the stack and the services go.

    Message thread only.
*/
class BrowserLayout : private juce::ComponentListener
{
public:
    /** What the frame lays out and its parts are made with; none owned, all outlive the frame. */
    struct Parts
    {
        juce::Component& browser; // the parent of every part, whose size is shared out
        ViewStack& viewStack;
        AuditionPlayer& auditionPlayer;
        LayoutHolder& overlays;
        const SystemContext& services;
        const AppServices& pageServices;
        ApplicationCommands& commands; // the browser's, which the sidebar tabs invoke
        juce::ApplicationCommandManager& commandManager;
        SimpleMessageManager& messageBus;
        SvAppStatus& statusStrip; // where the buttons go, also when the record names no strip
    };

    /** Makes the status strip's widgets and buttons, the sidebar area, the toolbar and the
        placeholder dock, adds them to the browser and shares its height out (no dock yet).
    */
    explicit BrowserLayout (const Parts& parts);
    ~BrowserLayout() override;

    //==============================================================================
    /** Makes the sidebars and registers those the pages and commands ask for by name (tags,
        history, properties, audio filters, collections); the device's and the support sidebar
        are registered by the browser, which knows when.

        @param browserSearch   what the tag filter follows while no page has a search; it must
                               outlive the frame
        @param availableTags   the tags the tag filter offers
        @param onItemsRetimed  called after a tempo edit of the properties sidebar
    */
    void createSidebars (PageSearchContext& browserSearch, svsdk::TagStateCache& availableTags,
                         std::function<void (const std::vector<CloudItem>&)> onItemsRetimed);

    /** The sidebar (under its header) of that title ("Tags", "History" and so on); null when none. */
    juce::Component* findSidebar (const juce::String& title) const;

    /** Registers the device's sidebar unless it is registered already (or there is none). */
    void addElektronSidebar();

    /** The audio filters follow the current page's search when asked to; at a full switch the tag
        filter does too (the browser's own search when the page has none) and the frame lays out.
    */
    void followPageSearch (PageSearchContext* source, bool updateAttributeFilters, bool fullSwitch);

    /** The audio filters let go of the page's query, which may go before the sidebars do. */
    void releasePageSearch();

    /** Before the pages go: the history, properties and audio filter sidebars leave the manager,
        and the frame no longer follows the docked component.
    */
    void unregisterSidebars();

    //==============================================================================
    /** A forced relayout of the browser: the count of nested layouts starts afresh. */
    void layOut();

    /** The browser's resized(): the status strip at the bottom, the overlay over everything, the
        toolbar and separator at the top, the rest to the stack, the dock and the player. A part
        resizing itself while this runs calls back in: three deep at most.
    */
    void browserResized();

    /** Rebuilds the vertical layout: the stack (100 to 5000 pixels), the dock when withDock (210),
        the resizer bar (2) and the player (250 to 400). The current heights are kept as the
        preferred sizes; a browser not yet sized takes 70 % and 30 %.
    */
    void updatePlayerLayout (bool withDock);

    /** Shows or hides the audition player and the docked component with it, then lays out. */
    void showPlayer (bool show);

    /** Docks a component above the player (null: none); its owner keeps it, and when it is
        deleted the browser lays itself out without it.
    */
    void setDockedComponent (const std::shared_ptr<juce::Component>& component);

    /** What the dock shows when a component asks for the dock without naming one. */
    const std::shared_ptr<DummyEffectsDock>& getPlaceholderDock() const noexcept { return placeholderDock; }

    //==============================================================================
    // Its parts, for the browser, the proof hosts and the tests.

    juce::Component* getDockedComponent() const noexcept { return docked.getComponent(); }
    juce::StretchableLayoutManager& getVerticalLayout() noexcept { return verticalLayout; }
    juce::Component& getViewAndSidebarContainer() noexcept;
    SvHistory::HistorySidebar* getHistorySidebar() const noexcept { return historySidebar; }
    SvSidebarTabs& getSidebarTabs() noexcept { return *sidebarTabs; }
    AccountPointsSidebarTabsButton& getPointsButton() noexcept { return *pointsButton; }
    SvMinimalToolbar& getToolbar() noexcept { return *toolbar; }
    SvNavigationToolbar& getNavigationToolbar() noexcept { return *navigationToolbar; }

    // The status strip's widgets (null without a status strip, or for the device without a device
    // manager), and the buttons added at its right-hand end: the first at the edge, each later one
    // left of those before; null is ignored.
    SelectionSizeStatusBarComponent* getSelectionSizeWidget() const noexcept
    {
        return selectionSizeWidget.get();
    }
    AudioDeviceStatusBarComponent* getAudioDeviceWidget() const noexcept { return audioDeviceWidget.get(); }
    ResultsCountStatusBarComponent* getResultsCountWidget() const noexcept
    {
        return resultsCountWidget.get();
    }
    void addStatusBarWidget (std::unique_ptr<juce::Button> widget);
    const std::vector<std::unique_ptr<juce::Button>>& getStatusBarWidgets() const noexcept
    {
        return statusBarButtons;
    }

private:
    class ViewAndSidebarContainer;

    void componentBeingDeleted (juce::Component& component) override;

    Parts parts;
    int layoutAttempts = 0;
    PageSearchContext* browserSearch = nullptr;
    juce::StretchableLayoutManager verticalLayout;
    juce::StretchableLayoutResizerBar resizerBar{&verticalLayout, 1, false};
    ComponentSpacer separator;
    std::weak_ptr<juce::Component> dockHolder;
    juce::Component::SafePointer<juce::Component> docked; // what dockHolder points to, while it lives
    std::shared_ptr<DummyEffectsDock> placeholderDock;

    // The members below go in the reverse order of declaration (the destructor says so): each
    // before what it follows. The container goes last: the stack and the sidebars are shown in it.
    std::unique_ptr<ViewAndSidebarContainer> viewAndSidebarContainer;
    std::unique_ptr<SelectionSizeStatusBarComponent> selectionSizeWidget; // go before the strip's
    std::unique_ptr<AudioDeviceStatusBarComponent> audioDeviceWidget;     // models they follow
    std::unique_ptr<ResultsCountStatusBarComponent> resultsCountWidget;
    std::unique_ptr<SvSidebarTabs> sidebarTabs;
    std::unique_ptr<AccountPointsSidebarTabsButton> pointsButton; // watches the tabs
    std::vector<std::unique_ptr<juce::Component>> sidebars;
    TagFilterSidebar* tagFilterSidebar = nullptr;                // inside its SidebarWithHeader
    SvHistory::HistorySidebar* historySidebar = nullptr;         // inside its SidebarWithHeader
    AudioAttributesSidebar* audioFiltersSidebar = nullptr;       // inside its SidebarWithHeader
    std::vector<std::unique_ptr<juce::Button>> statusBarButtons; // the connect button reads the player
    SvNavigationToolbar* navigationToolbar = nullptr;            // inside the toolbar
    std::unique_ptr<SvMinimalToolbar> toolbar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserLayout)
};
