#include "sv_local_api_client_request.h"

#include <nlohmann/json.hpp>
#include <zel/zel_bounded_json_reader.h>

namespace LocalApiClientRequest
{
namespace
{
bool hasControlCharacter (const juce::String& text)
{
    for (auto c : text)
        if (c < 0x20 || c == 0x7f)
            return true;

    return false;
}

/** The chunks' data, or nullopt-like false when the framing is broken (the bytes are kept as they were). */
bool decodeChunked (const std::string& encoded, std::string& decoded)
{
    // For "4\r\nWiki\r\n0\r\n\r\n" the size line ends at 1, the data starts at 3, and 3 + 4 + 2 =
    // 9 bytes must be present; the next size line, at 9, is the closing 0.
    size_t at = 0;
    decoded.clear();

    for (;;)
    {
        const auto lineEnd = encoded.find ("\r\n", at);

        if (lineEnd == std::string::npos)
            return false;

        // Anything after ";" is a chunk extension and is dropped.
        const auto sizeText = juce::String (encoded.substr (at, lineEnd - at)).upToFirstOccurrenceOf (";", false, false).trim();

        // Eight hex digits cap a chunk at 4294967295 bytes, so the bounds sum below cannot wrap a
        // 64-bit size_t.
        if (sizeText.isEmpty() || !sizeText.containsOnly ("0123456789abcdefABCDEF") || sizeText.length() > 8)
            return false;

        const auto size = (size_t)sizeText.getHexValue64();
        at = lineEnd + 2;

        if (size == 0)
            return true;

        if (encoded.size() < at + size + 2)
            return false;

        decoded.append (encoded, at, size);
        at += size + 2;
    }
}
} // namespace

Answer parse (std::string raw)
{
    Answer answer;
    answer.raw = std::move (raw);

    const auto headEnd = answer.raw.find ("\r\n\r\n");
    // Without a blank line headEnd is npos, so the whole reply becomes the head and the body stays
    // empty.
    answer.head = answer.raw.substr (0, headEnd);
    answer.statusLine = juce::String (answer.head).upToFirstOccurrenceOf ("\r\n", false, false);

    if (answer.statusLine.startsWith ("HTTP/"))
    {
        // "HTTP/1.1 200 OK" gives "200"; anything but three digits leaves the status at its
        // initial value.
        const auto code = answer.statusLine.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);

        if (code.length() == 3 && code.containsOnly ("0123456789"))
            answer.status = code.getIntValue();
    }

    if (headEnd == std::string::npos)
        return answer;

    answer.body = answer.raw.substr (headEnd + 4);

    juce::StringArray lines;
    lines.addLines (juce::String (answer.head));

    for (auto& line : lines)
        if (line.upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase ("Transfer-Encoding")
            && line.fromFirstOccurrenceOf (":", false, false).containsIgnoreCase ("chunked"))
        {
            std::string decoded;

            if (decodeChunked (answer.body, decoded))
                answer.body = std::move (decoded);
        }

    return answer;
}

Answer send (int port, const juce::String& method, const juce::String& target, const juce::MemoryBlock& body,
             const juce::String& contentType)
{
    juce::StreamingSocket socket;

    // Every failure to connect or write returns an empty Answer, which the caller recognises by
    // its empty raw text.
    if (!socket.connect ("127.0.0.1", port, 5000))
        return {};

    // The read loop below ends when the server closes, so the request asks for that instead of a
    // kept-alive connection.
    auto request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + juce::String (port)
                   + "\r\nConnection: close\r\n";

    if (contentType.isNotEmpty())
        request << "Content-Type: " << contentType << "\r\n";

    // POST and PUT state a length of 0 even without a body, so the server need not guess whether
    // one follows.
    if (body.getSize() > 0 || method == "POST" || method == "PUT")
        request << "Content-Length: " << juce::String ((juce::int64)body.getSize()) << "\r\n";

    request << "\r\n";

    std::string bytes = request.toStdString();
    bytes.append (static_cast<const char*> (body.getData()), body.getSize());

    // One write may take only part of the bytes, so the rest is offered again.
    for (size_t sent = 0; sent < bytes.size();)
    {
        const auto written = socket.write (bytes.data() + sent, (int)(bytes.size() - sent));

        if (written <= 0)
            return {};

        sent += (size_t)written;
    }

    // A long search or a download may take a while; a minute without a byte is a dead server.
    std::string raw;
    char buffer[16384];

    // The minute applies to each wait, not the whole reply; on a timeout, what has arrived is
    // still parsed.
    while (socket.waitUntilReady (true, 60000) == 1)
    {
        const auto got = socket.read (buffer, (int)sizeof (buffer), false);

        if (got <= 0)
            break;

        raw.append (buffer, (size_t)got);
    }

    return parse (std::move (raw));
}

juce::String readChallenge (const std::string& body)
{
    // The challenge is a one-member object: anything far larger or deeper is no challenge.
    zel::JsonReadLimits limits;
    limits.maxDepth = 4;
    limits.maxBytes = 64 * 1024;

    // Checked before parsing, so an oversized or deeply nested body never reaches the parser.
    if (zel::checkJsonWithinLimits (body.data(), body.size(), limits).failed())
        return {};

    // With exceptions off, malformed text yields a discarded value, which the object test below
    // rejects.
    const auto json = nlohmann::json::parse (body, nullptr, false);

    if (!json.is_object() || !json.contains ("randomString") || !json["randomString"].is_string())
        return {};

    return juce::String::fromUTF8 (json["randomString"].get<std::string>().c_str());
}

std::string withoutToken (std::string text, const juce::String& token)
{
    const auto needle = token.toStdString();

    if (needle.empty())
        return text;

    for (auto at = text.find (needle); at != std::string::npos; at = text.find (needle, at))
    {
        text.replace (at, needle.size(), "(removed)");
        // Steps over the nine characters of "(removed)", so a token that occurs within that word
        // cannot make the loop endless.
        at += 9;
    }

    return text;
}

bool isSafeTarget (const juce::String& target)
{
    // A space would end the target early in the request line, and a line break would start a new
    // header.
    return target.isNotEmpty() && !hasControlCharacter (target) && !target.containsChar (' ');
}

bool isSafeToken (const juce::String& text)
{
    return text.isNotEmpty()
           && text.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_");
}

bool isSafeHeaderValue (const juce::String& text)
{
    // Empty text passes, since the content type is optional and its header is then left out.
    return !hasControlCharacter (text);
}
} // namespace LocalApiClientRequest
