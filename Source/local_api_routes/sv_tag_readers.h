#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    What the tag, status and trigger routes read from a request and the addresses they hand to
    the navigation, as pure functions over texts: the second decoding of a query value, the tag
    uuid of a path piece, the form of a folder path handed in, and the internal addresses of the
    trigger routes. Nothing here touches a connection, the catalogue or the disk, so each can be
    driven with any bytes (the fuzz target does) and none throws.
*/
namespace TagReaders
{
/** A value decoded once more as a query component: every "+" becomes a blank and every "%"
    followed by two hexadecimal digits becomes that byte; any other "%" stays. The bytes are then
    read as UTF-8 with malformed sequences replaced, so a peer's bytes never make a malformed
    text.
*/
juce::String decodeQueryComponent (const juce::String& value);

/** True when the value, decoded by decodeQueryComponent(), is the word "true" in any case. */
bool isTrueAfterDecoding (const juce::String& value);

/** The tag uuid a path piece spells: 32 hexadecimal digits in any case, bare or hyphenated
    8-4-4-4-12. Anything else, an empty piece included, gives the null uuid, which the caller
    treats as no uuid; a stray character is never skipped over to make a uuid of the rest.
*/
juce::Uuid tagUuidFromWildcard (const juce::String& wildcard);

/** True when a folder path handed in from outside is absolute on this system: it begins with
    "/". Whether it then names an acceptable folder is the user content system's check.
*/
bool isAbsolutePathText (const juce::String& path);

//==============================================================================
/** The text percent-encoded byte by byte (UTF-8): letters, digits and "-._~" stay, every other
    byte becomes "%" and two upper-case hexadecimal digits. The result holds no "&", "=", "#",
    "?", "/", "+", "%" or blank of its own, so it cannot end or add a part of an address.
*/
juce::String encodeAddressComponent (const juce::String& text);

/** The library address: "sonivault://library" alone for an empty text, else followed by "/" and
    the text encoded with encodeAddressComponent(), so that it stays one path piece.
*/
juce::String libraryAddress (const juce::String& uuidText);

/** The search address: "sonivault://search?" and the query "text=" + text (only when the text is
    not empty), then "tag=" + value for each tag value in order, "&" only between parts. Every
    value is encoded with encodeAddressComponent(), so decoding the address once gives the text
    and the tag values back as they were given.
*/
juce::String searchAddress (const juce::String& text, const juce::StringArray& tagValues);
} // namespace TagReaders
