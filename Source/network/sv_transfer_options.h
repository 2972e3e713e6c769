#pragma once

#include "curl_worker_thread.h"

#include <juce_core/juce_core.h>

#include <curl/curl.h>

#include <memory>
#include <vector>

//==============================================================================
/**
    The trusted certificates of every TLS connection: the PEM bundle shipped in the asset folder
    "certificates" as cacert.pem, loaded once per process.

    Shared by reference count (juce::SharedResourcePointer): the network worker holds it for its
    whole life, so the file is read when the worker starts. libcurl's system trust store is never
    used: the SSL-context hook installs exactly these certificates into each new TLS context, so a
    peer whose chain does not end in one of them is refused.

    A missing or empty file leaves the bundle empty (and every HTTPS transfer then fails its
    certificate check); both cases are written to network.log.
*/
class SslCertificateBundle
{
public:
    SslCertificateBundle();
    ~SslCertificateBundle();

    /** The bundle file: getAssetFile ("certificates", "cacert.pem"). */
    static juce::File getBundleFile();

    /** The number of PEM blocks found (including any that did not parse). */
    int getNumCertificates() const;

    /** The hook given to libcurl as CURLOPT_SSL_CTX_FUNCTION, with the bundle as its data.
        Runs on the worker thread whenever libcurl creates a TLS context.
    */
    static CURLcode sslContextHook (CURL* easyHandle, void* sslContext, void* bundle);

private:
    struct Entry;

    void load();
    CURLcode installInto (void* sslContext);
    void logOpenSslError();

    std::vector<std::unique_ptr<Entry>> certificates;
    juce::CriticalSection lock;
    juce::SharedResourcePointer<NetworkLog> networkLog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SslCertificateBundle)
};

//==============================================================================
/** Process-wide choices of the transfer set-up that are not part of a single request. */
namespace SvTransferOptions
{
/** The user agent sent with every request: "curl/" and the running libcurl's version. */
juce::String getUserAgent();

/** The connection time-out in whole seconds for a time-out in milliseconds, rounded up. */
long connectTimeoutSeconds (int timeoutMs);

/**
    How long, in seconds, a connection may have been idle and still be used for the next request.

    Services close connections that stay idle (the local stand-in after 4 seconds, common servers
    after 5). This libcurl reuses such a closed TLS connection all the same, notices only when the
    request fails, and tries the next cached connection, giving up after five: after a quiet spell
    with many connections open, a burst of requests lost one of them. Older connections are closed
    instead of reused; requests that follow one another closely still share theirs.
*/
constexpr long maxIdleConnectionSeconds = 3;

/** The protocols libcurl may use, for requests and for redirects: "https" only, unless plain
    HTTP has been allowed for loopback tests.
*/
const char* getAllowedProtocols();

/** Lets transfers use plain http as well as https, process-wide.

    This exists only so that tests can talk to a server on the loopback interface without TLS;
    the application never calls it, so every transfer it makes is HTTPS against the shipped
    certificate bundle.
*/
void setPlainHttpAllowedForLoopbackTests (bool shouldAllow);
} // namespace SvTransferOptions
