#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The 20 by 20 picture of an icon cursor: the glyph (drawIconGlyphCached()) in opaque white
    inside (2, 2, 16, 16) over a larger opaque black copy of it filling (0, 0, 20, 20), on a
    transparent ARGB image, so the cursor stays visible on light and dark views alike.
*/
juce::Image makeIconCursorImage (juce::juce_wchar codePoint);

/** A mouse cursor showing makeIconCursorImage() at scale 1 with the given hot spot. */
juce::MouseCursor makeIconCursor (juce::juce_wchar codePoint, juce::Point<int> hotSpot);
