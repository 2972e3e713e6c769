#pragma once

#include "sv_system_context.h"
#include "sv_view_stack.h"
#include "sv_view_stack_tab_bar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SvNavigationToolbar;

//==============================================================================
/**
    The horizontally scrolling window onto the tab bar. It holds the bar itself and shows it
    without scroll bars: the bar scrolls by the mouse wheel and by SvNavigationToolbar::scrollToTab().
    The bar always gets the viewport's height.
*/
class ViewStackTabBarViewport : public juce::Viewport
{
public:
    /** Makes the bar for the stack; the stack and toolbar must outlive the viewport. */
    ViewStackTabBarViewport (const SystemContext& services, ViewStack& viewStack,
                             SvNavigationToolbar& toolbar);
    ~ViewStackTabBarViewport() override;

    ViewStackTabBar& getTabBar() noexcept { return tabBar; }

    /** @internal */
    void resized() override;

private:
    ViewStackTabBar tabBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewStackTabBarViewport)
};

//==============================================================================
/**
    The button at the right end of the navigation toolbar that lists every page in a menu, shown
    only while the tabs do not fit. Choosing a page makes it current and scrolls its tab into view.
*/
class MoreTabsButton : public juce::Button
{
public:
    /** The stack and toolbar must outlive the button. */
    MoreTabsButton (SvNavigationToolbar& toolbar, ViewStack& viewStack);
    ~MoreTabsButton() override;

    /** One item per page in the stack's order: id = position + 1, the page's tab name, ticked
        for the current page.
    */
    juce::PopupMenu createMenu() const;

    /** Acts on the menu's answer: 0 (dismissed) changes nothing; r > 0 makes the page at
        min (r, number of pages) - 1 current and scrolls to tab r - 1.
    */
    void menuItemChosen (int result);

    /** @internal */
    void clicked() override;
    /** @internal */
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    SvNavigationToolbar& toolbar;
    ViewStack& viewStack;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MoreTabsButton)
};

//==============================================================================
/**
    The browser's strip of page tabs: the scrolling tab bar and, at its right end, the button
    listing all pages when the tabs do not fit.

    It follows the view stack for its whole life, scrolling the current page's tab into view
    whenever another page becomes current. Drags of tabs need a juce::DragAndDropContainer
    around the toolbar.

    Message thread only.
*/
class SvNavigationToolbar : public juce::Component, public ViewStack::Listener
{
public:
    /** The stack must outlive the toolbar; the services are copied. */
    SvNavigationToolbar (const SystemContext& services, ViewStack& viewStack);
    ~SvNavigationToolbar() override;

    //==============================================================================
    /** Scrolls the bar so that the tab at the index is wholly visible: its left edge to the
        left of the view when it starts left of it, else its right edge to the right. A tab that
        is visible already stays where it is; an index out of range scrolls to the start.
    */
    void scrollToTab (int index);

    /** Shows the more-tabs button exactly when the tabs did not fit. */
    void updateMoreTabsButton();

    ViewStackTabBarViewport& getViewport() noexcept { return *viewport; }
    ViewStackTabBar& getTabBar() noexcept { return viewport->getTabBar(); }
    MoreTabsButton& getMoreTabsButton() noexcept { return *moreTabsButton; }

    //==============================================================================
    /** @internal */
    void currentLayerChanged (int index, ViewStackLayer* layer) override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    ViewStack& viewStack;
    const SystemContext services;
    std::unique_ptr<ViewStackTabBarViewport> viewport;
    std::unique_ptr<MoreTabsButton> moreTabsButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvNavigationToolbar)
};
