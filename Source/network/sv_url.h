#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class SvWebInputStream;

//==============================================================================
/**
    The application's URL value: every web request, every web link the application opens and
    every URL constant is one of these.

    The address (scheme, host, port, path) is kept apart from the query parameters, which are
    held unescaped as ordered name/value pairs (duplicates allowed; a bracketed name such as
    "cloud_item[uuid][]" is simply added once per value, in list order). Parameters are escaped
    only when the URL is turned into text or into a request body.

    A POST can carry raw bytes after its form parameters (post data) or, when it has uploads, is
    sent as multipart/form-data. Copies share their uploads, which never change once made.

    A plain value type: copy it freely; it is not thread-safe to change one object from two
    threads, but copies may be used on different threads.
*/
class SvURL
{
public:
    //==============================================================================
    /** One file part of a multipart POST. Never changed after it has been made. */
    class Upload : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Upload>;

        /** Makes a part that sends the file's content, or the given bytes instead when data is
            not null.
        */
        Upload (const juce::String& parameterName, const juce::String& fileName, const juce::String& mimeType,
                const juce::File& file, std::unique_ptr<juce::MemoryBlock> data = nullptr);

        /** The form field name of the part. */
        const juce::String parameterName;

        /** The file name announced for the part. */
        const juce::String fileName;

        /** The part's Content-Type; no Content-Type line is written when empty. */
        const juce::String mimeType;

        /** The file whose bytes form the part (when there is no data). */
        const juce::File file;

        /** Bytes sent instead of the file; null means the file's content is sent. */
        const std::unique_ptr<juce::MemoryBlock> data;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Upload)
    };

    //==============================================================================
    /** An empty URL: no address, no parameters, no post data, no uploads. */
    SvURL();

    /** Parses a text: the part before the first "?" becomes the address and the query is split
        into unescaped name/value pairs.

        Query items without a name ("=4") or without an "=" ("flag") are dropped, so
        "x://h/p?q=a%20b&flag" has the single pair q = "a b". A "+" in the query reads as a blank.
    */
    SvURL (const juce::String& text);

    SvURL (const SvURL&);
    SvURL& operator= (const SvURL&);
    SvURL (SvURL&&) noexcept;
    SvURL& operator= (SvURL&&) noexcept;
    ~SvURL();

    /** A URL whose address is the whole text as given, with no parameters; nothing is parsed
        or unescaped.
    */
    static SvURL createWithoutParsing (const juce::String& text);

    /** Equal when the addresses, post data, parameter pairs (in order) and uploads (the same
        objects in the same order) are equal.
    */
    bool operator== (const SvURL&) const;
    bool operator!= (const SvURL&) const;

    //==============================================================================
    /** The address alone, or, when includeParameters is true and there is at least one
        parameter, the address + "?" + getParameterString().
    */
    juce::String toString (bool includeParameters) const;

    /** The text to write into a log: the address without any query, user name or password.

        Query strings carry tokens, passwords and signatures, so logs never get them; a query
        left inside an unparsed address (createWithoutParsing) and a fragment are cut off too,
        and so is a "user:password@" part in front of the host.
    */
    juce::String toLogString() const;

    /** The parameters as "name=value" pairs joined by "&", both sides escaped with
        addEscapeChars(); the "=" is written even for an empty value. Empty without parameters.
    */
    juce::String getParameterString() const;

    /** The host: from the start of the net location up to the first "/" or ":" after it
        ("h" for both "x://h:8080/y" and "x://h").
    */
    juce::String getDomain() const;

    /** The scheme without its ":" ("https" for "https://h/"); empty when the address has no
        "scheme://" in front.
    */
    juce::String getScheme() const;

    /** Everything after the first "/" that follows the net location, without parameters
        ("a/b" for "x://h/a/b"); empty when there is no such "/".
    */
    juce::String getSubPath() const;

    /** True when the address text is empty (parameters are not looked at). */
    bool isEmpty() const noexcept;

    /** The parameter names, in order; parallel to getParameterValues(). */
    const juce::StringArray& getParameterNames() const noexcept { return parameterNames; }

    /** The parameter values (unescaped), in order; parallel to getParameterNames(). */
    const juce::StringArray& getParameterValues() const noexcept { return parameterValues; }

    /** Raw bytes appended to a form-encoded POST body after the parameters. */
    const juce::MemoryBlock& getPostData() const noexcept { return postData; }

    /** The parts of a multipart POST, in order. */
    const juce::ReferenceCountedArray<Upload>& getUploads() const noexcept { return uploads; }

    /** A guess whether a text typed or shown somewhere is a web address: true when it starts with
        "http:", "https:" or "ftp:" (any letter case); false when it holds "@" or a blank;
        otherwise true when the part before the first "/" ends in a dot and one to three
        characters ("ab.cd/e" yes, "abcd" no).
    */
    static bool isProbablyAWebsiteURL (const juce::String& text);

    //==============================================================================
    /** A copy with the pair appended (values are given unescaped). */
    SvURL withParameter (const juce::String& name, const juce::String& value) const;

    /** Appends the pair to this URL. */
    void addParameter (const juce::String& name, const juce::String& value);

    /** A copy whose post data (sent after the parameters of a form-encoded POST) is the given
        bytes.
    */
    SvURL withPOSTData (const juce::MemoryBlock& data) const;

    /** A copy whose path is replaced: the scheme, the net location and the "/" that ends it are
        kept and the new path follows ("/api/x.xml" on "x://h/old/path" gives "x://h/api/x.xml";
        on "x://h" the same). Parameters, post data and uploads stay.
    */
    SvURL withNewSubPath (const juce::String& newPath) const;

    /** A copy with the sub-path joined to the address by exactly one "/"
        ("b" on "x://h/a" and "/b" on "x://h/a/" both give "x://h/a/b").
    */
    SvURL getChildURL (const juce::String& subPath) const;

    /** A copy with a part that sends the file; its announced file name is the text after the last
        backslash of the file's full path (the whole path when it has none). Replaces any upload
        of the same parameter name.
    */
    SvURL withFileToUpload (const juce::String& parameterName, const juce::File& fileToUpload,
                            const juce::String& mimeType) const;

    /** A copy without any upload of the same parameter name (exact comparison) and with the given
        upload appended.
    */
    SvURL withUpload (Upload::Ptr upload) const;

    //==============================================================================
    /** Escapes a text for a query: A-Z, a-z, 0-9 and _ - . * ! ' ( ) stay; every other byte of
        the text's UTF-8 form becomes "%" and two upper-case hexadecimal digits
        ("a b/c" gives "a%20b%2Fc").
    */
    static juce::String addEscapeChars (const juce::String& text);

    /** Undoes query escaping: every "+" becomes a blank, then every "%" followed by two
        hexadecimal digits (either case) becomes that byte; any other "%" stays. The bytes are
        read back as UTF-8 ("a+b%2fc%zz" gives "a b/c%zz"), each byte that begins no well-formed
        sequence becoming U+FFFD.
    */
    static juce::String removeEscapeChars (const juce::String& text);

    //==============================================================================
    /** Builds the body of a POST and completes its header text.

        Without uploads the body is getParameterString() followed by the post data; a
        "Content-Type: application/x-www-form-urlencoded" line is added unless the headers
        already name a Content-Type (any letter case), then "Content-length: " and the body size.

        With uploads the body is multipart/form-data under a random boundary (lower-case
        hexadecimal of a 64-bit number): one part per parameter (name and value written as they
        are), then one part per upload with its file's bytes (an unreadable file gives an empty
        part); the post data is not sent. The header gets the Content-Type line with the
        boundary and no length line (the transport sends the length).

        Every header line added ends with CR LF; the headers are appended to as given.
    */
    void createHeadersAndPostData (juce::String& headers, juce::MemoryBlock& postDataToWrite) const;

    //==============================================================================
    /** Opens toString (true) in the user's browser or mail program. A text holding "@" and no
        ":" is opened as "mailto:" + text.

        @returns false when the text is empty or nothing could be started to open it.
    */
    bool launchInDefaultBrowser() const;

    /** Opens a copy of this URL with "utm_source" = "Sonivault", "utm_medium" = "App" and
        "utm_campaign" = the campaign appended, in that order. The outcome is not reported.
    */
    void launchInDefaultBrowserWithCampaign (const juce::String& campaign) const;

    /** Replaces the way launchInDefaultBrowser() opens a text, process-wide; an empty function
        restores the system's. Only tests set it, so that nothing is really opened; the
        application never does.
    */
    static void setBrowserLauncherForTests (std::function<bool (const juce::String& textToOpen)> launcher);

    //==============================================================================
    // Web streams. createInputStream() is defined with the web input stream
    // (sv_web_input_stream.cpp); include "sv_web_input_stream.h" to use the stream it returns.

    /** A progress callback for createInputStream(): the context given with it, bytes sent so
        far, total bytes; answering false aborts the transfer.
    */
    using OpenStreamProgressCallback = bool (void* context, int bytesSent, int totalBytes);

    /** Starts a transfer of this URL and returns its stream once the response has started, or
        null when the transfer failed (the reasons are in network.log). An HTTP error status
        (4xx, 5xx) is not a failure: the stream is returned and statusCode tells it.

        @param usePostCommand           POST (parameters in the body) instead of GET
        @param progressCallback         called while the request body is sent; may be null
        @param progressCallbackContext  handed to the callback
        @param extraHeaders             request header lines separated by CR LF; may be empty
        @param connectionTimeOutMs      0 keeps the stream's default (none)
        @param responseHeaders          filled when not null, also when the transfer failed
        @param statusCode               filled when not null, also when the transfer failed
        @param numRedirectsToFollow     ignored: redirects are always limited to 5
        @param httpRequestCmd           the request verb; empty keeps "GET" or "POST"

        Never throws.
    */
    std::unique_ptr<SvWebInputStream>
    createInputStream (bool usePostCommand, OpenStreamProgressCallback* progressCallback = nullptr,
                       void* progressCallbackContext = nullptr, juce::String extraHeaders = {},
                       int connectionTimeOutMs = 0, juce::StringPairArray* responseHeaders = nullptr,
                       int* statusCode = nullptr, int numRedirectsToFollow = 5,
                       juce::String httpRequestCmd = {}) const;

private:
    //==============================================================================
    juce::String url;
    juce::MemoryBlock postData;
    juce::StringArray parameterNames, parameterValues;
    juce::ReferenceCountedArray<Upload> uploads;

    void parseQuery (const juce::String& text);

    JUCE_LEAK_DETECTOR (SvURL)
};

//==============================================================================
/** The value of an application option as text; empty when the option is absent (or the
    application options do not exist). Reads "username" for the web service requests.
*/
juce::String getAppOptionText (const juce::Identifier& optionKey);
