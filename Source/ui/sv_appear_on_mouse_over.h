#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Sv
{

/**
    Shows one component while the mouse is over another: the target appears when the pointer
    enters the watched component (or any of its children) and hides once the pointer has left
    the watched component's screen area, checked every 100 ms. This lets the pointer travel from
    the watched component onto a target that overlaps it without the target vanishing.

    Either component may be deleted before this object: a deleted target or watched component is
    noticed and the object then does nothing. Message thread only.
*/
class AppearOnMouseOver : private juce::ComponentListener, private juce::MouseListener, private juce::Timer
{
public:
    AppearOnMouseOver (juce::Component& watched, juce::Component& target);
    ~AppearOnMouseOver() override;

    //==============================================================================
    /** Called by the watched component (or one of its children) when the pointer enters it. */
    void mouseEnter (const juce::MouseEvent&) override;

    /** Called by the watched component (or one of its children) when the pointer leaves it. */
    void mouseExit (const juce::MouseEvent&) override;

private:
    void timerCallback() override;
    void componentBeingDeleted (juce::Component&) override;

    juce::Component* target;
    juce::Component::SafePointer<juce::Component> watched;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppearOnMouseOver)
};

} // namespace Sv
