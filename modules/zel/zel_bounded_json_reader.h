#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace zel
{

/**
    Caps on a JSON text from a web service, a peer or a file, which may be damaged or hostile.

    juce::JSON parses arrays and objects by recursion, one level of the call stack per level of
    nesting, and juce::var's destructor recurses the same way, so a text nested a few hundred
    thousand deep overflows the stack. Every text is checked against these caps before it is
    parsed, with JUCE's parser or with nlohmann's.
*/
struct JsonReadLimits
{
    /** Deepest nesting of arrays and objects, the outermost one counting as 1. */
    int maxDepth = 64;

    /** Largest text, in bytes of UTF-8, that is read at all. */
    juce::int64 maxBytes = 4 * 1024 * 1024;
};

/**
    Checks that numBytes of UTF-8 at text are no more than the limits allow and nest no deeper,
    without parsing them.

    Strings are skipped as juce::JSON reads them (in double or single quotes, a backslash taking
    the next character with it), so brackets inside them do not count and no bracket a parser
    would follow is missed. A text that is not JSON may pass: the parser refuses it afterwards,
    within the same depth. The work is linear in the text's length and the memory constant.
*/
juce::Result checkJsonWithinLimits (const char* text, size_t numBytes, const JsonReadLimits& limits = {});

/** As above, for a JUCE string's UTF-8. */
juce::Result checkJsonWithinLimits (const juce::String& text, const JsonReadLimits& limits = {});

/**
    Parses text as juce::JSON::parse (text, result) does, when checkJsonWithinLimits() accepts it.

    A minus sign followed by anything but a digit (blanks passed over), which the parser would
    take as a digit, and an object's empty key, which no juce::Identifier can hold, are refused
    before the parser.

    @returns the parser's result, or a failure that says which limit the text breaks; result is
             void after any failure.
*/
juce::Result readBoundedJson (const juce::String& text, juce::var& result, const JsonReadLimits& limits = {});

/**
    Reads the whole of a stream as UTF-8 text, but no more than maxBytes of it: as soon as the
    stream holds more, the read stops and fails, so an answer of any size costs no more than
    maxBytes of memory and the time it takes them to arrive. A stream that cannot tell its length
    is read until it ends; one that announces more than maxBytes is refused without a read.

    Each byte that starts no well-formed UTF-8 sequence (a stray continuation byte, an overlong
    form, a surrogate, a sequence cut short) becomes U+FFFD in the text.

    With a timeLimitMs above 0 the read also stops and fails once it has taken that long (checked
    between the stream's reads), so that an answer trickling in holds its reader no longer.
*/
juce::Result readTextWithinSize (juce::InputStream& in, juce::int64 maxBytes, juce::String& text,
                                 int timeLimitMs = 0);

} // namespace zel
