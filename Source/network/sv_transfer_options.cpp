/*
 * Prepares one libcurl transfer for SvWebConnection and supplies the certificates that its TLS
 * connections trust. The bundle parses its PEM file in the constructor; later libcurl calls
 * sslContextHook, which adds the parsed certificates to the store of the new TLS context.
 * configureTransfer() sets the options and, for a POST, lets the address object write the body and
 * append its content headers to requestHeaders. buildHeaderList() turns that text into libcurl's
 * list, so it has to run after configureTransfer(). A lock guards the bundle, and an atomic flag
 * holds the process-wide choice of protocols.
 */
#include "sv_transfer_options.h"
#include "sv_web_input_stream.h"

#include <zel/zel_data_folders.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>

//==============================================================================
struct SslCertificateBundle::Entry
{
    explicit Entry (const juce::String& pemText) : text (pemText.toStdString())
    {
        // The BIO does not copy the text, it only points into it; -1 makes OpenSSL take the length
        // up to the terminating zero. The entry must therefore never move, which is why it is
        // non-copyable and held through a unique_ptr.
        bio = BIO_new_mem_buf (text.c_str(), -1);

        if (bio != nullptr)
            certificate = PEM_read_bio_X509 (bio, nullptr, nullptr, nullptr);
    }

    ~Entry()
    {
        // Either pointer is null when its step in the constructor failed. This body runs before
        // the members are destroyed, so the BIO is gone before the text it reads from.
        if (certificate != nullptr)
            X509_free (certificate);

        if (bio != nullptr)
            BIO_free (bio);
    }

    std::string text; // the BIO reads from this, so it must outlive the BIO
    BIO* bio = nullptr;
    X509* certificate = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Entry)
};

SslCertificateBundle::SslCertificateBundle()
{
    const juce::ScopedLock sl (lock);
    load();
}

SslCertificateBundle::~SslCertificateBundle()
{
    const juce::ScopedLock sl (lock);
    certificates.clear();
}

juce::File SslCertificateBundle::getBundleFile()
{
    return zel::getAssetFile ("certificates", "cacert.pem");
}

int SslCertificateBundle::getNumCertificates() const
{
    const juce::ScopedLock sl (lock);
    return (int)certificates.size();
}

void SslCertificateBundle::load()
{
    const auto file = getBundleFile();

    // Both early returns leave the bundle empty but usable: the hook then simply has nothing to
    // add.
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
    {
        networkLog->write ("Error: SSL certificates file not found! " + file.getFullPathName());
        return;
    }

    networkLog->write ("Loading SSL certificates from " + file.getFullPathName());
    const auto text = file.loadFileAsString();

    if (text.isEmpty())
    {
        networkLog->write ("Error: No SSL certificatess found!");
        return;
    }

    juce::StringArray blocks;
    juce::String block;
    bool insideBlock = false;

    // Collects the lines from each BEGIN marker to its END marker and skips whatever stands
    // between blocks, such as names or remarks. The BEGIN test comes before the skip and the END
    // test after the append, so both marker lines become part of the block, as the PEM reader
    // needs. A last block without an END marker is dropped.
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (line.contains ("-----BEGIN CERTIFICATE-----"))
            insideBlock = true;

        if (!insideBlock)
            continue;

        block << line << "\n";

        if (line.contains ("-----END CERTIFICATE-----"))
        {
            blocks.add (block);
            block.clear();
            insideBlock = false;
        }
    }

    for (const auto& pem : blocks)
        certificates.push_back (std::make_unique<Entry> (pem));

    networkLog->write ("Loaded " + juce::String ((int)certificates.size()) + " SSL certificates.");
}

void SslCertificateBundle::logOpenSslError()
{
    // Only the newest error of this thread's OpenSSL queue is written, and nothing when the queue
    // is empty; the whole queue is emptied either way.
    if (const auto code = ERR_peek_last_error(); code != 0)
    {
        char text[256] = {};
        ERR_error_string_n (code, text, sizeof (text));
        networkLog->write (juce::String (text));
    }

    ERR_clear_error();
}

CURLcode SslCertificateBundle::installInto (void* sslContext)
{
    const juce::ScopedLock sl (lock);
    // Errors left by earlier OpenSSL calls on this thread would otherwise be taken for the result
    // of the calls below.
    ERR_clear_error();

    // The store belongs to the context, so it must not be freed here.
    auto* store = SSL_CTX_get_cert_store (static_cast<SSL_CTX*> (sslContext));

    if (store == nullptr)
    {
        logOpenSslError();
        // Any result other than CURLE_OK makes libcurl fail the connection instead of going on
        // without these certificates.
        return CURLE_ABORTED_BY_CALLBACK;
    }

    for (const auto& entry : certificates)
    {
        // The store takes a reference of its own, so the entry still owns and later frees its
        // certificate. One that cannot be added does not stop the rest.
        if (X509_STORE_add_cert (store, entry->certificate) != 1)
        {
            const auto code = ERR_peek_last_error();
            // Some OpenSSL releases report a certificate that is already in the store as an error.
            // It is no failure here, so it stays out of the log.
            const bool alreadyThere = ERR_GET_LIB (code) == ERR_LIB_X509 &&
                                      ERR_GET_REASON (code) == X509_R_CERT_ALREADY_IN_HASH_TABLE;

            if (!alreadyThere)
                logOpenSslError();
        }
    }

    // SSL_get_error() consults this same queue, so an entry left behind could make a later,
    // successful TLS operation look failed.
    ERR_clear_error();
    return CURLE_OK;
}

CURLcode SslCertificateBundle::sslContextHook (CURL*, void* sslContext, void* bundle)
{
    if (bundle == nullptr)
        return CURLE_ABORTED_BY_CALLBACK;

    return static_cast<SslCertificateBundle*> (bundle)->installInto (sslContext);
}

//==============================================================================
namespace
{
// Atomic because it may be set on one thread while another sets up a transfer.
std::atomic<bool> plainHttpAllowed{false};
}

namespace SvTransferOptions
{
juce::String getUserAgent()
{
    const auto* info = curl_version_info (CURLVERSION_NOW);
    return "curl/" + juce::String (info != nullptr ? info->version : "");
}

long connectTimeoutSeconds (int timeoutMs)
{
    // Rounds up: 10000 gives 10, 10001 gives 11 and 1 gives 1. Plain division would turn 500 into
    // 0, which libcurl takes as its own, much longer default.
    return ((long)timeoutMs + 999) / 1000;
}

const char* getAllowedProtocols()
{
    return plainHttpAllowed.load() ? "http,https" : "https";
}

void setPlainHttpAllowedForLoopbackTests (bool shouldAllow)
{
    plainHttpAllowed = shouldAllow;
}
} // namespace SvTransferOptions

//==============================================================================
namespace
{
void endHeadersWithLineFeed (juce::String& headers)
{
    // Lets further header lines be appended without running into the last one. An empty text stays
    // empty, so no blank line comes first.
    if (headers.isNotEmpty() && !headers.endsWithChar ('\n'))
        headers << "\r\n";
}
} // namespace

bool SvWebConnection::configureTransfer()
{
    auto* easy = getEasyHandle();

    if (easy == nullptr)
        return false;

    // A POST sends its parameters in the body, so they stay out of the address.
    const auto address = url.toString (!isPost);

    // Must come before createHeadersAndPostData(), which appends its lines directly to this text.
    endHeadersWithLineFeed (requestHeaders);

    if (isPost)
    {
        url.createHeadersAndPostData (requestHeaders, requestBody);
        endHeadersWithLineFeed (requestHeaders);
    }

    // libcurl keeps copies of the texts it is given, but not of the error buffer or the records.
    const auto userAgent = SvTransferOptions::getUserAgent();
    const auto* protocols = SvTransferOptions::getAllowedProtocols();

    // curl_easy_setopt is variadic and reads numbers as long, so the values passed here need
    // exactly that type: 1L, not 1.
    const auto set = [easy] (CURLoption option, auto value)
    { return curl_easy_setopt (easy, option, value) == CURLE_OK; };

    // The chain stops at the first option libcurl refuses. The protocol list is set for redirects
    // too, so an https address cannot lead on to plain http unless that is allowed. With a
    // redirectLimit of 0 or less, a redirect answer is not followed.
    const bool ok =
        set (CURLOPT_URL, address.toRawUTF8()) && set (CURLOPT_WRITEDATA, static_cast<void*> (this)) &&
        set (CURLOPT_WRITEFUNCTION, &SvWebConnection::bodyCallback) &&
        set (CURLOPT_MAXREDIRS, (long)redirectLimit) && set (CURLOPT_USERAGENT, userAgent.toRawUTF8()) &&
        set (CURLOPT_FOLLOWLOCATION, redirectLimit > 0 ? 1L : 0L) && set (CURLOPT_PROTOCOLS_STR, protocols) &&
        set (CURLOPT_REDIR_PROTOCOLS_STR, protocols) &&
        set (CURLOPT_CAINFO, static_cast<const char*> (nullptr)) &&
        set (CURLOPT_CAPATH, static_cast<const char*> (nullptr)) && set (CURLOPT_ERRORBUFFER, errorBuffer) &&
        set (CURLOPT_SSL_VERIFYPEER, 1L) &&
        set (CURLOPT_SSL_CTX_DATA, static_cast<void*> (&certificateBundle.get())) &&
        set (CURLOPT_SSL_CTX_FUNCTION, &SslCertificateBundle::sslContextHook) &&
        set (CURLOPT_XFERINFOFUNCTION, &SvWebConnection::progressCallback) &&
        set (CURLOPT_XFERINFODATA, static_cast<void*> (this)) && set (CURLOPT_NOPROGRESS, 0L) &&
        set (CURLOPT_ACCEPT_ENCODING, "") && set (CURLOPT_TRANSFER_ENCODING, 1L) &&
        set (CURLOPT_MAXAGE_CONN, SvTransferOptions::maxIdleConnectionSeconds);

    if (!ok)
        return false;

    if (isPost)
    {
        if (!(set (CURLOPT_READDATA, static_cast<void*> (this)) &&
              set (CURLOPT_READFUNCTION, &SvWebConnection::uploadCallback) && set (CURLOPT_POST, 1L) &&
              set (CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)requestBody.getSize())))
            return false;
    }

    // Needed only when the verb differs from what libcurl would send by itself. It replaces just
    // the word in the request line: a "PUT" with isPost set still uploads its body as a POST does.
    if (requestVerb != (isPost ? "POST" : "GET"))
        if (!set (CURLOPT_CUSTOMREQUEST, requestVerb.toRawUTF8()))
            return false;

    if (!(set (CURLOPT_HEADERDATA, static_cast<void*> (this)) &&
          set (CURLOPT_HEADERFUNCTION, &SvWebConnection::headerCallback)))
        return false;

    // There is no limit on the total time, so a long transfer may run on as long as data flows; it
    // is given up when it stays below 100 bytes per second for 25 seconds. With a timeoutMs of 0
    // or less, libcurl's defaults apply.
    if (timeoutMs > 0)
    {
        if (!(set (CURLOPT_CONNECTTIMEOUT, SvTransferOptions::connectTimeoutSeconds (timeoutMs)) &&
              set (CURLOPT_LOW_SPEED_LIMIT, 100L) && set (CURLOPT_LOW_SPEED_TIME, 25L)))
            return false;
    }

    return true;
}

bool SvWebConnection::buildHeaderList()
{
    auto lines = juce::StringArray::fromLines (requestHeaders);
    lines.removeEmptyStrings (true); // the trailing line end leaves one; libcurl would skip it anyway

    // An empty Expect header makes libcurl send the body without waiting for "100 Continue".
    if (isPost)
        lines.add ("Expect:");

    if (lines.isEmpty())
        return true;

    curl_slist* list = nullptr;

    for (const auto& line : lines)
    {
        // On failure curl_slist_append returns null and leaves the old list as it was, so the
        // result goes into a variable of its own and the old list can still be freed.
        auto* longer = curl_slist_append (list, line.toRawUTF8());

        if (longer == nullptr)
        {
            curl_slist_free_all (list);
            list = nullptr;
            break;
        }

        list = longer;
    }

    if (list == nullptr)
    {
        logError ("Internal error: couldn't construct headers list!");
        return false;
    }

    // libcurl keeps only the pointer, so the list has to live in the member until the transfer is
    // over.
    headerList = list;

    if (curl_easy_setopt (getEasyHandle(), CURLOPT_HTTPHEADER, headerList) != CURLE_OK)
    {
        logError ("Internal error: curl setting headers failed!");
        return false;
    }

    return true;
}
