/*
 * Reads a regular file through a position held in the object instead of in the descriptor: open
 * stores descriptor and length, seek merely moves the position, and read checks the wanted range
 * against that stored length before fetching it with pread. Closing resets all three, so seeks and
 * reads then fail until the next open succeeds.
 */
#include <engine/content/file_impl.h>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace OndrelEngine
{
FileImpl::~FileImpl()
{
    close();
}

bool FileImpl::open (const std::string& path)
{
    close();

    int opened = -1;

    do
        opened = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    while (opened < 0 && errno == EINTR);

    if (opened < 0)
        return false;

    struct stat status
    {
    };

    if (::fstat (opened, &status) != 0 || !S_ISREG (status.st_mode) || status.st_size <= 0)
    {
        ::close (opened);
        return false;
    }

    descriptor = opened;
    length = static_cast<uint64_t> (status.st_size);
    current = 0;
    return true;
}

void FileImpl::close() noexcept
{
    if (descriptor >= 0)
        ::close (descriptor);

    descriptor = -1;
    length = 0;
    current = 0;
}

bool FileImpl::seek (uint64_t newPosition)
{
    if (descriptor < 0 || newPosition > static_cast<uint64_t> (std::numeric_limits<off_t>::max()))
        return false;

    current = newPosition;
    return true;
}

bool FileImpl::read (void* destination, uint32_t count)
{
    // A seek may have left current past length, so that is tested before the subtraction, which
    // would otherwise wrap. With length 10 and current 8, a count of 3 fails.
    if (descriptor < 0 || current > length || count > length - current)
    {
        current = length;
        return false;
    }

    auto* target = static_cast<uint8_t*> (destination);
    uint32_t left = count;

    while (left > 0)
    {
        const ssize_t got = ::pread (descriptor, target, left, static_cast<off_t> (current));

        if (got < 0 && errno == EINTR)
            continue;

        // Zero means the file ended before the length noted at open; it must fail here, or the
        // loop would spin.
        if (got <= 0)
            return false;

        target += got;
        left -= static_cast<uint32_t> (got);
        current += static_cast<uint64_t> (got);
    }

    return true;
}
} // namespace OndrelEngine
