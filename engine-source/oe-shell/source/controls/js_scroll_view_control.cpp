/*
 * Lets a viewport scroll a content component that sizes itself to its visible children, and links
 * both to the model. Settings flow from the model to the scrollbars through applySettings, and the
 * horizontal position flows back through visibleAreaChanged. On destruction the control first
 * leaves the model, then deletes the child controls, then takes the content out of the viewport.
 */
#include <controls/js_scroll_view_control.h>

#include <ui/ui_assets.h>

#include <algorithm>

//==============================================================================
ResizingComponent::~ResizingComponent()
{
    // The safe pointers turn null when a child is deleted, so only children that still exist are
    // touched.
    for (auto& child : watched)
        if (child != nullptr)
            child->removeComponentListener (this);
}

void ResizingComponent::resizeToFitChildren()
{
    // Visible children with right edges 80 and 120 and bottom edges 50 and 30 give a size of 120
    // by 50. Without a visible child the size is 0 by 0.
    int right = 0, bottom = 0;

    for (auto* child : getChildren())
        if (child->isVisible())
        {
            right = std::max (right, child->getRight());
            bottom = std::max (bottom, child->getBottom());
        }

    setBounds (0, 0, right, bottom);
}

void ResizingComponent::childrenChanged()
{
    // A child that left and came back is still in the list, so it is not entered twice.
    for (auto* child : getChildren())
        if (std::none_of (watched.begin(), watched.end(), [child] (const auto& known) { return known == child; }))
        {
            child->addComponentListener (this);
            watched.emplace_back (child);
        }

    watched.erase (std::remove_if (watched.begin(), watched.end(), [] (const auto& known) { return known == nullptr; }),
                   watched.end());
    resizeToFitChildren();
}

void ResizingComponent::childBoundsChanged (juce::Component*)
{
    resizeToFitChildren();
}

void ResizingComponent::componentVisibilityChanged (juce::Component& component)
{
    // Former children stay watched, so a change of theirs under another parent must not cause a
    // new layout here.
    if (component.getParentComponent() == this)
        resizeToFitChildren();
}

void ResizingComponent::componentParentHierarchyChanged (juce::Component& component)
{
    // Arrivals are handled by childrenChanged, so this reacts only to a child that is gone.
    if (component.getParentComponent() != this)
        resizeToFitChildren();
}

//==============================================================================
JSScrollViewControl::JSScrollViewControl (JSScrollViewModel& modelToShow, UiAssets* assetsToUse)
    : ControlComponent (modelToShow, assetsToUse), model (modelToShow)
{
    model.setScrollViewListener (this);
    // The false keeps the viewport from deleting the content, which is a member of this class.
    setViewedComponent (&content, false);
    applySettings();
}

JSScrollViewControl::~JSScrollViewControl()
{
    if (model.getScrollViewListener() == this)
        model.setScrollViewListener (nullptr);

    detachFromModel();

    // The base reaches only the viewport's own children, so the controls placed in the content
    // go here, the last first, while the content still exists.
    for (int index = content.getNumChildComponents(); --index >= 0;)
        if (auto* child = content.getChildComponent (index); dynamic_cast<UiModelBase::Listener*> (child) != nullptr)
            UiHierarchy::deleteControl (child);

    // The content member is destroyed before the viewport base, so the base must let go of it
    // first.
    setViewedComponent (nullptr, false);
}

void JSScrollViewControl::applySettings()
{
    const auto s = model.getSettings();
    ignoreKeys = s.ignoreKeypressEvent && !UiModelBase::isPlayEdition();

    const std::pair<const std::string*, int> colours[] = {{&s.background, juce::ScrollBar::backgroundColourId},
                                                          {&s.track, juce::ScrollBar::trackColourId},
                                                          {&s.thumb, juce::ScrollBar::thumbColourId}};

    for (const auto& [text, colourId] : colours)
    {
        bool understood = false;
        const auto colour = colourFromString (*text, understood);

        // A text that is no colour leaves the bars with the colour they had.
        if (understood)
        {
            getVerticalScrollBar().setColour (colourId, colour);
            getHorizontalScrollBar().setColour (colourId, colour);
        }
    }

    // A thickness of 0 or less selects the look and feel's default.
    const auto thickness =
        s.scrollbarThickness > 0 ? s.scrollbarThickness : getLookAndFeel().getDefaultScrollbarWidth();

    if (thickness != getScrollBarThickness())
        setScrollBarThickness (thickness);

    // A hidden bar still lets the wheel and the script scroll.
    setScrollBarsShown (!s.hideVerticalScrollbar, !s.hideHorizontalScrollbar, true, true);
}

void JSScrollViewControl::scrollChildIntoView (int index)
{
    // Nothing to scroll to while the whole content shows vertically.
    if (content.getY() >= 0 && content.getBottom() <= getHeight())
        return;

    if (index < 0 || index >= content.getNumChildComponents())
        return;

    const auto childBounds = content.getChildComponent (index)->getBoundsInParent();

    if (getViewArea().contains (childBounds))
        return;

    // Puts the child's middle at the view's middle: a child at y 300 with height 40 in a view 200
    // high gives 300 + 20 - 100 = 220. The viewport itself limits a position beyond either end.
    setViewPosition (0, childBounds.getY() + childBounds.getHeight() / 2 - getHeight() / 2);
}

double JSScrollViewControl::scrollPositionFor (int viewX, int contentWidth, int viewWidth)
{
    // A content no wider than the view does not scroll sideways.
    if (contentWidth <= viewWidth)
        return 0.0;

    // The offset is divided by the distance the view can travel: 50 in content 300 wide with a
    // view 200 wide gives 50 / 100 = 0.5, and the far right gives 1.
    return (double)viewX / (double)(contentWidth - viewWidth);
}

void JSScrollViewControl::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    model.setScrollPosition (scrollPositionFor (newVisibleArea.getX(), content.getWidth(), newVisibleArea.getWidth()));
}

bool JSScrollViewControl::keyPressed (const juce::KeyPress& key)
{
    // Returning false leaves the key unused, so it can go on to the parent components.
    if (ignoreKeys)
        return false;

    return juce::Viewport::keyPressed (key);
}
