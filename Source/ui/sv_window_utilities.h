#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Moves a top-level window, without resizing it, so that it lies inside the user area (the
    display less its task bars) of the display that holds most of it.

    A window bigger than the user area keeps its left and top edges on the area's and hangs out
    over the right or bottom, so its title bar and close button stay reachable. Does nothing when
    the system reports no display. Message thread.
*/
void constrainToDisplay (juce::TopLevelWindow& window);

/**
    The bounds moved, not resized, to lie inside the area: the right and bottom edges are pulled
    in first, then the left and top edges pushed out, so the left and top win when the bounds
    are larger than the area. constrainToDisplay() applies it with the display's user area.
*/
juce::Rectangle<int> constrainBoundsToArea (juce::Rectangle<int> bounds, juce::Rectangle<int> area);
