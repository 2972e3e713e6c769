/*
 * Posts one file with libcurl as a multipart form and hands back the reply body, blocking the
 * calling thread meanwhile. The query parameters go into the address, the file into the form;
 * during the transfer libcurl calls appendToString() for the reply and checkAbort() for
 * cancellation. The failures tested for here give an empty text, which a caller cannot tell from a
 * successful empty reply.
 */
#include "z_report_upload.h"

#include <curl/curl.h>

namespace
{
    struct CurlGlobal
    {
        CurlGlobal()  { curl_global_init (CURL_GLOBAL_DEFAULT); }
        ~CurlGlobal() { curl_global_cleanup(); }
    };

    size_t appendToString (char* data, size_t size, size_t count, void* target)
    {
        static_cast<std::string*> (target)->append (data, size * count);
        // libcurl takes any other count as a write error and ends the transfer.
        return size * count;
    }

    int checkAbort (void* abortCheck, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto& shouldAbort = *static_cast<std::function<bool()>*> (abortCheck);
        // Non-zero makes curl_easy_perform() fail, so a cancelled upload returns an empty text;
        // with an empty function the upload cannot be cancelled.
        return (shouldAbort != nullptr && shouldAbort()) ? 1 : 0;
    }

    constexpr long connectTimeoutSeconds = 30;
    constexpr long transferTimeoutSeconds = 300;
} // namespace

juce::String postFileAsForm (const juce::String& address, const juce::StringPairArray& queryParameters,
                             const juce::String& fieldName, const juce::File& file, const juce::String& mimeType,
                             std::function<bool()> shouldAbort)
{
    static CurlGlobal global;

    juce::URL url (address);

    for (int i = 0; i < queryParameters.size(); ++i)
        url = url.withParameter (queryParameters.getAllKeys()[i], queryParameters.getAllValues()[i]);

    std::unique_ptr<CURL, decltype (&curl_easy_cleanup)> curl (curl_easy_init(), curl_easy_cleanup);

    if (curl == nullptr)
        return {};

    std::unique_ptr<curl_mime, decltype (&curl_mime_free)> form (curl_mime_init (curl.get()), curl_mime_free);
    auto* part = curl_mime_addpart (form.get());
    curl_mime_name (part, fieldName.toRawUTF8());
    curl_mime_filedata (part, file.getFullPathName().toRawUTF8());
    curl_mime_filename (part, file.getFileName().toRawUTF8());
    curl_mime_type (part, mimeType.toRawUTF8());

    std::string reply;
    const auto fullAddress = url.toString (true);

    curl_easy_setopt (curl.get(), CURLOPT_URL, fullAddress.toRawUTF8());
    curl_easy_setopt (curl.get(), CURLOPT_MIMEPOST, form.get());
    curl_easy_setopt (curl.get(), CURLOPT_WRITEFUNCTION, appendToString);
    curl_easy_setopt (curl.get(), CURLOPT_WRITEDATA, &reply);
    // Without this libcurl would not call checkAbort() at all.
    curl_easy_setopt (curl.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt (curl.get(), CURLOPT_XFERINFOFUNCTION, checkAbort);
    curl_easy_setopt (curl.get(), CURLOPT_XFERINFODATA, &shouldAbort);
    curl_easy_setopt (curl.get(), CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
    curl_easy_setopt (curl.get(), CURLOPT_TIMEOUT, transferTimeoutSeconds);
    curl_easy_setopt (curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt (curl.get(), CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt (curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which do not suit a program with several
    // threads.
    curl_easy_setopt (curl.get(), CURLOPT_NOSIGNAL, 1L);

    if (curl_easy_perform (curl.get()) != CURLE_OK)
        return {};

    long status = 0;
    curl_easy_getinfo (curl.get(), CURLINFO_RESPONSE_CODE, &status);

    // A finished transfer is CURLE_OK even with an error status: the body of a 404 page is already
    // in reply and is discarded here.
    if (status < 200 || status >= 300)
        return {};

    return juce::String::fromUTF8 (reply.data(), (int) reply.size());
}
