#pragma once

#include "sv_selection_manager.h"
#include "sv_system_context.h"
#include "sv_view_stack_layer.h"
#include "sv_view_stack_sidebar_manager.h"
#include "sv_workspace_data.h"

#include <foundation/sv_message_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class ApplicationCommands;
class LayoutHolder;

//==============================================================================
/**
    The browser's pages: one is current and fills the stack, the others wait behind it as tabs.
    The stack owns every page, also one it refuses.

    The stack holds the browser's sidebar manager and selection model: whenever a page becomes
    current, a page is added, or the keyboard focus moves into the stack, the current page's
    selection provider becomes the one the rest of the browser follows; a page that becomes
    current gets back the sidebar it had when it was left (none in a main window narrower than
    700 pixels). Every change of page posts bus message 7 (the tab bar rebuilds itself on it);
    an added page also posts bus message 42.

    A page that is a LazyDelete is handed to the garbage collector rather than deleted at once.

    Message thread only.
*/
class ViewStack : public juce::Component
{
public:
    /** The most pages the stack holds beside the first one; a page offered beyond that is refused
        with an error the user sees.
    */
    static constexpr int maxTabs = 32;

    /** Told when another page becomes current. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The page at the index is current now; null when no page is left. */
        virtual void currentLayerChanged (int index, ViewStackLayer* layer) = 0;
    };

    /** Bus message 7: the pages, or the current page, changed. */
    using PagesChangedMessage = SimpleMessageManager::MessageNoContent<7>;

    /** Bus message 42: a page was added. */
    using PageAddedMessage = ViewStackSidebarManager::PageAddedMessage;

    /**
        @param services          the browser's services; kept by reference, so they must outlive
                                 the stack (the browser's own copy). Its message bus, options and
                                 main content component are used when set.
        @param layoutHolder      the browser's layout interface, told of each page's layout hint
                                 and filter sources
        @param commands          the browser's command registry, in which the sidebar commands live
        @param setPlayerVisible  shows or hides the audition player for the current page (allowed,
                                 fromPage true); may be empty
    */
    ViewStack (const SystemContext& services, LayoutHolder& layoutHolder, ApplicationCommands& commands,
               std::function<void (bool allowed, bool fromPage)> setPlayerVisible);
    ~ViewStack() override;

    /** Adds a page at the end and, when makeCurrent, shows it. Takes ownership; a page offered
        while more than maxTabs are open is deleted at once (after an error the user sees) and
        must not be used afterwards.
        @returns false when the page was refused
    */
    bool addLayer (ViewStackLayer* layer, bool makeCurrent);

    /** Makes the page current; a page that is not in the stack shows the first page. The page
        that was current before is remembered for showPreviousLayer().
    */
    void showLayer (ViewStackLayer* layer);

    /** Goes back one page: shows the page that was current before the current one, as a web
        browser's "Back" does. Each call goes one page further back; the page left this way is
        not remembered, and a page that was closed meanwhile is passed over. Each open page is
        remembered once, at the time it was last left.
        @returns false, with nothing changed, when no page is left to go back to
    */
    bool showPreviousLayer();

    /** Shows the page at the index, clamped to the pages there are. */
    void showLayerAt (int index);

    /** Shows the first page whose getComponent() is the component; nothing when there is none. */
    void showLayerForComponent (juce::Component* component);

    /** Shows the first page whose component has exactly this name, and returns it; null when
        there is none (the current page stays).
    */
    ViewStackLayer* showLayerNamed (const juce::String& name);

    /** Removes and deletes the page, then shows its neighbour: the page to its left, or the page
        that took its place. A page that is not in the stack deletes nothing.
    */
    void removeLayer (ViewStackLayer* layer);

    /** Moves the page at from to the position to (clamped to the last one), the pages between
        shifting by one; the page that was current stays current at its new position.
    */
    void moveLayer (int from, int to);

    /** Closes every page. */
    void removeAllLayers();

    /** The current page; null when there is none. */
    ViewStackLayer* getCurrentLayer() const;

    /** The index of the current page. */
    int getCurrentIndex() const noexcept { return currentIndex; }

    /** The pages in tab order. */
    int getNumLayers() const noexcept { return (int)layers.size(); }
    ViewStackLayer* getLayer (int index) const;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    //==============================================================================
    /** Opens a saved results page (a WorkspaceData::searchPageType element) as a new page; it
        adds the page to the stack itself.
    */
    using SearchPageRestorer = std::function<void (const juce::ValueTree& pageState)>;

    /** Builds a product grid page from its saved element (WorkspaceData::productGridType); null
        when the element gives no page.
    */
    using ProductGridFactory =
        std::function<std::unique_ptr<ViewStackLayer> (const juce::ValueTree& pageState)>;

    /** Sets what restoreWorkspacePages() opens saved page elements with; an empty function opens
        nothing for its kind of element. Both are empty until set.
    */
    void setWorkspacePageRestorers (SearchPageRestorer searchPages, ProductGridFactory productGrids);

    /** Opens the pages of a workspace record again, in two steps:
        - each element of the record's tree, in document order: a results page goes to the
          search page restorer, a product grid is built by the factory and added as the current
          page (the tab limit applies); elements of other types, and elements that give no page,
          open nothing;
        - then each page address, in order, is posted on the bus as InternalLinkMessage
          (message 8) with the parameter "allowDuplicates" = "true", so that navigation opens a
          new tab even when an equal one is open.

        The addresses are delivered after this call returns, so their pages always come after
        the pages of the tree, whatever their order was when they were saved. The record is not
        changed. Does nothing with the addresses when the stack has no message bus.

        Pages added as current during the first step are only shown once it is over: the last
        of them becomes the current page, the others end hidden as if each had been shown and
        covered by the next.
    */
    void restoreWorkspacePages (const WorkspaceData& workspace);

    /** The browser's selection model; it lives as long as the stack. */
    SelectionManager& getSelectionManager() noexcept { return selectionManager; }

    /** The browser's sidebars; they live as long as the stack. */
    ViewStackSidebarManager& getSidebarManager() noexcept { return sidebarManager; }

    /** @internal */
    void resized() override;
    /** @internal Clicking into a page makes its selection the one the browser follows. */
    void focusOfChildComponentChanged (FocusChangeType cause) override;

private:
    void refreshCurrentLayer();
    void rememberPageLeft (ViewStackLayer* left, ViewStackLayer* shown);
    void forgetPage (const ViewStackLayer* page);
    void showRestoredPages();
    int indexOf (const ViewStackLayer* layer) const;
    void followCurrentSelection();
    void chooseSidebarFor (ViewStackLayer& layer);
    void postMessage (std::unique_ptr<SimpleMessageManager::MessageBase> message);
    static void deletePage (std::unique_ptr<ViewStackLayer> page);

    // Before the pages, so that both are still there while the pages go.
    ViewStackSidebarManager sidebarManager;
    SelectionManager selectionManager;
    juce::ListenerList<Listener> listeners;
    std::vector<std::unique_ptr<ViewStackLayer>> layers;
    int currentIndex = 0;
    LayoutHolder& layoutHolder;
    const SystemContext& services;
    std::function<void (bool, bool)> setPlayerVisible;
    SearchPageRestorer searchPageRestorer;
    ProductGridFactory productGridFactory;

    // The open pages that were current before, the one left last at the end; never the current
    // page. Pages leave it as they close or become current again.
    std::vector<ViewStackLayer*> previousPages;
    bool goingBack = false;

    // While a workspace's pages open: the pages asked to be current, the last of them shown at the end.
    bool restoringPages = false;
    std::vector<ViewStackLayer*> restoredPages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewStack)
};
