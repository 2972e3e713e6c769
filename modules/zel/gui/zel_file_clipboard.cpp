/*
 * Checks a list of full paths, builds its address list and plain text forms, and hands both to the
 * X11 clipboard owner.
 */
#include "zel_file_clipboard.h"

#include "zel_file_clipboard_x11.h"

namespace zel
{

namespace
{
bool isKeptInFileAddress (unsigned char c)
{
    // RFC 3986 unreserved characters, and '/' which separates the path's segments.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

std::string toFileAddress (const juce::String& fullPath)
{
    static constexpr const char* hexDigits = "0123456789ABCDEF";
    std::string address = "file://";

    for (auto* p = fullPath.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char)*p;

        if (isKeptInFileAddress (c))
        {
            address += (char)c;
        }
        else
        {
            address += '%';
            address += hexDigits[c >> 4];
            address += hexDigits[c & 15];
        }
    }

    return address;
}
} // namespace

FileClipboardPayload makeFileClipboardPayload (const juce::StringArray& fullPaths)
{
    FileClipboardPayload payload;

    for (int i = 0; i < fullPaths.size(); ++i)
    {
        payload.uriList += toFileAddress (fullPaths[i]) + "\r\n";

        if (i > 0)
            payload.plainText += '\n';

        payload.plainText += fullPaths[i].toStdString();
    }

    return payload;
}

juce::String copyFilesToClipboard (const juce::StringArray& fullPaths)
{
    // Every path is checked before anything is offered, so one relative path rejects the whole
    // list and leaves the clipboard untouched. An empty list passes.
    for (auto& path : fullPaths)
        if (!juce::File::isAbsolutePath (path))
            return "Not a full path: \"" + path + "\"";

    return offerOnX11Clipboard (makeFileClipboardPayload (fullPaths));
}

} // namespace zel
