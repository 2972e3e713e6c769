#pragma once

#include <juce_graphics/juce_graphics.h>

/*
    The main window's placement rules, as pure functions of the displays' user areas (the screens
    without their panels), so they can be checked without a window.
*/
namespace WindowBounds
{

/** The smallest content the main window may show. */
constexpr int minimumWidth = 370, minimumHeight = 500;

/** 95 % of the primary display's user area in each direction, centred in it. */
juce::Rectangle<int> getDefault (juce::Rectangle<int> primaryUserArea);

/** Reads the stored text of windowSize: four integers x, y, width and height, separated by
    commas, semicolons or white space. Missing or unreadable numbers read as 0.
*/
juce::Rectangle<int> parse (const juce::String& text);

/** True when a saved top-left corner lies on some display, not within the last 30 pixels at the
    right or bottom of its user area.
*/
bool isPositionUsable (juce::Point<int> topLeft, const juce::Array<juce::Rectangle<int>>& userAreas);

/** The content size and window position to start with: the saved ones when the position is
    usable and the size is above 200 in both directions, else the default ones.
*/
juce::Rectangle<int> chooseStartBounds (juce::Rectangle<int> saved, juce::Rectangle<int> defaultBounds,
                                        const juce::Array<juce::Rectangle<int>>& userAreas);

/** The window's bounds moved, and shrunk where they are larger, so that the whole window lies
    inside the user area: the size and place restored for the content leave the title bar and the
    border out of the count. An empty area leaves the bounds as they are.
*/
juce::Rectangle<int> fitIntoUserArea (juce::Rectangle<int> windowBounds, juce::Rectangle<int> userArea);

//==============================================================================
enum class SnapSide
{
    none,
    left,
    right
};

/** Where a window dragged with the mouse at this position snaps: the leftmost 2 % of a display's
    user area snaps left, the rightmost 2 % (reaching one pixel beyond the area) snaps right. A
    later display overrides an earlier match. The index of the display matched is returned
    through displayIndex (-1 for none).
*/
SnapSide getSnapSide (juce::Point<int> mouse, const juce::Array<juce::Rectangle<int>>& userAreas,
                      int& displayIndex);

/** The width of a snapped window: the option's percentage of the display's user-area width, but
    never below the minimum width.
*/
int getSnapWidth (int percentOfDisplay, int userAreaWidth);

/** The bounds of a window snapped to a side of a user area: full height, snap width wide. */
juce::Rectangle<int> getSnappedBounds (SnapSide side, juce::Rectangle<int> userArea, int snapWidth);

} // namespace WindowBounds
