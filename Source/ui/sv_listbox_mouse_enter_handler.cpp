/*
 * Turns raw mouse events of a large component into enter and exit calls for one target inside it.
 * Moves and exits both end in a test of the pointer against the target's bounds, and the inside
 * flag keeps repeated moves from repeating a call.
 */
#include "sv_listbox_mouse_enter_handler.h"

ListboxMouseEnterHandler::ListboxMouseEnterHandler (juce::Component& watchedComponent,
                                                    juce::Component& targetComponent,
                                                    std::function<void()> onEnter, std::function<void()> onExit)
    : watched (&watchedComponent), target (&targetComponent), enter (std::move (onEnter)), exit (std::move (onExit))
{
    jassert (enter != nullptr && exit != nullptr);
    watchedComponent.addMouseListener (this, true);
}

ListboxMouseEnterHandler::~ListboxMouseEnterHandler()
{
    if (watched != nullptr)
        watched->removeMouseListener (this);
}

bool ListboxMouseEnterHandler::isOverTarget (const juce::MouseEvent& event) const
{
    if (target == nullptr || watched == nullptr)
        return false;

    // The event may come from a nested child, so pointer and target are both converted to the
    // watched component's coordinates first.
    const auto position = event.getEventRelativeTo (watched.getComponent()).getPosition();
    const auto area = watched->getLocalArea (target.getComponent(), target->getLocalBounds());
    return area.contains (position);
}

void ListboxMouseEnterHandler::mouseMove (const juce::MouseEvent& event)
{
    const bool over = isOverTarget (event);

    if (over && !inside)
    {
        // Set before the call, so isInside() is already right within the callback.
        inside = true;
        enter();
    }
    else if (!over && inside)
    {
        inside = false;
        exit();
    }
}

void ListboxMouseEnterHandler::mouseExit (const juce::MouseEvent& event)
{
    // Leaving one of the watched component's children for another part of it is a move inside
    // it, not a departure.
    if (watched != nullptr
        && watched->getLocalBounds().contains (event.getEventRelativeTo (watched.getComponent()).getPosition()))
    {
        mouseMove (event);
        return;
    }

    // The flag is not tested here, so exit may run without a preceding enter.
    inside = false;
    exit();
}
