#include "zel_bounded_xml_reader.h"

#include <cstring>
#include <set>
#include <vector>

// Compiled into the fuzz targets with juce_core and juce_data_structures alone.

namespace zel
{
namespace
{
using CharPointer = juce::String::CharPointerType;

/** The characters juce::XmlDocument takes into a tag or attribute name, so that the check ends
    each name where the parser does.
*/
bool isXmlNameChar (juce::juce_wchar c) noexcept
{
    // Letters, digits and "_-:." below 160, as a bit table: the parser's own.
    static constexpr juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

    const auto code = (juce::uint32) c;

    if (code < 160)
        return (legalChars[code >> 5] & (1u << (code & 31))) != 0;

    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

/** What XmlElement takes as a name's first character and as the others; it asserts on names
    that break these, so a name the parser reads is accepted only when they hold too.
*/
bool isXmlNameStartChar (juce::juce_wchar c) noexcept
{
    return c == ':' || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
        || (c >= 0xc0 && c <= 0xd6) || (c >= 0xd8 && c <= 0xf6) || (c >= 0xf8 && c <= 0x2ff)
        || (c >= 0x370 && c <= 0x37d) || (c >= 0x37f && c <= 0x1fff) || (c >= 0x200c && c <= 0x200d)
        || (c >= 0x2070 && c <= 0x218f) || (c >= 0x2c00 && c <= 0x2fef) || (c >= 0x3001 && c <= 0xd7ff)
        || (c >= 0xf900 && c <= 0xfdcf) || (c >= 0xfdf0 && c <= 0xfffd) || (c >= 0x10000 && c <= 0xeffff);
}

bool isXmlNameBodyChar (juce::juce_wchar c) noexcept
{
    return isXmlNameStartChar (c) || c == '-' || c == '.' || c == 0xb7 || (c >= '0' && c <= '9')
        || (c >= 0x300 && c <= 0x36f) || (c >= 0x203f && c <= 0x2040);
}

bool startsWith (CharPointer p, const char* ascii) noexcept
{
    return p.compareUpTo (juce::CharPointer_ASCII (ascii), (int) std::strlen (ascii)) == 0;
}

/** Moves p past the first occurrence of ascii; false, leaving p alone, when there is none. */
bool skipPast (CharPointer& p, const char* ascii) noexcept
{
    const auto length = (int) std::strlen (ascii);

    // Ends where a character reads as 0, as the parser's searches do: an overlong sequence
    // in the middle of the text can read so.
    for (auto q = p; *q != 0; ++q)
    {
        if (startsWith (q, ascii))
        {
            p = q + length;
            return true;
        }
    }

    return false;
}

/**
    Walks a document as juce::XmlDocument does, but with the open elements counted instead of
    recursed into. Whatever the parser would take differently from this walk (a missing '=' or
    quote, a name after a gap, a stray '<!' inside an element) is refused rather than followed,
    so every text accepted here is parsed with the same nesting.
*/
class XmlLimitChecker
{
public:
    XmlLimitChecker (const juce::String& textToCheck, const XmlReadLimits& readLimits)
        : p (textToCheck.getCharPointer()), limits (readLimits)
    {
    }

    juce::Result check()
    {
        if (*p == 0)
            return fail ("the document is empty");

        if (!skipMisc())
            return error;

        if (startsWith (p, "<!DOCTYPE"))
        {
            // The parser keeps the declaration aside, balancing angle brackets; it is only ever
            // consulted for entities, which are refused below.
            p += 9;

            for (int open = 1; open > 0;)
            {
                const auto c = p.getAndAdvance();

                if (c == 0)
                    return fail ("the document type declaration is not closed");

                if (c == '<')
                    ++open;
                else if (c == '>')
                    --open;
            }

            if (!skipMisc())
                return error;
        }

        if (*p != '<')
            return fail ("no document element");

        int depth = 0;

        for (;;)
        {
            // p is at the '<' of an element's start tag.
            ++p;

            if (!isXmlNameChar (*p))
                return fail ("a tag name is missing");

            if (++depth > limits.maxDepth)
                return fail ("elements are nested more than " + juce::String (limits.maxDepth) + " deep");

            if (!readName())
                return error;

            bool hasContent = false;

            if (!readAttributes (hasContent))
                return error;

            if (!hasContent)
            {
                if (--depth == 0)
                    return juce::Result::ok();
            }

            // The content of the innermost open element, up to the start of a child or the end
            // of an element.
            for (;;)
            {
                bool skippedInstruction = false;

                if (!skipMisc (&skippedInstruction))
                    return error;

                if (*p == 0)
                    return fail ("an element is not closed");

                // The parser reads text from where it began to look for content, stops at the
                // instruction again and never moves on.
                if (skippedInstruction && *p != '<')
                    return fail ("a processing instruction is followed by text");

                if (*p == '<')
                {
                    if (p[1] == '/')
                    {
                        if (!skipPast (p, ">"))
                            return fail ("an end tag is not closed");

                        if (--depth == 0)
                            return juce::Result::ok();

                        continue;
                    }

                    if (startsWith (p, "<![CDATA["))
                    {
                        p += 9;

                        if (!skipPast (p, "]]>"))
                            return fail ("a CDATA section is not closed");

                        continue;
                    }

                    break; // a child element
                }

                if (!readText())
                    return error;
            }
        }
    }

private:
    juce::Result fail (const juce::String& reason)
    {
        error = juce::Result::fail ("The XML cannot be read: " + reason);
        return error;
    }

    /** Whitespace, comments and processing instructions, as the parser passes over them. */
    bool skipMisc (bool* skippedInstruction = nullptr)
    {
        for (;;)
        {
            p.incrementToEndOfWhitespace();

            if (startsWith (p, "<!--"))
            {
                p += 4;

                if (!skipPast (p, "-->"))
                {
                    fail ("a comment is not closed");
                    return false;
                }
            }
            else if (startsWith (p, "<?"))
            {
                p += 2;

                if (skippedInstruction != nullptr)
                    *skippedInstruction = true;

                if (!skipPast (p, "?>"))
                {
                    fail ("a processing instruction is not closed");
                    return false;
                }
            }
            else
            {
                return true;
            }
        }
    }

    /** A tag or attribute name, as far as the parser takes it. */
    bool readName()
    {
        if (!isXmlNameStartChar (*p))
        {
            fail ("a name starts with a character names cannot start with");
            return false;
        }

        for (++p; isXmlNameChar (*p); ++p)
        {
            if (!isXmlNameBodyChar (*p))
            {
                fail ("a name holds a character names cannot hold");
                return false;
            }
        }

        return true;
    }

    /** The attributes after a tag name, up to and past the '>' or '/>' that ends the tag. */
    bool readAttributes (bool& hasContent)
    {
        for (int count = 0;;)
        {
            if (!skipMisc())
                return false;

            if (*p == '/' && p[1] == '>')
            {
                p += 2;
                hasContent = false;
                return true;
            }

            if (*p == '>')
            {
                ++p;
                hasContent = true;
                return true;
            }

            if (!isXmlNameChar (*p))
            {
                fail (*p == 0 ? "a tag is not closed" : "a tag holds an illegal character");
                return false;
            }

            if (++count > limits.maxAttributesPerElement)
            {
                fail ("an element has more than " + juce::String (limits.maxAttributesPerElement) + " attributes");
                return false;
            }

            if (!readName())
                return false;

            if (!skipMisc())
                return false;

            if (*p != '=')
            {
                fail ("an attribute has no value");
                return false;
            }

            ++p;

            if (!skipMisc())
                return false;

            const auto quote = *p;

            if (quote != '"' && quote != '\'')
            {
                fail ("an attribute value is not quoted");
                return false;
            }

            for (++p;;)
            {
                const auto c = *p;

                if (c == 0)
                {
                    fail ("an attribute value is not closed");
                    return false;
                }

                if (c == quote)
                {
                    ++p;
                    break;
                }

                if (c == '&')
                {
                    if (!readEntity())
                        return false;
                }
                else
                {
                    ++p;
                }
            }
        }
    }

    /** A run of character data, up to the next '<' that is not a comment's. */
    bool readText()
    {
        for (;;)
        {
            const auto c = *p;

            if (c == 0)
            {
                fail ("an element is not closed");
                return false;
            }

            if (c == '<')
            {
                if (!startsWith (p, "<!--"))
                    return true;

                p += 4;

                if (!skipPast (p, "-->"))
                {
                    fail ("a comment is not closed");
                    return false;
                }
            }
            else if (c == '&')
            {
                if (!readEntity())
                    return false;
            }
            else
            {
                ++p;
            }
        }
    }

    /** An entity reference at p: one of the five predefined or a character reference. */
    bool readEntity()
    {
        ++p;

        for (auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = (int) std::strlen (name);

            if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
            {
                p += length;
                return true;
            }
        }

        if (*p != '#')
        {
            fail ("an entity other than a character reference is used");
            return false;
        }

        ++p;
        const bool hex = (*p == 'x' || *p == 'X');

        if (hex)
            ++p;

        juce::int64 code = 0;
        int digits = 0;

        for (; *p != ';'; ++p)
        {
            const auto value = hex ? juce::CharacterFunctions::getHexDigitValue (*p)
                                   : ((*p >= '0' && *p <= '9') ? (int) (*p - '0') : -1);

            if (value < 0 || ++digits > 8)
            {
                fail ("a character reference is malformed");
                return false;
            }

            code = code * (hex ? 16 : 10) + value;
        }

        ++p;

        if (digits == 0 || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        {
            fail ("a character reference names no character");
            return false;
        }

        return true;
    }

    CharPointer p;
    const XmlReadLimits& limits;
    juce::Result error = juce::Result::ok();
};

/**
    True when the text's bytes are UTF-8 in its one shortest form, without a character 0 or a
    surrogate. Text made from unchecked bytes can hold broken sequences, over which stepping
    ahead and reading a character move by different amounts (the first even past the end), and
    String's own check lets overlong forms through: a name or a search could then see a
    different character, or a 0, where the bytes hold another.
*/
bool isStrictUtf8 (const juce::String& text, size_t numBytes)
{
    const auto* start = text.toRawUTF8();

    if (!juce::CharPointer_UTF8::isValidString (start, (int) numBytes))
        return false;

    const auto* end = start + numBytes;

    for (juce::CharPointer_UTF8 p (start); p.getAddress() < end;)
    {
        const auto* before = p.getAddress();
        const auto c = p.getAndAdvance();

        if (c == 0 || (c >= 0xd800 && c <= 0xdfff) || (juce::uint32) c > 0x10ffff)
            return false;

        if ((size_t) (p.getAddress() - before) != juce::CharPointer_UTF8::getBytesRequiredFor (c))
            return false;
    }

    return true;
}

/**
    True when a binary attribute's value ("<size>.<base64>") gives a size its text can fill.
    MemoryBlock::fromBase64Encoding() allocates the size before decoding: a negative one wraps
    to an impossible allocation, a huge one takes gigabytes for nothing.
*/
bool binaryValueIsWhole (const juce::String& value)
{
    const auto dot = value.indexOfChar ('.');

    if (dot <= 0 || dot > 9 || !value.substring (0, dot).containsOnly ("0123456789"))
        return false;

    const auto size = value.substring (0, dot).getLargeIntValue();
    return size <= (juce::int64) (value.length() - dot - 1) * 3 / 4 + 3;
}

/** The property an attribute gives a value tree, as juce::NamedValueSet::setFromXmlAttributes()
    names it: a "base64:" attribute whose value decodes is named after what follows the prefix.
*/
juce::String propertyNameOf (const juce::String& name, const juce::String& value)
{
    if (name.startsWith ("base64:"))
    {
        juce::MemoryBlock decoded;

        if (decoded.fromBase64Encoding (value))
            return name.substring (7);
    }

    return name;
}

/** Leaves the element the attributes fromXml() can take, in their order. It drops binary values
    that are not whole (see binaryValueIsWhole()) and a "base64:" name with nothing after it,
    which would name a property by nothing. It keeps only the first of the attributes that give
    the same property ("a" twice, or "a" and "base64:a"): fromXml() would keep them all in one
    tree, where getProperty() reads the first and removeProperty() removes only the first, while
    the writer keeps one per name, so the tree would say one thing when read and another once
    saved and read again.
*/
void keepReadableAttributes (juce::XmlElement& element)
{
    std::set<juce::String> seen;
    std::vector<std::pair<juce::String, juce::String>> kept;

    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto name = element.getAttributeName (i);
        const auto value = element.getAttributeValue (i);

        if (name.startsWith ("base64:") && (name.length() == 7 || !binaryValueIsWhole (value)))
            continue;

        if (seen.insert (propertyNameOf (name, value)).second)
            kept.emplace_back (name, value);
    }

    if ((int) kept.size() == element.getNumAttributes())
        return;

    element.removeAllAttributes();

    for (const auto& [name, value] : kept)
        element.setAttribute (name, value);
}

juce::Result checkFileSize (const juce::File& file, const XmlReadLimits& limits)
{
    if (!file.existsAsFile())
        return juce::Result::fail ("The file does not exist: " + file.getFullPathName());

    if (file.getSize() > limits.maxBytes)
        return juce::Result::fail ("The file is too large to be read as XML: " + file.getFullPathName());

    return juce::Result::ok();
}
} // namespace

//==============================================================================
juce::Result checkXmlWithinLimits (const juce::String& text, const XmlReadLimits& limits)
{
    const auto numBytes = text.getNumBytesAsUTF8();

    if ((juce::int64) numBytes > limits.maxBytes)
        return juce::Result::fail ("The XML cannot be read: the text is larger than "
                                   + juce::String (limits.maxBytes) + " bytes");

    if (!isStrictUtf8 (text, numBytes))
        return juce::Result::fail ("The XML cannot be read: the text is not valid UTF-8");

    return XmlLimitChecker (text, limits).check();
}

std::unique_ptr<juce::XmlElement> readBoundedXml (const juce::String& text, const XmlReadLimits& limits,
                                                  juce::String* error)
{
    const auto checked = checkXmlWithinLimits (text, limits);

    if (checked.failed())
    {
        if (error != nullptr)
            *error = checked.getErrorMessage();

        return nullptr;
    }

    // Parsed from the text alone, with no input source: nothing outside it is ever read.
    juce::XmlDocument document (text);
    auto xml = document.getDocumentElement();

    if (xml == nullptr && error != nullptr)
        *error = "The XML cannot be read: " + document.getLastParseError();

    return xml;
}

std::unique_ptr<juce::XmlElement> readBoundedXml (const juce::File& file, const XmlReadLimits& limits,
                                                  juce::String* error)
{
    const auto size = checkFileSize (file, limits);

    if (size.failed())
    {
        if (error != nullptr)
            *error = size.getErrorMessage();

        return nullptr;
    }

    return readBoundedXml (file.loadFileAsString(), limits, error);
}

juce::ValueTree valueTreeFromBoundedXml (juce::XmlElement& xml)
{
    if (xml.isTextElement())
        return {};

    // Value trees hold no text, and fromXml() asserts on each text element it meets.
    std::vector<juce::XmlElement*> pending { &xml };

    while (!pending.empty())
    {
        auto* element = pending.back();
        pending.pop_back();
        element->deleteAllTextElements();
        keepReadableAttributes (*element);

        for (auto* child : element->getChildIterator())
            pending.push_back (child);
    }

    return juce::ValueTree::fromXml (xml);
}

juce::ValueTree readBoundedXmlValueTree (const juce::String& text, const XmlReadLimits& limits)
{
    if (auto xml = readBoundedXml (text, limits))
        return valueTreeFromBoundedXml (*xml);

    return {};
}

juce::ValueTree readBoundedXmlValueTree (const juce::File& file, const XmlReadLimits& limits)
{
    if (auto xml = readBoundedXml (file, limits))
        return valueTreeFromBoundedXml (*xml);

    return {};
}
} // namespace zel
