/*
 * Works out a product's export folder and writes finished MIDI data into it as a file. A path is
 * first cut into parts, so that a name is compared with the folder part by part and not as text.
 * The folder is then made, its sub-folders are opened one from another by descriptor, and the
 * bytes go to a uniquely numbered temporary that is renamed to the wanted name. Leftover
 * temporaries are cleared only after a successful rename. The one state shared between calls is
 * the atomic counter behind the temporary names.
 */
#include <builtins/export_folder.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace oe_smf_writer
{
namespace
{
using Parts = std::vector<std::string>;

bool isAbsolute (const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

/** The path's parts between slashes, without empty and "." parts; false when one is "..". */
bool splitPath (const std::string& path, Parts& parts)
{
    // Empty parts cover leading, doubled and trailing slashes: "/a//b/./c" gives a, b, c. A ".."
    // is refused rather than resolved, because through a link it need not lead back to the part
    // before it.
    parts.clear();

    for (std::size_t start = 0; start <= path.size();)
    {
        auto end = path.find ('/', start);

        if (end == std::string::npos)
            end = path.size();

        auto part = path.substr (start, end - start);
        start = end + 1;

        if (part == "..")
            return false;

        if (!part.empty() && part != ".")
            parts.push_back (std::move (part));
    }

    return true;
}

// Compares the last characters in lower case, ASCII letters only, so "Song.MID" passes. A name
// that is nothing but the ending, such as ".mid", does not.
bool hasMidiEnding (const std::string& name)
{
    const auto endsWith = [&name] (const char* ending, std::size_t size)
    {
        if (name.size() <= size)
            return false;

        for (std::size_t i = 0; i < size; ++i)
        {
            const char c = name[name.size() - size + i];
            const char lower = c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c;

            if (lower != ending[i])
                return false;
        }

        return true;
    };

    return endsWith (".mid", 4) || endsWith (".midi", 5);
}

/** The parts of name below the folder (whose parts are given); false when it is not below it. */
bool partsBelow (const Parts& folder, const Parts& name, Parts& below)
{
    // Whole parts are compared, so /a/b does not contain /a/bc/x.mid, while /a/b/c/x.mid gives c,
    // x.mid. A name equal to the folder has nothing below it and fails.
    if (name.size() <= folder.size())
        return false;

    for (std::size_t i = 0; i < folder.size(); ++i)
        if (name[i] != folder[i])
            return false;

    below.assign (name.begin() + static_cast<std::ptrdiff_t> (folder.size()), name.end());
    return true;
}

/** Makes the folder and the ones above it where missing. */
bool makeFolders (const Parts& folder)
{
    std::string path;

    for (const auto& part : folder)
    {
        path += "/" + part;

        // An existing entry is fine here even if it is a file; the stat at the end decides whether
        // the full path is a folder. With no parts at all (the folder "/") the path stays empty
        // and that stat fails.
        if (::mkdir (path.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }

    struct stat status
    {
    };
    return ::stat (path.c_str(), &status) == 0 && S_ISDIR (status.st_mode);
}

/** Closes a descriptor when it goes. */
struct Descriptor
{
    explicit Descriptor (int d) : fd (d) {}
    ~Descriptor() { reset (-1); }

    // A copy would close the same descriptor twice, the second time perhaps one that was reused
    // since.
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    void reset (int d)
    {
        if (fd >= 0)
            ::close (fd);

        fd = d;
    }

    int fd;
};

bool writeAll (int fd, const std::uint8_t* bytes, std::size_t size)
{
    // A write may take fewer bytes than asked, so the loop moves on by what was written. An
    // interrupted call is repeated; a result of 0 counts as failure, since repeating it could loop
    // for ever.
    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        bytes += written;
        size -= static_cast<std::size_t> (written);
    }

    return true;
}

std::atomic<unsigned> temporaryNumber{0};

/** Removes the temporaries that writers of the same file left when they were killed mid-write:
    ".<name>.<pid>-<n>.part" whose process is gone. A live writer's (this process's own among them)
    stays: it may be writing it now. */
void removeDeadTemporaries (int directoryFd, const std::string& fileName)
{
    // closedir also closes the descriptor given to fdopendir, so a duplicate is used and the
    // caller's stays open for unlinkat.
    const int listed = ::dup (directoryFd);

    if (listed < 0)
        return;

    auto* directory = ::fdopendir (listed);

    if (directory == nullptr)
    {
        ::close (listed);
        return;
    }

    const std::string prefix = "." + fileName + ".";
    const std::string suffix = ".part";
    // Names are collected first and removed after the listing is closed, so the folder is not
    // changed while it is being read.
    std::vector<std::string> dead;

    while (const auto* entry = ::readdir (directory))
    {
        const std::string name = entry->d_name;

        if (name.size() <= prefix.size() + suffix.size() || name.compare (0, prefix.size(), prefix) != 0 ||
            name.compare (name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;

        // For the file x.mid, ".x.mid.123-4.part" leaves "123-4": the dash is at 3 and the process
        // is 123.
        const auto middle = name.substr (prefix.size(), name.size() - prefix.size() - suffix.size());
        const auto dash = middle.find ('-');

        // Only digits, a dash and digits pass. At most nine digits may stand before the dash,
        // which keeps the number within an int.
        if (dash == 0 || dash == std::string::npos || dash > 9 ||
            middle.find_first_not_of ("0123456789") != dash ||
            middle.find_first_not_of ("0123456789", dash + 1) != std::string::npos)
            continue;

        const auto pid = static_cast<pid_t> (std::stol (middle.substr (0, dash)));

        // Signal 0 only asks whether the process exists. Just ESRCH means it is gone; EPERM means
        // it runs under another user, so its file stays. A pid of 0 would address the caller's own
        // process group.
        if (pid > 0 && ::kill (pid, 0) != 0 && errno == ESRCH)
            dead.push_back (name);
    }

    ::closedir (directory);

    for (const auto& name : dead)
        ::unlinkat (directoryFd, name.c_str(), 0);
}
} // namespace

//==============================================================================
std::string ExportFolder::forProduct (const std::string& productName)
{
    if (productName.empty() || productName == "." || productName == ".." ||
        productName.find ('/') != std::string::npos)
        return {};

    std::string base;

    if (const char* dataHome = std::getenv ("XDG_DATA_HOME"); dataHome != nullptr && isAbsolute (dataHome))
    {
        base = dataHome;
    }
    else
    {
        std::string home;

        // The user database is asked only when HOME is unset or not absolute.
        if (const char* variable = std::getenv ("HOME"); variable != nullptr && isAbsolute (variable))
            home = variable;
        else if (const auto* user = ::getpwuid (::getuid()); user != nullptr && user->pw_dir != nullptr)
            home = user->pw_dir;

        if (!isAbsolute (home))
            return {};

        base = home + "/.local/share";
    }

    // Trailing slashes go before the rest is added: "/data//" with the product Keys gives
    // "/data/Keys/exports".
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();

    return base + "/" + productName + "/exports";
}

int ExportFolder::writeMidiFile (const std::string& folder, const std::string& name, const std::uint8_t* bytes,
                                 std::size_t size)
{
    // The size must fit the int that is returned. A NUL inside the name would end it early in the
    // system calls, so the ending checked here would not be that of the file opened.
    if (!isAbsolute (folder) || bytes == nullptr || size == 0 || size > static_cast<std::size_t> (INT_MAX) ||
        name.find ('\0') != std::string::npos || !hasMidiEnding (name))
        return 0;

    Parts folderParts, nameParts, below;

    if (!splitPath (folder, folderParts) || !splitPath (name, nameParts) || nameParts.empty())
        return 0;

    if (isAbsolute (name))
    {
        // inside the folder as named, or as it is reached through the links above it
        char* real = ::realpath (folder.c_str(), nullptr);
        Parts realParts;
        // When the folder does not exist yet, realpath gives null and only the folder as named can
        // match.
        const bool hasReal = real != nullptr && splitPath (real, realParts);
        std::free (real);

        if (!partsBelow (folderParts, nameParts, below) && !(hasReal && partsBelow (realParts, nameParts, below)))
            return 0;
    }
    else
    {
        below = nameParts;
    }

    if (!makeFolders (folderParts))
        return 0;

    // Each part below the folder is opened from the one above it without following links, so
    // nothing a link points to is ever written.
    Descriptor directory (::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

    // Stops before the last part, which is the file name: a, b, x.mid opens a, then b. The new
    // descriptor is opened before reset closes the one it was opened from. A missing sub-folder
    // ends the walk with -1.
    for (std::size_t i = 0; directory.fd >= 0 && i + 1 < below.size(); ++i)
        directory.reset (::openat (directory.fd, below[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));

    if (directory.fd < 0)
        return 0;

    const auto& fileName = below.back();
    struct stat status
    {
    };

    // A missing target is fine, but an existing one must be a regular file; a link is looked at
    // itself, not followed.
    if (::fstatat (directory.fd, fileName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG (status.st_mode))
        return 0;

    std::string temporary;
    Descriptor file (-1);

    // O_EXCL fails on a name that exists, perhaps left by an earlier process with the same pid,
    // and the next number is tried. Any other error ends the call at once.
    for (int attempt = 0; attempt < 16 && file.fd < 0; ++attempt)
    {
        temporary = "." + fileName + "." + std::to_string (::getpid()) + "-" +
                    std::to_string (temporaryNumber.fetch_add (1)) + ".part";
        file.reset (::openat (directory.fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0644));

        // The descriptor held before was -1, so reset made no close call and errno is still that
        // of openat.
        if (file.fd < 0 && errno != EEXIST)
            return 0;
    }

    if (file.fd < 0)
        return 0;

    const bool written = writeAll (file.fd, bytes, size);
    const int descriptor = file.fd;
    // Ownership is given up before the explicit close, or the destructor would close the number
    // again.
    file.fd = -1;

    // The close comes first so that it happens even after a failed write, and its result counts
    // because some file systems report write errors only then. The rename is reached only when
    // both went well.
    if (::close (descriptor) != 0 || !written ||
        ::renameat (directory.fd, temporary.c_str(), directory.fd, fileName.c_str()) != 0)
    {
        ::unlinkat (directory.fd, temporary.c_str(), 0);
        return 0;
    }

    removeDeadTemporaries (directory.fd, fileName);
    return static_cast<int> (size);
}
} // namespace oe_smf_writer
