#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    A horizontally scrolling viewport for rows that sit inside a vertically scrolling page, such
    as the store's carousels. The mouse wheel scrolls it only for gestures that are mostly
    horizontal; every other wheel movement goes to the parent, so a page full of these rows can
    still be scrolled with the wheel.

    Everything else is juce::Viewport.
*/
class SvStoreViewport : public juce::Viewport
{
public:
    using juce::Viewport::Viewport;

    /** Splits the wheel by direction.

        Events on the viewport itself: when |deltaX| > |deltaY| the viewport scrolls with deltaY
        taken out, so it never scrolls vertically; otherwise (equal deltas included) the event is
        passed on to the parent unchanged, as juce::Component does.

        Events from the viewed component (which reach here when the viewport listens to its
        content's mouse) go to the parent, in the parent's coordinates, with the same wheel
        details; without a parent they are dropped. Events from any other component are ignored.
    */
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvStoreViewport)
};
