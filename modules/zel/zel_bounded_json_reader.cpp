#include "zel_bounded_json_reader.h"

// Compiled into the fuzz targets with juce_core alone.

#include <vector>

namespace zel
{

namespace
{
/** The length of the well-formed UTF-8 sequence at bytes[at] (its one shortest form, no
    surrogate, nothing above U+10FFFF), or 0 when none starts there.
*/
size_t wellFormedUtf8Length (const unsigned char* bytes, size_t size, size_t at)
{
    const auto lead = bytes[at];

    if (lead < 0x80)
        return 1;

    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;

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

    if (size - at < length || bytes[at + 1] < low || bytes[at + 1] > high)
        return 0;

    for (size_t i = 2; i < length; ++i)
        if (bytes[at + i] < 0x80 || bytes[at + i] > 0xbf)
            return 0;

    return length;
}

/** Bytes as text, each byte that starts no well-formed UTF-8 sequence replaced by U+FFFD: text
    made from broken sequences is read differently by each of JUCE's steps over it, the parser's
    included, which may then step past its end.
*/
juce::String textFromUtf8Bytes (const char* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (data);
    size_t at = 0;

    while (at < size)
    {
        const auto length = wellFormedUtf8Length (bytes, size, at);

        if (length == 0)
            break;

        at += length;
    }

    if (at == size)
        return juce::String::fromUTF8 (data, (int)size);

    juce::MemoryOutputStream clean (size + 16);
    clean.write (data, at);

    while (at < size)
    {
        const auto length = wellFormedUtf8Length (bytes, size, at);

        if (length == 0)
        {
            clean.write ("\xef\xbf\xbd", 3);
            ++at;
        }
        else
        {
            clean.write (data + at, length);
            at += length;
        }
    }

    return juce::String::fromUTF8 (static_cast<const char*> (clean.getData()), (int)clean.getDataSize());
}
/** What, outside strings (skipped as the depth check skips them), JUCE's parser would assert on
    and then misread: a minus sign followed by anything but a digit once blanks are passed over
    (the parser takes it as the number's first digit), or an empty string where an object's key
    stands (no juce::Identifier can be empty). Empty when there is none. Called after the depth
    check, so the containers' stack is bounded.
*/
juce::String findWhatTheParserAssertsOn (const juce::String& text)
{
    const auto skipBlanks = [] (juce::String::CharPointerType p)
    {
        while (!p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
            ++p;

        return p;
    };

    juce::juce_wchar quote = 0;
    bool stringIsEmpty = false, stringIsKey = false;
    juce::juce_wchar lastMark = 0;   // the last character outside strings that is no blank
    juce::juce_wchar markBefore = 0; // the one before it
    constexpr int maxIntegerDigits = 18, maxExponentDigits = 9;
    std::vector<bool> inObject;   // per open container: whether it is an object

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (quote != 0)
        {
            if (c == '\\')
            {
                stringIsEmpty = false;

                if (p.isEmpty())
                    break;

                ++p;
            }
            else if (c == quote)
            {
                quote = 0;

                if (stringIsEmpty && stringIsKey)
                    return "JSON syntax error: an object has an empty key";

                markBefore = lastMark;
                lastMark = c;
            }
            else
            {
                stringIsEmpty = false;
            }
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
            stringIsEmpty = true;
            stringIsKey = !inObject.empty() && inObject.back() && (lastMark == '{' || lastMark == ',');
        }
        else if (c == '-')
        {
            const auto next = *skipBlanks (p);

            if (next < '0' || next > '9')
                return "JSON syntax error: a minus sign is not followed by a digit";

            markBefore = lastMark;
            lastMark = c;
        }
        else if (c >= '0' && c <= '9')
        {
            // A number's first digits are read into a 64-bit integer before the parser looks for
            // a point or an exponent, and more than 18 of them may overflow it. Digits after a
            // point are read as a double's, which takes any number of them.
            const auto startsNumber = !((lastMark >= '0' && lastMark <= '9') || lastMark == '.' || lastMark == 'e'
                                        || lastMark == 'E' || lastMark == '+'
                                        || (lastMark == '-' && (markBefore == 'e' || markBefore == 'E')));
            // An exponent is read into an int, which more than 9 digits (past its leading zeros)
            // may overflow.
            const auto isExponent = lastMark == 'e' || lastMark == 'E'
                                    || ((lastMark == '+' || lastMark == '-') && (markBefore == 'e' || markBefore == 'E'));
            auto digits = 1, significantDigits = c == '0' ? 0 : 1;

            for (; *p >= '0' && *p <= '9'; ++p)
            {
                ++digits;

                if (significantDigits > 0 || *p != '0')
                    ++significantDigits;
            }

            if (startsNumber && digits > maxIntegerDigits)
                return "JSON number error: more than " + juce::String (maxIntegerDigits) +
                       " digits before a number's point";

            if (isExponent && significantDigits > maxExponentDigits)
                return "JSON number error: more than " + juce::String (maxExponentDigits) +
                       " digits in an exponent";

            markBefore = lastMark;
            lastMark = c;
        }
        else if (!juce::CharacterFunctions::isWhitespace (c))
        {
            if (c == '{' || c == '[')
                inObject.push_back (c == '{');
            else if ((c == '}' || c == ']') && !inObject.empty())
                inObject.pop_back();

            markBefore = lastMark;
            lastMark = c;
        }
    }

    return {};
}
} // namespace

juce::Result checkJsonWithinLimits (const char* text, size_t numBytes, const JsonReadLimits& limits)
{
    if ((juce::uint64)numBytes > (juce::uint64)juce::jmax ((juce::int64)0, limits.maxBytes))
        return juce::Result::fail ("The JSON text is larger than " + juce::String (limits.maxBytes) +
                                   " bytes");

    int depth = 0;
    char quote = 0; // the quote of the string being skipped, 0 outside strings

    for (size_t i = 0; i < numBytes; ++i)
    {
        const auto c = text[i];

        if (quote != 0)
        {
            // The byte after a backslash is taken whatever it is; a multi-byte character's
            // further bytes are never a quote or a bracket.
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > limits.maxDepth)
                return juce::Result::fail ("The JSON text nests deeper than " +
                                           juce::String (limits.maxDepth) + " levels");
        }
        else if (c == ']' || c == '}')
        {
            // A surplus closing bracket is the parser's to refuse; it must not hide an opening.
            depth = juce::jmax (0, depth - 1);
        }
        else if (c == 0)
        {
            // Both parsers stop at a zero byte (JUCE's as the text's end, nlohmann's as an error).
            break;
        }
    }

    return juce::Result::ok();
}

juce::Result checkJsonWithinLimits (const juce::String& text, const JsonReadLimits& limits)
{
    return checkJsonWithinLimits (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits);
}

juce::Result readBoundedJson (const juce::String& text, juce::var& result, const JsonReadLimits& limits)
{
    result = juce::var();
    const auto check = checkJsonWithinLimits (text, limits);

    if (check.failed())
        return check;

    if (const auto error = findWhatTheParserAssertsOn (text); error.isNotEmpty())
        return juce::Result::fail (error);

    auto parsed = juce::JSON::parse (text, result);

    if (parsed.failed())
        result = juce::var();

    return parsed;
}


juce::Result readTextWithinSize (juce::InputStream& in, juce::int64 maxBytes, juce::String& text,
                                 int timeLimitMs)
{
    const auto tooLarge =
        juce::Result::fail ("The text is larger than " + juce::String (maxBytes) + " bytes");

    if (in.getTotalLength() > maxBytes)
        return tooLarge;

    juce::MemoryOutputStream bytes;
    char buffer[16384];
    const auto started = juce::Time::getMillisecondCounter();

    for (;;)
    {
        if (timeLimitMs > 0 && juce::Time::getMillisecondCounter() - started >= (juce::uint32)timeLimitMs)
            return juce::Result::fail ("The text took longer than " + juce::String (timeLimitMs) +
                                       " ms to arrive");

        const auto numRead = in.read (buffer, (int)sizeof (buffer));

        if (numRead <= 0)
            break;

        if ((juce::int64)bytes.getDataSize() + numRead > maxBytes)
            return tooLarge;

        bytes.write (buffer, (size_t)numRead);
    }

    text = textFromUtf8Bytes (static_cast<const char*> (bytes.getData()), bytes.getDataSize());
    return juce::Result::ok();
}

} // namespace zel
