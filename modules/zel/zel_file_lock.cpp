#include "zel_file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zel
{

FileLock::FileLock (const juce::File& lockedFile)
    : lockFile (lockedFile.getSiblingFile (lockedFile.getFileName() + ".lock"))
{
}

FileLock::~FileLock()
{
    jassert (depth == 0); // destroyed while held

    if (handle >= 0)
        ::close (handle);
}

void FileLock::enter() const
{
    threadLock.enter();

    if (depth++ > 0)
        return;

    handle = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);

    // Without a lock file (a read-only or missing folder) threads of this process are still
    // serialised; the write that follows will fail and be reported on its own.
    if (handle < 0)
        return;

    struct flock request
    {
    };
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;

    while (::fcntl (handle, F_SETLKW, &request) < 0 && errno == EINTR)
    {
    }
}

void FileLock::exit() const
{
    jassert (depth > 0);

    if (--depth == 0 && handle >= 0)
    {
        // Closing the descriptor releases the system lock.
        ::close (handle);
        handle = -1;
    }

    threadLock.exit();
}

} // namespace zel
