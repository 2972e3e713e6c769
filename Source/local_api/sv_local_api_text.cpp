/*
 * Turns the bytes and paths a peer sends into well-formed juce texts, and refuses or masks what
 * should go no further. Query strings are cut at their separators before anything is decoded, so
 * an encoded "&" or "=" stays inside its name or value, and the decoded bytes then pass through
 * fromUtf8Bytes. The route functions share one path splitter, which keeps the piece positions of
 * pattern and path comparable. No function keeps changing state between calls.
 */
#include "sv_local_api_text.h"

#include <algorithm>

namespace LocalApiText
{
namespace
{
/** The length of the well-formed UTF-8 sequence at the position, or 0. */
size_t wellFormedSequenceLength (const std::string& bytes, size_t at)
{
    // Plain char may be signed, in which case 0xc2 would compare as a negative number and pass for
    // ASCII.
    const auto byte = [&] (size_t i) { return static_cast<unsigned char> (bytes[i]); };
    const auto lead = byte (at);
    const auto remaining = bytes.size() - at;

    if (lead < 0x80)
        return 1;

    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // allowed range of the second byte

    // Leads 0xc0, 0xc1 and those above 0xf4 fall through to 0, as do stray continuation bytes:
    // they could only begin an overlong form or a value beyond U+10FFFF.
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        // After 0xe0 a second byte below 0xa0 would be an overlong form: e0 80 af would spell "/"
        // in three bytes.
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf; // no surrogates
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        // f4 90 would already lie above U+10FFFF, the last code point.
        high = lead == 0xf4 ? 0x8f : 0xbf;
    }
    else
        return 0;

    // The length is at least 2 here, so testing what remains first keeps every later read inside
    // the string.
    if (remaining < length || byte (at + 1) < low || byte (at + 1) > high)
        return 0;

    for (size_t i = 2; i < length; ++i)
        if (byte (at + i) < 0x80 || byte (at + i) > 0xbf)
            return 0;

    return length;
}

int hexDigitValue (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

juce::String fromUtf8Bytes (const std::string& bytes)
{
    static const std::string replacement ("\xef\xbf\xbd");
    std::string clean;
    clean.reserve (bytes.size());

    for (size_t i = 0; i < bytes.size();)
    {
        const auto length = wellFormedSequenceLength (bytes, i);

        if (length == 0)
        {
            clean += replacement;
            // Only one byte is skipped, so a character behind a broken sequence survives: e2 82 41
            // gives two replacement characters and then "A".
            ++i;
        }
        else
        {
            clean.append (bytes, i, length);
            i += length;
        }
    }

    return juce::String::fromUTF8 (clean.data(), (int)clean.size());
}

juce::String percentDecode (const std::string& text)
{
    std::string bytes;
    bytes.reserve (text.size());

    for (size_t i = 0; i < text.size(); ++i)
    {
        // Both digits must exist, so a "%" or "%4" at the very end is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size())
        {
            const auto high = hexDigitValue (text[i + 1]), low = hexDigitValue (text[i + 2]);

            if (high >= 0 && low >= 0)
            {
                bytes += static_cast<char> (high * 16 + low);
                // With the loop's own step this passes all three characters. The decoded byte is
                // not looked at again, so "%2541" gives "%41" and not "A".
                i += 2;
                continue;
            }
        }

        bytes += text[i];
    }

    return fromUtf8Bytes (bytes);
}

std::vector<Parameter> decodeQueryString (const std::string& query)
{
    std::vector<Parameter> parameters;
    size_t start = 0;

    // A start equal to the size is still allowed: after "a=1&" it yields one empty piece, which is
    // skipped, and the next start of 5 ends the loop.
    while (start <= query.size())
    {
        auto end = query.find ('&', start);

        if (end == std::string::npos)
            end = query.size();

        const auto piece = query.substr (start, end - start);

        if (!piece.empty())
        {
            const auto equals = piece.find ('=');

            if (equals == std::string::npos)
                parameters.emplace_back (juce::String(), percentDecode (piece));
            else
                parameters.emplace_back (percentDecode (piece.substr (0, equals)),
                                         percentDecode (piece.substr (equals + 1)));
        }

        start = end + 1;
    }

    return parameters;
}

juce::StringArray splitPathKeepingEmptyPieces (const juce::String& path)
{
    juce::StringArray pieces;
    // The result always has at least one piece, since "" and "/" both give a single empty one;
    // writtenPathWildcards relies on this when it takes the last piece.
    auto rest = path.startsWithChar ('/') ? path.substring (1) : path;

    for (;;)
    {
        const auto slash = rest.indexOfChar ('/');

        if (slash < 0)
        {
            pieces.add (rest);
            return pieces;
        }

        pieces.add (rest.substring (0, slash));
        rest = rest.substring (slash + 1);
    }
}

juce::StringArray wildcardsOf (const juce::String& pattern, const juce::String& path)
{
    const auto patternPieces = splitPathKeepingEmptyPieces (pattern);
    const auto pathPieces = splitPathKeepingEmptyPieces (path);
    juce::StringArray wildcards;

    for (int i = 0; i < patternPieces.size(); ++i)
        if (patternPieces[i] == "*")
            wildcards.add (i < pathPieces.size() ? pathPieces[i] : juce::String());

    return wildcards;
}

namespace
{
bool matchWrittenPieces (const juce::StringArray& pattern, int p, const juce::StringArray& path, int q,
                         juce::StringArray& wildcards)
{
    // Path pieces left over fail the match, empty ones too: "/a/" does not match "/a".
    if (p == pattern.size())
        return q == path.size();

    if (q == path.size())
        return false;

    if (pattern[p] == "*")
    {
        wildcards.add (path[q]);

        if (matchWrittenPieces (pattern, p + 1, path, q + 1, wildcards))
            return true;

        wildcards.remove (wildcards.size() - 1);
    }
    else if (pattern[p].equalsIgnoreCase (path[q]))
    {
        return matchWrittenPieces (pattern, p + 1, path, q + 1, wildcards);
    }

    // A piece left empty by a repeated slash, which the server joined away.
    return path[q].isEmpty() && matchWrittenPieces (pattern, p, path, q + 1, wildcards);
}
} // namespace

bool writtenPathWildcards (const juce::String& pattern, const juce::String& path, juce::StringArray& wildcards)
{
    // Cleared before the checks, so that an early refusal doesn't leave a previous caller's
    // entries behind.
    wildcards.clear();
    auto patternPieces = splitPathKeepingEmptyPieces (pattern);
    const auto pathPieces = splitPathKeepingEmptyPieces (path);

    // Only "*" may branch, and a route has one or two: a long path of slashes stays cheap.
    if (pathPieces.size() > 64 || pattern.startsWithChar ('/') != path.startsWithChar ('/'))
        return false;

    auto& last = patternPieces.getReference (patternPieces.size() - 1);

    if (last.endsWithChar ('$'))
        last = last.dropLastCharacters (1);

    return matchWrittenPieces (patternPieces, 0, pathPieces, 0, wildcards);
}

juce::StringArray patternsWithEmptyWildcards (const juce::String& pattern)
{
    const auto pieces = splitPathKeepingEmptyPieces (pattern);
    juce::Array<int> starPieces;

    for (int i = 0; i < pieces.size(); ++i)
        if (pieces[i] == "*")
            starPieces.add (i);

    // Two wildcards at most in any route; the guard keeps a strange pattern from costing much.
    if (starPieces.isEmpty() || starPieces.size() > 8)
        return {};

    juce::StringArray patterns;

    // Each bit of choice stands for one "*", and a set bit leaves it out. Counting starts at 1
    // because 0 would give the pattern unchanged; with two wildcards, 1 drops the first, 2 the
    // second and 3 both.
    for (int choice = 1; choice < (1 << starPieces.size()); ++choice)
    {
        juce::String joined;

        for (int i = 0; i < pieces.size(); ++i)
        {
            const auto star = starPieces.indexOf (i);

            if (star >= 0 && (choice & (1 << star)) != 0)
                continue;

            if (joined.isNotEmpty() || pattern.startsWithChar ('/'))
                joined << "/";

            joined << pieces[i];
        }

        patterns.add (joined);
    }

    return patterns;
}

juce::Uuid uuidFromText (const juce::String& text)
{
    juce::uint8 bytes[16] = {};
    size_t digits = 0;

    // Stops after 32 digits; whatever follows them is ignored.
    for (auto p = text.getCharPointer(); !p.isEmpty() && digits < 2 * sizeof (bytes);)
    {
        const auto value = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());

        if (value < 0)
            continue;

        // The first digit of a pair enters low and is shifted up by the second: "a7" makes 0x0a,
        // then 0xa7.
        bytes[digits / 2] = (juce::uint8)((bytes[digits / 2] << 4) | value);
        ++digits;
    }

    // A lone last digit is dropped, as a half byte.
    if ((digits & 1) != 0)
        bytes[digits / 2] = 0;

    return juce::Uuid (bytes);
}

bool isAllowedHost (const juce::String& hostHeader, const juce::Array<int>& ports)
{
    auto name = hostHeader;
    auto colon = hostHeader.indexOfChar (':');

    if (colon >= 0)
    {
        name = hostHeader.substring (0, colon);
        const auto portText = hostHeader.substring (colon + 1);

        // Five digits at most keep the conversion within an int. A colon with nothing behind it is
        // refused too.
        if (portText.isEmpty() || portText.length() > 5 || !portText.containsOnly ("0123456789") ||
            !ports.contains (portText.getIntValue()))
            return false;
    }

    return name == "127.0.0.1" || name.equalsIgnoreCase ("localhost");
}

bool readBody (long long announcedLength, const std::function<int (char* buffer, size_t size)>& read,
               std::string& body)
{
    body.clear();

    // The announced length serves only for an early refusal. A negative or too small one passes
    // here, so the loop below counts what really arrives.
    if (announcedLength > (long long)maxBodyBytes)
        return false;

    char buffer[4096];

    for (;;)
    {
        const auto got = read (buffer, sizeof (buffer));

        if (got <= 0)
            return true;

        // Tested before appending, so the body never grows past the limit; exactly maxBodyBytes is
        // still accepted.
        if (body.size() + (size_t)got > maxBodyBytes)
        {
            body.clear();
            return false;
        }

        body.append (buffer, (size_t)got);
    }
}

juce::String withAuthValuesMasked (const juce::String& text)
{
    juce::String result;
    auto rest = text;

    for (;;)
    {
        const auto at = rest.indexOf ("auth=");

        if (at < 0)
            return result + rest;

        // At position 0 there is no character before the match, so "&" stands in and the value is
        // masked.
        const auto before = at == 0 ? juce::juce_wchar ('&') : rest[at - 1];
        const auto isParameter = before == '?' || before == '&' || before == ' ';
        // Moving the text up to the "=" into the result keeps the search from finding the same
        // match again. "/x?auth=abc&n=1" leaves "abc&n=1" as the rest; three characters are
        // dropped and the result is "/x?auth=(removed)&n=1". In "oauth=abc" the "o" before the
        // match leaves the value as it is.
        result += rest.substring (0, at + 5);
        rest = rest.substring (at + 5);

        if (isParameter)
        {
            int end = 0;

            while (end < rest.length() && rest[end] != '&' && rest[end] != ' ' && rest[end] != '"' &&
                   rest[end] != '#')
                ++end;

            result += "(removed)";
            rest = rest.substring (end);
        }
    }
}

juce::String decodeFormValue (const std::string& text)
{
    auto bytes = text;
    // Must come before the decoding, or a "+" that "%2B" has just produced would become a blank as
    // well.
    std::replace (bytes.begin(), bytes.end(), '+', ' ');
    return percentDecode (bytes);
}

int methodCode (const juce::String& method)
{
    // The position in this list is the code returned, so the order must stay.
    static const char* const names[] = {"GET", "POST", "PUT", "DELETE"};

    for (int i = 0; i < 4; ++i)
        if (method.equalsIgnoreCase (names[i]))
            return i;

    return 4;
}

} // namespace LocalApiText
