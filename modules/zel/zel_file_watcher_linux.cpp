#include "zel_file_watcher_linux.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FW
{

namespace
{
// IN_ATTRIB stays out: timestamps and permissions are not changes the library cares about.
// IN_EXCL_UNLINK keeps writes to files already deleted (open temporary files) quiet.
// The watched folder's own deletion or move is seen only by its own system watch, as nothing
// watches the folder above it. Every folder asks for it, not just the watched one: the system
// keeps one mask per folder, so a folder that is the top of one watch and a sub-folder of another
// would otherwise lose it to whichever watch came last.
constexpr std::uint32_t selfMask = IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t changeMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                     IN_CLOSE_WRITE | selfMask | IN_EXCL_UNLINK | IN_ONLYDIR;

// Stop reading after this much in one call, so that a writer faster than us cannot keep
// processEvents() from returning; the rest waits in the system's queue for the next call.
constexpr size_t maxBytesPerBatch = 4 * 1024 * 1024;

std::uint32_t getWatchMask (bool isWatchedFolder)
{
    // The watched folder may well be a link to where the samples really are. Links found
    // below it are reported as entries but not followed, so they cannot pull a folder in
    // twice or lead round in a loop.
    return isWatchedFolder ? changeMask : (changeMask | IN_DONT_FOLLOW);
}

bool isLimitError (int error)
{
    return error == ENOSPC || error == EMFILE || error == ENFILE;
}

[[noreturn]] void throwForError (int error, const std::string& folder)
{
    switch (error)
    {
        case ENOENT:
            throw FileNotFoundException (folder);

        case EACCES:
        case EPERM:
            throw AccessDeniedException (folder);

        case ENOSPC:
        case EMFILE:
        case ENFILE:
            throw WatchLimitException (folder);

        default:
            throw UnknownFolderWatchException (folder, error);
    }
}

std::string joinPath (const std::string& parent, const std::string& name)
{
    return parent.empty() ? name : parent + "/" + name;
}

/** Calls onEntry (name, isFolder) for each entry of a folder; links count as non-folders. */
template <typename Callback> void listFolder (const std::string& folder, Callback&& onEntry)
{
    auto* dir = ::opendir (folder.c_str());

    // Gone again, or not ours to read: a folder that cannot be listed cannot be scanned
    // either, so its changes stay unreported.
    if (dir == nullptr)
        return;

    while (auto* entry = ::readdir (dir))
    {
        const std::string name (entry->d_name);

        if (name == "." || name == "..")
            continue;

        auto isFolder = entry->d_type == DT_DIR;

        // Some file systems do not fill in the type.
        if (entry->d_type == DT_UNKNOWN)
        {
            struct stat info
            {
            };
            isFolder = ::fstatat (::dirfd (dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISDIR (info.st_mode);
        }

        onEntry (name, isFolder);
    }

    ::closedir (dir);
}
} // namespace

//==============================================================================
FileWatcherLinux::FileWatcherLinux() = default;

FileWatcherLinux::~FileWatcherLinux()
{
    // Closing the instance removes all its system watches at once.
    if (inotifyFd >= 0)
        ::close (inotifyFd);
}

//==============================================================================
WatchID FileWatcherLinux::addFolderWatch (const std::string& folder, FileWatchListener* listener)
{
    jassert (listener != nullptr);

    removeFolderWatch (folder);
    const auto id = ++lastWatchId;

    if (const auto error = ensureInotify())
        throwForError (error, folder);

    auto watch = std::make_unique<Watch>();
    watch->id = id;
    watch->folder = folder;
    watch->listener = listener;

    if (const auto error = watchTree (*watch, {}, nullptr))
    {
        releaseAll (*watch);
        throwForError (error, folder);
    }

    watches[id] = std::move (watch);
    return id;
}

void FileWatcherLinux::removeFolderWatch (WatchID watchId)
{
    const auto found = watches.find (watchId);

    if (found == watches.end())
        return;

    releaseAll (*found->second);
    watches.erase (found);
}

void FileWatcherLinux::removeFolderWatch (const std::string& folder)
{
    for (auto& [id, watch] : watches)
    {
        if (watch->folder == folder)
        {
            removeFolderWatch (id);
            return;
        }
    }
}

int FileWatcherLinux::getNumWatchedFolders (WatchID watchId) const
{
    const auto found = watches.find (watchId);
    return found == watches.end() ? 0 : (int)found->second->pathOfDescriptor.size();
}

//==============================================================================
void FileWatcherLinux::processEvents()
{
    if (inotifyFd < 0 || isProcessing)
        return;

    const juce::ScopedValueSetter<bool> processing (isProcessing, true);

    Batch batch;
    batch.events = readEvents();

    for (size_t i = 0; i < batch.events.size(); ++i)
        if ((batch.events[i].mask & IN_MOVED_TO) != 0 && batch.events[i].cookie != 0)
            batch.movedToByCookie.emplace (batch.events[i].cookie, i);

    for (size_t i = 0; i < batch.events.size(); ++i)
    {
        const auto& event = batch.events[i];

        if ((event.mask & IN_Q_OVERFLOW) != 0)
        {
            // Changes were dropped, new folders among them perhaps: bring the system watches up
            // to date with the disk and let every client rescan. A watched folder that went
            // meanwhile may have lost the event saying so with them.
            for (auto id : getWatchIds())
            {
                const auto found = watches.find (id);

                if (found != watches.end())
                {
                    auto& watch = *found->second;
                    const auto hadFolder = watch.descriptorOfPath.count (std::string()) > 0;
                    resynchronise (watch);
                    const auto lostFolder = hadFolder && watch.descriptorOfPath.count (std::string()) == 0;

                    std::vector<Report> reports{{Action::unspecified, {}, {}}};

                    if (lostFolder)
                        reports.push_back ({Action::deleted, {}, {}});

                    sendReports (id, reports);
                }
            }

            continue;
        }

        if ((event.mask & IN_IGNORED) != 0)
        {
            // The system dropped the watch itself: its folder was deleted or unmounted.
            forgetDescriptor (event.descriptor);
            continue;
        }

        // Listeners may add and remove watches while we deliver, so every watch is looked up
        // again rather than kept across calls.
        for (auto id : getWatchIds())
        {
            const auto found = watches.find (id);

            if (found != watches.end() && found->second->pathOfDescriptor.count (event.descriptor) > 0)
                deliverEvent (batch, i, *found->second);
        }
    }
}

std::vector<FileWatcherLinux::RawEvent> FileWatcherLinux::readEvents()
{
    std::vector<RawEvent> events;
    alignas (inotify_event) char buffer[65536];
    size_t bytesRead = 0;

    while (bytesRead < maxBytesPerBatch)
    {
        const auto numBytes = ::read (inotifyFd, buffer, sizeof (buffer));

        if (numBytes < 0 && errno == EINTR)
            continue;

        // EAGAIN: the queue is empty.
        if (numBytes <= 0)
            break;

        bytesRead += (size_t)numBytes;

        for (ssize_t offset = 0; offset < numBytes;)
        {
            const auto* event = reinterpret_cast<const inotify_event*> (buffer + offset);
            events.push_back ({event->wd, event->mask, event->cookie,
                               event->len > 0 ? std::string (event->name) : std::string()});
            offset += (ssize_t)(sizeof (inotify_event) + event->len);
        }
    }

    return events;
}

std::vector<WatchID> FileWatcherLinux::getWatchIds() const
{
    std::vector<WatchID> ids;
    ids.reserve (watches.size());

    for (auto& entry : watches)
        ids.push_back (entry.first);

    return ids;
}

void FileWatcherLinux::deliverEvent (Batch& batch, size_t index, Watch& watch)
{
    const auto& event = batch.events[index];
    const auto id = watch.id;
    const auto name = joinPath (watch.pathOfDescriptor.at (event.descriptor), event.name);
    const auto isFolder = (event.mask & IN_ISDIR) != 0;
    auto& freshPaths = batch.freshPaths[id];

    // All bookkeeping is done before the first listener call, because a listener may remove
    // this watch and with it the record we are working on.
    std::vector<Report> reports;

    if ((event.mask & selfMask) != 0)
    {
        // A sub-folder's own deletion or move was reported through its parent folder already.
        if (!name.empty())
            return;

        // The watched folder itself was deleted, or moved to where this watch cannot follow its
        // name (its parent is not watched, so the new name is unknown): for the client it is gone.
        // A moved folder keeps its system watches, which would go on reporting under the old
        // name, so they all go; a deleted one has lost its own already.
        if ((event.mask & IN_DELETE_SELF) != 0)
            release (watch, event.descriptor, false);

        releaseAll (watch);
        freshPaths.clear();
        reports.push_back ({Action::deleted, {}, {}});
        sendReports (id, reports);
        return;
    }

    const auto reportTreeAppeared = [&] (const std::string& folderPath)
    {
        std::vector<std::string> contents;
        watchTree (watch, folderPath, &contents);

        for (auto& path : contents)
            reports.push_back ({Action::added, path, {}});
    };

    if ((event.mask & IN_MOVED_FROM) != 0)
    {
        const RawEvent* partner = nullptr;
        const auto candidates = batch.movedToByCookie.equal_range (event.cookie);

        for (auto c = candidates.first; c != candidates.second && partner == nullptr; ++c)
        {
            const auto& movedTo = batch.events[c->second];

            if (c->second > index && watch.pathOfDescriptor.count (movedTo.descriptor) > 0 &&
                batch.pairedMovedTo.insert ({c->second, id}).second)
            {
                partner = &movedTo;
            }
        }

        if (partner != nullptr)
        {
            const auto newName = joinPath (watch.pathOfDescriptor.at (partner->descriptor), partner->name);
            freshPaths.erase (name);
            freshPaths.insert (newName);
            reports.push_back ({Action::renamed, newName, name});

            if (isFolder)
            {
                // A folder created and renamed within one batch was never watched under its
                // first name: watch it now and report what it holds.
                const auto wasWatched = watch.descriptorOfPath.count (name) > 0;
                moveTree (watch, name, newName);

                if (!wasWatched)
                    reportTreeAppeared (newName);
            }
        }
        else
        {
            freshPaths.erase (name);

            if (isFolder)
                releaseTree (watch, name);

            reports.push_back ({Action::deleted, name, {}});
        }
    }
    else if ((event.mask & (IN_MOVED_TO | IN_CREATE)) != 0)
    {
        if (batch.pairedMovedTo.count ({index, id}) == 0)
        {
            freshPaths.insert (name);
            reports.push_back ({Action::added, name, {}});

            if (isFolder)
                reportTreeAppeared (name);
        }
    }
    else if ((event.mask & IN_DELETE) != 0)
    {
        freshPaths.erase (name);

        if (isFolder)
            releaseTree (watch, name);

        reports.push_back ({Action::deleted, name, {}});
    }
    else if ((event.mask & (IN_MODIFY | IN_CLOSE_WRITE)) != 0 && !isFolder)
    {
        if (freshPaths.insert (name).second)
            reports.push_back ({Action::modified, name, {}});
    }

    sendReports (id, reports);
}

void FileWatcherLinux::sendReports (WatchID watchId, const std::vector<Report>& reports)
{
    for (auto& report : reports)
    {
        const auto found = watches.find (watchId);

        if (found == watches.end())
            return;

        // Copies: the listener may remove the watch, and the record with it, during the call.
        const auto folder = found->second->folder;
        auto* listener = found->second->listener;

        if (report.action == Action::renamed)
            listener->onFileRenamed (watchId, folder, report.oldName, report.name);
        else
            listener->onFileAction (watchId, folder, report.name, report.action);
    }
}

//==============================================================================
int FileWatcherLinux::ensureInotify()
{
    if (inotifyFd < 0)
        inotifyFd = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);

    return inotifyFd < 0 ? errno : 0;
}

std::string FileWatcherLinux::getAbsolutePath (const Watch& watch, const std::string& path) const
{
    if (path.empty())
        return watch.folder;

    if (!watch.folder.empty() && watch.folder.back() == '/')
        return watch.folder + path;

    return watch.folder + "/" + path;
}

int FileWatcherLinux::watchTree (Watch& watch, const std::string& path,
                                 std::vector<std::string>* contentsFound)
{
    // A list rather than recursion: sample libraries can be nested deeper than a stack likes.
    std::vector<std::string> pending{path};

    while (!pending.empty())
    {
        const auto folderPath = std::move (pending.back());
        pending.pop_back();

        const auto absolutePath = getAbsolutePath (watch, folderPath);
        const auto descriptor =
            ::inotify_add_watch (inotifyFd, absolutePath.c_str(), getWatchMask (folderPath.empty()));

        if (descriptor < 0)
        {
            const auto error = errno;

            if (folderPath == path || isLimitError (error))
                return error;

            // Removed again meanwhile, or not ours to read: see listFolder().
            continue;
        }

        // Already watched: its contents were reported when it was first seen.
        if (!hold (watch, descriptor, folderPath))
            continue;

        listFolder (absolutePath,
                    [&] (const std::string& name, bool isFolder)
                    {
                        const auto childPath = joinPath (folderPath, name);

                        if (contentsFound != nullptr)
                            contentsFound->push_back (childPath);

                        if (isFolder)
                            pending.push_back (childPath);
                    });
    }

    return 0;
}

void FileWatcherLinux::resynchronise (Watch& watch)
{
    // The system hands back the existing descriptor for a folder it already watches, so walking
    // the tree again finds the folders that are still there and adds those that are new.
    std::unordered_map<int, std::string> found;
    std::vector<std::string> pending{std::string()};

    while (!pending.empty())
    {
        const auto folderPath = std::move (pending.back());
        pending.pop_back();

        const auto absolutePath = getAbsolutePath (watch, folderPath);
        const auto descriptor =
            ::inotify_add_watch (inotifyFd, absolutePath.c_str(), getWatchMask (folderPath.empty()));

        if (descriptor < 0 || !found.emplace (descriptor, folderPath).second)
            continue;

        listFolder (absolutePath,
                    [&] (const std::string& name, bool isFolder)
                    {
                        if (isFolder)
                            pending.push_back (joinPath (folderPath, name));
                    });
    }

    // Folders deleted or moved away while events were lost.
    std::vector<int> vanished;

    for (auto& entry : watch.pathOfDescriptor)
        if (found.count (entry.first) == 0)
            vanished.push_back (entry.first);

    for (auto descriptor : vanished)
        release (watch, descriptor, true);

    for (auto& entry : found)
        if (watch.pathOfDescriptor.count (entry.first) == 0)
            ++numHoldersOfDescriptor[entry.first];

    // Paths may have changed for folders that stayed (moved within the tree).
    watch.pathOfDescriptor = std::move (found);
    watch.descriptorOfPath.clear();

    for (auto& entry : watch.pathOfDescriptor)
        watch.descriptorOfPath[entry.second] = entry.first;
}

//==============================================================================
bool FileWatcherLinux::hold (Watch& watch, int descriptor, const std::string& path)
{
    // Already held: either this very folder, or the same folder reached a second time (a bind
    // mount inside the tree), whose contents must not be walked again.
    if (watch.pathOfDescriptor.count (descriptor) > 0)
        return false;

    // Another folder once had this name and its removal was not seen.
    if (watch.descriptorOfPath.count (path) > 0)
        releaseTree (watch, path);

    watch.pathOfDescriptor[descriptor] = path;
    watch.descriptorOfPath[path] = descriptor;
    ++numHoldersOfDescriptor[descriptor];
    return true;
}

void FileWatcherLinux::release (Watch& watch, int descriptor, bool systemStillHasIt)
{
    const auto found = watch.pathOfDescriptor.find (descriptor);

    if (found == watch.pathOfDescriptor.end())
        return;

    const auto byPath = watch.descriptorOfPath.find (found->second);

    if (byPath != watch.descriptorOfPath.end() && byPath->second == descriptor)
        watch.descriptorOfPath.erase (byPath);

    watch.pathOfDescriptor.erase (found);

    const auto holders = numHoldersOfDescriptor.find (descriptor);

    if (holders != numHoldersOfDescriptor.end() && --holders->second <= 0)
    {
        numHoldersOfDescriptor.erase (holders);

        // Events already queued for it are dropped on arrival, as no watch knows it any more.
        if (systemStillHasIt)
            ::inotify_rm_watch (inotifyFd, descriptor);
    }
}

void FileWatcherLinux::releaseAll (Watch& watch)
{
    std::vector<int> descriptors;

    for (auto& entry : watch.pathOfDescriptor)
        descriptors.push_back (entry.first);

    for (auto descriptor : descriptors)
        release (watch, descriptor, true);
}

void FileWatcherLinux::releaseTree (Watch& watch, const std::string& path)
{
    if (path.empty())
    {
        releaseAll (watch);
        return;
    }

    // "a/..." does not follow "a" directly in the ordering ("a b" and "a.b" sort between), so
    // the folder and its sub-folders are looked up separately.
    std::vector<int> descriptors;

    if (const auto found = watch.descriptorOfPath.find (path); found != watch.descriptorOfPath.end())
        descriptors.push_back (found->second);

    const auto prefix = path + "/";

    for (auto it = watch.descriptorOfPath.lower_bound (prefix);
         it != watch.descriptorOfPath.end() && it->first.compare (0, prefix.size(), prefix) == 0; ++it)
        descriptors.push_back (it->second);

    for (auto descriptor : descriptors)
        release (watch, descriptor, true);
}

void FileWatcherLinux::moveTree (Watch& watch, const std::string& from, const std::string& to)
{
    // Moving a folder onto an empty one replaces it.
    releaseTree (watch, to);

    std::vector<std::pair<std::string, int>> moved;

    if (const auto found = watch.descriptorOfPath.find (from); found != watch.descriptorOfPath.end())
        moved.push_back (*found);

    const auto prefix = from + "/";

    for (auto it = watch.descriptorOfPath.lower_bound (prefix);
         it != watch.descriptorOfPath.end() && it->first.compare (0, prefix.size(), prefix) == 0; ++it)
        moved.push_back (*it);

    for (auto& entry : moved)
        watch.descriptorOfPath.erase (entry.first);

    for (auto& entry : moved)
    {
        const auto newPath = to + entry.first.substr (from.size());
        watch.descriptorOfPath[newPath] = entry.second;
        watch.pathOfDescriptor[entry.second] = newPath;
    }
}

void FileWatcherLinux::forgetDescriptor (int descriptor)
{
    for (auto& entry : watches)
        release (*entry.second, descriptor, false);
}

} // namespace FW
