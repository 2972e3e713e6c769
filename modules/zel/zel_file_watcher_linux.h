#pragma once

#include "zel_file_watcher.h"

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace FW
{

/**
    The watcher on Linux inotify.

    inotify watches single folders, so a watch of a tree holds one system watch per folder below
    it. Folders that appear later (created or moved in) are watched as soon as their event is
    processed, and whatever they already hold by then is reported as added, because files can land
    in a new folder before its watch exists. Folders that are deleted or moved out lose their
    watch. A folder moved within the tree keeps its watches under the new name. The watched folder
    itself, deleted or moved away, loses all its watches: nothing watches the folder above it, so
    its new name, if any, is unknown.

    Reporting, per batch of events read by one processEvents() call:
    - created or moved in: Action::added; deleted or moved out: Action::deleted;
    - the watched folder itself deleted or moved (renamed) anywhere: Action::deleted with an empty
      name, once, after which the watch reports nothing until it is added again;
    - moved within one watched tree (both halves of the move in the same batch): onFileRenamed();
      a half whose partner is in another batch or outside the tree counts as a move in or out;
    - written (IN_MODIFY, IN_CLOSE_WRITE): Action::modified, at most once per file and batch, and not
      at all after the file was reported added in the same batch, because the client reads the
      file after the batch anyway;
    - the system's event queue overflowed: Action::unspecified with an empty name for every watch,
      so clients rescan; the folder watches are brought up to date with the disk and keep
      reporting. A watched folder found gone then is also reported as deleted, as its own event
      may have been lost.

    The system's inotify instance is opened on the first addFolderWatch(), so a watcher that failed
    for want of file descriptors can be retried later. Paths are handled as raw bytes.
    Symbolic links below a watched folder are reported but not followed; the watched folder itself
    may be one.

    One thread owns a watcher: it adds and removes watches, calls processEvents() and receives the
    listener calls. Nothing is locked.
*/
class FileWatcherLinux : public FileWatcherImpl
{
public:
    /** Creates a watcher with no watches; the system's inotify instance is opened on first use. */
    FileWatcherLinux();

    /** Stops every watch; no listener is called any more. */
    ~FileWatcherLinux() override;

    //==============================================================================
    /** See FileWatcherImpl::addFolderWatch().

        The folder and all its sub-folders get system watches before this returns. Sub-folders that
        cannot be read are skipped silently (their changes are not reported); running out of system
        watches anywhere in the tree fails the whole call with WatchLimitException.
    */
    WatchID addFolderWatch (const std::string& folder, FileWatchListener* listener) override;

    /** See FileWatcherImpl::removeFolderWatch(). Safe to call from inside a listener call. */
    void removeFolderWatch (WatchID watchId) override;

    /** See FileWatcherImpl::removeFolderWatch(). */
    void removeFolderWatch (const std::string& folder) override;

    /** Reads what the system has queued (never waits) and reports it to the listeners.

        A call from inside a listener call does nothing.
    */
    void processEvents() override;

    //==============================================================================
    /** How many folders of a watch currently hold a system watch (the folder itself included);
        0 for an unknown number. For diagnostics.
    */
    int getNumWatchedFolders (WatchID watchId) const;

private:
    //==============================================================================
    struct Watch
    {
        WatchID id;
        std::string folder;
        FileWatchListener* listener;

        // Both directions of the same relation: system watch descriptor <-> path below the folder
        // ("" for the folder itself). The ordered side finds a sub-tree as one range.
        std::unordered_map<int, std::string> pathOfDescriptor;
        std::map<std::string, int> descriptorOfPath;
    };

    struct RawEvent
    {
        int descriptor;
        std::uint32_t mask, cookie;
        std::string name;
    };

    /** What one batch remembers while it is being delivered. */
    struct Batch
    {
        std::vector<RawEvent> events;
        std::unordered_multimap<std::uint32_t, size_t> movedToByCookie;
        std::set<std::pair<size_t, WatchID>> pairedMovedTo; // moved-to halves already reported as renames
        std::unordered_map<WatchID, std::unordered_set<std::string>> freshPaths;
    };

    struct Report
    {
        Action action;
        std::string name, oldName;
    };

    int inotifyFd = -1;
    WatchID lastWatchId = 0;
    std::map<WatchID, std::unique_ptr<Watch>> watches;

    // How many Watch records hold each descriptor. Overlapping trees (a folder and one of its
    // sub-folders both watched) share the system's watch of a folder, so it may only be removed
    // when its last holder lets go.
    std::unordered_map<int, int> numHoldersOfDescriptor;

    bool isProcessing = false;

    //==============================================================================
    int ensureInotify();
    std::string getAbsolutePath (const Watch&, const std::string& path) const;
    bool hold (Watch&, int descriptor, const std::string& path);
    void release (Watch&, int descriptor, bool systemStillHasIt);
    void releaseAll (Watch&);
    void releaseTree (Watch&, const std::string& path);
    void moveTree (Watch&, const std::string& from, const std::string& to);
    int watchTree (Watch&, const std::string& path, std::vector<std::string>* contentsFound);
    void resynchronise (Watch&);
    void forgetDescriptor (int descriptor);

    std::vector<RawEvent> readEvents();
    std::vector<WatchID> getWatchIds() const;
    void deliverEvent (Batch&, size_t index, Watch&);
    void sendReports (WatchID, const std::vector<Report>&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileWatcherLinux)
};

} // namespace FW
