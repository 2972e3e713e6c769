/*
 * Finds the folder that holds an instrument's content and reads or writes the content key that
 * goes with it. resourceFolder takes the first candidate from searchedFolders that has a part 1
 * file; the path of such a file leads, through keyFilePath, to the key file beside it. readKey
 * prefers the environment to the key file, and both texts go through parseKey, which also accepts
 * what writeKeyFile writes. Nothing is cached between calls, so a changed variable or file counts
 * from the next call on.
 */
#include <engine/content/content_location.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OndrelEngine
{
namespace
{
constexpr const char* part1Ending = "_part1.blob";
// Must equal the length of part1Ending: keyFilePath compares and cuts off this many characters.
constexpr size_t part1EndingLength = 11;
/** A key file holds the key's digits and perhaps blanks; anything longer is not a key file. */
constexpr size_t maxKeyFileBytes = 256;

void wipe (std::string& text) noexcept
{
    // The volatile pointer keeps the compiler from dropping these stores as dead when the string
    // is destroyed soon afterwards.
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

bool isFile (const std::string& path)
{
    struct stat status
    {
    };
    // stat follows symbolic links, so a link to a regular file counts, while a folder of that name
    // does not.
    return ::stat (path.c_str(), &status) == 0 && S_ISREG (status.st_mode);
}

/** Relative entries are not taken: the folder must not depend on the working folder. */
bool isAbsolute (const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string withoutTrailingSlashes (std::string path)
{
    // Stops at one character so that the root folder "/" does not become an empty string.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();

    return path;
}

/** $XDG_DATA_HOME, or ~/.local/share when it is unset or not absolute; empty without a home. */
std::string userDataHome()
{
    // An empty value is not absolute either, so it falls through to HOME.
    if (const char* dataHome = std::getenv ("XDG_DATA_HOME"); dataHome != nullptr && isAbsolute (dataHome))
        return withoutTrailingSlashes (dataHome);

    if (const char* home = std::getenv ("HOME"); home != nullptr && isAbsolute (home))
        return withoutTrailingSlashes (home) + "/.local/share";

    return {};
}

/** The file of the binary (plug-in library or program) this code was linked into. */
std::string ownBinaryPath()
{
    Dl_info info{};

    // Asking for the address of a function in this binary yields the plug-in library's file rather
    // than the host program's. dladdr returns zero on failure.
    if (::dladdr (reinterpret_cast<const void*> (&ownBinaryPath), &info) == 0 || info.dli_fname == nullptr)
        return {};

    return info.dli_fname;
}
} // namespace

std::vector<std::string> ContentLocation::searchedFolders (const std::string& productName)
{
    if (const char* folder = std::getenv ("SONIVAULT_INSTRUMENTS_DIR"); folder != nullptr && *folder != 0)
        return {std::string (folder) + "/" + productName};

    // The order is the priority, as resourceFolder stops at the first match. Entries are not
    // checked for existence here, and a folder named twice is listed twice.
    std::vector<std::string> folders;

    // The content a bundle carries comes first: a user who copies the bundle into ~/.vst3 has
    // installed the plug-in and its sounds together.
    if (const auto resources = bundleResourcesOf (ownBinaryPath()); !resources.empty())
        folders.push_back (resources);

    const auto inData = "/Quillhaven/" + productName;

    if (const auto dataHome = userDataHome(); !dataHome.empty())
        folders.push_back (dataHome + inData);

    const char* dataDirs = std::getenv ("XDG_DATA_DIRS");
    const std::string list = dataDirs != nullptr && *dataDirs != 0 ? dataDirs : "/usr/local/share:/usr/share";

    for (size_t start = 0; start <= list.size();)
    {
        // Without a further colon, find gives npos and min turns it into the list's length, so
        // start ends up one past it and the loop stops. The default list has 27 characters: end is
        // 16, then 27, and start 17, then 28.
        const auto end = std::min (list.find (':', start), list.size());
        const auto base = list.substr (start, end - start);
        start = end + 1;

        // Empty entries, as in "/a::/b", fail this test too and are skipped.
        if (isAbsolute (base))
            folders.push_back (withoutTrailingSlashes (base) + inData);
    }

    return folders;
}

std::string ContentLocation::resourceFolder (const std::string& productName)
{
    // Handled before the loop because the loop would demand a part 1 file, which the override does
    // not need.
    if (const char* folder = std::getenv ("SONIVAULT_INSTRUMENTS_DIR"); folder != nullptr && *folder != 0)
        return std::string (folder) + "/" + productName;

    // A folder counts only when it holds the content: an empty or half-removed one (a user's
    // stale copy in ~/.local/share) must not hide an installation further down the list.
    for (const auto& folder : searchedFolders (productName))
        if (isFile (folder + "/" + productName + part1Ending))
            return folder;

    return {};
}

std::string ContentLocation::bundleResourcesOf (const std::string& binaryPath)
{
    // <bundle>.vst3/Contents/<architecture>/<binary>: the three separators from the end.
    size_t separators[3]{};
    auto end = binaryPath.size();

    for (auto& separator : separators)
    {
        // Each search starts left of the separator found before. "/p/A.vst3/Contents/x/A.so" gives
        // 20, 18 and 9, so the bundle is "A.vst3" and the middle part "Contents".
        separator = end == 0 ? std::string::npos : binaryPath.rfind ('/', end - 1);

        if (separator == std::string::npos || separator == 0)
            return {};

        end = separator;
    }

    const auto bundleStart = binaryPath.rfind ('/', separators[2] - 1);
    const auto bundle = binaryPath.substr (bundleStart == std::string::npos ? 0 : bundleStart + 1,
                                           bundleStart == std::string::npos ? separators[2]
                                                                            : separators[2] - bundleStart - 1);
    const auto contents = binaryPath.substr (separators[2] + 1, separators[1] - separators[2] - 1);
    const std::string ending = ".vst3";

    // Equal neighbours mean an empty architecture folder. The size test also keeps the subtraction
    // in compare from wrapping, and rejects a folder named just ".vst3", such as the one plug-ins
    // are installed in.
    if (contents != "Contents" || separators[0] == separators[1] + 1 || bundle.size() <= ending.size() ||
        bundle.compare (bundle.size() - ending.size(), ending.size(), ending) != 0)
        return {};

    return binaryPath.substr (0, separators[2]) + "/Contents/Resources";
}

std::string ContentLocation::keyFilePath (const std::string& part1Path)
{
    // A path that is only the ending is refused as well, since no name would be left:
    // "/c/Kit_part1.blob" gives "/c/Kit.key".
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

    // Only outer blanks were trimmed. A blank between digits still counts here and then fails as a
    // digit below.
    if (last - first != 2 * ContentKey::size)
        return false;

    std::array<uint8_t, ContentKey::size> bytes{};
    bool valid = true;

    for (size_t i = 0; i < ContentKey::size; ++i)
    {
        const int high = hexValue (text[first + 2 * i]);
        const int low = hexValue (text[first + 2 * i + 1]);
        valid = valid && high >= 0 && low >= 0;
        // masked first: a byte that is no digit reads as -1, which must not be shifted
        bytes[i] = static_cast<uint8_t> (((high & 15) << 4) | (low & 15));
    }

    // key is assigned only after every digit has passed, so a failed parse leaves the caller's key
    // as it was.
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

    // One byte more than the limit, so that a file that is too long shows as got == 257 without
    // its size being asked for.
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
    // A variable that is set decides alone: when its text does not parse, the result is false and
    // the key file is not tried. An empty one counts as unset.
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

    // O_EXCL makes creation fail when the path exists, so an existing key is never overwritten,
    // and mode 0600 applies from the moment the file appears.
    do
        descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    while (descriptor < 0 && errno == EINTR);

    if (descriptor < 0)
        return false;

    static const char digits[] = "0123456789abcdef";
    // Filled with newlines so that the last character, which the loop does not touch, ends the
    // line; parseKey trims it as a blank.
    std::string text (2 * ContentKey::size + 1, '\n');

    for (size_t i = 0; i < ContentKey::size; ++i)
    {
        // High half first, as parseKey expects: byte 0xa3 becomes "a3".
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
    // Closing can report a write error that write itself did not, so its result counts too.
    const bool closed = ::close (descriptor) == 0;

    // A partial key file would block the next attempt through O_EXCL, so it is removed. It can
    // only be the file created above.
    if (written != 2 * ContentKey::size + 1 || !closed)
    {
        ::unlink (path.c_str());
        return false;
    }

    return true;
}
} // namespace OndrelEngine
