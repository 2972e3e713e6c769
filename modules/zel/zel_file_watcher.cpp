/*
 * Passes each watch call unchanged to one FileWatcherLinux, whose failures reach the caller as the
 * exceptions built here, each with the folder in its message.
 */
#include "zel_file_watcher.h"

#include "zel_file_watcher_linux.h"

namespace FW
{

Exception::Exception (const std::string& message) : std::runtime_error (message) {}

FileNotFoundException::FileNotFoundException (const std::string& folder)
    : Exception ("File not found (" + folder + ")")
{
}

AccessDeniedException::AccessDeniedException (const std::string& folder)
    : Exception ("Access Denied to (" + folder + ")")
{
}

WatchLimitException::WatchLimitException (const std::string& folder)
    : Exception ("The system's limit of folder watches or open files has been reached. (" + folder + ")")
{
}

// The errno value is not part of the message, so a log needs getErrorCode() too.
UnknownFolderWatchException::UnknownFolderWatchException (const std::string& folder, int systemErrorCode)
    : Exception ("Unknown Watcher Exception related to (" + folder + ")"), errorCode (systemErrorCode)
{
}

//==============================================================================
FileWatcher::FileWatcher() : impl (std::make_unique<FileWatcherLinux>()) {}

FileWatcher::~FileWatcher() = default;

WatchID FileWatcher::addFolderWatch (const std::string& folder, FileWatchListener* listener)
{
    return impl->addFolderWatch (folder, listener);
}

void FileWatcher::removeFolderWatch (WatchID watchId)
{
    impl->removeFolderWatch (watchId);
}

// The text is compared as it stands: a watch on "/samples" is not stopped by "/samples/".
void FileWatcher::removeFolderWatch (const std::string& folder)
{
    impl->removeFolderWatch (folder);
}

// A call made from inside a listener returns at once, because the implementation is already
// processing.
void FileWatcher::processEvents()
{
    impl->processEvents();
}

} // namespace FW
