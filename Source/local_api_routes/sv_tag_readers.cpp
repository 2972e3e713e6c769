#include "sv_tag_readers.h"

namespace
{
/** The length of the well-formed UTF-8 sequence at bytes[i], or 0 when there is none there:
    no stray continuation byte, overlong form, surrogate or value above U+10FFFF gets through.
*/
size_t wellFormedSequenceAt (const std::string& bytes, size_t i)
{
    const auto byte = [&bytes] (size_t k) { return (unsigned char)bytes[k]; };
    const auto lead = byte (i);

    if (lead < 0x80)
        return 1;

    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // the allowed range of the second byte

    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    }
    else
        return 0;

    if (i + length > bytes.size() || byte (i + 1) < low || byte (i + 1) > high)
        return 0;

    for (size_t k = 2; k < length; ++k)
        if (byte (i + k) < 0x80 || byte (i + k) > 0xbf)
            return 0;

    return length;
}

juce::String fromUtf8Replacing (const std::string& bytes)
{
    std::string clean;
    clean.reserve (bytes.size());

    for (size_t i = 0; i < bytes.size();)
    {
        if (const auto length = wellFormedSequenceAt (bytes, i); length > 0)
        {
            clean.append (bytes, i, length);
            i += length;
        }
        else
        {
            clean.append ("\xef\xbf\xbd"); // U+FFFD
            ++i;
        }
    }

    return juce::String::fromUTF8 (clean.data(), (int)clean.size());
}

bool isHexDigit (juce::juce_wchar c)
{
    return juce::CharacterFunctions::getHexDigitValue (c) >= 0;
}
} // namespace

namespace TagReaders
{
juce::String decodeQueryComponent (const juce::String& value)
{
    const std::string text = value.toStdString();
    std::string bytes;
    bytes.reserve (text.size());

    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto c = text[i];

        if (c == '+')
        {
            bytes.push_back (' ');
        }
        else if (c == '%' && i + 2 < text.size() && isHexDigit ((unsigned char)text[i + 1]) &&
                 isHexDigit ((unsigned char)text[i + 2]))
        {
            const auto high = juce::CharacterFunctions::getHexDigitValue ((unsigned char)text[i + 1]);
            const auto low = juce::CharacterFunctions::getHexDigitValue ((unsigned char)text[i + 2]);
            bytes.push_back ((char)((high << 4) | low));
            i += 2;
        }
        else
        {
            bytes.push_back (c);
        }
    }

    return fromUtf8Replacing (bytes);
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
