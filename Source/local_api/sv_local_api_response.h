#pragma once

#include <foundation/z_file_logger.h>

#include <juce_graphics/juce_graphics.h>

#include <nlohmann/json_fwd.hpp>

struct mg_connection;

//==============================================================================
/**
    The log channel of one request: every line it writes begins with the request's identifier
    (four hexadecimal digits) and ": ", so the lines of requests running at once can be told
    apart. Records (logEvent) are written without the prefix.

    Lives on the dispatcher's stack for one request; the target outlives it.
*/
class ApiLogger : public SvLogger
{
public:
    ApiLogger (const juce::String& requestIdentifier, SvLogger& target);
    ~ApiLogger() override;

    void log (const juce::String& text) override;
    void logWarning (const juce::String& text) override;
    void logError (const juce::String& text) override;
    void logEvent (const LogEvent& event) override;

    const juce::String& getPrefix() const noexcept { return prefix; }

private:
    const juce::String prefix;
    SvLogger& target;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ApiLogger)
};

//==============================================================================
/**
    Writes one answer of the local API straight onto the request's connection: the head, then the
    body. There is no Content-Length (except on files, which the server library sends itself); the
    body ends when the server closes the connection after the request.

    A handler answers exactly once: one content operation, one streamed array (begin, elements,
    end), one file, or one sendError/sendRaw. getStatus() stays -1 until something was answered,
    which is how the dispatcher tells that a handler forgot to answer.

    One per request, on the worker thread's stack; never shared. A failed write (the peer went
    away) is not reported: the answer is lost and the handler carries on.
*/
class LocalApiResponse
{
public:
    /** Answers on the connection (null only in tests that answer nothing), logging through the
        logger (the request's ApiLogger, or the server's channel for the authentication route).
    */
    LocalApiResponse (mg_connection* connection, SvLogger& logger);
    ~LocalApiResponse();

    //==============================================================================
    /** Writes "HTTP/1.1 <status> <reason>", the "Server" line, each extra header line (carriage
        returns and line feeds removed, so a header can never start another), and the blank line.
    */
    void writeHead (int status, const juce::StringArray& extraHeaders = {});

    /** The head with status 200, "Content-Type: " and the type, and "Connection: close". */
    void setContentType (const juce::String& contentType);

    /** A JSON answer: members in ascending byte order of their keys, each on its own line, text as
        UTF-8 (malformed text replaced, never an exception).
    */
    void sendJson (const nlohmann::json& value);

    /** A JSON array written element by element: begin, any number of elements, end ("]\r\n").
        Each operation begins the array when that was not done yet.
    */
    void beginJsonArray();
    void addJsonArrayElement (const nlohmann::json& value);
    void endJsonArray();

    /** A page: content type "text/html", the text and "\r\n". */
    void sendHtml (const juce::String& text);

    /** Bytes with the given content type. */
    void sendData (const juce::MemoryBlock& bytes, const juce::String& contentType);

    /** The image as PNG; a null image answers 500 "EmptyImage". */
    void sendImage (const juce::Image& image);

    /** Lets the server library send a regular file, with its length and its answers to range and
        conditional requests. An empty path, or one that names no regular file (a folder, a pipe,
        nothing), answers 500 "Attempt to send non-existant file".
    */
    void sendFile (const juce::String& path, const juce::String& mimeType);

    /** sendFile with the server library's own MIME type for the file name. */
    void sendFileWithBuiltinMimeType (const juce::String& path);

    /** sendFile with the audio MIME type of the file name (audioMimeTypeFor). */
    void sendAudioFile (const juce::String& path);

    /** The file decoded to a 16-bit WAV in memory, as "audio/wav"; a file that cannot be decoded
        (or holds more than 900 seconds) answers 404 "cannot decode file <path> to Wav".
    */
    void sendPreviewAsWav (const juce::String& path);

    /** Logs "Sending error response <status> with message: <message>", then sendRaw. Also the way
        to answer a plain line with any status.
    */
    void sendError (int status, const juce::StringArray& extraHeaders, const juce::String& message);

    /** The head with the status and headers, then the message and "\r\n" unless it is empty. An
        answer of 500 or above is also recorded in the usage-event log.
    */
    void sendRaw (int status, const juce::StringArray& extraHeaders, const juce::String& message);

    /** Writes the text as it is; the status does not change. */
    void print (const juce::String& text);

    //==============================================================================
    /** The status answered so far, -1 while nothing was answered. */
    int getStatus() const noexcept { return status; }

    /** The content type sent last, empty while none was sent. */
    const juce::String& getContentType() const noexcept { return contentType; }

    //==============================================================================
    /** The whole file as a 16-bit WAV with the file's rate and channels, no metadata; empty when
        it names no regular file, no format reads it, it holds more than 900 seconds or no
        writer can be made.
    */
    static juce::MemoryBlock decodeToWav (const juce::String& path);

    /** "wav", "rx2", "ogg" and "mp3" (any case) to their audio types; empty for anything else. */
    static juce::String audioMimeTypeForExtension (const juce::String& extension);

    /** The server library's type for the name (the text after its last "\"); when it does not
        know the name, audioMimeTypeForExtension of the extension, else "audio/other". A dot before
        the last "\" is no extension.
    */
    static juce::String audioMimeTypeFor (const juce::String& fileName);

private:
    void write (const void* data, size_t size);
    void write (const juce::String& text);

    mg_connection* const connection;
    bool headersSent = false;
    bool jsonArrayOpen = false;
    bool jsonArrayHasElement = false;
    int status = -1;
    juce::String contentType;
    SvLogger& logger;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LocalApiResponse)
};
