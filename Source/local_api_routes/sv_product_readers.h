#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <optional>

/*
    The collection and product routes' readers of what a peer sends: product ids, collection and
    item uuids, the yes/no words of the query string and the content-type filter. Pure functions
    over texts, so that any input can be fed to them directly.
*/
namespace ProductReaders
{
/** The most digits a product id may have: every such number fits an int32. */
constexpr int maxProductIdDigits = 9;

/**
    The product id of a path piece: only the digits 0 to 9, at most maxProductIdDigits of them,
    read as a decimal number; the empty text reads as 0. Nothing for any other text (a sign,
    a letter, a space, ten digits and more), which the routes refuse with 400.
*/
std::optional<int> readProductId (const juce::String& text);

/**
    True when the text is a uuid as a client writes one: exactly 32 hexadecimal digits (either
    case), with no hyphen or with exactly four, at the character positions 8, 13, 18 and 23.
    Braces, spaces, other hyphens or any other character make it false; so does the empty text.
*/
bool isUuidText (const juce::String& text);

/**
    The uuid of an item named by a path piece, its hexadecimal digits read in order and
    anything else skipped (LocalApiText::uuidFromText); nothing when the piece is empty or reads as the
    null uuid, which the routes answer with 400 "Invalid UUID".
*/
std::optional<juce::Uuid> readItemUuid (const juce::String& text);

/** True for a yes/no query value ("tags", "wav") that is "true" in any letter case. */
bool isTrueWord (const juce::String& value);

/**
    True when a product with these content types passes the "contentType" filter: an empty filter
    passes every product, any other only one whose list holds exactly that text (case counts).
*/
bool matchesContentType (const juce::StringArray& productContentTypes, const juce::String& wanted);

/** True when the name's extension (the text after its last "."; the whole name when it has none)
    is one of wav, aif, aiff, mp3, ogg, m4a, flac, caf, rex, rx2, ignoring case.
*/
bool hasAudioExtension (const juce::String& name);

/** "true" or "false": the yes/no texts of the collection and product bodies. */
inline nlohmann::json yesNoText (bool value)
{
    return value ? "true" : "false";
}
} // namespace ProductReaders
