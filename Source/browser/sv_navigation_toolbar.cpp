/*
 * Shows the layers of a view stack as a sideways scrolling tab bar, with a menu button that
 * appears when the tabs overflow. The stack holds the current layer: a menu choice is passed to
 * it, and its change notification makes the toolbar scroll to the matching tab. Layout runs from
 * the viewport to the tabs and then to the button, whose visibility depends on the overflow.
 */
#include "sv_navigation_toolbar.h"

#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>

namespace
{
/** The menu icon of the more-tabs button. */
constexpr juce::juce_wchar moreTabsGlyph = 0xF0C9;
} // namespace

//==============================================================================
ViewStackTabBarViewport::ViewStackTabBarViewport (const SystemContext& services, ViewStack& viewStack,
                                                  SvNavigationToolbar& toolbar)
    : tabBar (services, viewStack, toolbar, *this)
{
    setName ("ViewStackTabBarViewport");
    // Hidden bars, but the wheel (either direction) still scrolls sideways.
    setScrollBarsShown (false, false, false, true);
    // False leaves ownership here: the tab bar is a member, so the viewport must not delete it.
    setViewedComponent (&tabBar, false);
}

ViewStackTabBarViewport::~ViewStackTabBarViewport()
{
    // Members are destroyed before the base class, so the tab bar is detached while it still
    // exists.
    setViewedComponent (nullptr, false);
}

void ViewStackTabBarViewport::resized()
{
    juce::Viewport::resized();
    // Only the height follows the viewport; position and width are kept, so a resize does not
    // reset the scroll offset here.
    tabBar.setBounds (tabBar.getX(), tabBar.getY(), tabBar.getWidth(), getHeight());
}

//==============================================================================
MoreTabsButton::MoreTabsButton (SvNavigationToolbar& owningToolbar, ViewStack& stack)
    : juce::Button ("MoreTabsButton"), toolbar (owningToolbar), viewStack (stack)
{
    setTooltip ("Show all tabs");
}

MoreTabsButton::~MoreTabsButton() = default;

juce::PopupMenu MoreTabsButton::createMenu() const
{
    juce::PopupMenu menu;

    for (int i = 0; i < viewStack.getNumLayers(); ++i)
        if (auto* layer = viewStack.getLayer (i))
            menu.addItem (i + 1, layer->getTitle(), true, i == viewStack.getCurrentIndex());

    return menu;
}

void MoreTabsButton::menuItemChosen (int result)
{
    if (result <= 0)
        return;

    // The menu is asynchronous, so the stack may have shrunk since it opened. The id is limited to
    // the layer count: id 5 with 3 layers left shows index 2.
    viewStack.showLayerAt (juce::jmin (result, viewStack.getNumLayers()) - 1);
    toolbar.scrollToTab (result - 1);
}

void MoreTabsButton::clicked()
{
    // The button may be deleted while the menu is open; the safe pointer then becomes null and the
    // result is dropped.
    juce::Component::SafePointer<MoreTabsButton> safeThis (this);
    const auto options = juce::PopupMenu::Options().withTargetComponent (this).withItemThatMustBeVisible (
        viewStack.getCurrentIndex() + 1);

    createMenu().showMenuAsync (options,
                                [safeThis] (int result)
                                {
                                    if (auto* button = safeThis.getComponent())
                                        button->menuItemChosen (result);
                                });
}

void MoreTabsButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour (SvColours::navigationToolbarTabFg.withMultipliedAlpha (isEnabled() ? 1.0f : 0.2f));
    drawIconGlyph (g, moreTabsGlyph, getLocalBounds().toFloat(), 0);
}

//==============================================================================
SvNavigationToolbar::SvNavigationToolbar (const SystemContext& servicesToUse, ViewStack& stack)
    : viewStack (stack), services (servicesToUse)
{
    setName ("SvNavigationToolbar");

    viewport = std::make_unique<ViewStackTabBarViewport> (services, viewStack, *this);
    moreTabsButton = std::make_unique<MoreTabsButton> (*this, viewStack);
    addAndMakeVisible (*viewport);
    addAndMakeVisible (*moreTabsButton);
    updateMoreTabsButton();

    // Registered last, so that a notification finds the viewport and button already made. The
    // stack must outlive this toolbar, as the destructor calls it again.
    viewStack.addListener (this);
}

SvNavigationToolbar::~SvNavigationToolbar()
{
    viewStack.removeListener (this);
}

void SvNavigationToolbar::currentLayerChanged (int index, ViewStackLayer*)
{
    scrollToTab (index);
}

// Scrolls just far enough to show the tab. With 100 to 300 in view, a tab at 280 to 360 moves the
// view to 360 - 200 = 160, and one at 40 to 120 moves it to 40. A missing tab counts as an empty
// rectangle at the origin.
void SvNavigationToolbar::scrollToTab (int index)
{
    auto* tab = getTabBar().getTab (index);
    const auto bounds = tab != nullptr ? tab->getBounds() : juce::Rectangle<int>();
    const auto visible = viewport->getViewArea();

    if (visible.contains (bounds))
        return;

    if (bounds.getX() < visible.getX())
        viewport->setViewPosition (bounds.getX(), 0);
    else
        viewport->setViewPosition (bounds.getRight() - visible.getWidth(), 0);
}

void SvNavigationToolbar::updateMoreTabsButton()
{
    // A call made before the constructor has created the button does nothing.
    if (moreTabsButton != nullptr)
        moreTabsButton->setVisible (getTabBar().hasOverflow());
}

void SvNavigationToolbar::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::navigationToolbarBg);
}

void SvNavigationToolbar::resized()
{
    // At 300 by 40, w is 297, b is 23 and s is 8. The button then sits at x 279, y 13, and the
    // viewport covers x 0 to 271 and y 10 to 38.
    const auto w = getWidth() - juce::jmin (getWidth(), 3);
    const auto h = getHeight();
    const auto b = juce::jmin (w, 23);
    const auto s = (h - 23) / 2;

    moreTabsButton->setBounds (w + (b - 12) / 2 - b, s + 5, 12, 12);
    viewport->setBounds (0, juce::jmin (h, s) + 2, (w - b) - juce::jmin (w - b, 3),
                         juce::jmax (0, juce::jmax (0, h - s - 2) - 2));

    // The tabs are laid out after the viewport has its new size, and the overflow is asked for
    // only after that.
    getTabBar().layoutTabs();
    updateMoreTabsButton();
}
