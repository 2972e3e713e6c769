#pragma once

// One HTTP/1.1 exchange with the local API over a loopback socket, and the readers of its answer.
// Kept apart from the program's main() so that the tests can check the parts that read what the
// server sent.

#include <juce_core/juce_core.h>

#include <string>

namespace LocalApiClientRequest
{
/** One answer as it came off the socket, and what was read from it. */
struct Answer
{
    std::string raw;        // every byte, as received
    juce::String statusLine; // "HTTP/1.1 200 OK"
    int status = 0;          // 0 when nothing readable came back
    std::string head;        // the status line and headers, without the blank line
    std::string body;        // the body, chunked transfer decoded
};

/** Reads the status, head and body out of the bytes (the body de-chunked when the head says so). */
Answer parse (std::string raw);

/** Sends one request to 127.0.0.1:port with "Connection: close" and reads until the server closes. */
Answer send (int port, const juce::String& method, const juce::String& target,
             const juce::MemoryBlock& body = {}, const juce::String& contentType = {});

/** The "randomString" of the authentication's JSON answer; empty when it has none. */
juce::String readChallenge (const std::string& body);

/** The text with every occurrence of the token replaced by "(removed)". */
std::string withoutToken (std::string text, const juce::String& token);

/** A request target the request line can carry: begins with "/" or a letter, no space or control character. */
bool isSafeTarget (const juce::String& target);

/** A method or client name: letters, digits, "-" and "_" only. */
bool isSafeToken (const juce::String& text);

/** A header value without control characters (empty passes). */
bool isSafeHeaderValue (const juce::String& text);
} // namespace LocalApiClientRequest
