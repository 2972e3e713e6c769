#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

/*
    The local API's readers of what a peer sends: query strings, paths, the Host header and
    request bodies. They work on texts and byte sources only, never on a connection, so that any
    input can be fed to them directly.
*/
namespace LocalApiText
{
/** One query parameter as it arrived: name and value, both percent-decoded. */
using Parameter = std::pair<juce::String, juce::String>;

/** The largest request body that is read; a longer one is refused. */
constexpr size_t maxBodyBytes = 1024 * 1024;

/** The bytes as UTF-8 text; every byte that does not belong to a well-formed sequence becomes
    U+FFFD, so a peer's bytes never reach a juce::String malformed.
*/
juce::String fromUtf8Bytes (const std::string& bytes);

/** "%" followed by two hexadecimal digits becomes that byte; anything else, "+" included, stays
    as it is. The result is read as UTF-8 (fromUtf8Bytes).
*/
juce::String percentDecode (const std::string& text);

/** A value decoded once more as a form value: every "+" becomes a blank, then percentDecode(),
    so "kick+drum" and "kick%2Bdrum" (decoded once to "kick+drum") both read "kick drum", while
    "%252B" keeps its "+".
*/
juce::String decodeFormValue (const std::string& text);

/** Splits a query string at every "&", skipping empty pieces. The name is the text before the
    first "=" (empty when there is none or the piece begins with it), the value the text after it,
    or the whole piece when there is no "=". Order and duplicates are kept.
*/
std::vector<Parameter> decodeQueryString (const std::string& query);

/** The pieces of a path between its slashes, empty ones kept, without the piece before a leading
    "/": "/a//b" gives "a", "", "b".
*/
juce::StringArray splitPathKeepingEmptyPieces (const juce::String& path);

/** For every piece of the pattern that is "*" (ignoring case), the path's piece at the same
    position, or an empty text when the path is shorter. Both are split keeping empty pieces, so
    "/x//y" against "/x/ * /y" (without the blanks) captures the empty piece, never the next one.
*/
juce::StringArray wildcardsOf (const juce::String& pattern, const juce::String& path);

/** The wildcards of the path as the peer wrote it, which the server matched with its repeated
    slashes joined: every piece of the pattern that is not "*" must equal a piece of the path
    ignoring case (a "$" at the pattern's end left out), empty pieces of the path between them are
    passed over, and a "*" takes the path's piece at its place, empty or not. False, with nothing
    in wildcards, when the path does not match the pattern so.
*/
bool writtenPathWildcards (const juce::String& pattern, const juce::String& path, juce::StringArray& wildcards);

/** The pattern once for each choice of one or more of its "*" pieces left out with their slash:
    "/a/ * /b/ * /c$" (without the blanks) gives "/a/b/ * /c$", "/a/ * /b/c$" and "/a/b/c$". The
    server joins repeated slashes before it looks for a route, so these are the forms in which a
    path with empty wildcards reaches it.
*/
juce::StringArray patternsWithEmptyWildcards (const juce::String& pattern);

/** The uuid that the text's hexadecimal digits spell, taken in order with every other character
    skipped, zero-filled after the last whole pair: a text without hexadecimal digits gives the
    all-zero uuid. juce::Uuid's own text constructor also reads the letters g to z as digits, so
    that "zzzz" would name a uuid that no item has instead of being refused.
*/
juce::Uuid uuidFromText (const juce::String& text);

/** True when a request with this Host header may be served: "127.0.0.1" or "localhost" (any
    case), alone or followed by ":" and one of the ports. An empty header is refused, so a page
    whose address was rebound to the loopback interface cannot reach the server.
*/
bool isAllowedHost (const juce::String& hostHeader, const juce::Array<int>& ports);

/** Reads a body from a source that fills a buffer and answers the number of bytes given, 0 or
    less at the end. announcedLength is the Content-Length, or below 0 when none was given.
    Returns false, with an empty body, when more than maxBodyBytes were announced or arrive.
*/
bool readBody (long long announcedLength, const std::function<int (char* buffer, size_t size)>& read,
               std::string& body);

/** 0 for GET, 1 POST, 2 PUT, 3 DELETE (compared ignoring case), 4 anything else. */
int methodCode (const juce::String& method);

/** The text with the value of every "auth" parameter (after "?", "&", a blank or at the start)
    replaced by "(removed)", for lines written to log files.
*/
juce::String withAuthValuesMasked (const juce::String& text);
} // namespace LocalApiText
