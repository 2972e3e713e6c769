#include <engine/content/content_location.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OndrelEngine
{
namespace
{
constexpr const char* part1Ending = "_part1.blob";
constexpr size_t part1EndingLength = 11;
/** A key file holds the key's digits and perhaps blanks; anything longer is not a key file. */
constexpr size_t maxKeyFileBytes = 256;

void wipe (std::string& text) noexcept
{
    volatile char* bytes = text.data();

    for (size_t i = 0; i < text.size(); ++i)
        bytes[i] = 0;
}

int hexValue (char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isBlank (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isFolder (const std::string& path)
{
    struct stat status
    {
    };
    return ::stat (path.c_str(), &status) == 0 && S_ISDIR (status.st_mode);
}
} // namespace

std::string ContentLocation::resourceFolder (const std::string& productName)
{
    if (const char* folder = std::getenv ("SONIVAULT_INSTRUMENTS_DIR"); folder != nullptr && *folder != 0)
        return std::string (folder) + "/" + productName;

    const char* dataDirs = std::getenv ("XDG_DATA_DIRS");
    const std::string list = dataDirs != nullptr && *dataDirs != 0 ? dataDirs : "/usr/local/share:/usr/share";

    for (size_t start = 0; start <= list.size();)
    {
        const auto end = std::min (list.find (':', start), list.size());
        std::string base = list.substr (start, end - start);
        start = end + 1;

        // Relative entries are not taken: the folder must not depend on the working folder.
        if (base.empty() || base[0] != '/')
            continue;

        while (base.size() > 1 && base.back() == '/')
            base.pop_back();

        const auto candidate = base + "/Quillhaven/" + productName;

        if (isFolder (candidate))
            return candidate;
    }

    return {};
}

std::string ContentLocation::keyFilePath (const std::string& part1Path)
{
    if (part1Path.size() <= part1EndingLength ||
        part1Path.compare (part1Path.size() - part1EndingLength, part1EndingLength, part1Ending) != 0)
        return {};

    return part1Path.substr (0, part1Path.size() - part1EndingLength) + ".key";
}

bool ContentLocation::parseKey (const std::string& text, ContentKey& key) noexcept
{
    size_t first = 0;
    size_t last = text.size();

    while (first < last && isBlank (text[first]))
        ++first;
    while (last > first && isBlank (text[last - 1]))
        --last;

    if (last - first != 2 * ContentKey::size)
        return false;

    std::array<uint8_t, ContentKey::size> bytes{};
    bool valid = true;

    for (size_t i = 0; i < ContentKey::size; ++i)
    {
        const int high = hexValue (text[first + 2 * i]);
        const int low = hexValue (text[first + 2 * i + 1]);
        valid = valid && high >= 0 && low >= 0;
        bytes[i] = static_cast<uint8_t> ((high << 4) | (low & 15));
    }

    if (valid)
        key = ContentKey (bytes);

    volatile uint8_t* wipeBytes = bytes.data();

    for (size_t i = 0; i < bytes.size(); ++i)
        wipeBytes[i] = 0;

    return valid;
}

bool ContentLocation::readKeyFile (const std::string& path, ContentKey& key)
{
    int descriptor = -1;

    do
        descriptor = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);

    if (descriptor < 0)
        return false;

    std::string text (maxKeyFileBytes + 1, '\0');
    size_t got = 0;

    while (got < text.size())
    {
        const ssize_t n = ::read (descriptor, text.data() + got, text.size() - got);

        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;

        got += static_cast<size_t> (n);
    }

    ::close (descriptor);
    const bool parsed = got <= maxKeyFileBytes && parseKey (text.substr (0, got), key);
    wipe (text);
    return parsed;
}

bool ContentLocation::readKey (const std::string& part1Path, ContentKey& key)
{
    if (const char* text = std::getenv ("SONIVAULT_CONTENT_KEY"); text != nullptr && *text != 0)
    {
        std::string copy (text);
        const bool parsed = parseKey (copy, key);
        wipe (copy);
        return parsed;
    }

    const auto path = keyFilePath (part1Path);
    return !path.empty() && readKeyFile (path, key);
}

bool ContentLocation::writeKeyFile (const std::string& path, const ContentKey& key)
{
    int descriptor = -1;

    do
        descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    while (descriptor < 0 && errno == EINTR);

    if (descriptor < 0)
        return false;

    static const char digits[] = "0123456789abcdef";
    std::string text (2 * ContentKey::size + 1, '\n');

    for (size_t i = 0; i < ContentKey::size; ++i)
    {
        text[2 * i] = digits[key.data()[i] >> 4];
        text[2 * i + 1] = digits[key.data()[i] & 15];
    }

    size_t written = 0;

    while (written < text.size())
    {
        const ssize_t n = ::write (descriptor, text.data() + written, text.size() - written);

        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;

        written += static_cast<size_t> (n);
    }

    wipe (text);
    const bool closed = ::close (descriptor) == 0;

    if (written != 2 * ContentKey::size + 1 || !closed)
    {
        ::unlink (path.c_str());
        return false;
    }

    return true;
}
} // namespace OndrelEngine
