/*
 * Keeps a list of owned pages and the index of the current one, and brings the visible component,
 * the selection provider and the listeners into line with that index. An accepted page, a chosen
 * page and the neighbour of a removed one go through refreshCurrentLayer(). It switches the
 * selection first, then the components, and tells the listeners last, when the page is visible and
 * sized.
 */
#include "sv_view_stack.h"

#include <foundation/sv_log_event.h>
#include <zel/zel_listener_calls.h>

ViewStack::ViewStack() = default;

ViewStack::~ViewStack()
{
    removeAllLayers();
}

//==============================================================================
bool ViewStack::addLayer (ViewStackLayer* layer, bool makeCurrent)
{
    // Ownership is taken before the checks, so a refused page is deleted on return. The raw
    // pointer stays valid further down, as moving the unique_ptr does not move the page.
    std::unique_ptr<ViewStackLayer> owned (layer);

    if (owned == nullptr)
        return false;

    // The count is taken before adding: with 32 pages open a 33rd still goes in, with 33 the next
    // is refused.
    if ((int)layers.size() > maxTabs)
    {
        SV_LOG_EVENT ({}, Criticality::error,
                      "You have reached the maximum number of tabs (32) please close some tabs and try again")
            .post();
        return false;
    }

    layers.push_back (std::move (owned));

    // Showing the page tells the pages and the selection model once each; repeating it would
    // drop a selection notice raised while the page was being shown.
    if (makeCurrent)
    {
        showLayer (layer);
    }
    else
    {
        // The index stays, yet the listeners are told again, with the same current page.
        refreshCurrentLayer();

        // The first page offered in the background is current all the same.
        if (auto* current = getCurrentLayer())
            current->setShowing (true);
    }

    return true;
}

void ViewStack::showLayer (ViewStackLayer* layer)
{
    const auto index = juce::jmax (0, indexOf (layer));

    // The old page must be told before the index moves, because getCurrentLayer() reads the index.
    if (auto* current = getCurrentLayer())
        current->setShowing (false);

    currentIndex = index;
    refreshCurrentLayer();

    if (auto* current = getCurrentLayer())
        current->setShowing (true);
}

void ViewStack::showLayerAt (int index)
{
    // Without pages the upper limit would be -1, so an empty stack is left alone.
    if (!layers.empty())
        showLayer (layers[(size_t)juce::jlimit (0, (int)layers.size() - 1, index)].get());
}

ViewStackLayer* ViewStack::showLayerNamed (const juce::String& name)
{
    for (auto& layer : layers)
    {
        if (auto* component = layer->getComponent(); component != nullptr && component->getName() == name)
        {
            showLayer (layer.get());
            return layer.get();
        }
    }

    return nullptr;
}

void ViewStack::removeLayer (ViewStackLayer* layer)
{
    const auto removed = indexOf (layer);

    if (removed >= 0)
    {
        // Out of the list before it is deleted, so that nothing it does while going finds it.
        auto owned = std::move (layers[(size_t)removed]);
        layers.erase (layers.begin() + removed);

        if (auto* component = owned->getComponent())
            removeChildComponent (component);

        owned.reset();
    }

    // With the third of four pages current (index 2), removing index 2 shows index 1, its left
    // neighbour; removing index 0 shows the page that moved into index 0.
    const auto next = removed < currentIndex ? removed : removed - 1;
    currentIndex = juce::jlimit (0, juce::jmax (0, (int)layers.size() - 1), next);

    if (!layers.empty())
    {
        showLayer (layers[(size_t)currentIndex].get());
    }
    else
    {
        // refreshCurrentLayer() returns before its listener call when no page is left, so the
        // empty state is announced here.
        followCurrentSelection();
        zel::callListeners (listeners, [] (Listener& l) { l.currentLayerChanged (0, nullptr); });
    }
}

void ViewStack::removeAllLayers()
{
    while (!layers.empty())
        removeLayer (layers.back().get());
}

ViewStackLayer* ViewStack::getCurrentLayer() const
{
    return getLayer (currentIndex);
}

ViewStackLayer* ViewStack::getLayer (int index) const
{
    return juce::isPositiveAndBelow (index, (int)layers.size()) ? layers[(size_t)index].get() : nullptr;
}

//==============================================================================
void ViewStack::resized()
{
    if (auto* current = getCurrentLayer())
        if (auto* component = current->getComponent())
            component->setBounds (getLocalBounds());
}

void ViewStack::focusOfChildComponentChanged (FocusChangeType)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // Focus that moves out of the stack changes nothing: the last provider stays in force.
    if (focused == this || isParentOf (focused))
        followCurrentSelection();
}

void ViewStack::followCurrentSelection()
{
    auto* current = getCurrentLayer();
    selectionManager.setSelectionProvider (current != nullptr ? current->getSelectionProvider() : nullptr);
}

void ViewStack::refreshCurrentLayer()
{
    followCurrentSelection();
    auto* current = getCurrentLayer();

    if (current == nullptr)
        return;

    for (auto& layer : layers)
    {
        if (auto* component = layer->getComponent())
        {
            if (layer.get() == current)
            {
                // A page's component becomes a child only when first shown; toFront (false) raises
                // it without taking the focus.
                addAndMakeVisible (component);
                component->toFront (false);
            }
            else
            {
                component->setVisible (false);
            }
        }
    }

    repaint();
    // The stack's own size has not changed, so the page gets its bounds only through this direct
    // call.
    resized();
    zel::callListeners (listeners,
                        [this, current] (Listener& l) { l.currentLayerChanged (currentIndex, current); });
}

int ViewStack::indexOf (const ViewStackLayer* layer) const
{
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].get() == layer)
            return (int)i;

    return -1;
}
