// The readers of what a peer sends, fed directly: query strings, wildcards, the Host header, the
// body and the masking of tokens in log lines.

#include <local_api/sv_local_api.h>

#include <gtest/gtest.h>

using namespace LocalApiText;

namespace
{
std::vector<std::pair<std::string, std::string>> asStd (const std::vector<Parameter>& parameters)
{
    std::vector<std::pair<std::string, std::string>> result;

    for (auto& [name, value] : parameters)
        result.emplace_back (name.toStdString(), value.toStdString());

    return result;
}
} // namespace

TEST (LocalApiText, QueryStringsDecodeToPairsInOrderWithPlusKept)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    const struct
    {
        std::string query;
        Pairs pairs;
    } cases[] = {
        {"a=1&&b=&=c&d", {{"a", "1"}, {"b", ""}, {"", "c"}, {"", "d"}}},
        {"q=drum+loop&q=%2B", {{"q", "drum+loop"}, {"q", "+"}}},
        {"x=a=b", {{"x", "a=b"}}},
        {"na%6De=%41%42%zz%4", {{"name", "AB%zz%4"}}},
        {"t=%C3%A9t%C3%A9", {{"t", "\xc3\xa9t\xc3\xa9"}}},
        {"&&&", {}},
        {"", {}},
        // Bytes that are no UTF-8 (a lone byte, a truncated sequence, an encoded surrogate).
        {"v=%FF", {{"v", "\xef\xbf\xbd"}}},
        {"v=a%C3", {{"v", "a\xef\xbf\xbd"}}},
        {"v=%ED%A0%80", {{"v", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}}},
    };

    for (auto& c : cases)
        EXPECT_EQ (asStd (decodeQueryString (c.query)), c.pairs) << c.query;
}

TEST (LocalApiText, WildcardsComeFromThePiecesAtThePatternsStars)
{
    const struct
    {
        const char* pattern;
        const char* path;
        juce::StringArray wildcards;
    } cases[] = {
        {"/api/v1/product/*/item/*/info$", "/api/v1/product/9920/item/abc/info", {"9920", "abc"}},
        {"/api/v1/item/*/info$", "/api/v1/item//info", {""}},
        {"/api/v1/item/*/info$", "/api/v1/item", {""}},
        {"/api/v1/item/info$", "/api/v1/item/info", {}},
        {"/api/v1/item/*$", "/api/v1/item/x", {}}, // only a piece that is "*" alone
    };

    for (auto& c : cases)
        EXPECT_EQ (wildcardsOf (c.pattern, c.path), c.wildcards) << c.pattern << " " << c.path;

    // Through a request: the pattern's stars and the path's pieces, the query's pairs.
    LocalApiRequest request ("post", "/api/v1/item//info", "auth=one&auth=two", "/api/v1/item/*/info$");
    EXPECT_EQ (request.getMethod(), LocalApiRequest::post);
    EXPECT_EQ (request.getWildcard (0), "");
    EXPECT_EQ (request.getWildcard (1), "");
    EXPECT_EQ (request.getParameter ("auth"), "one");
    EXPECT_EQ (request.getParameterValues ("auth"), juce::StringArray ({"one", "two"}));
    EXPECT_EQ (request.getParameter ("Auth"), "");
    EXPECT_EQ (request.getSegments(), juce::StringArray ({"api", "v1", "item", "info"}));
    EXPECT_EQ (LocalApiRequest ("PATCH", "/", "", "/").getMethod(), LocalApiRequest::other);
}

TEST (LocalApiText, APathWithEmptyWildcardsReachesItsRouteInTheJoinedFormAndKeepsThem)
{
    EXPECT_EQ (patternsWithEmptyWildcards ("/api/v1/product/*/item/*/info$"),
               juce::StringArray ({"/api/v1/product/item/*/info$", "/api/v1/product/*/item/info$",
                                   "/api/v1/product/item/info$"}));
    EXPECT_EQ (patternsWithEmptyWildcards ("/api/v1/item/*/info$"), juce::StringArray ({"/api/v1/item/info$"}));
    EXPECT_TRUE (patternsWithEmptyWildcards ("/api/v1/tags/used$").isEmpty());

    // The path as the peer wrote it: repeated slashes outside the stars are passed over.
    const struct
    {
        const char* path;
        bool matches;
        juce::StringArray wildcards;
    } cases[] = {
        {"/api/v1/product/7/item//info", true, {"7", ""}},
        {"/API/V1/product//item/x/INFO", true, {"", "x"}},
        {"/api/v1/product///item/x/info", true, {"", "x"}},
        {"//api/v1//product/7/item/x//info", true, {"7", "x"}},
        {"/api/v1/product/7/items/x/info", false, {}},
        {"/api/v1/product/7/item/x/info/more", false, {}},
        {"api/v1/product/7/item/x/info", false, {}},
        {"", false, {}},
    };

    for (auto& c : cases)
    {
        juce::StringArray wildcards;
        EXPECT_EQ (writtenPathWildcards ("/api/v1/product/*/item/*/info$", c.path, wildcards), c.matches) << c.path;
        EXPECT_EQ (wildcards, c.wildcards) << c.path;
    }
}

TEST (LocalApiText, UuidsAreReadFromTheirHexadecimalDigitsAlone)
{
    const juce::Uuid item (juce::String ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e01"));
    const struct
    {
        const char* text;
        juce::Uuid uuid;
    } cases[] = {
        {"5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e01", item},
        {"5F0C6A2E8D1B4C3A9E7F0A1B2C3D4E01", item},
        {"{5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e01}", item},
        {"5f0c6a2e8d1b4c3a9e7f0a1b2c3d4e01ff", item}, // digits after the sixteenth byte are left out
        {"zzzz", juce::Uuid::null()},
        {"item", juce::Uuid::null()},
        {"", juce::Uuid::null()},
        {"f", juce::Uuid::null()}, // a lone half byte
        {"x1y2", juce::Uuid (juce::String ("12000000000000000000000000000000"))},
        {"abc", juce::Uuid (juce::String ("ab000000000000000000000000000000"))},
    };

    for (auto& c : cases)
        EXPECT_EQ (uuidFromText (c.text), c.uuid) << c.text;
}

TEST (LocalApiText, OnlyLoopbackHostNamesWithTheServersPortsAreAllowed)
{
    const juce::Array<int> ports{52274, 45757};
    const struct
    {
        const char* host;
        bool allowed;
    } cases[] = {
        {"127.0.0.1", true},         {"127.0.0.1:52274", true},
        {"127.0.0.1:45757", true},   {"localhost", true},
        {"LocalHost:45757", true},   {"localhost:8080", false},
        {"127.0.0.1:", false},       {"127.0.0.1:+52274", false},
        {"127.0.0.1:052274", false}, {"", false},
        {"evil.example", false},     {"evil.example:52274", false},
        {"127.0.0.2:52274", false},  {"localhost.evil.example", false},
        {"[::1]:52274", false},      {"127.0.0.1:52274:1", false},
    };

    for (auto& c : cases)
        EXPECT_EQ (isAllowedHost (c.host, ports), c.allowed) << c.host;
}

TEST (LocalApiText, BodiesAreReadInPiecesUpToOneMebibyte)
{
    // A source that hands out the given number of bytes, at most 1000 at a time.
    const auto sourceOf = [] (size_t total)
    {
        return [total, given = size_t (0)] (char* buffer, size_t size) mutable
        {
            const auto n = std::min ({size, total - given, size_t (1000)});
            std::fill (buffer, buffer + n, 'x');
            given += n;
            return (int)n;
        };
    };

    const struct
    {
        long long announced;
        size_t sent;
        bool accepted;
    } cases[] = {
        {-1, 0, true},
        {5000, 5000, true},
        {-1, maxBodyBytes, true},
        {-1, maxBodyBytes + 1, false},            // read past the limit without announcing it
        {100, maxBodyBytes + 1, false},           // announced small, sent large
        {(long long)maxBodyBytes + 1, 10, false}, // announced too large: nothing is read
    };

    for (auto& c : cases)
    {
        std::string body ("left over");
        EXPECT_EQ (readBody (c.announced, sourceOf (c.sent), body), c.accepted)
            << c.announced << " " << c.sent;
        EXPECT_EQ (body.size(), c.accepted ? c.sent : 0u);
    }
}

TEST (LocalApiText, EveryAuthValueInALogLineIsMasked)
{
    const struct
    {
        const char* line;
        const char* masked;
    } cases[] = {
        {"127.0.0.1 - - \"GET /api/v1/search?auth=abc123&q=x HTTP/1.1\" 200",
         "127.0.0.1 - - \"GET /api/v1/search?auth=(removed)&q=x HTTP/1.1\" 200"},
        {"GET /x?q=1&auth=abc HTTP/1.1", "GET /x?q=1&auth=(removed) HTTP/1.1"},
        {"auth=abc&auth=def", "auth=(removed)&auth=(removed)"},
        {"/x?oauth=keep", "/x?oauth=keep"},
        {"no token here", "no token here"},
    };

    for (auto& c : cases)
        EXPECT_EQ (withAuthValuesMasked (c.line), juce::String (c.masked));
}
