#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    A text drawable (juce::DrawableText) of the one character of the code point, in the colour, set
    in the FontAwesome 4 icon face at a height of 20, for command and menu icons. Its bounding box
    is 20 high and as wide as the glyph advances; it holds the font's whole line height, so the
    icon itself is a little smaller than the box. Fit it to its place with drawWithin(), as
    buttons and menus do.

    @returns nullptr when the face has no outline for the code point, so a wrong code point shows
             no icon rather than a stray letter
*/
std::unique_ptr<juce::Drawable> createIconGlyphDrawable (juce::juce_wchar codePoint, juce::Colour colour);

class SvCustomIcons;

/**
    A copy of the shared icon registry's drawable for the identifier (SvCustomIcons::getDrawable())
    with opaque black replaced by the colour, its canvas fitted centred into a 20 x 20 box, for menu
    entries.
    @returns nullptr when the identifier has no icon or the registry does not exist
*/
std::unique_ptr<juce::Drawable> createIconDrawable (int iconId, juce::Colour colour);

/** The same drawable made from the given registry. */
std::unique_ptr<juce::Drawable> createIconDrawable (const SvCustomIcons& icons, int iconId, juce::Colour colour);

namespace SolidIconFace
{
/**
    The same drawable as ::createIconGlyphDrawable(), made from the solid icon face (the face of
    drawIconGlyph() style 0) instead of the FontAwesome 4 face. The two faces share most code
    points but not all of them, and draw some shared ones differently: use the form whose face
    the code point was chosen from.

    @returns nullptr when the solid face has no outline for the code point
*/
std::unique_ptr<juce::Drawable> createIconGlyphDrawable (juce::juce_wchar codePoint, juce::Colour colour);
} // namespace SolidIconFace

/**
    Draws like drawIconGlyph() with style 0 (the solid face, in the graphics context's current
    colour, centred in the largest square inside the area), but keeps each code point's outline
    after its first use, for cells and rows that draw the same few icons on every repaint.

    The outlines are kept for the rest of the run in a cache shared by all threads under a lock.
*/
void drawIconGlyphCached (juce::Graphics& g, juce::juce_wchar codePoint, juce::Rectangle<float> area);

/**
    Draws an icon by identifier into the area in the colour, leaving the graphics context as it
    was.

    An identifier below -1 is an icon of the icon registry (SvCustomIcons::drawIcon(): its black
    recoloured, fitted and centred); nothing is drawn while the registry does not exist. Any other
    identifier is a code point of the solid icon face, drawn as drawIconGlyph() with style 0 does
    (at the height of the largest square inside the area, centred on it, not clipped to it); a
    code point the face lacks, 0 included, draws nothing.
*/
void drawIconFontGlyphAtSize (juce::Graphics& g, int iconId, juce::Rectangle<float> area,
                              juce::Colour colour);
