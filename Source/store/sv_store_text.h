#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The plain text of server markup: every tag removed (from a "<" to the first ">" after it; a
    ">" before any "<" stays, and a "<" without a later ">" ends the stripping, leaving the rest
    as it is), then the HTML character references decoded (decodeCharacterReferences(): one that
    cannot be decoded stays unchanged), then leading and trailing white space removed.

    A reference standing for the zero character gives nothing, since no text can hold it.
*/
juce::String stripMarkup (const juce::String& text);

/** The longest server text a tile lays out or draws; the rest is dropped before layout, so a
    runaway description costs no more than a long one.
*/
inline constexpr int maxStoreTextLength = 2000;

/** The text cut to maxStoreTextLength characters. */
juce::String capStoreText (const juce::String& text);

/** A store description's first sentence: the text up to and including the full stop of its
    first ". ", when that comes after the first character; otherwise the whole text.
*/
juce::String firstSentenceOf (const juce::String& text);

/** The text layoutTextWithEllipsis() shows: the (capped) text itself when it takes at most
    maxLines lines at that width, else its shortened form ending in "...".
*/
juce::String fitTextToLines (const juce::Font& font, float width, const juce::String& text, int maxLines);

/**
    Lays the text out word-wrapped at the area's width in at most maxLines lines. A text that
    needs more is cut 4 characters before the start of the first line that does not fit (never
    before the text's start), ends with "..." and is laid out again in the area.
*/
juce::TextLayout layoutTextWithEllipsis (const juce::Font& font, juce::Rectangle<float> area,
                                         const juce::String& text, juce::Colour colour, int maxLines,
                                         juce::Justification justification);
