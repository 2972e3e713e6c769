#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

/*
    The readers of what a client sends to the search and lookup routes: the search parameters,
    the content digest and the file path. Pure functions over texts, so that any input can be fed
    to them directly.
*/
namespace SearchReaders
{
/** One query parameter as the server hands it over: name and value, percent-decoded once. */
using Parameter = std::pair<juce::String, juce::String>;

/** Which sources a search runs over. */
enum Target : int
{
    localOnly = 0,
    storeOnly = 1,
    localAndStore = 2
};

/** The search parameters of one request, as the search route reads them. */
struct SearchParameters
{
    juce::String pageText; ///< "page" exactly as received, for the log line
    juce::String query;    ///< "query" decoded a second time
    int page = 0;          ///< leading integer of "page"
    bool includeTags = false;
    int hiddenMode = 0;     ///< 0 leaves hidden items out, 1 includes them, 2 only hidden items
    int target = localOnly; ///< one of Target
    int seed = -1;          ///< -1 (or any negative value) is the normal order
};

/** The value of the first parameter whose name equals the name exactly; empty when none. */
juce::String firstValueOf (const std::vector<Parameter>& parameters, const juce::String& name);

/** The second decoding of a value the server decoded once: each "+" becomes a space and each "%"
    followed by two hexadecimal digits becomes that byte; any other "%" stays. The bytes are read
    as UTF-8, a byte that belongs to no well-formed sequence becoming U+FFFD.
*/
juce::String decodeAgain (const juce::String& onceDecoded);

/** The leading decimal integer of the text: leading blanks skipped, an optional sign, then the
    digits up to the first other character. Text without digits reads 0; a value beyond the int
    range reads as the nearest end of the range.
*/
int leadingInteger (const juce::String& text);

/** "true" in any mix of case. */
bool readTagsFlag (const juce::String& value);

/** "include" gives 1, "only" gives 2 (any case), anything else 0. */
int readHiddenMode (const juce::String& value);

/** "local" 0, "store" 1, "both" 2 (any case), anything else 0. */
int readTarget (const juce::String& value);

/** The leading integer of the text, or -1 when the text is empty. */
int readSeed (const juce::String& value);

/** Every search parameter of a request, read from its parameters. */
SearchParameters readSearchParameters (const std::vector<Parameter>& parameters);

//==============================================================================
/** True when the digest is exactly 64 characters that are hexadecimal digits in either case.
    The digest is then looked up as received: an upper-case digest matches only fingerprints
    stored in upper case.
*/
bool isWellFormedDigest (const juce::String& digest);

//==============================================================================
/** The path to look a file up with, or nothing when no file of the library can have it.

    The library's path lookup treats a backslash as a separator. Where the system separates with
    "/" alone, a backslash is an ordinary file-name character, so a path holding one would be
    looked up as a different file: such a path is refused rather than answered with the wrong
    item.

    @param received             the "path" parameter, percent-decoded once
    @param backslashSeparates   true where a backslash separates folders (Windows)
*/
std::optional<juce::String> readLookupPath (const juce::String& received, bool backslashSeparates);

/** readLookupPath() with this system's separators. */
std::optional<juce::String> readLookupPath (const juce::String& received);
} // namespace SearchReaders
