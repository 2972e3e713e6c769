#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The application-wide scroll-bar style that every scrolling list follows, chosen by the option
    "scrollbar_style": 0 thin, 1 medium, 2 wide (the default) scroll bars.
*/
namespace SvScrollbarStyle
{
/** The thickness of a style's scroll bars in pixels; 0 for a value that names no style. */
int getThickness (int style) noexcept;

/** Applies the option's value (an integer, or a text holding one) to the viewport's scroll
    bars; a value that names no style leaves the viewport as it is.
    @returns true when a style was applied
*/
bool apply (juce::Viewport& viewport, const juce::var& optionValue);
} // namespace SvScrollbarStyle
