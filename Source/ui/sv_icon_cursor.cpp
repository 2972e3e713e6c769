/*
 * Renders an icon glyph in two passes onto a transparent square image and wraps that image as a
 * mouse cursor.
 */
#include "sv_icon_cursor.h"

#include "sv_icon_glyphs.h"

juce::Image makeIconCursorImage (juce::juce_wchar codePoint)
{
    constexpr int side = 20;

    juce::Image image (juce::Image::ARGB, side, side, true);
    juce::Graphics g (image);

    g.setColour (juce::Colours::black);
    drawIconGlyphCached (g, codePoint, {0.0f, 0.0f, (float)side, (float)side});

    // Must come second: the white glyph, in a centred 16-pixel square (20 - 4), covers part of the
    // larger black one, leaving dark edges.
    g.setColour (juce::Colours::white);
    drawIconGlyphCached (g, codePoint, {2.0f, 2.0f, (float)side - 4.0f, (float)side - 4.0f});

    return image;
}

juce::MouseCursor makeIconCursor (juce::juce_wchar codePoint, juce::Point<int> hotSpot)
{
    return juce::MouseCursor (juce::ScaledImage (makeIconCursorImage (codePoint), 1.0), hotSpot);
}
