#include "sv_web_input_stream.h"
#include "sv_transfer_options.h"

#include <algorithm>
#include <cstring>
#include <limits>

//==============================================================================
juce::String svHttpReasonText (int statusCode)
{
    static const std::pair<int, const char*> phrases[] = {{100, "Continue"},
                                                          {101, "Switching Protocol"},
                                                          {102, "Processing"},
                                                          {103, "Early Hints"},
                                                          {200, "OK"},
                                                          {201, "Created"},
                                                          {202, "Accepted"},
                                                          {203, "Non-Authoritative Information"},
                                                          {204, "No Content"},
                                                          {205, "Reset Content"},
                                                          {206, "Partial Content"},
                                                          {300, "Multiple Choice"},
                                                          {301, "Moved Permanently"},
                                                          {302, "Found"},
                                                          {303, "See Other"},
                                                          {304, "Not Modified"},
                                                          {305, "Use Proxy"},
                                                          {307, "Temporary Redirect"},
                                                          {308, "Permanent Redirect"},
                                                          {400, "Bad Request"},
                                                          {401, "Unauthorized"},
                                                          {402, "Payment Required"},
                                                          {403, "Forbidden"},
                                                          {404, "Not Found"},
                                                          {405, "Method Not Allowed"},
                                                          {406, "Not Acceptable"},
                                                          {407, "Proxy Authentication Required"},
                                                          {408, "Request Timeout"},
                                                          {409, "Conflict"},
                                                          {410, "Gone"},
                                                          {411, "Length Required"},
                                                          {412, "Precondition Failed"},
                                                          {413, "Payload Too Large"},
                                                          {414, "URI Too Long"},
                                                          {415, "Unsupported Media Type"},
                                                          {416, "Requested Range Not Satisfiable"},
                                                          {417, "Expectation Failed"},
                                                          {418, "I'm a teapot"},
                                                          {421, "Misdirected Request"},
                                                          {422, "Unprocessable Entity"},
                                                          {423, "Locked"},
                                                          {424, "Failed Dependency"},
                                                          {425, "Too Early"},
                                                          {426, "Upgrade Required"},
                                                          {428, "Precondition Required"},
                                                          {429, "Too Many Requests"},
                                                          {431, "Request Header Fields Too Large"},
                                                          {451, "Unavailable For Legal Reasons"},
                                                          {500, "Internal Server Error"},
                                                          {501, "Not Implemented"},
                                                          {502, "Bad Gateway"},
                                                          {503, "Service Unavailable"},
                                                          {504, "Gateway Timeout"},
                                                          {505, "HTTP Version Not Supported"},
                                                          {506, "Variant Also Negotiates"},
                                                          {507, "Insufficient Storage"},
                                                          {508, "Loop Detected"},
                                                          {510, "Not Extended"},
                                                          {511, "Network Authentication Required"}};

    for (const auto& [code, phrase] : phrases)
        if (code == statusCode)
            return juce::String (statusCode) + ":" + phrase;

    return juce::String (statusCode);
}

namespace
{
bool hasContentEncoding (const juce::String& headerText)
{
    for (const auto& line : juce::StringArray::fromLines (headerText))
    {
        if (line.startsWithIgnoreCase ("Content-Encoding:"))
        {
            const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();

            if (value.isNotEmpty() && !value.equalsIgnoreCase ("identity"))
                return true;
        }
    }

    return false;
}
} // namespace

//==============================================================================
SvWebConnection::SvWebConnection (SvWebInputStream& ownerStream, const SvURL& requestUrl, bool post)
    : owner (ownerStream), url (requestUrl), isPost (post), requestVerb (post ? "POST" : "GET")
{
}

SvWebConnection::~SvWebConnection()
{
    // The callbacks write into the fields below, so the transfer must be out of the session first.
    cleanup();
}

void SvWebConnection::logError (const juce::String& message, int port)
{
    auto line = message + " - url=" + url.toLogString();

    if (port > 0)
        line << ":" << port;

    networkLog->write (line);
}

size_t SvWebConnection::bodyCallback (char* data, size_t size, size_t count, void* record)
{
    auto& c = *static_cast<SvWebConnection*> (record);

    if (c.getEasyHandle() == nullptr || c.getLastError() != 0)
        return 0;

    const auto total = size * count;
    const auto skipped = std::min (total, c.skipCount);
    c.skipCount -= skipped;

    if (total > skipped)
        c.receiveBuffer.append (data + skipped, total - skipped);

    return total;
}

size_t SvWebConnection::uploadCallback (char* destination, size_t size, size_t count, void* record)
{
    auto& c = *static_cast<SvWebConnection*> (record);

    if (c.getEasyHandle() == nullptr || c.bodyToSend == nullptr || c.getLastError() != 0)
        return 0;

    const auto bodySize = c.bodyToSend->getSize();
    const auto n = std::min (size * count, bodySize - std::min (bodySize, c.bodyPosition));

    if (n > 0)
        std::memcpy (destination, static_cast<const char*> (c.bodyToSend->getData()) + c.bodyPosition, n);

    c.bodyPosition += n;
    return n;
}

size_t SvWebConnection::headerCallback (char* data, size_t size, size_t count, void* record)
{
    auto& c = *static_cast<SvWebConnection*> (record);

    if (c.getEasyHandle() == nullptr || c.getLastError() != 0)
        return 0;

    const auto n = size * count;
    const auto line = juce::String::fromUTF8 (data, (int)n);

    // Each response (also of a redirect) begins with its status line: start the text afresh,
    // so that only the final response's headers remain.
    if (!line.containsChar (':') && line.startsWithIgnoreCase ("HTTP/"))
        c.responseHeaders.clear();
    else
        c.responseHeaders << line;

    return n;
}

int SvWebConnection::progressCallback (void* record, curl_off_t downloadTotal, curl_off_t downloaded,
                                       curl_off_t, curl_off_t)
{
    auto& c = *static_cast<SvWebConnection*> (record);

    if (c.isPost && c.listener != nullptr &&
        !c.listener->postDataSendProgress (c.owner, (int)downloaded, (int)downloadTotal))
        return 1;

    return 0;
}

//==============================================================================
SvWebInputStream::SvWebInputStream (const SvURL& url, bool usePost)
    : connection (std::make_unique<SvWebConnection> (*this, url, usePost))
{
}

SvWebInputStream::~SvWebInputStream()
{
    connection->cleanup();
    connection.reset();
}

SvWebInputStream& SvWebInputStream::withExtraHeaders (const juce::String& extraHeaders)
{
    auto& headers = connection->requestHeaders;

    if (headers.isNotEmpty() && !headers.endsWithChar ('\n'))
        headers << "\r\n";

    headers << extraHeaders;

    if (headers.isNotEmpty() && !headers.endsWithChar ('\n'))
        headers << "\r\n";

    return *this;
}

SvWebInputStream& SvWebInputStream::withCustomRequestCommand (const juce::String& verb)
{
    connection->requestVerb = verb;
    return *this;
}

SvWebInputStream& SvWebInputStream::withConnectionTimeout (int timeoutMs)
{
    connection->timeoutMs = timeoutMs;
    return *this;
}

int SvWebInputStream::getLastCurlError() const
{
    return connection->getLastError();
}

bool SvWebInputStream::isError() const
{
    const juce::ScopedLock sl (connection->getLock());
    return connection->getEasyHandle() == nullptr || connection->getLastError() != 0;
}

bool SvWebInputStream::connect (Listener* listener)
{
    if (!connectCalled)
    {
        connectCalled = true;
        connectOnce (listener);
        return connectResult;
    }

    return !isError();
}

void SvWebInputStream::logCurlErrorIfAny()
{
    if (const auto code = connection->getLastError(); code != 0)
        connection->logError ("Curl error: " + juce::String (curl_easy_strerror ((CURLcode)code)));
}

void SvWebInputStream::connectOnce (Listener* listener)
{
    auto& c = *connection;
    bool failed = false;

    {
        const juce::ScopedLock sl (c.getLock());

        if (c.getEasyHandle() == nullptr || !c.configureTransfer())
        {
            c.logError ("Internal error: curl setOptions() failed!");
            failed = true;
        }
        else
        {
            c.listener = listener;

            if (!c.buildHeaderList())
            {
                failed = true;
            }
            else
            {
                if (c.isPost)
                    c.bodyToSend = &c.requestBody;

                auto lastSent = std::numeric_limits<size_t>::max();

                while (!c.hasFinished() && c.receiveBuffer.isEmpty() && c.getEasyHandle() != nullptr)
                {
                    c.waitForWorker();
                    logCurlErrorIfAny();

                    if (c.isPost && c.listener != nullptr && c.bodyPosition != lastSent)
                    {
                        lastSent = c.bodyPosition;

                        if (!c.listener->postDataSendProgress (*this, (int)c.bodyPosition,
                                                               (int)c.requestBody.getSize()))
                        {
                            c.logError ("Transaction aborted");
                            failed = true;
                            break;
                        }
                    }
                }
            }

            if (!failed)
            {
                int localPort = 0;

                if (auto* easy = c.getEasyHandle())
                {
                    long code = 0;

                    if (curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK)
                        c.statusCode = (int)code;

                    curl_off_t length = -1;

                    if (curl_easy_getinfo (easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
                        c.contentLength = (juce::int64)length;

                    long port = 0;

                    if (curl_easy_getinfo (easy, CURLINFO_LOCAL_PORT, &port) == CURLE_OK)
                        localPort = (int)port;
                }

                // libcurl reports the length as sent, but hands over the body decoded: for a
                // compressed body the announced length is not the number of bytes a reader gets,
                // and readers that trust the total length would stop short. Say "unknown" instead.
                if (hasContentEncoding (c.responseHeaders))
                    c.contentLength = -1;

                if (c.getLastError() == (int)CURLE_ABORTED_BY_CALLBACK)
                    c.statusCode = abortedStatusCode;

                if (c.statusCode >= 500)
                    c.logError ("Server error " + svHttpReasonText (c.statusCode), localPort);
                else if (c.statusCode >= 400)
                    c.logError ("Client error " + svHttpReasonText (c.statusCode), localPort);
            }

            c.listener = nullptr;
        }
    }

    // Cleaning up waits for the worker to take the transfer out, and the worker needs the
    // connection lock for that, so it happens only after the lock has been let go.
    if (failed)
        c.cleanup();

    connectResult = !failed;
}

int SvWebInputStream::getStatusCode()
{
    connect();
    const juce::ScopedLock sl (connection->getLock());
    return connection->statusCode;
}

juce::StringPairArray SvWebInputStream::getResponseHeaders()
{
    connect();

    juce::String text;

    {
        const juce::ScopedLock sl (connection->getLock());
        text = connection->responseHeaders;
    }

    juce::StringPairArray headers (true);

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (line.isEmpty())
            continue;

        const auto colon = line.indexOf (": ");
        const auto key = colon >= 0 ? line.substring (0, colon) : line;
        auto value = colon >= 0 ? line.substring (colon + 2) : juce::String();

        const auto previous = headers.getValue (key, {});

        if (headers.getAllKeys().contains (key, true) && previous.isNotEmpty())
            value = previous + "," + value;

        headers.set (key, value);
    }

    return headers;
}

void SvWebInputStream::cancel()
{
    auto& c = *connection;
    c.logError ("Cancelling connection");

    if (auto* worker = CurlWorkerThread::getInstanceWithoutCreating())
    {
        const auto state = c.getState();

        if (state == CurlConnection::queuedForAdd || state == CurlConnection::inSession)
            worker->removeConnection (&c);
    }

    c.cleanup();
}

//==============================================================================
juce::int64 SvWebInputStream::getTotalLength()
{
    connect();
    const juce::ScopedLock sl (connection->getLock());
    return connection->contentLength;
}

bool SvWebInputStream::isExhausted()
{
    const juce::ScopedLock sl (connection->getLock());
    auto& c = *connection;

    return c.receiveBuffer.isEmpty() &&
           (c.getEasyHandle() == nullptr || c.getLastError() != 0 || c.hasFinished());
}

int SvWebInputStream::read (void* destBuffer, int maxBytesToRead)
{
    connect();
    return readOrSkip (destBuffer, maxBytesToRead, false);
}

juce::int64 SvWebInputStream::getPosition()
{
    const juce::ScopedLock sl (connection->getLock());
    return connection->position;
}

bool SvWebInputStream::setPosition (juce::int64 newPosition)
{
    const auto distance = (int)(newPosition - getPosition());

    if (distance < 0)
        return false;

    if (distance == 0)
        return true;

    connect();
    return readOrSkip (nullptr, distance, true) == distance;
}

int SvWebInputStream::readOrSkip (void* destBuffer, int count, bool skipping)
{
    if (count <= 0)
        return 0;

    auto& c = *connection;
    const juce::ScopedLock sl (c.getLock());

    int done = 0;
    auto remaining = (size_t)count;

    for (;;)
    {
        auto available = c.receiveBuffer.getSize();
        bool takeOutOfBuffer = true;

        if (available == 0)
        {
            if (c.hasFinished() || c.getEasyHandle() == nullptr)
                return done;

            // While skipping, the body callback throws the bytes away instead of buffering them.
            c.skipCount = skipping ? remaining : 0;
            c.waitForWorker();
            logCurlErrorIfAny();

            if (skipping)
            {
                available = remaining - c.skipCount;
                takeOutOfBuffer = false;
                c.skipCount = 0;
            }
            else
            {
                available = c.receiveBuffer.getSize();
            }

            if (available == 0)
                continue;
        }

        const auto n = std::min (remaining, available);

        if (!skipping)
            std::memcpy (static_cast<char*> (destBuffer) + done, c.receiveBuffer.getData(), n);

        c.position += (juce::int64)n;

        if (takeOutOfBuffer)
            c.receiveBuffer.removeSection (0, n);

        remaining -= n;
        done += (int)n;

        if (remaining == 0)
            return done;
    }
}

//==============================================================================
namespace
{
struct CallbackListener : public SvWebInputStream::Listener
{
    CallbackListener (SvURL::OpenStreamProgressCallback* cb, void* ctx) : callback (cb), context (ctx) {}

    bool postDataSendProgress (SvWebInputStream&, int bytesSent, int totalBytes) override
    {
        return callback (context, bytesSent, totalBytes);
    }

    SvURL::OpenStreamProgressCallback* callback;
    void* context;
};
} // namespace

std::unique_ptr<SvWebInputStream>
SvURL::createInputStream (bool usePostCommand, OpenStreamProgressCallback* progressCallback,
                          void* progressCallbackContext, juce::String extraHeaders, int connectionTimeOutMs,
                          juce::StringPairArray* responseHeaders, int* statusCode,
                          int /*numRedirectsToFollow*/, juce::String httpRequestCmd) const
{
    auto stream = std::make_unique<SvWebInputStream> (*this, usePostCommand);
    std::unique_ptr<CallbackListener> listener;

    if (progressCallback != nullptr)
        listener = std::make_unique<CallbackListener> (progressCallback, progressCallbackContext);

    if (extraHeaders.isNotEmpty())
        stream->withExtraHeaders (extraHeaders);

    if (connectionTimeOutMs != 0)
        stream->withConnectionTimeout (connectionTimeOutMs);

    if (httpRequestCmd.isNotEmpty())
        stream->withCustomRequestCommand (httpRequestCmd);

    const bool connected = stream->connect (listener.get());

    if (statusCode != nullptr)
        *statusCode = stream->getStatusCode();

    if (responseHeaders != nullptr)
        *responseHeaders = stream->getResponseHeaders();

    listener.reset();

    if (connected && !stream->isError())
        return stream;

    return nullptr;
}
