#pragma once

#include "zel_file_watcher_linux.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace zel
{

//==============================================================================
/**
    Receives the changes a file watcher reports. Implemented by the clients that keep a library or
    a folder view in step with the disk.

    Calls arrive on the thread that calls the watcher's processEvents(), from inside that call.
*/
class SvFileWatcherCallback
{
public:
    /** The kinds passed to fileSystemChanged(). */
    enum ChangeKind
    {
        added = 1,            /**< (added, empty, path) */
        deleted = 2,          /**< (deleted, path, empty); path is the watched folder itself
                                   when that was deleted, moved or renamed */
        modified = 3,         /**< (modified, path, empty) */
        renamed = 4,          /**< (renamed, old path, new path) */
        unspecifiedChange = 5 /**< (unspecifiedChange, watched folder, empty): changes were lost,
                                   rescan the whole folder */
    };

    virtual ~SvFileWatcherCallback() = default;

    /**
        Something changed below a watched folder.

        Paths are absolute, with '/' separators, built from the folder text given to
        addFolderWatch(). Note that an added path arrives in newPath, not in path.
        A folder that appears brings one call for itself and one per entry it already holds.
    */
    virtual void fileSystemChanged (int kind, const juce::String& path, const juce::String& newPath) = 0;
};

//==============================================================================
/** What the application uses to watch folders, whatever the platform. */
class SvFileWatcherBase
{
public:
    /** The results of addFolderWatch(). */
    enum AddResult
    {
        watching = 0,
        folderNotFound = 1,
        watchLimitReached = 2, /**< out of system watches or file descriptors: worth retrying later */
        accessDenied = 3,
        notAFolderOrFailed = 4
    };

    virtual ~SvFileWatcherBase() = default;

    /** Sets the object that hears about changes; not owned. Changes that arrive while none is set
        are dropped, so set it before the first processEvents().
    */
    void setCallback (SvFileWatcherCallback* newCallback) noexcept { changeCallback = newCallback; }

    /** The object set by setCallback(), or nullptr. */
    SvFileWatcherCallback* getCallback() const noexcept { return changeCallback; }

    /** Starts watching a folder and everything below it; returns an AddResult. */
    virtual int addFolderWatch (const juce::String& path) = 0;

    /** Stops watching a folder given to addFolderWatch(); unknown folders are ignored. */
    virtual void removeFolderWatch (const juce::String& path) = 0;

    /** Delivers the changes that arrived since the last call to the callback. Never waits. */
    virtual void processEvents() = 0;

private:
    SvFileWatcherCallback* changeCallback = nullptr;
};

//==============================================================================
/**
    The application's file watcher on Linux: watches folder trees through FW::FileWatcherLinux and
    reports their changes to an SvFileWatcherCallback as absolute paths.

    Failures to start a watch come back as result codes; those the user can act on are also
    reported through ProblemReporter with the title "Error". Everything, the callback included,
    happens on the one thread that uses the watcher.
*/
class SvFileWatcherLinux : public SvFileWatcherBase, private FW::FileWatchListener
{
public:
    /** Creates a watcher with no callback and no watches. */
    SvFileWatcherLinux();

    /** Stops every watch. */
    ~SvFileWatcherLinux() override;

    //==============================================================================
    /**
        Starts watching a folder and everything below it.

        Every '\' in the path is taken as '/', and trailing separators are dropped; the result is
        the folder text that reported paths start with and that removeFolderWatch() expects.
        A folder already watched is watched afresh.

        @returns watching; notAFolderOrFailed, without a report, when the path is not absolute or
                 names no existing folder; watchLimitReached, without a report, when the system
                 has no watch or descriptor left (retry later); folderNotFound, accessDenied or
                 notAFolderOrFailed with a report otherwise
    */
    int addFolderWatch (const juce::String& path) override;

    /**
        Stops watching a folder, written as it was for addFolderWatch(). Works for folders that
        no longer exist, too. Changes not yet delivered for it are dropped.
    */
    void removeFolderWatch (const juce::String& path) override;

    /** Delivers the changes that arrived since the last call. Never waits; call it regularly
        (a timer on the message thread is the usual place).
    */
    void processEvents() override;

private:
    //==============================================================================
    FW::FileWatcherLinux watcher;

    static juce::String toWatchedFolder (const juce::String& path);
    void onFileAction (FW::WatchID, const std::string& folder, const std::string& fileName,
                       FW::Action) override;
    void onFileRenamed (FW::WatchID, const std::string& folder, const std::string& oldFileName,
                        const std::string& newFileName) override;
    void deliver (int kind, const juce::String& path, const juce::String& newPath);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvFileWatcherLinux)
};

//==============================================================================
/**
    What each client keeps to watch its folders: the watcher it owns and the folders it asked
    for. After creating it, the client sets itself as the watcher's callback.
*/
class SvFileWatcherHolder
{
public:
    /** Takes over a watcher without folders (a test's stand-in that answers as it is told), or
        creates the system's, SvFileWatcherLinux, when given none. No callback is set.
    */
    explicit SvFileWatcherHolder (std::unique_ptr<SvFileWatcherBase> watcherToUse = nullptr);

    /** Forgets the folders, then deletes the watcher (no callback follows). */
    ~SvFileWatcherHolder();

    /**
        Remembers a folder (every '\' taken as '/') and starts watching it.

        The folder is remembered even when the watch fails, so a client can retry the folders it
        holds later; a retry does not list it twice.

        @returns the watcher's AddResult, see SvFileWatcherLinux::addFolderWatch()
    */
    int addFolder (const juce::String& path);

    /** Stops watching a folder and forgets it, however its path was written for addFolder().
        Works for folders that no longer exist (an unplugged drive); a folder never added
        changes nothing.
    */
    void removeFolder (const juce::File& folder);

    /** The watcher, to set its callback and to call processEvents() and removeFolderWatch(). */
    SvFileWatcherBase& getWatcher() noexcept { return *watcher; }

    /** The folders given to addFolder(), in order, with '/' separators. */
    const juce::StringArray& getFolders() const noexcept { return folders; }

private:
    std::unique_ptr<SvFileWatcherBase> watcher;
    juce::StringArray folders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvFileWatcherHolder)
};

} // namespace zel
