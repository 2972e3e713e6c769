#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

/**
    The library layer of the file watcher: numbered watches on folder trees, reported to a listener
    as relative names and actions. Failures to start a watch are thrown as exceptions of the
    FW::Exception family; the application's adapter (zel::SvFileWatcherLinux) turns them into
    result codes, so they never travel further than that.
*/
namespace FW
{

/** The number of a watch. The first watch of a watcher is 1; numbers are never handed out twice. */
using WatchID = std::uint32_t;

/** What happened to a file or folder. */
enum class Action
{
    added = 1,       /**< created, or moved in from outside the watched tree */
    deleted = 2,     /**< removed, or moved out of the watched tree */
    modified = 4,    /**< its contents were written */
    renamed = 8,     /**< moved within the watched tree: the listener's onFileRenamed() receives it */
    unspecified = 16 /**< changes were lost (the system's queue overflowed): rescan the whole folder */
};

//==============================================================================
/** The base of every exception this layer throws when a watch cannot start. */
class Exception : public std::runtime_error
{
public:
    /** The message is what what() returns. */
    explicit Exception (const std::string& message);
};

/** The folder does not exist (any more). */
class FileNotFoundException : public Exception
{
public:
    /** Message: "File not found (" + folder + ")". */
    explicit FileNotFoundException (const std::string& folder);
};

/** The folder, or one on the way to it, may not be read by this user. */
class AccessDeniedException : public Exception
{
public:
    /** Message: "Access Denied to (" + folder + ")". */
    explicit AccessDeniedException (const std::string& folder);
};

/**
    The system ran out of watches or file descriptors (ENOSPC, EMFILE, ENFILE).

    This is the only failure worth retrying unchanged: once other watches or programs give theirs
    back, the same call can succeed.
*/
class WatchLimitException : public Exception
{
public:
    /** The message names the folder. */
    explicit WatchLimitException (const std::string& folder);
};

/** Any other failure; getErrorCode() gives the system's errno value. */
class UnknownFolderWatchException : public Exception
{
public:
    /** Message: "Unknown Watcher Exception related to (" + folder + ")". */
    UnknownFolderWatchException (const std::string& folder, int systemErrorCode);

    /** The errno value the system gave. */
    int getErrorCode() const noexcept { return errorCode; }

private:
    int errorCode;
};

//==============================================================================
/**
    Receives the changes of the watches it was registered with.

    Calls arrive on the thread that calls processEvents(), from inside that call. A listener may
    add and remove watches from inside a call; after removing a watch it hears nothing more of it.
    It must not destroy the watcher that is calling it.
*/
class FileWatchListener
{
public:
    virtual ~FileWatchListener() = default;

    /**
        A file or folder changed.

        @param watchId   the number addFolderWatch() returned
        @param folder    the folder text exactly as given to addFolderWatch()
        @param fileName  the path below that folder, with '/' between sub-folders; empty for
                         Action::unspecified, which concerns the whole folder, and for
                         Action::deleted of the watched folder itself (deleted, or moved
                         or renamed to wherever)
        @param action    never Action::renamed, which goes to onFileRenamed()
    */
    virtual void onFileAction (WatchID watchId, const std::string& folder, const std::string& fileName,
                               Action action) = 0;

    /** A file or folder was moved from one place to another below the same watched folder.
        Both names are relative to the folder, as for onFileAction().
    */
    virtual void onFileRenamed (WatchID watchId, const std::string& folder, const std::string& oldFileName,
                                const std::string& newFileName) = 0;
};

//==============================================================================
/** What every platform's watcher offers. Each watcher belongs to one thread: nothing is locked. */
class FileWatcherImpl
{
public:
    virtual ~FileWatcherImpl() = default;

    /**
        Starts watching a folder and everything below it.

        Any watch of the same folder text is removed first, so a folder is never watched twice;
        the new watch gets a new number. A number is used up even when the call fails.

        @param folder    an absolute folder path; reported paths are built from this exact text
        @param listener  not owned; must outlive the watch
        @returns the watch's number
        @throws FileNotFoundException, AccessDeniedException, WatchLimitException or
                UnknownFolderWatchException; nothing is left watched for that folder then
    */
    virtual WatchID addFolderWatch (const std::string& folder, FileWatchListener* listener) = 0;

    /** Stops a watch. Changes not yet delivered are dropped, including those that happened before
        this call. Unknown numbers are ignored.
    */
    virtual void removeFolderWatch (WatchID watchId) = 0;

    /** Stops the first watch whose folder text equals the given one exactly; else does nothing. */
    virtual void removeFolderWatch (const std::string& folder) = 0;

    /** Delivers the changes that have arrived since the last call, then returns without waiting.
        Call it regularly on the thread that added the watches.
    */
    virtual void processEvents() = 0;
};

//==============================================================================
/**
    The generic front: owns the implementation for this platform and deletes it with itself.
    See FileWatcherImpl for the contract of each call.
*/
class FileWatcher
{
public:
    /** Creates this platform's implementation (FileWatcherLinux), with no watches. */
    FileWatcher();

    /** Deletes the implementation, which stops every watch. */
    ~FileWatcher();

    /** See FileWatcherImpl::addFolderWatch(); throws the same exceptions. */
    WatchID addFolderWatch (const std::string& folder, FileWatchListener* listener);

    /** See FileWatcherImpl::removeFolderWatch(). */
    void removeFolderWatch (WatchID watchId);

    /** See FileWatcherImpl::removeFolderWatch(). */
    void removeFolderWatch (const std::string& folder);

    /** See FileWatcherImpl::processEvents(). */
    void processEvents();

private:
    std::unique_ptr<FileWatcherImpl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileWatcher)
};

} // namespace FW
