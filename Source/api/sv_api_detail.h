#pragma once

// Small helpers that the cloud API client's source files share; internal to Source/api.

#include <juce_core/juce_core.h>

#include <network/sv_web_input_stream.h>

#include <limits>

namespace sv_api_detail
{
/** The first direct child of exactly this name: the service's tag names are case-sensitive,
    and JUCE's own lookup (getChildByName) is not.
*/
inline const juce::XmlElement* firstChild (const juce::XmlElement& element, const char* name)
{
    for (auto* child : element.getChildIterator())
        if (child->getTagName() == name)
            return child;

    return nullptr;
}

/** The text of the first direct child of exactly this name; the fallback when there is none. */
inline juce::String exactChildText (const juce::XmlElement& element, const char* name,
                                    const juce::String& fallback = {})
{
    if (auto* child = firstChild (element, name))
        return child->getAllSubText();

    return fallback;
}

/** Whether the element's tag is the name, letter case ignored. JUCE's hasTagName() and
    getChildByName() match so too, but assert when the case differs, which an answer may.
*/
inline bool hasTagNameIgnoringCase (const juce::XmlElement& element, const char* name)
{
    return element.getTagName().equalsIgnoreCase (name);
}

/** The first direct child of that name, letter case ignored; nullptr when there is none. */
inline const juce::XmlElement* childIgnoringCase (const juce::XmlElement& element, const char* name)
{
    for (auto* child : element.getChildIterator())
        if (hasTagNameIgnoringCase (*child, name))
            return child;

    return nullptr;
}

/** The text of an element's first child of that name, letter case ignored; empty when there is
    none.
*/
inline juce::String namedChildText (const juce::XmlElement& element, const char* name)
{
    if (auto* child = childIgnoringCase (element, name))
        return child->getAllSubText();

    return {};
}

/** Leading decimal digits after optional blanks and an optional sign; 0 when there are
    none. Digits beyond the 64-bit range give the largest (or, negative, the smallest) value
    instead of overflowing.
*/
inline juce::int64 leadingInteger (const juce::String& text)
{
    // Kept in a variable: text with leading blanks trims to a new string, which a pointer into
    // the temporary would outlive.
    const auto trimmed = text.trimStart();
    auto t = trimmed.getCharPointer();
    bool negative = false;

    if (*t == '-' || *t == '+')
        negative = (t.getAndAdvance() == '-');

    // Accumulated as a negative number, whose range reaches the smallest value as well.
    constexpr auto lowest = std::numeric_limits<juce::int64>::min();
    juce::int64 value = 0;
    bool clipped = false;

    while (t.isDigit())
    {
        const auto digit = (juce::int64) (t.getAndAdvance() - '0');

        if (clipped || value < (lowest + digit) / 10)
            clipped = true;
        else
            value = value * 10 - digit;
    }

    if (clipped)
        return negative ? lowest : std::numeric_limits<juce::int64>::max();

    if (negative)
        return value;

    return value == lowest ? std::numeric_limits<juce::int64>::max() : -value;
}

/** The null uuid for an empty text; otherwise whatever juce::Uuid reads from it. */
inline juce::Uuid uuidFromText (const juce::String& text)
{
    return text.isEmpty() ? juce::Uuid::null() : juce::Uuid (text);
}

/** GenericApi::log writes any level but 0 to 2 without a prefix. */
constexpr int plainLogLine = -1;

/** How a capped read of a body ended. */
enum class BodyRead
{
    complete,
    failed,
    tooLarge
};

/**
    Reads the body of a connected stream into `body`, at most maxBytes of it: a longer body,
    announced or read, is refused, so an address named by the service's data cannot make the
    client keep more in memory than the caller expects. Only a body that arrived whole counts.
*/
inline BodyRead readCappedBody (SvWebInputStream& stream, int maxBytes, juce::MemoryBlock& body)
{
    const auto announced = stream.getTotalLength();

    if (announced > maxBytes)
        return BodyRead::tooLarge;

    juce::MemoryOutputStream out (body, false);
    juce::HeapBlock<char> buffer (8192);

    for (;;)
    {
        const auto got = stream.read (buffer, 8192);

        if (got <= 0)
            break;

        if (out.getDataSize() + (size_t)got > (size_t)maxBytes)
            return BodyRead::tooLarge;

        out.write (buffer, (size_t)got);
    }

    out.flush();
    return !stream.isError() && (announced < 0 || (juce::int64)body.getSize() == announced)
               ? BodyRead::complete
               : BodyRead::failed;
}
} // namespace sv_api_detail
