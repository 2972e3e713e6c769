/*
 * Turns the raw texts of collection and product requests into typed values, or into nothing when
 * they do not qualify. The functions share no changing state and send no answer themselves;
 * choosing the refusal is left to the caller.
 */
#include "sv_product_readers.h"

#include <local_api/sv_local_api_text.h>

namespace ProductReaders
{
std::optional<int> readProductId (const juce::String& text)
{
    // Nine digits reach at most 999999999, below the int32 limit of 2147483647, so the sum below
    // cannot overflow. Leading zeros use up the length too: "0042" is four digits and gives 42.
    if (text.length() > maxProductIdDigits || !text.containsOnly ("0123456789"))
        return std::nullopt;

    int id = 0;

    for (auto c : text)
        id = id * 10 + (int)(c - '0');

    return id;
}

bool isUuidText (const juce::String& text)
{
    const auto length = text.length();

    if (length != 32 && length != 36)
        return false;

    int digits = 0;

    for (int i = 0; i < length; ++i)
    {
        const auto c = text[i];
        const bool hyphenPlace = length == 36 && (i == 8 || i == 13 || i == 18 || i == 23);

        if (hyphenPlace ? c != '-' : juce::CharacterFunctions::getHexDigitValue (c) < 0)
            return false;

        if (!hyphenPlace)
            ++digits;
    }

    return digits == 32;
}

std::optional<juce::Uuid> readItemUuid (const juce::String& text)
{
    if (text.isEmpty())
        return std::nullopt;

    const auto uuid = LocalApiText::uuidFromText (text);

    if (uuid.isNull())
        return std::nullopt;

    return uuid;
}

bool isTrueWord (const juce::String& value)
{
    return value.equalsIgnoreCase ("true");
}

bool matchesContentType (const juce::StringArray& productContentTypes, const juce::String& wanted)
{
    return wanted.isEmpty() || productContentTypes.contains (wanted, false);
}

bool hasAudioExtension (const juce::String& name)
{
    static const juce::StringArray audioExtensions{"wav", "aif",  "aiff", "mp3", "ogg",
                                                   "m4a", "flac", "caf",  "rex", "rx2"};
    // "Kick.WAV" gives "WAV" and passes, a bare "wav" passes as a whole name, and "kick." leaves
    // an empty extension, which fails.
    const auto extension = name.contains (".") ? name.fromLastOccurrenceOf (".", false, false) : name;
    return audioExtensions.contains (extension, true);
}
} // namespace ProductReaders
