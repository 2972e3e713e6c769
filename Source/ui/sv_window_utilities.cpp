/*
 * Moves a window back into its display's user area by computing a new position and applying only
 * that, so the size stays.
 */
#include "sv_window_utilities.h"

void constrainToDisplay (juce::TopLevelWindow& window)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto bounds = window.getBounds();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds);

    if (display == nullptr)
        return;

    window.setTopLeftPosition (constrainBoundsToArea (bounds, display->userArea).getPosition());
}

juce::Rectangle<int> constrainBoundsToArea (juce::Rectangle<int> bounds, juce::Rectangle<int> area)
{
    auto x = bounds.getX();
    auto y = bounds.getY();

    // With an area from 0 to 1920, a 400 wide window at 1800 moves to 1520; a 2000 wide one gets
    // -80 here and 0 below.
    if (x + bounds.getWidth() > area.getRight())
        x = area.getRight() - bounds.getWidth();

    if (y + bounds.getHeight() > area.getBottom())
        y = area.getBottom() - bounds.getHeight();

    x = juce::jmax (x, area.getX());
    y = juce::jmax (y, area.getY());

    return bounds.withPosition (x, y);
}
