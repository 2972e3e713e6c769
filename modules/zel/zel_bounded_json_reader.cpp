#include "zel_bounded_json_reader.h"

// Compiled into the fuzz targets with juce_core alone.

namespace zel
{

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

    text = bytes.toUTF8();
    return juce::Result::ok();
}

} // namespace zel
