#pragma once

#include <juce_graphics/juce_graphics.h>

/*
    The widths of the tag filter's toggle buttons, which follow their text. Both measure the text
    in upper case, as the buttons show it, in the default typeface at height 14, bold; the faces
    come from the system (fontconfig on Linux), so the pixel figures differ between machines.
*/

/** The full button: the text's width, rounded up, plus a third of the row height (truncated)
    plus 40 for the padding and the toggle mark.
*/
int tagButtonWidth (const juce::String& text, int rowHeight);

/** The shortened button that shows only the first 3 characters and "...": their widths, each
    rounded up, plus a third of the row height (truncated) plus 20. A text of 3 characters or
    fewer still counts the "...".
*/
int shortTagButtonWidth (const juce::String& text, int rowHeight);
