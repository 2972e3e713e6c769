#include "sv_scrollbar_style.h"

namespace SvScrollbarStyle
{
int getThickness (int style) noexcept
{
    switch (style)
    {
        case 0:
            return 6;
        case 1:
            return 10;
        case 2:
            return 14;
        default:
            return 0;
    }
}

bool apply (juce::Viewport& viewport, const juce::var& optionValue)
{
    // Stored as a number by the preferences, as text by older option files; a text that is no
    // number (which getIntValue() would read as 0) names no style.
    const auto text = optionValue.toString().trim();

    if (text.isEmpty() || !text.containsOnly ("0123456789"))
        return false;

    const auto thickness = getThickness (text.getIntValue());

    if (thickness == 0)
        return false;

    viewport.setScrollBarThickness (thickness);
    return true;
}
} // namespace SvScrollbarStyle
