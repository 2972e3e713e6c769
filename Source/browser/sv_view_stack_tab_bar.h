#pragma once

#include "sv_system_context.h"
#include "sv_view_stack.h"

#include <foundation/sv_message_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class SvNavigationToolbar;
class ViewStackTabBarViewport;

//==============================================================================
/**
    The strip of tabs above the browser's pages: one tab per page of the view stack, in the
    stack's order, the current page's tab marked.

    A click on a tab makes its page current; a right click offers "Close all" and "Duplicate";
    a closable page has a small close button on its tab; a tab dragged 25 pixels or more can be
    dropped at another place of the bar (never before the first three tabs, which hold the
    browser's fixed pages).

    The tabs are thrown away and built again whenever the stack posts bus message 7 (its pages or
    its current page changed), so no tab keeps state of its own beyond one rebuild.

    The bar lives in a ViewStackTabBarViewport of an SvNavigationToolbar, which lay it out. Drags
    need a juce::DragAndDropContainer around the bar; without one a tab cannot be dragged.

    Message thread only.
*/
class ViewStackTabBar : public juce::Component, public juce::DragAndDropTarget
{
public:
    /** The drag description of a tab being moved. */
    static inline const juce::String tabDragDescription{"tab_reorder"};

    /** The range a tab's wanted width is clamped to, before tabs shrink to fit. */
    static constexpr int minimumTabWidth = 130;
    static constexpr int maximumTabWidth = 280;

    /** No tab is shrunk below this width; tabs that still do not fit make the bar scroll. */
    static constexpr int shrinkFloorWidth = 40;

    /** The gap before each tab. */
    static constexpr int tabGap = 3;

    /** The tabs left of this index never move when a tab is dropped. */
    static constexpr int firstMovableIndex = 3;

    /** The icons the tab labels choose by the page's tab name. */
    static constexpr int collectionsIcon = -952;
    static constexpr int matchingIcon = -915;
    static constexpr int similarIcon = -916;
    static constexpr int searchIcon = -944;

    //==============================================================================
    /**
        One tab: the page's label and icon, and a close button when the page can be closed.

        The tab reads its page when it is made; it holds the page's component weakly, so a tab
        whose page has gone (it is about to be rebuilt) acts on nothing.
    */
    class ViewStackTabButton : public juce::Component
    {
    public:
        /** The small X of a closable page; its click closes the page. */
        class TabCloseButton : public juce::Button
        {
        public:
            TabCloseButton();

            /** @internal */
            void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

        private:
            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabCloseButton)
        };

        /** The ids of the right-click menu's items. */
        enum MenuItemIds
        {
            closeAllItemId = 1,
            duplicateItemId = 2
        };

        /** Reads the page's tab name, icon and whether it can be closed; the page and the stack
            must outlive the tab, or the page's component must go first (see getPage()).
        */
        ViewStackTabButton (ViewStackTabBar& bar, ViewStack& viewStack, ViewStackLayer& page);
        ~ViewStackTabButton() override;

        //==============================================================================
        /** The text drawn on the tab (see makeLabel()). */
        const juce::String& getLabel() const noexcept { return label; }

        /** The icon drawn on the tab; 0 for none. */
        int getIconId() const noexcept { return iconId; }

        /** True for the icons that carry the "BETA" badge (matching and similar searches). */
        bool hasBetaBadge() const noexcept { return iconId == matchingIcon || iconId == similarIcon; }

        /** The label and icon of a tab for a page's tab name and own icon:
            "Collections" gets its icon; names starting with "Matching", "Similar" or "Search"
            (tried in that order) get their icon and lose every "<word> -", then every "<word>",
            keeping any blank that was left ("Matching - Harmonic Matches" gives
            " Harmonic Matches"); a search label that ends up empty is "Search"; any other name
            keeps the page's icon.
        */
        static std::pair<juce::String, int> makeLabel (const juce::String& tabName, int pageIcon);

        /** Marks the tab as the current page's; repaints it. */
        void setCurrent (bool shouldBeCurrent);
        bool isCurrent() const noexcept { return current; }

        /** True from the moment a drag of this tab started until the next mouse-up. */
        bool isDragging() const noexcept { return dragging; }

        /** The page, or null once its component has gone. */
        ViewStackLayer* getPage() const;

        /** The width this tab would like: its label in the 14 pixel tab font, room for the close
            button and the icon, within minimumTabWidth to maximumTabWidth.
        */
        int getWantedWidth() const;

        /** Where the label (with the icon) is drawn; set by resized(). */
        juce::Rectangle<int> getLabelArea() const noexcept { return labelArea; }

        /** The close button; a child of the tab only when the page can be closed. */
        TabCloseButton& getCloseButton() noexcept { return closeButton; }

        //==============================================================================
        /** The right-click menu: "Close all" and "Duplicate". */
        juce::PopupMenu createPopupMenu() const;

        /** Acts on an item of the right-click menu; 0 (dismissed) and unknown ids do nothing. */
        void popupMenuItemChosen (int itemId);

        /** Closes, in tab order, every page that can be closed; the others stay. */
        void closeAllPages();

        /** Opens a copy of the page as a new page: the page writes itself into a fresh
            workspace record, which the view stack opens again.
        */
        void duplicatePage();

        //==============================================================================
        /** @internal */
        void paint (juce::Graphics& g) override;
        /** @internal */
        void resized() override;
        /** @internal */
        void mouseEnter (const juce::MouseEvent& e) override;
        /** @internal */
        void mouseExit (const juce::MouseEvent& e) override;
        /** @internal */
        void mouseDown (const juce::MouseEvent& e) override;
        /** @internal */
        void mouseDrag (const juce::MouseEvent& e) override;
        /** @internal */
        void mouseUp (const juce::MouseEvent& e) override;

    private:
        void paintLabel (juce::Graphics& g, juce::Colour textColour, bool highlighted);

        ViewStackTabBar& bar;
        ViewStack& viewStack;
        ViewStackLayer& page;
        juce::Component::SafePointer<juce::Component> pageComponent;
        juce::Font font;
        juce::String label;
        int iconId = 0;
        bool current = false;
        bool dragging = false;
        juce::Rectangle<int> labelArea;
        TabCloseButton closeButton;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewStackTabButton)
    };

    //==============================================================================
    /** Builds the tabs for the stack's pages. The stack, toolbar and viewport must outlive the
        bar; the bar follows bus message 7 when the services have a message bus.
    */
    ViewStackTabBar (const SystemContext& services, ViewStack& viewStack, SvNavigationToolbar& toolbar,
                     ViewStackTabBarViewport& viewport);
    ~ViewStackTabBar() override;

    //==============================================================================
    /** Deletes every tab and makes one per page, in the stack's order, then lays them out. */
    void rebuildTabs();

    /** Gives each tab its width and place (see fitTabWidths()) and the bar its width. */
    void layoutTabs();

    /** Shrinks the widths (in tab order) until their sum fits the available width: each step
        takes one pixel off the first tab, in order of wanted width from the smallest (ties in
        tab order), that is not narrower than the next one, or off the widest; it stops when that
        tab is down to shrinkFloorWidth.
        @returns true when the wanted widths did not fit (the overflow flag)
    */
    static bool fitTabWidths (std::vector<int>& widths, int availableWidth);

    /** True when the last layout could not give the tabs their wanted widths. */
    bool hasOverflow() const noexcept { return overflow; }

    int getNumTabs() const noexcept { return (int)tabs.size(); }

    /** The tab at the index; null when out of range. */
    ViewStackTabButton* getTab (int index) const;

    /** Where a tab dropped at x (bar coordinates) goes: the index of the first tab whose middle
        lies right of x, but at least firstMovableIndex; -1 (the end) when there is none.
    */
    int getInsertionIndex (int x) const;

    /** The insertion marker's state while a tab is dragged over the bar. */
    bool isDropHovering() const noexcept { return dropHover; }
    int getDropIndex() const noexcept { return dropIndex; }

    //==============================================================================
    /** @internal */
    bool isInterestedInDragSource (const SourceDetails& details) override;
    /** @internal */
    void itemDragMove (const SourceDetails& details) override;
    /** @internal */
    void itemDragExit (const SourceDetails& details) override;
    /** @internal */
    void itemDropped (const SourceDetails& details) override;

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void paintOverChildren (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    void pagesChanged();
    int indexOfTab (const juce::Component* tab) const;

    bool insideResized = false;
    bool overflow = false;
    const SystemContext services;
    ViewStack& viewStack;
    std::vector<std::unique_ptr<ViewStackTabButton>> tabs;
    bool dropHover = false;
    int dropIndex = -1;
    SvNavigationToolbar& toolbar;
    ViewStackTabBarViewport& viewport;
    std::unique_ptr<SimpleHandlerNoContent<ViewStack::PagesChangedMessage>> pagesChangedHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewStackTabBar)
};
