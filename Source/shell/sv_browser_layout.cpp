/*
 * Arranges the browser as a column: toolbar and separator on top, the view stack with its sidebars
 * below, then an optional docked component, a resizer bar and the audition player, with the status
 * bar at the bottom. The constructor builds the widgets and createSidebars() the sidebars, which
 * the view stack's sidebar manager then knows by name. That manager tells ViewAndSidebarContainer
 * what to show; the container splits the width, browserResized() the height. The rows of the
 * vertical layout depend on whether something is docked, so updatePlayerLayout() has to run before
 * layOut() whenever that changes.
 */
#include "sv_browser_layout.h"

#include <auditionplayer/sv_status_bar_widgets.h>
#include <collections_views/sv_cover_image_utils.h>
#include <collections_views/sv_favourites_sidebar.h>
#include <editor_views/effects_dock.h>
#include <elektron_views/sv_elektron_sidebar.h>
#include <sidebars/properties/sv_properties_viewport.h>
#include <sidebars/properties/sv_sidebar_inner.h>
#include <sidebars/sv_support_sidebar.h>
#include <sidebars/tagfilter/sv_tag_filter_sidebar.h>
#include <ui/sv_colour_scheme.h>
#include <usercontent/sv_user_content.h>

namespace
{
// Serves as minimum, maximum and preferred height in updatePlayerLayout(), so the docked
// component's row does not stretch with the column.
constexpr int dockHeight = 210;
// Less than the 250 pixels the vertical layout grants the player at least, so browserResized()
// places a minimised player itself instead of asking that layout.
constexpr int collapsedPlayerHeight = 70;
} // namespace

//==============================================================================
/**
    The view stack beside the sidebar area: the sidebar tab strip at the right edge, the sidebar
    the manager shows left of it behind a resizer bar, the pages taking the rest. In a window
    narrower than 700 pixels the sidebar covers the pages, and a new page or a resize (without a
    mouse press) closes it.
*/
class BrowserLayout::ViewAndSidebarContainer : public juce::Component,
                                               private juce::ComponentListener,
                                               private ViewStackSidebarManager::Listener
{
public:
    ViewAndSidebarContainer (ViewStack& stackToShow, const SystemContext& servicesToUse)
        : stack (stackToShow), services (servicesToUse)
    {
        setName ("ViewAndSidebarContainer");
        addAndMakeVisible (stack);
        addAndMakeVisible (resizerBar);
        addChildComponent (sidebarHolder);
        addAndMakeVisible (spacer);
        resizerBar.setVisible (false);

        // The item numbers are the positions in the row that resized() lays out, and the resizer
        // bar is built to drag item 1. The pages get at least 180 pixels, the sidebar between 220
        // and 350.
        horizontalLayout.setItemLayout (0, 180, 5000, 1000);
        horizontalLayout.setItemLayout (1, 2, 2, 2);
        horizontalLayout.setItemLayout (2, 220, 350, 260);

        stack.getSidebarManager().addListener (this);
        // A listener on the desktop also hears presses outside this component, such as those on
        // the toolbar or the player. The registration holds a plain pointer, so the destructor has
        // to undo it.
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    }

    ~ViewAndSidebarContainer() override
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
        stack.getSidebarManager().removeListener (this);

        // A sidebar that was deleted first reads as null here and needs no unregistering.
        if (auto* sidebar = shown.getComponent())
            sidebar->removeComponentListener (this);
    }

    /** The tab strip and the points button, made by the browser; either may be null. */
    void setTabs (juce::Component* tabStrip, std::function<int()> countTabs, juce::Component* pointsButton)
    {
        // Neither component is owned here; the caller keeps both alive for as long as this
        // container lays them out.
        tabs = tabStrip;
        numTabs = std::move (countTabs);
        points = pointsButton;

        for (auto* c : {tabs, points})
            if (c != nullptr)
                addAndMakeVisible (c);

        resized();
    }

    juce::Component* getShownSidebar() const noexcept { return shown.getComponent(); }
    juce::Component& getSidebarHolder() noexcept { return sidebarHolder; }
    juce::StretchableLayoutResizerBar& getResizerBar() noexcept { return resizerBar; }

    /** True when the last mouse press was in a window narrower than 700 pixels. */
    bool wasPressedWhileNarrow() const noexcept { return pressedWhileNarrow; }

    void paint (juce::Graphics& g) override { g.fillAll (SvColours::sidebarTabBg); }

    void resized() override
    {
        const auto w = getWidth(), h = getHeight();

        if (w <= 0 || h <= 0)
            return;

        // At a width of 1300 the strip is 39 wide and, after the 2 pixel spacer, 1259 remain for
        // the pages; at 1301 it is 120 wide and 1179 remain.
        const auto tabWidth = juce::jmin (w <= 1300 ? 39 : 120, w);
        auto x = w - tabWidth;
        // Each tab takes 39 pixels of height, so five tabs need 195. Before setTabs() the counting
        // function is empty, which counts as no tabs.
        const auto tabsHeight = juce::jmin (h, 39 * (numTabs ? numTabs() : 0));

        if (tabs != nullptr)
            tabs->setBounds (x, 0, tabWidth, tabsHeight);

        if (points != nullptr)
        {
            // Gap and button shrink to what the tabs leave, so no height goes negative: 200 pixels
            // with five tabs leave 5, all taken by the gap, and the button gets a height of 0.
            const auto gap = juce::jmin (h - tabsHeight, 8);
            points->setBounds (x, tabsHeight + gap, tabWidth, juce::jmin (h - tabsHeight - gap, 39));
        }

        const auto spacerWidth = juce::jmin (x, 2);
        spacer.setBounds (x - spacerWidth, 0, spacerWidth, h);
        x -= spacerWidth;

        auto* sidebar = shown.getComponent();

        if (sidebar == nullptr)
        {
            stack.setBounds (0, 0, x, h);
            return;
        }

        if (ViewStackSidebarManager::isMainWindowNarrow (services))
        {
            // The holder gets the same bounds as the pages and has to be raised to cover them. The
            // pages keep their full size underneath, so closing the sidebar does not change their
            // layout.
            sidebarHolder.setBounds (0, 0, x, h);
            sidebarHolder.toFront (false);
            sidebar->setBounds (sidebarHolder.getLocalBounds());
            stack.setBounds (0, 0, x, h);

            // sidebarShown() itself ends in resized(), so without this check a sidebar opened by a
            // click in a narrow window would be closed again at once. If the last press came while
            // the window was wide and it has since become narrow, the flag is false and the
            // sidebar closes.
            if (!pressedWhileNarrow)
                stack.getSidebarManager().showSidebar (ViewStackSidebarManager::getNoSidebarName());

            return;
        }

        // The order has to match the item numbers set in the constructor. The last argument gives
        // each component the full height as well.
        juce::Component* row[] = {&stack, &resizerBar, &sidebarHolder};
        horizontalLayout.layOutComponents (row, 3, 0, 0, x, h, false, true);
        sidebar->setBounds (sidebarHolder.getLocalBounds());
    }

    /** Registered with the desktop: every press anywhere notes how wide the window is. */
    void mouseDown (const juce::MouseEvent&) override
    {
        // The value stands until the next press, wherever that is; releasing the button does not
        // reset it.
        pressedWhileNarrow = ViewStackSidebarManager::isMainWindowNarrow (services);
    }

private:
    void componentVisibilityChanged (juce::Component& component) override
    {
        if (&component == shown.getComponent())
        {
            // The resizer bar follows a sidebar that is hidden or shown by others, while the
            // holder keeps its place in the row.
            resizerBar.setVisible (component.isVisible());
            resized();
        }
    }

    void sidebarsChanged() override {}

    void sidebarShown (juce::Component* component, const juce::Identifier&) override
    {
        if (auto* old = shown.getComponent())
        {
            // The previous sidebar is only detached, not deleted, so it can be shown again later.
            old->removeComponentListener (this);
            sidebarHolder.removeChildComponent (old);
        }

        shown = component;

        if (component != nullptr)
        {
            component->setVisible (true);
            sidebarHolder.addAndMakeVisible (component);
            // Listening starts once the sidebar is visible, so showing it here does not run
            // componentVisibilityChanged() and lay out a holder that may still be hidden.
            component->addComponentListener (this);
        }

        resizerBar.setVisible (component != nullptr);
        sidebarHolder.setVisible (component != nullptr);
        resized();

        if (auto* frame = getParentComponent())
            frame->repaint();
    }

    ViewStack& stack;
    const SystemContext& services;
    juce::StretchableLayoutManager horizontalLayout;
    juce::StretchableLayoutResizerBar resizerBar{&horizontalLayout, 1, true};
    // The layout works on this fixed parent, so sidebars can be swapped inside it without touching
    // the row.
    juce::Component sidebarHolder;
    ComponentSpacer spacer;
    juce::Component* tabs = nullptr;
    juce::Component* points = nullptr;
    std::function<int()> numTabs;
    // The sidebar on show, or null. Sidebars are owned elsewhere, hence a pointer that clears
    // itself when one is deleted.
    juce::Component::SafePointer<juce::Component> shown;
    // Whether the window was narrow at the last mouse press, which is not the same as a button
    // being held now.
    bool pressedWhileNarrow = false;
};

//==============================================================================
BrowserLayout::BrowserLayout (const Parts& partsToUse) : parts (partsToUse)
{
    auto& services = parts.services;
    auto& player = parts.auditionPlayer;

    placeholderDock = std::make_shared<DummyEffectsDock> (parts.pageServices);

    if (auto* status = services.appStatus)
    {
        selectionSizeWidget = std::make_unique<SelectionSizeStatusBarComponent> (
            *status, parts.viewStack.getSelectionManager());

        // Needs both the device manager and the power saving supervisor, as it takes references to
        // them; if either is missing, the widget stays null.
        if (services.audioDeviceManager != nullptr && player.getPowerSavingSupervisor() != nullptr)
            audioDeviceWidget = std::make_unique<AudioDeviceStatusBarComponent> (
                *status, *services.audioDeviceManager, *player.getPowerSavingSupervisor(),
                parts.commandManager);

        resultsCountWidget = std::make_unique<ResultsCountStatusBarComponent> (*status, parts.viewStack);
    }

    // The status strip's buttons, from the right: connect to the DAW, send feedback, then the
    // loop editor's switch.
    if (auto remote = player.getRemotePlayerServices())
        addStatusBarWidget (std::make_unique<SvStatusBarConnectButton> (*remote));
    auto feedback = std::make_unique<SvStatusBarSendFeedbackButton> (parts.commandManager);
    feedback->setName ("Send Feedback");
    addStatusBarWidget (std::move (feedback));
    auto showEditor = std::make_unique<SvStatusBarShowEditorButton> (parts.commandManager);
    showEditor->setName ("Loop Editor");
    addStatusBarWidget (std::move (showEditor));

    // The order matters: the points button takes a reference to the tab strip, and setTabs() needs
    // both of them made.
    viewAndSidebarContainer = std::make_unique<ViewAndSidebarContainer> (parts.viewStack, services);
    sidebarTabs = std::make_unique<SvSidebarTabs> (parts.viewStack.getSidebarManager(), parts.commands);
    pointsButton = std::make_unique<AccountPointsSidebarTabsButton> (
        services.accountInformation, &parts.commandManager, &parts.messageBus, *sidebarTabs);
    pointsButton->setSize (80, 20);
    // The tabs are counted at each layout and not once here, since sidebars are registered later,
    // in createSidebars() and addElektronSidebar().
    viewAndSidebarContainer->setTabs (
        sidebarTabs.get(), [this] { return sidebarTabs->getNumTabs(); }, pointsButton.get());
    auto navigation = std::make_unique<SvNavigationToolbar> (services, parts.viewStack);
    // Taken before ownership moves into the toolbar, and valid for as long as the toolbar keeps
    // it.
    navigationToolbar = navigation.get();
    toolbar = std::make_unique<SvMinimalToolbar> (std::move (navigation));

    if (auto* status = services.appStatus)
        parts.browser.addAndMakeVisible (*status);

    for (auto* child : std::initializer_list<juce::Component*>{viewAndSidebarContainer.get(), &resizerBar,
                                                               &player, &separator, toolbar.get()})
        parts.browser.addAndMakeVisible (child);

    parts.viewStack.toFront (true);
    // Nothing is docked yet, so the column starts with three rows: pages, resizer bar and player.
    updatePlayerLayout (false);
}

BrowserLayout::~BrowserLayout()
{
    if (auto* shown = docked.getComponent())
        shown->removeComponentListener (this);

    // The parts go in the reverse order of their declaration, each before what it follows.
}

//==============================================================================
void BrowserLayout::createSidebars (PageSearchContext& browserSearchToFollow,
                                    svsdk::TagStateCache& availableTags,
                                    std::function<void (const std::vector<CloudItem>&)> onItemsRetimed)
{
    auto& services = parts.services;
    auto& pageServices = parts.pageServices;
    // Kept as the search the tag filters return to when followPageSearch() is given no source.
    browserSearch = &browserSearchToFollow;

    auto add = [this] (auto sidebar)
    {
        // findSidebar() looks sidebars up by component ID, and the same text serves as the
        // component's name.
        sidebar->setName (sidebar->getComponentID());
        sidebars.push_back (std::move (sidebar));
    };

    auto propertiesSidebar =
        std::make_unique<SidebarWithHeader<PropertiesSidebar, BaseSidebarHeader<PropertiesSidebar>>> (
            "Properties Editor", pageServices, services, parts.browser);
    propertiesSidebar->getSidebar().getInner().onItemsRetimed = std::move (onItemsRetimed);
    propertiesSidebar->getSidebar().setCoverEditor (std::make_unique<CoverImageUtils> (
        services.localDatabase,
        services.userContent != nullptr ? &services.userContent->getCustomImageCache() : nullptr));
    add (std::move (propertiesSidebar));

    if (services.history != nullptr)
    {
        auto history = std::make_unique<
            SidebarWithHeader<SvHistory::HistorySidebar, BaseSidebarHeader<SvHistory::HistorySidebar>>> (
            "History", pageServices);
        // Fetched before add() moves the pointer away; the sidebar itself stays at the same
        // address inside the list. The audio filters and the tags below are handled the same way.
        historySidebar = &history->getSidebar();
        add (std::move (history));
        historySidebar->historyChanged(); // the newest visit selected, as after each visit
    }

    add (std::make_unique<SidebarWithHeader<FavouriteCollectionsAndPacksSidebar,
                                            BaseSidebarHeader<FavouriteCollectionsAndPacksSidebar>>> (
        "Collections", pageServices, services));

    // The device pages need the device manager; without one there is no "Elektron" dock.
    if (services.elektronDeviceManager != nullptr)
        add (std::make_unique<SidebarWithHeader<ElektronSidebar, BaseSidebarHeader<ElektronSidebar>>> (
            "Elektron", pageServices, services));

    auto audioFilters = std::make_unique<
        SidebarWithHeader<AudioAttributesSidebar, BaseSidebarHeader<AudioAttributesSidebar>>> (
        "Audio Filters", pageServices);
    audioFiltersSidebar = &audioFilters->getSidebar();
    // The tempo is asked for at each call, so the filters see the current value. The player is
    // captured by reference and has to exist whenever the function runs.
    audioFiltersSidebar->setAuditionTempoSource ([&player = parts.auditionPlayer]
                                                 { return player.getTempo().getTempo(); });
    add (std::move (audioFilters));
    add (std::make_unique<SidebarWithHeader<SupportSidebar::Dock, BaseSidebarHeader<SupportSidebar::Dock>>> (
        "Support", pageServices));

    auto tags = std::make_unique<SidebarWithHeader<TagFilterSidebar, TagFilterSidebarHeader>> (
        "Tags", pageServices, services, availableTags);
    tagFilterSidebar = &tags->getSidebar();
    // The tag filters start on the browser's own search. The audio filters are given no search
    // here; followPageSearch() sets theirs.
    tagFilterSidebar->setSearchContext (browserSearch);
    add (std::move (tags));

    auto& sidebarManager = parts.viewStack.getSidebarManager();

    // Each row holds the manager's name for the sidebar, the title findSidebar() looks for, the
    // command ID and a flag. A title has to match the one given at construction above, or the
    // lookup returns null. "Elektron" is left to addElektronSidebar().
    for (auto [name, title, id, flag] :
         {std::tuple<const char*, const char*, juce::CommandID, int>{"tags", "Tags", 7022, 0},
          {"history", "History", 5104, 0},
          {"properties", "Properties Editor", 5106, 0},
          {"audioAttributes", "Audio Filters", 5114, 0},
          {"collections", "Collections", 7019, 1}})
        sidebarManager.registerSidebar (name, findSidebar (title), id, flag);
}

// Returns the first sidebar whose component ID equals the title exactly, including case, or null;
// the list keeps ownership.
juce::Component* BrowserLayout::findSidebar (const juce::String& title) const
{
    for (auto& sidebar : sidebars)
        if (sidebar->getComponentID() == title)
            return sidebar.get();

    return nullptr;
}

// May be called repeatedly: the name is registered once. Without a device manager createSidebars()
// made no such dock, and the call comes down to a repaint.
void BrowserLayout::addElektronSidebar()
{
    auto& sidebarManager = parts.viewStack.getSidebarManager();

    auto* dock = findSidebar ("Elektron");

    if (dock != nullptr && !sidebarManager.hasSidebar ("elektron"))
        sidebarManager.registerSidebar ("elektron", dock, 7020, 1);

    parts.viewStack.repaint();
}

// Points the sidebars at the search of the page in front. A null source reaches the audio filters
// as it is, whereas the tag filters fall back to the browser's own search. With only
// updateAttributeFilters set, the tag filters and the browser's layout are left alone.
void BrowserLayout::followPageSearch (PageSearchContext* source, bool updateAttributeFilters, bool fullSwitch)
{
    // The browser keeps listening to its own query, whose changes open results tabs.
    if (updateAttributeFilters && audioFiltersSidebar != nullptr)
        audioFiltersSidebar->setSearchContext (source);

    if (fullSwitch)
    {
        if (tagFilterSidebar != nullptr)
            tagFilterSidebar->setSearchContext (source != nullptr ? source : browserSearch);

        parts.browser.resized();
    }
}

// Detaches the audio filters from the search they follow, so that search can go away. The tag
// filters keep theirs.
void BrowserLayout::releasePageSearch()
{
    if (audioFiltersSidebar != nullptr)
        audioFiltersSidebar->setSearchContext (nullptr);
}

void BrowserLayout::unregisterSidebars()
{
    auto& sidebarManager = parts.viewStack.getSidebarManager();

    // The check allows a second call, and a call before the sidebars were registered. Only the
    // manager's entries go; the components stay in the list.
    for (auto* name : {"history", "properties", "audioAttributes"})
        if (sidebarManager.hasSidebar (name))
            sidebarManager.removeSidebar (name);

    // The destructor does this again, which does no harm: removing a listener that is not
    // registered has no effect.
    if (auto* shown = docked.getComponent())
        shown->removeComponentListener (this);
}

//==============================================================================
void BrowserLayout::addStatusBarWidget (std::unique_ptr<juce::Button> widget)
{
    if (widget == nullptr)
        return;

    // The strip gets a plain pointer while the list below owns the button, so the button has to
    // stay in that list as long as the strip shows it.
    parts.statusStrip.addWidget (widget.get());
    statusBarButtons.push_back (std::move (widget));
}

juce::Component& BrowserLayout::getViewAndSidebarContainer() noexcept
{
    return *viewAndSidebarContainer;
}

//==============================================================================
void BrowserLayout::updatePlayerLayout (bool withDock)
{
    // With a sized browser the current heights become the preferred ones, so rebuilding the rows
    // keeps roughly the split the user dragged. Before that, negative values ask for shares of the
    // column: of 900 pixels, 630 for the pages and 270 for the player. Of 600 the player's share
    // would be 180, below its minimum of 250, which then applies.
    const auto sized = parts.browser.getHeight() > 0;
    verticalLayout.clearAllItems();

    int index = 0;
    verticalLayout.setItemLayout (index++, 100, 5000,
                                  sized ? viewAndSidebarContainer != nullptr
                                              ? viewAndSidebarContainer->getHeight()
                                              : parts.viewStack.getHeight()
                                        : -0.7);

    // A dock shifts the rows after it: the resizer bar is then item 2 and the player item 3,
    // instead of 1 and 2. browserResized() has to build its column in the same order.
    if (withDock)
        verticalLayout.setItemLayout (index++, dockHeight, dockHeight, dockHeight);

    verticalLayout.setItemLayout (index++, 2, 2, 2);
    verticalLayout.setItemLayout (index, 250, 400, sized ? parts.auditionPlayer.getHeight() : -0.3);
}

// Docks the component in place of the previous one; null just undocks. The holder shares
// ownership, while the docked pointer clears itself if the component is deleted.
void BrowserLayout::setDockedComponent (const std::shared_ptr<juce::Component>& component)
{
    if (auto* old = docked.getComponent())
    {
        // Done before the holder is replaced below, which may delete the old component: a listener
        // still registered would be called back in the middle of this change.
        old->removeComponentListener (this);
        parts.browser.removeChildComponent (old);
    }

    dockHolder = component;
    docked = component.get();

    if (auto* shown = docked.getComponent())
    {
        shown->addComponentListener (this);
        parts.browser.addChildComponent (shown);
        // The dock shows and hides together with the player, here as in showPlayer().
        shown->setVisible (parts.auditionPlayer.isVisible());
    }

    updatePlayerLayout (docked != nullptr);
    layOut();
}

void BrowserLayout::componentBeingDeleted (juce::Component& component)
{
    // Covers a pointer that has been cleared already as well as one that still points at the
    // component being deleted. It is emptied before layOut(), so a half-destroyed component is not
    // given bounds.
    if (docked == nullptr || docked.getComponent() == &component)
    {
        component.removeComponentListener (this);
        docked = nullptr;
        dockHolder.reset();
        updatePlayerLayout (false);
        layOut();
    }
}

void BrowserLayout::showPlayer (bool show)
{
    parts.auditionPlayer.setVisible (show);

    if (auto* shown = docked.getComponent())
        shown->setVisible (show);

    // Called directly because setting unchanged bounds would not trigger it.
    viewAndSidebarContainer->resized();
    layOut();
}

void BrowserLayout::layOut()
{
    layoutAttempts = 0; // a forced relayout starts afresh
    browserResized();
}

void BrowserLayout::browserResized()
{
    auto& browser = parts.browser;
    auto& player = parts.auditionPlayer;
    const auto w = browser.getWidth(), h = browser.getHeight();

    // A child resizing itself while the browser lays out calls back in here: three deep at most.
    if (w < 1 || h < 1 || layoutAttempts > 2)
        return;

    ++layoutAttempts;
    // Gives the level back on whichever way the method is left, so one layout does not use up the
    // attempts of the next.
    const juce::ScopeGuard leave{[this] { --layoutAttempts; }};

    // The height still to be shared out. Each part takes at most this much, so a very low window
    // gives parts a height of 0 and not a negative one. With 800 pixels and a status bar of 20,
    // the toolbar takes 40 and the separator 2, leaving 738 from y = 42.
    auto remaining = h;

    if (auto* status = parts.services.appStatus)
    {
        const auto statusHeight = juce::jmin (h, status->getPreferredHeight());
        status->setBounds (0, h - statusHeight, w, statusHeight);
        remaining -= statusHeight;
    }

    if (auto* overlay = parts.overlays.getOverlay())
    {
        // The overlay covers the whole browser, status bar included, and takes nothing from the
        // remaining height. It is raised without moving the keyboard focus.
        overlay->setBounds (0, 0, w, h);
        overlay->setVisible (true);
        overlay->toFront (false);
    }

    const auto toolbarHeight = juce::jmin (remaining, 40);
    toolbar->setBounds (0, 0, w, toolbarHeight);
    auto y = toolbarHeight;
    remaining -= toolbarHeight;

    const auto separatorHeight = juce::jmin (remaining, 2);
    separator.setBounds (0, y, w, separatorHeight);
    y += separatorHeight;
    remaining -= separatorHeight;

    if (!player.isVisible())
    {
        resizerBar.setVisible (false);
        viewAndSidebarContainer->setBounds (0, y, w, remaining);
    }
    else if (player.isMinimised())
    {
        resizerBar.setVisible (false);
        const auto playerHeight = juce::jmin (remaining, collapsedPlayerHeight);
        // Aligned to the bottom of what remains: with 738 pixels from y = 42 the player sits at
        // 710 and the pages get 668.
        player.setBounds (0, y + remaining - playerHeight, w, playerHeight);
        viewAndSidebarContainer->setBounds (0, y, w, remaining - playerHeight);
    }
    else
    {
        resizerBar.setVisible (true);
        // The same rows as in the last updatePlayerLayout() call; a dock missing from either side
        // would give the components each other's limits.
        std::vector<juce::Component*> column{viewAndSidebarContainer.get()};

        if (auto* shown = docked.getComponent())
            column.push_back (shown);

        column.push_back (&resizerBar);
        column.push_back (&player);
        // Stacks the rows from y downwards within their limits, each as wide as the browser.
        verticalLayout.layOutComponents (column.data(), (int)column.size(), 0, y, w, remaining, true, true);
    }
}
