#pragma once

#include "sv_selection_manager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

//==============================================================================
/**
    One page of the browser's page stack: a results page, the library page, a report page. The
    stack owns its pages and shows one at a time over its whole area.
*/
class ViewStackLayer
{
public:
    virtual ~ViewStackLayer() = default;

    /** The text of the page's tab. */
    virtual juce::String getTitle() = 0;

    /** The component that shows the page (usually the page itself). */
    virtual juce::Component* getComponent() = 0;

    /** False when the page's tab has no close button. */
    virtual bool canBeClosed() { return true; }

    /** The provider whose selection the browser reports while the page is current; null for a
        page that offers none.
    */
    virtual CloudItemSelectionProvider* getSelectionProvider() { return nullptr; }

    /** Told true when the page becomes current and false when it stops being current. */
    virtual void setShowing (bool /*isShowing*/) {}

    /** Whether the audition player may be shown while the page is current. */
    virtual bool allowsAuditionPlayer() { return true; }

    /** The name of the sidebar shown when the page last stopped being current; empty when none. */
    juce::Identifier getLastSidebar() const { return lastSidebar; }

    /** Remembers the sidebar shown as the page stops being current. */
    void setLastSidebar (const juce::Identifier& sidebar) { lastSidebar = sidebar; }

private:
    juce::Identifier lastSidebar;
};

//==============================================================================
/**
    The browser's pages: one is current and fills the stack, the others wait behind it as tabs.
    The stack owns every page, also one it refuses.

    The stack holds the browser's selection model: whenever a page becomes current, a page is
    added, or the keyboard focus moves into the stack, the current page's selection provider
    becomes the one the rest of the browser follows.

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

    ViewStack();
    ~ViewStack() override;

    /** Adds a page at the end and, when makeCurrent, shows it. Takes ownership; a page offered
        while more than maxTabs are open is deleted at once and must not be used afterwards.
        @returns false when the page was refused
    */
    bool addLayer (ViewStackLayer* layer, bool makeCurrent);

    /** Makes the page current; a page that is not in the stack shows the first page. */
    void showLayer (ViewStackLayer* layer);

    /** Shows the page at the index, clamped to the pages there are. */
    void showLayerAt (int index);

    /** Shows the first page whose component has exactly this name, and returns it; null when
        there is none (the current page stays).
    */
    ViewStackLayer* showLayerNamed (const juce::String& name);

    /** Removes and deletes the page, then shows its neighbour: the page to its left, or the page
        that took its place. A page that is not in the stack deletes nothing.
    */
    void removeLayer (ViewStackLayer* layer);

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

    /** The browser's selection model; it lives as long as the stack. */
    SelectionManager& getSelectionManager() noexcept { return selectionManager; }

    /** @internal */
    void resized() override;
    /** @internal Clicking into a page makes its selection the one the browser follows. */
    void focusOfChildComponentChanged (FocusChangeType cause) override;

private:
    void refreshCurrentLayer();
    int indexOf (const ViewStackLayer* layer) const;

    void followCurrentSelection();

    // Before the pages, so that it is still there while they go.
    SelectionManager selectionManager;
    std::vector<std::unique_ptr<ViewStackLayer>> layers;
    int currentIndex = 0;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewStack)
};
