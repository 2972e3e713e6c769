#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/**
    Tells a row of a list when the mouse pointer enters and leaves it, also while the pointer is
    over the row's own children or moves from row to row without leaving the list.

    It watches the mouse movements of a larger component (the list, or the whole view) and all
    components inside it, and tests each position against the bounds of one target component
    (the row). Rows use it to show controls only while the pointer is over them.

    The watched component must outlive the handler; the target is not owned either. Both
    functions must be set. Message thread only.
*/
class ListboxMouseEnterHandler : private juce::MouseListener
{
public:
    /** Registers with the watched component for its events and those of all its children. */
    ListboxMouseEnterHandler (juce::Component& watched, juce::Component& target, std::function<void()> onEnter,
                              std::function<void()> onExit);

    /** Stops listening to the watched component. */
    ~ListboxMouseEnterHandler() override;

    /** True between a call of the enter function and the next call of the exit function. */
    bool isInside() const noexcept { return inside; }

private:
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    bool isOverTarget (const juce::MouseEvent& event) const;

    bool inside = false;
    juce::Component::SafePointer<juce::Component> watched;
    juce::Component::SafePointer<juce::Component> target;
    std::function<void()> enter, exit;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListboxMouseEnterHandler)
};
