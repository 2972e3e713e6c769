#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace zel
{

/**
    Caps on an XML document read from a file or a peer, which may be damaged or hostile.

    juce::XmlDocument parses elements by recursion, one level of the call stack per level of
    nesting, so a document nested a few hundred thousand deep overflows the stack; ValueTree's
    conversion and XmlElement's destructor recurse the same way. Reading through
    readBoundedXml() checks the text against these caps first and parses only what fits.
*/
struct XmlReadLimits
{
    /** Deepest nesting of elements, the document element counting as 1. */
    int maxDepth = 256;

    /** Most attributes one element may carry (each one set on a value tree costs a search of
        those before it).
    */
    int maxAttributesPerElement = 4096;

    /** Largest text, in bytes of UTF-8, that is read at all. */
    juce::int64 maxBytes = 32 * 1024 * 1024;
};

/**
    Checks that text is a document JUCE's parser can read within limits, without parsing it.

    Fails when the text is larger than the limits allow, nests deeper, gives an element more
    attributes than allowed, is cut short (an unterminated tag, quote, comment, CDATA section or
    processing instruction, an element never closed) or refers to an entity other than the five
    predefined ones and character references (the parser would look declared entities up in the
    document's DTD, expanding them without bound, and read external ones from files). The work
    is linear in the text's length and the memory constant.
*/
juce::Result checkXmlWithinLimits (const juce::String& text, const XmlReadLimits& limits = {});

/**
    Parses text as juce::parseXML() does, when checkXmlWithinLimits() accepts it.

    @returns the document element, or nullptr when the text breaks the limits or does not parse;
             error (when given) then says why.
*/
std::unique_ptr<juce::XmlElement> readBoundedXml (const juce::String& text, const XmlReadLimits& limits = {},
                                                  juce::String* error = nullptr);

/**
    Reads a file as UTF-8 text and parses it as readBoundedXml() does. A file larger than the
    limits allow is refused without being read.
*/
std::unique_ptr<juce::XmlElement> readBoundedXml (const juce::File& file, const XmlReadLimits& limits = {},
                                                  juce::String* error = nullptr);

/**
    The value tree of an XML document read within limits, as juce::ValueTree::fromXml() builds
    it: text and CDATA content, which value trees cannot hold, is left out, and of attributes
    that would give an element the same property twice only the first is kept.

    @returns an invalid tree when the text breaks the limits or does not parse.
*/
juce::ValueTree readBoundedXmlValueTree (const juce::String& text, const XmlReadLimits& limits = {});

/** As above, for a file; an invalid tree when it is missing, unreadable, too large or broken. */
juce::ValueTree readBoundedXmlValueTree (const juce::File& file, const XmlReadLimits& limits = {});

/** The value tree of an element that was read within limits, as readBoundedXmlValueTree() makes
    it. The element's text content and the attributes the tree does not take are removed from it.
*/
juce::ValueTree valueTreeFromBoundedXml (juce::XmlElement& xml);
} // namespace zel
