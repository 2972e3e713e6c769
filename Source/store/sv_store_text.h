#pragma once

#include <juce_core/juce_core.h>

/**
    The plain text of server markup: every tag removed (from a "<" to the first ">" after it; a
    ">" before any "<" stays, and a "<" without a later ">" ends the stripping, leaving the rest
    as it is), then the HTML character references decoded (decodeCharacterReferences(): one that
    cannot be decoded stays unchanged), then leading and trailing white space removed.

    A reference standing for the zero character gives nothing, since no text can hold it.
*/
juce::String stripMarkup (const juce::String& text);
