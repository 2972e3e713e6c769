/*
 * Holds a web address as a text, two parallel lists of unescaped parameter names and values, raw
 * POST data and shared uploads, and turns them into what a request sends. Parsing moves the query
 * from the text into the lists; toString() escapes them back into the address, and
 * createHeadersAndPostData() writes them into a form-encoded or multipart body instead. The
 * with...() methods and getChildURL() change a copy and leave the object as it is, while
 * addParameter() changes it in place. At the end, an address is handed to the system's browser or
 * to a launcher installed by tests, which a lock guards.
 */
#include "sv_url.h"

#include <zel/zel_app_options.h>
#include <zel/zel_bounded_json_reader.h>

namespace
{
//==============================================================================
// Locating the parts of an address text.

/** The index just after the ":" of a "scheme://" prefix, or 0 when there is none. */
int findEndOfScheme (const juce::String& url)
{
    int i = 0;

    while (juce::CharacterFunctions::isLetterOrDigit (url[i]) || url[i] == '+' || url[i] == '-' ||
           url[i] == '.')
        ++i;

    return url.substring (i).startsWith ("://") ? i + 1 : 0;
}

/** The index of the host (or user information): after the scheme and every "/" that follows. */
int findStartOfNetLocation (const juce::String& url)
{
    // Without a scheme the search begins at index 0, so "h.org/a" and "//h.org/a" both lead to the
    // "h".
    int start = findEndOfScheme (url);

    while (url[start] == '/')
        ++start;

    return start;
}

/** The index just after the "/" that ends the net location, or 0 when there is no such "/". */
int findStartOfPath (const juce::String& url)
{
    return url.indexOfChar (findStartOfNetLocation (url), '/') + 1;
}

/** Joins a path to an address with exactly one "/" between them, whatever either side has. */
juce::String concatenatePaths (juce::String path, const juce::String& suffix)
{
    if (!path.endsWithChar ('/'))
        path << '/';

    if (suffix.startsWithChar ('/'))
        return path + suffix.substring (1);

    return path + suffix;
}

bool isLegalQueryByte (char c) noexcept
{
    // "&", "=", "%" and "+" are left out on purpose of the format: unescaped, they would be read
    // as separators or escapes by parseQuery(). The bytes of a multi-byte UTF-8 character match
    // none of the ranges and are escaped one by one.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == '*' || c == '!' || c == '\'' || c == '(' || c == ')';
}

/** A 64-bit number for a multipart boundary. Requests are built on many threads at once, so
    the generator is the module's own and locked, unlike JUCE's shared system generator.
*/
juce::int64 nextBoundaryNumber()
{
    static juce::SpinLock lock;
    static juce::Random generator;

    const juce::SpinLock::ScopedLockType sl (lock);
    return generator.nextInt64();
}

//==============================================================================
// Opening texts in the browser or mail program.

using BrowserLauncher = std::function<bool (const juce::String&)>;

juce::CriticalSection& getLauncherLock()
{
    // Created on first use, so it is ready however early a caller needs it.
    static juce::CriticalSection lock;
    return lock;
}

BrowserLauncher& getLauncherOverride()
{
    // Empty unless a launcher has been set. Read or replace it only while holding
    // getLauncherLock().
    static BrowserLauncher launcher;
    return launcher;
}

bool openWithSystem (const juce::String& text)
{
    if (text.isEmpty())
        return false;

#if JUCE_LINUX || JUCE_BSD
    // The text goes to xdg-open as an argument of its own, never through the shell's parser,
    // so quotes, "$(...)" or blanks in an address cannot run anything. The shell only puts
    // xdg-open into the background, so that a browser that stays in the foreground does not
    // block the caller, and answers whether xdg-open exists at all.
    juce::ChildProcess process;
    // After the script, sh assigns the next argument to $0 and the one after it to $1;
    // "sonivault-open" fills $0 so that the text arrives as $1.
    const juce::StringArray arguments{"/bin/sh", "-c",
                                      "command -v xdg-open >/dev/null 2>&1 || exit 1; "
                                      "xdg-open \"$1\" </dev/null >/dev/null 2>&1 &",
                                      "sonivault-open", text};

    // The flags of 0 ask for no output of the child to be captured.
    if (!process.start (arguments, 0))
        return false;

    if (!process.waitForProcessToFinish (10000))
        return false;

    // Tells only that xdg-open was found and started in the background, not that a page opened.
    return process.getExitCode() == 0;
#else
    return juce::Process::openDocument (text, {});
#endif
}
} // namespace

//==============================================================================
SvURL::Upload::Upload (const juce::String& parameterNameToUse, const juce::String& fileNameToUse,
                       const juce::String& mimeTypeToUse, const juce::File& fileToUse,
                       std::unique_ptr<juce::MemoryBlock> dataToUse)
    : parameterName (parameterNameToUse), fileName (fileNameToUse), mimeType (mimeTypeToUse),
      file (fileToUse), data (std::move (dataToUse))
{
}

//==============================================================================
SvURL::SvURL() = default;

SvURL::SvURL (const juce::String& text) : url (text)
{
    // The whole text is stored first; parseQuery() shortens it only if there is a "?".
    parseQuery (text);
}

SvURL::SvURL (const SvURL&) = default;
SvURL& SvURL::operator= (const SvURL&) = default;
SvURL::SvURL (SvURL&&) noexcept = default;
SvURL& SvURL::operator= (SvURL&&) noexcept = default;
SvURL::~SvURL() = default;

SvURL SvURL::createWithoutParsing (const juce::String& text)
{
    SvURL u;
    // A "?" and what follows stay part of the address text, so they are sent exactly as given and
    // do not appear among the parameters.
    u.url = text;
    return u;
}

void SvURL::parseQuery (const juce::String& text)
{
    auto i = text.indexOfChar ('?');

    if (i < 0)
        return;

    while (i >= 0)
    {
        const auto start = i + 1;
        const auto next = text.indexOfChar (start, '&');
        const auto equals = text.indexOfChar (start, '=');

        // An item without a name, or without an "=" before the next "&", carries no pair.
        if (equals > start)
        {
            if (next < 0)
            {
                addParameter (removeEscapeChars (text.substring (start, equals)),
                              removeEscapeChars (text.substring (equals + 1)));
                break;
            }

            if (next > 0 && equals < next)
                addParameter (removeEscapeChars (text.substring (start, equals)),
                              removeEscapeChars (text.substring (equals + 1, next)));
        }

        i = next;
    }

    // The query now lives in the lists alone; left in the text as well, it would appear twice in
    // toString().
    url = text.upToFirstOccurrenceOf ("?", false, false);
}

bool SvURL::operator== (const SvURL& other) const
{
    if (url != other.url || postData != other.postData || parameterNames != other.parameterNames ||
        parameterValues != other.parameterValues || uploads.size() != other.uploads.size())
        return false;

    // Uploads are compared by identity: copies of one address share their Upload objects and are
    // equal, but two uploads made separately from the same file are not. The size check above
    // keeps the unchecked access within range.
    for (int i = 0; i < uploads.size(); ++i)
        if (uploads.getObjectPointerUnchecked (i) != other.uploads.getObjectPointerUnchecked (i))
            return false;

    return true;
}

bool SvURL::operator!= (const SvURL& other) const
{
    return !operator== (other);
}

//==============================================================================
juce::String SvURL::toString (bool includeParameters) const
{
    if (includeParameters && !parameterNames.isEmpty())
        return url + "?" + getParameterString();

    return url;
}

juce::String SvURL::toLogString() const
{
    auto text = url.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);

    const auto hostStart = findStartOfNetLocation (text);
    auto hostEnd = text.indexOfChar (hostStart, '/');

    if (hostEnd < 0)
        hostEnd = text.length();

    // The last "@" before the path counts, so a password that itself contains "@" is removed
    // whole. An "@" further on in the path is not touched.
    const auto at = text.substring (hostStart, hostEnd).lastIndexOfChar ('@');

    if (at >= 0)
        text = text.substring (0, hostStart) + text.substring (hostStart + at + 1);

    return text;
}

juce::String SvURL::getParameterString() const
{
    juce::String result;

    for (int i = 0; i < parameterNames.size(); ++i)
    {
        if (i > 0)
            result << '&';

        // Names and values are stored unescaped and escaped only here, so they must be added in
        // plain form or they would be escaped twice.
        result << addEscapeChars (parameterNames[i]) << '=' << addEscapeChars (parameterValues[i]);
    }

    return result;
}

juce::String SvURL::getDomain() const
{
    const auto start = findStartOfNetLocation (url);
    const auto slash = url.indexOfChar (start, '/');
    const auto colon = url.indexOfChar (start, ':');

    auto end = url.length();

    if (slash >= 0)
        end = slash;

    if (colon >= 0 && colon < end)
        end = colon;

    return url.substring (start, end);
}

juce::String SvURL::getScheme() const
{
    const auto end = findEndOfScheme (url);
    return end > 0 ? url.substring (0, end - 1) : juce::String();
}

juce::String SvURL::getSubPath() const
{
    const auto startOfPath = findStartOfPath (url);
    return startOfPath <= 0 ? juce::String() : url.substring (startOfPath);
}

bool SvURL::isEmpty() const noexcept
{
    return url.isEmpty();
}

bool SvURL::isProbablyAWebsiteURL (const juce::String& text)
{
    for (auto* prefix : {"http:", "https:", "ftp:"})
        if (text.startsWithIgnoreCase (prefix))
            return true;

    if (text.containsChar ('@') || text.containsChar (' '))
        return false;

    // A guess from the length of the ending alone: "example.com/a" gives "com" and passes,
    // "page.html" gives "html" and does not.
    const auto topLevel =
        text.upToFirstOccurrenceOf ("/", false, false).fromLastOccurrenceOf (".", false, false);

    return topLevel.isNotEmpty() && topLevel.length() <= 3;
}

//==============================================================================
SvURL SvURL::withParameter (const juce::String& name, const juce::String& value) const
{
    auto u = *this;
    u.addParameter (name, value);
    return u;
}

void SvURL::addParameter (const juce::String& name, const juce::String& value)
{
    // The two lists must grow together, since an index in one refers to the same index in the
    // other. A repeated name is not replaced: both pairs are kept and sent in the order added.
    parameterNames.add (name);
    parameterValues.add (value);
}

SvURL SvURL::withPOSTData (const juce::MemoryBlock& data) const
{
    auto u = *this;
    u.postData = data;
    return u;
}

SvURL SvURL::withNewSubPath (const juce::String& newPath) const
{
    auto u = *this;
    const auto startOfPath = findStartOfPath (url);

    u.url = concatenatePaths (startOfPath > 0 ? url.substring (0, startOfPath) : url, newPath);
    return u;
}

SvURL SvURL::getChildURL (const juce::String& subPath) const
{
    auto u = *this;
    u.url = concatenatePaths (url, subPath);
    return u;
}

SvURL SvURL::withFileToUpload (const juce::String& parameterName, const juce::File& fileToUpload,
                               const juce::String& mimeType) const
{
    // Only the file's own name is announced: the folders above it are nobody else's business.
    const auto fullPath = fileToUpload.getFullPathName();
    // Looks for both kinds of separator and cuts after the later one. With neither, -1 + 1 gives 0
    // and the whole text is the name.
    const auto fileName =
        fullPath.substring (juce::jmax (fullPath.lastIndexOfChar ('\\'), fullPath.lastIndexOfChar ('/')) + 1);

    // The file is not opened yet; it is read when the body is built, so it has to exist until
    // then.
    return withUpload (new Upload (parameterName, fileName, mimeType, fileToUpload));
}

SvURL SvURL::withUpload (Upload::Ptr upload) const
{
    auto u = *this;

    // A parameter name has at most one upload, so the new one replaces the old. Counting down
    // keeps the indices still to be visited valid after a removal. Only this copy drops its
    // reference; other addresses sharing the upload keep it.
    for (int i = u.uploads.size(); --i >= 0;)
        if (u.uploads.getObjectPointerUnchecked (i)->parameterName == upload->parameterName)
            u.uploads.remove (i);

    u.uploads.add (upload);
    return u;
}

//==============================================================================
juce::String SvURL::addEscapeChars (const juce::String& text)
{
    static const char* const hexDigits = "0123456789ABCDEF";

    const auto* bytes = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();

    // Sized for the worst case, in which each byte becomes three characters.
    juce::MemoryOutputStream escaped (numBytes * 3 + 1);

    for (size_t i = 0; i < numBytes; ++i)
    {
        const auto c = bytes[i];

        if (isLegalQueryByte (c))
        {
            escaped.writeByte (c);
        }
        else
        {
            // A plain char may be negative, and its shifted value would then index outside the
            // digits. As an unsigned byte, 0xC3 gives 12 and 3, written as "%C3".
            const auto byte = (unsigned char)c;
            escaped.writeByte ('%');
            escaped.writeByte (hexDigits[byte >> 4]);
            escaped.writeByte (hexDigits[byte & 15]);
        }
    }

    return escaped.toString();
}

juce::String SvURL::removeEscapeChars (const juce::String& text)
{
    // Has to happen before the escapes are decoded, so that a "%2B" still yields a real plus sign.
    const auto withBlanks = text.replaceCharacter ('+', ' ');

    if (!withBlanks.containsChar ('%'))
        return withBlanks;

    const auto* bytes = withBlanks.toRawUTF8();
    const auto numBytes = withBlanks.getNumBytesAsUTF8();

    juce::MemoryOutputStream decoded (numBytes);

    for (size_t i = 0; i < numBytes; ++i)
    {
        // Without two more bytes, or with one that is no hex digit, the "%" is kept as it is:
        // "100%" and "%zz" come out unchanged. "%41" gives 4 and 1, joined to 0x41, the letter
        // "A", and both digits are skipped.
        if (bytes[i] == '%' && i + 2 < numBytes)
        {
            const auto high =
                juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char)bytes[i + 1]);
            const auto low =
                juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char)bytes[i + 2]);

            if (high >= 0 && low >= 0)
            {
                decoded.writeByte ((char)((high << 4) | low));
                i += 2;
                continue;
            }
        }

        decoded.writeByte (bytes[i]);
    }

    // Escapes may spell bytes that are no UTF-8 (an answer's "%cd" before a letter): read as an
    // answer's text is read, each byte that begins no well-formed sequence becomes U+FFFD, where
    // juce::String would keep the malformed bytes.
    juce::MemoryInputStream in (decoded.getData(), decoded.getDataSize(), false);
    juce::String unescaped;
    zel::readTextWithinSize (in, (juce::int64)decoded.getDataSize(), unescaped);
    return unescaped;
}

//==============================================================================
void SvURL::createHeadersAndPostData (juce::String& headers, juce::MemoryBlock& postDataToWrite) const
{
    postDataToWrite.reset();
    // The stream writes straight into the caller's block, which may be larger than its content
    // until flush() trims it. configureTransfer() announces the block's size as the length of the
    // body, so the flush must not be left out.
    juce::MemoryOutputStream body (postDataToWrite, false);

    if (uploads.isEmpty())
    {
        // The raw POST data follows the parameters directly, with no separator in between.
        body << getParameterString() << postData;
        body.flush();

        // A type already chosen by the caller is kept, for instance when the POST data is JSON.
        if (!headers.containsIgnoreCase ("Content-Type"))
            headers << "Content-Type: application/x-www-form-urlencoded\r\n";

        headers << "Content-length: " << (juce::int64)body.getDataSize() << "\r\n";
        return;
    }

    const auto boundary = juce::String::toHexString (nextBoundaryNumber());

    // No length is added in this branch; configureTransfer() gives libcurl the size of the
    // finished body.
    headers << "Content-Type: multipart/form-data; boundary=" << boundary << "\r\n";

    // The opening delimiter is written once, and each part then ends with the delimiter for the
    // next. The "--" appended at the very end turns the last delimiter into the closing one.
    body << "--" << boundary;

    for (int i = 0; i < parameterNames.size(); ++i)
        body << "\r\nContent-Disposition: form-data; name=\"" << parameterNames[i] << "\"\r\n\r\n"
             << parameterValues[i] << "\r\n--" << boundary;

    for (auto* upload : uploads)
    {
        body << "\r\nContent-Disposition: form-data; name=\"" << upload->parameterName << "\"; filename=\""
             << upload->fileName << "\"\r\n";

        if (upload->mimeType.isNotEmpty())
            body << "Content-Type: " << upload->mimeType << "\r\n";

        body << "Content-Transfer-Encoding: binary\r\n\r\n";

        // Data held in memory takes precedence over the file; a file is copied to its end, which
        // is what the -1 asks for.
        if (upload->data != nullptr)
        {
            body << *upload->data;
        }
        else
        {
            // An unreadable file leaves its part empty; the rest of the request still goes.
            juce::FileInputStream fileStream (upload->file);

            if (fileStream.openedOk())
                body.writeFromInputStream (fileStream, -1);
        }

        body << "\r\n--" << boundary;
    }

    body << "--\r\n";
    body.flush();
}

//==============================================================================
bool SvURL::launchInDefaultBrowser() const
{
    auto text = toString (true);

    if (text.containsChar ('@') && !text.containsChar (':'))
        text = "mailto:" + text;

    BrowserLauncher launcher;

    {
        // The launcher is copied under the lock but called outside it, so a slow launcher holds up
        // no other thread and may be replaced while it runs.
        const juce::ScopedLock sl (getLauncherLock());
        launcher = getLauncherOverride();
    }

    if (launcher)
        return launcher (text);

    return openWithSystem (text);
}

void SvURL::launchInDefaultBrowserWithCampaign (const juce::String& campaign) const
{
    // Each step works on a copy, so this address does not keep the campaign parameters. The result
    // of the launch is not passed on.
    withParameter ("utm_source", "Sonivault")
        .withParameter ("utm_medium", "App")
        .withParameter ("utm_campaign", campaign)
        .launchInDefaultBrowser();
}

void SvURL::setBrowserLauncherForTests (std::function<bool (const juce::String&)> launcher)
{
    const juce::ScopedLock sl (getLauncherLock());
    // An empty function brings back the system's own way of opening addresses.
    getLauncherOverride() = std::move (launcher);
}

//==============================================================================
juce::String getAppOptionText (const juce::Identifier& optionKey)
{
    // Without an options object the result is an empty text, so callers need no null check of
    // their own.
    if (auto* options = zel::getAppOptions())
        return options->getValue (optionKey).toString();

    return {};
}
