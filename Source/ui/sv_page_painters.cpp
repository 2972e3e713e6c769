/*
 * Draws page artwork and toolbar buttons, and measures the buttons for layout. The measuring
 * functions and paintToolbarButton() share one font and one set of padding, icon and gap
 * constants, so a button laid out at its ideal width has just enough room for its text. Change
 * those constants for both sides together.
 */
#include "sv_page_painters.h"

#include "sv_colour_scheme.h"
#include "sv_icon_glyphs.h"

#include <cmath>

namespace
{
constexpr float pageBackgroundHeight = 2000.0f;

constexpr float toolbarIconSize = 20.0f;
constexpr int toolbarIconGap = 3;
constexpr int toolbarPadding = 7;

juce::Font getToolbarButtonFont()
{
    return juce::Font (12.0f, juce::Font::bold);
}
} // namespace

//==============================================================================
void paintPageBackground (const juce::Drawable* background, juce::Graphics& g, int pageWidth)
{
    if (background == nullptr)
        return;

    // replaceColour() alters the drawable it is called on, so the work is done on a copy; the
    // black in the caller's artwork is still there to be replaced after a scheme change.
    auto artwork = background->createCopy();
    artwork->replaceColour (juce::Colours::black, SvColours::explorePageBg);

    const auto artworkWidth = artwork->getDrawableBounds().getWidth();
    // A page 1000 wide with artwork 600 wide gives a band from x = 400 to 1400.
    const juce::Rectangle<float> area (juce::jmax (0.0f, (float)pageWidth - artworkWidth), 0.0f,
                                       (float)pageWidth, pageBackgroundHeight);

    artwork->drawWithin (g, area,
                         juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination, 1.0f);
}

//==============================================================================
int getToolbarButtonTextWidth (const juce::String& text)
{
    // Rounding up keeps a fractional width from costing the last letter: 40.2 becomes 41, and 55
    // with the padding.
    return (int)std::ceil (getToolbarButtonFont().getStringWidthFloat (text)) + 2 * toolbarPadding;
}

int getToolbarButtonIdealWidth (const juce::Button& button, int iconId)
{
    const auto iconWidth = iconId != 0 ? (int)toolbarIconSize + toolbarIconGap : 0;
    return getToolbarButtonTextWidth (button.getName()) + iconWidth;
}

void paintToolbarButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown, const juce::String& text,
                         int iconId, juce::Rectangle<int> bounds, bool isToggledOn, bool isEnabled)
{
    auto background = isToggledOn ? SvColours::filterToolbarButtonOnBg : SvColours::filterToolbarButtonBg;
    auto foreground = isToggledOn ? SvColours::filterToolbarButtonOnFg : SvColours::filterToolbarButtonFg;

    // Disabled is tested first, so a disabled button shows no hover or pressed contrast.
    if (!isEnabled)
    {
        background = background.withAlpha ((juce::uint8)76);
        foreground = foreground.withAlpha ((juce::uint8)76);
    }
    else if (isButtonDown)
    {
        background = background.contrasting (0.15f);
    }
    else if (isMouseOver)
    {
        background = background.contrasting (0.1f);
    }

    g.setColour (background);
    g.fillRoundedRectangle (bounds.toFloat(), 3.0f);

    // An icon alone is centred on the whole button, and the padding plays no part.
    if (iconId != 0 && text.isEmpty())
    {
        const auto square = juce::Rectangle<float> (toolbarIconSize, toolbarIconSize)
                                .withCentre (bounds.toFloat().getCentre());
        drawIconFontGlyphAtSize (g, iconId, square, foreground);
        return;
    }

    auto textArea = bounds;

    if (iconId != 0)
    {
        // The clamp to 0 keeps a button narrower than its padding from giving negative widths
        // below.
        const auto innerWidth = juce::jmax (0, bounds.getWidth() - 2 * toolbarPadding);
        // When the padded area is narrower than the icon, the icon stays centred on that area and
        // spills over both sides: at width 30 the area is 16, so the icon starts 5 pixels in
        // instead of 7.
        const auto iconX = (float)(bounds.getX() + toolbarPadding) +
                           (juce::jmin (toolbarIconSize, (float)innerWidth) - toolbarIconSize) / 2.0f;
        const auto iconY =
            (float)bounds.getY() + ((float)juce::jmax (0, bounds.getHeight()) - toolbarIconSize) / 2.0f;
        drawIconFontGlyphAtSize (g, iconId, {iconX, iconY, toolbarIconSize, toolbarIconSize}, foreground);

        // The text takes what is left of the padded area once the icon and its gap are taken.
        const auto iconTaken = juce::jmin ((int)toolbarIconSize, innerWidth);
        // The gap gets only what the icon leaves, so the text width cannot fall below 0. At width
        // 78 the padded area is 64, and the text gets 64 - 20 - 3 = 41; at width 35 the gap
        // shrinks to 1 and the text gets 0.
        const auto gap = juce::jmin (toolbarIconGap, innerWidth - iconTaken);
        textArea = {bounds.getX() + toolbarPadding + iconTaken + gap, bounds.getY(),
                    innerWidth - iconTaken - gap, bounds.getHeight()};
    }

    g.setColour (foreground);
    g.setFont (getToolbarButtonFont());
    g.drawText (text, textArea, juce::Justification::centred, true);
}
