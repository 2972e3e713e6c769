#pragma once

#include "curl_worker_thread.h"
#include "sv_url.h"

#include <juce_core/juce_core.h>

#include <curl/curl.h>

class SvWebConnection;

//==============================================================================
/**
    A juce::InputStream over one HTTP(S) transfer, run by the network worker.

    Configure it, connect() (which returns once the status and headers are known and the first
    body bytes have arrived, or the transfer has ended), then read the body. The stream may be
    created on one thread and read on another, but only one thread may use it at a time; cancel()
    may be called from any thread and makes a blocked read return.

    An HTTP error status is not a failure of the stream: the status code tells it and the body of
    the error response can be read. A transfer that could not be made at all reports isError().
    A transfer aborted before connect() returned reports the status code 998.
*/
class SvWebInputStream : public juce::InputStream
{
public:
    /** Told how a POST body is being sent, while connect() runs. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Answer false to abort the transfer. */
        virtual bool postDataSendProgress (SvWebInputStream& stream, int bytesSent, int totalBytes)
        {
            juce::ignoreUnused (stream, bytesSent, totalBytes);
            return true;
        }
    };

    /** The status code of a transfer that was aborted before the response was known. */
    static constexpr int abortedStatusCode = 998;

    SvWebInputStream (const SvURL& url, bool usePost);
    ~SvWebInputStream() override;

    //==============================================================================
    /** Adds request header lines (separated by CR LF). Before connect() only. */
    SvWebInputStream& withExtraHeaders (const juce::String& extraHeaders);

    /** Sets the request verb ("PUT", "DELETE", ...). Before connect() only. */
    SvWebInputStream& withCustomRequestCommand (const juce::String& verb);

    /** Sets the connection time-out in milliseconds; 0 means none. A transfer with a time-out
        also fails when it stays below 100 bytes per second for 25 seconds. Before connect() only.
    */
    SvWebInputStream& withConnectionTimeout (int timeoutMs);

    /** Starts the transfer and waits until the response has started or the transfer ended.
        The first call does the work; later calls only answer whether the transfer is usable.
        @returns false when the request could not be set up or the listener aborted it
    */
    bool connect (Listener* listener = nullptr);

    /** The final HTTP status; 0 when no response came, -1 when it could not be asked, 998 when
        the transfer was aborted before connect() returned. Connects first if needed.
    */
    int getStatusCode();

    /** The final response's headers (keys ignore letter case; repeated keys are joined with ",").
        Connects first if needed.
    */
    juce::StringPairArray getResponseHeaders();

    /** True when the transfer failed or was cancelled. */
    bool isError() const;

    /** Aborts the transfer from any thread; a read blocked on it returns what it has. */
    void cancel();

    /** The libcurl result of the transfer (0 while none). */
    int getLastCurlError() const;

    /** The connection record, for the worker-facing operations. */
    SvWebConnection& getConnection() noexcept { return *connection; }

    //==============================================================================
    /** The body's length as announced by the response; -1 when it announced none, and also
        when the body arrives compressed, since the bytes read are then the decoded ones.
        Connects first if needed.
    */
    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    void connectOnce (Listener* listener);
    int readOrSkip (void* destBuffer, int count, bool skipping);
    void logCurlErrorIfAny();

    std::unique_ptr<SvWebConnection> connection;
    bool connectCalled = false;
    bool connectResult = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvWebInputStream)
};

//==============================================================================
/**
    The record of one web transfer: the worker's CurlConnection plus the request the owner
    described and the response as it arrives.

    Every field below is touched only under the connection lock: by the owning stream while it
    connects or reads, and by libcurl's callbacks, which run on the worker thread while the worker
    holds that lock.
*/
class SvWebConnection : public CurlConnection
{
public:
    SvWebConnection (SvWebInputStream& owner, const SvURL& url, bool isPost);

    /** Leaves the session before the fields the callbacks write to are destroyed. */
    ~SvWebConnection() override;

    /** Sets every libcurl option of the request; false as soon as one cannot be set. */
    bool configureTransfer();

    /** Builds and installs the request header list; logs and cleans up when it fails. */
    bool buildHeaderList();

    /** Writes message + " - url=" + the request address (never its query) and, when port is
        above 0, ":" + port to network.log.
    */
    void logError (const juce::String& message, int port = 0);

    // libcurl callbacks; the last (or first) argument is the record.
    static size_t bodyCallback (char* data, size_t size, size_t count, void* record);
    static size_t uploadCallback (char* destination, size_t size, size_t count, void* record);
    static size_t headerCallback (char* data, size_t size, size_t count, void* record);
    static int progressCallback (void* record, curl_off_t downloadTotal, curl_off_t downloaded,
                                 curl_off_t uploadTotal, curl_off_t uploaded);

    SvWebInputStream& owner;
    const SvURL url;
    int timeoutMs = 0;
    int redirectLimit = 5;
    const bool isPost;
    juce::String requestVerb;
    juce::int64 contentLength = -1;
    juce::int64 position = 0;
    juce::MemoryBlock receiveBuffer;
    juce::MemoryBlock requestBody;
    juce::String responseHeaders;
    juce::String requestHeaders;
    int statusCode = -1;
    size_t skipCount = 0;
    const juce::MemoryBlock* bodyToSend = nullptr;
    size_t bodyPosition = 0;

    SvWebInputStream::Listener* listener = nullptr;

    friend class SvWebInputStream;
};

/** The phrase-qualified form of an HTTP status for the log: "404:Not Found", or the code alone
    when it has no standard phrase ("499").
*/
juce::String svHttpReasonText (int statusCode);
