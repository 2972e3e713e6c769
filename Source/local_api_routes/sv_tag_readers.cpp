/*
 * Checks and decodes texts taken from requests and, in the other direction, builds internal
 * addresses out of texts. The truth test rests on the component decoder, and both address builders
 * pass every variable part through the one encoder, so a change to the bytes it keeps changes
 * both. No state is shared and no call has to come before another.
 */
#include "sv_tag_readers.h"

#include <local_api/sv_local_api_text.h>

namespace
{
bool isHexDigit (juce::juce_wchar c)
{
    return juce::CharacterFunctions::getHexDigitValue (c) >= 0;
}
} // namespace

namespace TagReaders
{
juce::String decodeQueryComponent (const juce::String& value)
{
    return LocalApiText::decodeFormValue (value.toStdString());
}

bool isTrueAfterDecoding (const juce::String& value)
{
    return decodeQueryComponent (value).equalsIgnoreCase ("true");
}

juce::Uuid tagUuidFromWildcard (const juce::String& wildcard)
{
    const auto hyphenated = wildcard.length() == 36;

    if (!hyphenated && wildcard.length() != 32)
        return juce::Uuid::null();

    // JUCE builds a uuid from text by skipping whatever is not hexadecimal, so each character is
    // checked here first. With 36 characters the hyphens stand at 8, 13, 18 and 23; anywhere else
    // a hyphen fails the digit test.
    for (int i = 0; i < wildcard.length(); ++i)
    {
        const auto c = wildcard[i];
        const auto hyphenHere = hyphenated && (i == 8 || i == 13 || i == 18 || i == 23);

        if (hyphenHere ? c != '-' : !isHexDigit (c))
            return juce::Uuid::null();
    }

    return juce::Uuid (wildcard);
}

bool isAbsolutePathText (const juce::String& path)
{
    return path.startsWithChar ('/');
}

//==============================================================================
juce::String encodeAddressComponent (const juce::String& text)
{
    static const char* const hexDigits = "0123456789ABCDEF";
    const std::string bytes = text.toStdString();
    std::string encoded;
    encoded.reserve (bytes.size() * 3);

    for (const auto c : bytes)
    {
        // A plain char may be signed, and a byte above 127 would then give a negative index into
        // hexDigits. "é" is the bytes C3 A9 and becomes "%C3%A9".
        const auto byte = (unsigned char)c;

        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~')
        {
            encoded.push_back (c);
        }
        else
        {
            encoded.push_back ('%');
            encoded.push_back (hexDigits[byte >> 4]);
            encoded.push_back (hexDigits[byte & 15]);
        }
    }

    return juce::String (encoded);
}

juce::String libraryAddress (const juce::String& uuidText)
{
    const juce::String address ("sonivault://library");
    return uuidText.isEmpty() ? address : address + "/" + encodeAddressComponent (uuidText);
}

juce::String searchAddress (const juce::String& text, const juce::StringArray& tagValues)
{
    juce::String query;

    if (text.isNotEmpty())
        query << "text=" << encodeAddressComponent (text);

    for (const auto& tag : tagValues)
    {
        if (query.isNotEmpty())
            query << "&";

        query << "tag=" << encodeAddressComponent (tag);
    }

    return "sonivault://search?" + query;
}
} // namespace TagReaders
