// The readers of a request's parts, fed with one input cut into fields at each line feed: method,
// path, query string, Host header, then the rest as a body whose announced length is the first
// field read as a number. Besides not crashing, each reader keeps its promise about its result.

#include "sv_fuzz_input.h"

#include <local_api/sv_local_api_text.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using fuzzinput::require;

namespace
{
// Every pattern the program serves: the functional routes, the authentication and the debug page.
const char* const patterns[] = {
    "/api/v1/search$", "/api/v1/searchbysha$", "/api/v1/finduuid$", "/api/v1/item/*/children$",
    "/api/v1/item/*/info$", "/api/v1/item/*/image$", "/api/v1/item/*/imgpath$", "/api/v1/item/*/productInfo$",
    "/api/v1/item/*/addFavorite$", "/api/v1/item/*/content$", "/api/v1/item/*/path$", "/api/v1/bulk/prefetch$",
    "/api/v1/item/*/prefetch$", "/api/v1/products$", "/api/v1/products/owned$", "/api/v1/product/*/info$",
    "/api/v1/product/*/image$", "/api/v1/product/*/imgpath$", "/api/v1/product/*/demoSong$",
    "/api/v1/product/*/items$", "/api/v1/product/*/item/*/info$", "/api/v1/product/*/item/*/content$",
    "/api/v1/product/*/item/*/path$", "/api/v1/product/*/purchase$", "/api/v1/product/*/purchaseWithCash$",
    "/api/v1/localCollections$", "/api/v1/collection/*/info$", "/api/v1/collection/*/items$",
    "/api/v1/collection/*/image$", "/api/v1/collection/*/imgpath$", "/api/v1/tag/*/parents$", "/api/v1/tags$",
    "/api/v1/tags/used$", "/api/v1/tagsuggest$", "/api/v1/ui/search$", "/api/v1/ui/show$",
    "/api/v1/places/addusercontent$", "/api/v1/userinfo$", "/api/v1/dbinfo$", "/api/v1/status$",
    "/api/v1/auth", "/test",
};

bool isWellFormed (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    return juce::CharPointer_UTF8::isValidString (bytes, (int)std::strlen (bytes));
}

int countWildcardPieces (const juce::String& pattern)
{
    int count = 0;

    for (auto& piece : LocalApiText::splitPathKeepingEmptyPieces (pattern))
        if (piece.equalsIgnoreCase ("*"))
            ++count;

    return count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const std::string input (reinterpret_cast<const char*> (data), size);
    const auto fields = fuzzinput::fieldsOf (data, size, 5);

    const auto method = LocalApiText::fromUtf8Bytes (fields[0]);
    require (isWellFormed (method));
    const auto code = LocalApiText::methodCode (method);
    require (code >= 0 && code <= 4);

    const auto path = LocalApiText::percentDecode (fields[1]);
    require (isWellFormed (path));

    for (auto* pattern : patterns)
        require (LocalApiText::wildcardsOf (pattern, path).size() == countWildcardPieces (pattern));

    for (auto& [name, value] : LocalApiText::decodeQueryString (fields[2]))
        require (isWellFormed (name) && isWellFormed (value));

    const auto host = LocalApiText::fromUtf8Bytes (fields[3]);

    if (LocalApiText::isAllowedHost (host, {45757, 52274}))
        require (host.startsWithIgnoreCase ("127.0.0.1") || host.startsWithIgnoreCase ("localhost"));

    // The body arrives in pieces of uneven size, as a socket may give it.
    const auto& bodyBytes = fields[4];
    size_t offered = 0;
    const auto announced = fields[0].empty() ? -1LL : (long long)juce::String (fields[0]).getLargeIntValue();
    std::string body;
    const auto read = [&] (char* buffer, size_t room) -> int
    {
        const auto piece = std::min ({room, bodyBytes.size() - offered, (size_t)1 + offered % 7});
        std::memcpy (buffer, bodyBytes.data() + offered, piece);
        offered += piece;
        return (int)piece;
    };

    if (LocalApiText::readBody (announced, read, body))
        require (body.size() <= LocalApiText::maxBodyBytes && bodyBytes.compare (0, body.size(), body) == 0);
    else
        require (body.empty());

    // A logged line never keeps a token: whatever follows "auth=" at a parameter's start is masked.
    const auto line = LocalApiText::fromUtf8Bytes (input);
    const auto masked = LocalApiText::withAuthValuesMasked (line);
    require (isWellFormed (masked));

    for (auto at = masked.indexOf ("auth="); at >= 0; at = masked.indexOf (at + 1, "auth="))
        if (at == 0 || masked[at - 1] == '?' || masked[at - 1] == '&' || masked[at - 1] == ' ')
            require (masked.substring (at + 5).startsWith ("(removed)"));

    return 0;
}
