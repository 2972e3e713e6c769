#include "sv_tag_button_widths.h"

#include <cmath>

namespace
{
int measureTagText (const juce::String& text)
{
    const juce::Font font (14.0f, juce::Font::bold);
    return (int)std::ceil (font.getStringWidthFloat (text.toUpperCase()));
}

int thirdOfRow (int rowHeight)
{
    return (int)((float)rowHeight * 0.33333334f);
}
} // namespace

int tagButtonWidth (const juce::String& text, int rowHeight)
{
    return measureTagText (text) + thirdOfRow (rowHeight) + 40;
}

int shortTagButtonWidth (const juce::String& text, int rowHeight)
{
    return measureTagText (text.substring (0, 3)) + measureTagText ("...") + thirdOfRow (rowHeight) + 20;
}
