/*
 * Turns the pages of the view stack into a row of tabs and sends what the user does on a tab back
 * to the stack. Clicks, closes, duplicates and drops change the stack, not the row; the stack's
 * message then reaches pagesChanged(), which deletes the tabs, builds new ones and lays them out.
 * Tabs therefore live only from one rebuild to the next, and anything that outlasts a call, such
 * as an open menu or a drag, has to cope with its tab being gone. Layout runs from wanted widths
 * through fitTabWidths() to the bounds of the tabs and the bar's own width.
 */
#include "sv_view_stack_tab_bar.h"

#include "sv_navigation_toolbar.h"
#include "sv_workspace_data.h"
#include <ui/sv_colour_scheme.h>
#include <ui/sv_icon_glyphs.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
/** Room beside the label: the margins alone, or the margins and the close button. */
constexpr int tabLabelMargins = 20;
// The 20 pixels of plain margin plus the two strips of 7 that resized() takes off for the close
// button; change them together.
constexpr int tabLabelMarginsWithClose = 34;

/** Room for an icon, and for an icon with the "BETA" badge. */
constexpr int tabIconRoom = 22;
// Made up of what paintLabel() cuts off before the text: icon 18, badge 23 and gap 4 give 45.
// Without the badge it is 18 + 4 = 22.
constexpr int tabIconWithBadgeRoom = 45;

constexpr int tabIconSize = 18;
constexpr int tabBadgeWidth = 23;
constexpr int tabIconLabelGap = 4;

/** Tabs narrower than this hide their close button unless they are current. */
constexpr int tabCloseButtonMinWidth = 75;

constexpr float tabDisabledAlpha = 0.3f;
} // namespace

//==============================================================================
ViewStackTabBar::ViewStackTabButton::TabCloseButton::TabCloseButton() : juce::Button ("close tab") {}

void ViewStackTabBar::ViewStackTabButton::TabCloseButton::paintButton (juce::Graphics& g, bool isMouseOver,
                                                                       bool)
{
    const auto bounds = getLocalBounds().toFloat();

    if (isMouseOver)
    {
        g.setColour (SvColours::navigationToolbarTabClose.withMultipliedAlpha (0.3f));
        g.fillRoundedRectangle (bounds, 3.0f);
    }

    const auto size = isMouseOver ? 8.0f : 7.0f;
    const auto cross = juce::Rectangle<float> (size, size).withCentre (bounds.getCentre());

    g.setColour (SvColours::navigationToolbarTabClose.withMultipliedAlpha (isMouseOver ? 1.0f : 0.5f));
    const auto thickness = isMouseOver ? 2.0f : 1.0f;
    g.drawLine ({cross.getTopLeft(), cross.getBottomRight()}, thickness);
    g.drawLine ({cross.getTopRight(), cross.getBottomLeft()}, thickness);
}

//==============================================================================
ViewStackTabBar::ViewStackTabButton::ViewStackTabButton (ViewStackTabBar& owner, ViewStack& stack,
                                                         ViewStackLayer& pageToShow)
    : bar (owner), viewStack (stack), page (pageToShow), pageComponent (pageToShow.getComponent())
{
    // Wanted widths are measured at this height. The larger text under the mouse is not measured,
    // so hovering never moves the tabs.
    font.setHeight (14.0f);

    std::tie (label, iconId) = makeLabel (page.getTitle(), page.getTabIcon());
    setName (page.getTitle());

    if (page.canBeClosed())
    {
        // A component starts out invisible, and getWantedWidth() goes by this flag, so it has to
        // be set before the first layout for the button's room to be counted.
        closeButton.setVisible (true);
        addChildComponent (closeButton);

        // The page is looked up at the click, not when the tab is made, so a click after the
        // page's component has gone does nothing.
        closeButton.onClick = [this]
        {
            if (auto* closing = getPage())
                viewStack.removeLayer (closing);
        };
    }
}

ViewStackTabBar::ViewStackTabButton::~ViewStackTabButton() = default;

std::pair<juce::String, int> ViewStackTabBar::ViewStackTabButton::makeLabel (const juce::String& tabName,
                                                                             int pageIcon)
{
    // Only the exact name matches here; "Collections 2" falls through to the end and keeps the
    // page's own icon.
    if (tabName == "Collections")
        return {tabName, collectionsIcon};

    struct Prefix
    {
        const char* word;
        int icon;
    };

    for (const auto& prefix :
         {Prefix{"Matching", matchingIcon}, Prefix{"Similar", similarIcon}, Prefix{"Search", searchIcon}})
    {
        const juce::String word (prefix.word);

        if (!tabName.startsWith (word))
            continue;

        // Both replacements hit every occurrence, not just the leading one: "Search - My Search"
        // becomes " My Search" and then " My ".
        auto text = tabName.replace (word + " -", {}).replace (word, {});

        // Only a search falls back to its word. A page named just "Similar" keeps an empty label,
        // which paintLabel() shows as a centred icon.
        if (prefix.icon == searchIcon && text.isEmpty())
            text = word;

        return {text, prefix.icon};
    }

    return {tabName, pageIcon};
}

void ViewStackTabBar::ViewStackTabButton::setCurrent (bool shouldBeCurrent)
{
    // Does not lay the tab out again, although resized() reads this flag for the close button; set
    // it before the layout, as rebuildTabs() does.
    current = shouldBeCurrent;
    repaint();
}

ViewStackLayer* ViewStackTabBar::ViewStackTabButton::getPage() const
{
    // The page is held by plain reference and cannot tell that it has been deleted; the weak
    // pointer to its component stands in for that check.
    return pageComponent != nullptr ? &page : nullptr;
}

int ViewStackTabBar::ViewStackTabButton::getWantedWidth() const
{
    // Rounded up so that a fraction of a pixel does not cut the text. A label of 100.2 pixels with
    // close button and plain icon wants 101 + 34 + 22 = 157; one of 60 with neither comes to 80
    // and is raised to 130.
    auto width = (int)std::ceil (font.getStringWidthFloat (label));
    width += closeButton.isVisible() ? tabLabelMarginsWithClose : tabLabelMargins;

    if (iconId != 0)
        width += hasBetaBadge() ? tabIconWithBadgeRoom : tabIconRoom;

    return juce::jlimit (minimumTabWidth, maximumTabWidth, width);
}

//==============================================================================
juce::PopupMenu ViewStackTabBar::ViewStackTabButton::createPopupMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (closeAllItemId, "Close all");
    menu.addItem (duplicateItemId, "Duplicate");
    return menu;
}

void ViewStackTabBar::ViewStackTabButton::popupMenuItemChosen (int itemId)
{
    if (itemId == closeAllItemId)
        closeAllPages();
    else if (itemId == duplicateItemId)
        duplicatePage();
}

void ViewStackTabBar::ViewStackTabButton::closeAllPages()
{
    // Chosen first: each close changes the stack's order under an index.
    std::vector<ViewStackLayer*> closable;

    for (int i = 0; i < viewStack.getNumLayers(); ++i)
        if (auto* layer = viewStack.getLayer (i); layer != nullptr && layer->canBeClosed())
            closable.push_back (layer);

    // This tab's own page may be among them; the tab itself stays until the stack's message 7
    // rebuilds the bar.
    for (auto* layer : closable)
        viewStack.removeLayer (layer);
}

void ViewStackTabBar::ViewStackTabButton::duplicatePage()
{
    auto* original = getPage();

    if (original == nullptr)
        return;

    // The record lives only for this call: the page is written into it and the stack reads it back
    // at once.
    WorkspaceData copy;
    original->addToWorkspace (copy);
    viewStack.restoreWorkspacePages (copy);
}

//==============================================================================
void ViewStackTabBar::ViewStackTabButton::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    auto d = juce::jmax (w - 20, 0);

    // Tabs may shrink to 40 pixels; at 75 or less the button gives its room to the label, except
    // on the current tab.
    closeButton.setVisible (w > tabCloseButtonMinWidth || current);

    if (closeButton.isVisible())
    {
        // At a width of 200, d is 180 and m is 7: the button spans 179 to 195 and the label 10 to
        // 176. The jmin calls keep d from going below zero on very narrow tabs.
        const auto m = juce::jmin (d, 7);
        closeButton.setBounds (d + 10 + (m - 16) / 2 - m, (h - 16) / 2 + 1, 16, 16);
        d -= m;
        d -= juce::jmin (d, 7);
    }

    labelArea = {10, 0, d, h};
}

void ViewStackTabBar::ViewStackTabButton::paint (juce::Graphics& g)
{
    // Read at paint time, which is why mouseEnter() and mouseExit() have to repaint. Child
    // components do not count, so the highlight goes when the mouse moves onto the close button.
    const auto highlighted = isMouseOverOrDragging();
    const auto alpha = isEnabled() ? 1.0f : tabDisabledAlpha;

    const auto background =
        current ? (highlighted ? SvColours::navigationToolbarTabActiveBgHover
                               : SvColours::navigationToolbarTabActiveBg)
                : (highlighted ? SvColours::navigationToolbarTabBgHover : SvColours::navigationToolbarTabBg);

    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    juce::Path shape;
    // Only the top corners are rounded. The radius is capped at half of each side so that a tiny
    // tab still gives a valid shape.
    shape.addRoundedRectangle (0.0f, 0.0f, w, h, juce::jmin (w / 2.0f, 6.0f), juce::jmin (h / 2.0f, 6.0f),
                               true, true, false, false);

    g.setColour (background.withMultipliedAlpha (alpha));
    g.fillPath (shape);

    const auto text = current ? SvColours::navigationToolbarTabActiveFg : SvColours::navigationToolbarTabFg;
    paintLabel (g, text.withMultipliedAlpha (alpha), highlighted);
}

void ViewStackTabBar::ViewStackTabButton::paintLabel (juce::Graphics& g, juce::Colour textColour,
                                                      bool highlighted)
{
    // A copy, because the member font must keep the height that getWantedWidth() measures with.
    auto tabFont = font;
    tabFont.setHeight (font.getHeight() + (highlighted ? 1.0f : 0.0f));
    g.setFont (tabFont);

    if (iconId == 0)
    {
        g.setColour (textColour);
        g.drawText (label, labelArea, juce::Justification::centred, false);
        return;
    }

    auto area = labelArea;

    if (label.isEmpty())
    {
        const auto icon = juce::Rectangle<int> (tabIconSize, tabIconSize).withCentre (area.getCentre());
        drawIconFontGlyphAtSize (g, iconId, icon.toFloat(), textColour);
        return;
    }

    // Icon, badge and gap are cut from the left in this order, and the label is centred in what is
    // left.
    auto icon = area.removeFromLeft (tabIconSize).withSizeKeepingCentre (tabIconSize, tabIconSize);

    if (iconId == collectionsIcon)
        icon = icon.reduced (2);

    auto iconColour = textColour;

    if (hasBetaBadge())
    {
        // The accent reads on the dark hover and active backgrounds, not on the light ones.
        if (textColour.getBrightness() > 0.5f)
            iconColour = SvColours::accent.withMultipliedAlpha (textColour.getFloatAlpha());

        auto badgeFont = font;
        badgeFont.setHeight (highlighted ? 10.0f : 9.0f);
        g.setFont (badgeFont);
        g.setColour (iconColour);
        g.drawText ("BETA", juce::Rectangle<int> (icon.getX() + tabIconSize, 2, tabBadgeWidth, 11),
                    juce::Justification::centredLeft, false);
        // The badge changed the context's font; without this the label below would be drawn in the
        // badge's small size.
        g.setFont (tabFont);
        area.removeFromLeft (tabBadgeWidth);
    }

    drawIconFontGlyphAtSize (g, iconId, icon.toFloat(), iconColour);

    area.removeFromLeft (tabIconLabelGap);
    g.setColour (textColour);
    g.drawText (label, area, juce::Justification::centred, false);
}

//==============================================================================
void ViewStackTabBar::ViewStackTabButton::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void ViewStackTabBar::ViewStackTabButton::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

// A press alone does nothing. The page is chosen in mouseUp(), so a press that turns into a drag
// does not switch pages.
void ViewStackTabBar::ViewStackTabButton::mouseDown (const juce::MouseEvent&) {}

void ViewStackTabBar::ViewStackTabButton::mouseDrag (const juce::MouseEvent& e)
{
    // The last test lets one press start at most one drag, since this is called again for each
    // further mouse movement.
    if (e.mods.isRightButtonDown() || !e.mouseWasDraggedSinceMouseDown() ||
        e.getDistanceFromDragStart() < 25 || !isEnabled() || dragging)
        return;

    // Set before anything else: whatever follows, this press ends without a click.
    dragging = true;

    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);

    if (container == nullptr)
        return;

    auto* layer = getPage();

    if (layer == nullptr || layer->isTabFixed())
        return;

    // The tab itself travels as the source component, which itemDropped() uses to find its index.
    // The final false keeps the drag from leaving the window.
    const juce::ScaledImage image (createComponentSnapshot (getLocalBounds(), true, 1.0f), 1.0);
    container->startDragging (tabDragDescription, this, image, false);
}

void ViewStackTabBar::ViewStackTabButton::mouseUp (const juce::MouseEvent& e)
{
    if (dragging)
    {
        dragging = false;
        return;
    }

    if (e.mods.isRightButtonDown())
    {
        // The menu returns at once and answers later; a rebuild may delete this tab while the menu
        // is open, so the callback must not hold a bare pointer.
        juce::Component::SafePointer<ViewStackTabButton> safeThis (this);
        createPopupMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                         [safeThis] (int itemId)
                                         {
                                             if (auto* tab = safeThis.getComponent())
                                                 tab->popupMenuItemChosen (itemId);
                                         });
        return;
    }

    if (pageComponent != nullptr)
        viewStack.showLayerForComponent (pageComponent.getComponent());
}

//==============================================================================
ViewStackTabBar::ViewStackTabBar (const SystemContext& servicesToUse, ViewStack& stack,
                                  SvNavigationToolbar& owningToolbar, ViewStackTabBarViewport& owningViewport)
    : services (servicesToUse), viewStack (stack), toolbar (owningToolbar), viewport (owningViewport)
{
    setName ("ViewStackTabBar");

    // Without a message bus nothing calls pagesChanged(), and the row changes only when
    // rebuildTabs() is called directly.
    if (services.messageManager != nullptr)
        pagesChangedHandler = std::make_unique<SimpleHandlerNoContent<ViewStack::PagesChangedMessage>> (
            *services.messageManager, [this] { pagesChanged(); });

    rebuildTabs();
}

ViewStackTabBar::~ViewStackTabBar()
{
    // Ends the callbacks before the tabs and the other members they use are destroyed.
    pagesChangedHandler.reset();
}

void ViewStackTabBar::pagesChanged()
{
    // Rebuilt before the toolbar is told, so that the tab count and hasOverflow() already describe
    // the new row.
    rebuildTabs();
    toolbar.updateMoreTabsButton();
}

//==============================================================================
void ViewStackTabBar::rebuildTabs()
{
    // Every pointer obtained from getTab() is invalid after this, as the old tabs are deleted.
    JUCE_ASSERT_MESSAGE_THREAD
    tabs.clear();

    for (int i = 0; i < viewStack.getNumLayers(); ++i)
    {
        auto* layer = viewStack.getLayer (i);

        if (layer == nullptr)
            continue;

        auto tab = std::make_unique<ViewStackTabButton> (*this, viewStack, *layer);
        addAndMakeVisible (*tab);

        // Marked before layoutTabs() below, because resized() shows the close button of a narrow
        // tab only when the tab is current.
        if (i == viewStack.getCurrentIndex())
            tab->setCurrent (true);

        tabs.push_back (std::move (tab));
    }

    layoutTabs();
}

bool ViewStackTabBar::fitTabWidths (std::vector<int>& widths, int availableWidth)
{
    // Indices are sorted rather than the widths, which must stay in tab order for the caller. The
    // stable sort keeps equal tabs in their order.
    std::vector<size_t> order (widths.size());
    std::iota (order.begin(), order.end(), size_t{0});
    std::stable_sort (order.begin(), order.end(),
                      [&widths] (size_t a, size_t b) { return widths[a] < widths[b]; });

    auto sum = std::accumulate (widths.begin(), widths.end(), 0);
    // Taken before the shrinking, so it stays true even when the shrunk tabs fit in the end.
    const auto tooWide = sum > availableWidth;

    // Widths 130, 130 and 200 with 400 available: the tie takes one pixel off the first tab, then
    // the widest gives up the other 59, which leaves 129, 130 and 141.
    while (sum > availableWidth && !order.empty())
    {
        // The sorted order is kept while widths shrink, so equal neighbours take turns.
        auto chosen = order.back();

        for (size_t i = 0; i + 1 < order.size(); ++i)
        {
            if (widths[order[i]] >= widths[order[i + 1]])
            {
                chosen = order[i];
                break;
            }
        }

        // Ends the loop even when the sum is still too large, which also covers a negative
        // available width.
        if (widths[chosen] <= shrinkFloorWidth)
            break;

        --widths[chosen];
        --sum;
    }

    return tooWide;
}

void ViewStackTabBar::layoutTabs()
{
    std::vector<int> widths;
    widths.reserve (tabs.size());

    for (auto& tab : tabs)
        widths.push_back (tab->getWantedWidth());

    // The gaps, the bar's height and one more pixel are taken off first: 800 visible pixels, 5
    // tabs and a height of 30 leave 800 - (15 + 30 + 1) = 754.
    const auto available = viewport.getMaximumVisibleWidth() - (tabGap * (int)tabs.size() + getHeight() + 1);
    overflow = fitTabWidths (widths, available);

    // Widths of 130 and 150 give tabs from 3 to 133 and from 136 to 286, and a bar 290 wide.
    auto x = tabGap;

    for (size_t i = 0; i < tabs.size(); ++i)
    {
        tabs[i]->setBounds (x, 0, widths[i], getHeight());
        x = tabs[i]->getRight() + tabGap;
    }

    const auto width = tabs.empty() ? 7 : tabs.back()->getRight() + 4;
    setSize (width, getHeight());
}

void ViewStackTabBar::resized()
{
    // layoutTabs() ends in setSize(), which calls this method again when the size changes; the
    // flag stops that from recursing.
    if (insideResized)
        return;

    const juce::ScopedValueSetter<bool> guard (insideResized, true);
    layoutTabs();
}

ViewStackTabBar::ViewStackTabButton* ViewStackTabBar::getTab (int index) const
{
    return juce::isPositiveAndBelow (index, (int)tabs.size()) ? tabs[(size_t)index].get() : nullptr;
}

int ViewStackTabBar::indexOfTab (const juce::Component* tab) const
{
    // Compares addresses only, so a null pointer or a tab of another bar simply gives -1.
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].get() == tab)
            return (int)i;

    return -1;
}

int ViewStackTabBar::getInsertionIndex (int x) const
{
    // With tabs 130 wide the fourth runs from 402 to 532, middle 467: x = 450 gives 3, and x = 100
    // finds index 1, raised to 3. With fewer than four tabs the raised index can lie past the end,
    // which both the drop and the marker treat as the end.
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i]->getX() + tabs[i]->getWidth() / 2 > x)
            return juce::jmax ((int)i, firstMovableIndex);

    return -1;
}

//==============================================================================
bool ViewStackTabBar::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString() == tabDragDescription;
}

void ViewStackTabBar::itemDragMove (const SourceDetails& details)
{
    if (dynamic_cast<ViewStackTabButton*> (details.sourceComponent.get()) == nullptr)
        return;

    dropHover = true;
    dropIndex = getInsertionIndex (details.localPosition.x);
    repaint();
}

void ViewStackTabBar::itemDragExit (const SourceDetails&)
{
    dropHover = false;
    repaint();
}

void ViewStackTabBar::itemDropped (const SourceDetails& details)
{
    auto* source = dynamic_cast<ViewStackTabButton*> (details.sourceComponent.get());
    const auto from = indexOfTab (source);

    // The source is weakly held and is null when a rebuild deleted the tab during the drag; a tab
    // from another bar is not found here either.
    if (source == nullptr || from < 0)
        return;

    const auto insertion = getInsertionIndex (details.localPosition.x);

    // The insertion index counts the tabs as they stand, the dragged one included; once that
    // one is out of the row, every place right of it is one less. Without this a tab dropped
    // on the marker one place to its right would jump two places.
    auto to = insertion;

    // With six tabs and the dragged one at 3: insertion 4 gives 3, so it stays; insertion 5 gives
    // 4; -1 gives 5. Moving left needs no correction.
    if (insertion < 0 || insertion >= (int)tabs.size())
        to = (int)tabs.size() - 1;
    else if (insertion > from)
        to = insertion - 1;

    // Moves the page (or leaves it where it is), posts message 7 and shows the page that was
    // current before the drop again.
    viewStack.moveLayer (from, to);

    // The source tab is not used from here on, since the move leads to a rebuild that deletes it.
    dropHover = false;
    repaint();
}

//==============================================================================
void ViewStackTabBar::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::navigationToolbarBg);
}

void ViewStackTabBar::paintOverChildren (juce::Graphics& g)
{
    if (!dropHover || tabs.empty())
        return;

    // Three pixels left of a tab is the start of the gap before it, so the marker covers no tab.
    // At the end of the row it is drawn over the last tab's right edge, hence painting after the
    // children.
    const auto x = juce::isPositiveAndBelow (dropIndex, (int)tabs.size())
                       ? tabs[(size_t)dropIndex]->getX() - 3
                       : tabs.back()->getRight() - 3;

    g.setColour (SvColours::navigationToolbarInsertIndicator);
    g.fillRect (x, 0, 2, getHeight());
}
