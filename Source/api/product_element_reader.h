#pragma once

#include <juce_core/juce_core.h>

#include <string>

//==============================================================================
/**
    Cuts the "<product>" ... "</product>" elements out of a stream, one at a time, so that the
    archive never has to be held or parsed as a whole.
*/
class ProductElementReader
{
public:
    enum class Result
    {
        element,   ///< an element was read
        end,       ///< the stream ended outside any element
        truncated, ///< the stream ended inside an element
        oversized  ///< an element grew beyond the size limit
    };

    /** Reads from source, which must outlive the reader; an element longer than
        maxElementBytesToUse is not read.
    */
    ProductElementReader (juce::InputStream& source, size_t maxElementBytesToUse)
        : stream (source), maxElementBytes (maxElementBytesToUse)
    {
        element.reserve (8192);
    }

    /** Reads the next element into getElement(). */
    Result readNext()
    {
        if (!skipTo (startTag))
            return Result::end;

        element.assign (startTag);
        size_t matched = 0;

        for (;;)
        {
            const auto byte = nextByte();

            if (byte < 0)
                return Result::truncated;

            element.push_back ((char)byte);

            if (element.size() > maxElementBytes)
                return Result::oversized;

            matched = advanceMatch (endTag, matched, (char)byte);

            if (matched == endTag.size())
                return Result::element;
        }
    }

    /** The element last read, from its start tag to its end tag; empty when its bytes are not
        UTF-8, which no XML reader takes (the record is then skipped like any unreadable one).
    */
    juce::String getElement() const
    {
        if (!juce::CharPointer_UTF8::isValidString (element.data(), (int)element.size()))
            return {};

        return juce::String::fromUTF8 (element.data(), (int)element.size());
    }

private:
    /** The next byte of the stream, or -1 at its end. */
    int nextByte()
    {
        if (position == available)
        {
            available = stream.read (buffer, (int)sizeof (buffer));
            position = 0;

            if (available <= 0)
            {
                available = 0;
                return -1;
            }
        }

        return (unsigned char)buffer[position++];
    }

    /** The length of the tag matched after one more byte. Both tags hold their '<' only at the
        start, so a byte that breaks a partial match can only begin a new one when it is '<'.
    */
    static size_t advanceMatch (const std::string& tag, size_t matched, char byte)
    {
        if (byte == tag[matched])
            return matched + 1;

        return byte == tag[0] ? 1 : 0;
    }

    bool skipTo (const std::string& tag)
    {
        size_t matched = 0;

        while (matched < tag.size())
        {
            const auto byte = nextByte();

            if (byte < 0)
                return false;

            matched = advanceMatch (tag, matched, (char)byte);
        }

        return true;
    }

    const std::string startTag{"<product>"}, endTag{"</product>"};
    juce::InputStream& stream;
    const size_t maxElementBytes;
    char buffer[4096];
    int available = 0, position = 0;
    std::string element; // grows to the largest element read

    JUCE_DECLARE_NON_COPYABLE (ProductElementReader)
};
